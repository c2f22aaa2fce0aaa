#pragma once
// The scripted region server's own encoders of game data: object data and the messages that carry
// it, written byte by byte from the wire layouts (all big-endian), independent of the client's
// writers, so that what the client reads is checked against the layouts and not against itself.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test_support {

// An object id on the wire: the type/tag word (type × 16 + tag), then the number.
struct WIRE_ID {
  uint16_t type = 0xfff;
  uint32_t number = 0;
  uint8_t tag = 0;
  uint16_t Word() const { return static_cast<uint16_t>(type << 4 | (tag & 0xf)); }
};
constexpr WIRE_ID kEmptyWireId{};

// Bytes written big-endian, field by field.
class WIRE {
 public:
  WIRE() = default;
  explicit WIRE(uint8_t type) { U8(type); }
  WIRE& U8(uint8_t v) {
    bytes_ += static_cast<char>(v);
    return *this;
  }
  WIRE& U16(uint16_t v) { return U8(static_cast<uint8_t>(v >> 8)).U8(static_cast<uint8_t>(v)); }
  WIRE& U32(uint32_t v) { return U16(static_cast<uint16_t>(v >> 16)).U16(static_cast<uint16_t>(v)); }
  WIRE& F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
  WIRE& F64(double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    return U32(static_cast<uint32_t>(v >> 32)).U32(static_cast<uint32_t>(v));
  }
  WIRE& Str(const std::string& s) {
    U16(static_cast<uint16_t>(s.size()));
    bytes_ += s;
    return *this;
  }
  WIRE& Id(const WIRE_ID& id) { return U16(id.Word()).U32(id.number); }
  WIRE& IdOf(uint16_t word, uint32_t number) { return U16(word).U32(number); }
  // Any other id with a type/tag word and a number (the client's own ids, in its tests).
  template <typename ID>
  WIRE& Id(const ID& id) {
    return U16(static_cast<uint16_t>(id.word)).U32(id.number);
  }
  WIRE& Ids(const std::vector<WIRE_ID>& ids) {
    U16(static_cast<uint16_t>(ids.size()));
    for (const WIRE_ID& id : ids) Id(id);
    return *this;
  }
  WIRE& Raw(const std::string& s) {
    bytes_ += s;
    return *this;
  }
  operator std::string() const { return bytes_; }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The big-endian f32 of a message the client sent, at the offset.
inline float WireFloat(const std::string& bytes, size_t at) {
  uint32_t bits = 0;
  for (size_t i = 0; i < 4; ++i) bits = (bits << 8) | static_cast<uint8_t>(bytes.at(at + i));
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The playfield object's base fields (61 bytes).
struct JITTER_DATA {
  float position[3] = {0, 0, 0};
  float orientation[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  uint16_t model = 1;
  uint8_t built = 1;
  uint16_t hit_points = 100;
  WIRE_ID owner;
  WIRE_ID container;
  uint8_t embedded = 0;
  uint8_t built_in = 0;
  uint8_t corporation = 1;
  uint8_t group = 0;
  float cease_fire = 0;

  void Write(WIRE& w) const {
    for (float f : position) w.F32(f);
    for (float f : orientation) w.F32(f);
    for (float f : velocity) w.F32(f);
    w.U16(model).U8(built).U16(hit_points).Id(owner).Id(container);
    w.U8(embedded).U8(built_in).U8(corporation).U8(group).F32(cease_fire);
  }
};

// An avatar: the base, then name, home region, current region, transium, Visitor dollars, land
// deed, extra text, newbie, stamp (two u32), six u32, backpack, ready items, extra objects.
struct AVATAR_DATA {
  JITTER_DATA base;
  std::string name;
  WIRE_ID home_region;
  WIRE_ID in_region;
  uint32_t transium = 0;
  uint32_t visitor_dollars = 0;
  uint8_t land_deed = 0;
  std::string extra_text;
  uint8_t newbie = 0;
  uint32_t stamp[2] = {0, 0};
  uint32_t stats[6] = {0, 0, 0, 0, 0, 0};
  std::vector<WIRE_ID> backpack, ready_items, extra_objects;

  std::string Bytes() const {
    WIRE w;
    base.Write(w);
    w.Str(name).Id(home_region).Id(in_region).U32(transium).U32(visitor_dollars).U8(land_deed);
    w.Str(extra_text).U8(newbie).U32(stamp[0]).U32(stamp[1]);
    for (uint32_t v : stats) w.U32(v);
    w.Ids(backpack).Ids(ready_items).Ids(extra_objects);
    return w;
  }
};

// A region: name, corporation, first and second operator, hot spot count, five spots (x, y, z,
// kind, amount), lock, open to conquest, signature, music track, map location, home owner, and
// the ids of its objects.
struct REGION_DATA {
  std::string name = "Camp";
  uint8_t corporation = 1;
  WIRE_ID owner;
  WIRE_ID co_owner;
  uint8_t spot_count = 0;
  uint8_t locked = 0;
  uint8_t open_for_conquest = 0;
  std::string signature = "No Signature";
  uint32_t music_track = 0;
  uint32_t location = 2601;
  WIRE_ID home_owner;
  std::vector<WIRE_ID> objects;

  std::string Bytes() const {
    WIRE w;
    w.Str(name).U8(corporation).Id(owner).Id(co_owner).U8(spot_count);
    for (int i = 0; i < 5; ++i) w.F32(0).F32(0).F32(0).U8(0).U32(0);
    w.U8(locked).U8(open_for_conquest).Str(signature).U32(music_track).U32(location).Id(home_owner).Ids(objects);
    return w;
  }
};

// A transium item: the base, then its amount.
inline std::string TransiumData(const JITTER_DATA& base, uint32_t amount) {
  WIRE w;
  base.Write(w);
  return w.U32(amount);
}

// A gear, modifier or rock: the base alone.
inline std::string BaseData(const JITTER_DATA& base) {
  WIRE w;
  base.Write(w);
  return w;
}

// A weapon, armor or hoverboard: the base, then its contents (installed modifiers).
inline std::string ItemData(const JITTER_DATA& base, const std::vector<WIRE_ID>& contents = {}) {
  WIRE w;
  base.Write(w);
  return w.Ids(contents);
}

// A building: the base, its contents and embedded ids, direction, proxy flag, transium and build
// timer (the float's bits).
struct BUILDING_DATA {
  JITTER_DATA base;
  std::vector<WIRE_ID> contents, embedded;
  uint8_t direction = 0;
  uint8_t proxy = 0;
  uint32_t transium = 0;
  float build_timer = 0;

  std::string Bytes() const {
    WIRE w;
    base.Write(w);
    return w.Ids(contents).Ids(embedded).U8(direction).U8(proxy).U32(transium).F32(build_timer);
  }
};

// A rover: the base, its order, five order points, a spare id, transium, home region, carried
// and installed ids.
struct ROVER_DATA {
  JITTER_DATA base;
  uint8_t order = 1;
  float points[15] = {};
  WIRE_ID spare;
  uint32_t transium = 0;
  WIRE_ID home_region;
  std::vector<WIRE_ID> contained, embedded;

  std::string Bytes() const {
    WIRE w;
    base.Write(w);
    w.U8(order);
    for (float f : points) w.F32(f);
    return w.Id(spare).U32(transium).Id(home_region).Ids(contained).Ids(embedded);
  }
};

// One object of a message: its id and its data.
struct RECORD {
  WIRE_ID id;
  std::string data;
};

// Region message 49: u16 first count, the root id and data, the first list, u16 second count,
// the second list, u32 transium units.
inline std::string DataTree(const WIRE_ID& root, const std::string& root_data, const std::vector<RECORD>& first,
                            const std::vector<RECORD>& second, uint32_t units) {
  WIRE w(49);
  w.U16(static_cast<uint16_t>(first.size())).Id(root).Raw(root_data);
  for (const RECORD& r : first) w.Id(r.id).Raw(r.data);
  w.U16(static_cast<uint16_t>(second.size()));
  for (const RECORD& r : second) w.Id(r.id).Raw(r.data);
  return w.U32(units);
}

// The footprint block of a building's collision file (length 492, the model's centre as stored,
// the centre square closed on its four edges in every orientation), then one 200 by 200 by 300
// box, or, with `boxes` false, no box.
inline std::string BuildingCollisionFile(bool boxes = true) {
  WIRE w;
  w.U32(492).F32(-10.0f).F32(0.0f);
  std::string cells(484, '\0');
  for (int q = 0; q < 4; ++q) {
    cells[(5 * 11 + 5) * 4 + q] = 3;
    cells[(5 * 11 + 4) * 4 + q] = 2;
    cells[(6 * 11 + 5) * 4 + q] = 1;
  }
  w.Raw(cells).Raw("SMSH").U32(boxes ? 1 : 0);
  if (boxes) w.F32(-100).F32(-100).F32(0).F32(100).F32(100).F32(300).U8(0).U8(1).U16(0);
  return w;
}

}  // namespace test_support

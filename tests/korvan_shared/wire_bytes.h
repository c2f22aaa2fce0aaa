#pragma once
// Builds the bytes of a message field by field (big-endian), for byte-exact wire tables.
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "jitter_world.h"
#include "korvan_datatype/object_id.h"

namespace wire_test {

struct Bytes {
  std::string data;

  Bytes& u8(uint8_t v) {
    data.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes& u16(uint16_t v) { return u8(v >> 8).u8(v & 0xff); }
  Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v & 0xffff); }
  Bytes& f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
  Bytes& id(const KV_OBJECT_ID& v) { return u16(static_cast<uint16_t>(v.word)).u32(v.number); }
  Bytes& text(const std::string& v) {
    u16(static_cast<uint16_t>(v.size()));
    data += v;
    return *this;
  }
  Bytes& set(std::initializer_list<KV_OBJECT_ID> ids) {
    u16(static_cast<uint16_t>(ids.size()));
    for (const KV_OBJECT_ID& v : ids) id(v);
    return *this;
  }
  Bytes& raw(const std::string& v) {
    data += v;
    return *this;
  }
};

// The base fields of an object's data.
inline std::string BaseOf(const jitter_test::WireData& data) {
  REF_HANDLE<PACKET> packet(new PACKET);
  data.Write(*packet);
  return jitter_test::Bytes(*packet);
}

// What the object writes as its data.
inline std::string WrittenBy(KV_OBJECT_BASE* object) {
  REF_HANDLE<PACKET> out(new PACKET);
  object->DataOut(*out);
  return jitter_test::Bytes(*out);
}

}  // namespace wire_test

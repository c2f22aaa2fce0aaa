#pragma once
// A small world for the playfield-object tests: a dictionary whose factory makes the object
// classes of the game model, a host context, a scene that records its actors, sound code that
// records what it is asked, and helpers for prototypes and their collision geometry.
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/armor.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/gear.h"
#include "korvan_shared/hoverboard.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/jitter_sound.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/modifier.h"
#include "korvan_shared/projectile.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/rock.h"
#include "korvan_shared/rover.h"
#include "korvan_shared/scene_base.h"
#include "korvan_shared/transium.h"
#include "korvan_shared/weapon.h"
#include "shared_datatype/packet.h"
#include "test_context.h"

namespace jitter_test {

// An observer that counts its notifications.
class CountingObserver : public OBSERVER {
 public:
  void OnNotify() override { ++notified; }
  int notified = 0;
};

// An actor that counts its updates and its deletion.
class RecordingActor : public ACTOR_BASE {
 public:
  explicit RecordingActor(std::string m, int* deleted) : model(std::move(m)), deleted_(deleted) {}
  ~RecordingActor() override { ++*deleted_; }
  bool Update() override {
    ++updates;
    return true;
  }
  void SelectLod(float squaredDistance) override { lods.push_back(squaredDistance); }
  void ScaleModel(float factor) override { scales.push_back(factor); }
  bool GetMuzzlePosition(VECTOR4D& at) override {
    if (!has_muzzle) return false;
    at = muzzle;
    return true;
  }
  void SetWeaponModels(const char* still, const char* active, bool flag) override {
    weapon_models.push_back(std::string(still ? still : "(none)") + "|" + (active ? active : "(none)") + "|" +
                            (flag ? "1" : "0"));
  }
  bool RotateNode(const char* part, const float axis[3], double angle) override {
    turns.push_back(std::string(part) + " " + std::to_string(axis[0]) + "," + std::to_string(axis[1]) + "," +
                    std::to_string(axis[2]));
    turn_angles.push_back(angle);
    return true;
  }
  std::vector<std::string> turns;
  std::vector<double> turn_angles;
  std::string model;
  bool has_muzzle = false;
  VECTOR4D muzzle{0, 0, 0, 0};
  std::vector<std::string> weapon_models;
  int updates = 0;
  std::vector<float> lods;
  std::vector<float> scales;

 private:
  int* deleted_;
};

// An effect that records where it is put.
class RecordingFx : public FX_BASE {
 public:
  explicit RecordingFx(std::string n) : name(std::move(n)) {}
  ~RecordingFx() override = default;
  void Place(float x, float y, float z, int flag) override {
    placed.push_back(VECTOR4D(x, y, z, 1.0));
    place_flags.push_back(flag);
  }
  void Move(float x, float y, float z) override { moved.push_back(VECTOR4D(x, y, z, 1.0)); }
  void SetValue(float value) override { values.push_back(value); }
  void Release() override { ++released; }
  void SetDirection(const VECTOR4D& direction) override { directions.push_back(direction); }
  std::string name;
  std::vector<VECTOR4D> directions;
  std::vector<float> values;
  int released = 0;
  std::vector<VECTOR4D> placed;
  std::vector<int> place_flags;
  std::vector<VECTOR4D> moved;
};

// A scene that records every actor and effect asked for; a model named in `refused` cannot be
// loaded.
class RecordingScene : public SCENE_BASE {
 public:
  ACTOR_BASE* NewActor(const char* model, KV_JITTER* object, const VECTOR4D&, const VECTOR4D&) override {
    requests.push_back(model ? model : "(none)");
    owners.push_back(object);
    if (model && refused == model) return nullptr;
    return new RecordingActor(model ? model : "", &deleted);
  }
  void KillFxOfOwner(ACTOR_BASE* owner) override { killed.push_back(owner); }
  void AddTrackingRecord(const char* effect, ACTOR_BASE* owner, const char* tag, double) override {
    tracking.push_back(std::string(effect) + "@" + tag);
    tracking_owners.push_back(owner);
  }
  std::vector<std::string> tracking;
  std::vector<ACTOR_BASE*> tracking_owners;
  FX_BASE* CreateFx(const char* name, const char*, const VECTOR4D& at, ACTOR_BASE* owner) override {
    effects.push_back(std::make_unique<RecordingFx>(name ? name : ""));
    effect_positions.push_back(at);
    effect_owners.push_back(owner);
    return effects.back().get();
  }

  std::vector<std::string> requests;
  std::vector<KV_JITTER*> owners;
  std::vector<ACTOR_BASE*> killed;
  std::vector<std::unique_ptr<RecordingFx>> effects;
  std::vector<VECTOR4D> effect_positions;
  std::vector<ACTOR_BASE*> effect_owners;
  std::string refused;
  int deleted = 0;
};

// Sound code that records what it is asked; installed for the life of the object.
class RecordingSounds : public JITTER_SOUNDS {
 public:
  RecordingSounds() { SetJitterSounds(this); }
  ~RecordingSounds() override { SetJitterSounds(nullptr); }
  int StartSound(KV_JITTER& object, uint8_t kind, KV_JITTER*) override {
    started.push_back({object.GetId(), kind});
    return 0;
  }
  void ActivateAudio(KV_JITTER& object) override { activated.push_back(object.GetId()); }
  void StopSound(KV_JITTER& object, uint8_t kind) override { stopped.push_back({object.GetId(), kind}); }
  void StopAllSounds(KV_JITTER&) override {}
  void UpdateSounds(KV_JITTER&) override {}
  void ClearSounds(KV_JITTER& object) override {
    cleared.push_back(object.GetId());
    cleared_objects.push_back(&object);
  }
  void PlayEffectAt(int effect, const VECTOR4D& at, const VECTOR4D&) override {
    effects.push_back(effect);
    effect_positions.push_back(at);
  }
  struct Started {
    KV_OBJECT_ID id;
    uint8_t kind;
  };
  std::vector<Started> started;
  std::vector<Started> stopped;
  std::vector<KV_OBJECT_ID> activated;
  std::vector<KV_OBJECT_ID> cleared;
  std::vector<const KV_JITTER*> cleared_objects;  // the trial reads' objects clear theirs as they go
  std::vector<int> effects;
  std::vector<VECTOR4D> effect_positions;
};

template <typename T>
KV_OBJECT_BASE* Create() {
  return new T;
}

// The game model's classes by object type, a dictionary over them and a host.
struct World {
  OBJECT_FACTORY factory;
  OBJECT_DICTIONARY dictionary{&factory};
  test_support::TestContext context;
  RecordingScene scene;

  World() {
    factory.Register(OBJECT_TYPE_REGION, &Create<KV_REGION>);
    factory.Register(OBJECT_TYPE_PLAYER, &Create<KV_PLAYER>);
    factory.Register(OBJECT_TYPE_GHOST, &Create<KV_GHOST>);
    factory.Register(OBJECT_TYPE_BUILDING, &Create<KV_BUILDING>);
    factory.Register(OBJECT_TYPE_ROVER, &Create<KV_ROVER>);
    factory.Register(OBJECT_TYPE_WEAPON, &Create<KV_WEAPON>);
    factory.Register(OBJECT_TYPE_MODIFIER, &Create<KV_MODIFIER>);
    factory.Register(OBJECT_TYPE_ARMOR, &Create<KV_ARMOR>);
    factory.Register(OBJECT_TYPE_GEAR, &Create<KV_GEAR>);
    factory.Register(OBJECT_TYPE_PROJECTILE, &Create<KV_PROJECTILE>);
    factory.Register(OBJECT_TYPE_HOVERBOARD, &Create<KV_HOVERBOARD>);
    factory.Register(OBJECT_TYPE_TRANSIUM, &Create<KV_TRANSIUM>);
    factory.Register(OBJECT_TYPE_ROCK, &Create<KV_ROCK>);
    dictionary.SetContext(&context);
    context.scene = &scene;
  }
  ~World() {
    local_player = KV_REFERENCE();
    context.current_region = KV_REFERENCE();
    context.removal_set.Empty();
  }

  // The object of the id, created when new, as its playfield class.
  KV_JITTER* Make(uint16_t type, uint32_t number, KV_REFERENCE* holder) {
    *holder = dictionary.FindOrCreate(KV_OBJECT_ID(type, number));
    return dynamic_cast<KV_JITTER*>(holder->Get());
  }
};

// Base wire data of a playfield object, field by field.
struct WireData {
  float position[3] = {1.5f, -2.25f, 300.0f};
  float orientation[3] = {0.0f, 1.25f, 0.0f};
  float velocity[3] = {0.0f, 0.0f, 0.0f};
  uint16_t model = 0;
  uint8_t built = 1;
  uint16_t hit_points = 40;
  KV_OBJECT_ID owner{OBJECT_TYPE_REGION, 7};
  KV_OBJECT_ID container{OBJECT_TYPE_REGION, 7};
  uint8_t embedded = 0;
  uint8_t builtin = 0;
  uint8_t corporation = 2;
  uint8_t group = 0;
  float cease_fire = 0.5f;

  void Write(PACKET& packet) const {
    for (float f : position) packet.PutFloat(f);
    for (float f : orientation) packet.PutFloat(f);
    for (float f : velocity) packet.PutFloat(f);
    packet.PutShort(model).PutByte(built).PutShort(hit_points);
    WriteId(packet, owner);
    WriteId(packet, container);
    packet.PutByte(embedded).PutByte(builtin).PutByte(corporation).PutByte(group).PutFloat(cease_fire);
  }
};

// The bytes of a packet from the first message byte to its end.
inline std::string Bytes(const PACKET& packet) {
  return std::string(reinterpret_cast<const char*>(packet.At(0)), static_cast<size_t>(packet.End()));
}

// A packet holding these bytes, its cursor at the start.
inline REF_HANDLE<PACKET> PacketOf(const std::string& bytes) {
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutBytes(bytes.data(), static_cast<int>(bytes.size()));
  packet->SetCursor(0);
  return packet;
}

// Hands the object one data event of kind 4 with these bytes.
inline void Deliver(KV_OBJECT_BASE* object, const WireData& data) {
  REF_HANDLE<PACKET> packet(new PACKET);
  data.Write(*packet);
  packet->SetCursor(0);
  object->HandleEvent(KV_OBJECT_BASE::kEventData, *packet);
}

// A box record of a collision file.
struct Box {
  float min[3];
  float max[3];
};

inline void PutBig32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// Collision geometry as a prototype keeps it: an empty footprint block, then the box section.
inline void SetGeometry(PROTOTYPE* prototype, const std::vector<Box>& boxes) {
  std::string data;
  PutBig32(data, 0);
  data += "SMSH";
  PutBig32(data, static_cast<uint32_t>(boxes.size()));
  for (const Box& box : boxes) {
    for (float f : box.min) PutBig32(data, std::bit_cast<uint32_t>(f));
    for (float f : box.max) PutBig32(data, std::bit_cast<uint32_t>(f));
    data.append(4, '\0');
    data[data.size() - 3] = 1;  // solid
  }
  std::free(prototype->geometry);
  prototype->geometry = static_cast<char*>(std::malloc(data.size()));
  std::memcpy(prototype->geometry, data.data(), data.size());
  prototype->geometry_length = static_cast<uint32_t>(data.size());
}

}  // namespace jitter_test

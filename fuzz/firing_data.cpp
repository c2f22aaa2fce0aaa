// Weapons, gear and projectiles take their data from the region server, and shots name projectile
// and target ids from it: any bytes handed to a weapon, gear or projectile as data, and any ids,
// aims, gear types and kinds that follow, must lead to bounded flights and consistent objects. The
// first byte picks the class; then comes the message; the last bytes feed the shot's values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/collision_context.h"
#include "korvan_shared/context.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/gear.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/modifier.h"
#include "korvan_shared/projectile.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/rover.h"
#include "korvan_shared/weapon.h"
#include "shared_datatype/packet.h"

#include "game_context.h"

namespace {

using fuzz_support::Create;
using Context = fuzz_support::GameContext;

// Keeps the projectiles put in flight, as the simulation does.
class Services : public GAME_SERVICES {
 public:
  void AddProjectile(const KV_REFERENCE& projectile) override { in_flight.Insert(projectile); }
  KV_SET in_flight;
};

// The shot's values, taken from the end of the input backwards (zeros when it runs out).
class Values {
 public:
  Values(const uint8_t* data, size_t size) : data_(data), left_(size) {}
  uint8_t Byte() { return left_ ? data_[--left_] : 0; }
  uint16_t Short() { return static_cast<uint16_t>(Byte() << 8 | Byte()); }
  uint32_t Long() { return static_cast<uint32_t>(Short()) << 16 | Short(); }
  // A finite coordinate within a few playfields.
  double Coordinate() { return static_cast<int16_t>(Short()) * 4.0; }
  double Angle() { return static_cast<int16_t>(Short()) / 1000.0; }
  VECTOR4D Point() {
    const double x = Coordinate(), y = Coordinate(), z = Coordinate();
    return VECTOR4D(x, y, z, 1.0);
  }
  VECTOR4D Orientation() {
    const double pitch = Angle(), heading = Angle();
    return VECTOR4D(pitch, heading, 0.0, 1.0);
  }
  KV_OBJECT_ID Id() {
    // Small numbers, so that ids meet the objects that exist.
    const uint16_t type = Byte() % 16;
    return KV_OBJECT_ID(type, Byte() % 4, 0);
  }

 private:
  const uint8_t* data_;
  size_t left_;
};

// A player whose ready items are its equipped ones, so that it has a weapon to fire.
class Shooter : public KV_PLAYER {
 public:
  KV_SET* GetContentSet() override { return &_ready_items; }
};

constexpr uint16_t kTypes[] = {OBJECT_TYPE_WEAPON, OBJECT_TYPE_GEAR, OBJECT_TYPE_PROJECTILE};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Context* context = [] {
    for (uint16_t model : {1, 2, 3}) {
      PROTOTYPE* p = FindOrCreatePrototype(model);
      p->hit_points_max = 10;
      p->scope_to_mod = 0xffff;
      p->rate_of_fire = 3;
      p->bullet_count = static_cast<uint8_t>(model);
      p->impact_duration = static_cast<uint8_t>(model - 1);
      p->range = 20;
      p->class_bits = static_cast<uint8_t>(model * 0x30);
      p->projectile_model = 2;
      p->subtype = static_cast<uint8_t>(model * 5 - 1);
    }
    return new Context;
  }();
  static Services* services = [] {
    auto* made = new Services;
    SetGameServices(made);
    return made;
  }();
  if (size < 1) return 0;
  OBJECT_FACTORY factory;
  factory.Register(OBJECT_TYPE_REGION, &Create<KV_REGION>);
  factory.Register(OBJECT_TYPE_WEAPON, &Create<KV_WEAPON>);
  factory.Register(OBJECT_TYPE_GEAR, &Create<KV_GEAR>);
  factory.Register(OBJECT_TYPE_PROJECTILE, &Create<KV_PROJECTILE>);
  factory.Register(OBJECT_TYPE_MODIFIER, &Create<KV_MODIFIER>);
  factory.Register(OBJECT_TYPE_BUILDING, &Create<KV_BUILDING>);
  factory.Register(OBJECT_TYPE_ROVER, &Create<KV_ROVER>);
  factory.Register(OBJECT_TYPE_PLAYER, &Create<Shooter>);
  factory.Register(OBJECT_TYPE_GHOST, &Create<KV_GHOST>);
  OBJECT_DICTIONARY dictionary(&factory);
  dictionary.SetContext(context);
  {
    Values values(data + 1, size - 1);
    context->region = dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_REGION, 1));
    context->region->SetState(KV_OBJECT_BASE::kResolved);
    // Holders and targets the message and the values may name, resolved.
    std::vector<KV_REFERENCE> known;
    for (uint16_t type : {OBJECT_TYPE_PLAYER, OBJECT_TYPE_GHOST, OBJECT_TYPE_ROVER, OBJECT_TYPE_BUILDING})
      for (uint32_t number = 1; number <= 2; ++number) {
        KV_REFERENCE made = dictionary.FindOrCreate(KV_OBJECT_ID(type, number));
        made->SetState(KV_OBJECT_BASE::kResolved);
        auto* object = static_cast<KV_JITTER*>(made.Get());
        object->built_in = 1;
        object->_HitPoints = 5;
        object->position = VECTOR4D(100.0 * number, 0.0, 1500.0, 1.0);
        known.push_back(made);
      }
    auto* player = static_cast<KV_PLAYER*>(known.front().Get());
    player->in_world = 1;
    local_player = known.front();

    const uint16_t type = kTypes[data[0] % 3];
    KV_REFERENCE object = dictionary.FindOrCreate(KV_OBJECT_ID(type, 1));
    REF_HANDLE<PACKET> packet(new PACKET);
    packet->PutBytes(data + 1, static_cast<int>(size - 1));
    for (int pass = 0; pass < 2; ++pass) {
      packet->SetCursor(0);
      object->HandleEvent(KV_OBJECT_BASE::kEventData, *packet);
    }
    auto* item = static_cast<KV_JITTER*>(object.Get());
    if (auto* weapon = dynamic_cast<KV_WEAPON*>(item)) {
      player->_ready_items.Insert(object);
      weapon->Mount();
      weapon->ShootVolley(known.front(), values.Point(), values.Orientation(), values.Id(),
                          static_cast<int8_t>(values.Byte()));
      weapon->Shoot(values.Id(), known[values.Byte() % known.size()], values.Point(), VECTOR4D(),
                    values.Orientation(), values.Id(), static_cast<int8_t>(values.Byte()));
      KV_REFERENCE modifier = dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_MODIFIER, 1));
      weapon->CanEmbed(modifier, 0);
      weapon->CanUnembed();
      weapon->DismantleContent(KV_REFERENCE(), 0);
      player->PullTrigger();
      player->Fire({values.Id(), values.Orientation(), values.Id()});
      player->FireEffect({known[values.Byte() % known.size()], values.Orientation(), VECTOR4D(), KV_OBJECT_ID()});
      player->ComputeAimError(values.Orientation());
      player->ReleaseTrigger(values.Byte() & 1);
      weapon->Unmount();
    } else if (auto* gear = dynamic_cast<KV_GEAR*>(item)) {
      gear->gearType = values.Byte() % 16;
      gear->built_in = 1;
      if (values.Byte() & 1) gear->_Owner = player->GetId();
      int32_t amount = static_cast<int32_t>(values.Long());
      gear->Use(&amount, values.Point(), values.Id(), static_cast<int8_t>(values.Byte()));
    } else if (auto* projectile = dynamic_cast<KV_PROJECTILE*>(item)) {
      projectile->OnResolved();
      projectile->kindByte = values.Byte();
      projectile->SetTargetId(values.Id());
      KV_REFERENCE gear = dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_GEAR, 2));
      projectile->Launch(values.Orientation(), values.Byte() & 1 ? gear.GetId() : KV_OBJECT_ID(), values.Byte() % 16,
                         gear);
      services->in_flight.Insert(object);
    }
    // The simulation's frames: every projectile in flight, then the retired ones leave.
    for (int frame = 0; frame < 40; ++frame) {
      const std::vector<KV_REFERENCE> flying(services->in_flight.begin(), services->in_flight.end());
      for (const KV_REFERENCE& p : flying)
        if (p.GetState() == KV_OBJECT_BASE::kResolved) static_cast<KV_JITTER*>(p.Get())->Update(0.125);
      for (const KV_REFERENCE& retired : std::vector<KV_REFERENCE>(context->removal.begin(), context->removal.end()))
        services->in_flight.Erase(retired.GetId());
      context->removal.Empty();
    }
    REF_HANDLE<PACKET> out(new PACKET);
    object->DataOut(*out);
    std::string text;
    object->Dump(text);
    // Objects may name each other: take the links apart before they go.
    for (const KV_REFERENCE& p : std::vector<KV_REFERENCE>(services->in_flight.begin(), services->in_flight.end()))
      static_cast<KV_PROJECTILE*>(p.Get())->carrier = KV_REFERENCE();
    if (auto* projectile = dynamic_cast<KV_PROJECTILE*>(item)) projectile->carrier = KV_REFERENCE();
    services->in_flight.Empty();
    context->removal.Empty();
    for (const KV_REFERENCE& holder : known)
      if (KV_SET* set = static_cast<KV_JITTER*>(holder.Get())->GetContentSet()) set->Empty();
    player->_ready_items.Empty();
    player->_backpack.Empty();
    if (KV_SET* set = item->GetContentSet()) set->Empty();
    static_cast<KV_REGION*>(context->region.Get())->objects.Empty();
    local_player = KV_REFERENCE();
    context->region = KV_REFERENCE();
  }
  return 0;
}

#pragma once
// A world for the firing, weapon, gear and projectile tests: flat terrain at 1500 (seed 0), a
// collision context, a real current region, holders that keep transium and record what they are
// asked, and the simulation's services recorded.
#include <memory>
#include <string>
#include <vector>

#include "item_world.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/heightmap.h"
#include "shared_datatype/packet.h"

namespace firing_test {

constexpr double kGround = 1500.0;
const KV_OBJECT_ID kRegion(OBJECT_TYPE_REGION, 7);

// The simulation's services as the game model sees them; installed for the life of the object.
class RecordingServices : public GAME_SERVICES {
 public:
  RecordingServices() { SetGameServices(this); }
  ~RecordingServices() override { SetGameServices(nullptr); }

  void SendToRegionServer(REF_HANDLE<PACKET> packet) override {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < packet->End(); ++i) bytes.push_back(*packet->At(i));
    sent.push_back(bytes);
  }
  void AddProjectile(const KV_REFERENCE& projectile) override { in_flight.push_back(projectile); }
  void SendObjectCommand(int kind, const KV_OBJECT_ID& container, const KV_OBJECT_ID& object,
                         const VECTOR4D&) override {
    commands.push_back({kind, container, object});
  }
  void PlayForceFieldHit(const LIMITED_POSITION& at) override { force_field.push_back(at); }
  bool ViewToggled() override { return view_toggled; }
  VECTOR4D ViewOrientation() override { return view; }
  KV_OBJECT_ID PointerObjectId() override { return pointed; }
  float WeaponChangeDelay() override { return weapon_change_delay; }
  bool InTeleportPerimeter() override { return in_perimeter; }
  void OfferForAiming(const KV_REFERENCE& item) override { offered.push_back(item.GetId()); }
  std::shared_ptr<void> LoadIconPicture(const char* name) override {
    icons_asked.emplace_back(name);
    return std::make_shared<std::string>(name);
  }
  void RefreshPlayerPanel() override { ++player_panel_refreshes; }

  struct Command {
    int kind;
    KV_OBJECT_ID container, object;
  };
  std::vector<std::vector<uint8_t>> sent;
  std::vector<KV_REFERENCE> in_flight;
  std::vector<Command> commands;
  std::vector<LIMITED_POSITION> force_field;
  bool view_toggled = false;
  VECTOR4D view{0, 0, 0, 1};
  KV_OBJECT_ID pointed;
  float weapon_change_delay = 0.0f;
  bool in_perimeter = false;
  std::vector<KV_OBJECT_ID> offered;
  int player_panel_refreshes = 0;
  std::vector<std::string> icons_asked;
};

// An avatar or rover with a purse of transium and a radius.
class Carrier : public item_test::Holder {
 public:
  uint8_t UseTransium(int32_t units) override {
    paid.push_back(units);
    if (refuse_use) return refuse_use;
    if (units > purse) return ERROR_INSUFFICIENT_TRANSIUM;
    purse -= units;
    return 0;
  }
  uint8_t AddTransium(int32_t units) override {
    if (refuse_add || units > space) return ERROR_INVENTORY_FULL;
    purse += units;
    space -= units;
    return 0;
  }
  int32_t GetTransium() override { return purse; }
  int32_t GetTransiumSpace() override { return space; }
  float GetRadius() override { return radius_value; }

  int32_t purse = 0;
  int32_t space = 0;
  uint8_t refuse_use = 0;
  bool refuse_add = false;
  float radius_value = 0.0f;
  std::vector<int32_t> paid;
};

struct FiringWorld : item_test::ItemWorld {
  HEIGHTMAP terrain;
  COLLISION_CONTEXT collision;
  KV_REFERENCE region;
  RecordingServices services;
  jitter_test::RecordingSounds sounds;
  std::vector<KV_REFERENCE> keep;

  FiringWorld() {
    for (uint16_t type : {OBJECT_TYPE_PLAYER, OBJECT_TYPE_GHOST, OBJECT_TYPE_ROVER})
      factory.Register(type, &jitter_test::Create<Carrier>);
    EXPECT_TRUE(terrain.Generate(0, 0, 0));
    context.height_map = &terrain;
    collision.Init(-80000, 80000, -80000, 80000, 64, 64);
    context.collision_context = &collision;
    region = dictionary.FindOrCreate(kRegion);
    region->SetState(KV_OBJECT_BASE::kResolved);
    context.current_region = region;
  }
  ~FiringWorld() {
    services.in_flight.clear();
    keep.clear();
  }

  KV_REGION* Region() { return dynamic_cast<KV_REGION*>(region.Get()); }

  // A resolved object of the class, kept for the life of the world.
  template <typename T>
  T* Object(uint16_t type, uint32_t number) {
    KV_REFERENCE reference;
    T* object = Get<T>(type, number, &reference);
    keep.push_back(reference);
    return object;
  }

  // The projectiles put in flight, in order.
  KV_PROJECTILE* InFlight(size_t i) { return dynamic_cast<KV_PROJECTILE*>(services.in_flight.at(i).Get()); }
};

// A prototype with the fields the tests set, defined once per id for the whole process.
inline PROTOTYPE* Prototype(uint16_t id) { return FindOrCreatePrototype(id); }

}  // namespace firing_test

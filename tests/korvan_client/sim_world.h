#pragma once
// A dictionary of game objects for the simulation's tests, and helpers that put a region or a
// local player into SIMULATION. Tests empty SIMULATION's references before the test ends (the
// dictionary outlives them).
#include "korvan_client/simulation/simulation.h"
#include "korvan_datatype/object_base.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/region.h"

namespace sim_test {

// A plain observed object standing for a building, a rover or an item; counts its clears.
class OBJECT : public KV_OBJECT_BASE, public OBSERVABLE {
 public:
  static KV_OBJECT_BASE* Create() { return new OBJECT; }
  void Clear() override {
    ++clears;
    DetachAll();
  }
  int clears = 0;
};

struct World {
  OBJECT_FACTORY factory;
  OBJECT_DICTIONARY dictionary{&factory};
  World() {
    factory.Register(OBJECT_TYPE_REGION, []() -> KV_OBJECT_BASE* { return new KV_REGION; });
    factory.Register(OBJECT_TYPE_PLAYER, []() -> KV_OBJECT_BASE* { return new KV_PLAYER; });
    for (uint16_t type : {OBJECT_TYPE_BUILDING, OBJECT_TYPE_ROVER, OBJECT_TYPE_GHOST,
                          OBJECT_TYPE_MODIFIER, OBJECT_TYPE_GEAR})
      factory.Register(type, &OBJECT::Create);
  }
};

inline World& TheWorld() {
  static World world;
  return world;
}

inline KV_REFERENCE Make(const KV_OBJECT_ID& id, bool resolved = true) {
  KV_REFERENCE r = TheWorld().dictionary.FindOrCreate(id);
  if (r && resolved) r->SetState(KV_OBJECT_BASE::kResolved);
  return r;
}

// Makes a region of the id current.
inline KV_REGION* EnterRegion(const KV_OBJECT_ID& id, bool resolved = true) {
  SIMULATION::current_region = Make(id, resolved);
  return dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
}

}  // namespace sim_test

#pragma once
// The host that the game-model fuzz targets give their objects: a collision context, terrain, a
// current-region reference and a removal set, and no scene. Each target makes one and keeps it.
#include <cstdint>

#include "korvan_datatype/kv_reference.h"
#include "korvan_datatype/kv_set.h"
#include "korvan_shared/collision_context.h"
#include "korvan_shared/context.h"
#include "korvan_shared/heightmap.h"

namespace fuzz_support {

template <typename T>
KV_OBJECT_BASE* Create() {
  return new T;
}

class GameContext : public KV_CONTEXT {
 public:
  // The playfield's collision cells and the flat terrain of seed 0.
  GameContext() {
    collision.Init(-80000, 80000, -80000, 80000, 64, 64);
    terrain.Generate(0, 0, 0);
  }
  int32_t Query() override { return 0; }
  COLLISION_CONTEXT* CollisionContext() override { return &collision; }
  KV_REFERENCE& CurrentRegion() override { return region; }
  GRID* Grid() override { return nullptr; }
  HEIGHTMAP* HeightMap() override { return &terrain; }
  KV_SET* RemovalSet() override { return &removal; }
  SCENE_BASE* Scene() override { return nullptr; }

  COLLISION_CONTEXT collision;
  HEIGHTMAP terrain;
  KV_REFERENCE region;
  KV_SET removal;
};

}  // namespace fuzz_support

#pragma once
// A host for the shared game code in tests: it answers the context's operations with objects of
// its own (a current-region reference, a height map, a removal set) and null for services the
// tests do not build, unless a test gives it its own.
#include "korvan_datatype/object_base.h"
#include "korvan_shared/context.h"
#include "korvan_shared/heightmap.h"

namespace test_support {

class TestContext : public KV_CONTEXT {
 public:
  int32_t Query() override { return 32; }
  COLLISION_CONTEXT* CollisionContext() override { return collision_context; }
  KV_REFERENCE& CurrentRegion() override { return current_region; }
  GRID* Grid() override { return grid; }
  HEIGHTMAP* HeightMap() override { return height_map; }
  KV_SET* RemovalSet() override { return &removal_set; }
  SCENE_BASE* Scene() override { return scene; }

  KV_REFERENCE current_region;
  HEIGHTMAP* height_map = nullptr;
  GRID* grid = nullptr;
  COLLISION_CONTEXT* collision_context = nullptr;
  SCENE_BASE* scene = nullptr;
  KV_SET removal_set;
};

}  // namespace test_support

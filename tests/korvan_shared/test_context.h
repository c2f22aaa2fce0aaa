#pragma once
// A host for the shared game code in tests: it answers the context's operations with objects of
// its own (a current-region reference, a height map, a removal set) and null for services the
// tests do not build.
#include "korvan_datatype/object_base.h"
#include "korvan_shared/context.h"
#include "korvan_shared/heightmap.h"

namespace test_support {

class TestContext : public KV_CONTEXT {
 public:
  int32_t Query() override { return 32; }
  COLLISION_CONTEXT* CollisionContext() override { return nullptr; }
  KV_REFERENCE& CurrentRegion() override { return current_region; }
  GRID* Grid() override { return nullptr; }
  HEIGHTMAP* HeightMap() override { return height_map; }
  KV_SET* RemovalSet() override { return &removal_set; }
  SCENE* Scene() override { return nullptr; }

  KV_REFERENCE current_region;
  HEIGHTMAP* height_map = nullptr;
  KV_SET removal_set;
};

}  // namespace test_support

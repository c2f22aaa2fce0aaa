/*
 * Holds the process-wide world state: the grid and collision context handed out by reference, and
 * a height map that is owned privately and published through a raw pointer. Generating and
 * releasing update owner and pointer together, so after either call the pointer is null or names
 * the owned map.
 */
#include "korvan_client/simulation/world.h"

#include <memory>
#include <new>

#include "korvan_shared/collision_context.h"
#include "korvan_shared/grid.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/local_player.h"

namespace {

GRID g_grid;
std::unique_ptr<HEIGHTMAP> g_height_map;

struct WORLD_COLLISION_CONTEXT : COLLISION_CONTEXT {
  WORLD_COLLISION_CONTEXT() { Init(-80000.0f, 80000.0f, -80000.0f, 80000.0f, 64, 64); }
} g_collision_context;

}  // namespace

KV_REFERENCE current_region_reference;
KV_SET removal_set;
HEIGHTMAP* terrain_height_map = nullptr;
OBJECT_DICTIONARY* object_dictionary = nullptr;

GRID& WorldGrid() { return g_grid; }
COLLISION_CONTEXT& WorldCollisionContext() { return g_collision_context; }

void ReleaseWorldReferences() {
  local_player = KV_REFERENCE();
  current_region_reference = KV_REFERENCE();
  removal_set.Empty();
}

HEIGHTMAP* GenerateWorldHeightMap(uint32_t seed, int32_t x, int32_t y) {
  // The old map goes first, so a failed generation leaves no current map instead of the previous
  // one.
  ReleaseWorldHeightMap();
  auto map = std::unique_ptr<HEIGHTMAP>(new (std::nothrow) HEIGHTMAP);
  if (!map || !map->Generate(seed, x, y)) return nullptr;
  g_height_map = std::move(map);
  terrain_height_map = g_height_map.get();
  return terrain_height_map;
}

void ReleaseWorldHeightMap() {
  terrain_height_map = nullptr;
  g_height_map.reset();
}

/*
 * Hands the game code pointers and references to process-wide objects, so callers work on the live
 * grid, height map and scene rather than on copies.
 */
#include "korvan_client/app/client_context.h"

#include "korvan_client/simulation/world.h"
#include "korvan_scene/scene.h"

COLLISION_CONTEXT* KV_CLIENT_CONTEXT::CollisionContext() { return &WorldCollisionContext(); }
KV_REFERENCE& KV_CLIENT_CONTEXT::CurrentRegion() { return current_region_reference; }
GRID* KV_CLIENT_CONTEXT::Grid() { return &WorldGrid(); }
HEIGHTMAP* KV_CLIENT_CONTEXT::HeightMap() { return terrain_height_map; }
KV_SET* KV_CLIENT_CONTEXT::RemovalSet() { return &removal_set; }
SCENE_BASE* KV_CLIENT_CONTEXT::Scene() { return &SCENE::Global(); }

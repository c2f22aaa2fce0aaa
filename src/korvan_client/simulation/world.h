#pragma once
// The world services that the simulation keeps for the whole process: the placement grid and the
// collision context (made at program start, destroyed at exit), the reference that holds the
// current region, the set of objects to retire at the end of the frame and the height map of the
// current terrain.
#include <cstdint>

#include "korvan_datatype/kv_reference.h"
#include "korvan_datatype/kv_set.h"

class COLLISION_CONTEXT;
class OBJECT_DICTIONARY;
class GRID;
class HEIGHTMAP;

GRID& WorldGrid();
// Covers x and y from -80000 to 80000 in 64 by 64 cells.
COLLISION_CONTEXT& WorldCollisionContext();

// The one object dictionary of the process: made by the client's factories at start-up, freed at
// the very end of the run; null outside that span.
extern OBJECT_DICTIONARY* object_dictionary;
// The one reference to the region the player is in; its target changes with the region.
extern KV_REFERENCE current_region_reference;
// The objects to be retired at the end of this frame.
extern KV_SET removal_set;
// The height map of the current terrain; null while there is none.
extern HEIGHTMAP* terrain_height_map;
// Generates the region's height map from its seed (x and y, its map place, are only logged) and
// makes it the current one, for a world whose scene made no terrain; null when it cannot be made.
HEIGHTMAP* GenerateWorldHeightMap(uint32_t seed, int32_t x, int32_t y);
// Lets the current height map go.
void ReleaseWorldHeightMap();

// Lets go of the world's object references (the local player, the current region, the removal
// set), as the simulation's last release does; they must be empty before the dictionary goes.
void ReleaseWorldReferences();

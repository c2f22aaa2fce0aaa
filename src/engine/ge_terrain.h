#pragma once
// What the engine's terrain keeps for lighting (its light list, ambient colour and lighting
// switch) and the cell counters the statistics report.
#include <cstdint>

#include "engine/ut_list.h"

struct geLight;
struct geRenderStats;

struct geTerrain {
  utList* lights;  // made with the first light added
  float ambient[3];
  uint32_t ambientPacked;  // 0x00RRGGBB
  int32_t lighting;
};

// Frees the terrain's light list (not the lights).
int32_t geFreeTerrainLights(geTerrain* terrain);

// Words 4, 5 and 6 of the block receive the terrain's cell counters.
int32_t geGetTerrainStatistics(geRenderStats* statistics);

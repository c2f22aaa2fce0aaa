#include "engine/ge_terrain.h"

#include "engine/ge_errors.h"
#include "engine/ge_renderer.h"

namespace {
// The terrain's cell counters; the heightfield counts into them while it draws.
int32_t g_cell_counters[3] = {0, 0, 0};
}  // namespace

int32_t geFreeTerrainLights(geTerrain* terrain) {
  if (!terrain) return kGeNullPtrParam;
  if (terrain->lights) utDestroyList(terrain->lights);
  terrain->lights = nullptr;
  return kGeNoError;
}

int32_t geGetTerrainStatistics(geRenderStats* statistics) {
  if (!statistics) return kGeNullPtrParam;
  for (int i = 0; i < 3; ++i) statistics->word[4 + i].i = g_cell_counters[i];
  return kGeNoError;
}

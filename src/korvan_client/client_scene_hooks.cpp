/*
 * Builds and clears the region's terrain, keeping three views of it in step: the scene's actor,
 * the simulation's terrain pointer and the world's height map.
 */
#include "korvan_client/client_scene_hooks.h"

#include <cmath>

#include "korvan_client/simulation.h"
#include "korvan_client/user_interface.h"
#include "korvan_client/world.h"
#include "korvan_scene/scene.h"
#include "korvan_scene/terrain.h"

namespace {

// A grid position from the simulation; the world map's positions are small whole numbers.
int32_t GridPosition(double value) {
  // Tested before the cast, because converting NaN or a double beyond int32_t is undefined: 2.5e6
  // becomes 0, while -3.7 is cut to -3.
  if (!std::isfinite(value) || value < -1.0e6 || value > 1.0e6) return 0;
  return static_cast<int32_t>(value);
}

}  // namespace

void KV_CLIENT_SCENE_HOOKS::ClearScene() {
  SCENE::Global().Clear();
  SIMULATION::terrain = nullptr;
  terrain_height_map = nullptr;
}

bool KV_CLIENT_SCENE_HOOKS::LoadTerrain(uint32_t seed, uint32_t texture_basis, double x, double y) {
  auto* terrain = new TERRAIN;
  const bool loaded = terrain->Load(seed, texture_basis, GridPosition(x), GridPosition(y));
  SCENE::Global().SetTerrain(terrain);
  SIMULATION::terrain = terrain;
  // This points into the terrain actor itself, so ClearScene must reset it along with the actor.
  terrain_height_map = &terrain->heightMap;
  return loaded;
}

void KV_CLIENT_SCENE_HOOKS::RestartPulse() { SCENE::Global().RestartPulse(); }

void KV_InstallTerrainServices() {
  // Static, since the hook table keeps this address after the function returns.
  static KV_CLIENT_SCENE_HOOKS hooks;
  SimulationHooks().scene = &hooks;
  SCENE::Global().SetCollisionContext(&WorldCollisionContext());
  SCENE::Global().SetWidePickFlag(&GetObjectPickFlag);
}

#pragma once
// The scene's answers to the simulation's scene hooks: the region's terrain generated into the
// scene and the force field's pulse. KV_InstallTerrainServices installs them once, from the session phase of the client's assembly,
// together with what the scene's line of sight looks into (the world's collision context and the
// pointer's object-pick flag).
#include "korvan_client/simulation_hooks.h"

class KV_CLIENT_SCENE_HOOKS : public virtual SCENE_HOOKS {
 public:
  // Empties the scene; the terrain actor and its height map go with it.
  void ClearScene() override;
  // Makes a terrain actor and loads it from the seed, the texture basis (the region number) and
  // the region's grid position; the scene keeps it, loaded or not, and it becomes the
  // simulation's terrain and the world's height map. Answers whether it loaded.
  bool LoadTerrain(uint32_t seed, uint32_t texture_basis, double x, double y) override;
  void RestartPulse() override;
};

void KV_InstallTerrainServices();

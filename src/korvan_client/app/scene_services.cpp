#include "korvan_client/app/scene_services.h"

#include <algorithm>
#include <cmath>

#include "korvan_client/simulation/simulation.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_client/simulation/world.h"
#include "korvan_scene/display.h"
#include "korvan_scene/scene.h"
#include "korvan_scene/terrain.h"

namespace {

// A grid position from the simulation; the world map's positions are small whole numbers.
int32_t GridPosition(double value) {
  if (!std::isfinite(value) || value < -1.0e6 || value > 1.0e6) return 0;
  return static_cast<int32_t>(value);
}

class SCENE_SERVICES : public SCENE_HOOKS {
 public:
  // A new hit effect in front of the camera.
  void HitEffect() override { SCENE::Global().HitEffect(); }
  // Empties the scene; the terrain actor and its height map go with it.
  void ClearScene() override {
    SCENE::Global().Clear();
    SIMULATION::terrain = nullptr;
    terrain_height_map = nullptr;
  }
  // A terrain actor loaded from the seed, the texture basis (the region number) and the region's
  // grid position; the scene keeps it, loaded or not, and it becomes the simulation's terrain and
  // the world's height map. Answers whether it loaded.
  bool LoadTerrain(uint32_t seed, uint32_t texture_basis, double x, double y) override {
    auto* terrain = new TERRAIN;
    const bool loaded = terrain->Load(seed, texture_basis, GridPosition(x), GridPosition(y));
    SCENE::Global().SetTerrain(terrain);
    SIMULATION::terrain = terrain;
    terrain_height_map = &terrain->heightMap;
    return loaded;
  }
  void ResetTextureManagement() override { DISPLAY::ResetTextureManagement(); }
  void RestartPulse() override { SCENE::Global().RestartPulse(); }
  // The display's camera: frustum, far clipping and fog.
  void ApplyFrustum() override { DISPLAY::ApplyFrustum(); }
  // The player's camera is the scene's: the scene applies it again as it renders the frame.
  void PlaceCamera(const VECTOR4D& position, const VECTOR4D& angles) override {
    CAMERA& camera = SCENE::Global().Camera();
    const double p[4] = {position.x, position.y, position.z, position.w};
    const double a[4] = {angles.x, angles.y, angles.z, angles.w};
    std::copy(p, p + 4, camera.position);
    std::copy(a, a + 4, camera.angles);
    DISPLAY::SetCameraOrientation(p, a);
  }
  void SetFarClipping(double distance) override { DISPLAY::SetFarClipping(static_cast<float>(distance)); }
  void UpdateFog(int mode, double value) override { DISPLAY::UpdateFog(mode, static_cast<float>(value)); }
  int FogMode() override { return DISPLAY::GetSettings().FogMode(); }
  void EnsureEngineCallback() override { DISPLAY::EnsureEngineCallback(); }
  void SetWindowedSoftware(uint8_t on) override { DISPLAY::SetWindowedSoftware(on); }
};

}  // namespace

SCENE_HOOKS& KV_SceneServices() {
  static SCENE_SERVICES services;
  return services;
}

void KV_ConnectSceneToWorld() {
  SCENE::Global().SetCollisionContext(&WorldCollisionContext());
  SCENE::Global().SetWidePickFlag(&GetObjectPickFlag);
  TERRAIN::InstallDisplayHooks();
}

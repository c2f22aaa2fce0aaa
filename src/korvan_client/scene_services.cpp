#include "korvan_client/scene_services.h"

#include "engine/ge_object.h"
#include "korvan_scene/display.h"
#include "korvan_scene/scene.h"

namespace {

class SCENE_SERVICES : public SCENE_HOOKS {
 public:
  void ClearScene() override { SCENE::Global().Clear(); }
  // A new hit effect in front of the camera.
  void HitEffect() override { SCENE::Global().HitEffect(); }
  void RestartPulse() override { SCENE::Global().RestartPulse(); }
  // The display's camera: frustum, far clipping and fog.
  void ApplyFrustum() override { DISPLAY::ApplyFrustum(); }
  void SetFarClipping(double distance) override { DISPLAY::SetFarClipping(static_cast<float>(distance)); }
  void UpdateFog(int mode, double value) override { DISPLAY::UpdateFog(mode, static_cast<float>(value)); }
};

// The opacity of an engine object of the scene.
class ENGINE_SERVICES : public ENGINE_HOOKS {
 public:
  void SetObjectAlpha(void* engine_object, float opacity) override {
    if (engine_object) geSetObjectAlpha(static_cast<geObject*>(engine_object), opacity);
  }
};

}  // namespace

ENGINE_HOOKS& KV_EngineServices() {
  static ENGINE_SERVICES services;
  return services;
}

SCENE_HOOKS& KV_SceneServices() {
  static SCENE_SERVICES services;
  return services;
}

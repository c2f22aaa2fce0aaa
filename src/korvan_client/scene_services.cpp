#include "korvan_client/scene_services.h"

#include "korvan_scene/display.h"
#include "korvan_scene/scene.h"

namespace {

class SCENE_SERVICES : public SCENE_HOOKS {
 public:
  void ClearScene() override { SCENE::Global().Clear(); }
  // The display's camera: frustum, far clipping and fog.
  void ApplyFrustum() override { DISPLAY::ApplyFrustum(); }
  void SetFarClipping(double distance) override { DISPLAY::SetFarClipping(static_cast<float>(distance)); }
  void UpdateFog(int mode, double value) override { DISPLAY::UpdateFog(mode, static_cast<float>(value)); }
};

}  // namespace

SCENE_HOOKS& KV_SceneServices() {
  static SCENE_SERVICES services;
  return services;
}

#include "korvan_client/scene_services.h"

#include "korvan_scene/scene.h"

namespace {

class SCENE_SERVICES : public SCENE_HOOKS {
 public:
  void ClearScene() override { SCENE::Global().Clear(); }
};

}  // namespace

SCENE_HOOKS& KV_SceneServices() {
  static SCENE_SERVICES services;
  return services;
}

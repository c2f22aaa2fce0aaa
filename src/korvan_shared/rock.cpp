/*
 * Sets up rocks along two paths: OnResolved for a rock whose data has arrived, Place for one the
 * client makes itself. Both bind the prototype, choose the model, settle the height and only then
 * sync the scene object and place the collision body. Place neither scales the rock nor looks up a
 * crystal's model.
 */
#include "korvan_shared/rock.h"

#include <algorithm>
#include <numbers>
#include <string>

#include "korvan_shared/prototype.h"
#include "korvan_shared/scene_base.h"
#include "platform/crt.h"
#include "shared_kernel/kernel.h"

namespace {

const KV_OBJECT_ID kVisitor(OBJECT_TYPE_VISITOR, 0, 0);
const VECTOR4D kOrigin(0.0, 0.0, 0.0, 1.0);

}  // namespace

void KV_ROCK::OnResolved() {
  BindPrototype();
  if (_Model == kCrystalModel) {
    // The prototype may be missing or lack the property; either way the graphics are set up
    // without a model name and the set-up goes on.
    const char* name = prototype ? prototype->Get("static_model") : nullptr;
    if (!name) {
      KERNEL_LOG("ASSERT FAILED: " << "staticModel" << " - " << "No static_model for crystal");
      InitGraphics(nullptr);
    } else {
      // The plain crystal model in the display's mode, the "s_" model otherwise.
      const std::string model = display_mode_flag ? std::string(name) : "s_" + std::string(name);
      InitGraphics(model.c_str());
    }
  } else {
    LoadStaticModel();
  }
  SetBuilt(1);
  SetOwnerId(kVisitor);
  SetScenePose(kOrigin, orientation);
  LoadCollision();
  if (_Model != kPerimeterModel) {
    // Half steps from 0.5 to 4.0; the generator is drawn from even without an actor to scale.
    const int k = platform::crt_rand() % 8 + 1;
    if (actor) actor->ScaleModel(static_cast<float>(k * 0.5));
  }
  SettleOnTerrain();
  SyncSceneObject();
  PlaceCollisionBody();
}

void KV_ROCK::SettleOnTerrain() {
  // Without terrain the rock keeps its height.
  double lowest = 0.0;
  const double x = position.x, y = position.y;
  const double corners[4][2] = {{x + 50, y + 50}, {x + 50, y - 50}, {x - 50, y + 50}, {x - 50, y - 50}};
  for (int i = 0; i < 4; ++i) {
    double height = 0.0;
    // One corner without terrain is enough to leave the height as it was.
    if (!FindTerrainHeight(corners[i][0], corners[i][1], &height)) return;
    // The first corner replaces the initial 0, which would otherwise win over any ground above 0.
    // Corner heights 120, 100, 130 and 110 put the rock at z = 50.
    lowest = i == 0 ? height : std::min(lowest, height);
  }
  position.z = lowest - 50.0;
}

void KV_ROCK::Place(uint32_t headingIndex, const VECTOR4D& at) {
  BindPrototype();
  LoadStaticModel();
  position = at;
  SetBuilt(1);
  SetOwnerId(kVisitor);
  // The heading is the y component: index 4 gives π/2, and so does 20.
  orientation = VECTOR4D(0.0, (headingIndex % 16) * std::numbers::pi / 8.0, 0.0, 0.0);
  SetScenePose(kOrigin, orientation);
  LoadCollision();
  SettleOnTerrain();
  SyncSceneObject();
  PlaceCollisionBody();
  state_ = kResolved;
}

// KV_GHOST: the client's copy of another player's avatar.
#include "korvan_shared/avatar.h"
#include "korvan_shared/collision_context.h"
#include "korvan_shared/context.h"
#include "korvan_shared/scene_base.h"

namespace {

// The avatar's animation role of dying, and the mode and count it is played with.
constexpr int kDeathRole = 6;
constexpr int kDeathMode = 1;
constexpr int kDeathCount = -1;

}  // namespace

void KV_GHOST::Update(double seconds) {
  if (!_active) return;
  KV_AVATAR::Update(seconds);
  if (_HitPoints == 0) return;
  Integrate(seconds);
  AlignToTerrain(seconds);
}

void KV_GHOST::OnResolved() {
  if (state_ == kResolved) return;
  KV_CONTEXT* context = GetContext();
  if (context) SetContainerId(context->CurrentRegion().GetId());
  KV_AVATAR::OnResolved();
  // A ghost starts inactive, whatever was set while it was unresolved: the region activates it.
  Store(_active, 0);
  if (COLLISION_CONTEXT* collision = context ? context->CollisionContext() : nullptr)
    collision->Place(body, position);
  SyncSceneObject();
}

void KV_GHOST::Destroy() {
  Store(_active, 0);
  Store(built_in, 0);
  if (ACTOR_BASE* ghost_actor = GetActor()) ghost_actor->PlayAnimation(kDeathRole, kDeathMode, kDeathCount);
}

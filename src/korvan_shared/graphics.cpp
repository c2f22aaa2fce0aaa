// The scene actor of a playfield object: created from a model file, posed from the object,
// shown, hidden and deleted by the object.
#include "korvan_shared/context.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/scene_base.h"
#include "shared_kernel/kernel.h"

namespace {

// Null without a context, so an object can live without any scene.
SCENE_BASE* SceneOf(const KV_JITTER& object) {
  KV_CONTEXT* context = object.GetContext();
  return context ? context->Scene() : nullptr;
}

}  // namespace

ACTOR_BASE* KV_JITTER::InitGraphics(const char* model) {
  // The old actor goes first; overwriting the pointer would leak it.
  if (actor) ReleaseSceneObject();
  SCENE_BASE* scene = SceneOf(*this);
  const VECTOR4D origin(0.0, 0.0, 0.0, 1.0);
  // The actor starts at the origin, unturned, so the caller has to pose it afterwards. On failure
  // the object simply goes on without one, which the methods below allow for.
  actor = scene ? scene->NewActor(model, this, origin, origin) : nullptr;
  if (!actor)
    KERNEL_LOG("ASSERT FAILED: " << "_scene_object" << " - "
                                 << "KV_JITTER::InitGraphics: scene.NewActor failed to allocate model: "
                                 << (model ? model : ""));
  return actor;
}

ACTOR_BASE* KV_JITTER::LoadStaticModel() { return InitGraphics(prototype ? prototype->Get("static_model") : nullptr); }

ACTOR_BASE* KV_JITTER::LoadGenericModel() { return InitGraphics("jitter.msh"); }

std::string KV_JITTER::GetStaticModelName() const {
  return prototype ? ChooseStaticModel(prototype->Get("static_model")) : std::string();
}

int KV_JITTER::ReleaseSceneObject() {
  if (!actor) return 0;
  // The pointer is cleared before the delete, so code reached from the destructor finds no actor
  // on the object.
  ACTOR_BASE* released = actor;
  actor = nullptr;
  delete released;
  return 1;
}

bool KV_JITTER::SyncSceneObject() { return SetScenePose(position, orientation); }

bool KV_JITTER::SetScenePose(const VECTOR4D& newPosition, const VECTOR4D& newOrientation) {
  if (!actor) return false;
  actor->position = newPosition;
  actor->angles = newOrientation;
  return actor->Update();
}

// Effects are found by their owning actor, so this has to run before ReleaseSceneObject;
// afterwards it returns at once.
void KV_JITTER::KillEffects() {
  if (!actor) return;
  if (SCENE_BASE* scene = SceneOf(*this)) scene->KillFxOfOwner(actor);
  // The build effect and the attached trail were among them.
  actor->buildEffect = nullptr;
  // Cleared because the actor outlives its effects here and would keep pointers to killed ones.
  actor->attachedEffect = nullptr;
}

void KV_JITTER::SetActorVisible(uint8_t flag) {
  if (actor) actor->visible = flag;
}

ACTOR_BASE* KV_JITTER::SetActorTranslucent(uint8_t flag) {
  if (actor) actor->translucent = flag;
  return actor;
}

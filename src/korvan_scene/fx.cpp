#include "korvan_scene/fx.h"

#include "korvan_scene/object.h"
#include "korvan_scene/scene.h"
#include "korvan_shared/property_set.h"

FX_MANAGER::~FX_MANAGER() { Purge(); }

CFx* FX_MANAGER::CreateFx(const char* name, const float* /*position*/, CFx* /*spawner*/, ACTOR* /*owner*/) {
  // A template names its effect type; no type is built yet, so a template makes nothing.
  if (!name || !FindPropertySet(name)) return nullptr;
  return nullptr;
}

void FX_MANAGER::AddFx(const char* /*name*/, CFx* effect) {
  if (!effect) return;
  effect->mManager = this;
  effect->mNext = mList;
  mList = effect;
}

void FX_MANAGER::UpdateAndRender(geCamera* camera) {
  for (CFx* fx = mList; fx; fx = fx->mNext)
    if (!fx->IsKilled() && !fx->Update()) fx->Kill();
  CFx** link = &mList;
  while (CFx* fx = *link) {
    if (fx->IsKilled()) {
      *link = fx->mNext;
      Destroy(fx);
    } else {
      fx->Render(camera);
      link = &fx->mNext;
    }
  }
}

void FX_MANAGER::KillFxOfOwner(ACTOR* owner) {
  if (!owner) return;
  for (CFx* fx = mList; fx; fx = fx->mNext)
    if (fx->mOwner == owner) fx->Kill();
}

void FX_MANAGER::Purge() {
  while (CFx* fx = mList) {
    mList = fx->mNext;
    Destroy(fx);
  }
}

void FX_MANAGER::Destroy(CFx* effect) {
  if (effect->mOwner && effect->mOwner->attachedEffect == effect) effect->mOwner->attachedEffect = nullptr;
  if (mScene) mScene->OnEffectRemoved(effect);
  delete effect;
}

#include "korvan_scene/fx.h"

#include <strings.h>

#include <cstdlib>

#include "korvan_scene/object.h"
#include "korvan_scene/scene.h"
#include "korvan_shared/property_set.h"

FX_MANAGER::~FX_MANAGER() { Purge(); }

FX_TYPE_ROW FX_TYPE_TABLE[kFxTypeCount] = {
    {0, "expanding_mesh", nullptr}, {1, "light", nullptr},    {2, "new_emitter", nullptr},
    {3, "animated_sprite", nullptr}, {4, "particle_explosion", nullptr}, {5, "strip", nullptr},
};

int32_t FxTypeIdFromName(const char* name) {
  if (!name) return kFxTypeCount;
  for (const FX_TYPE_ROW& row : FX_TYPE_TABLE)
    if (strcasecmp(row.name, name) == 0) return row.id;
  return kFxTypeCount;
}

CFx* FX_MANAGER::CreateFx(const char* name, const float* position, CFx* spawner, ACTOR* owner) {
  PROPERTY_SET* set = name ? FindPropertySet(name) : nullptr;
  if (!set) return nullptr;
  if (mDetailLevel < 0) mDetailLevel = 0;
  const char* detail = set->Get("detail_level");
  if (detail && static_cast<int32_t>(std::atof(detail)) > mDetailLevel) return nullptr;
  const int32_t type = FxTypeIdFromName(set->Get("type"));
  if (type >= kFxTypeCount || !FX_TYPE_TABLE[type].create) return nullptr;
  CFx* effect = FX_TYPE_TABLE[type].create(this, name, set, position, spawner);
  if (!effect) return nullptr;
  effect->mType = type;
  ++mCreated;
  effect->mOwner = owner;
  effect->SetPosition(position[0], position[1], position[2]);
  return effect;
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

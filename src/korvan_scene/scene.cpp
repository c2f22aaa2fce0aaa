#include "korvan_scene/scene.h"

SCENE& SCENE::Global() {
  static SCENE scene;
  return scene;
}

void SCENE::Clear() { actors_.clear(); }

ACTOR_BASE* SCENE::NewActor(const char*, KV_JITTER*, const VECTOR4D&, const VECTOR4D&) { return nullptr; }

void SCENE::KillFxOfOwner(ACTOR_BASE*) {}

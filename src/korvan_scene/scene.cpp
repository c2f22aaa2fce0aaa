#include "korvan_scene/scene.h"

SCENE& SCENE::Global() {
  static SCENE scene;
  return scene;
}

void SCENE::Clear() { actors_.clear(); }

#include "korvan_scene/object.h"

bool ACTOR::SetHidden(bool hide) {
  if (hide) {
    HaltAnimation();
    visible = 0;
  } else {
    ResumeAnimation();
    visible = 1;
  }
  return true;
}

geObject* ACTOR::GetRootMesh() const {
  if (applied_level < 0 || applied_level > 4) return nullptr;
  return levels[applied_level];
}

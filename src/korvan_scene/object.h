#pragma once
// ACTOR: the visual object of one game object in the scene: its pose and its level-of-detail
// models, drawn by the display. The terrain actor derives from it.
#include <cstdint>

#include "korvan_shared/scene_base.h"

class ACTOR : public ACTOR_BASE {
 public:
  // The given pose; visible; the shading model handed to the display with every model.
  ACTOR(const VECTOR4D& position, const VECTOR4D& angles, int32_t shading_model);
  ~ACTOR() override = default;

  // Takes the pose written into position and angles.
  bool Update() override { return true; }

  int32_t shadingModel = 2;  // 2 smooth, 1 flat
  uint16_t objectType = 0;   // the game object's type
};

#include "korvan_scene/object.h"

ACTOR::ACTOR(const VECTOR4D& position_, const VECTOR4D& angles_, int32_t shading_model)
    : shadingModel(shading_model) {
  position = position_;
  angles = angles_;
}

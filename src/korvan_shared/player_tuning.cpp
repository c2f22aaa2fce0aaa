/*
 * Setters that overwrite one shared tuning object in place, where friction values are taken as
 * given, limits and durations only when positive, and zero steps the mouse and scroll settings.
 */
#include "korvan_shared/player_tuning.h"

PLAYER_TUNING player_tuning;

// Stores all five unchecked, so a zero here takes effect.
void PLAYER_SetPhysics(double air_friction, double terrain_friction_parallel, double terrain_friction_orthogonal,
                       double ramp_friction, double slide_ratio) {
  player_tuning.air_friction = air_friction;
  player_tuning.terrain_friction_parallel = terrain_friction_parallel;
  player_tuning.terrain_friction_orthogonal = terrain_friction_orthogonal;
  player_tuning.ramp_friction = ramp_friction;
  player_tuning.slide_ratio = slide_ratio;
}

namespace {
void SetIfPositive(double& field, double value) {
  // Zero, negative or NaN keeps the current value, so a caller can change one limit and pass 0 for
  // the rest.
  if (value > 0) field = value;
}
}  // namespace

void PLAYER_SetMaxSpeed(double run, double turn, double slide) {
  SetIfPositive(player_tuning.run, run);
  SetIfPositive(player_tuning.turn, turn);
  SetIfPositive(player_tuning.slide, slide);
}

void PLAYER_SetCameraMax(double pitch, double roll, double height) {
  SetIfPositive(player_tuning.pitch, pitch);
  SetIfPositive(player_tuning.roll, roll);
  SetIfPositive(player_tuning.height, height);
}

void SetPlayerMaxTimes(const double durations[6]) {
  for (int i = 0; i < 6; ++i) SetIfPositive(player_tuning.motion_durations[i], durations[i]);
}

void SetInverseMouse(float value) {
  int32_t& sign = player_tuning.mouse_y_sign;
  // Zero flips the current sign; other values set it by their own sign.
  if (value == 0) sign = sign == 1 ? -1 : 1;
  else sign = value > 0 ? 1 : -1;
}

void SetEdgeScroll(float speed) {
  float& scroll = player_tuning.camp_scroll_speed;
  if (speed != 0) {
    scroll = speed;
    return;
  }
  // Zero steps the speed up by one and wraps: 8 gives 9, then 9 reaches 10 and becomes 1.
  scroll += 1;
  if (scroll >= 10) scroll = 1;
}

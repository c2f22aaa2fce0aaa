#pragma once
// The tuning values of the local player that the start-up scripts set through the simulation's Tcl
// commands: the player physics constants, the mouse settings, the six motion durations and the
// camp camera's scroll speed. One set per process; the avatar, the local player and the player
// cameras read them.
#include <cstdint>

struct PLAYER_TUNING {
  // Player physics constants.
  double air_friction = -1.0;                  // velocity friction in the air
  double terrain_friction_parallel = -10.0;    // ground friction along the thrust; heading damping in the air
  double terrain_friction_orthogonal = -20.0;  // ground friction across the thrust; heading damping on terrain
  double ramp_friction = -20.0;                // friction and heading damping while standing on an object
  double slide_ratio = 0.75;                   // strafing thrust as a share of forward thrust
  double run = 2000.0;                         // stored only
  double turn = 1.57;                          // stored only
  double slide = 1000.0;                       // stored only
  double pitch = 0.7853981633974483;           // maximum pitch rate of terrain alignment (pi/4)
  double roll = 0.7853981633974483;            // stored only
  double height = 1000.0;                      // stored only

  // Mouse look: the sensitivity, and the sign of vertical mouse movement (+1 or -1).
  float mouse_sensitivity = 14.0f;
  int32_t mouse_y_sign = -1;

  // Six motion durations in seconds; stored, read nowhere.
  double motion_durations[6] = {3, 3, 1, 1, 2, 2};

  // The speed factor of the camp camera.
  float camp_scroll_speed = 3.0f;
};

extern PLAYER_TUNING player_tuning;

// Stores all five as given.
void PLAYER_SetPhysics(double air_friction, double terrain_friction_parallel, double terrain_friction_orthogonal,
                       double ramp_friction, double slide_ratio);
// Each value replaces its constant only when it is above 0.
void PLAYER_SetMaxSpeed(double run, double turn, double slide);
void PLAYER_SetCameraMax(double pitch, double roll, double height);
// Each duration is replaced only by an argument above 0.
void SetPlayerMaxTimes(const double durations[6]);
// 0 turns the vertical mouse direction over (+1 becomes -1, anything else +1); a positive value
// sets +1, a negative one -1.
void SetInverseMouse(float value);
// The mouse look's sensitivity: the local player's current field of view times the mouse
// sensitivity, so that mouse look slows down while zoomed in.
float GetMouseSensitivity();
// 0 steps the camp scroll speed by 1, back to 1 from 10 on (so stepping cycles 1 to 9); any other
// value becomes the speed.
void SetEdgeScroll(float speed);

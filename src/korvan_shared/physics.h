#pragma once
// PHYSICS: the motion state of a playfield object, with the default integration step, the
// prediction of the next position and LimitPosition, which keeps positions inside the playfield.
// Object classes override Integrate and Predict to add collision, terrain following and bouncing.
#include <cstdint>

#include "shared_kernel/vector4d.h"

constexpr float GRAVITY = -980.0f;             // units per second squared
constexpr float PLAYFIELD_HALF_SIZE = 60000.0f;  // the playfield is ±60000 in x and y

// A position after LimitPosition, with the edge that was touched.
struct LIMITED_POSITION {
  enum : uint8_t { kInside = 0, kNorth = 1, kSouth = 2, kEast = 3, kWest = 4 };
  VECTOR4D position{0.0, 0.0, 0.0, 1.0};
  uint8_t limitCode = kInside;
};

// Clamps x and y to ±(60000 − margin); an x clamp's code replaces a y clamp's. A NaN coordinate is
// logged and answered as the origin.
LIMITED_POSITION LimitPosition(VECTOR4D position, double margin);

class PHYSICS {
 public:
  PHYSICS() = default;
  virtual ~PHYSICS() = default;

  // One step of dt seconds: accelerate, fall, move, turn. The default answers 0; overrides answer
  // what they hit.
  virtual intptr_t Integrate(double dt);
  // Where the object would be after dt seconds, limited to the playfield. Changes the velocity,
  // the acceleration and the derived values, never the position.
  virtual LIMITED_POSITION Predict(double dt);
  virtual VECTOR4D GetPosition() const { return position; }

  // Recomputes the heading's cosine and sine and the world-axis velocity.
  void UpdateDerived();
  // Spins for dt seconds: the angular velocity grows by the angular acceleration, the orientation
  // by the angular velocity (x, y, z).
  void Turn(double dt);
  // Position, orientation and gravity factor of a launch.
  void Set(const VECTOR4D& newPosition, const VECTOR4D& newOrientation, double newGravityFactor);

  double gravityFactor = 0.0;
  VECTOR4D position{0.0, 0.0, 0.0, 1.0};
  VECTOR4D velocity{0.0, 0.0, 0.0, 1.0};      // body frame: x along the heading, y 90° clockwise from it, z up
  VECTOR4D acceleration{0.0, 0.0, 0.0, 1.0};  // in the frame of velocity
  uint8_t onGround = 1;
  VECTOR4D orientation{0.0, 0.0, 0.0, 1.0};  // x pitch, y heading (from +x toward +y), z roll
  VECTOR4D angularVelocity{0.0, 0.0, 0.0, 1.0};
  VECTOR4D angularAcceleration{0.0, 0.0, 0.0, 1.0};
  VECTOR4D spinRate{0.0, 0.0, 0.0, 1.0};
  VECTOR4D displayOrientation{0.0, 0.0, 0.0, 1.0};
  VECTOR4D worldVelocity{0.0, 0.0, 0.0, 1.0};
  double cosHeading = 1.0;
  double sinHeading = 0.0;
};

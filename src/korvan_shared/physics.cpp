/*
 * Moves a playfield object by one time step: velocity is held in the object's own frame, turned
 * into world axes by UpdateDerived and then added to the position. Predict works out the next
 * position without storing it, Integrate stores it and then spins the object through Turn, and
 * LimitPosition holds x and y inside the playfield. Both steps change the velocity first and
 * refresh the derived values before they use them.
 */
#include "korvan_shared/physics.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "shared_kernel/kernel.h"

LIMITED_POSITION LimitPosition(VECTOR4D p, double margin) {
  const double bound = PLAYFIELD_HALF_SIZE - margin;
  if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) {
    KERNEL_LOG("ERROR: LimitPosition was called with nan positions");
    return LIMITED_POSITION{VECTOR4D{0.0, 0.0, 0.0, 1.0}, LIMITED_POSITION::kInside};
  }
  uint8_t code = LIMITED_POSITION::kInside;
  auto clamp = [bound, &code](double& value, uint8_t above, uint8_t below) {
    if (value > bound) {
      value = bound;
      code = above;
    } else if (value < -bound) {
      value = -bound;
      code = below;
    }
  };
  // y goes first so that x decides in a corner: (70000, -70000) with a margin of 5000 becomes
  // (55000, -55000) with code kEast.
  clamp(p.y, LIMITED_POSITION::kNorth, LIMITED_POSITION::kSouth);
  clamp(p.x, LIMITED_POSITION::kEast, LIMITED_POSITION::kWest);  // replaces a y clamp's code
  return LIMITED_POSITION{p, code};
}

void PHYSICS::UpdateDerived() {
  const double heading = orientation.y;
  // A bad heading is logged but not corrected, so a NaN carries on into the world velocity.
  if (heading < -100.0 || heading > 100.0 || std::isnan(heading)) {
    char value[64];
    std::snprintf(value, sizeof value, "%lg", heading);
    KERNEL_LOG("Building " << static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this))
                           << "has invalid orientation " << value);
  }
  cosHeading = std::cos(heading);
  sinHeading = std::sin(heading);
  worldVelocity.x = velocity.x * cosHeading + velocity.y * sinHeading;
  worldVelocity.y = velocity.x * sinHeading - velocity.y * cosHeading;
  worldVelocity.z = velocity.z;
  worldVelocity.w = 0.0;
}

void PHYSICS::Set(const VECTOR4D& newPosition, const VECTOR4D& newOrientation, double newGravityFactor) {
  position = newPosition;
  orientation = newOrientation;
  gravityFactor = newGravityFactor;
}

intptr_t PHYSICS::Integrate(double dt) {
  velocity.x += 0.5 * acceleration.x * dt;
  velocity.y += 0.5 * acceleration.y * dt;
  velocity.z += 0.5 * acceleration.z * dt;
  const bool atRest = velocity.x == 0.0 && velocity.y == 0.0 && velocity.z == 0.0 && velocity.w == 1.0;
  if (!atRest) {
    // The acceleration becomes gravity times the step; the fall itself uses the gravity factor.
    acceleration.z = GRAVITY * dt;
    velocity.z += 0.5 * (GRAVITY * dt) * gravityFactor * dt;
  }
  UpdateDerived();
  position.x += worldVelocity.x * dt;
  position.y += worldVelocity.y * dt;
  position.z += worldVelocity.z * dt;
  Turn(dt);
  const double h = orientation.y;
  constexpr double pi = std::numbers::pi;
  // Removes whole turns: 4.0 becomes about -2.283.
  if (!(h > -pi && h < pi)) orientation.y = h - std::floor((h + pi) / (2.0 * pi)) * 2.0 * pi;
  return 0;
}

LIMITED_POSITION PHYSICS::Predict(double dt) {
  VECTOR4D p = position;
  acceleration.z = onGround ? 0.0 : GRAVITY;
  velocity.x += 0.5 * acceleration.x * dt;
  velocity.y += 0.5 * acceleration.y * dt;
  velocity.z += 0.5 * acceleration.z * dt;
  UpdateDerived();
  const double dx = worldVelocity.x * dt, dy = worldVelocity.y * dt, dz = worldVelocity.z * dt;
  // The acceleration is spent here, so that an Integrate after this call does not add it to the
  // velocity a second time.
  acceleration = VECTOR4D{0.0, 0.0, 0.0, 1.0};
  p.x += dx;
  p.y += dy;
  p.z += dz;
  return LimitPosition(p, 0.0);
}

// The new angular velocity already counts for this step's turn. No angle is wrapped here;
// Integrate wraps the heading afterwards.
void PHYSICS::Turn(double dt) {
  angularVelocity.x += angularAcceleration.x * dt;
  angularVelocity.y += angularAcceleration.y * dt;
  angularVelocity.z += angularAcceleration.z * dt;
  orientation.x += angularVelocity.x * dt;
  orientation.y += angularVelocity.y * dt;
  orientation.z += angularVelocity.z * dt;
}

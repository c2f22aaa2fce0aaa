// The avatar's motion: a hovering body pushed along the terrain by its movement value, falling
// under gravity in the air, kept 50 above what it stands on, and slid against other bodies. The
// avatar's velocity is in world axes (its derived copy holds the same). Also the terrain tilt, the
// jump and the slope direction the motion follows.
#include <cmath>
#include <numbers>

#include "korvan_shared/avatar.h"
#include "korvan_shared/context.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/player_tuning.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/scene_base.h"
#include "shared_kernel/kernel.h"

namespace {

// Opposed samples lie 125 ahead and behind and 75 to each side, so kPitchBase (250) and kRollBase
// (150) are the full distances between them. Changing a sample distance without its base gives
// wrong slope angles.
constexpr double kSampleAhead = 125.0;
constexpr double kSampleSide = 75.0;
constexpr double kPitchBase = 250.0;
constexpr double kRollBase = 150.0;
constexpr double kLeanDivisor = 800.0;
constexpr double kGroundThrust = 1000.0;
constexpr double kAirThrust = 50.0;
constexpr double kTorque = 8.0 * std::numbers::pi;
constexpr double kKnockbackForce = 150000.0;
constexpr double kNormalSupport = 0.875;
constexpr double kSlopeFactor = 0.66;
constexpr double kRoverPlatformFriction = 6.0;
constexpr double kHoverHeight = 50.0;
constexpr double kLandingBand = 60.0;
constexpr double kFastTurnSpeed = 1000.0;
constexpr double kReplacementMass = 20.0;
constexpr double kJumpSpeed = 1000.0;
constexpr double kJumpLoss = 4.0;
constexpr int kJumpRole = 3;
constexpr int kLandRole = 4;
constexpr int kDefaultRole = 0;
// A sweep that keeps meeting new contacts gives up after this many tries in one frame.
constexpr int kMostSweeps = 8;

struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(double s, V3 v) { return {s * v.x, s * v.y, s * v.z}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A zero vector comes back as zero instead of being divided by its length, so a degenerate cross
// product in Predict gives no sideways thrust rather than NaN.
V3 Normalised(V3 v) {
  const double length = std::sqrt(Dot(v, v));
  return length > 0.0 ? (1.0 / length) * v : V3{};
}
V3 Of(const VECTOR4D& v) { return {v.x, v.y, v.z}; }
VECTOR4D Point(V3 v) { return VECTOR4D(v.x, v.y, v.z, 1.0); }

// Folds an angle into -pi up to, but not including, pi. For 3.5 the floor term is 1, so the result
// is 3.5 - 6.283 = -2.783; exactly pi becomes -pi.
double WrapAngle(double a) {
  if (-std::numbers::pi < a && a < std::numbers::pi) return a;
  return a - 2.0 * std::numbers::pi * std::floor((a + std::numbers::pi) / (2.0 * std::numbers::pi));
}

// v moves toward the target by at most the limit.
double Toward(double v, double target, double limit) {
  const double gap = target - v;
  if (gap > limit) return v + limit;
  if (gap < -limit) return v - limit;
  return target;
}

// The inward directions of the playfield edges, by the limit code.
constexpr V3 kKnockback[5] = {{0, 0, 0}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};

bool IsLocalPlayer(const KV_JITTER& object) { return local_player && local_player.GetId() == object.GetId(); }

}  // namespace

// Besides the unit direction it returns, this refreshes the heading's cosine and sine and the four
// ground heights, which AlignToTerrain reads right after the call. At heading 0, with the ground
// ahead 50 higher than behind, (250, 0, 50) normalises to about (0.98, 0, 0.20).
VECTOR4D KV_AVATAR::GetSlopeDirection() {
  cosHeading = std::cos(orientation.y);
  sinHeading = std::sin(orientation.y);
  const double c = cosHeading, s = sinHeading, x = position.x, y = position.y;
  _ground_ahead = TerrainHeight(x + kSampleAhead * c, y + kSampleAhead * s);
  _ground_behind = TerrainHeight(x - kSampleAhead * c, y - kSampleAhead * s);
  _ground_left = TerrainHeight(x - kSampleSide * s, y + kSampleSide * c);
  _ground_right = TerrainHeight(x + kSampleSide * s, y - kSampleSide * c);
  const V3 d = Normalised({kPitchBase * c, kPitchBase * s, _ground_ahead - _ground_behind});
  return VECTOR4D(d.x, d.y, d.z, 1.0);
}

void KV_AVATAR::AlignToTerrain(double dt) {
  // Both limits scale with dt, so the body tilts at the same rate whatever the frame length.
  const double pitchLimit = player_tuning.pitch * dt;
  const double rollLimit = std::numbers::pi / 4.0 * dt;
  if (!onGround) {
    orientation.x = Toward(orientation.x, 0.0, pitchLimit);
    orientation.z = Toward(orientation.z, 0.0, rollLimit);
    return;
  }
  GetSlopeDirection();
  // Rising ground ahead gives a negative pitch: a rise of 50 over the base of 250 aims at about
  // -0.197 radians.
  orientation.x = Toward(orientation.x, -std::atan2(_ground_ahead - _ground_behind, kPitchBase), pitchLimit);
  // Without a movement value the lean is undefined; such an avatar does not lean.
  const auto m = static_cast<int16_t>(movement);
  const double speed = std::sqrt(Dot(Of(velocity), Of(velocity)));
  // The lean grows with turn rate and speed and shrinks with the movement value: turning at 1 with
  // speed 400 and movement 10 gives -400 / 8000 = -0.05.
  _lean = m != 0 ? -angularVelocity.y * speed / (m * kLeanDivisor) : 0.0;
  orientation.z = Toward(orientation.z, std::atan2(_ground_left - _ground_right, kRollBase) + _lean, rollLimit);
}

// A jump starts only from the ground. In the air a call turns a fall round instead, so a vertical
// speed of -300 becomes 300, and a rising avatar is left alone.
void KV_AVATAR::Jump() {
  if (!onGround) {
    if (velocity.z < 0.0) velocity.z = -velocity.z;
    return;
  }
  // Load weakens the jump: with _bulk at 50 the launch speed is 1000 - 200 = 800.
  velocity.z = (kJumpSpeed - 800.0 - kJumpLoss * _bulk) + 800.0;
  onGround = 0;
  // Keeps Integrate from pulling the avatar back to hover height while it is still inside the
  // landing band on the way up.
  _jumping = 1;
  displayOrientation = orientation;
  if (ACTOR_BASE* body = GetActor()) body->PlayAnimation(kJumpRole, 1, -1);
}

// Adds up the forces for one step and advances velocity, heading and position. The position member
// keeps the raw result, while the returned one is raised to the terrain and held inside the
// playfield; Integrate takes that as the target of its sweep. Friction is added to the forces, so
// a tuning value brakes only when it is negative.
LIMITED_POSITION KV_AVATAR::Predict(double dt) {
  const V3 F = Of(GetSlopeDirection());
  KV_CONTEXT* context = GetContext();
  const HEIGHTMAP* ground = context ? context->HeightMap() : nullptr;
  const V3 N = ground ? Of(ground->GetNormal(position.x, position.y)) : V3{0, 0, 1};
  // Forward cross normal points to the avatar's right: heading along +x on level ground gives -y,
  // the side on which _ground_right is sampled.
  const V3 S = Normalised(Cross(F, N));
  const V3 V = Of(velocity);
  const double m = static_cast<int16_t>(movement);
  const double g = GRAVITY;

  V3 A{0, 0, g}, T, R;
  double tau = 0.0, D = 0.0;
  // The code was stored by an earlier call that met the playfield edge. It lasts one step, in
  // which the push replaces thrust, turning and friction; at mass 20 it adds an acceleration of
  // 7500 inward.
  if (_knockback >= 1 && _knockback <= 4) {
    T = kKnockbackForce * kKnockback[_knockback];
    _knockback = 0;
  } else {
    const double scale = onGround ? kGroundThrust : kAirThrust;
    // Opposite flags do not cancel: forward wins over backward, and right over left, both here and
    // in the strafe and turn choices below.
    if (_move_forward) T = scale * m * F;
    else if (_move_backward) T = -scale * m * F;
    if (_strafe_right) T = T + scale * player_tuning.slide_ratio * m * S;
    else if (_strafe_left) T = T - scale * player_tuning.slide_ratio * m * S;
    if (_turn_right) tau = -kTorque;
    else if (_turn_left) tau = kTorque;

    // The body underfoot is the one the previous Integrate found, since that method clears the
    // reference only after calling Predict.
    KV_JITTER* platform = onGround ? Resolved(_ground_object) : nullptr;
    if (platform) {
      // On a body there is no gravity term, and friction works on the speed relative to that body,
      // so a moving platform carries the avatar along.
      A = V3{};
      R = player_tuning.ramp_friction * (V - Of(platform->worldVelocity));
      if (_ground_object.GetId().GetType() == OBJECT_TYPE_ROVER) R = kRoverPlatformFriction * R;
      D = player_tuning.ramp_friction * angularVelocity.y;
    } else if (onGround) {
      // Part of gravity is cancelled along the ground normal. On level ground 0.66 * (1 - 0.875) =
      // 0.0825 of it remains, while on a slope the tilted normal leaves a pull downhill.
      A = kSlopeFactor * (A - kNormalSupport * g * N);
      const double thrust = Dot(T, T);
      // Splits the velocity into the part along the thrust and the rest, each with its own
      // friction. Thrust (2, 0, 0) and velocity (3, 4, 0) give (3, 0, 0) and (0, 4, 0). Without
      // thrust the split would divide by zero, so the whole velocity counts as orthogonal.
      const V3 Vpar = thrust > 0.0 ? (Dot(T, V) / thrust) * T : V3{};
      R = player_tuning.terrain_friction_parallel * Vpar + player_tuning.terrain_friction_orthogonal * (V - Vpar);
      D = player_tuning.terrain_friction_orthogonal * angularVelocity.y;
    } else {
      R = player_tuning.air_friction * V;
      D = player_tuning.terrain_friction_parallel * angularVelocity.y;
    }
  }

  // The mass divides both the force and the torque below, so a zero is replaced before either is
  // used.
  if (mass == 0.0) {
    KERNEL_LOG("ERROR mass is set to 0!");
    mass = kReplacementMass;
  }
  const bool idle = T.x == 0.0 && T.y == 0.0 && T.z == 0.0;
  // No slope pull while nothing pushes a grounded avatar: it stays at rest on any ground.
  const V3 force = onGround && idle ? R : mass * A + T + R;
  const V3 a = (1.0 / mass) * force;
  acceleration = Point(a);
  // Exact for constant acceleration: speed 100, acceleration 20 and dt 0.1 move the avatar 10.1
  // and leave it at speed 102.
  position = Point(Of(position) + dt * (V + 0.5 * dt * a));
  velocity = Point(V + dt * a);
  worldVelocity = velocity;

  VECTOR4D reached = position;
  const double floor = TerrainHeight(position.x, position.y);
  // An avatar pushed below the terrain is grounded here already, so Integrate plays no landing
  // effects for it.
  if (floor > position.z) {
    reached.z = floor;
    onGround = 1;
  }

  const double horizontal = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
  const double torque = onGround && horizontal < kFastTurnSpeed ? 2.0 * tau : tau;
  angularAcceleration.y = (torque + D) / mass;
  orientation.y = WrapAngle(orientation.y + dt * (angularVelocity.y + 0.5 * angularAcceleration.y * dt));
  angularVelocity.y = WrapAngle(angularVelocity.y + dt * angularAcceleration.y);

  const LIMITED_POSITION limited = LimitPosition(reached, 0.0);
  // Only the local player is pushed back into the playfield; other avatars are only held at it.
  if (limited.limitCode != LIMITED_POSITION::kInside && IsLocalPlayer(*this)) _knockback = limited.limitCode;
  return limited;
}

// Decides which bodies count, both as obstacles and as support, because every body query in
// Integrate uses it. Buildings and rovers count once built; an object of any type counts while its
// build timer is not zero.
bool KV_AVATAR::AvatarCollisionFilter(KV_JITTER*, KV_JITTER* other) {
  if (!other) return false;
  const uint16_t type = other->GetId().GetType();
  if ((type == OBJECT_TYPE_BUILDING || type == OBJECT_TYPE_ROVER) && other->IsBuilt()) return true;
  if (other->buildTimer != 0.0f) return true;
  return type == OBJECT_TYPE_ROCK || type == OBJECT_TYPE_PLAYER || type == OBJECT_TYPE_GHOST;
}

// Runs one step in a fixed order: Predict gives the target, the floor under it settles the height
// and the ground state, and the sweeps then move the body there as far as contacts allow.
intptr_t KV_AVATAR::Integrate(double dt) {
  const LIMITED_POSITION r = Predict(dt);
  if (r.limitCode != LIMITED_POSITION::kInside) GameServices().PlayForceFieldHit(r);
  VECTOR4D target = r.position;

  // What the avatar stands on: the highest body under it, once a sweep has put it on one.
  auto refreshSupport = [this] {
    if (!body.context) return;
    CONTACT support;
    _ground_distance = body.GetSupportHeight(&AvatarCollisionFilter, &support);
    if (support.other && support.other->object && onGround) _ground_object = KV_REFERENCE(support.other->object);
  };
  _ground_object = nullptr;
  // Support is measured only while the last known height is positive. A sweep that lands on a body
  // starts this, and a result of zero or less ends it.
  if (_ground_distance > 0.0) refreshSupport();
  // The higher of body and terrain counts. With terrain at 100 and a body at 180 the floor is 230,
  // and a target below 290 is drawn onto it.
  const double floor = std::max(_ground_distance, TerrainHeight(target.x, target.y)) + kHoverHeight;

  if (_jumping) {
    if (velocity.z < 0.0) _jumping = 0;
  } else if (floor + kLandingBand > target.z) {
    target.z = floor;
    if (!onGround) {
      // Dust and the landing animation belong to landings on terrain; coming down on a body sets
      // the ground state alone.
      if (_ground_distance <= 0.0) {
        KV_CONTEXT* context = GetContext();
        const char* dust = prototype ? prototype->Get("fx_dust") : nullptr;
        if (dust && *dust && context && context->Scene())
          context->Scene()->CreateFx(dust, nullptr, position, GetActor());
        if (ACTOR_BASE* body_actor = GetActor()) body_actor->PlayAnimation(kLandRole, 1, -1);
      }
      onGround = 1;
    }
  } else if (onGround) {
    displayOrientation = orientation;
    onGround = 0;
  }
  if (onGround && !IsLocalPlayer(*this))
    if (ACTOR_BASE* body_actor = GetActor()) body_actor->PlayAnimation(kDefaultRole, 4, -1);

  // Each contact gives up the blocked axis and the rest is swept again, which makes the avatar
  // slide. Stopped at x = 4 on the way to (10, 5), it next heads for (4, 5).
  for (int sweep = 0; sweep < kMostSweeps; ++sweep) {
    if (!body.context) {
      position = target;
      break;
    }
    CONTACT contact;
    body.Sweep(target, &contact, &AvatarCollisionFilter);
    position = body.position;
    if (!contact.other) break;
    const VECTOR4D& n = contact.normal;
    // A contact without a direction names no axis to give up, so the body is moved to a free spot
    // if one is found, and the sweeping ends either way.
    if (n.x == 0.0 && n.y == 0.0 && n.z == 0.0) {
      VECTOR4D free;
      if (body.FindFreeSpot(target, &free, &AvatarCollisionFilter)) {
        if (body.TryMove(free, &AvatarCollisionFilter)) position = body.position;
        else KERNEL_LOG("ASSERT FAILED: Collision unstick error.");
      }
      break;
    }
    if (n.x != 0.0) {
      target.x = position.x;
      velocity.x = 0.0;
    }
    if (n.y != 0.0) {
      target.y = position.y;
      velocity.y = 0.0;
    }
    if (n.z != 0.0) {
      velocity.z = 0.0;
      // A downward normal means the avatar struck something above it: it loses its vertical speed
      // and moves no further this frame.
      if (n.z < 0.0) break;
      // Landing on top of something aims for hover height above the contact and records the
      // support, so the next frame measures it from the start.
      target.z = position.z + kHoverHeight;
      refreshSupport();
    }
    if (target.x == position.x && target.y == position.y && target.z == position.z && target.w == position.w) break;
  }
  // Copied again because the contacts may have zeroed components since Predict made its copy.
  worldVelocity = velocity;
  _bob_phase = static_cast<float>(_bob_phase + 3.0 * dt);
  // The floor dates from before the sweeps, so a support first met in them affects this height
  // from the next frame.
  if (onGround) position.z = floor;
  return 0;
}

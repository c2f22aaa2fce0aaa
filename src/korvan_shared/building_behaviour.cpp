// What some buildings do by themselves each frame: a well produces and turns its rings, turrets
// pick the nearest hostile armed target and track it, the chaos turret pulses at what is near, the
// transport matrix turns its sphere.
#include <numbers>
#include <cmath>
#include <set>
#include <vector>

#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/building_support.h"
#include "korvan_shared/collision_context.h"
#include "korvan_shared/context.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/scene_base.h"
#include "korvan_shared/weapon.h"

namespace {

constexpr double kInverseTwoPi = 0.15915494309189535;
constexpr double kRingRate = 0.6283185307179586;    // pi / 5 per second
constexpr double kIdleCupolaRate = 0.7853981633974483;  // pi / 4 per second
constexpr double kSphereRate = 0.3141592653589793;  // pi / 10 per second
// Half-width, in radians, of the band around the wanted angle inside which a cupola snaps to it.
constexpr double kAimBand = 0.1;
constexpr double kHealPeriod = 60.0;
constexpr int32_t kHotSpotProduction = 4;
// A turret of this model fires without a clear line.
constexpr uint16_t kNoLineOfFireModel = 261;

// An angle in [-pi, pi).
double Wrap(double a) {
  // Values strictly inside the range skip the floor; pi itself goes through it and comes out as
  // -pi. Example: 3.5 gives floor(1.057) = 1 turn, so 3.5 - 6.283 = -2.783.
  if (-std::numbers::pi < a && a < std::numbers::pi) return a;
  return a - std::floor((a + std::numbers::pi) * kInverseTwoPi) * (2.0 * std::numbers::pi);
}

// Turns a named part of the model (a ring, a cupola) about the vertical axis to the angle.
void TurnModelPart(KV_JITTER& building, const char* part, double angle) {
  static constexpr float kUp[3] = {0.0f, 0.0f, 1.0f};
  if (ACTOR_BASE* actor = building.GetActor()) actor->RotateNode(part, kUp, angle);
}

bool IsAvatar(uint16_t type) { return type == OBJECT_TYPE_PLAYER || type == OBJECT_TYPE_GHOST; }

}  // namespace

void KV_BUILDING::WellStep(double dt) {
  // A full well returns before its clock moves, so production and healing both pause until this
  // well or another store has space.
  if (GetTransiumSpace() == 0) {
    const KV_REFERENCE other = FindWellWithMostSpace();
    KV_JITTER* store = Resolved(other);
    if (!store || store->GetTransiumSpace() == 0) return;
  }
  const double before = std::floor(_clock);
  _clock += dt;
  // The rest runs on a frame in which the clock passes a whole second: 4.98 plus 0.05 does, 5.03
  // plus 0.05 does not. A long frame that passes several seconds still makes one record.
  if (!(std::floor(_clock) > before)) return;
  if (KV_REGION* region = building_support::CurrentRegionOf(*this, nullptr))
    region->RecordWellProduction(region->FindHotSpotAt(position.x, position.y) ? kHotSpotProduction : 0);
  if (GetTransium() > 0) {
    _spin_angle += dt * kRingRate;
    TurnModelPart(*this, "topring", _spin_angle);
    TurnModelPart(*this, "bottomring", -_spin_angle);
  }
  // Healing shares the seconds clock, so it is tested on these whole-second frames and starts the
  // clock again. The hit points given are the well's transium burn rate.
  if (_clock > kHealPeriod) {
    _clock = 0.0;
    AddHitPoints(static_cast<int16_t>(transiumBurnRate));
  }
}

KV_REFERENCE KV_BUILDING::SelectTarget() {
  const KV_JITTER* weapon = Resolved(GetWeapon());
  KV_REGION* region = building_support::CurrentRegionOf(*this, nullptr);
  if (!weapon || !region) return KV_REFERENCE();
  // Squared reach in position units: the range counts hundreds, so a range of 30 reaches 3000 and
  // starts best at 9,000,000.
  double best = static_cast<double>(weapon->range) * weapon->range * 10000.0;
  KV_REFERENCE chosen;
  // The loop walks a copy, so a change to the region's set during its calls cannot upset the
  // iteration.
  const std::vector<KV_REFERENCE> objects(region->objects.begin(), region->objects.end());
  for (const KV_REFERENCE& member : objects) {
    KV_JITTER* other = AsJitter(member);
    if (!other || other->GetId() == GetId()) continue;
    switch (other->GetId().GetType()) {
      case OBJECT_TYPE_BUILDING:
      case OBJECT_TYPE_WEAPON:
      case OBJECT_TYPE_ARMOR:
      case OBJECT_TYPE_GEAR:
      case OBJECT_TYPE_PROJECTILE:
      case OBJECT_TYPE_TRANSIUM:
        continue;
      default:
        break;
    }
    if (!IsHostile(other) || !other->IsBuilt()) continue;
    if (other->GetId().GetType() == OBJECT_TYPE_ROVER && !Resolved(other->GetWeapon())) continue;
    const double dx = position.x - other->position.x, dy = position.y - other->position.y;
    const double d2 = dx * dx + dy * dy;
    // Height does not count in this distance. Testing it before the line of fire limits the trace
    // to candidates nearer than the best so far; at equal distance the earlier one stays.
    if (!(d2 < best)) continue;
    if (_Model != kNoLineOfFireModel) {
      const VECTOR4D from(position.x, position.y, position.z + GetHeightOffset() + GetHeight(), 1.0);
      const VECTOR4D to(other->position.x, other->position.y, other->position.z + other->GetHeight() - 100.0, 1.0);
      if (!CheckLineOfFire(from, to, member)) continue;
    }
    best = d2;
    chosen = member;
  }
  return chosen;
}

// How far the cupola is from pointing at the target: the wanted angle and the turn left to do.
void KV_BUILDING::AimAt(const KV_JITTER& target, double* theta, double* delta) const {
  // The wanted angle is relative to the building's own heading, since the cupola is a part of the
  // turned model. The difference is wrapped so the turn goes the short way: from 3.0 to -3.0 the
  // raw -6.0 becomes 0.283.
  double heading = orientation.y;
  while (heading > std::numbers::pi) heading -= (2.0 * std::numbers::pi);
  while (heading < -std::numbers::pi) heading += (2.0 * std::numbers::pi);
  *theta = Wrap(heading - std::atan2(position.y - target.position.y, position.x - target.position.x));
  *delta = Wrap(*theta - Wrap(_spin_angle));
}

void KV_BUILDING::TurretStep(double dt) {
  _target = SelectTarget();
  KV_JITTER* target = Resolved(_target);
  bool aimed = false;
  if (target && _cease_fire == 0.0f) {
    double theta = 0.0, delta = 0.0;
    AimAt(*target, &theta, &delta);
    // Outside the band a step is pi times dt, about 0.105 at 30 frames a second. The band is 0.2
    // wide, so such a step lands inside it instead of swinging past.
    if (-kAimBand < delta && delta < kAimBand) {
      _spin_angle = theta;
      aimed = true;
    } else if (delta > kAimBand) {
      _spin_angle += dt * std::numbers::pi;
    } else if (delta < -kAimBand) {
      _spin_angle -= dt * std::numbers::pi;
    }
  } else {
    _spin_angle += dt * kIdleCupolaRate;
    ReleaseTrigger(true);
  }
  TurnModelPart(*this, "cupola", _spin_angle);
  if (!firing || !target || !aimed) return;
  auto* weapon = dynamic_cast<KV_WEAPON*>(Resolved(GetWeapon()));
  if (!weapon || !weapon->IsReadyToFire() || !weapon->hitscan) return;
  const double dx = target->position.x - position.x, dy = target->position.y - position.y;
  // Aims from the building's top at three quarters of the target's height. A target point above
  // the muzzle gives a negative pitch, -pi/4 when dz equals the horizontal distance.
  const double dz = (target->GetHeight() * 0.75 + target->position.z) - (GetHeight() + position.z);
  VOLLEY_REQUEST shot;
  shot.target = KV_REFERENCE(this);
  shot.muzzle = position;
  shot.aim = VECTOR4D(-std::atan2(dz, std::sqrt(dx * dx + dy * dy)), std::atan2(dy, dx), 0.0, 1.0);
  FireEffect(shot);
}

void KV_BUILDING::ChaosTurretStep(double dt) {
  _target = SelectTarget();
  if (const KV_JITTER* target = Resolved(_target)) {
    double theta = 0.0, delta = 0.0;
    AimAt(*target, &theta, &delta);
    if (-kAimBand < delta && delta < kAimBand) {
      _spin_angle = theta;
      TurnModelPart(*this, "cupola", _spin_angle);
    }
  } else {
    _spin_angle += dt * kIdleCupolaRate;
    TurnModelPart(*this, "cupola", _spin_angle);
  }
  // Cease-fire also holds the charge clock, which otherwise runs with or without a target.
  if (_cease_fire != 0.0f) return;
  _fire_clock += dt;
  if (_fire_clock < fireRate) return;
  // Emptied before the search, so a pulse that finds nobody near is spent and the next try waits a
  // whole fireRate.
  _fire_clock = 0.0;
  const double reach = scan * 100.0;
  if (reach == 0.0) return;
  const COLLISION_CONTEXT* collision = building_support::CollisionOf(*this);
  if (!collision) return;
  const VECTOR4D low(position.x - reach, position.y - reach, position.z - reach, 1.0);
  const VECTOR4D high(position.x + reach, position.y + reach, position.z + reach, 1.0);
  bool any = false;
  COLLISION_ITERATOR boxes(collision, low, high);
  for (COLLISION_BOX* box = boxes.First(); box && !any; box = boxes.Next()) {
    KV_JITTER* other = box->body ? box->body->object : nullptr;
    if (!other || other == this || !IsHostileTo(KV_REFERENCE(other))) continue;
    const auto* avatar = dynamic_cast<const KV_AVATAR*>(other);
    // One match is enough, because the pulse and its cost do not depend on how many hostiles are
    // near. Avatars count while active, other objects once built.
    any = IsAvatar(other->GetId().GetType()) ? avatar && avatar->_active : other->IsBuilt();
  }
  if (!any) return;
  KV_CONTEXT* context = GetContext();
  const char* fx = prototype ? prototype->Get("fx_chaos") : nullptr;
  if (fx && *fx && context && context->Scene()) context->Scene()->AddTrackingRecord(fx, actor, "muzzle", 0.0);
  StartSound(1, nullptr);
  if (KV_REGION* region = building_support::CurrentRegionOf(*this, nullptr))
    region->UseTransium(prototype ? prototype->transium_per_shot : 0u, 0);
}

void KV_BUILDING::SphereStep(double dt) {
  // At pi / 10 per second a full turn takes 20 seconds.
  _spin_angle += dt * kSphereRate;
  TurnModelPart(*this, "sphere", _spin_angle);
}

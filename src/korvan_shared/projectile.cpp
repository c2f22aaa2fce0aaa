/*
 * Flies one shot from launch to retirement. Launch fixes the range limit and the world velocity;
 * after that each Update calls Integrate, which takes the next position from Predict and sweeps
 * the body towards it, and then tests the ground, the range and the flight time. Storing 0 in
 * _HitPoints marks the shot as spent: the first spent frame runs Impact, and Destroy follows once
 * deathTime reaches impactDuration. LandMine and EndSilently leave without Impact. OnResolved must
 * come before the flight, because it supplies the prototype, the collision box and the tracking
 * trail.
 */
#include "korvan_shared/projectile.h"

#include <numbers>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/building.h"
#include "korvan_shared/context.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/scene_base.h"
#include "platform/crt.h"
#include "shared_kernel/kernel.h"

int32_t projectile_counter = 1;

KV_OBJECT_ID NextProjectileId() {
  const int32_t number = projectile_counter;
  // The counter wraps instead of overflowing.
  projectile_counter = static_cast<int32_t>(static_cast<uint32_t>(projectile_counter) + 1u);
  // The id takes the counter's old value, so the first is 1. After 2147483647 the counter turns to
  // -2147483648, which this cast makes 2147483648, so the numbers go on without a gap.
  return KV_OBJECT_ID(OBJECT_TYPE_PROJECTILE, static_cast<uint32_t>(number));
}

namespace {

constexpr uint8_t kExplosionSound = 3;
// A homing projectile ends after this many seconds of flight.
constexpr float kHomingLifetime = 10.0f;
// From this flight time on a homing projectile follows its target every frame.
constexpr float kHomingFollowAfter = 0.9f;
// Client-made mines look for a free building number at most this often.
constexpr int kMineIdAttempts = 64;

double LengthSq(double x, double y, double z) { return x * x + y * y + z * z; }

// The caller's reference keeps the region held while the returned raw pointer is in use. Without a
// context the reference stays as it was passed.
KV_REGION* ProjectileCurrentRegionOf(const KV_JITTER& object, KV_REFERENCE* reference) {
  KV_CONTEXT* context = object.GetContext();
  if (!context) return nullptr;
  *reference = context->CurrentRegion();
  return dynamic_cast<KV_REGION*>(reference->Get());
}

HEIGHTMAP* HeightMapOf(const KV_JITTER& object) {
  KV_CONTEXT* context = object.GetContext();
  return context ? context->HeightMap() : nullptr;
}

std::string PositionText(const VECTOR4D& p) {
  // Each %lg number takes at most 13 characters, so four with their separators stay far below 160.
  char text[160];
  std::snprintf(text, sizeof text, "<%lg, %lg, %lg, %lg>", p.x, p.y, p.z, p.w);
  return text;
}

}  // namespace

KV_PROJECTILE::KV_PROJECTILE() {
  hitPointsMax = 1;
  _HitPoints = 1;
}

// ---------------------------------------------------------------------------------------------
// Set-up

void KV_PROJECTILE::SetTarget(const KV_REFERENCE& target) {
  // Anything that is not a jitter leaves the previous target and aim point as they were. The
  // distance is measured from the current position, so the position has to be set first; Launch
  // measures it again.
  const KV_JITTER* object = AsJitter(target);
  if (!object) return;
  targetId = object->GetId();
  aimPoint = VECTOR4D(object->position.x, object->position.y, object->position.z + 75.0, 1.0);
  initialDistanceSq = LengthSq(aimPoint.x - position.x, aimPoint.y - position.y, aimPoint.z - position.z);
}

void KV_PROJECTILE::SetStartPoint(const VECTOR4D& point) {
  if (startPoint.x == point.x && startPoint.y == point.y && startPoint.z == point.z && startPoint.w == point.w) return;
  startPoint = point;
  Notify();
}

void KV_PROJECTILE::OnResolved() {
  KV_REFERENCE region;
  ProjectileCurrentRegionOf(*this, &region);
  _Container = region.GetId();
  BindPrototype();
  // BindPrototype has to run before this: the duration and the trail's name both come from the
  // prototype. Without one the duration is 0, and the shot is destroyed in its first spent frame.
  impactDuration = prototype ? prototype->impact_duration : 0;
  onGround = 0;
  LoadStaticModel();
  displayOrientation = orientation;
  // A second resolution replaces the box rather than adding one more.
  body.Clear();
  auto* box = new COLLISION_BOX;
  // The box reaches 5 to each side of the position and 10 up from it, none of it below.
  box->Init(VECTOR4D(-5.0, -5.0, 0.0, 1.0), VECTOR4D(5.0, 5.0, 10.0, 1.0), true, 0);
  body.AddBox(box);
  PlaceCollisionBody();
  const char* trail = prototype ? prototype->Get("fx_tracking_trail") : nullptr;
  KV_CONTEXT* context = GetContext();
  SCENE_BASE* scene = context ? context->Scene() : nullptr;
  if (trail && scene) {
    FX_BASE* effect = scene->CreateFx(trail, nullptr, position, actor);
    // Trail later turns this attached effect along the flight.
    if (effect && actor) actor->attachedEffect = effect;
  }
}

// Position, range, kind, target id and owner must be set before the call, since the speed, the
// distance and the ownership are worked out from them here.
void KV_PROJECTILE::Launch(const VECTOR4D& launchOrientation, const KV_OBJECT_ID& carried, uint8_t gearType,
                           KV_REFERENCE carrierObject) {
  lastPosition = position;
  travelled = 0.0;
  flightTime = 0.0f;
  rangeLimit = range * 100.0;
  carriedId = carried;
  carrier = carrierObject;
  carriedGearType = gearType;
  KV_REFERENCE target = FindObject(targetId);
  if (const KV_JITTER* object = targetId.IsEmpty() ? nullptr : AsJitter(target)) {
    aimPoint = object->position;
  } else {
    aimPoint = VECTOR4D(0.0, 0.0, 0.0, 1.0);
  }
  initialDistanceSq = LengthSq(aimPoint.x - position.x, aimPoint.y - position.y, aimPoint.z - position.z);
  orientation = launchOrientation;

  const double pitch = orientation.x;
  double speed = 0.0;
  gravityFactor = 0.0;
  switch (Kind()) {
    case kBallisticBouncing:
    case kBallistic:
      // The speed at which a shot at 45 degrees under gravity reaches range × 100.
      speed = std::sqrt(98000.0 * range);
      // Predict applies gravity only when this is exactly 1.0. With range 20 the speed above is
      // 1400, and 1400² / 980 gives the 2000 of the range limit.
      gravityFactor = 1.0;
      break;
    case kHoming:
      // A quarter of the range limit each second: range 40 flies at 1000 and needs 4 seconds for
      // its 4000.
      speed = range * 100.0 * 0.25;
      break;
    case kTumbling: {
      const double climb = aimPoint.z - position.z;
      // A target more than 2000 higher gets full speed, one more than 2000 lower 0.8 of it, the
      // rest 0.9. Range 20 on fairly level ground gives 20 × 50 × 0.9 = 900.
      const double f = climb > 2000.0 ? 1.0 : climb < -2000.0 ? 0.8 : 0.9;
      speed = range * 50.0 * f;
      // Separate statements fix the order of the three draws, which C++ leaves open for
      // constructor arguments. The first draw ends up in z.
      const double r1 = platform::crt_rand();
      const double r2 = platform::crt_rand();
      const double r3 = platform::crt_rand();
      angularAcceleration = VECTOR4D(r3, r2, r1, 1.0);
      gravityFactor = 1.0;
      break;
    }
    default:
      speed = static_cast<int16_t>(movement) * 100.0;
      break;
  }
  // A negative pitch points upward: -pi/4 gives x and z about 0.707 of the speed each. This
  // velocity lies along the shot's own axes, so worldVelocity is taken over after UpdateDerived;
  // Predict adds velocity straight to the world position.
  velocity = VECTOR4D(speed * std::cos(-pitch), 0.0, speed * std::sin(-pitch), velocity.w);
  UpdateDerived();
  velocity = worldVelocity;
  // Another player's shots belong to that player's ghost.
  if (_Owner.GetType() == OBJECT_TYPE_PLAYER && !(local_player && local_player.GetId() == _Owner))
    _Owner = KV_OBJECT_ID(OBJECT_TYPE_GHOST, _Owner.number, _Owner.GetTag());
}

// ---------------------------------------------------------------------------------------------
// Motion

LIMITED_POSITION KV_PROJECTILE::Predict(double dt) {
  // Besides answering the next position this advances the velocity, so it must run once per step;
  // a second call would accelerate the shot twice.
  VECTOR4D p = position;
  acceleration = VECTOR4D(0.0, 0.0, gravityFactor == 1.0 ? GRAVITY : 0.0, 1.0);
  if (Kind() == kHoming) {
    if (!targetId.IsEmpty()) {
      const double vx = aimPoint.x - position.x, vy = aimPoint.y - position.y, vz = aimPoint.z - position.z;
      // The limits below apply to squared distances. A shot launched 1000 away starts to steer
      // when less than about 707 remains (0.5 of the square) and steers hard below 500 (0.25 of
      // it).
      const double d2 = LengthSq(vx, vy, vz);
      // The first half of the approach flies unsteered; the last quarter steers hard.
      if (d2 < 0.25 * initialDistanceSq) {
        // Ten times the offset pulls towards the aim point, while subtracting the velocity damps
        // the present motion.
        acceleration.x += 10.0 * vx - velocity.x;
        acceleration.y += 10.0 * vy - velocity.y;
        acceleration.z += 10.0 * vz - velocity.z;
      } else if (d2 < 0.5 * initialDistanceSq) {
        acceleration.x += vx;
        acceleration.y += vy;
        acceleration.z += vz;
      }
    }
    if (const HEIGHTMAP* map = HeightMapOf(*this)) {
      // A trial step with the steering so far shows how close to the ground the shot would come;
      // the real step below then includes the lift.
      VECTOR4D ahead = position;
      ahead.x += (velocity.x + 0.5 * acceleration.x * dt) * dt;
      ahead.y += (velocity.y + 0.5 * acceleration.y * dt) * dt;
      ahead.z += (velocity.z + 0.5 * acceleration.z * dt) * dt;
      const VECTOR4D q = LimitPosition(ahead, 0.0).position;
      const double clearance = q.z - map->GetHeight(q.x, q.y);
      // At a clearance of 60 the lift is (100 - 60) × 100 = 4000; from 75 on there is none.
      if (clearance < 75.0) acceleration.z += (100.0 - clearance) * 100.0;
    }
  }
  // The position is advanced with the old velocity and half the acceleration, so the velocity must
  // be updated afterwards. From rest, acceleration 1000 over 0.1 s gives 5 of distance and a
  // velocity of 100.
  p.x += (velocity.x + 0.5 * acceleration.x * dt) * dt;
  p.y += (velocity.y + 0.5 * acceleration.y * dt) * dt;
  p.z += (velocity.z + 0.5 * acceleration.z * dt) * dt;
  velocity.x += acceleration.x * dt;
  velocity.y += acceleration.y * dt;
  velocity.z += acceleration.z * dt;
  worldVelocity = velocity;
  return LimitPosition(p, 0.0);
}

bool KV_PROJECTILE::ProjectileCollisionFilter(KV_JITTER* projectile, KV_JITTER* other) {
  // A body without an object still blocks the shot, and Update then counts it as spent.
  if (!other) return true;
  if (projectile && other->GetId() == projectile->_Owner) return false;
  switch (other->GetId().GetType()) {
    case OBJECT_TYPE_PLAYER:
    case OBJECT_TYPE_BUILDING:
    case OBJECT_TYPE_ROVER:
    case OBJECT_TYPE_GHOST:
      return other->built_in != 0;
    case OBJECT_TYPE_PROJECTILE:
      return false;
    default:
      return true;
  }
}

// The result is the touched body's pointer carried as an integer, 0 for no contact; Update casts
// it back.
intptr_t KV_PROJECTILE::Integrate(double dt) {
  const LIMITED_POSITION limited = Predict(dt);
  CONTACT contact;
  if (body.context) {
    body.Sweep(limited.position, &contact, &ProjectileCollisionFilter);
    position = body.position;
  } else {
    position = limited.position;
  }
  // Only a contact with a sideways part can bounce; a purely vertical normal is still returned as
  // a hit.
  if (contact.other && (contact.normal.x != 0.0 || contact.normal.y != 0.0)) {
    const KV_JITTER* other = contact.other->object;
    // Two cases bounce: a bouncing shot against its own _Corporation, and a shot carrying gear
    // other than the two types excluded below. Update still decides from the returned contact
    // whether the shot is spent.
    bool bounce = (other && other->_Corporation == _Corporation && Kind() == kBallisticBouncing) || !carriedId.IsEmpty();
    if (!carriedId.IsEmpty() && (carriedGearType == kMasher || carriedGearType == kHomingToy)) bounce = false;
    if (bounce) {
      // One axis is mirrored, x before y, and then everything is slowed to 0.45: velocity (1000,
      // 200) against an x normal becomes (-450, 90).
      if (contact.normal.x != 0.0) {
        velocity.x = -velocity.x;
      } else {
        velocity.y = -velocity.y;
      }
      velocity.x *= 0.45;
      velocity.y *= 0.45;
      velocity.z *= 0.45;
      VECTOR4D spot;
      // After the bounce the body is moved to a free spot, and position is copied from the body so
      // that the two agree.
      if (body.FindFreeSpot(position, &spot, &ProjectileCollisionFilter)) {
        if (body.TryMove(spot, &ProjectileCollisionFilter)) {
          position = body.position;
        } else {
          KERNEL_LOG("Collision unstick error.");
        }
      }
    }
  }
  Turn(dt);
  // This is a reference, so wrapping it changes orientation itself, and displayOrientation must be
  // copied afterwards. A heading of -pi/2 has floor(-0.25) = -1, which adds a full turn and gives
  // 3pi/2.
  double& heading = orientation.y;
  if (heading < 0.0 || heading >= (2.0 * std::numbers::pi)) heading -= std::floor(heading / (2.0 * std::numbers::pi)) * (2.0 * std::numbers::pi);
  displayOrientation = orientation;
  // Reaching the playfield's limit spends the shot, and Update runs the impact in the same frame.
  if (limited.limitCode != LIMITED_POSITION::kInside) {
    GameServices().PlayForceFieldHit(limited);
    Store(_HitPoints, 0);
  }
  return reinterpret_cast<intptr_t>(contact.other);
}

void KV_PROJECTILE::Retarget() {
  if (targetId.IsEmpty()) return;
  // The target is looked up by id every time: a target that went away is never touched.
  KV_REFERENCE target = FindObject(targetId);
  const KV_JITTER* object = Resolved(target);
  // A target that is no longer built counts as lost, just like one that cannot be found.
  if (object && object->built_in) {
    aimPoint = object->GetPosition();
    return;
  }
  // With the id cleared, neither this method nor Predict's steering acts again. The shot goes on
  // along its present orientation at range × 100, four times the homing launch speed.
  targetId = KV_OBJECT_ID();
  velocity = VECTOR4D(range * 100.0, 0.0, 0.0, velocity.w);
  UpdateDerived();
  velocity = worldVelocity;
}

// ---------------------------------------------------------------------------------------------
// The frame

void KV_PROJECTILE::Update(double seconds) {
  const KV_REFERENCE self(this);  // the removal set may hold the last count once we retire
  const VECTOR4D from = position;
  const uint8_t kind = Kind();
  const double blast = scan * 100.0;
  if (_HitPoints != 0 && kind == kHoming) {
    if (flightTime > kHomingFollowAfter) Retarget();
    flightTime += static_cast<float>(seconds);
  }
  auto* hit = reinterpret_cast<COLLISION_BODY*>(Integrate(seconds));
  KV_REFERENCE touched;
  if (hit) {
    KV_JITTER* object = hit->object;
    // Holds the object until Impact has used it further down.
    touched = KV_REFERENCE(object);
    // Touching the owner does not spend the shot, but any contact skips the ground and range tests
    // of this frame.
    if (!object || object->GetId() != _Owner) {
      Store(_HitPoints, 0);
      if (object && object->GetState() != kResolved)
        KERNEL_LOG("projectile attempting to damage unresolved object " << object->GetId());
    }
  } else {
    bool crossed = false;
    float t = 0.0f;
    if (const HEIGHTMAP* map = HeightMapOf(*this)) {
      const float a[3] = {float(from.x), float(from.y), float(from.z)};
      const float b[3] = {float(position.x), float(position.y), float(position.z)};
      crossed = map->IntersectSegment(a, b, &t);
    }
    if (crossed && t > 0.0f) {
      // Just before the ground.
      const double f = double(t) - 0.01;
      position.x = from.x + (position.x - from.x) * f;
      position.y = from.y + (position.y - from.y) * f;
      position.z = from.z + (position.z - from.z) * f;
      if (!carriedId.IsEmpty() && carriedGearType == kProximityMine) {
        // The return matters: a landed mine gets no impact effects and must not reach Destroy,
        // which would set the gear down as well.
        LandMine();
        return;
      }
      if (kind == kBallisticBouncing) {
        const double speed = std::sqrt(LengthSq(velocity.x, velocity.y, velocity.z));
        // A crossing is found only when there is a height map, so it is not tested for null again.
        const VECTOR4D normal = HeightMapOf(*this)->GetNormal(position.x, position.y);
        // The push adds up over frames that cross again. Velocity (600, 0, -800) on level ground
        // gains 360 and falls at 440; the next crossing adds about 268, the one after about 225,
        // and the shot rises (gravity left out).
        velocity.x += 0.36 * speed * normal.x;
        velocity.y += 0.36 * speed * normal.y;
        velocity.z += 0.36 * speed * normal.z;
      } else {
        Store(_HitPoints, 0);
      }
    } else if (!crossed) {
      // A crossing at exactly t = 0 takes neither branch, so a step that starts on the ground lets
      // the shot fly on.
      const double dx = std::fabs(position.x - lastPosition.x), dy = std::fabs(position.y - lastPosition.y);
      lastPosition = position;
      // A length estimate without a square root that ignores height: steps of 300 and 400 count as
      // 550 instead of 500. It is never too short and at most about 12 percent too long.
      travelled += std::max(dx, dy) + 0.5 * std::min(dx, dy);
      if (travelled > rangeLimit) {
        switch (kind) {
          case 1:
          case 3:
          case 5:
          case 6:
            EndSilently();
            break;
          case kExplodesWithBlast:
            if (blast > 0.0) {
              Store(_HitPoints, 0);
            } else {
              EndSilently();
            }
            break;
          case kBallisticBouncing:
          case 4:
          case kHoming:
            Store(_HitPoints, 0);
            break;
          // Kinds 9 and 15 come here and fly on past their range until they meet an object, the
          // ground or the playfield's limit.
          default:
            break;
        }
      }
      if (kind == kHoming && flightTime > kHomingLifetime) Store(_HitPoints, 0);
    }
  }
  if (_HitPoints != 0) Trail(from);
  if (_HitPoints == 0) {
    // A deathTime of 0 marks the first spent frame, so Impact has to run before the time is added.
    // It also has to precede Destroy, because it may move the place where the gear is set down.
    if (deathTime == 0.0f) Impact(hit ? AsJitter(touched) : nullptr);
    deathTime += static_cast<float>(seconds);
    if (float(impactDuration) <= deathTime) Destroy();
  }
}

void KV_PROJECTILE::Trail(const VECTOR4D& from) {
  const double dx = position.x - from.x, dy = position.y - from.y, dz = position.z - from.z;
  const double length = std::sqrt(LengthSq(dx, dy, dz));
  // A projectile that did not move has no direction to give.
  if (length == 0.0 || !std::isfinite(length)) return;
  const VECTOR4D direction(dx / length, dy / length, dz / length, 1.0);
  if (actor && actor->attachedEffect) actor->attachedEffect->SetDirection(direction);
  const char* trail = prototype ? prototype->Get("fx_trail") : nullptr;
  KV_CONTEXT* context = GetContext();
  SCENE_BASE* scene = context ? context->Scene() : nullptr;
  if (!trail || !scene) return;
  if (FX_BASE* effect = scene->CreateFx(trail, nullptr, position, nullptr)) effect->SetDirection(direction);
}

void KV_PROJECTILE::Impact(KV_JITTER* touched) {
  KillEffects();
  StartSound(kExplosionSound);
  // From 50 above the terrain the air effect is tried; when the prototype names none, or none is
  // created, the ground effect is used instead.
  const double clearance = position.z - TerrainHeight(position.x, position.y);
  KV_CONTEXT* context = GetContext();
  SCENE_BASE* scene = context ? context->Scene() : nullptr;
  if (scene && prototype) {
    const char* air = prototype->Get("fx_air_impact");
    FX_BASE* effect = clearance >= 50.0 && air ? scene->CreateFx(air, nullptr, position, nullptr) : nullptr;
    if (!effect) {
      if (const char* ground = prototype->Get("fx_impact")) scene->CreateFx(ground, nullptr, position, nullptr);
    }
  }
  if ((carriedGearType == kMasher || carriedGearType == kHomingToy) && touched && touched->GetState() == kResolved) {
    // The gear lands beside what it hit, along the throw's heading.
    const double h = orientation.y;
    // A touched object of radius 100 puts the gear 600 from its centre. Destroy sets the gear down
    // at this changed position.
    const double reach = touched->GetRadius() + 500.0;
    position.x = touched->position.x + std::cos(h) * reach;
    position.y = touched->position.y + std::sin(h) * reach;
    position.z = touched->position.z;
  }
}

void KV_PROJECTILE::EndSilently() {
  KillEffects();
  Destroy();
  // This must come after Destroy: with a hit point left, Update skips its spent branch, so neither
  // Impact nor a second Destroy follows.
  Store(_HitPoints, 1);
}

// ---------------------------------------------------------------------------------------------
// Landing and retiring

void KV_PROJECTILE::SetDown(KV_JITTER& object) const {
  // The height comes from the terrain, so something dropped by a shot that ended in the air still
  // lies on the ground.
  object.position = VECTOR4D(position.x, position.y, TerrainHeight(position.x, position.y), position.w);
  object.orientation = VECTOR4D(0.0, 0.0, 0.0, 1.0);
  object.velocity = VECTOR4D(0.0, 0.0, 0.0, 1.0);
  object.Store(object._Model, _Model);
}

void KV_PROJECTILE::LandMine() {
  OBJECT_DICTIONARY* dictionary = GetDictionary();
  KV_CONTEXT* context = GetContext();
  KV_REFERENCE regionReference;
  KV_REGION* region = ProjectileCurrentRegionOf(*this, &regionReference);
  // Number and tag stay, only the type changes, so the mine normally keeps its gear's number.
  carriedId = KV_OBJECT_ID(OBJECT_TYPE_BUILDING, carriedId.number, carriedId.GetTag());
  KV_OBJECT_ID mineId = carriedId;
  // An object already known under that id is a real building (or one whose data is on its way):
  // the mine never takes it over and gets a number of its own.
  for (int attempt = 0; dictionary && dictionary->Find(mineId) && attempt < kMineIdAttempts; ++attempt)
    mineId = KV_OBJECT_ID(OBJECT_TYPE_BUILDING, NextProjectileId().number);
  KV_REFERENCE made;
  // The second look-up covers the case that all attempts met taken numbers: nothing is created
  // then, and the error is logged below.
  if (dictionary && !dictionary->Find(mineId)) made = dictionary->FindOrCreate(mineId);
  auto* mine = dynamic_cast<KV_BUILDING*>(made.Get());
  if (!mine) {
    KERNEL_LOG("ERROR: no building for the mine of " << carriedId);
  } else {
    mine->SetBuilt(1);
    mine->changed = 1;
    mine->_maskless = kProximityMine;
    SetDown(*mine);
    mine->Store(mine->_HitPoints, 1);
    mine->SetContainerId(regionReference.GetId());
    mine->SetOwnerId(_Owner);
    mine->Store(mine->_Corporation, _Corporation);
    mine->SetEmbeddedIn(0);
    // OnResolved runs while the mine is still unresolved and after its fields are filled in; only
    // a resolved mine enters the region.
    mine->SetState(kUnresolved);
    mine->onGround = 1;
    mine->OnResolved();
    mine->SetState(kResolved);
    if (region) region->Insert(made);
    // The gear lives on as the mine: nothing is left to regenerate.
    carrier = KV_REFERENCE();
  }
  // The projectile goes straight into the removal set, whether or not a mine was made, because
  // Destroy would regenerate the gear.
  if (KV_SET* removal = context ? context->RemovalSet() : nullptr) removal->Insert(KV_REFERENCE(this));
}

void KV_PROJECTILE::Destroy() {
  KV_CONTEXT* context = GetContext();
  if (KV_SET* removal = context ? context->RemovalSet() : nullptr) removal->Insert(KV_REFERENCE(this));
  if (!carriedId.IsEmpty()) {
    KERNEL_LOG("GEAR: regenerating gear " << carriedId << " as a jitter at " << PositionText(position));
    // The gear is set down once; later spent frames find the carrier empty.
    KV_REFERENCE gear = carrier;
    // Emptied before the gear is set down, so a repeated call cannot move it again.
    carrier = KV_REFERENCE();
    if (KV_JITTER* g = AsJitter(gear)) {
      KV_REFERENCE regionReference;
      ProjectileCurrentRegionOf(*this, &regionReference);
      SetDown(*g);
      g->Store(g->_HitPoints, 0);
      LayLooseInRegion(gear, regionReference);
    }
  }
  travelled = 0.0;
  rangeLimit = 0.0;
  flightTime = 0.0f;
}

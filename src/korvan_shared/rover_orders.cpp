// The rover's order state, the targets the server assigns, the return home, the turret and the
// server's heal assignments with the leech and heal ticks.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "korvan_shared/building.h"
#include "korvan_shared/context.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/rover.h"
#include "korvan_shared/scene_base.h"
#include "korvan_shared/team.h"
#include "korvan_shared/weapon.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr double kRegionEdge = 60000.0;
constexpr double kLeechRange = 1500.0;
constexpr int32_t kLeechPerTick = 15;

KV_REGION* CurrentRegionOf(const KV_JITTER& object) {
  KV_CONTEXT* context = object.GetContext();
  return context ? dynamic_cast<KV_REGION*>(context->CurrentRegion().Get()) : nullptr;
}

// Operator ids of the ghost type compare as the player id they stand for.
KV_OBJECT_ID AsPlayerId(KV_OBJECT_ID id) {
  if (id.GetType() == OBJECT_TYPE_GHOST) id.Set(OBJECT_TYPE_PLAYER, id.number, id.GetTag());
  return id;
}

}  // namespace

// Does nothing unless the scene, the prototype's effect name and the actor are all there. The
// actor is passed as owner, which is how KillAttachedEffect finds the effect again.
void KV_ROVER::StartEffect(const char* property, const VECTOR4D& at) {
  KV_CONTEXT* context = GetContext();
  SCENE_BASE* scene = context ? context->Scene() : nullptr;
  const char* fx = prototype ? prototype->Get(property) : nullptr;
  if (scene && fx && actor) scene->CreateFx(fx, nullptr, at, actor);
}

void KV_ROVER::KillAttachedEffect() {
  KV_CONTEXT* context = GetContext();
  if (actor && context && context->Scene()) context->Scene()->KillFxOfOwner(actor);
}

// order is the present order, standingOrder the one that SetTarget returns to once the target is
// gone. Sentry and cease-fire set both; a retreat sets only order, so ResetOrders writes
// standingOrder itself.
void KV_ROVER::SetOrder(int32_t code) {
  order = code;
  switch (code) {
    case kOrderSentry:
      condition = 0;
      standingOrder = kOrderSentry;
      break;
    case kOrderRetreat:
      condition = 4;
      break;
    case kOrderCeaseFire:
      Stop();
      ClearTarget();
      condition = 4;
      standingOrder = kOrderCeaseFire;
      break;
    default:
      break;
  }
}

void KV_ROVER::SetTarget(const KV_REFERENCE& reference) {
  if ((capabilities & kLeech) && reference.GetId() != target.GetId()) KillAttachedEffect();
  if (reference.GetState() == kResolved) {
    AcquireTarget(reference);
  } else {
    ClearTarget();
    SetOrder(standingOrder);
  }
}

// A reference that is not hostile, has no object or is invincible leaves the old target in place.
// A rover with neither weapon nor leech takes the target but keeps its order, and a flanking rover
// is not switched to attack.
void KV_ROVER::AcquireTarget(const KV_REFERENCE& reference) {
  MarkChanged();
  const KV_REFERENCE weapon = GetWeapon();
  if (!IsHostileTo(reference)) return;
  KV_JITTER* object = AsJitter(reference);
  if (!object || object->invincible) return;
  target = reference;
  if (!weapon.Get() && !(capabilities & kLeech)) return;
  if (order != kOrderFlank) SetOrder(kOrderAttack);
}

void KV_ROVER::ResetOrders() {
  MarkChanged();
  standingOrder = kOrderRetreat;
  VECTOR4D home(0, 0, 0, 1);
  KV_REGION* region = CurrentRegionOf(*this);
  if (!region) {
    // Without a region there is no home to go to: the order changes, the rover stands.
    SetOrder(kOrderRetreat);
    returnPoints[0] = position;
    return;
  }
  if (AsPlayerId(region->GetActingOwnerId()) == AsPlayerId(_Owner)) {
    // In its owner's region the rover goes home to a paddock centre of the nerve center. If that
    // building is not resolved, home stays at the origin.
    if (auto* centre = dynamic_cast<KV_BUILDING*>(Resolved(region->nerve_center))) {
      const VECTOR4D& c = centre->_paddock_centres[centre->_direction & 3];
      home = VECTOR4D(centre->position.x + c.x, centre->position.y + c.y, centre->position.z + c.z, 1);
    }
  } else {
    home = position;
    // In another owner's region it heads for the nearest edge: the larger coordinate goes to the
    // edge and the other stays, so (-200, 150) gives (-60000, 150).
    if (std::fabs(home.x) >= std::fabs(home.y))
      home.x = home.x >= 0 ? kRegionEdge : -kRegionEdge;
    else
      home.y = home.y >= 0 ? kRegionEdge : -kRegionEdge;
  }
  SetOrder(kOrderRetreat);
  returnPoints[0] = home;
  SetGoal(returnPoints[0], 0.0);
}

void KV_ROVER::UpdateTurret(double dt) {
  const double old = turretAngle;
  KV_JITTER* targetObject = Resolved(target);
  KV_JITTER* weapon = Resolved(GetWeapon());
  if (targetObject && weapon && _cease_fire == 0.0f) {
    // The turret angle is the hull's heading minus the bearing to the target. With a heading of 90
    // degrees and the target at bearing 0, atan2 gives the opposite direction, 180, and 90 - 180 +
    // 180 is 90.
    const double want = NormaliseAngle(NormaliseAngle(orientation.y) -
                                       std::atan2(position.y - targetObject->position.y,
                                                  position.x - targetObject->position.x) +
                                       std::numbers::pi);
    const double delta = NormaliseAngle(want - turretAngle);
    // A quarter turn per second, so 9 degrees for dt 0.1. Within one step the turret lands exactly
    // on the wanted angle, and this branch alone can fire.
    const double step = dt * std::numbers::pi / 2;
    if (delta > step) {
      turretAngle = NormaliseAngle(turretAngle + step);
    } else if (delta < -step) {
      turretAngle = NormaliseAngle(turretAngle - step);
    } else {
      turretAngle = want;
      if (firing) {
        auto* held = dynamic_cast<KV_WEAPON*>(Resolved(GetWeapon()));
        if (!held) {
          ReleaseTrigger(true);
        } else if (held->IsReadyToFire() && held->hitscan) {
          const double dx = targetObject->position.x - position.x;
          const double dy = targetObject->position.y - position.y;
          const double yaw = std::atan2(dy, dx);
          // Aims from the rover's top at three quarters of the target's height, with up as
          // negative. Heights of 100 and 200 on level ground, 50 apart, give atan2(50, 50) and a
          // pitch of -45 degrees.
          const double pitch =
              -std::atan2((targetObject->position.z + 0.75 * targetObject->GetHeight()) - (position.z + GetHeight()),
                          std::sqrt(dx * dx + dy * dy));
          VOLLEY_REQUEST request;
          request.target = KV_REFERENCE(this);
          request.aim = VECTOR4D(pitch, yaw, 0, 1);
          request.muzzle = position;
          FireEffect(request);
        }
      }
    }
  } else {
    // Without a target or weapon, or under cease-fire, the turret sweeps 45 degrees per second.
    // The angle may run past pi here; delta is normalised once there is a target again.
    turretAngle += dt * std::numbers::pi / 4;
    ReleaseTrigger(true);
  }
  if (turretAngle != old && actor) {
    static constexpr float kUp[3] = {0, 0, 1};
    actor->RotateNode("cupola", kUp, turretAngle);
  }
}

void KV_ROVER::Heal(const KV_REFERENCE& healReference, uint16_t previousHp, uint16_t targetHp, uint16_t amount) {
  if (!(capabilities & (kHealer | kDoubleHealer))) return;
  const int32_t step = (capabilities & kDoubleHealer) ? 20 : 10;
  // A repeat of the present target is ignored before anything changes, hit points included.
  if (healReference.GetId() == healTarget.GetId()) return;
  if (KV_JITTER* previous = Resolved(healTarget)) {
    // The outgoing target is set to the given hit points, replacing what HealTick added in the
    // meantime.
    previous->Store(previous->_HitPoints, previousHp);
    KillAttachedEffect();
  }
  KV_JITTER* object = AsJitter(healReference);
  if (object && object->GetHitPoints() >= object->GetMaxHitPoints()) {
    healTarget = nullptr;
    return;
  }
  uint32_t available = 0;
  if (team) {
    available = team->CountTransium();
  } else if (KV_REGION* region = CurrentRegionOf(*this)) {
    available = region->stored_transium;
  }
  // The stock has to cover one step: 15 transium is enough for a plain healer, which needs 10, but
  // not for a double healer, which needs 20. The region's stock counts only for a rover without a
  // team.
  if (available < static_cast<uint32_t>(step)) {
    healTarget = nullptr;
    KillAttachedEffect();
    return;
  }
  if (!object) {
    healTarget = nullptr;
    return;
  }
  StartEffect("fx_heal", object->position);
  healTarget = healReference;
  object->Store(object->_HitPoints, targetHp);
  healAmount = amount;
}

// Takes at most 15 per tick, or 8 from a target holding 8, and credits it only after the target's
// payment returned 0. The leeching flag keeps the effect from being started again on later ticks
// and lets the end be handled once.
void KV_ROVER::LeechTick() {
  if (!(capabilities & kLeech)) return;
  KV_JITTER* targetObject = Resolved(target);
  if (targetObject &&
      ApproxDistance(targetObject->position.x - position.x, targetObject->position.y - position.y) < kLeechRange) {
    const int32_t n = std::min(targetObject->GetTransium(), kLeechPerTick);
    if (targetObject->UseTransium(n) == 0) {
      AddTransium(n);
      Notify();
      StartSound(1);
      if (!leeching) StartEffect("fx_leech", targetObject->position);
      leeching = 1;
    }
  } else if (leeching) {
    leeching = 0;
    KillAttachedEffect();
    Notify();
    StopSound(1);
  }
}

void KV_ROVER::HealTick() {
  if (!(capabilities & (kHealer | kDoubleHealer))) return;
  KV_JITTER* object = Resolved(healTarget);
  // The rover pays healAmount out of its own transium first; if that fails, the target gains
  // nothing.
  if (object && UseTransium(healAmount) == 0) {
    object->AddHitPoints(static_cast<int16_t>(healAmount));
    object->Notify();
  }
}

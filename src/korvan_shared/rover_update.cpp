// The rover's per-frame step: construction, target checks, the 3-second ticks, driving with its
// own motion physics and terrain following or flight; and the end of a built rover's life.
#include <algorithm>
#include <cmath>
#include <vector>

#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/building_support.h"
#include "korvan_shared/collision_context.h"
#include "korvan_shared/context.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/rover.h"
#include "korvan_shared/scene_base.h"
#include "platform/clock.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr float kTickSeconds = 3.0f;
constexpr double kClimbRate = 200.0;
constexpr double kFlightRate = 150.0;
constexpr double kFlightFloor = 100.0;
constexpr double kFreeRunToLand = 2.0;

}  // namespace

void KV_ROVER::Update(double dt) {
  // A NaN heading would spread through sine and cosine into the terrain samples and the turret.
  // goalOrientation is reset too, because Integrate derives the next turn from it.
  if (std::isnan(orientation.y)) {
    KERNEL_LOG("ERROR: " << GetId() << " fixed NaN orientation.");
    orientation.y = 0.0;
    goalOrientation = 0.0;
  }
  // The sign of buildTimer selects the state: above zero the rover is under construction, below
  // zero it is being dismantled. NaN fails both comparisons, so it is tested separately and goes
  // to Dismantle.
  if (buildTimer > 0.0f) {
    Build(dt);
    return;
  }
  if (buildTimer < 0.0f || std::isnan(buildTimer)) {
    Dismantle(dt);
    return;
  }
  const KV_REGION* region = building_support::CurrentRegionOf(*this, nullptr);
  const bool perfLog = region && region->perf_log;
  if (!built_in) {
    if (perfLog) KERNEL_LOG("PERF_LOG: " << GetId() << " not built.");
    KV_JITTER::Update(dt);
    return;
  }
  if (_Container.GetType() != OBJECT_TYPE_REGION) {
    KERNEL_LOG("ERROR: Built rover found with an owner other than a region. Dismantling it.");
    FinishDismantle(0);
    return;
  }
  const STEP_FRAME frame;
  // The loop runs over a copy, so an item whose step changes embeddedItems does not upset the
  // iteration.
  const std::vector<KV_REFERENCE> installed(embeddedItems.begin(), embeddedItems.end());
  for (const KV_REFERENCE& member : installed)
    if (KV_JITTER* item = Resolved(member)) item->StepOnce(dt);
  // A target that is no longer built ends the attack, and the rover stops and returns to its
  // standing order. One that has merely left the rover's container is dropped without a change of
  // order or motion.
  if (KV_JITTER* targetObject = Resolved(target)) {
    if (!targetObject->IsBuilt()) {
      ClearTarget();
      Stop();
      SetOrder(standingOrder);
      target = nullptr;
      KillAttachedEffect();
    } else if (targetObject->GetContainerId() != _Container) {
      target = nullptr;
      KillAttachedEffect();
    }
  }
  tickTimer += static_cast<float>(dt);
  // The timer restarts at zero, not at the remainder: reaching 3.05 drops 0.05, so ticks are at
  // least 3 seconds apart.
  if (tickTimer >= kTickSeconds) {
    tickTimer = 0.0f;
    LeechTick();
    HealTick();
  }
  if ((capabilities & (kHealer | kDoubleHealer)) && (moving || !Resolved(healTarget))) KillAttachedEffect();
  // Moving comes before TrackPaddock, so that contacts are looked up where the rover now stands.
  Move(dt);
  const int64_t started = platform::monotonic_us();
  TrackPaddock();
  if (perfLog) {
    KERNEL_LOG("CheckOverlap for " << GetId() << " took : " << static_cast<long long>(platform::monotonic_us() - started));
  }
}

void KV_ROVER::TrackPaddock() {
  // One touching body at most: none lets the rover out of its paddock, a building takes it in.
  CONTACT_ENTRY contact;
  const int n = body.QueryContacts(&contact, 1, &AcceptAnyContact);
  KV_JITTER* held = Resolved(paddock);
  if (n == 0) {
    if (!held) return;
    auto* building = dynamic_cast<KV_BUILDING*>(held);
    if (!building || held->GetId().GetType() != OBJECT_TYPE_BUILDING) {
      KERNEL_LOG("ERROR!!! _paddock points to object " << held->GetId());
    } else {
      // Leaving may drop the paddock's count on the rover; it lives until the step is done.
      const KV_REFERENCE self(this);
      building->ExitPaddock(self);
    }
    paddock = nullptr;
    return;
  }
  // A rover with a paddock keeps it as long as it touches anything. If EnterPaddock refuses,
  // paddock stays null and the next frame tries again.
  if (held || !contact.body) return;
  auto* building = dynamic_cast<KV_BUILDING*>(contact.body->object);
  if (building && building->GetId().GetType() == OBJECT_TYPE_BUILDING && building->EnterPaddock(KV_REFERENCE(this)))
    paddock = KV_REFERENCE(building);
}

void KV_ROVER::Move(double dt) {
  // Once SetDestination has taken a server motion, local path following stays out, since both
  // write the velocity.
  if (!serverMotionSeen) FollowPath(dt);
  UpdateTurret(dt);
  Integrate(dt);
  if (freeRunTime >= kFreeRunToLand) flightPhase = 2;
  if (capabilities & kFlying) {
    UpdateFlight();
    return;
  }
  const double h = TerrainHeight(position.x, position.y);
  const double l = GetRadius();
  const double c = std::cos(orientation.y), s = std::sin(orientation.y);
  const double ahead = TerrainHeight(position.x + l * c, position.y + l * s);
  const double left = TerrainHeight(position.x - l * s, position.y + l * c);
  // The slope comes from two more samples, one radius ahead and one to the left. Ground 50 higher
  // ahead at a radius of 50 gives atan2(50, 50) and a pitch of -45 degrees, so nose up is
  // negative; a higher left side gives a positive roll.
  orientation.x = -std::atan2(ahead - h, l);
  orientation.z = std::atan2(left - h, l);
  position.z = h + GetHeightOffset();
  // The collision body stands where the rover does: a rover at rest keeps the body where it was
  // filed (at the height the server gave), and the picks and shots aimed at the rover drawn on
  // the ground would pass over or under it.
  if (body.context && body.position.z != position.z) body.context->Place(body, position);
}

void KV_ROVER::UpdateFlight() {
  const double floor = TerrainHeight(position.x, position.y) + kFlightFloor;
  if (floor >= position.z) {
    // Keeps a flyer at least 100 above the ground. One that is descending in phase 1 has arrived
    // when it touches this floor and enters phase 2.
    position.z = floor;
    if (flightPhase == 1) flightPhase = 2;
  }
  // Looks two seconds ahead at the present velocity, but no farther than the goal on either axis,
  // so what lies behind the goal causes no climb: from 0 toward 200 with the goal at 150, the test
  // ends at 150.
  VECTOR4D lookAhead = position;
  lookAhead.x += 2 * worldVelocity.x;
  lookAhead.y += 2 * worldVelocity.y;
  if (pathRequested) {
    auto clip = [](double from, double to, double limit) {
      return (limit > std::min(from, to) && limit < std::max(from, to)) ? limit : to;
    };
    lookAhead.x = clip(position.x, lookAhead.x, goal.x);
    lookAhead.y = clip(position.y, lookAhead.y, goal.y);
  }
  if (flightPhase != 0) {
    climbing = 0;
    return;
  }
  CONTACT contact;
  body.Collide(lookAhead, &contact, &AcceptBlocker);
  climbing = contact.fraction < 1.0 ? 1 : 0;
  if (contact.other) {
    KERNEL_LOG("bumped");
    // If the rover in the way is already climbing, this one stays level; otherwise both would rise
    // and still be in each other's way.
    if (auto* other = dynamic_cast<KV_ROVER*>(contact.other->object); other && other->climbing) {
      climbing = 0;
      freeRunTime = 0.0f;
    }
  }
}

// Decides what stops a sweep. Unbuilt objects block carriers alone. Among built ones, a tripmine
// of the rover's own corporation lets it through, and transium stops only rovers that leech or
// carry.
bool KV_ROVER::AcceptBlocker(KV_JITTER* self, KV_JITTER* other) {
  if (!self || !other || other->GetState() != kResolved || self->GetState() != kResolved) return false;
  const auto* rover = dynamic_cast<const KV_ROVER*>(self);
  const uint32_t caps = rover ? rover->capabilities : 0;
  if (!other->IsBuilt()) return (caps & kCarrier) != 0;
  switch (other->GetId().GetType()) {
    case OBJECT_TYPE_ROCK:
    case OBJECT_TYPE_ROVER:
    case OBJECT_TYPE_PLAYER:
    case OBJECT_TYPE_GHOST:
      return true;
    case OBJECT_TYPE_BUILDING: {
      const auto* building = dynamic_cast<const KV_BUILDING*>(other);
      return !(building && building->_building_type == BUILDING_TRIPMINE && other->_Corporation == self->_Corporation);
    }
    case OBJECT_TYPE_TRANSIUM:
      return (caps & (kLeech | kCarrier)) != 0;
    default:
      return false;
  }
}

LIMITED_POSITION KV_ROVER::Predict(double dt) {
  if (!built_in) return KV_JITTER::Predict(dt);
  VECTOR4D next = position;
  acceleration.z = onGround ? 0.0 : GRAVITY;
  if (capabilities & kFlying) {
    const double wanted = TerrainHeight(position.x, position.y) + cruiseAltitude;
    if (climbing) {
      velocity.z = kClimbRate;
    } else {
      // One step of travel is the tolerance around the wanted height: for dt 0.1 it is 15, so a
      // flyer 10 too low is set on the height directly instead of swinging about it.
      const double d = position.z - wanted;
      const double step = kFlightRate * dt;
      if (d < -step) {
        velocity.z = kFlightRate;
      } else if (d > step) {
        velocity.z = -kFlightRate;
      } else {
        next.z = wanted;
        velocity.z = 0.0;
      }
    }
  }
  if (moving) {
    // The speed grows by the factor 1 + 4 * dt: at dt 0.05, 125 becomes 150 and then 180, up to
    // 100 times movement. Taking fabs of the cap keeps clamp's bounds in order if movement is
    // negative.
    velocity.x += 4 * dt * velocity.x;
    velocity.y += 4 * dt * velocity.y;
    velocity.z += 4 * dt * velocity.z;
    const double cap = 100.0 * static_cast<int16_t>(movement);
    velocity.x = std::clamp(velocity.x, -std::fabs(cap), std::fabs(cap));
    velocity.y = std::clamp(velocity.y, -std::fabs(cap), std::fabs(cap));
  }
  UpdateDerived();
  if (moving) {
    next.x += dt * worldVelocity.x;
    next.y += dt * worldVelocity.y;
    next.z += dt * worldVelocity.z;
  }
  return LimitPosition(next, 0.0);
}

intptr_t KV_ROVER::Integrate(double dt) {
  const double delta = NormaliseAngle(goalOrientation - orientation.y);
  if (delta != 0.0) {
    // A step turns the rover by at most 2 * turnRate * dt. This happens before Predict, so the
    // step already follows the new heading.
    const double limit = 2 * turnRate * dt;
    orientation.y = NormaliseAngle(orientation.y + std::clamp(delta, -limit, limit));
  }
  const LIMITED_POSITION p = Predict(dt);
  const double dx = p.position.x - position.x, dy = p.position.y - position.y, dz = p.position.z - position.z;
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (length == 0.0) return 0;
  UpdateDerived();
  VECTOR4D goalPosition = p.position;
  COLLISION_BODY* last = nullptr;
  auto near = [&] { return std::fabs(position.x - p.position.x) <= 1 && std::fabs(position.y - p.position.y) <= 1; };
  // Slides along obstacles: after a hit the goal is given up on the axes where the normal is not
  // zero, and the rest is tried again. A rover bound for (10, 10) and stopped at x = 4 by an x
  // normal goes on to (4, 10). Eight rounds bound the loop.
  for (int guard = 0; guard < 8; ++guard) {
    CONTACT contact;
    if (body.context) {
      body.position = position;
      body.Sweep(goalPosition, &contact, &AcceptBlocker);
      position.x = body.position.x;
      position.y = body.position.y;
      position.z = body.position.z;
    } else {
      position.x = goalPosition.x;
      position.y = goalPosition.y;
      position.z = goalPosition.z;
    }
    if (!contact.other) {
      // Adds up the seconds of unhindered travel. A step of length 1 or less, or one that ends
      // away from the predicted point, resets the sum; Move sets flightPhase 2 once it reaches 2
      // seconds.
      freeRunTime = (length > 1 && near()) ? freeRunTime + static_cast<float>(dt) : 0.0f;
      return reinterpret_cast<intptr_t>(last);
    }
    last = contact.other;
    if (contact.normal.x != 0) goalPosition.x = position.x;
    if (contact.normal.y != 0) goalPosition.y = position.y;
    if (contact.normal.z != 0) goalPosition.z = position.z;
    // Without a normal there is no axis to give up, so sliding cannot help. The rover moves to a
    // free spot if there is one, and the step ends either way.
    if (contact.normal.x == 0 && contact.normal.y == 0 && contact.normal.z == 0) {
      VECTOR4D free;
      if (body.FindFreeSpot(position, &free, &AcceptBlocker) && body.TryMove(free, &AcceptBlocker)) {
        position.x = free.x;
        position.y = free.y;
        position.z = free.z;
      } else {
        KERNEL_LOG("ASSERT FAILED: " << "0" << " - " << "Collision unstick error.");
      }
      break;
    }
    if (goalPosition.x == position.x && goalPosition.y == position.y && goalPosition.z == position.z) break;
  }
  if (near()) freeRunTime += static_cast<float>(dt);
  return reinterpret_cast<intptr_t>(last);
}

void KV_ROVER::Destroy() {
  KERNEL_LOG(GetId() << " reporting: i have been destroyed!");
  StartSound(3);
  KV_CONTEXT* context = GetContext();
  if (const char* fx = prototype ? prototype->Get("fx_boom") : nullptr) {
    // The explosion gets no owner: FinishDismantle ends the effects owned by the actor, and this
    // one has to outlast that.
    if (SCENE_BASE* scene = context ? context->Scene() : nullptr) scene->CreateFx(fx, nullptr, position, nullptr);
  }
  if (local_player && _Owner == local_player.GetId()) {
    GAME_SERVICES& services = GameServices();
    services.PlayVoiceOver("Comp_41", 2);
    services.PrintGameMessage("Rover destroyed.\n", 1);
  }
  KERNEL_LOG("DISMANTLE: " << GetId() << " from KV_ROVER::Destroy");
  FinishDismantle(1);
  SetGroup(0);
  // FinishDismantle leaves velocity.x set to 100, so the velocity is cleared again after it.
  velocity = VECTOR4D(0, 0, 0, 1);
  hasSteerPoint = pathRequested = moving = reversing = 0;
  target = nullptr;
}

void KV_ROVER::FinishDismantle(intptr_t keep) {
  // Leaving the paddock may drop the last count on the rover; it lives until the step is done.
  KV_REFERENCE self(this);
  KV_JITTER::FinishDismantle(0);
  KillAttachedEffect();
  // Sentry also overwrites standingOrder, so an earlier retreat or cease-fire does not come back
  // later.
  SetOrder(kOrderSentry);
  moving = reversing = climbing = flightPhase = hasSteerPoint = pathRequested = 0;
  pathRequest.Cancel();
  // A rover parked at the nerve center leaves the paddock of the camp's nerve center.
  if (auto* parked = dynamic_cast<KV_BUILDING*>(Resolved(paddock)); parked && parked->_building_type == BUILDING_NERVE_CENTER) {
    if (KV_REGION* camp = building_support::CurrentRegionOf(*this, nullptr)) {
      if (auto* center = dynamic_cast<KV_BUILDING*>(Resolved(camp->nerve_center))) center->_paddock_objects.Erase(GetId());
    }
    KERNEL_LOG("Removed rover from paddock on dismantling it.");
  }
  KERNEL_LOG("dismantling " << GetId() << "... ");
  if (built_in) {
    SetBuilt(0);
    changed = 1;
  }
  // Destroy passes 1 here; a zero timer keeps Update from sending the rover into Build or
  // Dismantle.
  if (keep) buildTimer = 0.0f;
  KV_CONTEXT* context = GetContext();
  COLLISION_CONTEXT* collision = context ? context->CollisionContext() : nullptr;
  if (collision && body.context == collision) body.Unlink();
  SetGroup(0);
  velocity = VECTOR4D(0, 0, 0, 1);
  moving = 0;
  const KV_REFERENCE region = context ? context->CurrentRegion() : KV_REFERENCE();
  KERNEL_LOG("dropping " << containedItems.Size() << " contained objects");
  // What waits for its data cannot land yet: it lies on the ground unresolved, still asked for, and
  // its record says where it goes.
  auto* camp = dynamic_cast<KV_REGION*>(region.Get());
  const auto layUnresolved = [camp](const KV_REFERENCE& item) {
    if (camp && item) camp->Insert(item);
  };
  // Copied first, because Uncontain takes items out of the set while the loop runs.
  const std::vector<KV_REFERENCE> carried(containedItems.begin(), containedItems.end());
  for (const KV_REFERENCE& item : carried) {
    KV_JITTER* object = Resolved(item);
    if (!object) {
      layUnresolved(item);
      continue;
    }
    Uncontain(item);
    ReleaseObject(item);
    object->Notify();
  }
  KERNEL_LOG("dropping " << embeddedItems.Size() << " embedded objects");
  const std::vector<KV_REFERENCE> installed(embeddedItems.begin(), embeddedItems.end());
  for (const KV_REFERENCE& item : installed) {
    KV_JITTER* object = Resolved(item);
    if (!object) {
      layUnresolved(item);
      continue;
    }
    const KV_REFERENCE modifier = object->GetModifier();
    // The modifier is taken out and released before its item, so the two end up as separate loose
    // objects.
    if (Resolved(modifier)) {
      object->RemoveContent(modifier);
      ReleaseObject(modifier);
    }
    // Lying loose, the object is no longer installed anywhere; an armor or modifier takes its
    // values back before it leaves, so that it mounts again wherever it is worn next.
    if (AddsValues(item.GetId().GetType())) object->Unmount();
    object->SetEmbeddedIn(0);
    ReleaseObject(item);
    object->Notify();
  }
  // Unresolved items were laid in the region without being taken out of these sets, so the sets
  // are emptied here. Observers are told once both are empty and do not see a half-cleared rover.
  containedItems.Empty();
  embeddedItems.Empty();
  if (containedItems.Changes()) containedItems.Changes()->Notify();
  if (embeddedItems.Changes()) embeddedItems.Changes()->Notify();
  carriedBulk = 0;
  Notify();
  position.z = TerrainHeight(position.x, position.y);
  velocity = VECTOR4D(100, 0, 0, 1);
  orientation = VECTOR4D(0, 0, 0, 1);
  goalOrientation = 0.0;
  if (NamesHolder()) {
    // Its holder keeps it: no model in the scene and no body among those that collide; it takes
    // its place when it stands on the ground.
    ReleaseSceneObject();
    LoadCollision();
  } else {
    StandOnGround();
  }
  // Ownership passes to the region before its object set is notified below, so listeners already
  // find the new owner.
  if (region) SetOwnerId(region.GetId());
  transium = 0;
  if (prototype) Store(firmpoints, prototype->firmpoints);
  // The region's object set is told: the player's lists drop a rover he no longer owns.
  if (camp && camp->objects.Changes()) camp->objects.Changes()->Notify();
}

// The rover's driving between server updates: the server's motion corrections, goals and waypoint
// lists, steering toward the current point, and the debugging aids that show its path.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "korvan_shared/collision_context.h"
#include "korvan_shared/context.h"
#include "korvan_shared/pathfinder.h"
#include "korvan_shared/region.h"
#include "korvan_shared/rover.h"
#include "korvan_shared/scene_base.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

// AddWaypointLines appends to this one global list, two vertices and one index pair per segment.
// Once kMaxSegments is reached, further segments are dropped.
ROVER_LINE_LIST ROVER_LINES;

namespace {

constexpr double kSnapBackDistance = 300.0;
constexpr double kWarpDistance = 1000.0;
constexpr double kBeamTestDistance = 200.0;
constexpr double kBeamWidth = 5.0;
constexpr double kReverseDistance = 1000.0;
constexpr float kFlightCruiseAltitude = 800.0f;
constexpr double kLineLift = 50.0;

// Animation roles of a rover's actor.
constexpr int kAnimationMove = 1;
constexpr int kAnimationStop = 2;

COLLISION_CONTEXT* Collision(const KV_JITTER& object) {
  KV_CONTEXT* context = object.GetContext();
  return context ? context->CollisionContext() : nullptr;
}

}  // namespace

double NormaliseAngle(double angle) {
  // The result lies in [-pi, pi): for 3pi/2 the floor of 1.25 takes off one full turn and leaves
  // -pi/2, and pi itself becomes -pi. NaN fails both comparisons and passes through, so Steer
  // tests its results for it.
  if (angle <= -std::numbers::pi || angle >= std::numbers::pi) angle -= std::floor((angle + std::numbers::pi) / (2 * std::numbers::pi)) * 2 * std::numbers::pi;
  return angle;
}

namespace {

void RequestAnimation(KV_JITTER& rover, int role, int mode) {
  if (ACTOR_BASE* actor = rover.GetActor()) actor->PlayAnimation(role, mode, -1);
}

}  // namespace

// Takes a motion correction from the server. With serverMotionSeen set, Move skips FollowPath, so
// the velocity given here moves the rover instead of the waypoints.
void KV_ROVER::SetDestination(float x, float y, float heading, float vx, float vy) {
  serverMotionSeen = 1;
  // The first correction drops the local path and takes the present pose as the server's, so the
  // distance test below has a pose to fall back to.
  if (awaitingFirstMotion) {
    if (velocity.x != 0.0) RequestAnimation(*this, kAnimationStop, 1);
    Halt();
    goal = position;
    steerPoint = goal;
    hasSteerPoint = pathRequested = moving = reversing = 0;
    serverX = static_cast<float>(position.x);
    serverY = static_cast<float>(position.y);
    serverHeading = static_cast<float>(orientation.y);
    awaitingFirstMotion = 0;
  }
  // The gap is measured to the new point, but the rover returns to the previous server pose. At x
  // = 100, with serverX 150 and a new x of 500, it is put at 150; the new pose is therefore stored
  // afterwards.
  if (ApproxDistance(x - position.x, y - position.y) > kSnapBackDistance) {
    position.x = serverX;
    position.y = serverY;
    orientation.y = serverHeading;
  }
  velocity.x = vx * 1.5;
  velocity.y = vy * 1.5;
  serverX = x;
  serverY = y;
  serverHeading = heading;
  goalOrientation = heading;
}

void KV_ROVER::SetGoal(const VECTOR4D& goalPoint, double radius) {
  // While a path is requested the distance counts from the old goal, otherwise from the rover.
  // Since from may refer to goal itself, d must be computed before goal is overwritten.
  const VECTOR4D& from = pathRequested ? goal : position;
  const double d = ApproxDistance(goalPoint.x - from.x, goalPoint.y - from.y);
  arrivalRadius = radius;
  goal = goalPoint;
  if (d <= arrivalRadius) return;
  pathRequested = 1;
  KV_CONTEXT* context = GetContext();
  if (!context) return;
  KV_REFERENCE& region = context->CurrentRegion();
  if (region.GetState() == kResolved) pathRequest.Request(position, goalPoint, context->Grid(), region, 0);
}

void KV_ROVER::WarpTo(const VECTOR4D& point) {
  position.x = point.x;
  position.y = point.y;
  if (COLLISION_CONTEXT* collision = Collision(*this); collision && body.context == collision) {
    body.Unlink();
    collision->Place(body, position);
  }
  // Stop comes last because it copies the position into goal and steerPoint.
  Stop();
}

// Beyond 1000 the rover is moved to the point at once; from 200 to 1000 only if a beam on the way
// hits another object. Otherwise the point is steered to. Waypoints of an earlier path are
// discarded either way.
void KV_ROVER::RequestPath(const VECTOR4D& goalPoint) {
  const double d = ApproxDistance(goalPoint.x - position.x, goalPoint.y - position.y);
  if (d > kWarpDistance) {
    WarpTo(goalPoint);
  } else if (d > kBeamTestDistance) {
    KV_JITTER* hit = nullptr;
    float fraction = 1.0f;
    COLLISION_CONTEXT* collision = Collision(*this);
    if (collision && collision->BeamCollision(position, goalPoint, kBeamWidth, &hit, &fraction, nullptr, nullptr) &&
        hit && hit != this) {
      WarpTo(goalPoint);
    } else {
      steerPoint = goalPoint;
    }
  } else {
    steerPoint = goalPoint;
  }
  pathRequest.waypointCount = 0;
  pathRequest.currentWaypoint = 0;
  pathRequest.state = PATH_REQUEST::kIdle;
}

// Unlike Halt, this also gives up the goal and the steer point. The animation depends on
// velocity.x, so it is requested before the velocity is cleared.
void KV_ROVER::Stop() {
  if (velocity.x != 0.0) RequestAnimation(*this, kAnimationStop, 1);
  velocity.x = velocity.y = velocity.z = 0.0;
  goal = position;
  steerPoint = goal;
  hasSteerPoint = pathRequested = moving = reversing = 0;
}

void KV_ROVER::Halt() {
  velocity.x = velocity.y = velocity.z = 0.0;
  moving = 0;
}

// Replaces the path with the packet's column and row pairs; a pair cut short is dropped. A null or
// empty packet leaves no steer point, and FollowPath then returns at once.
void KV_ROVER::SetPath(REF_HANDLE<PACKET> packet, const VECTOR4D& goalPoint) {
  RequestPath(goalPoint);
  pathRequest.currentWaypoint = 0;
  pathRequest.waypointCount = 0;
  pathRequested = hasSteerPoint = 0;
  int taken = 0;
  while (packet && packet->Remaining() > 0 && taken < PATH_REQUEST::kMaxWaypoints) {
    uint16_t column = 0, row = 0;
    if (!packet->GetShort(column) || !packet->GetShort(row)) break;
    double x = 0.0, y = 0.0;
    // Cells are signed although they are read as unsigned: 0xFFFF becomes -1.
    PATHFINDER::CellToWorld(static_cast<int16_t>(column), static_cast<int16_t>(row), &x, &y);
    pathRequest.waypoints[taken].x = static_cast<float>(x);
    pathRequest.waypoints[taken].y = static_cast<float>(y);
    ++taken;
  }
  pathRequest.waypointCount = taken;
  if (taken > 0) {
    pathRequest.currentWaypoint = 1;
    steerPoint = VECTOR4D(pathRequest.waypoints[0].x, pathRequest.waypoints[0].y, 0, 1);
    velocity.x = velocity.y = velocity.z = 0.0;
    moving = 0;
    hasSteerPoint = 1;
    if (capabilities & kFlying) {
      climbing = 0;
      flightPhase = 0;
      cruiseAltitude = kFlightCruiseAltitude;
    }
  } else {
    pathRequest.currentWaypoint = 0;
    pathRequest.waypointCount = 0;
  }
  pathRequest.state = PATH_REQUEST::kReady;
}

// Returns true when the rover may drive this frame. Apart from the snap below 11.25 degrees it
// only sets the wanted heading; Integrate does the turning.
bool KV_ROVER::Steer(const VECTOR4D& delta) {
  goalOrientation = NormaliseAngle(std::atan2(delta.y, delta.x));
  if (reversing) goalOrientation = NormaliseAngle(goalOrientation + std::numbers::pi);
  if (std::isnan(goalOrientation)) {
    KERNEL_LOG("found NAN goalOrientation!");
    goalOrientation = 0.0;
  }
  double delta_theta = NormaliseAngle(goalOrientation - orientation.y);
  if (std::isnan(delta_theta)) {
    KERNEL_LOG("found NAN deltaTheta!");
    delta_theta = 0.0;
  }
  const double turn = std::fabs(delta_theta);
  if (turn < std::numbers::pi / 16) {
    orientation.y = goalOrientation;
    return true;
  }
  // A rover already driving forward takes bends of up to 90 degrees on the move; a standing or
  // reversing one has to turn first.
  if (turn <= std::numbers::pi / 2 && moving && !reversing) return true;
  if (velocity.x != 0.0) RequestAnimation(*this, kAnimationStop, 1);
  velocity.x = velocity.y = velocity.z = 0.0;
  moving = 0;
  // A near point behind is reached by backing up: at 170 degrees off, above the limit of 144, the
  // next call flips the wanted heading by pi and about 10 degrees remain.
  if (!reversing && turn > 0.8 * std::numbers::pi && ApproxDistance(delta.x, delta.y) < kReverseDistance) reversing = 1;
  return false;
}

bool KV_ROVER::NextWaypoint() {
  hasSteerPoint = 0;
  reversing = 0;
  const VECTOR4D old = steerPoint;
  const bool flying = (capabilities & kFlying) != 0;
  if (pathRequest.currentWaypoint < pathRequest.waypointCount && pathRequest.currentWaypoint >= 0) {
    const PATH_WAYPOINT& next = pathRequest.waypoints[pathRequest.currentWaypoint];
    steerPoint.x = next.x;
    steerPoint.y = next.y;
    ++pathRequest.currentWaypoint;
    if (flying && flightPhase == 0) {
      cruiseAltitude = 0.0f;
      flightPhase = 1;
    }
    // Puts the rover exactly on the point just reached, so the error of one leg does not carry
    // into the next. That is why old is copied before steerPoint changes.
    position = old;
    hasSteerPoint = 1;
    return false;
  }
  pathRequest.currentWaypoint = 0;
  pathRequest.waypointCount = 0;
  // A flyer still in phase 0 is not finished at its last point: it keeps the steer point, so
  // FollowPath goes on with it.
  if (flying && flightPhase == 0) {
    velocity = VECTOR4D(0, 0, -100, velocity.w);
    hasSteerPoint = 1;
    moving = 0;
    return false;
  }
  position = old;
  Stop();
  return true;
}

bool KV_ROVER::FollowPath(double dt) {
  if (!hasSteerPoint) return true;
  const VECTOR4D delta(steerPoint.x - position.x, steerPoint.y - position.y, 0, 1);
  if (!Steer(delta)) return false;
  const double g = ApproxDistance(goal.x - position.x, goal.y - position.y);
  if ((capabilities & kFlying) && flightPhase == 0 && g < kWarpDistance &&
      (order == kOrderMove || order == kOrderRegroup)) {
    cruiseAltitude = 0.0f;
    flightPhase = 1;
  }
  // The distance left is measured along the direction of travel, so a point already passed comes
  // out negative and counts as reached.
  double ahead = delta.x * std::cos(orientation.y) + delta.y * std::sin(orientation.y);
  if (reversing) ahead = -ahead;
  const double speedValue = static_cast<int16_t>(movement);
  const double limit = speedValue * (reversing ? 80.0 : 100.0);
  // The most the rover may cover in this step: with movement 10 and dt 0.05, 50 forward or 40 in
  // reverse. A point no farther away counts as reached.
  if (ahead > limit * dt) {
    if (velocity.x != 0.0 && moving) return false;
    RequestAnimation(*this, kAnimationMove, 4);
    if (moving) return false;
    moving = 1;
    // Predict raises the speed by multiplying it, so the rover needs this eighth of the limit to
    // get going; from zero it would stay at zero.
    velocity.x = limit * (reversing ? -0.125 : 0.125);
    return false;
  }
  return NextWaypoint();
}

void KV_ROVER::GetStatusText(std::string& text) {
  const int remaining = pathRequest.waypointCount - pathRequest.currentWaypoint;
  const char* orderName = OrderName(order);
  const char* conditionName = ConditionName(condition);
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%s:%s:%d", orderName ? orderName : "?", conditionName ? conditionName : "?",
                remaining);
  text = buffer;
  if (KV_JITTER* targetObject = Resolved(target)) {
    std::string name;
    targetObject->GetName(name);
    text += " [" + name + "]";
  }
  AddWaypointLines();
}

void KV_ROVER::AddWaypointLines() {
  if (!moving || pathRequest.waypointCount < 1) return;
  double startX = position.x, startY = position.y;
  const int count = std::min(pathRequest.waypointCount, PATH_REQUEST::kMaxWaypoints);
  for (int i = 0; i < count; ++i) {
    const PATH_WAYPOINT& point = pathRequest.waypoints[i];
    if (ROVER_LINES.count < ROVER_LINE_LIST::kMaxSegments) {
      const int n = ROVER_LINES.count;
      float* a = ROVER_LINES.vertices[2 * n];
      float* b = ROVER_LINES.vertices[2 * n + 1];
      a[0] = static_cast<float>(startX);
      a[1] = static_cast<float>(startY);
      a[2] = static_cast<float>(TerrainHeight(startX, startY) + kLineLift);
      b[0] = point.x;
      b[1] = point.y;
      b[2] = static_cast<float>(TerrainHeight(point.x, point.y) + kLineLift);
      ROVER_LINES.first[n] = static_cast<uint16_t>(2 * n);
      ROVER_LINES.second[n] = static_cast<uint16_t>(2 * n + 1);
      ++ROVER_LINES.count;
    }
    startX = point.x;
    startY = point.y;
  }
}

#include "korvan_scene/scene.h"

#include <algorithm>
#include <cmath>

#include "korvan_datatype/kv_reference.h"
#include "korvan_scene/terrain.h"
#include "korvan_shared/building.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/local_player.h"
#include "platform/clock.h"

namespace {

constexpr uint32_t kPulsePeriod = 2000;  // milliseconds
constexpr double kNarrowBeam = 1.0;
constexpr double kWideBeam = 300.0;
constexpr double kWideBeamNearest = 500.0;  // planar distance from the local player
constexpr double kPickAbove = 100.0;        // a wide-beam pick points this far above the object

VECTOR4D Along(const VECTOR4D& start, const VECTOR4D& end, double f) {
  return VECTOR4D(start.x + f * (end.x - start.x), start.y + f * (end.y - start.y), start.z + f * (end.z - start.z),
                  1.0);
}

double SquaredDistance(const VECTOR4D& a, const VECTOR4D& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

SCENE::SCENE() = default;

SCENE::~SCENE() { delete terrain_; }

SCENE& SCENE::Global() {
  static SCENE scene;
  return scene;
}

void SCENE::Clear() {
  actors_.clear();
  delete terrain_;
  terrain_ = nullptr;
}

ACTOR_BASE* SCENE::NewActor(const char*, KV_JITTER*, const VECTOR4D&, const VECTOR4D&) { return nullptr; }

void SCENE::KillFxOfOwner(ACTOR_BASE*) {}

void SCENE::SetTerrain(TERRAIN* terrain) {
  if (terrain_ != terrain) delete terrain_;
  terrain_ = terrain;
}

uint32_t SCENE::TickCount() const {
  return tickSource_ ? tickSource_() : static_cast<uint32_t>(platform::monotonic_ms());
}

int32_t SCENE::RestartPulse() {
  pulseOffset_ = static_cast<int32_t>(kPulsePeriod - TickCount() % kPulsePeriod);
  return pulseOffset_;
}

bool SCENE::WideBeamFilter(KV_JITTER* object, void* data) {
  const auto* outer = static_cast<const WIDE_BEAM_FILTER*>(data);
  if (outer && outer->filter && !outer->filter(object, outer->data)) return false;
  if (const KV_JITTER* player = AsJitter(local_player)) {
    const double dx = std::fabs(object->position.x - player->position.x);
    const double dy = std::fabs(object->position.y - player->position.y);
    if (std::max(dx, dy) + std::min(dx, dy) / 2.0 < kWideBeamNearest) return false;
  }
  if (!object->IsBuilt()) return false;
  switch (object->GetId().GetType()) {
    case OBJECT_TYPE_PLAYER:
    case OBJECT_TYPE_ROVER:
    case OBJECT_TYPE_GHOST:
      return true;
    case OBJECT_TYPE_BUILDING: {
      const auto* building = dynamic_cast<const KV_BUILDING*>(object);
      return building &&
             (building->_building_type == BUILDING_TURRET || building->_building_type == BUILDING_CHAOS_TURRET);
    }
    default:
      return false;
  }
}

bool SCENE::LineOfSight(const VECTOR4D& start, const VECTOR4D& end, BEAM_FILTER filter, void* data,
                        KV_REFERENCE& object, VECTOR4D& point) {
  bool found = false;
  float f = 1.0f;
  VECTOR4D hitPoint;
  KV_JITTER* hit = nullptr;
  if (collision_) {
    float fraction = 1.0f;
    if (collision_->BeamCollision(start, end, kNarrowBeam, &hit, &fraction, filter, data) && hit) {
      object = hit;
      f = fraction;
      hitPoint = Along(start, end, fraction);
      found = true;
    }
    const bool widePick = widePick_ ? widePick_() : true;
    hit = nullptr;
    WIDE_BEAM_FILTER outer{filter, data};
    if (!found && widePick && collision_->BeamCollision(start, end, kWideBeam, &hit, &fraction, &WideBeamFilter, &outer) &&
        hit) {
      const VECTOR4D c = Along(start, end, fraction);
      const VECTOR4D q(hit->position.x, hit->position.y, hit->position.z + kPickAbove, 1.0);
      if (20.0 * SquaredDistance(q, c) < SquaredDistance(start, c)) {
        object = hit;
        f = fraction;
        hitPoint = q;
        found = true;
      }
    }
  }
  if (terrain_) {
    const VECTOR4D& to = found ? hitPoint : end;
    const float from[3] = {static_cast<float>(start.x), static_cast<float>(start.y), static_cast<float>(start.z)};
    const float until[3] = {static_cast<float>(to.x), static_cast<float>(to.y), static_cast<float>(to.z)};
    float t = 1.0f;
    if (terrain_->heightMap.IntersectSegment(from, until, &t) && t < 1.0f) {
      object = nullptr;
      const double along = static_cast<double>(found ? f * t : t);
      const VECTOR4D ground = Along(start, end, along);
      point = VECTOR4D(ground.x, ground.y, terrain_->heightMap.GetHeight(ground.x, ground.y), point.w);
      return true;
    }
  }
  if (!found) return false;
  point = VECTOR4D(hitPoint.x, hitPoint.y, hitPoint.z, point.w);
  return true;
}

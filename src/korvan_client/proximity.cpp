#include "korvan_client/proximity.h"

#include <cmath>

#include "korvan_client/simulation.h"
#include "korvan_shared/jitter.h"

namespace {

// The object's outermost container: containers followed up until the next one is the region (or
// none). Null when a container on the way is not found, or when a player is met in the nerve
// center's input mode. The walk stops after a bound of steps, so that a loop of containers a
// server sent can never hold it.
KV_JITTER* Outermost(const KV_REFERENCE& start) {
  constexpr int kMostSteps = 64;
  KV_REFERENCE current = start;
  for (int step = 0; step < kMostSteps; ++step) {
    auto* object = dynamic_cast<KV_JITTER*>(current.Get());
    if (!object) return nullptr;
    if (object->GetId().GetType() == OBJECT_TYPE_PLAYER && SIMULATION::input_mode == 1) return nullptr;
    const KV_OBJECT_ID container = object->GetContainerId();
    if (container.IsEmpty() || container.GetType() == OBJECT_TYPE_REGION) return object;
    current = FindMessageObject(container, false);
  }
  return nullptr;
}

}  // namespace

bool IsInProximity(const KV_REFERENCE& first, const KV_REFERENCE& second, double range) {
  KV_JITTER* a = Outermost(first);
  KV_JITTER* b = Outermost(second);
  if (!a || !b) return false;
  return std::hypot(a->position.x - b->position.x, a->position.y - b->position.y) <= range * 100.0;
}

#include "korvan_client/simulation/proximity.h"

#include <cmath>
#include <string>

#include "korvan_client/simulation/simulation.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/physics.h"
#include "korvan_shared/region.h"
#include "korvan_shared/jitter.h"
#include "shared_kernel/kernel.h"

namespace {

// The carrier walk's outcome: the carrier, or none with the reason.
enum class WALK { kFound, kBroken, kPlayerRefused };

// Walks from the object up its containers to the one whose container is a region. With
// refuse_players, a player met on the way (the start included) ends the walk while the command
// mode is 1. The chain is followed at most a bounded number of steps, so a cycle of containers
// from the server counts as broken instead of hanging the client.
WALK FindCarrier(KV_JITTER* object, bool refuse_players, KV_REFERENCE* carrier) {
  constexpr int kMostSteps = 64;
  KV_REFERENCE held(object);
  KV_JITTER* current = object;
  for (int step = 0; step <= kMostSteps; ++step) {
    if (refuse_players && current->GetId().GetType() == OBJECT_TYPE_PLAYER && SIMULATION::command_mode == 1)
      return WALK::kPlayerRefused;
    const KV_OBJECT_ID container = current->GetContainerId();
    if (container.GetType() == OBJECT_TYPE_REGION) {
      *carrier = held;
      return WALK::kFound;
    }
    OBJECT_DICTIONARY* dictionary = current->GetDictionary();
    // The object reached is held while the walk reads it, so that it cannot go meanwhile.
    held = dictionary ? dictionary->Find(container) : KV_REFERENCE();
    current = AsJitter(held);
    if (!current) return WALK::kBroken;
  }
  return WALK::kBroken;
}

// range x 100 >= the horizontal distance, in extended precision; a NaN is out of range.
bool Within(const VECTOR4D& a, const VECTOR4D& b, double range) {
  const long double dx = static_cast<long double>(a.x) - b.x;
  const long double dy = static_cast<long double>(a.y) - b.y;
  return static_cast<long double>(range) * 100.0L >= std::sqrt(dx * dx + dy * dy);
}

std::string Described(KV_JITTER* object) {
  std::string text;
  KV_REFERENCE(object).Print(text);
  return text;
}

// One side of IsWithinRange: its carrier, or false for a refused player or a broken chain, which
// is logged after the text.
bool SideCarrier(KV_JITTER* object, const char* broken, KV_REFERENCE* carrier) {
  switch (FindCarrier(object, true, carrier)) {
    case WALK::kFound:
      return true;
    case WALK::kBroken:
      KERNEL_LOG(broken << Described(object));
      return false;
    case WALK::kPlayerRefused:
      break;
  }
  return false;
}

}  // namespace

bool IsWithinRange(KV_JITTER* first, KV_JITTER* second, double range) {
  if (!first || !second) return false;
  KV_REFERENCE a, b;
  if (!SideCarrier(first, "PROXIMITY: Invalid container: ", &a)) return false;
  if (!SideCarrier(second, "PROXIMITY: Invalid container2: ", &b)) return false;
  return Within(AsJitter(a)->GetPosition(), AsJitter(b)->GetPosition(), range);
}

bool IsWithinOwnerRange(KV_JITTER* object, VECTOR4D point, double range) {
  if (!object) return false;
  KV_REFERENCE carrier;
  if (FindCarrier(object, false, &carrier) != WALK::kFound) return false;
  return Within(AsJitter(carrier)->GetPosition(), point, range);
}

bool IsOutsidePerimeter() {
  if (!SIMULATION::IsInWorld()) return false;
  auto* player = dynamic_cast<KV_AVATAR*>(Resolved(SIMULATION::local_player));
  auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
  if (!player || !region) return false;
  const bool outside = LimitPosition(player->position, 4000.0).limitCode != LIMITED_POSITION::kInside;
  if (region->owner_id == player->GetId()) {
    const bool linked = Resolved(region->nerve_center) != nullptr;
    if (player->_newbie && !linked) return false;
    KV_JITTER* matrix = Resolved(region->GetTransportMatrix());
    if (!matrix || !matrix->IsBuilt()) return outside;
    KV_JITTER* nerve = Resolved(region->nerve_center);
    if (!nerve || !nerve->IsBuilt()) return outside;
    return false;
  }
  const KV_OBJECT_ID id = region->GetId();
  return id.GetTag() == 0 && id.GetObjectNumber() <= 1000000 ? outside : false;
}

#include "korvan_client/simulation/stow_objects.h"

#include <algorithm>
#include <vector>

#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/region.h"
#include "korvan_shared/result_code.h"

namespace {
constexpr int kReportPriority = 127;

KV_JITTER* ResolvedBuilding(const KV_REFERENCE& reference) {
  KV_JITTER* object = Resolved(reference);
  return object && object->GetId().GetType() == OBJECT_TYPE_BUILDING ? object : nullptr;
}
}  // namespace

int StowAll(KV_JITTER* container, bool report) {
  auto* player = dynamic_cast<KV_AVATAR*>(SIMULATION::local_player.Get());
  if (!container || !player) return 0;
  // The walk sends requests only; the backpack changes when the region server moves the objects.
  const std::vector<KV_REFERENCE> members(player->_backpack.begin(), player->_backpack.end());
  uint8_t last_played = RESULT_OK;
  for (const KV_REFERENCE& member : members) {
    const uint8_t code = container->CanContain(member, 0);
    if (code == RESULT_OK) {
      SIMULATION::SendObjectCommand(1, container->GetId(), member.GetId(), VECTOR4D(0, 0, 0, 1));
      continue;
    }
    if (code == ERROR_INVENTORY_FULL) report = true;
    if (report && code != last_played) {
      SimulationHooks().shell->PlayErrorCode(code, kReportPriority);
      last_played = code;
    }
  }
  return 0;
}

void StowSelectedObjects() {
  auto* player = dynamic_cast<KV_AVATAR*>(Resolved(SIMULATION::local_player));
  if (!player) return;
  KV_JITTER* target = Resolved(player->paddock);
  auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
  const bool in_nerve_center = SIMULATION::command_mode == 1 && region &&
                               SIMULATION::current_region.GetState() == KV_OBJECT_BASE::kResolved;
  // The backpack changes only when the region server answers, so a container offered it twice in
  // one press would be sent the same moves twice: each container is offered it once.
  std::vector<KV_JITTER*> offered;
  auto offer = [&offered](KV_JITTER* container) {
    if (!container || std::find(offered.begin(), offered.end(), container) != offered.end()) return;
    offered.push_back(container);
    StowAll(container, false);
  };
  if (in_nerve_center) {
    if (InventoryTargetRef) {
      if (KV_JITTER* building = ResolvedBuilding(InventoryTargetRef)) target = building;
    } else if (!SIMULATION::selection.IsEmpty()) {
      // Each selected building takes its turn.
      const std::vector<KV_REFERENCE> selected(SIMULATION::selection.begin(), SIMULATION::selection.end());
      for (const KV_REFERENCE& object : selected) {
        if (KV_JITTER* building = ResolvedBuilding(object)) target = building;
        offer(target);
      }
    }
    if (!target) target = Resolved(region->nerve_center);
  }
  offer(target);
}

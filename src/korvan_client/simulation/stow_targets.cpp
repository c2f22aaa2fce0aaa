/*
 * Works out where an object could be stowed, without moving it or sending a request. The holder is
 * looked up first through the object's own dictionary, looking past a weapon or armor; the
 * holder's type, the command mode and the current region then pick one candidate. That candidate
 * must pass the same final tests whichever branch chose it: built, of an accepted type, and
 * willing to contain the object.
 */
#include "korvan_client/simulation/stow_targets.h"

#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/building.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/region.h"
#include "korvan_shared/local_player.h"

namespace {
constexpr int kStowTargetsReportPriority = 127;

KV_REFERENCE Found(KV_JITTER* from, const KV_OBJECT_ID& id) {
  OBJECT_DICTIONARY* dictionary = from->GetDictionary();
  return dictionary ? dictionary->Find(id) : KV_REFERENCE();
}
}  // namespace

KV_REFERENCE FindEquipmentContainer(KV_JITTER* object) {
  if (!object) return KV_REFERENCE();
  // Looks one level past a weapon or armor and no further: for an object in a weapon that a player
  // carries, the answer is the player.
  KV_REFERENCE holder = Found(object, object->GetContainerId());
  const uint16_t type = holder.GetId().GetType();
  if (type == OBJECT_TYPE_WEAPON || type == OBJECT_TYPE_ARMOR) {
    KV_JITTER* item = AsJitter(holder);
    return item ? Found(item, item->GetContainerId()) : KV_REFERENCE();
  }
  return holder;
}

KV_JITTER* FindStowContainer(KV_JITTER* object, bool report) {
  const KV_REFERENCE holder = FindEquipmentContainer(object);
  // An object with no known holder, or one held directly by the region, is turned down without a
  // result code, even when reporting is on.
  if (!holder || holder.GetId().GetType() == OBJECT_TYPE_REGION) return nullptr;
  auto report_code = [report](uint8_t code) {
    if (report) SimulationHooks().shell->PlayErrorCode(code, kStowTargetsReportPriority);
  };
  const uint16_t holder_type = holder.GetId().GetType();
  KV_JITTER* local = AsJitter(SIMULATION::local_player);
  KV_JITTER* candidate = nullptr;
  // An unresolved region counts as none, so command mode 1 then falls through to the rules for
  // everywhere else.
  auto* region = SIMULATION::current_region.GetState() == KV_RESOLVABLE::kResolved
                     ? dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get())
                     : nullptr;
  if (SIMULATION::command_mode == 1 && region) {
    // At the nerve center: the player's things go into it, a building's to the player, and the
    // nerve center's own to the player.
    // The nerve center the region links to.
    const KV_REFERENCE nerve_center = region->nerve_center;
    if (holder_type == OBJECT_TYPE_PLAYER)
      candidate = AsJitter(nerve_center);
    else if (holder_type == OBJECT_TYPE_BUILDING)
      candidate = local;
    else if (nerve_center && holder.GetId() == nerve_center.GetId())
      candidate = local;
  } else if (object->IsBuilt() && holder_type != OBJECT_TYPE_PLAYER && local) {
    // Tested before the building branch, so a built object inside a building goes to the local
    // player and the paddock is not looked at. Without a local player the later branches still get
    // their turn.
    candidate = local;
  } else if (auto* building = dynamic_cast<KV_BUILDING*>(AsJitter(holder))) {
    // Out of a building: into the one rover parked in its paddock.
    const KV_SET& paddock = building->_paddock_objects;
    // The choice must be unambiguous: an empty paddock reports 1, and one with three objects
    // reports 2.
    if (paddock.Size() != 1) {
      report_code(paddock.Size() == 0 ? 1 : 2);
      return nullptr;
    }
    candidate = AsJitter(*paddock.begin());
  } else if (KV_JITTER* stander = AsJitter(holder)) {
    // Otherwise into the building the holder stands in.
    candidate = stander->paddock.GetState() == KV_RESOLVABLE::kResolved ? AsJitter(stander->paddock) : nullptr;
  }
  // No candidate, an unbuilt one or one of another type ends the search silently; from here on,
  // only a refusal by CanContain can play a code.
  if (!candidate || !candidate->IsBuilt()) return nullptr;
  switch (candidate->GetId().GetType()) {
    case OBJECT_TYPE_ROVER:
    case OBJECT_TYPE_BUILDING:
    case OBJECT_TYPE_PLAYER:
    case OBJECT_TYPE_GHOST:
      break;
    default:
      return nullptr;
  }
  const uint8_t code = candidate->CanContain(KV_REFERENCE(object), 0);
  if (code == 0) return candidate;
  report_code(code);
  return nullptr;
}

/*
 * Finds what holds an object and whether the local player's object could take it in. The holder
 * only decides whether stowing applies. The container offered is the local player's object, not
 * the holder.
 */
#include "korvan_client/stow_targets.h"

#include "korvan_client/simulation.h"
#include "korvan_client/simulation_hooks.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/local_player.h"

namespace {
constexpr int kReportPriority = 127;

KV_REFERENCE Found(KV_JITTER* from, const KV_OBJECT_ID& id) {
  OBJECT_DICTIONARY* dictionary = from->GetDictionary();
  return dictionary ? dictionary->Find(id) : KV_REFERENCE();
}
}  // namespace

KV_REFERENCE FindEquipmentContainer(KV_JITTER* object) {
  if (!object) return KV_REFERENCE();
  KV_REFERENCE holder = Found(object, object->GetContainerId());
  const uint16_t type = holder.GetId().GetType();
  // Looks through one level of equipment: for an object inside a weapon that a player holds, the
  // answer is the player.
  if (type == OBJECT_TYPE_WEAPON || type == OBJECT_TYPE_ARMOR) {
    KV_JITTER* item = AsJitter(holder);
    return item ? Found(item, item->GetContainerId()) : KV_REFERENCE();
  }
  return holder;
}

KV_JITTER* FindStowContainer(KV_JITTER* object, bool report) {
  const KV_REFERENCE holder = FindEquipmentContainer(object);
  // A null object gives an empty holder and leaves here, before object is used below.
  if (!holder || holder.GetId().GetType() == OBJECT_TYPE_REGION) return nullptr;
  KV_JITTER* candidate = nullptr;
  // An object whose holder is already a player gets no candidate.
  if (object->IsBuilt() && holder.GetId().GetType() != OBJECT_TYPE_PLAYER)
    candidate = AsJitter(SIMULATION::local_player);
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
  // Only a refusal by CanContain is reported; the earlier returns stay silent even with report
  // set.
  if (report) SimulationHooks().shell->PlayErrorCode(code, kReportPriority);
  return nullptr;
}

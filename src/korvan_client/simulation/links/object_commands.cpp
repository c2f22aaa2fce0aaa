// The test whether the local player operates the camp he stands in, and the server's maintenance
// of objects (message 103).
#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_client/simulation/links/region_messages.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/region.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

namespace {

// Decides whether the local player commands the current camp, and applies the server's upkeep
// notices to objects. OnMaintain reads a value and a short id, accepts only a resolved object and
// passes both to SIMULATION::Maintain, which branches on the type in the object's id. Buildings
// and rovers must lie in a region, and the current region pays for the local player's own.
// Modifiers and armor must lie in something else, and that holder's transium pays. RegionId
// answers a default id when there is no current region.
KV_OBJECT_ID RegionId() {
  KV_OBJECT_BASE* region = SIMULATION::current_region.Get();
  return region ? region->GetId() : KV_OBJECT_ID();
}

}  // namespace

// With a player, a region that has a nerve center and an ordinary camp, command_mode 1 is enough.
// In another mode the player's paddock must be resolved and be that nerve center, and he must be
// the region's acting owner.
bool SIMULATION::IsOperatingRegion() {
  if (!IsInWorld()) return false;
  auto* region = dynamic_cast<KV_REGION*>(current_region.Get());
  auto* player = dynamic_cast<KV_JITTER*>(local_player.Get());
  if (!region || !player || !region->nerve_center.Get()) return false;
  if (!IsOrdinaryCamp(RegionId())) return false;
  if (command_mode == 1) return true;
  return player->paddock.GetState() == KV_OBJECT_BASE::kResolved &&
         player->paddock.GetId() == region->nerve_center.GetId() && region->GetActingOwnerId() == player->GetId();
}

namespace {

// The object's holder, found without creating it; null (and the log line) when it is not there,
// not resolved, or cannot hold transium.
KV_JITTER* ResolvedContainer(const KV_JITTER& object) {
  KV_REFERENCE found = object.FindObject(object.GetContainerId());
  auto* container = dynamic_cast<KV_JITTER*>(found.Get());
  // The cast gives null for a missing holder and for one of another class, so one test covers
  // both.
  if (!container || container->GetState() != KV_OBJECT_BASE::kResolved) {
    KERNEL_LOG(object.GetId() << " ERROR container unresolved!");
    return nullptr;
  }
  return container;
}

bool InRegion(const KV_JITTER& object) { return object.GetContainerId().GetType() == OBJECT_TYPE_REGION; }

bool OwnedByLocalPlayer(const KV_JITTER& object) {
  KV_OBJECT_BASE* player = SIMULATION::local_player.Get();
  return player && object.GetOwnerId() == player->GetId();
}

// The current region pays the upkeep of an own building (kind 0) or rover (kind 1) and records it.
void ChargeRegion(uint8_t value, uint32_t kind) {
  auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
  if (!region) return;
  region->UseTransium(value, static_cast<int32_t>(kind));
  region->transium_history.Add(value, kind);
}

}  // namespace

void SIMULATION::Maintain(uint8_t value, KV_JITTER& object) {
  // The value 1 ends maintenance for an object of whatever type. Another value maintains it and is
  // also the amount charged for an own building or rover: 5 for an own rover charges the region 5
  // under kind 1, then adds the rover's transiumBurnRate to its hit points.
  if (value == 1) {
    if (object.maintained) object.Unmaintain();
    return;
  }
  switch (object.GetId().GetType()) {
    case OBJECT_TYPE_BUILDING:
      if (!InRegion(object)) return;
      // The flag keeps a repeated message from calling Maintain again, but the charge below is
      // made for each message.
      if (!object.maintained) object.Maintain();
      if (OwnedByLocalPlayer(object)) ChargeRegion(value, 0);
      return;
    case OBJECT_TYPE_ROVER:
      if (!InRegion(object)) return;
      if (!object.maintained) object.Maintain();
      if (OwnedByLocalPlayer(object)) ChargeRegion(value, 1);
      object.AddHitPoints(object.transiumBurnRate);
      return;
    case OBJECT_TYPE_MODIFIER:
      if (InRegion(object)) return;
      if (!object.maintained) object.Maintain();
      MaintainModifier(object);
      return;
    case OBJECT_TYPE_ARMOR:
      if (InRegion(object)) return;
      if (!object.maintained) object.Maintain();
      MaintainArmor(object);
      return;
    default:
      KERNEL_LOG(object.GetId() << " maintain error.  object should be a building, rover, armor, or modifier");
  }
}

void SIMULATION::MaintainArmor(KV_JITTER& armor) {
  // Armor draws on its direct holder, without the step outward that MaintainModifier can take.
  if (KV_JITTER* holder = ResolvedContainer(armor)) holder->UseTransium(armor.transiumBurnRate);
}

void SIMULATION::MaintainModifier(KV_JITTER& modifier) {
  KV_JITTER* holder = ResolvedContainer(modifier);
  if (!holder) return;
  switch (holder->GetId().GetType()) {
    case OBJECT_TYPE_PLAYER:
    case OBJECT_TYPE_BUILDING:
    case OBJECT_TYPE_ROVER:
    case OBJECT_TYPE_GHOST:
      break;
    case OBJECT_TYPE_WEAPON:
    case OBJECT_TYPE_ARMOR:
    case OBJECT_TYPE_GEAR:
    case OBJECT_TYPE_HOVERBOARD:
      // One step outward: for a modifier in a weapon that a player holds, the first holder is the
      // weapon and the player pays.
      holder = ResolvedContainer(*holder);
      if (!holder) return;
      break;
    default:
      return;
  }
  if (holder->UseTransium(modifier.transiumBurnRate) != 0) KERNEL_LOG("ERROR using transium");
}

namespace {

// Message 103: the value and the object maintained.
void OnMaintain(PACKET& packet) {
  uint8_t value = 0;
  KV_OBJECT_ID id;
  if (!PacketReadByte(packet, value) || !PacketReadShortId(packet, id)) {
    LOG_MESSAGE_ENDED_EARLY("MAINTAIN");
    return;
  }
  KV_REFERENCE found = FindMessageObject(id, false);
  auto* object = dynamic_cast<KV_JITTER*>(found.Get());
  if (!object || object->GetState() != KV_OBJECT_BASE::kResolved) {
    KERNEL_LOG("ERROR unresolved object");
    return;
  }
  SIMULATION::Maintain(value, *object);
}

}  // namespace

// Null tells the caller that the type is not handled here.
REGION_MESSAGE_HANDLER RegionMaintainMessageHandler(uint8_t type) {
  return type == KORVAN_MESSAGE_TYPE_MAINTAIN ? &OnMaintain : nullptr;
}

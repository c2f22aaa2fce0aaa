// The region server's rover messages: path requests, targets, waypoint lists, heal assignments,
// landing, orders and motion corrections. Each applies to the client's copy of the rover, and only
// while that rover is resolved; a message for anything else is dropped without a word.
#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_client/simulation/links/region_messages.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_shared/rover.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr uint8_t kOrdersMarker = 84;

// The resolved rover of a message's id, or null (an id of another type included).
KV_ROVER* MessageRover(const KV_OBJECT_ID& id) {
  if (id.GetType() != OBJECT_TYPE_ROVER) return nullptr;
  KV_REFERENCE found = FindMessageObject(id, false);
  return found.GetState() == KV_OBJECT_BASE::kResolved ? dynamic_cast<KV_ROVER*>(found.Get()) : nullptr;
}

// A player id other than the local player's stands for its ghost; without a local player no id
// changes.
KV_OBJECT_ID TargetSideId(const KV_OBJECT_ID& id) {
  if (!SIMULATION::local_player) return id;
  return GhostIdUnlessLocal(id, SIMULATION::local_player.GetId());
}

// Message 63: approach a point.
void OnHoldPosition(PACKET& packet) {
  KV_OBJECT_ID id;
  VECTOR4D point;
  if (!PacketReadShortId(packet, id) || !PacketReadPosition(packet, point)) return;
  if (KV_ROVER* rover = MessageRover(id)) rover->RequestPath(point);
}

// Message 68: the rover's target, resolved or not.
void OnRoverTarget(PACKET& packet) {
  KV_OBJECT_ID id, targetId;
  if (!PacketReadShortId(packet, id) || !PacketReadShortId(packet, targetId)) return;
  id = TargetSideId(id);
  targetId = TargetSideId(targetId);
  KV_ROVER* rover = MessageRover(id);
  if (!rover) return;
  rover->SetTarget(FindMessageObject(targetId, false));
}

// Message 69: the goal, then the waypoint cells to the end of the message.
void OnRoverPath(PACKET& packet) {
  KV_OBJECT_ID id;
  VECTOR4D goal;
  if (!PacketReadShortId(packet, id) || !PacketReadPosition(packet, goal)) return;
  if (KV_ROVER* rover = MessageRover(id)) rover->SetPath(REF_HANDLE<PACKET>(&packet), goal);
}

// The heal target of message 99: rovers, buildings and ghosts by their own id; a player by its
// own id, else as its ghost; nothing for any other type.
KV_REFERENCE HealTarget(const KV_OBJECT_ID& id) {
  switch (id.GetType()) {
    case OBJECT_TYPE_ROVER:
    case OBJECT_TYPE_BUILDING:
    case OBJECT_TYPE_GHOST:
      return FindMessageObject(id, false);
    case OBJECT_TYPE_PLAYER: {
      KV_REFERENCE found = FindMessageObject(id, false);
      return found ? found : FindMessageObject(MakeGhostId(id), false);
    }
    default:
      return KV_REFERENCE();
  }
}

// Message 99: a heal assignment.
void OnRoverHeal(PACKET& packet) {
  KV_OBJECT_ID id, targetId;
  uint16_t previousHp = 0, targetHp = 0, amount = 0;
  if (!PacketReadShortId(packet, id) || !PacketReadShortId(packet, targetId) || !PacketReadShort(packet, previousHp) ||
      !PacketReadShort(packet, targetHp) || !PacketReadShort(packet, amount))
    return;
  if (id.GetType() != OBJECT_TYPE_ROVER) return;
  KV_REFERENCE healed = HealTarget(targetId);
  KV_ROVER* rover = MessageRover(id);
  if (healed && rover) rover->Heal(healed, previousHp, targetHp, amount);
}

// Message 113: a flying rover comes down.
void OnRoverLand(PACKET& packet) {
  KV_OBJECT_ID id;
  if (!PacketReadShortId(packet, id)) return;
  if (KV_ROVER* rover = MessageRover(id)) {
    rover->flightPhase = 1;
    rover->cruiseAltitude = 0.0f;
  }
}

// Message 114: the marker, then the order and condition bytes for the rover.
void OnRoverOrders(PACKET& packet) {
  uint8_t marker = 0;
  KV_OBJECT_ID id;
  if (!PacketReadByte(packet, marker) || marker != kOrdersMarker || !PacketReadShortId(packet, id)) return;
  if (KV_ROVER* rover = MessageRover(id)) rover->ReadOrders(REF_HANDLE<PACKET>(&packet));
}

// Message 130: the server's motion correction. The message ends after its five values.
void OnRoverDestination(PACKET& packet) {
  KV_OBJECT_ID id;
  if (!PacketReadShortId(packet, id)) return;
  KV_ROVER* rover = MessageRover(id);
  if (!rover) return;
  float values[5];
  for (float& value : values)
    if (!PacketReadFloat(packet, value)) return;
  rover->SetDestination(values[0], values[1], values[2], values[3], values[4]);
}

}  // namespace

REGION_MESSAGE_HANDLER RegionRoverMessageHandler(uint8_t type) {
  switch (type) {
    case KORVAN_MESSAGE_TYPE_HOLD_POSITION:
      return &OnHoldPosition;
    case KORVAN_MESSAGE_TYPE_ROVER_TARGET:
      return &OnRoverTarget;
    case KORVAN_MESSAGE_TYPE_ROVER_PATH:
      return &OnRoverPath;
    case KORVAN_MESSAGE_TYPE_ROVER_HEAL:
      return &OnRoverHeal;
    case KORVAN_MESSAGE_TYPE_ROVER_LAND:
      return &OnRoverLand;
    case KORVAN_MESSAGE_TYPE_ROVER_ORDERS:
      return &OnRoverOrders;
    case KORVAN_MESSAGE_TYPE_ROVER_DESTINATION:
      return &OnRoverDestination;
    default:
      return nullptr;
  }
}

// Commands about one object to the region server, and the test whether the local player operates
// the camp he stands in.
#include "korvan_client/message_types.h"
#include "korvan_client/packet_fields.h"
#include "korvan_client/simulation.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/region.h"
#include "shared_datatype/packet.h"

namespace {

// Answers an empty id while no region is current, so IsOperatingRegion can pass the result to
// IsOrdinaryCamp without a null test.
KV_OBJECT_ID RegionId() {
  KV_OBJECT_BASE* region = SIMULATION::current_region.Get();
  return region ? region->GetId() : KV_OBJECT_ID();
}

// The message of each command kind; kinds without one send their own number.
uint8_t MessageOfKind(uint8_t kind) {
  switch (kind) {
    case 0: return KORVAN_MESSAGE_TYPE_DROP;
    case 1: return KORVAN_MESSAGE_TYPE_CONTAINER_MOVE;
    case 2: return KORVAN_MESSAGE_TYPE_CONTAINER_MOVE_BACK;
    case 5: return KORVAN_MESSAGE_TYPE_OBJECT_MOVE_BACK;
    case 6: return KORVAN_MESSAGE_TYPE_OBJECT_MOVE;
    case 8: return KORVAN_MESSAGE_TYPE_OBJECT_ACTION;
    case 9: return KORVAN_MESSAGE_TYPE_PICKUP;
    // Both siphon kinds share one message; the byte SendObjectCommand writes after it tells them
    // apart.
    case 10:
    case 11: return KORVAN_MESSAGE_TYPE_TRANSIUM_SIPHON;
    case 12: return KORVAN_MESSAGE_TYPE_FIRE_GEAR;
    default: return kind;
  }
}

}  // namespace

void SIMULATION::SendObjectCommand(uint8_t kind, const KV_OBJECT_ID& first, const KV_OBJECT_ID& second,
                                   const VECTOR4D& point) {
  const bool camp_only = kind == 0 || kind == 8 || kind == 12;
  // In a special region kinds 0, 8 and 12 are dropped without an error, so the caller cannot tell
  // that nothing was sent.
  if (camp_only && IsSpecialRegion()) return;
  REF_HANDLE<PACKET> message(new PACKET);
  message->PutByte(MessageOfKind(kind));
  if (kind == 10 || kind == 11) {
    // The siphon message is just this byte, 0 for kind 10 and 1 for kind 11; the ids and the point
    // are ignored.
    message->PutByte(kind == 10 ? 0 : 1);
  } else {
    WriteId(*message, first);
    WriteId(*message, second);
    // For the other kinds the point argument is ignored, so callers may pass a dummy one.
    if (kind == 8 || kind == 12) AppendVector3(*message, point);
  }
  SendToRegion(*message);
}

bool SIMULATION::IsOperatingRegion() {
  if (!IsInWorld()) return false;
  auto* region = dynamic_cast<KV_REGION*>(current_region.Get());
  auto* player = dynamic_cast<KV_JITTER*>(local_player.Get());
  if (!region || !player || !region->nerve_center.Get()) return false;
  if (!IsOrdinaryCamp(RegionId())) return false;
  // Command mode 1 waives the paddock and acting-owner tests below, but not the nerve center and
  // ordinary camp tests above.
  if (command_mode == 1) return true;
  return player->paddock.GetState() == KV_OBJECT_BASE::kResolved &&
         player->paddock.GetId() == region->nerve_center.GetId() && region->GetActingOwnerId() == player->GetId();
}

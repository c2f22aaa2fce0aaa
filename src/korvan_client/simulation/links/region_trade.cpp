// The trade between two players as the region server relays it: the steps of the trade window go
// to the game-play screen; the partner's offered objects are kept in the partner ghost's offer.
#include <cstdint>

#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_client/simulation/links/region_messages.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_shared/avatar.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr int kTradeVoicePriority = 127;
constexpr int kTradeNoticeColour = 1;

// The hook object is dereferenced without a test, so it has to be installed before a trade message
// arrives. ScreenExists asks that same object whether the game-play state is there.
GAMEPLAY_HOOKS& Screen() { return *SimulationHooks().gameplay; }
bool ScreenExists() { return Screen().GamePlayStateExists(); }

// The word goes into the upper 32 bits and the number into the lower 32: word 2 with number 5
// gives 0x0000000200000005. The cast comes before the shift so that the shift is done in 64 bits
// and loses nothing.
uint64_t WireForm(const KV_OBJECT_ID& id) { return (static_cast<uint64_t>(id.word) << 32) | id.number; }

// The subject of 76 to 78 is always another player's avatar: a player id is read as a ghost's.
KV_AVATAR* FindSubject(KV_OBJECT_ID id) {
  if (id.GetType() == OBJECT_TYPE_PLAYER) id = MakeGhostId(id);
  // An object that is not an avatar gives null through the cast, so callers must test the result.
  return dynamic_cast<KV_AVATAR*>(Resolved(FindMessageObject(id, false)));
}

// Replaces the id read from the packet with the form used for lookups and for the screen. On false
// the short message is already logged and the caller just returns.
bool ReadPartner(PACKET& packet, KV_OBJECT_ID& partner, const char* name) {
  if (!PacketReadShortId(packet, partner)) {
    LOG_MESSAGE_ENDED_EARLY(name);
    return false;
  }
  partner = GhostIdUnlessLocal(partner, SIMULATION::local_player.GetId());
  return true;
}

void OnTradeOpen(PACKET& packet) {
  KV_OBJECT_ID partner;
  if (!ReadPartner(packet, partner, "TRADE_OPEN")) return;
  if (ScreenExists()) Screen().OpenTradeDialog(WireForm(partner));
}

void OnTradeLock(PACKET&) {
  if (ScreenExists()) Screen().OnTradeUpdate();
}

void OnTradeQuit(PACKET&) {
  KERNEL_LOG("KORVAN_MESSAGE_TYPE_TRADE_QUIT");
  if (ScreenExists()) Screen().OnTradeQuit();
}

void OnTradeDecline(PACKET&) {
  KERNEL_LOG("KORVAN_MESSAGE_TYPE_TRADE_DECLINE");
  if (ScreenExists()) Screen().OnTradeDecline();
}

// The transium comes before the dollars on the wire. Both are read before the screen hears of the
// bid, so a message cut off after the first amount changes nothing.
void OnTradeBid(PACKET& packet) {
  KERNEL_LOG("KORVAN_MESSAGE_TYPE_TRADE_BID");
  uint32_t transium = 0, dollars = 0;
  if (!PacketReadLong(packet, transium) || !PacketReadLong(packet, dollars))
    return LOG_MESSAGE_ENDED_EARLY("TRADE_BID");
  if (ScreenExists()) Screen().OnTradeBid(transium, dollars);
}

void OnTradeRequest(PACKET& packet) {
  KV_OBJECT_ID partner;
  if (!ReadPartner(packet, partner, "TRADE_REQUEST")) return;
  // Just this call depends on the screen test; the voice-over and the message line below follow in
  // either case.
  if (ScreenExists()) Screen().OnTradeRequestReceived(WireForm(partner));
  SimulationHooks().shell->PlayVoiceOver("comp_50", kTradeVoicePriority);
  Screen().PrintGameMessage("Incoming trade request.\n", kTradeNoticeColour);
}

// One body serves adding and removing, since both messages carry the same two ids: whose offer it
// is, then the object.
void OnTradeObject(PACKET& packet, bool add) {
  KERNEL_LOG((add ? "KORVAN_MESSAGE_TYPE_TRADE_ADD_OBJECT" : "KORVAN_MESSAGE_TYPE_TRADE_REMOVE_OBJECT"));
  KV_OBJECT_ID subjectId, objectId;
  if (!PacketReadShortId(packet, subjectId) || !PacketReadShortId(packet, objectId))
    return LOG_MESSAGE_ENDED_EARLY(add ? "TRADE_ADD_OBJECT" : "TRADE_REMOVE_OBJECT");
  KV_AVATAR* subject = FindSubject(subjectId);
  const KV_REFERENCE object = FindMessageObject(objectId, false);
  // Both ends must be found before the offer is touched. A removal that names an unresolved object
  // therefore leaves the offer as it was.
  if (!subject || !Resolved(object)) {
    KERNEL_LOG("error.  object not found");
    return;
  }
  if (add)
    subject->OfferInsert(object);
  else
    subject->OfferRemove(object);
}

// These two wrappers fix the add flag, because a REGION_MESSAGE_HANDLER takes nothing but the
// packet.
void OnTradeAddObject(PACKET& packet) { OnTradeObject(packet, true); }
void OnTradeRemoveObject(PACKET& packet) { OnTradeObject(packet, false); }

void OnTradeRemoveAll(PACKET& packet) {
  KERNEL_LOG("KORVAN_MESSAGE_TYPE_TRADE_REMOVE_ALL");
  KV_OBJECT_ID subjectId;
  if (!PacketReadShortId(packet, subjectId)) return LOG_MESSAGE_ENDED_EARLY("TRADE_REMOVE_ALL");
  KV_AVATAR* subject = FindSubject(subjectId);
  if (!subject) {
    KERNEL_LOG("error.  subject not found");
    return;
  }
  // Empties the offer in one step, without a list of objects in the message. The screen is not
  // called from here.
  subject->OfferClear();
}

void OnTradeAccept(PACKET&) {
  if (ScreenExists()) Screen().OnTradeAccept();
}

void OnTradeFailed(PACKET& packet) {
  uint8_t flag = 0;
  // The flag is read before the screen test, so a short message is logged even when there is no
  // screen.
  if (!PacketReadByte(packet, flag)) return LOG_MESSAGE_ENDED_EARLY("TRADE_FAILED");
  if (!ScreenExists()) return;
  // Flag 0 reports the trade as closed, and every other value reports it as failed.
  if (flag == 0)
    Screen().OnTradeClosed();
  else
    Screen().OnTradeFailed();
}

}  // namespace

// Null means the type is not a trade message, and RegionMessageHandler then asks the next group of
// handlers.
REGION_MESSAGE_HANDLER RegionTradeMessageHandler(uint8_t type) {
  switch (type) {
    case KORVAN_MESSAGE_TYPE_TRADE_OPEN:
      return &OnTradeOpen;
    case KORVAN_MESSAGE_TYPE_TRADE_LOCK:
      return &OnTradeLock;
    case KORVAN_MESSAGE_TYPE_TRADE_QUIT:
      return &OnTradeQuit;
    case KORVAN_MESSAGE_TYPE_TRADE_DECLINE:
      return &OnTradeDecline;
    case KORVAN_MESSAGE_TYPE_TRADE_BID:
      return &OnTradeBid;
    case KORVAN_MESSAGE_TYPE_TRADE_REQUEST:
      return &OnTradeRequest;
    case KORVAN_MESSAGE_TYPE_TRADE_ADD_OBJECT:
      return &OnTradeAddObject;
    case KORVAN_MESSAGE_TYPE_TRADE_REMOVE_OBJECT:
      return &OnTradeRemoveObject;
    case KORVAN_MESSAGE_TYPE_TRADE_REMOVE_ALL:
      return &OnTradeRemoveAll;
    case KORVAN_MESSAGE_TYPE_TRADE_ACCEPT:
      return &OnTradeAccept;
    case KORVAN_MESSAGE_TYPE_TRADE_FAILED:
      return &OnTradeFailed;
    default:
      return nullptr;
  }
}

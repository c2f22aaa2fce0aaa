// Transium and Visitor dollars with the region server: the market's purchases and sales, moves of
// transium between holders, silo updates, pack purchases, land deeds and the recycle replies.
// In an ordinary camp the camp's stores take bought transium and give sold transium; elsewhere the
// player's backpack does.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "korvan_client/simulation/links/manager.h"
#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_client/simulation/links/region_messages.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/held_objects.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/rover.h"
#include "korvan_shared/wire_fields.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

// Set to 1 by BuyPack and back to 0 by PackPurchaseDone. While it is set, BuyPack refuses another
// purchase.
uint8_t SIMULATION::pack_purchase_in_progress = 0;
// Units of transium for one dollar. At the initial 0 an exchange still succeeds, with a result of
// 0 units.
float SIMULATION::transium_buy_rate = 0.0f;
// Dollars for one unit of transium, the opposite direction to the buy rate, so the two are not
// interchangeable in Exchange.
float SIMULATION::transium_sell_rate = 0.0f;

namespace {

constexpr int kRegionTransiumErrorPriority = 127;
constexpr int kRegionTransiumTransiumSound = 76;
// KV_REGION::UseTransium's mode for a sale of the camp's transium.
constexpr int32_t kSaleMode = 3;
// A pack needs this much free room in the backpack.
constexpr int32_t kPackRoom = 10;
// The draw message carries no amount, so this constant fixes what both holders are changed by.
constexpr uint32_t kTransiumDrawUnits = 5;
constexpr uint32_t kLandDeedDollars = 25000;
// The smallest entry of a pack reply: an id and the playfield object's base fields.
constexpr int kPackEntryMinSize = 6 + KV_JITTER::kWireSize;
// The price taken by the purchase in progress, given back when it fails.
uint32_t pack_price_paid = 0;

SIMULATION_HOOKS& RegionTransiumHooks() { return SimulationHooks(); }

// The current region when it is an ordinary camp, whose stores trade in place of the player's
// backpack; null in a common area or outside any region.
KV_REGION* OrdinaryCamp() {
  // The region is tested before IsSpecialRegion is asked, so outside a region the answer is null
  // without that call.
  KV_REGION* region = SIMULATION::CurrentRegion();
  return region && !IsSpecialRegion() ? region : nullptr;
}

// The ceiling of amount × rate; false when the rate gives no count that a u32 holds (NaN,
// infinite, negative or too large).
bool Exchange(uint32_t amount, float rate, uint32_t& out) {
  // A double holds each u32 exactly, which a float does not. Rounding goes up: 10 at a rate of
  // 0.25 is 2.5 and becomes 3.
  const double value = std::ceil(static_cast<double>(amount) * static_cast<double>(rate));
  // The range is tested before the cast because converting a double that does not fit a u32 is
  // undefined. On false, out keeps its old value.
  if (!std::isfinite(value) || value < 0.0 || value > static_cast<double>(std::numeric_limits<uint32_t>::max()))
    return false;
  out = static_cast<uint32_t>(value);
  return true;
}

// Copies the bit pattern instead of converting the number, so the fraction survives in an integer
// field: 1.0f becomes 0x3F800000, not 1.
uint32_t Bits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// BuyTransium and SellTransium take a zero id to mean that the server has to be asked first.
bool IsZeroId(const KV_OBJECT_ID& id) { return id.word == 0 && id.number == 0; }

// The confirmed purchase applied: the transium to the buyer (or the camp's stores), the dollars
// from the buyer.
void ApplyPurchase(uint32_t dollars, const KV_OBJECT_ID& buyerId) {
  KV_REGION* region = SIMULATION::CurrentRegion();
  const KV_REFERENCE reference = FindMessageObject(buyerId, false);
  auto* buyer = dynamic_cast<KV_AVATAR*>(Resolved(reference));
  // Without a resolved region and a buyer who is an avatar, the purchase is dropped silently and
  // no balance moves.
  if (!region || region->GetState() != KV_OBJECT_BASE::kResolved || !buyer) return;
  // The purchase is checked again at the moment it is applied, because balances and space may have
  // changed since the request. The condition relies on RESULT_OK being zero.
  if (const uint8_t result = SIMULATION::CheckBuyTransium(dollars, reference)) {
    RegionTransiumHooks().shell->PlayErrorCode(result, kRegionTransiumErrorPriority);
    return;
  }
  uint32_t units = 0;
  // The result needs no test here: CheckBuyTransium has just made the same exchange with the same
  // dollars and rate, and returns an error if it fails.
  Exchange(dollars, SIMULATION::transium_buy_rate, units);
  if (KV_REGION* camp = OrdinaryCamp()) {
    KERNEL_LOG("buy transium in operated region");
    camp->StoreTransium(units);
  } else {
    buyer->AddTransium(static_cast<int32_t>(units));
  }
  // The buyer pays in person even when the camp's stores received the transium. Notify comes last,
  // after both sides of the exchange have changed.
  buyer->RemoveVisitorDollars(dollars);
  buyer->Notify();
}

// The mirror of ApplyPurchase: units leave the camp's stores or the seller, and the dollars go to
// the seller in both cases.
void ApplySale(uint32_t units, const KV_OBJECT_ID& sellerId) {
  KV_REGION* region = SIMULATION::CurrentRegion();
  const KV_REFERENCE reference = FindMessageObject(sellerId, false);
  auto* seller = dynamic_cast<KV_AVATAR*>(Resolved(reference));
  if (!region || region->GetState() != KV_OBJECT_BASE::kResolved || !seller) return;
  if (const uint8_t result = SIMULATION::CheckSellTransium(units, reference)) {
    KERNEL_LOG("error " << static_cast<unsigned>(result));
    RegionTransiumHooks().shell->PlayErrorCode(result, kRegionTransiumErrorPriority);
    return;
  }
  uint32_t dollars = 0;
  // CheckSellTransium does not look at the rate, so the result has to be tested here. This happens
  // before any transium is taken, so a useless rate leaves both balances alone.
  if (!Exchange(units, SIMULATION::transium_sell_rate, dollars)) {
    KERNEL_LOG("SELL TRANSIUM: the sell rate gives no price; ignored");
    return;
  }
  // The source chosen here must be the one CheckSellTransium tested, which is why both ask
  // OrdinaryCamp.
  if (KV_REGION* camp = OrdinaryCamp())
    camp->UseTransium(units, kSaleMode);
  else
    seller->UseTransium(static_cast<int32_t>(units));
  seller->AddVisitorDollars(dollars);
  seller->Notify();
}

// Message 14: a silo's stored transium, absolute (mode 1) or added.
void OnSiloUpdate(PACKET& packet) {
  KV_OBJECT_ID id;
  uint32_t amount = 0;
  uint8_t mode = 0;
  if (!PacketReadShortId(packet, id) || !PacketReadLong(packet, amount) || !PacketReadByte(packet, mode))
    return LOG_MESSAGE_ENDED_EARLY("SILO_UPDATE");
  KV_JITTER* building = Resolved(FindMessageObject(id, false));
  if (!building) {
    KERNEL_LOG("ERROR, unresolved silo " << id);
    return;
  }
  // Tested before the casts to int32_t below, which cannot hold the upper half of the u32 range.
  if (!TransiumAmountFits(amount, "SILO_UPDATE")) return;
  if (mode != 1) {
    building->AddTransium(static_cast<int32_t>(amount));
    return;
  }
  // The absolute amount is turned into a change, because the building is altered by adding or
  // using. With 300 stored and 120 received the difference is -180, so 180 are used. The 64-bit
  // type keeps the subtraction from overflowing.
  const int64_t difference = int64_t{amount} - building->GetTransium();
  if (difference >= 0)
    building->AddTransium(static_cast<int32_t>(difference));
  else
    building->UseTransium(static_cast<int32_t>(-difference));
}

// Message 86: the pack bought, with the objects it holds.
void OnAddPack(PACKET& packet) {
  // The result byte comes first, and a refusal is handled without reading further.
  uint8_t result = 0;
  if (!PacketReadByte(packet, result)) return LOG_MESSAGE_ENDED_EARLY("ADD_PACK");
  if (result) {
    KERNEL_LOG("ADD PACK failed.  errorCode " << static_cast<unsigned>(result));
    RegionTransiumHooks().shell->PlayErrorCode(result, kRegionTransiumErrorPriority);
    // Ends the purchase as failed, which also returns the price to the local player.
    SIMULATION::PackPurchaseDone(0, 1);
    return;
  }
  KV_OBJECT_ID playerId;
  // Read just to step over the field between the player id and the count.
  uint32_t ignored = 0;
  uint16_t count = 0;
  if (!PacketReadShortId(packet, playerId) || !PacketReadLong(packet, ignored) ||
      !PacketReadCount(packet, count, kPackEntryMinSize))
    return LOG_MESSAGE_ENDED_EARLY("ADD_PACK");
  playerId = GhostIdUnlessLocal(playerId, SIMULATION::LocalId());
  // The message keeps the buyer: a record may take him out of what kept him.
  const KV_REFERENCE buyer = FindMessageObject(playerId, false);
  auto* player = dynamic_cast<KV_AVATAR*>(Resolved(buyer));
  if (!player) return;
  HELD_OBJECTS objects;
  for (uint16_t i = 0; i < count; ++i) {
    KV_OBJECT_ID id;
    if (!PacketReadShortId(packet, id)) return LOG_MESSAGE_ENDED_EARLY("ADD_PACK");
    KERNEL_LOG("ADD PACK: " << id);
    const KV_REFERENCE object = FindMessageObject(id, true);
    // Takes this object's fields out of the packet, so the next turn of the loop starts at the
    // next id. If it fails the position is no longer known, and the rest of the list cannot be
    // read.
    if (!object || !ReceiveObjectData(object, packet)) return LOG_MESSAGE_ENDED_EARLY("ADD_PACK");
  }
  // Reached after the last record has been read; the early returns inside the loop leave Settle
  // uncalled.
  objects.Settle();
  if (player->_backpack.Changes()) player->_backpack.Changes()->Notify();
  // The pack may belong to another player. Ending the purchase for him would clear the local
  // player's own pending one.
  if (playerId == SIMULATION::LocalId()) SIMULATION::PackPurchaseDone(0, 0);
}

// Message 90: transium moved from one holder to another.
void OnMoveTransium(PACKET& packet) {
  // A refused move is just logged. MoveTransium changed no balance when it sent the request, so
  // there is nothing to undo.
  uint8_t result = 0;
  if (!PacketReadByte(packet, result)) return LOG_MESSAGE_ENDED_EARLY("MOVE_TRANSIUM");
  if (result) {
    KERNEL_LOG("MOVE TRANSIUM error " << static_cast<unsigned>(result));
    return;
  }
  KV_OBJECT_ID sourceId, destinationId;
  uint32_t amount = 0;
  if (!PacketReadShortId(packet, sourceId) || !PacketReadShortId(packet, destinationId) ||
      !PacketReadLong(packet, amount))
    return LOG_MESSAGE_ENDED_EARLY("MOVE_TRANSIUM");
  // Both ids are brought to the form used for lookups, since either end may be a player.
  // MoveTransium does the opposite for the destination when it sends.
  sourceId = GhostIdUnlessLocal(sourceId, SIMULATION::LocalId());
  destinationId = GhostIdUnlessLocal(destinationId, SIMULATION::LocalId());
  KV_JITTER* source = Resolved(FindMessageObject(sourceId, false));
  if (!source) {
    KERNEL_LOG("ERROR " << sourceId << " unresolved");
    return;
  }
  // The destination is resolved before the source is charged, otherwise the units would leave one
  // holder and reach none.
  KV_JITTER* destination = Resolved(FindMessageObject(destinationId, false));
  if (!destination) {
    KERNEL_LOG("ERROR " << destinationId << " unresolved");
    return;
  }
  if (!TransiumAmountFits(amount, "MOVE_TRANSIUM")) return;
  RegionTransiumHooks().shell->PlayEffect(kRegionTransiumTransiumSound);
  const int32_t units = static_cast<int32_t>(amount);
  // A rover pays through SpendTransium and every other kind of source through UseTransium. The
  // choice rests on the type in the id, not on the object's class.
  if (sourceId.GetType() == OBJECT_TYPE_ROVER)
    source->SpendTransium(units);
  else
    source->UseTransium(units);
  destination->AddTransium(units);
  // Both holders are told after both changes, so neither notice goes out while the units are
  // counted on one side alone.
  source->Notify();
  destination->Notify();
}

// Message 92: the region server's answer to a purchase.
void OnBuyTransium(PACKET& packet) {
  KV_OBJECT_ID buyer;
  uint8_t result = 0;
  if (!PacketReadShortId(packet, buyer) || !PacketReadByte(packet, result))
    return LOG_MESSAGE_ENDED_EARLY("BUY_TRANSIUM");
  // The dollars are read only after a zero result, so a refusal needs to carry nothing but the id
  // and the code.
  if (result) {
    KERNEL_LOG("buy transium error code received from server");
    RegionTransiumHooks().shell->PlayErrorCode(result, kRegionTransiumErrorPriority);
    return;
  }
  uint32_t dollars = 0;
  if (!PacketReadLong(packet, dollars)) return LOG_MESSAGE_ENDED_EARLY("BUY_TRANSIUM");
  // Calls the applying step directly, so a confirmed purchase does not pass through the request
  // branch of BuyTransium again.
  ApplyPurchase(dollars, buyer);
}

// Message 93: the region server's answer to a sale.
void OnSellTransium(PACKET& packet) {
  KV_OBJECT_ID seller;
  uint8_t result = 0;
  if (!PacketReadShortId(packet, seller) || !PacketReadByte(packet, result))
    return LOG_MESSAGE_ENDED_EARLY("SELL_TRANSIUM");
  if (result) {
    RegionTransiumHooks().shell->PlayErrorCode(result, kRegionTransiumErrorPriority);
    return;
  }
  const KV_OBJECT_ID local = SIMULATION::LocalId();
  // Number and tag are compared without the type. A seller who differs in either is another
  // player, and is looked up under his ghost id.
  if (seller.number != local.number || seller.GetTag() != local.GetTag()) seller = MakeGhostId(seller);
  uint32_t units = 0;
  if (!PacketReadLong(packet, units)) return LOG_MESSAGE_ENDED_EARLY("SELL_TRANSIUM");
  ApplySale(units, seller);
}

// Message 110: a building gives five units to a player.
void OnTransiumDraw(PACKET& packet) {
  KV_OBJECT_ID playerId, buildingId;
  if (!PacketReadShortId(packet, playerId) || !PacketReadShortId(packet, buildingId))
    return LOG_MESSAGE_ENDED_EARLY("TRANSIUM_DRAW");
  // The types are tested on the ids as received. After GhostIdUnlessLocal another player's id may
  // no longer have the player type.
  if (playerId.GetType() != OBJECT_TYPE_PLAYER || buildingId.GetType() != OBJECT_TYPE_BUILDING) return;
  KV_JITTER* player = Resolved(FindMessageObject(GhostIdUnlessLocal(playerId, SIMULATION::LocalId()), false));
  KV_JITTER* building = Resolved(FindMessageObject(buildingId, false));
  // Both must be there before either is changed, so a draw never takes units from the building
  // without giving them to a player.
  if (!player || !building) return;
  building->UseTransium(kTransiumDrawUnits);
  player->AddTransium(kTransiumDrawUnits);
}

// Message 115: Visitor dollars added to or taken from the local player.
void OnVisitorDollars(PACKET& packet) {
  uint8_t add = 0;
  uint32_t amount = 0;
  if (!PacketReadByte(packet, add) || !PacketReadLong(packet, amount))
    return LOG_MESSAGE_ENDED_EARLY("VISITOR_DOLLARS");
  // The message has no player id, so the change can apply to nobody but the local avatar.
  KV_AVATAR* player = SIMULATION::ResolvedLocalAvatar();
  if (!player) return;
  if (add)
    player->AddVisitorDollars(amount);
  else
    player->RemoveVisitorDollars(amount);
  player->Notify();
}

// Message 123: a land deed for a player, with at least 25000 Visitor dollars to found a camp.
void OnGrantLandDeed(PACKET& packet) {
  KV_OBJECT_ID id;
  if (!PacketReadShortId(packet, id)) return LOG_MESSAGE_ENDED_EARLY("GRANT_LAND_DEED");
  auto* player =
      dynamic_cast<KV_AVATAR*>(Resolved(FindMessageObject(GhostIdUnlessLocal(id, SIMULATION::LocalId()), false)));
  if (!player) return;
  player->SetLandDeed();
  // The newbie mark is what the teleport code tests before it warns about a destination or ends
  // the corporate defenses.
  player->_newbie = 1;
  // The whole sum is added, not the shortfall: a player with 24000 is given a further 25000, while
  // one with exactly 25000 gets nothing.
  if (player->_visitor_dollars < kLandDeedDollars) player->AddVisitorDollars(kLandDeedDollars);
  player->Notify();
}

// Message 127: what the sale of the offered jitters paid (0: refused).
void OnJitterRecycle(PACKET& packet) {
  KERNEL_LOG("KORVAN_MESSAGE_TYPE_JITTER_RECYCLE");
  KV_OBJECT_ID id;
  uint32_t dollars = 0;
  if (!PacketReadShortId(packet, id) || !PacketReadLong(packet, dollars))
    return LOG_MESSAGE_ENDED_EARLY("JITTER_RECYCLE");
  // A reply about another player is dropped here, before money or screen is touched.
  if (!(id == SIMULATION::LocalId())) return;
  if (dollars) {
    if (KV_AVATAR* player = SIMULATION::ResolvedLocalAvatar()) {
      player->AddVisitorDollars(dollars);
      player->Notify();
    }
  }
  // Called for 0 dollars as well, so the screen also learns of a refusal.
  RegionTransiumHooks().gameplay->OnRecycleReply(dollars);
}

// Message 128: the price the offered jitters would fetch.
void OnRecyclePrice(PACKET& packet) {
  KERNEL_LOG("KORVAN_MESSAGE_TYPE_RECYCLE_PRICE");
  KV_OBJECT_ID id;
  uint32_t price = 0;
  // The id is read because it stands before the price; it is not compared with the local player.
  if (!PacketReadShortId(packet, id) || !PacketReadLong(packet, price)) return LOG_MESSAGE_ENDED_EARLY("RECYCLE_PRICE");
  RegionTransiumHooks().gameplay->OnRecyclePrice(price);
}

}  // namespace

// Changes nothing and returns the first reason against the purchase. The order of the tests
// decides which error is heard: a buyer short of both cash and space gets the cash error.
uint8_t SIMULATION::CheckBuyTransium(uint32_t dollars, const KV_REFERENCE& reference) {
  auto* buyer = dynamic_cast<KV_AVATAR*>(reference.Get());
  uint32_t units = 0;
  if (!buyer || !Exchange(dollars, transium_buy_rate, units)) return ERROR_GENERAL;
  if (buyer->_visitor_dollars < dollars) return ERROR_INSUFFICIENT_CASH;
  if (KV_REGION* camp = OrdinaryCamp()) {
    // In an ordinary camp the transium would go into the camp's stores, so just its acting owner
    // may buy there.
    if (!(reference.GetId() == camp->GetActingOwnerId())) return ERROR_WRONG_OWNER;
    if (camp->GetStorageSpace() < units) return ERROR_INVENTORY_FULL;
  } else if (static_cast<uint32_t>(buyer->GetTransiumSpace()) < units) {
    return ERROR_INVENTORY_FULL;
  }
  return RESULT_OK;
}

// Tests who sells and whether the units are there, but not whether the sell rate gives a price;
// ApplySale does that itself. A seller need only be a KV_JITTER here, while ApplySale asks for an
// avatar.
uint8_t SIMULATION::CheckSellTransium(uint32_t units, const KV_REFERENCE& reference) {
  auto* seller = dynamic_cast<KV_JITTER*>(reference.Get());
  if (!seller) return ERROR_GENERAL;
  if (KV_REGION* camp = OrdinaryCamp()) {
    if (!(reference.GetId() == camp->GetActingOwnerId())) return ERROR_WRONG_OWNER;
    // In a camp the stores are what is sold, so the seller's own transium does not count.
    if (camp->stored_transium < units) return ERROR_INSUFFICIENT_TRANSIUM;
  } else if (static_cast<uint32_t>(seller->GetTransium()) < units) {
    return ERROR_INSUFFICIENT_TRANSIUM;
  }
  return RESULT_OK;
}

// With a non-zero buyer the purchase is applied at once. With a zero id a request goes to the
// region server, and no balance changes until OnBuyTransium receives the answer.
void SIMULATION::BuyTransium(uint32_t dollars, const KV_OBJECT_ID& buyer) {
  if (!IsZeroId(buyer)) return ApplyPurchase(dollars, buyer);
  REF_HANDLE<PACKET> request(new PACKET);
  request->PutByte(KORVAN_MESSAGE_TYPE_BUY_TRANSIUM);
  WriteId(*request, local_player.GetId());
  // The rate travels with the dollars, as its raw bits, so the request states the terms the client
  // had when it was sent.
  request->PutLong(dollars).PutLong(Bits(transium_buy_rate));
  SendToRegion(*request);
}

// Has the same two uses as BuyTransium: a zero seller sends a request, any other id applies the
// sale directly.
void SIMULATION::SellTransium(uint32_t units, const KV_OBJECT_ID& seller) {
  if (!IsZeroId(seller)) return ApplySale(units, seller);
  REF_HANDLE<PACKET> request(new PACKET);
  request->PutByte(KORVAN_MESSAGE_TYPE_SELL_TRANSIUM);
  WriteId(*request, local_player.GetId());
  request->PutLong(units).PutLong(Bits(transium_sell_rate));
  SendToRegion(*request);
}

// Sends a request and changes nothing itself; the balances move in OnMoveTransium when the reply
// arrives.
void SIMULATION::MoveTransium(const KV_OBJECT_ID& source, const KV_OBJECT_ID& destination, uint32_t amount) {
  // A ghost id is rewritten as the player id with the same number and tag before it is sent. Ids
  // of other types pass unchanged.
  const KV_OBJECT_ID to = destination.GetType() == OBJECT_TYPE_GHOST
                              ? KV_OBJECT_ID(OBJECT_TYPE_PLAYER, destination.number, destination.GetTag())
                              : destination;
  REF_HANDLE<PACKET> request(new PACKET);
  request->PutByte(KORVAN_MESSAGE_TYPE_MOVE_TRANSIUM);
  WriteId(*request, source);
  WriteId(*request, to);
  request->PutLong(amount);
  SendToRegion(*request);
}

// Takes the price before the server has answered. OnAddPack later ends the purchase through
// PackPurchaseDone, which keeps the price or gives it back.
void SIMULATION::BuyPack(uint32_t escrow_low, uint32_t escrow_high) {
  if (pack_purchase_in_progress) {
    KERNEL_LOG("BUY PACK: a pack purchase is already in progress; wait a few moments");
    return;
  }
  KV_AVATAR* player = SIMULATION::ResolvedLocalAvatar();
  if (!player) return;
  const PROTOTYPE* p = player->GetPrototype();
  // A missing prototype counts as a capacity of 0. With a capacity of 50, a bulk of 40 leaves 10
  // and the purchase goes on; a bulk of 41 leaves 9 and it stops without a message.
  const int32_t room = (p ? p->inventory_capacity : 0) - player->GetBulk();
  if (room < kPackRoom) return;
  // The price is remembered, not looked up again later, so a refund equals what was taken even if
  // the game parameters change in between.
  pack_price_paid = static_cast<uint32_t>(game_parameters.pack_price);
  player->RemoveVisitorDollars(pack_price_paid);
  pack_purchase_in_progress = 1;
  RegionTransiumHooks().gameplay->MarketViewUpdate(true, false);
  REF_HANDLE<PACKET> request(new PACKET);
  // The high half goes out first, although the parameters list the low half first.
  request->PutByte(KORVAN_MESSAGE_TYPE_ADD_PACK).PutLong(escrow_high).PutLong(escrow_low);
  SendToRegion(*request);
}

void SIMULATION::PackPurchaseDone(uint8_t value, uint8_t failed) {
  // A second report of the same state stops here, so a repeated failure cannot pay the price back
  // twice.
  if (value == pack_purchase_in_progress) return;
  pack_purchase_in_progress = value;
  // The price goes back here, whatever view is showing: the market view only reports the outcome.
  if (value == 0 && failed) {
    if (KV_AVATAR* player = SIMULATION::ResolvedLocalAvatar()) player->AddVisitorDollars(pack_price_paid);
    pack_price_paid = 0;
  }
  // The first argument says whether a purchase is running and the second whether it failed, as in
  // BuyPack's call with true and false.
  if (RegionTransiumHooks().gameplay->GamePlayStateExists()) RegionTransiumHooks().gameplay->MarketViewUpdate(value != 0, failed != 0);
}

// Returns null for a type outside this group, which lets RegionMessageHandler go on to the next
// one.
REGION_MESSAGE_HANDLER RegionTransiumMessageHandler(uint8_t type) {
  switch (type) {
    case KORVAN_MESSAGE_TYPE_SILO_UPDATE:
      return &OnSiloUpdate;
    case KORVAN_MESSAGE_TYPE_ADD_PACK:
      return &OnAddPack;
    case KORVAN_MESSAGE_TYPE_MOVE_TRANSIUM:
      return &OnMoveTransium;
    case KORVAN_MESSAGE_TYPE_BUY_TRANSIUM:
      return &OnBuyTransium;
    case KORVAN_MESSAGE_TYPE_SELL_TRANSIUM:
      return &OnSellTransium;
    case KORVAN_MESSAGE_TYPE_TRANSIUM_DRAW:
      return &OnTransiumDraw;
    case KORVAN_MESSAGE_TYPE_VISITOR_DOLLARS:
      return &OnVisitorDollars;
    case KORVAN_MESSAGE_TYPE_GRANT_LAND_DEED:
      return &OnGrantLandDeed;
    case KORVAN_MESSAGE_TYPE_JITTER_RECYCLE:
      return &OnJitterRecycle;
    case KORVAN_MESSAGE_TYPE_RECYCLE_PRICE:
      return &OnRecyclePrice;
    default:
      return nullptr;
  }
}

// The region messages that move objects between holders: pick-ups, equipping and putting back,
// transfers between holders, drops and dismantling. The client asks; only the region server's
// reply of the same type changes the local objects.
#include <string>

#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_client/simulation/links/region_messages.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/context.h"
#include "korvan_shared/held_objects.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/rover.h"
#include "korvan_shared/scene_base.h"
#include "korvan_shared/transium.h"
#include "korvan_shared/wire_fields.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr int kRegionItemsErrorPriority = 127;
constexpr uint8_t kEmbedToReadyItem = 23;
// Sounds: transium picked up, an object picked up or put into the local player's contents, the
// same for an object the local player owns, an item equipped.
constexpr int kTransiumSound = 76;
constexpr int kPickupSound = 70;
constexpr int kOwnedMoveSound = 71;
constexpr int kEquipSound = 43;
// Sound kinds of a playfield object: a finished building's loop, dismantling.
constexpr uint8_t kLoopSound = 2;
constexpr uint8_t kDismantleSound = 4;
constexpr int kPickupColour = 2;
constexpr int kNoticeColour = 0;

SIMULATION_HOOKS& Hooks() { return SimulationHooks(); }

bool IsType(const KV_REFERENCE& reference, uint16_t type) { return reference.GetId().GetType() == type; }

// The holder's owner is the local player.
bool OwnedLocally(const KV_JITTER* holder) { return holder && holder->GetOwnerId() == SIMULATION::LocalId(); }

// A failure that concerns the local player is played: its own reply, or one for a holder it owns.
// A holder the client does not know cannot be the local player's, so its failure is not reported.
void ReportOwnFailure(uint8_t result, const KV_REFERENCE& holder) {
  const KV_JITTER* object = AsJitter(holder);
  if (!object) return;
  const KV_OBJECT_ID& id = holder.GetId();
  if (id.GetType() == OBJECT_TYPE_PLAYER || (!id.IsEmpty() && OwnedLocally(object)))
    Hooks().shell->PlayErrorCode(result, kRegionItemsErrorPriority);
}

void ResetBurnRate(KV_JITTER& object) {
  if (const PROTOTYPE* p = object.GetPrototype()) object.transiumBurnRate = p->transium_burn_rate;
}

void RemoveFromRegion(const KV_REFERENCE& object) {
  if (KV_REGION* region = SIMULATION::CurrentRegion()) region->Remove(object);
}


void PickUpByAvatar(KV_JITTER& picker, const KV_REFERENCE& pickerReference, KV_JITTER& object,
                    const KV_REFERENCE& reference) {
  const bool local = pickerReference.GetId() == SIMULATION::LocalId();
  if (IsType(reference, OBJECT_TYPE_TRANSIUM)) {
    const int32_t amount = object.GetTransium();
    const uint8_t result = picker.AddTransium(amount);
    RemoveFromRegion(reference);
    if (!local) return;
    if (result) {
      Hooks().shell->PlayErrorCode(result, kRegionItemsErrorPriority);
    } else {
      Hooks().shell->PlayEffect(kTransiumSound);
      Hooks().gameplay->PrintGameMessage("pickup! transium: " + std::to_string(amount) + " transium units\n",
                                         kPickupColour);
    }
    return;
  }
  ResetBurnRate(object);
  if (local) {
    Hooks().shell->PlayEffect(kPickupSound);
    std::string name;
    object.GetName(name);
    Hooks().gameplay->PrintGameMessage(std::string("pickup! ") + ObjectTypeName(reference.GetId().GetType()) + ": " +
                                           AsMessageText(name) + "\n",
                                       kPickupColour);
  }
  // An item of its type the picker has ready already (other than the object itself, picked up
  // again) sends it into the contents.
  const KV_REFERENCE equipped = picker.FindContentOfType(reference.GetId().GetType());
  // Off the region floor (or out of its last holder) once the picker has it; refused by the
  // picker's own checks, it stays where it was.
  const bool ready = (!equipped || equipped.GetId() == reference.GetId()) && picker.CanEmbed(reference, 0) == RESULT_OK;
  object.MoveTo(KV_JITTER::PLACE{picker.GetId(), ready}, KV_JITTER::ENTRY::kByRules);
}

void PickUpByRover(KV_ROVER& rover, const KV_REFERENCE& roverReference, KV_JITTER& object,
                   const KV_REFERENCE& reference) {
  const bool owned = OwnedLocally(&rover);
  if (IsType(reference, OBJECT_TYPE_TRANSIUM)) {
    const int32_t amount = object.GetTransium();
    RemoveFromRegion(reference);
    if (const uint8_t result = rover.AddTransium(amount)) {
      KERNEL_LOG("error picking up transium");
      if (owned) Hooks().shell->PlayErrorCode(result, kRegionItemsErrorPriority);
    } else {
      if (owned) Hooks().shell->PlayEffect(kTransiumSound);
      KERNEL_LOG(roverReference.GetId() << " picking up " << amount << " TUs");
    }
    return;
  }
  const bool carrier = rover.capabilities & KV_ROVER::kCarrier;
  // Off the region floor (or out of its last holder) once the rover has it; refused (an avatar
  // among them: it stands in the region whatever is named), it stays where it was.
  if (const uint8_t result = object.MoveTo(KV_JITTER::PLACE{rover.GetId(), !carrier}, KV_JITTER::ENTRY::kByRules)) {
    KERNEL_LOG((carrier ? "ERROR! containing picked up object into rover returned "
                        : "ERROR! embedding picked up object into rover returned ")
               << static_cast<unsigned>(result));
    if (owned) Hooks().shell->PlayErrorCode(result, kRegionItemsErrorPriority);
  } else {
    ResetBurnRate(object);
  }
}

// Message 8: a pick-up.
void OnPickup(PACKET& packet) {
  KV_OBJECT_ID pickerId, objectId;
  uint8_t result = 0;
  if (!PacketReadShortId(packet, pickerId) || !PacketReadShortId(packet, objectId) || !PacketReadByte(packet, result))
    return LOG_MESSAGE_ENDED_EARLY("PICKUP");
  pickerId = GhostIdUnlessLocal(pickerId, SIMULATION::LocalId());
  const KV_REFERENCE pickerReference = FindMessageObject(pickerId, false);
  const KV_REFERENCE reference = FindMessageObject(objectId, false);
  KV_JITTER* object = Resolved(reference);
  KV_JITTER* picker = Resolved(pickerReference);
  if (!object) {
    KERNEL_LOG("ERROR object to be picked up is unresolved " << objectId);
    return;
  }
  if (!picker) {
    KERNEL_LOG("ERROR object picker-upper is unresolved " << pickerId);
    return;
  }
  if (result) {
    if (pickerId == SIMULATION::LocalId() || OwnedLocally(picker))
      Hooks().shell->PlayErrorCode(result, kRegionItemsErrorPriority);
    return;
  }
  // A picker of another type than an avatar or a rover (a building, an item) picks nothing up: the
  // object keeps its place.
  const uint16_t type = pickerId.GetType();
  auto* rover = type == OBJECT_TYPE_ROVER ? dynamic_cast<KV_ROVER*>(picker) : nullptr;
  if (type != OBJECT_TYPE_PLAYER && type != OBJECT_TYPE_GHOST && !rover) return;
  // A picker never takes itself, nor an object that holds it, nor an avatar (which stands in the
  // region whatever is named): such a pick-up is refused whole, and the object keeps its place.
  if (!picker->MayTake(reference)) return;
  if (IsAvatarType(objectId.GetType())) {
    KERNEL_LOG("ERROR: avatar " << objectId << " stands in the region; no holder takes it");
    return;
  }
  // Whatever holds the object still (the server picked it up from there) lets it go for the move,
  // and takes it back should the picker refuse it (KV_JITTER::MoveTo).
  if (rover) {
    PickUpByRover(*rover, pickerReference, *object, reference);
  } else {
    PickUpByAvatar(*picker, pickerReference, *object, reference);
  }
  if (KV_JITTER* pen = Resolved(object->paddock)) {
    auto* building = dynamic_cast<KV_BUILDING*>(pen);
    if (building && IsType(object->paddock, OBJECT_TYPE_BUILDING)) {
      if (building->_paddock_objects.Contains(objectId)) building->ExitPaddock(reference);
    } else {
      KERNEL_LOG("ERROR!!! _paddock points to: " << object->paddock.GetId());
    }
  }
}

// Message 24: a dismantle (or the first half of a relocation) is complete.
void OnDismantleComplete(PACKET& packet) {
  KV_OBJECT_ID id;
  if (!PacketReadShortId(packet, id)) return LOG_MESSAGE_ENDED_EARLY("INFORM_DISMANTLE_COMPLETE");
  const KV_REFERENCE reference = FindMessageObject(id, false);
  KV_JITTER* object = Resolved(reference);
  if (!object) return;
  auto* building = dynamic_cast<KV_BUILDING*>(object);
  if (building && building->_relocating) {
    building->SetConstructed();
    building->RecountHolder();
    return;
  }
  KERNEL_LOG("DISMANTLE: " << id << " from regionserver::KORVAN_MESSAGE_TYPE_INFORM_DISMANTLE_COMPLETE");
  object->FinishDismantle(0);
  object->StopSound(kDismantleSound);
  object->StartSound(kLoopSound);
  // Unbuilt in a holder, it counts there as a jitter now.
  object->RecountHolder();
}

struct MOVE_REPLY {
  uint8_t result = 0;
  KV_OBJECT_ID holder, item;
};

bool ReadMoveReply(PACKET& packet, MOVE_REPLY& reply, const char* name) {
  if (!PacketReadByte(packet, reply.result) || !PacketReadShortId(packet, reply.holder) ||
      !PacketReadShortId(packet, reply.item)) {
    LOG_MESSAGE_ENDED_EARLY(name);
    return false;
  }
  reply.holder = GhostIdUnlessLocal(reply.holder, SIMULATION::LocalId());
  return true;
}

// Message 25: an item of the holder's contents equipped.
void OnObjectMove(PACKET& packet) {
  MOVE_REPLY reply;
  if (!ReadMoveReply(packet, reply, "OBJECT_MOVE")) return;
  const KV_REFERENCE holderReference = FindMessageObject(reply.holder, false);
  if (reply.result != RESULT_OK && reply.result != kEmbedToReadyItem) return ReportOwnFailure(reply.result, holderReference);
  const KV_REFERENCE item = FindMessageObject(reply.item, false);
  KV_JITTER* holder = Resolved(holderReference);
  if (!holder || !Resolved(item)) {
    KERNEL_LOG("error.  object not found");
    return;
  }
  holder->Ready(item);
  if (OwnedLocally(holder)) Hooks().shell->PlayEffect(kEquipSound);
}

// Message 26: an equipped item put back into the holder's contents.
void OnObjectMoveBack(PACKET& packet) {
  MOVE_REPLY reply;
  if (!ReadMoveReply(packet, reply, "OBJECT_MOVE_BACK")) return;
  const KV_REFERENCE holderReference = FindMessageObject(reply.holder, false);
  if (reply.result != RESULT_OK) return ReportOwnFailure(reply.result, holderReference);
  const KV_REFERENCE item = FindMessageObject(reply.item, false);
  KV_JITTER* holder = Resolved(holderReference);
  if (!holder || !Resolved(item)) {
    KERNEL_LOG("error.  object not found");
    return;
  }
  if (reply.holder == SIMULATION::LocalId() || OwnedLocally(holder))
    Hooks().shell->PlayEffect(reply.holder == SIMULATION::LocalId() ? kPickupSound : kOwnedMoveSound);
  holder->Unready(item);
}

// Messages 28 and 29: an object moved into another holder's contents, or equipped on it.
void OnContainerMove(PACKET& packet, bool equip, const char* name) {
  MOVE_REPLY reply;
  if (!ReadMoveReply(packet, reply, name)) return;
  const KV_REFERENCE receiverReference = FindMessageObject(reply.holder, false);
  if (reply.result != RESULT_OK) return ReportOwnFailure(reply.result, receiverReference);
  const KV_REFERENCE item = FindMessageObject(reply.item, false);
  KV_JITTER* receiver = Resolved(receiverReference);
  KV_JITTER* object = Resolved(item);
  if (!receiver || !object) {
    KERNEL_LOG("error.  object not found");
    return;
  }
  KV_JITTER* previous = Resolved(FindMessageObject(object->GetContainerId(), false));
  if (!previous) {
    KERNEL_LOG("error.  container not found");
    return;
  }
  // A receiver never takes itself, nor an object that holds it: the move is refused whole.
  if (!receiver->MayTake(item)) return;
  const bool local = reply.holder == SIMULATION::LocalId() || OwnedLocally(receiver);
  if (!equip && local)
    Hooks().shell->PlayEffect(reply.holder == SIMULATION::LocalId() ? kPickupSound : kOwnedMoveSound);
  // The server has moved it: its holder lets it go, whatever its own checks would say, and takes
  // it back should the receiver's own checks refuse it.
  if (object->MoveTo(KV_JITTER::PLACE{receiver->GetId(), equip}, KV_JITTER::ENTRY::kByRules) != RESULT_OK || !equip)
    return;
  if (local) Hooks().shell->PlayEffect(kEquipSound);
}

void OnContainerMoveTo(PACKET& packet) { OnContainerMove(packet, false, "CONTAINER_MOVE"); }
void OnContainerMoveBack(PACKET& packet) { OnContainerMove(packet, true, "CONTAINER_MOVE_BACK"); }

// Message 27: a drop.
void OnDrop(PACKET& packet) {
  uint8_t result = 0;
  KV_OBJECT_ID holderId, objectId;
  uint32_t word = 0;
  if (!PacketReadByte(packet, result) || !PacketReadShortId(packet, holderId) ||
      !PacketReadShortId(packet, objectId) || !PacketReadLong(packet, word))
    return LOG_MESSAGE_ENDED_EARLY("DROP");
  if (result) {
    if (result == ERROR_INSUFFICIENT_FIRMPOINTS && holderId == SIMULATION::LocalId())
      Hooks().gameplay->PrintGameMessage("You must remove the weapon first.", kNoticeColour);
    return;
  }
  holderId = GhostIdUnlessLocal(holderId, SIMULATION::LocalId());
  KV_REFERENCE holderReference = FindMessageObject(holderId, false);
  KV_JITTER* holder = Resolved(holderReference);
  if (!holder) {
    KERNEL_LOG(holderId << " unresolved!");
    return;
  }
  if (holderId.GetType() == OBJECT_TYPE_WEAPON || holderId.GetType() == OBJECT_TYPE_ARMOR) {
    holderReference = FindMessageObject(holder->GetContainerId(), false);
    holder = Resolved(holderReference);
    if (!holder) {
      KERNEL_LOG("DROP: Container not valid for parent weapon/armor: " << holderId);
      return;
    }
  }
  if (objectId.GetType() == OBJECT_TYPE_TRANSIUM) {
    uint32_t amount = 0;
    if (!PacketReadLong(packet, amount)) return LOG_MESSAGE_ENDED_EARLY("DROP");
    if (!TransiumAmountFits(amount, "DROP")) return;
    // The server makes the dropped transium with the drop: an object of that id the client has
    // already resolved was made by this drop, sent again, and neither gains the amount again nor
    // has its holder pay again.
    if (Resolved(FindMessageObject(objectId, false))) {
      KERNEL_LOG("DROP: " << objectId << " was dropped already; nothing changes");
      return;
    }
    const KV_REFERENCE reference = FindMessageObject(objectId, true);
    auto* transium = dynamic_cast<KV_TRANSIUM*>(reference.Get());
    if (!transium) return;
    transium->_Model = KV_TRANSIUM::kModel;
    transium->BindPrototype();
    transium->SetBuilt(1);
    transium->AddTransium(static_cast<int32_t>(amount));
    transium->SetContainerId(holderId);
    transium->SetState(KV_OBJECT_BASE::kResolved);
    const int32_t units = static_cast<int32_t>(amount);
    if (IsType(holderReference, OBJECT_TYPE_ROVER))
      holder->SpendTransium(units);
    else
      holder->UseTransium(units);
    holder->DropObject(reference, word);
    return;
  }
  const KV_REFERENCE reference = FindMessageObject(objectId, false);
  KV_JITTER* object = Resolved(reference);
  if (!object) {
    KERNEL_LOG(objectId << " unresolved!");
    return;
  }
  // Dropped on the server's word: the region lets every holder that still lists it (not the one
  // named to drop it) let it go as it takes it.
  holder->DropObject(reference, word);
}

// Message 37: an object of the region dismantled, with the objects it leaves.
void OnDismantle(PACKET& packet) {
  uint16_t count = 0;
  KV_OBJECT_ID id;
  if (!PacketReadShort(packet, count) || !PacketReadShortId(packet, id)) return LOG_MESSAGE_ENDED_EARLY("DISMANTLE");
  const KV_REFERENCE reference = FindMessageObject(id, false);
  KV_JITTER* object = Resolved(reference);
  if (!object) {
    KERNEL_LOG("error.  object to be dismantled is unresolved!");
    return;
  }
  KV_REGION* region = SIMULATION::CurrentRegion();
  // The stock of an operator's store leaves the camp's total: counted once the message's objects
  // have settled (the settle counts the total again from the stores on the ground).
  const bool operators = region && (object->GetOwnerId() == region->owner_id ||
                                    object->GetOwnerId() == region->GetActingOwnerId());
  const uint32_t stock = static_cast<uint32_t>(object->GetTransium());
  HELD_OBJECTS objects;
  if (!ReceiveObjectData(reference, packet)) return LOG_MESSAGE_ENDED_EARLY("DISMANTLE");
  for (uint16_t i = 0; i < count; ++i) {
    KV_OBJECT_ID entry;
    if (!PacketReadShortId(packet, entry)) return LOG_MESSAGE_ENDED_EARLY("DISMANTLE");
    const KV_REFERENCE left = FindMessageObject(entry, true);
    if (!left || !ReceiveObjectData(left, packet)) return LOG_MESSAGE_ENDED_EARLY("DISMANTLE");
  }
  objects.Settle();
  if (operators) region->DecreaseStoredTransium(stock);
  const PROTOTYPE* p = object->GetPrototype();
  object->buildTimer = -static_cast<float>(p ? p->build_time / 4 : 0);
  object->KillEffects();
  const char* effect = p ? const_cast<PROTOTYPE*>(p)->Get("fx_dismantle") : nullptr;
  KV_CONTEXT* context = object->GetContext();
  if (effect && *effect && context && context->Scene())
    context->Scene()->CreateFx(effect, nullptr, object->position, object->GetActor());
  if (IsType(reference, OBJECT_TYPE_BUILDING) || IsType(reference, OBJECT_TYPE_ROVER))
    object->StartSound(kDismantleSound);
  SIMULATION::DeselectObject(reference);
}

// Message 38: an object held by a holder dismantled: back into the root holder's contents, or
// thrown out beside it.
void OnDismantleContained(PACKET& packet) {
  uint8_t result = 0;
  if (!PacketReadByte(packet, result)) return LOG_MESSAGE_ENDED_EARLY("DISMANTLE_CONTAINED");
  if (result) {
    if (result == ERROR_INSUFFICIENT_FIRMPOINTS)
      Hooks().gameplay->PrintGameMessage("dismantle failed.  remove weapon first", kNoticeColour);
    return;
  }
  KV_OBJECT_ID id;
  uint8_t drop = 0;
  if (!PacketReadShortId(packet, id) || !PacketReadByte(packet, drop))
    return LOG_MESSAGE_ENDED_EARLY("DISMANTLE_CONTAINED");
  const KV_REFERENCE reference = FindMessageObject(id, false);
  KV_JITTER* object = Resolved(reference);
  if (!object) {
    KERNEL_LOG("Error, unresolved object " << id);
    return;
  }
  const KV_REFERENCE containerReference = FindMessageObject(object->GetContainerId(), false);
  KV_JITTER* container = Resolved(containerReference);
  if (!container) {
    KERNEL_LOG("Error, unresolved container " << object->GetContainerId());
    return;
  }
  KV_JITTER* root = container;
  const uint16_t containerType = containerReference.GetId().GetType();
  if (containerType == OBJECT_TYPE_WEAPON || containerType == OBJECT_TYPE_ARMOR ||
      containerType == OBJECT_TYPE_HOVERBOARD) {
    root = Resolved(FindMessageObject(container->GetContainerId(), false));
    if (!root) {
      KERNEL_LOG("error, unresolved root: " << container->GetContainerId());
      return;
    }
  }
  if (!drop) {
    if (!root->MayTake(reference)) return;
    const uint8_t built = object->built_in;
    object->SetBuilt(0);
    object->Notify();
    // Refused by the root, it is back where it was, built as it was.
    if (object->MoveTo(KV_JITTER::PLACE{root->GetId(), false}, KV_JITTER::ENTRY::kByRules) != RESULT_OK) {
      object->SetBuilt(built);
      object->RecountHolder();
    }
    return;
  }
  uint32_t word = 0;
  if (!PacketReadLong(packet, word)) return LOG_MESSAGE_ENDED_EARLY("DISMANTLE_CONTAINED");
  const bool wasInstalled = object->embedded_in != 0;
  if (wasInstalled) {
    root->ChooseDropMotion(reference, word);
    container->RemoveContentAndNotify(reference);
  } else {
    KERNEL_LOG("ERROR! this item should be containable!");
    if (containerType == OBJECT_TYPE_REGION) {
      object->SetBuilt(0);
      object->Notify();
      return;
    }
    root->ChooseDropMotion(reference, word);
    container->Uncontain(reference);
  }
  object->SetBuilt(0);
  object->Notify();
  root->ReleaseObject(reference);
  // A root that throws nothing out (an item lying on the ground, or one its holder refused to let
  // go of) leaves the object where it was rather than in no place.
  if (object->PlaceNow().IsNowhere()) container->EndOwnMove(reference, *container, ERROR_GENERAL, wasInstalled);
}

}  // namespace

void SIMULATION::Dismantle(const KV_REFERENCE& object) {
  KV_JITTER* target = Resolved(object);
  KV_JITTER* player = Resolved(local_player);
  if (!target || !player) return;
  if (player->DismantleObject(object) != RESULT_OK) return;
  const bool onFloor = target->GetContainerId() == current_region.GetId();
  REF_HANDLE<PACKET> message(new PACKET);
  message->PutByte(onFloor ? KORVAN_MESSAGE_TYPE_DISMANTLE : KORVAN_MESSAGE_TYPE_DISMANTLE_CONTAINED);
  WriteId(*message, local_player.GetId());
  WriteId(*message, object.GetId());
  SendToRegion(*message);
}

REGION_MESSAGE_HANDLER RegionItemMessageHandler(uint8_t type) {
  switch (type) {
    case KORVAN_MESSAGE_TYPE_PICKUP:
      return &OnPickup;
    case KORVAN_MESSAGE_TYPE_INFORM_DISMANTLE_COMPLETE:
      return &OnDismantleComplete;
    case KORVAN_MESSAGE_TYPE_OBJECT_MOVE:
      return &OnObjectMove;
    case KORVAN_MESSAGE_TYPE_OBJECT_MOVE_BACK:
      return &OnObjectMoveBack;
    case KORVAN_MESSAGE_TYPE_DROP:
      return &OnDrop;
    case KORVAN_MESSAGE_TYPE_CONTAINER_MOVE:
      return &OnContainerMoveTo;
    case KORVAN_MESSAGE_TYPE_CONTAINER_MOVE_BACK:
      return &OnContainerMoveBack;
    case KORVAN_MESSAGE_TYPE_DISMANTLE:
      return &OnDismantle;
    case KORVAN_MESSAGE_TYPE_DISMANTLE_CONTAINED:
      return &OnDismantleContained;
    default:
      return nullptr;
  }
}

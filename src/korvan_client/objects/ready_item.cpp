/*
 * Keeps the one item the player has readied and turns clicks into mount or fire commands. SetItem
 * vets an object, stores it in a reference shared by the whole module, and watches it through the
 * slot's link. A click enters at UseReadyItemByClick, which chooses between an object and a ground
 * point; object uses then split into Mount for weapons, armor and modifiers and FireGearOn for
 * gear. Checks run before a command is sent, and most uses end in ClearSlot, which forgets the
 * item. The use functions read the shared reference, so they need an item set beforehand.
 */
#include "korvan_client/objects/ready_item.h"

#include <algorithm>

#include "gui/draw_port.h"
#include "gui/pixel_map.h"
#include "korvan_client/simulation/world.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/simulation/proximity.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/building.h"
#include "korvan_shared/gear.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/prototype.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr int kPriority = 127;
constexpr uint8_t kInsufficientSpace = 5;
constexpr uint8_t kInsufficientFirmpoints = 7;
constexpr uint8_t kInsufficientTransium = 8;
constexpr uint8_t kCannotApply = 9;
constexpr uint8_t kReadyItemOutOfRange = 20;
constexpr uint8_t kGoesToTheWeapon = 23;
constexpr double kMountReach = 20.0;

// The object commands used here.
constexpr uint8_t kContainerMoveBack = 2;
constexpr uint8_t kObjectMove = 6;
constexpr uint8_t kFireGear = 12;

// Set by the constructor and reset by the destructor. The item itself is held apart from the slot,
// in a function-local static that is built on first use.
ReadyItemSlot* the_slot = nullptr;
KV_REFERENCE& ReadyItem() {
  static KV_REFERENCE item;
  return item;
}

KV_JITTER* ResolvedItem() { return Resolved(ReadyItem()); }
KV_JITTER* ReadyItemLocalPlayer() { return Resolved(SIMULATION::local_player); }
uint16_t TypeOf(const KV_JITTER* object) { return object->GetId().GetType(); }

void ReadyItemPlayError(uint8_t code) { SimulationHooks().shell->PlayErrorCode(code, kPriority); }
void PlayVoice(const char* voice) { SimulationHooks().shell->PlayVoiceOver(voice, kPriority); }

// Whether an embedded item is held in its place.
bool HeldInPlace(KV_JITTER* item) { return item->embedded_in && item->CheckPlacement() != 0; }

// The use is over: the slot lets the item go (a slot that does not exist leaves the reference).
void ClearSlot() {
  if (the_slot) the_slot->Clear();
  else ReadyItem() = KV_REFERENCE();
}

// Mounting a weapon, armor or modifier on the target.
bool Mount(KV_JITTER* item, KV_JITTER* target) {
  // Command mode 1 mounts at any distance. Otherwise an item beyond 20 units of the target is
  // refused and also put away, so the player has to ready it again.
  if (SIMULATION::command_mode != 1 && !IsWithinRange(item, target, kMountReach)) {
    ReadyItemPlayError(kReadyItemOutOfRange);
    ClearSlot();
    return false;
  }
  const uint8_t code = target->CanEmbed(ReadyItem(), 0);
  if (code != 0) ReadyItemPlayError(code);
  // Code 23 is played like an error but does not stop the mount; any other nonzero code, such as
  // 5, ends it and empties the slot.
  if (code != 0 && code != kGoesToTheWeapon) {
    ClearSlot();
    return false;
  }
  // An item already inside the target is moved within it; one held elsewhere takes the container
  // command.
  const uint8_t kind = item->GetContainerId() == target->GetId() ? kObjectMove : kContainerMoveBack;
  SIMULATION::SendObjectCommand(kind, target->GetId(), item->GetId(), VECTOR4D(0.0, 0.0, 0.0, 1.0));
  switch (TypeOf(item)) {
    case OBJECT_TYPE_ARMOR: PlayVoice("Comp_57"); break;
    case OBJECT_TYPE_WEAPON: PlayVoice("Comp_56"); break;
    case OBJECT_TYPE_MODIFIER: PlayVoice("Comp_58"); break;
    default: break;
  }
  // Comes after the command and the voice because both still read the item, and clearing drops the
  // reference to it.
  ClearSlot();
  SIMULATION::ClearSelection();
  return true;
}

uint8_t GearKind(KV_JITTER* item) {
  const auto* gear = dynamic_cast<const KV_GEAR*>(item);
  return gear ? gear->gearType : 0;
}

// Without a resolved player the answer is 0, which covers just gear whose burn rate is 0 or less.
int32_t PlayerTransium() {
  KV_JITTER* player = ReadyItemLocalPlayer();
  return player ? player->GetTransium() : 0;
}

// Firing a gear at an object.
bool FireGearOn(KV_JITTER* item, KV_JITTER* target) {
  const uint8_t kind = GearKind(item);
  // The refusals for a siphon's missing space or wrong building type return before the clearing at
  // the end, so the item stays ready for another target.
  if (kind == KV_GEAR::kSiphon) {
    KV_JITTER* player = ReadyItemLocalPlayer();
    if (!player || player->GetTransiumSpace() == 0) {
      ReadyItemPlayError(kInsufficientSpace);
      return false;
    }
    const auto* building = dynamic_cast<const KV_BUILDING*>(target);
    if (!building || (building->_building_type != 8 && building->_building_type != 9)) {
      ReadyItemPlayError(kCannotApply);
      return false;
    }
  } else if (kind == KV_GEAR::kMedkit || kind == KV_GEAR::kRegenerator) {
    const uint16_t t = TypeOf(target);
    if (t != OBJECT_TYPE_PLAYER && t != OBJECT_TYPE_BUILDING && t != OBJECT_TYPE_ROVER && t != OBJECT_TYPE_GHOST) {
      ReadyItemPlayError(kCannotApply);
      return false;
    }
    // Full health is merely logged; the command still goes out and the server decides.
    if (target->GetHitPoints() == target->GetMaxHitPoints())
      KERNEL_LOG("metkit/regenerator target is already at full health on client, i'll check on server anyway...");
  }
  if (IsWithinRange(item, target, item->range)) {
    // A siphon works on the owner's own building and on one with a different _Corporation value.
    // It is refused when the owners differ but that value is the same.
    if (kind == KV_GEAR::kSiphon && !(target->GetOwnerId() == item->GetOwnerId()) &&
        target->_Corporation == item->_Corporation) {
      ReadyItemPlayError(kCannotApply);
      return false;
    }
    if (PlayerTransium() >= item->transiumBurnRate)
      SIMULATION::SendObjectCommand(kFireGear, item->GetId(), target->GetId(), target->position);
  } else {
    ReadyItemPlayError(kReadyItemOutOfRange);
  }
  // A siphon stays ready for the next draw.
  if (kind != KV_GEAR::kSiphon) {
    // Reached after an out-of-range refusal as well as after a shot, so a medkit used from too far
    // away is put away too.
    ClearSlot();
    SIMULATION::ClearSelection();
  }
  return true;
}

}  // namespace

ReadyItemSlot::ReadyItemSlot(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener)
    : WIDGET(owner, frame, listener, 0) {
  SetVisible(false, false);
  the_slot = this;
}

ReadyItemSlot::~ReadyItemSlot() {
  link_.SetSubject(nullptr);
  // The reference is module-wide and would outlive the slot, so it is emptied by hand.
  ReadyItem() = KV_REFERENCE();
  // The check keeps a newer slot registered if one was built before this one went.
  if (the_slot == this) the_slot = nullptr;
}

// Drops the item and its icon but leaves the link and the visibility to the caller.
void ReadyItemSlot::Empty() {
  ReadyItem() = KV_REFERENCE();
  icon_.reset();
}

void ReadyItemSlot::SetItem(const KV_OBJECT_ID& id, bool announce) {
  if (KV_JITTER* current = ResolvedItem()) {
    // Readying the same object again changes nothing and is not announced a second time.
    if (current->GetId() == id) return;
    link_.SetSubject(nullptr);
  }
  // With no dictionary the id counts as unknown and is refused below.
  ReadyItem() = object_dictionary ? object_dictionary->Find(id) : KV_REFERENCE();
  icon_.reset();
  KV_JITTER* item = ResolvedItem();
  if (!item) {
    Empty();
    return;
  }
  if (const PROTOTYPE* proto = item->GetPrototype()) {
    const char* name = const_cast<PROTOTYPE*>(proto)->Get("ui_icon");
    // An item without an icon name can still be ready; Draw then paints nothing.
    if (name && *name) icon_.reset(LoadIconByName(name));
  }
  if (TypeOf(item) == OBJECT_TYPE_GEAR &&
      (SIMULATION::command_mode == 1 || IsSpecialRegion() ||
       !(item->GetContainerId() == SIMULATION::local_player.GetId()))) {
    Empty();
    return;
  }
  if (HeldInPlace(item)) {
    Empty();
    SimulationHooks().gameplay->PrintGameMessage("You cannot remove this item.\n", 0);
    return;
  }
  // The link is attached after all the refusals, so a refused item is not watched.
  link_.SetSubject(REF_HANDLE<OBSERVABLE>(dynamic_cast<OBSERVABLE*>(item)));
  if (announce) {
    PlayVoice("Comp_10");
    SimulationHooks().gameplay->PrintGameMessage("Ready to deploy.\n", 1);
  }
  SetVisible(true, true);
}

void ReadyItemSlot::Clear() {
  if (!ResolvedItem()) return;
  if (GAME_SCREEN* state = GameScreen()) state->RefreshPointerCursor();
  // The link lets go before Empty drops the reference, so later changes to the item no longer
  // reach this slot.
  link_.SetSubject(nullptr);
  Empty();
  SetVisible(false, true);
}

void ReadyItemSlot::OnItemChanged() {
  if (KV_JITTER* item = ResolvedItem()) {
    if (item->IsBuilt() && item->GetOwnerId() == SIMULATION::local_player.GetId()) return;
    // An item that is unbuilt or has changed owner is dropped here. One that no longer resolves
    // would make Clear return at once, so the branch below hides the slot directly.
    Clear();
  } else if (IsVisible()) {
    SetVisible(false, true);
  }
}

void ReadyItemSlot::OnRBTD(WIDGET_EVENT*) {
  Clear();
  if (GAME_SCREEN* state = GameScreen()) state->SelectOnButtonPanel(KV_REFERENCE(), false);
}

void ReadyItemSlot::Draw(DRAW_PORT* port, RECT rect) {
  if (!icon_ || !ResolvedItem() || IntersectRect(frame_, rect).IsEmpty()) return;
  port->SetTransferMode(kTransferKeyed);
  // The icon is cut to the frame, not scaled: one 40 wide in a frame 32 wide shows its left 32
  // columns.
  port->CopyBits(icon_.get(), 0, 0, frame_.x, frame_.y, std::min(icon_->NominalWidth(), frame_.width),
                 std::min(icon_->NominalHeight(), frame_.height));
}

ReadyItemSlot* GetReadyItemSlot() { return the_slot; }

KV_REFERENCE GetReadyItem() { return ReadyItem(); }

bool UseReadyItemOn(const KV_REFERENCE& target_reference) {
  KV_JITTER* item = ResolvedItem();
  KV_JITTER* target = Resolved(target_reference);
  if (!item || !target) return false;
  // An embedded item that may not leave its place is refused before any range or acceptance test,
  // and it stays ready.
  if (HeldInPlace(item)) {
    ReadyItemPlayError(kInsufficientFirmpoints);
    return false;
  }
  if (TypeOf(item) != OBJECT_TYPE_GEAR) return Mount(item, target);
  return FireGearOn(item, target);
}

bool UseReadyItemAt(const VECTOR4D& point) {
  KV_JITTER* item = ResolvedItem();
  if (!item || TypeOf(item) != OBJECT_TYPE_GEAR) return false;
  const uint8_t kind = GearKind(item);
  // These three kinds need an object to work on, so a ground point is refused and the item stays
  // ready.
  if (kind == KV_GEAR::kSiphon || kind == KV_GEAR::kMedkit || kind == KV_GEAR::kRegenerator) {
    ReadyItemPlayError(kCannotApply);
    return false;
  }
  const bool thrown = kind == KV_GEAR::kSmokeBomb || kind == KV_GEAR::kMasher || kind == KV_GEAR::kToxBomb;
  // Thrown gear is exempt from the range refusal. For other gear a point out of range uses up the
  // readiness, hence the answer true although nothing was sent.
  if (!IsWithinOwnerRange(item, point, item->range) && !thrown) {
    ReadyItemPlayError(kReadyItemOutOfRange);
    ClearSlot();
    return true;
  }
  if (PlayerTransium() < item->transiumBurnRate) {
    ReadyItemPlayError(kInsufficientTransium);
  } else {
    // The target id is left empty; the point alone says where the gear goes.
    SIMULATION::SendObjectCommand(kFireGear, item->GetId(), KV_OBJECT_ID(), point);
    SIMULATION::ClearSelection();
  }
  ClearSlot();
  return true;
}

void UseReadyItemByClick(bool pick_valid, const KV_REFERENCE& picked, const VECTOR4D& point) {
  KV_JITTER* item = ResolvedItem();
  if (!item) return;
  const uint16_t type = TypeOf(item);
  if (!pick_valid) {
    // Pointed at nothing the pick can see: thrown gear lands at the player's own feet.
    const uint8_t kind = GearKind(item);
    // The comparison relies on the order of the gear constants: a kind numbered between these two
    // counts as thrown here. Other items do nothing and stay ready.
    if (type == OBJECT_TYPE_GEAR && kind >= KV_GEAR::kSmokeBomb && kind <= KV_GEAR::kToxBomb)
      UseReadyItemOn(SIMULATION::local_player);
    return;
  }
  KV_JITTER* target = Resolved(picked);
  if (!target) {
    // A weapon, armor or modifier pointed at bare ground is turned down there without a sound and
    // stays ready.
    UseReadyItemAt(point);
    return;
  }
  if (type != OBJECT_TYPE_WEAPON && type != OBJECT_TYPE_MODIFIER && type != OBJECT_TYPE_ARMOR) {
    UseReadyItemOn(picked);
    return;
  }
  // Mounting: the target's own acceptance test decides; 23 sends the item to the target's weapon.
  const uint8_t answer = target->CanEmbed(ReadyItem(), 0);
  // Asking first spares the item: on any answer but 0 and 23 nothing happens and it stays ready,
  // whereas Mount would play the code and empty the slot.
  if (answer == 0) {
    UseReadyItemOn(picked);
  } else if (answer == kGoesToTheWeapon) {
    const uint16_t target_type = TypeOf(target);
    // The weapon runs through Mount's own range and acceptance tests. For other target types the
    // empty reference makes UseReadyItemOn return false.
    UseReadyItemOn(target_type == OBJECT_TYPE_ROVER || target_type == OBJECT_TYPE_BUILDING ? target->GetWeapon()
                                                                                             : KV_REFERENCE());
  }
}

/*
 * Handles presses, cursors, drags and drops for the slots that show an object. A slot keeps an
 * object id and looks the object up when needed; a press selects it, uses the ready item on it or
 * starts a drag. While something is dragged, the target's CanAcceptDrop leaves its verdict in
 * reason_, and OnDROP acts on that verdict, so the test has to run before the drop. The player
 * slot takes items into the pack or off the body, and the active slot readies a weapon or armor.
 */
#include "korvan_client/objects/item_slot.h"

#include "gui/buttons.h"
#include "gui/draw_port.h"
#include "gui/interface_fonts.h"
#include "gui/event_routing.h"
#include "gui/gui_state.h"
#include "gui/pixel_map.h"
#include "korvan_client/simulation/world.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/objects/object_panel.h"
#include "korvan_client/objects/object_list.h"
#include "korvan_client/simulation/proximity.h"
#include "korvan_client/objects/ready_item.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/simulation/stow_targets.h"
#include "korvan_client/objects/transium_widgets.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_client/ui/view_mode.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/building.h"
#include "korvan_shared/gear.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/prototype.h"
#include "shared_kernel/named_object_registry.h"

namespace {
constexpr int kPointerCursor = 4;
// The verdict that the CanAcceptDrop methods start from. In reason_, 0 means the drop may go
// ahead; other values go to PlayErrorCode when the drop happens.
constexpr uint8_t kRefused = 27;
constexpr uint8_t kOutOfRange = 20;
constexpr uint8_t kWeaponStillReady = 7;
constexpr double kReach = 20.0;
constexpr int kErrorPriority = 127;
const VECTOR4D kNoPoint(0, 0, 0, 1);

// Null until the player's reference is resolved, so callers must test the result.
KV_JITTER* LocalPlayer() {
  if (SIMULATION::local_player.GetState() != KV_RESOLVABLE::kResolved) return nullptr;
  return AsJitter(SIMULATION::local_player);
}

// In command mode 1 every object counts as within reach.
bool InReach(KV_JITTER* object, KV_JITTER* of) {
  return SIMULATION::command_mode == 1 || IsWithinRange(object, of, kReach);
}

// The object's page in the inventory view, when that view is registered.
void OpenInventoryPage(KV_JITTER* object) {
  if (GAME_SCREEN* screen = GameScreen()) screen->OpenInventoryPage(KV_REFERENCE(object));
}

bool IsPlayer(const KV_OBJECT_ID& id) { return id.GetType() == OBJECT_TYPE_PLAYER; }
// The first-person and camp views, and the market while its session is open.
bool InObjectViews() {
  // Mode 203, the inventory view, is left out; OnLBTD admits it separately, while right presses,
  // drags and releases there do nothing.
  const int mode = current_view_mode;
  return mode == 200 || mode == 201 || (mode == 204 && IsMarketSessionOpen());
}
}  // namespace

UI_ItemSlot::UI_ItemSlot(CHILD_OWNER* owner, const RECT& frame, const KV_OBJECT_ID& id, PIXEL_MAP* icon,
                         bool compact, bool offer_list, EVENT_HANDLER* listener, intptr_t command)
    : WIDGET(owner, frame, listener, command), id_(id), icon_(icon), compact_(compact), offer_list_(offer_list) {
  KV_JITTER* object = GetObject();
  if (!object) return;
  // In an offer list just the local player's own objects can be dragged. OnLBTD may set draggable_
  // again for embedded or carried objects.
  if (offer_list && !(object->GetOwnerId() == SIMULATION::local_player.GetId())) draggable_ = false;
  const uint16_t type = object->GetId().GetType();
  if ((type == OBJECT_TYPE_BUILDING || type == OBJECT_TYPE_ROVER) && object->IsBuilt()) draggable_ = false;
  if (type == OBJECT_TYPE_PLAYER) return;
  PROTOTYPE* prototype = object->GetPrototype();
  // This icon belongs to the slot and is deleted with it, unlike the icon passed in. Player slots
  // returned above and have none.
  if (const char* ui_icon = prototype ? prototype->Get("ui_icon") : nullptr)
    ghosted_icon_ = LoadGhostedIconByName(ui_icon);
}

// A press is offered to its possible uses in a fixed order: inventory target, pending order,
// selection, double click, ready item, drag. Each early return keeps the later uses from acting on
// the same press, so the order of the blocks decides what a click means.
void UI_ItemSlot::OnLBTD(WIDGET_EVENT* event) {
  const int mode = current_view_mode;
  if (!InObjectViews() && mode != 203) return;
  KV_JITTER* object = GetObject();
  if (!object) return;
  const uint16_t type = object->GetId().GetType();
  const KV_REFERENCE ready = GetReadyItem();
  KV_JITTER* selected = Resolved(ready);
  // A hoverboard answers only while a modifier is ready to go onto it.
  if (type == OBJECT_TYPE_HOVERBOARD && !(selected && selected->GetId().GetType() == OBJECT_TYPE_MODIFIER)) return;
  const bool container_is_player = IsPlayer(object->GetContainerId());
  // Judged anew at each press, because an item may have been embedded or moved since the slot was
  // built. An object that is neither embedded nor carried by a player keeps its earlier value.
  if (object->embedded_in)
    draggable_ = object->CheckPlacement() == 0;
  else if (container_is_player)
    draggable_ = true;
  const uint16_t modifiers = static_cast<uint16_t>(GetModifierKeys());
  const VECTOR4D position = object->position;
  const int32_t command_mode = SIMULATION::command_mode;
  GAME_SCREEN* state = GameScreen();
  if (command_mode == 6 || command_mode == 7) {
    // The inventory target is chosen: its page shows in the inventory view.
    SIMULATION::HandleObjectClick(KV_REFERENCE(object), position, modifiers);
    // Stored before SetMode, so the target is already in place when the inventory view is switched
    // on.
    InventoryTargetRef = KV_REFERENCE(object);
    if (mode != 203) {
      if (state) state->SetMode(203);
      SIMULATION::command_mode = SIMULATION::saved_command_mode;
    } else {
      OpenInventoryPage(object);
    }
    return;
  }
  // An object in a container cannot be the order's target; its press goes on as an ordinary
  // selection.
  if (command_mode == 3 && object->GetContainerId().GetType() == OBJECT_TYPE_REGION) {
    // The order waiting for a target takes the object.
    SIMULATION::HandleObjectClick(KV_REFERENCE(object), position, modifiers);
    return;
  }
  const bool control = (modifiers & kGuiControl) != 0;
  // Without Control the old selection is dropped first; with Control the object is added to it.
  if (!control) SendEvent(kEventDSEL, 0, kEventNotification);
  UI_ObjectPanel* panel = GetPanel();
  UI_ObjectList* list = panel ? panel->GetList() : nullptr;
  if (list) list->SelectChild(panel, true, !control);
  if (mode == 203) {
    OpenInventoryPage(object);
    return;
  }
  // The selection's size is read here, before HandleObjectClick below gets the object.
  if (state) state->SelectOnButtonPanel(KV_REFERENCE(object), SIMULATION::selection.Size() != 0);
  SIMULATION::HandleObjectClick(KV_REFERENCE(object), position, modifiers);
  // One panel can stand for a stack, so its other members are selected along with the object
  // shown.
  if (panel)
    for (const KV_REFERENCE& member : panel->GetMembers()) SIMULATION::SelectObject(member, false);
  if (list) list->SelectChild(panel, true, !control);
  // A double click ends here whether or not it readies something, so its second press starts no
  // drag and uses no ready item.
  if (event && (event->flags & kEventDoubleClick)) {
    if (IsTradeSessionOpen() || IsMarketSessionOpen()) return;
    // A double click readies a built item of the player's.
    if (object->IsBuilt() && !object->builtin_in && type >= OBJECT_TYPE_WEAPON && type <= OBJECT_TYPE_GEAR)
      SendEvent(kEventACTI, reinterpret_cast<intptr_t>(this), kEventNotification);
    return;
  }
  // Pressing the ready item itself falls through, so it can still be dragged.
  if (selected && selected != object) {
    // The ready item is used on this object.
    UseReadyItemOn(KV_REFERENCE(object));
    return;
  }
  if (object->builtin_in) return;
  if (!draggable_) {
    // For an item carried by a player, draggable_ is false here just when it is embedded and
    // CheckPlacement objected; that case gets a message. Elsewhere the press simply ends.
    if (container_is_player && object->IsBuilt())
      SimulationHooks().gameplay->PrintGameMessage("You cannot remove this item.\n", 0);
    return;
  }
  // The capture is taken before the drag begins; OnLBTU gives it back.
  SetCapture(0);
  // Control drags the whole panel, otherwise just this slot. The casts to WIDGET matter: the
  // payload travels as an untyped pointer and DraggedObject casts it back to WIDGET first, so both
  // ends must name the same type.
  if (control && panel)
    GuiBeginDrag(static_cast<WIDGET*>(panel), offer_list_ ? kDragOfferedPanel : kDragPanel);
  else
    GuiBeginDrag(static_cast<WIDGET*>(this), offer_list_ ? kDragOfferedObject : kDragObject);
}

void UI_ItemSlot::OnRBTD(WIDGET_EVENT* event) {
  if (!InObjectViews()) return;
  SendEvent(kEventDACT, 0, kEventNotification);
  SendEvent(kEventDSEL, 0, kEventNotification);
  GAME_SCREEN* state = GameScreen();
  if (state) state->UpdateButtonPanel();
  // The press goes on to the row as one on its icon, from which the row asks its window for the
  // object's command pop-up.
  UI_ObjectPanel* panel = GetPanel();
  // Passed on just when this slot is its panel's icon slot; other slots on a panel, such as the
  // weapon box, stop here.
  if (!event || !panel || panel->GetIconSlot() != this) return;
  WIDGET_EVENT press = *event;
  press.source = this;
  GuiDeliver(panel, &press);
}

void UI_ItemSlot::OnENTR(WIDGET_EVENT* event) {
  SetCursorMode(kPointerCursor);
  if (KV_JITTER* object = GetObject()) {
    const KV_OBJECT_ID region = SIMULATION::current_region ? SIMULATION::current_region.GetId() : KV_OBJECT_ID();
    const int cursor = EnterCursor(object, Resolved(GetReadyItem()), LocalPlayer(), region, SIMULATION::command_mode,
                                   SIMULATION::command_input_state, (GetModifierKeys() & kGuiControl) != 0);
    // An answer of -1 keeps the pointer set above.
    if (cursor >= 0) SetCursorMode(cursor);
  }
  if (event) HandleEvent(event);
}

void UI_ItemSlot::OnLEAV(WIDGET_EVENT* event) {
  SetCursorMode(kPointerCursor);
  if (event) HandleEvent(event);
}

// Picks the cursor number for an object under the mouse, or -1 for no choice. Command modes 6 and
// 7 come first, then a pending order in mode 3, then the ready item. Mode, order and modifier key
// come in as arguments, so the caller decides which state is judged.
int UI_ItemSlot::EnterCursor(KV_JITTER* object, KV_JITTER* selected, KV_JITTER* player, const KV_OBJECT_ID& region,
                             int32_t mode, int32_t state, bool control) {
  if (!object) return -1;
  const uint16_t type = object->GetId().GetType();
  if ((mode == 6 || mode == 7) && type != OBJECT_TYPE_PLAYER) return 31;
  if (mode == 3 && object->GetContainerId().GetType() == OBJECT_TYPE_REGION) {
    // The pending order's cursor for this target.
    switch (state) {
      case 1: case 10: return 16;
      case 2: return 18;
      // Control makes this state show the same cursor as state 2; without it the pointer stays.
      case 11: return control ? 18 : -1;
      case 3: case 12: return 20;
      case 4: case 13: return 22;
      case 5: case 14: return 24;
      case 6: case 7: return 15;
      case 8: {
        const bool own = player && object->GetOwnerId() == player->GetId();
        return own && (type == OBJECT_TYPE_ROVER || type == OBJECT_TYPE_PLAYER) ? 26 : 27;
      }
      case 9: return 14;
      default: return -1;
    }
  }
  if (!selected) return kPointerCursor;
  const uint16_t selected_type = selected->GetId().GetType();
  // Weapon, modifier and armor types go onto the object: 9 if it would accept the item and lies
  // within 20, otherwise 10. CanEmbed answers 0 for yes.
  if (selected_type >= OBJECT_TYPE_WEAPON && selected_type <= OBJECT_TYPE_ARMOR)
    return object->CanEmbed(KV_REFERENCE(selected), 0) == 0 && IsWithinRange(selected, object, kReach) ? 9 : 10;
  if (selected_type != OBJECT_TYPE_GEAR) return kPointerCursor;
  // Gear is aimed at things standing directly in the current region; for anything inside a
  // container the pointer stays.
  if (!(object->GetContainerId() == region)) return kPointerCursor;
  const auto* gear = dynamic_cast<const KV_GEAR*>(selected);
  const uint8_t kind = gear ? gear->gearType : 0;
  // Measured from the player with the gear's own range, not with kReach as for embedding above.
  const bool in_range = IsWithinRange(player, object, static_cast<double>(selected->range));
  switch (kind) {
    case 2: {
      // The siphon: the player's own wells and silos, or another corporation's.
      const auto* building = dynamic_cast<const KV_BUILDING*>(object);
      const bool store = building && (building->_building_type == BUILDING_TRANSIUM_WELL ||
                                      building->_building_type == BUILDING_TRANSIUM_SILO);
      // A well of the player's own or of another corporation gives 11 when in range; one belonging
      // to someone else in his corporation gives 12.
      const bool whose = player && (object->GetOwnerId() == player->GetId() || object->_Corporation != player->_Corporation);
      return store && whose && in_range ? 11 : 12;
    }
    case 3: case 8:
      return (type == OBJECT_TYPE_PLAYER || type == OBJECT_TYPE_BUILDING || type == OBJECT_TYPE_ROVER) && in_range ? 5 : 6;
    case 7: case 14: return 12;
    default: return in_range ? 11 : 12;
  }
}

// Replaces the base press entirely, so no drag can start from here. A ready item is used on the
// player first, and then the player is clicked as an object in the world.
void UI_PlayerSlot::OnLBTD(WIDGET_EVENT*) {
  KV_JITTER* player = LocalPlayer();
  KV_JITTER* selected = Resolved(GetReadyItem());
  if (selected && selected != player && player) UseReadyItemOn(KV_REFERENCE(player));
  if (player && SIMULATION::IsInWorld())
    SIMULATION::HandleObjectClick(KV_REFERENCE(player), player->position, static_cast<uint16_t>(GetModifierKeys()));
}

// The row is highlighted while a drag hovers over it; OnDLEA and OnDROP take the highlight off
// again.
void UI_PlayerSlot::OnDENT(WIDGET_EVENT*) {
  UI_ObjectPanel* panel = GetPanel();
  if (panel && panel->GetList()) panel->GetList()->SelectChild(panel, true, true);
}

void UI_PlayerSlot::OnDLEA(WIDGET_EVENT*) {
  UI_ObjectPanel* panel = GetPanel();
  if (panel && panel->GetList()) panel->GetList()->SelectChild(panel, false, true);
}

void UI_ItemSlot::OnDRAG(WIDGET_EVENT*) {
  if (InObjectViews() && GuiGetDragPayload()) GuiUpdateDrag();
}

UI_ItemSlot::~UI_ItemSlot() {
  // The icon_ pointer is not deleted: it is either borrowed from the creator or the same as
  // own_icon_, which would then be freed twice.
  delete own_icon_;
  delete ghosted_icon_;
}

// Changes the object and loads its icon, where SetObject changes the id alone and keeps the
// picture.
void UI_ItemSlot::AssignFromReference(const KV_OBJECT_ID& id) {
  id_ = id;
  // Cleared before the delete so that icon_ cannot point at a freed picture. A borrowed icon stays
  // until a new one is loaded.
  if (icon_ == own_icon_) icon_ = nullptr;
  delete own_icon_;
  own_icon_ = nullptr;
  KV_JITTER* object = GetObject();
  PROTOTYPE* prototype = object ? object->GetPrototype() : nullptr;
  const char* ui_icon = prototype ? prototype->Get("ui_icon") : nullptr;
  if (ui_icon) icon_ = own_icon_ = LoadIconByName(ui_icon);
  InvalidateSelf();
}

void UI_ItemSlot::SetObject(const KV_OBJECT_ID& id) {
  if (id == id_) return;
  id_ = id;
  InvalidateSelf();
}

void UI_ItemSlot::OnLBTU(WIDGET_EVENT*) {
  if (!InObjectViews()) return;
  selected_ = false;
  // A slot that may not be dragged started no drag and took no capture, so there is nothing to
  // undo.
  if (!draggable_) return;
  GuiEndDrag();
  SetCursorMode(kPointerCursor);
  if (GuiGetCaptureWidget() == this) ReleaseCapture();
  if (release_pending_) SendEvent(kEventDELR, reinterpret_cast<intptr_t>(this), kEventNotification);
}

// Looked up on each call instead of stored, so an object that has left the dictionary shows up as
// null, not as a stale pointer.
KV_JITTER* UI_ItemSlot::GetObject() const {
  if (id_.IsEmpty() || !object_dictionary) return nullptr;
  KV_REFERENCE found = object_dictionary->Find(id_);
  if (found.GetState() != KV_RESOLVABLE::kResolved) return nullptr;
  // The dictionary's table keeps the object while the world holds it.
  return AsJitter(found);
}

UI_ObjectPanel* UI_ItemSlot::GetPanel() const { return dynamic_cast<UI_ObjectPanel*>(GetOwnerWidget()); }

// Finds the object behind a drag, from a slot or from a panel. Other kinds, transium among them,
// reach the last return without the payload being read as a widget.
KV_JITTER* UI_ItemSlot::DraggedObject(void* payload, intptr_t kind) {
  auto* widget = static_cast<WIDGET*>(payload);
  if (!widget) return nullptr;
  if (kind == kDragObject || kind == kDragOfferedObject) {
    auto* slot = dynamic_cast<UI_ItemSlot*>(widget);
    return slot ? slot->GetObject() : nullptr;
  }
  if (kind == kDragPanel || kind == kDragOfferedPanel) {
    auto* panel = dynamic_cast<UI_ObjectPanel*>(widget);
    return panel ? panel->GetObject() : nullptr;
  }
  return nullptr;
}

// Items that are not embedded pass without touching reason_; for an embedded one reason_ becomes
// the answer of CheckPlacement, 0 meaning it may be moved.
bool UI_ItemSlot::PlacementAllows(KV_JITTER* object) {
  if (!object->embedded_in) return true;
  reason_ = object->CheckPlacement();
  return reason_ == 0;
}

// True means the slot takes the drop, not that it will succeed: with a nonzero reason_ OnDROP
// plays the error. False means the slot is no target at all. Here that leaves transium, or the
// object dropped back onto itself.
bool UI_ItemSlot::CanAcceptDrop(void* payload, intptr_t kind, POINT point) {
  reason_ = kRefused;
  KV_JITTER* own = GetObject();
  if (!InObjectViews() || !frame_.Contains(point) || !own) return false;
  if (kind == kTransiumDragKind) return TransiumAllows(payload, own);
  if (kind != kDragObject && kind != kDragPanel) return false;
  KV_JITTER* dragged = DraggedObject(payload, kind);
  if (!dragged) return false;
  if (kind == kDragObject && !PlacementAllows(dragged)) return false;
  if (dragged != own) {
    reason_ = kRefused;
    return false;
  }
  reason_ = 0;
  return true;
}

bool UI_ItemSlot::TransiumAllows(void* payload, KV_JITTER* destination) {
  const auto* transium = static_cast<const TRANSIUM_PAYLOAD*>(payload);
  KV_REFERENCE source = transium && object_dictionary ? object_dictionary->Find(transium->holder) : KV_REFERENCE();
  if (!source) return false;
  if (!InReach(AsJitter(source), destination)) {
    // Too far away still answers true, so that the drop is delivered and the player hears why it
    // failed.
    reason_ = kOutOfRange;
    return true;
  }
  reason_ = destination->CanAddTransium(transium->amount);
  return true;
}

void UI_ItemSlot::DropTransium(KV_JITTER* destination) {
  const auto* transium = static_cast<const TRANSIUM_PAYLOAD*>(GuiGetDragPayload());
  // DropTransium accepts a null destination, which is why the OnDROP methods can pass their object
  // untested.
  if (!transium || transium->amount == 0 || !destination) return;
  SimulationHooks().gameplay->SetCurrentObject(KV_REFERENCE(destination));
  SIMULATION::MoveTransium(transium->holder, destination->GetId(), transium->amount);
}

void UI_ItemSlot::OnDROP(WIDGET_EVENT* event) {
  if (reason_ != 0) {
    SimulationHooks().shell->PlayErrorCode(reason_, kErrorPriority);
    return;
  }
  // An object dropped onto itself does nothing; transium moves to the slot's object.
  if (event->value == kTransiumDragKind) DropTransium(GetObject());
}

// Unlike the base slot this does not ask for the object views. Reach is tested before the
// container, so an item that is too far away reports that first.
bool UI_PlayerSlot::CanAcceptDrop(void* payload, intptr_t kind, POINT point) {
  reason_ = kRefused;
  if (!frame_.Contains(point)) return false;
  if (kind == kTransiumDragKind) return LocalPlayer() && TransiumAllows(payload, LocalPlayer());
  if (kind != kDragObject && kind != kDragPanel) return false;
  KV_JITTER* player = LocalPlayer();
  KV_JITTER* dragged = DraggedObject(payload, kind);
  if (!player || !dragged) return false;
  if (!PlacementAllows(dragged)) return false;
  if (!InReach(dragged, player)) {
    reason_ = kOutOfRange;
    return true;
  }
  const KV_REFERENCE holder = FindEquipmentContainer(dragged);
  if (!holder) return false;
  const KV_REFERENCE object(dragged);
  if (IsPlayer(holder.GetId())) {
    if (dragged->GetContainerId() == player->GetId()) {
      // Already loose in his pack, the item has nowhere to go; an embedded one can come off if
      // CanUnreadyItem answers 0.
      if (!dragged->embedded_in) {
        reason_ = kRefused;
        return false;
      }
      reason_ = player->CanUnreadyItem(object);
      return true;
    }
    reason_ = player->CanContain(object, 1);
    return true;
  }
  // The second argument differs with the holder: 1 when a player holds the item, 2 when something
  // else does.
  reason_ = player->CanContain(object, 2);
  return true;
}

void UI_PlayerSlot::OnDROP(WIDGET_EVENT* event) {
  UI_ObjectPanel* own_panel = GetPanel();
  if (own_panel && own_panel->GetList()) own_panel->GetList()->SelectChild(own_panel, false, true);
  SendEvent(kEventDSEL, 0, kEventNotification);
  if (reason_ != 0) {
    SimulationHooks().shell->PlayErrorCode(reason_, kErrorPriority);
    return;
  }
  KV_JITTER* player = LocalPlayer();
  const intptr_t kind = event->value;
  if (kind == kTransiumDragKind) {
    // Handled ahead of DraggedObject, which cannot read a transium payload and would give null.
    DropTransium(player);
    return;
  }
  void* payload = GuiGetDragPayload();
  KV_JITTER* dragged = DraggedObject(payload, kind);
  if (!player || !dragged) return;
  if (kind == kDragPanel) {
    auto* panel = dynamic_cast<UI_ObjectPanel*>(static_cast<WIDGET*>(payload));
    if (UI_ObjectList* list = panel ? panel->GetList() : nullptr) {
      // A dragged panel stows everything selected in its list, not just the object that
      // CanAcceptDrop tested.
      list->StowSelected(player);
      list->ClearSelection();
    }
    return;
  }
  // CanAcceptDrop let an item of his own through just when it was embedded, so this command takes
  // it off. Items from elsewhere use command 1 below.
  if (dragged->GetContainerId() == player->GetId()) {
    GameServices().SendObjectCommand(5, player->GetId(), dragged->GetId(), kNoPoint);
    return;
  }
  // An object whose holder is unknown is not touched; one in a building goes only where it can
  // be stowed.
  const KV_REFERENCE holder = FindEquipmentContainer(dragged);
  if (!holder) return;
  if (holder.GetId().GetType() == OBJECT_TYPE_BUILDING && !FindStowContainer(dragged, true)) return;
  GameServices().SendObjectCommand(1, player->GetId(), dragged->GetId(), kNoPoint);
}

UI_ActiveItemSlot::UI_ActiveItemSlot(int32_t index, const KV_OBJECT_ID& id, PIXEL_MAP* icon, CHILD_OWNER* owner,
                                     const RECT& frame, EVENT_HANDLER* listener, intptr_t command)
    : UI_ItemSlot(owner, frame, id, icon, false, false, listener, command), index_(index) {}

// Takes single objects alone, so a Control drag of a panel is refused, as are drops during a trade
// or market session.
bool UI_ActiveItemSlot::CanAcceptDrop(void* payload, intptr_t kind, POINT point) {
  reason_ = kRefused;
  KV_JITTER* player = LocalPlayer();
  if (!frame_.Contains(point) || IsTradeSessionOpen() || IsMarketSessionOpen() || kind != kDragObject || !player)
    return false;
  KV_JITTER* dragged = DraggedObject(payload, kind);
  if (!dragged) return false;
  if (!PlacementAllows(dragged)) return false;
  if (!InReach(dragged, player)) {
    // Out of reach is a plain refusal here, with no drop and no error code, whereas the player
    // slot answers true for it.
    reason_ = kRefused;
    return false;
  }
  const uint16_t type = dragged->GetId().GetType();
  // The box's index and the item's type must agree; a box with another index accepts nothing.
  if ((index_ == kArmor && type != OBJECT_TYPE_ARMOR) || (index_ == kWeapon && type != OBJECT_TYPE_WEAPON) ||
      (index_ != kArmor && index_ != kWeapon))
    return false;
  const KV_REFERENCE object(dragged);
  // An item he already carries needs just readying; one from elsewhere has to be embedded
  // directly, so a different rule judges it.
  reason_ = dragged->GetContainerId() == player->GetId() ? player->CanReadyItem(object) : player->CanEmbed(object, 0);
  return true;
}

void UI_ActiveItemSlot::OnDROP(WIDGET_EVENT* event) {
  SetSelected(false, true);
  SendEvent(kEventDSEL, 0, kEventNotification);
  // Fetched before reason_ is tested, because the armor message below needs the item's type.
  KV_JITTER* dragged = DraggedObject(GuiGetDragPayload(), event->value);
  if (reason_ != 0) {
    if (dragged && dragged->GetId().GetType() == OBJECT_TYPE_ARMOR && reason_ == kWeaponStillReady)
      SimulationHooks().gameplay->PrintGameMessage("You must un-equip your weapon first.\n", 1);
    SimulationHooks().shell->PlayErrorCode(reason_, kErrorPriority);
    return;
  }
  KV_JITTER* player = LocalPlayer();
  if (!player || !dragged) return;
  // Matches the choice in CanAcceptDrop: 6 for an item already in his pack, 2 for one from
  // elsewhere.
  const int command = dragged->GetContainerId() == player->GetId() ? 6 : 2;
  GameServices().SendObjectCommand(command, player->GetId(), dragged->GetId(), kNoPoint);
}

// The ghosted picture shows while the panel has members on offer; slots in the offer list itself
// keep the normal one.
PIXEL_MAP* UI_ItemSlot::ShownIcon() const {
  if (offer_list_ || !ghosted_icon_) return icon_;
  const UI_ObjectPanel* panel = GetPanel();
  return panel && !panel->GetOfferedMembers().IsEmpty() ? ghosted_icon_ : icon_;
}

void UI_ItemSlot::Draw(DRAW_PORT* port, RECT rect) {
  PIXEL_MAP* icon = ShownIcon();
  if (!icon || IntersectRect(frame_, rect).IsEmpty()) return;
  port->SetTransferMode(kTransferKeyed);
  // The smaller of icon and frame is copied, without scaling: an icon 50 wide in a frame of 45
  // loses its right 5 columns.
  port->CopyBits(icon, 0, 0, frame_.x, frame_.y, std::min(icon->NominalWidth(), frame_.width),
                 std::min(icon->NominalHeight(), frame_.height));
}

UI_PlayerSlot::UI_PlayerSlot(CHILD_OWNER* owner, const RECT& frame, const KV_OBJECT_ID& id, PIXEL_MAP* icon,
                             EVENT_HANDLER* listener, intptr_t command)
    : UI_ItemSlot(owner, frame, id, icon, false, false, listener, command) {
  draggable_ = false;
}

// The base method is not called, so this box changes its outline and leaves the cursor alone.
void UI_ActiveItemSlot::OnENTR(WIDGET_EVENT*) {
  if (!InObjectViews()) return;
  hover_ = true;
  InvalidateSelf();
}

void UI_ActiveItemSlot::OnLEAV(WIDGET_EVENT*) {
  if (!InObjectViews()) return;
  hover_ = false;
  InvalidateSelf();
}

void UI_ActiveItemSlot::OnDENT(WIDGET_EVENT*) {
  if (InObjectViews()) SetSelected(true, true);
}

void UI_ActiveItemSlot::OnDLEA(WIDGET_EVENT*) {
  if (InObjectViews()) SetSelected(false, true);
}

std::string UI_ActiveItemSlot::HintText() const {
  KV_JITTER* object = GetObject();
  if (object && object->GetState() == KV_OBJECT_BASE::kResolved) {
    std::string name;
    object->GetName(name);
    return name;
  }
  return index_ == kWeapon ? "Place Active Weapon Here." : "Place Active Armor Here.";
}

void UI_ActiveItemSlot::OnHINT(WIDGET_EVENT*) {
  const std::string text = HintText();
  GuiShowHint(this, text.c_str());
}

// Selection wins over hovering, so a box under an accepted drag keeps the selected colour.
uint32_t UI_ActiveItemSlot::OutlineColour() const {
  if (IsSelected()) return 0xFF0000;
  if (hover_) return 0x93ECC0;
  return 0x47B37D;
}

void UI_ActiveItemSlot::Draw(DRAW_PORT* port, RECT rect) {
  if (IntersectRect(frame_, rect).IsEmpty()) return;
  port->SetFont(InterfaceFonts().arial9);
  const uint32_t colour = OutlineColour();
  // An empty box shows a 16 by 16 category picture in its middle: in a frame of 45 by 34 it starts
  // 14 across and 9 down.
  if (!GetIcon()) {
    if (PIXEL_MAP* category = GetItemIcon(index_ == kArmor ? OBJECT_TYPE_ARMOR : OBJECT_TYPE_WEAPON)) {
      port->SetTransferMode(kTransferKeyed);
      port->CopyBits(category, 0, 0, frame_.x + (frame_.width - 16) / 2, frame_.y + (frame_.height - 16) / 2, 16,
                     16);
    }
  }
  port->SetForeColor(colour);
  port->FrameRect(frame_.x + 2, frame_.y + 2, frame_.width - 4, frame_.height - 4, 1, 1);
  // Drawn last, so the item's icon lies over the outline. With no icon the base method returns at
  // once and the category picture stays.
  UI_ItemSlot::Draw(port, rect);
}

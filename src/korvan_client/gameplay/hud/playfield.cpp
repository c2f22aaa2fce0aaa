/*
 * Turns pointer input over the 3D view into shots, orders, selections, drops and cursor shapes.
 * RunPlayfieldPick casts a ray under the pointer and leaves its result in pick_valid and the
 * simulation's pointer object and point, which the press, drop and cursor code then reads.
 * SIMULATION::command_mode decides what a press means, and free_pointer whether the mouse points
 * or turns the view. A drop takes two steps: CanAcceptDrop records a refusal code, and OnDROP
 * speaks it or carries the drop out. A rubber band runs from press through drag to release, with
 * the mouse captured.
 */
#include "korvan_client/gameplay/hud/playfield.h"

#include <algorithm>
#include <cstdlib>

#include "gui/draw_port.h"
#include "gui/event_routing.h"
#include "gui/gui_input.h"
#include "gui/gui_state.h"
#include "gui/key_map.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/simulation/world.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/objects/item_slot.h"
#include "korvan_client/objects/object_list.h"
#include "korvan_client/objects/object_panel.h"
#include "korvan_client/simulation/stow_targets.h"
#include "korvan_client/simulation/proximity.h"
#include "korvan_client/objects/ready_item.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_client/objects/transium_widgets.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_client/ui/userinput.h"
#include "korvan_scene/display.h"
#include "korvan_scene/object.h"
#include "korvan_scene/scene.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/player_tuning.h"
#include "korvan_shared/gear.h"
#include "korvan_shared/region.h"
#include "korvan_shared/rover.h"
#include "korvan_datatype/object_dictionary.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"

// True while the mouse moves a cursor that points and selects, false during mouse look. Change it
// through SetFreePointer, which also updates the cursor and centres the pointer.
bool free_pointer = true;
// True when the last pick hit something, which may be bare ground: then pointer_object is empty
// but pointer_point holds the spot. Code that needs an object must therefore test both.
bool pick_valid = false;
// Set when the capture begins and cleared by the first drag event after it, which OnDRAG ignores.
bool capture_start = false;
// Where the last mouse-look step measured from, in frame pixels; -1, -1 means that no step has
// been taken yet.
float mouse_look_reference[2] = {-1.0f, -1.0f};

namespace {
bool tooltip_shown = false;
// The ground marker that the rover cursors ask for, drawn by the next 3D pass.
bool ground_marker_wanted = false;
// A single slot: a later request before the marker is taken overwrites the earlier point.
VECTOR4D ground_marker;
}  // namespace

namespace {

// This is the refusal code passed to PlayErrorCode, not a distance. The 20.0 in the range tests is
// a separate value that happens to look the same.
constexpr uint8_t kOutOfRange = 20;
// The acceptance test's answer for a modifier that goes onto the target's weapon.
constexpr uint8_t kGoesToTheWeapon = 23;

GAME_SCREEN* State() { return GameScreen(); }

bool SameRect(const RECT& a, const RECT& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The right and bottom edges are outside: a rectangle at x 10 with width 5 takes 10 to 14.
// Rectangles that touch therefore never both claim a point.
bool Inside(const RECT& r, POINT p) { return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height; }

bool AttackModeHeld() {
  const KEY_MAP* custom = FindKeyMap("custom");
  return custom && custom->IsActionKeyDown("AttackModeToggle");
}

// Call this before OwnRoverSelected, as OnLBTD and UpdatePlayfieldCursor do, so that the flag is
// read as CheckSelection leaves it.
void CheckChangedSelection() {
  if (SIMULATION::selection_flags & 1) SIMULATION::CheckSelection();
}

bool OwnRoverSelected() { return (SIMULATION::selection_flags & 2) != 0; }

// The avatar can fire: it holds a weapon.
bool Armed(KV_JITTER& player) { return Resolved(player.GetWeapon()) != nullptr; }

// The row of the comm panel's object list under the pointer, if any.
UI_ObjectPanel* MarkedRow(GAME_SCREEN* state) {
  ChatPanel* comm_panel = state ? state->CommPanel() : nullptr;
  UI_ObjectList* list = comm_panel ? comm_panel->GetPlayerList() : nullptr;
  return list ? list->FindMarkedRow() : nullptr;
}

// The modifier's way onto a rover's or a building's weapon.
KV_REFERENCE WeaponForModifier(KV_JITTER* target, const KV_REFERENCE& modifier) {
  if (auto* rover = dynamic_cast<KV_ROVER*>(target)) return rover->GetWeaponForModifier(modifier);
  if (target && target->GetId().GetType() == OBJECT_TYPE_BUILDING) return target->GetWeapon();
  return KV_REFERENCE();
}

// A refusal's console text and voice; code 0 says nothing.
void PlayDropError(uint8_t code) {
  if (code != 0) SimulationHooks().shell->PlayErrorCode(code, 127);
}

}  // namespace

// ---- the widget ----

WIDGET* PlayfieldWidget::WidgetAtPoint(POINT point) {
  // Tests the view rectangle, not the frame, so the border around a reduced view does not take the
  // pointer. Drops differ: CanAcceptDrop tests the frame.
  return IsEnabled() && IsVisible() && Inside(view_, point) ? this : nullptr;
}

void PlayfieldWidget::OnENTR(WIDGET_EVENT*) { RefreshPointerCursor(); }

void PlayfieldWidget::OnLEAV(WIDGET_EVENT*) { SetCursorMode(4); }

void PlayfieldWidget::Draw(DRAW_PORT* port, RECT rect) {
  const RECT frame = GetFrame();
  const bool overlaps = rect.x < frame.x + frame.width && frame.x < rect.x + rect.width &&
                        rect.y < frame.y + frame.height && frame.y < rect.y + rect.height;
  if (!port || !border_ || !background_ || !overlaps) return;
  const RECT p = GetPanelViewRect();
  const RECT& v = view_;
  // Above and below the view across the panel's width, then left and right of it at its height.
  port->CopyBits(background_, p.x, p.y, p.x, p.y, p.width, v.y - p.y);
  // The lower strip begins where the view ends. With a panel from y 0, 400 high, and a view at y
  // 50, 300 high, it starts at 350 and is 400 - 350 = 50 high.
  port->CopyBits(background_, p.x, v.y + v.height, p.x, v.y + v.height, p.width, p.y + p.height - (v.y + v.height));
  port->CopyBits(background_, p.x, v.y, p.x, v.y, v.x - p.x, v.height);
  port->CopyBits(background_, v.x + v.width, v.y, v.x + v.width, v.y, p.x + p.width - (v.x + v.width), v.height);
}

// Stores the 3D view's rectangle and leaves the widget's own frame alone. A view smaller than the
// frame, or moved within it, turns the border on; a view equal to the frame turns it off.
void PlayfieldWidget::SetFrame(const RECT& rect) {
  if (SameRect(rect, view_)) return;
  view_ = rect;
  border_ = !SameRect(rect, GetFrame());
  InvalidateSelf();
}

void PlayfieldWidget::SetBorder(bool on) {
  if (on == border_) return;
  border_ = on;
  InvalidateSelf();
}

void PlayfieldWidget::OnCaptureGained(intptr_t) {
  capture_point = GuiPointerPosition();
  capture_start = true;
}

// The order of the cases matters: a help pick works even for a killed player, placing a building
// comes before the ready item, and a ready item takes the press before a shot or a selection can.
// What reaches the end is a double click on an object.
void PlayfieldWidget::OnLBTD(WIDGET_EVENT* event) {
  CheckChangedSelection();
  const int32_t mode = SIMULATION::command_mode;
  KV_JITTER* picked = pick_valid ? Resolved(SIMULATION::pointer_object) : nullptr;
  if (mode == 6 || mode == 7) {
    // The help pick: an object's inventory page.
    if (picked) {
      if (GAME_SCREEN* state = State()) state->SetMode(kViewInventory);
      // The mode was read before SetMode ran, so what is saved is the mode of the press, whatever
      // SetMode does to the command mode.
      SIMULATION::saved_command_mode = mode;
    }
    return;
  }
  // A killed player gives no orders, fires no shot and builds nothing until the next arrival.
  if (SIMULATION::IsLocalPlayerDown()) return;
  // Placing a building: the press confirms the proxy where it stands.
  if (mode == 2) {
    if (SIMULATION::build_proxy) SIMULATION::AttemptBuild(SIMULATION::build_proxy);
    return;
  }
  if (Resolved(GetReadyItem())) {
    const VECTOR4D ground(SIMULATION::pointer_point.x, SIMULATION::pointer_point.y, SIMULATION::pointer_point.z, 1.0);
    UseReadyItemByClick(pick_valid, picked ? SIMULATION::pointer_object : KV_REFERENCE(), ground);
    return;
  }
  auto* player = dynamic_cast<KV_AVATAR*>(Resolved(SIMULATION::local_player));
  const bool in_world = SIMULATION::IsInWorld();
  // Modes 2, 6 and 7 have already returned. With the attack key held or an own rover selected, the
  // press falls through to object clicks even during mouse look, so that rovers can be given
  // orders.
  if (!free_pointer && mode != 1 && mode != 3 && !AttackModeHeld() && !OwnRoverSelected()) {
    // Mouse look: the press fires.
    if (in_world && mode == 0 && player && Armed(*player)) {
      if (Resolved(player->GetWeapon())) player->PullTrigger();
      // The capture brings the button's release to this widget even when the pointer has left the
      // view, and OnLBTU then lets go of the trigger.
      SetCapture(0);
    }
    return;
  }
  if (!pick_valid) {
    if (in_world) {
      // With nothing picked there is no object to click, but the press can still start a selection
      // band, so its anchor is stored.
      press_point = GuiPointerPosition();
      SetCapture(0);
    }
    return;
  }
  const VECTOR4D point(SIMULATION::pointer_point.x, SIMULATION::pointer_point.y, SIMULATION::pointer_point.z, 1.0);
  // A double click goes on to the list code only when it hit an object; on bare ground it is
  // handled like a single click.
  if (!picked || !(event && (event->flags & kEventDoubleClick))) {
    if (!picked && !in_world) return;
    press_point = GuiPointerPosition();
    SetCapture(0);
    SIMULATION::HandleObjectClick(picked ? SIMULATION::pointer_object : KV_REFERENCE(), point,
                                  static_cast<uint16_t>(GetModifierKeys()));
    return;
  }
  // A double click on a built rover or building of the player's (or any in a special region, or
  // in the camp the player operates) shows it in its list.
  GAME_SCREEN* state = State();
  ControlPanel* control_panel = state ? state->GetControlPanel() : nullptr;
  if (!player || !control_panel || !picked->IsBuilt()) return;
  const uint16_t type = picked->GetId().GetType();
  if (type != OBJECT_TYPE_ROVER && type != OBJECT_TYPE_BUILDING) return;
  auto* region = dynamic_cast<KV_REGION*>(Resolved(SIMULATION::current_region));
  if (picked->GetOwnerId() == player->GetId() || IsSpecialRegion() ||
      (region && region->GetActingOwnerId() == player->GetId()))
    control_panel->ShowObject(SIMULATION::pointer_object);
}

void PlayfieldWidget::OnLBTU(WIDGET_EVENT*) {
  if (KV_JITTER* player = Resolved(SIMULATION::local_player)) {
    player->ReleaseTrigger(false);
    band_active = false;
    // With the flag cleared, OnMOVE does not pull the trigger again for a button that is already
    // up.
    trigger_released_off_view = false;
    ReleaseCapture();
  }
  CheckChangedSelection();
}

void PlayfieldWidget::OnRBTD(WIDGET_EVENT*) {
  GAME_SCREEN* state = State();
  // The ready item is dropped in every command mode, before the mode decides what else the right
  // button cancels.
  if (ControlPanel* control_panel = state ? state->GetControlPanel() : nullptr) control_panel->ClearReadyItem();
  if (band_active) {
    band_active = false;
    ReleaseCapture();
  }
  const int32_t mode = SIMULATION::command_mode;
  if (mode == 6 || mode == 7) {
    SIMULATION::ClearSelection();
    // The two help-pick modes each lead back to their own base mode: 6 to 0, and 7 to 1.
    SIMULATION::command_mode = mode == 6 ? 0 : 1;
    return;
  }
  if (mode == 2) {
    // Only a resolved proxy is put back on the grid; while the reference is still unresolved the
    // click does nothing more.
    if (SIMULATION::build_proxy.GetState() == KV_OBJECT_BASE::kResolved) {
      SIMULATION::ReplaceProxyOnGrid();
      RefreshPointerCursor();
    }
    return;
  }
  if (mode == 3) {
    // Cancels the pending order: the input state is emptied and the mode that was saved comes
    // back. The cursor is refreshed last because it depends on the mode.
    SIMULATION::command_input_state = 0;
    SIMULATION::command_mode = SIMULATION::saved_command_mode;
    RefreshPointerCursor();
    return;
  }
  KV_JITTER* picked = pick_valid ? Resolved(SIMULATION::pointer_object) : nullptr;
  const uint16_t type = picked ? picked->GetId().GetType() : 0;
  // A plain right click on an object of another type leaves the selection alone while the pointer
  // is free or the attack key is held: type 4 keeps it, type 3 clears it. A modifier key, or no
  // picked object, always clears it.
  if (GetModifierKeys() == 0 && (free_pointer || AttackModeHeld()) && picked && type != 2 && type != 3 && type != 12)
    return;
  SIMULATION::ClearSelection();
}

void PlayfieldWidget::OnMOVE(WIDGET_EVENT* event) {
  auto* player = dynamic_cast<KV_AVATAR*>(Resolved(SIMULATION::local_player));
  if (free_pointer || !player || !event) return;
  // The event's coordinates count from the widget's frame, while WidgetAtPoint compares with the
  // view in the owner's coordinates, so the frame's corner is added back.
  if (!WidgetAtPoint(POINT{event->x + GetFrame().x, event->y + GetFrame().y})) {
    player->ReleaseTrigger(false);
    trigger_released_off_view = true;
  } else if (trigger_released_off_view && SIMULATION::IsInWorld() && !SIMULATION::IsLocalPlayerDown() &&
             SIMULATION::command_mode == 0 && Armed(*player)) {
    trigger_released_off_view = false;
    player->PullTrigger();
    SetCapture(0);
  }
}

void PlayfieldWidget::OnDRAG(WIDGET_EVENT* event) {
  if (!free_pointer || !SIMULATION::IsInWorld()) return;
  if (capture_start) {
    capture_start = false;
    return;
  }
  const POINT pointer = GuiPointerPosition();
  // The pointer must move at least 10 pixels on one axis to start the band: from 100, 100 the
  // point 109, 109 does not start it, 110, 100 does. Once active, the band follows smaller
  // movements too.
  if (event && (event->flags & kEventLeftHeld) &&
      (std::abs(pointer.x - capture_point.x) > 9 || std::abs(pointer.y - capture_point.y) > 9)) {
    capture_point = pointer;
    band_active = true;
  }
  if (!band_active) return;
  SelectInBand(pointer);
}

void PlayfieldWidget::SelectInBand(POINT corner) {
  // The far corner stays inside the view (in screen units).
  // The HUD window that owns the playfield starts at the screen's origin.
  const RECT& view = view_;
  // The last column inside is x + width - 1: a view at 10 with width 100 limits the corner to 10
  // through 109.
  corner.x = std::clamp(corner.x, view.x, view.x + view.width - 1);
  corner.y = std::clamp(corner.y, view.y, view.y + view.height - 1);
  // The press may be at any corner of the band. A press at 200, 150 dragged to 120, 180 gives x
  // 120, y 150, width 80 and height 30.
  band = RECT{std::min(press_point.x, corner.x), std::min(press_point.y, corner.y), std::abs(corner.x - press_point.x),
              std::abs(corner.y - press_point.y)};
  auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
  if (!region) return;
  KV_JITTER* player = Resolved(SIMULATION::local_player);
  for (const KV_REFERENCE& member : region->objects) {
    KV_JITTER* object = Resolved(member);
    if (!object) continue;
    auto* actor = dynamic_cast<ACTOR*>(object->actor);
    int32_t bounds[4] = {0, 0, 0, 0};
    const bool overlaps = actor && actor->visible && DISPLAY::ProjectActorBounds(actor, bounds) &&
                          BandTakes(band, bounds);
    // Objects outside the band are deselected on each drag step, so a shrinking band lets go of
    // what it had taken. Objects selected before the press are let go too.
    if (!overlaps) {
      SIMULATION::DeselectObject(member);
      continue;
    }
    // The drag repeats this for the same objects, so those already selected are skipped; otherwise
    // they would be selected, and the sound played, again at each step.
    if (BandSelects(*object, player, region->GetId()) && !SIMULATION::selection.Contains(object->GetId())) {
      SIMULATION::SelectObject(member, true);
      if (object->GetId().GetType() == 3 && GlobalSoundManager) GlobalSoundManager->PlayEffect(78);
    }
  }
}

// Edges count, so touching is enough: a band at x 10 with width 20 takes an object whose bounds
// begin at 30, but not one that begins at 31.
bool BandTakes(const RECT& band, const int32_t bounds[4]) {
  // Bounds are left, top, right, bottom.
  return bounds[0] <= band.x + band.width && band.x <= bounds[2] && bounds[1] <= band.y + band.height &&
         band.y <= bounds[3];
}

// Keeps out the player himself, objects of types 14 and 15, and objects owned by the region
// itself. A null player is allowed: no object's address equals it.
bool BandSelects(const KV_JITTER& object, const KV_JITTER* player, const KV_OBJECT_ID& region) {
  const uint16_t type = object.GetId().GetType();
  if (&object == player || type == 15 || type == 14) return false;
  return !(object.GetOwnerId() == region);
}

bool PlayfieldWidget::CanAcceptDrop(void* payload, intptr_t value, POINT point) {
  // The general refusal stands until a branch below replaces it, so an early false never leaves
  // the code of a previous drag behind.
  drop_refusal = ERROR_GENERAL;
  // The border around a reduced view takes drops too: the frame, not the view rectangle. Where a
  // window lies over the frame (a list, a panel, a dialog) the point is the window's: what that
  // window refuses goes nowhere, it does not fall through to the ground behind it.
  if (!SIMULATION::IsInWorld() || !IsPlayfieldInputOn() || IsTradeSessionOpen() || !GetFrame().Contains(point) ||
      IsCoveredAt(point))
    return false;
  if (value == kDragPanel) {
    drop_refusal = 0;
    return true;
  }
  if (value == kTransiumDragKind) {
    const auto* transium = static_cast<const TRANSIUM_PAYLOAD*>(payload);
    KV_JITTER* source = transium && object_dictionary ? Resolved(object_dictionary->Find(transium->holder)) : nullptr;
    KV_JITTER* picked = pick_valid ? Resolved(SIMULATION::pointer_object) : nullptr;
    if (!source || !picked) return false;
    // Command mode 1 waives the distance. A refusal here still returns true: the drop is let
    // through so that OnDROP can play the reason instead of the drag ending in silence.
    if (!IsWithinRange(source, picked, 20.0) && SIMULATION::command_mode != 1) drop_refusal = kOutOfRange;
    else drop_refusal = picked->CanContainTransium(transium->amount);
    return true;
  }
  if (value == kDragObject) {
    KV_JITTER* object = UI_ItemSlot::DraggedObject(payload, value);
    if (!object) return false;
    // An item mounted in something else may be taken off only when CheckPlacement returns 0; an
    // item that is not embedded needs no such test.
    if (object->embedded_in) {
      drop_refusal = object->CheckPlacement();
      if (drop_refusal != 0) {
        KERNEL_LOG("Cannot remove embedded jitter " << object->GetId() << "\n");
        return false;
      }
    }
    drop_refusal = 0;
    return true;
  }
  return false;
}

void PlayfieldWidget::OnDROP(WIDGET_EVENT* event) {
  if (drop_refusal != 0) {
    SimulationHooks().shell->PlayErrorCode(drop_refusal, 127);
    return;
  }
  const intptr_t value = event ? event->value : 0;
  void* payload = GuiGetDragPayload();
  // The target is looked up again, because a new pick may have run, or the object gone, since
  // CanAcceptDrop was asked.
  KV_JITTER* picked = pick_valid ? Resolved(SIMULATION::pointer_object) : nullptr;
  if (value == kTransiumDragKind) {
    const auto* transium = static_cast<const TRANSIUM_PAYLOAD*>(payload);
    if (transium && transium->amount != 0)
      SIMULATION::MoveTransium(transium->holder, picked ? picked->GetId() : KV_OBJECT_ID(), transium->amount);
    return;
  }
  if (value == kDragPanel) {
    // A whole panel: its list's selected objects go into the picked object.
    auto* panel = dynamic_cast<UI_ObjectPanel*>(static_cast<WIDGET*>(payload));
    UI_ObjectList* list = panel ? panel->GetList() : nullptr;
    if (picked && list) {
      // Stowing works on the list's selection, so the selection may be cleared only afterwards.
      list->StowSelected(picked);
      list->ClearSelection();
    }
    return;
  }
  if (value != kDragObject) return;
  KV_JITTER* object = UI_ItemSlot::DraggedObject(payload, value);
  if (!object) return;
  if (picked) {
    if (GAME_SCREEN* state = State()) state->DropItemOnObject(KV_REFERENCE(object));
    return;
  }
  // Dropped on the ground: the ready item stops being ready, and on foot the item is put down
  // where the player stands.
  if (object == Resolved(GetReadyItem())) {
    if (GAME_SCREEN* state = State(); state && state->GetControlPanel()) state->GetControlPanel()->ClearReadyItem();
  }
  // In the other command modes a drop on the ground sends no command, though the ready item has
  // been cleared by then.
  if (SIMULATION::command_mode == 0)
    SIMULATION::SendObjectCommand(0, object->GetContainerId(), object->GetId(), VECTOR4D(0.0, 0.0, 0.0, 1.0));
}

// Tries to mount the item on the picked object first and falls back to stowing it inside. It
// returns silently when the target or item no longer resolves, or when nothing holds the item.
void DropItemOnPickedObject(ControlPanel* control_panel, const KV_REFERENCE& item) {
  KV_JITTER* target = pick_valid ? Resolved(SIMULATION::pointer_object) : nullptr;
  KV_JITTER* object = Resolved(item);
  if (!target || !object) return;
  const uint16_t t = target->GetId().GetType();
  const uint16_t type = object->GetId().GetType();
  const KV_REFERENCE holder = FindEquipmentContainer(object);
  if (!holder) return;
  const KV_REFERENCE on(target);
  // The distance runs from the item's holder, not from the item. A building is tested only in
  // command mode 0, and other kinds of target are not tested here at all.
  if ((t == OBJECT_TYPE_ROVER || (t == OBJECT_TYPE_BUILDING && SIMULATION::command_mode == 0)) &&
      !IsWithinRange(AsJitter(holder), target, 20.0)) {
    PlayDropError(kOutOfRange);
    return;
  }
  // UseReadyItemOn takes only the target and acts on the ready item, so the dragged item has to
  // become the ready one first.
  auto mount = [&](const KV_REFERENCE& where) {
    if (control_panel) control_panel->SetCurrentObject(item, false);
    UseReadyItemOn(where);
  };
  // A weapon or armor that the rover cannot mount may still travel as cargo: if CanContain gives
  // 0, control runs on to the stow command at the end. Only when both tests refuse does the drop
  // stop here.
  if (t == OBJECT_TYPE_ROVER && (type == OBJECT_TYPE_WEAPON || type == OBJECT_TYPE_ARMOR)) {
    const uint8_t embed = target->CanEmbed(item, 0);
    if (embed == 0) {
      mount(on);
      return;
    }
    const uint8_t contain = target->CanContain(item, 0);
    if (contain != 0) {
      // The embed refusal says more than the general one.
      PlayDropError(contain == ERROR_GENERAL ? embed : contain);
      return;
    }
  }
  if (type == OBJECT_TYPE_MODIFIER && (t == OBJECT_TYPE_BUILDING || t == OBJECT_TYPE_ROVER ||
                                       t == OBJECT_TYPE_WEAPON || t == OBJECT_TYPE_ARMOR)) {
    const uint8_t embed = target->CanEmbed(item, 0);
    if (embed == 0) {
      mount(on);
      return;
    }
    // Code 23 means the modifier belongs on the target's weapon, so the mount goes there. Other
    // embed refusals are not spoken; the modifier falls through to the stow test.
    if (embed == kGoesToTheWeapon && (t == OBJECT_TYPE_ROVER || t == OBJECT_TYPE_BUILDING)) {
      mount(WeaponForModifier(target, item));
      return;
    }
  }
  const uint8_t contain = target->CanContain(item, 0);
  // Command 1 puts the item into the target. On success the call after it receives 0 and stays
  // silent.
  if (contain == 0) SIMULATION::SendObjectCommand(1, target->GetId(), object->GetId(), VECTOR4D(0.0, 0.0, 0.0, 1.0));
  PlayDropError(contain);
}

// ---- the pointer modes and the cursor ----

POINT MouseLookCentre() {
  // Converts the view's centre from GUI units to frame pixels. On a display twice as wide as the
  // GUI screen, a centre at x 320 becomes 640. Multiplying before dividing keeps the integer
  // division from losing the scale.
  const RECT view = GetViewSizeRect();
  return POINT{(view.x + view.width / 2) * GuiDisplayWidth() / kGuiScreenWidth,
               (view.y + view.height / 2) * GuiDisplayHeight() / kGuiScreenHeight};
}

void SetFreePointer(bool on) {
  GAME_SCREEN* state = State();
  // Mouse look is possible only in the first-person and camp views; in the others a request for it
  // still yields a free pointer. Without a game screen the request is taken as it is.
  const bool value =
      !state || current_view_mode == kViewFirstPerson || current_view_mode == kViewCamp ? on : true;
  if (value == free_pointer) return;
  free_pointer = value;
  RefreshPointerCursor();
  if (!free_pointer) {
    // Mouse look starts at the view's centre; hover follows the pointer there.
    PutPointerAt(MouseLookCentre());
  }
}

void UpdateMouseLook(bool reset) {
  // The pointer and the reference point in the frame's pixels.
  float* reference = mouse_look_reference;
  const POINT centre = MouseLookCentre();
  if (reference[0] == -1.0f && reference[1] == -1.0f) {
    // The first step measures from the view's centre, where mouse look put the pointer.
    reference[0] = static_cast<float>(centre.x);
    reference[1] = static_cast<float>(centre.y);
  }
  const POINT pointer = GuiPointerPixelPosition();
  const float p[2] = {static_cast<float>(pointer.x), static_cast<float>(pointer.y)};
  // A reset moves the reference onto the pointer, so the motion below comes out as zero and the
  // view does not jump.
  if (reset) {
    reference[0] = p[0];
    reference[1] = p[1];
  }
  // The motion in the screen's pixels: the frame's pixels times the screen's pixels each one
  // covers, so that the same motion of the mouse turns the view as far in every frame size, in a
  // window and full screen.
  const double screen_pixels = DISPLAY::GetViewScale();
  const float dx = static_cast<float>((p[0] - reference[0]) * screen_pixels);
  const float dy = static_cast<float>((p[1] - reference[1]) * screen_pixels);
  auto* player = dynamic_cast<KV_JITTER*>(SIMULATION::local_player.Get());
  if ((dx != 0.0f || dy != 0.0f) && player) {
    const double sensitivity = GetMouseSensitivity();
    // At sensitivity 1, a motion of 100 screen pixels changes the heading by 100 * 0.00015 =
    // 0.015. The pitch below uses the same factor, with the player's sign setting, and changes
    // only in modes 0 and 1.
    player->orientation.y -= sensitivity * dx * 0.00015;
    const int32_t mode = SIMULATION::command_mode;
    if (mode == 0 || mode == 1)
      SIMULATION::camera_pitch += sensitivity * dy * 0.00015 * player_tuning.mouse_y_sign;
  }
  // In full screen the next step measures from the centre again, which is right only if the
  // pointer is put back there between steps. In a window it measures from where the pointer is
  // now.
  if (DISPLAY::IsFullScreen()) {
    reference[0] = static_cast<float>(centre.x);
    reference[1] = static_cast<float>(centre.y);
  } else {
    reference[0] = p[0];
    reference[1] = p[1];
  }
}

void ShowTooltip(const char* text) {
  TOOLTIP_BOX* box = USER_INTERFACE::GetTooltipBox();
  CRendererDrawPort* port = USER_INTERFACE::GetScreenDrawPort();
  if (!box || !text) return;
  const POINT p = GetMousePosition();
  if (tooltip_shown) box->Hide();
  box->SetText(text, 15, 0x80ED80, port ? port->GetFont() : nullptr, 2);
  // The box is placed by its centre, so half sizes are used. For a box 100 wide, hx is 50 and the
  // side changes at 2 * (315 - 50) = 530: a pointer at 400 puts the centre at 455, one at 531 puts
  // it at 479.
  const int32_t hx = box->GetWidth() / 2, hy = box->GetHeight() / 2;
  // Left of the pointer on the right half of the screen, else right of it.
  int32_t x = p.x > 2 * (315 - hx) ? p.x - hx - 2 : p.x + hx + 5;
  // std::clamp needs its lower bound not to exceed the upper one. For a box 630 wide the upper
  // bound would be 315 against a lower one of 325, so std::max raises it to 325.
  x = std::clamp(x, hx + 10, std::max(hx + 10, 630 - hx));
  const int32_t y = std::clamp(p.y + hy + 4, hy + 10, std::max(hy + 10, 437 - hy));
  box->SetPosition(POINT{x, y});
  box->Show();
  tooltip_shown = true;
}

void HideTooltip() {
  if (!tooltip_shown) return;
  if (TOOLTIP_BOX* box = USER_INTERFACE::GetTooltipBox()) box->Hide();
  tooltip_shown = false;
}

bool IsTooltipShown() { return tooltip_shown; }

bool IsPlayfieldInputOn() {
  GAME_SCREEN* state = State();
  return state && state->TakesPointerIn3D();
}

void RefreshPointerCursor() {
  // Without a game screen the position tests are skipped and the cursor follows the command mode
  // alone.
  if (GAME_SCREEN* state = State()) {
    const POINT pointer = GuiPointerPosition();
    // A window in front of the game screen (the options window, its question box) takes the
    // pointer wherever it lies: the pointer is on the playfield only while the playfield's own
    // window is the active one.
    PlayfieldWidget* playfield = state->GetPlayfield();
    if (!state->TakesPointerIn3D() || !playfield || playfield->GetWindow() != GuiGetActiveWindow() ||
        !Inside(playfield->GetViewRect(), pointer)) {
      SetCursorMode(4);
      return;
    }
  }
  const int32_t mode = SIMULATION::command_mode;
  if (mode == 3) SetCursorMode(0);
  else if (mode == 6 || mode == 7) SetCursorMode(31);
  else SetCursorMode(free_pointer ? 0 : 1);
}

// Picks the cursor for an order and returns -1 when the present one should stay. States 1 to 5
// share their cursors with 10 to 14: the even number over a pick, the next odd one without.
int OrderCursor(int32_t* command_state, bool pick, uint16_t target_type, bool hostile, bool own) {
  switch (*command_state) {
    case 1: case 10: return pick ? 16 : 17;
    case 2: case 11: return pick ? 18 : 19;
    case 3: case 12: return pick ? 20 : 21;
    case 4: case 13: return pick ? 22 : 23;
    case 5: case 14: return pick ? 24 : 25;
    case 6: return hostile ? 29 : 15;
    case 7: return hostile ? 14 : 15;
    // These two states switch with what lies under the pointer, so the caller's state is rewritten
    // too. Bare ground and type 2 make it 9, types 1 and 3 make it 8; an own object of type 2, for
    // instance, gives state 9 and cursor 28.
    case 8: case 9:
      if (target_type == 0 && pick) {
        *command_state = 9;
        return 28;
      }
      if (target_type == 1) {
        *command_state = 8;
        return hostile ? 27 : 28;
      }
      if (target_type == 2) {
        *command_state = 9;
        return own ? 28 : 27;
      }
      if (target_type == 3) {
        *command_state = 8;
        return own ? 26 : 27;
      }
      return -1;
    default: return -1;
  }
}

void UpdatePlayfieldCursor() {
  GAME_SCREEN* state = State();
  if (!state || !state->TakesPointerIn3D() || !state->GetPlayfield()) return;
  // Over the 3D view, or over a row of the comm panel's object list.
  UI_ObjectPanel* marked_row = MarkedRow(state);
  const bool hover = GuiGetHoverWidget() == state->GetPlayfield();
  if (!hover && !marked_row) return;
  // The control panel can lie over the view, and its own cursor must not be overwritten there.
  if (state->GetControlPanel() && HitTestWindow(state->GetControlPanel())) return;
  KV_JITTER* picked = pick_valid ? Resolved(SIMULATION::pointer_object) : nullptr;
  KV_JITTER* player = Resolved(SIMULATION::local_player);
  const int32_t mode = SIMULATION::command_mode;
  if (mode == 6 || mode == 7) {
    SetCursorMode(picked ? 31 : 32);
    return;
  }
  if (mode == 3) {
    uint16_t type = 0;
    bool hostile = false, own = false;
    if (picked) {
      type = picked->GetId().GetType();
      hostile = player && picked->IsHostile(player);
      own = player && picked->GetOwnerId() == player->GetId();
    } else if (KV_JITTER* row_object = marked_row ? marked_row->GetObject() : nullptr) {
      // With nothing picked in the world, the marked row's object stands in as the target. It
      // counts as the player's own and as not hostile.
      type = row_object->GetId().GetType();
      own = true;
    }
    const int cursor = OrderCursor(&SIMULATION::command_input_state, pick_valid, type, hostile, own);
    if (cursor >= 0) SetCursorMode(cursor);
    return;
  }
  if (mode == 2) {
    // Placing: the fit cursor while the grid takes the proxy's footprint under the pointer (off a
    // relocated building's old squares, as the confirmation tests it) and nothing stands in its way.
    auto* proxy = dynamic_cast<KV_BUILDING*>(Resolved(SIMULATION::build_proxy));
    if (!proxy) return;
    auto* moved = dynamic_cast<KV_BUILDING*>(Resolved(SIMULATION::relocation_proxy));
    int cursor = pick_valid && PlacementFits(SIMULATION::grid, *proxy, moved) ? 7 : 8;
    // Terrain has the last word: a footprint that the grid accepts still gets cursor 8 when
    // PlaceOnTerrain returns anything but 0.
    if (proxy->PlaceOnTerrain(proxy->position) != 0) cursor = 8;
    SetCursorMode(cursor);
    return;
  }
  if (KV_JITTER* item = Resolved(GetReadyItem())) {
    const VECTOR4D ground(SIMULATION::pointer_point.x, SIMULATION::pointer_point.y, SIMULATION::pointer_point.z, 1.0);
    const int cursor =
        ReadyItemCursor(item, pick_valid, picked, player, ground, marked_row ? marked_row->GetObject() : nullptr);
    if (cursor >= 0) SetCursorMode(cursor);
    return;
  }
  // The help pick, orders and a ready item can also aim at a row of the comm panel's list. The
  // modes below concern the 3D view alone.
  if (!hover) return;
  if (mode == 5) {
    SetCursorMode(3);
    return;
  }
  CheckChangedSelection();
  auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
  const bool foreign = player && region && player->_Corporation != region->corporation;
  const POINTER_CURSOR choice = FreeModeCursor(OwnRoverSelected(), pick_valid, picked, player,
                                               free_pointer || AttackModeHeld(),
                                               foreign && IsOutsidePerimeter());
  SetCursorMode(choice.cursor);
  if (choice.ground_marker) {
    ground_marker_wanted = true;
    ground_marker = SIMULATION::pointer_point;
  }
}

POINTER_CURSOR FreeModeCursor(bool own_rover_selected, bool pick, KV_JITTER* picked, KV_JITTER* player,
                              bool selector, bool foreign_outside) {
  // Hostility is tested before the type, so a hostile rover gives the attack cursor 29 and no
  // marker, while another rover gives cursor 0 with a marker.
  if (own_rover_selected) {
    // The rover cursors: attack, follow a rover, pick up an item, or move there.
    if (pick && picked) {
      const uint16_t type = picked->GetId().GetType();
      if (player && picked->IsHostile(player)) return {29, false};
      if (type == OBJECT_TYPE_ROVER) return {0, true};
      if (type == OBJECT_TYPE_WEAPON || type == OBJECT_TYPE_ARMOR) return {30, false};
      return {13, type != OBJECT_TYPE_BUILDING};
    }
    return {13, true};
  }
  if (selector) return {0, false};
  return {foreign_outside ? 33 : 1, false};
}

// Hands the marker out once and clears the request, so it stays on the ground only while
// UpdatePlayfieldCursor keeps asking for it. On false, the caller's point is left unchanged.
bool TakeGroundMarker(VECTOR4D* point) {
  if (!ground_marker_wanted) return false;
  ground_marker_wanted = false;
  *point = ground_marker;
  return true;
}

// The filter for the pick's line of sight: the local player and objects of type 11 cannot be
// picked.
bool IsPickable(KV_JITTER* object) {
  if (!object) return false;
  if (object == Resolved(SIMULATION::local_player)) return false;
  return object->GetId().GetType() != 11;
}

void PointerWorldSegment(float start[3], float end[3]) {
  // The pointer relative to the 3D view, turned into a ray from the camera to the far plane.
  const POINT pointer = GuiPointerPosition();
  const RECT view = GetViewSizeRect();
  double origin[4];
  DISPLAY::ScreenToWorldRay(pointer.x - view.x, pointer.y - view.y, origin, end);
  // The ray's origin comes back in doubles with four components; only x, y and z are kept, as
  // floats. The far end was already written straight into the caller's array.
  for (int k = 0; k < 3; ++k) start[k] = static_cast<float>(origin[k]);
}

void RunPlayfieldPick() {
  float near_point[3], far_point[3];
  PointerWorldSegment(near_point, far_point);
  const VECTOR4D start(near_point[0], near_point[1], near_point[2], 1.0);
  const VECTOR4D end(far_point[0], far_point[1], far_point[2], 1.0);
  KV_REFERENCE object;
  VECTOR4D point = SIMULATION::pointer_point;
  pick_valid = SCENE::Global().LineOfSight(
      start, end, [](KV_JITTER* candidate, void*) { return IsPickable(candidate); }, nullptr, object, point);
  // A miss clears the object but keeps the last point that was hit, so pointer_point alone does
  // not tell whether it is current; pick_valid does.
  SIMULATION::pointer_object = pick_valid ? object : KV_REFERENCE();
  if (pick_valid) SIMULATION::pointer_point = point;
}

int ReadyItemCursor(KV_JITTER* item, bool pick, KV_JITTER* picked, KV_JITTER* player, const VECTOR4D& ground,
                    KV_JITTER* marked) {
  if (!item) return -1;
  const uint16_t type = item->GetId().GetType();
  // The test spans a range of type constants, so it depends on their order: those between weapon
  // and armor are included.
  if (type >= OBJECT_TYPE_WEAPON && type <= OBJECT_TYPE_ARMOR) {
    // Mounting: the target's acceptance test (23: onto its weapon) and the item's reach.
    auto takes = [&](KV_JITTER* target) {
      const uint8_t answer = target->CanEmbed(KV_REFERENCE(item), 0);
      return answer == 0 || answer == kGoesToTheWeapon;
    };
    // A target in the world must accept the item and lie within 20 of it. A marked row is asked
    // only for acceptance, not for distance, and only when no object is picked.
    if (pick && picked) return takes(picked) && IsWithinRange(item, picked, 20.0) ? 9 : 10;
    return marked && takes(marked) ? 9 : 10;
  }
  if (type != OBJECT_TYPE_GEAR) return -1;
  const auto* gear = dynamic_cast<const KV_GEAR*>(item);
  const uint8_t kind = gear ? gear->gearType : 0;
  const double range = static_cast<double>(item->range);
  // Gear is measured from the player with the item's own range, unlike mounting, which measures 20
  // from the item.
  const bool in_range = picked && IsWithinRange(player, picked, range);
  const uint16_t picked_type = picked ? picked->GetId().GetType() : 0;
  const bool unit = picked_type == OBJECT_TYPE_BUILDING || picked_type == OBJECT_TYPE_ROVER ||
                    picked_type == OBJECT_TYPE_GHOST;
  switch (kind) {
    case 2: {
      // The siphon: wells and silos of the player's own or of another corporation.
      const auto* building = dynamic_cast<const KV_BUILDING*>(picked);
      const bool store = building && (building->_building_type == BUILDING_TRANSIUM_WELL ||
                                      building->_building_type == BUILDING_TRANSIUM_SILO);
      const bool whose =
          player && picked && (picked->GetOwnerId() == player->GetId() || picked->_Corporation != player->_Corporation);
      return pick && store && whose && in_range ? 11 : 12;
    }
    case 3: case 8: return pick && unit && in_range ? 5 : 6;
    case 7: return pick && player && unit && picked->_Corporation != player->_Corporation && in_range ? 11 : 12;
    // This kind works only on bare ground: an object under the pointer gives cursor 12 even when
    // it is in range.
    case 14: return pick && !picked && player && IsWithinOwnerRange(player, ground, range) ? 11 : 12;
    default: {
      // Other gear accepts an object or the ground, each with its own range test. The ground
      // counts only when no object is picked, so an object out of range is not replaced by the
      // ground beneath it.
      const bool ground_in_range = !picked && player && IsWithinOwnerRange(player, ground, range);
      return pick && (in_range || ground_in_range) ? 11 : 12;
    }
  }
}

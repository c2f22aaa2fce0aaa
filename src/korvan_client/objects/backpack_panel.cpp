/*
 * Lays the player's backpack panel out once, in the constructor, and afterwards swaps or refreshes
 * what it shows. ReloadPlayer and ClearPlayer change the object behind it, while a binding to the
 * player's content set leads to Notification0, which refills the weapon and armor boxes. Clicks on
 * the two transium buttons are caught in DispatchEvent and handed to the game screen; other events
 * take the usual panel route.
 */
#include "korvan_client/objects/backpack_panel.h"

#include "gui/buttons.h"
#include "gui/pixel_map.h"
#include "korvan_client/simulation/world.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/objects/item_slot.h"
#include "korvan_client/objects/object_list.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/objects/stat_widgets.h"
#include "korvan_client/objects/transium_widgets.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_datatype/kv_set.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/jitter.h"

namespace {
constexpr const char* kButtonArt = "art\\tu_buttons.bmp";

// Gives the empty id for a reference that is not resolved, so a box is cleared instead of pointing
// at an object that cannot be looked up yet.
KV_OBJECT_ID ResolvedId(const KV_REFERENCE& object) {
  return object.GetState() == KV_OBJECT_BASE::kResolved ? object.GetId() : KV_OBJECT_ID();
}

// A button of the strip: its column, the normal look at the top, pressed 11 lower, hover 22
// lower and disabled 33 lower.
BitmapButton* StripButton(UI_ObjectPanel* panel, const RECT& frame, PIXEL_MAP* art, int32_t column, const char* hint,
                          intptr_t command) {
  return new BitmapButton(panel, frame, art, POINT{column, 0}, POINT{column, 22}, POINT{column, 11},
                          POINT{column, 11}, POINT{column, 33}, hint, panel->InputFace(), command);
}
}  // namespace

BackpackPanel::BackpackPanel(const KV_OBJECT_ID& id, bool compact, UI_ObjectList* list, const RECT& frame,
                             EVENT_HANDLER* listener, intptr_t value)
    : UI_ObjectPanel(id, compact, false, list->GetSequence(), list, frame, listener, value, false) {
  // Paired with ReleaseSmallItemIcons in the destructor; keep the two calls balanced.
  LoadSmallItemIcons();
  EVENT_HANDLER* sink = InputFace();
  const int32_t w = frame.width, h = frame.height;
  const int32_t y0 = compact_ ? 18 : 14, row = compact_ ? 15 : 11;
  stat_rows_[0] = new UI_CapacityStat(this, RECT{3, y0, 67, row}, sink, 0, true);
  stat_rows_[1] = new UI_HitPointsStat(this, RECT{3, y0 + 12, 30, row}, sink, 0);
  stat_rows_[2] = new UI_FirmPointsStat(this, RECT{59, y0 + 12, 30, row}, sink, 0);
  row_count_ = 3;
  // The hit-point row stands in both arrays: one widget behind two pointers, so it must not be
  // deleted through each.
  extra_widgets_[0] = stat_rows_[1];
  extra_widgets_[2] = new UI_HitPointBar(this, RECT{w - 12, 2, 12, h - 2}, sink, 0);
  // The player's transium shows even at 0.
  transium_item_ = new TransiumItem(id, 3, this, RECT{3, y0 + 26, w - 61, 39}, sink, 0);
  transium_item_->SetVisible(true, true);
  // The boxes hang from the icon's frame: weapon directly beneath it, armor another 34 down.
  // Moving the icon later does not move them.
  const RECT slot = icon_slot_->GetFrame();
  weapon_slot_ = new UI_ActiveItemSlot(UI_ActiveItemSlot::kWeapon, KV_OBJECT_ID(), nullptr, this,
                                       RECT{slot.x, slot.Bottom(), 45, 34}, sink, 0);
  armor_slot_ = new UI_ActiveItemSlot(UI_ActiveItemSlot::kArmor, KV_OBJECT_ID(), nullptr, this,
                                      RECT{slot.x, slot.Bottom() + 34, 45, 34}, sink, 0);
  button_art_ = KV_LoadDialogArt(USER_INTERFACE::GetScreenDrawPort(), kButtonArt);
  // Buttons are placed from the bottom edge: at a height of 100 the gauge is 98 tall and the
  // buttons run from 82 to 93.
  const int32_t gauge = h - 2;
  remove_button_ = StripButton(this, RECT{3, gauge - 16, 26, 11}, button_art_, 0, "Remove TU from Backpack",
                               kRemoveCommand);
  add_button_ = StripButton(this, RECT{29, gauge - 16, 26, 11}, button_art_, 26, "Add TU to Backpack", kAddCommand);
  // With both heights equal to the frame's, collapsing and expanding cannot change the size that
  // MeasureHeight reports.
  collapsed_height_ = expanded_height_ = h;
  SetHeight(h);
  // Watching covers later changes; the direct call fills the boxes with what the player carries
  // now. Both slots must exist by this point, as Notification0 uses them unchecked.
  WatchReadyItems();
  Notification0();
  InvalidateSelf();
}

BackpackPanel::~BackpackPanel() {
  // The binding goes first, so no equipment change is reported to a panel that is being taken
  // apart.
  notify_bindings_[0].SetSubject(REF_HANDLE<OBSERVABLE>());
  // The buttons draw from the strip: they go before it.
  delete add_button_;
  delete remove_button_;
  add_button_ = remove_button_ = nullptr;
  delete button_art_;
  ReleaseSmallItemIcons();
}

// Deliberately empty: the positions given in the constructor stand.
void BackpackPanel::LayoutRows() {}

// Binds to the changes of the player's content set. With no player, an unresolved one or no set,
// the empty subject ends the earlier watch, so a former player's changes no longer arrive.
void BackpackPanel::WatchReadyItems() {
  KV_JITTER* player = GetObject();
  KV_SET* ready = player && main_.GetState() == KV_OBJECT_BASE::kResolved ? player->GetContentSet() : nullptr;
  notify_bindings_[0].SetSubject(ready ? ready->changes : REF_HANDLE<OBSERVABLE>());
}

void BackpackPanel::Notification0() {
  KV_JITTER* player = GetObject();
  armor_slot_->AssignFromReference(player ? ResolvedId(player->GetArmor()) : KV_OBJECT_ID());
  weapon_slot_->AssignFromReference(player ? ResolvedId(player->GetWeapon()) : KV_OBJECT_ID());
}

void BackpackPanel::ReloadPlayer() {
  const KV_OBJECT_ID id = SIMULATION::local_player ? SIMULATION::local_player.GetId() : KV_OBJECT_ID();
  KV_REFERENCE player = id.IsEmpty() || !object_dictionary ? KV_REFERENCE() : object_dictionary->Find(id);
  // This must come before WatchReadyItems and Notification0, which both read the player through
  // GetObject. An empty id or a missing dictionary leaves the panel without an object.
  SetMainObject(player);
  members_.Empty();
  members_.Insert(player);
  transium_item_->SetObject(id);
  WatchReadyItems();
  Notification0();
  OnObjectChanged();
  InvalidateSelf();
}

void BackpackPanel::ClearPlayer() {
  // Stops watching before the player is let go, so his set cannot refill the boxes emptied below.
  notify_bindings_[0].SetSubject(REF_HANDLE<OBSERVABLE>());
  SetMainObject(KV_REFERENCE());
  members_.Empty();
  armor_slot_->AssignFromReference(KV_OBJECT_ID());
  weapon_slot_->AssignFromReference(KV_OBJECT_ID());
  transium_item_->ReleaseObject();
  InvalidateSelf();
}

void BackpackPanel::UpdateTransiumButtons() {
  // Both buttons follow this one answer, and a button is touched just when its state differs, so
  // frequent calls cost little.
  const bool enabled = SIMULATION::IsOperatingRegion();
  for (BitmapButton* button : {add_button_, remove_button_})
    if (button->IsEnabled() != enabled) button->SetEnabled(enabled, true);
}

void BackpackPanel::OnLBTD(WIDGET_EVENT* event) {
  if (!SIMULATION::IsInWorld()) return;
  // A copy is recoded, so the caller's event keeps its own code.
  WIDGET_EVENT deselect = *event;
  deselect.code = kEventDSEL;
  HandleEvent(&deselect);
  KV_JITTER* player = GetObject();
  SIMULATION::HandleObjectClick(main_, player ? player->position : VECTOR4D(0, 0, 0, 1), 0);
}

void BackpackPanel::DispatchEvent(WIDGET_EVENT* event) {
  // The null test matters: the button pointers start out null, so an event without a source would
  // otherwise match them.
  if (event->code == kEventVAL0 && event->source && (event->source == add_button_ || event->source == remove_button_)) {
    GAME_SCREEN* state = GameScreen();
    // Without a game screen the click is used up here and does not reach the base panel.
    if (!state) return;
    if (event->source == add_button_)
      state->SuckTransium();
    else
      state->UnSuckTransium();
    return;
  }
  UI_ObjectPanel::DispatchEvent(event);
}

/*
 * Runs one row of an object list, which can stand for several objects at once under a single name
 * with a count. One of them, the main member, supplies the name, the icon and the state tests; it
 * is watched through the panel's own subject, the others through one binding each. Their changes
 * reach OnObjectChanged, which either refreshes the row or marks it for removal, and the row then
 * goes only when its icon slot reports back through DispatchEvent. Adding, removing and offering
 * members may each hand the main role to another member, so the two ways of watching must be kept
 * in step.
 */
#include "korvan_client/objects/object_panel.h"

#include <string>

#include "gui/interface_fonts.h"
#include "gui/pixel_map.h"
#include "korvan_client/simulation/world.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/ui/view_mode.h"
#include "korvan_client/objects/item_slot.h"
#include "korvan_client/objects/object_list.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/objects/stat_widgets.h"
#include "korvan_client/objects/transium_widgets.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/prototype.h"

namespace {

// The object of an id in the process's dictionary (none for the empty id or without one).
KV_REFERENCE FindObject(const KV_OBJECT_ID& id) {
  if (id.IsEmpty() || !object_dictionary) return KV_REFERENCE();
  return object_dictionary->Find(id);
}

// An empty reference is never the player, even while local_player is itself empty.
bool IsLocalPlayer(const KV_REFERENCE& object) { return object && object == local_player; }

// The cast yields null for an empty reference or for an object that can't be observed. The handle
// is then empty, the same value the destructor passes to SetSubject to stop watching.
REF_HANDLE<OBSERVABLE> Observed(const KV_REFERENCE& object) {
  return REF_HANDLE<OBSERVABLE>(dynamic_cast<OBSERVABLE*>(object.Get()));
}

}  // namespace

// All five states take the same point (16, 21) of the art, so the button's picture doesn't change
// with its state. The panel's Draw copies the arrow for expanded or contracted over it.
UI_ExpandButton::UI_ExpandButton(UI_ObjectPanel* panel, PIXEL_MAP* record_art)
    : BitmapButton(panel, RECT{0, 0, 16, 11}, record_art, POINT{16, 21}, POINT{16, 21}, POINT{16, 21},
                   POINT{16, 21}, POINT{16, 21}, "Expand/Contract Record", panel->InputFace(), kCommand) {
  SetHitInsets(4, 4, 6, 10);
}

UI_ObjectPanel::UI_ObjectPanel(const KV_OBJECT_ID& id, bool compact, bool offer_list, int32_t sequence,
                               UI_ObjectList* list, const RECT& frame, EVENT_HANDLER* listener, intptr_t value,
                               bool indented)
    : ListRow(list, frame, listener, value), list_(list) {
  notify_bindings_[0].Bind(this, &UI_ObjectPanel::Notification0);
  notify_bindings_[1].Bind(this, &UI_ObjectPanel::Notification1);
  main_ = FindObject(id);
  members_.Insert(main_);
  compact_ = compact;
  offer_list_ = offer_list;
  sequence_ = sequence;
  SetSubject(Observed(main_));
  KV_JITTER* object = AsJitter(main_);
  // Kept for the row's whole life: OnObjectChanged compares the object's present state with it,
  // and Draw marks the icon when it is false. An id that finds no jitter counts as not built.
  built_when_created_ = object && object->IsBuilt();

  // Paired with ReleasePdaArt in the destructor; Draw takes its pictures from this shared art.
  AcquirePdaArt();
  record_art_ = GetRecordArt(false);
  expand_button_ = new UI_ExpandButton(this, record_art_);
  expand_button_->SetVisible(false, false);

  // The slot's rectangle is relative to the panel; Draw moves it by the frame's origin when it
  // needs the place on the port.
  RECT slot;
  if (compact_) {
    icon_ = GetItemIcon(id.GetType());
    slot = RECT{0, 0, 16, 16};
    expanded_ = true;
  } else {
    PROTOTYPE* prototype = object ? object->GetPrototype() : nullptr;
    const char* ui_icon = prototype ? prototype->Get("ui_icon") : nullptr;
    icon_ = ui_icon ? LoadIconByName(ui_icon) : nullptr;
    slot = RECT{frame.width - 47, 2, 45, 34};
  }
  indent_ = indented ? 5 : 0;
  // The player's own row always takes indent 11, whatever indented says. In a frame 200 wide its
  // slot starts at 200 - 47 - 11 = 142, against 148 for another indented row and 153 for a plain
  // one.
  if (IsLocalPlayer(main_)) {
    indent_ = 11;
    slot.x -= indent_;
    icon_slot_ = new UI_PlayerSlot(this, slot, id, icon_, InputFace(), kSlotCommand);
  } else {
    slot.x -= indent_;
    icon_slot_ = new UI_ItemSlot(this, slot, id, icon_, compact_, offer_list_, InputFace(), kSlotCommand);
  }
  SetHeight(kHeight);
}

UI_ObjectPanel::~UI_ObjectPanel() {
  ReleasePdaArt();
  // Only the icon loaded by name for a full row belongs to the panel. A compact row's icon comes
  // from GetItemIcon and must not be deleted here.
  if (!compact_) delete icon_;
  icon_ = nullptr;
  SetSubject(REF_HANDLE<OBSERVABLE>());
  main_ = KV_REFERENCE();
  member_bindings_.clear();
  members_.Empty();
  offered_.Empty();
}

KV_JITTER* UI_ObjectPanel::GetObject() const { return AsJitter(main_); }

// Keeps the reference, the watched subject and the slot's id in step, but leaves member_bindings_
// alone. A caller must drop the new main's binding itself, and give the old main one if it stays a
// member.
void UI_ObjectPanel::SetMainObject(const KV_REFERENCE& member) {
  main_ = member;
  SetSubject(Observed(main_));
  if (icon_slot_) icon_slot_->SetObject(main_ ? main_.GetId() : KV_OBJECT_ID());
}

// An id the dictionary can't find, or one already in the row, changes nothing, so the count in the
// name stays right.
void UI_ObjectPanel::AddMember(const KV_OBJECT_ID& id) {
  KV_REFERENCE member = FindObject(id);
  if (!member || members_.Contains(id)) return;
  members_.Insert(member);
  stacked_ = true;
  auto binding = std::make_unique<CommandBinding>(this, &UI_ObjectPanel::OnObjectChanged);
  binding->SetSubject(Observed(member));
  member_bindings_[id] = std::move(binding);
  // Only the count in the title changes, so the strip left of the slot, 11 high, is enough to
  // redraw.
  InvalidateRect(RECT{frame_.x, frame_.y, icon_slot_ ? icon_slot_->GetFrame().x : frame_.width, 11});
}

void UI_ObjectPanel::RemoveMember(const KV_OBJECT_ID& id) {
  if (!members_.Contains(id)) return;
  member_bindings_.erase(id);
  // Settled before the erasing below, while main_ still tells which member it was.
  const bool was_main = main_ && main_.GetId() == id;
  if (was_main) SetSubject(REF_HANDLE<OBSERVABLE>());
  members_.Erase(id);
  offered_.Erase(id);
  if (was_main) {
    // A row that loses its last member isn't deleted here; it stays with an empty main and an
    // empty slot.
    if (members_.IsEmpty()) {
      main_ = KV_REFERENCE();
      if (icon_slot_) icon_slot_->SetObject(KV_OBJECT_ID());
    } else {
      // The new main member is watched through the panel itself, not a member binding.
      const KV_REFERENCE first = *members_.begin();
      member_bindings_.erase(first.GetId());
      SetMainObject(first);
    }
  }
  // From two members down to one, the name loses its " x 2" and shows no count.
  if (members_.Size() <= 1) stacked_ = false;
  InvalidateSelf();
}

void UI_ObjectPanel::RemoveMissingMembers(const KV_SET& present) {
  // The ids are gathered first because RemoveMember erases from the very set this loop walks.
  std::vector<KV_OBJECT_ID> missing;
  for (const KV_REFERENCE& member : members_)
    if (!present.Contains(member.GetId())) missing.push_back(member.GetId());
  for (const KV_OBJECT_ID& id : missing) RemoveMember(id);
}

void UI_ObjectPanel::RefreshOffered() {
  // Works on a copy, since on an offer list the loop below erases from members_ itself.
  std::vector<KV_REFERENCE> all(members_.begin(), members_.end());
  for (const KV_REFERENCE& member : all) {
    KV_JITTER* object = AsJitter(member);
    const bool marked = object && object->transaction != 0;
    // An offer list keeps as members only the objects with a transaction. Any other list keeps all
    // its members and notes those with a transaction in offered_.
    KV_SET& kept = offer_list_ ? members_ : offered_;
    if (marked)
      kept.Insert(member);
    else
      kept.Erase(member.GetId());
  }
  // The first member not offered becomes the main one. With A (main), B and C in that order and A
  // offered, B takes over; if all three are offered the loop finds none and A stays.
  for (const KV_REFERENCE& member : members_) {
    if (offered_.Contains(member.GetId())) continue;
    if (!(member == main_)) {
      // The two members swap their ways of being watched: the new main loses its binding, as the
      // panel's subject takes over, and the old main gets one so that its changes are still
      // noticed.
      member_bindings_.erase(member.GetId());
      if (main_ && members_.Contains(main_.GetId())) {
        auto binding = std::make_unique<CommandBinding>(this, &UI_ObjectPanel::OnObjectChanged);
        binding->SetSubject(Observed(main_));
        member_bindings_[main_.GetId()] = std::move(binding);
      }
      SetMainObject(member);
    }
    break;
  }
  if (icon_slot_) icon_slot_->InvalidateSelf();
}

void UI_ObjectPanel::OnObjectChanged() {
  // The other members' bindings call this too, but the built state is tested on the main member
  // alone.
  KV_JITTER* object = AsJitter(main_);
  if (!object || main_.GetState() != KV_OBJECT_BASE::kResolved) return;
  // An object that was built or unbuilt since the row was made no longer fits it. The row is only
  // disabled here and skips the refresh; DispatchEvent deletes it once the icon slot sends DELR.
  // The player is exempt.
  if (object->GetId().GetType() != OBJECT_TYPE_PLAYER && object->IsBuilt() != built_when_created_) {
    removal_pending_ = true;
    SetEnabled(false, true);
    return;
  }
  // The trade and sale windows go a pass after their session ends and only then give their offers
  // back: members still offered then are sorted again too, so that the icon shows ungreyed.
  if ((IsTradeSessionOpen() || IsMarketSessionOpen() || !offered_.IsEmpty()) && !offer_list_) RefreshOffered();
  if (transium_item_) transium_item_->Refresh();
  for (WIDGET* extra : extra_widgets_)
    if (auto* row = dynamic_cast<UI_StatWidget*>(extra)) row->Refresh();
  // Every row that changed is redrawn, not only the first.
  for (int i = 0; i < row_count_ && i < kStatRows; ++i)
    if (stat_rows_[i]) stat_rows_[i]->Refresh();
}

void UI_ObjectPanel::SetSelected(bool selected, bool invalidate) {
  // Read before the base call, which may change what IsSelected answers. Without it, selecting a
  // selected row again would set the button panel anew.
  const bool already = IsSelected() || (main_ && SIMULATION::selection.Contains(main_.GetId()));
  ListRow::SetSelected(selected, invalidate);
  for (UI_ObjectList* sub : sub_lists_)
    if (sub) sub->InvalidateSelf();
  if (already || !selected || !main_ || IsLocalPlayer(main_)) return;
  SimulationHooks().gameplay->SetButtonPanelSelection(main_, SIMULATION::selection.Size() > 1);
}

void UI_ObjectPanel::SetExpanded(bool expanded) {
  expanded_ = expanded;
  // Uses the heights as they were last measured; a change of content must go through MeasureHeight
  // first.
  SetHeight(expanded_ ? expanded_height_ : collapsed_height_);
  if (expand_button_) expand_button_->SetSelected(!IsSelected(), true);
}

// Selection wins over the pointer: a selected row looks the same whether hot or not.
PIXEL_MAP* UI_ObjectPanel::CurrentRecordArt() const {
  const PdaArt& art = GetPdaArt();
  if (IsSelected()) return art.recordSelected;
  if (IsHot()) return art.recordHighlight;
  return art.record;
}

// The tiles lie 35 apart down the art, with the highlighted ones 43 to the right: corporation 2
// highlighted gives (43, 105). Outside 1 to 4 the source is left unset and must not be used.
bool UI_ObjectPanel::FrameTileSource(int corporation, bool highlighted, POINT* source) {
  static constexpr int kRows[5] = {-1, 70, 105, 35, 0};
  if (corporation < 1 || corporation > 4) return false;
  *source = POINT{highlighted ? 43 : 0, kRows[corporation]};
  return true;
}

void UI_ObjectPanel::Draw(DRAW_PORT* port, RECT rect) {
  if (IntersectRect(frame_, rect).IsEmpty()) return;
  PIXEL_MAP* record = CurrentRecordArt();
  const PdaArt& art = GetPdaArt();
  const int32_t x = frame_.x, y = frame_.y, right = frame_.Right();
  auto copy = [port](PIXEL_MAP* image, int sx, int sy, int dx, int dy, int w, int h) {
    if (!image) return;
    port->SetTransferMode(kTransferKeyed);
    port->CopyBits(image, sx, sy, dx, dy, w, h);
  };
  port->SetForeColor(kCanvasColour);
  int32_t text_x, text_y;
  if (compact_) {
    copy(record, 72, 2, right - 11, y + 1, 7, 7);
    CLIP_CONTAINER::Draw(port, rect);
    port->FillRect(x + 16, y + 1, frame_.width - 25, 1);
    port->FillRect(right - 5, y + 8, 1, frame_.height - 8);
    text_x = x + (icon_slot_ ? icon_slot_->GetFrame().Right() : 16) + 2;
    text_y = y + 11;
  } else {
    // The tile ends at the slot's right edge: the slot starts 47 before the indented right side
    // and is 45 wide, the tile starts 45 before it and is 43 wide, so both stop 2 short.
    const int32_t tile_x = right - indent_ - 45;
    KV_JITTER* object = GetObject();
    PROTOTYPE* prototype = object ? object->GetPrototype() : nullptr;
    // Without a prototype the corporation counts as 0, which has no tile; such a row gets a
    // background only while highlighted.
    POINT source;
    if (FrameTileSource(prototype ? prototype->corporation_id : 0, highlighted_, &source))
      copy(art.corpBackground, source.x, source.y, tile_x, y + 1, 43, 35);
    else if (highlighted_)
      copy(art.item, 0, 0, tile_x, y + 1, 43, 35);
    copy(record, 36, 2, tile_x, y + 1, 43, 35);
    CLIP_CONTAINER::Draw(port, rect);
    const bool button = expand_button_ && expand_button_->IsVisible();
    if (button)
      copy(record, 14, 2, x, y + 1, 20, 9);
    else
      copy(record, 3, 2, x, y + 1, 9, 9);
    port->SetForeColor(kCanvasColour);
    port->FillRect(x + 3, y + 1, frame_.width - indent_ - 9, 1);
    text_x = x + (button ? 22 : 11);
    text_y = y + 10;
  }
  const std::string name = GetText();
  port->SetFont(InterfaceFonts().arial9);
  port->SetForeColor(kTextColour);
  port->SetTransferMode(kTransferKeyed);
  port->MoveTo(text_x, text_y);
  port->DrawString(name.c_str(), -1);
  CLIP_CONTAINER::Draw(port, rect);
  if (expand_button_ && expand_button_->IsVisible())
    copy(record, expanded_ ? 14 : 1, 14, x + 9, y + 3, 8, 5);
  if (!built_when_created_ && icon_slot_) {
    // The mark for an unbuilt object sits in the slot's lower right corner and is copied last, so
    // that the icon doesn't cover it.
    const RECT slot = icon_slot_->GetFrame().Moved(x, y);
    copy(art.smallJitter, 0, 0, slot.Right() - 16, slot.Bottom() - 14, 16, 14);
  }
}

std::string UI_ObjectPanel::GetText() const {
  std::string text;
  if (KV_JITTER* object = GetObject()) object->GetName(text);
  // The count includes the main member.
  if (stacked_) text += " x " + std::to_string(members_.Size());
  return text;
}

void UI_ObjectPanel::OnRBTD(WIDGET_EVENT* event) {
  const int mode = current_view_mode;
  if (!(mode == kViewFirstPerson || mode == kViewCamp ||
        (mode == kViewMarket && IsMarketSessionOpen())))
    return;
  // Each event sent on is a changed copy, so the caller's event keeps its own code and source.
  WIDGET_EVENT deactivate = *event;
  deactivate.code = kEventDACT;
  HandleEvent(&deactivate);
  const bool on_slot = event->source && event->source == icon_slot_;
  if (!on_slot) {
    WIDGET_EVENT deselect = *event;
    deselect.code = kEventDSEL;
    HandleEvent(&deselect);
  }
  KV_JITTER* object = GetObject();
  // From here on only a click on the icon of a resolved object counts, and never on an offer list.
  // The player and objects with builtin_in set get no pop-up either.
  if (!object || main_.GetState() != KV_OBJECT_BASE::kResolved || !on_slot || offer_list_) return;
  if (object->GetId().GetType() == OBJECT_TYPE_PLAYER || object->builtin_in) return;
  // The command pop-up's request: the panel as the source, its list as the value.
  WIDGET_EVENT popup = *event;
  popup.code = kEventRRRR;
  popup.source = this;
  popup.value = reinterpret_cast<intptr_t>(list_);
  HandleEvent(&popup);
  list_->SelectChild(this, true, false);
}

void UI_ObjectPanel::DispatchEvent(WIDGET_EVENT* event) {
  const uint32_t code = event->code;
  if (code == kEventACTI || code == kEventADDJ || code == kEventDACT || code == kEventDSEL || code == kEventRRRR) {
    HandleEvent(event);
  } else if (code == kEventRBTD && event->source && event->source == icon_slot_) {
    OnRBTD(event);
  } else if (code == kEventVAL0 && event->source == expand_button_) {
    // The row is scrolled into view after its height has changed, since expanding can push its
    // lower part out of the list's window.
    expanded_ = !expanded_;
    SetHeight(expanded_ ? expanded_height_ : collapsed_height_);
    list_->ScrollIntoView(this);
  } else if (code == kEventNEXT) {
    // From one of the panel's own inner lists, whose content changed its size.
    WIDGET* source = event->source;
    ScrollPanel* inner = nullptr;
    for (UI_ObjectList* sub : sub_lists_)
      if (sub && source == static_cast<WIDGET*>(sub)) inner = sub;
    if (inner) {
      // The order matters: the inner list takes its new height first, the panel is measured with
      // it, and only then is the panel's own height set.
      inner->FitHeightToContent(0);
      MeasureHeight();
      SetHeight(expanded_ ? expanded_height_ : collapsed_height_);
    }
  } else if (code == kEventDELR) {
    // A DELR is ignored unless OnObjectChanged has marked the row and the event comes from the
    // icon slot.
    if (removal_pending_ && event->source && event->source == icon_slot_) DeleteLater();
  } else {
    ListRow::DispatchEvent(event);
  }
}

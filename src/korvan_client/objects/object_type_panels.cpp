/*
 * Fills the entries of an object list with the rows, bars and inner lists that suit each type of
 * object. A panel's constructor adds its statistic rows and then calls FinishConstruction, which
 * lays them out, measures the panel, links it to up to two object sets and runs both notifications
 * once. Later changes of those sets arrive through the same notifications, which update the inner
 * lists, the ready row and the height. LayoutRows finds rows by their index in stat_rows_, so it
 * has to follow the order in which the constructor added them.
 */
#include "korvan_client/objects/object_type_panels.h"

#include <algorithm>
#include <bit>
#include <string>

#include "gui/draw_port.h"
#include "gui/interface_fonts.h"
#include "gui/pixel_map.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/objects/item_slot.h"
#include "korvan_client/objects/object_list.h"
#include "korvan_client/objects/stat_widgets.h"
#include "korvan_client/objects/transium_widgets.h"
#include "korvan_datatype/kv_set.h"
#include "korvan_shared/building.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/rover.h"

namespace {
// Only a starting height for an inner list: the notifications call FitHeightToContent once the
// list has its entries.
constexpr int32_t kSubListHeight = 50;
constexpr uint32_t kLineSelected = 0xFF0000;
constexpr uint32_t kLineHover = 0x93ECC0;
constexpr uint32_t kLinePlain = 0x47B37D;
constexpr uint32_t kGroupColour = 0x3BE01C;
constexpr uint8_t kTransiumWell = 8;
constexpr uint8_t kTransiumSilo = 9;
// A modifier's scope_to_mod is a bit mask indexed by object type; this is the bit for weapons.
constexpr uint16_t kWeaponScopeBit = 1u << OBJECT_TYPE_WEAPON;

bool IsResolved(const KV_REFERENCE& object) { return object.GetState() == KV_OBJECT_BASE::kResolved; }

PROTOTYPE* PrototypeOf(KV_JITTER* object) { return object ? object->GetPrototype() : nullptr; }

// Accepts null, so the layout methods can pass widgets that exist only for some objects, such as
// the ready row or the hit point bar.
void Place(WIDGET* widget, const RECT& frame) {
  if (widget) widget->SetFrame(frame);
}
}  // namespace

// --- what every per-type panel shares ---

UI_TypedPanel::UI_TypedPanel(const KV_OBJECT_ID& id, bool compact, bool offer_list, int32_t sequence,
                             UI_ObjectList* list, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : UI_ObjectPanel(id, compact, offer_list, sequence, list, frame, listener, value, false) {}

// notify_bindings_ belongs to UI_ObjectPanel and is destroyed only after this body has run, so the
// links are cut here by giving each binding an empty subject.
UI_TypedPanel::~UI_TypedPanel() {
  // No set may call into a panel that is going.
  for (CommandBinding& binding : notify_bindings_) binding.SetSubject(REF_HANDLE<OBSERVABLE>());
}

// Adds exactly one row in either case, so the indices of the rows added after it don't depend on
// whether the object is built.
void UI_TypedPanel::AddCostRow() {
  if (built_when_created_)
    AddRow(new UI_TransiumUseStat(this, RECT{}, InputFace(), 0));
  else
    AddRow(new UI_BuildCostStat(this, RECT{}, InputFace(), 0));
}

void UI_TypedPanel::AddReadyRow() {
  // The index is taken before AddRow, because row_count_ then still names the place the new row
  // will get.
  ready_row_ = row_count_;
  AddRow(new UI_ReadyItemsStat(this, RECT{}, InputFace(), 0));
}

// A negative index means the panel has no ready row; callers must be ready for null.
UI_ReadyItemsStat* UI_TypedPanel::GetReadyRow() const {
  return ready_row_ < 0 ? nullptr : dynamic_cast<UI_ReadyItemsStat*>(stat_rows_[ready_row_]);
}

bool UI_TypedPanel::ReadyRowVisible() const {
  UI_ReadyItemsStat* row = GetReadyRow();
  return row && row->IsVisible();
}

// The least height that still holds the icon slot, with 2 to spare: a slot 30 high gives 32.
// Without a slot there is no lower limit.
int32_t UI_TypedPanel::IconFloor() const { return icon_slot_ ? icon_slot_->GetFrame().height + 2 : 0; }

// Takes the last visible row in array order, not the one that reaches lowest on the panel, so rows
// have to be added from top to bottom. Hidden rows are passed over: with a hidden ready row and a
// cost row ending at 60, the answer is 60, or IconFloor() if that is larger.
int32_t UI_TypedPanel::LastVisibleRowBottom() const {
  int32_t bottom = 0;
  for (int i = row_count_ - 1; i >= 0; --i)
    if (stat_rows_[i] && stat_rows_[i]->IsVisible()) {
      bottom = stat_rows_[i]->GetFrame().Bottom();
      break;
    }
  return std::max(bottom, IconFloor());
}

// Hands out the stored pointer only while the main object is resolved. Callers treat null as an
// empty set.
KV_SET* UI_TypedPanel::WatchedSet(int index) const {
  return IsResolved(main_) ? watched_[index] : nullptr;
}

// Call this from the concrete class's constructor once its rows and widgets exist. LayoutRows,
// MeasureHeight and the notifications are virtual, and from a base constructor the calls would not
// reach the concrete class's versions.
void UI_TypedPanel::FinishConstruction(KV_SET* set0, KV_SET* set1) {
  // The ready row starts hidden because Notification0 takes the change from hidden to visible as
  // its cue to make the panel expandable.
  if (UI_ReadyItemsStat* ready = GetReadyRow()) ready->SetVisible(false, true);
  LayoutRows();
  MeasureHeight();
  if (IsResolved(main_)) {
    watched_[0] = set0;
    watched_[1] = set1;
    for (int i = 0; i < 2; ++i)
      if (watched_[i]) notify_bindings_[i].SetSubject(watched_[i]->changes);
  }
  // Run by hand so that the panel shows what the sets already hold. Notification1 goes second
  // because it places its list below the one Notification0 fills.
  Notification0();
  Notification1();
  InvalidateSelf();
}

// Creates the list on first use as a child of this panel; later calls only move it, so its entries
// stay.
UI_ObjectList* UI_TypedPanel::PlaceSubList(int index, const RECT& frame) {
  if (!sub_lists_[index])
    sub_lists_[index] = new UI_ObjectList(false, this, frame, InputFace(), 0);
  else
    sub_lists_[index]->SetFrame(frame);
  return sub_lists_[index];
}

void UI_TypedPanel::PruneSubList(int index, const KV_SET& set) {
  if (!sub_lists_[index]) return;
  sub_lists_[index]->PruneToSet(set);
  sub_lists_[index]->Relayout();
}

// Leaves the height alone: callers follow it with MeasureHeight and SetHeight, which settle on the
// collapsed height now that expanded_ is false.
void UI_TypedPanel::DropExpansion() {
  expand_button_->SetSelected(false, true);
  expand_button_->SetVisible(false, true);
  expandable_ = false;
  expanded_ = false;
}

void UI_TypedPanel::ShowExpandButton() { expand_button_->SetVisible(true, true); }

// --- one inner list: armor, weapons, hoverboards ---

void UI_SingleItemPanel::Notification0() {
  // Stands in for a missing set, so that an unresolved object and an object with nothing in it
  // take the same path below.
  static const KV_SET kEmpty;
  KV_SET* watched = WatchedSet(0);
  const KV_SET& set = watched ? *watched : kEmpty;
  UI_ReadyItemsStat* ready = GetReadyRow();
  // When this holds, the expand button is left untouched and the panel is expanded exactly as long
  // as the set has something in it.
  const bool keeps_button = CompactInner();
  if (!set.IsEmpty()) {
    if (ready) ready->Refresh();
    // Done only when the row first appears; later changes of a set that is still filled just
    // refresh its content.
    if (ready && !ready->IsVisible()) {
      ready->SetVisible(true, true);
      if (!keeps_button) ShowExpandButton();
      expandable_ = true;
      // The ready row counts towards the collapsed height now that it is visible, and the inner
      // list is placed from that height, so it is measured again first.
      collapsed_height_ = CollapsedHeight();
    }
    UI_ObjectList* sub = PlaceSubList(0, RECT{3, collapsed_height_ + 2, SubListWidth(), kSubListHeight});
    // Only the set's first member is listed. If it isn't resolved yet, nothing is added in this
    // pass.
    const KV_REFERENCE& first = *set.begin();
    if (IsResolved(first)) sub->AddObject(first.GetId(), true, false, false);
    sub->Relayout();
    sub->FitHeightToContent(0);
    if (keeps_button) expanded_ = true;
  } else {
    PruneSubList(0, set);
    if (ready) ready->SetVisible(false, true);
    if (keeps_button) {
      expandable_ = false;
      expanded_ = false;
    } else {
      DropExpansion();
    }
  }
  MeasureHeight();
  SetHeight(expanded_ ? expanded_height_ : collapsed_height_);
  if (!keeps_button) return;
  // A compact panel stands in another panel's inner list: that panel takes its new height.
  if (auto* holder = dynamic_cast<UI_ObjectPanel*>(list_->GetOwnerWidget())) {
    // The list is fitted before the holder is measured, because a holder panel works out its
    // expanded height from the frames of its inner lists.
    list_->FitHeightToContent(0);
    holder->SetHeight(holder->MeasureHeight());
  }
}

// Besides answering the height, this moves the inner list so that it starts 2 below the collapsed
// part while its bottom stays put. With a list from 52 to 92, a collapsed height that grows from
// 50 to 62 moves the top to 64 and cuts the list's height from 40 to 28; the expanded height stays
// 92.
int32_t UI_SingleItemPanel::MeasureHeight() {
  collapsed_height_ = CollapsedHeight();
  if (expanded_height_ < collapsed_height_) expanded_height_ = collapsed_height_;
  UI_ObjectList* sub = sub_lists_[0];
  if (expandable_ && sub && !sub->IsEmpty()) {
    const RECT f = sub->GetFrame();
    const int32_t top = collapsed_height_ + 2;
    sub->SetFrame(RECT{f.x, top, f.width, std::max(0, f.Bottom() - top)});
    expanded_height_ = sub->GetFrame().Bottom();
  }
  return expanded_ ? expanded_height_ : collapsed_height_;
}

// Rows 0 to 3 are hit points, firm points, damage and damage class. Row 4 is the build cost for an
// unbuilt object and the ready row for a built one, which is why LayoutRows reaches the ready row
// through GetReadyRow.
ArmorPanel::ArmorPanel(const KV_OBJECT_ID& id, bool compact, bool offer_list, int32_t sequence, UI_ObjectList* list,
                       const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : UI_SingleItemPanel(id, compact, offer_list, sequence, list, frame, listener, value) {
  EVENT_HANDLER* sink = InputFace();
  AddRow(new UI_HitPointsStat(this, RECT{}, sink, 0));
  AddRow(new UI_FirmPointsStat(this, RECT{}, sink, 0));
  AddRow(new UI_DamageStat(this, RECT{}, sink, 0));
  AddRow(new UI_DamageClassStat(this, RECT{}, sink, 0, true, false, false));
  if (!built_when_created_) AddRow(new UI_BuildCostStat(this, RECT{}, sink, 0));
  AddReadyRow();
  KV_JITTER* object = GetObject();
  FinishConstruction(object ? object->GetContentSet() : nullptr, nullptr);
}

void ArmorPanel::LayoutRows() {
  const int32_t y0 = RowTop(), h = RowHeight();
  Place(stat_rows_[0], RECT{3, y0, 33, h});
  Place(stat_rows_[1], RECT{54, y0, 30, h});
  Place(stat_rows_[2], RECT{3, y0 + 12, 33, h});
  Place(stat_rows_[3], RECT{54, y0 + 12, 30, h});
  if (!built_when_created_) Place(stat_rows_[4], RECT{3, y0 + 24, 33, h});
  // Without a cost row the ready row moves up one line of 12, so no gap is left.
  Place(GetReadyRow(), RECT{3, built_when_created_ ? y0 + 24 : y0 + 36, Width(), h});
}

// There are seven rows whether or not the object is built, since AddCostRow adds one in both
// cases. LayoutRows can therefore use fixed indices, with the cost at 5 and the ready row at 6.
WeaponPanel::WeaponPanel(const KV_OBJECT_ID& id, bool compact, bool offer_list, int32_t sequence, UI_ObjectList* list,
                         const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : UI_SingleItemPanel(id, compact, offer_list, sequence, list, frame, listener, value) {
  EVENT_HANDLER* sink = InputFace();
  AddRow(new UI_DamageClassStat(this, RECT{}, sink, 0, false, true, false));
  AddRow(new UI_WeaponKindStat(this, RECT{}, sink, 0));
  AddRow(new UI_DamageStat(this, RECT{}, sink, 0));
  AddRow(new UI_RangeStat(this, RECT{}, sink, 0));
  AddRow(new UI_FirmPointsStat(this, RECT{}, sink, 0));
  AddCostRow();
  AddReadyRow();
  KV_JITTER* object = GetObject();
  FinishConstruction(object ? object->GetContentSet() : nullptr, nullptr);
}

void WeaponPanel::LayoutRows() {
  const int32_t y0 = RowTop(), h = RowHeight(), w = Width();
  // Counted from the right edge and set near the panel's top, apart from the other rows: in a
  // panel 200 wide it runs from 142 to 172.
  Place(stat_rows_[0], RECT{w - 58, 2, 30, h});
  Place(stat_rows_[1], RECT{3, y0, 24, h});
  Place(stat_rows_[2], RECT{3, y0 + 12, 24, h});
  Place(stat_rows_[3], RECT{53, y0 + 12, 24, h});
  Place(stat_rows_[4], RECT{3, y0 + 24, 24, h});
  Place(stat_rows_[5], RECT{53, y0 + 24, 24, h});
  Place(stat_rows_[6], RECT{3, y0 + 36, w, h});
}

// The ready row takes index 0 and is the only counted row. A further AddRow would write to index
// 1, where the movement row is stored by hand.
HoverboardPanel::HoverboardPanel(const KV_OBJECT_ID& id, bool compact, bool offer_list, int32_t sequence,
                                 UI_ObjectList* list, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : UI_SingleItemPanel(id, compact, offer_list, sequence, list, frame, listener, value) {
  EVENT_HANDLER* sink = InputFace();
  AddReadyRow();
  // The movement row stands in the array but is not counted: it never changes the height.
  stat_rows_[1] = new UI_MovementStat(this, RECT{}, sink, 0);
  KV_JITTER* object = GetObject();
  FinishConstruction(object ? object->GetContentSet() : nullptr, nullptr);
}

void HoverboardPanel::LayoutRows() {
  const int32_t y0 = RowTop(), h = RowHeight();
  Place(stat_rows_[1], RECT{3, y0, 30, h});
  // Beside the movement row, not over it, with the same right edge.
  Place(stat_rows_[0], RECT{36, y0, std::max(0, Width() - 89), h});
}

// --- two inner lists: buildings and rovers ---

bool UI_HolderPanel::HasCapacityBar() const {
  PROTOTYPE* prototype = PrototypeOf(GetObject());
  // An unbuilt object gets no bar even if its prototype has a capacity, and neither does an object
  // without a prototype.
  return built_when_created_ && prototype && prototype->inventory_capacity != 0;
}

// A visible transium item is the lowest part of the collapsed panel, since PlaceTransiumItem puts
// it on or just below the ready row's line. Its frame is read here, so LayoutRows must have run
// since the ready row last changed.
int32_t UI_HolderPanel::CollapsedHeight() const {
  if (transium_item_ && transium_item_->IsVisible())
    return std::max(transium_item_->GetFrame().Bottom(), IconFloor());
  return LastVisibleRowBottom();
}

void UI_HolderPanel::PlaceTransiumItem(int32_t y) {
  if (!transium_item_) return;
  // The item uses the ready row's line while that row is hidden and moves one line down when it
  // shows: for y 60 it stands at 60 or at 72.
  Place(transium_item_, RECT{3, ReadyRowVisible() ? y + 12 : y, Width() - 3, RowHeight()});
}

// The bar and the transium item are created here, before FinishConstruction, because its layout
// pass places them. Neither goes through AddRow, so they don't count as rows.
void UI_HolderPanel::FinishHolder(const KV_OBJECT_ID& id, bool stores_transium) {
  if (built_when_created_) extra_widgets_[2] = new UI_HitPointBar(this, RECT{}, InputFace(), 0);
  if (built_when_created_ && stores_transium) transium_item_ = new TransiumItem(id, 1, this, RECT{}, InputFace(), 0);
  KV_JITTER* object = GetObject();
  group_ = object ? object->GetGroup() : 0;
  FinishConstruction(object ? object->GetContentSet() : nullptr, object ? object->GetSecondaryContentSet() : nullptr);
}

// Keeps the first inner list in step with the object's content set. The ready row is visible only
// while that set has members.
void UI_HolderPanel::Notification0() {
  static const KV_SET kEmpty;
  KV_SET* watched = WatchedSet(0);
  const KV_SET& set = watched ? *watched : kEmpty;
  UI_ReadyItemsStat* ready = GetReadyRow();
  if (!set.IsEmpty()) {
    if (ready) ready->Refresh();
    if (ready && !ready->IsVisible()) {
      ready->SetVisible(true, true);
      ShowExpandButton();
      expandable_ = true;
      // The transium item has to move below the ready row before the collapsed height is taken
      // from its frame.
      LayoutRows();
      collapsed_height_ = CollapsedHeight();
    }
    UI_ObjectList* sub = PlaceSubList(0, RECT{1, collapsed_height_ + 2, Width() - 3, kSubListHeight});
    // Members are added before the prune, which then takes out entries the set no longer has. A
    // member that isn't resolved yet is left out of this pass.
    for (const KV_REFERENCE& member : set)
      if (IsResolved(member)) sub->AddObject(member.GetId(), true, false, false);
    sub->PruneToSet(set);
    sub->Relayout();
    sub->FitHeightToContent(0);
  } else {
    PruneSubList(0, set);
    if (ready && ready->IsVisible()) {
      ready->SetVisible(false, true);
      LayoutRows();
      collapsed_height_ = CollapsedHeight();
    }
    // The second list alone is reason enough to keep the panel expandable, so the expansion is
    // dropped only when both lists are empty.
    if (!sub_lists_[1] || sub_lists_[1]->IsEmpty()) DropExpansion();
  }
  MeasureHeight();
  SetHeight(expanded_ ? expanded_height_ : collapsed_height_);
}

void UI_HolderPanel::Notification1() {
  static const KV_SET kEmpty;
  KV_SET* watched = WatchedSet(1);
  const KV_SET& set = watched ? *watched : kEmpty;
  UI_ObjectList* first = sub_lists_[0];
  // The second list goes below the first when that has entries, otherwise below the collapsed
  // part: a first list ending at 120 puts it at 122, while no first list and a collapsed height of
  // 60 put it at 62.
  const int32_t base = first && !first->IsEmpty() ? first->GetFrame().Bottom() : collapsed_height_;
  if (!set.IsEmpty()) {
    UI_ObjectList* sub = PlaceSubList(1, RECT{1, base + 2, Width() - 3, kSubListHeight});
    for (const KV_REFERENCE& member : set)
      if (IsResolved(member) && !SkipsStored(member)) sub->AddObject(member.GetId(), false, false, false);
    sub->PruneToSet(set);
    sub->Relayout();
    sub->FitHeightToContent(0);
    // The list is checked as well as the set, because a set whose members are all skipped or
    // unresolved leaves nothing to expand.
    if (!expandable_ && !sub->IsEmpty()) {
      ShowExpandButton();
      expandable_ = true;
    }
  } else {
    PruneSubList(1, set);
    if (!first || first->IsEmpty()) DropExpansion();
  }
  MeasureHeight();
  SetHeight(expanded_ ? expanded_height_ : collapsed_height_);
}

// Stacks the filled lists under the collapsed part and moves their frames as it goes. With a
// collapsed height of 60, a first list ending at 102 and a second one 30 high, the second starts
// at 104 and the expanded height is 134. Empty lists take no room.
int32_t UI_HolderPanel::MeasureHeight() {
  collapsed_height_ = CollapsedHeight();
  expanded_height_ = collapsed_height_;
  if (expandable_) {
    for (int i = 0; i < 2; ++i) {
      UI_ObjectList* sub = sub_lists_[i];
      if (!sub || sub->IsEmpty()) continue;
      const RECT f = sub->GetFrame();
      // The mounted list keeps its bottom, the stored list below it keeps its height.
      const int32_t top = i == 0 ? collapsed_height_ + 2 : expanded_height_ + 2;
      const int32_t height = i == 0 ? std::max(0, f.Bottom() - top) : f.height;
      sub->SetFrame(RECT{f.x, top, f.width, height});
      expanded_height_ = sub->GetFrame().Bottom();
    }
  }
  return expanded_ ? expanded_height_ : collapsed_height_;
}

void UI_HolderPanel::OnObjectChanged() {
  UI_ObjectPanel::OnObjectChanged();
  KV_JITTER* object = GetObject();
  // group_ holds the number last seen, so only a real change of group redraws the number box.
  if (!object || !IsResolved(main_) || object->GetGroup() == group_) return;
  group_ = object->GetGroup();
  InvalidateChildRect(NumberBox());
}

// The bottom right corner of the icon slot, in the panel's own coordinates; Draw moves it by the
// panel's position. A slot whose right edge is 182 and bottom 34 gives a box at 166, 20.
RECT UI_HolderPanel::NumberBox() const {
  const RECT slot = icon_slot_ ? icon_slot_->GetFrame() : RECT{};
  return RECT{slot.Right() - 16, slot.Bottom() - 14, 16, 14};
}

void UI_HolderPanel::Draw(DRAW_PORT* port, RECT rect) {
  if (IntersectRect(frame_, rect).IsEmpty()) return;
  UI_ObjectPanel::Draw(port, rect);
  const int32_t x = frame_.x, y = frame_.y;
  if (expanded_) {
    port->SetForeColor(IsSelected() ? kLineSelected : IsHot() ? kLineHover : kLinePlain);
    port->FillRect(x, y + 5, 1, frame_.height - 5);
  }
  const int32_t group = ShownGroup();
  // Group 0 stands for no number, so neither the box nor the digits are drawn.
  if (!built_when_created_ || group == 0) return;
  const RECT box = NumberBox().Moved(x, y);
  if (PIXEL_MAP* image = GetPdaArt().numberBox) {
    port->SetTransferMode(kTransferKeyed);
    port->CopyBits(image, 0, 0, box.x, box.y, box.width, box.height);
  }
  port->SetFont(InterfaceFonts().arial9);
  port->SetForeColor(kGroupColour);
  port->SetTransferMode(kTransferKeyed);
  const std::string digits = std::to_string(group);
  port->DrawStringInRect(box, 0, 0, 0, digits.c_str(), -1);
}

// A capacity row, if there is one, comes first and moves all later rows up by one index. The
// entries in extra_widgets_[0] and [1] are the same widgets as their rows, not additional ones.
BuildingPanel::BuildingPanel(const KV_OBJECT_ID& id, bool compact, bool offer_list, int32_t sequence,
                             UI_ObjectList* list, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : UI_HolderPanel(id, compact, offer_list, sequence, list, frame, listener, value) {
  EVENT_HANDLER* sink = InputFace();
  KV_JITTER* object = GetObject();
  if (HasCapacityBar()) extra_widgets_[1] = AddRow(new UI_CapacityStat(this, RECT{}, sink, 0, true));
  extra_widgets_[0] = AddRow(new UI_HitPointsStat(this, RECT{}, sink, 0));
  AddRow(new UI_TransiumUseStat(this, RECT{}, sink, 0));
  if (!built_when_created_) AddRow(new UI_BuildCostStat(this, RECT{}, sink, 0));
  AddReadyRow();
  PROTOTYPE* prototype = PrototypeOf(object);
  // Without a prototype the kind is 0, which matches neither transium subtype, so no transium item
  // is made.
  const uint8_t kind = prototype ? prototype->subtype : 0;
  FinishHolder(id, kind == kTransiumWell || kind == kTransiumSilo);
}

void BuildingPanel::LayoutRows() {
  const int32_t y0 = RowTop(), h = RowHeight(), y = BodyTop(), w = Width();
  // Counts through the rows in the constructor's order, taking a step for the capacity and cost
  // rows only when they exist. A row added there needs its step at the same place here.
  int row = 0;
  if (extra_widgets_[1]) Place(stat_rows_[row++], RECT{2, y0, 82, h});
  Place(stat_rows_[row++], RECT{3, y, 33, h});
  Place(stat_rows_[row++], RECT{62, y, 30, h});
  if (!built_when_created_) Place(stat_rows_[row++], RECT{3, y + 12, 33, h});
  const int32_t ready_y = built_when_created_ ? y + 12 : y + 24;
  Place(GetReadyRow(), RECT{3, ready_y, w, h});
  Place(extra_widgets_[2], RECT{w - 6, 2, 6, 33});
  PlaceTransiumItem(ready_y);
}

int32_t BuildingPanel::ShownGroup() {
  KV_JITTER* object = GetObject();
  return object ? object->GetGroup() : 0;
}

bool BuildingPanel::SkipsStored(const KV_REFERENCE& object) const {
  // The type is read from the id, so the object itself need not be looked up.
  return object.GetId().GetType() == OBJECT_TYPE_TRANSIUM;
}

// AddCostRow gives a rover a cost row in either state, so only the capacity row shifts the
// indices, and the ready row's line is the same for built and unbuilt rovers.
RoverPanel::RoverPanel(const KV_OBJECT_ID& id, bool compact, bool offer_list, int32_t sequence, UI_ObjectList* list,
                       const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : UI_HolderPanel(id, compact, offer_list, sequence, list, frame, listener, value) {
  EVENT_HANDLER* sink = InputFace();
  KV_JITTER* object = GetObject();
  if (HasCapacityBar()) extra_widgets_[1] = AddRow(new UI_CapacityStat(this, RECT{}, sink, 0, true));
  AddRow(new UI_DamageClassStat(this, RECT{}, sink, 0, false, true, false));
  extra_widgets_[0] = AddRow(new UI_HitPointsStat(this, RECT{}, sink, 0));
  AddRow(new UI_FirmPointsStat(this, RECT{}, sink, 0));
  AddCostRow();
  AddReadyRow();
  auto* rover = dynamic_cast<KV_ROVER*>(object);
  // Either capability is enough for the transium item. If the object is missing or isn't a rover,
  // the cast gives null and the item is left out.
  FinishHolder(id, rover && (rover->capabilities & (KV_ROVER::kCarrier | KV_ROVER::kLeech)));
}

void RoverPanel::LayoutRows() {
  const int32_t y0 = RowTop(), h = RowHeight(), y = BodyTop(), w = Width();
  int row = 0;
  if (extra_widgets_[1]) Place(stat_rows_[row++], RECT{3, y0, 33, h});
  Place(stat_rows_[row++], RECT{w - 63, 2, 30, h});
  Place(stat_rows_[row++], RECT{3, y, 24, h});
  Place(stat_rows_[row++], RECT{47, y, 24, h});
  Place(stat_rows_[row++], RECT{3, y + 12, 24, h});
  Place(GetReadyRow(), RECT{3, y + 24, w, h});
  Place(extra_widgets_[2], RECT{w - 6, 2, 6, 33});
  PlaceTransiumItem(y + 24);
}

// --- modifiers and gear ---

int ModifierPanel::ScopeCount(uint16_t scope) { return std::popcount(static_cast<unsigned>(scope & 0x3FFF)); }

ModifierPanel::ModifierPanel(const KV_OBJECT_ID& id, bool compact, bool offer_list, int32_t sequence,
                             UI_ObjectList* list, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : UI_TypedPanel(id, compact, offer_list, sequence, list, frame, listener, value) {
  EVENT_HANDLER* sink = InputFace();
  PROTOTYPE* prototype = PrototypeOf(GetObject());
  // Without a prototype the scope is 0, so the damage class row is left out as well.
  const uint16_t scope = prototype ? prototype->scope_to_mod : 0;
  AddRow(new UI_ModifiesStat(this, RECT{}, sink, 0));
  damage_row_ = (scope & kWeaponScopeBit) != 0;
  if (damage_row_) AddRow(new UI_DamageClassStat(this, RECT{}, sink, 0, false, false, true));
  AddCostRow();
  FinishConstruction(nullptr, nullptr);
  // No sets are watched here, so the height is set directly instead of by a notification.
  SetHeight(MeasureHeight());
}

void ModifierPanel::LayoutRows() {
  PROTOTYPE* prototype = PrototypeOf(GetObject());
  const int n = ScopeCount(prototype ? prototype->scope_to_mod : 0);
  // Allows 18 of width for each scope bit ScopeCount finds in the low 14: a scope of 0x0005 has
  // two, which makes the row 36 wide.
  Place(stat_rows_[0], RECT{3, 14, 18 * n, 11});
  if (damage_row_) Place(stat_rows_[1], RECT{3, 26, 30, 11});
  const RECT last = compact_ ? (damage_row_ ? RECT{59, 26, 30, 11} : RECT{3, 26, 30, 11})
                             : (damage_row_ ? RECT{53, 26, 24, 11} : RECT{3, 26, 24, 11});
  // The cost row was added last, so this index finds it with or without a damage row. It shares
  // the damage row's line on the right, or takes the left side when alone.
  Place(stat_rows_[row_count_ - 1], last);
}

// Answers how many text lines to show. A text shorter than two characters counts as absent, and
// the second counts only when the first is present, so an empty "mod1" gives 0 whatever "mod2"
// holds. Either pointer may be null, and each is written only when its text is shown.
int ModifierPanel::ShownTexts(std::string* first, std::string* second) const {
  PROTOTYPE* prototype = PrototypeOf(GetObject());
  const char* mod1 = prototype ? prototype->Get("mod1") : nullptr;
  const char* mod2 = prototype ? prototype->Get("mod2") : nullptr;
  const std::string a = mod1 ? mod1 : "", b = mod2 ? mod2 : "";
  if (a.size() < 2) return 0;
  if (first) *first = a;
  if (b.size() < 2) return 1;
  if (second) *second = b;
  return 2;
}

int32_t ModifierPanel::MeasureHeight() {
  // Each text line takes 12. Rows ending at 37 with two texts give 61, provided the icon slot
  // doesn't reach lower than the rows.
  collapsed_height_ = LastVisibleRowBottom() + 12 * ShownTexts(nullptr, nullptr);
  expanded_height_ = collapsed_height_;
  return collapsed_height_;
}

void ModifierPanel::Draw(DRAW_PORT* port, RECT rect) {
  if (IntersectRect(frame_, rect).IsEmpty()) return;
  UI_ObjectPanel::Draw(port, rect);
  std::string first, second;
  const int shown = ShownTexts(&first, &second);
  if (shown == 0) return;
  int32_t t = 0;
  for (int i = row_count_ - 1; i >= 0; --i)
    if (stat_rows_[i] && stat_rows_[i]->IsVisible()) {
      // The first text is drawn 10 below the last visible row and the second 11 further down: for
      // rows ending at 37 that is 47 and 58, within the 61 that MeasureHeight allows.
      t = stat_rows_[i]->GetFrame().Bottom() + 10;
      break;
    }
  // The early returns all come before this call, so it is always matched by EndDeferred.
  port->BeginDeferred();
  port->SetFont(InterfaceFonts().arial9);
  port->SetForeColor(kStatTextColour);
  port->SetTransferMode(kTransferKeyed);
  port->MoveTo(frame_.x + 2, frame_.y + t);
  port->DrawString(first.c_str(), -1);
  if (shown == 2) {
    port->MoveTo(frame_.x + 2, frame_.y + t + 11);
    port->DrawString(second.c_str(), -1);
  }
  port->EndDeferred();
}

// A built object shows the damage row alone; the build cost is added beside it only while the
// object is unbuilt.
GearPanel::GearPanel(const KV_OBJECT_ID& id, bool compact, bool offer_list, int32_t sequence, UI_ObjectList* list,
                     const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : UI_TypedPanel(id, compact, offer_list, sequence, list, frame, listener, value) {
  EVENT_HANDLER* sink = InputFace();
  AddRow(new UI_DamageStat(this, RECT{}, sink, 0));
  if (!built_when_created_) AddRow(new UI_BuildCostStat(this, RECT{}, sink, 0));
  FinishConstruction(nullptr, nullptr);
  SetHeight(MeasureHeight());
  SetVisible(true, true);
}

void GearPanel::LayoutRows() {
  const int32_t y0 = RowTop(), h = RowHeight();
  Place(stat_rows_[0], RECT{3, y0, 30, h});
  if (!built_when_created_) Place(stat_rows_[1], RECT{59, y0, 30, h});
}

// There is no inner list, so the collapsed and expanded heights are kept equal.
int32_t GearPanel::MeasureHeight() {
  collapsed_height_ = LastVisibleRowBottom();
  expanded_height_ = collapsed_height_;
  return collapsed_height_;
}

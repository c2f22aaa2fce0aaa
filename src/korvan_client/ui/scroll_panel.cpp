/*
 * Keeps a column of rows, their selection and a drop marker in step with one content container,
 * whose child order from back to front is the list order from the top. Relayout turns that order
 * and the row heights into positions and a scroll range, so it has to run after either changes.
 * Scrolling goes through the bar: ScrollBy sets its position, and the bar's report comes back to
 * DispatchEvent, which moves the content to minus that value. Rows turn pointer and drag input
 * into calls on the panel or notices to their listener.
 */
#include "korvan_client/ui/scroll_panel.h"

#include <algorithm>

#include "gui/event_routing.h"
#include "gui/gui_state.h"
#include "gui/pixel_map.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/ui/ui_scroll_list.h"
#include "korvan_client/ui/user_interface.h"

namespace {

// A disabled or hidden row takes neither space nor gap, though it stays in Rows and keeps its
// place in the order.
bool LaidOut(const WIDGET* row) { return row->IsEnabled() && row->IsVisible(); }

constexpr int32_t kMarkerStripExtra = 20;
constexpr int32_t kMarkerHeight = 6;
constexpr int32_t kEdgeScroll = 20;
constexpr int32_t kEdgeScrollStep = 10;
constexpr int32_t kIntoViewStep = 10;

}  // namespace

ScrollPanel::ScrollPanel(bool has_scroll_bar, CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener,
                         intptr_t value)
    : CONTAINER_WIDGET(owner, frame, listener, value) {
  content_ = new CONTAINER_WIDGET(this, RECT{0, 0, frame.width, frame.height}, nullptr, 0);
  content_->SetFrame(RECT{0, 0, frame.width, 0});
  marker_ = LoadAssetBitmap(USER_INTERFACE::GetScreenDrawPort(), "art\\pda_insertion.bmp", varnel_art_flag != 0, true,
                            0);
  if (!has_scroll_bar) return;
  AcquirePdaArt();
  auto* bar = new UI_ScrollList(this, RECT{frame.width - kScrollBarWidth, 0, kScrollBarWidth, frame.height},
                                SCROLL_MARGINS{-3, 0, -18, 0}, GetPdaArt().slider, kScrollListScheme, 1, InputFace(), 0);
  scroll_bar_ = bar;
  // The link is handed the address of the field itself, so the destructor has to undo it while the
  // panel still exists.
  scroll_bar_->LinkScrolled(this, &scroll_bar_, kRowStep);
  content_->SetFrame(RECT{0, 0, frame.width - kScrollBarWidth, 0});
}

ScrollPanel::~ScrollPanel() {
  // The rows ask the panel about themselves while they go, so they go while it is whole.
  delete content_;
  // From here on Rows, Relayout and ScrollBy find no content and return early instead of walking
  // deleted rows.
  content_ = nullptr;
  if (scroll_bar_) {
    scroll_bar_->UnlinkScrolled(this);
    ReleasePdaArt();
  }
  delete marker_;
}

std::vector<ListRow*> ScrollPanel::Rows() const {
  std::vector<ListRow*> rows;
  if (!content_) return rows;
  for (WIDGET* w = content_->BackChild(); w; w = CHILD_OWNER::InFrontOf(w))
    if (auto* row = dynamic_cast<ListRow*>(w)) rows.push_back(row);
  return rows;
}

// The payload is only compared, never dereferenced, so one that is no row simply finds no match.
// Both addresses are tried because a void pointer made from the WIDGET base can differ from one
// made from the ListRow.
ListRow* ScrollPanel::RowOf(void* payload) const {
  if (!payload) return nullptr;
  for (ListRow* row : Rows())
    if (static_cast<void*>(row) == payload || static_cast<void*>(static_cast<WIDGET*>(row)) == payload) return row;
  return nullptr;
}

// Rows of heights 20 and 30 land at y 5 and 30, and the content becomes 65 high, with a gap after
// the last row too.
void ScrollPanel::Relayout() {
  if (!content_) return;
  int32_t y = kGap;
  for (ListRow* row : Rows()) {
    if (!LaidOut(row)) continue;
    const RECT& f = row->GetFrame();
    if (f.y != y) row->SetFrame(RECT{f.x, y, f.width, f.height});
    y += f.height + kGap;
  }
  const RECT c = content_->GetFrame();
  // Keeps the view inside the content after it shrinks: with content 65 and frame 40, a content y
  // of -50 becomes -25. Content shorter than the frame goes back to 0.
  const int32_t new_y = std::min(0, std::max(c.y, frame_.height - y));
  const bool changed = y != c.height || new_y != c.y;
  if (changed) content_->SetFrame(RECT{c.x, new_y, c.width, y});
  if (scroll_bar_) {
    scroll_bar_->SetScrollRange(0, std::max(y, frame_.height), frame_.height, true, false);
    // The bar has the last word on the position once its range has changed, so the offset is read
    // back from it.
    offset_ = scroll_bar_->GetPosition();
  }
  if (changed) SendEvent(kEventNEXT, content_->GetFrame().y + content_->GetFrame().height, kEventNotification);
}

void ScrollPanel::SetFrame(const RECT& rect) {
  CONTAINER_WIDGET::SetFrame(rect);
  if (scroll_bar_) scroll_bar_->SetFrame(RECT{rect.width - kScrollBarWidth, 0, kScrollBarWidth, rect.height});
  Relayout();
}

// Scrolled rows reach above and below the frame, and without this test they would take the pointer
// where they are not drawn.
WIDGET* ScrollPanel::WidgetAtPoint(POINT point) {
  if (point.x < frame_.x || point.y < frame_.y || point.y >= frame_.y + frame_.height) return nullptr;
  return CONTAINER_WIDGET::WidgetAtPoint(point);
}

// The offset runs from 0 to content height minus frame height. With content 65 and frame 40, a
// step of 10 down from 20 stops at 25 and answers true; the next one answers false, which is what
// ends the loops in ScrollIntoView.
bool ScrollPanel::ScrollBy(bool up, int32_t step) {
  if (!scroll_bar_ || !content_) return false;
  const int32_t content_height = content_->GetFrame().height;
  if (content_height < frame_.height) return false;
  const int32_t old = offset_;
  offset_ = up ? std::max(0, offset_ - step) : std::min(offset_ + step, content_height - frame_.height);
  scroll_bar_->SetScrollPos(offset_, true, true);
  return offset_ != old;
}

void ScrollPanel::ScrollPage(bool up) {
  if (scroll_bar_) ScrollBy(up, frame_.height);
}

// Scrolls down until the row's bottom fits, but stops once its top reaches the gap, so a row
// taller than the frame shows its beginning. In a frame of 100, a row at 130 of height 20 takes
// five steps, to 80. The second loop brings back a row that stands too high.
void ScrollPanel::ScrollIntoView(ListRow* row) {
  if (!row || !content_) return;
  auto top = [&] { return row->GetFrame().y + content_->GetFrame().y; };
  if (top() >= kGap + 1) {
    while (top() + row->GetFrame().height > frame_.height) {
      if (!ScrollBy(false, kIntoViewStep)) break;
      if (top() <= kGap) break;
    }
  }
  while (top() < kGap)
    if (!ScrollBy(true, kIntoViewStep)) break;
}

// Each row holds its own selected state; selected_row_ is only the last one selected, where
// stepping starts. Deselecting a row clears it even if other rows remain selected.
void ScrollPanel::SelectChild(ListRow* row, bool select, bool exclusive) {
  if (select && exclusive)
    for (ListRow* other : Rows())
      if (other != row) other->SetSelected(false, true);
  if (row) {
    row->SetSelected(select, true);
    if (select) {
      selected_row_ = row;
      return;
    }
  }
  selected_row_ = nullptr;
}

void ScrollPanel::SetCurrentRow(ListRow* row) {
  if (row == current_row_) return;
  if (current_row_ && current_row_->hot_) {
    current_row_->hot_ = false;
    current_row_->InvalidateSelf();
  }
  current_row_ = row;
  if (row && !row->hot_) {
    row->hot_ = true;
    row->InvalidateSelf();
  }
}

void ScrollPanel::SelectNext() { SelectStep(true); }

void ScrollPanel::SelectPrevious() { SelectStep(false); }

// From the row after (before) the selected one, or from the top (bottom) row, to the first
// visible row, wrapping at the ends.
void ScrollPanel::SelectStep(bool down) {
  const std::vector<ListRow*> rows = Rows();
  const auto n = static_cast<int32_t>(rows.size());
  if (n == 0) return;
  // Stepping by n - 1 modulo n moves one row back without a negative index: of four rows, row 0
  // leads to (0 + 3) % 4 = 3. The loop below tries each row at most once, so it ends even when
  // none is visible.
  const int32_t step = down ? 1 : n - 1;
  int32_t start = down ? 0 : n - 1;
  if (selected_row_ && selected_row_->IsVisible()) {
    const auto at = std::find(rows.begin(), rows.end(), selected_row_);
    if (at != rows.end()) start = (static_cast<int32_t>(at - rows.begin()) + step) % n;
  }
  for (int32_t k = 0, i = start; k < n; ++k, i = (i + step) % n) {
    ListRow* candidate = rows[static_cast<size_t>(i)];
    if (!candidate->IsVisible()) continue;
    SelectChild(candidate, true, true);
    SetCurrentRow(candidate);
    ScrollIntoView(candidate);
    return;
  }
}

// Adds up the row heights rather than reading the content's height, so the answer holds even
// before a Relayout. It is in the panel's space and moves with scrolling.
int32_t ScrollPanel::GetContentBottom() {
  int32_t bottom = content_ ? content_->GetFrame().y + kGap : kGap;
  for (ListRow* row : Rows())
    if (LaidOut(row)) bottom += row->GetFrame().height + kGap;
  return bottom;
}

// A maximum of zero or less means no limit. A new height goes through SetFrame, which also relays
// the rows out; an unchanged height does neither.
void ScrollPanel::FitHeightToContent(int32_t maximum) {
  int32_t height = kGap;
  for (ListRow* row : Rows())
    if (LaidOut(row)) height += row->GetFrame().height + kGap;
  if (height > maximum && maximum > 0) height = maximum;
  if (height != frame_.height) SetFrame(RECT{frame_.x, frame_.y, frame_.width, height});
}

bool ScrollPanel::HasMultipleSelected() {
  int selected = 0;
  for (ListRow* row : Rows())
    if (row->IsSelected() && ++selected > 1) return true;
  return false;
}

void ScrollPanel::SetScrollBarInsets(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (auto* bar = dynamic_cast<UI_ScrollList*>(scroll_bar_)) bar->SetMargins(SCROLL_MARGINS{left, top, right, bottom});
}

// The marker stands one gap above the drop row, so a row at 30 gives 25, the lower edge of the row
// before it. Without a drop row it stands at the lower edge of the last row.
int32_t ScrollPanel::MarkerY() const {
  const RECT c = content_ ? content_->GetFrame() : RECT{};
  int32_t d = drop_row_ ? drop_row_->GetFrame().y : c.height;
  if (d >= kGap) d -= kGap;
  return frame_.y + c.y + d;
}

// The strip covers the marker wherever the panel stands.
void ScrollPanel::InvalidateMarkerStrip() {
  InvalidateRect(RECT{frame_.x, MarkerY(), frame_.width + kMarkerStripExtra, kMarkerHeight});
}

void ScrollPanel::InvalidateDropMarker() {
  if (marker_shown_) InvalidateMarkerStrip();
}

void ScrollPanel::Draw(DRAW_PORT* port, RECT rect) {
  if (!port || IntersectRect(rect, frame_).IsEmpty()) return;
  port->SetTransferMode(kTransferKeyed);
  port->SetForeColor(0);
  const RECT saved = port->GetClip();
  port->IntersectClip(frame_);
  // The children come first so that the marker lies over them; the clip is then set afresh for the
  // marker.
  if (!port->GetClip().IsEmpty()) DrawChildren(port, rect);
  port->SetClip(saved);
  port->IntersectClip(frame_);
  if (marker_shown_ && marker_) {
    const int32_t y = MarkerY();
    // Leaves room for the two end pieces and the bar: a panel 200 wide with a bar gets a line of
    // 183, from x 4 to 187, with the right end piece starting at 187.
    const int32_t length = frame_.width - 8 - (scroll_bar_ ? kScrollBarWidth : 0);
    const int32_t left = frame_.x + 2;
    port->SetTransferMode(kTransferKeyed);
    port->CopyBits(marker_, 0, 0, left, y, 2, kMarkerHeight);
    port->CopyBits(marker_, 152, 0, left + length + 2, y, 2, kMarkerHeight);
    port->SetForeColor(0xFF0000);
    port->FillRect(left + 2, y + 2, length, 2);
  }
  port->SetClip(saved);
}

// Drag value 1 moves a row, and only within its own panel; value 0 is the selecting drag, which
// the rows accept themselves.
bool ScrollPanel::CanAcceptDrop(void* payload, intptr_t value, POINT) { return value == 1 && RowOf(payload); }

void ScrollPanel::OnDMOV(WIDGET_EVENT* event) {
  if (!content_) return;
  const int32_t y = event->y - frame_.y - content_->GetFrame().y;
  ListRow* drop = nullptr;
  for (ListRow* row : Rows()) {
    if (!LaidOut(row)) continue;
    // The upper half of a row means before it, the lower half after it. With rows at 5 to 25 and
    // 30 to 60, a pointer at 20 picks the second; past the last middle there is no drop row, which
    // means the end.
    if (row->GetFrame().y + row->GetFrame().height / 2 > y) {
      drop = row;
      break;
    }
  }
  if (drop == drop_row_ && marker_shown_) return;
  marker_shown_ = true;
  // MarkerY follows drop_row_, so the strip is invalidated once at the old place and, after the
  // assignment, once at the new one.
  InvalidateMarkerStrip();
  drop_row_ = drop;
  InvalidateMarkerStrip();
}

void ScrollPanel::OnDENT(WIDGET_EVENT* event) {
  if (marker_shown_) InvalidateMarkerStrip();
  drop_row_ = nullptr;
  // With the marker marked as hidden, OnDMOV cannot take its early return and places it anew.
  marker_shown_ = false;
  OnDMOV(event);
}

void ScrollPanel::OnDLEA(WIDGET_EVENT*) {
  if (marker_shown_) InvalidateMarkerStrip();
  marker_shown_ = false;
  drop_row_ = nullptr;
}

void ScrollPanel::OnDROP(WIDGET_EVENT*) {
  if (marker_shown_) InvalidateMarkerStrip();
  marker_shown_ = false;
  ListRow* moved = RowOf(GuiGetDragPayload());
  if (moved && moved != drop_row_) {
    // Going behind the drop row in child order puts the moved row just before it in the list;
    // going to the front makes it the last. Relayout then turns the new order into positions.
    if (drop_row_) moved->MoveBelow(drop_row_);
    else moved->BringToFront();
    Relayout();
  }
  drop_row_ = nullptr;
}

void ScrollPanel::DispatchEvent(WIDGET_EVENT* event) {
  switch (event->code) {
    case kEventVAL0:
      if (scroll_bar_ && content_ && event->source == scroll_bar_) {
        const RECT c = content_->GetFrame();
        if (c.y != -event->value) {
          offset_ = static_cast<int32_t>(event->value);
          content_->SetFrame(RECT{c.x, static_cast<int32_t>(-event->value), c.width, c.height});
        }
      }
      return;
    case kEventDSEL:
      if (event->source != this) ClearSelection();
      return;
    // While a drag is on, the rows' ticks arrive here. In a frame 100 high, a pointer at y 0 to 19
    // scrolls up and one at 81 to 99 scrolls down; outside the panel nothing moves.
    case kEventSCRL: {
      if (!scroll_bar_) return;
      const POINT pointer = GetMousePosition();
      const POINT origin = OwnerOrigin();
      const int32_t x = pointer.x - origin.x - frame_.x;
      const int32_t y = pointer.y - origin.y - frame_.y;
      if (x < 0 || x >= frame_.width || y < 0 || y >= frame_.height) return;
      bool scrolled = false;
      if (y < kEdgeScroll) scrolled = ScrollBy(true, kEdgeScrollStep);
      else if (y > frame_.height - kEdgeScroll) scrolled = ScrollBy(false, kEdgeScrollStep);
      // The rows have moved under a pointer that may be still, so the drag is updated to find what
      // now lies beneath it.
      if (scrolled) GuiUpdateDrag();
      return;
    }
    default: CONTAINER_WIDGET::DispatchEvent(event);
  }
}

ListRow::ListRow(ScrollPanel* panel, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : CLIP_CONTAINER(panel->GetContent(), frame, listener, value), panel_(panel) {}

// The panel keeps plain pointers to its rows, and each one that names this row has to be cleared
// before the row is gone.
ListRow::~ListRow() {
  if (IsSelected()) SetSelected(false, false);
  if (panel_->selected_row_ == this) panel_->selected_row_ = nullptr;
  if (panel_->current_row_ == this) panel_->current_row_ = nullptr;
  if (panel_->drop_row_ == this) panel_->drop_row_ = nullptr;
}

void ListRow::SetHeight(int32_t height) {
  height = std::max(1, height);
  if (height == frame_.height) return;
  SetFrame(RECT{frame_.x, frame_.y, frame_.width, height});
  InvalidateSelf();
  RelayoutPanel();
}

void ListRow::RelayoutPanel() { panel_->Relayout(); }

bool ListRow::CanAcceptDrop(void*, intptr_t value, POINT) { return value == 0; }

void ListRow::SendDeselect(WIDGET_EVENT* event) {
  // Works on a copy, so the caller's event keeps its own code and source.
  WIDGET_EVENT notice = *event;
  notice.code = kEventDSEL;
  notice.source = this;
  HandleEvent(&notice);
}

void ListRow::OnLBTD(WIDGET_EVENT* event) {
  if (GetModifierKeys() & kGuiControl) {
    panel_->SelectChild(this, !IsSelected(), false);
    return;
  }
  // The notice has to come before the selection: a panel that receives it clears every selected
  // row, this one included.
  SendDeselect(event);
  if (!IsSelected()) panel_->SelectChild(this, true, true);
}

void ListRow::OnRBTD(WIDGET_EVENT* event) { SendDeselect(event); }

void ListRow::OnLBTU(WIDGET_EVENT*) {
  // Only the selecting drag ends here; a drag with another value is left alone.
  if (GuiGetDragValue() != 0) return;
  GuiEndDrag();
  ReleaseCapture();
}

void ListRow::OnDRAG(WIDGET_EVENT*) {
  if (GuiGetDragValue() == 0) GuiUpdateDrag();
}

void ListRow::OnTICK(WIDGET_EVENT*) {
  // Ticks come without pointer movement, so edge scrolling goes on while the pointer rests near
  // the edge.
  if (GuiGetDragPayload()) SendEvent(kEventSCRL, 0, kEventNotification);
}

void ListRow::OnENTR(WIDGET_EVENT*) { panel_->SetCurrentRow(this); }

void ListRow::OnLEAV(WIDGET_EVENT*) {
  ListRow* current = panel_->current_row_;
  if (!current) return;
  current->hot_ = false;
  current->InvalidateSelf();
  panel_->current_row_ = nullptr;
}

void ListRow::OnDENT(WIDGET_EVENT* event) {
  // Not exclusive, so the rows the drag has already crossed stay selected.
  if (event->value == 0) panel_->SelectChild(this, true, false);
}

/*
 * Turns pointer events into row picks and draws the rows as coloured text. RowAt maps a point to a
 * row by the fixed row height and top_offset_; the mouse handlers keep the result in selected_ and
 * hover_, and a selection changed by a click is reported with VAL0. UI_MemberList packs its rows
 * at the front of a fixed array, with row_count_ as the end for lookup, selection and drawing.
 * Changing the rows drops the selection without a VAL0.
 */
#include "korvan_client/comm/member_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gui/interface_fonts.h"
#include "gui/scroll_bar.h"
#include "korvan_client/comm/chat_panel.h"

UI_ListWidget::UI_ListWidget(CHILD_OWNER* owner, const RECT& frame, SCROLL_BAR* scroll_bar, EVENT_HANDLER* listener,
                             intptr_t value)
    : WIDGET(owner, frame, listener, value), scroll_bar_(scroll_bar) {
  // The bar gets the address of this pointer so that it can unhook itself when it is deleted
  // first; hence the null test before each later use.
  if (scroll_bar_) scroll_bar_->LinkScrolled(this, &scroll_bar_, kRowHeight);
}

UI_ListWidget::~UI_ListWidget() {
  if (scroll_bar_) scroll_bar_->UnlinkScrolled(this);
}

void UI_ListWidget::SetTopOffset(int32_t offset) {
  top_offset_ = offset;
  InvalidateSelf();
}

// Only y counts, and each band excludes its lower edge. With the frame at y 100 and an offset of
// -22, row 2 starts at 100, so y 110 is row 2 and y 111 is row 3.
int32_t UI_ListWidget::RowAt(POINT point) const {
  for (int32_t i = 0; i < row_count_; ++i) {
    const int32_t top = frame_.y + top_offset_ + kRowHeight * i;
    if (point.y >= top && point.y < top + kRowHeight) return i;
  }
  return -1;
}

void UI_ListWidget::OnMOVE(WIDGET_EVENT* event) {
  // The narrow type holds the 30 rows of a member list as well as -1 for no row.
  const auto row = static_cast<int8_t>(RowAt(POINT{event->x, event->y}));
  if (row == hover_) return;
  hover_ = row;
  InvalidateSelf();
}

void UI_ListWidget::OnLEAV(WIDGET_EVENT*) {
  if (hover_ == -1) return;
  hover_ = -1;
  InvalidateSelf();
}

void UI_ListWidget::OnLBTD(WIDGET_EVENT* event) {
  const int32_t row = RowAt(POINT{event->x, event->y});
  if (row == selected_) return;
  // A row that cannot be selected leaves the old selection standing, while a click outside the
  // rows (-1) goes on and clears it, sending 0.
  if (row >= 0 && !CanSelectRow(row)) return;
  selected_ = static_cast<int8_t>(row);
  InvalidateSelf();
  SendEvent(kEventVAL0, row >= 0 ? 1 : 0, kEventNotification);
}

void UI_ListWidget::OnRBTD(WIDGET_EVENT*) {
  if (selected_ == -1) return;
  selected_ = -1;
  InvalidateSelf();
  SendEvent(kEventVAL0, 0, kEventNotification);
}

UI_MemberList::UI_MemberList(CHILD_OWNER* owner, const RECT& frame, SCROLL_BAR* scroll_bar, EVENT_HANDLER* listener,
                             intptr_t value)
    : UI_ListWidget(owner, frame, scroll_bar, listener, value) {}

bool UI_MemberList::CanSelectRow(int32_t index) {
  return index >= 0 && index < row_count_ && rows_[static_cast<size_t>(index)].selectable != 0;
}

const UI_MemberList::ROW* UI_MemberList::Selected() const {
  if (selected_ < 0 || selected_ >= row_count_) return nullptr;
  return &rows_[static_cast<size_t>(selected_)];
}

// The pointer leads into the row's own string, so copy the text before removing or clearing rows.
const char* UI_MemberList::GetSelectedText() const { return Selected() ? Selected()->text.c_str() : nullptr; }
uint8_t UI_MemberList::GetSelectedFlag() const { return Selected() ? Selected()->selectable : 0; }
KV_OBJECT_ID UI_MemberList::GetSelectedId() const { return Selected() ? Selected()->id : KV_OBJECT_ID{}; }
int32_t UI_MemberList::GetSelectedValue() const { return Selected() ? Selected()->number : 0; }
uint8_t UI_MemberList::GetSelectedKind() const { return Selected() ? Selected()->kind : 0; }
int32_t UI_MemberList::GetSelectedExtra() const { return Selected() ? Selected()->colour_class : 0; }

int32_t UI_MemberList::Find(const char* text) const {
  if (!text) return -1;
  for (int32_t i = 0; i < row_count_; ++i)
    if (rows_[static_cast<size_t>(i)].text == text) return i;
  return -1;
}

void UI_MemberList::ResetView() {
  selected_ = hover_ = -1;
  if (scroll_bar_) {
    // The range never falls below the frame's height: 5 rows need 55 units, so a frame of 100
    // keeps a range of 100, while 20 rows give 220.
    scroll_bar_->SetScrollRange(0, std::max(kRowHeight * row_count_, frame_.height), frame_.height, false, false);
    scroll_bar_->SetScrollPos(0, true, false);
  }
  top_offset_ = 0;
  InvalidateSelf();
}

bool UI_MemberList::AddUniqueRow(const ROW& row) {
  if (Find(row.text.c_str()) >= 0) return false;
  // The list holds 30 rows: a further one is refused rather than written past the rows.
  if (row_count_ >= kMaxRows) return false;
  rows_[row_count_++] = row;
  ResetView();
  return true;
}

bool UI_MemberList::AddUniqueUnnumberedRow(const ROW& row) {
  ROW unnumbered = row;
  // 999 makes RowLabel draw the text alone. The original number lives on as the colour class,
  // which GetSelectedExtra returns; the class passed in is dropped.
  unnumbered.number = kNoNumber;
  unnumbered.colour_class = row.number;
  return AddUniqueRow(unnumbered);
}

void UI_MemberList::RemoveRowByText(const char* text) {
  const int32_t at = Find(text);
  if (at >= 0) {
    // Closes the gap and keeps the order: removing row 1 of 4 moves rows 2 and 3 up, then the
    // freed last row is emptied.
    std::move(rows_.begin() + at + 1, rows_.begin() + row_count_, rows_.begin() + at);
    rows_[--row_count_] = ROW{};
  }
  ResetView();
}

void UI_MemberList::Clear() {
  for (int32_t i = 0; i < row_count_; ++i) rows_[static_cast<size_t>(i)] = ROW{};
  row_count_ = 0;
  selected_ = hover_ = -1;
  if (scroll_bar_) {
    scroll_bar_->SetScrollRange(0, frame_.height < 1 ? 0 : frame_.height, frame_.height, false, false);
    scroll_bar_->SetScrollPos(0, true, false);
  }
  top_offset_ = 0;
  InvalidateSelf();
}

// Rows numbered 250, 251 or 999 (unknown, crossed, unnumbered) are left out.
int32_t UI_MemberList::CountRowsBelow250() const {
  return static_cast<int32_t>(
      std::count_if(rows_.begin(), rows_.begin() + row_count_, [](const ROW& r) { return r.number < 250; }));
}

UI_MemberList::ROW UI_MemberList::FindRowByText(const char* text) const {
  const int32_t at = Find(text);
  return at >= 0 ? rows_[static_cast<size_t>(at)] : ROW{};
}

// On an empty list this is a blank row, because rows past row_count_ are kept reset.
UI_MemberList::ROW UI_MemberList::GetFirstRow() const { return rows_[0]; }

std::string UI_MemberList::GetFirstRowText() const { return row_count_ ? rows_[0].text : "none"; }

std::string UI_MemberList::GetLastRowText() const { return row_count_ ? rows_[row_count_ - 1u].text : "none"; }

void UI_MemberList::AddAllRowsTo(const char* list_name, ChatPanel* panel) const {
  if (!panel) return;
  panel->ClearList(list_name);
  for (int32_t i = 0; i < row_count_; ++i) {
    const ROW& row = rows_[static_cast<size_t>(i)];
    // Only the low byte of the number is passed on: 250 stays 250, but 999 arrives as 231.
    panel->AddEntry(list_name, row.text.c_str(), row.id, "", static_cast<uint8_t>(row.number & 0xFF), false, 1,
                    row.selectable, row.kind, row.colour_class);
  }
}

std::string UI_MemberList::RowLabel(const ROW& row) {
  if (row.number == kNoNumber) return row.text;
  if (row.number == kUnknownNumber) return "? " + row.text;
  if (row.number == kCrossedNumber) return "X " + row.text;
  // Room enough for the longest int32_t, 11 characters with its sign, plus the blank and the
  // terminator.
  char number[16];
  std::snprintf(number, sizeof number, "%i ", row.number);
  return number + row.text;
}

uint32_t UI_MemberList::ClassColour(int32_t colour_class) {
  switch (colour_class) {
    case 1: return 0x9D0F0F;
    case 2: return 0xE6B711;
    case 3: return 0x2E9C00;
    case 4: return 0x2D6B85;
    case 7: return 0xC800C8;
    case 8: return 0xFFFFFF;
    default: return 0xC40C06;
  }
}

void UI_MemberList::Draw(DRAW_PORT* port, RECT rect) {
  if (!port || IntersectRect(rect, frame_).IsEmpty()) return;
  const RECT saved = port->GetClip();
  // Rows are drawn without a visibility test, so this clip keeps scrolled ones inside the frame.
  port->IntersectClip(frame_);
  port->SetTransferMode(kTransferKeyed);
  port->SetFont(InterfaceFonts().arial9);
  port->BeginDeferred();
  for (int32_t i = 0; i < row_count_; ++i) {
    const ROW& row = rows_[static_cast<size_t>(i)];
    const RECT band{frame_.x, frame_.y + top_offset_ + kRowHeight * i, frame_.width, kRowHeight};
    if (i == selected_ || i == hover_) {
      port->SetForeColor(0x2628);
      port->FillRect(band.x, band.y, band.width, band.height);
    }
    port->SetForeColor(ClassColour(row.colour_class));
    const std::string label = RowLabel(row);
    port->DrawStringInRect(band, kAlignLeft, 2, 0, label.c_str(), -1);
  }
  port->EndDeferred();
  port->SetClip(saved);
}

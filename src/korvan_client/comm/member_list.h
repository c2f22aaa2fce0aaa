#pragma once
// UI_ListWidget: a compact list of 11-unit rows with one selected row and one row under the
// pointer; it tracks rows by position and leaves their drawing to its variants. UI_MemberList
// keeps up to 30 rows of its own (a name with an object id and a few small values), draws them as
// coloured text with a number in front, and fills the comm panel's named recipient lists. A linked
// scroll bar can scroll it: the screen that owns both moves the rows with SetTopOffset.
#include <array>
#include <cstdint>
#include <string>

#include "gui/widget.h"
#include "korvan_datatype/object_id.h"

class ChatPanel;
class SCROLL_BAR;

class UI_ListWidget : public WIDGET {
 public:
  static constexpr int32_t kRowHeight = 11;

  // The scroll bar is not owned; each unhooks the other when deleted.
  UI_ListWidget(CHILD_OWNER* owner, const RECT& frame, SCROLL_BAR* scroll_bar, EVENT_HANDLER* listener,
                intptr_t value);
  ~UI_ListWidget() override;

  // The y of row 0 relative to the frame's top (0, or negative when scrolled).
  void SetTopOffset(int32_t offset);
  virtual bool CanSelectRow(int32_t /*index*/) { return true; }

  void OnLBTD(WIDGET_EVENT* event) override;
  void OnRBTD(WIDGET_EVENT* event) override;
  void OnMOVE(WIDGET_EVENT* event) override;
  void OnENTR(WIDGET_EVENT* event) override { OnMOVE(event); }
  void OnLEAV(WIDGET_EVENT* event) override;

  // The row whose band holds the point's y, or -1.
  int32_t RowAt(POINT point) const;
  int32_t GetSelectedIndex() const { return selected_; }
  int32_t GetHoverIndex() const { return hover_; }
  int32_t GetRowCount() const { return row_count_; }
  int32_t GetTopOffset() const { return top_offset_; }
  SCROLL_BAR* GetScrollBar() const { return scroll_bar_; }

 protected:
  SCROLL_BAR* scroll_bar_ = nullptr;
  int8_t selected_ = -1;
  int8_t hover_ = -1;
  uint8_t row_count_ = 0;
  int32_t top_offset_ = 0;
};

class UI_MemberList : public UI_ListWidget {
 public:
  static constexpr int32_t kMaxRows = 30;
  static constexpr int32_t kNoNumber = 999;
  static constexpr int32_t kUnknownNumber = 250;  // shown as "? "
  static constexpr int32_t kCrossedNumber = 251;  // shown as "X "

  struct ROW {
    std::string text;
    uint8_t selectable = 0;
    KV_OBJECT_ID id;
    uint8_t kind = 0;
    int32_t number = 0;
    int32_t colour_class = 0;
  };

  UI_MemberList(CHILD_OWNER* owner, const RECT& frame, SCROLL_BAR* scroll_bar, EVENT_HANDLER* listener,
                intptr_t value);

  bool CanSelectRow(int32_t index) override;

  // The selected row's fields; with no selection null, 0, the empty id or false.
  const char* GetSelectedText() const;
  uint8_t GetSelectedFlag() const;
  KV_OBJECT_ID GetSelectedId() const;
  int32_t GetSelectedValue() const;
  uint8_t GetSelectedKind() const;
  int32_t GetSelectedExtra() const;

  // Adds the row unless one with the same text exists, or the list is full; answers whether it
  // was added.
  bool AddUniqueRow(const ROW& row);
  // The same with the number "none" and the given row's number as its colour class.
  bool AddUniqueUnnumberedRow(const ROW& row);
  void RemoveRowByText(const char* text);
  void Clear();

  int32_t GetCount() const { return row_count_; }
  int32_t CountRowsBelow250() const;
  // A copy of the first row with that text, or an empty row.
  ROW FindRowByText(const char* text) const;
  ROW GetFirstRow() const;
  // The row at that position (0 to GetCount() - 1).
  const ROW& GetRow(int32_t index) const { return rows_[static_cast<size_t>(index)]; }
  // "none" when the list is empty.
  std::string GetFirstRowText() const;
  std::string GetLastRowText() const;
  // Empties the comm panel's list of that name and adds every row to it, in order.
  void AddAllRowsTo(const char* list_name, ChatPanel* panel) const;

  // The text a row is drawn with: its number, "? " or "X " in front, or the text alone.
  static std::string RowLabel(const ROW& row);
  // The colour of a colour class.
  static uint32_t ClassColour(int32_t colour_class);

  void Draw(DRAW_PORT* port, RECT rect) override;

 private:
  // After every change of the rows: no selection or hover, the scroll bar back at the top.
  void ResetView();
  const ROW* Selected() const;
  int32_t Find(const char* text) const;

  std::array<ROW, kMaxRows> rows_;
};

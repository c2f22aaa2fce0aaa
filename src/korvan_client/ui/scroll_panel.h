#pragma once
// ScrollPanel: the client's scrolling list of rows. Rows (ListRow, each a small container of its
// own widgets) stand top to bottom with 5-unit gaps in a content container that moves under an
// optional vertical scroll bar. Rows are selected one at a time or several at once (Control), are
// stepped through with the keys, are highlighted under the pointer, are added to the selection
// by dragging across them, and can be dragged to a new place, shown by an insertion marker.
#include <cstdint>
#include <vector>

#include "gui/container_widget.h"

class CRendererPixelMap;
class ListRow;
class SCROLL_BAR;

constexpr uint32_t kEventDSEL = GuiFourCC("dsel");
constexpr uint32_t kEventSCRL = GuiFourCC("scrl");
constexpr uint32_t kEventNEXT = GuiFourCC("next");

class ScrollPanel : public CONTAINER_WIDGET {
 public:
  static constexpr int32_t kGap = 5;
  static constexpr int32_t kScrollBarWidth = 9;
  // How far an arrow of the bar moves the content.
  static constexpr int32_t kRowStep = 24;

  ScrollPanel(bool has_scroll_bar, CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  // Deletes the rows while the panel is whole, then lets the shared art go.
  ~ScrollPanel() override;

  // Stacks the laid-out rows (enabled and visible), sizes the content and the scroll range, and
  // sends "next" when the content's frame changed.
  void Relayout();
  // select and exclusive: every other row is deselected first. No row: nothing is selected.
  virtual void SelectChild(ListRow* row, bool select, bool exclusive);
  void ClearSelection() { SelectChild(nullptr, true, true); }
  void SelectNext();
  void SelectPrevious();
  void SetCurrentRow(ListRow* row);
  // Moves the view by step units; answers whether the offset changed.
  bool ScrollBy(bool up, int32_t step);
  void ScrollPage(bool up);
  void ScrollIntoView(ListRow* row);
  int32_t GetContentBottom();
  void FitHeightToContent(int32_t maximum);
  bool HasMultipleSelected();
  int32_t GetScrollBarWidth() const { return scroll_bar_ ? kScrollBarWidth : 0; }
  void SetScrollBarInsets(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void InvalidateDropMarker();

  WIDGET* WidgetAtPoint(POINT point) override;
  void SetFrame(const RECT& rect) override;
  void Draw(DRAW_PORT* port, RECT rect) override;
  bool CanAcceptDrop(void* payload, intptr_t value, POINT point) override;
  void OnDENT(WIDGET_EVENT* event) override;
  void OnDLEA(WIDGET_EVENT* event) override;
  void OnDMOV(WIDGET_EVENT* event) override;
  void OnDROP(WIDGET_EVENT* event) override;
  // The input face: the scroll bar's position, the rows' "dsel" and "scrl"; the rest as input.
  void DispatchEvent(WIDGET_EVENT* event) override;

  CONTAINER_WIDGET* GetContent() const { return content_; }
  SCROLL_BAR* GetScrollBar() const { return scroll_bar_; }
  ListRow* GetCurrentRow() const { return current_row_; }
  ListRow* GetSelectedRow() const { return selected_row_; }
  ListRow* GetDropRow() const { return drop_row_; }
  bool IsMarkerShown() const { return marker_shown_; }
  int32_t GetScrollOffset() const { return offset_; }
  CRendererPixelMap* GetMarkerImage() const { return marker_; }
  // The rows from the top, all of them, laid out or not.
  std::vector<ListRow*> Rows() const;
  // The y of the insertion marker, in the owner's space.
  int32_t MarkerY() const;

 private:
  friend class ListRow;
  // The row of the content that is the payload, or none.
  ListRow* RowOf(void* payload) const;
  void InvalidateMarkerStrip();
  void SelectStep(bool down);

  SCROLL_BAR* scroll_bar_ = nullptr;
  ListRow* current_row_ = nullptr;
  CRendererPixelMap* marker_ = nullptr;
  int32_t offset_ = 0;
  ListRow* drop_row_ = nullptr;
  ListRow* selected_row_ = nullptr;
  CONTAINER_WIDGET* content_ = nullptr;
  bool marker_shown_ = false;
};

class ListRow : public CLIP_CONTAINER {
 public:
  // The row belongs to the panel's content.
  ListRow(ScrollPanel* panel, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  // A destroyed row is no longer the panel's selected, current or drop row.
  ~ListRow() override;

  // The height the row's contents need; rows of the screens lay their widgets out here.
  virtual int32_t MeasureHeight() { return 0; }
  // At least 1; a change relays the panel out.
  void SetHeight(int32_t height);
  void RelayoutPanel();

  bool CanAcceptDrop(void* payload, intptr_t value, POINT point) override;
  void OnLBTD(WIDGET_EVENT* event) override;
  void OnLBTU(WIDGET_EVENT* event) override;
  void OnRBTD(WIDGET_EVENT* event) override;
  void OnDRAG(WIDGET_EVENT* event) override;
  void OnTICK(WIDGET_EVENT* event) override;
  void OnENTR(WIDGET_EVENT* event) override;
  void OnLEAV(WIDGET_EVENT* event) override;
  void OnDENT(WIDGET_EVENT* event) override;

  ScrollPanel* GetPanel() const { return panel_; }
  bool IsHot() const { return hot_; }

 private:
  friend class ScrollPanel;
  void SendDeselect(WIDGET_EVENT* event);

  ScrollPanel* panel_;
  bool hot_ = false;
};

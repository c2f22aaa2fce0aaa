#pragma once
// CHOICE_LIST: a one-line drop-down choice: a box showing the chosen item's text and a 16-unit
// arrow strip at its right end. Clicking the arrow opens a pop-up list of all items over the box;
// the Up and Down keys step through the items; holding the button on the box and dragging above
// or below it steps on every interface tick. Steps report VAL0 with the new index.
#include <cstdint>
#include <memory>
#include <vector>

#include "gui/widget.h"

class FONT;
class GUI_STYLE;
class KorvanGuiList;
class PIXEL_MAP;

class CHOICE_LIST : public WIDGET {
 public:
  static constexpr int32_t kArrowWidth = 16;

  // The items array is copied; the texts are not (the caller keeps them alive).
  CHOICE_LIST(CHILD_OWNER* owner, GUI_STYLE* box_style, GUI_STYLE* arrow_style, const RECT& frame, FONT* font,
              const char* const* items, int32_t count, EVENT_HANDLER* listener, intptr_t value);
  // Also lets its pop-up list go: nothing is left to report to a deleted choice list.
  ~CHOICE_LIST() override;

  // Indexes outside the items are ignored; no notice is sent.
  void SetSelectedIndex(int32_t index);
  // Draws the shown text into the text image.
  virtual void RenderText();

  void Draw(DRAW_PORT* port, RECT rect) override;
  void OnLBTD(WIDGET_EVENT* event) override;
  void OnLBTU(WIDGET_EVENT* event) override;
  void OnMOVE(WIDGET_EVENT* event) override;
  void OnKEYD(WIDGET_EVENT* event) override;
  void OnTICK(WIDGET_EVENT* event) override;
  void OnLEAV(WIDGET_EVENT* event) override;
  // The input face: the opened list's choice; everything else as input.
  void DispatchEvent(WIDGET_EVENT* event) override;

  int32_t GetSelectedIndex() const { return selected_; }
  int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  const char* GetShownText() const { return shown_text_; }
  int32_t GetLongestItem() const { return longest_; }
  int32_t GetHoverPart() const { return hover_part_; }
  bool IsPressed() const { return pressed_; }
  KorvanGuiList* GetOpenedList() const;
  PIXEL_MAP* GetTextImage() const { return text_image_.get(); }
  RECT ContentRect() const;

 private:
  class POPUP;
  // The shown text follows the selection, is drawn again and reported.
  void Step(int32_t delta);
  void ShowSelected();
  int32_t PartAt(POINT point) const;
  int32_t StateBits(int32_t part);

  GUI_STYLE* box_style_;
  GUI_STYLE* arrow_style_;
  std::unique_ptr<PIXEL_MAP> text_image_;
  FONT* font_;
  std::vector<const char*> items_;
  int32_t selected_ = 0;
  int32_t saved_ = 0;
  int32_t longest_ = 0;
  int32_t shown_length_ = 0;
  const char* shown_text_ = "";
  POPUP* opened_list_ = nullptr;
  bool pressed_ = false;
  bool keyed_text_ = false;
  int16_t hover_part_ = 0;
};

#pragma once
// SCROLL_BAR: a horizontal or vertical scroll bar or slider: two arrow buttons, a track and a
// proportional thumb, each drawn by a style of its own. It keeps a range, a page and a position
// (always within minimum .. maximum - page), reports every change of the position to its listener
// as VAL0 with the new position, repeats arrow and page steps while the button is held and can be
// dragged by its thumb. One scroll bar is operated at a time: the pressed, active and hover parts,
// the repeat countdown and the grab offset are shared by all of them.
#include <cstdint>

#include "gui/widget.h"

class GUI_STYLE;

class SCROLL_BAR : public WIDGET {
 public:
  // Parts of the bar; the numbers are also the auto-repeat selectors.
  static constexpr int32_t kPartNone = 0;
  static constexpr int32_t kPartThumb = 1;
  static constexpr int32_t kPartTrackAfter = 2;   // the track after the thumb
  static constexpr int32_t kPartTrackBefore = 3;  // the track before the thumb
  static constexpr int32_t kPartFirstArrow = 4;   // top or left
  static constexpr int32_t kPartSecondArrow = 5;  // bottom or right
  // Ticks a held part waits after its first step before it repeats.
  static constexpr int32_t kRepeatDelay = 8;

  // orientation 1: vertical (parts top to bottom); any other value: horizontal.
  SCROLL_BAR(CHILD_OWNER* owner, GUI_STYLE* thumb_style, GUI_STYLE* track_style, GUI_STYLE* first_arrow_style,
             GUI_STYLE* second_arrow_style, const RECT& frame, int16_t arrow_size, int16_t minimum_thumb,
             uint8_t orientation, EVENT_HANDLER* listener, intptr_t value);
  // Lets the scrolled widget know that the bar is gone.
  ~SCROLL_BAR() override;

  // The widget this bar scrolls keeps a pointer to the bar in `holder`: each side unhooks the
  // other when it is deleted first, so neither reports into, nor moves, a deleted widget. A bar
  // scrolls one widget at a time. Unlinking also takes the widget's input face off as listener.
  // The range is in the widget's pixels: `line_step` is the height of one of its lines or rows, so
  // that an arrow steps one row and a page step keeps one row of the page before.
  void LinkScrolled(WIDGET* scrolled, SCROLL_BAR** holder, int32_t line_step);
  void UnlinkScrolled(WIDGET* scrolled);
  WIDGET* GetScrolled() const { return scrolled_; }

  // The part under the point (frame space); for the thumb also the grab offset within it.
  virtual int32_t HitPart(POINT point, int32_t* grab);

  // maximum is raised to minimum, page clamped to 0 .. maximum - minimum; the position follows.
  void SetScrollRange(int32_t minimum, int32_t maximum, int32_t page, bool redraw, bool notify);
  void SetScrollPos(int32_t position, bool redraw, bool notify);
  void SetLineStep(int32_t step) { line_step_ = step; }

  void OnLBTD(WIDGET_EVENT* event) override;
  void OnLBTU(WIDGET_EVENT* event) override;
  void OnMOVE(WIDGET_EVENT* event) override;
  void OnDRAG(WIDGET_EVENT* event) override;
  void OnTICK(WIDGET_EVENT* event) override;
  void OnLEAV(WIDGET_EVENT* event) override;
  void Draw(DRAW_PORT* port, RECT rect) override;

  int32_t GetMinimum() const { return minimum_; }
  int32_t GetMaximum() const { return maximum_; }
  int32_t GetPage() const { return page_; }
  int32_t GetPosition() const { return position_; }
  int32_t GetLineStep() const { return line_step_; }
  int16_t GetMinimumThumb() const { return minimum_thumb_; }
  // The geometry along the bar: the track's length, the thumb's length and its offset in the track.
  int32_t TrackLength() const;
  int32_t ThumbLength();
  int32_t ThumbOffset();

  // The shared state of the bar being operated.
  static int32_t PressedPart();
  static int32_t ActivePart();
  static int32_t HoverPart();

 private:
  int32_t Length() const { return orientation_ == 1 ? frame_.height : frame_.width; }
  // The point's distance from the bar's start along the bar.
  int32_t Along(POINT point) const { return orientation_ == 1 ? point.y - frame_.y : point.x - frame_.x; }
  int32_t Clamp(int64_t position) const;
  // Moves the position by a part's step.
  void Step(int32_t part);
  // The rectangle of a stretch along the bar, in frame space.
  RECT Stretch(int32_t offset, int32_t length) const;

  GUI_STYLE* thumb_style_;
  GUI_STYLE* track_style_;
  GUI_STYLE* first_arrow_style_;
  GUI_STYLE* second_arrow_style_;
  int16_t arrow_size_;
  int16_t minimum_thumb_;
  uint8_t orientation_;
  int32_t minimum_ = 0;
  int32_t maximum_ = 0;
  int32_t position_ = 0;
  int32_t page_ = 0;
  int32_t line_step_ = 1;
  WIDGET* scrolled_ = nullptr;
  SCROLL_BAR** holder_ = nullptr;
};

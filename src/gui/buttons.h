#pragma once
// The two push buttons every screen uses. Both take the capture on a press, show pressed only
// while the pointer is over them and report a release over them to their listener as VAL0 with
// value 1; a release elsewhere reports nothing.
// StaticWidget is drawn by a style record; BitmapButton copies one of five areas of a bitmap
// strip and adds a hover hint, auto-repeat, a larger or smaller hit area and a flashing mode.
#include <cstdint>

#include "gui/event_timer.h"
#include "gui/widget.h"
#include "shared_kernel/ref_counted.h"

class GUI_STYLE;
class PIXEL_MAP;

class StaticWidget : public WIDGET {
 public:
  // owner: the container's child list.
  StaticWidget(CHILD_OWNER* owner, GUI_STYLE* style, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);

  void OnLBTD(WIDGET_EVENT* event) override;
  void OnLBTU(WIDGET_EVENT* event) override;
  void OnDRAG(WIDGET_EVENT* event) override;
  void OnENTR(WIDGET_EVENT*) override { InvalidateSelf(); }
  void OnLEAV(WIDGET_EVENT*) override { InvalidateSelf(); }
  bool ShowFocus(bool on) override;
  void Draw(DRAW_PORT* port, RECT rect) override;

  bool IsHighlighted() const { return highlight_; }

 private:
  GUI_STYLE* style_;
  bool highlight_ = false;
};

// The tooltip display of the game-play screens: shows a hint text near the pointer. The screens
// install it; without one, hints are not shown.
using GUI_TOOLTIP_DISPLAY = void (*)(const char* text);
GUI_TOOLTIP_DISPLAY GuiSetTooltipDisplay(GUI_TOOLTIP_DISPLAY display);
// A widget's answer to HINT: marks the hint shown on the widget's window and shows the text.
void GuiShowHint(WIDGET* widget, const char* text);

class BitmapButton : public WIDGET {
 public:
  // The value of the flash timer's events.
  static constexpr int32_t kFlashIdentifier = 999;

  // The five positions are the top-left corners, in the bitmap, of areas of the frame's size.
  // The bitmap is not owned; the hint text is not copied.
  BitmapButton(CHILD_OWNER* owner, const RECT& frame, PIXEL_MAP* bitmap, POINT normal, POINT hover, POINT pressed,
               POINT captured, POINT disabled, const char* hint_text, EVENT_HANDLER* listener, intptr_t value);
  // Takes a running flash timer out of the dispatcher.
  ~BitmapButton() override;

  virtual void SetAutoRepeat(bool on) { auto_repeat_ = on; }
  // Positive arguments enlarge the hit area.
  virtual void SetHitInsets(int32_t left, int32_t top, int32_t right, int32_t bottom);
  virtual void SetHitMargin(int32_t margin);
  // On: the look alternates between normal and hover every period.
  virtual void SetFlashing(bool on, int32_t period_ms);

  WIDGET* WidgetAtPoint(POINT point) override;
  void OnLBTD(WIDGET_EVENT* event) override;
  void OnLBTU(WIDGET_EVENT* event) override;
  void OnDRAG(WIDGET_EVENT* event) override;
  void OnTICK(WIDGET_EVENT* event) override;
  void OnHINT(WIDGET_EVENT* event) override;
  void OnENTR(WIDGET_EVENT*) override { InvalidateSelf(); }
  void OnLEAV(WIDGET_EVENT*) override { InvalidateSelf(); }
  bool ShowFocus(bool on) override;
  void Draw(DRAW_PORT* port, RECT rect) override;
  // After the ordinary dispatch, the flash timer's 'etex' flips the look.
  void DispatchEvent(WIDGET_EVENT* event) override;

  bool IsFlashing() const { return flashing_; }
  bool FlashState() const { return flash_state_; }
  EVENT_TIMER* FlashTimer() const { return flash_timer_.Get(); }
  // The position of the area that would be drawn now.
  POINT CurrentSource() const;

 private:
  void StopFlashTimer();

  bool highlight_ = false;
  PIXEL_MAP* bitmap_;
  POINT normal_;
  POINT hover_;
  POINT pressed_;
  POINT captured_;
  POINT disabled_;
  int32_t inset_left_ = 0;
  int32_t inset_top_ = 0;
  int32_t inset_right_ = 0;
  int32_t inset_bottom_ = 0;
  const char* hint_text_;
  bool auto_repeat_ = false;
  bool flashing_ = false;
  bool flash_state_ = false;
  int64_t flash_period_us_ = 0;
  REF_HANDLE<EVENT_TIMER> flash_timer_;
};

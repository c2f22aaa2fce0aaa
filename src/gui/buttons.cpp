/*
 * Turns mouse events into click notifications and draws the matching look. A press takes the
 * capture and selects the widget, dragging out and back clears and restores the selection, and a
 * release while selected sends kEventVAL0. BitmapButton adds an adjustable hit area, repeats while
 * held, and a flash timer whose expiry comes back through DispatchEvent. Hints go to one tooltip
 * callback shared by all widgets.
 */
#include "gui/buttons.h"

#include "gui/canvas_state.h"
#include "gui/gui_state.h"
#include "gui/gui_style.h"
#include "gui/widget_image.h"
#include "gui/window.h"
#include "shared_kernel/kernel.h"

namespace {

GUI_TOOLTIP_DISPLAY g_tooltip_display = nullptr;

}  // namespace

// Returning the previous callback lets a caller put it back later; null turns the display off.
GUI_TOOLTIP_DISPLAY GuiSetTooltipDisplay(GUI_TOOLTIP_DISPLAY display) {
  GUI_TOOLTIP_DISPLAY previous = g_tooltip_display;
  g_tooltip_display = display;
  return previous;
}

void GuiShowHint(WIDGET* widget, const char* text) {
  // The window is marked even when no callback is set or the text is null.
  if (WINDOW* window = widget ? widget->GetWindow() : nullptr) window->SetHintShown();
  if (g_tooltip_display && text) g_tooltip_display(text);
}

StaticWidget::StaticWidget(CHILD_OWNER* owner, GUI_STYLE* style, const RECT& frame, EVENT_HANDLER* listener,
                           intptr_t value)
    : WIDGET(owner, frame, listener, value), style_(style) {}

void StaticWidget::OnLBTD(WIDGET_EVENT* event) {
  SetCapture(static_cast<intptr_t>(event->code));
  SetSelected(true, true);
}

void StaticWidget::OnDRAG(WIDGET_EVENT* event) {
  const bool inside = (event->flags & kEventInside) != 0;
  // Acts only when the pointer crosses the edge; a drag that stays on one side changes nothing.
  if (inside != selected_) SetSelected(inside, true);
}

void StaticWidget::OnLBTU(WIDGET_EVENT*) {
  if (selected_) {
    // Sent while the widget is still selected and before the capture is released; BitmapButton
    // sends it after both steps.
    SendEvent(kEventVAL0, 1, kEventNotification);
    SetSelected(false, true);
  }
  ReleaseCapture();
}

bool StaticWidget::ShowFocus(bool on) {
  highlight_ = on;
  InvalidateSelf();
  return on;
}

void StaticWidget::Draw(DRAW_PORT* port, RECT) {
  if (!visible_ || !style_ || !port) return;
  style_->DrawFrame(port, frame_, WidgetStyleState(this, false) | (highlight_ ? kStyleHover : 0));
}

BitmapButton::BitmapButton(CHILD_OWNER* owner, const RECT& frame, PIXEL_MAP* bitmap, POINT normal, POINT hover,
                           POINT pressed, POINT captured, POINT disabled, const char* hint_text,
                           EVENT_HANDLER* listener, intptr_t value)
    : WIDGET(owner, frame, listener, value),
      bitmap_(bitmap),
      normal_(normal),
      hover_(hover),
      pressed_(pressed),
      captured_(captured),
      disabled_(disabled),
      hint_text_(hint_text) {
  InvalidateSelf();
}

// The timer is aimed at this button, so it must be stopped before the button goes away.
BitmapButton::~BitmapButton() { StopFlashTimer(); }

void BitmapButton::StopFlashTimer() {
  EVENT_TIMER* timer = flash_timer_.Get();
  if (!timer) return;
  // Unregistered before the reference is dropped, while the timer is still held.
  if (DISPATCHER* dispatcher = KERNEL::GetDispatcher()) dispatcher->Unregister(timer);
  flash_timer_.Reset();
}

// Stored negated, so positive arguments widen the hit area beyond the frame and negative ones
// shrink it. With x 10 and width 20, a left and right value of 4 accepts x from 6 to 33.
void BitmapButton::SetHitInsets(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  inset_left_ = -left;
  inset_top_ = -top;
  inset_right_ = -right;
  inset_bottom_ = -bottom;
}

void BitmapButton::SetHitMargin(int32_t margin) { SetHitInsets(margin, margin, margin, margin); }

void BitmapButton::SetFlashing(bool on, int32_t period_ms) {
  flashing_ = on;
  // A second start replaces the running timer instead of running two.
  StopFlashTimer();
  if (!on) return;
  // Widened before multiplying so that a long period cannot overflow; 500 ms becomes 500000.
  flash_period_us_ = static_cast<int64_t>(period_ms) * 1000;
  flash_timer_ = new EVENT_TIMER(flash_period_us_, InputFace(), kFlashIdentifier);
  if (DISPATCHER* dispatcher = KERNEL::GetDispatcher()) dispatcher->Update(flash_timer_.Get());
}

void BitmapButton::DispatchEvent(WIDGET_EVENT* event) {
  WIDGET::DispatchEvent(event);
  if (event->code != kEventETEX || event->value != kFlashIdentifier) return;
  // An expiry that arrives after flashing was turned off must not toggle the picture.
  if (!flashing_) {
    StopFlashTimer();
    return;
  }
  flash_state_ = !flash_state_;
  DrawNow();
  // Passing the timer to Update again, as SetFlashing did, keeps the flashing going.
  if (EVENT_TIMER* timer = flash_timer_.Get())
    if (DISPATCHER* dispatcher = KERNEL::GetDispatcher()) dispatcher->Update(timer);
}

WIDGET* BitmapButton::WidgetAtPoint(POINT point) {
  if (!visible_ || !enabled_) return nullptr;
  // Edges are computed in 64 bits so that large frames or margins do not wrap.
  const int64_t left = static_cast<int64_t>(frame_.x) + inset_left_;
  const int64_t right = static_cast<int64_t>(frame_.x) + frame_.width - inset_right_;
  const int64_t top = static_cast<int64_t>(frame_.y) + inset_top_;
  const int64_t bottom = static_cast<int64_t>(frame_.y) + frame_.height - inset_bottom_;
  return point.x >= left && point.x < right && point.y >= top && point.y < bottom ? this : nullptr;
}

void BitmapButton::OnLBTD(WIDGET_EVENT* event) {
  SetCapture(static_cast<intptr_t>(event->code));
  SetSelected(true, true);
}

void BitmapButton::OnDRAG(WIDGET_EVENT* event) {
  const bool inside = (event->flags & kEventInside) != 0;
  if (inside != selected_) SetSelected(inside, true);
}

void BitmapButton::OnLBTU(WIDGET_EVENT*) {
  ReleaseCapture();
  if (selected_) {
    SetSelected(false, true);
    SendEvent(kEventVAL0, 1, kEventNotification);
  }
}

void BitmapButton::OnTICK(WIDGET_EVENT*) {
  // OnDRAG clears the selection outside the button, so repeats pause there and resume on return.
  if (auto_repeat_ && selected_) SendEvent(kEventVAL0, 1, kEventNotification);
}

void BitmapButton::OnHINT(WIDGET_EVENT*) {
  if (hint_text_) GuiShowHint(this, hint_text_);
}

bool BitmapButton::ShowFocus(bool on) {
  highlight_ = on;
  InvalidateSelf();
  return on;
}

POINT BitmapButton::CurrentSource() const {
  // The order is the priority: flashing overrides even the disabled look, and pressed beats hover.
  // captured_ is left for a button that holds the capture but is neither selected, hovered nor
  // highlighted, as when the pointer was dragged off it.
  if (flashing_) return flash_state_ ? hover_ : normal_;
  if (!enabled_) return disabled_;
  if (selected_) return pressed_;
  if (GuiGetHoverWidget() == this || highlight_) return hover_;
  if (GuiGetCaptureWidget() == this) return captured_;
  return normal_;
}

void BitmapButton::Draw(DRAW_PORT* port, RECT) {
  if (!visible_ || !bitmap_ || !port) return;
  const POINT source = CurrentSource();
  CANVAS_STATE saved(port);
  port->SetTransferMode(kTransferKeyed);
  // The source point picks one state's picture within the bitmap; each picture is taken at the
  // frame's size.
  port->CopyBits(bitmap_, source.x, source.y, frame_.x, frame_.y, frame_.width, frame_.height);
}

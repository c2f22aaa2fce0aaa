/*
 * Moves activation between top-level windows and collects the areas they must redraw. Showing a
 * window, or hiding the active one, first makes other windows let go of capture, hover and focus,
 * then changes the active window in the shared GUI state. Invalidations arrive in desktop
 * coordinates, merge into a dirty rectangle and travel on to the windows behind on the same port,
 * until Repaint draws the area and empties it.
 */
#include "gui/window.h"

#include "gui/canvas_state.h"
#include "gui/gui_state.h"

WINDOW::WINDOW(DRAW_PORT* port, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : CONTAINER_WIDGET(GuiDesktop(), frame, listener, value), port_(port) {
  visible_ = false;
  window_link_.window = this;
  GUI_STATE& s = GuiState();
  s.windows.PushBack(&window_link_);
  ++s.window_count;
}

WINDOW::~WINDOW() {
  GUI_STATE& s = GuiState();
  s.hint_shown = false;
  SetVisible(false, true);
  // Hide may hand the activation to a hidden window, and hiding such a window returns early, so
  // the pointer to this one is cleared here as well.
  if (s.active_window == this) s.active_window = nullptr;
  window_link_.Unlink();
  --s.window_count;
}

void WINDOW::SetVisible(bool show, bool invalidate) {
  if (show) Show(invalidate);
  else Hide(invalidate);
}

namespace {

// The capture, the hover and the focus of windows other than `keep` let go: the capture is
// released, the hover widget hears LEAV and the focus widget TLEA.
void LetGoOutside(WINDOW* keep) {
  GUI_STATE& s = GuiState();
  if (s.capture && s.capture->GetWindow() != keep) s.capture->ReleaseCapture();
  if (s.hover && s.hover->GetWindow() != keep) {
    s.hint_rearm = false;
    WIDGET* old = s.hover;
    PostEvent(kEventLEAV, old, 0, 0);
    s.hover = nullptr;
  }
  if (s.focus && s.focus->GetWindow() != keep) GuiSetFocusWidget(nullptr);
}

}  // namespace

void WINDOW::Show(bool invalidate) {
  // A window that is already shown is not made active by a second call.
  if (visible_) return;
  LetGoOutside(this);
  visible_ = true;
  if (invalidate) InvalidateSelf();
  GuiState().active_window = this;
}

void WINDOW::Hide(bool invalidate) {
  if (!visible_) return;
  GUI_STATE& s = GuiState();
  WINDOW* next = nullptr;
  if (s.active_window == this) {
    // The window behind this one on the desktop takes over, whether or not it is shown.
    next = dynamic_cast<WINDOW*>(CHILD_OWNER::Behind(this));
    // With no window behind, next is null and widgets of every window let go.
    LetGoOutside(next);
    s.active_window = next;
    OnCaptureLost();
  }
  visible_ = false;
  if (invalidate) InvalidateSelf();
  if (next) next->OnCaptureGained(0);
}

void WINDOW::InvalidateRect(RECT rect) {
  // A frame at 100,50 of 200 by 100 cuts a 30 by 30 area at 90,40 down to 20 by 20 at 100,50.
  const RECT clipped = IntersectRect(rect, frame_);
  // An empty area marks nothing; merging it would grow the dirty rectangle for no pixel.
  if (clipped.IsEmpty()) return;
  dirty_ = dirty_.IsEmpty() ? clipped : UnionRect(dirty_, clipped);
  InvalidateBehind(clipped);
}

void WINDOW::InvalidateBehind(const RECT& rect) {
  for (WIDGET* behind = CHILD_OWNER::Behind(this); behind; behind = CHILD_OWNER::Behind(behind)) {
    auto* window = dynamic_cast<WINDOW*>(behind);
    // Each window passes the area on to the ones behind it.
    if (window && port_ && window->port_ == port_) {
      window->InvalidateRect(rect);
      return;
    }
  }
}

void WINDOW::GetVisibleRect(RECT& out) { out = RECT{0, 0, frame_.width, frame_.height}; }

void WINDOW::InvalidateChildRect(RECT rect) { InvalidateRect(rect.Moved(frame_.x, frame_.y)); }

void WINDOW::Repaint() {
  if (dirty_.IsEmpty() || !visible_ || !port_) return;
  CANVAS_STATE saved(port_);
  port_->SetOrigin(0, 0);
  // The clip is relative to the window: with the frame at 100,50, a dirty area at 110,60 clips at
  // 10,10. Draw still gets desktop coordinates.
  port_->SetClip(IntersectRect(dirty_, frame_).Moved(-frame_.x, -frame_.y));
  Draw(port_, dirty_);
  dirty_ = RECT{};
}

void WINDOW::SetHintShown() { GuiState().hint_shown = true; }

void WINDOW::ClearHintShown() { GuiState().hint_shown = false; }

void SCREEN_WINDOW::InvalidateRect(RECT rect) {
  if (rect.IsEmpty()) return;
  for (int i = 0; i < buffer_count_; ++i) buffers_[i] = buffers_[i].IsEmpty() ? rect : UnionRect(buffers_[i], rect);
  const RECT mine = IntersectRect(rect, frame_);
  if (!mine.IsEmpty()) InvalidateBehind(mine);
}

void SCREEN_WINDOW::Repaint() {
  DRAW_PORT* port = GetCanvas();
  if (buffer_count_ == 0 || buffers_[0].IsEmpty() || !visible_ || !port) return;
  CANVAS_STATE saved(port);
  port->SetOrigin(0, 0);
  port->SetClip(IntersectRect(buffers_[0], frame_));
  Draw(port, buffers_[0]);
  buffers_[0] = RECT{};
}

void SCREEN_WINDOW::RotateDirtyRects() {
  if (buffer_count_ == 0) return;
  // With two buffers an area enters both; Repaint empties the first, the shift brings the second
  // copy forward, and the next Repaint draws it again on the other surface.
  for (int i = 0; i + 1 < buffer_count_; ++i) buffers_[i] = buffers_[i + 1];
  buffers_[buffer_count_ - 1] = RECT{};
}

void SCREEN_WINDOW::SetBufferCount(int count) {
  buffer_count_ = count < 0 ? 0 : count > kMaxBuffers ? kMaxBuffers : count;
  // Buffers out of use are emptied, so a later, higher count does not bring back old areas.
  for (int i = buffer_count_; i < kMaxBuffers; ++i) buffers_[i] = RECT{};
}

void GuiInvalidateAllWindows() {
  ILIST& windows = GuiState().windows;
  for (ILIST_NODE* node = windows.First(); !ILIST::IsEnd(node); node = node->next)
    WINDOW::FromWindowLink(node)->InvalidateSelf();
}

#pragma once
// Top-level windows: containers on the desktop with a draw port and a dirty rectangle. The most
// recently shown window is the active one, which takes pointer hit tests and keys; hiding it
// activates the window behind it on the desktop. SCREEN_WINDOW is drawn straight onto the
// display's page-flipped surfaces and keeps one dirty rectangle per back buffer.
// Windows that draw on one port are layers of one picture: a window draws only what it holds, and
// where it holds nothing (or nothing any more: a child hidden or gone, the window itself hidden)
// the windows behind it show. So an area invalidated in a window is invalidated in the windows
// behind it on the same port too, and the screen repaints them there before the window in front.
#include "gui/container_widget.h"

class WINDOW : public CONTAINER_WIDGET {
 public:
  // Starts hidden, on the desktop, with nothing dirty.
  WINDOW(DRAW_PORT* port, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  ~WINDOW() override;

  // Keys that no widget claimed reach the window's listener.
  void OnKEYD(WIDGET_EVENT* event) override { HandleEvent(event); }
  // Showing and hiding move the activation, the capture, the hover and the focus.
  void SetVisible(bool show, bool invalidate) override;
  // rect in desktop coordinates, clipped to the frame and merged into the dirty rectangle.
  void InvalidateRect(RECT rect) override;
  void GetVisibleRect(RECT& out) override;
  WINDOW* GetWindow() override { return this; }
  DRAW_PORT* GetCanvas() override { return port_; }
  void InvalidateChildRect(RECT rect) override;

  // Draws the dirty area of a visible window and empties it.
  virtual void Repaint();
  virtual void SetHintShown();
  virtual void ClearHintShown();

  const RECT& GetDirtyRect() const { return dirty_; }
  ILIST_NODE* WindowLink() { return &window_link_; }
  static WINDOW* FromWindowLink(ILIST_NODE* node) { return static_cast<WINDOW_LINK*>(node)->window; }

 protected:
  // The area (desktop coordinates) invalidated in the windows behind this one on its port.
  void InvalidateBehind(const RECT& rect);

  RECT dirty_;

 private:
  struct WINDOW_LINK : ILIST_NODE {
    WINDOW* window = nullptr;
  };
  void Show(bool invalidate);
  void Hide(bool invalidate);

  DRAW_PORT* port_;
  WINDOW_LINK window_link_;
};

class SCREEN_WINDOW : public WINDOW {
 public:
  static constexpr int kMaxBuffers = 4;
  using WINDOW::WINDOW;

  // Every buffer in use takes or grows to the rectangle (desktop coordinates, not clipped).
  void InvalidateRect(RECT rect) override;
  // Draws the first buffer's dirty area and empties it.
  void Repaint() override;
  // Each buffer takes the next one's rectangle; the last in use becomes empty. Runs after each
  // page flip, so every back buffer is repainted once for each invalidation.
  void RotateDirtyRects();

  // The number of back buffers of the display's flip chain, 0 to 4; 0 ignores invalidations.
  void SetBufferCount(int count);
  int GetBufferCount() const { return buffer_count_; }
  const RECT& GetBufferDirtyRect(int buffer) const { return buffers_[buffer]; }

 private:
  RECT buffers_[kMaxBuffers];
  int buffer_count_ = 0;
};

// Every window invalidates its whole frame (after a size change of the display).
void GuiInvalidateAllWindows();

#pragma once
// The teleport status window: while a teleport is under way it covers the 3D view with a picture,
// a status line stepping through six stages, a progress bar that fills once per stage, a bar along
// the bottom and an animated mouse pointer. It is driven by its own 5 ms timer.
#include <memory>

#include "korvan_client/ui/panel_window.h"
#include "shared_kernel/dispatcher.h"

class CRendererPixelMap;
class DRAW_PORT;
class PIXEL_MAP;

class TeleportStatusWindow : public PanelWindow {
 public:
  static constexpr int64_t kTickUs = 5000;
  static constexpr int kPointerFrames = 20;
  static constexpr int kBarWidth = 220;

  // Loads its pictures, starts at stage 0 (6 in an emergency recovery) and paints.
  TeleportStatusWindow(CHILD_OWNER* owner, const RECT& frame, bool emergency, intptr_t value1, intptr_t value2);
  ~TeleportStatusWindow() override;

  // A tick ('etex') moves the bar on and shows the next pointer frame (hot spot (24, 16)) as the
  // mouse pointer; other events go to the base.
  int32_t HandleEvent(WIDGET_EVENT* event) override;
  // Draws the cover, the status line, the top bar and the progress bar.
  void Paint(DRAW_PORT* canvas);
  // The toolkit's repaint: the window paints itself on the canvas it is given.
  void Draw(DRAW_PORT* port, RECT rect) override;
  // Marks the whole frame for painting and re-arms the tick timer 5 ms from now.
  void Repaint();

  DRAW_PORT* GetCanvas() override { return canvas_.get(); }
  PIXEL_MAP* GetOwnPixelMap() const { return pixel_map_.get(); }
  const RECT& GetDirtyRect() const { return dirty_; }
  int GetProgress() const { return progress_; }
  int GetStage() const { return stage_; }
  // The status frame and the bar's width that Paint draws.
  int StatusFrame() const { return stage_ < 5 ? stage_ : 5; }
  int BarWidth() const { return progress_ * 11 < kBarWidth ? progress_ * 11 : kBarWidth; }
  TIMER_HANDLER* GetTimer() const { return timer_.Get(); }

  // The pointer frame shown, shared by every window of this class (0 to 19).
  static int PointerFrame();
  static void ResetPointerFrame();

 private:
  class TICK;

  std::unique_ptr<PIXEL_MAP> pixel_map_;
  std::unique_ptr<DRAW_PORT> canvas_;
  std::unique_ptr<CRendererPixelMap> cover_;
  std::unique_ptr<CRendererPixelMap> status_;
  std::unique_ptr<CRendererPixelMap> top_bar_;
  std::unique_ptr<CRendererPixelMap> pointer_;
  RECT dirty_{0, 0, 0, 0};
  int progress_ = 0;
  int stage_ = 0;
  bool emergency_ = false;
  REF_HANDLE<TIMER_HANDLER> timer_;
};

// The event code of the window's tick.
constexpr uint32_t kEventEtex = GuiFourCC("etex");

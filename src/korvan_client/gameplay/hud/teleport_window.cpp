/*
 * Runs the teleport screen as a loop fed by its own timer. Repaint arms the TICK, the TICK sends
 * the window an 'etex' event, and HandleEvent advances pointer, progress and stage, calls Repaint
 * again and paints into the window's own canvas. The constructor's Repaint starts the loop. TICK
 * keeps a bare pointer to the window, so the destructor has to unregister it.
 */
#include "korvan_client/gameplay/hud/teleport_window.h"

#include "gui/draw_port.h"
#include "gui/frame_ticker.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/ui/user_interface.h"
#include "shared_kernel/kernel.h"

namespace {
// Outlives the windows, so a new window carries on the pointer animation unless ResetPointerFrame
// is called.
int pointer_frame = 0;
}  // namespace

// The window's timer: each run sends the window one tick.
class TeleportStatusWindow::TICK : public TIMER_HANDLER {
 public:
  explicit TICK(TeleportStatusWindow* window) : TIMER_HANDLER(kTickUs), window_(window) {}
  bool operator()(DISPATCHER*) override {
    WIDGET_EVENT tick;
    tick.code = kEventEtex;
    window_->HandleEvent(&tick);
    return false;
  }

 private:
  TeleportStatusWindow* window_;
};

TeleportStatusWindow::TeleportStatusWindow(CHILD_OWNER* owner, const RECT& frame, bool emergency, intptr_t value1,
                                           intptr_t value2)
    : PanelWindow(owner, frame, false, value1, value2), emergency_(emergency) {
  CRendererDrawPort* gui = USER_INTERFACE::GetScreenDrawPort();
  if (gui) {
    // Without a draw port there is no pixel map and so no canvas; HandleEvent then skips painting.
    pixel_map_.reset(gui->NewPixelMap(frame.width, frame.height, false, 0));
    if (pixel_map_) canvas_.reset(pixel_map_->NewDrawPort(RECT{0, 0, frame.width, frame.height}));
  }
  const bool archive_only = varnel_art_flag != 0;
  cover_.reset(LoadAssetBitmap(gui, "art\\teleportcover.bmp", archive_only, false, 0));
  status_.reset(LoadAssetBitmap(gui, "art\\teleport_status.bmp", archive_only, true, 0));
  top_bar_.reset(LoadAssetBitmap(gui, "art\\pda_top.bmp", archive_only, true, 0));
  pointer_.reset(LoadAssetBitmap(gui, "art\\visitor_cursor.bmp", archive_only, true, 0));
  // Stage 6 lies past the reset in HandleEvent: the bar fills once and stays full, and StatusFrame
  // holds at 5.
  if (emergency_) stage_ = 6;
  Repaint();
}

TeleportStatusWindow::~TeleportStatusWindow() {
  // The canvas was created by the pixel map, so it goes first.
  canvas_.reset();
  pixel_map_.reset();
  if (TIMER_HANDLER* timer = timer_.Get()) {
    // Unregistering gives the dispatcher's count back; the window then lets go of its own.
    // Counts that others hold (the dispatcher's own during the tick's call) stay theirs.
    if (DISPATCHER* dispatcher = KERNEL::GetDispatcher()) dispatcher->Unregister(timer);
    timer_.Reset();
  }
}

void TeleportStatusWindow::Repaint() {
  dirty_ = RECT{0, 0, GetFrame().width, GetFrame().height};
  InvalidateSelf();
  // The handler is created on the first call and reused after that.
  if (!timer_) timer_ = new TICK(this);
  if (DISPATCHER* dispatcher = KERNEL::GetDispatcher()) dispatcher->Update(timer_.Get());
}

int32_t TeleportStatusWindow::HandleEvent(WIDGET_EVENT* event) {
  if (!event || event->code != kEventEtex) return PanelWindow::HandleEvent(event);
  if (pointer_) {
    pointer_frame = (pointer_frame + 1) % kPointerFrames;
    // Frames are stacked 32 pixels apart in the picture, so frame 3 starts at y = 96.
    if (IMAGE_CANVAS* cursor = USER_INTERFACE::GetCursorSprite())
      cursor->SetImageArea(pointer_.get(), POINT{24, 16}, RECT{0, 32 * pointer_frame, 48, 32});
  }
  ++progress_;
  // The bar is full at progress 20, and tick 21 starts the next stage. From stage 6 on progress is
  // not reset; both counters go on rising while StatusFrame and BarWidth cap what is drawn.
  if (progress_ > 20) {
    ++stage_;
    if (stage_ < 6) {
      progress_ = 0;
      Repaint();
    }
  }
  Repaint();
  if (canvas_) Paint(canvas_.get());
  return 0;
}

// Ignores the given rectangle and paints the whole window.
void TeleportStatusWindow::Draw(DRAW_PORT* port, RECT) { Paint(port); }

void TeleportStatusWindow::Paint(DRAW_PORT* canvas) {
  if (!canvas) return;
  const int32_t saved_mode = canvas->GetTransferMode();
  canvas->SetTransferMode(kTransferCopy);
  if (cover_) canvas->CopyBits(cover_.get(), 0, 0, 0, 0, GetFrame().width, GetFrame().height);
  canvas->SetTransferMode(kTransferKeyed);
  // Status lines are 14 rows high in the picture, so stage 2 is copied from y = 28.
  if (status_) canvas->CopyBits(status_.get(), 0, 14 * StatusFrame(), 36, 129, kBarWidth, 14);
  if (top_bar_) canvas->CopyBits(top_bar_.get(), 0, 0, 0, 332, 640, 28);
  canvas->SetTransferMode(saved_mode);
  canvas->SetForeColor(65280);
  canvas->FillRect(36, 144, BarWidth(), 6);
}

int TeleportStatusWindow::PointerFrame() { return pointer_frame; }
void TeleportStatusWindow::ResetPointerFrame() { pointer_frame = 0; }

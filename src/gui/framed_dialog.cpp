/*
 * Renders dialogs off screen and copies them to the screen as whole pictures. Invalidations gather
 * in one dirty rectangle, kept in the owner's coordinates; Repaint turns it into local units and
 * has Draw refresh that part of the image. PaintTo only copies what the last Repaint left, so
 * repainting comes first when the picture must be current. The slot table passes both steps on to
 * the dialogs it holds and closes them through DeleteLater.
 */
#include "gui/framed_dialog.h"

#include "gui/canvas_state.h"
#include "gui/frame_ticker.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"

namespace {

GUI_ASSET_LOADER g_asset_loader = nullptr;

}  // namespace

// Returns the earlier loader so a caller can put it back. Dialogs call the loader only while being
// constructed, so a change leaves existing backgrounds alone.
GUI_ASSET_LOADER GuiSetAssetLoader(GUI_ASSET_LOADER loader) {
  GUI_ASSET_LOADER previous = g_asset_loader;
  g_asset_loader = loader;
  return previous;
}

BUFFERED_CONTAINER::BUFFERED_CONTAINER(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener,
                                       intptr_t value)
    : CONTAINER_WIDGET(owner, frame, listener, value) {}

void BUFFERED_CONTAINER::InvalidateRect(RECT rect) {
  const RECT clipped = IntersectRect(rect, frame_);
  if (clipped.IsEmpty()) return;
  // The empty case is separate because a union with the default rectangle would stretch the area
  // to 0,0.
  dirty_ = dirty_.IsEmpty() ? clipped : UnionRect(dirty_, clipped);
}

// In a container at 100,80 a child's 5,5 becomes 105,85.
void BUFFERED_CONTAINER::InvalidateChildRect(RECT rect) { InvalidateRect(rect.Moved(frame_.x, frame_.y)); }

void BUFFERED_CONTAINER::SetVisible(bool show, bool invalidate) {
  // Taken before the base call changes the visibility.
  const bool hiding = IsVisible() && !show;
  CONTAINER_WIDGET::SetVisible(show, invalidate);
  // Named through WIDGET to bypass the override above, which would only mark this container's own
  // image.
  if (hiding && invalidate) WIDGET::InvalidateRect(frame_);
}

void BUFFERED_CONTAINER::SetFrame(const RECT& rect) {
  // Must run before the base call, while the frame still holds the old place.
  if (IsVisible()) WIDGET::InvalidateRect(frame_);
  CONTAINER_WIDGET::SetFrame(rect);
}

void BUFFERED_CONTAINER::Repaint() {
  // A hidden container keeps its dirty area until a Repaint after it is shown.
  if (dirty_.IsEmpty() || !visible_ || !port_) return;
  CANVAS_STATE saved(port_.get());
  port_->SetOrigin(0, 0);
  port_->SetClip(IntersectRect(dirty_, frame_).Moved(-frame_.x, -frame_.y));
  Draw(port_.get(), dirty_);
  dirty_ = RECT{};
}

FramedDialog::FramedDialog(CHILD_OWNER* owner, DRAW_PORT*, const RECT& frame, EVENT_HANDLER* listener,
                           intptr_t value, const char* background_name)
    : BUFFERED_CONTAINER(owner, frame, listener, value) {
  // With nothing dirty, Repaint draws nothing until the first invalidation.
  dirty_ = RECT{};
  pixel_map_.reset(GuiScreenPixelMap().NewPixelMap(frame.width, frame.height, false, 0));
  if (!pixel_map_) return;
  port_.reset(pixel_map_->NewDrawPort(RECT{0, 0, frame.width, frame.height}));
  auto* port = dynamic_cast<CRendererDrawPort*>(port_.get());
  if (g_asset_loader && port && background_name) background_.reset(g_asset_loader(port, background_name));
}

void FramedDialog::SetFrame(const RECT& rect) {
  const bool resized = rect.width != frame_.width || rect.height != frame_.height;
  BUFFERED_CONTAINER::SetFrame(rect);
  if (!resized) return;
  std::unique_ptr<PIXEL_MAP> image(GuiScreenPixelMap().NewPixelMap(rect.width, rect.height, false, 0));
  std::unique_ptr<DRAW_PORT> port(image ? image->NewDrawPort(RECT{0, 0, rect.width, rect.height}) : nullptr);
  // The port goes first, so the old one is destroyed while the image it draws on still exists. If
  // no image could be made, both end up null and painting is skipped.
  port_ = std::move(port);
  pixel_map_ = std::move(image);
  InvalidateSelf();
}

FramedDialog::~FramedDialog() {
  // The children draw through the port: they go first, then the port and the pictures.
  while (WIDGET* child = FrontChild()) delete child;
  port_.reset();
  background_.reset();
  pixel_map_.reset();
}

void FramedDialog::Draw(DRAW_PORT* port, RECT rect) {
  if (!port || port != port_.get() || IntersectRect(rect, frame_).IsEmpty()) return;
  CANVAS_STATE saved(port);
  port->SetTransferMode(kTransferKeyed);
  port->SetKeyColor(0);
  // The area is drawn afresh from the key colour up: a child hidden since the last drawing (a
  // command button the next selection does not show) leaves nothing of its picture, where the
  // background image is missing or lets the view through.
  port->SetForeColor(0);
  port->FillRect(0, 0, frame_.width, frame_.height);
  if (background_) port->CopyBits(background_.get(), 0, 0, 0, 0, frame_.width, frame_.height);
  const POINT origin = port->GetOrigin();
  // The children's pass takes its area in the owner's space: with the frame at 100,80 this shift
  // puts 105,85 on the image's 5,5.
  port->SetOrigin(origin.x - frame_.x, origin.y - frame_.y);
  DrawChildren(port, rect);
}

void FramedDialog::PaintTo(DRAW_PORT* port) {
  if (!port || !pixel_map_) return;
  CANVAS_STATE saved(port);
  port->SetTransferMode(kTransferKeyed);
  CANVAS::DrawImageAt(port, pixel_map_.get(), POINT{frame_.x, frame_.y});
}

// Setting the same dialog again does not close it, and null empties the slot after closing its
// dialog.
void DialogSlots::Set(int n, FramedDialog* dialog) {
  if (!Valid(n)) return;
  FramedDialog*& slot = slots_[static_cast<size_t>(n)];
  if (slot && slot != dialog) slot->DeleteLater();
  slot = dialog;
}

bool DialogSlots::Close(int n) {
  if (!Valid(n) || !slots_[static_cast<size_t>(n)]) return false;
  slots_[static_cast<size_t>(n)]->DeleteLater();
  // Cleared at once, so PaintAll and RepaintAll no longer reach a dialog that is waiting for
  // deletion.
  slots_[static_cast<size_t>(n)] = nullptr;
  return true;
}

bool DialogSlots::IsOpen(int n) const { return Valid(n) && slots_[static_cast<size_t>(n)]; }

FramedDialog* DialogSlots::Get(int n) const { return Valid(n) ? slots_[static_cast<size_t>(n)] : nullptr; }

void DialogSlots::CloseAll() {
  for (int n = 0; n < kSlotCount; ++n) Close(n);
}

void DialogSlots::PaintAll(DRAW_PORT* port) {
  for (FramedDialog* dialog : slots_)
    if (dialog) dialog->PaintTo(port);
}

void DialogSlots::RepaintAll() {
  for (FramedDialog* dialog : slots_)
    if (dialog) dialog->Repaint();
}

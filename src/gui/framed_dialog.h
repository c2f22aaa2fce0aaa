#pragma once
// Modal dialogs: containers that draw themselves and their children into an off-screen image of
// their own size, copied onto the screen as a whole every frame, and the game-play screen's table
// of numbered dialog slots. Input reaches a dialog through the widget tree like any other child of
// the screen's window; its drawing never goes through that tree.
#include <array>
#include <cstdint>
#include <memory>

#include "gui/container_widget.h"

class CRendererDrawPort;
class PIXEL_MAP;

// A container with its own draw port and dirty rectangle: invalidations stop here instead of
// climbing to the owner, and Repaint draws the dirty area as a window's Repaint does. What it
// uncovers is its owner's to repaint: hidden (with redraw), moved or gone, it invalidates the area
// it covered in its owner.
class BUFFERED_CONTAINER : public CONTAINER_WIDGET {
 public:
  BUFFERED_CONTAINER(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);

  // rect in the owner's space: clipped to the frame and merged into the dirty rectangle.
  void InvalidateRect(RECT rect) override;
  void SetVisible(bool show, bool invalidate) override;
  void SetFrame(const RECT& rect) override;
  DRAW_PORT* GetCanvas() override { return port_.get(); }
  void InvalidateChildRect(RECT rect) override;
  // Draws the dirty area (origin 0,0, clip in local units) and empties it.
  virtual void Repaint();

  const RECT& GetDirtyRect() const { return dirty_; }

 protected:
  std::unique_ptr<DRAW_PORT> port_;
  RECT dirty_;
};

// Loads an art file into a pixel map made through the port: the client's asset loader, which the
// shell installs. Without one, dialogs have no background.
using GUI_ASSET_LOADER = PIXEL_MAP* (*)(CRendererDrawPort* port, const char* name);
GUI_ASSET_LOADER GuiSetAssetLoader(GUI_ASSET_LOADER loader);

class FramedDialog : public BUFFERED_CONTAINER {
 public:
  // owner: the container whose child list takes the dialog, or none. draw_port is not used: the
  // dialog draws into a pixel map of its own, of the frame's size, made in the screen's format.
  // background_name: the art of the background (none shown when it cannot be loaded).
  FramedDialog(CHILD_OWNER* owner, DRAW_PORT* draw_port, const RECT& frame, EVENT_HANDLER* listener,
               intptr_t value, const char* background_name);
  ~FramedDialog() override;

  // Draws only onto its own draw port: the background, then the children, with the frame's
  // top-left on the image's 0,0.
  void Draw(DRAW_PORT* port, RECT rect) override;
  // Copies the whole image to the port at the frame's top-left, keyed.
  virtual void PaintTo(DRAW_PORT* port);
  // A new size makes a new image of that size (the background stays).
  void SetFrame(const RECT& rect) override;

  PIXEL_MAP* GetPixelMap() const { return pixel_map_.get(); }
  PIXEL_MAP* GetBackground() const { return background_.get(); }

 private:
  std::unique_ptr<PIXEL_MAP> pixel_map_;
  std::unique_ptr<PIXEL_MAP> background_;
};

// The game-play screen's open modal dialogs, by slot: 0 trade window, 1 defence-network window,
// 2 buddy-list editor, 3 camp editor, 4 jitter recycle dialog, 5 newbie warning, 6 promotion
// confirmation. Dialogs are closed by the toolkit's deletion rule (DeleteLater), so a dialog may be
// closed from its own button's notification.
class DialogSlots {
 public:
  static constexpr int kSlotCount = 12;

  DialogSlots() = default;
  // Forgets the dialogs without deleting them.
  ~DialogSlots() = default;
  DialogSlots(const DialogSlots&) = delete;
  DialogSlots& operator=(const DialogSlots&) = delete;

  // Closes the slot's dialog and keeps the new one; n outside 0..11 changes nothing.
  void Set(int n, FramedDialog* dialog);
  bool Close(int n);
  bool IsOpen(int n) const;
  FramedDialog* Get(int n) const;
  void CloseAll();
  // Slot 0 first, so slot 11 lies on top.
  void PaintAll(DRAW_PORT* port);
  void RepaintAll();

 private:
  static bool Valid(int n) { return n >= 0 && n < kSlotCount; }
  std::array<FramedDialog*, kSlotCount> slots_{};
};

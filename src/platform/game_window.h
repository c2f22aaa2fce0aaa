#pragma once
// The game window and the presenter of its primary surface. With a display it is an SDL window
// whose events become window messages for the window handle it serves; headless (KORVAN_HEADLESS
// set, or no display to open) it is a window in memory whose presented frames can be saved as PNG.
// While a game window is open, SIGINT and SIGTERM close it as the window system's close does.
#include <memory>
#include <string>

#include "platform/surface.h"
#include "platform/window.h"

namespace platform {

// Whether windows are kept in memory: KORVAN_HEADLESS is set to anything but "0" or empty, or
// neither DISPLAY nor WAYLAND_DISPLAY names a display.
bool display_is_headless();

class CloseOnSignal;

class GameWindow {
 public:
  // Opens the game window, width by height pixels, whose input goes as messages to `target`.
  // With a display wanted but not available it opens in memory and keeps the reason in
  // OpenError(). Only one game window exists at a time; a second open answers null.
  static std::unique_ptr<GameWindow> Open(const char* title, int width, int height, WindowHandle target);
  // Why the last open did not give a real window ("" when it did, or when headless was asked for).
  static const std::string& OpenError();

  virtual ~GameWindow();
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  virtual bool IsHeadless() const = 0;
  WindowHandle Target() const { return target_; }
  void SetTarget(WindowHandle target) { target_ = target; }

  // The memory the frame is drawn into; Present shows it.
  Surface& Primary() { return *primary_; }
  // Replaces the primary surface with a new one of the given size (contents cleared).
  virtual void Resize(int width, int height);
  virtual void Present() = 0;
  virtual void SetTitle(const char* title) = 0;
  virtual void SetFullScreen(bool on) = 0;
  virtual bool IsFullScreen() const = 0;

  // Frames presented so far.
  long PresentCount() const { return presents_; }
  // Saves the last presented frame as PNG; false before the first Present or when writing fails.
  bool SaveFrame(const char* path) const;

 protected:
  GameWindow(int width, int height, WindowHandle target);
  void Presented();

  std::unique_ptr<Surface> primary_;
  std::unique_ptr<Surface> shown_;  // copy of the last presented frame
  WindowHandle target_;
  long presents_ = 0;

 private:
  std::unique_ptr<CloseOnSignal> close_on_signal_;
};

}  // namespace platform

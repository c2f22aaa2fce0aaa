#pragma once
// The game window: the presenter of a video device's primary surface. With a display it is an SDL
// window whose events become window messages for the window handle it serves; headless
// (KORVAN_HEADLESS set, or no display to open) it is a window in memory whose frames can be saved
// as PNG.
// While a game window is open, SIGINT and SIGTERM close it as the window system's close does.
#include <memory>
#include <string>
#include <vector>

#include "platform/presenter.h"
#include "platform/surface.h"
#include "platform/window.h"

namespace platform {

// Whether windows are kept in memory: KORVAN_HEADLESS is set to anything but "0" or empty, or
// neither DISPLAY nor WAYLAND_DISPLAY names a display.
bool display_is_headless();
// Whether KORVAN_HEADLESS asks for windows in memory.
bool headless_asked();
// The display the windows open on, as its setting ("DISPLAY=:0"); empty when none is named.
std::string display_name();

class CloseOnSignal;

class GameWindow : public Presenter {
 public:
  // Opens the game window, width by height pixels, whose input goes as messages to `target`.
  // With a display wanted but not available it opens in memory and keeps the reason in
  // OpenError(). Only one game window exists at a time; a second open answers null.
  static std::unique_ptr<GameWindow> Open(const char* title, int width, int height, WindowHandle target);
  // Why the last open did not give a real window ("" when it did, or when headless was asked for).
  static const std::string& OpenError();

  ~GameWindow() override;
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  virtual bool IsHeadless() const = 0;
  WindowHandle Target() const { return target_; }

  // The size of the frame the window shows (its client area in frame pixels).
  int FrameWidth() const { return frame_width_; }
  int FrameHeight() const { return frame_height_; }
  virtual void SetTitle(const char* title) = 0;
  virtual void SetFullScreen(bool on) = 0;
  virtual bool IsFullScreen() const = 0;
  // The window's pixels that one of the frame's pixels covers across, as the window shows the
  // frame: 1 where the window is the frame's size, more where a screen larger than the frame
  // shows it scaled up.
  virtual double ViewScale() const { return 1.0; }
  // Puts the system's pointer over the window's pixels that show the frame's pixel (x, y), while
  // the window has the focus and does not hold the pointer for the mouse's motion. Nothing for a
  // window in memory.
  virtual void PlaceSystemPointer(int /*x*/, int /*y*/) {}

  // Presenter: shows a video device's primary surface (as RGB565, through the gamma ramp), and
  // follows the device's screen size and full-screen state.
  void show(const Surface& frame, const GammaRamp* gamma) override;
  void set_screen(int width, int height, bool full_screen) override;

  // Frames put on the screen so far (a frame equal to the one shown before is not put there again).
  long PresentCount() const { return presents_; }
  // Saves the last shown frame as PNG; false before the first frame or when writing fails.
  bool SaveFrame(const char* path) const;

 protected:
  GameWindow(int width, int height, WindowHandle target);
  // Puts the frame (RGB565 words, FrameWidth() per row) on the screen, where only `rows` rows from
  // `first_row` differ from the frame shown before.
  virtual void ShowPixels(const uint16_t* pixels, int first_row, int rows) = 0;
  // The frame's size changed.
  virtual void FrameResized() {}

  int frame_width_;
  int frame_height_;
  std::vector<uint16_t> shown_;  // the last frame shown
  std::vector<uint16_t> next_;   // a frame converted to RGB565 to be compared with it
  WindowHandle target_;
  long presents_ = 0;

 private:
  std::unique_ptr<CloseOnSignal> close_on_signal_;
};

}  // namespace platform

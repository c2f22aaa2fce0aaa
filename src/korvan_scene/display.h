#pragma once
// DISPLAY: the game window and the video device that shows it. Acquire creates the window with a
// window procedure that forwards every message to the game's procedure, opens the video device
// with the window as its presenter, and makes the device's primary surface and the camera surface
// the frame is drawn into. Present copies the camera surface to the primary, which the window
// then shows at the display's next vertical blank (60 frames per second at most).
#include <cstdint>

#include "platform/game_window.h"
#include "platform/video_device.h"
#include "platform/window.h"

// A rectangle of the window in pixels: left, top, right, bottom.
using DISPLAY_RECT = platform::Rect;

class DISPLAY {
 public:
  // Counted: the first call creates the window (class and title as given) that forwards to
  // `proc`, with the 3D view in `view`. Answers whether the display is up.
  static bool Acquire(const char* class_name, const char* title, platform::WindowProc proc, DISPLAY_RECT view,
                      bool flag);
  // Drops one use; the last one closes the window.
  static void Release();
  // Sets or clears the procedure the display forwards messages to.
  static void SetWinProc(platform::WindowProc proc);
  // For WM_SIZE: while the display is up, presents the frame again and answers true.
  static bool Redraw(uintptr_t wparam, int width, int height);
  // Switches to full screen (the device's exclusive 640 x 480 x 16 mode) with the given rasterizer
  // flag (the request byte is not read).
  static void SetFullScreen(uint8_t request, uint8_t hardware);
  static void SetViewport(DISPLAY_RECT rect);
  // The surface the frame is drawn into; null while the display is down.
  static platform::Surface* GetCameraSurface();
  static void Present();

  static bool IsFullScreen();
  static bool IsHardware();
  static DISPLAY_RECT GetViewport();
  static platform::WindowHandle GetWindow();
  static platform::GameWindow* GetGameWindow();
  static platform::VideoDevice* GetVideoDevice();
  static platform::Surface* GetPrimarySurface();
  static int UseCount();
};

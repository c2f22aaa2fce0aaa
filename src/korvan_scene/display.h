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

struct utHeap;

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

  // The engine's host services. Acquire installs them on its first use and Release removes them on
  // its last: the file callbacks below and a 128 KB per-frame engine heap.
  static void InstallEngineServices();
  static void RemoveEngineServices();
  // The engine's error callback: logs "Graphics Engine: " and a non-empty text; answers 0.
  static int32_t EngineErrorCallback(const char* text);
  // Engine file callbacks over the resource archives: a file is read whole at open and served from
  // memory, so seeks never touch the archive. Open (mode 1) answers kGeCantOpenFile for a file
  // found nowhere; the existence test (mode 4) asks the archives; writing modes open nothing.
  static int32_t FileOpenCallback(const char* name, int32_t mode, void** out);
  // Close, size, seeks (to, by, from the end) and tell; a seek outside 0..size answers
  // kGeIndexOutOfRange and keeps the position.
  static int32_t FileControlCallback(void* file, int32_t operation, int32_t* value);
  // Mode 1 copies count bytes from the position and advances it; a read past the end answers
  // kGeIndexOutOfRange and reads nothing.
  static int32_t FileReadCallback(void* file, int32_t operation, int32_t count, void* destination);
  // Per-frame scratch memory: blocks live until FreeEngineHeap, which the scene calls at the end of
  // every frame. Without a heap, allocation answers null and the others do nothing.
  static void* AllocFromEngineHeap(uint32_t size);
  static void FreeToEngineHeap(void* block);
  static void FreeEngineHeap();
  static utHeap* GetEngineHeap();
  // Records an interface bitmap's file name in the asset list's "GUI_Bitmaps" category.
  static bool LogGuiBitmapAsset(const char* file_name);
};

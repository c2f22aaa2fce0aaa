#include "korvan_scene/display.h"

#include <memory>
#include <string>

#include "platform/messages.h"
#include "shared_kernel/kernel.h"

namespace {

struct DisplayState {
  int uses = 0;
  std::string class_name;
  platform::WindowHandle window = nullptr;
  platform::WindowProc game_proc = nullptr;
  std::unique_ptr<platform::GameWindow> game_window;
  DISPLAY_RECT view;
  bool hardware = false;
};

DisplayState& state() {
  // Never destroyed: a process that ends without Release (the window system went away) must not
  // tear the window down during exit.
  static auto* s = new DisplayState;
  return *s;
}

// The display's own window procedure: every message goes on to the game's procedure when one is
// set, otherwise to the default handling.
intptr_t DisplayWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (state().game_proc) return state().game_proc(window, message, wparam, lparam);
  return platform::default_window_proc(window, message, wparam, lparam);
}

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;

}  // namespace

bool DISPLAY::Acquire(const char* class_name, const char* title, platform::WindowProc proc, DISPLAY_RECT view,
                      bool) {
  DisplayState& s = state();
  if (s.uses++ > 0) return s.game_window != nullptr;
  s.class_name = class_name ? class_name : "";
  s.game_proc = proc;
  s.view = view;
  platform::register_window_class(s.class_name.c_str(), &DisplayWindowProc);
  s.window = platform::create_window(s.class_name.c_str(), title);
  s.game_window = platform::GameWindow::Open(title, kWindowWidth, kWindowHeight, s.window);
  if (!s.game_window) {
    KERNEL_LOG("DISPLAY: Failed to open the game window.");
    return false;
  }
  if (!platform::GameWindow::OpenError().empty())
    KERNEL_LOG("DISPLAY: No window system (" << platform::GameWindow::OpenError() << "); running without a window.");
  KERNEL_LOG("DISPLAY: Display back end: " << (s.game_window->IsHeadless() ? "headless" : "window") << ".");
  s.game_window->Primary().fill16(0);
  s.game_window->Present();
  return true;
}

void DISPLAY::Release() {
  DisplayState& s = state();
  if (s.uses == 0 || --s.uses > 0) return;
  s.game_window.reset();
  if (s.window) platform::destroy_window(s.window);
  s.window = nullptr;
  platform::unregister_window_class(s.class_name.c_str());
  s.game_proc = nullptr;
}

void DISPLAY::SetWinProc(platform::WindowProc proc) { state().game_proc = proc; }

bool DISPLAY::Redraw(uintptr_t, int, int) {
  if (!state().game_window) return false;
  state().game_window->Present();
  return true;
}

void DISPLAY::SetFullScreen(uint8_t, uint8_t hardware) {
  DisplayState& s = state();
  if (!s.game_window) return;
  if (s.game_window->IsFullScreen() && s.hardware == (hardware != 0)) return;
  s.hardware = hardware != 0;
  s.game_window->SetFullScreen(true);
}

void DISPLAY::SetViewport(DISPLAY_RECT rect) { state().view = rect; }

platform::Surface* DISPLAY::GetCameraSurface() {
  return state().game_window ? &state().game_window->Primary() : nullptr;
}

void DISPLAY::Present() {
  if (state().game_window) state().game_window->Present();
}

bool DISPLAY::IsFullScreen() { return state().game_window && state().game_window->IsFullScreen(); }
bool DISPLAY::IsHardware() { return state().hardware; }
DISPLAY_RECT DISPLAY::GetViewport() { return state().view; }
platform::WindowHandle DISPLAY::GetWindow() { return state().window; }
platform::GameWindow* DISPLAY::GetGameWindow() { return state().game_window.get(); }
int DISPLAY::UseCount() { return state().uses; }

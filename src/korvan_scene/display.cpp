#include "korvan_scene/display.h"

#include <memory>
#include <string>

#include "platform/messages.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr platform::DisplayMode kScreenMode{kWindowWidth, kWindowHeight, 16};

struct DisplayState {
  int uses = 0;
  std::string class_name;
  platform::WindowHandle window = nullptr;
  platform::WindowProc game_proc = nullptr;
  std::unique_ptr<platform::GameWindow> game_window;
  std::unique_ptr<platform::VideoDevice> device;
  std::shared_ptr<platform::Surface> primary;
  std::shared_ptr<platform::Surface> camera;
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

void LogFailure(const char* what, platform::SurfaceResult result) {
  KERNEL_LOG("DISPLAY: " << what << " failed: " << platform::surface_result_name(result));
}

// Makes the primary surface of the device's current screen; false (logged) when it cannot.
bool MakePrimary(DisplayState& s) {
  s.primary.reset();
  platform::SurfaceRequest request;
  request.role = platform::SurfaceRole::Primary;
  platform::SurfaceResult r = s.device->create_surface(request, s.primary);
  if (r != platform::SurfaceResult::Ok) LogFailure("Creating the primary surface", r);
  return r == platform::SurfaceResult::Ok;
}

}  // namespace

bool DISPLAY::Acquire(const char* class_name, const char* title, platform::WindowProc proc, DISPLAY_RECT view,
                      bool) {
  DisplayState& s = state();
  if (s.uses++ > 0) return s.game_window != nullptr;
  ReadDisplaySettings();
  InstallEngineServices();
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
  platform::SurfaceResult r = platform::VideoDevice::open(-1, s.device);
  if (r != platform::SurfaceResult::Ok) {
    LogFailure("Opening the video device", r);
    return true;  // the window is up; frames go nowhere
  }
  // The device shows its frames through the presenter of the window it is bound to: the game window.
  s.device->set_desktop(kScreenMode);
  s.device->set_cooperation(s.window, false);
  if (!MakePrimary(s)) return true;
  platform::SurfaceRequest request;
  request.width = kWindowWidth;
  request.height = kWindowHeight;
  request.format = s.primary->format();
  r = s.device->create_surface(request, s.camera);
  if (r != platform::SurfaceResult::Ok) {
    LogFailure("Creating the camera surface", r);
    return true;
  }
  s.camera->fill(nullptr, 0);
  Present();
  return true;
}

void DISPLAY::Release() {
  DisplayState& s = state();
  if (s.uses == 0 || --s.uses > 0) return;
  s.camera.reset();
  s.primary.reset();
  s.device.reset();
  s.game_window.reset();
  if (s.window) platform::destroy_window(s.window);
  s.window = nullptr;
  platform::unregister_window_class(s.class_name.c_str());
  s.game_proc = nullptr;
  RemoveEngineServices();
}

void DISPLAY::SetWinProc(platform::WindowProc proc) { state().game_proc = proc; }

bool DISPLAY::Redraw(uintptr_t, int, int) {
  if (!state().game_window) return false;
  Present();
  return true;
}

void DISPLAY::SetFullScreen(uint8_t, uint8_t hardware) {
  DisplayState& s = state();
  if (!s.game_window || !s.device) return;
  if (s.device->is_exclusive() && s.hardware == (hardware != 0)) return;
  s.hardware = hardware != 0;
  platform::SurfaceResult r = s.device->set_cooperation(s.window, true);
  if (r == platform::SurfaceResult::Ok) r = s.device->set_mode(kScreenMode);
  if (r != platform::SurfaceResult::Ok) {
    LogFailure("Switching to full screen", r);
    s.device->set_cooperation(s.window, false);
    return;
  }
  // The mode change took the primary's memory; the new screen gets a primary of its own.
  if (MakePrimary(s)) Present();
}

void DISPLAY::SetViewport(DISPLAY_RECT rect) { state().view = rect; }

platform::Surface* DISPLAY::GetCameraSurface() { return state().camera.get(); }

void DISPLAY::Present() {
  DisplayState& s = state();
  if (!s.primary || !s.camera) return;
  platform::SurfaceResult r = s.primary->blit(nullptr, *s.camera, nullptr);
  if (r == platform::SurfaceResult::Lost && s.device->restore_all() == platform::SurfaceResult::Ok)
    r = s.primary->blit(nullptr, *s.camera, nullptr);
  if (r != platform::SurfaceResult::Ok && r != platform::SurfaceResult::Busy) LogFailure("Presenting", r);
}

bool DISPLAY::IsFullScreen() { return state().game_window && state().game_window->IsFullScreen(); }
bool DISPLAY::IsHardware() { return state().hardware; }
DISPLAY_RECT DISPLAY::GetViewport() { return state().view; }
platform::WindowHandle DISPLAY::GetWindow() { return state().window; }
platform::GameWindow* DISPLAY::GetGameWindow() { return state().game_window.get(); }
platform::VideoDevice* DISPLAY::GetVideoDevice() { return state().device.get(); }
platform::Surface* DISPLAY::GetPrimarySurface() { return state().primary.get(); }
int DISPLAY::UseCount() { return state().uses; }

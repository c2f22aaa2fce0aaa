// Window and full-screen modes, the choice of renderer with everything that depends on it, and
// the window size that sets the 3D viewport and rescales the 640 by 480 interface.
#include <cmath>
#include <cstdio>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_video_devices.h"
#include "gui/event_routing.h"
#include "gui/font.h"
#include "gui/gui_input.h"
#include "gui/gui_state.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "gui/widget.h"
#include "gui/window.h"
#include "korvan_scene/display.h"
#include "korvan_scene/display_state.h"
#include "platform/message_box.h"
#include "shared_kernel/kernel.h"

namespace {


// The device's 16-bit mode of the wanted size, or 640 by 480 after the warning.
void ChooseMode(DisplayState& s, int32_t device, int32_t* width, int32_t* height) {
  const int32_t want_w = s.settings.full_screen_width, want_h = s.settings.full_screen_height;
  int32_t count = 0;
  geGetVideoDeviceNumModes(device, &count);
  for (int32_t i = 0; i < count; ++i) {
    geVideoMode mode{};
    if (geGetVideoDeviceMode(device, i, &mode) == kGeNoError && mode.width == want_w && mode.height == want_h &&
        mode.bitsPerPixel == 16) {
      *width = want_w;
      *height = want_h;
      return;
    }
  }
  const char* name = "";
  if (geGetVideoDevice(device, &name) != kGeNoError || !name) name = "";
  char text[700];
  std::snprintf(text, sizeof text, "\"%.511s\" does not support %d by %d display, switching to 640 by 480.", name,
                want_w, want_h);
  platform::show_message_box(s.window, text, "Warning");
  *width = 640;
  *height = 480;
}

}  // namespace

bool DISPLAY::SetToFullScreen(bool full_screen, bool hardware, bool secondary) {
  DisplayState& s = DisplayStateOf();
  if (!s.camera) return false;
  if (s.renderers[0]) {
    int32_t r = geSelectCameraRenderer(s.camera, s.renderers[0]);
    if (r != kGeNoError) KERNEL_LOG("SYSTEM FAILED: " << GeErrorName(r));
  }
  bool use_hardware = hardware;
  bool answer = true;
  if (full_screen) {
    s.windowed = 0;
    int32_t device = 1;
    if (hardware) {
      device = secondary && s.second_device_present ? 2 : 1;
      s.secondary_mode = device == 2;
      s.hardware_in_use = true;
    } else {
      s.hardware_in_use = false;
      s.secondary_mode = false;
    }
    int32_t width = 640, height = 480;
    ChooseMode(s, device, &width, &height);
    s.full_screen = true;
    geFullScreenMode mode{width, height, 16, (s.hardware_in_use || s.settings.render_to_video_memory) ? 1 : 0,
                          (s.settings.use_triple_buffering && !s.secondary_mode) ? 1 : 0};
    if (geSetCameraFullScreen(s.camera, device, s.hardware_in_use ? 1 : 0, &mode) == kGeNoError) {
      SetScreenSize(width, height);
      geSetCameraGamma(s.camera, s.gamma, s.gamma, s.gamma);
      if (s.input.acquire_mouse) s.input.acquire_mouse();
      SetHardwareRasterizer(hardware);
      s.display_changed = true;
      return true;
    }
    use_hardware = false;
    answer = false;
  }
  // Window mode.
  if (s.input.unacquire_mouse) s.input.unacquire_mouse();
  s.hardware_in_use = use_hardware;
  if (geSetCameraWindowed(s.camera, s.hardware_in_use ? 1 : 0, s.settings.render_to_video_memory ? 1 : 0) !=
      kGeNoError) {
    KERNEL_LOG("DISPLAY::Acqure- Video Card does not support windowed mode/Windowed mode not selected.");
    return false;
  }
  s.secondary_mode = false;
  s.full_screen = false;
  s.windowed = 1;
  // The window's size reaches the display at once, as its size message would: the camera and the
  // interface take the window's surfaces' size before the next frame is drawn into them (a frame
  // of the full-screen size would run past their end).
  if (platform::Surface* surface = GetCameraSurface()) SetScreenSize(surface->width(), surface->height());
  SetHardwareRasterizer(use_hardware);
  s.display_changed = true;
  // Out of full screen the pointer keeps its place: the system's pointer is put under the
  // interface's. Letting go of the mouse leaves the system's pointer where the window system last
  // had it (the window's corner when the mouse has not moved since the start), and its next report
  // would carry the interface's pointer there.
  if (s.game_window) {
    const POINT pointer = GetPointerPosition();
    s.game_window->PlaceSystemPointer(pointer.x, pointer.y);
  }
  return full_screen ? false : answer;
}

// The mode key asks for the other mode: full screen from a window, a window from full screen.
void DISPLAY::SetFullScreen(uint8_t request, uint8_t hardware) {
  DisplayState& s = DisplayStateOf();
  const bool hw = hardware != 0 && s.direct3d_usable && (s.hardware_device_present || s.second_device_present);
  const bool secondary = !s.start_in_main_device && hw && s.second_device_present;
  if (request == 0) {
    // A window that could not be made leaves the screen's mode given up: full screen is taken
    // again, so that what the display says it is and what it shows agree.
    if (s.full_screen && !SetToFullScreen(false, hw, false) && s.full_screen) SetToFullScreen(true, hw, secondary);
    return;
  }
  if (s.full_screen && s.hardware_in_use == hw && s.secondary_mode == secondary) return;
  SetToFullScreen(true, hw, secondary);
}

void DISPLAY::SetHardwareRasterizer(bool hardware) {
  DisplayState& s = DisplayStateOf();
  if (!s.camera) return;
  // A view that holds its own far clipping and fog (the camp views and the world map: fog off,
  // their own distance) keeps them through the mode key, which chooses the renderer again: they
  // are taken back below, where the renderer's settings would put the playfield's in their place
  // (the camp view's ground cut short, the world map's stars fogged in bands).
  const bool held = s.far_override;
  const float held_far = s.stored_far;
  geRenderingContext held_fog{};
  const bool fog_held = held && geGetRenderingContext(s.camera, &held_fog) == kGeNoError;
  const float far_clipping = s.settings.far_clipping;
  geRenderingContext* context;
  if (!hardware && s.renderers[1]) {
    s.renderer_index = 1;
    s.settings.use_alpha = false;
    s.near_distance = 40.0f;
    s.far_distance = far_clipping != 0.0f ? far_clipping : 10000.0f;
    context = &s.contexts[1];
    if (s.scene.release_sky) s.scene.release_sky();
  } else {
    s.renderer_index = 0;
    s.scene_in_video_memory = false;
    s.settings.use_alpha = true;
    s.near_distance = 40.0f;
    s.far_distance = far_clipping != 0.0f ? far_clipping : 40000.0f;
    context = &s.contexts[0];
    if (s.scene.release_sky) s.scene.release_sky();
    if (s.scene.load_sky) s.scene.load_sky();
  }
  geRenderer* renderer = s.renderers[s.renderer_index];
  if (renderer) geSelectCameraRenderer(s.camera, renderer);
  geSetMaxNumMipmaps(s.camera, s.settings.mipmap_levels);
  geSetTextureDetail(s.camera, s.settings.texture_detail);
  geSetRendererAlpha(s.camera, s.settings.use_alpha ? 1 : 0);
  geSetRenderingContext(s.camera, 0xffffffffu, context);
  ComputeFogRange(&s.contexts[0], s.far_distance);
  s.contexts[1].word[11] = s.contexts[0].word[11];
  s.contexts[1].word[12] = s.contexts[0].word[12];
  geSetRenderingContext(s.camera, 0x180, &s.contexts[0]);
  ApplyFrustum();
  if (s.renderer_index == 0) {
    SetSunlight(nullptr, nullptr);
    geSetRenderer2dMode(s.camera, s.settings.allow_2d_mode ? 1 : 0);
  }
  SetAmbientColor(s.ambient);
  if (geSetCameraBackgroundColor(s.camera, s.background) != kGeNoError)
    KERNEL_LOG("SYSTEM FAILED: " << "Error in SetHardwareRasterizer");
  if (held) {
    SetFarClipping(held_far);
    if (fog_held) geSetRenderingContext(s.camera, 0x3e0, &held_fog);
  }
}

bool DISPLAY::SetScreenSize(int32_t w, int32_t h) {
  DisplayState& s = DisplayStateOf();
  if (w <= 0 || h <= 0) return false;
  s.screen_scaled = w != 640 || h != 480;
  const int32_t v = static_cast<int32_t>(h * 0.75 + 0.5);
  float horizontal = 1.0f, vertical = 1.0f;
  if (w < v) horizontal = static_cast<float>(w) / static_cast<float>(v);
  else vertical = static_cast<float>(v) / static_cast<float>(w);
  s.ratio_x = (w / 640.0) * s.inv_sx;
  s.ratio_y = (h / 480.0) * s.inv_sy;
  s.sx = w * 0.0015625;
  s.sy = h * 0.0020833333333333333;
  s.inv_sx = 1.0 / s.sx;
  s.inv_sy = 1.0 / s.sy;
  if (s.camera) {
    if (geSetCameraAspect(s.camera, horizontal, vertical) != kGeNoError) return false;
    const geDisplayRect viewport{0, 0, w, v};
    if (geResizeCamera(s.camera, &viewport, w, h) != kGeNoError) return false;
  }
  s.aspect[0] = horizontal;
  s.aspect[1] = vertical;
  s.edges = DISPLAY_RECT{0, 0, w, v};
  s.presentation = geDisplayRect{0, 0, w, h};
  // The 3D view keeps the rectangle the screen gave it, in the interface's units, at the new size:
  // a view laid out smaller (the world map's globe, the shrunk playfield, the trade window's box)
  // is not drawn over the whole frame when the frame changes size (the mode key either way, or the
  // window's size), and the view is not laid out again until the screen changes views.
  if (s.camera) SetViewport(s.view);
  // The window's frame takes the screen's size at once, not at the next frame shown: the pointer
  // positions the window reports are the frame's pixels, which the interface scales by the
  // screen's scale. A frame of another size would scale the pointer a second time.
  if (s.game_window) s.game_window->set_screen(w, h, s.game_window->IsFullScreen());
  if (platform::Surface* surface = GetCameraSurface()) GuiScreenPixelMap().SetDDSurface(surface);
  // The interface's pointer keeps its place on the frame: its pixels are those of the frame's
  // size, and a frame of another size (the mode key between a full screen of another size and the
  // window) takes it to the pixel that shows the same place.
  const POINT pointer = GetPointerPosition();
  const int64_t old_width = GuiDisplayWidth(), old_height = GuiDisplayHeight();
  GuiSetScreenScale(s.sx, s.sy);
  const int64_t new_width = GuiDisplayWidth(), new_height = GuiDisplayHeight();
  if (new_width != old_width || new_height != old_height) {
    SetMousePosition(static_cast<int>((2 * pointer.x + 1) * new_width / (2 * old_width)),
                     static_cast<int>((2 * pointer.y + 1) * new_height / (2 * old_height)));
    // The interface takes the pointer at its new pixel at once: until the mouse moves again it is
    // drawn, hovers and clicks there, not at its old pixel read at the new scale (a full screen of
    // the 1024 by 768 frame would show it where the window had it, 1.6 times nearer the corner).
    GuiRoutePointerEvent(GetPointerPosition(), gui_pointer_state[0], gui_pointer_state[1]);
  }
  FONT::RescaleAll(s.sx, s.sy);
  CRendererDrawPort::RescaleAll(s.ratio_x, s.ratio_y);
  GuiInvalidateAllWindows();
  GuiInvalidateAllWidgets(RECT{0, 0, 640, 480});
  CRendererPixelMap::RescaleAll(s.ratio_x, s.ratio_y);
  s.display_changed = true;
  return true;
}

bool DISPLAY::OnWindowSize(uintptr_t, int32_t width, int32_t height) {
  if (DisplayStateOf().windowed) SetScreenSize(width, height);
  return true;
}

int32_t DISPLAY::GetBufferCount() {
  DisplayState& s = DisplayStateOf();
  if (s.secondary_mode) return 2;
  if (s.full_screen && (s.hardware_in_use || s.settings.render_to_video_memory))
    return s.settings.use_triple_buffering ? 3 : 2;
  return 1;
}

bool DISPLAY::GetScreenScale(double* sx, double* sy) {
  DisplayState& s = DisplayStateOf();
  if (sx) *sx = s.sx;
  if (sy) *sy = s.sy;
  return s.screen_scaled;
}

bool DISPLAY::IsDeviceUsable(int32_t index, const char** description) {
  DisplayState& s = DisplayStateOf();
  if (index > s.device_count_less_one) return false;
  const char* name = nullptr;
  if (geGetVideoDevice(index + 1, &name) != kGeNoError) return false;
  if (description) *description = name;
  return true;
}

void DISPLAY::SetWindowedSoftware(uint8_t on) { DisplayStateOf().windowed_software = on; }

uint8_t DISPLAY::GetWindowedSoftware() { return DisplayStateOf().windowed_software; }

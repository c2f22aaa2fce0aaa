#pragma once
// Video devices: the display hardware as the engine sees it. A device lists its display modes,
// makes surfaces (primary with its flip chain, off-screen, textures with mip levels) in system or
// video memory, switches between the desktop (window mode) and exclusive display modes that
// resize the virtual screen, holds a gamma ramp, and shows its primary surface through a
// presenter, paced to 60 frames per second.
//
// The set of devices is the layer's own: one software display by default; tests install others
// (two devices, no gamma, little video memory) and inject faults (SurfaceFaults) to reach the
// failure paths of the code above.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/presenter.h"
#include "platform/surface.h"
#include "platform/window.h"

namespace platform {

struct DisplayMode {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;
  bool operator==(const DisplayMode&) const = default;
};

// The surface format of a screen of the given depth (15 and 16 are RGB555 and RGB565, 24 and 32
// the 8-bit channels, 8 a palette); bits_per_pixel 0 when there is none.
PixelFormat screen_format(int bits_per_pixel);

struct VideoDeviceInfo {
  std::string name;    // the description the user is shown
  std::string driver;  // the driver's name
  std::array<uint8_t, 16> id{};
  bool has_id = false;  // the default device answers to "no id" as well
  uint32_t vendor_id = 0;
  uint32_t device_id = 0;
  uint32_t subsystem_id = 0;
  uint32_t revision = 0;
  std::vector<DisplayMode> modes;
  size_t video_memory = 32u << 20;  // bytes
  bool gamma = true;                // has a gamma ramp for the primary
};

// The devices of this machine, first the default one; tests install their own list (an empty one
// is a machine without a video device).
std::vector<VideoDeviceInfo> default_video_devices();
void set_video_devices(std::vector<VideoDeviceInfo> devices);
void reset_video_devices();
// Lists the devices; fails only by injection.
SurfaceResult enumerate_video_devices(std::vector<VideoDeviceInfo>& out);

// Operations that faults can be injected into.
enum class SurfaceOp {
  Enumerate,
  OpenDevice,
  SetCooperation,
  SetMode,
  CreateSurface,
  Lock,
  Unlock,
  Fill,
  Blit,
  Flip,
  Restore,
  Attached,
  GetGamma,
  SetGamma,
  VideoMemory,
  Count
};

// Process-wide fault injection. Main thread only, like everything here.
class SurfaceFaults {
 public:
  // The n-th call of `op` from now (1: the next one) answers `error` and does nothing.
  static void fail_nth(SurfaceOp op, int n, SurfaceResult error);
  // The next `k` calls of `op` answer StillDrawing; a call that waits absorbs them and goes on.
  static void still_drawing(SurfaceOp op, int k);
  static void clear();
  // For the layer's operations: the injected answer for this call, or Ok.
  static SurfaceResult take(SurfaceOp op);
  static bool take_still_drawing(SurfaceOp op);
};

// The presenter that shows frames for a window (the game window registers itself for the window
// its input goes to); a device bound to the window by set_cooperation shows through it.
void set_window_presenter(WindowHandle window, Presenter* presenter);
Presenter* window_presenter(WindowHandle window);

struct SurfaceRequest {
  // Managed: a texture the 3D device manages, as Direct3D does: its pixels lie in system memory,
  // and a copy in video memory while there is room (taken when it is made and whenever the 3D
  // device draws with it) until the device's managed textures are evicted.
  enum class Placement { System, Video, Any, Managed };
  SurfaceRole role = SurfaceRole::Offscreen;  // Offscreen, Primary or Texture
  int width = 0;                              // 0 with a primary: the screen's size
  int height = 0;
  PixelFormat format{};  // bits_per_pixel 0: the screen's format
  Placement placement = Placement::System;
  int back_buffers = 0;  // primary: 0 (shown at once), 1 or 2 (a flip chain)
  int mip_levels = 0;    // texture: further half-size levels attached behind it
};

class DeviceCore;

class VideoDevice {
 public:
  // Opens the device at `index` of the installed list (-1: the default device, index 0).
  static SurfaceResult open(int index, std::unique_ptr<VideoDevice>& out);
  ~VideoDevice();
  VideoDevice(const VideoDevice&) = delete;
  VideoDevice& operator=(const VideoDevice&) = delete;

  const VideoDeviceInfo& info() const;

  // The presenter that shows the primary (null: the window's, see set_cooperation) and the pacing
  // of frames.
  void set_presenter(Presenter* presenter);
  Presenter* presenter() const;
  FramePacer& pacer();

  // The desktop: the screen in window mode (default 640 x 480 x 16).
  void set_desktop(DisplayMode mode);
  DisplayMode desktop() const;
  // The virtual screen: the display mode in exclusive use, else the desktop.
  DisplayMode screen() const;

  // Binds the device to a window (and to the window's presenter, when it has one); exclusive use
  // allows display modes and flip chains. Leaving exclusive use returns to the desktop.
  SurfaceResult set_cooperation(WindowHandle window, bool exclusive);
  bool is_exclusive() const;
  // Needs exclusive use and a listed mode; every surface in video memory and every primary is
  // lost, and the presenter is told the new screen.
  SurfaceResult set_mode(DisplayMode mode);
  SurfaceResult restore_mode();

  SurfaceResult create_surface(const SurfaceRequest& request, std::shared_ptr<Surface>& out);
  // Restores every lost surface of the device.
  SurfaceResult restore_all();

  // Free video memory in bytes.
  SurfaceResult free_video_memory(size_t& out) const;
  // Takes every managed texture's copy out of video memory (each comes back when it is next drawn
  // with, as room allows).
  void evict_managed_textures();
  // Changes the device's video memory (tests exhaust it with 0).
  void set_video_memory(size_t total);

  bool has_gamma() const;
  SurfaceResult get_gamma(GammaRamp& out) const;
  SurfaceResult set_gamma(const GammaRamp& ramp);

  // Frames shown so far.
  long frames_shown() const;

 private:
  explicit VideoDevice(std::shared_ptr<DeviceCore> core);
  std::shared_ptr<DeviceCore> core_;
};

}  // namespace platform

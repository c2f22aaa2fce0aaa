#pragma once
// The state a video device shares with its surfaces (used by surface.cpp and video_device.cpp
// only). Surfaces keep it alive, so a surface that outlives its device stays safe to release.
#include <memory>
#include <vector>

#include "platform/video_device.h"

namespace platform {

class DeviceCore {
 public:
  explicit DeviceCore(VideoDeviceInfo info);

  // Takes `bytes` of video memory; false when they are not free.
  bool charge(size_t bytes);
  void refund(size_t bytes);
  // Shows the primary at the next vertical blank.
  void show(const Surface& primary);
  void add(const std::shared_ptr<Surface>& surface);
  // The presenter frames go to: the one set on the device, else the one of its window (looked up
  // each time, so a window that closes is never shown to).
  Presenter* target() const;

  VideoDeviceInfo info;
  DisplayMode desktop{640, 480, 16};
  DisplayMode mode{};  // the display mode while exclusive and set
  bool exclusive = false;
  WindowHandle window = nullptr;
  size_t video_total;
  size_t video_used = 0;
  GammaRamp gamma = GammaRamp::identity();
  bool gamma_changes_nothing = true;
  Presenter* presenter = nullptr;  // set on the device
  FramePacer pacer;
  long frames = 0;
  bool open = true;
  Surface* primary = nullptr;
  std::vector<std::weak_ptr<Surface>> surfaces;
};

}  // namespace platform

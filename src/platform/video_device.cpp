/*
 * Implements a software video device: choosing it, setting its mode, creating and restoring
 * surfaces, and presenting frames. VideoDevice is a thin front over a shared DeviceCore, which
 * holds the mode, the memory budget, the gamma ramp and weak references to the surfaces. Frames
 * pass through DeviceCore::show to a presenter set directly or registered for the window. Many
 * operations first ask SurfaceFaults::take for an injected error, so a planned failure returns
 * before the operation changes the device. The device list, the faults and the window presenters
 * are process-wide and have no lock here.
 */
#include "platform/video_device.h"

#include <algorithm>
#include <optional>

#include "platform/device_core.h"

namespace platform {

namespace {

constexpr int kMaxSurfaceSide = 16384;

// No value means the default devices are used. An installed empty list is different: enumeration
// then gives nothing and open answers NotFound.
std::optional<std::vector<VideoDeviceInfo>>& installed() {
  static std::optional<std::vector<VideoDeviceInfo>> devices;
  return devices;
}

// The two countdowns are independent: take uses countdown and error, take_still_drawing uses
// still_drawing. Both are idle at 0.
struct Fault {
  int countdown = 0;
  SurfaceResult error = SurfaceResult::Ok;
  int still_drawing = 0;
};

Fault& fault(SurfaceOp op) {
  static Fault faults[static_cast<size_t>(SurfaceOp::Count)];
  return faults[static_cast<size_t>(op)];
}

std::vector<std::pair<WindowHandle, Presenter*>>& window_presenters() {
  static std::vector<std::pair<WindowHandle, Presenter*>> presenters;
  return presenters;
}

}  // namespace

// The old entry goes first, so a window has at most one presenter, and passing null just
// unregisters it. The pointers are not owned: unregister a presenter before destroying it.
void set_window_presenter(WindowHandle window, Presenter* presenter) {
  auto& all = window_presenters();
  std::erase_if(all, [window](const auto& p) { return p.first == window; });
  if (window && presenter) all.emplace_back(window, presenter);
}

Presenter* window_presenter(WindowHandle window) {
  for (const auto& [w, p] : window_presenters())
    if (w == window) return p;
  return nullptr;
}

PixelFormat screen_format(int bits_per_pixel) {
  switch (bits_per_pixel) {
    case 8: return kPalette8;
    case 15: return kRgb555;
    case 16: return kRgb565;
    case 24: return kRgb888;
    case 32: return kXrgb8888;
    default: return PixelFormat{};
  }
}

std::vector<VideoDeviceInfo> default_video_devices() {
  VideoDeviceInfo d;
  d.name = "Korvan software display";
  d.driver = "korvan";
  d.has_id = false;  // the default device answers to "no id", as the desktop's display does
  // Three depths times four sizes give twelve modes. The 0 in the size list is a filler, replaced
  // by bits when the mode is added.
  for (int bits : {8, 16, 32})
    for (DisplayMode size : {DisplayMode{640, 480, 0}, DisplayMode{800, 600, 0}, DisplayMode{1024, 768, 0},
                             DisplayMode{1280, 1024, 0}})
      d.modes.push_back(DisplayMode{size.width, size.height, bits});
  return {d};
}

void set_video_devices(std::vector<VideoDeviceInfo> devices) { installed() = std::move(devices); }
void reset_video_devices() { installed().reset(); }

SurfaceResult enumerate_video_devices(std::vector<VideoDeviceInfo>& out) {
  SurfaceResult injected = SurfaceFaults::take(SurfaceOp::Enumerate);
  if (injected != SurfaceResult::Ok) return injected;
  out = installed() ? *installed() : default_video_devices();
  return SurfaceResult::Ok;
}

// Counts calls from now on: with n = 3 the next two calls to take pass and the third returns the
// error. The countdown then rests at 0, so later calls pass again. An n of 0 or less disarms the
// fault.
void SurfaceFaults::fail_nth(SurfaceOp op, int n, SurfaceResult error) {
  fault(op).countdown = n > 0 ? n : 0;
  fault(op).error = error;
}

void SurfaceFaults::still_drawing(SurfaceOp op, int k) { fault(op).still_drawing = k > 0 ? k : 0; }

void SurfaceFaults::clear() {
  for (int i = 0; i < static_cast<int>(SurfaceOp::Count); ++i) fault(static_cast<SurfaceOp>(i)) = Fault{};
}

SurfaceResult SurfaceFaults::take(SurfaceOp op) {
  Fault& f = fault(op);
  if (f.countdown > 0 && --f.countdown == 0) return f.error;
  return SurfaceResult::Ok;
}

bool SurfaceFaults::take_still_drawing(SurfaceOp op) {
  Fault& f = fault(op);
  if (f.still_drawing <= 0) return false;
  --f.still_drawing;
  return true;
}

DeviceCore::DeviceCore(VideoDeviceInfo i)
    : info(std::move(i)), video_total(info.video_memory), pacer(display_frame_rate()) {}

// The total can be lowered below what is in use, so the minimum keeps the unsigned subtraction
// from wrapping: total 100 with 120 used leaves 0. Comparing against the remainder also avoids an
// overflow in video_used + bytes.
bool DeviceCore::charge(size_t bytes) {
  if (bytes > video_total - std::min(video_used, video_total)) return false;
  video_used += bytes;
  return true;
}

void DeviceCore::refund(size_t bytes) { video_used -= std::min(bytes, video_used); }

// Looked up at each use, so a presenter registered for the window later on is still found. One set
// directly on the device takes precedence.
Presenter* DeviceCore::target() const { return presenter ? presenter : window_presenter(window); }

// Pacing and the frame count go on without a presenter, so a caller's timing does not depend on
// whether anything is displayed.
void DeviceCore::show(const Surface& frame) {
  if (!open) return;
  pacer.wait();
  if (Presenter* p = target()) p->show(frame, gamma_changes_nothing ? nullptr : &gamma);
  ++frames;
}

// Expired entries are dropped here, which keeps the list from growing as surfaces come and go.
// Loops over it must still lock each entry and check the result.
void DeviceCore::add(const std::shared_ptr<Surface>& surface) {
  std::erase_if(surfaces, [](const std::weak_ptr<Surface>& w) { return w.expired(); });
  surfaces.push_back(surface);
}

// A negative index selects the first device. The output is cleared before anything can fail, so a
// failed open never leaves an older device in it.
SurfaceResult VideoDevice::open(int index, std::unique_ptr<VideoDevice>& out) {
  out.reset();
  SurfaceResult injected = SurfaceFaults::take(SurfaceOp::OpenDevice);
  if (injected != SurfaceResult::Ok) return injected;
  std::vector<VideoDeviceInfo> devices = installed() ? *installed() : default_video_devices();
  if (index < 0) index = 0;
  if (static_cast<size_t>(index) >= devices.size()) return SurfaceResult::NotFound;
  out.reset(new VideoDevice(std::make_shared<DeviceCore>(devices[static_cast<size_t>(index)])));
  return SurfaceResult::Ok;
}

VideoDevice::VideoDevice(std::shared_ptr<DeviceCore> core) : core_(std::move(core)) {}

VideoDevice::~VideoDevice() {
  // The presenter must return to the desktop size before the pointer is cleared, as target()
  // depends on it. Clearing open then makes show do nothing for anyone still holding the core.
  if (Presenter* p = core_->target(); p && core_->exclusive)
    p->set_screen(core_->desktop.width, core_->desktop.height, false);
  core_->open = false;
  core_->presenter = nullptr;
}

const VideoDeviceInfo& VideoDevice::info() const { return core_->info; }
void VideoDevice::set_presenter(Presenter* presenter) { core_->presenter = presenter; }
Presenter* VideoDevice::presenter() const { return core_->target(); }
FramePacer& VideoDevice::pacer() { return core_->pacer; }
void VideoDevice::set_desktop(DisplayMode mode) { core_->desktop = mode; }
DisplayMode VideoDevice::desktop() const { return core_->desktop; }
// A mode width of 0 means that no mode has been set, so an exclusive device still reports the
// desktop until set_mode succeeds.
DisplayMode VideoDevice::screen() const {
  return core_->exclusive && core_->mode.width > 0 ? core_->mode : core_->desktop;
}
bool VideoDevice::is_exclusive() const { return core_->exclusive; }
long VideoDevice::frames_shown() const { return core_->frames; }

SurfaceResult VideoDevice::set_cooperation(WindowHandle window, bool exclusive) {
  SurfaceResult injected = SurfaceFaults::take(SurfaceOp::SetCooperation);
  if (injected != SurfaceResult::Ok) return injected;
  core_->window = window;
  if (core_->exclusive && !exclusive) {
    core_->exclusive = false;
    core_->mode = DisplayMode{};
    if (Presenter* p = core_->target()) p->set_screen(core_->desktop.width, core_->desktop.height, false);
  }
  core_->exclusive = exclusive;
  return SurfaceResult::Ok;
}

SurfaceResult VideoDevice::set_mode(DisplayMode mode) {
  SurfaceResult injected = SurfaceFaults::take(SurfaceOp::SetMode);
  if (injected != SurfaceResult::Ok) return injected;
  if (!core_->exclusive) return SurfaceResult::NoExclusiveMode;
  const auto& modes = core_->info.modes;
  if (std::find(modes.begin(), modes.end(), mode) == modes.end()) return SurfaceResult::InvalidMode;
  core_->mode = mode;
  // A new screen takes the video memory back: what lived there, and every primary, is lost.
  for (const auto& w : core_->surfaces)
    if (auto s = w.lock(); s && (s->memory() == SurfaceMemory::Video || s->role() == SurfaceRole::Primary))
      s->mark_lost();
  if (Presenter* p = core_->target()) p->set_screen(mode.width, mode.height, true);
  return SurfaceResult::Ok;
}

SurfaceResult VideoDevice::restore_mode() {
  // With no mode set nothing changes on screen, so leaving here spares the surfaces from being
  // marked lost.
  if (core_->mode.width == 0) return SurfaceResult::Ok;
  core_->mode = DisplayMode{};
  for (const auto& w : core_->surfaces)
    if (auto s = w.lock(); s && (s->memory() == SurfaceMemory::Video || s->role() == SurfaceRole::Primary))
      s->mark_lost();
  if (Presenter* p = core_->target()) p->set_screen(core_->desktop.width, core_->desktop.height, false);
  return SurfaceResult::Ok;
}

SurfaceResult VideoDevice::create_surface(const SurfaceRequest& request, std::shared_ptr<Surface>& out) {
  out.reset();
  SurfaceResult injected = SurfaceFaults::take(SurfaceOp::CreateSurface);
  if (injected != SurfaceResult::Ok) return injected;
  const DisplayMode screen = this->screen();
  // A depth of 0 in the request asks for the screen's format. A primary takes the screen's format
  // in any case, yet an unusable requested format is refused before that.
  PixelFormat format = request.format.bits_per_pixel ? request.format : screen_format(screen.bits_per_pixel);
  if (!format_is_usable(format)) return SurfaceResult::Unsupported;

  if (request.role == SurfaceRole::Primary) {
    if (core_->primary) return SurfaceResult::PrimaryExists;
    if (request.back_buffers < 0 || request.back_buffers > 2) return SurfaceResult::InvalidParams;
    if (request.back_buffers > 0 && !core_->exclusive) return SurfaceResult::NoExclusiveMode;
    format = screen_format(screen.bits_per_pixel);
    if (!format_is_usable(format)) return SurfaceResult::Unsupported;
    auto front = std::make_shared<Surface>(Surface::Private{}, core_, screen.width, screen.height, format,
                                           SurfaceMemory::Video, SurfaceRole::Primary);
    for (int i = 0; i < request.back_buffers; ++i) {
      auto back = std::make_shared<Surface>(Surface::Private{}, core_, screen.width, screen.height, format,
                                            SurfaceMemory::Video, SurfaceRole::BackBuffer);
      // The front owns its back buffers through chain_, while front_ is a plain pointer back, so
      // there is no ownership cycle.
      back->front_ = front.get();
      front->chain_.push_back(back);
    }
    if (!front->allocate()) return SurfaceResult::OutOfVideoMemory;
    for (const auto& back : front->chain_)
      if (!back->allocate()) return SurfaceResult::OutOfVideoMemory;  // the destructors give it back
    // Set after every allocation has succeeded, so a failed attempt leaves no pointer to a
    // destroyed surface and does not block the next one with PrimaryExists.
    core_->primary = front.get();
    core_->add(front);
    for (const auto& back : front->chain_) core_->add(back);
    out = std::move(front);
    return SurfaceResult::Ok;
  }

  if (request.role != SurfaceRole::Offscreen && request.role != SurfaceRole::Texture)
    return SurfaceResult::InvalidParams;
  if (request.width <= 0 || request.height <= 0 || request.width > kMaxSurfaceSide ||
      request.height > kMaxSurfaceSide || request.mip_levels < 0 ||
      (request.mip_levels > 0 && request.role != SurfaceRole::Texture))
    return SurfaceResult::InvalidParams;
  // Builds the top level and its mip chain in one kind of memory, or returns null and drops what
  // it had built. mip_levels counts the levels below the top: 64x16 with 3 gives 32x8, 16x4 and
  // 8x2. The chain ends early at 1x1, so 4x1 with 5 gives just 2x1 and 1x1.
  auto make = [&](SurfaceMemory memory) -> std::shared_ptr<Surface> {
    auto top = std::make_shared<Surface>(Surface::Private{}, core_, request.width, request.height, format, memory,
                                         request.role);
    if (!top->allocate()) return nullptr;
    Surface* last = top.get();
    int w = request.width, h = request.height;
    for (int level = 0; level < request.mip_levels && (w > 1 || h > 1); ++level) {
      w = std::max(w / 2, 1);
      h = std::max(h / 2, 1);
      auto mip = std::make_shared<Surface>(Surface::Private{}, core_, w, h, format, memory, SurfaceRole::MipLevel);
      if (!mip->allocate()) return nullptr;
      last->next_mip_ = mip;
      last = mip.get();
    }
    return top;
  };
  std::shared_ptr<Surface> made;
  const bool managed = request.placement == SurfaceRequest::Placement::Managed;
  // System and Managed placements go straight to system memory, and Video accepts video memory
  // alone. Any other placement tries video first and falls back to system memory for the whole
  // chain.
  if (request.placement != SurfaceRequest::Placement::System && !managed) made = make(SurfaceMemory::Video);
  if (!made && request.placement != SurfaceRequest::Placement::Video) made = make(SurfaceMemory::System);
  if (!made) return SurfaceResult::OutOfVideoMemory;
  // Mip levels are registered one by one, because set_mode, restore_all and evict_managed_textures
  // walk the core's flat list and do not follow next_mip_.
  for (Surface* s = made.get(); s; s = s->next_mip_.get()) {
    s->managed_ = managed;
    core_->add(s->shared_from_this());
  }
  made->make_resident();
  out = std::move(made);
  return SurfaceResult::Ok;
}

SurfaceResult VideoDevice::restore_all() {
  SurfaceResult injected = SurfaceFaults::take(SurfaceOp::Restore);
  if (injected != SurfaceResult::Ok) return injected;
  for (const auto& w : core_->surfaces)
    if (auto s = w.lock(); s && s->is_lost()) {
      // The first failure ends the pass; surfaces restored before it are not undone.
      SurfaceResult r = s->restore_memory();
      if (r != SurfaceResult::Ok) return r;
    }
  return SurfaceResult::Ok;
}

SurfaceResult VideoDevice::free_video_memory(size_t& out) const {
  SurfaceResult injected = SurfaceFaults::take(SurfaceOp::VideoMemory);
  if (injected != SurfaceResult::Ok) return injected;
  out = core_->video_total - std::min(core_->video_used, core_->video_total);
  return SurfaceResult::Ok;
}

// Lowering the total frees nothing already charged. It makes charge refuse new memory until enough
// has been refunded.
void VideoDevice::set_video_memory(size_t total) { core_->video_total = total; }

void VideoDevice::evict_managed_textures() {
  for (const auto& w : core_->surfaces)
    if (auto s = w.lock(); s && s->managed_) s->evict();
}

bool VideoDevice::has_gamma() const { return core_->info.gamma; }

// On an injected error or a device without gamma, out keeps its previous contents.
SurfaceResult VideoDevice::get_gamma(GammaRamp& out) const {
  SurfaceResult injected = SurfaceFaults::take(SurfaceOp::GetGamma);
  if (injected != SurfaceResult::Ok) return injected;
  if (!core_->info.gamma) return SurfaceResult::Unsupported;
  out = core_->gamma;
  return SurfaceResult::Ok;
}

SurfaceResult VideoDevice::set_gamma(const GammaRamp& ramp) {
  SurfaceResult injected = SurfaceFaults::take(SurfaceOp::SetGamma);
  if (injected != SurfaceResult::Ok) return injected;
  if (!core_->info.gamma) return SurfaceResult::Unsupported;
  core_->gamma = ramp;
  // A ramp that leaves every level as it is gives the presenter no ramp: its frame is copied as it
  // stands instead of looked up pixel by pixel.
  core_->gamma_changes_nothing = ramp.shows_levels_unchanged();
  return SurfaceResult::Ok;
}

}  // namespace platform

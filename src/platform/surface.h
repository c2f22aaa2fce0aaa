#pragma once
// Drawing surfaces: rectangles of pixels in memory, in one of the pixel formats the engine and the
// GUI use. A surface is locked to reach its pixels (pointer and pitch), filled with a colour,
// copied to another surface with clipping and an optional colour key, and may be the front of a
// flip chain of one or two back buffers. Surfaces made by a video device (video_device.h) can be
// lost (a mode change, or an injected fault) and must then be restored before use; the primary
// surface of a device is what the device's presenter shows.
//
// No operation ever writes outside a surface: rectangles are clipped to the surface, or refused
// when clipping cannot make sense of them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

struct PixelFormat {
  int bits_per_pixel = 0;
  uint32_t red_mask = 0;
  uint32_t green_mask = 0;
  uint32_t blue_mask = 0;
  uint32_t alpha_mask = 0;
  bool palette_indexed = false;

  int bytes_per_pixel() const { return (bits_per_pixel + 7) / 8; }
  bool operator==(const PixelFormat&) const = default;
};

// The formats of the engine's pixel format codes 1 to 8, in that order.
constexpr PixelFormat kPalette8{8, 0, 0, 0, 0, true};
constexpr PixelFormat kRgb555{16, 0x7c00, 0x03e0, 0x001f, 0, false};
constexpr PixelFormat kRgb565{16, 0xf800, 0x07e0, 0x001f, 0, false};
constexpr PixelFormat kArgb4444{16, 0x0f00, 0x00f0, 0x000f, 0xf000, false};
constexpr PixelFormat kArgb1555{16, 0x7c00, 0x03e0, 0x001f, 0x8000, false};
constexpr PixelFormat kRgb888{24, 0xff0000, 0x00ff00, 0x0000ff, 0, false};
constexpr PixelFormat kXrgb8888{32, 0xff0000, 0x00ff00, 0x0000ff, 0, false};
constexpr PixelFormat kArgb8888{32, 0xff0000, 0x00ff00, 0x0000ff, 0xff000000u, false};

// Whether a format can hold surfaces: 8, 16, 24 or 32 bits per pixel.
bool format_is_usable(const PixelFormat& format);

// RGB565 from 8-bit channels.
constexpr uint16_t rgb565(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool operator==(const Rect&) const = default;
};

// What a surface or video device operation answers.
enum class SurfaceResult {
  Ok,
  InvalidParams,     // a null or nonsensical argument
  InvalidRect,       // a rectangle that cannot be clipped into the surface
  Busy,              // the surface (or one of its chain) is locked
  NotLocked,         // unlock of a surface that is not locked
  Lost,              // the surface's memory is gone; restore it
  StillDrawing,      // the device is busy with the surface; ask again
  OutOfVideoMemory,  // video memory cannot hold the surface
  OutOfMemory,
  NotFound,          // no attached surface of that kind
  NotFlippable,      // flip of a surface that is not the front of a flip chain
  Unsupported,       // a format or operation the device does not have (no gamma, different formats)
  InvalidMode,       // a display mode the device does not list
  NoExclusiveMode,   // a mode change without exclusive use of the device
  AlreadyAttached,
  PrimaryExists,     // a device has one primary surface at a time
  Generic,           // an injected failure without a more precise meaning
};

const char* surface_result_name(SurfaceResult result);

// Where a surface's pixels live.
enum class SurfaceMemory { System, Video, Caller };

// The role of a surface; the primary is shown by its device's presenter.
enum class SurfaceRole { Offscreen, Primary, BackBuffer, Texture, MipLevel };

// A palette for 8-bit surfaces: 256 entries of red, green, blue and a flags byte.
struct PaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t flags = 0;
};
class Palette {
 public:
  explicit Palette(int entries) : entries_(static_cast<size_t>(entries > 0 && entries <= 256 ? entries : 256)) {}
  int size() const { return static_cast<int>(entries_.size()); }
  // Copies `count` entries from `first`; false (nothing changed) when they do not fit.
  bool set(int first, int count, const PaletteEntry* entries);
  bool get(int first, int count, PaletteEntry* entries) const;
  const PaletteEntry& at(int index) const { return entries_[static_cast<size_t>(index)]; }

 private:
  std::vector<PaletteEntry> entries_;
};

struct LockedPixels {
  uint8_t* bits = nullptr;  // the first pixel of the locked rectangle
  int pitch = 0;            // bytes from one row to the next
  int width = 0;
  int height = 0;
};

struct BlitOptions {
  bool wait = true;                // retry while the device answers StillDrawing
  bool use_source_key = false;     // skip source pixels equal to source_key
  uint32_t source_key = 0;
};

class DeviceCore;

class Surface : public std::enable_shared_from_this<Surface> {
 public:
  // A surface in system memory of its own, cleared to 0. Sizes below 0 count as 0.
  Surface(int width, int height, PixelFormat format = kRgb565);
  // A surface over caller memory (not owned, not cleared): `pitch` must hold a row.
  static std::shared_ptr<Surface> over_memory(int width, int height, PixelFormat format, int pitch, void* pixels);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  int pitch() const { return pitch_; }
  const PixelFormat& format() const { return format_; }
  SurfaceMemory memory() const { return memory_; }
  SurfaceRole role() const { return role_; }
  Rect bounds() const { return Rect{0, 0, width_, height_}; }
  size_t size_bytes() const { return static_cast<size_t>(pitch_) * static_cast<size_t>(height_); }

  // Locks the whole surface (area null) or a rectangle, which must lie inside the surface.
  SurfaceResult lock(const Rect* area, LockedPixels& out, bool wait = true);
  SurfaceResult unlock();
  bool is_locked() const { return locked_; }

  // Fills the rectangle (null: the whole surface), clipped to the surface, with a pixel value in
  // the surface's format (its low bytes, little-endian).
  SurfaceResult fill(const Rect* area, uint32_t colour, bool wait = true);
  // Copies `source_area` of `source` (null: all of it) to `area` of this surface (null: all of
  // it). Equal sizes copy pixel for pixel, clipped on both sides; different sizes stretch by
  // nearest pixel, clipped to this surface, and need the source rectangle inside the source.
  // Both surfaces must have the same format.
  SurfaceResult blit(const Rect* area, Surface& source, const Rect* source_area, const BlitOptions& options = {});

  // Makes the next surface of the flip chain the visible one: the pixels of the chain rotate one
  // place towards the front, and the device shows the new front at its next vertical blank.
  SurfaceResult flip(bool wait = true);
  // Waits for the device's next vertical blank without showing anything, as a present does before
  // it shows a frame: a screen that has nothing new to show still runs at the display's rate.
  // Returns at once for a surface of no device.
  void wait_for_vertical_blank() const;
  // The surface attached behind this one with the given role (BackBuffer or MipLevel); NotFound
  // at the end of the chain.
  SurfaceResult attached(SurfaceRole role, std::shared_ptr<Surface>& out) const;
  // Attaches a surface behind the last one of the given role (a mip level, say).
  SurfaceResult attach(std::shared_ptr<Surface> surface);

  // Points the surface at caller memory (a new size, pitch and format); a lost surface stays lost.
  SurfaceResult set_memory(int width, int height, PixelFormat format, int pitch, void* pixels);

  void set_palette(std::shared_ptr<Palette> palette) { palette_ = std::move(palette); }
  const std::shared_ptr<Palette>& palette() const { return palette_; }

  bool is_lost() const { return lost_; }
  // A texture the device manages: its pixels stay in system memory, and while it is resident a
  // copy of it (and of its mip levels) takes video memory.
  bool is_managed() const { return managed_; }
  bool is_resident() const { return resident_ != 0; }
  // Takes video memory for the copy of a managed texture and its levels that are not resident
  // yet, while there is room; nothing for other surfaces.
  void make_resident();
  // Gives a lost surface (and, for the front of a chain, its back buffers) new memory, cleared.
  SurfaceResult restore();
  // Marks the surface lost, as a mode change does to video memory (and as tests do).
  void mark_lost();

  // The pixel value at (x, y) in the surface's format; 0 outside the surface or while lost.
  uint32_t pixel(int x, int y) const;
  void set_pixel(int x, int y, uint32_t value);
  // Reads and writes pixels without locking: for the code that owns the surface outright.
  uint8_t* bits() { return data_; }
  const uint8_t* bits() const { return data_; }

  // 16-bit helpers kept for the GUI's and the tests' convenience.
  uint16_t pixel16(int x, int y) const { return format_.bits_per_pixel == 16 ? static_cast<uint16_t>(pixel(x, y)) : 0; }
  void set_pixel16(int x, int y, uint16_t value) {
    if (format_.bits_per_pixel == 16) set_pixel(x, y, value);
  }
  void fill16(uint16_t value) {
    if (format_.bits_per_pixel == 16) fill(nullptr, value);
  }

 private:
  friend class VideoDevice;
  friend class DeviceCore;
  struct Private {};

 public:
  // Made by a video device.
  Surface(Private, std::shared_ptr<DeviceCore> core, int width, int height, PixelFormat format, SurfaceMemory memory,
          SurfaceRole role);

 private:
  SurfaceResult check_usable(int op, bool wait);
  SurfaceResult restore_memory();
  bool allocate();
  void release_memory();
  // Gives back the video memory of a managed texture's copy.
  void evict();
  void after_write();
  bool chain_locked() const;

  int width_;
  int height_;
  int pitch_;
  PixelFormat format_;
  SurfaceMemory memory_;
  SurfaceRole role_ = SurfaceRole::Offscreen;
  std::vector<uint8_t> own_;  // the surface's own memory (empty for caller memory)
  uint8_t* data_ = nullptr;
  size_t charged_ = 0;  // video memory taken from the device
  bool managed_ = false;
  size_t resident_ = 0;  // video memory the copy of a managed texture takes
  bool locked_ = false;
  bool lost_ = false;
  std::shared_ptr<Palette> palette_;
  std::shared_ptr<DeviceCore> core_;
  std::vector<std::shared_ptr<Surface>> chain_;  // back buffers behind a front (in order)
  Surface* front_ = nullptr;                     // for a back buffer: the front of its chain
  std::shared_ptr<Surface> next_mip_;
};

// Writes an RGB565 surface as an 8-bit RGB PNG file. Answers false when the surface is not RGB565
// or the file cannot be written.
bool save_surface_png(const Surface& surface, const char* path);

}  // namespace platform

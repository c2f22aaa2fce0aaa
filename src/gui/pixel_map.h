#pragma once
// Pixel maps: the interface's picture buffers. A pixel map is one surface with its description
// and its format reduced to one of six pixel kinds:
//   1 8-bit palette index; 2 16-bit 5-5-5; 3 16-bit 5-6-5; 4 16-bit 4-4-4-4 (alpha, red, green,
//   blue from the top); 5 24-bit (blue in the first byte); 6 32-bit (as 5, a fourth channel on top).
// The screen is one pixel map (over the surface the 3D frame is drawn into, never owned); every
// off-screen picture of the interface is another, made at a nominal size in 640 by 480 units,
// re-made at the display's scale and again at every change of the window size (RescaleAll).
//
// Colours handed in (colour keys) are 0xRRGGBB. Diagnostics go to the debugger output.
#include <cstdint>
#include <memory>
#include <string>

#include "gui/geometry.h"
#include "platform/surface.h"
#include "shared_imagereader/decoded_image.h"
#include "shared_kernel/ilist.h"

namespace platform {
class VideoDevice;
}
class DRAW_PORT;

// What a pixel map knows of its surface: its real size, its format and its source colour key
// (a pixel value of the format: a 16-bit key is packed, others are kept as given).
struct PIXEL_MAP_DESC {
  int32_t width = 0;
  int32_t height = 0;
  platform::PixelFormat format{};
  bool has_key = false;
  uint32_t key = 0;
};

// Channel values 0..255 of one pixel.
struct PIXEL_RGBA {
  uint32_t red = 0;
  uint32_t green = 0;
  uint32_t blue = 0;
  uint32_t alpha = 0;
};

// The pixel kind of a format; `previous` when the bit count is none of 0, 8, 16, 24 and 32.
int32_t PixelKindOf(const platform::PixelFormat& format, int32_t previous);
// Bytes per pixel of a kind (0 for kind 0 or an unknown kind).
int32_t PixelKindBytes(int32_t kind);
// Reads and writes one pixel of a kind (kind 1 is read as a grey index).
PIXEL_RGBA UnpackPixel(int32_t kind, const uint8_t* pixel);
uint32_t PackPixel(int32_t kind, const PIXEL_RGBA& colour);
void StorePixel(int32_t kind, uint8_t* pixel, uint32_t value);

// Pixel maps are what the image readers decode into.
class PIXEL_MAP : public IMAGE_PIXEL_MAP {
 public:
  virtual void Lock() {}
  virtual void Unlock() {}
  virtual ~PIXEL_MAP() = default;
  virtual int32_t GetKind() { return kind_; }
  // Writes row_count rows from destination row first_row on; source row i starts at
  // rows + i x row_stride (a stride of 0 repeats one row). Rows of source_kind are copied as
  // they are when the kinds agree (or into a palette map), else converted pixel by pixel; a kind 1
  // source is looked up in `palette` (256 entries of red, green, blue, and alpha when
  // four_byte_palette). Nothing is written beyond the nominal size nor beyond the real surface.
  void WriteRows(const uint8_t* rows, int32_t first_row, int32_t row_count, int32_t row_stride, int32_t source_kind,
                 const uint8_t* palette, bool four_byte_palette) override;
  // A draw port over this pixel map with bounds in GUI units; the caller deletes it.
  virtual DRAW_PORT* NewDrawPort(const RECT& bounds) = 0;
  // An off-screen pixel map in this map's format, registered and scaled; null when no surface
  // can be made. The caller deletes it.
  virtual PIXEL_MAP* NewPixelMap(int32_t width, int32_t height, bool has_key, uint32_t key) = 0;

  // Counted locking: pixels stay reachable while the count is positive.
  void AcquireLock();
  void ReleaseLock();
  int16_t LockCount() const { return lock_count_; }
  bool IsLocked() const { return locked_ != 0; }
  uint8_t* Pixels() const { return pixels_; }
  int32_t Pitch() const { return pitch_; }
  int32_t NominalWidth() const { return nominal_width_; }
  int32_t NominalHeight() const { return nominal_height_; }

 protected:
  int32_t nominal_width_ = 0;
  int32_t nominal_height_ = 0;
  int32_t pitch_ = 0;
  uint8_t* pixels_ = nullptr;
  int32_t kind_ = 0;
  int16_t lock_count_ = 0;
  int16_t locked_ = 0;
  // The size of the locked surface, so that rows never run past the real surface.
  int32_t locked_width_ = 0;
  int32_t locked_height_ = 0;
};

class CRendererPixelMap : public PIXEL_MAP {
 public:
  // No surface: the screen pixel map before it gets one.
  CRendererPixelMap();
  // Over the surface, at its size, rescaled (content cleared) to the display's scale.
  CRendererPixelMap(std::shared_ptr<platform::Surface> surface, bool owned);
  ~CRendererPixelMap() override;

  // Attaches a surface without owning it (the screen takes the display's drawing surface so).
  // A null surface is refused and logged, and the previous one stays.
  void SetDDSurface(platform::Surface* surface);
  void SetDDSurface(std::shared_ptr<platform::Surface> surface, bool owned);

  void Lock() override;
  void Unlock() override;
  DRAW_PORT* NewDrawPort(const RECT& bounds) override;
  PIXEL_MAP* NewPixelMap(int32_t width, int32_t height, bool has_key, uint32_t key) override;
  // Exactly width by height pixels, owned, neither registered nor rescaled: image readers fill
  // it and then call InitFromImage once.
  CRendererPixelMap* NewImagePixelMap(int32_t width, int32_t height, bool has_key, uint32_t key);
  void InitFromImage() override;
  // Re-makes the surface at the scaled size; keep asks that the content survive.
  void Rescale(double factor_x, double factor_y, bool keep);
  // Rescale (keep) of every registered pixel map, by new scale / old scale.
  static void RescaleAll(double factor_x, double factor_y);

  // The share of opacity (of 255) a resampled pixel's box needs to stay opaque when the map is
  // scaled by these factors: factor x x factor y x 127.5, truncated, at most 128.
  static int32_t RescaleThreshold(double factor_x, double factor_y);
  // An off-screen surface like the description, cleared; null when none can be made.
  static std::shared_ptr<platform::Surface> CreateOffscreenSurface(const PIXEL_MAP_DESC& desc);
  // The text of a surface result: its DirectDraw name and description.
  static std::string DDErrorText(platform::SurfaceResult result);
  static std::string DDErrorText(uint32_t result);

  // The device off-screen surfaces are made on (null: the engine's current device, and without
  // one plain system memory).
  static void SetVideoDevice(platform::VideoDevice* device);

  // The off-screen surfaces made here: how many exist and their bytes.
  static int64_t SurfaceCount();
  static int64_t SurfaceBytes();
  static int32_t RegisteredCount();

  // The surface; null once a surface that the map does not own has gone away.
  platform::Surface* GetSurface();
  const PIXEL_MAP_DESC& GetDesc() const { return desc_; }
  bool IsOwned() const { return owned_; }
  bool IsRegistered() const { return registered_; }
  float ScaledWidth() const { return scaled_width_; }
  float ScaledHeight() const { return scaled_height_; }

 private:
  struct LINK : ILIST_NODE {
    CRendererPixelMap* map = nullptr;
  };
  void Register();
  void ReleaseSurface();
  static void Count(const PIXEL_MAP_DESC& desc, int sign);
  // Resamples `from` (described by `old`, its pixels of kind `old_kind`) into a new surface of
  // the size and kind, which becomes the map's.
  bool Resample(platform::Surface& from, const PIXEL_MAP_DESC& old, int32_t old_kind, int32_t width, int32_t height,
                int32_t target_kind, double factor_x, double factor_y);

  // Forgets a surface the map does not own once its owner released it.
  void DropExpired();

  platform::Surface* surface_ = nullptr;
  std::shared_ptr<platform::Surface> holder_;  // keeps an owned surface alive
  std::weak_ptr<platform::Surface> watch_;     // tells when a surface not owned is gone
  bool watching_ = false;
  PIXEL_MAP_DESC desc_;
  bool owned_ = false;
  bool registered_ = false;
  float scaled_width_ = 0;
  float scaled_height_ = 0;
  // The whole scale from the nominal pixels, kept at full precision: the resampler's weights
  // taken from the float sizes above would shift the picture's pixels by a shade.
  double scale_x_ = 1.0;
  double scale_y_ = 1.0;
  LINK link_;
  // A picture read from a file keeps the pixels it was read with while it is shown at another
  // size: each rescale starts from them, and the size it was read at gives them back.
  bool from_image_ = false;
  std::shared_ptr<platform::Surface> source_;
  PIXEL_MAP_DESC source_desc_;
  int32_t source_kind_ = 0;
};

// The screen pixel map: exists for the whole run.
CRendererPixelMap& GuiScreenPixelMap();

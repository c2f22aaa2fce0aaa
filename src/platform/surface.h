#pragma once
// A drawing surface: a plain memory buffer with its pixel format. The display is 16-bit RGB565.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct PixelFormat {
  int bits_per_pixel;
  uint32_t red_mask;
  uint32_t green_mask;
  uint32_t blue_mask;
};
constexpr PixelFormat kRgb565{16, 0xf800, 0x07e0, 0x001f};

class Surface {
 public:
  Surface(int width, int height, PixelFormat format = kRgb565);

  int width() const { return width_; }
  int height() const { return height_; }
  // Bytes from one row to the next.
  int pitch() const { return pitch_; }
  const PixelFormat& format() const { return format_; }
  uint8_t* bits() { return bytes_.data(); }
  const uint8_t* bits() const { return bytes_.data(); }
  size_t size_bytes() const { return bytes_.size(); }

  // A 16-bit surface's pixel; 0 outside the surface.
  uint16_t pixel16(int x, int y) const;
  void set_pixel16(int x, int y, uint16_t value);
  void fill16(uint16_t value);

 private:
  int width_;
  int height_;
  int pitch_;
  PixelFormat format_;
  std::vector<uint8_t> bytes_;
};

// RGB565 from 8-bit channels and back.
constexpr uint16_t rgb565(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Writes a 16-bit RGB565 surface as an 8-bit RGB PNG file. Answers false when the surface is not
// RGB565 or the file cannot be written.
bool save_surface_png(const Surface& surface, const char* path);

}  // namespace platform

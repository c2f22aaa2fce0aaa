/*
 * Translates between surface formats and engine codes through one table, where code c sits at
 * index c - 1, so the order of the entries must not change.
 */
#include "engine/ge_pixel_formats.h"

namespace {

const platform::PixelFormat kByCode[] = {platform::kPalette8,  platform::kRgb555,   platform::kRgb565,
                                         platform::kArgb4444,  platform::kArgb1555, platform::kRgb888,
                                         platform::kXrgb8888, platform::kArgb8888};

}  // namespace

int32_t geGetSurfacePixelFormatCode(const platform::PixelFormat& format) {
  // Depth alone decides here, so masks are ignored; the other codes need depth and all four masks
  // to match.
  if (format.bits_per_pixel == 8) return 1;
  for (int32_t code = 2; code <= 8; ++code) {
    const platform::PixelFormat& f = kByCode[code - 1];
    if (f.bits_per_pixel == format.bits_per_pixel && f.red_mask == format.red_mask &&
        f.green_mask == format.green_mask && f.blue_mask == format.blue_mask && f.alpha_mask == format.alpha_mask)
      return code;
  }
  return 0;
}

bool geGetPixelFormatOfCode(int32_t code, platform::PixelFormat* out) {
  if (!out || code < 1 || code > 8) return false;
  *out = kByCode[code - 1];
  return true;
}

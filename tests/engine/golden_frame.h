#pragma once
// Checks shared by the renderers' picture tests on 16-bit 565 frames: the frame against a
// reviewed golden PNG of the engine fixtures, byte for byte (KORVAN_WRITE_GOLDEN=1 writes the
// frame as the new golden file, to be looked at and committed), the covered pixels of one frame
// that the other frame leaves uncovered by more than one pixel, and the background showing through
// seams.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/golden_png.h"

namespace golden_frame {

// 565 expanded to 8 bits a channel, the top bits repeated into the low ones.
inline std::vector<uint8_t> Rgb8(const std::vector<uint16_t>& pixels) {
  std::vector<uint8_t> rgb;
  for (uint16_t p : pixels) {
    const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    rgb.insert(rgb.end(), {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
                           static_cast<uint8_t>(b << 3 | b >> 2)});
  }
  return rgb;
}

inline void ExpectGolden(const std::string& name, int width, int height, const std::vector<uint16_t>& pixels) {
  test_support::ExpectPngMatchesGolden(std::string(KORVAN_FIXTURES_DIR) + "/engine/" + name, name, width, height,
                                       Rgb8(pixels));
}

// Pixels of `a` other than `background` whose 3x3 neighbourhood in `b` holds only `background`:
// coverage differing by more than one pixel at an edge.
inline int CoverageBeyondOnePixel(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, int width,
                                  int height, uint16_t background) {
  int far = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (a[static_cast<size_t>(y * width + x)] == background) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < width && ny < height &&
              b[static_cast<size_t>(ny * width + nx)] != background)
            near = true;
        }
      far += !near;
    }
  return far;
}

// Pixels of `background` whose four neighbours are all something else: the clear colour seen
// through a seam between polygons that share an edge.
inline int BackgroundThroughSeams(const std::vector<uint16_t>& pixels, int width, int height, uint16_t background) {
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; };
  int seams = 0;
  for (int y = 1; y + 1 < height; ++y)
    for (int x = 1; x + 1 < width; ++x)
      seams += at(x, y) == background && at(x - 1, y) != background && at(x + 1, y) != background &&
               at(x, y - 1) != background && at(x, y + 1) != background;
  return seams;
}

}  // namespace golden_frame

#pragma once
// Compares the display's camera surface, as 24-bit RGB in a PNG, byte for byte with a golden
// picture of the fixtures; KORVAN_WRITE_GOLDEN=1 writes the picture as the new golden file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "korvan_scene/display.h"
#include "support/golden_png.h"
#include "platform/surface.h"

inline void ExpectGoldenPicture(const std::string& name) {
  platform::Surface* surface = DISPLAY::GetCameraSurface();
  ASSERT_NE(surface, nullptr);
  const int width = surface->width(), height = surface->height();
  std::vector<uint8_t> rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint16_t p = surface->pixel16(x, y);
      rgb.push_back(static_cast<uint8_t>((p >> 11) << 3));
      rgb.push_back(static_cast<uint8_t>(((p >> 5) & 63) << 2));
      rgb.push_back(static_cast<uint8_t>((p & 31) << 3));
    }
  test_support::ExpectPngMatchesGolden(std::string(KORVAN_FIXTURES_DIR) + "/scene/" + name, name, width, height, rgb);
}

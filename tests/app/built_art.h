#pragma once
// A picture of the interface's art as the build makes it (art/<name>), read by ImageMagick, and how
// much of it a frame of the client's window shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/client_game.h"
#include "support/command_output.h"
#include "support/window_pictures.h"

namespace app_test {

struct Art {
  int width = 0, height = 0;
  std::string rgb;  // red, green, blue bytes row by row
  static Art Read(const std::string& name, int width, int height) {
    const std::filesystem::path file = std::filesystem::path(KORVAN_BINARY_DIR) / "interface_art" / "art" / name;
    Art art{width, height, test_support::Capture("convert '" + file.string() + "' -depth 8 rgb:-")};
    EXPECT_EQ(art.rgb.size(), static_cast<size_t>(3 * width * height)) << file;
    return art;
  }
  uint32_t At(int x, int y) const {
    const size_t i = static_cast<size_t>(3 * (y * width + x));
    if (i + 2 >= rgb.size()) return 0;
    return static_cast<uint32_t>(static_cast<uint8_t>(rgb[i]) << 16 | static_cast<uint8_t>(rgb[i + 1]) << 8 |
                                 static_cast<uint8_t>(rgb[i + 2]));
  }
  // How many in 100 of the art's pixels at `points` the frame (kWidth wide) shows with its
  // top-left corner at (left, top).
  size_t ShownIn100(const Picture& frame, int left, int top, const std::vector<std::pair<int, int>>& points) const {
    size_t shown = 0;
    for (const auto& [x, y] : points)
      shown += test_support::Near(frame[static_cast<size_t>((top + y) * kWidth + left + x)], At(x, y));
    return points.empty() ? 0 : shown * 100 / points.size();
  }
};

}  // namespace app_test

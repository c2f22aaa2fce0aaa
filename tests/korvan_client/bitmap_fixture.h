#pragma once
// Windows bitmaps made in memory for the interface's pictures: 24-bit, bottom-up, uncompressed.
#include <cstdint>
#include <string>

namespace bitmap_test {

// A bitmap whose pixel (x, y) is colour(x, y), as 0xRRGGBB.
template <typename COLOUR>
std::string Bitmap(int width, int height, COLOUR colour) {
  const int row = (width * 3 + 3) / 4 * 4;
  std::string out(54 + row * height, '\0');
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put(2, static_cast<uint32_t>(out.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(width), 4);
  put(22, static_cast<uint32_t>(height), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) put(54 + (height - 1 - y) * row + x * 3, colour(x, y), 3);
  return out;
}

// A bitmap of one colour.
inline std::string Plain(int width, int height, uint32_t rgb) {
  return Bitmap(width, height, [rgb](int, int) { return rgb; });
}

}  // namespace bitmap_test

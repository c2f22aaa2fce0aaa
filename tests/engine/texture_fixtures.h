#pragma once
// The texture fixtures (tests/fixtures/textures, made by make_textures.py with ImageMagick) and
// the pixel patterns they were made from, so tests can say which pixel each one must hold.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace engine_test {

inline std::string TextureFixture(const std::string& name) {
  return std::string(KORVAN_FIXTURES_DIR) + "/textures/" + name;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The patterns of make_textures.py; y counts rows from the top.
inline Rgb Gradient(int x, int y) { return {x * 12 % 256, y * 80 % 256, (255 - x * 12 + 256) % 256}; }
inline int GradientAlpha(int x, int y) { return (x * 40 + y * 9) % 256; }
inline Rgb BandColour(int i) { return {i * 12, 255 - i * 12, i * 37 % 256}; }
inline Rgb Bands(int x, int y) { return BandColour((x * 7 + y * 3) % 20); }
inline Rgb Keyed(int x, int y) {
  return (x + y) % 3 == 1 ? Rgb{255, 0, 255} : Rgb{30 + x * 10, 60, 90 + y * 10};
}

}  // namespace engine_test

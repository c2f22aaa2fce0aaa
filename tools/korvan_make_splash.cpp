// Makes the client's loading-splash picture, a 640 by 480 24-bit Windows bitmap: a night-blue
// sky over a ridge of transium-orange hills, and the word KORVAN in block letters.
//   korvan_make_splash OUTPUT.bmp
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct RGB {
  uint8_t r, g, b;
};

// The letters K O R V A N on a 5 by 7 grid, one string per row.
const char* const kLetters[6][7] = {
    {"X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"},
    {".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."},
    {"XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"},
    {"X...X", "X...X", "X...X", "X...X", ".X.X.", ".X.X.", "..X.."},
    {".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"},
    {"X...X", "XX..X", "X.X.X", "X..XX", "X...X", "X...X", "X...X"},
};

RGB Pixel(int x, int y) {
  // The letters: cells of 12 pixels, letters 6 cells apart, starting at (100, 96).
  const int cell = 12, left = 100, top = 96;
  if (y >= top && y < top + 7 * cell && x >= left && x < left + 6 * 6 * cell) {
    const int letter = (x - left) / (6 * cell);
    const int column = ((x - left) % (6 * cell)) / cell;
    const int row = (y - top) / cell;
    if (column < 5 && kLetters[letter][row][column] == 'X') return RGB{240, 232, 208};
  }
  // The hills: a ridge line made of two slow waves.
  const int ridge = 330 + static_cast<int>(30 * ((x * 7 % 160) < 80 ? (x * 7 % 80) : 80 - (x * 7 % 80)) / 80) -
                    static_cast<int>(20 * ((x % 256) < 128 ? (x % 128) : 128 - (x % 128)) / 128);
  if (y >= ridge) return RGB{static_cast<uint8_t>(200 - (y - ridge) / 3), static_cast<uint8_t>(96 - (y - ridge) / 6), 24};
  // The sky: from deep blue at the top to a lighter blue at the ridge.
  return RGB{16, static_cast<uint8_t>(24 + y / 8), static_cast<uint8_t>(64 + y / 3)};
}

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvan_make_splash OUTPUT.bmp\n");
    return 2;
  }
  const uint32_t row_bytes = kWidth * 3;  // a multiple of 4 already
  const uint32_t pixel_bytes = row_bytes * kHeight;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  PutLe(out, 54 + pixel_bytes, 4);
  PutLe(out, 0, 4);
  PutLe(out, 54, 4);
  PutLe(out, 40, 4);
  PutLe(out, kWidth, 4);
  PutLe(out, kHeight, 4);  // bottom-up rows
  PutLe(out, 1, 2);
  PutLe(out, 24, 2);
  PutLe(out, 0, 4);
  PutLe(out, pixel_bytes, 4);
  PutLe(out, 2835, 4);
  PutLe(out, 2835, 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);
  for (int y = kHeight - 1; y >= 0; --y)
    for (int x = 0; x < kWidth; ++x) {
      const RGB p = Pixel(x, y);
      out.push_back(p.b);
      out.push_back(p.g);
      out.push_back(p.r);
    }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  return std::fclose(file) == 0 && written ? 0 : 1;
}

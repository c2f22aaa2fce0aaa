#include "platform/surface.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace platform {

Surface::Surface(int width, int height, PixelFormat format)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pitch_(((width_ * format.bits_per_pixel / 8) + 3) & ~3),
      format_(format),
      bytes_(static_cast<size_t>(pitch_) * static_cast<size_t>(height_)) {}

uint16_t Surface::pixel16(int x, int y) const {
  if (format_.bits_per_pixel != 16 || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  uint16_t v;
  std::memcpy(&v, bytes_.data() + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * 2, 2);
  return v;
}

void Surface::set_pixel16(int x, int y, uint16_t value) {
  if (format_.bits_per_pixel != 16 || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::memcpy(bytes_.data() + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * 2, &value, 2);
}

void Surface::fill16(uint16_t value) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) set_pixel16(x, y, value);
}

namespace {

uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

void put32(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put32(out, crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

// A zlib stream of stored (uncompressed) deflate blocks: frames are small test images, so size
// does not matter and no compressor is needed.
std::string zlib_stored(const std::string& raw) {
  std::string out("\x78\x01", 2);
  size_t pos = 0;
  do {
    size_t n = std::min<size_t>(raw.size() - pos, 65535);
    bool last = pos + n == raw.size();
    out += static_cast<char>(last ? 1 : 0);
    out += static_cast<char>(n & 0xff);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(~n & 0xff);
    out += static_cast<char>((~n >> 8) & 0xff);
    out.append(raw, pos, n);
    pos += n;
  } while (pos < raw.size());
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(out, (b << 16) | a);
  return out;
}

}  // namespace

bool save_surface_png(const Surface& surface, const char* path) {
  const PixelFormat& f = surface.format();
  if (!path || f.bits_per_pixel != 16 || f.red_mask != kRgb565.red_mask || f.green_mask != kRgb565.green_mask ||
      f.blue_mask != kRgb565.blue_mask || surface.width() == 0 || surface.height() == 0)
    return false;
  std::string raw;
  raw.reserve(static_cast<size_t>(surface.height()) * (1 + 3 * static_cast<size_t>(surface.width())));
  for (int y = 0; y < surface.height(); ++y) {
    raw += '\0';  // filter: none
    for (int x = 0; x < surface.width(); ++x) {
      uint16_t p = surface.pixel16(x, y);
      uint8_t r = static_cast<uint8_t>((p >> 11) & 0x1f), g = static_cast<uint8_t>((p >> 5) & 0x3f),
              b = static_cast<uint8_t>(p & 0x1f);
      raw += static_cast<char>((r << 3) | (r >> 2));
      raw += static_cast<char>((g << 2) | (g >> 4));
      raw += static_cast<char>((b << 3) | (b >> 2));
    }
  }
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put32(header, static_cast<uint32_t>(surface.width()));
  put32(header, static_cast<uint32_t>(surface.height()));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", zlib_stored(raw));
  chunk(png, "IEND", std::string());
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  ok = (std::fclose(file) == 0) && ok;
  return ok;
}

}  // namespace platform

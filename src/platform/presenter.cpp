/*
 * Turns surfaces into packed RGB pixels through an optional gamma ramp, paces frames, and writes
 * frames as PNG files. for_each_rgb() reads the supported pixel layouts one pixel at a time;
 * frame_to_rgb565() goes round it with faster loops for common layouts and falls back to it for
 * the rest. PngPresenter converts into a buffer it keeps and passes that to write_png_rgb(), which
 * builds the whole file in memory from chunks before opening the path. FramePacer stands apart and
 * carries only the time of its last blank from one wait to the next.
 */
#include "platform/presenter.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"

namespace platform {

GammaRamp GammaRamp::identity() {
  GammaRamp ramp;
  for (int i = 0; i < 256; ++i) {
    // Multiplying by 257 repeats the byte: 0x12 becomes 0x1212 and 255 becomes 65535, so the scale
    // reaches both ends and the high byte is still the level.
    const auto level = static_cast<uint16_t>(i * 257);
    ramp.red[static_cast<size_t>(i)] = ramp.green[static_cast<size_t>(i)] = ramp.blue[static_cast<size_t>(i)] = level;
  }
  return ramp;
}

bool GammaRamp::is_identity() const { return *this == identity(); }

bool GammaRamp::shows_levels_unchanged() const {
  for (size_t i = 0; i < 256; ++i)
    if ((red[i] >> 8) != i || (green[i] >> 8) != i || (blue[i] >> 8) != i) return false;
  return true;
}

namespace {

// One channel of a pixel value, widened to 8 bits by repeating its top bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  // Takes the mask's set bits to be contiguous: the lowest gives the shift and their number the
  // width. 0x07e0 gives shift 5 and 6 bits. A zero mask has no lowest bit, so its shift is fixed
  // at 0 and the channel reads as 0.
  explicit Channel(uint32_t m) : mask(m), shift(m ? std::countr_zero(m) : 0), bits(std::popcount(m)) {}
  uint8_t operator()(uint32_t v) const {
    if (!bits) return 0;
    uint32_t c = (v & mask) >> shift;
    if (bits >= 8) return static_cast<uint8_t>(c >> (bits - 8));
    uint32_t out = c << (8 - bits);
    // Copies the bits already placed into the empty low ones, so full intensity becomes 255. The
    // 5-bit value 22 is first 176, then 176 | (176 >> 5) = 181. Narrow channels need several
    // rounds.
    for (int have = bits; have < 8; have += bits) out |= out >> bits;
    return static_cast<uint8_t>(out);
  }
};

// Calls emit exactly width x height times, row by row, which the callers rely on when they size
// their output beforehand. A surface without bits gives black pixels, still passed through the
// ramp.
template <typename Emit>
void for_each_rgb(const Surface& frame, const GammaRamp* gamma, Emit emit) {
  const PixelFormat& f = frame.format();
  const int bytes = f.bytes_per_pixel();
  const Channel red(f.red_mask), green(f.green_mask), blue(f.blue_mask);
  const Palette* palette = frame.palette().get();
  const uint8_t* bits = frame.bits();
  for (int y = 0; y < frame.height(); ++y) {
    const uint8_t* row = bits ? bits + static_cast<size_t>(y) * frame.pitch() : nullptr;
    for (int x = 0; x < frame.width(); ++x) {
      uint8_t r = 0, g = 0, b = 0;
      if (row) {
        const uint8_t* p = row + static_cast<size_t>(x) * bytes;
        uint32_t v = 0;
        // Puts the pixel together lowest byte first, whatever the machine's own byte order.
        for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
        if (f.palette_indexed) {
          // An index beyond the palette's end is treated like a missing palette.
          if (palette && static_cast<int>(v) < palette->size()) {
            const PaletteEntry& e = palette->at(static_cast<int>(v));
            r = e.red, g = e.green, b = e.blue;
          } else {
            // The 3-3-2 bits are only moved to the top, not repeated as in Channel: 0xff gives
            // 224, 224, 192.
            r = static_cast<uint8_t>(v & 0xe0), g = static_cast<uint8_t>((v & 0x1c) << 3),
            b = static_cast<uint8_t>((v & 3) << 6);
          }
        } else {
          r = red(v), g = green(v), b = blue(v);
        }
      }
      if (gamma) {
        r = static_cast<uint8_t>(gamma->red[r] >> 8);
        g = static_cast<uint8_t>(gamma->green[g] >> 8);
        b = static_cast<uint8_t>(gamma->blue[b] >> 8);
      }
      emit(r, g, b);
    }
  }
}

}  // namespace

void frame_to_rgb888(const Surface& frame, const GammaRamp* gamma, std::vector<uint8_t>& out) {
  out.resize(static_cast<size_t>(frame.width()) * static_cast<size_t>(frame.height()) * 3);
  uint8_t* o = out.data();
  for_each_rgb(frame, gamma, [&o](uint8_t r, uint8_t g, uint8_t b) {
    *o++ = r;
    *o++ = g;
    *o++ = b;
  });
}

void frame_to_rgb565(const Surface& frame, const GammaRamp* gamma, std::vector<uint16_t>& out) {
  out.resize(static_cast<size_t>(frame.width()) * static_cast<size_t>(frame.height()));
  // The pixels are already in the wanted form, so rows are copied; one at a time, because the
  // surface's pitch may be larger than the row.
  if (!gamma && frame.format() == kRgb565 && frame.bits()) {
    for (int y = 0; y < frame.height(); ++y)
      std::memcpy(out.data() + static_cast<size_t>(y) * frame.width(),
                  frame.bits() + static_cast<size_t>(y) * frame.pitch(), static_cast<size_t>(frame.width()) * 2);
    return;
  }
  if (gamma && frame.format() == kRgb565 && frame.bits()) {
    // Three small tables instead of a ramp look-up per channel and pixel.
    uint16_t red[32], green[64], blue[32];
    for (int i = 0; i < 32; ++i) {
      // Widens 5 bits to 8 as Channel does, to find the ramp entry: 16 gives 128 | 4 = 132, and 31
      // gives 255.
      const int level = (i << 3) | (i >> 2);
      // Keeps the top 5 bits of the 16-bit level and puts them in red's place, so that a pixel is
      // made by joining three table entries.
      red[i] = static_cast<uint16_t>((gamma->red[static_cast<size_t>(level)] >> 11) << 11);
      blue[i] = static_cast<uint16_t>(gamma->blue[static_cast<size_t>(level)] >> 11);
    }
    for (int i = 0; i < 64; ++i) {
      const int level = (i << 2) | (i >> 4);
      // Green has 6 bits, so 10 are dropped before it moves to bit 5.
      green[i] = static_cast<uint16_t>((gamma->green[static_cast<size_t>(level)] >> 10) << 5);
    }
    uint16_t* o = out.data();
    for (int y = 0; y < frame.height(); ++y) {
      const uint8_t* row = frame.bits() + static_cast<size_t>(y) * frame.pitch();
      for (int x = 0; x < frame.width(); ++x) {
        const uint16_t v = static_cast<uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
        *o++ = static_cast<uint16_t>(red[v >> 11] | green[(v >> 5) & 63] | blue[v & 31]);
      }
    }
    return;
  }
  const PixelFormat& f = frame.format();
  // The exact masks matter: the loops below take blue, green and red from bytes 0, 1 and 2 and
  // skip the fourth.
  if (frame.bits() && f.bits_per_pixel == 32 && !f.palette_indexed && f.red_mask == 0xff0000 &&
      f.green_mask == 0x00ff00 && f.blue_mask == 0x0000ff) {
    // A 32-bit frame (the desktop's depth): each channel is a byte, so each becomes its 565 bits
    // through a table of its 256 levels (with the ramp applied when there is one), or by shifts.
    uint16_t* o = out.data();
    if (gamma) {
      uint16_t red[256], green[256], blue[256];
      for (size_t i = 0; i < 256; ++i) {
        red[i] = static_cast<uint16_t>((gamma->red[i] >> 11) << 11);
        green[i] = static_cast<uint16_t>((gamma->green[i] >> 10) << 5);
        blue[i] = static_cast<uint16_t>(gamma->blue[i] >> 11);
      }
      for (int y = 0; y < frame.height(); ++y) {
        const uint8_t* row = frame.bits() + static_cast<size_t>(y) * frame.pitch();
        for (int x = 0; x < frame.width(); ++x, row += 4)
          *o++ = static_cast<uint16_t>(red[row[2]] | green[row[1]] | blue[row[0]]);
      }
      return;
    }
    for (int y = 0; y < frame.height(); ++y) {
      const uint8_t* row = frame.bits() + static_cast<size_t>(y) * frame.pitch();
      for (int x = 0; x < frame.width(); ++x, row += 4)
        *o++ = static_cast<uint16_t>(((row[2] >> 3) << 11) | ((row[1] >> 2) << 5) | (row[0] >> 3));
    }
    return;
  }
  // What remains comes here: palette frames, other layouts, and surfaces without bits.
  uint16_t* o = out.data();
  for_each_rgb(frame, gamma, [&o](uint8_t r, uint8_t g, uint8_t b) { *o++ = rgb565(r, g, b); });
}

int display_frame_rate() {
  constexpr int kRefresh = 60;
  const char* text = std::getenv("KORVAN_FRAME_RATE");
  if (!text || !*text) return kRefresh;
  char* end = nullptr;
  errno = 0;
  const long rate = std::strtol(text, &end, 10);
  // strtol accepts leading spaces and a sign, so the first character must be a digit as well. "30"
  // gives 30, while " 30", "+30", "30fps", "0" and "1001" all give 60. errno catches numbers too
  // large for a long.
  if (errno != 0 || *end != '\0' || !std::isdigit(static_cast<unsigned char>(*text)) || rate < 1 || rate > 1000)
    return kRefresh;
  return static_cast<int>(rate);
}

FramePacer::FramePacer(int rate) : FramePacer(rate, &monotonic_us, &sleep_us) {}

FramePacer::FramePacer(int rate, Now now, Sleep sleep) : rate_(rate), now_(std::move(now)), sleep_(std::move(sleep)) {}

void FramePacer::wait() {
  // Pacing switched off returns here, before the rate is used as a divisor.
  if (rate_ <= 0) return;
  const int64_t period = 1000000 / rate_;
  const int64_t now = now_();
  // INT64_MIN means that no wait has happened yet, so the first one returns at once.
  if (last_ != INT64_MIN && now < last_ + period) {
    sleep_(last_ + period - now);
    // Advances by one period instead of reading the clock again, so a sleep that runs over does
    // not push later blanks back. At 60 the period is 16666: with last_ at 0 and now at 10000 it
    // sleeps 6666, and the next blank is due at 33332 even if it woke late.
    last_ += period;
  } else {
    last_ = now;
  }
}

void PngPresenter::show(const Surface& frame, const GammaRamp* gamma) {
  // Counts frames given to show(), including those whose file could not be written; ok() tells
  // about the last one.
  ++frames_;
  frame_to_rgb888(frame, gamma, rgb_);
  ok_ = frame.width() > 0 && frame.height() > 0 && write_png_rgb(path_.c_str(), frame.width(), frame.height(), rgb_.data());
}

namespace {

// The standard CRC-32 with its table built on first use. Inverting at both ends lets a call
// continue from an earlier result passed as crc.
uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
  static const auto table = [] {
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

// Highest byte first, as PNG and the zlib checksum need: 258 becomes 0, 0, 1, 2.
void put32(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  // The checksum covers the four type letters and the data, while the length written before counts
  // the data only.
  std::string body = std::string(type, 4) + data;
  out += body;
  put32(out, crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

// A zlib stream of stored (uncompressed) deflate blocks: frames are written for tests and
// headless runs, where size does not matter and no compressor is needed.
std::string zlib_stored(const std::string& raw) {
  std::string out("\x78\x01", 2);
  size_t pos = 0;
  // Runs at least once, so that empty input still gets its final block. A block's length field has
  // 16 bits, hence the limit: 70000 bytes become blocks of 65535 and 4465.
  do {
    size_t n = std::min<size_t>(raw.size() - pos, 65535);
    bool last = pos + n == raw.size();
    out += static_cast<char>(last ? 1 : 0);
    out += static_cast<char>(n & 0xff);
    out += static_cast<char>(n >> 8);
    // The length is followed by its complement, both low byte first, unlike the checksum at the
    // end.
    out += static_cast<char>(~n & 0xff);
    out += static_cast<char>((~n >> 8) & 0xff);
    out.append(raw, pos, n);
    pos += n;
  } while (pos < raw.size());
  // Adler-32 of the uncompressed bytes: a sums them starting from 1, b sums the values of a. The
  // single byte 97 gives a = b = 98, stored as 0x00620062.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(out, (b << 16) | a);
  return out;
}

}  // namespace

bool write_png_rgb(const char* path, int width, int height, const uint8_t* rgb) {
  if (!path || !rgb || width <= 0 || height <= 0) return false;
  const size_t row = 3 * static_cast<size_t>(width);
  std::string raw;
  // Each row takes one filter byte before its pixels: a 2 x 2 image needs 2 * (1 + 6) = 14 bytes.
  raw.reserve(static_cast<size_t>(height) * (1 + row));
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // filter: none
    raw.append(reinterpret_cast<const char*>(rgb) + static_cast<size_t>(y) * row, row);
  }
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put32(header, static_cast<uint32_t>(width));
  put32(header, static_cast<uint32_t>(height));
  // The explicit length keeps the zero bytes, at which a plain C string would end; with the two
  // sizes the header has its 13 bytes.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", zlib_stored(raw));
  chunk(png, "IEND", std::string());
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // fclose() stands first so that the file is closed even after a short write; its result counts
  // because buffered data may only fail to be written then.
  ok = (std::fclose(file) == 0) && ok;
  return ok;
}

}  // namespace platform

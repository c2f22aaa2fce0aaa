#pragma once
// Image readers on real pixel maps: a 32-bit screen at scale 1, so decoded pictures keep every
// colour exactly; a stream whose data arrives a piece at a time; builders of small BMP and GIF
// files; and ImageMagick for making fixtures and decoding them for comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "gui/widget.h"
#include "platform/surface.h"
#include "shared_imagereader/decoded_image.h"
#include "shared_imagereader/stream.h"
#include "support/arriving_stream.h"
#include "support/command_output.h"
#include "support/temp_folder.h"
#include "support/child_process.h"

namespace image_test {

using Bytes = std::vector<uint8_t>;

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GuiSetScreenScale(1.0, 1.0);
    screen_ = std::make_shared<platform::Surface>(16, 16, platform::kXrgb8888);
    GuiScreenPixelMap().SetDDSurface(screen_.get());
    port_.reset(static_cast<CRendererDrawPort*>(GuiScreenPixelMap().NewDrawPort(RECT{0, 0, 16, 16})));
    surfaces_ = CRendererPixelMap::SurfaceCount();
  }
  void TearDown() override {
    port_.reset();
    EXPECT_EQ(CRendererPixelMap::SurfaceCount(), surfaces_) << "every decoded picture's surface was released";
  }
  // An image the reader sizes itself.
  std::unique_ptr<DECODED_IMAGE> NewImage() {
    auto image = std::make_unique<DECODED_IMAGE>();
    image->Create(port_.get(), -1, -1);
    return image;
  }
  static CRendererPixelMap* Map(const DECODED_IMAGE& image) {
    return dynamic_cast<CRendererPixelMap*>(image.pixel_map.get());
  }
  // The colour at (x, y) as 0xRRGGBB.
  static uint32_t Pixel(const DECODED_IMAGE& image, int x, int y) {
    return Map(image)->GetSurface()->pixel(x, y) & 0xFFFFFF;
  }
  // Every row of the picture as colours.
  static std::vector<std::vector<uint32_t>> Picture(const DECODED_IMAGE& image) {
    std::vector<std::vector<uint32_t>> rows;
    const platform::Surface* s = Map(image)->GetSurface();
    for (int y = 0; y < s->height(); ++y) {
      rows.emplace_back();
      for (int x = 0; x < s->width(); ++x) rows.back().push_back(s->pixel(x, y) & 0xFFFFFF);
    }
    return rows;
  }

  std::shared_ptr<platform::Surface> screen_;
  std::unique_ptr<CRendererDrawPort> port_;
  int64_t surfaces_ = 0;
};

using ArrivingStream = test_support::ArrivingStream;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline uint32_t Get32(const Bytes& b, size_t at) {
  return b[at] | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}
inline void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A bitmap file: the 14-byte file header, the info header (40 bytes unless header_size says
// otherwise; only its first fields are written), the masks, the colour table and the rows.
struct BmpLayout {
  int32_t width = 1;
  int32_t height = 1;
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t colours_used = 0;
  uint32_t header_size = 40;
  std::vector<uint32_t> masks;
  std::vector<uint32_t> table;  // 0xRRGGBB entries
  Bytes rows;

  Bytes Build() const {
    Bytes b = {'B', 'M'};
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, header_size);
    Put32(b, static_cast<uint32_t>(width));
    Put32(b, static_cast<uint32_t>(height));
    Put16(b, 1);
    Put16(b, bits);
    Put32(b, compression);
    Put32(b, static_cast<uint32_t>(rows.size()));
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, colours_used);
    Put32(b, 0);
    for (uint32_t m : masks) Put32(b, m);
    for (uint32_t c : table) Put32(b, c);  // blue, green, red, 0 in the file
    Set32(b, 10, static_cast<uint32_t>(b.size()));
    b.insert(b.end(), rows.begin(), rows.end());
    Set32(b, 2, static_cast<uint32_t>(b.size()));
    return b;
  }
};

// Packs LZW codes least significant bit first, with the code size a decoder has at each code
// (it grows as the table fills and drops back at a clear code).
inline Bytes PackCodes(int minimum, const std::vector<int>& codes) {
  const int clear = 1 << minimum;
  int size = minimum + 1, next = clear + 2, limit = 2 * clear;
  bool fresh = true;
  Bytes out;
  uint32_t bits = 0;
  int count = 0;
  for (int code : codes) {
    bits |= static_cast<uint32_t>(code) << count;
    count += size;
    while (count >= 8) {
      out.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
    if (code == clear) {
      size = minimum + 1, next = clear + 2, limit = 2 * clear, fresh = true;
    } else if (fresh) {
      fresh = false;
    } else if (next < 4096) {
      ++next;
      while (next >= limit && limit < 4096) ++size, limit *= 2;
    }
  }
  if (count > 0) out.push_back(static_cast<uint8_t>(bits));
  return out;
}

// A GIF file of one image; the pixel data is cut into sub-blocks of `block` bytes.
struct GifLayout {
  int width = 2;
  int height = 2;
  std::vector<uint32_t> global = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};  // 0xRRGGBB, a power of two
  std::vector<uint32_t> local;
  bool interlaced = false;
  Bytes extensions;  // raw bytes before the image separator
  int minimum = 2;
  std::vector<int> codes;
  size_t block = 255;
  bool terminate = true;  // the zero-length block and the trailer

  static uint8_t TableBits(size_t entries) {
    uint8_t bits = 0;
    while ((2u << bits) < entries) ++bits;
    return bits;
  }
  static void PutTable(Bytes& b, const std::vector<uint32_t>& table) {
    for (size_t i = 0; i < (2u << TableBits(table.size())); ++i) {
      const uint32_t c = i < table.size() ? table[i] : 0;
      b.push_back(static_cast<uint8_t>(c >> 16));
      b.push_back(static_cast<uint8_t>(c >> 8));
      b.push_back(static_cast<uint8_t>(c));
    }
  }
  Bytes Build() const {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(b, static_cast<uint32_t>(width));
    Put16(b, static_cast<uint32_t>(height));
    b.push_back(global.empty() ? 0 : static_cast<uint8_t>(0x80 | TableBits(global.size())));
    b.push_back(0);
    b.push_back(0);
    if (!global.empty()) PutTable(b, global);
    b.insert(b.end(), extensions.begin(), extensions.end());
    b.push_back(',');
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, static_cast<uint32_t>(width));
    Put16(b, static_cast<uint32_t>(height));
    b.push_back(static_cast<uint8_t>((local.empty() ? 0 : 0x80 | TableBits(local.size())) | (interlaced ? 0x40 : 0)));
    if (!local.empty()) PutTable(b, local);
    b.push_back(static_cast<uint8_t>(minimum));
    const Bytes data = PackCodes(minimum, codes);
    for (size_t at = 0; at < data.size(); at += block) {
      const size_t n = std::min(block, data.size() - at);
      b.push_back(static_cast<uint8_t>(n));
      b.insert(b.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
    }
    if (terminate) {
      b.push_back(0);
      b.push_back(';');
    }
    return b;
  }
};

// The indices as literal codes between a clear code and the end code.
inline std::vector<int> LiteralCodes(int minimum, const std::vector<int>& indices) {
  const int clear = 1 << minimum;
  std::vector<int> codes = {clear};
  for (int i : indices) codes.push_back(i);
  codes.push_back(clear + 1);
  return codes;
}

inline bool HaveImageMagick() { return test_support::HaveImageMagickConvert(); }

inline Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace image_test

// Pictures written by ImageMagick decode to exactly the pixels ImageMagick itself reads from the
// same files.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "image_fixture.h"
#include "shared_imagereader/bmp_reader.h"
#include "shared_imagereader/gif_decoder.h"
#include "support/required_tool.h"
#include "support/child_process.h"

namespace {

using image_test::Bytes;
using image_test::ImageTest;

// A picture whose every pixel differs from its neighbours (more than 256 colours).
Bytes SourcePpm(int width, int height, uint32_t seed) {
  std::string header = "P6 " + std::to_string(width) + " " + std::to_string(height) + " 255\n";
  Bytes b(header.begin(), header.end());
  uint32_t noise = seed;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      noise = noise * 1103515245u + 12345u;
      b.push_back(static_cast<uint8_t>(x * 19 + y * 7 + (seed ? noise >> 24 : 0)));
      b.push_back(static_cast<uint8_t>(x * 5 + y * 31));
      b.push_back(static_cast<uint8_t>(x * x + y * 3 + (seed ? noise >> 16 : 0)));
    }
  return b;
}

// ImageMagick writes 16-bit bitmaps only with a larger info header, whose masks sit where
// BI_BITFIELDS masks follow a 40-byte header: keep the first 40 bytes and the masks, and drop
// the rest of the header. bi_rgb also drops the masks and marks the file BI_RGB (5-5-5).
Bytes ToInfoHeader(const Bytes& file, bool bi_rgb) {
  const uint32_t header = image_test::Get32(file, 14);
  Bytes out(file.begin(), file.begin() + 54);
  image_test::Set32(out, 14, 40);
  if (bi_rgb)
    image_test::Set32(out, 30, 0);
  else
    out.insert(out.end(), file.begin() + 54, file.begin() + 66);
  out.insert(out.end(), file.begin() + 14 + header, file.end());
  image_test::Set32(out, 10, static_cast<uint32_t>(out.size() - (file.size() - 14 - header)));
  image_test::Set32(out, 2, static_cast<uint32_t>(out.size()));
  return out;
}

// Turns a bottom-up 24-bit file into the same picture stored top-down.
Bytes ToTopDown(const Bytes& file) {
  Bytes out = file;
  const int32_t width = static_cast<int32_t>(image_test::Get32(file, 18));
  const int32_t height = static_cast<int32_t>(image_test::Get32(file, 22));
  const size_t offset = image_test::Get32(file, 10);
  const size_t row = (3 * static_cast<size_t>(width) + 3) & ~size_t{3};
  for (int32_t i = 0; i < height; ++i)
    std::copy_n(file.begin() + static_cast<long>(offset + row * static_cast<size_t>(i)), row,
                out.begin() + static_cast<long>(offset + row * static_cast<size_t>(height - 1 - i)));
  image_test::Set32(out, 22, static_cast<uint32_t>(-height));
  return out;
}

struct Fixture {
  const char* name;
  std::string options;  // ImageMagick's, with the output format
  std::function<Bytes(const Bytes&)> rework;
  int bits;             // of red and blue in the file
  int green_bits;
  uint16_t file_bits;   // bits per pixel of a bitmap (0 for a GIF)
  int width = 37;
  int height = 23;
  uint32_t seed = 0;
};

class ImageMagickTest : public ImageTest, public ::testing::WithParamInterface<Fixture> {};

TEST_P(ImageMagickTest, DecodesExactlyAsImageMagickDoes) {
  KORVAN_REQUIRE_TOOL(image_test::HaveImageMagick(), "ImageMagick");
  const Fixture& f = GetParam();
  test_support::TempWorkingFolder folder;
  const std::string source = folder.Path("source.ppm"), made = folder.Path("made"), file = folder.Path("picture");
  image_test::WriteFileBytes(source, SourcePpm(f.width, f.height, f.seed));
  ASSERT_EQ(test_support::RunShell("convert '" + source + "' " + f.options + ":'" + made + "'"), 0);
  Bytes bytes = image_test::ReadFileBytes(made);
  if (f.rework) bytes = f.rework(bytes);
  image_test::WriteFileBytes(file, bytes);
  if (f.file_bits) {
    ASSERT_EQ(bytes[28] | (bytes[29] << 8), f.file_bits) << "ImageMagick wrote the kind asked for";
  }
  const std::string rgb = test_support::Capture("convert '" + file + "' -depth 8 rgb:-");
  ASSERT_EQ(rgb.size(), static_cast<size_t>(3 * f.width * f.height)) << "ImageMagick read its own file";

  auto image = NewImage();
  if (bytes[0] == 'B') {
    BMP_READER_STATE state;
    DecodeBmpImage(bytes.data(), bytes.size(), image.get(), &state, false, 0);
  } else {
    image_test::ArrivingStream stream(bytes);
    GIF_READER_STATE state;
    EXPECT_TRUE(GifDecoder::Decode(&stream, image.get(), &state));
  }
  ASSERT_EQ(image->status, kImageComplete);
  ASSERT_EQ(image->width, f.width);
  ASSERT_EQ(image->height, f.height);
  // ImageMagick widens 5- and 6-bit channels by repeating their top bits; a pixel map keeps them
  // with the low bits clear.
  const uint32_t keep = (0xFFu << (8 - f.bits)) & 0xFF;
  const uint32_t mask = (keep << 16) | (((0xFFu << (8 - f.green_bits)) & 0xFF) << 8) | keep;
  int wrong = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const size_t at = 3 * static_cast<size_t>(y * f.width + x);
      const uint32_t want = ((uint32_t{static_cast<uint8_t>(rgb[at])} << 16) |
                             (uint32_t{static_cast<uint8_t>(rgb[at + 1])} << 8) | static_cast<uint8_t>(rgb[at + 2])) &
                            mask;
      const uint32_t got = Pixel(*image, x, y);
      if (got != want && ++wrong <= 5)
        ADD_FAILURE() << f.name << " at " << x << "," << y << std::hex << ": " << got << " not " << want;
    }
  EXPECT_EQ(wrong, 0) << f.name;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImageMagickTest,
    ::testing::Values(
        Fixture{"bmp4", "-colors 12 -compress none BMP3", nullptr, 8, 8, 4},
        Fixture{"bmp8", "-colors 100 -compress none BMP3", nullptr, 8, 8, 8},
        Fixture{"bmp16_555", "-define bmp:subtype=RGB555 BMP", [](const Bytes& b) { return ToInfoHeader(b, true); }, 5,
                5, 16},
        Fixture{"bmp16_565", "-define bmp:subtype=RGB565 BMP", [](const Bytes& b) { return ToInfoHeader(b, false); },
                5, 6, 16},
        Fixture{"bmp24", "-type TrueColor BMP3", nullptr, 8, 8, 24},
        Fixture{"bmp24_top_down", "-type TrueColor BMP3", ToTopDown, 8, 8, 24},
        Fixture{"bmp32", "-type TrueColorAlpha -define bmp3:alpha=true BMP3", nullptr, 8, 8, 32},
        Fixture{"gif", "-colors 200 GIF", nullptr, 8, 8, 0},
        Fixture{"gif_interlaced", "-colors 200 -interlace GIF GIF", nullptr, 8, 8, 0},
        // Noise in 256 colours fills the 4096-entry table, so the writer clears it again.
        Fixture{"gif_full_table", "-colors 256 GIF", nullptr, 8, 8, 0, 160, 120, 7}),
    [](const ::testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

}  // namespace

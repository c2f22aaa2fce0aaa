// The GIF reader on hand-made files: decoding, data that arrives in pieces, interlacing and
// damaged data.
#include "shared_imagereader/gif_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "image_fixture.h"

namespace {

using image_test::ArrivingStream;
using image_test::Bytes;
using image_test::GifLayout;
using image_test::ImageTest;
using Rows = std::vector<std::vector<uint32_t>>;

class GifDecoderTest : public ImageTest {
 protected:
  // Decodes a whole file at once.
  std::unique_ptr<DECODED_IMAGE> Decode(const Bytes& file, bool* finished = nullptr) {
    auto image = NewImage();
    ArrivingStream stream(file);
    GIF_READER_STATE state;
    const bool done = GifDecoder::Decode(&stream, image.get(), &state);
    if (finished) *finished = done;
    return image;
  }
};

// A 3 by 3 picture on the standard four colours whose codes use both a code not yet in the
// table (6: the previous string plus its own first index) and a code already in it (7).
//   clear, 1 -> 1 | 6 -> 1 1 (entry 6) | 1 -> 1 (entry 7 = 1 1 1) | 2 | 3 | 7 -> 1 1 1 | end
GifLayout SmallPicture() {
  GifLayout picture;
  picture.width = 3;
  picture.height = 3;
  picture.codes = {4, 1, 6, 1, 2, 3, 7, 5};
  return picture;
}

const Rows kSmallPicture = {
    {0xFF0000, 0xFF0000, 0xFF0000}, {0xFF0000, 0x00FF00, 0x0000FF}, {0xFF0000, 0xFF0000, 0xFF0000}};

TEST_F(GifDecoderTest, DecodesTableCodesAndTheCodeNotYetInTheTable) {
  bool finished = false;
  auto image = Decode(SmallPicture().Build(), &finished);
  EXPECT_TRUE(finished);
  ASSERT_EQ(image->status, kImageComplete);
  EXPECT_EQ(image->width, 3);
  EXPECT_EQ(image->height, 3);
  EXPECT_EQ(Picture(*image), kSmallPicture);
  EXPECT_TRUE(Map(*image)->IsRegistered());
}

TEST_F(GifDecoderTest, ALocalColourTableReplacesTheGlobalOne) {
  GifLayout picture;
  picture.width = 2;
  picture.height = 1;
  picture.local = {0x010203, 0x040506};
  picture.minimum = 2;
  picture.codes = image_test::LiteralCodes(2, {1, 0});
  auto image = Decode(picture.Build());
  ASSERT_EQ(image->status, kImageComplete);
  EXPECT_EQ(Picture(*image), (Rows{{0x040506, 0x010203}}));
}

TEST_F(GifDecoderTest, ClearCodesResetTheTableAndTheCodeSize) {
  // Enough strings to grow the code size past 3 bits, then a clear code and more codes at the
  // starting size; the packer writes every code at the size the decoder must be at.
  GifLayout picture;
  picture.width = 16;
  picture.height = 1;
  std::vector<int> indices;
  for (int i = 0; i < 16; ++i) indices.push_back(i % 4);
  picture.codes = {4};
  for (int i = 0; i < 10; ++i) picture.codes.push_back(indices[static_cast<size_t>(i)]);
  picture.codes.push_back(4);
  for (int i = 10; i < 16; ++i) picture.codes.push_back(indices[static_cast<size_t>(i)]);
  picture.codes.push_back(5);
  auto image = Decode(picture.Build());
  ASSERT_EQ(image->status, kImageComplete);
  const uint32_t colours[] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  for (int x = 0; x < 16; ++x) EXPECT_EQ(Pixel(*image, x, 0), colours[x % 4]) << x;
}

TEST_F(GifDecoderTest, ExtensionsAndStrayBytesBeforeTheImageAreSkipped) {
  GifLayout picture = SmallPicture();
  // A graphic control extension, a comment in two sub-blocks and a stray byte.
  picture.extensions = {0x21, 0xF9, 4, 0, 0, 0, 0, 0, 0x21, 0xFE, 2, 'h', 'i', 1, '!', 0, 0x00};
  auto image = Decode(picture.Build());
  ASSERT_EQ(image->status, kImageComplete);
  EXPECT_EQ(Pixel(*image, 2, 1), 0x0000FFu);
}

TEST_F(GifDecoderTest, AFileWithOnlyATrailerIsCompleteWithoutAPixelMap) {
  GifLayout picture;
  Bytes file = picture.Build();
  file.resize(6 + 7 + 12);  // header and global table
  file.push_back(';');
  bool finished = false;
  auto image = Decode(file, &finished);
  EXPECT_TRUE(finished);
  EXPECT_EQ(image->status, kImageComplete);
  EXPECT_EQ(image->pixel_map, nullptr);
}

TEST_F(GifDecoderTest, DataThatArrivesInPiecesIsDecodedOnceItIsAllThere) {
  // Each byte added in turn, with the same image and state, as a download delivers them. The
  // stream takes partial reads, so the reader must go back to its checkpoints itself.
  for (size_t block : {255u, 1u}) {
    GifLayout picture = SmallPicture();
    picture.block = block;
    const Bytes file = picture.Build();
    auto image = NewImage();
    GIF_READER_STATE state;
    ArrivingStream stream(file, 0);
    size_t finished_at = 0;
    for (size_t available = 0; available <= file.size(); ++available) {
      if (GifDecoder::Decode(&stream, image.get(), &state)) {
        finished_at = available;
        break;
      }
      EXPECT_EQ(image->status, kImageInProgress) << available << " bytes";
      stream.Arrive(1);
    }
    ASSERT_EQ(image->status, kImageComplete) << "block " << block;
    EXPECT_GT(finished_at, 0u);
    EXPECT_EQ(Picture(*image), kSmallPicture);
    EXPECT_TRUE(GifDecoder::Decode(&stream, image.get(), &state)) << "a finished image answers at once";
  }
}

TEST_F(GifDecoderTest, EachCallGoesOnWhereTheLastStoppedAndShowsTheRowsSoFar) {
  // 64 by 64 in full sub-blocks arriving 100 bytes at a time. Going on from the last sub-block
  // taken, a call reads what arrived since plus at most the one sub-block it could not finish; a
  // reader that started over would read the whole prefix each time (quadratic in the size).
  class CountingStream : public ArrivingStream {
   public:
    using ArrivingStream::ArrivingStream;
    int32_t Read(void* buffer, int32_t length) override {
      const int32_t n = ArrivingStream::Read(buffer, length);
      if (n > 0) read += static_cast<size_t>(n);
      return n;
    }
    size_t read = 0;
  };
  GifLayout picture;
  picture.width = picture.height = 64;
  std::vector<int> indices;
  for (int i = 0; i < 64 * 64; ++i) indices.push_back((i / 64 + i % 7) & 3);
  picture.codes = {4};
  for (size_t i = 0; i < indices.size(); ++i) {
    if (i % 500 == 499) picture.codes.push_back(4);  // a clear code before the table fills
    picture.codes.push_back(indices[i]);
  }
  picture.codes.push_back(5);
  const Bytes file = picture.Build();
  auto image = NewImage();
  GIF_READER_STATE state;
  CountingStream stream(file, 0);
  size_t calls = 0;
  int32_t rows_shown = 0;
  while (!GifDecoder::Decode(&stream, image.get(), &state)) {
    ASSERT_FALSE(stream.Complete());
    ASSERT_GE(state.output_row, rows_shown) << "rows already decoded are not decoded again";
    rows_shown = state.output_row;
    ++calls;
    stream.Arrive(100);
  }
  ASSERT_EQ(image->status, kImageComplete);
  EXPECT_GT(calls, 20u);
  EXPECT_LE(stream.read, file.size() + calls * 256) << calls << " calls over " << file.size() << " bytes";
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(Pixel(*image, x, y), picture.global[static_cast<size_t>(indices[static_cast<size_t>(y * 64 + x)])])
          << x << "," << y;
}

TEST_F(GifDecoderTest, APrefixOfTheHeaderLeavesTheStatusAloneAndDecodingStartsOver) {
  const Bytes file = SmallPicture().Build();
  for (size_t length : {0u, 5u, 12u, 13u, 20u}) {  // inside the 13 bytes, and inside the global table
    auto image = NewImage();
    GIF_READER_STATE state;
    ArrivingStream stream(file, length);
    EXPECT_FALSE(GifDecoder::Decode(&stream, image.get(), &state)) << length;
    EXPECT_EQ(image->status, kImageInProgress) << length;
    EXPECT_EQ(image->resume_position, 0) << length;
    EXPECT_EQ(stream.Tell(), 0) << "the reader went back to where the header starts, " << length;
    stream.Arrive(file.size());
    EXPECT_TRUE(GifDecoder::Decode(&stream, image.get(), &state)) << length;
    EXPECT_EQ(image->status, kImageComplete) << length;
  }
}

TEST_F(GifDecoderTest, AnInterlacedPictureFillsInCoarselyFirst) {
  // 1 by 16: the first pass holds rows 0 and 8, each shown over the 8 rows below it. Codes of
  // 8 bits in one-byte sub-blocks arrive one row at a time.
  GifLayout picture;
  picture.width = 1;
  picture.height = 16;
  picture.interlaced = true;
  picture.block = 1;
  picture.minimum = 7;
  std::vector<int> indices;  // in file order: rows 0 8 | 4 12 | 2 6 10 14 | 1 3 5 ... 15
  for (int row : {0, 8, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15})
    indices.push_back(row == 0 ? 1 : row == 8 ? 2 : 3);
  picture.codes = image_test::LiteralCodes(7, indices);
  const Bytes file = picture.Build();

  auto image = NewImage();
  GIF_READER_STATE state;
  ArrivingStream stream(file, 0);
  bool seen_first_pass = false;
  while (!GifDecoder::Decode(&stream, image.get(), &state)) {
    ASSERT_FALSE(stream.Complete());
    if (state.pass == 1 && state.output_row == 4 && !seen_first_pass) {
      seen_first_pass = true;
      for (int y = 0; y < 16; ++y) EXPECT_EQ(Pixel(*image, 0, y), y < 8 ? 0xFF0000u : 0x00FF00u) << y;
    }
    stream.Arrive(2);  // one more one-byte sub-block
  }
  EXPECT_TRUE(seen_first_pass);
  ASSERT_EQ(image->status, kImageComplete);
  for (int y = 0; y < 16; ++y)
    EXPECT_EQ(Pixel(*image, 0, y), y == 0 ? 0xFF0000u : y == 8 ? 0x00FF00u : 0x0000FFu) << y;
}

TEST_F(GifDecoderTest, InterlacedPassesSkipRowsBeyondAShortPicture) {
  // Height 3: pass 0 writes row 0 (covering 0-2), pass 1 has no rows, pass 2 row 2, pass 3 row 1.
  GifLayout picture;
  picture.width = 1;
  picture.height = 3;
  picture.interlaced = true;
  picture.codes = image_test::LiteralCodes(2, {1, 2, 3});
  auto image = Decode(picture.Build());
  ASSERT_EQ(image->status, kImageComplete);
  EXPECT_EQ(Picture(*image), (Rows{{0xFF0000}, {0x0000FF}, {0x00FF00}}));
}

TEST_F(GifDecoderTest, DamagedOrRefusedFilesEndWithTheirStatus) {
  struct Case {
    const char* what;
    GifLayout picture;
    int32_t status;
  };
  auto picture = [](auto change) {
    GifLayout s;
    s.codes = image_test::LiteralCodes(2, {1, 2, 3, 0});
    change(s);
    return s;
  };
  const Case cases[] = {
      {"a minimum code size above 11", picture([](GifLayout& s) { s.minimum = 12, s.codes = {}; }), kImageDamaged},
      {"a code above the next free code", picture([](GifLayout& s) { s.codes = {4, 1, 7, 5}; }), kImageDamaged},
      {"a table code straight after a clear code", picture([](GifLayout& s) { s.codes = {4, 6, 1, 1, 5}; }),
       kImageDamaged},
      {"an end code before the last row", picture([](GifLayout& s) { s.codes = {4, 1, 2, 5}; }), kImageDamaged},
      {"the data ends before the last row", picture([](GifLayout& s) { s.codes = {4, 1}; }), kImageDamaged},
      {"a width of 0", picture([](GifLayout& s) { s.width = 0; }), kImageTooLarge},
      {"a width above 8192", picture([](GifLayout& s) { s.width = 8193; }), kImageTooLarge},
      {"a height above 8192", picture([](GifLayout& s) { s.height = 40000; }), kImageTooLarge},
  };
  for (const Case& c : cases) {
    bool finished = false;
    auto image = Decode(c.picture.Build(), &finished);
    EXPECT_TRUE(finished) << c.what;
    EXPECT_EQ(image->status, c.status) << c.what;
    EXPECT_EQ(image->status == kImageTooLarge, image->pixel_map == nullptr) << c.what;
  }
  Bytes other = GifLayout{}.Build();
  other[4] = '7';
  other[5] = 'b';
  EXPECT_EQ(Decode(other)->status, kImageUnsupported);
}

TEST_F(GifDecoderTest, AReadErrorIsDamagedData) {
  const Bytes file = SmallPicture().Build();
  // Inside the header, the global table, the descriptor and the pixel data.
  for (size_t at : {0, 3, 14, 30, 36}) {
    auto image = NewImage();
    GIF_READER_STATE state;
    ArrivingStream stream(file);
    stream.FailAt(at);
    EXPECT_TRUE(GifDecoder::Decode(&stream, image.get(), &state)) << at;
    EXPECT_EQ(image->status, kImageDamaged) << at;
  }
}

TEST_F(GifDecoderTest, TheStreamsNameGoesToTheAssetLog) {
  static std::vector<std::string> logged;
  logged.clear();
  ImageAssetLogger before = SetImageAssetLogger([](const char* name) { logged.push_back(name); });
  auto image = NewImage();
  GIF_READER_STATE state;
  ArrivingStream stream(SmallPicture().Build());
  stream.SetName("http://host/a.gif");
  EXPECT_TRUE(GifDecoder::Decode(&stream, image.get(), &state));
  SetImageAssetLogger(before);
  EXPECT_EQ(logged, std::vector<std::string>{"http://host/a.gif"});
}

}  // namespace

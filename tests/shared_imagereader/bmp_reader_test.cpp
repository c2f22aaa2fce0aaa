// The bitmap reader on hand-made files: layouts, palettes, refusals and damaged files.
#include "shared_imagereader/bmp_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "image_fixture.h"
#include "shared_kernel/varnel.h"
#include "support/log_capture.h"

namespace {

using image_test::BmpLayout;
using image_test::Bytes;
using image_test::ImageTest;

// Decodes files built in memory. The reader state is a member so that a test can look at the row
// layout and progress afterwards; tests that decode several files reuse it, so each decode has to
// set it up anew.
class BmpReaderTest : public ImageTest {
 protected:
  // Hands back the image whatever the outcome; callers tell success from failure by its status.
  std::unique_ptr<DECODED_IMAGE> Decode(const Bytes& file, bool has_key = false, uint32_t key = 0) {
    auto image = NewImage();
    DecodeBmpImage(file.data(), file.size(), image.get(), &state_, has_key, key);
    return image;
  }
  BMP_READER_STATE state_;
};

TEST_F(BmpReaderTest, FourBitRowsExpandHighNibbleFirstAndKeepOnlyTheirPixels) {
  BmpLayout picture;
  picture.width = 3;
  picture.height = 2;
  picture.bits = 4;
  picture.colours_used = 3;  // a four-bit file always has 16 entries
  // Entry 15 has a colour of its own, so the F nibbles used as filler below would show up if they
  // were drawn.
  picture.table = {0x000000, 0x112233, 0x445566, 0x778899, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAABBCC};
  // Four bytes per row: 3 pixels, then a nibble and the padding, which must not show.
  picture.rows = {0x12, 0x3F, 0xFF, 0xFF, 0x32, 0x1F, 0xFF, 0xFF};
  auto image = Decode(picture.Build());
  ASSERT_EQ(image->status, kImageComplete);
  EXPECT_EQ(state_.row_bytes, 4);
  EXPECT_TRUE(state_.four_bit_rows);
  // The height is positive, so the first file row, indices 1 2 3, ends up at the bottom. Three
  // pixels take 12 bits, padded to 4 bytes per row.
  EXPECT_EQ(Picture(*image), (std::vector<std::vector<uint32_t>>{{0x778899, 0x445566, 0x112233},
                                                                  {0x112233, 0x445566, 0x778899}}));
}

TEST_F(BmpReaderTest, EightBitFileWithoutAColourCountReadsAllTwoHundredFiftySixEntries) {
  BmpLayout picture;
  picture.width = 2;
  picture.height = 1;
  picture.bits = 8;
  // Pixels use entries 255 and 7. A table read too short would lose entry 255 and also start the
  // rows too early.
  picture.table.assign(256, 0x010101);
  picture.table[255] = 0xFEDCBA;
  picture.table[7] = 0x123456;
  picture.rows = {255, 7, 0, 0};
  auto image = Decode(picture.Build());
  ASSERT_EQ(image->status, kImageComplete);
  EXPECT_EQ(Pixel(*image, 0, 0), 0xFEDCBAu);
  EXPECT_EQ(Pixel(*image, 1, 0), 0x123456u);
}

TEST_F(BmpReaderTest, HeightDecidesTheRowOrder) {
  // File row i holds the value i in every channel.
  for (int32_t height : {10, -10}) {
    BmpLayout picture;
    picture.width = 1;
    picture.height = height;
    for (uint8_t i = 0; i < 10; ++i) picture.rows.insert(picture.rows.end(), {i, i, i, 0});
    auto image = Decode(picture.Build());
    ASSERT_EQ(image->status, kImageComplete) << height;
    EXPECT_EQ(state_.bottom_up, height > 0);
    for (int y = 0; y < 10; ++y) {
      // At height 10, picture row 0 comes from file row 9 and has the colour 0x090909; at height
      // -10 it comes from file row 0.
      const uint32_t file_row = height > 0 ? 9 - y : y;
      EXPECT_EQ(Pixel(*image, 0, y), file_row * 0x010101u) << "height " << height << " row " << y;
    }
  }
}

TEST_F(BmpReaderTest, SixteenBitLayoutsFollowTheGreenMask) {
  struct Case {
    uint32_t compression;
    std::vector<uint32_t> masks;
    uint16_t pixel;
    uint32_t colour;
  };
  // Channels are shifted up to eight bits with zeros below. A full five-bit channel gives 31 << 3
  // = 0xF8, a full six-bit green gives 63 << 2 = 0xFC, which tells the two layouts apart.
  const Case cases[] = {
      {0, {}, 0x7C00, 0xF80000},                       // BI_RGB: 5-5-5
      {3, {0x7C00, 0x3E0, 0x1F}, 0x03E0, 0x00F800},    // 5-5-5 by its masks
      {3, {0xF800, 0x7E0, 0x1F}, 0x07E0, 0x00FC00},    // 5-6-5
      {3, {0xF800, 0x7E0, 0x1F}, 0x001F, 0x0000F8},
  };
  for (const Case& c : cases) {
    BmpLayout picture;
    picture.bits = 16;
    picture.compression = c.compression;
    picture.masks = c.masks;
    // The pixel is stored low byte first, and two bytes of padding fill the row up to four.
    picture.rows = {static_cast<uint8_t>(c.pixel), static_cast<uint8_t>(c.pixel >> 8), 0, 0};
    auto image = Decode(picture.Build());
    ASSERT_EQ(image->status, kImageComplete) << std::hex << c.pixel;
    EXPECT_EQ(Pixel(*image, 0, 0), c.colour) << std::hex << c.pixel;
  }
}

TEST_F(BmpReaderTest, RefusalsEndWithTheirStatus) {
  struct Case {
    const char* what;
    BmpLayout picture;
    int32_t status;
  };
  // Each case changes a small picture whose 16 bytes are two rows of 6 bytes padded to 8, so the
  // refusal comes from the change.
  auto picture = [](auto change) {
    BmpLayout s;
    s.width = 2;
    s.height = 2;
    s.rows.assign(16, 0x40);
    change(s);
    return s;
  };
  // Size limits apply to the expanded rows: 2553 four-bit pixels take 1277 bytes, padded to 1280,
  // and become 2560 with one byte per pixel. The width 0x55555556 times 3 is 2^32 + 2, which
  // 32-bit arithmetic would see as 2 bytes. INT_MIN has no positive counterpart in 32 bits, so its
  // row count cannot be had by changing the sign.
  const Case cases[] = {
      {"info header size 0", picture([](BmpLayout& s) { s.header_size = 0; }), kImageDamaged},
      {"V5 info header", picture([](BmpLayout& s) { s.header_size = 124; }), kImageUnsupported},
      {"run-length compression", picture([](BmpLayout& s) { s.compression = 1; }), kImageUnsupported},
      {"one bit per pixel", picture([](BmpLayout& s) { s.bits = 1; }), kImageUnsupported},
      {"masks no pixel kind has", picture([](BmpLayout& s) {
         s.bits = 16, s.compression = 3, s.masks = {0xF00, 0xF0, 0xF};
       }),
       kImageUnsupported},
      {"24 bits 1000 wide: 3000-byte rows", picture([](BmpLayout& s) { s.width = 1000; }), kImageTooLarge},
      {"32 bits 640 wide: 2560-byte rows", picture([](BmpLayout& s) { s.width = 640, s.bits = 32; }), kImageTooLarge},
      {"4 bits whose expanded rows reach 2560", picture([](BmpLayout& s) { s.width = 2553, s.bits = 4; }), kImageTooLarge},
      {"a width that wraps 32-bit row sizes", picture([](BmpLayout& s) { s.width = 0x55555556, s.bits = 24; }),
       kImageTooLarge},
      {"a negative width", picture([](BmpLayout& s) { s.width = -4; }), kImageTooLarge},
      {"a zero height", picture([](BmpLayout& s) { s.height = 0; }), kImageTooLarge},
      {"a height of INT_MIN", picture([](BmpLayout& s) { s.height = INT_MIN; }), kImageTooLarge},
      {"a height above 8192", picture([](BmpLayout& s) { s.height = 8193; }), kImageTooLarge},
      {"rows cut short", picture([](BmpLayout& s) { s.rows.resize(10); }), kImageDamaged},
      {"masks cut short", picture([](BmpLayout& s) { s.bits = 16, s.compression = 3, s.rows.clear(); }), kImageDamaged},
  };
  for (const Case& c : cases) {
    Bytes file = c.picture.Build();
    // The headers take 14 + 40 = 54 bytes, so 60 leaves 6 of the 12 mask bytes.
    if (std::string(c.what) == "masks cut short") file.resize(60);
    auto image = Decode(file);
    EXPECT_EQ(image->status, c.status) << c.what;
    // Unsupported and too large pictures are turned away before a pixel map is made. A damaged one
    // may have a map, as its rows can run out halfway.
    if (c.status != kImageDamaged) {
      EXPECT_EQ(image->pixel_map, nullptr) << c.what;
    }
  }
  // Not a bitmap at all, or too short to hold a header.
  for (const Bytes& file : {Bytes{}, Bytes{'B'}, Bytes{'P', 'K', 3, 4}})
    EXPECT_EQ(Decode(file)->status, kImageUnsupported);
  // With the signature in place a short file counts as damaged, not unsupported. The lengths stop
  // after the signature, inside the info header's size field, soon after that field, and one byte
  // before the 54 header bytes are complete.
  for (size_t length : {2u, 17u, 20u, 53u}) {
    BmpLayout s;
    Bytes file = s.Build();
    file.resize(length);
    EXPECT_EQ(Decode(file)->status, kImageDamaged) << length << " bytes";
  }
}

TEST_F(BmpReaderTest, ACutShortFileKeepsItsRowsAndLeavesTheRestInColourZero) {
  BmpLayout picture;
  picture.width = 1;
  picture.height = -4;  // top-down: the rows that arrived are the top rows
  picture.bits = 8;
  // Entry 0 is not black, so rows filled with colour index 0 can be told from pixels that are
  // simply zero.
  picture.table = {0x0A0B0C, 0x112233};
  picture.colours_used = 2;
  picture.rows = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // the third row lacks its padding only
  auto image = Decode(picture.Build());
  EXPECT_EQ(image->status, kImageDamaged);
  // The third row counts as done because its one pixel arrived; only the fourth is left to the
  // fill colour.
  EXPECT_EQ(state_.rows_done, 3);
  EXPECT_EQ(Picture(*image), (std::vector<std::vector<uint32_t>>{{0x112233}, {0x112233}, {0x112233}, {0x0A0B0C}}));
}

TEST_F(BmpReaderTest, TheColourCountIsCappedAtTwoHundredFiftySixAndAtTheFile) {
  // A count far beyond 256: the table is read as 256 entries and the rows follow it.
  BmpLayout picture;
  picture.width = 1;
  picture.height = 1;
  picture.bits = 8;
  // At four bytes an entry this count is beyond what 32 bits can hold, so the cap has to come
  // before the table's size is worked out.
  picture.colours_used = 0x7FFFFFFF;
  picture.table.assign(256, 0);
  picture.table[9] = 0x998877;
  picture.rows = {9, 0, 0, 0};
  auto image = Decode(picture.Build());
  ASSERT_EQ(image->status, kImageComplete);
  EXPECT_EQ(Pixel(*image, 0, 0), 0x998877u);

  // A count larger than the file: only the entries the file holds are read, and the rows are
  // found missing rather than read from beyond the end.
  picture.table.resize(3);
  picture.rows.clear();
  // 200 is below the cap of 256, so here the end of the file is what stops the table.
  picture.colours_used = 200;
  image = Decode(picture.Build());
  EXPECT_EQ(image->status, kImageDamaged);
}

TEST_F(BmpReaderTest, TheColourKeyTravelsWithThePixelMap) {
  BmpLayout picture;
  // The pixel is black and does not match the key, so the key has to arrive as a property of the
  // map, whatever the picture contains.
  picture.rows = {0, 0, 0, 0};
  auto image = Decode(picture.Build(), true, 0xFF00FF);
  ASSERT_EQ(image->status, kImageComplete);
  EXPECT_TRUE(Map(*image)->GetDesc().has_key);
  EXPECT_EQ(Map(*image)->GetDesc().key, 0xFF00FFu);
  EXPECT_TRUE(Map(*image)->IsRegistered()) << "a complete picture follows the display's scale";
}

// Files come through the archive set (here: from the disk); a missing one is logged.
TEST_F(BmpReaderTest, ReadsFilesThroughTheArchivesAndLogsMissingOnes) {
  test_support::TempWorkingFolder folder;
  BmpLayout picture;
  picture.rows = {0x30, 0x20, 0x10, 0};
  image_test::WriteFileBytes(folder.Path("pic.bmp"), picture.Build());
  // The reader finds files through this global. It is switched to a local object for the test and
  // must be switched back before that object is destroyed.
  Varnel* previous = varnel;
  Varnel disk(false);
  varnel = &disk;

  // Static, so that the lambda can reach it without a capture and still serve as a plain callback.
  // It outlives the test, hence the clear before use.
  static std::vector<std::string> logged;
  logged.clear();
  ImageAssetLogger before = SetImageAssetLogger([](const char* name) { logged.push_back(name); });
  // The stream carries a name but no bytes, so the pixels checked below must come from the path on
  // disk.
  image_test::ArrivingStream named(Bytes{});
  named.SetName("art/pic.bmp");

  auto image = NewImage();
  BMP_READER_STATE state;
  EXPECT_TRUE(ReadBmpImage(&named, image.get(), &state, folder.Path("pic.bmp").c_str(), false, 0));
  EXPECT_EQ(image->status, kImageComplete);
  // The file stores blue, green, red, so 0x30, 0x20, 0x10 reads as 0x102030.
  EXPECT_EQ(Pixel(*image, 0, 0), 0x102030u);
  // The logger gets the stream's name, not the path that was opened.
  EXPECT_EQ(logged, std::vector<std::string>{"art/pic.bmp"});

  test_support::LogCapture log;
  auto missing = NewImage();
  const std::string path = folder.Path("none.bmp");
  // No stream is given here, and the failure is reported with the path. The state left by the
  // first read is passed in again.
  EXPECT_FALSE(ReadBmpImage(nullptr, missing.get(), &state, path.c_str(), false, 0));
  EXPECT_TRUE(log.Contains("ReadBmpImage - Failed to load -> " + path));
  EXPECT_EQ(missing->pixel_map, nullptr);

  // The checks above are all EXPECT, which carry on after a failure, so both globals are put back
  // even when one fails.
  SetImageAssetLogger(before);
  varnel = previous;
}

}  // namespace

/*
 * Exercises texture images end to end: creation in memory or in surfaces, locking, conversion
 * between formats and sizes, and the BMP and TGA readers. The fixture copies the engine's memory
 * counters at the start, collects the images a test makes, and at the end destroys them and
 * expects the counters to be back where they began. Images from the fixture's helpers are
 * collected automatically; a test that calls the engine directly must add its image to the list
 * itself or destroy it. Pixel checks work on stored rows, so picture coordinates are flipped
 * wherever a file stores its bottom row first.
 */
#include "engine/ge_texture_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ut_alloc.h"
#include "engine_fixture.h"
#include "texture_fixtures.h"

namespace {

using engine_test::EngineTest;
using engine_test::Rgb;

// Gives each test a leak check: an image that is neither in `images` nor destroyed by the test
// leaves the counters too high and fails TearDown, even if the test's own checks passed.
class TextureImageTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Taken after the engine has started, so images the engine made for itself are part of the
    // baseline. The structure is copied, because later calls of the same getter supply the values
    // it is compared with.
    counters = *geGetTextureMemoryCounters();
  }
  void TearDown() override {
    // Images go before the counters are read, or they would show up as leaks, and before the
    // camera, whose display the surface images depend on. The engine is shut down last.
    for (geTextureImage* image : images) geDestroyTextureImage(image);
    const geTextureMemoryCounters* now = geGetTextureMemoryCounters();
    EXPECT_EQ(now->surfaceImages, counters.surfaceImages);
    EXPECT_EQ(now->surfaceBytes, counters.surfaceBytes);
    EXPECT_EQ(now->memoryImages, counters.memoryImages);
    EXPECT_EQ(now->memoryBytes, counters.memoryBytes);
    if (camera) geDestroyCamera(camera);
    EngineTest::TearDown();
  }

  // Surfaces need a display: the camera brings one.
  void WithDisplay() { ASSERT_EQ(geCreateCamera(640, 480, nullptr, 1, 1, &camera), kGeNoError); }

  // Leaves pitch 0 and pixels null, so the engine allocates the storage and chooses the pitch.
  // `levels` is a request that may be cut down. A failed creation is recorded as a test failure
  // and the null image is returned, so callers that go on to use it assert first.
  geTextureImage* Make(int32_t width, int32_t height, int32_t format, int32_t placement = kGeInMemory,
                       int32_t levels = 0, int32_t memoryKind = 1) {
    geTextureImageDesc desc{};
    desc.width = width;
    desc.height = height;
    desc.pixelFormat = format;
    desc.placement = placement;
    desc.memoryKind = memoryKind;
    desc.texture = 1;
    desc.levelCount = levels;
    EXPECT_EQ(geCreateTextureImage(&desc), kGeNoError);
    if (desc.image) images.push_back(desc.image);
    return desc.image;
  }

  // Picks the reader by the name's ending: exactly ".tga" goes to the TGA reader and anything else
  // to the BMP reader. With `result` the code is handed to the caller and a failure is allowed;
  // without it, any code but success fails the test.
  geTextureImage* Read(const std::string& name, int32_t* result = nullptr) {
    geTextureImageDesc desc{};
    desc.placement = kGeInMemory;
    desc.memoryKind = 1;
    desc.texture = 1;
    const std::string path = engine_test::TextureFixture(name);
    const bool tga = name.ends_with(".tga");
    int32_t r = tga ? geReadTgaTextureImage(path.c_str(), &desc) : geReadBmpTextureImage(path.c_str(), &desc);
    if (result)
      *result = r;
    else
      EXPECT_EQ(r, kGeNoError) << name;
    if (desc.image) images.push_back(desc.image);
    return desc.image;
  }

  // Takes the image out of the list before destroying it, so that TearDown does not destroy it a
  // second time.
  void Drop(geTextureImage* image) {
    std::erase(images, image);
    geDestroyTextureImage(image);
  }

  geTextureMemoryCounters counters{};
  // Images TearDown will destroy. Each may appear once only.
  std::vector<geTextureImage*> images;
  // Stays null unless the test calls WithDisplay.
  geCamera* camera = nullptr;
};

// Finds a pixel by stored row, not by picture row. Rows are `pitch` bytes apart, padding included:
// pixel 3 of row 2 in a 10 pixel wide 24-bit image is at 2 x 32 + 3 x 3 = 73. The image must have
// its pixels in reach, which a surface image has only while locked.
const uint8_t* Pixel(const geTextureImage* image, int x, int row) {
  return image->pixels + row * image->pitch + x * geBytesPerPixel(image->pixelFormat);
}

// Reads three bytes as red, green, blue, which fits format 6. In format 8 the first byte is alpha,
// so tests of that format index the bytes themselves.
Rgb Rgb24(const geTextureImage* image, int x, int row) {
  const uint8_t* p = Pixel(image, x, row);
  return {p[0], p[1], p[2]};
}

TEST_F(TextureImageTest, LevelsAreCutToTheHalvingsTheSizeAllowsAndOwnedRowsArePaddedToEightBytes) {
  struct Case {
    int32_t width, height, asked, levels;
  };
  // The shorter side sets the limit. 64 by 16 can go to 32 by 8, 16 by 4, 8 by 2 and 4 by 1, so 4
  // levels remain of the 10 asked; 64 by 64 allows 6. A side of 1 cannot be halved, which leaves 0
  // however long the other side is.
  for (const Case& c : {Case{1, 64, 5, 0}, Case{64, 1, 5, 0}, Case{64, 16, 10, 4}, Case{64, 64, 10, 6},
                        Case{64, 64, 2, 2}}) {
    geTextureImage* image = Make(c.width, c.height, 3, kGeInMemory, c.asked);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->levelCount, c.levels) << c.width << "x" << c.height;
    int chain = 0;
    // Counting starts at `next`, so the full-size image is not one of its own levels.
    for (geTextureImage* level = image->next; level; level = level->next) ++chain;
    EXPECT_EQ(chain, c.levels);
  }
  // The 5 pixel wide level needs 15 bytes a row and gets 16. The top image accounts for its whole
  // chain: 320 + 80 = 400 bytes.
  geTextureImage* image = Make(10, 10, 6, kGeInMemory, 1);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->pitch, 32) << "30 bytes rounded up";
  ASSERT_NE(image->next, nullptr);
  EXPECT_EQ(image->next->width, 5);
  EXPECT_EQ(image->next->pitch, 16);
  EXPECT_EQ(image->accountedBytes, 32 * 10 + 16 * 5);
}

TEST_F(TextureImageTest, CreationRefusesBadDescriptionsWithoutLeavingAnything) {
  int32_t allocated_before = 0;
  // The counters cover images; this total also catches other memory that a refused creation might
  // keep.
  utGetAllocatedBytes(&allocated_before);
  uint8_t pixels[64] = {};
  struct Case {
    const char* what;
    geTextureImageDesc desc;
    int32_t result;
  };
  // The fields start with width, height, pitch, pixels and format, and the level count is the last
  // but one. Each entry breaks one rule: a row of 8 pixels in 565 needs 16 bytes, so a pitch of 15
  // is too small, and 40000 x 40000 x 4 is 6.4 billion bytes, more than a signed 32-bit size can
  // hold. The two surface cases rely on this test not having called WithDisplay.
  const Case cases[] = {
      {"caller pixels with levels", {8, 8, 8, pixels, 1, 1, kGeInMemory, 1, 0, 1, nullptr}, kGeIndexOutOfRange},
      {"caller pitch below a row", {8, 8, 15, pixels, 3, 1, kGeInMemory, 1, 0, 0, nullptr}, kGeSizeOutOfRange},
      {"unknown format", {8, 8, 0, nullptr, 9, 1, kGeInMemory, 1, 0, 0, nullptr}, kGeUnimplemented},
      {"no width", {0, 8, 0, nullptr, 3, 1, kGeInMemory, 1, 0, 0, nullptr}, kGeSizeOutOfRange},
      {"negative height", {8, -2, 0, nullptr, 3, 1, kGeInMemory, 1, 0, 0, nullptr}, kGeSizeOutOfRange},
      {"bytes past 31 bits", {40000, 40000, 0, nullptr, 8, 1, kGeInMemory, 1, 0, 0, nullptr}, kGeSizeOutOfRange},
      {"a surface without a display", {8, 8, 0, nullptr, 3, 1, kGeInSurface, 1, 0, 0, nullptr}, kGeNotInitialized},
      {"over memory without a display", {8, 8, 0, nullptr, 3, 1, kGeSurfaceOverMemory, 1, 0, 0, nullptr},
       kGeNotInitialized},
  };
  // Copied by value because creation takes a description it can write to, while the table is
  // constant.
  for (Case c : cases) {
    EXPECT_EQ(geCreateTextureImage(&c.desc), c.result) << c.what;
    EXPECT_EQ(c.desc.image, nullptr) << c.what;
  }
  int32_t allocated_after = 0;
  utGetAllocatedBytes(&allocated_after);
  EXPECT_EQ(allocated_after, allocated_before) << "a failed creation frees what it made";
}

TEST_F(TextureImageTest, CallerPixelsAreUsedInPlaceAndNotAccounted) {
  uint8_t pixels[4 * 20] = {};
  pixels[20] = 0x5a;
  // A row needs 4 x 3 = 12 bytes, and the given pitch of 20 is not a multiple of 8. It must be
  // kept as it is, since the caller has already laid out the rows; the rounding applies to rows
  // the engine allocates.
  geTextureImageDesc desc{4, 4, 20, pixels, 6, 1, kGeInMemory, 1, 0, 0, nullptr};
  ASSERT_EQ(geCreateTextureImage(&desc), kGeNoError);
  images.push_back(desc.image);
  EXPECT_EQ(desc.image->pixels, pixels);
  EXPECT_EQ(desc.image->pitch, 20);
  EXPECT_EQ(desc.image->ownsBuffer, 0);
  // The image is counted but its bytes are not, because the memory belongs to the caller.
  EXPECT_EQ(geGetTextureMemoryCounters()->memoryImages, counters.memoryImages + 1);
  EXPECT_EQ(geGetTextureMemoryCounters()->memoryBytes, counters.memoryBytes);
}

TEST_F(TextureImageTest, CountersFollowEachPlacementAndReturnAfterDestruction) {
  WithDisplay();
  // Expected changes against the baseline. A surface over memory of kind 1 counts as an image on
  // both sides, with its 64 bytes on the memory side alone. With kind 3 the same placement is
  // counted just like a plain surface: one surface image, 64 surface bytes and nothing in memory.
  struct Case {
    int32_t placement, memoryKind;
    int32_t surfaceImages, surfaceBytes, memoryImages, memoryBytes;
  };
  // An 8 by 4 image in 565: 16-byte rows, 64 bytes; in a surface 8 x 4 x 2 bytes as well.
  for (const Case& c : {Case{kGeInSurface, 1, 1, 64, 0, 0}, Case{kGeSurfaceOverMemory, 1, 1, 0, 1, 64},
                        Case{kGeInMemory, 1, 0, 0, 1, 64}, Case{kGeSurfaceOverMemory, 3, 1, 64, 0, 0}}) {
    geTextureImage* image = Make(8, 4, 3, c.placement, 0, c.memoryKind);
    ASSERT_NE(image, nullptr);
    const geTextureMemoryCounters* now = geGetTextureMemoryCounters();
    EXPECT_EQ(now->surfaceImages - counters.surfaceImages, c.surfaceImages) << c.placement;
    EXPECT_EQ(now->surfaceBytes - counters.surfaceBytes, c.surfaceBytes) << c.placement;
    EXPECT_EQ(now->memoryImages - counters.memoryImages, c.memoryImages) << c.placement;
    EXPECT_EQ(now->memoryBytes - counters.memoryBytes, c.memoryBytes) << c.placement;
    // Destroyed inside the loop, so the next case is again measured against the baseline taken in
    // SetUp.
    Drop(image);
    EXPECT_EQ(geGetTextureMemoryCounters()->surfaceImages, counters.surfaceImages);
    EXPECT_EQ(geGetTextureMemoryCounters()->memoryImages, counters.memoryImages);
  }
}

TEST_F(TextureImageTest, SurfaceImagesAreReachedOnlyWhileLockedAndKeepTheirPixels) {
  WithDisplay();
  geTextureImage* image = Make(16, 8, 3, kGeInSurface, 2);
  ASSERT_NE(image, nullptr);
  // An unlocked surface image has no address to offer. Code that uses `pixels` directly has to
  // lock first.
  EXPECT_EQ(image->pitch, 0);
  EXPECT_EQ(image->pixels, nullptr);
  ASSERT_NE(image->next, nullptr);
  EXPECT_NE(image->next->surface, nullptr) << "each level is bound to its mip surface";
  EXPECT_NE(image->next->surface, image->surface);

  geTextureImageDesc locked;
  ASSERT_EQ(geLockTextureImage(image, &locked), kGeNoError);
  ASSERT_NE(locked.pixels, nullptr);
  // 16 pixels of 2 bytes need 32. The surface may use a longer row, so only the lower bound is
  // checked and offsets below use the pitch that the lock reports.
  EXPECT_GE(locked.pitch, 32);
  EXPECT_EQ(locked.pixelsInSurface, 1);
  // The low byte of pixel 1 in row 1. Using the second row also shows that the pitch is right.
  locked.pixels[locked.pitch + 2] = 0x34;
  geTextureImageDesc again;
  ASSERT_EQ(geLockTextureImage(image, &again), kGeNoError) << "locking a locked image only describes it";
  EXPECT_EQ(again.pixels, locked.pixels);
  // Locks do not nest: this single unlock ends both lock calls above, as the cleared `locked` flag
  // and null pixels show.
  ASSERT_EQ(geUnlockTextureImage(image), kGeNoError);
  EXPECT_EQ(image->pixels, nullptr);
  EXPECT_EQ(image->locked, 0);
  EXPECT_EQ(geUnlockTextureImage(image), kGeNoError) << "unlocking an unlocked image does nothing";
  // Locks again and reads through the newly reported address and pitch, because those from the
  // first lock ended with the unlock.
  ASSERT_EQ(geLockTextureImage(image, &locked), kGeNoError);
  EXPECT_EQ(locked.pixels[locked.pitch + 2], 0x34);
  geUnlockTextureImage(image);
}

TEST_F(TextureImageTest, SurfaceOverMemoryShowsTheImagesOwnPixels) {
  WithDisplay();
  geTextureImage* image = Make(8, 4, 3, kGeSurfaceOverMemory, 1);
  ASSERT_NE(image, nullptr);
  ASSERT_NE(image->surface, nullptr);
  // Pixel (3, 2) starts at two rows plus 3 x 2 bytes. The low byte comes first, so 0x11 followed
  // by 0x22 reads as 0x2211 through the surface, with no lock or copy in between.
  image->pixels[image->pitch * 2 + 6] = 0x11;
  image->pixels[image->pitch * 2 + 7] = 0x22;
  EXPECT_EQ(image->surface->pixel(3, 2), 0x2211u);
  ASSERT_NE(image->next, nullptr);
  ASSERT_NE(image->next->surface, nullptr);
  // The smaller level has its own memory and its own surface over it. Just the low byte was
  // written, so the check masks off the rest.
  image->next->pixels[0] = 0x7f;
  EXPECT_EQ(image->next->surface->pixel(0, 0) & 0xff, 0x7fu);
}

// Fills a 24-bit image from a function of (x, row).
template <typename F>
void Fill24(geTextureImage* image, F colour) {
  // Steps by pitch and writes three bytes a pixel, so row padding is left alone. The image must be
  // 24-bit with its pixels in memory.
  for (int row = 0; row < image->height; ++row)
    for (int x = 0; x < image->width; ++x) {
      Rgb c = colour(x, row);
      uint8_t* p = image->pixels + row * image->pitch + x * 3;
      p[0] = static_cast<uint8_t>(c.r);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(c.b);
    }
}

// Describes the wanted result of a conversion: in memory, with pitch and pixels left for the
// engine to provide. The finished image comes back through the conversion's separate output
// pointer, and the test must add it to `images`.
geTextureImageDesc ConvertedDesc(int32_t width, int32_t height, int32_t format, int32_t levels = 0) {
  return geTextureImageDesc{width, height, 0, nullptr, format, 1, kGeInMemory, 1, 0, levels, nullptr};
}

TEST_F(TextureImageTest, ConversionAveragesWholeBlocksAndTruncates) {
  geTextureImage* source = Make(64, 64, 6);
  // Red counts 0..15 across each 4 by 4 block: the average 7.5 truncates to 7.
  Fill24(source, [](int x, int row) { return Rgb{(row % 4) * 4 + x % 4, 200, x < 32 ? 0 : 255}; });
  geTextureImage* made = nullptr;
  // 64 to 16 gives blocks of 4 by 4. Blue changes at column 32, which is a block edge, so no block
  // mixes 0 and 255.
  geTextureImageDesc desc = ConvertedDesc(16, 16, 6, 1);
  ASSERT_EQ(geCreateConvertedTextureImage(source, 0, &made, &desc), kGeNoError);
  images.push_back(made);
  EXPECT_EQ(Rgb24(made, 0, 0), (Rgb{7, 200, 0}));
  EXPECT_EQ(Rgb24(made, 15, 15), (Rgb{7, 200, 255}));
  ASSERT_NE(made->next, nullptr);
  // The 8 by 8 level is made from the source's 8 by 8 blocks, not from the level above.
  EXPECT_EQ(Rgb24(made->next, 0, 0), (Rgb{7, 200, 0}));
  // Each pixel of this level covers 8 source columns: pixel 3 covers 24 to 31, still blue 0, and
  // pixel 4 starts at 32.
  EXPECT_EQ(Rgb24(made->next, 3, 0).b, 0);
  EXPECT_EQ(Rgb24(made->next, 4, 0).b, 255);

  // 64 is not a whole multiple of 48, so there are no whole blocks to average and the size is
  // refused without producing an image.
  desc = ConvertedDesc(48, 16, 6);
  made = nullptr;
  EXPECT_EQ(geCreateConvertedTextureImage(source, 0, &made, &desc), kGeSizeOutOfRange);
  EXPECT_EQ(made, nullptr);
}

TEST_F(TextureImageTest, ColourKeyTakesTheTopLeftValueAndClearsAlphaOfEqualPixels) {
  geTextureImage* source = Make(4, 2, 6);
  // The top-left pixel (first stored row) is the key; in the first 2 by 2 block one pixel is keyed.
  Fill24(source, [](int x, int row) { return x == 0 && row == 0 ? Rgb{9, 9, 9} : Rgb{100, 40, 20}; });
  // The second pass, without the key, shows that the lowered alpha comes from the key and not from
  // averaging.
  for (int32_t keyed : {1, 0}) {
    geTextureImage* made = nullptr;
    // 4 by 2 down to 2 by 1 makes each result pixel the average of one 2 by 2 block. Format 8
    // stores alpha first, so red is at index 1.
    geTextureImageDesc desc = ConvertedDesc(2, 1, 8);
    ASSERT_EQ(geCreateConvertedTextureImage(source, keyed, &made, &desc), kGeNoError);
    images.push_back(made);
    const uint8_t* first = Pixel(made, 0, 0);
    const uint8_t* second = Pixel(made, 1, 0);
    EXPECT_EQ(first[0], keyed ? 191 : 255) << "alpha 3 x 255 / 4, truncated";
    // (9 + 300) / 4 is 77.25, stored as 77. Keying lowers alpha but does not take the pixel out of
    // the colour average.
    EXPECT_EQ(first[1], (9 + 3 * 100) / 4) << "the keyed pixel's colour still counts";
    EXPECT_EQ(second[0], 255);
  }
}

TEST_F(TextureImageTest, The1555AlphaBitSurvivesOnlyWhenTheBlockAverageReaches128) {
  struct Case {
    std::vector<uint16_t> block;  // 1555 pixels of one block, in one row
    bool set;
  };
  // A set bit counts as 255 and a clear one as 0. One of two averages 127 and is cleared, two of
  // three average 170 and stay set, and one of four gives 63 and is cleared.
  for (const Case& c : {Case{{0x8000, 0x0000}, false}, Case{{0x8000, 0x8000, 0x0000}, true},
                        Case{{0x8000}, true}, Case{{0x0000, 0x0000, 0x8000, 0x0000}, false}}) {
    const int32_t width = static_cast<int32_t>(c.block.size());
    // The source is one row as wide as the block and the result is 1 by 1, so all its pixels fall
    // into a single average.
    geTextureImage* source = Make(width, 1, 5);
    std::memcpy(source->pixels, c.block.data(), c.block.size() * 2);
    geTextureImage* made = nullptr;
    geTextureImageDesc desc = ConvertedDesc(1, 1, 5);
    ASSERT_EQ(geCreateConvertedTextureImage(source, 0, &made, &desc), kGeNoError);
    images.push_back(made);
    uint16_t value;
    std::memcpy(&value, made->pixels, 2);
    EXPECT_EQ((value & 0x8000) != 0, c.set) << width;
  }
}

TEST_F(TextureImageTest, FormatsUnpackAndRepackThroughTheirChannels) {
  struct Case {
    int32_t from;
    std::vector<uint8_t> pixel;
    int32_t to;
    std::vector<uint8_t> expected;
  };
  // Two-byte formats are stored low byte first. (255, 128, 16) in 565 is 31, 32 and 2, which makes
  // 0xfc02 and so the bytes 02 fc. Unpacking shifts a channel up and leaves its low bits 0: a full
  // 5-bit channel becomes 0xf8, not 0xff, and the 4444 value 0x4321 gives 40 30 20 10.
  const Case cases[] = {
      {6, {0xff, 0x80, 0x10}, 3, {0x02, 0xfc}},        // 565 of (255, 128, 16)
      {6, {0xff, 0x80, 0x10}, 2, {0x02, 0x7e}},        // 555
      {6, {0xff, 0x80, 0x10}, 4, {0x81, 0xff}},        // 4444 with alpha 255
      {6, {0xff, 0x80, 0x10}, 1, {0xf0}},              // 332
      {6, {0xff, 0x80, 0x10}, 7, {0, 0xff, 0x80, 0x10}},
      {8, {0x40, 1, 2, 3}, 6, {1, 2, 3}},
      {3, {0x1f, 0xf8}, 8, {0xff, 0xf8, 0, 0xf8}},     // 565 white-ish: red and blue full, green 0
      {4, {0x21, 0x43}, 8, {0x40, 0x30, 0x20, 0x10}},
      {1, {0xe3}, 6, {0xe0, 0, 0xc0}},                 // without a palette: 332
  };
  for (const Case& c : cases) {
    // One pixel in and one out, so averaging plays no part and each case tests the channel packing
    // alone.
    geTextureImage* source = Make(1, 1, c.from);
    std::memcpy(source->pixels, c.pixel.data(), c.pixel.size());
    geTextureImage* made = nullptr;
    geTextureImageDesc desc = ConvertedDesc(1, 1, c.to);
    ASSERT_EQ(geCreateConvertedTextureImage(source, 0, &made, &desc), kGeNoError);
    images.push_back(made);
    // Compares the bytes of the pixel itself; what follows in the row is padding.
    EXPECT_EQ(std::vector<uint8_t>(made->pixels, made->pixels + c.expected.size()), c.expected)
        << c.from << " to " << c.to;
  }
}

TEST_F(TextureImageTest, PalettedSourcesConvertThroughTheirPaletteColours) {
  geTextureImage* source = Make(2, 1, 1);
  // The indices run opposite to the pixel positions, so using a position in place of an index
  // would swap the two results.
  source->pixels[0] = 1;
  source->pixels[1] = 0;
  geTexturePalette* palette = nullptr;
  ASSERT_EQ(geCreateTexturePalette(4, kGeInMemory, &palette), kGeNoError);
  // Two entries of red, green and blue from 0 to 1. Conversion multiplies by 255 and truncates:
  // 0.5 gives 127 and 0.25 gives 63.
  const float colours[] = {0.5f, 0.25f, 1.0f, 1.0f, 0.0f, 0.0f};
  ASSERT_EQ(geSetTexturePaletteEntries(palette, 0, 2, colours), kGeNoError);
  // Entries 3 and 4 are asked for in a palette of 4, whose last index is 3. The whole range must
  // fit, not just its start.
  EXPECT_EQ(geSetTexturePaletteEntries(palette, 3, 2, colours), kGeIndexOutOfRange);
  ASSERT_EQ(geSetTextureImagePalette(source, palette), kGeNoError);
  geTextureImage* made = nullptr;
  geTextureImageDesc desc = ConvertedDesc(2, 1, 6);
  ASSERT_EQ(geCreateConvertedTextureImage(source, 0, &made, &desc), kGeNoError);
  images.push_back(made);
  EXPECT_EQ(Rgb24(made, 0, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(Rgb24(made, 1, 0), (Rgb{127, 63, 255}));
}

TEST_F(TextureImageTest, TwentyFourBitBmpRowsAreReadWithTheirPaddingSkipped) {
  // BMP rows are padded to 4 bytes. 20 pixels take 60 bytes and need no padding, while 21 take 63
  // and need one byte, so a reader that ignores padding would pass the first width and drift on
  // the second.
  for (int width : {20, 21}) {
    geTextureImage* image = Read("gradient_w" + std::to_string(width) + ".bmp");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, width);
    EXPECT_EQ(image->height, 3);
    EXPECT_EQ(image->pixelFormat, 6);
    // Rows stay in file order: the first stored row is the picture's bottom row.
    for (int row = 0; row < 3; ++row)
      for (int x = 0; x < width; ++x)
        ASSERT_EQ(Rgb24(image, x, row), engine_test::Gradient(x, 2 - row)) << width << " " << x << "," << row;
  }
}

TEST_F(TextureImageTest, EightBitBmpPalettesAreCompactedInTheOrderOfFirstUse) {
  // At one byte a pixel, width 20 again has no padding and width 21 has three bytes of it.
  for (int width : {20, 21}) {
    geTextureImage* image = Read("bands_w" + std::to_string(width) + ".bmp");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelFormat, 1);
    ASSERT_NE(image->palette, nullptr);
    ASSERT_EQ(image->palette->count, 256);
    // Rebuilds the expected palette by walking the pixels in stored order. A colour's index is the
    // number of different colours met before it, so the test does not depend on how the file
    // orders its own palette.
    std::vector<Rgb> order;
    for (int row = 0; row < 3; ++row)
      for (int x = 0; x < width; ++x) {
        Rgb colour = engine_test::Bands(x, 2 - row);
        auto it = std::find(order.begin(), order.end(), colour);
        const int index = static_cast<int>(it - order.begin());
        if (it == order.end()) order.push_back(colour);
        ASSERT_EQ(Pixel(image, x, row)[0], index) << width << " " << x << "," << row;
      }
    ASSERT_EQ(order.size(), 20u);
    const float* entries = image->palette->entries;
    for (int i = 0; i < 256; ++i) {
      // The palette keeps its 256 entries whatever the picture uses; those after the 20 used
      // colours are black. The factor below is 1/255 as a float.
      Rgb expected = i < 20 ? order[static_cast<size_t>(i)] : Rgb{0, 0, 0};
      EXPECT_FLOAT_EQ(entries[3 * i], static_cast<float>(expected.r) * 0.003921569f) << i;
      EXPECT_FLOAT_EQ(entries[3 * i + 1], static_cast<float>(expected.g) * 0.003921569f) << i;
      EXPECT_FLOAT_EQ(entries[3 * i + 2], static_cast<float>(expected.b) * 0.003921569f) << i;
    }
  }
}

// An 8-bit BMP of `width` x 1 with the given palette (blue, green, red, 0 each) and indices.
std::vector<uint8_t> Bmp8(int32_t width, uint32_t used, const std::vector<Rgb>& palette,
                          const std::vector<uint8_t>& indices) {
  // A count of 0 in the header stands for the full 256 entries of an 8-bit file, so room is made
  // for them.
  const uint32_t entries = used == 0 ? 256 : used;
  // Rounds the row up to a multiple of 4: 6 pixels occupy 8 bytes.
  const uint32_t stride = (static_cast<uint32_t>(width) + 3) & ~3u;
  std::vector<uint8_t> file(54 + 4 * entries + stride, 0);
  // Writes a 32-bit value low byte first, as BMP files store it.
  auto put32 = [&file](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54 + 4 * entries);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, 1);
  // One plane and, below, 8 bits a pixel. Both are 16-bit fields whose high byte is already 0, as
  // is the compression field, which means uncompressed.
  file[26] = 1;
  file[28] = 8;
  put32(46, used);
  // `palette` may hold fewer colours than the header announces; the remaining entries stay black.
  // It must not hold more, or the colours would run into the pixel data.
  for (size_t i = 0; i < palette.size(); ++i) {
    file[54 + 4 * i] = static_cast<uint8_t>(palette[i].b);
    file[54 + 4 * i + 1] = static_cast<uint8_t>(palette[i].g);
    file[54 + 4 * i + 2] = static_cast<uint8_t>(palette[i].r);
  }
  std::copy(indices.begin(), indices.end(), file.begin() + 54 + 4 * entries);
  return file;
}

TEST_F(TextureImageTest, AnEightBitBmpReadIntoASurfaceGetsADisplayPalette) {
  WithDisplay();
  // Built by hand because Read asks for an image in memory.
  geTextureImageDesc desc{};
  desc.placement = kGeInSurface;
  desc.memoryKind = 1;
  desc.texture = 1;
  const std::string path = engine_test::TextureFixture("bands_w20.bmp");
  ASSERT_EQ(geReadBmpTextureImage(path.c_str(), &desc), kGeNoError);
  images.push_back(desc.image);
  geTexturePalette* palette = desc.image->palette;
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->kind, kGeInSurface);
  ASSERT_NE(palette->holder, nullptr);
  // Compares identity, not contents: the surface must hold the very palette object that belongs to
  // the image's palette.
  const auto& shown = desc.image->surface->palette();
  ASSERT_EQ(shown, palette->holder->palette) << "the surface shows the image's palette";
  // The first colour met is the bottom row's first pixel; the display keeps bytes of trunc(c x 255).
  const engine_test::Rgb first = engine_test::Bands(0, 2);
  EXPECT_EQ(shown->at(0).red, static_cast<int>(static_cast<float>(first.r) * 0.003921569f * 255.0f));
  EXPECT_EQ(shown->at(0).green, static_cast<int>(static_cast<float>(first.g) * 0.003921569f * 255.0f));
  // The picture uses 20 colours, so entry 25 lies in the black remainder.
  EXPECT_EQ(shown->at(25).red, 0);
  geTextureImageDesc locked;
  ASSERT_EQ(geLockTextureImage(desc.image, &locked), kGeNoError);
  // The first stored pixel introduces the first colour, so its index is 0 whatever index the file
  // gave it.
  EXPECT_EQ(locked.pixels[0], 0);
  geUnlockTextureImage(desc.image);
}

TEST_F(TextureImageTest, ThreeUsedColoursLeaveTheRestOfThePaletteBlackAndIndicesPastItAreRefused) {
  const std::vector<Rgb> palette = {{1, 2, 3}, {10, 20, 30}, {100, 110, 120}, {7, 7, 7}, {200, 0, 0}};
  // First use runs 4, 1, 2, so file index 4 becomes 0, 1 stays 1 and 2 stays 2. Colours 0 and 3
  // are not used and drop out of the palette.
  std::vector<uint8_t> file = Bmp8(6, 5, palette, {4, 4, 1, 4, 2, 1});
  geTextureImageDesc desc{};
  desc.placement = kGeInMemory;
  desc.memoryKind = 1;
  ASSERT_EQ(geParseBmpTextureImage(file.data(), static_cast<int32_t>(file.size()), &desc), kGeNoError);
  images.push_back(desc.image);
  EXPECT_EQ(std::vector<uint8_t>(desc.image->pixels, desc.image->pixels + 6), (std::vector<uint8_t>{0, 0, 1, 0, 2, 1}));
  const float* e = desc.image->palette->entries;
  EXPECT_FLOAT_EQ(e[0], 200 * 0.003921569f);
  EXPECT_FLOAT_EQ(e[3 + 2], 30 * 0.003921569f);
  EXPECT_FLOAT_EQ(e[6 + 1], 110 * 0.003921569f);
  // Three used colours fill floats 0 to 8, so black begins at 9.
  for (int i = 9; i < 256 * 3; ++i) ASSERT_EQ(e[i], 0.0f) << i;

  int32_t before = 0, after = 0;
  utGetAllocatedBytes(&before);
  // Five entries allow indices 0 to 4, so the 5 in the third pixel is the first value past the
  // end. It comes after two good pixels, when reading is already under way.
  file = Bmp8(6, 5, palette, {0, 1, 5, 0, 0, 0});
  // The earlier image stays in `images`; clearing the pointer here makes the null check below say
  // something about this call.
  desc.image = nullptr;
  EXPECT_EQ(geParseBmpTextureImage(file.data(), static_cast<int32_t>(file.size()), &desc), kGeCantParseFile);
  EXPECT_EQ(desc.image, nullptr);
  utGetAllocatedBytes(&after);
  EXPECT_EQ(after, before) << "the refused image is freed";
  // The file really has room for 257 entries and its indices are valid, so the refusal comes from
  // the count itself, which exceeds what 8 bits can address.
  file = Bmp8(6, 257, palette, {0, 1, 2, 0, 0, 0});
  EXPECT_EQ(geParseBmpTextureImage(file.data(), static_cast<int32_t>(file.size()), &desc), kGeCantParseFile);
}

TEST_F(TextureImageTest, TgaTrueColourAndAlphaFilesBecomeRgbAndArgb) {
  // These files hold their top row first; the reader keeps the file's row order, as for BMP.
  geTextureImage* image = Read("gradient.tga");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->pixelFormat, 6);
  for (int row = 0; row < 3; ++row)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(Rgb24(image, x, row), engine_test::Gradient(x, row));
  image = Read("alpha.tga");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->pixelFormat, 8);
  for (int row = 0; row < 3; ++row)
    for (int x = 0; x < 20; ++x) {
      const uint8_t* p = Pixel(image, x, row);
      Rgb colour = engine_test::Gradient(x, row);
      // Format 8 puts alpha first, so the colour starts at the second byte.
      ASSERT_EQ((Rgb{p[1], p[2], p[3]}), colour);
      ASSERT_EQ(p[0], engine_test::GradientAlpha(x, row));
    }
}

TEST_F(TextureImageTest, UnsupportedFilesGiveTheirCodesAndMissingFilesTheCallbacksCode) {
  struct Case {
    const char* name;
    int32_t result;
  };
  for (const Case& c : {Case{"gradient_rle.tga", kGeUnimplemented}, Case{"gradient_16.bmp", kGeCantParseFile},
                        Case{"bands_rle.bmp", kGeUnimplemented}, Case{"missing.bmp", kGeCantOpenFile}}) {
    // Starts at -1 so that a result that was not written cannot pass for one of the expected
    // codes.
    int32_t result = -1;
    EXPECT_EQ(Read(c.name, &result), nullptr) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
  }
}

TEST_F(TextureImageTest, HeaderFieldsOutOfRangeAreRefused) {
  std::vector<uint8_t> tga = engine_test::ReadBytes(engine_test::TextureFixture("gradient.tga"));
  // An 18-byte header and 20 x 3 pixels of 3 bytes, with nothing before or after the pixels. The
  // id case depends on this: an id of 200 bytes reaches past the file's 198.
  ASSERT_EQ(tga.size(), 18u + 20 * 3 * 3);
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    int32_t result;
  };
  // Offsets into the TGA header. Width is stored low byte first at 12 and 13, so 0x20 at 13 makes
  // it 0x2000 + 20 = 8212, above the limit of 4096.
  const Case cases[] = {
      {"colour map present", 1, 1, kGeUnimplemented}, {"odd colour map type", 1, 7, kGeCantParseFile},
      {"width 0", 12, 0, kGeCantParseFile},           {"depth 15", 16, 15, kGeUnimplemented},
      {"id past the end", 0, 200, kGeCantParseFile},  {"width over 4096", 13, 0x20, kGeCantParseFile},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = tga;
    bad[c.at] = c.value;
    // Width 0 needs both of its bytes to be 0.
    if (c.at == 12) bad[13] = 0;
    geTextureImageDesc desc{};
    desc.placement = kGeInMemory;
    EXPECT_EQ(geParseTgaTextureImage(bad.data(), static_cast<int32_t>(bad.size()), &desc), c.result) << c.what;
    EXPECT_EQ(desc.image, nullptr);
  }
  std::vector<uint8_t> bmp = engine_test::ReadBytes(engine_test::TextureFixture("gradient_w20.bmp"));
  // Offsets into the BMP headers. Height is a signed 32-bit field at 22, so 0xff in its top byte
  // at 25 makes it negative, and changing 3 to 4 asks for one more row than the file holds.
  const Case bmp_cases[] = {
      {"not BM", 0, 'X', kGeCantParseFile},     {"a bigger header", 14, 108, kGeCantParseFile},
      {"negative height", 25, 0xff, kGeCantParseFile}, {"32 bits", 28, 32, kGeUnimplemented},
      {"height past the file", 22, 4, kGeCantParseFile},
  };
  for (const Case& c : bmp_cases) {
    std::vector<uint8_t> bad = bmp;
    bad[c.at] = c.value;
    geTextureImageDesc desc{};
    desc.placement = kGeInMemory;
    EXPECT_EQ(geParseBmpTextureImage(bad.data(), static_cast<int32_t>(bad.size()), &desc), c.result) << c.what;
    EXPECT_EQ(desc.image, nullptr);
  }
}

// Every prefix of each fixture, and each fixture with bytes flipped, reads to an image or a code.
TEST_F(TextureImageTest, CutAndFlippedFixturesGiveAnImageOrACode) {
  // Counted so that an empty or wrong folder cannot pass without testing anything.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(KORVAN_FIXTURES_DIR) + "/textures")) {
    const std::string name = entry.path().filename().string();
    const bool tga = name.ends_with(".tga");
    if (!tga && !name.ends_with(".bmp")) continue;
    ++files;
    const std::vector<uint8_t> original = engine_test::ReadBytes(entry.path().string());
    // Parses and destroys at once instead of collecting images, since this runs for each length
    // and each changed byte. It also checks that success and an image go together: neither a code
    // with an image nor success without one is accepted.
    auto parse = [tga](const std::vector<uint8_t>& bytes, size_t size) {
      geTextureImageDesc desc{};
      desc.placement = kGeInMemory;
      desc.memoryKind = 1;
      desc.texture = 1;
      int32_t result = tga ? geParseTgaTextureImage(bytes.data(), static_cast<int32_t>(size), &desc)
                           : geParseBmpTextureImage(bytes.data(), static_cast<int32_t>(size), &desc);
      EXPECT_EQ(result == kGeNoError, desc.image != nullptr);
      if (desc.image) geDestroyTextureImage(desc.image);
      return result;
    };
    // Starts at size 0 and stops one byte short of the whole file. Each of these prefixes must be
    // refused, so every fixture has to need its last byte.
    for (size_t size = 0; size < original.size(); ++size) {
      // The bytes past the prefix are gone, not merely unread.
      std::vector<uint8_t> prefix(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(size));
      EXPECT_NE(parse(prefix, size), kGeNoError) << name << " cut to " << size;
    }
    // Flips the lowest bit, the highest bit or all bits of one byte, each time in a new copy of
    // the file. The code is ignored because a changed pixel can still give a valid image; the
    // check inside `parse` still applies.
    for (size_t at = 0; at < original.size(); ++at)
      for (uint8_t flip : {0x01, 0x80, 0xff}) {
        std::vector<uint8_t> bytes = original;
        bytes[at] ^= flip;
        parse(bytes, bytes.size());
      }
  }
  EXPECT_GE(files, 11);
}

}  // namespace

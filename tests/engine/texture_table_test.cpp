/*
 * Exercises the table that maps names to textures: lookup, reference counts, loading files by
 * name, and preparing a texture's image to suit a surface request. Tests run in a temporary
 * working folder, where fixtures are copied under names chosen for their letter case, ending or
 * transparency mark. Textures are collected in a list, by Find or by the test itself, and TearDown
 * releases each for the last time, then expects an empty table and no images but the engine's own.
 */
#include "engine/ge_texture_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ut_alloc.h"
#include "engine_fixture.h"
#include "support/temp_folder.h"
#include "texture_fixtures.h"

namespace {

using engine_test::EngineTest;

// The working folder is the first search path (".\"); fixtures are copied in under the names a
// test needs.
class TextureTableTest : public EngineTest {
 protected:
  // Brings each texture to exactly one reference, then makes the last release and expects it to
  // succeed. A texture that was only found has count 0, which cannot be released, so it first gets
  // a reference. A texture that a test released for the last time must have been erased from the
  // list, because its count is read here.
  void TearDown() override {
    for (geTexture* texture : textures) {
      while (texture->refCount > 1) geReleaseTexture(texture);
      if (texture->refCount == 0) geAddTextureRef(texture);
      EXPECT_EQ(geReleaseTexture(texture), kGeNoError);
    }
    geTextureTable* table = nullptr;
    geGetTextureTable(&table);
    // Starts at -1 so that a count that was not written does not look like an empty table.
    int32_t count = -1;
    utGetCount(table, &count);
    EXPECT_EQ(count, 0);
    // The engine's own particle texture image stays until it terminates.
    EXPECT_EQ(geGetTextureMemoryCounters()->memoryImages, 1);
    // The camera goes after the textures, since their surface images depend on its display.
    if (camera) geDestroyCamera(camera);
    EngineTest::TearDown();
  }

  // Writes the fixture's bytes unchanged, zeros included, under any name, so a file's name and its
  // content can disagree on purpose.
  void Copy(const std::string& fixture, const std::string& as) {
    std::vector<uint8_t> bytes = engine_test::ReadBytes(engine_test::TextureFixture(fixture));
    folder.Write(as, std::string(bytes.begin(), bytes.end()));
  }

  // Looks a name up without loading a file. Repeated lookups return the same pointer, which is
  // stored once, because a second entry would make TearDown release it twice.
  geTexture* Find(const char* name) {
    geTexture* texture = nullptr;
    EXPECT_EQ(geFindOrCreateTexture(name, &texture), kGeNoError);
    if (texture && std::find(textures.begin(), textures.end(), texture) == textures.end()) textures.push_back(texture);
    return texture;
  }

  // As a member it is set up before SetUp runs and removed after TearDown, so files can be found
  // for the whole life of the engine.
  test_support::TempWorkingFolder folder;
  std::vector<geTexture*> textures;
  geCamera* camera = nullptr;
};

int32_t RegistryCount() {
  geTextureTable* table = nullptr;
  geGetTextureTable(&table);
  int32_t count = -1;
  utGetCount(table, &count);
  return count;
}

// Memory mode, placement, convert, opaque format, alpha format, square only, levels, detail.
constexpr geTextureSurfaceRequest kAsLoaded{1, kGeInMemory, 1, 6, 8, 0, 0, 1};
// Opaque pictures become 565 (format 3) and those with transparency 4444 (format 4), so the
// resulting format shows which way a picture was classed.
constexpr geTextureSurfaceRequest k565{1, kGeInMemory, 1, 3, 4, 0, 0, 1};

TEST_F(TextureTableTest, OneNameIsOneTextureUntilItsLastReleaseAndLetterCaseMatters) {
  geTexture* first = Find("wall.bmp");
  geTexture* again = Find("wall.bmp");
  EXPECT_EQ(first, again);
  EXPECT_EQ(first->refCount, 0) << "finding does not count";
  geTexture* other = Find("Wall.bmp");
  EXPECT_NE(other, first);
  EXPECT_EQ(RegistryCount(), 2);

  // The count goes 0, 1, 2, 1 and, after the lookup between the releases, 0. Reaching 0 through a
  // release removes the texture from the table; merely being found at 0 does not.
  ASSERT_EQ(geAddTextureRef(first), kGeNoError);
  ASSERT_EQ(geAddTextureRef(first), kGeNoError);
  ASSERT_EQ(geReleaseTexture(first), kGeNoError);
  EXPECT_EQ(Find("wall.bmp"), first) << "still held once";
  ASSERT_EQ(geReleaseTexture(first), kGeNoError);
  // The texture is gone, so TearDown must not see the pointer.
  std::erase(textures, first);
  EXPECT_EQ(RegistryCount(), 1);
  // Only the count is compared, not the address, because the allocator may hand out the same
  // memory again.
  geTexture* fresh = Find("wall.bmp");
  EXPECT_EQ(fresh->refCount, 0);
  EXPECT_EQ(geReleaseTexture(fresh), kGeInternalError) << "a count of 0 cannot be released";
}

TEST_F(TextureTableTest, NamesThatDifferInCaseLoadTheSameFileIntoTwoTextures) {
  Copy("gradient_w20.bmp", "gradient.bmp");
  geTexture* lower = nullptr;
  geTexture* upper = nullptr;
  ASSERT_EQ(geLoadTexture("gradient.bmp", &kAsLoaded, &lower), kGeNoError);
  textures.push_back(lower);
  // The folder holds only the lower-case file. The file search ignores case while the table does
  // not, so the file is loaded twice into separate images.
  ASSERT_EQ(geLoadTexture("GRADIENT.BMP", &kAsLoaded, &upper), kGeNoError);
  textures.push_back(upper);
  EXPECT_NE(lower, upper);
  EXPECT_NE(lower->currentImage, upper->currentImage);
  EXPECT_EQ(upper->currentImage->width, 20);
}

TEST_F(TextureTableTest, LoadFailuresGiveTheirCodesAndLeaveNoImage) {
  // The same valid BMP bytes under names with other endings: the name is refused, whatever the
  // content.
  Copy("gradient_w20.bmp", "picture.png");
  Copy("gradient_w20.bmp", "picture.jpeg");
  Copy("gradient_w20.bmp", "picture");
  Copy("gradient_w20.bmp", "escape.bmp");
  folder.Write("broken.bmp", "BM not really a bitmap");
  const std::string absolute = folder.Path("escape.bmp").string();
  struct Case {
    std::string name;
    int32_t result;
    const char* message;  // the start of the message text, or null
  };
  // An ending of three letters that is not known gives one code; a longer ending, or none, gives
  // another. The path cases point at a file that exists, so their failure comes from the form of
  // the name.
  const Case cases[] = {
      {"nothing.bmp", kGeCantFindFile, "Can't find texture with name nothing.bmp"},
      {"picture.png", kGeUnknownFileExtension, nullptr},
      {"picture.jpeg", kGeStringTooLong, nullptr},
      {"picture", kGeStringTooLong, nullptr},
      {"broken.bmp", kGeCantParseFile, "Error when reading texture file "},
      // Names from data stay inside the asset folders, even where the file exists.
      {"sub/../escape.bmp", kGeCantFindFile, "Can't find texture with name sub/../escape.bmp"},
      {"..\\escape.bmp", kGeCantFindFile, nullptr},
      {absolute, kGeCantFindFile, nullptr},
      {"C:escape.bmp", kGeCantFindFile, nullptr},
  };
  for (const Case& c : cases) {
    geTexture* texture = nullptr;
    EXPECT_EQ(geLoadTexture(c.name.c_str(), &kAsLoaded, &texture), c.result) << c.name;
    // A texture is returned even when loading fails. It is in the table under its name and must be
    // collected for release like the others.
    ASSERT_NE(texture, nullptr);
    textures.push_back(texture);
    EXPECT_EQ(texture->currentImage, nullptr) << c.name;
    if (c.message) {
      const char* text = nullptr;
      geGetErrorText(&text);
      // Searching backwards from position 0 can match only at the start, so this tests a prefix.
      EXPECT_EQ(std::string(text).rfind(c.message, 0), 0u) << text;
    }
  }
  // A later preparation tries the file again.
  Copy("gradient_w20.bmp", "nothing.bmp");
  // Returns the texture whose load failed above, still in the table. The file exists now, so the
  // earlier failure must not have been remembered.
  geTexture* texture = Find("nothing.bmp");
  EXPECT_EQ(gePrepareTexture(texture, &kAsLoaded), kGeNoError);
  EXPECT_NE(texture->currentImage, nullptr);

  const std::string long_name(kGeMaxTextureName + 1, 'a');
  texture = nullptr;
  EXPECT_EQ(geFindOrCreateTexture(long_name.c_str(), &texture), kGeTextureNameTooLong);
  EXPECT_EQ(texture, nullptr);
}

TEST_F(TextureTableTest, ARequestEqualToTheLoadedImageKeepsIt) {
  Copy("gradient_w20.bmp", "gradient.bmp");
  geTexture* texture = nullptr;
  ASSERT_EQ(geLoadTexture("gradient.bmp", &kAsLoaded, &texture), kGeNoError);
  textures.push_back(texture);
  geTextureImage* loaded = texture->currentImage;
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(texture->converted, 0);
  EXPECT_EQ(texture->colourKey, 0);
  // An equal request must keep the same image object, so pointers to it stay valid.
  ASSERT_EQ(gePrepareTexture(texture, &kAsLoaded), kGeNoError);
  EXPECT_EQ(texture->currentImage, loaded);

  ASSERT_EQ(gePrepareTexture(texture, &k565), kGeNoError);
  EXPECT_EQ(texture->converted, 1);
  EXPECT_EQ(texture->currentImage->pixelFormat, 3);
  geTextureImage* image = nullptr;
  geGetTextureImage(texture, &image);
  EXPECT_EQ(image, texture->currentImage);
  // Frees the images but not the texture, which stays usable and is prepared again below.
  ASSERT_EQ(geFreeTextureImages(texture), kGeNoError);
  EXPECT_EQ(texture->converted, 0);
  EXPECT_EQ(texture->currentImage, nullptr);

  geTextureSurfaceRequest nothing = k565;
  nothing.memoryMode = 0;
  ASSERT_EQ(gePrepareTexture(texture, &nothing), kGeNoError);
  EXPECT_EQ(texture->currentImage, nullptr) << "memory mode 0 loads nothing";
  EXPECT_EQ(gePrepareTexture(texture, nullptr), kGeNoError);
}

TEST_F(TextureTableTest, TransparentNamedBmpFilesAreKeyedAndTakeTheAlphaFormat) {
  Copy("leaf_t_.bmp", "leaf_t_.bmp");
  // The same bytes under two names, so only the "_t_" in the name can account for the different
  // formats.
  Copy("leaf_t_.bmp", "leaf.bmp");
  Copy("bands_w20.bmp", "bands_t_.bmp");
  geTexture* keyed = nullptr;
  ASSERT_EQ(geLoadTexture("leaf_t_.bmp", &k565, &keyed), kGeNoError);
  textures.push_back(keyed);
  ASSERT_EQ(keyed->currentImage->pixelFormat, 4);
  EXPECT_EQ(keyed->colourKey, 0) << "the conversion applied it";
  const geTextureImage* image = keyed->currentImage;
  for (int row = 0; row < 8; ++row)
    for (int x = 0; x < 8; ++x) {
      uint16_t value;
      std::memcpy(&value, image->pixels + row * image->pitch + 2 * x, 2);
      // Stored row 0 is the picture's bottom row, hence 7 - row. The key is the first stored
      // pixel, which is picture position (0, 7).
      const bool key = engine_test::Keyed(x, 7 - row) == engine_test::Keyed(0, 7);
      // The top four bits of a 4444 value are alpha. Source and result have the same size, so
      // nothing is averaged and alpha is either 0 or 15.
      ASSERT_EQ(value >> 12, key ? 0 : 15) << x << "," << row;
    }

  geTexture* plain = nullptr;
  ASSERT_EQ(geLoadTexture("leaf.bmp", &k565, &plain), kGeNoError);
  textures.push_back(plain);
  EXPECT_EQ(plain->currentImage->pixelFormat, 3);

  geTexture* paletted = nullptr;
  ASSERT_EQ(geLoadTexture("bands_t_.bmp", &k565, &paletted), kGeNoError);
  textures.push_back(paletted);
  EXPECT_EQ(paletted->currentImage->pixelFormat, 4) << "an 8-bit keyed source takes the alpha format too";
}

TEST_F(TextureTableTest, ReducedDetailHalvesLongSidesAndSquareOnlyTakesTheShorter) {
  Copy("wide.bmp", "wide.bmp");
  geTexture* texture = nullptr;
  geTextureSurfaceRequest request = kAsLoaded;
  // A divisor of 2 shortens the long side and leaves the height of 8. Going back to 1 below does
  // not restore the lost width, because the next preparation starts from this 64 by 8 image.
  request.detailDivisor = 2;
  ASSERT_EQ(geLoadTexture("wide.bmp", &request, &texture), kGeNoError);
  textures.push_back(texture);
  EXPECT_EQ(texture->currentImage->width, 64);
  EXPECT_EQ(texture->currentImage->height, 8);
  // Prepared again, the texture converts the result of its earlier conversion.
  request.detailDivisor = 1;
  request.squareOnly = 1;
  ASSERT_EQ(gePrepareTexture(texture, &request), kGeNoError);
  EXPECT_EQ(texture->currentImage->width, 8);
  EXPECT_EQ(texture->currentImage->height, 8);
}

TEST_F(TextureTableTest, UnnamedTexturesConvertFromTheCallersImageAndKeepIt) {
  int32_t before = 0;
  utGetAllocatedBytes(&before);
  geTextureImageDesc desc{32, 16, 0, nullptr, 6, 1, kGeInMemory, 1, 0, 0, nullptr};
  ASSERT_EQ(geCreateTextureImage(&desc), kGeNoError);
  geTexture* texture = nullptr;
  ASSERT_EQ(geCreateTextureFromImage(desc.image, &texture), kGeNoError);
  // The caller starts with one reference, unlike a named texture, which starts at 0, and the table
  // does not count it.
  EXPECT_EQ(texture->refCount, 1);
  EXPECT_EQ(RegistryCount(), 0);
  char name[33];
  // Filled with 'x' to show that all 33 characters are overwritten with zeros, not just the first.
  std::memset(name, 'x', sizeof name);
  ASSERT_EQ(geGetTextureName(texture, name), kGeNoError);
  EXPECT_EQ(std::string(name, 33), std::string(33, '\0'));

  geTextureSurfaceRequest request = k565;
  ASSERT_EQ(gePrepareTexture(texture, &request), kGeNoError);
  EXPECT_EQ(texture->currentImage->width, 32);
  // The square takes the shorter side of the caller's 32 by 16 image. The earlier 565 conversion
  // is replaced, and the byte count at the end shows that it was freed.
  request.squareOnly = 1;
  ASSERT_EQ(gePrepareTexture(texture, &request), kGeNoError);
  EXPECT_EQ(texture->currentImage->width, 16) << "from the caller's image";
  EXPECT_NE(texture->currentImage, desc.image);

  ASSERT_EQ(geReleaseTexture(texture), kGeNoError);
  EXPECT_EQ(desc.image->width, 32) << "the caller's image stays the caller's";
  geDestroyTextureImage(desc.image);
  int32_t after = 0;
  utGetAllocatedBytes(&after);
  EXPECT_EQ(after, before) << "no conversion was left behind";
}

TEST_F(TextureTableTest, NamesAreCopiedOutUpTo33Characters) {
  const std::string name = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  ASSERT_EQ(name.size(), 40u);
  geTexture* texture = Find(name.c_str());
  char buffer[34] = {};
  // A 33-character name fills its space with no terminating zero, so readers must pass the length.
  // The mark just behind it shows that nothing is written past 33.
  buffer[33] = '!';
  ASSERT_EQ(geGetTextureName(texture, buffer), kGeNoError);
  EXPECT_EQ(std::string(buffer, 33), name.substr(0, 33));
  EXPECT_EQ(buffer[33], '!');
}

TEST_F(TextureTableTest, VideoTwinsNeedASurfaceImage) {
  Copy("gradient_w20.bmp", "gradient.bmp");
  geTexture* texture = nullptr;
  geTextureSurfaceRequest request = k565;
  // Memory mode 3 asks for a second image in video memory. The load reports an error, yet the
  // texture is returned and can be prepared again once there is a display.
  request.memoryMode = 3;
  EXPECT_EQ(geLoadTexture("gradient.bmp", &request, &texture), kGeInternalError) << "an image in memory has no twin";
  textures.push_back(texture);
  EXPECT_EQ(texture->videoImage, nullptr);

  ASSERT_EQ(geCreateCamera(640, 480, nullptr, 1, 1, &camera), kGeNoError);
  request.placement = kGeInSurface;
  ASSERT_EQ(gePrepareTexture(texture, &request), kGeNoError);
  geTextureImage* twin = nullptr;
  ASSERT_EQ(geGetTextureVideoImage(texture, &twin), kGeNoError);
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->memoryKind, 3);
  EXPECT_EQ(twin->width, 20);
  // Freeing the images takes the twin along with the main image.
  geFreeTextureImages(texture);
  EXPECT_EQ(texture->videoImage, nullptr);
}

}  // namespace

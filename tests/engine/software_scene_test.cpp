// The fixture scene through the whole software pipeline: byte-exact against the reviewed golden
// picture, and checked by facts that do not need eyes.
#include <gtest/gtest.h>

#include <memory>

#include "engine_fixture.h"
#include "software_scene.h"
#include "support/golden_png.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
const std::string kGolden = std::string(KORVAN_FIXTURES_DIR) + "/engine/scene_320x240.png";

struct Rgb {
  int r, g, b;
};

Rgb Expand(uint16_t p) {
  const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
  return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2};
}

class SoftwareSceneTest : public engine_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(scene.Build(kWidth, kHeight), kGeNoError) << scene.error;
    scene.ResetStatistics();
    ASSERT_EQ(scene.Render(), kGeNoError);
  }
  // The scene goes before the engine does.
  void TearDown() override {
    holder.reset();
    EngineTest::TearDown();
  }
  Rgb At(int x, int y) const { return Expand(scene.pixels[static_cast<size_t>(y) * kWidth + x]); }
  std::vector<uint8_t> Rgb8() const {
    std::vector<uint8_t> rgb;
    for (uint16_t p : scene.pixels) {
      const Rgb c = Expand(p);
      rgb.insert(rgb.end(), {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b)});
    }
    return rgb;
  }

  std::unique_ptr<software_scene::Scene> holder = std::make_unique<software_scene::Scene>();
  software_scene::Scene& scene = *holder;
};

// KORVAN_WRITE_GOLDEN=1 writes the picture as the new golden file, to be looked at and committed.
TEST_F(SoftwareSceneTest, MatchesTheGoldenPictureByteForByte) {
  test_support::ExpectPngMatchesGolden(kGolden, "scene_320x240.png", kWidth, kHeight, Rgb8());
}

TEST_F(SoftwareSceneTest, TheRenderingRepeatsExactly) {
  const std::vector<uint16_t> first = scene.pixels;
  ASSERT_EQ(scene.Render(), kGeNoError);
  EXPECT_TRUE(first == scene.pixels);
}

TEST_F(SoftwareSceneTest, SkyTerrainCubeAndSpritesAreWhereTheyBelong) {
  const uint16_t sky = (8u << 11) | (25u << 5) | 19u;
  int background = 0;
  for (uint16_t p : scene.pixels) background += p == sky;
  // The terrain and cube fill the lower part of the picture; the sky shows above them.
  EXPECT_GT(background, kWidth * kHeight / 10);
  EXPECT_LT(background, kWidth * kHeight * 3 / 4);
  EXPECT_EQ(scene.pixels[0], sky) << "top-left corner is sky";
  EXPECT_EQ(scene.pixels[kWidth - 1], sky) << "top-right corner is sky";
  // The terrain's stone is brown: more red than blue.
  const Rgb ground = At(kWidth / 2, kHeight * 4 / 5);
  EXPECT_GT(ground.r, ground.b + 20);
  // The cube's checker, lit: a light square in the middle of its front face.
  const Rgb cube = At(160, 90);
  EXPECT_GT(cube.r, 140);
  EXPECT_GT(cube.b, 140);
  // The spark sprite on the left is yellow at its centre, the flame on the right orange.
  const Rgb spark = At(82, 75);
  EXPECT_GT(spark.r, spark.b + 50);
  EXPECT_GT(spark.g, spark.b + 50);
  const Rgb flame = At(244, 100);
  EXPECT_GT(flame.r, flame.g);
  EXPECT_GT(flame.g, flame.b);
  EXPECT_EQ(scene.pixels[75 * kWidth + 60], sky) << "beside the spark";
  // Every pixel was written: nothing is left black from the buffer's zeroes.
  int black = 0;
  for (uint16_t p : scene.pixels) black += p == 0;
  EXPECT_EQ(black, 0);
  const geRenderStats stats = scene.Statistics();
  EXPECT_EQ(stats.word[0].i, 4) << "objects prepared";
  EXPECT_EQ(stats.word[1].i, 4) << "objects drawn";
  EXPECT_GT(stats.word[11].i, 3 + 64 / 2) << "polygons drawn: front cube faces, terrain, sprites";
  EXPECT_GT(stats.word[14].i, kWidth * kHeight / 4) << "pixel area";
}

}  // namespace

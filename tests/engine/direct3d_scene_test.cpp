// The fixture scene through the Direct3D back end on the platform's 3D device, in 2D mode (the
// engine transforms and clips) and in 3D mode (the device transforms): it covers the pixels the
// software back end covers, within one pixel on edges, and matches its reviewed golden picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine_fixture.h"
#include "platform/presenter.h"
#include "software_scene.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr uint16_t kSky = (8u << 11) | (25u << 5) | 19u;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> Rgb8(const std::vector<uint16_t>& pixels) {
  std::vector<uint8_t> rgb;
  for (uint16_t p : pixels) {
    const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    rgb.insert(rgb.end(), {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
                           static_cast<uint8_t>(b << 3 | b >> 2)});
  }
  return rgb;
}

// Pixels covered in one picture whose 3x3 neighbourhood in the other holds no covered pixel:
// coverage differing by more than one pixel at an edge.
int CoverageBeyondOnePixel(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  int far = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (a[static_cast<size_t>(y * kWidth + x)] == kSky) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < kWidth && ny < kHeight && b[static_cast<size_t>(ny * kWidth + nx)] != kSky)
            near = true;
        }
      far += !near;
    }
  return far;
}

class Direct3dSceneTest : public engine_test::EngineTest, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    software.reset();
    direct3d.reset();
    EngineTest::TearDown();
  }
  std::unique_ptr<software_scene::Scene> software = std::make_unique<software_scene::Scene>();
  std::unique_ptr<software_scene::Scene> direct3d = std::make_unique<software_scene::Scene>();
};

TEST_P(Direct3dSceneTest, CoversTheSoftwarePixelsWithinOnePixelAndMatchesItsGolden) {
  const int mode2d = GetParam();
  ASSERT_EQ(software->Build(kWidth, kHeight), kGeNoError) << software->error;
  ASSERT_EQ(software->Render(), kGeNoError);
  ASSERT_EQ(direct3d->Build(kWidth, kHeight, kGeDirect3dRenderer, mode2d), kGeNoError) << direct3d->error;
  ASSERT_EQ(direct3d->Render(), kGeNoError);

  int covered = 0;
  for (uint16_t p : direct3d->pixels) covered += p != kSky;
  EXPECT_GT(covered, kWidth * kHeight / 4) << "terrain, cube and sprites are drawn";
  EXPECT_EQ(CoverageBeyondOnePixel(direct3d->pixels, software->pixels), 0) << "drawn where software draws nothing";
  EXPECT_EQ(CoverageBeyondOnePixel(software->pixels, direct3d->pixels), 0) << "left empty where software draws";
  EXPECT_EQ(direct3d->pixels[0], kSky) << "cleared to the background colour";

  const geRenderStats stats = direct3d->Statistics();
  EXPECT_EQ(stats.word[0].i, 4) << "objects prepared";
  EXPECT_EQ(stats.word[1].i, 4) << "objects drawn";
  EXPECT_GT(stats.word[12].i, 3 + 64 / 2) << "triangles drawn";

  // KORVAN_WRITE_GOLDEN=1 writes the picture as the new golden file, to be looked at and committed.
  const std::string name = mode2d ? "direct3d_2d_320x240.png" : "direct3d_3d_320x240.png";
  const std::string golden = std::string(KORVAN_FIXTURES_DIR "/engine/") + name;
  const std::vector<uint8_t> rgb = Rgb8(direct3d->pixels);
  const std::string actual = ::testing::TempDir() + name;
  ASSERT_TRUE(platform::write_png_rgb(actual.c_str(), kWidth, kHeight, rgb.data()));
  if (std::getenv("KORVAN_WRITE_GOLDEN")) {
    ASSERT_TRUE(platform::write_png_rgb(golden.c_str(), kWidth, kHeight, rgb.data()));
  }
  const std::vector<uint8_t> expected = ReadFile(golden);
  ASSERT_FALSE(expected.empty()) << golden;
  EXPECT_TRUE(ReadFile(actual) == expected) << "the frame differs from " << golden << "; it was written to " << actual;
}

INSTANTIATE_TEST_SUITE_P(BothModes, Direct3dSceneTest, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param ? "Mode2d" : "Mode3d"; });

}  // namespace

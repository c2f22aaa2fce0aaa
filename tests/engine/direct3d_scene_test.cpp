// The fixture scene through the Direct3D back end on the platform's 3D device, in 2D mode (the
// engine transforms and clips) and in 3D mode (the device transforms): it covers the pixels the
// software back end covers, within one pixel on edges, and matches its reviewed golden picture.
#include <gtest/gtest.h>

#include <memory>

#include "engine_fixture.h"
#include "golden_frame.h"
#include "software_scene.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr uint16_t kSky = (8u << 11) | (25u << 5) | 19u;

int CoverageBeyondOnePixel(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  return golden_frame::CoverageBeyondOnePixel(a, b, kWidth, kHeight, kSky);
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

  golden_frame::ExpectGolden(mode2d ? "direct3d_2d_320x240.png" : "direct3d_3d_320x240.png", kWidth, kHeight,
                             direct3d->pixels);
}

INSTANTIATE_TEST_SUITE_P(BothModes, Direct3dSceneTest, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param ? "Mode2d" : "Mode3d"; });

}  // namespace

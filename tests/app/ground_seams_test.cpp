// The ground in the real client under Xvfb, in the scripted world's camp, a valley between slopes:
// the terrain's triangles share their edges, so the sky behind the ground shows through none of
// them. A pixel of the sky's colour standing alone (none of its four neighbours of that colour) is
// the sky seen through a seam; the picture is kept in the build tree for review.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/window_pictures.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;

// The 3D view's rows: the sky along its top, above the valley's slopes; the view down to the
// panels' strip along its foot, and the ground from the middle down.
constexpr int kSeamsSkyRows = 24, kSeamsViewBottom = 330, kSeamsGroundTop = 200;

// The terrain is lit warm (its tiles red and brown): more red than blue.
bool WarmGround(uint32_t c) { return static_cast<int>(c >> 16) > static_cast<int>(c & 0xFF) + 10; }

class GroundSeams : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("ground_seams_test_")); }

  static uint32_t At(const app_test::Picture& p, int x, int y) { return p[static_cast<size_t>(y * kWidth + x)]; }
  // The sky's colour (the fog's, which the sky takes at the horizon): the commonest colour of the
  // view's top rows, and how many of their pixels have it.
  static std::pair<uint32_t, int> Sky(const app_test::Picture& p) {
    std::map<uint32_t, int> count;
    for (int y = 0; y < kSeamsSkyRows; ++y)
      for (int x = 0; x < kWidth; ++x) ++count[At(p, x, y)];
    std::pair<uint32_t, int> most{0, 0};
    for (const auto& [colour, n] : count)
      if (n > most.second) most = {colour, n};
    return most;
  }
  // The view's pixels of the sky's colour none of whose four neighbours has it: the sky seen
  // through a seam of the ground, one pixel wide.
  static int SkyThroughSeams(const app_test::Picture& p, uint32_t sky) {
    int seams = 0;
    for (int y = 1; y < kSeamsViewBottom; ++y)
      for (int x = 1; x + 1 < kWidth; ++x)
        seams += At(p, x, y) == sky && At(p, x - 1, y) != sky && At(p, x + 1, y) != sky && At(p, x, y - 1) != sky &&
                 At(p, x, y + 1) != sky;
    return seams;
  }
  static int GroundPixels(const app_test::Picture& p) {
    int n = 0;
    for (int y = kSeamsGroundTop; y < kSeamsViewBottom; ++y)
      for (int x = 0; x < kWidth; ++x) n += WarmGround(At(p, x, y));
    return n;
  }
};

TEST_F(GroundSeams, UnderXvfbTheSkyShowsThroughNoSeamOfTheGround) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(StartAndArrive());
  // The camp's ground fills most of the view's lower rows once the first frames are shown.
  const int ground = kWidth * (kSeamsViewBottom - kSeamsGroundTop) * 3 / 4;
  const app_test::Picture shot = ShootUntil([&](const app_test::Picture& p) { return GroundPixels(p) > ground; });
  test_support::SavePpm(fs::path(KORVAN_BINARY_DIR) / "app_ground_seams.ppm", shot, kWidth, kHeight);
  const std::string picture = " (picture app_ground_seams.ppm in " + std::string(KORVAN_BINARY_DIR) + ")";
  ASSERT_GT(GroundPixels(shot), ground) << "no ground in view" << picture << "\n" << Log();
  const auto [sky, skyPixels] = Sky(shot);
  ASSERT_GT(skyPixels, kWidth * kSeamsSkyRows / 10) << "no sky above the valley" << picture;
  EXPECT_EQ(SkyThroughSeams(shot, sky), 0) << "the sky through the ground" << picture;
  kill(pid_, SIGTERM);
}

}  // namespace

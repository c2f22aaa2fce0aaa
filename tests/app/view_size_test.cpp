// The view size key in the real client under Xvfb: in the scripted world, with the radar on, each
// press of the shipped view size key (F12) lays the 3D view out smaller; what lay outside the new
// view is painted again (the side picture and the playfield's border), so no part of the earlier,
// larger picture (the radar's yellow grid) stays beside it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/window_pictures.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;

// The playfield's part of the window: the 3D view and the side picture lie in its top 360 rows.
constexpr int kPlayfieldHeight = 360;

bool Yellow(uint32_t c) {
  const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
  return r > 230 && g > 230 && b < 40;
}

struct Box {
  int x, y, width, height;
  bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

class ViewSize : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("view_size_test_")); }

  // The radar's yellow pixels of the playfield inside and outside the box.
  static std::pair<int, int> YellowInAndOut(const app_test::Picture& p, const Box& box) {
    int in = 0, out = 0;
    for (int y = 0; y < kPlayfieldHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (Yellow(p[static_cast<size_t>(y * kWidth + x)])) ++(box.Contains(x, y) ? in : out);
    return {in, out};
  }
  // The pixels of the playfield in the scene's colours inside and outside the box: the red rock
  // and the peach sky (red well above green), where the border and the side picture are
  // green-grey.
  static std::pair<int, int> SceneInAndOut(const app_test::Picture& p, const Box& box) {
    int in = 0, out = 0;
    for (int y = 0; y < kPlayfieldHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t c = p[static_cast<size_t>(y * kWidth + x)];
        const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF);
        if (r > 90 && r > g + 30) ++(box.Contains(x, y) ? in : out);
      }
    return {in, out};
  }
  // The screenshot, kept in the build tree for review.
  static void Keep(const std::string& name, const app_test::Picture& p) {
    test_support::SavePpm(fs::path(KORVAN_BINARY_DIR) / (name + ".ppm"), p, kWidth, kHeight);
  }
};

TEST_F(ViewSize, UnderXvfbAShrunkViewLeavesNoPartOfTheLargerPictureBesideIt) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(StartAndArrive());

  // The radar (R) over the whole 640 by 360 view: its grid builds up to well over 1500 pixels. A
  // loaded machine may miss a press: it is pressed again while no grid shows.
  const Box full{0, 0, 640, 360};
  app_test::Picture shot;
  for (int tries = 0; tries < 6; ++tries) {
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "r"}));
    shot = ShootUntil([&](const app_test::Picture& p) { return YellowInAndOut(p, full).first > 1500; });
    if (YellowInAndOut(shot, full).first > 1500) break;
  }
  Keep("app_view_size_full", shot);
  ASSERT_GT(YellowInAndOut(shot, full).first, 1500) << "no radar grid\n" << Log();

  // The view sizes after the full one, as the key steps through them, and the full view again.
  const Box sizes[] = {{0, 0, 447, 360},   {15, 20, 420, 320}, {30, 40, 380, 280}, {45, 60, 350, 240},
                       {60, 80, 320, 200}, {75, 100, 290, 160}, full};
  int step = 1;
  for (const Box& view : sizes) {
    const std::string name = "app_view_size_" + std::to_string(step++);
    const std::string where = " the view " + std::to_string(view.width) + "x" + std::to_string(view.height) +
                              " (picture " + name + ".ppm in " + KORVAN_BINARY_DIR + ")";
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "F12"}));
    // The new layout is on screen once the scene fills the view (most of it: the HUD's strip
    // and markers lie over it), the radar is drawn inside it, and the playfield outside it shows
    // the border and the side picture with nothing of the scene or the radar.
    auto laid_out = [&](const app_test::Picture& p) {
      const auto [radar_in, radar_out] = YellowInAndOut(p, view);
      const auto [scene_in, scene_out] = SceneInAndOut(p, view);
      return radar_in > 500 && radar_out == 0 && scene_in > view.width * view.height * 3 / 4 && scene_out == 0;
    };
    shot = ShootUntil(laid_out, std::chrono::seconds(60));
    Keep(name, shot);
    ASSERT_GT(YellowInAndOut(shot, view).first, 500) << "no radar inside" << where << "\n" << Log();
    EXPECT_EQ(YellowInAndOut(shot, view).second, 0) << "radar pixels outside" << where;
    EXPECT_GT(SceneInAndOut(shot, view).first, view.width * view.height * 3 / 4) << "the scene inside" << where;
    ASSERT_EQ(SceneInAndOut(shot, view).second, 0) << "pixels of the scene outside" << where;
    // Later frames keep it so.
    for (int frames = 0; frames < 3; ++frames) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      shot = Shoot();
      ASSERT_EQ(shot.size(), static_cast<size_t>(kWidth * kHeight));
      EXPECT_TRUE(laid_out(shot)) << "a later frame of" << where;
    }
  }
  kill(pid_, SIGTERM);
}

}  // namespace

// The avatars on the game screen of the real client under Xvfb, drawn by the software renderer and
// by the Direct3D renderer (the display device the settings choose): bob, ahead of ann, seen from
// her eyes, and ann herself seen from behind in the third-person view, stand whole under both,
// covering the same pixels. The screenshots are kept in the build tree
// (avatar_renderers_<renderer>_<view>.ppm).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/window_pictures.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using app_test::Picture;

bool FullShot(const Picture& p) { return p.size() == static_cast<size_t>(app_test::kWidth * app_test::kHeight); }

constexpr int kViewRows = 340;  // the 3D view, above the control panel

uint32_t PixelOf(const Picture& p, int x, int y) { return p[static_cast<size_t>(y * app_test::kWidth + x)]; }

// The avatars' violet pixels in the 3D view.
int VioletInView(const Picture& p) {
  if (!FullShot(p)) return 0;
  int n = 0;
  for (int y = 0; y < kViewRows; ++y)
    for (int x = 0; x < app_test::kWidth; ++x) n += app_test::Violet(PixelOf(p, x, y));
  return n;
}
// How tall the violet figure stands, in rows.
int FigureRows(const Picture& p) {
  if (!FullShot(p)) return 0;
  int top = -1, bottom = -1;
  for (int y = 0; y < kViewRows; ++y) {
    int n = 0;
    for (int x = 0; x < app_test::kWidth; ++x) n += app_test::Violet(PixelOf(p, x, y));
    if (n < 3) continue;
    if (top < 0) top = y;
    bottom = y;
  }
  return top < 0 ? 0 : bottom - top + 1;
}
// The middle of the violet pixels' bounding box (twice its coordinates, to stay whole).
struct Middle {
  int x2 = 0, y2 = 0;
};
Middle MiddleOf(const Picture& p) {
  int left = app_test::kWidth, right = -1, top = kViewRows, bottom = -1;
  for (int y = 0; y < kViewRows; ++y)
    for (int x = 0; x < app_test::kWidth; ++x)
      if (app_test::Violet(PixelOf(p, x, y))) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  return right < 0 ? Middle{} : Middle{left + right, top + bottom};
}
// The violet pixels of `a` with no violet pixel of `b` within two pixels, the two figures laid
// over each other by the middles of their boxes (the camera of one run may stand a few pixels from
// the other's): parts of the figure one renderer draws where the other draws none.
int VioletApart(const Picture& a, const Picture& b) {
  const Middle ma = MiddleOf(a), mb = MiddleOf(b);
  const int sx = (mb.x2 - ma.x2) / 2, sy = (mb.y2 - ma.y2) / 2;
  int n = 0;
  for (int y = 0; y < kViewRows; ++y)
    for (int x = 0; x < app_test::kWidth; ++x) {
      if (!app_test::Violet(PixelOf(a, x, y))) continue;
      bool near = false;
      for (int dy = -2; dy <= 2 && !near; ++dy)
        for (int dx = -2; dx <= 2 && !near; ++dx) {
          const int bx = x + sx + dx, by = y + sy + dy;
          near = bx >= 0 && by >= 0 && bx < app_test::kWidth && by < kViewRows && app_test::Violet(PixelOf(b, bx, by));
        }
      n += !near;
    }
  return n;
}

// The user's video settings that choose the Direct3D renderer (the display device 1000).
constexpr const char* kDirect3d =
    "  kv_add_property_set video_user_settings {{level high} {hardware_on true} {start_in_main_device true} "
    "{full_screen_width 640} {full_screen_height 480} {display_device 1000}}\n";

class AvatarRenderers : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("avatar_renderers_test_")); }
  static fs::path Keep(const std::string& name, const Picture& p) { return KeepShot("avatar_renderers_" + name, p); }
  // The client logged in with the log-in script's `settings` and arrived; its shots of bob from
  // ann's eyes and of ann from behind (V), named after the renderer.
  void Shots(const std::string& renderer, Picture& first, Picture& third) {
    ASSERT_NO_FATAL_FAILURE(LogInAndArrive());
    ASSERT_NO_FATAL_FAILURE(Focus());
    ASSERT_TRUE(PlayViewUp(ShootUntil(PlayViewUp))) << "no play view\n" << Log();
    // Bob, 900 ahead, some 134 rows tall.
    first = ShootUntil([](const Picture& p) { return FigureRows(p) > 100; });
    Keep(renderer + "_first_person", first);
    // Ann from behind, some 175 rows tall and in front of him.
    third = first;
    for (int presses = 0; presses < 3 && FigureRows(third) <= 160; ++presses) {
      Xdotool({"key", "v"});
      third = ShootUntil([](const Picture& p) { return FigureRows(p) > 160; }, std::chrono::seconds(30));
    }
    const fs::path kept = Keep(renderer + "_third_person", third);
    ASSERT_GT(FigureRows(third), 160) << "no third-person view (picture in " << kept << ")\n" << Log();
  }
};

// The client played twice on one game folder and one scripted world: with the software renderer,
// then with Direct3D. Each figure covers the same pixels under both, give or take two pixels at
// its edges once laid over each other: no part drawn away from the body, none missing from it.
TEST_F(AvatarRenderers, UnderXvfbTheAvatarsStandWholeUnderDirect3dAsUnderSoftware) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
  Picture software[2], direct3d[2];
  ASSERT_NO_FATAL_FAILURE(StartClient(world_.LogInScript()));
  ASSERT_NO_FATAL_FAILURE(Shots("software", software[0], software[1]));
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  if (display_) XCloseDisplay(display_);
  display_ = nullptr;
  Write(root_ / "Korvan.tcl", world_.LogInScript(kDirect3d));
  ASSERT_NO_FATAL_FAILURE(StartClientProcess());
  ASSERT_NO_FATAL_FAILURE(Shots("direct3d", direct3d[0], direct3d[1]));
  ASSERT_NE(Log().find("drawing with the Direct3D renderer"), std::string::npos) << "the second run did not draw with Direct3D\n" << Log();

  for (int view = 0; view < 2; ++view) {
    SCOPED_TRACE(view == 0 ? "bob from ann's eyes" : "ann from behind");
    const int violet = VioletInView(software[view]);
    EXPECT_NEAR(FigureRows(direct3d[view]), FigureRows(software[view]), 4);
    EXPECT_NEAR(VioletInView(direct3d[view]), violet, violet / 8);
    EXPECT_LE(VioletApart(direct3d[view], software[view]), violet / 20) << "parts drawn away from the body";
    EXPECT_LE(VioletApart(software[view], direct3d[view]), violet / 20) << "parts missing from the body";
  }
}

}  // namespace

// The panel views of the game-play screen in the real client under Xvfb, on the built data: the
// world map's globe turns over a night sky, dark with small points of light (never grey bands or
// patches), with each renderer; the help view's scroll bar fills the strip beside its page, so
// nothing of the view shown before stays there. Each view's screenshot is kept in the build tree
// (globe_stars_<renderer>.ppm, help_view_strip.ppm).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/window_pictures.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using app_test::Picture;

// The 3D view beside the world map's panel, under its tab row; the globe stands at the view's
// centre, its rim some 118 pixels from it.
constexpr int kPanelViewLeft = 0, kPanelViewRight = 447, kPanelViewTop = 45, kPanelViewBottom = 330;
constexpr int kGlobeX = 223, kGlobeY = 180, kGlobeClearance = 135;
constexpr int kShotWidth = 640, kShotHeight = 480;

int Brightest(uint32_t c) { return std::max({static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)}); }
bool Dark(uint32_t c) { return Brightest(c) <= 0x30; }
bool Lit(uint32_t c) { return Brightest(c) >= 0x70; }
// The globe's grid lines, pure green.
bool GridGreen(uint32_t c) {
  const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
  return g > 70 && r < 40 && b < 40;
}

bool InBackdrop(int x, int y) {
  const int dx = x - kGlobeX, dy = y - kGlobeY;
  return x >= kPanelViewLeft && x < kPanelViewRight && y >= kPanelViewTop && y < kPanelViewBottom &&
         dx * dx + dy * dy > kGlobeClearance * kGlobeClearance;
}

// What the backdrop around the globe shows: its pixels, the dark ones, the lit ones and the lit
// spots (8-connected runs of lit pixels) with the widest and tallest spot's extent.
struct Backdrop {
  int pixels = 0, dark = 0, lit = 0, spots = 0, widest = 0, tallest = 0;
};

Backdrop Look(const Picture& p) {
  Backdrop b;
  const int width = kShotWidth;
  std::vector<bool> seen(p.size(), false);
  for (int y = kPanelViewTop; y < kPanelViewBottom; ++y)
    for (int x = kPanelViewLeft; x < kPanelViewRight; ++x) {
      if (!InBackdrop(x, y)) continue;
      const uint32_t c = p[static_cast<size_t>(y * width + x)];
      ++b.pixels;
      b.dark += Dark(c);
      b.lit += Lit(c);
      if (!Lit(c) || seen[static_cast<size_t>(y * width + x)]) continue;
      // The spot through this pixel.
      ++b.spots;
      int left = x, right = x, top = y, bottom = y;
      std::vector<std::pair<int, int>> open{{x, y}};
      seen[static_cast<size_t>(y * width + x)] = true;
      while (!open.empty()) {
        const auto [px, py] = open.back();
        open.pop_back();
        left = std::min(left, px), right = std::max(right, px), top = std::min(top, py), bottom = std::max(bottom, py);
        for (int ny = py - 1; ny <= py + 1; ++ny)
          for (int nx = px - 1; nx <= px + 1; ++nx) {
            if (!InBackdrop(nx, ny)) continue;
            const size_t i = static_cast<size_t>(ny * width + nx);
            if (seen[i] || !Lit(p[i])) continue;
            seen[i] = true;
            open.emplace_back(nx, ny);
          }
      }
      b.widest = std::max(b.widest, right - left + 1);
      b.tallest = std::max(b.tallest, bottom - top + 1);
    }
  return b;
}

// The globe view is up: its grid lines cross the view's centre and the ground of the play view
// is gone from the backdrop.
bool GlobeUp(const Picture& p) {
  if (p.size() != static_cast<size_t>(kShotWidth * kShotHeight)) return false;
  int grid = 0, ground = 0;
  for (int y = kPanelViewTop; y < kPanelViewBottom; ++y)
    for (int x = kPanelViewLeft; x < kPanelViewRight; ++x) {
      const uint32_t c = p[static_cast<size_t>(y * kShotWidth + x)];
      if (!InBackdrop(x, y)) grid += GridGreen(c);
      else ground += static_cast<int>(c >> 16) > static_cast<int>(c & 0xFF) + 30;
    }
  return grid > 100 && ground < 500;
}

// The page {0, 0, 438, 360} and the strip of its scroll bar {438, 0, 9, 360}; the mode panel's
// buttons cover the top rows.
constexpr int kStripLeft = 438, kStripRight = 447, kStripTop = 30, kStripBottom = 330;

// The page's own dark blue-grey ground fills its middle.
bool HelpUp(const Picture& p) {
  if (p.size() != static_cast<size_t>(kShotWidth * kShotHeight)) return false;
  int page = 0;
  for (int y = 150; y < 300; ++y)
    for (int x = 100; x < 400; ++x) page += test_support::Near(p[static_cast<size_t>(y * kShotWidth + x)], 0x101820, 8);
  return page > 300 * 150 * 9 / 10;
}

// The play view's ground and sky: red well above blue.
bool Scene(uint32_t c) { return static_cast<int>(c >> 16) > static_cast<int>(c & 0xFF) + 30; }

struct Renderer {
  const char* name;
  const char* settings;  // Korvan.tcl lines that choose it
};

class PanelViews : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("panel_views_test_")); }
  // The client, with the Korvan.tcl lines `settings`, logged in to the scripted world and
  // arrived, its play view up, the keyboard's focus on its window.
  void Arrive(const std::string& settings) {
    ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
    ASSERT_TRUE(x_.Start("640x480x24"));
    Write(root_ / "Korvan.tcl", world_.LogInScript(settings));
    ASSERT_NO_FATAL_FAILURE(StartClientProcess());
    ASSERT_NO_FATAL_FAILURE(LogInAndArrive());
    for (const std::string& m : world_.WorldMap()) ASSERT_TRUE(world_.peer.SendMessage("manager", m));
    ASSERT_NO_FATAL_FAILURE(Focus());
    ASSERT_TRUE(PlayViewUp(ShootUntil(PlayViewUp))) << "no play view\n" << Log();
  }
  // Presses the key until the view is up (a loaded machine may miss a press); the last shot.
  Picture PressUntil(const char* key, bool (*up)(const Picture&)) {
    Picture shot;
    for (int presses = 0; presses < 8 && !up(shot); ++presses) {
      Xdotool({"key", key});
      shot = ShootUntil(up, std::chrono::seconds(10));
    }
    return shot;
  }
};

class GlobeStars : public PanelViews, public ::testing::WithParamInterface<Renderer> {};

TEST_P(GlobeStars, UnderXvfbTheGlobeTurnsOverSmallStarsOnADarkSky) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive(GetParam().settings));
  // The map key opens the world map and steps through its levels to the globe.
  const Picture shot = PressUntil("m", GlobeUp);
  const fs::path kept = fs::path(KORVAN_BINARY_DIR) / (std::string("globe_stars_") + GetParam().name + ".ppm");
  test_support::SavePpm(kept, shot, kShotWidth, kShotHeight);
  ASSERT_TRUE(GlobeUp(shot)) << "no globe (picture in " << kept << ")\n" << Log();

  // The sky around the globe is dark, with stars: a few hundred single points of light (a star
  // of the backdrop's picture covers a pixel or two), never bands or patches of grey.
  const Backdrop sky = Look(shot);
  ASSERT_GT(sky.pixels, 40000);
  EXPECT_GE(sky.dark, sky.pixels * 9 / 10) << "the sky is not dark (picture in " << kept << ")";
  EXPECT_GE(sky.spots, 100) << "too few stars (picture in " << kept << ")";
  EXPECT_LE(sky.widest, 4) << "stars drawn as patches or bands (picture in " << kept << ")";
  EXPECT_LE(sky.tallest, 4) << "stars drawn as patches or bands (picture in " << kept << ")";
  EXPECT_EQ(MissingArt(), "");
}

TEST_F(PanelViews, UnderXvfbTheScrollBarFillsTheStripBesideThePage) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive(""));
  Picture shot = PressUntil("F1", HelpUp);
  const fs::path kept = fs::path(KORVAN_BINARY_DIR) / "help_view_strip.ppm";
  test_support::SavePpm(kept, shot, kShotWidth, kShotHeight);
  ASSERT_TRUE(HelpUp(shot)) << "no help page (picture in " << kept << ")\n" << Log();

  int scene = 0;
  for (int y = kStripTop; y < kStripBottom; ++y)
    for (int x = kStripLeft; x < kStripRight; ++x) scene += Scene(shot[static_cast<size_t>(y * kShotWidth + x)]);
  EXPECT_EQ(scene, 0) << "the play view still shows beside the page (picture in " << kept << ")";
  EXPECT_EQ(MissingArt(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Renderers, GlobeStars,
    ::testing::Values(Renderer{"software", ""},
                      Renderer{"hardware",
                               "  kv_add_property_set video_user_settings {{level high} {hardware_on true} "
                               "{start_in_main_device true} {full_screen_width 640} {full_screen_height 480} "
                               "{display_device 1000}}\n"}),
    [](const ::testing::TestParamInfo<Renderer>& info) { return std::string(info.param.name); });

}  // namespace

// The panel views of the game-play screen in the real client under Xvfb, on the built data: the
// world map's globe turns over a night sky, dark with small points of light (never grey bands or
// patches), with each renderer; the help view's scroll bar fills the strip beside its page, so
// nothing of the view shown before stays there; a click on each of the mode panel's buttons switches
// the view. Each view's screenshot is kept in the build tree (globe_stars_<renderer>.ppm,
// help_view_strip.ppm, mode_panel_<step>.ppm).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/built_art.h"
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

// The mode panel's green ground fills the top rows of the views that show it.
bool ModePanelShown(const Picture& p) {
  if (p.size() != static_cast<size_t>(kShotWidth * kShotHeight)) return false;
  int panel = 0;
  for (int y = 2; y < 14; ++y)
    for (int x = 0; x < 440; ++x) panel += test_support::Near(p[static_cast<size_t>(y * kShotWidth + x)], 0x316952, 8);
  return panel > 1500;
}

// Whether the mode panel's own ground, below its buttons (rows 16 to 24, x 95 to 434, where the
// two strips' grounds differ most), comes from `strip` rather than `other`: nine in ten of its
// pixels nearer to the strip's normal band (from row 33 of the strip) than to the other's.
int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift <= 16; shift += 8)
    d += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
  return d;
}
bool PanelGroundFrom(const Picture& p, const app_test::Art& strip, const app_test::Art& other) {
  if (p.size() != static_cast<size_t>(kShotWidth * kShotHeight)) return false;
  int nearer = 0, pixels = 0;
  for (int y = 16; y < 25; ++y)
    for (int x = 95; x < 435; ++x, ++pixels) {
      const uint32_t c = p[static_cast<size_t>(y * kShotWidth + x)];
      nearer += Distance(c, strip.At(x, 33 + y)) < Distance(c, other.At(x, 33 + y));
    }
  return nearer * 10 >= pixels * 9;
}
// The help pages come with the mode panel; the inventory pages of a player on foot without it.
bool HelpWithPanel(const Picture& p) { return HelpUp(p) && ModePanelShown(p); }
bool InventoryUp(const Picture& p) { return HelpUp(p) && !ModePanelShown(p); }
// The market's own dark green ground fills the middle of the view.
bool MarketUp(const Picture& p) {
  if (p.size() != static_cast<size_t>(kShotWidth * kShotHeight)) return false;
  int market = 0;
  for (int y = 150; y < 300; ++y)
    for (int x = 100; x < 400; ++x) {
      const uint32_t c = p[static_cast<size_t>(y * kShotWidth + x)];
      market += test_support::Near(c, 0x183831, 8) || test_support::Near(c, 0x183429, 8);
    }
  return market > 300 * 150 / 2 && ModePanelShown(p);
}
// The world map at its sector level: the globe and its starry sky gone, the map's panel still there.
bool SectorUp(const Picture& p) {
  if (p.size() != static_cast<size_t>(kShotWidth * kShotHeight) || GlobeUp(p)) return false;
  int dark = 0;
  for (int y = kPanelViewTop; y < kPanelViewBottom; ++y)
    for (int x = kPanelViewLeft; x < kPanelViewRight; ++x) dark += Dark(p[static_cast<size_t>(y * kShotWidth + x)]);
  return dark < (kPanelViewRight - kPanelViewLeft) * (kPanelViewBottom - kPanelViewTop) / 2 && ModePanelShown(p);
}

// The world map panel's title, one row of the title art a level (QUADRANT, SECTOR, CAMP): three
// cells of 108 by 12, drawn at (11, 40) of the panel (x 447 on). A level's title is told by its
// letters: the pixels of its cell that differ from another cell.
class MapTitles {
 public:
  MapTitles() : art_(app_test::Art::Read("view_header.bmp", 108, 36)) {}
  bool Shows(const Picture& shot, int level) const {
    return shot.size() == static_cast<size_t>(kShotWidth * kShotHeight) &&
           art_.ShownIn100(shot, kTitleX, kTitleY - 12 * level, Letters(level)) >= 90;
  }

 private:
  static constexpr int kTitleX = 447 + 11, kTitleY = 40;
  std::vector<std::pair<int, int>> Letters(int level) const {
    std::vector<std::pair<int, int>> points;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 108; ++x)
        for (int other = 0; other < 3; ++other)
          if (other != level && !test_support::Near(art_.At(x, 12 * level + y), art_.At(x, 12 * other + y), 40)) {
            points.emplace_back(x, 12 * level + y);
            break;
          }
    return points;
  }
  app_test::Art art_;
};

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
  // The camp view: the play view under the mode panel; the playfield: the play view alone.
  static bool CampUp(const Picture& p) { return PlayViewUp(p) && ModePanelShown(p); }
  static bool PlayfieldAlone(const Picture& p) { return PlayViewUp(p) && !ModePanelShown(p); }
  // Clicks at (x, y) until the view is up (up to three clicks, each awaited long enough that a
  // loaded machine has shown what it did); the last shot.
  Picture ClickUntil(int x, int y, bool (*up)(const Picture&)) {
    Picture shot;
    for (int clicks = 0; clicks < 3 && !up(shot); ++clicks) {
      ClickAt(x, y);
      shot = ShootUntil(up, std::chrono::seconds(30));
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

// The mode panel's six buttons, clicked as a player clicks them, each from a view that shows the
// panel: the world map (its globe and, at the sector level, its full-size map lie under the panel),
// the help pages, the market window and the camp view. Each click switches the view; the world
// map's button, clicked in the map, steps to the map's next level. The screenshots are kept in the
// build tree (mode_panel_<step>.ppm).
TEST_F(PanelViews, UnderXvfbAClickOnEachModeButtonSwitchesTheView) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive(""));
  auto keep = [&](const std::string& step, const Picture& shot) {
    const fs::path kept = fs::path(KORVAN_BINARY_DIR) / ("mode_panel_" + step + ".ppm");
    test_support::SavePpm(kept, shot, kShotWidth, kShotHeight);
    return kept;
  };
  // F3: the camp view, with the panel over the playfield.
  Picture shot = PressUntil("F3", CampUp);
  ASSERT_TRUE(CampUp(shot)) << "no camp view (picture in " << keep("camp_key", shot) << ")\n" << Log();
  keep("camp_key", shot);

  // The buttons' centres: VIEW (12, 0, 52, 29), then the five 68 by 16 from x 91 on.
  struct Click {
    const char* step;
    int x, y;
    bool (*up)(const Picture&);
  };
  const Click clicks[] = {
      {"world", 193, 8, GlobeUp},        {"help", 408, 8, HelpWithPanel}, {"market", 335, 8, MarketUp},
      {"camp", 125, 8, CampUp},          {"world_again", 193, 8, GlobeUp}, {"sector", 193, 8, SectorUp},
      {"items", 264, 8, InventoryUp},
  };
  for (const Click& click : clicks) {
    shot = ClickUntil(click.x, click.y, click.up);
    const fs::path kept = keep(click.step, shot);
    ASSERT_TRUE(click.up(shot)) << "the click for " << click.step << " switched nothing (picture in " << kept
                                << ")\n" << Log();
  }
  // From the inventory page Escape goes back to the playfield; the camp view's VIEW button does too.
  shot = PressUntil("Escape", PlayfieldAlone);
  ASSERT_TRUE(PlayfieldAlone(shot)) << "no playfield (picture in " << keep("escape", shot) << ")";
  shot = PressUntil("F3", CampUp);
  ASSERT_TRUE(CampUp(shot)) << "no camp view (picture in " << keep("camp_again", shot) << ")";
  shot = ClickUntil(38, 14, PlayfieldAlone);
  const fs::path kept = keep("view", shot);
  EXPECT_TRUE(PlayfieldAlone(shot)) << "the view button switched nothing (picture in " << kept << ")";
  EXPECT_EQ(MissingArt(), "");
}

// The world map's panel, level by level as the WORLD button steps through them: its title is the
// level's row of the title art (QUADRANT over the globe, SECTOR over the sectors' map, CAMP over
// the camps'), and at the camp level the selected camp's data shows whole, its last row ("Age of
// camp") above the camp-marks bar. The screenshots are kept in the build tree
// (world_map_level_<n>.ppm).
TEST_F(PanelViews, UnderXvfbTheWorldMapsPanelTitlesEachLevelAndShowsTheCampDataWhole) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  KORVAN_REQUIRE_TOOL(test_support::HaveImageMagickConvert(), "ImageMagick");
  ASSERT_NO_FATAL_FAILURE(Arrive(""));
  const MapTitles titles;
  auto titled = [&](const Picture& shot, int level) { return titles.Shows(shot, level); };
  // From the camp view, whose mode panel holds the WORLD button.
  Picture shot = PressUntil("F3", CampUp);
  ASSERT_TRUE(CampUp(shot)) << "no camp view\n" << Log();
  for (int level = 0; level < 3; ++level) {
    for (int clicks = 0; clicks < 3 && !titled(shot, level); ++clicks) {
      ClickAt(193, 8);
      shot = ShootUntil([&](const Picture& p) { return titled(p, level); }, std::chrono::seconds(30));
    }
    const fs::path kept = fs::path(KORVAN_BINARY_DIR) / ("world_map_level_" + std::to_string(level) + ".ppm");
    test_support::SavePpm(kept, shot, kShotWidth, kShotHeight);
    ASSERT_TRUE(titled(shot, level)) << "level " << level << " is not titled by its row of the art (picture in "
                                     << kept << ")\n" << Log();
  }
  // The camp data's labels (0x7BC87B) at the panel's left margin: the last row's letters stand
  // whole above the camp-marks bar (its handle's top at 206 of the panel), a clear row between
  // them, and as tall as the other rows' letters (7 rows or more).
  std::vector<bool> label(206, false);
  for (int y = 150; y < 206; ++y)
    for (int x = 447 + 11; x < 447 + 77; ++x)
      if (test_support::Near(shot[static_cast<size_t>(y * kShotWidth + x)], 0x7BC87B, 24)) label[static_cast<size_t>(y)] = true;
  int bottom = 205;
  while (bottom > 150 && !label[static_cast<size_t>(bottom)]) --bottom;
  int top = bottom;
  while (top > 150 && label[static_cast<size_t>(top - 1)]) --top;
  EXPECT_LT(bottom, 205) << "the last camp data row runs under the camp-marks bar";
  EXPECT_GE(bottom - top + 1, 7) << "the last camp data row is cut (rows " << top << " to " << bottom << ")";
  EXPECT_EQ(MissingArt(), "");
}

// The mode panel's ground follows the world map's level as the map key steps through the levels
// from the playfield: the camp strip at the quadrant level (the globe), the plain strip at the
// sector and camp levels, and the camp strip again when the key comes back round to the globe.
// The screenshots are kept in the build tree (mode_strip_<step>.ppm).
TEST_F(PanelViews, UnderXvfbTheModePanelShowsTheCampStripAtTheWorldMapsQuadrantLevel) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  KORVAN_REQUIRE_TOOL(test_support::HaveImageMagickConvert(), "ImageMagick");
  ASSERT_NO_FATAL_FAILURE(Arrive(""));
  const MapTitles titles;
  const app_test::Art plain = app_test::Art::Read("buttons.bmp", 448, 99);
  const app_test::Art camp = app_test::Art::Read("nc_buttons.bmp", 448, 99);
  const struct {
    int level;
    bool camp_strip;
  } steps[] = {{0, true}, {1, false}, {2, false}, {0, true}};
  Picture shot;
  for (size_t i = 0; i < std::size(steps); ++i) {
    const int level = steps[i].level;
    const app_test::Art& strip = steps[i].camp_strip ? camp : plain;
    const app_test::Art& other = steps[i].camp_strip ? plain : camp;
    auto up = [&](const Picture& p) { return titles.Shows(p, level) && PanelGroundFrom(p, strip, other); };
    // One press a level; a press a loaded machine missed is made again.
    for (int presses = 0; presses < 4 && !up(shot); ++presses) {
      Xdotool({"key", "m"});
      shot = ShootUntil(up, std::chrono::seconds(20));
    }
    const fs::path kept = fs::path(KORVAN_BINARY_DIR) / ("mode_strip_" + std::to_string(i) + ".ppm");
    test_support::SavePpm(kept, shot, kShotWidth, kShotHeight);
    ASSERT_TRUE(titles.Shows(shot, level)) << "no level " << level << " (picture in " << kept << ")\n" << Log();
    EXPECT_TRUE(PanelGroundFrom(shot, strip, other))
        << "level " << level << ": the mode panel is not on "
        << (steps[i].camp_strip ? "art\\nc_buttons.bmp" : "art\\buttons.bmp") << " (picture in " << kept << ")";
  }
  // The keys still work: F3 leaves the map for the camp view, under the plain strip.
  shot = PressUntil("F3", CampUp);
  EXPECT_TRUE(CampUp(shot)) << "no camp view after the map\n" << Log();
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

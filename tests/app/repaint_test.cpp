// What the real client leaves on screen after something drawn over the interface goes, under
// Xvfb in the scripted world: a list window shut with Backspace leaves nothing over the player's
// status panel; the border around a reduced view (F12) shows nothing of the pointer that crossed
// it nor of the options page that lay over it; the help view shows its page's first line below
// the mode panel, and the first-person help page (from the options window's HELP, or a newbie's
// help button) its first line at the top with nothing over it; the options window, however it
// closes, leaves nothing of itself over the help pages, the world map or the market opened behind
// it. The screenshots are kept in <build>/repaint_screens for a person to look at.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/window_pictures.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using test_support::Near;
using test_support::Picture;

struct Area {
  int x, y, width, height;
  bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

uint32_t At(const Picture& p, int x, int y) { return p[static_cast<size_t>(y * app_test::kWidth + x)]; }

// The pixels of `area` (less `hole`) that differ between two screenshots.
int Differing(const Picture& a, const Picture& b, const Area& area, const Area& hole = Area{0, 0, 0, 0}) {
  if (a.size() != b.size() || a.size() != static_cast<size_t>(app_test::kWidth * app_test::kHeight)) return -1;
  int n = 0;
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x)
      if (!hole.Contains(x, y)) n += !Near(At(a, x, y), At(b, x, y));
  return n;
}

class Repaint : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeFolders("repaint_test_"));
    shots_ = fs::path(KORVAN_BINARY_DIR) / "repaint_screens";
    fs::create_directories(shots_);
  }
  void Keep(const std::string& name, const Picture& p) {
    test_support::SavePpm(shots_ / (name + ".ppm"), p, kWidth, kHeight);
  }
  // The client in the scripted world with its pointer moved by warping, as in the relative mode
  // the game screen takes it, and the play view up.
  // A newbie arrives with the help system on: the newbie help button stands on the playfield.
  // `settings`: lines of the player's script after the log-in's (his video settings).
  void Arrive(bool newbie = false, const std::string& settings = "") {
    KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
    KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
    ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
    ASSERT_NO_FATAL_FAILURE(StartClient(world_.LogInScript() + settings, {"SDL_MOUSE_RELATIVE_MODE_WARP=1"}));
    ASSERT_NO_FATAL_FAILURE(LogInAndArrive(newbie));
    ASSERT_NO_FATAL_FAILURE(Focus());
    ASSERT_TRUE(PlayViewUp(ShootUntil(PlayViewUp))) << Log();
  }
  // One step of the pointer as the client sees it: a motion away from the window's centre, to
  // which the client warps the pointer back once it has taken it.
  void Step(int dx, int dy) {
    const Window w = GameWindow();
    Xdotool({"mousemove", "--window", std::to_string(w), std::to_string(kWidth / 2 + dx), std::to_string(kHeight / 2 + dy)});
    for (int waited = 0; waited < 10000; waited += 20) {
      Window root, child;
      int rx, ry, x, y;
      unsigned mask;
      if (XQueryPointer(display_, w, &root, &child, &rx, &ry, &x, &y, &mask) && std::abs(x - kWidth / 2) <= 1 &&
          std::abs(y - kHeight / 2) <= 1)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // The pointer to the screen's point (x, y), from the top-left corner it is first pushed into.
  void PointTo(int x, int y) {
    for (int i = 0; i < 3; ++i) Step(-kWidth / 2, -kHeight / 2);
    pointer_x_ = pointer_y_ = 0;
    GlideTo(x, y);
  }
  // The pointer from where PointTo or GlideTo left it straight to the point (x, y), in steps that
  // stay between the two points: it touches no edge of the screen on its way, where a view that
  // scrolls at the edges (the camp view) would move on for as long as a loaded machine's frames
  // last.
  void GlideTo(int x, int y) {
    while (pointer_x_ != x || pointer_y_ != y) {
      const int dx = std::clamp(x - pointer_x_, -300, 300), dy = std::clamp(y - pointer_y_, -200, 200);
      Step(dx, dy);
      pointer_x_ += dx;
      pointer_y_ += dy;
    }
  }
  void Click(int x, int y) {
    PointTo(x, y);
    Xdotool({"click", "1"});
  }
  // A click at the point, the pointer gliding there from where it was.
  void GlideAndClick(int x, int y) {
    GlideTo(x, y);
    Xdotool({"click", "1"});
  }
  // Presses the key (again, while a loaded machine missed it) until the screen passes the test.
  Picture PressUntil(const char* key, const std::function<bool(const Picture&)>& test) {
    Picture shot;
    for (int tries = 0; tries < 4; ++tries) {
      Xdotool({"key", key});
      shot = ShootUntil(test, std::chrono::seconds(15));
      if (test(shot)) break;
    }
    return shot;
  }

  // The first-person help page `help` (kept as `name`), then Escape back to the playfield.
  void ExpectFirstPersonHelpPageLeftByEscape(const std::string& name, const Picture& help);

  fs::path shots_;
  int pointer_x_ = 0, pointer_y_ = 0;  // where PointTo or GlideTo left the pointer
};

// The open list window: most of the PDA column above the strip in the window's dark green, where
// the 3D view shows the warm ground.
bool ListOpen(const Picture& p) {
  if (p.size() != static_cast<size_t>(app_test::kWidth * app_test::kHeight)) return false;
  int green = 0, all = 0;
  for (int y = 240; y < 320; ++y)
    for (int x = 455; x < 635; ++x, ++all) {
      const uint32_t c = At(p, x, y);
      const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
      green += r < 40 && g < 80 && b < 70 && g >= r;
    }
  return green * 10 > all * 6;
}

TEST_F(Repaint, UnderXvfbAListShutWithBackspaceLeavesNothingOverTheStatusPanel) {
  ASSERT_NO_FATAL_FAILURE(Arrive());
  // The player's status panel beside the strip, where a shut window's title and command pictures
  // would land: its name, health bar and counts hold still.
  const Area status{462, 364, 176, 34};
  // Once the panel has settled after the arrival: two shots a moment apart agree on it.
  Picture before = Shoot();
  for (int tries = 0; tries < 50; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Picture next = Shoot();
    const bool settled = Differing(before, next, status) == 0;
    before = next;
    if (settled) break;
  }
  Keep("list_before", before);

  const Picture open = PressUntil("F7", ListOpen);
  Keep("list_open", open);
  ASSERT_TRUE(ListOpen(open)) << "the weapons list did not open\n" << Log();

  // Backspace shuts the list: the window slides down into the strip and goes.
  const Picture shut = PressUntil("BackSpace", [](const Picture& p) { return p.size() > 0 && !ListOpen(p); });
  ASSERT_FALSE(ListOpen(shut)) << "Backspace did not shut the list";
  const Picture after = ShootUntil([&](const Picture& p) { return Differing(before, p, status) == 0; });
  Keep("list_shut", after);
  EXPECT_EQ(Differing(before, after, status), 0)
      << "the status panel after the list was shut differs from before it opened (list_before.ppm and "
         "list_shut.ppm in "
      << shots_ << ")";
  kill(pid_, SIGTERM);
}

TEST_F(Repaint, UnderXvfbTheBorderOfAReducedViewKeepsNothingOfThePointerOrAnOptionsPage) {
  ASSERT_NO_FATAL_FAILURE(Arrive());
  // Two presses of F12: the 3D view at (15, 20, 420, 320), the border around it within the
  // panel view (0, 0, 447, 360) above the strip at 332, the side picture beside it.
  const Area panel{0, 0, 447, 332}, view{15, 20, 420, 320};
  auto reduced = [&](const Picture& p) {
    if (p.size() != static_cast<size_t>(kWidth * kHeight)) return false;
    // The border's green-grey along the top band and down the left one, where the full view
    // showed the warm sky and ground.
    int border = 0;
    for (int x = 20; x < 430; ++x) border += At(p, x, 10) >> 16 < ((At(p, x, 10) >> 8) & 0xFF);
    for (int y = 30; y < 320; ++y) border += At(p, 7, y) >> 16 < ((At(p, 7, y) >> 8) & 0xFF);
    return border > 650;
  };
  Xdotool({"key", "F12"});
  Xdotool({"key", "F12"});
  Picture before = ShootUntil(reduced, std::chrono::seconds(60));
  ASSERT_TRUE(reduced(before)) << "no reduced view\n" << Log();
  // The pointer, free over the view, put inside the view for the reference shot.
  PointTo(200, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  before = Shoot();
  Keep("border_before", before);

  // The pointer along the top band and down the left band, then back inside the view.
  PointTo(0, 8);
  for (int x = 0; x < 440; x += 40) Step(40, 0);
  PointTo(5, 0);
  for (int y = 0; y < 340; y += 40) Step(0, 40);
  PointTo(200, 200);
  Picture after = ShootUntil([&](const Picture& p) { return Differing(before, p, panel, view) == 0; });
  Keep("border_after_pointer", after);
  EXPECT_EQ(Differing(before, after, panel, view), 0)
      << "the border keeps pixels of the pointer (border_before.ppm, border_after_pointer.ppm in " << shots_ << ")";

  // The options window (Escape) and its video page, which lies over the border's right and bottom
  // bands; Cancel goes back to the main page and Escape closes the window.
  auto video_page = [&](const Picture& p) {
    return Differing(before, p, Area{436, 100, 10, 200}) > 1000;
  };
  auto closed = [&](const Picture& p) { return Differing(before, p, panel, view) == 0; };
  Picture page;
  for (int tries = 0; tries < 3 && !video_page(page); ++tries) {
    Xdotool({"key", "Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Click(298, 137);
    page = ShootUntil(video_page, std::chrono::seconds(10));
  }
  Keep("border_video_page", page);
  ASSERT_TRUE(video_page(page)) << "no video page over the border\n" << Log();
  Click(433, 317);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Xdotool({"key", "Escape"});
  PointTo(200, 200);
  after = ShootUntil(closed);
  Keep("border_after_options", after);
  EXPECT_EQ(Differing(before, after, panel, view), 0)
      << "the border keeps pixels of the options page (border_before.ppm, border_after_options.ppm in " << shots_
      << ")";
  kill(pid_, SIGTERM);
}

// The views the options window lets the game open behind it (its keys that no page takes reach the
// game): each one's key, the area of its own picture that holds still, and the test that it shows
// around the options window.
struct VIEW_BEHIND {
  const char* key;
  Area still;
  std::function<bool(const Picture&)> shown;
};
int CountNear(const Picture& p, const Area& a, uint32_t colour, int within) {
  int n = 0;
  for (int y = a.y; y < a.y + a.height; ++y)
    for (int x = a.x; x < a.x + a.width; ++x) n += Near(At(p, x, y), colour, within);
  return n;
}
// The help page's dark blue below the options window's main page; the world map's amber caption
// over its panel; the market's amber SELL JITTERS caption.
bool HelpBehind(const Picture& p) { return CountNear(p, Area{0, 230, 430, 90}, 0x101820, 8) > 430 * 90 * 7 / 10; }
bool MapBehind(const Picture& p) { return CountNear(p, Area{480, 40, 80, 10}, 0xE8B840, 24) > 60; }
bool MarketBehind(const Picture& p) { return CountNear(p, Area{497, 103, 72, 7}, 0xE8B840, 24) > 40; }

// Escape opens the options window on the playfield, and a view's key then opens the view behind
// it: the help pages (F1), the world map (M) or the market (B). However the window goes (its CLOSE,
// Escape, the video page's CANCEL back to the main page, the exit question's CANCEL back to the
// main page), what it covered shows the view as the view shows itself alone; the client's own
// repaint, with no key pressed between. Escape then leads back to the playfield for the next round.
TEST_F(Repaint, UnderXvfbTheOptionsWindowLeavesNothingOverTheViewOpenedBehindItHoweverItCloses) {
  ASSERT_NO_FATAL_FAILURE(Arrive());
  const VIEW_BEHIND views[] = {
      {"F1", Area{0, 0, 438, 320}, HelpBehind},
      {"m", Area{450, 40, 185, 280}, MapBehind},
      {"b", Area{0, 40, 640, 290}, MarketBehind},
  };
  // The options window's main page; the pages that the main page's VIDEO and EXIT open, each left
  // by its CANCEL.
  const Area main_page{229, 111, 140, 111};
  struct CLOSING {
    const char* name;
    // The page opened over the main page, the click that opens it and the click that goes back
    // (none when the window closes from the main page at once).
    Area page;
    std::vector<std::pair<int, int>> away_and_back;
    std::function<void()> close;
  };
  const CLOSING closings[] = {
      {"close", Area{}, {}, [&] { Click(343, 206); }},
      {"escape", Area{}, {}, [&] { Xdotool({"key", "Escape"}); }},
      {"video_cancel", Area{95, 20, 411, 314}, {{299, 137}, {433, 317}}, [&] { Click(343, 206); }},
      {"exit_cancel", Area{214, 111, 200, 143}, {{258, 206}, {344, 238}}, [&] { Xdotool({"key", "Escape"}); }},
  };
  // Where the pointer rests for every picture compared: beside the comm panel's lists.
  constexpr int kRestX = 4, kRestY = 470;
  for (const VIEW_BEHIND& view : views) {
    SCOPED_TRACE(view.key);
    const std::string name = std::string("options_over_") + view.key;
    // The view alone, holding still with the pointer at rest; then back to the playfield.
    Picture alone = PressUntil(view.key, view.shown);
    ASSERT_TRUE(view.shown(alone)) << "no view\n" << Log();
    PointTo(kRestX, kRestY);
    alone = ShootStill(alone, view.still.x, view.still.y, view.still.width, view.still.height);
    Keep(name + "_alone", alone);
    ASSERT_TRUE(PlayViewUp(PressUntil("Escape", [](const Picture& p) { return PlayViewUp(p); })));

    for (const CLOSING& closing : closings) {
      SCOPED_TRACE(closing.name);
      const std::string step = name + "_" + closing.name;
      const int opened = CountInLog("Enter Options");
      Xdotool({"key", "Escape"});
      ASSERT_TRUE(WaitForMore("Enter Options", opened, 20000)) << "Escape opened no options window\n" << Log();
      const Picture behind = PressUntil(view.key, view.shown);
      Keep(step + "_behind", behind);
      ASSERT_TRUE(view.shown(behind)) << "no view behind the options window\n" << Log();
      if (!closing.away_and_back.empty()) {
        // A page over the main page, then back: the page's area beside the main page shows the view.
        const Area beside = closing.page;
        auto page_shown = [&](const Picture& p) {
          return Differing(behind, p, beside, main_page) > (beside.width * beside.height - 140 * 111) / 4;
        };
        Picture page;
        for (int tries = 0; tries < 3 && !page_shown(page); ++tries) {
          Click(closing.away_and_back[0].first, closing.away_and_back[0].second);
          page = ShootUntil(page_shown, std::chrono::seconds(10));
        }
        Keep(step + "_page", page);
        ASSERT_TRUE(page_shown(page)) << "no page over the main page\n" << Log();
        Click(closing.away_and_back[1].first, closing.away_and_back[1].second);
        PointTo(kRestX, kRestY);
        const Picture back =
            ShootUntil([&](const Picture& p) { return Differing(alone, p, view.still, main_page) == 0; });
        Keep(step + "_main_page", back);
        EXPECT_EQ(Differing(alone, back, view.still, main_page), 0)
            << "the page left a picture of itself beside the main page (" << step << "_main_page.ppm in " << shots_
            << ")";
      }
      const int closed = CountInLog("Exit Options");
      closing.close();
      ASSERT_TRUE(WaitForMore("Exit Options", closed, 20000)) << "the options window stays open\n" << Log();
      PointTo(kRestX, kRestY);
      const Picture after = ShootUntil([&](const Picture& p) { return Differing(alone, p, view.still) == 0; });
      Keep(step + "_closed", after);
      EXPECT_EQ(Differing(alone, after, view.still), 0)
          << "the options window left a picture of itself over the view (" << name << "_alone.ppm and " << step
          << "_closed.ppm in " << shots_ << ")";
      ASSERT_TRUE(PlayViewUp(PressUntil("Escape", [](const Picture& p) { return PlayViewUp(p); })))
          << "Escape led back to no playfield\n" << Log();
    }
  }
  kill(pid_, SIGTERM);
}

// With the Direct3D renderer the camp view (F3) draws its ground out to its own far clipping,
// without fog, the sky behind it. Opened behind the options window, whose video page is left by
// its CANCEL with nothing changed and the window then closed: the sky along the view's top shows
// blue as the view showed it alone, not in the fog's colour behind ground cut short to the
// playfield's distance. The camp view scrolls while the pointer stands at an edge of the screen
// (for as long as a frame lasts, which a loaded machine makes long), whether or not the options
// window lies over it: the pointer is led into the corner only while the play view is up, and from
// there glides between the points it goes to, so that the camp's camera stands still throughout.
TEST_F(Repaint, UnderXvfbTheVideoPagesCancelLeavesTheCampViewsSkyAsItWas) {
  const std::string direct3d =
      "kv_add_property_set video_user_settings {\n  {level med}\n  {display_device 1000}\n  {hardware_on true}\n"
      "  {start_in_main_device true}\n}\n";
  ASSERT_NO_FATAL_FAILURE(Arrive(false, direct3d));
  ASSERT_TRUE(WaitForLog("drawing with the Direct3D renderer")) << Log();
  // The band of sky below the mode panel, above the ground's ridges and bob's head.
  const Area sky{0, 35, 640, 25};
  // The mode panel's green ground across the view's top rows.
  auto camp_view = [](const Picture& p) {
    if (p.size() != static_cast<size_t>(kWidth * kHeight)) return false;
    int panel = 0;
    for (int x = 0; x < 360; ++x) panel += Near(At(p, x, 8), 0x316952, 12);
    return panel > 100;
  };
  constexpr int kRestX = 4, kRestY = 470;
  PointTo(kRestX, kRestY);
  Picture alone = PressUntil("F3", camp_view);
  ASSERT_TRUE(camp_view(alone)) << "no camp view\n" << Log();
  alone = ShootStill(alone, sky.x, sky.y, sky.width, sky.height);
  Keep("video_cancel_camp_alone", alone);
  ASSERT_TRUE(PlayViewUp(PressUntil("F2", [](const Picture& p) { return PlayViewUp(p); })));

  const int opened = CountInLog("Enter Options");
  Xdotool({"key", "Escape"});
  ASSERT_TRUE(WaitForMore("Enter Options", opened, 20000)) << "Escape opened no options window\n" << Log();
  // The play view takes no mouse look under the options window: the pointer into the corner there.
  PointTo(kRestX, kRestY);
  const Picture behind = PressUntil("F3", camp_view);
  ASSERT_TRUE(camp_view(behind)) << "no camp view behind the options window\n" << Log();
  // VIDEO, then its CANCEL back to the main page: the page's left band beside the main page.
  const Area page_band{95, 40, 120, 250};
  Picture page;
  for (int tries = 0; tries < 3 && Differing(behind, page, page_band) < page_band.width * page_band.height / 2; ++tries) {
    GlideAndClick(299, 137);
    page = ShootUntil([&](const Picture& p) { return Differing(behind, p, page_band) > page_band.width * page_band.height / 2; },
                      std::chrono::seconds(10));
  }
  Keep("video_cancel_camp_page", page);
  ASSERT_GT(Differing(behind, page, page_band), page_band.width * page_band.height / 2) << "no video page\n" << Log();
  GlideAndClick(433, 317);
  ASSERT_TRUE(ShootUntil([&](const Picture& p) { return Differing(behind, p, page_band) < 200; }, std::chrono::seconds(10))
                  .size() > 0);
  const int closed = CountInLog("Exit Options");
  GlideAndClick(343, 206);
  ASSERT_TRUE(WaitForMore("Exit Options", closed, 20000)) << "the options window stays open\n" << Log();
  GlideTo(kRestX, kRestY);
  // The view lives (the ridges' outline moves by a pixel or so): the sky is told by its blue.
  auto blue = [&](const Picture& p) {
    int n = 0;
    for (int y = sky.y; y < sky.y + sky.height && p.size() == static_cast<size_t>(kWidth * kHeight); ++y)
      for (int x = sky.x; x < sky.x + sky.width; ++x) {
        const uint32_t c = At(p, x, y);
        n += static_cast<int>(c & 0xFF) > static_cast<int>(c >> 16) + 40;
      }
    return n;
  };
  ASSERT_GT(blue(alone), 1000) << "no sky in the camp view alone (video_cancel_camp_alone.ppm in " << shots_ << ")";
  const Picture after = ShootUntil([&](const Picture& p) { return blue(p) * 10 >= blue(alone) * 9; });
  Keep("video_cancel_camp_closed", after);
  EXPECT_GE(blue(after) * 10, blue(alone) * 9)
      << "the camp view's sky changed: " << blue(after) << " blue pixels where it showed " << blue(alone)
      << " (video_cancel_camp_alone.ppm and video_cancel_camp_closed.ppm in " << shots_ << ")";
  kill(pid_, SIGTERM);
}

// The rows of the page's text (light grey on the page's dark blue) below the mode panel, as runs
// of rows: each run's first row and height.
std::vector<std::pair<int, int>> TextRuns(const Picture& p, int below) {
  std::vector<std::pair<int, int>> runs;
  for (int y = below; y < 200; ++y) {
    bool text = false;
    for (int x = 0; x < 438 && !text; ++x) {
      const uint32_t c = At(p, x, y);
      text = (c >> 16) > 150 && ((c >> 8) & 0xFF) > 150 && (c & 0xFF) > 150;
    }
    if (!text) continue;
    if (!runs.empty() && runs.back().first + runs.back().second == y) ++runs.back().second;
    else runs.emplace_back(y, 1);
  }
  return runs;
}

TEST_F(Repaint, UnderXvfbTheHelpViewShowsItsPagesFirstLineBelowTheModePanel) {
  ASSERT_NO_FATAL_FAILURE(Arrive());
  // F1: the help view, its page beside the side picture, the mode panel over the page's top.
  constexpr int kModePanelBottom = 33;
  auto help_up = [](const Picture& p) {
    if (p.size() != static_cast<size_t>(kWidth * kHeight)) return false;
    int page = 0;
    for (int y = 150; y < 320; ++y)
      for (int x = 0; x < 430; ++x) page += Near(At(p, x, y), 0x101820);
    return page > 430 * 170 * 8 / 10 && TextRuns(p, kModePanelBottom).size() >= 3;
  };
  const Picture help = PressUntil("F1", help_up);
  Keep("help_view", help);
  ASSERT_TRUE(help_up(help)) << "no help page\n" << Log();
  // The page's first line is its heading, in the heading's larger letters; a page laid out from
  // the panel's top edge hides the heading under the mode panel and shows the body text first.
  const auto runs = TextRuns(help, kModePanelBottom);
  ASSERT_FALSE(runs.empty());
  EXPECT_GE(runs.front().second, 14) << "the first line below the mode panel, at row " << runs.front().first
                                     << ", is " << runs.front().second << " rows high: not the page's heading";
  kill(pid_, SIGTERM);
}

// The first-person help page: the page beside the side picture with no mode panel over it, so
// its first line, the heading, stands at the page's top; Escape leaves it for the playfield. A
// player on foot reaches it with the options window's HELP, and a newbie with the help button.
bool FirstPersonHelpUp(const Picture& p) {
  if (p.size() != static_cast<size_t>(app_test::kWidth * app_test::kHeight)) return false;
  int page = 0, panel = 0;
  for (int y = 150; y < 320; ++y)
    for (int x = 0; x < 430; ++x) page += Near(At(p, x, y), 0x101820);
  // The mode panel's green ground, which the nerve-center help view shows across the top.
  for (int y = 2; y < 14; ++y)
    for (int x = 0; x < 440; ++x) panel += Near(At(p, x, y), 0x316952, 8);
  return page > 430 * 170 * 8 / 10 && panel < 100 && TextRuns(p, 0).size() >= 3;
}

void Repaint::ExpectFirstPersonHelpPageLeftByEscape(const std::string& name, const Picture& help) {
  Keep(name, help);
  ASSERT_TRUE(FirstPersonHelpUp(help)) << "no first-person help page (" << name << ".ppm in " << shots_ << ")\n"
                                       << Log();
  // The page's first line is its heading, in the heading's larger letters, whole below the
  // window's top edge and not pushed down by room kept for a panel that is not there.
  const auto runs = TextRuns(help, 0);
  ASSERT_FALSE(runs.empty());
  EXPECT_GE(runs.front().first, 4) << "the first line touches the window's top edge";
  EXPECT_LT(runs.front().first, 20) << "the first line stands at row " << runs.front().first
                                    << ", below room kept for a panel the view does not show";
  EXPECT_GE(runs.front().second, 14) << "the first line, at row " << runs.front().first << ", is "
                                     << runs.front().second << " rows high: not the page's heading";

  // Escape: back to the playfield, the page and the side picture gone.
  const Picture play = PressUntil("Escape", [](const Picture& p) { return PlayViewUp(p); });
  Keep(name + "_left", play);
  EXPECT_TRUE(PlayViewUp(play)) << "Escape did not leave the first-person help page (" << name << "_left.ppm in "
                                << shots_ << ")";
}

TEST_F(Repaint, UnderXvfbTheOptionsHelpOnThePlayfieldShowsTheFirstPersonHelpPageAndEscapeLeavesIt) {
  ASSERT_NO_FATAL_FAILURE(Arrive());
  // Escape opens the options window on the playfield: its main page at (229, 111), its HELP
  // button at (54, 85, 35, 21) of the page.
  const Area main_page{229, 111, 140, 110};
  Picture help;
  for (int tries = 0; tries < 3 && !FirstPersonHelpUp(help); ++tries) {
    const Picture play = Shoot();
    Xdotool({"key", "Escape"});
    Keep("first_person_help_options", ShootUntil([&](const Picture& p) {
           return Differing(play, p, main_page) > main_page.width * main_page.height / 2;
         }, std::chrono::seconds(10)));
    Click(229 + 54 + 17, 111 + 85 + 10);
    help = ShootUntil(FirstPersonHelpUp, std::chrono::seconds(20));
  }
  ASSERT_NO_FATAL_FAILURE(ExpectFirstPersonHelpPageLeftByEscape("first_person_help", help));
  kill(pid_, SIGTERM);
}

TEST_F(Repaint, UnderXvfbTheNewbieHelpButtonShowsTheFirstPersonHelpPageWithNothingOverItAndEscapeLeavesIt) {
  ASSERT_NO_FATAL_FAILURE(Arrive(/*newbie=*/true));
  // The help button, a dark disc with a yellow question mark at the playfield's top left
  // (10, 10, 64, 64); once clicked it goes, and nothing of it stays over the page's first line.
  auto button = [](const Picture& p) {
    int yellow = 0;
    for (int y = 10; y < 74 && p.size() == static_cast<size_t>(kWidth * kHeight); ++y)
      for (int x = 10; x < 74; ++x) {
        const uint32_t c = At(p, x, y);
        yellow += (c >> 16) > 180 && ((c >> 8) & 0xFF) > 140 && (c & 0xFF) < 90;
      }
    return yellow > 40;
  };
  // The button flashes (500 ms on, 500 off): the shot that caught it lit is the one judged.
  const Picture lit = ShootUntil(button);
  Keep("newbie_help_button", lit);
  ASSERT_TRUE(button(lit)) << "no newbie help button\n" << Log();
  Picture help;
  for (int tries = 0; tries < 3 && !FirstPersonHelpUp(help); ++tries) {
    Click(42, 42);
    help = ShootUntil(FirstPersonHelpUp, std::chrono::seconds(20));
  }
  EXPECT_FALSE(button(help)) << "the help button stays over the page";
  ASSERT_NO_FATAL_FAILURE(ExpectFirstPersonHelpPageLeftByEscape("newbie_first_person_help", help));
  kill(pid_, SIGTERM);
}

}  // namespace

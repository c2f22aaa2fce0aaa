// The head-up display, the help pages and the pointer in the real client under Xvfb, in the
// interface's own 640 by 480 frame, in that frame shown on a 1024 by 768 screen, and in the
// 1024 by 768 frame of the video page (the interface drawn 1.6 times its size). The mouse moves
// the game's pointer as far as it moves on the screen; a help page ends where the view shows it,
// above the control panel's strip, so its last line scrolls into sight, and its scroll bar shows
// a thumb that drags the page; the command buttons each say what they do; the picked object's
// label keeps beside the command buttons; the radar keeps clear of the selected rovers' labels; the
// options window's key question lays its text and buttons out inside its black, and the video
// page's labels end before their boxes. The help bar's track shows the slider picture, which goes
// with the bar where an inventory page fills the view.
// Each screenshot is kept as <build>/hud_fit_<frame>_<step>.ppm; with
// KORVAN_TEST_WINDOW_MANAGER=openbox the same runs under a window manager.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/wait_limit.h"
#include "support/window_pictures.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using test_support::Near;
using test_support::Picture;
using test_support::WIRE;

// How the client is shown: its frame and the screen it fills.
enum class FIT_SHOWN { kSmallFrame, kSmallFrameOnLargeScreen, kLargeFrame };

std::string FitName(FIT_SHOWN s) {
  switch (s) {
    case FIT_SHOWN::kSmallFrame: return "640";
    case FIT_SHOWN::kSmallFrameOnLargeScreen: return "640_on_1024";
    case FIT_SHOWN::kLargeFrame: return "1024";
  }
  return "";
}

// The player's video settings that choose the 1024 by 768 frame.
const char* const kFitLargeFrameSettings =
    "kv_add_property_set video_user_settings {\n  {level med}\n  {display_device 1002}\n  {hardware_on false}\n"
    "  {start_in_main_device true}\n  {full_screen_width 1024}\n  {full_screen_height 768}\n"
    "  {use_vertex_fog true}\n  {texture_detail 100}\n}\n";

// Pixels the pointer's picture turns white.
bool PointerWhite(uint32_t c) { return (c & 0xF0F0F0) == 0xF0F0F0; }

class HudFit : public app_test::ScriptedClientGame, public ::testing::WithParamInterface<FIT_SHOWN> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("hud_fit_test_")); }

  // The screen, which the client's window covers.
  static int Wide() { return GetParam() == FIT_SHOWN::kSmallFrame ? 640 : 1024; }
  static int High() { return GetParam() == FIT_SHOWN::kSmallFrame ? 480 : 768; }
  // Window pixels per interface unit.
  static double Scale() { return Wide() / 640.0; }
  static int Px(int units) { return static_cast<int>(std::lround(units * Scale())); }
  // The frame's settings; with `hardware_` the hardware renderer's at the frame's size.
  std::string FrameSettings() const {
    if (hardware_) {
      const bool large = GetParam() == FIT_SHOWN::kLargeFrame;
      return std::string("kv_add_property_set video_user_settings {{level high} {hardware_on true} "
                         "{start_in_main_device true} {display_device 1000} {full_screen_width ") +
             (large ? "1024" : "640") + "} {full_screen_height " + (large ? "768" : "480") + "}}\n";
    }
    return GetParam() == FIT_SHOWN::kLargeFrame ? kFitLargeFrameSettings : "";
  }

  Picture ShootScreen() {
    Picture p;
    ShootScreenInto(p);
    return p;
  }
  void ShootScreenInto(Picture& p) { test_support::ShootWindowInto(display_, GameWindow(), Wide(), High(), p); }
  Picture ShootScreenUntil(const std::function<bool(const Picture&)>& test,
                           std::chrono::milliseconds limit = std::chrono::milliseconds(test_support::kLoadedMachineLimitMs)) {
    return test_support::ShootUntil([this](Picture& p) { ShootScreenInto(p); }, static_cast<size_t>(Wide() * High()),
                                    test, limit);
  }
  fs::path KeepScreen(const std::string& step, const Picture& p) {
    const fs::path kept = fs::path(KORVAN_BINARY_DIR) / ("hud_fit_" + FitName(GetParam()) + "_" + step + ".ppm");
    if (p.size() == static_cast<size_t>(Wide() * High())) test_support::SavePpm(kept, p, Wide(), High());
    return kept;
  }
  // The pixel under the interface's point (x, y).
  static uint32_t At(const Picture& p, int x, int y) {
    const int px = std::clamp(Px(x), 0, Wide() - 1), py = std::clamp(Px(y), 0, High() - 1);
    return p[static_cast<size_t>(py * Wide() + px)];
  }
  // How many interface points of the area pass the test.
  static int CountIn(const Picture& p, int x, int y, int width, int height, const std::function<bool(uint32_t)>& test) {
    if (p.size() != static_cast<size_t>(Wide() * High())) return 0;
    int n = 0;
    for (int v = y; v < y + height; ++v)
      for (int u = x; u < x + width; ++u) n += test(At(p, u, v));
    return n;
  }

  // The mouse led into the screen's top left corner, where the pointer stops, then by (x, y)
  // screen pixels.
  void MoveMouseFromCorner(int x, int y) {
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Xdotool({"mousemove_relative", "--", "-3000", "-3000"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"mousemove_relative", "--", std::to_string(x), std::to_string(y)}));
  }
  // The pointer to the interface's point (x, y): the mouse moves as far on the screen.
  void PointAt(int x, int y) { ASSERT_NO_FATAL_FAILURE(MoveMouseFromCorner(Px(x), Px(y))); }

  // The X server at the screen's size and the client started on `script` and the frame's settings.
  void StartOn(const std::string& script) {
    const std::string screen = std::to_string(Wide()) + "x" + std::to_string(High()) + "x24";
    ASSERT_TRUE(x_.Start(screen.c_str()));
    Write(root_ / "Korvan.tcl", script + FrameSettings());
    ASSERT_NO_FATAL_FAILURE(StartClientProcess());
  }
  // The scripted world, the client logged in and arrived in ann's camp (with `kit`, carrying the
  // siphon and the modifier case; with `hall_stored`, her unbuilt hall lying in her built hall's
  // storage), the keyboard's focus on its window.
  void Arrive(bool kit, bool hall_stored = false) {
    ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
    ASSERT_NO_FATAL_FAILURE(StartOn(world_.LogInScript()));
    ASSERT_NO_FATAL_FAILURE(LogInAndArrive(/*newbie=*/false, kit, hall_stored));
    ASSERT_NO_FATAL_FAILURE(Focus());
  }

  // The hardware renderer in place of the software one.
  bool hardware_ = false;
};

// Without a manager the client waits on the splash with its message box, under the plain pointer,
// a white arrow whose tip is at the pointer's place: the mouse moved 60 by 40 screen pixels from
// the corner brings the arrow 60 by 40 pixels into the window (over the splash's sky), whatever
// the frame and the screen.
TEST_P(HudFit, UnderXvfbThePointerMovesAsFarAsTheMouse) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(StartOn(Read(fs::path(KORVAN_SOURCE_DIR) / "data" / "Korvan.tcl")));
  ASSERT_TRUE(WaitForLog("Enter Options")) << Log();
  ASSERT_NE(GameWindow(), 0u);
  constexpr int kX = 60, kY = 40;
  // The pointer's white pixels: those white now that were not with the pointer in the corner.
  ASSERT_NO_FATAL_FAILURE(MoveMouseFromCorner(0, 0));
  const Picture corner = ShootScreenUntil([](const Picture&) { return true; });
  struct Box {
    int left = 1 << 20, top = 1 << 20, count = 0;
  };
  auto pointer_box = [&](const Picture& p) {
    Box b;
    if (p.size() != corner.size()) return b;
    for (int y = 0; y < High(); ++y)
      for (int x = 0; x < Wide(); ++x) {
        const size_t i = static_cast<size_t>(y * Wide() + x);
        if (PointerWhite(p[i]) && !PointerWhite(corner[i])) {
          b.left = std::min(b.left, x);
          b.top = std::min(b.top, y);
          ++b.count;
        }
      }
    return b;
  };
  ASSERT_NO_FATAL_FAILURE(MoveMouseFromCorner(kX, kY));
  const Picture moved = ShootScreenUntil([&](const Picture& p) { return pointer_box(p).count >= 10; });
  const fs::path kept = KeepScreen("pointer", moved);
  const Box b = pointer_box(moved);
  ASSERT_GE(b.count, 10) << "no pointer in sight (picture in " << kept << ")";
  // The arrow's white inside lies just right of and below its tip.
  EXPECT_TRUE(b.left >= kX && b.left <= kX + 6) << "the pointer's left edge at " << b.left << " (" << kept << ")";
  EXPECT_TRUE(b.top >= kY && b.top <= kY + 8) << "the pointer's top at " << b.top << " (" << kept << ")";
  kill(pid_, SIGTERM);
}

// ---- the help pages ----

// The page's own colours (its ground, its text and its links) and where it shows: beside its
// scroll bar, below the mode panel and above the control panel's strip.
constexpr uint32_t kHelpGround = 0x101820, kHelpText = 0xd0d8e0, kHelpLink = 0x80c0ff;
constexpr int kHelpRight = 438, kHelpTop = 33, kHelpStripTop = 332;
constexpr int kHelpBarLeft = 438, kHelpBarWidth = 9;
// The light edge at the top of the scroll bar's thumb, and the ink of its arrows.
constexpr uint32_t kThumbLight = 0x68B08C, kArrowInk = 0xA8ECC4;
// The ridges of the slider picture behind the bar's track (art\slider_back.bmp): two rows of the
// interface style's panel body (30, 58, 48) across the track every eight rows.
constexpr uint32_t kSliderRidge = 0x1E3A30;
constexpr int kSliderRidgeStep = 8;

class HelpFit : public HudFit {
 protected:
  // The page's ground covers most of the page.
  static bool PageUp(const Picture& p) {
    return CountIn(p, 0, kHelpTop, kHelpRight, kHelpStripTop - kHelpTop, [](uint32_t c) { return Near(c, kHelpGround, 8); }) >
           kHelpRight * (kHelpStripTop - kHelpTop) / 2;
  }
  static bool Ink(uint32_t c) { return Near(c, kHelpText, 40) || Near(c, kHelpLink, 40); }
  // The screen rows of the page that hold text or links, top to bottom.
  static std::vector<int> InkRows(const Picture& p) {
    std::vector<int> rows;
    if (p.size() != static_cast<size_t>(Wide() * High())) return rows;
    for (int y = Px(kHelpTop); y < Px(kHelpStripTop); ++y)
      for (int x = 0; x < Px(kHelpRight); ++x)
        if (Ink(p[static_cast<size_t>(y * Wide() + x)])) {
          rows.push_back(y);
          break;
        }
    return rows;
  }
  // The page's link lines: screen rows of link-blue ink joined while at most three rows apart,
  // each with its leftmost link pixel and its longest run of link pixels (an underline's run is
  // as long as the link).
  struct HelpLinkLine {
    int top = 0, bottom = 0, left = 0, run = 0;
  };
  static std::vector<HelpLinkLine> Links(const Picture& p) {
    std::vector<HelpLinkLine> lines;
    if (p.size() != static_cast<size_t>(Wide() * High())) return lines;
    for (int y = Px(kHelpTop); y < Px(kHelpStripTop); ++y) {
      int left = -1, run = 0, longest = 0;
      for (int x = 0; x < Px(kHelpRight); ++x) {
        const bool link = Near(p[static_cast<size_t>(y * Wide() + x)], kHelpLink, 24);
        if (link && left < 0) left = x;
        run = link ? run + 1 : 0;
        longest = std::max(longest, run);
      }
      if (left < 0) continue;
      if (!lines.empty() && lines.back().bottom >= y - 3) {
        lines.back().bottom = y;
        lines.back().left = std::min(lines.back().left, left);
        lines.back().run = std::max(lines.back().run, longest);
      } else {
        lines.push_back({y, y, left, longest});
      }
    }
    return lines;
  }
  // The page's part of the screen.
  static Picture PageOf(const Picture& p) {
    Picture page;
    if (p.size() != static_cast<size_t>(Wide() * High())) return page;
    for (int y = Px(kHelpTop); y < Px(kHelpStripTop); ++y)
      for (int x = 0; x < Px(kHelpRight); ++x) page.push_back(p[static_cast<size_t>(y * Wide() + x)]);
    return page;
  }

  // The screen rows where a thumb of the help bar begins: its upper cap's light edge across the
  // bar, between the mode panel and the strip.
  static std::vector<int> ThumbCaps(const Picture& p) {
    std::vector<int> rows;
    if (p.size() != static_cast<size_t>(Wide() * High())) return rows;
    const int x = Px(kHelpBarLeft) + Px(kHelpBarWidth) / 2;
    int last = -100;
    for (int y = Px(kHelpTop); y < Px(kHelpStripTop); ++y) {
      if (!Near(p[static_cast<size_t>(y * Wide() + x)], kThumbLight, 20)) continue;
      if (y - last > Px(2)) rows.push_back(y);
      last = y;
    }
    return rows;
  }

  // The screen rows where a ridge of the slider picture begins in the middle of the bar's track,
  // between its arrows (a ridge the thumb covers is not seen).
  static std::vector<int> SliderRidges(const Picture& p) {
    std::vector<int> rows;
    if (p.size() != static_cast<size_t>(Wide() * High())) return rows;
    const int x = Px(kHelpBarLeft + 4);
    bool in_ridge = false;
    for (int y = Px(kHelpTop + 9); y < Px(kHelpStripTop - 9); ++y) {
      const bool ridge = Near(p[static_cast<size_t>(y * Wide() + x)], kSliderRidge, 12);
      if (ridge && !in_ridge) rows.push_back(y);
      in_ridge = ridge;
    }
    return rows;
  }
  // Whether the track shows the slider picture: five ridges at least, each next one a step below
  // the one before where no thumb lies between them.
  static bool SliderPictureShown(const Picture& p) {
    const std::vector<int> rows = SliderRidges(p);
    if (rows.size() < 5) return false;
    for (size_t i = 1; i < rows.size(); ++i) {
      const int gap = rows[i] - rows[i - 1];
      const bool one_step = gap >= Px(kSliderRidgeStep) - 1 && gap <= Px(kSliderRidgeStep) + 1;
      if (!one_step && gap < Px(2 * kSliderRidgeStep)) return false;
    }
    return true;
  }

  // Clicks at the interface's point (x, y): the pointer led there, the button pressed and
  // released.
  void ClickAt(int x, int y) {
    ASSERT_NO_FATAL_FAILURE(PointAt(x, y));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"mousedown", "1"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"mouseup", "1"}));
  }
  // Clicks at (x, y) until `shown` holds for the screen (a loaded machine may miss a press).
  Picture ClickUntil(int x, int y, const std::function<bool(const Picture&)>& shown) {
    Picture shot;
    for (int tries = 0; tries < 6 && !shown(shot); ++tries) {
      ClickAt(x, y);
      shot = ShootScreenUntil(shown, std::chrono::seconds(10));
    }
    return shot;
  }
  // The help key from the playfield until the page that passes `up` shows.
  Picture OpenHelp(const std::function<bool(const Picture&)>& up) {
    Picture shot;
    for (int presses = 0; presses < 8 && !up(shot); ++presses) {
      Xdotool({"key", "F1"});
      shot = ShootScreenUntil(up, std::chrono::seconds(10));
    }
    return shot;
  }
  // The page paged to its end: the bar's track clicked below its thumb until the page stays as
  // it is.
  Picture PageToTheEnd() {
    Picture before = ShootScreen();
    for (int clicks = 0; clicks < 60; ++clicks) {
      ClickAt(kHelpBarLeft + kHelpBarWidth / 2, kHelpStripTop - 14);
      const Picture after = ShootScreenUntil([&](const Picture& p) { return PageOf(p) != PageOf(before); },
                                             std::chrono::seconds(3));
      if (PageOf(after) == PageOf(before)) break;
      before = after;
    }
    // The pointer off the bar, where its white arrow would cover the lower arrow.
    PointAt(200, 200);
    return ShootScreenUntil(
        [](const Picture& p) {
          return CountIn(p, kHelpBarLeft, kHelpStripTop - 20, kHelpBarWidth, 20, PointerWhite) == 0;
        },
        std::chrono::seconds(10));
  }
  // How many pixels of the bar's arrow in the nine rows from `top` show the arrow's light ink.
  static int ArrowInk(const Picture& p, int top) {
    return CountIn(p, kHelpBarLeft, top, kHelpBarWidth, 9, [](uint32_t c) { return Near(c, kArrowInk, 16); });
  }
};

// The help key opens the index; the index paged to its end shows its last line whole above the
// strip, with the page's ground below it, and the bar's lower arrow whole. The first link in sight
// there opens its page, whose last line, "Back to the help index", scrolls into sight and takes the
// click that shows the index again.
TEST_P(HelpFit, UnderXvfbTheLastLineOfAHelpPageScrollsIntoSightAboveTheStrip) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive(/*kit=*/false));
  auto index_up = [](const Picture& p) { return PageUp(p) && Links(p).size() >= 8; };
  const Picture index = OpenHelp(index_up);
  KeepScreen("help_index", index);
  ASSERT_TRUE(index_up(index)) << "no help index\n" << Log();
  // The bar's track shows the slider picture behind it.
  EXPECT_TRUE(SliderPictureShown(index)) << "no slider picture behind the bar (ridges at "
                                         << testing::PrintToString(SliderRidges(index)) << ")";

  const Picture index_end = PageToTheEnd();
  const fs::path kept = KeepScreen("help_index_end", index_end);
  const std::vector<int> rows = InkRows(index_end);
  ASSERT_FALSE(rows.empty()) << kept;
  EXPECT_GE(Px(kHelpStripTop) - rows.back(), Px(3)) << "the index's last line runs under the strip (" << kept << ")";
  // Both arrows show: the upper one below the mode panel, the lower one above the strip.
  EXPECT_GE(ArrowInk(index_end, kHelpTop), 6) << "the bar's upper arrow is hidden (" << kept << ")";
  EXPECT_GE(ArrowInk(index_end, kHelpStripTop - 9), 6) << "the bar's lower arrow is hidden (" << kept << ")";

  const std::vector<HelpLinkLine> index_links = Links(index_end);
  ASSERT_FALSE(index_links.empty()) << "no link in sight at the index's end (" << kept << ")";
  const HelpLinkLine first = index_links.front();
  auto page_up = [&](const Picture& p) { return PageUp(p) && test_support::Differing(PageOf(p), PageOf(index_end)) > 4000; };
  const Picture page = ClickUntil(static_cast<int>((first.left + Px(4)) / Scale()),
                                  static_cast<int>((first.top + first.bottom) / 2 / Scale()), page_up);
  KeepScreen("help_page", page);
  ASSERT_TRUE(page_up(page)) << "the first link in sight opened no page\n" << Log();
  const Picture page_end = PageToTheEnd();
  const fs::path kept_end = KeepScreen("help_page_end", page_end);
  const std::vector<HelpLinkLine> links = Links(page_end);
  ASSERT_FALSE(links.empty()) << "no link at the page's end (" << kept_end << ")";
  const HelpLinkLine back = links.back();
  // The link whole: its underline (a run as long as a few words) and room below it.
  EXPECT_GE(back.run, Px(60)) << "the link back is cut (" << kept_end << ")";
  EXPECT_GE(Px(kHelpStripTop) - back.bottom, Px(3)) << kept_end;
  const Picture again = ClickUntil(static_cast<int>((back.left + Px(4)) / Scale()),
                                   static_cast<int>((back.top + back.bottom) / 2 / Scale()), index_up);
  KeepScreen("help_index_again", again);
  EXPECT_TRUE(index_up(again)) << "the link back did not show the index\n" << Log();
  kill(pid_, SIGTERM);
}

// A help page of 1,500 lines (the game's index replaced by it): its scroll bar shows a thumb at
// the top of its track, at least the bar's least thumb long; the thumb dragged to the track's
// bottom shows the page's last line, and the thumb stands at the bottom.
TEST_P(HelpFit, UnderXvfbTheHelpBarsThumbShowsWhereTheReaderIsAndDragsTheLongPage) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  std::string page = "<HTML><BODY BGCOLOR=#101820 TEXT=#d0d8e0 LINK=#80c0ff>\n";
  // Each line a paragraph of its own: a text block holds at most 100 lines.
  for (int line = 1; line <= 1500; ++line) page += "<P>Line " + std::to_string(line) + "\n";
  page += "<A HREF=\"Korvan_help.html\">The end of the long page</A>\n</BODY></HTML>\n";
  Write(Game() / "html" / "corpnet" / "Korvan_help.html", page);
  ASSERT_NO_FATAL_FAILURE(Arrive(/*kit=*/false));
  auto page_up = [](const Picture& p) { return PageUp(p) && InkRows(p).size() > 100; };
  const Picture top = OpenHelp(page_up);
  const fs::path kept = KeepScreen("long_page", top);
  ASSERT_TRUE(page_up(top)) << "no long page\n" << Log();
  EXPECT_TRUE(Links(top).empty()) << "the page's end shows at its start (" << kept << ")";
  // The thumb at the track's top, below the upper arrow under the mode panel's bottom edge.
  const int track_top = kHelpTop + 9;
  const std::vector<int> caps = ThumbCaps(top);
  ASSERT_EQ(caps.size(), 1u) << "no thumb in sight (" << kept << ")";
  EXPECT_NEAR(caps.front(), Px(track_top), Px(1)) << kept;

  // Dragged down the bar as far as it goes: the page's last line, its link, shows, and the thumb
  // stands at the track's bottom, above the lower arrow.
  ASSERT_NO_FATAL_FAILURE(PointAt(kHelpBarLeft + kHelpBarWidth / 2, track_top + 3));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"mousedown", "1"}));
  for (int step = 0; step < 6; ++step) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"mousemove_relative", "--", "0", std::to_string(Px(60))}));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"mouseup", "1"}));
  ASSERT_NO_FATAL_FAILURE(PointAt(200, 200));
  auto at_the_end = [](const Picture& p) { return !Links(p).empty() && ThumbCaps(p).size() == 1; };
  const Picture end = ShootScreenUntil(at_the_end);
  const fs::path kept_end = KeepScreen("long_page_end", end);
  ASSERT_TRUE(at_the_end(end)) << "the dragged thumb did not bring the page's end (" << kept_end << ")";
  EXPECT_NEAR(ThumbCaps(end).front(), Px(kHelpStripTop - 9 - 6), Px(1)) << kept_end;
  EXPECT_GE(Links(end).back().run, Px(60)) << "the last line is cut (" << kept_end << ")";
  kill(pid_, SIGTERM);
}

// ---- the head-up display ----

// The selected rovers' labels, the button panel and the picked object's label in the play view,
// where ann stands with bob ahead of her and her rover behind.
class HudPanels : public HelpFit {
 protected:
  // The avatars' violet suit: how many of the view's pixels show it, and their middle.
  static int Violets(const Picture& p, int& middle_x, int& middle_y) {
    long sx = 0, sy = 0;
    int n = 0;
    if (p.size() != static_cast<size_t>(Wide() * High())) return 0;
    for (int y = 0; y < Px(330); ++y)
      for (int x = 0; x < Wide(); ++x)
        if (app_test::Violet(p[static_cast<size_t>(y * Wide() + x)])) sx += x, sy += y, ++n;
    if (n > 0) middle_x = static_cast<int>(sx / n), middle_y = static_cast<int>(sy / n);
    return n;
  }
  // The button panel at 450, 6: its buttons' bodies, enabled or disabled, cover its two rows.
  static bool PanelUp(const Picture& p) {
    auto body = [](uint32_t c) { return Near(c, 0x295441) || Near(c, 0x314039) || Near(c, 0x2C5444, 16); };
    return CountIn(p, 452, 8, 184, 42, body) > 2500;
  }
  // The siphon ann carries selected, Tab in its list (F9): the screen once its button panel shows.
  Picture SelectSiphon() {
    Picture shot;
    for (int tries = 0; tries < 5 && !PanelUp(shot); ++tries) {
      Xdotool({"key", "F9"});
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      Xdotool({"key", "Tab"});
      shot = ShootScreenUntil(PanelUp, std::chrono::seconds(5));
    }
    return shot;
  }
};

// The radar's grid lines.
bool RadarYellow(uint32_t c) {
  const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
  return r > 180 && g > 180 && b < 90;
}

// Ann's rover selected (Control-U) and made group 1 (Control-1): "(1)Rover :" and the rover's
// picture stand at the view's left edge. The radar key brings up the radar in its normal mode,
// which floats left of the view's middle and keeps clear of them.
TEST_P(HudPanels, UnderXvfbTheRadarKeepsClearOfTheSelectedRoversLabel) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive(/*kit=*/false));
  // The label's place: its text's line above 232 and the rover's picture below it.
  const int left = 0, top = 215, width = 72, height = 58;
  auto label_colour = [](uint32_t c) { return Near(c, 0x30C596, 30); };
  auto labelled = [&](const Picture& p) { return CountIn(p, left, top, width, height, label_colour) > 40; };
  Picture shot;
  for (int tries = 0; tries < 5 && !labelled(shot); ++tries) {
    Xdotool({"key", "ctrl+u"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdotool({"key", "ctrl+1"});
    shot = ShootScreenUntil(labelled, std::chrono::seconds(5));
  }
  KeepScreen("rover_label", shot);
  ASSERT_TRUE(labelled(shot)) << "no rover label at the view's left edge\n" << Log();

  // The whole grid up (it builds up over twelve frames): the most grid it shows.
  auto grid = [](const Picture& p) { return CountIn(p, 0, 30, 640, 300, RadarYellow); };
  Picture radar;
  for (int tries = 0; tries < 5 && grid(radar) < 300; ++tries) {
    Xdotool({"key", "r"});
    radar = ShootScreenUntil([&](const Picture& p) { return grid(p) >= 300; }, std::chrono::seconds(5));
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  radar = ShootScreen();
  const fs::path kept = KeepScreen("radar", radar);
  ASSERT_GE(grid(radar), 300) << "no radar (" << kept << ")\n" << Log();
  EXPECT_EQ(CountIn(radar, left, top, width, height, RadarYellow), 0) << "the radar runs over the label (" << kept << ")";
  EXPECT_TRUE(labelled(radar)) << kept;
  kill(pid_, SIGTERM);
}

// The 3D view's warm ground, where it shows through.
bool Ground(uint32_t c) {
  const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
  return r > 100 && g * 10 < r * 7 && g > b;
}

// Ann's buildings list (F5) with her built hall's row expanded (its button at 475, 288): the
// window grows upward for the unbuilt hall it stores, and is drawn whole from its new top to its
// bottom edge at 346. No row of it lets the 3D view through across its inside (in the large frame
// its upper and lower pictures once met a pixel apart, 35 units above its bottom edge).
TEST_P(HudPanels, UnderXvfbAListWindowGrownForANestedRowIsDrawnWhole) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive(/*kit=*/false, /*hall_stored=*/true));
  // The window's inside, x 462 to 625: its title's amber letters (at 26, 32 of the window) show
  // where its top stands.
  auto top_of = [](const Picture& p) {
    for (int y = 0; y < 332; ++y)
      if (CountIn(p, 476, y, 56, 1, [](uint32_t c) { return Near(c, 0xE8B840); }) > 2) return y - 34;
    return -1;
  };
  Picture shot;
  for (int tries = 0; tries < 5 && top_of(shot) < 0; ++tries) {
    Xdotool({"key", "F5"});
    shot = ShootScreenUntil([&](const Picture& p) { return top_of(p) > 0; }, std::chrono::seconds(5));
  }
  const int top = top_of(shot);
  ASSERT_GT(top, 0) << "no buildings list (" << KeepScreen("grown_list_shut", shot) << ")\n" << Log();
  auto grown = [&](const Picture& p) { return top_of(p) > 0 && top_of(p) < top - 20; };
  shot = ClickUntil(475, top + 48, grown);
  shot = ShootScreenUntil([&](const Picture& p) { return grown(p) && top_of(p) == top_of(ShootScreen()); });
  const fs::path kept = KeepScreen("grown_list", shot);
  ASSERT_TRUE(grown(shot)) << "the row did not expand (" << kept << ")\n" << Log();
  // Each screen row of the window's inside, from below its title to its bottom edge.
  for (int y = Px(top_of(shot) + 46); y < Px(346); ++y) {
    int ground = 0;
    for (int x = Px(462); x < Px(625); ++x) ground += Ground(shot[static_cast<size_t>(y * Wide() + x)]);
    EXPECT_LT(ground, Px(20)) << "the 3D view shows through the list window's row " << y << " (" << kept << ")";
  }
  kill(pid_, SIGTERM);
}

// Ann carrying the siphon: Tab in its list selects it and the button panel shows its commands.
// The building's store and the stow into a carrier show different words.
TEST_P(HudPanels, UnderXvfbTheTwoStoreCommandsSayWhichTheyAre) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive(/*kit=*/true));
  const Picture shot = SelectSiphon();
  const auto panel_up = PanelUp;
  const fs::path kept = KeepScreen("siphon_buttons", shot);
  ASSERT_TRUE(panel_up(shot)) << "no button panel for the siphon (" << kept << ")\n" << Log();
  // Store in a building at (2, 2) of the panel, store in the player or a rover at (64, 24); both
  // 60 by 20, both disabled here: their pictures differ only by their words.
  int differing = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) differing += !Near(At(shot, 452 + x, 8 + y), At(shot, 514 + x, 30 + y), 24);
  EXPECT_GT(differing, 15) << "the two store buttons look alike (" << kept << ")";
  kill(pid_, SIGTERM);
}

// The comm panel's status line (the panel at 0, 360): the band of its transium figure ("TU: "),
// right of the Visitor dollars and left of ann's own panel, in screen pixels, and the columns in
// it where the figure's green letters stand, one run of columns a letter.
struct FIGURE_BAND {
  int left, top, right, bottom;
  std::vector<std::pair<int, int>> Letters(const Picture& p, int wide) const {
    std::vector<std::pair<int, int>> runs;
    for (int x = left; x < right; ++x) {
      bool ink = false;
      for (int y = top; y < bottom && !ink; ++y) ink = Near(p[static_cast<size_t>(y * wide + x)], 0x00FF00);
      if (!ink) continue;
      if (!runs.empty() && runs.back().second == x) runs.back().second = x + 1;
      else runs.emplace_back(x, x + 1);
    }
    return runs;
  }
  // Whether the two letters' columns hold the same picture.
  bool SameLetters(const Picture& p, int wide, std::pair<int, int> a, std::pair<int, int> b) const {
    if (a.second - a.first != b.second - b.first) return false;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < a.second - a.first; ++x)
        if (!Near(p[static_cast<size_t>(y * wide + a.first + x)], p[static_cast<size_t>(y * wide + b.first + x)]))
          return false;
    return true;
  }
  int Differing(const Picture& a, const Picture& b, int wide) const {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += !Near(a[static_cast<size_t>(y * wide + x)], b[static_cast<size_t>(y * wide + x)]);
    return n;
  }
};

// The comm panel's transium figure through the client's own repaints, at every width a count
// gives. In ann's camp it is the camp's: her hall holds 19999 ("TU: 19999", wider than the figure's
// own box); destroyed, the camp holds none, and "TU: 0" is repainted with the camp's figures,
// leaving nothing of the wider figure behind: the band is the one the whole panel shows as ann arrives in the second region with none
// of her own. There the figure is her own count, repainted alone as the region server changes it
// (104): "TU: 1999", "TU: 1999999999" and "TU: -1999999999" (the count read as a signed one, as
// wide as a figure gets) each stand whole inside the band that repaint covers (their last two
// nines alike: none loses its last columns), and back to none the band is the arrival's again.
TEST_P(HudPanels, UnderXvfbTheTransiumFigureIsRepaintedWholeAtEveryWidth) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  world_.store_transium = 19999;
  ASSERT_NO_FATAL_FAILURE(Arrive(/*kit=*/false, /*hall_stored=*/true));
  // The figure's repaints: the camp's figures end at 444, the player's own figure's band at 442.
  const FIGURE_BAND band{Px(324), Px(366), Px(480), Px(381)};
  const int camp_right = Px(444), own_right = Px(442);
  const auto letters = [&](const Picture& p) { return band.Letters(p, Wide()); };
  // The screen once the band has changed from `before` (when given) and then holds still; the
  // last screenshot, with `repainted` false, when it does not within the wait.
  bool repainted = false;
  const auto settled = [&](const Picture* before) {
    Picture previous;
    repainted = false;
    return ShootScreenUntil([&](const Picture& p) {
      repainted = p.size() == static_cast<size_t>(Wide() * High()) && !letters(p).empty() &&
                  (!before || band.Differing(*before, p, Wide()) > 0) && previous.size() == p.size() &&
                  band.Differing(previous, p, Wide()) == 0;
      previous = p;
      return repainted;
    });
  };
  const auto inside = [&](const Picture& p, int right) {
    const auto runs = letters(p);
    return !runs.empty() && runs.front().first >= band.left && runs.back().second <= right;
  };

  const Picture camp = settled(nullptr);
  const fs::path kept_camp = KeepScreen("figure_camp_19999", camp);
  ASSERT_TRUE(repainted) << "no figure (" << kept_camp << ")\n" << Log();
  EXPECT_TRUE(inside(camp, camp_right)) << "\"TU: 19999\" runs past the camp's repaint (" << kept_camp << ")";
  ASSERT_TRUE(world_.peer.SendMessage("region", WIRE(6).U8(0).Id(world_.store)));
  const Picture emptied = settled(&camp);
  const fs::path kept_emptied = KeepScreen("figure_camp_0", emptied);
  ASSERT_TRUE(repainted) << "the camp's emptied figure was not repainted (" << kept_emptied << ")\n" << Log();

  ASSERT_TRUE(world_.peer.SendMessage("region", world_.Release()));
  ASSERT_TRUE(WaitForLog("teleporting...")) << Log();
  ASSERT_NO_FATAL_FAILURE(ArriveInSecondRegion());
  const Picture arrived = settled(nullptr);
  const fs::path kept_arrived = KeepScreen("figure_arrived_0", arrived);
  ASSERT_TRUE(repainted) << "no figure after the arrival (" << kept_arrived << ")\n" << Log();
  EXPECT_EQ(band.Differing(emptied, arrived, Wide()), 0)
      << "\"TU: 0\" after 19999 differs from the whole panel's (" << kept_emptied << ", " << kept_arrived << ")";

  Picture last = arrived;
  for (const uint32_t count : {1999u, 1999999999u, 2294967297u}) {
    SCOPED_TRACE(count);
    ASSERT_TRUE(world_.peer.SendMessage("region2", WIRE(104).Id(world_.player).U32(count)));
    last = settled(&last);
    const fs::path kept = KeepScreen("figure_own_" + std::to_string(count), last);
    ASSERT_TRUE(repainted) << "the figure was not repainted (" << kept << ")\n" << Log();
    const auto runs = letters(last);
    EXPECT_TRUE(inside(last, own_right)) << "the figure runs past its repaint (" << kept << ")";
    ASSERT_GE(runs.size(), 2u) << kept;
    EXPECT_TRUE(band.SameLetters(last, Wide(), runs[runs.size() - 2], runs.back()))
        << "the last nine is not whole (" << kept << ")";
  }
  ASSERT_TRUE(world_.peer.SendMessage("region2", WIRE(104).Id(world_.player).U32(0)));
  const Picture none = settled(&last);
  const fs::path kept_none = KeepScreen("figure_own_0", none);
  ASSERT_TRUE(repainted) << "the figure was not repainted (" << kept_none << ")\n" << Log();
  EXPECT_EQ(band.Differing(none, arrived, Wide()), 0)
      << "\"TU: 0\" after the widest figure differs from the arrival's (" << kept_none << ")";
  kill(pid_, SIGTERM);
}

// The siphon selected (its button panel up at the top right, two rows high) and the view turned
// left until bob stands at its right edge: the pointer on him shows his name and distance above
// him, beside the panel's buttons rather than under them.
TEST_P(HudPanels, UnderXvfbThePickedObjectsLabelKeepsBesideTheCommandButtons) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive(/*kit=*/true));
  Picture shot = SelectSiphon();
  const auto panel_up = PanelUp;
  ASSERT_TRUE(panel_up(shot)) << "no button panel for the siphon\n" << Log();
  Xdotool({"key", "BackSpace"});  // the list closed: the view's right side shows bob whole

  // Turned until bob's middle lies below the panel's right half. The view turns by mouse look (L),
  // which turns ann as far for each pixel of the mouse's motion however slowly a loaded machine
  // draws its frames (a key turns her for as long as a frame lasts, so a tap on such a machine
  // carries bob past the place). Each shot waits until bob stands still; each turn that keeps him
  // in sight measures how far a pixel of motion carries him, and the next turn aims by it.
  int bob_x = 0, bob_y = 0;
  auto bob_right = [&](const Picture& p) { return Violets(p, bob_x, bob_y) > 30 && bob_x >= Px(540) && bob_x <= Px(610); };
  auto steady_shot = [&] {
    Picture last = ShootScreen();
    int last_x = 0, last_y = 0;
    int seen = Violets(last, last_x, last_y);
    for (int looks = 0; looks < 10; ++looks) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      Picture now = ShootScreen();
      int x = 0, y = 0;
      const int n = Violets(now, x, y);
      const bool still = (n > 30) == (seen > 30) && (n <= 30 || std::abs(x - last_x) <= Px(2));
      last = std::move(now), seen = n, last_x = x, last_y = y;
      if (still) break;
    }
    return last;
  };
  std::string turns_made;  // each turn's motion and where bob then stood, for a failure's message
  auto turn_until_bob_right = [&] {
    Xdotool({"key", "l"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    shot = steady_shot();
    double gain = 1.3 * Scale();  // bob's pixels per pixel of motion to the left
    turns_made.clear();
    for (int turns = 0; turns < 20 && !bob_right(shot); ++turns) {
      int before_x = 0, before_y = 0;
      const bool seen_before = Violets(shot, before_x, before_y) > 30;
      // Out of sight, a quarter of the view to the left; in sight, to the band's middle, at most a
      // third of the view at once, so that the pointer keeps inside the window.
      const int motion = seen_before ? std::clamp(static_cast<int>(std::lround((Px(575) - before_x) / gain)), -Wide() / 3, Wide() / 3)
                                     : Wide() / 4;
      if (motion == 0) break;
      Xdotool({"mousemove_relative", "--", std::to_string(-motion), "0"});
      shot = steady_shot();
      const bool seen = Violets(shot, bob_x, bob_y) > 30;
      turns_made += " " + std::to_string(-motion) + "->" + (seen ? std::to_string(bob_x) : "none");
      if (seen_before && seen && std::abs(motion) >= 5) gain = std::clamp(static_cast<double>(bob_x - before_x) / motion, 0.3 * Scale(), 5.0 * Scale());
    }
    Xdotool({"key", "l"});  // the pointer free again
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  };

  // The label's white letters in the rows of the panel, left of it. The pointer is led through
  // the screen's corner, where the view may turn a little: bob is brought back before each try.
  auto white = [](uint32_t c) { return Near(c, 0xFFFFFF, 16); };
  auto label_beside = [&](const Picture& p) { return CountIn(p, 300, 0, 148, 48, white) >= 8; };
  Picture labelled = shot;
  for (int tries = 0; tries < 4 && !label_beside(labelled); ++tries) {
    turn_until_bob_right();
    KeepScreen("bob_right", shot);
    ASSERT_TRUE(bob_right(shot)) << "bob is not at the view's right (at " << bob_x << "; turns:" << turns_made << ")\n" << Log();
    ASSERT_NO_FATAL_FAILURE(PointAt(static_cast<int>(bob_x / Scale()), static_cast<int>(bob_y / Scale())));
    labelled = ShootScreenUntil(label_beside, std::chrono::seconds(5));
    shot = ShootScreen();
  }
  const fs::path kept = KeepScreen("picked_label", labelled);
  EXPECT_TRUE(label_beside(labelled)) << "no label beside the command buttons (" << kept << ")";
  EXPECT_TRUE(panel_up(labelled)) << "the panel went (" << kept << ")";
  kill(pid_, SIGTERM);
}

// ---- the options window's question and labels ----

// The options window's pages: the settings pages at (95, 20); the main page's CONTROLS and VIDEO
// buttons; the controls page's first action row ("Move forward").
constexpr int kPageX = 95, kPageY = 20;
constexpr int kMainControlsX = 299, kMainControlsY = 180, kMainVideoX = 299, kMainVideoY = 137;
constexpr int kFirstActionX = 200, kFirstActionY = 126;
// The key question's red border (15 units thick round its black inside), its text in the same red,
// its buttons' dark teal; the video page's labels beside their boxes.
constexpr uint32_t kQuestionRed = 0xFF0000, kQuestionButton = 0x004C50, kCheckLabel = 0x00B98B;
constexpr int kQuestionBorder = 15;

class OptionsFit : public HelpFit {
 protected:
  // The screen rectangle (left, top, right, bottom, in screen pixels) of the pixels near the
  // colour within `area`; right < left when there are none.
  struct Extent {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    bool Empty() const { return right < left; }
  };
  static Extent ExtentOf(const Picture& p, int left, int top, int right, int bottom, uint32_t colour) {
    Extent e;
    if (p.size() != static_cast<size_t>(Wide() * High())) return e;
    for (int y = std::max(top, 0); y < std::min(bottom, High()); ++y)
      for (int x = std::max(left, 0); x < std::min(right, Wide()); ++x)
        if (Near(p[static_cast<size_t>(y * Wide() + x)], colour, 24)) {
          e.left = std::min(e.left, x), e.right = std::max(e.right, x);
          e.top = std::min(e.top, y), e.bottom = std::max(e.bottom, y);
        }
    return e;
  }
  // The key question: its red border's extent over the controls page.
  static Extent Question(const Picture& p) {
    return ExtentOf(p, Px(kPageX), Px(kPageY), Px(kPageX + 411), Px(kPageY + 314), kQuestionRed);
  }
  static bool QuestionUp(const Picture& p) {
    const Extent q = Question(p);
    return !q.Empty() && q.right - q.left > Px(200) && q.bottom - q.top > Px(80);
  }
};

// The controls page's first row takes S, which another action holds: the question that asks first
// lays out its two lines of text and its OK and CANCEL inside its black, the buttons below the
// text and clear of the red border; its CANCEL closes it. The video page's resolution labels end
// before their boxes, "1024x768" too. In both frames.
TEST_P(OptionsFit, UnderXvfbTheKeyQuestionsButtonsAndTheVideoPagesLabelsKeepInsideTheirBoxes) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive(/*kit=*/false));
  const int opened = CountInLog("Enter Options");
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));
  ASSERT_TRUE(WaitForMore("Enter Options", opened, 20000)) << "Escape opened no options window\n" << Log();
  auto controls_up = [](const Picture& p) {
    return CountIn(p, kPageX + 30, kPageY + 90, 340, 11, [](uint32_t c) { return Near(c, 0x00FF00, 40); }) > 300;
  };
  Picture shot = ClickUntil(kMainControlsX, kMainControlsY, controls_up);
  ASSERT_TRUE(controls_up(shot)) << "no controls page (" << KeepScreen("question_controls", shot) << ")";
  ASSERT_NO_FATAL_FAILURE(ClickAt(kFirstActionX, kFirstActionY));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int tries = 0; tries < 3 && !QuestionUp(shot); ++tries) {
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "s"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
    shot = ShootScreenUntil(QuestionUp, std::chrono::seconds(10));
  }
  fs::path kept = KeepScreen("question", shot);
  ASSERT_TRUE(QuestionUp(shot)) << "no question (" << kept << ")\n" << Log();

  // Its black inside, the buttons' teal in it, the text's red rows above them.
  const Extent box = Question(shot);
  const int inside_left = box.left + Px(kQuestionBorder), inside_right = box.right + 1 - Px(kQuestionBorder);
  const int inside_top = box.top + Px(kQuestionBorder), inside_bottom = box.bottom + 1 - Px(kQuestionBorder);
  const Extent buttons = ExtentOf(shot, box.left, box.top, box.right + 1, box.bottom + 1, kQuestionButton);
  ASSERT_FALSE(buttons.Empty()) << "no buttons (" << kept << ")";
  // A button with the keys (OK) wears a frame one unit wide round its teal.
  EXPECT_GE(inside_bottom - (buttons.bottom + Px(1)), Px(3)) << "the buttons run into the border (" << kept << ")";
  EXPECT_GE(buttons.left - Px(1), inside_left) << kept;
  EXPECT_LE(buttons.right + Px(1), inside_right) << kept;
  const Extent text = ExtentOf(shot, inside_left, inside_top, inside_right, buttons.top - Px(1), kQuestionRed);
  ASSERT_FALSE(text.Empty()) << "no text above the buttons (" << kept << ")";
  EXPECT_GE(text.top, inside_top + Px(2)) << "the text touches the border (" << kept << ")";
  EXPECT_GE(buttons.top - Px(1) - text.bottom, Px(3)) << "the buttons crowd the text (" << kept << ")";
  const int text_rows = text.bottom - text.top + 1;
  EXPECT_GT(text_rows, Px(14)) << "one line of text where the question has two (" << kept << ")";

  // CANCEL, the right-hand button, closes the question; Escape leaves the page for the main page.
  const int cancel_x = static_cast<int>((buttons.right - Px(20)) / Scale());
  const int cancel_y = static_cast<int>((buttons.top + buttons.bottom) / 2 / Scale());
  auto closed = [](const Picture& p) { return p.size() == static_cast<size_t>(Wide() * High()) && !QuestionUp(p); };
  shot = ClickUntil(cancel_x, cancel_y, closed);
  kept = KeepScreen("question_cancelled", shot);
  ASSERT_TRUE(closed(shot)) << "CANCEL left the question open (" << kept << ")";
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));

  // The video page's four resolution labels, left of their boxes.
  const int box_x[] = {79, 160, 251, 342};
  auto labels_up = [&](const Picture& p) {
    for (int x : box_x)
      if (CountIn(p, kPageX + x - 45, kPageY + 242, 43, 17, [](uint32_t c) { return Near(c, kCheckLabel, 24); }) < 15)
        return false;
    return true;
  };
  shot = ClickUntil(kMainVideoX, kMainVideoY, labels_up);
  kept = KeepScreen("video_labels", shot);
  ASSERT_TRUE(labels_up(shot)) << "no video page with its labels (" << kept << ")";
  for (int x : box_x) {
    const int box_left = Px(kPageX + x);
    const Extent label = ExtentOf(shot, box_left - Px(45), Px(kPageY + 242), box_left, Px(kPageY + 259), kCheckLabel);
    EXPECT_GE(box_left - 1 - label.right, Px(2)) << "the label left of the box at " << x << " touches it (" << kept
                                                 << ")";
  }
  kill(pid_, SIGTERM);
}

// The inventory page of the player under the pointer (I, then a click on bob): the page fills the
// view without a scroll bar. Its link "The help index" opens the help index in the same view; the
// index is longer than the view, and a scroll bar shows beside it, which pages it to its last line
// above the strip.
TEST_P(HudPanels, UnderXvfbAHelpPageOpenedFromAnInventoryPageGetsAScrollBarAndReadsToItsEnd) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive(/*kit=*/false));
  int bob_x = 0, bob_y = 0;
  const Picture play = ShootScreenUntil([&](const Picture& p) { return Violets(p, bob_x, bob_y) > 30; });
  ASSERT_GT(Violets(play, bob_x, bob_y), 30) << "bob is not in sight\n" << Log();
  // The bar's upper arrow, or the page's ground where the bar would be.
  auto bar_shown = [](const Picture& p) { return ArrowInk(p, kHelpTop) >= 6; };
  auto player_page = [&](const Picture& p) { return PageUp(p) && Links(p).size() >= 3 && !bar_shown(p); };
  Picture page;
  for (int tries = 0; tries < 4 && !player_page(page); ++tries) {
    Xdotool({"key", "i"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    page = ClickUntil(static_cast<int>(bob_x / Scale()), static_cast<int>(bob_y / Scale()), player_page);
  }
  KeepScreen("inventory_player", page);
  ASSERT_TRUE(player_page(page)) << "no inventory page of the player, or one with a scroll bar\n" << Log();
  EXPECT_TRUE(SliderRidges(page).empty()) << "the slider picture shows without its bar";

  // "The help index" ends the page's last link line, after "Inventory |": the last run of its
  // underline (the row of the line with the most link ink) lies under it.
  const HelpLinkLine last = Links(page).back();
  auto link_at = [&](int x, int y) { return Near(page[static_cast<size_t>(y * Wide() + x)], kHelpLink, 24); };
  int underline = last.top, most = 0;
  for (int y = last.top; y <= last.bottom; ++y) {
    int n = 0;
    for (int x = 0; x < Px(kHelpRight); ++x) n += link_at(x, y);
    if (n > most) most = n, underline = y;
  }
  int run_end = Px(kHelpRight) - 1;
  while (run_end > 0 && !link_at(run_end, underline)) --run_end;
  int run_start = run_end;
  while (run_start > 0 && link_at(run_start - 1, underline)) --run_start;
  ASSERT_GT(run_start, last.left) << "no second link on the page's last link line";
  const int index_x = (run_start + run_end) / 2, row = underline - Px(4);
  auto index_up = [&](const Picture& p) { return PageUp(p) && Links(p).size() >= 8 && bar_shown(p); };
  const Picture index = ClickUntil(static_cast<int>(index_x / Scale()), static_cast<int>(row / Scale()), index_up);
  const fs::path kept = KeepScreen("inventory_help_index", index);
  ASSERT_TRUE(index_up(index)) << "the help index from the inventory page has no scroll bar (" << kept << ")\n" << Log();
  EXPECT_TRUE(SliderPictureShown(index)) << "no slider picture behind the bar (" << kept << ")";

  const Picture end = PageToTheEnd();
  const fs::path kept_end = KeepScreen("inventory_help_index_end", end);
  EXPECT_NE(PageOf(end), PageOf(index)) << "the bar did not page the index (" << kept_end << ")";
  const std::vector<int> rows = InkRows(end);
  ASSERT_FALSE(rows.empty()) << kept_end;
  EXPECT_GE(Px(kHelpStripTop) - rows.back(), Px(3)) << "the index's last line runs under the strip (" << kept_end << ")";
  EXPECT_GE(ArrowInk(end, kHelpStripTop - 9), 6) << "the bar's lower arrow is hidden (" << kept_end << ")";
  kill(pid_, SIGTERM);
}

// The world map beside its panel: where the panel's art leaves a margin, above it (interface rows 0
// to 6) and at its right edge (columns 637 on), the screen stays black at every level; the sector
// and camp levels' terrain, which fills the view behind the panel, does not show through there.
class MapPanelMargins : public HudFit {
 protected:
  void ExpectNoTerrainBesideThePanel() {
    ASSERT_NO_FATAL_FAILURE(Arrive(false));
    for (const std::string& m : world_.WorldMap()) ASSERT_TRUE(world_.peer.SendMessage("manager", m));
    // The pointer over the map's left part, away from the margins.
    ASSERT_NO_FATAL_FAILURE(PointAt(100, 300));
    auto black = [](uint32_t c) { return (c & 0xE0E0E0) == 0; };
    auto margins_black = [&](const Picture& p) {
      return CountIn(p, 448, 0, 192, 7, black) == 192 * 7 && CountIn(p, 637, 7, 3, 320, black) == 3 * 320;
    };
    // The map's left part: the globe's dark sky at the quadrant level, the lighter terrain at the
    // two others.
    auto map_lit = [&](const Picture& p) {
      return CountIn(p, 60, 60, 300, 200, [](uint32_t c) { return (c & 0xC0C0C0) != 0; }) > 300 * 200 / 2;
    };
    Picture shot;
    for (int level = 0; level < 3; ++level) {
      SCOPED_TRACE(level);
      auto at_level = [&](const Picture& p) { return level == 0 ? !map_lit(p) && CountIn(p, 448, 40, 100, 100, black) < 9000 : map_lit(p); };
      for (int presses = 0; presses < 4; ++presses) {
        const Picture before = shot;
        Xdotool({"key", "m"});
        shot = ShootScreenUntil([&](const Picture& p) { return at_level(p) && p != before; }, std::chrono::seconds(20));
        if (at_level(shot)) break;
      }
      const fs::path kept = KeepScreen(std::string(hardware_ ? "hardware" : "software") + "_map_level_" + std::to_string(level), shot);
      ASSERT_TRUE(at_level(shot)) << "no map level " << level << " (picture in " << kept << ")";
      shot = ShootScreenUntil(margins_black, std::chrono::seconds(3));
      EXPECT_TRUE(margins_black(shot)) << CountIn(shot, 448, 0, 192, 7, black) << " of 1344 points above the panel and "
                                       << CountIn(shot, 637, 7, 3, 320, black)
                                       << " of 960 at its right edge are black (picture in " << kept << ")";
    }
  }
};

TEST_P(MapPanelMargins, UnderXvfbTheSoftwareRendererShowsNoTerrainBesideThePanel) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ExpectNoTerrainBesideThePanel());
}

TEST_P(MapPanelMargins, UnderXvfbTheHardwareRendererShowsNoTerrainBesideThePanel) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  hardware_ = true;
  ASSERT_NO_FATAL_FAILURE(ExpectNoTerrainBesideThePanel());
}

INSTANTIATE_TEST_SUITE_P(Frames, MapPanelMargins, ::testing::Values(FIT_SHOWN::kSmallFrame, FIT_SHOWN::kLargeFrame),
                         [](const ::testing::TestParamInfo<FIT_SHOWN>& info) { return "Frame" + FitName(info.param); });

INSTANTIATE_TEST_SUITE_P(Frames, HudFit,
                         ::testing::Values(FIT_SHOWN::kSmallFrame, FIT_SHOWN::kSmallFrameOnLargeScreen, FIT_SHOWN::kLargeFrame),
                         [](const ::testing::TestParamInfo<FIT_SHOWN>& info) { return "Frame" + FitName(info.param); });

INSTANTIATE_TEST_SUITE_P(Frames, HudPanels, ::testing::Values(FIT_SHOWN::kSmallFrame, FIT_SHOWN::kLargeFrame),
                         [](const ::testing::TestParamInfo<FIT_SHOWN>& info) { return "Frame" + FitName(info.param); });

INSTANTIATE_TEST_SUITE_P(Frames, HelpFit, ::testing::Values(FIT_SHOWN::kSmallFrame, FIT_SHOWN::kLargeFrame),
                         [](const ::testing::TestParamInfo<FIT_SHOWN>& info) { return "Frame" + FitName(info.param); });

INSTANTIATE_TEST_SUITE_P(Frames, OptionsFit, ::testing::Values(FIT_SHOWN::kSmallFrame, FIT_SHOWN::kLargeFrame),
                         [](const ::testing::TestParamInfo<FIT_SHOWN>& info) { return "Frame" + FitName(info.param); });

}  // namespace

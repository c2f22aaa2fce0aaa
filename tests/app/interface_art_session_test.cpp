// The real client on the project's own built data under Xvfb: the interface art the build makes
// (no picture written by the test). A player's first sight, the failed connection's message box
// over the splash, lies whole inside the window; a whole session in the scripted world opens each
// panel, window and dialog and logs no "Unable to load asset" or "ReadBmpImage - Failed to load"
// line. Every view's screenshot is kept as a binary PPM in <build>/interface_screens (<view>.ppm)
// for a person to look at.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <arpa/inet.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/window_pictures.h"

namespace {

namespace fs = std::filesystem;
using test_support::WIRE;

using test_support::Differing;
using test_support::Near;
using test_support::Picture;

class InterfaceArt : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeFolders("interface_art_test_"));
    shots_ = fs::path(KORVAN_BINARY_DIR) / "interface_screens";
    fs::create_directories(shots_);
  }

  // The client's environment here: the pointer moves by warping, as in the relative mode the game
  // screen takes it.
  static inline const std::vector<std::string> kWarpedPointer = {"SDL_MOUSE_RELATIVE_MODE_WARP=1"};

  // The pixels that change on their own while nothing is asked of the client (the 3D view's
  // figures, effects and dust): those that differ among shots of the still screen over most of a
  // second.
  std::vector<bool> Restless() {
    std::vector<bool> restless(static_cast<size_t>(kWidth * kHeight), false);
    const Picture first = Shoot();
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      const Picture next = Shoot();
      for (size_t j = 0; j < restless.size() && j < first.size() && j < next.size(); ++j)
        if (!Near(first[j], next[j])) restless[j] = true;
    }
    return restless;
  }
  // How many pixels of `after` differ from `before` among those that keep still on their own.
  static int Changed(const Picture& before, const Picture& after, const std::vector<bool>& restless) {
    return ChangedIn(before, after, restless, 0, 0, kWidth, kHeight);
  }
  // The same within the area (left, top, width, height).
  static int ChangedIn(const Picture& before, const Picture& after, const std::vector<bool>& restless, int left,
                       int top, int width, int height) {
    if (before.size() != after.size() || after.size() != restless.size()) return 0;
    int n = 0;
    for (int y = top; y < top + height; ++y)
      for (int x = left; x < left + width; ++x) {
        const size_t i = static_cast<size_t>(y * kWidth + x);
        n += !restless[i] && !Near(before[i], after[i]);
      }
    return n;
  }
  // The screen once more than `pixels` of its still pixels differ from `before` and it has then
  // held still for a moment (a window sliding in is shot where it stops).
  Picture ShootChanged(const Picture& before, const std::vector<bool>& restless, int pixels) {
    Picture p = ShootUntil([&](const Picture& shot) { return Changed(before, shot, restless) > pixels; });
    // The 3D view behind moves on: a few shots at most, until the window's change has settled.
    for (int i = 0; i < 8; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      Picture next = Shoot();
      const bool settled = Changed(p, next, restless) < 300;
      p = next;
      if (settled) break;
    }
    return p;
  }
  // The same after a change the test makes itself (a message from the server): the screen once
  // it differs from `before` in more than `pixels` pixels.
  Picture ShootChanged(const Picture& before, int pixels = 2000) {
    return ShootChanged(before, std::vector<bool>(before.size(), false), pixels);
  }
  void Keep(const std::string& name, const Picture& p) { test_support::SavePpm(shots_ / (name + ".ppm"), p, kWidth, kHeight); }
  // Whether the X pointer stands at the game window's centre, where the client warps it back
  // once it has taken a motion.
  bool PointerCentred(Window w) {
    Window root, child;
    int root_x, root_y, x, y;
    unsigned mask;
    return XQueryPointer(display_, w, &root, &child, &root_x, &root_y, &x, &y, &mask) && std::abs(x - kWidth / 2) <= 1 &&
           std::abs(y - kHeight / 2) <= 1;
  }
  // The pointer to the game screen's point (x, y): the client warps it back to the window's
  // centre after each motion, so it is led there in steps from the top-left corner, each step
  // once the client has taken the one before (a loaded machine takes its time).
  void PointTo(int x, int y) {
    for (int i = 0; i < 3; ++i) MoveBy(-320, -240);
    while (x > 0 || y > 0) {
      const int dx = std::min(x, 300), dy = std::min(y, 200);
      MoveBy(dx, dy);
      x -= dx;
      y -= dy;
    }
  }
  // One motion of the pointer by (dx, dy), once the client has taken it.
  void MoveBy(int dx, int dy) {
    const Window w = GameWindow();
    Xdotool({"mousemove", "--window", std::to_string(w), std::to_string(320 + dx), std::to_string(240 + dy)});
    for (int waited = 0; waited < 10000 && !PointerCentred(w); waited += 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A drag with the left button from one point of the screen to another.
  void Drag(int from_x, int from_y, int to_x, int to_y) {
    PointTo(from_x, from_y);
    Xdotool({"mousedown", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    MoveBy((to_x - from_x) / 2, (to_y - from_y) / 2);
    MoveBy(to_x - from_x - (to_x - from_x) / 2, to_y - from_y - (to_y - from_y) / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdotool({"mouseup", "1"});
  }
  void Click(int x, int y) {
    PointTo(x, y);
    Xdotool({"click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  void RightClick(int x, int y) {
    PointTo(x, y);
    Xdotool({"click", "3"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // Clicks (up to three times, a loaded machine may miss one) until more than `pixels` of the
  // screen's still pixels change; the changed screen is kept under `name`.
  Picture ClickAndKeep(int x, int y, const std::string& name, int pixels = 2000) {
    const std::vector<bool> restless = Restless();
    Picture before = Shoot(), after = before;
    for (int tries = 0; tries < 3 && Changed(before, after, restless) <= pixels; ++tries) {
      Click(x, y);
      after = ShootChanged(before, restless, pixels);
    }
    Keep(name, after);
    EXPECT_GT(Changed(before, after, restless), pixels)
        << name << ": the click at " << x << ", " << y << " changed nothing";
    return after;
  }
  Picture KeyAndKeep(const char* key, const std::string& name, int pixels = 2000) {
    const std::vector<bool> restless = Restless();
    Picture before = Shoot(), after = before;
    for (int tries = 0; tries < 3 && Changed(before, after, restless) <= pixels; ++tries) {
      Xdotool({"key", key});
      after = ShootChanged(before, restless, pixels);
    }
    Keep(name, after);
    EXPECT_GT(Changed(before, after, restless), pixels) << name << ": the key " << key << " changed nothing";
    return after;
  }

  // The client logged in to the scripted world and arrived in its region, on the built data (the
  // world's and the interface's archives) and its shipped keys, with the world's map sent. The
  // play view is kept as "<view>_play".
  void Arrive(const std::string& view) {
    ASSERT_NO_FATAL_FAILURE(StartAndArrive(kWarpedPointer));
    for (const std::string& m : world_.WorldMap()) ASSERT_TRUE(world_.peer.SendMessage("manager", m));
    const Picture play = ShootUntil(PlayViewUp);
    Keep(view + "_play", play);
  }

  // Right clicks at (x, y), up to three times (a loaded machine may miss one), until `shown` holds
  // for the screen; the screen is kept as `name` when given.
  Picture RightClickUntil(int x, int y, const std::function<bool(const Picture&)>& shown, const std::string& name) {
    Picture p = Shoot();
    for (int tries = 0; tries < 3 && !shown(p); ++tries) {
      RightClick(x, y);
      p = ShootUntil(shown, std::chrono::seconds(4));
    }
    if (!name.empty()) Keep(name, p);
    return p;
  }

  // The client arrived in the scripted world with ann carrying the siphon and the modifier case
  // beside her weapon; the play view is kept as "<view>_play".
  void ArriveWithKit(const std::string& view) {
    ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
    ASSERT_NO_FATAL_FAILURE(StartClient(world_.LogInScript(), kWarpedPointer));
    ASSERT_NO_FATAL_FAILURE(LogInAndArrive(/*newbie=*/false, /*kit=*/true));
    ASSERT_NO_FATAL_FAILURE(Focus());
    Keep(view + "_play", ShootUntil(PlayViewUp));
  }

  // Presses the key (up to three times, a loaded machine may miss one) until the screen passes
  // the test; the last screen.
  Picture KeyUntil(const char* key, const std::function<bool(const Picture&)>& test) {
    Picture p = Shoot();
    for (int tries = 0; tries < 3 && !test(p); ++tries) {
      Xdotool({"key", key});
      p = ShootUntil(test, std::chrono::seconds(8));
    }
    return p;
  }

  // The client arrived in the scripted world with ann's unbuilt hall lying in the storage of her
  // built hall; the play view is kept as "<view>_play".
  void ArriveWithStoredHall(const std::string& view, const std::string& script = "") {
    ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
    ASSERT_NO_FATAL_FAILURE(StartClient(world_.LogInScript(script), kWarpedPointer));
    ASSERT_NO_FATAL_FAILURE(LogInAndArrive(/*newbie=*/false, /*kit=*/false, /*hall_stored=*/true));
    ASSERT_NO_FATAL_FAILURE(Focus());
    Keep(view + "_play", ShootUntil(PlayViewUp));
  }

  // A dialog's place on the screen.
  struct Frame {
    int x, y, width, height;
  };
  // The comm panel's group menu (its header at 10, 31 in the panel at 0, 360) opened and its row
  // chosen: the dialog it opens at `dialog` is kept as `name`. The menu opens over the panel with
  // its bottom on the screen's bottom edge: its nine rows are found from the run of its fill
  // colour down its left edge. The first click after the arrival may be taken by the window
  // itself: the click is repeated when no menu has come within a few seconds.
  //
  // The chosen row blinks for a few of the interface's ticks before the menu closes and the dialog
  // opens, long after the click on a loaded machine, while the pointer's way to the row already
  // moves the menu's highlight: the dialog is awaited until the menu has gone and the dialog
  // covers its frame.
  void OpenFromGroupMenu(int row, const Frame& dialog, const std::string& name) {
    auto menu_rows = [](const Picture& p, int& first, int& last) {
      first = last = -1;
      if (p.size() != static_cast<size_t>(kWidth * kHeight)) return false;
      for (int y = 300; y < kHeight; ++y)
        if (Near(p[static_cast<size_t>(y * kWidth + 13)], 0x4FA189)) {
          if (first < 0) first = y;
          last = y;
        }
      return first >= 0 && last - first > 40;
    };
    int first = -1, last = -1;
    Picture menu;
    for (int tries = 0; tries < 5 && !menu_rows(menu, first, last); ++tries) {
      Click(58, 396);
      menu = ShootUntil([&](const Picture& p) { return menu_rows(p, first, last); }, std::chrono::seconds(4));
    }
    Keep(name + "_menu", menu);
    ASSERT_TRUE(menu_rows(menu, first, last)) << "no group menu\n" << Log();
    const int row_height = (last - first + 1) / 9, row_y = first + row * row_height + row_height / 2;
    auto covered = [&](const Picture& p) {
      int differing = 0;
      for (int y = dialog.y; y < dialog.y + dialog.height; ++y)
        for (int x = dialog.x; x < dialog.x + dialog.width; ++x) {
          const size_t i = static_cast<size_t>(y * kWidth + x);
          differing += !Near(p[i], menu[i]);
        }
      return differing;
    };
    auto dialog_up = [&](const Picture& p) {
      int f, l;
      return p.size() == menu.size() && !menu_rows(p, f, l) && covered(p) > dialog.width * dialog.height * 3 / 4;
    };
    Picture shown = menu;
    for (int tries = 0; tries < 3 && !dialog_up(shown); ++tries) {
      int f, l;
      if (menu_rows(shown, f, l)) Click(50, row_y);  // a press a loaded machine missed leaves the menu open
      shown = ShootUntil(dialog_up);
    }
    Keep(name, shown);
    ASSERT_TRUE(dialog_up(shown)) << name << ": the click at 50, " << row_y << " opened no dialog (" << covered(shown)
                                  << " of its " << dialog.width * dialog.height << " pixels changed)\n"
                                  << Log();
  }

  fs::path shots_;
};

// The first thing a new user meets when no manager answers: "Connection To Manager Failed." in
// the message box over the splash. The box (6 x 29 + 60 = 234 by 12 + 71 = 83, its 15-pixel red
// border) lies whole inside the window, centred, with its OK button.
TEST_F(InterfaceArt, UnderXvfbTheFailedConnectionsMessageBoxLiesWholeOverTheSplash) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  // A port nobody listens on.
  const uint16_t port = UnusedPort();
  ASSERT_NE(port, 0);
  ASSERT_NO_FATAL_FAILURE(StartClient("proc Korvan {} {\n  player_set_username ann\n  player_set_password s3cret\n"
                                      "  korvan_add_manager 127.0.0.1 " + std::to_string(port) + "\n}\n",
                                      kWarpedPointer));
  auto red = [](uint32_t c) { return Near(c, 0xFF0000, 40); };
  auto box = [&](const Picture& p, int& left, int& top, int& right, int& bottom) {
    left = kWidth, top = kHeight, right = -1, bottom = -1;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (red(p[static_cast<size_t>(y * kWidth + x)])) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    return right >= 0;
  };
  // Inside the border the box is solid black, the splash hidden behind it: above its line of text
  // (rows 22 to 34 of the box), between the text and its OK (rows 43 to 60) and below the OK.
  auto black = [](uint32_t c) { return Near(c, 0, 12); };
  int solid = 0, inside = 0;
  auto count_inside = [&](const Picture& shot, int left, int top, int right) {
    solid = inside = 0;
    for (const auto& [from, to] : {std::pair{16, 21}, std::pair{36, 42}, std::pair{61, 67}})
      for (int y = top + from; y < top + to; ++y)
        for (int x = left + 16; x < right - 15; ++x, ++inside) solid += black(shot[static_cast<size_t>(y * kWidth + x)]);
    return solid == inside;
  };
  int left, top, right, bottom;
  auto whole = [&](const Picture& shot) {
    return box(shot, left, top, right, bottom) && right - left + 1 >= 234 && bottom - top + 1 >= 83;
  };
  ShootUntil(whole);
  // The pointer, which starts in the middle of the frame over the box, moved off it (the window
  // takes the mouse once it has the focus).
  ASSERT_NO_FATAL_FAILURE(Focus());
  PointTo(0, 0);
  const Picture p = ShootUntil([&](const Picture& shot) { return whole(shot) && count_inside(shot, left, top, right); });
  Keep("splash_message_box", p);
  ASSERT_TRUE(box(p, left, top, right, bottom)) << "no message box\n" << Log();
  EXPECT_EQ(right - left + 1, 234) << "the box is cut off (" << left << ".." << right << ")\n" << Log();
  EXPECT_EQ(bottom - top + 1, 83) << top << ".." << bottom;
  EXPECT_EQ(left, 320 - 117);
  EXPECT_EQ(top, 240 - 41);
  // The border runs whole down both sides.
  for (int y = top; y <= bottom; ++y) {
    EXPECT_TRUE(red(p[static_cast<size_t>(y * kWidth + left)])) << "left edge at row " << y;
    EXPECT_TRUE(red(p[static_cast<size_t>(y * kWidth + right)])) << "right edge at row " << y;
  }
  count_inside(p, left, top, right);
  EXPECT_EQ(solid, inside) << "the box's inside shows what lies behind it";
  EXPECT_EQ(MissingArt(), "");
}

// The play view and the control panel's seven list toggles along its strip (the panel at 460,
// 332; the toggles' frames in it). Ann has a rover and a weapon: those two lists open above the
// strip and close again; the toggles of the lists she has nothing in (buildings, armor, gear,
// modifiers, jitters) are dimmed and a click on them opens nothing.
TEST_F(InterfaceArt, UnderXvfbTheControlPanelsListsOpenWithTheirArt) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive("lists"));
  struct Toggle {
    int x;
    const char* list;
    bool opens;
  };
  const Toggle toggles[] = {{16 + 9, "buildings", false}, {35 + 10, "rovers", true},  {56 + 10, "weapons", true},
                            {77 + 10, "armor", false},    {99 + 10, "gear", false},   {121 + 12, "modifiers", false},
                            {146 + 10, "jitters", false}};
  // A list stands above the strip's right part: its panel's body greens, which the ground and
  // the sky never take, fill most of that place.
  auto list_shown = [](const Picture& p) {
    int n = 0;
    for (int y = 230; y < 330; ++y)
      for (int x = 455; x < 635; ++x) {
        const uint32_t c = p[static_cast<size_t>(y * kWidth + x)];
        n += Near(c, 0x1E3A30) || Near(c, 0x0C1C16);
      }
    return n > 180 * 100 / 3;
  };
  // A toggle clicked until its list is shown (or gone), judged by the list panel itself: the
  // pointer's way to the toggle lights the toggle, which alone changes a few hundred pixels. A
  // click the client takes late is waited for (the loaded machine's wait) before the click is
  // given again.
  auto click_until = [&](int x, bool shown, const std::string& name) {
    Picture p;
    for (int tries = 0; tries < 3 && !(p.size() == static_cast<size_t>(kWidth * kHeight) && list_shown(p) == shown);
         ++tries) {
      Click(x, 346);
      p = ShootUntil([&](const Picture& shot) { return list_shown(shot) == shown; });
    }
    Keep(name, p);
    return p;
  };
  for (const Toggle& toggle : toggles) {
    const std::string name = std::string("list_") + toggle.list;
    if (toggle.opens) {
      EXPECT_TRUE(list_shown(click_until(460 + toggle.x, true, name))) << name << ": no list";
      EXPECT_FALSE(list_shown(click_until(460 + toggle.x, false, name + "_closed"))) << name << ": still open";
      continue;
    }
    Click(460 + toggle.x, 346);
    const Picture after = ShootUntil(list_shown, std::chrono::seconds(1));
    Keep(name, after);
    EXPECT_FALSE(list_shown(after)) << name << ": the dimmed toggle opened a list";
  }
  EXPECT_EQ(MissingArt(), "") << "pictures the built data does not hold";
}

// The options window (Escape): its main page, the video, audio and controls pages through their
// tabs, back to the main page, the log-out page and back, and closed.
TEST_F(InterfaceArt, UnderXvfbTheOptionsWindowAndEachPageShowTheirArt) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive("options"));
  KeyAndKeep("Escape", "options_main");
  ClickAndKeep(229 + 33 + 37, 111 + 16 + 10, "options_video");
  ClickAndKeep(95 + 167 + 37, 20 + 20 + 10, "options_audio");
  ClickAndKeep(95 + 261 + 37, 20 + 20 + 10, "options_controls");
  ClickAndKeep(95 + 320 + 18, 20 + 287 + 10, "options_main_again");
  ClickAndKeep(229 + 10 + 19, 111 + 85 + 10, "options_logout");
  ClickAndKeep(214 + 110 + 20, 111 + 117 + 10, "options_main_after_logout_page");
  ClickAndKeep(229 + 94 + 20, 111 + 85 + 10, "options_closed");
  EXPECT_EQ(MissingArt(), "") << "pictures the built data does not hold";
}

// The world map (M, and M again for its next level), the help view (F1, left by Escape), the
// market (B) with the mode panel over it and, from the market's Recycle button, the recycle
// dialog, whose close button gives the market back.
TEST_F(InterfaceArt, UnderXvfbTheWorldMapHelpMarketAndRecycleShowTheirArt) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive("views"));
  KeyAndKeep("m", "world_map");
  KeyAndKeep("m", "world_map_next_level");
  KeyAndKeep("F1", "help_view");
  KeyAndKeep("Escape", "help_view_closed");
  KeyAndKeep("b", "market");
  ClickAndKeep(497 + 35, 115 + 8, "recycle");
  ClickAndKeep(323 + 18, 293 + 11, "recycle_closed");
  EXPECT_EQ(MissingArt(), "") << "pictures the built data does not hold";
}

// The region server opens a trade with bob: the trade window slides in and its quit button
// (190, 243) ends the trade. Then the camp profile editor from the comm panel's group menu (row
// 6), closed by its close button.
TEST_F(InterfaceArt, UnderXvfbTheTradeWindowAndTheCampProfileShowTheirArt) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive("trade"));
  const Picture before = Shoot();
  ASSERT_TRUE(world_.peer.SendMessage("region", WIRE(70).Id(world_.other)));
  const Picture trade = ShootChanged(before);
  Keep("trade", trade);
  EXPECT_GT(Differing(before, trade), 2000) << "no trade window\n" << Log();
  ClickAndKeep(190 + 21, 243 + 11, "trade_closed");
  ASSERT_NO_FATAL_FAILURE(OpenFromGroupMenu(6, {80, 50, 318, 243}, "camp_profile"));
  ClickAndKeep(80 + 247 + 21, 50 + 168 + 11, "camp_profile_closed");
  EXPECT_EQ(MissingArt(), "") << "pictures the built data does not hold";
}

// The buddy list editor (row 8 of the comm panel's group menu) and the MDN window (row 7), each
// closed by its own button.
TEST_F(InterfaceArt, UnderXvfbTheBuddyListAndTheMdnWindowShowTheirArt) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive("comm"));
  ASSERT_NO_FATAL_FAILURE(OpenFromGroupMenu(8, {50, 50, 309, 235}, "buddy_list"));
  ClickAndKeep(50 + 12 + 21, 50 + 210 + 11, "buddy_list_closed");
  ASSERT_NO_FATAL_FAILURE(OpenFromGroupMenu(7, {50, 50, 375, 236}, "mdn"));
  ClickAndKeep(50 + 5 + 19, 50 + 210 + 11, "mdn_closed");
  EXPECT_EQ(MissingArt(), "") << "pictures the built data does not hold";
}

// The message window's lines (at 134, 381, 310 by 70) that show the colour: the runs of pixel
// rows holding it.
int LinesIn(const Picture& p, uint32_t colour) {
  if (p.size() != static_cast<size_t>(app_test::kWidth * app_test::kHeight)) return 0;
  int lines = 0;
  bool in_line = false;
  for (int y = 381; y < 381 + 70; ++y) {
    bool shown = false;
    for (int x = 134; x < 134 + 310 && !shown; ++x) shown = Near(p[static_cast<size_t>(y * app_test::kWidth + x)], colour);
    lines += shown && !in_line;
    in_line = shown;
  }
  return lines;
}

// How many pixels of the rectangle are near the colour.
int NearIn(const Picture& p, int x0, int y0, int w, int h, uint32_t colour) {
  int n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) n += Near(p[static_cast<size_t>(y * app_test::kWidth + x)], colour);
  return n;
}

// Where the open command pop-up (its fill 0x4FA189) stands on the screen; false when none does
// (none at least `min_height` high: a menu of one entry is lower than a pop-up's three).
bool PopupFrame(const Picture& p, int& left, int& top, int& right, int& bottom, int min_height = 30) {
  left = app_test::kWidth, top = app_test::kHeight, right = -1, bottom = -1;
  if (p.size() != static_cast<size_t>(app_test::kWidth * app_test::kHeight)) return false;
  for (int y = 0; y < app_test::kHeight; ++y)
    for (int x = 0; x < app_test::kWidth; ++x)
      if (Near(p[static_cast<size_t>(y * app_test::kWidth + x)], 0x4FA189)) {
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
  return right - left > 40 && bottom - top > min_height;
}

// The object manager's pop-up in the scripted world, where ann carries the shipped siphon (and a
// modifier case) beside her ready weapon. Her weapon list opens with its toggle's click, the list's row key selects the
// weapon and the row's command key opens its pop-up: Jettison, Deploy, a separator, Dismantle.
// The click on "Deploy" readies the weapon: the pop-up closes and "Ready to deploy." stands in the
// message window, one more line in the yellow of colour 1. The same in her gear list for the
// siphon, whose pop-up begins with "Siphon".
TEST_F(InterfaceArt, UnderXvfbDeployAndSiphonInTheObjectManagersPopupReadyTheItem) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveWithKit("deploy"));

  constexpr uint32_t kYellow = 0xFFFF00;
  // The item's icon (45 by 34, a silhouette of 14 by 10 cells of 3 pixels from (1, 2), each row of
  // cells one shade from the top colour to the foot's) has one row of cells set across all 14:
  // the blaster's third, (60, 200, 255) two ninths of the way to (20, 80, 160), and the siphon's
  // first, (90, 240, 190).
  const struct {
    const char* name;
    int toggle_x;        // the list's toggle in the control panel at 460, 332
    int entry;           // the entry's row in the pop-up
    uint32_t icon_row;   // the colour of the icon's full row of cells
    int icon_row_y;      // its first line in the icon
  } cases[] = {{"deploy", 56 + 10, 1, 0x33ADEA, 2 + 3 * 2}, {"siphon", 99 + 10, 0, 0x5AF0BE, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + "_";
    const Picture list = ClickAndKeep(460 + c.toggle_x, 346, name + "list");
    // The item's row in the list (the window above the control panel, not the backpack's weapon
    // slot below) shows its icon: three lines of the full row of cells.
    EXPECT_GE(NearIn(list, 450, 0, kWidth - 450, 340, c.icon_row), 3 * 42 - 6) << "the row shows no icon";
    KeyAndKeep("Delete", name + "row", 100);
    Picture popup = KeyAndKeep("apostrophe", name + "popup", 500);
    int left, top, right, bottom;
    ASSERT_TRUE(PopupFrame(popup, left, top, right, bottom)) << "no pop-up\n" << Log();
    // Three rows of text and a separator of 4, inside a border of 2.
    const int row = (bottom - top + 1 - 4 - 4) / 3;
    const int yellow_lines = LinesIn(popup, kYellow);
    Picture readied = popup;
    for (int tries = 0; tries < 3 && PopupFrame(readied, left, top, right, bottom); ++tries) {
      Click((left + right) / 2, top + 2 + c.entry * row + row / 2);
      readied = ShootUntil([&](const Picture& p) { return LinesIn(p, kYellow) > yellow_lines; });
    }
    Keep(name + "readied", readied);
    EXPECT_FALSE(PopupFrame(readied, left, top, right, bottom)) << "the pop-up stays open\n" << Log();
    EXPECT_EQ(LinesIn(readied, kYellow), yellow_lines + 1) << "no \"Ready to deploy.\" line\n" << Log();
    // The ready-item slot at (4, 280) shows the item's icon: the full row of cells across it.
    auto slot_filled = [&](const Picture& p) {
      return NearIn(p, 4 + 1, 280 + c.icon_row_y, 42, 3, c.icon_row) >= 3 * 42 - 6;
    };
    const Picture slot = ShootUntil(slot_filled);
    Keep(name + "slot", slot);
    EXPECT_TRUE(slot_filled(slot)) << "the ready-item slot is empty";
  }
  EXPECT_EQ(MissingArt(), "") << "pictures the built data does not hold";
}

// The right button in ann's weapon list, opened with its toggle's click: on the icon of her
// weapon's row it opens the weapon's command pop-up at the pointer (kept inside the screen, whose
// right edge it meets here); a second right click elsewhere on the row closes it and opens
// nothing; opened again, its "Deploy" readies the weapon ("Ready to deploy." in yellow).
TEST_F(InterfaceArt, UnderXvfbTheRightButtonOnARowsIconOpensItsCommandPopup) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(StartAndArrive(kWarpedPointer));
  Keep("right_button_play", ShootUntil(PlayViewUp));
  ClickAndKeep(460 + 56 + 10, 346, "right_button_list");
  // The weapon's row stands at the top of the list: its icon box at 567, 276 (45 by 34), its
  // name left of the box.
  constexpr int kIconX = 567 + 22, kIconY = 276 + 14;
  constexpr int kRowX = 520, kRowY = 280;
  constexpr int kPopupWidth = 88;
  int left, top, right, bottom;
  const auto popup_shown = [&](const Picture& p) { return PopupFrame(p, left, top, right, bottom); };

  Picture popup = RightClickUntil(kIconX, kIconY, popup_shown, "right_button_popup");
  ASSERT_TRUE(popup_shown(popup)) << "no pop-up\n" << Log();
  // Its fill starts inside a bevel of 2 (and 1 more where the highlight line runs).
  EXPECT_NEAR(top, kIconY + 2, 2) << "the pop-up's top stands at the pointer";
  EXPECT_NEAR(left, 640 - kPopupWidth + 2, 2) << "its right edge at the screen's";
  EXPECT_NEAR(right, 640 - 3, 2);

  RightClick(kRowX, kRowY);
  const Picture closed = ShootUntil([&](const Picture& p) { return !popup_shown(p); });
  Keep("right_button_closed", closed);
  EXPECT_FALSE(popup_shown(closed)) << "the pop-up stays open\n" << Log();

  popup = RightClickUntil(kIconX, kIconY, popup_shown, "");
  ASSERT_TRUE(popup_shown(popup)) << "no pop-up the second time\n" << Log();
  // Jettison, Deploy, a separator and Dismantle: three rows of text and a separator of 4, inside a
  // border of 2.
  const int row = (bottom - top + 1 - 4 - 4) / 3;
  constexpr uint32_t kYellow = 0xFFFF00;
  const int yellow_lines = LinesIn(popup, kYellow);
  Picture readied = popup;
  for (int tries = 0; tries < 3 && popup_shown(readied); ++tries) {
    Click((left + right) / 2, top + 2 + row + row / 2);
    readied = ShootUntil([&](const Picture& p) { return LinesIn(p, kYellow) > yellow_lines; });
  }
  Keep("right_button_readied", readied);
  EXPECT_FALSE(popup_shown(readied)) << "the pop-up stays open\n" << Log();
  EXPECT_EQ(LinesIn(readied, kYellow), yellow_lines + 1) << "no \"Ready to deploy.\" line\n" << Log();
}

// The top of the open object list's window: the first line of its title's amber letters (drawn
// 2 rows into the title art at 26, 32 of the window); -1 when no title stands there.
int ListWindowTop(const Picture& p) {
  if (p.size() != static_cast<size_t>(app_test::kWidth * app_test::kHeight)) return -1;
  for (int y = 0; y < 332; ++y)
    for (int x = 450 + 26; x < 450 + 26 + 56; ++x)
      if (Near(p[static_cast<size_t>(y * app_test::kWidth + x)], 0xE8B840)) return y - 32 - 2;
  return -1;
}

// Whether the button panel (at 460, 16, 180 by 96) shows: its buttons' bodies, enabled or
// disabled, cover much of it, where the play view shows sky and ground.
bool ButtonPanelShown(const Picture& p) {
  if (p.size() != static_cast<size_t>(app_test::kWidth * app_test::kHeight)) return false;
  int n = 0;
  for (int y = 16; y < 16 + 96; ++y)
    for (int x = 460; x < 640; ++x) {
      const uint32_t c = p[static_cast<size_t>(y * app_test::kWidth + x)];
      n += Near(c, 0x295441) || Near(c, 0x314039);
    }
  return n > 2000;
}

// Whether a row between `top` and `bottom` of the open list shows its mark: the box at its left
// (from `left`, 20 wide) turns amber, or on a row that holds others its expand button's arrow.
bool RowMarked(const Picture& p, int top, int bottom, int left = 460) {
  if (p.size() != static_cast<size_t>(app_test::kWidth * app_test::kHeight)) return false;
  int n = 0;
  for (int y = std::max(top, 0); y < bottom; ++y)
    for (int x = left; x < left + 20; ++x) n += Near(p[static_cast<size_t>(y * app_test::kWidth + x)], 0xEEB941);
  return n >= 10;
}


// The object lists' menus, run as a player runs them.
class ObjectLists : public InterfaceArt {
 protected:
  // Ann's panel in the comm panel: her portrait, and below it her weapon box.
  static constexpr int kBoxX = 592, kPortraitY = 384, kBoxY = 418;
  // The region server grants a request (`reply`), then names the camp (87), which the client
  // logs: the grant before it has been taken.
  void Grant(const std::string& reply) {
    const int named = CountInLog("KORVAN_MESSAGE_TYPE_REGION_NAME");
    ASSERT_TRUE(world_.peer.SendMessage("region", reply));
    ASSERT_TRUE(world_.peer.SendMessage("region", WIRE(87).Str("Test ground")));
    ASSERT_TRUE(WaitForMore("KORVAN_MESSAGE_TYPE_REGION_NAME", named, 30000)) << Log();
  }
  // Whether ann's figures on her panel differ between two screens: right of their icons, her hit
  // points at (498, 390), her firm points at (553, 390), a row of digits 11 high.
  static bool HitPointsDiffer(const Picture& a, const Picture& b) {
    return test_support::DifferingIn(a, b, kWidth, 498, 390, 30, 11) > 0;
  }
  static bool FirmPointsDiffer(const Picture& a, const Picture& b) {
    return test_support::DifferingIn(a, b, kWidth, 553, 390, 12, 11) > 0;
  }
  // Drags from (x0, y0) to (x1, y1), up to three times (a loaded machine may miss one), until the
  // region server gets a request of `type`: the request, empty when none came.
  std::string DragAsking(int x0, int y0, int x1, int y1, uint8_t type) {
    std::string asked;
    for (int tries = 0; tries < 3 && asked.empty(); ++tries) {
      Drag(x0, y0, x1, y1);
      asked = world_.peer.NextOfType("region", type, 10000);
    }
    return asked;
  }
  // Ann arrived; her weapon list opened by its toggle and her weapon row's pop-up by the right
  // button on the row's icon at the list's top (567, 276, 45 by 34); its fill at left, top,
  // right, bottom. The shots are kept as "<view>_...".
  void OpenWeaponRowPopup(const std::string& view, int& left, int& top, int& right, int& bottom) {
    ASSERT_NO_FATAL_FAILURE(StartAndArrive(kWarpedPointer));
    Keep(view + "_play", ShootUntil(PlayViewUp));
    ClickAndKeep(460 + 56 + 10, 346, view + "_list");
    const auto popup_shown = [&](const Picture& p) { return PopupFrame(p, left, top, right, bottom); };
    const Picture popup = RightClickUntil(567 + 22, 276 + 14, popup_shown, view + "_popup");
    ASSERT_TRUE(popup_shown(popup)) << "no pop-up\n" << Log();
  }
  // The ORDERS header's click opens the open list's menu at (95, 44) of the window, under the
  // header at (115, 30); the menu's fill is found at left, top, right, bottom.
  Picture OpenOrdersMenu(const std::string& name, int& left, int& top, int& right, int& bottom) {
    const auto menu_shown = [&](const Picture& p) { return PopupFrame(p, left, top, right, bottom, 8); };
    const Picture list = Shoot();
    const int window_top = ListWindowTop(list);
    EXPECT_GT(window_top, 0) << name << ": no list window";
    Picture menu = list;
    for (int tries = 0; tries < 3 && !menu_shown(menu); ++tries) {
      Click(450 + 115 + 26, window_top + 30 + 7);
      menu = ShootUntil(menu_shown, std::chrono::seconds(4));
    }
    Keep(name, menu);
    EXPECT_TRUE(menu_shown(menu)) << name << ": ORDERS opened no menu\n" << Log();
    EXPECT_NEAR(left, 450 + 95 + 2, 2) << name;
    EXPECT_NEAR(top, window_top + 44 + 2, 2) << name;
    return menu;
  }
  // The open list once it has slid into place (its top read the same in two shots in a row), and
  // its top.
  Picture SettledList(int& top) {
    top = -1;
    return ShootUntil([&](const Picture& p) {
      const int now = ListWindowTop(p);
      const bool settled = now > 0 && now == top;
      top = now;
      return settled;
    });
  }
  // Ann's buildings list opened (by its toggle, or by its key when `by_key`) and its built hall's
  // row expanded: the unbuilt hall's row follows it. The built hall's row stands at the top of the
  // list (12, 43 of the window): its expand button at 9, 3 of the row. Expanded, the window grows
  // upward to `grown_top`; the unbuilt hall's row follows the built hall's, its icon box 93 to 125
  // rows below the window's top, at the right of the row.
  void ExpandStoredHall(const std::string& view, int& grown_top, bool by_key = false) {
    if (by_key)
      KeyUntil("F5", [](const Picture& p) { return ListWindowTop(p) > 0; });
    else
      ClickAndKeep(460 + 16 + 9, 346, view + "_list");
    int top = -1;
    const Picture list = SettledList(top);
    Keep(view + "_list", list);
    ASSERT_GT(top, 0) << "no buildings list";
    // A loaded machine may take the click late or miss it: the row counts as expanded once the
    // window has grown upward.
    Picture expanded = list;
    for (int tries = 0; tries < 3 && ListWindowTop(expanded) >= top; ++tries) {
      Click(450 + 12 + 13, top + 43 + 5);
      expanded = ShootUntil([&](const Picture& p) { return ListWindowTop(p) < top; });
    }
    Keep(view + "_expanded", expanded);
    grown_top = ListWindowTop(expanded);
    ASSERT_LT(grown_top, top) << "the expanded row shows nothing more";
  }
  // STOW of the hall that ann's built storage holds, to `unit` (below).
  void StowStoredHall(const std::string& view, const test_support::WIRE_ID& unit);
  // The same with ann or her rover on the pad of her storage of the model (below).
  void StowToTheOneOnThePad(const std::string& view, uint16_t model, bool rover_on_pad);
  // The right button on the unbuilt hall's icon opens its pop-up, whose first entry "Build..."
  // starts the hall's placement (the build proxy under the pointer).
  void BuildStoredHall(const std::string& view, int grown_top) {
    const int icon_x = 586, icon_y = grown_top + 109;
    // "Build..." and "Jettison": two rows of text inside a border of 2.
    int left, popup_top, right, bottom;
    const auto popup_shown = [&](const Picture& p) { return PopupFrame(p, left, popup_top, right, bottom, 8); };
    const Picture popup = RightClickUntil(icon_x, icon_y, popup_shown, view + "_popup");
    ASSERT_TRUE(popup_shown(popup)) << "no pop-up on the stored hall's row\n" << Log();
    EXPECT_NEAR(popup_top, icon_y + 2, 2) << "the pop-up's top stands at the pointer";
    const int row = (bottom - popup_top + 1 - 4) / 2;
    for (int tries = 0; tries < 3 && !WaitForLog("build proxy at [", 3000); ++tries)
      Click((left + right) / 2, popup_top + row / 2);
    ASSERT_TRUE(WaitForLog("build proxy at [", 20000)) << "no placement started\n" << Log();
    // The command ran as its entry's blink ended: the pop-up closes after it.
    const Picture placing = ShootUntil([&](const Picture& p) { return !popup_shown(p); });
    Keep(view + "_placing", placing);
    EXPECT_FALSE(popup_shown(placing)) << "the pop-up stays open";
  }
  // A click on the entry at `y` of the menu or pop-up whose fill lies at left, top, right,
  // bottom: it closes once it has run the command. The entry under the pointer shows its
  // highlight over the fill: the menu is there while either covers half its frame (its text and
  // separators cover much of a menu of several entries).
  Picture ChooseEntry(int left, int top, int right, int bottom, int y, const std::string& name) {
    const auto menu_stays = [&](const Picture& p) {
      if (p.size() != static_cast<size_t>(kWidth * kHeight)) return true;
      int covered = 0;
      for (int row = top; row <= bottom; ++row)
        for (int x = left; x <= right; ++x) {
          const uint32_t c = p[static_cast<size_t>(row * kWidth + x)];
          covered += Near(c, 0x4FA189) || Near(c, 0x00D5B8);
        }
      return covered > (right - left + 1) * (bottom - top + 1) / 2;
    };
    Picture chosen = Shoot();
    for (int tries = 0; tries < 3 && menu_stays(chosen); ++tries) {
      Click((left + right) / 2, y);
      chosen = ShootUntil([&](const Picture& p) { return !menu_stays(p); }, std::chrono::seconds(4));
    }
    Keep(name, chosen);
    EXPECT_FALSE(menu_stays(chosen)) << name << ": the menu stays open\n" << Log();
    return chosen;
  }
};

// The weapons on the shipped data, as a player changes them. Ann holds her blaster and carries a
// second one. Q asks the region server to ready the carried blaster (25), whose grant readies it
// and puts the first one into the backpack: Q again asks for the first one. Her blaster dragged
// from the weapon box of her panel (at 592, 418) onto her portrait (592, 384) is stowed (26): the
// box is empty once the server grants it. A blaster dragged from her weapons list's row onto the
// box is readied (25): the box shows it again, and Q goes on to the other one. (After each grant
// the server names the camp (87), which the client logs: the grant before it has been taken.)
TEST_F(ObjectLists, UnderXvfbQStowAndReadyChangeTheWeaponOnTheShippedData) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  world_.second_weapon_carried = true;
  ASSERT_NO_FATAL_FAILURE(Arrive("weapons"));
  auto& peer = world_.peer;
  const test_support::WIRE_ID me = world_.player, first = world_.weapon, second = world_.second_weapon;
  // The weapon box shows the blaster's icon: its full third row of cells, (51, 173, 234), across.
  const auto in_box = [](const Picture& p) { return NearIn(p, kBoxX - 21, kBoxY - 17 + 8, 42, 3, 0x33ADEA) >= 3 * 42 - 6; };
  ASSERT_TRUE(in_box(ShootUntil(in_box))) << "no blaster in the weapon box\n" << Log();
  const auto next_weapon = [&](const test_support::WIRE_ID& expected, const std::string& name) {
    std::string asked;
    for (int tries = 0; tries < 3 && asked.empty(); ++tries) {
      Xdotool({"key", "q"});
      asked = peer.NextOfType("region", 25, 10000);
    }
    ASSERT_EQ(asked, std::string(WIRE(25).Id(me).Id(expected))) << name << ": Q asked for another weapon\n" << Log();
    ASSERT_NO_FATAL_FAILURE(Grant(WIRE(25).U8(0).Id(me).Id(expected)));
    const Picture shot = ShootUntil(in_box);
    Keep("weapons_" + name, shot);
    EXPECT_TRUE(in_box(shot)) << name << ": no blaster in the weapon box\n" << Log();
  };
  ASSERT_NO_FATAL_FAILURE(next_weapon(second, "q_second"));
  ASSERT_NO_FATAL_FAILURE(next_weapon(first, "q_first"));

  // Stowed from the weapon box into the backpack.
  const std::string stowed = DragAsking(kBoxX, kBoxY, kBoxX, kPortraitY, 26);
  ASSERT_EQ(stowed, std::string(WIRE(26).Id(me).Id(first))) << "the drag stowed nothing\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Grant(WIRE(26).U8(0).Id(me).Id(first)));
  Picture shot = ShootUntil([&](const Picture& p) { return !in_box(p); });
  Keep("weapons_stowed", shot);
  ASSERT_FALSE(in_box(shot)) << "the stowed blaster stays in the weapon box\n" << Log();

  // Readied from its row: the weapons list's first row's icon dragged onto the weapon box.
  ClickAndKeep(460 + 56 + 10, 346, "weapons_list");
  int top = -1;
  ASSERT_GT((SettledList(top), top), 0) << "no weapons list";
  const std::string readied = DragAsking(591, top + 43 + 22, kBoxX, kBoxY, 25);
  const std::string head = WIRE(25).Id(me);
  ASSERT_EQ(readied.substr(0, head.size()), head) << "the drag readied nothing\n" << Log();
  const bool took_first = readied == std::string(WIRE(25).Id(me).Id(first));
  EXPECT_TRUE(took_first || readied == std::string(WIRE(25).Id(me).Id(second))) << "not one of her blasters";
  ASSERT_NO_FATAL_FAILURE(Grant(WIRE(25).U8(0).Raw(readied.substr(1))));
  shot = ShootUntil(in_box);
  Keep("weapons_readied", shot);
  ASSERT_TRUE(in_box(shot)) << "the readied blaster is not in the weapon box\n" << Log();
  ASSERT_NO_FATAL_FAILURE(next_weapon(took_first ? second : first, "q_after"));
}

// The ORDERS header of the object lists in the scripted world, where ann carries the siphon and
// owns her rover. Her gear list's dark box holds its row whole. The header's click opens the
// list's command menu below it, whose one entry "Select All" marks the siphon's row and shows the
// siphon in the button panel above; a right click in the play view clears the selection: the
// button panel goes and the row's mark with it. On her rover list the menu holds the rover orders: "Select All" and then "Retreat"
// send the retreat order for her rover to the region server.
TEST_F(ObjectLists, UnderXvfbTheOrdersHeaderOpensTheListsMenuWhoseCommandsActOnTheRows) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveWithKit("orders"));

  int left, top, right, bottom;
  const auto open_menu = [&](const std::string& name) { return OpenOrdersMenu(name, left, top, right, bottom); };
  const auto choose = [&](int y, const std::string& name) { return ChooseEntry(left, top, right, bottom, y, name); };
  const auto button_panel_shown = &ButtonPanelShown;
  // A row's mark: the box at its left turns amber.
  const auto marked = [](const Picture& p, int rows_top) { return RowMarked(p, rows_top, 332); };

  // The gear list: "Select All", its only entry (one row inside a border of 2).
  const Picture gear = ClickAndKeep(460 + 99 + 10, 346, "orders_gear_list");
  const int gear_top = ListWindowTop(gear);
  ASSERT_GT(gear_top, 0) << "no gear list";
  const int rows_top = gear_top + 43;
  // The list's dark box holds the whole list (its rows up to 21 above the window's bottom edge at
  // 332 + 14): no frame line, (104, 176, 140) across the window (where the row's picture and the
  // scroll bar leave it), runs through it.
  for (int y = rows_top; y < 332 + 14 - 21; ++y) {
    int light = 0;
    for (int x = 454; x < 636; ++x) light += Near(gear[static_cast<size_t>(y * kWidth + x)], 0x68B08C);
    EXPECT_LT(light, 60) << "a frame line crosses the list at " << y;
  }
  open_menu("orders_gear_menu");
  const Picture selected = choose((top + bottom) / 2, "orders_gear_selected");
  const Picture panel = ShootUntil(button_panel_shown);
  Keep("orders_gear_panel", panel);
  EXPECT_TRUE(button_panel_shown(panel)) << "Select All showed nothing in the button panel\n" << Log();
  EXPECT_FALSE(marked(gear, rows_top)) << "the siphon's row is marked before Select All";
  EXPECT_TRUE(marked(panel, rows_top)) << "the siphon's row is not marked";

  // The right button in the play view clears the selection: the button panel and the mark go.
  const auto cleared = [&](const Picture& p) {
    return !button_panel_shown(p) && !marked(p, rows_top);
  };
  const Picture unselected = RightClickUntil(200, 120, cleared, "orders_gear_cleared");
  EXPECT_TRUE(cleared(unselected)) << "the button panel or the row's mark stays after the selection was cleared\n"
                                   << Log();

  // The rover list: a separator, Attack, Patrol..., Defend/Flank..., Cease Fire, Retreat, a
  // separator, Select All, a separator, Dismantle Selected: seven rows and three separators of 4.
  ClickAndKeep(460 + 35 + 10, 346, "orders_rover_list");
  open_menu("orders_rover_menu");
  const int row = (bottom - top + 1 - 3 * 4) / 7;
  choose(top + 4 + 5 * row + 4 + row / 2, "orders_rover_selected");
  open_menu("orders_rover_menu_again");
  const int row_again = (bottom - top + 1 - 3 * 4) / 7;
  choose(top + 4 + 4 * row_again + row_again / 2, "orders_rover_retreat");
  const std::string order = WIRE(66).Id(world_.rover);
  std::string message = world_.peer.NextOfType("region", 66);
  EXPECT_EQ(message, order) << "no retreat order for the rover\n" << Log();
  EXPECT_EQ(MissingArt(), "") << "pictures the built data does not hold";
}

// The armor ann carries, worn, adds its hit points and firm point to hers, as the figures of her
// panel show. Dragged from her armor list's row onto the armor box below the weapon box (at 592,
// 452), it is worn once the server grants it (25): her hit points read 150 instead of 100 (the
// shipped armor's 50 on her whole 100) and her firm points 3 instead of 2. Dragged back onto her
// portrait it is stowed (26): the box is empty and the figures are hers again. The figure worn is
// the one her panel shows when the server itself reports 150 hit points (18).
TEST_F(ObjectLists, UnderXvfbTheWornArmorRaisesAnnsHitPointsAndFirmPointsUntilSheTakesItOff) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  world_.armor_carried = true;
  ASSERT_NO_FATAL_FAILURE(Arrive("armor"));
  auto& peer = world_.peer;
  const test_support::WIRE_ID me = world_.player;
  constexpr int kArmorY = 452;
  const auto box = [&](const Picture& p) {
    Picture b;
    for (int y = kArmorY - 15; y < kArmorY + 15; ++y)
      for (int x = kBoxX - 20; x < kBoxX + 20; ++x) b.push_back(p[static_cast<size_t>(y * kWidth + x)]);
    return b;
  };
  const auto hit_points_differ = &HitPointsDiffer;
  const auto firm_points_differ = &FirmPointsDiffer;
  const Picture bare = ShootUntil(PlayViewUp);
  const Picture empty_box = box(bare);
  const auto worn = [&](const Picture& p) { return Differing(box(p), empty_box) > 200; };
  ClickAndKeep(460 + 77 + 10, 346, "armor_list");
  int top = -1;
  ASSERT_GT((SettledList(top), top), 0) << "no armor list";
  const std::string wear = DragAsking(591, top + 43 + 22, kBoxX, kArmorY, 25);
  ASSERT_EQ(wear, std::string(WIRE(25).Id(me).Id(world_.armor))) << "the drag put on no armor\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Grant(WIRE(25).U8(0).Id(me).Id(world_.armor)));
  const Picture on = ShootUntil(
      [&](const Picture& p) { return worn(p) && hit_points_differ(p, bare) && firm_points_differ(p, bare); });
  Keep("armor_worn", on);
  ASSERT_TRUE(worn(on)) << "the armor box stays empty\n" << Log();
  EXPECT_TRUE(hit_points_differ(on, bare)) << "her hit points stay as they were\n" << Log();
  EXPECT_TRUE(firm_points_differ(on, bare)) << "her firm points stay as they were\n" << Log();

  const std::string off = DragAsking(kBoxX, kArmorY, kBoxX, kPortraitY, 26);
  ASSERT_EQ(off, std::string(WIRE(26).Id(me).Id(world_.armor))) << "the drag stowed no armor\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Grant(WIRE(26).U8(0).Id(me).Id(world_.armor)));
  const Picture stowed = ShootUntil(
      [&](const Picture& p) { return !worn(p) && !hit_points_differ(p, bare) && !firm_points_differ(p, bare); });
  Keep("armor_stowed", stowed);
  EXPECT_FALSE(worn(stowed)) << "the stowed armor stays in the armor box\n" << Log();
  EXPECT_FALSE(hit_points_differ(stowed, bare)) << "her hit points do not come back\n" << Log();
  EXPECT_FALSE(firm_points_differ(stowed, bare)) << "her firm points do not come back\n" << Log();
  // The armor list, open throughout, stays open: it still holds the armor she carries now (an
  // empty list shuts).
  const Picture listed = ShootUntil([&](const Picture& p) { return ListWindowTop(p) == top; }, std::chrono::seconds(3));
  Keep("armor_stowed_list", listed);
  EXPECT_EQ(ListWindowTop(listed), top) << "the armor list shut as the armor went into the backpack";

  ASSERT_TRUE(peer.SendMessage("region", WIRE(18).Id(me).U16(150)));
  const Picture reported = ShootUntil([&](const Picture& p) { return !hit_points_differ(p, on); });
  Keep("armor_reported", reported);
  EXPECT_FALSE(hit_points_differ(reported, on)) << "the figure worn was not 150\n" << Log();
}

// The building page's steps on the shipped data: ann's nerve center stands in her camp and she
// carries the kit of an armor factory (her hall). She walks into the nerve center's door, and the
// region server lets her in. In her jitters list (F11) the right button on the kit's icon opens its
// pop-up, whose one entry "Stow" asks the server to move the kit into the nerve center (28); once
// it has, the arrow of the nerve center's row in her buildings list (F5) shows the kit under it,
// and its pop-up's "Build..." starts the placement. O turns the building a quarter (direction 1)
// and a click in the view asks to build it there (39); the server's answer builds it. The screens
// are kept as "page_build_...".
TEST_F(ObjectLists, UnderXvfbTheBuildingPagesStepsBuildAKitStowedInTheNerveCenter) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  using test_support::ScriptedWorld;
  world_.nerve_center_built = true;
  world_.hall_carried = true;
  // 1500 west of the nerve center, facing its door.
  world_.ann_at[0] = ScriptedWorld::kCenterAt[0] - 1500;
  world_.ann_at[1] = ScriptedWorld::kCenterAt[1];
  ASSERT_NO_FATAL_FAILURE(Arrive("page_build"));
  ASSERT_TRUE(WaitForLog("setting nerve center for region ")) << Log();
  auto& peer = world_.peer;
  const test_support::WIRE_ID center = world_.center, kit = world_.hall;

  Xdotool({"keydown", "Up"});
  const std::string asked = peer.NextOfType("region", 43);
  Xdotool({"keyup", "Up"});
  ASSERT_EQ(asked, std::string(WIRE(43).Id(center))) << "ann did not ask to enter\n" << Log();
  ASSERT_TRUE(peer.SendMessage("region", WIRE(43).Id(world_.player).Id(center)));
  ASSERT_TRUE(WaitForLog("PLAYER ENTERING NERVE CENTER ")) << Log();

  // The kit's row, the only one of the jitters list: its icon's pop-up offers "Stow" alone.
  KeyUntil("F11", [](const Picture& p) { return ListWindowTop(p) > 0; });
  int top = -1;
  ASSERT_GT((SettledList(top), top), 0) << "no jitters list";
  int left, popup_top, right, bottom;
  const auto popup_shown = [&](const Picture& p) { return PopupFrame(p, left, popup_top, right, bottom, 6); };
  const Picture popup = RightClickUntil(591, top + 43 + 22, popup_shown, "page_build_stow_popup");
  ASSERT_TRUE(popup_shown(popup)) << "no pop-up on the kit's row\n" << Log();
  std::string stowed;
  for (int tries = 0; tries < 3 && stowed.empty(); ++tries) {
    Click((left + right) / 2, (popup_top + bottom) / 2);
    stowed = peer.NextOfType("region", 28, 10000);
  }
  ASSERT_EQ(stowed, std::string(WIRE(28).Id(center).Id(kit))) << "Stow moved nothing\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Grant(WIRE(28).U8(0).Id(center).Id(kit)));

  // The nerve center's row opened: the kit's pop-up and its "Build...". The kit gone, the jitters
  // list shuts.
  ASSERT_LT(ListWindowTop(ShootUntil([](const Picture& p) { return ListWindowTop(p) < 0; })), 0)
      << "the empty jitters list stays open";
  int grown_top = 0;
  ASSERT_NO_FATAL_FAILURE(ExpandStoredHall("page_build", grown_top, true));
  ASSERT_NO_FATAL_FAILURE(BuildStoredHall("page_build", grown_top));

  // Turned a quarter and set down where the click finds room.
  Xdotool({"key", "o"});
  const std::string head = WIRE(39).Id(kit);
  std::string request;
  for (int tries = 0; tries < 6 && request.empty(); ++tries) {
    Click(320, 160 + 20 * tries);
    request = peer.NextOfType("region", 39, 5000);
  }
  Keep("page_build_placed", Shoot());
  ASSERT_EQ(request.size(), head.size() + 14) << "no building asked for\n" << Log();
  ASSERT_EQ(request.substr(0, head.size()), head);
  EXPECT_EQ(request[head.size() + 12], 1) << "O turns the building a quarter";
  ASSERT_TRUE(peer.SendMessage("region", WIRE(39).U8(0).Raw(request.substr(head.size()))));
  EXPECT_TRUE(WaitForLog("building is constructed!", 60000)) << Log();
  Keep("page_build_built", Shoot());
}

// The placement of ann's unbuilt hall, which lies in the storage of her built hall, started as the
// player starts it: her buildings list shows the built hall; its expand button shows the rows it
// holds, the unbuilt hall's among them; the right button on that row's icon opens its pop-up,
// whose first entry "Build..." starts the hall's placement (the build proxy under the pointer).
// The screens are kept as "<view>_...".
class PlacementAndDeath : public ObjectLists {
 protected:
  void StartPlacement(const std::string& view) {
    ASSERT_NO_FATAL_FAILURE(ArriveWithStoredHall(view));
    int grown_top = 0;
    ASSERT_NO_FATAL_FAILURE(ExpandStoredHall(view, grown_top));
    ASSERT_NO_FATAL_FAILURE(BuildStoredHall(view, grown_top));
  }
  // The region server reports ann destroyed (6 with her own id). Until the client asks for the
  // emergency teleport home at the end of the death view ([30] home, 1), her presses send
  // nothing: neither a click in the view (which confirms a placement, 39) nor, in mouse look (L),
  // a press and release (which fire, 129 and 22). The screens are kept as "<view>_...".
  void KillAndPress(const std::string& view) {
    auto& peer = world_.peer;
    ASSERT_TRUE(peer.SendMessage("region", WIRE(6).U8(0).Id(world_.player)));
    ASSERT_TRUE(WaitForLog("I've been killed")) << Log();
    Click(200, 120);
    Keep(view + "_clicked", Shoot());
    Xdotool({"key", "l"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdotool({"click", "1"});
    Keep(view + "_fired", Shoot());
    std::string home;
    const std::string said = peer.TypesUntil("region", 30, home, 90000);
    EXPECT_EQ(home, std::string(WIRE(30).Id(world_.region).U8(1))) << "no emergency teleport\n" << Log();
    EXPECT_EQ(said.find('\x27'), std::string::npos) << "the dead player's click placed the hall (39)\n" << Log();
    EXPECT_EQ(said.find(static_cast<char>(129)), std::string::npos) << "the dead player fired (129)\n" << Log();
    EXPECT_EQ(said.find('\x16'), std::string::npos) << "the dead player's trigger (22)\n" << Log();
    EXPECT_EQ(Log().find("attempting build"), std::string::npos) << Log();
    Keep(view + "_sent_home", Shoot());
  }
};

TEST_F(PlacementAndDeath, UnderXvfbBuildOnTheRowOfAHallHeldInAnothersStorageStartsItsPlacement) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(StartPlacement("stored"));
}

// The command buttons through a placement from a list row: ann's stored hall's "Build..." started
// from its row in her expanded buildings list, confirmed by a click in the view, and the region
// server's answer builds it there. After the answer the buttons follow the selection.
class PlacedFromARow : public PlacementAndDeath {
 protected:
  // The placement confirmed and answered; the screens are kept as "<view>_...". The answer is
  // taken once the list shows it: the placed hall has left the built hall's storage for a row of
  // its own, and the window, grown for the stored hall's row, has come down again. Until then the
  // screen is the one of the placement (a loaded machine takes the answer late).
  void PlaceStoredHall(const std::string& view) {
    int grown_top = 0;
    ASSERT_NO_FATAL_FAILURE(ExpandStoredHall(view, grown_top));
    ASSERT_NO_FATAL_FAILURE(BuildStoredHall(view, grown_top));
    ASSERT_NO_FATAL_FAILURE(ConfirmPlacement(view, 200, 150, 0));
    const Picture placed = ShootUntil([&](const Picture& p) { return ListWindowTop(p) > grown_top; });
    Keep(view + "_placed", placed);
    ASSERT_GT(ListWindowTop(placed), grown_top) << "the list still shows the hall in storage\n" << Log();
  }
  // The placement cursor's fit under the pointer at (x, y), its hot spot at the cursor's top left:
  // the fit's shaded blue arrow without the refusal's red arrow and cross.
  static bool FitShown(const Picture& p, int x, int y) {
    if (p.size() != static_cast<size_t>(kWidth * kHeight)) return false;
    return NearIn(p, x, y, 20, 20, 0x006D8B) > 20 && NearIn(p, x, y, 20, 20, 0xFF2828) == 0;
  }
  // The pointer on the ground at (x, y) of the view and, once the placement cursor shows that the
  // hall fits there, a click, which confirms the placement: the hall's placement request (39) with
  // the relocation flag, which the region server grants as asked. The screen before the click is
  // kept as "<view>_fits".
  void ConfirmPlacement(const std::string& view, int x, int y, uint8_t relocating) {
    auto& peer = world_.peer;
    const std::string head = WIRE(39).Id(world_.hall);
    std::string request;
    for (int tries = 0; tries < 3 && request.empty(); ++tries) {
      PointTo(x, y);
      const Picture fits = ShootUntil([&](const Picture& p) { return FitShown(p, x, y); });
      Keep(view + "_fits", fits);
      ASSERT_TRUE(FitShown(fits, x, y)) << "the placement cursor shows no fit at " << x << ", " << y << "\n" << Log();
      Xdotool({"click", "1"});
      request = peer.NextOfType("region", 39, 10000);
    }
    ASSERT_EQ(request.substr(0, head.size()), head) << "the placement was not confirmed\n" << Log();
    EXPECT_EQ(static_cast<uint8_t>(request.back()), relocating) << "the relocation flag";
    ASSERT_TRUE(peer.SendMessage("region", WIRE(39).U8(0).Raw(request.substr(head.size()))));
  }
};

// Ann's rover selected by Control-U before the placement: after the answer the buttons are the
// rover's, not those of the hall the placement started from. RETREAT (in the panel at 450, 6, at
// 64, 46) orders the rover's retreat (66), and so does Control-R after it.
TEST_F(PlacedFromARow, UnderXvfbTheCommandButtonsFollowTheSelectedRover) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveWithStoredHall("follow"));
  Picture shot = KeyUntil("ctrl+u", &ButtonPanelShown);
  Keep("follow_rover_selected", shot);
  ASSERT_TRUE(ButtonPanelShown(shot)) << "Control-U selected nothing\n" << Log();
  ASSERT_NO_FATAL_FAILURE(PlaceStoredHall("follow"));
  ASSERT_TRUE(WaitForLog("building is constructed!", 60000)) << Log();
  Keep("follow_constructed", ShootUntil(&ButtonPanelShown));
  auto& peer = world_.peer;
  const std::string retreat = WIRE(66).Id(world_.rover);
  std::string sent;
  for (int tries = 0; tries < 3 && sent.empty(); ++tries) {
    Click(450 + 64 + 30, 6 + 46 + 10);
    sent = peer.NextOfType("region", 66, 5000);
  }
  Keep("follow_retreat", Shoot());
  EXPECT_EQ(sent, retreat) << "RETREAT ordered no retreat of the selected rover\n" << Log();
  Xdotool({"key", "ctrl+r"});
  EXPECT_EQ(peer.NextOfType("region", 66), retreat) << "Control-R after the buttons\n" << Log();
}

// The placed hall's own row (the second of the list, under the built hall's) chosen while the hall
// builds up: its buttons show it, RELOCATE off while its build timer runs. Once construction is
// complete RELOCATE (at 2, 24) starts the hall's relocation: a new placement, which a click in the
// view confirms as a relocation (39 with the flag 1). The click is on the ground nearer the player
// than the hall: the point the hall was placed from (200, 150) meets the ground at the hall's own
// site, which a relocation may not take, or beside it as the view bobs at rest, so the placement
// cursor there shows the refusal and the fit by turns.
TEST_F(PlacedFromARow, UnderXvfbRelocateTurnsOnWhenThePlacedHallIsBuilt) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveWithStoredHall("relocate"));
  ASSERT_NO_FATAL_FAILURE(PlaceStoredHall("relocate"));
  int top = -1;
  const Picture list = SettledList(top);
  ASSERT_GT(top, 0) << "no buildings list";
  const auto hall_marked = [&](const Picture& p) { return RowMarked(p, top + 43 + 42, top + 43 + 84) && ButtonPanelShown(p); };
  Picture shot = list;
  for (int tries = 0; tries < 3 && !hall_marked(shot); ++tries) {
    Click(589, top + 43 + 42 + 17);
    shot = ShootUntil(hall_marked, std::chrono::seconds(5));
  }
  Keep("relocate_hall_chosen", shot);
  ASSERT_TRUE(hall_marked(shot)) << "the placed hall's row chose nothing\n" << Log();
  ASSERT_TRUE(WaitForLog("building is constructed!", 60000)) << Log();
  Keep("relocate_constructed", Shoot());
  const int proxies = CountInLog("build proxy at [");
  for (int tries = 0; tries < 3 && !WaitForMore("build proxy at [", proxies, 3000); ++tries)
    Click(450 + 2 + 30, 6 + 24 + 10);
  ASSERT_TRUE(WaitForMore("build proxy at [", proxies, 20000)) << "RELOCATE started no relocation\n" << Log();
  Keep("relocate_placing", Shoot());
  ASSERT_NO_FATAL_FAILURE(ConfirmPlacement("relocate_moved", 200, 200, 1));
}

// The region server reports ann destroyed (6 with her own id). Until the client asks for the
// emergency teleport home at the end of the death view ([30] home, 1), her presses send nothing:
// neither a click in the view (which would confirm a placement, 39) nor, in mouse look (L), a press
// and release (which fire, 129 and 22). The screens are kept as "<view>_...".
// Killed while placing: the placement ends with the death, and the presses send nothing.
TEST_F(PlacementAndDeath, UnderXvfbAKilledPlayersPressesBuildAndFireNothingUntilSheIsSentHome) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(StartPlacement("dead"));
  ASSERT_NO_FATAL_FAILURE(KillAndPress("dead"));
}

// Killed with her stored hall's row shown: neither "Build..." in the row's pop-up nor the BUILD
// command button, both of which start the hall's placement for a living player, starts it before
// the death view ends with the emergency teleport home ([30] home, 1). The screens are kept as
// "dead_orders_...".
TEST_F(PlacementAndDeath, UnderXvfbAKilledPlayerStartsNoPlacementFromTheRowsPopupOrTheCommandButtons) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveWithStoredHall("dead_orders"));
  int grown_top = 0;
  ASSERT_NO_FATAL_FAILURE(ExpandStoredHall("dead_orders", grown_top));
  auto& peer = world_.peer;
  ASSERT_TRUE(peer.SendMessage("region", WIRE(6).U8(0).Id(world_.player)));
  ASSERT_TRUE(WaitForLog("I've been killed")) << Log();
  // The right button on the unbuilt hall's icon: its pop-up ("Build...", "Jettison") and the
  // command buttons for the hall (BUILD at 481, 39).
  int left, top, right, bottom;
  const auto popup_shown = [&](const Picture& p) { return PopupFrame(p, left, top, right, bottom, 8); };
  const Picture popup = RightClickUntil(586, grown_top + 109, popup_shown, "dead_orders_popup");
  ASSERT_TRUE(popup_shown(popup)) << "no pop-up on the stored hall's row\n" << Log();
  Click((left + right) / 2, top + (bottom - top + 1 - 4) / 4);
  Keep("dead_orders_build_entry", Shoot());
  Click(481, 39);
  Keep("dead_orders_build_button", Shoot());
  std::string home;
  peer.TypesUntil("region", 30, home, 90000);
  EXPECT_EQ(home, std::string(WIRE(30).Id(world_.region).U8(1))) << "no emergency teleport\n" << Log();
  EXPECT_EQ(Log().find("build proxy at ["), std::string::npos) << "a placement started after the death\n" << Log();
}

// Killed on foot with her weapon ready: the presses in mouse look fire nothing.
TEST_F(PlacementAndDeath, UnderXvfbAKilledPlayerFiresNothingUntilSheIsSentHome) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive("dead_on_foot"));
  ASSERT_NO_FATAL_FAILURE(KillAndPress("dead_on_foot"));
}

// The marks of the object lists follow the selection however it is made. With ann's rover list
// open, Control-U selects her rover: the command buttons show and its row is marked; the right
// button in the 3D view clears the selection and the mark goes. Selected again with the list shut,
// the row is marked when the list opens. The same for her built hall in her buildings list with
// Control-B.
TEST_F(InterfaceArt, UnderXvfbAnObjectSelectedByItsKeyIsMarkedInItsOpenList) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveWithStoredHall("marks"));

  const Picture rovers = ClickAndKeep(460 + 35 + 10, 346, "marks_rover_list");
  const int top = ListWindowTop(rovers);
  ASSERT_GT(top, 0) << "no rover list";
  const auto marked = [&](const Picture& p) { return RowMarked(p, top + 43, 332); };
  ASSERT_FALSE(marked(rovers)) << "the rover's row is marked before it is selected";
  Picture shot = KeyUntil("ctrl+u", marked);
  Keep("marks_rover_selected", shot);
  EXPECT_TRUE(marked(shot)) << "Control-U selected the rover and its row stays unmarked\n" << Log();

  shot = RightClickUntil(200, 120, [&](const Picture& p) { return !marked(p); }, "marks_rover_cleared");
  EXPECT_FALSE(marked(shot)) << "the row stays marked after the selection was cleared";

  // Shut, selected, opened again: the row shows the selection made while the list was shut.
  ClickAndKeep(460 + 35 + 10, 346, "marks_rover_shut");
  shot = KeyUntil("ctrl+u", &ButtonPanelShown);
  ASSERT_TRUE(ButtonPanelShown(shot)) << "Control-U selected nothing";
  shot = ClickAndKeep(460 + 35 + 10, 346, "marks_rover_reopened");
  EXPECT_TRUE(marked(shot)) << "the reopened list does not mark the selected rover";
  shot = RightClickUntil(200, 120, [&](const Picture& p) { return !marked(p); }, "");

  // The buildings list: Control-B marks the built hall's row.
  const Picture buildings = ClickAndKeep(460 + 16 + 9, 346, "marks_building_list");
  const int building_top = ListWindowTop(buildings);
  ASSERT_GT(building_top, 0) << "no buildings list";
  const auto building_marked = [&](const Picture& p) { return RowMarked(p, building_top + 43, 332); };
  ASSERT_FALSE(building_marked(buildings)) << "the hall's row is marked before it is selected";
  shot = KeyUntil("ctrl+b", building_marked);
  Keep("marks_building_selected", shot);
  EXPECT_TRUE(building_marked(shot)) << "Control-B selected the hall and its row stays unmarked\n" << Log();
}

// Whether the pop-up whose fill lay at left, top, right, bottom still covers most of that place.
bool PopupStays(const Picture& p, int left, int top, int right, int bottom) {
  if (p.size() != static_cast<size_t>(app_test::kWidth * app_test::kHeight)) return true;
  int covered = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) covered += Near(p[static_cast<size_t>(y * app_test::kWidth + x)], 0x4FA189);
  return covered > (right - left + 1) * (bottom - top + 1) * 3 / 4;
}

// "Select All" of the ORDERS menu on ann's buildings list, whose built hall is expanded to show
// the unbuilt hall it stores: the stored hall is selected with it, its nested row marked. The right
// button in the 3D view clears the selection and takes the marks off, nested rows included. The
// stored hall's row chosen by its pop-up's "Build...", the placement cancelled with the right
// button and the selection cleared with a second: no row stays marked.
TEST_F(ObjectLists, UnderXvfbSelectAllOnAnExpandedBuildingSelectsWhatItStoresAndClearingUnmarksIt) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveWithStoredHall("select_all"));
  int grown_top = 0;
  ASSERT_NO_FATAL_FAILURE(ExpandStoredHall("select_all", grown_top));
  const Picture expanded = Shoot();
  // The stored hall's row: its icon box 93 to 125 rows below the window's top.
  const auto nested_marked = [&](const Picture& p) { return RowMarked(p, grown_top + 93, grown_top + 126, 462); };
  ASSERT_FALSE(nested_marked(expanded)) << "the stored hall's row is marked before anything is selected";

  // Cease Repair, Repair, Select All and Dismantle Selected, with three separators of 4.
  int left, menu_top, right, bottom;
  OpenOrdersMenu("select_all_menu", left, menu_top, right, bottom);
  const int row = (bottom - menu_top + 1 - 3 * 4) / 4;
  ChooseEntry(left, menu_top, right, bottom, menu_top + 4 + 2 * row + 4 + row / 2, "select_all_chosen");
  EXPECT_TRUE(WaitForLog("Contained Items: ")) << Log();
  const Picture selected = ShootUntil(nested_marked);
  Keep("select_all_selected", selected);
  EXPECT_TRUE(nested_marked(selected)) << "Select All left the stored hall unselected\n" << Log();

  Picture cleared = RightClickUntil(200, 120, [&](const Picture& p) { return !nested_marked(p); }, "select_all_cleared");
  EXPECT_FALSE(nested_marked(cleared)) << "the stored hall's row stays marked after the selection was cleared";

  ASSERT_NO_FATAL_FAILURE(BuildStoredHall("select_all", grown_top));
  // The right button cancels the placement, a second one clears the selection.
  RightClick(200, 120);
  cleared = RightClickUntil(200, 120, [&](const Picture& p) { return !nested_marked(p) && !ButtonPanelShown(p); },
                            "select_all_cancelled");
  EXPECT_FALSE(nested_marked(cleared)) << "the stored hall's row keeps its mark with nothing selected";
}

// What ann's built storage holds goes with STOW (the command buttons' "Store object in player or
// rover", at 64, 24 of their panel at 450, 6) to the one unit parked in the storage's paddock, the
// pad its shipped model draws: the unbuilt hall it stores, chosen by its row in her expanded
// buildings list; the region server receives the move [28][the unit][the hall]. The shots are kept
// as "<view>_...". A loaded machine may miss a click: the choice and the button are clicked again
// while nothing has come of them.
void ObjectLists::StowStoredHall(const std::string& view, const test_support::WIRE_ID& unit) {
  int grown_top = 0;
  ASSERT_NO_FATAL_FAILURE(ExpandStoredHall(view, grown_top));
  // The stored hall's row chosen: its icon box 93 to 125 rows below the window's top.
  const auto chosen = [&](const Picture& p) {
    return RowMarked(p, grown_top + 93, grown_top + 126, 462) && ButtonPanelShown(p);
  };
  Picture shot = Shoot();
  for (int tries = 0; tries < 3 && !chosen(shot); ++tries) {
    Click(589, grown_top + 109);
    shot = ShootUntil(chosen, std::chrono::seconds(5));
  }
  Keep(view + "_chosen", shot);
  ASSERT_TRUE(chosen(shot)) << "the stored hall's row chose nothing\n" << Log();
  std::string moved;
  for (int tries = 0; tries < 3 && moved.empty(); ++tries) {
    Click(450 + 64 + 30, 6 + 24 + 10);
    moved = world_.peer.NextOfType("region", 28, 5000);
  }
  Keep(view + "_stowed", Shoot());
  EXPECT_EQ(moved, std::string(WIRE(28).Id(unit).Id(world_.hall))) << "STOW moved nothing\n" << Log();
}

// A rover that carries what it is given: the shipped rover's art and load, as a mule (the shipped
// rover carries nothing).
const std::string kCarrierRover =
    "  kv_add_prototype 302 {{name Mule} {ui_icon rover.bmp} {info_page rover.html} {inventory_capacity 10}"
    " {static_model rover.msh} {shadow shadow_rover.msh} {behavior mule}}\n";

// Ann's built storage of the shipped model stands in the flat of the valley, 2500 to her left, and
// on the pad its model draws before its front (the pad's middle 180 from the building's centre)
// stands ann herself or, with `rover_on_pad`, her rover that carries (a mule): that one is in the
// storage's paddock, and STOW gives it the hall the storage holds. A rover that touches any part
// of a building stands in its paddock, so the rover (150 square) stands on the pad's outer part,
// 225 from the centre, clear of the building's front: only the pad reaches it there.
void ObjectLists::StowToTheOneOnThePad(const std::string& view, uint16_t model, bool rover_on_pad) {
  world_.store_model = model;
  world_.store_at[0] = 0;
  world_.store_at[1] = 2500;
  float* on_pad = rover_on_pad ? world_.rover_at : world_.ann_at;
  on_pad[0] = 0;
  on_pad[1] = 2500 + (rover_on_pad ? 225 : 180);
  if (rover_on_pad) world_.rover_model = 302;
  ASSERT_NO_FATAL_FAILURE(ArriveWithStoredHall(view, rover_on_pad ? kCarrierRover : ""));
  ASSERT_NO_FATAL_FAILURE(StowStoredHall(view, rover_on_pad ? world_.rover : world_.player));
}

// Her hall (the shipped armor factory), ann on its pad.
TEST_F(ObjectLists, UnderXvfbStowMovesWhatAHallStoresToAnnStandingOnItsPad) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(StowToTheOneOnThePad("paddock", test_support::ScriptedWorld::kHallModel, false));
}

// Her warehouse (the shipped one), whose model draws its pad as the hall's (x -150 to 150, y 120 to
// 240 from its centre): ann on it, then her rover parked on it while ann stands away.
TEST_F(ObjectLists, UnderXvfbStowLoadsWhatAWarehouseStoresIntoAnnOnItsPad) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(StowToTheOneOnThePad("warehouse_ann", test_support::ScriptedWorld::kWarehouseModel, false));
}
TEST_F(ObjectLists, UnderXvfbStowLoadsWhatAWarehouseStoresIntoTheRoverParkedOnItsPad) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(StowToTheOneOnThePad("warehouse_rover", test_support::ScriptedWorld::kWarehouseModel, true));
}

// Ann's nerve center (the shipped one, at 3000, 500) draws its pad along its east face, x 90 to
// 240 and y -200 to 200 from its centre: its paddock's middle lies at (3000 + 165, 500 + 0). Ann,
// standing east of it and facing it, with her rover (a mule) selected (Control-U), clicks on the
// tower: the route the region server receives (57, its first point's x and y, and the flag of a
// nerve center, 1) leads the rover to that point. Then the rover comes back from another region
// (106), and the region server's path (69) brings it home to the same point; parked there, it is
// the one in the nerve center's paddock, and STOW loads into it the unbuilt hall that the nerve
// center stores. The shots are kept as "home_...".
TEST_F(ObjectLists, UnderXvfbARoverSentHomeParksOnItsNerveCentersPadAndTakesWhatItStores) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  using test_support::ScriptedWorld;
  world_.store_model = ScriptedWorld::kNerveCenterModel;
  world_.store_at[0] = ScriptedWorld::kCenterAt[0];
  world_.store_at[1] = ScriptedWorld::kCenterAt[1];
  world_.rover_model = 302;
  // Far enough east that the ground still shows on both sides of the tower ahead of her, the
  // tower's face above its foot in the middle of her view.
  world_.ann_at[0] = ScriptedWorld::kCenterAt[0] + 2000;
  world_.ann_at[1] = ScriptedWorld::kCenterAt[1];
  world_.ann_heading = 3.14159265f;
  const float pad[2] = {ScriptedWorld::kCenterAt[0] + 165, ScriptedWorld::kCenterAt[1] + 0};
  ASSERT_NO_FATAL_FAILURE(ArriveWithStoredHall("home", kCarrierRover));
  ASSERT_TRUE(WaitForLog("setting nerve center for region ")) << Log();

  // The route to the tower: its first point, then four empty ones, the flag, the rover.
  Picture shot = KeyUntil("ctrl+u", &ButtonPanelShown);
  Keep("home_selected", shot);
  ASSERT_TRUE(ButtonPanelShown(shot)) << "Control-U selected nothing\n" << Log();
  std::string route;
  for (int tries = 0; tries < 3 && route.empty(); ++tries) {
    Click(320, 180);
    route = world_.peer.NextOfType("region", 57, 5000);
  }
  Keep("home_route", Shoot());
  ASSERT_EQ(route.size(), 1u + 5 * 12 + 1 + std::string(WIRE().Id(world_.rover)).size())
      << "no route to the nerve center\n" << Log();
  EXPECT_FLOAT_EQ(test_support::WireFloat(route, 1), pad[0]);
  EXPECT_FLOAT_EQ(test_support::WireFloat(route, 5), pad[1]);
  EXPECT_EQ(route[61], 1) << "a nerve center's route";
  EXPECT_EQ(route.substr(62), std::string(WIRE().Id(world_.rover)));

  // Back from another region where it left (west of ann), then home: the server's path leads the
  // rover straight onto the pad (no cells: no way on from there).
  ASSERT_TRUE(world_.peer.SendMessage("region", world_.RoverReturned()));
  ASSERT_TRUE(world_.peer.SendMessage(
      "region", WIRE(69).Id(world_.rover).F32(pad[0]).F32(pad[1]).F32(ScriptedWorld::kGround)));
  ASSERT_NO_FATAL_FAILURE(StowStoredHall("home", world_.rover));
}

// Bob wears armor (the shipped armor case, its record among his contents, 124) when the region
// server reports him destroyed and his contents released (6): the armor's record puts it on the
// camp's ground. Ann picks it up (8), which puts it on her as her own armor would be: her panel's
// hit points and firm points rise as they do for that (the shipped armor's 50 and 1 on her 100 and
// 2), and stowed (26) they are hers again; the figure worn is the one the server's report of 150
// hit points (18) shows. The shots are kept as "looted_...".
TEST_F(ObjectLists, UnderXvfbArmorLootedFromADestroyedPlayerAddsItsValuesToAnnOnce) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  using test_support::ScriptedWorld;
  ASSERT_NO_FATAL_FAILURE(Arrive("looted"));
  auto& peer = world_.peer;
  const test_support::WIRE_ID me = world_.player, bob = world_.other, armor = world_.armor;
  const auto armor_record = [&](const test_support::WIRE_ID& holder, uint8_t worn) {
    test_support::JITTER_DATA item;
    item.model = ScriptedWorld::kArmorModel;
    item.owner = item.container = holder;
    item.embedded = worn;
    return test_support::ItemData(item);
  };
  const auto hit_points_differ = &HitPointsDiffer;
  const auto firm_points_differ = &FirmPointsDiffer;
  const Picture bare = ShootUntil(PlayViewUp);
  ASSERT_NO_FATAL_FAILURE(Grant(WIRE(124).Id(bob).U16(1).Id(armor).Raw(armor_record(bob, 1))));
  test_support::AVATAR_DATA destroyed;
  destroyed.base.container = destroyed.home_region = destroyed.in_region = world_.region;
  destroyed.base.model = ScriptedWorld::kAvatarModel;
  destroyed.base.position[0] = ScriptedWorld::kOtherAhead;
  destroyed.base.position[2] = ScriptedWorld::kGround;
  destroyed.name = world_.other_name;
  ASSERT_NO_FATAL_FAILURE(Grant(WIRE(6).U8(1).U16(1).Id(bob).Raw(destroyed.Bytes()).Id(armor)
                                    .Raw(armor_record(world_.region, 0))));
  ASSERT_NO_FATAL_FAILURE(Grant(WIRE(8).Id(me).Id(armor).U8(0)));
  const Picture on =
      ShootUntil([&](const Picture& p) { return hit_points_differ(p, bare) && firm_points_differ(p, bare); });
  Keep("looted_worn", on);
  EXPECT_TRUE(hit_points_differ(on, bare)) << "her hit points stay as they were\n" << Log();
  EXPECT_TRUE(firm_points_differ(on, bare)) << "her firm points stay as they were\n" << Log();

  ASSERT_NO_FATAL_FAILURE(Grant(WIRE(26).U8(0).Id(me).Id(armor)));
  const Picture stowed =
      ShootUntil([&](const Picture& p) { return !hit_points_differ(p, bare) && !firm_points_differ(p, bare); });
  Keep("looted_stowed", stowed);
  EXPECT_FALSE(hit_points_differ(stowed, bare)) << "her hit points do not come back\n" << Log();
  EXPECT_FALSE(firm_points_differ(stowed, bare)) << "her firm points do not come back\n" << Log();

  ASSERT_TRUE(peer.SendMessage("region", WIRE(18).Id(me).U16(150)));
  const Picture reported = ShootUntil([&](const Picture& p) { return !hit_points_differ(p, on); });
  Keep("looted_reported", reported);
  EXPECT_FALSE(hit_points_differ(reported, on)) << "the figure worn was not 150\n" << Log();
}

// "Repair" from the pop-up of ann's built hall's row in her buildings list (Relocate..., Repair,
// a separator, Dismantle) acts on that hall: the region server receives the repair request [95]
// with its id. The right button on the row's icon leaves the hall selected, its row marked.
TEST_F(ObjectLists, UnderXvfbRepairFromABuildingRowsPopupRepairsThatBuilding) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveWithStoredHall("repair"));
  const Picture list = ClickAndKeep(460 + 16 + 9, 346, "repair_list");
  const int top = ListWindowTop(list);
  ASSERT_GT(top, 0) << "no buildings list";
  int left, popup_top, right, bottom;
  const auto popup_shown = [&](const Picture& p) { return PopupFrame(p, left, popup_top, right, bottom); };
  const Picture popup = RightClickUntil(589, top + 43 + 17, popup_shown, "repair_popup");
  ASSERT_TRUE(popup_shown(popup)) << "no pop-up on the hall's row\n" << Log();
  EXPECT_TRUE(RowMarked(popup, top + 43, 332)) << "the hall's row is not marked";
  const int row = (bottom - popup_top + 1 - 4 - 4) / 3;
  ChooseEntry(left, popup_top, right, bottom, popup_top + 2 + row + row / 2, "repair_chosen");
  EXPECT_EQ(world_.peer.NextOfType("region", 95), std::string(WIRE(95).Id(world_.store)))
      << "no repair request for the hall\n" << Log();
}

// A command button that the next selection hides leaves nothing of its picture. Ann's rover,
// selected by Control-U, shows its orders: HOLD FIRE and RETREAT enabled on the panel's third row
// (at 452 and 514, 52, 60 by 20). Her built hall chosen by its row in the buildings list shows the
// hall's buttons: HOLD FIRE disabled (the hall holds no weapon) and RETREAT hidden, so that the 3D
// view shows where it stood.
TEST_F(ObjectLists, UnderXvfbACommandButtonHiddenByTheNextSelectionLeavesNoPicture) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveWithStoredHall("hidden_button"));
  constexpr uint32_t kEnabledBody = 0x295441, kDisabledBody = 0x314039;
  const auto hold_fire = [](const Picture& p, uint32_t body) { return NearIn(p, 452, 52, 60, 20, body) > 400; };
  const auto retreat_shown = [](const Picture& p) { return NearIn(p, 514, 52, 60, 20, kEnabledBody) > 400; };
  const auto rover_buttons = [&](const Picture& p) { return hold_fire(p, kEnabledBody) && retreat_shown(p); };
  Picture shot = KeyUntil("ctrl+u", rover_buttons);
  Keep("hidden_button_rover", shot);
  ASSERT_TRUE(rover_buttons(shot)) << "Control-U showed no rover orders\n" << Log();

  const Picture list = ClickAndKeep(460 + 16 + 9, 346, "hidden_button_list");
  const int top = ListWindowTop(list);
  ASSERT_GT(top, 0) << "no buildings list";
  const auto hall_buttons = [&](const Picture& p) { return hold_fire(p, kDisabledBody); };
  for (int tries = 0; tries < 3 && !hall_buttons(shot); ++tries) {
    Click(520, top + 43 + 12);
    shot = ShootUntil(hall_buttons, std::chrono::seconds(8));
  }
  ASSERT_TRUE(hall_buttons(shot)) << "the hall's row showed no hall's buttons\n" << Log();
  // The panel is drawn anew a frame or two after its buttons change.
  shot = ShootUntil([&](const Picture& p) { return hall_buttons(p) && !retreat_shown(p); }, std::chrono::seconds(5));
  Keep("hidden_button_hall", shot);
  EXPECT_FALSE(retreat_shown(shot)) << "the rover's RETREAT stays drawn beside the hall's buttons";
}

// A row's pop-up goes with its list: ann's weapon row's pop-up is open when the region server lets
// her go to another region; the teleport's cover hides the list, and the pop-up closes with it:
// neither the cover nor the second region's view shows it.
TEST_F(ObjectLists, UnderXvfbATeleportClosesTheOpenListsPopup) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  int left, top, right, bottom;
  ASSERT_NO_FATAL_FAILURE(OpenWeaponRowPopup("teleport", left, top, right, bottom));

  ASSERT_TRUE(world_.peer.SendMessage("region", world_.Release()));
  ASSERT_TRUE(WaitForLog("teleporting...")) << Log();
  const Picture covered = ShootUntil([&](const Picture& p) { return !PopupStays(p, left, top, right, bottom); });
  Keep("teleport_covered", covered);
  EXPECT_FALSE(PopupStays(covered, left, top, right, bottom)) << "the pop-up floats over the teleport's cover";

  ASSERT_NO_FATAL_FAILURE(ArriveInSecondRegion());
  const Picture arrived = ShootUntil(PlayViewUp);
  Keep("teleport_arrived", arrived);
  int l, t, r, b;
  EXPECT_FALSE(PopupFrame(arrived, l, t, r, b, 8)) << "a pop-up stands in the second region's view at " << l << ", "
                                                    << t;
}

// A destroyed object leaves its open list at once: with ann's rovers list open, the region server
// reports her rover destroyed (6, kind 0, its id); with her buildings list open, her built hall.
// The row's name (in the rows' light grey at the row's left, under the window's title) goes from
// the list; the list, empty now, shuts, and its toggle shows no row again (a list with nothing in
// it stays shut).
TEST_F(ObjectLists, UnderXvfbADestroyedRoverOrBuildingLeavesItsOpenList) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveWithStoredHall("destroyed"));
  const struct {
    const char* name;
    int toggle_x;  // the list's toggle in the control panel at 460, 332
    test_support::WIRE_ID object;
  } cases[] = {{"rover", 35 + 10, world_.rover}, {"building", 16 + 9, world_.store}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("destroyed_") + c.name;
    ClickAndKeep(460 + c.toggle_x, 346, name + "_list");
    int top = -1;
    const Picture list = SettledList(top);
    ASSERT_GT(top, 0) << "no list";
    // The first row's name: light grey letters in its left part.
    const auto named = [&](const Picture& p) { return NearIn(p, 462, top + 43, 100, 42, 0xC1C2C1) > 20; };
    ASSERT_TRUE(named(list)) << "the list shows no row";
    ASSERT_TRUE(world_.peer.SendMessage("region", WIRE(6).U8(0).Id(c.object)));
    const Picture gone = ShootUntil([&](const Picture& p) { return !named(p); });
    Keep(name + "_gone", gone);
    EXPECT_FALSE(named(gone)) << "the destroyed object's row stays in its list\n" << Log();
    const Picture shut = ShootUntil([](const Picture& p) { return ListWindowTop(p) < 0; });
    EXPECT_LT(ListWindowTop(shut), 0) << "the emptied list stays open";
    Click(460 + c.toggle_x, 346);
    const Picture again = ShootUntil([&](const Picture& p) { return named(p); }, std::chrono::seconds(3));
    Keep(name + "_again", again);
    EXPECT_FALSE(named(again)) << "the toggle shows the destroyed object again";
    if (ListWindowTop(again) > 0) ClickAndKeep(460 + c.toggle_x, 346, name + "_closed");
  }
}

// The ready item goes with the region: ann readies her weapon by its row's pop-up ("Deploy"), and
// its icon stands in the ready-item slot; the region server lets her go to the second region,
// which she reaches without the weapon: the slot shows no icon there.
TEST_F(ObjectLists, UnderXvfbATeleportLetsTheReadyItemGo) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  int left, top, right, bottom;
  ASSERT_NO_FATAL_FAILURE(OpenWeaponRowPopup("ready", left, top, right, bottom));
  // Jettison, Deploy, a separator and Dismantle inside a border of 2.
  const int row = (bottom - top + 1 - 4 - 4) / 3;
  ChooseEntry(left, top, right, bottom, top + 2 + row + row / 2, "ready_chosen");
  // The blaster's icon in the slot at (4, 280): its third row of cells, (51, 173, 234), across.
  const auto slot_filled = [](const Picture& p) { return NearIn(p, 4 + 1, 280 + 8, 42, 3, 0x33ADEA) >= 3 * 42 - 6; };
  const Picture readied = ShootUntil(slot_filled);
  Keep("ready_slot", readied);
  ASSERT_TRUE(slot_filled(readied)) << "the weapon is not ready\n" << Log();

  ASSERT_TRUE(world_.peer.SendMessage("region", world_.Release()));
  ASSERT_TRUE(WaitForLog("teleporting...")) << Log();
  ASSERT_NO_FATAL_FAILURE(ArriveInSecondRegion());
  ASSERT_TRUE(PlayViewUp(ShootUntil(PlayViewUp))) << "no view of the second region";
  // The slot is looked at for a while after the arrival: a stale icon is drawn with the view.
  const Picture arrived = ShootUntil(slot_filled, std::chrono::seconds(5));
  Keep("ready_arrived", arrived);
  EXPECT_FALSE(slot_filled(arrived)) << "the slot shows the weapon of the region left";
}


// Ann's ready blaster dragged from her weapon box (at 592, 418) and let go over her open lists:
// on her rover's icon in the rovers list, on that list's title, on her hall's row in the buildings
// list. Each list refuses it, and what a list covers is the list's: the drag goes nowhere, the
// region server hears of no drop (27) and the blaster stays hers. Q then asks for her second
// blaster (25), the first message of hers the server takes for an item. Let go over the open
// ground of the play view, the blaster is dropped (27).
TEST_F(ObjectLists, UnderXvfbTheBlasterLetGoOverAnOpenListGoesNowhere) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  world_.second_weapon_carried = true;
  ASSERT_NO_FATAL_FAILURE(ArriveWithStoredHall("drop_over_lists"));
  auto& peer = world_.peer;
  const struct {
    const char* name;
    int toggle_x;  // the toggle (in the control panel at 460, 332) of a list to open first, or 0
    int x, y;      // where the blaster is let go, y below the window's top
  } cases[] = {{"rover_icon", 35 + 10, 591, 43 + 22},
               {"rover_title", 0, 450 + 26 + 28, 32 + 5},
               {"building_row", 16 + 9, 520, 43 + 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("drop_over_lists_") + c.name;
    int top = -1;
    if (c.toggle_x) ClickAndKeep(460 + c.toggle_x, 346, name);
    Keep(name + "_list", SettledList(top));
    ASSERT_GT(top, 0) << "no list";
    Drag(kBoxX, kBoxY, c.x, top + c.y);
    Keep(name + "_let_go", Shoot());
  }
  std::string asked;
  std::string said;
  for (int tries = 0; tries < 3 && asked.empty(); ++tries) {
    Xdotool({"key", "q"});
    said += peer.TypesUntil("region", 25, asked, 10000);
  }
  ASSERT_EQ(asked, std::string(WIRE(25).Id(world_.player).Id(world_.second_weapon))) << "Q asked for nothing\n" << Log();
  EXPECT_EQ(said.find('\x1b'), std::string::npos) << "a blaster let go over a list was dropped (27)\n" << Log();

  const std::string dropped = DragAsking(kBoxX, kBoxY, 150, 300, 27);
  Keep("drop_over_lists_ground", Shoot());
  EXPECT_EQ(dropped, std::string(WIRE(27).Id(world_.player).Id(world_.weapon))) << "the ground took no drop\n" << Log();
}

// Ann's rover selected (Ctrl+U): a click on her portrait (592, 384) sends it to her (57 to where
// she stands, off the ground's origin). A press on her weapon box below it, and the drag of her
// blaster from the box onto the portrait (which stows it, 26), order the rover nothing: the weapon
// she carries is no place to go to.
TEST_F(ObjectLists, UnderXvfbTouchingTheWeaponBoxOrdersTheSelectedRoverNothing) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive("weapon_box_orders"));
  auto& peer = world_.peer;
  const Picture selected = KeyUntil("ctrl+u", &ButtonPanelShown);
  Keep("weapon_box_orders_selected", selected);
  ASSERT_TRUE(ButtonPanelShown(selected)) << "Ctrl+U selected no rover\n" << Log();

  std::string route;
  for (int tries = 0; tries < 3 && route.empty(); ++tries) {
    Click(kBoxX, kPortraitY);
    route = peer.NextOfType("region", 57, 10000);
  }
  // Her place: x and y 0, at the ground's height.
  const std::string head = WIRE(57).F32(0).F32(0);
  ASSERT_EQ(route.substr(0, head.size()), head) << "the portrait sent the rover nowhere\n" << Log();
  ASSERT_GT(route.size(), head.size() + 4);
  EXPECT_NE(route.substr(head.size(), 4), std::string(4, '\0')) << "the rover was sent to the ground's origin";

  Click(kBoxX, kBoxY);
  std::string stowed, said;
  for (int tries = 0; tries < 3 && stowed.empty(); ++tries) {
    Drag(kBoxX, kBoxY, kBoxX, kPortraitY);
    said += peer.TypesUntil("region", 26, stowed, 10000);
  }
  Keep("weapon_box_orders_stowed", Shoot());
  ASSERT_EQ(stowed, std::string(WIRE(26).Id(world_.player).Id(world_.weapon))) << "the drag stowed nothing\n" << Log();
  EXPECT_EQ(said.find('\x39'), std::string::npos) << "touching the weapon box routed the rover (57)\n" << Log();
}


// Ann's rover at rest ahead of her to the right, where the ground stands higher than the height
// the region server gave it, and the rover stands on the ground. Her blaster dragged from the
// weapon box and let go on the rover as the view shows it goes onto the rover (29, the rover to
// take it), and nothing is dropped on the ground (27): the rover is hit where it is drawn.
TEST_F(ObjectLists, UnderXvfbTheBlasterLetGoOnTheRoverInTheViewGoesOntoTheRover) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  world_.rover_at[0] = 1300;
  world_.rover_at[1] = -500;
  ASSERT_NO_FATAL_FAILURE(Arrive("rover_drop"));
  // The rover's dark brown body right of bob, below the sky, once the view holds still: the middle
  // of its lower half (its turret stands above the body).
  int x = 0, y = 0;
  const auto rover_shown = [&](const Picture& p) {
    long sx = 0, sy = 0, n = 0;
    int bottom = 0;
    for (int v = 100; v < 330; ++v)
      for (int u = 420; u < 640; ++u) {
        const uint32_t c = p[static_cast<size_t>(v * kWidth + u)];
        const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
        if (r < 30 || r > 80 || g * 10 < r * 6 || b > g || r - b < 20) continue;
        sx += u, sy += v, ++n;
        bottom = std::max(bottom, v);
      }
    if (n < 100) return false;
    x = static_cast<int>(sx / n), y = (static_cast<int>(sy / n) + bottom) / 2;
    return true;
  };
  const Picture view = ShootStill(ShootUntil(rover_shown), 420, 100, 220, 230);
  Keep("rover_drop_view", view);
  ASSERT_TRUE(rover_shown(view)) << "no rover in the view\n" << Log();
  std::string mounted, said;
  for (int tries = 0; tries < 3 && mounted.empty(); ++tries) {
    Drag(kBoxX, kBoxY, x, y);
    said += world_.peer.TypesUntil("region", 29, mounted, 10000);
  }
  Keep("rover_drop_let_go", Shoot());
  EXPECT_EQ(mounted, std::string(WIRE(29).Id(world_.rover).Id(world_.weapon))) << "the rover took nothing\n" << Log();
  EXPECT_EQ(said.find('\x1b'), std::string::npos) << "the blaster was dropped on the ground (27)\n" << Log();
}

}  // namespace

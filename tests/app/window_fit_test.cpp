// The real client full screen with the shipped settings (a frame of 640 by 480) on screens larger
// than its frame, under Xvfb without a window manager and under a small one (openbox): the window
// covers the screen and shows the whole frame scaled to it. The failed connection's message box
// over the splash lies whole in the window and its OK button takes a click at its scaled place; in
// the scripted world the head-up display's bottom strip shows whole below the play view, and so
// does the options window, whose Close button takes a click at its scaled place. Each
// screenshot (the window at its own size) is kept in <build>/window_fit_screens for a person to
// look at. On a screen smaller than the chosen frame the frame is shrunk with its letters whole.
// Alt+Return switches between full screen and a window of the frame's size, both ways, and the
// interface shows its pictures whole after each switch.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/built_art.h"
#include "app/camp_view_spots.h"
#include "app/scripted_client_game.h"
#include "support/command_output.h"
#include "support/required_tool.h"
#include "support/wait_limit.h"
#include "support/window_pictures.h"

namespace {

namespace fs = std::filesystem;
using test_support::Near;
using test_support::Picture;
using app_test::Art;
using app_test::kHeight;
using app_test::kWidth;

using test_support::WireFloat;

// The heading of one of the player's motion reports (4: id, x, y, heading, pitch; 5: id, x, y,
// heading) into `heading`; other messages leave it.
void ReadHeading(const std::string& m, double& heading) {
  if ((m.size() == 23 && m[0] == 4) || (m.size() == 19 && m[0] == 5)) heading = WireFloat(m, 15);
}
struct Screen {
  int width, height;
  bool window_manager;  // openbox runs on the X server
  int full_screen_width = 640, full_screen_height = 480;  // the player's full-screen size
  bool direct3d = false;  // the player's renderer: Direct3D, else the software renderer
  bool windowed = false;  // the player switches to the window (Alt+Return) once arrived
};

std::string NameOf(const Screen& s) {
  std::string name =
      std::to_string(s.width) + "x" + std::to_string(s.height) + (s.window_manager ? "_openbox" : "_no_wm");
  if (s.full_screen_width != 640)
    name += "_full_screen_" + std::to_string(s.full_screen_width) + "x" + std::to_string(s.full_screen_height);
  if (s.direct3d) name += "_direct3d";
  if (s.windowed) name += "_window";
  return name;
}

// The window's place on the screen and its size.
struct Placement {
  int x = -1, y = -1, width = 0, height = 0;
  bool operator==(const Placement&) const = default;
};

class WindowFit : public app_test::ScriptedClientGame, public ::testing::WithParamInterface<Screen> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeFolders("window_fit_test_"));
    screen_ = std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height) + "x24";
    shots_ = fs::path(KORVAN_BINARY_DIR) / "window_fit_screens";
    fs::create_directories(shots_);
  }
  void TearDown() override {
    manager_.Stop();
    ScriptedClientGame::TearDown();
  }

  // The X server with the test's screen, and the window manager on it when the test has one.
  void StartX() {
    ASSERT_TRUE(x_.Start(screen_.c_str()));
    if (GetParam().window_manager) ASSERT_NO_FATAL_FAILURE(StartWindowManager());
  }
  // The lines of Korvan.tcl that choose the player's full-screen size and renderer, where they
  // are not the shipped ones: the video settings the options window keeps for the player.
  static std::string FullScreenSize() {
    const Screen& s = GetParam();
    if (s.full_screen_width == 640 && !s.direct3d) return "";
    return std::string("kv_add_property_set video_user_settings {\n  {level med}\n  {display_device ") +
           (s.direct3d ? "1000" : "1002") + "}\n"
           "  {hardware_on false}\n  {start_in_main_device true}\n  {full_screen_width " +
           std::to_string(s.full_screen_width) + "}\n  {full_screen_height " + std::to_string(s.full_screen_height) +
           "}\n  {use_vertex_fog true}\n  {texture_detail 100}\n}\n";
  }
  // The X server and the client on it with the `environment` entries, where no manager answers (on
  // port 1 of the loopback): the client waits on the splash with the failure's message box.
  void StartOnTheSplash(const std::vector<std::string>& environment = {}) {
    ASSERT_NO_FATAL_FAILURE(StartX());
    Write(root_ / "Korvan.tcl", "proc Korvan {} {\n  player_set_username ann\n  player_set_password s3cret\n"
                                "  korvan_add_manager 127.0.0.1 1\n}\n" + FullScreenSize());
    ASSERT_NO_FATAL_FAILURE(StartClientProcess(environment));
  }
  // The scripted world, the X server and the client on it with the player's full-screen size and
  // the `environment` entries (NAME=value); ann logged in and arrived in her camp, the window full
  // screen and taking the keys.
  void ArriveFullScreen(const std::vector<std::string>& environment = {}) {
    ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
    ASSERT_NO_FATAL_FAILURE(StartX());
    Write(root_ / "Korvan.tcl", world_.LogInScript() + FullScreenSize());
    ASSERT_NO_FATAL_FAILURE(StartClientProcess(environment));
    ASSERT_NO_FATAL_FAILURE(LogInAndArrive());
    ASSERT_NO_FATAL_FAILURE(ExpectFullScreen());
    ASSERT_NO_FATAL_FAILURE(Focus());
  }
  // The window manager on the X server, once it has said so on the root window.
  void StartWindowManager() {
    KORVAN_REQUIRE_TOOL(test_support::InPath("openbox"), "openbox");
    ASSERT_TRUE(manager_.Start(x_.DisplayName(), "openbox")) << "openbox did not come up";
  }

  Placement Where(Window w) {
    Placement p;
    XWindowAttributes attributes;
    Window child;
    if (!w || !XGetWindowAttributes(display_, w, &attributes)) return p;
    XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &p.x, &p.y, &child);
    p.width = attributes.width;
    p.height = attributes.height;
    return p;
  }
  static std::string Text(const Placement& p) {
    return std::to_string(p.width) + "x" + std::to_string(p.height) + "+" + std::to_string(p.x) + "+" +
           std::to_string(p.y);
  }
  // The game window covers the whole screen (a loaded machine takes its time to place it).
  void ExpectFullScreen() {
    const Placement screen{0, 0, GetParam().width, GetParam().height};
    Placement seen;
    test_support::WaitUntil([&] { return (seen = Where(GameWindow())) == screen; });
    ASSERT_EQ(Text(seen), Text(screen)) << "the game window covers the screen\n" << Log();
  }

  // The window at its own size.
  Picture ShootWhole() {
    const Placement p = Where(GameWindow());
    return test_support::ShootWindow(display_, GameWindow(), p.width, p.height);
  }
  // The frame as the window shows it: each frame pixel read at the middle of the block it covers
  // in the screen-sized window (the screens' shape is the frame's). Empty when the window is not
  // the screen's size.
  Picture Frame(const Picture& whole) const {
    const int width = GetParam().width, height = GetParam().height;
    if (whole.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return {};
    Picture frame(static_cast<size_t>(kWidth * kHeight));
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const int wx = (2 * x + 1) * width / (2 * kWidth), wy = (2 * y + 1) * height / (2 * kHeight);
        frame[static_cast<size_t>(y * kWidth + x)] = whole[static_cast<size_t>(wy * width + wx)];
      }
    return frame;
  }
  // Whole-window shots until the frame they show passes the test (or the wait a loaded machine
  // needs has passed); the frame of the last one, the shot itself kept under `name`.
  Picture FrameUntil(const std::function<bool(const Picture&)>& test, const std::string& name) {
    Picture whole, frame;
    test_support::WaitUntil([&] {
      whole = ShootWhole();
      frame = Frame(whole);
      return !frame.empty() && test(frame);
    });
    if (!whole.empty()) {
      const Placement p = Where(GameWindow());
      if (whole.size() == static_cast<size_t>(p.width) * static_cast<size_t>(p.height))
        test_support::SavePpm(shots_ / (name + "_" + NameOf(GetParam()) + ".ppm"), whole, p.width, p.height);
    }
    return frame;
  }

  // Whether the X pointer stands at the window's middle, where the client warps it back once it
  // has taken a motion.
  bool PointerCentred(Window w) {
    Window root, child;
    int root_x, root_y, x, y;
    unsigned mask;
    return XQueryPointer(display_, w, &root, &child, &root_x, &root_y, &x, &y, &mask) &&
           std::abs(x - GetParam().width / 2) <= 1 && std::abs(y - GetParam().height / 2) <= 1;
  }
  // The client's pointer to the interface's point (x, y) of 640 by 480 by the motions a player's
  // mouse makes over the scaled window: first far up and left (the pointer stops at the corner),
  // then right and down, in steps from the window's middle, each once the client has taken the one
  // before. The pointer moves as far on the screen as the mouse: the point lies as many screen
  // pixels from the corner as the window shows the interface's 640 by 480 across the screen.
  void PointTo(int x, int y) {
    const Window w = GameWindow();
    const int middle_x = GetParam().width / 2, middle_y = GetParam().height / 2;
    auto move = [&](int dx, int dy) {
      Xdotool({"mousemove", "--window", std::to_string(w), std::to_string(middle_x + dx), std::to_string(middle_y + dy)});
      test_support::WaitUntil([&] { return PointerCentred(w); }, 10000, 20);
    };
    for (int i = 0; i < 3; ++i) move(-middle_x, -middle_y);
    int right = x * GetParam().width / kWidth, down = y * GetParam().height / kHeight;
    while (right > 0 || down > 0) {
      const int dx = std::min(right, middle_x - 1), dy = std::min(down, middle_y - 1);
      move(dx, dy);
      right -= dx;
      down -= dy;
    }
  }

  std::string screen_;  // the X server's screen: width x height x depth
  fs::path shots_;
  test_support::WindowManager manager_;
};

// The failed connection's message box over the splash: 234 by 83 frame pixels with a 15-pixel red
// border, centred on the 640 by 480 frame (at 203, 199), its OK button in the middle of its black's
// lower part (about 289..350 by 242..258).
struct RedBox {
  int left = kWidth, top = kHeight, right = -1, bottom = -1;
};
bool Red(uint32_t c) { return Near(c, 0xFF0000, 40); }
RedBox RedBoxOf(const Picture& p, int width, int height) {
  RedBox box;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (Red(p[static_cast<size_t>(y * width + x)])) {
        box.left = std::min(box.left, x), box.right = std::max(box.right, x);
        box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
      }
  return box;
}

TEST_P(WindowFit, UnderXvfbTheSplashsMessageBoxShowsWholeAndItsOkButtonTakesAClick) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(StartOnTheSplash({"SDL_MOUSE_RELATIVE_MODE_WARP=1"}));
  ASSERT_NO_FATAL_FAILURE(ExpectFullScreen());

  auto whole_box = [](const Picture& frame) {
    const RedBox b = RedBoxOf(frame, kWidth, kHeight);
    return b.right - b.left + 1 >= 230 && b.bottom - b.top + 1 >= 80;
  };
  const Picture frame = FrameUntil(whole_box, "splash_message_box");
  ASSERT_FALSE(frame.empty()) << "no shot of the window\n" << Log();
  const RedBox box = RedBoxOf(frame, kWidth, kHeight);
  ASSERT_TRUE(whole_box(frame)) << "no whole message box: " << box.left << ".." << box.right << " by " << box.top
                                << ".." << box.bottom << "\n"
                                << Log();
  // In the frame's pixels, within the one pixel that reading a block's middle may shift.
  EXPECT_NEAR(box.left, 203, 1);
  EXPECT_NEAR(box.right, 203 + 233, 1);
  EXPECT_NEAR(box.top, 199, 1);
  EXPECT_NEAR(box.bottom, 199 + 82, 1);
  // The border runs whole down both sides, and the box's inside is black.
  for (int y = box.top + 1; y < box.bottom; ++y) {
    EXPECT_TRUE(Red(frame[static_cast<size_t>(y * kWidth + box.left + 2)])) << "left edge at row " << y;
    EXPECT_TRUE(Red(frame[static_cast<size_t>(y * kWidth + box.right - 2)])) << "right edge at row " << y;
  }
  EXPECT_TRUE(Near(frame[static_cast<size_t>((box.top + 18) * kWidth + box.left + 30)], 0, 12));

  // OK closes the box: it is clicked where it shows (its middle 51 rows below the box's top, 8
  // above the black's bottom), through the scaled pointer.
  auto no_box = [](const Picture& shown) { return RedBoxOf(shown, kWidth, kHeight).right < 0; };
  Picture after = frame;
  for (int tries = 0; tries < 3 && !no_box(after); ++tries) {
    PointTo(320, 250);
    Xdotool({"click", "1"});
    after = FrameUntil(no_box, "splash_after_ok");
  }
  EXPECT_TRUE(no_box(after)) << "the click on OK left the message box up\n" << Log();
}

// The head-up display's bottom strip (the art of pda_bottom.bmp, 640 by 120, at the frame's row
// 360) below the play view: the strip's lines, the pixels of its art that differ from a neighbour,
// show where the art has them (those covered by the panels' texts and gauges aside). Then the
// options window (Escape; the art of optionsmain.bmp, 140 by 111, at 229, 111) shows whole and its
// Close button (at about 342, 206) takes a click at its scaled place.
TEST_P(WindowFit, UnderXvfbTheHudsBottomStripAndTheOptionsWindowShowWhole) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  KORVAN_REQUIRE_TOOL(test_support::HaveImageMagickConvert(), "ImageMagick");
  const Art strip = Art::Read("pda_bottom.bmp", kWidth, 120);
  std::vector<std::pair<int, int>> lines;
  for (int y = 0; y + 1 < strip.height; ++y)
    for (int x = 0; x + 1 < strip.width; ++x)
      if (!Near(strip.At(x, y), strip.At(x + 1, y), 40) || !Near(strip.At(x, y), strip.At(x, y + 1), 40))
        lines.emplace_back(x, y);
  ASSERT_GT(lines.size(), 1000u);
  // Shown where the art has them: 96 in 100 on a 640 by 480 screen, 80 where the interface is
  // scaled to a larger full-screen frame and read back; a fifth of them a row off, none where the
  // window shows a corner of the frame zoomed.
  auto strip_shown = [&](const Picture& frame) { return strip.ShownIn100(frame, 0, 360, lines) >= 75; };
  const Art options = Art::Read("optionsmain.bmp", 140, 111);
  std::vector<std::pair<int, int>> everywhere;
  for (int y = 0; y < options.height; ++y)
    for (int x = 0; x < options.width; ++x) everywhere.emplace_back(x, y);
  // The window's buttons cover part of its art: about half of it shows around them.
  auto options_shown = [&](const Picture& frame) { return options.ShownIn100(frame, 229, 111, everywhere) >= 40; };

  ASSERT_NO_FATAL_FAILURE(ArriveFullScreen({"SDL_MOUSE_RELATIVE_MODE_WARP=1"}));
  Picture frame = FrameUntil([&](const Picture& f) { return PlayViewUp(f) && strip_shown(f); }, "hud_bottom_strip");
  ASSERT_FALSE(frame.empty()) << "no shot of the window\n" << Log();
  EXPECT_TRUE(PlayViewUp(frame)) << "no play view above the strip";
  EXPECT_TRUE(strip_shown(frame)) << "the bottom strip's lines are not where its art has them: "
                                  << strip.ShownIn100(frame, 0, 360, lines) << " in 100";
  EXPECT_LT(options.ShownIn100(frame, 229, 111, everywhere), 10u) << "no options window yet";

  for (int tries = 0; tries < 3 && !options_shown(frame); ++tries) {
    Xdotool({"key", "Escape"});
    frame = FrameUntil(options_shown, "options_window");
  }
  ASSERT_TRUE(options_shown(frame)) << "Escape opened no options window where its art belongs: "
                                    << options.ShownIn100(frame, 229, 111, everywhere) << " in 100\n"
                                    << Log();
  auto closed = [&](const Picture& f) { return options.ShownIn100(f, 229, 111, everywhere) < 10; };
  for (int tries = 0; tries < 3 && !closed(frame); ++tries) {
    PointTo(342, 206);
    Xdotool({"click", "1"});
    frame = FrameUntil(closed, "options_closed");
  }
  EXPECT_TRUE(closed(frame)) << "the click on Close left the options window up\n" << Log();
  EXPECT_TRUE(strip_shown(frame)) << "the strip after the options window";
  kill(pid_, SIGTERM);
}

// The display-mode key on a screen larger than the frame: the client starts full screen; Alt+Return
// puts it in the window it opened with, 640 by 480 whatever full-screen size the player chose
// (inside the screen, the frame shown pixel for pixel: the splash's message box at its own size in
// the middle), and Alt+Return there puts it back full screen. Switched back and forth, the window
// comes back where it was.
class WindowMode : public WindowFit {
 protected:
  // Alt+Return (Return pressed and let go while Alt is held) until the window passes the test.
  bool SwitchUntil(const std::function<bool(const Placement&)>& test, Placement& seen) {
    for (int tries = 0; tries < 3; ++tries) {
      Xdotool({"keydown", "alt"});
      Xdotool({"key", "Return"});
      Xdotool({"keyup", "alt"});
      if (test_support::WaitUntil([&] { return test(seen = Where(GameWindow())); }, 10000)) return true;
    }
    return false;
  }
  // The window's place once the window manager has framed it: the same for half a second.
  Placement Settled() {
    Placement now = Where(GameWindow());
    test_support::WaitUntil([&] {
      const Placement before = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      return (now = Where(GameWindow())) == before;
    });
    return now;
  }
};

TEST_P(WindowMode, UnderXvfbAltReturnGivesAWindowOfTheFrameAndTakesItBackToFullScreen) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(StartOnTheSplash());
  ASSERT_NO_FATAL_FAILURE(ExpectFullScreen());
  ASSERT_NO_FATAL_FAILURE(Focus());
  const Screen& s = GetParam();
  const int frame_w = kWidth, frame_h = kHeight;
  auto windowed = [&](const Placement& p) {
    return p.width == frame_w && p.height == frame_h && p.x >= 0 && p.y >= 0 && p.x + p.width <= s.width &&
           p.y + p.height <= s.height;
  };
  const Placement screen{0, 0, s.width, s.height};
  auto full = [&](const Placement& p) { return p == screen; };

  // The switch comes as Return is let go while Alt is held: Return pressed and held with Alt
  // switches nothing, and Return let go after Alt neither.
  Xdotool({"keydown", "alt"});
  Xdotool({"keydown", "Return"});
  Xdotool({"keyup", "alt"});
  Xdotool({"keyup", "Return"});
  // Then Alt+Return, again while no window comes (a loaded machine may take its time): each press
  // and release is one switch.
  Placement first;
  int presses = 0;
  while (presses < 3 && !windowed(first)) {
    ++presses;
    Xdotool({"keydown", "alt"});
    Xdotool({"key", "Return"});
    Xdotool({"keyup", "alt"});
    test_support::WaitUntil([&] { return windowed(first = Where(GameWindow())); }, 10000);
  }
  ASSERT_TRUE(windowed(first)) << "Alt+Return gave no window of " << frame_w << "x" << frame_h
                               << ": the game window is " << Text(first) << "\n" << Log();
  first = Settled();
  ASSERT_TRUE(windowed(first)) << Text(first);
  EXPECT_EQ(CountInLog("MODE SWITCH REQUEST DETECTED"), presses) << "Return's press, or its release after Alt's";
  // The frame shown as it is: the message box, 234 by 83 pixels, in the middle of the window.
  auto box_in_window = [&](const Picture& p) {
    const RedBox b = RedBoxOf(p, frame_w, frame_h);
    return std::abs((b.right - b.left + 1) - 234) <= 1 && std::abs((b.bottom - b.top + 1) - 83) <= 1;
  };
  Picture shown;
  test_support::WaitUntil([&] {
    shown = test_support::ShootWindow(display_, GameWindow(), frame_w, frame_h);
    return shown.size() == static_cast<size_t>(frame_w * frame_h) && box_in_window(shown);
  });
  if (shown.size() == static_cast<size_t>(frame_w * frame_h))
    test_support::SavePpm(shots_ / ("mode_window_" + NameOf(s) + ".ppm"), shown, frame_w, frame_h);
  ASSERT_EQ(shown.size(), static_cast<size_t>(frame_w * frame_h)) << "no shot of the window";
  const RedBox box = RedBoxOf(shown, frame_w, frame_h);
  EXPECT_TRUE(box_in_window(shown)) << "the message box in the window: " << box.left << ".." << box.right << " by "
                                    << box.top << ".." << box.bottom;
  EXPECT_NEAR(box.left, 203, 1);
  EXPECT_NEAR(box.top, 199, 1);

  Placement seen;
  EXPECT_TRUE(SwitchUntil(full, seen)) << "Alt+Return in the window left it " << Text(seen) << "\n" << Log();
  // The window manager frames the window again in its own time: its place is awaited.
  EXPECT_TRUE(SwitchUntil([&](const Placement& p) { return p == first; }, seen))
      << "the second Alt+Return left the window " << Text(seen) << ", where it was " << Text(first);
  EXPECT_TRUE(SwitchUntil(full, seen)) << "the third Alt+Return left the window " << Text(seen);
  kill(pid_, SIGTERM);
}

// Mouse look in ann's camp, full screen, then in the window (Alt+Return) and full screen again (a
// second Alt+Return): the mouse moved 100 of the screen's pixels to the right turns ann as far (by
// the shipped sensitivity, the field of view at start times 14, times 0.00015 a pixel: 0.22
// radians) in either frame, whether a pixel of the frame covers two of the screen's (640 by 480 on
// 1280 by 1024), one and a quarter (1024 by 768) or one (the window). Her heading is read from her
// motion reports to the region server.
using MouseLook = WindowMode;

TEST_P(MouseLook, UnderXvfbMouseLookTurnsAsFarForTheSameMotionFullScreenAndInTheWindow) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveFullScreen());
  constexpr int kMotion = 100;
  const double turn = static_cast<double>(1.0471976f * 14.0f) * kMotion * 0.00015;
  // The heading of ann's last motion report (4: id, x, y, heading, pitch; 5: id, x, y, heading),
  // once none has come for a second; `heading` keeps the last one known.
  double heading = 0.0;
  auto settled_heading = [&] {
    for (std::string m = world_.peer.Expect("region", 1000); !m.empty(); m = world_.peer.Expect("region", 1000))
      ReadHeading(m, heading);
    return heading;
  };
  // The mouse moved right; the turn it gave, once ann's reports show it.
  auto turned_by_motion = [&](const char* where) {
    const double before = settled_heading();
    Xdotool({"mousemove_relative", "--", std::to_string(kMotion), "0"});
    for (std::string m = world_.peer.Expect("region", kMessageMs); !m.empty() && std::fabs(heading - before) < turn / 4;
         m = world_.peer.Expect("region", kMessageMs))
      ReadHeading(m, heading);
    const double turned = before - settled_heading();
    EXPECT_NEAR(turned, turn, turn * 0.05) << where << ": the mouse's " << kMotion << " pixels turned ann by " << turned
                                           << " radians\n" << Log();
  };
  // Mouse look (L), the pointer put at the view's centre; the reports settle.
  Xdotool({"key", "l"});
  settled_heading();
  turned_by_motion("full screen");

  // In the window the client follows the system's pointer. Out of full screen it puts the
  // system's pointer under its own, which keeps its place on the frame: the view's centre, where
  // mouse look held it (320, 180 of the 640 by 480 window, whichever frame was full screen). The
  // mouse moves once it stands there: a loaded client may place it a while after the window is
  // shown, and a placing after the mouse's motion would take the motion back.
  Placement seen;
  ASSERT_TRUE(SwitchUntil([](const Placement& p) { return p.width == kWidth && p.height == kHeight; }, seen))
      << "no window: " << Text(seen) << "\n" << Log();
  seen = Settled();
  int pointer_x = -1, pointer_y = -1;
  const bool placed = test_support::WaitUntil([&] {
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0;
    unsigned int mask = 0;
    XQueryPointer(display_, GameWindow(), &root, &child, &root_x, &root_y, &pointer_x, &pointer_y, &mask);
    return std::abs(pointer_x - kWidth / 2) <= 1 && std::abs(pointer_y - 180) <= 1;
  });
  EXPECT_TRUE(placed) << "out of full screen the system's pointer stands at " << pointer_x << ", " << pointer_y
                      << " of the window, not under the client's at the view's centre";
  turned_by_motion("in the window");
  // Back to full screen: the same motion turns her as far again.
  const Placement screen{0, 0, GetParam().width, GetParam().height};
  ASSERT_TRUE(SwitchUntil([&](const Placement& p) { return p == screen; }, seen))
      << "no full screen again: " << Text(seen) << "\n" << Log();
  turned_by_motion("full screen again");
  kill(pid_, SIGTERM);
}

// The interface's pictures through the display-mode key, in ann's camp: the head-up display's
// bottom strip (its art dark green, never black) shows whole full screen, in the window
// Alt+Return gives and full screen again after a second Alt+Return: no part of it is left black
// by the new screen's surfaces, which hold nothing until the interface paints them; and the log
// names no lost surface (a picture lost with the screen's video memory is logged at each frame it
// is drawn).
using ModeArt = WindowMode;

// The strip's pixels (the frame's rows 360 to 479) that are black; all of them on an empty frame.
int BlackInStrip(const Picture& frame) {
  if (frame.size() != static_cast<size_t>(kWidth * kHeight)) return kWidth * (kHeight - 360);
  int black = 0;
  for (size_t i = static_cast<size_t>(360 * kWidth); i < frame.size(); ++i)
    black += std::max({frame[i] >> 16, (frame[i] >> 8) & 0xFF, frame[i] & 0xFF}) < 6;
  return black;
}
// The strip shows whole: less than one pixel in a hundred black (the pointer, a letter's edge).
bool StripWhole(const Picture& frame) { return BlackInStrip(frame) < kWidth * (kHeight - 360) / 100; }

TEST_P(ModeArt, UnderXvfbTheInterfaceKeepsItsPicturesThroughAltReturnBothWays) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveFullScreen());
  Picture frame = FrameUntil([&](const Picture& f) { return PlayViewUp(f) && StripWhole(f); }, "mode_art_full");
  ASSERT_TRUE(StripWhole(frame)) << BlackInStrip(frame) << " black pixels in the strip full screen\n" << Log();

  Placement seen;
  ASSERT_TRUE(SwitchUntil([](const Placement& p) { return p.width == kWidth && p.height == kHeight; }, seen))
      << "no window: " << Text(seen) << "\n" << Log();
  Picture shown;
  test_support::WaitUntil([&] {
    shown = test_support::ShootWindow(display_, GameWindow(), kWidth, kHeight);
    return StripWhole(shown);
  });
  if (shown.size() == static_cast<size_t>(kWidth * kHeight))
    test_support::SavePpm(shots_ / ("mode_art_window_" + NameOf(GetParam()) + ".ppm"), shown, kWidth, kHeight);
  EXPECT_TRUE(StripWhole(shown)) << BlackInStrip(shown) << " black pixels in the strip in the window";

  const Placement screen{0, 0, GetParam().width, GetParam().height};
  ASSERT_TRUE(SwitchUntil([&](const Placement& p) { return p == screen; }, seen))
      << "the second Alt+Return left the window " << Text(seen) << "\n" << Log();
  frame = FrameUntil(StripWhole, "mode_art_full_again");
  EXPECT_TRUE(StripWhole(frame)) << BlackInStrip(frame) << " black pixels in the strip full screen again";
  EXPECT_EQ(CountInLog("DDERR_SURFACELOST"), 0) << "pictures lost with the new screen";
  kill(pid_, SIGTERM);
}

// Screens of the frame's shape, so that the full-screen frame is read back without bars.
INSTANTIATE_TEST_SUITE_P(Screens, ModeArt,
                         ::testing::Values(Screen{1280, 960, false}, Screen{1280, 960, true, 1024, 768},
                                           Screen{1280, 960, false, 1024, 768, true}),
                         [](const ::testing::TestParamInfo<Screen>& info) { return NameOf(info.param); });

// The camp camera of ann's nerve center scrolls while the pointer stands at an edge of the screen,
// and not before. She enters it (the region server puts her inside) without touching the mouse,
// full screen or in the window she switched to, and the camera stays over it: the marker the view
// draws over the nerve center once it is selected (Control-B: the camp's buildings) comes to rest
// straight above the middle of the view, and stays there for three seconds. The pointer pushed
// against the left edge (in the window: the system's pointer put on the window's left column)
// scrolls the camera away from it.
using EdgeScroll = WindowMode;

TEST_P(EdgeScroll, UnderXvfbTheCampCameraStaysPutUntilThePointerStandsAtAnEdge) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  world_.nerve_center_built = true;
  ASSERT_NO_FATAL_FAILURE(ArriveFullScreen());
  ASSERT_TRUE(WaitForLog("setting nerve center for region ")) << Log();
  const bool windowed = GetParam().windowed;
  Placement window;
  if (windowed) {
    ASSERT_TRUE(SwitchUntil([](const Placement& p) { return p.width == kWidth && p.height == kHeight; }, window))
        << "no window: " << Text(window) << "\n" << Log();
    window = Settled();
  }
  // The frame as the window shows it: the window at the frame's size, or the screen scaled; and
  // where the nerve center's marker lies in it.
  Picture frame;
  auto marker = [&] {
    const Picture whole = ShootWhole();
    frame = whole.size() == static_cast<size_t>(kWidth * kHeight) ? whole : Frame(whole);
    return app_test::SpotOf(frame, app_test::BuildingMarker);
  };
  auto keep = [&](const std::string& step) {
    if (frame.size() == static_cast<size_t>(kWidth * kHeight))
      test_support::SavePpm(shots_ / ("edge_scroll_" + step + "_" + NameOf(GetParam()) + ".ppm"), frame, kWidth, kHeight);
  };
  constexpr int kMarkerPixels = 20;
  // The marker stands over the building, whose point the camera looks at: in the view's middle
  // column, no lower than its middle and no more than twice the margin above it.
  auto over_the_middle = [](const app_test::SPOT& s) {
    return s.pixels >= kMarkerPixels && std::abs(s.x - app_test::kCampMiddleX) <= app_test::kCampNear &&
           s.y <= app_test::kCampMiddleY && s.y >= app_test::kCampMiddleY - 2 * app_test::kCampNear;
  };
  auto same_place = [](const app_test::SPOT& a, const app_test::SPOT& b) {
    return std::abs(a.x - b.x) + std::abs(a.y - b.y) <= 2;
  };

  ASSERT_TRUE(world_.peer.SendMessage("region", test_support::WIRE(43).Id(world_.player).Id(world_.center)));
  ASSERT_TRUE(WaitForLog("PLAYER ENTERING NERVE CENTER ")) << Log();
  Xdotool({"key", "ctrl+b"});
  // At rest: two shots in a row show the marker over the middle, in one place.
  app_test::SPOT entered, before;
  test_support::WaitUntil([&] {
    before = entered;
    entered = marker();
    return over_the_middle(entered) && over_the_middle(before) && same_place(entered, before);
  });
  keep("entered");
  ASSERT_TRUE(over_the_middle(entered) && same_place(entered, before))
      << "entering: the nerve center's marker, " << app_test::SpotText(before) << ", then "
      << app_test::SpotText(entered) << "\n" << Log();
  // Three seconds untouched: the marker stays where it was.
  const auto untouched = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < untouched && !HasFailure()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const app_test::SPOT now = marker();
    if (now.pixels == 0) continue;  // a shot taken while the window repaints
    EXPECT_TRUE(same_place(now, entered)) << "the camera moved: the nerve center's marker, "
                                          << app_test::SpotText(entered) << " on entering, now "
                                          << app_test::SpotText(now);
  }
  app_test::SPOT after;
  test_support::WaitUntil([&] { return (after = marker()).pixels > 0; });
  keep("untouched");
  EXPECT_TRUE(same_place(after, entered)) << "the camera moved: the nerve center's marker, "
                                          << app_test::SpotText(entered) << " on entering, after three seconds "
                                          << app_test::SpotText(after);

  // The pointer at the left edge: the camera scrolls, and the marker leaves its place.
  if (windowed)
    Xdotool({"mousemove", std::to_string(window.x), std::to_string(window.y + kHeight / 2)});
  else
    Xdotool({"mousemove_relative", "--", std::to_string(-2 * GetParam().width), "0"});
  // Gone: well aside, or out of the view in two shots in a row (one may be taken while the window
  // repaints).
  app_test::SPOT scrolled, last;
  auto aside = [&](const app_test::SPOT& s) { return s.pixels > 0 && std::abs(s.x - entered.x) > 60; };
  auto gone = [&] { return aside(scrolled) || (scrolled.pixels == 0 && last.pixels == 0); };
  test_support::WaitUntil([&] {
    last = scrolled;
    scrolled = marker();
    return gone();
  });
  keep("scrolled");
  EXPECT_TRUE(gone()) << "the pointer at the left edge did not scroll the camera: the nerve center's marker, "
                      << app_test::SpotText(scrolled);
  kill(pid_, SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Screens, EdgeScroll,
                         ::testing::Values(Screen{1280, 960, false}, Screen{1280, 960, true},
                                           Screen{1280, 960, false, 640, 480, false, true},
                                           Screen{1280, 960, true, 640, 480, false, true},
                                           Screen{1280, 960, true, 640, 480, true, true}),
                         [](const ::testing::TestParamInfo<Screen>& info) { return NameOf(info.param); });

INSTANTIATE_TEST_SUITE_P(Screens, MouseLook,
                         ::testing::Values(Screen{1280, 1024, false}, Screen{1280, 1024, true, 1024, 768},
                                           Screen{1280, 1024, false, 1024, 768, true}),
                         [](const ::testing::TestParamInfo<Screen>& info) { return NameOf(info.param); });

INSTANTIATE_TEST_SUITE_P(Screens, WindowMode,
                         ::testing::Values(Screen{1280, 1024, false}, Screen{1280, 1024, true},
                                           Screen{1280, 1024, false, 1024, 768}, Screen{1280, 1024, true, 1024, 768},
                                           Screen{1280, 1024, true, 640, 480, true},
                                           Screen{1280, 1024, false, 1024, 768, true}),
                         [](const ::testing::TestParamInfo<Screen>& info) { return NameOf(info.param); });

// The 3D view's rectangle and the pointer through the display-mode key, in the views that lay the
// view out smaller than the frame: the world map (M: the globe beside the map's panel), the
// playfield shrunk with F12 (three presses: the view from 30, 40 to 410, 320) and a trade (the 3D
// view in the trade window's box). With the pointer at three of the frame's corners and its middle
// in turn, Alt+Return puts the client in the window and Alt+Return there full screen again: the
// view keeps its rectangle and its projection in the window and full screen again (the globe, or
// bob's figure, where it was before the switches and as large, not a corner of a view of the
// whole frame drawn over the map's panel or clipped to the box) and its look (the globe's space
// dark, not fogged in bands by the playfield's settings), the system's pointer stands
// under the client's in the window, and full screen again the pointer is drawn where it was
// before (the frame around its place is as it was, and so is the frame where a pointer taken at
// its window pixels would be drawn: the interface's pictures come back as they were too).
using ViewSwitch = WindowMode;

struct VIEW_AREA {
  int x, y, width, height;
};
int CountInArea(const Picture& frame, const VIEW_AREA& a, const std::function<bool(uint32_t)>& test) {
  if (frame.size() != static_cast<size_t>(kWidth * kHeight)) return 0;
  int n = 0;
  for (int row = std::max(a.y, 0); row < std::min(a.y + a.height, kHeight); ++row)
    for (int column = std::max(a.x, 0); column < std::min(a.x + a.width, kWidth); ++column)
      n += test(frame[static_cast<size_t>(row * kWidth + column)]);
  return n;
}
// The rectangle of the pixels of the area that pass the test (left, top, right, bottom); right
// below left when none does.
struct FIGURE_EXTENT {
  int left = kWidth, top = kHeight, right = -1, bottom = -1;
};
FIGURE_EXTENT ExtentIn(const Picture& frame, const VIEW_AREA& a, const std::function<bool(uint32_t)>& test) {
  FIGURE_EXTENT e;
  if (frame.size() != static_cast<size_t>(kWidth * kHeight)) return e;
  for (int row = a.y; row < a.y + a.height; ++row)
    for (int column = a.x; column < a.x + a.width; ++column)
      if (test(frame[static_cast<size_t>(row * kWidth + column)])) {
        e.left = std::min(e.left, column), e.right = std::max(e.right, column);
        e.top = std::min(e.top, row), e.bottom = std::max(e.bottom, row);
      }
  return e;
}
std::string ExtentText(const FIGURE_EXTENT& e) {
  return std::to_string(e.left) + ".." + std::to_string(e.right) + " by " + std::to_string(e.top) + ".." +
         std::to_string(e.bottom);
}
// The same rectangle within the few pixels that frames of two sizes may draw an edge apart; its
// columns alone for a figure whose rows change as it turns (the globe's lands and seas).
bool SameExtent(const FIGURE_EXTENT& a, const FIGURE_EXTENT& b, bool rows_too) {
  return a.right >= a.left && std::abs(a.left - b.left) <= 4 && std::abs(a.right - b.right) <= 4 &&
         (!rows_too || (std::abs(a.top - b.top) <= 4 && std::abs(a.bottom - b.bottom) <= 4));
}
// The camp's ground, lit warm; the globe's green grid, whose columns reach from one side of the
// globe to the other; the world map's caption, amber on its panel's dark green.
bool WarmGround(uint32_t c) { return static_cast<int>(c >> 16) > static_cast<int>(c & 0xFF) + 10; }
bool GlobeGrid(uint32_t c) {
  const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
  return g > 70 && r < 70 && b < 70 && g > r + 30;
}
// The globe's space left of it: pixels lit, other than its white stars (the view's own fog would
// light it in bands).
int LitSpace(const Picture& f) {
  return CountInArea(f, VIEW_AREA{10, 100, 80, 150}, [](uint32_t c) {
    const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
    return std::max({r, g, b}) >= 24 && std::min({r, g, b}) <= 90;
  });
}
bool MapPanelShown(const Picture& f) {
  return CountInArea(f, VIEW_AREA{480, 40, 80, 10}, [](uint32_t c) { return Near(c, 0xE8B840, 24); }) > 60;
}
// Three presses of F12: the ground fills the shrunk view, and none shows on the background
// beside it (left of it and under it, above the head-up display).
bool ShrunkViewShown(const Picture& f) {
  return CountInArea(f, VIEW_AREA{40, 200, 360, 110}, WarmGround) > 360 * 110 * 8 / 10 &&
         CountInArea(f, VIEW_AREA{2, 60, 24, 290}, WarmGround) +
                 CountInArea(f, VIEW_AREA{40, 326, 360, 30}, WarmGround) <
             100;
}
// The trade window with the view in its box: the ground fills the box's left edge, and none shows
// where the window's own panels are.
bool TradeBoxShown(const Picture& f) {
  return CountInArea(f, VIEW_AREA{10, 20, 18, 110}, WarmGround) > 18 * 110 * 8 / 10 &&
         CountInArea(f, VIEW_AREA{450, 20, 170, 200}, WarmGround) +
                 CountInArea(f, VIEW_AREA{20, 150, 160, 170}, WarmGround) ==
             0;
}

TEST_P(ViewSwitch, UnderXvfbTheViewKeepsItsRectangleAndThePointerItsPlaceThroughAltReturnBothWays) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveFullScreen({"SDL_MOUSE_RELATIVE_MODE_WARP=1"}));
  const Screen& s = GetParam();
  const Placement screen{0, 0, s.width, s.height};
  auto windowed = [](const Placement& p) { return p.width == kWidth && p.height == kHeight; };
  auto full = [&](const Placement& p) { return p == screen; };
  auto shoot_window = [&] { return test_support::ShootWindow(display_, GameWindow(), kWidth, kHeight); };

  struct STEP {
    const char* name;
    int x, y;  // the pointer's place in the interface's units
    std::function<bool(const Picture&)> shown;
    VIEW_AREA view;  // the 3D view's rectangle
    std::function<bool(uint32_t)> figure;  // what the view shows in it: the globe's grid, or bob
    bool rows_too;  // the figure's rows stay as well as its columns
  };
  // The pointer at three corners and in the middle, each where the interface around it, and where
  // a pointer taken at its window pixels would be, holds still (no 3D view, whose light changes).
  const STEP steps[] = {
      {"map", 0, 0, MapPanelShown, VIEW_AREA{0, 34, 446, 296}, GlobeGrid, false},
      {"shrunk_view", 0, kHeight - 1, ShrunkViewShown, VIEW_AREA{30, 40, 380, 280}, app_test::Violet, true},
      {"trade", kWidth - 1, kHeight - 1, TradeBoxShown, VIEW_AREA{8, 8, 430, 128}, app_test::Violet, true},
      {"trade_middle", kWidth / 2, kHeight / 2, TradeBoxShown, VIEW_AREA{8, 8, 430, 128}, app_test::Violet, true}};
  for (const STEP& step : steps) {
    SCOPED_TRACE(step.name);
    const std::string name = step.name;
    if (name == "map") {
      for (int tries = 0; tries < 3 && !MapPanelShown(Frame(ShootWhole())); ++tries) {
        Xdotool({"key", "m"});
        FrameUntil(MapPanelShown, "view_switch_map_opened");
      }
    } else if (name == "shrunk_view") {
      for (int tries = 0; tries < 3 && !PlayViewUp(Frame(ShootWhole())); ++tries) {
        Xdotool({"key", "Escape"});
        FrameUntil(PlayViewUp, "view_switch_playfield");
      }
      for (int presses = 0; presses < 3; ++presses) Xdotool({"key", "F12"});
    } else if (name == "trade") {
      ASSERT_TRUE(world_.peer.SendMessage("region", test_support::WIRE(70).Id(world_.other)));
    }
    ASSERT_TRUE(step.shown(FrameUntil(step.shown, "view_switch_" + name + "_opened"))) << "no view\n" << Log();
    PointTo(step.x, step.y);
    // The pixels that differ between two frames in the 24 by 24 box that holds the pointer's
    // arrow at a place (its corner 2 up and left of it), kept on the frame.
    auto differing_between = [](const Picture& a, const Picture& b, int x, int y) {
      const int left = std::clamp(x - 2, 0, kWidth - 1), top = std::clamp(y - 2, 0, kHeight - 1);
      return test_support::DifferingIn(a, b, kWidth, left, top, std::min(24, kWidth - left),
                                       std::min(24, kHeight - top));
    };
    // The frame once the pointer has come to rest there (the box around it, and around the place
    // of a pointer taken at its window pixels, holds still: the globe turns and the views' skies
    // move), and the figure's place in it.
    const int wrong_x = step.x * kWidth / s.full_screen_width, wrong_y = step.y * kHeight / s.full_screen_height;
    Picture before = Frame(ShootWhole()), now;
    test_support::WaitUntil([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      now = Frame(ShootWhole());
      const bool still = now.size() == before.size() && differing_between(before, now, step.x, step.y) == 0 &&
                         differing_between(before, now, wrong_x, wrong_y) == 0;
      before = now;
      return still;
    });
    if (!before.empty())
      test_support::SavePpm(shots_ / ("view_switch_" + name + "_full_" + NameOf(s) + ".ppm"), before, kWidth, kHeight);
    const FIGURE_EXTENT figure = ExtentIn(before, step.view, step.figure);
    ASSERT_GT(figure.right, figure.left) << "nothing of the view's figure full screen";
    // The world map's space stays as dark as it was (its stars aside).
    const int lit_space = name == "map" ? LitSpace(before) : 0;
    auto look_kept = [&](const Picture& p) { return name != "map" || LitSpace(p) <= lit_space + 200; };

    Placement seen;
    ASSERT_TRUE(SwitchUntil(windowed, seen)) << "no window: " << Text(seen) << "\n" << Log();
    Picture shown;
    auto in_place = [&](const Picture& p) {
      return step.shown(p) && SameExtent(ExtentIn(p, step.view, step.figure), figure, step.rows_too) && look_kept(p);
    };
    test_support::WaitUntil([&] { return in_place(shown = shoot_window()); });
    if (shown.size() == static_cast<size_t>(kWidth * kHeight))
      test_support::SavePpm(shots_ / ("view_switch_" + name + "_window_" + NameOf(s) + ".ppm"), shown, kWidth, kHeight);
    EXPECT_TRUE(in_place(shown)) << "in the window the view's figure lies at "
                                 << ExtentText(ExtentIn(shown, step.view, step.figure)) << ", full screen at "
                                 << ExtentText(figure) << "; lit space " << LitSpace(shown) << ", " << lit_space
                                 << " before";
    int pointer_x = -1, pointer_y = -1;
    test_support::WaitUntil([&] {
      Window root = 0, child = 0;
      int root_x = 0, root_y = 0;
      unsigned int mask = 0;
      XQueryPointer(display_, GameWindow(), &root, &child, &root_x, &root_y, &pointer_x, &pointer_y, &mask);
      return std::abs(pointer_x - step.x) <= 1 && std::abs(pointer_y - step.y) <= 1;
    });
    EXPECT_NEAR(pointer_x, step.x, 1) << "the system's pointer in the window";
    EXPECT_NEAR(pointer_y, step.y, 1) << "the system's pointer in the window";

    ASSERT_TRUE(SwitchUntil(full, seen)) << "no full screen again: " << Text(seen) << "\n" << Log();
    // The pointer where it was: the frame around its place, and around the place of a pointer
    // taken at its window pixels, is as before the switches.
    Picture after;
    auto differing_around = [&](int x, int y) { return differing_between(before, after, x, y); };
    // The window has fewer pixels than a larger frame: the pointer may come back a frame pixel off
    // (a line or two of its picture, read at the window's size); one at its window pixels would
    // stand whole elsewhere.
    constexpr int kFramePixelOff = 20;
    test_support::WaitUntil([&] {
      after = Frame(ShootWhole());
      return in_place(after) && differing_around(step.x, step.y) <= kFramePixelOff &&
             differing_around(wrong_x, wrong_y) == 0;
    });
    if (!after.empty())
      test_support::SavePpm(shots_ / ("view_switch_" + name + "_full_again_" + NameOf(s) + ".ppm"), after, kWidth,
                            kHeight);
    EXPECT_TRUE(in_place(after)) << "full screen again the view's figure lies at "
                                 << ExtentText(ExtentIn(after, step.view, step.figure)) << ", before at "
                                 << ExtentText(figure) << "; lit space " << LitSpace(after) << ", " << lit_space
                                 << " before";
    EXPECT_LE(differing_around(step.x, step.y), kFramePixelOff)
        << "full screen again the frame around the pointer's place changed";
    EXPECT_EQ(differing_around(wrong_x, wrong_y), 0)
        << "full screen again the pointer is drawn at its window pixels (" << wrong_x << ", " << wrong_y << ")";
  }
  kill(pid_, SIGTERM);
}

// Screens of the frame's shape, so that the full-screen frame is read back without bars: the
// client's own frame, and the 1024 by 768 frame under openbox with the Direct3D renderer.
INSTANTIATE_TEST_SUITE_P(Screens, ViewSwitch,
                         ::testing::Values(Screen{1280, 960, false}, Screen{1280, 960, true, 1024, 768, true}),
                         [](const ::testing::TestParamInfo<Screen>& info) { return NameOf(info.param); });

// A screen smaller than the frame the player chose: the client's own 640 by 480 frame, then the
// 1024 by 768 frame, on a 640 by 480 screen. The failed connection's message box says
// "Connection To Manager Failed." in red on black; shrunk, the text keeps its letters whole: each
// column of the text that holds ink on the 640 by 480 frame holds ink on the shrunk one too (within
// a column), where the nearest frame pixel would have dropped every third column's strokes.
class WindowShrink : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("window_shrink_test_")); }

  // The red of the box's text, dimmer where a stroke covers only part of a shrunk pixel.
  static bool Ink(uint32_t c) { return (c >> 16) >= 48 && ((c >> 8) & 0xFF) < 40 && (c & 0xFF) < 40; }
  // Which columns of the text (between the box's red sides, above its OK button) hold ink.
  static std::vector<bool> InkColumns(const Picture& p, const RedBox& box) {
    std::vector<bool> columns;
    for (int x = box.left + 16; x < box.right - 15; ++x) {
      bool ink = false;
      for (int y = box.top + 16; y < box.top + 42 && !ink; ++y) ink = Ink(p[static_cast<size_t>(y * kWidth + x)]);
      columns.push_back(ink);
    }
    return columns;
  }
  // The client started with the frame size that `frame` sets (nothing: its own), until its
  // message box shows whole; the picture, kept as window_shrink_<name>.
  Picture MessageBox(const std::string& frame, const std::string& name) {
    Write(root_ / "Korvan.tcl", "proc Korvan {} {\n  player_set_username ann\n  player_set_password s3cret\n"
                                "  korvan_add_manager 127.0.0.1 1\n}\n" + frame);
    StartClientProcess();
    auto whole_box = [](const Picture& p) {
      const RedBox b = RedBoxOf(p, kWidth, kHeight);
      return b.right - b.left + 1 >= 230 && b.bottom - b.top + 1 >= 80;
    };
    const Picture shown = ShootUntil(whole_box);
    KeepShot("window_shrink_" + name, shown);
    EXPECT_TRUE(whole_box(shown)) << name << ": no whole message box\n" << Log();
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return shown;
  }
};

TEST_F(WindowShrink, UnderXvfbAFrameLargerThanTheScreenKeepsTheLettersWhole) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  ASSERT_TRUE(x_.Start("640x480x24"));
  const Picture own_frame = MessageBox("", "own_frame");
  const Picture shrunk_frame = MessageBox(
      "kv_add_property_set video_user_settings {\n  {level med}\n  {display_device 1002}\n  {hardware_on false}\n"
      "  {start_in_main_device true}\n  {full_screen_width 1024}\n  {full_screen_height 768}\n"
      "  {use_vertex_fog true}\n  {texture_detail 100}\n}\n",
      "1024_frame");
  ASSERT_FALSE(HasFailure());
  // Read at the box's place on the client's own frame: shrunk, the border's edges blend with
  // their neighbours.
  const RedBox box = RedBoxOf(own_frame, kWidth, kHeight);
  const std::vector<bool> own = InkColumns(own_frame, box), shrunk = InkColumns(shrunk_frame, box);
  int inked = 0, lost = 0, shrunk_inked = 0;
  std::string missing;
  for (size_t x = 0; x < own.size(); ++x) {
    shrunk_inked += shrunk[x];
    if (!own[x]) continue;
    ++inked;
    const bool near = shrunk[x] || (x > 0 && shrunk[x - 1]) || (x + 1 < shrunk.size() && shrunk[x + 1]);
    if (!near) ++lost, missing += " " + std::to_string(x);
  }
  ASSERT_GT(inked, 80) << "the text on the 640 by 480 frame";
  EXPECT_LE(lost, 2) << "text columns without ink on the shrunk frame:" << missing;
  EXPECT_GE(shrunk_inked, inked * 9 / 10) << "of " << inked << " text columns";
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowFit,
                         ::testing::Values(Screen{1024, 768, false}, Screen{1600, 1200, false},
                                           Screen{1024, 768, true}, Screen{1024, 768, false, 1024, 768},
                                           Screen{1600, 1200, false, 1024, 768}),
                         [](const ::testing::TestParamInfo<Screen>& info) { return NameOf(info.param); });

}  // namespace

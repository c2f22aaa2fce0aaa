// The real client full screen with the shipped settings (a frame of 640 by 480) on screens larger
// than its frame, under Xvfb without a window manager and under a small one (openbox): the window
// covers the screen and shows the whole frame scaled to it. The failed connection's message box
// over the splash lies whole in the window and its OK button takes a click at its scaled place; in
// the scripted world the head-up display's bottom strip shows whole below the play view. Each
// screenshot (the window at its own size) is kept in <build>/window_fit_screens for a person to
// look at.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/scripted_client_game.h"
#include "support/command_output.h"
#include "support/required_tool.h"
#include "support/wait_limit.h"
#include "support/window_pictures.h"

namespace {

namespace fs = std::filesystem;
using test_support::Near;
using test_support::Picture;

struct Screen {
  int width, height;
  bool window_manager;  // openbox runs on the X server
  int full_screen_width = 640, full_screen_height = 480;  // the player's full-screen size
};

std::string NameOf(const Screen& s) {
  std::string name =
      std::to_string(s.width) + "x" + std::to_string(s.height) + (s.window_manager ? "_openbox" : "_no_wm");
  if (s.full_screen_width != 640)
    name += "_full_screen_" + std::to_string(s.full_screen_width) + "x" + std::to_string(s.full_screen_height);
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
    if (manager_ > 0) {
      kill(manager_, SIGTERM);
      waitpid(manager_, nullptr, 0);
    }
    ScriptedClientGame::TearDown();
  }

  // The X server with the test's screen, and the window manager on it when the test has one.
  void StartX() {
    ASSERT_TRUE(x_.Start(screen_.c_str()));
    if (GetParam().window_manager) ASSERT_NO_FATAL_FAILURE(StartWindowManager());
  }
  // The lines of Korvan.tcl that choose the player's full-screen size, where it is not the
  // shipped one: the video settings the options window keeps for the player.
  static std::string FullScreenSize() {
    const Screen& s = GetParam();
    if (s.full_screen_width == 640) return "";
    return "kv_add_property_set video_user_settings {\n  {level med}\n  {display_device 1002}\n"
           "  {hardware_on false}\n  {start_in_main_device true}\n  {full_screen_width " +
           std::to_string(s.full_screen_width) + "}\n  {full_screen_height " + std::to_string(s.full_screen_height) +
           "}\n  {use_vertex_fog true}\n  {texture_detail 100}\n}\n";
  }
  // The window manager on the X server, once it has said so on the root window.
  void StartWindowManager() {
    KORVAN_REQUIRE_TOOL(test_support::InPath("openbox"), "openbox");
    test_support::ChildOptions child;
    child.argv = {"openbox"};
    child.quiet = true;
    manager_ = test_support::StartChild(child);
    ASSERT_GT(manager_, 0);
    Display* d = XOpenDisplay(x_.DisplayName().c_str());
    ASSERT_NE(d, nullptr);
    const bool up = test_support::WaitUntil([d] {
      const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
      Atom type;
      int format;
      unsigned long items = 0, after;
      unsigned char* data = nullptr;
      XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data);
      if (data) XFree(data);
      return items == 1;
    });
    XCloseDisplay(d);
    ASSERT_TRUE(up) << "openbox did not come up";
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
  // before. A motion moves the pointer by as many of the interface's units as it crosses pixels of
  // the full-screen frame.
  void PointTo(int x, int y) {
    const Window w = GameWindow();
    const int middle_x = GetParam().width / 2, middle_y = GetParam().height / 2;
    auto move = [&](int dx, int dy) {
      Xdotool({"mousemove", "--window", std::to_string(w), std::to_string(middle_x + dx), std::to_string(middle_y + dy)});
      test_support::WaitUntil([&] { return PointerCentred(w); }, 10000, 20);
    };
    for (int i = 0; i < 3; ++i) move(-middle_x, -middle_y);
    int right = x * GetParam().width / GetParam().full_screen_width,
        down = y * GetParam().height / GetParam().full_screen_height;
    while (right > 0 || down > 0) {
      const int dx = std::min(right, middle_x - 1), dy = std::min(down, middle_y - 1);
      move(dx, dy);
      right -= dx;
      down -= dy;
    }
  }

  std::string screen_;  // the X server's screen: width x height x depth
  fs::path shots_;
  pid_t manager_ = -1;
};

// The failed connection's message box over the splash: 234 by 83 frame pixels with a 15-pixel red
// border, centred on the 640 by 480 frame (at 203, 199), its OK button in the middle of its lower
// edge (about 289..350 by 257..273).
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
  ASSERT_NO_FATAL_FAILURE(StartX());
  // No manager answers on port 1 of the loopback.
  Write(root_ / "Korvan.tcl", "proc Korvan {} {\n  player_set_username ann\n  player_set_password s3cret\n"
                              "  korvan_add_manager 127.0.0.1 1\n}\n" + FullScreenSize());
  ASSERT_NO_FATAL_FAILURE(StartClientProcess({"SDL_MOUSE_RELATIVE_MODE_WARP=1"}));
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
  EXPECT_TRUE(Near(frame[static_cast<size_t>((box.top + 22) * kWidth + box.left + 30)], 0, 12));

  // OK closes the box: it is clicked where it shows, through the scaled pointer.
  auto no_box = [](const Picture& shown) { return RedBoxOf(shown, kWidth, kHeight).right < 0; };
  Picture after = frame;
  for (int tries = 0; tries < 3 && !no_box(after); ++tries) {
    PointTo(320, 265);
    Xdotool({"click", "1"});
    after = FrameUntil(no_box, "splash_after_ok");
  }
  EXPECT_TRUE(no_box(after)) << "the click on OK left the message box up\n" << Log();
}

// The head-up display's bottom strip (the art of pda_bottom.bmp, 640 by 120, at the frame's row
// 360) below the play view: the strip's lines, the pixels of its art that differ from a neighbour,
// show where the art has them (those covered by the panels' texts and gauges aside).
TEST_P(WindowFit, UnderXvfbTheHudsBottomStripShowsWholeBelowThePlayView) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  KORVAN_REQUIRE_TOOL(test_support::HaveImageMagickConvert(), "ImageMagick");
  const fs::path art = fs::path(KORVAN_BINARY_DIR) / "interface_art" / "art" / "pda_bottom.bmp";
  const std::string rgb = test_support::Capture("convert '" + art.string() + "' -depth 8 rgb:-");
  constexpr int kStripTop = 360, kStripHeight = 120;
  ASSERT_EQ(rgb.size(), static_cast<size_t>(3 * kWidth * kStripHeight)) << art;
  auto art_at = [&](int x, int y) {
    const size_t i = static_cast<size_t>(3 * (y * kWidth + x));
    return static_cast<uint32_t>(static_cast<uint8_t>(rgb[i]) << 16 | static_cast<uint8_t>(rgb[i + 1]) << 8 |
                                 static_cast<uint8_t>(rgb[i + 2]));
  };
  std::vector<std::pair<int, int>> lines;
  for (int y = 0; y + 1 < kStripHeight; ++y)
    for (int x = 0; x + 1 < kWidth; ++x)
      if (!Near(art_at(x, y), art_at(x + 1, y), 40) || !Near(art_at(x, y), art_at(x, y + 1), 40))
        lines.emplace_back(x, y);
  ASSERT_GT(lines.size(), 1000u);
  // Shown where the art has them: 96 in 100 on a 640 by 480 screen, 80 where the interface is
  // scaled to a larger full-screen frame and read back; a fifth of them a row off, none where the
  // window shows a corner of the frame zoomed.
  auto shown_in_100 = [&](const Picture& frame) {
    size_t shown = 0;
    for (const auto& [x, y] : lines) shown += Near(frame[static_cast<size_t>((kStripTop + y) * kWidth + x)], art_at(x, y));
    return shown * 100 / lines.size();
  };
  auto strip_shown = [&](const Picture& frame) { return shown_in_100(frame) >= 75; };

  ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
  ASSERT_NO_FATAL_FAILURE(StartX());
  Write(root_ / "Korvan.tcl", world_.LogInScript() + FullScreenSize());
  ASSERT_NO_FATAL_FAILURE(StartClientProcess());
  ASSERT_NO_FATAL_FAILURE(LogInAndArrive());
  ASSERT_NO_FATAL_FAILURE(ExpectFullScreen());
  const Picture frame =
      FrameUntil([&](const Picture& f) { return PlayViewUp(f) && strip_shown(f); }, "hud_bottom_strip");
  ASSERT_FALSE(frame.empty()) << "no shot of the window\n" << Log();
  EXPECT_TRUE(PlayViewUp(frame)) << "no play view above the strip";
  EXPECT_TRUE(strip_shown(frame)) << "the bottom strip's lines are not where its art has them: "
                                  << shown_in_100(frame) << " in 100";
  kill(pid_, SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowFit,
                         ::testing::Values(Screen{1024, 768, false}, Screen{1600, 1200, false},
                                           Screen{1024, 768, true}, Screen{1024, 768, false, 1024, 768},
                                           Screen{1600, 1200, false, 1024, 768}),
                         [](const ::testing::TestParamInfo<Screen>& info) { return NameOf(info.param); });

}  // namespace

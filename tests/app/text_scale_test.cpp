// Text in the real client shown 1024 by 768, 1.6 times the interface's size: its 640 by 480
// frame stretched to a window of that size, and a full-screen frame of 1024 by 768 (the player's
// video setting), in which the interface draws at that scale. An underscore shows in the message
// window (bob's "hello_ann") and in the chat line (a typed "a_b") as a stroke of its own below
// the letters, not over the box's edge. The screenshots are kept as <build>/text_scale_*.ppm.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/wait_limit.h"
#include "support/window_pictures.h"
#include "support/xvfb.h"

namespace {

constexpr int kScaledWide = 1024, kScaledHigh = 768;
constexpr double kInterfaceScale = 1.6;
// Bob's chat colour.
constexpr uint32_t kBob = 0x2d6b85;

struct TEXT_AREA {
  int left, top, right, bottom;  // window pixels
};
// An area of the 640 by 480 interface, in window pixels.
TEXT_AREA ScaledArea(int x, int y, int width, int height) {
  return TEXT_AREA{static_cast<int>(x * kInterfaceScale), static_cast<int>(y * kInterfaceScale), static_cast<int>((x + width) * kInterfaceScale),
              static_cast<int>((y + height) * kInterfaceScale)};
}

// Whether the ink in the area holds a stroke standing alone, as an underscore below letters
// without descenders does: a run of at least `run` inked pixels in one row with no ink in the
// row above nor, one or two rows on, below over those columns (a letter's bar or foot always has
// ink beside it).
bool HasAStrokeStandingAlone(const test_support::Picture& p, const TEXT_AREA& a,
                             const std::function<bool(uint32_t)>& ink, int run) {
  if (p.size() != static_cast<size_t>(kScaledWide * kScaledHigh)) return false;
  auto at = [&](int x, int y) { return ink(p[static_cast<size_t>(y * kScaledWide + x)]); };
  for (int y = a.top + 1; y + 2 < a.bottom; ++y) {
    int length = 0;
    for (int x = a.left; x < a.right; ++x) {
      length = at(x, y) && !at(x, y - 1) && (!at(x, y + 1) || !at(x, y + 2)) ? length + 1 : 0;
      if (length >= run) return true;
    }
  }
  return false;
}

// The chat line's ink: the pixels typing changed. An underscore there stands alone below the
// letters and lies on the line's background, not over the box's edge: before typing, its pixels
// and those above them were one colour. (In the 640 by 480 frame the box is a row lower than the
// font's line: the underscore then stands right on the edge.)
bool HasAnUnderscoreOnTheBackground(const test_support::Picture& before, const test_support::Picture& after,
                                    const TEXT_AREA& a, int run) {
  if (before.size() != after.size() || after.size() != static_cast<size_t>(kScaledWide * kScaledHigh)) return false;
  auto i = [](int x, int y) { return static_cast<size_t>(y * kScaledWide + x); };
  auto ink = [&](int x, int y) { return after[i(x, y)] != before[i(x, y)]; };
  for (int y = a.top + 1; y + 2 < a.bottom; ++y) {
    int length = 0;
    for (int x = a.left; x < a.right; ++x) {
      const int below = ink(x, y + 1) ? y + 2 : y + 1;
      const bool alone = ink(x, y) && !ink(x, y - 1) && !ink(x, below) && before[i(x, y)] == before[i(x, y - 1)];
      length = alone ? length + 1 : 0;
      if (length >= run) return true;
    }
  }
  return false;
}

// How the client is shown 1024 by 768.
enum class SHOWN { kWindowStretched, kFullScreenFrame };

class TextScale : public app_test::ScriptedClientGame, public ::testing::WithParamInterface<SHOWN> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("text_scale_test_")); }
  static std::string Name() { return GetParam() == SHOWN::kFullScreenFrame ? "full_screen" : "window"; }
  test_support::Picture ShootWide() {
    test_support::Picture p;
    ShootWideInto(p);
    return p;
  }
  void ShootWideInto(test_support::Picture& p) {
    test_support::ShootWindowInto(display_, GameWindow(), kScaledWide, kScaledHigh, p);
  }
  test_support::Picture ShootWideUntil(const std::string& name, const std::function<bool(const test_support::Picture&)>& test) {
    const test_support::Picture p =
        test_support::ShootUntil([this](test_support::Picture& shot) { ShootWideInto(shot); }, kScaledWide * kScaledHigh,
                                 test, std::chrono::milliseconds(test_support::kLoadedMachineLimitMs));
    test_support::SavePpm(std::filesystem::path(KORVAN_BINARY_DIR) / ("text_scale_" + name + ".ppm"), p, kScaledWide, kScaledHigh);
    return p;
  }
};

TEST_P(TextScale, UnderscoresShowInTheMessageWindowAndTheChatLine) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  const bool full_screen = GetParam() == SHOWN::kFullScreenFrame;
  ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
  ASSERT_TRUE(x_.Start("1024x768x24"));
  const std::string frame_size =
      "kv_add_property_set video_user_settings {\n  {level med}\n  {display_device 1002}\n  {hardware_on false}\n"
      "  {start_in_main_device true}\n  {full_screen_width 1024}\n  {full_screen_height 768}\n"
      "  {use_vertex_fog true}\n  {texture_detail 100}\n}\n";
  Write(root_ / "Korvan.tcl", world_.LogInScript() + (full_screen ? frame_size : ""));
  ASSERT_NO_FATAL_FAILURE(StartClientProcess());
  ASSERT_NO_FATAL_FAILURE(LogInAndArrive());
  const Window w = GameWindow();
  ASSERT_NE(w, 0u);
  if (!full_screen) {
    Xdotool({"windowmove", std::to_string(w), "0", "0"});
    Xdotool({"windowsize", "--sync", std::to_string(w), std::to_string(kScaledWide), std::to_string(kScaledHigh)});
  }
  ASSERT_NO_FATAL_FAILURE(Focus());

  // The message window: the comm panel's middle (x 134 to 444, y 381 to 451 of the interface, and the row below it).
  const TEXT_AREA messages = ScaledArea(134, 381, 310, 72);
  auto bob = [](uint32_t c) { return test_support::Near(c, kBob); };
  auto bobs_line = [&](const test_support::Picture& p) {
    if (p.size() != static_cast<size_t>(kScaledWide * kScaledHigh)) return false;
    for (int y = messages.top; y < messages.bottom; ++y)
      for (int x = messages.left; x < messages.right; ++x)
        if (bob(p[static_cast<size_t>(y * kScaledWide + x)])) return true;
    return false;
  };
  ASSERT_TRUE(world_.peer.SendMessage("region", world_.ChatReply("hello_ann")));
  const test_support::Picture reply = ShootWideUntil(Name() + "_message_window", bobs_line);
  ASSERT_TRUE(bobs_line(reply)) << "no reply in the message window\n" << Log();
  EXPECT_TRUE(HasAStrokeStandingAlone(reply, messages, bob, 8)) << "no underscore below bob's \"hello_ann\"";

  // The chat line (x 132 to 456, y 453 to 465): what typing "a_b" changes there.
  const TEXT_AREA line = ScaledArea(132, 453, 324, 12);
  const test_support::Picture closed = ShootWide();
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
  // The line opened for typing changes its look: that picture is the one the typing is set against.
  auto opened = [&](const test_support::Picture& p) {
    if (p.size() != closed.size()) return false;
    for (int y = line.top; y < line.bottom; ++y)
      for (int x = line.left; x < line.right; ++x)
        if (p[static_cast<size_t>(y * kScaledWide + x)] != closed[static_cast<size_t>(y * kScaledWide + x)]) return true;
    return false;
  };
  const test_support::Picture empty = ShootWideUntil(Name() + "_chat_line_open", opened);
  ASSERT_TRUE(opened(empty)) << "Return does not open the chat line\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Xdotool({"type", "--delay", "60", "a_b"}));
  auto typed = [&](uint32_t c, size_t i) { return empty.size() == static_cast<size_t>(kScaledWide * kScaledHigh) && c != empty[i]; };
  // All three letters are in when what changed spans more than two letters' width (the caret
  // follows the last letter).
  auto three_letters = [&](const test_support::Picture& p) {
    if (p.size() != static_cast<size_t>(kScaledWide * kScaledHigh)) return false;
    int left = line.right, right = line.left;
    for (int y = line.top; y < line.bottom; ++y)
      for (int x = line.left; x < line.right; ++x)
        if (typed(p[static_cast<size_t>(y * kScaledWide + x)], static_cast<size_t>(y * kScaledWide + x))) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    return right - left > 24;
  };
  const test_support::Picture chat = ShootWideUntil(Name() + "_chat_line", three_letters);
  ASSERT_TRUE(three_letters(chat)) << "nothing typed shows in the chat line\n" << Log();
  EXPECT_TRUE(HasAnUnderscoreOnTheBackground(empty, chat, line, 8)) << "no underscore in the chat line's \"a_b\"";
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));
  kill(pid_, SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Shown, TextScale, ::testing::Values(SHOWN::kWindowStretched, SHOWN::kFullScreenFrame),
                         [](const ::testing::TestParamInfo<SHOWN>& info) {
                           return info.param == SHOWN::kFullScreenFrame ? "FullScreenFrame" : "WindowStretched";
                         });

}  // namespace

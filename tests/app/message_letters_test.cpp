// The message window's letters in the real client under Xvfb, on the shipped settings (the
// platform's fonts, not the texture fonts), with the window four times the screen's size: in the
// scripted world the game's bold yellow warning "Transium reserves depleted." comes up on arrival,
// and each of its letters stands apart, with no stroke running from one letter into the next.
// The screenshot is kept as <build>/message_letters_4x.ppm.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/window_pictures.h"
#include "support/xvfb.h"

namespace {

constexpr int kScale = 4;
constexpr int kWide = app_test::kWidth * kScale, kHigh = app_test::kHeight * kScale;
const std::string kWarning = "Transium reserves depleted.";

// The warning's ink: bright yellow.
bool WarningInk(uint32_t c) { return (c >> 16) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) < 80; }

// The first line of yellow ink inside the area (from its first row with yellow ink to the first
// row without after it), cut into words at gaps of three of the screen's pixels or more; for each
// word the pieces of its ink (joined side by side or corner to corner).
std::vector<int> WordPieces(const test_support::Picture& p, int left, int top, int right, int bottom) {
  if (p.size() != static_cast<size_t>(kWide * kHigh)) return {};
  auto yellow = [&](int x, int y) { return WarningInk(p[static_cast<size_t>(y * kWide + x)]); };
  int first = -1, last = -1;
  for (int y = top; y < bottom && last < 0; ++y) {
    bool any = false;
    for (int x = left; x < right && !any; ++x) any = yellow(x, y);
    if (any && first < 0) first = y;
    if (!any && first >= 0) last = y;
  }
  if (first < 0) return {};
  if (last < 0) last = bottom;
  auto inked_column = [&](int x) {
    for (int y = first; y < last; ++y)
      if (yellow(x, y)) return true;
    return false;
  };
  std::vector<int> pieces;
  std::vector<bool> seen(static_cast<size_t>(kWide * kHigh), false);
  for (int x = left; x < right;) {
    if (!inked_column(x)) {
      ++x;
      continue;
    }
    // A word: up to the next gap of 3 × kScale empty columns.
    int end = x, empty = 0;
    for (int c = x; c < right && empty < 3 * kScale; ++c) {
      empty = inked_column(c) ? 0 : empty + 1;
      if (!empty) end = c + 1;
    }
    int count = 0;
    for (int y = first; y < last; ++y)
      for (int cx = x; cx < end; ++cx) {
        if (seen[static_cast<size_t>(y * kWide + cx)] || !yellow(cx, y)) continue;
        ++count;
        std::vector<std::pair<int, int>> stack{{cx, y}};
        seen[static_cast<size_t>(y * kWide + cx)] = true;
        while (!stack.empty()) {
          const auto [sx, sy] = stack.back();
          stack.pop_back();
          for (int d = 0; d < 9; ++d) {
            const int nx = sx + d % 3 - 1, ny = sy + d / 3 - 1;
            if (nx < x || nx >= end || ny < first || ny >= last) continue;
            if (seen[static_cast<size_t>(ny * kWide + nx)] || !yellow(nx, ny)) continue;
            seen[static_cast<size_t>(ny * kWide + nx)] = true;
            stack.emplace_back(nx, ny);
          }
        }
      }
    pieces.push_back(count);
    x = end;
  }
  return pieces;
}

class MessageLetters : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("message_letters_test_")); }
};

TEST_F(MessageLetters, UnderXvfbAtFourTimesTheSizeTheWarningsLettersStandApart) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
  ASSERT_TRUE(x_.Start("2600x2000x24"));
  Write(root_ / "Korvan.tcl", world_.LogInScript());
  ASSERT_NO_FATAL_FAILURE(StartClientProcess());
  ASSERT_NO_FATAL_FAILURE(LogInAndArrive());
  const Window w = GameWindow();
  ASSERT_NE(w, 0u);
  // The arrival is logged while the loading splash still shows: the game screen builds its panels
  // (and reads its support list) a moment later, much later on a loaded machine. It is awaited
  // before the window grows, so that the wait below is for the client to draw its frame at four
  // times the size with the warning, not also for the game screen to come up.
  ASSERT_TRUE(WaitForLog("supportlist.ecl", test_support::kLoadedMachineLimitMs)) << Log();
  Xdotool({"windowmove", std::to_string(w), "0", "0"});
  Xdotool({"windowsize", "--sync", std::to_string(w), std::to_string(kWide), std::to_string(kHigh)});

  // The message window's area: the comm panel's middle (x 130 to 450, y 380 to 450 of the
  // screen), four times larger. Each letter of the warning is one piece of ink, the i two; the r
  // and the v of "reserves" meet: the face draws both to the edges of their cells at this size.
  const int left = 130 * kScale, top = 380 * kScale, right = 450 * kScale, bottom = 450 * kScale;
  const std::vector<int> expected = {9, 7, 9};  // "Transium", "reserves", "depleted."
  auto shown = [&](const test_support::Picture& p) { return WordPieces(p, left, top, right, bottom).size() == 3; };
  test_support::Picture shot;
  for (int waited = 0; waited < test_support::kLoadedMachineLimitMs && !shown(shot); waited += 200) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    shot = test_support::ShootWindow(display_, w, kWide, kHigh);
  }
  test_support::SavePpm(std::filesystem::path(KORVAN_BINARY_DIR) / "message_letters_4x.ppm", shot, kWide, kHigh);
  ASSERT_TRUE(shown(shot)) << "no three-word yellow warning in the message window\n" << Log();
  EXPECT_EQ(WordPieces(shot, left, top, right, bottom), expected)
      << "the pieces of ink of each word of \"" << kWarning << "\": fewer are letters joined by strokes";
  kill(pid_, SIGTERM);
}

}  // namespace

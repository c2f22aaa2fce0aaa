// The local player's motion reports to the region server in the real client under Xvfb. While
// ann drifts from what the server was last told, it hears her place and heading every tenth of a
// second (message 5: id, x, y, heading), the same report again when she stands where she stood
// (her model settling on her look after a mouse-look turn, a key held against a wall); once she is
// still it hears her place once more (message 4: id, x, y, heading, pitch) and then nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/wait_limit.h"

namespace {

using test_support::WireFloat;

constexpr uint8_t kMove = 5, kPosition = 4;
constexpr size_t kMoveSize = 19, kPositionSize = 23;

class MotionReports : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("motion_reports_test_")); }

  // The move reports ann's client sends on the region link until her report of the place where
  // she came to rest (`rest`, empty when none comes within the wait that a loaded machine needs).
  std::vector<std::string> MovesUntilAtRest(std::string& rest) {
    std::vector<std::string> moves;
    rest.clear();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(test_support::kComeToRestLimitMs);
    while (rest.empty() && std::chrono::steady_clock::now() < end) {
      const std::string m = world_.peer.Expect("region", 1000);
      if (m.empty()) continue;
      if (m[0] == kMove) moves.push_back(m);
      if (m[0] == kPosition) rest = m;
    }
    return moves;
  }
  // Whether a move report says again what the one before said: the same id and heading, and the
  // same place to the precision of the floats she moves by (a collision sweep that holds her at a
  // wall still moves her by about 1e-4 units a frame, so reports of one place differ in their last
  // bits on a loaded machine's long frames).
  static bool SamePlace(const std::string& a, const std::string& b) {
    return a.size() == kMoveSize && b.size() == kMoveSize && a.compare(0, 7, b, 0, 7) == 0 &&
           a.compare(15, 4, b, 15, 4) == 0 && std::fabs(WireFloat(a, 7) - WireFloat(b, 7)) <= 1e-3f &&
           std::fabs(WireFloat(a, 11) - WireFloat(b, 11)) <= 1e-3f;
  }
  // The most move reports in a row that each say again what the one before said.
  static int LongestRepeat(const std::vector<std::string>& moves) {
    int longest = 0, run = 0;
    for (size_t i = 1; i < moves.size(); ++i) {
      run = SamePlace(moves[i], moves[i - 1]) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    return longest;
  }
  // The rest report names where the last move report left her; standing, she reports nothing more.
  void ExpectRestAfter(const std::vector<std::string>& moves, const std::string& rest) {
    ASSERT_FALSE(moves.empty()) << "the motion was not reported";
    for (const std::string& move : moves) ASSERT_EQ(move.size(), kMoveSize);
    const std::string& last = moves.back();
    EXPECT_NEAR(WireFloat(rest, 7), WireFloat(last, 7), 1.0f) << "x";
    EXPECT_NEAR(WireFloat(rest, 11), WireFloat(last, 11), 1.0f) << "y";
    EXPECT_NEAR(WireFloat(rest, 15), WireFloat(last, 15), 0.002f) << "heading";
    int later = 0;
    for (std::string m = world_.peer.Expect("region", 2000); !m.empty(); m = world_.peer.Expect("region", 2000))
      later += m[0] == kMove || m[0] == kPosition;
    EXPECT_EQ(later, 0) << "motion reports after the rest report";
  }
};

struct Motion {
  const char* name;
  std::vector<std::vector<std::string>> steps;  // the xdotool commands that move her, in order
  int repeats;  // the fewest reports in a row, at the least, that say again what the one before said
};

TEST_F(MotionReports, UnderXvfbAPlayerIsReportedEveryTenthOfASecondOfDriftAndOnceAtRest) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(StartAndArrive());
  // Arrived, ann stands: her first report of the place where she stands.
  std::string previous = world_.peer.NextOfType("region", kPosition);
  ASSERT_EQ(previous.size(), kPositionSize) << Log();
  // Mouse look (L): the pointer's motion turns her.
  Xdotool({"key", "l"});

  // After the mouse-look turn she stands as she stood for seconds while her model settles on her
  // look pitch, which message 5 does not carry: the server hears the same report all that while.
  const Motion motions[] = {
      {"a mouse-look turn across and up", {{"mousemove_relative", "--", "100", "60"}}, 10},
      {"a turn by the Left key", {{"keydown", "Left"}, {"sleep", "0.5"}, {"keyup", "Left"}}, 0},
      {"a walk by the Up key", {{"keydown", "Up"}, {"sleep", "1"}, {"keyup", "Up"}}, 0},
  };
  for (const Motion& motion : motions) {
    SCOPED_TRACE(motion.name);
    for (const std::vector<std::string>& step : motion.steps) Xdotool(step);
    std::string rest;
    const std::vector<std::string> moves = MovesUntilAtRest(rest);
    ASSERT_EQ(rest.size(), kPositionSize) << "no report of the place where she came to rest\n" << Log();
    EXPECT_NE(rest.substr(7, 12), previous.substr(7, 12)) << "she stands where she stood, as she stood";
    previous = rest;
    EXPECT_GE(LongestRepeat(moves), motion.repeats) << moves.size() << " move reports";
    ASSERT_NO_FATAL_FAILURE(ExpectRestAfter(moves, rest));
  }
  kill(pid_, SIGTERM);
}

// Ann walks (Up held) into the corner between bob, who stands ahead of her, and her built hall,
// whose side the ground's slope slides her along bob into: she stands there while the key is
// held, and every tenth of a second the server hears her there again.
TEST_F(MotionReports, UnderXvfbAKeyHeldAgainstAWallIsReportedEveryTenthOfASecond) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  world_.store_at[0] = 500;
  world_.store_at[1] = 500;
  ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
  ASSERT_NO_FATAL_FAILURE(StartClient(world_.LogInScript()));
  ASSERT_NO_FATAL_FAILURE(LogInAndArrive(/*newbie=*/false, /*kit=*/false, /*hall_stored=*/true));
  ASSERT_NO_FATAL_FAILURE(Focus());
  ASSERT_EQ(world_.peer.NextOfType("region", kPosition).size(), kPositionSize) << Log();

  Xdotool({"keydown", "Up"});
  // Held until the server has heard her in one place ten times over after the report that brought
  // her there: she walks there in about two seconds of game time, and a report goes at most once a
  // frame, so the wall-clock time it takes grows with a loaded machine's long frames. Stopped by
  // the wall, she stands: once the server's picture of her has settled on her there, it hears her
  // place once (message 4), even while the key is still held; that ends the wait too.
  std::vector<std::string> held;
  std::string rest;
  test_support::WaitUntil(
      [&] {
        const std::string m = world_.peer.Expect("region", 200);
        if (!m.empty() && m[0] == kMove) held.push_back(m);
        if (!m.empty() && m[0] == kPosition) rest = m;
        return LongestRepeat(held) >= 10 || !rest.empty();
      },
      test_support::kLoadedMachineLimitMs, 0);
  Xdotool({"keyup", "Up"});
  ASSERT_FALSE(held.empty()) << "the walk was not reported\n" << Log();
  const std::string& wall = held.back();
  EXPECT_LT(WireFloat(wall, 7), test_support::ScriptedWorld::kOtherAhead) << "she is not before bob";
  EXPECT_GT(WireFloat(wall, 7), 0.0f) << "she did not walk";
  // On a loaded machine's long frames the server's picture of her settles in fewer reports, and
  // her rest report (message 4) may end the wait before ten: she must still have been heard at the
  // wall again and again before it.
  EXPECT_GE(LongestRepeat(held), rest.empty() ? 10 : 3) << held.size() << " move reports while the key was held";

  std::vector<std::string> moves;
  if (rest.empty()) moves = MovesUntilAtRest(rest);
  ASSERT_EQ(rest.size(), kPositionSize) << "no report of the place where she came to rest\n" << Log();
  moves.insert(moves.begin(), held.begin(), held.end());
  ASSERT_NO_FATAL_FAILURE(ExpectRestAfter(moves, rest));
  kill(pid_, SIGTERM);
}

}  // namespace

// The local player's motion reports to the region server in the real client under Xvfb: ann turns
// by mouse look (across and up), turns by a held key and walks by a held key, and stands still
// after each. While she moves the server hears her place and heading (message 5: id, x, y,
// heading); once she is still it hears her place once more (message 4: id, x, y, heading, pitch)
// and then nothing: no report says again what the one before it said.
#include <gtest/gtest.h>
#include <signal.h>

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
};

struct Motion {
  const char* name;
  std::vector<std::vector<std::string>> steps;  // the xdotool commands that move her, in order
};

TEST_F(MotionReports, UnderXvfbAPlayerWhoStopsIsReportedOnceAtRestAndNoReportRepeatsTheLast) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(StartAndArrive());
  // Arrived, ann stands: her first report of the place where she stands.
  std::string previous = world_.peer.NextOfType("region", kPosition);
  ASSERT_EQ(previous.size(), kPositionSize) << Log();
  // Mouse look (L): the pointer's motion turns her.
  Xdotool({"key", "l"});

  const Motion motions[] = {
      {"a mouse-look turn across and up", {{"mousemove_relative", "--", "100", "60"}}},
      {"a turn by the Left key", {{"keydown", "Left"}, {"sleep", "0.5"}, {"keyup", "Left"}}},
      {"a walk by the Up key", {{"keydown", "Up"}, {"sleep", "1"}, {"keyup", "Up"}}},
  };
  for (const Motion& motion : motions) {
    SCOPED_TRACE(motion.name);
    for (const std::vector<std::string>& step : motion.steps) Xdotool(step);
    std::string rest;
    const std::vector<std::string> moves = MovesUntilAtRest(rest);
    ASSERT_EQ(rest.size(), kPositionSize) << "no report of the place where she came to rest\n" << Log();
    ASSERT_FALSE(moves.empty()) << "the motion was not reported";
    EXPECT_NE(rest.substr(7, 12), previous.substr(7, 12)) << "she stands where she stood, as she stood";
    previous = rest;
    int repeats = 0;
    for (size_t i = 0; i < moves.size(); ++i) {
      ASSERT_EQ(moves[i].size(), kMoveSize);
      repeats += i > 0 && moves[i] == moves[i - 1];
    }
    EXPECT_EQ(repeats, 0) << repeats << " of " << moves.size() << " move reports only said again the one before";
    // The rest report names where the last move report left her.
    const std::string& last = moves.back();
    EXPECT_NEAR(WireFloat(rest, 7), WireFloat(last, 7), 1.0f) << "x";
    EXPECT_NEAR(WireFloat(rest, 11), WireFloat(last, 11), 1.0f) << "y";
    EXPECT_NEAR(WireFloat(rest, 15), WireFloat(last, 15), 0.002f) << "heading";
    // Standing, she reports nothing more.
    int later = 0;
    for (std::string m = world_.peer.Expect("region", 2000); !m.empty(); m = world_.peer.Expect("region", 2000))
      later += m[0] == kMove || m[0] == kPosition;
    EXPECT_EQ(later, 0) << "motion reports after the rest report";
  }
  kill(pid_, SIGTERM);
}

}  // namespace

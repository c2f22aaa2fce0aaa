// Firing as an enemy visitor, in the real client under Xvfb against the scripted world: ann, of the
// first corporation, stands in bob's camp of the second. In the camp's teleport perimeter (the band
// beyond 56000 from its centre) her weapon stays silent and the trigger is let go; inside the camp
// it fires. The screen at the pull is kept in <build>/perimeter_fire_screens.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/window_pictures.h"
#include "support/xvfb.h"

namespace {

using test_support::WIRE;

struct STAND {
  const char* name;
  float x, y;
  bool in_perimeter;
};

class PerimeterFire : public app_test::ScriptedClientGame, public ::testing::WithParamInterface<STAND> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("perimeter_fire_test_")); }
};

TEST_P(PerimeterFire, UnderXvfbAnEnemyVisitorFiresOnlyInsideTheCampsPerimeter) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  const STAND& stand = GetParam();
  ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
  ASSERT_NO_FATAL_FAILURE(StartClient(world_.LogInScript()));
  ASSERT_NO_FATAL_FAILURE(LogIn());
  auto& peer = world_.peer;
  ASSERT_TRUE(peer.SendMessage("manager", world_.Welcome()));
  ASSERT_NO_FATAL_FAILURE(HandOver("region", peer.region_port, world_.region));
  ASSERT_TRUE(peer.SendMessage("region", world_.VisitTree(stand.x, stand.y)));
  ASSERT_TRUE(WaitForLog("ARRIVED IN REGION ", 60000)) << Log();
  ASSERT_NO_FATAL_FAILURE(Focus());
  const test_support::Picture view = ShootUntil(PlayViewUp);
  ASSERT_TRUE(PlayViewUp(view)) << "no play view\n" << Log();
  const std::filesystem::path shots = std::filesystem::path(KORVAN_BINARY_DIR) / "perimeter_fire_screens";
  std::filesystem::create_directories(shots);
  test_support::SavePpm(shots / (std::string(stand.name) + ".ppm"), view, kWidth, kHeight);

  // The server pulls ann's trigger: the client reports the pull, then either a shot or, refused,
  // the trigger's release.
  const std::string refusal = "Your are enemy player in teleport perimiter firing not allowed";
  ASSERT_TRUE(peer.SendMessage("region", world_.PullTrigger()));
  EXPECT_EQ(peer.NextOfType("region", 129), world_.PullTrigger()) << Log();
  std::string answer;
  for (std::string m = peer.Expect("region", kMessageMs); !m.empty(); m = peer.Expect("region", kMessageMs)) {
    if (m[0] == 7 || m[0] == 22) {
      answer = m;
      break;
    }
  }
  ASSERT_FALSE(answer.empty()) << "neither a shot nor a release\n" << Log();
  if (stand.in_perimeter) {
    EXPECT_EQ(answer, world_.ReleaseTrigger()) << "a shot from the perimeter\n" << Log();
    EXPECT_TRUE(WaitForLog(refusal)) << Log();
  } else {
    ASSERT_EQ(answer.size(), 25u) << "no shot inside the camp\n" << Log();
    EXPECT_EQ(answer.substr(0, 7), std::string(WIRE(7).Id(world_.player)));
    ASSERT_TRUE(peer.SendMessage("region", world_.ReleaseTrigger()));
    EXPECT_EQ(peer.NextOfType("region", 22), world_.ReleaseTrigger()) << Log();
    EXPECT_EQ(CountInLog(refusal), 0) << Log();
  }
}

INSTANTIATE_TEST_SUITE_P(Stands, PerimeterFire,
                         ::testing::Values(STAND{"perimeter", 57000, 0, true}, STAND{"inside", 0, 0, false}),
                         [](const ::testing::TestParamInfo<STAND>& info) { return std::string(info.param.name); });

}  // namespace

#pragma once
// The real client in the scripted world (tests/peer): its log-in to the scripted manager, the
// hand-over to the region server and the arrival in ann's camp.
#include <gtest/gtest.h>

#include <string>

#include "app/client_game.h"
#include "peer/scripted_world.h"

namespace app_test {

class ScriptedClientGame : public ClientGame {
 protected:
  // The log-in to the scripted manager, the hand-over to its region server and the arrival (as a
  // newbie, whom the tutorial greets, when asked).
  void LogInAndArrive(bool newbie = false) {
    auto& peer = world_.peer;
    bool accepted = false;
    for (int tries = 0; tries < 4 && !accepted; ++tries) accepted = peer.Accept("manager");
    ASSERT_TRUE(accepted) << Log();
    EXPECT_EQ(peer.Expect("manager"), world_.Hello());
    EXPECT_EQ(peer.Expect("manager"), world_.LogIn());
    ASSERT_TRUE(peer.SendMessage("manager", world_.Welcome()));
    ASSERT_TRUE(peer.SendMessage("manager", world_.HandOver(peer.region_port)));
    ASSERT_TRUE(peer.Accept("region")) << Log();
    EXPECT_EQ(peer.Expect("region"), std::string(1, '\x05'));
    EXPECT_EQ(peer.Expect("region"), std::string(test_support::WIRE().Id(world_.ticket)));
    ASSERT_TRUE(peer.SendMessage("manager", world_.RegionReady(world_.region)));
    EXPECT_EQ(peer.Expect("region"), world_.RegionLogIn()) << Log();
    ASSERT_TRUE(peer.SendMessage("region", world_.Tree(newbie)));
    ASSERT_TRUE(WaitForLog("ARRIVED IN REGION ", 60000)) << Log();
  }

  test_support::ScriptedWorld world_;
};

}  // namespace app_test

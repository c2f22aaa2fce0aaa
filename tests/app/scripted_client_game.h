#pragma once
// The real client in the scripted world (tests/peer): its log-in to the scripted manager, the
// hand-over to the region server and the arrival in ann's camp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/client_game.h"
#include "peer/scripted_world.h"

namespace app_test {

class ScriptedClientGame : public ClientGame {
 protected:
  // The log-in to the scripted manager, the hand-over to its region server and the arrival (as a
  // newbie, whom the tutorial greets, when asked).
  // Each of the client's messages is awaited as long as a loaded machine may take to send it (the
  // wait ends when it comes).
  void LogInAndArrive(bool newbie = false) {
    constexpr int kMessageMs = 30000;
    auto& peer = world_.peer;
    bool accepted = false;
    for (int tries = 0; tries < 4 && !accepted; ++tries) accepted = peer.Accept("manager");
    ASSERT_TRUE(accepted) << Log();
    EXPECT_EQ(peer.Expect("manager", kMessageMs), world_.Hello());
    EXPECT_EQ(peer.Expect("manager", kMessageMs), world_.LogIn());
    ASSERT_TRUE(peer.SendMessage("manager", world_.Welcome()));
    ASSERT_TRUE(peer.SendMessage("manager", world_.HandOver(peer.region_port)));
    ASSERT_TRUE(peer.Accept("region")) << Log();
    EXPECT_EQ(peer.Expect("region", kMessageMs), std::string(1, '\x05'));
    EXPECT_EQ(peer.Expect("region", kMessageMs), std::string(test_support::WIRE().Id(world_.ticket)));
    ASSERT_TRUE(peer.SendMessage("manager", world_.RegionReady(world_.region)));
    EXPECT_EQ(peer.Expect("region", kMessageMs), world_.RegionLogIn()) << Log();
    ASSERT_TRUE(peer.SendMessage("region", world_.Tree(newbie)));
    ASSERT_TRUE(WaitForLog("ARRIVED IN REGION ", 60000)) << Log();
  }

  // The X server started and the client started under it with the user's script `korvan_tcl` one
  // folder up and the `environment` entries (NAME=value).
  void StartClient(const std::string& korvan_tcl, const std::vector<std::string>& environment = {}) {
    ASSERT_TRUE(x_.Start("640x480x24"));
    Write(root_ / "Korvan.tcl", korvan_tcl);
    ASSERT_NO_FATAL_FAILURE(StartClientProcess(environment));
  }
  // The scripted world up, the X server started, the client started on the world's log-in script
  // with the `environment` entries (NAME=value), logged in and arrived, the keyboard's focus on
  // its window.
  void StartAndArrive(const std::vector<std::string>& environment = {}) {
    ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
    ASSERT_NO_FATAL_FAILURE(StartClient(world_.LogInScript(), environment));
    ASSERT_NO_FATAL_FAILURE(LogInAndArrive());
    ASSERT_NO_FATAL_FAILURE(Focus());
  }

  test_support::ScriptedWorld world_;
};

}  // namespace app_test

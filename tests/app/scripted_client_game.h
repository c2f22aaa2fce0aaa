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
  // How long each of the client's messages is awaited: as long as a loaded machine may take to
  // send it (the wait ends when it comes).
  static constexpr int kMessageMs = 30000;

  // The client's connection to the scripted manager (a loaded machine may take longer than one
  // wait of the peer to start the client) and its log-in as ann.
  void LogIn() {
    auto& peer = world_.peer;
    bool accepted = false;
    for (int tries = 0; tries < 4 && !accepted; ++tries) accepted = peer.Accept("manager");
    ASSERT_TRUE(accepted) << Log();
    ASSERT_EQ(peer.Expect("manager", kMessageMs), world_.Hello());
    ASSERT_EQ(peer.Expect("manager", kMessageMs), world_.LogIn());
  }
  // The manager hands ann over to the region server listening on `link` at `port`: the client
  // opens the link with its ticket; then the manager names the region and the client logs in to it.
  void HandOver(const std::string& link, uint16_t port, const test_support::WIRE_ID& region) {
    auto& peer = world_.peer;
    ASSERT_TRUE(peer.SendMessage("manager", world_.HandOver(port)));
    ASSERT_TRUE(peer.Accept(link)) << Log();
    ASSERT_EQ(peer.Expect(link, kMessageMs), std::string(1, '\x05'));
    ASSERT_EQ(peer.Expect(link, kMessageMs), std::string(test_support::WIRE().Id(world_.ticket)));
    ASSERT_TRUE(peer.SendMessage("manager", world_.RegionReady(region)));
    ASSERT_EQ(peer.Expect(link, kMessageMs), world_.RegionLogIn()) << Log();
  }
  // The hand-over to the second region's server on the link "region2", once the first has let ann
  // go, and her arrival there.
  void ArriveInSecondRegion() { ASSERT_NO_FATAL_FAILURE(ArriveOver("region2", world_.second_region, world_.SecondTree())); }
  // The manager hands ann over to a new region server link, which sends the region's tree; she
  // arrives there.
  void ArriveOver(const std::string& link, const test_support::WIRE_ID& region, const std::string& tree) {
    const int arrived = CountInLog("ARRIVED IN REGION ");
    const uint16_t port = world_.peer.Listen(link);
    ASSERT_NE(port, 0);
    ASSERT_NO_FATAL_FAILURE(HandOver(link, port, region));
    ASSERT_TRUE(world_.peer.SendMessage(link, tree));
    ASSERT_TRUE(WaitForMore("ARRIVED IN REGION ", arrived, 60000)) << Log();
  }
  // The log-in to the scripted manager, its welcome naming the probe server, the hand-over to its
  // region server and the arrival in ann's camp (as a newbie, whom the tutorial greets, when asked;
  // carrying the siphon and a modifier case with `kit`; with `hall_stored`, her unbuilt hall lies in
  // her built hall's storage).
  void LogInAndArrive(bool newbie = false, bool kit = false, bool hall_stored = false) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_TRUE(world_.peer.SendMessage("manager", world_.Welcome()));
    ASSERT_NO_FATAL_FAILURE(HandOver("region", world_.peer.region_port, world_.region));
    ASSERT_TRUE(world_.peer.SendMessage("region", world_.Tree(newbie, kit, kit, hall_stored)));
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

  // Holds the jump key (read while it is held) until ann's jump (54) reaches the link; what
  // reached it before the jump. `jump` is the jump, empty when none came.
  std::string HoldJumpUntilSent(const std::string& link, std::string& jump) {
    Xdotool({"keydown", "space"});
    const std::string said = world_.peer.TypesUntil(link, 54, jump, 60000);
    Xdotool({"keyup", "space"});
    return said;
  }
  // No trade window stands where one stood: presses where its lock and CANCEL stood send nothing of
  // a trade to the link (71, 72) up to ann's jump (54), which the keys still make.
  void ExpectNoTradeButTheJump(const std::string& link) {
    ASSERT_NO_FATAL_FAILURE(ClickAt(201, 232));
    ASSERT_NO_FATAL_FAILURE(ClickAt(211, 254));
    std::string jump;
    const std::string said = HoldJumpUntilSent(link, jump);
    EXPECT_EQ(jump, std::string(test_support::WIRE(54))) << "no jump on " << link << "\n" << Log();
    EXPECT_EQ(said.find('\x47'), std::string::npos) << "a trade's lock (71) reached " << link;
    EXPECT_EQ(said.find('\x48'), std::string::npos) << "a trade's cancel (72) reached " << link;
  }

  test_support::ScriptedWorld world_;
};

}  // namespace app_test

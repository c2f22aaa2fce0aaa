#pragma once
// The game-play screen of a player in a camp, for the tests of the comm panel and the
// communication dialogs: the local player "me" (id 42, corporation 2, log-in name "ann") stands
// in region 300, "Haven", and the manager link records what is sent, like the region link. The
// tests set what else they need before they enter the screen with EnterScreen.
#include <ctime>

#include "gameplay_fixture.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/simulation/links/manager.h"
#include "korvan_client/simulation/simulation.h"
#include "recording_link.h"
#include "sim_world.h"

namespace comm_test {

using namespace gameplay_test;

const KV_OBJECT_ID kMe(OBJECT_TYPE_PLAYER, 42);
const KV_OBJECT_ID kAnn(OBJECT_TYPE_PLAYER, 3);

class CommTest : public GamePlayTest {
 protected:
  void SetUp() override {
    GamePlayTest::SetUp();
    manager_ = new sim_test::RECORDING_LINK;
    SIMULATION::manager = manager_;
    SIMULATION::user_name = "ann";
    player_ = Player("me", 0, Region(300));
    player_->_Corporation = 2;
    region_ = sim_test::EnterRegion(Region(300));
    region_->name = "Haven";
  }
  void TearDown() override {
    ChatPanel::seconds_clock = [] { return static_cast<int64_t>(std::time(nullptr)); };
    SIMULATION::manager.Reset();
    SIMULATION::user_name.clear();
    game_parameters = GAME_PARAMETERS{};
    GamePlayTest::TearDown();
  }
  // The game-play screen with its HUD; the comm panel's first requests have been sent.
  void EnterScreen() {
    Enter();
    Pass();
  }

  REF_HANDLE<sim_test::RECORDING_LINK> manager_;
  KV_PLAYER* player_ = nullptr;
  KV_REGION* region_ = nullptr;
};

}  // namespace comm_test

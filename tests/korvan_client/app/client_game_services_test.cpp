// The client's firing services: the trigger's messages on the region link, the drop request and
// the projectiles in flight.
#include "korvan_client/app/client_game_services.h"

#include <gtest/gtest.h>

#include "korvan_client/simulation/simulation.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/local_player.h"
#include "korvan_client/recording_hooks.h"
#include "korvan_client/recording_link.h"
#include "korvan_client/sim_world.h"

namespace {

class ClientGameServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGameServices(&services_);
    SIMULATION::regionserver = REF_HANDLE<SECURE_CONNECTION>(link_.Get());
  }
  void TearDown() override {
    SetGameServices(nullptr);
    SIMULATION::regionserver.Reset();
    SIMULATION::local_player = nullptr;
    SIMULATION::current_region = nullptr;
    SIMULATION::tracked.Empty();
  }

  KV_CLIENT_GAME_SERVICES services_;
  REF_HANDLE<sim_test::RECORDING_LINK> link_{new sim_test::RECORDING_LINK};
};

TEST_F(ClientGameServicesTest, PullingTheTriggerTwiceSendsOneStartFiringMessage) {
  sim_test::EnterRegion(KV_OBJECT_ID(OBJECT_TYPE_REGION, 7));
  SIMULATION::local_player = sim_test::Make(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 0x01020304));
  auto* player = dynamic_cast<KV_PLAYER*>(SIMULATION::local_player.Get());
  ASSERT_NE(player, nullptr);
  player->_in_region = KV_OBJECT_ID(OBJECT_TYPE_REGION, 7);

  player->PullTrigger();
  player->PullTrigger();
  // Length 7; type 129; the id's word (player type 1 << 4) and number.
  const std::vector<uint8_t> start{0, 0, 0, 7, 0x81, 0x00, 0x10, 0x01, 0x02, 0x03, 0x04};
  ASSERT_EQ(link_->sent.size(), 1u);
  EXPECT_EQ(link_->sent[0], start);

  player->ReleaseTrigger(true);
  const std::vector<uint8_t> stop{0, 0, 0, 7, 22, 0x00, 0x10, 0x01, 0x02, 0x03, 0x04};
  ASSERT_EQ(link_->sent.size(), 2u);
  EXPECT_EQ(link_->sent[1], stop);
}

TEST_F(ClientGameServicesTest, TheDropRequestGoesOutOnlyFromAnOrdinaryCamp) {
  const KV_OBJECT_ID holder(OBJECT_TYPE_PLAYER, 5);
  const KV_OBJECT_ID weapon(OBJECT_TYPE_WEAPON, 0x0a0b);
  sim_test::EnterRegion(KV_OBJECT_ID(OBJECT_TYPE_REGION, 7));
  services_.SendObjectCommand(0, holder, weapon, VECTOR4D(0, 0, 0, 1));
  const std::vector<uint8_t> drop{0, 0, 0, 13, 27, 0x00, 0x10, 0, 0, 0, 5, 0x00, 0x40, 0, 0, 0x0a, 0x0b};
  ASSERT_EQ(link_->sent.size(), 1u);
  EXPECT_EQ(link_->sent[0], drop);
  sim_test::EnterRegion(KV_OBJECT_ID(OBJECT_TYPE_REGION, 2000000));
  services_.SendObjectCommand(0, holder, weapon, VECTOR4D(0, 0, 0, 1));
  EXPECT_EQ(link_->sent.size(), 1u);
}

TEST_F(ClientGameServicesTest, EachMoveKindSendsItsMessageWithBothIdsInAnyCamp) {
  const KV_OBJECT_ID holder(OBJECT_TYPE_BUILDING, 0x0102);
  const KV_OBJECT_ID item(OBJECT_TYPE_ARMOR, 0x0a0b);
  sim_test::EnterRegion(KV_OBJECT_ID(OBJECT_TYPE_REGION, 2000000));
  const struct {
    int kind;
    int type;  // 0: nothing is sent
  } cases[] = {{1, 28}, {2, 29}, {5, 26}, {6, 25}, {12, 0}};  // the gear use only from a camp
  for (const auto& c : cases) {
    link_->sent.clear();
    services_.SendObjectCommand(c.kind, holder, item, VECTOR4D(0, 0, 0, 1));
    if (c.type == 0) {
      EXPECT_TRUE(link_->sent.empty()) << c.kind;
      continue;
    }
    const std::vector<uint8_t> move{0, 0, 0, 13, static_cast<uint8_t>(c.type), 0x00, 0x20, 0, 0, 0x01, 0x02,
                                    0x00, 0x60, 0, 0, 0x0a, 0x0b};
    ASSERT_EQ(link_->sent.size(), 1u) << c.kind;
    EXPECT_EQ(link_->sent[0], move) << c.kind;
  }
}

TEST_F(ClientGameServicesTest, WithoutARegionLinkNothingIsSentAndProjectilesAreTracked) {
  SIMULATION::regionserver.Reset();
  services_.SendObjectCommand(0, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 5), KV_OBJECT_ID(OBJECT_TYPE_WEAPON, 6),
                              VECTOR4D(0, 0, 0, 1));
  EXPECT_TRUE(link_->sent.empty());
  KV_REFERENCE region = sim_test::Make(KV_OBJECT_ID(OBJECT_TYPE_REGION, 77));
  services_.AddProjectile(region);
  services_.AddProjectile(region);
  EXPECT_EQ(SIMULATION::tracked.Size(), 1u);
}

}  // namespace

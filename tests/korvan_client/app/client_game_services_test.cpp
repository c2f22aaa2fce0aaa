// The client's firing services: the trigger's messages on the region link, the drop request, the
// projectiles in flight, the direction a launched gear takes and the teleport perimeter's answer.
#include "korvan_client/app/client_game_services.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "korvan_client/app/object_factories.h"
#include "korvan_client/app/scene_services.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_scene/scene.h"
#include "korvan_shared/gear.h"
#include "korvan_shared/projectile.h"
#include "korvan_shared/region.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/local_player.h"
#include "korvan_client/recording_hooks.h"
#include "korvan_client/recording_link.h"
#include "korvan_client/sim_world.h"

namespace {

// Every message the code under test sends on the region link ends up as raw bytes in link_->sent,
// so the tests compare whole messages. The services and the link are installed through
// process-wide globals, which TearDown clears for the next test.
class ClientGameServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGameServices(&services_);
    SIMULATION::regionserver = REF_HANDLE<SECURE_CONNECTION>(link_.Get());
  }
  void TearDown() override {
    // services_ is a member of the fixture, so the global pointer to it has to go before the
    // fixture is destroyed.
    SetGameServices(nullptr);
    SIMULATION::regionserver.Reset();
    SIMULATION::local_player = nullptr;
    SIMULATION::current_region = nullptr;
    SIMULATION::tracked.Empty();
  }

  KV_CLIENT_GAME_SERVICES services_;
  // The fixture keeps its own reference, so sent can still be read after a test resets
  // SIMULATION::regionserver.
  REF_HANDLE<sim_test::RECORDING_LINK> link_{new sim_test::RECORDING_LINK};
};

// A second pull with no release in between must add no message. The release then sends one of the
// same layout, with type 22 in place of 129.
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
  // Length 13 is the type byte plus two ids of six bytes: type 27, the holder (word 0x0010, number
  // 5), then the weapon (word 0x0040, number 0x0a0b).
  const std::vector<uint8_t> drop{0, 0, 0, 13, 27, 0x00, 0x10, 0, 0, 0, 5, 0x00, 0x40, 0, 0, 0x0a, 0x0b};
  ASSERT_EQ(link_->sent.size(), 1u);
  EXPECT_EQ(link_->sent[0], drop);
  sim_test::EnterRegion(KV_OBJECT_ID(OBJECT_TYPE_REGION, 2000000));
  services_.SendObjectCommand(0, holder, weapon, VECTOR4D(0, 0, 0, 1));
  // The list was not cleared, so a count still at 1 means that the request from region 2000000
  // added nothing.
  EXPECT_EQ(link_->sent.size(), 1u);
}

// Region 2000000 is where the drop request, kind 0, stays unsent; kinds 1, 2, 5 and 6 must still
// go out there, while kind 12 must not.
TEST_F(ClientGameServicesTest, EachMoveKindSendsItsMessageWithBothIdsInAnyCamp) {
  const KV_OBJECT_ID holder(OBJECT_TYPE_BUILDING, 0x0102);
  const KV_OBJECT_ID item(OBJECT_TYPE_ARMOR, 0x0a0b);
  sim_test::EnterRegion(KV_OBJECT_ID(OBJECT_TYPE_REGION, 2000000));
  const struct {
    int kind;
    int type;  // 0: nothing is sent
  } cases[] = {{1, 28}, {2, 29}, {5, 26}, {6, 25}, {12, 0}};  // the gear use only from a camp
  for (const auto& c : cases) {
    // Cleared for each case, so that sent[0] is the message of this kind and not one left by the
    // case before.
    link_->sent.clear();
    services_.SendObjectCommand(c.kind, holder, item, VECTOR4D(0, 0, 0, 1));
    if (c.type == 0) {
      EXPECT_TRUE(link_->sent.empty()) << c.kind;
      continue;
    }
    // The holder comes before the item: the building has word 0x0020 and number 0x0102, the armor
    // word 0x0060 and number 0x0a0b.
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
  // A region object is enough here, since only the tracking of the reference is tested: adding it
  // twice must leave one entry.
  KV_REFERENCE region = sim_test::Make(KV_OBJECT_ID(OBJECT_TYPE_REGION, 77));
  services_.AddProjectile(region);
  services_.AddProjectile(region);
  EXPECT_EQ(SIMULATION::tracked.Size(), 1u);
}

// The client's own world: its object factories and dictionary, its game services, and the scene
// and game-play screen hooks the running client installs.
class ClientWorldTest : public ::testing::Test {
 protected:
  // The factories are registered before the first Resolve, which has the dictionary create the
  // region and the player. The hooks are in place before any test steps the simulation.
  void SetUp() override {
    KV_RegisterObjectFactories();
    SetGameServices(&services_);
    SimulationHooks().scene = &KV_SceneServices();
    KV_InstallGamePlayHooks();
    region_ = Resolve(kRegion);
    SIMULATION::current_region = region_;
    SIMULATION::local_player = Resolve(kPlayer);
  }
  void TearDown() override {
    SetGameServices(nullptr);
    ResetSimulationHooks();
    // The scene is global and keeps the angles that a simulation step wrote into its camera, so
    // they are zeroed for later tests.
    std::fill_n(SCENE::Global().Camera().angles, 3, 0.0);
    SIMULATION::local_player = nullptr;
    SIMULATION::current_region = nullptr;
    SIMULATION::tracked.Empty();
    // Members are destroyed only after TearDown returns, so this reference is dropped by hand
    // before the object factories are freed.
    region_ = KV_REFERENCE();
    ReleaseWorldReferences();
    KV_FreeObjectFactories();
  }
  // Takes the object for an id from the dictionary and marks it resolved directly, since no region
  // link is set up here to deliver its state.
  static KV_REFERENCE Resolve(const KV_OBJECT_ID& id) {
    KV_REFERENCE made = object_dictionary->FindOrCreate(id);
    made->SetState(KV_OBJECT_BASE::kResolved);
    return made;
  }
  KV_PLAYER* Player() { return dynamic_cast<KV_PLAYER*>(SIMULATION::local_player.Get()); }
  KV_REGION* Region() { return dynamic_cast<KV_REGION*>(region_.Get()); }

  const KV_OBJECT_ID kRegion{OBJECT_TYPE_REGION, 250};
  const KV_OBJECT_ID kPlayer{OBJECT_TYPE_PLAYER, 42};
  KV_CLIENT_GAME_SERVICES services_;
  KV_REFERENCE region_;
};

TEST_F(ClientWorldTest, AGearLaunchedByThePlayerLeavesWhereThePlayerLooks) {
  KV_PLAYER* player = Player();
  ASSERT_NE(player, nullptr);
  // The avatar faces +x, level; its view looks up (a negative pitch) and to the left (the heading
  // turned counter-clockwise).
  player->orientation = VECTOR4D(0.0, 0.0, 0.0, 1.0);
  const VECTOR4D view(-0.35, 0.6, 0.0, 1.0);
  player->_camera.orientation = view;
  // The frame's step puts the player's camera into the scene's camera record.
  SIMULATION::Update(0.0);

  KV_REFERENCE gear_ref = Resolve(KV_OBJECT_ID(OBJECT_TYPE_GEAR, 700));
  auto* gear = dynamic_cast<KV_GEAR*>(gear_ref.Get());
  ASSERT_NE(gear, nullptr);
  gear->gearType = KV_GEAR::kMasher;
  gear->built_in = 1;
  // Owner, container and the backpack entry below all name the same holder, so the gear is
  // consistently the player's when it is used.
  gear->_Owner = gear->_Container = kPlayer;
  player->_backpack.Insert(gear_ref);
  int32_t amount = 0;
  // The direction passed in and the player's body both have zero angles, so the -0.35 and 0.6
  // checked below can come only from the view.
  EXPECT_EQ(gear->Use(&amount, VECTOR4D(0, 0, 0, 1), KV_OBJECT_ID(), 0), 0);

  ASSERT_EQ(SIMULATION::tracked.Size(), 1u);
  auto* projectile = dynamic_cast<KV_PROJECTILE*>(SIMULATION::tracked.begin()->Get());
  ASSERT_NE(projectile, nullptr);
  EXPECT_EQ(projectile->orientation.x, view.x);
  EXPECT_EQ(projectile->orientation.y, view.y);
  EXPECT_EQ(projectile->orientation.z, 0.0);
  EXPECT_EQ(projectile->orientation.w, 1.0);

  // Another holder's launch keeps its own first two angles, whatever the player looks at.
  KV_REFERENCE other = Resolve(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 43));
  auto* bob = dynamic_cast<KV_PLAYER*>(other.Get());
  // The third angle is 0.5 here so that the check for 0.0 below shows it being dropped, while 0.1
  // and -2.0 are kept.
  bob->orientation = VECTOR4D(0.1, -2.0, 0.5, 1.0);
  KV_REFERENCE his_ref = Resolve(KV_OBJECT_ID(OBJECT_TYPE_GEAR, 701));
  auto* his = dynamic_cast<KV_GEAR*>(his_ref.Get());
  his->gearType = KV_GEAR::kMasher;
  his->built_in = 1;
  his->_Owner = his->_Container = bob->GetId();
  bob->_backpack.Insert(his_ref);
  EXPECT_EQ(his->Use(&amount, VECTOR4D(0, 0, 0, 1), KV_OBJECT_ID(), 0), 0);
  ASSERT_EQ(SIMULATION::tracked.Size(), 2u);
  // The new projectile is found by skipping the first one, so the test doesn't depend on the order
  // of the tracked set.
  for (const KV_REFERENCE& flying : SIMULATION::tracked) {
    auto* shot = dynamic_cast<KV_PROJECTILE*>(flying.Get());
    if (!shot || shot == projectile) continue;
    EXPECT_EQ(shot->orientation.x, 0.1);
    EXPECT_EQ(shot->orientation.y, -2.0);
    EXPECT_EQ(shot->orientation.z, 0.0);
  }
}

// Each axis counts by its absolute value and not by the distance from the centre: (0, -56500) is
// inside the band, while (55000, 55000) is outside it although it lies about 77800 from the
// origin.
TEST_F(ClientWorldTest, TheTeleportPerimeterIsTheBandBeyond56000OfAnotherPlayersCamp) {
  KV_PLAYER* player = Player();
  ASSERT_NE(player, nullptr);
  struct CASE {
    double x, y;
    bool own_camp;
    bool in_perimeter;
  } cases[] = {{57000, 0, false, true}, {0, -56500, false, true}, {55000, 55000, false, false},
               {0, 0, false, false},    {57000, 0, true, true}};  // an own camp without its teleport matrix
  for (const CASE& c : cases) {
    // Ownership is set for each case, because the region object is shared by them all; kPlayer is
    // the local player's own id.
    Region()->owner_id = c.own_camp ? kPlayer : KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 43);
    player->position = VECTOR4D(c.x, c.y, 0.0, 1.0);
    EXPECT_EQ(services_.InTeleportPerimeter(), c.in_perimeter) << c.x << ", " << c.y;
  }
  // Out of the world (no region): never.
  player->position = VECTOR4D(57000, 0, 0, 1);
  // The position stays at 57000, inside the band, so the missing region alone must turn the answer
  // to false.
  SIMULATION::current_region = nullptr;
  EXPECT_FALSE(services_.InTeleportPerimeter());
}

}  // namespace

// The region's object and motion messages and the local player's motion reports, in the scripted
// camp: the server's moves, the ghost rule of each message, object data, removal and arrival,
// values and repairs, and what a short or malformed message leaves alone.
#include <numbers>
#include <cmath>
#include <string>
#include <vector>

#include "korvan_client/simulation/world.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/transium.h"
#include "korvan_client/scripted_camp.h"

namespace {

using namespace camp_test;
using link_test::MESSAGE;

const KV_OBJECT_ID kTransium(OBJECT_TYPE_TRANSIUM, 500);
const KV_OBJECT_ID kRegionObjectsOtherAsPlayer(OBJECT_TYPE_PLAYER, 78, 2);

class RegionObjectsTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    Arrive();
    ghost_ = ObjectOf<KV_GHOST>(kOtherGhost);
    ASSERT_NE(ghost_, nullptr);
  }
  // Places a playfield object for a move: position, heading, no velocity.
  static void Put(KV_JITTER& object, double x, double y, double heading) {
    object.position.x = x;
    object.position.y = y;
    object.orientation.y = heading;
    object.velocity = VECTOR4D(0, 0, 0, 1);
    object.angularVelocity = VECTOR4D(0, 0, 0, 1);
  }
  KV_GHOST* ghost_ = nullptr;
};

TEST_F(RegionObjectsTest, AServerMoveGivesTheVelocityAndTurnRateThatReachThePlace) {
  struct Case {
    const char* name;
    double heading;  // the object's
    float x, y, target_heading;
    double vx, vy, turn;  // of the ghost, in world axes
  };
  const Case cases[] = {
      {"ahead", 0, 100, 0, 0, 400, 0, 0},
      {"to the side, world-aligned", 0, 0, 100, 0, 0, 400, 0},
      {"ahead of a turned ghost", std::numbers::pi / 2, 0, 100, std::numbers::pi / 2, 0, 400, 0},
      {"a forward part of 9000 moves at 8000", 0, 2250, 0, 0, 8000, 0, 0},
      {"a turn of exactly pi wraps to -pi", 0, 0, 0, static_cast<float>(std::numbers::pi), 0, 0, 3 * -std::numbers::pi},
  };
  for (const Case& c : cases) {
    Put(*ghost_, 0, 0, c.heading);
    Region(MESSAGE(5).Id(kRegionObjectsOtherAsPlayer).F32(c.x).F32(c.y).F32(c.target_heading));
    EXPECT_NEAR(ghost_->velocity.x, c.vx, 1e-3) << c.name;
    EXPECT_NEAR(ghost_->velocity.y, c.vy, 1e-3) << c.name;
    EXPECT_NEAR(ghost_->angularVelocity.y, c.turn, 1e-4) << c.name;
  }

  // Any other object moves in its own frame, and its turn rate is wrapped again.
  KV_JITTER* transium = ObjectOf<KV_JITTER>(kTransium);
  Put(*transium, 0, 0, std::numbers::pi / 2);
  Region(MESSAGE(5).Id(kTransium).F32(0).F32(100).F32(static_cast<float>(std::numbers::pi / 2)));
  EXPECT_NEAR(transium->velocity.x, 400, 1e-3);
  EXPECT_NEAR(transium->velocity.y, 0, 1e-3);
  Put(*transium, 0, 0, 0);
  Region(MESSAGE(5).Id(kTransium).F32(0).F32(0).F32(static_cast<float>(std::numbers::pi)));
  EXPECT_NEAR(transium->angularVelocity.y, -std::numbers::pi, 1e-4) << "3 x -pi wrapped";
}

TEST_F(RegionObjectsTest, TheServerNeverMovesOrPlacesTheLocalPlayer) {
  Put(*Player(), 10, 20, 0.25);
  Region(MESSAGE(5).Id(kPlayer).F32(500).F32(500).F32(1));
  Region(MESSAGE(4).Id(kPlayer).F32(500).F32(500).F32(1).F32(2));
  EXPECT_EQ(Player()->position.x, 10);
  EXPECT_EQ(Player()->velocity.x, 0);
  EXPECT_EQ(LogLines("SIMULATION::MoveServerObject " + ToString(KV_OBJECT_ID(OBJECT_TYPE_GHOST, 77)) + " failed.")
                .size(),
            1u);

  // Message 4 places a ghost at once, with its heading and aim; a rover keeps its heading.
  Region(MESSAGE(4).Id(kRegionObjectsOtherAsPlayer).F32(700).F32(-300).F32(1.5f).F32(0.25f));
  EXPECT_EQ(ghost_->position.x, 700);
  EXPECT_EQ(ghost_->position.y, -300);
  EXPECT_FLOAT_EQ(static_cast<float>(ghost_->orientation.y), 1.5f);
  EXPECT_FLOAT_EQ(static_cast<float>(ghost_->GetPositionExtra()), 0.25f);
  EXPECT_EQ(ghost_->body.context, &SIMULATION::collision_context) << "filed again at the new place";
}

TEST_F(RegionObjectsTest, EachMessageRewritesPlayerIdsToGhostsByItsOwnRule) {
  // The other player's id as the server names it (type 1) and as the client keeps it (type 12):
  // which of the two each message finds.
  struct Case {
    const char* name;
    std::string with_player_id, with_ghost_id;
    bool player_id_reaches_ghost, ghost_id_reaches_ghost;
  };
  auto hp = [](const KV_OBJECT_ID& id) { return std::string(MESSAGE(98).U16(1).Id(id).U16(0).U16(55)); };
  auto place = [](const KV_OBJECT_ID& id) { return std::string(MESSAGE(121).Id(id).F32(55).F32(0).F32(0)); };
  auto position = [](const KV_OBJECT_ID& id) {
    return std::string(MESSAGE(4).Id(id).F32(55).F32(0).F32(0).F32(0));
  };
  const Case cases[] = {
      {"4 rewrites", position(kRegionObjectsOtherAsPlayer), position(kOtherGhost), true, true},
      {"98 rewrites", hp(kRegionObjectsOtherAsPlayer), hp(kOtherGhost), true, true},
      {"121 takes ids as read", place(kRegionObjectsOtherAsPlayer), place(kOtherGhost), false, true},
  };
  for (const Case& c : cases) {
    for (bool player_id : {true, false}) {
      ghost_->position.x = 0;
      ghost_->_HitPoints = 100;
      Region(player_id ? c.with_player_id : c.with_ghost_id);
      const bool reached = ghost_->position.x == 55 || ghost_->_HitPoints == 55;
      EXPECT_EQ(reached, player_id ? c.player_id_reaches_ghost : c.ghost_id_reaches_ghost)
          << c.name << (player_id ? " (player id)" : " (ghost id)");
    }
  }
}

TEST_F(RegionObjectsTest, MotionReportsGoOnTheSeventhFrameAndOnlyWhileActive) {
  Put(*Player(), 100, 200, 0.5);
  for (int frame = 1; frame <= 6; ++frame) SIMULATION::SendMoveObject(SIMULATION::local_player, 0.016);
  EXPECT_TRUE(region_->sent.empty()) << "six 16 ms frames reach only 0.096 s";
  SIMULATION::SendMoveObject(SIMULATION::local_player, 0.016);
  EXPECT_EQ(Sent(*region_), std::vector<std::string>{MESSAGE(5).Id(kPlayer).F32(100).F32(200).F32(0.5f)});

  // With the player inactive the timer still runs out and resets, but nothing is sent.
  region_->sent.clear();
  Player()->_active = 0;
  for (int frame = 1; frame <= 7; ++frame) SIMULATION::SendMoveObject(SIMULATION::local_player, 0.016);
  SIMULATION::SendObjectPosition(SIMULATION::local_player);
  EXPECT_TRUE(region_->sent.empty());
  EXPECT_EQ(SIMULATION::move_report_timer, 0.0f);

  // Message 4 of the local player carries its camera's heading and pitch; of another object its
  // own heading and aim.
  Player()->_active = 1;
  Player()->_camera.orientation = VECTOR4D(0.125, 2.0, 0, 1);
  SIMULATION::SendObjectPosition(SIMULATION::local_player);
  ghost_->SetPositionExtra(0.75);
  Put(*ghost_, 1, 2, 0.5);
  SIMULATION::SendObjectPosition(KV_REFERENCE(ghost_));
  EXPECT_EQ(Sent(*region_), (std::vector<std::string>{
                                MESSAGE(4).Id(kPlayer).F32(100).F32(200).F32(2.0f).F32(0.125f),
                                MESSAGE(4).Id(kOtherGhost).F32(1).F32(2).F32(0.5f).F32(0.75f)}));
}

// A drift that leaves the player where she was (a key held against a wall, her model settling on
// her look after a mouse-look turn) is reported as any other: every seventh 16 ms call sends her
// place again, the same report each time.
TEST_F(RegionObjectsTest, AMotionReportGoesEveryTenthOfASecondOfDriftThoughItSaysWhatTheLastSaid) {
  auto tenth = [] {
    for (int frame = 1; frame <= 7; ++frame) SIMULATION::SendMoveObject(SIMULATION::local_player, 0.016);
  };
  const std::string report = MESSAGE(5).Id(kPlayer).F32(100).F32(200).F32(0.5f);
  Put(*Player(), 100, 200, 0.5);
  for (int i = 0; i < 3; ++i) tenth();
  EXPECT_EQ(Sent(*region_), std::vector<std::string>(3, report));
  EXPECT_EQ(SIMULATION::move_report_timer, 0.0f);
}

TEST_F(RegionObjectsTest, DestructionAndRemovalFollowTheKindAndTheBuiltFlag) {
  // Kind 0 of a built ghost: it leaves play; of an unbuilt object: nothing.
  ghost_->built_in = 1;
  ghost_->_active = 1;
  SIMULATION::SelectObject(KV_REFERENCE(ghost_), false);
  Region(MESSAGE(6).U8(0).Id(kRegionObjectsOtherAsPlayer));
  EXPECT_FALSE(ghost_->_active);
  EXPECT_FALSE(ghost_->built_in);
  EXPECT_FALSE(SIMULATION::selection.Contains(kOtherGhost));
  KV_JITTER* transium = ObjectOf<KV_JITTER>(kTransium);
  transium->built_in = 0;
  Region(MESSAGE(6).U8(0).Id(kTransium));
  EXPECT_EQ(transium->GetState(), KV_OBJECT_BASE::kResolved);
  EXPECT_EQ(LogLines("I've been killed!!!!!!!").size(), 0u);

  // Kind 0 naming the local player: it was killed.
  Region(MESSAGE(6).U8(0).Id(kPlayer));
  EXPECT_EQ(LogLines("I've been killed!!!!!!!").size(), 1u);
  EXPECT_FALSE(Player()->_active);
  Region(MESSAGE(6).U8(0).Id(kPlayer));
  EXPECT_EQ(LogLines("player unable to process IMDEAD routine").size(), 1u);

  // Kind 1: the root's data, then its contents, each read as an unresolved object.
  JITTER_DATA data;
  data.container = kRegionWire;
  data.hit_points = 33;
  const WIRE_ID held{OBJECT_TYPE_WEAPON, 601};
  JITTER_DATA held_data;
  held_data.container = WIRE_ID{OBJECT_TYPE_TRANSIUM, 500};
  REF_HANDLE<PACKET> read = Region(test_support::WIRE(6)
                                        .U8(1)
                                        .U16(1)
                                        .Id(test_support::WIRE_ID{OBJECT_TYPE_TRANSIUM, 500})
                                        .Raw(test_support::TransiumData(data, 7))
                                        .Id(held)
                                        .Raw(test_support::ItemData(held_data)));
  EXPECT_EQ(transium->GetHitPoints(), 33);
  EXPECT_EQ(read->Remaining(), 0) << "the contents were read to the end";
  EXPECT_TRUE(LogLines("ERROR").empty());
  // A root that is not there stops the message.
  Region(MESSAGE(6).U8(1).U16(0).Id(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 9)).Raw(std::string(61, '\0')));
  EXPECT_FALSE(Object(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 9)));
}

TEST_F(RegionObjectsTest, ANewPlayerArrivesAsAnActiveGhostWithHisObjects) {
  AVATAR_DATA dan;
  dan.base.container = kRegionWire;
  dan.name = "<i>dan</i>";
  dan.base.corporation = 1;
  dan.backpack = {WIRE_ID{OBJECT_TYPE_WEAPON, 92}};
  const WIRE_ID dan_wire{OBJECT_TYPE_PLAYER, 90, 1};
  // He brings transium that lands in the region and a weapon that he carries.
  const WIRE_ID brought{OBJECT_TYPE_TRANSIUM, 91}, carried{OBJECT_TYPE_WEAPON, 92};
  JITTER_DATA brought_data, carried_data;
  brought_data.container = kRegionWire;
  carried_data.container = dan_wire;
  Region(test_support::WIRE(17)
             .U16(2)
             .Id(dan_wire)
             .Raw(dan.Bytes())
             .Id(brought)
             .Raw(test_support::TransiumData(brought_data, 5))
             .Id(carried)
             .Raw(test_support::ItemData(carried_data)));
  auto* dan_ghost = ObjectOf<KV_GHOST>(KV_OBJECT_ID(OBJECT_TYPE_GHOST, 90, 1));
  ASSERT_NE(dan_ghost, nullptr);
  EXPECT_EQ(dan_ghost->GetState(), KV_OBJECT_BASE::kResolved);
  EXPECT_TRUE(dan_ghost->_active) << "the local player is active";
  EXPECT_TRUE(CurrentRegion()->objects.Contains(dan_ghost->GetId()));
  EXPECT_EQ(Count("PlayEffect 60"), 1);
  EXPECT_TRUE(CurrentRegion()->objects.Contains(Id(brought)));
  EXPECT_EQ(ObjectOf<KV_JITTER>(Id(carried))->GetContainerId(), dan_ghost->GetId());
  EXPECT_EQ(ObjectOf<KV_JITTER>(Id(carried))->GetOwnerId(), dan_ghost->GetId());
  EXPECT_EQ(Count("PrintGameMessage 0 &lt;i&gt;dan&lt;/i&gt; has just entered Camp!\n"), 1)
      << "names are shown as text";
  const uint64_t as_player = (uint64_t{0x11} << 32) | 90;
  EXPECT_EQ(Count("AddChatPlayer Entire Camp " + std::to_string(as_player) + " &lt;i&gt;dan&lt;/i&gt; 1 same"), 1);
  EXPECT_EQ(LogLines("NEW_PLAYER: " + ToString(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 90, 1)) + " subtreesize: 2").size(), 1u);

  // The local player's own id is an error; nothing is read.
  hooks_.calls.clear();
  Region(test_support::WIRE(17).U16(0).Id(kPlayerWire).Raw(dan.Bytes()));
  EXPECT_EQ(LogLines("ERROR! player " + ToString(kPlayer) + " should already be loaded on the client").size(), 1u);
  EXPECT_TRUE(hooks_.calls.empty());
}

TEST_F(RegionObjectsTest, ValuesAndRepairsUpdateObjectsAndTheShownCount) {
  hooks_.game_play = true;
  Region(MESSAGE(104));
  EXPECT_EQ(Count("SetTransiumDisplay 0"), 1) << "no records show 0";
  Region(MESSAGE(104).Id(kOtherGhost).U32(70).Id(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 404)).U32(5));
  EXPECT_EQ(ghost_->_transium, 70u);
  EXPECT_EQ(Count("SetTransiumDisplay 70"), 1) << "only resolved objects count";

  // A repair whose sum matches still sets the hit points; one that does not is logged.
  ghost_->_HitPoints = 50;
  Region(MESSAGE(98).U16(2).Id(kRegionObjectsOtherAsPlayer).U16(10).U16(60).Id(kRegionObjectsOtherAsPlayer).U16(5).U16(70));
  EXPECT_EQ(ghost_->GetHitPoints(), 70);
  EXPECT_EQ(LogLines(ToString(kOtherGhost) + " hp out of sync.  resynchronizing with server").size(), 1u);
}

TEST_F(RegionObjectsTest, PlacementsAndLooseObjectUpdatesFollowTheTerrain) {
  KV_JITTER* transium = ObjectOf<KV_JITTER>(kTransium);
  transium->built_in = 0;
  transium->displayOrientation = VECTOR4D(0.1, 0.2, 0.3, 1);
  Region(MESSAGE(121).Id(kTransium).F32(1000).F32(2000).F32(0));
  const double ground = terrain_height_map->GetHeight(1000, 2000);
  EXPECT_EQ(transium->position.z, ground + 5.0);
  EXPECT_EQ(transium->velocity.x, 100) << "an unbuilt object drifts";
  EXPECT_EQ(transium->orientation.y, 0.2);
  EXPECT_EQ(transium->GetOwnerId(), Id(kRegionWire));

  test_support::WIRE update(51);
  update.Id(test_support::WIRE_ID{OBJECT_TYPE_TRANSIUM, 500}).F64(-1500.5).F64(300.25).F64(1.0);
  Region(update);
  EXPECT_EQ(transium->position.x, -1500.5);
  EXPECT_EQ(transium->position.z, terrain_height_map->GetHeight(-1500.5, 300.25));
  EXPECT_EQ(LogLines("JITTER: Update jitter: -1500.5,300.25 : " + ToString(kTransium)).size(), 1u);
  EXPECT_EQ(LogLines("JITTER: setting jitter position from 1000, 2000 to -1500.5, 300.25").size(), 1u);

  // A built object changes nothing and logs nothing.
  transium->built_in = 1;
  Region(update);
  EXPECT_EQ(LogLines("JITTER: Update jitter").size(), 1u);
}

TEST_F(RegionObjectsTest, AShortOrMalformedMessageLogsALineAndAppliesNothing) {
  struct Case {
    std::string whole;
    const char* logged;
  };
  const Case cases[] = {
      {MESSAGE(4).Id(kRegionObjectsOtherAsPlayer).F32(900).F32(900).F32(1).F32(1), "OBJECT_POSITION"},
      {MESSAGE(5).Id(kRegionObjectsOtherAsPlayer).F32(900).F32(900).F32(1), "MOVE_OBJECT"},
      {MESSAGE(6).U8(0).Id(kRegionObjectsOtherAsPlayer), "OBJECT_DATA"},
      {MESSAGE(98).U16(2).Id(kRegionObjectsOtherAsPlayer).U16(0).U16(5).Id(kTransium).U16(0).U16(5), "HP_RESYNC"},
      {MESSAGE(121).Id(kOtherGhost).F32(900).F32(900).F32(0), "OBJECT_PLACE"},
      {MESSAGE(55).F32(1).F32(2).F32(3).U8(4).U32(5), "PLACEMENT"},
      {MESSAGE(126).Id(kOtherGhost).F32(1).F32(2).F32(3).U8(4), "OBJECT_POSITION_FLAG"},
  };
  for (const Case& c : cases) {
    ghost_->_HitPoints = 100;
    ghost_->built_in = 1;
    ghost_->_active = 1;
    Put(*ghost_, 0, 0, 0);
    Region(c.whole.substr(0, c.whole.size() - 1));
    EXPECT_EQ(ghost_->position.x, 0) << c.logged;
    EXPECT_EQ(ghost_->velocity.x, 0) << c.logged;
    EXPECT_EQ(ghost_->GetHitPoints(), 100) << c.logged;
    EXPECT_TRUE(ghost_->_active) << c.logged;
    EXPECT_FALSE(LogLines(std::string(c.logged) + ": the message ended early or held refused data; ignored").empty())
        << c.logged;
  }
  // Message 104 with a tail shorter than a record: the whole records are applied and shown, the
  // tail is logged. Then a count beyond the message.
  hooks_.game_play = true;
  for (size_t tail = 1; tail < 10; ++tail) {
    ghost_->_transium = 0;
    hooks_.calls.clear();
    Region(MESSAGE(104).Id(kOtherGhost).U32(90 + static_cast<uint32_t>(tail)).Raw(std::string(tail, '\x01')));
    EXPECT_EQ(ghost_->_transium, 90 + tail) << tail;
    EXPECT_EQ(Count("SetTransiumDisplay " + std::to_string(90 + tail)), 1) << tail;
    EXPECT_EQ(LogLines("OBJECT_VALUES: " + std::to_string(tail) + " bytes after the last whole record; ignored").size(),
              1u)
        << tail;
  }
  Region(MESSAGE(98).U16(500).Id(kRegionObjectsOtherAsPlayer).U16(0).U16(5));
  EXPECT_EQ(ghost_->GetHitPoints(), 100);
  Region(MESSAGE(17).U16(60000).Id(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 95)));
  EXPECT_FALSE(Object(KV_OBJECT_ID(OBJECT_TYPE_GHOST, 95)));
}

TEST_F(RegionObjectsTest, SubtreesFillAResolvedParentOnly) {
  const WIRE_ID gear{OBJECT_TYPE_GEAR, 700};
  JITTER_DATA gear_data;
  gear_data.container = kPlayerWire;
  const std::string record = test_support::WIRE().Id(gear).Raw(test_support::BaseData(gear_data));
  Region(test_support::WIRE(124).Id(test_support::WIRE_ID{OBJECT_TYPE_ROVER, 9}).U16(1).Raw(record));
  EXPECT_FALSE(Object(Id(gear))) << "an absent parent stops the message";
  REF_HANDLE<PACKET> read = Region(test_support::WIRE(124).Id(kPlayerWire).U16(1).Raw(record));
  EXPECT_EQ(read->Remaining(), 0) << "the contents were read to the end";
  EXPECT_EQ(LogLines(ToString(Id(gear))).size(), 1u) << "each content's id is logged";
}

TEST_F(RegionObjectsTest, TheNerveCenterViewCentresOnAnObjectAndFollowsARover) {
  KV_JITTER* transium = ObjectOf<KV_JITTER>(kTransium);
  Put(*transium, 3000, -2000, 0);
  Put(*Player(), 0, 0, 0.5);
  SIMULATION::command_mode = 0;
  SIMULATION::CenterViewOn(KV_REFERENCE(transium));
  EXPECT_EQ(Player()->position.x, 0) << "only in the command views";

  SIMULATION::command_mode = 1;
  SIMULATION::CenterViewOn(KV_REFERENCE(transium));
  const double ground = terrain_height_map->GetHeight(3000, -2000);
  EXPECT_EQ(SIMULATION::view_distance, 16000);
  EXPECT_EQ(SIMULATION::view_tilt, 2.748893571891093);
  const double eye_x = 3000 - 16000 * std::cos(0.5), eye_y = -2000 - 16000 * std::sin(0.5);
  // The camp's ground stands well above the world's zero there: the look down to the object is
  // that of the camera's 16000 over the object's ground, whatever that ground's height.
  ASSERT_GT(ground, 1000.0);
  const double down = std::atan2(16000.0, 16000.0);
  EXPECT_NEAR(Player()->_camera.position.x, eye_x, 1e-6);
  EXPECT_NEAR(Player()->_camera.position.y, eye_y, 1e-6);
  EXPECT_EQ(Player()->_camera.position.z, ground + 16000);
  EXPECT_NEAR(Player()->_camera.orientation.x, down, 1e-12);
  // The player carries the camp camera: it takes the camera's place and pitch, so the camp
  // camera's own step (camera at the player, pitched by the look pitch) keeps looking down at the
  // object instead of at the horizon from straight above it.
  EXPECT_NEAR(Player()->position.x, eye_x, 1e-6);
  EXPECT_NEAR(Player()->position.y, eye_y, 1e-6);
  EXPECT_EQ(Player()->position.z, ground + 16000);
  EXPECT_NEAR(SIMULATION::camera_pitch, down, 1e-12);
  Player()->UpdateCampCamera(0.0);
  EXPECT_NEAR(Player()->_camera.position.x, eye_x, 1e-6);
  EXPECT_NEAR(Player()->_camera.position.y, eye_y, 1e-6);
  EXPECT_NEAR(Player()->_camera.position.z, ground + 16000, 1e-6);
  EXPECT_NEAR(Player()->_camera.orientation.x, down, 1e-12);
  EXPECT_NEAR(Player()->_camera.orientation.y, 0.5, 1e-12);
  // Looking from there along the heading with that pitch meets the object's ground.
  const double reach = (Player()->_camera.position.z - ground) / std::tan(Player()->_camera.orientation.x);
  EXPECT_NEAR(Player()->_camera.position.x + reach * std::cos(0.5), 3000, 1e-3);
  EXPECT_NEAR(Player()->_camera.position.y + reach * std::sin(0.5), -2000, 1e-3);
  SIMULATION::camera_pitch = 0.0;
  EXPECT_EQ(SIMULATION::centred_object.Get(), transium) << "in an ordinary camp";
  EXPECT_FALSE(SIMULATION::followed_rover);

  // A rover is followed, and a second call for it stops following.
  KV_REFERENCE rover = FindMessageObject(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 5), true);
  rover->SetState(KV_OBJECT_BASE::kResolved);
  SIMULATION::command_mode = 5;
  SIMULATION::CenterViewOn(rover);
  EXPECT_EQ(SIMULATION::view_distance, 2500);
  EXPECT_EQ(SIMULATION::view_tilt, 0.7853981633974483);
  EXPECT_EQ(SIMULATION::followed_rover, rover);
  SIMULATION::CenterViewOn(rover);
  EXPECT_FALSE(SIMULATION::followed_rover);
  EXPECT_FALSE(SIMULATION::centred_object);
  SIMULATION::command_mode = 0;
}

// A ghost's life: set up once, inactive until the region activates it, moving only while active
// and alive, and leaving play when destroyed.
TEST_F(RegionObjectsTest, AGhostIsSetUpOnceAndMovesOnlyWhileActiveAndAlive) {
  // Data for a ghost that was activated while unresolved: it resolves inactive.
  KV_REFERENCE fresh = FindMessageObject(KV_OBJECT_ID(OBJECT_TYPE_GHOST, 88), true);
  auto* ghost = dynamic_cast<KV_GHOST*>(fresh.Get());
  ASSERT_NE(ghost, nullptr);
  ghost->_active = 1;
  AVATAR_DATA data;
  data.base.container = kRegionWire;
  data.base.position[0] = 250;
  REF_HANDLE<PACKET> packet = Packet(data.Bytes());
  ASSERT_TRUE(ReceiveObjectData(fresh, *packet));
  EXPECT_FALSE(ghost->_active);
  EXPECT_EQ(ghost->GetContainerId(), Id(kRegionWire));
  EXPECT_TRUE(CurrentRegion()->objects.Contains(ghost->GetId()));
  EXPECT_EQ(ghost->body.context, &SIMULATION::collision_context);

  // Its data again does not set it up again: the region keeps it, it stays as it was.
  ghost->_active = 1;
  packet = Packet(data.Bytes());
  ASSERT_TRUE(ReceiveObjectData(fresh, *packet));
  EXPECT_TRUE(ghost->_active);

  // Inactive it stays still; active it moves by its velocity; at 0 hit points it stays still.
  ghost->velocity = VECTOR4D(100, 0, 0, 1);
  ghost->_active = 0;
  ghost->Update(0.1);
  EXPECT_EQ(ghost->position.x, 250);
  ghost->_active = 1;
  ghost->_HitPoints = 0;
  ghost->Update(0.1);
  EXPECT_EQ(ghost->position.x, 250);
  ghost->_HitPoints = 100;
  ghost->Update(0.1);
  EXPECT_GT(ghost->position.x, 250);

  // Destroyed without an actor: only the two flags.
  ghost->built_in = 1;
  ghost->Destroy();
  EXPECT_FALSE(ghost->_active);
  EXPECT_FALSE(ghost->built_in);
  const double x = ghost->position.x;
  ghost->Update(0.1);
  EXPECT_EQ(ghost->position.x, x);
}

}  // namespace

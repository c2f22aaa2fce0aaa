// Teleport requests and their countdown, the servers' replies to message 30, messages 44 and 54,
// and the per-frame step (the cooldowns, the playfield step, the death view and the way home), in
// the scripted camp. The countdown runs on the frame seconds the tests pass in.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "korvan_client/simulation/simtcl.h"
#include "korvan_shared/collision_context.h"
#include "korvan_shared/projectile.h"
#include "korvan_shared/scene_base.h"
#include "korvan_client/scripted_camp.h"

namespace {

using namespace camp_test;
using link_test::MESSAGE;

// In the server's replies this player is named by a PLAYER id, although the client holds the
// object under kOtherGhost. The tests that use it rely on the client finding the one from the
// other.
const KV_OBJECT_ID kTeleportOtherAsPlayer(OBJECT_TYPE_PLAYER, 78, 2);
const KV_OBJECT_ID kTeleportTransium(OBJECT_TYPE_TRANSIUM, 500);

// Region ids are built with 0 as their last part, so they compare equal to the ids the client puts
// into its messages.
KV_OBJECT_ID Camp(uint32_t n) { return KV_OBJECT_ID(OBJECT_TYPE_REGION, n, 0); }

// The expected bytes of a request: the message number 30, the region's id and one flag byte. The
// flag is 1 for an emergency, and also for a request that went out after the countdown or after a
// death.
std::string TeleportMessage(uint32_t n, uint8_t flag) { return MESSAGE(30).Id(Camp(n)).U8(flag); }

// The teleport state lives in static members of SIMULATION and in globals, which outlast a test.
// It is therefore reset on both sides of every test, inside the set-up and tear-down of the camp.
class TeleportTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    ResetTeleport();
  }
  void TearDown() override {
    ResetTeleport();
    CampTest::TearDown();
  }
  // Puts the countdown, the lock, the modes and the timers back to idle. Tests that loop over
  // cases call it between them too, since a countdown left running makes the next request be
  // refused.
  static void ResetTeleport() {
    // -1 means that no countdown runs. 0 would not do, because a running countdown starts there:
    // one frame of 0.5 s after a request leaves it at 0.5.
    SIMULATION::teleport_countdown = -1.0f;
    SIMULATION::pending_teleport_target = KV_OBJECT_ID();
    SIMULATION::perimeter_lock = 0;
    SIMULATION::command_mode = 0;
    SIMULATION::jump_cooldown = 0.0f;
    SIMULATION::death_timer = 0.0f;
    SIMULATION::orbit_radius = 0.0f;
    SIMULATION::game_clock = 0.0;
    SIMULATION::repair_ticks = 0;
    weapon_change_countdown = 0.0f;
    max_movement_speed = 0;
  }
  // Arrives in a camp that another player operates, standing at x.
  void ArriveAsVisitor(double x) {
    // The foreign owner is what makes a request wait: in a camp of the player's own it goes out at
    // once, and the perimeter rules are not reached.
    TREE tree;
    tree.region.owner = kOtherWire;
    tree.player.base.position[0] = static_cast<float>(x);
    Arrive(tree);
  }
  // The game messages printed since the last clear.
  std::vector<std::string> Printed() const {
    std::vector<std::string> out;
    // rfind with position 0 matches only at the start of the text. The 17 characters cut off are
    // the name and its space, so an entry begins with the message's number, as in "0 Teleport
    // channel already requested.\n".
    for (const std::string& call : hooks_.calls)
      if (call.rfind("PrintGameMessage ", 0) == 0) out.push_back(call.substr(17));
    return out;
  }
};

TEST_F(TeleportTest, TheRequestIsRefusedSentOrLeftWaitingByItsRules) {
  struct Case {
    const char* name;
    uint32_t region;
    uint8_t kind, emergency;
    int command_mode;
    uint8_t warning_accepted;
    // Both lists are compared whole, so an empty one states that nothing was printed or sent.
    std::vector<std::string> printed;
    std::vector<std::string> sent;
    std::string call;  // a further call that must be made
  };
  // The columns after the name are region, kind, emergency, command mode and accepted warning.
  // Kind 2 shows the order of the checks: region 1000001 stops at the error code, 1000000 passes
  // that check and stops at the warning, and 300 with the warning accepted is sent. In command
  // modes 1 and 5 the nerve center's text is printed even for an emergency, but the flag byte
  // still carries the emergency.
  const Case cases[] = {
      {"the camp the player stands in", 250, 1, 0, 0, 0, {"0 You are already in Camp( 250 ) !\n"}, {}, ""},
      {"an emergency for it is sent", 250, 1, 1, 0, 0,
       {"0 Requesting emergency teleport channel. Please wait....\n"}, {TeleportMessage(250, 1)}, ""},
      {"1,000,001 of another corporation", 1000001, 2, 0, 0, 0, {}, {}, "PlayErrorCode 16 127"},
      {"1,000,001 open to all", 1000001, 5, 0, 0, 0, {"0 Requesting teleport channel. Please wait....\n"},
       {TeleportMessage(1000001, 0)}, ""},
      {"1,000,000 has no corporate check, but the newbie warning", 1000000, 2, 0, 0, 0, {}, {},
       "OpenNewbieTeleportWarning 1000000 2 0"},
      {"the warning once accepted", 300, 2, 0, 0, 1, {"0 Requesting teleport channel. Please wait....\n"},
       {TeleportMessage(300, 0)}, ""},
      {"a camp open to be conquered needs no warning", 300, 6, 0, 0, 0,
       {"0 Requesting teleport channel. Please wait....\n"}, {TeleportMessage(300, 0)}, ""},
      {"from the nerve center", 300, 1, 0, 1, 0, {"0 Requesting nerve center teleport channel. Please wait....\n"},
       {TeleportMessage(300, 0)}, ""},
      {"from the nerve center, an emergency", 300, 1, 1, 5, 0,
       {"0 Requesting nerve center teleport channel. Please wait....\n"}, {TeleportMessage(300, 1)}, ""},
  };
  Arrive();
  for (const Case& c : cases) {
    // Without this the first case that sends would leave its countdown running, and the later ones
    // would be refused as already requested.
    ResetTeleport();
    // Set after the reset, which does not touch this field of the player, so that each case starts
    // from its own value.
    Player()->_drop_newbie_on_teleport = c.warning_accepted;
    SIMULATION::command_mode = c.command_mode;
    hooks_.calls.clear();
    region_->sent.clear();
    SIMULATION::RequestTeleportChannel(c.region, c.kind, c.emergency);
    EXPECT_EQ(Printed(), c.printed) << c.name;
    EXPECT_EQ(Sent(*region_), c.sent) << c.name;
    if (!c.call.empty()) {
      EXPECT_EQ(Count(c.call), 1) << c.name;
    }
    // The operator's own requests go out at once and wait for nothing at the perimeter.
    EXPECT_EQ(SIMULATION::perimeter_lock, 0) << c.name;
  }
}

// The first request was sent at once, yet it holds the channel until its countdown ends. The
// second asks for another camp as an emergency, which does not get it past the refusal.
TEST_F(TeleportTest, ASecondRequestDuringTheCountdownIsRefused) {
  Arrive();
  SIMULATION::RequestTeleportChannel(300, 1, 0);
  hooks_.calls.clear();
  region_->sent.clear();
  SIMULATION::RequestTeleportChannel(301, 1, 1);
  EXPECT_EQ(Printed(), std::vector<std::string>{"0 Teleport channel already requested.\n"});
  EXPECT_TRUE(Sent(*region_).empty());
}

// There is no Arrive here, so the player is in no region: the call must neither start the
// countdown nor send.
TEST_F(TeleportTest, NothingIsAskedOutsideTheWorld) {
  SIMULATION::RequestTeleportChannel(300, 1, 0);
  EXPECT_EQ(SIMULATION::teleport_countdown, -1.0f);
  EXPECT_TRUE(Sent(*region_).empty());
}

TEST_F(TeleportTest, TheCountdownPrintsOnTheRightFramesAndSendsAfterFiveSeconds) {
  ArriveAsVisitor(57000);
  SIMULATION::RequestTeleportChannel(300, 1, 0);
  EXPECT_EQ(SIMULATION::perimeter_lock, 1);
  EXPECT_EQ(SIMULATION::pending_teleport_target, Camp(300));
  EXPECT_TRUE(Sent(*region_).empty());
  hooks_.calls.clear();
  // Frames of 0.375 s: the countdown passes 1.125, 2.25, 3.0 (exactly a whole second: nothing for
  // that second), 4.125 and goes out on the frame that takes it to 5.25.
  std::vector<std::pair<int, std::string>> printed;
  // Holds the first frame after which a message is found, or -1 while there is none. The list of
  // sent messages is not cleared in the loop, so the comparison at the end also covers the frames
  // after the sending.
  int sent_on = -1;
  for (int frame = 1; frame <= 16; ++frame) {
    hooks_.calls.clear();
    // 0.375 has an exact binary form, so the sums carry no rounding and frame 8 lands on 3.0
    // exactly. A step such as 0.1 would make that case depend on rounding.
    SIMULATION::Update(0.375);
    for (const std::string& text : Printed()) printed.emplace_back(frame, text);
    if (sent_on < 0 && !Sent(*region_).empty()) sent_on = frame;
  }
  // The number printed is 5 less the whole seconds passed: frame 3 stands at 1.125 and gives 4,
  // frame 6 at 2.25 gives 3, frame 11 at 4.125 gives 1. The 2 is missing because frame 8 hits 3.0
  // exactly and frame 9 does not cross that second again.
  const std::vector<std::pair<int, std::string>> expected{{3, "0 Teleport timer counting down to 4\n"},
                                                          {6, "0 Teleport timer counting down to 3\n"},
                                                          {11, "0 Teleport timer counting down to 1\n"}};
  EXPECT_EQ(printed, expected);
  EXPECT_EQ(sent_on, 14);
  // The request was made with emergency 0, but what the countdown sends carries the flag 1.
  EXPECT_EQ(Sent(*region_), std::vector<std::string>{TeleportMessage(300, 1)});
  EXPECT_EQ(SIMULATION::teleport_countdown, -1.0f);
  EXPECT_TRUE(SIMULATION::pending_teleport_target.IsEmpty());
}

TEST_F(TeleportTest, LeavingThePerimeterBandAbortsTheWaitingRequest) {
  struct Case {
    double x;
    bool aborted;
  };
  // The band begins beyond 56000 on either side of the middle: 56000 itself is already outside it,
  // while -56001 is inside, so the sign does not matter.
  for (const Case c : {Case{57000, false}, Case{56000, true}, Case{-56001, false}, Case{0, true}}) {
    ArriveAsVisitor(c.x);
    // The previous case may have left its countdown running, and arriving anew is not relied on to
    // stop it.
    ResetTeleport();
    SIMULATION::RequestTeleportChannel(300, 1, 0);
    hooks_.calls.clear();
    SIMULATION::Update(0.5);
    EXPECT_EQ(SIMULATION::perimeter_lock, c.aborted ? 0 : 1) << c.x;
    EXPECT_EQ(SIMULATION::teleport_countdown, c.aborted ? -1.0f : 0.5f) << c.x;
    EXPECT_EQ(Count("PrintGameMessage 0 Teleport lock lost! Teleport aborted at 5!!!!\n"), c.aborted ? 1 : 0) << c.x;
  }
}

TEST_F(TeleportTest, ARequestSentAtOnceFreesTheChannelAfterFiveSecondsWithoutSendingAgain) {
  Arrive();  // the local player operates this camp: the request goes out at once
  SIMULATION::RequestTeleportChannel(300, 1, 0);
  ASSERT_EQ(Sent(*region_), std::vector<std::string>{TeleportMessage(300, 0)});
  region_->sent.clear();
  // Twelve steps of 0.5 s make 6 s, past the five at which the countdown ends. No target is
  // pending for a request already sent, so the end of the countdown must only free the channel.
  for (int i = 0; i < 12; ++i) SIMULATION::Update(0.5);
  EXPECT_TRUE(Sent(*region_).empty()) << "no [30][empty id][0] after the wait";
  EXPECT_EQ(SIMULATION::teleport_countdown, -1.0f);
  // A second camp is asked for to show that the channel is free again; during the countdown this
  // call would be refused.
  SIMULATION::RequestTeleportChannel(301, 1, 0);
  EXPECT_EQ(Sent(*region_), std::vector<std::string>{TeleportMessage(301, 0)});
}

TEST_F(TeleportTest, AManagerRefusalEndsTheCountdown) {
  struct Case {
    uint8_t result;
    const char* log;
    int quadrant_updates;
  };
  // Result 18 is the one that also asks for new quadrant data, 19 only reports, and 7 stands for
  // the codes without a text of their own. All three must end the countdown in the same way.
  for (const Case c : {Case{18, "region is locked.  updating quadrant info...", 1},
                       Case{19, "teleport channel is full.  try again later.", 0},
                       Case{7, "this error code makes no sense", 0}}) {
    ArriveAsVisitor(57000);
    ResetTeleport();
    SIMULATION::RequestTeleportChannel(300, 1, 0);
    // Set by hand so that its clearing by the refusal can be seen.
    Player()->_drop_newbie_on_teleport = 1;
    hooks_.calls.clear();
    Manager(MESSAGE(30).U8(c.result));
    EXPECT_EQ(SIMULATION::teleport_countdown, -1.0f);
    EXPECT_EQ(SIMULATION::perimeter_lock, 0);
    EXPECT_EQ(Player()->_drop_newbie_on_teleport, 0);
    EXPECT_EQ(Count("PlayErrorCode " + std::to_string(c.result) + " 127"), 1);
    EXPECT_EQ(Count("RequestQuadrantUpdate"), c.quadrant_updates);
    EXPECT_EQ(LogLines(c.log).size(), 1u) << c.log;
    // The old capture is destroyed before the new one is made. With the assignment alone the new
    // one would be constructed while the old still existed. A fresh capture also keeps the lines
    // of one case out of the next.
    log_.reset();
    log_ = std::make_unique<test_support::LogCapture>();
    // Six seconds go by, so a countdown that had survived the refusal would have sent its request
    // by now.
    for (int i = 0; i < 12; ++i) SIMULATION::Update(0.5);
    EXPECT_TRUE(Sent(*region_).empty());
  }
  // Result 0 means success, which the manager may not announce: the client only logs it as an
  // error.
  Manager(MESSAGE(30).U8(0));
  EXPECT_EQ(LogLines("ERROR! successful teleport messages should only come from the regionserver").size(), 1u);
}

TEST_F(TeleportTest, ARegionRefusalStopsTheCountdownAndReportsTheDelay) {
  ArriveAsVisitor(57000);
  SIMULATION::RequestTeleportChannel(300, 1, 0);
  // The delay in the message is the countdown's value when the reply comes, hence 1.500000 below.
  SIMULATION::Update(1.5);
  hooks_.calls.clear();
  Region(MESSAGE(30).U8(23));
  EXPECT_EQ(Count("PlayErrorCode 23 127"), 1);
  EXPECT_EQ(Count("PrintGameMessage 1 Teleporting failed after delay of 1.500000 seconds.\n"), 1);
  EXPECT_EQ(SIMULATION::teleport_countdown, -1.0f);
}

TEST_F(TeleportTest, TheLocalPlayerLeavesPayingTheCostAndTheWorldIsTornDown) {
  TREE tree;
  tree.region.owner = kOtherWire;
  tree.player.transium = 900;
  tree.player.base.position[0] = 57000;
  tree.region.corporation = 3;
  Arrive(tree);
  // Leaving clears SIMULATION::local_player, so the player's fields are read through this
  // reference afterwards.
  KV_REFERENCE keep = SIMULATION::local_player;
  SIMULATION::RequestTeleportChannel(300, 1, 0);
  SIMULATION::Update(2.0);
  hooks_.calls.clear();
  // The reply starts with result 0 and the id of the one who leaves. Further on come the
  // destination camp and, as the last field, the cost of 400 that is logged below.
  Region(MESSAGE(30).U8(0).Id(kPlayer).U8(1).U16(0).Id(Camp(300)).U8(0).U32(400));
  EXPECT_EQ(Count("PrintGameMessage 0 Teleporting after delay of 2.000000 seconds.\n"), 1);
  EXPECT_EQ(Count("OnTeleportLock 0"), 1);
  EXPECT_EQ(Count("PrintGameMessage 0 \n  Corporate defenses are now disabled.  Good luck!  \n"), 1);
  auto* player = dynamic_cast<KV_PLAYER*>(keep.Get());
  EXPECT_EQ(LogLines("teleport cost is 400").size(), 1u);
  EXPECT_EQ(player->_newbie, 0);
  EXPECT_EQ(player->_active, 0);
  EXPECT_FALSE(SIMULATION::local_player);
  EXPECT_FALSE(SIMULATION::current_region);
  EXPECT_EQ(LogLines("teleporting...").size(), 1u);
  EXPECT_EQ(SIMULATION::teleport_countdown, -1.0f);
  // The region's scene goes, then the renderer's managed textures leave video memory, once.
  const auto& calls = hooks_.calls;
  // find gives the first call of each name, so the order of the first occurrences is compared.
  const auto cleared = std::find(calls.begin(), calls.end(), "ClearScene");
  const auto reset = std::find(calls.begin(), calls.end(), "ResetTextureManagement");
  EXPECT_NE(cleared, calls.end());
  // If the reset were never made, its iterator would be the end and this would still hold. The
  // count in the next check is what proves the call.
  EXPECT_TRUE(cleared < reset) << "the textures are reset after the scene is cleared";
  EXPECT_EQ(Count("ResetTextureManagement"), 1);
}

TEST_F(TeleportTest, AnotherPlayerLeavingIsTakenOutOfTheRegion) {
  Arrive();
  ASSERT_TRUE(Object(kOtherGhost));
  // This reply ends after the id, without the destination and cost that the local player's reply
  // carries.
  Region(MESSAGE(30).U8(0).Id(kTeleportOtherAsPlayer));
  EXPECT_FALSE(Object(kOtherGhost));
  EXPECT_FALSE(CurrentRegion()->objects.Contains(kOtherGhost));
  EXPECT_EQ(Count("PrintGameMessage 0 bob teleported out of this region.\n"), 1);
  EXPECT_EQ(Count("PlayEffect 60"), 1);
  EXPECT_EQ(LogLines("teleporting from playfield").size(), 1u);
  // An object no longer there is only logged.
  Region(MESSAGE(30).U8(0).Id(kTeleportOtherAsPlayer));
  EXPECT_EQ(LogLines("ERROR teleporting object").size(), 1u);
  // A cut reply changes nothing.
  Region(MESSAGE(30).U8(0).U16(0x10));
  EXPECT_TRUE(SIMULATION::IsInWorld());
}

TEST_F(TeleportTest, LeavingTheNerveCenterPutsTheAvatarIntoTheRegion) {
  Arrive();
  KV_REFERENCE visitor = Object(kVisitorGhost);
  ASSERT_TRUE(SIMULATION::nerve_center_set.Contains(kVisitorGhost));
  // The four floats are x, y, z and the heading, which ends up in orientation.y. Player 79 is the
  // one the client holds as kVisitorGhost.
  Region(MESSAGE(44).Id(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 79)).F32(500).F32(600).F32(0).F32(1.5f));
  EXPECT_FALSE(SIMULATION::nerve_center_set.Contains(kVisitorGhost));
  EXPECT_TRUE(CurrentRegion()->objects.Contains(kVisitorGhost));
  auto* ghost = ObjectOf<KV_GHOST>(kVisitorGhost);
  EXPECT_NEAR(ghost->orientation.y, 1.5, 1e-6);
  EXPECT_TRUE(ghost->IsBuilt());

  // The local player: back on foot, the previous mode remembered, camera at the point.
  SIMULATION::command_mode = 1;
  Region(MESSAGE(44).Id(kPlayer).F32(700).F32(800).F32(10).F32(0.25f));
  EXPECT_EQ(SIMULATION::command_mode, 0);
  EXPECT_EQ(SIMULATION::saved_command_mode, 1);
  EXPECT_DOUBLE_EQ(Player()->_camera.position.x, 700);
  EXPECT_DOUBLE_EQ(Player()->_reported_motion.position.y, 800);
  EXPECT_EQ(Count("UpdateMouseLook"), 1);

  // A point that is not a number is refused.
  const double x = Player()->position.x;
  Region(MESSAGE(44).Id(kPlayer).F32(NAN).F32(800).F32(10).F32(0.25f));
  EXPECT_DOUBLE_EQ(Player()->position.x, x);
}

// The nerve center's camp camera looks down on the camp through the look pitch; leaving it, the
// player is on foot with a level view, and it stays level over the following frames.
TEST_F(TeleportTest, LeavingTheNerveCenterLevelsTheViewForGood) {
  // The pitch is kept in several places: SIMULATION, the camera, the last look pitch and the
  // player's own orientation. Each gets a value other than 0 below, because one left standing
  // could tip the view down again in a later frame.
  Arrive();
  SIMULATION::command_mode = 1;
  SIMULATION::camera_pitch = 1.2;
  Player()->_camera.orientation = VECTOR4D(1.2, 0.3, 0.0, 1.0);
  Player()->_last_look_pitch = 0.4f;
  Player()->orientation.x = 1.2;
  Region(MESSAGE(44).Id(kPlayer).F32(700).F32(800).F32(10).F32(0.25f));
  EXPECT_EQ(SIMULATION::camera_pitch, 0.0);
  EXPECT_NEAR(Player()->_camera.orientation.x, 0.0, 1e-9);
  EXPECT_NEAR(Player()->_camera.orientation.y, 0.25, 1e-6);
  // One second of frames: a level view right after the message is not enough, since the step works
  // on the camera again in each frame.
  for (int frame = 0; frame < 20; ++frame) SIMULATION::Update(0.05);
  EXPECT_EQ(SIMULATION::command_mode, 0);
  EXPECT_NEAR(Player()->_camera.orientation.x, 0.0, 0.02) << "the view on foot looks ahead, not down";
}

// An avatar that leaves the nerve center onto a spot another body stands on steps aside to a free
// spot near it, and stands there (its placed flag set).
TEST_F(TeleportTest, LeavingTheNerveCenterOntoATakenSpotStepsAside) {
  Arrive();
  // Gives a body one known box, 100 wide, 100 deep and 200 high, standing on its position. A body
  // linked into a collision context is unlinked before its boxes are cleared.
  auto give_box = [](KV_JITTER* jitter) {
    if (jitter->body.context) jitter->body.Unlink();
    jitter->body.Clear();
    auto* box = new COLLISION_BOX;
    box->Init(VECTOR4D(-50, -50, 0, 1), VECTOR4D(50, 50, 200, 1), true, 0);
    jitter->body.AddBox(box);
  };
  auto* bob = ObjectOf<KV_GHOST>(kOtherGhost);
  auto* visitor = ObjectOf<KV_GHOST>(kVisitorGhost);
  ASSERT_NE(bob, nullptr);
  ASSERT_NE(visitor, nullptr);
  give_box(bob);
  give_box(visitor);
  const VECTOR4D spot(500, 600, 0, 1);
  // Puts bob's body on the very point that the message names, so the spot is taken when the
  // visitor arrives.
  SIMULATION::collision_context.Place(bob->body, spot);
  // Cleared first, so that the 1 found at the end can only have been set after this point.
  visitor->onGround = 0;

  Region(MESSAGE(44).Id(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 79)).F32(500).F32(600).F32(0).F32(1.5f));
  EXPECT_TRUE(visitor->body.IsFreeAt(visitor->position, &KV_AVATAR::AvatarCollisionFilter))
      << visitor->position.x << " " << visitor->position.y << " " << visitor->position.z;
  // The body has to move along with the avatar; otherwise later collision tests would use the spot
  // that was refused.
  EXPECT_EQ(visitor->body.position.x, visitor->position.x);
  EXPECT_EQ(visitor->body.position.y, visitor->position.y);
  // Two boxes reaching 50 to each side no longer overlap once their middles are 100 apart in x or
  // y: at 550 the visitor would still stand in bob, at 600 they only touch. Standing 200 higher,
  // on top of him, counts as well.
  const bool apart = std::abs(visitor->position.x - 500) >= 100 || std::abs(visitor->position.y - 600) >= 100 ||
                     visitor->position.z >= 200;
  EXPECT_TRUE(apart) << "the boxes do not overlap";
  EXPECT_EQ(visitor->onGround, 1);
  EXPECT_EQ(LogLines("Collision unstick error.").size(), 0u);
}

TEST_F(TeleportTest, TheCooldownsRunDownAndTheMovementIsCapped) {
  Arrive();
  SIMULATION::jump_cooldown = 1.0f;
  weapon_change_countdown = 0.5f;
  Player()->movement = 90;
  max_movement_speed = 60;
  SIMULATION::Update(0.25);
  EXPECT_FLOAT_EQ(SIMULATION::jump_cooldown, 0.75f);
  EXPECT_FLOAT_EQ(weapon_change_countdown, 0.25f);
  EXPECT_EQ(Player()->movement, 60);
  SIMULATION::Update(0.25);
  EXPECT_EQ(weapon_change_countdown, 0.0f);
  // 0.5 is left on the jump cooldown here, so a step of 1.0 would take it to -0.5; it has to stop
  // at 0.
  SIMULATION::Update(1.0);
  EXPECT_EQ(SIMULATION::jump_cooldown, 0.0f);
  // A negative movement is no speed above the maximum.
  Player()->movement = static_cast<uint16_t>(-5);
  SIMULATION::Update(0.1);
  // As an unsigned 16-bit number -5 is 65531, far above the maximum of 60. A cap that compared the
  // field unsigned would overwrite it, so it is read back as signed.
  EXPECT_EQ(static_cast<int16_t>(Player()->movement), -5);
}

TEST_F(TeleportTest, ThePlayfieldStepRunsTheRepairTickAndEmptiesTheRemovalQueue) {
  Arrive();
  KV_REFERENCE transium = Object(kTeleportTransium);
  ASSERT_TRUE(CurrentRegion()->objects.Contains(kTeleportTransium));
  KV_REFERENCE shot = object_dictionary->FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_PROJECTILE, 900));
  // The two queued objects are held in different places, the shot among the tracked objects and
  // the transium among the region's. Emptying the queue must take each out of its own.
  SIMULATION::tracked.Insert(shot);
  SIMULATION::removal_queue.Insert(transium);
  SIMULATION::removal_queue.Insert(shot);
  SIMULATION::Update(0.6);
  // 0.6 s is too short for a repair tick; the second step brings the clock to 1.2 and the count to
  // 1. The removal queue does not wait for the tick and is already empty after the first step.
  EXPECT_EQ(SIMULATION::repair_ticks, 0);
  EXPECT_TRUE(SIMULATION::removal_queue.IsEmpty());
  EXPECT_FALSE(SIMULATION::tracked.Contains(shot.GetId()));
  EXPECT_FALSE(CurrentRegion()->objects.Contains(kTeleportTransium));
  SIMULATION::Update(0.6);
  EXPECT_EQ(SIMULATION::repair_ticks, 1);
  EXPECT_DOUBLE_EQ(SIMULATION::game_clock, 1.2);
}

TEST_F(TeleportTest, TheDeathViewCirclesTheBodyAndTheWayHomeGoesAfterTenSeconds) {
  Arrive();
  Region(MESSAGE(6).U8(0).Id(kPlayer));
  ASSERT_EQ(Player()->_active, 0);
  Player()->_HitPoints = 0;  // a dead player moves no camera of its own
  SIMULATION::death_timer = 10.0f;
  // The orbit's angle is added to the camera's heading, so starting from 0 makes the heading equal
  // to the angle checked below.
  Player()->_camera.orientation.y = 0.0;
  SIMULATION::Update(0.5);
  // The orbit starts at the camera's distance at the death (the arrival put it 400 behind) and
  // grows by 50 in the half second; angle = 0.6283185307 x 0.5 = 0.3141592654.
  const double angle = 0.3141592653589793;
  // The player lies at (1000, 2000) and the radius is 400 + 50 = 450. The camera stands behind its
  // own heading, which is why the cosine and sine are subtracted and it keeps facing the body.
  EXPECT_NEAR(Player()->_camera.position.x, 1000 - std::cos(angle) * 450, 1e-3);
  EXPECT_NEAR(Player()->_camera.position.y, 2000 - std::sin(angle) * 450, 1e-3);
  EXPECT_NEAR(Player()->_camera.orientation.y, angle, 1e-9);
  EXPECT_TRUE(Sent(*region_).empty());
  // With the first step these make 9.5 s, so 0.5 is left on the timer and nothing may be sent yet.
  for (int i = 0; i < 18; ++i) SIMULATION::Update(0.5);
  EXPECT_TRUE(Sent(*region_).empty());
  // The frame that ends exactly on 0 sends the player home too.
  SIMULATION::Update(0.5);
  // Home is camp 250, the one the player died in, and the request is marked as an emergency.
  EXPECT_EQ(Sent(*region_), std::vector<std::string>{TeleportMessage(250, 1)});
  EXPECT_EQ(SIMULATION::death_timer, 0.0f);
  EXPECT_EQ(LogLines("EMERGENCY TELEPORT ACTIVATED!").size(), 1u);
}

// An actor that writes down the animations played and the opacities given to its model.
class FADING_ACTOR : public ACTOR_BASE {
 public:
  bool Update() override { return true; }
  // The three arguments are joined into one text, so a test can compare the whole list of calls at
  // once, and a repeated start would show as a second entry.
  bool PlayAnimation(int role, int mode, int count) override {
    played.push_back(std::to_string(role) + " " + std::to_string(mode) + " " + std::to_string(count));
    return true;
  }
  void SetAlpha(float opacity) override { opacities.push_back(opacity); }
  std::vector<std::string> played;
  std::vector<float> opacities;
};

// The fade reaches the player's model through its actor: the first frame of the death plays the
// death animation once and shows the arrival's 0.99; every later frame 0.005 less, down to 0.01.
TEST_F(TeleportTest, TheDeathFadesThePlayersOwnActorDownToItsFloor) {
  Arrive();
  EXPECT_EQ(SIMULATION::fade_level, 0.99);
  KV_PLAYER& p = *Player();
  FADING_ACTOR actor;
  // The test's actor lives on the stack, so the player's own one is kept and put back before the
  // function ends. Otherwise the player would be left with a pointer to a destroyed object.
  ACTOR_BASE* own = p.actor;
  p.actor = &actor;
  Region(MESSAGE(6).U8(0).Id(kPlayer));
  p._HitPoints = 0;
  SIMULATION::death_timer = 10.0f;
  // 300 frames of 0.02 s are 6 s, enough for the fade to reach its floor but short of the ten
  // after which the player is sent home.
  for (int frame = 0; frame < 300; ++frame) SIMULATION::Update(0.02);
  p.actor = own;
  EXPECT_EQ(actor.played, std::vector<std::string>{"6 1 -1"});
  // One opacity for each frame, so the index is the number of decrements made: entry 100 is 0.99 -
  // 100 x 0.005 = 0.49.
  ASSERT_EQ(actor.opacities.size(), 300u);
  EXPECT_FLOAT_EQ(actor.opacities[0], 0.99f);
  EXPECT_FLOAT_EQ(actor.opacities[1], 0.985f);
  EXPECT_FLOAT_EQ(actor.opacities[100], 0.49f);
  // 0.99 - 195 x 0.005 = 0.015; the 196th decrement meets the floor and the fade stays there.
  EXPECT_NEAR(actor.opacities[195], 0.015f, 1e-5);
  EXPECT_FLOAT_EQ(actor.opacities[196], 0.01f);
  EXPECT_FLOAT_EQ(actor.opacities[299], 0.01f);
  EXPECT_TRUE(Sent(*region_).empty()) << "six seconds of ten: the player is not sent home yet";
}

TEST_F(TeleportTest, TheStepPlacesTheDisplaysCameraFromThePlayersCamera) {
  Arrive();
  Player()->_camera.position = VECTOR4D(1, 2, 3, 1);
  // A step of no length still places the camera, so the display follows the player's camera even
  // when no time has passed.
  SIMULATION::Update(0.0);
  EXPECT_EQ(Count("PlaceCamera"), 1);
  SIMULATION::local_player = nullptr;
  SIMULATION::Update(0.1);
  EXPECT_EQ(Count("PlaceCamera"), 1) << "no player, no camera";
}

}  // namespace

// A rover's destruction: the explosion sound and effect for everyone, the voice line and message
// for its owner only, then the dismantle that leaves an unbuilt jitter at rest; a rover parked at
// the camp's nerve center leaves its paddock.
#include <gtest/gtest.h>

#include "building_world.h"
#include "support/log_capture.h"

namespace {

using building_test::BuildingPrototype;
using building_test::BuildingWorld;
using building_test::RecordingServices;

constexpr uint16_t kTank = 24801;
constexpr uint16_t kRoverDestroyNerve = 24802;

struct DestroyWorld : BuildingWorld {
  DestroyWorld() {
    PROTOTYPE* tank = FindOrCreatePrototype(kTank);
    // Destroy takes the name of its explosion effect from this property, and the first test looks
    // for that name in the scene.
    tank->Set("fx_boom", "boom");
    Make(OBJECT_TYPE_PLAYER, 42, &player_ref)->SetState(KV_OBJECT_BASE::kResolved);
    // The voice line and the message depend on whether the rover's owner is this local player, 42.
    local_player = player_ref;
    rover = dynamic_cast<KV_ROVER*>(Make(OBJECT_TYPE_ROVER, 7, &rover_ref));
    rover->_Model = kTank;
    rover->prototype = tank;
    rover->built_in = 1;
    rover->_Container = region_ref.GetId();
    // Placed at a height of 1500, so that coming to rest on the terrain changes z.
    rover->position = VECTOR4D(3000, -2000, 1500, 1);
    rover->SetState(KV_OBJECT_BASE::kResolved);
  }
  // The rover and the center point at each other once the rover is parked; both links are cut
  // before the members go. The center stays null in a test that places none.
  ~DestroyWorld() {
    rover->paddock = nullptr;
    if (center) center->_paddock_objects.Empty();
  }
  KV_REFERENCE player_ref, rover_ref, center_ref;
  KV_ROVER* rover = nullptr;
  KV_BUILDING* center = nullptr;
  RecordingServices services;
  jitter_test::RecordingSounds sounds;
};

TEST(RoverDestroy, TheOwnerHearsAndReadsItAndTheRoverEndsUnbuiltAtRest) {
  struct Case {
    const char* owner;
    bool own;
  };
  for (const Case c : {Case{"the local player", true}, Case{"another player", false}}) {
    DestroyWorld w;
    w.rover->_Owner = c.own ? KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 42) : KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 43);
    // A target and a moving flag are set beforehand, so the checks after Destroy show that it
    // cleared them.
    w.rover->target = w.player_ref;
    w.rover->moving = 1;
    test_support::LogCapture log;
    w.rover->Destroy();

    EXPECT_TRUE(log.Contains("ID(rover:7) reporting: i have been destroyed!")) << c.owner;
    EXPECT_TRUE(log.Contains("DISMANTLE: ID(rover:7) from KV_ROVER::Destroy")) << c.owner;
    ASSERT_FALSE(w.sounds.started.empty()) << c.owner;
    EXPECT_EQ(w.sounds.started[0].kind, 3) << c.owner;
    ASSERT_EQ(w.scene.effects.size(), 1u) << c.owner;
    EXPECT_EQ(w.scene.effects[0]->name, "boom");
    EXPECT_EQ(w.scene.effect_positions[0].x, 3000.0);
    // The explosion has no owning actor, unlike a beam that belongs to a rover.
    EXPECT_EQ(w.scene.effect_owners[0], nullptr);
    // The whole list is compared, so the order counts, voice line before message, and another
    // player's rover must produce no call.
    const std::vector<std::string> told =
        c.own ? std::vector<std::string>{"voice Comp_41 2", "message Rover destroyed.\n 1"} : std::vector<std::string>{};
    EXPECT_EQ(w.services.calls, told) << c.owner;

    EXPECT_FALSE(w.rover->IsBuilt()) << c.owner;
    EXPECT_EQ(w.rover->buildTimer, 0.0f);
    EXPECT_EQ(w.rover->order, 1);
    EXPECT_FALSE(w.rover->target);
    EXPECT_EQ(w.rover->moving, 0);
    EXPECT_EQ(w.rover->hasSteerPoint, 0);
    // The rover keeps its x and y, and its z becomes the terrain's height at that point.
    EXPECT_DOUBLE_EQ(w.rover->position.z, w.terrain.GetHeight(3000, -2000));
  }
}

TEST(RoverDestroy, ARoverParkedAtTheNerveCenterLeavesItsPaddock) {
  DestroyWorld w;
  BuildingPrototype(kRoverDestroyNerve, "nervecenter", 8, 400);
  w.center = w.Place(1, kRoverDestroyNerve, 10000.0, 10000.0, 0, 0.0f, &w.center_ref);
  w.region()->nerve_center = w.center_ref;
  // Entering links both sides: the rover's paddock names the center and the center's set holds the
  // rover. Destroy has to undo this, or the center would go on listing a rover that was
  // dismantled.
  ASSERT_TRUE(w.center->EnterPaddock(w.rover_ref));
  ASSERT_EQ(w.rover->paddock.GetId(), w.center->GetId());
  test_support::LogCapture log;
  w.rover->Destroy();
  EXPECT_FALSE(w.center->_paddock_objects.Contains(w.rover->GetId()));
  EXPECT_TRUE(log.Contains("Removed rover from paddock on dismantling it."));
}

}  // namespace

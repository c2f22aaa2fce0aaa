// The region server's rover messages through the region link's dispatch, in the scripted camp:
// each one changes the rover it names, and only a resolved rover; the ghost rule of the target and
// heal messages; the orders marker; message 130 ends after its five values.
#include <cmath>
#include <string>

#include "korvan_shared/prototype.h"
#include "korvan_shared/rover.h"
#include "korvan_client/scripted_camp.h"

namespace {

using namespace camp_test;
using link_test::MESSAGE;
using test_support::ROVER_DATA;

// The flyer and the other player's avatar use this model too, so one prototype sets the maximum of
// 100 hit points for all three.
constexpr uint16_t kMuleModel = 24901;  // a healer rover
const WIRE_ID kMuleWire{OBJECT_TYPE_ROVER, 700};
const WIRE_ID kFlyerWire{OBJECT_TYPE_ROVER, 701};
const KV_OBJECT_ID kMule(OBJECT_TYPE_ROVER, 700);
const KV_OBJECT_ID kFlyer(OBJECT_TYPE_ROVER, 701);
// The client's id for the player the messages name as kOtherWire: the target and heal tests send
// that id and expect this one.
const KV_OBJECT_ID kOtherGhost(OBJECT_TYPE_GHOST, 78, 2);

// Puts two rovers of the local player in the camp, 10000 apart on x. Each test sends messages
// naming one of them and reads the resulting fields directly.
class RegionRoversTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    // A global that outlives the fixture, so it is cleared before and after each test; the motion
    // test expects exactly 1.
    serverMotionSeen = 0;
    PROTOTYPE* mule = FindOrCreatePrototype(kMuleModel);
    mule->Set("behavior", "doc");
    mule->hit_points_max = 100;
    TREE tree;
    ROVER_DATA rover;
    rover.base.model = kMuleModel;
    rover.base.position[0] = 5000;
    rover.base.position[1] = 5000;
    rover.base.owner = kPlayerWire;
    rover.base.container = kRegionWire;
    rover.base.corporation = 3;
    rover.home_region = kRegionWire;
    // A copy that differs only in x, so it is the same model as the mule; tests that need flight
    // set its phase and altitude by hand.
    ROVER_DATA flyer = rover;
    flyer.base.position[0] = -5000;
    tree.other.base.model = kMuleModel;  // a maximum of 100 hit points
    tree.other.base.hit_points = 40;
    // The region lists both ids and the tree carries a record for each, so the rovers are resolved
    // once Arrive returns.
    tree.region.objects.push_back(kMuleWire);
    tree.region.objects.push_back(kFlyerWire);
    tree.first.push_back({kMuleWire, rover.Bytes()});
    tree.first.push_back({kFlyerWire, flyer.Bytes()});
    Arrive(tree);
    mule_ = ObjectOf<KV_ROVER>(kMule);
    flyer_ = ObjectOf<KV_ROVER>(kFlyer);
    ASSERT_NE(mule_, nullptr);
    ASSERT_NE(flyer_, nullptr);
    ASSERT_EQ(mule_->GetState(), KV_OBJECT_BASE::kResolved);
  }
  void TearDown() override {
    serverMotionSeen = 0;
    CampTest::TearDown();
  }
  KV_ROVER* mule_ = nullptr;
  KV_ROVER* flyer_ = nullptr;
};

TEST_F(RegionRoversTest, HoldPositionApproachesNearPointsAndWarpsToFarOnes) {
  // The point is 100 away, so only the steer point changes. The next one is 4000 away and moves
  // the rover itself.
  Region(MESSAGE(63).Id(kMuleWire).F32(5100).F32(5000).F32(0));
  EXPECT_EQ(mule_->steerPoint.x, 5100.0);
  EXPECT_EQ(mule_->position.x, 5000.0);
  Region(MESSAGE(63).Id(kMuleWire).F32(9000).F32(5000).F32(0));
  EXPECT_EQ(mule_->position.x, 9000.0);
  // An id of another type changes nothing.
  Region(MESSAGE(63).Id(WIRE_ID{OBJECT_TYPE_BUILDING, 700}).F32(1).F32(1).F32(0));
  EXPECT_EQ(mule_->position.x, 9000.0);
}

TEST_F(RegionRoversTest, TargetsOfOtherPlayersAreTheirGhostsAndAnUnknownTargetRestoresTheStandingOrder) {
  Region(MESSAGE(68).Id(kMuleWire).Id(kOtherWire));
  EXPECT_EQ(mule_->target.GetId(), kOtherGhost);
  // The previous message left a target set, so this one shows that an unknown id clears it rather
  // than leaving it.
  Region(MESSAGE(68).Id(kMuleWire).Id(WIRE_ID{OBJECT_TYPE_ROVER, 999}));
  EXPECT_FALSE(mule_->target);
  EXPECT_EQ(mule_->order, 1);
}

TEST_F(RegionRoversTest, PathsKeepTheirCellsAndAPathWithoutCellsLeavesOnlyTheApproach) {
  // Three floats give the approach point, then cells follow as pairs with no count before them:
  // six numbers make three waypoints. The second message has no pairs, so its count of 0 replaces
  // the 3.
  Region(MESSAGE(69).Id(kMuleWire).F32(5200).F32(5000).F32(0).U16(160).U16(160).U16(161).U16(160).U16(162).U16(160));
  EXPECT_EQ(mule_->pathRequest.waypointCount, 3);
  EXPECT_EQ(mule_->hasSteerPoint, 1);
  Region(MESSAGE(69).Id(kMuleWire).F32(5150).F32(5000).F32(0));
  EXPECT_EQ(mule_->pathRequest.waypointCount, 0);
  EXPECT_EQ(mule_->steerPoint.x, 5150.0);
}

TEST_F(RegionRoversTest, AHealOfAPlayerKnownOnlyAsAGhostHealsTheGhost) {
  CurrentRegion()->stored_transium = 1000;
  auto* ghost = ObjectOf<KV_JITTER>(kOtherGhost);
  ASSERT_NE(ghost, nullptr);
  ASSERT_LT(ghost->GetHitPoints(), ghost->GetMaxHitPoints());
  // The ghost starts at 40 and ends at 60, the second of the three values: it is the resulting
  // total, since adding it would give 100.
  Region(MESSAGE(99).Id(kMuleWire).Id(kOtherWire).U16(0).U16(60).U16(10));
  EXPECT_EQ(mule_->healTarget.GetId(), kOtherGhost);
  EXPECT_EQ(ghost->GetHitPoints(), 60);
}

TEST_F(RegionRoversTest, LandingAndOrdersOnlyWithTheMarker) {
  flyer_->flightPhase = 0;
  flyer_->cruiseAltitude = 800;
  Region(MESSAGE(113).Id(kFlyerWire));
  EXPECT_EQ(flyer_->flightPhase, 1);
  EXPECT_EQ(flyer_->cruiseAltitude, 0.0f);

  Region(MESSAGE(114).U8(84).Id(kMuleWire).U8(6).U8(2));
  EXPECT_EQ(mule_->order, 6);
  EXPECT_EQ(mule_->condition, 2);
  // The values differ from those just applied, so an order taken despite the marker 85 would show.
  Region(MESSAGE(114).U8(85).Id(kMuleWire).U8(7).U8(3));
  EXPECT_EQ(mule_->order, 6);
  EXPECT_EQ(mule_->condition, 2);
}

TEST_F(RegionRoversTest, AMotionCorrectionHaltsTheRoverOnceAndReadsNothingAfterItsFiveValues) {
  // The same start as in the landing test: a landing would turn these into phase 1 and altitude 0.
  flyer_->flightPhase = 0;
  flyer_->cruiseAltitude = 800;
  mule_->moving = 1;
  // A rover id after the five values would be a landing if the message ran on into message 113.
  Region(MESSAGE(130).Id(kMuleWire).F32(5100).F32(5000).F32(0.5f).F32(10).F32(-4).Id(kFlyerWire));
  EXPECT_EQ(mule_->moving, 0);
  EXPECT_EQ(mule_->awaitingFirstMotion, 0);
  EXPECT_EQ(mule_->serverX, 5100.0f);
  // Both velocity parts come out at 1.5 times the values sent: 10 becomes 15 and -4 becomes -6.
  EXPECT_EQ(mule_->velocity.x, 15.0);
  EXPECT_EQ(mule_->velocity.y, -6.0);
  EXPECT_NEAR(mule_->goalOrientation, 0.5, 1e-7);
  EXPECT_EQ(serverMotionSeen, 1);
  EXPECT_EQ(flyer_->flightPhase, 0);
  EXPECT_EQ(flyer_->cruiseAltitude, 800.0f);
  // More than 300 away: back to the previous update's point first.
  mule_->position.x = 7000;
  // The rover ends at 5100, the x kept from the first correction, not at the 5000 named here, so
  // this step depends on the message before it.
  Region(MESSAGE(130).Id(kMuleWire).F32(5000).F32(5000).F32(0).F32(0).F32(0));
  EXPECT_EQ(mule_->position.x, 5100.0);
}

}  // namespace

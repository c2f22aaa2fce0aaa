// Placing a building and building stored objects in the scripted camp: the confirmation sent to
// the region server, and the server's replies 19, 39 and 40.
#include <algorithm>
#include <string>
#include <vector>

#include "korvan_shared/building.h"
#include "scripted_camp.h"

namespace {

using namespace camp_test;
using link_test::MESSAGE;

// Runs the building placement path from both ends against one wall stored in a depot.
// SIMULATION::AttemptBuild is called directly and the messages it sends to the region are compared
// whole, while server replies are fed in through Region() and judged by the wall, the depot, the
// command mode, the log and the recorded hook calls. The tests that need the wall call
// ArriveWithProxy first, and those about a stored object then clear build_proxy, which selects the
// other path.
const KV_OBJECT_ID kDepot(OBJECT_TYPE_BUILDING, 900);
const KV_OBJECT_ID kWall(OBJECT_TYPE_BUILDING, 901);

class BuildingRequestTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    SIMULATION::command_mode = 0;
    SIMULATION::saved_command_mode = 0;
  }
  // The proxies and command modes are static state of SIMULATION, so they would carry over into
  // the next test. The depot is emptied through the raw pointer while depot_ref_ is still set; the
  // null check covers a test that never arrived.
  void TearDown() override {
    SIMULATION::build_proxy = nullptr;
    SIMULATION::relocation_proxy = nullptr;
    if (depot_) depot_->_contents.Empty();
    depot_ref_ = nullptr;
    wall_ref_ = nullptr;
    SIMULATION::command_mode = 0;
    SIMULATION::saved_command_mode = 0;
    CampTest::TearDown();
  }
  // Arrives in the player's own camp with an unbuilt wall stored in a built depot, the wall
  // being placed as the build proxy.
  void ArriveWithProxy() {
    Arrive();
    depot_ref_ = FindMessageObject(kDepot, true);
    depot_ = dynamic_cast<KV_BUILDING*>(depot_ref_.Get());
    wall_ref_ = FindMessageObject(kWall, true);
    wall_ = dynamic_cast<KV_BUILDING*>(wall_ref_.Get());
    depot_->built_in = 1;
    depot_->SetState(KV_OBJECT_BASE::kResolved);
    // Storage is recorded on both sides, in the depot's contents and in the wall's _Container, so
    // the two must be set together.
    depot_->_contents.Insert(wall_ref_);
    wall_->_Container = kDepot;
    wall_->_Owner = kPlayer;
    wall_->_maskless = 1;
    wall_->SetState(KV_OBJECT_BASE::kResolved);
    SIMULATION::build_proxy = wall_ref_;
    SIMULATION::saved_command_mode = 0;
    SIMULATION::command_mode = 2;
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    // rfind with position 0 matches only at the start of the call, so this is a prefix test. The
    // calls keep their order, which lets a test compare a sequence of errors.
    for (const std::string& call : hooks_.calls)
      if (call.rfind("PlayErrorCode ", 0) == 0) out.push_back(call);
    return out;
  }

  KV_REFERENCE depot_ref_, wall_ref_;
  KV_BUILDING* depot_ = nullptr;
  KV_BUILDING* wall_ = nullptr;
};

TEST_F(BuildingRequestTest, AConfirmedPlacementIsClampedToFortyThousandAndSent) {
  ArriveWithProxy();
  // Both horizontal coordinates lie outside the limit, one on each side: 52000 is sent as 40000
  // and -47000 as -40000, while the height of 10 passes unchanged.
  wall_->position = VECTOR4D(52000.0, -47000.0, 10.0, 1.0);
  wall_->_direction = 1;
  SIMULATION::AttemptBuild(wall_ref_);
  const std::string expected = MESSAGE(39).Id(kWall).F32(40000.0f).F32(-40000.0f).F32(10.0f).U8(1).U8(0);
  EXPECT_EQ(Sent(*region_), std::vector<std::string>{expected});
  EXPECT_EQ(wall_->_building_mask.orientation, 1);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(BuildingRequestTest, TheAvatarsRefusalIsPlayedAndNothingIsSent) {
  ArriveWithProxy();
  // The wall now belongs to the region and the region to player 78, so neither is owned by the
  // player.
  wall_->_Owner = KV_OBJECT_ID(OBJECT_TYPE_REGION, kCamp);
  CurrentRegion()->owner_id = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 78, 2);  // a visitor may only build what it owns
  SIMULATION::AttemptBuild(wall_ref_);
  EXPECT_TRUE(Sent(*region_).empty());
  EXPECT_EQ(Errors(), std::vector<std::string>{"PlayErrorCode 12 127"});
  // A stored object that the avatar may not build is refused silently.
  hooks_.calls.clear();
  SIMULATION::build_proxy = nullptr;
  SIMULATION::AttemptBuild(wall_ref_);
  EXPECT_TRUE(Sent(*region_).empty());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(BuildingRequestTest, AStoredObjectTheAvatarMayBuildIsAskedForWithNineteen) {
  ArriveWithProxy();
  SIMULATION::build_proxy = nullptr;
  SIMULATION::AttemptBuild(wall_ref_);
  EXPECT_EQ(Sent(*region_), std::vector<std::string>{MESSAGE(19).Id(kWall)});
}

TEST_F(BuildingRequestTest, ReplyThirtyNinePutsTheBuildingUpWhereTheServerSaysAndEndsThePlacement) {
  ArriveWithProxy();
  // Reply 39 carries a result byte and a position but no object id, so the building it puts up is
  // the current build proxy.
  Region(MESSAGE(39).U8(0).F32(3000.0f).F32(-2000.0f).F32(0.0f).U8(2).U8(0));
  EXPECT_FALSE(SIMULATION::build_proxy);
  EXPECT_EQ(SIMULATION::command_mode, 0);
  EXPECT_EQ(wall_->position.x, 3000.0);
  EXPECT_EQ(wall_->position.y, -2000.0);
  EXPECT_EQ(wall_->_direction, 2);
  EXPECT_TRUE(wall_->IsBuilt());
  EXPECT_FALSE(depot_->_contents.Contains(kWall));
  EXPECT_NE(std::find(hooks_.calls.begin(), hooks_.calls.end(), "RefreshSelection"), hooks_.calls.end());
}

TEST_F(BuildingRequestTest, RefusedOrMalformedPlacementRepliesChangeNothing) {
  ArriveWithProxy();
  Region(MESSAGE(39).U8(3));
  EXPECT_EQ(Errors(), std::vector<std::string>{"PlayErrorCode 3 127"});
  EXPECT_TRUE(log_->Contains("DROP_BUILDING failure errorCode :3"));
  Region(MESSAGE(39).U8(0).F32(3000.0f).F32(-2000.0f).F32(0.0f).U8(7).U8(0));  // no fifth quarter turn
  Region(MESSAGE(40).Id(kWall).F32(3000.0f).F32(-2000.0f).F32(0.0f).U8(9).U8(0));
  // The message ends after x, and the check that position.x is still 0 shows that a partly read
  // position is not applied.
  Region(MESSAGE(39).U8(0).F32(3000.0f));  // cut short
  EXPECT_TRUE(SIMULATION::build_proxy);
  EXPECT_EQ(SIMULATION::command_mode, 2);
  EXPECT_FALSE(wall_->IsBuilt());
  EXPECT_EQ(wall_->position.x, 0.0);
}

TEST_F(BuildingRequestTest, NoticeFortyBuildsABuildingPlacedBySomeoneElse) {
  ArriveWithProxy();
  SIMULATION::build_proxy = nullptr;
  // Notice 40 names its building by id, so it works with no build proxy set.
  Region(MESSAGE(40).Id(kWall).F32(-6000.0f).F32(4000.0f).F32(0.0f).U8(3).U8(0));
  EXPECT_TRUE(wall_->IsBuilt());
  EXPECT_EQ(wall_->position.x, -6000.0);
  EXPECT_EQ(wall_->_direction, 3);
  const GRID_SQUARE square = GRID::PointToSquare(VECTOR4D(-6000.0, 4000.0, 0.0, 1.0));
  EXPECT_EQ(wall_->_building_mask.row, square.row);
  EXPECT_EQ(wall_->_building_mask.column, square.column);
}

TEST_F(BuildingRequestTest, ABuildJitterFailureIsPlayed) {
  ArriveWithProxy();
  Region(MESSAGE(19).U8(12));
  EXPECT_TRUE(log_->Contains("BUILD_JITTER failure: errorCode 12"));
  // The result byte reports success, but building 4444 was never set up here, so the build still
  // fails and code 27 is played after the server's own 12.
  Region(MESSAGE(19).U8(0).Id(kPlayer).Id(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 4444)));
  EXPECT_TRUE(log_->Contains("build failed: built object state:"));
  EXPECT_EQ(Errors(), (std::vector<std::string>{"PlayErrorCode 12 127", "PlayErrorCode 27 127"}));
}

}  // namespace

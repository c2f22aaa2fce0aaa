// Placing a building and building stored objects in the scripted camp: the confirmation sent to
// the region server, and the server's replies 19, 39 and 40.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "korvan_client/app/player_services.h"
#include "korvan_client/simulation/world.h"
#include "korvan_shared/building.h"
#include "korvan_shared/building_world.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/player_control.h"
#include "korvan_client/scripted_camp.h"

namespace {

using namespace camp_test;
using link_test::MESSAGE;

const KV_OBJECT_ID kDepot(OBJECT_TYPE_BUILDING, 900);
const KV_OBJECT_ID kWall(OBJECT_TYPE_BUILDING, 901);

class BuildingRequestTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    SIMULATION::command_mode = 0;
    SIMULATION::saved_command_mode = 0;
  }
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

// Killed while placing: the placement ends with the death, and neither a confirmation (39) nor a
// stored object's build (19) is sent until the player arrives again.
TEST_F(BuildingRequestTest, TheLocalPlayersDeathEndsThePlacementAndHeBuildsNothing) {
  ArriveWithProxy();
  SIMULATION::OnKilled();
  EXPECT_FALSE(SIMULATION::build_proxy);
  EXPECT_EQ(SIMULATION::command_mode, 0);
  EXPECT_NE(std::find(hooks_.calls.begin(), hooks_.calls.end(), "OnLocalPlayerKilled"), hooks_.calls.end());
  SIMULATION::build_proxy = wall_ref_;
  SIMULATION::command_mode = 2;
  SIMULATION::AttemptBuild(wall_ref_);
  SIMULATION::build_proxy = nullptr;
  SIMULATION::AttemptBuild(wall_ref_);
  EXPECT_TRUE(Sent(*region_).empty());
  EXPECT_FALSE(log_->Contains("attempting build"));
  SIMULATION::pause_flag = 0;
  SIMULATION::death_timer = 0.0f;
}

TEST_F(BuildingRequestTest, ReplyThirtyNinePutsTheBuildingUpWhereTheServerSaysAndEndsThePlacement) {
  ArriveWithProxy();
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
  Region(MESSAGE(39).U8(0).F32(3000.0f));  // cut short
  EXPECT_TRUE(SIMULATION::build_proxy);
  EXPECT_EQ(SIMULATION::command_mode, 2);
  EXPECT_FALSE(wall_->IsBuilt());
  EXPECT_EQ(wall_->position.x, 0.0);
}

TEST_F(BuildingRequestTest, NoticeFortyBuildsABuildingPlacedBySomeoneElse) {
  ArriveWithProxy();
  SIMULATION::build_proxy = nullptr;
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
  Region(MESSAGE(19).U8(0).Id(kPlayer).Id(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 4444)));
  EXPECT_TRUE(log_->Contains("build failed: built object state:"));
  EXPECT_EQ(Errors(), (std::vector<std::string>{"PlayErrorCode 12 127", "PlayErrorCode 27 127"}));
}

// The pointer the placement follows, and the placement boxes drawn.
class POINTER : public KV_CLIENT_PLAYER_SERVICES {
 public:
  bool PointerSegment(float start[3], float end[3]) override {
    if (!aimed) return false;
    std::copy(from, from + 3, start);
    std::copy(to, to + 3, end);
    return true;
  }
  void DrawPlacementBox(KV_JITTER& object, const float colour[3]) override {
    boxes.push_back({&object, colour[0] == 0.0f && colour[1] == 1.0f && colour[2] == 0.0f});
  }
  // A segment slanting down along x through the point (x, y) at the terrain's height there, and
  // where it meets the ground.
  VECTOR4D AimAt(double x, double y) {
    const double h = terrain_height_map->GetHeight(x, y);
    aimed = true;
    const float a[3] = {static_cast<float>(x - 8000), static_cast<float>(y), static_cast<float>(h + 8000)};
    const float b[3] = {static_cast<float>(x + 8000), static_cast<float>(y), static_cast<float>(h - 8000)};
    std::copy(a, a + 3, from);
    std::copy(b, b + 3, to);
    float t = 1.0f;
    EXPECT_TRUE(terrain_height_map->IntersectSegment(from, to, &t));
    return VECTOR4D(from[0] + t * (to[0] - from[0]), from[1] + t * (to[1] - from[1]), 0.0, 1.0);
  }
  struct BOX {
    KV_JITTER* object;
    bool green;
  };
  bool aimed = false;
  float from[3] = {}, to[3] = {};
  std::vector<BOX> boxes;
};

constexpr uint16_t kWallModel = 24701;

class PlacementTest : public BuildingRequestTest {
 protected:
  void SetUp() override {
    BuildingRequestTest::SetUp();
    building_test::BuildingPrototype(kWallModel, "wall", 2, 100);
    SetPlayerServices(&pointer_);
    PlayerControl() = PLAYER_CONTROL();
  }
  void TearDown() override {
    SetPlayerServices(nullptr);
    SIMULATION::grid.Clear();
    BuildingRequestTest::TearDown();
  }
  // The wall with its footprint, stored in the depot and chosen for placement.
  void ArriveWithWall() {
    ArriveWithProxy();
    ASSERT_NE(terrain_height_map, nullptr);
    wall_->_maskless = 0;
    wall_->_Model = kWallModel;
    wall_->SetState(KV_OBJECT_BASE::kUnresolved);
    wall_->BindPrototype();
    wall_->SetState(KV_OBJECT_BASE::kResolved);
    SIMULATION::command_mode = 0;
  }
  // The wall placed on its squares at the grid square of `point`, turned `direction`, picked up
  // again: the relocation starts with the placeholder proxy at `pointed`. Answers the placeholder.
  KV_REFERENCE RelocateWall(const VECTOR4D& point, uint8_t direction, const VECTOR4D& pointed) {
    ArriveWithWall();
    depot_->_contents.Empty();
    const VECTOR4D site = GRID::PointToSquare(point).ToWorld();
    wall_->_Container = KV_OBJECT_ID(OBJECT_TYPE_REGION, kCamp);
    wall_->position = site;
    wall_->built_in = 1;
    wall_->CreateMask();
    EXPECT_TRUE(SIMULATION::grid.FillGrid(wall_->_building_mask, direction, site, false));
    wall_->_direction = direction;
    SIMULATION::build_proxy = nullptr;
    const KV_REFERENCE placeholder = FindMessageObject(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 0), true);
    dynamic_cast<KV_JITTER*>(placeholder.Get())->SetOwnerId(kWall);
    SIMULATION::build_proxy = placeholder;
    SIMULATION::CreateBuildProxy(pointed, kWall, kWall, direction);
    return placeholder;
  }
  // [39] for the wall's relocation to the grid square of `point`, at the placeholder's height.
  static std::string RelocationRequest(const VECTOR4D& point, const KV_REFERENCE& placeholder) {
    const VECTOR4D to = GRID::PointToSquare(point).ToWorld();
    return MESSAGE(39)
        .Id(kWall)
        .F32(static_cast<float>(to.x))
        .F32(static_cast<float>(to.y))
        .F32(static_cast<float>(dynamic_cast<KV_BUILDING*>(placeholder.Get())->position.z))
        .U8(0)
        .U8(1);
  }
  POINTER pointer_;
};

// A placement started on the grid follows the terrain point under the pointer, square by square,
// settles on the lowest corner and shows whether it fits; over the sky it stays where it was.
TEST_F(PlacementTest, TheProxyFollowsThePointerOnTheGridAndShowsWhetherItFits) {
  ArriveWithWall();
  const GRID_SQUARE start = GRID::PointToSquare(VECTOR4D(3050.0, -1980.0, 0.0, 1.0));
  SIMULATION::CreateBuildProxy(VECTOR4D(3050.0, -1980.0, 0.0, 1.0), KV_OBJECT_ID(), KV_OBJECT_ID(), 0);
  EXPECT_EQ(SIMULATION::command_mode, 2);
  EXPECT_EQ(SIMULATION::saved_command_mode, 0);
  EXPECT_EQ(wall_->_is_proxy, 1);
  EXPECT_EQ(wall_->_building_mask.row, start.row);
  EXPECT_EQ(wall_->_building_mask.column, start.column);
  EXPECT_EQ(wall_->position.x, start.ToWorld().x);
  EXPECT_EQ(wall_->_mask_offset.x, 10.0);  // the footprint's stored centre, -10, negated
  EXPECT_TRUE(log_->Contains("build proxy at [" + std::to_string(start.row) + ", " + std::to_string(start.column) +
                           "] center ("));

  const GRID_SQUARE target = GRID::PointToSquare(pointer_.AimAt(6000.0, -4000.0));
  const VECTOR4D centre = target.ToWorld();
  Player()->_HitPoints = 100;  // the player's update places the proxy while the player lives
  Player()->Update(0.05);
  EXPECT_EQ(wall_->_building_mask.row, target.row);
  EXPECT_EQ(wall_->_building_mask.column, target.column);
  EXPECT_EQ(wall_->position.x, centre.x);
  EXPECT_EQ(wall_->position.y, centre.y);
  const double shown_x = centre.x + 10.0, r = wall_->GetRadius();
  double lowest = terrain_height_map->GetHeight(shown_x - r, centre.y - r);
  for (const auto& [dx, dy] : {std::pair{r, -r}, std::pair{-r, r}, std::pair{r, r}})
    lowest = std::min(lowest, terrain_height_map->GetHeight(shown_x + dx, centre.y + dy));
  EXPECT_DOUBLE_EQ(wall_->position.z, lowest + 5.0);
  EXPECT_EQ(wall_->_model_position.x, shown_x);
  ASSERT_EQ(pointer_.boxes.size(), 1u);
  EXPECT_EQ(pointer_.boxes[0].object, wall_);
  EXPECT_TRUE(pointer_.boxes[0].green);

  // A closed square under the footprint turns the box red.
  SIMULATION::grid.BlockSquareAt(centre);
  Player()->Update(0.05);
  ASSERT_EQ(pointer_.boxes.size(), 2u);
  EXPECT_FALSE(pointer_.boxes[1].green);

  // Beyond 40000 the proxy stops at the bound; over the sky it stays.
  pointer_.AimAt(52000.0, centre.y);
  Player()->Update(0.05);
  EXPECT_EQ(wall_->_building_mask.column, GRID::PointToSquare(VECTOR4D(40000.0, centre.y, 0.0, 1.0)).column);
  const BUILDING_MASK before = wall_->_building_mask;
  pointer_.aimed = false;
  Player()->Update(0.05);
  EXPECT_EQ(wall_->_building_mask.row, before.row);
  EXPECT_EQ(wall_->_building_mask.column, before.column);
  EXPECT_EQ(pointer_.boxes.size(), 3u);
}

// A placed building picked up again: the placeholder carries its copy while the building leaves
// its squares; the confirmation names the building with relocating 1; abandoning puts it back.
TEST_F(PlacementTest, ARelocationSendsTheBuildingsOwnIdAndAbandoningPutsItBack) {
  const VECTOR4D site = GRID::PointToSquare(VECTOR4D(-5000.0, 7000.0, 0.0, 1.0)).ToWorld();
  const VECTOR4D pointed(2000.0, 2000.0, 0.0, 1.0);
  const KV_REFERENCE placeholder = RelocateWall(site, 2, pointed);
  auto* copy = dynamic_cast<KV_BUILDING*>(placeholder.Get());
  ASSERT_EQ(SIMULATION::relocation_proxy.Get(), wall_);
  EXPECT_EQ(placeholder.GetState(), KV_OBJECT_BASE::kResolved);
  EXPECT_FALSE(copy->IsBuilt());
  EXPECT_TRUE(copy->GetContainerId().IsEmpty());
  EXPECT_EQ(copy->_relocation_target.x, site.x);
  EXPECT_EQ(copy->_relocation_direction, 2);
  EXPECT_EQ(wall_->GetOwnerId(), kWall);
  EXPECT_TRUE(SIMULATION::grid.CanPlaceMask(wall_->_building_mask, false)) << "the old site is free while moving";
  EXPECT_EQ(SIMULATION::command_mode, 2);

  SIMULATION::AttemptBuild(placeholder);
  EXPECT_EQ(Sent(*region_), std::vector<std::string>{RelocationRequest(pointed, placeholder)});
  EXPECT_TRUE(Errors().empty());

  SIMULATION::ReplaceProxyOnGrid();
  EXPECT_TRUE(wall_->IsBuilt());
  EXPECT_EQ(wall_->GetOwnerId(), kPlayer);
  EXPECT_FALSE(SIMULATION::grid.CanPlaceMask(wall_->_building_mask, false)) << "back on its squares";
  EXPECT_EQ(wall_->_building_mask.orientation, 2);
  EXPECT_FALSE(SIMULATION::relocation_proxy);
  EXPECT_FALSE(SIMULATION::build_proxy);
  EXPECT_EQ(SIMULATION::command_mode, 0);
  EXPECT_EQ(copy->GetActor(), nullptr);
}

// A relocation confirmed before the proxy left the building's own square (a click in the frame
// that starts it) is refused here: the region's acceptance would put the building back on those
// squares before taking the new site, which could then never be taken. Nothing is sent, the old
// site stays free for the placement, and the proxy moved off it is sent as usual.
TEST_F(PlacementTest, ARelocationOntoItsOwnSquaresIsRefusedUntilTheProxyMoves) {
  const VECTOR4D site = GRID::PointToSquare(VECTOR4D(-5000.0, 7000.0, 0.0, 1.0)).ToWorld();
  const KV_REFERENCE placeholder = RelocateWall(site, 0, site);
  ASSERT_EQ(SIMULATION::relocation_proxy.Get(), wall_);

  SIMULATION::AttemptBuild(placeholder);
  EXPECT_TRUE(Sent(*region_).empty());
  EXPECT_EQ(Errors(), std::vector<std::string>{"PlayErrorCode 3 127"});
  EXPECT_TRUE(SIMULATION::grid.CanPlaceMask(wall_->_building_mask, false)) << "the old site is still free";
  EXPECT_EQ(SIMULATION::command_mode, 2);

  // Far enough that the two footprints do not meet.
  const VECTOR4D away(site.x + 8000.0, site.y, 0.0, 1.0);
  SIMULATION::CreateBuildProxy(away, KV_OBJECT_ID(), KV_OBJECT_ID(), 0);
  SIMULATION::AttemptBuild(placeholder);
  EXPECT_EQ(Sent(*region_), std::vector<std::string>{RelocationRequest(away, placeholder)});
  EXPECT_TRUE(SIMULATION::grid.CanPlaceMask(wall_->_building_mask, false)) << "the check leaves the grid as it was";
}

// While a building is moved, the placement box shows what a confirmation where the proxy stands
// would be answered: red over the building's own square, which the grid shows free while the
// building is lifted off, and green on the next square, whose footprint only shares an edge with
// the old one (the wall's footprint is its one square).
TEST_F(PlacementTest, DuringARelocationTheBoxIsRedWhereTheConfirmationWouldBeRefused) {
  const VECTOR4D site = GRID::PointToSquare(VECTOR4D(-5000.0, 7000.0, 0.0, 1.0)).ToWorld();
  const KV_REFERENCE placeholder = RelocateWall(site, 0, site);
  ASSERT_EQ(SIMULATION::relocation_proxy.Get(), wall_);
  Player()->_HitPoints = 100;  // the player's update places the proxy while the player lives
  struct CASE {
    const char* where;
    double dx;
    bool fits;
  };
  for (const CASE& c : {CASE{"its own square", 0.0, false}, CASE{"the next square", 500.0, true}}) {
    SCOPED_TRACE(c.where);
    pointer_.boxes.clear();
    hooks_.calls.clear();
    region_->sent.clear();
    const VECTOR4D pointed = pointer_.AimAt(site.x + c.dx, site.y);
    Player()->Update(0.05);
    ASSERT_EQ(pointer_.boxes.size(), 1u);
    EXPECT_EQ(pointer_.boxes[0].object, placeholder.Get());
    EXPECT_EQ(pointer_.boxes[0].green, c.fits);
    EXPECT_TRUE(SIMULATION::grid.CanPlaceMask(wall_->_building_mask, false)) << "the test leaves the old site free";
    // The confirmation agrees with the box.
    SIMULATION::AttemptBuild(placeholder);
    if (c.fits) {
      EXPECT_EQ(Sent(*region_), std::vector<std::string>{RelocationRequest(pointed, placeholder)});
    } else {
      EXPECT_TRUE(Sent(*region_).empty());
      EXPECT_EQ(Errors(), std::vector<std::string>{"PlayErrorCode 3 127"});
    }
  }
}

TEST_F(PlacementTest, OnlyAPlaceholderStartsARelocationAndOnlyInAnOrdinaryCamp) {
  ArriveWithWall();
  SIMULATION::build_proxy = FindMessageObject(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 4444), true);
  SIMULATION::CreateBuildProxy(VECTOR4D(0.0, 0.0, 0.0, 1.0), kWall, kWall, 0);
  EXPECT_TRUE(log_->Contains("Bad Proxy! Bad! Bad!"));
  EXPECT_EQ(SIMULATION::command_mode, 0);
  // No placeholder at all: the relocation is refused, the placement never starts.
  SIMULATION::build_proxy = nullptr;
  SIMULATION::CreateBuildProxy(VECTOR4D(0.0, 0.0, 0.0, 1.0), kWall, kWall, 0);
  EXPECT_FALSE(SIMULATION::relocation_proxy);
  EXPECT_EQ(SIMULATION::command_mode, 0);
  // Outside an ordinary camp nothing is placed.
  SIMULATION::build_proxy = wall_ref_;
  Player()->_in_region = KV_OBJECT_ID(OBJECT_TYPE_REGION, 1000001);
  SIMULATION::CreateBuildProxy(VECTOR4D(0.0, 0.0, 0.0, 1.0), KV_OBJECT_ID(), KV_OBJECT_ID(), 0);
  EXPECT_EQ(SIMULATION::command_mode, 0);
  EXPECT_EQ(wall_->_is_proxy, 0);
}

// Repairs: requested for finished buildings only, applied once a second while the region has
// more than 4 transium, ended at full hit points or by the server.
TEST_F(PlacementTest, RepairsAreAskedForFinishedBuildingsAndTickFiveAtATime) {
  ArriveWithWall();
  wall_->built_in = 1;
  wall_->hitPointsMax = 100;
  wall_->_HitPoints = 92;
  depot_->buildTimer = 3.0f;
  SIMULATION::selection.Insert(wall_ref_);
  SIMULATION::selection.Insert(depot_ref_);
  SIMULATION::StartRepair();
  EXPECT_EQ(Sent(*region_), std::vector<std::string>{MESSAGE(95).Id(kWall)});
  region_->sent.clear();
  SIMULATION::StopRepair();
  EXPECT_TRUE(Sent(*region_).empty()) << "nothing is under repair yet";

  Region(MESSAGE(95).Id(kWall));
  EXPECT_TRUE(SIMULATION::repair_set.Contains(kWall));
  KV_REGION* region = CurrentRegion();
  region->stored_transium = 4;
  SIMULATION::RepairTick();
  EXPECT_EQ(wall_->GetHitPoints(), 92);
  region->stored_transium = 5;
  SIMULATION::RepairTick();
  EXPECT_EQ(wall_->GetHitPoints(), 97);
  region->stored_transium = 50;
  SIMULATION::RepairTick();
  EXPECT_EQ(wall_->GetHitPoints(), 100);
  EXPECT_FALSE(SIMULATION::repair_set.Contains(kWall)) << "full hit points end the repair";

  Region(MESSAGE(95).Id(kWall));
  SIMULATION::StopRepair();
  EXPECT_EQ(Sent(*region_), std::vector<std::string>{MESSAGE(96).Id(kWall)});
  Region(MESSAGE(96).Id(kWall));
  EXPECT_FALSE(SIMULATION::repair_set.Contains(kWall));
  Region(MESSAGE(96).Id(kWall));
  EXPECT_TRUE(log_->Contains(" not found in repair set"));
  SIMULATION::selection.Empty();
}

// Entering the nerve center abandons a placement and turns the view to the camp; another
// player's entry needs its ghost.
TEST_F(PlacementTest, EnteringTheNerveCenterEndsThePlacementAndTakesThePlayerIn) {
  ArriveWithWall();
  SIMULATION::CreateBuildProxy(VECTOR4D(3050.0, -1980.0, 0.0, 1.0), KV_OBJECT_ID(), KV_OBJECT_ID(), 0);
  ASSERT_EQ(SIMULATION::command_mode, 2);
  Region(MESSAGE(43).Id(kPlayer).Id(kDepot));
  EXPECT_EQ(SIMULATION::command_mode, 1);
  EXPECT_EQ(SIMULATION::saved_command_mode, 2);
  EXPECT_FALSE(SIMULATION::build_proxy);
  EXPECT_EQ(wall_->_is_proxy, 0);
  EXPECT_TRUE(SIMULATION::nerve_center_set.Contains(kPlayer));
  EXPECT_NE(std::find(hooks_.calls.begin(), hooks_.calls.end(), "EnterNerveCenter"), hooks_.calls.end());
  Region(MESSAGE(43).Id(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 4321)).Id(kDepot));
  EXPECT_TRUE(log_->Contains("ERROR ghost unresolved"));
  SIMULATION::nerve_center_set.Empty();
}

}  // namespace

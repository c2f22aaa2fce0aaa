// Paddock tracking in the per-frame steps of the local player and of rovers: a building's paddock
// box takes the player in and lets it out once nothing touches it; a rover enters the paddock of
// the one building it touches and leaves it likewise; the rover's timing lines while the region
// logs its performance.
#include <gtest/gtest.h>

#include "building_world.h"
#include "support/log_capture.h"

namespace {

using building_test::BuildingPrototype;
using building_test::BuildingWorld;

constexpr uint16_t kShop = 24601;  // a wall with a paddock box east of its solid block
constexpr double kShopX = 10000.0, kShopY = 10000.0;

// A small body of the object's own: one solid 40 x 40 x 100 box, placed where the object stands.
void GiveBody(BuildingWorld& world, KV_JITTER& object) {
  auto* box = new COLLISION_BOX;
  box->Init(VECTOR4D(-20, -20, 0, 1), VECTOR4D(20, 20, 100, 1), true, 0);
  object.body.AddBox(box);
  world.collision.Place(object.body, object.position);
}

void MoveTo(KV_JITTER& object, double x, double y) {
  object.position.x = x;
  object.position.y = y;
  object.body.SetTransform(object.position);
}

struct PaddockWorld : BuildingWorld {
  PaddockWorld() {
    BuildingPrototype(kShop, "wall", 10, 200, 0.0f, 0.0f, 0.0f, {{{150, -100, 0}, {450, 100, 200}, 1, 0}});
    shop = Place(1, kShop, kShopX, kShopY, 0, 0.0f, &shop_ref);
  }
  ~PaddockWorld() {
    if (shop) shop->_paddock_objects.Empty();
    for (KV_REFERENCE* ref : {&player_ref, &rover_ref})
      if (auto* object = dynamic_cast<KV_JITTER*>(ref->Get())) object->paddock = nullptr;
  }
  // Where the paddock box lies in the world, whatever the model's offset.
  VECTOR4D PaddockCentre() const {
    for (COLLISION_BOX* box = shop->body.boxes; box; box = box->nextInBody)
      if (box->kind == 1)
        return VECTOR4D((box->WorldMin(0) + box->WorldMax(0)) / 2, (box->WorldMin(1) + box->WorldMax(1)) / 2, 0, 1);
    return VECTOR4D(0, 0, 0, 0);
  }
  KV_PLAYER* Player() {
    auto* p = dynamic_cast<KV_PLAYER*>(Make(OBJECT_TYPE_PLAYER, 42, &player_ref));
    p->built_in = 1;
    p->position = VECTOR4D(0, 0, terrain.GetHeight(0, 0), 1);
    p->SetState(KV_OBJECT_BASE::kResolved);
    GiveBody(*this, *p);
    return p;
  }
  KV_ROVER* Rover() {
    auto* r = dynamic_cast<KV_ROVER*>(Make(OBJECT_TYPE_ROVER, 7, &rover_ref));
    r->built_in = 1;
    r->_Container = region_ref.GetId();
    r->position = VECTOR4D(0, 0, terrain.GetHeight(0, 0), 1);
    r->SetState(KV_OBJECT_BASE::kResolved);
    GiveBody(*this, *r);
    return r;
  }

  KV_REFERENCE shop_ref, player_ref, rover_ref;
  KV_BUILDING* shop = nullptr;
};

TEST(PaddockTracking, ThePlayerEntersThroughThePaddockBoxAndLeavesWhenNothingTouchesIt) {
  PaddockWorld w;
  ASSERT_NE(w.shop->body.context, nullptr) << "the building's body is not placed";
  const VECTOR4D centre = w.PaddockCentre();
  ASSERT_EQ(centre.w, 1.0) << "the building has no paddock box";
  KV_PLAYER* p = w.Player();

  // Far from the building: nothing touches, no paddock.
  p->StepMotion(0.05);
  EXPECT_FALSE(p->paddock);

  // Standing in the paddock box: in the paddock, and the building lists the player.
  MoveTo(*p, centre.x, centre.y);
  p->StepMotion(0.05);
  EXPECT_EQ(p->paddock.GetId(), w.shop->GetId());
  EXPECT_TRUE(w.shop->_paddock_objects.Contains(p->GetId()));
  // Staying there asks nothing more.
  p->StepMotion(0.05);
  EXPECT_EQ(w.shop->_paddock_objects.Size(), 1u);

  // Out in the open again: the building lets the player go.
  MoveTo(*p, 0, 0);
  p->StepMotion(0.05);
  EXPECT_FALSE(p->paddock);
  EXPECT_FALSE(w.shop->_paddock_objects.Contains(p->GetId()));
}

TEST(PaddockTracking, ThePlayerIgnoresSolidBoxesAndKeepsAPaddockThatIsNoBuilding) {
  PaddockWorld w;
  KV_PLAYER* p = w.Player();
  // Against the building's solid block only: touching, but no paddock box.
  MoveTo(*p, w.shop->body.position.x, w.shop->body.position.y);
  p->StepMotion(0.05);
  EXPECT_FALSE(p->paddock);
  EXPECT_TRUE(w.shop->_paddock_objects.IsEmpty());

  // A paddock reference that names something other than a building is logged and kept.
  test_support::LogCapture log;
  KV_ROVER* stray = w.Rover();
  MoveTo(*stray, -20000, -20000);
  MoveTo(*p, 0, 0);
  p->paddock = w.rover_ref;
  p->StepMotion(0.05);
  EXPECT_TRUE(log.Contains("ERROR!!! _paddock points to ID(rover:7)"));
  EXPECT_EQ(p->paddock.GetId(), stray->GetId());
}

TEST(PaddockTracking, ARoverEntersThePaddockOfTheBuildingItTouchesAndLeavesIt) {
  PaddockWorld w;
  KV_ROVER* r = w.Rover();
  const VECTOR4D centre = w.PaddockCentre();
  MoveTo(*r, centre.x, centre.y);
  r->TrackPaddock();
  EXPECT_EQ(r->paddock.GetId(), w.shop->GetId());
  EXPECT_TRUE(w.shop->_paddock_objects.Contains(r->GetId()));

  MoveTo(*r, 0, 0);
  r->TrackPaddock();
  EXPECT_FALSE(r->paddock);
  EXPECT_TRUE(w.shop->_paddock_objects.IsEmpty());

  // A paddock that is no building is logged and let go all the same.
  test_support::LogCapture log;
  r->paddock = w.player_ref;
  KV_PLAYER* p = w.Player();
  MoveTo(*p, -20000, 20000);
  r->paddock = w.player_ref;
  r->TrackPaddock();
  EXPECT_TRUE(log.Contains("ERROR!!! _paddock points to object ID(player:42)"));
  EXPECT_FALSE(r->paddock);
}

TEST(PaddockTracking, TheRoversUpdateTracksItsPaddockAndTimesItWhileTheRegionLogs) {
  PaddockWorld w;
  KV_ROVER* r = w.Rover();
  const VECTOR4D centre = w.PaddockCentre();
  MoveTo(*r, centre.x, centre.y);
  test_support::LogCapture log;
  r->Update(0.05);
  EXPECT_EQ(r->paddock.GetId(), w.shop->GetId());
  EXPECT_FALSE(log.Contains("CheckOverlap for ")) << "no timing while the region does not log";

  w.region()->perf_log = 1;
  r->Update(0.05);
  EXPECT_TRUE(log.Contains("CheckOverlap for ID(rover:7) took : "));
  r->built_in = 0;
  r->Update(0.05);
  EXPECT_TRUE(log.Contains("PERF_LOG: ID(rover:7) not built."));
  w.region()->perf_log = 0;
  r->built_in = 1;
}

}  // namespace

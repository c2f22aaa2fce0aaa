// The scene's line of sight over a small collision fixture: flat ground at 1500 (the height map of
// seed 0), a local player at the origin and objects standing on the ground with boxes 40 wide and
// 100 high.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "korvan_datatype/object_dictionary.h"
#include "korvan_scene/scene.h"
#include "korvan_scene/terrain.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/rover.h"

namespace {

constexpr double kGround = 1500.0;

template <typename T>
KV_OBJECT_BASE* Create() {
  return new T;
}

bool RejectArgument(KV_JITTER* object, void* argument) { return object != argument; }

class LineOfSightTest : public ::testing::Test {
 protected:
  LineOfSightTest() {
    factory.Register(OBJECT_TYPE_PLAYER, &Create<KV_PLAYER>);
    factory.Register(OBJECT_TYPE_ROVER, &Create<KV_ROVER>);
    factory.Register(OBJECT_TYPE_BUILDING, &Create<KV_BUILDING>);
    collision.Init(-80000, 80000, -80000, 80000, 64, 64);
    scene.SetCollisionContext(&collision);
    auto* terrain = new TERRAIN;
    terrain->heightMap.Generate(0, 0, 0);  // flat
    scene.SetTerrain(terrain);
    local_player = Make(OBJECT_TYPE_PLAYER, 1, 0, 0);
  }
  ~LineOfSightTest() override {
    for (KV_REFERENCE& held : objects) AsJitter(held)->body.Unlink();
    local_player = KV_REFERENCE();
    objects.clear();
  }

  // A built object standing on the ground at (x, y) with its box in the collision context.
  KV_JITTER* Make(uint16_t type, uint32_t number, double x, double y, uint8_t kind = 0, double bottom = 0.0) {
    objects.push_back(dictionary.FindOrCreate(KV_OBJECT_ID(type, number)));
    auto* object = AsJitter(objects.back());
    object->position = VECTOR4D(x, y, kGround, 1.0);
    object->built_in = 1;
    if (auto* building = dynamic_cast<KV_BUILDING*>(object)) building->_building_type = kind;
    if (type != OBJECT_TYPE_PLAYER) {
      auto* box = new COLLISION_BOX;
      box->Init(VECTOR4D(-20, -20, bottom, 1), VECTOR4D(20, 20, 100, 1), true, 0);
      object->body.AddBox(box);
      collision.Place(object->body, object->position);
    }
    return object;
  }

  struct Answer {
    bool hit;
    KV_JITTER* object;
    VECTOR4D point;
  };
  Answer Look(const VECTOR4D& start, const VECTOR4D& end, BEAM_FILTER filter = nullptr, void* data = nullptr) {
    KV_REFERENCE object;
    VECTOR4D point(-1, -1, -1, 7);
    // Through the interface the game code reaches the scene by.
    SCENE_BASE& base = scene;
    const bool hit = base.LineOfSight(start, end, filter, data, object, point);
    return {hit, AsJitter(object), point};
  }

  OBJECT_FACTORY factory;
  OBJECT_DICTIONARY dictionary{&factory};
  COLLISION_CONTEXT collision;
  SCENE scene;
  std::vector<KV_REFERENCE> objects;
};

// Downhill from (0, 0, 1600) to (10000, 0, 1400): the segment goes below the ground at x = 5000.
TEST_F(LineOfSightTest, TheNearerOfObjectAndGroundIsAnswered) {
  const VECTOR4D start(0, 0, 1600, 1), end(10000, 0, 1400, 1);
  KV_JITTER* nearRover = Make(OBJECT_TYPE_ROVER, 2, 3000, 0);
  // The beam meets the box's near face x = 2980 (its width widens boxes only across the beam) at
  // height 1540.4.
  const Answer near = Look(start, end);
  ASSERT_TRUE(near.hit);
  EXPECT_EQ(near.object, nearRover);
  EXPECT_NEAR(near.point.x, 2980.0, 0.01);
  EXPECT_NEAR(near.point.y, 0.0, 1e-9);
  EXPECT_NEAR(near.point.z, 1600.0 - near.point.x / 50.0, 1e-6);
  EXPECT_EQ(near.point.w, 7.0) << "only x, y and z are written";

  // Passed over by the filter, the near rover leaves one behind the hill, whose box reaches down
  // into the ground where the beam meets it (x = 7980, z = 1440.4); the ground at x = 5000 is
  // nearer and empties the object: the fractions multiply, 0.798 × 5000 / 7980 = 0.5.
  Make(OBJECT_TYPE_ROVER, 3, 8000, 0, 0, -200.0);
  const Answer far = Look(start, end, &RejectArgument, nearRover);
  ASSERT_TRUE(far.hit);
  EXPECT_EQ(far.object, nullptr);
  EXPECT_NEAR(far.point.x, 5000.0, 2.0);
  EXPECT_NEAR(far.point.y, 0.0, 1e-9);
  EXPECT_EQ(far.point.z, kGround) << "the ground's own height there";
}

TEST_F(LineOfSightTest, ASegmentThatHitsNothingLeavesTheOutputsAlone) {
  Make(OBJECT_TYPE_ROVER, 2, 3000, 5000);
  KV_REFERENCE object = objects.front();
  VECTOR4D point(1, 2, 3, 4);
  EXPECT_FALSE(scene.LineOfSight(VECTOR4D(0, 0, 2000, 1), VECTOR4D(10000, 0, 2000, 1), nullptr, nullptr, object, point));
  EXPECT_EQ(object.Get(), objects.front().Get());
  EXPECT_EQ(point.x, 1.0);
  EXPECT_EQ(point.y, 2.0);
  EXPECT_EQ(point.z, 3.0);
  EXPECT_EQ(point.w, 4.0);
}

// A long level segment 100 beside the objects' centres and 150 above the ground: the 1-wide beam
// misses every box, the 300-wide beam reaches them. What it finds counts when the object's point
// 100 above it lies within |start - C| / √20 of the beam's contact C.
TEST_F(LineOfSightTest, TheWideBeamPicksNearbyUnitsBesideTheSegment) {
  const VECTOR4D start(-20000, 100, 1650, 1), end(20000, 100, 1650, 1);
  struct Case {
    const char* name;
    uint16_t type;
    double x, y;
    uint8_t kind;
    bool built;
    bool found;
  };
  const Case cases[] = {
      {"rover at 600", OBJECT_TYPE_ROVER, 600, 0, 0, true, true},
      {"rover at 400", OBJECT_TYPE_ROVER, 400, 0, 0, true, false},
      // max + min / 2 = 360 + 140 = 500, though the true distance is 456: not too near.
      {"rover at (360, 280)", OBJECT_TYPE_ROVER, 360, 280, 0, true, true},
      {"unbuilt rover", OBJECT_TYPE_ROVER, 600, 0, 0, false, false},
      {"turret", OBJECT_TYPE_BUILDING, 600, 0, BUILDING_TURRET, true, true},
      {"chaos turret", OBJECT_TYPE_BUILDING, 600, 0, BUILDING_CHAOS_TURRET, true, true},
      {"wall", OBJECT_TYPE_BUILDING, 600, 0, BUILDING_WALL, true, false},
  };
  uint32_t number = 10;
  for (const Case& c : cases) {
    KV_JITTER* object = Make(c.type, number++, c.x, c.y, c.kind);
    object->built_in = c.built ? 1 : 0;
    const Answer answer = Look(start, end);
    EXPECT_EQ(answer.hit, c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(answer.object, object) << c.name;
      EXPECT_EQ(answer.point.x, c.x) << c.name;
      EXPECT_EQ(answer.point.y, c.y) << c.name;
      EXPECT_EQ(answer.point.z, kGround + 100.0) << c.name;
    }
    object->body.Unlink();
  }
}

TEST_F(LineOfSightTest, TheWidePassAsksTheCallersFilterAndTheCursorsFlag) {
  const VECTOR4D start(-20000, 100, 1650, 1), end(20000, 100, 1650, 1);
  KV_JITTER* rover = Make(OBJECT_TYPE_ROVER, 2, 600, 0);
  EXPECT_FALSE(Look(start, end, &RejectArgument, rover).hit);
  ASSERT_TRUE(Look(start, end).hit);
  // With the flag cleared only the ground can be hit: this segment stays above it.
  scene.SetWidePickFlag([] { return false; });
  EXPECT_FALSE(Look(start, end).hit);
  const Answer ground = Look(VECTOR4D(-20000, 100, 1650, 1), VECTOR4D(20000, 100, 1350, 1));
  ASSERT_TRUE(ground.hit);
  EXPECT_EQ(ground.object, nullptr);
  EXPECT_NEAR(ground.point.x, 0.0, 2.0);
  EXPECT_EQ(ground.point.z, kGround);
}

TEST_F(LineOfSightTest, WithoutTerrainOrCollisionNothingIsHit) {
  Make(OBJECT_TYPE_ROVER, 2, 3000, 0);
  scene.SetTerrain(nullptr);
  scene.SetCollisionContext(nullptr);
  EXPECT_FALSE(Look(VECTOR4D(0, 0, 2000, 1), VECTOR4D(10000, 0, 1000, 1)).hit);
}

}  // namespace

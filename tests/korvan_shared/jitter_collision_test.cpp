// Collision bodies of playfield objects, their collision filter and the falling motion of loose
// objects.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "korvan_shared/engine_mesh.h"
#include "korvan_shared/heightmap.h"
#include "jitter_world.h"
#include "support/log_capture.h"

namespace {

using jitter_test::Box;
using jitter_test::RecordingSounds;
using jitter_test::SetGeometry;
using jitter_test::World;


// The two boxes together span x from -10 to 10, y from -20 to 20 and z from 0 to 50. The expected
// height is the 50 of the z span, and the radius of 15 is the mean of the half widths 10 and 20.
// The build height expected here is 100 more than the height.
TEST(JitterCollision, ABuiltObjectTakesItsPrototypesBoxes) {
  PROTOTYPE* p = FindOrCreatePrototype(4301);
  SetGeometry(p, {Box{{-10, -20, 0}, {0, 0, 30}}, Box{{0, 0, 10}, {10, 20, 50}}});
  World world;
  KV_REFERENCE r;
  KV_JITTER* object = world.Make(OBJECT_TYPE_WEAPON, 1, &r);
  object->built_in = 1;
  object->prototype = p;
  EXPECT_TRUE(object->LoadCollision());
  EXPECT_EQ(object->height, 50.0f);
  EXPECT_EQ(object->radius, 15.0f);
  EXPECT_EQ(object->GetHeight(), 50.0f);
  EXPECT_EQ(object->GetBuildHeight(), 150.0f);
  int boxes = 0;
  for (COLLISION_BOX* box = object->body.boxes; box; box = box->nextInBody) ++boxes;
  EXPECT_EQ(boxes, 2);
  // Loading again replaces the boxes.
  EXPECT_TRUE(object->LoadCollision());
  // The count starts again from zero, so a body that kept its old boxes next to the new ones would
  // show 4 here instead of 2.
  boxes = 0;
  for (COLLISION_BOX* box = object->body.boxes; box; box = box->nextInBody) ++boxes;
  EXPECT_EQ(boxes, 2);
}

// Three ways to have no usable geometry: no prototype, a prototype without geometry and one with a
// damaged header. Each must make LoadCollision return false and leave nothing of an earlier size
// behind.
TEST(JitterCollision, ABuiltObjectWithoutGeometryHasAnEmptyBody) {
  PROTOTYPE* bare = FindOrCreatePrototype(4302);
  PROTOTYPE* bad = FindOrCreatePrototype(4303);
  SetGeometry(bad, {Box{{0, 0, 0}, {1, 1, 1}}});
  bad->geometry[4] = 'X';  // not a box section
  World world;
  // The cast gives the null entry the same type as the other two; a bare nullptr would keep the
  // compiler from deducing one element type for the list.
  for (PROTOTYPE* p : {static_cast<PROTOTYPE*>(nullptr), bare, bad}) {
    SCOPED_TRACE(p ? p->model_id : 0);
    KV_REFERENCE r;
    KV_JITTER* object = world.Make(OBJECT_TYPE_WEAPON, 2, &r);
    object->built_in = 1;
    object->prototype = p;
    // The sizes start at 7 so that the zeros expected below prove a reset and not just untouched
    // defaults.
    object->height = object->radius = 7.0f;
    // The capture lives for one pass of the loop, so a message logged for one prototype cannot
    // satisfy the check for the next.
    test_support::LogCapture log;
    EXPECT_FALSE(object->LoadCollision());
    EXPECT_EQ(object->body.boxes, nullptr);
    EXPECT_EQ(object->height, 0.0f);
    EXPECT_EQ(object->radius, 0.0f);
    if (p == bad) {
      EXPECT_TRUE(log.Contains(") : Bad collision box header\n"));
    } else {
      EXPECT_TRUE(log.Contains("jitter.cpp("));
      EXPECT_TRUE(log.Contains(") : ID(weapon:2) error loading collision data from smsh file\n"));
    }
  }
}

// While built_in is unset, the boxes come from the prototype of kGenericModel and not from the
// object's own. The test takes that prototype through three states: absent, present without
// geometry, and loaded.
TEST(JitterCollision, UnbuiltObjectsShareTheGenericGeometry) {
  World world;
  KV_REFERENCE r;
  KV_JITTER* object = world.Make(OBJECT_TYPE_WEAPON, 3, &r);
  object->prototype = FindOrCreatePrototype(4302);  // its own prototype has no geometry
  // Prototypes are found by id through free functions and not through the World, so another test
  // in the same process may already have created the generic one. The absent state is therefore
  // checked only when it really holds.
  if (!FindPrototype(KV_JITTER::kGenericModel)) {
    test_support::LogCapture log;
    EXPECT_FALSE(object->LoadCollision());
    EXPECT_TRUE(log.Contains(") : jitter prototype was not able to be loaded\n"));
  }
  PROTOTYPE* generic = FindOrCreatePrototype(KV_JITTER::kGenericModel);
  // Brings the prototype to the empty state whatever an earlier test left in it. The pointer and
  // the length are cleared together, so that neither describes the freed block.
  std::free(generic->geometry);
  generic->geometry = nullptr;
  generic->geometry_length = 0;
  {
    test_support::LogCapture log;
    EXPECT_FALSE(object->LoadCollision());
    EXPECT_TRUE(log.Contains(") : ID(weapon:3) error loading collision data from jitter.smsh file\n"));
  }
  // A box 16 wide, 16 deep and 16 high: the height is 16 and the radius is the half width 8.
  SetGeometry(generic, {Box{{-8, -8, 0}, {8, 8, 16}}});
  EXPECT_TRUE(object->LoadCollision());
  EXPECT_EQ(object->height, 16.0f);
  EXPECT_EQ(object->radius, 8.0f);
}

// A mesh hierarchy for the engine's mesh queries.
struct FakeMesh {
  // The lowest x, y and z come first, then the highest, so the sixth number is the top that the
  // tests compare.
  float corners[6];
  int32_t polygons;
  std::vector<FakeMesh*> children;
  FakeMesh* parent = nullptr;
  // Makes the sibling query for this mesh return an error, while its other queries still work.
  bool failing_sibling = false;
};

// A geMesh pointer made here is just a handle for a FakeMesh. It has to go back through AsFake
// before anything is read from it, as the queries of FakeEngine do.
geMesh* AsMesh(FakeMesh* mesh) { return reinterpret_cast<geMesh*>(mesh); }
FakeMesh* AsFake(geMesh* mesh) { return reinterpret_cast<FakeMesh*>(mesh); }

// Installs mesh queries over FakeMesh for the life of the object.
struct FakeEngine {
  FakeEngine() {
    ENGINE_MESH_CALLS& calls = EngineMeshCalls();
    // A nonzero result means failure throughout these queries. For a null mesh they return before
    // writing, so the caller's output keeps its old value.
    calls.geGetMeshWorldBoxCorners = [](geMesh* mesh, geMesh*, float corners[6]) -> int32_t {
      if (!mesh) return 6;
      std::copy(AsFake(mesh)->corners, AsFake(mesh)->corners + 6, corners);
      return 0;
    };
    calls.geGetMeshNumPolygons = [](geMesh* mesh, int32_t* count) -> int32_t {
      if (!mesh) return 6;
      *count = AsFake(mesh)->polygons;
      return 0;
    };
    calls.geGetMeshFirstChild = [](geMesh* mesh, geMesh** child) -> int32_t {
      if (!mesh) return 6;
      *child = AsFake(mesh)->children.empty() ? nullptr : AsMesh(AsFake(mesh)->children.front());
      return 0;
    };
    // Siblings are not stored: the query looks the mesh up in its parent's list and answers the
    // entry after it. A mesh without a parent, such as the root, and the last child both succeed
    // with a null sibling. The forced failure returns before the output is written.
    calls.geGetMeshNextSibling = [](geMesh* mesh, geMesh** sibling) -> int32_t {
      FakeMesh* m = AsFake(mesh);
      if (!m) return 6;
      if (m->failing_sibling) return 1;
      *sibling = nullptr;
      if (!m->parent) return 0;
      auto& list = m->parent->children;
      // Comparing i + 1 with the size keeps list[i + 1] in range and also copes with an empty
      // list, where size() - 1 would wrap around to a huge number.
      for (size_t i = 0; i + 1 < list.size(); ++i)
        if (list[i] == m) *sibling = AsMesh(list[i + 1]);
      return 0;
    };
  }
  // Puts back a default table, not the one that was there before, so two FakeEngine objects must
  // not overlap in time.
  ~FakeEngine() { EngineMeshCalls() = ENGINE_MESH_CALLS{}; }
};

// Sets both directions of the link, because the first-child query reads children while the sibling
// query reads parent. The order of the list is the order in which the walk meets the siblings.
void Adopt(FakeMesh* parent, std::initializer_list<FakeMesh*> children) {
  for (FakeMesh* child : children) {
    child->parent = parent;
    parent->children.push_back(child);
  }
}

// The top (max z) of every box of the body, in body order.
std::vector<float> Tops(const COLLISION_BODY& body) {
  std::vector<float> tops;
  for (COLLISION_BOX* box = body.boxes; box; box = box->nextInBody) tops.push_back(box->max[2]);
  return tops;
}

// The root holds low and empty, low holds high, and empty holds deep. Root and empty have no
// polygons and give no box, yet their children are still visited. The walk goes down before it
// goes sideways, which gives low, high, deep, and adding at the front turns the tops into 40, 150,
// 30.
TEST(JitterCollision, ModelsGiveOneBoxPerMeshWithPolygons) {
  FakeMesh root{{-50, -50, 0, 50, 50, 200}, 0, {}};
  FakeMesh low{{0, 0, 0, 10, 10, 30}, 12, {}};
  FakeMesh high{{0, 0, 0, 10, 10, 150}, 4, {}};
  FakeMesh empty{{0, 0, 0, 1, 1, 1}, 0, {}};
  FakeMesh deep{{5, 5, 5, 6, 6, 40}, 1, {}};
  Adopt(&root, {&low, &empty});
  Adopt(&low, {&high});
  Adopt(&empty, {&deep});

  World world;
  // A plain playfield object: buildings build their boxes by part name.
  world.factory.Register(OBJECT_TYPE_LOCAL, &jitter_test::Create<KV_JITTER>);
  KV_REFERENCE r;
  KV_JITTER* object = world.Make(OBJECT_TYPE_LOCAL, 1, &r);
  object->BuildCollisionFromModel(AsMesh(&root));
  EXPECT_EQ(object->body.boxes, nullptr);  // no engine installed: no mesh can be read

  FakeEngine engine;
  object->BuildCollisionFromModel(AsMesh(&root));
  // Boxes are added at the front: low, high, deep were added in that order.
  EXPECT_EQ(Tops(object->body), (std::vector<float>{40, 150, 30}));
  // Building from a model fills the body but does not derive the height from it, unlike
  // LoadCollision.
  EXPECT_EQ(object->height, 0.0f);

  object->body.Clear();
  // Tops below 100 are raised to it, so 40 and 30 both become 100, while 150 stays as it is.
  object->built_in = 1;  // a built object's low boxes reach 100
  object->BuildCollisionFromModel(AsMesh(&root));
  EXPECT_EQ(Tops(object->body), (std::vector<float>{100, 150, 100}));

  // A failing sibling query ends the walk over that level.
  object->body.Clear();
  // The walk reaches high as a child of low before it asks for low's sibling. The failure then
  // hides empty and with it deep, which leaves the boxes of high and low.
  low.failing_sibling = true;
  object->BuildCollisionFromModel(AsMesh(&root));
  EXPECT_EQ(Tops(object->body), (std::vector<float>{150, 100}));
}

// Each row sets up one pair and asks the filter from the side of self. Neighbouring rows differ in
// few fields, so they show which one decides: two bodies in the air pass through each other when
// self is a weapon, but collide when self is a projectile.
TEST(JitterCollision, TheFilterFollowsBuiltStateMotionAndType) {
  World world;
  struct Case {
    const char* name;
    uint16_t self_type;
    bool self_built, self_on_ground;
    uint16_t other_type;
    bool other_built, other_on_ground, other_moving, other_is_owner;
    bool collide;
  } cases[] = {
      {"unbuilt weapon, built rover", OBJECT_TYPE_WEAPON, false, true, OBJECT_TYPE_ROVER, true, true, false, false, true},
      {"unbuilt weapon, built armor", OBJECT_TYPE_WEAPON, false, true, OBJECT_TYPE_ARMOR, true, true, false, false, false},
      {"unbuilt weapon, unbuilt rover", OBJECT_TYPE_WEAPON, false, true, OBJECT_TYPE_ROVER, false, true, false, false, false},
      {"unbuilt gear, built rock", OBJECT_TYPE_GEAR, false, true, OBJECT_TYPE_ROCK, true, true, true, false, true},
      {"unbuilt gear, built transium", OBJECT_TYPE_GEAR, false, true, OBJECT_TYPE_TRANSIUM, true, true, false, false, false},
      {"built, its owner", OBJECT_TYPE_WEAPON, true, true, OBJECT_TYPE_BUILDING, true, true, false, true, false},
      {"built in the air, moving", OBJECT_TYPE_WEAPON, true, false, OBJECT_TYPE_ROVER, true, true, true, false, false},
      {"built, resting building", OBJECT_TYPE_WEAPON, true, true, OBJECT_TYPE_BUILDING, true, true, false, false, true},
      {"built, both in the air", OBJECT_TYPE_WEAPON, true, false, OBJECT_TYPE_BUILDING, true, false, false, false, false},
      {"projectile, both in the air", OBJECT_TYPE_PROJECTILE, true, false, OBJECT_TYPE_BUILDING, true, false, false, false, true},
      {"transium, resting transium", OBJECT_TYPE_TRANSIUM, true, true, OBJECT_TYPE_TRANSIUM, true, true, false, false, false},
      {"transium, resting gear", OBJECT_TYPE_TRANSIUM, true, true, OBJECT_TYPE_GEAR, true, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KV_REFERENCE a, b;
    KV_JITTER* self = world.Make(c.self_type, 1, &a);
    KV_JITTER* other = world.Make(c.other_type, 2, &b);
    self->built_in = c.self_built;
    self->onGround = c.self_on_ground;
    other->built_in = c.other_built;
    other->onGround = c.other_on_ground;
    other->velocity = c.other_moving ? VECTOR4D(5, 0, 0, 1) : VECTOR4D(0, 0, 0, 1);
    // Every row writes the owner, with an empty id where the other object is not the owner, so the
    // owner rule applies just in the row meant for it.
    self->_Owner = c.other_is_owner ? other->GetId() : KV_OBJECT_ID();
    EXPECT_EQ(KV_JITTER::ShouldCollideWith(self, other), c.collide);
  }
  // At rest means exactly (0, 0, 0) with w 1.
  KV_REFERENCE a, b;
  KV_JITTER* self = world.Make(OBJECT_TYPE_WEAPON, 1, &a);
  KV_JITTER* other = world.Make(OBJECT_TYPE_BUILDING, 2, &b);
  self->built_in = other->built_in = 1;
  other->velocity = VECTOR4D(0, 0, 0, 0);
  EXPECT_FALSE(KV_JITTER::ShouldCollideWith(self, other));
}

// A playfield with a collision context, a flat terrain at height 100 and a current region.
struct Playfield : World {
  COLLISION_CONTEXT collision;
  HEIGHTMAP terrain;
  KV_REFERENCE region;
  // The context receives the addresses of members of this struct, so a Playfield has to stay where
  // it was constructed and must not be copied.
  Playfield() {
    collision.Init(-2000, 2000, -2000, 2000, 8, 8);
    context.collision_context = &collision;
    terrain.Generate(0, 0, 0);
    for (auto& patch : terrain.patches) patch[15] = 100.0f;  // the constant term of each patch
    context.height_map = &terrain;
    // A landing object takes the current region as its owner, so the landing test expects this id
    // afterwards.
    region = dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_REGION, 7));
    context.current_region = region;
  }
  // A loose object with a small box, placed in the collision context.
  KV_JITTER* Loose(uint16_t type, uint32_t number, const VECTOR4D& at, KV_REFERENCE* holder) {
    // The object comes back unbuilt; tests that need a built one set built_in themselves. Its box
    // reaches 5 units from the centre in each direction, which enters into the stopping distances
    // further down.
    KV_JITTER* object = Make(type, number, holder);
    auto* box = new COLLISION_BOX;
    box->Init(VECTOR4D(-5, -5, -5, 1), VECTOR4D(5, 5, 5, 1), true, 0);
    object->body.AddBox(box);
    // The object and its body each keep a position of their own, so both are set to the same point
    // before the first step.
    object->position = at;
    collision.Place(object->body, at);
    return object;
  }
};

TEST(JitterFall, AnObjectWithoutForwardSpeedDoesNotMove) {
  Playfield field;
  RecordingSounds sounds;
  KV_REFERENCE r;
  KV_JITTER* object = field.Loose(OBJECT_TYPE_GEAR, 1, VECTOR4D(0, 0, 20, 1), &r);
  object->onGround = 0;
  object->velocity = VECTOR4D(0, 0, -300, 1);
  // Adding a full turn to -π/2 gives 1.5π. The wrap is expected even though this step moves
  // nothing.
  object->orientation.y = -std::numbers::pi / 2;
  EXPECT_EQ(object->IntegrateStep(0.1), nullptr);
  EXPECT_EQ(object->position.z, 20.0);  // below the terrain, falling, and yet not landed
  EXPECT_EQ(object->onGround, 0);
  EXPECT_TRUE(sounds.effects.empty());
  EXPECT_DOUBLE_EQ(object->orientation.y, 1.5 * std::numbers::pi);  // the heading is brought into [0, 2π)
}

TEST(JitterFall, AFallingObjectLandsFiveUnitsAboveTheTerrain) {
  Playfield field;
  // Confirms the premise of the numbers below: with terrain at 100, the resting height is 100 + 5
  // = 105.
  ASSERT_EQ(field.terrain.GetHeight(300, 0), 100.0);
  RecordingSounds sounds;
  KV_REFERENCE r;
  KV_JITTER* object = field.Loose(OBJECT_TYPE_WEAPON, 2, VECTOR4D(300, 0, 400, 1), &r);
  object->built_in = 1;
  object->hoverOffset = 12.0f;
  object->onGround = 0;
  // The forward speed matters: without it a step would not move the object at all, and it would
  // hang at 400. The terrain is flat, so the drift along x does not change where it lands.
  object->velocity = VECTOR4D(40, 0, 0, 1);
  object->spinRate = VECTOR4D(0.1, 0.2, 0.3, 1);
  object->displayOrientation = VECTOR4D(1, 2, 3, 1);
  object->_Owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 4);

  double lowest_in_flight = 1e9;
  int steps = 0;
  // The limit of 100 steps, 5 seconds of motion, stops the loop if the object does not land. The
  // landing step is counted in steps as well but adds no spin, which is why the orientation check
  // further down uses steps - 1.
  for (; steps < 100 && !object->onGround; ++steps) {
    object->IntegrateStep(0.05);
    if (!object->onGround) lowest_in_flight = std::min(lowest_in_flight, object->position.z);
  }
  ASSERT_EQ(object->onGround, 1);
  EXPECT_GE(lowest_in_flight, 55.0);  // it falls on until it is below 55
  EXPECT_EQ(object->position.z, 105.0);
  EXPECT_EQ(object->body.position.z, 105.0);
  EXPECT_EQ(object->velocity.x, 0.0);
  EXPECT_EQ(object->velocity.z, 0.0);
  EXPECT_EQ(object->velocity.w, 1.0);
  EXPECT_EQ(object->hoverOffset, 0.0f);
  // The player that owned the object in flight loses it to the current region on landing.
  EXPECT_EQ(object->GetOwnerId(), KV_OBJECT_ID(OBJECT_TYPE_REGION, 7));
  // The displayed spin, once per step in the air, becomes the orientation.
  EXPECT_DOUBLE_EQ(object->orientation.x, 1 + 0.1 * (steps - 1));
  ASSERT_EQ(sounds.effects, std::vector<int>{KV_JITTER::kLandingSound});
  EXPECT_EQ(sounds.effect_positions[0].z, 105.0);

  // At rest it stays where it is.
  EXPECT_EQ(object->IntegrateStep(0.05), nullptr);
  EXPECT_EQ(object->position.z, 105.0);
}

// In 0.1 s a speed of 100 covers 10 units. The step clears the speed after using it, so the second
// step leaves x at 10.
TEST(JitterFall, AnUnbuiltObjectSlidingOnTheGroundStopsAfterItsStep) {
  Playfield field;
  KV_REFERENCE r;
  KV_JITTER* object = field.Loose(OBJECT_TYPE_GEAR, 3, VECTOR4D(0, 0, 105, 1), &r);
  object->velocity = VECTOR4D(100, 0, 0, 1);
  object->IntegrateStep(0.1);
  EXPECT_DOUBLE_EQ(object->position.x, 10.0);
  EXPECT_EQ(object->velocity.x, 0.0);
  object->IntegrateStep(0.1);
  EXPECT_DOUBLE_EQ(object->position.x, 10.0);
}

// A built object flying at a wall of a resting building with heading h.
struct Bounce {
  // Members are destroyed in reverse order, so with field declared first both references are
  // released while the world still exists.
  Playfield field;
  KV_REFERENCE wall_ref, flyer_ref;
  KV_JITTER* wall;
  KV_JITTER* flyer;
  COLLISION_BODY* hit = nullptr;
  explicit Bounce(double heading) {
    wall = field.Make(OBJECT_TYPE_BUILDING, 10, &wall_ref);
    wall->built_in = 1;
    auto* box = new COLLISION_BOX;
    // The wall is 20 thick and centred at x 100, so its near face is at 90. The flyer's box
    // reaches 5 ahead of its centre, which stops the centre at 85.
    box->Init(VECTOR4D(-10, -1000, -1000, 1), VECTOR4D(10, 1000, 1000, 1), true, 0);
    wall->body.AddBox(box);
    field.collision.Place(wall->body, VECTOR4D(100, 0, 500, 1));
    flyer = field.Loose(OBJECT_TYPE_WEAPON, 11, VECTOR4D(50, 0, 500, 1), &flyer_ref);
    flyer->built_in = 1;
    flyer->onGround = 0;
    flyer->velocity = VECTOR4D(200, 0, 0, 1);
    flyer->orientation.y = heading;
    // Without the wall this step would cover 200 * 0.25 = 50 units, more than the 35 to the
    // contact point, so the hit falls within the step.
    hit = flyer->IntegrateStep(0.25);
  }
  // The velocity is kept relative to the heading, so its sign alone does not tell the direction in
  // the playfield. With heading π - 0.5 and a forward speed of 197.5 the result is about -173,
  // away from the wall.
  double WorldVelocityX() const {
    return flyer->velocity.x * std::cos(flyer->orientation.y) + flyer->velocity.y * std::sin(flyer->orientation.y);
  }
};

TEST(JitterFall, AFallingObjectBouncesOffAWall) {
  {
    SCOPED_TRACE("heading 0");
    Bounce b(0.0);
    EXPECT_EQ(b.hit, &b.wall->body);
    EXPECT_NEAR(b.flyer->position.x, 85.0, 0.01);  // stopped at the wall's face
    EXPECT_DOUBLE_EQ(b.flyer->orientation.y, std::numbers::pi);
    EXPECT_DOUBLE_EQ(b.flyer->velocity.x, -200.0 - 2.5);  // negated, then slowed by 10/s
    EXPECT_GT(b.flyer->velocity.z, 0.0);                  // the fall turned upwards
    EXPECT_GT(b.WorldVelocityX(), 0.0);                   // still moving towards the wall
  }
  {
    SCOPED_TRACE("heading 0.5");
    Bounce b(0.5);
    EXPECT_EQ(b.hit, &b.wall->body);
    // The heading is mirrored at the wall, from 0.5 to π - 0.5, while the forward speed keeps its
    // sign and loses 10 * 0.25 = 2.5.
    EXPECT_DOUBLE_EQ(b.flyer->orientation.y, std::numbers::pi - 0.5);
    EXPECT_DOUBLE_EQ(b.flyer->velocity.x, 200.0 - 2.5);
    EXPECT_LT(b.WorldVelocityX(), 0.0);  // reflected away from the wall
    EXPECT_GT(b.flyer->position.y, 0.0);
  }
}

}  // namespace

namespace {

// Both bodies are centred on the same point, so the flyer overlaps the wall before it moves. The
// step still reports the wall as hit, but heading and fall keep their direction.
TEST(JitterFall, StartingInsideAnotherBodyEndsTheMoveWhereTheSweepLeftIt) {
  Playfield field;
  KV_REFERENCE wall_ref, flyer_ref;
  KV_JITTER* wall = field.Make(OBJECT_TYPE_BUILDING, 10, &wall_ref);
  wall->built_in = 1;
  auto* box = new COLLISION_BOX;
  box->Init(VECTOR4D(-50, -50, -50, 1), VECTOR4D(50, 50, 50, 1), true, 0);
  wall->body.AddBox(box);
  field.collision.Place(wall->body, VECTOR4D(0, 0, 500, 1));
  KV_JITTER* flyer = field.Loose(OBJECT_TYPE_WEAPON, 11, VECTOR4D(0, 0, 500, 1), &flyer_ref);
  flyer->built_in = 1;
  flyer->onGround = 0;
  flyer->velocity = VECTOR4D(200, 0, -10, 1);
  EXPECT_EQ(flyer->IntegrateStep(0.25), &wall->body);
  EXPECT_EQ(flyer->position.x, flyer->body.position.x);
  EXPECT_EQ(flyer->orientation.y, 0.0);     // no bounce
  EXPECT_LT(flyer->velocity.z, 0.0);        // still falling
  EXPECT_EQ(flyer->velocity.x, 200 - 2.5);  // slowed in the air, not reversed
}

}  // namespace

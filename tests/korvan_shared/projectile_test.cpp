// Projectiles: launch speeds, homing, the terrain, range and flight time, impacts, the collision
// filter, and the gear a projectile sets down where it lands.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "firing_world.h"
#include "korvan_shared/gear.h"
#include "support/log_capture.h"

using firing_test::Carrier;
using firing_test::FiringWorld;
using firing_test::kGround;

namespace {

// The owner that Fly gives every projectile. The filter test builds a real rover with this same
// type and number, so the projectile meets its own shooter there.
const KV_OBJECT_ID kShooter(OBJECT_TYPE_ROVER, 3);

// Flies single projectiles through a FiringWorld. A test calls Fly, sets fields that Launch reads,
// such as movement or the target, then Launch, and then drives the flight with Update or Predict.
// Whatever Launch itself sets, such as velocity, gravityFactor and rangeLimit, can be replaced
// only after it.
struct ProjectileWorld : FiringWorld {
  // A resolved projectile of the kind at the point, launched along (pitch, heading).
  KV_PROJECTILE* Fly(uint32_t number, uint8_t kind, uint16_t range, const VECTOR4D& at, uint16_t model = 0) {
    auto* p = Object<KV_PROJECTILE>(OBJECT_TYPE_PROJECTILE, number);
    // Model and position go in before OnResolved because resolution already uses them: the trails
    // test finds the tracking trail of its model in the scene before the first Update.
    p->SetState(KV_OBJECT_BASE::kUnresolved);
    p->_Model = model;
    p->position = at;
    p->OnResolved();
    p->SetState(KV_OBJECT_BASE::kResolved);
    p->range = range;
    // The kind occupies the upper four bits, so it ranges from 0 to 15; kind 8 is stored as 0x80
    // with the lower bits zero.
    p->kindByte = static_cast<uint8_t>(kind << 4);
    p->_Owner = kShooter;
    return p;
  }
  // Angles are in radians. Heading 0 points along +x, and a positive pitch points down, so π/2
  // drops the projectile straight to the ground. With the last three arguments left out, nothing
  // is carried.
  void Launch(KV_PROJECTILE* p, double pitch, double heading, const KV_OBJECT_ID& carried = KV_OBJECT_ID(),
              uint8_t gearType = 0, KV_REFERENCE gear = KV_REFERENCE()) {
    p->Launch(VECTOR4D(pitch, heading, 0.0, 1.0), carried, gearType, gear);
  }
  // Retirement shows as the id's entry in the context's removal set. The object itself can still
  // be read afterwards, which the tests rely on.
  bool Removed(const KV_JITTER* object) { return context.removal_set.Contains(object->GetId()); }
};

// Launch picks one of several speed formulas by kind. Kinds 9 and 2 share the ballistic one:
// √(98000 × 10) = √980000 ≈ 989.95. Kind 8 gets 40 × 100 × 0.25 = 1000 and no gravity. The range
// limit is range × 100 whatever the kind.
TEST(ProjectileLaunch, SpeedAndGravityByKind) {
  const struct {
    uint8_t kind;
    uint16_t range;
    uint16_t movement;
    double speed;
    double gravity;
  } cases[] = {
      {9, 10, 0, 989.9494936611665, 1.0},  // √(98000 × 10)
      {2, 10, 0, 989.9494936611665, 1.0},
      {8, 40, 0, 1000.0, 0.0},             // range × 100 × 0.25
      {15, 10, 0, 400.0, 1.0},             // range × 50 × 0.8: the aim point (none: 0) is 3000 below
      {0, 10, 3, 300.0, 0.0},              // movement × 100
      {4, 10, 0xfffe, -200.0, 0.0},        // movement is signed
  };
  for (const auto& c : cases) {
    ProjectileWorld world;
    KV_PROJECTILE* p = world.Fly(1, c.kind, c.range, VECTOR4D(0, 0, 3000, 1));
    // Must be set before Launch, which turns it into the speed. As a signed 16-bit value 0xfffe is
    // -2, so that shot flies backwards at 200.
    p->movement = c.movement;
    world.Launch(p, 0.0, std::numbers::pi / 2);
    // Heading π/2 points along +y.
    EXPECT_NEAR(p->velocity.y, c.speed, 1e-6) << int{c.kind};
    EXPECT_NEAR(p->velocity.x, 0.0, 1e-9);
    EXPECT_EQ(p->gravityFactor, c.gravity) << int{c.kind};
    EXPECT_EQ(p->rangeLimit, c.range * 100.0);
  }
}

// Launch rewrites the owner when it is a player other than the local one: the type becomes ghost,
// while the other two parts of the id, 9 and 2, are kept.
TEST(ProjectileLaunch, AnotherPlayersShotBelongsToItsGhost) {
  ProjectileWorld world;
  KV_PROJECTILE* p = world.Fly(1, 0, 10, VECTOR4D(0, 0, 3000, 1));
  p->_Owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 9, 2);
  world.Launch(p, 0.0, 0.0);
  EXPECT_EQ(p->_Owner, KV_OBJECT_ID(OBJECT_TYPE_GHOST, 9, 2));

  KV_REFERENCE me = world.dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 5));
  // The global decides whose shot this is, so it has to name player 5 before the second Launch;
  // that owner then stays a player.
  local_player = me;
  KV_PROJECTILE* mine = world.Fly(2, 0, 10, VECTOR4D(0, 0, 3000, 1));
  mine->_Owner = me.GetId();
  world.Launch(mine, 0.0, 0.0);
  EXPECT_EQ(mine->_Owner, me.GetId());
}

// ---------------------------------------------------------------------------------------------
// Homing

TEST(ProjectileHoming, UnsteeredForTheFirstHalfThenDrawnToTheAimPoint) {
  ProjectileWorld world;
  auto* target = world.Object<Carrier>(OBJECT_TYPE_ROVER, 50);
  target->position = VECTOR4D(10000.0, 0.0, 5000.0, 1.0);
  KV_PROJECTILE* p = world.Fly(1, 8, 40, VECTOR4D(0, 0, 5000, 1));
  // Launch measures the distance to the target, so the target must be known first. Here 10000
  // along x gives a squared distance of 1e8, the yardstick for the steering stages below.
  p->targetId = target->GetId();
  world.Launch(p, 0.0, 0.0);
  EXPECT_DOUBLE_EQ(p->initialDistanceSq, 1e8);

  // 0.75 of the distance left: d² = 0.5625 of the first: no steering.
  p->position.x = 2500.0;
  // 7500² is 5.625e7, still above half of 1e8, so the projectile keeps its course.
  p->Predict(0.01);
  EXPECT_DOUBLE_EQ(p->acceleration.x, 0.0);
  // Just inside √0.5 of the distance: drawn toward the aim point.
  p->position.x = 10000.0 - 7000.0;
  p->velocity = VECTOR4D(1000.0, 0.0, 0.0, 1.0);
  p->Predict(0.01);
  // 7000² is 4.9e7, just below half. In this stage the acceleration is the plain offset; the
  // velocity of 1000 is not subtracted.
  EXPECT_DOUBLE_EQ(p->acceleration.x, 7000.0);
  // Inside half the distance: ten times the offset, less the velocity.
  p->position.x = 10000.0 - 4000.0;
  // Set again because the last stage subtracts the velocity, so the expected value depends on it.
  // 4000² is 1.6e7, below a quarter of 1e8.
  p->velocity = VECTOR4D(1000.0, 0.0, 0.0, 1.0);
  p->Predict(0.01);
  EXPECT_DOUBLE_EQ(p->acceleration.x, 40000.0 - 1000.0);
}

// Below 100 above the ground a homing projectile is pushed up by 100 for each unit missing: at 25
// that is 75 × 100 = 7500. The zero time step reads the acceleration at exactly this height.
TEST(ProjectileHoming, ClimbsAwayFromTheTerrain) {
  ProjectileWorld world;
  KV_PROJECTILE* p = world.Fly(1, 8, 40, VECTOR4D(0, 0, kGround + 25.0, 1));
  world.Launch(p, 0.0, 0.0);
  p->Predict(0.0);
  EXPECT_DOUBLE_EQ(p->acceleration.z, (100.0 - 25.0) * 100.0);
}

TEST(ProjectileHoming, IsSpentAfterTenSecondsOfFlight) {
  ProjectileWorld world;
  KV_PROJECTILE* p = world.Fly(1, 8, 40, VECTOR4D(0, 0, 8000, 1));
  world.Launch(p, 0.0, 0.0);
  // Range 40 sets a limit of 4000, which the launch speed of 1000 would use up in four seconds.
  p->rangeLimit = 1e9;  // only the flight time ends it
  // Twenty steps of 0.5 add up to exactly 10.0. The projectile survives that moment, since only a
  // flight time beyond ten seconds ends it, as the next step does.
  for (int i = 0; i < 20; ++i) p->Update(0.5);
  EXPECT_EQ(p->_HitPoints, 1);
  EXPECT_FLOAT_EQ(p->flightTime, 10.0f);
  p->Update(0.5);
  EXPECT_EQ(p->_HitPoints, 0);
}

TEST(ProjectileHoming, FliesOnStraightWhenItsTargetHasGone) {
  ProjectileWorld world;
  KV_PROJECTILE* p = world.Fly(1, 8, 40, VECTOR4D(0, 0, 8000, 1));
  {
    // This scope holds the target's only lasting reference. The projectile must remember its
    // target by id and not keep it alive, or the target would outlive the block.
    KV_REFERENCE target = world.dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 60));
    target->SetState(KV_OBJECT_BASE::kResolved);
    AsJitter(target)->built_in = 1;
    AsJitter(target)->position = VECTOR4D(0.0, 30000.0, 8000.0, 1.0);
    p->SetTarget(target);
    world.Launch(p, 0.0, std::numbers::pi / 2);
    p->Update(0.5);
    p->Update(0.5);
    // Still there after 0.9 s: the aim point follows it (no offset).
    AsJitter(target)->position.x = 123.0;
    p->Update(0.1);
    EXPECT_DOUBLE_EQ(p->aimPoint.x, 123.0);
    EXPECT_FALSE(p->targetId.IsEmpty());
  }
  // The target's last reference went: the dictionary deleted it.
  ASSERT_FALSE(world.dictionary.Find(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 60)));
  p->Update(0.1);
  // The lost target clears the id, and the flight goes on along the launch heading. The aim
  // point's last x of 123 no longer pulls it sideways, and it is not spent.
  EXPECT_TRUE(p->targetId.IsEmpty());
  EXPECT_NEAR(p->velocity.x, 0.0, 1e-9);
  EXPECT_NEAR(p->velocity.y, 4000.0, 1e-9);  // range × 100 along the heading
  EXPECT_EQ(p->_HitPoints, 1);
}

// ---------------------------------------------------------------------------------------------
// Terrain, range and flight

TEST(ProjectileTerrain, AGroundHitIsPlacedJustBeforeTheGround) {
  ProjectileWorld world;
  // Straight down at 200 units a second from 100 above the ground: the step crosses it at t = 0.5.
  KV_PROJECTILE* p = world.Fly(1, 0, 10, VECTOR4D(0, 0, kGround + 100.0, 1));
  // Gives a speed of 2 × 100 = 200.
  p->movement = 2;
  world.Launch(p, std::numbers::pi / 2, 0.0);
  p->Update(1.0);
  // The hit is set back by 0.01 s, from 0.5 to 0.49. The projectile has fallen 98 of the 100 units
  // and rests 2 above the ground, not in it.
  EXPECT_NEAR(p->position.z, kGround + 100.0 - 200.0 * 0.49, 1e-3);
  EXPECT_EQ(p->_HitPoints, 0);
}

TEST(ProjectileTerrain, ABallisticBouncerBouncesOffTheGround) {
  ProjectileWorld world;
  KV_PROJECTILE* p = world.Fly(1, 2, 10, VECTOR4D(0, 0, kGround + 100.0, 1));
  world.Launch(p, 0.0, 0.0);
  // Launch gives this kind a gravity factor of 1 and a level velocity. Both are replaced
  // afterwards, so the step is a plain vertical fall of 200.
  p->gravityFactor = 0.0;
  p->velocity = VECTOR4D(0.0, 0.0, -200.0, 1.0);
  p->Update(1.0);
  EXPECT_EQ(p->_HitPoints, 1);
  EXPECT_NEAR(p->velocity.z, -200.0 + 0.36 * 200.0, 1e-4);  // the flat ground's normal is +z
}

// For (300, 400) the estimate is 400 + 150 = 550, where the true length is 500. Signs are dropped
// first, so (-400, 300) gives the same.
TEST(ProjectileFlight, TravelIsEstimatedInTheHorizontalPlane) {
  // The larger of the two moves plus half the smaller; height does not count.
  const struct {
    double dx, dy, travelled;
  } cases[] = {{200.0, 400.0, 500.0}, {300.0, 400.0, 550.0}, {-400.0, 300.0, 550.0}, {0.0, -80.0, 80.0}};
  for (const auto& c : cases) {
    ProjectileWorld world;
    KV_PROJECTILE* p = world.Fly(1, 0, 100, VECTOR4D(0, 0, 8000, 1));
    world.Launch(p, 0.0, 0.0);
    // Kind 0 has no gravity, so this velocity holds through both steps and the second adds the
    // same amount again. Range 100 puts the limit at 10000, far beyond either total.
    p->velocity = VECTOR4D(c.dx, c.dy, 50.0, 1.0);
    p->Update(1.0);
    EXPECT_DOUBLE_EQ(p->travelled, c.travelled) << c.dx << " " << c.dy;
    p->Update(1.0);
    EXPECT_DOUBLE_EQ(p->travelled, 2 * c.travelled) << c.dx << " " << c.dy;
  }
}

// Past its range a projectile ends in one of three ways: it is retired silently with its hit point
// left, it is spent and explodes before being retired, or it simply flies on. For kind 7, scan
// decides between the first two.
TEST(ProjectileFlight, TheEndOfTheRangeByKind) {
  const struct {
    uint8_t kind;
    uint16_t scan;
    bool spent;
    bool retired;
  } cases[] = {
      {1, 0, false, true}, {3, 0, false, true}, {5, 0, false, true}, {6, 0, false, true},  // silent ends
      {7, 0, false, true}, {7, 1, true, true},                                              // blast or not
      {4, 0, true, true},  {2, 0, true, true},  {8, 0, true, true},                         // spent
      {0, 0, false, false}, {12, 0, false, false},                                          // fly on
  };
  for (const auto& c : cases) {
    ProjectileWorld world;
    KV_PROJECTILE* p = world.Fly(1, c.kind, 1, VECTOR4D(0, 0, 8000, 1));
    world.Launch(p, 0.0, 0.0);
    p->scan = c.scan;
    p->gravityFactor = 0.0;
    // Range 1 gives a limit of 100, and this step covers 150.
    p->velocity = VECTOR4D(150.0, 0.0, 0.0, 1.0);  // beyond the range of 100 in one step
    p->Update(1.0);
    EXPECT_EQ(p->_HitPoints == 0, c.spent) << int{c.kind};
    EXPECT_EQ(world.Removed(p), c.retired) << int{c.kind};
    // Only a spent projectile explodes.
    bool exploded = false;
    // A started sound of kind 3 counts as the explosion.
    for (const auto& s : world.sounds.started) exploded |= s.kind == 3;
    EXPECT_EQ(exploded, c.spent) << int{c.kind};
  }
}

// A spent projectile stays in the world for its prototype's impact duration. With 0, the update
// that spends it also retires it; with 2, it outlasts that update and one step of 0.5, and the
// second such step retires it.
TEST(ProjectileImpact, LingersForItsImpactDuration) {
  PROTOTYPE* brief = firing_test::Prototype(16601);
  brief->impact_duration = 0;
  PROTOTYPE* lasting = firing_test::Prototype(16602);
  lasting->impact_duration = 2;
  lasting->Set("fx_impact", "blast_fx");
  lasting->Set("fx_air_impact", "air_blast_fx");

  ProjectileWorld world;
  // Kind 4 is spent at the end of its range, so covering 150 against a limit of 100 triggers the
  // impact without any obstacle.
  KV_PROJECTILE* now = world.Fly(1, 4, 1, VECTOR4D(0, 0, 8000, 1), 16601);
  world.Launch(now, 0.0, 0.0);
  now->velocity = VECTOR4D(150.0, 0.0, 0.0, 1.0);
  now->Update(1.0);
  EXPECT_EQ(now->_HitPoints, 0);
  EXPECT_TRUE(world.Removed(now));

  KV_PROJECTILE* later = world.Fly(2, 4, 1, VECTOR4D(0, 0, 8000, 1), 16602);
  world.Launch(later, 0.0, 0.0);
  later->velocity = VECTOR4D(150.0, 0.0, 0.0, 1.0);
  later->Update(1.0);
  EXPECT_FALSE(world.Removed(later));
  later->Update(0.5);
  EXPECT_FALSE(world.Removed(later));
  later->Update(0.5);
  EXPECT_TRUE(world.Removed(later));
  // High above the ground the air impact shows, once.
  int air = 0, ground = 0;
  // The effects are counted after the lingering steps too, so an impact shown again on a later
  // update would raise the count above 1.
  for (const auto& fx : world.scene.effects) {
    air += fx->name == "air_blast_fx";
    ground += fx->name == "blast_fx";
  }
  EXPECT_EQ(air, 1);
  EXPECT_EQ(ground, 0);
}

// The step would end at 59990 + 100 = 60090. The position is held at the edge, 60000, the
// projectile is spent, and one force field event is reported with the side it left by.
TEST(ProjectileFlight, ThePlayfieldEdgeSpendsIt) {
  ProjectileWorld world;
  KV_PROJECTILE* p = world.Fly(1, 0, 100, VECTOR4D(59990.0, 0, 8000, 1));
  world.Launch(p, 0.0, 0.0);
  p->velocity = VECTOR4D(100.0, 0.0, 0.0, 1.0);
  p->Update(1.0);
  EXPECT_EQ(p->_HitPoints, 0);
  ASSERT_EQ(world.services.force_field.size(), 1u);
  EXPECT_NE(world.services.force_field[0].limitCode, LIMITED_POSITION::kInside);
  EXPECT_DOUBLE_EQ(p->position.x, 60000.0);
}

TEST(ProjectileFlight, TrailsPointAlongTheFlight) {
  PROTOTYPE* proto = firing_test::Prototype(16603);
  proto->Set("fx_trail", "smoke_fx");
  proto->Set("fx_tracking_trail", "streak_fx");
  ProjectileWorld world;
  KV_PROJECTILE* p = world.Fly(1, 0, 100, VECTOR4D(0, 0, 8000, 1), 16603);
  world.Launch(p, 0.0, 0.0);
  p->velocity = VECTOR4D(0.0, 30.0, 40.0, 1.0);
  ASSERT_EQ(world.scene.effects.size(), 1u);  // the tracking trail, made at resolution
  // The ordinary trail appears only with this update, and the same update gives both trails their
  // direction: (0, 30, 40) has length 50, so the unit vector is (0, 0.6, 0.8).
  p->Update(1.0);
  ASSERT_EQ(world.scene.effects.size(), 2u);
  for (const auto& fx : world.scene.effects) {
    ASSERT_EQ(fx->directions.size(), 1u) << fx->name;
    EXPECT_NEAR(fx->directions[0].y, 0.6, 1e-9);
    EXPECT_NEAR(fx->directions[0].z, 0.8, 1e-9);
  }
}

// ---------------------------------------------------------------------------------------------
// Collision

TEST(ProjectileCollision, TheFilter) {
  ProjectileWorld world;
  KV_PROJECTILE* p = world.Fly(1, 0, 10, VECTOR4D(0, 0, 8000, 1));
  auto* owner = world.Object<Carrier>(OBJECT_TYPE_ROVER, 3);
  // Built, so the refusal at the end can only come from its being the projectile's owner; another
  // built rover collides.
  owner->built_in = 1;
  const struct {
    uint16_t type;
    uint8_t built;
    bool collides;
  } cases[] = {
      {OBJECT_TYPE_BUILDING, 1, true}, {OBJECT_TYPE_BUILDING, 0, false}, {OBJECT_TYPE_ROVER, 1, true},
      {OBJECT_TYPE_ROVER, 0, false},   {OBJECT_TYPE_PLAYER, 0, false},   {OBJECT_TYPE_GHOST, 1, true},
      {OBJECT_TYPE_PROJECTILE, 1, false}, {OBJECT_TYPE_ROCK, 0, true},   {OBJECT_TYPE_WEAPON, 0, true},
  };
  uint32_t number = 100;
  for (const auto& c : cases) {
    KV_REFERENCE r;
    // The reference keeps the new object alive while the filter looks at it.
    KV_JITTER* other = world.Make(c.type, ++number, &r);
    other->built_in = c.built;
    EXPECT_EQ(KV_PROJECTILE::ProjectileCollisionFilter(p, other), c.collides) << c.type << " " << int{c.built};
  }
  EXPECT_FALSE(KV_PROJECTILE::ProjectileCollisionFilter(p, owner));
}

// A rover standing at x = 1000 with a box of ±100 and height 200.
Carrier* RoverInTheWay(ProjectileWorld& world, float radius) {
  auto* rover = world.Object<Carrier>(OBJECT_TYPE_ROVER, 70);
  rover->built_in = 1;
  rover->radius_value = radius;
  rover->position = VECTOR4D(1000.0, 0.0, kGround, 1.0);
  auto* box = new COLLISION_BOX;
  // The corners are relative to the rover's position, so in the world the box spans x from 900 to
  // 1100, and from the ground to 200 above it. Shots flying 50 above the ground run into it.
  box->Init(VECTOR4D(-100, -100, 0, 1), VECTOR4D(100, 100, 200, 1), true, 0);
  rover->body.AddBox(box);
  // Comes last, as the body needs its box and the rover its position before it is placed in the
  // collision world.
  world.collision.Place(rover->body, rover->position);
  return rover;
}

TEST(ProjectileCollision, HittingAnObjectSpendsTheProjectile) {
  ProjectileWorld world;
  RoverInTheWay(world, 200.0f);
  KV_PROJECTILE* p = world.Fly(1, 0, 100, VECTOR4D(0, 0, kGround + 50.0, 1));
  // At 2000 a second one step would carry the projectile from 0 right through the box, so the hit
  // has to be found along the path, not at its end.
  p->movement = 20;
  world.Launch(p, 0.0, 0.0);
  p->Update(1.0);
  EXPECT_EQ(p->_HitPoints, 0);
  // It stops short of the box's near face at 900.
  EXPECT_LT(p->position.x, 900.0);
}

// The carried gear does not drop where the flight stopped, before x = 900, but on the far side of
// the rover: 700 from its centre, at 1000 + 700 = 1700, and down on the ground. It takes over the
// projectile's model, is no longer built, and belongs to the region as both container and owner.
TEST(ProjectileCollision, AThrownMasherLandsBesideTheRoverItHit) {
  ProjectileWorld world;
  test_support::LogCapture log;
  Carrier* rover = RoverInTheWay(world, 200.0f);
  auto* gear = world.Object<KV_GEAR>(OBJECT_TYPE_GEAR, 80);
  KV_PROJECTILE* p = world.Fly(1, 0, 100, VECTOR4D(0, 0, kGround + 50.0, 1));
  p->movement = 20;
  p->_Model = 612;
  world.Launch(p, 0.0, 0.0, gear->GetId(), KV_GEAR::kMasher, KV_REFERENCE(gear));
  p->Update(1.0);
  EXPECT_EQ(p->_HitPoints, 0);
  // Spent with no impact duration: retired at once, and the gear is set down where it landed.
  EXPECT_TRUE(world.Removed(p));
  EXPECT_NEAR(std::hypot(gear->position.x - rover->position.x, gear->position.y - rover->position.y), 700.0, 1e-6);
  EXPECT_NEAR(gear->position.x, 1700.0, 1e-6);
  EXPECT_DOUBLE_EQ(gear->position.z, kGround);
  EXPECT_EQ(gear->_Model, 612);
  EXPECT_EQ(gear->built_in, 0);
  EXPECT_EQ(gear->_Container, firing_test::kRegion);
  EXPECT_EQ(gear->_Owner, firing_test::kRegion);
  EXPECT_EQ(gear->GetState(), KV_OBJECT_BASE::kResolved);
  EXPECT_TRUE(world.Region()->objects.Contains(gear->GetId()));
  EXPECT_TRUE(log.Contains("GEAR: regenerating gear ID(gear:80) as a jitter at <1700, 0, "));
  // Once the gear is set down, the projectile lets go of its reference.
  EXPECT_FALSE(p->carrier);
}

// ---------------------------------------------------------------------------------------------
// Mines

// A proximity mine falling onto the ground 100 below.
KV_PROJECTILE* FallingMine(ProjectileWorld& world, KV_GEAR* gear) {
  // At 200 a second the mine reaches the ground after half of a one-second step. Its x of 300 is
  // off the centre of the grid square, which makes the later move to 500 visible.
  KV_PROJECTILE* p = world.Fly(1, 0, 10, VECTOR4D(300, 400, kGround + 100.0, 1));
  p->movement = 2;
  p->_Model = 777;
  p->_Corporation = 3;
  world.Launch(p, std::numbers::pi / 2, 0.0, gear->GetId(), KV_GEAR::kProximityMine, KV_REFERENCE(gear));
  return p;
}

// Landing turns the carried gear into a building with the gear's number, owner and corporation
// coming from the projectile. Unlike an ordinary ground hit, which stops just above, the building
// stands exactly on the ground.
TEST(ProjectileMine, AMineLandsAsABuildingOfTheGearsNumber) {
  ProjectileWorld world;
  auto* gear = world.Object<KV_GEAR>(OBJECT_TYPE_GEAR, 90);
  KV_PROJECTILE* p = FallingMine(world, gear);
  p->Update(1.0);
  KV_REFERENCE found = world.dictionary.Find(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 90));
  auto* mine = dynamic_cast<KV_BUILDING*>(found.Get());
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->_maskless, 14);
  EXPECT_EQ(mine->built_in, 1);
  EXPECT_EQ(mine->_HitPoints, 1);
  EXPECT_EQ(mine->_Model, 777);
  EXPECT_EQ(mine->_Owner, kShooter);
  EXPECT_EQ(mine->_Corporation, 3);
  EXPECT_DOUBLE_EQ(mine->position.z, kGround);
  EXPECT_NEAR(mine->position.x, 500.0, 1e-6) << "the building stands on the centre of its grid square";
  EXPECT_EQ(mine->GetState(), KV_OBJECT_BASE::kResolved);
  EXPECT_TRUE(world.Region()->objects.Contains(mine->GetId()));
  // The carried id now names the building instead of the gear, and the projectile is retired
  // without being spent.
  EXPECT_EQ(p->carriedId, mine->GetId());
  EXPECT_TRUE(world.Removed(p));
  // No impact: the projectile was not spent.
  EXPECT_EQ(p->_HitPoints, 1);
}

TEST(ProjectileMine, AMineNeverTakesOverABuildingThatHasTheGearsNumber) {
  ProjectileWorld world;
  auto* gear = world.Object<KV_GEAR>(OBJECT_TYPE_GEAR, 90);
  // Ids combine type and number, so gear 90 and building 90 can exist side by side; the landing
  // mine would want the id that is already taken.
  auto* building = world.Object<KV_BUILDING>(OBJECT_TYPE_BUILDING, 90);
  building->position = VECTOR4D(-5000.0, 7000.0, 1600.0, 1.0);
  building->_Model = 200;
  building->_Owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 42);
  building->_HitPoints = 900;
  // With the gear's number in use, the mine takes its number from this global counter, so setting
  // it makes the new id predictable: building 4000.
  projectile_counter = 4000;
  KV_PROJECTILE* p = FallingMine(world, gear);
  p->Update(1.0);

  EXPECT_DOUBLE_EQ(building->position.x, -5000.0);
  EXPECT_EQ(building->_Model, 200);
  EXPECT_EQ(building->_Owner, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 42));
  EXPECT_EQ(building->_HitPoints, 900);
  // The untouched building keeps 0 here, where a landed mine has 14.
  EXPECT_EQ(building->_maskless, 0);
  // The mine is an object of its own.
  KV_REFERENCE found = world.dictionary.Find(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 4000));
  auto* mine = dynamic_cast<KV_BUILDING*>(found.Get());
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->_maskless, 14);
  EXPECT_EQ(mine->_Model, 777);
  EXPECT_TRUE(world.Region()->objects.Contains(mine->GetId()));
}

}  // namespace

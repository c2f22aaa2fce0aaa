// Firing of playfield objects: the trigger and its messages, announced shots, repeating fire, the
// aim error, the line of fire and hostility.
#include <gtest/gtest.h>

#include <numbers>

#include "firing_world.h"
#include "platform/crt.h"
#include "support/log_capture.h"

using firing_test::Carrier;
using firing_test::FiringWorld;
using firing_test::kGround;

namespace {

constexpr double kUnit = std::numbers::pi / 80.0;

// The shooter has to be the first object made, since BeLocalPlayer takes keep.front() as its
// reference. Members are created in the order they are declared, so the weapon must stay below it.
struct ShooterWorld : FiringWorld {
  Carrier* shooter = Object<Carrier>(OBJECT_TYPE_PLAYER, 1);
  KV_WEAPON* weapon = Object<KV_WEAPON>(OBJECT_TYPE_WEAPON, 5);

  ShooterWorld() {
    // Hit points, the in-world mark and a resolved weapon are all conditions for firing; each is
    // taken away in turn in a later test.
    shooter->_HitPoints = 100;
    shooter->in_world = 1;
    shooter->position = VECTOR4D(100.0, 200.0, kGround, 1.0);
    shooter->height = 150.0f;
    shooter->equipped.Insert(KV_REFERENCE(weapon));
    weapon->_Container = shooter->GetId();
    weapon->transiumBurnRate = 6;
  }
  // The default region is one where firing is allowed. The shooter also becomes its own owner.
  void BeLocalPlayer(const KV_OBJECT_ID& region = KV_OBJECT_ID(OBJECT_TYPE_REGION, 7)) {
    local_player = keep.front();
    shooter->in_region_id = region;
    shooter->_Owner = shooter->GetId();
  }
};

// The firing message of the shooter: type byte, id word, id number.
std::vector<uint8_t> Message(uint8_t type) { return {type, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01}; }

TEST(FiringTrigger, PullingTwiceSendsOneStartMessage) {
  ShooterWorld world;
  world.BeLocalPlayer();
  world.shooter->PullTrigger();
  // The trigger is already held, so the second pull changes nothing and sends nothing.
  world.shooter->PullTrigger();
  ASSERT_EQ(world.services.sent.size(), 1u);
  EXPECT_EQ(world.services.sent[0], Message(129));
  EXPECT_EQ(world.shooter->triggerHeld, 1);
  EXPECT_EQ(world.shooter->firing, 1);
  // Pulling only starts the firing state; shots are counted when Fire or FireEffect runs.
  EXPECT_EQ(world.shooter->shots, 0);
  // This weapon is not hitscan, so letting go ends the firing even though no shot was made.
  world.shooter->ReleaseTrigger(false);
  ASSERT_EQ(world.services.sent.size(), 2u);
  EXPECT_EQ(world.services.sent[1], Message(22));
  EXPECT_EQ(world.shooter->firing, 0);
  // The firing sound stops.
  ASSERT_EQ(world.sounds.stopped.size(), 1u);
  EXPECT_EQ(world.sounds.stopped[0].kind, 1);
}

TEST(FiringTrigger, OnlyTheLocalPlayerInACampTellsTheServer) {
  const struct {
    KV_OBJECT_ID region;
    bool local;
    bool sends;
    bool fires;
  } cases[] = {
      {KV_OBJECT_ID(OBJECT_TYPE_REGION, 1000000), true, true, true},
      {KV_OBJECT_ID(OBJECT_TYPE_REGION, 1000001), true, false, false},  // a common area
      {KV_OBJECT_ID(OBJECT_TYPE_REGION, 5, 1), true, false, false},     // a tag makes it one too
      {KV_OBJECT_ID(OBJECT_TYPE_REGION, 5), false, false, true},         // another object
  };
  // Region number 1000000 is the last that still permits firing and 1000001 the first that does
  // not. The rover is not the local player, so it starts firing without a message. The trigger
  // counts as held in all cases, even where firing is refused.
  for (const auto& c : cases) {
    ShooterWorld world;
    world.BeLocalPlayer(c.region);
    Carrier* shooter = world.shooter;
    if (!c.local) shooter = world.Object<Carrier>(OBJECT_TYPE_ROVER, 9);
    shooter->PullTrigger();
    EXPECT_EQ(world.services.sent.size(), c.sends ? 1u : 0u) << c.region.number;
    EXPECT_EQ(shooter->firing, c.fires ? 1 : 0) << c.region.number;
    EXPECT_EQ(shooter->triggerHeld, 1);
  }
}

TEST(FiringTrigger, AHitscanWeaponReleasedBeforeItsFirstShotKeepsFiring) {
  ShooterWorld world;
  world.weapon->hitscan = 1;
  world.shooter->PullTrigger();
  // A quick tap would otherwise end the firing before its single shot was made, so the state
  // outlasts the trigger until a shot has been counted.
  world.shooter->ReleaseTrigger(false);
  EXPECT_EQ(world.shooter->triggerHeld, 0);
  EXPECT_EQ(world.shooter->firing, 1);
  // The next release after a shot ends it.
  world.shooter->shots = 1;
  world.shooter->ReleaseTrigger(false);
  EXPECT_EQ(world.shooter->firing, 0);
  // A forced release ends it at once.
  world.shooter->PullTrigger();
  world.shooter->ReleaseTrigger(true);
  EXPECT_EQ(world.shooter->firing, 0);
}

// ---------------------------------------------------------------------------------------------
// Announced shots

TEST(FiringFire, AShotWithoutAnAimFiresAlongXWithoutAccuracyOrMuzzleEffect) {
  PROTOTYPE* proto = firing_test::Prototype(16801);
  proto->Set("fx_muzzle", "flash_fx");
  ShooterWorld world;
  world.weapon->prototype = proto;
  world.shooter->accuracy = 5;
  world.shooter->InitGraphics("body.msh");
  const KV_OBJECT_ID id(OBJECT_TYPE_PROJECTILE, 4242);
  // An aim of zero in x, y and z means that none was given. The projectile then flies along x and
  // the shooter's accuracy of 5 is left out.
  world.shooter->Fire({id, VECTOR4D(0, 0, 0, 1), KV_OBJECT_ID(OBJECT_TYPE_ROVER, 8)});
  ASSERT_EQ(world.services.in_flight.size(), 1u);
  const KV_PROJECTILE* p = world.InFlight(0);
  EXPECT_EQ(p->GetId(), id);
  EXPECT_EQ(p->accuracy, 0);
  EXPECT_DOUBLE_EQ(p->orientation.x, 0.0);
  EXPECT_DOUBLE_EQ(p->orientation.y, 0.0);
  // The test gives the actor no muzzle point, so the start is worked out from the position and the
  // height of 150.
  EXPECT_DOUBLE_EQ(p->startPoint.z, kGround + 150.0);  // the muzzle: raised by the height
  EXPECT_EQ(p->targetId, KV_OBJECT_ID(OBJECT_TYPE_ROVER, 8));
  EXPECT_TRUE(world.scene.tracking.empty());
  EXPECT_EQ(world.shooter->shots, 1);
  ASSERT_EQ(world.sounds.started.size(), 1u);
  EXPECT_EQ(world.sounds.started[0].kind, 1);
}

TEST(FiringFire, AnAimedShotUsesTheAccuracyAndShowsTheMuzzleEffect) {
  PROTOTYPE* proto = firing_test::Prototype(16801);
  proto->Set("fx_muzzle", "flash_fx");
  const struct {
    uint16_t type;
    bool toggled;
    bool effect;
  } cases[] = {{OBJECT_TYPE_ROVER, false, true}, {OBJECT_TYPE_PLAYER, false, false}, {OBJECT_TYPE_PLAYER, true, true}};
  // Other objects show the muzzle effect regardless of the view, a player only when the view is
  // toggled. The projectile itself is the same in all three cases.
  for (const auto& c : cases) {
    ShooterWorld world;
    Carrier* shooter = world.shooter;
    if (c.type != OBJECT_TYPE_PLAYER) {
      shooter = world.Object<Carrier>(c.type, 9);
      shooter->_HitPoints = 10;
      shooter->equipped.Insert(KV_REFERENCE(world.weapon));
    }
    world.services.view_toggled = c.toggled;
    world.weapon->prototype = proto;
    shooter->accuracy = -4;
    shooter->InitGraphics("body.msh");
    auto* actor = dynamic_cast<jitter_test::RecordingActor*>(shooter->actor);
    // With a muzzle point on the actor, the shot starts there and not at the raised position.
    actor->has_muzzle = true;
    actor->muzzle = VECTOR4D(1.0, 2.0, 3.0, 0.0);
    shooter->Fire({KV_OBJECT_ID(), VECTOR4D(0.25, 1.0, 0.0, 1.0), KV_OBJECT_ID()});
    ASSERT_EQ(world.services.in_flight.size(), 1u);
    const KV_PROJECTILE* p = world.InFlight(0);
    EXPECT_EQ(p->accuracy, -4);
    EXPECT_DOUBLE_EQ(p->orientation.y, 1.0);
    EXPECT_DOUBLE_EQ(p->startPoint.x, 1.0);  // the actor's muzzle point
    EXPECT_DOUBLE_EQ(p->startPoint.z, 3.0);
    EXPECT_EQ(world.scene.tracking.size(), c.effect ? 1u : 0u) << c.type << " " << c.toggled;
    if (c.effect) {
      // The recorded entry joins the effect's name from the prototype and the point it is attached
      // to.
      EXPECT_EQ(world.scene.tracking[0], "flash_fx@muzzle");
      EXPECT_EQ(world.scene.tracking_owners[0], shooter->actor);
    }
  }
}

TEST(FiringFire, TheLocalPlayersShotIsPaidForAndAFailedPaymentEndsTheFiring) {
  ShooterWorld world;
  test_support::LogCapture log;
  world.BeLocalPlayer();
  world.shooter->purse = 100;
  world.shooter->PullTrigger();
  world.shooter->Fire({KV_OBJECT_ID(), VECTOR4D(0, 0, 0, 1), KV_OBJECT_ID()});
  // One shot costs the weapon's burn rate, 6.
  EXPECT_EQ(world.shooter->paid, std::vector<int32_t>{6});
  EXPECT_EQ(world.services.in_flight.size(), 1u);

  world.shooter->refuse_use = ERROR_INSUFFICIENT_TRANSIUM;
  // The refusal comes before the projectile is made, so the count stays at 1. The firing then ends
  // and the server gets the release message, although the trigger was not let go.
  world.shooter->Fire({KV_OBJECT_ID(), VECTOR4D(0, 0, 0, 1), KV_OBJECT_ID()});
  EXPECT_EQ(world.services.in_flight.size(), 1u);
  EXPECT_TRUE(log.Contains("ID(player:1) fire failed.  use transium returned 8"));
  EXPECT_EQ(world.shooter->firing, 0);
  EXPECT_EQ(world.services.sent.back(), Message(22));
}

TEST(FiringFire, NothingFiresWithoutHitPointsWithoutTheInWorldMarkOrWithoutAWeapon) {
  for (int variant = 0; variant < 3; ++variant) {
    ShooterWorld world;
    if (variant == 0) world.shooter->_HitPoints = 0;
    if (variant == 1) world.shooter->in_world = 0;
    if (variant == 2) world.weapon->SetState(KV_OBJECT_BASE::kUnresolved);
    // Both ways of firing share these conditions. A refused shot also leaves the shot count alone,
    // so it cannot satisfy the release rule of a hitscan weapon.
    world.shooter->Fire({KV_OBJECT_ID(), VECTOR4D(0, 0, 0, 1), KV_OBJECT_ID()});
    world.shooter->FireEffect({KV_REFERENCE(), VECTOR4D(0, 0, 0, 1), VECTOR4D(0, 0, 0, 1), KV_OBJECT_ID()});
    EXPECT_TRUE(world.services.in_flight.empty()) << variant;
    EXPECT_EQ(world.shooter->shots, 0) << variant;
  }
}

// ---------------------------------------------------------------------------------------------
// Repeating fire

TEST(FiringEffect, AVolleyGoesAheadWhateverThePaymentAndEndsWithTheTrigger) {
  ShooterWorld world;
  world.shooter->refuse_use = ERROR_INSUFFICIENT_TRANSIUM;
  world.weapon->bulletCount = 2;
  auto* target = world.Object<Carrier>(OBJECT_TYPE_ROVER, 30);
  world.shooter->PullTrigger();
  // The reference at the back of keep is the target just made. Unlike Fire, this call asks for
  // payment but ignores the refusal.
  world.shooter->FireEffect({world.keep.back(), VECTOR4D(0, 0.5, 0, 1), VECTOR4D(), KV_OBJECT_ID()});
  // The volley of two bullets is paid for once, not per bullet.
  EXPECT_EQ(world.shooter->paid, std::vector<int32_t>{6});
  ASSERT_EQ(world.services.in_flight.size(), 2u);
  EXPECT_EQ(world.InFlight(0)->targetId, target->GetId());
  EXPECT_EQ(world.shooter->firing, 1);
  // A shot after the trigger was let go ends the firing.
  world.shooter->triggerHeld = 0;
  // The last volley still leaves the weapon before the firing ends, which brings the projectiles
  // to 4. The shot count goes up by one per call, so it stands at 2.
  world.shooter->FireEffect({world.keep.back(), VECTOR4D(0, 0.5, 0, 1), VECTOR4D(), KV_OBJECT_ID()});
  EXPECT_EQ(world.shooter->firing, 0);
  EXPECT_EQ(world.services.in_flight.size(), 4u);
  EXPECT_EQ(world.shooter->shots, 2);
}

// ---------------------------------------------------------------------------------------------
// Aim, line of fire, hostility

TEST(FiringAim, TheAimErrorFollowsTheCombinedAccuracy) {
  const struct {
    int8_t own, weapon;
    double spread;
  } cases[] = {{10, 0, 0.0}, {4, 6, 0.0}, {0, 0, kUnit}, {-15, 0, 2.0 * kUnit}, {-10, 0, 2.0 * kUnit}, {3, 2, 0.5 * kUnit}};
  // The two accuracies are added and held at -10 from below. The spread is (10 - sum) / 10 units:
  // a sum of 10 gives none, 5 gives half, 0 gives one, and both -10 and -15 give two.
  for (const auto& c : cases) {
    ShooterWorld world;
    world.shooter->accuracy = c.own;
    world.weapon->accuracy = c.weapon;
    platform::crt_srand(5);
    const int r1 = platform::crt_rand() % 200 - 100;
    const int r2 = platform::crt_rand() % 200 - 100;
    // The draws are taken first with the same seed and the generator is then set back, so
    // ComputeAimError sees the same two numbers.
    platform::crt_srand(5);
    const VECTOR4D aim = world.shooter->ComputeAimError(VECTOR4D(1.0, 2.0, 3.0, 4.0));
    // The first draw moves y and the second x, each between -100 and 99. The factor for y is twice
    // that for x, so at one unit of spread x is off by up to kUnit and y by up to 2 * kUnit.
    EXPECT_NEAR(aim.x, 1.0 + r2 * 0.01 * c.spread, 1e-12) << int{c.own};
    EXPECT_NEAR(aim.y, 2.0 + r1 * 0.02 * c.spread, 1e-12) << int{c.own};
    EXPECT_EQ(aim.z, 3.0);
    EXPECT_EQ(aim.w, 4.0);
  }
}

TEST(FiringAim, TheLineOfFireIsFreeOrEndsInTheTarget) {
  ShooterWorld world;
  world.collision.Place(world.shooter->body, world.shooter->position);
  auto place = [&](uint16_t type, uint32_t number, double x) {
    auto* object = world.Object<Carrier>(type, number);
    object->position = VECTOR4D(x, 200.0, kGround, 1.0);
    auto* box = new COLLISION_BOX;
    box->Init(VECTOR4D(-50, -50, 0, 1), VECTOR4D(50, 50, 200, 1), true, 0);
    object->body.AddBox(box);
    world.collision.Place(object->body, object->position);
    return world.keep.back();
  };
  auto* own = new COLLISION_BOX;
  own->Init(VECTOR4D(-50, -50, 0, 1), VECTOR4D(50, 50, 200, 1), true, 0);
  // The line of fire starts at x = 100, inside this box from 50 to 150. The shooter's own body
  // must be passed over, or each check would end at once.
  world.shooter->body.AddBox(own);
  world.collision.Place(world.shooter->body, world.shooter->position);
  const KV_REFERENCE target = place(OBJECT_TYPE_ROVER, 20, 2000.0);
  const VECTOR4D from(100.0, 200.0, kGround + 100.0, 1.0);
  const VECTOR4D to(2000.0, 200.0, kGround + 100.0, 1.0);
  EXPECT_TRUE(world.shooter->CheckLineOfFire(from, to, target));
  const KV_REFERENCE wall = place(OBJECT_TYPE_ROVER, 21, 1000.0);
  // The wall's face at 950 comes before the target's at 1950, so something other than the target
  // is hit first.
  EXPECT_FALSE(world.shooter->CheckLineOfFire(from, to, target));
  // Whatever is passed as the target may be hit, even when the line was meant to run on beyond it.
  EXPECT_TRUE(world.shooter->CheckLineOfFire(from, to, wall));
  // The line stops at 500, short of the wall. Hitting nothing counts as free, although the target
  // is not reached.
  EXPECT_TRUE(world.shooter->CheckLineOfFire(from, VECTOR4D(500.0, 200.0, kGround + 100.0, 1.0), target));
}

TEST(FiringHostility, Cases) {
  ShooterWorld world;
  world.shooter->_Owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 1);
  world.shooter->_Corporation = 2;
  // Hostility needs a different owner and a different corporation, and a type that can be an
  // enemy. The building shares corporation 2 and the second rover shares the owner, so neither is
  // hostile; rocks, weapons, projectiles and transium are not hostile even when both differ.
  const struct {
    uint16_t type;
    uint32_t owner;
    uint8_t corporation;
    bool hostile;
  } cases[] = {
      {OBJECT_TYPE_PLAYER, 9, 3, true},   {OBJECT_TYPE_ROVER, 9, 3, true},    {OBJECT_TYPE_BUILDING, 9, 2, false},
      {OBJECT_TYPE_ROVER, 1, 3, false},   {OBJECT_TYPE_ROCK, 9, 3, false},    {OBJECT_TYPE_WEAPON, 9, 3, false},
      {OBJECT_TYPE_PROJECTILE, 9, 3, false}, {OBJECT_TYPE_TRANSIUM, 9, 3, false}, {OBJECT_TYPE_GHOST, 9, 1, true},
  };
  uint32_t number = 100;
  // The number goes up for each case so that each object has an id of its own and does not clash
  // with the shooter.
  for (const auto& c : cases) {
    KV_REFERENCE r;
    KV_JITTER* other = world.Make(c.type, ++number, &r);
    other->_Owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, c.owner);
    other->_Corporation = c.corporation;
    EXPECT_EQ(world.shooter->IsHostile(other), c.hostile) << c.type;
    EXPECT_EQ(world.shooter->IsHostileTo(r), c.hostile) << c.type;
  }
  // An empty reference has no object to compare and counts as not hostile.
  EXPECT_FALSE(world.shooter->IsHostileTo(KV_REFERENCE()));
}

}  // namespace

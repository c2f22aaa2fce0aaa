// Gear: siphon, heal and launch.
#include <gtest/gtest.h>

#include <cmath>

#include "firing_world.h"
#include "korvan_shared/gear.h"
#include "support/log_capture.h"

using firing_test::Carrier;
using firing_test::FiringWorld;
using firing_test::kGround;

namespace {

// Exercises KV_GEAR::Use and KV_GEAR::OnResolved in a world held in memory. The Use tests build a
// fresh GearWorld, take a gear from Gear() and often a rover from Target(), then call Use with an
// amount pointer, an aim point, a target id and a last number that a launched projectile takes as
// its accuracy. Siphoning and healing are read back from purses and hit points, launches from the
// projectiles recorded in services.in_flight. The last test resolves a gear lying in the region
// and one inside a holder. local_player and projectile_counter are not members of the world; tests
// assign them directly.
const KV_OBJECT_ID kGearOwner(OBJECT_TYPE_PLAYER, 1);

// The base constructor registers Carrier for players before the owner member is initialised, so
// Object can create it. The owner is the first object made, which is why tests may use
// keep.front() as the reference to it.
struct GearWorld : FiringWorld {
  Carrier* owner = Object<Carrier>(OBJECT_TYPE_PLAYER, 1);

  GearWorld() {
    owner->_Corporation = 2;
    owner->position = VECTOR4D(1000.0, 2000.0, kGround, 1.0);
  }

  // A built gear of the type, held by the owner.
  KV_GEAR* Gear(uint32_t number, uint8_t type) {
    auto* gear = Object<KV_GEAR>(OBJECT_TYPE_GEAR, number);
    gear->gearType = type;
    // Use does nothing for an unbuilt gear, so this must be set for the behaviour tests.
    gear->built_in = 1;
    // The owner is stored as an id and looked up when the gear is launched; an id with no object
    // behind it stops the launch.
    gear->_Owner = kGearOwner;
    gear->_Container = kGearOwner;
    gear->_Corporation = 2;
    owner->backpack.Insert(KV_REFERENCE(gear));
    return gear;
  }
  Carrier* Target(uint32_t number, const KV_OBJECT_ID& targetOwner, uint8_t corporation, int32_t units) {
    auto* target = Object<Carrier>(OBJECT_TYPE_ROVER, number);
    target->_Owner = targetOwner;
    target->_Corporation = corporation;
    target->purse = units;
    // Carrier::AddTransium refuses more than its space, so a target needs room of its own to get
    // units back after a failed siphon.
    target->space = 1000;
    return target;
  }
};

const VECTOR4D kNoAim(0, 0, 0, 1);

TEST(GearSiphon, TakesAtMostFiftyAndNoMoreThanTheOwnerHasRoomFor) {
  // With an amount of 0 the gear chooses: the smallest of fifty, what the target holds and what
  // the owner has room for. Held 120 with room 30 moves 30, held 20 moves 20, and held 80 with
  // room 1000 stops at 50.
  const struct {
    int32_t held, room, moved;
  } cases[] = {{120, 30, 30}, {20, 1000, 20}, {80, 1000, 50}};
  for (const auto& c : cases) {
    GearWorld world;
    test_support::LogCapture log;
    KV_GEAR* gear = world.Gear(10, KV_GEAR::kSiphon);
    world.owner->space = c.room;
    // Player 9 and corporation 3 both differ from the owner's, which makes the rover a permitted
    // target.
    Carrier* target = world.Target(20, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 9), 3, c.held);
    int32_t amount = 0;
    EXPECT_EQ(gear->Use(&amount, kNoAim, target->GetId(), 0), c.moved) << c.held;
    // The chosen amount is also written back through the pointer, so the caller learns it as well
    // as from the return value.
    EXPECT_EQ(amount, c.moved);
    EXPECT_EQ(target->purse, c.held - c.moved);
    EXPECT_EQ(world.owner->purse, c.moved);
    EXPECT_TRUE(log.Contains("siphoning ID(rover:20) " + std::to_string(c.moved) + " tus ")) << c.held;
  }
}

TEST(GearSiphon, AnAmountFromTheServerIsUsedAsGivenAndNotLogged) {
  GearWorld world;
  test_support::LogCapture log;
  KV_GEAR* gear = world.Gear(10, KV_GEAR::kSiphon);
  world.owner->space = 1000;
  Carrier* target = world.Target(20, kGearOwner, 2, 100);
  // A non-zero amount skips the choice, so 70 passes the limit of fifty and leaves 30 of 100.
  int32_t amount = 70;
  EXPECT_EQ(gear->Use(&amount, kNoAim, target->GetId(), 0), 70);
  EXPECT_EQ(target->purse, 30);
  EXPECT_FALSE(log.Contains("siphoning"));
}

TEST(GearSiphon, RefusesAnotherPlayersObjectOfTheOwnersCorporation) {
  GearWorld world;
  KV_GEAR* gear = world.Gear(10, KV_GEAR::kSiphon);
  world.owner->space = 1000;
  // Corporation 2 is the owner's own, but the rover belongs to player 9. The owner's own rover in
  // that corporation can be siphoned, as the test above shows.
  Carrier* target = world.Target(20, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 9), 2, 100);
  int32_t amount = 0;
  EXPECT_EQ(gear->Use(&amount, kNoAim, target->GetId(), 0), 0);
  EXPECT_EQ(target->purse, 100);
  EXPECT_EQ(world.owner->purse, 0);
}

TEST(GearSiphon, AnswersWhatActuallyMovedWhenEitherSideRefuses) {
  // The target cannot give the amount: nothing moves.
  {
    GearWorld world;
    KV_GEAR* gear = world.Gear(10, KV_GEAR::kSiphon);
    world.owner->space = 1000;
    Carrier* target = world.Target(20, kGearOwner, 2, 10);
    // Being non-zero, 40 is not cut down to the 10 held. UseTransium then refuses it and leaves
    // the purse untouched.
    int32_t amount = 40;
    EXPECT_EQ(gear->Use(&amount, kNoAim, target->GetId(), 0), 0);
    EXPECT_EQ(target->purse, 10);
    EXPECT_EQ(world.owner->purse, 0);
  }
  // The owner cannot take it: the units go back to the target.
  {
    GearWorld world;
    KV_GEAR* gear = world.Gear(10, KV_GEAR::kSiphon);
    world.owner->space = 1000;
    // Makes AddTransium fail in spite of the room of 1000, after the target can already have paid
    // its 40. A purse of 100 at the end means those units were returned, not lost.
    world.owner->refuse_add = true;
    Carrier* target = world.Target(20, kGearOwner, 2, 100);
    int32_t amount = 40;
    EXPECT_EQ(gear->Use(&amount, kNoAim, target->GetId(), 0), 0);
    EXPECT_EQ(target->purse, 100);
    EXPECT_EQ(world.owner->purse, 0);
  }
}

TEST(GearHeal, AMedkitHealsUpToTheMaximumAndTellsTheTarget) {
  GearWorld world;
  test_support::LogCapture log;
  KV_GEAR* gear = world.Gear(10, KV_GEAR::kMedkit);
  // The gear's damage is the number of points it heals: 90 + 25 would be 115, so the result is
  // held at 100.
  gear->damage = 25;
  Carrier* target = world.Target(20, kGearOwner, 2, 0);
  target->hitPointsMax = 100;
  target->_HitPoints = 90;
  jitter_test::CountingObserver watcher;
  target->Attach(&watcher);
  int32_t amount = 0;
  // Healing moves no transium, so the answer is 0 even though it succeeded.
  EXPECT_EQ(gear->Use(&amount, kNoAim, target->GetId(), 0), 0);
  EXPECT_EQ(target->_HitPoints, 100);
  EXPECT_GE(watcher.notified, 1);
  // The log gives the gear's full 25, not the 10 points gained.
  EXPECT_TRUE(log.Contains("healing ID(rover:20) 25 hp. was 90"));
  // The watcher is destroyed before the world that keeps the target, so it must be detached while
  // both still exist.
  target->Detach(&watcher);
}

TEST(GearUse, AGearAimedAtARegionLeavesItAlone) {
  // A target id may name any object the client knows, not only playfield objects.
  for (uint8_t type : {KV_GEAR::kMedkit, KV_GEAR::kRegenerator, KV_GEAR::kSiphon}) {
    GearWorld world;
    KV_GEAR* gear = world.Gear(10, type);
    gear->damage = 25;
    int32_t amount = 0;
    // The region id does resolve, because the world creates that object, so the 0 does not come
    // from a failed lookup.
    EXPECT_EQ(gear->Use(&amount, kNoAim, firing_test::kRegion, 0), 0) << int{type};
  }
}

TEST(GearUse, GearWithoutABehaviourAndUnbuiltGearDoNothing) {
  // The first three types are built but have no behaviour; the medkit and the masher have one but
  // are unbuilt.
  const struct {
    uint8_t type;
    uint8_t built;
  } cases[] = {{KV_GEAR::kJitterScoop, 1}, {10, 1}, {KV_GEAR::kNone, 1}, {KV_GEAR::kMedkit, 0}, {KV_GEAR::kMasher, 0}};
  for (const auto& c : cases) {
    GearWorld world;
    KV_GEAR* gear = world.Gear(10, c.type);
    gear->built_in = c.built;
    gear->damage = 25;
    Carrier* target = world.Target(20, kGearOwner, 2, 100);
    target->hitPointsMax = 100;
    // Half of the maximum leaves room for 25 points, so an unwanted heal would show.
    target->_HitPoints = 50;
    int32_t amount = 0;
    EXPECT_EQ(gear->Use(&amount, kNoAim, target->GetId(), 0), 0);
    EXPECT_EQ(target->_HitPoints, 50) << int{c.type};
    EXPECT_TRUE(world.services.in_flight.empty()) << int{c.type};
    // A launch clears built_in, so an unchanged value also shows that the gear stayed in place.
    EXPECT_EQ(gear->built_in, c.built);
    // Only a built gear plays its sound.
    EXPECT_EQ(world.sounds.started.size(), c.built ? 1u : 0u);
  }
}

// ---------------------------------------------------------------------------------------------
// Launch

TEST(GearLaunch, ASmokeBombsRangeIsLimitedToItsAimPoint) {
  // Range counts in hundreds of units and is measured across the ground only. Offsets of 1800 and
  // 2400 give 3000, so 30; the 1500 of height would have made it about 3354. A distance of zero
  // sets no limit, and a masher keeps its full 50 whatever the aim.
  const struct {
    uint8_t type;
    VECTOR4D aim;
    uint16_t range;
  } cases[] = {
      {KV_GEAR::kSmokeBomb, VECTOR4D(1000.0 + 1800.0, 2000.0 + 2400.0, 0.0, 1.0), 30},  // 3000 away
      {KV_GEAR::kToxBomb, VECTOR4D(1000.0, 2000.0 - 1200.0, 900.0, 1.0), 12},
      {KV_GEAR::kSmokeBomb, VECTOR4D(1000.0, 2000.0, kGround, 1.0), 50},  // the holder's own position
      {KV_GEAR::kMasher, VECTOR4D(1000.0 + 1800.0, 2000.0 + 2400.0, 0.0, 1.0), 50},
  };
  for (const auto& c : cases) {
    GearWorld world;
    KV_GEAR* gear = world.Gear(10, c.type);
    gear->range = 50;
    int32_t amount = 0;
    gear->Use(&amount, c.aim, KV_OBJECT_ID(), 0);
    ASSERT_EQ(world.services.in_flight.size(), 1u);
    EXPECT_EQ(world.InFlight(0)->range, c.range) << int{c.type};
  }
}

TEST(GearLaunch, TheProjectileCarriesTheGearOutOfItsHolder) {
  GearWorld world;
  test_support::LogCapture log;
  KV_GEAR* gear = world.Gear(10, KV_GEAR::kMasher);
  gear->range = 20;
  gear->damage = 7;
  gear->scan = 3;
  gear->classByte = 0x05;
  gear->_Model = 321;
  world.owner->orientation = VECTOR4D(0.25, 1.5, 0.75, 1.0);
  world.owner->height = 180.0f;
  world.owner->velocity = VECTOR4D(10.0, 20.0, 30.0, 1.0);
  // No such rover is created here: the projectile carries the target's id as given.
  const KV_OBJECT_ID target(OBJECT_TYPE_ROVER, 44);
  int32_t amount = 0;
  gear->Use(&amount, VECTOR4D(5000, 5000, 0, 1), target, -3);

  EXPECT_EQ(world.owner->uncontained, std::vector<KV_OBJECT_ID>{gear->GetId()});
  EXPECT_EQ(gear->built_in, 0);
  EXPECT_EQ(gear->embedded_in, 0);
  ASSERT_EQ(world.services.in_flight.size(), 1u);
  KV_PROJECTILE* p = world.InFlight(0);
  EXPECT_EQ(p->carriedId, gear->GetId());
  // The projectile holds a reference to the gear itself, which has by now left its holder's
  // inventory.
  EXPECT_EQ(p->carrier.Get(), gear);
  EXPECT_EQ(p->carriedGearType, KV_GEAR::kMasher);
  EXPECT_EQ(p->_Owner, world.owner->GetId());
  EXPECT_EQ(p->targetId, target);
  EXPECT_EQ(p->damage, 7);
  EXPECT_EQ(p->scan, 3);
  EXPECT_EQ(p->accuracy, -3);
  EXPECT_EQ(p->_Model, 321);
  // Only the low four bits are compared with the gear's classByte.
  EXPECT_EQ(p->kindByte & 0x0f, 0x05);
  EXPECT_EQ(p->built_in, 1);
  EXPECT_EQ(p->GetState(), KV_OBJECT_BASE::kResolved);
  EXPECT_EQ(p->_Container, firing_test::kRegion);
  // Launched from the holder's head along its pitch and heading (roll dropped).
  EXPECT_DOUBLE_EQ(p->startPoint.z, kGround + 180.0);
  EXPECT_DOUBLE_EQ(p->orientation.x, 0.25);
  EXPECT_DOUBLE_EQ(p->orientation.y, 1.5);
  EXPECT_DOUBLE_EQ(p->orientation.z, 0.0);
  // A straight projectile of movement 0 moves only with its holder.
  EXPECT_DOUBLE_EQ(p->velocity.x, 10.0);
  EXPECT_DOUBLE_EQ(p->velocity.z, 30.0);
  EXPECT_TRUE(log.Contains("GEAR: Projectile ID set to ID(player:1) should be ID(player:1)"));
  EXPECT_DOUBLE_EQ(gear->orientation.y, 0.0);
}

TEST(GearLaunch, TheLocalPlayerThrowsAlongItsView) {
  GearWorld world;
  KV_GEAR* gear = world.Gear(10, KV_GEAR::kMasher);
  // Making the owner the local player switches the throw from the holder's orientation to the one
  // ViewOrientation returns.
  local_player = world.keep.front();
  world.services.view = VECTOR4D(-0.5, 2.0, 0.0, 1.0);
  int32_t amount = 0;
  gear->Use(&amount, kNoAim, KV_OBJECT_ID(), 0);
  ASSERT_EQ(world.services.in_flight.size(), 1u);
  EXPECT_DOUBLE_EQ(world.InFlight(0)->orientation.x, -0.5);
  EXPECT_DOUBLE_EQ(world.InFlight(0)->orientation.y, 2.0);
}

TEST(GearLaunch, LaunchesAndWeaponShotsTakeConsecutiveNumbers) {
  GearWorld world;
  auto* weapon = world.Object<KV_WEAPON>(OBJECT_TYPE_WEAPON, 30);
  weapon->_Corporation = 2;
  // Gear launches and weapon shots draw on this one counter. Starting from 500, the detonator, the
  // shot and the mine take 500, 501 and 502, leaving 503 as the next number.
  projectile_counter = 500;
  int32_t amount = 0;
  world.Gear(10, KV_GEAR::kDetonator)->Use(&amount, kNoAim, KV_OBJECT_ID(), 0);
  weapon->Shoot(KV_OBJECT_ID(), world.keep.front(), VECTOR4D(0, 0, 0, 1), VECTOR4D(0, 0, 0, 1), VECTOR4D(0, 0, 0, 1),
                KV_OBJECT_ID(), 0);
  world.Gear(11, KV_GEAR::kProximityMine)->Use(&amount, kNoAim, KV_OBJECT_ID(), 0);
  ASSERT_EQ(world.services.in_flight.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(world.services.in_flight[i].GetId(), KV_OBJECT_ID(OBJECT_TYPE_PROJECTILE, 500 + i));
  EXPECT_EQ(projectile_counter, 503);
}

TEST(GearLaunch, AGearWhoseHolderIsUnknownStaysWhereItIs) {
  GearWorld world;
  test_support::LogCapture log;
  KV_GEAR* gear = world.Gear(10, KV_GEAR::kSmokeBomb);
  // Player 99 does not exist in this world. The container still names player 1, so the holder is
  // evidently found through _Owner.
  gear->_Owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 99);
  int32_t amount = 0;
  EXPECT_EQ(gear->Use(&amount, kNoAim, KV_OBJECT_ID(), 0), 0);
  EXPECT_TRUE(world.services.in_flight.empty());
  EXPECT_EQ(gear->built_in, 1);
  EXPECT_TRUE(log.Contains("cannot be launched"));
}

}  // namespace

namespace {

TEST(GearResolve, TakesItsTypeAndLiesOnTheTerrainOrGoesQuietlyIntoItsHolder) {
  // Prototypes outlast a world, so both blocks below share this one; OnResolved reaches it through
  // _Model and takes gearType from its subtype.
  PROTOTYPE* proto = firing_test::Prototype(16901);
  proto->subtype = KV_GEAR::kProximityMine;
  {
    GearWorld world;
    KV_REFERENCE r;
    auto* gear = world.Get<KV_GEAR>(OBJECT_TYPE_GEAR, 12, &r, false);
    gear->_Model = 16901;
    gear->built_in = 1;
    gear->_Container = firing_test::kRegion;
    // The height of 9000 is far above the flat terrain, so the drop to 1500 is plain to see.
    gear->position = VECTOR4D(10.0, 20.0, 9000.0, 1.0);
    gear->OnResolved();
    EXPECT_EQ(gear->gearType, KV_GEAR::kProximityMine);
    EXPECT_DOUBLE_EQ(gear->position.z, kGround);
    EXPECT_EQ(gear->_Owner, firing_test::kRegion);
    EXPECT_EQ(gear->changed, 0);
    // Once only.
    gear->position.z = 9000.0;
    // The second call must not repeat the placement, or the height set by hand would return to
    // 1500.
    gear->OnResolved();
    EXPECT_DOUBLE_EQ(gear->position.z, 9000.0);
  }
  {
    GearWorld world;
    KV_REFERENCE r;
    auto* gear = world.Get<KV_GEAR>(OBJECT_TYPE_GEAR, 12, &r, false);
    gear->_Model = 16901;
    gear->_Container = kGearOwner;
    local_player = world.keep.front();  // another player's gear would go to the player's ghost
    gear->OnResolved();
    EXPECT_EQ(world.owner->contained, std::vector<KV_OBJECT_ID>{gear->GetId()});
    // The holder receives the gear through its containing call, but without the notification.
    EXPECT_TRUE(world.owner->notified_contain.empty());
  }
}

}  // namespace

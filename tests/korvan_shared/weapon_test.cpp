// Weapons: the fire interval, shots and volleys with their spread, the heavy-weapon refusal,
// mounting, the modifier checks and the wire form.
#include <gtest/gtest.h>

#include <numbers>

#include "firing_world.h"
#include "platform/crt.h"
#include "support/log_capture.h"

using firing_test::Carrier;
using firing_test::FiringWorld;

namespace {

constexpr double kWeaponUnit = std::numbers::pi / 80.0;
const VECTOR4D kAim(0.1, 1.0, 0.0, 1.0);
const VECTOR4D kMuzzle(100.0, 200.0, 1700.0, 1.0);

// A rover holds a built weapon of its own corporation, and the test moves the clock by hand. The
// holder must be declared before the weapon: Object keeps its references in order of creation, and
// the tests take keep.front() for the holder and keep.back() for the object made last.
struct WeaponWorld : FiringWorld {
  int64_t now = 1000000;
  Carrier* holder = Object<Carrier>(OBJECT_TYPE_ROVER, 2);
  KV_WEAPON* weapon = Object<KV_WEAPON>(OBJECT_TYPE_WEAPON, 5);

  WeaponWorld() {
    // The clock is shared by all weapons and captures this world, so the destructor must replace
    // it; left in place, it would read a world that no longer exists. For the same reason two of
    // these worlds must not live at once.
    KV_WEAPON::clock = [this] { return now; };
    holder->_Corporation = 1;
    weapon->_Corporation = 1;
    weapon->_Container = holder->GetId();
    weapon->_Owner = holder->GetId();
    weapon->built_in = 1;
  }
  ~WeaponWorld() { KV_WEAPON::clock = [] { return int64_t{0}; }; }

  void Volley(int8_t given = 0) { weapon->ShootVolley(keep.front(), kMuzzle, kAim, KV_OBJECT_ID(), given); }
};

// The clock counts microseconds: after a shot at 1000000 with an interval of 0.5 s, the weapon is
// not ready at 1499999 and is ready at 1500000, so the bound itself counts as ready.
TEST(WeaponTiming, ReadyOnceTheFireIntervalHasPassed) {
  PROTOTYPE* proto = firing_test::Prototype(16701);
  proto->rate_of_fire = 5;
  WeaponWorld world;
  // The interval is worked out from the prototype when the weapon resolves, so the weapon is set
  // back to unresolved, given its model and resolved again.
  world.weapon->SetState(KV_OBJECT_BASE::kUnresolved);
  world.weapon->_Model = 16701;
  world.weapon->OnResolved();
  EXPECT_FLOAT_EQ(world.weapon->fireInterval, 0.5f);
  world.Volley();
  world.now += 499999;
  EXPECT_FALSE(world.weapon->IsReadyToFire());
  world.now += 1;
  EXPECT_TRUE(world.weapon->IsReadyToFire());
  EXPECT_EQ(world.weapon->lastFireTime, 1000000);  // asking changes nothing
}

// A bullet count of 0 still fires one projectile. The numbers come from the shared
// projectile_counter, so a count of 3 that starts at 70 gives 70, 71 and 72.
TEST(WeaponVolley, FiresBulletCountProjectilesWithConsecutiveNumbers) {
  for (uint8_t count : {0, 1, 3}) {
    WeaponWorld world;
    world.weapon->bulletCount = count;
    projectile_counter = 70;
    world.Volley();
    const size_t expected = count == 0 ? 1 : count;
    ASSERT_EQ(world.services.in_flight.size(), expected);
    for (size_t i = 0; i < expected; ++i)
      EXPECT_EQ(world.services.in_flight[i].GetId(), KV_OBJECT_ID(OBJECT_TYPE_PROJECTILE, 70 + uint32_t(i)));
  }
}

// The spread is (10 - own - given) / 10 units, held between 0 and 2: 4 and 3 give 0.3, -5 and 0
// give 1.5, while -10 and -5 would give 2.5 and stop at 2. The row of 127s sums to 254 and so aims
// exactly; wrapped to a signed byte the sum would be -2 and spread the shot by 1.2 units.
TEST(WeaponVolley, TheSpreadFollowsTheCombinedAccuracy) {
  const struct {
    int8_t own, given;
    double spread;  // 0: the aim is exact
  } cases[] = {
      {4, 3, 0.3 * kWeaponUnit}, {0, 0, kWeaponUnit}, {10, 0, 0.0}, {6, 9, 0.0}, {-10, -5, 2.0 * kWeaponUnit}, {-5, 0, 1.5 * kWeaponUnit},
      {127, 127, 0.0},     // the sum of two signed bytes, not wrapped
  };
  for (const auto& c : cases) {
    WeaponWorld world;
    world.weapon->accuracy = c.own;
    world.weapon->bulletCount = 1;
    // The same seed is set twice: first to learn the two numbers the volley will draw, then to let
    // it draw them. The order matters, heading before pitch, and a single bullet leaves just one
    // pair to compare.
    platform::crt_srand(77);
    const int heading = platform::crt_rand() % 200 - 100;
    const int pitch = platform::crt_rand() % 200 - 100;
    platform::crt_srand(77);
    world.Volley(c.given);
    ASSERT_EQ(world.services.in_flight.size(), 1u);
    const KV_PROJECTILE* p = world.InFlight(0);
    // A draw lies between -100 and 99, so the heading strays by up to one full spread and the
    // pitch, with half the factor, by up to half of one.
    EXPECT_NEAR(p->orientation.y, kAim.y + heading * 0.01 * c.spread, 1e-12) << int{c.own} << "+" << int{c.given};
    EXPECT_NEAR(p->orientation.x, kAim.x + pitch * 0.005 * c.spread, 1e-12) << int{c.own} << "+" << int{c.given};
    EXPECT_EQ(p->accuracy, c.given);
  }
}

// Damage and range come from the weapon, so the range of 1 in the shot's own prototype gives way
// to 10; the model comes from projectile_model of the weapon's prototype. The empty id passed to
// Shoot makes it take the next number, 12, from projectile_counter.
TEST(WeaponShot, FillsTheProjectileFromTheWeapon) {
  PROTOTYPE* proto = firing_test::Prototype(16702);
  proto->projectile_model = 16703;
  PROTOTYPE* shot = firing_test::Prototype(16703);
  shot->class_bits = 0x90;  // kind 9
  shot->range = 1;
  WeaponWorld world;
  world.weapon->prototype = proto;
  world.weapon->damage = 40;
  world.weapon->min_damage = 10;
  world.weapon->range = 10;
  world.weapon->classByte = 0x03;
  world.holder->velocity = VECTOR4D(5.0, 6.0, 7.0, 1.0);
  const KV_OBJECT_ID target(OBJECT_TYPE_BUILDING, 9);
  projectile_counter = 12;
  world.weapon->Shoot(KV_OBJECT_ID(), world.keep.front(), kMuzzle, VECTOR4D(), VECTOR4D(0, 0, 0, 1), target, 2);
  ASSERT_EQ(world.services.in_flight.size(), 1u);
  const KV_PROJECTILE* p = world.InFlight(0);
  EXPECT_EQ(p->GetId(), KV_OBJECT_ID(OBJECT_TYPE_PROJECTILE, 12));
  EXPECT_EQ(p->_Owner, world.holder->GetId());
  EXPECT_EQ(p->_Model, 16703);
  EXPECT_EQ(p->damage, 40);
  EXPECT_EQ(p->min_damage, 10);
  EXPECT_EQ(p->range, 10);
  EXPECT_EQ(p->accuracy, 2);
  // The high half is the 9 from the shot's prototype and the low half the 3 from the weapon's
  // classByte.
  EXPECT_EQ(p->kindByte, 0x93);
  EXPECT_EQ(p->targetId, target);
  EXPECT_EQ(p->_Corporation, 1);
  EXPECT_EQ(p->built_in, 1);
  EXPECT_EQ(p->GetState(), KV_OBJECT_BASE::kResolved);
  EXPECT_DOUBLE_EQ(p->startPoint.z, kMuzzle.z);
  // Kind 9 of range 10 along +x, plus the holder's velocity.
  EXPECT_NEAR(p->velocity.x, 989.9494936611665 + 5.0, 1e-9);
  EXPECT_NEAR(p->velocity.y, 6.0, 1e-9);
  EXPECT_NEAR(p->velocity.z, 7.0, 1e-9);
  EXPECT_EQ(world.weapon->lastFireTime, world.now);
}

// An id given by the caller is used as it stands and leaves projectile_counter at 12; a shot
// without one takes its number from there.
TEST(WeaponShot, AServerIdIsUsedAndAnIdOfAnotherTypeRefused) {
  WeaponWorld world;
  test_support::LogCapture log;
  projectile_counter = 12;
  const KV_OBJECT_ID server(OBJECT_TYPE_PROJECTILE, 90000);
  world.weapon->Shoot(server, world.keep.front(), kMuzzle, VECTOR4D(), kAim, KV_OBJECT_ID(), 0);
  ASSERT_EQ(world.services.in_flight.size(), 1u);
  EXPECT_EQ(world.services.in_flight[0].GetId(), server);
  EXPECT_EQ(projectile_counter, 12);
  // A shot that names a rover as its projectile flies nothing.
  world.weapon->Shoot(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 2), world.keep.front(), kMuzzle, VECTOR4D(), kAim,
                      KV_OBJECT_ID(), 0);
  EXPECT_EQ(world.services.in_flight.size(), 1u);
  EXPECT_TRUE(log.Contains("is not a projectile"));
}

TEST(WeaponShot, APlayerMayNotFireAHeavyWeapon) {
  const struct {
    uint16_t holder;
    uint8_t invincible;
    uint8_t firmpoints;
    bool fires;
  } cases[] = {
      {OBJECT_TYPE_PLAYER, 0, 5, false},
      {OBJECT_TYPE_PLAYER, 1, 5, true},
      {OBJECT_TYPE_ROVER, 0, 5, true},
      {OBJECT_TYPE_PLAYER, 0, 4, true},
  };
  for (const auto& c : cases) {
    WeaponWorld world;
    item_test::Messages messages;
    auto* shooter = world.Object<Carrier>(c.holder, 40);
    shooter->invincible = c.invincible;
    shooter->_Corporation = 1;
    world.weapon->_Container = shooter->GetId();
    world.weapon->firmpoints = c.firmpoints;
    world.weapon->Shoot(KV_OBJECT_ID(), world.keep.back(), kMuzzle, VECTOR4D(), kAim, KV_OBJECT_ID(), 0);
    EXPECT_EQ(world.services.in_flight.size(), c.fires ? 1u : 0u) << c.holder << " " << int{c.invincible};
    if (c.fires) continue;
    // A refusal is more than a missing shot: it sends one command of kind 0 that names the shooter
    // and the weapon, and prints one message to the player.
    ASSERT_EQ(world.services.commands.size(), 1u);
    EXPECT_EQ(world.services.commands[0].kind, 0);
    EXPECT_EQ(world.services.commands[0].container, shooter->GetId());
    EXPECT_EQ(world.services.commands[0].object, world.weapon->GetId());
    ASSERT_EQ(item_test::Messages::Printed().size(), 1u);
    EXPECT_EQ(item_test::Messages::Printed()[0].text, "You cannot fire this weapon. Put that down!");
    EXPECT_EQ(item_test::Messages::Printed()[0].colour, 0);
  }
}

TEST(WeaponShot, AShotFromAnotherCorporationIsLoggedAndFired) {
  WeaponWorld world;
  test_support::LogCapture log;
  world.holder->_Corporation = 4;
  world.weapon->Shoot(KV_OBJECT_ID(), world.keep.front(), kMuzzle, VECTOR4D(), kAim, KV_OBJECT_ID(), 0);
  EXPECT_TRUE(log.Contains("ERROR!!! weapon has wrong corporation!"));
  EXPECT_EQ(world.services.in_flight.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Mounting

TEST(WeaponMount, ARoverTakesTheRoverVariantOfAOneFirmpointWeapon) {
  PROTOTYPE* proto = firing_test::Prototype(16704);
  proto->Set("static_model", "cannon.msh");
  proto->Set("active_model", "cannon_a.msh");
  // The recorded text is two models and a flag. A rover gets the static model in both places, with
  // a leading asterisk if the weapon has one firmpoint, while the player and the ghost take the
  // active model in the second. The flag is 1 for the player, whose view is not toggled, and 0 for
  // the toggled ghost and both rovers.
  const struct {
    uint16_t holder;
    uint8_t firmpoints;
    bool toggled;
    const char* models;
  } cases[] = {
      {OBJECT_TYPE_ROVER, 1, false, "*cannon.msh|*cannon.msh|0"},
      {OBJECT_TYPE_ROVER, 2, false, "cannon.msh|cannon.msh|0"},
      {OBJECT_TYPE_PLAYER, 1, false, "cannon.msh|cannon_a.msh|1"},
      {OBJECT_TYPE_GHOST, 3, true, "cannon.msh|cannon_a.msh|0"},
  };
  for (const auto& c : cases) {
    WeaponWorld world;
    auto* holder = world.Object<Carrier>(c.holder, 40);
    holder->LoadStaticModel();
    holder->InitGraphics("body.msh");
    world.services.view_toggled = c.toggled;
    world.weapon->_Container = holder->GetId();
    world.weapon->prototype = proto;
    world.weapon->firmpoints = c.firmpoints;
    world.weapon->Mount();
    EXPECT_EQ(world.weapon->mounted, 1);
    auto* actor = dynamic_cast<jitter_test::RecordingActor*>(holder->actor);
    ASSERT_NE(actor, nullptr);
    ASSERT_EQ(actor->weapon_models.size(), 1u);
    EXPECT_EQ(actor->weapon_models[0], c.models);
    world.weapon->Unmount();
    EXPECT_EQ(world.weapon->mounted, 0);
    // Unmounting puts the placeholder in both places, and here the flag follows the view alone: it
    // is 1 for the rovers too, although their mounted weapon had 0.
    EXPECT_EQ(actor->weapon_models.back(), std::string("placeholder.msh|placeholder.msh|") + (c.toggled ? "0" : "1"));
  }
}

TEST(WeaponMount, AHolderWithoutAnActorIsLoggedAndAnUnknownOneStillMounts) {
  WeaponWorld world;
  test_support::LogCapture log;
  PROTOTYPE* proto = firing_test::Prototype(16704);
  proto->Set("static_model", "cannon.msh");
  world.weapon->prototype = proto;
  world.weapon->Mount();
  EXPECT_TRUE(log.Contains("attach weapon failed! rover scene object not found ID(rover:2) for ID(weapon:5)"));
  // No object has this id. Mounting still sets the flag, so mounted does not tell whether a model
  // was attached to an actor.
  world.weapon->_Container = KV_OBJECT_ID(OBJECT_TYPE_ROVER, 999);
  world.weapon->Unmount();
  world.weapon->Mount();
  EXPECT_EQ(world.weapon->mounted, 1);
}

// ---------------------------------------------------------------------------------------------
// Checks

TEST(WeaponChecks, CanUnembedByHolder) {
  // The answer turns on the holder: a building of type 10 keeps the modifier in, while one of type
  // 8 and a rover let it go.
  const struct {
    uint16_t type;
    uint8_t buildingType;
    uint8_t embedded;
    uint8_t result;
  } cases[] = {
      {OBJECT_TYPE_BUILDING, 10, 1, ERROR_WRONG_CONTAINER},
      {OBJECT_TYPE_BUILDING, 8, 1, RESULT_OK},
      {OBJECT_TYPE_ROVER, 0, 1, RESULT_OK},
  };
  for (const auto& c : cases) {
    WeaponWorld world;
    if (c.type == OBJECT_TYPE_BUILDING) {
      auto* building = world.Object<KV_BUILDING>(OBJECT_TYPE_BUILDING, 8);
      building->_building_type = c.buildingType;
      world.weapon->_Container = building->GetId();
    }
    world.weapon->embedded_in = c.embedded;
    EXPECT_EQ(world.weapon->CanUnembed(), c.result) << c.type << " " << int{c.buildingType};
  }
}

// The unchanged setup is accepted, and a row then varies one condition to reach one check. Several
// failures share ERROR_GENERAL: an unresolved modifier, an object that is not a modifier and a
// holder that cannot be found.
TEST(WeaponChecks, CanEmbedRules) {
  enum Change { kNone, kWeaponUnbuilt, kUnresolved, kModifierUnbuilt, kOtherOwner, kClassMismatch, kClassZero,
                kNoWeaponScope, kHolderUnknown, kAvatarFull, kAvatarRoom, kNotModifier };
  const struct {
    Change change;
    uint8_t result;
  } cases[] = {
      {kNone, RESULT_OK},
      {kWeaponUnbuilt, ERROR_NOT_BUILT},
      {kUnresolved, ERROR_GENERAL},
      {kModifierUnbuilt, ERROR_NOT_BUILT},
      {kOtherOwner, ERROR_WRONG_OWNER},
      {kNotModifier, ERROR_GENERAL},
      {kClassMismatch, ERROR_BAD_MODIFIER_TARGET},
      {kClassZero, RESULT_OK},
      {kNoWeaponScope, ERROR_BAD_MODIFIER_TARGET},
      {kHolderUnknown, ERROR_GENERAL},
      {kAvatarFull, ERROR_INVENTORY_FULL},
      {kAvatarRoom, RESULT_OK},
  };
  PROTOTYPE* avatarProto = firing_test::Prototype(16705);
  avatarProto->inventory_capacity = 10;
  for (const auto& c : cases) {
    WeaponWorld world;
    test_support::LogCapture log;
    world.weapon->classByte = 0x02;
    auto* modifier = world.Object<KV_MODIFIER>(OBJECT_TYPE_MODIFIER, 60);
    modifier->built_in = 1;
    modifier->_Owner = world.weapon->_Owner;
    // Classes match when the two bytes share a bit: 0x06 & 0x02 is not zero, while the 0x01 set
    // below has no bit in common with 0x02. A modifier of class 0 is accepted as well.
    modifier->classByte = 0x06;
    modifier->scopeMask = 1u << OBJECT_TYPE_WEAPON;
    modifier->bulk = 3;
    // Copied before the switch: the avatar cases create another object, and keep.back() would then
    // be the avatar and not the modifier.
    KV_REFERENCE candidate = world.keep.back();
    switch (c.change) {
      case kWeaponUnbuilt: world.weapon->built_in = 0; break;
      case kUnresolved: modifier->SetState(KV_OBJECT_BASE::kUnresolved); break;
      case kModifierUnbuilt: modifier->built_in = 0; break;
      case kOtherOwner: modifier->_Owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 77); break;
      case kClassMismatch: modifier->classByte = 0x01; break;
      case kClassZero: modifier->classByte = 0; break;
      case kNoWeaponScope: modifier->scopeMask = 1u << OBJECT_TYPE_ARMOR; break;
      case kHolderUnknown: world.weapon->_Container = KV_OBJECT_ID(OBJECT_TYPE_ROVER, 555); break;
      case kNotModifier:
        candidate = world.keep.front();
        // The rover is made built and given the right owner so that it passes those checks and is
        // refused for not being a modifier.
        world.holder->built_in = 1;
        world.holder->_Owner = world.weapon->_Owner;
        break;
      case kAvatarFull:
      case kAvatarRoom: {
        auto* avatar = world.Object<Carrier>(OBJECT_TYPE_PLAYER, 30);
        avatar->prototype = avatarProto;
        avatar->load = c.change == kAvatarFull ? 8 : 7;  // 8 + 3 > 10; 7 + 3 fits
        world.weapon->_Container = avatar->GetId();
        // The modifier comes from outside the avatar, so its bulk of 3 is added to the load; 7 + 3
        // = 10 equals the capacity and still fits.
        modifier->_Container = firing_test::kRegion;
        break;
      }
      default: break;
    }
    EXPECT_EQ(world.weapon->CanEmbed(candidate, 0), c.result) << c.change;
    if (c.change == kHolderUnknown) {
      EXPECT_TRUE(log.Contains("ERROR weapon container ID(rover:555) unresolved!"));
    }
  }
}

// A weapon that already holds a modifier takes another only if the old one has somewhere to go:
// CanEmbed climbs from the weapon to the topmost holder and asks whether it can contain the
// installed modifier, and that holder's refusal becomes the result.
TEST(WeaponChecks, ASwapNeedsTheTopHolderToTakeTheInstalledModifierBack) {
  WeaponWorld world;
  auto* installed = world.Object<KV_MODIFIER>(OBJECT_TYPE_MODIFIER, 61);
  world.weapon->contents.Insert(world.keep.back());
  auto* modifier = world.Object<KV_MODIFIER>(OBJECT_TYPE_MODIFIER, 62);
  modifier->built_in = 1;
  modifier->_Owner = world.weapon->_Owner;
  modifier->scopeMask = 1u << OBJECT_TYPE_WEAPON;
  world.holder->_Container = firing_test::kRegion;  // the holder is the top one
  world.holder->refuse = ERROR_INVENTORY_FULL;
  EXPECT_EQ(world.weapon->CanEmbed(world.keep.back(), 0), ERROR_INVENTORY_FULL);
  EXPECT_EQ(world.holder->asked_to_contain, std::vector<KV_OBJECT_ID>{installed->GetId()});
  world.holder->refuse = 0;
  EXPECT_EQ(world.weapon->CanEmbed(world.keep.back(), 0), RESULT_OK);
  // Without a top holder the swap is refused.
  world.holder->_Container = KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 404);
  test_support::LogCapture log;
  EXPECT_EQ(world.weapon->CanEmbed(world.keep.back(), 0), ERROR_GENERAL);
  EXPECT_TRUE(log.Contains("ERROR finding highest level of container of modifier"));
}

TEST(WeaponModifier, DismantlingMakesTheModifierAnUnbuiltObjectOfTheHolder) {
  WeaponWorld world;
  auto* modifier = world.Object<KV_MODIFIER>(OBJECT_TYPE_MODIFIER, 61);
  modifier->built_in = 1;
  modifier->bulk = 4;
  world.weapon->bulk = 6;
  world.weapon->contents.Insert(world.keep.back());
  // The modifier counts towards the weapon's bulk, 6 + 4 = 10, and the sum falls back to 6 once
  // the content is out.
  EXPECT_EQ(world.weapon->GetCombinedBulk(), 10);
  world.weapon->DismantleContent(KV_REFERENCE(), 1);  // the flag: nothing
  EXPECT_EQ(modifier->built_in, 1);
  world.weapon->DismantleContent(KV_REFERENCE(), 0);
  EXPECT_EQ(modifier->built_in, 0);
  EXPECT_EQ(modifier->changed, 1);
  EXPECT_TRUE(world.weapon->contents.IsEmpty());
  EXPECT_EQ(world.holder->notified_contain, std::vector<KV_OBJECT_ID>{modifier->GetId()});
  EXPECT_EQ(world.weapon->GetCombinedBulk(), 6);
}

// Writing can change the weapon: when it lies in a region under another owner, DataOut corrects
// the owner in the object itself, not just in the packet.
TEST(WeaponWire, APlayfieldWeaponIsWrittenAsTheRegions) {
  WeaponWorld world;
  test_support::LogCapture log;
  world.weapon->_Container = firing_test::kRegion;
  world.weapon->_Owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 3);
  PACKET packet;
  world.weapon->DataOut(packet);
  EXPECT_EQ(world.weapon->_Owner, firing_test::kRegion);
  EXPECT_TRUE(log.Contains("resetting incorrect owner for playfield weapon"));
  EXPECT_EQ(packet.End(), KV_JITTER::kWireSize + 2);  // no contents
  std::string text;
  world.weapon->fireInterval = 0.5f;
  world.weapon->Print(text);
  EXPECT_NE(text.find("WEAPON: { 0.5 }"), std::string::npos);
}

}  // namespace

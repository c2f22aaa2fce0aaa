// Modifiers: what they add to their host and to the holder that has the host equipped, what
// taking them off restores, their checks and their resolution.
#include <gtest/gtest.h>

#include "item_world.h"
#include "support/log_capture.h"

namespace {

using item_test::Holder;
using item_test::ItemWorld;
using jitter_test::CountingObserver;
using jitter_test::WireData;

// The same region id that WireData uses by default for owner and container. An item placed here is
// on the ground and has no avatar holding it.
const KV_OBJECT_ID kModifierRegion(OBJECT_TYPE_REGION, 7);

// A modifier installed in a host of the given type.
struct Installed {
  // Declared first so that it is destroyed last: the references below are released while the
  // dictionary and the host context still exist.
  ItemWorld world;
  KV_REFERENCE h, m;
  // Plain pointers into the objects that h and m refer to; they are valid only as long as this
  // struct lives.
  KV_JITTER* host;
  KV_MODIFIER* modifier;

  explicit Installed(uint16_t hostType) {
    host = world.Get<KV_JITTER>(hostType, 1, &h);
    // With a region as container the host has no holder, so these tests see only what changes on
    // the host itself.
    host->_Container = kModifierRegion;
    modifier = world.Get<KV_MODIFIER>(OBJECT_TYPE_MODIFIER, 2, &m);
    // Installing does not mount. The tests set the values afterwards and then call Mount, which is
    // when they are added.
    ItemWorld::Install(host, m);
  }
};

// On a weapon the modifier's damage is a percentage of the weapon's current damage, rounded up: 20
// on 30 adds 6, and 20 on 33 adds 6.6, which becomes 7. On armor it is added directly, and a
// rover's damage is left alone.
TEST(Modifier, TheDamageBonusDependsOnTheHost) {
  const struct {
    uint16_t host;
    uint16_t modifier_damage;
    uint16_t host_damage;
    uint16_t expected;
  } cases[] = {
      {OBJECT_TYPE_WEAPON, 20, 30, 36},    // a fifth of 30
      {OBJECT_TYPE_WEAPON, 20, 33, 40},    // 6.6 rounded up
      {OBJECT_TYPE_WEAPON, 50, 400, 600},  // a bonus of 200 stays 200
      {OBJECT_TYPE_WEAPON, 0, 400, 400},
      {OBJECT_TYPE_ARMOR, 5, 10, 15},      // armor takes the modifier's damage as it is
      {OBJECT_TYPE_ROVER, 5, 10, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.host << ": " << c.modifier_damage << " on " << c.host_damage);
    Installed s(c.host);
    s.modifier->damage = c.modifier_damage;
    s.host->damage = c.host_damage;
    s.modifier->Mount();
    EXPECT_EQ(s.host->damage, c.expected);
    // The flag is set even when the damage did not move, as with the rover or a bonus of 0, so it
    // records the mounting and not its effect.
    EXPECT_EQ(s.modifier->mounted, 1);
  }
}

TEST(Modifier, MountingAddsEveryValueWithTheWidthOfItsField) {
  Installed s(OBJECT_TYPE_WEAPON);
  KV_JITTER* weapon = s.host;
  // The start values sit near the top of their fields so that adding wraps around. Accuracy is a
  // signed byte: 120 + 10 = 130, which reads as -126. Range gives 65540 - 65536 = 4, firmpoints
  // 260 - 256 = 4 and movement 65537 - 65536 = 1.
  weapon->accuracy = 120;
  weapon->range = 65530;
  weapon->classByte = 0x01;
  weapon->hitPointsMax = 100;
  weapon->_HitPoints = 50;
  weapon->firmpoints = 250;
  weapon->movement = 65535;
  KV_MODIFIER* m = s.modifier;
  m->accuracy = 10;
  m->range = 10;
  m->classByte = 0x30;
  m->hitPointsMax = 20;
  m->firmpoints = 10;
  m->movement = 2;
  CountingObserver watcher;
  watcher.SetSubject(REF_HANDLE<OBSERVABLE>(weapon));

  m->Mount();
  EXPECT_EQ(weapon->accuracy, -126);
  EXPECT_EQ(weapon->range, 4);
  // Class bits are combined with OR and not added to a number: 0x01 with 0x30 gives 0x31.
  EXPECT_EQ(weapon->classByte, 0x31);
  EXPECT_EQ(weapon->GetMaxHitPoints(), 120);
  // Current hit points keep their share of the maximum: 50 of 100 becomes 60 of 120, not 70 of
  // 120. Unmounting scales them back to 50 of 100.
  EXPECT_EQ(weapon->GetHitPoints(), 60);
  EXPECT_EQ(weapon->firmpoints, 4);
  EXPECT_EQ(weapon->movement, 1);
  EXPECT_GT(watcher.notified, 0);

  // Mounted once only.
  m->Mount();
  // Adding the range a second time would give 14.
  EXPECT_EQ(weapon->range, 4);

  // Taking the values off wraps the other way, for example 4 - 10 gives 250 in a byte and 65530 in
  // 16 bits. That restores the start values only because adding and subtracting use the same field
  // width; clamping at either end would lose them.
  m->Unmount();
  EXPECT_EQ(m->mounted, 0);
  EXPECT_EQ(weapon->accuracy, 120);
  EXPECT_EQ(weapon->range, 65530);
  EXPECT_EQ(weapon->GetMaxHitPoints(), 100);
  EXPECT_EQ(weapon->GetHitPoints(), 50);
  EXPECT_EQ(weapon->firmpoints, 250);
  EXPECT_EQ(weapon->movement, 65535);
  watcher.SetSubject(REF_HANDLE<OBSERVABLE>());
}

TEST(Modifier, UnmountingRestoresThePrototypesDamageAndClassBits) {
  PROTOTYPE* p = FindOrCreatePrototype(15101);
  p->damage = 30;
  p->class_bits = 0x01;
  Installed s(OBJECT_TYPE_WEAPON);
  // The host never receives data in this test, so its prototype and the values it would have taken
  // from it are set by hand.
  s.host->prototype = p;
  s.host->damage = 30;
  s.host->classByte = 0x01;
  s.modifier->damage = 20;
  // Shares bit 0x01 with the prototype. Simply clearing all the modifier's bits on unmounting
  // would remove that one too and leave 0.
  s.modifier->classByte = 0x11;
  s.modifier->Mount();
  EXPECT_EQ(s.host->damage, 36);
  EXPECT_EQ(s.host->classByte, 0x11);
  s.host->damage = 77;  // whatever happened to it since
  s.modifier->Unmount();
  // The damage is worked out again from the prototype's 30. Subtracting the bonus of 6 from the
  // present 77 would give 71.
  EXPECT_EQ(s.host->damage, 30);
  EXPECT_EQ(s.host->classByte, 0x01);  // the prototype's own bit stays
}

// Two modifiers installed on one armor (the server's data can install two): taking one off gives
// the armor back its prototype's damage plus the other's, not the prototype's alone, in either order.
TEST(Modifier, UnmountingOneOfTwoKeepsTheOthersDamage) {
  PROTOTYPE* p = FindOrCreatePrototype(15102);
  p->damage = 4;
  // Each pass builds a new host and new modifiers, so neither order inherits mounted flags or
  // damage from the other.
  for (const bool sight_first : {true, false}) {
    SCOPED_TRACE(sight_first ? "the sight off first" : "the plating off first");
    Installed s(OBJECT_TYPE_ARMOR);
    s.host->prototype = p;
    s.host->damage = 4;
    KV_REFERENCE other;
    auto* plating = s.world.Get<KV_MODIFIER>(OBJECT_TYPE_MODIFIER, 3, &other);
    ItemWorld::Install(s.host, other);
    s.modifier->damage = 10;  // the sight
    // A damage of 0 is the telling case: taking the plating off removes nothing of its own, so any
    // drop in the armor's damage would be the sight's 10 going missing.
    plating->damage = 0;
    s.modifier->Mount();
    plating->Mount();
    ASSERT_EQ(s.host->damage, 14);
    (sight_first ? static_cast<KV_MODIFIER*>(s.modifier) : plating)->Unmount();
    // With the sight gone the armor has 4 + 0 = 4; with the plating gone it has 4 + 10 = 14. After
    // the second removal both orders end at the prototype's 4.
    EXPECT_EQ(s.host->damage, sight_first ? 4 : 14);
    (sight_first ? plating : static_cast<KV_MODIFIER*>(s.modifier))->Unmount();
    EXPECT_EQ(s.host->damage, 4);
  }
}

TEST(Modifier, WithoutAResolvedHostNothingIsMounted) {
  Installed s(OBJECT_TYPE_WEAPON);
  s.host->range = 100;
  s.modifier->range = 5;
  // Done after installing, so the modifier still names a host that exists and only the host's
  // state stops the mounting.
  s.host->SetState(KV_OBJECT_BASE::kUnresolved);
  s.modifier->Mount();
  EXPECT_EQ(s.modifier->mounted, 0);
  EXPECT_EQ(s.host->range, 100);

  // Unmounting clears the flag first, whatever follows.
  s.modifier->mounted = 1;
  // The flag was set by hand, so no range was ever added. The host must stay at 100 and not fall
  // to 95.
  s.modifier->Unmount();
  EXPECT_EQ(s.modifier->mounted, 0);
  EXPECT_EQ(s.host->range, 100);

  // A region as host: the flag stays, nothing changes.
  KV_REFERENCE r;
  s.world.Make(OBJECT_TYPE_REGION, 7, &r);
  // The region is resolved, so this is not the unresolved case again: the container is found, but
  // it is not a host that takes a modifier's values.
  r->SetState(KV_OBJECT_BASE::kResolved);
  s.modifier->_Container = kModifierRegion;
  s.modifier->Mount();
  EXPECT_EQ(s.modifier->mounted, 1);
  s.modifier->Unmount();
  EXPECT_EQ(s.modifier->mounted, 0);
}

TEST(Modifier, TheHolderGetsTheValuesOnlyOfItsEquippedItem) {
  for (bool equipped : {true, false}) {
    SCOPED_TRACE(equipped ? "equipped armor" : "armor in the backpack");
    ItemWorld world;
    KV_REFERENCE p, a, m;
    auto* avatar = world.Get<Holder>(OBJECT_TYPE_PLAYER, 1, &p);
    avatar->hitPointsMax = 100;
    avatar->_HitPoints = 100;
    avatar->firmpoints = 6;
    auto* armor = world.Get<KV_ARMOR>(OBJECT_TYPE_ARMOR, 2, &a);
    armor->_Container = avatar->GetId();
    armor->hitPointsMax = 40;
    armor->_HitPoints = 40;
    armor->firmpoints = 1;
    // Worn, the armor's own values are on the avatar: 140 hit points, 7 firm points.
    if (equipped) {
      // The armor goes into the equipped set before it is mounted, since being equipped is what
      // lets values reach the avatar.
      avatar->equipped.Insert(a);
      armor->Mount();
    }
    const uint16_t worn = equipped ? 140 : 100;
    const uint8_t firm = equipped ? 7 : 6;
    auto* modifier = world.Get<KV_MODIFIER>(OBJECT_TYPE_MODIFIER, 3, &m);
    ItemWorld::Install(armor, m);
    modifier->hitPointsMax = 10;
    modifier->firmpoints = 2;
    modifier->movement = 7;

    // The armor is already mounted at this point, so the avatar cannot pick up the new values
    // through it. The modifier has to add them to both: the armor goes from 40 to 50 and the
    // avatar from 140 to 150, with firmpoints from 7 to 9.
    modifier->Mount();
    EXPECT_EQ(armor->GetMaxHitPoints(), 50);
    EXPECT_EQ(armor->firmpoints, 3);
    EXPECT_EQ(avatar->GetMaxHitPoints(), equipped ? worn + 10 : worn);
    EXPECT_EQ(avatar->firmpoints, equipped ? firm + 2 : firm);
    EXPECT_EQ(avatar->movement, equipped ? 7 : 0);
    // Must take its share from the armor and the avatar alike, leaving the armor's own 40 hit
    // points and 1 firmpoint on the avatar for the armor to take back later.
    modifier->Unmount();
    EXPECT_EQ(armor->GetMaxHitPoints(), 40);
    EXPECT_EQ(avatar->GetMaxHitPoints(), worn);
    EXPECT_EQ(avatar->firmpoints, firm);
    EXPECT_EQ(avatar->movement, 0);
    // Taken off, the armor takes its own values back: the avatar is as it was.
    armor->Unmount();
    // In the backpack pass the armor was never mounted, so its Unmount must take nothing away: the
    // avatar stays at 100 and does not drop to 60.
    EXPECT_EQ(avatar->GetMaxHitPoints(), 100);
    EXPECT_EQ(avatar->firmpoints, 6);
  }
}

TEST(Modifier, InstallingAndRemovingChangeTheLoadOfTheHostsHolder) {
  ItemWorld world;
  KV_REFERENCE p, w, m, r;
  // Creates the region so that the weapon's container can be found when it is put on the ground at
  // the end.
  world.Make(OBJECT_TYPE_REGION, 7, &r);
  auto* avatar = world.Get<Holder>(OBJECT_TYPE_PLAYER, 1, &p);
  KV_JITTER* weapon = world.Get<KV_JITTER>(OBJECT_TYPE_WEAPON, 2, &w);
  // The weapon is carried, not equipped. That is enough for the load to change, unlike the hit
  // points and firmpoints of the test above.
  weapon->_Container = avatar->GetId();
  weapon->range = 100;
  auto* modifier = world.Get<KV_MODIFIER>(OBJECT_TYPE_MODIFIER, 3, &m);
  modifier->bulk = 3;
  modifier->range = 50;

  // In the weapon's contents, as its Embed puts it there before the modifier hears of it.
  weapon->GetContentSet()->Insert(m);
  // One call does it all: it sets the embedded flag and the container, marks the modifier as
  // changed, mounts it and reports its bulk to the avatar holding the weapon.
  modifier->OnEmbedded(w);
  EXPECT_EQ(modifier->embedded_in, 1);
  EXPECT_EQ(modifier->GetContainerId(), weapon->GetId());
  EXPECT_EQ(modifier->changed, 1);
  EXPECT_EQ(weapon->range, 150);
  // Fatal, because the next line reads the first entry.
  ASSERT_EQ(avatar->bulk_changes.size(), 1u);
  EXPECT_EQ(avatar->bulk_changes[0], 3);

  modifier->OnUnembedded(w);
  EXPECT_EQ(modifier->embedded_in, 0);
  EXPECT_EQ(modifier->mounted, 0);
  EXPECT_EQ(weapon->range, 100);
  ASSERT_EQ(avatar->bulk_changes.size(), 2u);
  // The same bulk comes back with its sign reversed, so the two reports add up to 0.
  EXPECT_EQ(avatar->bulk_changes[1], -3);

  // A host lying on the ground has no holder whose load changes.
  weapon->_Container = kModifierRegion;
  modifier->OnEmbedded(w);
  modifier->OnUnembedded(w);
  EXPECT_EQ(avatar->bulk_changes.size(), 2u);
}

// The avatar has 6 firmpoints, 2 of them counted as the modifier's, so 4 would remain. An equipped
// weapon that needs 5 blocks the removal and one that needs 4 does not. The other rows each drop
// one condition of the check, and all but the last of them then allow the removal.
TEST(Modifier, TakingItOffAWornArmorMustLeaveTheWeaponItsFirmpoints) {
  const struct {
    const char* name;
    uint8_t modifier_embedded;
    uint16_t host_type;
    uint8_t armor_worn;
    // An int, although firmpoints are a byte, so that -1 can stand for having no weapon at all.
    int weapon_fp;  // -1: no weapon
    bool holder_known;
    uint8_t expected;
  } cases[] = {
      {"short of firmpoints", 1, OBJECT_TYPE_ARMOR, 1, 5, true, ERROR_INSUFFICIENT_FIRMPOINTS},
      {"just enough", 1, OBJECT_TYPE_ARMOR, 1, 4, true, RESULT_OK},
      {"no weapon", 1, OBJECT_TYPE_ARMOR, 1, -1, true, RESULT_OK},
      {"armor only carried", 1, OBJECT_TYPE_ARMOR, 0, 5, true, RESULT_OK},
      {"in a weapon", 1, OBJECT_TYPE_WEAPON, 1, 5, true, RESULT_OK},
      {"holder unknown", 1, OBJECT_TYPE_ARMOR, 1, 5, false, RESULT_OK},
      {"not installed", 0, OBJECT_TYPE_ARMOR, 1, 5, true, ERROR_GENERAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ItemWorld world;
    KV_REFERENCE p, h, m, w;
    auto* avatar = world.Get<Holder>(OBJECT_TYPE_PLAYER, 1, &p);
    avatar->firmpoints = 6;
    KV_JITTER* host = world.Get<KV_JITTER>(c.host_type, 2, &h);
    // Player 50 is never created in this world, so looking up the holder finds nobody and the
    // check has no firmpoints to compare.
    host->_Container = c.holder_known ? avatar->GetId() : KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 50);
    // The host's own embedded flag is what marks the armor as worn here; the armor is not put into
    // the avatar's equipped set.
    host->embedded_in = c.armor_worn;
    auto* modifier = world.Get<KV_MODIFIER>(OBJECT_TYPE_MODIFIER, 3, &m);
    ItemWorld::Install(host, m);
    // Set after installing, so the value from the table is the one CanUnembed sees.
    modifier->embedded_in = c.modifier_embedded;
    modifier->firmpoints = 2;
    if (c.weapon_fp >= 0) {
      KV_JITTER* weapon = world.Get<KV_JITTER>(OBJECT_TYPE_WEAPON, 4, &w);
      weapon->firmpoints = static_cast<uint8_t>(c.weapon_fp);
      avatar->equipped.Insert(w);
    }
    EXPECT_EQ(modifier->CanUnembed(), c.expected);
  }
}

TEST(Modifier, PrintAppendsOnlyItsOwnMark) {
  ItemWorld world;
  KV_REFERENCE m;
  auto* modifier = world.Get<KV_MODIFIER>(OBJECT_TYPE_MODIFIER, 3, &m);
  modifier->_Model = 12;
  // The text already in the string must survive, which shows that Print appends. The model number
  // 12 must not turn up in the result.
  std::string text = "x ";
  modifier->Print(text);
  EXPECT_EQ(text, "x MODIFIER: { }");
}

// ---------------------------------------------------------------------------------------------
// Resolution

PROTOTYPE* ModifierPrototype() {
  // Finds the prototype again on later calls and sets the same values, so each resolution test can
  // call this first, in any order.
  PROTOTYPE* p = FindOrCreatePrototype(15102);
  p->Set("scope_to_mod", "64");
  // These texts are copied as they are into description1 and description2. The amounts are
  // separate numbers, hit_points_max and firmpoints, set below.
  p->Set("mod1", "+10 hit points");
  p->Set("mod2", "+2 firmpoints");
  p->subtype = 8;
  p->hit_points_max = 10;
  p->firmpoints = 2;
  return p;
}

TEST(Modifier, ResolvingTakesItsValuesFromThePrototypeAndMountsItselfWhenInstalled) {
  ModifierPrototype();
  ItemWorld world;
  KV_REFERENCE p, a, m, r;
  world.Make(OBJECT_TYPE_REGION, 7, &r);
  auto* avatar = world.Get<Holder>(OBJECT_TYPE_PLAYER, 1, &p);
  // The data delivered below names this avatar as owner. For a player other than the local one the
  // id would be turned into a ghost's and no longer match the avatar.
  local_player = p;
  avatar->_Container = kModifierRegion;
  avatar->hitPointsMax = 100;
  avatar->_HitPoints = 100;
  auto* armor = world.Get<KV_ARMOR>(OBJECT_TYPE_ARMOR, 2, &a);
  armor->_Container = avatar->GetId();
  armor->_Owner = avatar->GetId();
  armor->built_in = 1;
  armor->hitPointsMax = 40;
  armor->_HitPoints = 40;
  avatar->equipped.Insert(a);
  // Worn: the armor's own 40 are on the avatar.
  armor->Mount();
  ASSERT_EQ(avatar->GetMaxHitPoints(), 140);
  // The last argument leaves the modifier unresolved, so that the delivered data is what resolves
  // it.
  auto* modifier = world.Get<KV_MODIFIER>(OBJECT_TYPE_MODIFIER, 3, &m, false);

  WireData data;
  data.model = 15102;
  data.owner = avatar->GetId();
  data.container = armor->GetId();
  // Marks the modifier as installed in its container, which is what makes it mount itself on
  // resolving. In the backpack test the flag stays 0 and nothing is mounted.
  data.embedded = 1;
  test_support::LogCapture log;
  jitter_test::Deliver(modifier, data);

  EXPECT_EQ(modifier->GetState(), KV_OBJECT_BASE::kResolved);
  EXPECT_EQ(modifier->scopeMask, 64);
  EXPECT_EQ(modifier->description1, "+10 hit points");
  EXPECT_EQ(modifier->description2, "+2 firmpoints");
  EXPECT_EQ(modifier->modifierType, 8);
  EXPECT_TRUE(armor->contents.Contains(m.GetId()));
  EXPECT_EQ(modifier->mounted, 1);
  EXPECT_EQ(armor->GetMaxHitPoints(), 50);
  EXPECT_EQ(armor->firmpoints, 2);
  // The modifier's 10 reach the avatar on top of the 140 it had with the worn armor, and only
  // once, although resolving both inserts it into the armor and mounts it.
  EXPECT_EQ(avatar->GetMaxHitPoints(), 150);
  EXPECT_EQ(avatar->bulk_changes.size(), 1u);
  // Embedding through OnEmbedded sets this mark to 1; taking the same state from received data
  // must leave it clear.
  EXPECT_EQ(modifier->changed, 0);
  EXPECT_FALSE(log.Contains("clean up bulk"));
}

TEST(Modifier, ResolvingInABackpackIsContainedAndLogsUnresolvedHolders) {
  ModifierPrototype();
  {
    SCOPED_TRACE("carried by a resolved avatar");
    ItemWorld world;
    KV_REFERENCE p, m;
    auto* avatar = world.Get<Holder>(OBJECT_TYPE_PLAYER, 1, &p);
    local_player = p;
    avatar->_Container = kModifierRegion;
    auto* modifier = world.Get<KV_MODIFIER>(OBJECT_TYPE_MODIFIER, 3, &m, false);
    WireData data;
    data.model = 15102;
    data.owner = data.container = avatar->GetId();
    jitter_test::Deliver(modifier, data);
    // The avatar takes the modifier in exactly once, and the empty notified_contain shows that
    // this goes through the silent path.
    ASSERT_EQ(avatar->contained.size(), 1u);
    EXPECT_TRUE(avatar->notified_contain.empty());
    EXPECT_EQ(modifier->mounted, 0);
  }
  {
    SCOPED_TRACE("its container is not resolved");
    ItemWorld world;
    KV_REFERENCE p, m;
    // The avatar exists but is not resolved, so the container is found and still cannot take the
    // modifier. That is logged and the avatar's contents stay untouched.
    auto* avatar = world.Get<Holder>(OBJECT_TYPE_PLAYER, 1, &p, false);
    local_player = p;
    auto* modifier = world.Get<KV_MODIFIER>(OBJECT_TYPE_MODIFIER, 3, &m, false);
    WireData data;
    data.model = 15102;
    data.owner = data.container = avatar->GetId();
    test_support::LogCapture log;
    jitter_test::Deliver(modifier, data);
    EXPECT_TRUE(avatar->contained.empty());
    EXPECT_TRUE(log.Contains(") : MODIFIER: Container not resolved on attempt to clean up bulk.ID(modifier:3)\n"));
  }
  {
    SCOPED_TRACE("in a weapon of an avatar that is not resolved");
    ItemWorld world;
    KV_REFERENCE p, w, m;
    world.Get<Holder>(OBJECT_TYPE_PLAYER, 1, &p, false);
    local_player = p;
    // The weapon itself is resolved, so the check passes the container and fails one step further
    // up, at the avatar holding it. That has its own message, naming the avatar and not the
    // container.
    KV_JITTER* weapon = world.Get<KV_JITTER>(OBJECT_TYPE_WEAPON, 2, &w);
    weapon->_Container = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 1);
    auto* modifier = world.Get<KV_MODIFIER>(OBJECT_TYPE_MODIFIER, 3, &m, false);
    WireData data;
    data.model = 15102;
    data.owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 1);
    data.container = weapon->GetId();
    test_support::LogCapture log;
    jitter_test::Deliver(modifier, data);
    EXPECT_TRUE(log.Contains(") : MODIFIER: Avatar not resolved on attempt to clean up bulk.ID(modifier:3)\n"));
  }
}

TEST(Modifier, ResolvingOnTheGroundShowsItThere) {
  PROTOTYPE* p = ModifierPrototype();
  p->Set("static_model", "chip.msh");
  ItemWorld world;
  // The region whose ground it lies on is the current one.
  world.context.current_region = world.dictionary.FindOrCreate(kModifierRegion);
  KV_REFERENCE m;
  auto* modifier = world.Get<KV_MODIFIER>(OBJECT_TYPE_MODIFIER, 3, &m, false);
  WireData data;
  data.model = 15102;
  data.owner = data.container = kModifierRegion;
  test_support::LogCapture log;
  jitter_test::Deliver(modifier, data);
  // Fatal, because back() on an empty vector is undefined behaviour.
  ASSERT_FALSE(world.scene.requests.empty());
  EXPECT_EQ(world.scene.requests.back(), "chip.msh");
  EXPECT_EQ(modifier->position.z, 300.0);  // no terrain: the height it came with
  // An item on the ground adds to nobody's load, so neither of the two messages about bulk may
  // appear.
  EXPECT_FALSE(log.Contains("clean up bulk"));
}

}  // namespace

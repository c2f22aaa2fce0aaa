// Armor: what it adds to its host, its checks on installing modifiers and on being taken off, its
// contents on the wire and its resolution.
#include <gtest/gtest.h>

#include "item_world.h"
#include "korvan_shared/heightmap.h"
#include "support/log_capture.h"

namespace {

using item_test::Holder;
using item_test::ItemWorld;
using item_test::Messages;
using jitter_test::Bytes;
using jitter_test::CountingObserver;
using jitter_test::PacketOf;
using jitter_test::WireData;

// Checks how an armor passes hit points and firmpoints to the object it is installed in, when a
// modifier may enter or leave it, and how it is read, written and resolved. The tests build
// objects in an ItemWorld, link them with Install, set fields by hand and then call the armor
// directly. Values climb from modifier to armor to host, and Mount and Unmount must apply and
// withdraw them once, even when repeated or when the host turns up late. Holder plays the host: it
// records what it is asked to contain and told to contain, and answers with its refuse field when
// a test sets one.
const KV_OBJECT_ID kRegion(OBJECT_TYPE_REGION, 7);
const KV_OBJECT_ID kOwner(OBJECT_TYPE_PLAYER, 1);

// ---------------------------------------------------------------------------------------------
// Mounting

TEST(Armor, MountingAddsHitPointsAndFirmpointsToAnAvatarOrRoverOnce) {
  // The host's type decides whether the values pass on. The building row still expects mounted to
  // become 1, so that flag records that the armor was mounted, not that the host gained anything.
  const struct {
    uint16_t type;
    bool applies;
  } cases[] = {{OBJECT_TYPE_PLAYER, true}, {OBJECT_TYPE_GHOST, true}, {OBJECT_TYPE_ROVER, true},
               {OBJECT_TYPE_BUILDING, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ItemWorld world;
    KV_REFERENCE h, a;
    KV_JITTER* host = world.Get<KV_JITTER>(c.type, 1, &h);
    // Current hit points keep their share of the maximum: 50 of 100 becomes 70 of 140, since 50 *
    // 140 / 100 = 70, and Unmount brings back 50 of 100. Firmpoints are simply added, 4 + 3 = 7.
    host->hitPointsMax = 100;
    host->_HitPoints = 50;
    host->firmpoints = 4;
    auto* armor = world.Get<KV_ARMOR>(OBJECT_TYPE_ARMOR, 2, &a);
    ItemWorld::Install(host, a);
    armor->hitPointsMax = 40;
    armor->firmpoints = 3;
    CountingObserver watcher;
    watcher.SetSubject(REF_HANDLE<OBSERVABLE>(host));

    // The second call must find the values already applied; added twice, the maximum would read
    // 180 and the firmpoints 10.
    armor->Mount();
    armor->Mount();
    EXPECT_EQ(armor->mounted, 1);
    EXPECT_EQ(host->GetMaxHitPoints(), c.applies ? 140 : 100);
    EXPECT_EQ(host->GetHitPoints(), c.applies ? 70 : 50);
    EXPECT_EQ(host->firmpoints, c.applies ? 7 : 4);
    // Asks whether the host notified its observers, not how often. A building that took nothing
    // must stay silent.
    EXPECT_EQ(watcher.notified > 0, c.applies);

    // Taking the values off twice would leave a maximum of 60, so the second call has to do
    // nothing.
    armor->Unmount();
    armor->Unmount();
    EXPECT_EQ(armor->mounted, 0);
    EXPECT_EQ(host->GetMaxHitPoints(), 100);
    EXPECT_EQ(host->GetHitPoints(), 50);
    EXPECT_EQ(host->firmpoints, 4);
    watcher.SetSubject(REF_HANDLE<OBSERVABLE>());
  }
}

// The order inside Mount shows in the sums: the modifier's 10 first raise the armor from 40 to 50,
// then the rover takes 50 and reaches 150. The other way round the rover would stop at 140 and
// gain no firmpoints.
TEST(Armor, ItsModifierIsMountedBeforeTheHostTakesTheArmorsValues) {
  ItemWorld world;
  KV_REFERENCE h, a, m;
  auto* rover = world.Get<Holder>(OBJECT_TYPE_ROVER, 1, &h);
  rover->hitPointsMax = 100;
  rover->_HitPoints = 100;
  auto* armor = world.Get<KV_ARMOR>(OBJECT_TYPE_ARMOR, 2, &a);
  ItemWorld::Install(rover, a);
  armor->_Owner = rover->_Container = kRegion;
  armor->hitPointsMax = 40;
  armor->_HitPoints = 40;
  auto* modifier = world.Get<KV_MODIFIER>(OBJECT_TYPE_MODIFIER, 3, &m);
  modifier->hitPointsMax = 10;
  modifier->firmpoints = 2;
  ItemWorld::Install(armor, m);

  armor->Mount();
  EXPECT_EQ(modifier->mounted, 1);
  EXPECT_EQ(armor->GetMaxHitPoints(), 50);
  EXPECT_EQ(armor->firmpoints, 2);
  EXPECT_EQ(rover->GetMaxHitPoints(), 150);
  EXPECT_EQ(rover->firmpoints, 2);
}

// Mounting on an unresolved host puts the values off instead of dropping them: they are applied
// when the host resolves, without a second Mount.
TEST(Armor, AHostThatIsNotResolvedYetGetsTheValuesWhenItResolves) {
  // The avatar's base maximum of 100 comes from this prototype, which the packet below names
  // through its model number. Until that packet arrives the avatar's maximum is 0.
  PROTOTYPE* p = FindOrCreatePrototype(15001);
  p->hit_points_max = 100;
  ItemWorld world;
  KV_REFERENCE h, a;
  // The final false leaves the avatar unresolved, which the first Mount needs in order to take its
  // error path.
  auto* avatar = world.Get<Holder>(OBJECT_TYPE_PLAYER, 1, &h, false);
  auto* armor = world.Get<KV_ARMOR>(OBJECT_TYPE_ARMOR, 2, &a);
  ItemWorld::Install(avatar, a);
  armor->hitPointsMax = 40;
  armor->firmpoints = 3;

  test_support::LogCapture log;
  armor->Mount();
  EXPECT_TRUE(log.Contains(") : ERROR! armor found unresolved host!\n"));
  EXPECT_EQ(armor->mounted, 1);
  EXPECT_EQ(avatar->GetMaxHitPoints(), 0);

  WireData data;
  data.model = 15001;
  data.hit_points = 50;
  data.owner = data.container = kRegion;
  jitter_test::Deliver(avatar, data);
  ASSERT_EQ(avatar->GetState(), KV_OBJECT_BASE::kResolved);
  // The 50 hit points sent count against the prototype's 100, so the late addition of 40 scales
  // them to 70 of 140.
  EXPECT_EQ(avatar->GetMaxHitPoints(), 140);
  EXPECT_EQ(avatar->GetHitPoints(), 70);
  EXPECT_EQ(avatar->firmpoints, 3);
  // Applied once: later notifications of the host add nothing.
  avatar->Notify();
  armor->Mount();
  EXPECT_EQ(avatar->GetMaxHitPoints(), 140);

  armor->Unmount();
  EXPECT_EQ(avatar->GetMaxHitPoints(), 100);
  EXPECT_EQ(avatar->GetHitPoints(), 50);
  EXPECT_EQ(avatar->firmpoints, 0);
}

// The container id names a rover that does not exist yet, so there is no object to wait for. Mount
// sets mounted all the same, and a later Mount must therefore look past that flag to whether the
// host has had the values.
TEST(Armor, AHostNotYetKnownGetsTheValuesAtTheNextMount) {
  ItemWorld world;
  KV_REFERENCE a;
  auto* armor = world.Get<KV_ARMOR>(OBJECT_TYPE_ARMOR, 2, &a);
  armor->_Container = KV_OBJECT_ID(OBJECT_TYPE_ROVER, 9);
  armor->hitPointsMax = 40;
  armor->Mount();
  EXPECT_EQ(armor->mounted, 1);

  KV_REFERENCE h;
  auto* rover = world.Get<Holder>(OBJECT_TYPE_ROVER, 9, &h);
  rover->hitPointsMax = 100;
  rover->_HitPoints = 100;
  ItemWorld::Install(rover, a);
  // This call delivers the 40 although mounted was already 1; the one after it must add nothing.
  armor->Mount();
  EXPECT_EQ(rover->GetMaxHitPoints(), 140);
  armor->Mount();
  EXPECT_EQ(rover->GetMaxHitPoints(), 140);
}

// Unmounting before the host resolves has to cancel the pending addition as well as clear the
// flag. Otherwise the Notify below would raise the host to 140 with its armor off. The last
// Unmount must not subtract either, or the host would drop to 60.
TEST(Armor, UnmountingWhatNeverReachedTheHostTakesNothingAway) {
  ItemWorld world;
  KV_REFERENCE h, a;
  auto* avatar = world.Get<Holder>(OBJECT_TYPE_PLAYER, 1, &h, false);
  auto* armor = world.Get<KV_ARMOR>(OBJECT_TYPE_ARMOR, 2, &a);
  armor->_Container = avatar->GetId();
  armor->hitPointsMax = 40;
  armor->Mount();
  armor->Unmount();
  EXPECT_EQ(armor->mounted, 0);
  avatar->hitPointsMax = 100;
  avatar->_HitPoints = 100;
  avatar->SetState(KV_OBJECT_BASE::kResolved);
  avatar->Notify();
  EXPECT_EQ(avatar->GetMaxHitPoints(), 100);
  armor->Unmount();
  EXPECT_EQ(avatar->GetMaxHitPoints(), 100);
}

// ---------------------------------------------------------------------------------------------
// Checks

TEST(Armor, TakingItOffMustLeaveTheWeaponItsFirmpoints) {
  // The avatar has 10 firmpoints and loses the armor's share: 10 - 3 = 7 carries a weapon of 7 but
  // not one of 8. An armor giving 0 may go even with a weapon of 11, as its removal changes
  // nothing. In the last row the firmpoints would fail too, but embedded_in 0 is answered first,
  // with ERROR_GENERAL.
  const struct {
    uint8_t embedded;
    uint8_t armor_fp;
    int weapon_fp;  // -1: no weapon
    uint8_t expected;
  } cases[] = {
      {1, 3, 8, ERROR_INSUFFICIENT_FIRMPOINTS}, {1, 3, 7, RESULT_OK}, {1, 0, 11, RESULT_OK},
      {1, 3, -1, RESULT_OK},                    {0, 3, 8, ERROR_GENERAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.armor_fp} << " " << c.weapon_fp);
    ItemWorld world;
    KV_REFERENCE h, a, w;
    auto* avatar = world.Get<Holder>(OBJECT_TYPE_PLAYER, 1, &h);
    avatar->firmpoints = 10;
    auto* armor = world.Get<KV_ARMOR>(OBJECT_TYPE_ARMOR, 2, &a);
    ItemWorld::Install(avatar, a);
    armor->embedded_in = c.embedded;
    armor->firmpoints = c.armor_fp;
    // Besides leaving the weapon out, this keeps -1 away from the cast below, which would turn it
    // into 255.
    if (c.weapon_fp >= 0) {
      KV_JITTER* weapon = world.Get<KV_JITTER>(OBJECT_TYPE_WEAPON, 3, &w);
      weapon->firmpoints = static_cast<uint8_t>(c.weapon_fp);
      ItemWorld::Install(avatar, w);
    }
    EXPECT_EQ(armor->CanUnembed(), c.expected);
  }
}

// An avatar wearing an armor, with a weapon; modifiers made to order.
struct WornArmor {
  // Declared first and so destroyed last: the references below are released while the world still
  // exists.
  ItemWorld world;
  KV_REFERENCE h, a, w;
  // The setup lambdas capture nothing and their locals end with them, so an object made inside one
  // is held here until its case is over.
  KV_REFERENCE extra;  // whatever else a case needs alive
  Holder* avatar;
  KV_ARMOR* armor;
  KV_JITTER* weapon;

  WornArmor() {
    PROTOTYPE* p = FindOrCreatePrototype(15002);
    // With the modifiers' bulk of 2, a load of 8 still has room for one (8 + 2 = 10) and a load of
    // 9 does not.
    p->inventory_capacity = 10;
    avatar = world.Get<Holder>(OBJECT_TYPE_PLAYER, 1, &h);
    avatar->prototype = p;
    avatar->_Container = avatar->_Owner = kRegion;
    // One more than the weapon's 7, so a swap that costs two firmpoints goes below what the weapon
    // needs.
    avatar->firmpoints = 8;
    armor = world.Get<KV_ARMOR>(OBJECT_TYPE_ARMOR, 2, &a);
    ItemWorld::Install(avatar, a);
    armor->built_in = 1;
    armor->_Owner = kOwner;
    weapon = world.Get<KV_JITTER>(OBJECT_TYPE_WEAPON, 3, &w);
    weapon->firmpoints = 7;
    ItemWorld::Install(avatar, w);
  }

  // Makes a modifier that CanEmbed accepts: built, with the armor's owner, a fitting scope and a
  // place in the avatar's backpack. Each case then spoils what it wants to see refused.
  KV_MODIFIER* Modifier(uint32_t number, KV_REFERENCE* holder, uint8_t fp = 0) {
    auto* m = world.Get<KV_MODIFIER>(OBJECT_TYPE_MODIFIER, number, holder);
    m->built_in = 1;
    m->_Owner = kOwner;
    m->_Container = avatar->GetId();
    m->scopeMask = 0x40;
    m->firmpoints = fp;
    m->bulk = 2;
    return m;
  }
};

TEST(Armor, CanEmbedRefusesWithTheFirstRuleThatFails) {
  const struct {
    const char* name;
    // The last parameter points to the candidate, so a row can offer another object than the
    // modifier made for it.
    void (*setup)(WornArmor&, KV_MODIFIER*, KV_REFERENCE*);
    uint8_t expected;
  } cases[] = {
      {"acceptable", [](WornArmor&, KV_MODIFIER*, KV_REFERENCE*) {}, RESULT_OK},
      {"armor not built", [](WornArmor& s, KV_MODIFIER*, KV_REFERENCE*) { s.armor->built_in = 0; }, ERROR_NOT_BUILT},
      {"candidate unresolved",
       [](WornArmor&, KV_MODIFIER* m, KV_REFERENCE*) { m->SetState(KV_OBJECT_BASE::kUnresolved); }, ERROR_GENERAL},
      {"candidate not built", [](WornArmor&, KV_MODIFIER* m, KV_REFERENCE*) { m->built_in = 0; }, ERROR_NOT_BUILT},
      {"other owner", [](WornArmor&, KV_MODIFIER* m, KV_REFERENCE*) { m->_Owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 5); },
       ERROR_WRONG_OWNER},
      {"a weapon", [](WornArmor& s, KV_MODIFIER*, KV_REFERENCE* c) { *c = s.w; s.weapon->built_in = 1;
         // The weapon is built and shares the armor's owner, so it passes those checks and is
         // refused for what it is.
         s.weapon->_Owner = kOwner; }, ERROR_GENERAL},
      {"no armor scope", [](WornArmor&, KV_MODIFIER* m, KV_REFERENCE*) { m->scopeMask = 0x2010; },
       ERROR_BAD_MODIFIER_TARGET},
      {"no container", [](WornArmor& s, KV_MODIFIER*, KV_REFERENCE*) { s.armor->_Container = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 44); },
       ERROR_GENERAL},
      {"over capacity from the ground",
       [](WornArmor& s, KV_MODIFIER* m, KV_REFERENCE*) { s.avatar->load = 9; m->_Container = kRegion; },
       ERROR_INVENTORY_FULL},
      {"at capacity from the ground",
       [](WornArmor& s, KV_MODIFIER* m, KV_REFERENCE*) { s.avatar->load = 8; m->_Container = kRegion; }, RESULT_OK},
      {"over capacity from the backpack", [](WornArmor& s, KV_MODIFIER*, KV_REFERENCE*) { s.avatar->load = 9; },
       RESULT_OK},
      {"over capacity from an item the avatar holds",
       [](WornArmor& s, KV_MODIFIER* m, KV_REFERENCE*) {
         // The modifier lies in something the avatar already carries, so its bulk is not added to
         // the load again and 9 is no obstacle.
         s.avatar->load = 9;
         m->_Container = s.weapon->GetId();
         s.weapon->_Container = s.avatar->GetId();
       },
       RESULT_OK},
      {"a rover is not counted",
       [](WornArmor& s, KV_MODIFIER* m, KV_REFERENCE*) {
         // Neither the rover's load of 99 nor the avatar's 9 stops a modifier from the ground
         // here, because the capacity check is not made for an armor held by a rover.
         s.world.Get<Holder>(OBJECT_TYPE_ROVER, 1, &s.extra)->load = 99;
         s.armor->_Container = KV_OBJECT_ID(OBJECT_TYPE_ROVER, 1);
         s.avatar->load = 9;
         m->_Container = kRegion;
       },
       RESULT_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WornArmor s;
    KV_REFERENCE m;
    KV_MODIFIER* modifier = s.Modifier(4, &m);
    // A second reference, so that a row can repoint the candidate while m keeps hold of the
    // modifier.
    KV_REFERENCE candidate = m;
    c.setup(s, modifier, &candidate);
    EXPECT_EQ(s.armor->CanEmbed(candidate, 0), c.expected);
  }
}

// Embedding into an armor that already has a modifier is a swap: the old one must go back to the
// holder, and the weapon must stay supported without the old one's firmpoints.
TEST(Armor, ASwapNeedsTheHolderToTakeTheOldModifierAndTheWeaponToKeepItsFirmpoints) {
  {
    SCOPED_TRACE("the weapon would lose its firmpoints");
    WornArmor s;
    Messages messages;
    KV_REFERENCE old, fresh;
    s.Modifier(4, &old, 2);
    ItemWorld::Install(s.armor, old);
    s.Modifier(5, &fresh, 0);
    // The avatar would be left with 8 - 2 + 0 = 6 firmpoints against the weapon's 7.
    EXPECT_EQ(s.armor->CanEmbed(fresh, 0), ERROR_INSUFFICIENT_FIRMPOINTS);
    ASSERT_EQ(Messages::Printed().size(), 1u);
    EXPECT_EQ(Messages::Printed()[0].text, "You must un-equip your weapon first.\n");
    EXPECT_EQ(Messages::Printed()[0].colour, 1);
    // The avatar was asked about the old modifier although the swap then failed on firmpoints, so
    // that question comes before the refusal.
    ASSERT_EQ(s.avatar->asked_to_contain.size(), 1u);
    EXPECT_EQ(s.avatar->asked_to_contain[0], old.GetId());
    // With one firmpoint more the swap is fine; the same modifier again is no swap at all.
    s.avatar->firmpoints = 9;
    EXPECT_EQ(s.armor->CanEmbed(fresh, 0), RESULT_OK);
    // With 0 firmpoints a real swap would fail, which shows that offering the installed modifier
    // skips the swap checks.
    s.avatar->firmpoints = 0;
    EXPECT_EQ(s.armor->CanEmbed(old, 0), RESULT_OK);
    EXPECT_EQ(Messages::Printed().size(), 1u);
  }
  {
    SCOPED_TRACE("the holder refuses the old modifier");
    WornArmor s;
    KV_REFERENCE old, fresh;
    s.Modifier(4, &old);
    ItemWorld::Install(s.armor, old);
    s.Modifier(5, &fresh);
    s.avatar->refuse = ERROR_INVENTORY_FULL;
    EXPECT_EQ(s.armor->CanEmbed(fresh, 0), ERROR_INVENTORY_FULL);
  }
  {
    SCOPED_TRACE("the armor lies in a backpack item: the item's holder is asked");
    WornArmor s;
    KV_REFERENCE old, fresh, crate;
    s.Modifier(4, &old);
    ItemWorld::Install(s.armor, old);
    s.Modifier(5, &fresh);
    auto* box = s.world.Get<Holder>(OBJECT_TYPE_GHOST, 6, &crate);
    box->_Container = s.avatar->GetId();
    // The armor is in the box and the box is with the avatar. CanEmbed climbs to the top of that
    // chain, so the avatar's answer of 14 comes back unchanged and the box is not consulted.
    s.armor->_Container = box->GetId();
    s.avatar->refuse = 14;
    EXPECT_EQ(s.armor->CanEmbed(fresh, 0), 14);
    EXPECT_TRUE(box->asked_to_contain.empty());
  }
  {
    SCOPED_TRACE("no holder to take the old modifier back");
    WornArmor s;
    KV_REFERENCE old, fresh;
    s.Modifier(4, &old);
    ItemWorld::Install(s.armor, old);
    s.Modifier(5, &fresh);
    // The avatar is still in the world, but an unresolved object does not serve as the top holder.
    s.avatar->SetState(KV_OBJECT_BASE::kUnresolved);
    test_support::LogCapture log;
    EXPECT_EQ(s.armor->CanEmbed(fresh, 0), ERROR_GENERAL);
    EXPECT_TRUE(log.Contains(") : ERROR finding highest level of container of modifier\n"));
  }
}

// ---------------------------------------------------------------------------------------------
// Dismantling the installed modifier

TEST(Armor, DismantlingHandsTheModifierBackUnbuilt) {
  WornArmor s;
  KV_REFERENCE m, stray;
  KV_MODIFIER* modifier = s.Modifier(4, &m);
  ItemWorld::Install(s.armor, m);
  // Set by hand so that the final check can show dismantling clearing it.
  modifier->mounted = 1;

  // With 1 as second argument the call leaves the modifier in place; the calls below pass 0, which
  // carries the removal out.
  s.armor->DismantleContent(m, 1);
  EXPECT_TRUE(s.armor->contents.Contains(m.GetId()));

  // The stray was never installed in this armor, so the request is logged and the installed
  // modifier must survive it.
  s.Modifier(9, &stray);
  test_support::LogCapture log;
  s.armor->DismantleContent(stray, 0);
  EXPECT_TRUE(log.Contains(") : error attempting to dismantle ID(modifier:9) not found in weapon ID(armor:2)\n"));
  EXPECT_TRUE(s.armor->contents.Contains(m.GetId()));

  // Naming nothing takes the installed one.
  s.armor->DismantleContent(KV_REFERENCE(), 0);
  EXPECT_TRUE(s.armor->contents.IsEmpty());
  ASSERT_EQ(s.avatar->notified_contain.size(), 1u);
  EXPECT_EQ(s.avatar->notified_contain[0], m.GetId());
  EXPECT_EQ(modifier->built_in, 0);
  EXPECT_EQ(modifier->changed, 1);
  EXPECT_EQ(modifier->embedded_in, 0);
  EXPECT_EQ(modifier->mounted, 0);
}

TEST(Armor, DismantlingOnTheGroundLeavesTheModifierWithNoHolder) {
  WornArmor s;
  KV_REFERENCE m, r;
  KV_MODIFIER* modifier = s.Modifier(4, &m);
  ItemWorld::Install(s.armor, m);
  s.world.Make(OBJECT_TYPE_REGION, 7, &r);
  // The avatar stays in the world, so its empty list at the end shows that the armor's container
  // decides who receives the modifier. It is taken out and unbuilt even when there is no one to
  // receive it.
  s.armor->_Container = kRegion;
  s.armor->DismantleContent(m, 0);
  EXPECT_TRUE(s.armor->contents.IsEmpty());
  EXPECT_TRUE(s.avatar->contained.empty());
  EXPECT_EQ(modifier->built_in, 0);
}

// ---------------------------------------------------------------------------------------------
// Wire form and resolution

TEST(Armor, ItsContentsTravelAfterTheBaseFieldsAndAPlayfieldArmorBelongsToTheRegion) {
  ItemWorld world;
  KV_REFERENCE a;
  auto* armor = world.Get<KV_ARMOR>(OBJECT_TYPE_ARMOR, 2, &a, false);
  WireData data;
  data.model = 15003;
  // Owner and container are both players, so DataOut has no owner to correct and its bytes can be
  // compared with those read in.
  data.owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 99);
  data.container = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 98);
  REF_HANDLE<PACKET> in(new PACKET);
  data.Write(*in);
  // The contents follow the base fields as a count and then that many ids.
  in->PutShort(1);
  WriteId(*in, KV_OBJECT_ID(OBJECT_TYPE_MODIFIER, 12));
  in->SetCursor(0);
  const std::string sent = Bytes(*in);
  ASSERT_TRUE(armor->DataIn(*in));
  ASSERT_EQ(armor->contents.Size(), 1u);
  KV_REFERENCE modifier = *armor->contents.begin();
  EXPECT_EQ(modifier.GetId(), KV_OBJECT_ID(OBJECT_TYPE_MODIFIER, 12));
  // Reading the list yields a reference to an object that is not resolved yet; CollectUnresolved
  // must pass it on once the armor itself is resolved.
  EXPECT_EQ(modifier.GetState(), KV_OBJECT_BASE::kUnresolved);
  KV_SET collector;
  armor->SetState(KV_OBJECT_BASE::kResolved);
  armor->CollectUnresolved(collector);
  EXPECT_TRUE(collector.Contains(modifier.GetId()));

  REF_HANDLE<PACKET> out(new PACKET);
  armor->DataOut(*out);
  EXPECT_EQ(Bytes(*out), sent);

  // A short contents list is refused.
  REF_HANDLE<PACKET> cut = PacketOf(sent.substr(0, sent.size() - 2));
  // The count still says 1 but the id behind it lacks its last two bytes, so DataIn has to fail.
  EXPECT_FALSE(armor->DataIn(*cut));

  // The owner is still player 99. DataOut corrects the armor's own field first and then writes it,
  // which is why both the field and the packet are checked.
  armor->_Container = kRegion;
  test_support::LogCapture log;
  REF_HANDLE<PACKET> corrected(new PACKET);
  armor->DataOut(*corrected);
  EXPECT_TRUE(log.Contains(") : resetting incorrect owner for playfield armor\n"));
  EXPECT_EQ(armor->GetOwnerId(), kRegion);
  corrected->SetCursor(36 + 5);
  KV_OBJECT_ID owner;
  ASSERT_TRUE(ReadId(*corrected, &owner));
  EXPECT_EQ(owner, kRegion);
}

TEST(Armor, AnArmorResolvingOnTheGroundLiesOnTheTerrainAndBelongsToTheRegion) {
  PROTOTYPE* p = FindOrCreatePrototype(15004);
  p->Set("static_model", "vest.msh");
  // Terrain and collision context come before the world because its context points to them; this
  // way the world is destroyed first.
  HEIGHTMAP terrain;
  ASSERT_TRUE(terrain.Generate(0, 0, 0));
  COLLISION_CONTEXT collision;
  collision.Init(-80000, 80000, -80000, 80000, 64, 64);
  jitter_test::SetGeometry(p, {jitter_test::Box{{-5, -5, 0}, {5, 5, 5}}});
  ItemWorld world;
  world.context.height_map = &terrain;
  world.context.collision_context = &collision;
  // The region whose ground it lies on is the current one.
  world.context.current_region = world.dictionary.FindOrCreate(kRegion);
  KV_REFERENCE a;
  auto* armor = world.Get<KV_ARMOR>(OBJECT_TYPE_ARMOR, 2, &a, false);
  WireData data;
  data.model = 15004;
  // An owner that does not fit an armor lying in a region, so that resolving it has to put the
  // region in its place.
  data.owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 99);
  data.container = kRegion;
  REF_HANDLE<PACKET> in(new PACKET);
  data.Write(*in);
  in->PutShort(0);
  in->SetCursor(0);
  armor->HandleEvent(KV_OBJECT_BASE::kEventData, *in);

  EXPECT_EQ(armor->GetState(), KV_OBJECT_BASE::kResolved);
  EXPECT_EQ(armor->position.z, 1500.0);
  EXPECT_EQ(armor->GetOwnerId(), kRegion);
  ASSERT_FALSE(world.scene.requests.empty());
  EXPECT_EQ(world.scene.requests.back(), "vest.msh");
  EXPECT_EQ(armor->body.context, &collision);
  // Replacing the owner while resolving does not mark the armor as changed.
  EXPECT_EQ(armor->changed, 0);
}

TEST(Armor, AnArmorResolvingInAHolderGoesIntoIt) {
  // The embedded flag in the packet picks the way in: with 1 the holder embeds the armor, with 0
  // it is told that it now contains it, and the two never happen together.
  for (uint8_t embedded : {0, 1}) {
    SCOPED_TRACE(int{embedded});
    ItemWorld world;
    KV_REFERENCE h, a;
    auto* avatar = world.Get<Holder>(OBJECT_TYPE_PLAYER, 1, &h);
    local_player = h;  // other players' ids would be read as ghosts
    auto* armor = world.Get<KV_ARMOR>(OBJECT_TYPE_ARMOR, 2, &a, false);
    WireData data;
    data.model = 15003;
    data.owner = data.container = kOwner;
    data.embedded = embedded;
    REF_HANDLE<PACKET> in(new PACKET);
    data.Write(*in);
    in->PutShort(0);
    in->SetCursor(0);
    armor->HandleEvent(KV_OBJECT_BASE::kEventData, *in);
    EXPECT_EQ(avatar->embedded.size(), embedded ? 1u : 0u);
    EXPECT_EQ(avatar->notified_contain.size(), embedded ? 0u : 1u);
    EXPECT_EQ(armor->GetOwnerId(), kOwner);
    EXPECT_TRUE(world.scene.requests.empty());
  }
}

}  // namespace

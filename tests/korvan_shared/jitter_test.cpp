// The playfield object's data model: prototype binding and hit points.
#include <gtest/gtest.h>

#include <algorithm>

#include "jitter_world.h"
#include "support/log_capture.h"

namespace {

using jitter_test::Deliver;
using jitter_test::RecordingSounds;
using jitter_test::WireData;
using jitter_test::CountingObserver;
// The weapon type stands for a plain playfield object here (weapons write their contents after
// the base fields).
struct JitterWorld : jitter_test::World {
  JitterWorld() { factory.Register(OBJECT_TYPE_WEAPON, &jitter_test::Create<KV_JITTER>); }
};

TEST(JitterPrototype, BindingCopiesEveryFieldAndNotifiesOncePerField) {
  PROTOTYPE* p = FindOrCreatePrototype(4201);
  p->bulk = 3;
  p->scan = 400;
  p->firmpoints = 2;
  p->movement = 250;
  p->damage = 35;
  p->min_damage = 12;
  p->knockback = 7;
  p->range = 900;
  p->accuracy = 200;  // read back as the signed byte -56
  p->sneak = 4;
  p->hit_points_max = 120;
  p->class_bits = 0x21;
  p->hitscan = 3;
  p->invincible = 1;
  p->transium_burn_rate = 5;
  p->fire_rate_sec = 2;
  p->activate_sound = 11;
  p->continuous_sound = 12;
  p->explode_sound = 13;

  JitterWorld world;
  RecordingSounds sounds;
  KV_REFERENCE holder;
  KV_JITTER* object = world.Make(OBJECT_TYPE_WEAPON, 21, &holder);
  CountingObserver watcher;
  watcher.SetSubject(REF_HANDLE<OBSERVABLE>(object));
  WireData data;
  data.model = 4201;
  data.built = 0;  // not a flag change
  data.container = KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 8);
  data.owner = KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 8);
  data.hit_points = 40;
  object->MarkChanged();
  Deliver(object, data);

  EXPECT_EQ(object->GetState(), KV_OBJECT_BASE::kResolved);
  EXPECT_EQ(object->GetPrototype(), p);
  EXPECT_EQ(object->bulk, 3);
  EXPECT_EQ(object->scan, 400);
  EXPECT_EQ(object->firmpoints, 2);
  EXPECT_EQ(object->movement, 250);
  EXPECT_EQ(object->damage, 35);
  EXPECT_EQ(object->min_damage, 12);
  EXPECT_EQ(object->knockback, 7);
  EXPECT_EQ(object->range, 900);
  EXPECT_EQ(object->accuracy, -56);
  EXPECT_EQ(object->sneak, 4);
  EXPECT_EQ(object->GetMaxHitPoints(), 120);
  EXPECT_EQ(object->GetHitPoints(), 40);  // current hit points are kept
  EXPECT_EQ(object->classByte, 0x21);
  EXPECT_EQ(object->hitscan, 1);
  EXPECT_EQ(object->invincible, 1);
  EXPECT_EQ(object->transiumBurnRate, 5);
  EXPECT_EQ(object->fireRate, 2);
  EXPECT_EQ(watcher.notified, 17);  // and once more for the resolution
  EXPECT_EQ(object->soundIds[0], 11);
  EXPECT_EQ(object->soundIds[1], 12);
  EXPECT_EQ(object->soundIds[2], 13);
  ASSERT_EQ(std::count(sounds.cleared_objects.begin(), sounds.cleared_objects.end(), object), 1);
  EXPECT_TRUE(sounds.started.empty());  // not lying in the current region
  EXPECT_EQ(object->changed, 0);

  // Later data binds nothing again.
  p->damage = 99;
  watcher.notified = 0;
  Deliver(object, data);
  EXPECT_EQ(object->damage, 35);
  EXPECT_EQ(watcher.notified, 0);
  watcher.SetSubject(REF_HANDLE<OBSERVABLE>());
}

TEST(JitterPrototype, AnUnbuiltObjectInARegionBelongsToItAndSoundsThere) {
  FindOrCreatePrototype(4202)->continuous_sound = 41;
  JitterWorld world;
  RecordingSounds sounds;
  KV_REFERENCE region;
  region = world.dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_REGION, 7));
  world.context.current_region = region;
  // A plain playfield object; transium reads an amount of its own after the base fields.
  world.factory.Register(OBJECT_TYPE_TRANSIUM, &jitter_test::Create<KV_JITTER>);
  KV_REFERENCE holder;
  KV_JITTER* object = world.Make(OBJECT_TYPE_TRANSIUM, 22, &holder);
  WireData data;
  data.model = 4202;
  data.built = 0;
  data.owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 99);
  data.container = KV_OBJECT_ID(OBJECT_TYPE_REGION, 7);
  Deliver(object, data);
  EXPECT_EQ(object->GetOwnerId(), KV_OBJECT_ID(OBJECT_TYPE_REGION, 7));
  ASSERT_EQ(sounds.started.size(), 1u);
  EXPECT_EQ(sounds.started[0].kind, 2);
  EXPECT_EQ(sounds.started[0].id, KV_OBJECT_ID(OBJECT_TYPE_TRANSIUM, 22));
}

TEST(JitterPrototype, ModelZeroAndMissingPrototypesResolveWithoutAPrototype) {
  JitterWorld world;
  KV_REFERENCE a, b;
  KV_JITTER* zero = world.Make(OBJECT_TYPE_ROCK, 31, &a);
  KV_JITTER* missing = world.Make(OBJECT_TYPE_ROCK, 32, &b);
  test_support::LogCapture log;
  WireData data;
  data.model = 0;
  data.hit_points = 3;
  Deliver(zero, data);
  EXPECT_EQ(zero->GetState(), KV_OBJECT_BASE::kResolved);
  EXPECT_EQ(zero->GetPrototype(), nullptr);
  EXPECT_TRUE(log.Contains(
      ") : JITTER: Prototype: 0 missing in prototype.tcl. Jitter: KV_REFERENCE: JITTER: { POSITION: <1.5, -2.25, "
      "300, 1> ORIENTATION: <0, 1.25, 0, 1> MODEL: 0 BUILT: true HP: 3 } Owner: ID(region:7) Container: "
      "ID(region:7)\n"));

  ASSERT_EQ(FindPrototype(4299), nullptr);
  data.model = 4299;
  Deliver(missing, data);
  EXPECT_EQ(missing->GetState(), KV_OBJECT_BASE::kResolved);
  EXPECT_EQ(missing->GetPrototype(), nullptr);
  EXPECT_EQ(missing->GetMaxHitPoints(), 0);
  EXPECT_TRUE(log.Contains(") : ASSERT FAILED: _proto - PROTOTYPE: 4299 MISSING IN prototype.tcl.\n"));
}

TEST(JitterHitPoints, AddingHitPointsStaysWithinZeroAndTheMaximum) {
  struct Case {
    uint16_t hp, max;
    int16_t amount;
    uint16_t after;
    bool changed;
    int notified;
  } cases[] = {
      {40, 50, 20, 50, true, 1}, {40, 50, 0, 40, false, 0},  {40, 50, -100, 0, true, 1},
      {0, 50, -5, 0, true, 0},   {50, 50, 10, 50, false, 0}, {10, 50, -4, 6, true, 1},
  };
  JitterWorld world;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hp << "/" << c.max << " + " << c.amount);
    KV_REFERENCE holder;
    KV_JITTER* object = world.Make(OBJECT_TYPE_ROVER, 40, &holder);
    object->_HitPoints = c.hp;
    object->hitPointsMax = c.max;
    object->changed = 0;
    CountingObserver watcher;
    watcher.SetSubject(REF_HANDLE<OBSERVABLE>(object));
    object->AddHitPoints(c.amount);
    EXPECT_EQ(object->GetHitPoints(), c.after);
    EXPECT_EQ(object->changed != 0, c.changed);
    EXPECT_EQ(watcher.notified, c.notified);
    watcher.SetSubject(REF_HANDLE<OBSERVABLE>());
  }
}

TEST(JitterHitPoints, AdjustingTheMaximumKeepsTheShareAndNeverRevives) {
  struct Case {
    uint16_t hp, max;
    int32_t amount;
    uint16_t hp_after, max_after;
  } cases[] = {
      {50, 100, 100, 100, 200},  // half stays half
      {1, 3, -1, 1, 2},          // 2/3 rounds to 1
      {3, 1000, -999, 1, 1},     // a living object keeps at least 1
      {1, 200, -100, 1, 100},    // 0.5 rounds up
      {0, 100, 50, 0, 150},      // a destroyed host stays destroyed when armor is mounted
      {0, 0, 50, 0, 50},         // no maximum yet: no division by zero
      {10, 0, 50, 50, 50},       // hit points without a maximum count as whole
      {5, 10, -20, 0, 0},        // the maximum never goes below 0
      {100, 0, 0, 100, 0},       // nothing added changes nothing, even without a maximum
      // A modifier's maximum above 32,767 is added and taken whole, as the 16-bit value it is.
      {80, 80, 65000, 65080, 65080},
      {65080, 65080, -65000, 80, 80},
      {40, 80, 65455, 32768, 65535},
  };
  JitterWorld world;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hp << "/" << c.max << " max + " << c.amount);
    KV_REFERENCE holder;
    KV_JITTER* object = world.Make(OBJECT_TYPE_PLAYER, 41, &holder);
    object->_HitPoints = c.hp;
    object->hitPointsMax = c.max;
    object->AdjustMaxHitPoints(c.amount);
    EXPECT_EQ(object->GetHitPoints(), c.hp_after);
    EXPECT_EQ(object->GetMaxHitPoints(), c.max_after);
  }
}

}  // namespace

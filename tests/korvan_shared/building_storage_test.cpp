// What a building holds and does by itself: transium space and its 4-unit slack, the product
// and storage rules, the drop tables, the paddock load, the spotter bonus, the mounted weapon, the
// well's production, the turrets' targets and aim, and the chaos turret's pulse.
#include <gtest/gtest.h>

#include <string>

#include "building_world.h"
#include "korvan_shared/building.h"
#include "korvan_shared/modifier.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/weapon.h"
#include "support/log_capture.h"

namespace {

using building_test::BuildingWorld;

constexpr uint16_t kBuildingStorageSiloModel = 24801;     // inventory_capacity 10: 500 units of transium
constexpr uint16_t kBuildingStorageFactoryModel = 24802;  // a gear factory of corporation 2
constexpr uint16_t kBuildingStorageGearModel = 24803;
constexpr uint16_t kWarehouseModel = 24804;

// Fixture for the tests below. Building() and Object() make game objects in a small world and keep
// a reference to each in made; Ref() finds that reference again, since the calls under test take
// references and not pointers. Prototypes are reached by model number through free functions and
// do not belong to the fixture, so a test that changes one beyond these values has to put it back
// itself.
struct StorageTest : ::testing::Test {
  void SetUp() override {
    FindOrCreatePrototype(kBuildingStorageSiloModel)->inventory_capacity = 10;
    FindOrCreatePrototype(kBuildingStorageFactoryModel)->inventory_capacity = 10;
    FindOrCreatePrototype(kBuildingStorageFactoryModel)->corporation_id = 2;
    FindOrCreatePrototype(kWarehouseModel)->inventory_capacity = 10;
  }
  ~StorageTest() override {
    // The sets of a building refer to other objects of the test, so they are emptied while made
    // still holds every object. Non-buildings fail the cast and are skipped: a test that fills a
    // weapon's content set, or leaves a reference in paddock or _weapon, has to clear it itself.
    for (KV_REFERENCE& r : made) {
      if (auto* b = dynamic_cast<KV_BUILDING*>(r.Get())) {
        b->_contents.Empty();
        b->_embedded.Empty();
        b->_paddock_objects.Empty();
      }
    }
  }
  // A built, finished building of a type standing in the region.
  KV_BUILDING* Building(uint32_t number, uint8_t type, uint16_t model = kBuildingStorageSiloModel) {
    // Make fills the new last slot through its address. A later emplace_back may move the slots,
    // so neither that address nor a result of Ref() may be kept across the making of another
    // object; call Ref() again or copy the reference.
    made.emplace_back();
    auto* b = dynamic_cast<KV_BUILDING*>(world.Make(OBJECT_TYPE_BUILDING, number, &made.back()));
    b->SetState(KV_OBJECT_BASE::kResolved);
    b->_building_type = type;
    // The model must have a prototype by now, because the capacity below is read through it. SetUp
    // prepares the silo, factory and warehouse models; the gear model gets its prototype only in
    // the test that uses it.
    b->prototype = FindPrototype(model);
    b->_Model = model;
    b->built_in = 1;
    // 50 units of transium go into one unit of inventory: 50 * 10 = 500 for the models prepared in
    // SetUp.
    b->_transium_capacity = 50u * b->prototype->inventory_capacity;
    b->_Owner = b->_Container = world.region_ref.GetId();
    world.region()->objects.Insert(made.back());
    return b;
  }
  // Unlike Building(), this neither puts the object into the region's set nor gives it an owner,
  // container or prototype; tests that need those add them. Pass built = 0 for an unbuilt one, as
  // the product and storage tests do.
  KV_JITTER* Object(uint16_t type, uint32_t number, uint8_t built = 1) {
    made.emplace_back();
    KV_JITTER* o = world.Make(type, number, &made.back());
    o->SetState(KV_OBJECT_BASE::kResolved);
    o->built_in = built;
    return o;
  }
  // Compares by pointer over all made objects. An object that was not made by this fixture yields
  // the first entry instead of an error, and with nothing made yet front() would be undefined, so
  // pass only results of Building() or Object().
  KV_REFERENCE& Ref(const KV_JITTER* object) {
    for (KV_REFERENCE& r : made)
      if (r.Get() == object) return r;
    return made.front();
  }

  // Declared before made, so it is destroyed after it: the references go while the world that made
  // their objects still exists.
  BuildingWorld world{0, KV_OBJECT_ID(OBJECT_TYPE_REGION, 500)};
  std::vector<KV_REFERENCE> made;
};

// With 120 of 500 stored there is room for 380. A delivery may exceed the room by up to 4 units,
// and the excess is lost: 384 is accepted but the stock stops at 500, while 385 is refused whole
// and leaves 120.
TEST_F(StorageTest, ASilosSpaceCountsWholeUnitsAndTakesFourUnitsOfSlack) {
  struct Case {
    int32_t add;
    uint8_t code;
    uint32_t stored;
  };
  for (const Case c : {Case{384, RESULT_OK, 500}, Case{380, RESULT_OK, 500}, Case{385, ERROR_INVENTORY_FULL, 120},
                       Case{5, RESULT_OK, 125}}) {
    KV_BUILDING* silo = Building(1, BUILDING_TRANSIUM_SILO);
    silo->_transium = 120;
    silo->_bulk = 3;
    // The stock is written straight into the silo, so the region's total has to be set to match by
    // hand; AddTransium then moves both together.
    world.region()->stored_transium = 120;
    EXPECT_EQ(silo->GetTransiumSpace(), 380);
    EXPECT_EQ(silo->AddTransium(c.add), c.code) << c.add;
    EXPECT_EQ(silo->_transium, c.stored) << c.add;
    EXPECT_EQ(world.region()->stored_transium, c.stored) << "the region's total follows";
    // Bulk is the stock divided by 50, rounded up: 120 gives 169 / 50 = 3, 125 gives 174 / 50 = 3,
    // and 500 gives 549 / 50 = 10.
    EXPECT_EQ(silo->_bulk, static_cast<int32_t>((c.stored + 49) / 50));
    // Each case makes a silo with the same number 1, so the previous one has to leave both made
    // and the region first.
    made.clear();
    world.region()->objects.Empty();
  }
  // Ten more on 120 crosses no 50-boundary: the bulk stays and nobody is told.
  KV_BUILDING* silo = Building(1, BUILDING_TRANSIUM_SILO);
  silo->_transium = 120;
  silo->_bulk = 3;
  jitter_test::CountingObserver watcher;
  watcher.SetSubject(REF_HANDLE<OBSERVABLE>(silo));
  EXPECT_EQ(silo->AddTransium(10), RESULT_OK);
  EXPECT_EQ(silo->_bulk, 3);
  EXPECT_EQ(watcher.notified, 0);
  // The observer lets go of the silo before the rest of the test changes it further.
  watcher.SetSubject(REF_HANDLE<OBSERVABLE>());
  // An unbuilt silo takes nothing; only stores hold transium.
  silo->built_in = 0;
  EXPECT_EQ(silo->AddTransium(10), ERROR_NOT_BUILT);
  EXPECT_EQ(Building(2, BUILDING_WALL)->CanContainTransium(1), ERROR_GENERAL);
}

// Taking 71 from 120 leaves 49, which still fills one unit of bulk: (49 + 49) / 50 = 1. The wall
// has no stock of its own, so its 9 units come out of the silo standing in the same region, 49 - 9
// = 40.
TEST_F(StorageTest, AStoreSpendsItsOwnStockAndOtherBuildingsAskTheRegion) {
  KV_BUILDING* silo = Building(1, BUILDING_TRANSIUM_SILO);
  silo->_transium = 120;
  silo->_bulk = 3;
  world.region()->stored_transium = 120;
  EXPECT_EQ(silo->UseTransium(71), RESULT_OK);
  EXPECT_EQ(silo->_transium, 49u);
  EXPECT_EQ(silo->_bulk, 1);
  EXPECT_EQ(world.region()->stored_transium, 49u);
  // A wall's cost comes out of the region's stores.
  EXPECT_EQ(Building(2, BUILDING_WALL)->UseTransium(9), RESULT_OK);
  EXPECT_EQ(silo->_transium, 40u);
}

// A factory accepts its own kind of product if the product's prototype has corporation 0 or passes
// the corporation check; corporation 3 against the factory's 2 is refused. The second argument of
// CanContain selects the rule: 0 for the product rule, 1 for the storage rule.
TEST_F(StorageTest, FactoriesTakeTheirProductOfTheirCorporationAndWarehousesStoreTheRest) {
  KV_BUILDING* factory = Building(1, BUILDING_GEAR_FACTORY, kBuildingStorageFactoryModel);
  KV_JITTER* gear = Object(OBJECT_TYPE_GEAR, 2, 0);
  gear->prototype = FindOrCreatePrototype(kBuildingStorageGearModel);
  gear->prototype->corporation_id = 3;
  EXPECT_EQ(factory->CanContain(Ref(gear), 0), ERROR_NEEDS_FACILITY_CONTROL);
  gear->prototype->corporation_id = 0;
  EXPECT_EQ(factory->CanContain(Ref(gear), 0), RESULT_OK);
  EXPECT_EQ(factory->CanContain(Ref(Object(OBJECT_TYPE_ARMOR, 3, 0)), 0), ERROR_GENERAL);
  // A running build timer is enough to make the factory count as not built, although built_in is
  // still 1.
  factory->buildTimer = 1.0f;
  EXPECT_EQ(factory->CanContain(Ref(gear), 0), ERROR_NOT_BUILT);

  KV_BUILDING* warehouse = Building(4, BUILDING_WAREHOUSE, kWarehouseModel);
  KV_JITTER* rover = Object(OBJECT_TYPE_ROVER, 5, 0);
  EXPECT_EQ(warehouse->CanContain(Ref(rover), 1), ERROR_GENERAL) << "the storage rule refuses rovers";
  EXPECT_EQ(warehouse->CanContain(Ref(rover), 0), RESULT_OK) << "the product rule takes anything";
  // Storing: the units join the bulk and the object takes the building's owner and corporation.
  warehouse->_Corporation = 4;
  EXPECT_EQ(warehouse->ContainAndNotify(Ref(gear)), RESULT_OK);
  EXPECT_EQ(warehouse->_bulk, 1);
  EXPECT_EQ(gear->GetContainerId(), warehouse->GetId());
  EXPECT_EQ(gear->_Corporation, 4);
  EXPECT_TRUE(warehouse->_contents.Contains(gear->GetId()));
  // The figure is forced to the capacity of 10, so even the rover that the product rule accepted a
  // moment ago no longer fits.
  warehouse->_bulk = 10;
  EXPECT_EQ(warehouse->CanContain(Ref(rover), 0), ERROR_INVENTORY_FULL);
  // Let go, the gear takes its unit along: the load is what the warehouse stores, whatever the
  // figure said before.
  warehouse->Uncontain(Ref(gear));
  // Subtracting the gear's one unit from 10 would leave 9; 0 shows that the load is counted anew
  // from what is left in the contents.
  EXPECT_EQ(warehouse->_bulk, 0);
}

// A drop code carries the heading index in its low 16 bits and the velocity index in its high 16
// bits. The headings checked here lie pi / 8 apart: index 5 gives 5 * pi / 8 = 1.9635 and index 4
// gives pi / 2. The returned value is the code that was applied, or 0 on a refusal.
TEST_F(StorageTest, DropMotionsComeFromTheTablesAndIndicesOutsideThemAreRefused) {
  KV_BUILDING* factory = Building(1, BUILDING_GEAR_FACTORY, kBuildingStorageFactoryModel);
  KV_JITTER* gear = Object(OBJECT_TYPE_GEAR, 2, 0);
  EXPECT_EQ(factory->ChooseDropMotion(Ref(gear), (3u << 16) | 5), (3u << 16) | 5);
  EXPECT_DOUBLE_EQ(gear->orientation.y, 1.963495408494);
  EXPECT_EQ(gear->velocity.x, 1500.0);
  EXPECT_EQ(gear->velocity.z, 800.0);
  EXPECT_EQ(factory->ChooseDropMotion(Ref(gear), 6u << 16), 6u << 16);
  EXPECT_EQ(gear->orientation.y, 0.0);
  EXPECT_EQ(gear->velocity.x, 1000.0);
  EXPECT_EQ(gear->velocity.z, 700.0);
  // Code 0 asks for a random motion, so heading 0 with velocity 0 cannot be requested by name. The
  // draw covers the 16 headings but only velocities 0 to 3, although a caller may name higher ones
  // such as 6 above.
  const uint32_t random = factory->ChooseDropMotion(Ref(gear), 0);
  EXPECT_LT(random & 0xffff, 16u);
  EXPECT_LT(random >> 16, 4u);

  test_support::LogCapture log;
  // One step past each table, then far past each: heading 16, velocity 8, heading 0xffff, and
  // velocity 0xffff with the valid heading 1. A single bad half refuses the whole code, and the
  // 0.25 set before each call shows that the object is left untouched.
  for (uint32_t code : {16u, 8u << 16, 0xffffu, 0xffff0001u}) {
    gear->orientation.y = 0.25;
    EXPECT_EQ(factory->ChooseDropMotion(Ref(gear), code), 0u) << code;
    EXPECT_EQ(gear->orientation.y, 0.25) << code;
  }
  EXPECT_TRUE(log.Contains("names no drop heading and velocity; refused"));
  // A stored object thrown out along a heading beyond the table stays stored.
  factory->_contents.Insert(Ref(gear));
  gear->_Container = factory->GetId();
  factory->DropObject(Ref(gear), 16);
  EXPECT_TRUE(factory->_contents.Contains(gear->GetId()));
  // Heading 4 with velocity 0 is valid, so the gear moves from the factory's contents into the
  // region's objects. It is then owned by the factory that dropped it, not by the region.
  factory->DropObject(Ref(gear), 4);
  EXPECT_FALSE(factory->_contents.Contains(gear->GetId()));
  EXPECT_TRUE(world.region()->objects.Contains(gear->GetId()));
  EXPECT_EQ(gear->GetOwnerId(), factory->GetId());
  EXPECT_DOUBLE_EQ(gear->orientation.y, 1.5707963267948966);
}

// Both rovers are let in and listed, but the load adds up only the bulk of the centre's
// corporation: 3, not 3 + 5 = 8. Entering also sets the rover's own paddock reference to the
// centre.
TEST_F(StorageTest, ANerveCentersPaddockCountsOnlyItsOwnCorporation) {
  KV_BUILDING* centre = Building(1, BUILDING_NERVE_CENTER);
  centre->_Corporation = 2;
  KV_JITTER* own = Object(OBJECT_TYPE_ROVER, 2);
  own->_Corporation = 2;
  own->bulk = 3;
  KV_JITTER* stranger = Object(OBJECT_TYPE_ROVER, 3);
  stranger->_Corporation = 4;
  stranger->bulk = 5;
  EXPECT_TRUE(centre->EnterPaddock(Ref(own)));
  EXPECT_TRUE(centre->EnterPaddock(Ref(stranger)));
  EXPECT_FALSE(centre->EnterPaddock(Ref(stranger))) << "already in";
  EXPECT_EQ(centre->_paddock_load, 3u);
  EXPECT_EQ(centre->_paddock_objects.Size(), 2);
  EXPECT_EQ(stranger->paddock.Get(), centre);
  // The rovers' references back to the centre are dropped here because the fixture's destructor
  // empties only the centre's side of the link.
  stranger->paddock = nullptr;
  own->paddock = nullptr;
}

// Maintain adds the tower's accuracy of 3 to the others in the camp: the wall goes from 1 to 4 and
// the rover of the region's corporation from 0 to 3. The rover of corporation 5 and the tower
// itself get nothing. Unmaintain must subtract the same amount, or accuracy would drift with each
// cycle.
TEST_F(StorageTest, AMaintainedSpotterTowerGivesItsAccuracyToTheCampAndTakesItBack) {
  world.region()->corporation = 2;
  KV_BUILDING* tower = Building(1, BUILDING_SPOTTER_TOWER);
  tower->accuracy = 3;
  KV_BUILDING* wall = Building(2, BUILDING_WALL);
  wall->accuracy = 1;
  KV_JITTER* own = Object(OBJECT_TYPE_ROVER, 3);
  own->_Corporation = 2;
  KV_JITTER* stranger = Object(OBJECT_TYPE_ROVER, 4);
  stranger->_Corporation = 5;
  for (KV_JITTER* rover : {own, stranger}) world.region()->objects.Insert(Ref(rover));
  tower->Maintain();
  EXPECT_EQ(world.region()->spotter_bonus, 3);
  EXPECT_EQ(wall->accuracy, 4);
  EXPECT_EQ(own->accuracy, 3);
  EXPECT_EQ(stranger->accuracy, 0);
  EXPECT_EQ(tower->accuracy, 3);
  tower->Unmaintain();
  EXPECT_EQ(world.region()->spotter_bonus, 0);
  EXPECT_EQ(wall->accuracy, 1);
  EXPECT_EQ(own->accuracy, 0);
}

// FindMountedWeapon searches the installed objects each time and takes the last weapon, logging
// when there are several. GetWeapon keeps its first find in _weapon, so it still answers with the
// first one after a second is mounted. Both the kept reference and the installed object are
// ignored once the building is no longer a turret.
TEST_F(StorageTest, ATurretsWeaponIsTheLastMountedOne) {
  KV_BUILDING* turret = Building(1, BUILDING_TURRET);
  KV_JITTER* first = Object(OBJECT_TYPE_WEAPON, 2);
  KV_JITTER* second = Object(OBJECT_TYPE_WEAPON, 3);
  turret->_embedded.Insert(Ref(first));
  EXPECT_EQ(turret->GetWeapon().Get(), first);
  turret->_embedded.Insert(Ref(second));
  test_support::LogCapture log;
  EXPECT_EQ(turret->FindMountedWeapon().Get(), second);
  EXPECT_TRUE(log.Contains("more than one weapon found embedded in building!"));
  EXPECT_EQ(turret->GetWeapon().Get(), first) << "the kept weapon stays while it is resolved";
  turret->_building_type = BUILDING_WALL;
  EXPECT_FALSE(turret->GetWeapon());
  // The fixture does not clear the kept weapon, so the test does.
  turret->_weapon = nullptr;
}

// --- the types' own steps ---

TEST_F(StorageTest, AWellRecordsItsProductionOnceASecondAndIdlesWhenEveryStoreIsFull) {
  KV_BUILDING* well = Building(1, BUILDING_TRANSIUM_WELL);
  well->position = VECTOR4D(1000.0, 2000.0, 0.0, 1.0);
  world.region()->hot_spots.spots[0].position = VECTOR4D(1000.0, 2000.0, 0.0, 1.0);
  world.region()->hot_spots.count = 1;
  TRANSIUM_HISTORY& history = world.region()->transium_history;
  const int32_t before = history.next;
  // The clock goes from 0.5 to 0.75 in the first step and to 1.25 in the second; only the second
  // passes a whole second and records an entry.
  well->_clock = 0.5;
  well->WellStep(0.25);
  EXPECT_EQ(history.next, before) << "no whole second crossed";
  well->WellStep(0.5);
  ASSERT_EQ(history.next, before + 1);
  EXPECT_EQ(history.entries[before].amount, 4) << "on a hot spot";
  EXPECT_EQ(well->_spin_angle, 0.0) << "an empty well's rings stand still";
  well->_transium = 10;
  well->_bulk = 1;
  // Moved 500 units off the hot spot, the well still records an entry, but with amount 0. Its
  // rings now turn because it holds transium: one second at 0.2 * pi radians a second.
  well->position.x = 1500.0;
  well->WellStep(1.0);
  EXPECT_EQ(history.entries[before + 1].amount, 0) << "off the hot spot";
  EXPECT_DOUBLE_EQ(well->_spin_angle, 0.6283185307179586);
  // Full, with no other store: nothing is recorded.
  well->_transium = 500;
  well->_bulk = 10;
  well->WellStep(1.0);
  EXPECT_EQ(history.next, before + 2);
  // Once a minute it heals by its burn rate.
  well->_transium = 10;
  well->_bulk = 1;
  well->hitPointsMax = 100;
  well->_HitPoints = 50;
  well->transiumBurnRate = 7;
  // The step takes the clock to 61.1. It is set back to 0 and does not carry the remainder over,
  // and the hit points rise from 50 to 50 + 7 = 57.
  well->_clock = 60.5;
  well->WellStep(0.6);
  EXPECT_EQ(well->_clock, 0.0);
  EXPECT_EQ(well->GetHitPoints(), 57);
}

// Adds a turret of corporation 1 with one weapon of range 10. The hostiles are placed around the
// origin, from which the turret measures: with the range at 1000 units, x = 1000 is just out of
// reach.
struct TurretTest : StorageTest {
  void SetUp() override {
    StorageTest::SetUp();
    turret = Building(1, BUILDING_TURRET);
    turret->_Corporation = 1;
    turret->_Model = 261;  // no line-of-fire test
    weapon = Object(OBJECT_TYPE_WEAPON, 2);
    weapon->range = 10;  // 1000 units
    turret->_embedded.Insert(Ref(weapon));
  }
  // Runs before the fixture's destructor, which does not release the weapon that GetWeapon keeps
  // in the turret.
  void TearDown() override { turret->_weapon = nullptr; }
  // A target needs another corporation than the turret's 1 and a place in the region's set; the
  // player is also made its own owner.
  KV_JITTER* Hostile(uint32_t number, double x, double y) {
    KV_JITTER* player = Object(OBJECT_TYPE_PLAYER, number);
    player->_Corporation = 2;
    player->_Owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, number);
    player->position = VECTOR4D(x, y, 0.0, 1.0);
    world.region()->objects.Insert(Ref(player));
    return player;
  }
  KV_BUILDING* turret = nullptr;
  KV_JITTER* weapon = nullptr;
};

// Players 11 and 12 are both 600 away, and a later one at the same distance does not replace the
// first. Player 9 at 100 and rover 8 at 50 are nearer, so the last check of the target proves that
// they are passed over and not just out of reach.
TEST_F(TurretTest, TheNearestHostileStrictlyInsideTheRangeIsTheTarget) {
  Hostile(10, 1000.0, 0.0);  // exactly at the range
  EXPECT_FALSE(turret->SelectTarget());
  KV_JITTER* first = Hostile(11, 0.0, 600.0);
  Hostile(12, 600.0, 0.0);
  EXPECT_EQ(turret->SelectTarget().Get(), first) << "of equal distances the first in set order";
  KV_JITTER* friendly = Hostile(9, 100.0, 0.0);
  friendly->_Corporation = 1;
  KV_JITTER* unarmed = Object(OBJECT_TYPE_ROVER, 8);
  unarmed->_Corporation = 2;
  unarmed->position = VECTOR4D(50.0, 0.0, 0.0, 1.0);
  world.region()->objects.Insert(Ref(unarmed));
  EXPECT_EQ(turret->SelectTarget().Get(), first) << "friends and unarmed rovers are no targets";
  turret->_embedded.Empty();
  // Emptying the installed set alone would not disarm the turret, because GetWeapon goes on
  // answering with the kept weapon while that is resolved.
  turret->_weapon = nullptr;
  EXPECT_FALSE(turret->SelectTarget());
}

TEST_F(TurretTest, TheCupolaSnapsInsideTheBandTurnsOutsideItAndIdlesUnderCeaseFire) {
  Hostile(10, 0.0, 500.0);  // theta = -atan2(-500, 0) = pi / 2
  const double theta = 1.5707963267948966;
  // Off by 0.05 radians, the cupola is put exactly on the target's bearing.
  turret->_spin_angle = theta - 0.05;
  turret->TurretStep(0.1);
  EXPECT_DOUBLE_EQ(turret->_spin_angle, theta);
  // Off by 0.5 it turns at pi radians a second instead: 0.1 seconds moves it by about 0.314,
  // leaving it still short of the target.
  turret->_spin_angle = theta - 0.5;
  turret->TurretStep(0.1);
  EXPECT_DOUBLE_EQ(turret->_spin_angle, theta - 0.5 + 0.1 * 3.141592653589793);
  // Under cease fire the hostile in range is ignored: the cupola turns at the idle speed of pi / 4
  // a second, about 0.157 in 0.2 seconds, whatever the bearing.
  turret->_cease_fire = 1.0f;
  turret->_spin_angle = 0.0;
  turret->firing = 1;
  turret->TurretStep(0.2);
  EXPECT_DOUBLE_EQ(turret->_spin_angle, 0.2 * 0.7853981633974483);
  EXPECT_EQ(turret->firing, 0) << "the trigger is let go";
}

TEST_F(TurretTest, AChaosTurretPulsesAtAHostileBuiltObjectInItsCubeAndNeverWithoutScan) {
  turret->_building_type = BUILDING_CHAOS_TURRET;
  turret->fireRate = 2;
  turret->scan = 0;
  // The turret and the silo share the prototype of the default model, and it outlives this test,
  // which is why the cost is set back to 0 at the end.
  turret->prototype->transium_per_shot = 6;
  KV_BUILDING* silo = Building(3, BUILDING_TRANSIUM_SILO);
  silo->_transium = 100;
  silo->_bulk = 2;
  world.region()->stored_transium = 100;
  KV_JITTER* rover = Object(OBJECT_TYPE_ROVER, 20);
  rover->_Corporation = 2;
  rover->position = VECTOR4D(300.0, 0.0, 0.0, 1.0);
  auto* box = new COLLISION_BOX;
  box->Init(VECTOR4D(-50, -50, 0, 1), VECTOR4D(50, 50, 200, 1), true, 0);
  rover->body.AddBox(box);
  // The rover is not put into the region's set; the pulse finds it through its box in the
  // collision world.
  world.collision.Place(rover->body, rover->position);
  // 2.5 seconds would be past the fire rate of 2, so it is the scan of 0 that prevents the pulse.
  // The clock stays at 0, and the next steps start from there.
  turret->ChaosTurretStep(2.5);
  EXPECT_EQ(turret->_fire_clock, 0.0);
  EXPECT_EQ(silo->_transium, 100u) << "scan 0 never pulses";
  turret->scan = 5;
  turret->ChaosTurretStep(1.0);
  EXPECT_EQ(silo->_transium, 100u) << "before the fire rate";
  // The clock reaches 1 + 1 = 2, which equals the fire rate and is enough. The cost is taken from
  // the silo through the region: 100 - 6 = 94.
  turret->ChaosTurretStep(1.0);
  EXPECT_EQ(silo->_transium, 94u) << "a pulse costs its transium per shot";
  turret->prototype->transium_per_shot = 0;
}

TEST_F(StorageTest, TheMatrixTurnsItsSphereAtATenthOfPiASecond) {
  KV_BUILDING* matrix = Building(1, BUILDING_TRANSPORT_MATRIX);
  matrix->SphereStep(2.0);
  EXPECT_DOUBLE_EQ(matrix->_spin_angle, 0.6283185307179586);
}

// --- installed modifiers ---

// Target flags of a modifier: a building, a rover, a weapon.
constexpr uint16_t kOnBuilding = 0x04, kOnRover = 0x08, kOnWeapon = 0x10;

// Adds modifiers and a ready-mounted weapon to the fixture. Both get the region as owner, the same
// owner Building() gives, because installing is refused when the owners differ.
struct ModifierTest : StorageTest {
  // A built modifier of the region (the owner of the test's buildings) with its target flags.
  KV_MODIFIER* Modifier(uint32_t number, uint16_t targets) {
    auto* m = dynamic_cast<KV_MODIFIER*>(Object(OBJECT_TYPE_MODIFIER, number));
    m->scopeMask = targets;
    m->_Owner = world.region_ref.GetId();
    return m;
  }
  // A built weapon of the region built into the building, first among its installed objects.
  KV_JITTER* MountedWeapon(KV_BUILDING* building, uint32_t number) {
    KV_JITTER* weapon = Object(OBJECT_TYPE_WEAPON, number);
    weapon->_Owner = world.region_ref.GetId();
    weapon->_Container = building->GetId();
    // The weapon is inserted directly, so the marks that EmbedAndNotify would leave are written by
    // hand. builtin_in makes it a fixed part: it is neither displaced by a later modifier nor
    // removable.
    weapon->embedded_in = 1;
    weapon->builtin_in = 1;
    building->_embedded.Insert(Ref(weapon));
    return weapon;
  }
};

// A modifier needs the building flag in every case. On an ordinary building a further rover or
// weapon flag rules it out, while a turret accepts both. The cases hold copies of the references,
// so they do not depend on the slots in made.
TEST_F(ModifierTest, WhatABuildingLetsBeInstalledAndTheCodesOfEachRefusal) {
  KV_BUILDING* wall = Building(1, BUILDING_WALL);
  KV_BUILDING* turret = Building(2, BUILDING_TURRET);
  KV_BUILDING* warehouse = Building(3, BUILDING_WAREHOUSE, kWarehouseModel);
  KV_MODIFIER* plain = Modifier(10, kOnBuilding);
  KV_MODIFIER* rovers = Modifier(11, kOnBuilding | kOnRover);
  KV_MODIFIER* weapons = Modifier(12, kOnBuilding | kOnWeapon);
  KV_MODIFIER* elsewhere = Modifier(13, kOnRover);
  KV_MODIFIER* unbuilt = Modifier(14, kOnBuilding);
  unbuilt->built_in = 0;
  KV_MODIFIER* foreign = Modifier(15, kOnBuilding);
  foreign->_Owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 77);
  KV_JITTER* gear = Object(OBJECT_TYPE_GEAR, 16);
  gear->_Owner = world.region_ref.GetId();
  // Only the reference is created; no modifier is made or resolved behind it, so nothing can be
  // checked and the answer is the general error.
  KV_REFERENCE unresolved = world.dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_MODIFIER, 17));
  struct Case {
    const char* what;
    KV_BUILDING* building;
    KV_REFERENCE modifier;
    uint8_t code;
  } cases[] = {
      {"a building modifier on a wall", wall, Ref(plain), RESULT_OK},
      {"the rover flag keeps it off a wall", wall, Ref(rovers), ERROR_BAD_MODIFIER_TARGET},
      {"the weapon flag keeps it off a wall", wall, Ref(weapons), ERROR_BAD_MODIFIER_TARGET},
      {"a turret takes a rover modifier", turret, Ref(rovers), RESULT_OK},
      {"a turret without a weapon takes a weapon modifier", turret, Ref(weapons), RESULT_OK},
      {"no building flag", turret, Ref(elsewhere), ERROR_BAD_MODIFIER_TARGET},
      {"an unbuilt modifier", wall, Ref(unbuilt), ERROR_NOT_BUILT},
      {"another owner's modifier", wall, Ref(foreign), ERROR_WRONG_OWNER},
      {"not a modifier", wall, Ref(gear), ERROR_GENERAL},
      {"an unresolved modifier", wall, unresolved, ERROR_GENERAL},
      {"a warehouse", warehouse, Ref(plain), RESULT_OK},
  };
  for (const Case& c : cases) EXPECT_EQ(c.building->CanEmbed(c.modifier, 1), c.code) << c.what;

  // A building that is not finished takes nothing.
  wall->buildTimer = 2.0f;
  EXPECT_EQ(wall->CanEmbed(Ref(plain), 0), ERROR_NOT_BUILT);
  wall->buildTimer = 0.0f;
  wall->built_in = 0;
  EXPECT_EQ(wall->CanEmbed(Ref(plain), 0), ERROR_NOT_BUILT);
  wall->built_in = 1;

  // A modifier that displaces the first installed object needs room for it: a wall stores
  // nothing, a full warehouse has no room, a part built into the building is never displaced.
  KV_MODIFIER* installed = Modifier(20, kOnBuilding);
  wall->_embedded.Insert(Ref(installed));
  EXPECT_EQ(wall->CanEmbed(Ref(plain), 0), ERROR_GENERAL);
  EXPECT_EQ(wall->CanEmbed(Ref(installed), 0), RESULT_OK) << "the installed one itself";
  installed->builtin_in = 1;
  EXPECT_EQ(wall->CanEmbed(Ref(plain), 0), RESULT_OK);
  installed->builtin_in = 0;
  wall->_embedded.Empty();
  KV_MODIFIER* stocked = Modifier(21, kOnBuilding);
  stocked->bulk = 2;
  warehouse->_embedded.Insert(Ref(stocked));
  // The displaced modifier has a bulk of 2: 8 + 2 = 10 just fits the capacity, 9 + 2 = 11 does
  // not.
  warehouse->_bulk = 8;
  EXPECT_EQ(warehouse->CanEmbed(Ref(plain), 0), RESULT_OK);
  warehouse->_bulk = 9;
  EXPECT_EQ(warehouse->CanEmbed(Ref(plain), 0), ERROR_INVENTORY_FULL);
  warehouse->_embedded.Empty();
}

// CanEmbed answers 23 when the turret would pass the modifier on to its weapon, so callers must
// not treat every code other than RESULT_OK as a refusal. GetWeaponForModifier then names that
// weapon, or gives an empty reference when there is none or it would not take the modifier.
TEST_F(ModifierTest, ATurretSendsAModifierItsWeaponTakesToTheWeapon) {
  KV_BUILDING* turret = Building(1, BUILDING_TURRET);
  KV_MODIFIER* weapons = Modifier(10, kOnBuilding | kOnWeapon);
  KV_MODIFIER* buildings = Modifier(11, kOnBuilding);
  EXPECT_FALSE(turret->GetWeaponForModifier(Ref(weapons))) << "nothing mounted";
  KV_JITTER* weapon = MountedWeapon(turret, 2);
  EXPECT_EQ(turret->GetWeaponForModifier(Ref(weapons)).Get(), weapon);
  EXPECT_EQ(turret->CanEmbed(Ref(weapons), 0), 23);
  EXPECT_FALSE(turret->GetWeaponForModifier(Ref(buildings))) << "the weapon refuses a modifier without its flag";
  EXPECT_EQ(turret->CanEmbed(Ref(buildings), 0), RESULT_OK);
  EXPECT_FALSE(turret->GetWeaponForModifier(Ref(weapon))) << "only modifiers are sent on";
  // A chaos turret sends it on too; any other building keeps its own answer.
  turret->_building_type = BUILDING_CHAOS_TURRET;
  EXPECT_EQ(turret->CanEmbed(Ref(weapons), 0), 23);
  turret->_building_type = BUILDING_SPOTTER_TOWER;
  EXPECT_EQ(turret->CanEmbed(Ref(weapons), 0), ERROR_BAD_MODIFIER_TARGET);
  turret->_building_type = BUILDING_TURRET;
  // A weapon that is not built in would be displaced: a turret has no storage for it.
  weapon->builtin_in = 0;
  // The answer is no longer 23, although the weapon would still accept the modifier: the
  // displacement check takes precedence over passing it on.
  EXPECT_EQ(turret->CanEmbed(Ref(weapons), 0), ERROR_GENERAL);
}

// The observer watches the installed set and is told once for each successful install or removal:
// the count goes 0, 1, 2, and refusals leave it alone. Accuracy follows the same pair of calls, 10
// + 5 = 15 and back to 10.
TEST_F(ModifierTest, InstallingAndRemovingChangeTheBuildingAndTellTheInstalledSet) {
  KV_BUILDING* wall = Building(1, BUILDING_WALL);
  wall->accuracy = 10;
  KV_MODIFIER* modifier = Modifier(10, kOnBuilding);
  modifier->accuracy = 5;
  jitter_test::CountingObserver installed;
  wall->_embedded.Changes()->Attach(&installed);
  // A refusal changes nothing and tells nobody.
  KV_MODIFIER* rovers = Modifier(11, kOnRover);
  EXPECT_EQ(wall->EmbedAndNotify(Ref(rovers)), ERROR_BAD_MODIFIER_TARGET);
  EXPECT_TRUE(wall->_embedded.IsEmpty());
  EXPECT_EQ(rovers->embedded_in, 0);
  EXPECT_EQ(installed.notified, 0);

  EXPECT_EQ(wall->EmbedAndNotify(Ref(modifier)), RESULT_OK);
  EXPECT_TRUE(wall->_embedded.Contains(modifier->GetId()));
  EXPECT_EQ(modifier->embedded_in, 1);
  EXPECT_EQ(modifier->GetContainerId(), wall->GetId());
  EXPECT_EQ(wall->accuracy, 15) << "the mounted modifier adds its accuracy";
  EXPECT_EQ(installed.notified, 1);
  EXPECT_EQ(wall->GetModifier().Get(), modifier);
  // A second one would displace it, and a wall has no storage to take it back.
  KV_MODIFIER* second = Modifier(13, kOnBuilding);
  EXPECT_EQ(wall->EmbedAndNotify(Ref(second)), ERROR_GENERAL);
  EXPECT_FALSE(wall->_embedded.Contains(second->GetId()));
  EXPECT_EQ(installed.notified, 1);

  EXPECT_EQ(wall->RemoveContentAndNotify(Ref(modifier)), RESULT_OK);
  EXPECT_FALSE(wall->_embedded.Contains(modifier->GetId()));
  EXPECT_EQ(modifier->embedded_in, 0);
  EXPECT_EQ(wall->accuracy, 10) << "and takes it back";
  EXPECT_EQ(installed.notified, 2);
  EXPECT_EQ(wall->RemoveContentAndNotify(Ref(modifier)), ERROR_GENERAL) << "no longer installed";
  EXPECT_EQ(installed.notified, 2);

  // A part built into the building stays.
  KV_MODIFIER* part = Modifier(12, kOnBuilding);
  part->builtin_in = 1;
  // A plain Insert tells the observers nothing, which is why the count is still 2 below.
  wall->_embedded.Insert(Ref(part));
  EXPECT_EQ(wall->RemoveContentAndNotify(Ref(part)), ERROR_GENERAL);
  EXPECT_TRUE(wall->_embedded.Contains(part->GetId()));
  EXPECT_EQ(installed.notified, 2);
  // The observer is a local and ends with the test, while the wall lives on until the fixture is
  // destroyed, so it must be detached first.
  wall->_embedded.Changes()->Detach(&installed);
}

// Dismantling moves the modifier from the installed set to the contents and turns it unbuilt, in
// which state it takes one unit of bulk. A named modifier has to be installed in this building; an
// empty reference stands for whichever one is installed.
TEST_F(ModifierTest, ADismantledModifierGoesIntoStorageAsAJitter) {
  KV_BUILDING* warehouse = Building(1, BUILDING_WAREHOUSE, kWarehouseModel);
  KV_MODIFIER* first = Modifier(10, kOnBuilding);
  KV_MODIFIER* second = Modifier(11, kOnBuilding);
  first->bulk = second->bulk = 1;
  ASSERT_EQ(warehouse->EmbedAndNotify(Ref(first)), RESULT_OK);
  // Not installed here: logged, nothing moves.
  {
    test_support::LogCapture log;
    warehouse->DismantleContent(Ref(second), 0);
    EXPECT_TRUE(log.Contains("error attempting to dismantle ID(modifier:11) not found in weapon ID(building:1)"));
    EXPECT_TRUE(warehouse->_embedded.Contains(first->GetId()));
    EXPECT_EQ(second->built_in, 1);
  }
  // Without a name the installed modifier goes.
  jitter_test::CountingObserver stored;
  warehouse->_contents.Changes()->Attach(&stored);
  warehouse->DismantleContent(KV_REFERENCE(), 0);
  EXPECT_FALSE(warehouse->_embedded.Contains(first->GetId()));
  EXPECT_TRUE(warehouse->_contents.Contains(first->GetId()));
  EXPECT_EQ(first->built_in, 0);
  EXPECT_EQ(first->changed, 1);
  EXPECT_EQ(first->embedded_in, 0);
  EXPECT_EQ(warehouse->_bulk, 1);
  EXPECT_EQ(stored.notified, 1);
  warehouse->_contents.Changes()->Detach(&stored);
  // Nothing installed: nothing happens.
  warehouse->DismantleContent(KV_REFERENCE(), 0);
  EXPECT_EQ(warehouse->_bulk, 1);
}

TEST_F(ModifierTest, AWarehouseUnbuildsAStoredObjectItsOwnerMayDismantle) {
  // The owner is held by this local reference and not in made, so Ref() cannot find it.
  KV_REFERENCE ownerRef;
  auto* owner = world.Make(OBJECT_TYPE_PLAYER, 40, &ownerRef);
  owner->SetState(KV_OBJECT_BASE::kResolved);
  owner->built_in = 1;
  KV_BUILDING* warehouse = Building(1, BUILDING_WAREHOUSE, kWarehouseModel);
  warehouse->_Owner = owner->GetId();
  KV_JITTER* weapon = Object(OBJECT_TYPE_WEAPON, 2);
  weapon->bulk = 3;
  weapon->_Owner = owner->GetId();
  KV_MODIFIER* modifier = Modifier(3, kOnWeapon);
  modifier->_Owner = owner->GetId();
  modifier->bulk = 1;
  ASSERT_EQ(warehouse->ContainAndNotify(Ref(weapon)), RESULT_OK);
  ASSERT_EQ(warehouse->_bulk, 3);
  // Fitted to the stored weapon, the modifier counts in the warehouse too.
  ASSERT_EQ(weapon->EmbedAndNotify(Ref(modifier)), RESULT_OK);
  ASSERT_EQ(warehouse->_bulk, 4);

  // Only a warehouse unbuilds, and only what it stores.
  KV_BUILDING* wall = Building(5, BUILDING_WALL);
  wall->Unbuild(Ref(weapon));
  EXPECT_EQ(weapon->built_in, 1);
  KV_JITTER* loose = Object(OBJECT_TYPE_WEAPON, 6);
  loose->_Owner = owner->GetId();
  // The owner is right here; the weapon stays built because it is not among the warehouse's
  // contents.
  warehouse->Unbuild(Ref(loose));
  EXPECT_EQ(loose->built_in, 1);
  // An owner that may not dismantle it (another's object) keeps it built.
  weapon->_Owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 41);
  warehouse->Unbuild(Ref(weapon));
  EXPECT_EQ(weapon->built_in, 1);
  weapon->_Owner = owner->GetId();

  // Unbuilding first takes out what is fitted, so the modifier is not lost inside the weapon. The
  // load falls from 4 to 2, because the weapon's own bulk of 3 shrinks to one unit.
  warehouse->Unbuild(Ref(weapon));
  EXPECT_EQ(weapon->built_in, 0);
  EXPECT_EQ(weapon->changed, 1);
  EXPECT_TRUE(warehouse->_contents.Contains(weapon->GetId()));
  // Its modifier came out into the warehouse, unbuilt; the weapon now counts one unit.
  EXPECT_FALSE(weapon->GetContentSet()->Contains(modifier->GetId()));
  EXPECT_TRUE(warehouse->_contents.Contains(modifier->GetId()));
  EXPECT_EQ(modifier->built_in, 0);
  EXPECT_EQ(warehouse->_bulk, 2) << "a one-unit jitter and the stored one-unit modifier";
  // The fixture's destructor empties the sets of buildings only, so the weapon's own set is
  // emptied here.
  weapon->GetContentSet()->Empty();
}

}  // namespace

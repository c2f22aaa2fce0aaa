// The rover's cargo room, its transium stock and load, who pays for what it does, its drop motion
// and its leech and heal ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "jitter_world.h"
#include "korvan_shared/building.h"
#include "korvan_shared/modifier.h"
#include "korvan_shared/prototype.h"
#include "support/log_capture.h"

namespace {

using jitter_test::World;

// Region 7 is the current region of the world and the container the main rover starts in, so it is
// where thrown and released objects are expected to land.
const KV_OBJECT_ID kRoverCargoRegion{OBJECT_TYPE_REGION, 7};
// CargoWorld::Make stamps this player as the owner of what it makes, the player object itself
// included. A test that needs another owner sets _Owner after Make.
const KV_OBJECT_ID kRoverCargoOwner{OBJECT_TYPE_PLAYER, 40};

// A store of the camp that records what the region draws from it.
class RoverCargoStore : public KV_BUILDING {
 public:
  int32_t GetTransium() override { return held; }
  // Draws are recorded before the stock is reduced and are not compared with held, so a test sets
  // held high enough itself and can then check both the amount and the number of draws.
  uint8_t UseTransium(int32_t units) override {
    draws.push_back(units);
    held -= units;
    return 0;
  }
  int32_t held = 0;
  std::vector<int32_t> draws;
};

// A current region and one built carrier of capacity 10 lying in it, owned by a player who is in
// the dictionary but is not the camp's operator.
struct CargoWorld {
  World world;
  // Members are destroyed in reverse order, so this prototype is gone before world is. The
  // destructor therefore takes it off the rovers first; otherwise a rover still known to world
  // would point at a dead object.
  PROTOTYPE prototype;
  // Holds one reference for each object that Make returned, plus the region. The destructors walk
  // this list to find what still points at a local prototype.
  std::vector<KV_REFERENCE> held;
  KV_REGION* region = nullptr;
  KV_ROVER* rover = nullptr;
  KV_PLAYER* owner = nullptr;

  CargoWorld() {
    // Must come before the first building is made: the payment test casts the result of Make to
    // RoverCargoStore, which works because the factory now builds that class for buildings.
    world.factory.Register(OBJECT_TYPE_BUILDING, &jitter_test::Create<RoverCargoStore>);
    KV_REFERENCE region_ref = world.dictionary.FindOrCreate(kRoverCargoRegion);
    held.push_back(region_ref);
    region = dynamic_cast<KV_REGION*>(region_ref.Get());
    region->SetState(KV_OBJECT_BASE::kResolved);
    world.context.current_region = region_ref;
    // The player has to exist in the dictionary, since a rover finds its payer by id; the payment
    // test shows what happens when the lookup fails.
    owner = dynamic_cast<KV_PLAYER*>(Make(OBJECT_TYPE_PLAYER, kRoverCargoOwner.number, 1));
    prototype.inventory_capacity = 10;
    rover = dynamic_cast<KV_ROVER*>(Make(OBJECT_TYPE_ROVER, 1, 1));
    rover->prototype = &prototype;
    rover->capabilities = KV_ROVER::kCarrier;
    rover->_Container = kRoverCargoRegion;
  }
  ~CargoWorld() {
    // Covers the extra rovers that tests make as targets and patients too, not just the main one.
    for (KV_REFERENCE& ref : held)
      if (auto* r = dynamic_cast<KV_ROVER*>(ref.Get())) {
        r->prototype = nullptr;
        r->DropReferences();
      }
  }
  // The object comes out resolved, with the given build state and bulk, and owned by player 40. It
  // is not put into the region or a rover; a test does that itself.
  KV_JITTER* Make(uint16_t type, uint32_t number, uint8_t built, uint8_t bulk = 0) {
    KV_REFERENCE ref;
    KV_JITTER* object = world.Make(type, number, &ref);
    held.push_back(ref);
    object->SetState(KV_OBJECT_BASE::kResolved);
    object->built_in = built;
    object->bulk = bulk;
    object->_Owner = kRoverCargoOwner;
    return object;
  }
  KV_REFERENCE Ref(KV_JITTER* object) { return KV_REFERENCE(object); }
};

// The capacity is 10 and may be filled exactly. A built weapon of bulk 2 is refused at a load of 9
// (11) and accepted at 8 (10). The unbuilt weapon has bulk 5 but counts as 1, so it fits at 9.
// Built buildings and rovers are refused even with an empty cargo and a bulk of 0.
TEST(RoverCargo, RoomFollowsTheBuiltStateAndTheLoad) {
  struct Case {
    const char* what;
    uint16_t type;
    uint8_t built, bulk;
    int32_t load;
    uint8_t result;
  } cases[] = {
      {"an unbuilt jitter needs one unit", OBJECT_TYPE_WEAPON, 0, 5, 9, ERROR_NONE},
      {"a built item needs its bulk", OBJECT_TYPE_WEAPON, 1, 2, 9, ERROR_INVENTORY_FULL},
      {"a built item that fits", OBJECT_TYPE_WEAPON, 1, 2, 8, ERROR_NONE},
      {"a built building never fits", OBJECT_TYPE_BUILDING, 1, 0, 0, ERROR_INVENTORY_FULL},
      {"a built rover never fits", OBJECT_TYPE_ROVER, 1, 0, 0, ERROR_INVENTORY_FULL},
      {"an unbuilt rover is one unit", OBJECT_TYPE_ROVER, 0, 0, 9, ERROR_NONE},
  };
  // Starting at 100 keeps the rovers made for the cases apart from the carrier, which is rover 1.
  uint32_t number = 100;
  for (const Case& c : cases) {
    CargoWorld w;
    // The load is set without putting objects in, so the case depends on the number alone.
    w.rover->carriedBulk = c.load;
    KV_JITTER* object = w.Make(c.type, number++, c.built, c.bulk);
    EXPECT_EQ(w.rover->CanContain(w.Ref(object), 0), c.result) << c.what;
  }
  CargoWorld w;
  KV_JITTER* item = w.Make(OBJECT_TYPE_WEAPON, 200, 0);
  // The rover's built_in is still 1 here, so it is the running timer that makes it refuse cargo.
  w.rover->buildTimer = 1.0f;
  EXPECT_EQ(w.rover->CanContain(w.Ref(item), 0), ERROR_NOT_BUILT) << "still being built";
  // Cleared so that the next refusal comes from the missing carrier capability and not from the
  // timer.
  w.rover->buildTimer = 0.0f;
  w.rover->capabilities = KV_ROVER::kHealer;
  EXPECT_EQ(w.rover->CanContain(w.Ref(item), 0), ERROR_GENERAL) << "not a carrier";
}

TEST(RoverCargo, ContainingTakesTheObjectOverAndUncontainingGivesTheRoomBack) {
  CargoWorld w;
  w.rover->_Corporation = 3;
  KV_JITTER* weapon = w.Make(OBJECT_TYPE_WEAPON, 20, 1, 4);
  // A different owner to begin with, so that the check below proves containing changed it.
  weapon->_Owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 99);
  KV_JITTER* modifier = w.Make(OBJECT_TYPE_MODIFIER, 21, 1, 1);
  // The modifier goes straight into the weapon's content set before the weapon is loaded, so the
  // rover has to count it and hand it over while taking the weapon.
  weapon->GetContentSet()->Insert(w.Ref(modifier));
  EXPECT_EQ(w.rover->ContainAndNotify(w.Ref(weapon)), ERROR_NONE);
  // The weapon's 4 units and its modifier's 1, as installing the modifier on the carried weapon
  // would have counted it.
  EXPECT_EQ(w.rover->GetBulk(), 5);
  EXPECT_TRUE(w.rover->containedItems.Contains(weapon->GetId()));
  EXPECT_EQ(weapon->GetContainerId(), w.rover->GetId());
  EXPECT_EQ(weapon->GetOwnerId(), kRoverCargoOwner);
  EXPECT_EQ(weapon->_Corporation, 3);
  EXPECT_EQ(modifier->GetOwnerId(), kRoverCargoOwner) << "the installed modifier follows its weapon";
  EXPECT_EQ(modifier->_Corporation, 3);

  test_support::LogCapture log;
  // This weapon was never loaded. If Uncontain gave back room without looking it up, the load
  // would fall by the one unit of an unbuilt jitter, from 5 to 4.
  KV_JITTER* stranger = w.Make(OBJECT_TYPE_WEAPON, 22, 0);
  w.rover->Uncontain(w.Ref(stranger));
  EXPECT_TRUE(log.Contains("not found in containedItems"));
  EXPECT_EQ(w.rover->GetBulk(), 5);
  // Both the weapon's 4 units and the modifier's 1 come back, so the two directions have to count
  // the contents in the same way.
  w.rover->Uncontain(w.Ref(weapon));
  EXPECT_EQ(w.rover->GetBulk(), 0);
  EXPECT_FALSE(w.rover->containedItems.Contains(weapon->GetId()));
  weapon->GetContentSet()->Empty();
}

// Transium takes cargo room in units of 50, rounded up over the whole stock and not per addition:
// 120 fills 3 units, 30 more makes 150 and still 3, and 1 more opens a fourth.
TEST(RoverTransium, UnitsSpaceAndTheAddLimit) {
  CargoWorld w;
  EXPECT_EQ(w.rover->AddTransium(120), ERROR_NONE);
  EXPECT_EQ(w.rover->GetBulk(), 3) << "120 transium is three units";
  EXPECT_EQ(w.rover->AddTransium(30), ERROR_NONE);
  EXPECT_EQ(w.rover->GetBulk(), 3) << "150 still fills three";
  EXPECT_EQ(w.rover->AddTransium(1), ERROR_NONE);
  EXPECT_EQ(w.rover->GetBulk(), 4);

  // Stock and load are written directly and have to agree: 120 transium fills 3 units, hence a
  // carriedBulk of 3.
  w.rover->transium = 120;
  w.rover->carriedBulk = 3;
  w.prototype.inventory_capacity = 4;
  // One of the 4 units is free, which is 50, and the third unit still takes 150 - 120 = 30, so 80
  // fit.
  EXPECT_EQ(w.rover->GetTransiumSpace(), 80) << "200 + 30 - 150";
  EXPECT_EQ(w.rover->CanContainTransium(80), ERROR_NONE);
  EXPECT_EQ(w.rover->CanContainTransium(81), ERROR_INVENTORY_FULL);
  // AddTransium allows a small excess that CanContainTransium does not: 3 over the space is
  // accepted but cut, 5 over is refused whole and leaves the stock at 120.
  EXPECT_EQ(w.rover->AddTransium(85), ERROR_INVENTORY_FULL) << "space + 5 is refused";
  EXPECT_EQ(w.rover->transium, 120u);
  EXPECT_EQ(w.rover->AddTransium(83), ERROR_NONE) << "space + 3 is cut to the space";
  EXPECT_EQ(w.rover->transium, 200u);
  EXPECT_EQ(w.rover->GetBulk(), 4);
  EXPECT_EQ(w.rover->AddTransium(-10), ERROR_GENERAL) << "a negative amount would wrap the stock";
  // A refused spend takes nothing: the 100 spent next leaves 100 of the 200, which is 2 units.
  EXPECT_EQ(w.rover->SpendTransium(201), ERROR_INSUFFICIENT_TRANSIUM);
  EXPECT_EQ(w.rover->SpendTransium(100), ERROR_NONE);
  EXPECT_EQ(w.rover->GetBulk(), 2);

  // The rover still holds 100 transium and has free units; the capability alone brings its space
  // to 0, and the answer is ERROR_GENERAL instead of a full inventory.
  w.rover->capabilities = KV_ROVER::kHealer;
  EXPECT_EQ(w.rover->GetTransiumSpace(), 0) << "only carriers and leeches hold transium";
  EXPECT_EQ(w.rover->CanContainTransium(1), ERROR_GENERAL);
}

TEST(RoverTransium, TheCampPaysForItsOperatorsRoversAndTheOwnerForOthers) {
  {
    CargoWorld w;  // the owner is the camp's first operator (as a ghost): the camp pays, mode 1
    // The id has the ghost type while the rover's owner has the player type; they match by number,
    // 40.
    w.region->owner_id = KV_OBJECT_ID(OBJECT_TYPE_GHOST, kRoverCargoOwner.number);
    w.region->stored_transium = 500;
    auto* store = dynamic_cast<RoverCargoStore*>(w.Make(OBJECT_TYPE_BUILDING, 60, 1));
    // The camp's payment reaches this store through its building type and its place in the
    // region's objects, so both are set before UseTransium.
    store->_building_type = KV_REGION::kTransiumWell;
    store->held = 500;
    w.region->objects.Insert(w.Ref(store));
    w.owner->_transium = 100;
    EXPECT_EQ(w.rover->UseTransium(12), ERROR_NONE);
    // One draw of the whole 12 is expected; splitting it or drawing twice would fail here.
    EXPECT_EQ(store->draws, (std::vector<int32_t>{12}));
    EXPECT_EQ(w.owner->_transium, 100u);
  }
  {
    CargoWorld w;  // someone else operates the camp: the owner pays
    // Player 77 is not made in this world; it is enough that the number differs from 40.
    w.region->owner_id = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 77);
    w.owner->_transium = 100;
    EXPECT_EQ(w.rover->UseTransium(12), ERROR_NONE);
    EXPECT_EQ(w.owner->_transium, 88u);
  }
  {
    CargoWorld w;  // the owner is not here: the rover goes home and nothing is paid
    // No player 404 was made, so the lookup of the payer fails. The attack order and the target
    // are set first to show that the failure replaces the one and clears the other.
    w.rover->_Owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 404);
    w.rover->order = KV_ROVER::kOrderAttack;
    w.rover->target = w.Ref(w.Make(OBJECT_TYPE_ROVER, 9, 1));
    EXPECT_EQ(w.rover->UseTransium(12), ERROR_GENERAL);
    EXPECT_EQ(w.rover->order, KV_ROVER::kOrderRetreat);
    EXPECT_EQ(w.rover->standingOrder, KV_ROVER::kOrderRetreat);
    EXPECT_FALSE(w.rover->target);
  }
  {
    CargoWorld w;  // a rover that a region owns costs nothing
    test_support::LogCapture log;
    w.rover->_Owner = kRoverCargoRegion;
    EXPECT_EQ(w.rover->UseTransium(12), ERROR_NONE);
    EXPECT_TRUE(log.Contains("has an owner of"));
  }
}

// The motion is packed in one number: the heading index, 0 to 15, in the low 16 bits and the throw
// index, 0 to 3, in the high 16. A valid pair is returned as it came, a pair out of range gives 0,
// and 0 as input asks for a random choice.
TEST(RoverDrops, TheDropMotionComesFromTheIndicesOrAtRandom) {
  CargoWorld w;
  KV_JITTER* item = w.Make(OBJECT_TYPE_WEAPON, 30, 0);
  EXPECT_EQ(w.rover->ChooseDropMotion(w.Ref(item), 3 | 2u << 16), 3u | 2u << 16);
  // Sixteen headings share the circle, so a step is π/8 and heading 3 is 3π/8.
  EXPECT_DOUBLE_EQ(item->orientation.y, 3 * std::numbers::pi / 8);
  EXPECT_EQ(item->velocity.x, 700.0);
  EXPECT_EQ(item->velocity.y, 0.0);
  EXPECT_EQ(item->velocity.z, 350.0);
  EXPECT_EQ(w.rover->ChooseDropMotion(w.Ref(item), 16), 0u) << "no 17th heading";
  EXPECT_EQ(w.rover->ChooseDropMotion(w.Ref(item), 4u << 16 | 1), 0u) << "no fifth throw";
  // The choice is random, so the test can only hold both halves to their ranges.
  const uint32_t chosen = w.rover->ChooseDropMotion(w.Ref(item), 0);
  EXPECT_LT(chosen & 0xffff, 16u);
  EXPECT_LT(chosen >> 16, 4u);
}

// A tick moves the smaller of 15 and the victim's stock, so a stock of 9 gives 9. The range ends
// before 1500: 1499 still takes 15 and 1500 takes nothing.
TEST(RoverTicks, TheLeechTakesAtMost15WithinRangeAndTheHealerHealsAtItsOwnersCost) {
  struct Case {
    double distance;
    uint32_t stock;
    uint32_t taken;
  } cases[] = {{1000, 100, 15}, {1000, 9, 9}, {1499, 100, 15}, {1500, 100, 0}};
  for (const Case& c : cases) {
    CargoWorld w;
    w.rover->capabilities = KV_ROVER::kLeech;
    auto* victim = dynamic_cast<KV_PLAYER*>(w.Make(OBJECT_TYPE_PLAYER, 50, 1));
    victim->_transium = c.stock;
    victim->position = VECTOR4D(c.distance, 0, 0, 1);
    w.rover->target = w.Ref(victim);
    w.rover->LeechTick();
    EXPECT_EQ(w.rover->transium, c.taken) << c.distance << " " << c.stock;
    // What the rover gains is exactly what the victim loses, also when the tick takes nothing.
    EXPECT_EQ(victim->_transium, c.stock - c.taken) << c.distance;
    // The flag follows the outcome of the tick, so it stays 0 when the target is out of range.
    EXPECT_EQ(w.rover->leeching, c.taken ? 1 : 0) << c.distance;
    w.rover->target = nullptr;
  }

  CargoWorld w;
  w.rover->capabilities = KV_ROVER::kHealer;
  // The region's owner_id is not set to player 40 here, so the camp does not pay for this rover
  // and the cost falls on its owner.
  w.owner->_transium = 100;
  w.region->stored_transium = 50;
  KV_JITTER* patient = w.Make(OBJECT_TYPE_ROVER, 70, 1);
  // A maximum of 200 leaves the tick room for the full 7 points.
  patient->hitPointsMax = 200;
  // Heal sets the patient to the 100 hit points it is given and stores 7 as the amount per tick.
  // Nothing is added until HealTick runs, which heals 7 and charges the same 7: 100 - 7 = 93.
  w.rover->Heal(w.Ref(patient), 0, 100, 7);
  EXPECT_EQ(patient->GetHitPoints(), 100);
  w.rover->HealTick();
  EXPECT_EQ(patient->GetHitPoints(), 107);
  EXPECT_EQ(w.owner->_transium, 93u) << "the owner pays the heal amount";
  w.rover->healTarget = nullptr;
}

}  // namespace

namespace {

// A carrier of capacity 10 with 4 firm points that takes ballistic and beam weapons (mask 3); its
// prototype moves it at 100 and its firm points carry 4 × 5 bulk units.
struct InstallWorld : CargoWorld {
  PROTOTYPE armor_kind, modifier_kind;
  InstallWorld() {
    // The prototype's values are the base from which the speed under load is computed; the rover's
    // own fields are the current values that installing changes. Both are set, because assigning a
    // prototype does not fill in the rover.
    prototype.movement = 100;
    prototype.firmpoints = 4;
    prototype.bulk = 5;
    rover->firmpoints = 4;
    // Weapon classes are bits: ballistic 1, beam 2, flame 4. The mask 3 is 1 | 2.
    rover->classByte = 3;
    rover->movement = 100;
    // An armor or modifier whose scope has the bit 0x08 is one that a rover accepts.
    armor_kind.scope_to_mod = 0x08;
  }
  // Runs before the members of this struct are destroyed, so it is the last chance to detach
  // jitters from armor_kind and modifier_kind. The main rover is left out because its prototype
  // belongs to CargoWorld, whose destructor detaches it.
  ~InstallWorld() {
    for (KV_REFERENCE& ref : held)
      if (auto* j = dynamic_cast<KV_JITTER*>(ref.Get()); j && j != rover) j->prototype = nullptr;
  }
  // For a weapon firm is the number of firm points it needs; for the armor below it is the number
  // it adds.
  KV_JITTER* Weapon(uint32_t number, uint8_t weaponClass, uint8_t firm, uint8_t bulk = 1) {
    KV_JITTER* w = Make(OBJECT_TYPE_WEAPON, number, 1, bulk);
    w->classByte = weaponClass;
    w->firmpoints = firm;
    return w;
  }
  KV_JITTER* Armor(uint32_t number, uint8_t firm) {
    KV_JITTER* a = Make(OBJECT_TYPE_ARMOR, number, 1, 1);
    a->prototype = &armor_kind;
    a->firmpoints = firm;
    return a;
  }
};

// The class must share a bit with the rover's mask (4 & 3 is 0, so flame is refused), the need
// must not exceed the firm points (5 against 4 is refused, 4 is accepted), and the weapon must be
// built. Its owner must be the rover's owner or the region.
TEST(RoverInstall, WeaponsNeedFirmPointsAClassTheRoverTakesAndTheOwner) {
  struct Case {
    const char* what;
    uint8_t weaponClass, firm, built;
    KV_OBJECT_ID owner;
    uint8_t result;
  } cases[] = {
      {"ballistic", 1, 4, 1, kRoverCargoOwner, ERROR_NONE},
      {"flame on a mask of 3", 4, 1, 1, kRoverCargoOwner, ERROR_NO_FLAME_WEAPONS},
      {"too heavy", 1, 5, 1, kRoverCargoOwner, ERROR_INSUFFICIENT_FIRMPOINTS},
      {"unbuilt", 1, 1, 0, kRoverCargoOwner, ERROR_NOT_BUILT},
      {"someone else's", 1, 1, 1, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 99), ERROR_WRONG_OWNER},
      {"the region's", 2, 1, 1, kRoverCargoRegion, ERROR_NONE},
  };
  uint32_t number = 300;
  for (const Case& c : cases) {
    InstallWorld w;
    KV_JITTER* weapon = w.Weapon(number++, c.weaponClass, c.firm);
    // Set after Weapon(), which makes each weapon built and owned by the rover's owner.
    weapon->built_in = c.built;
    weapon->_Owner = c.owner;
    EXPECT_EQ(w.rover->CanEmbed(w.Ref(weapon), 0), c.result) << c.what;
  }
  InstallWorld w;
  // A mask of 4 leaves out both other classes, and each has its own error.
  w.rover->classByte = 4;
  EXPECT_EQ(w.rover->CanEmbed(w.Ref(w.Weapon(310, 1, 1)), 0), ERROR_NO_BALLISTIC_WEAPONS);
  EXPECT_EQ(w.rover->CanEmbed(w.Ref(w.Weapon(311, 2, 1)), 0), ERROR_NO_BEAM_WEAPONS);
  // This weapon needs no firm points and is of the accepted class, yet it is refused: a rover with
  // 0 firm points takes no weapon.
  w.rover->firmpoints = 0;
  EXPECT_EQ(w.rover->CanEmbed(w.Ref(w.Weapon(312, 4, 0)), 0), ERROR_GENERAL) << "no firm points at all";
}

// A prototype's speed and an item's bulk come from the game's data: a heavy load on one firm
// point slows the rover beyond the slowest speed a speed holds, which is what it gets.
TEST(RoverInstall, ALoadBeyondTheSlowestSpeedIsHeldToIt) {
  // The load is 255 / (1 × 1) of the speed, so the result would be 30000 - 7650000 = -7620000.
  // Cutting that to 16 bits would wrap to -17824, a slower loss than the real one, so the value is
  // held at the lower limit first.
  InstallWorld w;
  w.prototype.movement = 30000;
  w.prototype.firmpoints = 1;
  w.prototype.bulk = 1;
  ASSERT_EQ(w.rover->EmbedAndNotify(w.Ref(w.Weapon(420, 1, 1, 255))), ERROR_NONE);
  EXPECT_EQ(static_cast<int16_t>(w.rover->movement), -32768) << "30000 - trunc(255 / 1 × 30000), held";
}

// The rover keeps two loads: bulk is what is installed and slows it, GetBulk() is what lies in the
// cargo. The test moves two weapons between them and follows both numbers.
TEST(RoverInstall, InstallingLoadsTheRoverAndAReplacedWeaponGoesToTheCargo) {
  InstallWorld w;
  KV_JITTER* first = w.Weapon(400, 1, 2, 5);
  ASSERT_EQ(w.rover->EmbedAndNotify(w.Ref(first)), ERROR_NONE);
  EXPECT_TRUE(w.rover->embeddedItems.Contains(first->GetId()));
  EXPECT_EQ(first->embedded_in, 1);
  EXPECT_EQ(first->maintained, 1);
  EXPECT_EQ(first->GetContainerId(), w.rover->GetId());
  EXPECT_EQ(w.rover->bulk, 5);
  EXPECT_EQ(static_cast<int16_t>(w.rover->movement), 75) << "100 - trunc(5 / 20 × 100)";

  // Two weapons of 2 firm points would add up to the rover's 4, but one replaces the other, so the
  // need is not summed.
  KV_JITTER* second = w.Weapon(401, 2, 2, 2);
  ASSERT_EQ(w.rover->EmbedAndNotify(w.Ref(second)), ERROR_NONE);
  EXPECT_FALSE(w.rover->embeddedItems.Contains(first->GetId()));
  EXPECT_TRUE(w.rover->containedItems.Contains(first->GetId())) << "the first weapon is carried now";
  EXPECT_EQ(first->maintained, 0);
  EXPECT_EQ(w.rover->GetBulk(), 5);
  EXPECT_EQ(w.rover->bulk, 2);
  // The speed is worked out again from the prototype's 100. Taking the new 10 off the earlier 75
  // would give 65, and the error would grow with each swap.
  EXPECT_EQ(static_cast<int16_t>(w.rover->movement), 90) << "100 - trunc(2 / 20 × 100)";

  EXPECT_EQ(w.rover->CanReady(w.Ref(first)), ERROR_NONE);
  // The second weapon joins the first in the cargo, 5 + 2 = 7; readying the first then takes its 5
  // units out and leaves 2.
  w.rover->Unready(w.Ref(second));
  EXPECT_TRUE(w.rover->containedItems.Contains(second->GetId()));
  EXPECT_EQ(w.rover->GetBulk(), 7);
  w.rover->Ready(w.Ref(first));
  EXPECT_TRUE(w.rover->embeddedItems.Contains(first->GetId()));
  EXPECT_FALSE(w.rover->containedItems.Contains(first->GetId()));
  EXPECT_EQ(w.rover->GetBulk(), 2);
}

// The weapon needs 5 firm points and the rover has 4 of its own, so it depends on the plate. While
// it is installed, taking the plate off or replacing it with a weaker one is refused.
TEST(RoverInstall, ArmorThatCarriesTheWeaponsFirmPointsStays) {
  InstallWorld w;
  KV_JITTER* plate = w.Armor(500, 2);
  ASSERT_EQ(w.rover->EmbedAndNotify(w.Ref(plate)), ERROR_NONE);
  ASSERT_EQ(w.rover->firmpoints, 6) << "the plate's two firm points on the rover's four";
  KV_JITTER* gun = w.Weapon(501, 1, 5);
  ASSERT_EQ(w.rover->EmbedAndNotify(w.Ref(gun)), ERROR_NONE);
  w.rover->_HitPoints = 10;

  // The new plate adds 0, so the swap would leave 6 - 2 + 0 = 4 firm points.
  EXPECT_EQ(w.rover->CanEmbed(w.Ref(w.Armor(502, 0)), 0), ERROR_INSUFFICIENT_FIRMPOINTS)
      << "6 - 2 is below the weapon's 5";
  EXPECT_EQ(w.rover->RemoveContent(w.Ref(plate)), ERROR_INSUFFICIENT_FIRMPOINTS);
  EXPECT_EQ(w.rover->CanUnready(w.Ref(plate)), ERROR_INSUFFICIENT_FIRMPOINTS);
  EXPECT_TRUE(w.rover->embeddedItems.Contains(plate->GetId()));

  KV_JITTER* loose = w.Make(OBJECT_TYPE_ARMOR, 503, 1, 1);  // no rover scope
  loose->prototype = &w.modifier_kind;
  EXPECT_EQ(w.rover->CanEmbed(w.Ref(loose), 0), ERROR_GENERAL);
  // The order matters: once the weapon is gone nothing needs the plate's points, and the same call
  // that was refused above succeeds.
  EXPECT_EQ(w.rover->RemoveContent(w.Ref(gun)), ERROR_NONE);
  EXPECT_EQ(w.rover->RemoveContent(w.Ref(plate)), ERROR_NONE) << "without the weapon the plate comes off";
}

// An installed armor adds its hit points and firm points to the rover once, and takes them back
// however it comes out: the rover at 50 of 100 with 4 firm points, the plate of 40 and 3.
TEST(RoverInstall, AnInstalledArmorAddsItsValuesOnceAndTakesThemBackHoweverItComesOut) {
  struct Case {
    const char* name;
    std::function<void(InstallWorld&, const KV_REFERENCE&)> take_out;
  };
  const Case cases[] = {
      {"unreadied into the cargo", [](InstallWorld& w, const KV_REFERENCE& a) { w.rover->Unready(a); }},
      {"removed by the server", [](InstallWorld& w, const KV_REFERENCE& a) { w.rover->RemoveContentAndNotify(a); }},
      {"dismantled into the cargo", [](InstallWorld& w, const KV_REFERENCE& a) { w.rover->DismantleContent(a, 0); }},
      {"dropped", [](InstallWorld& w, const KV_REFERENCE& a) { w.rover->DropObject(a, 0); }},
      {"replaced by another plate",
       [](InstallWorld& w, const KV_REFERENCE&) {
         KV_JITTER* other = w.Armor(511, 0);
         // With no hit points and no firm points of its own, the replacing plate leaves the rover
         // at its bare values, so this case can share the checks below.
         other->hitPointsMax = 0;
         ASSERT_EQ(w.rover->EmbedAndNotify(w.Ref(other)), ERROR_NONE);
       }},
      {"left on the ground when the rover is dismantled",
       [](InstallWorld& w, const KV_REFERENCE&) { w.rover->FinishDismantle(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallWorld w;
    w.rover->hitPointsMax = 100;
    w.rover->_HitPoints = 50;
    KV_JITTER* plate = w.Armor(510, 3);
    plate->hitPointsMax = 40;
    const KV_REFERENCE a = w.Ref(plate);
    ASSERT_EQ(w.rover->EmbedAndNotify(a), ERROR_NONE);
    // Installed again by the server's data, and mounted again: counted once.
    ASSERT_EQ(w.rover->EmbedAndNotify(a), ERROR_NONE);
    // Counting the plate a second time would show as a maximum of 180 and 10 firm points.
    plate->Mount();
    // The share of hit points is kept, not the plate's 40 added: 50 of 100 becomes 70 of 140.
    // Taking the plate out turns 70 of 140 back into 50 of 100.
    EXPECT_EQ(w.rover->GetHitPoints(), 70);
    EXPECT_EQ(w.rover->GetMaxHitPoints(), 140);
    EXPECT_EQ(w.rover->firmpoints, 7);

    c.take_out(w, a);
    EXPECT_FALSE(w.rover->embeddedItems.Contains(plate->GetId()));
    // Mount() adds the values only when this flag is clear, so a flag left at 1 would make the
    // next rover get nothing from the plate.
    EXPECT_EQ(plate->mounted, 0) << "it mounts again wherever it is installed next";
    // FinishDismantle hands the rover to the region, which is how this case is recognised; the
    // plate has been checked by then, and the rover's own values are not compared.
    if (w.rover->GetOwnerId().GetType() == OBJECT_TYPE_REGION) continue;  // the dismantled rover
    EXPECT_EQ(w.rover->GetHitPoints(), 50);
    EXPECT_EQ(w.rover->GetMaxHitPoints(), 100);
    EXPECT_EQ(w.rover->firmpoints, 4);
  }
}

// The prototype's scope decides where a modifier belongs: 0x08 is for the rover itself, 0x10 finds
// the installed gun, and 0x20 fits neither.
TEST(RoverInstall, AModifierForWeaponsIsSentOnToTheInstalledWeapon) {
  InstallWorld w;
  KV_JITTER* gun = w.Weapon(600, 1, 1);
  ASSERT_EQ(w.rover->EmbedAndNotify(w.Ref(gun)), ERROR_NONE);
  auto* scope = dynamic_cast<KV_MODIFIER*>(w.Make(OBJECT_TYPE_MODIFIER, 601, 1, 1));
  ASSERT_NE(scope, nullptr);
  w.modifier_kind.scope_to_mod = 0x10;
  scope->prototype = &w.modifier_kind;
  scope->scopeMask = 0x10;
  EXPECT_EQ(w.rover->GetWeaponForModifier(w.Ref(scope)).Get(), gun);
  // The answer is not ERROR_NONE although a weapon was found, so a caller must not treat this
  // modifier as one the rover installs on itself.
  EXPECT_EQ(w.rover->CanEmbed(w.Ref(scope), 0), 23);
  // Only the prototype's scope changes from here on; scopeMask stays at 0x10, which shows which of
  // the two CanEmbed goes by.
  w.modifier_kind.scope_to_mod = 0x20;
  EXPECT_EQ(w.rover->CanEmbed(w.Ref(scope), 0), ERROR_BAD_MODIFIER_TARGET);
  w.modifier_kind.scope_to_mod = 0x08;
  EXPECT_EQ(w.rover->CanEmbed(w.Ref(scope), 0), ERROR_NONE) << "a modifier for rovers";
}

}  // namespace

namespace {

TEST(RoverDrops, TheServersDropThrowsTheObjectFromTheRoverIntoTheRegion) {
  InstallWorld w;
  w.rover->position = VECTOR4D(100, 200, 30, 1);
  w.rover->orientation.y = 0.5;
  w.rover->height = 40;
  KV_JITTER* gun = w.Weapon(700, 1, 1);
  ASSERT_EQ(w.rover->EmbedAndNotify(w.Ref(gun)), ERROR_NONE);
  test_support::LogCapture log;
  // The bad index goes first, while the gun is still installed, to show that a refusal leaves it
  // where it was.
  w.rover->DropObject(w.Ref(gun), 16);
  EXPECT_TRUE(w.rover->embeddedItems.Contains(gun->GetId())) << "no 17th heading: refused";
  w.rover->DropObject(w.Ref(gun), 3 | 2u << 16);
  EXPECT_FALSE(w.rover->embeddedItems.Contains(gun->GetId()));
  EXPECT_TRUE(w.region->objects.Contains(gun->GetId()));
  EXPECT_EQ(gun->GetContainerId(), kRoverCargoRegion);
  // A dropped object belongs to the rover that dropped it, not to the rover's player.
  EXPECT_EQ(gun->GetOwnerId(), w.rover->GetId());
  // The chosen heading is added to the rover's own 0.5. The velocity below is the plain one of
  // throw 2, not turned by the heading.
  EXPECT_DOUBLE_EQ(gun->orientation.y, 0.5 + 3 * std::numbers::pi / 8);
  EXPECT_EQ(gun->velocity.x, 700.0);
  EXPECT_EQ(gun->velocity.z, 350.0);
  EXPECT_EQ(gun->position.x, 100.0);
  EXPECT_EQ(gun->position.z, 70.0) << "above the rover by its height";
  EXPECT_EQ(gun->onGround, 0);
  EXPECT_TRUE(log.Contains("dropping ID(weapon:700) orientation index: 3 velocity index: 2"));
}

// The three objects sit at different depths: the crate in the cargo, the gun installed, the sight
// inside the gun. Each has to end as an object of its own in the region.
TEST(RoverDrops, DismantlingReleasesTheCargoTheInstalledItemsAndTheirModifiers) {
  InstallWorld w;
  KV_JITTER* crate = w.Make(OBJECT_TYPE_WEAPON, 800, 0);
  ASSERT_EQ(w.rover->contain(w.Ref(crate)), ERROR_NONE);
  KV_JITTER* gun = w.Weapon(801, 1, 1);
  ASSERT_EQ(w.rover->EmbedAndNotify(w.Ref(gun)), ERROR_NONE);
  KV_JITTER* sight = w.Make(OBJECT_TYPE_MODIFIER, 802, 1, 1);
  gun->GetContentSet()->Insert(w.Ref(sight));
  w.rover->FinishDismantle(0);
  for (KV_JITTER* object : {crate, gun, sight}) {
    EXPECT_TRUE(w.region->objects.Contains(object->GetId())) << object->GetId().number;
    EXPECT_EQ(object->GetContainerId(), kRoverCargoRegion) << object->GetId().number;
  }
  EXPECT_FALSE(gun->GetContentSet()->Contains(sight->GetId())) << "the modifier comes off its weapon";
  EXPECT_EQ(gun->embedded_in, 0);
  EXPECT_TRUE(w.rover->containedItems.IsEmpty());
  EXPECT_TRUE(w.rover->embeddedItems.IsEmpty());
  EXPECT_EQ(w.rover->GetBulk(), 0);
}

}  // namespace

namespace {

// An object whose build changes while the rover carries it (a dismantle or a build ending in the
// frames, whatever started it) counts as it is now: one unit unbuilt, its bulk built.
TEST(RoverCargo, TheLoadFollowsTheBuildOfWhatItCarries) {
  InstallWorld w;
  KV_JITTER* crate = w.Weapon(910, 1, 1, 3);
  ASSERT_EQ(w.rover->contain(w.Ref(crate)), ERROR_NONE);
  ASSERT_EQ(w.rover->GetBulk(), 3);
  // The change is made on the crate and not through the rover, so the rover's load has to follow
  // without a call to it: 3, then 1, then 3 again.
  crate->SetBuilt(0);
  EXPECT_EQ(w.rover->GetBulk(), 1);
  crate->SetBuilt(1);
  EXPECT_EQ(w.rover->GetBulk(), 3);
}

TEST(RoverCargo, UnbuildingAndDismantlingLeaveUnbuiltJitters) {
  InstallWorld w;
  KV_JITTER* crate = w.Weapon(900, 1, 1, 3);
  ASSERT_EQ(w.rover->contain(w.Ref(crate)), ERROR_NONE);
  EXPECT_EQ(w.rover->GetBulk(), 3);
  w.rover->Unbuild(w.Ref(crate));
  EXPECT_EQ(crate->built_in, 0);
  EXPECT_EQ(w.rover->GetBulk(), 1) << "an unbuilt jitter is one unit";

  KV_JITTER* gun = w.Weapon(901, 1, 1, 2);
  ASSERT_EQ(w.rover->EmbedAndNotify(w.Ref(gun)), ERROR_NONE);
  // The unbuilt gun counts 1 beside the crate's 1, so the cargo holds 2, and the installed load
  // falls back to 0.
  w.rover->DismantleContent(w.Ref(gun), 0);
  EXPECT_EQ(gun->built_in, 0);
  EXPECT_FALSE(w.rover->embeddedItems.Contains(gun->GetId()));
  EXPECT_TRUE(w.rover->containedItems.Contains(gun->GetId())) << "room in the cargo: kept";
  EXPECT_EQ(w.rover->GetBulk(), 2);
  EXPECT_EQ(w.rover->bulk, 0);

  KV_JITTER* cannon = w.Weapon(902, 1, 1, 2);
  ASSERT_EQ(w.rover->EmbedAndNotify(w.Ref(cannon)), ERROR_NONE);
  // The cargo full: its 2 units and 8 more.
  ASSERT_EQ(w.rover->contain(w.Ref(w.Weapon(903, 1, 1, 8))), ERROR_NONE);
  ASSERT_EQ(w.rover->GetBulk(), 10);
  // Even unbuilt the cannon needs one unit, and 10 + 1 is over the capacity. Installed items do
  // not count in the cargo, so it was not part of the 10.
  w.rover->DismantleContent(w.Ref(cannon), 0);
  EXPECT_FALSE(w.rover->containedItems.Contains(cannon->GetId()));
  EXPECT_TRUE(w.region->objects.Contains(cannon->GetId())) << "no room: thrown into the region";
}

}  // namespace

namespace {

// Heal starts its beam at once, without a HealTick; the leech beam starts on the first tick that
// takes something. Each is placed at the target while the rover's actor owns it.
TEST(RoverTicks, TheHealAndLeechBeamsStartAtTheirTargetsOwnedByTheRover) {
  CargoWorld w;
  int deleted = 0;
  jitter_test::RecordingActor actor("tank", &deleted);
  w.rover->actor = &actor;
  // A registered prototype: the registry keeps its properties.
  PROTOTYPE* beams = FindOrCreatePrototype(17950);
  beams->Set("fx_heal", "heal_beam");
  beams->Set("fx_leech", "leech_beam");
  w.rover->prototype = beams;
  w.region->stored_transium = 50;
  w.rover->capabilities = KV_ROVER::kHealer | KV_ROVER::kLeech;
  KV_JITTER* patient = w.Make(OBJECT_TYPE_ROVER, 70, 1);
  patient->hitPointsMax = 200;
  patient->position = VECTOR4D(10, 20, 30, 1);
  w.rover->Heal(w.Ref(patient), 0, 100, 7);
  auto* victim = dynamic_cast<KV_PLAYER*>(w.Make(OBJECT_TYPE_PLAYER, 50, 1));
  victim->_transium = 100;
  victim->position = VECTOR4D(40, 0, 0, 1);
  w.rover->target = w.Ref(victim);
  w.rover->LeechTick();
  // The leeching flag is already 1 from the first tick, so the count below is 2 and not 3.
  w.rover->LeechTick();  // already leeching: no second beam
  jitter_test::RecordingScene& scene = w.world.scene;
  ASSERT_EQ(scene.effects.size(), 2u);
  EXPECT_EQ(scene.effects[0]->name, "heal_beam");
  EXPECT_EQ(scene.effect_positions[0].y, 20.0);
  EXPECT_EQ(scene.effects[1]->name, "leech_beam");
  EXPECT_EQ(scene.effect_positions[1].x, 40.0);
  EXPECT_EQ(scene.effect_owners, (std::vector<ACTOR_BASE*>{&actor, &actor}));
  w.rover->target = nullptr;
  w.rover->healTarget = nullptr;
  // The actor is declared after w and is destroyed before it, so the rover must let go of it while
  // it still exists.
  w.rover->actor = nullptr;
}

}  // namespace

// The rover's cargo room, its transium stock and load, who pays for what it does, its drop motion
// and its leech and heal ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "jitter_world.h"
#include "korvan_shared/building.h"
#include "korvan_shared/prototype.h"
#include "support/log_capture.h"

namespace {

using jitter_test::World;

const KV_OBJECT_ID kRegion{OBJECT_TYPE_REGION, 7};
const KV_OBJECT_ID kOwner{OBJECT_TYPE_PLAYER, 40};

// A store of the camp that records what the region draws from it.
class Store : public KV_BUILDING {
 public:
  int32_t GetTransium() override { return held; }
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
  PROTOTYPE prototype;
  std::vector<KV_REFERENCE> held;
  KV_REGION* region = nullptr;
  KV_ROVER* rover = nullptr;
  KV_PLAYER* owner = nullptr;

  CargoWorld() {
    world.factory.Register(OBJECT_TYPE_BUILDING, &jitter_test::Create<Store>);
    KV_REFERENCE region_ref = world.dictionary.FindOrCreate(kRegion);
    held.push_back(region_ref);
    region = dynamic_cast<KV_REGION*>(region_ref.Get());
    region->SetState(KV_OBJECT_BASE::kResolved);
    world.context.current_region = region_ref;
    owner = dynamic_cast<KV_PLAYER*>(Make(OBJECT_TYPE_PLAYER, kOwner.number, 1));
    prototype.inventory_capacity = 10;
    rover = dynamic_cast<KV_ROVER*>(Make(OBJECT_TYPE_ROVER, 1, 1));
    rover->prototype = &prototype;
    rover->capabilities = KV_ROVER::kCarrier;
    rover->_Container = kRegion;
  }
  ~CargoWorld() {
    for (KV_REFERENCE& ref : held)
      if (auto* r = dynamic_cast<KV_ROVER*>(ref.Get())) {
        r->prototype = nullptr;
        r->DropReferences();
      }
  }
  KV_JITTER* Make(uint16_t type, uint32_t number, uint8_t built, uint8_t bulk = 0) {
    KV_REFERENCE ref;
    KV_JITTER* object = world.Make(type, number, &ref);
    held.push_back(ref);
    object->SetState(KV_OBJECT_BASE::kResolved);
    object->built_in = built;
    object->bulk = bulk;
    object->_Owner = kOwner;
    return object;
  }
  KV_REFERENCE Ref(KV_JITTER* object) { return KV_REFERENCE(object); }
};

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
  uint32_t number = 100;
  for (const Case& c : cases) {
    CargoWorld w;
    w.rover->carriedBulk = c.load;
    KV_JITTER* object = w.Make(c.type, number++, c.built, c.bulk);
    EXPECT_EQ(w.rover->CanContain(w.Ref(object), 0), c.result) << c.what;
  }
  CargoWorld w;
  KV_JITTER* item = w.Make(OBJECT_TYPE_WEAPON, 200, 0);
  w.rover->buildTimer = 1.0f;
  EXPECT_EQ(w.rover->CanContain(w.Ref(item), 0), ERROR_NOT_BUILT) << "still being built";
  w.rover->buildTimer = 0.0f;
  w.rover->capabilities = KV_ROVER::kHealer;
  EXPECT_EQ(w.rover->CanContain(w.Ref(item), 0), ERROR_GENERAL) << "not a carrier";
}

TEST(RoverCargo, ContainingTakesTheObjectOverAndUncontainingGivesTheRoomBack) {
  CargoWorld w;
  w.rover->_Corporation = 3;
  KV_JITTER* weapon = w.Make(OBJECT_TYPE_WEAPON, 20, 1, 4);
  weapon->_Owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 99);
  KV_JITTER* modifier = w.Make(OBJECT_TYPE_MODIFIER, 21, 1, 1);
  weapon->GetContentSet()->Insert(w.Ref(modifier));
  EXPECT_EQ(w.rover->ContainAndNotify(w.Ref(weapon)), ERROR_NONE);
  EXPECT_EQ(w.rover->GetBulk(), 4);
  EXPECT_TRUE(w.rover->containedItems.Contains(weapon->GetId()));
  EXPECT_EQ(weapon->GetContainerId(), w.rover->GetId());
  EXPECT_EQ(weapon->GetOwnerId(), kOwner);
  EXPECT_EQ(weapon->_Corporation, 3);
  EXPECT_EQ(modifier->GetOwnerId(), kOwner) << "the installed modifier follows its weapon";
  EXPECT_EQ(modifier->_Corporation, 3);

  test_support::LogCapture log;
  KV_JITTER* stranger = w.Make(OBJECT_TYPE_WEAPON, 22, 0);
  w.rover->Uncontain(w.Ref(stranger));
  EXPECT_TRUE(log.Contains("not found in containedItems"));
  EXPECT_EQ(w.rover->GetBulk(), 4);
  w.rover->Uncontain(w.Ref(weapon));
  EXPECT_EQ(w.rover->GetBulk(), 0);
  EXPECT_FALSE(w.rover->containedItems.Contains(weapon->GetId()));
  weapon->GetContentSet()->Empty();
}

TEST(RoverTransium, UnitsSpaceAndTheAddLimit) {
  CargoWorld w;
  EXPECT_EQ(w.rover->AddTransium(120), ERROR_NONE);
  EXPECT_EQ(w.rover->GetBulk(), 3) << "120 transium is three units";
  EXPECT_EQ(w.rover->AddTransium(30), ERROR_NONE);
  EXPECT_EQ(w.rover->GetBulk(), 3) << "150 still fills three";
  EXPECT_EQ(w.rover->AddTransium(1), ERROR_NONE);
  EXPECT_EQ(w.rover->GetBulk(), 4);

  w.rover->transium = 120;
  w.rover->carriedBulk = 3;
  w.prototype.inventory_capacity = 4;
  EXPECT_EQ(w.rover->GetTransiumSpace(), 80) << "200 + 30 - 150";
  EXPECT_EQ(w.rover->CanContainTransium(80), ERROR_NONE);
  EXPECT_EQ(w.rover->CanContainTransium(81), ERROR_INVENTORY_FULL);
  EXPECT_EQ(w.rover->AddTransium(85), ERROR_INVENTORY_FULL) << "space + 5 is refused";
  EXPECT_EQ(w.rover->transium, 120u);
  EXPECT_EQ(w.rover->AddTransium(83), ERROR_NONE) << "space + 3 is cut to the space";
  EXPECT_EQ(w.rover->transium, 200u);
  EXPECT_EQ(w.rover->GetBulk(), 4);
  EXPECT_EQ(w.rover->AddTransium(-10), ERROR_GENERAL) << "a negative amount would wrap the stock";
  EXPECT_EQ(w.rover->SpendTransium(201), ERROR_INSUFFICIENT_TRANSIUM);
  EXPECT_EQ(w.rover->SpendTransium(100), ERROR_NONE);
  EXPECT_EQ(w.rover->GetBulk(), 2);

  w.rover->capabilities = KV_ROVER::kHealer;
  EXPECT_EQ(w.rover->GetTransiumSpace(), 0) << "only carriers and leeches hold transium";
  EXPECT_EQ(w.rover->CanContainTransium(1), ERROR_GENERAL);
}

TEST(RoverTransium, TheCampPaysForItsOperatorsRoversAndTheOwnerForOthers) {
  {
    CargoWorld w;  // the owner is the camp's first operator (as a ghost): the camp pays, mode 1
    w.region->owner_id = KV_OBJECT_ID(OBJECT_TYPE_GHOST, kOwner.number);
    w.region->stored_transium = 500;
    auto* store = dynamic_cast<Store*>(w.Make(OBJECT_TYPE_BUILDING, 60, 1));
    store->_building_type = KV_REGION::kTransiumWell;
    store->held = 500;
    w.region->objects.Insert(w.Ref(store));
    w.owner->_transium = 100;
    EXPECT_EQ(w.rover->UseTransium(12), ERROR_NONE);
    EXPECT_EQ(store->draws, (std::vector<int32_t>{12}));
    EXPECT_EQ(w.owner->_transium, 100u);
  }
  {
    CargoWorld w;  // someone else operates the camp: the owner pays
    w.region->owner_id = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 77);
    w.owner->_transium = 100;
    EXPECT_EQ(w.rover->UseTransium(12), ERROR_NONE);
    EXPECT_EQ(w.owner->_transium, 88u);
  }
  {
    CargoWorld w;  // the owner is not here: the rover goes home and nothing is paid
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
    w.rover->_Owner = kRegion;
    EXPECT_EQ(w.rover->UseTransium(12), ERROR_NONE);
    EXPECT_TRUE(log.Contains("has an owner of"));
  }
}

TEST(RoverDrops, TheDropMotionComesFromTheIndicesOrAtRandom) {
  CargoWorld w;
  KV_JITTER* item = w.Make(OBJECT_TYPE_WEAPON, 30, 0);
  EXPECT_EQ(w.rover->ChooseDropMotion(w.Ref(item), 3 | 2u << 16), 3u | 2u << 16);
  EXPECT_DOUBLE_EQ(item->orientation.y, 3 * std::numbers::pi / 8);
  EXPECT_EQ(item->velocity.x, 700.0);
  EXPECT_EQ(item->velocity.y, 0.0);
  EXPECT_EQ(item->velocity.z, 350.0);
  EXPECT_EQ(w.rover->ChooseDropMotion(w.Ref(item), 16), 0u) << "no 17th heading";
  EXPECT_EQ(w.rover->ChooseDropMotion(w.Ref(item), 4u << 16 | 1), 0u) << "no fifth throw";
  const uint32_t chosen = w.rover->ChooseDropMotion(w.Ref(item), 0);
  EXPECT_LT(chosen & 0xffff, 16u);
  EXPECT_LT(chosen >> 16, 4u);
}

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
    EXPECT_EQ(victim->_transium, c.stock - c.taken) << c.distance;
    EXPECT_EQ(w.rover->leeching, c.taken ? 1 : 0) << c.distance;
    w.rover->target = nullptr;
  }

  CargoWorld w;
  w.rover->capabilities = KV_ROVER::kHealer;
  w.owner->_transium = 100;
  w.region->stored_transium = 50;
  KV_JITTER* patient = w.Make(OBJECT_TYPE_ROVER, 70, 1);
  patient->hitPointsMax = 200;
  w.rover->Heal(w.Ref(patient), 0, 100, 7);
  EXPECT_EQ(patient->GetHitPoints(), 100);
  w.rover->HealTick();
  EXPECT_EQ(patient->GetHitPoints(), 107);
  EXPECT_EQ(w.owner->_transium, 93u) << "the owner pays the heal amount";
  w.rover->healTarget = nullptr;
}

}  // namespace

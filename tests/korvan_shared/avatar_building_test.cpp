// The avatar's build test: who pays, the relocation half cost, the common area's corporation,
// the first nerve center, the per-type limit and the paddock rules.
#include <gtest/gtest.h>

#include <string>

#include "building_world.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/rover.h"
#include "support/log_capture.h"

namespace {

using building_test::BuildingWorld;
using building_test::RecordingServices;

// Checks what an avatar may build, relocate and dismantle, what that costs and who pays. Each test
// sets up a Camp, which ties a region, a player, some buildings and a stored rover together, then
// changes a few fields and calls the avatar. BuildStructure answers whether a build is allowed;
// BuildObject also places the object and takes the payment. The outcome turns on the kind of
// region, on whether the player operates it, and on how the player's corporation compares with
// that of the area or the model.
constexpr uint16_t kFactoryModel = 24601;  // build cost 301
constexpr uint16_t kNerveModel = 24602;    // corporation 3
constexpr uint16_t kRoverModel = 24603;    // build cost 40

constexpr uint32_t kCamp = 500;
// The common area two past the first: its corporation is (2 mod 5) + 1 = 3.
constexpr uint32_t kCommonArea = 1000001 + 2;

struct BuildTest : ::testing::Test {
  // Runs before each test body, so the models and their costs exist by the time a Camp looks them
  // up with FindPrototype.
  void SetUp() override {
    FindOrCreatePrototype(kFactoryModel)->build_cost = 301;
    FindOrCreatePrototype(kNerveModel)->build_cost = 10;
    FindOrCreatePrototype(kNerveModel)->corporation_id = 3;
    FindOrCreatePrototype(kRoverModel)->build_cost = 40;
  }
};

// A camp (or common area) with the player, a built nerve center holding an unbuilt factory, and
// a factory holding an unbuilt rover.
struct Camp {
  // An operated region is one whose owner is the player. The factory is created built and then
  // unbuilt by Store, so it serves as the thing to put up, while the shop stays built and serves
  // as the place a rover comes from.
  explicit Camp(uint32_t regionNumber, bool operated) : world(0, KV_OBJECT_ID(OBJECT_TYPE_REGION, regionNumber)) {
    player = dynamic_cast<KV_AVATAR*>(world.Make(OBJECT_TYPE_PLAYER, 1, &player_ref));
    player->SetState(KV_OBJECT_BASE::kResolved);
    // Matches the nerve center model and the common area, both of corporation 3; tests that want a
    // stranger change it to 2.
    player->_Corporation = 3;
    if (operated) world.region()->owner_id = player->GetId();
    nerve = Building(10, BUILDING_NERVE_CENTER, kNerveModel, &nerve_ref);
    world.region()->nerve_center = nerve_ref;
    factory = Building(11, BUILDING_ARMOR_FACTORY, kFactoryModel, &factory_ref);
    Store(nerve, factory_ref);
    shop = Building(12, BUILDING_ARMOR_FACTORY, kFactoryModel, &shop_ref);
    rover = world.Make(OBJECT_TYPE_ROVER, 13, &rover_ref);
    rover->SetState(KV_OBJECT_BASE::kResolved);
    rover->prototype = FindPrototype(kRoverModel);
    // The rover is the player's while the buildings are the region's, so a visitor passes the
    // owner check for the rover but not for the factory.
    rover->_Owner = player->GetId();
    Store(shop, rover_ref);
  }
  // The objects refer to each other, for example the player to the shop's paddock and the shop's
  // paddock list to the player. These links are cut here, before the members are destroyed.
  ~Camp() {
    for (KV_BUILDING* b : {nerve, factory, shop}) {
      b->_contents.Empty();
      b->_paddock_objects.Empty();
    }
    player->paddock = nullptr;
    player->_backpack.Empty();
  }
  // Makes a resolved building that the region owns, contains and lists. Tests in which the player
  // must own one reassign _Owner afterwards.
  KV_BUILDING* Building(uint32_t number, uint8_t type, uint16_t model, KV_REFERENCE* holder, uint8_t built = 1) {
    auto* b = dynamic_cast<KV_BUILDING*>(world.Make(OBJECT_TYPE_BUILDING, number, holder));
    b->SetState(KV_OBJECT_BASE::kResolved);
    b->_building_type = type;
    b->prototype = FindPrototype(model);
    b->built_in = built;
    b->_Owner = world.region_ref.GetId();
    b->_Container = world.region_ref.GetId();
    world.region()->objects.Insert(*holder);
    return b;
  }
  // Sets both directions of the link, because a build is refused when the object names a container
  // that does not list it. Stored also means unbuilt here.
  static void Store(KV_BUILDING* in, const KV_REFERENCE& object) {
    in->_contents.Insert(object);
    auto* item = dynamic_cast<KV_JITTER*>(object.Get());
    item->_Container = in->GetId();
    item->built_in = 0;
  }
  uint8_t Test(const KV_REFERENCE& object, uint8_t relocating = 0) { return player->BuildStructure(object, relocating); }

  // Comes before the references, which are therefore released while the world still exists.
  BuildingWorld world;
  RecordingServices services;
  KV_REFERENCE player_ref, nerve_ref, factory_ref, shop_ref, rover_ref;
  KV_AVATAR* player = nullptr;
  KV_BUILDING *nerve = nullptr, *factory = nullptr, *shop = nullptr;
  KV_JITTER* rover = nullptr;
};

// Half of 301 is rounded down to 150: a store of 150 pays for a relocation and 149 does not. A new
// build needs the whole 301, so 300 is one short.
TEST_F(BuildTest, TheOperatorsRegionPaysAndARelocationCostsHalfTheBuildCost) {
  struct Case {
    uint32_t stored;
    uint8_t relocating;
    uint8_t expected;
  };
  for (const Case c : {Case{150, 1, 0}, Case{149, 1, 8}, Case{301, 0, 0}, Case{300, 0, 8}}) {
    Camp camp(kCamp, true);
    // A relocation needs a building that stands, while a plain build of one that stands would be
    // refused with ERROR_BUILT.
    camp.factory->built_in = c.relocating;
    camp.world.region()->stored_transium = c.stored;
    test_support::LogCapture log;
    EXPECT_EQ(camp.Test(camp.factory_ref, c.relocating), c.expected) << c.stored << " " << unsigned{c.relocating};
    if (c.expected == ERROR_INSUFFICIENT_TRANSIUM) {
      // The log names the full cost of 301 even where the relocation needed just 150.
      EXPECT_TRUE(log.Contains("not enough region transium " + std::to_string(c.stored) + " build cost: 301"));
    }
  }
}

TEST_F(BuildTest, RefusalsBeforeAnyCost) {
  Camp visitor(kCamp, false);
  visitor.factory->built_in = 1;
  EXPECT_EQ(visitor.Test(visitor.factory_ref, 1), ERROR_WRONG_OWNER);  // a visitor never relocates
  EXPECT_EQ(visitor.Test(visitor.factory_ref, 0), ERROR_BUILT);
  visitor.factory->built_in = 0;
  EXPECT_EQ(visitor.Test(visitor.factory_ref, 0), ERROR_WRONG_OWNER);  // the region owns it
  KV_REFERENCE unresolved;
  // Make without a following SetState leaves the object unresolved, and that is what gets it
  // refused.
  visitor.world.Make(OBJECT_TYPE_BUILDING, 99, &unresolved);
  EXPECT_EQ(visitor.Test(unresolved), ERROR_GENERAL);
  // The rover is unbuilt and the player's own, so the lack of a current region is what refuses it.
  visitor.world.context.current_region = KV_REFERENCE();
  EXPECT_EQ(visitor.Test(visitor.rover_ref), ERROR_GENERAL);
}

TEST_F(BuildTest, TheCommonAreasCorporationDecidesWhoPaysAndWhoMayPutUpBuildings) {
  {  // corporation 3: its own common area; the avatar pays and may not put up buildings
    Camp camp(kCommonArea, false);
    camp.player->_transium = 39;
    test_support::LogCapture log;
    EXPECT_EQ(camp.Test(camp.rover_ref), ERROR_INSUFFICIENT_TRANSIUM);
    EXPECT_TRUE(log.Contains("not enough personal transium 39 build cost: 40"));
    // 400 would cover the factory's 301, so this refusal comes from the kind of object and not
    // from the price.
    camp.player->_transium = 400;
    EXPECT_EQ(camp.Test(camp.factory_ref), ERROR_GENERAL);
    EXPECT_TRUE(log.Contains("BAD USER!  you can't build buildings in a common area"));
  }
  {  // corporation 2: someone else's common area; the avatar must own it, pays nothing here
    Camp camp(kCommonArea, false);
    camp.player->_Corporation = 2;
    // Building gave the factory to the region, so the player has to be made its owner first.
    camp.factory->_Owner = camp.player->GetId();
    EXPECT_EQ(camp.Test(camp.factory_ref), RESULT_OK);
  }
}

TEST_F(BuildTest, TheFirstNerveCenterComesFromTheBackpack) {
  struct Case {
    bool operated, open, inBackpack;
    uint8_t corporation, expected;
  };
  // A visitor needs the region open for conquest, or the answer is 21; the operator does not. A
  // nerve center outside the backpack gives 14, and an avatar of corporation 2 with a model of
  // corporation 3 gives 13.
  for (const Case c : {Case{false, true, true, 3, 0}, Case{false, false, true, 3, 21}, Case{true, false, true, 3, 0},
                       Case{false, true, false, 3, 14}, Case{false, true, true, 2, 13}}) {
    Camp camp(kCamp, c.operated);
    // Without this link the region counts as having no nerve center, although the camp's own nerve
    // object still exists.
    camp.world.region()->nerve_center = nullptr;
    camp.world.region()->open_for_conquest = c.open;
    // Far above the model's cost of 10, so that money does not decide any row.
    camp.world.region()->stored_transium = 1000;
    camp.player->_Corporation = c.corporation;
    KV_REFERENCE first;
    KV_BUILDING* nc = camp.Building(20, BUILDING_NERVE_CENTER, kNerveModel, &first, 0);
    nc->_Owner = camp.player->GetId();
    if (c.inBackpack) camp.player->_backpack.Insert(first);
    EXPECT_EQ(camp.Test(first), c.expected) << c.operated << c.open << c.inBackpack << unsigned{c.corporation};
  }
}

TEST_F(BuildTest, FiveBuiltBuildingsOfATypeAreTheLimitWellsHaveNone) {
  // With four built the factory becomes the fifth and is allowed; with five it would be the sixth.
  // Being unbuilt, the factory does not count itself.
  for (int built = 4; built <= 5; ++built) {
    Camp camp(kCamp, true);
    camp.world.region()->stored_transium = 1000;
    // Slot 0 stays empty because the shop takes its place, so a round of four adds three
    // buildings.
    std::vector<KV_REFERENCE> others(built);
    // The shop is one built armor factory already.
    for (int i = 1; i < built; ++i) camp.Building(30 + i, BUILDING_ARMOR_FACTORY, kFactoryModel, &others[i]);
    test_support::LogCapture log;
    const uint8_t result = camp.Test(camp.factory_ref);
    if (built == 4) {
      EXPECT_EQ(result, RESULT_OK);
      EXPECT_TRUE(camp.services.calls.empty());
    } else {
      EXPECT_EQ(result, ERROR_GENERAL);
      EXPECT_EQ(camp.services.calls, std::vector<std::string>{"message You cannot build any more buildings of this type.\n 0"});
      EXPECT_TRUE(log.Contains("Attempted to build to many buildings of type 2"));
      camp.factory->_building_type = BUILDING_TRANSIUM_WELL;
      for (KV_REFERENCE& r : others)
        if (auto* b = dynamic_cast<KV_BUILDING*>(r.Get())) b->_building_type = BUILDING_TRANSIUM_WELL;
      EXPECT_EQ(camp.Test(camp.factory_ref), RESULT_OK);
    }
  }
}

TEST_F(BuildTest, TheFactorysPaddockMustNotHoldExactlyOneUnit) {
  Camp camp(kCamp, true);
  camp.world.region()->stored_transium = 1000;
  // An empty paddock is fine, and in a camp the player need not stand in it.
  EXPECT_EQ(camp.Test(camp.rover_ref), RESULT_OK);
  KV_REFERENCE parked, second;
  camp.world.Make(OBJECT_TYPE_ROVER, 40, &parked)->SetState(KV_OBJECT_BASE::kResolved);
  camp.shop->_paddock_objects.Insert(parked);
  // One resolved rover alone blocks the paddock.
  EXPECT_EQ(camp.Test(camp.rover_ref), ERROR_PADDOCK_OBSTRUCTED);
  // Left unresolved on purpose. With two objects in the paddock the build passes without that
  // mattering.
  camp.world.Make(OBJECT_TYPE_ROVER, 41, &second);
  camp.shop->_paddock_objects.Insert(second);
  EXPECT_EQ(camp.Test(camp.rover_ref), RESULT_OK);
  // Now the unresolved rover is the single occupant, so its state is looked at and the answer
  // changes from obstructed to a general error.
  camp.shop->_paddock_objects.Erase(parked);
  test_support::LogCapture log;
  EXPECT_EQ(camp.Test(camp.rover_ref), ERROR_GENERAL);
  EXPECT_TRUE(log.Contains("unresolved object in paddock!"));
  // Stored in a warehouse, or not held by its container: the wrong container.
  camp.shop->_paddock_objects.Empty();
  camp.shop->_building_type = BUILDING_WAREHOUSE;
  EXPECT_EQ(camp.Test(camp.rover_ref), ERROR_WRONG_CONTAINER);
  camp.shop->_building_type = BUILDING_ARMOR_FACTORY;
  // The rover still names the shop as its container, but the shop no longer lists it.
  camp.shop->_contents.Empty();
  EXPECT_EQ(camp.Test(camp.rover_ref), ERROR_WRONG_CONTAINER);
}

TEST_F(BuildTest, InItsOwnCommonAreaTheAvatarStandsAloneInTheContainersPaddock) {
  Camp camp(kCommonArea, false);
  // Enough for the rover's 40, so the refusals below come from the paddock rules.
  camp.player->_transium = 100;
  test_support::LogCapture log;
  EXPECT_EQ(camp.Test(camp.rover_ref), ERROR_PADDOCK_EMPTY);
  EXPECT_TRUE(log.Contains("ERROR! you must be in a paddock"));
  // The player stands in a paddock, but the rover is stored in the shop and not in this factory.
  camp.player->paddock = camp.factory_ref;
  EXPECT_EQ(camp.Test(camp.rover_ref), ERROR_PADDOCK_EMPTY);
  EXPECT_TRUE(log.Contains("ERROR! you must be in the paddock of the container"));
  // The right paddock, but the shop's own list does not hold the player yet. Being alone there
  // means that the list contains the player, so the avatar's field and the list must agree.
  camp.player->paddock = camp.shop_ref;
  EXPECT_EQ(camp.Test(camp.rover_ref), ERROR_PADDOCK_OBSTRUCTED);
  EXPECT_TRUE(log.Contains("ERROR! you must be alone in the paddock"));
  camp.shop->_paddock_objects.Insert(camp.player_ref);
  // The avatar's containment test decides last; an avatar that cannot take the object is full.
  const uint8_t canContain = camp.player->CanContain(camp.rover_ref, 1);
  EXPECT_EQ(camp.Test(camp.rover_ref), canContain == RESULT_OK ? RESULT_OK : ERROR_INVENTORY_FULL);
}

// Building a stored rover in the operated camp: it rises out of the ground at the factory's
// paddock, joins the region and the paddock, and the region's silo pays its 40.
TEST_F(BuildTest, ABuiltStoredObjectRisesAtThePaddockJoinsTheRegionAndIsPaidFor) {
  Camp camp(kCamp, true);
  KV_REFERENCE silo_ref;
  // The type passed here makes it a silo; the factory model is merely reused.
  KV_BUILDING* silo = camp.Building(20, BUILDING_TRANSIUM_SILO, kFactoryModel, &silo_ref);
  // The silo and the region's total start at the same 400, and the payment must lower both to 400
  // - 40 = 360.
  silo->_transium = 400;
  camp.world.region()->stored_transium = 400;
  camp.shop->_model_position = VECTOR4D(3000.0, -2000.0, 1500.0, 1.0);
  // The direction picks the paddock centre, which is an offset from the building's position: 3000
  // + 0 in x and -2000 + 600 = -1400 in y.
  camp.shop->_direction = 1;
  camp.shop->_paddock_centres[1] = VECTOR4D(0.0, 600.0, 0.0, 1.0);
  FindOrCreatePrototype(kRoverModel)->build_time = 6;
  camp.rover->hitPointsMax = 90;
  // Differs from the player's 3, so that the check below can show the build handing over the
  // player's corporation.
  camp.rover->_Corporation = 1;

  EXPECT_EQ(camp.player->BuildObject(camp.rover_ref), RESULT_OK);
  KV_JITTER& rover = *camp.rover;
  EXPECT_TRUE(rover.IsBuilt());
  EXPECT_EQ(rover.position.x, 3000.0);
  EXPECT_EQ(rover.position.y, -1400.0);
  // On the flat terrain at 1500, lowered by the height of its new body.
  EXPECT_EQ(rover.position.z, 1500.0 - rover.height);
  // The timer starts at the prototype's build time, and the hit points are already at their
  // maximum of 90 at that moment.
  EXPECT_EQ(rover.buildTimer, 6.0f);
  EXPECT_EQ(rover.GetHitPoints(), 90);
  EXPECT_EQ(rover._Corporation, 3);
  EXPECT_FALSE(camp.shop->_contents.Contains(rover.GetId()));
  EXPECT_TRUE(camp.shop->_paddock_objects.Contains(rover.GetId()));
  EXPECT_EQ(rover.paddock.Get(), camp.shop);
  EXPECT_TRUE(camp.world.region()->objects.Contains(rover.GetId()));
  EXPECT_EQ(dynamic_cast<KV_ROVER&>(rover).homeRegion, camp.world.region_ref.GetId());
  EXPECT_EQ(silo->_transium, 360u);
  EXPECT_EQ(camp.world.region()->stored_transium, 360u);
}

// The build is not held back by its payment: the object is built, and a payer without the
// transium only makes the answer 8. The avatar's own refusals still come first.
TEST_F(BuildTest, ABuildIsMadeFirstAndAFailedPaymentIsOnlyTheAnswer) {
  struct Case {
    const char* what;
    // kCommonArea + 1 lies three past the first common area, so its corporation is (3 mod 5) + 1 =
    // 4, foreign to the player's 3.
    uint32_t region;
    uint32_t region_store;  // the camp's stored transium
    uint32_t own;           // the avatar's own transium
    uint8_t expected;
    uint32_t own_after;
  } cases[] = {
      {"a visitor's build in a camp whose store is short", kCamp, 39, 500, ERROR_INSUFFICIENT_TRANSIUM, 500},
      {"a foreign common area, the avatar short", kCommonArea + 1, 0, 10, ERROR_INSUFFICIENT_TRANSIUM, 10},
      {"a foreign common area, the avatar pays", kCommonArea + 1, 0, 100, RESULT_OK, 60},
  };
  for (const Case& c : cases) {
    Camp visitor(c.region, false);
    visitor.world.region()->stored_transium = c.region_store;
    visitor.player->_transium = c.own;
    EXPECT_EQ(visitor.player->BuildObject(visitor.rover_ref), c.expected) << c.what;
    EXPECT_TRUE(visitor.rover->IsBuilt()) << c.what;
    EXPECT_FALSE(visitor.shop->_contents.Contains(visitor.rover->GetId())) << c.what;
    EXPECT_TRUE(visitor.shop->_paddock_objects.Contains(visitor.rover->GetId())) << c.what;
    EXPECT_TRUE(visitor.world.region()->objects.Contains(visitor.rover->GetId())) << c.what;
    // A failed payment takes nothing, so 10 stays 10. In the camp the visitor's 500 are not
    // touched either, as the region is the payer there. Where the avatar can pay, 100 - 40 leaves
    // 60.
    EXPECT_EQ(visitor.player->_transium, c.own_after) << c.what;
  }
  Camp owner(kCamp, false);
  // The owner check fails before anything is moved, so the rover stays unbuilt in the shop.
  owner.rover->_Owner = owner.world.region_ref.GetId();
  EXPECT_EQ(owner.player->BuildObject(owner.rover_ref), ERROR_WRONG_OWNER);
  EXPECT_FALSE(owner.rover->IsBuilt());
  EXPECT_TRUE(owner.shop->_contents.Contains(owner.rover->GetId()));
}

TEST_F(BuildTest, WhatTheAvatarMayDismantle) {
  Camp camp(kCamp, true);
  KV_REFERENCE weapon_ref, board_ref, armor_ref, gun_ref;
  KV_JITTER* weapon = camp.world.Make(OBJECT_TYPE_WEAPON, 30, &weapon_ref);
  weapon->SetState(KV_OBJECT_BASE::kResolved);
  weapon->built_in = 1;
  weapon->_Owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 2);
  EXPECT_EQ(camp.player->DismantleObject(weapon_ref), ERROR_WRONG_OWNER);
  weapon->_Owner = camp.player->GetId();
  EXPECT_EQ(camp.player->DismantleObject(weapon_ref), RESULT_OK);
  // Cleared by hand to reach the check for things that are not built.
  weapon->built_in = 0;
  EXPECT_EQ(camp.player->DismantleObject(weapon_ref), ERROR_NOT_BUILT);
  KV_JITTER* board = camp.world.Make(OBJECT_TYPE_HOVERBOARD, 31, &board_ref);
  board->SetState(KV_OBJECT_BASE::kResolved);
  board->built_in = 1;
  // Built, resolved and the player's own, just like the weapon that passed, so its type is what
  // refuses it.
  board->_Owner = camp.player->GetId();
  EXPECT_EQ(camp.player->DismantleObject(board_ref), ERROR_GENERAL);

  // The region's primary nerve center stays; another building of the player may go.
  camp.nerve->_Owner = camp.player->GetId();
  test_support::LogCapture log;
  EXPECT_EQ(camp.player->DismantleObject(camp.nerve_ref), ERROR_GENERAL);
  EXPECT_TRUE(log.Contains("DISMANTLE: Cannot dismantle the primary nerve center\n"));
  // The shop still holds the stored rover, which does not keep it from being dismantled.
  camp.shop->_Owner = camp.player->GetId();
  EXPECT_EQ(camp.player->DismantleObject(camp.shop_ref), RESULT_OK);

  // Worn armor with firm points stays while the ready weapon needs more than two.
  KV_JITTER* armor = camp.world.Make(OBJECT_TYPE_ARMOR, 32, &armor_ref);
  armor->SetState(KV_OBJECT_BASE::kResolved);
  armor->built_in = armor->embedded_in = 1;
  armor->firmpoints = 2;
  // Held by the player and marked embedded, so it counts as worn and its two firmpoints matter.
  armor->_Owner = armor->_Container = camp.player->GetId();
  KV_JITTER* gun = camp.world.Make(OBJECT_TYPE_WEAPON, 33, &gun_ref);
  gun->SetState(KV_OBJECT_BASE::kResolved);
  gun->firmpoints = 3;
  camp.player->_ready_items.Insert(gun_ref);
  // A refusal by CheckPlacement comes before the firmpoint rule and is passed on as it is. Asking
  // for it here lets both checks hold whatever it answers.
  const uint8_t placement = armor->CheckPlacement();
  EXPECT_EQ(camp.player->DismantleObject(armor_ref), placement != RESULT_OK ? placement : ERROR_INSUFFICIENT_FIRMPOINTS);
  gun->firmpoints = 2;
  EXPECT_EQ(camp.player->DismantleObject(armor_ref), placement);
  // Camp's destructor does not empty this list, so the gun is taken out here.
  camp.player->_ready_items.Empty();
}

// In a common area no building may be taken apart.
TEST_F(BuildTest, NoBuildingIsDismantledInACommonArea) {
  // The shop is built and the player's own, as in the camp where it could be dismantled, so the
  // common area alone makes the difference.
  Camp camp(kCommonArea, false);
  camp.shop->_Owner = camp.player->GetId();
  EXPECT_EQ(camp.player->DismantleObject(camp.shop_ref), ERROR_GENERAL);
}

}  // namespace

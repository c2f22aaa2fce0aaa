// The messages that carry objects under a parent (the data tree, a removed object's released
// contents, an arriving player, a unit back from another region, new contents, a pack): whatever
// the order of their records, a held object ends in its holder by the holder's own rules, and a
// modifier is mounted on the weapon that holds it.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "korvan_client/scripted_camp.h"
#include "korvan_client/simulation/world.h"
#include "korvan_shared/armor.h"
#include "korvan_shared/building.h"
#include "korvan_shared/building_world.h"
#include "korvan_shared/modifier.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/rover.h"
#include "korvan_shared/weapon.h"
#include "korvan_datatype/holder_check.h"
#include "support/holder_rings.h"
#include "support/mounted_values.h"
#include "support/object_places.h"

namespace {

using namespace camp_test;
using test_support::BUILDING_DATA;
using test_support::LeadsBackToItself;
using test_support::ROVER_DATA;
using test_support::WIRE;

constexpr uint16_t kHeldWeaponModel = 24811, kHeldModifierModel = 24812, kHeldRoverModel = 24813, kHeldYardModel = 24814,
                   kHeldWarehouseModel = 24815, kHeldAvatarModel = 24816;
constexpr int8_t kHeldWeaponAccuracy = 10, kHeldModifierAccuracy = 7;
constexpr uint8_t kHeldWeaponBulk = 3;

const WIRE_ID kHeldWeaponWire{OBJECT_TYPE_WEAPON, 801}, kHeldModifierWire{OBJECT_TYPE_MODIFIER, 802},
    kHeldYardWire{OBJECT_TYPE_BUILDING, 803}, kHeldWarehouseWire{OBJECT_TYPE_BUILDING, 804}, kHeldRoverWire{OBJECT_TYPE_ROVER, 805},
    kHeldUnitWire{OBJECT_TYPE_ROVER, 806}, kHeldNewcomerWire{OBJECT_TYPE_PLAYER, 90, 1};
const KV_OBJECT_ID kHeldNewcomerGhost(OBJECT_TYPE_GHOST, 90, 1);

// What a held object is in, and what the world must show once the message is read.
struct HELD_RECORDS_CASE {
  const char* name;
  // The holder's record and the held objects' records, given the id of the avatar that carries
  // items in this message.
  std::function<std::vector<RECORD>(const WIRE_ID& carrier)> holder, held;
};

JITTER_DATA HeldItem(uint16_t model, const WIRE_ID& container, const WIRE_ID& owner, uint8_t corporation) {
  JITTER_DATA data = ItemBase(model, container, owner);
  data.corporation = corporation;
  return data;
}

BUILDING_DATA HeldStore(uint16_t model, const std::vector<WIRE_ID>& contents) {
  BUILDING_DATA store;
  store.base.model = model;
  store.base.container = kRegionWire;
  store.base.owner = kPlayerWire;
  store.base.corporation = 1;
  store.contents = contents;
  return store;
}

// A weapon (accuracy 10) carried by the avatar, holding a modifier (accuracy 7).
const HELD_RECORDS_CASE kHeldModifierInWeapon{
    "modifier in a weapon",
    [](const WIRE_ID& carrier) {
      return std::vector<RECORD>{
          {kHeldWeaponWire, test_support::ItemData(HeldItem(kHeldWeaponModel, carrier, carrier, 1), {kHeldModifierWire})}};
    },
    [](const WIRE_ID& carrier) {
      JITTER_DATA modifier = HeldItem(kHeldModifierModel, kHeldWeaponWire, carrier, 1);
      modifier.embedded = 1;
      return std::vector<RECORD>{{kHeldModifierWire, test_support::BaseData(modifier)}};
    }};

// A rover kit of another corporation and owner stored in the player's rover yard.
const HELD_RECORDS_CASE kHeldRoverInYard{
    "rover in a yard", [](const WIRE_ID&) { return std::vector<RECORD>{{kHeldYardWire, HeldStore(kHeldYardModel, {kHeldRoverWire}).Bytes()}}; },
    [](const WIRE_ID&) {
      ROVER_DATA rover;
      rover.base = HeldItem(kHeldRoverModel, kHeldYardWire, kOtherWire, 2);
      rover.base.built = 0;
      return std::vector<RECORD>{{kHeldRoverWire, rover.Bytes()}};
    }};

// A weapon of another corporation and owner stored in the player's warehouse.
const HELD_RECORDS_CASE kHeldWeaponInWarehouse{
    "weapon in a warehouse",
    [](const WIRE_ID&) {
      return std::vector<RECORD>{{kHeldWarehouseWire, HeldStore(kHeldWarehouseModel, {kHeldWeaponWire}).Bytes()}};
    },
    [](const WIRE_ID&) {
      return std::vector<RECORD>{
          {kHeldWeaponWire, test_support::ItemData(HeldItem(kHeldWeaponModel, kHeldWarehouseWire, kOtherWire, 2))}};
    }};

// A message that carries records under a parent, written around the records.
struct RECORDS_MESSAGE_CASE {
  const char* name;
  // The avatar that carries the items of the message: the local player, or the player arriving.
  WIRE_ID carrier;
  std::function<std::string(const std::vector<RECORD>&)> write;
};

ROVER_DATA HeldUnit() {
  ROVER_DATA unit;
  unit.base = HeldItem(kHeldRoverModel, kRegionWire, kPlayerWire, 1);
  return unit;
}

std::string HeldRecords(WIRE w, const std::vector<RECORD>& records) {
  for (const RECORD& r : records) w.Id(r.id).Raw(r.data);
  return w;
}

const RECORDS_MESSAGE_CASE kHeldMessages[] = {
    {"data tree (49)", kPlayerWire, nullptr},  // written by the test: the records join the camp's tree
    {"object removed, contents released (6)", kPlayerWire,
     [](const std::vector<RECORD>& records) {
       WIRE w(6);
       w.U8(1).U16(static_cast<uint16_t>(records.size())).Id(kHeldUnitWire).Raw(HeldUnit().Bytes());
       return HeldRecords(w, records);
     }},
    {"player arriving by teleport (17)", kHeldNewcomerWire,
     [](const std::vector<RECORD>& records) {
       AVATAR_DATA dan;
       dan.base.container = kRegionWire;
       dan.base.model = kHeldAvatarModel;
       dan.base.corporation = 1;
       dan.name = "dan";
       WIRE w(17);
       w.U16(static_cast<uint16_t>(records.size())).Id(kHeldNewcomerWire).Raw(dan.Bytes());
       return HeldRecords(w, records);
     }},
    {"pack's contents (86)", kPlayerWire,
     [](const std::vector<RECORD>& records) {
       WIRE w(86);
       w.U8(0).Id(kPlayerWire).U32(0).U16(static_cast<uint16_t>(records.size()));
       return HeldRecords(w, records);
     }},
    {"unit back from another region (106)", kPlayerWire,
     [](const std::vector<RECORD>& records) {
       WIRE w(106);
       w.U16(static_cast<uint16_t>(records.size())).Id(kHeldUnitWire).Raw(HeldUnit().Bytes());
       return HeldRecords(w, records);
     }},
    {"new contents of an object (124)", kPlayerWire,
     [](const std::vector<RECORD>& records) {
       WIRE w(124);
       w.Id(kPlayerWire).U16(static_cast<uint16_t>(records.size()));
       return HeldRecords(w, records);
     }},
};

class MessageRecordsTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    PROTOTYPE* weapon = FindOrCreatePrototype(kHeldWeaponModel);
    weapon->accuracy = kHeldWeaponAccuracy;
    weapon->bulk = kHeldWeaponBulk;
    PROTOTYPE* modifier = FindOrCreatePrototype(kHeldModifierModel);
    modifier->accuracy = kHeldModifierAccuracy;
    // A weapon's modifier: the weapon takes it.
    modifier->scope_to_mod = 1u << OBJECT_TYPE_WEAPON;
    FindOrCreatePrototype(kHeldRoverModel);
    FindOrCreatePrototype(kHeldAvatarModel)->inventory_capacity = 20;
    building_test::BuildingPrototype(kHeldYardModel, "roveryard", 2, 100)->Set("inventory_capacity", "4");
    building_test::BuildingPrototype(kHeldWarehouseModel, "warehouse", 2, 100)->Set("inventory_capacity", "40");
  }

  // A new stay in the camp: the tree holds the local player, the others, and the unit that
  // messages 6 and 106 name.
  TREE Camp() const {
    TREE tree;
    tree.with_weapon = false;
    tree.player.backpack.clear();
    tree.player.base.model = kHeldAvatarModel;
    tree.region.objects.push_back(kHeldUnitWire);
    tree.first.push_back({kHeldUnitWire, HeldUnit().Bytes()});
    return tree;
  }
  void NewStay() {
    SIMULATION::Clear();
    SIMULATION::local_player = FindMessageObject(kPlayer, true);
    SIMULATION::first_arrival = true;
    region_->sent.clear();
  }
};

TEST_F(MessageRecordsTest, EveryOrderOfAMessagesRecordsPutsEachHeldObjectInItsHolder) {
  const HELD_RECORDS_CASE* held_cases[] = {&kHeldModifierInWeapon, &kHeldRoverInYard, &kHeldWeaponInWarehouse};
  for (const RECORDS_MESSAGE_CASE& message : kHeldMessages) {
    for (const HELD_RECORDS_CASE* held : held_cases) {
      for (const bool holder_first : {true, false}) {
        SCOPED_TRACE(std::string(message.name) + ", " + held->name + ", " +
                     (holder_first ? "holder first" : "held first"));
        NewStay();
        std::vector<RECORD> records = holder_first ? held->holder(message.carrier) : held->held(message.carrier);
        for (const RECORD& r : holder_first ? held->held(message.carrier) : held->holder(message.carrier))
          records.push_back(r);
        // A store stands in the region, which lists it.
        const bool stored = held != &kHeldModifierInWeapon;
        const WIRE_ID store_wire = held == &kHeldRoverInYard ? kHeldYardWire : kHeldWarehouseWire;
        TREE tree = Camp();
        if (stored) tree.region.objects.push_back(store_wire);
        if (!message.write) {
          for (const RECORD& r : records) tree.first.push_back(r);
          Region(tree.Bytes());
          ASSERT_TRUE(Player()->_active) << "the arrival completes";
        } else {
          Arrive(tree);
          Region(message.write(records));
        }
        EXPECT_TRUE(region_->sent.empty()) << "nothing is asked for again";
        KV_SET unresolved;
        CurrentRegion()->CollectUnresolved(unresolved);
        EXPECT_TRUE(unresolved.IsEmpty()) << "no unresolved copy is left in a holder";

        if (held == &kHeldModifierInWeapon) {
          const KV_OBJECT_ID carrier_id = message.carrier.number == kHeldNewcomerWire.number ? kHeldNewcomerGhost : kPlayer;
          auto* carrier = ObjectOf<KV_AVATAR>(carrier_id);
          auto* weapon = ObjectOf<KV_WEAPON>(Id(kHeldWeaponWire));
          auto* modifier = ObjectOf<KV_MODIFIER>(Id(kHeldModifierWire));
          ASSERT_NE(carrier, nullptr);
          ASSERT_NE(weapon, nullptr);
          ASSERT_NE(modifier, nullptr) << "the modifier is not dropped after its own record";
          EXPECT_EQ(modifier->GetState(), KV_OBJECT_BASE::kResolved);
          EXPECT_EQ(weapon->GetContainerId(), carrier_id);
          EXPECT_EQ(weapon->GetOwnerId(), carrier_id);
          ASSERT_TRUE(carrier->_backpack.Contains(weapon->GetId()));
          ASSERT_EQ(weapon->contents.Size(), 1u);
          EXPECT_EQ(weapon->contents.begin()->Get(), modifier) << "the weapon holds the modifier that was read";
          EXPECT_EQ(modifier->GetContainerId(), weapon->GetId());
          EXPECT_EQ(modifier->mounted, 1);
          EXPECT_EQ(weapon->accuracy, kHeldWeaponAccuracy + kHeldModifierAccuracy) << "the modifier's bonus is on the weapon";
        } else {
          const bool yard = held == &kHeldRoverInYard;
          auto* store = ObjectOf<KV_BUILDING>(Id(yard ? kHeldYardWire : kHeldWarehouseWire));
          auto* stored = ObjectOf<KV_JITTER>(Id(yard ? kHeldRoverWire : kHeldWeaponWire));
          ASSERT_NE(store, nullptr);
          ASSERT_NE(stored, nullptr);
          EXPECT_EQ(stored->GetState(), KV_OBJECT_BASE::kResolved);
          ASSERT_TRUE(store->_contents.Contains(stored->GetId()));
          EXPECT_EQ(store->_contents.Find(stored->GetId())->Get(), stored);
          // A rover kit takes one unit of the yard; a built weapon its own bulk of the warehouse.
          EXPECT_EQ(store->_bulk, yard ? 1 : kHeldWeaponBulk) << "the storage in use";
          EXPECT_EQ(stored->GetContainerId(), store->GetId());
          EXPECT_EQ(stored->GetOwnerId(), kPlayer) << "the store's owner";
          EXPECT_EQ(stored->_Corporation, 1) << "the store's corporation";
          EXPECT_FALSE(CurrentRegion()->objects.Contains(stored->GetId()));
        }
      }
    }
  }
}

// A weapon lies in a built warehouse of the camp and nowhere else; a message names the weapon as
// its parent, root or unit, and one of its records is the warehouse again with its contents now
// empty. The warehouse's data lets the weapon go while the message still has work to do on it.
TEST_F(MessageRecordsTest, AnObjectAMessageWorksOnLivesUntilTheMessageEndsWhateverItsRecordsFree) {
  struct FREEING_CASE {
    const char* name;
    std::function<std::string(const RECORD& emptied)> write;
    // Whether anything holds the weapon after the message (a unit back joins the region).
    bool kept;
  };
  const std::string weapon_data =
      test_support::ItemData(HeldItem(kHeldWeaponModel, kHeldWarehouseWire, kPlayerWire, 1));
  const FREEING_CASE cases[] = {
      {"new contents of the weapon (124)",
       [](const RECORD& emptied) { return HeldRecords(WIRE(124).Id(kHeldWeaponWire).U16(1), {emptied}); }, false},
      {"the weapon removed, its contents released (6)",
       [&weapon_data](const RECORD& emptied) {
         return HeldRecords(WIRE(6).U8(1).U16(1).Id(kHeldWeaponWire).Raw(weapon_data), {emptied});
       },
       false},
      {"the weapon back from another region (106)",
       [&weapon_data](const RECORD& emptied) {
         return HeldRecords(WIRE(106).U16(1).Id(kHeldWeaponWire).Raw(weapon_data), {emptied});
       },
       true},
  };
  for (const FREEING_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    NewStay();
    TREE tree = Camp();
    tree.region.objects.push_back(kHeldWarehouseWire);
    tree.first.push_back({kHeldWarehouseWire, HeldStore(kHeldWarehouseModel, {kHeldWeaponWire}).Bytes()});
    tree.first.push_back({kHeldWeaponWire, weapon_data});
    Arrive(tree);
    auto* warehouse = ObjectOf<KV_BUILDING>(Id(kHeldWarehouseWire));
    ASSERT_NE(warehouse, nullptr);
    ASSERT_TRUE(warehouse->_contents.Contains(Id(kHeldWeaponWire))) << "the warehouse holds the weapon";
    ASSERT_FALSE(CurrentRegion()->objects.Contains(Id(kHeldWeaponWire)));

    Region(c.write({kHeldWarehouseWire, HeldStore(kHeldWarehouseModel, {}).Bytes()}));
    EXPECT_TRUE(warehouse->_contents.IsEmpty()) << "the warehouse's new data holds nothing";
    EXPECT_EQ(static_cast<bool>(Object(Id(kHeldWeaponWire))), c.kept) << "the weapon lives as long as a holder keeps it";
  }
}

const WIRE_ID kRingBuildingWire{OBJECT_TYPE_BUILDING, 811}, kRingOtherBuildingWire{OBJECT_TYPE_BUILDING, 812},
    kRingRoverWire{OBJECT_TYPE_ROVER, 813}, kRingOtherRoverWire{OBJECT_TYPE_ROVER, 814};

BUILDING_DATA RingBuilding(const std::vector<WIRE_ID>& contents, const std::vector<WIRE_ID>& embedded) {
  BUILDING_DATA building = HeldStore(kHeldWarehouseModel, contents);
  building.embedded = embedded;
  return building;
}

ROVER_DATA RingRover(const std::vector<WIRE_ID>& contained, const std::vector<WIRE_ID>& embedded) {
  ROVER_DATA rover = HeldUnit();
  rover.contained = contained;
  rover.embedded = embedded;
  return rover;
}

// A chain of buildings from the first id on, each installing the next, holder first.
std::vector<RECORD> RingChain(const WIRE_ID& first, uint32_t count) {
  std::vector<RECORD> records;
  for (uint32_t i = 0; i < count; ++i) {
    const WIRE_ID next{first.type, first.number + i + 1};
    records.push_back({WIRE_ID{first.type, first.number + i}, RingBuilding({}, i + 1 < count ? std::vector<WIRE_ID>{next}
                                                                                           : std::vector<WIRE_ID>{})
                                                               .Bytes()});
  }
  return records;
}

// Lists from the server that name their own holder, or holders that name each other: each object
// is kept, the link that would close the ring is dropped where the list is read, and the frames
// that step every holder's installed objects, and the walk that gathers unresolved objects, end.
TEST_F(MessageRecordsTest, AListNamingItsOwnHolderOrClosingARingIsDroppedAndTheObjectsKept) {
  struct RING_CASE {
    const char* name;
    // Adds the objects to the camp's tree.
    std::function<void(TREE&)> tree;
    // Records of a message 124 that follows the arrival.
    std::vector<RECORD> later;
    // The objects that must stay, resolved.
    std::vector<WIRE_ID> kept;
  };
  auto standing = [](TREE& tree, const WIRE_ID& id, const std::string& data) {
    tree.region.objects.push_back(id);
    tree.first.push_back({id, data});
  };
  const RING_CASE cases[] = {
      {"a building that embeds itself",
       [&](TREE& t) { standing(t, kRingBuildingWire, RingBuilding({}, {kRingBuildingWire}).Bytes()); },
       {},
       {kRingBuildingWire}},
      {"two buildings that embed each other",
       [&](TREE& t) {
         standing(t, kRingBuildingWire, RingBuilding({}, {kRingOtherBuildingWire}).Bytes());
         standing(t, kRingOtherBuildingWire, RingBuilding({}, {kRingBuildingWire}).Bytes());
       },
       {},
       {kRingBuildingWire, kRingOtherBuildingWire}},
      {"a building that embeds one already embedding it, sent later",
       [&](TREE& t) {
         standing(t, kRingBuildingWire, RingBuilding({}, {kRingOtherBuildingWire}).Bytes());
         t.region.objects.push_back(kRingOtherBuildingWire);
       },
       {{kRingOtherBuildingWire, RingBuilding({}, {kRingBuildingWire}).Bytes()}},
       {kRingBuildingWire, kRingOtherBuildingWire}},
      {"a rover that embeds itself",
       [&](TREE& t) { standing(t, kRingRoverWire, RingRover({}, {kRingRoverWire}).Bytes()); },
       {},
       {kRingRoverWire}},
      {"two rovers that embed each other",
       [&](TREE& t) {
         standing(t, kRingRoverWire, RingRover({}, {kRingOtherRoverWire}).Bytes());
         standing(t, kRingOtherRoverWire, RingRover({}, {kRingRoverWire}).Bytes());
       },
       {},
       {kRingRoverWire, kRingOtherRoverWire}},
      {"a building holding a rover that embeds the building",
       [&](TREE& t) {
         standing(t, kRingBuildingWire, RingBuilding({kRingRoverWire}, {}).Bytes());
         standing(t, kRingRoverWire, RingRover({}, {kRingBuildingWire}).Bytes());
       },
       {},
       {kRingBuildingWire, kRingRoverWire}},
      {"a rover and a yard that name each other as holder",
       [](TREE& t) {
         BUILDING_DATA yard = RingBuilding({kRingRoverWire}, {});
         yard.base.container = kRingRoverWire;
         ROVER_DATA rover = RingRover({}, {});
         rover.base.container = kRingBuildingWire;
         rover.base.built = 0;
         t.first.push_back({kRingBuildingWire, yard.Bytes()});
         t.first.push_back({kRingRoverWire, rover.Bytes()});
       },
       {},
       {}},
      {"a building holding the region",
       [&](TREE& t) { standing(t, kRingBuildingWire, RingBuilding({kRegionWire}, {}).Bytes()); },
       {},
       {kRingBuildingWire}},
      {"a weapon that lists itself among its contents",
       [](TREE& t) {
         t.player.backpack = {kHeldWeaponWire};
         t.first.push_back({kHeldWeaponWire, test_support::ItemData(HeldItem(kHeldWeaponModel, kPlayerWire, kPlayerWire, 1),
                                                                    {kHeldWeaponWire})});
       },
       {},
       {kHeldWeaponWire}},
      {"the player listing himself among his ready items",
       [](TREE& t) { t.player.ready_items = {kPlayerWire}; },
       {},
       {kPlayerWire}},
      {"a weapon listing the yard that stores the rover carrying it, the weapon's record first",
       [&](TREE& t) {
         JITTER_DATA weapon = HeldItem(kHeldWeaponModel, kRingRoverWire, kPlayerWire, 1);
         t.first.push_back({kHeldWeaponWire, test_support::ItemData(weapon, {kHeldYardWire})});
         ROVER_DATA rover = RingRover({kHeldWeaponWire}, {});
         rover.base.container = kHeldYardWire;
         rover.base.built = 0;
         t.first.push_back({kRingRoverWire, rover.Bytes()});
         BUILDING_DATA yard = HeldStore(kHeldYardModel, {kRingRoverWire});
         standing(t, kHeldYardWire, yard.Bytes());
       },
       {},
       {kHeldYardWire}},
      {"a chain of buildings each installing the next, sent holder first",
       [&](TREE& t) { t.region.objects.push_back(kRingBuildingWire); },
       RingChain(kRingBuildingWire, 40),
       {kRingBuildingWire}},
  };
  for (const RING_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    NewStay();
    TREE tree = Camp();
    c.tree(tree);
    Arrive(tree);
    if (!c.later.empty()) Region(HeldRecords(WIRE(124).Id(kPlayerWire).U16(static_cast<uint16_t>(c.later.size())), c.later));
    for (const WIRE_ID& wire : c.kept) {
      KV_REFERENCE object = Object(Id(wire));
      ASSERT_TRUE(object) << ToString(Id(wire)) << " is kept";
      EXPECT_EQ(object.GetState(), KV_OBJECT_BASE::kResolved) << ToString(Id(wire));
      EXPECT_FALSE(LeadsBackToItself(*object.Get())) << ToString(Id(wire)) << " lies within itself";
    }
    EXPECT_FALSE(LeadsBackToItself(*CurrentRegion()));
    EXPECT_LE(test_support::DeepestBelow(*CurrentRegion()), HOLDER_CHECK::kDeepest)
        << "no holder nests deeper below the region than any real one";
    // The next frames step every standing object and its installed ones; the resolve walk ends.
    for (int frame = 0; frame < 3; ++frame) SIMULATION::Update(0.05);
    KV_SET unresolved;
    CurrentRegion()->CollectUnresolved(unresolved);
  }
}

// A building rising that many holders of the camp's data tree all list among what they hold,
// install or ready (thirty buildings, rovers or hoverboards, the player's avatar, or a ghost in the
// nerve center, which the frame steps apart from the region), and that the region does not list (an
// object lying in a holder stands not on the ground; its record names the first holder): a frame
// steps it once, so it rises by one frame's time, and the frame costs what the camp's objects are
// rather than what each holder lists.
TEST_F(MessageRecordsTest, AnObjectManyHoldersListIsSteppedOnceAFrame) {
  constexpr uint32_t kHolders = 30;
  constexpr float kBuildSeconds = 5.0f;
  constexpr double kFrame = 0.05;
  struct HOLDERS_CASE {
    const char* name;
    // Adds the holders that list the rising building to the camp's tree; answers one of them.
    std::function<WIRE_ID(TREE&)> holders;
  };
  // Thirty holders of one type standing in the camp, each with the same record.
  auto thirty = [](uint16_t type, const std::string& data) {
    return [type, data](TREE& t) {
      for (uint32_t i = 0; i < kHolders; ++i) {
        t.region.objects.push_back(WIRE_ID{type, 900 + i});
        t.first.push_back({WIRE_ID{type, 900 + i}, data});
      }
      // The first to list it holds it; the others' lists leave it out.
      return WIRE_ID{type, 900};
    };
  };
  const HOLDERS_CASE cases[] = {
      {"thirty buildings installing it", thirty(OBJECT_TYPE_BUILDING, RingBuilding({}, {kRingBuildingWire}).Bytes())},
      {"thirty rovers installing it", thirty(OBJECT_TYPE_ROVER, RingRover({}, {kRingBuildingWire}).Bytes())},
      {"thirty hoverboards holding it",
       thirty(OBJECT_TYPE_HOVERBOARD,
              test_support::ItemData(HeldItem(kHeldWeaponModel, kRegionWire, kPlayerWire, 1), {kRingBuildingWire}))},
      {"the player's avatar readying it",
       [](TREE& t) {
         t.player.ready_items = {kRingBuildingWire};
         return kPlayerWire;
       }},
      {"a ghost in the nerve center readying it",
       [](TREE& t) {
         const WIRE_ID ghost{OBJECT_TYPE_GHOST, 95, 1};
         AVATAR_DATA data;
         data.base.container = data.home_region = data.in_region = kRegionWire;
         data.name = "dee";
         data.ready_items = {kRingBuildingWire};
         t.region.objects.push_back(ghost);
         t.second.push_back({ghost, data.Bytes()});
         return ghost;
       }},
  };
  for (const HOLDERS_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    NewStay();
    BUILDING_DATA rising = RingBuilding({}, {});
    rising.build_timer = kBuildSeconds;
    TREE tree = Camp();
    const size_t at = tree.first.size();
    const WIRE_ID lister = c.holders(tree);
    // Its record names the first holder to list it, installed there.
    rising.base.container = lister;
    rising.base.embedded = 1;
    tree.first.insert(tree.first.begin() + static_cast<std::ptrdiff_t>(at), {kRingBuildingWire, rising.Bytes()});
    Arrive(tree);
    ASSERT_TRUE(Player()->_active) << "the player takes part in the playfield";
    auto* building = ObjectOf<KV_BUILDING>(Id(kRingBuildingWire));
    ASSERT_NE(building, nullptr);
    KV_REFERENCE holder = Object(Id(lister));
    ASSERT_TRUE(holder);
    const KV_SET* sets[KV_OBJECT_BASE::kMostHeldSets] = {};
    const int count = holder->HeldSets(sets);
    ASSERT_TRUE(std::any_of(sets, sets + count, [&](const KV_SET* set) { return set->Contains(building->GetId()); }))
        << "the holder lists the rising building";
    ASSERT_FALSE(CurrentRegion()->objects.Contains(building->GetId())) << "held, it stands not on the ground";
    ASSERT_FLOAT_EQ(building->buildTimer, kBuildSeconds);
    SIMULATION::Update(kFrame);
    EXPECT_FLOAT_EQ(building->buildTimer, kBuildSeconds - static_cast<float>(kFrame)) << "one frame's rise";
  }
}

// Server data may list an object under many holders without a ring: levels of eight buildings in
// the camp's data tree, each building installing all eight of the next level. Each building lies in
// one place, the first building that lists it, and the walk that gathers unresolved objects after
// the tree, the next frame, and the clearing of the camp when the stay ends reach each building once
// rather than once for each way down to it (eight to the eleventh).
TEST_F(MessageRecordsTest, HoldersSharingWhatTheyInstallLevelUnderLevelAreWalkedOnceEach) {
  constexpr uint32_t kWidth = 8, kLevels = 12;
  auto building = [](uint32_t level, uint32_t i) { return WIRE_ID{OBJECT_TYPE_BUILDING, 1000 + level * kWidth + i}; };
  TREE tree = Camp();
  for (uint32_t level = 0; level < kLevels; ++level) {
    std::vector<WIRE_ID> next;
    if (level + 1 < kLevels)
      for (uint32_t i = 0; i < kWidth; ++i) next.push_back(building(level + 1, i));
    for (uint32_t i = 0; i < kWidth; ++i) {
      BUILDING_DATA data = RingBuilding({}, next);
      if (level == 0) {
        tree.region.objects.push_back(building(level, i));
      } else {
        // Installed in the first building of the level above, whose list names it first.
        data.base.container = building(level - 1, 0);
        data.base.embedded = 1;
      }
      tree.first.push_back({building(level, i), data.Bytes()});
    }
  }
  Arrive(tree);
  ASSERT_TRUE(Player()->_active) << "the tree is whole: the player takes part in the playfield";
  for (uint32_t i = 0; i < kWidth; ++i) {
    auto* holder = ObjectOf<KV_BUILDING>(Id(building(kLevels - 2, i)));
    ASSERT_NE(holder, nullptr);
    // The first of the level to list the next level installs it; the other lists leave it out.
    for (uint32_t j = 0; j < kWidth; ++j)
      EXPECT_EQ(holder->_embedded.Contains(Id(building(kLevels - 1, j))), i == 0) << i << " installs " << j;
  }
  KV_SET unresolved;
  CurrentRegion()->CollectUnresolved(unresolved);
  EXPECT_TRUE(unresolved.IsEmpty());
  SIMULATION::Update(0.05);
  NewStay();
  EXPECT_EQ(SIMULATION::CurrentRegion(), nullptr) << "the camp is let go";
}

// Items that list one another lie on the camp's ground, in its data tree: weapon X lists `gears`
// gears, weapon Y lists X, and weapon M lists X and Y. X lies in one place, in Y (M's list leaves it
// out), and below M lie gears + 2 objects: the player picks M up (8), and no link is dropped. Counted once for each way down, 600 gears made 1,203 and the player refused M,
// which stayed on the ground.
TEST_F(MessageRecordsTest, AnItemWhoseListsNameOneItemTwiceIsPickedUpWithWhatLiesBelowItCountedOnce) {
  const WIRE_ID x{OBJECT_TYPE_WEAPON, 901}, y{OBJECT_TYPE_WEAPON, 902}, m{OBJECT_TYPE_WEAPON, 903};
  for (const uint32_t gears : {400u, 600u, 1020u}) {
    SCOPED_TRACE(std::to_string(gears) + " gears");
    std::vector<WIRE_ID> listed;
    for (uint32_t i = 0; i < gears; ++i) listed.push_back({OBJECT_TYPE_GEAR, 5000 + i});
    const auto item = [](const WIRE_ID& container, const std::vector<WIRE_ID>& contents) {
      return test_support::ItemData(HeldItem(kHeldWeaponModel, container, kPlayerWire, 1), contents);
    };
    TREE tree = Camp();
    tree.region.objects.push_back(m);
    tree.first.push_back({x, item(y, listed)});
    tree.first.push_back({y, item(m, {x})});
    tree.first.push_back({m, item(kRegionWire, {x, y})});
    Arrive(tree);
    auto* held = ObjectOf<KV_WEAPON>(Id(m));
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(CurrentRegion()->objects.Contains(Id(m))) << "M lies on the ground";
    ASSERT_EQ(ObjectOf<KV_WEAPON>(Id(x))->contents.Size(), size_t{gears});
    ASSERT_TRUE(ObjectOf<KV_WEAPON>(Id(y))->contents.Contains(Id(x)));
    const size_t dropped = LogLines("the link is dropped").size();
    Region(WIRE(8).Id(kPlayerWire).Id(m).U8(0));
    EXPECT_TRUE(Player()->_backpack.Contains(Id(m)) || Player()->GetContentSet()->Contains(Id(m))) << "picked up";
    EXPECT_FALSE(CurrentRegion()->objects.Contains(Id(m)));
    // X lies in Y, which named it first and which its record names; M's list leaves it out.
    EXPECT_FALSE(held->contents.Contains(Id(x)));
    EXPECT_TRUE(held->contents.Contains(Id(y)));
    EXPECT_TRUE(ObjectOf<KV_WEAPON>(Id(y))->contents.Contains(Id(x)));
    EXPECT_EQ(LogLines("the link is dropped").size(), dropped);
  }
}

// A weapon whose contents name the weapon itself beside its installed modifier, sent twice: the
// weapon holds the modifier alone, and its accuracy counts the modifier once, while it is mounted.
TEST_F(MessageRecordsTest, AWeaponListingItselfBesideItsModifierHoldsTheModifierAloneAndCountsItOnce) {
  JITTER_DATA modifier = HeldItem(kHeldModifierModel, kHeldWeaponWire, kPlayerWire, 1);
  modifier.embedded = 1;
  const std::string weapon =
      test_support::ItemData(HeldItem(kHeldWeaponModel, kPlayerWire, kPlayerWire, 1), {kHeldWeaponWire, kHeldModifierWire});
  TREE tree = Camp();
  tree.player.backpack = {kHeldWeaponWire};
  tree.first.push_back({kHeldWeaponWire, weapon});
  tree.first.push_back({kHeldModifierWire, test_support::BaseData(modifier)});
  Arrive(tree);
  for (int sent = 1; sent <= 2; ++sent) {
    SCOPED_TRACE(sent == 1 ? "sent in the camp's tree" : "sent again as new contents (124)");
    if (sent == 2) Region(HeldRecords(WIRE(124).Id(kPlayerWire).U16(1), {{kHeldWeaponWire, weapon}}));
    auto* held = ObjectOf<KV_WEAPON>(Id(kHeldWeaponWire));
    auto* installed = ObjectOf<KV_MODIFIER>(Id(kHeldModifierWire));
    ASSERT_NE(held, nullptr);
    ASSERT_NE(installed, nullptr);
    ASSERT_EQ(held->contents.Size(), 1u) << "the weapon holds the modifier and not itself";
    EXPECT_EQ(held->GetModifier().Get(), installed);
    EXPECT_EQ(installed->mounted, 1);
    EXPECT_EQ(held->accuracy, kHeldWeaponAccuracy + kHeldModifierAccuracy);
  }
}


// ---------------------------------------------------------------------------------------------
// An object sent again with a modifier installed in it

// A message that sends a carrier's objects again: its records, written around them. `carrier` is
// the carrier's own record, for the message that brings the carrier himself again.
struct SENT_AGAIN_CASE {
  const char* name;
  bool newcomer;  // the carrier is a player arriving by teleport, not the local player
  std::function<std::string(const std::vector<RECORD>& records, const AVATAR_DATA& carrier)> write;
};

std::string RemovedUnitReleasing(uint8_t kind, const std::vector<RECORD>& records) {
  WIRE w(6);
  w.U8(kind).U16(static_cast<uint16_t>(records.size())).Id(kHeldUnitWire).Raw(HeldUnit().Bytes());
  return HeldRecords(w, records);
}

std::string NewcomerArriving(const std::vector<RECORD>& records, const AVATAR_DATA& carrier) {
  WIRE w(17);
  w.U16(static_cast<uint16_t>(records.size())).Id(kHeldNewcomerWire).Raw(carrier.Bytes());
  return HeldRecords(w, records);
}

const SENT_AGAIN_CASE kSentAgain[] = {
    {"object removed, contents released (6, kind 1)", false,
     [](const std::vector<RECORD>& records, const AVATAR_DATA&) { return RemovedUnitReleasing(1, records); }},
    {"object removed, contents released (6, kind 255)", false,
     [](const std::vector<RECORD>& records, const AVATAR_DATA&) { return RemovedUnitReleasing(255, records); }},
    {"player arriving by teleport again (17)", true, &NewcomerArriving},
    {"unit back from another region (106)", false,
     [](const std::vector<RECORD>& records, const AVATAR_DATA&) {
       WIRE w(106);
       w.U16(static_cast<uint16_t>(records.size())).Id(kHeldUnitWire).Raw(HeldUnit().Bytes());
       return HeldRecords(w, records);
     }},
    {"new contents of the carrier (124)", false,
     [](const std::vector<RECORD>& records, const AVATAR_DATA&) {
       WIRE w(124);
       w.Id(kPlayerWire).U16(static_cast<uint16_t>(records.size()));
       return HeldRecords(w, records);
     }},
};

// The player arriving by teleport, of that model, carrying nothing yet.
AVATAR_DATA Newcomer(uint16_t model) {
  AVATAR_DATA dan;
  dan.base.container = kRegionWire;
  dan.base.model = model;
  dan.base.corporation = 1;
  dan.name = "dan";
  return dan;
}

// Message 28: the carrier takes the modifier out of what holds it, into his backpack.
std::string ModifierIntoBackpack(const WIRE_ID& carrier, const WIRE_ID& modifier) {
  return WIRE(28).U8(0).Id(carrier).Id(modifier);
}

// A weapon of accuracy 10 in its carrier's backpack, with a modifier of accuracy 7 installed and
// mounted (17), sent again by a message in every order of its records, with or without the
// modifier's record, and listing itself beside the modifier: the weapon shows 17, the modifier
// counted once; once the modifier is taken out, 10.
TEST_F(MessageRecordsTest, AWeaponSentAgainCountsItsMountedModifierOnceAndLosesItWithTheModifier) {
  struct RECORDS_CASE {
    const char* name;
    // The records sent again, given the carrier.
    std::function<std::vector<RECORD>(const WIRE_ID& carrier)> records;
  };
  auto weapon = [](const WIRE_ID& carrier, const std::vector<WIRE_ID>& contents) {
    return RECORD{kHeldWeaponWire, test_support::ItemData(HeldItem(kHeldWeaponModel, carrier, carrier, 1), contents)};
  };
  auto modifier = [](const WIRE_ID& carrier) {
    JITTER_DATA data = HeldItem(kHeldModifierModel, kHeldWeaponWire, carrier, 1);
    data.embedded = 1;
    return RECORD{kHeldModifierWire, test_support::BaseData(data)};
  };
  const RECORDS_CASE orders[] = {
      {"weapon, then modifier", [&](const WIRE_ID& c) { return std::vector<RECORD>{weapon(c, {kHeldModifierWire}), modifier(c)}; }},
      {"modifier, then weapon", [&](const WIRE_ID& c) { return std::vector<RECORD>{modifier(c), weapon(c, {kHeldModifierWire})}; }},
      {"weapon alone", [&](const WIRE_ID& c) { return std::vector<RECORD>{weapon(c, {kHeldModifierWire})}; }},
      {"modifier alone", [&](const WIRE_ID& c) { return std::vector<RECORD>{modifier(c)}; }},
      {"weapon listing itself beside the modifier, then modifier",
       [&](const WIRE_ID& c) { return std::vector<RECORD>{weapon(c, {kHeldWeaponWire, kHeldModifierWire}), modifier(c)}; }},
  };
  FindOrCreatePrototype(kHeldModifierModel)->scope_to_mod = 1u << OBJECT_TYPE_WEAPON;
  for (const SENT_AGAIN_CASE& message : kSentAgain) {
    for (const RECORDS_CASE& order : orders) {
      SCOPED_TRACE(std::string(message.name) + ", " + order.name);
      NewStay();
      const WIRE_ID carrier_wire = message.newcomer ? kHeldNewcomerWire : kPlayerWire;
      const KV_OBJECT_ID carrier_id = message.newcomer ? kHeldNewcomerGhost : kPlayer;
      AVATAR_DATA dan = Newcomer(kHeldAvatarModel);
      dan.backpack = {kHeldWeaponWire};
      const std::vector<RECORD> first{weapon(carrier_wire, {kHeldModifierWire}), modifier(carrier_wire)};
      if (message.newcomer) {
        Arrive(Camp());
        Region(NewcomerArriving(first, dan));
      } else {
        TREE tree = Camp();
        tree.player.backpack = {kHeldWeaponWire};
        tree.first.insert(tree.first.end(), first.begin(), first.end());
        Arrive(tree);
      }
      auto* held = ObjectOf<KV_WEAPON>(Id(kHeldWeaponWire));
      auto* installed = ObjectOf<KV_MODIFIER>(Id(kHeldModifierWire));
      ASSERT_NE(held, nullptr);
      ASSERT_NE(installed, nullptr);
      ASSERT_EQ(installed->mounted, 1) << "mounted once it came";
      ASSERT_EQ(held->accuracy, 17);

      Region(message.write(order.records(carrier_wire), dan));
      ASSERT_EQ(Object(Id(kHeldWeaponWire)).Get(), held);
      ASSERT_EQ(Object(Id(kHeldModifierWire)).Get(), installed);
      EXPECT_EQ(held->GetState(), KV_OBJECT_BASE::kResolved);
      ASSERT_EQ(held->contents.Size(), 1u) << "the weapon holds the modifier alone";
      EXPECT_EQ(held->GetModifier().Get(), installed);
      EXPECT_EQ(installed->mounted, 1);
      EXPECT_EQ(held->accuracy, 17) << "10 of the weapon's own, 7 of the modifier's, once";

      Region(ModifierIntoBackpack(carrier_wire, kHeldModifierWire));
      EXPECT_EQ(installed->mounted, 0);
      EXPECT_TRUE(held->contents.IsEmpty());
      EXPECT_EQ(installed->GetContainerId(), carrier_id) << "the modifier went into the carrier's backpack";
      EXPECT_EQ(held->accuracy, 10) << "the modifier's 7 left with it";
    }
  }
}

// A value of a playfield object, as a number.
template <typename T>
std::function<int(const KV_JITTER&)> ValueOf(T KV_JITTER::*member) {
  return [member](const KV_JITTER& object) { return static_cast<int>(object.*member); };
}

// Every value a modifier changes, on the weapon and on the armor an avatar has equipped and on
// that avatar, and the worn armor's own share in the avatar, through the objects being sent again
// (the weapon and armor by message 6, the armor alone, the avatar himself by 17 with and without
// his items) and through each modifier being taken out.
TEST_F(MessageRecordsTest, EveryValueAModifierChangesCountsOnceWhenItsHostOrCarrierIsSentAgain) {
  constexpr uint16_t kWeaponModel = 24821, kArmorModel = 24822, kModifierModel = 24823, kAvatarModel = 24824;
  const WIRE_ID weapon_wire{OBJECT_TYPE_WEAPON, 821}, armor_wire{OBJECT_TYPE_ARMOR, 822},
      weapon_modifier_wire{OBJECT_TYPE_MODIFIER, 823}, armor_modifier_wire{OBJECT_TYPE_MODIFIER, 824};
  auto prototype = [](uint16_t model, uint16_t damage, uint8_t accuracy, uint16_t range, uint8_t classes,
                      uint16_t hit_points, uint8_t firmpoints, uint16_t movement, uint8_t bulk, uint16_t scope) {
    PROTOTYPE* p = FindOrCreatePrototype(model);
    p->damage = damage;
    p->accuracy = accuracy;
    p->range = range;
    p->class_bits = classes;
    p->hit_points_max = hit_points;
    p->firmpoints = firmpoints;
    p->movement = movement;
    p->bulk = bulk;
    p->scope_to_mod = scope;
    return p;
  };
  prototype(kWeaponModel, 30, 10, 500, 0x01, 100, 2, 5, 3, 0);
  prototype(kArmorModel, 10, 4, 0, 0x00, 200, 3, 2, 2, 0x02);  // worn by avatars
  prototype(kModifierModel, 20, 7, 50, 0x11, 20, 1, 3, 1, (1u << OBJECT_TYPE_WEAPON) | (1u << OBJECT_TYPE_ARMOR));
  prototype(kAvatarModel, 0, 0, 0, 0, 500, 10, 100, 0, 0)->inventory_capacity = 20;

  enum WHOSE { kWeapon, kArmor, kCarrier };
  struct VALUE_CASE {
    const char* name;
    WHOSE whose;
    std::function<int(const KV_JITTER&)> value;
    // With the modifier mounted, and once it is taken out (computed by hand below).
    int mounted, bare;
  };
  const auto damage = ValueOf(&KV_JITTER::damage), accuracy = ValueOf(&KV_JITTER::accuracy),
             range = ValueOf(&KV_JITTER::range), classes = ValueOf(&KV_JITTER::classByte),
             maximum = ValueOf(&KV_JITTER::hitPointsMax), hit_points = ValueOf(&KV_JITTER::_HitPoints),
             firmpoints = ValueOf(&KV_JITTER::firmpoints), movement = ValueOf(&KV_JITTER::movement);
  const VALUE_CASE values[] = {
      // The weapon's damage grows by ceil(20 × 30 / 100) = 6, and goes back to its prototype's.
      {"weapon damage", kWeapon, damage, 36, 30},
      {"weapon accuracy", kWeapon, accuracy, 10 + 7, 10},
      {"weapon range", kWeapon, range, 500 + 50, 500},
      // The modifier's classes join the weapon's; taken out, the weapon keeps its prototype's.
      {"weapon class byte", kWeapon, classes, 0x11, 0x01},
      // Each object is sent whole, its hit points counting the modifier as the server does.
      {"weapon maximum hit points", kWeapon, maximum, 100 + 20, 100},
      {"weapon hit points", kWeapon, hit_points, 120, 100},
      {"weapon firmpoints", kWeapon, firmpoints, 2 + 1, 2},
      {"weapon movement", kWeapon, movement, 5 + 3, 5},
      // An armor takes the modifier's damage whole.
      {"armor damage", kArmor, damage, 10 + 20, 10},
      {"armor accuracy", kArmor, accuracy, 4 + 7, 4},
      {"armor range", kArmor, range, 0 + 50, 0},
      {"armor class byte", kArmor, classes, 0x11, 0x00},
      {"armor maximum hit points", kArmor, maximum, 200 + 20, 200},
      {"armor hit points", kArmor, hit_points, 220, 200},
      {"armor firmpoints", kArmor, firmpoints, 3 + 1, 3},
      {"armor movement", kArmor, movement, 2 + 3, 2},
      // The avatar wears both: each modifier passes its maximum hit points and firmpoints on, and
      // the worn armor adds its own 200 and 3, with or without its modifier.
      {"carrier maximum hit points", kCarrier, maximum, 500 + 20 + 200 + 20, 500 + 200},
      {"carrier hit points", kCarrier, hit_points, 740, 700},
      {"carrier firmpoints", kCarrier, firmpoints, 10 + 1 + 3 + 1, 10 + 3},
      // The avatar's own 100, the weapon's 5 and the armor's 2, each modifier's 3 while it is
      // installed, less 8 × 7 / 20 (2.8, cut to 2) for a load of 3 + 1 + 2 + 1.
      {"carrier movement", kCarrier, movement, 100 + 5 + 3 + 2 + 3 - 2, 100 + 5 + 2 - 2},
  };

  // What is sent again: every record, the worn armor's alone, or none (the avatar alone).
  enum AGAIN { kEverything, kArmorAlone, kNothing };
  struct SENDING_CASE {
    const char* name;
    bool newcomer;
    bool hosts_first;
    AGAIN again;
  };
  const SENDING_CASE sendings[] = {
      {"weapon and armor sent again (6), each before its modifier", false, true, kEverything},
      {"weapon and armor sent again (6), each after its modifier", false, false, kEverything},
      {"the worn armor alone sent again (6)", false, true, kArmorAlone},
      {"the avatar arriving by teleport again (17), each item before its modifier", true, true, kEverything},
      {"the avatar arriving by teleport again (17), each item after its modifier", true, false, kEverything},
      {"the avatar alone arriving by teleport again (17)", true, true, kNothing},
  };
  for (const SENDING_CASE& sending : sendings) {
    SCOPED_TRACE(sending.name);
    NewStay();
    const WIRE_ID carrier_wire = sending.newcomer ? kHeldNewcomerWire : kPlayerWire;
    auto item = [&](uint16_t model, const WIRE_ID& id, const WIRE_ID& installed) {
      JITTER_DATA data = HeldItem(model, carrier_wire, carrier_wire, 1);
      data.embedded = 1;
      data.hit_points = model == kWeaponModel ? 120 : 220;
      return RECORD{id, test_support::ItemData(data, {installed})};
    };
    auto modifier = [&](const WIRE_ID& id, const WIRE_ID& host) {
      JITTER_DATA data = HeldItem(kModifierModel, host, carrier_wire, 1);
      data.embedded = 1;
      return RECORD{id, test_support::BaseData(data)};
    };
    std::vector<RECORD> records;
    if (sending.hosts_first) {
      records = {item(kWeaponModel, weapon_wire, weapon_modifier_wire), modifier(weapon_modifier_wire, weapon_wire),
                 item(kArmorModel, armor_wire, armor_modifier_wire), modifier(armor_modifier_wire, armor_wire)};
    } else {
      records = {modifier(armor_modifier_wire, armor_wire), item(kArmorModel, armor_wire, armor_modifier_wire),
                 modifier(weapon_modifier_wire, weapon_wire), item(kWeaponModel, weapon_wire, weapon_modifier_wire)};
    }
    AVATAR_DATA dan = Newcomer(kAvatarModel);
    dan.base.hit_points = 740;
    dan.ready_items = {weapon_wire, armor_wire};
    if (sending.newcomer) {
      Arrive(Camp());
      Region(NewcomerArriving(records, dan));
    } else {
      TREE tree = Camp();
      tree.player.base.model = kAvatarModel;
      tree.player.base.hit_points = 740;
      tree.player.ready_items = {weapon_wire, armor_wire};
      tree.first.insert(tree.first.end(), records.begin(), records.end());
      Arrive(tree);
    }
    const KV_OBJECT_ID carrier_id = sending.newcomer ? kHeldNewcomerGhost : kPlayer;
    auto* carrier = ObjectOf<KV_AVATAR>(carrier_id);
    auto* weapon = ObjectOf<KV_WEAPON>(Id(weapon_wire));
    auto* armor = ObjectOf<KV_ARMOR>(Id(armor_wire));
    ASSERT_NE(carrier, nullptr);
    ASSERT_NE(weapon, nullptr);
    ASSERT_NE(armor, nullptr);
    ASSERT_TRUE(carrier->_ready_items.Contains(weapon->GetId()) && carrier->_ready_items.Contains(armor->GetId()));
    auto check = [&](const char* step, bool mounted) {
      SCOPED_TRACE(step);
      const KV_JITTER* objects[] = {weapon, armor, carrier};
      for (const VALUE_CASE& v : values)
        EXPECT_EQ(v.value(*objects[v.whose]), mounted ? v.mounted : v.bare) << v.name;
    };
    check("as they came", true);

    std::vector<RECORD> again = records;
    if (sending.again == kArmorAlone) again = {item(kArmorModel, armor_wire, armor_modifier_wire)};
    if (sending.again == kNothing) again.clear();
    if (sending.newcomer) {
      Region(NewcomerArriving(again, dan));
    } else {
      Region(RemovedUnitReleasing(1, again));
    }
    ASSERT_EQ(Object(Id(weapon_wire)).Get(), weapon);
    ASSERT_EQ(Object(Id(armor_wire)).Get(), armor);
    ASSERT_EQ(Object(carrier_id).Get(), carrier);
    check("sent again", true);

    Region(ModifierIntoBackpack(carrier_wire, weapon_modifier_wire));
    Region(ModifierIntoBackpack(carrier_wire, armor_modifier_wire));
    EXPECT_TRUE(weapon->contents.IsEmpty());
    EXPECT_TRUE(armor->contents.IsEmpty());
    check("both modifiers taken out", false);
  }
}

// What is wrong with the world a message left: an object in no place or in two, or whose container
// names another place, or whose values are not its own plus what is mounted on it.
std::string WorldFault(const std::vector<KV_OBJECT_ID>& ids) {
  auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
  return region ? test_support::PlacesFault(*region, ids) : "no region\n";
}

// The models of the objects that add values where they are worn, and of the avatar wearing them.
constexpr uint16_t kListedAvatarModel = 24831, kListedArmorModel = 24832, kListedModifierModel = 24833;
const WIRE_ID kListedArmorWire{OBJECT_TYPE_ARMOR, 831}, kListedModifierWire{OBJECT_TYPE_MODIFIER, 832};

// An avatar of 100 hit points and 4 firm points; an armor of 40 and 1 that avatars wear; a modifier
// of 10 and 2 that goes on armor and weapons.
void ListedPrototypes() {
  PROTOTYPE* avatar = test_support::MountablePrototype(kListedAvatarModel, 100, 4, 0);
  avatar->inventory_capacity = 20;
  test_support::MountablePrototype(kListedArmorModel, 40, 1, 1u << OBJECT_TYPE_PLAYER);
  test_support::MountablePrototype(kListedModifierModel, 10, 2, (1u << OBJECT_TYPE_ARMOR) | (1u << OBJECT_TYPE_WEAPON));
}

// The player holds a weapon in his backpack, or wears an armor (140 hit points, 5 firm points),
// when the region's data tree comes again and lists the item among what stands in the region. The
// item's own record in the tree names the ground, or is not sent, or still names the player. The
// item ends in one place, the one the last word names, and the player's values follow it.
TEST_F(MessageRecordsTest, AnObjectTheRegionListsAsStandingLeavesItsHolderWithWhatItAddedUnlessItsRecordPutsItBack) {
  ListedPrototypes();
  struct ITEM_CASE {
    const char* name;
    WIRE_ID item;
    bool worn;
  };
  const ITEM_CASE items[] = {{"weapon in the backpack", kHeldWeaponWire, false}, {"worn armor", kListedArmorWire, true}};
  enum RECORD_KIND { kNamingTheGround, kNotSent, kNamingThePlayer };
  const std::pair<const char*, RECORD_KIND> records[] = {
      {"its record naming the ground", kNamingTheGround}, {"no record of it", kNotSent}, {"its record naming the player", kNamingThePlayer}};
  for (const ITEM_CASE& item : items) {
    for (const auto& [record_name, record] : records) {
      SCOPED_TRACE(std::string(item.name) + ", " + record_name);
      NewStay();
      auto item_record = [&item](const WIRE_ID& container) {
        JITTER_DATA data = HeldItem(item.worn ? kListedArmorModel : kHeldWeaponModel, container, kPlayerWire, 1);
        data.embedded = item.worn && container.type == OBJECT_TYPE_PLAYER ? 1 : 0;
        return RECORD{item.item, test_support::ItemData(data)};
      };
      TREE tree = Camp();
      tree.player.base.model = kListedAvatarModel;
      (item.worn ? tree.player.ready_items : tree.player.backpack) = {item.item};
      tree.first.push_back(item_record(kPlayerWire));
      Arrive(tree);
      KV_PLAYER* player = Player();
      auto* held = ObjectOf<KV_JITTER>(Id(item.item));
      ASSERT_NE(held, nullptr);
      const std::vector<KV_OBJECT_ID> ids{kPlayer, Id(item.item)};
      ASSERT_EQ(WorldFault(ids), "");
      ASSERT_EQ(player->GetMaxHitPoints(), item.worn ? 140 : 100);
      ASSERT_EQ(player->firmpoints, item.worn ? 5 : 4);

      // The tree again: the region lists the item; the player's record lists it no more.
      TREE again = Camp();
      again.player.base.model = kListedAvatarModel;
      again.region.objects.push_back(item.item);
      if (record == kNamingTheGround) again.first.push_back(item_record(kRegionWire));
      if (record == kNamingThePlayer) again.first.push_back(item_record(kPlayerWire));
      Region(again.Bytes());
      ASSERT_EQ(Object(Id(item.item)).Get(), held);
      EXPECT_EQ(WorldFault(ids), "");
      const bool on_ground = record != kNamingThePlayer;
      EXPECT_EQ(CurrentRegion()->objects.Contains(held->GetId()), on_ground);
      EXPECT_EQ(player->_backpack.Contains(held->GetId()) || player->_ready_items.Contains(held->GetId()), !on_ground);
      EXPECT_EQ(held->GetContainerId(), on_ground ? CurrentRegion()->GetId() : kPlayer);
      const bool worn = item.worn && !on_ground;
      EXPECT_EQ(held->mounted, worn ? 1 : 0);
      EXPECT_EQ(player->GetMaxHitPoints(), worn ? 140 : 100);
      EXPECT_EQ(player->firmpoints, worn ? 5 : 4);
    }
  }
}

}  // namespace

namespace {

// The model's collision file: no building block, then one solid box of 20 units about its place.
void OneBoxGeometry(uint16_t model) {
  std::string bytes(4, '\0');
  bytes += "SMSH";
  auto put = [&bytes](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(v >> shift));
  };
  put(1);
  for (float corner : {-10.0f, -10.0f, 0.0f, 10.0f, 10.0f, 20.0f}) put(std::bit_cast<uint32_t>(corner));
  bytes += std::string{0, 1, 0, 0};
  PROTOTYPE* prototype = FindOrCreatePrototype(model);
  prototype->geometry = static_cast<char*>(std::malloc(bytes.size()));
  std::memcpy(prototype->geometry, bytes.data(), bytes.size());
  prototype->geometry_length = static_cast<uint32_t>(bytes.size());
}

// Whether any box of the object's collision body is filed in a cell of a collision context.
bool Filed(const KV_JITTER& object) {
  for (const COLLISION_BOX* box = object.body.boxes; box; box = box->nextInBody)
    if (box->cell) return true;
  return false;
}

// A modifier lies in bob's backpack. One message 6 sends its record four times: lying in another
// region (251), held by bob's ghost, on the camp's ground, and held by the ghost again; and the same
// with the first two records alone. It ends in the ghost's backpack, and nothing of it is left to
// collide with where it lay.
TEST_F(MessageRecordsTest, AHeldItemLeavesNoCollisionBodyWhereItLayWhateverRegionsItsRecordsNamedOnTheWay) {
  ListedPrototypes();
  if (!FindOrCreatePrototype(kListedModifierModel)->geometry) OneBoxGeometry(kListedModifierModel);
  const WIRE_ID other_region{OBJECT_TYPE_REGION, 251};
  auto record = [](const WIRE_ID& container) {
    JITTER_DATA data = HeldItem(kListedModifierModel, container, kOtherWire, 1);
    data.position[0] = 3000;
    data.position[1] = 4000;
    return RECORD{kListedModifierWire, test_support::BaseData(data)};
  };
  const std::vector<std::vector<WIRE_ID>> ways{{other_region, kOtherWire, kRegionWire, kOtherWire},
                                               {other_region, kOtherWire}};
  for (const std::vector<WIRE_ID>& way : ways) {
    SCOPED_TRACE(std::to_string(way.size()) + " records");
    NewStay();
    TREE tree = Camp();
    tree.other.base.model = kListedAvatarModel;  // bob has room for it
    tree.other.backpack = {kListedModifierWire};
    tree.first.push_back(record(kOtherWire));
    Arrive(tree);
    const KV_REFERENCE kept = Object(Id(kListedModifierWire));
    auto* modifier = dynamic_cast<KV_MODIFIER*>(kept.Get());
    ASSERT_NE(modifier, nullptr);
    ASSERT_TRUE(ObjectOf<KV_AVATAR>(kOtherGhost)->_backpack.Contains(modifier->GetId()));
    ASSERT_FALSE(Filed(*modifier));

    std::vector<RECORD> records;
    for (const WIRE_ID& place : way) records.push_back(record(place));
    Region(RemovedUnitReleasing(1, records));
    ASSERT_EQ(Object(Id(kListedModifierWire)).Get(), modifier);
    auto* ghost = ObjectOf<KV_AVATAR>(kOtherGhost);
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(WorldFault({kOtherGhost, Id(kListedModifierWire)}), "");
    EXPECT_TRUE(ghost->_backpack.Contains(modifier->GetId()));
    EXPECT_FALSE(CurrentRegion()->objects.Contains(modifier->GetId()));
    EXPECT_FALSE(Filed(*modifier)) << "held by the ghost, it collides nowhere";
  }
}

}  // namespace

namespace {

// The player (100 hit points, 4 firm points) wears an armor (40 and 1) holding a modifier (10 and
// 2): 150 and 7. A message 6 names the worn armor as its root, its data unchanged, followed by the
// modifier's record, by the armor's own record again, or by the armor's record with data it cannot
// read (the armor is left unresolved); then the armor's record comes again in a message 124. At
// every step each object lies in one place, and the player's values are his own plus what is
// mounted.
TEST_F(MessageRecordsTest, AWornArmorAMessageSixRemovesKeepsThePlayersValuesItsOwnPlusWhatIsMounted) {
  ListedPrototypes();
  auto armor = [] {
    JITTER_DATA data = HeldItem(kListedArmorModel, kPlayerWire, kPlayerWire, 1);
    data.embedded = 1;
    return RECORD{kListedArmorWire, test_support::ItemData(data, {kListedModifierWire})};
  };
  auto modifier = [] {
    JITTER_DATA data = HeldItem(kListedModifierModel, kListedArmorWire, kPlayerWire, 1);
    data.embedded = 1;
    return RECORD{kListedModifierWire, test_support::BaseData(data)};
  };
  // The armor's record naming an owner of a type no object has: its data is refused.
  auto unreadable = [] {
    JITTER_DATA data = HeldItem(kListedArmorModel, kPlayerWire, WIRE_ID{0x0ff0 >> 4, 1}, 1);
    data.embedded = 1;
    return RECORD{kListedArmorWire, test_support::ItemData(data, {kListedModifierWire})};
  };
  struct SIX_CASE {
    const char* name;
    std::vector<RECORD> records;
  };
  const SIX_CASE cases[] = {{"the armor's data alone", {}},
                            {"the modifier's record after it", {modifier()}},
                            {"the armor's own record after it", {armor()}},
                            {"the armor's record after it, unreadable", {unreadable()}}};
  const std::vector<KV_OBJECT_ID> ids{kPlayer, Id(kListedArmorWire), Id(kListedModifierWire)};
  for (const SIX_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    NewStay();
    TREE tree = Camp();
    tree.player.base.model = kListedAvatarModel;
    tree.player.ready_items = {kListedArmorWire};
    tree.first.push_back(armor());
    tree.first.push_back(modifier());
    Arrive(tree);
    KV_PLAYER* player = Player();
    ASSERT_EQ(WorldFault(ids), "");
    ASSERT_EQ(player->GetMaxHitPoints(), 150);
    ASSERT_EQ(player->firmpoints, 7);

    const RECORD root = armor();
    Region(HeldRecords(WIRE(6).U8(1).U16(static_cast<uint16_t>(c.records.size())).Id(root.id).Raw(root.data), c.records));
    EXPECT_EQ(WorldFault(ids), "") << "after message 6";

    Region(HeldRecords(WIRE(124).Id(kPlayerWire).U16(2), {armor(), modifier()}));
    auto* worn = ObjectOf<KV_ARMOR>(Id(kListedArmorWire));
    ASSERT_NE(worn, nullptr);
    EXPECT_EQ(worn->GetState(), KV_OBJECT_BASE::kResolved);
    EXPECT_EQ(WorldFault(ids), "") << "after the armor came again";
    EXPECT_TRUE(player->_ready_items.Contains(worn->GetId()));
    EXPECT_EQ(worn->mounted, 1);
    EXPECT_EQ(player->GetMaxHitPoints(), 150);
    EXPECT_EQ(player->firmpoints, 7);
  }
}

}  // namespace

namespace {

// A weapon lies on the camp's ground, or in a warehouse, when the player's record comes again
// (message 124) listing it in his backpack: his list is the server's last word about it, alone or
// with the weapon's own record naming him, sent before or after his: it goes into the backpack and
// leaves where it lay. A
// warehouse's record listing a weapon among what it stores and what it installs stores it once. A
// data tree whose region lists a new weapon that the player's record lists too, and whose weapon
// record names the ground, leaves it on the ground alone; so does one whose rover yard lists a new
// rover whose record then puts it on the ground.
TEST_F(MessageRecordsTest, AHoldersListNamingAnObjectLyingElsewhereLeavesItInOnePlace) {
  ListedPrototypes();
  auto weapon = [](const WIRE_ID& container) {
    return RECORD{kHeldWeaponWire, test_support::ItemData(HeldItem(kHeldWeaponModel, container, kPlayerWire, 1))};
  };
  auto ann = [] {
    AVATAR_DATA data = TREE().player;
    data.base.model = kListedAvatarModel;
    data.backpack = {kHeldWeaponWire};
    return RECORD{kPlayerWire, data.Bytes()};
  };
  // Where the weapon lies before the message: on the ground, or stored in a warehouse standing
  // there (another holder's list, which the player's would share).
  enum START { kOnTheGround, kInTheWarehouse };
  struct LIST_CASE {
    const char* name;
    START start;
    std::vector<RECORD> records;
  };
  const LIST_CASE cases[] = {
      {"on the ground, his record alone", kOnTheGround, {ann()}},
      {"on the ground, his record, then the weapon's naming him", kOnTheGround, {ann(), weapon(kPlayerWire)}},
      {"on the ground, the weapon's record naming him, then his", kOnTheGround, {weapon(kPlayerWire), ann()}},
      {"stored, his record alone", kInTheWarehouse, {ann()}},
      {"stored, his record, then the weapon's naming him", kInTheWarehouse, {ann(), weapon(kPlayerWire)}},
      {"stored, the weapon's record naming him, then his", kInTheWarehouse, {weapon(kPlayerWire), ann()}}};
  const std::vector<KV_OBJECT_ID> ids{kPlayer, Id(kHeldWeaponWire), Id(kHeldWarehouseWire)};
  for (const LIST_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    NewStay();
    TREE tree = Camp();
    tree.player.base.model = kListedAvatarModel;
    if (c.start == kOnTheGround) {
      tree.region.objects.push_back(kHeldWeaponWire);
      tree.first.push_back(weapon(kRegionWire));
    } else {
      tree.region.objects.push_back(kHeldWarehouseWire);
      tree.first.push_back({kHeldWarehouseWire, HeldStore(kHeldWarehouseModel, {kHeldWeaponWire}).Bytes()});
      tree.first.push_back(weapon(kHeldWarehouseWire));
    }
    Arrive(tree);
    const KV_REFERENCE kept = Object(Id(kHeldWeaponWire));
    auto* store = ObjectOf<KV_BUILDING>(Id(kHeldWarehouseWire));
    ASSERT_TRUE(c.start == kOnTheGround ? CurrentRegion()->objects.Contains(kept.GetId())
                                        : store && store->_contents.Contains(kept.GetId()));
    Region(HeldRecords(WIRE(124).Id(kPlayerWire).U16(static_cast<uint16_t>(c.records.size())), c.records));
    EXPECT_EQ(WorldFault(ids), "");
    EXPECT_TRUE(Player()->_backpack.Contains(kept.GetId()));
    EXPECT_FALSE(CurrentRegion()->objects.Contains(kept.GetId()));
    if (store) EXPECT_FALSE(store->_contents.Contains(kept.GetId()));
  }

  SCOPED_TRACE("a warehouse storing and installing one weapon, with a modifier (10 and 2) on it");
  NewStay();
  BUILDING_DATA warehouse = HeldStore(kHeldWarehouseModel, {kHeldWeaponWire});
  warehouse.embedded = {kHeldWeaponWire};
  JITTER_DATA installed = HeldItem(kListedModifierModel, kHeldWeaponWire, kPlayerWire, 1);
  installed.embedded = 1;
  const RECORD stored{kHeldWeaponWire, test_support::ItemData(HeldItem(kHeldWeaponModel, kHeldWarehouseWire, kPlayerWire, 1),
                                                              {kListedModifierWire})};
  TREE tree = Camp();
  tree.region.objects.push_back(kHeldWarehouseWire);
  tree.first.push_back({kHeldWarehouseWire, warehouse.Bytes()});
  tree.first.push_back(stored);
  tree.first.push_back({kListedModifierWire, test_support::BaseData(installed)});
  Arrive(tree);
  auto* store = ObjectOf<KV_BUILDING>(Id(kHeldWarehouseWire));
  ASSERT_NE(store, nullptr);
  const std::vector<KV_OBJECT_ID> stored_ids{Id(kHeldWarehouseWire), Id(kHeldWeaponWire), Id(kListedModifierWire)};
  EXPECT_EQ(WorldFault(stored_ids), "");
  EXPECT_TRUE(store->_contents.Contains(Id(kHeldWeaponWire)));
  EXPECT_FALSE(store->_embedded.Contains(Id(kHeldWeaponWire)));
  EXPECT_EQ(store->GetMaxHitPoints(), 100) << "its own: a stored weapon's modifier adds nothing to the warehouse";
  // The weapon's record again, taking it into the player's backpack: nothing of it stays with the
  // warehouse.
  Region(HeldRecords(WIRE(124).Id(kPlayerWire).U16(1),
                     {{kHeldWeaponWire, test_support::ItemData(HeldItem(kHeldWeaponModel, kPlayerWire, kPlayerWire, 1),
                                                               {kListedModifierWire})}}));
  EXPECT_EQ(WorldFault(stored_ids), "");
  EXPECT_TRUE(store->_contents.IsEmpty());
  EXPECT_TRUE(store->_embedded.IsEmpty());

  SCOPED_TRACE("a tree whose region lists a new weapon, then the player's record, then the weapon's naming the ground");
  NewStay();
  TREE listed = Camp();
  listed.player.base.model = kListedAvatarModel;
  listed.player.backpack = {kHeldWeaponWire};
  listed.region.objects.push_back(kHeldWeaponWire);
  listed.first.push_back(weapon(kRegionWire));
  Arrive(listed);
  EXPECT_EQ(WorldFault(ids), "");
  EXPECT_TRUE(CurrentRegion()->objects.Contains(Id(kHeldWeaponWire)));
  EXPECT_FALSE(Player()->_backpack.Contains(Id(kHeldWeaponWire)));

  SCOPED_TRACE("a tree whose rover yard lists a new rover, then the rover's record naming the ground");
  NewStay();
  TREE yard = Camp();
  yard.region.objects.push_back(kHeldYardWire);
  yard.first.push_back({kHeldYardWire, HeldStore(kHeldYardModel, {kHeldRoverWire}).Bytes()});
  ROVER_DATA rover;
  rover.base = HeldItem(kHeldRoverModel, kRegionWire, kPlayerWire, 1);
  yard.first.push_back({kHeldRoverWire, rover.Bytes()});
  Arrive(yard);
  EXPECT_EQ(WorldFault({Id(kHeldYardWire), Id(kHeldRoverWire)}), "");
  EXPECT_TRUE(CurrentRegion()->objects.Contains(Id(kHeldRoverWire)));
  EXPECT_FALSE(ObjectOf<KV_BUILDING>(Id(kHeldYardWire))->_contents.Contains(Id(kHeldRoverWire)));
}

}  // namespace

namespace {

// The player's data lists a weapon among her other objects (a list that is no place), and the
// weapon's record names a rover the client never had: it lies nowhere. Then the unit's record
// (124) lists it in its load: it lies in the unit, and its container names the unit.
TEST_F(MessageRecordsTest, AnObjectLyingNowhereThatAListTakesInNamesThatHolder) {
  ListedPrototypes();
  NewStay();
  TREE tree = Camp();
  tree.player.base.model = kListedAvatarModel;
  tree.player.extra_objects = {kHeldWeaponWire};
  tree.first.push_back(
      {kHeldWeaponWire, test_support::ItemData(HeldItem(kHeldWeaponModel, {OBJECT_TYPE_ROVER, 998}, kPlayerWire, 1))});
  Arrive(tree);
  const KV_REFERENCE kept = Object(Id(kHeldWeaponWire));
  ASSERT_EQ(kept.GetState(), KV_OBJECT_BASE::kResolved);
  ROVER_DATA unit = HeldUnit();
  unit.contained = {kHeldWeaponWire};
  Region(HeldRecords(WIRE(124).Id(kPlayerWire).U16(1), {{kHeldUnitWire, unit.Bytes()}}));
  EXPECT_TRUE(ObjectOf<KV_ROVER>(Id(kHeldUnitWire))->containedItems.Contains(kept.GetId()));
  EXPECT_EQ(AsJitter(kept)->GetContainerId(), Id(kHeldUnitWire));
  EXPECT_EQ(WorldFault({kPlayer, kept.GetId(), Id(kHeldUnitWire)}), "");
}

}  // namespace

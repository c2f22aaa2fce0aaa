#pragma once
// A camp of the shipped world (the prototypes of data/ecl/world.tcl) for the tests of the objects
// the region server moves: ann, her blasters and the camp's loose objects, her warehouse storing a
// blaster with a modifier installed, her rover yard, her rover and her kits; the records that the
// scripted server would send for them; and the checks that every object lies in one place, its
// container naming that place, its collision body filed only on the ground, and each holder's
// values its own plus what is mounted on it.
#include <string>
#include <vector>

#include "korvan_client/scripted_camp.h"
#include "korvan_scene/scene.h"
#include "korvan_shared/building.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/rover.h"
#include "shared_kernel/tcl_interp.h"
#include "support/object_places.h"

namespace shipped_camp {

using namespace camp_test;
using link_test::MESSAGE;
using test_support::BUILDING_DATA;
using test_support::ROVER_DATA;

// Shipped models: the avatar, the blaster, the modifier, the warehouse and the rover.
inline constexpr uint16_t kAvatarModel = 7, kBlasterModel = 7001, kModifierModel = 404, kWarehouseModel = 206,
                   kYardModel = 205, kRoverModel = 301;

// Ann (the local player) holds her blaster (600) ready and a second one (601) in her backpack,
// which 1000 units of transium fill (20 of its 20 points). In the camp lie her blaster 603 with
// modifier 650 installed, a blaster of the camp's (604), a modifier (651), her warehouse kit (310),
// her rover (320) and her rover kit (321), and her warehouse (311) stands there storing a blaster
// (605) with a modifier (652) installed, and her rover yard (314) stands there empty. Bob carries
// nothing.
inline const WIRE_ID kSpareWire{OBJECT_TYPE_WEAPON, 601}, kOwnLooseWire{OBJECT_TYPE_WEAPON, 603},
    kLooseWire{OBJECT_TYPE_WEAPON, 604}, kInstalledWire{OBJECT_TYPE_MODIFIER, 650},
    kLooseModifierWire{OBJECT_TYPE_MODIFIER, 651}, kKitWire{OBJECT_TYPE_BUILDING, 310},
    kRoverWire{OBJECT_TYPE_ROVER, 320}, kRoverKitWire{OBJECT_TYPE_ROVER, 321}, kStoreWire{OBJECT_TYPE_BUILDING, 311},
    kStoredWire{OBJECT_TYPE_WEAPON, 605}, kStoredModifierWire{OBJECT_TYPE_MODIFIER, 652},
    kYardWire{OBJECT_TYPE_BUILDING, 314};

inline std::string Blaster(const WIRE_ID& container, const WIRE_ID& owner, uint8_t embedded = 0,
                    const std::vector<WIRE_ID>& installed = {}) {
  return test_support::ItemData(ItemBase(kBlasterModel, container, owner, embedded), installed);
}

inline std::string Modifier(const WIRE_ID& container, const WIRE_ID& owner, uint8_t embedded) {
  return test_support::BaseData(ItemBase(kModifierModel, container, owner, embedded));
}

inline std::string Kit(const WIRE_ID& container, const WIRE_ID& owner) {
  BUILDING_DATA kit;
  kit.base = ItemBase(kWarehouseModel, container, owner);
  kit.base.built = 0;
  return kit.Bytes();
}

// Her warehouse standing in the camp, storing the objects named.
inline std::string Store(const std::vector<WIRE_ID>& stored) {
  BUILDING_DATA store;
  store.base = ItemBase(kWarehouseModel, kRegionWire, kPlayerWire);
  store.base.position[0] = -10000;
  store.contents = stored;
  return store.Bytes();
}

// Her rover yard standing in the camp, storing the rovers named.
inline std::string Yard(const std::vector<WIRE_ID>& stored) {
  BUILDING_DATA yard;
  yard.base = ItemBase(kYardModel, kRegionWire, kPlayerWire);
  yard.base.position[0] = 10000;
  yard.contents = stored;
  return yard.Bytes();
}

inline std::string Rover(const WIRE_ID& container, const WIRE_ID& owner, uint8_t built) {
  ROVER_DATA rover;
  rover.base = ItemBase(kRoverModel, container, owner);
  rover.base.built = built;
  return rover.Bytes();
}

// New contents of an object (124): the records, in order.
inline std::string NewContents(const WIRE_ID& parent, const std::vector<RECORD>& records) {
  MESSAGE m(124);
  m.Id(parent).U16(static_cast<uint16_t>(records.size()));
  for (const RECORD& r : records) m.Id(r.id).Raw(r.data);
  return m;
}

class ShippedCampTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    counted_by_hand = KV_OBJECT_ID();
    // The shipped world's prototypes, defined as the client defines them.
    Tcl_Interp* interp = tcl::CreateInterp();
    ASSERT_EQ(RegisterPrototypeCommands(interp), 0);
    const std::string source = std::string("source {") + KORVAN_SOURCE_DIR + "/data/ecl/world.tcl}";
    ASSERT_EQ(tcl::Eval(interp, source.c_str()), TCL_OK) << tcl::GetResult(interp);
    tcl::DeleteInterp(interp);
    ASSERT_EQ(FindOrCreatePrototype(kAvatarModel)->inventory_capacity, 20);

    TREE tree;
    tree.with_weapon = false;
    tree.player.base.model = tree.other.base.model = kAvatarModel;
    tree.player.transium = 1000;
    tree.player.ready_items = {kWeaponWire};
    tree.player.backpack = {kSpareWire};
    // Her data lists the spare blaster among her other objects too.
    tree.player.extra_objects = {kSpareWire};
    tree.first = {
        {kWeaponWire, Blaster(kPlayerWire, kPlayerWire, 1)},
        {kSpareWire, Blaster(kPlayerWire, kPlayerWire)},
        {kOwnLooseWire, Blaster(kRegionWire, kPlayerWire, 0, {kInstalledWire})},
        {kInstalledWire, Modifier(kOwnLooseWire, kPlayerWire, 1)},
        {kLooseWire, Blaster(kRegionWire, kRegionWire)},
        {kLooseModifierWire, Modifier(kRegionWire, kRegionWire, 0)},
        {kKitWire, Kit(kRegionWire, kPlayerWire)},
        {kRoverWire, Rover(kRegionWire, kPlayerWire, 1)},
        {kRoverKitWire, Rover(kRegionWire, kPlayerWire, 0)},
        {kStoreWire, Store({kStoredWire})},
        {kStoredWire, Blaster(kStoreWire, kPlayerWire, 0, {kStoredModifierWire})},
        {kStoredModifierWire, Modifier(kStoredWire, kPlayerWire, 1)},
        {kYardWire, Yard({})},
    };
    for (const WIRE_ID& loose :
         {kOwnLooseWire, kLooseWire, kLooseModifierWire, kKitWire, kRoverWire, kRoverKitWire, kStoreWire, kYardWire})
      tree.region.objects.push_back(loose);
    camp_ = tree;
    Arrive(tree);
    ASSERT_EQ(Player()->GetBulk(), 20) << "ann's backpack is full";
    ASSERT_TRUE(Player()->_ready_items.Contains(Id(kWeaponWire)));
    ASSERT_NE(ObjectOf<KV_BUILDING>(Id(kStoreWire)), nullptr);
    ASSERT_TRUE(CurrentRegion()->objects.Contains(Id(kStoreWire)));
    ExpectStored();
  }
  void TearDown() override {
    CampTest::TearDown();
    ForgetPrototypes();
    // The shipped models give some of the camp's actors effects, which the world's teardown
    // kills; the client's next frame would take them away, and no frame runs here.
    SCENE::Global().Effects().Purge();
  }

  // A case of a table after the first starts from the camp afresh.
  void Afresh(bool first) {
    if (first) return;
    TearDown();
    SetUp();
  }
  KV_AVATAR* Bob() const { return ObjectOf<KV_AVATAR>(kOtherGhost); }
  KV_JITTER* Jitter(const WIRE_ID& id) const { return ObjectOf<KV_JITTER>(Id(id)); }
  // Every object of the camp that can move, in exactly one place, and every holder's values its
  // own plus what is mounted on it.
  void ExpectEachInOnePlace() const {
    std::vector<KV_OBJECT_ID> ids;
    for (const WIRE_ID& id : {kWeaponWire, kSpareWire, kOwnLooseWire, kLooseWire, kInstalledWire, kLooseModifierWire,
                              kKitWire, kRoverWire, kRoverKitWire, kStoreWire, kPlayerWire, kOtherWire}) {
      const KV_OBJECT_ID object_id = id.number == kOtherWire.number ? kOtherGhost : Id(id);
      KV_JITTER* object = ObjectOf<KV_JITTER>(object_id);
      ASSERT_NE(object, nullptr) << ToString(object_id) << " was deleted";
      EXPECT_EQ(object->GetState(), KV_OBJECT_BASE::kResolved) << ToString(object_id);
      ids.push_back(object_id);
    }
    EXPECT_EQ(test_support::PlacesFault(*CurrentRegion(), ids, nullptr, nullptr, counted_by_hand), "");
  }
  // Her warehouse stores the blaster, its modifier installed on it, and every object of the camp
  // lies in one place, each resolved.
  void ExpectStored() const {
    ExpectIn(kStoredWire, Id(kStoreWire), false);
    ExpectIn(kStoredModifierWire, Id(kStoredWire), true);
    EXPECT_TRUE(ObjectOf<KV_BUILDING>(Id(kStoreWire))->_contents.Contains(Id(kStoredWire)));
    for (const WIRE_ID& id : {kStoredWire, kStoredModifierWire})
      EXPECT_EQ(Object(Id(id)).GetState(), KV_OBJECT_BASE::kResolved) << ToString(Id(id));
    ExpectEachInOnePlace();
  }
  // An avatar whose firm points a case set by hand (the client's count disagreeing with the
  // server's): its values are not its own plus what is mounted.
  KV_OBJECT_ID counted_by_hand;
  // The camp's data tree as the arrival read it.
  TREE camp_;
  // The object lies in the holder (or on the ground: the region's id), installed there or carried.
  void ExpectIn(const WIRE_ID& id, const KV_OBJECT_ID& holder, bool installed) const {
    KV_JITTER* object = Jitter(id);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetContainerId(), holder) << ToString(object->GetId());
    EXPECT_EQ(object->embedded_in != 0, installed) << ToString(object->GetId());
  }
};

inline const KV_OBJECT_ID kCampId(OBJECT_TYPE_REGION, kCamp);

}  // namespace shipped_camp

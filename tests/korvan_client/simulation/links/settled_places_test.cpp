// The server's words about where objects lie, settled once a message is read, in a camp of the
// shipped world (its prototypes, and the collision geometry and footprints of its archives): a
// holder's record alone moves objects between its sets; a record sent again counts nothing twice;
// each object ends where the server's last word about it puts it; and its container, its place in
// the world, its values and its holders' figures follow the place it ends in, whatever route took
// it there.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvan_client/shipped_camp.h"
#include "korvan_scene/shipped_archives.h"
#include "korvan_shared/grid.h"
#include "korvan_shared/transium.h"
#include "support/mounted_values.h"

namespace {

using namespace shipped_camp;
using test_support::AVATAR_DATA;

// The shipped silo, nerve center and armor.
constexpr uint16_t kSiloModel = 209, kNerveCenterModel = 201, kArmorModel = 402, kGearModel = 403;
// Plating for rovers: a modifier the shipped world has not (its own adds nothing), installed on a
// rover, adding 5 hit points and a firm point.
constexpr uint16_t kPlatingModel = 4041;
// A sight for weapons, of one unit of load (the shipped items weigh nothing).
constexpr uint16_t kSightModel = 4042;

const WIRE_ID kSiloWire{OBJECT_TYPE_BUILDING, 315}, kNerveCenterWire{OBJECT_TYPE_BUILDING, 316},
    kBlasterKitWire{OBJECT_TYPE_WEAPON, 607}, kArmorWire{OBJECT_TYPE_ARMOR, 700}, kPlatingWire{OBJECT_TYPE_MODIFIER, 660},
    kSightWire{OBJECT_TYPE_MODIFIER, 661};

class SettledPlacesTest : public ShippedCampTest {
 protected:
  // The footprints of the shipped buildings are in the built game folder's archives.
  static void SetUpTestSuite() {
    archives_ = std::make_unique<scene_test::ShippedArchives>();
    loaded_ = archives_->Load();
  }
  static void TearDownTestSuite() { archives_.reset(); }
  void SetUp() override {
    ASSERT_TRUE(loaded_) << "the built game folder's archives";
    ShippedCampTest::SetUp();
    test_support::MountablePrototype(kPlatingModel, 5, 1, 1u << OBJECT_TYPE_ROVER);
    test_support::MountablePrototype(kSightModel, 0, 0, 1u << OBJECT_TYPE_WEAPON);
    ASSERT_TRUE(ObjectOf<KV_BUILDING>(Id(kStoreWire))->HasMaskData()) << "the warehouse's footprint";
  }

  KV_BUILDING* Building(const WIRE_ID& id) const { return ObjectOf<KV_BUILDING>(Id(id)); }
  KV_ROVER* AnnsRover() const { return ObjectOf<KV_ROVER>(Id(kRoverWire)); }

  // Her warehouse's record: what it stores and what it installs; built, or a kit held by `holder`.
  static std::string StoreWith(const std::vector<WIRE_ID>& stored, const std::vector<WIRE_ID>& installed,
                               const WIRE_ID& holder = kRegionWire, uint8_t built = 1) {
    BUILDING_DATA store;
    store.base = ItemBase(kWarehouseModel, holder, kPlayerWire);
    store.base.position[0] = -10000;
    store.base.built = built;
    store.contents = stored;
    store.embedded = installed;
    return store.Bytes();
  }
  // Her rover's record: what it carries and what it installs, and the transium it carries.
  static std::string RoverWith(const std::vector<WIRE_ID>& carried, const std::vector<WIRE_ID>& installed,
                               uint32_t transium = 0) {
    ROVER_DATA rover;
    rover.base = ItemBase(kRoverModel, kRegionWire, kPlayerWire);
    rover.contained = carried;
    rover.embedded = installed;
    rover.transium = transium;
    return rover.Bytes();
  }
  // Ann's record as the camp's tree has it, with another backpack and other ready items.
  std::string AnnWith(const std::vector<WIRE_ID>& backpack, const std::vector<WIRE_ID>& ready) const {
    AVATAR_DATA avatar = camp_.player;
    avatar.backpack = backpack;
    avatar.ready_items = ready;
    return avatar.Bytes();
  }
  // A building of the shipped world standing in the camp (or held by `holder`) at a square of its
  // own, built or as a kit, with a stock of transium.
  static std::string BuildingRecord(uint16_t model, const WIRE_ID& holder, uint8_t built, uint32_t transium, float x) {
    BUILDING_DATA building;
    building.base = ItemBase(model, holder, kPlayerWire);
    building.base.built = built;
    building.base.position[0] = x;
    building.base.position[1] = -20000;
    building.transium = transium;
    return building.Bytes();
  }
  // The camp's tree with a silo of the shipped world standing on the camp's ground at (20000,
  // -20000), built or as a kit, with a stock of transium; `id` names it.
  TREE TreeWithSilo(uint8_t built, uint32_t transium, const WIRE_ID& id = kSiloWire) const {
    TREE tree = camp_;
    tree.region.objects.push_back(id);
    tree.first.push_back({id, BuildingRecord(kSiloModel, kRegionWire, built, transium, 20000)});
    return tree;
  }
  // The built silo with 500 units of transium, in ann's backpack or her rover's cargo as the
  // holder's record lists it.
  KV_BUILDING* HoldBuiltSilo(const WIRE_ID& holder) {
    const bool ann = holder.type == kPlayerWire.type && holder.number == kPlayerWire.number;
    const std::string list = ann ? AnnWith({kSpareWire, kSiloWire}, {kWeaponWire}) : RoverWith({kSiloWire}, {});
    Region(NewContents(kPlayerWire, {{holder, list}, {kSiloWire, BuildingRecord(kSiloModel, holder, 1, 500, 0)}}));
    ExpectIn(kSiloWire, Id(holder), false);
    return Building(kSiloWire);
  }
  // A blaster that is not built (a kit of one unit), held by `holder`.
  static std::string BlasterKit(const WIRE_ID& holder) {
    test_support::JITTER_DATA kit = ItemBase(kBlasterModel, holder, kPlayerWire);
    kit.built = 0;
    return test_support::ItemData(kit);
  }
  static std::string Plating(const WIRE_ID& holder, uint8_t installed) {
    return test_support::BaseData(ItemBase(kPlatingModel, holder, kPlayerWire, installed));
  }
  static std::string Sight(const WIRE_ID& host) {
    return test_support::BaseData(ItemBase(kSightModel, host, kPlayerWire, 1));
  }
  // A sight's record naming the camp's silo (which installs no sights) as the host it is installed
  // on, bob as its owner, and the corporation after `corporation`.
  static test_support::JITTER_DATA SightNamingTheSilo(uint8_t corporation) {
    test_support::JITTER_DATA sight = ItemBase(kSightModel, kSiloWire, kOtherWire, 1);
    sight.corporation = static_cast<uint8_t>(corporation + 1);
    return sight;
  }
  // The message, once and again: `host` lies on the camp's ground with the sight installed on it,
  // and the sight has the owner (bob) and the corporation its record `sight` names.
  void ExpectTheSightOnItsHostAsItsRecordNames(const std::string& message, const WIRE_ID& host,
                                               const test_support::JITTER_DATA& sight) {
    for (const char* when : {"once", "again"}) {
      SCOPED_TRACE(when);
      Region(message);
      ExpectIn(host, kCampId, false);
      ExpectIn(kSightWire, Id(host), true);
      EXPECT_EQ(Jitter(kSightWire)->GetOwnerId(), kOtherGhost) << "bob, as its record names";
      EXPECT_EQ(Jitter(kSightWire)->_Corporation, sight.corporation);
      ExpectEachInOnePlace();
    }
  }
  // An object removed with its contents released (6): the camp's loose modifier is the root, the
  // records follow it.
  static std::string Released(const std::vector<RECORD>& records) {
    MESSAGE m(6);
    m.U8(1).U16(static_cast<uint16_t>(records.size())).Id(kLooseModifierWire).Raw(Modifier(kRegionWire, kRegionWire, 0));
    for (const RECORD& r : records) m.Id(r.id).Raw(r.data);
    return m;
  }
  // The building stands built at the grid square, turned so: its mask names the squares, which it
  // holds marked, and its collision body stands there.
  static void ExpectStandingAt(const KV_BUILDING& building, const GRID_SQUARE& square, uint8_t direction) {
    EXPECT_EQ(building._building_mask.row, square.row);
    EXPECT_EQ(building._building_mask.column, square.column);
    EXPECT_EQ(building._building_mask.orientation, direction);
    EXPECT_TRUE(building._squares_held);
    EXPECT_FALSE(SiteFree(building._building_mask)) << "its new squares are marked";
    ASSERT_NE(building.body.context, nullptr);
    EXPECT_EQ(GRID::PointToSquare(building.body.position), square) << "its body stands at its new place";
  }
  // Whether the grid would take the building's footprint at its square and turn (nothing marks it).
  static bool SiteFree(const BUILDING_MASK& site) { return SIMULATION::grid.CanPlaceMask(site, false); }
  // The building's footprint at the square of `point`, turned a quarter.
  static BUILDING_MASK SiteAt(const KV_BUILDING& building, const VECTOR4D& point) {
    BUILDING_MASK site = building._building_mask;
    const GRID_SQUARE square = GRID::PointToSquare(point);
    site.row = square.row;
    site.column = square.column;
    site.orientation = 1;
    return site;
  }

  static inline std::unique_ptr<scene_test::ShippedArchives> archives_;
  static inline bool loaded_ = false;
};

// A holder's record alone (no record of what it lists) moves an object between its sets, whatever
// message carries it: ann's warehouse between what it stores and what it installs (a store's lists
// hold all it has), her rover between its cargo and what it installs, ann between her backpack and
// her ready items. The object is the same, with what it holds, and lies in the set the record
// lists it in alone.
TEST_F(SettledPlacesTest, AHoldersRecordAloneMovesAnObjectBetweenItsSets) {
  struct STEP {
    std::string message;
    bool installed;
  };
  struct CASE {
    const char* name;
    std::vector<std::string> before;  // messages that set the case up
    WIRE_ID object;
    KV_OBJECT_ID holder;
    std::vector<STEP> steps;
  };
  const CASE cases[] = {
      {"the warehouse, its record in new contents (124) then in a dismantle's reply (37)",
       {},
       kStoredWire,
       Id(kStoreWire),
       {{NewContents(kPlayerWire, {{kStoreWire, StoreWith({}, {kStoredWire})}}), true},
        {MESSAGE(37).U16(0).Id(kStoreWire).Raw(StoreWith({kStoredWire}, {})), false}}},
      {"the warehouse, its record among a removed object's released records (6)",
       {},
       kStoredWire,
       Id(kStoreWire),
       {{Released({{kStoreWire, StoreWith({}, {kStoredWire})}}), true},
        {Released({{kStoreWire, StoreWith({kStoredWire}, {})}}), false}}},
      {"ann's rover",
       {NewContents(kPlayerWire, {{kRoverWire, RoverWith({kLooseWire}, {})}})},
       kLooseWire,
       Id(kRoverWire),
       {{NewContents(kPlayerWire, {{kRoverWire, RoverWith({}, {kLooseWire})}}), true},
        {Released({{kRoverWire, RoverWith({kLooseWire}, {})}}), false}}},
      {"ann",
       {},
       kSpareWire,
       kPlayer,
       {{NewContents(kPlayerWire, {{kPlayerWire, AnnWith({}, {kWeaponWire, kSpareWire})}}), true},
        {NewContents(kPlayerWire, {{kPlayerWire, AnnWith({kSpareWire}, {kWeaponWire})}}), false}}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    Afresh(&c == cases);
    for (const std::string& message : c.before) Region(message);
    const KV_JITTER* object = Jitter(c.object);
    ASSERT_NE(object, nullptr);
    const KV_JITTER* modifier = Jitter(kStoredModifierWire);
    auto* holder = ObjectOf<KV_JITTER>(c.holder);
    for (const STEP& step : c.steps) {
      Region(step.message);
      EXPECT_EQ(Jitter(c.object), object) << "the same object";
      ExpectIn(c.object, c.holder, step.installed);
      EXPECT_EQ(holder->GetContentSet()->Contains(Id(c.object)), step.installed);
      EXPECT_EQ(holder->GetSecondaryContentSet()->Contains(Id(c.object)), !step.installed);
      EXPECT_EQ(Jitter(kStoredModifierWire), modifier) << "the modifier it holds is the same";
      ExpectIn(kStoredModifierWire, Id(kStoredWire), true);
      ExpectEachInOnePlace();
    }
  }
}

// A silo standing with 500 units of transium (a load of 10 units, room for 1500 more), and ann's
// rover carrying 500 (a load of 10): their records sent again, among a removed object's released
// records (6), once and twice, or in the camp's data tree again, once and twice, the silo's record
// there naming bob, who cannot carry a built building, count the transium once: the camp's stored
// transium stays 500, each load 10, the silo's room 1500.
TEST_F(SettledPlacesTest, RecordsSentAgainCountAStocksTransiumOnce) {
  const RECORD silo{kSiloWire, BuildingRecord(kSiloModel, kRegionWire, 1, 500, 20000)};
  const RECORD rover{kRoverWire, RoverWith({}, {}, 500)};
  const auto expectCounted = [this](const char* when) {
    SCOPED_TRACE(when);
    KV_BUILDING* standing = Building(kSiloWire);
    ASSERT_NE(standing, nullptr);
    EXPECT_TRUE(CurrentRegion()->objects.Contains(Id(kSiloWire)));
    EXPECT_EQ(CurrentRegion()->stored_transium, 500u);
    EXPECT_EQ(standing->_bulk, 10);
    EXPECT_EQ(standing->GetTransiumSpace(), 1500);
    EXPECT_EQ(AnnsRover()->carriedBulk, 10);
    ExpectEachInOnePlace();
  };
  TREE tree = camp_;
  tree.region.objects.push_back(kSiloWire);
  tree.first.push_back({kSiloWire, BuildingRecord(kSiloModel, kOtherWire, 1, 500, 20000)});
  tree.first.push_back(rover);
  const struct {
    const char* name;
    std::string message;
  } ways[] = {{"released records (6)", Released({silo, rover})}, {"the camp's data tree (49)", tree.Bytes()}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    Afresh(&way == ways);
    Region(NewContents(kPlayerWire, {silo, rover}));
    expectCounted("the silo new, the rover's stock sent");
    Region(way.message);
    expectCounted("sent again");
    Region(way.message);
    expectCounted("sent a third time");
    SIMULATION::Update(0.05);
    expectCounted("the next frame");
  }
}

// A silo standing with 500 units of transium whose dismantle completes (24) is a kit on the
// ground: the camp's stored transium counts its stock no more, at once.
TEST_F(SettledPlacesTest, AStoreWhoseDismantleCompletesLeavesTheCampsTotal) {
  Region(NewContents(kPlayerWire, {{kSiloWire, BuildingRecord(kSiloModel, kRegionWire, 1, 500, 20000)}}));
  ASSERT_EQ(CurrentRegion()->stored_transium, 500u);
  Region(MESSAGE(24).Id(kSiloWire));
  ExpectIn(kSiloWire, kCampId, false);
  EXPECT_EQ(Building(kSiloWire)->built_in, 0);
  EXPECT_EQ(CurrentRegion()->stored_transium, 0u);
  ExpectEachInOnePlace();
}

// Ann's warehouse's record alone lists, beside the blaster it stores, a blaster kit the client has
// not seen, or her rover's record lists the kit in its cargo: the kit waits in the holder for its
// data (a unit of load), asked for. The dismantle completes (24): the holder throws out all it
// held, the stored blaster landing on the ground and the kit lying there still unresolved and
// still asked for, so that the holder, now a kit on the ground, holds nothing and its load is 0.
// The kit's record then resolves it where it lies.
TEST_F(SettledPlacesTest, ADismantledHolderThrowsOutWhatWaitsForItsData) {
  const struct {
    const char* name;
    WIRE_ID holder;
    std::string record;
    std::function<const KV_SET&()> held;
    std::function<int32_t()> load, counted;
  } holders[] = {
      {"ann's warehouse", kStoreWire, StoreWith({kStoredWire, kBlasterKitWire}, {}),
       [this]() -> const KV_SET& { return Building(kStoreWire)->_contents; }, [this] { return Building(kStoreWire)->_bulk; },
       [this] { return Building(kStoreWire)->LoadHeld(); }},
      {"ann's rover", kRoverWire, RoverWith({kBlasterKitWire}, {}),
       [this]() -> const KV_SET& { return AnnsRover()->containedItems; }, [this] { return AnnsRover()->carriedBulk; },
       [this] { return AnnsRover()->LoadHeld(); }},
  };
  for (const auto& h : holders) {
    SCOPED_TRACE(h.name);
    Afresh(&h == holders);
    Region(NewContents(kPlayerWire, {{h.holder, h.record}}));
    ASSERT_EQ(Object(Id(kBlasterKitWire)).GetState(), KV_OBJECT_BASE::kUnresolved);
    ASSERT_TRUE(h.held().Contains(Id(kBlasterKitWire)));
    ASSERT_EQ(h.load(), h.counted());
    ASSERT_GE(h.load(), 1) << "the kit waiting for its data counts in the holder's load";

    Region(MESSAGE(24).Id(h.holder));
    EXPECT_EQ(Jitter(h.holder)->built_in, 0);
    EXPECT_TRUE(h.held().IsEmpty());
    EXPECT_EQ(h.load(), 0);
    EXPECT_EQ(h.counted(), 0);
    if (&h == holders) ExpectIn(kStoredWire, kCampId, false);
    ExpectIn(kBlasterKitWire, kCampId, false);
    EXPECT_TRUE(CurrentRegion()->objects.Contains(Id(kBlasterKitWire)));
    EXPECT_EQ(Object(Id(kBlasterKitWire)).GetState(), KV_OBJECT_BASE::kUnresolved);
    KV_SET asked;
    CurrentRegion()->CollectUnresolved(asked);
    EXPECT_TRUE(asked.Contains(Id(kBlasterKitWire))) << "its data is still asked for";
    ExpectEachInOnePlace();

    Region(NewContents(kPlayerWire, {{kBlasterKitWire, BlasterKit(kRegionWire)}}));
    EXPECT_EQ(Object(Id(kBlasterKitWire)).GetState(), KV_OBJECT_BASE::kResolved);
    ExpectIn(kBlasterKitWire, kCampId, false);
    EXPECT_TRUE(CurrentRegion()->objects.Contains(Id(kBlasterKitWire)));
    EXPECT_EQ(h.load(), 0);
    ExpectEachInOnePlace();
  }
}

// Ann's rover carries a blaster kit. A message 6 removes the rover, its contents released, and
// carries the kit's record: it names a standing silo, which stores no weapons, as its holder, bob as
// its owner and another corporation. The rover throws the kit out onto the camp's ground, where it
// lies with the owner and corporation its record gave it; the same message again changes nothing.
TEST_F(SettledPlacesTest, AKitARemovedRootThrowsOutKeepsTheOwnerItsRecordNames) {
  const RECORD silo{kSiloWire, BuildingRecord(kSiloModel, kRegionWire, 1, 0, 20000)};
  test_support::JITTER_DATA kit = ItemBase(kBlasterModel, kRoverWire, kPlayerWire);
  kit.built = 0;
  Region(NewContents(kPlayerWire, {silo, {kRoverWire, RoverWith({kBlasterKitWire}, {})},
                                   {kBlasterKitWire, test_support::ItemData(kit)}}));
  ExpectIn(kBlasterKitWire, Id(kRoverWire), false);
  const uint8_t rovers_corporation = AnnsRover()->_Corporation;
  kit.container = kSiloWire;
  kit.owner = kOtherWire;
  kit.corporation = static_cast<uint8_t>(rovers_corporation + 1);
  MESSAGE removal(6);
  removal.U8(1).U16(1).Id(kRoverWire).Raw(RoverWith({}, {})).Id(kBlasterKitWire).Raw(test_support::ItemData(kit));
  for (const char* when : {"once", "again"}) {
    SCOPED_TRACE(when);
    Region(removal);
    KV_JITTER* thrown = Jitter(kBlasterKitWire);
    ASSERT_NE(thrown, nullptr);
    ExpectIn(kBlasterKitWire, kCampId, false);
    EXPECT_TRUE(CurrentRegion()->objects.Contains(Id(kBlasterKitWire)));
    EXPECT_EQ(thrown->GetOwnerId(), kOtherGhost) << "bob, as its record names";
    EXPECT_EQ(thrown->_Corporation, kit.corporation);
    EXPECT_FALSE(AnnsRover()->containedItems.Contains(Id(kBlasterKitWire)));
    ExpectEachInOnePlace();
  }
}

// Ann's rover carries the camp's blaster with a sight installed on it. A message 6 removes the rover,
// its contents released, and carries the sight's record: it names a standing silo, which installs
// no sights, bob as its owner and another corporation. The rover throws the blaster out onto the
// camp's ground, the sight still on it, with the owner and corporation its record gave it; the
// same message again changes nothing.
TEST_F(SettledPlacesTest, AModifierOnWhatARemovedRootThrowsOutKeepsTheOwnerItsRecordNames) {
  const RECORD silo{kSiloWire, BuildingRecord(kSiloModel, kRegionWire, 1, 0, 20000)};
  Region(NewContents(kPlayerWire, {silo, {kRoverWire, RoverWith({kLooseWire}, {})}, {kSightWire, Sight(kLooseWire)}}));
  ExpectIn(kLooseWire, Id(kRoverWire), false);
  ExpectIn(kSightWire, Id(kLooseWire), true);
  const test_support::JITTER_DATA sight = SightNamingTheSilo(AnnsRover()->_Corporation);
  MESSAGE removal(6);
  removal.U8(1).U16(1).Id(kRoverWire).Raw(RoverWith({}, {})).Id(kSightWire).Raw(test_support::BaseData(sight));
  ExpectTheSightOnItsHostAsItsRecordNames(removal, kLooseWire, sight);
}

// A sight installed on ann's spare blaster in her backpack, and a message (124) whose records come
// in this order: the sight's, naming a standing silo (which installs no sights) as its holder, bob
// as its owner and another corporation; then the blaster's, putting it on the camp's ground and
// listing the sight installed. The silo refuses the sight, which stays on the blaster as listed
// while the blaster still lies in ann's backpack, where she makes it her own for a while. Once the
// blaster lies on the ground, which makes nothing its own, the sight has the owner and
// corporation its record names, and the same message again changes nothing. (The sight stayed
// ann's, and the same message again made it bob's.)
TEST_F(SettledPlacesTest, AHolderAnObjectLayInOnlyWhileTheMessageMovedLeavesNoOwnerOnIt) {
  const RECORD silo{kSiloWire, BuildingRecord(kSiloModel, kRegionWire, 1, 0, 20000)};
  Region(NewContents(kPlayerWire, {silo, {kSightWire, Sight(kSpareWire)}}));
  ExpectIn(kSightWire, Id(kSpareWire), true);
  ASSERT_EQ(Jitter(kSightWire)->GetOwnerId(), kPlayer);
  const test_support::JITTER_DATA sight = SightNamingTheSilo(Jitter(kSpareWire)->_Corporation);
  const std::string message = NewContents(
      kPlayerWire, {{kSightWire, test_support::BaseData(sight)}, {kSpareWire, Blaster(kRegionWire, kPlayerWire, 0, {kSightWire})}});
  ExpectTheSightOnItsHostAsItsRecordNames(message, kSpareWire, sight);
}

// A store's or rover's record lists a blaster kit (one unit of load) that the kit's own record,
// later in the same message, puts on the camp's ground: the kit lies on the ground, and the
// holder's load is what it holds, never below it. The warehouse or rover held the kit before (a
// load of 1, then 0), or not (0).
TEST_F(SettledPlacesTest, AListedObjectItsRecordPutsOnTheGroundLeavesTheHoldersLoadWhatItHolds) {
  const struct {
    const char* name;
    std::function<std::string(const std::vector<WIRE_ID>&)> holder;
    std::function<int32_t()> load;
  } holders[] = {
      {"ann's warehouse", [](const std::vector<WIRE_ID>& kits) { return StoreWith({kStoredWire, kits.front()}, {}); },
       [this] { return Building(kStoreWire)->_bulk; }},
      {"ann's rover", [](const std::vector<WIRE_ID>& kits) { return RoverWith(kits, {}); },
       [this] { return AnnsRover()->carriedBulk; }},
  };
  for (const auto& h : holders) {
    for (const bool held_before : {false, true}) {
      SCOPED_TRACE(std::string(h.name) + (held_before ? ", holding the kit before" : ""));
      Afresh(&h == holders && !held_before);
      const WIRE_ID holder = &h == holders ? kStoreWire : kRoverWire;
      if (held_before) {
        Region(NewContents(kPlayerWire, {{holder, h.holder({kBlasterKitWire})}, {kBlasterKitWire, BlasterKit(holder)}}));
        ExpectIn(kBlasterKitWire, Id(holder), false);
        EXPECT_EQ(h.load(), 1);
      }
      Region(NewContents(kPlayerWire, {{holder, h.holder({kBlasterKitWire})}, {kBlasterKitWire, BlasterKit(kRegionWire)}}));
      ExpectIn(kBlasterKitWire, kCampId, false);
      EXPECT_TRUE(CurrentRegion()->objects.Contains(Id(kBlasterKitWire)));
      EXPECT_EQ(h.load(), 0);
      ExpectEachInOnePlace();
    }
  }
}

// Plating for rovers comes to lie installed on ann's rover by every route the server takes: its
// record naming the rover, the rover's record listing it, a pick-up by the rover (8), a transfer
// that installs it there from the rover's cargo (29); then a record naming ann, who installs no
// plating, and the rover takes it back. Each time it is mounted: the rover's values are its own and the plating's (105 hit points
// and 3 firm points).
TEST_F(SettledPlacesTest, AModifierInstalledOnARoverByAnyRouteIsMounted) {
  const struct {
    const char* name;
    std::vector<std::string> messages;
  } routes[] = {
      {"its record names the rover", {NewContents(kPlayerWire, {{kPlatingWire, Plating(kRoverWire, 1)}})}},
      {"the rover's record lists it",
       {NewContents(kPlayerWire, {{kPlatingWire, Plating(kRegionWire, 0)}}),
        NewContents(kPlayerWire, {{kRoverWire, RoverWith({}, {kPlatingWire})}})}},
      {"the rover picks it up (8)",
       {NewContents(kPlayerWire, {{kPlatingWire, Plating(kRegionWire, 0)}}),
        MESSAGE(8).Id(kRoverWire).Id(kPlatingWire).U8(0)}},
      {"a transfer installs it on the rover from its cargo (29)",
       {NewContents(kPlayerWire, {{kPlatingWire, Plating(kRoverWire, 0)}, {kRoverWire, RoverWith({kPlatingWire}, {})}}),
        MESSAGE(29).U8(0).Id(kRoverWire).Id(kPlatingWire)}},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.name);
    Afresh(&route == routes);
    KV_ROVER* rover = AnnsRover();
    ASSERT_EQ(rover->GetMaxHitPoints(), 100);
    ASSERT_EQ(rover->firmpoints, 2);
    for (const std::string& message : route.messages) Region(message);
    ExpectIn(kPlatingWire, Id(kRoverWire), true);
    EXPECT_EQ(rover->GetMaxHitPoints(), 105);
    EXPECT_EQ(rover->firmpoints, 3);
    EXPECT_EQ(Jitter(kPlatingWire)->mounted, 1);
    ExpectEachInOnePlace();
    EXPECT_EQ(test_support::MountedValuesFault(*Jitter(kPlatingWire)), "");

    Region(NewContents(kPlayerWire, {{kPlatingWire, Plating(kPlayerWire, 1)}}));
    ExpectIn(kPlatingWire, Id(kRoverWire), true);
    EXPECT_EQ(rover->GetMaxHitPoints(), 105) << "taken back, mounted again";
    EXPECT_EQ(rover->firmpoints, 3);
    ExpectEachInOnePlace();
  }
}

// Her rover's record lists the warehouse's blaster in its cargo, while the records of the blaster
// and of the modifier installed on it name bob as their owner: in the rover they are ann's, with
// the rover's corporation, as the rover's entry makes them. Their records sent again alone (6),
// once and twice, change neither owner nor place.
TEST_F(SettledPlacesTest, WhatARoverHoldsIsItsOwnersWhateverTheRecordsSay) {
  const std::vector<RECORD> records{{kStoredWire, Blaster(kRoverWire, kOtherWire, 0, {kStoredModifierWire})},
                                    {kStoredModifierWire, Modifier(kStoredWire, kOtherWire, 1)}};
  std::vector<RECORD> listed{{kRoverWire, RoverWith({kStoredWire}, {})}};
  listed.insert(listed.end(), records.begin(), records.end());
  const struct {
    const char* name;
    std::string message;
  } steps[] = {{"the rover lists the blaster (124)", NewContents(kPlayerWire, listed)},
               {"their records sent again (6)", Released(records)},
               {"sent a third time", Released(records)},
               {"the modifier's record alone", Released({records.back()})}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    Region(step.message);
    ExpectIn(kStoredWire, Id(kRoverWire), false);
    ExpectIn(kStoredModifierWire, Id(kStoredWire), true);
    for (const WIRE_ID& id : {kStoredWire, kStoredModifierWire}) {
      EXPECT_EQ(Jitter(id)->GetOwnerId(), kPlayer) << ToString(Id(id));
      EXPECT_EQ(Jitter(id)->_Corporation, AnnsRover()->_Corporation) << ToString(Id(id));
    }
    ExpectEachInOnePlace();
  }
}

// The camp's blaster, a sight of one unit installed on it, comes to lie in ann's rover by the
// rover's list (in its cargo), by a pick-up (8: the shipped rover carries nothing by its own rules,
// it installs the blaster), or before the sight is installed on it there: the rover's load is 1
// unit (the blaster weighs nothing), and a drop of the blaster (27) takes the unit along, the
// sight still on the blaster: the load is 0.
TEST_F(SettledPlacesTest, ARoversLoadCountsTheModifiersOfWhatItHoldsByEveryRouteAndADropTakesThemAlong) {
  const struct {
    const char* name;
    std::vector<std::string> messages;
    bool installed;
  } routes[] = {
      {"the rover's list",
       {NewContents(kPlayerWire, {{kSightWire, Sight(kLooseWire)},
                                  {kLooseWire, Blaster(kRoverWire, kPlayerWire, 0, {kSightWire})},
                                  {kRoverWire, RoverWith({kLooseWire}, {})}})},
       false},
      {"a pick-up (8)",
       {NewContents(kPlayerWire, {{kSightWire, Sight(kLooseWire)},
                                  {kLooseWire, Blaster(kRegionWire, kRegionWire, 0, {kSightWire})}}),
        MESSAGE(8).Id(kRoverWire).Id(kLooseWire).U8(0)},
       true},
      {"the sight installed on the carried blaster",
       {NewContents(kPlayerWire, {{kRoverWire, RoverWith({kLooseWire}, {})}}),
        NewContents(kPlayerWire, {{kSightWire, Sight(kLooseWire)}})},
       false},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.name);
    Afresh(&route == routes);
    for (const std::string& message : route.messages) Region(message);
    ExpectIn(kLooseWire, Id(kRoverWire), route.installed);
    ExpectIn(kSightWire, Id(kLooseWire), true);
    EXPECT_EQ(AnnsRover()->carriedBulk, 1);
    ExpectEachInOnePlace();

    Region(MESSAGE(27).U8(0).Id(kRoverWire).Id(kLooseWire).U32(0));
    ExpectIn(kLooseWire, kCampId, false);
    EXPECT_TRUE(CurrentRegion()->objects.Contains(Id(kLooseWire)));
    ExpectIn(kSightWire, Id(kLooseWire), true);
    EXPECT_EQ(AnnsRover()->carriedBulk, 0);
    ExpectEachInOnePlace();
  }
}

// Ann's warehouse installs the camp's blaster, a sight of one unit installed on it, which counts in
// the warehouse's load. The server dismantles the blaster there and throws it out (38): the
// blaster lands on the ground, and the warehouse's load gives back the unit. A drop (27) naming her
// rover, which does not hold the blaster, leaves it installed in the warehouse, the unit still
// counted there.
TEST_F(SettledPlacesTest, AnItemThrownOutFromWhereAStoreInstallsItLeavesTheStoresLoad) {
  const struct {
    const char* name;
    std::string message;
    bool thrown;
  } exits[] = {
      {"dismantled and thrown out (38)", MESSAGE(38).U8(0).Id(kLooseWire).U8(1).U32(0), true},
      {"dropped by a rover that does not hold it (27)", MESSAGE(27).U8(0).Id(kRoverWire).Id(kLooseWire).U32(0), false},
  };
  for (const auto& exit : exits) {
    SCOPED_TRACE(exit.name);
    Afresh(&exit == exits);
    const int32_t empty = Building(kStoreWire)->_bulk;
    Region(NewContents(kPlayerWire, {{kSightWire, Sight(kLooseWire)},
                                     {kLooseWire, Blaster(kStoreWire, kPlayerWire, 1, {kSightWire})},
                                     {kStoreWire, StoreWith({kStoredWire}, {kLooseWire})}}));
    ExpectIn(kLooseWire, Id(kStoreWire), true);
    ExpectIn(kSightWire, Id(kLooseWire), true);
    EXPECT_EQ(Building(kStoreWire)->_bulk, empty + 1);

    Region(exit.message);
    if (exit.thrown)
      ExpectIn(kLooseWire, kCampId, false);
    else
      ExpectIn(kLooseWire, Id(kStoreWire), true);
    EXPECT_EQ(Building(kStoreWire)->_bulk, exit.thrown ? empty : empty + 1);
    ExpectEachInOnePlace();
  }
}

// Ann's warehouse installs the camp's blaster, and a message 6 resolves the warehouse again (its
// mounted weapon at hand). Its record then lists what it stores but not the blaster: the blaster
// goes with the message and is out of the world at once, not kept by the warehouse as its mounted
// weapon (the same message again then took it), and the warehouse mounts no weapon.
TEST_F(SettledPlacesTest, AWeaponAStoresListLeavesOutGoesAtOnce) {
  Region(NewContents(kPlayerWire, {{kLooseWire, Blaster(kStoreWire, kPlayerWire, 1)},
                                   {kStoreWire, StoreWith({kStoredWire}, {kLooseWire})}}));
  Region(Released({{kStoreWire, StoreWith({kStoredWire}, {kLooseWire})}}));
  ExpectIn(kLooseWire, Id(kStoreWire), true);
  ASSERT_EQ(Building(kStoreWire)->FindMountedWeapon().Get(), Object(Id(kLooseWire)).Get());

  const std::string leaves_out = NewContents(kPlayerWire, {{kStoreWire, StoreWith({kStoredWire}, {})}});
  for (int round = 0; round < 2; ++round) {
    Region(leaves_out);
    EXPECT_FALSE(object_dictionary->Find(Id(kLooseWire))) << "round " << round;
    EXPECT_TRUE(Building(kStoreWire)->_embedded.IsEmpty());
    ExpectIn(kStoredWire, Id(kStoreWire), false);
  }
}

// Ann's rover lies stored in her rover yard with plating installed (a modifier of one unit): the
// yard's load counts the rover, whose bulk counts the plating on it. The plating is dismantled from
// the rover and thrown out (38), or the rover drops it (27): it lands on the ground, and the yard's
// load is the bare rover's again.
TEST_F(SettledPlacesTest, AModifierLeavingAStoredRoverLeavesTheLoadOfItsStore) {
  const struct {
    const char* name;
    std::string message;
  } exits[] = {
      {"dismantled and thrown out (38)", MESSAGE(38).U8(0).Id(kPlatingWire).U8(1).U32(0)},
      {"dropped (27)", MESSAGE(27).U8(0).Id(kRoverWire).Id(kPlatingWire).U32(0)},
  };
  for (const auto& exit : exits) {
    SCOPED_TRACE(exit.name);
    Afresh(&exit == exits);
    Region(NewContents(kPlayerWire, {{kYardWire, Yard({kRoverWire})}}));
    ExpectIn(kRoverWire, Id(kYardWire), false);
    const int32_t bare = Building(kYardWire)->_bulk;
    Region(NewContents(kPlayerWire, {{kPlatingWire, Plating(kRoverWire, 1)}}));
    ExpectIn(kPlatingWire, Id(kRoverWire), true);
    // The rover's own bulk grows by the plating's unit, which the yard counts once.
    EXPECT_EQ(AnnsRover()->bulk, 1);
    EXPECT_EQ(Building(kYardWire)->_bulk, bare + 1);

    Region(exit.message);
    ExpectIn(kPlatingWire, kCampId, false);
    EXPECT_EQ(Building(kYardWire)->_bulk, bare);
    ExpectEachInOnePlace();
  }
}

// Ann's record alone (124) takes n sights (one unit each) lying on the camp's ground into her
// backpack: her load counts them all, and she, her backpack and the camp's ground tell their
// observers as often whatever n, once the message is settled rather than once for every sight
// taken (her load walked her whole backpack each time, and a list shown of her backpack was built
// again each time: a record listing thousands of objects cost seconds).
TEST_F(SettledPlacesTest, AHoldersRecordAloneListingManyObjectsCountsItsLoadOnce) {
  struct COUNTER : OBSERVER {
    int told = 0;
    void OnNotify() override { ++told; }
  };
  std::vector<std::vector<int>> told;
  for (const uint32_t n : {4u, 64u}) {
    SCOPED_TRACE(n);
    Afresh(n == 4);
    std::vector<RECORD> sights;
    std::vector<WIRE_ID> backpack{kSpareWire};
    for (uint32_t i = 0; i < n; ++i) {
      const WIRE_ID sight{OBJECT_TYPE_MODIFIER, 2000 + i};
      sights.push_back({sight, test_support::BaseData(ItemBase(kSightModel, kRegionWire, kRegionWire, 0))});
      backpack.push_back(sight);
    }
    Region(NewContents(kPlayerWire, sights));
    const int32_t before = Player()->GetBulk();
    COUNTER ann, carried, ground;
    Player()->Attach(&ann);
    Player()->_backpack.Changes()->Attach(&carried);
    CurrentRegion()->objects.Changes()->Attach(&ground);
    Region(NewContents(kPlayerWire, {{kPlayerWire, AnnWith(backpack, {kWeaponWire})}}));
    told.push_back({ann.told, carried.told, ground.told});
    EXPECT_GT(carried.told, 0) << "her backpack's observers hear of its change";
    Player()->Detach(&ann);
    Player()->_backpack.Changes()->Detach(&carried);
    CurrentRegion()->objects.Changes()->Detach(&ground);
    for (const WIRE_ID& sight : backpack) ExpectIn(sight, kPlayer, false);
    EXPECT_EQ(Player()->GetBulk(), before + static_cast<int32_t>(n));
    ExpectEachInOnePlace();
  }
  EXPECT_EQ(told[0], told[1]) << "ann's, her backpack's and the ground's observers told as often for 4 sights as for 64";
}

// A rover a store stores counts in the store's load as its bulk: built, its bulk byte, which
// counts the plating installed on it already; a kit, one unit and the plating on it. Ann's built
// rover or her rover kit, stored in her rover yard with plating installed by the rover's record,
// the message sent twice: the yard's load is 1 and 2.
TEST_F(SettledPlacesTest, AStoredRoverCountsWhatItInstallsOnceInItsStoresLoad) {
  struct CASE {
    const char* name;
    WIRE_ID rover;
    uint8_t built;
    int32_t load;
  };
  for (const CASE& c : {CASE{"built", kRoverWire, 1, 1}, CASE{"a kit", kRoverKitWire, 0, 2}}) {
    SCOPED_TRACE(c.name);
    Afresh(c.built == 1);
    ROVER_DATA rover;
    rover.base = ItemBase(kRoverModel, kYardWire, kPlayerWire);
    rover.base.built = c.built;
    rover.embedded = {kPlatingWire};
    const std::string message = NewContents(
        kPlayerWire, {{kYardWire, Yard({c.rover})}, {c.rover, rover.Bytes()}, {kPlatingWire, Plating(c.rover, 1)}});
    for (int round = 0; round < 2; ++round) {
      Region(message);
      ExpectIn(c.rover, Id(kYardWire), false);
      ExpectIn(kPlatingWire, Id(c.rover), true);
      EXPECT_EQ(Building(kYardWire)->_bulk, c.load) << "round " << round;
    }
  }
}

// A dropped object lies where a drop threw it, with the motion the throw gave it.
void ExpectLyingAsItLanded(const KV_JITTER& object, const VECTOR4D& landed, const VECTOR4D& motion) {
  EXPECT_EQ(object.position.x, landed.x);
  EXPECT_EQ(object.position.y, landed.y);
  EXPECT_EQ(object.velocity.x, motion.x);
  EXPECT_EQ(object.velocity.z, motion.z);
}

// The same rover drop (27) sent twice: ann's rover carries the camp's blaster, or has it
// installed, and drops it onto the camp's ground, where it lies as thrown from the rover. The
// drop again, the rover moved on and holding the blaster no more, changes nothing: the blaster
// stays where it landed, with its heading and its motion.
TEST_F(SettledPlacesTest, TheSameRoverDropSentAgainChangesNothing) {
  for (const bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "installed" : "carried");
    Afresh(!installed);
    Region(NewContents(kPlayerWire, {{kRoverWire, installed ? RoverWith({}, {kLooseWire}) : RoverWith({kLooseWire}, {})}}));
    ExpectIn(kLooseWire, Id(kRoverWire), installed);
    const std::string drop = MESSAGE(27).U8(0).Id(kRoverWire).Id(kLooseWire).U32(3 | (2u << 16));
    Region(drop);
    ExpectIn(kLooseWire, kCampId, false);
    KV_JITTER* blaster = Jitter(kLooseWire);
    const VECTOR4D landed = blaster->position, heading = blaster->orientation, motion = blaster->velocity;
    AnnsRover()->position.x += 5000;
    Region(drop);
    ExpectIn(kLooseWire, kCampId, false);
    ExpectLyingAsItLanded(*blaster, landed, motion);
    EXPECT_EQ(blaster->orientation.y, heading.y);
    ExpectEachInOnePlace();
  }
}

// The same transium drop (27) sent twice: ann, of her 1000 units, or her rover, of its 500,
// drops 30 onto the camp's ground. The drop again, the holder moved on, changes nothing: the
// dropped transium keeps its 30 and the place it landed, and the holder has paid once.
TEST_F(SettledPlacesTest, TheSameTransiumDropSentAgainChangesNothing) {
  const WIRE_ID dropped{OBJECT_TYPE_TRANSIUM, 720};
  const struct {
    const char* name;
    WIRE_ID holder;
    std::function<int32_t()> stock;
  } cases[] = {
      {"ann", kPlayerWire, [this] { return Player()->GetTransium(); }},
      {"her rover", kRoverWire, [this] { return AnnsRover()->GetTransium(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Afresh(&c == cases);
    if (&c != cases) Region(NewContents(kPlayerWire, {{kRoverWire, RoverWith({}, {}, 500)}}));
    const int32_t before = c.stock();
    ASSERT_GE(before, 500);
    KV_JITTER* holder = Jitter(c.holder);
    const std::string drop = MESSAGE(27).U8(0).Id(c.holder).Id(dropped).U32(3 | (2u << 16)).U32(30);
    Region(drop);
    auto* transium = ObjectOf<KV_TRANSIUM>(Id(dropped));
    ASSERT_NE(transium, nullptr);
    EXPECT_EQ(transium->GetTransium(), 30);
    EXPECT_EQ(c.stock(), before - 30);
    ExpectIn(dropped, kCampId, false);
    const VECTOR4D landed = transium->position, motion = transium->velocity;
    holder->position.x += 5000;
    Region(drop);
    ASSERT_EQ(ObjectOf<KV_TRANSIUM>(Id(dropped)), transium);
    EXPECT_EQ(transium->GetTransium(), 30) << "the amount is not added again";
    EXPECT_EQ(c.stock(), before - 30) << "the holder pays once";
    ExpectIn(dropped, kCampId, false);
    EXPECT_TRUE(CurrentRegion()->objects.Contains(Id(dropped)));
    ExpectLyingAsItLanded(*transium, landed, motion);
    ExpectEachInOnePlace();
  }
}

// What a holder's list installs before the item's own record arrives is maintained once the
// record resolves it, as when the record comes first: an armor ann's record lists among her ready
// items, plating her rover's record lists as installed. In either order, in one message or in two.
TEST_F(SettledPlacesTest, AnItemAHoldersListInstallsIsMaintainedWhateverTheOrderOfTheRecords) {
  const std::string armor = test_support::ItemData(ItemBase(kArmorModel, kPlayerWire, kPlayerWire, 1));
  struct CASE {
    const char* name;
    WIRE_ID item;
    RECORD list, record;
  };
  const CASE cases[] = {
      {"ann readies an armor", kArmorWire, {kPlayerWire, AnnWith({kSpareWire}, {kWeaponWire, kArmorWire})},
       {kArmorWire, armor}},
      {"her rover installs plating", kPlatingWire, {kRoverWire, RoverWith({}, {kPlatingWire})},
       {kPlatingWire, Plating(kRoverWire, 1)}},
  };
  for (const CASE& c : cases) {
    for (const int order : {0, 1, 2}) {
      SCOPED_TRACE(std::string(c.name) + (order == 0   ? ", the list first in one message"
                                          : order == 1 ? ", the list first, the record in a later message"
                                                       : ", the record first"));
      Afresh(&c == cases && order == 0);
      if (order == 0) Region(NewContents(kPlayerWire, {c.list, c.record}));
      if (order == 1) {
        Region(NewContents(kPlayerWire, {c.list}));
        Region(NewContents(kPlayerWire, {c.record}));
      }
      if (order == 2) Region(NewContents(kPlayerWire, {c.record, c.list}));
      KV_JITTER* item = Jitter(c.item);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->GetState(), KV_OBJECT_BASE::kResolved);
      EXPECT_EQ(item->embedded_in, 1);
      EXPECT_EQ(item->maintained, 1);
      ExpectEachInOnePlace();
    }
  }
}

// A modifier of 65,000 hit points (more than a signed 16-bit amount holds) installed on ann's rover
// by its record adds them all: the rover's maximum is its own and the modifier's. A message 6 that
// moves the modifier onto the camp's ground takes them all back, once and again: the rover's own
// maximum again.
TEST_F(SettledPlacesTest, AModifiersHitPointsAboveASignedShortComeAndGoWhole) {
  constexpr uint16_t kHeavyPlatingModel = 4043;
  test_support::MountablePrototype(kHeavyPlatingModel, 65000, 0, 1u << OBJECT_TYPE_ROVER);
  KV_ROVER* rover = AnnsRover();
  const uint16_t own = rover->GetMaxHitPoints();
  Region(NewContents(kPlayerWire, {{kPlatingWire, test_support::BaseData(ItemBase(kHeavyPlatingModel, kRoverWire,
                                                                                  kPlayerWire, 1))}}));
  ExpectIn(kPlatingWire, Id(kRoverWire), true);
  EXPECT_EQ(rover->GetMaxHitPoints(), own + 65000);
  const std::string moved_off = Released(
      {{kPlatingWire, test_support::BaseData(ItemBase(kHeavyPlatingModel, kRegionWire, kPlayerWire, 0))}});
  for (int round = 0; round < 2; ++round) {
    Region(moved_off);
    ExpectIn(kPlatingWire, kCampId, false);
    EXPECT_EQ(rover->GetMaxHitPoints(), own) << "round " << round;
  }
}

// Ann wears an armor (50 hit points and a firm point on her 100 and 2). A message 6 whose root is
// the armor removes it, its contents released: its data alone; its data naming bob, then four
// records of it naming ann as the wearer (each record resolving it afresh); its data naming ann's
// rover, then a record naming ann; its data naming bob, then a record naming ann cut short (the
// record left it waiting for data, still worn). It leaves her, and its values with it, and is out
// of the world; the same message again changes nothing.
TEST_F(SettledPlacesTest, AWornArmorAMessageSixRemovesTakesItsValuesAlong) {
  const std::string worn = test_support::ItemData(ItemBase(kArmorModel, kPlayerWire, kPlayerWire, 1));
  const struct {
    const char* name;
    std::string root;
    std::vector<RECORD> records;
    size_t cut = 0;
  } cases[] = {
      {"its data alone", worn, {}},
      {"its data naming bob, four records naming ann",
       test_support::ItemData(ItemBase(kArmorModel, kOtherWire, kOtherWire, 1)),
       {{kArmorWire, worn}, {kArmorWire, worn}, {kArmorWire, worn}, {kArmorWire, worn}}},
      {"its data naming her rover, a record naming ann",
       test_support::ItemData(ItemBase(kArmorModel, kRoverWire, kPlayerWire, 1)),
       {{kArmorWire, worn}}},
      {"its data naming bob, a record naming ann cut short",
       test_support::ItemData(ItemBase(kArmorModel, kOtherWire, kOtherWire, 1)), {{kArmorWire, worn}}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Afresh(&c == cases);
    Region(NewContents(kPlayerWire, {{kArmorWire, worn}}));
    ASSERT_TRUE(Player()->_ready_items.Contains(Id(kArmorWire)));
    ASSERT_EQ(Player()->GetMaxHitPoints(), 150);
    ASSERT_EQ(Player()->firmpoints, 3);
    MESSAGE removal(6);
    removal.U8(1).U16(static_cast<uint16_t>(c.records.size())).Id(kArmorWire).Raw(c.root);
    for (const RECORD& r : c.records) removal.Id(r.id).Raw(r.data);
    std::string message = removal;
    message.resize(message.size() - c.cut);
    for (const char* when : {"once", "again"}) {
      SCOPED_TRACE(when);
      Region(message);
      EXPECT_FALSE(Player()->_ready_items.Contains(Id(kArmorWire)));
      EXPECT_FALSE(Player()->_backpack.Contains(Id(kArmorWire)));
      EXPECT_EQ(Object(Id(kArmorWire)), KV_REFERENCE()) << "out of the world";
      EXPECT_EQ(Player()->GetMaxHitPoints(), 100);
      EXPECT_EQ(Player()->firmpoints, 2);
      EXPECT_EQ(AnnsRover()->GetMaxHitPoints(), 100);
      ExpectEachInOnePlace();
    }
  }
}

// Ann's spare blaster lies in her backpack, and a message 6 removes it, its contents released: its
// data lists as installed on it the camp's loose modifier, a gear lying on the ground, or her rover
// (bad data, but the server's word), or it lists the modifier her record installed on it before the
// message. What the blaster held is released onto the ground where ann stands, resolved, never
// freed with it; the rover stands there again; the same message again changes nothing.
TEST_F(SettledPlacesTest, AnItemAMessageSixRemovesReleasesWhatItHeld) {
  const WIRE_ID gear{OBJECT_TYPE_GEAR, 690};
  const struct {
    const char* name;
    WIRE_ID held;
    std::vector<RECORD> before;
  } cases[] = {
      {"the camp's loose modifier", kLooseModifierWire, {}},
      {"a gear lying on the ground", gear,
       {{gear, test_support::BaseData(ItemBase(kGearModel, kRegionWire, kPlayerWire))}}},
      {"her rover", kRoverWire, {}},
      {"the modifier installed on it before", kInstalledWire,
       {{kInstalledWire, Modifier(kSpareWire, kPlayerWire, 1)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Afresh(&c == cases);
    if (!c.before.empty()) Region(NewContents(kPlayerWire, c.before));
    const KV_JITTER* held = Jitter(c.held);
    ASSERT_NE(held, nullptr);
    const double x = Player()->position.x, y = Player()->position.y;
    MESSAGE removal(6);
    removal.U8(1).U16(0).Id(kSpareWire).Raw(Blaster(kPlayerWire, kPlayerWire, 0, {c.held}));
    for (const char* when : {"once", "again"}) {
      SCOPED_TRACE(when);
      Region(removal);
      EXPECT_EQ(Object(Id(kSpareWire)), KV_REFERENCE()) << "the blaster is out of the world";
      EXPECT_FALSE(Player()->_backpack.Contains(Id(kSpareWire)));
      ASSERT_EQ(Jitter(c.held), held) << "released, not freed";
      EXPECT_EQ(held->GetState(), KV_OBJECT_BASE::kResolved);
      ExpectIn(c.held, kCampId, false);
      EXPECT_TRUE(CurrentRegion()->objects.Contains(Id(c.held)));
      EXPECT_NE(held->body.context, nullptr) << "on the ground, it is filed";
      EXPECT_EQ(held->position.x, x);
      EXPECT_EQ(held->position.y, y);
      EXPECT_EQ(held->mounted, 0);
      EXPECT_EQ(test_support::PlacesFault(*CurrentRegion(), {Id(c.held), kPlayer, Id(kRoverWire)}), "");
    }
  }
}

// A root whose dismantle has begun (37) is removed by a message 6, its contents released: ann's
// rover, the record of her spare blaster installing the blaster on it, or her rover yard, the
// record of her rover kit storing the kit (neither root's data lists it). The root takes what its records
// put in it though its dismantle runs (its Destroy ends it) and throws it out onto the ground: the
// blaster leaves her backpack, the kit lands beside the yard. The same message again changes
// nothing, though the first Destroy left the root ready.
TEST_F(SettledPlacesTest, ARootWhoseDismantleHasBegunTakesWhatItsRecordsNameAsItIsRemoved) {
  const struct {
    const char* name;
    WIRE_ID root, held;
    std::string data;
    RECORD record;
  } cases[] = {
      {"her rover installs her spare blaster", kRoverWire, kSpareWire, RoverWith({}, {}),
       {kSpareWire, Blaster(kRoverWire, kPlayerWire, 1)}},
      {"her rover yard stores her rover kit", kYardWire, kRoverKitWire, Yard({}),
       {kRoverKitWire, Rover(kYardWire, kPlayerWire, 0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Afresh(&c == cases);
    KV_JITTER* root = Jitter(c.root);
    Region(MESSAGE(37).U16(0).Id(c.root).Raw(c.data));
    ASSERT_LT(root->buildTimer, 0.0f) << "its dismantle has begun";
    MESSAGE removal(6);
    removal.U8(1).U16(1).Id(c.root).Raw(c.data).Id(c.record.id).Raw(c.record.data);
    VECTOR4D landed;
    for (const char* when : {"once", "again"}) {
      SCOPED_TRACE(when);
      Region(removal);
      EXPECT_FALSE(root->IsBuilt()) << "a kit";
      ExpectIn(c.root, kCampId, false);
      ExpectIn(c.held, kCampId, false);
      EXPECT_TRUE(CurrentRegion()->objects.Contains(Id(c.held)));
      EXPECT_FALSE(Player()->_backpack.Contains(Id(c.held)));
      const KV_JITTER* held = Jitter(c.held);
      EXPECT_EQ(held->position.x, root->position.x) << "thrown out where the root stands";
      if (std::string(when) == "once") landed = held->position;
      EXPECT_EQ(held->position.y, landed.y);
      ExpectEachInOnePlace();
    }
  }
}

// A rover new to the client comes back from another region (106): its record names the region it
// came from, or ann (who takes no built rover), and lists a gear in its cargo and plating
// installed, whose records name the rover. It stands on the camp's ground with the gear in its
// cargo and the plating installed and mounted (105 hit points and 3 firm points), the first time
// and when the same message comes again.
TEST_F(SettledPlacesTest, ARoverBackFromAnotherRegionKeepsItsCargo) {
  const WIRE_ID rover{OBJECT_TYPE_ROVER, 330}, gear{OBJECT_TYPE_GEAR, 691};
  for (const WIRE_ID& named : {WIRE_ID{OBJECT_TYPE_REGION, kCamp + 1}, kPlayerWire}) {
    SCOPED_TRACE(ToString(Id(named)));
    Afresh(named.type == OBJECT_TYPE_REGION);
    ROVER_DATA back;
    back.base = ItemBase(kRoverModel, named, kPlayerWire);
    back.base.position[0] = 5000;
    back.contained = {gear};
    back.embedded = {kPlatingWire};
    MESSAGE returned(106);
    returned.U16(2).Id(rover).Raw(back.Bytes());
    returned.Id(gear).Raw(test_support::BaseData(ItemBase(kGearModel, rover, kPlayerWire)));
    returned.Id(kPlatingWire).Raw(Plating(rover, 1));
    for (const char* when : {"once", "again"}) {
      SCOPED_TRACE(when);
      Region(returned);
      auto* unit = ObjectOf<KV_ROVER>(Id(rover));
      ASSERT_NE(unit, nullptr);
      ExpectIn(rover, kCampId, false);
      EXPECT_TRUE(CurrentRegion()->objects.Contains(Id(rover)));
      EXPECT_NE(unit->body.context, nullptr);
      ExpectIn(gear, Id(rover), false);
      EXPECT_TRUE(unit->containedItems.Contains(Id(gear)));
      ExpectIn(kPlatingWire, Id(rover), true);
      EXPECT_EQ(Jitter(kPlatingWire)->mounted, 1);
      EXPECT_EQ(unit->GetMaxHitPoints(), 105);
      EXPECT_EQ(unit->firmpoints, 3);
      EXPECT_EQ(test_support::PlacesFault(*CurrentRegion(), {Id(rover), Id(gear), Id(kPlatingWire)}), "");
    }
  }
}

// Ann's rover carries a built silo with 300 units of transium and lies stored in her rover yard.
// The camp's data tree comes: the yard's record stores nothing, the rover's record names ann (who
// takes no built rover) and lists the silo in its cargo, the silo's record names the rover and bob
// as its owner, and the region lists the silo on the ground. The rover goes with the message, but
// takes along nothing another word places elsewhere: the silo stands on the ground, bob's as its
// record names, with its 300 units in the camp's total, the first time and when the tree comes
// again.
TEST_F(SettledPlacesTest, AHolderThatGoesWithTheMessageTakesNothingAnotherWordPlacesElsewhere) {
  BUILDING_DATA silo;
  silo.base = ItemBase(kSiloModel, kRoverWire, kOtherWire);
  silo.base.position[0] = 20000;
  silo.base.position[1] = -20000;
  silo.transium = 300;
  Region(NewContents(kPlayerWire, {{kRoverWire, RoverWith({kSiloWire}, {})}, {kSiloWire, silo.Bytes()}}));
  Region(NewContents(kPlayerWire, {{kYardWire, Yard({kRoverWire})}}));
  ExpectIn(kRoverWire, Id(kYardWire), false);
  ExpectIn(kSiloWire, Id(kRoverWire), false);
  ASSERT_EQ(CurrentRegion()->stored_transium, 0u);

  TREE tree = camp_;
  std::erase_if(tree.region.objects, [](const WIRE_ID& id) { return id.number == kRoverWire.number; });
  tree.region.objects.push_back(kSiloWire);
  for (RECORD& record : tree.first) {
    if (record.id.number != kRoverWire.number) continue;
    ROVER_DATA rover;
    rover.base = ItemBase(kRoverModel, kPlayerWire, kPlayerWire);
    rover.contained = {kSiloWire};
    record.data = rover.Bytes();
  }
  tree.first.push_back({kSiloWire, silo.Bytes()});
  for (const char* when : {"once", "again"}) {
    SCOPED_TRACE(when);
    Region(tree.Bytes());
    KV_BUILDING* standing = Building(kSiloWire);
    ASSERT_NE(standing, nullptr);
    ExpectIn(kSiloWire, kCampId, false);
    EXPECT_TRUE(CurrentRegion()->objects.Contains(Id(kSiloWire)));
    EXPECT_EQ(standing->GetOwnerId(), kOtherGhost) << "bob, as its record names";
    EXPECT_EQ(standing->GetTransium(), 300);
    EXPECT_EQ(CurrentRegion()->stored_transium, 300u);
    EXPECT_TRUE(standing->_squares_held);
    EXPECT_TRUE(Building(kYardWire)->_contents.IsEmpty());
    EXPECT_EQ(test_support::PlacesFault(*CurrentRegion(), {Id(kSiloWire), Id(kYardWire), kPlayer}), "");
  }
}

// Ann's record lists plating among her ready items (the server's word, though plating is for
// rovers): it is mounted on her, 105 hit points and 3 firm points. She puts it back (26), her
// backpack holding nothing else, so that it takes it: it leaves her values, 100 and 2 again.
TEST_F(SettledPlacesTest, AModifierTheAvatarWoreLeavesHerValuesAsSheTakesItOff) {
  AVATAR_DATA ann = camp_.player;
  ann.transium = 0;
  ann.backpack.clear();
  ann.extra_objects.clear();
  ann.ready_items = {kWeaponWire, kPlatingWire};
  Region(NewContents(kPlayerWire, {{kPlayerWire, ann.Bytes()}, {kPlatingWire, Plating(kPlayerWire, 1)}}));
  ASSERT_TRUE(Player()->_ready_items.Contains(Id(kPlatingWire)));
  ASSERT_EQ(Player()->GetMaxHitPoints(), 105);
  ASSERT_EQ(Player()->firmpoints, 3);

  Region(MESSAGE(26).U8(0).Id(kPlayerWire).Id(kPlatingWire));
  ExpectIn(kPlatingWire, Player()->GetId(), false);
  EXPECT_EQ(Player()->GetMaxHitPoints(), 100);
  EXPECT_EQ(Player()->firmpoints, 2);
  EXPECT_EQ(Jitter(kPlatingWire)->mounted, 0);
}

// A pick-up reply (8) whose picker is neither an avatar nor a rover (ann's warehouse, her blaster
// lying in the camp, her warehouse kit) changes nothing: ann's spare blaster stays in her backpack.
TEST_F(SettledPlacesTest, APickUpByAPickerOfAnotherTypeChangesNothing) {
  for (const WIRE_ID& picker : {kStoreWire, kOwnLooseWire, kKitWire}) {
    SCOPED_TRACE(ToString(Id(picker)));
    Region(MESSAGE(8).Id(picker).Id(kSpareWire).U8(0));
    ExpectIn(kSpareWire, kPlayer, false);
    EXPECT_TRUE(Player()->_backpack.Contains(Id(kSpareWire)));
    EXPECT_EQ(Count("PlayEffect 70"), 0);
    ExpectEachInOnePlace();
  }
}

// Ann's spare blaster's records in one message name first another holder (a building the client
// does not have, her rover, which carries nothing, or bob), then the camp's ground: the last word
// puts it on the ground, with its collision body, in a message 6 as in a message 124.
TEST_F(SettledPlacesTest, AnObjectsLastRecordIsTheServersWordAboutIt) {
  const WIRE_ID unknown{OBJECT_TYPE_BUILDING, 1999};
  for (const WIRE_ID& first : {unknown, kRoverWire, kOtherWire}) {
    for (const bool six : {true, false}) {
      SCOPED_TRACE(ToString(Id(first)) + (six ? ", message 6" : ", message 124"));
      Afresh(first.number == unknown.number && six);
      const std::vector<RECORD> records{{kSpareWire, Blaster(first, kPlayerWire)},
                                        {kSpareWire, Blaster(kRegionWire, kPlayerWire)}};
      Region(six ? Released(records) : NewContents(kPlayerWire, records));
      ExpectIn(kSpareWire, kCampId, false);
      EXPECT_TRUE(CurrentRegion()->objects.Contains(Id(kSpareWire)));
      EXPECT_NE(Jitter(kSpareWire)->body.context, nullptr) << "on the ground, it is filed";
      EXPECT_FALSE(Player()->_backpack.Contains(Id(kSpareWire)));
      ExpectEachInOnePlace();
    }
  }
}

// A record names a holder that does not take the object, while a holder's list of the same message
// names it: the list is the server's word that takes it, and the object lies there alone. Ann's
// spare blaster, its record naming a rover the client does not have, her rover's record listing it
// in its cargo; her rover kit, its record naming her rover as the holder it is installed on
// (nothing installs a rover), her rover yard's record listing it among what it stores. In either
// order of the records.
TEST_F(SettledPlacesTest, AListTakesWhatTheHolderItsRecordNamesDoesNot) {
  const struct {
    const char* name;
    RECORD record, list;
    WIRE_ID object;
    KV_OBJECT_ID holder;
    std::function<const KV_SET*()> set;
  } cases[] = {
      {"ann's spare blaster", {kSpareWire, Blaster({OBJECT_TYPE_ROVER, 999}, kPlayerWire)},
       {kRoverWire, RoverWith({kSpareWire}, {})}, kSpareWire, Id(kRoverWire),
       [this]() -> const KV_SET* { return &AnnsRover()->containedItems; }},
      {"ann's rover kit", {kRoverKitWire, [] {
         ROVER_DATA kit;
         kit.base = ItemBase(kRoverModel, kRoverWire, kPlayerWire, 1);
         kit.base.built = 0;
         return kit.Bytes();
       }()},
       {kYardWire, Yard({kRoverKitWire})}, kRoverKitWire, Id(kYardWire),
       [this]() -> const KV_SET* { return &Building(kYardWire)->_contents; }},
  };
  for (const auto& c : cases) {
    for (const bool record_first : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (record_first ? ", its record first" : ", the list first"));
      Afresh(&c == cases && record_first);
      Region(NewContents(kPlayerWire, record_first ? std::vector<RECORD>{c.record, c.list}
                                                   : std::vector<RECORD>{c.list, c.record}));
      ExpectIn(c.object, c.holder, false);
      EXPECT_TRUE(c.set()->Contains(Id(c.object)));
      EXPECT_FALSE(Player()->_backpack.Contains(Id(c.object)));
      EXPECT_FALSE(CurrentRegion()->objects.Contains(Id(c.object)));
      ExpectEachInOnePlace();
    }
  }
}

// The camp's data tree again: the region lists ann's blaster on the ground while the blaster's own
// record names another region, or a holder the client does not have: it lies on the ground with the
// camp as its container, and a dismantle of it asks for one of an object of the region (37).
TEST_F(SettledPlacesTest, AnObjectTheRegionListsLiesOnTheGroundWithTheCampAsItsContainer) {
  for (const WIRE_ID& named : {WIRE_ID{OBJECT_TYPE_REGION, kCamp + 1}, WIRE_ID{OBJECT_TYPE_ROVER, 999}}) {
    SCOPED_TRACE(ToString(Id(named)));
    Afresh(named.type == OBJECT_TYPE_REGION);
    TREE tree = camp_;
    for (RECORD& record : tree.first)
      if (record.id.number == kOwnLooseWire.number) record.data = Blaster(named, kPlayerWire, 0, {kInstalledWire});
    Region(tree.Bytes());
    ExpectIn(kOwnLooseWire, kCampId, false);
    ExpectEachInOnePlace();
    region_->sent.clear();
    SIMULATION::Dismantle(Object(Id(kOwnLooseWire)));
    EXPECT_EQ(Sent(*region_), std::vector<std::string>{MESSAGE(37).Id(kPlayerWire).Id(kOwnLooseWire)});
  }
}

// Her warehouse kit lies stored in her warehouse (its record alone, 124, lists it), and the camp's
// data tree comes again: the warehouse's record there lists only its blaster, the region lists the
// kit on the ground, and the kit's own record names a holder that cannot take it (the kit itself,
// or her rover kit, whose record names the warehouse kit: a ring). The region's list is the word
// that places it: the kit stands on the ground, and the same tree again changes nothing.
TEST_F(SettledPlacesTest, AnObjectItsStoreLeavesOutAndItsRecordCannotPlaceLiesWhereTheRegionListsIt) {
  for (const WIRE_ID& named : {kKitWire, kRoverKitWire}) {
    SCOPED_TRACE(ToString(Id(named)));
    Afresh(named.number == kKitWire.number);
    Region(NewContents(kPlayerWire, {{kStoreWire, StoreWith({kStoredWire, kKitWire}, {})}}));
    ExpectIn(kKitWire, Id(kStoreWire), false);
    TREE tree = camp_;
    for (RECORD& record : tree.first) {
      if (record.id.number == kKitWire.number) record.data = Kit(named, kPlayerWire);
      if (record.id.number == kRoverKitWire.number && named.number == kRoverKitWire.number) {
        ROVER_DATA kit;
        kit.base = ItemBase(kRoverModel, kKitWire, kPlayerWire);
        kit.base.built = 0;
        record.data = kit.Bytes();
      }
    }
    for (int round = 0; round < 2; ++round) {
      Region(tree.Bytes());
      ExpectIn(kKitWire, kCampId, false);
      ExpectIn(kRoverKitWire, kCampId, false);
      EXPECT_FALSE(Building(kStoreWire)->_contents.Contains(Id(kKitWire)));
      ExpectEachInOnePlace();
    }
  }
}

// Ann's rover, carrying her warehouse kit, lies stored in her rover yard, and the camp's data tree
// comes again: the yard's record there stores nothing, the region does not list the rover, and the
// rover's own record names a holder that cannot take it (the rover itself, or her rover kit, whose
// record names the rover: a ring), and in one case the warehouse kit it carries lists the rover as
// installed in it (the kit lying in the rover, it cannot take it). Its own record keeps the rover
// the server's: it stands on the ground with what it carries, and the same tree again changes
// nothing. (It went with the message, and the same tree again brought it back new.)
TEST_F(SettledPlacesTest, AnObjectItsStoreLeavesOutWhoseRecordFindsItNoPlaceStandsOnTheGround) {
  struct CASE {
    WIRE_ID named;
    bool kit_lists_rover;
  };
  for (const CASE& c : {CASE{kRoverWire, false}, CASE{kRoverKitWire, false}, CASE{kRoverWire, true}}) {
    const WIRE_ID& named = c.named;
    SCOPED_TRACE(ToString(Id(named)) + (c.kit_lists_rover ? ", the kit listing the rover" : ""));
    Afresh(named.number == kRoverWire.number && !c.kit_lists_rover);
    Region(NewContents(kPlayerWire, {{kRoverWire, RoverWith({kKitWire}, {})}}));
    Region(NewContents(kPlayerWire, {{kYardWire, Yard({kRoverWire})}}));
    ExpectIn(kRoverWire, Id(kYardWire), false);
    ExpectIn(kKitWire, Id(kRoverWire), false);
    TREE tree = camp_;
    // The rover's list is the one word about the kit.
    const auto rover_or_kit = [](const auto& id) { return id.number == kRoverWire.number || id.number == kKitWire.number; };
    std::erase_if(tree.region.objects, rover_or_kit);
    std::erase_if(tree.first, [&](const RECORD& record) { return record.id.number == kKitWire.number; });
    if (c.kit_lists_rover) tree.first.push_back({kKitWire, StoreWith({}, {kRoverWire}, kRoverWire, 0)});
    for (RECORD& record : tree.first) {
      ROVER_DATA rover;
      rover.base = ItemBase(kRoverModel, kRegionWire, kPlayerWire);
      if (record.id.number == kRoverWire.number) {
        rover.base.container = named;
        rover.contained = {kKitWire};
        record.data = rover.Bytes();
      }
      if (record.id.number == kRoverKitWire.number && named.number == kRoverKitWire.number) {
        rover.base.container = kRoverWire;
        rover.base.built = 0;
        record.data = rover.Bytes();
      }
    }
    for (int round = 0; round < 2; ++round) {
      Region(tree.Bytes());
      ExpectIn(kRoverWire, kCampId, false);
      ExpectIn(kKitWire, Id(kRoverWire), false);
      EXPECT_TRUE(Building(kYardWire)->_contents.IsEmpty());
      ExpectEachInOnePlace();
    }
  }
}

// A record (124) that puts a blaster on the camp's ground naming ann as its owner, sent three
// times. New to the client, the blaster resolves there and is the camp's, as a weapon resolving on
// the ground is; each record after names its owner: hers. From her backpack it stays hers. Either
// way she may then dismantle it (37).
TEST_F(SettledPlacesTest, AWeaponOnTheGroundIsTheCampsAsItResolvesAndTheOwnersItsLaterRecordsName) {
  const struct {
    WIRE_ID blaster;
    bool resolves;
  } cases[] = {{{OBJECT_TYPE_WEAPON, 609}, true}, {kSpareWire, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ToString(Id(c.blaster)));
    const std::string message = NewContents(kPlayerWire, {{c.blaster, Blaster(kRegionWire, kPlayerWire)}});
    for (int round = 0; round < 3; ++round) {
      Region(message);
      ExpectIn(c.blaster, kCampId, false);
      EXPECT_EQ(Jitter(c.blaster)->GetOwnerId(), c.resolves && round == 0 ? kCampId : Player()->GetId());
      ExpectEachInOnePlace();
    }
    region_->sent.clear();
    SIMULATION::Dismantle(Object(Id(c.blaster)));
    EXPECT_EQ(Sent(*region_), std::vector<std::string>{MESSAGE(37).Id(kPlayerWire).Id(c.blaster)});
  }
}

// Ann's rover lies stored in her rover yard; a message (124) puts the rover on the ground with its
// record listing the yard in its cargo. The yard holds the rover as the list is read, but not once
// the rover has left it: the list takes it, the yard giving back its squares, and the same message
// again changes nothing.
TEST_F(SettledPlacesTest, AListNamingWhatHoldsItsHolderTakesItOnceTheHolderHasLeft) {
  Region(NewContents(kPlayerWire, {{kYardWire, Yard({kRoverWire})}}));
  ExpectIn(kRoverWire, Id(kYardWire), false);
  const BUILDING_MASK site = Building(kYardWire)->_building_mask;
  const std::string message = NewContents(kPlayerWire, {{kRoverWire, RoverWith({kYardWire}, {})}});
  for (int round = 0; round < 2; ++round) {
    Region(message);
    ExpectIn(kRoverWire, kCampId, false);
    ExpectIn(kYardWire, Id(kRoverWire), false);
    EXPECT_TRUE(SiteFree(site));
    ExpectEachInOnePlace();
  }
}

// A blaster new to the client whose record names a holder that does not take it (the camp's loose
// blaster, as the host it is installed on) lists the modifier installed on ann's blaster in the
// camp as installed on it: the new blaster finds no place and goes with the message, and its list
// takes nothing along: the modifier stays on her blaster, in a message 124 as in a message 6.
TEST_F(SettledPlacesTest, AHolderThatGoesWithTheMessageTakesNothingByItsList) {
  const WIRE_ID fresh{OBJECT_TYPE_WEAPON, 611};
  const RECORD record{fresh, Blaster(kLooseWire, kPlayerWire, 1, {kInstalledWire})};
  for (const bool released : {false, true}) {
    SCOPED_TRACE(released ? "6" : "124");
    Afresh(!released);
    Region(released ? Released({record}) : NewContents(kPlayerWire, {record}));
    ExpectIn(kInstalledWire, Id(kOwnLooseWire), true);
    ExpectEachInOnePlace();
  }
}

// A record naming a holder that does not take ann's spare blaster (her rover, which carries
// nothing), in a message cut short after it: the blaster is back in her backpack, with no collision
// body filed.
TEST_F(SettledPlacesTest, AnObjectTakenBackAfterACutMessageCollidesNowhere) {
  std::string cut = NewContents(kPlayerWire, {{kSpareWire, Blaster(kRoverWire, kPlayerWire)},
                                              {kLooseWire, Blaster(kRegionWire, kRegionWire)}});
  cut.resize(cut.size() - 20);
  Region(cut);
  ExpectIn(kSpareWire, kPlayer, false);
  EXPECT_TRUE(Player()->_backpack.Contains(Id(kSpareWire)));
  EXPECT_EQ(Jitter(kSpareWire)->body.context, nullptr);
  ExpectEachInOnePlace();
}

// Built buildings hold their squares of the grid, their collision body and the nerve-center role
// exactly while they stand on the ground, by whichever word puts them there or takes them off: a
// nerve center new to the client whose record names the camp's ground stands there with the role;
// a silo the camp's data tree lists, sent twice, holds its squares once; a warehouse bob's
// backpack lists stands on its squares once the region lists it. Taken into bob's backpack as
// kits, each gives all of it back: its site is free again.
TEST_F(SettledPlacesTest, ABuildingHoldsItsSquaresBodyAndRoleExactlyWhileItStandsOnTheGround) {
  const WIRE_ID carried{OBJECT_TYPE_BUILDING, 317};
  TREE tree = TreeWithSilo(1, 0);
  tree.other.backpack = {carried};
  tree.first.push_back({carried, BuildingRecord(kWarehouseModel, kOtherWire, 1, 0, -20000)});
  Region(tree.Bytes());
  Region(tree.Bytes());
  Region(NewContents(kPlayerWire, {{kNerveCenterWire, BuildingRecord(kNerveCenterModel, kRegionWire, 1, 0, 0)}}));
  KV_BUILDING* center = Building(kNerveCenterWire);
  KV_BUILDING* silo = Building(kSiloWire);
  KV_BUILDING* warehouse = Building(carried);
  ASSERT_NE(center, nullptr);
  ASSERT_NE(silo, nullptr);
  ASSERT_NE(warehouse, nullptr);
  EXPECT_EQ(CurrentRegion()->nerve_center.Get(), center);
  for (KV_BUILDING* standing : {center, silo}) {
    EXPECT_TRUE(CurrentRegion()->objects.Contains(standing->GetId()));
    EXPECT_NE(standing->body.context, nullptr);
    EXPECT_FALSE(SiteFree(standing->_building_mask)) << "its squares are marked";
  }
  EXPECT_TRUE(Bob()->_backpack.Contains(Id(carried)));
  EXPECT_EQ(warehouse->body.context, nullptr);
  ExpectEachInOnePlace();

  // The region's list alone, its record not sent again.
  tree.other.backpack.clear();
  tree.region.objects.push_back(carried);
  tree.first.pop_back();
  Region(tree.Bytes());
  ExpectIn(carried, kCampId, false);
  EXPECT_NE(warehouse->body.context, nullptr);
  EXPECT_FALSE(SiteFree(warehouse->_building_mask));
  ExpectEachInOnePlace();

  for (KV_BUILDING* standing : {center, silo, warehouse}) {
    const BUILDING_MASK site = standing->_building_mask;
    const WIRE_ID id{OBJECT_TYPE_BUILDING, standing->GetId().number};
    Region(NewContents(kOtherWire, {{id, BuildingRecord(standing->GetModelId(), kOtherWire, 0, 0, standing->position.x)}}));
    ExpectIn(id, kOtherGhost, false);
    EXPECT_EQ(standing->body.context, nullptr);
    EXPECT_TRUE(SiteFree(site)) << ToString(standing->GetId()) << " gave its squares back once";
    ExpectEachInOnePlace();
  }
  EXPECT_EQ(CurrentRegion()->nerve_center.Get(), nullptr);
}

// A record that turns a building standing on the ground into a kit or a kit into a building, with
// no move: a silo of the camp's tree comes as a kit, then built (it takes its squares, its body and
// its stock joins the camp's total), then as a kit again (it gives them back), by the camp's tree
// or by new contents (124), each sent twice.
TEST_F(SettledPlacesTest, ARecordThatBuildsOrUnbuildsAStandingBuildingMovesItsSquaresAlong) {
  for (const bool by_tree : {true, false}) {
    SCOPED_TRACE(by_tree ? "the camp's tree" : "new contents");
    Afresh(by_tree);
    TREE tree = TreeWithSilo(0, 500);
    Region(tree.Bytes());
    KV_BUILDING* silo = Building(kSiloWire);
    ASSERT_NE(silo, nullptr);
    for (const uint8_t built : {1, 0}) {
      SCOPED_TRACE(built ? "built" : "a kit");
      tree.first.back().data = BuildingRecord(kSiloModel, kRegionWire, built, 500, 20000);
      const std::string message = by_tree ? tree.Bytes() : NewContents(kPlayerWire, {tree.first.back()});
      for (int round = 0; round < 2; ++round) {
        Region(message);
        ASSERT_EQ(silo, Building(kSiloWire));
        ExpectIn(kSiloWire, kCampId, false);
        EXPECT_EQ(SiteFree(silo->_building_mask), !built);
        EXPECT_EQ(CurrentRegion()->stored_transium, built ? 500u : 0u);
        EXPECT_NE(silo->body.context, nullptr);
        ExpectEachInOnePlace();
      }
    }
  }
}

// A silo standing on its squares in the camp whose record, by the camp's tree or by new contents
// (124), each sent twice, puts it on another square, or turns it a quarter where it stands: it gives
// back the squares it stood on and stands on those of its new place, with its collision body
// there; nothing is left marked where it stood.
TEST_F(SettledPlacesTest, ARecordThatMovesOrTurnsAStandingBuildingMovesItsSquaresAlong) {
  struct CASE {
    const char* name;
    float x;
    uint8_t direction;
  };
  for (const bool by_tree : {true, false}) {
    for (const CASE& c : {CASE{"moved", 0, 0}, CASE{"turned", 20000, 1}}) {
      SCOPED_TRACE(std::string(by_tree ? "the camp's tree, " : "new contents, ") + c.name);
      Afresh(by_tree);
      TREE tree = TreeWithSilo(1, 0);
      Region(tree.Bytes());
      KV_BUILDING* silo = Building(kSiloWire);
      ASSERT_NE(silo, nullptr);
      const BUILDING_MASK old_site = silo->_building_mask;
      ASSERT_FALSE(SiteFree(old_site));
      BUILDING_DATA moved;
      moved.base = ItemBase(kSiloModel, kRegionWire, kPlayerWire);
      moved.base.position[0] = c.x;
      moved.base.position[1] = -20000;
      moved.direction = c.direction;
      tree.first.back().data = moved.Bytes();
      const std::string message = by_tree ? tree.Bytes() : NewContents(kPlayerWire, {tree.first.back()});
      for (int round = 0; round < 2; ++round) {
        Region(message);
        ASSERT_EQ(silo, Building(kSiloWire));
        ExpectIn(kSiloWire, kCampId, false);
        ExpectStandingAt(*silo, GRID::PointToSquare(VECTOR4D(c.x, -20000, 0, 1)), c.direction);
        ExpectEachInOnePlace();
      }
      // Taken away, it leaves the grid as it found it: its old site was given back as it moved.
      Region(NewContents(kOtherWire, {{kSiloWire, BuildingRecord(kSiloModel, kOtherWire, 0, 0, c.x)}}));
      EXPECT_TRUE(SiteFree(old_site)) << "where it stood";
      EXPECT_TRUE(SiteFree(silo->_building_mask)) << "where it moved";
    }
  }
}

// Ann's warehouse standing on its squares, and a message (124) carrying two records of it: the
// first names ann as its holder (who carries no built warehouse: it stays on the ground), at its
// place or already at the new one; the second puts it on another square of the camp's ground, or
// turns it a quarter where it stands. Once and again, it stands on the squares of the place the
// second record gives it, with its body there, and nothing is left marked where it stood.
TEST_F(SettledPlacesTest, ABuildingsSecondRecordOfAMessageMovesItsSquaresAlong) {
  const auto record = [](const WIRE_ID& holder, float x, uint8_t direction) {
    BUILDING_DATA store;
    store.base = ItemBase(kWarehouseModel, holder, kPlayerWire);
    store.base.position[0] = x;
    store.contents = {kStoredWire};
    store.direction = direction;
    return store.Bytes();
  };
  struct CASE {
    const char* name;
    float x;
    uint8_t direction;
    bool first_there;  // the first record names the new place already
  };
  const CASE cases[] = {{"moved", -30000, 0, false},
                        {"moved, the first record there already", -30000, 0, true},
                        {"turned", -10000, 1, false},
                        {"turned, the first record so already", -10000, 1, true}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    Afresh(&c == cases);
    KV_BUILDING* store = Building(kStoreWire);
    const BUILDING_MASK old_site = store->_building_mask;
    ASSERT_FALSE(SiteFree(old_site));
    const std::string message =
        NewContents(kPlayerWire, {{kStoreWire, c.first_there ? record(kPlayerWire, c.x, c.direction)
                                                             : record(kPlayerWire, -10000, 0)},
                                  {kStoreWire, record(kRegionWire, c.x, c.direction)}});
    for (int round = 0; round < 2; ++round) {
      Region(message);
      ASSERT_EQ(store, Building(kStoreWire));
      ExpectIn(kStoreWire, kCampId, false);
      const GRID_SQUARE square = GRID::PointToSquare(VECTOR4D(c.x, 0, 0, 1));
      EXPECT_EQ(GRID::PointToSquare(store->position), square);
      ExpectStandingAt(*store, square, c.direction);
      ExpectIn(kStoredWire, Id(kStoreWire), false);
    }
    // Taken away, it leaves the grid as it found it: its old site was given back as it moved.
    Region(NewContents(kOtherWire, {{kStoreWire, BuildingRecord(kWarehouseModel, kOtherWire, 0, 0, c.x)}}));
    EXPECT_TRUE(SiteFree(old_site)) << "where it stood";
    EXPECT_TRUE(SiteFree(store->_building_mask)) << "where it moved";
  }
}

// A placement notice (40) that is no relocation, for ann's warehouse, which stands built: the
// building cannot be built again, so it stays where it stands, turned as it was, its mask naming
// the squares it holds, and the reported site stays free; the notice again changes nothing. Taken
// away, it gives back the squares it stood on. (It took the reported place and mask while its old
// squares stayed marked: taken away, it cleared squares it never marked and left its own blocked.)
TEST_F(SettledPlacesTest, APlacementNoticeForAStandingBuildingLeavesItWhereItStands) {
  KV_BUILDING* store = Building(kStoreWire);
  const BUILDING_MASK old_site = store->_building_mask;
  const VECTOR4D stood = store->position;
  const VECTOR4D reported(-30000, 20000, 0, 1);
  const BUILDING_MASK new_site = SiteAt(*store, reported);
  ASSERT_TRUE(SiteFree(new_site));
  const std::string notice = MESSAGE(40)
                                 .Id(kStoreWire)
                                 .F32(static_cast<float>(reported.x))
                                 .F32(static_cast<float>(reported.y))
                                 .F32(0)
                                 .U8(1)
                                 .U8(0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Region(notice);
    EXPECT_EQ(store->position.x, stood.x);
    EXPECT_EQ(store->position.y, stood.y);
    EXPECT_EQ(store->_direction, 0);
    EXPECT_EQ(store->_building_mask.row, old_site.row);
    EXPECT_EQ(store->_building_mask.column, old_site.column);
    EXPECT_EQ(store->_building_mask.orientation, old_site.orientation);
    EXPECT_TRUE(store->_squares_held);
    EXPECT_FALSE(SiteFree(old_site));
    EXPECT_TRUE(SiteFree(new_site));
    ExpectEachInOnePlace();
  }
  Region(NewContents(kOtherWire, {{kStoreWire, BuildingRecord(kWarehouseModel, kOtherWire, 0, 0, -10000)}}));
  EXPECT_TRUE(SiteFree(old_site)) << "where it stood";
  EXPECT_TRUE(SiteFree(new_site));
}

// The server's data stands two silos on one site: the first to stand holds its squares, the other
// stands without them. Once the first leaves the ground (taken into bob's backpack as a kit),
// becomes a kit where it stands by its record, or its dismantle completes (24), the other takes the
// site: it is marked while it stands. The other's own dismantle completing first clears nothing of
// the first's site. The site is free once both have gone.
TEST_F(SettledPlacesTest, ABuildingStandingWithoutItsSquaresTakesThemOnceTheSiteIsFree) {
  const WIRE_ID second{OBJECT_TYPE_BUILDING, 318};
  enum class WAY { kTaken, kKitByRecord, kDismantled, kOtherDismantled };
  const struct {
    const char* name;
    WAY way;
  } ways[] = {{"taken into a backpack", WAY::kTaken},
              {"a kit where it stands", WAY::kKitByRecord},
              {"its dismantle completes", WAY::kDismantled},
              {"the other's dismantle completes first", WAY::kOtherDismantled}};
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    Afresh(true);
    TREE tree = TreeWithSilo(1, 0);
    tree.region.objects.push_back(second);
    tree.first.push_back(TreeWithSilo(1, 0, second).first.back());
    Region(tree.Bytes());
    KV_BUILDING* first = Building(kSiloWire);
    KV_BUILDING* other = Building(second);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(first->_squares_held, other->_squares_held) << "one site, one holder";
    KV_BUILDING* holding = first->_squares_held ? first : other;
    KV_BUILDING* waiting = holding == first ? other : first;
    WIRE_ID holding_id{OBJECT_TYPE_BUILDING, holding->GetId().number};
    WIRE_ID waiting_id{OBJECT_TYPE_BUILDING, waiting->GetId().number};
    const BUILDING_MASK site = holding->_building_mask;
    switch (w.way) {
      case WAY::kTaken:
      case WAY::kKitByRecord: {
        const bool taken = w.way == WAY::kTaken;
        Region(NewContents(kOtherWire, {{holding_id, BuildingRecord(kSiloModel, taken ? kOtherWire : kRegionWire, 0, 0, 20000)}}));
        ExpectIn(holding_id, taken ? kOtherGhost : kCampId, false);
        break;
      }
      case WAY::kDismantled:
        Region(MESSAGE(24).Id(holding_id));
        break;
      case WAY::kOtherDismantled:
        Region(MESSAGE(24).Id(waiting_id));
        EXPECT_EQ(waiting->built_in, 0);
        EXPECT_TRUE(holding->_squares_held);
        EXPECT_FALSE(SiteFree(site)) << "the first keeps its squares";
        std::swap(holding, waiting);
        std::swap(holding_id, waiting_id);
        break;
    }
    if (w.way != WAY::kOtherDismantled) {
      EXPECT_EQ(holding->built_in, 0);
      EXPECT_FALSE(holding->_squares_held);
      EXPECT_TRUE(waiting->_squares_held) << "the site is free: the other silo takes it";
      EXPECT_FALSE(SiteFree(site));
    }
    ExpectEachInOnePlace();
    Region(NewContents(kOtherWire, {{waiting_id, BuildingRecord(kSiloModel, kOtherWire, 0, 0, 20000)}}));
    Region(NewContents(kOtherWire, {{holding_id, BuildingRecord(kSiloModel, kOtherWire, 0, 0, 20000)}}));
    EXPECT_TRUE(SiteFree(site)) << "both gone";
  }

  // The silo standing without its squares is relocated (40, then 24 as the move ends): it clears
  // nothing of the site the other holds, and holds its new one.
  Afresh(true);
  TREE tree = TreeWithSilo(1, 0);
  tree.region.objects.push_back(second);
  tree.first.push_back(TreeWithSilo(1, 0, second).first.back());
  Region(tree.Bytes());
  KV_BUILDING* holding = Building(kSiloWire)->_squares_held ? Building(kSiloWire) : Building(second);
  KV_BUILDING* waiting = holding == Building(kSiloWire) ? Building(second) : Building(kSiloWire);
  ASSERT_FALSE(waiting->_squares_held);
  const BUILDING_MASK site = holding->_building_mask;
  const VECTOR4D target(0.0, -20000.0, 0.0, 1.0);
  const WIRE_ID waiting_id{OBJECT_TYPE_BUILDING, waiting->GetId().number};
  Region(MESSAGE(40).Id(waiting_id).F32(static_cast<float>(target.x)).F32(static_cast<float>(target.y)).F32(0).U8(1).U8(1));
  ASSERT_EQ(waiting->_relocating, 1);
  Region(MESSAGE(24).Id(waiting_id));
  EXPECT_TRUE(holding->_squares_held);
  EXPECT_FALSE(SiteFree(site)) << "the other's site stays marked";
  EXPECT_TRUE(waiting->_squares_held);
  EXPECT_FALSE(SiteFree(SiteAt(*waiting, target))) << "the moved silo holds its new site";
  ExpectEachInOnePlace();
}

// A built silo with 500 units of transium (10 units of load), which ann's backpack or her rover's
// cargo lists, is dropped (27): it does not fly as an item would but stands where it lands, on its
// squares, with its collision body, and its stock joins the camp's total. Dismantled there (38)
// and thrown out, it lies on the ground as a kit with its collision body, and neither its own load
// nor the camp's total counts its stock.
TEST_F(SettledPlacesTest, ABuiltBuildingAHolderLetsGoOfLandsAsItLeaves) {
  const struct {
    const char* name;
    WIRE_ID holder;
  } holders[] = {{"ann", kPlayerWire}, {"ann's rover", kRoverWire}};
  for (const bool dropped : {true, false}) {
    for (const auto& h : holders) {
      SCOPED_TRACE(std::string(h.name) + (dropped ? ", dropped" : ", dismantled"));
      Afresh(dropped && &h == holders);
      KV_BUILDING* silo = HoldBuiltSilo(h.holder);
      ASSERT_NE(silo, nullptr);
      EXPECT_EQ(CurrentRegion()->stored_transium, 0u);
      ASSERT_EQ(silo->_bulk, 10);

      Region(dropped ? std::string(MESSAGE(27).U8(0).Id(h.holder).Id(kSiloWire).U32(0))
                     : std::string(MESSAGE(38).U8(0).Id(kSiloWire).U8(1).U32(0)));
      ExpectIn(kSiloWire, kCampId, false);
      EXPECT_TRUE(CurrentRegion()->objects.Contains(Id(kSiloWire)));
      EXPECT_NE(silo->body.context, nullptr);
      EXPECT_EQ(silo->built_in, dropped ? 1 : 0);
      EXPECT_EQ(silo->_squares_held, dropped);
      if (dropped) EXPECT_FALSE(SiteFree(silo->_building_mask)) << "its squares are marked";
      EXPECT_EQ(CurrentRegion()->stored_transium, dropped ? 500u : 0u);
      EXPECT_EQ(silo->_bulk, dropped ? 10 : 0);
      ExpectEachInOnePlace();
    }
  }
}

// Ann's warehouse is being relocated (notice 40): its new site is marked on the grid. Taken into
// bob's backpack as a kit before the move ends, it gives back both sites: a building may stand on
// the new site, and on the old one.
TEST_F(SettledPlacesTest, ABuildingTakenIntoAHolderDuringARelocationGivesBackItsNewSite) {
  KV_BUILDING* store = Building(kStoreWire);
  const BUILDING_MASK old_site = store->_building_mask;
  const VECTOR4D target(12000.0, 9000.0, 0.0, 1.0);
  Region(MESSAGE(40).Id(kStoreWire).F32(static_cast<float>(target.x)).F32(static_cast<float>(target.y)).F32(0).U8(1).U8(1));
  ASSERT_EQ(store->_relocating, 1);
  const BUILDING_MASK new_site = SiteAt(*store, target);
  ASSERT_FALSE(SiteFree(new_site)) << "the new site is marked";
  ASSERT_FALSE(SiteFree(old_site));

  Region(NewContents(kOtherWire, {{kStoreWire, StoreWith({kStoredWire}, {}, kOtherWire, 0)}}));
  ExpectIn(kStoreWire, kOtherGhost, false);
  EXPECT_TRUE(SiteFree(new_site)) << "the new site is free";
  EXPECT_TRUE(SiteFree(old_site)) << "the old site is free";
  ExpectIn(kStoredWire, Id(kStoreWire), false);
  ExpectEachInOnePlace();
}

// A relocation notice (40) for ann's warehouse as a kit, in bob's backpack or lying on the camp's
// ground: only a building standing built in the camp moves, so it marks no site and the kit stays
// where it lies; the notice that would end the move (24) builds nothing there.
TEST_F(SettledPlacesTest, ARelocationNoticeForABuildingThatDoesNotStandMarksNoSite) {
  const VECTOR4D target(12000.0, 9000.0, 0.0, 1.0);
  const auto notice = [&target](const WIRE_ID& id, uint8_t relocating) {
    return std::string(MESSAGE(40).Id(id).F32(static_cast<float>(target.x)).F32(static_cast<float>(target.y)).F32(0).U8(1).U8(relocating));
  };
  const struct {
    const char* name;
    WIRE_ID holder;
    KV_OBJECT_ID lies_in;
  } cases[] = {{"in bob's backpack", kOtherWire, kOtherGhost}, {"on the camp's ground", kRegionWire, kCampId}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Afresh(&c == cases);
    Region(NewContents(&c == cases ? kOtherWire : kPlayerWire, {{kStoreWire, StoreWith({kStoredWire}, {}, c.holder, 0)}}));
    KV_BUILDING* store = Building(kStoreWire);
    ExpectIn(kStoreWire, c.lies_in, false);
    ASSERT_EQ(store->built_in, 0);
    const BUILDING_MASK site = SiteAt(*store, target);
    ASSERT_TRUE(SiteFree(site));
    Region(notice(kStoreWire, 1));
    ExpectIn(kStoreWire, c.lies_in, false);
    EXPECT_EQ(store->_relocating, 0);
    EXPECT_TRUE(SiteFree(site)) << "no site is marked";
    EXPECT_EQ(LogLines("does not stand in the camp; it is not relocated").size(), 1u);
    ExpectEachInOnePlace();
    Region(MESSAGE(24).Id(kStoreWire));
    ExpectIn(kStoreWire, c.lies_in, false);
    EXPECT_EQ(store->built_in, 0);
    EXPECT_TRUE(SiteFree(site));
    ExpectEachInOnePlace();
  }
}

// The relocation of ann's warehouse starts (the placement of a building already placed): the
// placeholder drawn where it will go takes the warehouse's shape but not what it stores, which the
// warehouse keeps.
TEST_F(SettledPlacesTest, ARelocationsPlaceholderTakesTheShapeButNotTheContents) {
  SIMULATION::build_proxy = FindMessageObject(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 0), true);
  SIMULATION::CreateBuildProxy(VECTOR4D(12000.0, 9000.0, 0.0, 1.0), Id(kStoreWire), kPlayer, 0);
  auto* placeholder = ObjectOf<KV_BUILDING>(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 0));
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(SIMULATION::relocation_proxy.GetId(), Id(kStoreWire));
  EXPECT_EQ(placeholder->GetModelId(), kWarehouseModel);
  EXPECT_TRUE(placeholder->_contents.IsEmpty());
  EXPECT_TRUE(placeholder->_embedded.IsEmpty());
  EXPECT_FALSE(CurrentRegion()->objects.Contains(placeholder->GetId()));
  EXPECT_TRUE(LogLines("lies in").empty());
  ExpectStored();
  SIMULATION::build_proxy = nullptr;
  SIMULATION::relocation_proxy = nullptr;
}

}  // namespace

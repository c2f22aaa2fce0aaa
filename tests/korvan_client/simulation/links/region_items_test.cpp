// Pick-ups, equipping, transfers, drops and dismantling; transium, Visitor dollars, packs and
// recycling; and the trade messages, in the scripted camp: the replies the region server sends
// are run through the region dispatcher, and what the client sends is read back byte by byte.
#include <cmath>
#include <functional>
#include <cstring>
#include <limits>

#include "korvan_client/simulation/links/manager.h"
#include "korvan_shared/building.h"
#include "korvan_shared/building_world.h"
#include "korvan_shared/modifier.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/rover.h"
#include "korvan_shared/transium.h"
#include "korvan_client/scripted_camp.h"
#include "support/holder_rings.h"
#include "support/mounted_values.h"

namespace {

using namespace camp_test;
using link_test::MESSAGE;
using test_support::LeadsBackToItself;
using test_support::WIRE;

constexpr uint16_t kAvatarModel = 18001;
constexpr uint16_t kWeaponModel = 18002;
constexpr uint16_t kModifierModel = 18003;
constexpr uint16_t kBuildingModel = 18004;
const WIRE_ID kSecondWeaponWire{OBJECT_TYPE_WEAPON, 601};
const WIRE_ID kModifierWire{OBJECT_TYPE_MODIFIER, 602};
const WIRE_ID kLooseWeaponWire{OBJECT_TYPE_WEAPON, 603};
const WIRE_ID kRegionItemsBuildingWire{OBJECT_TYPE_BUILDING, 300};
const WIRE_ID kDroppedTransiumWire{OBJECT_TYPE_TRANSIUM, 700};
const KV_OBJECT_ID kZero(0, 0, 0);

class ItemsTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    PROTOTYPE* p = FindOrCreatePrototype(kAvatarModel);
    p->inventory_capacity = 20;
    p->firmpoints = 4;
    FindOrCreatePrototype(kBuildingModel)->build_time = 20;
    FindOrCreatePrototype(kWeaponModel)->bulk = 2;
    p = FindOrCreatePrototype(kModifierModel);
    p->bulk = 1;
    p->scope_to_mod = 0x10;
    FindOrCreatePrototype(KV_TRANSIUM::kModel)->inventory_capacity = 5;
    TREE tree;
    const WIRE_ID region = RegionWire();
    tree.root = region;
    tree.player.base.container = tree.player.home_region = tree.player.in_region = region;
    tree.other.base.container = tree.other.home_region = tree.other.in_region = region;
    tree.visitor.base.container = tree.transium.container = region;
    tree.player.base.model = tree.other.base.model = kAvatarModel;
    tree.player.base.corporation = tree.other.base.corporation = 1;
    tree.player.transium = 100;
    tree.player.visitor_dollars = tree.other.visitor_dollars = 1000;
    // The local player carries a weapon and a second one; a weapon and a building lie in the camp.
    tree.weapon.model = kWeaponModel;
    tree.weapon.owner = kPlayerWire;
    test_support::JITTER_DATA second = tree.weapon;
    tree.player.backpack = {kWeaponWire, kSecondWeaponWire};
    test_support::JITTER_DATA loose;
    loose.model = kWeaponModel;
    loose.container = region;
    loose.owner = region;
    tree.region.objects.push_back(kLooseWeaponWire);
    tree.region.objects.push_back(kRegionItemsBuildingWire);
    test_support::BUILDING_DATA building;
    building.base.container = region;
    building.base.owner = kPlayerWire;
    building.base.model = kBuildingModel;
    // The first weapon carries a modifier.
    test_support::JITTER_DATA modifier;
    modifier.model = kModifierModel;
    modifier.container = kWeaponWire;
    modifier.owner = kPlayerWire;
    modifier.embedded = 1;
    tree.with_weapon = false;
    tree.first.push_back({kWeaponWire, test_support::ItemData(tree.weapon, {kModifierWire})});
    tree.first.push_back({kModifierWire, test_support::BaseData(modifier)});
    tree.first.push_back({kSecondWeaponWire, test_support::ItemData(second)});
    tree.first.push_back({kLooseWeaponWire, test_support::ItemData(loose)});
    tree.first.push_back({kRegionItemsBuildingWire, building.Bytes()});
    Arrive(tree);
    hooks_.game_play = true;
    // The rate the market view offers.
    SIMULATION::transium_buy_rate = 0.25f;
    SIMULATION::transium_sell_rate = 0.5f;
    SIMULATION::pack_purchase_in_progress = 0;
  }
  // The camp of the tests; a common area for the fixture below.
  virtual WIRE_ID RegionWire() const { return kRegionWire; }
  KV_AVATAR* Other() const { return ObjectOf<KV_AVATAR>(kOtherGhost); }
  KV_JITTER* Item(const WIRE_ID& id) const { return ObjectOf<KV_JITTER>(Id(id)); }
  // The calls recorded that begin with one of the prefixes.
  std::vector<std::string> Calls(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> out;
    for (const std::string& call : hooks_.calls)
      for (const char* prefix : prefixes)
        if (call.rfind(prefix, 0) == 0) out.push_back(call);
    return out;
  }
};

// The same objects in a common area, where the backpack trades transium instead of a camp's stores.
class CommonAreaTest : public ItemsTest {
 protected:
  WIRE_ID RegionWire() const override { return WIRE_ID{OBJECT_TYPE_REGION, 2000000}; }
};

// ---------------------------------------------------------------------------------------------
// Pick-ups and equipping

TEST_F(ItemsTest, PickingUpTransiumFillsTheBackpackAndTellsOnlyThePicker) {
  Region(MESSAGE(8).Id(kPlayerWire).Id(kTransiumWire).U8(0));
  EXPECT_EQ(Player()->_transium, 140u);
  EXPECT_FALSE(CurrentRegion()->objects.Contains(Id(kTransiumWire)));
  EXPECT_EQ(Calls({"PlayEffect", "PrintGameMessage"}),
            (std::vector<std::string>{"PlayEffect 76", "PrintGameMessage 2 pickup! transium: 40 transium units\n"}));

  // Another player's pick-up acts on his ghost and says nothing here.
  hooks_.calls.clear();
  Region(MESSAGE(8).Id(kOtherWire).Id(kLooseWeaponWire).U8(0));
  EXPECT_TRUE(Other()->_backpack.Contains(Id(kLooseWeaponWire)) || Other()->_ready_items.Contains(Id(kLooseWeaponWire)));
  EXPECT_TRUE(Calls({"PlayEffect", "PrintGameMessage", "PlayErrorCode"}).empty());

  // A refusal is played for the local player only.
  hooks_.calls.clear();
  Region(MESSAGE(8).Id(kPlayerWire).Id(kRegionItemsBuildingWire).U8(5));
  Region(MESSAGE(8).Id(kOtherWire).Id(kRegionItemsBuildingWire).U8(5));
  EXPECT_EQ(Calls({"PlayErrorCode"}), (std::vector<std::string>{"PlayErrorCode 5 127"}));
}

TEST_F(ItemsTest, EquipAcceptsTwentyThreeButPuttingBackDoesNot) {
  Region(MESSAGE(25).U8(23).Id(kPlayerWire).Id(kWeaponWire));
  EXPECT_TRUE(Player()->_ready_items.Contains(Id(kWeaponWire)));
  EXPECT_FALSE(Player()->_backpack.Contains(Id(kWeaponWire)));
  Region(MESSAGE(26).U8(23).Id(kPlayerWire).Id(kWeaponWire));
  EXPECT_TRUE(Player()->_ready_items.Contains(Id(kWeaponWire)));
  EXPECT_EQ(Calls({"PlayErrorCode"}), (std::vector<std::string>{"PlayErrorCode 23 127"}));
  hooks_.calls.clear();
  Region(MESSAGE(26).U8(0).Id(kPlayerWire).Id(kWeaponWire));
  EXPECT_TRUE(Player()->_backpack.Contains(Id(kWeaponWire)));
  EXPECT_EQ(Calls({"PlayEffect"}), (std::vector<std::string>{"PlayEffect 70"}));
}

TEST_F(ItemsTest, AFailedMoveOfAnAbsentHolderIsNeitherReportedNorFollowed) {
  const WIRE_ID absent{OBJECT_TYPE_ROVER, 999};
  for (uint8_t type : {25, 26, 28, 29}) Region(MESSAGE(type).U8(5).Id(absent).Id(kWeaponWire));
  EXPECT_TRUE(Calls({"PlayErrorCode"}).empty());
  for (uint8_t type : {25, 26, 28, 29}) Region(MESSAGE(type).U8(0).Id(absent).Id(kWeaponWire));
  EXPECT_EQ(LogLines("error.  object not found").size(), 4u);
  // The local player's own failure is reported.
  Region(MESSAGE(28).U8(14).Id(kPlayerWire).Id(kWeaponWire));
  EXPECT_EQ(Calls({"PlayErrorCode"}), (std::vector<std::string>{"PlayErrorCode 14 127"}));
}

TEST_F(ItemsTest, ATransferTakesTheObjectFromItsHolderIntoTheReceiver) {
  Region(MESSAGE(28).U8(0).Id(kOtherWire).Id(kSecondWeaponWire));
  EXPECT_FALSE(Player()->_backpack.Contains(Id(kSecondWeaponWire)));
  EXPECT_TRUE(Other()->_backpack.Contains(Id(kSecondWeaponWire)));
  EXPECT_EQ(Item(kSecondWeaponWire)->GetContainerId(), kOtherGhost);
}

// A pick-up, a transfer or a dismantle that would put a holder into itself, or into an object
// that holds it, or pick up an avatar (which stands in the region whatever is named): the reply is
// refused whole, the object keeps its place, and no holder lies within itself.
TEST_F(ItemsTest, AMoveThatWouldPutAHolderIntoItselfOrIntoWhatHoldsItIsRefused) {
  const WIRE_ID ghost{OBJECT_TYPE_GHOST, 78, 2}, kit{OBJECT_TYPE_BUILDING, 301}, store{OBJECT_TYPE_BUILDING, 302};
  constexpr uint16_t kStoreModel = 18005;
  PROTOTYPE* warehouse = FindOrCreatePrototype(kStoreModel);
  warehouse->Set("building_type", "warehouse");
  warehouse->Set("inventory_capacity", "40");
  struct CASE {
    const char* name;
    // Messages 124 that set the case up (their records), then the reply.
    std::vector<std::vector<RECORD>> before;
    std::string reply;
    // The object the reply moves, the holder it names, and the set that holds it.
    WIRE_ID moved;
    KV_OBJECT_ID kept_by;
    std::function<const KV_SET*()> place;
    // The log line of the refusal.
    const char* refusal = "the link is dropped";
  };
  // Bob's kit, which installs a weapon (a kit installs no weapon by its rules: its list has it).
  test_support::BUILDING_DATA installing;
  installing.base.model = kBuildingModel;
  installing.base.built = 0;
  installing.base.container = installing.base.owner = kOtherWire;
  installing.embedded = {kLooseWeaponWire};
  test_support::JITTER_DATA installed;
  installed.model = kWeaponModel;
  installed.container = kit;
  installed.owner = kOtherWire;
  installed.embedded = 1;
  // A built warehouse standing in the camp, and then a weapon lying in the camp whose record names
  // the warehouse as its holder while its own contents name the warehouse: both stay where they
  // stand.
  test_support::BUILDING_DATA standing;
  standing.base.model = kStoreModel;
  standing.base.container = kRegionWire;
  standing.base.owner = kPlayerWire;
  test_support::JITTER_DATA holding_store;
  holding_store.model = kWeaponModel;
  holding_store.container = store;
  holding_store.owner = kPlayerWire;
  auto region = [this]() -> const KV_SET* { return &CurrentRegion()->objects; };
  auto bobs_backpack = [this]() -> const KV_SET* { return &Other()->_backpack; };
  const CASE cases[] = {
      {"a player picks himself up", {}, MESSAGE(8).Id(kOtherWire).Id(ghost).U8(0), ghost, Id(kRegionWire), region},
      {"the player picks up another player", {}, MESSAGE(8).Id(kPlayerWire).Id(ghost).U8(0), ghost, Id(kRegionWire),
       region, "stands in the region; no holder takes it"},
      {"a kit is handed to the weapon it installs",
       {{{kit, installing.Bytes()}, {kLooseWeaponWire, test_support::ItemData(installed)}}},
       MESSAGE(28).U8(0).Id(kLooseWeaponWire).Id(kit), kit, kOtherGhost, bobs_backpack},
      {"a weapon dismantled back into the store it holds",
       {{{store, standing.Bytes()}}, {{kLooseWeaponWire, test_support::ItemData(holding_store, {store})}}},
       MESSAGE(38).U8(0).Id(kLooseWeaponWire).U8(0), kLooseWeaponWire, Id(kRegionWire), region,
       "Error, unresolved container"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    for (const std::vector<RECORD>& records : c.before) {
      WIRE setup(124);
      setup.Id(kPlayerWire).U16(static_cast<uint16_t>(records.size()));
      for (const RECORD& r : records) setup.Id(r.id).Raw(r.data);
      Region(setup);
    }
    KV_REFERENCE moved = Object(Id(c.moved));
    ASSERT_TRUE(moved);
    ASSERT_EQ(AsJitter(moved)->GetContainerId(), c.kept_by);
    ASSERT_TRUE(c.place()->Contains(Id(c.moved)));
    hooks_.calls.clear();
    const size_t refusals = LogLines(c.refusal).size();
    Region(c.reply);
    for (const KV_REFERENCE& holder : {SIMULATION::local_player, Object(kOtherGhost), moved})
      EXPECT_FALSE(LeadsBackToItself(*holder.Get())) << ToString(holder.GetId()) << " lies within itself";
    EXPECT_EQ(AsJitter(moved)->GetContainerId(), c.kept_by) << "the object keeps its place";
    EXPECT_TRUE(c.place()->Contains(Id(c.moved))) << "the set that held the object holds it still";
    EXPECT_TRUE(Calls({"PlayEffect", "PrintGameMessage"}).empty()) << "nothing was picked up";
    EXPECT_EQ(LogLines(c.refusal).size(), refusals + 1);
  }
}

// ---------------------------------------------------------------------------------------------
// Drops and dismantling

TEST_F(ItemsTest, ATransiumDropIsMadeFromTheReplyAndPaidByTheHolder) {
  Region(MESSAGE(27).U8(0).Id(kPlayerWire).Id(kDroppedTransiumWire).U32((1u << 16) | 2).U32(30));
  auto* dropped = ObjectOf<KV_TRANSIUM>(Id(kDroppedTransiumWire));
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(dropped->GetModelId(), 480);
  EXPECT_TRUE(dropped->IsBuilt());
  EXPECT_EQ(dropped->GetState(), KV_OBJECT_BASE::kResolved);
  EXPECT_EQ(dropped->amount, 30u);
  EXPECT_EQ(Player()->_transium, 70u);
  EXPECT_TRUE(CurrentRegion()->objects.Contains(Id(kDroppedTransiumWire)));
  EXPECT_DOUBLE_EQ(dropped->orientation.y, Player()->orientation.y - 0.05);

  // A weapon dropped from the backpack, and a drop index beyond the tables.
  Region(MESSAGE(27).U8(0).Id(kPlayerWire).Id(kWeaponWire).U32(0));
  EXPECT_FALSE(Player()->_backpack.Contains(Id(kWeaponWire)));
  EXPECT_TRUE(CurrentRegion()->objects.Contains(Id(kWeaponWire)));
  Region(MESSAGE(27).U8(0).Id(kPlayerWire).Id(kSecondWeaponWire).U32(27));
  Region(MESSAGE(27).U8(0).Id(kPlayerWire).Id(kSecondWeaponWire).U32(4u << 16));
  EXPECT_TRUE(Player()->_backpack.Contains(Id(kSecondWeaponWire)));

  // A refusal with 7 speaks only to the dropping player.
  Region(MESSAGE(27).U8(7).Id(kPlayerWire).Id(kSecondWeaponWire).U32(0));
  Region(MESSAGE(27).U8(7).Id(kOtherWire).Id(kSecondWeaponWire).U32(0));
  EXPECT_EQ(Count("PrintGameMessage 0 You must remove the weapon first."), 1);
}

TEST_F(ItemsTest, ADismantleCompletesOrFinishesARelocation) {
  auto* building = ObjectOf<KV_BUILDING>(Id(kRegionItemsBuildingWire));
  building->_relocating = 1;
  building->_relocation_target = VECTOR4D(5000, 6000, 0, 1);
  building->_relocation_direction = 2;
  Region(MESSAGE(24).Id(kRegionItemsBuildingWire));
  EXPECT_EQ(building->_relocating, 0);
  EXPECT_DOUBLE_EQ(building->position.x, 5000.0);
  EXPECT_EQ(building->_direction, 2);
  EXPECT_GT(building->buildTimer, 0.0f);
  EXPECT_TRUE(LogLines("DISMANTLE: ").empty());
  Region(MESSAGE(24).Id(kLooseWeaponWire));
  EXPECT_EQ(LogLines("from regionserver::KORVAN_MESSAGE_TYPE_INFORM_DISMANTLE_COMPLETE").size(), 1u);
  EXPECT_FALSE(Item(kLooseWeaponWire)->IsBuilt());
}

TEST_F(ItemsTest, AContainedDismantleGoesToTheRootHolder) {
  // The modifier fitted to the player's weapon comes off as a jitter in the player's backpack.
  KV_JITTER* fitted = Item(kModifierWire);
  ASSERT_NE(fitted, nullptr);
  Region(MESSAGE(38).U8(0).Id(kModifierWire).U8(0));
  EXPECT_TRUE(Player()->_backpack.Contains(Id(kModifierWire)));
  EXPECT_FALSE(fitted->IsBuilt());
  EXPECT_EQ(fitted->GetContainerId(), kPlayer);
  Region(MESSAGE(38).U8(7));
  EXPECT_EQ(Count("PrintGameMessage 0 dismantle failed.  remove weapon first"), 1);
}

// A record of the server's that puts an item lying in the camp into a holder: the ground lets it
// go, as a pick-up does, and the holder carries it; dropped again, it lies in the camp once more.
// Ann's new contents (124), then bob's (124), then a dismantle's record (37) giving it to ann.
TEST_F(ItemsTest, ARecordTakingAnItemFromTheGroundPutsItInItsHolder) {
  const auto record = [](const WIRE_ID& holder) {
    test_support::JITTER_DATA weapon;
    weapon.model = kWeaponModel;
    weapon.container = holder;
    weapon.owner = holder;
    return test_support::ItemData(weapon);
  };
  const struct {
    const char* route;
    WIRE_ID holder;
    std::string message;
  } routes[] = {
      {"ann's new contents", kPlayerWire, MESSAGE(124).Id(kPlayerWire).U16(1).Id(kLooseWeaponWire).Raw(record(kPlayerWire))},
      {"bob's new contents", kOtherWire, MESSAGE(124).Id(kOtherWire).U16(1).Id(kLooseWeaponWire).Raw(record(kOtherWire))},
      {"a dismantle's record", kPlayerWire,
       MESSAGE(37).U16(1).Id(kRegionItemsBuildingWire).Raw(test_support::BUILDING_DATA{}.Bytes())
           .Id(kLooseWeaponWire).Raw(record(kPlayerWire))},
  };
  for (const auto& r : routes) {
    SCOPED_TRACE(r.route);
    KV_JITTER* weapon = Item(kLooseWeaponWire);
    ASSERT_NE(weapon, nullptr);
    ASSERT_TRUE(CurrentRegion()->objects.Contains(weapon->GetId())) << "the weapon lies in the camp";
    const KV_OBJECT_ID holder_id = r.holder.number == kPlayerWire.number ? kPlayer : kOtherGhost;
    auto* holder = ObjectOf<KV_AVATAR>(holder_id);
    Region(r.message);
    EXPECT_FALSE(CurrentRegion()->objects.Contains(weapon->GetId())) << "the ground lets it go";
    EXPECT_TRUE(holder->_backpack.Contains(weapon->GetId())) << "the holder carries it";
    EXPECT_EQ(weapon->GetContainerId(), holder_id);
    EXPECT_EQ(weapon->GetState(), KV_OBJECT_BASE::kResolved);
    EXPECT_EQ(weapon->body.context, nullptr) << "nothing collides with it on the ground";
    Region(MESSAGE(27).U8(0).Id(r.holder).Id(kLooseWeaponWire).U32(0));
    EXPECT_FALSE(holder->_backpack.Contains(weapon->GetId()));
    EXPECT_TRUE(CurrentRegion()->objects.Contains(weapon->GetId())) << "dropped, it lies in the camp again";
  }
}

TEST_F(ItemsTest, ADismantleOfAnUnknownObjectLeavesTheRestUnread) {
  const REF_HANDLE<PACKET> packet = Region(MESSAGE(37).U16(1).Id(WIRE_ID{OBJECT_TYPE_WEAPON, 4242}).Raw("rest"));
  EXPECT_EQ(packet->Remaining(), 4);
  EXPECT_EQ(LogLines("error.  object to be dismantled is unresolved!").size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Transium, Visitor dollars and packs

TEST_F(ItemsTest, TheMarketChecksRoundUpAndKnowTheCamp) {
  KV_REFERENCE player = SIMULATION::local_player;
  // In the camp (operated by the local player) the camp's storage decides, and it has none.
  EXPECT_EQ(SIMULATION::CheckBuyTransium(10, player), ERROR_INVENTORY_FULL);
  EXPECT_EQ(SIMULATION::CheckBuyTransium(1001, player), ERROR_INSUFFICIENT_CASH);
  EXPECT_EQ(SIMULATION::CheckBuyTransium(10, Object(kOtherGhost)), ERROR_WRONG_OWNER);
  EXPECT_EQ(SIMULATION::CheckSellTransium(1, Object(kOtherGhost)), ERROR_WRONG_OWNER);
  EXPECT_EQ(SIMULATION::CheckSellTransium(1, player), ERROR_INSUFFICIENT_TRANSIUM);
}

TEST_F(CommonAreaTest, TheMarketChecksRoundUpAgainstTheBackpack) {
  KV_REFERENCE player = SIMULATION::local_player;
  // 10 dollars at 0.25 buy 3 units.
  Player()->_visitor_dollars = 10;
  EXPECT_EQ(SIMULATION::CheckBuyTransium(10, player), RESULT_OK);
  EXPECT_EQ(SIMULATION::CheckBuyTransium(11, player), ERROR_INSUFFICIENT_CASH);
  EXPECT_EQ(SIMULATION::CheckSellTransium(100, player), RESULT_OK);
  EXPECT_EQ(SIMULATION::CheckSellTransium(101, player), ERROR_INSUFFICIENT_TRANSIUM);
  // A rate that is not a number buys nothing.
  SIMULATION::transium_buy_rate = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(SIMULATION::CheckBuyTransium(10, player), ERROR_GENERAL);
}

TEST_F(CommonAreaTest, PurchasesAndSalesAreAskedForThenAppliedFromTheReply) {
  SIMULATION::BuyTransium(10, kZero);
  SIMULATION::SellTransium(3, kZero);
  uint32_t buyBits = 0, sellBits = 0;
  const float buy = 0.25f, sell = 0.5f;
  std::memcpy(&buyBits, &buy, 4);
  std::memcpy(&sellBits, &sell, 4);
  EXPECT_EQ(Sent(*region_), (std::vector<std::string>{MESSAGE(92).Id(kPlayerWire).U32(10).U32(buyBits),
                                                       MESSAGE(93).Id(kPlayerWire).U32(3).U32(sellBits)}));
  region_->sent.clear();
  Region(MESSAGE(92).Id(kPlayerWire).U8(0).U32(10));
  EXPECT_EQ(Player()->_transium, 103u);
  EXPECT_EQ(Player()->_visitor_dollars, 990u);
  Region(MESSAGE(93).Id(kPlayerWire).U8(0).U32(3));
  EXPECT_EQ(Player()->_transium, 100u);
  EXPECT_EQ(Player()->_visitor_dollars, 992u);
  // A reply naming the zero id is not a new purchase.
  Region(MESSAGE(92).U16(0).U32(0).U8(0).U32(10));
  Region(MESSAGE(93).U16(0).U32(0).U8(0).U32(3));
  EXPECT_TRUE(Sent(*region_).empty());
  Region(MESSAGE(92).Id(kPlayerWire).U8(6));
  EXPECT_EQ(Count("PlayErrorCode 6 127"), 1);
}

TEST_F(ItemsTest, OnePackAtATimeAndAFailureGivesThePriceBack) {
  game_parameters.pack_price = 300;
  for (const bool marketShowing : {true, false}) {
    hooks_.game_play_current = marketShowing;
    Player()->_visitor_dollars = 1000;
    Player()->_backpack.Empty();
    Player()->BackpackLoad();
    SIMULATION::BuyPack(5, 6);
    SIMULATION::BuyPack(5, 6);
    EXPECT_EQ(Sent(*region_), (std::vector<std::string>{MESSAGE(86).U32(6).U32(5)}));
    EXPECT_EQ(Player()->_visitor_dollars, 700u);
    region_->sent.clear();
    Region(MESSAGE(86).U8(5));
    EXPECT_EQ(Player()->_visitor_dollars, 1000u) << marketShowing;
    EXPECT_EQ(SIMULATION::pack_purchase_in_progress, 0);
  }
  // A delivered pack: its objects arrive and the purchase ends.
  SIMULATION::BuyPack(0, 0);
  test_support::JITTER_DATA jitter;
  jitter.model = kWeaponModel;
  jitter.built = 0;
  jitter.container = jitter.owner = kPlayerWire;
  Region(MESSAGE(86).U8(0).Id(kPlayerWire).U32(0).U16(1).Id(WIRE_ID{OBJECT_TYPE_WEAPON, 650}).Raw(
      test_support::ItemData(jitter)));
  EXPECT_EQ(SIMULATION::pack_purchase_in_progress, 0);
  EXPECT_TRUE(Player()->_backpack.Contains(KV_OBJECT_ID(OBJECT_TYPE_WEAPON, 650)));
  EXPECT_EQ(Player()->_visitor_dollars, 700u);
  // A count larger than the message is refused before any entry is read.
  SIMULATION::BuyPack(0, 0);
  Region(MESSAGE(86).U8(0).Id(kPlayerWire).U32(0).U16(500).Id(WIRE_ID{OBJECT_TYPE_WEAPON, 651}));
  EXPECT_EQ(Object(KV_OBJECT_ID(OBJECT_TYPE_WEAPON, 651)), KV_REFERENCE());
}

// Amounts beyond the signed counts the holders keep refuse the whole drop, as the silo and move
// notices refuse theirs.
TEST_F(ItemsTest, ATransiumDropOfAnAmountBeyondTheSignedRangeIsRefused) {
  for (const uint32_t amount : {0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(amount);
    Region(MESSAGE(27).U8(0).Id(kPlayerWire).Id(kDroppedTransiumWire).U32(0).U32(amount));
    EXPECT_EQ(LogLines("DROP: amount " + std::to_string(amount) + " out of range; ignored").size(), 1u);
    EXPECT_EQ(Player()->_transium, 100u);
    EXPECT_EQ(ObjectOf<KV_TRANSIUM>(Id(kDroppedTransiumWire)), nullptr);
    EXPECT_FALSE(CurrentRegion()->objects.Contains(Id(kDroppedTransiumWire)));
  }
  // The largest amount that fits passes the check and makes the dropped object.
  Region(MESSAGE(27).U8(0).Id(kPlayerWire).Id(kDroppedTransiumWire).U32(0).U32(0x7FFFFFFFu));
  EXPECT_TRUE(LogLines("DROP: amount 2147483647").empty());
  EXPECT_NE(ObjectOf<KV_TRANSIUM>(Id(kDroppedTransiumWire)), nullptr);
}

TEST_F(ItemsTest, TransiumAndDollarNotices) {
  // 90: the player gives 25 to the other player.
  Region(MESSAGE(90).U8(0).Id(kPlayerWire).Id(kOtherWire).U32(25));
  EXPECT_EQ(Player()->_transium, 75u);
  EXPECT_EQ(Other()->_transium, 25u);
  Region(MESSAGE(90).U8(8));
  EXPECT_EQ(LogLines("MOVE TRANSIUM error 8").size(), 1u);
  // 110 needs a player id and a building id on the wire.
  Region(MESSAGE(110).Id(kPlayerWire).Id(kRegionItemsBuildingWire));
  Region(MESSAGE(110).Id(kRegionItemsBuildingWire).Id(kPlayerWire));
  // 115 adds or takes, never below 0.
  Region(MESSAGE(115).U8(1).U32(500));
  EXPECT_EQ(Player()->_visitor_dollars, 1500u);
  Region(MESSAGE(115).U8(0).U32(2000));
  EXPECT_EQ(Player()->_visitor_dollars, 0u);
  // 123: a land deed tops the dollars up by 25000 below 25000.
  Player()->_visitor_dollars = 100;
  Other()->_visitor_dollars = 30000;
  Region(MESSAGE(123).Id(kPlayerWire));
  Region(MESSAGE(123).Id(kOtherWire));
  EXPECT_EQ(Player()->_visitor_dollars, 25100u);
  EXPECT_EQ(Other()->_visitor_dollars, 30000u);
  EXPECT_EQ(Player()->_land_deed, 1);
  EXPECT_EQ(Player()->_newbie, 1);
  // 127 and 128.
  Region(MESSAGE(127).Id(kPlayerWire).U32(40));
  Region(MESSAGE(127).Id(kOtherWire).U32(40));
  Region(MESSAGE(128).Id(kPlayerWire).U32(77));
  EXPECT_EQ(Player()->_visitor_dollars, 25140u);
  EXPECT_EQ(Calls({"OnRecycle"}), (std::vector<std::string>{"OnRecycleReply 40", "OnRecyclePrice 77"}));
  // The move request: a ghost destination goes as a player id.
  region_->sent.clear();
  SIMULATION::MoveTransium(kPlayer, kOtherGhost, 9);
  EXPECT_EQ(Sent(*region_), (std::vector<std::string>{MESSAGE(90).Id(kPlayerWire).Id(kOtherWire).U32(9)}));
}

TEST_F(ItemsTest, GameParametersWithARateThatIsNotANumberAreRefused) {
  auto parameters = [](float buy) {
    return MESSAGE(116).U32(300).F32(buy).F32(1).F32(2).U32(4).U32(5).F32(6).F32(7).F32(8).F32(9).U16(30);
  };
  Manager(parameters(std::numeric_limits<float>::infinity()));
  EXPECT_EQ(game_parameters.pack_price, 0);
  Manager(parameters(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(game_parameters.pack_price, 0);
  Manager(parameters(0.5f));
  EXPECT_EQ(game_parameters.pack_price, 300);
  EXPECT_FLOAT_EQ(game_parameters.buy_rate, 0.5f);
}

// ---------------------------------------------------------------------------------------------
// Trade

TEST_F(ItemsTest, TradeMessagesReachTheScreenAndTheOffers) {
  const std::string other = std::to_string((uint64_t{0xc2} << 32) | 78);
  Region(MESSAGE(75).Id(kOtherWire));
  Region(MESSAGE(70).Id(kOtherWire));
  Region(MESSAGE(71));
  Region(MESSAGE(74).U32(12).U32(34));
  Region(MESSAGE(79));
  Region(MESSAGE(73));
  Region(MESSAGE(72));
  Region(MESSAGE(80).U8(0));
  Region(MESSAGE(80).U8(1));
  EXPECT_EQ(Calls({"OnTrade", "OpenTrade", "PlayVoiceOver", "PrintGameMessage"}),
            (std::vector<std::string>{"OnTradeRequestReceived " + other, "PlayVoiceOver comp_50 127",
                                      "PrintGameMessage 1 Incoming trade request.\n", "OpenTradeDialog " + other,
                                      "OnTradeUpdate", "OnTradeBid 12 34", "OnTradeAccept", "OnTradeDecline",
                                      "OnTradeQuit", "OnTradeClosed", "OnTradeFailed"}));

  // Without the screen only the request's notice is given.
  hooks_.game_play = false;
  hooks_.calls.clear();
  for (uint8_t type : {71, 72, 73, 79}) Region(MESSAGE(type));
  Region(MESSAGE(75).Id(kOtherWire));
  EXPECT_EQ(Calls({"OnTrade", "OpenTrade", "PlayVoiceOver", "PrintGameMessage"}),
            (std::vector<std::string>{"PlayVoiceOver comp_50 127", "PrintGameMessage 1 Incoming trade request.\n"}));

  // The offers: the subject is always read as a ghost.
  Region(MESSAGE(28).U8(0).Id(kOtherWire).Id(kSecondWeaponWire));
  Region(MESSAGE(76).Id(kOtherWire).Id(kSecondWeaponWire));
  EXPECT_TRUE(Other()->_offered_items.Contains(Id(kSecondWeaponWire)));
  Region(MESSAGE(77).Id(kOtherWire).Id(kSecondWeaponWire));
  EXPECT_TRUE(Other()->_offered_items.IsEmpty());
  Region(MESSAGE(76).Id(kOtherWire).Id(kSecondWeaponWire));
  Region(MESSAGE(78).Id(kOtherWire));
  EXPECT_TRUE(Other()->_offered_items.IsEmpty());
  // The local player's own id names a ghost that does not exist: nothing is offered.
  Region(MESSAGE(76).Id(kPlayerWire).Id(kWeaponWire));
  EXPECT_TRUE(Player()->_offered_items.IsEmpty());
  EXPECT_EQ(LogLines("error.  object not found").size(), 1u);
  Region(MESSAGE(78).Id(kPlayerWire));
  EXPECT_EQ(LogLines("error.  subject not found").size(), 1u);
}

}  // namespace

namespace {

// A modifier moved from the player's weapon onto his warehouse (reply 29), then dismantled off it
// (reply 38): the building's own rules install it, mount it, take it out and store it as a jitter.
TEST_F(ItemsTest, AModifierIsInstalledOnABuildingAndDismantledIntoItsStorage) {
  auto* warehouse = ObjectOf<KV_BUILDING>(Id(kRegionItemsBuildingWire));
  ASSERT_NE(warehouse, nullptr);
  ASSERT_TRUE(warehouse->IsBuilt());
  warehouse->_building_type = BUILDING_WAREHOUSE;
  FindOrCreatePrototype(kBuildingModel)->inventory_capacity = 10;
  warehouse->accuracy = 10;
  auto* modifier = ObjectOf<KV_MODIFIER>(Id(kModifierWire));
  ASSERT_NE(modifier, nullptr);
  modifier->scopeMask = 0x04;  // for buildings
  modifier->Unmount();
  modifier->accuracy = 4;
  Region(MESSAGE(29).U8(0).Id(kRegionItemsBuildingWire).Id(kModifierWire));
  EXPECT_TRUE(warehouse->_embedded.Contains(Id(kModifierWire)));
  EXPECT_FALSE(Item(kWeaponWire)->GetContentSet()->Contains(Id(kModifierWire)));
  EXPECT_EQ(modifier->GetContainerId(), Id(kRegionItemsBuildingWire));
  EXPECT_EQ(modifier->embedded_in, 1);
  EXPECT_EQ(warehouse->accuracy, 14) << "mounted on the building";

  Region(MESSAGE(38).U8(0).Id(kModifierWire).U8(0));
  EXPECT_FALSE(warehouse->_embedded.Contains(Id(kModifierWire)));
  EXPECT_TRUE(warehouse->_contents.Contains(Id(kModifierWire)));
  EXPECT_FALSE(modifier->IsBuilt());
  EXPECT_EQ(modifier->embedded_in, 0);
  EXPECT_EQ(warehouse->accuracy, 10);
  EXPECT_EQ(warehouse->GetBulk(), 1);
}

// A carrier rover and a warehouse that hold each other by turns, round after round, as players
// move them: the warehouse, dismantled (24), is picked up by the rover (8) and dropped again (27),
// and stands built once more (its data sent again, 124); then the rover, dismantled, is picked up
// by the player, handed to the warehouse's storage (28), taken back (28), dropped and built again.
// Nothing ever lies more than two below the region, so every pick-up and every transfer is taken,
// in every round.
TEST_F(ItemsTest, ARoverAndAWarehouseHoldingEachOtherByTurnsAreTakenInEveryRound) {
  constexpr uint16_t kCarrierModel = 18006, kStoreModel = 18007;
  PROTOTYPE* carrier = FindOrCreatePrototype(kCarrierModel);
  carrier->subtype = 3;  // a carrier
  carrier->inventory_capacity = 10;
  building_test::BuildingPrototype(kStoreModel, "warehouse", 2, 100)->Set("inventory_capacity", "40");
  const WIRE_ID rover_wire{OBJECT_TYPE_ROVER, 310}, store_wire{OBJECT_TYPE_BUILDING, 311};
  // Each stands built in the camp, whenever its data comes.
  JITTER_DATA standing;
  standing.container = kRegionWire;
  standing.owner = kPlayerWire;
  standing.corporation = 1;
  test_support::ROVER_DATA rover_data;
  rover_data.base = standing;
  rover_data.base.model = kCarrierModel;
  test_support::BUILDING_DATA store_data;
  store_data.base = standing;
  store_data.base.model = kStoreModel;
  // Both stand built in the camp (their data sent as new contents of the camp's owner).
  const auto send = [&](const WIRE_ID& id, const std::string& data) {
    Region(MESSAGE(124).Id(kPlayerWire).U16(1).Id(id).Raw(data));
  };
  for (const WIRE_ID& id : {rover_wire, store_wire}) CurrentRegion()->Insert(FindMessageObject(Id(id), true));
  send(rover_wire, rover_data.Bytes());
  send(store_wire, store_data.Bytes());
  auto* rover = ObjectOf<KV_ROVER>(Id(rover_wire));
  auto* store = ObjectOf<KV_BUILDING>(Id(store_wire));
  ASSERT_NE(rover, nullptr);
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(rover->capabilities & KV_ROVER::kCarrier);
  for (int round = 1; round <= 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Region(MESSAGE(24).Id(store_wire));
    ASSERT_FALSE(store->IsBuilt());
    Region(MESSAGE(8).Id(rover_wire).Id(store_wire).U8(0));
    ASSERT_TRUE(rover->containedItems.Contains(Id(store_wire))) << "the rover picks up the warehouse's kit";
    Region(MESSAGE(27).U8(0).Id(rover_wire).Id(store_wire).U32(0));
    ASSERT_FALSE(rover->containedItems.Contains(Id(store_wire)));
    send(store_wire, store_data.Bytes());
    ASSERT_TRUE(store->IsBuilt());

    Region(MESSAGE(24).Id(rover_wire));
    ASSERT_FALSE(rover->IsBuilt());
    Region(MESSAGE(8).Id(kPlayerWire).Id(rover_wire).U8(0));
    ASSERT_TRUE(Player()->_backpack.Contains(Id(rover_wire)));
    Region(MESSAGE(28).U8(0).Id(store_wire).Id(rover_wire));
    ASSERT_TRUE(store->_contents.Contains(Id(rover_wire))) << "the warehouse stores the rover's kit";
    Region(MESSAGE(28).U8(0).Id(kPlayerWire).Id(rover_wire));
    ASSERT_TRUE(Player()->_backpack.Contains(Id(rover_wire)));
    Region(MESSAGE(27).U8(0).Id(kPlayerWire).Id(rover_wire).U32(0));
    ASSERT_FALSE(Player()->_backpack.Contains(Id(rover_wire)));
    send(rover_wire, rover_data.Bytes());
    ASSERT_TRUE(rover->IsBuilt());
  }
  EXPECT_TRUE(LogLines("the link is dropped").empty());
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// What mounted items add: a unit's hit points and firm points are its own plus each item mounted
// on it once, whatever moves the items, a record of the server's included.

constexpr uint16_t kWornArmorModel = 18010, kShareModifierModel = 18011, kWeaponOnlyModifierModel = 18012;
const WIRE_ID kWornArmorWire{OBJECT_TYPE_ARMOR, 320}, kShareModifierWire{OBJECT_TYPE_MODIFIER, 321},
    kRefusedModifierWire{OBJECT_TYPE_MODIFIER, 322};

class MountedValuesTest : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    test_support::MountablePrototype(kWornArmorModel, 40, 1, 0x02);  // worn by avatars
    test_support::MountablePrototype(kShareModifierModel, 60, 0, 1u << OBJECT_TYPE_WEAPON);
    test_support::MountablePrototype(kWeaponOnlyModifierModel, 5, 1, 1u << OBJECT_TYPE_WEAPON)->accuracy = 7;
    for (KV_JITTER* avatar : {static_cast<KV_JITTER*>(Player()), static_cast<KV_JITTER*>(Other())}) {
      avatar->hitPointsMax = 100;
      avatar->_HitPoints = 100;
      avatar->firmpoints = 4;
    }
  }
  // An item's data: its model, where it is and whether installed there, its owner.
  static std::string ItemRecord(uint16_t model, const WIRE_ID& container, const WIRE_ID& owner, uint8_t embedded) {
    const JITTER_DATA item = ItemBase(model, container, owner, embedded);
    return model == kWornArmorModel ? test_support::ItemData(item) : test_support::BaseData(item);
  }
  // New contents of an object (124): one record.
  void NewContent(const WIRE_ID& parent, const WIRE_ID& id, const std::string& data) {
    Region(MESSAGE(124).Id(parent).U16(1).Id(id).Raw(data));
  }
  static std::pair<int, int> Values(const KV_JITTER* unit) { return {unit->GetMaxHitPoints(), unit->firmpoints}; }
};

using VALUES = std::pair<int, int>;

// Bob wears the armor; his contents are released onto the ground (6, the record putting the armor
// in the camp); ann loots it (8), which wears it, stows it (26), wears it (25) and stows it again.
TEST_F(MountedValuesTest, ArmorReleasedByARecordAddsItsValuesOnceWhereverItIsWornNext) {
  NewContent(kOtherWire, kWornArmorWire, ItemRecord(kWornArmorModel, kOtherWire, kOtherWire, 1));
  ASSERT_EQ(Values(Other()), VALUES(140, 5)) << "bob wears the armor";
  AVATAR_DATA bob;
  bob.base.model = kAvatarModel;
  bob.base.container = bob.home_region = bob.in_region = kRegionWire;
  bob.base.corporation = 1;
  bob.name = "bob";
  Region(MESSAGE(6).U8(1).U16(1).Id(kOtherWire).Raw(bob.Bytes()).Id(kWornArmorWire)
             .Raw(ItemRecord(kWornArmorModel, kRegionWire, kRegionWire, 0)));
  ASSERT_TRUE(CurrentRegion()->objects.Contains(Id(kWornArmorWire))) << "the armor lies in the camp";
  EXPECT_FALSE(Other()->_ready_items.Contains(Id(kWornArmorWire)));
  EXPECT_EQ(Values(Other()), VALUES(100, 4)) << "what bob wore is his no more";

  const struct {
    std::string message;
    VALUES values;
    bool worn;
  } steps[] = {
      {MESSAGE(8).Id(kPlayerWire).Id(kWornArmorWire).U8(0), {140, 5}, true},
      {MESSAGE(26).U8(0).Id(kPlayerWire).Id(kWornArmorWire), {100, 4}, false},
      {MESSAGE(25).U8(0).Id(kPlayerWire).Id(kWornArmorWire), {140, 5}, true},
      {MESSAGE(26).U8(0).Id(kPlayerWire).Id(kWornArmorWire), {100, 4}, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(static_cast<int>(static_cast<uint8_t>(step.message[0])));
    Region(step.message);
    EXPECT_EQ(Player()->_ready_items.Contains(Id(kWornArmorWire)), step.worn);
    EXPECT_EQ(Values(Player()), step.values);
  }
}

// The server's word that moves an armor someone wears takes its values off the wearer, whichever
// holder the word names: ann picks up what bob still wears (8), bob takes what ann wears into his
// backpack (28) or puts it on (29), though her ready weapon needs the armor's firm point (her own
// taking off would be refused). Each route moves an armor of its own.
TEST_F(MountedValuesTest, AWornArmorMovedByTheServersWordLeavesItsWearersValues) {
  const WIRE_ID armors[] = {{OBJECT_TYPE_ARMOR, 330}, {OBJECT_TYPE_ARMOR, 331}, {OBJECT_TYPE_ARMOR, 332}};
  const struct {
    const char* route;
    bool ann_wears;
    std::string message;
    VALUES ann, bob;
  } routes[] = {
      {"picked up", false, MESSAGE(8).Id(kPlayerWire).Id(armors[0]).U8(0), {140, 5}, {100, 4}},
      {"carried off", true, MESSAGE(28).U8(0).Id(kOtherWire).Id(armors[1]), {100, 4}, {100, 4}},
      {"put on", true, MESSAGE(29).U8(0).Id(kOtherWire).Id(armors[2]), {100, 4}, {140, 5}},
  };
  Region(MESSAGE(25).U8(0).Id(kPlayerWire).Id(kWeaponWire));
  ASSERT_TRUE(Player()->_ready_items.Contains(Id(kWeaponWire)));
  Item(kWeaponWire)->firmpoints = 5;
  for (size_t i = 0; i < std::size(routes); ++i) {
    const auto& r = routes[i];
    SCOPED_TRACE(r.route);
    const WIRE_ID& wearer_wire = r.ann_wears ? kPlayerWire : kOtherWire;
    NewContent(wearer_wire, armors[i], ItemRecord(kWornArmorModel, wearer_wire, wearer_wire, 1));
    const KV_AVATAR* wearer = r.ann_wears ? Player() : Other();
    ASSERT_EQ(Values(wearer), VALUES(140, 5)) << "the armor is worn";
    Region(r.message);
    EXPECT_FALSE(wearer->_ready_items.Contains(Id(armors[i])));
    EXPECT_EQ(Values(Player()), r.ann);
    EXPECT_EQ(Values(Other()), r.bob);
    // Off again, for the next route.
    for (KV_AVATAR* avatar : {static_cast<KV_AVATAR*>(Player()), Other()})
      if (avatar->_ready_items.Contains(Id(armors[i]))) avatar->LetGo(FindMessageObject(Id(armors[i]), false));
    ASSERT_EQ(Values(Player()), VALUES(100, 4));
    ASSERT_EQ(Values(Other()), VALUES(100, 4));
  }
}

// An armor ann wears whose record names another holder (bob's backpack) takes its values off her;
// one whose record names a holder that refuses it (her weapon) stays on her with its values; a
// modifier on her ready weapon that a dismantle's record (37) puts on the ground takes its share
// back.
TEST_F(MountedValuesTest, AMountedItemThatARecordMovesTakesItsValuesBack) {
  NewContent(kPlayerWire, kWornArmorWire, ItemRecord(kWornArmorModel, kPlayerWire, kPlayerWire, 1));
  ASSERT_EQ(Values(Player()), VALUES(140, 5)) << "ann wears the armor";
  NewContent(kPlayerWire, kWornArmorWire, ItemRecord(kWornArmorModel, kWeaponWire, kPlayerWire, 0));
  EXPECT_TRUE(Player()->_ready_items.Contains(Id(kWornArmorWire))) << "a weapon holds no armor: she wears it still";
  EXPECT_EQ(Values(Player()), VALUES(140, 5));
  NewContent(kOtherWire, kWornArmorWire, ItemRecord(kWornArmorModel, kOtherWire, kOtherWire, 0));
  EXPECT_FALSE(Player()->_ready_items.Contains(Id(kWornArmorWire)));
  EXPECT_TRUE(Other()->_backpack.Contains(Id(kWornArmorWire))) << "bob carries it";
  EXPECT_EQ(Values(Player()), VALUES(100, 4));
  EXPECT_EQ(Values(Other()), VALUES(100, 4));

  // Her weapon ready, a +60 modifier installed on it passes its share to her.
  Region(MESSAGE(25).U8(0).Id(kPlayerWire).Id(kWeaponWire));
  ASSERT_TRUE(Player()->_ready_items.Contains(Id(kWeaponWire)));
  KV_REFERENCE keep = FindMessageObject(Id(kShareModifierWire), true);
  NewContent(kPlayerWire, kShareModifierWire, ItemRecord(kShareModifierModel, kWeaponWire, kPlayerWire, 1));
  ASSERT_TRUE(Item(kWeaponWire)->GetContentSet()->Contains(Id(kShareModifierWire)));
  ASSERT_EQ(Values(Player()), VALUES(160, 4));
  Region(MESSAGE(37).U16(1).Id(kRegionItemsBuildingWire).Raw(test_support::BUILDING_DATA{}.Bytes())
             .Id(kShareModifierWire).Raw(ItemRecord(kShareModifierModel, kRegionWire, kRegionWire, 0)));
  EXPECT_FALSE(Item(kWeaponWire)->GetContentSet()->Contains(Id(kShareModifierWire)));
  EXPECT_EQ(Values(Player()), VALUES(100, 4));
  EXPECT_EQ(AsJitter(keep)->mounted, 0);
}

// A modifier whose host refuses it (an armor offered a weapon's modifier, an avatar offered any)
// adds nothing to it.
TEST_F(MountedValuesTest, AModifierItsHostRefusesAddsNothing) {
  NewContent(kPlayerWire, kWornArmorWire, ItemRecord(kWornArmorModel, kPlayerWire, kPlayerWire, 0));
  auto* armor = Item(kWornArmorWire);
  ASSERT_NE(armor, nullptr);
  const int accuracy = armor->accuracy;
  const VALUES own = Values(armor);
  NewContent(kPlayerWire, kRefusedModifierWire, ItemRecord(kWeaponOnlyModifierModel, kWornArmorWire, kPlayerWire, 1));
  EXPECT_FALSE(armor->GetContentSet()->Contains(Id(kRefusedModifierWire)));
  EXPECT_EQ(armor->accuracy, accuracy);
  EXPECT_EQ(Values(armor), own);

  NewContent(kPlayerWire, kRefusedModifierWire, ItemRecord(kWeaponOnlyModifierModel, kPlayerWire, kPlayerWire, 1));
  EXPECT_EQ(Values(Player()), VALUES(100, 4));
}

// A weapon installed in ann's building passes its +60 modifier's share on to the building. Handed
// to her rover, which carries nothing (28), it stays installed in the building with its share;
// handed to her carrier rover, it is carried there, and the share leaves the building with it.
TEST_F(MountedValuesTest, AWeaponTakenOutOfABuildingTakesItsModifiersShareWithIt) {
  constexpr uint16_t kRoverModel = 18013, kCarrierModel = 18014;
  FindOrCreatePrototype(kRoverModel)->inventory_capacity = 10;
  PROTOTYPE* mule = FindOrCreatePrototype(kCarrierModel);
  mule->inventory_capacity = 10;
  mule->Set("behavior", "mule");
  const WIRE_ID weapon{OBJECT_TYPE_WEAPON, 340}, modifier{OBJECT_TYPE_MODIFIER, 341}, rover{OBJECT_TYPE_ROVER, 342},
      carrier{OBJECT_TYPE_ROVER, 343};
  test_support::BUILDING_DATA building;
  building.base = ItemBase(kBuildingModel, kRegionWire, kPlayerWire);
  building.embedded = {weapon};
  test_support::ROVER_DATA plain, cargo;
  plain.base = ItemBase(kRoverModel, kRegionWire, kPlayerWire);
  cargo.base = ItemBase(kCarrierModel, kRegionWire, kPlayerWire);
  const JITTER_DATA held = ItemBase(kWeaponModel, kRegionItemsBuildingWire, kPlayerWire, 1);
  Region(MESSAGE(124).Id(kPlayerWire).U16(5).Id(kRegionItemsBuildingWire).Raw(building.Bytes())
             .Id(weapon).Raw(test_support::ItemData(held, {modifier}))
             .Id(modifier).Raw(ItemRecord(kShareModifierModel, weapon, kPlayerWire, 1))
             .Id(rover).Raw(plain.Bytes()).Id(carrier).Raw(cargo.Bytes()));
  KV_JITTER* store = Item(kRegionItemsBuildingWire);
  ASSERT_TRUE(store->GetContentSet()->Contains(Id(weapon)));
  ASSERT_TRUE(Item(modifier)->mounted);
  const VALUES shared = Values(store);

  Region(MESSAGE(28).U8(0).Id(rover).Id(weapon));
  EXPECT_TRUE(store->GetContentSet()->Contains(Id(weapon))) << "the building has it back";
  EXPECT_EQ(Item(weapon)->GetContainerId(), Id(kRegionItemsBuildingWire));
  EXPECT_EQ(Values(store), shared);

  Region(MESSAGE(28).U8(0).Id(carrier).Id(weapon));
  EXPECT_TRUE(Item(weapon)->HeldBy(*Item(carrier))) << "the carrier rover carries it";
  EXPECT_FALSE(store->GetContentSet()->Contains(Id(weapon)));
  EXPECT_EQ(Values(store).first, shared.first - 60) << "the share left the building";
  for (KV_JITTER* unit : {store, Item(weapon), Item(rover), Item(carrier)})
    EXPECT_EQ(test_support::MountedValuesFault(*unit), "");
}

}  // namespace

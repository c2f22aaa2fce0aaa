// The avatar's backpack and ready items, its drops and offers, and its transium, Visitor dollars
// and gear use, on real items of a small world with prototypes of the tests' own.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>

#include "item_world.h"
#include "jitter_world.h"
#include "korvan_shared/team.h"
#include "support/log_capture.h"

namespace {

using jitter_test::CountingObserver;

// Models of this file's prototypes.
constexpr uint16_t kAvatarModel = 17001;
// The firm points and bulks set for these models in DefinePrototypes are what the expected loads
// and refusals below are computed from, so changing one there shifts the numbers in several tests.
constexpr uint16_t kWeaponModel = 17002;
constexpr uint16_t kHeavyWeaponModel = 17003;
constexpr uint16_t kArmorModel = 17004;
constexpr uint16_t kModifierModel = 17005;
constexpr uint16_t kGearModel = 17006;
constexpr uint16_t kMedkitModel = 17007;
constexpr uint16_t kSiphonModel = 17008;
constexpr uint16_t kRockModel = 17009;
constexpr uint16_t kSiloModel = 17010;
// 17011 is skipped in this list because the test of armor under a heavy weapon defines that model
// itself.
constexpr uint16_t kPlateModel = 17012;    // armor of 40 hit points and 3 firm points
constexpr uint16_t kPlatingModel = 17013;  // a modifier for armor of 10 hit points and 1 firm point

// Runs again for each Pack. Since it finds an existing prototype before creating one and writes
// the same values, repeating it changes nothing for packs already made.
void DefinePrototypes() {
  PROTOTYPE* p = FindOrCreatePrototype(kAvatarModel);
  // Capacity 10 is the limit behind every load in this file: at 50 transium to a unit, an empty
  // avatar has room for 500.
  p->inventory_capacity = 10;
  p->firmpoints = 4;
  p = FindOrCreatePrototype(kWeaponModel);
  p->bulk = 2;
  // A plain weapon needs no firm points, so tests that use it can fail or pass only for other
  // reasons, such as room in the backpack or invincibility.
  p->firmpoints = 0;
  p = FindOrCreatePrototype(kHeavyWeaponModel);
  p->bulk = 3;
  p->firmpoints = 3;
  p = FindOrCreatePrototype(kArmorModel);
  p->bulk = 2;
  p->firmpoints = 2;
  p->scope_to_mod = 0x02;
  p = FindOrCreatePrototype(kModifierModel);
  p->bulk = 1;
  p->scope_to_mod = 0x10;
  // What a worn plate and its plating add.
  const struct {
    uint16_t model;
    uint8_t bulk;
    uint16_t hit_points;
    uint8_t firm;
    uint16_t scope;
  } worn[] = {{kPlateModel, 2, 40, 3, 0x02}, {kPlatingModel, 1, 10, 1, 0x40}};
  for (const auto& w : worn) {
    p = FindOrCreatePrototype(w.model);
    p->bulk = w.bulk;
    p->hit_points_max = w.hit_points;
    p->firmpoints = w.firm;
    p->scope_to_mod = w.scope;
  }
  p = FindOrCreatePrototype(kGearModel);
  p->bulk = 1;
  p->subtype = KV_GEAR::kSmokeBomb;
  p = FindOrCreatePrototype(kMedkitModel);
  p->bulk = 1;
  p->subtype = KV_GEAR::kMedkit;
  // This amount is taken from the avatar's transium when the medkit is used: 20 carried leaves 13.
  p->transium_burn_rate = 7;
  p = FindOrCreatePrototype(kSiphonModel);
  p->bulk = 1;
  p->subtype = KV_GEAR::kSiphon;
  FindOrCreatePrototype(kRockModel)->bulk = 1;
  p = FindOrCreatePrototype(kSiloModel);
  p->subtype = KV_REGION::kTransiumSilo;
  p->inventory_capacity = 20;
}

// An avatar (a ghost: another player) of corporation 2 in region 7, with the test prototypes.
struct Pack : jitter_test::World {
  // The order matters: the prototypes must exist before BindPrototype looks one up by the model,
  // the region must be resolved and current before the avatar acts in it, and BackpackLoad comes
  // last so that the avatar starts with a counted load of 0.
  explicit Pack(uint32_t regionNumber = 7) : kRegion(OBJECT_TYPE_REGION, regionNumber) {
    DefinePrototypes();
    regionRef = dictionary.FindOrCreate(kRegion);
    region = dynamic_cast<KV_REGION*>(regionRef.Get());
    region->SetState(KV_OBJECT_BASE::kResolved);
    context.current_region = KV_REFERENCE(region);
    avatar = dynamic_cast<KV_AVATAR*>(Make(OBJECT_TYPE_GHOST, 1, &avatarRef));
    avatar->_Model = kAvatarModel;
    avatar->_Corporation = 2;
    avatar->_Container = kRegion;
    avatar->BindPrototype();
    avatar->SetState(KV_OBJECT_BASE::kResolved);
    avatar->BackpackLoad();
  }
  // A built (or unbuilt) resolved item of the model.
  KV_REFERENCE Item(uint16_t type, uint32_t number, uint16_t model, bool built = true) {
    // The model has to be set before BindPrototype, because the binding goes by it. The region is
    // made owner and container, an owner that CanContain accepts, so a test of another owner
    // overwrites _Owner afterwards.
    KV_REFERENCE ref;
    KV_JITTER* item = Make(type, number, &ref);
    item->_Model = model;
    item->BindPrototype();
    item->SetState(KV_OBJECT_BASE::kResolved);
    item->built_in = built ? 1 : 0;
    item->_Owner = kRegion;
    item->_Container = kRegion;
    // The scope is copied from the prototype by hand, since binding the prototype is not relied on
    // to fill a modifier's own mask.
    if (auto* modifier = dynamic_cast<KV_MODIFIER*>(item)) modifier->scopeMask = item->GetPrototype()->scope_to_mod;
    return ref;
  }
  // Puts an item into the backpack as the server's data would.
  KV_REFERENCE Packed(uint16_t type, uint32_t number, uint16_t model, bool built = true) {
    // A refusal by contain fails the running test but still returns the reference, so later
    // expectations in the same test may then fail as a consequence.
    KV_REFERENCE ref = Item(type, number, model, built);
    EXPECT_EQ(avatar->contain(ref), RESULT_OK);
    return ref;
  }
  // The item passes through the backpack on its way, so there must be room for it there first.
  // Ready's outcome is read from the ready set.
  KV_REFERENCE Readied(uint16_t type, uint32_t number, uint16_t model) {
    KV_REFERENCE ref = Packed(type, number, model);
    avatar->Ready(ref);
    EXPECT_TRUE(avatar->_ready_items.Contains(ref.GetId()));
    return ref;
  }
  // The avatar's load raised to `load` by unbuilt rocks.
  void LoadTo(int32_t load) {
    // An unbuilt rock weighs one unit, so the loop lands exactly on `load`, or does nothing if the
    // avatar carries that much already. The load must not exceed the capacity of 10: contain
    // refuses the next rock there and the loop would have no end. Numbers restart at 900, so call
    // it once per pack.
    for (uint32_t n = 900; avatar->GetBulk() < load; ++n) Packed(OBJECT_TYPE_ROCK, n, kRockModel, false);
  }
  static KV_JITTER* J(const KV_REFERENCE& ref) { return AsJitter(ref); }
  // Installs an item in a host as the server's data would.
  static void Install(KV_JITTER* host, const KV_REFERENCE& item) {
    // Only the links are written: container, embedded flag and, where the host has one, its
    // content set. Nothing is mounted and the avatar's load is not recounted, so a test that needs
    // either calls Mount or BackpackLoad itself.
    AsJitter(item)->_Container = host->GetId();
    AsJitter(item)->embedded_in = 1;
    if (KV_SET* set = host->GetContentSet()) set->Insert(item);
  }

  // The id serves as container of the avatar and as first owner and container of each item, so
  // that an item starts outside the backpack.
  const KV_OBJECT_ID kRegion;
  KV_REFERENCE regionRef;
  KV_REGION* region = nullptr;
  KV_REFERENCE avatarRef;
  KV_AVATAR* avatar = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Transium and Visitor dollars

TEST(AvatarTransium, TransiumSpaceCountsFreeUnitsAndTheLastStartedUnit) {
  // Each row is the carried transium, the further load in units, and the space expected. With 49
  // carried, one unit is started and nine are free: 9 * 50 plus the 1 left in the started unit
  // gives 451.
  struct Case {
    uint32_t transium;
    int32_t load;  // before the transium's own units
    int32_t space;
  };
  // 120 carried (3 units) and 3 more units of rocks: load 6, 200 + 30.
  const Case cases[] = {{120, 3, 230}, {0, 9, 100}, {0, 10, 0}, {0, 0, 500}, {49, 0, 451}};
  for (const Case& c : cases) {
    Pack pack;
    pack.avatar->_transium = c.transium;
    // The transium is written straight into the field, so the load has to be recounted before
    // LoadTo can add to it.
    pack.avatar->BackpackLoad();
    pack.LoadTo(pack.avatar->GetBulk() + c.load);
    EXPECT_EQ(pack.avatar->GetTransiumSpace(), c.space) << c.transium << " carried, load " << pack.avatar->GetBulk();
  }
}

// 20 transium occupy one unit of 50. Adding 30 fills that unit exactly and the load stays 1; one
// more makes 51 and begins the second unit.
TEST(AvatarTransium, AddingMovesTheLoadOnlyWhenAWholeUnitBegins) {
  Pack pack;
  KV_AVATAR& a = *pack.avatar;
  a._transium = 20;
  a.BackpackLoad();
  CountingObserver watcher;
  a.Attach(&watcher);
  ASSERT_EQ(a.GetBulk(), 1);
  EXPECT_EQ(a.AddTransium(30), RESULT_OK);
  EXPECT_EQ(a._transium, 50u);
  EXPECT_EQ(a.GetBulk(), 1);
  // The count is kept after the first addition, so the second can be compared with it: a change of
  // load brings exactly one notice more than an addition within the same unit.
  const int afterSameUnit = watcher.notified;
  EXPECT_EQ(a.AddTransium(1), RESULT_OK);
  EXPECT_EQ(a.GetBulk(), 2);
  // The unit change notifies on top of the recount's own notice.
  EXPECT_EQ(watcher.notified - afterSameUnit, afterSameUnit + 1);
  EXPECT_EQ(a.changed, 1);
  // The watcher goes out of scope before the pack, so it is detached while both still exist.
  a.Detach(&watcher);
}

TEST(AvatarTransium, RefusalsLeaveTheStockAsItWas) {
  Pack pack;
  KV_AVATAR& a = *pack.avatar;
  a._transium = 100;
  a.BackpackLoad();
  // Spending the exact stock is allowed and frees both of its units; with 0 left, even 1 is
  // refused.
  EXPECT_EQ(a.SpendTransium(100), RESULT_OK);
  EXPECT_EQ(a._transium, 0u);
  EXPECT_EQ(a.GetBulk(), 0);
  EXPECT_EQ(a.SpendTransium(1), ERROR_INSUFFICIENT_TRANSIUM);
  // The empty avatar has space for 500, so 501 is one too many. A negative amount gets the same
  // answer as one that does not fit, and neither alters the stock.
  EXPECT_EQ(a.AddTransium(501), ERROR_INVENTORY_FULL);
  EXPECT_EQ(a.AddTransium(-1), ERROR_INVENTORY_FULL);
  EXPECT_EQ(a._transium, 0u);
  // The capture starts after the refusals above, so the message found in it comes from the direct
  // call of CanContainTransium.
  test_support::LogCapture log;
  EXPECT_EQ(a.CanContainTransium(501), ERROR_INVENTORY_FULL);
  EXPECT_TRUE(log.Contains("too much transium: 501.  space left: 500"));
  EXPECT_EQ(a.CanContainTransium(500), RESULT_OK);
}

// A silo of the camp as the region's transium code sees it: a store of its own units.
class StubSilo : public KV_BUILDING {
 public:
  int32_t GetTransium() override { return static_cast<int32_t>(_transium); }
  // This answer is the only bound on the silo's stock. AddTransium below takes whatever it is
  // given without comparing it with the capacity.
  int32_t GetTransiumSpace() override { return static_cast<int32_t>(_transium_capacity - _transium); }
  uint8_t AddTransium(int32_t units) override {
    _transium += static_cast<uint32_t>(units);
    return RESULT_OK;
  }
  // All or nothing: a silo holding less than the request pays no part of it and keeps its stock.
  uint8_t UseTransium(int32_t units) override {
    if (_transium < static_cast<uint32_t>(units)) return ERROR_INSUFFICIENT_TRANSIUM;
    _transium -= static_cast<uint32_t>(units);
    return RESULT_OK;
  }
};

StubSilo* Silo(Pack& pack, uint32_t stored, KV_REFERENCE* ref) {
  // The stub has to be registered for buildings before Make, otherwise the object made would not
  // be a StubSilo and the cast below would give null. The caller keeps the reference that is
  // filled in.
  pack.factory.Register(OBJECT_TYPE_BUILDING, &jitter_test::Create<StubSilo>);
  auto* silo = dynamic_cast<StubSilo*>(pack.Make(OBJECT_TYPE_BUILDING, 50, ref));
  silo->SetState(KV_OBJECT_BASE::kResolved);
  silo->built_in = 1;
  silo->_building_type = KV_REGION::kTransiumSilo;
  silo->_transium_capacity = 1000;
  silo->_transium = stored;
  pack.region->Insert(*ref);
  // The region keeps a total of its own beside the silo's stock, so both are set to the same
  // amount here. A test that later writes the silo's field directly leaves this total as it was.
  pack.region->stored_transium = stored;
  return silo;
}

TEST(AvatarTransium, UsePaysFromTheGroupTheStockOrTheOwnersCamp) {
  {
    // A group holding 40 in all refuses 41 without touching the avatar's own stock.
    Pack pack;
    // The group's 40 are a transium object among the team's members. The avatar's own 90 would
    // cover the 41, so the refusal shows that a member of a team is judged by the group's stock
    // alone.
    KV_REFERENCE loadRef = pack.Item(OBJECT_TYPE_TRANSIUM, 71, KV_TRANSIUM::kModel);
    dynamic_cast<KV_TRANSIUM*>(loadRef.Get())->amount = 40;
    KV_TEAM team;
    team.members.Insert(loadRef);
    pack.avatar->_transium = 90;
    pack.avatar->team = &team;
    EXPECT_EQ(pack.avatar->UseTransium(41), ERROR_INSUFFICIENT_TRANSIUM);
    EXPECT_EQ(pack.avatar->_transium, 90u);
    // The team is a local declared after the pack and is destroyed first, so the avatar must not
    // go on pointing to it.
    pack.avatar->team = nullptr;
  }
  {
    // The camp's owner with 60 of his own pays 100 from the camp.
    Pack pack;
    KV_REFERENCE siloRef;
    StubSilo* silo = Silo(pack, 300, &siloRef);
    pack.region->owner_id = pack.avatar->GetId();
    // 60 is too little for 100, so the whole sum comes from the silo, 300 down to 200. The two
    // stocks are not combined: the owner's 60 stay untouched.
    pack.avatar->_transium = 60;
    EXPECT_EQ(pack.avatar->UseTransium(100), RESULT_OK);
    EXPECT_EQ(pack.avatar->_transium, 60u);
    EXPECT_EQ(silo->_transium, 200u);
    // Anyone else is refused with the stock's own answer.
    pack.region->owner_id = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 99);
    EXPECT_EQ(pack.avatar->UseTransium(100), ERROR_INSUFFICIENT_TRANSIUM);
    EXPECT_EQ(silo->_transium, 200u);
  }
}

// The amount is passed by reference and carries the units moved back to the caller: 50 from a silo
// of 300 leaves 250. When nothing can be taken, it stays at the 0 it was given.
TEST(AvatarTransium, SiphoningMovesFiftyOrTheFreeSpaceAndReportsTheAmount) {
  Pack pack;
  KV_REFERENCE siloRef;
  StubSilo* silo = Silo(pack, 300, &siloRef);
  uint32_t amount = 0;
  EXPECT_EQ(pack.avatar->SuckTransium(amount), RESULT_OK);
  EXPECT_EQ(amount, 50u);
  EXPECT_EQ(pack.avatar->_transium, 50u);
  EXPECT_EQ(silo->_transium, 250u);
  pack.LoadTo(10);  // 9 rocks and the transium's unit: full
  amount = 0;
  EXPECT_EQ(pack.avatar->SuckTransium(amount), ERROR_INVENTORY_FULL);
  EXPECT_EQ(amount, 0u);

  // Back into the camp: only what the avatar can pay for. The camp's own storing goes through its
  // nerve center, so here the refusals are what is seen.
  Pack back;
  KV_REFERENCE backSiloRef;
  StubSilo* backSilo = Silo(back, 0, &backSiloRef);
  // 30 carried against 40 to be stored: the call is refused as a whole, without storing the 30
  // that are there, and the amount still reads 40.
  back.avatar->_transium = 30;
  back.avatar->BackpackLoad();
  amount = 40;
  EXPECT_EQ(back.avatar->UnSuckTransium(amount), ERROR_INSUFFICIENT_TRANSIUM);
  EXPECT_EQ(amount, 40u);
  EXPECT_EQ(back.avatar->_transium, 30u);
  EXPECT_EQ(backSilo->_transium, 0u);
  // The silo now holds its full capacity of 1000. The amount is 0 as well, so the refusal that
  // follows cannot come from a lack of transium on the avatar.
  backSilo->_transium = 1000;
  amount = 0;
  EXPECT_EQ(back.avatar->UnSuckTransium(amount), ERROR_INVENTORY_FULL);
  // With no current region there is no camp to deal with, and both directions give the general
  // error instead of one about stock or space.
  back.context.current_region = KV_REFERENCE();
  EXPECT_EQ(back.avatar->UnSuckTransium(amount), ERROR_GENERAL);
  EXPECT_EQ(back.avatar->SuckTransium(amount), ERROR_GENERAL);
}

TEST(AvatarTransium, VisitorDollarsNeverGoBelowZero) {
  Pack pack;
  pack.avatar->_visitor_dollars = 300;
  // Taking 500 from 300 stops at 0 and does not leave a debt or wrap around.
  pack.avatar->RemoveVisitorDollars(500);
  EXPECT_EQ(pack.avatar->_visitor_dollars, 0u);
  // A negative sum is stored by its size, so -25 becomes 25, and adding 75 then gives 100.
  pack.avatar->SetVisitorDollars(-25);
  EXPECT_EQ(pack.avatar->_visitor_dollars, 25u);
  pack.avatar->AddVisitorDollars(75);
  EXPECT_EQ(pack.avatar->_visitor_dollars, 100u);
}

TEST(AvatarGear, AMedkitComesBackAsAnUnbuiltJitterAndASiphonKeepsItsContainer) {
  Pack pack;
  jitter_test::RecordingSounds sounds;
  // Enough for the burn rate of 7, and recounted because the field is written directly.
  pack.avatar->_transium = 20;
  pack.avatar->BackpackLoad();
  KV_REFERENCE kit = pack.Item(OBJECT_TYPE_GEAR, 21, kMedkitModel);
  pack.avatar->contain(kit);
  test_support::LogCapture log;
  uint32_t value = 0;
  // Using the kit does not consume the object. It stays in the backpack under the same id, but
  // unbuilt, so it has to be built again before it is a finished medkit.
  EXPECT_EQ(pack.avatar->UseGear(value, kit, VECTOR4D(0, 0, 0, 1), pack.avatar->GetId()), RESULT_OK);
  EXPECT_EQ(pack.avatar->_transium, 13u);  // the burn rate of 7 paid
  EXPECT_TRUE(log.Contains("recreating medkit/regenerator as jitter in backpack"));
  EXPECT_TRUE(pack.avatar->_backpack.Contains(kit.GetId()));
  EXPECT_FALSE(Pack::J(kit)->IsBuilt());
  EXPECT_EQ(Pack::J(kit)->embedded_in, 0);

  KV_REFERENCE siphon = pack.Item(OBJECT_TYPE_GEAR, 22, kSiphonModel);
  pack.avatar->contain(siphon);
  value = 0;
  // The result is not checked here; what matters is that the siphon still names the avatar as its
  // container after use.
  pack.avatar->UseGear(value, siphon, VECTOR4D(0, 0, 0, 1), KV_OBJECT_ID());
  EXPECT_EQ(Pack::J(siphon)->GetContainerId(), pack.avatar->GetId());

  // Without the burn rate nothing happens.
  pack.avatar->_transium = 0;

  // The payment is asked for first: with 0 transium the call ends there with the error that the
  // log shows as 8. The capture has been open since the first use, but this message is a different
  // one from the medkit's.
  EXPECT_EQ(pack.avatar->UseGear(value, kit, VECTOR4D(0, 0, 0, 1), KV_OBJECT_ID()), ERROR_INSUFFICIENT_TRANSIUM);
  EXPECT_TRUE(log.Contains("fire gear failed.  use transium returned 8"));
}

// ---------------------------------------------------------------------------------------------
// Containment

TEST(AvatarContain, TheBackpackTestsOfTheContainTable) {
  // A row gives the load beforehand, the item and its owner. A built item counts its bulk, an
  // unbuilt one a single unit: at load 9 the weapon of bulk 2 would make 11 and is refused when
  // built, but makes 10 and fits when unbuilt. The rocks at load 0 have ample room, so only their
  // owner decides.
  struct Case {
    const char* name;
    int32_t load;
    uint16_t type;
    uint16_t model;
    bool built;
    KV_OBJECT_ID owner;
    uint8_t expected;
  };
  // The same id as kRegion of a pack with the default region number 7. It is spelled out because
  // the packs are made only inside the loop.
  const KV_OBJECT_ID region{OBJECT_TYPE_REGION, 7};
  const Case cases[] = {
      {"room for a built weapon of bulk 2", 8, OBJECT_TYPE_WEAPON, kWeaponModel, true, region, RESULT_OK},
      {"bulk 2 with room 1", 9, OBJECT_TYPE_WEAPON, kWeaponModel, true, region, ERROR_INVENTORY_FULL},
      {"an unbuilt object needs one unit", 9, OBJECT_TYPE_WEAPON, kWeaponModel, false, region, RESULT_OK},
      {"a full backpack", 10, OBJECT_TYPE_WEAPON, kWeaponModel, false, region, ERROR_INVENTORY_FULL},
      {"neutral corporation 5", 0, OBJECT_TYPE_ROCK, kRockModel, false, KV_OBJECT_ID(0, 5, 0), RESULT_OK},
      {"own corporation 2", 0, OBJECT_TYPE_ROCK, kRockModel, false, KV_OBJECT_ID(0, 2, 0), RESULT_OK},
      {"corporation 5 with a tag", 0, OBJECT_TYPE_ROCK, kRockModel, false, KV_OBJECT_ID(0, 5, 1), ERROR_GENERAL},
      {"another corporation", 0, OBJECT_TYPE_ROCK, kRockModel, false, KV_OBJECT_ID(0, 3, 0), ERROR_GENERAL},
      {"a built building", 0, OBJECT_TYPE_BUILDING, kSiloModel, true, region, ERROR_INVENTORY_FULL},
  };
  for (const Case& c : cases) {
    // A fresh pack for each row, so loads and items of earlier rows do not add up.
    Pack pack;
    pack.LoadTo(c.load);
    KV_REFERENCE item = pack.Item(c.type, 30, c.model, c.built);
    // Item has set the region as owner, so the row's owner must be written after it.
    Pack::J(item)->_Owner = c.owner;
    EXPECT_EQ(pack.avatar->CanContain(item, 0), c.expected) << c.name;
  }
  Pack pack;
  KV_REFERENCE ghost;
  // Made without going through Item, so its state is never set to resolved, and it is refused
  // although the backpack is empty.
  pack.Make(OBJECT_TYPE_WEAPON, 31, &ghost);
  EXPECT_EQ(pack.avatar->CanContain(ghost, 0), ERROR_GENERAL) << "unresolved";
}

TEST(AvatarContain, TransiumFitsUpToTheSpace) {
  Pack pack;
  KV_REFERENCE load = pack.Item(OBJECT_TYPE_TRANSIUM, 40, KV_TRANSIUM::kModel);
  auto* transium = dynamic_cast<KV_TRANSIUM*>(load.Get());
  // 500 fill all ten units of an empty avatar; 501 would begin an eleventh.
  transium->amount = 500;
  EXPECT_EQ(pack.avatar->CanContain(load, 0), RESULT_OK);
  transium->amount = 501;
  EXPECT_EQ(pack.avatar->CanContain(load, 0), ERROR_INVENTORY_FULL);
}

TEST(AvatarContain, AModifierTakenFromTheAvatarsOwnWeaponNeedsNoNewRoom) {
  Pack pack;
  KV_REFERENCE weapon = pack.Readied(OBJECT_TYPE_WEAPON, 30, kWeaponModel);
  KV_REFERENCE modifier = pack.Item(OBJECT_TYPE_MODIFIER, 31, kModifierModel);
  Pack::Install(Pack::J(weapon), modifier);
  // Install does not change the load, so it is recounted with the modifier on the weapon: 2 and 1.
  // LoadTo then fills the rest up to 10.
  pack.avatar->BackpackLoad();
  pack.LoadTo(10);
  // The load is full, but the modifier's unit is counted already: it may come off into the pack.
  EXPECT_EQ(pack.avatar->CanContain(modifier, 0), RESULT_OK);
  // A modifier on a weapon held by someone else meets the full pack.
  Pack other;
  other.LoadTo(10);
  KV_REFERENCE foreign = other.Item(OBJECT_TYPE_WEAPON, 32, kWeaponModel);
  KV_REFERENCE foreignModifier = other.Item(OBJECT_TYPE_MODIFIER, 33, kModifierModel);
  Pack::Install(Pack::J(foreign), foreignModifier);
  EXPECT_EQ(other.avatar->CanContain(foreignModifier, 0), ERROR_INVENTORY_FULL);
}

TEST(AvatarContain, ContainTakesOwnershipAndUncontainLetsGo) {
  Pack pack;
  CountingObserver backpack;
  pack.avatar->_backpack.Changes()->Attach(&backpack);
  KV_REFERENCE weapon = pack.Item(OBJECT_TYPE_WEAPON, 30, kWeaponModel);
  // The corporation and the embedded flag start at values that contain must replace, so the checks
  // below cannot pass by chance.
  Pack::J(weapon)->_Corporation = 4;
  Pack::J(weapon)->embedded_in = 1;
  EXPECT_EQ(pack.avatar->contain(weapon), RESULT_OK);
  // contain by itself is silent towards watchers of the backpack, while Uncontain further down
  // gives one notice. Code that needs the notice on the way in uses ContainAndNotify.
  EXPECT_EQ(backpack.notified, 0);
  EXPECT_EQ(Pack::J(weapon)->GetContainerId(), pack.avatar->GetId());
  EXPECT_EQ(Pack::J(weapon)->GetOwnerId(), pack.avatar->GetId());
  EXPECT_EQ(Pack::J(weapon)->_Corporation, 2);
  EXPECT_EQ(Pack::J(weapon)->embedded_in, 0);
  EXPECT_EQ(pack.avatar->GetBulk(), 2);
  pack.avatar->Uncontain(weapon);
  EXPECT_EQ(backpack.notified, 1);
  EXPECT_FALSE(pack.avatar->_backpack.Contains(weapon.GetId()));
  EXPECT_EQ(pack.avatar->GetBulk(), 0);
  // Uncontain takes the item out of the set and the load but leaves its container id on the
  // avatar, so whoever moves the item on has to write the new container.
  EXPECT_EQ(Pack::J(weapon)->GetContainerId(), pack.avatar->GetId());
  pack.LoadTo(10);
  test_support::LogCapture log;
  EXPECT_EQ(pack.avatar->ContainAndNotify(weapon), ERROR_INVENTORY_FULL);
  EXPECT_TRUE(log.Contains("failure inside KV_AVATAR::contain.  can contain returns 5"));
  pack.avatar->_backpack.Changes()->Detach(&backpack);
}

// ---------------------------------------------------------------------------------------------
// Ready items

TEST(AvatarReady, WeaponFirmPointsAndInvincibility) {
  // Each row sets the avatar's own firm points and the flag. The heavy weapon needs 3, so 2 fail
  // and 4 do. The plain weapon needs none, so its rows show the separate demand on an invincible
  // avatar, met by 8 and not by 7.
  struct Case {
    const char* name;
    uint16_t model;
    uint8_t avatarFirmPoints;
    uint8_t invincible;
    uint8_t expected;
  };
  const Case cases[] = {
      {"3 firm points on an avatar with 2", kHeavyWeaponModel, 2, 0, ERROR_INSUFFICIENT_FIRMPOINTS},
      {"3 firm points on an avatar with 4", kHeavyWeaponModel, 4, 0, RESULT_OK},
      {"invincible with 7", kWeaponModel, 7, 1, ERROR_INSUFFICIENT_FIRMPOINTS},
      {"invincible with 8", kWeaponModel, 8, 1, RESULT_OK},
  };
  for (const Case& c : cases) {
    Pack pack;
    pack.avatar->firmpoints = c.avatarFirmPoints;
    pack.avatar->invincible = c.invincible;
    KV_REFERENCE weapon = pack.Packed(OBJECT_TYPE_WEAPON, 30, c.model);
    EXPECT_EQ(pack.avatar->CanReady(weapon), c.expected) << c.name;
  }
}

TEST(AvatarReady, ASecondWeaponSwapsTheFirstIntoTheBackpack) {
  Pack pack;
  KV_REFERENCE first = pack.Readied(OBJECT_TYPE_WEAPON, 30, kWeaponModel);
  KV_REFERENCE second = pack.Packed(OBJECT_TYPE_WEAPON, 31, kWeaponModel);
  EXPECT_EQ(Pack::J(first)->maintained, 1);
  // No room is needed for the swap beyond what is there: both weapons count before and after it, 2
  // and 2, wherever they lie. The first loses its embedded and maintained marks as it goes back.
  pack.avatar->Ready(second);
  EXPECT_TRUE(pack.avatar->_ready_items.Contains(second.GetId()));
  EXPECT_FALSE(pack.avatar->_ready_items.Contains(first.GetId()));
  EXPECT_TRUE(pack.avatar->_backpack.Contains(first.GetId()));
  EXPECT_EQ(Pack::J(first)->embedded_in, 0);
  EXPECT_EQ(Pack::J(first)->maintained, 0);
  EXPECT_EQ(Pack::J(second)->embedded_in, 1);
  EXPECT_EQ(pack.avatar->GetBulk(), 4);

  // A ready gear blocks a weapon the same way: with the gear discounted, it must fit.
  Pack gear;
  KV_REFERENCE bomb = gear.Item(OBJECT_TYPE_GEAR, 40, kGearModel);
  // The gear is put among the ready items by hand, with its container and flag, and then counted.
  // Ready is not used, so the test does not depend on the rules for readying gear.
  gear.avatar->_ready_items.Insert(bomb);
  Pack::J(bomb)->_Container = gear.avatar->GetId();
  Pack::J(bomb)->embedded_in = 1;
  gear.avatar->BackpackLoad();
  KV_REFERENCE weapon = gear.Packed(OBJECT_TYPE_WEAPON, 41, kWeaponModel);
  gear.LoadTo(10);
  // Overloaded (as server data may leave it): even without both items the pack is full.
  gear.avatar->_bulk = 13;
  EXPECT_EQ(gear.avatar->CanReady(weapon), ERROR_INVENTORY_FULL);
  // Without a ready item in the way there is nothing to swap into the backpack, and the same
  // overload no longer stops the weapon.
  gear.avatar->_ready_items.Erase(bomb.GetId());
  EXPECT_EQ(gear.avatar->CanReady(weapon), RESULT_OK);
}

TEST(AvatarReady, AModifierGoesOntoTheReadyWeaponAndTellsBothSets) {
  Pack pack;
  KV_REFERENCE weapon = pack.Readied(OBJECT_TYPE_WEAPON, 30, kWeaponModel);
  KV_REFERENCE modifier = pack.Packed(OBJECT_TYPE_MODIFIER, 31, kModifierModel);
  CountingObserver ready, backpack;
  pack.avatar->_ready_items.Changes()->Attach(&ready);
  pack.avatar->_backpack.Changes()->Attach(&backpack);
  // A modifier gets an answer of its own here, and Ready takes it as leave to install: the
  // modifier ends up on the ready weapon and not in the ready set itself.
  EXPECT_EQ(pack.avatar->CanReady(modifier), 23);
  pack.avatar->Ready(modifier);
  EXPECT_EQ(Pack::J(weapon)->GetModifier().GetId(), modifier.GetId());
  EXPECT_FALSE(pack.avatar->_backpack.Contains(modifier.GetId()));
  EXPECT_GE(ready.notified, 1);
  EXPECT_GE(backpack.notified, 1);

  // Armor notifies only the ready items.
  KV_REFERENCE armor = pack.Packed(OBJECT_TYPE_ARMOR, 32, kArmorModel);
  // The counters are cleared after the armor is packed, so that only the notices of Ready are
  // counted.
  ready.notified = backpack.notified = 0;
  pack.avatar->Ready(armor);
  EXPECT_TRUE(pack.avatar->_ready_items.Contains(armor.GetId()));
  EXPECT_EQ(ready.notified, 1);
  EXPECT_EQ(backpack.notified, 0);
  pack.avatar->_ready_items.Changes()->Detach(&ready);
  pack.avatar->_backpack.Changes()->Detach(&backpack);

  Pack bare;
  // This avatar has no ready weapon, so there is nothing the modifier could go onto.
  KV_REFERENCE loose = bare.Packed(OBJECT_TYPE_MODIFIER, 33, kModifierModel);
  EXPECT_EQ(bare.avatar->CanReady(loose), ERROR_BAD_MODIFIER_TARGET);
}

TEST(AvatarReady, ArmorStaysOnWhileAHeavyWeaponNeedsItsFirmPoints) {
  struct Case {
    uint16_t weaponModel;
    uint8_t expected;
  };
  // Set once outside the loop: DefinePrototypes does not touch this model, so the value outlasts
  // the packs made below.
  FindOrCreatePrototype(17011)->firmpoints = 2;
  const Case cases[] = {{kHeavyWeaponModel, ERROR_INSUFFICIENT_FIRMPOINTS}, {17011, RESULT_OK}};
  for (const Case& c : cases) {
    Pack pack;
    item_test::Messages messages;
    // 8 firm points are plenty for readying either weapon, so the rows differ only in what the
    // weapon asks for once the armor, which has 2, is to come off: 3 keeps it on, 2 lets it go.
    pack.avatar->firmpoints = 8;
    KV_REFERENCE armor = pack.Readied(OBJECT_TYPE_ARMOR, 30, kArmorModel);
    pack.Readied(OBJECT_TYPE_WEAPON, 31, c.weaponModel);
    EXPECT_EQ(pack.avatar->CanUnready(armor), c.expected);
    pack.avatar->Unready(armor);
    // Unready obeys the same rule as CanUnready. A refused armor stays ready and does not show up
    // in the backpack; an accepted one changes from one set to the other.
    EXPECT_EQ(pack.avatar->_ready_items.Contains(armor.GetId()), c.expected != RESULT_OK);
    EXPECT_EQ(pack.avatar->_backpack.Contains(armor.GetId()), c.expected == RESULT_OK);
  }
}

// A ready item dismantled goes unbuilt into the backpack; without room for it there (the load,
// carried transium included, at the capacity without it) nothing changes.
TEST(AvatarReady, DismantlingAReadyItemPacksItUnbuiltWhenThereIsRoom) {
  {
    Pack pack;
    KV_REFERENCE weapon = pack.Readied(OBJECT_TYPE_WEAPON, 30, kWeaponModel);
    pack.avatar->DismantleContent(weapon, 0);
    EXPECT_FALSE(pack.avatar->_ready_items.Contains(weapon.GetId()));
    EXPECT_TRUE(pack.avatar->_backpack.Contains(weapon.GetId()));
    EXPECT_FALSE(Pack::J(weapon)->IsBuilt());
  }
  Pack pack;
  KV_REFERENCE weapon = pack.Readied(OBJECT_TYPE_WEAPON, 30, kWeaponModel);
  // The weapon's 2 and eight rocks make 10. The transium written next brings 2 units past the
  // capacity, which AddTransium would refuse. Without the weapon the load is still 10, so not even
  // its one unbuilt unit fits.
  pack.LoadTo(10);
  pack.avatar->_transium = 100;  // two more units of load
  pack.avatar->BackpackLoad();
  pack.avatar->DismantleContent(weapon, 0);
  EXPECT_TRUE(pack.avatar->_ready_items.Contains(weapon.GetId()));
  EXPECT_TRUE(Pack::J(weapon)->IsBuilt());
}

// ---------------------------------------------------------------------------------------------
// Worn armor

// The avatar's hit points, maximum and firm points.
struct VITALS {
  int hit_points, maximum, firm;
  // Comparing all three values at once lets one expectation cover the avatar's whole state.
  bool operator==(const VITALS&) const = default;
};
// Lets a failed expectation print the values in readable form, such as 70/140, 7 firm points.
std::ostream& operator<<(std::ostream& out, const VITALS& v) {
  return out << v.hit_points << "/" << v.maximum << ", " << v.firm << " firm points";
}
VITALS VitalsOf(const KV_JITTER& object) { return {object.GetHitPoints(), object.GetMaxHitPoints(), object.firmpoints}; }

// An avatar at 50 of 100 hit points with 4 firm points, a plate in its backpack and the plating
// kit for it.
struct Wearer : Pack {
  // The maximum and the current hit points are written directly, at one half, so that any change
  // of the maximum shows whether the proportion is kept. The plate is only packed, not worn.
  Wearer() {
    avatar->hitPointsMax = 100;
    avatar->_HitPoints = 50;
    plate = Packed(OBJECT_TYPE_ARMOR, 50, kPlateModel);
  }
  KV_REFERENCE Plating(uint32_t number) {
    KV_REFERENCE ref = Item(OBJECT_TYPE_MODIFIER, number, kPlatingModel);
    // Item leaves the region as owner; the kit is meant to be the avatar's own already.
    J(ref)->_Owner = avatar->GetId();
    return ref;
  }
  // The plating installed and mounted on the plate while it lies in the backpack.
  void PlatePlated() {
    KV_REFERENCE plating = Plating(51);
    Install(J(plate), plating);
    // Mounting adds the plating's 10 hit points and 1 firm point to the plate before it is worn,
    // so the plate later brings 50 and 4 to the avatar in one step.
    J(plating)->Mount();
  }
  VITALS Vitals() const { return VitalsOf(*avatar); }
  KV_REFERENCE plate;
};

// Taking the plate off must lead back exactly here: the maximum falls from 140 to 100 and the hit
// points from 70 to 50, still one half.
constexpr VITALS kBare{50, 100, 4};
// 40 more hit points keep the avatar at half: 70 of 140; 3 more firm points.
constexpr VITALS kPlated{70, 140, 7};
// The plate with its plating adds 50 and 4: 75 of 150, 8.
constexpr VITALS kPlatedWithPlating{75, 150, 8};

// However the plate comes off, the avatar has its own values again; worn again, or its data sent
// again, it adds its values once. A plating installed on the plate comes and goes with it.
TEST(AvatarArmor, AWornPlateAddsItsValuesOnceAndTakesThemBackHoweverItComesOff) {
  // A row names a way of taking the plate off, whether it is plated first, and the avatar's values
  // afterwards. Replacing it with a second plate ends at the plated values, because the new one's
  // share comes as the old one's goes.
  struct Case {
    const char* name;
    bool plating;
    std::function<void(Wearer&)> take_off;
    VITALS off;
  };
  const Case cases[] = {
      {"unreadied", false, [](Wearer& w) { w.avatar->Unready(w.plate); }, kBare},
      {"dismantled into the backpack", false, [](Wearer& w) { w.avatar->DismantleContent(w.plate, 0); }, kBare},
      {"dropped", false, [](Wearer& w) { w.avatar->DropObject(w.plate, 0); }, kBare},
      {"a second plate readied in its place", false,
       [](Wearer& w) { w.avatar->Ready(w.Packed(OBJECT_TYPE_ARMOR, 52, kPlateModel)); }, kPlated},
      {"plated, unreadied", true, [](Wearer& w) { w.avatar->Unready(w.plate); }, kBare},
      {"plated, dismantled: the plating goes to the backpack", true,
       [](Wearer& w) { w.avatar->DismantleContent(w.plate, 0); }, kBare},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wearer w;
    if (c.plating) w.PlatePlated();
    const VITALS on = c.plating ? kPlatedWithPlating : kPlated;
    CountingObserver watcher;
    // The watcher is set on the avatar before the plate is readied, so it sees the notices that
    // the changed values cause.
    watcher.SetSubject(REF_HANDLE<OBSERVABLE>(w.avatar));
    w.avatar->Ready(w.plate);
    ASSERT_TRUE(w.avatar->_ready_items.Contains(w.plate.GetId()));
    EXPECT_EQ(w.Vitals(), on);
    EXPECT_GT(watcher.notified, 0) << "the panels showing the avatar are told";
    // The server's data installing it again, and a second mount, change nothing.
    EXPECT_EQ(w.avatar->EmbedAndNotify(w.plate), RESULT_OK);
    Pack::J(w.plate)->Mount();
    EXPECT_EQ(w.Vitals(), on);

    c.take_off(w);
    EXPECT_FALSE(w.avatar->_ready_items.Contains(w.plate.GetId()));
    EXPECT_EQ(Pack::J(w.plate)->mounted, 0);
    EXPECT_EQ(w.Vitals(), c.off);
    // Taken off twice: nothing more.
    Pack::J(w.plate)->Unmount();
    EXPECT_EQ(w.Vitals(), c.off);
    // The subject is released while the avatar still exists.
    watcher.SetSubject(REF_HANDLE<OBSERVABLE>());
  }
}

// A plating installed on the worn plate passes its share to the avatar once, whichever comes
// first: put on the worn plate, or mounted by the plate when the server's data installs it.
TEST(AvatarArmor, APlatingOnTheWornPlateCountsOnceOnTheAvatar) {
  {
    SCOPED_TRACE("readied onto the worn plate, then the plate unreadied");
    Wearer w;
    w.avatar->Ready(w.plate);
    // The plate is worn first here, so the plating's share has to pass through it at once: the
    // plate goes from 40 to 50, the avatar from 140 to 150.
    w.avatar->Ready(w.Packed(OBJECT_TYPE_MODIFIER, 53, kPlatingModel));
    ASSERT_FALSE(Pack::J(w.plate)->GetContentSet()->IsEmpty()) << "the plating went onto the plate";
    EXPECT_EQ(Pack::J(w.plate)->GetMaxHitPoints(), 50);
    EXPECT_EQ(w.Vitals(), kPlatedWithPlating);
    w.avatar->Unready(w.plate);
    EXPECT_EQ(w.Vitals(), kBare);
  }
  {
    SCOPED_TRACE("the server's data: plate worn with its plating not yet mounted");
    Wearer w;
    // Wearer has packed the plate, so it is taken out of the backpack first; Install then writes
    // the links of a worn plate without mounting it.
    w.avatar->Uncontain(w.plate);
    Pack::Install(w.avatar, w.plate);
    KV_REFERENCE plating = w.Plating(51);
    Pack::Install(Pack::J(w.plate), plating);
    // One call has to mount both levels: the plate onto the avatar and, with it, the plating that
    // lies unmounted on the plate. Counting the plating at each level separately would give more
    // than 150.
    ASSERT_EQ(w.avatar->EmbedAndNotify(w.plate), RESULT_OK);
    EXPECT_EQ(Pack::J(plating)->mounted, 1);
    EXPECT_EQ(w.Vitals(), kPlatedWithPlating);
    // The plating taken out again takes its share from the plate and from the avatar.
    Pack::J(plating)->OnUnembedded(w.plate);
    EXPECT_EQ(w.Vitals(), kPlated);
  }
}

// ---------------------------------------------------------------------------------------------
// Drops and offers

TEST(AvatarDrop, TheDropTablesAndTheChosenMotion) {
  // The angles change sign between entries 21 and 22, and 26 is the last entry, which is why 27 is
  // refused further down.
  EXPECT_DOUBLE_EQ(KV_AVATAR::kDropAngle[21], 0.8);
  EXPECT_DOUBLE_EQ(KV_AVATAR::kDropAngle[22], -0.85);
  EXPECT_DOUBLE_EQ(KV_AVATAR::kDropAngle[26], -0.95);
  Pack pack;
  KV_REFERENCE rock = pack.Packed(OBJECT_TYPE_ROCK, 30, kRockModel, false);
  struct Case {
    // The upper 16 bits of the word pick the throwing velocity and the lower 16 the angle: (2 <<
    // 16) | 21 means velocity 2 and angle 21. An accepted word is handed back unchanged; 0 is the
    // refusal.
    uint32_t word;
    double heading;
    VECTOR4D velocity;
    uint32_t answer;
  };
  const Case cases[] = {
      {(2u << 16) | 21, 0.8, {550, 0, 275, 1}, (2u << 16) | 21},
      {(2u << 16) | 22, -0.85, {550, 0, 275, 1}, (2u << 16) | 22},
      {(3u << 16) | 0, 0.0, {450, 0, 300, 1}, 3u << 16},
  };
  for (const Case& c : cases) {
    // Choosing only writes the heading and velocity onto the rock and leaves it in the backpack,
    // so one rock serves all rows.
    EXPECT_EQ(pack.avatar->ChooseDropMotion(rock, c.word), c.answer);
    EXPECT_DOUBLE_EQ(Pack::J(rock)->orientation.y, c.heading);
    EXPECT_DOUBLE_EQ(Pack::J(rock)->velocity.x, c.velocity.x);
    EXPECT_DOUBLE_EQ(Pack::J(rock)->velocity.z, c.velocity.z);
  }
  // Indices beyond the tables (the word comes from the server) are refused.
  test_support::LogCapture log;
  EXPECT_EQ(pack.avatar->ChooseDropMotion(rock, 27), 0u);
  EXPECT_EQ(pack.avatar->ChooseDropMotion(rock, 4u << 16), 0u);
  // An object the avatar does not hold is not thrown.
  KV_REFERENCE loose = pack.Item(OBJECT_TYPE_ROCK, 31, kRockModel, false);
  // The word itself is within both tables, so the refusal is due to the rock lying in the region.
  EXPECT_EQ(pack.avatar->ChooseDropMotion(loose, 1), 0u);
}

TEST(AvatarDrop, ADroppedItemLandsInTheRegionThrownFromTheAvatar) {
  Pack pack;
  // Position, heading and velocity are all nonzero, so that the result shows what is added to the
  // avatar's values and what is simply copied.
  pack.avatar->position = VECTOR4D(1000, 2000, 300, 1);
  pack.avatar->orientation = VECTOR4D(0, 0.5, 0, 1);
  pack.avatar->velocity = VECTOR4D(10, 20, 30, 1);
  KV_REFERENCE weapon = pack.Readied(OBJECT_TYPE_WEAPON, 30, kWeaponModel);
  pack.avatar->DropObject(weapon, (1u << 16) | 3);
  KV_JITTER* w = Pack::J(weapon);
  EXPECT_FALSE(pack.avatar->_ready_items.Contains(weapon.GetId()));
  EXPECT_TRUE(pack.region->objects.Contains(weapon.GetId()));
  EXPECT_EQ(w->GetContainerId(), pack.kRegion);
  // The dropped weapon changes its container but keeps the avatar as owner.
  EXPECT_EQ(w->GetOwnerId(), pack.avatar->GetId());
  // The item starts 100 above the avatar's 300. The chosen angle turns the heading from 0.5 to
  // 0.6, and the throw adds 650 and 250 to the avatar's 10 and 30, while y keeps the avatar's 20.
  EXPECT_DOUBLE_EQ(w->position.z, 400.0);
  EXPECT_DOUBLE_EQ(w->orientation.y, 0.6);
  EXPECT_DOUBLE_EQ(w->velocity.x, 660.0);
  EXPECT_DOUBLE_EQ(w->velocity.y, 20.0);
  EXPECT_DOUBLE_EQ(w->velocity.z, 280.0);
  EXPECT_DOUBLE_EQ(w->mass, 5.0);
  EXPECT_EQ(w->onGround, 0);
  EXPECT_EQ(pack.avatar->GetBulk(), 0);
  for (double rate : {w->spinRate.x, w->spinRate.y, w->spinRate.z}) {
    // Solves rate = (2 / pi) / (r + 1) for r, which must be a whole number from 0 to 9. A rate of
    // 2 / pi gives 0 and a tenth of that gives 9. Which one each axis gets is left open.
    const double r = (2.0 / M_PI) / rate - 1.0;
    EXPECT_NEAR(r, std::round(r), 1e-9);
    EXPECT_GE(r, 0.0);
    EXPECT_LE(r, 9.0);
  }

  // Transium leaves the avatar's sets alone.
  KV_REFERENCE load = pack.Item(OBJECT_TYPE_TRANSIUM, 31, KV_TRANSIUM::kModel);
  // The load names the avatar as its container but is put into none of its sets, so the drop has
  // nothing to remove there and the rock beside it must remain.
  Pack::J(load)->_Container = pack.avatar->GetId();
  KV_REFERENCE keep = pack.Packed(OBJECT_TYPE_ROCK, 32, kRockModel, false);
  pack.avatar->DropObject(load, 0);
  EXPECT_TRUE(pack.avatar->_backpack.Contains(keep.GetId()));
  EXPECT_TRUE(pack.region->objects.Contains(load.GetId()));
}

TEST(AvatarOffer, OnlyBackpackObjectsAreOfferedAndEachChangeNotifies) {
  Pack pack;
  CountingObserver offer;
  pack.avatar->_offered_items.Changes()->Attach(&offer);
  KV_REFERENCE loose = pack.Item(OBJECT_TYPE_ROCK, 30, kRockModel, false);
  // An object outside the backpack and an empty reference are both ignored without a notice.
  pack.avatar->OfferInsert(loose);
  pack.avatar->OfferInsert(KV_REFERENCE());
  EXPECT_EQ(offer.notified, 0);
  KV_REFERENCE rock = pack.Packed(OBJECT_TYPE_ROCK, 31, kRockModel, false);
  pack.avatar->OfferInsert(rock);
  // Offering the same object twice changes nothing the second time, so the count stays at 1.
  // Removing one that was not offered is just as silent.
  pack.avatar->OfferInsert(rock);
  EXPECT_EQ(offer.notified, 1);
  pack.avatar->OfferRemove(loose);
  EXPECT_EQ(offer.notified, 1);
  pack.avatar->OfferRemove(rock);
  EXPECT_EQ(offer.notified, 2);
  EXPECT_TRUE(pack.avatar->_offered_items.IsEmpty());
  // Clearing notifies even though the offer is already empty, unlike the insertions and removals
  // that change nothing.
  pack.avatar->OfferClear();
  EXPECT_EQ(offer.notified, 3);
  pack.avatar->_offered_items.Changes()->Detach(&offer);
}

}  // namespace

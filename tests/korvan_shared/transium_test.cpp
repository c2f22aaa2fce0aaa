// Transium objects (units held, their room, running empty, the wire tail, resolution) and
// transium groups.
#include <gtest/gtest.h>

#include "item_world.h"
#include "korvan_shared/team.h"
#include "support/log_capture.h"

namespace {

using item_test::Holder;
using item_test::ItemWorld;
using jitter_test::Bytes;
using jitter_test::CountingObserver;
using jitter_test::PacketOf;
using jitter_test::WireData;

// Rows that name the same id share one prototype, as a known id is found and not made again;
// another capacity given later would change the earlier rows too.
PROTOTYPE* Capacity(uint16_t id, uint8_t capacity) {
  PROTOTYPE* p = FindOrCreatePrototype(id);
  p->inventory_capacity = capacity;
  return p;
}

// Capacity 4 gives room for 4 * 50 = 200 units: 150 + 50 lands on the limit and is taken, 150 + 51
// is refused whole. Without a prototype there is no room, so even one unit is refused, and a
// negative amount is an error, not a way to take units out.
TEST(Transium, AddingFitsFiftyUnitsPerPointOfCapacity) {
  const struct {
    PROTOTYPE* prototype;
    uint32_t amount;
    int32_t added;
    uint8_t expected;
    uint32_t after;
  } cases[] = {
      {Capacity(15301, 4), 150, 50, RESULT_OK, 200},
      {Capacity(15301, 4), 150, 51, ERROR_INVENTORY_FULL, 150},
      {Capacity(15301, 4), 0, 0, RESULT_OK, 0},
      {nullptr, 0, 1, ERROR_INVENTORY_FULL, 0},
      {Capacity(15301, 4), 150, -10, ERROR_GENERAL, 150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.amount << " + " << c.added);
    ItemWorld world;
    KV_REFERENCE t;
    auto* transium = world.Get<KV_TRANSIUM>(OBJECT_TYPE_TRANSIUM, 1, &t);
    transium->prototype = c.prototype;
    transium->amount = c.amount;
    CountingObserver watcher;
    watcher.SetSubject(REF_HANDLE<OBSERVABLE>(transium));
    EXPECT_EQ(transium->AddTransium(c.added), c.expected);
    EXPECT_EQ(transium->amount, c.after);
    EXPECT_EQ(transium->GetTransium(), static_cast<int32_t>(c.after));
    EXPECT_EQ(watcher.notified, 0);
    watcher.SetSubject(REF_HANDLE<OBSERVABLE>());
  }
}

// The figure ignores the prototype, so it is not the limit AddTransium goes by: with capacity 1,
// which admits 50 units, it is still 250 - 100 = 150. It is signed and not held at zero.
TEST(Transium, TheSpaceReportedIsTwoHundredFiftyLessTheAmount) {
  ItemWorld world;
  KV_REFERENCE t;
  auto* transium = world.Get<KV_TRANSIUM>(OBJECT_TYPE_TRANSIUM, 1, &t);
  for (PROTOTYPE* p : {static_cast<PROTOTYPE*>(nullptr), Capacity(15302, 1), Capacity(15303, 40)}) {
    transium->prototype = p;
    transium->amount = 100;
    EXPECT_EQ(transium->GetTransiumSpace(), 150);
    transium->amount = 300;
    EXPECT_EQ(transium->GetTransiumSpace(), -50);
  }
  EXPECT_EQ(transium->SpendTransium(1), ERROR_GENERAL);
}

TEST(Transium, TakingTheLastUnitsEmptiesTheObjectOutOfItsContainer) {
  ItemWorld world;
  KV_REFERENCE p;
  auto* avatar = world.Get<Holder>(OBJECT_TYPE_PLAYER, 1, &p);
  const KV_OBJECT_ID id(OBJECT_TYPE_TRANSIUM, 2);
  {
    // This reference must end with the block; while it lived, the emptied object would stay alive
    // and the checks that it is gone would fail.
    KV_REFERENCE t;
    auto* transium = world.Get<KV_TRANSIUM>(OBJECT_TYPE_TRANSIUM, 2, &t);
    transium->_Container = avatar->GetId();
    transium->amount = 30;
    avatar->backpack.Insert(t);

    EXPECT_EQ(transium->UseTransium(31), ERROR_GENERAL);
    EXPECT_EQ(transium->amount, 30u);
    EXPECT_EQ(transium->UseTransium(-1), ERROR_GENERAL);
    EXPECT_EQ(transium->amount, 30u);
    test_support::LogCapture partial;
    EXPECT_EQ(transium->UseTransium(10), RESULT_OK);
    EXPECT_EQ(transium->amount, 20u);
    EXPECT_EQ(partial.Count(), 0u);
  }
  // The backpack holds the last count: the object leaves it and is gone.
  auto* transium = dynamic_cast<KV_TRANSIUM*>(avatar->backpack.Find(id)->Get());
  test_support::LogCapture log;
  // The object is gone after this call, so the checks below go by its id and not by the pointer.
  EXPECT_EQ(transium->UseTransium(20), RESULT_OK);
  EXPECT_TRUE(log.Contains(") : transium object empty\n"));
  ASSERT_EQ(avatar->uncontained.size(), 1u);
  EXPECT_EQ(avatar->uncontained[0], id);
  EXPECT_FALSE(avatar->backpack.Contains(id));
  EXPECT_FALSE(world.dictionary.Find(id));
}

// The units are taken before the container is looked for, so the call returns ERROR_GENERAL with
// the amount already 0: here, unlike for a request that is too large or negative, the error does
// not mean that nothing was taken.
TEST(Transium, AnEmptiedObjectWithoutAResolvedContainerKeepsItsUnitsTaken) {
  for (bool present : {false, true}) {
    SCOPED_TRACE(present ? "container unresolved" : "container absent");
    ItemWorld world;
    KV_REFERENCE p, t;
    if (present) world.Get<Holder>(OBJECT_TYPE_PLAYER, 1, &p, false);
    auto* transium = world.Get<KV_TRANSIUM>(OBJECT_TYPE_TRANSIUM, 2, &t);
    transium->_Container = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 1);
    transium->amount = 30;
    test_support::LogCapture log;
    EXPECT_EQ(transium->UseTransium(30), ERROR_GENERAL);
    EXPECT_EQ(transium->amount, 0u);
    EXPECT_TRUE(log.Contains(") : transium object empty\n"));
    EXPECT_TRUE(log.Contains(") : error. this empty transium should have a valid container!\n"));
  }
}

TEST(Transium, TheAmountFollowsTheBaseFieldsOnTheWire) {
  ItemWorld world;
  KV_REFERENCE t;
  auto* transium = world.Get<KV_TRANSIUM>(OBJECT_TYPE_TRANSIUM, 1, &t, false);
  transium->_Model = 480;
  transium->amount = 300;
  REF_HANDLE<PACKET> out(new PACKET);
  transium->DataOut(*out);
  const std::string bytes = Bytes(*out);
  // The base fields fill 61 bytes and the amount adds four, high byte first: 300 is 0x012C, so the
  // tail is 00 00 01 2C. The string needs its length of 4, as it starts with a zero byte.
  ASSERT_EQ(bytes.size(), 65u);
  EXPECT_EQ(bytes.substr(61), std::string("\x00\x00\x01\x2C", 4));

  ItemWorld other;
  KV_REFERENCE t2;
  auto* copy = other.Get<KV_TRANSIUM>(OBJECT_TYPE_TRANSIUM, 1, &t2, false);
  REF_HANDLE<PACKET> in = PacketOf(bytes);
  ASSERT_TRUE(copy->DataIn(*in));
  EXPECT_EQ(copy->amount, 300u);
  // 63 bytes hold only two of the amount's four, and DataIn reports such a message as failed.
  REF_HANDLE<PACKET> cut = PacketOf(bytes.substr(0, 63));
  EXPECT_FALSE(copy->DataIn(*cut));
}

// The prototype and its mesh come from model 15304 on the wire, yet the object itself ends up as
// model 480 and built, although the message said built 0.
TEST(Transium, ResolvingAlwaysMakesABuiltModel480InTheCollisionContext) {
  PROTOTYPE* p = FindOrCreatePrototype(15304);
  p->Set("static_model", "tus.msh");
  COLLISION_CONTEXT collision;
  collision.Init(-80000, 80000, -80000, 80000, 64, 64);
  ItemWorld world;
  world.context.collision_context = &collision;
  KV_REFERENCE p1, t;
  auto* avatar = world.Get<Holder>(OBJECT_TYPE_PLAYER, 1, &p1);
  local_player = p1;
  auto* transium = world.Get<KV_TRANSIUM>(OBJECT_TYPE_TRANSIUM, 2, &t, false);
  WireData data;
  data.model = 15304;
  data.built = 0;
  data.owner = data.container = avatar->GetId();
  REF_HANDLE<PACKET> in(new PACKET);
  data.Write(*in);
  // The amount goes behind the base fields, and the cursor back to the start so that the handler
  // reads the message from its first byte.
  in->PutLong(75);
  in->SetCursor(0);
  const std::string message = Bytes(*in);
  transium->HandleEvent(KV_OBJECT_BASE::kEventData, *in);

  EXPECT_EQ(transium->GetState(), KV_OBJECT_BASE::kResolved);
  EXPECT_EQ(transium->amount, 75u);
  EXPECT_EQ(transium->GetModelId(), KV_TRANSIUM::kModel);
  EXPECT_EQ(transium->built_in, 1);
  EXPECT_EQ(transium->GetPrototype(), p);
  ASSERT_EQ(world.scene.requests.size(), 1u);
  EXPECT_EQ(world.scene.requests[0], "tus.msh");
  // Placed even though it lies in a backpack.
  EXPECT_EQ(transium->body.context, &collision);

  // Every data message runs it again: another model on the wire does not stay.
  REF_HANDLE<PACKET> again = PacketOf(message);
  transium->HandleEvent(KV_OBJECT_BASE::kEventData, *again);
  EXPECT_EQ(transium->GetModelId(), KV_TRANSIUM::kModel);
  EXPECT_EQ(world.scene.requests.size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Transium groups

// A member with a stock of its own that records what it is asked.
class Stock : public KV_JITTER {
 public:
  int32_t GetTransium() override { return units; }
  // The request is recorded before the refusal, so spent lists what was asked, not what was given,
  // and units go down only on success.
  uint8_t SpendTransium(int32_t amount) override {
    spent.push_back(amount);
    if (refuse) return refuse;
    units -= amount;
    return RESULT_OK;
  }
  uint8_t AddTransium(int32_t amount) override {
    units += amount;
    return RESULT_OK;
  }
  int32_t units = 0;
  uint8_t refuse = 0;
  std::vector<int32_t> spent;
};

struct TeamWorld : ItemWorld {
  REF_HANDLE<KV_TEAM> team{new KV_TEAM};
  std::vector<KV_REFERENCE> held;

  TeamWorld() { factory.Register(OBJECT_TYPE_BUILDING, &jitter_test::Create<Stock>); }
  // The destructor body runs before the members and the ItemWorld base are destroyed, so the group
  // lets go of its members while the world they belong to still stands.
  ~TeamWorld() { team->members.Empty(); }

  Stock* Member(uint32_t number, int32_t units, bool resolved = true) {
    held.emplace_back();
    auto* stock = Get<Stock>(OBJECT_TYPE_BUILDING, number, &held.back(), resolved);
    stock->units = units;
    team->members.Insert(held.back());
    return stock;
  }
};

// 30 + 50 = 80: the 1000 units of the unresolved member are left out. The sum is also kept in
// total, which UseTransium later checks a request against without counting again.
TEST(TransiumGroup, CountingSumsTheResolvedMembers) {
  TeamWorld world;
  EXPECT_EQ(world.team->CountTransium(), 0u);
  world.Member(1, 30);
  world.Member(2, 50);
  world.Member(3, 1000, false);
  EXPECT_EQ(world.team->CountTransium(), 80u);
  EXPECT_EQ(world.team->total, 80u);
}

// A request above the kept total of 80 fails before a member is asked. 60 is split into 30 from
// the first, which empties it, and the missing 30 from the second; observers hear of it once for
// the whole request, not once per member.
TEST(TransiumGroup, UnitsAreSpentFromTheMembersInOrder) {
  TeamWorld world;
  Stock* first = world.Member(1, 30);
  Stock* second = world.Member(2, 50);
  world.team->CountTransium();
  CountingObserver watcher;
  watcher.SetSubject(REF_HANDLE<OBSERVABLE>(world.team.Get()));

  EXPECT_EQ(world.team->UseTransium(90), ERROR_INSUFFICIENT_TRANSIUM);
  EXPECT_TRUE(first->spent.empty());
  EXPECT_EQ(watcher.notified, 0);

  EXPECT_EQ(world.team->UseTransium(60), RESULT_OK);
  EXPECT_EQ(first->spent, std::vector<int32_t>{30});
  EXPECT_EQ(second->spent, std::vector<int32_t>{30});
  EXPECT_EQ(first->units, 0);
  EXPECT_EQ(second->units, 20);
  EXPECT_EQ(watcher.notified, 1);

  // An empty member is passed over without being asked.
  world.team->CountTransium();
  EXPECT_EQ(world.team->UseTransium(20), RESULT_OK);
  EXPECT_EQ(first->spent.size(), 1u);
  EXPECT_EQ(second->units, 0);
  watcher.SetSubject(REF_HANDLE<OBSERVABLE>());

  KV_TEAM empty;
  EXPECT_EQ(empty.UseTransium(0), ERROR_INSUFFICIENT_TRANSIUM);
}

// Of the 90 units, 30 and 20 are taken and 40 are left for the third member. If it refuses, its
// own code is returned unchanged. In the last row the stock is 30 + 20 + 5 = 55, so the members
// end with 35 still due, which gives the same error and log line as an unresolved member.
TEST(TransiumGroup, AGroupThatFailsGivesBackWhatItAlreadyTook) {
  const struct {
    const char* name;
    void (*setup)(TeamWorld&);
    uint8_t expected;
    const char* logged;
  } cases[] = {
      {"a member refuses", [](TeamWorld& w) { w.Member(3, 50)->refuse = ERROR_GENERAL; }, ERROR_GENERAL, nullptr},
      {"a member refuses with its own code", [](TeamWorld& w) { w.Member(3, 50)->refuse = 14; }, 14, nullptr},
      {"an unresolved member", [](TeamWorld& w) { w.Member(3, 50, false); }, ERROR_GENERAL,
       ") : ERROR! unresolved member of transium group found!\n"},
      {"the members run out", [](TeamWorld& w) { w.Member(3, 5); }, ERROR_GENERAL,
       ") : ERROR! unresolved member of transium group found!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TeamWorld world;
    Stock* first = world.Member(1, 30);
    Stock* second = world.Member(2, 20);
    c.setup(world);
    // The members hold 100 units at most, or 55 in the last row; the stale 1000 lets the request
    // past the first check, so it fails midway, with units already taken.
    world.team->total = 1000;  // counted earlier, now stale
    test_support::LogCapture log;
    EXPECT_EQ(world.team->UseTransium(90), c.expected);
    EXPECT_EQ(first->spent, std::vector<int32_t>{30});
    EXPECT_EQ(second->spent, std::vector<int32_t>{20});
    EXPECT_EQ(first->units, 30);
    EXPECT_EQ(second->units, 20);
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged));
    }
  }
}

}  // namespace

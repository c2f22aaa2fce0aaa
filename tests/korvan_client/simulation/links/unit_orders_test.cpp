// The selection, the unit-order messages on the region link, the command-input machine's clicks
// (with a Control latch of the test's own), the object commands and the camp operation test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "korvan_client/app/object_factories.h"
#include "korvan_client/simulation/links/regionserver.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/region.h"
#include "korvan_shared/rover.h"
#include "korvan_client/recording_hooks.h"
#include "korvan_client/recording_link.h"
#include "shared_datatype/packet.h"
#include "support/log_capture.h"

namespace {

using BYTES = std::vector<uint8_t>;

// An expected message, built field by field as the wire has it (big-endian), framed with its
// 4-byte length.
struct ORDER_WIRE {
  // The message without its length prefix. It is kept apart from the frame so that the maintenance
  // tests can fill a PACKET from it directly, while the order tests compare the result of Framed.
  BYTES body;
  // Returns the builder itself so that the fields chain in wire order. The wider fields below end
  // here, one byte at a time.
  ORDER_WIRE& U8(uint8_t v) {
    body.push_back(v);
    return *this;
  }
  // The high byte goes first: 0x0102 becomes 01 02. U32 relies on this by putting its upper half
  // before its lower one.
  ORDER_WIRE& U16(uint16_t v) { return U8(v >> 8).U8(v & 0xff); }
  ORDER_WIRE& U32(uint32_t v) { return U16(v >> 16).U16(v & 0xffff); }
  // An object id takes six bytes: a 16-bit word with the type above the low four bits and the tag
  // in them, then the 32-bit number. Id(3, 61) gives 00 30 00 00 00 3d, and Id(1, 78, 2) starts
  // with 00 12.
  ORDER_WIRE& Id(uint16_t type, uint32_t number, uint8_t tag = 0) { return U16(static_cast<uint16_t>(type << 4 | tag)).U32(number); }
  // The bit pattern is copied, not the value converted, so 1.5 goes out as 3f c0 00 00. A cast to
  // an integer would give 1 instead.
  ORDER_WIRE& F32(float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return U32(bits);
  }
  // Twelve bytes: the fourth component of a VECTOR4D has no place on the wire.
  ORDER_WIRE& Point(float x, float y, float z) { return F32(x).F32(y).F32(z); }
  // Fills the point slots an order leaves unused. Point orders have five slots whatever number is
  // given, so a route with one point is Point(...) followed by Zeros(4).
  ORDER_WIRE& Zeros(int points) {
    for (int i = 0; i < points; ++i) Point(0, 0, 0);
    return *this;
  }
  // The length counts the body and not its own four bytes. Just the lowest length byte is filled
  // in, so a body must stay under 256 bytes; five points, a flag and two ids with the type byte
  // come to 1 + 60 + 1 + 12 = 74.
  BYTES Framed() const {
    BYTES out{0, 0, 0, static_cast<uint8_t>(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
};

constexpr uint32_t kMe = 5, kOther = 9, kRegion = 250;

// The fixture puts its own player, region and link into the static state of SIMULATION. A test
// then builds objects with Make, drives SIMULATION by calls or by Click, and reads the recorded
// messages with Sent. As that state outlives a test, SetUp and TearDown both clear it.
struct UnitOrders : ::testing::Test {
  OBJECT_FACTORY factory;
  // Declared after the factory because it takes the factory's address: members are built in this
  // order and destroyed in reverse, so the factory is there for the dictionary's whole life.
  OBJECT_DICTIONARY dictionary{&factory};
  sim_test::RECORDING_HOOKS hooks;
  REF_HANDLE<sim_test::RECORDING_LINK> link{new sim_test::RECORDING_LINK};
  // A reference for each call of Make. The tests work with raw pointers, and TearDown walks this
  // list to let the objects drop the references they hold.
  std::vector<KV_REFERENCE> kept;
  // Whether the Control key is down, as SIMULATION sees it. It is read through the callback
  // whenever SIMULATION asks, so a test can change it between two clicks. It is separate from the
  // modifier that a click carries.
  bool control = false;
  KV_PLAYER* me = nullptr;
  // Null until SetUp has made it, which Make has to allow for.
  KV_REGION* region = nullptr;

  UnitOrders() {
    // Registered in the constructor and not in SetUp, so that a derived fixture can put another
    // class in place of one of these before the first object is made.
    factory.Register(OBJECT_TYPE_PLAYER, []() -> KV_OBJECT_BASE* { return new KV_PLAYER; });
    factory.Register(OBJECT_TYPE_GHOST, []() -> KV_OBJECT_BASE* { return new KV_GHOST; });
    factory.Register(OBJECT_TYPE_BUILDING, []() -> KV_OBJECT_BASE* { return new KV_BUILDING; });
    factory.Register(OBJECT_TYPE_ROVER, []() -> KV_OBJECT_BASE* { return new KV_ROVER; });
    factory.Register(OBJECT_TYPE_REGION, []() -> KV_OBJECT_BASE* { return new KV_REGION; });
    // For these tests the three item types need nothing beyond the common base, so they share
    // plain KV_JITTER objects.
    for (uint16_t type : {OBJECT_TYPE_WEAPON, OBJECT_TYPE_TRANSIUM, OBJECT_TYPE_ROCK})
      factory.Register(type, []() -> KV_OBJECT_BASE* { return new KV_JITTER; });
  }
  void SetUp() override {
    // The player comes before the region, whose owner is set from his id. Corporation 1 is also
    // what MyRover and MyBuilding use, while EnemyRover uses 2.
    me = Make<KV_PLAYER>(OBJECT_TYPE_PLAYER, kMe, 1, KV_OBJECT_ID());
    me->_active = 1;  // arrived and alive
    region = Make<KV_REGION>(OBJECT_TYPE_REGION, kRegion, 0, KV_OBJECT_ID());
    region->owner_id = me->GetId();
    SIMULATION::local_player = KV_REFERENCE(me);
    SIMULATION::current_region = KV_REFERENCE(region);
    // Orders leave through this static handle, so putting the recording link here is what lets
    // Sent see them.
    SIMULATION::regionserver = REF_HANDLE<SECURE_CONNECTION>(link.Get());
    // The callback is global and the new one captures this fixture. The old one must be saved
    // first and put back in TearDown, or later tests would call into a destroyed object.
    real_control_key_down_ = SIMULATION::control_key_down;
    SIMULATION::control_key_down = [this] { return control; };
    Reset();
  }
  void TearDown() override {
    // The static handles are emptied before the objects drop their references, so the selection
    // and the other globals cleared here no longer refer to objects being taken apart.
    Reset();
    SIMULATION::control_key_down = real_control_key_down_;  // the key state, for the tests after
    SIMULATION::regionserver.Reset();
    SIMULATION::local_player = KV_REFERENCE();
    SIMULATION::current_region = KV_REFERENCE();
    for (KV_REFERENCE& r : kept) r->DropReferences();
  }
  std::function<bool()> real_control_key_down_;
  // Empties the selection set directly, where ClearSelection also unmarks the objects in it. A
  // test that goes on using the same objects therefore calls ClearSelection first. The control
  // latch is not touched here; a test that sets it also releases it.
  static void Reset() {
    SIMULATION::selection.Empty();
    SIMULATION::selection_flags = 0;
    SIMULATION::command_mode = 0;
    SIMULATION::saved_command_mode = 0;
    SIMULATION::command_input_state = 0;
    SIMULATION::followed_rover = KV_REFERENCE();
    SIMULATION::saved_followed_rover = KV_REFERENCE();
    SIMULATION::centred_object = KV_REFERENCE();
    SIMULATION::build_proxy = KV_REFERENCE();
  }

  // Creates an object through the dictionary and the factory, ready to be ordered about: resolved,
  // built, and listed in the region. T must fit the class registered for the type, since a
  // mismatch makes the cast give null, and null is what the caller gets.
  template <typename T = KV_JITTER>
  T* Make(uint16_t type, uint32_t number, uint8_t corporation, const KV_OBJECT_ID& owner, double x = 0,
          double y = 0) {
    KV_REFERENCE r = dictionary.FindOrCreate(KV_OBJECT_ID(type, number));
    // Resolved is the normal state of a known object. Tests of unresolved or torn-down objects
    // change it after this call.
    r->SetState(KV_OBJECT_BASE::kResolved);
    kept.push_back(r);
    // Objects are listed in the region so that the select-all and group calls can find them. The
    // player and the region itself stay out, and the check for null covers SetUp, which makes the
    // player before there is a region.
    if (region && type != OBJECT_TYPE_REGION && type != OBJECT_TYPE_PLAYER) region->objects.Insert(r);
    T* object = dynamic_cast<T*>(r.Get());
    // The common fields are set through KV_JITTER, whatever T is. An object that is not one keeps
    // the values its constructor gave it.
    if (auto* jitter = dynamic_cast<KV_JITTER*>(object)) {
      jitter->position = VECTOR4D(x, y, 0, 1);
      jitter->_Corporation = corporation;
      jitter->_Owner = owner;
      // Built by default, because select-all passes over unbuilt objects and a plain click on one
      // neither selects nor orders. Tests that need an unbuilt object set this back to 0.
      jitter->built_in = 1;
    }
    return object;
  }
  KV_ROVER* MyRover(uint32_t number, double x = 0, double y = 0) {
    return Make<KV_ROVER>(OBJECT_TYPE_ROVER, number, 1, me->GetId(), x, y);
  }
  KV_BUILDING* MyBuilding(uint32_t number) { return Make<KV_BUILDING>(OBJECT_TYPE_BUILDING, number, 1, me->GetId()); }
  KV_ROVER* EnemyRover(uint32_t number) {
    return Make<KV_ROVER>(OBJECT_TYPE_ROVER, number, 2, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, kOther));
  }
  static void Select(KV_JITTER* object) { SIMULATION::SelectObject(KV_REFERENCE(object), false); }
  // A null object stands for a click on the ground. The height is fixed at 7 so that an expected
  // message shows where its point came from: z is 7 when the clicked point was used and 0 when an
  // object's position was. The modifier m is 0 for a plain click and 4 for one with Control.
  void Click(KV_JITTER* object, double x, double y, uint16_t m) {
    SIMULATION::HandleObjectClick(KV_REFERENCE(object), VECTOR4D(x, y, 7, 1), m);
  }
  // Takes the messages out of the link, so a second call sees just what was sent in between.
  // Calling it and ignoring the result discards earlier traffic, and Sent().at(0) throws, failing
  // the test, when nothing was sent.
  std::vector<BYTES> Sent() {
    std::vector<BYTES> out = link->sent;
    link->sent.clear();
    return out;
  }
  // The one message sent since the last look, or none when `expected` is empty.
  void ExpectSentOnly(const BYTES& expected, const char* name) {
    // Fetched once into a local because Sent empties the link; a second call would find nothing.
    const std::vector<BYTES> sent = Sent();
    if (expected.empty()) {
      EXPECT_TRUE(sent.empty()) << name;
    } else {
      // Guards the access to sent[0] below. A failed ASSERT leaves this helper alone and not the
      // test that called it, so a table loop still runs its remaining cases.
      ASSERT_EQ(sent.size(), 1u) << name;
      EXPECT_EQ(sent[0], expected) << name;
    }
  }
};

// ---- the selection ----

TEST_F(UnitOrders, SelectingMarksNotifiesOnceAndClearingEmptiesTheFlags) {
  KV_ROVER* rover = MyRover(10);
  int notes = 0;
  ASSERT_TRUE(SIMULATION::selection.changes) << "every set has its observable";
  // Counts notifications through a pointer to the test's own counter, so the count can be read
  // without asking the observer.
  struct COUNT : OBSERVER {
    int* n;
    explicit COUNT(int* c) : n(c) {}
    void OnNotify() override { ++*n; }
  } count(&notes);
  SIMULATION::selection.changes->Attach(&count);
  Select(rover);
  Select(rover);
  EXPECT_EQ(notes, 1) << "an already selected object changes nothing";
  EXPECT_EQ(rover->_selected, 1);
  EXPECT_EQ(SIMULATION::selection_flags, 1u);
  // Selecting leaves the flags at 1; the check then looks at what is selected, here one own rover,
  // and turns them into 2.
  SIMULATION::CheckSelection();
  EXPECT_EQ(SIMULATION::selection_flags, 2u);
  SIMULATION::DeselectObject(KV_REFERENCE(MyRover(11)));
  EXPECT_EQ(notes, 1) << "deselecting an unselected object changes nothing";
  SIMULATION::ClearSelection();
  EXPECT_EQ(rover->_selected, 0);
  EXPECT_TRUE(SIMULATION::selection.IsEmpty());
  EXPECT_EQ(SIMULATION::selection_flags, 0u);
  // The selection is static while the observer lives on this test's stack, so it must be detached
  // before the scope ends or the next change would notify a dead object.
  SIMULATION::selection.changes->Detach(&count);
}

// The rover belongs to the region's owner, player 70, and the local player is the co-owner. He may
// command it while he is present and the owner is not: (0, 1) gives true, while (1, 1) and (0, 0)
// give false.
TEST_F(UnitOrders, CommandableObjectsFollowTheOwnerAndTheActingOperator) {
  const KV_OBJECT_ID first(OBJECT_TYPE_PLAYER, 70), second = me->GetId();
  KV_ROVER* operators = Make<KV_ROVER>(OBJECT_TYPE_ROVER, 20, 1, first);
  region->owner_id = first;
  region->co_owner_id = second;
  struct CASE {
    uint8_t owner_present, co_present;
    bool commandable;
  } cases[] = {{0, 1, true}, {1, 1, false}, {0, 0, false}};
  for (const CASE& c : cases) {
    region->owner_present = c.owner_present;
    region->co_owner_present = c.co_present;
    EXPECT_EQ(SIMULATION::IsCommandable(*operators), c.commandable) << int(c.owner_present) << int(c.co_present);
  }
  // The last case has left both operators marked absent, so this also shows that a player's own
  // rover does not depend on who is present.
  EXPECT_TRUE(SIMULATION::IsCommandable(*MyRover(21)));
  EXPECT_FALSE(SIMULATION::IsCommandable(*EnemyRover(22)));
}

TEST_F(UnitOrders, SelectAllAndUnitGroupsPickTheirObjects) {
  KV_ROVER* built = MyRover(30);
  KV_ROVER* unbuilt = MyRover(31);
  // Of the three rovers, this one is left out for being unbuilt and the enemy's for its owner, so
  // select-all finds rover 30 alone.
  unbuilt->built_in = 0;
  EnemyRover(32);
  KV_BUILDING* building = MyBuilding(33);
  SIMULATION::SelectAllRovers();
  EXPECT_EQ(SIMULATION::selection.Size(), 1u);
  EXPECT_TRUE(SIMULATION::selection.Contains(built->GetId()));
  SIMULATION::SelectAllBuildings();
  EXPECT_EQ(SIMULATION::selection.Size(), 1u);
  EXPECT_TRUE(SIMULATION::selection.Contains(building->GetId()));
  EXPECT_EQ(built->_selected, 0) << "the clear unmarks the rover";
  // The group holds a building and the unbuilt rover, two objects that a single select-all call
  // would not both return.
  building->SetGroup(4);
  unbuilt->SetGroup(4);
  SIMULATION::SelectUnitGroup(4);
  EXPECT_EQ(SIMULATION::selection.Size(), 2u) << "a group has no type or built test";
}

TEST_F(UnitOrders, ControlThreeMakesTheSelectionGroupThreeInOneMessage) {
  KV_ROVER* a = MyRover(40);
  KV_ROVER* b = MyRover(41);
  KV_ROVER* c = MyRover(42);
  // Rovers a and b start in another group and c starts in group 3 without being selected, so the
  // call has to both add members and remove one.
  a->group = b->group = 2;
  c->group = 3;
  Select(a);
  Select(b);
  SIMULATION::SendSelectionFlags(3);
  const std::vector<BYTES> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  // Each entry is an id followed by its new group. Rovers 40 and 41 are selected and get 3; rover
  // 42 was in group 3 but is not selected, so it gets 0 and the group ends up equal to the
  // selection.
  EXPECT_EQ(sent[0], ORDER_WIRE().U8(119).Id(3, 40).U8(3).Id(3, 41).U8(3).Id(3, 42).U8(0).Framed());
  SIMULATION::ClearSelection();
  // The groups have also changed locally, without an answer from the server: selecting group 3 now
  // finds a and b and no longer c.
  SIMULATION::SelectUnitGroup(3);
  EXPECT_EQ(SIMULATION::selection.Size(), 2u);
  EXPECT_TRUE(SIMULATION::selection.Contains(a->GetId()) && SIMULATION::selection.Contains(b->GetId()));
  // The region is still set as current but no longer resolved, which is enough to hold the message
  // back. The item panel is refreshed all the same.
  SIMULATION::current_region->SetState(KV_OBJECT_BASE::kUnresolved);
  SIMULATION::SendSelectionFlags(5);
  EXPECT_TRUE(Sent().empty()) << "no resolved region: nothing is sent";
  ASSERT_FALSE(hooks.calls.empty());
  EXPECT_EQ(hooks.calls.back(), "RefreshItemPanel");
  SIMULATION::current_region->SetState(KV_OBJECT_BASE::kResolved);
}

// ---- the order messages ----

TEST_F(UnitOrders, EveryOrderMessageHasItsLayout) {
  const VECTOR4D p(1.5, -2, 3, 1), q(10, 20, 30, 1), z(0, 0, 0, 1);
  // The four bytes of the number all differ, so a wrong byte order would show up in the
  // comparison.
  const KV_OBJECT_ID target(OBJECT_TYPE_ROVER, 0x01020304);
  struct CASE {
    const char* name;
    // All senders take the same four arguments and ignore those they do not need, so one table can
    // hold them. The lambdas capture nothing, which is what lets them convert to a plain function
    // pointer.
    void (*send)(const VECTOR4D&, const VECTOR4D&, const VECTOR4D&, const KV_OBJECT_ID&);
    BYTES expected;
  };
  // The stance messages 11, 12 and 59 go to buildings and rovers alike, so both ids follow the
  // type byte, the building's first.
  const auto ids = [](ORDER_WIRE w) { return w.Id(2, 60).Id(3, 61).Framed(); };
  // The unit orders go to rovers only. The building is selected too, and its id must not appear.
  const auto rover = [](ORDER_WIRE w) { return w.Id(3, 61).Framed(); };
  const CASE cases[] = {
      {"cease fire", [](auto&, auto&, auto&, auto&) { SIMULATION::OrderCeaseFire(); }, ids(ORDER_WIRE().U8(11))},
      {"fire at will", [](auto&, auto&, auto&, auto&) { SIMULATION::OrderFireAtWill(); }, ids(ORDER_WIRE().U8(12))},
      {"sentry", [](auto&, auto&, auto&, auto&) { SIMULATION::OrderSentry(); }, ids(ORDER_WIRE().U8(59))},
      {"route", [](auto& p, auto& q, auto& z, auto&) { SIMULATION::SendPointOrder(57, &p, &q, &z, &z, &z, 1); },
       rover(ORDER_WIRE().U8(57).Point(1.5, -2, 3).Point(10, 20, 30).Zeros(3).U8(1))},
      {"attack", [](auto&, auto&, auto&, auto& t) { SIMULATION::SendTargetOrder(60, t); },
       rover(ORDER_WIRE().U8(60).Id(3, 0x01020304))},
      {"defend", [](auto& p, auto&, auto& z, auto&) { SIMULATION::SendPointOrder(61, &p, &z, &z, &z, &z, 0); },
       rover(ORDER_WIRE().U8(61).Point(1.5, -2, 3).Zeros(4).U8(0))},
      {"sortie", [](auto&, auto&, auto&, auto& t) { SIMULATION::SendTargetOrder(62, t); },
       rover(ORDER_WIRE().U8(62).Id(3, 0x01020304))},
      {"hold position", [](auto&, auto&, auto&, auto&) { SIMULATION::OrderHoldPosition(); }, rover(ORDER_WIRE().U8(63))},
      {"patrol", [](auto& p, auto& q, auto& z, auto&) { SIMULATION::SendPatrolOrder(64, &p, &q, &z, &z, &q); },
       rover(ORDER_WIRE().U8(64).Point(1.5, -2, 3).Point(10, 20, 30).Zeros(2).Point(10, 20, 30))},
      {"regroup", [](auto&, auto&, auto&, auto&) { SIMULATION::OrderRegroup(); }, rover(ORDER_WIRE().U8(65))},
      {"retreat", [](auto&, auto&, auto&, auto&) { SIMULATION::OrderRetreat(); }, rover(ORDER_WIRE().U8(66))},
      {"flank", [](auto&, auto&, auto&, auto& t) { SIMULATION::SendTargetOrder(67, t); },
       rover(ORDER_WIRE().U8(67).Id(3, 0x01020304))},
      {"sortie position", [](auto& p, auto&, auto& z, auto&) { SIMULATION::SendPointOrder(118, &p, &z, &z, &z, &z, 0); },
       rover(ORDER_WIRE().U8(118).Point(1.5, -2, 3).Zeros(4).U8(0))},
  };
  KV_BUILDING* building = MyBuilding(60);
  KV_ROVER* own = MyRover(61);
  for (const CASE& c : cases) {
    // Selected afresh for each case, because a unit order takes the building out of the selection
    // and the next stance message would then list the rover alone.
    SIMULATION::ClearSelection();
    Select(building);
    Select(own);
    c.send(p, q, z, target);
    const std::vector<BYTES> sent = Sent();
    ASSERT_EQ(sent.size(), 1u) << c.name;
    EXPECT_EQ(sent[0], c.expected) << c.name;
  }
  // One layout worked through by hand: hold position with rover 61 = [63][00 30][00 00 00 3d].
  SIMULATION::ClearSelection();
  Select(own);
  SIMULATION::OrderHoldPosition();
  EXPECT_EQ(Sent().at(0), (BYTES{0, 0, 0, 7, 63, 0x00, 0x30, 0, 0, 0, 0x3d}));
}

// A killed player (his avatar no longer active until the next arrival) gives no order, whichever
// way it is asked for: nothing is sent, no rover changes its stance and no order entry begins.
// Alive again, the same selection is ordered.
TEST_F(UnitOrders, AKilledPlayerGivesNoOrder) {
  const VECTOR4D p(1.5, -2, 3, 1), z(0, 0, 0, 1);
  struct CASE {
    const char* name;
    void (*order)(const VECTOR4D&, const VECTOR4D&);
  };
  const CASE cases[] = {
      {"cease fire", [](auto&, auto&) { SIMULATION::OrderCeaseFire(); }},
      {"fire at will", [](auto&, auto&) { SIMULATION::OrderFireAtWill(); }},
      {"sentry", [](auto&, auto&) { SIMULATION::OrderSentry(); }},
      {"hold position", [](auto&, auto&) { SIMULATION::OrderHoldPosition(); }},
      {"regroup", [](auto&, auto&) { SIMULATION::OrderRegroup(); }},
      {"retreat", [](auto&, auto&) { SIMULATION::OrderRetreat(); }},
      {"route", [](auto& p, auto& z) { SIMULATION::SendPointOrder(57, &p, &z, &z, &z, &z, 0); }},
      {"patrol points", [](auto& p, auto& z) { SIMULATION::SendPatrolOrder(64, &p, &p, &z, &z, &z); }},
      {"attack target", [](auto&, auto&) { SIMULATION::SendTargetOrder(60, KV_OBJECT_ID(OBJECT_TYPE_ROVER, 9)); }},
      {"attack entry", [](auto&, auto&) { SIMULATION::BeginAttackOrder(); }},
      {"patrol entry", [](auto&, auto&) { SIMULATION::OrderPatrol(); }},
      {"defend entry", [](auto&, auto&) { SIMULATION::OrderDefend(); }},
      {"flank entry", [](auto&, auto&) { SIMULATION::OrderFlank(); }},
      {"sortie entry", [](auto&, auto&) { SIMULATION::OrderSortie(); }},
  };
  KV_BUILDING* building = MyBuilding(80);
  KV_ROVER* rover = MyRover(81);
  for (const CASE& c : cases) {
    SIMULATION::ClearSelection();
    // When the player is alive, the entry cases leave the command mode at 3. Without this reset
    // the next case would start in that mode and its check for 0 would fail.
    Reset();
    Select(building);
    Select(rover);
    // A known stance to compare with, since earlier cases in the loop may have changed it.
    rover->order = 1;
    me->_active = 0;
    c.order(p, z);
    EXPECT_TRUE(Sent().empty()) << c.name;
    EXPECT_EQ(rover->order, 1) << c.name << ": the stance changed";
    EXPECT_EQ(SIMULATION::command_mode, 0) << c.name << ": an order entry began";
    EXPECT_EQ(SIMULATION::selection.Size(), 2u) << c.name << ": the selection changed";
    // The same call is made again with the player alive. It must now either send a message or, for
    // the entry cases, enter mode 3, which shows that the refusal came from the player's state and
    // not from the setup.
    me->_active = 1;
    c.order(p, z);
    EXPECT_TRUE(!Sent().empty() || SIMULATION::command_mode == 3) << c.name << ": no order from the living";
  }
}

TEST_F(UnitOrders, SendersPruneTheSelectionAndChangeTheLocalStance) {
  KV_BUILDING* building = MyBuilding(70);
  KV_ROVER* rover = MyRover(71);
  Select(building);
  Select(rover);
  SIMULATION::OrderCeaseFire();
  EXPECT_EQ(rover->order, KV_ROVER::kOrderCeaseFire) << "cease fire acts locally at once";
  EXPECT_EQ(building->_cease_fire, 1.0f);
  EXPECT_NE(std::find(hooks.calls.begin(), hooks.calls.end(), "PlayEffect 79"), hooks.calls.end());
  // Discards the cease-fire message, so that at(0) below is the hold-position order.
  Sent();
  SIMULATION::OrderHoldPosition();
  EXPECT_EQ(Sent().at(0), ORDER_WIRE().U8(63).Id(3, 71).Framed());
  EXPECT_FALSE(SIMULATION::selection.Contains(building->GetId())) << "the unit order keeps rovers only";
  EXPECT_EQ(building->_selected, 0);

  // Another player's building alone: the selection empties and nothing goes out.
  SIMULATION::ClearSelection();
  // The building is of the player's own corporation but has another owner, and that is enough to
  // keep it out of the order.
  Select(Make<KV_BUILDING>(OBJECT_TYPE_BUILDING, 72, 1, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, kOther)));
  hooks.calls.clear();
  SIMULATION::OrderRegroup();
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(SIMULATION::selection.IsEmpty());
  EXPECT_TRUE(hooks.calls.empty() || hooks.calls.back() != "PlayEffect 79") << "no sound";

  // An unresolved entry stays selected and is not listed; a torn-down one is pruned.
  KV_ROVER* unresolved = MyRover(73);
  unresolved->SetState(KV_OBJECT_BASE::kUnresolved);
  KV_ROVER* gone = MyRover(74);
  Select(unresolved);
  Select(gone);
  Select(rover);
  // State 0 marks the torn-down rover, as against kUnresolved for the other one. The sender treats
  // them differently: 74 is dropped while 73 is kept.
  gone->SetState(0);
  const VECTOR4D a(100, 200, 0, 1), z(0, 0, 0, 1);
  SIMULATION::SendPointOrder(57, &a, &z, &z, &z, &z, 0);
  // The rovers were selected in the order 73, 74, 71 but are listed as 71, 73, so the ids do not
  // follow the order of selection.
  EXPECT_EQ(Sent().at(0), ORDER_WIRE().U8(57).Point(100, 200, 0).Zeros(4).U8(0).Id(3, 71).Id(3, 73).Framed())
      << "an unresolved rover is still listed by its reference";
  EXPECT_TRUE(SIMULATION::selection.Contains(unresolved->GetId()));
  EXPECT_FALSE(SIMULATION::selection.Contains(gone->GetId())) << "the stale entry left the selection";
}

TEST_F(UnitOrders, AnAttackOnAnotherPlayerNamesHimAsAPlayer) {
  Select(MyRover(80));
  // The target is given with the ghost type and tag 2. On the wire the type becomes 1, the
  // player's, while the number and the tag are kept, so the id begins with 00 12.
  SIMULATION::SendTargetOrder(60, KV_OBJECT_ID(OBJECT_TYPE_GHOST, 78, 2));
  EXPECT_EQ(Sent().at(0), ORDER_WIRE().U8(60).Id(1, 78, 2).Id(3, 80).Framed());
}

TEST_F(UnitOrders, ServerCeaseFireSetsKnownObjectsAndStopsAtAShortTail) {
  KV_ROVER* theirs = EnemyRover(90);
  // Starts from another stance, so that the change to cease fire can be seen.
  theirs->SetOrder(KV_ROVER::kOrderSentry);
  PACKET packet;
  // Three ids of six bytes and two loose bytes, 20 in all. Neither player 77 nor rover 999 is in
  // the dictionary; they must be passed over without ending the loop, as the second id is the one
  // that counts. After 18 bytes two are left.
  packet.PutObjectId(0x0010, 77).PutObjectId(0x0030, 90).PutObjectId(0x0030, 999).PutByte(1).PutByte(2);
  packet.SetCursor(0);
  // The stance message looks its ids up in the global dictionary, which is set for this call alone
  // because the fixture's dictionary ends with the test.
  object_dictionary = &dictionary;
  SIMULATION::OnStanceMessage(11, packet);
  object_dictionary = nullptr;
  EXPECT_EQ(theirs->order, KV_ROVER::kOrderCeaseFire);
  EXPECT_EQ(packet.Remaining(), 2) << "the two bytes left are no id; the loop ends";
}

// ---- the command-input machine ----

TEST_F(UnitOrders, PatrolCollectsTwoToFivePointsByTheControlKey) {
  KV_ROVER* rover = MyRover(100);
  // Starts a patrol and gives one click for each pair of modifier and key state. The points are
  // (1, 10), (2, 20) and so on, so the message shows which clicks were taken and in what order.
  const auto patrol = [&](std::initializer_list<std::pair<uint16_t, bool>> clicks) {
    SIMULATION::ClearSelection();
    Select(rover);
    SIMULATION::OrderPatrol();
    double x = 1;
    for (auto [m, held] : clicks) {
      control = held;
      Click(nullptr, x, x * 10, m);
      x += 1;
    }
    // Releasing the key here sends nothing by itself; a waiting patrol goes out when the machine
    // next looks at the key.
    control = false;
  };
  patrol({{0, false}, {0, false}});
  EXPECT_EQ(Sent().at(0), ORDER_WIRE().U8(64).Point(1, 10, 7).Point(2, 20, 7).Zeros(3).Id(3, 100).Framed());
  EXPECT_EQ(SIMULATION::command_mode, 0);

  // The first point is a plain click, and a patrol needs two, so it waits anyway. Control is down
  // for the second and third, which keeps the order open.
  patrol({{0, false}, {4, true}, {4, true}});
  EXPECT_TRUE(Sent().empty()) << "Control held: the patrol waits";
  EXPECT_EQ(SIMULATION::command_input_state, 4);
  // The machine runs without a click. It finds Control up and sends the three points it has; the
  // (0, 0, 0) passed in is not added as a fourth.
  SIMULATION::HandleCommandInput(KV_REFERENCE(), VECTOR4D(0, 0, 0, 1), 0);  // Control released
  EXPECT_EQ(Sent().at(0),
            ORDER_WIRE().U8(64).Point(1, 10, 7).Point(2, 20, 7).Point(3, 30, 7).Zeros(2).Id(3, 100).Framed());

  // Control is still down at the fifth click, yet the order goes out, because all five slots of
  // the message are full.
  patrol({{0, false}, {4, true}, {4, true}, {4, true}, {4, true}});
  EXPECT_EQ(Sent().at(0), ORDER_WIRE().U8(64).Point(1, 10, 7).Point(2, 20, 7).Point(3, 30, 7).Point(4, 40, 7)
                              .Point(5, 50, 7).Id(3, 100).Framed())
      << "the fifth point sends at once";
  EXPECT_EQ(SIMULATION::command_mode, 0);
  EXPECT_EQ(SIMULATION::command_input_state, 0);
}

TEST_F(UnitOrders, RoutesStartWithAControlClickOnTheGround) {
  KV_ROVER* rover = MyRover(110);
  Select(rover);
  control = true;
  // No order was begun beforehand: the first Control click on the ground opens the route by
  // itself, and the fifth fills the last slot and sends it.
  for (int i = 1; i <= 5; ++i) Click(nullptr, i, 0, 4);
  control = false;
  EXPECT_EQ(Sent().at(0), ORDER_WIRE().U8(57).Point(1, 0, 7).Point(2, 0, 7).Point(3, 0, 7).Point(4, 0, 7)
                              .Point(5, 0, 7).U8(0).Id(3, 110).Framed());
  // The click still carries the Control modifier, but the key itself reads as up, and the key
  // decides whether the route waits for more points.
  Click(nullptr, 9, 9, 4);
  EXPECT_EQ(Sent().at(0), ORDER_WIRE().U8(57).Point(9, 9, 7).Zeros(4).U8(0).Id(3, 110).Framed())
      << "Control up at the first click: one point at once";
  EXPECT_EQ(SIMULATION::command_mode, 0);

  SIMULATION::ClearSelection();
  // Mode 1 is set so that the check below can tell an untouched mode from one put back to 0.
  SIMULATION::command_mode = 1;
  Click(nullptr, 9, 9, 4);
  EXPECT_TRUE(Sent().empty()) << "no rover selected";
  EXPECT_EQ(SIMULATION::command_mode, 1);
  ASSERT_FALSE(hooks.calls.empty());
  EXPECT_EQ(hooks.calls.back(), "RefreshSelection");
}

TEST_F(UnitOrders, TargetOrdersByWhatLiesUnderTheClick) {
  KV_ROVER* rover = MyRover(120);
  KV_BUILDING* own_building = MyBuilding(121);
  own_building->position = VECTOR4D(500, 600, 0, 1);
  own_building->_paddock_kind = 1;
  own_building->_direction = 1;
  // The paddock centre chosen by the direction, 1, is an offset from the building: (500, 600) plus
  // (10, -20) gives the point (510, 580) that the defend order must carry.
  own_building->_paddock_centres[1] = VECTOR4D(10, -20, 0, 1);
  KV_ROVER* enemy = EnemyRover(122);
  // The corporation is the player's and the owner is someone else, which makes the rover an ally:
  // it can be flanked or defended, where the hostile one can not be flanked.
  KV_ROVER* friendly = Make<KV_ROVER>(OBJECT_TYPE_ROVER, 123, 1, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, kOther), 40, 50);
  // What is clicked chooses the message. A sortie is 62 with a target and 118 with a point; a
  // defence is 61 with a point but becomes 67, the same as a flank, on an ally's rover. A target
  // that does not suit the order sends nothing and still ends the entry.
  struct CASE {
    const char* name;
    void (*begin)();
    KV_JITTER* clicked;
    BYTES expected;  // empty: nothing is sent
  } cases[] = {
      {"attack an enemy", &SIMULATION::BeginAttackOrder, enemy, ORDER_WIRE().U8(60).Id(3, 122).Id(3, 120).Framed()},
      {"attack an own building", &SIMULATION::BeginAttackOrder, own_building, {}},
      {"sortie on the ground", &SIMULATION::OrderSortie, nullptr,
       ORDER_WIRE().U8(118).Point(3.25, 4, 7).Zeros(4).U8(0).Id(3, 120).Framed()},
      {"sortie on an enemy", &SIMULATION::OrderSortie, enemy, ORDER_WIRE().U8(62).Id(3, 122).Id(3, 120).Framed()},
      {"flank a hostile", &SIMULATION::OrderFlank, enemy, {}},
      {"flank an ally", &SIMULATION::OrderFlank, friendly, ORDER_WIRE().U8(67).Id(3, 123).Id(3, 120).Framed()},
      {"defend an ally's rover", &SIMULATION::OrderDefend, friendly, ORDER_WIRE().U8(67).Id(3, 123).Id(3, 120).Framed()},
      {"defend the ground", &SIMULATION::OrderDefend, nullptr,
       ORDER_WIRE().U8(61).Point(3.25, 4, 7).Zeros(4).U8(0).Id(3, 120).Framed()},
      {"defend a building's paddock", &SIMULATION::OrderDefend, own_building,
       ORDER_WIRE().U8(61).Point(510, 580, 0).Zeros(4).U8(0).Id(3, 120).Framed()},
  };
  for (const CASE& c : cases) {
    SIMULATION::ClearSelection();
    Select(rover);
    // The mode before the order is 1 and not 0, so that going back to it differs from a plain
    // reset.
    SIMULATION::command_mode = 1;
    c.begin();
    EXPECT_EQ(SIMULATION::command_mode, 3) << c.name;
    // The coordinates are exact as floats, so the bytes compare equal with those of the expected
    // point.
    Click(c.clicked, 3.25, 4, 0);
    ExpectSentOnly(c.expected, c.name);
    EXPECT_EQ(SIMULATION::command_mode, 1) << c.name << ": the mode before the order returns";
    EXPECT_EQ(SIMULATION::command_input_state, 0) << c.name;
  }
}

TEST_F(UnitOrders, PlainClicksSelectRouteAndAttack) {
  KV_ROVER* rover = MyRover(130);
  KV_ROVER* enemy = EnemyRover(131);
  Click(enemy, 0, 0, 0);
  EXPECT_TRUE(Sent().empty()) << "nothing selected: no attack";
  Click(rover, 0, 0, 0);
  EXPECT_TRUE(SIMULATION::selection.Contains(rover->GetId())) << "a click on an own rover selects it";
  EXPECT_EQ(rover->_selected, 1);
  Click(enemy, 0, 0, 0);
  EXPECT_EQ(Sent().at(0), ORDER_WIRE().U8(60).Id(3, 131).Id(3, 130).Framed());

  KV_BUILDING* nerve = MyBuilding(132);
  // This building type makes the click send its route twice, with 1 in the last byte. The ally's
  // building further down gets one route with 0 there.
  nerve->_building_type = 1;
  nerve->position = VECTOR4D(100, 100, 0, 1);
  Click(nerve, 0, 0, 0);
  const std::vector<BYTES> sent = Sent();
  ASSERT_EQ(sent.size(), 2u) << "an own nerve center: two routes";
  EXPECT_EQ(sent[0], ORDER_WIRE().U8(57).Point(100, 100, 0).Zeros(4).U8(1).Id(3, 130).Framed());
  EXPECT_EQ(sent[1], sent[0]);

  KV_BUILDING* ally = Make<KV_BUILDING>(OBJECT_TYPE_BUILDING, 133, 1, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, kOther));
  ally->position = VECTOR4D(-5, 6, 0, 1);
  Click(ally, 0, 0, 0);
  EXPECT_EQ(Sent().at(0), ORDER_WIRE().U8(57).Point(-5, 6, 0).Zeros(4).U8(0).Id(3, 130).Framed());

  // Only buildings selected, a click on another player's avatar: he becomes the selection.
  SIMULATION::ClearSelection();
  // With no rover in the selection there is nothing to send against the other player, so the click
  // replaces the selection instead.
  Select(MyBuilding(134));
  KV_GHOST* ghost = Make<KV_GHOST>(OBJECT_TYPE_GHOST, 135, 2, KV_OBJECT_ID());
  Click(ghost, 0, 0, 0);
  EXPECT_EQ(SIMULATION::selection.Size(), 1u);
  EXPECT_TRUE(SIMULATION::selection.Contains(ghost->GetId()));

  // Control toggles own objects in and out; rocks are never selected.
  SIMULATION::ClearSelection();
  // The key latch stays up during these clicks; it is the modifier 4 in the click itself that
  // makes them toggle.
  Click(rover, 0, 0, 4);
  Click(MyRover(136), 0, 0, 4);
  EXPECT_EQ(SIMULATION::selection.Size(), 2u);
  Click(rover, 0, 0, 4);
  EXPECT_EQ(SIMULATION::selection.Size(), 1u);
  // The rock is given to the local player, so it is its type and not its owner that keeps it out
  // of the selection.
  Click(Make(OBJECT_TYPE_ROCK, 137, 0, me->GetId()), 0, 0, 4);
  EXPECT_EQ(SIMULATION::selection.Size(), 1u);
}

TEST_F(UnitOrders, PlainClicksByWhatLiesUnderThem) {
  KV_ROVER* rover = MyRover(140);
  // Owned by the region itself and not by a player. Such an object is a destination for a selected
  // rover, with 1 in the route's last byte, and can not be selected.
  KV_JITTER* camp_owned = Make(OBJECT_TYPE_WEAPON, 141, 0, region->GetId(), 30, 40);
  KV_JITTER* unbuilt = Make(OBJECT_TYPE_WEAPON, 142, 1, me->GetId());
  unbuilt->built_in = 0;
  KV_JITTER* weapon = Make(OBJECT_TYPE_WEAPON, 143, 1, me->GetId());
  KV_JITTER* rock = Make(OBJECT_TYPE_ROCK, 144, 1, me->GetId());
  struct CASE {
    const char* name;
    KV_JITTER* clicked;
    bool rover_selected;
    BYTES expected;  // empty: nothing is sent
    // The ids expected to be selected after the click. The size is compared as well, so an object
    // selected in addition also fails the case.
    std::vector<KV_OBJECT_ID> selection;
  } cases[] = {
      {"the camp's object with a rover selected", camp_owned, true,
       ORDER_WIRE().U8(57).Point(30, 40, 0).Zeros(4).U8(1).Id(3, 140).Framed(), {rover->GetId()}},
      {"the camp's object with nothing selected", camp_owned, false, {}, {}},
      {"an unbuilt object", unbuilt, true, {}, {rover->GetId()}},
      {"an own item with nothing selected", weapon, false, {}, {weapon->GetId()}},
      {"a rock with nothing selected", rock, false, {}, {}},
      {"the own avatar with nothing selected", me, false, {}, {}},
  };
  for (const CASE& c : cases) {
    SIMULATION::ClearSelection();
    if (c.rover_selected) Select(rover);
    // The clicked point (1, 2) differs from the position of the camp's object, (30, 40), which
    // shows that the route goes to the object and not to the point.
    Click(c.clicked, 1, 2, 0);
    ExpectSentOnly(c.expected, c.name);
    EXPECT_EQ(SIMULATION::selection.Size(), c.selection.size()) << c.name;
    for (const KV_OBJECT_ID& id : c.selection) EXPECT_TRUE(SIMULATION::selection.Contains(id)) << c.name;
  }

  // A build proxy still being placed is abandoned by any click.
  KV_BUILDING* proxy = MyBuilding(145);
  // The click must clear both the global reference and this mark; otherwise the building would
  // still count as a proxy with nothing placing it.
  proxy->_is_proxy = 1;
  SIMULATION::build_proxy = KV_REFERENCE(proxy);
  Click(nullptr, 1, 2, 0);
  EXPECT_FALSE(SIMULATION::build_proxy.Get());
  EXPECT_EQ(proxy->_is_proxy, 0);
}

// What a player, a rover or a building holds (touched in an item box or a list) is no place and
// no target: with a rover selected, a click on it, plain or with Control, sends no route and no
// attack, and while an order waits for its points it adds none. The same item lying in the camp
// is a place; with nothing selected the held item is selected as before.
TEST_F(UnitOrders, ClicksOnHeldObjectsOrderNothing) {
  KV_ROVER* rover = MyRover(150);
  KV_BUILDING* store = MyBuilding(151);
  store->position = VECTOR4D(300, 400, 0, 1);
  KV_JITTER* carried = Make(OBJECT_TYPE_WEAPON, 152, 1, me->GetId());
  // The container decides whether an object is held: here a player, below a building and a rover.
  // The store has a position of its own, so a route sent there by mistake would be seen.
  carried->_Container = me->GetId();
  KV_JITTER* stored = Make(OBJECT_TYPE_WEAPON, 153, 1, me->GetId());
  stored->_Container = store->GetId();
  KV_BUILDING* kit = MyBuilding(154);
  kit->built_in = 0;
  kit->_Container = store->GetId();
  KV_JITTER* mounted = Make(OBJECT_TYPE_WEAPON, 155, 1, me->GetId());
  mounted->_Container = rover->GetId();
  KV_JITTER* enemys = Make(OBJECT_TYPE_WEAPON, 156, 2, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, kOther));
  enemys->_Container = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, kOther);
  KV_JITTER* lying = Make(OBJECT_TYPE_WEAPON, 157, 1, me->GetId(), 30, 40);
  // The container is the region itself, so the weapon is lying on the ground. The last byte of its
  // route is 0, against 1 for an object that the camp owns.
  lying->_Container = region->GetId();
  struct CASE {
    const char* name;
    KV_JITTER* clicked;
    uint16_t m;
    BYTES expected;  // empty: nothing is sent
  } cases[] = {
      {"the weapon ann carries", carried, 0, {}},
      {"a weapon her hall stores", stored, 0, {}},
      {"a kit her hall stores", kit, 0, {}},
      {"a kit her hall stores, with Control", kit, 4, {}},
      {"her rover's weapon", mounted, 0, {}},
      {"an enemy's weapon", enemys, 0, {}},
      {"a weapon lying in the camp", lying, 0, ORDER_WIRE().U8(57).Point(30, 40, 0).Zeros(4).U8(0).Id(3, 150).Framed()},
  };
  for (const CASE& c : cases) {
    SIMULATION::ClearSelection();
    Select(rover);
    // The latch follows the modifier, so that the Control case has the key down as well as the
    // modifier set.
    control = c.m != 0;
    Click(c.clicked, 1, 2, c.m);
    control = false;
    ExpectSentOnly(c.expected, c.name);
    EXPECT_EQ(SIMULATION::command_mode, 0) << c.name;
    EXPECT_EQ(SIMULATION::command_input_state, 0) << c.name;
    EXPECT_TRUE(SIMULATION::selection.Contains(rover->GetId())) << c.name << ": the rover stays selected";
  }

  // A route waiting for its points: the held item adds none, the ground then gives the first.
  SIMULATION::ClearSelection();
  Select(rover);
  // Puts the machine directly into the state of a route that waits for its first point.
  SIMULATION::command_mode = 3;
  SIMULATION::command_input_state = 10;
  Click(carried, 1, 2, 0);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(SIMULATION::command_mode, 3) << "the order still waits";
  EXPECT_EQ(SIMULATION::command_input_state, 10);
  // Control is up, so one point is enough to send. The message holds (5, 6, 7) alone; had the
  // click on the held item counted, (1, 2) would have come first.
  Click(nullptr, 5, 6, 0);
  EXPECT_EQ(Sent().at(0), ORDER_WIRE().U8(57).Point(5, 6, 7).Zeros(4).U8(0).Id(3, 150).Framed());

  SIMULATION::ClearSelection();
  Click(carried, 1, 2, 0);
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(SIMULATION::selection.Contains(carried->GetId())) << "with nothing selected the item is selected";
}

// ---- object commands and the camp test ----

TEST_F(UnitOrders, ObjectCommandKindsBecomeTheirMessages) {
  const KV_OBJECT_ID first(OBJECT_TYPE_PLAYER, 5), second(OBJECT_TYPE_WEAPON, 0x0a0b);
  const VECTOR4D point(1, 2, 3, 1);
  // Returns the builder by value. The chained calls return a reference to a temporary that ends
  // with this statement, so the copy is needed before more fields are added.
  const auto ids = [](uint8_t type) { return ORDER_WIRE().U8(type).Id(1, 5).Id(4, 0x0a0b); };
  struct CASE {
    uint8_t kind;
    // The number of the current region, which can decide whether a command goes out. Kind 0 is
    // sent in 1000000 and not in 1000001; kinds 8 and 12 are sent in 250 and not in 1000001, while
    // kinds 1 and 11 still go out there.
    uint32_t camp;
    BYTES expected;
  } cases[] = {
      {0, 1000000, ids(27).Framed()},
      {0, 1000001, {}},
      {1, 1000001, ids(28).Framed()},
      {2, 250, ids(29).Framed()},
      {3, 250, ids(3).Framed()},
      {5, 250, ids(26).Framed()},
      {6, 250, ids(25).Framed()},
      {8, 250, ids(7).Point(1, 2, 3).Framed()},
      {8, 1000001, {}},
      {9, 250, ids(8).Framed()},
      {10, 250, ORDER_WIRE().U8(23).U8(0).Framed()},
      {11, 1000001, ORDER_WIRE().U8(23).U8(1).Framed()},
      {12, 250, ids(108).Point(1, 2, 3).Framed()},
      {12, 1000001, {}},
  };
  for (const CASE& c : cases) {
    // The current region is replaced for each case because its number is what the command looks
    // at. Kinds 10 and 11 share message 23 and differ in its one byte, and neither carries the
    // ids.
    SIMULATION::current_region = KV_REFERENCE(Make<KV_REGION>(OBJECT_TYPE_REGION, c.camp, 0, KV_OBJECT_ID()));
    SIMULATION::SendObjectCommand(c.kind, first, second, point);
    const std::vector<BYTES> sent = Sent();
    if (c.expected.empty()) {
      EXPECT_TRUE(sent.empty()) << int(c.kind) << " in " << c.camp;
    } else {
      ASSERT_EQ(sent.size(), 1u) << int(c.kind) << " in " << c.camp;
      EXPECT_EQ(sent[0], c.expected) << int(c.kind) << " in " << c.camp;
    }
  }
  SIMULATION::current_region = KV_REFERENCE(region);
}

TEST_F(UnitOrders, OperatingTheCampNeedsItsNerveCenterAndTheActingOperator) {
  // The local player is the region's owner here, so it is the lack of a nerve center alone that
  // makes this false.
  EXPECT_FALSE(SIMULATION::IsOperatingRegion()) << "no nerve center";
  KV_BUILDING* nerve = Make<KV_BUILDING>(OBJECT_TYPE_BUILDING, 140, 1, me->GetId());
  region->nerve_center = KV_REFERENCE(nerve);
  EXPECT_FALSE(SIMULATION::IsOperatingRegion()) << "on foot outside the nerve center";
  SIMULATION::command_mode = 1;
  // The owner becomes someone else, to show that in mode 1 ownership is not asked for.
  region->owner_id = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 70);
  EXPECT_TRUE(SIMULATION::IsOperatingRegion()) << "the camp view: whoever operates it";
  SIMULATION::command_mode = 0;
  // Back in mode 0 the player must be inside the nerve center. From here on the result depends on
  // who is present alone.
  me->paddock = KV_REFERENCE(nerve);
  region->co_owner_id = me->GetId();
  region->owner_present = 0;
  region->co_owner_present = 1;
  EXPECT_TRUE(SIMULATION::IsOperatingRegion()) << "the second operator acts while the first is absent";
  region->owner_present = 1;
  EXPECT_FALSE(SIMULATION::IsOperatingRegion()) << "both present: only the first operates";
  // Both references to the building are taken back, so that neither the player nor the region
  // holds it after the test.
  me->paddock = KV_REFERENCE();
  region->nerve_center = KV_REFERENCE();
}

}  // namespace

namespace {

// ---- maintenance (message 103) ----

// A building that records what it is asked to give; as the camp's transium well it is where the
// region draws its upkeep from.
class WELL : public KV_BUILDING {
 public:
  // Records the amount and leaves the stock as it was, so one draw does not affect what the next
  // one finds.
  uint8_t UseTransium(int32_t units) override {
    draws.push_back(units);
    return 0;
  }
  int32_t GetTransium() override { return held; }
  int32_t held = 0;
  std::vector<int32_t> draws;
};

// Adds a recording transium well to the fixture and a helper that places objects in containers.
// The tests call Maintain or send message 103, then look at who was charged: the well, the
// region's history or the avatar.
struct Maintenance : UnitOrders {
  WELL* well = nullptr;
  KV_OBJECT_ID here;

  Maintenance() {
    // Takes the place of the building class that the base constructor registered. The objects
    // under test are therefore wells too, but the type set in SetUp marks the one that pays, and
    // the tests read the draws of that one.
    factory.Register(OBJECT_TYPE_BUILDING, []() -> KV_OBJECT_BASE* { return new WELL; });
    factory.Register(OBJECT_TYPE_ARMOR, []() -> KV_OBJECT_BASE* { return new KV_JITTER; });
    factory.Register(OBJECT_TYPE_MODIFIER, []() -> KV_OBJECT_BASE* { return new KV_JITTER; });
  }
  void SetUp() override {
    // The base goes first, since the lines below need the region and the local player that it
    // makes.
    UnitOrders::SetUp();
    here = region->GetId();
    region->stored_transium = 1000;
    region->transium_history = TRANSIUM_HISTORY();
    well = Make<WELL>(OBJECT_TYPE_BUILDING, 900, 1, me->GetId());
    well->_building_type = KV_REGION::kTransiumWell;
    well->held = 1000;
  }
  // The history's entries, as (amount, kind).
  std::vector<std::pair<int32_t, uint32_t>> History() const {
    // Reads the entries before next. SetUp starts with a fresh history, so these are the ones the
    // test itself has caused.
    std::vector<std::pair<int32_t, uint32_t>> out;
    for (int i = 0; i < region->transium_history.next; ++i)
      out.emplace_back(region->transium_history.entries[i].amount, region->transium_history.entries[i].kind);
    return out;
  }
  template <typename T = KV_JITTER>
  T* In(const KV_OBJECT_ID& container, uint16_t type, uint32_t number, const KV_OBJECT_ID& owner, uint8_t burn) {
    T* object = Make<T>(type, number, 1, owner);
    // Make lists the object in the region in any case; it is this container that tells Maintain
    // where the object is and so who pays.
    object->_Container = container;
    object->transiumBurnRate = burn;
    return object;
  }
};

TEST_F(Maintenance, ValueOneSwitchesOffOnlyWhatIsOn) {
  KV_BUILDING* building = In<KV_BUILDING>(here, OBJECT_TYPE_BUILDING, 10, me->GetId(), 3);
  // The building is still off at the first call, and value 1 must leave it so instead of toggling
  // it on. The second call switches off a building that is on.
  SIMULATION::Maintain(1, *building);
  EXPECT_EQ(building->maintained, 0);
  building->maintained = 1;
  SIMULATION::Maintain(1, *building);
  EXPECT_EQ(building->maintained, 0);
  EXPECT_TRUE(well->draws.empty()) << "switching off charges nothing";
  EXPECT_TRUE(History().empty());
}

// The value 5 is what the region pays, and the burn rate 7 is what a rover gains: 50 + 7 = 57.
// Another player's rover heals too but is not charged, and a building's hit points stay at 50. The
// history gets -5 with kind 0 for a building and 1 for a rover.
TEST_F(Maintenance, OwnBuildingsAndRoversInTheRegionChargeTheRegionAndRoversHeal) {
  const KV_OBJECT_ID other(OBJECT_TYPE_PLAYER, kOther);
  struct CASE {
    uint16_t type;
    KV_OBJECT_ID owner;
    std::vector<int32_t> draws;
    std::vector<std::pair<int32_t, uint32_t>> history;
    uint16_t hit_points;  // from 50, with a burn rate of 7
  } cases[] = {
      {OBJECT_TYPE_BUILDING, me->GetId(), {5}, {{-5, 0}}, 50},
      {OBJECT_TYPE_BUILDING, other, {}, {}, 50},
      {OBJECT_TYPE_ROVER, me->GetId(), {5}, {{-5, 1}}, 57},
      {OBJECT_TYPE_ROVER, other, {}, {}, 57},
  };
  // A new number for each case, so that none starts with the hit points or the maintained mark of
  // the one before.
  uint32_t number = 20;
  for (const CASE& c : cases) {
    well->draws.clear();
    region->transium_history = TRANSIUM_HISTORY();
    KV_JITTER* object = In(here, c.type, number++, c.owner, 7);
    // Leaves room above the 50 hit points, so that the full gain of 7 can be seen.
    object->hitPointsMax = 100;
    object->_HitPoints = 50;
    SIMULATION::Maintain(5, *object);
    EXPECT_EQ(object->maintained, 1) << c.type;
    EXPECT_EQ(well->draws, c.draws) << c.type;
    EXPECT_EQ(History(), c.history) << c.type;
    EXPECT_EQ(object->GetHitPoints(), c.hit_points) << c.type;
  }
}

TEST_F(Maintenance, ItemsChargeTheirHolderAndObjectsOutOfPlaceDoNothing) {
  me->_transium = 100;
  KV_JITTER* weapon = In(me->GetId(), OBJECT_TYPE_WEAPON, 30, me->GetId(), 0);
  // The modifier sits in the weapon and the weapon in the avatar, so the holder is found two steps
  // up. The burn rate of 4 is charged and not the value 9: 100 - 4 = 96. The armor below is
  // carried directly and takes 6 more, leaving 90.
  KV_JITTER* modifier = In(weapon->GetId(), OBJECT_TYPE_MODIFIER, 31, me->GetId(), 4);
  SIMULATION::Maintain(9, *modifier);
  EXPECT_EQ(modifier->maintained, 1);
  EXPECT_EQ(me->_transium, 96u) << "the avatar that carries the weapon pays the modifier's burn rate";
  KV_JITTER* armor = In(me->GetId(), OBJECT_TYPE_ARMOR, 32, me->GetId(), 6);
  SIMULATION::Maintain(9, *armor);
  EXPECT_EQ(me->_transium, 90u);

  test_support::LogCapture log;
  // Armor is maintained where someone carries it and a building where it stands in the region.
  // These two are the other way round, so neither is marked or charged.
  KV_JITTER* loose = In(here, OBJECT_TYPE_ARMOR, 33, me->GetId(), 6);
  KV_BUILDING* packed = In<KV_BUILDING>(me->GetId(), OBJECT_TYPE_BUILDING, 34, me->GetId(), 6);
  SIMULATION::Maintain(9, *loose);
  SIMULATION::Maintain(9, *packed);
  EXPECT_EQ(loose->maintained, 0);
  EXPECT_EQ(packed->maintained, 0);
  EXPECT_EQ(me->_transium, 90u);
  EXPECT_TRUE(well->draws.empty());
  EXPECT_EQ(log.Count(), 0u) << "a mismatch of type and place is not logged";

  // No player 404 is in the dictionary, so the container can not be found. Unlike a wrong place,
  // this is logged.
  KV_JITTER* orphan = In(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 404), OBJECT_TYPE_ARMOR, 35, me->GetId(), 6);
  SIMULATION::Maintain(9, *orphan);
  EXPECT_TRUE(log.Contains("ID(armor:35) ERROR container unresolved!"));
  KV_JITTER* rock = In(here, OBJECT_TYPE_ROCK, 36, me->GetId(), 6);
  SIMULATION::Maintain(9, *rock);
  EXPECT_TRUE(log.Contains("ID(rock:36) maintain error.  object should be a building, rover, armor, or modifier"));
  EXPECT_EQ(me->_transium, 90u);
}

TEST_F(Maintenance, MessageOneHundredThreeFindsItsObjectFromTheRegionLink) {
  // The incoming message finds its object through the global dictionary. The earlier value is kept
  // and put back at the end, because the fixture's own dictionary does not outlive the test.
  OBJECT_DICTIONARY* previous = object_dictionary;
  object_dictionary = &dictionary;
  KV_BUILDING* building = In<KV_BUILDING>(here, OBJECT_TYPE_BUILDING, 40, me->GetId(), 3);
  // Plays a body through a real region connection. The packet is filled without the length prefix
  // and its cursor put back to the start, as OnMessage reads from there.
  const auto receive = [](const BYTES& body) {
    REF_HANDLE<PACKET> packet(new PACKET);
    for (uint8_t b : body) packet->PutByte(b);
    packet->SetCursor(0);
    REF_HANDLE<REGION_NETWORK_CONNECTION> link(new REGION_NETWORK_CONNECTION);
    link->OnMessage(packet);
  };
  test_support::LogCapture log;
  receive(ORDER_WIRE().U8(103).U8(5).Id(OBJECT_TYPE_BUILDING, 40).body);
  EXPECT_EQ(building->maintained, 1);
  EXPECT_EQ(well->draws, (std::vector<int32_t>{5}));
  receive(ORDER_WIRE().U8(103).U8(1).Id(OBJECT_TYPE_BUILDING, 40).body);
  EXPECT_EQ(building->maintained, 0);
  // There is no building 41, so the lookup fails and the message ends in the log.
  receive(ORDER_WIRE().U8(103).U8(5).Id(OBJECT_TYPE_BUILDING, 41).body);
  EXPECT_TRUE(log.Contains("ERROR unresolved object"));
  // The id is cut after its type word, so its four number bytes are missing and the message must
  // stop before any object is looked up.
  receive(ORDER_WIRE().U8(103).U8(5).U16(OBJECT_TYPE_BUILDING << 4).body);
  EXPECT_TRUE(log.Contains("MAINTAIN: the message ended early"));
  // The draw is still the one from the first message: switching off, the unknown object and the
  // short message have added none.
  EXPECT_EQ(well->draws, (std::vector<int32_t>{5}));
  object_dictionary = previous;
}

}  // namespace

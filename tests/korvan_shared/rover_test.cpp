// The rover: its wire tail with the defend point and the spare id, the sets it reads, its set-up on
// first resolution, its orders and its tables.
#include <gtest/gtest.h>

#include <vector>

#include "item_world.h"
#include "jitter_world.h"
#include "support/log_capture.h"
#include "wire_bytes.h"

namespace {

using jitter_test::CountingObserver;
using jitter_test::PacketOf;
using jitter_test::WireData;
using jitter_test::World;

// The default container in the base bytes and the current region of ResolvedRover. A rover sent
// with the defaults therefore resolves inside the region and not with a holder.
const KV_OBJECT_ID kRoverRegion{OBJECT_TYPE_REGION, 7};
const KV_OBJECT_ID kRoverWeapon{OBJECT_TYPE_WEAPON, 10};
const KV_OBJECT_ID kRoverArmor{OBJECT_TYPE_ARMOR, 11};
const KV_OBJECT_ID kTransium{OBJECT_TYPE_TRANSIUM, 12};

// The bytes that come before the rover's own tail. The defaults describe a built rover lying in
// the region, so a test names only what it changes.
std::string RoverBaseBytes(uint16_t model = 4117, uint8_t built = 1, KV_OBJECT_ID container = kRoverRegion) {
  WireData data;
  data.model = model;
  data.built = built;
  data.container = container;
  return wire_test::BaseOf(data);
}

// The rover tail: the order, five points (k·100 + axis), the spare id, transium, home region, sets.
wire_test::Bytes Tail(uint8_t order, const KV_OBJECT_ID& spare, uint32_t transium, const KV_OBJECT_ID& home,
           std::initializer_list<KV_OBJECT_ID> contained, std::initializer_list<KV_OBJECT_ID> embedded) {
  // The fields are written in the order in which DataIn reads them; a change to one needs the same
  // change to the other.
  wire_test::Bytes tail;
  tail.u8(order);
  // Each coordinate gets a value of its own, such as 401, 402 and 403 for the last point, so a
  // swapped or skipped float shows up at once.
  for (int k = 0; k < 5; ++k) tail.f32(k * 100.0f + 1).f32(k * 100.0f + 2).f32(k * 100.0f + 3);
  tail.id(spare).u32(transium).id(home).set(contained).set(embedded);
  return tail;
}

// The reference goes into holder, and the raw pointer returned is just for access. It is null if
// the factory makes something other than a rover for this type.
KV_ROVER* NewRover(World& world, uint32_t number, KV_REFERENCE* holder) {
  return dynamic_cast<KV_ROVER*>(world.Make(OBJECT_TYPE_ROVER, number, holder));
}

TEST(RoverWire, TheTailRoundTripsByteExactly) {
  const KV_OBJECT_ID empty;
  const KV_OBJECT_ID home{OBJECT_TYPE_REGION, 5};
  struct Case {
    const char* name;
    std::string sent;
    std::string written;
  };
  // The bytes sent and the bytes expected back are listed separately because the spare id row
  // differs: weapon 99 goes in and an empty id comes out.
  const Case cases[] = {
      {"cargo and weapon, patrol", Tail(6, empty, 51, home, {kRoverArmor, kTransium}, {kRoverWeapon}).data,
       Tail(6, empty, 51, home, {kRoverArmor, kTransium}, {kRoverWeapon}).data},
      {"the spare id always goes out empty", Tail(1, KV_OBJECT_ID(OBJECT_TYPE_WEAPON, 99), 0, home, {}, {}).data,
       Tail(1, empty, 0, home, {}, {}).data},
      {"an order byte beyond the table is kept", Tail(200, empty, 0, home, {}, {}).data,
       Tail(200, empty, 0, home, {}, {}).data},
      {"defend: the first point is the defend point", Tail(3, empty, 0, home, {}, {}).data,
       Tail(3, empty, 0, home, {}, {}).data},
  };
  for (const Case& c : cases) {
    // A new world for each case, because data that arrives later adds to a rover's sets and would
    // mix the cases.
    World world;
    KV_REFERENCE holder;
    KV_ROVER* rover = NewRover(world, 1, &holder);
    REF_HANDLE<PACKET> in = PacketOf(RoverBaseBytes() + c.sent);
    EXPECT_TRUE(rover->DataIn(*in)) << c.name;
    // Nothing may be left over: a tail read too short would still succeed but leave bytes behind.
    EXPECT_EQ(in->Remaining(), 0) << c.name;
    EXPECT_EQ(wire_test::WrittenBy(rover), RoverBaseBytes() + c.written) << c.name;
  }
}

TEST(RoverWire, FieldsLandWhereTheyBelongAndOrdersAreStoredAsSent) {
  World world;
  KV_REFERENCE holder;
  KV_ROVER* rover = NewRover(world, 1, &holder);
  REF_HANDLE<PACKET> in =
      PacketOf(RoverBaseBytes() + Tail(3, KV_OBJECT_ID(), 77, KV_OBJECT_ID(OBJECT_TYPE_REGION, 5), {kRoverArmor}, {kRoverWeapon}).data);
  ASSERT_TRUE(rover->DataIn(*in));
  // The order byte goes straight into the field, so the standing order keeps the 1 from
  // construction.
  EXPECT_EQ(rover->order, 3);
  EXPECT_EQ(rover->standingOrder, 1);  // not through SetOrder
  // Under order 3 the first of the five points is the defend point. The helper writes it as (1, 2,
  // 3).
  EXPECT_EQ(rover->defendPoint.x, 1.0);
  EXPECT_EQ(rover->defendPoint.z, 3.0);
  EXPECT_EQ(rover->orderPoints[4].y, 402.0);
  // The wire holds three floats per point; w is filled in as 1 on reading.
  EXPECT_EQ(rover->orderPoints[4].w, 1.0);
  EXPECT_EQ(rover->transium, 77u);
  EXPECT_EQ(rover->homeRegion, KV_OBJECT_ID(OBJECT_TYPE_REGION, 5));
  EXPECT_TRUE(rover->containedItems.Contains(kRoverArmor));
  EXPECT_TRUE(rover->embeddedItems.Contains(kRoverWeapon));

  // Written back under Dfnd, the first point is the defend point as it stands now.
  rover->defendPoint = VECTOR4D(-50, 60, 70, 1);
  const std::string written = wire_test::WrittenBy(rover);
  // The base takes up 61 bytes. The next 13 are the order byte and the three floats of the first
  // point, 1 + 3 * 4.
  EXPECT_EQ(written.substr(61, 13), wire_test::Bytes().u8(3).f32(-50).f32(60).f32(70).data);
}

// Armor from the first message and transium from the second make two contained items. The empty
// embedded set of the second message does not remove the weapon, so data alone cannot take an item
// out.
TEST(RoverWire, LaterDataAddsToTheSets) {
  World world;
  KV_REFERENCE holder;
  KV_ROVER* rover = NewRover(world, 1, &holder);
  REF_HANDLE<PACKET> first = PacketOf(RoverBaseBytes() + Tail(1, KV_OBJECT_ID(), 0, kRoverRegion, {kRoverArmor}, {kRoverWeapon}).data);
  ASSERT_TRUE(rover->DataIn(*first));
  REF_HANDLE<PACKET> second = PacketOf(RoverBaseBytes() + Tail(1, KV_OBJECT_ID(), 0, kRoverRegion, {kTransium}, {}).data);
  ASSERT_TRUE(rover->DataIn(*second));
  EXPECT_EQ(rover->containedItems.Size(), 2u);
  EXPECT_TRUE(rover->embeddedItems.Contains(kRoverWeapon));
}

// Cuts the message at every length from 0 up to one byte short of the whole. A failed read has to
// leave the state unresolved, however much was read before it.
TEST(RoverWire, AShortMessageStopsReadingAndLeavesTheRoverUnresolved) {
  const std::string whole = RoverBaseBytes() + Tail(3, KV_OBJECT_ID(), 9, kRoverRegion, {kRoverArmor}, {kRoverWeapon}).data;
  for (size_t length = 0; length < whole.size(); ++length) {
    World world;
    KV_REFERENCE holder;
    KV_ROVER* rover = NewRover(world, 1, &holder);
    REF_HANDLE<PACKET> in = PacketOf(whole.substr(0, length));
    rover->HandleEvent(KV_OBJECT_BASE::kEventData, *in);
    EXPECT_EQ(rover->GetState(), KV_OBJECT_BASE::kUnresolved) << length;
    // The last six lengths check the state alone.
    if (length < whole.size() - 6) {
      EXPECT_FALSE(rover->embeddedItems.Contains(kRoverWeapon)) << length;
    }
  }
  World world;
  KV_REFERENCE holder;
  KV_ROVER* rover = NewRover(world, 1, &holder);
  wire_test::Bytes tail = Tail(1, KV_OBJECT_ID(), 0, kRoverRegion, {}, {});
  // Removes the two empty sets from the end, two bytes each, to make room for a set with a false
  // count.
  tail.data.resize(tail.data.size() - 4);
  // The count claims 65535 ids but a single one follows. The set must be refused before any id is
  // taken in, which is why the armor must not turn up in the dictionary.
  tail.u16(0xffff).id(kRoverArmor);
  REF_HANDLE<PACKET> in = PacketOf(RoverBaseBytes() + tail.data);
  EXPECT_FALSE(rover->DataIn(*in));
  EXPECT_FALSE(world.dictionary.Find(kRoverArmor));
}

// A rover of the prototype and tail resolved in the current region (spotter bonus as given).
struct ResolvedRover {
  World world;
  KV_REFERENCE holder;
  KV_ROVER* rover = nullptr;
  KV_REGION* region = nullptr;

  ResolvedRover(uint16_t model, const wire_test::Bytes& tail, uint8_t spotterBonus = 0, uint8_t built = 1) {
    // The region has to be current, resolved and given its bonus before the data arrives, because
    // the rover binds to it during that one event. Set afterwards, the bonus would have no effect.
    world.context.current_region = world.dictionary.FindOrCreate(kRoverRegion);
    region = dynamic_cast<KV_REGION*>(world.context.current_region.Get());
    region->SetState(KV_OBJECT_BASE::kResolved);
    region->spotter_bonus = spotterBonus;
    rover = NewRover(world, 1, &holder);
    REF_HANDLE<PACKET> in = PacketOf(RoverBaseBytes(model, built) + tail.data);
    // Goes through the event and not straight to DataIn, since reading the bytes alone does not
    // resolve the rover.
    rover->HandleEvent(KV_OBJECT_BASE::kEventData, *in);
  }
};

// Rounded up: 49 and 50 both give 1 and 51 gives 2, while 0 gives none. A rover that is not built
// carries no bulk, whatever its transium.
TEST(RoverResolve, TransiumCountsOneUnitPerStarted50) {
  struct Case {
    uint32_t transium;
    uint8_t built;
    int32_t bulk;
  };
  const Case cases[] = {{0, 1, 0}, {49, 1, 1}, {50, 1, 1}, {51, 1, 2}, {51, 0, 0}};
  for (const Case& c : cases) {
    ResolvedRover r(4117, Tail(1, KV_OBJECT_ID(), c.transium, kRoverRegion, {}, {}), 0, c.built);
    EXPECT_EQ(r.rover->carriedBulk, c.bulk) << c.transium << " built " << int{c.built};
  }
}

// Bit 0x01 is present in every row. The behavior adds one bit, such as 0x10 for mule or 0x08 for
// leech, and motion style 1 adds 0x20. A behavior of plain digits adds nothing.
TEST(RoverResolve, BehaviorAndMotionStyleGiveCapabilities) {
  struct Case {
    const char* behavior;
    uint8_t motionstyle;
    uint32_t capabilities;
  };
  const Case cases[] = {
      {"jarhead", 0, 0x01}, {"mule", 0, 0x11}, {"leech", 0, 0x09}, {"doc", 0, 0x05},
      {"doc2", 0, 0x03},    {"7", 0, 0x01},    {"prudent", 1, 0x21},
  };
  // Raised before use, so the seven cases take models 16171 to 16177. Each has its own prototype
  // and stays clear of the 16180 used further down.
  uint16_t model = 16170;
  for (const Case& c : cases) {
    PROTOTYPE* p = FindOrCreatePrototype(++model);
    p->Set("behavior", c.behavior);
    p->motionstyle = c.motionstyle;
    ResolvedRover r(model, Tail(1, KV_OBJECT_ID(), 0, kRoverRegion, {}, {}));
    EXPECT_EQ(r.rover->capabilities, c.capabilities) << c.behavior;
  }
}

// An id that is empty, of another type or exactly region 0 is replaced by the current region. The
// tag is part of that comparison, so region 0 with a tag is kept.
TEST(RoverResolve, HomeRegionFallsBackToTheCurrentRegion) {
  struct Case {
    const char* name;
    KV_OBJECT_ID sent;
    KV_OBJECT_ID home;
  };
  const Case cases[] = {
      {"region 0", KV_OBJECT_ID(OBJECT_TYPE_REGION, 0), kRoverRegion},
      {"not a region", KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 5), kRoverRegion},
      {"empty", KV_OBJECT_ID(), kRoverRegion},
      {"region 0 with a tag stays", KV_OBJECT_ID(OBJECT_TYPE_REGION, 0, 1), KV_OBJECT_ID(OBJECT_TYPE_REGION, 0, 1)},
      {"a region stays", KV_OBJECT_ID(OBJECT_TYPE_REGION, 5), KV_OBJECT_ID(OBJECT_TYPE_REGION, 5)},
  };
  for (const Case& c : cases) {
    ResolvedRover r(4117, Tail(1, KV_OBJECT_ID(), 0, c.sent, {}, {}));
    EXPECT_EQ(r.rover->homeRegion, c.home) << c.name;
  }
}

TEST(RoverResolve, InTheRegionItTakesTheSpotterBonusAndItsPlace) {
  PROTOTYPE* p = FindOrCreatePrototype(16180);
  // Set on the prototype before the rover resolves, since that is when the rover's accuracy is
  // worked out.
  p->accuracy = 250;
  ResolvedRover r(16180, Tail(1, KV_OBJECT_ID(), 0, kRoverRegion, {}, {}), 10);
  EXPECT_EQ(r.rover->GetState(), KV_OBJECT_BASE::kResolved);
  // 260 does not fit into eight bits and wraps to 260 - 256 = 4. The wrapped value is the one to
  // keep.
  EXPECT_EQ(static_cast<uint8_t>(r.rover->accuracy), 4);  // 250 + 10 in eight bits
  EXPECT_TRUE(r.region->objects.Contains(r.rover->GetId()));
  EXPECT_EQ(r.rover->goalOrientation, 1.25);  // the heading
  // Data that arrives again does not bind again.
  REF_HANDLE<PACKET> again = PacketOf(RoverBaseBytes(16180) + Tail(1, KV_OBJECT_ID(), 0, kRoverRegion, {}, {}).data);
  r.rover->HandleEvent(KV_OBJECT_BASE::kEventData, *again);
  // If the bonus were applied a second time, this would read 14.
  EXPECT_EQ(static_cast<uint8_t>(r.rover->accuracy), 4);
}

// A player's avatar that answers `contain` with a set code and records what it was given; taken,
// the rover is in its backpack.
class RoverCarrier : public item_test::Holder {
 public:
  // The id is noted before the answer is looked at, so a refused rover counts as asked too. The
  // backpack takes it only on 0, the code for success.
  uint8_t contain(const KV_REFERENCE& item) override {
    contained.push_back(item.GetId());
    if (answer == 0) _backpack.Insert(item);
    return answer;
  }
  // Static because the world's factory creates the object, which leaves no chance to pass a value
  // in. It keeps its value between cases, so each case sets it first.
  static inline uint8_t answer = 0;
};

// The container is a player's avatar here, so the rover asks to be taken in. It ends up resolved
// in all three cases; a refusal or a wrong embedded flag is logged and does not stop it.
TEST(RoverResolve, OutsideTheRegionItEntersItsHolder) {
  struct Case {
    const char* name;
    uint8_t embedded;
    uint8_t answer;
    const char* line;  // nullptr: none of the two lines
    // How often contain is called. An embedded rover is reported without asking the holder at all.
    size_t asked;
  };
  const Case cases[] = {
      {"carried", 0, 0, nullptr, 1},
      {"refused", 0, 5, ") : error inserting rover jitter into player's backpack", 1},
      {"embedded", 1, 0, ") : ERROR!  rover should not be embedded", 0},
  };
  for (const Case& c : cases) {
    World world;
    // Must come before Make, so that the avatar is built as the recording class.
    world.factory.Register(OBJECT_TYPE_GHOST, &jitter_test::Create<RoverCarrier>);
    RoverCarrier::answer = c.answer;
    KV_REFERENCE h, r;
    auto* holder = dynamic_cast<RoverCarrier*>(world.Make(OBJECT_TYPE_GHOST, 1, &h));
    holder->SetState(KV_OBJECT_BASE::kResolved);
    KV_ROVER* rover = NewRover(world, 2, &r);
    WireData data;
    data.model = 4117;
    data.owner = data.container = holder->GetId();
    data.embedded = c.embedded;
    REF_HANDLE<PACKET> packet(new PACKET);
    data.Write(*packet);
    const std::string tail = Tail(1, KV_OBJECT_ID(), 0, kRoverRegion, {}, {}).data;
    packet->PutBytes(tail.data(), static_cast<int>(tail.size()));
    // Writing leaves the cursor at the end; reading has to start from the first byte.
    packet->SetCursor(0);
    test_support::LogCapture log;
    rover->HandleEvent(KV_OBJECT_BASE::kEventData, *packet);
    EXPECT_EQ(rover->GetState(), KV_OBJECT_BASE::kResolved) << c.name;
    EXPECT_EQ(holder->contained.size(), c.asked) << c.name;
    if (c.line) {
      EXPECT_TRUE(log.Contains(c.line)) << c.name;
    }
    // Checks both directions: a line is there when one is expected, and neither line is there when
    // the rover was carried without trouble.
    EXPECT_EQ(log.Contains("rover should not be embedded") || log.Contains("error inserting rover"), c.line != nullptr)
        << c.name;
  }
}

TEST(RoverOrders, ConstructionAndTheOrdersTheClientSets) {
  World world;
  KV_REFERENCE holder, enemy;
  KV_ROVER* rover = NewRover(world, 1, &holder);
  EXPECT_EQ(rover->order, 1);
  EXPECT_EQ(rover->standingOrder, 1);
  EXPECT_EQ(rover->condition, 0);
  EXPECT_EQ(rover->capabilities, 1u);
  EXPECT_EQ(rover->turnRate, 5.0);
  EXPECT_EQ(rover->awaitingFirstMotion, 1);
  EXPECT_EQ(rover->pathRequest.owner, rover);
  EXPECT_EQ(rover->pathRequest.state, PATH_REQUEST::kIdle);

  rover->position = VECTOR4D(10, 20, 30, 1);
  rover->velocity = VECTOR4D(5, 0, 0, 1);
  // Motion, steering and a target are all set first, so that the values below can only come from
  // CeaseFire clearing them.
  rover->moving = rover->hasSteerPoint = 1;
  rover->target = world.dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 9));
  rover->CeaseFire(3.0f);
  EXPECT_EQ(rover->order, 10);
  EXPECT_EQ(rover->standingOrder, 10);
  EXPECT_EQ(rover->condition, 4);
  EXPECT_FALSE(rover->target);
  EXPECT_EQ(rover->velocity.x, 0.0);
  // The goal becomes the rover's own position, so that no older goal draws it away after the halt.
  EXPECT_EQ(rover->goal.y, 20.0);
  EXPECT_EQ(rover->moving, 0);
  EXPECT_EQ(rover->hasSteerPoint, 0);
  EXPECT_EQ(rover->_cease_fire, 0.0f);  // the rover's orders, not the value

  // SetOrder changes the current order but leaves the standing order at 10. CeaseFire and
  // FireAtWill set both.
  rover->SetOrder(8);
  EXPECT_EQ(rover->order, 8);
  EXPECT_EQ(rover->condition, 4);
  EXPECT_EQ(rover->standingOrder, 10);
  rover->SetOrder(2);
  EXPECT_EQ(rover->order, 2);
  rover->FireAtWill();
  EXPECT_EQ(rover->order, 1);
  EXPECT_EQ(rover->standingOrder, 1);
  EXPECT_EQ(rover->condition, 0);
}

TEST(RoverOrders, ReadOrdersTakesTwoBytesOrNothing) {
  struct Case {
    std::string bytes;
    int32_t order, condition;
  };
  // Both bytes are taken without a range check: 0xff becomes 255, not -1. With one byte or none,
  // the order and condition from before are kept together, so a half-read pair is not applied.
  const Case cases[] = {{"\x06\x02", 6, 2}, {"\x0c\xff", 12, 255}, {"\x06", 8, 4}, {"", 8, 4}};
  for (const Case& c : cases) {
    World world;
    KV_REFERENCE holder;
    KV_ROVER* rover = NewRover(world, 1, &holder);
    // Gives the rover order 8 and condition 4, values no message in the table sends, so an
    // untouched rover can be told apart.
    rover->SetOrder(8);
    REF_HANDLE<PACKET> packet = PacketOf(c.bytes);
    rover->ReadOrders(packet);
    EXPECT_EQ(rover->order, c.order) << c.bytes.size();
    EXPECT_EQ(rover->condition, c.condition) << c.bytes.size();
    // The test's own handle is the one left.
    EXPECT_EQ(packet->GetCount(), 1);  // the reader let its handle go
  }
}

TEST(RoverTables, NamesAreLookedUpWithinTheirTables) {
  EXPECT_STREQ(KV_ROVER::OrderName(1), "Sntr");
  EXPECT_STREQ(KV_ROVER::OrderName(6), "Patr");
  EXPECT_STREQ(KV_ROVER::OrderName(17), "TW");
  // 17 is the last order with a name. Indexes past the end and below zero give null, so callers
  // have to check before they print.
  EXPECT_EQ(KV_ROVER::OrderName(18), nullptr);
  EXPECT_EQ(KV_ROVER::OrderName(-1), nullptr);
  EXPECT_STREQ(KV_ROVER::ConditionName(4), "No");
  EXPECT_EQ(KV_ROVER::ConditionName(5), nullptr);
  EXPECT_EQ(COMPASS_HEADINGS[8], std::numbers::pi);
  EXPECT_EQ(DROP_VELOCITIES[3].x, 800.0);
  // The larger side plus half the smaller: 40 + 15 = 55, where the true distance is 50. Signs do
  // not matter.
  EXPECT_EQ(KV_ROVER::ApproxDistance(-30, 40), 55.0);
}

TEST(RoverObject, DumpGroupHeightAndContents) {
  World world;
  KV_REFERENCE holder;
  KV_ROVER* rover = NewRover(world, 1, &holder);
  rover->position = VECTOR4D(1.5, -2.25, 300, 1);
  std::string text;
  rover->Print(text);
  EXPECT_EQ(text, "ROVER: { <1.5, -2.25, 300, 1> }");

  CountingObserver watcher;
  rover->Attach(&watcher);
  rover->SetGroup(4);
  rover->SetGroup(4);
  // Setting the group it already has is no change, so the second call must not notify again.
  EXPECT_EQ(watcher.notified, 1);
  // Detached before the steps below, which may notify, and before the observer goes out of scope.
  rover->Detach(&watcher);

  rover->height = 80.0f;
  EXPECT_EQ(rover->GetBuildHeight(), 80.0f);
  EXPECT_FALSE(rover->CanSpin());

  REF_HANDLE<PACKET> in = PacketOf(RoverBaseBytes() + Tail(1, KV_OBJECT_ID(), 0, kRoverRegion, {kRoverArmor}, {kRoverWeapon}).data);
  ASSERT_TRUE(rover->DataIn(*in));
  // Carried and installed items end up in the same collector, and unresolved ones are included.
  KV_SET collector;
  rover->CollectContents(collector);
  EXPECT_TRUE(collector.Contains(kRoverArmor));
  EXPECT_TRUE(collector.Contains(kRoverWeapon));
  EXPECT_EQ(rover->GetWeapon().GetId(), KV_OBJECT_ID());  // unresolved installed items are not ready
  CountingObserver weapon;
  AsJitter(world.dictionary.Find(kRoverWeapon))->Attach(&weapon);
  rover->Clear();
  // Clear reaches the installed items as well: the observer was attached to the weapon, not to the
  // rover, and must no longer be told. The weapon itself is still found in the dictionary.
  AsJitter(world.dictionary.Find(kRoverWeapon))->Notify();
  EXPECT_EQ(weapon.notified, 0);
}

}  // namespace

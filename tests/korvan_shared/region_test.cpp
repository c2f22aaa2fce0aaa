/*
 * Drives a region through its public interface inside a small simulated world and checks results,
 * log lines and notification counts. RegionWorld makes the region the context's current one,
 * because the test's Store reports withdrawals to whatever region the context names. Bytes built
 * by RegionWire enter through the data event, as a message would, while other tests fill the
 * region directly with finished buildings and plain objects. From there the tests follow its
 * transium from total to stores, its lookups and perimeter, and finally its release of what it
 * held. Raw pointers handed out by the helpers last only while the region or another counted
 * reference holds the object.
 */
#include "korvan_shared/region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "jitter_world.h"
#include "korvan_shared/grid.h"
#include "korvan_shared/heightmap.h"
#include "platform/clock.h"
#include "support/log_capture.h"

namespace {

using jitter_test::Bytes;
using jitter_test::CountingObserver;
using jitter_test::PacketOf;

// A transium well or silo as the region sees it: what it holds and has room for, and what it was
// asked to give and take. Giving tells the region, as a real store does.
class Store : public KV_BUILDING {
 public:
  int32_t GetTransium() override { return held; }
  int32_t GetTransiumSpace() override { return room; }
  uint8_t UseTransium(int32_t units) override {
    // The request is noted before the refusal check, so uses also lists draws that were turned
    // down. A refused draw leaves held and the region's total as they were.
    uses.push_back(units);
    if (refuse) return refuse;
    held -= units;
    // The region's total drops only through this call, so the totals checked after a payment
    // depend on the region being the current one of the context. If it is not, only held changes.
    if (auto* region = dynamic_cast<KV_REGION*>(GetContext()->CurrentRegion().Get()))
      region->DecreaseStoredTransium(static_cast<uint32_t>(units));
    return 0;
  }
  uint8_t AddTransium(int32_t units) override {
    // Unlike a draw, taking units in does not tell the region, so stored_transium does not move
    // through this class when transium is stored.
    adds.push_back(units);
    held += units;
    room -= units;
    return 0;
  }
  int32_t held = 0;
  int32_t room = 0;
  // Any value but 0 makes UseTransium return it unchanged, which lets a test see whether the
  // region passes a store's own error on.
  uint8_t refuse = 0;
  std::vector<int32_t> uses, adds;
};

// An object that counts its per-frame updates.
class Counted : public KV_JITTER {
 public:
  void Update(double) override { ++updates; }
  int updates = 0;
};

// The wire form of a region, field by field.
struct RegionWire {
  std::string name = "Camp Nine";
  uint8_t corporation = 3;
  KV_OBJECT_ID owner{OBJECT_TYPE_PLAYER, 41};
  KV_OBJECT_ID co_owner{OBJECT_TYPE_PLAYER, 42, 1};
  // Five spots are written whatever this count says. With a count of 2 the fourth spot still
  // carries 70,000, and the reader is expected to keep it.
  uint8_t count = 2;
  struct Spot {
    float x, y, z;
    uint8_t kind;
    uint32_t amount;
  } spots[5] = {{1000.5f, -2000.0f, 1500.0f, 1, 700},
                {-30000.0f, 12000.0f, 1600.0f, 2, 54000},
                {0, 0, 0, 0, 0},
                {5.0f, 6.0f, 7.0f, 4, 70000},
                {0, 0, 0, 0, 0}};
  uint8_t locked = 1;
  uint8_t conquest = 0;
  std::string signature = "Keep out";
  uint32_t spare = 0xdeadbeef;
  uint32_t location = 109987;
  KV_OBJECT_ID home_owner{OBJECT_TYPE_PLAYER, 41};
  std::vector<KV_OBJECT_ID> objects;

  // The order of these puts is the message format, so a field moved here no longer lines up with
  // what the region reads. The number of ids goes out as 16 bits directly before the ids, which
  // the test with the inflated count relies on to find it.
  void Write(PACKET& packet) const {
    packet.PutString(name).PutByte(corporation);
    WriteId(packet, owner);
    WriteId(packet, co_owner);
    packet.PutByte(count);
    for (const Spot& s : spots) packet.PutFloat(s.x).PutFloat(s.y).PutFloat(s.z).PutByte(s.kind).PutLong(s.amount);
    packet.PutByte(locked).PutByte(conquest).PutString(signature).PutLong(spare).PutLong(location);
    WriteId(packet, home_owner);
    packet.PutShort(static_cast<uint16_t>(objects.size()));
    for (const KV_OBJECT_ID& id : objects) WriteId(packet, id);
  }
  std::string Encoded() const {
    REF_HANDLE<PACKET> packet(new PACKET);
    Write(*packet);
    return Bytes(*packet);
  }
};

struct RegionWorld : jitter_test::World {
  RegionWorld() {
    // Makes the dictionary create a Store for a building id. AddStore casts without a check and
    // depends on this registration.
    factory.Register(OBJECT_TYPE_BUILDING, &jitter_test::Create<Store>);
    factory.Register(OBJECT_TYPE_VISITOR, &jitter_test::Create<Counted>);
    context.grid = &grid;
  }

  // The region of the number, resolved and current.
  KV_REGION* Enter(uint32_t number, uint8_t tag = 0) {
    // The context's reference keeps the region alive behind the raw pointer returned below. A
    // second Enter replaces that reference, so a test should not go on using the pointer from the
    // first.
    context.current_region = dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_REGION, number, tag));
    context.current_region->SetState(KV_OBJECT_BASE::kResolved);
    return static_cast<KV_REGION*>(context.current_region.Get());
  }

  // A finished building of the region.
  Store* AddStore(KV_REGION* region, uint32_t number, uint8_t type, int32_t held, int32_t room = 0) {
    KV_REFERENCE reference = dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, number));
    auto* store = static_cast<Store*>(reference.Get());
    store->SetState(KV_OBJECT_BASE::kResolved);
    // These two values, with a build timer of zero, make the building count as finished. Tests
    // later spoil one of them at a time to make it unbuilt, dead or still under construction.
    store->built_in = 1;
    store->_HitPoints = 100;
    store->_building_type = type;
    store->held = held;
    store->room = room;
    // Inserting also switches the region on, so a test that wants it off has to set that after
    // adding its stores.
    region->Insert(reference);
    return store;
  }

  // T has to be the class the factory makes for this type, or a base of it: otherwise the cast
  // gives null and marking it resolved would go through that null. Passing false leaves the object
  // waiting for its data, as lookups and CollectContents need it in some tests.
  template <typename T>
  T* Add(KV_REGION* region, uint16_t type, uint32_t number, bool resolved = true) {
    KV_REFERENCE reference = dictionary.FindOrCreate(KV_OBJECT_ID(type, number));
    auto* object = dynamic_cast<T*>(reference.Get());
    if (resolved) object->SetState(KV_OBJECT_BASE::kResolved);
    region->Insert(reference);
    return object;
  }

  GRID grid;
};

KV_REGION* Read(RegionWorld& world, uint32_t number, const std::string& bytes) {
  KV_REGION* region = world.Enter(number);
  // Enter has just marked the region resolved. Taking that back lets the state afterwards tell an
  // accepted message (resolved) from a refused one (still unresolved).
  region->SetState(KV_OBJECT_BASE::kUnresolved);
  REF_HANDLE<PACKET> packet = PacketOf(bytes);
  region->HandleEvent(KV_OBJECT_BASE::kEventData, *packet);
  return region;
}

TEST(CampBoundary, CampsRunUpTo1000000WithTagZero) {
  // The limit itself, 1,000,000, is still a camp and 1,000,001 is not. A number well inside the
  // range stops being a camp once its tag is not zero, as 1234 with tag 2 shows.
  struct Case {
    uint32_t number;
    uint8_t tag;
    bool camp;
  } cases[] = {
      {1, 0, true}, {999999, 0, true}, {1000000, 0, true}, {1000001, 0, false}, {1234, 2, false}, {4000000, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsOrdinaryCamp(KV_OBJECT_ID(OBJECT_TYPE_REGION, c.number, c.tag)), c.camp) << c.number;
}

TEST(RegionWire, ReadsEveryFieldAndWritesTheSameBytes) {
  RegionWorld world;
  KV_REFERENCE me;
  world.Make(OBJECT_TYPE_PLAYER, 41, &me);
  // This must be set before the message is read, since reading compares player ids with the local
  // player to decide which become ghosts. Player 41 matches and stays; player 99 does not.
  local_player = me;
  RegionWire wire;
  wire.objects = {KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 41), KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 99, 2),
                  KV_OBJECT_ID(OBJECT_TYPE_ROVER, 7), KV_OBJECT_ID(OBJECT_TYPE_TRANSIUM, 8)};
  KV_REGION* region = Read(world, 500, wire.Encoded());

  EXPECT_EQ(region->GetState(), KV_OBJECT_BASE::kResolved);
  EXPECT_EQ(region->name, "Camp Nine");
  EXPECT_EQ(region->corporation, 3);
  EXPECT_EQ(region->owner_id, wire.owner);
  EXPECT_EQ(region->co_owner_id, wire.co_owner);
  EXPECT_EQ(region->hot_spots.count, 2);
  const POSITION_RECORD& first = region->hot_spots.spots[0];
  EXPECT_EQ(first.position.x, 1000.5);
  EXPECT_EQ(first.position.y, -2000.0);
  EXPECT_EQ(first.position.z, 1500.0);
  // The message carries x, y and z only, so the 1 in w has to come from the reader.
  EXPECT_EQ(first.position.w, 1.0);
  EXPECT_EQ(first.kind, 1);
  // The amounts are the server's: 700 stays 700, 70,000 stays 70,000.
  EXPECT_EQ(first.amount, 700u);
  EXPECT_EQ(first.fullAmount, 700u);
  EXPECT_EQ(region->hot_spots.spots[3].amount, 70000u);
  EXPECT_EQ(region->hot_spots.spots[2].amount, 0u);
  EXPECT_EQ(region->camp_locked, 1);
  EXPECT_EQ(region->open_for_conquest, 0);
  EXPECT_EQ(region->signature, "Keep out");
  EXPECT_EQ(region->spare_value, 0xdeadbeefu);
  EXPECT_EQ(region->location, 109987u);
  EXPECT_EQ(region->home_owner_id, wire.home_owner);

  // Another player's avatar is held as a ghost; the local player stays a player.
  std::vector<KV_OBJECT_ID> held;
  for (const KV_REFERENCE& member : region->objects) held.push_back(member.GetId());
  // The set keeps its own order rather than that of arrival: the ghost made from the second id
  // sent comes third, after the rover. Its number 99 and tag 2 survive the change of type.
  const std::vector<KV_OBJECT_ID> expected = {KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 41), KV_OBJECT_ID(OBJECT_TYPE_ROVER, 7),
                                              KV_OBJECT_ID(OBJECT_TYPE_GHOST, 99, 2),
                                              KV_OBJECT_ID(OBJECT_TYPE_TRANSIUM, 8)};
  EXPECT_EQ(held, expected);
  for (const KV_REFERENCE& member : region->objects)
    EXPECT_EQ(static_cast<KV_JITTER*>(member.Get())->GetContainerId(), region->GetId());

  // Written back: the same bytes, but for the ghost in the object list (and the list's order).
  RegionWire back = wire;
  back.objects = expected;
  REF_HANDLE<PACKET> out(new PACKET);
  region->DataOut(*out);
  EXPECT_EQ(Bytes(*out), back.Encoded());
}

TEST(RegionWire, FlagsAreOneOrZeroAndObjectsStayAcrossUpdates) {
  RegionWorld world;
  RegionWire wire;
  wire.locked = 2;  // only 1 means locked
  wire.conquest = 1;
  wire.objects = {KV_OBJECT_ID(OBJECT_TYPE_ROVER, 7)};
  KV_REGION* region = Read(world, 500, wire.Encoded());
  EXPECT_EQ(region->camp_locked, 0);
  EXPECT_EQ(region->open_for_conquest, 1);

  // The second message names rover 9 and leaves out rover 7, yet both are held afterwards. Absence
  // from a message is not taken as departure; ids are added to what is there.
  wire.objects = {KV_OBJECT_ID(OBJECT_TYPE_ROVER, 9)};
  REF_HANDLE<PACKET> again = PacketOf(wire.Encoded());
  region->HandleEvent(KV_OBJECT_BASE::kEventData, *again);
  EXPECT_EQ(region->objects.Size(), 2u);

  // Tests the writer. A raw 7 on the wire would be read back as 0, since the reader accepts only 1
  // as locked, so the 1 found in the copy shows that the flag was reduced to 1 on the way out.
  region->camp_locked = 7;
  REF_HANDLE<PACKET> out(new PACKET);
  region->DataOut(*out);
  out->SetCursor(0);
  KV_REGION* copy = Read(world, 501, Bytes(*out));
  EXPECT_EQ(copy->camp_locked, 1);
  EXPECT_EQ(copy->objects.Size(), 2u);
}

TEST(RegionWire, AShortMessageChangesNothing) {
  RegionWire wire;
  wire.objects = {KV_OBJECT_ID(OBJECT_TYPE_ROVER, 7), KV_OBJECT_ID(OBJECT_TYPE_ROVER, 8)};
  const std::string bytes = wire.Encoded();
  // Cuts the message at each length from 0 up to one byte short of complete. A fresh world per
  // length keeps one attempt from colouring the next. The name comes first and the objects last,
  // so a reader that stored fields while still parsing would fail on the name for most lengths.
  for (size_t length = 0; length < bytes.size(); ++length) {
    RegionWorld world;
    test_support::LogCapture log;
    KV_REGION* region = Read(world, 500, bytes.substr(0, length));
    EXPECT_EQ(region->GetState(), KV_OBJECT_BASE::kUnresolved) << length;
    EXPECT_EQ(region->name, "") << length;
    EXPECT_EQ(region->objects.Size(), 0u) << length;
    EXPECT_EQ(region->hot_spots.spots[0].amount, 0u) << length;
  }
  // A count of more ids than the message holds is refused before any is read.
  RegionWorld world;
  std::string inflated = bytes;
  // The message ends with two ids of 6 bytes behind a 2-byte count, so the count starts 14 bytes
  // before the end. Its high byte comes first: 0x0002 turns into 0x7f02, which is the 32514 in the
  // log, while 12 bytes remain.
  const size_t countAt = bytes.size() - 2 * 6 - 2;
  inflated[countAt] = 0x7f;
  test_support::LogCapture log;
  KV_REGION* region = Read(world, 500, inflated);
  EXPECT_EQ(region->objects.Size(), 0u);
  EXPECT_TRUE(log.Contains("region object count 32514 exceeds the 12 bytes left"));
}

TEST(RegionObjects, InsertTakesTheObjectIntoTheRegion) {
  RegionWorld world;
  jitter_test::RecordingSounds sounds;
  KV_REGION* region = world.Enter(500);
  CountingObserver setWatcher, objectWatcher;
  setWatcher.SetSubject(region->objects.changes);
  KV_REFERENCE rover;
  KV_JITTER* object = world.Make(OBJECT_TYPE_ROVER, 3, &rover);
  object->soundIds[1] = 12;
  // Cleared after the setup so that a flag raised by Insert itself would show. A new container is
  // something the region did, and must not be sent on as a change of the object.
  object->changed = 0;
  objectWatcher.SetSubject(REF_HANDLE<OBSERVABLE>(object));
  region->on = 0;

  EXPECT_TRUE(region->Insert(rover));
  EXPECT_EQ(region->on, 1);
  EXPECT_EQ(object->GetContainerId(), region->GetId());
  EXPECT_EQ(object->changed, 0) << "the region's own change is not for the server";
  // At least one, not exactly one: joining changes several things about the object, and the test
  // does not fix how many of them are announced.
  EXPECT_GE(objectWatcher.notified, 1);
  // Its continuous sound starts through the activation, not as a fresh start of kind 2.
  EXPECT_EQ(sounds.activated, std::vector<KV_OBJECT_ID>{rover.GetId()});
  EXPECT_TRUE(sounds.started.empty());
  EXPECT_EQ(setWatcher.notified, 1);
  EXPECT_FALSE(region->Insert(rover)) << "already there";
  // The set's observers are told about a duplicate insert too, although it changes nothing and
  // returns false.
  EXPECT_EQ(setWatcher.notified, 2);

  EXPECT_TRUE(region->Insert(region->GetDictionary()->FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_TRANSIUM, 4))));
  EXPECT_TRUE(region->objects.Contains(KV_OBJECT_ID(OBJECT_TYPE_TRANSIUM, 4)));

  // Only playfield objects stand in a region.
  test_support::LogCapture log;
  EXPECT_FALSE(region->Insert(region->GetDictionary()->Find(region->GetId())));
  EXPECT_FALSE(region->objects.Contains(region->GetId()));
  EXPECT_TRUE(log.Contains("cannot stand in region"));

  // The rock is given by id alone and nothing in this test has made it beforehand.
  region->AddContent(KV_OBJECT_ID(OBJECT_TYPE_ROCK, 9));
  EXPECT_TRUE(region->objects.Contains(KV_OBJECT_ID(OBJECT_TYPE_ROCK, 9)));
  // The four notifications are the first insert, the duplicate, the transium and the rock. The
  // refused region adds none, so the refusal comes before the set is touched.
  EXPECT_EQ(setWatcher.notified, 4);
}

TEST(RegionObjects, RemoveTakesTheObjectOutOfPlay) {
  RegionWorld world;
  jitter_test::RecordingSounds sounds;
  COLLISION_CONTEXT collision;
  collision.Init(-80000, 80000, -80000, 80000, 64, 64);
  world.context.collision_context = &collision;
  KV_REGION* region = world.Enter(500);
  auto* rover = world.Add<KV_ROVER>(region, OBJECT_TYPE_ROVER, 3);
  auto* box = new COLLISION_BOX;
  box->Init(VECTOR4D(-10, -10, 0, 1), VECTOR4D(10, 10, 10, 1), true, 0);
  rover->body.AddBox(box);
  collision.Place(rover->body, VECTOR4D(100, 100, 0, 1));
  rover->InitGraphics("rover.msh");
  // Without an actor here, the later check that removal took it away would pass for nothing.
  ASSERT_NE(rover->GetActor(), nullptr);
  // Keeps the rover alive once the region lets go of it, so that the raw pointer can still be
  // examined below.
  KV_REFERENCE held(rover);
  CountingObserver setWatcher;
  setWatcher.SetSubject(region->objects.changes);

  EXPECT_TRUE(region->Remove(held));
  EXPECT_FALSE(region->objects.Contains(rover->GetId()));
  EXPECT_EQ(rover->body.context, nullptr);
  EXPECT_TRUE(box->IsAlone()) << "out of its cell";
  EXPECT_EQ(rover->GetActor(), nullptr);
  EXPECT_TRUE(rover->GetContainerId().IsEmpty());
  EXPECT_EQ(setWatcher.notified, 1);
  EXPECT_FALSE(region->Remove(held));
  EXPECT_EQ(setWatcher.notified, 2) << "told also when absent";
}

TEST(RegionObjects, LookupsTakeTheFirstResolvedMatch) {
  RegionWorld world;
  KV_REGION* region = world.Enter(500);
  // Four nerve centers stand in the region, and the first three fail one condition apiece: not
  // built, no hit points, build timer still running. GetNerveCenter has to pass over 10, 11 and 12
  // to reach 13.
  Store* unbuilt = world.AddStore(region, 10, KV_REGION::kNerveCenter, 0);
  unbuilt->built_in = 0;
  Store* dead = world.AddStore(region, 11, KV_REGION::kNerveCenter, 0);
  dead->_HitPoints = 0;
  Store* building = world.AddStore(region, 12, KV_REGION::kNerveCenter, 0);
  building->buildTimer = 3.0f;
  Store* center = world.AddStore(region, 13, KV_REGION::kNerveCenter, 0);
  EXPECT_EQ(region->GetNerveCenter().Get(), center);
  // This lookup goes by type alone and so stops at building 10, which GetNerveCenter passes over.
  EXPECT_EQ(region->FindBuildingOfType(KV_REGION::kNerveCenter).Get(), unbuilt);
  EXPECT_FALSE(region->FindBuildingOfType(KV_REGION::kTransiumSilo));
  // Rover 20 comes before 21 but has not been resolved, so the search by type must skip it.
  world.Add<KV_ROVER>(region, OBJECT_TYPE_ROVER, 20, false);
  auto* rover = world.Add<KV_ROVER>(region, OBJECT_TYPE_ROVER, 21);
  EXPECT_EQ(region->FindObjectOfType(OBJECT_TYPE_ROVER).Get(), rover);
  auto* visitor = world.Add<Counted>(region, OBJECT_TYPE_VISITOR, 5);
  EXPECT_EQ(region->FindObjectById(5).Get(), visitor);
  EXPECT_FALSE(region->FindObjectById(13)) << "a building's id has a type";
  EXPECT_FALSE(region->FindObjectById(-5));

  // The transport matrix is looked up once and kept while it stands.
  EXPECT_FALSE(region->GetTransportMatrix());
  Store* matrix = world.AddStore(region, 30, KV_REGION::kTransportMatrix, 0);
  Store* second = world.AddStore(region, 31, KV_REGION::kTransportMatrix, 0);
  EXPECT_EQ(region->GetTransportMatrix().Get(), matrix);
  EXPECT_EQ(region->transport_matrix.Get(), matrix);
  matrix->buildTimer = -1.0f;  // being dismantled
  // The kept reference is checked again on each use. A build timer of -1 disqualifies the first
  // matrix just as a positive one would, so a new search runs and finds building 31.
  EXPECT_EQ(region->GetTransportMatrix().Get(), second);

  region->hot_spots.spots[2].position = VECTOR4D(1500.25, -700, 1, 1);
  EXPECT_EQ(region->FindHotSpotAt(1500.25, -700), &region->hot_spots.spots[2]);
  // The match is exact. A quarter of a unit off finds nothing, so the coordinates are neither
  // rounded nor cut to whole numbers before they are compared.
  EXPECT_EQ(region->FindHotSpotAt(1500.0, -700), nullptr);
}

TEST(RegionObjects, TheTeleportGroupIsTheCorporationNearTheMatrix) {
  RegionWorld world;
  KV_REGION* region = world.Enter(500);
  region->corporation = 2;
  Store* matrix = world.AddStore(region, 30, KV_REGION::kTransportMatrix, 0);
  matrix->position = VECTOR4D(1000, 1000, 0, 1);
  // Distance is estimated as the larger offset plus half the smaller, signs dropped, and has to
  // stay below 2000. At (1500, -1000) the straight line is about 1803, yet the estimate is exactly
  // 2000 and the rover stays behind. At (1999, 0) it is 1999 and the rover goes.
  struct Case {
    uint16_t type;
    double dx, dy;
    uint8_t corporation, built;
    bool travels;
  } cases[] = {
      {OBJECT_TYPE_PLAYER, 1500, 900, 2, 1, true},   // 1500 + 450 = 1950
      {OBJECT_TYPE_GHOST, -900, 1500, 2, 1, true},
      {OBJECT_TYPE_ROVER, 1999, 0, 2, 1, true},
      {OBJECT_TYPE_ROVER, 1500, -1000, 2, 1, false},  // 1500 + 500 = 2000
      {OBJECT_TYPE_PLAYER, 10, 10, 3, 1, false},      // another corporation
      {OBJECT_TYPE_ROVER, 10, 10, 2, 0, false},       // not built
      {OBJECT_TYPE_TRANSIUM, 10, 10, 2, 1, false},    // does not travel
  };
  std::set<KV_OBJECT_ID> expected;
  uint32_t number = 100;
  for (const Case& c : cases) {
    // The cases mix several classes, so they are added through their common base. The numbers
    // count up from 100, clear of the matrix at 30.
    auto* object = world.Add<KV_JITTER>(region, c.type, number++);
    object->position = VECTOR4D(1000 + c.dx, 1000 + c.dy, 0, 1);
    object->_Corporation = c.corporation;
    object->built_in = c.built;
    if (c.travels) expected.insert(object->GetId());
  }
  KV_SET group = region->GetTeleportGroup();
  std::set<KV_OBJECT_ID> travelling;
  for (const KV_REFERENCE& member : group) travelling.insert(member.GetId());
  EXPECT_EQ(travelling, expected);

  matrix->built_in = 0;
  EXPECT_TRUE(region->GetTeleportGroup().IsEmpty()) << "no matrix, nobody travels";
}

TEST(RegionObjects, OwnersAndTheNerveCenter) {
  RegionWorld world;
  KV_REGION* region = world.Enter(500);
  EXPECT_EQ(region->co_owner_id.word, 0x0010u);
  region->owner_id = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 41);
  region->co_owner_id = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 42);
  // The co-owner acts only when he is present, the owner is not, and his id is not empty. The last
  // two rows separate an empty id from a number of 0: with tag 0 nobody is meant and owner 41
  // acts, while with tag 1 the id counts as real and the acting number is 0.
  struct Case {
    uint8_t ownerPresent, coOwnerPresent;
    KV_OBJECT_ID coOwner;
    uint32_t acting;
  } cases[] = {
      {0, 1, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 42), 42}, {1, 1, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 42), 41},
      {0, 0, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 42), 41}, {0, 1, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 0), 41},
      {0, 1, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 0, 1), 0},
  };
  for (const Case& c : cases) {
    region->owner_present = c.ownerPresent;
    region->co_owner_present = c.coOwnerPresent;
    region->co_owner_id = c.coOwner;
    EXPECT_EQ(region->GetActingOwnerId().number, c.acting);
  }

  // A new co-owner: the old and the new one's observers learn of it, then the region's.
  KV_REFERENCE oldHolder, newHolder;
  KV_JITTER* old = world.Make(OBJECT_TYPE_GHOST, 42, &oldHolder);
  KV_JITTER* next = world.Make(OBJECT_TYPE_GHOST, 43, &newHolder);
  old->SetState(KV_OBJECT_BASE::kResolved);
  next->SetState(KV_OBJECT_BASE::kResolved);
  // Set directly, before the observers attach, so that the counts below come from SetCoOwnerId
  // alone.
  region->co_owner_id = old->GetId();
  CountingObserver oldWatch, newWatch, regionWatch;
  oldWatch.SetSubject(REF_HANDLE<OBSERVABLE>(old));
  newWatch.SetSubject(REF_HANDLE<OBSERVABLE>(next));
  regionWatch.SetSubject(REF_HANDLE<OBSERVABLE>(region));
  region->SetCoOwnerId(next->GetId());
  EXPECT_EQ(region->co_owner_id, next->GetId());
  EXPECT_EQ(oldWatch.notified, 1);
  EXPECT_EQ(newWatch.notified, 1);
  EXPECT_EQ(regionWatch.notified, 1);

  test_support::LogCapture log;
  region->SetNerveCenter(KV_REFERENCE(), true);
  EXPECT_TRUE(log.Contains("the region has no nerve center!"));
  region->corporation = 2;
  Store* center = world.AddStore(region, 13, KV_REGION::kNerveCenter, 0);
  center->_Corporation = 4;
  // The flag decides whether the region takes over the building's corporation. With false it stays
  // at 2 although the center belongs to 4; with true it follows.
  region->SetNerveCenter(KV_REFERENCE(center), false);
  EXPECT_EQ(region->corporation, 2);
  region->SetNerveCenter(KV_REFERENCE(center), true);
  EXPECT_EQ(region->corporation, 4);
  EXPECT_TRUE(log.Contains("SetNerveCenter: setting corporation of region from 2 to 4"));
  EXPECT_EQ(region->nerve_center.Get(), center);
}

// ---------------------------------------------------------------------------------------------
// Transium

TEST(RegionTransium, CommonAreasSwitchedOffAndShortRegions) {
  // The well holds 500 in each row, so the differences come from the region. Outside the camps a
  // payment succeeds without touching a store. A region that is off refuses, and one whose total
  // is 99 refuses 100 even though the well could give it: the total is consulted before the
  // stores.
  struct Case {
    uint32_t number;
    uint8_t tag;
    uint8_t on;
    uint32_t stored;
    uint8_t result;
    bool draws;
  } cases[] = {
      {1000001, 0, 1, 500, 0, false}, {4000000, 0, 1, 500, 0, false}, {700, 3, 1, 500, 0, false},
      {1000000, 0, 1, 500, 0, true},  {999999, 0, 1, 500, 0, true},   {700, 0, 0, 500, 27, false},
      {700, 0, 1, 99, 8, false},
  };
  for (const Case& c : cases) {
    RegionWorld world;
    KV_REGION* region = world.Enter(c.number, c.tag);
    region->on = c.on;
    region->stored_transium = c.stored;
    Store* well = world.AddStore(region, 1, KV_REGION::kTransiumWell, 500);
    // Set again because adding the well has switched the region back on.
    region->on = c.on;
    test_support::LogCapture log;
    EXPECT_EQ(region->UseTransium(100), c.result) << c.number;
    EXPECT_EQ(well->uses.empty(), !c.draws) << c.number;
    EXPECT_EQ(log.Contains("region is off"), c.on == 0) << c.number;
  }
}

TEST(RegionTransium, DrawsFromTheFullestStoresInTurn) {
  RegionWorld world;
  KV_REGION* region = world.Enter(700);
  // The smaller well is inserted first, so drawing from the larger one first cannot be mere
  // insertion order. Of the 100 units, 80 empty the large well and the remaining 20 come from the
  // small one.
  Store* small = world.AddStore(region, 1, KV_REGION::kTransiumWell, 40);
  Store* large = world.AddStore(region, 2, KV_REGION::kTransiumWell, 80);
  region->stored_transium = 120;
  CountingObserver watcher;
  watcher.SetSubject(REF_HANDLE<OBSERVABLE>(region));
  EXPECT_EQ(region->UseTransium(100), 0);
  EXPECT_EQ(large->uses, std::vector<int32_t>({80}));
  EXPECT_EQ(small->uses, std::vector<int32_t>({20}));
  // The region's total follows from the two stores reporting their draws: 120 - 80 - 20 = 20.
  EXPECT_EQ(region->stored_transium, 20u);
  EXPECT_GE(watcher.notified, 1);
}

TEST(RegionTransium, AWellOf300GoesBeforeTheSilos) {
  struct Case {
    int32_t well;
    bool fromWell;
  } cases[] = {{300, true}, {299, false}};
  for (const Case& c : cases) {
    RegionWorld world;
    KV_REGION* region = world.Enter(700);
    Store* silo = world.AddStore(region, 1, KV_REGION::kTransiumSilo, 500);
    Store* well = world.AddStore(region, 2, KV_REGION::kTransiumWell, c.well);
    region->stored_transium = 800;
    EXPECT_EQ(region->UseTransium(100), 0);
    EXPECT_EQ(well->uses.size(), c.fromWell ? 1u : 0u) << c.well;
    EXPECT_EQ(silo->uses.size(), c.fromWell ? 0u : 1u) << c.well;
  }
}

TEST(RegionTransium, StoresOf65536UnitsOrMoreCountWhole) {
  RegionWorld world;
  KV_REGION* region = world.Enter(700);
  Store* silo = world.AddStore(region, 1, KV_REGION::kTransiumSilo, 70000);
  // The amount is chosen to expose 16-bit arithmetic: 70,000 cut to 16 bits is 4,464, which could
  // not cover 66,000. A single draw of the whole sum shows that it was not cut.
  region->stored_transium = 70000;
  test_support::LogCapture log;
  EXPECT_EQ(region->UseTransium(66000), 0);
  EXPECT_EQ(silo->uses, std::vector<int32_t>({66000}));
  EXPECT_FALSE(log.Contains("Left over transium"));

  // Storing: a silo with 70,000 units of room takes 66,000 at once.
  world.AddStore(region, 2, KV_REGION::kNerveCenter, 0);
  // Storing fails without a nerve center, so one is put in place before the silo is given room.
  region->nerve_center = region->GetNerveCenter();
  silo->room = 70000;
  EXPECT_EQ(region->StoreTransium(66000), 0);
  EXPECT_EQ(silo->adds, std::vector<int32_t>({66000}));
}

TEST(RegionTransium, RefusalsAndLeftOvers) {
  RegionWorld world;
  KV_REGION* region = world.Enter(700);
  Store* well = world.AddStore(region, 1, KV_REGION::kTransiumWell, 50);
  well->refuse = ERROR_NOT_BUILT;
  region->stored_transium = 500;
  {
    test_support::LogCapture log;
    // The well is asked for the 50 it holds, not for the full 100, and its own error code becomes
    // the result. The total stays at 500, which the second half of the test builds on.
    EXPECT_EQ(region->UseTransium(100), ERROR_NOT_BUILT);
    EXPECT_TRUE(log.Contains("error using 50 transium from silo: ID(building:1)"));
  }
  // The total says 500, the stores hold 50: the rest cannot be drawn; tried once more, then the
  // payment fails instead of passing as paid.
  well->refuse = 0;
  test_support::LogCapture log;
  EXPECT_EQ(region->UseTransium(100), ERROR_INSUFFICIENT_TRANSIUM);
  EXPECT_EQ(well->uses.back(), 50);
  int leftOvers = 0;
  // Each matching line adds 1. The count must be exactly one, because the second attempt runs
  // under the guard and must not report the remainder again.
  for (const std::string& line : log.Lines()) leftOvers += line.find("Left over transium we cant use!!!!!! THIS IS BAD.") != std::string::npos;
  EXPECT_EQ(leftOvers, 1);
  EXPECT_EQ(region->retry_guard, 0);
}

TEST(RegionTransium, ATotalWithoutAnyStoreIsNotAPayment) {
  RegionWorld world;
  KV_REGION* region = world.Enter(700);
  region->stored_transium = 500;
  CountingObserver watcher;
  watcher.SetSubject(REF_HANDLE<OBSERVABLE>(region));
  test_support::LogCapture log;
  EXPECT_EQ(region->UseTransium(100), ERROR_INSUFFICIENT_TRANSIUM);
  EXPECT_EQ(region->stored_transium, 500u);
  EXPECT_TRUE(log.Contains("Left over transium we cant use!!!!!! THIS IS BAD."));
  // The guard has to be lowered on the failing path too; left up, it would deny later payments
  // their second attempt.
  EXPECT_EQ(region->retry_guard, 0);
  // Nothing to pay is paid without a store.
  EXPECT_EQ(region->UseTransium(0), RESULT_OK);
  // A store built later pays normally: the guard did not stay up.
  Store* well = world.AddStore(region, 1, KV_REGION::kTransiumWell, 500);
  EXPECT_EQ(region->UseTransium(100), RESULT_OK);
  EXPECT_EQ(well->uses, std::vector<int32_t>({100}));
  EXPECT_EQ(region->stored_transium, 400u);
}

TEST(RegionTransium, StoringNeedsRoomAndANerveCenter) {
  RegionWorld world;
  KV_REGION* region = world.Enter(700);
  Store* well = world.AddStore(region, 1, KV_REGION::kTransiumWell, 0, 400);
  Store* silo = world.AddStore(region, 2, KV_REGION::kTransiumSilo, 0, 300);
  Store* unfinished = world.AddStore(region, 3, KV_REGION::kTransiumSilo, 0, 1000);
  unfinished->buildTimer = 2.0f;
  // The sum is 400 + 300. The 1000 of the silo still under construction is left out, so a request
  // for 701 is already too much.
  EXPECT_EQ(region->GetStorageSpace(), 700u);
  EXPECT_EQ(region->StoreTransium(701), ERROR_INVENTORY_FULL);
  {
    test_support::LogCapture log;
    // Five units fit easily, but there is no nerve center and hence no store is chosen. The size
    // check comes first: 701 above was refused as full although the center was missing then as
    // well.
    EXPECT_EQ(region->StoreTransium(5), ERROR_GENERAL);
    EXPECT_TRUE(log.Contains("ERROR: store transium failed.  no more silos found but space seemed available"));
  }
  world.AddStore(region, 4, KV_REGION::kNerveCenter, 0);
  region->nerve_center = region->GetNerveCenter();
  // The well (400, not above 700) gives way to the silo; then the well takes the rest.
  EXPECT_EQ(region->StoreTransium(500), 0);
  EXPECT_EQ(silo->adds, std::vector<int32_t>({300}));
  EXPECT_EQ(well->adds, std::vector<int32_t>({200}));
  EXPECT_EQ(region->StoreTransium(0), 0);
}

TEST(RegionTransium, StoredTotalAndHistory) {
  RegionWorld world;
  KV_REGION* region = world.Enter(700);
  CountingObserver watcher;
  watcher.SetSubject(REF_HANDLE<OBSERVABLE>(region));
  region->IncreaseStoredTransium(0);
  // Adding nothing notifies nobody. The three calls after it notify once apiece, which gives the 3
  // at the end.
  EXPECT_EQ(watcher.notified, 0);
  region->IncreaseStoredTransium(70000);
  region->DecreaseStoredTransium(30);
  EXPECT_EQ(region->stored_transium, 69970u);
  // Taking 100,000 from 69,970 would wrap around in an unsigned total, so the region has to stop
  // at 0.
  region->DecreaseStoredTransium(100000);
  EXPECT_EQ(region->stored_transium, 0u) << "never below empty";
  EXPECT_EQ(watcher.notified, 3);

  // Static so that the lambda below can read it without a capture, and so that later assignments
  // move the time the history sees.
  static std::time_t now = 1000;
  TRANSIUM_HISTORY::clock = [] { return now; };
  TRANSIUM_HISTORY& history = region->transium_history;
  // Production of 50 leaves no entry and 51 does: the threshold has to be exceeded, not just
  // reached.
  region->RecordWellProduction(50);
  EXPECT_EQ(history.next, 0);
  region->RecordWellProduction(51);
  EXPECT_EQ(history.next, 1);
  EXPECT_EQ(history.entries[0].amount, 51);
  EXPECT_EQ(history.entries[0].kind, 4u);
  EXPECT_EQ(history.entries[0].time, 1000u);
  // Kinds 0 and 1 are kept as negative amounts, which is why they reduce the sum. The same sign
  // shows again further down, where entry 1 reads -30.
  history.Add(30, 0);
  history.Add(20, 1);
  history.Add(99, 2);  // recorded nowhere
  EXPECT_EQ(history.next, 3);
  EXPECT_EQ(history.RecentSum(), 51 - 30 - 20);
  // The entries were made at 1000. At an age of 59 seconds they still count; at 60 they no longer
  // do.
  now = 1059;
  EXPECT_EQ(history.RecentSum(), 1);
  now = 1060;
  EXPECT_EQ(history.RecentSum(), 0) << "a minute old";

  // The history is a ring of 400. Three entries exist, the loop fills places 3 to 399, and next
  // returns to 0. One more overwrites the oldest entry and leaves its neighbour alone.
  for (int i = 3; i < 400; ++i) history.Add(1, 4);
  EXPECT_EQ(history.next, 0);
  history.Add(7, 4);  // the 401st entry
  EXPECT_EQ(history.entries[0].amount, 7);
  EXPECT_EQ(history.entries[1].amount, -30);
  EXPECT_EQ(history.next, 1);
  // The clock is shared by all histories, so the real one is put back for the tests that follow.
  TRANSIUM_HISTORY::clock = [] { return platform::calendar_now(); };
}

// ---------------------------------------------------------------------------------------------
// Perimeter, hot spots, life

TEST(RegionPerimeter, TwentyMarkersFiveToASide) {
  RegionWorld world;
  HEIGHTMAP map;
  ASSERT_TRUE(map.Generate(0, 1, 1));
  world.context.height_map = &map;
  KV_REGION* region = world.Enter(700);
  const int32_t before = region->GetCount();
  world.grid.BuildFromTerrain(&map, world.context.current_region);
  EXPECT_EQ(region->GetCount(), before) << "the grid gives its count on the region back";

  std::vector<KV_ROCK*> rocks;
  for (const KV_REFERENCE& member : region->objects) rocks.push_back(dynamic_cast<KV_ROCK*>(member.Get()));
  ASSERT_EQ(rocks.size(), 20u);
  // In the order they were made (the numbers count up).
  std::sort(rocks.begin(), rocks.end(), [](KV_ROCK* a, KV_ROCK* b) { return a->GetId().number < b->GetId().number; });
  EXPECT_EQ(rocks.front()->position.x, -56000.0);
  EXPECT_EQ(rocks.front()->position.y, 56000.0);
  // The last marker stands one step of 22,400 below the first, 56,000 - 22,400 = 33,600, so the
  // round closes without placing the starting corner twice.
  EXPECT_EQ(rocks.back()->position.x, -56000.0);
  EXPECT_EQ(rocks.back()->position.y, 33600.0);
  std::set<std::pair<double, double>> places;
  for (KV_ROCK* rock : rocks) {
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->_Model, KV_REGION::kPerimeterModel);
    EXPECT_EQ(rock->GetState(), KV_OBJECT_BASE::kResolved);
    EXPECT_EQ(rock->GetContainerId(), region->GetId());
    const double x = rock->position.x, y = rock->position.y;
    places.insert({x, y});
    // On the border of the square of half size 56,000, 22,400 apart.
    EXPECT_TRUE(std::fabs(x) == 56000.0 || std::fabs(y) == 56000.0) << x << "," << y;
    // A side of 112,000 divided by 22,400 gives five steps, and four sides of five steps give the
    // 20 markers, with corners shared between sides. Adding 56,000 moves the grid of places to
    // start at 0, so a correct place leaves no remainder.
    EXPECT_EQ(std::fmod(x + 56000.0, 22400.0), 0.0) << x;
    EXPECT_EQ(std::fmod(y + 56000.0, 22400.0), 0.0) << y;
    const GRID_SQUARE square = GRID::PointToSquare(rock->position);
    EXPECT_EQ(world.grid.GetSquare(square.row, square.column) & 0x03, 0x03) << x << "," << y;
  }
  EXPECT_EQ(places.size(), 20u) << "each corner once";
  for (double corner : {-56000.0, 56000.0}) {
    EXPECT_TRUE(places.count({corner, corner}));
    EXPECT_TRUE(places.count({corner, -corner}));
  }
}

TEST(RegionHotSpots, ShowReservesSquaresAndShowsTheirStrength) {
  RegionWorld world;
  HEIGHTMAP map;
  ASSERT_TRUE(map.Generate(0, 1, 1));
  world.context.height_map = &map;
  KV_REGION* region = world.Enter(700);
  POSITION_RECORD* spots = region->hot_spots.spots;
  spots[0].Set(VECTOR4D(1000, 2000, 0, 1), 1);    // full: factor 2
  spots[1].Set(VECTOR4D(-5000, 300, 0, 1), 1);
  spots[1].amount = 27000;                          // half used: 27000 / 54000 = 0, factor 1
  spots[2].Set(VECTOR4D(7000, 7000, 0, 1), 1);
  spots[2].amount = 0;                              // spent: nothing
  spots[3].Set(VECTOR4D(90000, 0, 0, 1), 1);       // off the playfield: no square
  spots[4].Set(VECTOR4D(0, -4000, 0, 1), 1);
  spots[4].fullAmount = 0;                          // no strength to show
  region->ShowHotspots(&world.grid);

  // Spent spot 2 gets no effect, so from there on effects and spots no longer share an index:
  // effects[2] belongs to spot 3 and effects[3] to spot 4.
  ASSERT_EQ(world.scene.effects.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(world.scene.effects[i]->name, "hotspot");
  EXPECT_EQ(world.scene.effect_positions[0].x, 1000.0);
  EXPECT_EQ(world.scene.effect_positions[0].z, 1508.0);
  // The strength shown is the whole-number quotient of amount and full amount, plus one: a full
  // spot gives 1 + 1, a half-used one 0 + 1. A full amount of 0 cannot be divided by, so that
  // spot's effect receives no value.
  EXPECT_EQ(world.scene.effects[0]->values, std::vector<float>({2.0f}));
  EXPECT_EQ(world.scene.effects[1]->values, std::vector<float>({1.0f}));
  EXPECT_TRUE(world.scene.effects[3]->values.empty());
  EXPECT_EQ(spots[2].effect, nullptr);
  int reserved = 0;
  for (int k = 0; k < GRID::kCount; ++k) reserved += (world.grid.data[k] & SQUARE_RESERVED) != 0;
  // Spots 0, 1 and 4 reserve a square. Spot 3 has an effect but lies outside the grid, and the
  // spent spot reserves nothing.
  EXPECT_EQ(reserved, 3);
  const GRID_SQUARE square = GRID::PointToSquare(spots[0].position);
  EXPECT_TRUE(world.grid.GetSquare(square.row, square.column) & SQUARE_RESERVED);

  // Leaving the region lets the effects go.
  region->Teardown();
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(world.scene.effects[i]->released, 1) << i;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(spots[i].effect, nullptr);
}

TEST(RegionLife, OnResolvedNamesTheInitialHotSpotsOfCampsOnly) {
  struct Case {
    uint32_t number;
    uint8_t count;
    bool logs;
  } cases[] = {{1000000, 0, true}, {999999, 0, true}, {1000001, 0, false}, {500, 3, false}};
  // The count in the message decides, not the spots behind it: they are filled in here even when
  // the count is 0. A camp with a count of 3 already has its spots, and 1,000,001 is no camp, so
  // neither logs.
  for (const Case& c : cases) {
    RegionWorld world;
    RegionWire wire;
    wire.count = c.count;
    test_support::LogCapture log;
    Read(world, c.number, wire.Encoded());
    EXPECT_EQ(log.Contains("generating 5 initial transium hot spots"), c.logs) << c.number;
  }
}

TEST(RegionLife, UpdateRecountsUpdatesAndTimesOnRequest) {
  RegionWorld world;
  KV_REGION* region = world.Enter(700);
  world.AddStore(region, 1, KV_REGION::kTransiumWell, 120);
  Store* unbuilt = world.AddStore(region, 2, KV_REGION::kTransiumSilo, 1000);
  unbuilt->built_in = 0;
  auto* a = world.Add<Counted>(region, OBJECT_TYPE_VISITOR, 5);
  auto* b = world.Add<Counted>(region, OBJECT_TYPE_VISITOR, 6);
  world.Add<KV_ROCK>(region, OBJECT_TYPE_ROCK, 7);
  CountingObserver watcher;
  watcher.SetSubject(REF_HANDLE<OBSERVABLE>(region));
  // A deliberately wrong total. Update replaces it with what the finished stores hold, 120 from
  // the well; the 1000 in the unbuilt silo does not count.
  region->stored_transium = 5;
  {
    test_support::LogCapture log;
    region->Update(0.05, false);
    EXPECT_FALSE(log.Contains("PERF_LOG"));
  }
  EXPECT_EQ(region->stored_transium, 120u);
  EXPECT_EQ(a->updates, 1);
  EXPECT_EQ(b->updates, 1);
  EXPECT_EQ(watcher.notified, 1);
  test_support::LogCapture log;
  region->Update(0.05, true);
  EXPECT_TRUE(log.Contains("PERF_LOG: ID(visitor:5) took "));
  EXPECT_TRUE(log.Contains("PERF_LOG: ID(visitor:6) took "));
  EXPECT_FALSE(log.Contains("PERF_LOG: ID(rock:7)"));
  // The request for timings covers one update and is cleared at its end.
  EXPECT_EQ(region->perf_log, 0);
}

TEST(RegionLife, TeardownLetsEveryObjectGo) {
  RegionWorld world;
  KV_REGION* region = world.Enter(700);
  Store* building = world.AddStore(region, 1, KV_REGION::kNerveCenter, 0);
  auto* rover = world.Add<KV_ROVER>(region, OBJECT_TYPE_ROVER, 2);
  auto* ghost = world.Add<KV_GHOST>(region, OBJECT_TYPE_GHOST, 3);
  ghost->built_in = 1;
  auto* item = world.Add<KV_TRANSIUM>(region, OBJECT_TYPE_TRANSIUM, 4);
  KV_REFERENCE weaponHolder;
  KV_JITTER* weapon = world.Make(OBJECT_TYPE_WEAPON, 9, &weaponHolder);
  building->_contents.Insert(weaponHolder);
  building->_embedded.Insert(weaponHolder);
  building->_weapon = weaponHolder;
  // The references made here run in circles: building to rover to ghost and back to the building
  // through the paddock. Counted references in a circle keep each other alive, so Teardown has to
  // cut them explicitly.
  building->_target = KV_REFERENCE(rover);
  building->_paddock_objects.Insert(KV_REFERENCE(ghost));
  ghost->paddock = KV_REFERENCE(building);
  ghost->_ready_items.Insert(weaponHolder);
  rover->containedItems.Insert(weaponHolder);
  rover->embeddedItems.Insert(weaponHolder);
  rover->target = KV_REFERENCE(ghost);
  rover->healTarget = KV_REFERENCE(building);
  PATHFINDER finder;
  rover->pathRequest.pathFinder = &finder;
  rover->pathRequest.Request(VECTOR4D(0, 0, 0, 1), VECTOR4D(100, 0, 0, 1), &world.grid, world.context.current_region, 0);
  region->nerve_center = KV_REFERENCE(building);
  building->InitGraphics("center.msh");
  ACTOR_BASE* actor = building->GetActor();

  const int32_t weaponCount = weapon->GetCount();
  // These references keep the four objects alive after the region drops them; without them the
  // checks below could read freed memory.
  const std::vector<KV_REFERENCE> kept = {KV_REFERENCE(building), KV_REFERENCE(rover), KV_REFERENCE(ghost),
                                          KV_REFERENCE(item)};
  region->Teardown();
  EXPECT_TRUE(region->objects.IsEmpty());
  EXPECT_FALSE(region->nerve_center);
  EXPECT_EQ(ghost->paddock.Get(), nullptr) << "let out of the paddock";
  EXPECT_TRUE(building->_paddock_objects.IsEmpty());
  EXPECT_TRUE(ghost->_ready_items.IsEmpty());
  EXPECT_TRUE(building->_contents.IsEmpty());
  EXPECT_TRUE(building->_embedded.IsEmpty());
  EXPECT_FALSE(building->_weapon);
  EXPECT_FALSE(building->_target);
  EXPECT_TRUE(std::count(world.scene.killed.begin(), world.scene.killed.end(), actor) >= 1);
  EXPECT_TRUE(rover->containedItems.IsEmpty());
  EXPECT_TRUE(rover->embeddedItems.IsEmpty());
  EXPECT_FALSE(rover->target);
  EXPECT_FALSE(rover->healTarget);
  EXPECT_FALSE(rover->pathRequest.region);
  EXPECT_TRUE(finder.IsIdle());
  // The six references given back are the building's contents, embedded set and weapon, the
  // ghost's ready items, and the rover's contained and embedded sets. weaponHolder still holds the
  // weapon.
  EXPECT_EQ(weapon->GetCount(), weaponCount - 6);
  // The path finder is a local declared after the world and is destroyed before it, so the rover
  // must not keep pointing at it.
  rover->pathRequest.pathFinder = nullptr;
  for (KV_JITTER* object : std::vector<KV_JITTER*>{building, rover, ghost, item}) {
    EXPECT_EQ(object->GetState(), 0);
    EXPECT_TRUE(object->GetContainerId().IsEmpty());
  }
}

TEST(RegionLife, ClosingTheLastHoldersReferenceClearsTheRegion) {
  RegionWorld world;
  KV_REGION* region = world.Enter(700);
  auto* rover = world.Add<KV_ROVER>(region, OBJECT_TYPE_ROVER, 2);
  // Holds the rover beyond the end of the region, so that its state can be read after the release
  // below.
  KV_REFERENCE roverHolder(rover);
  CountingObserver regionWatch, roverWatch;
  regionWatch.SetSubject(REF_HANDLE<OBSERVABLE>(region));
  roverWatch.SetSubject(REF_HANDLE<OBSERVABLE>(rover));

  // Clearing detaches the observers of the region and of its objects, and keeps the objects.
  region->Clear();
  EXPECT_FALSE(regionWatch.IsAttached());
  EXPECT_FALSE(roverWatch.IsAttached());
  EXPECT_TRUE(region->objects.Contains(rover->GetId()));

  std::string text;
  region->name = "Nine";
  region->corporation = 3;
  region->Print(text);
  EXPECT_EQ(text, "REGION: { Nine 3 KV_SET: SIZE = 1 { ID(rover:2) } }");

  KV_SET collector;
  // One rover here is resolved and this one is not. CollectContents gathers just the one still
  // waiting for its data, hence a size of 1.
  auto* pending = world.Add<KV_ROVER>(region, OBJECT_TYPE_ROVER, 5, false);
  region->CollectContents(collector);
  EXPECT_EQ(collector.Size(), 1u);
  EXPECT_TRUE(collector.Contains(pending->GetId()));

  // Drops the reference that Enter stored. With it the region goes and takes its objects out of
  // play on the way, so region must not be used from here on.
  world.context.current_region.Release();
  EXPECT_EQ(rover->GetState(), 0);
  EXPECT_TRUE(rover->GetContainerId().IsEmpty());
}

}  // namespace

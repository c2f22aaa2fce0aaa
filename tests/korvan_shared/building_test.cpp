// The building: its wire tail, the sets it reads, the values it takes from its prototype, its
// dump, its group and fire orders, its position and its listing of stored objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jitter_world.h"
#include "support/log_capture.h"
#include "wire_bytes.h"

namespace {

using jitter_test::CountingObserver;
using jitter_test::PacketOf;
using jitter_test::WireData;
using jitter_test::World;

// The three ids differ in type as well as in number, so an id that lands in the wrong set, or is
// read with the wrong type, cannot pass for one of the others.
const KV_OBJECT_ID kBuildingWeapon{OBJECT_TYPE_WEAPON, 10};
const KV_OBJECT_ID kBuildingArmor{OBJECT_TYPE_ARMOR, 11};
const KV_OBJECT_ID kModifier{OBJECT_TYPE_MODIFIER, 12};
// The base group byte's offset in the object's data.
constexpr size_t kGroupOffset = 56;

// Gives the 61 bytes that come before the building's own tail. The defaults serve tests that care
// about the tail alone; a test that must see the group or model change passes its own values.
std::string BuildingBaseBytes(uint16_t model = 4111, uint8_t group = 0) {
  WireData data;
  data.model = model;
  data.group = group;
  return wire_test::BaseOf(data);
}

// The cast yields null if the world made something other than a KV_BUILDING for this type. Tests
// declare the holder after the world, so it is destroyed before the world is.
KV_BUILDING* NewBuilding(World& world, uint32_t number, KV_REFERENCE* holder) {
  return dynamic_cast<KV_BUILDING*>(world.Make(OBJECT_TYPE_BUILDING, number, holder));
}

// Reads a tail through DataIn and writes the building out again. Nothing may be left unread, and
// base and tail must come back as the same bytes, so a field that is skipped, widened or reordered
// shows up in at least one of the two checks.
TEST(BuildingWire, TheTailRoundTripsByteExactly) {
  struct Case {
    const char* name;
    std::string tail;
    float timer;
  };
  // The timer is signed: 12.5 goes with construction, -2.0 with dismantling and 0 with a building
  // in service. The cases also cover empty and filled sets and the largest 32-bit transium value,
  // which must not be cut or changed on the way through.
  const Case cases[] = {
      {"stock, weapon, turned proxy under construction",
       wire_test::Bytes().set({kBuildingWeapon, kBuildingArmor}).set({kModifier}).u8(3).u8(1).u32(70000).f32(12.5f).data, 12.5f},
      {"empty sets, dismantling", wire_test::Bytes().set({}).set({}).u8(0).u8(0).u32(0).f32(-2.0f).data, -2.0f},
      {"in service", wire_test::Bytes().set({kBuildingArmor}).set({}).u8(2).u8(0).u32(0xffffffff).f32(0.0f).data, 0.0f},
  };
  for (const Case& c : cases) {
    World world;
    KV_REFERENCE holder;
    KV_BUILDING* building = NewBuilding(world, 1, &holder);
    REF_HANDLE<PACKET> in = PacketOf(BuildingBaseBytes() + c.tail);
    EXPECT_TRUE(building->DataIn(*in)) << c.name;
    EXPECT_EQ(in->Remaining(), 0) << c.name;
    EXPECT_EQ(building->buildTimer, c.timer) << c.name;
    EXPECT_EQ(wire_test::WrittenBy(building), BuildingBaseBytes() + c.tail) << c.name;
  }
}

// A building's whole message written out byte by byte from the field layout, not by the writers
// the code uses: it reads into the right fields and the building writes it back unchanged.
TEST(BuildingWire, AHandWrittenMessageReadsAndWritesBackByteForByte) {
  // Numbers are big-endian: model 4111 is 0x100F and goes out as 10 0F. A set is a 16-bit count
  // followed by six bytes for each id. The length is 61 base bytes, 2 + 6 for the contents, 2 for
  // the empty embedded set, 2 for direction and proxy, then 4 + 4, which makes 81.
  const unsigned char kMessage[] = {
      0x3F, 0xC0, 0x00, 0x00, 0xC0, 0x10, 0x00, 0x00, 0x43, 0x96, 0x00, 0x00,  // position 1.5, -2.25, 300
      0x00, 0x00, 0x00, 0x00, 0x3F, 0xA0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // orientation 0, 1.25, 0
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // velocity 0, 0, 0
      0x10, 0x0F,                                                              // model 4111
      0x01,                                                                    // built
      0x00, 0x28,                                                              // hit points 40
      0x00, 0x13, 0x00, 0x00, 0x04, 0xD2,  // owner: type 1 (player) << 4 | tag 3, number 1234
      0x00, 0x80, 0x00, 0x00, 0x00, 0x07,  // container: type 8 (region) << 4, number 7
      0x00, 0x00, 0x02, 0x06,              // embedded, built-in, corporation 2, group 6
      0x3F, 0x00, 0x00, 0x00,              // cease fire 0.5
      0x00, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00, 0x0A,  // contents: one id, weapon (type 4 << 4) 10
      0x00, 0x00,                                      // embedded set: none
      0x03, 0x01,                                      // direction 3, proxy
      0x00, 0x00, 0x02, 0xBC,                          // transium 700
      0x40, 0x80, 0x00, 0x00,                          // build timer 4.0
  };
  // The length is passed explicitly because the message is full of zero bytes; built from the
  // pointer alone, the string would end at the first of them, after two bytes.
  const std::string message(reinterpret_cast<const char*>(kMessage), sizeof kMessage);
  World world;
  KV_REFERENCE holder;
  KV_BUILDING* building = NewBuilding(world, 1, &holder);
  REF_HANDLE<PACKET> in = PacketOf(message);
  ASSERT_TRUE(building->DataIn(*in));
  EXPECT_EQ(in->Remaining(), 0);
  // Exact comparison is fine here, since 1.5, -2.25 and 300 have exact 32-bit float forms and lose
  // nothing when widened.
  EXPECT_EQ(building->position.x, 1.5);
  EXPECT_EQ(building->position.y, -2.25);
  EXPECT_EQ(building->position.z, 300.0);
  EXPECT_EQ(building->_Model, 4111);
  EXPECT_EQ(building->_HitPoints, 40);
  // The third argument is the tag, the low four bits of the 16-bit type word: 0x0013 is type 1
  // with tag 3. The container's word 0x0080 has tag 0, so its id is built without one.
  EXPECT_EQ(building->_Owner, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 1234, 3));
  EXPECT_EQ(building->_Container, KV_OBJECT_ID(OBJECT_TYPE_REGION, 7));
  EXPECT_EQ(building->_Corporation, 2);
  EXPECT_EQ(building->GetGroup(), 6);
  EXPECT_EQ(building->_cease_fire, 0.5f);
  EXPECT_TRUE(building->_contents.Contains(kBuildingWeapon));
  EXPECT_TRUE(building->_embedded.IsEmpty());
  EXPECT_EQ(building->_direction, 3);
  EXPECT_EQ(building->_is_proxy, 1);
  EXPECT_EQ(building->_transium, 700u);
  EXPECT_EQ(building->buildTimer, 4.0f);
  EXPECT_EQ(wire_test::WrittenBy(building), message);
}

// The two sets hold different ids and the numeric fields differ from one another, so two fields
// swapped in both the reader and the writer, which a round trip would not notice, fail here.
TEST(BuildingWire, FieldsLandWhereTheyBelong) {
  World world;
  KV_REFERENCE holder;
  KV_BUILDING* building = NewBuilding(world, 1, &holder);
  REF_HANDLE<PACKET> in =
      PacketOf(BuildingBaseBytes(4111, 6) + wire_test::Bytes().set({kBuildingArmor}).set({kBuildingWeapon}).u8(3).u8(1).u32(700).f32(4.0f).data);
  ASSERT_TRUE(building->DataIn(*in));
  EXPECT_TRUE(building->_contents.Contains(kBuildingArmor));
  EXPECT_TRUE(building->_embedded.Contains(kBuildingWeapon));
  EXPECT_EQ(building->_direction, 3);
  EXPECT_EQ(building->_is_proxy, 1);
  EXPECT_EQ(building->_transium, 700u);
  EXPECT_EQ(building->GetGroup(), 6);  // the base group byte is the building's group
}

TEST(BuildingWire, TheGroupTravelsInTheBaseByteNotTheTail) {
  World world;
  KV_REFERENCE holder;
  KV_BUILDING* building = NewBuilding(world, 1, &holder);
  building->_Model = 4111;
  building->SetGroup(9);
  const std::string written = wire_test::WrittenBy(building);
  // The base takes 61 bytes; the tail is two empty sets of 2 bytes, direction and proxy of 1 each,
  // then transium and timer of 4 each, 75 in total. A second copy of the group in the tail would
  // change this size.
  ASSERT_EQ(written.size(), 61u + 2 + 2 + 1 + 1 + 4 + 4);
  EXPECT_EQ(written[kGroupOffset], 9);
  // With group 9 set, the tail is still what a building without a group would write, so the group
  // leaves no trace after the base.
  EXPECT_EQ(written.substr(61), wire_test::Bytes().set({}).set({}).u8(0).u8(0).u32(0).f32(0.0f).data);
}

// The second message empties the contents and moves the weapon to the embedded set. Merging
// instead of replacing would leave the armor stored and the modifier embedded, and the embedded
// size would be 2.
TEST(BuildingWire, EachMessageReplacesBothSets) {
  World world;
  KV_REFERENCE holder;
  KV_BUILDING* building = NewBuilding(world, 1, &holder);
  REF_HANDLE<PACKET> first = PacketOf(BuildingBaseBytes() + wire_test::Bytes().set({kBuildingWeapon, kBuildingArmor}).set({kModifier}).u8(0).u8(0).u32(0).f32(0).data);
  ASSERT_TRUE(building->DataIn(*first));
  REF_HANDLE<PACKET> second = PacketOf(BuildingBaseBytes() + wire_test::Bytes().set({}).set({kBuildingWeapon}).u8(0).u8(0).u32(0).f32(0).data);
  ASSERT_TRUE(building->DataIn(*second));
  EXPECT_TRUE(building->_contents.IsEmpty());
  EXPECT_EQ(building->_embedded.Size(), 1u);
  EXPECT_TRUE(building->_embedded.Contains(kBuildingWeapon));
}

TEST(BuildingWire, AShortMessageStopsReadingAndLeavesTheBuildingUnresolved) {
  const std::string whole = BuildingBaseBytes() + wire_test::Bytes().set({kBuildingWeapon}).set({kBuildingArmor}).u8(1).u8(0).u32(9).f32(1.0f).data;
  // The whole message has 61 + 8 + 8 + 10 = 87 bytes, so the cuts run from 0 to 86 and fall inside
  // every field as well as between fields. The longest cut lacks just the last byte of the timer.
  for (size_t length = 0; length < whole.size(); ++length) {
    World world;
    KV_REFERENCE holder;
    KV_BUILDING* building = NewBuilding(world, 1, &holder);
    REF_HANDLE<PACKET> in = PacketOf(whole.substr(0, length));
    building->HandleEvent(KV_OBJECT_BASE::kEventData, *in);
    EXPECT_EQ(building->GetState(), KV_OBJECT_BASE::kUnresolved) << length;
    // The full message carries 1.0, so a timer still at 0 shows that no part of the cut value was
    // stored.
    EXPECT_EQ(building->buildTimer, 0.0f) << length;
  }
  // A count beyond the message inserts nothing.
  World world;
  KV_REFERENCE holder;
  KV_BUILDING* building = NewBuilding(world, 1, &holder);
  // The count promises two ids but the bytes of one follow. The read fails, and the id that could
  // be read must leave no trace in the building or in the dictionary.
  REF_HANDLE<PACKET> in = PacketOf(BuildingBaseBytes() + wire_test::Bytes().u16(2).id(kBuildingWeapon).data);
  EXPECT_FALSE(building->DataIn(*in));
  EXPECT_TRUE(building->_contents.IsEmpty());
  // Looking an id up does not create it, so an empty result means that reading the list made no
  // object for the weapon before the failure was known.
  EXPECT_FALSE(world.dictionary.Find(kBuildingWeapon));
}

// A resolved building that gets a short update keeps every field, its sets included: nothing of
// the message is applied unless all of it reads.
TEST(BuildingWire, AShortUpdateOfAResolvedBuildingChangesNothing) {
  const std::string first = BuildingBaseBytes(4111, 2) + wire_test::Bytes().set({kBuildingWeapon}).set({kBuildingArmor}).u8(1).u8(0).u32(9).f32(1.0f).data;
  // The update differs from the first message in model, group, both sets, direction, proxy flag,
  // transium and timer, so a field applied too early changes the written bytes. It has 81 bytes,
  // and the loop tries the lengths 0 to 80.
  const std::string update = BuildingBaseBytes(4112, 5) + wire_test::Bytes().set({}).set({kModifier}).u8(3).u8(1).u32(70).f32(8.0f).data;
  for (size_t length = 0; length < update.size(); ++length) {
    World world;
    KV_REFERENCE holder;
    KV_BUILDING* building = NewBuilding(world, 1, &holder);
    REF_HANDLE<PACKET> in = PacketOf(first);
    building->HandleEvent(KV_OBJECT_BASE::kEventData, *in);
    ASSERT_EQ(building->GetState(), KV_OBJECT_BASE::kResolved);
    // Comparing the written form before and after covers the fields that have no check of their
    // own below, such as the group, the direction and the timer.
    const std::string before = wire_test::WrittenBy(building);
    in = PacketOf(update.substr(0, length));
    building->HandleEvent(KV_OBJECT_BASE::kEventData, *in);
    EXPECT_EQ(building->GetState(), KV_OBJECT_BASE::kResolved) << length;
    ASSERT_TRUE(building->_contents.Contains(kBuildingWeapon)) << length;
    EXPECT_TRUE(building->_embedded.Contains(kBuildingArmor)) << length;
    EXPECT_EQ(building->_Model, 4111) << length;
    EXPECT_EQ(building->_transium, 9u) << length;
    EXPECT_EQ(wire_test::WrittenBy(building), before) << length;
  }
  // The whole update applies.
  World world;
  KV_REFERENCE holder;
  KV_BUILDING* building = NewBuilding(world, 1, &holder);
  REF_HANDLE<PACKET> in = PacketOf(first);
  building->HandleEvent(KV_OBJECT_BASE::kEventData, *in);
  in = PacketOf(update);
  building->HandleEvent(KV_OBJECT_BASE::kEventData, *in);
  EXPECT_TRUE(building->_contents.IsEmpty());
  EXPECT_TRUE(building->_embedded.Contains(kModifier));
  EXPECT_EQ(building->_transium, 70u);
}

// A direction that is no quarter turn refuses the whole record: a new building stays unresolved,
// a resolved one keeps every field.
TEST(BuildingWire, ADirectionAboveThreeRefusesTheWholeMessage) {
  const std::string first = BuildingBaseBytes(4111, 2) + wire_test::Bytes().set({kBuildingWeapon}).set({}).u8(1).u8(0).u32(9).f32(1.0f).data;
  // 4 is the first value past the last quarter turn; 0x80 and 0xFF have the high bit set, so they
  // would slip under a limit of 3 if the byte were compared as a signed number.
  for (const uint8_t direction : {uint8_t{4}, uint8_t{0x80}, uint8_t{0xFF}}) {
    // Widened to unsigned so that the trace shows a number; a uint8_t would be printed as a
    // character.
    SCOPED_TRACE(unsigned{direction});
    const std::string turned =
        BuildingBaseBytes(4112, 5) + wire_test::Bytes().set({kBuildingArmor}).set({}).u8(direction).u8(0).u32(70).f32(8.0f).data;
    World world;
    KV_REFERENCE holder;
    KV_BUILDING* fresh = NewBuilding(world, 1, &holder);
    // The capture must exist before the event is handled, because the refusal is logged while the
    // message is being read.
    test_support::LogCapture log;
    REF_HANDLE<PACKET> in = PacketOf(turned);
    fresh->HandleEvent(KV_OBJECT_BASE::kEventData, *in);
    EXPECT_EQ(fresh->GetState(), KV_OBJECT_BASE::kUnresolved);
    EXPECT_TRUE(log.Contains("direction " + std::to_string(direction) + " refused"));

    // A second building in the same world takes the good message first and then the refused one.
    // It must keep direction 1 and write the same bytes as before.
    KV_BUILDING* building = NewBuilding(world, 2, &holder);
    in = PacketOf(first);
    building->HandleEvent(KV_OBJECT_BASE::kEventData, *in);
    ASSERT_EQ(building->GetState(), KV_OBJECT_BASE::kResolved);
    const std::string before = wire_test::WrittenBy(building);
    in = PacketOf(turned);
    building->HandleEvent(KV_OBJECT_BASE::kEventData, *in);
    EXPECT_EQ(building->_direction, 1);
    EXPECT_EQ(wire_test::WrittenBy(building), before);
  }
}

// The derived values follow from two settings. Transium space is 50 for each unit of
// inventory_capacity: 4 gives 200, 1 gives 50, unset gives 0. Dismantling takes a quarter of the
// build time with the fraction dropped: 10 gives 2, 7 gives 1, 3 gives 0 and 8 gives 2.
TEST(BuildingResolve, TakesItsValuesFromThePrototype) {
  struct Case {
    const char* name;
    uint16_t model;
    const char* type;
    const char* visible;
    int build_time;
    int capacity;  // -1: not set
    uint8_t building_type, visibility, maskless;
    double dismantle_time;
    uint32_t transium_capacity;
  };
  // Each row uses its own model number, because prototypes are looked up by model without going
  // through the world, and settings left by one row must not reach another. In the last row the
  // model wins over the configured type: "wall" is set, yet 14 is expected.
  const Case cases[] = {
      {"a silo", 16111, "transiumsilo", "decoy", 10, 4, 9, 1, 0, 2.0, 200},
      {"no inventory_capacity: no transium space", 16112, "TransiumWell", "none", 7, -1, 8, 0, 0, 1.0, 0},
      {"a number for the type", 16113, "12", "none", 3, 0, 12, 0, 0, 0.0, 0},
      {"model 146 is always a maskless trip mine", 146, "wall", "decoy", 8, 1, 14, 0, 14, 2.0, 50},
  };
  for (const Case& c : cases) {
    PROTOTYPE* p = FindOrCreatePrototype(c.model);
    p->Set("building_type", c.type);
    p->Set("visible", c.visible);
    p->Set("build_time", std::to_string(c.build_time).c_str());
    // For -1 the key is left out altogether, which tests the missing setting; a stored "0" is a
    // different case and has its own row.
    if (c.capacity >= 0) p->Set("inventory_capacity", std::to_string(c.capacity).c_str());
    World world;
    KV_REFERENCE holder;
    KV_BUILDING* building = NewBuilding(world, 1, &holder);
    REF_HANDLE<PACKET> in = PacketOf(BuildingBaseBytes(c.model) + wire_test::Bytes().set({}).set({}).u8(0).u8(0).u32(0).f32(0).data);
    // The prototype is filled before this point because the building takes its values while the
    // message resolves it. The message supplies the model that selects the prototype.
    building->HandleEvent(KV_OBJECT_BASE::kEventData, *in);
    ASSERT_EQ(building->GetState(), KV_OBJECT_BASE::kResolved) << c.name;
    EXPECT_EQ(building->_building_type, c.building_type) << c.name;
    EXPECT_EQ(building->_visibility, c.visibility) << c.name;
    EXPECT_EQ(building->_maskless, c.maskless) << c.name;
    EXPECT_EQ(building->_build_time, c.build_time) << c.name;
    EXPECT_EQ(building->_dismantle_time, c.dismantle_time) << c.name;
    EXPECT_EQ(building->_transium_capacity, c.transium_capacity) << c.name;
  }
}

TEST(BuildingPrint, WritesTheBaseTextTransiumAndBothSets) {
  World world;
  KV_REFERENCE holder;
  KV_BUILDING* building = NewBuilding(world, 1, &holder);
  // Above 2147483647, the largest signed 32-bit value, so printing it as a signed number would
  // give -294967296.
  building->_transium = 4000000000u;
  std::string base;
  // The qualified call runs the base class's Print without virtual dispatch, which gives the exact
  // text that the building's own dump must embed.
  building->KV_JITTER::Print(base);
  std::string text;
  building->Print(text);
  EXPECT_EQ(text, "BUILDING: { " + base + " 4000000000, KV_SET: SIZE = 0 { }, KV_SET: SIZE = 0 { } }");
  building->_embedded.Insert(world.dictionary.FindOrCreate(kBuildingWeapon));
  // Starting from an empty string keeps the first dump out of the exact comparison.
  text.clear();
  building->Print(text);
  EXPECT_EQ(text, "BUILDING: { " + base + " 4000000000, KV_SET: SIZE = 0 { }, KV_SET: SIZE = 1 { ID(weapon:10) } }");
}

TEST(BuildingOrders, GroupNotifiesOnChangeAndFireOrdersSetTheCeaseFire) {
  World world;
  KV_REFERENCE holder;
  KV_BUILDING* building = NewBuilding(world, 1, &holder);
  CountingObserver watcher;
  building->Attach(&watcher);
  building->SetGroup(3);
  // The same group again is no change, so the count stays at 1. The count is checked before the
  // fire orders, and therefore says nothing about whether those notify.
  building->SetGroup(3);
  EXPECT_EQ(watcher.notified, 1);
  EXPECT_EQ(building->GetGroup(), 3);
  building->CeaseFire(2.5f);
  EXPECT_EQ(building->_cease_fire, 2.5f);
  building->FireAtWill();
  EXPECT_EQ(building->_cease_fire, 0.0f);
  // The watcher is a local declared after the holder and the world, so it is destroyed first; it
  // is detached while both it and the building still exist.
  building->Detach(&watcher);
}

// Until built_in is set, GetPosition returns the plain position. After that the mask offset is
// added: 1000 - 250 = 750, 2000 + 125 = 2125 and 30 + 5 = 35. The w component is not summed; it
// stays 1 although both vectors carry a 1 there.
TEST(BuildingPosition, ABuiltBuildingStandsWhereItsModelStands) {
  World world;
  KV_REFERENCE holder;
  KV_BUILDING* building = NewBuilding(world, 1, &holder);
  building->position = VECTOR4D(1000, 2000, 30, 1);
  building->_mask_offset = VECTOR4D(-250, 125, 5, 1);
  VECTOR4D at = building->GetPosition();
  EXPECT_EQ(at.x, 1000.0);
  building->built_in = 1;
  at = building->GetPosition();
  EXPECT_EQ(at.x, 750.0);
  EXPECT_EQ(at.y, 2125.0);
  EXPECT_EQ(at.z, 35.0);
  EXPECT_EQ(at.w, 1.0);
}

// The select hook is a lambda without captures, so it needs a list it can reach without a local
// variable. The list outlives a test, which is why its user clears it first.
std::vector<KV_OBJECT_ID>& Selected() {
  static std::vector<KV_OBJECT_ID> selected;
  return selected;
}

// PrintContents logs the stored set, passes each stored object to the select hook in list order,
// and notifies observers of the set and of the stored object. The embedded modifier must not reach
// the hook.
TEST(BuildingContents, ListingSelectsEveryStoredObjectAndNotifies) {
  World world;
  KV_REFERENCE holder;
  KV_BUILDING* building = NewBuilding(world, 1, &holder);
  REF_HANDLE<PACKET> in = PacketOf(BuildingBaseBytes() + wire_test::Bytes().set({kBuildingWeapon, kBuildingArmor}).set({kModifier}).u8(0).u8(0).u32(0).f32(0).data);
  ASSERT_TRUE(building->DataIn(*in));
  Selected().clear();
  SetBuildingSelectHook([](const KV_REFERENCE& object) { Selected().push_back(object.GetId()); });
  CountingObserver set, armor;
  // Attached after DataIn, so changes made while the sets were filled are not counted and the
  // expected 1 comes from PrintContents.
  building->_contents.Changes()->Attach(&set);
  AsJitter(world.dictionary.Find(kBuildingArmor))->Attach(&armor);
  test_support::LogCapture log;
  building->PrintContents();
  // The hook is shared state. It is removed as soon as the listing is done, so that later tests do
  // not write into this list.
  SetBuildingSelectHook(nullptr);
  EXPECT_TRUE(log.Contains(") : Contained Items: KV_SET: SIZE = 2 { ID(weapon:10) ID(armor:11) }"));
  EXPECT_EQ(Selected(), (std::vector<KV_OBJECT_ID>{kBuildingWeapon, kBuildingArmor}));
  EXPECT_EQ(set.notified, 1);
  EXPECT_EQ(armor.notified, 1);
  AsJitter(world.dictionary.Find(kBuildingArmor))->Detach(&armor);

  // Collecting walks the stored and the embedded objects; Clear reaches both.
  KV_SET collector;
  building->CollectContents(collector);
  // Weapon, armor and modifier make 3; the building does not add itself.
  EXPECT_EQ(collector.Size(), 3u);
  CountingObserver modifier;
  AsJitter(world.dictionary.Find(kModifier))->Attach(&modifier);
  building->Clear();
  // Clear took the observers off the embedded modifier, so notifying it by hand reaches nobody.
  // Had Clear walked the stored set alone, the count would be 1.
  AsJitter(world.dictionary.Find(kModifier))->Notify();
  EXPECT_EQ(modifier.notified, 0);
  EXPECT_EQ(building->_contents.Size(), 2u);  // the sets keep their members
}

}  // namespace

namespace {

// Found by fuzzing: a building whose data names itself (or a holder that holds it) among its
// contents made collecting and clearing recurse until the stack ran out. Such a link is dropped:
// the holder itself where the list is read, a holder of it as the message's places are settled
// (the two name each other in a ring); the rest of the list stays.
TEST(BuildingContents, ListsNamingTheirHolderOrAHolderOfItDropThatLink) {
  World world;
  KV_REFERENCE a, b;
  KV_BUILDING* first = NewBuilding(world, 1, &a);
  KV_BUILDING* second = NewBuilding(world, 2, &b);
  test_support::LogCapture log;
  // Order matters. The first building drops itself and keeps the second and the armor. The second
  // then drops itself, loses its link to the first because of the ring, and takes the armor over.
  // What remains is a plain chain: first, second, armor.
  for (KV_BUILDING* building : {first, second}) {
    REF_HANDLE<PACKET> in = PacketOf(BuildingBaseBytes() + wire_test::Bytes().set({first->GetId(), second->GetId(), kBuildingArmor}).set({}).u8(0).u8(0).u32(0).f32(0).data);
    building->HandleEvent(KV_OBJECT_BASE::kEventData, *in);
    ASSERT_EQ(building->GetState(), KV_OBJECT_BASE::kResolved);
  }
  // The first holds the second; the second's list, read after, is the later word about the armor:
  // the armor lies in the second alone.
  EXPECT_FALSE(first->_contents.Contains(first->GetId()));
  EXPECT_TRUE(first->_contents.Contains(second->GetId()));
  EXPECT_FALSE(first->_contents.Contains(kBuildingArmor));
  EXPECT_EQ(second->_contents.Size(), 1u);
  EXPECT_TRUE(second->_contents.Contains(kBuildingArmor));
  EXPECT_TRUE(log.Contains(ToString(first->GetId()) + " lists itself among what it holds; the link is dropped"));
  EXPECT_TRUE(log.Contains("2 objects of a message name each other as holders in a ring, " +
                           ToString(second->GetId()) + " among them; none of them enters its holder"));
  // Collecting from the first must go through the second to reach the armor. Both buildings are
  // resolved by their messages and stay out of the collector; the armor has had no data and is the
  // one entry.
  KV_SET collector;
  first->CollectUnresolved(collector);
  EXPECT_EQ(collector.Size(), 1u);
  EXPECT_TRUE(collector.Contains(kBuildingArmor));
  // Clearing walks the same chain and must come to an end. The missing log line below shows that
  // neither walk ran into a loop, so the links were already cut when the messages were read.
  first->Clear();
  EXPECT_FALSE(log.Contains("lead back to a holder"));
}

}  // namespace

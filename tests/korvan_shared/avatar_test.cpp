// The avatar: its wire tail, the sets it reads, its set-up on first resolution, its load, its
// dump, its release hook and its teardown.
#include <gtest/gtest.h>

#include <vector>

#include "jitter_world.h"
#include "support/log_capture.h"
#include "wire_bytes.h"

namespace {

using jitter_test::CountingObserver;
using jitter_test::PacketOf;
using jitter_test::WireData;
using jitter_test::World;

// ResolvedAvatar makes this same id the current region, so the avatar read from FullTail finds
// itself in the region the world is showing.
const KV_OBJECT_ID kAvatarRegion{OBJECT_TYPE_REGION, 7};
const KV_OBJECT_ID kWeapon{OBJECT_TYPE_WEAPON, 10};
const KV_OBJECT_ID kArmor{OBJECT_TYPE_ARMOR, 11};
const KV_OBJECT_ID kGear{OBJECT_TYPE_GEAR, 12};
const KV_OBJECT_ID kRock{OBJECT_TYPE_ROCK, 13};

// The part that KV_JITTER writes ahead of the avatar's own fields. The tests join it to a tail to
// get a whole message. The default model 430 is one that gets no hoverboard or backpack mesh.
std::string BaseBytes(uint16_t model = 430) {
  WireData data;
  data.model = model;
  return wire_test::BaseOf(data);
}

// The avatar's tail with every field set.
wire_test::Bytes FullTail() {
  wire_test::Bytes tail;
  // The order of these calls is the wire order: name, home region, current region, transium,
  // visitor dollars, a flag byte, the extra text, another flag byte, the stamp as two halves with
  // the high one first, six statistics and three sets.
  tail.text("ann").id(KV_OBJECT_ID(OBJECT_TYPE_REGION, 5)).id(kAvatarRegion).u32(120).u32(5000).u8(1);
  tail.text("x!").u8(1).u32(0x01020304).u32(0x05060708);
  for (uint32_t v : {0u, 1u, 2u, 3u, 4u, 0xffffffffu}) tail.u32(v);
  // Backpack, ready items and extra objects, in that order. A set is a two-byte count followed by
  // six bytes per id, so these three take 3 · 2 + 4 · 6 = 30 bytes, which other tests cut off to
  // put their own sets there.
  tail.set({kWeapon, kArmor}).set({kGear}).set({kRock});
  return tail;
}

// Makes the avatar under a ghost id and returns a plain pointer. The holder carries the reference,
// so it has to stay in scope for as long as the pointer is used.
KV_AVATAR* NewAvatar(World& world, uint32_t number, KV_REFERENCE* holder) {
  return dynamic_cast<KV_AVATAR*>(world.Make(OBJECT_TYPE_GHOST, number, holder));
}

TEST(AvatarWire, TheTailRoundTripsByteExactly) {
  wire_test::Bytes repeated = wire_test::Bytes().text("bo").id(kAvatarRegion).id(kAvatarRegion).u32(0).u32(0).u8(0).text("").u8(0).u32(0).u32(0);
  for (int i = 0; i < 6; ++i) repeated.u32(0);
  wire_test::Bytes repeatedOnce = repeated;
  // The count sent is 2 but the count written back is 1, because the set keeps one entry per id.
  // This is why the sent and the expected bytes are built apart.
  repeated.set({kWeapon, kWeapon}).set({}).set({});
  repeatedOnce.set({kWeapon}).set({}).set({});

  // Only a byte of 1 counts as true for the two flags. A 2 is read without an error and comes back
  // as 0, so such a message does not round-trip unchanged.
  wire_test::Bytes flags = wire_test::Bytes().text("").id(KV_OBJECT_ID()).id(KV_OBJECT_ID()).u32(7).u32(8).u8(2).text("").u8(2).u32(0).u32(0);
  wire_test::Bytes flagsOut = wire_test::Bytes().text("").id(KV_OBJECT_ID()).id(KV_OBJECT_ID()).u32(7).u32(8).u8(0).text("").u8(0).u32(0).u32(0);
  for (int i = 0; i < 6; ++i) {
    flags.u32(9);
    flagsOut.u32(9);
  }
  flags.set({}).set({}).set({});
  flagsOut.set({}).set({}).set({});

  struct Case {
    const char* name;
    std::string sent;
    std::string written;
  };
  const Case cases[] = {
      {"every field", FullTail().data, FullTail().data},
      {"a repeated backpack id is kept once", repeated.data, repeatedOnce.data},
      {"land deed and newbie bytes of 2 count as 0", flags.data, flagsOut.data},
  };
  for (const Case& c : cases) {
    World world;
    KV_REFERENCE holder;
    KV_AVATAR* avatar = NewAvatar(world, 1, &holder);
    REF_HANDLE<PACKET> in = PacketOf(BaseBytes() + c.sent);
    EXPECT_TRUE(avatar->DataIn(*in)) << c.name;
    // Nothing left over proves that the reader took exactly the bytes of the tail; a field read
    // too short could otherwise go unnoticed.
    EXPECT_EQ(in->Remaining(), 0) << c.name;
    EXPECT_EQ(avatar->_reading_packet, 0) << c.name;
    EXPECT_EQ(wire_test::WrittenBy(avatar), BaseBytes() + c.written) << c.name;
  }
}

TEST(AvatarWire, FieldsLandWhereTheyBelong) {
  World world;
  KV_REFERENCE holder;
  KV_AVATAR* avatar = NewAvatar(world, 1, &holder);
  REF_HANDLE<PACKET> in = PacketOf(BaseBytes() + FullTail().data);
  ASSERT_TRUE(avatar->DataIn(*in));
  std::string name;
  avatar->GetName(name);
  EXPECT_EQ(name, "ann");
  EXPECT_EQ(avatar->_home_region, KV_OBJECT_ID(OBJECT_TYPE_REGION, 5));
  EXPECT_EQ(avatar->_in_region, kAvatarRegion);
  EXPECT_EQ(avatar->_transium, 120u);
  EXPECT_EQ(avatar->_visitor_dollars, 5000u);
  EXPECT_EQ(avatar->_land_deed, 1);
  EXPECT_EQ(avatar->_newbie, 1);
  EXPECT_EQ(avatar->_extra_text, "x!");
  EXPECT_EQ(avatar->_wire_stamp, 0x0102030405060708ull);
  // The largest 32-bit value in the last place shows that the statistics keep their full unsigned
  // range and that all six were read.
  EXPECT_EQ(avatar->_stat_values[5], 0xffffffffu);
  EXPECT_TRUE(avatar->_backpack.Contains(kArmor));
  EXPECT_TRUE(avatar->_ready_items.Contains(kGear));
  EXPECT_TRUE(avatar->_extra_objects.Contains(kRock));
  // Ids read from the wire make unresolved objects of their classes.
  EXPECT_NE(dynamic_cast<KV_WEAPON*>(world.dictionary.Find(kWeapon).Get()), nullptr);
}

TEST(AvatarWire, LaterDataAddsToTheSetsAndNeverEmptiesThem) {
  World world;
  KV_REFERENCE holder;
  KV_AVATAR* avatar = NewAvatar(world, 1, &holder);
  REF_HANDLE<PACKET> first = PacketOf(BaseBytes() + FullTail().data);
  ASSERT_TRUE(avatar->DataIn(*first));
  wire_test::Bytes later = FullTail();
  later.data.resize(later.data.size() - 3 * 2 - 3 * 6 - 6);  // drop the three sets
  // The rock was an extra object in the first message and now arrives in the backpack as well. The
  // two empty sets must leave the earlier ready items as they are.
  later.set({kRock}).set({}).set({});
  REF_HANDLE<PACKET> second = PacketOf(BaseBytes() + later.data);
  ASSERT_TRUE(avatar->DataIn(*second));
  for (const KV_OBJECT_ID& id : {kWeapon, kArmor, kRock}) EXPECT_TRUE(avatar->_backpack.Contains(id));
  EXPECT_TRUE(avatar->_ready_items.Contains(kGear));
}

TEST(AvatarWire, AShortMessageStopsReadingAndLeavesTheAvatarUnresolved) {
  const std::string whole = BaseBytes() + FullTail().data;
  // Each possible cut is tried, from an empty message to one that lacks just its last byte, so a
  // break inside any field is covered.
  for (size_t length = 0; length < whole.size(); ++length) {
    World world;
    KV_REFERENCE holder;
    KV_AVATAR* avatar = NewAvatar(world, 1, &holder);
    REF_HANDLE<PACKET> in = PacketOf(whole.substr(0, length));
    // The data goes in through the event and not through DataIn directly, because it is the event
    // that would move the avatar to resolved after a good read.
    avatar->HandleEvent(KV_OBJECT_BASE::kEventData, *in);
    EXPECT_EQ(avatar->GetState(), KV_OBJECT_BASE::kUnresolved) << length;
    EXPECT_EQ(avatar->_reading_packet, 0) << length;
    // An empty name therefore shows that no partial read got as far as completing the avatar.
    EXPECT_TRUE(avatar->_name.empty()) << length;  // the name is stored last
    // A set whose ids are cut off inserts none of them.
    if (length < whole.size() - 6) {
      EXPECT_FALSE(avatar->_extra_objects.Contains(kRock)) << length;
    }
  }
}

TEST(AvatarWire, ASetCountBeyondTheMessageInsertsNothing) {
  wire_test::Bytes tail = FullTail();
  tail.data.resize(tail.data.size() - 3 * 2 - 3 * 6 - 6);
  // The 400 ids would need 2400 bytes and 6 are left. The count is checked before any id is read,
  // so not even the one id present is inserted or made in the dictionary.
  tail.u16(400).id(kWeapon);  // 400 ids announced, one follows
  World world;
  KV_REFERENCE holder;
  KV_AVATAR* avatar = NewAvatar(world, 1, &holder);
  test_support::LogCapture log;
  REF_HANDLE<PACKET> in = PacketOf(BaseBytes() + tail.data);
  EXPECT_FALSE(avatar->DataIn(*in));
  EXPECT_TRUE(log.Contains("ERROR: set count 400 exceeds the 6 bytes left"));
  EXPECT_TRUE(avatar->_backpack.IsEmpty());
  EXPECT_FALSE(world.dictionary.Find(kWeapon));
}

// An actor that records what is hung on it.
class AttachingActor : public ACTOR_BASE {
 public:
  bool Update() override { return true; }
  // Each call becomes one line of point, mesh and flag, so a test can compare what was hung on the
  // actor, and in which order, with a plain list.
  bool Attach(const char* point, const char* mesh, int flag) override {
    attached.push_back(std::string(point) + "=" + mesh + "/" + std::to_string(flag));
    return true;
  }
  std::vector<std::string> attached;
};

// Hands out recording actors and notes the trail effects asked for. The last pointer is only a
// view of the newest actor; the scene does not delete it.
class AttachingScene : public SCENE_BASE {
 public:
  ACTOR_BASE* NewActor(const char*, KV_JITTER*, const VECTOR4D&, const VECTOR4D&) override {
    last = new AttachingActor;
    return last;
  }
  void KillFxOfOwner(ACTOR_BASE*) override {}
  void AddTrackingRecord(const char* effect, ACTOR_BASE* owner, const char* point, double value) override {
    // The value is cut to a whole number to keep the text simple, so −120.0 is recorded as −120.
    tracking.push_back(std::string(effect) + "@" + point + "/" + std::to_string(static_cast<int>(value)));
    tracking_owners.push_back(owner);
  }
  AttachingActor* last = nullptr;
  std::vector<std::string> tracking;
  std::vector<ACTOR_BASE*> tracking_owners;
};

// A resolved avatar of the model in the current region, with the given tail.
struct ResolvedAvatar {
  World world;
  AttachingScene scene;
  KV_REFERENCE holder;
  KV_AVATAR* avatar = nullptr;

  explicit ResolvedAvatar(uint16_t model, const wire_test::Bytes& tail = FullTail()) {
    // The scene and a resolved region have to be in place before the data event, because resolving
    // the avatar asks the scene for its actor and enters the avatar into the region.
    world.context.scene = &scene;
    world.context.current_region = world.dictionary.FindOrCreate(kAvatarRegion);
    world.context.current_region->SetState(KV_OBJECT_BASE::kResolved);
    avatar = NewAvatar(world, 1, &holder);
    REF_HANDLE<PACKET> in = PacketOf(BaseBytes(model) + tail.data);
    avatar->HandleEvent(KV_OBJECT_BASE::kEventData, *in);
  }
};

TEST(AvatarResolve, TheCorporationsModelsGetTheirHoverboardAndBackpack) {
  struct Case {
    uint16_t model;
    std::vector<std::string> attached;
  };
  // Four model numbers, eight apart, each get their own pair of meshes. Model 430 lies between two
  // of them and gets an actor with nothing hung on it, so the choice goes by the exact number and
  // not by a range.
  const Case cases[] = {
      {425, {"hoverboard=mesh/hover_bf.msh/1", "backpack=mesh/bpack_bf.msh/1"}},
      {433, {"hoverboard=mesh/hover_ex.msh/1", "backpack=mesh/bpack_ex.msh/1"}},
      {441, {"hoverboard=mesh/hover_if.msh/1", "backpack=mesh/bpack_if.msh/1"}},
      {449, {"hoverboard=mesh/hover_tc.msh/1", "backpack=mesh/bpack_tc.msh/1"}},
      {430, {}},
  };
  for (const Case& c : cases) {
    FindOrCreatePrototype(c.model)->Set("static_model", "avatar.msh");
    ResolvedAvatar r(c.model);
    ASSERT_NE(r.scene.last, nullptr) << c.model;
    EXPECT_EQ(r.scene.last->attached, c.attached) << c.model;
  }
}

TEST(AvatarResolve, SetsUpRegionBodyTrailAndLoadOnce) {
  PROTOTYPE* p = FindOrCreatePrototype(16101);
  p->Set("static_model", "avatar.msh");
  p->Set("fx_trail", "trail_blue");
  p->movement = 200;
  p->inventory_capacity = 20;
  World unresolvedWorld;
  KV_REFERENCE never;
  // Before its set-up has run an avatar has no extent; the same call gives 125 once it is
  // resolved.
  EXPECT_EQ(NewAvatar(unresolvedWorld, 9, &never)->GetRadius(), 0.0f);

  ResolvedAvatar r(16101);
  KV_AVATAR* avatar = r.avatar;
  EXPECT_EQ(avatar->GetState(), KV_OBJECT_BASE::kResolved);
  auto* region = dynamic_cast<KV_REGION*>(r.world.context.current_region.Get());
  EXPECT_TRUE(region->objects.Contains(avatar->GetId()));
  EXPECT_EQ(avatar->GetRadius(), 125.0f);
  EXPECT_EQ(avatar->GetHeight(), 250.0f);
  VECTOR4D low, high;
  ASSERT_TRUE(avatar->body.GetBounds(&low, &high));
  // The box is centred on the avatar in x and y and starts at its feet in z, so the radius of 125
  // gives −125 to 125 and the height of 250 gives 0 to 250.
  EXPECT_EQ(low.x, -125.0);
  EXPECT_EQ(high.y, 125.0);
  EXPECT_EQ(low.z, 0.0);
  EXPECT_EQ(high.z, 250.0);
  EXPECT_EQ(r.scene.tracking, std::vector<std::string>{"trail_blue@hoverboard/-120"});
  EXPECT_EQ(r.scene.tracking_owners[0], avatar->GetActor());
  // Two unbuilt items (1 each) in the backpack, one ready, and 120 transium (3 units).
  EXPECT_EQ(avatar->GetBulk(), 6);
  EXPECT_EQ(avatar->movement, 200 - 2);  // 6 / 20 × 8 = 2.4, truncated

  // Data that arrives again is read again; the set-up does not run twice.
  REF_HANDLE<PACKET> again = PacketOf(BaseBytes(16101) + FullTail().data);
  avatar->HandleEvent(KV_OBJECT_BASE::kEventData, *again);
  // A second trail would mean that the set-up had run again and hung the effect on the actor
  // twice.
  EXPECT_EQ(r.scene.tracking.size(), 1u);
}

TEST(AvatarLoad, CountsItemsTransiumAndSlowsTheAvatar) {
  PROTOTYPE* own = FindOrCreatePrototype(16102);
  own->movement = 100;
  own->inventory_capacity = 10;
  PROTOTYPE* boots = FindOrCreatePrototype(16103);
  boots->movement = 30;
  PROTOTYPE* noCapacity = FindOrCreatePrototype(16104);
  noCapacity->movement = 90;

  struct Case {
    const char* name;
    uint16_t model;
    uint32_t transium;
    bool builtArmor, modifierResolved, readyBoots;
    int32_t items, bulk;
    uint16_t movement;
  };
  // The slowing is 8 · bulk / capacity, cut to a whole number. At capacity 10 a bulk of 6 gives
  // 4.8 and takes off 4. A bulk of 102 gives 81, which would leave 19, so the lower limit of 28
  // applies. Without a capacity the division is skipped.
  const Case cases[] = {
      // armor bulk 3 (+2 for its resolved modifier), unbuilt weapon 1, hoverboard 0
      {"built armor with its modifier", 16102, 0, true, true, false, 6, 6, 100 - 4},
      {"unresolved modifier counts nothing", 16102, 0, true, false, false, 4, 4, 100 - 3},
      {"unbuilt armor counts 1", 16102, 120, false, false, false, 2, 5, 100 - 4},
      {"ready item's movement adds", 16102, 0, false, false, true, 2, 2, 100 + 30 - 1},
      {"the slowest is 28", 16102, 5000, false, false, false, 2, 102, 28},
      {"no capacity: no slowing", 16104, 500, false, false, false, 2, 12, 90},
  };
  for (const Case& c : cases) {
    World world;
    KV_REFERENCE a, w, m, ar, h, b;
    KV_AVATAR* avatar = NewAvatar(world, 1, &a);
    avatar->_Model = c.model;
    avatar->_transium = c.transium;
    KV_JITTER* armor = world.Make(OBJECT_TYPE_ARMOR, 2, &ar);
    armor->built_in = c.builtArmor;
    armor->bulk = 3;
    KV_JITTER* modifier = world.Make(OBJECT_TYPE_MODIFIER, 3, &m);
    modifier->bulk = 2;
    modifier->built_in = 1;
    if (c.modifierResolved) modifier->SetState(KV_OBJECT_BASE::kResolved);
    armor->GetContentSet()->Insert(m);
    world.Make(OBJECT_TYPE_WEAPON, 4, &w);
    KV_JITTER* board = world.Make(OBJECT_TYPE_HOVERBOARD, 5, &h);
    board->built_in = 1;
    // Built and with a bulk of 9, the hoverboard would change the sums clearly if it were counted;
    // it adds 0 in all the cases.
    board->bulk = 9;
    avatar->_backpack.Insert(w);
    avatar->_backpack.Insert(ar);
    avatar->_ready_items.Insert(h);
    if (c.readyBoots) {
      KV_JITTER* item = world.Make(OBJECT_TYPE_GEAR, 6, &b);
      item->built_in = 1;
      item->bulk = 1;
      item->_Model = 16103;
      avatar->_ready_items.Insert(b);
      // Taking the armor out leaves the unbuilt weapon and the boots, 1 each. The bulk of 2 slows
      // by 1.6, cut to 1, while the boots add 30.
      avatar->_backpack.Erase(ar.GetId());
    }
    CountingObserver watcher;
    avatar->Attach(&watcher);
    // The first figure covers the items alone; GetBulk adds the transium to it, so 2 items with
    // 5000 transium give 2 and 102.
    EXPECT_EQ(avatar->BackpackLoad(), c.items) << c.name;
    EXPECT_EQ(avatar->GetBulk(), c.bulk) << c.name;
    EXPECT_EQ(avatar->movement, c.movement) << c.name;
    EXPECT_GE(watcher.notified, 1) << c.name;
    // The watcher goes out of scope before the world does, so it is taken off first; the avatar
    // would otherwise keep a pointer to an observer that is gone.
    avatar->Detach(&watcher);
  }
}

TEST(AvatarPrint, WritesTheBaseTextThenTheAvatarsSets) {
  World world;
  KV_REFERENCE holder, weapon;
  KV_AVATAR* avatar = NewAvatar(world, 1, &holder);
  avatar->_home_region = KV_OBJECT_ID(OBJECT_TYPE_REGION, 5);
  avatar->_in_region = kAvatarRegion;
  avatar->_ready_items.Insert(world.dictionary.FindOrCreate(kWeapon));
  std::string text;
  avatar->Print(text);
  std::string base;
  // The base text is taken from KV_JITTER itself, so the test fixes only what the avatar appends
  // and does not break when the base's wording changes.
  avatar->KV_JITTER::Print(base);
  EXPECT_EQ(text, base +
                      "AVATAR: { HOME REGION: ID(region:5) IN REGION: ID(region:7) BACKPACK: KV_SET: SIZE = 0 { } "
                      "READY ITEMS: KV_SET: SIZE = 1 { ID(weapon:10) } }");
}

TEST(AvatarContents, ClearCollectAndReleaseReachTheRightSets) {
  World world;
  KV_REFERENCE holder;
  KV_AVATAR* avatar = NewAvatar(world, 1, &holder);
  REF_HANDLE<PACKET> in = PacketOf(BaseBytes() + FullTail().data);
  ASSERT_TRUE(avatar->DataIn(*in));

  KV_SET collector;
  avatar->CollectContents(collector);
  for (const KV_OBJECT_ID& id : {kWeapon, kArmor, kGear, kRock}) EXPECT_TRUE(collector.Contains(id));

  // Clear passes on to the backpack and ready items, not to the extra objects.
  CountingObserver own, inBackpack, ready, extra;
  avatar->Attach(&own);
  AsJitter(world.dictionary.Find(kArmor))->Attach(&inBackpack);
  AsJitter(world.dictionary.Find(kGear))->Attach(&ready);
  AsJitter(world.dictionary.Find(kRock))->Attach(&extra);
  avatar->Clear();
  // Clear cannot be seen directly, so everything is notified afterwards: an observer that hears
  // nothing has been removed. The one on the rock still hears its call, as Clear does not go into
  // the extra objects.
  for (const KV_OBJECT_ID& id : {kArmor, kGear, kRock}) AsJitter(world.dictionary.Find(id))->Notify();
  avatar->Notify();
  EXPECT_EQ(own.notified, 0);
  EXPECT_EQ(inBackpack.notified, 0);
  EXPECT_EQ(ready.notified, 0);
  EXPECT_EQ(extra.notified, 1);
  // This observer is still attached, unlike the others that Clear removed, and has to be taken off
  // before it goes out of scope.
  AsJitter(world.dictionary.Find(kRock))->Detach(&extra);

  // The release hook empties the three observed sets and tells each set's observers.
  KV_REFERENCE offered = world.dictionary.FindOrCreate(kArmor);
  // The message fills no offered items, so one is put in by hand; without it the check for an
  // emptied set would prove nothing.
  avatar->_offered_items.Insert(offered);
  CountingObserver backpackSet, readySet, offeredSet;
  avatar->_backpack.Changes()->Attach(&backpackSet);
  avatar->_ready_items.Changes()->Attach(&readySet);
  avatar->_offered_items.Changes()->Attach(&offeredSet);
  avatar->OnClose();
  EXPECT_TRUE(avatar->_backpack.IsEmpty());
  EXPECT_TRUE(avatar->_ready_items.IsEmpty());
  EXPECT_TRUE(avatar->_offered_items.IsEmpty());
  // One notice from each of the three sets is expected.
  EXPECT_EQ(backpackSet.notified + readySet.notified + offeredSet.notified, 3);
  EXPECT_TRUE(avatar->_extra_objects.Contains(kRock));
}

TEST(AvatarLifecycle, ConstructionValuesAndTheDanglingPaddockLine) {
  for (bool holdsPaddock : {false, true}) {
    // The capture lives outside the inner block so that it still records while the avatar and its
    // world are torn down, which is when the line is written.
    test_support::LogCapture log;
    {
      World world;
      KV_REFERENCE holder, pen;
      KV_AVATAR* avatar = NewAvatar(world, 1, &holder);
      EXPECT_EQ(avatar->built_in, 1);
      EXPECT_EQ(avatar->mass, 10.0);
      EXPECT_EQ(avatar->onGround, 1);
      // The starting phase is checked by its range, from 0 up to but not including 60, and not by
      // one value.
      EXPECT_GE(avatar->_bob_phase, 0.0f);
      EXPECT_LT(avatar->_bob_phase, 60.0f);
      EXPECT_TRUE(avatar->_home_region.IsEmpty());
      if (holdsPaddock) avatar->paddock = world.dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 3));
      // Drops the test's own reference while the world still exists. The log is read only after
      // the block has ended, when the avatar is gone in either case.
      holder = KV_REFERENCE();
    }
    EXPECT_EQ(log.Contains("AVATAR caught holding reference to paddock"), holdsPaddock);
  }
}

TEST(AvatarLandDeed, SetAndClear) {
  World world;
  KV_REFERENCE holder;
  KV_AVATAR* avatar = NewAvatar(world, 1, &holder);
  avatar->SetLandDeed();
  EXPECT_EQ(avatar->_land_deed, 1);
  avatar->ClearLandDeed();
  EXPECT_EQ(avatar->_land_deed, 0);
}

}  // namespace

// The playfield object's wire form, its event entry and its descriptions.
#include <gtest/gtest.h>

#include "jitter_world.h"
#include "support/log_capture.h"

namespace {

using jitter_test::Bytes;
using jitter_test::Deliver;
using jitter_test::PacketOf;
using jitter_test::WireData;
using jitter_test::CountingObserver;
// The weapon type stands for a plain playfield object here (weapons write their contents after
// the base fields).
struct JitterWireWorld : jitter_test::World {
  // The World constructor has already run here and registered KV_WEAPON for this type, so this
  // registration has to come second and replace it. Otherwise the tests would read and write a
  // weapon's longer form.
  JitterWireWorld() { factory.Register(OBJECT_TYPE_WEAPON, &jitter_test::Create<KV_JITTER>); }
};

// No cursor reset is needed before Bytes, which copies from offset 0 to End() wherever the writes
// left the cursor.
std::string WireOf(const WireData& data) {
  REF_HANDLE<PACKET> packet(new PACKET);
  data.Write(*packet);
  return Bytes(*packet);
}

// What an object writes after reading `sent`.
std::string ReadAndWrite(KV_JITTER* object, const std::string& sent) {
  REF_HANDLE<PACKET> in = PacketOf(sent);
  // These checks are EXPECT because gtest's ASSERT macros need a function returning void. A failed
  // read therefore still goes on to DataOut, and the caller's comparison fails as well.
  EXPECT_TRUE(object->DataIn(*in));
  // Nothing may be left over: a reader that skipped a trailing field would still return true but
  // leave its bytes here.
  EXPECT_EQ(in->Remaining(), 0);
  REF_HANDLE<PACKET> out(new PACKET);
  object->DataOut(*out);
  return Bytes(*out);
}

TEST(JitterWire, TheBaseFormRoundTripsByteExactly) {
  struct Case {
    const char* name;
    WireData data;
    WireData expected;  // what is written back
  };
  WireData plain;
  plain.model = 4001;
  WireData zero;  // model 0: still the whole form
  zero.model = 0;
  WireData player_owned = plain;
  player_owned.owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 1234, 3);
  // The number has its top bit set, so passing it through a signed or narrower type would show up
  // in the bytes.
  player_owned.container = KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 0xfedcba98);
  player_owned.corporation = 3;
  player_owned.group = 9;
  player_owned.cease_fire = -1.25f;
  player_owned.velocity[0] = 12.5f;
  player_owned.velocity[2] = -3.0f;
  WireData empty_ids = plain;
  empty_ids.owner = KV_OBJECT_ID();
  empty_ids.container = KV_OBJECT_ID();
  WireData flags = plain;  // any non-zero flag is stored and sent as 1
  // 2 and 0x80 both have bit 0 clear. Masking with 1 instead of testing for non-zero would send
  // them as 0, and only the 7 would pass.
  flags.built = 2;
  flags.embedded = 0x80;
  flags.builtin = 7;
  WireData flags_sent = flags;
  flags_sent.built = flags_sent.embedded = flags_sent.builtin = 1;

  const Case cases[] = {{"plain", plain, plain},
                        {"model 0", zero, zero},
                        {"player owned", player_owned, player_owned},
                        {"empty ids", empty_ids, empty_ids},
                        {"flags above 1", flags, flags_sent}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own world, so the object with number 5 starts empty and nothing read in
    // one case can hide a field missed in the next.
    JitterWireWorld world;
    KV_REFERENCE holder;
    KV_JITTER* object = world.Make(OBJECT_TYPE_WEAPON, 5, &holder);
    const std::string sent = WireOf(c.data);
    // Ties the test's own writer to the class's constant first. If the two disagreed on the
    // length, the comparison of bytes below would say little.
    ASSERT_EQ(sent.size(), size_t(KV_JITTER::kWireSize));
    EXPECT_EQ(ReadAndWrite(object, sent), WireOf(c.expected));
    // The fourth components are not sent and read as 1.
    EXPECT_EQ(object->position.w, 1.0);
    EXPECT_EQ(object->orientation.w, 1.0);
    EXPECT_EQ(object->velocity.w, 1.0);
  }
}

TEST(JitterWire, ModelZeroIsReadAndWrittenWithItsErrorAndDumpLines) {
  JitterWireWorld world;
  KV_REFERENCE holder;
  KV_JITTER* object = world.Make(OBJECT_TYPE_ROCK, 9, &holder);
  WireData data;
  data.owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 4);
  // The dump expects built_in as 2, the byte as received, so it must not be printed from the flag
  // already reduced to 1.
  data.built = 2;
  data.group = 6;
  // The capture starts after the object is made, so the exact line count below covers only the
  // read and the write.
  test_support::LogCapture log;
  const std::string written = ReadAndWrite(object, WireOf(data));
  EXPECT_EQ(written.size(), size_t(KV_JITTER::kWireSize));

  // One error and thirteen dump lines come from DataIn, then a single error from DataOut, which
  // dumps nothing. The text is compared character for character, tabs included, and the vectors
  // show the fourth component 1 that is never sent.
  const char* expected[] = {
      "ERROR: Invalid model ID on DataIn: 0 Owner: ID(player:4) Container: ID(region:7)",
      "DUMP: position:\t\t1.5, -2.25, 300, 1",
      "DUMP: orientation:\t0, 1.25, 0, 1",
      "DUMP: veloctiy:\t\t0, 0, 0, 1",
      "DUMP: _Model:\t\t\t0",
      "DUMP: built_in:\t\t2",
      "DUMP: _HitPoints:\t\t40",
      "DUMP: _Owner:\t\t\tID(player:4)",
      "DUMP: _Container:\t\tID(region:7)",
      "DUMP: embedded_in:\t0",
      "DUMP: builtin_in:\t\t0",
      "DUMP: _Corporation:\t2",
      "DUMP: group:\t\t\t6",
      "DUMP: _cease_fire:\t0.5",
      "ERROR: Invalid model ID on DataOut: 0 Owner: ID(player:4) Container: ID(region:7)",
  };
  const auto lines = log.Lines();
  // The count must be a fatal check, because the loop runs over the captured lines and uses the
  // same index on expected. One extra line would read past the array.
  ASSERT_EQ(lines.size(), std::size(expected));
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_NE(lines[i].find("jitter.cpp("), std::string::npos) << lines[i];
    // The leading ") : " and the closing newline pin both ends of the message, so a value with
    // extra digits, such as a model of 01 or 40 hit points printed as 400, does not pass.
    EXPECT_NE(lines[i].find(std::string(") : ") + expected[i] + "\n"), std::string::npos) << lines[i];
  }
}

TEST(JitterWire, AShortMessageStopsReadingAndLeavesTheObjectUnresolved) {
  WireData data;
  data.model = 4001;
  const std::string whole = WireOf(data);
  // Tries every proper prefix, from the empty message to one byte short of the whole, so the cut
  // falls once at each field boundary and inside each longer field.
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    JitterWireWorld world;
    KV_REFERENCE holder;
    KV_JITTER* object = world.Make(OBJECT_TYPE_WEAPON, 5, &holder);
    test_support::LogCapture log;
    REF_HANDLE<PACKET> packet = PacketOf(whole.substr(0, length));
    // Goes through HandleEvent and not DataIn, because the state, the missing prototype and the
    // log line are the event entry's answer to a failed read.
    object->HandleEvent(KV_OBJECT_BASE::kEventData, *packet);
    EXPECT_EQ(object->GetState(), KV_OBJECT_BASE::kUnresolved);
    // The model follows the nine floats, so the longer prefixes do contain 4001. Even then no
    // prototype may be attached.
    EXPECT_EQ(object->GetPrototype(), nullptr);
    EXPECT_LE(packet->Cursor(), packet->End());
    EXPECT_TRUE(log.Contains("ERROR: bad object data for ID(weapon:5)"));
    // Nothing of a message that ends early is applied.
    EXPECT_EQ(object->position.z, 0.0);
  }
}

TEST(JitterWire, AnIdOfUnknownTypeIsRefused) {
  JitterWireWorld world;
  KV_REFERENCE holder;
  KV_JITTER* object = world.Make(OBJECT_TYPE_WEAPON, 5, &holder);
  WireData data;
  data.model = 4001;
  // 0x7ab is 1963 in decimal, the number the log line names. The owner, read just before, keeps
  // its valid region id, so the container alone causes the refusal.
  data.container = KV_OBJECT_ID(0x7ab, 3);
  test_support::LogCapture log;
  Deliver(object, data);
  EXPECT_EQ(object->GetState(), KV_OBJECT_BASE::kUnresolved);
  EXPECT_TRUE(object->GetContainerId().IsEmpty());
  EXPECT_TRUE(log.Contains("ERROR: object data names an id of unknown type 1963"));
}

TEST(JitterWire, DumpDescribesResolvedObjectsAndMarksUnresolvedOnes) {
  JitterWireWorld world;
  KV_REFERENCE holder;
  KV_JITTER* object = world.Make(OBJECT_TYPE_WEAPON, 5, &holder);
  std::string text;
  object->Dump(text);
  // Without any data yet, Dump gives only the id and the state; the description in braces appears
  // once the object is resolved.
  EXPECT_EQ(text, "ID(weapon:5) STATE: EMPTY");

  FindOrCreatePrototype(4101);
  WireData data;
  data.model = 4101;
  data.hit_points = 12;
  Deliver(object, data);
  // Cleared so that the second description is compared on its own.
  text.clear();
  object->Dump(text);
  EXPECT_EQ(text,
            "ID(weapon:5) JITTER: { POSITION: <1.5, -2.25, 300, 1> ORIENTATION: <0, 1.25, 0, 1> MODEL: 4101 "
            "BUILT: true HP: 12 }");
}

TEST(JitterWire, ASecondResolutionIsLoggedAndChangesNothing) {
  JitterWireWorld world;
  KV_REFERENCE holder;
  KV_JITTER* object = world.Make(OBJECT_TYPE_WEAPON, 5, &holder);
  FindOrCreatePrototype(4101);
  WireData data;
  data.model = 4101;
  Deliver(object, data);
  ASSERT_EQ(object->GetState(), KV_OBJECT_BASE::kResolved);

  WireData other = data;
  // Both changed fields differ from what the object holds, so applying even part of this message
  // would show in the model or the hit points.
  other.model = 4102;
  other.hit_points = 1;
  REF_HANDLE<PACKET> packet(new PACKET);
  other.Write(*packet);
  packet->SetCursor(0);
  test_support::LogCapture log;
  // Kind 3 on a resolved object is refused with false. Deliver sends kEventData instead, which a
  // resolved object goes on accepting, as the ghost test shows with its repeated updates.
  EXPECT_FALSE(object->HandleEvent(3, *packet));
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(") : ERROR: attempting to resolve already resolved object ID(weapon:5)\n"),
            std::string::npos);
  EXPECT_EQ(object->GetModelId(), 4101);
  EXPECT_EQ(object->GetHitPoints(), 40);
  // The cursor has not moved, so the refusal comes before any of the message is read.
  EXPECT_EQ(packet->Cursor(), 0);
}

TEST(JitterWire, OtherPlayersStayGhostsOnEveryDataMessage) {
  JitterWireWorld world;
  KV_REFERENCE me;
  world.Make(OBJECT_TYPE_PLAYER, 10, &me);
  // Ids of type player are kept only for this player. Number 77 is someone else, so its type
  // becomes ghost while its number and third value, 2, stay the same.
  local_player = me;
  FindOrCreatePrototype(4101);

  KV_REFERENCE holder;
  KV_JITTER* object = world.Make(OBJECT_TYPE_WEAPON, 5, &holder);
  WireData data;
  data.model = 4101;
  data.owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 77, 2);
  data.container = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 10);  // the local player holds it
  Deliver(object, data);
  EXPECT_EQ(object->GetOwnerId(), KV_OBJECT_ID(OBJECT_TYPE_GHOST, 77, 2));
  EXPECT_EQ(object->GetContainerId(), KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 10));

  CountingObserver watcher;
  watcher.SetSubject(REF_HANDLE<OBSERVABLE>(object));
  // The data names player 77 each time while the object holds ghost 77. Storing the id as sent and
  // converting it afterwards would change the owner twice per update, and the watcher would count
  // it.
  for (int update = 0; update < 3; ++update) Deliver(object, data);
  EXPECT_EQ(object->GetOwnerId(), KV_OBJECT_ID(OBJECT_TYPE_GHOST, 77, 2));
  EXPECT_EQ(object->GetContainerId(), KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 10));
  EXPECT_EQ(watcher.notified, 0);  // nothing changed between the updates
  watcher.SetSubject(REF_HANDLE<OBSERVABLE>());

  // Another player's object handed to this player: the container follows the data.
  data.container = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 78);
  Deliver(object, data);
  EXPECT_EQ(object->GetContainerId(), KV_OBJECT_ID(OBJECT_TYPE_GHOST, 78));
}

TEST(JitterWire, FlagsNotifyOnChangeAndStoredFieldsDoNot) {
  JitterWireWorld world;
  KV_REFERENCE holder;
  KV_JITTER* object = world.Make(OBJECT_TYPE_WEAPON, 5, &holder);
  CountingObserver watcher;
  watcher.SetSubject(REF_HANDLE<OBSERVABLE>(object));
  WireData data;
  data.model = 4001;
  data.built = 0;
  data.hit_points = 99;
  // Sets the changed mark by hand so that the check below proves DataIn clears it. The watcher is
  // already attached, so marking must not notify either.
  object->MarkChanged();
  REF_HANDLE<PACKET> packet(new PACKET);
  data.Write(*packet);
  packet->SetCursor(0);
  // Calls DataIn directly, which keeps any notification from resolving the object out of the
  // count.
  ASSERT_TRUE(object->DataIn(*packet));
  EXPECT_EQ(watcher.notified, 0);
  EXPECT_EQ(object->changed, 0);
  EXPECT_EQ(object->GetHitPoints(), 99);

  // Built and embedded both go from 0 to 1 here, which makes the two notifications. The watcher's
  // count was still 0 after the first message.
  data.built = 1;
  data.embedded = 1;
  data.group = 4;
  packet = PacketOf(WireOf(data));
  ASSERT_TRUE(object->DataIn(*packet));
  EXPECT_EQ(watcher.notified, 2);  // embedded and built; the group is stored silently
  EXPECT_EQ(object->GetGroup(), 4);
  watcher.SetSubject(REF_HANDLE<OBSERVABLE>());
}

TEST(JitterWire, UnresolvedObjectsCollectThemselves) {
  JitterWireWorld world;
  KV_REFERENCE a, b;
  world.Make(OBJECT_TYPE_WEAPON, 5, &a);
  KV_JITTER* resolved = world.Make(OBJECT_TYPE_ARMOR, 6, &b);
  // The state is set directly, without data, since collecting depends on the state alone.
  resolved->SetState(KV_OBJECT_BASE::kResolved);
  KV_SET collector;
  a->CollectUnresolved(collector);
  // Collecting the same object twice must leave one entry, so the size of 1 shows both that
  // repeats are dropped and that the resolved armor is left out.
  a->CollectUnresolved(collector);
  b->CollectUnresolved(collector);
  ASSERT_EQ(collector.Size(), 1u);
  EXPECT_EQ(collector.begin()->GetId(), KV_OBJECT_ID(OBJECT_TYPE_WEAPON, 5));
}

}  // namespace

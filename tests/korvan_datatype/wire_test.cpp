/*
 * Tests how ids and sets travel in packets. An id takes six bytes, the word and then the number,
 * high byte first; a set is a two-byte count followed by its ids in set order. Reading starts at
 * the cursor, so the tests set it back to 0 after writing, and a packet that ends early makes the
 * read fail with a logged error.
 */
#include <gtest/gtest.h>

#include <vector>

#include "korvan_datatype/object_base.h"
#include "shared_datatype/packet.h"
#include "support/log_capture.h"
#include "test_objects.h"

namespace {

using test_objects::WATCHED;
using test_objects::World;

std::vector<uint8_t> Bytes(const PACKET& p) {
  std::vector<uint8_t> out;
  for (int i = 0; i < p.End(); ++i) out.push_back(*p.At(i));
  return out;
}

TEST(IdWire, SixBytesWordThenNumber) {
  PACKET packet;
  KV_OBJECT_ID id;
  id.Set(3, 12, 0);
  WriteId(packet, id);
  WriteId(packet, KV_OBJECT_ID(0xffe, 0x01020304, 5));
  // Type 0xffe with tag 5 packs to the word 0xffe5.
  EXPECT_EQ(Bytes(packet), (std::vector<uint8_t>{0x00, 0x30, 0, 0, 0, 0x0c, 0xff, 0xe5, 1, 2, 3, 4}));
  packet.SetCursor(0);
  KV_OBJECT_ID a, b;
  ASSERT_TRUE(ReadId(packet, &a));
  ASSERT_TRUE(ReadId(packet, &b));
  EXPECT_EQ(a, id);
  EXPECT_EQ(b, KV_OBJECT_ID(0xffe, 0x01020304, 5));
}

TEST(IdWire, ShortPacketIsReportedAndLeavesTheId) {
  PACKET packet;
  // Four of the six bytes: the word is complete but the number is not. The id must keep its old
  // value rather than take the new word alone.
  packet.PutShort(0x0030).PutShort(0);
  packet.SetCursor(0);
  test_support::LogCapture log;
  KV_OBJECT_ID id(2, 9);
  EXPECT_FALSE(ReadId(packet, &id));
  EXPECT_EQ(id, KV_OBJECT_ID(2, 9));
  EXPECT_TRUE(log.Contains("ERROR: Packet does not contain enough data!!!"));
}

TEST(SetWire, WrittenInSetOrderAndReadBack) {
  World world;
  const int before = WATCHED::live;
  PACKET packet;
  {
    KV_SET set;
    set.Insert(KV_OBJECT_ID(6, 1), &world.dictionary);
    set.Insert(KV_OBJECT_ID(3, 0x100), &world.dictionary);
    set.Write(packet);
  }
  // The count 2, then rover before armor although armor was inserted first. Number 0x100 becomes
  // 0, 0, 1, 0.
  EXPECT_EQ(Bytes(packet), (std::vector<uint8_t>{0, 2, 0x00, 0x30, 0, 0, 1, 0, 0x00, 0x60, 0, 0, 0, 1}));
  EXPECT_EQ(WATCHED::live, before);

  // The ids are new to the dictionary: reading creates one unresolved object for each.
  packet.SetCursor(0);
  KV_SET read;
  EXPECT_TRUE(read.Read(packet, &world.dictionary));
  EXPECT_EQ(read.Size(), 2u);
  EXPECT_EQ(world.dictionary.Count(), 2u);
  for (const KV_REFERENCE& member : read) EXPECT_EQ(member.GetState(), KV_OBJECT_BASE::kUnresolved);
  EXPECT_TRUE(read.Contains(KV_OBJECT_ID(3, 0x100)));
}

TEST(SetWire, ShortPacketStopsTheReading) {
  World world;
  PACKET packet;
  packet.PutShort(3);
  WriteId(packet, KV_OBJECT_ID(3, 1));
  WriteId(packet, KV_OBJECT_ID(3, 2));
  packet.PutShort(0x0030);  // the third id is cut short
  packet.SetCursor(0);
  test_support::LogCapture log;
  KV_SET set;
  EXPECT_FALSE(set.Read(packet, &world.dictionary));
  // The two ids read before the packet ran out stay in the set, so a caller that gets false may
  // still hold members.
  EXPECT_EQ(set.Size(), 2u);
  EXPECT_TRUE(log.Contains("ERROR: Packet does not contain enough data!!!"));

  PACKET huge;  // a count far beyond what follows
  huge.PutShort(0xffff);
  WriteId(huge, KV_OBJECT_ID(2, 1));
  huge.SetCursor(0);
  KV_SET other;
  // 65535 ids are announced and one follows. The reading ends at the first missing id instead of
  // running through the whole count.
  EXPECT_FALSE(other.Read(huge, &world.dictionary));
  EXPECT_EQ(other.Size(), 1u);
}

}  // namespace

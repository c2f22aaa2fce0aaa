/*
 * Checks the wire format of packet fields in both directions: the bytes the writers produce, and
 * what the readers make of complete, short and overstated data. Tests write fields into a packet,
 * set its cursor back to the start and read them in the same order, because the fields carry no
 * type marks. A failed read has to leave both the cursor and the destination as they were, for
 * single fields as well as for lists. The last test covers the rewriting of player ids into ghost
 * ids, which needs no packet.
 */
#include "korvan_client/simulation/wire/packet_fields.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shared_datatype/packet.h"
#include "support/log_capture.h"

namespace {

// Copies from index 0 to End() whatever the cursor is, so a packet can be inspected straight after
// writing.
std::vector<uint8_t> Bytes(const PACKET& p) {
  std::vector<uint8_t> out;
  for (int i = 0; i < p.End(); ++i) out.push_back(*p.At(i));
  return out;
}

// A packet holding the bytes, positioned at its start, as a received message is.
REF_HANDLE<PACKET> Received(const std::vector<uint8_t>& bytes) {
  REF_HANDLE<PACKET> p(new PACKET);
  // An empty vector may have a null data(), so nothing is put for it; the one-byte case of the
  // short-data test depends on this.
  if (!bytes.empty()) p->PutBytes(bytes.data(), static_cast<int>(bytes.size()));
  p->SetCursor(0);
  return p;
}

TEST(PacketFieldsTest, EncodingsAreByteExact) {
  struct Case {
    const char* name;
    std::function<void(PACKET&)> write;
    std::vector<uint8_t> bytes;
  };
  // Numbers go out high byte first. An id is a 16-bit word, with the tag in the low four bits and
  // the type above them, then a 32-bit number: building type 2 with tag 3 gives 0x0023, and 1000
  // gives 0x000003E8. A vector sends x, y and z as floats and drops w, so the 7.0 appears nowhere
  // in the twelve bytes.
  const Case cases[] = {
      {"building id, tag 3, number 1000", [](PACKET& p) { WriteId(p, KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 1000, 3)); },
       {0x00, 0x23, 0x00, 0x00, 0x03, 0xE8}},
      {"empty id", [](PACKET& p) { WriteId(p, KV_OBJECT_ID()); }, {0xFF, 0xF0, 0, 0, 0, 0}},
      {"ghost of player (tag 2, number 7)",
       [](PACKET& p) { WriteId(p, MakeGhostId(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 7, 2))); },
       {0x00, 0xC2, 0, 0, 0, 7}},
      {"string abc", [](PACKET& p) { p.PutString("abc"); }, {0x00, 0x03, 0x61, 0x62, 0x63}},
      {"64-bit high 1 low 2", [](PACKET& p) { PacketWriteId(p, (uint64_t{1} << 32) | 2); },
       {0, 0, 0, 1, 0, 0, 0, 2}},
      {"64-bit all ones", [](PACKET& p) { PacketWriteId(p, ~uint64_t{0}); },
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"vector narrowed to floats", [](PACKET& p) { AppendVector3(p, VECTOR4D(1.0, -2.0, 0.1, 7.0)); },
       {0x3F, 0x80, 0, 0, 0xC0, 0x00, 0, 0, 0x3D, 0xCC, 0xCC, 0xCD}},
  };
  for (const Case& c : cases) {
    PACKET p;
    c.write(p);
    EXPECT_EQ(Bytes(p), c.bytes) << c.name;
  }
}

TEST(PacketFieldsTest, ReadersTakeBackWhatTheWritersWrote) {
  PACKET p;
  p.PutByte(0xAB).PutShort(0x1234).PutLong(0xDEADBEEF).PutFloat(-1.5f);
  PacketWriteId(p, 0x0102030405060708ull);
  WriteId(p, KV_OBJECT_ID(OBJECT_TYPE_ROVER, 99, 1));
  // The w of 0 sent in here is not transmitted; the reader supplies 1 itself, as checked below.
  AppendVector3(p, VECTOR4D(10, 20.5, -30, 0));
  p.PutString("camp");
  AppendVector3(p, VECTOR4D(1, 2, 3, 1));
  // The value 0x100 has a zero low byte, so a reader that looked at that byte alone would get the
  // flag wrong.
  p.PutByte(4).PutLong(0x100);  // a placement: position, byte, non-zero value
  p.SetCursor(0);

  uint8_t b = 0;
  uint16_t s = 0;
  uint32_t l = 0;
  float f = 0;
  uint64_t id64 = 0;
  KV_OBJECT_ID id;
  VECTOR4D v;
  std::string text;
  PLACEMENT_RECORD placement;
  // The && chain fixes the reading order from left to right and stops at the first failure, so no
  // later field is read from a wrong position.
  ASSERT_TRUE(PacketReadByte(p, b) && PacketReadShort(p, s) && PacketReadLong(p, l) && PacketReadFloat(p, f) &&
              PacketReadId(p, id64) && PacketReadShortId(p, id) && PacketReadPosition(p, v) &&
              PacketReadString(p, text) && PacketReadPlacement(p, placement));
  EXPECT_EQ(b, 0xAB);
  EXPECT_EQ(s, 0x1234);
  EXPECT_EQ(l, 0xDEADBEEFu);
  EXPECT_EQ(f, -1.5f);
  EXPECT_EQ(id64, 0x0102030405060708ull);
  EXPECT_EQ(id, KV_OBJECT_ID(OBJECT_TYPE_ROVER, 99, 1));
  EXPECT_EQ(v.x, 10);
  EXPECT_EQ(v.y, 20.5);
  EXPECT_EQ(v.z, -30);
  EXPECT_EQ(v.w, 1);  // a position is a point whatever was sent
  EXPECT_EQ(text, "camp");
  EXPECT_EQ(placement.position.z, 3);
  EXPECT_EQ(placement.value, 4);
  EXPECT_TRUE(placement.flag);
  // Nothing left over proves that each reader took exactly the size its writer put; a surplus or
  // shortage in the last field would escape the value checks.
  EXPECT_EQ(p.Remaining(), 0);
}

// Every reader, given one byte too few, fails, consumes nothing and keeps the destination.
TEST(PacketFieldsTest, ShortDataFailsWithoutConsumingOrWriting) {
  struct Case {
    const char* name;
    int size;  // bytes the field takes
    std::function<bool(PACKET&)> read_keeps;  // reads; answers whether the destination kept its value
  };
  // Each destination starts with a value that the 0x11 filler bytes would not produce, so an
  // overwrite is noticed. Compound records are watched through one or two of their fields.
  const Case cases[] = {
      {"byte", 1, [](PACKET& p) { uint8_t v = 9; return !PacketReadByte(p, v) && v == 9; }},
      {"short", 2, [](PACKET& p) { uint16_t v = 9; return !PacketReadShort(p, v) && v == 9; }},
      {"long", 4, [](PACKET& p) { uint32_t v = 9; return !PacketReadLong(p, v) && v == 9; }},
      {"float", 4, [](PACKET& p) { float v = 9; return !PacketReadFloat(p, v) && v == 9; }},
      {"64-bit", 8, [](PACKET& p) { uint64_t v = 9; return !PacketReadId(p, v) && v == 9; }},
      {"object id", 6,
       [](PACKET& p) {
         KV_OBJECT_ID v(OBJECT_TYPE_ROVER, 5);
         return !PacketReadShortId(p, v) && v == KV_OBJECT_ID(OBJECT_TYPE_ROVER, 5);
       }},
      {"position", 12,
       [](PACKET& p) {
         VECTOR4D v(7, 7, 7, 7);
         return !PacketReadPosition(p, v) && v.x == 7 && v.w == 7;
       }},
      {"placement", 17,
       [](PACKET& p) {
         PLACEMENT_RECORD v;
         v.value = 3;
         return !PacketReadPlacement(p, v) && v.value == 3;
       }},
      {"socket address", 6,
       [](PACKET& p) {
         // The first argument is the IPv4 address and the second the port, so the kept value to
         // look for is 1.
         platform::SocketAddress v = platform::ipv4_address(1, 2);
         return !PacketReadSocketAddress(p, v) && platform::address_ipv4(v) == 1;
       }},
      {"region detail", 14,
       [](PACKET& p) {
         REGION_DETAIL v;
         v.block = 3;
         return !PacketReadRegionDetail(p, v) && v.block == 3;
       }},
  };
  for (const Case& c : cases) {
    test_support::LogCapture log;
    // One byte short is the hardest case for compound fields: a placement gets 16 of its 17 bytes,
    // so its position and byte could be read and only the final long fails, yet the cursor must
    // still return to 0.
    auto p = Received(std::vector<uint8_t>(static_cast<size_t>(c.size - 1), 0x11));
    EXPECT_TRUE(c.read_keeps(*p)) << c.name;
    EXPECT_EQ(p->Cursor(), 0) << c.name;
    // A failed read also marks the packet itself as bad, beyond the false result.
    EXPECT_FALSE(p->IsGood()) << c.name;
    EXPECT_TRUE(log.Contains("ERROR: Packet does not contain enough data!!!")) << c.name;
  }
}

TEST(PacketFieldsTest, StringShorterThanItsLengthIsRefusedWhole) {
  test_support::LogCapture log;
  // The length announces five characters and two follow.
  auto p = Received({0x00, 0x05, 'a', 'b'});
  std::string text = "old";
  EXPECT_FALSE(PacketReadString(*p, text));
  EXPECT_EQ(text, "old");
  EXPECT_EQ(p->Cursor(), 0);  // the length is given back too
}

TEST(PacketFieldsTest, CountsLargerThanTheMessageStopBeforeTheLoop) {
  test_support::LogCapture log;
  // Two ids announced, one and a half present.
  auto p = Received({0x00, 0x02, 0x00, 0x31, 0, 0, 0, 1, 0x00, 0x31, 0});
  // The list starts with an entry so that clearing it before the size check would be noticed.
  std::vector<KV_OBJECT_ID> ids{KV_OBJECT_ID(OBJECT_TYPE_ROCK, 1)};
  EXPECT_FALSE(PacketReadIdList(*p, ids));
  ASSERT_EQ(ids.size(), 1u);  // nothing of the short list is handed on
  EXPECT_EQ(ids[0], KV_OBJECT_ID(OBJECT_TYPE_ROCK, 1));
  EXPECT_EQ(p->Cursor(), 0);
  // Two ids need 12 bytes, but only 9 of the 11 remain once the count has been read.
  EXPECT_TRUE(log.Contains("exceeds the 9 bytes left"));

  // 65535 ids announced in a short message: refused by the count alone.
  auto huge = Received({0xFF, 0xFF, 0x00, 0x31, 0, 0, 0, 1});
  EXPECT_FALSE(PacketReadIdList(*huge, ids));

  // On success the list is replaced, not extended: the earlier rock id is gone. The word 0x0031 is
  // rover type 3 with tag 1, and 0x0020 is building type 2 with tag 0.
  auto good = Received({0x00, 0x02, 0x00, 0x31, 0, 0, 0, 1, 0x00, 0x20, 0, 0, 0, 2});
  ASSERT_TRUE(PacketReadIdList(*good, ids));
  EXPECT_EQ(ids, (std::vector<KV_OBJECT_ID>{KV_OBJECT_ID(OBJECT_TYPE_ROVER, 1, 1), KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 2)}));
}

TEST(PacketFieldsTest, RecordListsAreAllOrNothing) {
  // Two region records announced; the second's owner name runs past the end.
  PACKET p;
  // A record with an empty name takes 4 + 4 + 4 + 1 + 2 + 1 = 16 bytes. The 37 bytes after this
  // count exceed the 32 that two such records need, so the failure has to come from reading the
  // second record rather than from its count.
  p.PutShort(2);
  p.PutLong(101).PutLong(5).PutLong(30).PutByte(2).PutString("Ann").PutByte(1);
  // The name length says 40 while three bytes remain, counting the one put next.
  p.PutLong(102).PutLong(2000000).PutLong(1).PutByte(5).PutShort(40).PutBytes("xy", 2);
  p.PutByte(0);
  p.SetCursor(0);
  test_support::LogCapture log;
  std::vector<REGION_RECORD> records;
  EXPECT_FALSE(PacketReadRecords(p, records, kRegionRecordMinSize, &PacketReadRegionRecord));
  // The first record was complete, yet it is not handed on either.
  EXPECT_TRUE(records.empty());

  PACKET q;
  q.PutShort(1).PutLong(101).PutLong(5).PutLong(30).PutByte(2).PutString("Ann").PutByte(1);
  q.SetCursor(0);
  ASSERT_TRUE(PacketReadRecords(q, records, kRegionRecordMinSize, &PacketReadRegionRecord));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].region_number, 101u);
  EXPECT_EQ(records[0].camp_number, 5u);
  EXPECT_EQ(records[0].age, 30u);
  EXPECT_EQ(records[0].corporation, 2);
  EXPECT_EQ(records[0].owner, "Ann");
  EXPECT_TRUE(records[0].locked);
}

TEST(PacketFieldsTest, FlagsAreTrueOnlyForTheByteOne) {
  for (uint8_t byte : {0, 1, 2}) {
    PACKET p;
    // A summary is a 16-bit sector, five float shares and the flag byte.
    p.PutShort(7);
    for (int i = 0; i < 5; ++i) p.PutFloat(20.0f);
    p.PutByte(byte);
    p.SetCursor(0);
    REGION_SUMMARY s;
    ASSERT_TRUE(PacketReadRegionSummary(p, s));
    EXPECT_EQ(s.sector, 7);
    EXPECT_EQ(s.shares[4], 20.0f);
    // The byte 2 must read as false, so the flag is a comparison with 1 and not a test for
    // non-zero, unlike the flag of a placement.
    EXPECT_EQ(s.flag, byte == 1) << int(byte);
  }
}

TEST(PacketFieldsTest, MarketRecordAndSocketAddress) {
  PACKET p;
  // The escrow id travels as two longs, high half first, so 1 and 2 combine to 4294967298. The
  // address follows in the same packet, so its port is right only if the market reader stops
  // exactly after the second string.
  p.PutLong(1).PutLong(2).PutString("Pack").PutString("02/17/2000");
  p.PutShort(7777).PutLong(0x7F000001);
  p.SetCursor(0);
  MARKET_RECORD m;
  platform::SocketAddress a;
  ASSERT_TRUE(PacketReadMarketRecord(p, m));
  ASSERT_TRUE(PacketReadSocketAddress(p, a));
  EXPECT_EQ(m.escrow_id, (uint64_t{1} << 32) | 2);
  EXPECT_EQ(m.item_name, "Pack");
  EXPECT_EQ(m.time_stamp, "02/17/2000");
  EXPECT_EQ(platform::address_port(a), 7777);
  EXPECT_EQ(platform::address_ipv4(a), 0x7F000001u);
}

TEST(PacketFieldsTest, GhostRewrites) {
  const KV_OBJECT_ID local(OBJECT_TYPE_PLAYER, 7, 2);
  const KV_OBJECT_ID other(OBJECT_TYPE_PLAYER, 8, 2);
  const KV_OBJECT_ID same_number_other_tag(OBJECT_TYPE_PLAYER, 7, 3);
  const KV_OBJECT_ID rover(OBJECT_TYPE_ROVER, 7, 2);
  struct Case {
    KV_OBJECT_ID in;
    KV_OBJECT_ID unless_local;  // messages 3, 6, 7 and 49
    KV_OBJECT_ID every_player;  // message 4
  };
  // The local player is matched by the whole id: number 7 with tag 3 is somebody else and becomes
  // a ghost. A rewrite changes the type and keeps tag and number. Ids that are not players pass
  // through, even a rover sharing the local player's number and tag, and so does the empty id.
  const Case cases[] = {
      {local, local, KV_OBJECT_ID(OBJECT_TYPE_GHOST, 7, 2)},
      {other, KV_OBJECT_ID(OBJECT_TYPE_GHOST, 8, 2), KV_OBJECT_ID(OBJECT_TYPE_GHOST, 8, 2)},
      {same_number_other_tag, KV_OBJECT_ID(OBJECT_TYPE_GHOST, 7, 3), KV_OBJECT_ID(OBJECT_TYPE_GHOST, 7, 3)},
      {rover, rover, rover},
      {KV_OBJECT_ID(), KV_OBJECT_ID(), KV_OBJECT_ID()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GhostIdUnlessLocal(c.in, local), c.unless_local) << ToString(c.in);
    EXPECT_EQ(GhostIdOfPlayer(c.in), c.every_player) << ToString(c.in);
  }
  // Ghost type 0xC sits above the four tag bits, so tag 2 gives 0xC2; the number is not part of
  // the word.
  EXPECT_EQ(MakeGhostId(local).word, 0x00C2u);
  // Without a local player every player id is another player's.
  EXPECT_EQ(GhostIdUnlessLocal(local, KV_OBJECT_ID()), KV_OBJECT_ID(OBJECT_TYPE_GHOST, 7, 2));
}

}  // namespace

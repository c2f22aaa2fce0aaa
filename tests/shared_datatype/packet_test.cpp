/*
 * Checks a growing byte buffer that stores values big-endian, reads them back and puts a four-byte
 * length in front of them. Offset 0 is the first payload byte, so a finished message starts at -4,
 * inside the head room. Writing and reading share one cursor, which is why tests set it back to 0
 * before they read. Short reads, cut strings and refused reservations are checked both by the
 * packet's state and by the captured log.
 */
#include "shared_datatype/packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"

namespace {

// The bytes of the logical range [from, End).
std::vector<uint8_t> Bytes(const PACKET& p, int from) {
  // A from of -4 takes in the length prefix, 0 gives the payload alone. End is exclusive, so an
  // empty packet read from 0 gives an empty vector.
  std::vector<uint8_t> out;
  for (int i = from; i < p.End(); ++i) out.push_back(*p.At(i));
  return out;
}

TEST(PacketTest, FinishedOneByteMessageHasLengthPrefixAndOneKilobyte) {
  PACKET p;
  EXPECT_EQ(p.Capacity(), 0);
  p.PutByte(7);
  const uint32_t written = p.FinishMessage();
  EXPECT_EQ(Bytes(p, -4), (std::vector<uint8_t>{0, 0, 0, 1, 7}));
  EXPECT_EQ(p.Low(), -4);
  EXPECT_EQ(p.Capacity(), 1024);
  EXPECT_EQ(p.Head(), 4);
  EXPECT_EQ(p.Cursor(), 1);  // the cursor is set aside while the prefix is written
  // The returned length is compared as bytes in memory, since its value as an integer would depend
  // on the host's byte order.
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(&written);
  EXPECT_EQ(std::vector<uint8_t>(raw, raw + 4), (std::vector<uint8_t>{0, 0, 0, 1}));  // network order
}

TEST(PacketTest, WritersStoreBigEndian) {
  struct Case {
    const char* name;
    void (*write)(PACKET&);
    std::vector<uint8_t> bytes;
  };
  // The lambdas capture nothing, so they convert to the plain function pointer in Case. The float
  // is stored as its IEEE bits: 1.0f is 0x3F800000.
  const Case cases[] = {
      {"string", [](PACKET& p) { p.PutString("abc"); }, {0, 3, 'a', 'b', 'c'}},
      {"empty string", [](PACKET& p) { p.PutString(""); }, {0, 0}},
      {"object id", [](PACKET& p) { p.PutObjectId(0x0031, 0x12345678); }, {0x00, 0x31, 0x12, 0x34, 0x56, 0x78}},
      {"short", [](PACKET& p) { p.PutShort(0xBEEF); }, {0xBE, 0xEF}},
      {"long", [](PACKET& p) { p.PutLong(0x01020304); }, {1, 2, 3, 4}},
      {"float", [](PACKET& p) { p.PutFloat(1.0f); }, {0x3F, 0x80, 0, 0}},
      {"chained", [](PACKET& p) { p.PutByte(9).PutShort(1).PutBytes("xy", 2); }, {9, 0, 1, 'x', 'y'}},
  };
  for (const Case& c : cases) {
    PACKET p;
    c.write(p);
    EXPECT_EQ(Bytes(p, 0), c.bytes) << c.name;
    EXPECT_EQ(p.Cursor(), static_cast<int>(c.bytes.size())) << c.name;
  }
}

TEST(PacketTest, ByteByByteKeepsFirstKilobyteThenFinishGrowsWithHeadRoom) {
  PACKET p;
  // With 4 bytes of head room, 1020 payload bytes fill the kilobyte. Byte 1021 takes one byte from
  // the head room instead of growing the buffer, which leaves 3.
  for (int i = 0; i < 1021; ++i) p.PutByte(static_cast<uint8_t>(i));
  EXPECT_EQ(p.Capacity(), 1024);
  EXPECT_EQ(p.Head(), 3);  // head room given up for the tail
  // The prefix needs 4 bytes in front, and 4 + 1021 = 1025 no longer fits in 1024, so finishing
  // has to grow the buffer and move the payload.
  p.FinishMessage();
  EXPECT_EQ(p.Capacity(), 2048);
  EXPECT_EQ(p.Head(), 4);
  std::vector<uint8_t> bytes = Bytes(p, -4);
  ASSERT_EQ(bytes.size(), 1025u);
  // 1021 is 0x03FD; the length counts the payload without its own four bytes.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0, 0, 0x03, 0xFD}));
  for (int i = 0; i < 1021; ++i) ASSERT_EQ(bytes[4 + i], static_cast<uint8_t>(i)) << i;
}

TEST(PacketTest, SingleReservationSizesTheBuffer) {
  const struct {
    int n;
    // The capacity is the next multiple of 1024 strictly above n + 4. 1019 + 4 = 1023 gives 1024,
    // while 1020 + 4 = 1024 already gives 2048.
    int capacity;
  } cases[] = {{1019, 1024}, {1020, 2048}, {2044, 3072}, {5000, 5120}, {6140, 7168}};
  for (const auto& c : cases) {
    PACKET p;
    std::vector<uint8_t> data(static_cast<size_t>(c.n), 0x5A);
    p.PutBytes(data.data(), c.n);
    EXPECT_EQ(p.Capacity(), c.capacity) << c.n;
    EXPECT_EQ(p.Head(), 4) << c.n;
    EXPECT_EQ(p.End(), c.n);
  }
}

TEST(PacketTest, FinishingAgainAfterAppendingRewritesTheLength) {
  PACKET p;
  p.PutByte(1);
  p.FinishMessage();
  // Finishing left the cursor at 1, behind the payload, so this appends. The old prefix still says
  // 1 until PatchLength writes 1 + 2 = 3.
  p.PutShort(0x0203);
  p.PatchLength();
  EXPECT_EQ(Bytes(p, -4), (std::vector<uint8_t>{0, 0, 0, 3, 1, 2, 3}));
}

TEST(PacketTest, ReadsBackWhatWasWritten) {
  PACKET p;
  p.PutByte(0xAB).PutShort(0x1234).PutLong(0xDEADBEEF).PutFloat(-2.5f);
  p.SetCursor(0);
  uint8_t b = 0;
  uint16_t s = 0;
  uint32_t l = 0;
  float f = 0;
  EXPECT_TRUE(p.GetByte(b));
  EXPECT_TRUE(p.GetShort(s));
  EXPECT_TRUE(p.GetLong(l));
  // The packet holds 1 + 2 + 4 + 4 = 11 bytes and 7 have been read, which leaves just the float.
  EXPECT_EQ(p.Remaining(), 4);
  EXPECT_TRUE(p.GetFloat(f));
  EXPECT_EQ(b, 0xAB);
  EXPECT_EQ(s, 0x1234);
  EXPECT_EQ(l, 0xDEADBEEFu);
  EXPECT_EQ(f, -2.5f);
  EXPECT_EQ(p.Remaining(), 0);
  EXPECT_TRUE(p.IsGood());
}

TEST(PacketTest, ShortReadLogsKeepsCursorClearsGoodAndZeroesValue) {
  test_support::LogCapture log;
  PACKET p;
  p.PutBytes("\x01\x02\x03", 3);
  p.SetCursor(0);
  // Starts with all bits set so that the zeroing by the failed read can be seen.
  uint32_t value = 0xFFFFFFFF;
  EXPECT_FALSE(p.GetLong(value));
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(p.Cursor(), 0);
  EXPECT_FALSE(p.IsGood());
  ASSERT_EQ(log.Count(), 1u);
  const std::string line = log.Lines()[0];
  EXPECT_NE(line.find("packet.h("), std::string::npos) << line;
  EXPECT_NE(line.find(") : ERROR: Packet does not contain enough data!!! in_size = 4 out_data: "), std::string::npos)
      << line;
  EXPECT_NE(line.find(" Current: "), std::string::npos);
  EXPECT_EQ(line.back(), '\n');

  // Reading goes on from the same cursor; the raw read leaves its destination alone.
  uint8_t raw[4] = {9, 9, 9, 9};
  EXPECT_FALSE(p.Get(raw, 4));
  EXPECT_EQ(raw[0], 9);
  // The two failed reads consumed nothing, so all three bytes are still there.
  EXPECT_TRUE(p.Get(raw, 3));
  EXPECT_EQ(raw[2], 3);
  uint16_t s = 7;
  EXPECT_FALSE(p.GetShort(s));
  EXPECT_EQ(s, 0);
  // The successful three-byte read in between did not set the flag again, so one check after a
  // series of reads is enough to notice a failure.
  EXPECT_FALSE(p.IsGood());  // stays cleared
}

TEST(PacketTest, OverlongStringIsCutSoItsLengthMatches) {
  test_support::LogCapture log;
  PACKET p;
  // The length field has 16 bits. Storing 70000 in it unchecked would leave 70000 - 65536 = 4464,
  // and a reader would take the rest of the text for the next fields.
  std::string s(70000, 'q');
  p.PutString(s).PutByte(0xEE);
  p.SetCursor(0);
  uint16_t length = 0;
  ASSERT_TRUE(p.GetShort(length));
  EXPECT_EQ(length, 0xFFFF);
  std::string body(length, '\0');
  ASSERT_TRUE(p.Get(body.data(), length));
  EXPECT_EQ(body, std::string(0xFFFF, 'q'));
  // Finding 0xEE right behind the 65535 characters shows that the cut part was not stored.
  uint8_t tail = 0;
  ASSERT_TRUE(p.GetByte(tail));
  EXPECT_EQ(tail, 0xEE);
  EXPECT_TRUE(log.Contains("cut"));
}

TEST(PacketTest, OversizedReservationIsRefusedAndChangesNothing) {
  test_support::LogCapture log;
  PACKET p;
  p.PutByte(1);
  EXPECT_EQ(p.Reserve(PACKET::kMaxReserve + 1), nullptr);
  EXPECT_EQ(p.Reserve(-1), nullptr);
  // The null source is harmless here because the reservation is refused before anything is copied.
  p.PutBytes(nullptr, PACKET::kMaxReserve + 1);
  EXPECT_EQ(p.End(), 1);
  EXPECT_EQ(p.Cursor(), 1);
  EXPECT_EQ(p.Capacity(), 1024);
  EXPECT_TRUE(log.Contains("refused"));
}

TEST(PacketTest, CopyHasSameLayoutAndBytesInItsOwnBuffer) {
  PACKET p;
  p.PutLong(0x11223344).PutByte(5);
  p.FinishMessage();
  // A cursor in the middle differs from both the start and the end, so the copy must have taken it
  // over.
  p.SetCursor(2);
  PACKET copy(p);
  EXPECT_EQ(copy.Capacity(), p.Capacity());
  EXPECT_EQ(copy.Head(), p.Head());
  EXPECT_EQ(copy.Low(), p.Low());
  EXPECT_EQ(copy.Cursor(), p.Cursor());
  EXPECT_EQ(copy.End(), p.End());
  EXPECT_EQ(Bytes(copy, -4), Bytes(p, -4));
  // The buffers must be separate: zeroing the copy's first byte may not touch the 0x11 that leads
  // 0x11223344 in the source.
  EXPECT_NE(copy.At(0), p.At(0));
  *copy.At(0) = 0;
  EXPECT_EQ(*p.At(0), 0x11);
  EXPECT_EQ(copy.GetCount(), 0);
}

TEST(PacketTest, TruncateCutsTheEndAndPullsTheCursorBack) {
  PACKET p;
  p.PutBytes("abcdefgh", 8);
  // The cursor stands at 8 after the write, beyond the new end, so it has to come back to 3.
  p.Truncate(3);
  EXPECT_EQ(p.End(), 3);
  EXPECT_EQ(p.Cursor(), 3);
  // Positions out of range are clamped to 0 and End, not refused.
  p.SetCursor(100);
  EXPECT_EQ(p.Cursor(), 3);
  p.SetCursor(-100);
  EXPECT_EQ(p.Cursor(), 0);
}

}  // namespace

// The memory stream the HTML parser and the image readers read through.
#include "shared_imagereader/stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "support/temp_folder.h"

namespace {

TEST(CStreamMemory, ReadStopsAtTheEnd) {
  uint8_t data[100] = {};
  // The array is zeroed because only positions and counts matter here. With 95 of its 100 bytes
  // skipped, a read of 10 can deliver just 5.
  CStreamMemory stream(data, sizeof data);
  stream.Skip(95);
  uint8_t buffer[10];
  EXPECT_EQ(stream.Read(buffer, 10), 5);
  EXPECT_EQ(stream.Tell(), 100);
  EXPECT_TRUE(stream.IsEOF());
  EXPECT_EQ(stream.Remaining(), 0);
  EXPECT_EQ(stream.Read(buffer, 10), 0);
  // A negative length answers -1, which a caller can tell from the 0 of a stream at its end.
  EXPECT_EQ(stream.Read(buffer, -1), -1);
  stream.Skip(-5);
  // A skip past the end stops at the size: the position is 100 afterwards, not 150.
  stream.Skip(50);
  EXPECT_EQ(stream.Tell(), 100);
  stream.Rewind();
  EXPECT_EQ(stream.Remaining(), 100);
}

TEST(CStreamMemory, BigEndianReadersThrowOnAShortRead) {
  // The 15 bytes are cut as 2, 4 and 8, which leaves one over for the failing read. The eight that
  // start with 0x40 0x09 are pi as a big-endian IEEE double.
  const uint8_t data[] = {0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF, 0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18, 0x77};
  CStreamMemory stream(data, sizeof data);
  EXPECT_EQ(stream.ReadUInt16BE(), 0x1234);
  EXPECT_EQ(stream.ReadUInt32BE(), 0x89ABCDEFu);
  EXPECT_DOUBLE_EQ(stream.ReadDouble(), 3.141592653589793);
  EXPECT_THROW(stream.ReadUInt16BE(), CStreamIOException);  // one byte left
  char text[64];
  EXPECT_STREQ(CStreamIOException().GetDescription(text, sizeof text), "Attempt to read data item failed");
}

// A stream that cannot move says so.
class OneByte : public CStream {
 public:
  // Delivers a single byte of value 7 however much is asked for, then 0. A length below 1 returns
  // before done_ is set, so such a call does not use up the byte.
  int32_t Read(void* buffer, int32_t length) override {
    if (length < 1 || done_) return 0;
    *static_cast<uint8_t*>(buffer) = 7;
    done_ = true;
    return 1;
  }
  bool IsEOF() override { return done_; }
  int32_t Remaining() override { return done_ ? 0 : 1; }
  void Close() override {}
  int32_t Size() override { return 1; }
  int32_t Tell() override { return done_ ? 1 : 0; }

 private:
  bool done_ = false;
};

// OneByte overrides neither Skip, Rewind nor GetName, so these calls reach the defaults in
// CStream: the two moves throw and the name is null.
TEST(CStream, MovingAStreamThatCannotMoveThrows) {
  OneByte stream;
  EXPECT_THROW(stream.Skip(1), CStreamUnsupportedException);
  EXPECT_THROW(stream.Rewind(), CStreamUnsupportedException);
  char text[64];
  EXPECT_STREQ(CStreamUnsupportedException().GetDescription(text, sizeof text),
               "Operation not supported by this reader");
  EXPECT_EQ(stream.GetName(), nullptr);
}

// A file on the disk, read through the same interface.
TEST(CStreamFile, ReadsSkipsRewindsSeeksAndKnowsItsSize) {
  test_support::TempWorkingFolder folder;
  folder.Write("data/Bytes.bin", std::string("\x12\x34\x56\x78\x9a", 5));
  CStreamFile stream("data/bytes.bin", "rb");  // names match without regard to case
  // The name comes back as it was passed in, not in the spelling used on the disk.
  EXPECT_STREQ(stream.GetName(), "data/bytes.bin");
  EXPECT_EQ(stream.Size(), 5);
  EXPECT_EQ(stream.ReadUInt16BE(), 0x1234);
  EXPECT_EQ(stream.Remaining(), 3);
  stream.Skip(1);
  EXPECT_EQ(stream.Tell(), 3);
  uint8_t rest[4] = {};
  // From position 3 two bytes are left, so asking for 4 gives 2 and rest[1] is the last byte of
  // the file.
  EXPECT_EQ(stream.Read(rest, 4), 2);
  EXPECT_EQ(rest[1], 0x9a);
  EXPECT_THROW(stream.ReadUInt16BE(), CStreamIOException);
  EXPECT_TRUE(stream.IsEOF());
  stream.Rewind();
  EXPECT_EQ(stream.ReadUInt32BE(), 0x12345678u);
  // A reader goes back to a place it read from before (the GIF reader to its last whole block).
  stream.Seek(1);
  EXPECT_EQ(stream.Tell(), 1);
  // The bytes at 1 and 2 are 0x34 and 0x56, so this value shows that Seek counts from the start of
  // the file.
  EXPECT_EQ(stream.ReadUInt16BE(), 0x3456);
  stream.Close();
  // A closed stream reads as if it were at its end, but moving it throws.
  EXPECT_EQ(stream.Read(rest, 1), 0);
  EXPECT_THROW(stream.Rewind(), CStreamIOException);
}

TEST(CStreamFile, AFileThatCannotBeOpenedThrowsWithItsName) {
  test_support::TempWorkingFolder folder;
  try {
    CStreamFile stream("missing.bin", "rb");
    // Reached only if the constructor returns; without this line a missing exception would let the
    // test pass.
    FAIL() << "opened a missing file";
  } catch (const CFileOpenException& e) {
    EXPECT_EQ(e.GetFile(), "missing.bin");
    ASSERT_NE(e.GetReason(), nullptr);
    // The reason is the system's own text for a missing file, so it is compared with strerror and
    // not with a fixed English string.
    EXPECT_STREQ(e.GetReason(), std::strerror(ENOENT));
  }
}

}  // namespace

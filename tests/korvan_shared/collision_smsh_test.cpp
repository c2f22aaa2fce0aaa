/*
 * Checks the binary form of a body's collision boxes: an eight-byte header with magic and count,
 * then 28 bytes for each box, all numbers with the high byte first. Helpers build sections in
 * memory, ReadSmsh loads them into a body, and Write sends the body through a temporary file to
 * get the bytes back. Reading puts each box at the front of the list, so one round trip reverses
 * the records and a second restores them.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <vector>

#include "korvan_shared/collision_context.h"
#include "support/log_capture.h"

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// One box record: six corners, kind, solid, two reserved zero bytes.
void PutBox(std::vector<uint8_t>& out, std::initializer_list<float> corners, uint8_t kind, uint8_t solid) {
  for (float f : corners) Put32(out, std::bit_cast<uint32_t>(f));
  out.insert(out.end(), {kind, solid, 0, 0});
}

// The count is written as given, without regard to the records that follow, so that tests can make
// headers that lie. The terminator of the magic is not copied.
std::vector<uint8_t> Section(int32_t count, const char* magic = "SMSH") {
  std::vector<uint8_t> out(magic, magic + 4);
  Put32(out, uint32_t(count));
  return out;
}

std::vector<uint8_t> TwoBoxes() {
  std::vector<uint8_t> data = Section(2);
  PutBox(data, {-1.5f, -2.0f, 0.0f, 1.5f, 2.0f, 30.25f}, 2, 1);
  PutBox(data, {-100.0f, -100.0f, -5.0f, 100.0f, 100.0f, 0.0f}, 0, 0);
  return data;
}

std::vector<uint8_t> Write(const COLLISION_BODY& body) {
  std::FILE* file = std::tmpfile();
  EXPECT_TRUE(body.WriteSmsh(file));
  // The position after writing is the length of the file, so it has to be taken before the rewind.
  std::vector<uint8_t> bytes(size_t(std::ftell(file)));
  std::rewind(file);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  return bytes;
}

TEST(CollisionSmsh, ReadAddsEachRecordAtTheFront) {
  COLLISION_BODY body;
  const auto data = TwoBoxes();
  ASSERT_TRUE(body.ReadSmsh(data.data(), data.size()));
  const COLLISION_BOX* first = body.boxes;  // the last record
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->min[2], -5.0f);
  EXPECT_EQ(first->solid, 0);
  EXPECT_EQ(first->kind, 0);
  const COLLISION_BOX* second = first->nextInBody;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->min[0], -1.5f);
  EXPECT_EQ(second->max[2], 30.25f);
  EXPECT_EQ(second->kind, 2);
  EXPECT_EQ(second->solid, 1);
  EXPECT_EQ(second->body, &body);
  EXPECT_EQ(second->nextInBody, nullptr);
}

TEST(CollisionSmsh, WriteIsByteExactAndReversesTheOrder) {
  COLLISION_BODY body;
  const auto data = TwoBoxes();
  ASSERT_TRUE(body.ReadSmsh(data.data(), data.size()));
  const auto written = Write(body);
  // Same bytes, records in the reverse order.
  std::vector<uint8_t> expected = Section(2);
  // The header takes 8 bytes and a record 28, so the second record starts at byte 36.
  expected.insert(expected.end(), data.begin() + 8 + 28, data.end());
  expected.insert(expected.end(), data.begin() + 8, data.begin() + 8 + 28);
  EXPECT_EQ(written, expected);
  // A second read and write restores the original file.
  COLLISION_BODY again;
  ASSERT_TRUE(again.ReadSmsh(written.data(), written.size()));
  EXPECT_EQ(Write(again), data);
}

TEST(CollisionSmsh, BadSectionsAreRefusedAndLeaveTheBody) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    size_t length;
  };
  std::vector<Case> cases;
  // The stated length matches the count, so only the limit on the count can refuse this. The
  // buffer holds just the header, so the refusal must come before any record is read.
  cases.push_back({"count 1001", Section(1001), 8 + 28 * 1001});
  // In signed arithmetic 8 + 28 * -1 is -20, a size that any length would satisfy.
  cases.push_back({"negative count", Section(-1), 8});
  cases.push_back({"wrong magic", Section(0, "SMSX"), 8});
  auto one = Section(1);
  PutBox(one, {0, 0, 0, 1, 1, 1}, 0, 1);
  cases.push_back({"one byte short", one, one.size() - 1});
  cases.push_back({"header cut", one, 7});
  cases.push_back({"empty", one, 0});
  // A huge count whose size would overflow a 32-bit length check.
  cases.push_back({"huge count", Section(0x7fffffff), 8});

  COLLISION_BODY body;
  const auto good = TwoBoxes();
  ASSERT_TRUE(body.ReadSmsh(good.data(), good.size()));
  // The body already has boxes, which shows that a refused section is rejected before the old list
  // is dropped.
  const COLLISION_BOX* before = body.boxes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::LogCapture log;
    EXPECT_FALSE(body.ReadSmsh(c.data.data(), c.length));
    EXPECT_TRUE(log.Contains("Bad collision box header"));
    EXPECT_EQ(body.boxes, before);
  }
  EXPECT_FALSE(body.ReadSmsh(nullptr, 100));

  // Count 0 clears the body.
  const auto none = Section(0);
  EXPECT_TRUE(body.ReadSmsh(none.data(), none.size()));
  EXPECT_EQ(body.boxes, nullptr);
}

TEST(CollisionSmsh, ReadIntoAPlacedBodyFilesTheBoxes) {
  COLLISION_CONTEXT context;
  context.Init(-80000, 80000, -80000, 80000, 64, 64);
  COLLISION_BODY body;
  context.Place(body, VECTOR4D(10000, 0, 0, 1));
  const auto data = TwoBoxes();
  ASSERT_TRUE(body.ReadSmsh(data.data(), data.size()));
  // The second box ends at z = 0, where the query begins, and is counted because touching is
  // enough.
  COLLISION_ITERATOR it(&context, VECTOR4D(9999, -1, 0, 1), VECTOR4D(10001, 1, 1, 1));
  int found = 0;
  for (COLLISION_BOX* box = it.First(); box; box = it.Next()) ++found;
  EXPECT_EQ(found, 2);
  // This is half the width of the larger box, from -100 to 100.
  EXPECT_EQ(context.maxHalfX, 100);
}

}  // namespace

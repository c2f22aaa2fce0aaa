/*
 * Tests the object id, a word packing a type and a tag beside a separate 32-bit number: how it is
 * packed, when it counts as empty, how it is logged and named, and how ids compare.
 */
#include <gtest/gtest.h>

#include "korvan_datatype/object_id.h"
#include "shared_kernel/kernel.h"
#include "support/log_capture.h"

namespace {

TEST(ObjectId, TypeAndTagShareOneWord) {
  KV_OBJECT_ID id;
  id.Set(3, 12, 0);
  // The type sits above the four tag bits: 3 << 4 is 0x30.
  EXPECT_EQ(id.word, 0x0030u);
  EXPECT_EQ(id.number, 12u);
  EXPECT_EQ(id.GetType(), 3);
  id.Set(0x1234, 7, 0x1f);  // both are masked: type to 12 bits, tag to 4
  // 0x1234 is cut to 0x234 and 0x1f to 0xf, which pack to 0x234f. Without the masks an oversized
  // tag would spill into the type.
  EXPECT_EQ(id.word, 0x234fu);
  EXPECT_EQ(id.GetType(), 0x234);
  EXPECT_EQ(id.GetTag(), 0xf);
  EXPECT_EQ(id.word >> 16, 0u);
}

TEST(ObjectId, EmptyId) {
  KV_OBJECT_ID id;
  EXPECT_TRUE(id.IsEmpty());
  // The invalid type 0xfff shifted by four, with tag 0.
  EXPECT_EQ(id.word, 0xfff0u);
  EXPECT_EQ(id.GetType(), OBJECT_TYPE_INVALID);
  EXPECT_EQ(ToString(id), "ID(invalid:0)");
  // A tag alone makes the id non-empty, and so does type 0 with number 0 below, since visitor is a
  // real type.
  EXPECT_FALSE(KV_OBJECT_ID(OBJECT_TYPE_INVALID, 0, 1).IsEmpty());
  EXPECT_FALSE(KV_OBJECT_ID(OBJECT_TYPE_VISITOR, 0).IsEmpty());
}

TEST(ObjectId, LogForm) {
  struct Case {
    KV_OBJECT_ID id;
    const char* text;
  };
  // The printed number is 64 bits wide: tag 2 and number 5 give 2 * 4294967296 + 5 = 8589934597.
  const Case cases[] = {
      {KV_OBJECT_ID(3, 12), "ID(rover:12)"},
      {KV_OBJECT_ID(0xffe, 1), "ID(local:1)"},
      {KV_OBJECT_ID(0, 4294967295u), "ID(visitor:4294967295)"},
      {KV_OBJECT_ID(1, 5, 2), "ID(player:8589934597)"},  // the tag carries bits 32 to 35
      {KV_OBJECT_ID(8, 0), "ID(region:0)"},
      {KV_OBJECT_ID(15, 9), "ID(rock:9)"},
      {KV_OBJECT_ID(16, 9), "ID(invalid:9)"},
      {KV_OBJECT_ID(0x7ff, 1), "ID(invalid:1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToString(c.id), c.text);
  test_support::LogCapture log;
  KERNEL_LOG("id = " << KV_OBJECT_ID(2, 40));
  EXPECT_TRUE(log.Contains(") : id = ID(building:40)\n"));
}

TEST(ObjectId, TypeNames) {
  const char* names[] = {"visitor", "player",     "building", "rover", "weapon",     "modifier",
                         "armor",   "gear",       "region",   "view",  "behavior",   "projectile",
                         "ghost",   "hoverboard", "transium", "rock"};
  for (uint16_t type = 0; type < 16; ++type) EXPECT_STREQ(ObjectTypeName(type), names[type]);
  EXPECT_STREQ(ObjectTypeName(0xffe), "local");
  EXPECT_STREQ(ObjectTypeName(0xfff), "invalid");
  // A type outside the table gets the same name as the empty id, so the name alone does not show
  // that an id is empty.
  EXPECT_STREQ(ObjectTypeName(100), "invalid");
}

TEST(ObjectId, EqualityAndOrder) {
  EXPECT_EQ(KV_OBJECT_ID(3, 12), KV_OBJECT_ID(3, 12));
  EXPECT_NE(KV_OBJECT_ID(3, 12), KV_OBJECT_ID(3, 12, 1));
  EXPECT_NE(KV_OBJECT_ID(3, 12), KV_OBJECT_ID(2, 12));
  // The word decides first: type 3 comes before type 6 whatever the numbers.
  EXPECT_LT(KV_OBJECT_ID(3, 900), KV_OBJECT_ID(6, 1));
  // With equal types the tag decides, as the low bits of the word: 0x0030 is below 0x0031.
  EXPECT_LT(KV_OBJECT_ID(3, 12), KV_OBJECT_ID(3, 12, 1));
  EXPECT_LT(KV_OBJECT_ID(3, 1), KV_OBJECT_ID(3, 0x80000000u));  // unsigned
  EXPECT_LT(KV_OBJECT_ID(3, 1), KV_OBJECT_ID());                 // the empty id sorts last of these
}

}  // namespace

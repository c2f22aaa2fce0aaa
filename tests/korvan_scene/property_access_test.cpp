/*
 * Exercises reading typed values from the text a script gives a property set. Most tests define a
 * set from script text, bind a PROPERTY_ACCESS to it and compare what its getters return for
 * well-formed, malformed and absent values. Braces and backslashes are parsed when the set is
 * defined and again when a getter splits a value into elements, so the literals are escaped for
 * both passes. A LogCapture stands before the calls whose messages, or silence, a test checks.
 */
#include "korvan_scene/property_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "script_sets.h"

namespace {

// Sets are process-wide and never deleted: every test defines its own set name.
using PropertyAccessTest = ScriptSetsTest;

TEST_F(PropertyAccessTest, GetIntReadsTheLeadingNumber) {
  // Reading starts at the front of the value's text and ends where the number does: "12abc" gives
  // 12, "3 4" gives 3, and the blank before -7 is skipped. Text without a leading number gives 0,
  // the same answer as an absent key.
  PROPERTY_ACCESS access(Define("pa_ints", "{plain 12} {suffix 12abc} {word abc} {pair {3 4}} {neg { -7}}"));
  struct Case {
    const char* key;
    int expected;
  } cases[] = {{"plain", 12}, {"suffix", 12}, {"word", 0}, {"pair", 3}, {"neg", -7}, {"absent", 0}};
  for (const Case& c : cases) EXPECT_EQ(access.GetInt(c.key), c.expected) << c.key;
}

TEST_F(PropertyAccessTest, GetFloatGivesDefaultOrSingleNumber) {
  test_support::LogCapture log;
  // The script sees \{1, so the brace is an ordinary character and the stored value is {1, which
  // cannot be split as a list.
  PROPERTY_SET* set = Define("pa_float", "{one 2.5} {empty {}} {broken \\{1} {word abc}");
  EXPECT_STREQ(set->Get("broken"), "{1");  // an unbalanced brace
  PROPERTY_ACCESS access(set);
  EXPECT_FLOAT_EQ(access.GetFloat("absent", 7.0f), 7.0f);
  EXPECT_FLOAT_EQ(access.GetFloat("one", 7.0f), 2.5f);
  EXPECT_FLOAT_EQ(access.GetFloat("empty", 7.0f), 7.0f);
  EXPECT_FLOAT_EQ(access.GetFloat("broken", 7.0f), 7.0f);
  // A text without a number is still one element: atof reads it as 0.
  EXPECT_FLOAT_EQ(access.GetFloat("word", 7.0f), 0.0f);
  // Falling back to the default is ordinary behaviour, even for the unbalanced value, and logs
  // nothing.
  EXPECT_EQ(log.Count(), 0u);
}

TEST_F(PropertyAccessTest, GetFloatDrawsRangesOverTheWholeSpan) {
  test_support::LogCapture log;
  PROPERTY_ACCESS access(Define("pa_range", "{up {2 4}} {three {1 2 9}}"));
  std::srand(1);
  bool low = false, high = false;
  // The ends are compared exactly, so they must themselves be drawn, not just approached. The loop
  // stops once both have come up; 200000 draws is the limit for a range that never yields one of
  // them.
  for (int i = 0; i < 200000 && !(low && high); ++i) {
    float v = access.GetFloat("up", 0.0f);
    ASSERT_GE(v, 2.0f);
    ASSERT_LE(v, 4.0f);
    low |= v == 2.0f;
    high |= v == 4.0f;
  }
  EXPECT_TRUE(low && high) << "both ends of the range are reachable";
  // Only the first two numbers make the range.
  for (int i = 0; i < 2000; ++i) ASSERT_LE(access.GetFloat("three", 0.0f), 2.0f);
  EXPECT_EQ(log.Count(), 0u);
}

TEST_F(PropertyAccessTest, ReversedOrEmptyRangeIsLoggedAndStillUsed) {
  PROPERTY_ACCESS access(Define("pa_badrange", "{down {4 2}} {flat {3 3}}"));
  {
    test_support::LogCapture log;
    for (int i = 0; i < 500; ++i) {
      float v = access.GetFloat("down", 0.0f);
      ASSERT_GE(v, 2.0f);
      ASSERT_LE(v, 4.0f);
    }
    // Stops the test here when nothing was logged, since Lines()[0] would then read past an empty
    // vector.
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_NE(log.Lines()[0].find("ASSERT FAILED: param[1] > param[0] - Incorrect range specified"),
              std::string::npos);
    EXPECT_NE(log.Lines()[0].find("korvan_scene/property_set"), std::string::npos);
  }
  // A fresh capture after the block, so the message found below comes from the flat range and not
  // from the reversed one.
  test_support::LogCapture log;
  EXPECT_FLOAT_EQ(access.GetFloat("flat", 0.0f), 3.0f);
  EXPECT_TRUE(log.Contains("Incorrect range specified"));
}

TEST_F(PropertyAccessTest, ListGettersFillTheWholeArray) {
  // In "long" the fifth element, 9, exceeds the four places and is dropped, so the count is 4. As
  // integers, 1e3 gives 1000 and -1.9 gives -1: the whole floating-point number is read, then cut
  // toward zero.
  PROPERTY_ACCESS access(Define("pa_lists", "{short {1 2}} {long {1.9 -1.9 7 8 9}} {exp {1e3 2.7 -2.7}} "
                                            "{broken \\{1} {grouped {{5 6} 7}}"));
  struct Case {
    const char* key;
    int count;
    std::vector<int32_t> ints;
    std::vector<float> floats;
  } cases[] = {
      {"short", 2, {1, 2, 0, 0}, {1, 2, 0, 0}},
      {"long", 4, {1, -1, 7, 8}, {1.9f, -1.9f, 7, 8}},
      {"exp", 3, {1000, 2, -2, 0}, {1000, 2.7f, -2.7f, 0}},
      {"broken", 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"absent", 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
      // A braced element is one element; atof reads its leading number.
      {"grouped", 2, {5, 7, 0, 0}, {5, 7, 0, 0}},
  };
  for (const Case& c : cases) {
    // No expected value is -9, so a place the getter left unwritten shows up; unused places must
    // come back as 0.
    int32_t ints[4] = {-9, -9, -9, -9};
    float floats[4] = {-9, -9, -9, -9};
    EXPECT_EQ(access.GetIntList(c.key, ints, 4), c.count) << c.key;
    EXPECT_EQ(std::vector<int32_t>(ints, ints + 4), c.ints) << c.key;
    EXPECT_EQ(access.GetFloatList(c.key, floats, 4), c.count) << c.key;
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(floats[i], c.floats[i]) << c.key << " " << i;
  }
}

TEST_F(PropertyAccessTest, IntListSaturatesNumbersBeyondThirtyTwoBits) {
  // 1e12 lies far above 2147483647. Converting such a double, or a NaN, straight to int32_t is
  // undefined in C++, so the expected limits and 0 need explicit handling.
  PROPERTY_ACCESS access(Define("pa_bigints", "{big {1e12 -1e12 nan}}"));
  int32_t ints[3];
  EXPECT_EQ(access.GetIntList("big", ints, 3), 3);
  EXPECT_EQ(ints[0], INT32_MAX);
  EXPECT_EQ(ints[1], INT32_MIN);
  EXPECT_EQ(ints[2], 0);
}

TEST_F(PropertyAccessTest, MissingKeyOrArrayIsLoggedAndReadsNothing) {
  PROPERTY_ACCESS access(Define("pa_nulls", "{v {1 2}}"));
  test_support::LogCapture log;
  float floats[2];
  int32_t ints[2];
  EXPECT_EQ(access.GetFloatList(nullptr, floats, 2), 0);
  EXPECT_EQ(access.GetIntList(nullptr, ints, 2), 0);
  EXPECT_EQ(access.GetFloatList("v", nullptr, 2), 0);
  EXPECT_EQ(access.GetIntList("v", nullptr, 2), 0);
  EXPECT_FLOAT_EQ(access.GetFloat(nullptr, 7.0f), 7.0f);
  std::vector<std::string> lines = log.Lines();
  // One line for each of the five calls, in call order; the indexing below relies on that count.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[0].find("ASSERT FAILED: key - NULL key param"), std::string::npos);
  EXPECT_NE(lines[1].find("ASSERT FAILED: key - NULL key param"), std::string::npos);
  EXPECT_NE(lines[2].find("ASSERT FAILED: floats - NULL float list param"), std::string::npos);
  EXPECT_NE(lines[3].find("ASSERT FAILED: intList - NULL int list param"), std::string::npos);
  EXPECT_NE(lines[4].find("ASSERT FAILED: key - NULL key param"), std::string::npos);
}

std::vector<std::string> Entries(const char** entries, int count) {
  std::vector<std::string> out;
  // Building a std::string from a null pointer is undefined, so a null inside the counted entries
  // becomes a visible mismatch instead.
  for (int i = 0; i < count; ++i) out.push_back(entries[i] ? entries[i] : "(null)");
  return out;
}

TEST_F(PropertyAccessTest, FileListSortsPlainAndExpandedNames) {
  test_support::TempWorkingFolder folder;
  for (const char* name : {"fx/spark2.bmp", "fx/Spark1.bmp", "fx/smoke.bmp", "fx/notes.txt", "other/x.bmp"})
    folder.Write(name, "x");
  // The "back" pattern reaches the list parser as fx\\sp*.bmp and comes out with one backslash,
  // which the expected names keep. Matching ignores case, as sp* finds Spark1.bmp, while sorting
  // does not.
  PROPERTY_SET* set = Define("pa_files", "{plain {b.bmp a.bmp}} {fx {z.bmp fx/s*.bmp}} {back {fx\\\\sp*.bmp}} "
                                         "{none {fx/*.tga nothing/*.bmp}} {broken \\{a.bmp}");
  PROPERTY_ACCESS access(set);
  const char* entries[16];
  struct Case {
    const char* key;
    std::vector<std::string> expected;
  } cases[] = {
      {"plain", {"a.bmp", "b.bmp"}},
      // Byte order: upper case before lower case, expanded and plain entries sorted together.
      {"fx", {"fx/Spark1.bmp", "fx/smoke.bmp", "fx/spark2.bmp", "z.bmp"}},
      {"back", {"fx\\Spark1.bmp", "fx\\spark2.bmp"}},
      {"none", {}},
      {"broken", {}},
      {"absent", {}},
  };
  for (const Case& c : cases) {
    // Junk in every place proves that the null after the last name is written by the call, also
    // when the list is empty.
    for (auto& e : entries) e = "junk";
    int count = access.GetFileList(set->Get(c.key), entries, 16);
    EXPECT_EQ(Entries(entries, count), c.expected) << c.key;
    EXPECT_EQ(entries[count], nullptr) << c.key;
  }
}

TEST_F(PropertyAccessTest, FileListStopsAtTheCallersArray) {
  PROPERTY_ACCESS access(Define("pa_filecap", "{many {e d c b a}}"));
  test_support::LogCapture log;
  const char* entries[4] = {"junk", "junk", "junk", "junk"};
  int count = access.GetFileList(FindPropertySet("pa_filecap")->Get("many"), entries, 4);
  EXPECT_EQ(count, 3);
  // Four places hold three names and the closing null. The first three as listed, e d c, are kept
  // and then sorted; sorting before the cut would have given a b c.
  EXPECT_EQ(Entries(entries, 3), (std::vector<std::string>{"c", "d", "e"}));
  EXPECT_EQ(entries[3], nullptr);
  EXPECT_TRUE(log.Contains("File list longer than 3 entries"));
}

}  // namespace

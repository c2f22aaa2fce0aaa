/*
 * Checks the engine's core state outside of drawing: error names and numbers, start and end, the
 * shared message text with its callback, and the world settings. That state is global, so one
 * geInitialize must be matched by one geTerminate before the next start. Tests on EngineTest get
 * this pair from the fixture, while the initialisation test runs both calls itself to compare two
 * lives of the engine. Messages are observed through a recording callback that stays installed
 * across restarts, so tests clear the recorded list before relying on it.
 */
#include "engine/ge_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ge_assets.h"
#include "engine/ge_errors.h"
#include "engine/ge_files.h"
#include "engine/ge_texture_table.h"
#include "engine/ge_video_devices.h"
#include "engine/ut_alloc.h"
#include "engine_fixture.h"

namespace {

using engine_test::EngineTest;

TEST(GeErrorName, EveryCodeHasItsNameOrTheUnknownText) {
  // Shared by codes inside the range that have no name and by those outside it.
  const char* unknown = "Unknown Graphics Engine Error.";
  // The position in the list is the code, and nullptr marks a number that must give the unknown
  // text. An entry added or lost in the middle shifts all later ones, hence the size check below.
  const std::vector<const char*> names = {
      "kGeNoError", "kGeInternalError", "kGeOutOfMemory", "kGeInsufficientStorage", "kGeAlreadyInitialized",
      "kGeNotInitialized", "kGeNullPtrParam", "kGeIndexOutOfRange", "kGeIllegalIndex", "kGeSizeOutOfRange",
      "kGePathNameTooLong", "kGeStringTooLong", nullptr, "kGeVideoDeviceOutOfRange",
      "kGeGraphicsDeviceOutOfRange", nullptr, "kGeTextureNameTooLong", "kGeNoCompatibleTextureFormat",
      "kGeInvalidTexturePtr", nullptr, nullptr, "kGeCantFindFile", "kGeCantReadFromFile", "kGeCantWriteToFile",
      "kGeCantOpenFile", "kGeCantParseFile", "kGeFileEol", "kGeFileEof", "kGeFileBufferFull",
      "kGeUnknownFileExtension", nullptr, nullptr, "kGeNoCurrentRenderer", nullptr, nullptr, nullptr,
      "kGeMeshIsInHierarchy", "kGeMeshHasParent", "kGeMeshHasChildren", "kGeMeshNotInHierarchy",
      "kGeMeshHasNoBspTree", "kGeMeshHasNoGeometry", "kGeMeshNotFound", nullptr, nullptr, nullptr, nullptr,
      "kGeZeroVector", "kGeSegmentHasNoLength", nullptr, "kGeDirectXError", nullptr, "kGeNotFound",
      "kGeUnimplemented", "kGeNoHwAcceleration", "kGeNoOrientationSet", "kGeEmptyList", "kGeParentHasLeftChild",
      "kGeParentHasRightChild", "kGeTreeHasRoot", "kGeTreeNodeIsNotACell", "kGeNonEmptyBTreeNode",
      "kGeNotEditingMesh", "kGeEditingMesh", "kGeInvalidPolygonPtr", "kGeVertexIndexOutOfRange",
      "kGeMaterialIndexOutOfRange", "kGePolygonIsNotConvex", "kGePolygonIsCollinear",
      "kGePolygonHasCollinearEdges", "kGePolygonHasTooManySides", "kGePolygonDoesNotHaveUV",
      "kGePolyhedronIsEmpty", "kGeInconsistentEdgeList", "kGePolygonHasNoArea", nullptr,
      "kGeDistanceCantBeNegative", "kGeNoUniqueIntersection", "kGeNoIntersection", "kGeInvalidVertexPtr",
      "kGePvsAlreadyCreated", "kGeNoPvsCreated", "kGeSuspendCallback", "kGeCancelCallback"};
  ASSERT_EQ(names.size(), 84u);
  for (int32_t code = 0; code < 84; ++code)
    EXPECT_STREQ(GeErrorName(code), names[code] ? names[code] : unknown) << "code " << code;
  // 84 is the first value past the table; the negative ones check that the lower bound is tested
  // too, before a code is used as an index.
  for (int32_t code : {84, 85, 1000, -1, INT32_MIN}) EXPECT_STREQ(GeErrorName(code), unknown) << "code " << code;
}

TEST(GeErrorName, ConstantsKeepTheirNumbers) {
  // Spot checks of the numbers the client and its log lines depend on.
  EXPECT_EQ(kGeNullPtrParam, 6);
  // 12, 34 and 49 have constants here although GeErrorName gives the unknown text for them, so a
  // missing name does not mean that a number is free.
  EXPECT_EQ(kGeGammaOutOfRange, 12);
  EXPECT_EQ(kGeCantOpenFile, 24);
  EXPECT_EQ(kGeRendererOptionUnsupported, 34);
  EXPECT_EQ(kGeNotUniformScale, 49);
  EXPECT_EQ(kGeDirectXError, 50);
  EXPECT_EQ(kGeCancelCallback, 83);
}

// Global because the callback is a plain function that receives only the text and has no place for
// a context pointer.
std::vector<std::string> g_messages;
int32_t RecordMessage(const char* text) {
  g_messages.push_back(text);
  return 0;
}

// Starts the engine, records its defaults, changes some of them, ends it and starts it again. The
// second life must match the first, so a new piece of global state needs a reset for this test to
// keep its meaning.
TEST(GeInitialize, StartsTheEngineAndEndsItTwice) {
  g_messages.clear();
  ASSERT_EQ(geInitialize(RecordMessage), kGeNoError);
  // Starting sets the message to an empty text, and that alone already reaches the callback once.
  EXPECT_EQ(g_messages, std::vector<std::string>{""});
  const char* text = nullptr;
  ASSERT_EQ(geGetErrorText(&text), kGeNoError);
  EXPECT_STREQ(text, "");

  geAssetCategoryTable* categories = nullptr;
  ASSERT_EQ(geGetAssetCategories(&categories), kGeNoError);
  ASSERT_NE(categories, nullptr);
  ASSERT_EQ(categories->count, 3);
  EXPECT_STREQ(categories->categories[0]->name, "Texture");
  EXPECT_STREQ(categories->categories[1]->name, "Mesh");
  EXPECT_STREQ(categories->categories[2]->name, "Animation");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(categories->categories[i]->recording, 0);

  utList* paths = nullptr;
  ASSERT_EQ(geGetSearchPaths(&paths), kGeNoError);
  ASSERT_NE(paths, nullptr);
  ASSERT_EQ(paths->count, 1);
  auto* entry = static_cast<geSearchPath*>(paths->first->item);
  EXPECT_STREQ(entry->text, ".\\");
  // The text is a dot and one backslash; the length leaves out the terminating zero.
  EXPECT_EQ(entry->length, 2);

  geTextureTable* textures = nullptr;
  ASSERT_EQ(geGetTextureTable(&textures), kGeNoError);
  ASSERT_NE(textures, nullptr);
  // Starts at -1 so that a zero afterwards must have been written by the call.
  int32_t count = -1;
  EXPECT_EQ(utGetCount(textures, &count), kGeNoError);
  EXPECT_EQ(count, 0);

  int32_t devices = 0;
  const char* device = nullptr;
  EXPECT_EQ(geGetNumVideoDevices(&devices), kGeNoError);
  EXPECT_EQ(devices, 2) << "the GDI entry and the platform's one display";
  EXPECT_EQ(geGetVideoDevice(0, &device), kGeNoError);
  EXPECT_STREQ(device, "GDI");

  float distance = -1, limit = -1;
  EXPECT_EQ(geGetMinDistance(&distance), kGeNoError);
  EXPECT_EQ(distance, 0.0f);
  EXPECT_EQ(geGetBoundsLimit(&limit), kGeNoError);
  EXPECT_EQ(limit, 65536.0f);
  int32_t a, b, c;
  EXPECT_EQ(geGetWorldOrientation(&a, &b, &c), kGeNoOrientationSet);

  // Taken before any setting is changed, as the reference for the second life.
  int32_t first_total = 0;
  utGetAllocatedBytes(&first_total);
  EXPECT_GT(first_total, 0);

  // A second initialisation is refused and changes nothing.
  EXPECT_EQ(geInitialize(nullptr), kGeAlreadyInitialized);
  // Still the one message from the start: the refused call neither resets the text nor swaps the
  // callback for null.
  EXPECT_EQ(g_messages.size(), 1u);

  // Changes that the next start must undo.
  geSetMinDistance(0.001f);
  // The added category, path and text would show up in the second life's counts or byte total if
  // they survived the end.
  geSetWorldOrientation(0, 1, 2);
  geAddAssetCategory("GUI_Bitmaps");
  geAddSearchPath(paths, ".\\bmp");
  geSetErrorText("left over");

  ASSERT_EQ(geTerminate(), kGeNoError);
  int32_t total = -1;
  utGetAllocatedBytes(&total);
  EXPECT_EQ(total, 0) << "everything the engine allocated is freed";
  EXPECT_EQ(geTerminate(), kGeNotInitialized);

  // The second life starts from zeroed counters and keeps the installed callback.
  g_messages.clear();
  ASSERT_EQ(geInitialize(nullptr), kGeNoError);
  // Null was passed this time, yet the message still arrives: a null callback leaves the installed
  // one in place.
  EXPECT_EQ(g_messages, std::vector<std::string>{""});
  utGetAllocatedBytes(&total);
  // An equal byte total shows that the second start builds the same structures as the first, with
  // nothing carried over.
  EXPECT_EQ(total, first_total);
  geGetAssetCategories(&categories);
  EXPECT_EQ(categories->count, 3);
  geGetSearchPaths(&paths);
  EXPECT_EQ(paths->count, 1);
  geGetMinDistance(&distance);
  EXPECT_EQ(distance, 0.0f);
  EXPECT_EQ(geGetWorldOrientation(&a, &b, &c), kGeNoOrientationSet);
  geGetErrorText(&text);
  EXPECT_STREQ(text, "");
  ASSERT_EQ(geTerminate(), kGeNoError);
}

TEST_F(EngineTest, MessageTextReplacesAppendsAndReachesTheCallback) {
  g_messages.clear();
  // The fixture has already started the engine without a callback, and a second start would be
  // refused. Ending it first allows RecordMessage to be installed, and the fixture's TearDown then
  // ends this new life.
  geTerminate();
  ASSERT_EQ(geInitialize(RecordMessage), kGeNoError);
  // Drops the empty message from the start, so the indexes below begin with "first".
  g_messages.clear();

  EXPECT_EQ(geSetErrorText("first"), kGeNoError);
  EXPECT_EQ(geSetErrorText("LPDIRECTDRAW::SetCooperativeLevel: "), kGeNoError);
  const char* text = nullptr;
  geGetErrorText(&text);
  EXPECT_STREQ(text, "LPDIRECTDRAW::SetCooperativeLevel: ");
  EXPECT_EQ(geAppendErrorText("DDERR_SURFACELOST"), kGeNoError);
  // Fetched anew after each change, because a growing buffer may move and leave the old pointer
  // invalid.
  geGetErrorText(&text);
  EXPECT_STREQ(text, "LPDIRECTDRAW::SetCooperativeLevel: DDERR_SURFACELOST");
  // After an append the callback gets the whole text and not just the added part.
  EXPECT_EQ(g_messages, (std::vector<std::string>{"first", "LPDIRECTDRAW::SetCooperativeLevel: ",
                                                   "LPDIRECTDRAW::SetCooperativeLevel: DDERR_SURFACELOST"}));

  // A long text grows the buffer rather than being cut.
  std::string long_text(5000, 'x');
  geAppendErrorText(long_text.c_str());
  geGetErrorText(&text);
  // The third message has 52 characters, so the total is 5052.
  EXPECT_EQ(std::string(text).size(), 5000u + g_messages[2].size());

  EXPECT_EQ(geSetErrorText(nullptr), kGeNullPtrParam);
  EXPECT_EQ(geAppendErrorText(nullptr), kGeNullPtrParam);
  EXPECT_EQ(geGetErrorText(nullptr), kGeNullPtrParam);
}

TEST_F(EngineTest, WorldOrientation) {
  int32_t a = -1, b = -1, c = -1, handedness = -1;
  // Until an orientation is set, both it and the handedness derived with it report
  // kGeNoOrientationSet.
  EXPECT_EQ(geGetWorldOrientation(&a, &b, &c), kGeNoOrientationSet);
  EXPECT_EQ(geGetWorldHandedness(&handedness), kGeNoOrientationSet);
  EXPECT_EQ(geSetWorldOrientation(0, 1, 2), kGeNoError);
  EXPECT_EQ(geGetWorldOrientation(&a, &b, &c), kGeNoError);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(geGetWorldHandedness(&handedness), kGeNoError);
  EXPECT_EQ(handedness, 0);
  EXPECT_EQ(geGetWorldOrientation(&a, nullptr, &c), kGeNullPtrParam);
  EXPECT_EQ(geGetWorldHandedness(nullptr), kGeNullPtrParam);
}

TEST_F(EngineTest, MinDistanceAndBoundsLimitRefuseNegativeValues) {
  float value = 0;
  EXPECT_EQ(geSetMinDistance(0.25f), kGeNoError);
  // A refused value must leave the previous 0.25 in place; zero is allowed, as the limit lies just
  // below it.
  EXPECT_EQ(geSetMinDistance(-0.5f), kGeDistanceCantBeNegative);
  geGetMinDistance(&value);
  EXPECT_EQ(value, 0.25f);
  EXPECT_EQ(geSetMinDistance(0.0f), kGeNoError);
  geGetMinDistance(&value);
  EXPECT_EQ(value, 0.0f);

  EXPECT_EQ(geSetBoundsLimit(1000.0f), kGeNoError);
  EXPECT_EQ(geSetBoundsLimit(-1.0f), kGeDistanceCantBeNegative);
  geGetBoundsLimit(&value);
  EXPECT_EQ(value, 1000.0f);
  EXPECT_EQ(geGetMinDistance(nullptr), kGeNullPtrParam);
  EXPECT_EQ(geGetBoundsLimit(nullptr), kGeNullPtrParam);
}

}  // namespace

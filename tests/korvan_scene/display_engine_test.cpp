/*
 * Checks the services the display gives the graphics engine: file callbacks that read from the
 * archives, an error callback that logs, a scratch heap and the recording of GUI bitmaps. The
 * fixture puts its own archive set in the global varnel, installs the callbacks and then asks the
 * engine for them, so its tests call the pointers the engine itself holds. An opened file is an
 * opaque handle that goes from the open callback to the control and read callbacks until a close
 * operation ends it. The tests without the fixture work on process-wide state, so those that start
 * the engine or create the heap also take it down.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/ge_assets.h"
#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ge_files.h"
#include "engine/ut_list.h"
#include "korvan_scene/display.h"
#include "shared_kernel/varnel.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/varnel_archive.h"

namespace {

// A working folder whose "varnel0.vrn" holds two engine files, loaded as the process-wide
// archive set, with the display's engine services installed.
class DisplayEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before LoadArchives reads it.
    std::ofstream(folder_.Path("varnel0.vrn"), std::ios::binary)
        << test_support::Archive({{"mesh\\ten.msh", "0123456789"}, {"mesh\\empty.msh", ""}});
    archives_.LoadArchives();
    ASSERT_TRUE(archives_.IsOn());
    // Kept so that TearDown can put the global back; other tests in the process use the same
    // pointer.
    previous_ = varnel;
    varnel = &archives_;
    DISPLAY::InstallFileCallbacks();
    ASSERT_EQ(geGetFileCallbacks(&open_, &control_, &read_), kGeNoError);
  }
  // Runs before the members are destroyed, so neither the engine's callbacks nor varnel still
  // refer to archives_ when it goes.
  void TearDown() override {
    DISPLAY::RemoveFileCallbacks();
    varnel = previous_;
  }
  // A failed open is recorded without ending the test, and the caller then gets whatever handle
  // the callback left.
  void* Open(const char* name) {
    void* file = nullptr;
    EXPECT_EQ(open_(name, kGeFileRead, &file), kGeNoError) << name;
    EXPECT_NE(file, nullptr);
    return file;
  }
  // The engine passes one integer both ways: the argument goes in through it and an answer such as
  // the size or position comes back. The copy v keeps the caller's value unchanged, and the return
  // value is the error code alone.
  int32_t Control(void* file, int32_t operation, int32_t value, int32_t* out = nullptr) {
    int32_t v = value;
    int32_t result = control_(file, operation, &v);
    if (out) *out = v;
    return result;
  }
  int32_t Tell(void* file) {
    int32_t position = -1;
    EXPECT_EQ(Control(file, kGeFileTell, 0, &position), kGeNoError);
    return position;
  }

  // Declared before archives_, so it is destroyed after the archive set that was loaded from a
  // file in it.
  test_support::TempWorkingFolder folder_;
  Varnel archives_{true};
  Varnel* previous_ = nullptr;
  geFileOpenCallback open_ = nullptr;
  geFileControlCallback control_ = nullptr;
  geFileTransferCallback read_ = nullptr;
};

TEST_F(DisplayEngineTest, EngineFilesAreServedFromTheArchive) {
  EXPECT_EQ(open_, &DISPLAY::FileOpenCallback);
  // The archive entry is spelled with a backslash; the look-up has to match either separator.
  void* file = Open("mesh/ten.msh");
  int32_t size = 0;
  EXPECT_EQ(Control(file, kGeFileSize, 0, &size), kGeNoError);
  EXPECT_EQ(size, 10);
  char bytes[8] = {};
  ASSERT_EQ(read_(file, kGeFileReadBytes, 4, bytes), kGeNoError);
  EXPECT_EQ(std::string(bytes, 4), "0123");
  // The first read left the position at 4, so skipping 2 gives 6 and the next four bytes are
  // "6789".
  EXPECT_EQ(Control(file, kGeFileSeekCurrent, 2), kGeNoError);
  ASSERT_EQ(read_(file, kGeFileReadBytes, 4, bytes), kGeNoError);
  EXPECT_EQ(std::string(bytes, 4), "6789");
  // The value counts back from the end: 10 - 3 = 7, which leaves exactly "789".
  EXPECT_EQ(Control(file, kGeFileSeekEnd, 3), kGeNoError);
  ASSERT_EQ(read_(file, kGeFileReadBytes, 3, bytes), kGeNoError);
  EXPECT_EQ(std::string(bytes, 3), "789");
  EXPECT_EQ(Control(file, kGeFileClose, 0), kGeNoError);

  // The engine's own search-path look-up asks the archives through the existence test.
  ASSERT_EQ(geCreateSearchPaths(), kGeNoError);
  char path[kGeMaxPath + 1] = {};
  EXPECT_EQ(geFindFileOnSearchPaths("mesh\\ten.msh", path), kGeNoError);
  EXPECT_EQ(geFindFileOnSearchPaths("mesh\\none.msh", path), kGeCantFindFile);
  geFreeSearchPaths();
}

TEST_F(DisplayEngineTest, OpenModes) {
  // A non-null start value shows that the callback itself clears the handle, here and in the cases
  // below.
  void* file = reinterpret_cast<void*>(1);
  EXPECT_EQ(open_("mesh/ten.msh", kGeFileExists, &file), kGeNoError);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(open_("mesh/none.msh", kGeFileExists, &file), kGeCantOpenFile);
  // Found nowhere: the open fails instead of handing out an empty file.
  file = reinterpret_cast<void*>(1);
  EXPECT_EQ(open_("mesh/none.msh", kGeFileRead, &file), kGeCantOpenFile);
  EXPECT_EQ(file, nullptr);
  // Writing modes open nothing and create nothing.
  for (int32_t mode : {kGeFileWrite, kGeFileAppend}) {
    file = reinterpret_cast<void*>(1);
    EXPECT_EQ(open_("written.msh", mode, &file), kGeNoError);
    EXPECT_EQ(file, nullptr);
  }
  EXPECT_FALSE(platform::file_exists("written.msh"));
  EXPECT_EQ(open_(nullptr, kGeFileRead, &file), kGeNullPtrParam);
  // An empty file in the archive is a real, empty file.
  file = Open("mesh/empty.msh");
  int32_t size = -1;
  EXPECT_EQ(Control(file, kGeFileSize, 0, &size), kGeNoError);
  EXPECT_EQ(size, 0);
  char byte = 0;
  // Even one byte passes the end of a file of size 0, so the read is an error, not a short
  // success.
  EXPECT_EQ(read_(file, kGeFileReadBytes, 1, &byte), kGeIndexOutOfRange);
  EXPECT_EQ(Control(file, kGeFileClose, 0), kGeNoError);
}

TEST_F(DisplayEngineTest, SeeksAndReadsOutsideTheFileChangeNothing) {
  void* file = Open("mesh/ten.msh");
  // Valid positions run from 0 to 10, the size included. Seeking from the end by 11 would give -1
  // and is refused. The extreme values catch 32-bit wrap-around: 4 + 2147483647 does not fit an
  // int32_t, and neither does 10 minus the lowest one. The last two rows use operation numbers
  // that the callback must refuse.
  struct Case {
    int32_t start;
    int32_t operation;
    int32_t value;
    int32_t result;
    int32_t position;  // after the call
  } cases[] = {
      {0, kGeFileSeekSet, 10, kGeNoError, 10},  // exactly the size is allowed
      {0, kGeFileSeekSet, 11, kGeIndexOutOfRange, 0},
      {0, kGeFileSeekSet, -1, kGeIndexOutOfRange, 0},
      {0, kGeFileSeekCurrent, -1, kGeIndexOutOfRange, 0},
      {4, kGeFileSeekCurrent, -4, kGeNoError, 0},
      {4, kGeFileSeekCurrent, 2147483647, kGeIndexOutOfRange, 4},
      {3, kGeFileSeekEnd, 0, kGeNoError, 10},
      {3, kGeFileSeekEnd, 10, kGeNoError, 0},
      {3, kGeFileSeekEnd, 11, kGeIndexOutOfRange, 3},
      {3, kGeFileSeekEnd, -1, kGeIndexOutOfRange, 3},
      {3, kGeFileSeekEnd, -2147483647 - 1, kGeIndexOutOfRange, 3},
      {3, 6, 0, kGeIndexOutOfRange, 3},
      {3, -1, 0, kGeIndexOutOfRange, 3},
  };
  for (const Case& c : cases) {
    // Each case sets its own start, so a wrong position left by one case cannot affect the next.
    ASSERT_EQ(Control(file, kGeFileSeekSet, c.start), kGeNoError);
    EXPECT_EQ(Control(file, c.operation, c.value), c.result) << c.operation << " " << c.value;
    EXPECT_EQ(Tell(file), c.position) << c.operation << " " << c.value;
  }

  char bytes[16] = {};
  ASSERT_EQ(Control(file, kGeFileSeekSet, 8), kGeNoError);
  // From 8, three bytes would end at 11, past the size of 10. The whole read is refused: nothing
  // is copied and the position stays at 8, which lets the two-byte read below end exactly at 10.
  EXPECT_EQ(read_(file, kGeFileReadBytes, 3, bytes), kGeIndexOutOfRange);
  EXPECT_EQ(read_(file, kGeFileReadBytes, -1, bytes), kGeIndexOutOfRange);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(Tell(file), 8);
  // Known transfer kinds that are not served give a different error from an unknown kind such as
  // 4.
  EXPECT_EQ(read_(file, kGeFileWriteBytes, 1, bytes), kGeUnimplemented);
  EXPECT_EQ(read_(file, kGeFileTransferOther, 1, bytes), kGeUnimplemented);
  EXPECT_EQ(read_(file, 4, 1, bytes), kGeIndexOutOfRange);
  EXPECT_EQ(read_(file, kGeFileReadBytes, 2, bytes), kGeNoError);
  EXPECT_EQ(std::string(bytes, 2), "89");
  EXPECT_EQ(Tell(file), 10);
  EXPECT_EQ(Control(file, kGeFileClose, 0), kGeNoError);

  EXPECT_EQ(Control(nullptr, kGeFileSize, 0), kGeNullPtrParam);
  EXPECT_EQ(read_(nullptr, kGeFileReadBytes, 1, bytes), kGeNullPtrParam);
}

TEST(DisplayEngineServices, ErrorCallbackLogsNonEmptyTexts) {
  test_support::LogCapture log;
  EXPECT_EQ(DISPLAY::EngineErrorCallback(""), 0);
  EXPECT_EQ(DISPLAY::EngineErrorCallback(nullptr), 0);
  EXPECT_EQ(log.Count(), 0u);
  EXPECT_EQ(DISPLAY::EngineErrorCallback("LPDIRECT3DDEVICE::SetRenderState: kGeDirectXError"), 0);
  ASSERT_EQ(log.Count(), 1u);
  // Searched for within the line, because a logged line carries a prefix before the message.
  EXPECT_NE(log.Lines()[0].find("Graphics Engine: LPDIRECT3DDEVICE::SetRenderState: kGeDirectXError"),
            std::string::npos);
}

TEST(DisplayEngineServices, EngineHeapIsPerFrameScratch) {
  // Without a heap nothing is handed out and nothing breaks.
  ASSERT_EQ(DISPLAY::GetEngineHeap(), nullptr);
  EXPECT_EQ(DISPLAY::AllocFromEngineHeap(16), nullptr);
  DISPLAY::FreeToEngineHeap(nullptr);
  DISPLAY::FreeEngineHeap();

  DISPLAY::CreateEngineHeap();
  ASSERT_NE(DISPLAY::GetEngineHeap(), nullptr);
  void* a = DISPLAY::AllocFromEngineHeap(100000);
  ASSERT_NE(a, nullptr);
  // Two such blocks need 200000 bytes and the heap has 131072, so the second fails while the first
  // is held. The same request succeeding after the free shows that the block really came back.
  EXPECT_EQ(DISPLAY::AllocFromEngineHeap(100000), nullptr);  // the heap is 128 KB
  DISPLAY::FreeToEngineHeap(a);
  a = DISPLAY::AllocFromEngineHeap(100000);
  ASSERT_NE(a, nullptr);
  // The end of a frame returns every block at once; the heap itself stays.
  DISPLAY::FreeEngineHeap();
  // Block a was never freed singly, so this fits only because the whole heap was emptied; a must
  // not be used after that.
  EXPECT_NE(DISPLAY::AllocFromEngineHeap(100000), nullptr);
  DISPLAY::FreeEngineHeap();
  DISPLAY::DestroyEngineHeap();
  EXPECT_EQ(DISPLAY::GetEngineHeap(), nullptr);
  EXPECT_EQ(DISPLAY::AllocFromEngineHeap(16), nullptr);
  geFileOpenCallback open = nullptr;
  geFileControlCallback control = nullptr;
  geFileTransferCallback read = nullptr;
  ASSERT_EQ(geGetFileCallbacks(&open, &control, &read), kGeNoError);
  EXPECT_EQ(open, &geDefaultOpenFile);
}

TEST(DisplayEngineServices, GuiBitmapsAreRecordedInTheirCategory) {
  ASSERT_EQ(geInitialize(nullptr), kGeNoError);
  ASSERT_EQ(geAddAssetCategory("GUI_Bitmaps"), kGeNoError);
  // Categories are numbered from 0, and the added one is expected fourth, so index 3 is used here
  // and in the table below.
  ASSERT_EQ(geSetAssetCategoryLogging(3, 1), kGeNoError);
  EXPECT_TRUE(DISPLAY::LogGuiBitmapAsset("art\\button.bmp"));
  EXPECT_FALSE(DISPLAY::LogGuiBitmapAsset(nullptr));
  geAssetCategoryTable* table = nullptr;
  ASSERT_EQ(geGetAssetCategories(&table), kGeNoError);
  ASSERT_GE(table->count, 4);
  EXPECT_STREQ(table->categories[3]->name, "GUI_Bitmaps");
  int32_t names = 0;
  ASSERT_EQ(utGetCount(table->categories[3]->names, &names), kGeNoError);
  // Two calls but one name: the null one added no entry.
  EXPECT_EQ(names, 1);
  geTerminate();
}

// A region can arrive before any display was acquired: the engine that generates its ground is then
// started with the display's callback, so that its messages reach the log.
TEST(DisplayEngineServices, BeforeAnyCameraTheEngineStartsWithTheDisplaysCallback) {
  // The test needs a process in which no display is currently acquired.
  ASSERT_EQ(DISPLAY::GetCamera(), nullptr);
  test_support::LogCapture log;
  DISPLAY::EnsureEngineCallback();
  // Setting an error text makes the engine call its error callback, which is how the message
  // reaches the log.
  ASSERT_EQ(geSetErrorText("Can't find texture with name x.bmp"), kGeNoError);
  EXPECT_TRUE(log.Contains("Graphics Engine: Can't find texture with name x.bmp"));
  // A second call finds the engine running and changes nothing.
  DISPLAY::EnsureEngineCallback();
  // One termination is enough after two EnsureEngineCallback calls, and the next reports that
  // nothing is running.
  EXPECT_EQ(geTerminate(), kGeNoError);
  EXPECT_EQ(geTerminate(), kGeNotInitialized);
}

}  // namespace

/*
 * Exercises the engine's file layer from the bottom up: the default callbacks on real files, the
 * installing of a replacement set, the building of search path entries, the look-up that walks
 * those entries, and the cutting off of a file extension. Tests that touch the disk work in a
 * temporary folder held by the fixture. One look-up test swaps the open callback for a scripted
 * one, which shows both the order in which names are tried and the reaction to a given error code.
 * The script and the record of names are globals because the callback's signature has no room for
 * a context pointer.
 */
#include "engine/ge_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ge_assets.h"
#include "engine/ge_errors.h"
#include "engine_fixture.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

using engine_test::EngineTest;

class FilesTest : public EngineTest {
 protected:
  // Relative names passed to the engine resolve in here: a file written through it as bmp/Data.bin
  // is opened below as .\BMP\data.bin. Being a member, it is made anew for each test.
  test_support::TempWorkingFolder folder;
};

// Binary mode keeps line endings as they are on disk. A file that cannot be opened gives an empty
// string, so a comparison with expected text fails instead of throwing.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(FilesTest, DefaultCallbacksReadSeekAndWriteRealFiles) {
  geFileOpenCallback open;
  geFileControlCallback control;
  geFileTransferCallback transfer;
  ASSERT_EQ(geGetFileCallbacks(&open, &control, &transfer), kGeNoError);
  EXPECT_EQ(open, geDefaultOpenFile);

  folder.Write("bmp/Data.bin", "0123456789");
  void* file = nullptr;
  // Windows-style names find the file, whatever the letter case.
  ASSERT_EQ(open(".\\BMP\\data.bin", kGeFileRead, &file), kGeNoError);
  int32_t value = 0;
  ASSERT_EQ(control(file, kGeFileSize, &value), kGeNoError);
  EXPECT_EQ(value, 10);
  ASSERT_EQ(control(file, kGeFileTell, &value), kGeNoError);
  EXPECT_EQ(value, 0) << "the size query keeps the position";
  char buffer[8] = {};
  ASSERT_EQ(transfer(file, kGeFileReadBytes, 3, buffer), kGeNoError);
  EXPECT_EQ(std::string(buffer, 3), "012");
  // The read above left the position at 3. Seeking to 4 and then 2 further lands on 6, so the next
  // two bytes are "67"; a relative seek counted from the start would give "23".
  value = 4;
  ASSERT_EQ(control(file, kGeFileSeekSet, &value), kGeNoError);
  value = 2;
  ASSERT_EQ(control(file, kGeFileSeekCurrent, &value), kGeNoError);
  ASSERT_EQ(transfer(file, kGeFileReadBytes, 2, buffer), kGeNoError);
  EXPECT_EQ(std::string(buffer, 2), "67");
  // End-relative offsets are negative to go back: 10 - 3 = 7.
  value = -3;
  ASSERT_EQ(control(file, kGeFileSeekEnd, &value), kGeNoError);
  ASSERT_EQ(control(file, kGeFileTell, &value), kGeNoError);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(transfer(file, kGeFileReadBytes, 5, buffer), kGeCantReadFromFile) << "only 3 bytes are left";
  value = -20;
  EXPECT_EQ(control(file, kGeFileSeekSet, &value), kGeCantReadFromFile);
  EXPECT_EQ(control(file, 6, &value), kGeIndexOutOfRange);
  // A known code without an implementation and a code outside the range are told apart by their
  // results.
  EXPECT_EQ(transfer(file, kGeFileTransferOther, 1, buffer), kGeUnimplemented);
  EXPECT_EQ(transfer(file, 9, 1, buffer), kGeIndexOutOfRange);
  EXPECT_EQ(transfer(file, kGeFileReadBytes, 1, nullptr), kGeNullPtrParam);
  ASSERT_EQ(control(file, kGeFileClose, nullptr), kGeNoError);

  ASSERT_EQ(open("out.bin", kGeFileWrite, &file), kGeNoError);
  // One transfer signature serves both directions, so its buffer is not const; the cast is needed
  // to pass a literal for writing.
  ASSERT_EQ(transfer(file, kGeFileWriteBytes, 4, const_cast<char*>("abcd")), kGeNoError);
  control(file, kGeFileClose, nullptr);
  // Append has to keep the four bytes already there, which the final "abcdef" proves.
  ASSERT_EQ(open("out.bin", kGeFileAppend, &file), kGeNoError);
  transfer(file, kGeFileWriteBytes, 2, const_cast<char*>("ef"));
  control(file, kGeFileClose, nullptr);
  EXPECT_EQ(ReadFile(folder.Path("out.bin")), "abcdef");

  // A non-null start value shows that the existence query clears the handle itself, so there is
  // nothing to close afterwards.
  file = reinterpret_cast<void*>(1);
  EXPECT_EQ(open("out.bin", kGeFileExists, &file), kGeNoError);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(open("missing.bin", kGeFileExists, &file), kGeCantOpenFile);
  EXPECT_EQ(open("missing.bin", kGeFileRead, &file), kGeCantOpenFile);
  EXPECT_EQ(open("out.bin", 7, &file), kGeIndexOutOfRange);
  EXPECT_EQ(open(nullptr, kGeFileRead, &file), kGeNullPtrParam);
  EXPECT_EQ(control(nullptr, kGeFileClose, nullptr), kGeNullPtrParam);
}

TEST_F(FilesTest, InstallingCallbacksNeedsAllThree) {
  EXPECT_EQ(geSetFileCallbacks(geDefaultOpenFile, nullptr, geDefaultFileTransfer), kGeNullPtrParam);
  geFileOpenCallback open;
  geFileControlCallback control;
  geFileTransferCallback transfer;
  // Reads back the control callback, the one that was null in the refused call, to show it was not
  // stored.
  geGetFileCallbacks(&open, &control, &transfer);
  EXPECT_EQ(control, geDefaultFileControl) << "a refused set changes nothing";
}

TEST(SearchPath, EntriesEndWithOneBackslash) {
  struct Case {
    const char* directory;
    const char* text;
    int32_t length;
  };
  const Case cases[] = {{".\\bmp", ".\\bmp\\", 6}, {".\\adv\\", ".\\adv\\", 6}, {".", ".\\", 2}};
  for (const Case& c : cases) {
    geSearchPath* entry = nullptr;
    ASSERT_EQ(geMakeSearchPath(c.directory, &entry), kGeNoError);
    EXPECT_STREQ(entry->text, c.text);
    EXPECT_EQ(entry->length, c.length);
    geFreeSearchPath(entry);
  }
  geSearchPath* entry = nullptr;
  // The limit applies to the directory before the backslash is added: 260 characters pass and give
  // a length of 261, and 261 characters are refused.
  std::string longest(260, 'd'), too_long(261, 'd');
  ASSERT_EQ(geMakeSearchPath(longest.c_str(), &entry), kGeNoError);
  EXPECT_EQ(entry->length, 261);
  geFreeSearchPath(entry);
  EXPECT_EQ(geMakeSearchPath(too_long.c_str(), &entry), kGePathNameTooLong);
  EXPECT_EQ(geMakeSearchPath("", &entry), kGeSizeOutOfRange);
  EXPECT_EQ(geAddSearchPath(nullptr, "x"), kGeNullPtrParam);
}

// A test open callback: answers from a script of results and records the names it was asked.
std::vector<std::string> g_asked;
// Consumed from the front, one result a call. Once used up, further calls answer kGeCantOpenFile,
// so a look-up without a script walks the whole list.
std::vector<int32_t> g_answers;
int32_t ScriptedOpen(const char* name, int32_t mode, void** handle) {
  // The look-up may only probe for existence; opening for reading would leave a handle that nobody
  // closes.
  EXPECT_EQ(mode, kGeFileExists);
  *handle = nullptr;
  g_asked.push_back(name);
  int32_t answer = g_answers.empty() ? kGeCantOpenFile : g_answers.front();
  if (!g_answers.empty()) g_answers.erase(g_answers.begin());
  return answer;
}

TEST_F(FilesTest, LookUpMovesOnOnlyWhenAFileCannotBeOpened) {
  utList* paths = nullptr;
  geGetSearchPaths(&paths);
  ASSERT_EQ(geAddSearchPath(paths, ".\\bmp"), kGeNoError);
  ASSERT_EQ(geAddSearchPath(paths, ".\\adv"), kGeNoError);
  ASSERT_EQ(geSetFileCallbacks(ScriptedOpen, geDefaultFileControl, geDefaultFileTransfer), kGeNoError);
  struct Case {
    std::vector<int32_t> answers;
    int32_t result;
    std::vector<std::string> asked;
    // Null where the buffer's content after a failed look-up is not checked.
    const char* path;
  };
  const Case cases[] = {
      {{kGeCantOpenFile, kGeNoError}, kGeNoError, {".\\rock.bmp", ".\\bmp\\rock.bmp"}, ".\\bmp\\rock.bmp"},
      {{kGeNoError}, kGeNoError, {".\\rock.bmp"}, ".\\rock.bmp"},
      {{kGeCantOpenFile, kGeCantOpenFile, kGeCantOpenFile},
       kGeCantFindFile,
       {".\\rock.bmp", ".\\bmp\\rock.bmp", ".\\adv\\rock.bmp"},
       nullptr},
      {{kGeCantOpenFile, kGeCantReadFromFile}, kGeCantReadFromFile, {".\\rock.bmp", ".\\bmp\\rock.bmp"}, nullptr},
      {{kGeNullPtrParam}, kGeNullPtrParam, {".\\rock.bmp"}, nullptr},
  };
  for (const Case& c : cases) {
    g_asked.clear();
    g_answers = c.answers;
    char path[kGeMaxPath + 1] = {};
    EXPECT_EQ(geFindFileOnSearchPaths("rock.bmp", path), c.result);
    EXPECT_EQ(g_asked, c.asked);
    if (c.path) {
      EXPECT_STREQ(path, c.path);
    }
  }
  // An entry and name longer than 260 together stop the look-up at that entry.
  char path[kGeMaxPath + 1];
  // The table has used up its answers, so the callback now reports that no name can be opened.
  g_asked.clear();
  EXPECT_EQ(geFindFileOnSearchPaths(std::string(259, 'n').c_str(), path), kGePathNameTooLong);
  EXPECT_TRUE(g_asked.empty());
  EXPECT_EQ(geFindFileOnSearchPaths(std::string(258, 'n').c_str(), path), kGePathNameTooLong);
  EXPECT_EQ(g_asked.size(), 1u) << "\".\\\" + 258 fits, \".\\bmp\\\" + 258 does not";
  g_asked.clear();
  // 6 + 254 = 260 fits exactly for both longer entries, so three names are tried. The last one
  // stays in the buffer despite the failure and needs 261 bytes with its terminator.
  EXPECT_EQ(geFindFileOnSearchPaths(std::string(254, 'n').c_str(), path), kGeCantFindFile);
  EXPECT_EQ(g_asked.size(), 3u);
  EXPECT_EQ(std::strlen(path), 260u) << "the longest path fits the caller's buffer";
}

TEST_F(FilesTest, LookUpWithTheDefaultCallbacksFindsRealFiles) {
  folder.Write("bmp/rock.bmp", "BM");
  utList* paths = nullptr;
  geGetSearchPaths(&paths);
  geAddSearchPath(paths, ".\\bmp");
  char path[kGeMaxPath + 1];
  ASSERT_EQ(geFindFileOnSearchPaths("rock.bmp", path), kGeNoError);
  EXPECT_STREQ(path, ".\\bmp\\rock.bmp");
  EXPECT_EQ(geFindFileOnSearchPaths("tree.bmp", path), kGeCantFindFile);
}

TEST(FileExtension, TheTextAfterTheLastDotOfTheLastComponent) {
  struct Case {
    const char* name;
    int32_t limit, result;
    const char* extension;
  };
  // The limit counts characters without the terminator, so "jpeg" passes at 4 and not at 3. A last
  // component without a dot gives the same error as an extension that is too long, and both slash
  // kinds separate components.
  const Case cases[] = {
      {"rock.tga", 3, kGeNoError, "tga"},       {"art\\a.b\\rock.bmp", 3, kGeNoError, "bmp"},
      {"photo.jpeg", 3, kGeStringTooLong, ""},  {"dir.ext\\noext", 3, kGeStringTooLong, ""},
      {"dir.ext/noext", 3, kGeStringTooLong, ""}, {"trailing.", 3, kGeNoError, ""},
      {"photo.jpeg", 4, kGeNoError, "jpeg"},
  };
  for (const Case& c : cases) {
    // Filled with x so that a missing terminator would show up in the string comparison.
    char text[8] = "xxxxxxx";
    EXPECT_EQ(geGetFileExtension(c.name, text, c.limit), c.result) << c.name;
    if (c.result == kGeNoError) {
      EXPECT_STREQ(text, c.extension) << c.name;
    }
  }
}

}  // namespace

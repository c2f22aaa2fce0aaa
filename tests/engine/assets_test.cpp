/*
 * Drives the asset log through its public calls and real text files: names are recorded under a
 * category index, written as "Category: name" lines and read back into the category table. Tests
 * inspect the table through Table() and Names(), or the written bytes through Read(). The engine
 * starts with three categories, so the first one added takes index 3. The last test runs without
 * the engine and expects its calls to be refused.
 */
#include "engine/ge_assets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ge_errors.h"
#include "engine_fixture.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

using engine_test::EngineTest;

class AssetsTest : public EngineTest {
 protected:
  test_support::TempWorkingFolder folder;

  // Binary mode leaves line ends as they were written, so the comparison covers them too.
  std::string Read(const char* name) {
    std::ifstream in(folder.Path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// Fetched anew on each use, because a test may restart the engine and an earlier pointer would
// then be stale.
geAssetCategoryTable* Table() {
  geAssetCategoryTable* table = nullptr;
  geGetAssetCategories(&table);
  return table;
}

// Keeps the list's own order, which the tests compare. The index is not checked here, so it must
// be below the table's count.
std::vector<std::string> Names(int32_t index) {
  std::vector<std::string> names;
  for (utListNode* n = Table()->categories[index]->names->first; n; n = n->next)
    names.push_back(static_cast<const char*>(n->item));
  return names;
}

TEST_F(AssetsTest, RecordingNeedsTheSwitchAndIgnoresCase) {
  EXPECT_EQ(geLogAsset(0, "rock.bmp"), kGeNoError);
  EXPECT_TRUE(Names(0).empty()) << "recording is off at first";
  ASSERT_EQ(geSetAssetCategoryLogging(0, 1), kGeNoError);
  EXPECT_EQ(geLogAsset(0, "rock.bmp"), kGeNoError);
  // Dropped as a repeat of rock.bmp, while rock.bm on the next line is kept: a shared prefix is no
  // match.
  EXPECT_EQ(geLogAsset(0, "ROCK.BMP"), kGeNoError);
  EXPECT_EQ(geLogAsset(0, "rock.bm"), kGeNoError);
  EXPECT_EQ(Names(0), (std::vector<std::string>{"rock.bmp", "rock.bm"}));
  // Three categories give indices 0 to 2; index 3 becomes valid only after the add below.
  EXPECT_EQ(geLogAsset(3, "x"), kGeIndexOutOfRange);
  EXPECT_EQ(geSetAssetCategoryLogging(-1, 1), kGeIndexOutOfRange);
  EXPECT_EQ(geLogAsset(0, nullptr), kGeNullPtrParam);
  ASSERT_EQ(geAddAssetCategory("GUI_Bitmaps"), kGeNoError);
  EXPECT_EQ(Table()->count, 4);
  EXPECT_EQ(geSetAssetCategoryLogging(3, 1), kGeNoError);
}

TEST_F(AssetsTest, TheListFileRoundTrips) {
  geSetAssetCategoryLogging(0, 1);
  geSetAssetCategoryLogging(2, 1);
  geLogAsset(0, "b.bmp");
  geLogAsset(0, "a.bmp");
  // B is 0x42, below a (0x61) and b (0x62), so this name is logged last in its category but
  // written first.
  geLogAsset(0, "B2.bmp");
  geLogAsset(2, "walk.anm");
  ASSERT_EQ(geWriteAssetListFile("assetlog.txt"), kGeNoError);
  // Sorted by byte value within each category; categories in index order; "Mesh" has none.
  EXPECT_EQ(Read("assetlog.txt"), "Texture: B2.bmp\nTexture: a.bmp\nTexture: b.bmp\nAnimation: walk.anm\n");

  // The restart empties the table, so the names checked next can come only from the file.
  ASSERT_EQ(geTerminate(), kGeNoError);
  ASSERT_EQ(geInitialize(nullptr), kGeNoError);
  ASSERT_EQ(geReadAssetListFile("assetlog.txt"), kGeNoError);
  EXPECT_EQ(Names(0), (std::vector<std::string>{"B2.bmp", "a.bmp", "b.bmp"}));
  EXPECT_TRUE(Names(1).empty());
  EXPECT_EQ(Names(2), (std::vector<std::string>{"walk.anm"}));
  EXPECT_EQ(Table()->count, 3);
  // Reading takes the names whatever the switch and writes them back unchanged.
  ASSERT_EQ(geWriteAssetListFile("again.txt"), kGeNoError);
  EXPECT_EQ(Read("again.txt"), Read("assetlog.txt"));
}

TEST_F(AssetsTest, ReadingMakesUnknownCategoriesAndMatchesKnownOnesIgnoringCase) {
  // The blank line adds nothing, and the spaces around mesh and rover.msh are cut. GUI_Bitmaps and
  // the empty name join the three starting categories, which makes 5.
  folder.Write("list.txt", "GUI_Bitmaps: art\\button.bmp\nTEXTURE: sky.bmp\n\n  mesh:   rover.msh  \n: nameless\n");
  ASSERT_EQ(geReadAssetListFile("list.txt"), kGeNoError);
  ASSERT_EQ(Table()->count, 5);
  EXPECT_STREQ(Table()->categories[3]->name, "GUI_Bitmaps");
  EXPECT_EQ(Table()->categories[3]->recording, 0);
  EXPECT_EQ(Names(3), (std::vector<std::string>{"art\\button.bmp"}));
  EXPECT_EQ(Names(0), (std::vector<std::string>{"sky.bmp"}));
  EXPECT_EQ(Names(1), (std::vector<std::string>{"rover.msh"}));
  EXPECT_STREQ(Table()->categories[4]->name, "") << "a lone colon is an empty category name";
  EXPECT_EQ(Names(4), (std::vector<std::string>{"nameless"}));
  // No duplicate check when reading.
  ASSERT_EQ(geReadAssetListFile("list.txt"), kGeNoError);
  EXPECT_EQ(Names(0), (std::vector<std::string>{"sky.bmp", "sky.bmp"}));
}

TEST_F(AssetsTest, OverLongLinesAreRefusedAndLogged) {
  test_support::LogCapture log;
  std::string longest_category(123, 'c'), longest_name(259, 'n');
  std::string file = longest_category + ": " + longest_name + "\n" +           // fits exactly
                     std::string(124, 'c') + ": a.bmp\n" +                     // category one too long
                     "Texture: " + std::string(260, 'n') + "\n" +              // name one too long
                     "Texture: " + std::string(100000, 'z') + "\n" +           // far beyond any buffer
                     "Texture: after.bmp\n";
  folder.Write("list.txt", file);
  ASSERT_EQ(geReadAssetListFile("list.txt"), kGeNoError);
  // The category of 123 characters joins the first three; the one of 124 leaves no entry.
  ASSERT_EQ(Table()->count, 4);
  EXPECT_EQ(std::string(Table()->categories[3]->name), longest_category);
  EXPECT_EQ(Names(3), std::vector<std::string>{longest_name});
  EXPECT_EQ(Names(0), std::vector<std::string>{"after.bmp"}) << "reading goes on after a refused line";
  EXPECT_TRUE(log.Contains("line 2 of list.txt is too long"));
  EXPECT_TRUE(log.Contains("line 3 of list.txt is too long"));
  EXPECT_TRUE(log.Contains("line 4 of list.txt is too long"));
}

TEST_F(AssetsTest, FilesThatCannotBeOpenedGive24) {
  EXPECT_EQ(geReadAssetListFile("missing.txt"), kGeCantOpenFile);
  folder.Write("dir/keep", "");
  EXPECT_EQ(geWriteAssetListFile("no_such_dir\\assetlog.txt"), kGeCantOpenFile);
}

// Plain TEST, without the fixture, so no engine is running. The last two calls must report that
// before any trouble with the file.
TEST(AssetsWithoutEngine, NeedTheTable) {
  EXPECT_EQ(geAddAssetCategory("Texture"), kGeNotInitialized);
  EXPECT_EQ(geLogAsset(0, "a"), kGeNotInitialized);
  EXPECT_EQ(geSetAssetCategoryLogging(0, 1), kGeNotInitialized);
  EXPECT_EQ(geWriteAssetListFile("x"), kGeNotInitialized);
  EXPECT_EQ(geReadAssetListFile("x"), kGeNotInitialized);
}

}  // namespace

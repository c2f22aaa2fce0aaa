/*
 * Writes small archives and loose files into a temporary working folder, builds a Varnel there,
 * and checks what it reads back and what it logs. Loading happens inside the constructor, so
 * archives must be on disk before the Varnel is made, while loose files are looked up at the time
 * of the call. Archive produces sound bytes, and PutLE32 then overwrites single header or
 * directory fields to damage them. Read turns ReadFile's result into text, so that content,
 * absence and the untouched size are checked in one place.
 */
#include "shared_kernel/varnel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/child_process.h"
#include "support/varnel_archive.h"

namespace {

namespace fs = std::filesystem;

using test_support::Archive;
using test_support::PutLE32;
using test_support::Stored;

// root_ is bound to what folder_ returns, so folder_ must stay declared above it. log_ exists
// before a test body runs, which is how messages from the Varnel constructor are caught.
class VarnelTest : public ::testing::Test {
 protected:
  void Write(const std::string& relative, const std::string& bytes) { folder_.Write(relative, bytes); }
  // The whole file as ReadFile gives it, or "<none>".
  static std::string Read(Varnel& v, const char* path) {
    // No file can have this size, so finding it unchanged later proves that a failed ReadFile did
    // not write to it.
    int size = -7;
    char* data = v.ReadFile(path, &size);
    if (!data) {
      EXPECT_EQ(size, -7);  // the size is left alone
      return "<none>";
    }
    std::string text(data, static_cast<size_t>(size));
    // ReadFile hands the buffer over to its caller, who releases it with free, not delete.
    std::free(data);
    return text;
  }
  test_support::TempWorkingFolder folder_;
  const std::string& root_ = folder_.Root();
  test_support::LogCapture log_;
};

// There is no varnel2.vrn here, and a gap in the numbers does not end the load. A lower archive
// number wins over a higher one, and within one archive the earlier of two equal names wins.
TEST_F(VarnelTest, ArchivesLoadInOrderAndTheFirstMatchWins) {
  Write("varnel0.vrn", Archive({{"base.txt", "zero"}}));
  Write("varnel1.vrn", Archive({{"art\\x.bmp", "from one"}, {"art\\x.bmp", "second entry"}}));
  Write("varnel3.vrn", Archive({{"art\\x.bmp", "from three"}, {"only3.txt", "three"}}));
  Varnel v(true);
  EXPECT_TRUE(v.IsOn());
  EXPECT_EQ(Read(v, "art/x.bmp"), "from one");
  EXPECT_EQ(Read(v, "only3.txt"), "three");
  EXPECT_EQ(Read(v, "base.txt"), "zero");

  std::vector<std::string> loads;
  // Text in front of the phrase is cut off, so the comparisons below do not depend on how a log
  // line begins.
  for (const auto& line : log_.Lines())
    if (line.find("Varnel File : ") != std::string::npos) loads.push_back(line.substr(line.find("Varnel File")));
  ASSERT_EQ(loads.size(), 3u);
  EXPECT_EQ(loads[0], "Varnel File : varnel0.vrn contains : 1 Files.\n");
  EXPECT_EQ(loads[1], "Varnel File : varnel1.vrn contains : 2 Files.\n");
  EXPECT_EQ(loads[2], "Varnel File : varnel3.vrn contains : 2 Files.\n");
  EXPECT_TRUE(log_.Contains("VARNEL INITIALIZING"));
}

// The first character must match in case and the rest need not: aRT\X.BMP finds art\x.bmp but
// Art\X.BMP does not. The path is normalised before it is compared, and the whole length counts,
// so one character less or more fails.
TEST_F(VarnelTest, NamesMatchExactlyOnTheFirstCharacterOnly) {
  Write("varnel0.vrn", Archive({{"art\\x.bmp", "x"}}));
  Varnel v(true);
  struct Case {
    const char* path;
    bool found;
  } cases[] = {
      {"art\\x.bmp", true},    {"aRT\\X.BMP", true},      {"Art\\X.BMP", false},
      {"./art//x.bmp", true},  {"\\art\\\\x.bmp", true},  {"art/x.bmp", true},
      {"../art/x.bmp", true},  {"art\\x.bm", false},      {"art\\x.bmpx", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(v.FileExist(c.path), c.found);
    EXPECT_EQ(Read(v, c.path), c.found ? "x" : "<none>");
  }
}

// Leading dots and separators are dropped, runs of separators shrink to one, and slashes become
// backslashes. Dots further in stay, so a/./b.c becomes a\.\b.c. A path with nothing else in it
// comes back unchanged, slashes included.
TEST_F(VarnelTest, PathNormalisation) {
  struct Case {
    const char* path;
    const char* normal;
  } cases[] = {
      {"./art//x.bmp", "art\\x.bmp"}, {"\\art\\\\x.bmp", "art\\x.bmp"}, {"art/x.bmp", "art\\x.bmp"},
      {"../x.txt", "x.txt"},          {"..", ".."},                     {"./\\", "./\\"},
      {"a/./b.c", "a\\.\\b.c"},       {"", ""},                         {".hidden", "hidden"},
  };
  for (const Case& c : cases) EXPECT_EQ(Varnel::NormalisePath(c.path), c.normal) << c.path;
}

// With archives loaded the two calls differ: for x.txt ReadFile goes on to the disk and FileExist
// answers false. A false from FileExist therefore does not mean that ReadFile would fail.
TEST_F(VarnelTest, DiskFallbackForReadFileOnly) {
  Write("varnel0.vrn", Archive({{"in.txt", "archived"}}));
  Write("x.txt", "on disk");
  Write("Sounds/Boom.WAV", "boom");
  Varnel v(true);
  EXPECT_EQ(Read(v, "../x.txt"), "on disk");  // the leading ../ is dropped
  EXPECT_EQ(Read(v, "sounds\\boom.wav"), "boom");  // disk names are found without regard to case
  EXPECT_FALSE(v.FileExist("x.txt"));  // archives are loaded: the disk is not asked
  EXPECT_EQ(Read(v, "missing.txt"), "<none>");
  // A path made only of dots is looked up unchanged; a folder is never read as a file.
  EXPECT_EQ(Read(v, ".."), "<none>");
}

// IsOn is true here as well, so it does not tell whether archives are in use. The archive holds
// other text under the same name, which shows that it is not consulted.
TEST_F(VarnelTest, ArchivesOffReadTheDisk) {
  Write("varnel0.vrn", Archive({{"x.txt", "archived"}}));
  Write("x.txt", "disk");
  Varnel v(false);
  EXPECT_TRUE(v.IsOn());
  EXPECT_TRUE(log_.Contains("NOT USING VARNELS"));
  EXPECT_EQ(Read(v, "x.txt"), "disk");
  EXPECT_TRUE(v.FileExist("x.txt"));
  EXPECT_FALSE(v.FileExist("y.txt"));
  EXPECT_TRUE(log_.Contains("Varnel off tried to locate -> y.txt on disk, file not found!"));
}

TEST_F(VarnelTest, MissingOrWrongArchiveZeroStopsTheLoad) {
  struct Case {
    const char* what;
    std::string bytes;  // empty: no file
    const char* message;
  } cases[] = {
      {"missing", "", "Missing varnel0.vrn file!!!"},
      {"reversed magic", Archive({{"a", "a"}}, "KCBD"), "Invalid varnel0.vrn file!!!"},
      {"short header", "DBCK", "Invalid varnel0.vrn file!!!"},
  };
  // Archive zero is required: without a valid one the load ends and IsOn is false. The short
  // header has the right magic but stops before the directory fields at bytes 4 and 8.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is shared by all cases, so the archive of the case before has to go, or "missing"
    // would depend on its place in the table.
    fs::remove(fs::path(root_) / "varnel0.vrn");
    if (!c.bytes.empty()) Write("varnel0.vrn", c.bytes);
    Write("varnel1.vrn", Archive({{"a", "one"}}));
    // A capture for this case alone, so a message from an earlier case cannot satisfy the checks.
    test_support::LogCapture log;
    Varnel v(true);
    EXPECT_FALSE(v.IsOn());
    EXPECT_TRUE(log.Contains(std::string("Varnel Error!! : ") + c.message));
    EXPECT_FALSE(log.Contains("varnel1.vrn"));  // nothing later is tried
    // Reads then find no archive: the second box, and no disk read.
    Write("a", "disk");
    EXPECT_EQ(Read(v, "a"), "<none>");
    EXPECT_TRUE(log.Contains("Varnel ERROR! : Varnel usage is on, but can't find any Varnel Files!!!!!"));
    EXPECT_TRUE(v.FileExist("a"));  // the unchanged path on disk
    EXPECT_FALSE(v.FileExist("b"));
    EXPECT_TRUE(log.Contains("Varnel::FileExist off tried to locate -> b on disk, file not found!"));
  }
}

// Unlike archive zero, a higher archive with a wrong magic costs only itself, and the load goes on
// to varnel5.vrn.
TEST_F(VarnelTest, HigherArchiveWithWrongMagicIsSkipped) {
  Write("varnel0.vrn", Archive({{"a", "zero"}}));
  Write("varnel2.vrn", Archive({{"b", "two"}}, "XXXX"));
  Write("varnel5.vrn", Archive({{"b", "five"}}));
  Varnel v(true);
  EXPECT_TRUE(v.IsOn());
  EXPECT_TRUE(log_.Contains("Bad varnelfile, ident failed for -> varnel2.vrn"));
  EXPECT_EQ(Read(v, "b"), "five");
}

// The number of entries is the directory size divided by the entry size, rounded down: 550 / 276 =
// 1. The entry for b lies in the file but is two bytes short of being covered, so it is not
// loaded.
TEST_F(VarnelTest, DirectorySizeRemainderIsIgnored) {
  std::string bytes = Archive({{"a", "A"}, {"b", "B"}});
  PutLE32(bytes, 8, 550);  // one entry and 274 stray bytes
  Write("varnel0.vrn", bytes);
  Varnel v(true);
  EXPECT_EQ(Read(v, "a"), "A");
  EXPECT_FALSE(v.FileExist("b"));
}

// Archives are outside input: damaged numbers are refused, never followed.
TEST_F(VarnelTest, DamagedArchivesAreRefused) {
  std::vector<Stored> many;
  for (int i = 0; i < 1500; ++i) many.push_back({"f" + std::to_string(i), std::to_string(i)});
  std::string big = Archive(many);

  // The name field is 260 bytes long, so 260 characters fill it and leave no room for the
  // terminator.
  std::string unterminated = Archive({{"ok", "fine"}, {std::string(260, 'n'), "lost"}});

  std::string outside = Archive({{"good", "good"}, {"far", "far"}, {"long", "long"}});
  // The directory is the last part of the archive, so three entries back from the end is its
  // start. Within an entry the data offset is at byte 260 and the size at byte 264.
  size_t dir = outside.size() - 3 * Varnel::kEntrySize;
  PutLE32(outside, dir + Varnel::kEntrySize + 260, 0x7ffffff0);  // "far": offset past the end
  PutLE32(outside, dir + 2 * Varnel::kEntrySize + 264, 1000);    // "long": size past the end

  std::string bad_directory = Archive({{"z", "z"}});
  // Byte 8 of the header holds the directory size. This value would be -16 if read as a signed
  // number.
  PutLE32(bad_directory, 8, 0xfffffff0);

  // Archive zero stays sound, or the load would end before it reached the damaged ones.
  Write("varnel0.vrn", Archive({{"zero", "0"}}));
  Write("varnel1.vrn", big);
  Write("varnel2.vrn", unterminated);
  Write("varnel3.vrn", outside);
  Write("varnel4.vrn", bad_directory);
  Varnel v(true);
  ASSERT_TRUE(v.IsOn());

  // More than 1024 entries: the table takes the whole directory.
  EXPECT_TRUE(log_.Contains("Varnel File : varnel1.vrn contains : 1500 Files."));
  EXPECT_EQ(Read(v, "f1499"), "1499");
  // A name without its terminator is dropped; the rest of the archive stays usable.
  EXPECT_TRUE(log_.Contains("name not terminated"));
  EXPECT_EQ(Read(v, "ok"), "fine");
  // Data outside the file: the entry is dropped.
  EXPECT_EQ(Read(v, "good"), "good");
  // FileExist does not ask the disk while archives are loaded, so false means that the entry
  // itself was dropped.
  EXPECT_FALSE(v.FileExist("far"));
  EXPECT_FALSE(v.FileExist("long"));
  EXPECT_TRUE(log_.Contains("Bad varnel entry far in varnel3.vrn: data outside the file"));
  // A directory outside the file: the archive is refused.
  EXPECT_TRUE(log_.Contains("Bad varnelfile, directory outside the file -> varnel4.vrn"));
  EXPECT_FALSE(v.FileExist("z"));
}

// Byte 4 of the header holds the directory's offset, here 65536 in a file of a few hundred bytes.
// A higher archive would merely be refused, but in archive zero this ends the load.
TEST_F(VarnelTest, DamagedDirectoryOfArchiveZeroEndsTheLoad) {
  std::string bytes = Archive({{"a", "a"}});
  PutLE32(bytes, 4, 0x10000);
  Write("varnel0.vrn", bytes);
  Varnel v(true);
  EXPECT_FALSE(v.IsOn());
  EXPECT_TRUE(log_.Contains("Invalid varnel0.vrn file!!!"));
}

// 259 characters and a terminator just fill the name field. The bound applies to the normalised
// path: the dotted one has 660 characters, yet it is found once its 400 dots and the slash are
// gone.
TEST_F(VarnelTest, LongPathsAreBounded) {
  std::string stored(259, 'a');
  Write("varnel0.vrn", Archive({{stored, "longest"}}));
  Varnel v(true);
  EXPECT_EQ(Read(v, stored.c_str()), "longest");
  std::string longer(300, 'a');
  EXPECT_FALSE(v.FileExist(longer.c_str()));
  EXPECT_EQ(Read(v, longer.c_str()), "<none>");
  std::string dotted = std::string(400, '.') + "/" + stored;  // normalises to the stored name
  EXPECT_EQ(Read(v, dotted.c_str()), "longest");
}

// A stored file of no bytes gives a non-null buffer and size 0, which keeps it apart from a
// missing one.
TEST_F(VarnelTest, EmptyStoredFile) {
  Write("varnel0.vrn", Archive({{"empty", ""}}));
  Varnel v(true);
  EXPECT_TRUE(v.FileExist("empty"));
  EXPECT_EQ(Read(v, "empty"), "");
}

}  // namespace

#ifdef KORVAN_VARNEL_PACK
namespace {

TEST_F(VarnelTest, ReadsWhatThePackerWrites) {
  Write("src/Art/Logo.bmp", "logo");
  Write("src/readme.txt", "read me");
  Write("src/.hidden", "not packed");
  Write("src/deep/er/x.bin", std::string("\0\1\2", 3));
  test_support::ChildOptions pack;
  pack.argv = {KORVAN_VARNEL_PACK, "src", "varnel0.vrn"};
  ASSERT_EQ(test_support::RunChild(pack), 0);
  EXPECT_FALSE(fs::exists(folder_.Path("varnel0.vrn.part")));
  // With the sources gone, the reads below can be answered only from the archive.
  fs::remove_all(folder_.Path("src"));

  Varnel v(true);
  ASSERT_TRUE(v.IsOn());
  // Four files were written and three are counted, which shows that .hidden was left out. A lookup
  // of .hidden asks for "hidden", since leading dots are dropped.
  EXPECT_TRUE(log_.Contains("Varnel File : varnel0.vrn contains : 3 Files."));
  EXPECT_EQ(Read(v, "art\\logo.BMP"), "<none>");  // stored as Art\Logo.bmp: first letter differs
  EXPECT_EQ(Read(v, "ART/logo.bmp"), "logo");
  EXPECT_EQ(Read(v, "./readme.txt"), "read me");
  EXPECT_EQ(Read(v, "deep\\er\\x.bin"), std::string("\0\1\2", 3));
  EXPECT_FALSE(v.FileExist(".hidden"));

  // A name the format cannot hold is refused, and no archive is left behind.
  Write("long/" + std::string(255, 'n') + "/abcdefgh", "x");
  // Names are stored relative to the packed folder, so this one has 255 + 1 + 8 = 264 characters,
  // over the limit of 259.
  pack.argv = {KORVAN_VARNEL_PACK, "long", "varnel1.vrn"};
  pack.quiet = true;
  EXPECT_NE(test_support::RunChild(pack), 0);
  EXPECT_FALSE(fs::exists(folder_.Path("varnel1.vrn")));
}

}  // namespace
#endif

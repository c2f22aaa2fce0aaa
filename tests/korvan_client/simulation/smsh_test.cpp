/*
 * Runs the smsh command through a Tcl interpreter in a temporary working folder and checks the
 * files it leaves and the errors it reports. SetUp must register the object factories and both
 * command sets before it adds the prototypes, since those are themselves made by script. Each
 * writing test creates the target folder, runs the command with a folder and a prototype number,
 * then reads the file back as raw bytes. The file is a leading block followed by an eight-byte
 * section beginning with "SMSH"; the block is 496 bytes for a building and four zero bytes
 * otherwise.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "korvan_client/app/object_factories.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_shared/prototype.h"
#include "shared_kernel/tcl_interp.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

class SmshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KV_RegisterObjectFactories();
    interp_ = tcl::CreateInterp();
    RegisterPrototypeCommands(interp_);
    RegisterSimTclCommands(interp_);
    // Models of this test only: a building, an item, and an item without a static model.
    ASSERT_EQ(Run("kv_add_prototype 203 {{static_model a.b.msh}}"), TCL_OK);
    ASSERT_EQ(Run("kv_add_prototype 53 {{static_model rock.msh}}"), TCL_OK);
    ASSERT_EQ(Run("kv_add_prototype 54 {{name bare}}"), TCL_OK);
  }
  void TearDown() override {
    tcl::DeleteInterp(interp_);
    KV_FreeObjectFactories();
  }
  int Run(const std::string& script) { return tcl::Eval(interp_, script.c_str()); }
  std::string Result() { return tcl::GetResult(interp_); }
  // A file that could not be opened gives an empty vector, so a missing output shows up in the
  // tests as a wrong size. The stream-buffer iterators keep whitespace and zero bytes, which
  // formatted reading would not.
  std::vector<uint8_t> FileBytes(const std::string& relative) {
    std::ifstream in(folder_.Path(relative), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  test_support::TempWorkingFolder folder_;
  Tcl_Interp* interp_ = nullptr;
};

TEST_F(SmshTest, ABuildingFileBeginsWithItsFootprintBlock) {
  // Writing a dummy file makes the folder exist; smsh does not create its target, as the "missing"
  // case below shows.
  folder_.Write("out/keep", "");
  test_support::LogCapture log;
  ASSERT_EQ(Run("smsh out 203"), TCL_OK) << Result();
  EXPECT_TRUE(log.Contains("SMSH - Writing: out/a.smsh")) << "the name up to its first '.'";
  const std::vector<uint8_t> bytes = FileBytes("out/a.smsh");
  ASSERT_EQ(bytes.size(), 496u + 8u);
  // The big-endian length counts the bytes after itself: 0x1EC is 492, which is 496 less the four
  // of the length.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0x00, 0x00, 0x01, 0xEC}));
  EXPECT_EQ(std::string(bytes.begin() + 496, bytes.begin() + 500), "SMSH");
}

// The footprint a building model's collision file holds comes back out of the file it writes: the
// stored centre (the negated offset of the model) and the cells as stored.
TEST_F(SmshTest, ABuildingFileHoldsTheFootprintItWasMadeFrom) {
  folder_.Write("out/keep", "");
  ASSERT_EQ(Run("kv_add_prototype 204 {{static_model hall.msh} {building_type wall}}"), TCL_OK);
  std::string block = {0x00, 0x00, 0x01, static_cast<char>(0xEC)};
  // The explicit length 4 is needed because the literal holds zero bytes, at which a plain C
  // string would end.
  block += std::string("\xC1\x20\x00\x00", 4);  // x -10.0
  block += std::string("\x41\xA0\x00\x00", 4);  // y 20.0
  std::string cells(484, '\0');
  // The cells repeat 0, 2, 4, 1, 3, so a shifted or reordered copy would not compare equal. With
  // 484 of them the block is 4 + 4 + 4 + 484 = 496 bytes.
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<char>(i * 7 % 5);
  block += cells;
  const std::string boxes = std::string("SMSH") + std::string(4, '\0');
  const std::string geometry = block + boxes;
  PROTOTYPE* p = FindPrototype(204);
  p->geometry = static_cast<char*>(std::malloc(geometry.size()));
  std::memcpy(p->geometry, geometry.data(), geometry.size());
  p->geometry_length = static_cast<uint32_t>(geometry.size());
  ASSERT_EQ(Run("smsh out 204"), TCL_OK) << Result();
  const std::vector<uint8_t> bytes = FileBytes("out/hall.smsh");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), geometry);
}

TEST_F(SmshTest, AnyOtherModelBeginsWithFourZeroBytes) {
  folder_.Write("out/keep", "");
  ASSERT_EQ(Run("smsh out 53"), TCL_OK) << Result();
  const std::vector<uint8_t> bytes = FileBytes("out/rock.smsh");
  ASSERT_EQ(bytes.size(), 4u + 8u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "SMSH");
}

TEST_F(SmshTest, FailuresAndPathsOutsideTheFolder) {
  struct Case {
    const char* script;
    const char* result;
    bool refused_path;
  };
  // The first row fails before any file is opened, so it logs no path. The braces in the last row
  // keep Tcl from treating the backslashes as escapes.
  const Case cases[] = {
      {"smsh out 54", "Mesh name not found.", false},
      {"smsh missing 53", "file open failed", false},
      {"smsh ../out 53", "file open failed", true},
      {"smsh out/../.. 53", "file open failed", true},
      {"smsh /tmp 53", "file open failed", true},
      {"smsh C:/games 53", "file open failed", true},
      {"smsh {\\\\server\\share} 53", "file open failed", true},
  };
  for (const Case& c : cases) {
    test_support::LogCapture log;
    EXPECT_EQ(Run(c.script), TCL_ERROR) << c.script;
    EXPECT_EQ(Result(), c.result) << c.script;
    EXPECT_EQ(log.Contains("SMSH - Refused to write outside the client's folder: "), c.refused_path) << c.script;
    // Only a path that was accepted but could not be opened is announced: the first letter 'f'
    // tells "file open failed" from "Mesh name not found.", leaving the "missing" row alone.
    EXPECT_EQ(log.Contains("SMSH - Writing: "), !c.refused_path && c.result[0] == 'f') << c.script;
  }
}

}  // namespace

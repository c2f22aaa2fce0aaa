#include "korvan_client/ui/player_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "shared_kernel/tcl_interp.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> told;
void Tell(const std::string& text) { told.push_back(text); }

// The members a list names, in the order its lines name them, through a real interpreter: the
// command takes exactly two words, as the client's list commands take a fixed number.
std::vector<std::string> members;
int AddMember(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 3) {
    tcl::SetResult(interp, "wrong # args");
    return TCL_ERROR;
  }
  members.push_back(tcl::WordBytes(argv[1]));
  return TCL_OK;
}

class PlayerFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    told.clear();
    members.clear();
    SetPlayerNoticeHook(&Tell);
    interp_ = tcl::CreateInterp();
    tcl::CreateCommand(interp_, "add_member", &AddMember);
  }
  void TearDown() override {
    SetPlayerNoticeHook(nullptr);
    tcl::DeleteInterp(interp_);
  }
  std::string Read(const std::string& name) const {
    std::stringstream s;
    s << std::ifstream(folder_.Path(name), std::ios::binary).rdbuf();
    return s.str();
  }
  void Write(const std::string& name, const std::string& bytes) const { folder_.Write(name, bytes); }

  test_support::TempWorkingFolder folder_;
  Tcl_Interp* interp_ = nullptr;
};

// One damaged line between Orla and Cara, in each way a line gets damaged: Cara is read all the
// same, the damaged line is logged after the list's failure text and told once, naming the file
// and the line, and the next save writes it back as it stood after the list.
struct DAMAGE {
  const char* name;
  const char* line;
  const char* why;
};
void PrintTo(const DAMAGE& c, std::ostream* out) { *out << c.name; }
class DamagedLine : public PlayerFiles, public ::testing::WithParamInterface<DAMAGE> {};

TEST_P(DamagedLine, CostsOnlyItselfAndIsKeptAsItStood) {
  const std::string damaged = GetParam().line;
  Write("../list.tcl", "# the list\nadd_member Orla 1\n" + damaged + "\nadd_member Cara 2\n");
  test_support::LogCapture log;
  EXPECT_EQ(KV_ReadPlayerList(interp_, "..\\list.tcl", "LIST FAILED: "), PlayerFileRead::Read);
  EXPECT_EQ(members, (std::vector<std::string>{"Orla", "Cara"}));
  EXPECT_TRUE(log.Contains(std::string("LIST FAILED: ") + GetParam().why + " (../list.tcl line 3)"));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], std::string("../list.tcl: 1 line could not be read (line 3: ") + GetParam().why +
                         "):\nthe other lines were read, and the damaged ones are kept in the file as they stand.");

  ASSERT_TRUE(KV_SavePlayerFile("..\\list.tcl", "# the list\nadd_member Cara 2\n"));
  EXPECT_EQ(Read("../list.tcl"), "# the list\nadd_member Cara 2\n" + damaged + "\n");
  // Read again, the file gives the same, and a second save does not add the line twice.
  members.clear();
  EXPECT_EQ(KV_ReadPlayerList(interp_, "..\\list.tcl", "LIST FAILED: "), PlayerFileRead::Read);
  EXPECT_EQ(members, (std::vector<std::string>{"Cara"}));
  ASSERT_TRUE(KV_SavePlayerFile("..\\list.tcl", "# the list\nadd_member Cara 2\n"));
  EXPECT_EQ(Read("../list.tcl"), "# the list\nadd_member Cara 2\n" + damaged + "\n");
}

// A list written with carriage returns (the buddy list) keeps them on its damaged line.
TEST_F(PlayerFiles, ADamagedLineKeepsTheListsLineEnds) {
  Write("../list.tcl", "add_member Orla 1\r\nadd_member {Orl\r\nadd_member Cara 2\r\n");
  EXPECT_EQ(KV_ReadPlayerList(interp_, "../list.tcl", "LIST FAILED: "), PlayerFileRead::Read);
  EXPECT_EQ(members, (std::vector<std::string>{"Orla", "Cara"}));
  ASSERT_TRUE(KV_SavePlayerFile("../list.tcl", "add_member Orla 1\r\nadd_member Cara 2\r\n", "\r\n"));
  EXPECT_EQ(Read("../list.tcl"), "add_member Orla 1\r\nadd_member Cara 2\r\nadd_member {Orl\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    EachDamage, DamagedLine,
    ::testing::Values(DAMAGE{"CutShort", "add_member {Orl", "a word is left open"},
                      DAMAGE{"UnclosedQuote", "add_member \"Bo 3", "a word is left open"},
                      DAMAGE{"WrongWords", "add_member Bo", "wrong # args"},
                      // Joined to Cara's line by its last backslash: that command fails, Cara's
                      // line alone does not.
                      DAMAGE{"JoinedToTheNext", "add_member Bo 3 \\", "wrong # args"},
                      DAMAGE{"UnknownCommand", "remove_member Bo", "invalid command name \"remove_member\""}),
    [](const ::testing::TestParamInfo<DAMAGE>& info) { return std::string(info.param.name); });

// A name an older client wrote with a raw line end inside braces spans two lines: it is one
// command, read whole, and nothing is damaged.
TEST_F(PlayerFiles, ANameSpanningLinesInBracesIsOneCommand) {
  Write("../list.tcl", "add_member {Or\nla} 1\nadd_member Cara 2\n");
  EXPECT_EQ(KV_ReadPlayerList(interp_, "../list.tcl", "LIST FAILED: "), PlayerFileRead::Read);
  EXPECT_EQ(members, (std::vector<std::string>{"Or\nla", "Cara"}));
  EXPECT_TRUE(told.empty());
}

// No file: nothing failed and nothing is told; the first save makes it.
TEST_F(PlayerFiles, AMissingListIsNoFault) {
  EXPECT_EQ(KV_ReadPlayerList(interp_, "../list.tcl", "LIST FAILED: "), PlayerFileRead::Missing);
  EXPECT_TRUE(told.empty());
  ASSERT_TRUE(KV_SavePlayerFile("../list.tcl", "add_member Cara 2\n"));
  EXPECT_EQ(Read("../list.tcl"), "add_member Cara 2\n");
}

// A folder in the list's place (what stops even root from reading): the list starts empty, the
// player is told once which file and why, and the save at the end leaves the folder and what it
// holds as they are.
TEST_F(PlayerFiles, AListThatCannotBeReadIsLeftAsItIs) {
  fs::create_directory(folder_.Path("../list.tcl"));
  Write("../list.tcl/inside", "kept");
  EXPECT_EQ(KV_ReadPlayerList(interp_, "../list.tcl", "LIST FAILED: "), PlayerFileRead::Unreadable);
  EXPECT_TRUE(members.empty());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "../list.tcl cannot be read (Is a directory):\nit is left as it is, and what changes in it in "
                     "this run is not kept.");
  EXPECT_FALSE(KV_SavePlayerFile("../list.tcl", "add_member Cara 2\n"));
  // Read again (the game screen started anew), it is not told again.
  EXPECT_EQ(KV_ReadPlayerList(interp_, "../list.tcl", "LIST FAILED: "), PlayerFileRead::Unreadable);
  EXPECT_EQ(told.size(), 1u) << "told once";
  EXPECT_TRUE(fs::is_directory(folder_.Path("../list.tcl")));
  EXPECT_EQ(Read("../list.tcl/inside"), "kept");
}

// A file read whole (a settings file) looked at before it is read: a folder in its place is told
// once however often it is looked at, and no save writes over it; once a file that reads stands
// there, or none, it is looked at as any other and the save writes it.
TEST_F(PlayerFiles, AFileReadWholeThatCannotBeReadIsToldOnceAndSavedOnlyOnceItReads) {
  fs::create_directory(folder_.Path("../whole.tcl"));
  Write("../whole.tcl/inside", "kept");
  test_support::LogCapture log;
  EXPECT_EQ(KV_LookAtPlayerFile("..\\whole.tcl", "WHOLE: "), PlayerFileRead::Unreadable);
  EXPECT_EQ(KV_LookAtPlayerFile("..\\whole.tcl", "WHOLE: "), PlayerFileRead::Unreadable);
  EXPECT_TRUE(log.Contains("WHOLE: cannot read ../whole.tcl (Is a directory)"));
  EXPECT_EQ(told, (std::vector<std::string>{"../whole.tcl cannot be read (Is a directory):\nit is left as it is, and "
                                            "what changes in it in this run is not kept."}));
  EXPECT_FALSE(KV_SavePlayerFile("..\\whole.tcl", "set a 1\n"));
  EXPECT_EQ(Read("../whole.tcl/inside"), "kept");
  EXPECT_EQ(told.size(), 1u) << "the skipped save is not told again";

  fs::remove_all(folder_.Path("../whole.tcl"));
  Write("../whole.tcl", "set a 0\n");
  EXPECT_EQ(KV_LookAtPlayerFile("..\\whole.tcl", "WHOLE: "), PlayerFileRead::Read);
  EXPECT_TRUE(KV_SavePlayerFile("..\\whole.tcl", "set a 1\n"));
  EXPECT_EQ(Read("../whole.tcl"), "set a 1\n");
  fs::remove(folder_.Path("../whole.tcl"));
  EXPECT_EQ(KV_LookAtPlayerFile("..\\whole.tcl", "WHOLE: "), PlayerFileRead::Missing);
  EXPECT_EQ(told.size(), 1u);
  // Found so again, it is told again.
  fs::create_directory(folder_.Path("../whole.tcl"));
  EXPECT_EQ(KV_LookAtPlayerFile("..\\whole.tcl", "WHOLE: "), PlayerFileRead::Unreadable);
  EXPECT_EQ(told.size(), 2u);
  fs::remove(folder_.Path("../whole.tcl"));
  EXPECT_EQ(KV_LookAtPlayerFile("..\\whole.tcl", "WHOLE: "), PlayerFileRead::Missing);
}

// A save that fails (here a folder where its temporary file goes) leaves the old file byte for byte
// and is told once, naming the file and why; after a save that succeeds, the next failure is told
// again.
TEST_F(PlayerFiles, AFailedSaveIsToldOnceAndLeavesTheOldFile) {
  Write("../keys.tcl", "old keys\r\n");
  const fs::path blocker = folder_.Path("../keys.tcl.tmp." + std::to_string(getpid()));
  fs::create_directory(blocker);
  test_support::LogCapture log;
  EXPECT_FALSE(KV_SavePlayerFile("..\\keys.tcl", "new keys\r\n"));
  EXPECT_FALSE(KV_SavePlayerFile("..\\keys.tcl", "newer keys\r\n"));
  EXPECT_EQ(Read("../keys.tcl"), "old keys\r\n");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "../keys.tcl was not saved (Is a directory):\nthe file keeps what it held before.");
  EXPECT_TRUE(log.Contains("PLAYER FILES: ../keys.tcl was not saved (Is a directory): the file keeps"));
  EXPECT_TRUE(log.Contains("PLAYER FILES: ../keys.tcl was not saved (Is a directory)\n")) << "the second, logged";

  fs::remove(blocker);
  EXPECT_TRUE(KV_SavePlayerFile("..\\keys.tcl", "new keys\r\n"));
  EXPECT_EQ(Read("../keys.tcl"), "new keys\r\n");
  fs::create_directory(blocker);
  EXPECT_FALSE(KV_SavePlayerFile("..\\keys.tcl", "newer keys\r\n"));
  EXPECT_EQ(told.size(), 2u);
  EXPECT_EQ(Read("../keys.tcl"), "new keys\r\n");
}

}  // namespace

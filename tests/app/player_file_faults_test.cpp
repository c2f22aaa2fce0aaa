// The player's files under faults made for real in the real client (headless, in the scripted
// world): a file that cannot be read (a folder in its place, or a library preloaded into the client
// refusing to open it, which stops root as well), one damaged line, a write or a flush that fails
// (the same library), a full file system (a small tmpfs, where the test may mount one), a file kept
// as a symbolic link, a temporary left by a client killed while it saved, two clients on one game
// folder. Each run ends as a player ends it, and the player's files are compared byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/headless_client.h"

namespace {

namespace fs = std::filesystem;
using test_support::WIRE;
using test_support::WIRE_ID;

// A common area: one signal ends the client at once, with the common area's lock.
const WIRE_ID kCommonArea{8, 300, 1};

// The files an earlier run left, in the forms the client writes them.
const std::string kBuddies = " #shout list for playerann\r\nadd_shoutlist_member Orla 1 5 2 \r\n";
const std::string kMarks = "add_campmark 2613 2613 bob 1\n";
const std::string kRegistry = "[HKEY_LOCAL_MACHINE\\Software\\Halvorn\\Korvan]\n\"CurrentTutorial\"=dword:00000003\n"
                              "\"IsANewbieOn\"=dword:00000000\n\"NewbieHelpOn\"=\"0\"\n\n";

class PlayerFileFaults : public app_test::HeadlessClient {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HeadlessClient::SetUp());
    fs::create_directories(root_ / "home");
    Write(root_ / "shoutlist.tcl", kBuddies);
    Write(root_ / "annmarks.tcl", kMarks);
    Write(root_ / "home" / "registry", kRegistry);
  }

  // The client's environment with the fault library preloaded, failing `fault` ("write:ENOSPC")
  // on the file `name`. The sanitizer's runtime of the test build lets another library come first.
  static std::vector<std::string> Faulty(const std::string& name, const std::string& fault) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {"LD_PRELOAD=" + std::string(KORVAN_FILE_FAULTS), "KORVAN_FAULT_FILE=" + name, "KORVAN_FAULT=" + fault,
            "ASAN_OPTIONS=" + std::string(asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"};
  }

  // A run from the arrival to the end a signal asks for, with the client's exit status 0.
  void PlayAndEnd(const std::vector<std::string>& environment = {}) {
    ASSERT_NO_FATAL_FAILURE(Start(environment));
    ASSERT_NO_FATAL_FAILURE(Arrive(kCommonArea, 1));
    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    EXPECT_EQ(Wait(), 0) << Terminal() << Log();
    EXPECT_EQ(peer_.NextOfType("manager", 10), std::string(WIRE(10).U8(1))) << "logged out";
  }

  size_t CountInTerminal(const std::string& text) const {
    const std::string terminal = Terminal();
    size_t n = 0;
    for (size_t at = terminal.find(text); at != std::string::npos; at = terminal.find(text, at + 1)) ++n;
    return n;
  }

  // No temporary file is left beside the player's files.
  void ExpectNoTemporaries(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
  }
};

// A file that is there but cannot be read is left as it is, byte for byte, and the player is told
// once which file and why; the run plays on without it. Made unreadable for root too: a folder in
// the file's place, or the preloaded library refusing to open it (as a mode 0200 file, or one
// owned by another user after a run with sudo, refuses an ordinary player).
struct UNREADABLE {
  const char* name;
  const char* file;  // under the test's folder
  bool folder;       // a folder in its place, else refused by the library
  const char* told;
};
void PrintTo(const UNREADABLE& c, std::ostream* out) { *out << c.name; }
class UnreadableFile : public PlayerFileFaults, public ::testing::WithParamInterface<UNREADABLE> {};

TEST_P(UnreadableFile, IsLeftAsItIsAndToldOnce) {
  const fs::path file = root_ / GetParam().file;
  if (GetParam().folder) {
    fs::remove(file);
    fs::create_directories(file);
    Write(file / "kept", "the player's");
  }
  const std::string before = GetParam().folder ? std::string() : Read(file);
  ASSERT_NO_FATAL_FAILURE(
      PlayAndEnd(GetParam().folder ? std::vector<std::string>{} : Faulty(file.filename().string(), "read:EACCES")));
  std::string told = GetParam().told;
  const size_t home = told.find("HOME");
  if (home != std::string::npos) told.replace(home, 4, (root_ / "home").string());
  EXPECT_EQ(CountInTerminal("korvan: " + told), 1u) << Terminal();
  EXPECT_NE(Log().find("PLAYER FILES: " + told), std::string::npos) << Log();
  if (GetParam().folder) {
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(Read(file / "kept"), "the player's");
  } else {
    EXPECT_EQ(Read(file), before);
  }
  ExpectNoTemporaries(root_);
  ExpectNoTemporaries(root_ / "home");
}

INSTANTIATE_TEST_SUITE_P(
    EachFile, UnreadableFile,
    ::testing::Values(
        UNREADABLE{"BuddyListFolder", "shoutlist.tcl", true,
                   "../shoutlist.tcl cannot be read (Is a directory): it is left as it is"},
        UNREADABLE{"BuddyListRefused", "shoutlist.tcl", false,
                   "../shoutlist.tcl cannot be read (Permission denied): it is left as it is"},
        UNREADABLE{"CampMarksRefused", "annmarks.tcl", false,
                   "../annmarks.tcl cannot be read (Permission denied): it is left as it is"},
        UNREADABLE{"RegistryRefused", "home/registry", false,
                   "cannot read the settings file HOME/registry (Permission denied); it is kept as it is"},
        UNREADABLE{"RegistryFolder", "home/registry", true,
                   "cannot read the settings file HOME/registry (Is a directory); it is kept as it is"}),
    [](const ::testing::TestParamInfo<UNREADABLE>& info) { return std::string(info.param.name); });

// One damaged line in the buddy list and in the camp marks (a line cut short between two good
// ones): the entries after it are read too, the player is told of each file once, and the files
// are written back at the end with every entry and the damaged line as it stood, after them.
TEST_F(PlayerFileFaults, OneDamagedLineLosesNothingAfterIt) {
  Write(root_ / "shoutlist.tcl", kBuddies + "add_shoutlist_member {Cu\r\nadd_shoutlist_member Cara 1 6 2 \r\n");
  Write(root_ / "annmarks.tcl", kMarks + "add_campmark 2614 {bo\nadd_campmark 2615 2615 cy 2\n");
  ASSERT_NO_FATAL_FAILURE(PlayAndEnd());
  const std::string buddies = Read(root_ / "shoutlist.tcl");
  const std::string orla = "add_shoutlist_member Orla 1 5 2 \r\n", cara = "add_shoutlist_member Cara 1 6 2 \r\n";
  EXPECT_TRUE(buddies == " #shout list for playerann\r\n" + orla + cara + "add_shoutlist_member {Cu\r\n" ||
              buddies == " #shout list for playerann\r\n" + cara + orla + "add_shoutlist_member {Cu\r\n")
      << buddies;
  EXPECT_EQ(Read(root_ / "annmarks.tcl"), kMarks + "add_campmark 2615 2615 cy 2\nadd_campmark 2614 {bo\n");
  EXPECT_EQ(CountInTerminal("korvan: ../shoutlist.tcl: 1 line could not be read (line 3: a word is left open): "
                            "the other lines were read"),
            1u)
      << Terminal();
  EXPECT_EQ(CountInTerminal("korvan: ../annmarks.tcl: 1 line could not be read (line 2: a word is left open)"), 1u)
      << Terminal();
  EXPECT_NE(Log().find("SHOUTLIST SCRIPT FAILED: a word is left open (../shoutlist.tcl line 3)"), std::string::npos)
      << Log();
}

// A save that fails (a write refused as on a full disk, a flush failing as on a failing disk)
// leaves the old file byte for byte and no temporary beside it; the player is told which file and
// why, once, and the log has it.
struct FAILED_SAVE {
  const char* name;
  const char* file;
  const char* fault;
  const char* why;
};
void PrintTo(const FAILED_SAVE& c, std::ostream* out) { *out << c.name; }
class FailedSave : public PlayerFileFaults, public ::testing::WithParamInterface<FAILED_SAVE> {};

TEST_P(FailedSave, LeavesTheOldFileAndIsTold) {
  const std::map<std::string, std::string> before = {{"shoutlist.tcl", Read(root_ / "shoutlist.tcl")},
                                                     {"annmarks.tcl", Read(root_ / "annmarks.tcl")}};
  ASSERT_NO_FATAL_FAILURE(PlayAndEnd(Faulty(GetParam().file, GetParam().fault)));
  EXPECT_EQ(Read(root_ / GetParam().file), before.at(GetParam().file));
  const std::string told = std::string("../") + GetParam().file + " was not saved (" + GetParam().why +
                           "): the file keeps what it held before.";
  EXPECT_EQ(CountInTerminal("korvan: " + told), 1u) << Terminal();
  EXPECT_NE(Log().find("PLAYER FILES: " + told), std::string::npos) << Log();
  ExpectNoTemporaries(root_);
}

INSTANTIATE_TEST_SUITE_P(
    EachFault, FailedSave,
    ::testing::Values(FAILED_SAVE{"BuddyListWriteFull", "shoutlist.tcl", "write:ENOSPC", "No space left on device"},
                      FAILED_SAVE{"BuddyListFlushFails", "shoutlist.tcl", "fsync:EIO", "Input/output error"},
                      FAILED_SAVE{"CampMarksFlushFails", "annmarks.tcl", "fsync:EIO", "Input/output error"}),
    [](const ::testing::TestParamInfo<FAILED_SAVE>& info) { return std::string(info.param.name); });

// A full file system for real: the folder above the game folder (the player's files and home) is a
// small tmpfs, the game folder bound into it, filled up while the player plays. Every save at the
// end fails: every file keeps its bytes, and the player is told of each.
class FullDisk : public PlayerFileFaults {
 protected:
  void TearDown() override {
    if (!small_.empty()) {
      umount2((small_ / "game").c_str(), MNT_DETACH);
      umount2(small_.c_str(), MNT_DETACH);
      root_ = outer_;
    }
    PlayerFileFaults::TearDown();
  }
  fs::path outer_, small_;
};

TEST_F(FullDisk, EveryFileKeepsItsBytesAndEachIsTold) {
  const fs::path small = root_ / "small";
  fs::create_directories(small / "game");
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << std::strerror(errno)
                 << "): the test needs root with CAP_SYS_ADMIN; the write faults are shown through the preloaded "
                    "library instead";
  outer_ = root_;
  small_ = small;
  fs::create_directories(small / "game");
  fs::create_directories(small / "home");
  ASSERT_EQ(mount((root_ / "game").c_str(), (small / "game").c_str(), nullptr, MS_BIND, nullptr), 0)
      << std::strerror(errno);
  for (const char* file : {"Korvan.tcl", "shoutlist.tcl", "annmarks.tcl", "home/registry"})
    Write(small / file, Read(root_ / file));
  output_ = outer_ / "output.txt";
  root_ = small;
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Arrive(kCommonArea, 1));
  {
    std::ofstream filler(small / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_EQ(Wait(), 0) << Terminal() << Log();
  EXPECT_EQ(Read(small / "shoutlist.tcl"), kBuddies);
  EXPECT_EQ(Read(small / "annmarks.tcl"), kMarks);
  for (const char* file : {"shoutlist.tcl", "annmarks.tcl"})
    EXPECT_EQ(CountInTerminal(std::string("korvan: ../") + file + " was not saved (No space left on device)"), 1u)
        << Terminal();
  ExpectNoTemporaries(small);
}

// A player's file kept as a symbolic link has the file it leads to replaced, and stays a link; the
// temporary a client killed while saving left beside the marks is removed by the next save.
TEST_F(PlayerFileFaults, ALinkedFileHasItsTargetReplacedAndAStaleTemporaryGoes) {
  fs::create_directories(root_ / "kept");
  Write(root_ / "kept" / "buddies.tcl", "add_shoutlist_member Orla 1 5 2\n");
  fs::remove(root_ / "shoutlist.tcl");
  fs::create_symlink("kept/buddies.tcl", root_ / "shoutlist.tcl");
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const fs::path stale = root_ / ("annmarks.tcl.tmp." + std::to_string(gone));
  Write(stale, "add_campmark 26");
  ASSERT_NO_FATAL_FAILURE(PlayAndEnd());
  EXPECT_TRUE(fs::is_symlink(root_ / "shoutlist.tcl"));
  EXPECT_EQ(Read(root_ / "kept" / "buddies.tcl"), kBuddies);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ(Read(root_ / "annmarks.tcl"), kMarks);
}

// A second client started on the same game folder while the first plays adds its lines to the
// log; none of the first one's is lost, and it goes on writing there.
TEST_F(PlayerFileFaults, ASecondClientOnTheSameFolderKeepsTheFirstOnesLog) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Arrive(kCommonArea, 1));
  const std::string first = Log();
  test_support::ChildOptions child;
  child.argv = {(root_ / "game" / "korvan").string()};
  child.env = Environment();
  child.directory = root_.string();
  child.output = (root_ / "second.txt").string();
  const pid_t second = test_support::StartChild(child);
  ASSERT_GT(second, 0);
  const bool shared =
      WaitFor([this] { return Log(); }, "LOG: another client started from this folder writes this log too");
  // Its screens are up (it joins the lobby then) before it is ended as a player ends it.
  for (int waited = 0; waited < 60000 && CountInLog("Quellon: QLobbyInit failed.") < 2; waited += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(second, SIGTERM);
  const int second_status = test_support::WaitChild(second, 60000);
  ASSERT_TRUE(shared) << Log();
  EXPECT_EQ(second_status, 0) << Read(root_ / "second.txt");
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_EQ(Wait(), 0) << Terminal();
  const std::string log = Log();
  EXPECT_EQ(log.rfind(first, 0), 0u) << "the first client's lines are all there, first";
  EXPECT_EQ(CountInLog("SHUTDOWN: Destroying debug handler."), 2u) << log;
}

}  // namespace

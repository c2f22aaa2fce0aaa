// Ctrl+C (SIGINT) and SIGTERM from the terminal in the real client: a signal asks for the orderly
// shutdown once; where a camp's exit delay holds the shutdown back the terminal is told so, and a
// second signal ends the client through the same shutdown, logging out of the region.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "peer/game_data.h"
#include "peer/game_peer.h"
#include "support/child_process.h"
#include "support/game_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using test_support::AVATAR_DATA;
using test_support::WIRE;
using test_support::WIRE_ID;

// The game folder a player gets, copied from the build, with the built client (headless) and a
// log-in script for the scripted manager; the client's terminal output goes to a file.
class TerminalSignal : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::string(KORVAN_BINARY_DIR) + "/signal_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "home");
    ASSERT_GE(test_support::CopyBuiltGame(KORVAN_GAME_DIR, KORVAN_EXECUTABLE, root_ / "game"), 3);
    ASSERT_TRUE(peer_.Up()) << "the scripted game server did not start";
    Write(root_ / "Korvan.tcl", "proc Korvan {} {\n  player_set_username ann\n  player_set_password s3cret\n"
                                "  korvan_add_manager 127.0.0.1 " +
                                    std::to_string(peer_.manager_port) + "\n}\n");
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (!HasFailure()) fs::remove_all(root_);
  }

  static void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  static std::string Read(const fs::path& path) {
    std::stringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
  }
  std::string Log() const { return Read(root_ / "game" / "Korvan.log"); }
  std::string Terminal() const { return Read(root_ / "output.txt"); }

  void Start() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("KORVAN_HEADLESS=", 0) != 0 && entry.rfind("KORVAN_HOME=", 0) != 0) env.push_back(entry);
    }
    env.push_back("KORVAN_HEADLESS=1");
    env.push_back("KORVAN_HOME=" + (root_ / "home").string());
    test_support::ChildOptions child;
    child.argv = {(root_ / "game" / "korvan").string()};
    child.env = env;
    child.directory = root_.string();
    child.output = (root_ / "output.txt").string();
    pid_ = test_support::StartChild(child);
    ASSERT_GT(pid_, 0);
  }

  // Waits until `text` is in what `read` answers; false when the client ended or time ran out.
  template <typename Read>
  bool WaitFor(Read read, const std::string& text, int limit_ms = 60000) {
    for (int waited = 0; waited < limit_ms; waited += 20) {
      if (read().find(text) != std::string::npos) return true;
      if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) {
        pid_ = -1;
        return read().find(text) != std::string::npos;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // The client's exit status once it ended (-1 when killed by a signal or still running).
  int Wait() {
    const int status = test_support::WaitChild(pid_, 60000);
    if (status != -1 || waitpid(pid_, nullptr, WNOHANG) != 0) pid_ = -1;
    return status;
  }
  size_t CountInLog(const std::string& text) const {
    const std::string log = Log();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
    return n;
  }

  // Logs in, is handed over to the region server and arrives in the region (the camp's lock as
  // its data says).
  void Arrive(const WIRE_ID& region, uint8_t locked) {
    const WIRE_ID player{1, 42}, ticket{0x012, 0x456789AB, 3};
    ASSERT_TRUE(peer_.Accept("manager")) << Log();
    ASSERT_EQ(peer_.Expect("manager", 30000), std::string(1, '\x03'));
    ASSERT_FALSE(peer_.Expect("manager", 30000).empty()) << "the log-in";
    ASSERT_TRUE(peer_.SendMessage("manager", WIRE(32).Id(player).Id(ticket).U16(peer_.region_port).U32(0x7F000001)
                                                 .U32(1000).U32(5000).U32(0).U32(0)));
    ASSERT_TRUE(peer_.Accept("region")) << Log();
    ASSERT_EQ(peer_.Expect("region", 30000), std::string(1, '\x05'));
    ASSERT_EQ(peer_.Expect("region", 30000), std::string(WIRE().Id(ticket)));
    ASSERT_TRUE(peer_.SendMessage("manager", WIRE(41).Id(region)));
    ASSERT_EQ(peer_.Expect("region", 30000), std::string(WIRE(31).Id(player))) << Log();
    test_support::REGION_DATA camp;
    camp.owner = WIRE_ID{1, 77};
    camp.locked = locked;
    camp.objects = {player};
    AVATAR_DATA ann;
    ann.base.container = ann.in_region = region;
    ann.home_region = WIRE_ID{8, 99};
    ann.name = "ann";
    ASSERT_TRUE(peer_.SendMessage("region", test_support::DataTree(region, camp.Bytes(), {{player, ann.Bytes()}}, {}, 0)));
    ASSERT_TRUE(WaitFor([this] { return Log(); }, "ARRIVED IN REGION ")) << Log();
  }

  test_support::GamePeer peer_;
  fs::path root_;
  pid_t pid_ = -1;
  int status_ = 0;
};

const char kHeldBack[] = "External camp exit delay: try again in 10 seconds; interrupt again to quit now";

// In someone else's camp the first Ctrl+C is held back by the exit delay and the terminal says
// so; the client goes on. A second signal (here SIGTERM) ends it at once through the orderly
// shutdown: it logs out with the lock the camp's data gave, and exits 0.
TEST_F(TerminalSignal, InACampTheFirstSignalIsHeldBackAndTheSecondEndsTheClient) {
  Start();
  const WIRE_ID camp{8, 250, 0};
  ASSERT_NO_FATAL_FAILURE(Arrive(camp, 0));

  ASSERT_EQ(kill(pid_, SIGINT), 0);
  ASSERT_TRUE(WaitFor([this] { return Terminal(); }, kHeldBack)) << Terminal() << Log();
  EXPECT_EQ(CountInLog("Dispatcher Exiting."), 0u) << "the first signal did not end the client";

  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_EQ(Wait(), 0) << Terminal() << Log();
  EXPECT_EQ(peer_.NextOfType("manager", 10), std::string(WIRE(10).U8(0))) << "the camp's own lock";
  EXPECT_EQ(CountInLog("MAIN: second interrupt from the terminal; shutting down"), 1u) << Log();
  EXPECT_EQ(CountInLog("LOGGING OUT OF REGION..."), 1u) << Log();
  EXPECT_EQ(CountInLog("SHUTDOWN: Destroying debug handler."), 1u) << Log();
  EXPECT_EQ(Terminal().find(kHeldBack), Terminal().rfind(kHeldBack)) << "told once\n" << Terminal();
}

// A second signal within the exit delay's window, 10 to 30 seconds after the first, ends the
// client as the window's close would then: with the camp locked. The same for Ctrl+C and SIGTERM.
class SecondSignalInTheWindow : public TerminalSignal, public ::testing::WithParamInterface<int> {};

TEST_P(SecondSignalInTheWindow, LogsOutWithTheCampLocked) {
  Start();
  ASSERT_NO_FATAL_FAILURE(Arrive(WIRE_ID{8, 250, 0}, 0));
  ASSERT_EQ(kill(pid_, GetParam()), 0);
  ASSERT_TRUE(WaitFor([this] { return Terminal(); }, kHeldBack)) << Terminal() << Log();
  // The client opened the window before it told the terminal: ten seconds from now are ten of its
  // own at least.
  std::this_thread::sleep_for(std::chrono::milliseconds(10500));
  EXPECT_EQ(CountInLog("Dispatcher Exiting."), 0u) << "the first signal did not end the client";
  ASSERT_EQ(kill(pid_, GetParam()), 0);
  EXPECT_EQ(Wait(), 0) << Terminal() << Log();
  EXPECT_EQ(peer_.NextOfType("manager", 10), std::string(WIRE(10).U8(1))) << "the camp locked by the delay";
  EXPECT_EQ(CountInLog("LOGGING OUT OF REGION..."), 1u) << Log();
  EXPECT_EQ(CountInLog("SHUTDOWN: Destroying debug handler."), 1u) << Log();
}

INSTANTIATE_TEST_SUITE_P(InterruptAndTermination, SecondSignalInTheWindow, ::testing::Values(SIGINT, SIGTERM));

// Outside a camp nothing holds the shutdown back: one signal of either kind ends the client, and
// the terminal is told nothing about a delay.
class OneTerminalSignal : public TerminalSignal, public ::testing::WithParamInterface<int> {};

TEST_P(OneTerminalSignal, OutsideACampEndsTheClient) {
  Start();
  ASSERT_NO_FATAL_FAILURE(Arrive(WIRE_ID{8, 300, 1}, 1));
  ASSERT_EQ(kill(pid_, GetParam()), 0);
  EXPECT_EQ(Wait(), 0) << Terminal() << Log();
  EXPECT_EQ(peer_.NextOfType("manager", 10), std::string(WIRE(10).U8(1))) << "the common area's lock";
  EXPECT_EQ(Terminal().find("exit delay"), std::string::npos) << Terminal();
  EXPECT_EQ(CountInLog("SHUTDOWN: Destroying debug handler."), 1u) << Log();
}

INSTANTIATE_TEST_SUITE_P(InterruptAndTermination, OneTerminalSignal, ::testing::Values(SIGINT, SIGTERM));

// The camp numbers of the exit delay: in a camp numbered below 999,999 the first signal is held
// back (and the second ends the client); in one numbered 999,999 the first ends it at once, as in
// a common area.
struct CampNumber {
  uint32_t number;
  bool held;
};
class CampNumberSignal : public TerminalSignal, public ::testing::WithParamInterface<CampNumber> {};

TEST_P(CampNumberSignal, TheFirstSignalIsHeldBackOnlyInACampNumberedBelow999999) {
  Start();
  ASSERT_NO_FATAL_FAILURE(Arrive(WIRE_ID{8, GetParam().number, 0}, 0));
  ASSERT_EQ(kill(pid_, SIGINT), 0);
  if (GetParam().held) {
    ASSERT_TRUE(WaitFor([this] { return Terminal(); }, kHeldBack)) << Terminal() << Log();
    ASSERT_EQ(kill(pid_, SIGTERM), 0);
  }
  EXPECT_EQ(Wait(), 0) << Terminal() << Log();
  EXPECT_EQ(Terminal().find("exit delay") != std::string::npos, GetParam().held) << Terminal();
  EXPECT_EQ(CountInLog("SHUTDOWN: Destroying debug handler."), 1u) << Log();
}

INSTANTIATE_TEST_SUITE_P(LastCampNumbers, CampNumberSignal,
                         ::testing::Values(CampNumber{999998, true}, CampNumber{999999, false}),
                         [](const ::testing::TestParamInfo<CampNumber>& info) {
                           return "Camp" + std::to_string(info.param.number);
                         });

}  // namespace

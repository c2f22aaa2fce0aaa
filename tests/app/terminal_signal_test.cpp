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

#include "app/headless_client.h"
#include "peer/game_data.h"
#include "peer/game_peer.h"

namespace {

namespace fs = std::filesystem;
using test_support::WIRE;
using test_support::WIRE_ID;

class TerminalSignal : public app_test::HeadlessClient {};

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

INSTANTIATE_TEST_SUITE_P(InterruptTerminationAndHangUp, OneTerminalSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

// The terminal that started the client closes (SIGHUP): in someone else's camp nobody is left to
// send a second signal, so the one hang-up ends the client at once through the orderly shutdown:
// it logs out with the camp's own lock, saves the player's files (the buddy list and the camp
// marks, first written by this run) and exits 0.
TEST_F(TerminalSignal, InACampAHangUpEndsTheClientInOrder) {
  Start();
  ASSERT_NO_FATAL_FAILURE(Arrive(WIRE_ID{8, 250, 0}, 0));
  ASSERT_FALSE(fs::exists(root_ / "shoutlist.tcl"));
  ASSERT_EQ(kill(pid_, SIGHUP), 0);
  EXPECT_EQ(Wait(), 0) << Terminal() << Log();
  EXPECT_EQ(peer_.NextOfType("manager", 10), std::string(WIRE(10).U8(0))) << "the camp's own lock";
  EXPECT_EQ(CountInLog("MAIN: the terminal hung up; shutting down"), 1u) << Log();
  EXPECT_EQ(CountInLog("LOGGING OUT OF REGION..."), 1u) << Log();
  EXPECT_EQ(CountInLog("SHUTDOWN: Destroying debug handler."), 1u) << Log();
  EXPECT_EQ(Terminal().find("exit delay"), std::string::npos) << Terminal();
  EXPECT_EQ(Read(root_ / "shoutlist.tcl"), " #shout list for playerann\r\n");
  EXPECT_TRUE(fs::exists(root_ / "annmarks.tcl"));
}

// At the loading splash, while the log-in waits for the manager's answer, one signal of any kind
// ends the client in order.
class SignalAtTheSplash : public TerminalSignal, public ::testing::WithParamInterface<int> {};

TEST_P(SignalAtTheSplash, EndsTheClientInOrder) {
  Start();
  ASSERT_TRUE(peer_.Accept("manager")) << Log();
  ASSERT_EQ(peer_.Expect("manager", 30000), std::string(1, '\x03'));
  ASSERT_EQ(kill(pid_, GetParam()), 0);
  EXPECT_EQ(Wait(), 0) << Terminal() << Log();
  EXPECT_EQ(CountInLog("SHUTDOWN: Destroying debug handler."), 1u) << Log();
}

INSTANTIATE_TEST_SUITE_P(TerminationAndHangUp, SignalAtTheSplash, ::testing::Values(SIGTERM, SIGHUP));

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

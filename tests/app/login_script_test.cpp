// The log-in as a new player sets it up: the shipped ../Korvan.tcl names no server, and a script
// of the player's own, named on the command line, gives the account and the manager's address.
// The real client (headless) logs in to the scripted manager with it; the manager refuses the
// log-in, or welcomes it naming no server: the reason is logged and told on the terminal, and the
// client ends by itself, cleanly, with status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/scripted_client_game.h"
#include "peer/game_data.h"

namespace {

namespace fs = std::filesystem;

class LogInScript : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("login_script_test_")); }

  // The manager's `message` ends the run as a failed one: the client ends by itself in order, with
  // status 1, the log holding `logged`, and standard error the line `told`.
  void EndsAsAFailedRun(const std::string& message, const std::string& logged, const std::string& told) {
    ASSERT_TRUE(world_.peer.SendMessage("manager", message));
    EXPECT_EQ(Ended(90000), 1) << Read(root_ / "output.txt") << Log();
    EXPECT_NE(Log().find(logged), std::string::npos) << Log();
    EXPECT_NE(Log().find("Dispatcher Exiting."), std::string::npos) << Log();
    const std::string output = Read(root_ / "output.txt");
    EXPECT_NE(output.find("korvan: " + told + "\n"), std::string::npos) << output;
  }
};

TEST_F(LogInScript, AScriptOnTheCommandLineLogsInAndARefusalEndsTheClient) {
  // The game folder as the build lays it out: the shipped Korvan.tcl beside it, naming no server.
  ASSERT_TRUE(fs::is_regular_file(root_ / "Korvan.tcl"));
  EXPECT_EQ(Read(root_ / "Korvan.tcl"), Read(fs::path(KORVAN_GAME_DIR).parent_path() / "Korvan.tcl"));
  ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
  const fs::path login = root_ / "elsewhere" / "login.tcl";
  Write(login, "player_set_username ann\nplayer_set_password s3cret\nkorvan_add_manager 127.0.0.1 " +
                   std::to_string(world_.peer.manager_port) + "\n");
  ASSERT_NO_FATAL_FAILURE(StartClientProcess({"KORVAN_HEADLESS=1"}, {}, {login.string()}));
  ASSERT_NO_FATAL_FAILURE(LogIn());

  // The manager refuses: the reason shows on the splash for two seconds, then the client ends in
  // order, with the status of a run that failed.
  EndsAsAFailedRun(test_support::WIRE(2).Str("no such player"), "Login Failed: no such player",
                   "Login Failed: no such player (the manager refused the log-in); the client ends");
}

// A manager whose welcome names no server leaves nothing to play on: "No Servers Detected" ends
// the client five seconds later, in order, with the status of a run that failed, and says so on
// the terminal.
TEST_F(LogInScript, AWelcomeNamingNoServerEndsTheClientWithTheStatusOfAFailedRun) {
  ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
  Write(root_ / "Korvan.tcl", world_.LogInScript());
  ASSERT_NO_FATAL_FAILURE(StartClientProcess({"KORVAN_HEADLESS=1"}));
  ASSERT_NO_FATAL_FAILURE(LogIn());
  EndsAsAFailedRun(test_support::WIRE(245), "No Servers Detected!!!!!!!!!",
                   "No Servers Detected: the manager's welcome named no server; the client ends");
}

// The manager named by a host name that resolves (localhost) is logged in to; one whose name does
// not resolve is named in the log and left out of the managers: 0.0.0.0 is nobody's address.
TEST_F(LogInScript, AManagersNameIsLookedUpAndOneThatDoesNotResolveIsLeftOut) {
  ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
  const fs::path login = root_ / "elsewhere" / "login.tcl";
  Write(login, "player_set_username ann\nplayer_set_password s3cret\nkorvan_add_manager manager.invalid 7000\n"
               "korvan_add_manager localhost " +
                   std::to_string(world_.peer.manager_port) + "\n");
  ASSERT_NO_FATAL_FAILURE(StartClientProcess({"KORVAN_HEADLESS=1"}, {}, {login.string()}));
  ASSERT_NO_FATAL_FAILURE(LogIn());
  EXPECT_NE(Log().find("MANAGER ADDRESS NOT RESOLVED: manager.invalid PORT: 7000 (left out of the managers)"),
            std::string::npos)
      << Log();
  EXPECT_NE(Log().find("ADDED MANAGER ADDRESS: TCPIP ADDR: 127.0.0.1 PORT: " + std::to_string(world_.peer.manager_port)),
            std::string::npos)
      << Log();
  EXPECT_EQ(Log().find("0.0.0.0"), std::string::npos) << Log();
}

}  // namespace

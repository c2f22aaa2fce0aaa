#pragma once
// The game folder a player gets, copied from the build, with the built client run headless from the
// folder above it, its home there too, the scripted game server and a log-in script for it; the
// client's terminal output goes to a file. The log-in and the arrival in a region, the client's
// log and its end.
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
#include <system_error>
#include <thread>
#include <vector>

#include "peer/game_data.h"
#include "peer/game_peer.h"
#include "support/child_process.h"
#include "support/game_folder.h"

extern char** environ;

namespace app_test {

namespace fs = std::filesystem;
using test_support::AVATAR_DATA;
using test_support::WIRE;
using test_support::WIRE_ID;

class HeadlessClient : public ::testing::Test {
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
    if (!HasFailure()) {
      std::error_code ignored;
      fs::remove_all(root_, ignored);
    }
  }

  static void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  static std::string Read(const fs::path& path) {
    std::stringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
  }
  std::string Log() const { return Read(root_ / "game" / "Korvan.log"); }
  std::string Terminal() const { return Read(output_.empty() ? root_ / "output.txt" : output_); }

  // The client's environment: the test's own, headless, with its home in the test's folder; the
  // `more` entries (NAME=value) in place of the test's own of those names.
  std::vector<std::string> Environment(const std::vector<std::string>& more = {}) const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool replaced = entry.rfind("KORVAN_HEADLESS=", 0) == 0 || entry.rfind("KORVAN_HOME=", 0) == 0;
      for (const std::string& m : more) replaced = replaced || entry.rfind(m.substr(0, m.find('=') + 1), 0) == 0;
      if (!replaced) env.push_back(entry);
    }
    env.push_back("KORVAN_HEADLESS=1");
    env.push_back("KORVAN_HOME=" + (root_ / "home").string());
    env.insert(env.end(), more.begin(), more.end());
    return env;
  }
  // Starts the client in the Environment of `more`.
  void Start(const std::vector<std::string>& more = {}) {
    test_support::ChildOptions child;
    child.argv = {(root_ / "game" / "korvan").string()};
    child.env = Environment(more);
    child.directory = root_.string();
    child.output = output_.empty() ? (root_ / "output.txt").string() : output_.string();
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
  fs::path output_;  // where the client's terminal output goes, when not root_/output.txt
  pid_t pid_ = -1;
  int status_ = 0;
};

}  // namespace app_test

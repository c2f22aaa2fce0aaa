/*
 * Checks how client shutdown behaves when a step throws, and how the timed log file stamps its
 * lines. The first test drives single guarded steps and reads the captured log. The second runs
 * the whole exit through a debug handler that throws on one chosen line, then compares the log
 * with the shared list of expected lines. The last writes through the file handler and matches the
 * file's full text. The latter two install a global debug handler and clear it before checking
 * results.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "korvan_client/app/main.h"
#include "korvan_client/app/timed_debug_file_handler.h"
#include "shared_kernel/kernel.h"
#include "support/log_capture.h"
#include "support/shutdown_lines.h"

namespace {

TEST(ShutdownSteps, AnExceptionInAGuardedStepIsLoggedAndTheNextStepRuns) {
  test_support::LogCapture log;
  std::vector<std::string> ran;
  KV_ShutdownStep("FIRST()", [&] {
    ran.push_back("first");
    throw KERNEL_DEBUG_STREAM("somewhere(1) : EXCEPTION: broken\n");
  });
  KV_ShutdownStep("SECOND()", [&] {
    ran.push_back("second");
    throw std::runtime_error("not a log line");
  });
  KV_ShutdownStep("THIRD()", [&] { ran.push_back("third"); });
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third"}));
  auto lines = log.Lines();
  // Three start lines plus one caught line for each of the two throwing steps make five; the
  // assert also protects the indexing below.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[0].find("SHUTDOWN: FIRST()\n"), std::string::npos);
  // The thrown text ended in a newline, yet the suffix follows on the same line: the step drops
  // that newline before appending.
  EXPECT_EQ(lines[1], "somewhere(1) : EXCEPTION: broken - EXCEPTION CAUGHT IN EXIT CODE: FIRST()\n");
  EXPECT_NE(lines[2].find("SHUTDOWN: SECOND()\n"), std::string::npos);
  EXPECT_NE(lines[3].find(" : UNKNOWN EXCEPTION CAUGHT IN EXIT CODE: SECOND()\n"), std::string::npos);
  EXPECT_NE(lines[4].find("SHUTDOWN: THIRD()\n"), std::string::npos);
}

// Keeps every line; the latency handler's stop line throws, as a failing shutdown step would.
class ThrowingSink : public DEBUG_HANDLER {
 public:
  explicit ThrowingSink(std::vector<std::string>* lines) : lines_(lines) {}
  void Write(const KERNEL_DEBUG_STREAM& line) override {
    // Stored before the throw, so the line that triggers the failure is still in the list.
    lines_->push_back(line.text);
    if (line.text.find("LATENCY: Stopping timer handler.") != std::string::npos)
      throw KERNEL_DEBUG_STREAM("latency(7) : EXCEPTION: stuck");
  }

 private:
  std::vector<std::string>* lines_;
};

TEST(CleanExit, AFailingStepIsLoggedAndTheLaterStepsRunInOrder) {
  KERNEL::Init();  // the shutdown's own release ends this start
  std::vector<std::string> lines;
  KERNEL::SetDebugHandler(new ThrowingSink(&lines));
  KV_CleanExit();
  // The sink writes through a raw pointer to the local `lines`, so it must be detached before that
  // vector goes away.
  KERNEL::SetDebugHandler(nullptr);
  EXPECT_EQ(KERNEL::GetStartCount(), 0);
  // The step that failed logs its own line and the caught one; every later step still runs.
  std::vector<std::string> expected = test_support::CleanExitLines();
  auto failed = std::find(expected.begin(), expected.end(), "SHUTDOWN: LATENCY_StopHandler()");
  // Without this stop, a missing entry would make `failed + 1` below step past the end.
  ASSERT_NE(failed, expected.end());
  expected.insert(failed + 1, {"LATENCY: Stopping timer handler.",
                               "latency(7) : EXCEPTION: stuck - EXCEPTION CAUGHT IN EXIT CODE: LATENCY_StopHandler()"});
  // The display's release logs its own steps (a display never acquired fails to end the engine).
  std::erase_if(lines, [](const std::string& line) { return line.find("src/korvan_scene/") == 0; });
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string& line = lines[i];
    const std::string ending = expected[i] + "\n";
    // Only endings are compared, so any prefix is accepted; the size test comes first because the
    // unsigned subtraction would wrap on a shorter line.
    EXPECT_TRUE(line.size() >= ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0)
        << i << ": " << line;
  }
}

TEST(TimedLog, EveryLineStartsWithTheCtimeDate) {
  // The process id keeps test processes running at the same time from sharing a file.
  const std::string path = std::string(KORVAN_BINARY_DIR) + "/timed_log_test_" + std::to_string(getpid()) + ".log";
  { std::ofstream(path) << "old contents\n"; }
  KERNEL::SetDebugHandler(new TIMED_DEBUG_FILE_HANDLER(path.c_str(), "w"));
  KERNEL::DebugWrite(KERNEL_DEBUG_STREAM("here(1) : first\n"));
  KERNEL::DebugWrite(KERNEL_DEBUG_STREAM("here(2) : second\n"));
  KERNEL::SetDebugHandler(nullptr);
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  std::filesystem::remove(path);
  // The day is padded with a space, as in " 5" or "15", and the whole file must match, so leftover
  // old contents would fail.
  const std::regex expected(
      "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}: here\\(1\\) : first\n"
      "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}: here\\(2\\) : second\n");
  EXPECT_TRUE(std::regex_match(text.str(), expected)) << text.str();  // emptied at creation
}

}  // namespace

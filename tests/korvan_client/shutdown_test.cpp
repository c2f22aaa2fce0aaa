/*
 * Checks the two things the client's exit and log depend on: guarded shutdown steps and the dated
 * debug file. KV_ShutdownStep logs a step's name, runs it and turns an exception into a log line,
 * so control always reaches the next step. The timed handler is installed in the kernel, written
 * through DebugWrite, taken off again and its file read back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "korvan_client/main.h"
#include "korvan_client/timed_debug_file_handler.h"
#include "shared_kernel/kernel.h"
#include "support/log_capture.h"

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
  // Three announcements plus one line for each of the two steps that throw.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[0].find("SHUTDOWN: FIRST()\n"), std::string::npos);
  // The thrown text ends in a newline, which has to be cut before the suffix is added, or the
  // entry would break in two.
  EXPECT_EQ(lines[1], "somewhere(1) : EXCEPTION: broken - EXCEPTION CAUGHT IN EXIT CODE: FIRST()\n");
  EXPECT_NE(lines[2].find("SHUTDOWN: SECOND()\n"), std::string::npos);
  EXPECT_NE(lines[3].find(" : UNKNOWN EXCEPTION CAUGHT IN EXIT CODE: SECOND()\n"), std::string::npos);
  EXPECT_NE(lines[4].find("SHUTDOWN: THIRD()\n"), std::string::npos);
}

TEST(TimedLog, EveryLineStartsWithTheCtimeDate) {
  const std::string path = std::string(KORVAN_BINARY_DIR) + "/timed_log_test_" + std::to_string(getpid()) + ".log";
  { std::ofstream(path) << "old contents\n"; }
  KERNEL::SetDebugHandler(new TIMED_DEBUG_FILE_HANDLER(path.c_str(), "w"));
  KERNEL::DebugWrite(KERNEL_DEBUG_STREAM("here(1) : first\n"));
  KERNEL::DebugWrite(KERNEL_DEBUG_STREAM("here(2) : second\n"));
  KERNEL::SetDebugHandler(nullptr);
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  std::filesystem::remove(path);
  // As in ctime, a one-digit day is padded with a space; ctime's closing newline must not appear
  // after the year.
  const std::regex expected(
      "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}: here\\(1\\) : first\n"
      "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}: here\\(2\\) : second\n");
  EXPECT_TRUE(std::regex_match(text.str(), expected)) << text.str();  // emptied at creation
}

}  // namespace

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/crash_handler.h"

namespace {

namespace fs = std::filesystem;

int ReportToLog(const platform::CrashInfo& info) {
  platform::crash_log_line("test(1) : ", "EXCEPTION: Exception handler called.  Starting stack trace:");
  platform::crash_log_line("test(2) : ", platform::crash_fault_reason(info));
  platform::crash_log_line("test(3) : ", platform::crash_register_string(info));
  platform::crash_log_line("");
  for (int i = 0; platform::crash_log_stack_frame(info, i, "test(4) : "); ++i) {
  }
  return 0;
}

[[gnu::noinline]] void Crash(volatile int* where) { *where = 7; }

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CrashHandler, AFatalSignalWritesItsReportToTheLogAndStillEndsTheProcess) {
  // The death test's child runs this body again in a new process: the name must not depend on it.
  const std::string log = std::string(KORVAN_BINARY_DIR) + "/crash_handler_test.log";
  fs::remove(log);
  std::ofstream(log) << "earlier line\n";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::install_crash_handler(&ReportToLog);
        platform::set_crash_log(log.c_str());
        Crash(reinterpret_cast<volatile int*>(16));
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  const std::string text = Read(log);
  fs::remove(log);
  EXPECT_EQ(text.rfind("earlier line\n", 0), 0u) << text;  // appended, not truncated
  // Each line starts with the date as ctime writes it, then ": ".
  const std::regex first(
      "\n[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}: test\\(1\\) : EXCEPTION: Exception handler called.  "
      "Starting stack trace:\n");
  EXPECT_TRUE(std::regex_search(text, first)) << text;
  EXPECT_NE(text.find(": test(2) : SIGSEGV (access violation), signal 11, code 1, address 0x0000000000000010\n"),
            std::string::npos)
      << text;
#if defined(__x86_64__)
  EXPECT_NE(text.find(": test(3) : RIP=0x"), std::string::npos) << text;
#endif
  EXPECT_NE(text.find(": test(4) : #0 "), std::string::npos) << text;
  EXPECT_NE(text.find(": test(4) : #3 "), std::string::npos) << text;  // a stack of some depth
}

// A static object of this program, made before the platform library's own (this file comes first in
// the link) and so ended after them: armed, its end crashes, as a fault in a static object's
// destructor does while the process ends.
struct CrashAtTheEnd {
  bool armed = false;
  ~CrashAtTheEnd() {
    if (armed) Crash(reinterpret_cast<volatile int*>(16));
  }
} g_crash_at_the_end;

TEST(CrashHandler, AFaultWhileTheProcessEndsIsReportedOnTheHandlersOwnStack) {
  const std::string log = std::string(KORVAN_BINARY_DIR) + "/crash_handler_end_test.log";
  fs::remove(log);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::install_crash_handler(&ReportToLog);
        platform::set_crash_log(log.c_str());
        g_crash_at_the_end.armed = true;
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  const std::string text = Read(log);
  fs::remove(log);
  EXPECT_NE(text.find(": test(2) : SIGSEGV (access violation), signal 11, code 1, address 0x0000000000000010\n"),
            std::string::npos)
      << text;
}

TEST(CrashHandler, TheDateMatchesTheCLibrary) {
  // The handler formats the date by hand; it must agree with ctime for the same second.
  const std::string log = (fs::temp_directory_path() / ("korvan_date_" + std::to_string(getpid()) + ".log")).string();
  fs::remove(log);
  ASSERT_TRUE(platform::set_crash_log(log.c_str()));
  time_t before = time(nullptr);
  platform::crash_log_line("x");
  time_t after = time(nullptr);
  platform::remove_crash_handler();
  const std::string text = Read(log);
  fs::remove(log);
  bool matched = false;
  for (time_t t = before; t <= after; ++t) {
    char buffer[64];
    ctime_r(&t, buffer);
    std::string expected = std::string(buffer, 24) + ": x\n";
    matched = matched || text == expected;
  }
  EXPECT_TRUE(matched) << text;
}

}  // namespace

/*
 * Checks the debug log from the KERNEL_LOG macro down to the place where lines end up. A line is
 * gathered in a KERNEL_DEBUG_STREAM, whose enabled flag and level decide whether
 * KERNEL::DebugWrite passes it on to the current handler. One group of tests reads the lines back
 * through LogCapture, the other through a DEBUG_FILE_HANDLER and a real file. Included categories
 * and the handler belong to the kernel and not to a test, so each fixture clears its own in
 * TearDown.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "shared_kernel/kernel.h"
#include "support/log_capture.h"

namespace {

const KERNEL_DEBUG_CATEGORY kNetwork("NETWORK");
const KERNEL_DEBUG_CATEGORY kHttp("URLIO::HTTP");

class Logging : public ::testing::Test {
 protected:
  // Excluding a category that is not included does no harm, so both can be dropped whichever test
  // ran.
  void TearDown() override {
    KERNEL::ExcludeDebugCategory("NETWORK");
    KERNEL::ExcludeDebugCategory("URLIO::HTTP");
  }
};

TEST_F(Logging, LineFormatHasPositionPrefixAndLineEnd) {
  test_support::LogCapture log;
  KERNEL_LOG("value " << 42 << " and " << -7);
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("logging_test.cpp("), std::string::npos);
  EXPECT_NE(lines[0].find(") : value 42 and -7\n"), std::string::npos);
  // The source path is relative to the source root: no build machine's folder in the log.
  EXPECT_EQ(lines[0].rfind("tests/shared_kernel/logging_test.cpp(", 0), 0u) << lines[0];
}

TEST_F(Logging, CategorisedLineNeedsAnIncludedCategory) {
  test_support::LogCapture log;
  KERNEL_LOG(kNetwork << "hidden");
  EXPECT_EQ(log.Count(), 0u);
  KERNEL::IncludeDebugCategory("NETWORK");
  KERNEL_LOG(kNetwork << "shown");
  EXPECT_TRUE(log.Contains("shown"));
  KERNEL::ExcludeDebugCategory("NETWORK");
  KERNEL::IncludeDebugCategory("URLIO::HTTP");
  // One included category is enough; NETWORK was excluded again just above.
  KERNEL_LOG(kNetwork << kHttp << "second category");  // only the second is included
  EXPECT_TRUE(log.Contains("second category"));
  KERNEL_LOG("plain line");  // no category: always written
  EXPECT_TRUE(log.Contains("plain line"));
  EXPECT_EQ(log.Count(), 3u);
}

TEST_F(Logging, CategoriesAreExactAndIncludedOnce) {
  test_support::LogCapture log;
  KERNEL::IncludeDebugCategory("network");
  EXPECT_FALSE(KERNEL::IsDebugCategoryIncluded("NETWORK"));
  KERNEL::ExcludeDebugCategory("network");
  KERNEL::IncludeDebugCategory("NETWORK");
  KERNEL::IncludeDebugCategory("NETWORK");
  // Inclusion is a set and not a counter: two includes are undone by this one exclude.
  KERNEL::ExcludeDebugCategory("NETWORK");
  EXPECT_FALSE(KERNEL::IsDebugCategoryIncluded("NETWORK"));
  EXPECT_TRUE(KERNEL::IsDebugCategoryIncluded(nullptr));
}

TEST_F(Logging, MergingStreams) {
  KERNEL_DEBUG_STREAM disabled;
  // NETWORK is not included, so the stream is disabled, yet it still collects its text for a later
  // merge.
  disabled << kNetwork << "inner";
  ASSERT_EQ(disabled.enabled, 0);
  disabled.level = 3;
  KERNEL_DEBUG_STREAM outer;
  outer << "outer " << disabled;
  EXPECT_EQ(outer.text, "outer inner");
  EXPECT_EQ(outer.enabled, 1);  // OR of the flags
  EXPECT_EQ(outer.level, 3);    // the inserted level is taken
  EXPECT_EQ(outer.category, 0);
}

TEST_F(Logging, DisabledOrLevelZeroOrNoSinkIsDropped) {
  // Has to come before LogCapture is created, while no handler is set.
  KERNEL::DebugWrite(KERNEL_DEBUG_STREAM("before any sink\n"));  // dropped without error
  test_support::LogCapture log;
  KERNEL_DEBUG_STREAM zero("level zero\n");
  zero.level = 0;
  KERNEL::DebugWrite(zero);
  KERNEL_DEBUG_STREAM off("disabled\n");
  off.enabled = 0;
  KERNEL::DebugWrite(off);
  EXPECT_EQ(log.Count(), 0u);
}

class FileHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep the directories of parallel runs and of different tests apart.
    dir_ = std::filesystem::temp_directory_path() / ("korvan_log_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "Korvan.log").string();
  }
  void TearDown() override {
    // The handler goes first, so no line is written to a path in a removed directory.
    KERNEL::SetDebugHandler(nullptr);
    std::filesystem::remove_all(dir_);
  }
  std::string Contents() {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(FileHandler, CreatesEmptyThenAppendsEachLine) {
  { std::ofstream(path_) << "old content\n"; }
  // Mode "w" empties the old file when the handler is made; later lines are still appended and do
  // not replace each other.
  KERNEL::SetDebugHandler(new DEBUG_FILE_HANDLER(path_.c_str(), "w"));
  EXPECT_EQ(Contents(), "");
  KERNEL::DebugWrite(KERNEL_DEBUG_STREAM("one\n"));
  // The file is closed after each line: another reader sees it whole at once.
  EXPECT_EQ(Contents(), "one\n");
  KERNEL::DebugWrite(KERNEL_DEBUG_STREAM("two\n"));
  EXPECT_EQ(Contents(), "one\ntwo\n");
}

TEST_F(FileHandler, UnopenableFileDropsLines) {
  std::string bad = (dir_ / "missing" / "Korvan.log").string();
  KERNEL::SetDebugHandler(new DEBUG_FILE_HANDLER(bad.c_str(), "w"));
  KERNEL::DebugWrite(KERNEL_DEBUG_STREAM("lost\n"));
  EXPECT_FALSE(std::filesystem::exists(bad));
}

TEST_F(FileHandler, LinesFromSeveralThreadsAreWhole) {
  KERNEL::SetDebugHandler(new DEBUG_FILE_HANDLER(path_.c_str(), "w"));
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        KERNEL_DEBUG_STREAM line;
        // The tail is 100 copies of a letter belonging to the thread, 'a' for thread 0 up to 'd'
        // for thread 3, so text mixed in from another thread shows up.
        line << "thread " << t << " line " << i << " " << std::string(100, static_cast<char>('a' + t)) << "\n";
        KERNEL::DebugWrite(line);
      }
    });
  for (auto& t : threads) t.join();
  std::istringstream in(Contents());
  std::string line;
  std::set<std::string> seen;
  while (std::getline(in, line)) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
    ASSERT_EQ(line.substr(line.size() - 100), std::string(100, static_cast<char>('a' + t))) << line;
    seen.insert(line.substr(0, line.size() - 101));
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

}  // namespace

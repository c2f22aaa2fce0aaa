#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry.h"

namespace {

namespace fs = std::filesystem;
using platform::RegistryRoot;

// Points KORVAN_HOME at a fresh folder (one level below a temporary one, so that writing must
// create it) for the life of the test.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvan_registry_XXXXXX";
    root_ = mkdtemp(pattern);
    home_ = root_ + "/home";
    setenv("KORVAN_HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KORVAN_HOME");
    fs::remove_all(root_);
  }
  std::string FileText() {
    std::ifstream in(home_ + "/registry");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string root_;
  std::string home_;
};

constexpr const char* kKorvan = "Software\\Halvorn\\Korvan";

TEST_F(RegistryTest, ValuesSurviveInTheFileUnderTheirKeys) {
  std::string text;
  uint32_t n = 0;
  EXPECT_FALSE(platform::registry_get_string(RegistryRoot::LocalMachine, kKorvan, "Name", text));
  ASSERT_TRUE(platform::registry_set_dword(RegistryRoot::LocalMachine, kKorvan, "NewbieHelpOn", 1));
  ASSERT_TRUE(platform::registry_set_string(RegistryRoot::LocalMachine, "Software\\Halvorn\\Quellon\\MAIN",
                                            "DEBUGDYNDLL", "1"));
  ASSERT_TRUE(platform::registry_set_string(RegistryRoot::CurrentUser, kKorvan, "Tricky", "a \"q\" \\ b\nc"));
  EXPECT_EQ(platform::registry_file_path(), home_ + "/registry");

  EXPECT_TRUE(platform::registry_get_dword(RegistryRoot::LocalMachine, "software\\halvorn\\KORVAN", "newbiehelpon", n));
  EXPECT_EQ(n, 1u);
  EXPECT_TRUE(platform::registry_get_string(RegistryRoot::LocalMachine, "Software\\Halvorn\\Quellon\\MAIN",
                                            "DEBUGDYNDLL", text));
  EXPECT_EQ(text, "1");
  EXPECT_TRUE(platform::registry_get_string(RegistryRoot::CurrentUser, kKorvan, "Tricky", text));
  EXPECT_EQ(text, "a \"q\" \\ b\nc");
  // Roots are separate, and a number is not a string.
  EXPECT_FALSE(platform::registry_get_string(RegistryRoot::LocalMachine, kKorvan, "Tricky", text));
  EXPECT_FALSE(platform::registry_get_string(RegistryRoot::LocalMachine, kKorvan, "NewbieHelpOn", text));

  // Overwriting keeps one value; deleting removes it.
  ASSERT_TRUE(platform::registry_set_dword(RegistryRoot::LocalMachine, kKorvan, "NEWBIEHELPON", 0xdeadbeef));
  EXPECT_TRUE(platform::registry_get_dword(RegistryRoot::LocalMachine, kKorvan, "NewbieHelpOn", n));
  EXPECT_EQ(n, 0xdeadbeefu);
  EXPECT_TRUE(platform::registry_delete_value(RegistryRoot::LocalMachine, kKorvan, "NewbieHelpOn"));
  EXPECT_FALSE(platform::registry_delete_value(RegistryRoot::LocalMachine, kKorvan, "NewbieHelpOn"));
  EXPECT_FALSE(platform::registry_get_dword(RegistryRoot::LocalMachine, kKorvan, "NewbieHelpOn", n));

  // The temporary file of the atomic write is never left behind.
  for (const auto& entry : fs::directory_iterator(home_)) EXPECT_EQ(entry.path().filename(), "registry");
}

TEST_F(RegistryTest, DamagedLinesCostOnlyTheirOwnValue) {
  fs::create_directories(home_);
  std::ofstream(home_ + "/registry") << "garbage line\n"
                                        "[HKEY_LOCAL_MACHINE\\Software\\Halvorn\\Korvan]\n"
                                        "\"Good\"=dword:0000002a\n"
                                        "\"TooLong\"=dword:123456789\n"
                                        "\"NotHex\"=dword:xyz\n"
                                        "\"Unclosed\"=\"abc\n"
                                        "\"Text\"=\"fine\"\n"
                                        "\"Trailing\"=\"x\"y\n";
  uint32_t n = 0;
  std::string text;
  EXPECT_TRUE(platform::registry_get_dword(RegistryRoot::LocalMachine, kKorvan, "Good", n));
  EXPECT_EQ(n, 42u);
  EXPECT_TRUE(platform::registry_get_string(RegistryRoot::LocalMachine, kKorvan, "Text", text));
  EXPECT_EQ(text, "fine");
  for (const char* bad : {"TooLong", "NotHex"})
    EXPECT_FALSE(platform::registry_get_dword(RegistryRoot::LocalMachine, kKorvan, bad, n)) << bad;
  for (const char* bad : {"Unclosed", "Trailing"})
    EXPECT_FALSE(platform::registry_get_string(RegistryRoot::LocalMachine, kKorvan, bad, text)) << bad;
}

TEST_F(RegistryTest, AFailedWriteLeavesTheOldFile) {
  ASSERT_TRUE(platform::registry_set_dword(RegistryRoot::LocalMachine, kKorvan, "CurrentTutorial", 3));
  const std::string before = FileText();
  // A folder where the temporary file would go makes the write fail.
  const std::string blocker = home_ + "/registry.tmp." + std::to_string(getpid());
  fs::create_directory(blocker);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(platform::registry_set_dword(RegistryRoot::LocalMachine, kKorvan, "CurrentTutorial", 4));
  EXPECT_FALSE(platform::registry_set_dword(RegistryRoot::LocalMachine, kKorvan, "CurrentTutorial", 5));
  // The user hears of it once, in one line that names the file and the reason.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "korvan: cannot write the settings file " + home_ + "/registry (Is a directory); settings will not be kept\n");
  fs::remove(blocker);
  EXPECT_EQ(FileText(), before);
  uint32_t n = 0;
  EXPECT_TRUE(platform::registry_get_dword(RegistryRoot::LocalMachine, kKorvan, "CurrentTutorial", n));
  EXPECT_EQ(n, 3u);
}

// Reads are served from the file as last read while it stays the same file; whatever another
// program does to it shows at the next read, also a rewrite in place of the same size whose
// modification time is put back (its change time still moves).
TEST_F(RegistryTest, AFileChangedByAnotherProgramIsReadAgain) {
  fs::create_directories(home_);
  const std::string file = home_ + "/registry";
  auto write_value = [&file](const char* value) {
    std::ofstream(file) << "[HKEY_LOCAL_MACHINE\\Software\\Halvorn\\Korvan]\n\"NewbieHelpOn\"=\"" << value << "\"\n";
  };
  // Modified an hour ago (or when `kept` was); setting the time moves the change time to now.
  auto age = [&file](struct stat* kept) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    if (kept) times[0] = times[1] = kept->st_mtim;
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  };
  // A file changed in the last moments is read again at every read: waits until its change is
  // a quarter of a second old, so that the reads that follow keep what they read.
  auto settle = [&file] {
    struct stat now_seen {};
    timespec now{};
    do {
      usleep(20000);
      ASSERT_EQ(stat(file.c_str(), &now_seen), 0);
      clock_gettime(CLOCK_REALTIME, &now);
    } while (now.tv_sec * 1000000000LL + now.tv_nsec - now_seen.st_ctim.tv_sec * 1000000000LL -
                 now_seen.st_ctim.tv_nsec < 250000000LL);
  };
  const struct Case {
    const char* what;
    void (*change)(const std::string& file);
    const char* seen;  // nullptr: no value
  } cases[] = {
      {"rewritten in place, its time put back", nullptr, "0"},
      {"replaced by another file", [](const std::string& f) {
         std::ofstream(f + ".new") << "[HKEY_LOCAL_MACHINE\\Software\\Halvorn\\Korvan]\n\"NewbieHelpOn\"=\"22\"\n";
         fs::rename(f + ".new", f);
       }, "22"},
      {"removed", [](const std::string& f) { fs::remove(f); }, nullptr},
  };
  for (const Case& c : cases) {
    write_value("1");
    age(nullptr);
    settle();
    std::string text;
    for (int read = 0; read < 2; ++read) {
      ASSERT_TRUE(platform::registry_get_string(RegistryRoot::LocalMachine, kKorvan, "NewbieHelpOn", text)) << c.what;
      EXPECT_EQ(text, "1") << c.what;
    }
    if (c.change) {
      c.change(file);
    } else {
      struct stat before {};
      ASSERT_EQ(stat(file.c_str(), &before), 0);
      write_value("0");
      age(&before);
    }
    text.clear();
    EXPECT_EQ(platform::registry_get_string(RegistryRoot::LocalMachine, kKorvan, "NewbieHelpOn", text), c.seen != nullptr)
        << c.what;
    if (c.seen) {
      EXPECT_EQ(text, c.seen) << c.what;
    }
  }
}

TEST(RegistryFolder, DefaultsFollowTheEnvironment) {
  const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
  std::string xdg = saved_xdg ? saved_xdg : "";
  unsetenv("KORVAN_HOME");
  setenv("XDG_CONFIG_HOME", "/x/config", 1);
  EXPECT_EQ(platform::settings_folder(), "/x/config/korvan");
  setenv("KORVAN_HOME", "/k", 1);
  EXPECT_EQ(platform::settings_folder(), "/k");
  unsetenv("KORVAN_HOME");
  if (saved_xdg) setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace

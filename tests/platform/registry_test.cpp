/*
 * Checks the settings store, which keeps strings and numbers under a root, a key and a name in one
 * text file. Each fixture test gets a new folder through the environment, then writes, damages or
 * blocks the file and compares the store's answers with the file itself. The store holds what it
 * has read in memory, so a test that prepares a file by hand does so before its first call into
 * the store. The new folder path is also what keeps values of one test from showing up in the
 * next. The failure tests check the returned result, the message to the user and that the old
 * content stays.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "support/folder_watch.h"

namespace {

namespace fs = std::filesystem;
using platform::RegistryRoot;

// Points KORVAN_HOME at a fresh folder (one level below a temporary one, so that writing must
// create it) for the life of the test.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/korvan_registry_XXXXXX";
    root_ = mkdtemp(pattern);
    home_ = root_ + "/home";
    // The final 1 replaces a value already set in the environment, so the tests stay away from the
    // user's own settings.
    setenv("KORVAN_HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KORVAN_HOME");
    fs::remove_all(root_);
  }
  // Reads the file directly, past the store's memory, to show what is really on disk. A missing
  // file gives an empty string.
  std::string FileText() {
    std::ifstream in(home_ + "/registry");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string root_;
  std::string home_;
};

// The key the fixture tests share; each doubled backslash stands for one separator.
constexpr const char* kKorvan = "Software\\Halvorn\\Korvan";

TEST_F(RegistryTest, ValuesSurviveInTheFileUnderTheirKeys) {
  std::string text;
  uint32_t n = 0;
  // Neither the file nor its folder exists yet: that reads as a missing value.
  EXPECT_FALSE(platform::registry_get_string(RegistryRoot::LocalMachine, kKorvan, "Name", text));
  ASSERT_TRUE(platform::registry_set_dword(RegistryRoot::LocalMachine, kKorvan, "NewbieHelpOn", 1));
  ASSERT_TRUE(platform::registry_set_string(RegistryRoot::LocalMachine, "Software\\Halvorn\\Quellon\\MAIN",
                                            "DEBUGDYNDLL", "1"));
  // A quote, a backslash and a newline would each break a quoted value on one line if written as
  // they are, and must come back unchanged below.
  ASSERT_TRUE(platform::registry_set_string(RegistryRoot::CurrentUser, kKorvan, "Tricky", "a \"q\" \\ b\nc"));
  EXPECT_EQ(platform::registry_file_path(), home_ + "/registry");

  // Keys and names match whatever their case.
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
  // Nothing is left to remove, and that counts as a failure.
  EXPECT_FALSE(platform::registry_delete_value(RegistryRoot::LocalMachine, kKorvan, "NewbieHelpOn"));
  EXPECT_FALSE(platform::registry_get_dword(RegistryRoot::LocalMachine, kKorvan, "NewbieHelpOn", n));

  // The temporary file of the atomic write is never left behind.
  for (const auto& entry : fs::directory_iterator(home_)) EXPECT_EQ(entry.path().filename(), "registry");
}

TEST_F(RegistryTest, DamagedLinesCostOnlyTheirOwnValue) {
  fs::create_directories(home_);
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the store reads it.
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
  // The digits are hexadecimal: 2a is 2 * 16 + 10 = 42.
  EXPECT_EQ(n, 42u);
  // This line comes after several damaged ones, so finding it shows that reading goes on past them
  // under the same key.
  EXPECT_TRUE(platform::registry_get_string(RegistryRoot::LocalMachine, kKorvan, "Text", text));
  EXPECT_EQ(text, "fine");
  // One has nine digits where a 32-bit number takes at most eight, the other has characters that
  // are not hexadecimal.
  for (const char* bad : {"TooLong", "NotHex"})
    EXPECT_FALSE(platform::registry_get_dword(RegistryRoot::LocalMachine, kKorvan, bad, n)) << bad;
  // A string needs its closing quote and nothing behind it: "x"y is dropped whole, not read as x.
  for (const char* bad : {"Unclosed", "Trailing"})
    EXPECT_FALSE(platform::registry_get_string(RegistryRoot::LocalMachine, kKorvan, bad, text)) << bad;
}

TEST_F(RegistryTest, AFailedWriteLeavesTheOldFile) {
  // Creates the folder and a good file, which the failed writes below must leave alone.
  ASSERT_TRUE(platform::registry_set_dword(RegistryRoot::LocalMachine, kKorvan, "CurrentTutorial", 3));
  const std::string before = FileText();
  // A folder where the temporary file would go makes the write fail.
  const std::string blocker = home_ + "/registry.tmp." + std::to_string(getpid());
  fs::create_directory(blocker);
  testing::internal::CaptureStderr();
  // Both 4 and 5 differ from the stored 3, so each call is a real change that tries to write, and
  // each reports its failure to the caller.
  EXPECT_FALSE(platform::registry_set_dword(RegistryRoot::LocalMachine, kKorvan, "CurrentTutorial", 4));
  EXPECT_FALSE(platform::registry_set_dword(RegistryRoot::LocalMachine, kKorvan, "CurrentTutorial", 5));
  // The user hears of it once, in one line that names the file and the reason.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "korvan: cannot write the settings file " + home_ +
                "/registry (Is a directory); settings will not be kept: KORVAN_HOME names this folder: set it to one "
                "you can write\n");
  fs::remove(blocker);
  EXPECT_EQ(FileText(), before);
  uint32_t n = 0;
  // The refused values must not stay in memory either, or this would read 4 or 5.
  EXPECT_TRUE(platform::registry_get_dword(RegistryRoot::LocalMachine, kKorvan, "CurrentTutorial", n));
  EXPECT_EQ(n, 3u);
}

// Collects what the store reports. It lives outside the test because Report has no other place to
// put the text, so the test clears it before use.
std::vector<std::string> reports;
void Report(const std::string& text) { reports.push_back(text); }

// A settings file that is there but cannot be read (a folder in its place: root reads past any
// permission bits) reads as empty, is never written over, and the player hears of it once, when it
// is first read, through the client's reporter.
TEST_F(RegistryTest, AFileThatCannotBeReadIsNeverWrittenOver) {
  fs::create_directories(home_ + "/registry");
  // A file inside the folder reveals whether the store removed or replaced what it could not read.
  std::ofstream(home_ + "/registry/kept") << "the player's";
  reports.clear();
  platform::set_registry_reporter(&Report);
  uint32_t n = 0;
  // This first read triggers the report; the three changes after it fail without adding another.
  EXPECT_FALSE(platform::registry_get_dword(RegistryRoot::LocalMachine, kKorvan, "CurrentTutorial", n));
  EXPECT_FALSE(platform::registry_set_dword(RegistryRoot::LocalMachine, kKorvan, "CurrentTutorial", 4));
  EXPECT_FALSE(platform::registry_set_string(RegistryRoot::LocalMachine, kKorvan, "NewbieHelpOn", "0"));
  EXPECT_FALSE(platform::registry_delete_value(RegistryRoot::LocalMachine, kKorvan, "NewbieHelpOn"));
  // Taken off before the test ends, so that later tests do not report into this list.
  platform::set_registry_reporter(nullptr);
  // Comparing with a list of one checks the number of reports as well as the wording.
  EXPECT_EQ(reports, std::vector<std::string>{"cannot read the settings file " + home_ +
                                              "/registry (Is a directory); it is kept as it is, and settings changed "
                                              "in this run will not be kept"});
  EXPECT_TRUE(fs::is_directory(home_ + "/registry"));
  std::ifstream kept(home_ + "/registry/kept");
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "the player's");
  EXPECT_FALSE(platform::registry_get_dword(RegistryRoot::LocalMachine, kKorvan, "CurrentTutorial", n))
      << "nothing changed in memory either";
}

// The file is read once and kept: reads never open it again, setting a value to what it holds
// writes nothing, and a change writes the file (through its temporary file, renamed over it)
// without reading it first. Another settings folder is read anew.
TEST_F(RegistryTest, TheFileIsReadOnceAndWrittenOnlyWhenAValueChanges) {
  fs::create_directories(home_);
  std::ofstream(home_ + "/registry") << "[HKEY_LOCAL_MACHINE\\Software\\Halvorn\\Korvan]\n\"NewbieHelpOn\"=\"1\"\n";
  // The watch starts after the file is made by hand, so that write is not counted.
  test_support::FolderWatch watch(home_);
  std::string text;
  for (int read = 0; read < 300; ++read) {
    ASSERT_TRUE(platform::registry_get_string(RegistryRoot::LocalMachine, kKorvan, "NewbieHelpOn", text));
    EXPECT_EQ(text, "1");
  }
  EXPECT_EQ(watch.Opens("registry"), 1);

  // The name differs in case only and the value is the same, so this is no change.
  ASSERT_TRUE(platform::registry_set_string(RegistryRoot::LocalMachine, kKorvan, "newbiehelpon", "1"));
  EXPECT_EQ(watch.Writes("registry"), 0) << "the value as it stood";
  ASSERT_TRUE(platform::registry_set_string(RegistryRoot::LocalMachine, kKorvan, "NewbieHelpOn", "0"));
  ASSERT_TRUE(platform::registry_set_dword(RegistryRoot::LocalMachine, kKorvan, "CurrentTutorial", 2));
  EXPECT_EQ(watch.Writes("registry"), 2);
  // CurrentTutorial comes first although it was added last, so the order is not that of insertion.
  // Numbers take eight hexadecimal digits, and an empty line closes the key.
  EXPECT_EQ(FileText(),
            "[HKEY_LOCAL_MACHINE\\Software\\Halvorn\\Korvan]\n\"CurrentTutorial\"=dword:00000002\n\"NewbieHelpOn\"=\"0\"\n\n");
  EXPECT_TRUE(platform::registry_get_string(RegistryRoot::LocalMachine, kKorvan, "NewbieHelpOn", text));
  EXPECT_EQ(text, "0");
  EXPECT_EQ(watch.Opens("registry"), 2) << "read once; the test's own read of the written file";

  const std::string other = root_ + "/other";
  fs::create_directories(other);
  std::ofstream(other + "/registry") << "[HKEY_LOCAL_MACHINE\\Software\\Halvorn\\Korvan]\n\"NewbieHelpOn\"=\"7\"\n";
  // Changing the variable is enough: the next call notices the new path without being told to
  // reload.
  setenv("KORVAN_HOME", other.c_str(), 1);
  EXPECT_TRUE(platform::registry_get_string(RegistryRoot::LocalMachine, kKorvan, "NewbieHelpOn", text));
  EXPECT_EQ(text, "7");
  // The first folder held this value as 2, so a successful delete would mean that old values were
  // carried over.
  EXPECT_FALSE(platform::registry_delete_value(RegistryRoot::LocalMachine, kKorvan, "CurrentTutorial"))
      << "the other folder holds none";
}

TEST(RegistryFolder, DefaultsFollowTheEnvironment) {
  const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
  // Copied because a later setenv may invalidate the text getenv points to. The pointer itself is
  // used afterwards only to tell unset from empty.
  std::string xdg = saved_xdg ? saved_xdg : "";
  unsetenv("KORVAN_HOME");
  setenv("XDG_CONFIG_HOME", "/x/config", 1);
  EXPECT_EQ(platform::settings_folder(), "/x/config/korvan");
  setenv("KORVAN_HOME", "/k", 1);
  // KORVAN_HOME wins over the other variable and is taken as it is, with no subfolder added.
  EXPECT_EQ(platform::settings_folder(), "/k");
  unsetenv("KORVAN_HOME");
  // A variable that was unset is removed again, since setting it to an empty text would not be the
  // same state.
  if (saved_xdg) setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace

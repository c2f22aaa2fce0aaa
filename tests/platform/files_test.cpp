#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files.h"
#include "platform/message_box.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class Files : public ::testing::Test {
 protected:
  void Write(const std::string& relative, const std::string& text) { folder_.Write(relative, text); }
  std::string Read(const std::string& relative) const {
    std::ifstream in(folder_.Path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  test_support::TempWorkingFolder folder_;
  const std::string& root_ = folder_.Root();
};


TEST_F(Files, WorkingDirectoryFollowsChanges) {
  EXPECT_EQ(fs::canonical(platform::working_directory()), fs::canonical(root_));
  fs::create_directories(fs::path(root_) / "Sub");
  EXPECT_TRUE(platform::set_working_directory("sub"));  // found without regard to case
  EXPECT_EQ(fs::canonical(platform::working_directory()), fs::canonical(fs::path(root_) / "Sub"));
  EXPECT_FALSE(platform::set_working_directory("missing"));
}

TEST_F(Files, WindowsPathsFindTheirFiles) {
  Write("Art/Cursors/Arrow.BMP", "arrow");
  Write("game/x.txt", "x");
  Write("Korvan.tcl", "k");
  ASSERT_TRUE(platform::set_working_directory("game"));
  struct Case {
    const char* path;
    const char* expected;  // the whole file, or null when it must not be found
  } cases[] = {
      {"..\\art\\cursors\\arrow.bmp", "arrow"},
      {"../ART//CURSORS/Arrow.bmp", "arrow"},
      {"..\\Korvan.tcl", "k"},
      {".\\X.TXT", "x"},
      {"x.txt", "x"},
      {"..\\art\\missing.bmp", nullptr},
      {"..\\nothing\\arrow.bmp", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto data = platform::read_whole_file(c.path);
    EXPECT_EQ(platform::file_exists(c.path), c.expected != nullptr);
    if (!c.expected) {
      EXPECT_FALSE(data.has_value());
      continue;
    }
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(std::string(data->begin(), data->end()), c.expected);
  }
}

TEST_F(Files, ExactNameWinsOverFoldedOne) {
  Write("a.txt", "lower");
  Write("A.txt", "upper");
  auto data = platform::read_whole_file("A.txt");
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(data->begin(), data->end()), "upper");
  // A name that exists in neither case is kept, so that files can be created under it.
  EXPECT_EQ(platform::native_path("new\\File.txt"), "new/File.txt");
  std::FILE* f = platform::open_file("Sub\\new.txt", "wb");
  EXPECT_EQ(f, nullptr);  // the folder does not exist
  fs::create_directories(fs::path(root_) / "Sub");
  f = platform::open_file("SUB\\new.txt", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::exists(fs::path(root_) / "Sub" / "new.txt"));
}

TEST_F(Files, FoldersAndEmptyFiles) {
  Write("empty.bin", "");
  fs::create_directories(fs::path(root_) / "folder");
  auto empty = platform::read_whole_file("empty.bin");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(platform::read_whole_file("folder"));
  EXPECT_FALSE(platform::file_exists("folder"));
  EXPECT_FALSE(platform::read_whole_file(".."));
}

// What stands at a player's file: nothing (a link leading nowhere too), a file, or something that
// cannot be read, which even root cannot read: a folder, a pipe (answered at once, not waited on).
TEST_F(Files, TheStateOfAFileTellsMissingFromUnreadable) {
  Write("file.tcl", "x");
  fs::create_directories(fs::path(root_) / "folder.tcl");
  fs::create_symlink("nowhere.tcl", fs::path(root_) / "dangling.tcl");
  ASSERT_EQ(mkfifo((fs::path(root_) / "pipe.tcl").c_str(), 0644), 0);
  struct CASE {
    const char* path;
    platform::FileState state;
    const char* why;
  };
  for (const CASE& c : {CASE{"none.tcl", platform::FileState::Missing, ""},
                        CASE{"dangling.tcl", platform::FileState::Missing, ""},
                        CASE{"FILE.tcl", platform::FileState::Readable, ""},
                        CASE{"folder.tcl", platform::FileState::Unreadable, "Is a directory"},
                        CASE{"pipe.tcl", platform::FileState::Unreadable, "not a regular file"}}) {
    std::string why;
    EXPECT_EQ(platform::file_state(c.path, &why), c.state) << c.path;
    EXPECT_EQ(why, c.why) << c.path;
  }
}

// A player's file kept as a symbolic link (relative or absolute, through a second link, or leading
// to a file not made yet) has the file it leads to replaced; the links stay links.
TEST_F(Files, ReplacingALinkedFileReplacesWhatTheLinkLeadsTo) {
  const fs::path root(root_);
  fs::create_directories(root / "kept");
  Write("kept/keys.tcl", "old keys");
  fs::create_symlink("kept/keys.tcl", root / "relative.tcl");
  fs::create_symlink(root / "kept" / "keys.tcl", root / "absolute.tcl");
  fs::create_symlink("relative.tcl", root / "twice.tcl");
  fs::create_symlink("kept/later.tcl", root / "dangling.tcl");
  for (const char* link : {"relative.tcl", "absolute.tcl", "twice.tcl"}) {
    const std::string text = std::string("keys of ") + link;
    ASSERT_TRUE(platform::replace_file(link, text, 0644)) << link;
    EXPECT_TRUE(fs::is_symlink(root / link)) << link;
    EXPECT_EQ(Read("kept/keys.tcl"), text) << link;
  }
  ASSERT_TRUE(platform::replace_file("dangling.tcl", "new", 0644));
  EXPECT_TRUE(fs::is_symlink(root / "dangling.tcl"));
  EXPECT_EQ(Read("kept/later.tcl"), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "kept"), fs::directory_iterator()), 2) << "no temporaries";
}

// A client killed while it saved left its temporary file: the next save of that file removes it.
// A temporary of a process still running (another client saving now), a folder of that name, and
// another file's temporary stay.
TEST_F(Files, ASaveRemovesTheTemporariesOfProcessesGone) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const pid_t running = fork();
  if (running == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(running, 0);
  const std::string dead = ".tmp." + std::to_string(gone), alive = ".tmp." + std::to_string(running);
  Write("keys.tcl" + dead, "half");
  Write("keys.tcl" + alive, "saving");
  Write("marks.tcl" + dead, "other");
  fs::create_directories(fs::path(root_) / ("folder.tcl" + dead));
  ASSERT_TRUE(platform::replace_file("keys.tcl", "keys", 0644));
  ASSERT_TRUE(platform::replace_file("folder.tcl", "f", 0644));
  kill(running, SIGKILL);
  waitpid(running, nullptr, 0);
  EXPECT_FALSE(fs::exists(fs::path(root_) / ("keys.tcl" + dead)));
  EXPECT_TRUE(fs::exists(fs::path(root_) / ("keys.tcl" + alive)));
  EXPECT_TRUE(fs::exists(fs::path(root_) / ("marks.tcl" + dead)));
  EXPECT_TRUE(fs::is_directory(fs::path(root_) / ("folder.tcl" + dead)));
  EXPECT_EQ(Read("keys.tcl"), "keys");
}

// Two writers of one log: the first alone may empty it, the second shares it (each open holds its
// own share, in one process as in two).
TEST_F(Files, TheSecondWriterOfAFileSharesIt) {
  const std::string log = (fs::path(root_) / "Korvan.log").string();
  EXPECT_EQ(platform::share_file_for_run(log.c_str()), platform::FileShare::Alone);
  EXPECT_EQ(platform::share_file_for_run(log.c_str()), platform::FileShare::Shared);
  EXPECT_EQ(platform::share_file_for_run((fs::path(root_) / "none" / "Korvan.log").c_str()),
            platform::FileShare::Failed);
}

TEST_F(Files, FindFilesWithWildcards) {
  Write("art/b.BMP", "bb");
  Write("art/a.bmp", "a");
  Write("art/a.gif", "g");
  Write("art/readme", "r");
  fs::create_directories(fs::path(root_) / "art" / "dir.bmp");
  auto names = [](const std::vector<platform::FoundFile>& found) {
    std::string text;
    for (const auto& f : found) text += f.name + (f.is_directory ? "/ " : " ");
    return text;
  };
  EXPECT_EQ(names(platform::find_files("ART\\*.bmp")), "a.bmp b.BMP dir.bmp/ ");
  EXPECT_EQ(names(platform::find_files("art/?.*")), "a.bmp a.gif b.BMP ");
  EXPECT_EQ(names(platform::find_files("art/*")), "a.bmp a.gif b.BMP dir.bmp/ readme ");
  EXPECT_EQ(names(platform::find_files("none/*")), "");
  auto found = platform::find_files("art\\b.bmp");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size, 2u);
}

TEST(Wildcards, MatchLikeWindows) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "", true},          {"*", "abc", true},         {"a*c", "abbbc", true},
      {"a*c", "abcd", false},   {"?", "", false},           {"*.bmp", "X.BMP", true},
      {"*a*b", "xaxxb", true},  {"*a*b", "xaxxbc", false},  {"varnel?.vrn", "VARNEL1.vrn", true},
      {"", "", true},           {"", "a", false},           {"**x", "x", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::wildcard_match(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

std::vector<platform::MessageBoxRequest>* g_noted = nullptr;
void Note(const platform::MessageBoxRequest& r) { g_noted->push_back(r); }
platform::MessageBoxAnswer PressCancel(const platform::MessageBoxRequest&) {
  return platform::MessageBoxAnswer::Cancel;
}

TEST(MessageBox, HeadlessNotesAndAnswersAtOnce) {
  std::vector<platform::MessageBoxRequest> noted;
  g_noted = &noted;
  auto previous_note = platform::set_message_box_note(&Note);
  auto previous_presenter = platform::set_message_box_presenter(nullptr);
  EXPECT_EQ(platform::show_message_box(nullptr, "text", "title"), platform::MessageBoxAnswer::Ok);
  EXPECT_EQ(platform::show_message_box(nullptr, "q", "t", platform::MessageBoxButtons::YesNo),
            platform::MessageBoxAnswer::Yes);
  // A display's presenter decides the answer; the box is still noted.
  platform::set_message_box_presenter(&PressCancel);
  EXPECT_EQ(platform::show_message_box(nullptr, "again", "t", platform::MessageBoxButtons::OkCancel),
            platform::MessageBoxAnswer::Cancel);
  platform::set_message_box_presenter(previous_presenter);
  platform::set_message_box_note(previous_note);
  ASSERT_EQ(noted.size(), 3u);
  EXPECT_EQ(noted[0].text, "text");
  EXPECT_EQ(noted[0].title, "title");
  EXPECT_EQ(noted[2].text, "again");
}

}  // namespace

// The lobby's game joined and left through a lobby library of the tests' own, put into the test
// program's folder as the client expects it there.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "korvan_client/app/lobby.h"
#include "platform/dynamic_library.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> boxes;
void NoteBox(const platform::MessageBoxRequest& request) { boxes.push_back(request.title + ": " + request.text); }

class LobbyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    boxes.clear();
    ResetLobbyDebugWarnings();  // an earlier test's "DEBUGDYNDLL" must not show this test's boxes
    library_ = platform::program_library_path("QLOBBY.DLL");
    ASSERT_FALSE(library_.empty());
    // A library left by an interrupted run would otherwise be found by the test that needs none.
    fs::remove(library_);
    setenv("KORVAN_HOME", home_.Root().c_str(), 1);
    previous_note_ = platform::set_message_box_note(&NoteBox);
    for (const char* name : {"FAKE_QLOBBY_INIT", "FAKE_QLOBBY_GAMEDEF", "FAKE_QLOBBY_JOIN"}) unsetenv(name);
    setenv("FAKE_QLOBBY_RECORD", home_.Path("calls").c_str(), 1);
  }
  // Releases come first: the last one makes the library record its "destroy;", which still needs
  // FAKE_QLOBBY_RECORD and the temporary folder. The loop covers a test that stopped early with
  // several loads outstanding.
  void TearDown() override {
    while (LobbyLoadCount() > 0) ReleaseLobbyLibrary();
    platform::set_message_box_note(previous_note_);
    unsetenv("KORVAN_HOME");
    unsetenv("FAKE_QLOBBY_RECORD");
    fs::remove(library_);
  }

  // A new file under the library's name (a copy renamed over it), never the old file rewritten in
  // place: a library still mapped keeps its own file.
  void Install(const char* variant) {
    // Staged beside its target, so the rename stays within one file system, where it can replace
    // an existing file in one step.
    const std::string staged = library_ + ".new";
    fs::copy_file(variant, staged, fs::copy_options::overwrite_existing);
    fs::rename(staged, library_);
  }
  void DebugWarnings() {
    ASSERT_TRUE(platform::registry_set_string(platform::RegistryRoot::LocalMachine, "Software\\Halvorn\\Quellon\\MAIN",
                                              "DEBUGDYNDLL", "1"));
  }
  // The calls the library received.
  std::string Calls() {
    std::ifstream file(home_.Path("calls"));
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> Quellon() {
    std::vector<std::string> lines;
    // Each line is cut to start at "Quellon: ", so whatever the log puts before it does not affect
    // the comparisons.
    for (const std::string& line : log_.Lines())
      if (line.find("Quellon: ") != std::string::npos) lines.push_back(line.substr(line.find("Quellon: ")));
    return lines;
  }

  test_support::TempWorkingFolder home_;
  test_support::LogCapture log_;
  std::string library_;
  platform::MessageBoxNote previous_note_ = nullptr;
};

TEST_F(LobbyTest, WithoutTheLibraryTheJoinLogsItsTwoLinesAndTheClientGoesOn) {
  KV_JoinLobbyGame();
  EXPECT_EQ(Quellon(), (std::vector<std::string>{"Quellon: Initializing the lobby library.\n",
                                                 "Quellon: QLobbyInit failed. Aborting joining the game.\n"}));
  EXPECT_TRUE(boxes.empty()) << "no box without the registry value";
  EXPECT_EQ(LobbyLoadCount(), 0);
  EXPECT_EQ(ReleaseLobbyLibrary(), -5);
  KV_LeaveLobbyGame();  // nothing to leave

  DebugWarnings();
  // The failed join left the count at 0, so this load tries the file again; with the registry
  // value now set, the same failure also shows a box.
  EXPECT_EQ(LoadLobbyLibrary(), -4);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Warning: Unable to load QLOBBY.DLL"}));
}

TEST_F(LobbyTest, AJoinSendsTheRecordsNameAndGameAndTheLeaveFreesTheLibrary) {
  Install(FAKE_QLOBBY);
  KV_JoinLobbyGame();
  EXPECT_EQ(Calls(), "init;gamedef 1100;join 7 Tester;addr 7;");
  EXPECT_EQ(Quellon(), (std::vector<std::string>{"Quellon: Initializing the lobby library.\n",
                                                 "Quellon: GAMEDEF says our name is Tester\n",
                                                 "Quellon: Joining game 7 as Tester\n"}));
  uint32_t address = 0;
  // Copied out bytewise, since the record is plain bytes and the offset need not suit a uint32_t.
  std::memcpy(&address, LobbyGameDef() + kGameDefAddress, sizeof address);
  EXPECT_EQ(address, 0x0A000001u) << "the lobby address is kept in the record";
  EXPECT_EQ(LobbyLoadCount(), 1);

  // A second load only counts; the library goes with the release that brings the count to 0.
  EXPECT_EQ(LoadLobbyLibrary(), 0);
  EXPECT_EQ(LobbyLoadCount(), 2);
  EXPECT_EQ(Calls(), "init;gamedef 1100;join 7 Tester;addr 7;") << "QLobbyInit is not called again";
  EXPECT_EQ(ReleaseLobbyLibrary(), 0);
  EXPECT_EQ(Calls(), "init;gamedef 1100;join 7 Tester;addr 7;") << "still loaded, nothing destroyed";
  // The count went 1 (join), 2 (load), 1 (release); the leave tells the library first and then
  // drops it to 0, hence "leave 7;" before "destroy;".
  KV_LeaveLobbyGame();
  EXPECT_EQ(LobbyLoadCount(), 0);
  EXPECT_EQ(Calls(), "init;gamedef 1100;join 7 Tester;addr 7;leave 7;destroy;") << "left, destroyed and freed";
  EXPECT_EQ(ReleaseLobbyLibrary(), -5);
}

TEST_F(LobbyTest, FailuresOfTheLibraryAreLoggedAndTheClientGoesOn) {
  Install(FAKE_QLOBBY);
  struct Case {
    const char* variable;
    const char* code;
    std::string last_line;
    int loads_after;
  };
  // A failed init or join keeps its load, while a failed GAMEDEF gives it back, so the expected
  // counts are 1, 0 and 1.
  const Case cases[] = {
      {"FAKE_QLOBBY_INIT", "3", "Quellon: QLobbyInit failed. Aborting joining the game.\n", 1},
      {"FAKE_QLOBBY_GAMEDEF", "1", "Quellon: GAMEDEF didn't load properly.  Bailing.\n\n", 0},
      {"FAKE_QLOBBY_JOIN", "9", "Quellon: ERROR joining game: the game is full\n", 1},
  };
  for (const Case& c : cases) {
    setenv(c.variable, c.code, 1);
    KV_JoinLobbyGame();
    ASSERT_FALSE(Quellon().empty());
    EXPECT_EQ(Quellon().back(), c.last_line) << c.variable;
    EXPECT_EQ(LobbyLoadCount(), c.loads_after) << c.variable << ": a library that loaded stays loaded";
    if (std::string(c.variable) == "FAKE_QLOBBY_JOIN") {
      EXPECT_NE(Calls().find("error 9 255;"), std::string::npos) << Calls();
      EXPECT_EQ(Calls().find("addr"), std::string::npos) << "no lobby address after a failed join";
    }
    while (LobbyLoadCount() > 0) ReleaseLobbyLibrary();
    // Removed only after the releases, whose "destroy;" would otherwise open the next case's
    // record.
    std::filesystem::remove(home_.Path("calls"));
    unsetenv(c.variable);
  }
}

TEST_F(LobbyTest, MissingEntryPointsGiveOneWarningBoxEachAndTheJoinGoesOn) {
  Install(FAKE_QLOBBY_PARTIAL);
  // Set before the join, because the boxes appear while the library is being loaded.
  DebugWarnings();
  KV_JoinLobbyGame();
  EXPECT_EQ(boxes, (std::vector<std::string>{"Warning: Unable to load function QLGetLobbyAddr from QLOBBY.DLL",
                                             "Warning: Unable to load function QLLeaveGame from QLOBBY.DLL"}));
  EXPECT_EQ(Calls(), "init;gamedef 1100;join 7 Tester;");
  KV_LeaveLobbyGame();  // QLLeaveGame is missing: only the release
  EXPECT_EQ(LobbyLoadCount(), 0);
  EXPECT_EQ(Calls(), "init;gamedef 1100;join 7 Tester;destroy;");
}

}  // namespace

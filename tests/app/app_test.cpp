#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "peer/game_data.h"
#include "peer/game_peer.h"
#include "peer/scripted_world.h"
#include "support/shutdown_lines.h"
#include "support/required_tool.h"
#include "support/wait_limit.h"
#include "support/xvfb.h"
#include "support/child_process.h"
#include "support/varnel_archive.h"
#include "app/client_game.h"
#include "app/scripted_client_game.h"
#include "tools/model_file_writer.h"
#include "tools/world_shapes.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Files of a test's own (named as the game names them, "art\\x.bmp"), added to the game folder's
// first archive beside what the build ships there. The client looks in the archives in order, so
// each stands in for the shipped file of its name: a plain colour the test finds on the screen, a
// model the build does not ship. Every other file stays the shipped one.
void PutInFirstArchive(const fs::path& game, const std::vector<test_support::Stored>& own) {
  std::stringstream shipped;
  shipped << std::ifstream(game / "varnel0.vrn", std::ios::binary).rdbuf();
  std::vector<test_support::Stored> files = test_support::ArchiveFiles(shipped.str());
  files.insert(files.end(), own.begin(), own.end());
  std::ofstream(game / "varnel0.vrn", std::ios::binary) << test_support::Archive(files);
}

using test_support::AVATAR_DATA;
using test_support::BUILDING_DATA;
using test_support::JITTER_DATA;
using test_support::ROVER_DATA;
using test_support::WIRE;
using test_support::WIRE_ID;

// ann as a region's tree names her: in the region and at home there.
AVATAR_DATA Ann(const WIRE_ID& region) {
  AVATAR_DATA ann;
  ann.base.container = ann.home_region = ann.in_region = region;
  ann.name = "ann";
  return ann;
}

// bob, another player, at home in the region and standing `ahead` of ann along her heading (+x).
AVATAR_DATA Bob(const WIRE_ID& region, float ahead) {
  AVATAR_DATA bob;
  bob.base.container = bob.home_region = bob.in_region = region;
  bob.base.position[0] = ahead;
  bob.name = "bob";
  return bob;
}

// A region's data tree as the region server sends it on arrival: its ground (owned by ann), ann in
// it, and the objects of a test's own, each on the ground or held (carried or stored: in the tree,
// not on the ground's list). A test changes what its case needs.
struct Region {
  Region(const WIRE_ID& region, const WIRE_ID& player) : id(region), player(player), ann(Ann(region)) {
    ground.name = "Test ground";
    ground.owner = player;
    ground.objects = {player};
  }
  Region& On(const WIRE_ID& object, const std::string& data) {
    ground.objects.push_back(object);
    return Held(object, data);
  }
  Region& Held(const WIRE_ID& object, const std::string& data) {
    objects.push_back({object, data});
    return *this;
  }
  // ann standing on the ground (the region's height map puts it at kGround where she stands), with
  // no model of her own: the first-person camera sits in her.
  Region& Standing() {
    ann.base.model = 99;
    ann.base.position[2] = test_support::ScriptedWorld::kGround;
    return *this;
  }
  // A rover of ann's in the region, at home there.
  ROVER_DATA Rover() const {
    ROVER_DATA rover;
    rover.base.owner = player;
    rover.base.container = rover.home_region = id;
    return rover;
  }
  std::string Tree() const {
    std::vector<test_support::RECORD> records{{player, ann.Bytes()}};
    records.insert(records.end(), objects.begin(), objects.end());
    return test_support::DataTree(id, ground.Bytes(), records, {}, units);
  }

  WIRE_ID id, player;
  test_support::REGION_DATA ground;
  AVATAR_DATA ann;
  std::vector<test_support::RECORD> objects;
  uint32_t units = 300;
};

// What the tests here do with a run of the client, on either fixture below: the test's folders,
// the client's start (headless unless asked), waits for its log and its end, and its log read
// line by line.
template <typename Game>
class ClientRun : public Game {
 protected:
  // How long a test waits for the client to do what it is waiting for (a log line, its end): an
  // ASan build of the client on a loaded machine can take many seconds; only a failing test waits
  // that long.
  static constexpr int kEventWaitMs = 90000;
  // How long a test reading the client's messages until the one it wants waits for the next one.
  static constexpr int kMessageWaitMs = 15000;
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(this->MakeFolders("app_test_")); }

  // Starts the client from the "elsewhere" folder with the arguments `args`, headless (no window)
  // unless asked; its output goes to a file beside it.
  void Start(const std::vector<std::string>& args, bool headless = true) {
    std::vector<std::string> environment;
    if (headless) environment.push_back("KORVAN_HEADLESS=1");
    this->StartClientProcess(environment, {}, args);
  }

  // Waits until the log holds the text; false when the client ended or time ran out first.
  bool WaitForLog(const std::string& text, int limit_ms = kEventWaitMs) {
    for (int waited = 0; waited < limit_ms; waited += 20) {
      if (this->Log().find(text) != std::string::npos) return true;
      if (waitpid(this->pid_, &status_, WNOHANG) == this->pid_) {
        this->pid_ = -1;
        return this->Log().find(text) != std::string::npos;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Waits for the client to end and answers its exit status (-1 when killed by a signal or stuck).
  int Wait(int limit_ms = kEventWaitMs) {
    for (int waited = 0; this->pid_ > 0 && waited < limit_ms; waited += 20) {
      if (waitpid(this->pid_, &status_, WNOHANG) == this->pid_) {
        this->pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (this->pid_ > 0) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  // Closes the game window, as the window system's close does: the client ends cleanly.
  void Quit() {
    kill(this->pid_, SIGTERM);
    EXPECT_EQ(Wait(), 0) << this->Read(this->root_ / "output.txt");
  }

  // Each line after the date prefix, in order.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    std::istringstream in(this->Log());
    std::string line;
    const std::regex dated("^[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}: (.*)$");
    while (std::getline(in, line)) {
      std::smatch m;
      if (std::regex_match(line, m, dated)) out.push_back(m[1]);
      else out.push_back("UNDATED: " + line);
    }
    return out;
  }

  // Whether the texts appear in the log in this order, each at the end of its own dated line.
  ::testing::AssertionResult InOrder(const std::vector<std::string>& texts) const {
    auto lines = Lines();
    size_t at = 0;
    auto matches = [](const std::string& line, const std::string& text) {
      return line.rfind("UNDATED: ", 0) != 0 && line.size() >= text.size() &&
             line.compare(line.size() - text.size(), text.size(), text) == 0;
    };
    for (const std::string& text : texts) {
      while (at < lines.size() && !matches(lines[at], text)) ++at;
      if (at == lines.size())
        return ::testing::AssertionFailure() << "missing in order: " << text << "\n" << this->Log();
      ++at;
    }
    return ::testing::AssertionSuccess();
  }

  int status_ = 0;
};

// The game folder a player gets (app_test::ClientGame: the built client beside the build's
// archives, configuration, bindings, scripts and art, with the shipped ../Korvan.tcl and
// ../music), and <root>/elsewhere, where the client is started from; no servers.
class GameFolder : public ClientRun<app_test::ClientGame> {
 protected:
  fs::path Elsewhere() const { return root_ / "elsewhere"; }
  // The client started on a 640 by 480 X server (x_), where it starts full screen: window pixels
  // are the frame's pixels. No manager answers its log-in.
  void StartInWindow() {
    ASSERT_TRUE(x_.Start("640x480x24"));
    Start({}, /*headless=*/false);
  }
};

// The game folder with the scripted world of tests/peer (its manager, region server and latency
// probe server, ann's ids, her log-in script and the messages of her log-in and hand-over). The
// tests here play regions of their own on the world's servers: each sends its own data tree
// (Region) on its own prototypes, models and keys, since what it checks is drawn or counted from
// those.
class InRegion : public ClientRun<app_test::ScriptedClientGame> {
 protected:
  // Region 250 as a common area (tag 1): leaving it (the window's close) quits at once, without
  // the exit delay of a camp.
  Region CommonArea() const { return Region(WIRE_ID{8, 250, 1}, player); }
  // Region 250 as ann's own ordinary camp (tag 0): buildings are placed and moved, and weapons
  // jettisoned, only there; its window's first close only warns (QuitOwnCamp).
  Region OwnCamp() const { return Region(world_.region, player); }

  // The common area with ann's built rover (world_.rover) in it, which the rover keys select.
  Region AreaWithBuiltRover() const {
    Region area = CommonArea();
    ROVER_DATA built = area.Rover();
    built.base.built_in = 1;
    area.On(world_.rover, built.Bytes());
    return area;
  }

  // ann's own camp in the box world, ann standing with her ready weapon (of the model) and her
  // warehouse `store` (a box) 1500 ahead: within 20 (2000 units) of her once it settles on its grid
  // square's centre.
  Region CampWithWarehouse(const WIRE_ID& store, const WIRE_ID& weapon, uint16_t weapon_model) const {
    Region camp = OwnCamp().Standing();
    camp.ann.ready_items = {weapon};
    JITTER_DATA carried;
    carried.container = player;
    carried.owner = player;
    carried.model = weapon_model;
    BUILDING_DATA warehouse;
    warehouse.base.model = 202;
    warehouse.base.position[0] = 1500;
    warehouse.base.owner = player;
    warehouse.base.container = camp.id;
    camp.On(store, warehouse.Bytes()).Held(weapon, test_support::ItemData(carried));
    return camp;
  }

  // ../Korvan.tcl: the `before` lines, then ann's log-in to the scripted manager with the `more`
  // lines in its procedure.
  std::string Script(const std::string& more = "", const std::string& before = "") const {
    return before + world_.LogInScript(more);
  }

  // The log-in, the hand-over to the region server and the region's tree; waits for the arrival.
  void Arrive(const Region& region) {
    ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_NO_FATAL_FAILURE(HandOver("region", peer_.region_port, region.id));
    ASSERT_TRUE(peer_.SendMessage("region", region.Tree()));
    ASSERT_TRUE(WaitForLog("ARRIVED IN REGION ")) << Log();
  }
  // The client started headless on the script, arrived in the region.
  void ArriveHeadless(const Region& region, const std::string& script) {
    Write(root_ / "Korvan.tcl", script);
    Start({});
    ASSERT_NO_FATAL_FAILURE(Arrive(region));
  }
  // The client started on a 640 by 480 X server (where it starts full screen: window pixels are
  // the frame's pixels) on the script with the `environment` entries (NAME=value), arrived in the
  // region; its game window (window_) on the display (display_).
  void ArriveInWindow(const Region& region, const std::string& script,
                      const std::vector<std::string>& environment = {}) {
    ASSERT_NO_FATAL_FAILURE(StartClient(script, environment));
    ASSERT_NO_FATAL_FAILURE(Arrive(region));
    window_ = GameWindow();
    ASSERT_NE(window_, 0u) << "no game window on the X server";
    // Out of the way of what stands ahead of ann: the tests count the mouse's motion from there.
    ASSERT_NO_FATAL_FAILURE(PointerToCorner());
  }

  // A building's collision file for the model (hall, box) in the game folder: its footprint and
  // a box, or, with `boxes` false, no box.
  void WriteCollisionFile(const std::string& model, bool boxes = true) {
    fs::create_directories(Game() / "smsh");
    Write(Game() / "smsh" / (model + ".smsh"), test_support::BuildingCollisionFile(boxes));
  }

  // In the player's own camp the first close only warns; a second one 10 to 30 seconds later quits.
  void QuitOwnCamp() {
    kill(pid_, SIGTERM);
    ASSERT_TRUE(WaitForLog("MAIN: Processing Alt-F4")) << Log();
    std::this_thread::sleep_for(std::chrono::seconds(11));
    kill(pid_, SIGTERM);
    EXPECT_EQ(Wait(60000), 0) << Read(root_ / "output.txt");
  }

  test_support::GamePeer& peer_ = world_.peer;
  const WIRE_ID& player = world_.player;
  // bob as the region server names him.
  const WIRE_ID& other = world_.other;
  Window window_ = 0;
};

const std::vector<std::string>& kShutdown = test_support::CleanExitLines();

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(GameFolder, AHeadlessRunStartsRunsTheLoopAndShutsDownInOrder) {
  Write(Game() / "Korvan.log", "a log of an earlier run\n");
  Start({});
  ASSERT_TRUE(WaitForLog("Quellon: QLobbyInit failed. Aborting joining the game.")) << Log();
  Quit();

  const std::string directory = Game().string();
  EXPECT_TRUE(InOrder(Join({"DIRECTORY: " + directory,
                            "RUNNING IN RELEASE MODE.",
                            "KORVAN VERSION: 2869 02/17/2000 15:41:26",
                            "VERSION CHANGE NUMBER: 2869",
                            "SOUND: Failed to create SoundManager.",
                            "Quellon: Initializing the lobby library.",
                            "Quellon: QLobbyInit failed. Aborting joining the game.",
                            "MAIN: Processing Alt-F4",
                            "MAIN: Dispatcher Exiting."},
                           Join(kShutdown, {"SHUTDOWN: Destroying debug handler."}))));
  auto lines = Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("DIRECTORY: "), std::string::npos) << "the earlier log is emptied";
  EXPECT_FALSE(fs::exists(Elsewhere() / "Korvan.log")) << "the log lives in the program folder only";
  // The shipped archives hold the first-person mesh the display reads.
  EXPECT_EQ(Log().find("Error reading first person mesh"), std::string::npos) << Log();
  // Without an argument the game's own browser script was sourced; the orderly end is no failure.
  EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("EXCEPTION"), std::string::npos) << Log();
}

// The engine's debugger lines ("Setting display mode to 640 by 480 by 16", at every start) are lines
// of the log; the terminal shows none of them.
TEST_F(GameFolder, TheEnginesDebuggerLinesGoToTheLogAndNotTheTerminal) {
  Start({});
  ASSERT_TRUE(WaitForLog("Quellon: QLobbyInit failed. Aborting joining the game.")) << Log();
  Quit();
  EXPECT_NE(Log().find(" : Setting display mode to 640 by 480 by 16\n"), std::string::npos) << Log();
  const std::string output = Read(root_ / "output.txt");
  EXPECT_EQ(output.find("Setting display mode"), std::string::npos) << output;
}

// With audio settings and an output device (SDL's disk driver, which writes what it plays to a
// file), the sound system starts and the wind from ../music reaches the output.
TEST_F(GameFolder, WithAnAudioDeviceTheSoundSystemStartsAndTheWindIsHeard) {
  Write(root_ / "Korvan.tcl",
        "kv_add_property_set audio_Korvan_settings {{max_channels 4} {sound_volume 100} {music_volume 100}}\n"
        "proc Korvan {} { return }\n");
  // The shipped music track taken away, so that what reaches the output is the wind alone.
  fs::remove(root_ / "music" / "track_3.mp3");
  const fs::path output = root_ / "audio.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
  Start({});
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  ASSERT_TRUE(WaitForLog("Quellon: QLobbyInit failed. Aborting joining the game.")) << Log();
  auto heard = [&] {
    const std::string bytes = Read(output);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const auto sample = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
      if (sample > 2000 || sample < -2000) return true;
    }
    return false;
  };
  bool wind = false;
  for (int waited = 0; !wind && waited < 20000; waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    wind = heard();
  }
  Quit();
  EXPECT_TRUE(wind) << "the wind reached the output";
  EXPECT_TRUE(InOrder({"AUDIO: GlobalSoundManager->_AudioEnabled: 0",
                       "AUDIO Music stream failure: no file ..\\music\\track_3.mp3",
                       "AUDIO Startup: Allocated 4 out of a requested 4",
                       "Quellon: Initializing the lobby library.",
                       "SHUTDOWN: CSoundManager::ShutdownSoundSystem()"}));
  EXPECT_EQ(Log().find("SOUND: Failed to create SoundManager."), std::string::npos) << Log();
}

// With audio settings but no device to open (ALSA, asked for a card that does not exist), the
// client runs silent, the log says why, and the terminal shows none of the sound library's search.
TEST_F(GameFolder, WithoutAnAudioDeviceTheTerminalShowsNoSoundLibraryLines) {
  Write(root_ / "Korvan.tcl",
        "kv_add_property_set audio_Korvan_settings {{max_channels 4} {sound_volume 100} {music_volume 100}}\n"
        "proc Korvan {} { return }\n");
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  setenv("AUDIODEV", "hw:99", 1);
  Start({});
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("AUDIODEV");
  ASSERT_TRUE(WaitForLog("Quellon: QLobbyInit failed. Aborting joining the game.")) << Log();
  Quit();
  EXPECT_TRUE(InOrder({"AUDIO: GlobalSoundManager->_AudioEnabled: 0", "SOUND: Failed to create SoundManager."}))
      << Log();
  const std::string output = Read(root_ / "output.txt");
  EXPECT_EQ(output.find("ALSA"), std::string::npos) << output;
}

TEST_F(GameFolder, FailingStartUpScriptsAreLoggedAndStartUpGoesOn) {
  fs::remove(root_ / "Korvan.tcl");
  // The lobby's debug warnings are on: its missing library is shown in a box (noted in the log).
  fs::create_directories(root_ / "home");
  Write(root_ / "home" / "registry", "[HKEY_LOCAL_MACHINE\\Software\\Halvorn\\Quellon\\MAIN]\n\"DEBUGDYNDLL\"=\"1\"\n");
  Start({});
  ASSERT_TRUE(WaitForLog("Quellon: QLobbyInit failed. Aborting joining the game.")) << Log();
  Quit();
  const std::string log = Log();
  EXPECT_NE(log.find("FAILED TO SOURCE ../Korvan.tcl SCRIPT: couldn't read file \"../Korvan.tcl\""), std::string::npos)
      << log;
  // The command is still tried, and fails on its own.
  EXPECT_NE(log.find("FAILED TO INITIALIZE KORVAN: invalid command name \"Korvan\""), std::string::npos) << log;
  EXPECT_NE(log.find("Warning"), std::string::npos) << log;
  EXPECT_NE(log.find("Unable to load QLOBBY.DLL"), std::string::npos) << log;
  EXPECT_TRUE(InOrder({"MAIN: Processing Alt-F4", "SHUTDOWN: Destroying debug handler."}));
  const std::string output = Read(root_ / "output.txt");
  EXPECT_NE(output.find("korvan: the game's script ../Korvan.tcl is missing (looked for " +
                        (root_ / "Korvan.tcl").string() +
                        "; scripts/run makes it from data/Korvan.tcl, and a copy of the game takes it along beside "
                        "the game folder); the client starts without it: no player name, password or manager "
                        "address comes from it, and without those of a script named on the command line the log-in "
                        "fails\n"),
            std::string::npos)
      << output;
}

// A script that fails, named on the command line, and the game's own browser script when the game
// folder lacks it: each is logged and told on the terminal with its error, and start-up goes on.
TEST_F(GameFolder, AStartUpScriptThatIsMissingOrFailsIsNamedWithItsError) {
  Write(Elsewhere() / "broken.tcl", "error {the script's own words}\n");
  struct Case {
    std::string script;
    std::string logged;
    std::string told;  // the line on standard error
  };
  const Case cases[] = {
      {(Elsewhere() / "broken.tcl").string(),
       "BROWSER SCRIPT " + (Elsewhere() / "broken.tcl").string() + ": the script's own words",
       "korvan: the start-up script " + (Elsewhere() / "broken.tcl").string() +
           " did not run: the script's own words (line 1)\n"},
      // No argument, and the game's own browser script gone from the game folder.
      {"", "BROWSER SCRIPT browser.tcl: couldn't read file \"browser.tcl\": no such file or directory",
       "korvan: the start-up script browser.tcl did not run: couldn't read file \"browser.tcl\": no such file or "
       "directory\n"},
  };
  for (const Case& c : cases) {
    fs::remove(Game() / "Korvan.log");  // the wait below must see this run's log
    if (c.script.empty()) fs::remove(Game() / "browser.tcl");
    Start(c.script.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.script});
    ASSERT_TRUE(WaitForLog("Quellon: Initializing the lobby library.")) << Log();
    Quit();
    EXPECT_TRUE(InOrder({"FAILED TO SOURCE BROWSER SCRIPT.", c.logged})) << Log();
    const std::string output = Read(root_ / "output.txt");
    EXPECT_NE(output.find(c.told), std::string::npos) << output;
  }
}

// A log-in script that stops at a log-in command (the name, the password, the one-time key or a
// manager's address) is told on the terminal with the command, the line it stands on and what the
// command takes, whatever the command's own error says (the credentials' say nothing), and
// without the words of the line, which may be secrets. Each run fails at one command in the script
// named on the command line and at another in ../Korvan.tcl's procedure Korvan.
TEST_F(GameFolder, ALogInScriptStoppedByALogInCommandNamesItsLineAndWhatItTakes) {
  const std::string script = (Elsewhere() / "login.tcl").string(), game = (root_ / "Korvan.tcl").string();
  const std::string kKey = "one word of hex digits, an even number of them and fewer than 40";
  const std::string kManager = "HOST PORT or HOST:PORT: a host name or dotted address, and a port from 1 to 65535";
  struct Run {
    std::string line;  // the third line of the command-line script
    std::string told;  // what follows "did not run: "
    std::string procedure_line;  // the second line of the procedure Korvan
    std::string procedure_told;
  };
  const Run runs[] = {
      {"set_onetime_key c0ffee5",
       "set_onetime_key failed (line 3); set_onetime_key takes " + kKey,
       "korvan_add_manager 127.0.0.1 notaport",
       "bad port \"notaport\": not a number from 1 to 65535 (line 2 of the procedure Korvan, line 3 of " + game +
           "); korvan_add_manager takes " + kManager},
      {"player_set_username ann zelda",
       "player_set_username failed (line 3); player_set_username takes one word, the player's name",
       "korvan_add_manager 127.0.0.1 70000",
       "bad port \"70000\": not a number from 1 to 65535 (line 2 of the procedure Korvan, line 3 of " + game +
           "); korvan_add_manager takes " + kManager},
      {"player_set_password",
       "player_set_password failed (line 3); player_set_password takes one word, the password",
       "korvan_add_manager 127.0.0.1:",
       "bad port \"\": not a number from 1 to 65535 (line 2 of the procedure Korvan, line 3 of " + game +
           "); korvan_add_manager takes " + kManager},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.line);
    fs::remove(Game() / "Korvan.log");
    Write(script, "# the player's own log-in\nplayer_set_password s3cret\n" + r.line + "\n");
    Write(root_ / "Korvan.tcl", "# the game's\nproc Korvan {} {\n  " + r.procedure_line + "\n}\n");
    Start({script});
    ASSERT_TRUE(WaitForLog("Quellon: Initializing the lobby library.")) << Log();
    Quit();
    const std::string output = Read(root_ / "output.txt");
    EXPECT_NE(output.find("korvan: the start-up script " + script + " did not run: " + r.told + "\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("korvan: the procedure Korvan of the game's script " + game + " did not run: " +
                          r.procedure_told + "; the client starts"),
              std::string::npos)
        << output;
    for (const char* secret : {"c0ffee5", "zelda", "s3cret"})
      EXPECT_EQ(output.find(secret), std::string::npos) << output;
  }
}

// What a newcomer meets on the command line: `korvan --help` (or -h) prints the usage, the optional
// script and the environment that changes the client, on standard output and ends with status 0;
// a script that is not there, an option the client does not have (--version) or arguments after
// the script are named on standard error with the usage and end with status 2. None starts
// anything: the log of the run before stays as it was.
TEST_F(GameFolder, TheUsageIsPrintedOnAskingAndAScriptThatIsNotThereEndsWithStatus2) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out, err;  // what standard output and error begin with
  };
  const std::string usage = "usage: korvan [SCRIPT]\n";
  Write(Elsewhere() / "login.tcl", "player_set_username ann\n");
  const std::string login = (Elsewhere() / "login.tcl").string();
  const Case cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"--version"}, 2, "",
       "korvan: --version is not an option of the client (it takes --help, -h, or the name of a script)\n" + usage},
      {{login, "-v"}, 2, "", "korvan: too many arguments: the client takes one script, not also -v\n" + usage},
      {{login, "more.tcl", "words"}, 2, "",
       "korvan: too many arguments: the client takes one script, not also more.tcl words\n" + usage},
      {{"missing.tcl"}, 2, "",
       "korvan: the start-up script missing.tcl is not there (looked for " + (Game() / "missing.tcl").string() +
           ")\n" + usage},
      {{(Elsewhere() / "gone.tcl").string()}, 2, "",
       "korvan: the start-up script " + (Elsewhere() / "gone.tcl").string() + " is not there (looked for " +
           (Elsewhere() / "gone.tcl").string() + ")\n" + usage},
      // A folder is there, but is no script.
      {{"art"}, 2, "",
       "korvan: the start-up script art is a folder, not a script (" + (Game() / "art").string() + ")\n" + usage},
      {{Elsewhere().string()}, 2, "",
       "korvan: the start-up script " + Elsewhere().string() + " is a folder, not a script (" + Elsewhere().string() +
           ")\n" + usage},
  };
  Write(Game() / "Korvan.log", "a log of an earlier run\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const fs::path out = root_ / "out.txt", err = root_ / "err.txt";
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    test_support::ChildOptions child;
    child.argv = {(Game() / "korvan").string()};
    child.argv.insert(child.argv.end(), c.arguments.begin(), c.arguments.end());
    child.directory = Elsewhere().string();
    child.stdout_fd = out_fd;
    child.stderr_fd = err_fd;
    const pid_t pid = test_support::StartChild(child);
    close(out_fd);
    close(err_fd);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(test_support::WaitChild(pid, kEventWaitMs), c.status);
    EXPECT_EQ(Read(out).rfind(c.out, 0), 0u) << Read(out);
    EXPECT_EQ(Read(err).rfind(c.err, 0), 0u) << Read(err);
    // The usage names the environment the README names.
    const std::string told = Read(out) + Read(err);
    for (const char* setting : {"KORVAN_HEADLESS=1", "DISPLAY", "KORVAN_HOME", "XDG_CONFIG_HOME", "KORVAN_SCRIPT_KEY"})
      EXPECT_NE(told.find(setting), std::string::npos) << setting << "\n" << told;
    // And the statuses it ends with.
    for (const char* status : {"exit status:", "255", "refused", "No Servers Detected", "an option"})
      EXPECT_NE(told.find(status), std::string::npos) << status << "\n" << told;
    EXPECT_EQ(Read(Game() / "Korvan.log"), "a log of an earlier run\n");
  }
}

// The game's script ../Korvan.tcl that is there but fails (a syntax error, or its procedure Korvan
// failing) is told on standard error in one line with its error and where it stopped; the log has
// the whole failure, and start-up goes on.
TEST_F(GameFolder, AGameScriptThatFailsIsToldOnStandardErrorOnce) {
  const std::string script = (root_ / "Korvan.tcl").string();
  struct Case {
    std::string korvan_tcl, told;
  };
  const Case cases[] = {
      {"proc Korvan {} {\n  player_set_username ann\n",
       "korvan: the game's script " + script + " did not run: missing close-brace (line 1); the client starts"},
      // Stopped at the procedure's third line, the file's fourth.
      {"# the player's own\nproc Korvan {} {\n  player_set_username ann\n  korvan_add_manager\n}\n",
       "korvan: the procedure Korvan of the game's script " + script +
           " did not run: wrong # args (line 3 of the procedure Korvan, line 4 of " + script +
           "); korvan_add_manager takes HOST PORT or HOST:PORT: a host name or dotted address, and a port from 1 to "
           "65535; the client starts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.korvan_tcl);
    fs::remove(Game() / "Korvan.log");
    Write(root_ / "Korvan.tcl", c.korvan_tcl);
    Start({});
    ASSERT_TRUE(WaitForLog("Quellon: Initializing the lobby library.")) << Log();
    Quit();
    const std::string output = Read(root_ / "output.txt");
    const size_t at = output.find(c.told);
    EXPECT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.find("Korvan.tcl", output.find('\n', at)), std::string::npos) << "told once\n" << output;
    EXPECT_NE(Log().find("FAILED TO"), std::string::npos) << Log();
  }
}

// The configuration clientconfig.ecl that cannot run is told on standard error: under a
// KORVAN_SCRIPT_KEY that is no key (not hex digits, or too long), or a key in hex digits that is
// not the one the game's scripts were enciphered with, or missing from the game folder. Each line
// says the client starts without it and, for the key, how to go back to the build's key. The
// build's own key, or the same key named in the environment, runs it without a word.
TEST_F(GameFolder, AConfigurationThatCannotRunIsToldOnStandardError) {
  constexpr const char* kWithout = "; the client starts without its key bindings, models and settings\n";
  constexpr const char* kUnset = "; unset KORVAN_SCRIPT_KEY to use the build's key";
  struct Case {
    std::string key;  // the environment's KORVAN_SCRIPT_KEY; empty: unset
    bool remove;      // the configuration removed from the game folder
    std::string told;  // empty: nothing about the configuration
  };
  const Case cases[] = {
      {"", false, ""},
      {KORVAN_BUILD_SCRIPT_KEY, false, ""},
      {"00112233445566", false,
       std::string("korvan: the configuration clientconfig.ecl did not run deciphered with the key "
                   "KORVAN_SCRIPT_KEY names: it is not the key the game's scripts were enciphered with, or the file "
                   "is damaged") + kUnset + kWithout},
      {"not-hex", false,
       std::string("korvan: KORVAN_SCRIPT_KEY is not a key of 1 to 72 bytes in hex digits, so the configuration "
                   "clientconfig.ecl cannot be deciphered") + kUnset + kWithout},
      {"", true,
       "korvan: the configuration clientconfig.ecl is missing from the game folder (looked for " +
           (Game() / "clientconfig.ecl").string() +
           "; the build makes it, with scripts/run or the build's target korvan_data, and a copy of the game takes "
           "the whole game folder)" + kWithout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + (c.remove ? " removed" : ""));
    fs::remove(Game() / "Korvan.log");
    if (c.remove) fs::remove(Game() / "clientconfig.ecl");
    std::vector<std::string> environment{"KORVAN_HEADLESS=1"};
    if (!c.key.empty()) environment.push_back("KORVAN_SCRIPT_KEY=" + c.key);
    StartClientProcess(environment);
    ASSERT_TRUE(WaitForLog("Quellon: Initializing the lobby library.")) << Log();
    Quit();
    const std::string output = Read(root_ / "output.txt");
    if (c.told.empty()) {
      EXPECT_EQ(output.find("clientconfig"), std::string::npos) << output;
      EXPECT_EQ(Log().find("Failed to load clientconfig.tcl"), std::string::npos) << Log();
    } else {
      EXPECT_NE(output.find(c.told), std::string::npos) << output;
      EXPECT_NE(Log().find("SYSTEM FAILED: TCL/TK: Failed to load clientconfig.tcl: "), std::string::npos) << Log();
    }
  }
}

// A display that names no X server that answers, or no display at all, leaves the client running
// with its window in memory: one line on standard error says so (and the log says why), how to
// name a display that answers, and how to end it: Ctrl+C there, or kill with its number, either
// of which ends it in order. Asked for
// with KORVAN_HEADLESS=1, the same says nothing.
TEST_F(GameFolder, WithoutAWindowSystemTheTerminalIsToldTheClientRunsUnseen) {
  struct Case {
    std::vector<std::string> environment;
    std::string told;  // empty: nothing about a window
  };
  const std::string unseen = ": the client runs without a window, and nothing it does is seen";
  const std::string name_one =
      "; to see it, set DISPLAY to a display that answers (a desktop's terminal shows its own with echo $DISPLAY, "
      "most often :0)";
  // No X server listens on TCP port 6000 + 58000 of the loopback.
  const Case cases[] = {
      {{"DISPLAY=127.0.0.1:58000", "WAYLAND_DISPLAY="},
       "korvan: the display DISPLAY=127.0.0.1:58000 could not be opened (SDL_Init: "},
      {{"DISPLAY=", "WAYLAND_DISPLAY="}, "korvan: no display is named (DISPLAY is not set)" + unseen},
      {{"KORVAN_HEADLESS=1", "DISPLAY=127.0.0.1:58000"}, ""},
  };
  int told_how = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment.front());
    fs::remove(Game() / "Korvan.log");
    StartClientProcess(c.environment);
    const pid_t pid = pid_;
    ASSERT_TRUE(WaitForLog("Quellon: Initializing the lobby library.")) << Log();
    // Ended as the line says: Ctrl+C in the terminal (SIGINT) the first time, kill the next.
    kill(pid, ++told_how % 2 == 1 ? SIGINT : SIGTERM);
    EXPECT_EQ(Wait(), 0) << Read(root_ / "output.txt");
    EXPECT_NE(Log().find("ENTERING CLEAN EXIT PATH."), std::string::npos) << Log();
    const std::string output = Read(root_ / "output.txt");
    if (c.told.empty()) {
      EXPECT_EQ(output.find("window"), std::string::npos) << output;
    } else {
      const size_t at = output.find(c.told);
      ASSERT_NE(at, std::string::npos) << output;
      EXPECT_NE(output.find(unseen, at), std::string::npos) << output;
      EXPECT_NE(output.find(name_one, at), std::string::npos) << output;
      EXPECT_NE(output.find("; Ctrl+C here ends it (or kill " + std::to_string(pid) + " from another terminal)\n", at),
                std::string::npos)
          << output;
    }
  }
}

// The interface's pictures go through the bitmap reader: with the asset list on, each one the
// client reads is listed (the loading splash, the cursors), and a bitmap that neither the archives
// nor the game folder hold is named by the reader ("ReadBmpImage - Failed to load -> ").
TEST_F(GameFolder, TheInterfacesPicturesAreListedAndAMissingOneIsNamedByTheReader) {
  Write(root_ / "Korvan.tcl",
        "kv_add_property_set asset_logging {{asset_logfile pictures_read.txt} {log_gui_bitmaps true}}\n"
        "proc Korvan {} {}\n");
  ASSERT_TRUE(fs::remove(Game() / "art" / "c_help.bmp"));
  Start({});
  ASSERT_TRUE(WaitForLog("LOGIN: Connection to manager failed.")) << Log();
  Quit();
  EXPECT_NE(Log().find("ReadBmpImage - Failed to load -> art\\c_help.bmp"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("Unable to load asset: art\\c_help.bmp"), std::string::npos) << Log();
  const std::string listed = Read(Game() / "pictures_read.txt");
  for (const char* picture : {"art\\loading.bmp", "art\\selector.bmp", "art\\pointer.bmp"})
    EXPECT_NE(listed.find(std::string("GUI_Bitmaps: ") + picture + "\n"), std::string::npos)
        << picture << "\n" << listed;
}

// The main thread runs above normal: its nice value is five below the one the client started with
// where the system lets the process raise a thread's priority (as root), and stays as it was
// elsewhere, the client running on the same.
TEST_F(GameFolder, TheMainThreadRunsAboveNormalWhereTheSystemAllowsIt) {
  errno = 0;
  const int own = getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  bool may_raise = false;
  std::thread([&] { may_raise = setpriority(PRIO_PROCESS, 0, own - 1) == 0; }).join();
  Start({});
  ASSERT_TRUE(WaitForLog("LOGIN: Connection to manager failed.")) << Log();
  errno = 0;
  const int main_thread = getpriority(PRIO_PROCESS, static_cast<id_t>(pid_));
  ASSERT_EQ(errno, 0);
  EXPECT_EQ(main_thread, may_raise ? std::max(own - 5, -20) : own);
  Quit();
}

// The browser is closed at start-up, and the lobby page opened at exit, only for a script that was
// sourced whole: a script that switched browser_shutdown on and then failed does neither. A
// stand-in opener on the PATH records the pages the client opens.
TEST_F(GameFolder, OnlyASourcedScriptClosesTheBrowserAndReopensTheLobbyPage) {
  const fs::path bin = root_ / "bin";
  const fs::path opened = root_ / "opened.txt";
  fs::create_directories(bin);
  Write(bin / "xdg-open", "#!/bin/sh\necho \"$1\" >> '" + opened.string() + "'\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  Write(Elsewhere() / "fails.tcl", "browser_shutdown on\nerror {after the switch}\n");
  Write(Elsewhere() / "works.tcl", "browser_shutdown on\n");
  for (const auto& [script, sourced] : {std::pair{"fails.tcl", false}, {"works.tcl", true}}) {
    SCOPED_TRACE(script);
    fs::remove(Game() / "Korvan.log");
    fs::remove(opened);
    Start({(Elsewhere() / script).string()});
    ASSERT_TRUE(WaitForLog("Quellon: Initializing the lobby library.")) << Log();
    Quit();
    EXPECT_EQ(Log().find("StopBrowser:") != std::string::npos, sourced) << Log();
    // The opener runs on after the client has ended.
    for (int waited = 0; sourced && !fs::exists(opened) && waited < 5000; waited += 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(fs::exists(opened), sourced);
  }
  setenv("PATH", path.c_str(), 1);
  if (fs::exists(opened)) {
    EXPECT_NE(Read(opened).find("http"), std::string::npos);
  }
}

TEST_F(GameFolder, ALogThatCannotBeWrittenIsToldOnStandardError) {
  fs::create_directories(Game() / "Korvan.log");  // a folder where the log file would be
  fs::remove(Game() / "varnel0.vrn");             // and the start fails, so that the run ends by itself
  Start({});
  EXPECT_EQ(Wait(), 1);
  const std::string output = Read(root_ / "output.txt");
  const std::string log = (Game() / "Korvan.log").string();
  EXPECT_NE(output.find("korvan: cannot write the log " + log + " (Is a directory); running without it"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("; the log is " + log), std::string::npos) << output;
}

TEST_F(GameFolder, TheFirstArgumentIsSourcedAsAFileName) {
  // A name with braces and brackets is a file name, not script text.
  const std::string name = "odd } [name].tcl";
  Write(Elsewhere() / name, "set f [open sourced.txt w]; puts $f yes; close $f\n");
  Start({(Elsewhere() / name).string()});
  ASSERT_TRUE(WaitForLog("Quellon: Initializing the lobby library.")) << Log();
  Quit();
  EXPECT_EQ(Log().find("FAILED TO SOURCE BROWSER SCRIPT."), std::string::npos) << Log();
  EXPECT_EQ(Read(Game() / "sourced.txt"), "yes\n");  // run after the move to the program folder
}

TEST_F(GameFolder, AScriptNameWithALineEndIsOneArgument) {
  // Were the name split at its line end, the client would source "part" instead.
  Write(Elsewhere() / "part", "set f [open wrong.txt w]; close $f\n");
  const std::string name = "part\nof_one_name.tcl";
  Write(Elsewhere() / name, "set f [open sourced.txt w]; puts $f yes; close $f\n");
  Start({(Elsewhere() / name).string()});
  ASSERT_TRUE(WaitForLog("Quellon: Initializing the lobby library.")) << Log();
  Quit();
  EXPECT_EQ(Read(Game() / "sourced.txt"), "yes\n") << Log();
  EXPECT_FALSE(fs::exists(Game() / "wrong.txt"));
}

TEST_F(GameFolder, AScriptNameCannotInjectCode) {
  // A file name, which names no file: the client says so and ends, whatever the name spells.
  Start({"x} ; exit 7 ; {"});
  EXPECT_EQ(Wait(), 2);
  EXPECT_NE(Read(root_ / "output.txt").find("korvan: the start-up script x} ; exit 7 ; { is not there"),
            std::string::npos)
      << Read(root_ / "output.txt");
}

TEST_F(GameFolder, AScriptNameWithAQuoteNamesThatFile) {
  // Joined into one line and split again, the quotes were lost and the name split at its blank.
  Write(Game() / "\"quoted y\".tcl", "DEBUG::Log SOURCED THE QUOTED SCRIPT\n");
  Start({"\"quoted y\".tcl"});
  ASSERT_TRUE(WaitForLog("Quellon: Initializing the lobby library.")) << Log();
  Quit();
  EXPECT_NE(Log().find("SOURCED THE QUOTED SCRIPT"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("FAILED TO SOURCE BROWSER SCRIPT."), std::string::npos);
}

// The first archive missing, or not an archive, ends the start-up with status 1; one line on
// standard error says which, where it was looked for, what makes it, and where the log is.
TEST_F(GameFolder, WithoutTheFirstArchiveStartUpFailsWithANonZeroStatus) {
  const std::string archive = (Game() / "varnel0.vrn").string(), log = (Game() / "Korvan.log").string();
  struct Case {
    bool damaged;  // else missing
    std::string told;
  };
  const Case cases[] = {
      {false, "korvan: start-up failed: the archive varnel0.vrn is missing from the game folder (looked for " +
                  archive +
                  "; the build makes it, with scripts/run or the build's target korvan_data, and a copy of the game "
                  "takes the whole game folder); the log is " + log + "\n"},
      {true, "korvan: start-up failed: the archive " + archive + " is damaged or not the game's (the log " + log +
                 " says what is wrong); build it again (scripts/run, or the build's target korvan_data), or copy it "
                 "again from the game folder it came from\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damaged ? "damaged" : "missing");
    fs::remove(archive);
    if (c.damaged) Write(archive, "not an archive of the game");
    Start({});
    EXPECT_EQ(Wait(), 1) << Read(root_ / "output.txt");
    EXPECT_TRUE(InOrder(Join({"VARNEL Load failed!!!!!"}, kShutdown)));
    EXPECT_NE(Read(root_ / "output.txt").find(c.told), std::string::npos) << Read(root_ / "output.txt");
    EXPECT_EQ(Log().find("KORVAN VERSION"), std::string::npos);
    EXPECT_EQ(Log().find("SHUTDOWN: Destroying debug handler."), std::string::npos);
  }
}

TEST_F(GameFolder, AFatalSignalIsReportedInTheLogWithItsStack) {
  Start({});
  ASSERT_TRUE(WaitForLog("Quellon: Initializing the lobby library.")) << Log();
  kill(pid_, SIGSEGV);
  for (int waited = 0; pid_ > 0 && waited < 20000; waited += 20) {
    if (waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = -1;
    else std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(pid_, -1);
  EXPECT_TRUE(WIFSIGNALED(status_) && WTERMSIG(status_) == SIGSEGV) << "the signal still ends the process";
  EXPECT_TRUE(InOrder({"EXCEPTION: Exception handler called.  Starting stack trace:"}));
  // The report's lines have the log's own form: the source path, its line, " : " and the text.
  const std::string log = Log();
  EXPECT_TRUE(std::regex_search(log, std::regex(
                  R"(main\.cpp\(\d+\) : EXCEPTION: Exception handler called\.  Starting stack trace:\n)")))
      << log;
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(main\.cpp\(\d+\) : #0 )"))) << log;
  EXPECT_NE(Log().find("SIGSEGV (access violation), signal 11"), std::string::npos) << Log();
}

// The splash picture, read back from the project's 24-bit bitmap: pixel (x, y) as 0xRRGGBB.
class SplashPicture {
 public:
  explicit SplashPicture(const std::string& bytes) : bytes_(bytes) {}
  bool Valid() const { return bytes_.size() >= 54 + 640 * 480 * 3 && bytes_.compare(0, 2, "BM") == 0; }
  uint32_t At(int x, int y) const {
    const size_t at = 54 + static_cast<size_t>(479 - y) * 640 * 3 + static_cast<size_t>(x) * 3;
    auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes_[i])); };
    return byte(at + 2) << 16 | byte(at + 1) << 8 | byte(at);
  }

 private:
  std::string bytes_;
};

// Where the global message box "Connection To Manager Failed." stands: 29 characters wide, one
// line, centred on the screen (6 units a character plus 60, by 12 a line plus 71).
struct BOX {
  int x, y, width, height;
  bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};
// The box of a log-in that finds no manager, no manager being named: five lines, the longest of
// 41 letters ("No manager is named. Name one with a line").
constexpr BOX kFailedLogInBox{320 - (6 * 41 + 60) / 2, 240 - (12 * 5 + 71) / 2, 6 * 41 + 60, 12 * 5 + 71};

bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > 8 || d < -8) return false;  // the display keeps 5 or 6 bits of each channel
  }
  return true;
}

// The client shows the project's own splash picture in its window: a screenshot of the window
// under Xvfb matches the picture at points all over it (the message line's corner left out).
TEST_F(GameFolder, UnderXvfbTheWindowShowsTheLoadingSplash) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  const SplashPicture picture(Read(KORVAN_SPLASH_PICTURE));
  ASSERT_TRUE(picture.Valid()) << "the build makes " << KORVAN_SPLASH_PICTURE;
  ASSERT_NO_FATAL_FAILURE(StartInWindow());
  ASSERT_TRUE(WaitForLog("LOGIN: Connection to manager failed.")) << Log();
  EXPECT_EQ(Log().find("ERROR: Unable to load asset: art\\loading.bmp"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("ReadBmpImage - Failed to load -> art\\loading.bmp"), std::string::npos) << Log();
  // The display was acquired through the engine to its end (the first-person mesh the shipped
  // archives hold, then the fonts), and every frame is presented by the engine.
  EXPECT_EQ(Log().find("Error reading first person mesh"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("Error in DISPLAY::Acquire"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("Graphics Engine: "), std::string::npos) << Log();

  int matched = 0, sampled = 0;
  // The window shows the frames the idle pass presents; give it a moment to show one.
  for (int tries = 0; tries < 100; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Window window = GameWindow(0);
    if (!window) continue;
    XImage* shot = XGetImage(display_, window, 0, 0, 640, 480, AllPlanes, ZPixmap);
    if (!shot) continue;
    matched = sampled = 0;
    for (int y = 4; y < 440; y += 12)
      for (int x = 4; x < 640; x += 12) {
        if (kFailedLogInBox.Contains(x, y)) continue;  // the log-in's message box covers the middle
        ++sampled;
        if (Near(static_cast<uint32_t>(XGetPixel(shot, x, y)) & 0xFFFFFF, picture.At(x, y))) ++matched;
      }
    XDestroyImage(shot);
    if (matched == sampled) break;
  }
  EXPECT_EQ(matched, sampled) << "the window does not show the splash picture";
  Quit();
}

TEST_F(GameFolder, UnderXvfbClosingTheGameWindowShutsTheClientDown) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  ASSERT_NO_FATAL_FAILURE(StartInWindow());
  ASSERT_TRUE(WaitForLog("Quellon: Initializing the lobby library.")) << Log();
  EXPECT_EQ(Log().find("running without a window"), std::string::npos) << Log();
  bool sent = false;
  for (int tries = 0; tries < 100 && !sent; ++tries) {
    sent = x_.CloseWindow("Korvan: ");
    if (!sent) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(sent) << "no game window on the X server";
  EXPECT_EQ(Wait(), 0) << Read(root_ / "output.txt");
  EXPECT_TRUE(InOrder(Join({"MAIN: Processing Alt-F4", "MAIN: Dispatcher Exiting."},
                           Join(kShutdown, {"SHUTDOWN: Destroying debug handler."}))));
}

// The colour of a window's pixel on the X server, as red, green, blue bytes.
bool WindowPixel(Display* d, Window w, int x, int y, unsigned long& rgb) {
  XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return false;
  rgb = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return true;
}

// Waits for the window's pixel to come near the colour (red, green, blue), as long as a loaded
// machine may take to draw it; false when it does not.
bool WaitForPixel(Display* d, Window w, int x, int y, uint32_t rgb) {
  return test_support::WaitUntil([&] {
    unsigned long pixel = 0;
    return WindowPixel(d, w, x, y, pixel) && Near(static_cast<uint32_t>(pixel & 0xFFFFFF), rgb);
  });
}

// Gives the window the keyboard focus and presses Return in it; answers xdotool's status.
int PressReturn(Window w) {
  test_support::ChildOptions focus;
  focus.argv = {"xdotool", "windowfocus", "--sync", std::to_string(w)};
  focus.output = "/dev/null";
  test_support::RunChild(focus);
  test_support::ChildOptions key;
  key.argv = {"xdotool", "key", "Return"};
  key.output = "/dev/null";
  return test_support::RunChild(key);
}

bool IsWhite(unsigned long rgb) { return (rgb & 0xF0F0F0) == 0xF0F0F0; }

TEST_F(GameFolder, UnderXvfbTheCursorSpriteFollowsThePointer) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(StartInWindow());
  ASSERT_TRUE(WaitForLog("Quellon: Initializing the lobby library.")) << Log();
  // Without a manager the log-in fails and says so in the global message box, which shows the
  // plain pointer; every picture is the shipped game's.
  ASSERT_TRUE(WaitForLog("Enter Options")) << Log();
  EXPECT_EQ(MissingArt(), "");
  const Window w = GameWindow();
  ASSERT_NE(w, 0u) << "no game window on the X server";
  struct Spot {
    int x, y;
  };
  // Full screen, the client reads the mouse's motion (as the game's mouse device did), and its
  // pointer starts in the middle of the frame: the mouse is moved by the way from one spot to the
  // next.
  const Spot spots[] = {{kWidth / 2, kHeight / 2}, {200, 150}, {420, 300}, {90, 400}};
  for (size_t i = 0; i < std::size(spots); ++i) {
    const Spot& s = spots[i];
    const Spot from = i > 0 ? spots[i - 1] : s;
    test_support::ChildOptions move;
    move.argv = {"xdotool", "mousemove_relative", "--", std::to_string(s.x - from.x), std::to_string(s.y - from.y)};
    move.output = "/dev/null";
    ASSERT_EQ(test_support::RunChild(move), 0);
    // The plain pointer's white inside lies below and right of the hot spot; the last place the
    // cursor was is clean again.
    bool followed = false;
    unsigned long centre = 0, ring = 0, old = 0;
    for (int tries = 0; tries < 100 && !followed; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ASSERT_TRUE(WindowPixel(display_, w, s.x + 1, s.y + 6, centre));
      ASSERT_TRUE(WindowPixel(display_, w, s.x + 2, s.y + 10, ring));
      if (i > 0) {
        ASSERT_TRUE(WindowPixel(display_, w, spots[i - 1].x + 1, spots[i - 1].y + 6, old));
      }
      followed = IsWhite(centre) && IsWhite(ring) && (i == 0 || !IsWhite(old));
    }
    EXPECT_TRUE(followed) << "at " << s.x << "," << s.y << std::hex << ": centre " << centre << " ring " << ring
                          << " old place " << old;
  }
  ASSERT_TRUE(x_.CloseWindow("Korvan: "));
  EXPECT_EQ(Wait(), 0) << Read(root_ / "output.txt");
}

// The options window as the running client opens it before the game-play screen exists: a
// log-in that finds no manager shows "Connection To Manager Failed." in the global message box
// over the splash, and, no manager being named, says so and how to name one there and in the log;
// the splash's line says the first attempt failed. Return presses its OK, which fires two
// interface ticks later and takes the box and its frame away, so the splash shows whole again.
TEST_F(GameFolder, UnderXvfbAFailedLogInShowsTheMessageBoxAndReturnAnswersIt) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  const SplashPicture picture(Read(KORVAN_SPLASH_PICTURE));
  ASSERT_TRUE(picture.Valid());
  ASSERT_NO_FATAL_FAILURE(StartInWindow());
  ASSERT_TRUE(WaitForLog("LOGIN: Connection to manager failed.")) << Log();
  ASSERT_TRUE(WaitForLog("Enter Options")) << Log();
  EXPECT_NE(Log().find("LOGIN: no manager is named: a line korvan_add_manager HOST PORT in ../Korvan.tcl (its "
                       "procedure Korvan) or in a script named on the command line names one"),
            std::string::npos)
      << Log();
  const Window w = GameWindow();
  ASSERT_NE(w, 0u) << "no game window on the X server";
  // The splash's line at the bottom right, in its colour.
  const auto line_shown = [&] {
    XImage* shot = XGetImage(display_, w, 340, 460, 300, 20, AllPlanes, ZPixmap);
    if (!shot) return false;
    int lettered = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 300; ++x) lettered += Near(static_cast<uint32_t>(XGetPixel(shot, x, y)) & 0xFFFFFF, 0xA05050);
    XDestroyImage(shot);
    return lettered > 100;
  };
  EXPECT_TRUE(test_support::WaitUntil([&] { return line_shown(); })) << "the first attempt's failure is not shown";
  const BOX& b = kFailedLogInBox;
  // The red border (15 thick) and the black inside of the box, then the splash outside it.
  const auto box_shown = [&] {
    unsigned long border = 0, inside = 0, outside = 0;
    if (!WindowPixel(display_, w, b.x + 5, b.y + 5, border) || !WindowPixel(display_, w, b.x + 20, b.y + 20, inside) ||
        !WindowPixel(display_, w, b.x - 10, b.y - 10, outside))
      return false;
    (void)inside;  // the box's black inside is its image's colour key: what is behind shows through
    return Near(border & 0xFFFFFF, 0xFF0000) && Near(outside & 0xFFFFFF, picture.At(b.x - 10, b.y - 10));
  };
  const bool shown = test_support::WaitUntil([&] { return box_shown(); });
  EXPECT_TRUE(shown) << "no message box over the splash";

  ASSERT_EQ(PressReturn(w), 0);
  ASSERT_TRUE(WaitForLog("Exit Options")) << Log();
  EXPECT_TRUE(WaitForPixel(display_, w, b.x + 5, b.y + 5, picture.At(b.x + 5, b.y + 5))) << "the box is still shown";
  ASSERT_TRUE(x_.CloseWindow("Korvan: "));
  EXPECT_EQ(Wait(), 0) << Read(root_ / "output.txt");
}

// The whole road into a region and out again, over loopback with the scripted servers: log-in,
// hand-over, the region's announcement, the data tree, the arrival, motion messages that show
// which players were resolved (and how), and the log-out. Every byte the client sends on both
// links is checked, in order.
TEST_F(InRegion, TheClientLogsInArrivesInARegionAndLogsOut) {
  // A region of the second player where the local player (a newbie, carrying a weapon) meets
  // him; transium lies on the ground. A common area: the window's close quits at once.
  Region area = CommonArea();
  area.ground.name = "Bob's ground";
  area.ground.owner = other;
  area.ground.signature = "<b>Open</b> ground";
  area.ann.newbie = 1;
  area.ann.backpack = {world_.weapon};
  JITTER_DATA on_ground, carried;
  on_ground.container = area.id;
  carried.container = player;
  area.On(other, Bob(area.id, 500).Bytes())
      .On(world_.transium, test_support::TransiumData(on_ground, 40))
      .Held(world_.weapon, test_support::ItemData(carried));
  // The log-in's and the hand-over's bytes are checked on the way in.
  ASSERT_NO_FATAL_FAILURE(ArriveHeadless(area, Script()));
  // An id prints its tag and number as one 64-bit number.
  const std::string region_text = "ID(region:" + std::to_string((uint64_t{1} << 32) + 250) + ")";
  // The camp's signature and the players' arrivals go to the game-play screen's message window
  // from here on: the screen's own test reads them there.
  EXPECT_TRUE(InOrder({"REGION_READY: creating region " + region_text, "LOGGING IN TO REGION...",
                       "ARRIVED IN REGION " + region_text}));
  // The run's first arrival is not acknowledged: the per-frame step runs and the local player,
  // standing still, reports its place once.
  EXPECT_EQ(peer_.Expect("region").substr(0, 7), std::string(WIRE(4).Id(player))) << peer_.last;
  // The comm panel asks for the MDN's members; the world map window asks about the first quadrant.
  EXPECT_EQ(peer_.Expect("manager"), std::string(WIRE(145).Id(player)));
  EXPECT_EQ(peer_.Expect("manager"), std::string(WIRE(85).U32(2601)));
  EXPECT_EQ(peer_.Expect("manager"), std::string(WIRE(88)));
  EXPECT_EQ(peer_.Expect("manager"), std::string(WIRE(89).U16(2601).U16(2601)));

  // The second player is a resolved ghost: a move for him finds him. The local player is never
  // moved by the server: a move for his id looks for a ghost that does not exist.
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(5).Id(other).F32(600).F32(0).F32(0)));
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(5).Id(player).F32(600).F32(0).F32(0)));
  ASSERT_TRUE(WaitForLog("SIMULATION::MoveServerObject ")) << Log();
  std::vector<std::string> failed;
  for (const std::string& line : Lines())
    if (line.find("SIMULATION::MoveServerObject ") != std::string::npos) failed.push_back(line);
  ASSERT_EQ(failed.size(), 1u) << Log();
  EXPECT_NE(failed[0].find(":42) failed."), std::string::npos) << failed[0];
  EXPECT_NE(failed[0].find("ghost"), std::string::npos) << failed[0];
  // A third player arrives by teleport; a move for him then finds him.
  AVATAR_DATA dan;
  dan.base.container = area.id;
  dan.name = "dan";
  dan.base.position[0] = 3000;  // away from the local player, who stays still
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(17).U16(0).Id(WIRE_ID{1, 90}).Raw(dan.Bytes())));
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(5).Id(WIRE_ID{1, 90}).F32(700).F32(0).F32(0)));
  EXPECT_TRUE(peer_.Quiet("region", 200)) << peer_.last;

  kill(pid_, SIGTERM);
  EXPECT_EQ(peer_.Expect("manager"), std::string(WIRE(10).U8(1))) << "a newbie leaves the camp locked";
  EXPECT_EQ(peer_.Expect("manager"), "");
  EXPECT_EQ(peer_.last, "EOF manager");
  EXPECT_EQ(peer_.Expect("region"), "");
  EXPECT_EQ(peer_.last, "EOF region") << "nothing more goes to the region server";
  EXPECT_EQ(Wait(), 0) << Read(root_ / "output.txt");
  EXPECT_TRUE(InOrder({"newbie logout.  camp will remain locked!", "LOGGING OUT OF REGION...",
                       "SHUTDOWN: Destroying debug handler."}));
}

// The colours of the window's pixels inside the rectangle (window pixels), as red, green, blue.
std::vector<unsigned long> WindowColours(Display* d, Window w, int x, int y, int width, int height) {
  std::vector<unsigned long> colours;
  XImage* image = XGetImage(d, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return colours;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) colours.push_back(XGetPixel(image, i, j) & 0xFFFFFF);
  XDestroyImage(image);
  return colours;
}

bool AnyNear(const std::vector<unsigned long>& colours, uint32_t rgb) {
  for (unsigned long c : colours)
    if (Near(static_cast<uint32_t>(c), rgb)) return true;
  return false;
}

// The real client logs in to the scripted servers, arrives in a region and switches from the
// loading splash to the game-play screen, which acknowledges the arrival; the window then shows
// the message window with the welcome line and a chat line the region server sent, each in its
// own colour, and the comm panel's object list with the local player's panel.
TEST_F(InRegion, UnderXvfbTheArrivalShowsTheGamePlayScreenWithItsMessages) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  // The region with the local player and a second one in it.
  Region area = CommonArea();
  area.On(other, Bob(area.id, 500).Bytes());
  ASSERT_NO_FATAL_FAILURE(ArriveInWindow(area, Script()));
  // The run's first arrival is not acknowledged; the game-play frame reports where the player stands.
  EXPECT_EQ(peer_.Expect("region").substr(0, 7), std::string(WIRE(4).Id(player))) << peer_.last << Log();
  // A chat line of colour code 1 from the second player.
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(3).Str("bob").Id(other).U8(1).U8(0).Str("hello there")));

  bool welcome = false, chat = false, player_panel = false;
  for (int tries = 0; tries < 200 && !(welcome && chat && player_panel); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The message window: 310 by 70 units at (134, 21) in the comm panel along the bottom.
    const std::vector<unsigned long> shown = WindowColours(display_, window_, 134, 381, 310, 70);
    welcome = AnyNear(shown, 0x80b780);
    chat = AnyNear(shown, 0x9d0f0f);
    // The comm panel's object list (150 by 110 at (480, 0)) shows the local player's panel, whose
    // name is written in the panels' light grey.
    player_panel = AnyNear(WindowColours(display_, window_, 480, 360, 150, 110), 0xC1C2C1);
  }
  EXPECT_TRUE(welcome) << "no welcome line in the message window\n" << Log();
  EXPECT_TRUE(chat) << "no chat line in the message window\n" << Log();
  EXPECT_TRUE(player_panel) << "no panel of the local player in the comm panel\n" << Log();
  Quit();
}

// Where the global message box "Your connection to the server has been lost!" stands: 44
// characters on one line, centred on the screen.
constexpr BOX kConnectionLostBox{320 - (6 * 44 + 60) / 2, 240 - 83 / 2, 6 * 44 + 60, 83};

// Both scripted servers close their links while the player is in the game-play screen: the
// connection-lost box shows over the screen; Return answers it, the client goes back to the
// loading splash, and a click there logs in to the manager again.
TEST_F(InRegion, UnderXvfbLosingBothLinksShowsTheBoxAndItsAnswerLogsInAgain) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  const SplashPicture picture(Read(KORVAN_SPLASH_PICTURE));
  ASSERT_TRUE(picture.Valid());
  ASSERT_NO_FATAL_FAILURE(ArriveInWindow(CommonArea(), Script()));
  EXPECT_EQ(peer_.Expect("region").substr(0, 7), std::string(WIRE(4).Id(player))) << peer_.last << Log();

  // Both servers go away.
  ASSERT_TRUE(peer_.Close("region"));
  ASSERT_TRUE(peer_.Close("manager"));
  ASSERT_TRUE(WaitForLog("Enter Options")) << Log();
  const BOX& b = kConnectionLostBox;
  // The box's red border.
  EXPECT_TRUE(WaitForPixel(display_, window_, b.x + 5, b.y + 5, 0xFF0000))
      << "no connection-lost box over the game-play screen\n" << Log();

  // Return answers the box: the loading splash comes back.
  ASSERT_EQ(PressReturn(window_), 0);
  ASSERT_TRUE(WaitForLog("Exit Options")) << Log();
  EXPECT_TRUE(WaitForPixel(display_, window_, b.x + 5, b.y + 5, picture.At(b.x + 5, b.y + 5)))
      << "the loading splash is not shown again\n" << Log();

  // The splash's next input logs in again: the manager sees the same log-in as at the start.
  test_support::ChildOptions click;
  click.argv = {"xdotool", "mousemove", "--window", std::to_string(window_), "320", "240", "click", "1"};
  click.output = "/dev/null";
  ASSERT_EQ(test_support::RunChild(click), 0);
  ASSERT_NO_FATAL_FAILURE(LogIn());
  Quit();
}

// The global box with the one line "No Servers Detected!!!!!!".
constexpr BOX kNoServersBox{320 - (6 * 25 + 60) / 2, 240 - 83 / 2, 6 * 25 + 60, 83};

// A welcome of the manager naming no server while the player is in the world: there is nothing to
// play on. "No Servers Detected" shows in the box over the game-play screen, where the player
// looks, and five seconds later the client ends in order, logging out, with the status of a run
// that failed and its line on the terminal.
TEST_F(InRegion, UnderXvfbAWelcomeNamingNoServerInPlayShowsItOverTheGameScreenAndFailsTheRun) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  ASSERT_NO_FATAL_FAILURE(ArriveInWindow(CommonArea(), Script()));
  const BOX& b = kNoServersBox;
  unsigned long before = 0;
  ASSERT_TRUE(WindowPixel(display_, window_, b.x + 5, b.y + 5, before));
  ASSERT_FALSE(Near(static_cast<uint32_t>(before & 0xFFFFFF), 0xFF0000)) << "a box over the world before the welcome";

  ASSERT_TRUE(peer_.SendMessage("manager", WIRE(245)));
  ASSERT_TRUE(WaitForLog("No Servers Detected!!!!!!!!!")) << Log();
  // The box's red border, and the text's place in it no longer the world behind.
  EXPECT_TRUE(WaitForPixel(display_, window_, b.x + 5, b.y + 5, 0xFF0000))
      << "no box over the game-play screen\n" << Log();
  EXPECT_EQ(Wait(), 1) << Read(root_ / "output.txt") << Log();
  EXPECT_TRUE(InOrder({"No Servers Detected!!!!!!!!!", "ENTERING CLEAN EXIT PATH.", "SHUTDOWN: SIMULATION::Logout()"}));
  EXPECT_NE(Read(root_ / "output.txt")
                .find("korvan: No Servers Detected: the manager's welcome named no server; the client ends\n"),
            std::string::npos)
      << Read(root_ / "output.txt");
}

}  // namespace


namespace {

// A teleport over loopback: the manager's answer to a camp claim asks for the channel, the first
// region server lets the player go, the manager hands the client over to a second region server,
// and the client arrives there and acknowledges the arrival with [41].
TEST_F(InRegion, TheClientTeleportsFromOneRegionServerToAnother) {
  // A common area (tag 1): the request goes out at once, with no countdown at the perimeter.
  // The destination is the world's second region, a common area too, so that the end of the run
  // has no camp's exit delay; the request names its number with tag 0, as a request does. ann's
  // home is elsewhere.
  auto away_in = [&](Region region) {
    region.ann.home_region = WIRE_ID{8, 99};
    return region;
  };
  const WIRE_ID second = world_.second_region;
  ASSERT_NO_FATAL_FAILURE(ArriveHeadless(away_in(CommonArea()), Script()));
  // The standing player's one position report and, on every arrival but the run's first, the
  // arrival's acknowledgement, in either order.
  auto arrival_messages = [&](const std::string& link, bool acknowledged) {
    std::vector<std::string> sent{peer_.Expect(link)};
    if (acknowledged) sent.push_back(peer_.Expect(link));
    std::sort(sent.begin(), sent.end(), [](const std::string& x, const std::string& y) { return x.size() > y.size(); });
    EXPECT_EQ(sent[0].substr(0, 7), std::string(WIRE(4).Id(player))) << link;
    if (acknowledged) {
      EXPECT_EQ(sent[1], std::string(WIRE(41))) << link;
    }
  };
  arrival_messages("region", false);

  // The camp claim's answer asks for a channel to camp 300: [30][camp 300][0] on the region link.
  ASSERT_TRUE(peer_.SendMessage("manager", world_.ClaimAnswer()));
  EXPECT_EQ(peer_.Expect("region"), world_.ChannelRequest()) << peer_.last << Log();
  ASSERT_TRUE(peer_.SendMessage("region", world_.Release()));
  ASSERT_TRUE(WaitForLog("teleporting...")) << Log();

  // The manager's hand-over to the second region server.
  const uint16_t port = peer_.Listen("region2");
  ASSERT_NE(port, 0);
  ASSERT_NO_FATAL_FAILURE(HandOver("region2", port, second));
  ASSERT_TRUE(peer_.SendMessage("region2", away_in(Region(second, player)).Tree()));
  // The arrival is acknowledged and the standing player reports its place.
  arrival_messages("region2", true);
  const std::string second_text = "ID(region:" + std::to_string((uint64_t{1} << 32) + 300) + ")";
  ASSERT_TRUE(WaitForLog("ARRIVED IN REGION " + second_text)) << Log();
  EXPECT_TRUE(InOrder({"teleporting...", "REGION_READY: creating region " + second_text,
                       "ARRIVED IN REGION " + second_text}))
      << Log();

  Quit();
}

// The region server's replies about objects, transium, packs, recycling and trades reach the real
// client over the region link and are applied there: each handler leaves its own trace in the log,
// in the order the messages came, and none of them makes the client send anything back.
TEST_F(InRegion, TheClientAppliesTheRegionsObjectTransiumAndTradeReplies) {
  // bob, transium and a weapon on the ground around ann.
  const WIRE_ID weapon = world_.weapon, transium = world_.transium;
  Region area = CommonArea();
  JITTER_DATA on_ground;
  on_ground.container = area.id;
  area.On(other, Bob(area.id, 500).Bytes())
      .On(transium, test_support::TransiumData(on_ground, 40))
      .On(weapon, test_support::ItemData(on_ground));
  ASSERT_NO_FATAL_FAILURE(ArriveHeadless(area, Script()));
  peer_.Expect("region");

  const std::vector<std::string> replies{
      WIRE(8).Id(other).Id(transium).U8(0),            // the other player picks the transium up
      WIRE(24).Id(weapon),                             // the weapon on the ground is dismantled
      WIRE(37).U16(0).Id(WIRE_ID{4, 4242}),            // a dismantle of an object never sent
      WIRE(74).U32(10).U32(20),                        // the partner's bid
      WIRE(86).U8(5),                                  // a pack purchase refused
      WIRE(127).Id(player).U32(40),                    // the recycled jitters paid 40
      WIRE(128).Id(player).U32(90),                    // the recycle price
      WIRE(90).U8(8),                                  // a transium move refused
      WIRE(78).Id(player),                             // an offer emptied: the subject is a ghost
  };
  for (const std::string& reply : replies) ASSERT_TRUE(peer_.SendMessage("region", reply));
  ASSERT_TRUE(WaitForLog("error.  subject not found")) << Log();
  EXPECT_TRUE(InOrder({"from regionserver::KORVAN_MESSAGE_TYPE_INFORM_DISMANTLE_COMPLETE",
                       "error.  object to be dismantled is unresolved!", "KORVAN_MESSAGE_TYPE_TRADE_BID",
                       "ADD PACK failed.  errorCode 5", "KORVAN_MESSAGE_TYPE_JITTER_RECYCLE",
                       "KORVAN_MESSAGE_TYPE_RECYCLE_PRICE", "MOVE TRANSIUM error 8",
                       "KORVAN_MESSAGE_TYPE_TRADE_REMOVE_ALL", "error.  subject not found"}))
      << Log();
  for (const std::string& line : Lines()) {
    EXPECT_EQ(line.find("UNKNOWN SIMULATION MESSAGE"), std::string::npos) << line;
    EXPECT_EQ(line.find("picker-upper is unresolved"), std::string::npos) << line;
  }
  EXPECT_TRUE(peer_.Quiet("region", 200)) << peer_.last;

  Quit();
}

}  // namespace

namespace {

std::string AsText(const model_file::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The window's picture as a binary PPM beside the test's files, for a look when the test fails.
void SavePicture(const fs::path& path, const std::vector<unsigned long>& colours, int width, int height) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (unsigned long c : colours) out.put(static_cast<char>(c >> 16)).put(static_cast<char>(c >> 8)).put(static_cast<char>(c));
}

using test_support::Xdotool;

// How many pixels of the rectangle (x0, y0, width, height of a picture `stride` wide) pass the test.
template <typename F>
int Count(const std::vector<unsigned long>& picture, int stride, int x0, int y0, int width, int height, F test) {
  int n = 0;
  for (int y = y0; y < y0 + height; ++y)
    for (int x = x0; x < x0 + width; ++x) n += test(static_cast<uint32_t>(picture[static_cast<size_t>(y * stride + x)]));
  return n;
}

// The magenta box, a model the build does not ship, which the tests find in the picture.
void WriteBoxModel(const fs::path& game) {
  const auto magenta = [](int, int) { return 0xFF00FFu; };
  PutInFirstArchive(game, {{"mesh\\box.msh", AsText(model_file::BoxModel("magenta.bmp", 60, 120, 120))},
                           {"bmp\\magenta.bmp", AsText(model_file::Bitmap(16, 16, magenta))}});
}

// The shipped marker art's colour for other players (and allies): a marker over bob in the row at
// the top of the view. His avatar glyph and its stem hold 21 pixels; the glyph drawn whole
// passes the count.
bool AlliedMarker(uint32_t c) { return Near(c, 0x50A0FF); }
constexpr int kMarkerPixels = 15;

// The box world: the shipped game folder with the magenta box for the avatars, and ../Korvan.tcl
// logging ann in with two day keys and the given lines added; answers the script.
std::string BoxWorldScript(const fs::path& game, const test_support::ScriptedWorld& world, const std::string& lines) {
  WriteBoxModel(game);
  std::string day_keys;
  for (const char* key : {"00 0", "01 0.5"}) {
    const std::string k(key);
    day_keys += "  kv_add_property_set day_set_" + k.substr(0, 2) +
                " {{sunlight_color {0.9 0.9 0.8}} {ambient_color {0.5 0.5 0.5}} {fog_color_e {0.2 0.2 0.3}} "
                "{fog_color_n {0.2 0.2 0.3}} {fog_color_w {0.2 0.2 0.3}} {fog_color_s {0.2 0.2 0.3}} {key_index " +
                k.substr(3) + "}}\n";
  }
  return world.LogInScript(day_keys + "  kv_add_prototype " +
                           std::to_string(test_support::ScriptedWorld::kAvatarModel) + " {{static_model box.msh}}\n" +
                           lines);
}

// bob in the box world: the box (the avatars' model there), standing on the ground ahead of ann
// along her heading.
AVATAR_DATA BoxBob(const WIRE_ID& region) {
  AVATAR_DATA bob = Bob(region, test_support::ScriptedWorld::kOtherAhead);
  bob.base.model = test_support::ScriptedWorld::kAvatarModel;
  bob.base.position[2] = test_support::ScriptedWorld::kGround;
  return bob;
}

// The real client arrives in a region and draws the world every frame: the ground in front of the
// first-person camera, the other player's avatar (a magenta box) standing on it, the allied
// marker over him in the row at the top of the view, and, once MapToggle is pressed, the radar's
// yellow grid.
TEST_F(InRegion, UnderXvfbTheArrivalDrawsTheTerrainTheAvatarsTheMarkersAndTheRadar) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  Region area = CommonArea().Standing();
  area.On(other, BoxBob(area.id).Bytes());
  ASSERT_NO_FATAL_FAILURE(ArriveInWindow(area, BoxWorldScript(Game(), world_, "  bind add default R MapToggle\n")));

  std::vector<unsigned long> shot;
  auto take = [&] {
    shot = WindowColours(display_, window_, 0, 0, 640, 480);
    return shot.size() == 640u * 480u;
  };
  auto magenta = [](uint32_t c) {
    const int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r > 60 && b > 60 && std::abs(r - b) < 40 && g < r / 3;
  };
  auto yellow = [](uint32_t c) { return Near(c, 0xFFFF00); };
  // The lower half of the 3D view is ground: lit, textured, neither black nor the fog colour.
  auto ground_pixel = [](uint32_t c) { return (c & 0xFFFFFF) != 0 && !Near(c, 0x33334c); };
  bool world = false;
  for (int tries = 0; tries < 200 && !world; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!take()) continue;
    world = Count(shot, 640, 0, 200, 640, 160, ground_pixel) > 640 * 160 * 9 / 10 &&
            Count(shot, 640, 0, 0, 640, 360, magenta) > 50 && Count(shot, 640, 0, 0, 640, 20, AlliedMarker) > kMarkerPixels;
  }
  if (!shot.empty()) SavePicture(root_ / "arrival.ppm", shot, 640, 480);
  EXPECT_TRUE(world) << "ground " << Count(shot, 640, 0, 200, 640, 160, ground_pixel) << ", avatar "
                     << Count(shot, 640, 0, 0, 640, 360, magenta) << ", marker "
                     << Count(shot, 640, 0, 0, 640, 20, AlliedMarker)
                     << " (picture in " << (root_ / "arrival.ppm") << ")\n" << Log();
  EXPECT_EQ(Count(shot, 640, 0, 0, 640, 360, yellow), 0) << "the radar is off until it is switched on";

  // MapToggle: the radar's grid builds up over the scene, row by row, to its 13 by 13 samples,
  // whose lines cover some 1,400 pixels of the view where it floats, left of the middle.
  ASSERT_NO_FATAL_FAILURE(Focus());
  bool radar = false;
  for (int tries = 0; tries < 200 && !radar; ++tries) {
    if (tries % 40 == 0 && (shot.empty() || Count(shot, 640, 0, 0, 640, 360, yellow) == 0)) Xdotool({"key", "r"});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    radar = take() && Count(shot, 640, 0, 0, 640, 360, yellow) > 1000;
  }
  if (!shot.empty()) SavePicture(root_ / "radar.ppm", shot, 640, 480);
  EXPECT_TRUE(radar) << "no radar grid (picture in " << (root_ / "radar.ppm") << ")\n" << Log();
  Quit();
}

// A unit order end to end: under Xvfb the keys reach the named key actions, SelectAllRovers selects
// the player's rover from the region's objects and HoldPosition sends the order on the region
// link; the scripted region server receives exactly [63][the rover's id].
TEST_F(InRegion, UnderXvfbOrderKeysSelectTheRoverAndSendItsOrderToTheRegionServer) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(
      ArriveInWindow(AreaWithBuiltRover(),
                     Script("  bind add default A SelectAllRovers\n  bind add default H HoldPosition\n")));
  ASSERT_NO_FATAL_FAILURE(Focus());
  const std::string order = WIRE(63).Id(world_.rover);
  bool received = false;
  for (int tries = 0; tries < 5 && !received; ++tries) {
    Xdotool({"key", "a"});
    Xdotool({"key", "h"});
    // Other messages (motion reports, the region-ready message) may come first.
    received = !peer_.FirstThat("region", [&](const std::string& m) { return m == order; }, kMessageWaitMs).empty();
  }
  EXPECT_TRUE(received) << "the last message: " << peer_.last << "\n" << Log();
  Quit();
}

// Buildings the region server sends stand on the running client's grid and build up in its
// per-frame step: a nerve center under construction takes its footprint and becomes the region's
// nerve center, a second building sent onto the same square finds it taken, the nerve center's
// construction completes, and when the server reports it destroyed the client lets its footprint
// and its nerve-center role go.
TEST_F(InRegion, ABuildingFromTheRegionServerSettlesMarksTheGridBuildsUpAndGoesDown) {
  WriteCollisionFile("hall");
  const WIRE_ID center{2, 900}, wall{2, 901};
  Region area = CommonArea();
  BUILDING_DATA hall;
  hall.base.model = 200;
  hall.base.position[0] = 5000;
  hall.base.position[1] = 5000;
  hall.base.owner = hall.base.container = area.id;
  hall.build_timer = 2.0f;  // just placed: it rises for its whole build time
  BUILDING_DATA second = hall;
  second.base.model = 201;
  second.build_timer = 0.0f;
  area.On(center, hall.Bytes()).On(wall, second.Bytes());
  ASSERT_NO_FATAL_FAILURE(ArriveHeadless(
      area, Script("  kv_add_prototype 200 {{static_model hall.msh} {building_type nervecenter} {build_time 2} "
                   "{hit_points_max 400}}\n"
                   "  kv_add_prototype 201 {{static_model hall.msh} {building_type wall} {build_time 2} "
                   "{hit_points_max 100}}\n")));
  const std::string region_text = "ID(region:" + std::to_string((uint64_t{1} << 32) + 250) + ")";
  ASSERT_TRUE(WaitForLog("building is constructed!")) << Log();
  EXPECT_TRUE(InOrder({"setting nerve center for region " + region_text, "FillGrid failed!! the grid was not clear",
                       "ARRIVED IN REGION " + region_text, "building is constructed!"}));
  EXPECT_EQ(Log().find("Enabling built building before terrain object exists"), std::string::npos) << Log();

  // The server reports the nerve center destroyed: its footprint is freed and the region is left
  // without a nerve center (the wall is none).
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(6).U8(0).Id(center)));
  ASSERT_TRUE(WaitForLog("didn't find one!")) << Log();
  EXPECT_TRUE(InOrder({"building is constructed!", "ID(building:900) reporting: i have been destroyed!",
                       "dismantled main nerve center.  looking for another one.", "didn't find one!"}));
  EXPECT_EQ(Log().find("removing build mask failed"), std::string::npos) << Log();

  Quit();
}

// The region server's placement notice puts an unbuilt building up in the running client: it
// takes the reported place and turn, and builds up in the per-frame step; a placement reply with
// no placement under way changes nothing.
TEST_F(InRegion, ThePlacementNoticeOfTheRegionServerBuildsTheBuildingWhereItSays) {
  WriteCollisionFile("hall");
  const WIRE_ID wall{2, 901};
  Region area = CommonArea();
  BUILDING_DATA lying;
  lying.base.model = 201;
  lying.base.built = 0;
  lying.base.owner = lying.base.container = area.id;
  area.On(wall, lying.Bytes());
  ASSERT_NO_FATAL_FAILURE(ArriveHeadless(
      area, Script("  kv_add_prototype 201 {{static_model hall.msh} {building_type wall} {build_time 2} "
                   "{hit_points_max 100}}\n")));

  ASSERT_TRUE(peer_.SendMessage("region", WIRE(39).U8(0).F32(0).F32(0).F32(0).U8(0).U8(0)));
  ASSERT_TRUE(WaitForLog("DROP_BUILDING: no building being placed")) << Log();
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(40).Id(wall).F32(6000).F32(-4000).F32(0).U8(1).U8(0)));
  ASSERT_TRUE(WaitForLog("building is constructed!")) << Log();
  EXPECT_TRUE(InOrder({"DROP_BUILDING: no building being placed", "building is constructed!"}))
      << Log();
  EXPECT_EQ(Log().find("proxy can not be placed at this location"), std::string::npos) << Log();

  Quit();
}

}  // namespace

namespace {

using test_support::WireFloat;

// A placement request [39] for the building: its id, a place (x, y, z), direction 0 and the
// relocation flag.
bool IsPlacementRequest(const std::string& m, const WIRE_ID& building, uint8_t relocating) {
  const std::string head = WIRE(39).Id(building), tail = WIRE().U8(0).U8(relocating);
  return m.size() == head.size() + 12 + tail.size() && m.compare(0, head.size(), head) == 0 &&
         m.compare(m.size() - tail.size(), tail.size(), tail) == 0;
}

// The place a placement request asks for: the centre of a square of the camp's building grid (500
// units a square, from -74500 at the west and 74500 at the north), inside the camp.
void ExpectOnTheBuildGrid(float x, float y) {
  EXPECT_EQ(std::fmod(x + 74500.0f, 500.0f), 0.0f) << x;
  EXPECT_EQ(std::fmod(74500.0f - y, 500.0f), 0.0f) << y;
  EXPECT_LE(std::fabs(x), 40000.0f);
  EXPECT_LE(std::fabs(y), 40000.0f);
}

// The real client in a camp the player operates, under Xvfb: a held arrow key moves the local
// player under the avatar's motion on the region's height map (its motion reports go out with a
// growing x); the server's trigger messages make it fire its ready weapon (129, shots 7, 22); the
// server's shot makes the player's heavy weapon fire, which asks to put it down; a hit's vital
// signs show the warning in the message window; and combat messages naming objects that are not
// there, or of the wrong kind, are refused with their log lines.
TEST_F(InRegion, UnderXvfbAHeldKeyMovesThePlayerAndTheServersCombatReachesIt) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  // ann at (1000, 2000) in her camp, her ready weapon too heavy for a player (more than four firm
  // points); bob ahead of her.
  const WIRE_ID weapon = world_.weapon;
  Region camp = OwnCamp();
  camp.ann.base.position[0] = 1000;
  camp.ann.base.position[1] = 2000;
  camp.ann.base.corporation = 1;
  camp.ann.ready_items = {weapon};
  JITTER_DATA carried;
  carried.container = player;
  carried.model = 7001;
  camp.On(other, Bob(camp.id, 3000).Bytes()).Held(weapon, test_support::ItemData(carried));
  ASSERT_NO_FATAL_FAILURE(ArriveInWindow(camp, Script("", "kv_add_prototype 7001 {{firmpoints 5}}\n")));
  const std::string standing = peer_.NextOfType("region", 4);
  ASSERT_EQ(standing.size(), 23u) << Log();
  const float x0 = WireFloat(standing, 7);
  EXPECT_EQ(x0, 1000.0f) << "the standing player's place";

  auto xdotool = [](std::vector<std::string> argv) {
    test_support::ChildOptions child;
    child.argv = std::move(argv);
    child.output = "/dev/null";
    return test_support::RunChild(child);
  };
  ASSERT_NO_FATAL_FAILURE(Focus());

  // Up held: the player moves along its heading (+x) and reports it.
  ASSERT_EQ(xdotool({"xdotool", "keydown", "Up"}), 0);
  const std::string first = peer_.NextOfType("region", 5);
  std::vector<std::string> reports = {first};
  for (int i = 0; i < 5; ++i)
    if (std::string m = peer_.NextOfType("region", 5); !m.empty()) reports.push_back(m);
  ASSERT_EQ(xdotool({"xdotool", "keyup", "Up"}), 0);
  ASSERT_EQ(first.size(), 19u) << "no motion report while the key was held\n" << Log();
  const std::string last = reports.back();
  ASSERT_EQ(last.size(), 19u);
  EXPECT_EQ(first.substr(0, 7), std::string(WIRE(5).Id(player)));
  EXPECT_GT(WireFloat(last, 7), WireFloat(first, 7) + 50.0f) << "x grows while Up is held";
  EXPECT_GE(WireFloat(first, 7), x0);
  // The heading is 0: y stays while the ground under the walk falls along x alone, as it does
  // from x 1000 to 2000 at y 2000 on this region's height map (its surface normal there has no y
  // part). Beyond x 2000 the ground also falls across the walk and rightly pulls the player
  // sideways: how far she gets there depends on how long the key stays down, which a loaded
  // machine stretches.
  int on_the_slope = 0;
  for (const std::string& report : reports) {
    if (report.size() != 19u || WireFloat(report, 7) >= 2000.0f) continue;
    ++on_the_slope;
    EXPECT_NEAR(WireFloat(report, 11), 2000.0f, 1.0f) << "y stays at x " << WireFloat(report, 7);
  }
  EXPECT_GT(on_the_slope, 0) << "no motion report before x 2000: the first at x " << WireFloat(first, 7);
  // Let go: the player comes to rest and reports its place once more.
  const std::string rest = peer_.NextOfType("region", 4, test_support::kComeToRestLimitMs);
  ASSERT_EQ(rest.size(), 23u) << Log();
  EXPECT_GT(WireFloat(rest, 7), WireFloat(last, 7));

  // The server's trigger: the player fires its ready weapon every frame until the server stops it.
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(129).Id(player)));
  EXPECT_EQ(peer_.NextOfType("region", 129), std::string(WIRE(129).Id(player))) << Log();
  const std::string shot = peer_.NextOfType("region", 7);
  ASSERT_EQ(shot.size(), 25u) << Log();
  EXPECT_EQ(shot.substr(0, 13), std::string(WIRE(7).Id(player).Id(player))) << "a shot at nothing names the shooter";
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(22).Id(player)));
  EXPECT_EQ(peer_.NextOfType("region", 22), std::string(WIRE(22).Id(player))) << Log();

  // The server's shot by the player: the heavy weapon does not fire and asks to be put down.
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(7).Id(WIRE_ID{11, 9000}).U8(0).Id(player).F32(0).F32(0).F32(0)));
  EXPECT_EQ(peer_.NextOfType("region", 27), std::string(WIRE(27).Id(player).Id(weapon))) << Log();

  // A hit: the player's vital signs fall below 75 and the warning shows in yellow.
  const auto yellow = [&] {
    return AnyNear(WindowColours(display_, window_, 134, 381, 310, 70), 0xffff00);
  };
  EXPECT_FALSE(yellow());
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(18).Id(player).U16(50)));
  const bool warned = test_support::WaitUntil([&] { return yellow(); });
  EXPECT_TRUE(warned) << "no vital signs warning in the message window\n" << Log();

  // Messages naming what is not there, or what is of the wrong kind.
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(18).Id(WIRE_ID{3, 4444}).U16(1)));
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(129).Id(WIRE_ID{3, 4444})));
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(7).Id(weapon).U8(0).Id(player).F32(0).F32(0).F32(0)));
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(109).Id(weapon).Id(player)));
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(23).U8(0).Id(weapon).U32(50).U8(0)));
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(108).U8(9)));
  ASSERT_TRUE(WaitForLog("FIRE_GEAR failed.  errorCode 9")) << Log();
  const std::string log = Log();
  size_t at = 0;
  for (const char* text : {" unresolved target", "ERROR start firing failed for ", "OBJECT_ACTION: shot ",
                           "PROJECTILE_TARGET: ", "is not an avatar; refused", "FIRE_GEAR failed.  errorCode 9"}) {
    at = log.find(text, at);
    ASSERT_NE(at, std::string::npos) << "missing in order: " << text << "\n" << log;
  }
}

}  // namespace

namespace {

// The world map in the real client: the game-play screen's world map window asks the scripted
// manager for the first quadrant's camps, the summaries and the quadrant's details as it is
// built; the manager answers 20, 85, 88 and 89. The player opens the world map with its key and
// zooms in twice: the quadrant the manager opened admits the zoom, and at the camp level the
// panel shows the camp record the manager sent for the selected camp.
TEST_F(InRegion, UnderXvfbTheWorldMapShowsTheCampTheManagerSent) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveInWindow(CommonArea(), Script("  bind add default F3 QuadrantView\n")));

  // The comm panel and the world map window are built with the game-play screen: the MDN's member
  // list, then the map's three requests.
  EXPECT_EQ(peer_.Expect("manager"), std::string(WIRE(145).Id(player))) << Log();
  std::vector<std::string> asked;
  for (int i = 0; i < 3; ++i) asked.push_back(peer_.Expect("manager"));
  EXPECT_EQ(asked[0], std::string(WIRE(85).U32(2601))) << Log();
  EXPECT_EQ(asked[1], std::string(WIRE(88)));
  EXPECT_EQ(asked[2], std::string(WIRE(89).U16(2601).U16(2601)));
  EXPECT_EQ(peer_.Expect("region").substr(0, 7), std::string(WIRE(4).Id(player))) << peer_.last;

  // A region list (read and dropped), the first quadrant's camps, the summaries with the first
  // quadrant open, and its first sector's shares.
  ASSERT_TRUE(peer_.SendMessage("manager", WIRE(20).U16(1).U32(2601).U32(1).U32(1).U8(0).Str("nobody").U8(0)));
  for (const std::string& message : world_.WorldMap())
    ASSERT_TRUE(peer_.SendMessage("manager", message));

  auto key = [&](const char* name) {
    test_support::ChildOptions focus;
    focus.argv = {"xdotool", "windowfocus", "--sync", std::to_string(window_)};
    focus.output = "/dev/null";
    test_support::RunChild(focus);
    test_support::ChildOptions press;
    press.argv = {"xdotool", "key", name};
    press.output = "/dev/null";
    ASSERT_EQ(test_support::RunChild(press), 0);
  };
  auto shows = [&](int x0, int y0, int width, int height, uint32_t colour) {
    return AnyNear(WindowColours(display_, window_, x0, y0, width, height), colour);
  };
  // The panel's first ownership row (levels 0 and 1) at y 146; the camp data rows (level 2, with
  // a record) from y 164, labels at x 11 and values at x 77 of the panel.
  auto ownership_shown = [&] { return shows(447 + 11, 146, 60, 10, 0x7BC87B); };
  auto camp_data_shown = [&] {
    return !ownership_shown() && shows(447 + 11, 164, 60, 48, 0x7BC87B) && shows(447 + 77, 164, 60, 48, 0x00FF00);
  };
  // The pointer rests in the middle of the view: at the screen's edge the map would scroll.
  test_support::ChildOptions move;
  move.argv = {"xdotool", "mousemove", "200", "200"};
  move.output = "/dev/null";
  test_support::RunChild(move);
  // The world map opens at the quadrant level: the ownership rows in the panel right of the view.
  ASSERT_NO_FATAL_FAILURE(key("F3"));
  const bool panel = test_support::WaitUntil([&] { return ownership_shown(); });
  EXPECT_TRUE(panel) << "no ownership rows in the world map panel\n" << Log();
  EXPECT_FALSE(camp_data_shown());
  // Sector level, then camp level: allowed because the manager opened quadrant 1.
  ASSERT_NO_FATAL_FAILURE(key("F3"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_NO_FATAL_FAILURE(key("F3"));
  const bool camp = test_support::WaitUntil([&] { return camp_data_shown(); });
  EXPECT_TRUE(camp) << "no camp record at the camp level\n" << Log();
  Quit();
}

}  // namespace

namespace {

// In the game the client holds the mouse (full screen) and moves its pointer only by the mouse's
// relative motion. Xvfb's test moves reach SDL's relative mode only when it warps the system
// pointer back to the window's centre after each motion (the hint below): a move to the window
// point (320 + dx, 240 + dy) is then a motion of (dx, dy). The client's pointer starts at 0,0 and
// is held on the screen, so pushing it up and left twice puts it there whatever it was.
struct RelativePointer {
  RelativePointer() { setenv("SDL_MOUSE_RELATIVE_MODE_WARP", "1", 1); }
  ~RelativePointer() { unsetenv("SDL_MOUSE_RELATIVE_MODE_WARP"); }
  static void Move(Window window, int dx, int dy) {
    Xdotool({"mousemove", "--window", std::to_string(window), std::to_string(320 + dx), std::to_string(240 + dy)});
    // The client reads the motion and warps the pointer back to the window's centre: the next move
    // waits for that, so that a slow client loses no motion.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    test_support::WaitUntil([&] {
      Window root = 0, child = 0;
      int root_x = 0, root_y = 0, x = -1, y = -1;
      unsigned int buttons = 0;
      return XQueryPointer(display, window, &root, &child, &root_x, &root_y, &x, &y, &buttons) && x == 320 &&
             y == 240;
    });
    XCloseDisplay(display);
  }
  // The pointer to the screen point (x, y) of the 640 by 480 game screen.
  static void To(Window window, int x, int y) {
    for (int i = 0; i < 3; ++i) Move(window, -320, -240);
    while (x > 0 || y > 0) {
      const int dx = std::min(x, 300), dy = std::min(y, 200);
      Move(window, dx, dy);
      x -= dx;
      y -= dy;
    }
  }
};

TEST_F(InRegion, UnderXvfbANewbieInThePlayfieldSeesTheFlashingHelpButton) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  // The help button's picture: green on top (normal), blue below (hover and pressed).
  PutInFirstArchive(Game(), {{"art\\helpflash.bmp", AsText(model_file::Bitmap(64, 128, [](int, int y) {
                                return y < 64 ? 0x00FF00u : 0x0000FFu;
                              }))}});
  Region area = CommonArea().Standing();
  area.ann.newbie = 1;
  const RelativePointer pointer;
  ASSERT_NO_FATAL_FAILURE(ArriveInWindow(area, Script()));

  std::vector<unsigned long> shot;
  auto take = [&] {
    shot = WindowColours(display_, window_, 0, 0, 640, 480);
    return shot.size() == 640u * 480u;
  };
  // The button flashes between its two pictures: either fills the square at 10,10.
  auto button = [](uint32_t c) { return Near(c, 0x00FF00) || Near(c, 0x0000FF); };
  const bool shown =
      test_support::WaitUntil([&] { return take() && Count(shot, 640, 10, 10, 64, 64, button) > 64 * 64 * 9 / 10; });
  if (!shot.empty()) SavePicture(root_ / "help_button.ppm", shot, 640, 480);
  ASSERT_TRUE(shown) << "help button pixels " << Count(shot, 640, 10, 10, 64, 64, button) << " (picture in "
                     << (root_ / "help_button.ppm") << ")\n" << Log();
  const fs::path registry = root_ / "home" / "registry";
  EXPECT_EQ(Read(registry).find("NewbieHelpOn"), std::string::npos) << "nothing written before the click";

  // A click on the button switches the help off: the setting is written as "0".
  ASSERT_NO_FATAL_FAILURE(Focus());
  bool written = false;
  for (int tries = 0; tries < 3 && !written; ++tries) {
    RelativePointer::To(window_, 42, 42);
    Xdotool({"click", "1"});
    for (int waits = 0; waits < 40 && !written; ++waits) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      written = Read(registry).find("NewbieHelpOn") != std::string::npos;
    }
  }
  ASSERT_TRUE(written) << Log();
  EXPECT_NE(Read(registry).find("\"NewbieHelpOn\"=\"0\""), std::string::npos) << Read(registry);
}

}  // namespace

namespace {

// Rovers the region server sends run in the client's per-frame step: a rover given a waypoint
// list drives along it, a built rover whose data names a wall as its holder (which no building
// takes) stands in the region as a rover there, not dismantled, and the rover messages reach the
// rover they name (a motion update whose heading is not a number is caught and reset by that
// rover's next update).
TEST_F(InRegion, RoversFromTheRegionServerRunInTheFrameStepAndTakeTheRoverMessages) {
  // A rover in the open, a wall, and a built rover lying inside the wall.
  const WIRE_ID tank{3, 500}, stowed{3, 501}, shed{2, 900};
  Region area = CommonArea();
  ROVER_DATA rover = area.Rover();
  rover.base.model = 300;
  rover.base.position[0] = 3000;
  rover.base.position[1] = 3000;
  ROVER_DATA inside = rover;
  inside.base.container = shed;
  inside.base.position[0] = -6000;
  BUILDING_DATA wall;
  wall.base.model = 201;
  wall.base.position[0] = -8000;
  wall.base.owner = wall.base.container = area.id;
  area.On(tank, rover.Bytes()).On(shed, wall.Bytes()).On(stowed, inside.Bytes());
  ASSERT_NO_FATAL_FAILURE(
      ArriveHeadless(area, Script("  kv_add_prototype 300 {{static_model tank.msh} {movement 20}}\n"
                                  "  kv_add_prototype 201 {{static_model hall.msh} {building_type wall} "
                                  "{hit_points_max 100}}\n")));
  ASSERT_TRUE(WaitForLog("ERROR: ID(building:900) does not take ID(rover:501) (result 27); it stays where it was"))
      << Log();

  // A waypoint list of three cells, an order, a target and a landing for the rover in the open;
  // then a motion update whose heading is not a number.
  WIRE path(69);
  path.Id(tank).F32(3500).F32(3000).F32(0);
  for (uint16_t column : {180, 181, 182}) path.U16(column).U16(150);
  ASSERT_TRUE(peer_.SendMessage("region", path));
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(114).U8(84).Id(tank).U8(6).U8(2)));
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(68).Id(tank).Id(shed)));
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(113).Id(tank)));
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(63).Id(tank).F32(3100).F32(3000).F32(0)));
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(99).Id(tank).Id(shed).U16(1).U16(2).U16(3)));
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(130).Id(tank).F32(3000).F32(3000).F32(std::nanf("")).F32(0).F32(0)));
  ASSERT_TRUE(WaitForLog("ERROR: ID(rover:500) fixed NaN orientation.")) << Log();
  EXPECT_EQ(Log().find("UNKNOWN SIMULATION MESSAGE"), std::string::npos) << Log();
  // Frames on, neither rover was taken for one lying in a holder.
  EXPECT_EQ(Log().find("Built rover found with an owner other than a region"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("dismantling ID(rover:"), std::string::npos) << Log();

  Quit();
}

}  // namespace

namespace {

// The server's maintenance (message 103) reaches the objects of the running client: an own rover
// and a switch-off pass without complaint, an object of a type that is never maintained and an id
// the client does not hold are each logged.
TEST_F(InRegion, MaintenanceFromTheRegionServerReachesTheObjects) {
  const WIRE_ID tank{3, 500};
  Region area = CommonArea();
  area.On(tank, area.Rover().Bytes());
  ASSERT_NO_FATAL_FAILURE(ArriveHeadless(area, Script()));

  ASSERT_TRUE(peer_.SendMessage("region", WIRE(103).U8(5).Id(tank)));
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(103).U8(1).Id(tank)));
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(103).U8(5).Id(player)));
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(103).U8(5).Id(WIRE_ID{3, 999})));
  ASSERT_TRUE(WaitForLog("ERROR unresolved object")) << Log();
  EXPECT_TRUE(InOrder({"ID(player:42) maintain error.  object should be a building, rover, armor, or modifier",
                       "ERROR unresolved object"}))
      << Log();
  EXPECT_EQ(Log().find("ID(rover:500) maintain error"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("UNKNOWN SIMULATION MESSAGE"), std::string::npos) << Log();

  Quit();
}

}  // namespace

namespace {

// How many pixels of the window rectangle are near the colour.
int CountNear(Display* d, Window w, int x, int y, int width, int height, uint32_t rgb) {
  int n = 0;
  for (unsigned long c : WindowColours(d, w, x, y, width, height)) n += Near(static_cast<uint32_t>(c), rgb);
  return n;
}

// The comm panel's player list shows the local player's own panel with its statistic rows and its
// two ready-item boxes; the pointer over the weapon box lights its outline.
TEST_F(InRegion, UnderXvfbThePlayersOwnPanelShowsItsRowsAndReadyItemBoxes) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveInWindow(CommonArea(), Script()));
  EXPECT_EQ(peer_.Expect("region").substr(0, 7), std::string(WIRE(4).Id(player))) << peer_.last << Log();

  // The list stands at (480, 360); its panel 2 in and 5 down, 146 wide: the icon box at x 88,
  // the weapon box under it at y 36 and the armor box at y 70, each 45 by 34 with its outline 2
  // inside. The rows' values stand at y 14 and 26 in the rows' green-grey.
  const int box_x = 480 + 2 + 88 + 2, weapon_y = 360 + 5 + 36 + 2, armor_y = 360 + 5 + 70 + 2;
  bool boxes = false, rows = false;
  for (int tries = 0; tries < 200 && !(boxes && rows); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    boxes = CountNear(display_, window_, box_x, weapon_y, 41, 1, 0x47B37D) >= 35 &&
            CountNear(display_, window_, box_x, armor_y, 41, 1, 0x47B37D) >= 35;
    rows = CountNear(display_, window_, 480 + 2, 360 + 5 + 14, 88, 23, 0x98B78B) > 0;
  }
  EXPECT_TRUE(boxes) << "no ready-item boxes in the player's panel\n" << Log();
  EXPECT_TRUE(rows) << "no statistic rows in the player's panel\n" << Log();

  // The pointer over the weapon box: its outline takes the hover colour, the armor box keeps its
  // own. Full screen, the client follows the mouse's motion: into the top-left corner first, then
  // on to the box.
  for (const auto& [dx, dy] : {std::pair{-640, -480}, std::pair{box_x + 20, weapon_y + 15}}) {
    test_support::ChildOptions move;
    move.argv = {"xdotool", "mousemove_relative", "--", std::to_string(dx), std::to_string(dy)};
    move.output = "/dev/null";
    ASSERT_EQ(test_support::RunChild(move), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const bool lit =
      test_support::WaitUntil([&] { return CountNear(display_, window_, box_x, weapon_y, 41, 1, 0x93ECC0) >= 35; });
  EXPECT_TRUE(lit) << "the weapon box's outline did not light under the pointer\n" << Log();
  EXPECT_GE(CountNear(display_, window_, box_x, armor_y, 41, 1, 0x47B37D), 35);
  Quit();
}

}  // namespace

namespace {

// The in-game browser in the running client: after the arrival, the HelpView key opens the help
// view of the nerve center, which loads the help start page from the game folder's html/ through
// the asset requests, lays it out and draws it on the game-play screen: the page's dark blue
// background over the view, its light text and its light blue links.
TEST_F(InRegion, UnderXvfbTheHelpKeyShowsTheHelpPageOnTheGamePlayScreen) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveInWindow(CommonArea(), Script("  bind add default F4 HelpView\n")));

  std::vector<unsigned long> shot;
  auto take = [&] {
    shot = WindowColours(display_, window_, 0, 0, 640, 480);
    return shot.size() == 640u * 480u;
  };
  // The start page's colours: BGCOLOR #101820, TEXT #d0d8e0, LINK #80c0ff.
  auto background = [](uint32_t c) { return Near(c, 0x101820); };
  auto text = [](uint32_t c) { return Near(c, 0xd0d8e0); };
  auto link = [](uint32_t c) { return Near(c, 0x80c0ff); };
  // The page view covers 438 by 360 pixels at the top left of the screen.
  auto page_shown = [&] {
    return Count(shot, 640, 0, 0, 438, 360, background) > 438 * 360 * 3 / 4 &&
           Count(shot, 640, 0, 0, 438, 360, text) > 50 && Count(shot, 640, 0, 0, 438, 360, link) > 20;
  };
  ASSERT_TRUE(take());
  EXPECT_LT(Count(shot, 640, 0, 0, 438, 360, background), 438 * 360 / 4) << "no page before the key";
  Xdotool({"mousemove", "200", "200"});
  ASSERT_NO_FATAL_FAILURE(Focus());
  Xdotool({"key", "F4"});
  const bool shown = test_support::WaitUntil([&] { return take() && page_shown(); });
  // The picture is kept beside the test's files, and as the build's own copy for review.
  if (!shot.empty()) {
    SavePicture(root_ / "help_view.ppm", shot, 640, 480);
    SavePicture(fs::path(KORVAN_BINARY_DIR) / "app_help_view.ppm", shot, 640, 480);
  }
  EXPECT_TRUE(shown) << "background " << Count(shot, 640, 0, 0, 438, 360, background) << ", text "
                     << Count(shot, 640, 0, 0, 438, 360, text) << ", links " << Count(shot, 640, 0, 0, 438, 360, link)
                     << " (picture in " << (root_ / "help_view.ppm") << ")\n" << Log();
  Quit();
}

// A page's model view in the running client: the help page here holds, below a few empty lines,
// only the magenta box model in a box of 200 by 150. The page view turns the model in that box on
// the page: the box shows the model, and no part of it shows elsewhere in the view (a model drawn
// across the whole view leaves the box empty or shows only a part of it there).
TEST_F(InRegion, UnderXvfbAPagesModelTurnsInItsOwnBoxOnThePage) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  // The model's texture in the archive, the model beside the page (a page's models come from the
  // html and art folders).
  WriteBoxModel(Game());
  Write(Game() / "html" / "corpnet" / "box.msh", AsText(model_file::BoxModel("magenta.bmp", 60, 120, 120)));
  Write(Game() / "html" / "corpnet" / "Korvan_help.html",
        "<HTML><BODY><BR><BR><BR><BR><BR>"
        "<IMG SRC=\"file://html/corpnet/box.msh\" WIDTH=200 HEIGHT=150></BODY></HTML>\n");
  ASSERT_NO_FATAL_FAILURE(ArriveInWindow(CommonArea(), Script("  bind add default F4 HelpView\n")));

  std::vector<unsigned long> shot;
  auto take = [&] {
    shot = WindowColours(display_, window_, 0, 0, 640, 480);
    return shot.size() == 640u * 480u;
  };
  // The page's ground: the colour well right of the box.
  auto page = [&](uint32_t c) { return Near(c, static_cast<uint32_t>(shot[static_cast<size_t>(250 * 640 + 330)])); };
  auto magenta = [](uint32_t c) {
    const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
    return r > 60 && b > 60 && std::abs(r - b) < 40 && g < r / 3;
  };
  // The box: the rows and the columns of the page view (below the mode panel, left of the scroll
  // bar) that the page's ground leaves uncovered for about a box's width or height (the view's
  // frame lines cross the whole view).
  struct BOX {
    int left = 640, top = 480, right = -1, bottom = -1;
  };
  auto box_of = [&] {
    BOX box;
    auto bare = [&](int x, int y) { return !page(static_cast<uint32_t>(shot[static_cast<size_t>(y * 640 + x)])); };
    for (int y = 34; y < 360; ++y) {
      int n = 0;
      for (int x = 0; x < 430; ++x) n += bare(x, y);
      if (n > 150 && n < 260) box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
    }
    for (int x = 0; x < 430; ++x) {
      int n = 0;
      for (int y = 34; y < 360; ++y) n += bare(x, y);
      if (n > 100 && n < 200) box.left = std::min(box.left, x), box.right = std::max(box.right, x);
    }
    return box;
  };
  auto turning = [&] {
    const BOX box = box_of();
    return box.right - box.left + 1 == 200 && box.bottom - box.top + 1 == 150 &&
           Count(shot, 640, box.left, box.top, 200, 150, magenta) > 200 * 150 / 20;
  };
  Xdotool({"mousemove", "600", "200"});
  ASSERT_NO_FATAL_FAILURE(Focus());
  Xdotool({"key", "F4"});
  const bool shown = test_support::WaitUntil([&] { return take() && turning(); });
  if (!shot.empty()) SavePicture(fs::path(KORVAN_BINARY_DIR) / "app_page_model.ppm", shot, 640, 480);
  const BOX box = box_of();
  ASSERT_TRUE(shown) << "box (" << box.left << ", " << box.top << ") to (" << box.right << ", " << box.bottom
                     << "), magenta in it " << Count(shot, 640, box.left, box.top, 200, 150, magenta)
                     << " (picture in " << (fs::path(KORVAN_BINARY_DIR) / "app_page_model.ppm") << ")\n" << Log();
  // The model in the box and nowhere else.
  EXPECT_EQ(Count(shot, 640, 0, 0, 438, 360, magenta), Count(shot, 640, box.left, box.top, 200, 150, magenta));
  // The model turns: a later picture shows it otherwise.
  const std::vector<unsigned long> first = shot;
  EXPECT_TRUE(test_support::WaitUntil([&] { return take() && turning() && shot != first; }))
      << "the model does not turn";

  // Escape leaves the page for the playfield, whose 3D view fills the screen's width again.
  Xdotool({"key", "Escape"});
  const bool back = test_support::WaitUntil([&] { return take() && PlayViewUp(app_test::Picture(shot.begin(), shot.end())); });
  if (!shot.empty()) SavePicture(fs::path(KORVAN_BINARY_DIR) / "app_page_model_left.ppm", shot, 640, 480);
  EXPECT_TRUE(back) << "no full play view after the page (picture in "
                    << (fs::path(KORVAN_BINARY_DIR) / "app_page_model_left.ppm") << ")";
  Quit();
}

}  // namespace

namespace {



// Where the magenta box stands in a picture 640 wide: the mean of its pixels, and how many.
struct SPOT {
  int x = -1, y = -1, pixels = 0;
};

SPOT MagentaSpot(const std::vector<unsigned long>& picture) {
  SPOT spot;
  long sx = 0, sy = 0;
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 640; ++x) {
      const uint32_t c = static_cast<uint32_t>(picture[static_cast<size_t>(y * 640 + x)]);
      const int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
      if (r > 60 && b > 60 && std::abs(r - b) < 40 && g < r / 3) {
        sx += x;
        sy += y;
        ++spot.pixels;
      }
    }
  if (spot.pixels) {
    spot.x = static_cast<int>(sx / spot.pixels);
    spot.y = static_cast<int>(sy / spot.pixels);
  }
  return spot;
}

// The real client under Xvfb: the pointer over the other player's avatar shows his label (his
// name in white over the blue frame of his health bar, drawn for an avatar of the player's own
// corporation) in place of his marker; then "M" (ToggleSelectionState) turns mouse look on, and
// moving the pointer to the right turns the player: the view turns (the box moves across the
// picture) and the region server's motion reports carry the new heading.
TEST_F(InRegion, UnderXvfbTheHoverLabelsTheAvatarAndMouseLookTurnsThePlayer) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  Region area = CommonArea().Standing();
  area.On(other, BoxBob(area.id).Bytes());
  ASSERT_NO_FATAL_FAILURE(
      ArriveInWindow(area, BoxWorldScript(Game(), world_, "  bind add default M ToggleSelectionState\n")));
  const std::string standing = peer_.NextOfType("region", 4);
  ASSERT_EQ(standing.size(), 23u) << Log();
  EXPECT_EQ(WireFloat(standing, 15), 0.0f) << "the standing player's heading";

  std::vector<unsigned long> shot;
  auto take = [&] {
    shot = WindowColours(display_, window_, 0, 0, 640, 480);
    return shot.size() == 640u * 480u;
  };
  auto blue = [](uint32_t c) { return Near(c, 0x0000FF); };
  auto white = [](uint32_t c) { return Near(c, 0xFFFFFF); };
  // Bob's box in the middle of the view, his marker in the row at the top.
  SPOT bob;
  for (int tries = 0;
       tries < 200 && (bob.pixels < 50 || Count(shot, 640, 0, 0, 640, 20, AlliedMarker) <= kMarkerPixels); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (take()) bob = MagentaSpot(shot);
  }
  ASSERT_GT(bob.pixels, 50) << Log();
  ASSERT_GT(Count(shot, 640, 0, 0, 640, 20, AlliedMarker), kMarkerPixels) << "bob's marker";
  const int white_before = Count(shot, 640, 0, 0, 640, 40, white);
  EXPECT_EQ(Count(shot, 640, 0, 0, 640, 360, blue), 0);

  // The pointer on bob: his label replaces his marker. Full screen, the client reads the mouse's
  // motion, and its pointer starts in the corner.
  ASSERT_NO_FATAL_FAILURE(Focus());
  Xdotool({"mousemove_relative", "--", std::to_string(bob.x), std::to_string(bob.y)});
  const bool label = test_support::WaitUntil([&] {
    return take() && Count(shot, 640, 0, 0, 640, 20, AlliedMarker) == 0 &&
           Count(shot, 640, 0, 0, 640, 360, blue) > 64 &&
           Count(shot, 640, 0, 0, 640, 40, white) > white_before + 10;
  });
  if (!shot.empty()) SavePicture(root_ / "hover.ppm", shot, 640, 480);
  EXPECT_TRUE(label) << "no label over bob: marker " << Count(shot, 640, 0, 0, 640, 20, AlliedMarker) << ", blue "
                     << Count(shot, 640, 0, 0, 640, 360, blue) << ", white " << Count(shot, 640, 0, 0, 640, 40, white)
                     << " (" << white_before << " before; picture in " << (root_ / "hover.ppm") << ")\n" << Log();

  // Mouse look on (the pointer goes to the view's centre); the mouse moved 100 to the right turns
  // the player to the right.
  Xdotool({"key", "m"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Xdotool({"mousemove_relative", "--", "100", "0"});
  float heading = 0.0f;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(test_support::kLoadedMachineLimitMs);
  while (std::fabs(heading) < 0.05f && std::chrono::steady_clock::now() < end) {
    const std::string m = peer_.Expect("region", 500);
    if (m.size() >= 19 && (m[0] == 4 || m[0] == 5)) heading = WireFloat(m, 15);
  }
  EXPECT_LT(heading, -0.05f) << "no motion report with the turned heading\n" << Log();
  EXPECT_GT(heading, -1.0f);
  SPOT turned;
  for (int tries = 0; tries < 100; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!take()) continue;
    turned = MagentaSpot(shot);
    if (turned.pixels == 0 || std::abs(turned.x - bob.x) > 40) break;
  }
  if (!shot.empty()) SavePicture(root_ / "turned.ppm", shot, 640, 480);
  EXPECT_TRUE(turned.pixels == 0 || turned.x < bob.x - 40)
      << "the view did not turn: the box at x " << turned.x << ", " << bob.x << " before (picture in "
      << (root_ / "turned.ppm") << ")";
  Quit();
}

}  // namespace

namespace {

// A building picked up again in the running client: the player clicks it (the box drawn 2000
// ahead), the button panel's relocate button starts the placement, and the proxy follows the
// pointer over the terrain. Over the building's own square, which a confirmation would be refused
// on, the placement cursor and the placement box show the refusal; over the ground in front of
// the building they show the fit, a click confirms it, and the region server gets [39] with the
// building's own id, a grid square's centre and relocating 1. The server's reply sends the
// building into the ground, its [24] raises it at the new square, where it completes construction.
TEST_F(InRegion, UnderXvfbARelocationStartedInTheClientIsSentAndTheRepliesMoveTheBuilding) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  WriteBoxModel(Game());
  WriteCollisionFile("box");
  // The placement cursor's two frames, the fit (left) and the refusal (right), each a plain
  // colour found under the pointer; the placement box is drawn pure green or pure red.
  constexpr uint32_t kFitCursor = 0x00FFFF, kRefusedCursor = 0xFF8000;
  PutInFirstArchive(Game(), {{"art\\c_build.bmp", AsText(model_file::Bitmap(40, 20, [](int x, int) {
                                 return x < 20 ? kFitCursor : kRefusedCursor;
                               }))}});
  // ann's wall (the box) standing ahead of her in her own camp, where buildings are moved; a
  // living player's update moves the placement.
  const WIRE_ID wall{2, 901};
  Region camp = OwnCamp().Standing();
  BUILDING_DATA placed;
  placed.base.model = 201;
  placed.base.position[0] = 2000;
  placed.base.owner = player;
  placed.base.container = camp.id;
  camp.On(wall, placed.Bytes());
  ASSERT_NO_FATAL_FAILURE(ArriveInWindow(
      camp, Script("  kv_add_prototype 201 {{static_model box.msh} {building_type wall} {build_time 4} "
                   "{hit_points_max 100}}\n"
                   "  bind add default Toggle-LeftButton PrimaryButton\n")));
  ASSERT_NO_FATAL_FAILURE(Focus());
  // Where the building is drawn: the magenta pixels of the 3D view between the columns `from` and
  // `to`, their middle column and their top and bottom rows, once two shots 500 ms apart agree within
  // two pixels (the first frames after the arrival still move the view).
  auto magenta = [](uint32_t c) {
    const int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r > 60 && b > 60 && std::abs(r - b) < 40 && g < r / 3;
  };
  struct DRAWN {
    long count = 0, middle = 0, top = 0, bottom = 0;
    // The same place within two pixels: the camera's bob at rest moves the view a little all the
    // time, and a loaded machine shows it at other phases from shot to shot.
    bool near(const DRAWN& o) const {
      return std::abs(middle - o.middle) <= 2 && std::abs(top - o.top) <= 2 && std::abs(bottom - o.bottom) <= 2;
    }
  };
  std::vector<unsigned long> shot;
  auto drawn_steadily = [&](int from, int to, DRAWN& drawn) {
    DRAWN last;
    const bool steady = test_support::WaitUntil(
        [&] {
          shot = WindowColours(display_, window_, 0, 0, 640, 360);
          DRAWN now;
          long sum_x = 0;
          now.top = 360;
          for (int y = 0; y < 360 && shot.size() == 640u * 360u; ++y)
            for (int x = from; x < to; ++x)
              if (magenta(static_cast<uint32_t>(shot[static_cast<size_t>(y * 640 + x)]))) {
                sum_x += x;
                ++now.count;
                now.top = std::min<long>(now.top, y);
                now.bottom = std::max<long>(now.bottom, y);
              }
          if (now.count > 0) now.middle = sum_x / now.count;
          const bool same = now.count >= 20 && last.count >= 20 && now.near(last);
          last = now;
          return same;
        },
        test_support::kLoadedMachineLimitMs, 500);
    drawn = last;
    return steady;
  };
  DRAWN building;
  const bool building_drawn = drawn_steadily(0, 640, building);
  if (!shot.empty()) SavePicture(root_ / "building.ppm", shot, 640, 360);
  ASSERT_TRUE(building_drawn) << "the building is not drawn, or not steadily (picture in " << (root_ / "building.ppm")
                              << ")\n" << Log();

  // The placement follows the terrain under the pointer: [39] names the building itself, a grid
  // square's centre within 40000 of the map's centre, direction 0 and relocating 1.
  const std::string head = WIRE(39).Id(wall);
  // In play the pointer follows the mouse's motion (the mouse is acquired), not its place: it is
  // moved by differences from where it is, (0, 0) at first. The pick under it is taken each frame.
  int px = 0, py = 0;
  auto point_at = [&](int x, int y) {
    Xdotool({"mousemove_relative", "--", std::to_string(x - px), std::to_string(y - py)});
    px = x;
    py = y;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  };
  // A loaded machine draws few frames a second and the pick lags behind the pointer: a few tries.
  bool started = false;
  for (int tries = 0; tries < 8 && !started; ++tries) {
    point_at(static_cast<int>(building.middle), static_cast<int>((building.top + building.bottom) / 2));
    Xdotool({"click", "1"});
    // The relocate button: second row of the button panel at (450, 6), 60 by 20 from (2, 24).
    point_at(482, 40);
    Xdotool({"click", "1"});
    started = WaitForLog("creating relocate proxy for ID(building:901)", 5000);
  }
  ASSERT_TRUE(started) << Log();
  // The building where the view shows it now, in the columns around it (the proxy, far off at
  // first, is left out).
  const int from = static_cast<int>(std::max<long>(0, building.middle - 60));
  const int to = static_cast<int>(std::min<long>(640, building.middle + 60));
  ASSERT_TRUE(drawn_steadily(from, to, building)) << "the building is no longer drawn steadily\n" << Log();
  const int middle = static_cast<int>(building.middle), bottom = static_cast<int>(building.bottom);

  // What the player sees of the placement: the cursor's frame under the pointer (its hot spot is
  // its top-left corner), and the placement box's pure red around the building and the ground in
  // front of it. (Pure green is the picked object's label stem as well, so only red tells.)
  struct LOOK {
    int fit_cursor = 0, refused_cursor = 0, red = 0;
  };
  auto look = [&] {
    LOOK seen;
    const std::vector<unsigned long> view = WindowColours(display_, window_, 0, 0, 640, 360);
    if (view.size() != 640u * 360u) return seen;
    auto near = [](uint32_t within) { return [within](uint32_t c) { return test_support::Near(c, within, 40); }; };
    const int cx = std::clamp(px, 0, 620), cy = std::clamp(py, 0, 340);
    seen.fit_cursor = Count(view, 640, cx, cy, 20, 20, near(kFitCursor));
    seen.refused_cursor = Count(view, 640, cx, cy, 20, 20, near(kRefusedCursor));
    const int x0 = std::max(0, middle - 160), y0 = static_cast<int>(std::max<long>(0, building.top - 80));
    const int width = std::min(640, middle + 160) - x0, height = 360 - y0;
    seen.red = Count(view, 640, x0, y0, width, height, near(0xFF0000));
    return seen;
  };
  LOOK seen;
  auto shows = [&](bool fits) {
    return test_support::WaitUntil([&] {
      seen = look();
      const int fit = fits ? seen.fit_cursor : seen.refused_cursor, other = fits ? seen.refused_cursor : seen.fit_cursor;
      return fit > 200 && other == 0 && (fits ? seen.red == 0 : seen.red > 10);
    });
  };
  auto described = [&](const char* where) {
    std::ostringstream out;
    out << where << ": cursor fit " << seen.fit_cursor << ", refused " << seen.refused_cursor << "; box red "
        << seen.red << " (picture in " << (root_ / "placement.ppm") << ")";
    return out.str();
  };
  // The base of the building: the ground the pointer meets lies on the building's own square.
  point_at(middle, bottom);
  const bool refused_shown = shows(false);
  if (!refused_shown) SavePicture(root_ / "placement.ppm", WindowColours(display_, window_, 0, 0, 640, 360), 640, 360);
  EXPECT_TRUE(refused_shown) << described("over the building's own square");

  std::string request;
  for (int tries = 0; tries < 8 && request.empty(); ++tries) {
    // The ground just in front of the building.
    point_at(middle, bottom + 25);
    if (tries == 0) {
      const bool fit_shown = shows(true);
      if (!fit_shown)
        SavePicture(root_ / "placement.ppm", WindowColours(display_, window_, 0, 0, 640, 360), 640, 360);
      EXPECT_TRUE(fit_shown) << described("over the ground in front");
    }
    Xdotool({"click", "1"});
    // A confirmation the client refuses (the proxy not yet over the pointed ground) sends nothing:
    // the next try points again.
    for (std::string message = peer_.Expect("region", kMessageWaitMs); !message.empty();
         message = peer_.Expect("region", kMessageWaitMs))
      if (IsPlacementRequest(message, wall, 1)) {
        request = message;
        break;
      }
  }
  ASSERT_FALSE(request.empty()) << "the last message: " << peer_.last << "\n" << Log();
  const float sent_x = WireFloat(request, head.size()), sent_y = WireFloat(request, head.size() + 4);
  ExpectOnTheBuildGrid(sent_x, sent_y);

  // The server accepts the place it was asked for and reports the old site cleared.
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(39).U8(0).Raw(request.substr(head.size()))));
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(24).Id(wall)));
  ASSERT_TRUE(WaitForLog("building is constructed!")) << Log();
  // The square of the sent centre: 500 units a square, column 0 and row 0 at the west and north.
  const int column = static_cast<int>(sent_x + 74500.0f) / 500, row = static_cast<int>(74500.0f - sent_y) / 500;
  EXPECT_LT(row, 300);
  EXPECT_LT(column, 300);
  char attempt[128];
  std::snprintf(attempt, sizeof attempt, "attempting build at position %f %f ", static_cast<double>(sent_x),
                static_cast<double>(sent_y));
  EXPECT_NE(Log().find(attempt), std::string::npos) << Log();
  EXPECT_TRUE(InOrder({"creating relocate proxy for ID(building:901)", " direction 0", "building is constructed!"}))
      << Log();
  EXPECT_EQ(Log().find("proxy can not be placed at this location"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("DROP_BUILDING failure"), std::string::npos) << Log();

  QuitOwnCamp();
}

}  // namespace

namespace {


// A click on a HUD panel end to end: under Xvfb the A key selects the player's built rover, the
// button panel shows its orders, and a click on its "Cease firing" button (at 2,46 inside the panel
// at 450,6) sends the stance order: the scripted region server receives exactly [11][the rover's id].
TEST_F(InRegion, UnderXvfbAClickOnTheButtonPanelSendsTheCeaseFireOrder) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  const RelativePointer pointer;
  ASSERT_NO_FATAL_FAILURE(ArriveInWindow(AreaWithBuiltRover(), Script("  bind add default A SelectAllRovers\n")));
  ASSERT_NO_FATAL_FAILURE(Focus());
  const std::string order = WIRE(11).Id(world_.rover);
  bool received = false;
  for (int tries = 0; tries < 5 && !received; ++tries) {
    Xdotool({"key", "a"});
    RelativePointer::To(window_, 482, 62);
    Xdotool({"click", "1"});
    received = !peer_.FirstThat("region", [&](const std::string& m) { return m == order; }, kMessageWaitMs).empty();
  }
  EXPECT_TRUE(received) << "the last message: " << peer_.last << "\n" << Log();
  Quit();
}

}  // namespace

namespace {

// The bytes in hexadecimal on one line, for failure messages.
std::string HexLine(const std::string& bytes) {
  std::string out;
  char cell[4];
  for (unsigned char c : bytes) {
    std::snprintf(cell, sizeof cell, "%02x ", c);
    out += cell;
  }
  return out + "\n";
}

// A chat line typed in the real client: Return opens the comm panel's input line, the typed text
// and Return send it to the camp's present players. The local player stands in the "Entire
// Camp" list, so the region server gets the camp part with his own id; the second player is kept
// as a ghost, whose recipient key (a player id) is no id of that list, so he is reached through
// the manager. The region server's answer appears in the message window in its colour.
TEST_F(InRegion, UnderXvfbATypedChatLineReachesTheServersAndTheReplyIsShown) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  // ann of corporation 3 and bob in the area.
  Region area = CommonArea();
  area.ann.base.corporation = 3;
  area.On(other, Bob(area.id, 500).Bytes());
  ASSERT_NO_FATAL_FAILURE(ArriveInWindow(area, Script()));
  EXPECT_EQ(peer_.Expect("manager"), std::string(WIRE(145).Id(player))) << "the comm panel's member list request";
  ASSERT_NO_FATAL_FAILURE(Focus());

  // The camp part: "ann" (the log-in name), id 1:42, colour 3 (her corporation), to the group, the text with the
  // closing tags, one id: the local player's. The remote part: the same with its zero byte and
  // bob's player id (word 0x12, number 43).
  const std::string text = "hi bob</i></b>";
  const std::string camp = WIRE(3).U8(1).Str("ann").Id(player).U8(3).U8(0).Str(text).Id(player);
  const std::string remote = WIRE(3).U8(1).Str("ann").Id(player).U8(3).U8(0).Str(text).U8(0).Id(other);
  bool camp_seen = false, remote_seen = false;
  std::string heard;  // what the servers got instead, for the failure message
  auto hex = HexLine;
  for (int tries = 0; tries < 5 && !camp_seen; ++tries) {
    Xdotool({"key", "Return"});
    Xdotool({"type", "--delay", "30", "hi bob"});
    Xdotool({"key", "Return"});
    // Motion reports and the region-ready message may come first.
    camp_seen = !peer_.FirstThat("region", [&](const std::string& m) {
                        if (m != camp) heard += "region: " + hex(m);
                        return m == camp;
                      }, kMessageWaitMs).empty();
    // Escape gives the keys back, so that the next try's Return opens the line again.
    if (!camp_seen) Xdotool({"key", "Escape"});
  }
  remote_seen = !peer_.FirstThat("manager", [&](const std::string& m) {
                       if (m != remote) heard += "manager: " + hex(m);
                       return m == remote;
                     }, kMessageWaitMs).empty();
  EXPECT_TRUE(camp_seen) << "expected on the region link: " << hex(camp) << heard;
  EXPECT_TRUE(remote_seen) << "expected on the manager link: " << hex(remote) << heard;

  // Bob answers in the camp with colour code 4: his name and text show in the message window.
  ASSERT_TRUE(peer_.SendMessage("region", world_.ChatReply("hello ann")));
  const bool shown =
      test_support::WaitUntil([&] { return AnyNear(WindowColours(display_, window_, 134, 381, 310, 70), 0x2d6b85); });
  EXPECT_TRUE(shown) << "no reply in the message window\n" << Log();
  Quit();
}

}  // namespace

namespace {

// The trade window's art: the background in one colour; the command buttons' strip green where
// their normal pictures are, yellow for hover, red for selected and pressed, grey for disabled.
constexpr uint32_t kTradeBackground = 0x2060A0;

uint32_t TradeButtonColour(int, int y) {
  if (y < 44) return 0x00C000;
  if (y < 88) return 0xC0C000;
  if (y < 132) return 0xC00000;
  return 0x606060;
}

// The region server opens a trade with the other player in the region: the trade window slides
// into view over the play view. The player raises the TU bid with the arrow, locks, accepts once
// the partner has locked, and quits; each answer reaches the region server as its message, and
// the window goes.
TEST_F(InRegion, UnderXvfbATradeFromTheRegionServerOpensTheTradeWindowAndItsAnswersReachTheServer) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  PutInFirstArchive(Game(),
                    {{"art\\tradeUI\\trade_bg.bmp",
                      AsText(model_file::Bitmap(640, 360, [](int, int) { return kTradeBackground; }))},
                     {"art\\tradeUI\\trade_buttons.bmp", AsText(model_file::Bitmap(88, 176, TradeButtonColour))},
                     {"art\\tradeUI\\arrows.bmp",
                      AsText(model_file::Bitmap(12, 40, [](int, int) { return 0xE0E0E0u; }))}});
  // ann, with room in her backpack and 200 units of transium, and bob in the area.
  Region area = CommonArea();
  area.ann.base.model = 7602;
  area.ann.transium = 200;
  area.On(other, Bob(area.id, 500).Bytes());
  // The game's own key bindings give the left button to the interface (the game folder of the
  // test has no configuration script of its own).
  ASSERT_NO_FATAL_FAILURE(ArriveInWindow(area, Script("  bind add default Toggle-LeftButton PrimaryButton\n",
                                                      "kv_add_prototype 7602 {{inventory_capacity 20}}\n")));

  // The server opens the trade with bob.
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(70).Id(other)));
  EXPECT_TRUE(WaitForPixel(display_, window_, 600, 20, kTradeBackground))
      << "no trade window at the top of the view\n" << Log();
  // The lock button in its normal picture at (190, 221) of the window.
  EXPECT_TRUE(WaitForPixel(display_, window_, 201, 232, 0x00C000)) << "no lock button\n" << Log();

  // Answers: the next message of the kind the test waits for (motion reports may come between).
  auto receive = [&](const std::string& wanted) { return peer_.NextOfType("region", static_cast<uint8_t>(wanted.at(0))); };
  // Full screen, the client holds the mouse and follows its motion from where its own pointer is:
  // the pointer is pushed into the top left corner first, and each click moves from there by the
  // way to its place and back.
  ASSERT_NO_FATAL_FAILURE(Focus());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Xdotool({"mousemove_relative", "--", "-2000", "-2000"});
  auto click = [&](int px, int py) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Xdotool({"mousemove_relative", "--", std::to_string(px), std::to_string(py)});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdotool({"mousedown", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdotool({"mouseup", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Xdotool({"mousemove_relative", "--", std::to_string(-px), std::to_string(-py)});
  };
  // The TU arrow: 50 TU offered, 74 with the two bids.
  click(265, 290);
  EXPECT_EQ(receive(WIRE(74)), std::string(WIRE(74).U32(50).U32(0))) << Log();
  // Lock: 71, and the button shows selected.
  click(201, 232);
  EXPECT_EQ(receive(WIRE(71)), std::string(WIRE(71))) << Log();
  EXPECT_TRUE(WaitForPixel(display_, window_, 201, 232, 0xC00000)) << "the lock button is not shown selected";
  // Bob locks: accept comes on, and the acceptance goes out.
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(71)));
  EXPECT_TRUE(WaitForPixel(display_, window_, 252, 228, 0x00C000)) << "the accept button is not enabled\n" << Log();
  click(252, 228);
  EXPECT_EQ(receive(WIRE(79)), std::string(WIRE(79))) << Log();
  EXPECT_TRUE(WaitForPixel(display_, window_, 252, 228, 0xC00000)) << "the accept button is not shown selected";
  // Quit: 72. The session is over: the server's next trade opens a new window, with the accept
  // button disabled again (a second session never opens over a running one).
  click(211, 254);
  EXPECT_EQ(receive(WIRE(72)), std::string(WIRE(72))) << Log();
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(70).Id(other)));
  EXPECT_TRUE(WaitForPixel(display_, window_, 252, 228, 0x606060)) << "no new trade window\n" << Log();
  Quit();
}

}  // namespace

namespace {

// The root mean square of the signed 16-bit samples written between the byte offsets, taken over
// the stretch from the first to the last sample that is not silent: the loudness of the one sound
// played in that span (0 when nothing was heard).
double PlayedRms(const std::string& bytes, size_t from, size_t to) {
  from &= ~size_t{1};
  to = std::min(to, bytes.size()) & ~size_t{1};
  auto sample = [&](size_t at) {
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
  };
  size_t first = to, last = from;
  for (size_t at = from; at < to; at += 2)
    if (sample(at) != 0) {
      if (first == to) first = at;
      last = at;
    }
  if (first == to) return 0;
  double sum = 0;
  for (size_t at = first; at <= last; at += 2) sum += static_cast<double>(sample(at)) * sample(at);
  return std::sqrt(sum / static_cast<double>((last - first) / 2 + 1));
}

// Gives the window the keyboard focus and presses the key (xdotool's name); answers its status.
int PressKeyIn(Window w, const char* key) {
  test_support::ChildOptions focus;
  focus.argv = {"xdotool", "windowfocus", "--sync", std::to_string(w)};
  focus.output = "/dev/null";
  test_support::RunChild(focus);
  test_support::ChildOptions press;
  press.argv = {"xdotool", "key", key};
  press.output = "/dev/null";
  return test_support::RunChild(press);
}

class OptionsSound : public InRegion {
 protected:
  // How long the client may take to answer a key or a click here: a sanitizer build on a loaded
  // machine can take many seconds.
  static constexpr int kAnswerMs = static_cast<int>(test_support::kLoadedMachineLimitMs);
  // Waits until the sound output has grown past the size (the disk driver writes as a device
  // plays: in step with the clock).
  bool WaitForOutput(const fs::path& output, size_t size) {
    for (int waited = 0; waited < 30000; waited += 20) {
      std::error_code error;
      if (fs::file_size(output, error) >= size && !error) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  size_t OutputSize(const fs::path& output) {
    std::error_code error;
    const auto size = fs::file_size(output, error);
    return error ? 0 : static_cast<size_t>(size);
  }
};

// The real client on the game-play screen, with SDL's disk driver as its sound device: Escape
// opens the options window; the main page's Audio button (two steps up from Log Out, pressed
// with Return) clicks at the full effects volume and opens the audio page; clicks on the track
// of its Sound Effects slider lower the volume; Accept clicks again, now quieter, and writes the
// lowered volume to the user's audio settings. The music is silent and no other effect plays on the
// options window, so each press shows as one burst of the shipped click (effect 69) in the output.
TEST_F(OptionsSound, UnderXvfbLoweringTheEffectsVolumeOnTheAudioPageMakesTheClicksQuieter) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  const fs::path output = root_ / "audio.raw";
  ASSERT_NO_FATAL_FAILURE(ArriveInWindow(CommonArea(),
                                         Script("", "kv_add_property_set audio_Korvan_settings "
                                                    "{{max_channels 4} {sound_volume 100} {music_volume 0} "
                                                    "{voice_volume 100}}\n"),
                                         {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + output.string()}));
  EXPECT_EQ(peer_.Expect("region").substr(0, 7), std::string(WIRE(4).Id(player))) << peer_.last << Log();
  ASSERT_TRUE(InOrder({"AUDIO Startup: Allocated 4 out of a requested 4"}));

  // Escape steps back through the view modes to the options window. The window's line follows
  // the press's own from the same key's handling, a moment later: the next press goes only once
  // that moment has passed without it (a press more would close the window again).
  constexpr int kHandlingMs = 5000;
  for (int pressed = 0; pressed < 3 && CountInLog("Enter Options") == 0; ++pressed) {
    ASSERT_EQ(PressKeyIn(window_, "Escape"), 0);
    ASSERT_TRUE(WaitForMore("ESCAPE KEY PRESSED", pressed, kAnswerMs)) << Log();
    WaitForMore("Enter Options", 0, kHandlingMs);
  }
  ASSERT_TRUE(WaitForLog("Enter Options")) << Log();

  // Shift-Tab twice: from Log Out to Audio (the arrows are movement keys, which the window keeps
  // from the pages). Return clicks at full volume and opens the audio page, which runs the
  // shipped settings script options.tcl (the slider below is the page's).
  ASSERT_EQ(PressKeyIn(window_, "shift+Tab"), 0);
  ASSERT_EQ(PressKeyIn(window_, "shift+Tab"), 0);
  const size_t loud_at = OutputSize(output);
  ASSERT_EQ(PressKeyIn(window_, "Return"), 0);
  constexpr size_t kSpan = 400000;  // more than a second of output in any format, the click 0.3 s
  ASSERT_TRUE(WaitForOutput(output, loud_at + kSpan));

  // The pointer to the left end of the Sound Effects slider's track (the slider spans 200 to 400
  // across at 111 down): first into the corner, where it stops, then over.
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Xdotool({"mousemove_relative", "--", "-1000", "-1000"}));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"mousemove_relative", "--", "215", "115"}));
  int value = 100;
  for (int clicks = 0; clicks < 10 && value > 50; ++clicks) {
    const int seen = CountInLog("Got ScrollValue: ");
    ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "1"}));
    ASSERT_TRUE(WaitForMore("Got ScrollValue: ", seen, kAnswerMs)) << "the slider did not move\n" << Log();
    for (const std::string& line : Lines())
      if (const size_t at = line.find("Got ScrollValue: "); at != std::string::npos)
        value = std::atoi(line.c_str() + at + 17);
  }
  ASSERT_LE(value, 50) << Log();

  // Shift-Tab four times from no focus: the Video, Audio and Controls tabs, then Accept.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(PressKeyIn(window_, "shift+Tab"), 0);
  const size_t quiet_at = OutputSize(output);
  ASSERT_EQ(PressKeyIn(window_, "Return"), 0);
  const fs::path settings = root_ / "audiouser.tcl";
  for (int waited = 0; waited < 10000 && !fs::exists(settings); waited += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(settings)) << "Accept did not save\n" << Log();
  EXPECT_NE(Read(settings).find("\t{ sound_volume\t" + std::to_string(value) + " }\n"), std::string::npos)
      << Read(settings);
  ASSERT_TRUE(WaitForOutput(output, quiet_at + kSpan));

  const std::string sound = Read(output);
  const double loud = PlayedRms(sound, loud_at, loud_at + kSpan);
  const double quiet = PlayedRms(sound, quiet_at, quiet_at + kSpan);
  EXPECT_GT(loud, 1000) << "the click at full volume was not heard";
  EXPECT_GT(quiet, 0) << "the click after lowering was not heard";
  EXPECT_LT(quiet, loud * (value + 15) / 100.0) << "loud " << loud << ", quiet " << quiet << " at volume " << value;
  EXPECT_EQ(Log().find("SCRIPT options.tcl FAILED"), std::string::npos) << Log();
  Quit();
}

}  // namespace

namespace {

// A camp that ann operates, in the real client under Xvfb: an ordinary camp (tag 0) owned by ann
// with a built nerve center and a silo holding 1000 units of transium; ann (room for 10 bulk
// units) carries an unbuilt wall (a building the nerve center can store) and a weapon (which it
// cannot). The region server's message 43 puts her into the nerve center, where she operates the
// camp. An ordinary camp holds its players back for a while when the window closes, so the tests
// end by checking that the client still runs and the fixture stops it.
class CampOperator : public InRegion {
 protected:
  const WIRE_ID center{2, 900}, silo{2, 903}, wall{2, 902}, weapon = world_.weapon;

  // The camp's prototypes: its nerve center (room for 10 bulk units), the wall, the silo (room
  // for 100) and ann's model (room for 10), all on the model the build does not ship.
  static constexpr const char* kCampPrototypes =
      "  kv_add_prototype 200 {{static_model hall.msh} {building_type nervecenter} {build_time 2} "
      "{hit_points_max 400} {inventory_capacity 10}}\n"
      "  kv_add_prototype 201 {{static_model hall.msh} {building_type wall} {build_time 2} "
      "{hit_points_max 100}}\n"
      "  kv_add_prototype 202 {{static_model hall.msh} {building_type transiumsilo} {build_time 2} "
      "{hit_points_max 100} {inventory_capacity 100}}\n"
      "  kv_add_prototype 99 {{inventory_capacity 10}}\n";

  // A built building of ann's of the model, standing in the camp at (x, y).
  BUILDING_DATA Built(const Region& camp, uint16_t model, float x, float y) const {
    BUILDING_DATA building;
    building.base.model = model;
    building.base.position[0] = x;
    building.base.position[1] = y;
    building.base.hit_points = 400;
    building.base.owner = player;
    building.base.container = camp.id;
    return building;
  }

  // Starts the client with these key bindings, arrives in the camp, enters the nerve center and
  // focuses the game window.
  void ArriveAndOperate(const std::string& bindings) {
    WriteCollisionFile("hall");
    Region camp = OwnCamp();
    camp.ann.base.model = 99;
    camp.ann.backpack = {wall, weapon};
    BUILDING_DATA store = Built(camp, 202, -5000, -5000);
    store.transium = 1000;
    BUILDING_DATA stored;
    stored.base.model = 201;
    stored.base.built = 0;
    stored.base.owner = player;
    stored.base.container = player;
    JITTER_DATA gun;
    gun.owner = player;
    gun.container = player;
    camp.On(center, Built(camp, 200, 5000, 5000).Bytes()).On(silo, store.Bytes());
    camp.Held(wall, stored.Bytes()).Held(weapon, test_support::ItemData(gun));
    // The camp's transium lies in the silo alone.
    camp.units = 0;
    ASSERT_NO_FATAL_FAILURE(ArriveInWindow(camp, Script(kCampPrototypes + bindings)));
    ASSERT_TRUE(WaitForLog("setting nerve center for region ")) << Log();
    ASSERT_TRUE(peer_.SendMessage("region", WIRE(43).Id(player).Id(center)));
    ASSERT_TRUE(WaitForLog("PLAYER ENTERING NERVE CENTER ")) << Log();
    ASSERT_NO_FATAL_FAILURE(Focus());
  }

  // The client neither crashed nor ended on the way.
  bool StillRunning() { return pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == 0; }

  // The region messages of the given type that arrive while the keys are pressed (tried a few
  // times while none arrives), then for `settle_ms` more; other messages (motion reports) are
  // skipped.
  std::vector<std::string> PressAndCollect(const std::vector<std::string>& keys, uint8_t type, int settle_ms = 1500) {
    std::vector<std::string> got;
    for (int tries = 0; tries < 5 && got.empty(); ++tries) {
      std::vector<std::string> words{"key", "--delay", "100"};
      words.insert(words.end(), keys.begin(), keys.end());
      Xdotool(words);
      for (std::string message = peer_.Expect("region", 5000); !message.empty(); message = peer_.Expect("region", 500))
        if (static_cast<uint8_t>(message[0]) == type) got.push_back(message);
    }
    for (std::string message = peer_.Expect("region", settle_ms); !message.empty();
         message = peer_.Expect("region", settle_ms))
      if (static_cast<uint8_t>(message[0]) == type) got.push_back(message);
    return got;
  }
};

// The siphon keys of the camp's operator: with no transium carried, giving back sends nothing;
// taking in sends exactly [23][0]; the region server's answer (23: success, ann, 40 units, in)
// gives ann her transium, after which giving back sends exactly [23][1].
TEST_F(CampOperator, UnderXvfbTheSiphonKeysOfTheCampsOperatorReachTheRegionServerAndItsAnswerTheClient) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(
      ArriveAndOperate("  bind add default S SuckTransium\n  bind add default U UnSuckTransium\n"));

  // Giving back first: nothing carried, nothing sent; then the siphon into ann.
  const std::vector<std::string> in = PressAndCollect({"u", "s"}, 23);
  EXPECT_EQ(in, (std::vector<std::string>{WIRE(23).U8(0)})) << peer_.last << "\n" << Log();

  ASSERT_TRUE(peer_.SendMessage("region", WIRE(23).U8(0).Id(player).U32(40).U8(0)));
  const std::vector<std::string> back = PressAndCollect({"u"}, 23);
  EXPECT_EQ(back, (std::vector<std::string>{WIRE(23).U8(1)})) << peer_.last << "\n" << Log();

  EXPECT_TRUE(StillRunning()) << Read(root_ / "output.txt");
}

bool CampModePanelShown(const std::vector<unsigned long>& shot);

// Leaving the nerve center: its camp camera looks over the camp from above, under the camp view's
// mode panel; the region server's message 44 puts ann back on foot at a point, heading east, and
// the view she sees is level again: the mode panel gone, the sky shows above the ground. It stays
// so for a while (the first-person camera adds the look pitch each frame). The screens are kept
// in the build tree (nerve_center_<step>.ppm).
TEST_F(CampOperator, UnderXvfbLeavingTheNerveCenterPutsAnnOnFootLookingAhead) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveAndOperate(""));
  // The rows of the view's upper half (below the panels' row) where the sky shows across its
  // middle: their green, averaged from x 100 to 400, is high (the ground's is low, about 60).
  auto sky_rows = [](const std::vector<unsigned long>& shot) {
    if (shot.size() != 640u * 360u) return -1;
    int rows = 0;
    for (int y = 32; y < 180; ++y) {
      long green = 0;
      for (int x = 100; x < 400; ++x) green += (shot[static_cast<size_t>(y * 640 + x)] >> 8) & 0xFF;
      rows += green / 300 > 120;
    }
    return rows;
  };
  auto keep = [&](const std::string& step, const std::vector<unsigned long>& shot) {
    if (!shot.empty()) SavePicture(fs::path(KORVAN_BINARY_DIR) / ("nerve_center_" + step + ".ppm"), shot, 640, 360);
  };
  std::vector<unsigned long> shot;
  // The camp camera, under the camp view's mode panel.
  const bool inside = test_support::WaitUntil([&] {
    shot = WindowColours(display_, window_, 0, 0, 640, 360);
    return CampModePanelShown(shot);
  });
  keep("inside", shot);
  ASSERT_TRUE(inside) << "no camp view\n" << Log();

  ASSERT_TRUE(peer_.SendMessage(
      "region", WIRE(44).Id(player).F32(0).F32(0).F32(test_support::ScriptedWorld::kGround).F32(0)));
  auto level = [&] {
    shot = WindowColours(display_, window_, 0, 0, 640, 360);
    return !CampModePanelShown(shot) && sky_rows(shot) >= 5;
  };
  const bool level_at_once = test_support::WaitUntil(level);
  keep("left", shot);
  ASSERT_TRUE(level_at_once) << "the view on foot does not look ahead\n" << Log();
  // Two seconds of frames later it still looks ahead.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_TRUE(level()) << "the view on foot tilted down again\n" << Log();
  keep("later", shot);
  EXPECT_TRUE(StillRunning()) << Read(root_ / "output.txt");
}

// The camp view's mode panel: its green ground across the view's top rows.
bool CampModePanelShown(const std::vector<unsigned long>& shot) {
  if (shot.size() != 640u * 360u) return false;
  int panel = 0;
  for (int y = 2; y < 14; ++y)
    for (int x = 0; x < 440; ++x) panel += Near(static_cast<uint32_t>(shot[static_cast<size_t>(y * 640 + x)]), 0x316952);
  return panel > 1500;
}

// The share of the view's rows below the mode panel (to the control panel's strip) that shows the
// camp's red ground and sky: the play scene fills them, another view's picture (the market's, the
// globe's, a page's, the world map's panel) does not.
int ScenePercent(const std::vector<unsigned long>& shot) {
  if (shot.size() != 640u * 360u) return -1;
  int scene = 0;
  for (int y = 40; y < 330; ++y)
    for (int x = 0; x < 640; ++x) {
      const auto c = static_cast<uint32_t>(shot[static_cast<size_t>(y * 640 + x)]);
      scene += static_cast<int>((c >> 16) & 0xFF) > static_cast<int>(c & 0xFF) + 30;
    }
  return scene * 100 / (640 * 290);
}

// The view on foot, out of the nerve center: no mode panel, the play scene across the view, and the
// ground ahead in its own strong red (the playfield's fog, laid over the nerve center's camera
// while the region server has not yet answered, pales it).
bool OnFoot(const std::vector<unsigned long>& shot) {
  if (shot.size() != 640u * 360u || CampModePanelShown(shot) || ScenePercent(shot) <= 90) return false;
  int red = 0;
  for (int y = 200; y < 330; ++y)
    for (int x = 0; x < 640; ++x) {
      const auto c = static_cast<uint32_t>(shot[static_cast<size_t>(y * 640 + x)]);
      red += static_cast<int>((c >> 16) & 0xFF) > 2 * static_cast<int>(c & 0xFF);
    }
  return red > 640 * 130 * 9 / 10;
}

// After leaving the nerve center the screen is the playfield's again: the camp view's mode panel
// is gone, Escape opens the options window and, once it is closed, a typed line goes to the camp
// and F7 opens the weapons list.
// Both ways out: the player's Escape (the client
// asks with the bare message 44 and the region server answers with ann's place), and the region
// server's own message 44, unasked. The screens are kept in the build tree
// (nerve_center_<way>_<step>.ppm).
class LeavingTheNerveCenter : public CampOperator {
 protected:
  // The next message 44 the region server receives (others passed over); empty when none comes.
  std::string NextLeaveRequest() {
    std::string message;
    for (message = peer_.Expect("region", kMessageWaitMs); !message.empty() && message[0] != 44;
         message = peer_.Expect("region", kMessageWaitMs)) {
    }
    return message;
  }
  // The region server's message 44: ann on foot at the camp's centre, heading east.
  bool PutAnnOnFoot() {
    return peer_.SendMessage("region",
                             WIRE(44).Id(player).F32(0).F32(0).F32(test_support::ScriptedWorld::kGround).F32(0));
  }
  void LeaveAndEscape(bool asked) {
    const std::string way = asked ? "escape" : "server";
    auto keep = [&](const std::string& step, const std::vector<unsigned long>& shot) {
      if (!shot.empty())
        SavePicture(fs::path(KORVAN_BINARY_DIR) / ("nerve_center_" + way + "_" + step + ".ppm"), shot, 640, 360);
    };
    ASSERT_NO_FATAL_FAILURE(ArriveAndOperate(""));
    std::vector<unsigned long> shot;
    const bool panel_up = test_support::WaitUntil([&] {
      shot = WindowColours(display_, window_, 0, 0, 640, 360);
      return CampModePanelShown(shot);
    });
    keep("inside", shot);
    ASSERT_TRUE(panel_up) << "the camp view shows no mode panel\n" << Log();

    if (asked) {
      const int pressed = CountInLog("ESCAPE KEY PRESSED");
      ASSERT_EQ(PressKeyIn(window_, "Escape"), 0);
      ASSERT_TRUE(WaitForMore("ESCAPE KEY PRESSED", pressed, kEventWaitMs)) << Log();
      ASSERT_EQ(NextLeaveRequest(), std::string(WIRE(44))) << "the client did not ask to leave\n" << Log();
    }
    ASSERT_TRUE(PutAnnOnFoot());
    const bool panel_gone = test_support::WaitUntil([&] {
      shot = WindowColours(display_, window_, 0, 0, 640, 360);
      return OnFoot(shot);
    });
    keep("left", shot);
    ASSERT_TRUE(panel_gone) << "the camp view's mode panel stays on the playfield\n" << Log();

    // Escape on the playfield opens the options window at once.
    const int opened = CountInLog("Enter Options");
    const int pressed = CountInLog("ESCAPE KEY PRESSED");
    ASSERT_EQ(PressKeyIn(window_, "Escape"), 0);
    ASSERT_TRUE(WaitForMore("ESCAPE KEY PRESSED", pressed, kEventWaitMs)) << Log();
    EXPECT_TRUE(WaitForMore("Enter Options", opened, kEventWaitMs)) << "Escape did not open the options\n" << Log();
    // The options window's main page stands over the middle of the view.
    const std::vector<unsigned long> on_foot = shot;
    const bool options_shown = test_support::WaitUntil([&] {
      shot = WindowColours(display_, window_, 0, 0, 640, 360);
      if (shot.size() != on_foot.size()) return false;
      int changed = 0;
      for (int y = 130; y < 230; ++y)
        for (int x = 250; x < 390; ++x) changed += shot[static_cast<size_t>(y * 640 + x)] != on_foot[static_cast<size_t>(y * 640 + x)];
      return changed > 140 * 100 / 2;
    });
    keep("options", shot);
    EXPECT_TRUE(options_shown) << "the options window is not drawn\n" << Log();

    // Escape closes it again, and a line typed between two Returns reaches the camp's players.
    const int closed = CountInLog("Exit Options");
    ASSERT_EQ(PressKeyIn(window_, "Escape"), 0);
    ASSERT_TRUE(WaitForMore("Exit Options", closed, kEventWaitMs)) << Log();
    // (Typed again, at most three times, should a loaded machine miss a key.)
    const std::string line = world_.ChatToCamp("on foot</i></b>");
    std::string message;
    for (int tries = 0; tries < 3 && message != line; ++tries) {
      Xdotool({"key", "Return"});
      Xdotool({"type", "--delay", "30", "on foot"});
      Xdotool({"key", "Return"});
      for (message = peer_.Expect("region", kMessageWaitMs); !message.empty() && message != line;
           message = peer_.Expect("region", kMessageWaitMs)) {
      }
    }
    EXPECT_EQ(message, line) << "the typed line did not reach the region server\n" << Log();

    // F7 opens the weapons list over the view's lower right (pressed again should a loaded machine
    // miss the key).
    const std::vector<unsigned long> before_list = WindowColours(display_, window_, 0, 0, 640, 360);
    auto list_shown = [&] {
      shot = WindowColours(display_, window_, 0, 0, 640, 360);
      if (shot.size() != before_list.size()) return false;
      int changed = 0;
      for (int y = 230; y < 325; ++y)
        for (int x = 455; x < 635; ++x)
          changed += shot[static_cast<size_t>(y * 640 + x)] != before_list[static_cast<size_t>(y * 640 + x)];
      return changed > 180 * 95 / 2;
    };
    bool opened_list = false;
    for (int presses = 0; presses < 3 && !opened_list; ++presses) {
      ASSERT_EQ(PressKeyIn(window_, "F7"), 0);
      opened_list = test_support::WaitUntil(list_shown);
    }
    keep("list", shot);
    EXPECT_TRUE(opened_list) << "F7 opened no list\n" << Log();
    EXPECT_TRUE(StillRunning()) << Read(root_ / "output.txt");
  }
};

TEST_F(LeavingTheNerveCenter, UnderXvfbByEscapeTheScreenIsThePlayfieldsAndEscapeOpensTheOptions) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  LeaveAndEscape(true);
}

TEST_F(LeavingTheNerveCenter, UnderXvfbByTheServersMessageTheScreenIsThePlayfieldsAndEscapeOpensTheOptions) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  LeaveAndEscape(false);
}

// Each view of the nerve center left in each way a player leaves it: nothing of it stays on the
// playfield (no mode panel, the play scene across the whole view). The views are reached by their
// mode buttons; the ways out are the VIEW button and Escape (the client asks with message 44, the
// region server answers) and the region server's own message 44. Between cases ann enters the
// nerve center again (message 43). The screens are kept in the build tree
// (nerve_center_<view>_by_<way>.ppm).
TEST_F(LeavingTheNerveCenter, UnderXvfbNothingOfTheViewLeftStaysOnThePlayfield) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  const RelativePointer pointer;
  ASSERT_NO_FATAL_FAILURE(ArriveAndOperate(""));
  enum Way { kViewButton, kEscape, kServer };
  const struct {
    const char* view;
    int x;  // the mode button's centre across (its centre down is 8)
    Way way;
  } cases[] = {
      {"market", 335, kViewButton}, {"world", 193, kEscape}, {"help", 408, kServer},
      {"items", 264, kEscape},      {"market", 335, kServer}, {"world", 193, kServer},
  };
  const char* way_names[] = {"view_button", "escape", "server"};
  std::vector<unsigned long> shot;
  auto shoot_until = [&](const std::function<bool()>& done) {
    return test_support::WaitUntil([&] {
      shot = WindowColours(display_, window_, 0, 0, 640, 360);
      return done();
    });
  };
  bool first = true;
  for (const auto& c : cases) {
    const std::string name = std::string(c.view) + "_by_" + way_names[c.way];
    SCOPED_TRACE(name);
    if (!first) {
      const int entered = CountInLog("PLAYER ENTERING NERVE CENTER ");
      ASSERT_TRUE(peer_.SendMessage("region", WIRE(43).Id(player).Id(center)));
      ASSERT_TRUE(WaitForMore("PLAYER ENTERING NERVE CENTER ", entered, kEventWaitMs)) << Log();
    }
    first = false;
    ASSERT_TRUE(shoot_until([&] { return CampModePanelShown(shot) && ScenePercent(shot) > 90; }))
        << "no camp view\n" << Log();
    // The mode button (clicked again should a loaded machine miss the click).
    bool shown = false;
    for (int clicks = 0; clicks < 3 && !shown; ++clicks) {
      RelativePointer::To(window_, c.x, 8);
      Xdotool({"click", "1"});
      shown = shoot_until([&] { return CampModePanelShown(shot) && ScenePercent(shot) < 50; });
    }
    ASSERT_TRUE(shown) << "the " << c.view << " button showed no view\n" << Log();

    if (c.way == kViewButton) {
      RelativePointer::To(window_, 38, 14);
      Xdotool({"click", "1"});
    } else if (c.way == kEscape) {
      ASSERT_EQ(PressKeyIn(window_, "Escape"), 0);
    }
    if (c.way != kServer) {
      ASSERT_EQ(NextLeaveRequest(), std::string(WIRE(44))) << "the client did not ask to leave\n" << Log();
    }
    ASSERT_TRUE(PutAnnOnFoot());
    const bool playfield = shoot_until([&] { return OnFoot(shot); });
    SavePicture(fs::path(KORVAN_BINARY_DIR) / ("nerve_center_" + name + ".ppm"), shot, 640, 360);
    ASSERT_TRUE(playfield) << "the playfield still shows the " << c.view << " view (mode panel "
                           << CampModePanelShown(shot) << ", scene " << ScenePercent(shot) << "%)\n" << Log();
  }
  EXPECT_TRUE(StillRunning()) << Read(root_ / "output.txt");
}

// The Stow key in the nerve center, with no building chosen: the backpack is offered to the
// camp's nerve center, which takes the unbuilt wall and not the weapon; the region server
// receives exactly one container move, [28][the nerve center][the wall].
TEST_F(CampOperator, UnderXvfbTheStowKeyMovesWhatTheNerveCenterCanHoldIntoIt) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveAndOperate("  bind add default K Stow\n"));

  const std::vector<std::string> moves = PressAndCollect({"k"}, 28);
  EXPECT_EQ(moves, (std::vector<std::string>{WIRE(28).Id(center).Id(wall)})) << peer_.last << "\n" << Log();

  EXPECT_TRUE(StillRunning()) << Read(root_ / "output.txt");
}

// A nerve center whose collision file holds its footprint and no box: its boxes come from its
// model's parts, a hall 400 units square and a door 250 units ahead of its centre (reaching well
// below and above the ground, whatever the ground's height where ann stands). ann, standing
// beside the hall in front of the door, is in the door's zone (210 units around it): the client
// asks the region server to let her into the nerve center.
TEST_F(CampOperator, AModelsDoorLetsTheOperatorIntoHerNerveCenter) {
  using world_shapes::Node;
  const std::vector<Node> parts = {{"hall", -1, 0, 0, 0, {{0, 0, 150, 200, 200, 150}}, {}},
                                   {"door", 0, 250, 0, 0, {{0, 0, 500, 10, 50, 1500}}, {}}};
  PutInFirstArchive(Game(), {{"mesh\\door_hall.msh", AsText(world_shapes::BuildModel(parts, {{"wall.bmp"}}))}});
  WriteCollisionFile("door_hall", false);
  Region camp = OwnCamp().Standing();
  // The footprint puts the model 10 units east of the hall's square: the door's zone runs from
  // 40 to 480 east of the square's centre, the hall's body to 210.
  camp.ann.base.position[0] = 360;
  camp.On(center, Built(camp, 200, 0, 0).Bytes());
  ASSERT_NO_FATAL_FAILURE(ArriveHeadless(
      camp, Script("  kv_add_prototype 200 {{static_model door_hall.msh} {building_type nervecenter} "
                   "{build_time 2} {hit_points_max 400}}\n"
                   "  kv_add_prototype 99 {{inventory_capacity 10}}\n")));
  EXPECT_EQ(peer_.NextOfType("region", 43, kEventWaitMs), std::string(WIRE(43).Id(center))) << Log();
  EXPECT_TRUE(WaitForLog("ENTERING THE NERVE CENTER")) << Log();
  EXPECT_TRUE(StillRunning()) << Read(root_ / "output.txt");
}

// The comm panel's status line on the screen (the panel stands at 0, 360): the transium figure
// ("TU: "), and the production gauge's loss half, left of its centre.
constexpr BOX kTransiumFigure{401, 366, 40, 15};
constexpr BOX kGaugeLoss{215, 370, 81, 5};

// The pixels of the box that differ between two pictures of the window; -1 when one is missing.
int DifferingIn(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b, const BOX& box) {
  if (a.size() != 640u * 480u || b.size() != a.size()) return -1;
  int n = 0;
  for (int y = box.y; y < box.y + box.height; ++y)
    for (int x = box.x; x < box.x + box.width; ++x) {
      const size_t i = static_cast<size_t>(y * 640 + x);
      n += a[i] != b[i];
    }
  return n;
}

// The window's picture once the comm panel's transium figure is drawn (green text in its place)
// and the same in two pictures a moment apart; empty when it never is.
std::vector<unsigned long> SteadyFigure(Display* display, Window window) {
  std::vector<unsigned long> shot, before;
  const bool steady = test_support::WaitUntil([&] {
    before = shot;
    shot = WindowColours(display, window, 0, 0, 640, 480);
    return shot.size() == 640u * 480u &&
           Count(shot, 640, kTransiumFigure.x, kTransiumFigure.y, kTransiumFigure.width, kTransiumFigure.height,
                 [](uint32_t c) { return Near(c, 0x00FF00); }) > 10 &&
           DifferingIn(before, shot, kTransiumFigure) == 0;
  });
  return steady ? shot : std::vector<unsigned long>();
}

// The comm panel's figures follow the transium through the client's own repaint, without anything
// else drawing the panel again. In another player's camp the figure is the player's own, first the
// count the data tree brought on arrival: the region server's message 104 gives ann 777 units and
// the figure changes; a second message gives her the arrival's count again and the figure is the
// first one again, pixel for pixel.
TEST_F(InRegion, UnderXvfbInAnotherPlayersCampTheCommPanelsFigureFollowsThePlayersTransium) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  Region camp = OwnCamp().Standing();
  camp.ground.owner = other;
  ASSERT_NO_FATAL_FAILURE(ArriveInWindow(camp, Script("  kv_add_prototype 99 {{inventory_capacity 10}}\n")));
  std::vector<unsigned long> first, shot;
  auto take = [&] {
    shot = WindowColours(display_, window_, 0, 0, 640, 480);
    return shot.size() == 640u * 480u;
  };
  // The figure drawn: green text in its place, the same in two pictures a moment apart.
  first = SteadyFigure(display_, window_);
  ASSERT_FALSE(first.empty()) << "no transium figure on the comm panel\n" << Log();

  ASSERT_TRUE(peer_.SendMessage("region", WIRE(104).Id(player).U32(777)));
  const bool changed = test_support::WaitUntil([&] { return take() && DifferingIn(first, shot, kTransiumFigure) > 10; });
  SavePicture(root_ / "figure_777.ppm", shot, 640, 480);
  ASSERT_TRUE(changed) << "the figure did not change with 777 units\n" << Log();

  ASSERT_TRUE(peer_.SendMessage("region", WIRE(104).Id(player).U32(camp.units)));
  const bool back = test_support::WaitUntil([&] { return take() && DifferingIn(first, shot, kTransiumFigure) == 0; });
  SavePicture(root_ / "figure_back.ppm", shot, 640, 480);
  EXPECT_TRUE(back) << "the figure of the arrival's " << camp.units << " units is not the first one again\n" << Log();
}

// In the player's own camp the figure is the camp's stored transium, and the production gauge
// beside it shows the last minute's gain or loss. The region server's message 103 charges the
// camp 150 units of upkeep for its silo (which holds 1000): within a second the figure changes and
// the gauge's loss half shows its red bar.
TEST_F(CampOperator, UnderXvfbInTheOwnCampTheCommPanelsFigureAndGaugeFollowTheCampsTransium) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  WriteCollisionFile("hall");
  Region camp = OwnCamp();
  camp.ann.base.model = 99;
  BUILDING_DATA store = Built(camp, 202, -5000, -5000);
  store.transium = 1000;
  camp.On(silo, store.Bytes());
  camp.units = 0;
  ASSERT_NO_FATAL_FAILURE(ArriveInWindow(camp, Script(kCampPrototypes)));
  std::vector<unsigned long> first, shot;
  auto take = [&] {
    shot = WindowColours(display_, window_, 0, 0, 640, 480);
    return shot.size() == 640u * 480u;
  };
  auto red = [](uint32_t c) { return Near(c, 0xFF0000); };
  auto loss = [&] { return Count(shot, 640, kGaugeLoss.x, kGaugeLoss.y, kGaugeLoss.width, kGaugeLoss.height, red); };
  first = shot = SteadyFigure(display_, window_);
  ASSERT_FALSE(first.empty()) << "no transium figure on the comm panel\n" << Log();
  ASSERT_EQ(loss(), 0) << "a loss before any upkeep";

  ASSERT_TRUE(peer_.SendMessage("region", WIRE(103).U8(150).Id(silo)));
  const bool shown = test_support::WaitUntil(
      [&] { return take() && DifferingIn(first, shot, kTransiumFigure) > 10 && loss() == 10 * kGaugeLoss.height; });
  SavePicture(root_ / "camp_upkeep.ppm", shot, 640, 480);
  EXPECT_TRUE(shown) << "figure changed by " << DifferingIn(first, shot, kTransiumFigure) << " pixels, loss bar "
                     << loss() << " pixels\n" << Log();
  EXPECT_TRUE(StillRunning()) << Read(root_ / "output.txt");
}

// An avatar's two levels of detail as a test draws them: a large magenta box within 3000 units of
// the local player (the camera in the camp views), a green one of the same size beyond. The
// avatar's own levels differ by a few pixels at the camp camera's distance; these two cannot be
// mistaken for each other, nor for the ground, the sky or the mode panel.
void WriteDetailLevels(const fs::path& game) {
  const auto magenta = [](int, int) { return 0xFF00FFu; };
  const auto green = [](int, int) { return 0x00FF00u; };
  PutInFirstArchive(game, {{"mesh\\lod_near.msh", AsText(model_file::BoxModel("lod_near.bmp", 1000, 500, 500))},
                           {"bmp\\lod_near.bmp", AsText(model_file::Bitmap(16, 16, magenta))},
                           {"mesh\\lod_far.msh", AsText(model_file::BoxModel("lod_far.bmp", 1000, 500, 500))},
                           {"bmp\\lod_far.bmp", AsText(model_file::Bitmap(16, 16, green))}});
}

bool NearLevel(uint32_t c) {
  const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
  return r > 60 && b > 60 && std::abs(r - b) < 40 && g < r / 3;
}
bool FarLevel(uint32_t c) {
  const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
  return g > 60 && r < g / 3 && b < g / 3;
}

// The level of detail in the camp's views, with the video settings' model detail off (the finest
// level then reaches 3000 units, whatever the frame rate): on foot, bob standing 5000 units ahead
// of ann shows his coarse level; once the region server's message 43 puts ann into her nerve
// center beside him, the camera flies 16000 units back and up from it, and bob, farther from it
// than he was from ann, shows his finest level, as every actor does there.
TEST_F(CampOperator, UnderXvfbTheNerveCentersCampViewShowsEveryActorAtItsFinestLevel) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  const RelativePointer pointer;
  WriteCollisionFile("hall");
  WriteDetailLevels(Game());
  Region camp = OwnCamp().Standing();
  AVATAR_DATA bob = Bob(camp.id, 5000);
  bob.base.model = test_support::ScriptedWorld::kAvatarModel;
  bob.base.position[2] = test_support::ScriptedWorld::kGround;
  camp.On(center, Built(camp, 200, 5000, 2500).Bytes()).On(other, bob.Bytes());
  ASSERT_NO_FATAL_FAILURE(ArriveInWindow(
      camp, Script(std::string(kCampPrototypes) +
                   "  kv_add_property_set video_med_set {{shadows true} {dynamic_lights true} {model_detail false} "
                   "{effects_detail 50} {brightness 50} {viewable_distance 50}}\n"
                   "  kv_add_prototype " +
                   std::to_string(test_support::ScriptedWorld::kAvatarModel) +
                   " {{static_model {{lod_near.msh 30} {lod_far.msh}}}}\n")));
  ASSERT_TRUE(WaitForLog("setting nerve center for region ")) << Log();

  std::vector<unsigned long> shot;
  auto count = [&](bool (*level)(uint32_t)) { return Count(shot, 640, 0, 20, 640, 310, level); };
  auto keep = [&](const std::string& name) {
    if (!shot.empty()) SavePicture(fs::path(KORVAN_BINARY_DIR) / ("camp_detail_" + name + ".ppm"), shot, 640, 360);
  };
  const bool coarse = test_support::WaitUntil([&] {
    shot = WindowColours(display_, window_, 0, 0, 640, 360);
    return shot.size() == 640u * 360u && count(&FarLevel) > 500;
  });
  keep("on_foot");
  ASSERT_TRUE(coarse) << "bob 5000 units ahead does not show his coarse level (near " << count(&NearLevel)
                      << ", far " << count(&FarLevel) << " pixels)\n" << Log();
  EXPECT_EQ(count(&NearLevel), 0);

  // The pointer over the comm panel, away from the edges that scroll the camp camera and off the
  // view, where its green sight would count as the coarse level.
  RelativePointer::To(window_, 320, 420);
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(43).Id(player).Id(center)));
  ASSERT_TRUE(WaitForLog("PLAYER ENTERING NERVE CENTER ")) << Log();
  const bool finest = test_support::WaitUntil([&] {
    shot = WindowColours(display_, window_, 0, 0, 640, 360);
    return CampModePanelShown(shot) && count(&NearLevel) > 100 && count(&FarLevel) == 0;
  });
  keep("camp_view");
  EXPECT_TRUE(finest) << "in the camp view bob shows his coarse level (mode panel " << CampModePanelShown(shot)
                      << ", near " << count(&NearLevel) << ", far " << count(&FarLevel) << " pixels)\n"
                      << Log();
  EXPECT_TRUE(StillRunning()) << Read(root_ / "output.txt");
}

}  // namespace

namespace {

// The dialogs' backgrounds, each in a colour of its own, so that a screenshot tells which is shown.
constexpr uint32_t kMdnBackground = 0x603090;
constexpr uint32_t kPromoteBackground = 0x906030;
constexpr uint32_t kBuddyBackground = 0x306090;
constexpr uint32_t kCampBackground = 0x909030;
constexpr uint32_t kMarketBackground = 0x405070;
// A point of the market's and the recycle dialog's background at the screen's left, just above
// the button panel's strip (y 333 on), which lies over the lower left of the 3D view's windows.
constexpr struct {
  int x, y;
} kBesideTheStrip{20, 325};
constexpr uint32_t kRecycleBackground = 0x704050;

// A game-play session of the real client under Xvfb in which the test clicks with the relative
// pointer and reads what the scripted servers receive.
class ClickedSession : public InRegion {
 protected:
  // A plain picture of the colour in place of the shipped art of the name: the window that shows
  // it is found on the screen by its colour.
  void Art(const std::string& name, int width, int height, uint32_t colour) {
    const auto plain = [colour](int, int) { return colour; };
    PutInFirstArchive(Game(), {{"art\\" + name, AsText(model_file::Bitmap(width, height, plain))}});
  }
  // The client on a 640 by 480 X server with the game's own key bindings and the given lines in
  // Korvan, logged in and arrived in the region, its game window focused.
  void StartInRegion(const Region& region, const std::string& lines = "") {
    ASSERT_NO_FATAL_FAILURE(ArriveInWindow(region, Script(lines)));
    ASSERT_NO_FATAL_FAILURE(Focus());
  }
  // A click of the primary button at the game screen's point.
  void Click(int x, int y) {
    RelativePointer::To(window_, x, y);
    Xdotool({"click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // Whether the screen's pixel comes near the colour (as long as a loaded machine may take to draw
  // it); the screen is kept for a look.
  bool Shows(int x, int y, uint32_t colour, const std::string& picture) {
    const bool shown = WaitForPixel(display_, window_, x, y, colour);
    SavePicture(root_ / (picture + ".ppm"), WindowColours(display_, window_, 0, 0, 640, 480), 640, 480);
    return shown;
  }
  // Whether the screen's pixel leaves the colour (a window taken down: a loaded machine may draw a
  // few more frames with it first) and the screen kept for a look still shows it gone.
  bool Gone(int x, int y, uint32_t colour, const std::string& picture) {
    auto at = [&] {
      unsigned long pixel = 0;
      return WindowPixel(display_, window_, x, y, pixel) && Near(static_cast<uint32_t>(pixel & 0xFFFFFF), colour);
    };
    const bool gone = test_support::WaitUntil([&] { return !at(); });
    SavePicture(root_ / (picture + ".ppm"), WindowColours(display_, window_, 0, 0, 640, 480), 640, 480);
    return gone && !at();
  }
  // The next message of the type the link receives (others, such as motion reports, are passed
  // over); empty when none comes as long as a loaded machine may take to send it. What was passed
  // over is kept for the failure message.
  std::string Receive(const std::string& link, uint8_t type) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(test_support::kLoadedMachineLimitMs);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::string();
      const std::string message = peer_.Expect(link, static_cast<int>(left.count()));
      if (message.empty() || static_cast<uint8_t>(message[0]) == type) return message;
      passed_ += link + ": " + HexLine(message);
    }
  }

  const RelativePointer pointer_;
  std::string passed_;
};

// The comm panel's group menu, clicked open on its header (10, 31 in the panel at 0, 360), leads
// to the four communication dialogs, and what each sends reaches the scripted servers as its
// bytes: the camp profile's Apply (87 twice to the manager, 151 to the region server), the buddy
// list's search (138), the MDN window's search (144) and, through the promotion dialog, its
// promotion of a member (136, with the cost the window computed from the manager's parameters).
TEST_F(ClickedSession, UnderXvfbTheGroupMenuOpensTheCommDialogsAndTheirRequestsReachTheServers) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  Art("comm_bg.bmp", 375, 236, kMdnBackground);
  Art("promote1.bmp", 318, 243, kPromoteBackground);
  Art("shout_bg.bmp", 309, 235, kBuddyBackground);
  Art("campedit.bmp", 318, 243, kCampBackground);
  const WIRE_ID bob{1, 43};
  Region area = CommonArea();
  area.ann.visitor_dollars = 1000;
  area.ann.extra_text = "ann of the ground";
  ASSERT_NO_FATAL_FAILURE(StartInRegion(area));
  ASSERT_EQ(Receive("manager", 145), std::string(WIRE(145).Id(player))) << "the comm panel's member list request";
  // The game parameters: a promotion step of 100 dollars. The MDN: ann leads it, bob holds rank 3
  // and three members are away: promoting bob costs (5 + 1 - 3) x 100 = 300.
  ASSERT_TRUE(peer_.SendMessage("manager", WIRE(116).U32(100).F32(1.01f).F32(0.99f).F32(1).U32(100).U32(0).F32(0)
                                               .F32(0).F32(2).F32(2).U16(30)));
  ASSERT_TRUE(peer_.SendMessage("manager", WIRE(145).U8(5).U8(1).Str("Pack")
                                               .Id(player).Str("ann").U8(1).U8(1)
                                               .Id(bob).Str("bob").U8(3).U8(1)
                                               .Id(WIRE_ID{1, 50}).Str("cyd").U8(5).U8(0)
                                               .Id(WIRE_ID{1, 51}).Str("dee").U8(5).U8(0)
                                               .Id(WIRE_ID{1, 52}).Str("eve").U8(5).U8(0)));

  // The menu opens over the panel with its bottom on the screen's bottom edge: its rows are
  // found on the screen, from the run of its fill colour at its left edge.
  auto choose = [&](int row, const std::string& picture) {
    for (int tries = 0; tries < 3; ++tries) {
      Click(58, 396);
      int first = -1, last = -1;
      for (int waits = 0; waits < 50 && first < 0; ++waits) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::vector<unsigned long> column = WindowColours(display_, window_, 13, 0, 1, 480);
        for (int y = 300; y < 480; ++y)
          if (column.size() == 480u && Near(static_cast<uint32_t>(column[static_cast<size_t>(y)]), 0x4FA189)) {
            if (first < 0) first = y;
            last = y;
          }
      }
      SavePicture(root_ / (picture + "_menu.ppm"), WindowColours(display_, window_, 0, 0, 640, 480), 640, 480);
      if (first < 0) continue;
      const int row_height = (last - first + 1) / 9;
      Click(50, first + row * row_height + row_height / 2);
      return true;
    }
    return false;
  };

  // "Edit Camp Profile...": Apply sends the camp's quote and name (the quote step first), then the
  // player's signature, and closes the editor.
  ASSERT_TRUE(choose(6, "camp")) << "no group menu\n" << Log();
  ASSERT_TRUE(Shows(390, 60, kCampBackground, "camp")) << "no camp profile editor\n" << Log();
  Click(351, 199);
  const std::string profile = WIRE(87).Str("Test ground").Str("No Signature");
  EXPECT_EQ(Receive("manager", 87), profile) << passed_;
  EXPECT_EQ(Receive("manager", 87), profile) << passed_;
  EXPECT_EQ(Receive("region", 151), std::string(WIRE(151).Str("ann of the ground"))) << passed_;
  EXPECT_TRUE(Gone(390, 60, kCampBackground, "camp_closed")) << "the editor stays after Apply";

  // "Edit Buddy List...": the search field takes "bo", the search button sends 138 with the text
  // twice and the direction 0; the close button takes the editor down.
  ASSERT_TRUE(choose(8, "buddy")) << "no group menu\n" << Log();
  ASSERT_TRUE(Shows(350, 60, kBuddyBackground, "buddy")) << "no buddy list editor\n" << Log();
  Click(100, 95);
  Xdotool({"type", "--delay", "50", "bo"});
  Click(201, 99);
  EXPECT_EQ(Receive("manager", 138), std::string(WIRE(138).Str("bo").Str("bo").U8(0))) << passed_ << Log();
  Click(83, 271);
  EXPECT_TRUE(Gone(350, 60, kBuddyBackground, "buddy_closed")) << "the editor stays after its close button";

  // "Edit MDN...": the search with an empty field sends 144 with two empty texts; bob's row (the
  // second: the members come by rank) chosen, Promote opens the promotion dialog over the window
  // and its Accept sends 136: ann's id, name and rank, bob's name and the cost.
  ASSERT_TRUE(choose(7, "mdn")) << "no group menu\n" << Log();
  ASSERT_TRUE(Shows(420, 60, kMdnBackground, "mdn")) << "no MDN window\n" << Log();
  Click(209, 98);
  EXPECT_EQ(Receive("manager", 144), std::string(WIRE(144).Str("").Str("").U8(0))) << passed_;
  Click(320, 102);
  Click(265, 215);
  ASSERT_TRUE(Shows(390, 290, kPromoteBackground, "promote")) << "no promotion dialog\n" << Log();
  Click(164, 234);
  EXPECT_EQ(Receive("manager", 136), std::string(WIRE(136).Id(player).Str("ann").U8(1).Str("bob").U32(300)))
      << passed_;
  EXPECT_TRUE(Gone(390, 290, kPromoteBackground, "promote_closed")) << "the promotion dialog stays after Accept";
}

// The market view, from its view-mode key (M, bound to MarketView), over the play view: it asks
// the manager for the escrow packs (111) and shows the one that comes; the typed amounts are
// exchanged at the rates of the manager's parameters (93 for 3 TU sold at 0.99, 92 for 3 TU bought
// at 1.01) and the pack buttons buy a new pack and, once the server has ended that purchase,
// retrieve the chosen escrow pack (86 with the pack's escrow id).
TEST_F(ClickedSession, UnderXvfbTheMarketKeyShowsTheMarketAndItsExchangesAndPacksReachTheServers) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  Art("market.bmp", 640, 360, kMarketBackground);
  // A common area: the player's own backpack takes and gives the transium.
  Region area = CommonArea();
  area.ann.base.model = 7602;
  area.ann.transium = 5;
  area.ann.visitor_dollars = 1000;
  ASSERT_NO_FATAL_FAILURE(StartInRegion(area,
                                        "  kv_add_prototype 7602 {{inventory_capacity 20}}\n"
                                        "  bind add default M MarketView\n"));
  ASSERT_EQ(Receive("manager", 145), std::string(WIRE(145).Id(player))) << "the comm panel's member list request";
  // A pack costs 100 dollars; TU are bought at 1.01 and sold at 0.99 dollars.
  ASSERT_TRUE(peer_.SendMessage("manager", WIRE(116).U32(100).F32(1.01f).F32(0.99f).F32(1).U32(0).U32(0).F32(0)
                                               .F32(0).F32(2).F32(2).U16(30)));

  bool opened = false;
  for (int tries = 0; tries < 3 && !opened; ++tries) {
    Xdotool({"key", "m"});
    opened = Shows(600, 200, kMarketBackground, "market");
  }
  ASSERT_TRUE(opened) << "no market view\n" << Log();
  EXPECT_EQ(Receive("manager", 111), std::string(WIRE(111).Str("ann"))) << passed_;
  ASSERT_TRUE(peer_.SendMessage("manager", WIRE(111).U16(1).U32(0).U32(7).Str("Crate").Str("Mon 10:00")));
  const bool listed =
      test_support::WaitUntil([&] { return AnyNear(WindowColours(display_, window_, 385, 240, 206, 11), 0x00FF00); });
  EXPECT_TRUE(listed) << "the escrow pack is not listed\n" << Log();

  // The sell row: its box (106, 147) takes "3"; Exchange (216, 167) sells at the sell rate.
  Click(130, 154);
  Xdotool({"type", "--delay", "50", "3"});
  Click(251, 175);
  EXPECT_EQ(Receive("region", 93), std::string(WIRE(93).Id(player).U32(3).F32(0.99f))) << passed_ << Log();
  // The buy row: its box (106, 130) takes "3"; Exchange buys at the buy rate.
  Click(130, 137);
  Xdotool({"type", "--delay", "50", "3"});
  Click(251, 175);
  EXPECT_EQ(Receive("region", 92), std::string(WIRE(92).Id(player).U32(3).F32(1.01f))) << passed_ << Log();

  // New pack (256, 277): 86 with the escrow id 0. The server fails it, which ends the purchase.
  Click(291, 285);
  EXPECT_EQ(Receive("region", 86), std::string(WIRE(86).U32(0).U32(0))) << passed_ << Log();
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(86).U8(2)));
  ASSERT_TRUE(WaitForLog("ADD PACK failed.  errorCode 2")) << Log();
  // The listed pack chosen, Retrieve (385, 302) asks for it by its escrow id.
  Click(400, 245);
  Click(420, 310);
  EXPECT_EQ(Receive("region", 86), std::string(WIRE(86).U32(0).U32(7))) << passed_ << Log();
}

// The recycle dialog, from the market view's Recycle button (497, 115) in the player's own camp:
// it slides in over the view and asks the region server for the price (128 with the player's id);
// the price comes (no jitter offered yet: the sale value stays 0), and its close button ends the
// market session, so that the market shows again.
TEST_F(ClickedSession, UnderXvfbTheMarketsRecycleButtonOpensTheRecycleDialogWhichAsksForThePrice) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  Art("market.bmp", 640, 360, kMarketBackground);
  Art("tradeUI\\trade_bg.bmp", 640, 360, kRecycleBackground);
  // An ordinary camp (tag 0) of the player's own.
  ASSERT_NO_FATAL_FAILURE(StartInRegion(OwnCamp(), "  bind add default M MarketView\n"));
  bool opened = false;
  for (int tries = 0; tries < 3 && !opened; ++tries) {
    Xdotool({"key", "m"});
    opened = Shows(kBesideTheStrip.x, kBesideTheStrip.y, kMarketBackground, "market");
  }
  ASSERT_TRUE(opened) << "no market view\n" << Log();

  Click(532, 123);
  EXPECT_EQ(Receive("region", 128), std::string(WIRE(128).Id(player))) << passed_ << Log();
  EXPECT_TRUE(Shows(kBesideTheStrip.x, kBesideTheStrip.y, kRecycleBackground, "recycle")) << "no recycle dialog\n" << Log();
  // The dialog slides up into place; its buttons are clicked once its top has reached the screen's
  // (right of the market's view buttons, which stay over it).
  EXPECT_TRUE(Shows(600, 2, kRecycleBackground, "recycle_arrived")) << "the recycle dialog did not arrive\n" << Log();
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(128).Id(player).U32(15)));
  // Close (323, 293, 37, 22), clicked above the market's pack status line (39, 304, 305, 13), which
  // is drawn over the dialog: the session ends and the market is seen again.
  Click(352, 298);
  const bool market_again = Shows(kBesideTheStrip.x, kBesideTheStrip.y, kMarketBackground, "recycle_closed");
  // A market session opens only while none is open: the Recycle button asks for the price again.
  Click(532, 123);
  EXPECT_EQ(Receive("region", 128), std::string(WIRE(128).Id(player))) << "the first session did not end\n" << passed_;
  EXPECT_TRUE(market_again) << "the recycle dialog is still seen after its close\n" << Log();
}

}  // namespace

namespace {

// The control panel's lists in the running client, opened and worked with their keys: the
// next-list key, the row key and the command key. The lists' window has a known blue background
// here, so that it is found on the screen.
class PanelLists : public InRegion {
 protected:
  static constexpr uint32_t kBlue = 0x3366CC;
  static bool Blue(uint32_t c) { return Near(c, kBlue); }
  // The list keys' bindings, for the client's script.
  static constexpr const char* kListKeys =
      "  bind add default N NextMenu\n  bind add default K NextMenuItem\n  bind add default L DisplayItemMenu\n";

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InRegion::SetUp());
    const auto blue = [](int, int) { return kBlue; };
    PutInFirstArchive(Game(), {{"art\\pda_rt.bmp", AsText(model_file::Bitmap(190, 340, blue))}});
  }
  // The next-list key, pressed until the list's window rises beside the panel: its left margin,
  // beside the list and above the button panel's strip (y 333 on), shows the background. The last
  // screen is kept in `shot` and saved as <picture>.ppm.
  bool OpenList(std::vector<unsigned long>& shot, const std::string& picture) {
    bool shown = false;
    for (int tries = 0; tries < 5 && !shown; ++tries) {
      Xdotool({"key", "n"});
      for (int waits = 0; waits < 40 && !shown; ++waits) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shot = WindowColours(display_, window_, 0, 0, 640, 480);
        shown = shot.size() == 640u * 480u && Count(shot, 640, 451, 280, 10, 50, Blue) > 10 * 50 * 9 / 10;
      }
    }
    if (!shot.empty()) SavePicture(root_ / (picture + ".ppm"), shot, 640, 480);
    return shown;
  }
  // The row key selects the list's row, the command key opens its pop-up, the row key highlights
  // the pop-up's entry and the command key runs it.
  static void RunRowsEntry() {
    for (const char* key : {"k", "l", "k", "l"}) {
      Xdotool({"key", key});
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
  }
  // The stored building's placement, from the jitter list (its only row): the list's window, the
  // row's pop-up and its first entry "Build..." start the placement, and clicks in the view confirm
  // it until the region server receives [39] with the building's id, a grid square's centre,
  // direction 0 and relocating 0. `place` is the request after the id; `shot` the list's screen.
  void PlaceFromJitterList(const WIRE_ID& building, std::vector<unsigned long>& shot, std::string& place) {
    // The jitter list's window rises beside the panel.
    ASSERT_TRUE(OpenList(shot, "jitter_list")) << "no list window (picture in " << (root_ / "jitter_list.ppm") << ")\n"
                                               << Log();
    // The row, the pop-up, its first entry "Build...", run.
    bool placing = false;
    for (int tries = 0; tries < 3 && !placing; ++tries) {
      RunRowsEntry();
      placing = WaitForLog("build proxy at [", 5000);
    }
    ASSERT_TRUE(placing) << Log();

    // The pointer moves by differences (the mouse is acquired in play); a click in the view confirms
    // the placement where the proxy stands.
    const std::string head = WIRE(39).Id(building);
    int px = 0, py = 0;
    std::string request;
    for (int tries = 0; tries < 6 && request.empty(); ++tries) {
      const int tx = 320, ty = 220 + 20 * tries;
      Xdotool({"mousemove_relative", "--", std::to_string(tx - px), std::to_string(ty - py)});
      px = tx;
      py = ty;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Xdotool({"click", "1"});
      request = peer_.FirstThat(
          "region", [&](const std::string& m) { return IsPlacementRequest(m, building, 0); }, kMessageWaitMs);
    }
    ASSERT_FALSE(request.empty()) << "the last message: " << peer_.last << "\n" << Log();
    const float sent_x = WireFloat(request, head.size()), sent_y = WireFloat(request, head.size() + 4);
    ExpectOnTheBuildGrid(sent_x, sent_y);
    char attempt[128];
    std::snprintf(attempt, sizeof attempt, "attempting build at position %f %f ", static_cast<double>(sent_x),
                  static_cast<double>(sent_y));
    EXPECT_NE(Log().find(attempt), std::string::npos) << Log();
    place = request.substr(head.size());
  }
};

// The control panel in the real client: the player carries a built weapon, so the weapon list's
// toggle is the only one enabled. The next-list key opens the weapon list, whose window (its
// background a known blue here) rises above the panel on the screen; the row key selects the
// weapon, the command key opens its pop-up, the row key highlights "Jettison" and the command key
// runs it: the scripted region server receives the drop [27][player][weapon].
TEST_F(PanelLists, UnderXvfbTheControlPanelsListKeysOpenTheWeaponListAndJettisonTheWeapon) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  // ann's own camp, an ordinary one (tag 0): jettisoning is offered there. She carries a built
  // weapon.
  const WIRE_ID weapon = world_.weapon;
  Region camp = OwnCamp();
  camp.ann.backpack = {weapon};
  JITTER_DATA carried;
  carried.container = player;
  carried.owner = player;
  carried.built_in = 1;
  camp.Held(weapon, test_support::ItemData(carried));
  ASSERT_NO_FATAL_FAILURE(ArriveInWindow(camp, Script(kListKeys)));
  ASSERT_NO_FATAL_FAILURE(Focus());

  // The window rises from 14 below the panel's top (y 346) by the list's rows and 62 more.
  std::vector<unsigned long> shot;
  ASSERT_TRUE(OpenList(shot, "weapon_list")) << "list window pixels " << Count(shot, 640, 451, 280, 10, 50, Blue)
                                             << " (picture in " << (root_ / "weapon_list.ppm") << ")\n" << Log();
  // Its height, measured right of the button panel's strip (which ends at 460 and lies over the
  // window's lower left corner).
  int top = -1, bottom = -1;
  for (int y = 0; y < 480; ++y)
    if (Blue(static_cast<uint32_t>(shot[static_cast<size_t>(y) * 640 + 461]))) {
      if (top < 0) top = y;
      bottom = y;
    }
  EXPECT_EQ(bottom, 345) << "the window ends 14 below the panel's top";
  EXPECT_GE(top, 96) << "capped 96 below the screen's top";
  EXPECT_LE(top, 346 - 98) << "tall enough for one row";

  // The weapon's row, its pop-up, "Jettison", run.
  const std::string drop = WIRE(27).Id(player).Id(weapon);
  RunRowsEntry();
  const bool received =
      !peer_.FirstThat("region", [&](const std::string& m) { return m == drop; }, kMessageWaitMs).empty();
  EXPECT_TRUE(received) << "the last message: " << peer_.last << "\n" << Log();
  // Leaving a camp takes the camp's exit delay: the fixture ends the client.
}

}  // namespace

namespace {

// An item dragged out of the player's own panel and dropped on an object in the 3D view, in the
// running client: the ready weapon's box in the comm panel's player list is pressed, the pointer
// carries the weapon over the warehouse drawn 1500 ahead, and the release there puts the weapon
// into the warehouse: the scripted region server receives [28][the warehouse][the weapon].
TEST_F(InRegion, UnderXvfbAWeaponDraggedFromThePlayersPanelOntoAWarehouseIsStoredThere) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  const WIRE_ID store{2, 902}, weapon{4, 610};
  WriteCollisionFile("box");
  ASSERT_NO_FATAL_FAILURE(ArriveInWindow(
      CampWithWarehouse(store, weapon, 1),
      BoxWorldScript(Game(), world_,
                     "  kv_add_prototype 202 {{static_model box.msh} {building_type warehouse} {inventory_capacity 10} "
                     "{hit_points_max 100}}\n"
                     "  bind add default Toggle-LeftButton PrimaryButton\n")));
  ASSERT_NO_FATAL_FAILURE(Focus());
  // Where the warehouse is drawn: the middle of the magenta pixels of the 3D view.
  SPOT spot;
  std::vector<unsigned long> shot;
  for (int tries = 0; tries < 200 && spot.pixels < 20; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shot = WindowColours(display_, window_, 0, 0, 640, 360);
    if (shot.size() == 640u * 360u) spot = MagentaSpot(shot);
  }
  if (!shot.empty()) SavePicture(root_ / "warehouse.ppm", shot, 640, 360);
  ASSERT_GE(spot.pixels, 20) << "the warehouse is not drawn (picture in " << (root_ / "warehouse.ppm") << ")\n"
                             << Log();
  // The weapon's box: the comm panel's list at (480, 360), its panel 2 in and 5 down, the box at
  // (88, 36) of the panel, 45 by 34.
  const int box_x = 480 + 2 + 88 + 22, box_y = 360 + 5 + 36 + 17;
  const bool lit = test_support::WaitUntil(
      [&] { return CountNear(display_, window_, box_x - 20, box_y - 15, 41, 1, 0x47B37D) >= 35; });
  ASSERT_TRUE(lit) << "no weapon box in the player's panel\n" << Log();

  // In play the pointer follows the mouse's motion: it is moved by differences from where it is,
  // (0, 0) at first.
  int px = 0, py = 0;
  auto point_at = [&](int x, int y) {
    Xdotool({"mousemove_relative", "--", std::to_string(x - px), std::to_string(y - py)});
    px = x;
    py = y;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  };
  const std::string stored = WIRE(28).Id(store).Id(weapon);
  bool received = false;
  // A loaded machine draws few frames a second and the pick lags behind the pointer: a few tries.
  for (int tries = 0; tries < 6 && !received; ++tries) {
    point_at(box_x, box_y);
    Xdotool({"mousedown", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    point_at((box_x + spot.x) / 2, (box_y + spot.y) / 2);
    point_at(spot.x, spot.y);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Xdotool({"mouseup", "1"});
    received = !peer_.FirstThat("region", [&](const std::string& m) { return m == stored; }, kMessageWaitMs).empty();
  }
  EXPECT_TRUE(received) << "the last message: " << peer_.last << "\n" << Log();
  QuitOwnCamp();
}

}  // namespace

namespace {

// The magenta of the box model, lit or in shade.
bool BoxMagenta(uint32_t c) {
  const int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return r > 60 && b > 60 && std::abs(r - b) < 40 && g < r / 3;
}

// Polls the game window's 640 x 480 picture until the test passes on it (at most 15 s); the last
// picture is kept in `shot` and saved under `saved`.
template <typename F>
bool WatchPicture(Display* display, const fs::path& saved, std::vector<unsigned long>& shot, F test) {
  bool seen = false;
  for (int tries = 0; tries < 300 && !seen; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Window window = test_support::Xvfb::FindWindow(display, "Korvan: ");
    shot = window ? WindowColours(display, window, 0, 0, 640, 480) : std::vector<unsigned long>();
    seen = shot.size() == 640u * 480u && test(shot);
  }
  if (!shot.empty()) SavePicture(saved, shot, 640, 480);
  return seen;
}

// Magenta pixels of the 3D view (above the interface panels).
int MagentaInView(const std::vector<unsigned long>& shot) { return Count(shot, 640, 0, 0, 640, 360, BoxMagenta); }

// The box world with ann at the origin of the camp, looking along +x over the ground, and the
// objects of a test around her, shown by the real client under Xvfb.
class BoxCamp : public InRegion {
 protected:
  const WIRE_ID region = CommonArea().id;

  // Starts the client in the box world with the extra script lines and arrives in the common
  // area, with the objects on its ground.
  void ArriveWith(const std::string& lines, const std::vector<test_support::RECORD>& objects) {
    Region area = CommonArea().Standing();
    for (const test_support::RECORD& object : objects) area.On(object.id, object.data);
    ASSERT_NO_FATAL_FAILURE(ArriveInWindow(area, BoxWorldScript(Game(), world_, lines)));
  }
  // A rover of ann's lying in the camp at (x, 0) on the ground.
  ROVER_DATA Rover(uint16_t model, float x) const {
    ROVER_DATA rover = CommonArea().Rover();
    rover.base.model = model;
    rover.base.position[0] = x;
    rover.base.position[2] = test_support::ScriptedWorld::kGround;
    return rover;
  }
};

// A carry end to end: a crate (a magenta box) lies on the ground in front of ann; the region
// server tells the client that her carrier rover picked it up ([8], result 0): the crate leaves
// the region's floor and the picture; the server's word that ann picked it up from the rover
// ([8]) finds no room in her backpack (she has none): the crate stays in the rover's cargo, not
// lost; then the rover is dismantled ([24]) and drops the one object it carries back into the
// region, where it is drawn again.
TEST_F(BoxCamp, UnderXvfbACarrierRoverPicksUpACrateFromTheServersMessagesKeepsItAndDropsItWhenDismantled) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  const WIRE_ID crate{4, 600}, mule{3, 500};
  JITTER_DATA box;
  box.model = test_support::ScriptedWorld::kAvatarModel;
  box.position[0] = 900;
  box.position[2] = test_support::ScriptedWorld::kGround;
  box.owner = box.container = region;
  // The rover lies beyond the crate; it has no model of its own.
  ASSERT_NO_FATAL_FAILURE(ArriveWith("  kv_add_prototype 301 {{behavior mule} {inventory_capacity 10} {movement 20}}\n",
                                     {{crate, test_support::ItemData(box)}, {mule, Rover(301, 1500).Bytes()}}));
  Display* display = display_;
  std::vector<unsigned long> shot;
  auto crate_shown = [&](auto test, const char* picture) {
    return WatchPicture(display, root_ / picture, shot, [&](const auto& s) { return test(MagentaInView(s)); });
  };
  EXPECT_TRUE(crate_shown([](int n) { return n > 50; }, "crate.ppm"))
      << "no crate on the ground (picture in " << (root_ / "crate.ppm") << ")\n" << Log();

  // The pick-up: the crate leaves the floor for the rover's cargo and the picture.
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(8).Id(mule).Id(crate).U8(0)));
  EXPECT_TRUE(crate_shown([](int n) { return n == 0; }, "carried.ppm"))
      << "the carried crate is still drawn (picture in " << (root_ / "carried.ppm") << ")\n" << Log();
  EXPECT_EQ(Log().find("ERROR! containing picked up object into rover returned"), std::string::npos) << Log();

  // Ann cannot take it: it stays where it was, in the rover's cargo.
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(8).Id(player).Id(crate).U8(0)));

  // Dismantled, the rover drops what it carries: exactly the crate.
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(24).Id(mule)));
  // The last of the dismantling's lines awaited: the log may hold the first ones before it.
  ASSERT_TRUE(WaitForLog("dropping 0 embedded objects")) << Log();
  EXPECT_TRUE(InOrder({"does not take ID(weapon:600) (result 5); it stays where it was", "dismantling ID(rover:500)... ",
                       "dropping 1 contained objects", "dropping 0 embedded objects"}))
      << Log();
  EXPECT_TRUE(crate_shown([](int n) { return n > 50; }, "dropped.ppm"))
      << "the dropped crate is not drawn (picture in " << (root_ / "dropped.ppm") << ")\n" << Log();
  Quit();
}

// The rover messages drive a rover on screen: the server's hold-position point far from the
// rover ([63]) puts it there at once, in front of ann; its waypoint list ([69]) then makes it
// drive across the picture in the client's frame step, and a motion correction ([130]) stops it.
TEST_F(BoxCamp, UnderXvfbTheServersRoverMessagesPutARoverInViewAndDriveItAcrossThePicture) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  const WIRE_ID tank{3, 500};
  // The rover (a magenta box) lies behind ann.
  ASSERT_NO_FATAL_FAILURE(ArriveWith("  kv_add_prototype 302 {{static_model box.msh} {movement 2}}\n",
                                     {{tank, Rover(302, -3000).Bytes()}}));
  Display* display = display_;
  std::vector<unsigned long> shot;
  // The mean column of the rover's magenta pixels, or -1 when none are in view.
  auto column = [](const std::vector<unsigned long>& s) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < 360; ++y)
      for (int x = 0; x < 640; ++x)
        if (BoxMagenta(static_cast<uint32_t>(s[static_cast<size_t>(y) * 640 + x]))) {
          sum += x;
          ++n;
        }
    return n > 20 ? sum / n : -1.0;
  };
  // Let the view settle: nothing in front of ann yet.
  ASSERT_TRUE(WatchPicture(display, root_ / "empty.ppm", shot, [](const auto& s) { return MagentaInView(s) == 0; }))
      << Log();

  // 4800 away: the rover is put there at once (1750, 700), ahead of ann and to one side.
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(63).Id(tank).F32(1750).F32(700).F32(8250)));
  double start = -1;
  EXPECT_TRUE(WatchPicture(display, root_ / "warped.ppm", shot, [&](const auto& s) { return (start = column(s)) >= 0; }))
      << "the rover is not in view (picture in " << (root_ / "warped.ppm") << ")\n" << Log();

  // Waypoints (1750, 500) and (1750, -500) toward a goal 900 away (a goal beyond 1000 would be a
  // warp): the rover turns and drives across ann's view, slowly (speed value 2: at most 200 units
  // a second).
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(69).Id(tank).F32(1750).F32(-200).F32(8250).U16(306).U16(148).U16(306).U16(150)));
  double moved = -1;
  EXPECT_TRUE(WatchPicture(display, root_ / "driving.ppm", shot, [&](const auto& s) {
    moved = column(s);
    return moved >= 0 && std::fabs(moved - start) > 40;
  })) << "the rover did not cross the view: from column " << start << " to " << moved << " (picture in "
      << (root_ / "driving.ppm") << ")\n" << Log();

  // The server's correction halts the rover where it is, well before the end of its way (at
  // speed 200 the 1000 units take seconds); it stays there.
  // Its heading stays the one it drives with (-y), so that the box does not turn on the spot.
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(130).Id(tank).F32(1750).F32(0).F32(-1.5707964f).F32(0).F32(0)));
  // Still means the same column a second apart (two pictures may also match while no new frame
  // came between them).
  double held = -1, previous = -100;
  for (int tries = 0; tries < 10 && std::fabs(held - previous) > 1.0; ++tries) {
    previous = held;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(WatchPicture(display, root_ / "stopped.ppm", shot, [](const auto&) { return true; }));
    held = column(shot);
  }
  EXPECT_LE(std::fabs(held - previous), 1.0) << "the rover keeps moving after the correction\n" << Log();
  // The way's end, (1750, -500), lies near column 480, some 300 columns on from where the drive was
  // first seen; the halt comes well before it. The rover drives on for the frames between the
  // picture that showed it moving and the one that applies the correction: a few on a quiet
  // machine, a second or two of driving (under a CPU hog, 127 columns) on a loaded one.
  EXPECT_LT(std::fabs(held - moved), 220) << "the rover stopped at column " << held << ", not near " << moved;
  Quit();
}

}  // namespace

namespace {

// The inventory pages in the running client: with the InventoryView key the player chooses an
// inventory target; a press on the warehouse in the 3D view switches to the inventory view, which
// shows the warehouse's page (its prototype's "info_page" under html/inventory); a press on the
// ready weapon's box in the player's panel then opens the weapon's page in the same view. Each page
// has its own background colour.
TEST_F(InRegion, UnderXvfbTheInventoryViewShowsThePagesOfTheObjectsPressed) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  WriteCollisionFile("box");
  fs::create_directories(Game() / "html" / "inventory" / "weapons");
  Write(Game() / "html" / "inventory" / "store.html",
        "<HTML><BODY BGCOLOR=#20a040 TEXT=#ffffff><H2>Warehouse</H2></BODY></HTML>\n");
  Write(Game() / "html" / "inventory" / "weapons" / "rifle.html",
        "<HTML><BODY BGCOLOR=#c08020 TEXT=#ffffff><H2>Rifle</H2></BODY></HTML>\n");
  const WIRE_ID store{2, 902}, weapon{4, 610};
  ASSERT_NO_FATAL_FAILURE(ArriveInWindow(
      CampWithWarehouse(store, weapon, 610),
      BoxWorldScript(Game(), world_,
                     "  kv_add_prototype 202 {{static_model box.msh} {building_type warehouse} {inventory_capacity 10} "
                     "{hit_points_max 100} {info_page store.html}}\n"
                     "  kv_add_prototype 610 {{info_page weapons\\\\rifle.html}}\n"
                     "  bind add default Toggle-LeftButton PrimaryButton\n"
                     "  bind add default F5 InventoryView\n")));
  ASSERT_NO_FATAL_FAILURE(Focus());
  SPOT spot;
  std::vector<unsigned long> shot;
  for (int tries = 0; tries < 200 && spot.pixels < 20; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shot = WindowColours(display_, window_, 0, 0, 640, 360);
    if (shot.size() == 640u * 360u) spot = MagentaSpot(shot);
  }
  ASSERT_GE(spot.pixels, 20) << "the warehouse is not drawn\n" << Log();
  // The weapon's box in the comm panel's player list (as in the drag test above).
  const int box_x = 480 + 2 + 88 + 22, box_y = 360 + 5 + 36 + 17;
  const bool lit = test_support::WaitUntil(
      [&] { return CountNear(display_, window_, box_x - 20, box_y - 15, 41, 1, 0x47B37D) >= 35; });
  ASSERT_TRUE(lit) << "no weapon box in the player's panel\n" << Log();

  int px = 0, py = 0;
  auto point_at = [&](int x, int y) {
    Xdotool({"mousemove_relative", "--", std::to_string(x - px), std::to_string(y - py)});
    px = x;
    py = y;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  };
  // The page view covers 447 by 360 pixels at the top left; a page shows when most of it has the
  // page's background.
  auto page_shown = [&](uint32_t colour) {
    shot = WindowColours(display_, window_, 0, 0, 640, 480);
    return shot.size() == 640u * 480u &&
           Count(shot, 640, 0, 0, 447, 360, [&](uint32_t c) { return Near(c, colour); }) > 447 * 360 / 2;
  };
  auto wait_for_page = [&](uint32_t colour) {
    for (int tries = 0; tries < 60; ++tries) {
      if (page_shown(colour)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  // The InventoryView key, then a press on the warehouse: its page.
  bool store_page = false;
  for (int tries = 0; tries < 4 && !store_page; ++tries) {
    Xdotool({"key", "F5"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    point_at(spot.x, spot.y);
    Xdotool({"click", "1"});
    store_page = wait_for_page(0x20a040);
  }
  if (!shot.empty()) SavePicture(root_ / "store_page.ppm", shot, 640, 480);
  ASSERT_TRUE(store_page) << "no warehouse page (picture in " << (root_ / "store_page.ppm") << ")\n" << Log();
  // A press on the weapon's box in the inventory view: the weapon's page replaces it.
  point_at(box_x, box_y);
  Xdotool({"click", "1"});
  const bool rifle_page = wait_for_page(0xc08020);
  if (!shot.empty()) SavePicture(root_ / "rifle_page.ppm", shot, 640, 480);
  EXPECT_TRUE(rifle_page) << "no weapon page (picture in " << (root_ / "rifle_page.ppm") << ")\n" << Log();
  QuitOwnCamp();
}

}  // namespace

namespace {

// A new placement of a stored building in the running client, from the control panel's lists:
// the player, operating his own ordinary camp that has no nerve center yet, carries an unbuilt
// nerve center. It is the only thing listed, so the next-list key opens the jitter list; the row
// key selects the nerve center, the command key opens its pop-up, whose first entry is "Build...";
// running it starts the placement (the proxy follows the pointer), and a click in the view
// confirms it: the scripted region server receives [39] with the building's id, a grid square's
// centre, direction 0 and relocating 0. The server's answer builds it where it was asked for: it
// completes construction and is drawn there.
TEST_F(PanelLists, UnderXvfbAStoredBuildingsBuildCommandPlacesItAndTheServersAnswerBuildsIt) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  WriteBoxModel(Game());
  WriteCollisionFile("box");
  // ann, standing in her own camp (a living player's update moves the placement), carries an
  // unbuilt nerve center (the box).
  const WIRE_ID center{2, 902};
  Region camp = OwnCamp().Standing();
  camp.ann.backpack = {center};
  BUILDING_DATA stored;
  stored.base.model = 202;
  stored.base.built = 0;
  stored.base.owner = player;
  stored.base.container = player;
  camp.Held(center, stored.Bytes());
  ASSERT_NO_FATAL_FAILURE(ArriveInWindow(
      camp, Script("  kv_add_prototype 202 {{static_model box.msh} {building_type nervecenter} "
                   "{corporation_id ziridor} {build_time 4} {hit_points_max 100}}\n"
                   "  bind add default Toggle-LeftButton PrimaryButton\n" +
                   std::string(kListKeys))));
  ASSERT_NO_FATAL_FAILURE(Focus());

  std::vector<unsigned long> shot;
  std::string place;
  ASSERT_NO_FATAL_FAILURE(PlaceFromJitterList(center, shot, place));

  // The server places it where it was asked: the building is built there and completes.
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(39).U8(0).Raw(place)));
  ASSERT_TRUE(WaitForLog("building is constructed!")) << Log();
  EXPECT_EQ(Log().find("DROP_BUILDING failure"), std::string::npos) << Log();
  auto magenta = [](uint32_t c) {
    const int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r > 60 && b > 60 && std::abs(r - b) < 40 && g < r / 3;
  };
  long count = 0;
  for (int tries = 0; tries < 100 && count < 20; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shot = WindowColours(display_, window_, 0, 0, 640, 360);
    count = shot.size() == 640u * 360u ? Count(shot, 640, 0, 0, 640, 360, magenta) : 0;
  }
  if (!shot.empty()) SavePicture(root_ / "built.ppm", shot, 640, 360);
  EXPECT_GE(count, 20) << "the built nerve center is not drawn (picture in " << (root_ / "built.ppm") << ")\n" << Log();

  QuitOwnCamp();
}

// A new camp's first nerve center on the world's own data: ann, a player of the third corporation
// (zavavoruzo), operates her new camp of that corporation, which has no nerve center yet, and
// carries the unbuilt nerve center the server gives her corporation (the shipped model 2201). Its
// "Build..." starts the placement, which the corporation's by-laws allow; a click in the view
// confirms it, and the server's answer builds it there: it completes construction.
TEST_F(PanelLists, UnderXvfbANewCampsPlayerBuildsHisCorporationsNerveCenterOnTheShippedData) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  const WIRE_ID center{2, 902};
  Region camp = OwnCamp().Standing();
  camp.ground.corporation = 3;
  camp.ann.base.corporation = 3;
  camp.ann.base.model = test_support::ScriptedWorld::kAvatarModel;
  camp.ann.backpack = {center};
  BUILDING_DATA stored;
  stored.base.model = 2201;
  stored.base.built = 0;
  stored.base.owner = player;
  stored.base.container = player;
  stored.base.corporation = 3;
  camp.Held(center, stored.Bytes());
  ASSERT_NO_FATAL_FAILURE(
      ArriveInWindow(camp, Script("  bind add default Toggle-LeftButton PrimaryButton\n" + std::string(kListKeys))));
  ASSERT_NO_FATAL_FAILURE(Focus());

  std::vector<unsigned long> shot;
  std::string place;
  ASSERT_NO_FATAL_FAILURE(PlaceFromJitterList(center, shot, place));
  EXPECT_EQ(Log().find("ERROR_WRONG_NERVE_CENTER"), std::string::npos) << Log();

  ASSERT_TRUE(peer_.SendMessage("region", WIRE(39).U8(0).Raw(place)));
  ASSERT_TRUE(WaitForLog("building is constructed!")) << Log();
  EXPECT_EQ(Log().find("DROP_BUILDING failure"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("ERROR_WRONG_NERVE_CENTER"), std::string::npos) << Log();
  // The screen with the built nerve center is kept in the build tree (nerve_center_built.ppm).
  shot = WindowColours(display_, window_, 0, 0, 640, 480);
  if (!shot.empty()) SavePicture(fs::path(KORVAN_BINARY_DIR) / "nerve_center_built.ppm", shot, 640, 480);
  QuitOwnCamp();
}

}  // namespace

namespace {

// A sale to the recycler in the running client, from the control panel's lists: the player
// carries an unbuilt weapon. The market's Recycle button opens the recycle dialog, and with it the
// jitter list beside the panel, in front of the dialog. The weapon's box is dragged from that list
// onto the dialog's offer list; Accept sends the sale to the manager server (127 with the one id)
// and the region server's answer, the dollars paid, ends the session: the market is seen again.
TEST_F(ClickedSession, UnderXvfbAJitterDraggedFromTheJitterListIntoTheRecycleDialogIsSoldOnAccept) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  constexpr uint32_t kBlue = 0x3366CC;
  Art("market.bmp", 640, 360, kMarketBackground);
  Art("pda_rt.bmp", 190, 340, kBlue);
  Art("tradeUI\\trade_bg.bmp", 640, 360, kRecycleBackground);
  // An ordinary camp (tag 0) of the player's own.
  // ann carries an unbuilt weapon.
  const WIRE_ID weapon{4, 610};
  Region camp = OwnCamp();
  camp.ann.backpack = {weapon};
  JITTER_DATA unbuilt;
  unbuilt.built = 0;
  unbuilt.container = player;
  unbuilt.owner = player;
  camp.Held(weapon, test_support::ItemData(unbuilt));
  ASSERT_NO_FATAL_FAILURE(StartInRegion(camp, "  bind add default M MarketView\n"));
  bool opened = false;
  for (int tries = 0; tries < 3 && !opened; ++tries) {
    Xdotool({"key", "m"});
    opened = Shows(kBesideTheStrip.x, kBesideTheStrip.y, kMarketBackground, "market");
  }
  ASSERT_TRUE(opened) << "no market view\n" << Log();
  Click(532, 123);
  EXPECT_EQ(Receive("region", 128), std::string(WIRE(128).Id(player))) << passed_ << Log();
  ASSERT_TRUE(Shows(kBesideTheStrip.x, kBesideTheStrip.y, kRecycleBackground, "recycle")) << "no recycle dialog\n" << Log();
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(128).Id(player).U32(15)));

  // The jitter list's window: its left margin (blue) ends 14 below the panel's top; its top is
  // where the margin starts.
  auto blue = [](uint32_t c) { return Near(c, kBlue); };
  std::vector<unsigned long> shot;
  int top = -1;
  for (int tries = 0; tries < 100 && top < 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shot = WindowColours(display_, window_, 0, 0, 640, 480);
    for (int y = 0; y < 480 && top < 0 && shot.size() == 640u * 480u; ++y)
      if (blue(static_cast<uint32_t>(shot[static_cast<size_t>(y) * 640 + 452])) &&
          Count(shot, 640, 451, y, 10, 20, blue) == 200)
        top = y;
  }
  if (!shot.empty()) SavePicture(root_ / "recycle_list.ppm", shot, 640, 480);
  ASSERT_GE(top, 0) << "no jitter list beside the dialog (picture in " << (root_ / "recycle_list.ppm") << ")\n"
                    << Log();
  // The weapon's box: the list at (12, 43) of the window, its first panel 2 in, 150 wide, the box
  // 45 by 34 at (103, 2) of the panel.
  const int box_x = 450 + 12 + 2 + 103 + 22, box_y = top + 43 + 2 + 17;
  // The dialog's offer list at (145, 56), 161 by 227.
  const int list_x = 145 + 80, list_y = 56 + 110;
  const std::string sale = WIRE(127).U16(1).Id(weapon);
  std::string received;
  for (int tries = 0; tries < 4 && received.empty(); ++tries) {
    RelativePointer::To(window_, box_x, box_y);
    Xdotool({"mousedown", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RelativePointer::Move(window_, (list_x - box_x) / 2, (list_y - box_y) / 2);
    RelativePointer::Move(window_, list_x - box_x - (list_x - box_x) / 2, list_y - box_y - (list_y - box_y) / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdotool({"mouseup", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Accept (323, 116, 37, 22): enabled once something is offered.
    Click(341, 127);
    received = Receive("manager", 127);
  }
  EXPECT_EQ(received, sale) << passed_ << Log();
  // The region server pays: the session ends and the market is seen again.
  ASSERT_TRUE(peer_.SendMessage("region", WIRE(127).Id(player).U32(15)));
  EXPECT_TRUE(Shows(kBesideTheStrip.x, kBesideTheStrip.y, kMarketBackground, "sold")) << "the recycle dialog is still seen after the sale\n" << Log();
}

}  // namespace

// The controls the client ships: the real configuration script data/ecl/clientconfig.tcl run in
// a real interpreter with the main interpreter's commands, against the key actions the client
// registers. Every action a player uses has a default key the game-play screen lets through and
// a row on the controls page, and the README's key table is the one the script binds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "gui/key_chord.h"
#include "gui/key_map.h"
#include "korvan_client/app/main_commands.h"
#include "korvan_client/gameplay/key_actions.h"
#include "korvan_client/gameplay/message_bindings.h"
#include "korvan_client/options/key_binding_sets.h"
#include "korvan_client/ui/key_bindings.h"
#include "korvan_shared/player_tuning.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/keyboard_layout.h"
#include "platform/keys.h"
#include "shared_kernel/tcl_interp.h"
#include "support/keyboard_layouts.h"
#include "support/required_tool.h"
#include "support/temp_folder.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;

const std::string kSourceRoot = std::string(KORVAN_FIXTURES_DIR) + "/../..";

// Actions that no player binds: SendBoundMessage takes its key with a chat text (the message
// bindings), TestTrade does nothing.
const std::set<std::string> kNotBound = {"SendBoundMessage", "TestTrade"};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool IsRow(const std::string& action) {
  return action.find("Section") == std::string::npos && action.find("Reserved") == std::string::npos;
}

class ShippedControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KEY_BINDINGS::ClearCommandTables();
    DeleteKeyMap("default");
    DeleteKeyMap("custom");
    RegisterKeyActions();
    KV_RegisterPolledActions();
    interp_ = tcl::CreateInterp();
    KV_RegisterMainCommands(interp_);
    ASSERT_EQ(tcl::EvalFile(interp_, (kSourceRoot + "/data/ecl/clientconfig.tcl").c_str()), TCL_OK)
        << tcl::GetResult(interp_);
    defaults_ = FindKeyMap("default");
    ASSERT_NE(defaults_, nullptr);
  }
  void TearDown() override {
    KEY_BINDINGS::ClearCommandTables();
    tcl::DeleteInterp(interp_);
    DeleteKeyMap("default");
    DeleteKeyMap("custom");
  }

  // Every action the client registers: the named actions and the polled ones.
  static std::vector<std::string> Actions() {
    std::vector<std::string> actions;
    for (int i = 0; i < kKeyActionCount; ++i) actions.emplace_back(KeyActionName(i));
    for (const char* polled : kPolledActions) actions.emplace_back(polled);
    return actions;
  }

  // The character the key gives on the US layout with the code's modifiers held.
  static int Character(uint16_t code) {
    uint8_t state[256] = {};
    if (code & kKeyShift) state[platform::VK_SHIFT] = 0x80;
    if (code & kKeyControl) state[platform::VK_CONTROL] = 0x80;
    if (code & kKeyAlt) state[platform::VK_MENU] = 0x80;
    char out[2] = {};
    return platform::translate_key_to_ascii(code & 0xFF, 0, state, out) == 1 ? static_cast<unsigned char>(out[0]) : 0;
  }

  // The X server's keyboard given the layout (or, null, as it stands), read as the client reads it
  // before its configuration, and the configuration run again: the shipped keys on that layout.
  void ConfigureOn(test_support::Xvfb& x, const char* layout) {
    if (layout) ASSERT_TRUE(x.SetKeyboardLayout(layout));
    ASSERT_TRUE(platform::read_display_keyboard_layout());
    DeleteKeyMap("default");
    KEY_BINDINGS::ClearCommandTables();
    ASSERT_EQ(tcl::EvalFile(interp_, (kSourceRoot + "/data/ecl/clientconfig.tcl").c_str()), TCL_OK);
    defaults_ = FindKeyMap("default");
    ASSERT_NE(defaults_, nullptr);
  }

  Tcl_Interp* interp_ = nullptr;
  KEY_MAP* defaults_ = nullptr;
};

TEST_F(ShippedControlsTest, EveryActionAPlayerUsesHasADefaultKeyAndARowOnTheControlsPage) {
  std::set<std::string> listed;
  for (const auto& [index, action] : KEY_BINDINGS::CommandOrder()) listed.insert(action);
  for (const std::string& action : Actions()) {
    if (kNotBound.count(action)) continue;
    EXPECT_NE(defaults_->FindCodeForAction(action.c_str()), 0) << action << " has no default key";
    EXPECT_TRUE(listed.count(action)) << action << " is not on the controls page";
    EXPECT_FALSE(KEY_BINDINGS::GetCommandDescription(action.c_str()).empty()) << action << " has no description";
  }
  // The page lists only actions the client knows (besides its headings and reserved rows).
  const std::vector<std::string> known = Actions();
  for (const std::string& action : listed) {
    if (!IsRow(action)) continue;
    EXPECT_NE(std::find(known.begin(), known.end(), action), known.end()) << action << " is no action";
  }
}

TEST_F(ShippedControlsTest, NoDefaultKeyIsOneTheGamePlayScreenKeepsForItself) {
  for (const std::string& action : Actions()) {
    const KEY_MAP::SLOTS* slots = defaults_->FindBindingForAction(action.c_str());
    if (!slots) continue;
    for (uint16_t code : *slots) {
      if (code == 0) continue;
      const std::string chord = FormatKeyChord(code, false);
      for (const char* reserved : kReservedKeys) EXPECT_NE(chord, reserved) << action;
      // The screen takes Escape, Tab and Return by the character the key gives (Control-I is a
      // Tab, Control-M a Return) and the digits, before the key map sees them.
      const int character = Character(code);
      EXPECT_TRUE(character != 9 && character != 13 && character != 27 && !(character >= '1' && character <= '9'))
          << action << " on " << chord << " gives the character " << character;
    }
  }
}

// On a German and on a French keyboard (the layout of a real X server, Xvfb given it by setxkbmap,
// read before the configuration runs, as the client reads it) each shipped key named by a
// character is the key that types that character, with the modifiers it needs there (AltGr holds
// Control and Alt), or the dead key of that accent; but a character the layout types alone on a
// digit key 1 to 9 (the French apostrophe on the 4, the minus on the 6), which the game screen
// keeps, is the key at its US place, which types what its cap shows there (ù, ")").
TEST_F(ShippedControlsTest, OnGermanAndFrenchKeyboardsTheShippedKeysTypeTheCharactersTheyAreNamedBy) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("setxkbmap"), "setxkbmap");
  test_support::Xvfb x;
  ASSERT_TRUE(x.Start());
  const struct {
    const char* action;
    char german;
    char french;
  } named[] = {{"StrafeLeft", ',', ','},           {"StrafeRight", '.', '.'},
               {"ZoomIn", '=', '='},               {"ZoomOut", '-', ')'},
               {"PreviousMenu", '[', '['},         {"NextMenu", ']', ']'},
               {"ActivateSelectedRecord", ';', ';'}, {"DisplayItemMenu", '\'', '\xF9'},
               {"ExpandSelectedRecord", '/', '/'}, {"ContractSelectedRecord", '`', '`'},
               {"AltStrafeLeft", 'z', 'z'},        {"NextWeapon", 'q', 'q'}};
  for (const char* layout : {"de", "fr"}) {
    SCOPED_TRACE(layout);
    ASSERT_NO_FATAL_FAILURE(ConfigureOn(x, layout));
    for (const auto& n : named) {
      const uint16_t code = defaults_->FindCodeForAction(n.action);
      uint8_t state[256] = {};
      if (code & kKeyShift) state[platform::VK_SHIFT] = 0x80;
      if (code & kKeyControl) state[platform::VK_CONTROL] = 0x80;
      if (code & kKeyAlt) state[platform::VK_MENU] = 0x80;
      char out[2] = {};
      const int n_typed = platform::translate_key_to_ascii(code & 0xFF, 0, state, out);
      EXPECT_TRUE(n_typed == 1 || n_typed == -1) << n.action << " on " << FormatKeyChord(code, false);
      EXPECT_EQ(out[0], layout[0] == 'd' ? n.german : n.french) << n.action << " on " << FormatKeyChord(code, false);
    }
  }
  platform::use_us_keyboard_layout();
}

// Whether the controls page refuses the code as one the game screen keeps: one of its reserved
// chords, or a key whose press the screen takes before the key map.
bool Refused(uint16_t code) {
  for (const char* reserved : kReservedKeys)
    if (ParseKeyChord(reserved) == code) return true;
  return GameScreenKeptChord(code) != 0;
}

// On every layout of the list (read from the X server, given it by setxkbmap, before the
// configuration runs, as the client reads it) every shipped key is a key the keyboard has, no two
// actions share one, none is a key the controls page refuses as the game screen's (a digit key
// alone), and each comes back from the name the key file writes it with. A character no key of
// the layout types ("[" on a Russian keyboard) is the key at its US place.
TEST_F(ShippedControlsTest, OnEveryLayoutEveryShippedKeyIsAKeyOfItsOwn) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("setxkbmap"), "setxkbmap");
  test_support::Xvfb x;
  ASSERT_TRUE(x.Start());
  for (const char* layout : test_support::XKeyboardLayouts()) {
    SCOPED_TRACE(layout);
    ASSERT_NO_FATAL_FAILURE(ConfigureOn(x, layout));
    std::map<uint16_t, std::string> keys;
    for (const auto& [index, action] : KEY_BINDINGS::CommandOrder()) {
      if (!IsRow(action)) continue;
      const uint16_t code = defaults_->FindCodeForAction(action.c_str());
      EXPECT_NE(code, 0) << action << " has no key";
      if (code == 0) continue;
      const uint8_t key = code & 0xFF;
      const platform::LayoutKey* layout_key = platform::key_naming_layout().ByVirtualKey(key);
      const bool pressable = (layout_key && layout_key->on_keyboard) || key < '0' || (key > 'Z' && key < 0x92) ||
                             (key > 0xA5 && key < 0xBA);
      EXPECT_TRUE(pressable) << action << " on " << FormatKeyChord(code, false) << ", which no key has";
      EXPECT_FALSE(Refused(code)) << action << " on " << FormatKeyChord(code, false) << ", the game screen's";
      const auto [taken, added] = keys.emplace(code, action);
      EXPECT_TRUE(added) << action << " and " << taken->second << " share " << FormatKeyChord(code, false);
      EXPECT_EQ(ParseKeyChord(FormatKeyChord(code, false)), code) << action;
    }
  }
  platform::use_us_keyboard_layout();
}

// On a keyboard of two groups (the US and the Russian layouts, either first; Russian and Greek,
// neither Latin) the shipped keys are the same whichever group is locked when the client reads
// the keyboard: those of the group its keys are named by, read alone. On a 104-key US keyboard
// they are the 105-key one's.
TEST_F(ShippedControlsTest, OnAKeyboardOfTwoGroupsTheShippedKeysDoNotDependOnTheLockedGroup) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("setxkbmap"), "setxkbmap");
  test_support::Xvfb x;
  ASSERT_TRUE(x.Start());
  auto shipped = [this] {
    std::map<std::string, uint16_t> keys;
    for (const auto& [index, action] : KEY_BINDINGS::CommandOrder())
      if (IsRow(action)) keys[action] = defaults_->FindCodeForAction(action.c_str());
    return keys;
  };
  const struct {
    const char* keyboard;
    const char* naming;
  } keyboards[] = {{"us,ru", "us"}, {"ru,us", "us"}, {"ru,gr", "ru"}};
  for (const auto& k : keyboards) {
    SCOPED_TRACE(k.keyboard);
    ASSERT_NO_FATAL_FAILURE(ConfigureOn(x, k.naming));
    const std::map<std::string, uint16_t> alone = shipped();
    for (const unsigned group : {1u, 0u}) {
      SCOPED_TRACE(group);
      ASSERT_TRUE(x.SetKeyboardLayout(k.keyboard));
      ASSERT_TRUE(x.LockKeyboardGroup(group));
      ASSERT_NO_FATAL_FAILURE(ConfigureOn(x, nullptr));
      EXPECT_EQ(shipped(), alone);
    }
  }
  ASSERT_NO_FATAL_FAILURE(ConfigureOn(x, "us"));
  const std::map<std::string, uint16_t> us = shipped();
  ASSERT_TRUE(x.SetKeyboardLayout("us", "pc104"));
  ASSERT_NO_FATAL_FAILURE(ConfigureOn(x, nullptr));
  EXPECT_EQ(shipped(), us);
  platform::use_us_keyboard_layout();
}

TEST_F(ShippedControlsTest, TheReadmeKeyTableIsTheShippedBindings) {
  const std::string readme = ReadText(kSourceRoot + "/README.md");
  const std::string begin = "<!-- default keys -->", end = "<!-- end of default keys -->";
  const size_t from = readme.find(begin), to = readme.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  // The table's rows: "| description | key | what it does |", keys in backquotes.
  std::map<std::string, std::string> table;
  size_t at = readme.find('\n', from) + 1;
  while (at < to) {
    const size_t line_end = readme.find('\n', at);
    const std::string line = readme.substr(at, line_end - at);
    at = line_end + 1;
    if (line.rfind("| ", 0) != 0 || line.find("---") != std::string::npos || line.find("| Action |") == 0) continue;
    const size_t bar = line.find(" | `");
    ASSERT_NE(bar, std::string::npos) << line;
    const std::string description = line.substr(2, bar - 2);
    const std::string key = line.substr(bar + 4, line.find("` |", bar + 4) - bar - 4);
    EXPECT_TRUE(table.emplace(description, key).second) << "twice in the table: " << description;
  }
  std::map<std::string, std::string> shipped;
  for (const auto& [index, action] : KEY_BINDINGS::CommandOrder()) {
    // The keys the game screen keeps for itself are listed too, as the controls page shows them.
    if (action.find("Reserved") != std::string::npos)
      shipped.emplace(KEY_BINDINGS::GetCommandDescription(action.c_str()), KEY_BINDINGS::GetCommandExtra(action.c_str()));
    if (!IsRow(action)) continue;
    const uint16_t code = defaults_->FindCodeForAction(action.c_str());
    shipped.emplace(KEY_BINDINGS::GetCommandDescription(action.c_str()), code ? FormatKeyChord(code, false) : "");
  }
  // Each difference named by its row, as it would be written in the table.
  for (const auto& [description, key] : shipped) {
    const auto row = table.find(description);
    if (row == table.end())
      ADD_FAILURE() << "the README's key table lacks the row | " << description << " | `" << key << "` | ... |";
    else
      EXPECT_EQ(row->second, key) << "the README's key table gives " << description << " another key";
  }
  for (const auto& [description, key] : table)
    EXPECT_TRUE(shipped.count(description))
        << "the README's key table has the row | " << description << " | `" << key
        << "` |, which no shipped action has (data/ecl/clientconfig.tcl names its actions' descriptions)";
}

// The help pages name keys as the controls page does, each in a KBD element: every key they name
// is a shipped key (or one the game-play screen keeps), and the manual's controls page names every
// key of the keyboard the client ships, so that it follows the key table when a key changes.
TEST_F(ShippedControlsTest, TheHelpPagesNameTheShippedKeys) {
  std::set<std::string> shipped, keyboard;
  for (const auto& [index, action] : KEY_BINDINGS::CommandOrder()) {
    if (action.find("Reserved") != std::string::npos) {
      shipped.insert(KEY_BINDINGS::GetCommandExtra(action.c_str()));
      keyboard.insert(KEY_BINDINGS::GetCommandExtra(action.c_str()));
      continue;
    }
    const KEY_MAP::SLOTS* slots = defaults_->FindBindingForAction(action.c_str());
    if (!slots) continue;
    for (uint16_t code : *slots) {
      if (code == 0) continue;
      const std::string chord = FormatKeyChord(code, false);
      shipped.insert(chord);
      if (chord.find("Button") == std::string::npos) keyboard.insert(chord);
    }
  }
  ASSERT_FALSE(keyboard.empty());
  const std::regex kbd("<KBD>([^<]*)</KBD>", std::regex::icase);
  int pages = 0;
  for (const auto& entry : fs::directory_iterator(kSourceRoot + "/data/html/corpnet")) {
    if (entry.path().extension() != ".html") continue;
    ++pages;
    const std::string page = ReadText(entry.path().string());
    std::set<std::string> named;
    for (std::sregex_iterator m(page.begin(), page.end(), kbd), end; m != end; ++m) named.insert((*m)[1].str());
    for (const std::string& key : named)
      EXPECT_TRUE(shipped.count(key)) << entry.path().filename() << " names " << key << ", which no action has";
    if (entry.path().filename() != "controls.html") continue;
    for (const std::string& key : keyboard) EXPECT_TRUE(named.count(key)) << "the controls page lacks " << key;
  }
  EXPECT_GE(pages, 2);
}

// T and Y act only inside the nerve center of a camp the player operates (the game's rule for
// them, SIMULATION::IsOperatingRegion): each sentence of the help pages and each row of the
// README's key table that tells of them says so.
TEST_F(ShippedControlsTest, TheTransiumKeysAreSaidToActInsideTheNerveCenter) {
  const std::regex space("\\s+");
  auto says_where = [&](const std::string& text) {
    return std::regex_replace(text, space, " ").find("nerve center") != std::string::npos;
  };
  std::vector<std::string> kbds;
  const std::string readme = ReadText(kSourceRoot + "/README.md");
  for (const char* action : {"SuckTransium", "UnSuckTransium"}) {
    const std::string key = FormatKeyChord(defaults_->FindCodeForAction(action), false);
    kbds.push_back("<KBD>" + key + "</KBD>");
    const std::string row = "| " + KEY_BINDINGS::GetCommandDescription(action) + " | `" + key + "` |";
    const size_t at = readme.find(row);
    ASSERT_NE(at, std::string::npos) << row;
    EXPECT_TRUE(says_where(readme.substr(at, readme.find('\n', at) - at))) << row;
  }
  // The pages' sentences and table rows.
  const std::regex pieces("\\.\\s|</TR>|<P>|<LI>", std::regex::icase);
  int told = 0;
  for (const char* folder : {"/data/html/corpnet", "/data/html/inventory"})
    for (const auto& entry : fs::directory_iterator(kSourceRoot + folder)) {
      if (entry.path().extension() != ".html") continue;
      const std::string page = ReadText(entry.path().string());
      for (std::sregex_token_iterator piece(page.begin(), page.end(), pieces, -1), end; piece != end; ++piece) {
        const std::string text = piece->str();
        const bool names_a_key = std::any_of(kbds.begin(), kbds.end(), [&](const std::string& k) {
          return text.find(k) != std::string::npos;
        });
        if (!names_a_key || text.find("transium") == std::string::npos) continue;
        ++told;
        EXPECT_TRUE(says_where(text)) << entry.path().filename() << ": " << text;
      }
    }
  EXPECT_GE(told, 4) << "the items, transium and controls pages tell of the keys";
}

}  // namespace

namespace {

// The player's key and message files of an earlier run, read at start-up into "custom" made from
// the shipped defaults. The game folder is a temporary one; the files lie one folder above it.
class UserKeyFilesTest : public ShippedControlsTest {
 protected:
  void SetUp() override {
    ShippedControlsTest::SetUp();
    fs::create_directories(folder_.Path("game"));
    ASSERT_TRUE(platform::set_working_directory(folder_.Path("game").c_str()));
    KV_EnsureCustomBindings();
    custom_ = FindKeyMap("custom");
    ASSERT_NE(custom_, nullptr);
  }
  // The key file sets the mouse's sign and sensitivity: they go back for the tests that follow.
  void TearDown() override {
    player_tuning = tuning_;
    ShippedControlsTest::TearDown();
  }

  // The key file as the controls page writes it: every listed action with its key, less the
  // ones `skip` names, and `changed` giving some actions other keys.
  std::string KeyFile(const std::map<std::string, std::string>& changed, const std::set<std::string>& skip) const {
    std::string text = "#### These are the User's Key Bindings ####\r\n";
    for (const auto& [index, action] : KEY_BINDINGS::CommandOrder()) {
      if (!IsRow(action) || skip.count(action)) continue;
      const auto change = changed.find(action);
      const std::string key = change != changed.end() ? change->second
                                                      : FormatKeyChord(defaults_->FindCodeForAction(action.c_str()), true);
      text += "bind add custom " + key + " " + action + "\r\n";
    }
    return text + "inverse_mouse\t1\r\nmouse_sensitivity\t20\r\n";
  }
  std::vector<uint16_t> Keys(const char* action) const {
    std::vector<uint16_t> keys;
    if (const KEY_MAP::SLOTS* slots = custom_->FindBindingForAction(action))
      for (uint16_t code : *slots)
        if (code) keys.push_back(code);
    return keys;
  }

  test_support::TempWorkingFolder folder_;
  KEY_MAP* custom_ = nullptr;
  const decltype(player_tuning) tuning_ = player_tuning;
};

TEST_F(UserKeyFilesTest, TheKeysThePlayerAcceptedComeBackExactly) {
  // The player moved F from AttackModeToggle to MoveForward: the arrow no longer moves forward and
  // AttackModeToggle has no key; the other actions keep theirs.
  folder_.Write("keysuser.tcl", KeyFile({{"MoveForward", "F"}}, {"AttackModeToggle"}));
  KV_ReadUserKeyBindings(interp_);
  EXPECT_EQ(Keys("MoveForward"), std::vector<uint16_t>{ParseKeyChord("F")});
  EXPECT_TRUE(Keys("AttackModeToggle").empty());
  EXPECT_EQ(Keys("Jump"), std::vector<uint16_t>{ParseKeyChord("Space")});
  EXPECT_EQ(custom_->LookupAction(ParseKeyChord("Up")), nullptr);
  EXPECT_STREQ(custom_->LookupAction(ParseKeyChord("[")), "PreviousMenu");  // written escaped
  // The mouse settings the file ends with.
  EXPECT_EQ(player_tuning.mouse_y_sign, 1);
  EXPECT_FLOAT_EQ(player_tuning.mouse_sensitivity, 20.0f);
}

// On a German keyboard the controls page writes the key of the "Ö" as that letter, escaped for
// Tcl ("\u00D6"); the file read back binds that key again, not the key of the letter's UTF-8 bytes.
TEST_F(UserKeyFilesTest, OnAGermanKeyboardAKeyNamedByAnAccentedLetterComesBack) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("setxkbmap"), "setxkbmap");
  test_support::Xvfb x;
  ASSERT_TRUE(x.Start());
  ASSERT_TRUE(x.SetKeyboardLayout("de"));
  ASSERT_TRUE(platform::read_display_keyboard_layout());
  folder_.Write("keysuser.tcl", "bind add custom \\u00D6 MoveForward\r\n");
  KV_ReadUserKeyBindings(interp_);
  EXPECT_EQ(Keys("MoveForward"), std::vector<uint16_t>{platform::VK_OEM_1});
  platform::use_us_keyboard_layout();
}

TEST_F(UserKeyFilesTest, ADamagedKeyFileLeavesTheKeysTheClientStartedWith) {
  folder_.Write("keysuser.tcl", KeyFile({{"MoveForward", "F"}}, {}) + "bind add custom {\r\n");
  KV_ReadUserKeyBindings(interp_);
  EXPECT_EQ(Keys("MoveForward"), std::vector<uint16_t>{ParseKeyChord("Up")});
  EXPECT_EQ(Keys("AttackModeToggle"), std::vector<uint16_t>{ParseKeyChord("F")});
}

TEST_F(UserKeyFilesTest, NoFilesLeaveTheDefaults) {
  KV_ReadUserKeyBindings(interp_);
  ReadScriptBindings(interp_);
  for (const std::string& action : Actions())
    EXPECT_EQ(custom_->FindCodeForAction(action.c_str()), defaults_->FindCodeForAction(action.c_str())) << action;
}

TEST_F(UserKeyFilesTest, BoundChatTextsComeBackAsWritten) {
  const uint16_t key = ParseKeyChord("Control-K");
  custom_->Bind(key, "SendBoundMessage", "gg {all} [exit]");
  WriteScriptBindings();
  custom_->Unbind(key);
  custom_->Bind(ParseKeyChord("Control-J"), "SendBoundMessage", "stale");
  ReadScriptBindings(interp_);
  EXPECT_STREQ(custom_->LookupBoundText(key), "gg {all} [exit]");
  EXPECT_EQ(custom_->LookupAction(ParseKeyChord("Control-J")), nullptr);
}

// On a German keyboard a chat text bound to Control and the key of the "Ö" is written with that
// key escaped for Tcl, as the key file writes it, and comes back on the same key.
TEST_F(UserKeyFilesTest, OnAGermanKeyboardABoundChatTextOnAnAccentedKeyComesBack) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("setxkbmap"), "setxkbmap");
  test_support::Xvfb x;
  ASSERT_TRUE(x.Start());
  ASSERT_TRUE(x.SetKeyboardLayout("de"));
  ASSERT_TRUE(platform::read_display_keyboard_layout());
  const uint16_t key = ParseKeyChord("Control-\xD6");
  ASSERT_EQ(key & 0xFF, platform::VK_OEM_1);
  custom_->Bind(key, "SendBoundMessage", "gut");
  WriteScriptBindings();
  custom_->Unbind(key);
  std::ifstream file(folder_.Path("scriptbind.tcl"), std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(written.find("bind add custom Control-\\u00D6 SendBoundMessage gut"), std::string::npos) << written;
  ReadScriptBindings(interp_);
  EXPECT_STREQ(custom_->LookupBoundText(key), "gut");
  platform::use_us_keyboard_layout();
}

}  // namespace

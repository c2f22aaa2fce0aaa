// Chord text: parsing the modifier words and key names, and formatting codes back.
#include "gui/key_chord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/keyboard_layout.h"
#include "platform/keys.h"
#include "shared_kernel/tcl_interp.h"
#include "support/keyboard_layouts.h"
#include "support/required_tool.h"
#include "support/xvfb.h"

namespace {

TEST(KeyChord, ParsingTexts) {
  struct Case {
    const char* text;
    uint16_t code;
  };
  const Case cases[] = {
      {"shift-a", 0x141},          {"S-A", 0x141},           {"Shift-abc", 0x141},  // the rest of a name is ignored
      {"a", 0x41},                 {"c-a", 0x241},           {"Control-PageUp", 0x221},
      {"Alt-F4", 0x473},           {"Up-Up", 0x8026},        {"u-LeftButton", 0x8001},
      {"Toggle-Shift-Z", 0x105A},  // toggle clears the Shift set by the word to its right
      {"Shift-Toggle-Z", 0x115A},  {"Toggle-Up-Z", 0x105A},  {"Any-Control-X", 0x4058},
      {"Hankaku-x", 0x858},        {"Shift-", 16},           {"escape", 27},
      {"Numpad-7", 0x67},          {"NUMPAD7", 0x67},        {"Numpad-Add", 0x6B},
      {"Numpad-Multiply", 0x6A},   {"Numpad-Subtract", 0x6D}, {"Numpad-Decimal", 0x6E},
      {"Numpad-Divide", 0x6F},     {"Numpad-Q", 0x51},       // not a keypad key: unchanged
      {"Control-Numpad-0", 0x260}, {"!", 0x131},             // a character that needs Shift
      {"Semicolon", 0xBA},         {"[", 0xDB},              {"]", 0xDD},
      {"\\", 0xDC},                {"/", 0xBF},              {"Accent", 0xC0},
      {"Shift-Equals", 0x1BB},     {"Bogus-W", 0x57},        // unknown words are ignored
      {"", 0},                     {"-", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseKeyChord(c.text), c.code) << c.text;
  EXPECT_EQ(ParseKeyChord(nullptr), 0);
}

TEST(KeyChord, FormattingCodes) {
  struct Case {
    uint16_t code;
    bool escape;
    const char* text;
  };
  const Case cases[] = {
      {0x8201, false, "Control-Up-LeftButton"},
      {0x4141, false, "Any-A"},  // an any code shows no modifiers
      {0x1000 | 0x26, false, "Toggle-Up"},
      {0x6B, false, "Numpad-Add"},
      {0x0F41, false, "Shift-Control-Alt-Hankaku-A"},
      {0x9141, false, "Shift-Up-Toggle-A"},
      {0x37, false, "7"},
      {0xBD, false, "Subtract"},
      {0xBA, false, "Semicolon"},
      {0xDB, false, "["},
      {0xDB, true, "\\["},
      {0xDD, true, "\\]"},
      {0xDC, true, "\\\\"},
      {0xDC, false, "\\"},
      {0x100, false, "Shift-"},  // no key
  };
  for (const Case& c : cases) EXPECT_STREQ(FormatKeyChord(c.code, c.escape), c.text) << std::hex << c.code;
}

TEST(KeyChord, EveryNamedKeyLetterAndDigitRoundTrips) {
  const int named[] = {1,   2,   3,   4,   8,   9,   12,  13,  16,  17,  18,  19,  20,  27,  32,  33,  34,  35,
                       36,  37,  38,  39,  40,  41,  43,  44,  45,  46,  47,  91,  92,  93,  96,  97,  98,  99,
                       100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 144, 145, 246, 247, 248, 249,
                       250, 251, 252, 253};
  std::vector<int> keys(std::begin(named), std::end(named));
  for (int f = 112; f <= 135; ++f) keys.push_back(f);
  for (int c = 'A'; c <= 'Z'; ++c) keys.push_back(c);
  for (int c = '0'; c <= '9'; ++c) keys.push_back(c);
  for (int c : {0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xDB, 0xDC, 0xDD, 0xDE}) keys.push_back(c);
  for (int key : keys)
    for (uint16_t bits : {0, 0x100, 0x8600, 0x1000}) {
      const uint16_t code = static_cast<uint16_t>(key | bits);
      for (bool escape : {false, true}) {
        const std::string text = FormatKeyChord(code, escape);
        // Escaped texts are Tcl words: the script reads "\[" as "[".
        std::string word;
        for (size_t i = 0; i < text.size(); ++i) {
          if (escape && text[i] == '\\' && i + 1 < text.size()) ++i;
          word += text[i];
        }
        EXPECT_EQ(ParseKeyChord(word.c_str()), code) << text;
      }
    }
}

// Chord texts on the keyboard layouts of a real X server (Xvfb, given its layout by setxkbmap):
// character keys are named as the layout has them, and every name reads back as its key, also
// escaped as a word of a Tcl script (read by a real interpreter, as the "bind" command reads it).
class LayoutChord : public ::testing::Test {
 protected:
  void SetUp() override {
    KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
    KORVAN_REQUIRE_TOOL(test_support::InPath("setxkbmap"), "setxkbmap");
    ASSERT_TRUE(x_.Start());
    interp_ = tcl::CreateInterp();
  }
  void TearDown() override {
    if (interp_) tcl::DeleteInterp(interp_);
    platform::use_us_keyboard_layout();
  }
  void Use(const char* layout) {
    ASSERT_TRUE(x_.SetKeyboardLayout(layout));
    ASSERT_TRUE(platform::read_display_keyboard_layout());
  }
  // The word a script holds, as the client's bytes: what "bind" hands to ParseKeyChord.
  std::string Word(const std::string& script_word) {
    EXPECT_EQ(tcl::Eval(interp_, ("return -level 0 " + script_word).c_str()), TCL_OK) << script_word;
    return tcl::WordBytes(tcl::GetResult(interp_));
  }
  // Every key of the layout, with and without modifiers, reads back from its text and from its
  // escaped text.
  void ExpectEveryKeyRoundTrips() {
    for (const platform::LayoutKey& key : platform::keyboard_layout().keys)
      for (uint16_t bits : {0, 0x100, 0x8600, 0x1000}) {
        const uint16_t code = static_cast<uint16_t>(key.vk | bits);
        const std::string text = FormatKeyChord(code, false), escaped = FormatKeyChord(code, true);
        EXPECT_EQ(ParseKeyChord(text.c_str()), code) << std::hex << code << " " << text;
        EXPECT_EQ(ParseKeyChord(Word(escaped).c_str()), code) << std::hex << code << " " << escaped;
      }
  }

  test_support::Xvfb x_;
  Tcl_Interp* interp_ = nullptr;
};

TEST_F(LayoutChord, GermanKeysAreNamedAsTheLayoutHasThem) {
  ASSERT_NO_FATAL_FAILURE(Use("de"));
  ASSERT_NO_FATAL_FAILURE(ExpectEveryKeyRoundTrips());
  const struct {
    uint16_t code;
    const char* text;
    const char* escaped;
  } names[] = {
      {0x5A, "Z", "Z"},                // the key labelled Z, where a US keyboard has Y
      {0xBA, "\xD6", "\\u00D6"},      // Ö
      {0xDD, "+", "+"},
      {0x1DC, "Shift-#", "Shift-\\#"},
      {0xC0, "^", "^"},                // a dead key: its accent
      {0xBB, "\xB4", "\\u00B4"},      // ´
      {0xE9, "\xDF", "\\u00DF"},      // ß
      {0xE2, "<", "<"},
      {0xBD, "Subtract", "Subtract"},  // "-" types alone on the key of the US layout's minus
      {0x638, "Control-Alt-8", "Control-Alt-8"},
  };
  for (const auto& n : names) {
    EXPECT_EQ(FormatKeyChord(n.code, false), std::string(n.text)) << std::hex << n.code;
    EXPECT_EQ(FormatKeyChord(n.code, true), std::string(n.escaped)) << std::hex << n.code;
  }
  // A character that needs AltGr names its key with Control and Alt, the two AltGr holds: "[" is
  // AltGr+8, not the digit 8.
  const struct {
    const char* text;
    uint16_t code;
  } parsed[] = {
      {"[", 0x638},      {"]", 0x639},     {"Semicolon", 0x1BC}, {"Accent", 0x1BB}, {"Equals", 0x130},
      {"/", 0x137},      {"z", 0x5A},      {"y", 0x59},          {"\xF6", 0xBA},    {"\xD6", 0xBA},
      {"Shift-\xD6", 0x1BA},
      // The keypad's keys type their characters alone: "/", which needs Shift on the main keys, too.
      {"Numpad-Divide", 0x6F}, {"Numpad-Multiply", 0x6A}, {"Numpad-Add", 0x6B}, {"Numpad-Subtract", 0x6D},
  };
  for (const auto& p : parsed) EXPECT_EQ(ParseKeyChord(p.text), p.code) << p.text;
}

TEST_F(LayoutChord, FrenchKeysAreNamedAsTheLayoutHasThem) {
  ASSERT_NO_FATAL_FAILURE(Use("fr"));
  ASSERT_NO_FATAL_FAILURE(ExpectEveryKeyRoundTrips());
  const struct {
    uint16_t code;
    const char* text;
  } names[] = {
      {0x31, "1"}, {0x41, "A"}, {0xDE, "\xD9"} /* Ù */, {0xBF, "!"}, {0xBD, ")"}, {0xDD, "$"}, {0xBA, "Semicolon"},
  };
  for (const auto& n : names) EXPECT_EQ(FormatKeyChord(n.code, false), std::string(n.text)) << std::hex << n.code;
  EXPECT_EQ(std::string(FormatKeyChord(0xDD, true)), "\\$");
  const struct {
    const char* text;
    uint16_t code;
  } parsed[] = {{"1", 0x31}, {"a", 0x41}, {"q", 0x51}, {"[", 0x635}, {"Semicolon", 0xBA}, {"\xF9", 0xDE}};
  for (const auto& p : parsed) EXPECT_EQ(ParseKeyChord(p.text), p.code) << p.text;
}

// On every layout of the list (each read from the X server, given it by setxkbmap), every key code
// alone and with Shift, and every key of the layout's main block with the other modifiers too, is
// named in a key file by printable ASCII alone and reads back, through a real interpreter, as that
// code: no raw byte in the file, no two keys on one name. A code no key of the layout has (a key of
// another layout, bound before the player switched) reads back as itself too.
TEST_F(LayoutChord, OnEveryLayoutEveryKeyReadsBackFromItsName) {
  for (const char* layout : test_support::XKeyboardLayouts()) {
    SCOPED_TRACE(layout);
    ASSERT_NO_FATAL_FAILURE(Use(layout));
    std::vector<uint16_t> codes;
    for (int key = 1; key <= 0xFF; ++key)
      for (uint16_t bits : {0, 0x100}) codes.push_back(static_cast<uint16_t>(key | bits));
    for (const platform::LayoutKey& key : platform::keyboard_layout().keys)
      for (uint16_t bits : {0x200, 0x400, 0x600, 0x700, 0x8100, 0x1000}) codes.push_back(static_cast<uint16_t>(key.vk | bits));
    int failed = 0;
    for (const uint16_t code : codes) {
      const std::string text = FormatKeyChord(code, false), escaped = FormatKeyChord(code, true);
      const bool printable =
          std::all_of(escaped.begin(), escaped.end(), [](char c) { return c > 0x20 && c < 0x7F; });
      const bool back = ParseKeyChord(text.c_str()) == code && ParseKeyChord(Word(escaped).c_str()) == code;
      EXPECT_TRUE(printable && back) << std::hex << code << " " << text << " " << escaped;
      failed += !(printable && back);
      if (failed > 5) break;
    }
    // No name but a digit's is a digit key 1 to 9 alone (or with Control), which the game screen
    // keeps: not the name of a character, nor one of the names the key table reads as characters.
    std::vector<std::string> names = {"Multiply", "Add", "Subtract", "Decimal", "Divide", "Semicolon",
                                      "Apostrophe", "Equals", "Accent", "Comma"};
    for (int c = 0x21; c < 0x100; ++c)
      if (c != '-' && !(c >= '1' && c <= '9')) names.emplace_back(1, static_cast<char>(c));
    for (const std::string& name : names) {
      const uint16_t code = ParseKeyChord(name.c_str());
      EXPECT_FALSE((code & 0xFF) >= '1' && (code & 0xFF) <= '9' && (code & 0x0F00) == 0)
          << name << " is the digit key " << FormatKeyChord(code, false);
    }
  }
}

// The names of the keys a US keyboard has in other places or not at all, on the layouts the
// players met them on: the key beside the left Shift on the US layout (X's own US map types "<"
// there); the Russian keys, which type Cyrillic letters (a US character the layout types elsewhere
// names the key that types it, and one it types nowhere the key at its US place); the Bulgarian
// keys, whose US Q types "," (the letter names the key the comma's US place left). Values worked
// out from the layouts' key caps.
TEST_F(LayoutChord, KeysOfOtherAlphabetsAreNamedByTheirUsPlaces) {
  using namespace platform;
  const struct {
    const char* layout;
    uint16_t code;
    const char* text;
    const char* escaped;
  } names[] = {
      {"us", VK_OEM_102, "<", "<"},
      {"us", 0x100 | VK_OEM_COMMA, "Shift-Comma", "Shift-Comma"},
      {"ru", VK_OEM_1, "US-Semicolon", "US-Semicolon"},    // Ж
      {"ru", 0x100 | VK_OEM_COMMA, "Shift-US-Comma", "Shift-US-Comma"},  // Б
      {"ru", VK_OEM_4, "[", "\\["},                      // Х: no key types "["
      {"ru", VK_OEM_3, "Accent", "Accent"},                // Ё
      {"ru", VK_OEM_PERIOD, "Decimal", "Decimal"},         // the key that types "."
      {"ru", 'Q', "Q", "Q"},                               // Й
      {"ru", 0xE9, "Code-233", "Code-233"},                // no key of the layout
      {"bg", VK_OEM_COMMA, "Comma", "Comma"},              // at the US Q
      {"bg", 'Q', "US-Comma", "US-Comma"},                 // at the US comma
      {"de", 0xE9, "\xDF", "\\u00DF"},                  // ß, as before
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.layout);
    ASSERT_NO_FATAL_FAILURE(Use(n.layout));
    EXPECT_EQ(FormatKeyChord(n.code, false), std::string(n.text)) << std::hex << n.code;
    EXPECT_EQ(FormatKeyChord(n.code, true), std::string(n.escaped)) << std::hex << n.code;
  }
  const struct {
    const char* layout;
    const char* text;
    uint16_t code;
  } parsed[] = {
      {"us", "<", VK_OEM_102}, {"us", ">", 0x100 | VK_OEM_PERIOD},
      {"ru", "Semicolon", 0x100 | '4'},  // the Russian semicolon is Shift and 4
      {"ru", "US-Semicolon", VK_OEM_1}, {"ru", "[", VK_OEM_4}, {"ru", "]", VK_OEM_6}, {"ru", "Apostrophe", VK_OEM_7},
      {"ru", "q", 'Q'}, {"ru", "/", VK_OEM_2},  // the key beside the left Shift types "/"
      {"ru", "\xD6", 0},                         // Ö: no key, and no US key either
      {"ru", "Shift-\xD6", 0}, {"ru", "Code-233", 0xE9}, {"ru", "Code-0", 0}, {"ru", "Code-256", 0},
      {"bg", "q", 'Q'}, {"bg", "US-q", VK_OEM_COMMA}, {"bg", "US-Comma", 'Q'}, {"bg", "Comma", VK_OEM_COMMA},
      // The keypad's keys by their characters, where the main keys' digits type them (French).
      {"fr", "Numpad-Subtract", 0x6D}, {"fr", "Numpad-7", 0x67}, {"fr", "Numpad-Decimal", 0x6E},
      // A character no key types, whose US place's key types a US character of its own, goes on
      // to that character's US place: the Bulgarian "]" to the key at the US ";", the Ukrainian
      // and Hebrew backquotes to the keys at the US apostrophe and semicolon.
      {"bg", "]", VK_OEM_6}, {"bg", "US-Semicolon", VK_OEM_6}, {"bg", "Semicolon", VK_OEM_1},
      {"ua", "Accent", VK_OEM_3}, {"ua", "US-Apostrophe", VK_OEM_3}, {"ua", "Apostrophe", VK_OEM_7},
      {"ua", "[", 0x639}, {"ua", "]", 0x630},  // AltGr and 9, AltGr and 0
      {"il", "Accent", VK_OEM_3}, {"il", "Semicolon", VK_OEM_1},
  };
  for (const auto& p : parsed) {
    SCOPED_TRACE(p.layout);
    ASSERT_NO_FATAL_FAILURE(Use(p.layout));
    EXPECT_EQ(ParseKeyChord(p.text), p.code) << p.text;
  }
}

// The digit keys 1 to 9 alone are the game screen's: a character a layout types alone on one of
// them names the key that stands for it, the key at its US place (the French apostrophe the key
// of the ù, the French minus the key of the ")", the Kazakh comma and full stop the keys of two
// Cyrillic letters at the US comma and full stop, which those names now name); with Shift a digit
// key is any other key.
TEST_F(LayoutChord, ACharacterTypedOnADigitKeyNamesTheKeyAtItsUsPlace) {
  using namespace platform;
  const struct {
    const char* layout;
    const char* text;
    uint16_t code;
    const char* shown;
  } cases[] = {
      {"fr", "Apostrophe", VK_OEM_7, "\xD9"}, {"fr", "Subtract", VK_OEM_MINUS, ")"},
      {"fr", "Control-Apostrophe", 0x200 | VK_OEM_7, "Control-\xD9"}, {"fr", "4", '4', "4"},
      {"fr", "Shift-4", 0x134, "Shift-4"},
      {"be", "Apostrophe", VK_OEM_7, nullptr}, {"kz", "Comma", VK_OEM_COMMA, "Comma"},
      {"kz", "Decimal", VK_OEM_PERIOD, "Decimal"}, {"kz", "Semicolon", 0x136, "Shift-6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + c.text);
    ASSERT_NO_FATAL_FAILURE(Use(c.layout));
    EXPECT_EQ(ParseKeyChord(c.text), c.code);
    if (c.shown) EXPECT_EQ(std::string(FormatKeyChord(c.code, false)), c.shown);
  }
}

// A keyboard of two groups (the US and the Russian layouts, either first) names every key by its
// US group whichever group is locked: each code has the same name on both groups and reads back
// from it, so that a key bound on one group, or a file written there, is the same key on the other
// and after a restart on either. On "us,ru" the names are those of the US layout alone (X's "ru,us"
// gives the key beside the left Shift the Russian "/" on both groups).
TEST_F(LayoutChord, OnAKeyboardOfTwoGroupsEveryKeyHasOneNameOnEitherGroup) {
  std::vector<uint16_t> codes;
  for (int key = 1; key <= 0xFF; ++key)
    for (uint16_t bits : {0, 0x100, 0x600}) codes.push_back(static_cast<uint16_t>(key | bits));
  auto names = [&] {
    std::vector<std::string> escaped;
    for (const uint16_t code : codes) escaped.push_back(FormatKeyChord(code, true));
    return escaped;
  };
  ASSERT_NO_FATAL_FAILURE(Use("us"));
  const std::vector<std::string> us = names();
  for (const char* keyboard : {"us,ru", "ru,us"}) {
    ASSERT_TRUE(x_.SetKeyboardLayout(keyboard));
    std::vector<std::vector<std::string>> by_group;
    for (const unsigned group : {0u, 1u}) {
      SCOPED_TRACE(std::string(keyboard) + " group " + std::to_string(group));
      ASSERT_TRUE(x_.LockKeyboardGroup(group));
      ASSERT_TRUE(platform::read_display_keyboard_layout());
      by_group.push_back(names());
      int failed = 0;
      for (size_t i = 0; i < codes.size() && failed < 5; ++i) {
        const bool back = ParseKeyChord(Word(by_group.back()[i]).c_str()) == codes[i];
        EXPECT_TRUE(back) << std::hex << codes[i] << " " << by_group.back()[i];
        failed += !back;
      }
      EXPECT_EQ(ParseKeyChord("Comma"), platform::VK_OEM_COMMA);
      EXPECT_EQ(ParseKeyChord("Semicolon"), platform::VK_OEM_1);
      EXPECT_EQ(ParseKeyChord("Q"), 'Q');
      if (std::string(keyboard) == "us,ru") {
        EXPECT_EQ(by_group.back(), us);
        EXPECT_EQ(ParseKeyChord("<"), platform::VK_OEM_102);
      }
    }
    EXPECT_EQ(by_group[0], by_group[1]) << keyboard;
  }
  ASSERT_TRUE(x_.LockKeyboardGroup(0));
}

// On a keyboard without the key beside the left Shift (X's 104-key model) "<" is Shift and comma
// and the key's code, which the keyboard cannot give, is written by its number.
TEST_F(LayoutChord, OnA104KeyKeyboardNoNameStandsForTheMissingKey) {
  ASSERT_TRUE(x_.SetKeyboardLayout("us", "pc104"));
  ASSERT_TRUE(platform::read_display_keyboard_layout());
  EXPECT_EQ(ParseKeyChord("<"), 0x100 | platform::VK_OEM_COMMA);
  EXPECT_EQ(ParseKeyChord(">"), 0x100 | platform::VK_OEM_PERIOD);
  EXPECT_EQ(ParseKeyChord("US-<"), 0);
  EXPECT_EQ(std::string(FormatKeyChord(platform::VK_OEM_102, false)), "Code-226");
  EXPECT_EQ(ParseKeyChord("Code-226"), platform::VK_OEM_102);
  ASSERT_NO_FATAL_FAILURE(ExpectEveryKeyRoundTrips());
}

TEST(KeyChord, TheBufferIsSharedBetweenCalls) {
  const char* first = FormatKeyChord(0x41, false);
  const std::string copy = first;
  FormatKeyChord(0x26, false);
  EXPECT_EQ(copy, "A");
  EXPECT_STREQ(first, "Up");  // callers copy the text at once
}

}  // namespace

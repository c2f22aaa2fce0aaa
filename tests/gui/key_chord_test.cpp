// Chord text: parsing the modifier words and key names, and formatting codes back.
#include "gui/key_chord.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(KeyChord, TheBufferIsSharedBetweenCalls) {
  const char* first = FormatKeyChord(0x41, false);
  const std::string copy = first;
  FormatKeyChord(0x26, false);
  EXPECT_EQ(copy, "A");
  EXPECT_STREQ(first, "Up");  // callers copy the text at once
}

}  // namespace

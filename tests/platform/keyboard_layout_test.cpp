// The keyboard layout read from a real X server's XKB keymap (Xvfb, given its layout by setxkbmap):
// the virtual keys of the keys, the characters they type (AltGr, Caps Lock, dead keys) and the keys
// that type a character. The expected values are the layouts' printed key caps: a German key
// labelled Z sits where a US keyboard has Y, and so on.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/keyboard_layout.h"
#include "platform/keys.h"
#include "platform/messages.h"
#include "platform/sdl_game_window.h"
#include "platform/window.h"
#include "support/required_tool.h"
#include "support/xvfb.h"

// A namespace of its own: the unity build compiles this file with the window tests.
namespace keyboard_layout_test {

using namespace platform;

constexpr uint8_t kAltGr[] = {VK_CONTROL, VK_MENU};

struct Typing {
  std::vector<uint8_t> held;  // keys down besides the one pressed
  bool caps;
  unsigned vk;
  std::string expected;  // the characters
  bool dead = false;     // a dead key: `expected` is its accent
};

// The key state with the keys held (Num Lock on).
void Hold(uint8_t state[256], const std::vector<uint8_t>& held, bool caps) {
  for (int i = 0; i < 256; ++i) state[i] = 0;
  for (uint8_t k : held) state[k] = 0x80;
  state[VK_CAPITAL] = caps ? 1 : 0;
  state[VK_NUMLOCK] = 1;
}

void ExpectTyping(const std::vector<Typing>& cases) {
  for (const Typing& c : cases) {
    uint8_t state[256];
    Hold(state, c.held, c.caps);
    char out[2] = {0, 0};
    const int n = translate_key_to_ascii(c.vk, 0, state, out);
    if (c.dead) {
      EXPECT_EQ(n, -1) << "vk " << std::hex << c.vk;
      EXPECT_EQ(std::string(out, 1), c.expected) << "vk " << std::hex << c.vk;
    } else {
      EXPECT_EQ(std::string(out, static_cast<size_t>(n > 0 ? n : 0)), c.expected) << "vk " << std::hex << c.vk;
    }
  }
}

// Keys pressed one after the other as typing presses them (each with its own held keys): what
// each press types, a dead key's press as "-".
struct Press {
  std::vector<uint8_t> held;
  unsigned vk;
  bool repeat = false;  // the keyboard's auto-repeat of the key held down
};
std::vector<std::string> TypeKeys(const std::vector<Press>& presses) {
  std::vector<std::string> typed;
  for (const auto& [held, vk, repeat] : presses) {
    uint8_t state[256];
    Hold(state, held, false);
    char out[2] = {0, 0};
    const int n = type_key(vk, 0, state, out, repeat);
    typed.push_back(n < 0 ? "-" : std::string(out, static_cast<size_t>(n)));
  }
  return typed;
}

uint8_t VirtualKeyOf(SDL_Scancode scancode) {
  SdlKey key{};
  return key_for_sdl_scancode(scancode, key) ? key.vk : 0;
}

class DisplayLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
    KORVAN_REQUIRE_TOOL(test_support::InPath("setxkbmap"), "setxkbmap");
    ASSERT_TRUE(x_.Start());
  }
  void TearDown() override {
    release_all_keys();
    use_us_keyboard_layout();
  }
  // The server's keyboard given the layout, and the layout read from it.
  void Use(const char* layout) {
    ASSERT_TRUE(x_.SetKeyboardLayout(layout));
    ASSERT_TRUE(read_display_keyboard_layout());
  }

  test_support::Xvfb x_;
};

// Everything the keyboard answers, for one layout: each key's characters under every combination
// of Shift, Control, Alt and Caps Lock, the key of every character, the key of every SDL scan code.
std::vector<int> Answers() {
  std::vector<int> answers;
  for (unsigned vk = 0; vk < 256; ++vk)
    for (int held = 0; held < 16; ++held) {
      std::vector<uint8_t> keys;
      if (held & 1) keys.push_back(VK_SHIFT);
      if (held & 2) keys.push_back(VK_CONTROL);
      if (held & 4) keys.push_back(VK_MENU);
      uint8_t state[256];
      Hold(state, keys, (held & 8) != 0);
      char out[2] = {0, 0};
      answers.push_back(translate_key_to_ascii(vk, 0, state, out));
      answers.push_back(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
    }
  for (int c = 0; c < 256; ++c) answers.push_back(key_for_character(static_cast<char>(c)));
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) answers.push_back(VirtualKeyOf(static_cast<SDL_Scancode>(sc)));
  return answers;
}

// On a display with the US layout every key answers as it does without a display: nothing a US
// player types or binds changes.
TEST_F(DisplayLayout, TheUsLayoutOfADisplayAnswersAsTheBuiltInOne) {
  const std::vector<int> built_in = Answers();
  ASSERT_NO_FATAL_FAILURE(Use("us"));
  EXPECT_FALSE(keyboard_layout().altgr);
  EXPECT_EQ(Answers(), built_in);
}

TEST_F(DisplayLayout, GermanKeysTypeWhatTheirCapsShow) {
  ASSERT_NO_FATAL_FAILURE(Use("de"));
  EXPECT_TRUE(keyboard_layout().altgr);
  // The keys' codes: Z and Y change places, the digits stay, each punctuation key that types a US
  // punctuation character alone has that character's key, the others the US key of their place,
  // and the sharp s, whose place's key the minus took, a code of its own.
  const struct {
    SDL_Scancode place;
    uint8_t vk;
  } places[] = {
      {SDL_SCANCODE_Y, 'Z'},          {SDL_SCANCODE_Z, 'Y'},           {SDL_SCANCODE_Q, 'Q'},
      {SDL_SCANCODE_1, '1'},          {SDL_SCANCODE_SLASH, VK_OEM_MINUS}, {SDL_SCANCODE_COMMA, VK_OEM_COMMA},
      {SDL_SCANCODE_SEMICOLON, VK_OEM_1}, {SDL_SCANCODE_APOSTROPHE, VK_OEM_7}, {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
      {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6}, {SDL_SCANCODE_GRAVE, VK_OEM_3}, {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
      {SDL_SCANCODE_BACKSLASH, VK_OEM_5}, {SDL_SCANCODE_NONUSBACKSLASH, 0xE2}, {SDL_SCANCODE_MINUS, 0xE9},
      {SDL_SCANCODE_UP, VK_UP},
  };
  for (const auto& p : places) EXPECT_EQ(VirtualKeyOf(p.place), p.vk) << SDL_GetScancodeName(p.place);

  const std::vector<uint8_t> shift = {VK_SHIFT}, altgr(std::begin(kAltGr), std::end(kAltGr));
  ExpectTyping({
      {{}, false, 'Z', "z"},
      {{}, false, 'Y', "y"},
      {{}, false, VK_OEM_1, "\xF6"},           // ö
      {shift, false, VK_OEM_1, "\xD6"},        // Ö
      {{}, true, VK_OEM_1, "\xD6"},            // Caps Lock
      {{}, false, VK_OEM_7, "\xE4"},           // ä
      {{}, false, VK_OEM_4, "\xFC"},           // ü
      {{}, false, 0xE9, "\xDF"},               // ß
      {{}, true, 0xE9, "\xDF"},                // Caps Lock leaves it (its capital is no Latin-1 letter)
      {shift, false, 0xE9, "?"},
      {{}, false, VK_OEM_6, "+"},
      {shift, false, VK_OEM_6, "*"},
      {{}, false, VK_OEM_5, "#"},
      {shift, false, '3', "\xA7"},             // §
      {shift, false, '7', "/"},
      {{}, false, 0xE2, "<"},
      {shift, false, 0xE2, ">"},
      {altgr, false, 'Q', "@"},
      {altgr, false, '7', "{"},
      {altgr, false, '8', "["},
      {altgr, false, 0xE9, "\\"},
      {altgr, false, 0xE2, "|"},
      {altgr, false, VK_OEM_6, "~"},
      {altgr, false, 'E', ""},                 // the euro sign is no Latin-1 character
      {altgr, false, VK_RETURN, ""},
      {{VK_CONTROL}, false, 'Z', "\x1a"},       // Control and a letter: its control character
      {{VK_CONTROL}, false, VK_OEM_4, ""},
      {{VK_MENU}, false, 'Z', "z"},
      {{}, false, VK_DECIMAL, ","},            // the keypad's decimal key
      {{}, false, VK_OEM_3, "^", true},        // dead keys
      {{}, false, VK_OEM_PLUS, "\xB4", true},  // ´
      {shift, false, VK_OEM_PLUS, "`", true},
  });

  // Dead keys wait for the next key: a letter they go on becomes one character, a space types the
  // accent alone, any other character follows the accent, and a key without a character (Shift)
  // leaves the accent waiting.
  EXPECT_EQ(TypeKeys({{{}, VK_OEM_PLUS}, {{}, 'E'}}), (std::vector<std::string>{"-", "\xE9"}));  // é
  EXPECT_EQ(TypeKeys({{shift, VK_OEM_PLUS}, {{}, 'A'}}), (std::vector<std::string>{"-", "\xE0"}));  // à
  EXPECT_EQ(TypeKeys({{{}, VK_OEM_3}, {shift, VK_SHIFT}, {shift, 'O'}}), (std::vector<std::string>{"-", "", "\xD4"}));
  EXPECT_EQ(TypeKeys({{{}, VK_OEM_3}, {{}, VK_SPACE}}), (std::vector<std::string>{"-", "^"}));
  EXPECT_EQ(TypeKeys({{{}, VK_OEM_3}, {{}, 'X'}}), (std::vector<std::string>{"-", "^x"}));
  EXPECT_EQ(TypeKeys({{{}, VK_OEM_3}, {{}, VK_OEM_3}}), (std::vector<std::string>{"-", "^^"}));
  // A dead key held down waits once, however often it repeats; the next key takes its accent.
  EXPECT_EQ(TypeKeys({{{}, VK_OEM_3}, {{}, VK_OEM_3, true}, {{}, VK_OEM_3, true}, {{}, 'A'}}),
            (std::vector<std::string>{"-", "-", "-", "\xE2"}));
  // Return, Tab, Escape and Backspace after a dead key drop its accent and act alone: the Return
  // that commits a key on the controls page, or sends the chat line, is the one pressed.
  for (const unsigned control : {VK_RETURN, VK_TAB, VK_ESCAPE, VK_BACK})
    EXPECT_EQ(TypeKeys({{{}, VK_OEM_3}, {{}, control}, {{}, 'A'}}).back(), "a") << control;
  EXPECT_EQ(TypeKeys({{{}, VK_OEM_3}, {{}, VK_RETURN}})[1], "\r");
  EXPECT_EQ(TypeKeys({{{}, 'Q'}}), std::vector<std::string>{"q"});
  // A dead key's accent is dropped when the window loses the keyboard.
  TypeKeys({{{}, VK_OEM_3}});
  release_all_keys();
  EXPECT_EQ(TypeKeys({{{}, 'A'}}), std::vector<std::string>{"a"});

  // The keys of characters: alone, with Shift (0x100), with AltGr (0x600).
  const struct {
    char c;
    uint16_t key;
  } keys[] = {
      {'z', 'Z'},          {'y', 'Y'},           {'Z', 0x100 | 'Z'},    {'@', 0x600 | 'Q'},     {'\xF6', VK_OEM_1},
      {'\xD6', 0x100 | VK_OEM_1}, {'<', 0xE2},   {'>', 0x1E2},          {'|', 0x6E2},           {'[', 0x600 | '8'},
      {'1', '1'},          {'!', 0x100 | '1'},   {'-', VK_OEM_MINUS},   {'^', VK_OEM_3},        {'`', 0x100 | VK_OEM_PLUS},
      {'#', VK_OEM_5},     {'+', VK_OEM_6},      {'*', 0x100 | VK_OEM_6}, {'=', 0x100 | '0'},  {'\xDF', 0xE9},
      {'\xE9', 0xFFFF},  // é: a dead key and a letter, no one key
  };
  for (const auto& k : keys) EXPECT_EQ(key_for_character(k.c), k.key) << k.c;
}

TEST_F(DisplayLayout, FrenchKeysTypeWhatTheirCapsShow) {
  ASSERT_NO_FATAL_FAILURE(Use("fr"));
  const struct {
    SDL_Scancode place;
    uint8_t vk;
  } places[] = {
      {SDL_SCANCODE_Q, 'A'},       {SDL_SCANCODE_A, 'Q'},         {SDL_SCANCODE_W, 'Z'},
      {SDL_SCANCODE_Z, 'W'},       {SDL_SCANCODE_SEMICOLON, 'M'}, {SDL_SCANCODE_M, VK_OEM_COMMA},
      {SDL_SCANCODE_COMMA, VK_OEM_1}, {SDL_SCANCODE_2, '2'},      {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
      {SDL_SCANCODE_EQUALS, VK_OEM_PLUS}, {SDL_SCANCODE_SLASH, VK_OEM_2},
  };
  for (const auto& p : places) EXPECT_EQ(VirtualKeyOf(p.place), p.vk) << SDL_GetScancodeName(p.place);

  const std::vector<uint8_t> shift = {VK_SHIFT}, altgr(std::begin(kAltGr), std::end(kAltGr));
  ExpectTyping({
      {{}, false, '1', "&"},
      {shift, false, '1', "1"},
      {{}, false, '2', "\xE9"},             // é
      {{}, false, '7', "\xE8"},             // è
      {{}, false, '0', "\xE0"},             // à
      {{VK_CONTROL}, false, '1', ""},        // no character: the key path gives the digit
      {altgr, false, '0', "@"},
      {{}, false, 'A', "a"},
      {{}, true, 'A', "A"},
      {{}, false, VK_OEM_7, "\xF9"},        // ù
      {{}, false, VK_OEM_3, "\xB2"},        // ²
      {{}, false, VK_OEM_2, "!"},
      {{}, false, VK_OEM_4, "^", true},
      {shift, false, VK_OEM_4, "\xA8", true},  // ¨
  });
  EXPECT_EQ(TypeKeys({{{}, VK_OEM_4}, {{}, 'E'}}), (std::vector<std::string>{"-", "\xEA"}));        // ê
  EXPECT_EQ(TypeKeys({{shift, VK_OEM_4}, {{}, 'I'}}), (std::vector<std::string>{"-", "\xEF"}));     // ï
  EXPECT_EQ(TypeKeys({{{}, VK_OEM_4}, {shift, 'A'}}), (std::vector<std::string>{"-", "\xC2"}));     // Â

  const struct {
    char c;
    uint16_t key;
  } keys[] = {
      {'a', 'A'}, {'q', 'Q'}, {'m', 'M'}, {'1', '1'}, {'&', '1'}, {'@', 0x600 | '0'}, {'\xE9', '2'},
      {',', VK_OEM_COMMA}, {';', VK_OEM_1}, {'.', 0x100 | VK_OEM_1}, {'!', VK_OEM_2}, {'^', VK_OEM_4},
  };
  for (const auto& k : keys) EXPECT_EQ(key_for_character(k.c), k.key) << k.c;
}

// A layout of another alphabet: its letters are no Latin-1 characters, so its keys keep the codes
// of their US places, and a Latin letter, which no key types, is named by the key of that code.
TEST_F(DisplayLayout, TheKeysOfAnotherAlphabetKeepTheirUsCodes) {
  ASSERT_NO_FATAL_FAILURE(Use("ru"));
  EXPECT_EQ(VirtualKeyOf(SDL_SCANCODE_Q), 'Q');
  EXPECT_EQ(VirtualKeyOf(SDL_SCANCODE_SEMICOLON), VK_OEM_1);
  ExpectTyping({{{}, false, 'Q', ""}, {{VK_CONTROL}, false, 'Q', "\x11"}, {{}, false, '1', "1"}});
  EXPECT_EQ(key_for_character('q'), 'Q');
  EXPECT_EQ(key_for_character('Q'), 0x100 | 'Q');
  // "[", which no key types, is the key at its US place; the key beside the left Shift types "/".
  EXPECT_EQ(key_for_character('['), VK_OEM_4);
  EXPECT_EQ(VirtualKeyOf(SDL_SCANCODE_NONUSBACKSLASH), VK_OEM_2);
  // On a Bulgarian keyboard the key at the US Q types ",": it has the comma's key, and the key at
  // the US comma, which types a Cyrillic letter, takes the Q's, so that the letter Q is a key.
  ASSERT_NO_FATAL_FAILURE(Use("bg"));
  EXPECT_EQ(VirtualKeyOf(SDL_SCANCODE_Q), VK_OEM_COMMA);
  EXPECT_EQ(VirtualKeyOf(SDL_SCANCODE_COMMA), 'Q');
  EXPECT_EQ(key_for_character('q'), 'Q');
}

// What names the keys: the key of every character and the virtual key of every SDL scan code.
std::vector<int> Names() {
  std::vector<int> names;
  for (int c = 0; c < 256; ++c) names.push_back(key_for_character(static_cast<char>(c)));
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) names.push_back(VirtualKeyOf(static_cast<SDL_Scancode>(sc)));
  return names;
}

// A keyboard of two groups names its keys by one of them whichever is locked when it is read: the
// first whose keys type the Latin letters (the US group of "us,ru" and of "ru,us", the German one of
// "ru,de"), else the first ("gr,ru"). Every key's code and every character's key are the same on
// both groups, and those of that group read alone; what the keys type follows the locked group.
// (X's "ru,us" gives the key beside the left Shift the Russian group's "/" alone, also on the US
// group: there "<" and ">" are Shift and comma, and Shift and full stop.)
TEST_F(DisplayLayout, AKeyboardOfTwoGroupsNamesItsKeysByOneGroupWhicheverIsLocked) {
  const struct {
    const char* keyboard;
    const char* naming;
    unsigned naming_group;
    std::string elsewhere;  // characters whose keys differ from the naming layout's alone
  } keyboards[] = {{"us,ru", "us", 0, ""}, {"ru,us", "us", 1, "<>"}, {"ru,de", "de", 1, ""}, {"gr,ru", "gr", 0, ""}};
  for (const auto& k : keyboards) {
    SCOPED_TRACE(k.keyboard);
    ASSERT_NO_FATAL_FAILURE(Use(k.naming));
    std::vector<int> alone = Names();
    for (const char c : k.elsewhere) alone[static_cast<unsigned char>(c)] = -1;
    ASSERT_TRUE(x_.SetKeyboardLayout(k.keyboard));
    std::vector<std::vector<int>> by_group;
    for (const unsigned group : {0u, 1u}) {
      SCOPED_TRACE(group);
      ASSERT_TRUE(x_.LockKeyboardGroup(group));
      ASSERT_TRUE(read_display_keyboard_layout());
      EXPECT_EQ(keyboard_layout().group, group);
      EXPECT_EQ(key_naming_layout().group, k.naming_group);
      by_group.push_back(Names());
      std::vector<int> names = by_group.back();
      for (const char c : k.elsewhere) names[static_cast<unsigned char>(c)] = -1;
      EXPECT_EQ(names, alone);
    }
    EXPECT_EQ(by_group[0], by_group[1]);
  }
  // On "us,ru" the keys type what the locked group has on them, keeping their US codes: the comma
  // key the Cyrillic be (no ISO 8859-1 character) on the Russian group, the key beside the left
  // Shift "/" there.
  ASSERT_TRUE(x_.SetKeyboardLayout("us,ru"));
  for (const unsigned group : {0u, 1u}) {
    SCOPED_TRACE(group);
    ASSERT_TRUE(x_.LockKeyboardGroup(group));
    ASSERT_TRUE(read_display_keyboard_layout());
    const bool russian = group == 1;
    ExpectTyping({{{}, false, VK_OEM_COMMA, russian ? "" : ","},
                  {{}, false, VK_OEM_102, russian ? "/" : "<"},
                  {{}, false, 'Q', russian ? "" : "q"},
                  {{VK_CONTROL}, false, 'Q', "\x11"},
                  {{}, false, VK_OEM_PERIOD, russian ? "" : "."}});
    EXPECT_EQ(VirtualKeyOf(SDL_SCANCODE_NONUSBACKSLASH), VK_OEM_102);
  }
  // Read for another group than the locked one, as the game window reads it when a key comes in
  // that group: the characters are that group's, the names stay.
  ASSERT_TRUE(x_.LockKeyboardGroup(0));
  ASSERT_TRUE(read_display_keyboard_layout(1));
  EXPECT_EQ(keyboard_layout().group, 1u);
  ExpectTyping({{{}, false, VK_OEM_102, "/"}});
  EXPECT_EQ(key_for_character('/'), VK_OEM_2);
  ASSERT_TRUE(x_.LockKeyboardGroup(0));
}

// A character no key types is the key at its US place, unless that key types alone a character a
// US keyboard types alone, which names it: then the key at that character's US place, and so on.
// The keys are given by their places (SDL scan codes, a US keyboard's caps), as a player finds
// them; values worked out from the layouts' key caps.
TEST_F(DisplayLayout, ACharacterNoKeyTypesIsTheKeyAtItsUsPlaceOrWhereItsCharacterWent) {
  const struct {
    const char* layout;
    char c;
    SDL_Scancode place;
    uint16_t shift;
  } cases[] = {
      {"ru", '[', SDL_SCANCODE_LEFTBRACKET, 0},
      {"ru", 'q', SDL_SCANCODE_Q, 0},
      {"ru", '`', SDL_SCANCODE_GRAVE, 0},
      // Bulgarian: the key at the US "]" types ";", the one at the US Q types ",".
      {"bg", ']', SDL_SCANCODE_SEMICOLON, 0},
      {"bg", 'q', SDL_SCANCODE_COMMA, 0},
      {"bg", 'Q', SDL_SCANCODE_COMMA, 0x100},
      {"bg", '[', SDL_SCANCODE_LEFTBRACKET, 0},
      // Ukrainian: the key at the US backquote types the apostrophe.
      {"ua", '`', SDL_SCANCODE_APOSTROPHE, 0},
      // Hebrew: the key at the US backquote types ";", the one at the US apostrophe ",".
      {"il", '`', SDL_SCANCODE_SEMICOLON, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + c.c);
    ASSERT_NO_FATAL_FAILURE(Use(c.layout));
    const uint8_t vk = VirtualKeyOf(c.place);
    ASSERT_NE(vk, 0);
    EXPECT_EQ(key_for_character(c.c), c.shift | vk);
    EXPECT_EQ(key_standing_for(c.c), c.shift | vk);
  }
  // The key at a character's US place, as "US-" reads it, goes nowhere else.
  ASSERT_NO_FATAL_FAILURE(Use("bg"));
  EXPECT_EQ(key_at_us_place(']'), VirtualKeyOf(SDL_SCANCODE_RIGHTBRACKET));
  EXPECT_EQ(key_for_character(';'), VirtualKeyOf(SDL_SCANCODE_RIGHTBRACKET));
}

// On a keyboard whose shape has no key beside the left Shift (X's 104-key model, "pc104") no
// character names that key: "<" is Shift and comma as ">" is Shift and full stop. The key's place
// still types "<" when a keyboard of the wrong model presses it. The 105-key model has the key.
TEST_F(DisplayLayout, ANameStandsOnlyForAKeyTheKeyboardHas) {
  ASSERT_TRUE(x_.SetKeyboardLayout("us", "pc104"));
  ASSERT_TRUE(read_display_keyboard_layout());
  ASSERT_NE(key_naming_layout().ByScan(kExtraKeyScan), nullptr);
  EXPECT_FALSE(key_naming_layout().ByScan(kExtraKeyScan)->on_keyboard);
  EXPECT_TRUE(key_naming_layout().ByScan(0x33)->on_keyboard);
  EXPECT_EQ(key_for_character('<'), 0x100 | VK_OEM_COMMA);
  EXPECT_EQ(key_for_character('>'), 0x100 | VK_OEM_PERIOD);
  EXPECT_EQ(key_at_us_place('<'), 0xFFFF);
  ExpectTyping({{{}, false, VK_OEM_102, "<"}});
  ASSERT_TRUE(x_.SetKeyboardLayout("us", "pc105"));
  ASSERT_TRUE(read_display_keyboard_layout());
  EXPECT_TRUE(key_naming_layout().ByScan(kExtraKeyScan)->on_keyboard);
  EXPECT_EQ(key_for_character('<'), VK_OEM_102);
}

intptr_t IgnoreAll(WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

// The key messages the right Alt and Q, pressed and released in turn, give: "d" for a press, "u"
// for a release, each with its virtual key and "s" for a system key.
std::vector<std::string> AltGrAndQ() {
  register_window_class("KeyboardLayoutTarget", &IgnoreAll);
  const WindowHandle window = create_window("KeyboardLayoutTarget", "target");
  auto key = [window](uint8_t vk, uint8_t scan, bool extended, bool down) {
    InputEvent e;
    e.kind = down ? InputEvent::KeyDown : InputEvent::KeyUp;
    e.vk = vk;
    e.scan = scan;
    e.extended = extended;
    deliver_input(window, e);
  };
  key(VK_RMENU, 0x38, true, true);
  key('Q', 0x10, false, true);
  const bool held = async_key_state(VK_CONTROL) & async_key_state(VK_MENU) & 0x8000;
  key('Q', 0x10, false, false);
  key(VK_RMENU, 0x38, true, false);
  std::vector<std::string> seen;
  Message m;
  while (peek_message(m, true)) {
    const bool system = m.message == WM_SYSKEYDOWN || m.message == WM_SYSKEYUP;
    const bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
    if (down || m.message == WM_KEYUP || m.message == WM_SYSKEYUP)
      seen.push_back(std::string(down ? "d" : "u") + (system ? "s" : "") + std::to_string(m.wparam));
  }
  seen.push_back(held ? "Control and Alt held" : "not both held");
  seen.push_back(async_key_state(VK_CONTROL) ? "Control left down" : "Control up");
  destroy_window(window);
  return seen;
}

// On a layout with AltGr the right Alt holds the left Control with it, as Windows has it: the keys
// pressed with it are no system keys and see Control and Alt together, which type the keys' third
// characters. On the US layout the right Alt is an Alt like the left one.
TEST_F(DisplayLayout, TheRightAltOfALayoutWithAltGrHoldsControlWithIt) {
  ASSERT_NO_FATAL_FAILURE(Use("us"));
  EXPECT_EQ(AltGrAndQ(), (std::vector<std::string>{"ds18", "ds81", "us81", "us18", "not both held", "Control up"}));
  ASSERT_NO_FATAL_FAILURE(Use("de"));
  EXPECT_EQ(AltGrAndQ(), (std::vector<std::string>{"d17", "d18", "d81", "u81", "u18", "u17", "Control and Alt held",
                                                   "Control up"}));
}

// The layout is the display's as it is when read: read again after a switch, the keys follow.
TEST_F(DisplayLayout, ReadAgainAfterASwitchTheKeysFollowTheNewLayout) {
  ASSERT_NO_FATAL_FAILURE(Use("de"));
  EXPECT_EQ(VirtualKeyOf(SDL_SCANCODE_Y), 'Z');
  ASSERT_NO_FATAL_FAILURE(Use("us"));
  EXPECT_EQ(VirtualKeyOf(SDL_SCANCODE_Y), 'Y');
  EXPECT_EQ(key_for_character('@'), 0x100 | '2');
}

}  // namespace keyboard_layout_test

#include "gui/key_chord.h"

#include <strings.h>

#include <string>
#include <vector>

#include "gui/key_map.h"
#include "platform/keyboard.h"
#include "platform/keyboard_layout.h"
#include "shared_kernel/tcl_interp.h"

namespace {

struct NAMED_KEY {
  uint8_t code;
  const char* parse;    // compared without regard to case; null: not parsed by name
  const char* display;
};

// The named keys, in the order parsing tries them.
const std::vector<NAMED_KEY>& NamedKeys() {
  static const std::vector<NAMED_KEY> keys = [] {
    std::vector<NAMED_KEY> k = {
        {1, "LEFTBUTTON", "LeftButton"}, {2, "RIGHTBUTTON", "RightButton"}, {3, "CANCEL", "Cancel"},
        {4, "MIDDLEBUTTON", "MiddleButton"}, {8, "BACKSPACE", "Backspace"}, {9, "TAB", "Tab"},
        {12, "CLEAR", "Clear"}, {13, "RETURN", "Return"}, {16, "SHIFT", "Shift"}, {17, "CONTROL", "Control"},
        {18, "MENU", "Menu"}, {19, "PAUSE", "Pause"}, {20, "CAPS", "Caps"}, {27, "ESCAPE", "Escape"},
        {32, "SPACE", "Space"}, {33, "PAGEUP", "PageUp"}, {34, "PAGEDOWN", "PageDown"}, {35, "END", "End"},
        {36, "HOME", "Home"}, {37, "LEFT", "Left"}, {38, "UP", "Up"}, {39, "RIGHT", "Right"},
        {40, "DOWN", "Down"}, {41, "SELECT", "Select"}, {43, "EXECUTE", "Execute"}, {44, "SNAPSHOT", "Snapshot"},
        {45, "INSERT", "Insert"}, {46, "DELETE", "Delete"}, {47, "HELP", "Help"},
        {91, "LEFTWINDOWS", "LeftWindows"}, {92, "RIGHTWINDOWS", "RightWindows"}, {93, "APPS", "Apps"},
    };
    static const char* const kPad[10][2] = {{"NUMPAD0", "Numpad0"}, {"NUMPAD1", "Numpad1"}, {"NUMPAD2", "Numpad2"},
                                            {"NUMPAD3", "Numpad3"}, {"NUMPAD4", "Numpad4"}, {"NUMPAD5", "Numpad5"},
                                            {"NUMPAD6", "Numpad6"}, {"NUMPAD7", "Numpad7"}, {"NUMPAD8", "Numpad8"},
                                            {"NUMPAD9", "Numpad9"}};
    for (int i = 0; i < 10; ++i) k.push_back({static_cast<uint8_t>(96 + i), kPad[i][0], kPad[i][1]});
    k.push_back({106, nullptr, "Numpad-Multiply"});
    k.push_back({107, nullptr, "Numpad-Add"});
    k.push_back({108, "SEPARATOR", "Separator"});
    k.push_back({109, nullptr, "Numpad-Subtract"});
    k.push_back({110, nullptr, "Numpad-Decimal"});
    k.push_back({111, nullptr, "Numpad-Divide"});
    static const char* const kF[24][2] = {
        {"F1", "F1"},   {"F2", "F2"},   {"F3", "F3"},   {"F4", "F4"},   {"F5", "F5"},   {"F6", "F6"},
        {"F7", "F7"},   {"F8", "F8"},   {"F9", "F9"},   {"F10", "F10"}, {"F11", "F11"}, {"F12", "F12"},
        {"F13", "F13"}, {"F14", "F14"}, {"F15", "F15"}, {"F16", "F16"}, {"F17", "F17"}, {"F18", "F18"},
        {"F19", "F19"}, {"F20", "F20"}, {"F21", "F21"}, {"F22", "F22"}, {"F23", "F23"}, {"F24", "F24"}};
    for (int i = 0; i < 24; ++i) k.push_back({static_cast<uint8_t>(112 + i), kF[i][0], kF[i][1]});
    const NAMED_KEY rest[] = {
        {144, "NUMLOCK", "Numlock"}, {145, "SCROLL", "Scroll"}, {246, "ATTN", "Attn"},  {247, "CRSEL", "Crsel"},
        {248, "EXSEL", "Exsel"},     {249, "EREOF", "Ereof"},   {250, "PLAY", "Play"},  {251, "ZOOM", "Zoom"},
        {252, "NONAME", "Noname"},   {253, "PA1", "PA1"},
    };
    k.insert(k.end(), std::begin(rest), std::end(rest));
    return k;
  }();
  return keys;
}

// Keys parsed by a name that stands for a character of the layout.
struct CHARACTER_NAME {
  const char* parse;
  char character;
};
constexpr CHARACTER_NAME kCharacterNames[] = {
    {"MULTIPLY", '*'}, {"ADD", '+'},        {"SUBTRACT", '-'},   {"DECIMAL", '.'}, {"DIVIDE", '/'},
    {"SEMICOLON", ';'}, {"APOSTROPHE", '\''}, {"EQUALS", '='},   {"ACCENT", '`'},  {"COMMA", ','},
    {"/", '/'},        {"[", '['},          {"\\", '\\'},
};

// The names formatting gives the US punctuation characters (and escaped, as words of a Tcl script).
struct CHARACTER_DISPLAY {
  char character;
  const char* display;
  const char* escaped;
};
constexpr CHARACTER_DISPLAY kCharacterDisplays[] = {
    {'-', "Subtract", "Subtract"}, {'.', "Decimal", "Decimal"},       {',', "Comma", "Comma"},
    {'/', "/", "/"},               {';', "Semicolon", "Semicolon"},   {'\'', "Apostrophe", "Apostrophe"},
    {'[', "[", "\\["},             {']', "]", "\\]"},                 {'=', "Equals", "Equals"},
    {'\\', "\\", "\\\\"},          {'`', "Accent", "Accent"},
};

bool Equal(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// A key name read as a key: the key in the low byte and the modifiers its character needs (Shift,
// or Control and Alt together for a character of AltGr); kNoKey for a name that names no key.
constexpr uint16_t kNoKey = 0xFFFF;

// The small and the capital letters of ISO 8859-1 (the client's character set), beyond ASCII's
// the accented ones; other characters are left as they are.
bool Latin1Capital(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }
bool Latin1Small(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7); }
unsigned char Latin1Lower(unsigned char c) { return Latin1Capital(c) ? static_cast<unsigned char>(c + 0x20) : c; }
unsigned char Latin1Upper(unsigned char c) { return Latin1Small(c) ? static_cast<unsigned char>(c - 0x20) : c; }

// The character a key name stands for: the character of a name of the table above, else the
// name's first character turned to lower case (the rest of the name is ignored); 0 for a name of
// a key without a character, or an empty one.
char NamedCharacter(const std::string& name) {
  for (const NAMED_KEY& k : NamedKeys())
    if (k.parse && Equal(name, k.parse)) return 0;
  for (const CHARACTER_NAME& c : kCharacterNames)
    if (Equal(name, c.parse)) return c.character;
  return name.empty() ? 0 : static_cast<char>(Latin1Lower(static_cast<unsigned char>(name[0])));
}

// The key a name reads as (see kNoKey). `place` is the word before the name: "US" reads the name
// as the key at its character's place on a US keyboard, "Code" the name as the key's number.
uint16_t ReadKeyName(const std::string& name, const std::string& place) {
  if (Equal(place, "code")) {
    // Only digits, the number of a key (1 to 255).
    if (name.empty() || name.size() > 3 || name.find_first_not_of("0123456789") != std::string::npos) return kNoKey;
    const int number = std::stoi(name);
    return number >= 1 && number <= 0xFF ? static_cast<uint16_t>(number) : kNoKey;
  }
  for (const NAMED_KEY& k : NamedKeys())
    if (k.parse && Equal(name, k.parse)) return k.code;
  const char c = NamedCharacter(name);
  // An empty key name ("-", "Shift--") names no key of the keyboard.
  if (!c) return 0;
  if (Equal(place, "us")) return platform::key_at_us_place(c);
  const uint16_t key = platform::key_for_character(c);
  // The digit keys 1 to 9 alone are the game screen's own (its unit groups): a character that a
  // layout types there alone (the French apostrophe on the 4) is read as one it does not type, the
  // key that stands for it.
  if (key >= '1' && key <= '9' && !(c >= '1' && c <= '9')) return platform::key_standing_for(c);
  return key;
}

}  // namespace

uint16_t ParseKeyChord(const char* text) {
  if (!text || !*text) return 0;
  // Pieces between the dashes; a dash at the very end ends the text without a further piece.
  std::vector<std::string> pieces;
  std::string piece;
  for (const char* p = text; *p; ++p) {
    if (*p == '-') {
      pieces.push_back(piece);
      piece.clear();
      if (p[1] == '\0') break;
    } else {
      piece += *p;
    }
    if (p[1] == '\0') pieces.push_back(piece);
  }
  const std::string& name = pieces.back();
  // "US" and "Code" right before the key name say how the name is read.
  size_t words = pieces.size() - 1;
  std::string place;
  if (words > 0 && (Equal(pieces[words - 1], "us") || Equal(pieces[words - 1], "code"))) place = pieces[--words];
  const uint16_t read = ReadKeyName(name, place);
  // A name that names no key names no chord: several such names must not all be one key.
  if (read == kNoKey) return 0;
  uint16_t key = read & 0xFF;
  // The modifiers the character needs.
  uint16_t character_bits = static_cast<uint16_t>(read & (kKeyShift | kKeyControl | kKeyAlt));

  uint16_t bits = 0;
  for (size_t i = words; i-- > 0;) {
    const std::string& word = pieces[i];
    if (Equal(word, "shift") || Equal(word, "s")) {
      bits |= kKeyShift;
    } else if (Equal(word, "control") || Equal(word, "c")) {
      bits |= kKeyControl;
    } else if (Equal(word, "alt") || Equal(word, "a")) {
      bits |= kKeyAlt;
    } else if (Equal(word, "hankaku")) {
      bits |= kKeyHankaku;
    } else if (Equal(word, "any")) {
      bits |= kKeyAny;
    } else if (Equal(word, "up") || Equal(word, "u")) {
      bits |= kKeyRelease;
    } else if (Equal(word, "toggle")) {
      bits &= static_cast<uint16_t>(~(kKeyModifiers | kKeyToggle | kKeyRelease));
      bits |= kKeyToggle;
    } else if (Equal(word, "numpad")) {
      // The keypad's key of a digit or an operator, by the character the name stands for (on a
      // French keyboard the key that types "-" is the 6): it types its character alone, so the
      // modifiers the main key needs for it (Shift for "*" and "+" on a US keyboard) go.
      const char c = place.empty() ? NamedCharacter(name) : 0;
      static constexpr struct {
        char character;
        uint8_t key;
      } kKeypad[] = {{'/', 0x6F}, {'*', 0x6A}, {'-', 0x6D}, {'+', 0x6B}, {'.', 0x6E}};
      if (c >= '0' && c <= '9') key = static_cast<uint16_t>(0x60 + (c - '0'));
      for (const auto& pad : kKeypad)
        if (c == pad.character) key = pad.key;
      if (key >= 0x60 && key <= 0x6F) character_bits = 0;
    }
  }
  uint16_t code = static_cast<uint16_t>(bits | key | character_bits);
  if (code & kKeyAny) code &= static_cast<uint16_t>(~kKeyModifiers);
  return code;
}

namespace {

// Whether a key name (as the script reads it, unescaped) reads back as exactly the key, with no
// modifier of its character's.
bool ReadsAs(const std::string& name, uint8_t key, const std::string& place = "") {
  return ReadKeyName(name, place) == key;
}

// The name of a character on its own: the names of the table above for the US punctuation, else
// the character in capitals (letters of ISO 8859-1 too); plain, and as a word of a Tcl script.
void CharacterName(unsigned char c, std::string& plain, std::string& escaped) {
  for (const CHARACTER_DISPLAY& d : kCharacterDisplays)
    if (static_cast<unsigned char>(d.character) == c) {
      plain = d.display;
      escaped = d.escaped;
      return;
    }
  plain = std::string(1, static_cast<char>(Latin1Upper(c)));
  escaped = tcl::QuoteBytes(plain);
}

// The name of a key, one that reads back as the key on the keyboard in use, whichever of its
// groups is locked: keys are named by the keyboard's naming group (platform/keyboard_layout.h). A
// named key has its name, a digit key its digit. A key of the layout is named by what it types
// alone (or, a dead key, by the accent it puts on the next letter): "Comma", "Z", "Ö", "+", "#" on
// a German keyboard.
// A key that types no character of ISO 8859-1 alone (the Russian Ж), or whose character names
// another key, is named by its place on a US keyboard: the US key's name where that reads as this
// key ("[" for the Russian Х, whose layout types no "["), else that name after "US" ("US-Semicolon"
// for the Ж, the Russian semicolon being Shift and 4). Any other code, which no key of the layout
// has (a key of another layout, bound before the player switched, or one the keyboard's shape
// lacks), is its number after "Code".
// `escaped` is the form that stands as a word of a Tcl script, read back whatever encoding reads
// it: "[", "]" and "\" escaped, a character outside printable ASCII as Tcl's escape of it.
void KeyName(uint8_t key, std::string& plain, std::string& escaped) {
  for (const NAMED_KEY& k : NamedKeys())
    if (k.code == key) {
      plain = escaped = k.display;
      return;
    }
  if (key >= '0' && key <= '9') {
    plain = escaped = std::string(1, static_cast<char>(key));
    return;
  }
  if (const platform::LayoutKey* layout_key = platform::key_naming_layout().ByVirtualKey(key)) {
    if (layout_key->characters[0]) {
      CharacterName(layout_key->characters[0], plain, escaped);
      if (ReadsAs(plain, key)) return;
    }
    CharacterName(static_cast<unsigned char>(layout_key->us_plain), plain, escaped);
    if (ReadsAs(plain, key)) return;
    if (ReadsAs(plain, key, "us")) {
      plain = "US-" + plain;
      escaped = "US-" + escaped;
      return;
    }
  }
  plain = escaped = "Code-" + std::to_string(key);
}

}  // namespace

const char* FormatKeyChord(uint16_t code, bool escape) {
  static std::string buffer;
  if (code & kKeyAny) code &= static_cast<uint16_t>(~kKeyModifiers);
  buffer.clear();
  static const struct {
    uint16_t bit;
    const char* prefix;
  } kPrefixes[] = {{kKeyShift, "Shift-"}, {kKeyControl, "Control-"}, {kKeyAlt, "Alt-"}, {kKeyHankaku, "Hankaku-"},
                   {kKeyAny, "Any-"},     {kKeyRelease, "Up-"},      {kKeyToggle, "Toggle-"}};
  for (const auto& p : kPrefixes)
    if (code & p.bit) buffer += p.prefix;
  const uint8_t key = code & 0xFF;
  // A low byte of 0 is no key: the modifiers alone.
  if (key == 0) return buffer.c_str();
  std::string plain, escaped;
  KeyName(key, plain, escaped);
  buffer += escape ? escaped : plain;
  return buffer.c_str();
}

#include "gui/key_chord.h"

#include <strings.h>

#include <cctype>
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

// The character keys that formatting names, in the order it tries them.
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

// The small and the capital letters of ISO 8859-1 (the client's character set), beyond ASCII's
// the accented ones; other characters are left as they are.
bool Latin1Capital(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }
bool Latin1Small(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7); }
unsigned char Latin1Lower(unsigned char c) { return Latin1Capital(c) ? static_cast<unsigned char>(c + 0x20) : c; }
unsigned char Latin1Upper(unsigned char c) { return Latin1Small(c) ? static_cast<unsigned char>(c - 0x20) : c; }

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

  uint16_t key = 0;
  uint16_t character_bits = 0;
  bool found = false;
  for (const NAMED_KEY& k : NamedKeys())
    if (k.parse && Equal(name, k.parse)) {
      key = k.code;
      found = true;
      break;
    }
  if (!found) {
    uint16_t scan = 0xFFFF;
    for (const CHARACTER_NAME& c : kCharacterNames)
      if (Equal(name, c.parse)) {
        scan = platform::key_for_character(c.character);
        found = true;
        break;
      }
    // An empty key name ("-", "Shift--") names no key.
    if (!found && !name.empty())
      scan = platform::key_for_character(static_cast<char>(Latin1Lower(static_cast<unsigned char>(name[0]))));
    if (!found && name.empty()) scan = 0;
    key = scan & 0xFF;
    // The modifiers the character needs: Shift, or Control and Alt together for a character of
    // AltGr. A character no key types names no key with every one of them.
    character_bits = static_cast<uint16_t>(scan & (kKeyShift | kKeyControl | kKeyAlt));
  }

  uint16_t bits = 0;
  for (size_t i = pieces.size() - 1; i-- > 0;) {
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
      // The keypad's key of a digit or an operator types it alone: the modifiers the main key
      // needs for it (Shift for "*" and "+" on a US keyboard, for "/" on a German one) go.
      const uint16_t k = static_cast<uint16_t>(key | character_bits);
      const uint16_t before = key;
      if (k >= 0x30 && k <= 0x39) {
        key = static_cast<uint16_t>(k + 0x30);
      } else if (k == platform::key_for_character('/')) {
        key = 0x6F;
      } else if (k == platform::key_for_character('*')) {
        key = 0x6A;
      } else if (k == platform::key_for_character('-')) {
        key = 0x6D;
      } else if (k == platform::key_for_character('+')) {
        key = 0x6B;
      } else if (k == platform::key_for_character('.')) {
        key = 0x6E;
      }
      if (key != before) character_bits = 0;
    }
  }
  uint16_t code = static_cast<uint16_t>(bits | key | character_bits);
  if (code & kKeyAny) code &= static_cast<uint16_t>(~kKeyModifiers);
  return code;
}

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
  for (const NAMED_KEY& k : NamedKeys())
    if (k.code == key) return (buffer += k.display).c_str();
  // A character that needs a modifier on the layout answers a code above the low byte and so
  // never matches.
  for (const CHARACTER_DISPLAY& c : kCharacterDisplays)
    if (platform::key_for_character(c.character) == key) return (buffer += escape ? c.escaped : c.display).c_str();
  // Any other key that types a character alone (or, a dead key, puts an accent on the next) is
  // named by it, in capitals, when that name is read back as this key: what the layout has on it
  // ("+" and "#" on a German keyboard, "Ö"). Letters and digits are their own codes.
  const bool letter_or_digit = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
  if (const platform::LayoutKey* typing = platform::keyboard_layout().ByVirtualKey(key);
      typing && typing->characters[0] && !letter_or_digit &&
      platform::key_for_character(static_cast<char>(Latin1Lower(Latin1Upper(typing->characters[0])))) == key) {
    const unsigned char c = Latin1Upper(typing->characters[0]);
    // Escaped, the name stands as a word of a Tcl script whatever encoding the script is read with.
    if (escape) return (buffer += tcl::QuoteBytes(std::string(1, static_cast<char>(c)))).c_str();
    return (buffer += static_cast<char>(c)).c_str();
  }
  if (key != 0) buffer += static_cast<char>(std::toupper(key));
  return buffer.c_str();
}

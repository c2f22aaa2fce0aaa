#include "gui/key_chord.h"

#include <cctype>
#include <string>
#include <strings.h>
#include <vector>

namespace {

struct NAMED_KEY {
  const char* name;
  uint16_t key;
};

// The named keys known so far, compared without regard to case.
constexpr NAMED_KEY kNamedKeys[] = {
    {"leftbutton", 0x01}, {"rightbutton", 0x02}, {"backspace", 0x08}, {"tab", 0x09},   {"enter", 0x0d},
    {"shift", 0x10},      {"control", 0x11},     {"alt", 0x12},       {"escape", 0x1b}, {"space", 0x20},
    {"pageup", 0x21},     {"pagedown", 0x22},    {"end", 0x23},       {"home", 0x24},   {"left", 0x25},
    {"up", 0x26},         {"right", 0x27},       {"down", 0x28},      {"insert", 0x2d}, {"delete", 0x2e},
};

// The virtual key of a character on a US keyboard: letters and digits are their own upper-case
// codes; 0 for a character without a key of its own here.
uint16_t KeyOfCharacter(char c) {
  const unsigned char u = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
  if (std::isalnum(u)) return static_cast<uint16_t>(std::toupper(u));
  return 0;
}

}  // namespace

uint16_t ParseKeyChord(const char* text) {
  if (!text || !*text) return 0;
  std::vector<std::string> pieces;
  std::string piece;
  for (const char* p = text; *p; ++p) {
    if (*p == '-') {
      pieces.push_back(piece);
      piece.clear();
      if (p[1] == '\0') break;  // a "-" at the very end adds no further piece
    } else {
      piece += *p;
    }
  }
  if (!piece.empty() || pieces.empty()) pieces.push_back(piece);
  const std::string name = pieces.back();
  pieces.pop_back();

  uint16_t code = 0;
  bool named = false;
  for (const NAMED_KEY& key : kNamedKeys) {
    if (strcasecmp(name.c_str(), key.name) == 0) {
      code = key.key;
      named = true;
      break;
    }
  }
  if (!named && !name.empty()) code = KeyOfCharacter(name[0]);

  for (auto word = pieces.rbegin(); word != pieces.rend(); ++word) {
    const char* w = word->c_str();
    if (!strcasecmp(w, "shift") || !strcasecmp(w, "s")) code |= 0x100;
    else if (!strcasecmp(w, "control") || !strcasecmp(w, "c")) code |= 0x200;
    else if (!strcasecmp(w, "alt") || !strcasecmp(w, "a")) code |= 0x400;
    else if (!strcasecmp(w, "hankaku")) code |= 0x800;
    else if (!strcasecmp(w, "any")) code |= 0x4000;
    else if (!strcasecmp(w, "up") || !strcasecmp(w, "u")) code |= 0x8000;
    else if (!strcasecmp(w, "toggle")) code = static_cast<uint16_t>((code & ~0x9f00) | 0x1000);
  }
  if (code & 0x4000) code &= static_cast<uint16_t>(~0x0f00);
  return code;
}

#include "platform/keyboard_layout.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XKBgeom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "platform/display_loss.h"
#include "platform/keys.h"

namespace platform {

namespace {

// The places of the main block's character keys: the scan code, the XKB name of the key there,
// and what a US keyboard has there (its virtual key and its two characters).
struct Place {
  uint8_t scan;
  char name[5];
  uint8_t us_vk;
  char us_plain;
  char us_shifted;
};
constexpr Place kPlaces[] = {
    {0x02, "AE01", '1', '1', '!'},         {0x03, "AE02", '2', '2', '@'},
    {0x04, "AE03", '3', '3', '#'},         {0x05, "AE04", '4', '4', '$'},
    {0x06, "AE05", '5', '5', '%'},         {0x07, "AE06", '6', '6', '^'},
    {0x08, "AE07", '7', '7', '&'},         {0x09, "AE08", '8', '8', '*'},
    {0x0A, "AE09", '9', '9', '('},         {0x0B, "AE10", '0', '0', ')'},
    {0x0C, "AE11", VK_OEM_MINUS, '-', '_'}, {0x0D, "AE12", VK_OEM_PLUS, '=', '+'},
    {0x10, "AD01", 'Q', 'q', 'Q'},         {0x11, "AD02", 'W', 'w', 'W'},
    {0x12, "AD03", 'E', 'e', 'E'},         {0x13, "AD04", 'R', 'r', 'R'},
    {0x14, "AD05", 'T', 't', 'T'},         {0x15, "AD06", 'Y', 'y', 'Y'},
    {0x16, "AD07", 'U', 'u', 'U'},         {0x17, "AD08", 'I', 'i', 'I'},
    {0x18, "AD09", 'O', 'o', 'O'},         {0x19, "AD10", 'P', 'p', 'P'},
    {0x1A, "AD11", VK_OEM_4, '[', '{'},    {0x1B, "AD12", VK_OEM_6, ']', '}'},
    {0x1E, "AC01", 'A', 'a', 'A'},         {0x1F, "AC02", 'S', 's', 'S'},
    {0x20, "AC03", 'D', 'd', 'D'},         {0x21, "AC04", 'F', 'f', 'F'},
    {0x22, "AC05", 'G', 'g', 'G'},         {0x23, "AC06", 'H', 'h', 'H'},
    {0x24, "AC07", 'J', 'j', 'J'},         {0x25, "AC08", 'K', 'k', 'K'},
    {0x26, "AC09", 'L', 'l', 'L'},         {0x27, "AC10", VK_OEM_1, ';', ':'},
    {0x28, "AC11", VK_OEM_7, '\'', '"'},   {0x29, "TLDE", VK_OEM_3, '`', '~'},
    {0x2B, "BKSL", VK_OEM_5, '\\', '|'},   {0x2C, "AB01", 'Z', 'z', 'Z'},
    {0x2D, "AB02", 'X', 'x', 'X'},         {0x2E, "AB03", 'C', 'c', 'C'},
    {0x2F, "AB04", 'V', 'v', 'V'},         {0x30, "AB05", 'B', 'b', 'B'},
    {0x31, "AB06", 'N', 'n', 'N'},         {0x32, "AB07", 'M', 'm', 'M'},
    {0x33, "AB08", VK_OEM_COMMA, ',', '<'}, {0x34, "AB09", VK_OEM_PERIOD, '.', '>'},
    {0x35, "AB10", VK_OEM_2, '/', '?'},    {kExtraKeyScan, "LSGT", VK_OEM_102, '<', '>'},
};

// What one place types, before the layout's virtual keys are given out.
struct Typed {
  uint8_t characters[8] = {};
  uint8_t dead = 0;
};

// Key codes no US key has, for the keys whose US key another key of the layout took.
constexpr uint8_t kSpareKeys[] = {0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF2, 0xF3,
                                  0xF4, 0xF5, 0x92, 0x93, 0x94, 0x95, 0x96, 0xE1, 0xE3, 0xE4, 0xE6};

bool is_ascii_letter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit_row(const Place& place) { return place.us_vk >= '0' && place.us_vk <= '9'; }

// The layout's virtual keys: the digit row its digits; a key that types a letter alone that
// letter's key; a key that types a US punctuation character alone that character's US key; any
// other key the US key of its place, or a spare code when another key took that.
KeyboardLayout give_virtual_keys(const std::array<Typed, std::size(kPlaces)>& typed, bool altgr, char decimal) {
  KeyboardLayout layout;
  layout.altgr = altgr;
  layout.keypad_decimal = decimal;
  layout.keys.resize(std::size(kPlaces));
  std::array<bool, 256> taken{};
  auto alone = [&typed](size_t i) -> uint8_t { return (typed[i].dead & 1) ? 0 : typed[i].characters[0]; };
  auto give = [&](size_t i, uint8_t vk) {
    if (layout.keys[i].vk || !vk || taken[vk]) return;
    layout.keys[i].vk = vk;
    taken[vk] = true;
  };
  for (size_t i = 0; i < std::size(kPlaces); ++i) {
    layout.keys[i].scan = kPlaces[i].scan;
    layout.keys[i].us_vk = kPlaces[i].us_vk;
    layout.keys[i].us_plain = kPlaces[i].us_plain;
    layout.keys[i].us_shifted = kPlaces[i].us_shifted;
    std::memcpy(layout.keys[i].characters, typed[i].characters, sizeof typed[i].characters);
    layout.keys[i].dead = typed[i].dead;
    if (is_digit_row(kPlaces[i])) give(i, kPlaces[i].us_vk);
  }
  for (size_t i = 0; i < std::size(kPlaces); ++i)
    if (is_ascii_letter(alone(i))) give(i, static_cast<uint8_t>(alone(i) & ~0x20));
  for (size_t i = 0; i < std::size(kPlaces); ++i)
    for (const Place& place : kPlaces)
      if (alone(i) && alone(i) == static_cast<uint8_t>(place.us_plain) && !is_ascii_letter(alone(i)) &&
          !is_digit_row(place))
        give(i, place.us_vk);
  for (size_t i = 0; i < std::size(kPlaces); ++i) give(i, kPlaces[i].us_vk);
  // A key that types no character of ISO 8859-1 alone (or only a dead key's accent), whose US key
  // another key took (the key of the character that key types), takes the US key that other key
  // left, or the one the key that took that left, and so on: the US keys of another alphabet's
  // layout stay in use, so that a US character no key types still has its US key (on a Bulgarian
  // keyboard the key at the US Q types "," and the key at the US comma takes the Q's).
  auto holder = [&layout](uint8_t vk) {
    for (size_t j = 0; j < std::size(kPlaces); ++j)
      if (layout.keys[j].vk == vk) return j;
    return std::size(kPlaces);
  };
  for (size_t i = 0; i < std::size(kPlaces); ++i) {
    if (layout.keys[i].vk || (typed[i].characters[0] && !(typed[i].dead & 1))) continue;
    uint8_t left = kPlaces[i].us_vk;
    for (size_t step = 0; step < std::size(kPlaces) && taken[left]; ++step) {
      const size_t j = holder(left);
      if (j == std::size(kPlaces)) break;
      left = kPlaces[j].us_vk;
    }
    if (!taken[left]) give(i, left);
  }
  size_t spare = 0;
  for (size_t i = 0; i < std::size(kPlaces); ++i)
    while (!layout.keys[i].vk && spare < std::size(kSpareKeys)) give(i, kSpareKeys[spare++]);
  return layout;
}

KeyboardLayout us_layout() {
  std::array<Typed, std::size(kPlaces)> typed{};
  for (size_t i = 0; i < std::size(kPlaces); ++i) {
    const auto plain = static_cast<uint8_t>(kPlaces[i].us_plain), shifted = static_cast<uint8_t>(kPlaces[i].us_shifted);
    const bool letter = plain >= 'a' && plain <= 'z';
    uint8_t* c = typed[i].characters;
    c[0] = plain;
    c[kLayoutShift] = shifted;
    // Caps Lock changes the letters only.
    c[kLayoutCaps] = letter ? shifted : plain;
    c[kLayoutCaps | kLayoutShift] = letter ? plain : shifted;
  }
  return give_virtual_keys(typed, false, '.');
}

// The layout in use and the naming group's.
struct Layouts {
  KeyboardLayout typing = us_layout();
  KeyboardLayout naming = typing;
};
Layouts& current() {
  static Layouts layouts;
  return layouts;
}

// The accent character of a dead key's symbol (0 for a dead key without one in ISO 8859-1).
uint8_t dead_accent(KeySym symbol) {
  switch (symbol) {
    case XK_dead_grave: return '`';
    case XK_dead_acute: return 0xB4;
    case XK_dead_circumflex: return '^';
    case XK_dead_tilde: return '~';
    case XK_dead_macron: return 0xAF;
    case XK_dead_diaeresis: return 0xA8;
    case XK_dead_abovering: return 0xB0;
    case XK_dead_cedilla: return 0xB8;
    default: return 0;
  }
}

bool is_dead(KeySym symbol) { return symbol >= XK_dead_grave && symbol <= 0xfe8f; }

// The ISO 8859-1 character of a symbol; 0 for none.
uint8_t latin1(KeySym symbol) {
  // A symbol may also be given by its Unicode code point.
  const KeySym code = (symbol & 0xff000000) == 0x01000000 ? symbol & 0xffffff : symbol;
  if ((code >= 0x20 && code <= 0x7e) || (code >= 0xa0 && code <= 0xff)) return static_cast<uint8_t>(code);
  return 0;
}

// What the places of one group of a keymap type, with the group's AltGr and keypad decimal.
struct Group {
  std::array<Typed, std::size(kPlaces)> typed{};
  bool altgr = false;
  char decimal = '.';
};

// Whether the group's keys type every Latin letter from a to z alone: a group keys are named by.
bool types_latin_letters(const Group& group) {
  bool letters[26] = {};
  for (const Typed& typed : group.typed) {
    const uint8_t c = typed.characters[0];
    if (!(typed.dead & 1) && c >= 'a' && c <= 'z') letters[c - 'a'] = true;
  }
  return std::all_of(std::begin(letters), std::end(letters), [](bool typed) { return typed; });
}

// The layout of a group whose characters another group's keys are named by: the naming layout's
// keys and codes, with what this group types on them.
KeyboardLayout with_characters(const KeyboardLayout& naming, const Group& group) {
  KeyboardLayout layout = naming;
  layout.altgr = group.altgr;
  layout.keypad_decimal = group.decimal;
  for (size_t i = 0; i < layout.keys.size() && i < std::size(kPlaces); ++i) {
    std::memcpy(layout.keys[i].characters, group.typed[i].characters, sizeof layout.keys[i].characters);
    layout.keys[i].dead = group.typed[i].dead;
  }
  return layout;
}

// The names of the keys the keyboard's shape (its XKB geometry) shows, as the keymap names them;
// empty when the display gives no shape, or one without keys.
std::set<std::string> keys_of_shape(Display* display, XkbDescPtr keymap) {
  std::set<std::string> names;
  if (XkbGetGeometry(display, keymap) != Success || !keymap->geom) return names;
  // A shape may name a key by an alias of the keymap's name (or of its own).
  auto real = [keymap](const char* name) {
    std::string key(name, strnlen(name, XkbKeyNameLength));
    const XkbGeometryPtr geom = keymap->geom;
    for (int i = 0; i < geom->num_key_aliases; ++i)
      if (std::strncmp(geom->key_aliases[i].alias, name, XkbKeyNameLength) == 0)
        return std::string(geom->key_aliases[i].real, strnlen(geom->key_aliases[i].real, XkbKeyNameLength));
    if (keymap->names && keymap->names->key_aliases)
      for (int i = 0; i < keymap->names->num_key_aliases; ++i)
        if (std::strncmp(keymap->names->key_aliases[i].alias, name, XkbKeyNameLength) == 0)
          return std::string(keymap->names->key_aliases[i].real,
                             strnlen(keymap->names->key_aliases[i].real, XkbKeyNameLength));
    return key;
  };
  const XkbGeometryPtr geom = keymap->geom;
  for (int s = 0; s < geom->num_sections; ++s)
    for (int r = 0; r < geom->sections[s].num_rows; ++r)
      for (int k = 0; k < geom->sections[s].rows[r].num_keys; ++k)
        names.insert(real(geom->sections[s].rows[r].keys[k].name.name));
  return names;
}

// The keymap of the display's keyboard, read over a connection of its own: the layout of the
// group wanted (or in use) and of the naming group.
bool read_x_layout(Layouts& out, int wanted_group) {
  // A display that went away is not asked again.
  if (display_lost()) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  // Lost while it is read, the keymap is not had: the program goes on to its orderly end.
  watch_display(display);
  int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  XkbDescPtr keymap = nullptr;
  bool read = false;
  if (XkbQueryExtension(display, &opcode, &event, &error, &major, &minor))
    keymap = XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd);
  XkbStateRec state{};
  if (keymap && XkbGetNames(display, XkbKeyNamesMask | XkbKeyAliasesMask, keymap) == Success && keymap->names &&
      keymap->names->keys && XkbGetState(display, XkbUseCoreKbd, &state) == Success) {
    const unsigned in_use =
        wanted_group >= 0 && wanted_group < XkbNumKbdGroups ? static_cast<unsigned>(wanted_group) : state.group;
    // The keycode of each key name.
    auto keycode = [keymap](const char* name) -> int {
      for (int k = keymap->min_key_code; k <= keymap->max_key_code; ++k)
        if (std::strncmp(keymap->names->keys[k].name, name, XkbKeyNameLength) == 0) return k;
      return 0;
    };
    const unsigned level3 = XkbKeysymToModifiers(display, XK_ISO_Level3_Shift);
    const int right_alt = keycode("RALT");
    const int pad = keycode("KPDL");
    const unsigned num_lock = XkbKeysymToModifiers(display, XK_Num_Lock);
    std::array<int, std::size(kPlaces)> codes{};
    unsigned groups = 1;
    for (size_t i = 0; i < std::size(kPlaces); ++i) {
      codes[i] = keycode(kPlaces[i].name);
      if (codes[i]) groups = std::max(groups, static_cast<unsigned>(XkbKeyNumGroups(keymap, codes[i])));
    }
    auto read_group = [&](unsigned group) {
      auto symbol = [keymap, group](int code, unsigned modifiers) -> KeySym {
        unsigned used = 0;
        KeySym symbol = NoSymbol;
        if (!XkbTranslateKeyCode(keymap, static_cast<KeyCode>(code), XkbBuildCoreState(modifiers, group), &used,
                                 &symbol))
          return NoSymbol;
        return symbol;
      };
      Group read_group;
      read_group.altgr = level3 && right_alt && symbol(right_alt, 0) == XK_ISO_Level3_Shift;
      for (size_t i = 0; i < std::size(kPlaces); ++i) {
        if (!codes[i]) continue;
        Typed& typed = read_group.typed[i];
        for (int index = 0; index < 8; ++index) {
          if ((index & kLayoutAltGr) && !read_group.altgr) continue;
          const unsigned modifiers = ((index & kLayoutShift) ? ShiftMask : 0) | ((index & kLayoutAltGr) ? level3 : 0) |
                                     ((index & kLayoutCaps) ? LockMask : 0);
          KeySym s = symbol(codes[i], modifiers);
          // Caps Lock on a key whose capital is outside the character set (the German sharp s)
          // leaves its character as it is.
          if ((index & kLayoutCaps) && !latin1(s) && !dead_accent(s)) s = symbol(codes[i], modifiers & ~LockMask);
          if (is_dead(s)) {
            typed.characters[index] = dead_accent(s);
            if (typed.characters[index]) typed.dead |= static_cast<uint8_t>(1u << index);
          } else {
            typed.characters[index] = latin1(s);
          }
        }
      }
      if (pad) {
        const KeySym s = symbol(pad, num_lock);
        if (s == XK_KP_Separator || s == XK_comma) read_group.decimal = ',';
      }
      return read_group;
    };
    // The naming group: the first whose keys type the Latin letters, else the first.
    unsigned naming_group = 0;
    Group naming;
    bool found = false;
    for (unsigned group = 0; group < groups && !found; ++group) {
      Group candidate = read_group(group);
      if (group == 0 || types_latin_letters(candidate)) {
        naming = std::move(candidate);
        naming_group = group;
        found = types_latin_letters(naming);
      }
    }
    out.naming = give_virtual_keys(naming.typed, naming.altgr, naming.decimal);
    out.naming.group = naming_group;
    // The places the keyboard's shape has no key at.
    const std::set<std::string> shape = keys_of_shape(display, keymap);
    if (!shape.empty())
      for (size_t i = 0; i < std::size(kPlaces) && i < out.naming.keys.size(); ++i)
        out.naming.keys[i].on_keyboard = shape.count(kPlaces[i].name) != 0;
    const unsigned typing_group = in_use < groups ? in_use : 0;
    out.typing = typing_group == naming_group ? out.naming : with_characters(out.naming, read_group(typing_group));
    out.typing.group = typing_group;
    read = true;
  }
  if (keymap) XkbFreeKeyboard(keymap, 0, True);
  XCloseDisplay(display);
  unwatch_display(display);
  return read && !display_lost();
}

// The compositions of ISO 8859-1: for each accent, the letters it goes on and what they become.
struct Composition {
  uint8_t accent;
  const char* bases;
  const char* composed;
};
const Composition kCompositions[] = {
    {'`', "AEIOUaeiou", "\xC0\xC8\xCC\xD2\xD9\xE0\xE8\xEC\xF2\xF9"},
    {0xB4, "AEIOUYaeiouy", "\xC1\xC9\xCD\xD3\xDA\xDD\xE1\xE9\xED\xF3\xFA\xFD"},
    {'^', "AEIOUaeiou", "\xC2\xCA\xCE\xD4\xDB\xE2\xEA\xEE\xF4\xFB"},
    {'~', "ANOano", "\xC3\xD1\xD5\xE3\xF1\xF5"},
    {0xA8, "AEIOUaeiouy", "\xC4\xCB\xCF\xD6\xDC\xE4\xEB\xEF\xF6\xFC\xFF"},
    {0xB0, "Aa", "\xC5\xE5"},
    {0xB8, "Cc", "\xC7\xE7"},
};

}  // namespace

const LayoutKey* KeyboardLayout::ByVirtualKey(unsigned vk) const {
  for (const LayoutKey& key : keys)
    if (key.vk == vk) return &key;
  return nullptr;
}

const LayoutKey* KeyboardLayout::ByScan(unsigned scan) const {
  for (const LayoutKey& key : keys)
    if (key.scan == scan) return &key;
  return nullptr;
}

const KeyboardLayout& keyboard_layout() { return current().typing; }
const KeyboardLayout& key_naming_layout() { return current().naming; }

bool read_display_keyboard_layout(int group) {
  Layouts layouts;
  if (!read_x_layout(layouts, group)) return false;
  current() = std::move(layouts);
  return true;
}

void use_us_keyboard_layout() { current() = Layouts{}; }

namespace {

// The place of a character on a US keyboard: its index in kPlaces and whether it is the shifted
// one; false for a character no US key types. A place's own character comes before another's
// shifted one ("<" is the key beside the left Shift, not Shift and comma).
bool us_place(char c, size_t& index, bool& shifted) {
  if (!c) return false;
  for (bool with_shift : {false, true})
    for (size_t i = 0; i < std::size(kPlaces); ++i)
      if ((with_shift ? kPlaces[i].us_shifted : kPlaces[i].us_plain) == c) {
        index = i;
        shifted = with_shift;
        return true;
      }
  return false;
}

}  // namespace

uint16_t key_at_us_place(char c) {
  size_t index = 0;
  bool shifted = false;
  if (!us_place(c, index, shifted)) return 0xFFFF;
  const LayoutKey* key = current().naming.ByScan(kPlaces[index].scan);
  if (!key || !key->vk || !key->on_keyboard) return 0xFFFF;
  return static_cast<uint16_t>(key->vk | (shifted ? 0x100 : 0));
}

uint16_t key_typing_character(char c) {
  const auto u = static_cast<uint8_t>(c);
  if (!u) return 0xFFFF;
  const KeyboardLayout& layout = current().naming;
  static const struct {
    int index;
    bool extra_key;
  } kOrder[] = {{0, false}, {0, true}, {kLayoutShift, false}, {kLayoutShift, true},
                {kLayoutAltGr, false}, {kLayoutAltGr, true}, {kLayoutAltGr | kLayoutShift, false},
                {kLayoutAltGr | kLayoutShift, true}};
  for (const auto& [index, extra_key] : kOrder) {
    if ((index & kLayoutAltGr) && !layout.altgr) break;
    for (const LayoutKey& key : layout.keys) {
      if (key.characters[index] != u || (key.scan == kExtraKeyScan) != extra_key || !key.on_keyboard) continue;
      uint16_t bits = (index & kLayoutShift) ? 0x100 : 0;
      if (index & kLayoutAltGr) bits |= 0x600;
      return static_cast<uint16_t>(bits | key.vk);
    }
  }
  return 0xFFFF;
}

uint16_t key_standing_for(char c) {
  size_t index = 0;
  bool shifted = false;
  if (!us_place(c, index, shifted)) return 0xFFFF;
  std::array<bool, std::size(kPlaces)> passed{};
  for (;;) {
    passed[index] = true;
    const LayoutKey* key = current().naming.ByScan(kPlaces[index].scan);
    if (!key || !key->vk || !key->on_keyboard) return 0xFFFF;
    // The key's own character, when a US keyboard types it alone and it names this key, keeps
    // the key: the character looked for goes on to the place where a US keyboard has that one.
    const auto own = static_cast<char>(key->characters[0]);
    size_t next = 0;
    bool next_shifted = false;
    if (own && !(own >= '0' && own <= '9') && us_place(own, next, next_shifted) && !next_shifted && !passed[next] &&
        key_typing_character(own) == key->vk) {
      index = next;
      continue;
    }
    return static_cast<uint16_t>(key->vk | (shifted ? 0x100 : 0));
  }
}

uint8_t layout_virtual_key(uint8_t scan) {
  const LayoutKey* key = current().naming.ByScan(scan);
  return key ? key->vk : 0;
}

uint8_t compose_dead_key(uint8_t accent, uint8_t character) {
  for (const Composition& c : kCompositions) {
    if (c.accent != accent) continue;
    if (const char* at = std::strchr(c.bases, static_cast<char>(character)); at && character)
      return static_cast<uint8_t>(c.composed[at - c.bases]);
  }
  return 0;
}

}  // namespace platform

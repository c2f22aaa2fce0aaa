#pragma once
// The keyboard layout: what each key of the keyboard's main block types, and the virtual key the
// client gives it. Until the display's layout is read, and always without a display, it is the US
// layout. The display's layout is its X keyboard map (XKB), read again when the window system says
// it changed.
//
// A keyboard may hold several layouts, its groups (a US and a Russian one, switched with
// Alt+Shift). What a key types follows the group in use; its virtual key and its name follow one
// group of the keyboard whatever group is locked, the naming group: the first group whose keys
// type every Latin letter from a to z alone, else the first group. So a key bound on one group is
// the same key on the others, and after a restart on any of them.
//
// The virtual keys of character keys follow the naming group, as they do on Windows: the key that
// types "z" is 'Z' wherever it sits, the digit row is '0' to '9', a key that types one of the US
// layout's punctuation characters alone has that character's US key, and any other key keeps the
// US key of its place. A key of another alphabet (one that types no ISO 8859-1 character alone)
// whose US key another key took takes the US key that one left; any other key whose US key was
// taken has a key code no US key has.
//
// Characters are ISO 8859-1, the 8-bit set the client's texts are in: a key whose symbol lies
// outside it types nothing.
#include <cstdint>
#include <vector>

namespace platform {

// The scan code of the key between the left Shift and Z (the 102nd key), which US keyboards lack.
constexpr uint8_t kExtraKeyScan = 0x56;

// Shift states of a layout key, as bits of an index into its characters.
constexpr int kLayoutShift = 1;
constexpr int kLayoutAltGr = 2;
constexpr int kLayoutCaps = 4;

// One key of the main block.
struct LayoutKey {
  uint8_t scan = 0;  // its place: the scan code of the key there
  uint8_t vk = 0;    // the virtual key the layout gives it
  // What a US keyboard has at its place: the virtual key there and its two characters (the key
  // between the left Shift and Z, which a US keyboard lacks, as X's US layout has it: "<" and ">").
  uint8_t us_vk = 0;
  char us_plain = 0;
  char us_shifted = 0;
  // The character it types in each shift state (an index of the bits above), 0 for none; for a
  // dead key the accent it puts on the next character.
  uint8_t characters[8] = {};
  uint8_t dead = 0;  // the shift states (as bits 1 << index) in which it is a dead key
  // False for a place the keyboard's shape has no key at (the key beside the left Shift of a
  // 104-key keyboard): no name stands for it.
  bool on_keyboard = true;
};

struct KeyboardLayout {
  std::vector<LayoutKey> keys;  // in the order of their scan codes
  bool altgr = false;           // the right Alt is AltGr: with it keys type their third and fourth characters
  char keypad_decimal = '.';    // what the keypad's decimal key types with Num Lock on
  unsigned group = 0;           // the group of the display's keymap its characters come from (0 for the US layout)

  const LayoutKey* ByVirtualKey(unsigned vk) const;
  const LayoutKey* ByScan(unsigned scan) const;
};

// The layout in use: the characters of the group in use, with the virtual keys of the naming group.
const KeyboardLayout& keyboard_layout();
// The layout of the naming group, by which keys are named and characters find their keys (the
// layout in use when the keyboard has one group, or its naming group is locked).
const KeyboardLayout& key_naming_layout();
// Reads the layout of the X display that DISPLAY names, of the group its keyboard is in or of the
// group given (0 to 3), and its naming group; answers false, keeping the layout in use, when there
// is none to read.
bool read_display_keyboard_layout(int group = -1);
// Back to the US layout.
void use_us_keyboard_layout();

// The key at the place where a US keyboard has the character (as key_for_character answers it:
// the virtual key, 0x100 when the character is the place's shifted one), on the naming layout;
// 0xFFFF for a character no US key types, or whose place the keyboard has no key at.
uint16_t key_at_us_place(char c);
// The key that types the character on the naming layout (also a dead key's accent): a key of the
// keyboard that types it alone, else one with Shift, else with AltGr, else with both (of two keys
// that type it the same way, the 102nd key last). The virtual key in the low byte, 0x100 when the
// character needs Shift and 0x600 when it needs AltGr (Control and Alt); 0xFFFF when no key types
// it.
uint16_t key_typing_character(char c);
// The key that stands for a character the naming layout does not type: the key at its US place,
// unless that key types alone a character other than a digit that a US keyboard types alone,
// which names the key; then the key at that character's US place, and so on (on a Bulgarian
// keyboard the key at the US "]" types ";", so "]" is the key at the US ";"). As key_at_us_place.
uint16_t key_standing_for(char c);

// The virtual key the layout in use gives the key at a scan code of the main block (not an
// extended key); 0 when no character key sits there.
uint8_t layout_virtual_key(uint8_t scan);

// The character a dead key and the next key's character make together (ISO 8859-1), 0 when they
// make none.
uint8_t compose_dead_key(uint8_t accent, uint8_t character);

}  // namespace platform

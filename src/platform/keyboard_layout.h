#pragma once
// The keyboard layout: what each key of the keyboard's main block types, and the virtual key the
// client gives it. Until the display's layout is read, and always without a display, it is the US
// layout. The display's layout is its X keyboard map (XKB, the current group), read again when the
// window system says it changed.
//
// The virtual keys of character keys follow the layout, as they do on Windows: the key that types
// "z" is 'Z' wherever it sits, the digit row is '0' to '9', a key that types one of the US layout's
// punctuation characters alone has that character's US key, and any other key keeps the US key of
// its place. A key of another alphabet (one that types no ISO 8859-1 character alone) whose US key
// another key took takes the US key that one left; any other key whose US key was taken has a key
// code no US key has.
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
};

struct KeyboardLayout {
  std::vector<LayoutKey> keys;  // in the order of their scan codes
  bool altgr = false;           // the right Alt is AltGr: with it keys type their third and fourth characters
  char keypad_decimal = '.';    // what the keypad's decimal key types with Num Lock on
  unsigned group = 0;           // the group of the display's keymap it was read from (0 for the US layout)

  const LayoutKey* ByVirtualKey(unsigned vk) const;
  const LayoutKey* ByScan(unsigned scan) const;
};

// The layout in use.
const KeyboardLayout& keyboard_layout();
// Reads the layout of the X display that DISPLAY names, of the group its keyboard is in or of the
// group given (0 to 3); answers false, keeping the layout in use, when there is none to read.
bool read_display_keyboard_layout(int group = -1);
// Back to the US layout.
void use_us_keyboard_layout();

// The key at the place where a US keyboard has the character (as key_for_character answers it:
// the virtual key, 0x100 when the character is the place's shifted one), on the layout in use;
// 0xFFFF for a character no US key types.
uint16_t key_at_us_place(char c);
// The key a US keyboard types the character with (its virtual key, 0x100 for Shift), whatever the
// layout in use; 0xFFFF for a character no US key types.
uint16_t us_key_of_character(char c);

// The virtual key the layout in use gives the key at a scan code of the main block (not an
// extended key); 0 when no character key sits there.
uint8_t layout_virtual_key(uint8_t scan);

// The character a dead key and the next key's character make together (ISO 8859-1), 0 when they
// make none.
uint8_t compose_dead_key(uint8_t accent, uint8_t character);

}  // namespace platform

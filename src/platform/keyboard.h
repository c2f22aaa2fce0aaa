#pragma once
// The keyboard as the client reads it: a 256-entry key state indexed by virtual-key code (bit 0x80
// while the key is down, bit 0x01 for the toggle of Caps, Num and Scroll Lock), and the translation
// of a key into characters with the keyboard layout in use (platform/keyboard_layout.h).
//
// There are two key states. The asynchronous one changes when the window system reports a key;
// the message one changes as the key and button messages are taken from the queue, so that a
// window procedure reading it sees the keys as they were when the message it handles was made,
// even when later key changes are already queued.
#include <cstdint>

#include "platform/window.h"

namespace platform {

// Copies the whole message key state.
void get_keyboard_state(uint8_t state[256]);
// One key of the message key state: bit 0x8000 while down, bit 0x0001 toggled. Out-of-range
// codes read 0.
uint16_t key_state(int vk);
// One key of the asynchronous key state, in the same form.
uint16_t async_key_state(int vk);
// Records a key change in the asynchronous state. A left or right Shift, Control or Alt also sets
// the shared code of the pair (down while either side is down); pressing a lock key flips its
// toggle.
void set_key_down(uint8_t vk, bool down);
// Sets a lock key's toggle in both states.
void set_key_toggled(uint8_t vk, bool on);
// Releases every key of the asynchronous state (toggles are kept): the window lost the keyboard,
// so no release will come. The message state follows when the deactivation message is taken. A
// dead key's accent still waiting is dropped.
void release_all_keys();
// Called for each message taken from the queue: key, button and deactivation messages update the
// message key state.
void note_taken_message(const Message& message);

// Translates a key into at most two characters (ISO 8859-1) with the layout in use and the given
// key state, as a key press would type them: Shift and Caps Lock for the layout's characters,
// Control and Alt together as AltGr, Control alone for control characters, Num Lock for the keypad.
// Answers the number of characters written to `out`, or -1 for a dead key, whose accent is then
// in out[0].
int translate_key_to_ascii(unsigned vk, unsigned scan, const uint8_t state[256], char out[2]);
// The same for a key that is pressed, with its dead keys: a dead key types nothing yet (-1) and
// waits; the next key's character comes with its accent (one composed character where the two
// make one, the accent alone for a space, else the accent and the character). A key without a
// character leaves the accent waiting; a control character (Return, Tab, Escape, Backspace) drops
// it and comes alone, so that Return after a dead key is the one Return. `repeat` says the press is
// the keyboard's auto-repeat of a key held down: a dead key held types nothing more and its accent
// waits once.
int type_key(unsigned vk, unsigned scan, const uint8_t state[256], char out[2], bool repeat = false);

// The key a character names, on the naming layout (platform/keyboard_layout.h): the key that types
// it (key_typing_character: alone, else with Shift 0x100, else with AltGr 0x600, else with both), a
// digit its digit key; a character no key of the keyboard types is the key that stands for it
// (key_standing_for: the key at its US place, or where the character that key types has its US
// place); 0xFFFF for a character neither the layout nor a US keyboard types.
uint16_t key_for_character(char c);

// Installs the message translation that follows each key-press message with its character
// messages (WM_CHAR, or WM_SYSCHAR while Alt is held), posted to the same window.
void install_character_translation();

}  // namespace platform

#pragma once
// Chord text: the written form of a key-map code, modifier words and a key name joined by "-"
// ("Control-PageUp", "Shift-a", "Up-LeftButton", "Numpad-Add"). Key-binding scripts and files
// hold it; character keys follow the keyboard layout.
#include <cstdint>

// The code of the text; 0 for null or empty text.
uint16_t ParseKeyChord(const char* text);
// The display text of the code, in one shared buffer that the next call overwrites. With escape
// set, the keys of "[", "]" and "\" are written "\[", "\]" and "\\", so the text can stand as a
// word in a Tcl script.
const char* FormatKeyChord(uint16_t code, bool escape);

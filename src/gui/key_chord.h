#pragma once
// Chord text: the written form of a key-map code, modifier words and a key name joined by "-"
// ("Control-PageUp", "Shift-a", "Up-LeftButton", "Numpad-Add"). Key-binding scripts and files
// hold it; character keys follow the keyboard layout (its naming group, whichever group is
// locked), and a key no character names is named by its place on a US keyboard ("US-Semicolon")
// or, when the layout has no such key, its number ("Code-233"). A character the layout types alone
// on a digit key 1 to 9, which the game screen keeps, names the key that stands for it.
#include <cstdint>

// The code of the text; 0 for null or empty text, and for a name that names no key (a character
// neither the layout nor a US keyboard types).
uint16_t ParseKeyChord(const char* text);
// The display text of the code, in one shared buffer that the next call overwrites; it reads back
// as the code on the layout in use. With escape set, the text stands as a word in a Tcl script, in
// printable ASCII alone: the keys of "[", "]" and "\" are written "\[", "\]" and "\\", a key named
// by a character outside ASCII as Tcl's escape of it ("\u00D6").
const char* FormatKeyChord(uint16_t code, bool escape);

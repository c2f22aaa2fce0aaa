#pragma once
// Chord text, the written form of a key-map code: modifier words and a key name joined by "-"
// ("Control-a", "Shift-Up", "Up-b"). So far the key names are the letters and digits and a few
// named keys; the full tables of named keys come with the key-binding editor.
#include <cstdint>

// The key-map code of a chord text; 0 for null or empty text.
uint16_t ParseKeyChord(const char* text);

#pragma once
// The cipher of the client's enciphered scripts (".ecl"): Blowfish, block by block, under the
// script key: the environment variable KORVAN_SCRIPT_KEY when it is set, else the key the build
// was given (the CMake option of the same name, the client's own 4-byte key by default); either
// is 1 to 72 bytes in hex digits.
#include <cstddef>

// Deciphers (bit 0 of direction clear) or enciphers (set) the buffer in place as whole 8-byte
// blocks; the last length mod 8 bytes stay as they are. False, with the buffer untouched, when
// there is no usable key.
bool CipherScriptBuffer(char* buffer, size_t length, int direction);

// Whether the key in force comes from the environment (KORVAN_SCRIPT_KEY is set) rather than the
// build, and whether it is a key at all (1 to 72 bytes in hex digits); a key that is one may still
// not be the key the scripts were enciphered with, which only their running shows.
bool ScriptKeyFromEnvironment();
bool ScriptKeyUsable();

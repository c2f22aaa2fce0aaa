#pragma once
// The cipher of the client's enciphered scripts (".ecl"): Blowfish, block by block, under the
// script key. The key is the setting KORVAN_SCRIPT_KEY (an environment variable of 2 to 112 hex
// digits, 1 to 56 bytes) or, when that is not set, the client's own 4-byte key.
#include <cstddef>

// Deciphers (bit 0 of direction clear) or enciphers (set) the buffer in place as whole 8-byte
// blocks; the last length mod 8 bytes stay as they are. False, with the buffer untouched, when
// there is no usable key.
bool CipherScriptBuffer(char* buffer, size_t length, int direction);

#pragma once
// The Blowfish block cipher: 64-bit blocks, 16 rounds, the standard key schedule. A block's two
// halves are big-endian 32-bit words (bytes 0 to 3 the left half, 4 to 7 the right).
#include <cstddef>
#include <cstdint>
#include <vector>

// The expanded key: 18 P entries and four S-boxes, 4168 bytes.
struct BLOWFISH_KEY {
  uint32_t p[18];
  uint32_t s[4][256];
};
static_assert(sizeof(BLOWFISH_KEY) == 4168);

// The key schedule: the key bytes, cycled, are XORed into P as big-endian words; then P and the
// S-boxes are replaced by successive encryptions of an all-zero block. A key of 0 bytes leaves P
// as it starts.
void BlowfishSetKey(BLOWFISH_KEY* state, const uint8_t* key, int length);
// One 8-byte block, in place.
void BlowfishEncryptBlock(const BLOWFISH_KEY* state, uint8_t* block);
void BlowfishDecryptBlock(const BLOWFISH_KEY* state, uint8_t* block);

// Electronic-codebook mode over a buffer: each whole 8-byte block in place; a tail shorter than a
// block is left as it is.
void BlowfishEncryptBuffer(const BLOWFISH_KEY* state, uint8_t* data, size_t size);
void BlowfishDecryptBuffer(const BLOWFISH_KEY* state, uint8_t* data, size_t size);

// The written form of a key, wherever one is given (the script key's setting and build option, the
// encipher tool's argument): 1 to 72 bytes as an even number of hexadecimal digits, either case.
// False, with `key` emptied, for anything else.
constexpr size_t kBlowfishMaxKeyBytes = 72;
bool ParseHexKey(const char* hex, std::vector<uint8_t>* key);

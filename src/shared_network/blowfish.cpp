/*
 * Expands a key into a table state and runs 8-byte blocks through it in either direction.
 * BlowfishSetKey has to fill the state before any block call; afterwards the block functions only
 * read it. The buffer functions treat blocks independently, so equal plain blocks give equal
 * enciphered blocks.
 */
#include "shared_network/blowfish.h"

#include <cstring>

#include "shared_kernel/byte_order.h"

namespace {

#include "shared_network/blowfish_pi.inc"

inline uint32_t F(const BLOWFISH_KEY* k, uint32_t x) {
  return ((k->s[0][x >> 24] + k->s[1][(x >> 16) & 0xFF]) ^ k->s[2][(x >> 8) & 0xFF]) + k->s[3][x & 0xFF];
}

inline void Encipher(const BLOWFISH_KEY* k, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  // Two rounds per pass: the halves trade roles instead of being swapped after each round.
  for (int i = 0; i < 16; i += 2) {
    l ^= k->p[i];
    r ^= F(k, l);
    r ^= k->p[i + 1];
    l ^= F(k, r);
  }
  l ^= k->p[16];
  r ^= k->p[17];
  // The halves leave crossed, which lets Decipher undo this with the same steps and P taken from
  // 17 down to 0.
  left = r;
  right = l;
}

inline void Decipher(const BLOWFISH_KEY* k, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  for (int i = 17; i > 1; i -= 2) {
    l ^= k->p[i];
    r ^= F(k, l);
    r ^= k->p[i - 1];
    l ^= F(k, r);
  }
  l ^= k->p[1];
  r ^= k->p[0];
  left = r;
  right = l;
}



}  // namespace

void BlowfishSetKey(BLOWFISH_KEY* state, const uint8_t* key, int length) {
  std::memcpy(state->p, kInitialP, sizeof state->p);
  std::memcpy(state->s, kInitialS, sizeof state->s);
  if (key && length > 0) {
    int j = 0;
    for (uint32_t& entry : state->p) {
      uint32_t word = 0;
      for (int b = 0; b < 4; ++b) {
        // The key index runs on across words: key 01 02 03 gives 01020301, then 02030102.
        word = (word << 8) | key[j];
        j = (j + 1) % length;
      }
      entry ^= word;
    }
  }
  uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    // Each result is the next input and at once changes the state that enciphers it, so P must be
    // finished before the S-boxes, in this order.
    Encipher(state, l, r);
    state->p[i] = l;
    state->p[i + 1] = r;
  }
  for (auto& box : state->s) {
    for (int i = 0; i < 256; i += 2) {
      Encipher(state, l, r);
      box[i] = l;
      box[i + 1] = r;
    }
  }
}

void BlowfishEncryptBlock(const BLOWFISH_KEY* state, uint8_t* block) {
  uint32_t l = LoadBig32(block), r = LoadBig32(block + 4);
  Encipher(state, l, r);
  StoreBig32(block, l);
  StoreBig32(block + 4, r);
}

void BlowfishDecryptBlock(const BLOWFISH_KEY* state, uint8_t* block) {
  uint32_t l = LoadBig32(block), r = LoadBig32(block + 4);
  Decipher(state, l, r);
  StoreBig32(block, l);
  StoreBig32(block + 4, r);
}

void BlowfishEncryptBuffer(const BLOWFISH_KEY* state, uint8_t* data, size_t size) {
  for (size_t at = 0; at + 8 <= size; at += 8) BlowfishEncryptBlock(state, data + at);
}

void BlowfishDecryptBuffer(const BLOWFISH_KEY* state, uint8_t* data, size_t size) {
  for (size_t at = 0; at + 8 <= size; at += 8) BlowfishDecryptBlock(state, data + at);
}

bool ParseHexKey(const char* hex, std::vector<uint8_t>* key) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  key->clear();
  for (const char* p = hex ? hex : ""; *p; p += 2) {
    const int high = digit(p[0]);
    // With an odd digit count p[1] is the terminator, which is no digit, so the loop stops before
    // stepping past the end.
    const int low = high < 0 ? -1 : digit(p[1]);
    if (low < 0 || key->size() == kBlowfishMaxKeyBytes) {
      key->clear();
      return false;
    }
    key->push_back(static_cast<uint8_t>(high * 16 + low));
  }
  // A null or empty text reaches this point with no bytes and is refused.
  return !key->empty();
}

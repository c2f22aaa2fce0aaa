#include "korvan_shared/script_cipher.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "shared_kernel/kernel.h"
#include "shared_network/blowfish.h"

namespace {

// The key the client's scripts are enciphered with (the build option KORVAN_SCRIPT_KEY), used
// unless the environment names another.
#ifndef KORVAN_SCRIPT_KEY
#error "KORVAN_SCRIPT_KEY: the default script key, in hex digits, comes from the build"
#endif
constexpr const char* kDefaultScriptKey = KORVAN_SCRIPT_KEY;

// The key bytes of the setting; false when the setting is not a key.
bool ParseKey(const char* hex, std::vector<uint8_t>* key) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  key->clear();
  for (const char* p = hex; *p; p += 2) {
    int high = digit(p[0]);
    int low = high < 0 ? -1 : digit(p[1]);
    if (low < 0) return false;
    key->push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return !key->empty() && key->size() <= 72;
}

// The process-wide key state, made on first use and kept until the process ends; null when the
// setting holds no usable key (then nothing is ever deciphered).
const BLOWFISH_KEY* ScriptKey() {
  static const BLOWFISH_KEY* state = [] {
    std::vector<uint8_t> key;
    const char* setting = std::getenv("KORVAN_SCRIPT_KEY");
    if (!ParseKey(setting ? setting : kDefaultScriptKey, &key)) {
      KERNEL_LOG("KORVAN_SCRIPT_KEY is not a key of 1 to 72 bytes in hex digits; scripts cannot be deciphered.");
      return static_cast<BLOWFISH_KEY*>(nullptr);
    }
    auto* made = new BLOWFISH_KEY;
    BlowfishSetKey(made, key.data(), static_cast<int>(key.size()));
    return made;
  }();
  return state;
}

}  // namespace

bool CipherScriptBuffer(char* buffer, size_t length, int direction) {
  const BLOWFISH_KEY* key = ScriptKey();
  if (!key) return false;
  auto* bytes = reinterpret_cast<uint8_t*>(buffer);
  if (direction & 1)
    BlowfishEncryptBuffer(key, bytes, length);
  else
    BlowfishDecryptBuffer(key, bytes, length);
  return true;
}

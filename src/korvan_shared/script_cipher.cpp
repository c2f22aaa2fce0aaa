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

// The process-wide key state, made on first use and kept until the process ends; null when the
// setting holds no usable key (then nothing is ever deciphered).
const BLOWFISH_KEY* ScriptKey() {
  static const BLOWFISH_KEY* state = [] {
    std::vector<uint8_t> key;
    const char* setting = std::getenv("KORVAN_SCRIPT_KEY");
    if (!ParseHexKey(setting ? setting : kDefaultScriptKey, &key)) {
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

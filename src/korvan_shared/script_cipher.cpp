#include "korvan_shared/script_cipher.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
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

// The key state of the current setting; null when the setting holds no usable key (then nothing
// is deciphered). It is made again only when the setting changes. Main thread only.
const BLOWFISH_KEY* ScriptKey() {
  static std::string made_from;
  static std::unique_ptr<BLOWFISH_KEY> state;
  static bool made = false;
  const char* setting = std::getenv("KORVAN_SCRIPT_KEY");
  const std::string text = setting ? setting : kDefaultScriptKey;
  if (made && text == made_from) return state.get();
  made = true;
  made_from = text;
  state.reset();
  std::vector<uint8_t> key;
  if (!ParseHexKey(text.c_str(), &key)) {
    KERNEL_LOG("KORVAN_SCRIPT_KEY is not a key of 1 to 72 bytes in hex digits; scripts cannot be deciphered.");
    return nullptr;
  }
  state = std::make_unique<BLOWFISH_KEY>();
  BlowfishSetKey(state.get(), key.data(), static_cast<int>(key.size()));
  return state.get();
}

}  // namespace

bool ScriptKeyFromEnvironment() { return std::getenv("KORVAN_SCRIPT_KEY") != nullptr; }

bool ScriptKeyUsable() { return ScriptKey() != nullptr; }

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

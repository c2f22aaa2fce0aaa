#pragma once
// Key maps: named sets of bindings from a key-map code (a virtual key with 0x100 Shift, 0x200
// Control and 0x400 Alt, and 0x8000 for a release) to an action name and its bound text, with a
// parent map to fall back on; the names of the polled actions; and the process-wide key hook that
// may claim keys so that polled actions ignore them.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class KEY_MAP {
 public:
  struct BINDING {
    std::string action;
    std::string text;
  };

  explicit KEY_MAP(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }

  // Binds, replacing an existing binding of the code; a null text binds none.
  void Bind(uint16_t code, const char* action, const char* text);
  void Unbind(uint16_t code);
  // The binding of the code here, else in the parent chain; null when none.
  const BINDING* Find(uint16_t code) const;
  // The code bound to the action in this map (not its parents); 0 when none.
  uint16_t FindCodeForAction(const char* action) const;

  KEY_MAP* Parent() const { return parent_; }
  void SetParent(KEY_MAP* parent) { parent_ = parent; }
  const std::map<uint16_t, BINDING>& Bindings() const { return bindings_; }

 private:
  std::string name_;
  std::map<uint16_t, BINDING> bindings_;
  KEY_MAP* parent_ = nullptr;
};

// The named maps of the process (main thread only).
KEY_MAP* FindKeyMap(const char* name);
// A new map registered under the name; an existing map of that name is answered unchanged.
KEY_MAP* CreateKeyMap(const char* name);
// Removes and frees the named map; maps that fell back on it lose their parent.
void DeleteKeyMap(const char* name);

// Polled actions: named actions whose keys are polled while held.
void RegisterPolledKeyAction(const char* name);
const std::vector<std::string>& PolledKeyActions();

// The global key hook: a hook answering true claims the key.
using KEY_HOOK = bool (*)(uint16_t key_code);
KEY_HOOK GetGlobalKeyHook();
void SetGlobalKeyHook(KEY_HOOK hook);
// The hook that claims every key, installed while the game window is inactive.
bool ClaimAllKeysHook(uint16_t key_code);

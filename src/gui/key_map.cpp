/*
 * Binds 16-bit key codes to action names and turns key events or the live key state into handler
 * calls and answers. EventToKeyCode makes a code from an event, and KEY_MAP::Dispatch finds a
 * binding through the code's low byte and calls the handler registered under its action name.
 * Polled actions go the other way, from the name through the map's index to codes that
 * IsKeyCodeHeld tests. A map therefore holds two views of its bindings, chains by key and slots by
 * action, which must change together. Bindings and actions meet by name alone, so either may be
 * entered first.
 */
#include "gui/key_map.h"

#include <memory>

#include "gui/gui_input.h"
#include "gui/gui_state.h"
#include "gui/widget.h"
#include "platform/keyboard.h"
#include "platform/keys.h"

namespace {

// A null action marks a name registered without a handler, as RegisterPolledKeyAction does;
// Dispatch answers false for it.
struct ACTION_ENTRY {
  KEY_ACTION* action = nullptr;
  int kind = kEventKeyAction;
};

// The action registry. At process exit it gives back its reference to every action.
class ACTION_REGISTRY {
 public:
  ~ACTION_REGISTRY() {
    for (auto& [name, entry] : entries)
      if (entry.action) entry.action->Release();
  }
  std::map<std::string, ACTION_ENTRY> entries;
};

ACTION_REGISTRY& actions() {
  static ACTION_REGISTRY registry;
  return registry;
}

std::map<std::string, std::unique_ptr<KEY_MAP>>& maps() {
  static std::map<std::string, std::unique_ptr<KEY_MAP>> m;
  return m;
}

KEY_HOOK g_hook = nullptr;

uint16_t Modifiers(uint16_t code) { return code & kKeyModifiers; }
uint16_t Release(uint16_t code) { return code & kKeyRelease; }

// A key of the live keyboard state is down.
bool KeyDown(int vk) { return (platform::async_key_state(vk) & 0x8000) != 0; }

}  // namespace

void RegisterKeyAction(const char* name, KEY_ACTION* action, int kind) {
  if (!name) return;
  // The new reference is taken before the old one is given back. Registering the same action again
  // thus counts 1, 2, 1 instead of touching 0, which would delete it.
  if (action) action->AddRef();
  ACTION_ENTRY& entry = actions().entries[name];
  KEY_ACTION* old = entry.action;
  entry.action = action;
  entry.kind = kind;
  // Released last, when the entry is already complete, because this may delete the old action and
  // run its destructor.
  if (old) old->Release();
}

void RegisterPolledKeyAction(const char* name) { RegisterKeyAction(name, nullptr, kPolledKeyAction); }

int GetKeyActionKind(const char* name) {
  if (!name) return -1;
  auto it = actions().entries.find(name);
  return it == actions().entries.end() ? -1 : it->second.kind;
}

void KEY_MAP::RemoveFromIndex(uint16_t code) {
  // Every slot holding the code is freed; an action left without codes leaves the index, and the
  // walk ends there (a code stands under one action at most).
  for (auto it = index_.begin(); it != index_.end(); ++it) {
    bool empty = true;
    for (uint16_t& slot : it->second) {
      if (slot == code) slot = 0;
      if (slot != 0) empty = false;
    }
    if (empty) {
      index_.erase(it);
      break;
    }
  }
}

void KEY_MAP::Bind(uint16_t code, const char* action, const char* text) {
  if (!action) return;
  auto& chain = chains_[code & 0xFF];
  for (auto it = chain.begin(); it != chain.end(); ++it)
    if (it->code == code) {
      chain.erase(it);
      break;
    }
  // The front of the chain is searched first, so among several bindings that match a code the
  // latest one made wins.
  chain.insert(chain.begin(), BINDING{code, action, text != nullptr, text ? text : ""});

  // The code leaves its former action before it enters the new one. This keeps a code under one
  // action, which RemoveFromIndex relies on when it stops early.
  RemoveFromIndex(code);
  SLOTS& slots = index_.try_emplace(action, SLOTS{}).first->second;
  for (uint16_t& slot : slots)
    if (slot == 0) {
      slot = code;
      break;
    }
}

void KEY_MAP::Unbind(uint16_t code) {
  auto& chain = chains_[code & 0xFF];
  for (auto it = chain.begin(); it != chain.end(); ++it)
    if (it->code == code) {
      chain.erase(it);
      break;
    }
  RemoveFromIndex(code);
}

void KEY_MAP::CopyFrom(const KEY_MAP& other) {
  if (&other == this) return;
  chains_ = other.chains_;
  index_ = other.index_;
}

// Without the toggle bit, a binding 0x0141 (Shift with key 0x41) matches 0x0141 but neither 0x0041
// nor the release 0x8141. A toggle binding 0x1041 matches all three.
const KEY_MAP::BINDING* KEY_MAP::FindDispatchMatch(uint16_t code) const {
  for (const BINDING& b : chains_[code & 0xFF])
    if ((b.code & kKeyToggle) || (Release(b.code) == Release(code) && Modifiers(b.code) == Modifiers(code))) return &b;
  return nullptr;
}

const char* KEY_MAP::DispatchedAction(uint16_t code) const {
  const BINDING* b = FindDispatchMatch(code);
  // The pointer leads into the binding itself, so it dies when that binding is replaced or
  // removed.
  return b ? b->action.c_str() : nullptr;
}

bool KEY_MAP::Dispatch(uint16_t code, void* context) const {
  const BINDING* match = FindDispatchMatch(code);
  if (!match) return false;
  auto it = actions().entries.find(match->action);
  // Older bindings of the key are not tried when the first match has no event handler.
  if (it == actions().entries.end() || it->second.kind != kEventKeyAction || !it->second.action) return false;
  // The handler may rebind keys or replace actions: it gets copies of the names, and the action
  // is held until it returns.
  const std::string action = match->action;
  const bool has_text = match->has_text;
  const std::string text = match->text;
  KEY_ACTION* handler = it->second.action;
  handler->AddRef();
  handler->Invoke(code, action.c_str(), has_text ? text.c_str() : nullptr, context);
  handler->Release();
  return true;
}

// Here the any bit loosens the match and the toggle bit plays no part: a binding 0x4041 answers
// 0x0341 but not the release 0x8041.
const KEY_MAP::BINDING* KEY_MAP::FindLookupMatch(uint16_t code) const {
  for (const BINDING& b : chains_[code & 0xFF]) {
    if (Release(b.code) == Release(code) && ((b.code & kKeyAny) || Modifiers(b.code) == Modifiers(code))) return &b;
  }
  return nullptr;
}

const char* KEY_MAP::LookupAction(uint16_t code) const {
  const BINDING* b = FindLookupMatch(code);
  return b ? b->action.c_str() : nullptr;
}

const char* KEY_MAP::LookupBoundText(uint16_t code) const {
  const BINDING* b = FindLookupMatch(code);
  return b && b->has_text ? b->text.c_str() : nullptr;
}

std::vector<std::pair<uint16_t, std::string>> KEY_MAP::BindingsOfKey(uint16_t code) const {
  std::vector<std::pair<uint16_t, std::string>> bindings;
  for (const BINDING& b : chains_[code & 0xFF]) bindings.emplace_back(b.code, b.action);
  return bindings;
}

bool KEY_MAP::IsActionKeyDown(const char* action) const {
  if (GetKeyActionKind(action) != kPolledKeyAction) return false;
  const SLOTS* slots = FindBindingForAction(action);
  if (!slots) return false;
  for (uint16_t code : *slots) {
    if (code == 0) continue;
    // The hook is asked code by code, so it can claim one key of an action and leave another
    // working.
    if (g_hook && g_hook(code)) continue;
    if (IsKeyCodeHeld(code)) return true;
  }
  return false;
}

const KEY_MAP::SLOTS* KEY_MAP::FindBindingForAction(const char* action) const {
  if (!action) return nullptr;
  auto it = index_.find(action);
  return it == index_.end() ? nullptr : &it->second;
}

uint16_t KEY_MAP::FindCodeForAction(const char* action) const {
  const SLOTS* slots = FindBindingForAction(action);
  if (!slots) return 0;
  for (uint16_t code : *slots)
    if (code != 0) return code;
  return 0;
}

KEY_MAP* CreateKeyMap(const char* name) {
  if (!name) return nullptr;
  auto& slot = maps()[name];
  slot = std::make_unique<KEY_MAP>();
  return slot.get();
}

KEY_MAP* FindKeyMap(const char* name) {
  if (!name) return nullptr;
  auto it = maps().find(name);
  return it == maps().end() ? nullptr : it->second.get();
}

void DeleteKeyMap(const char* name) {
  if (!name) return;
  maps().erase(name);
}

bool IsKeyCodeHeld(uint16_t code) {
  const int key = code & 0xFF;
  if (key == 1) return MouseButtonHeld(1);
  if (key == 2) return MouseButtonHeld(2);
  if (key == 4) return MouseButtonHeld(16);
  if (code & kKeyAny) {
    code &= static_cast<uint16_t>(~kKeyModifiers);
  } else if ((code & 0xFF00) == 0) {
    // A plain key does not count while a modifier is held.
    if (KeyDown(platform::VK_SHIFT) || KeyDown(platform::VK_CONTROL) || KeyDown(platform::VK_MENU)) return false;
  } else {
    // The modifiers named must be down, but further ones do not disqualify: 0x0141 also counts
    // while Shift and Control are both held.
    if ((code & kKeyShift) && !KeyDown(platform::VK_SHIFT)) return false;
    if ((code & kKeyControl) && !KeyDown(platform::VK_CONTROL)) return false;
    if ((code & kKeyAlt) && !KeyDown(platform::VK_MENU)) return false;
  }
  return (code & kKeyRelease) ? !KeyDown(key) : KeyDown(key);
}

uint16_t EventToKeyCode(const WIDGET_EVENT& event) {
  switch (event.code) {
    case kEventKEYD: return GuiLastKeyMapCode();
    case kEventLBTD: return 1;
    case kEventLBTU: return 0x8001;
    case kEventRBTD: return 2;
    case kEventRBTU: return 0x8002;
    default: return 0;
  }
}

KEY_HOOK GetGlobalKeyHook() { return g_hook; }
void SetGlobalKeyHook(KEY_HOOK hook) { g_hook = hook; }
bool ClaimAllKeysHook(uint16_t) { return true; }

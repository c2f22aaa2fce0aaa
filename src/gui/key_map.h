#pragma once
// Key maps and key actions. A key-map code is 16 bits: the key in the low byte (a virtual key, or
// the mouse buttons 1 left, 2 right, 4 middle), then Shift 0x100, Control 0x200, Alt 0x400,
// Hankaku 0x800, toggle 0x1000, any 0x4000 and release 0x8000. A named map binds codes to an
// action name and an optional bound text, newest binding first. Named actions are either event
// actions (kind 0: a key event calls their handler through KEY_MAP::Dispatch) or polled actions
// (kind 1: the game asks every frame whether one of their keys is held).
// Main thread only; nothing here takes a lock.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct WIDGET_EVENT;

constexpr uint16_t kKeyShift = 0x0100;
constexpr uint16_t kKeyControl = 0x0200;
constexpr uint16_t kKeyAlt = 0x0400;
constexpr uint16_t kKeyHankaku = 0x0800;
constexpr uint16_t kKeyModifiers = 0x0F00;
constexpr uint16_t kKeyToggle = 0x1000;
constexpr uint16_t kKeyAny = 0x4000;
constexpr uint16_t kKeyRelease = 0x8000;

constexpr int kEventKeyAction = 0;
constexpr int kPolledKeyAction = 1;

// A named action with one handler. Counted with a plain integer (main thread only): releasing
// the last reference deletes it.
class KEY_ACTION {
 public:
  KEY_ACTION() = default;
  virtual ~KEY_ACTION() = default;
  KEY_ACTION(const KEY_ACTION&) = delete;
  KEY_ACTION& operator=(const KEY_ACTION&) = delete;

  // code: the event's key code; text: the binding's bound text or null; context: what the
  // dispatching screen passed (the game-play state).
  virtual void Invoke(uint16_t code, const char* action, const char* text, void* context) = 0;

  void AddRef() { ++count_; }
  // Deletes the action when the count drops to 0 or below.
  void Release() {
    if (--count_ <= 0) delete this;
  }
  int GetCount() const { return count_; }

 private:
  int count_ = 0;
};

// Enters the action under the name, or replaces the action and kind of an existing name (the old
// action's reference is released). The registry holds one reference to each action.
void RegisterKeyAction(const char* name, KEY_ACTION* action, int kind);
void RegisterPolledKeyAction(const char* name);
// The kind registered for the name: 0 event, 1 polled, -1 when the name is not registered.
int GetKeyActionKind(const char* name);

class KEY_MAP {
 public:
  static constexpr int kSlots = 8;
  using SLOTS = std::array<uint16_t, kSlots>;

  KEY_MAP() = default;
  KEY_MAP(const KEY_MAP&) = delete;
  KEY_MAP& operator=(const KEY_MAP&) = delete;

  // Replaces the binding of exactly this code and records the code under the action (at most
  // eight codes an action; a ninth binds but is not recorded). A null action binds nothing.
  void Bind(uint16_t code, const char* action, const char* text);
  void Unbind(uint16_t code);
  void CopyFrom(const KEY_MAP& other);

  // Calls the handler of the first binding that matches the code (toggle bindings match press
  // and release with any modifiers; others need equal release bit and modifiers). True when a
  // handler was called.
  bool Dispatch(uint16_t code, void* context) const;
  // The action name of the binding that Dispatch takes for the code (which need not be the one
  // LookupAction finds), or null.
  const char* DispatchedAction(uint16_t code) const;
  // The first binding that matches the code (equal release bit; equal modifiers unless the
  // binding is an any binding): its action name, its bound text; null when none.
  const char* LookupAction(uint16_t code) const;
  const char* LookupBoundText(uint16_t code) const;
  // The bindings of the code's key (its low byte), newest first: each one's code and action.
  std::vector<std::pair<uint16_t, std::string>> BindingsOfKey(uint16_t code) const;

  // True when a key bound to the polled action is held now (keys the global hook claims skipped).
  bool IsActionKeyDown(const char* action) const;
  // The action's eight code slots (0 = free), or null when the action has no codes here.
  const SLOTS* FindBindingForAction(const char* action) const;
  // The first code of the action, or 0.
  uint16_t FindCodeForAction(const char* action) const;

 private:
  struct BINDING {
    uint16_t code;
    std::string action;
    bool has_text;
    std::string text;
  };
  const BINDING* FindLookupMatch(uint16_t code) const;
  const BINDING* FindDispatchMatch(uint16_t code) const;
  void RemoveFromIndex(uint16_t code);

  std::array<std::vector<BINDING>, 256> chains_;  // by the code's low byte; newest first
  std::map<std::string, SLOTS> index_;            // ordered by action name, byte-wise
};

// The named maps of the process. Create registers a new empty map under the name (a map that
// was registered under it before is freed); null names give null or do nothing.
KEY_MAP* CreateKeyMap(const char* name);
KEY_MAP* FindKeyMap(const char* name);
void DeleteKeyMap(const char* name);

// True when the key of the code is held now in the way the code asks: mouse buttons from the
// mouse store, keys from the live keyboard state.
bool IsKeyCodeHeld(uint16_t code);
// The key code of a KEYD (the router's last key), LBTD, LBTU, RBTD or RBTU event; 0 for others.
uint16_t EventToKeyCode(const WIDGET_EVENT& event);

// The global key hook: a hook answering true claims the code, so polled actions ignore it.
using KEY_HOOK = bool (*)(uint16_t key_code);
KEY_HOOK GetGlobalKeyHook();
void SetGlobalKeyHook(KEY_HOOK hook);
// The hook that claims every key, installed while the game window is inactive.
bool ClaimAllKeysHook(uint16_t key_code);

#include "platform/keyboard.h"

#include <array>
#include <cstring>

#include "platform/keyboard_layout.h"
#include "platform/keys.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace platform {

namespace {

// Key changes arrive from the window system's events on the main thread, where the key states are
// also read.
using KeyState = std::array<uint8_t, 256>;
KeyState g_async{};
KeyState g_message{};

void change_key(KeyState& st, uint8_t vk, bool is_down) {
  uint8_t& s = st[vk];
  if (is_down && !(s & 0x80) && (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL)) s ^= 0x01;
  s = static_cast<uint8_t>(is_down ? (s | 0x80) : (s & ~0x80));
  auto pair = [&st](uint8_t left, uint8_t right, uint8_t shared) {
    bool any = (st[left] & 0x80) || (st[right] & 0x80);
    st[shared] = static_cast<uint8_t>(any ? (st[shared] | 0x80) : (st[shared] & ~0x80));
  };
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) pair(VK_LSHIFT, VK_RSHIFT, VK_SHIFT);
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) pair(VK_LCONTROL, VK_RCONTROL, VK_CONTROL);
  if (vk == VK_LMENU || vk == VK_RMENU) pair(VK_LMENU, VK_RMENU, VK_MENU);
}

uint16_t read_key(const KeyState& st, int vk) {
  if (vk < 0 || vk > 255) return 0;
  uint8_t s = st[static_cast<size_t>(vk)];
  return static_cast<uint16_t>(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

// The side of Shift, Control or Alt that a key message names by the shared code: Right Shift has
// its own scan code, the right Control and Alt keys are extended keys.
uint8_t sided_key(uintptr_t vk, intptr_t lparam) {
  const uint32_t bits = static_cast<uint32_t>(lparam);
  const bool extended = (bits >> 24) & 1;
  switch (vk) {
    case VK_SHIFT: return ((bits >> 16) & 0xff) == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL: return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU: return extended ? VK_RMENU : VK_LMENU;
    default: return static_cast<uint8_t>(vk & 0xff);
  }
}

bool down(const uint8_t* state, unsigned vk) { return (state[vk & 0xff] & 0x80) != 0; }

int one_character(char out[2], uint8_t c) {
  out[0] = static_cast<char>(c);
  return 1;
}

// The accent of a dead key pressed last, waiting for the next key's character; 0 for none.
uint8_t g_dead_accent = 0;

void translate_key_message(const Message& m) {
  if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN) return;
  uint8_t state[256];
  get_keyboard_state(state);
  char out[2] = {0, 0};
  int n = translate_key_to_ascii(static_cast<unsigned>(m.wparam), high_word(m.lparam), state, out);
  uint32_t char_message = m.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  for (int i = 0; i < n; ++i)
    post_message(m.window, char_message, static_cast<uint8_t>(out[i]), m.lparam);
}

}  // namespace

void get_keyboard_state(uint8_t state[256]) { std::memcpy(state, g_message.data(), g_message.size()); }

uint16_t key_state(int vk) { return read_key(g_message, vk); }
uint16_t async_key_state(int vk) { return read_key(g_async, vk); }

void set_key_down(uint8_t vk, bool is_down) { change_key(g_async, vk, is_down); }

void set_key_toggled(uint8_t vk, bool on) {
  for (KeyState* st : {&g_async, &g_message})
    (*st)[vk] = static_cast<uint8_t>(on ? ((*st)[vk] | 0x01) : ((*st)[vk] & ~0x01));
}

void release_all_keys() {
  for (auto& s : g_async) s &= 0x01;
  g_dead_accent = 0;
}

void note_taken_message(const Message& m) {
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: change_key(g_message, sided_key(m.wparam, m.lparam), true); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: change_key(g_message, sided_key(m.wparam, m.lparam), false); break;
    case WM_LBUTTONDOWN: change_key(g_message, VK_LBUTTON, true); break;
    case WM_LBUTTONUP: change_key(g_message, VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN: change_key(g_message, VK_RBUTTON, true); break;
    case WM_RBUTTONUP: change_key(g_message, VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN: change_key(g_message, VK_MBUTTON, true); break;
    case WM_MBUTTONUP: change_key(g_message, VK_MBUTTON, false); break;
    case WM_ACTIVATE:
      if ((m.wparam & 0xffff) == WA_INACTIVE)
        for (auto& s : g_message) s &= 0x01;
      break;
    default: break;
  }
}

int translate_key_to_ascii(unsigned vk, unsigned /*scan*/, const uint8_t state[256], char out[2]) {
  vk &= 0xff;
  const bool shift = down(state, VK_SHIFT);
  const bool control = down(state, VK_CONTROL);
  const bool alt = down(state, VK_MENU);
  const bool caps = (state[VK_CAPITAL] & 0x01) != 0;
  const bool num = (state[VK_NUMLOCK] & 0x01) != 0;
  const KeyboardLayout& layout = keyboard_layout();
  const LayoutKey* key = layout.ByVirtualKey(vk);

  auto one = [out](char c) { return one_character(out, static_cast<uint8_t>(c)); };
  // The key's character in a shift state: -1 for a dead key, its accent in `out`.
  auto typed = [&](int index) {
    if (caps) index |= kLayoutCaps;
    const auto c = static_cast<char>(key->characters[index]);
    if (!c) return 0;
    out[0] = c;
    return (key->dead & (1u << index)) ? -1 : 1;
  };
  // Control and Alt together are AltGr: on a layout with AltGr the keys' third and fourth
  // characters, on one without none at all.
  if (control && alt) return key && layout.altgr ? typed(kLayoutAltGr | (shift ? kLayoutShift : 0)) : 0;
  if (key) {
    if (!control) return typed(shift ? kLayoutShift : 0);
    // Control: the letters' control characters, and those of a few punctuation keys.
    if (vk >= 'A' && vk <= 'Z') return one(static_cast<char>(vk - 'A' + 1));
    if (vk >= '0' && vk <= '9') {
      if (shift && vk == '2') return one(0);
      if (shift && vk == '6') return one(0x1e);
      return 0;
    }
    if (key->dead & 1) return 0;
    switch (key->characters[0]) {
      case '[': return one(0x1b);
      case '\\': return one(0x1c);
      case ']': return one(0x1d);
      case '-': return shift ? one(0x1f) : 0;
      default: return 0;
    }
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) {
    if (!num || control) return 0;
    return one(static_cast<char>('0' + (vk - VK_NUMPAD0)));
  }
  switch (vk) {
    case VK_SPACE: return one(' ');
    case VK_BACK: return one(control ? 0x7f : 0x08);
    case VK_TAB: return control ? 0 : one('\t');
    case VK_RETURN: return one(control ? '\n' : '\r');
    case VK_ESCAPE: return one(0x1b);
    case VK_MULTIPLY: return control ? 0 : one('*');
    case VK_ADD: return control ? 0 : one('+');
    case VK_SUBTRACT: return control ? 0 : one('-');
    case VK_DIVIDE: return control ? 0 : one('/');
    case VK_DECIMAL: return (!num || control) ? 0 : one(layout.keypad_decimal);
    default: return 0;
  }
}

int type_key(unsigned vk, unsigned scan, const uint8_t state[256], char out[2], bool repeat) {
  int n = translate_key_to_ascii(vk, scan, state, out);
  const uint8_t pending = g_dead_accent;
  // A dead key held down: its accent waits once, however often the key repeats.
  if (n < 0 && repeat) return -1;
  if (n < 0) {
    // A second dead key: both accents, as they stand.
    if (pending) {
      g_dead_accent = 0;
      out[1] = out[0];
      out[0] = static_cast<char>(pending);
      return 2;
    }
    g_dead_accent = static_cast<uint8_t>(out[0]);
    return -1;
  }
  // A key without a character (Shift, an arrow) leaves the accent waiting.
  if (n == 0 || !pending) return n;
  g_dead_accent = 0;
  const auto c = static_cast<uint8_t>(out[0]);
  // A control character (Return, Tab, Escape, Backspace, Control and a letter) puts no accent
  // anywhere: the accent is dropped and the key does what it does alone.
  if (c < 0x20 || c == 0x7F) return n;
  if (const uint8_t composed = compose_dead_key(pending, c)) return one_character(out, composed);
  // A space types the accent alone; any other character follows the accent.
  if (c == ' ') return one_character(out, pending);
  out[1] = out[0];
  out[0] = static_cast<char>(pending);
  return 2;
}

uint16_t key_for_character(char c) {
  const auto u = static_cast<unsigned char>(c);
  switch (u) {
    case ' ': return VK_SPACE;
    case '\b': return VK_BACK;
    case '\t': return VK_TAB;
    case '\r': return VK_RETURN;
    case 0x1b: return VK_ESCAPE;
    default: break;
  }
  // A digit is its digit key, whatever the layout puts beside it.
  if (u >= '0' && u <= '9') return u;
  if (u == 0) return 0xFFFF;
  const uint16_t typing = key_typing_character(c);
  return typing != 0xFFFF ? typing : key_standing_for(c);
}

void install_character_translation() { set_message_translator(&translate_key_message); }

}  // namespace platform

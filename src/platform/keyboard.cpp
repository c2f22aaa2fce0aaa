#include "platform/keyboard.h"

#include <array>
#include <cstring>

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

struct Punctuation {
  uint8_t vk;
  char plain;
  char shifted;
  char control;  // the control character Control gives, 0 for none
};
constexpr Punctuation kPunctuation[] = {
    {VK_OEM_1, ';', ':', 0},      {VK_OEM_PLUS, '=', '+', 0},  {VK_OEM_COMMA, ',', '<', 0},
    {VK_OEM_MINUS, '-', '_', 0},  {VK_OEM_PERIOD, '.', '>', 0}, {VK_OEM_2, '/', '?', 0},
    {VK_OEM_3, '`', '~', 0},      {VK_OEM_4, '[', '{', 0x1b},  {VK_OEM_5, '\\', '|', 0x1c},
    {VK_OEM_6, ']', '}', 0x1d},   {VK_OEM_7, '\'', '"', 0},
};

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
  if (control && alt) return 0;  // the US layout has no AltGr characters

  auto one = [&](char c) {
    out[0] = c;
    return 1;
  };
  if (vk >= 'A' && vk <= 'Z') {
    if (control) return one(static_cast<char>(vk - 'A' + 1));
    return one(static_cast<char>((shift != caps) ? vk : vk + 32));
  }
  if (vk >= '0' && vk <= '9') {
    if (control) {
      if (shift && vk == '2') return one(0);
      if (shift && vk == '6') return one(0x1e);
      return 0;
    }
    return one(shift ? ")!@#$%^&*("[vk - '0'] : static_cast<char>(vk));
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
    case VK_DECIMAL: return (!num || control) ? 0 : one('.');
    default: break;
  }
  for (const Punctuation& p : kPunctuation) {
    if (p.vk != vk) continue;
    if (control) {
      if (vk == VK_OEM_MINUS && shift) return one(0x1f);
      return p.control ? one(p.control) : 0;
    }
    return one(shift ? p.shifted : p.plain);
  }
  return 0;
}

uint16_t key_for_character(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<uint16_t>(u - 32);
  if (u >= 'A' && u <= 'Z') return static_cast<uint16_t>(0x100 | u);
  if (u >= '0' && u <= '9') return u;
  static const char kShiftedDigits[] = ")!@#$%^&*(";
  for (int i = 0; i < 10; ++i)
    if (kShiftedDigits[i] == c) return static_cast<uint16_t>(0x100 | ('0' + i));
  for (const Punctuation& p : kPunctuation) {
    if (p.plain == c) return p.vk;
    if (p.shifted == c) return static_cast<uint16_t>(0x100 | p.vk);
  }
  switch (u) {
    case ' ': return VK_SPACE;
    case '\b': return VK_BACK;
    case '\t': return VK_TAB;
    case '\r': return VK_RETURN;
    case 0x1b: return VK_ESCAPE;
    default: return 0xFFFF;
  }
}

void install_character_translation() { set_message_translator(&translate_key_message); }

}  // namespace platform

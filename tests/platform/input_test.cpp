/*
 * Feeds input events to a window and checks the messages that come out of the queue, the key state
 * on both sides of that queue, and the characters keys translate to. Key state, lock toggles, the
 * queue and the installed translator belong to the whole process, so the fixture resets them
 * around each test. Many checks depend on when messages are taken: the asynchronous state changes
 * as an event is delivered, the message state only as its message leaves the queue. The plain
 * translation tests need no window, as they hand over a 256-byte key state of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace {

using platform::InputEvent;

// The tests using this window mostly read messages straight from the queue, so it has nothing to
// do.
intptr_t IgnoreAll(platform::WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

// A target window and an empty queue and key state for each test.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::register_window_class("InputTestTarget", &IgnoreAll);
    window_ = platform::create_window("InputTestTarget", "target");
    ResetKeys();
    // Fixed starting toggles make exact checks possible: after one press of Caps Lock its state
    // can be expected to be 1.
    platform::set_key_toggled(platform::VK_CAPITAL, false);
    platform::set_key_toggled(platform::VK_NUMLOCK, true);
  }
  void TearDown() override {
    // The window has to exist still, because the reset posts a message to it; it is destroyed
    // last. The translator is removed because one test installs it and it would otherwise stay in
    // place for the tests that follow.
    ResetKeys();
    platform::set_message_translator(nullptr);
    platform::destroy_window(window_);
  }
  // The order matters. Leftover key messages change the message state as they are taken, so the
  // deactivation is posted behind them and the queue drained last; draining before posting would
  // leave that message for the test to find.
  void ResetKeys() {
    platform::release_all_keys();
    platform::post_message(window_, platform::WM_ACTIVATE, platform::WA_INACTIVE, 0);
    Drain();
  }
  // Emptying the queue is also what brings the message key state up to date, so some tests call
  // this only for that effect and ignore the result.
  std::vector<platform::Message> Drain() {
    std::vector<platform::Message> out;
    platform::Message m;
    while (platform::peek_message(m, true)) out.push_back(m);
    return out;
  }
  // The default scan code serves the tests that do not look at it; those checking parameter bits
  // pass the real one.
  void Key(uint8_t vk, bool down, uint8_t scan = 0x1e, bool extended = false) {
    InputEvent e;
    e.kind = down ? InputEvent::KeyDown : InputEvent::KeyUp;
    e.vk = vk;
    e.scan = scan;
    e.extended = extended;
    platform::deliver_input(window_, e);
  }
  platform::WindowHandle window_ = nullptr;
};

TEST_F(InputTest, KeyMessagesCarryTheVirtualKeyAndTheParameterBits) {
  Key('A', true, 0x1e);
  Key('A', true, 0x1e);  // held: the window system repeats it
  Key('A', false, 0x1e);
  Key(platform::VK_UP, true, 0x48, true);
  auto m = Drain();
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].window, window_);
  EXPECT_EQ(m[0].message, platform::WM_KEYDOWN);
  EXPECT_EQ(m[0].wparam, uintptr_t{'A'});
  // The low 16 bits are the repeat count, bits 16 to 23 the scan code, bit 24 marks an extended
  // key, bit 30 a key that was already down and bit 31 a release. So 0x1e with a count of 1 is
  // 0x001e0001, the repeat adds 0x40000000, and the release adds 0xc0000000.
  EXPECT_EQ(static_cast<uint32_t>(m[0].lparam), 0x001e0001u);
  EXPECT_EQ(static_cast<uint32_t>(m[1].lparam), 0x401e0001u);  // was down before
  EXPECT_EQ(m[2].message, platform::WM_KEYUP);
  EXPECT_EQ(static_cast<uint32_t>(m[2].lparam), 0xc01e0001u);  // was down, being released
  EXPECT_EQ(static_cast<uint32_t>(m[3].lparam), 0x01480001u);  // extended key
}

TEST_F(InputTest, KeyStateHasBit0x8000WhileDownAndSidesShareTheirCode) {
  EXPECT_EQ(platform::key_state('Q'), 0);
  Key('Q', true);
  // The asynchronous state changes with the event, the message state when its message is taken.
  EXPECT_EQ(platform::async_key_state('Q'), 0x8000);
  EXPECT_EQ(platform::key_state('Q'), 0);
  Drain();
  EXPECT_EQ(platform::key_state('Q'), 0x8000);
  Key(platform::VK_LSHIFT, true, 0x2a);
  Key(platform::VK_RSHIFT, true, 0x36);
  // Left Shift goes up while right Shift stays down, so the shared code must not be cleared by the
  // first release.
  Key(platform::VK_LSHIFT, false, 0x2a);
  auto m = Drain();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].wparam, uintptr_t{platform::VK_SHIFT});  // messages name the shared code
  EXPECT_EQ(m[1].wparam, uintptr_t{platform::VK_SHIFT});
  EXPECT_TRUE(platform::key_state(platform::VK_SHIFT) & 0x8000);  // the right one is still down
  EXPECT_TRUE(platform::key_state(platform::VK_RSHIFT) & 0x8000);
  EXPECT_FALSE(platform::key_state(platform::VK_LSHIFT) & 0x8000);
  Key(platform::VK_RSHIFT, false, 0x36);
  Key('Q', false);
  uint8_t state[256];
  platform::get_keyboard_state(state);
  // Both releases are delivered but still queued, so the message state shows Q as down. In this
  // array a held key is bit 0x80 of its byte, where the single-key call returns 0x8000.
  EXPECT_EQ(state[size_t{'Q'}] & 0x80, 0x80);
  Drain();
  EXPECT_FALSE(platform::key_state(platform::VK_SHIFT) & 0x8000);
  EXPECT_EQ(platform::key_state('Q'), 0);
  // Caps Lock flips its toggle bit on each press.
  Key(platform::VK_CAPITAL, true);
  Key(platform::VK_CAPITAL, false);
  Drain();
  // Exactly 1 means toggled on and no longer held: the low bit is set and 0x8000 is clear.
  EXPECT_EQ(platform::key_state(platform::VK_CAPITAL), 1);
  // Key codes end at 255; a larger one has to answer 0.
  EXPECT_EQ(platform::key_state(1000), 0);
}

TEST_F(InputTest, AltMakesSystemKeys) {
  Key(platform::VK_LMENU, true, 0x38);
  Key(platform::VK_RETURN, true, 0x1c);
  Key(platform::VK_RETURN, false, 0x1c);
  Key(platform::VK_LMENU, false, 0x38);
  Key(platform::VK_F10, true, 0x44);
  auto m = Drain();
  ASSERT_EQ(m.size(), 5u);
  EXPECT_EQ(m[0].message, platform::WM_SYSKEYDOWN);
  // The left Alt was pressed, but as with Shift the message names the shared code.
  EXPECT_EQ(m[0].wparam, uintptr_t{platform::VK_MENU});
  EXPECT_EQ(m[1].message, platform::WM_SYSKEYDOWN);
  EXPECT_TRUE(static_cast<uint32_t>(m[1].lparam) & (1u << 29));  // Alt held
  EXPECT_EQ(m[2].message, platform::WM_SYSKEYUP);
  EXPECT_EQ(m[2].wparam, uintptr_t{platform::VK_RETURN});
  EXPECT_EQ(m[3].message, platform::WM_SYSKEYUP);  // Alt's own release
  EXPECT_EQ(m[3].wparam, uintptr_t{platform::VK_MENU});
  EXPECT_EQ(m[4].message, platform::WM_SYSKEYDOWN);  // F10 alone
  // Control with Alt gives plain key messages.
  Key(platform::VK_LCONTROL, true);
  Key(platform::VK_LMENU, true);
  Key('K', true);
  m = Drain();
  ASSERT_EQ(m.size(), 3u);
  // Only the K is checked: with Control down as well, Alt no longer turns it into a system key.
  EXPECT_EQ(m[2].message, platform::WM_KEYDOWN);
}

// A window that keeps the messages it is given and leaves the rest to the default handling.
std::vector<uint32_t> g_seen;
intptr_t KeepAndDefault(platform::WindowHandle w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  g_seen.push_back(message);
  // Everything is passed on so that the default handling can react to Alt+F4; the close message is
  // recorded when it arrives here in turn.
  return platform::default_window_proc(w, message, wparam, lparam);
}

TEST_F(InputTest, AltF4AsksTheWindowToCloseAsItsCloseBoxDoes) {
  platform::register_window_class("AltF4Target", &KeepAndDefault);
  platform::WindowHandle w = platform::create_window("AltF4Target", "target");
  struct Case {
    const char* what;
    std::vector<uint8_t> held;
    bool closes;
  };
  const Case cases[] = {
      {"Alt+F4", {platform::VK_LMENU}, true},
      {"F4 alone", {}, false},
      {"Control+Alt+F4", {platform::VK_LCONTROL, platform::VK_LMENU}, false},
  };
  for (const Case& c : cases) {
    // A case never releases its keys. Without this reset the Alt of the first case would still be
    // held in "F4 alone" and close the window there too.
    ResetKeys();
    g_seen.clear();
    for (uint8_t k : c.held) {
      InputEvent e;
      // The kind is left at its default, which this test takes to be a key press.
      e.vk = k;
      platform::deliver_input(w, e);
    }
    InputEvent f4;
    f4.vk = platform::VK_F4;
    f4.scan = 0x3e;
    platform::deliver_input(w, f4);
    // The queue is emptied once, before the first dispatch, so a message posted while another is
    // being handled is not dispatched in this loop.
    for (const platform::Message& m : Drain()) platform::dispatch_message(m);
    const bool closed = std::find(g_seen.begin(), g_seen.end(), platform::WM_CLOSE) != g_seen.end();
    EXPECT_EQ(closed, c.closes) << c.what;
  }
  // The fixture only destroys its own window, so this one is destroyed here.
  platform::destroy_window(w);
}

TEST_F(InputTest, MouseAndWindowEvents) {
  InputEvent e;
  // One event object is changed step by step, and fields not set again carry over: the release
  // still has button 1, and the later presses still have x 20 and y 300.
  e.kind = InputEvent::ButtonDown;
  e.button = 1;
  e.x = 17;
  e.y = 300;
  platform::deliver_input(window_, e);
  e.kind = InputEvent::MouseMove;
  e.x = 20;
  platform::deliver_input(window_, e);
  e.kind = InputEvent::ButtonUp;
  platform::deliver_input(window_, e);
  e.kind = InputEvent::ButtonDown;
  e.button = 2;
  platform::deliver_input(window_, e);
  e.button = 3;
  platform::deliver_input(window_, e);
  auto m = Drain();
  ASSERT_EQ(m.size(), 5u);
  EXPECT_EQ(m[0].message, platform::WM_LBUTTONDOWN);
  // The word lists the buttons down after the event. The press already includes itself, the move
  // keeps it, the release gives 0, and the middle press made while the right button is held gives
  // both.
  EXPECT_EQ(m[0].wparam, platform::MK_LBUTTON);
  // Position is packed with x in the low 16 bits and y in the high 16: 300 * 65536 + 17 is
  // 19660817.
  EXPECT_EQ(platform::low_word(m[0].lparam), 17);
  EXPECT_EQ(platform::high_word(m[0].lparam), 300);
  EXPECT_EQ(m[1].message, platform::WM_MOUSEMOVE);
  EXPECT_EQ(m[1].wparam, platform::MK_LBUTTON);
  EXPECT_EQ(m[2].message, platform::WM_LBUTTONUP);
  EXPECT_EQ(m[2].wparam, 0u);
  EXPECT_EQ(m[3].message, platform::WM_RBUTTONDOWN);
  EXPECT_EQ(m[4].message, platform::WM_MBUTTONDOWN);
  EXPECT_EQ(m[4].wparam, platform::MK_RBUTTON | platform::MK_MBUTTON);
  // Mouse buttons share the key state with the keyboard. The right one is left held on purpose,
  // for the focus check at the end of the test.
  EXPECT_TRUE(platform::key_state(platform::VK_RBUTTON) & 0x8000);

  InputEvent w;
  w.kind = InputEvent::Resized;
  w.width = 800;
  w.height = 600;
  platform::deliver_input(window_, w);
  w.kind = InputEvent::Close;
  platform::deliver_input(window_, w);
  Key('W', true);
  w.kind = InputEvent::FocusLost;
  platform::deliver_input(window_, w);
  w.kind = InputEvent::FocusGained;
  platform::deliver_input(window_, w);
  m = Drain();
  // Size, close and the press of W come first, and the other four come from the two focus events.
  // The loss begins with the deactivation, and the gain ends with the activation.
  ASSERT_EQ(m.size(), 7u);
  EXPECT_EQ(m[0].message, platform::WM_SIZE);
  EXPECT_EQ(platform::low_word(m[0].lparam), 800);
  EXPECT_EQ(platform::high_word(m[0].lparam), 600);
  EXPECT_EQ(m[1].message, platform::WM_CLOSE);
  EXPECT_EQ(m[3].message, platform::WM_ACTIVATE);
  EXPECT_EQ(m[3].wparam, platform::WA_INACTIVE);
  EXPECT_EQ(m[4].message, platform::WM_ACTIVATEAPP);
  EXPECT_EQ(m[6].message, platform::WM_ACTIVATE);
  EXPECT_EQ(m[6].wparam, platform::WA_ACTIVE);
  // Keys held when the window lost the keyboard are released.
  EXPECT_EQ(platform::key_state('W'), 0);
  EXPECT_EQ(platform::key_state(platform::VK_RBUTTON), 0);
}

struct TranslateCase {
  std::vector<uint8_t> held;  // keys down besides the one translated
  bool caps;
  bool num;
  unsigned vk;
  std::string expected;  // the characters; empty for none
};

TEST(KeyTranslation, UsLayout) {
  using namespace platform;
  // Shift and Caps Lock cancel each other on letters. Control with a letter gives its control
  // character, so C, the third letter, gives 3, and Control with the left bracket gives the same
  // 0x1b as Escape. Keypad digits type only with Num Lock on.
  const TranslateCase cases[] = {
      {{}, false, true, 'A', "a"},
      {{VK_SHIFT}, false, true, 'A', "A"},
      {{}, true, true, 'A', "A"},
      {{VK_SHIFT}, true, true, 'A', "a"},
      {{VK_CONTROL}, false, true, 'C', "\x03"},
      {{}, false, true, '5', "5"},
      {{VK_SHIFT}, false, true, '5', "%"},
      {{VK_SHIFT}, false, true, '0', ")"},
      {{VK_CONTROL}, false, true, '5', ""},
      {{VK_MENU}, false, true, 'X', "x"},  // Alt alone does not change the character
      {{VK_CONTROL, VK_MENU}, false, true, 'X', ""},
      {{}, false, true, VK_SPACE, " "},
      {{}, false, true, VK_RETURN, "\r"},
      {{}, false, true, VK_BACK, "\b"},
      {{}, false, true, VK_ESCAPE, "\x1b"},
      {{}, false, true, VK_TAB, "\t"},
      {{}, false, true, VK_OEM_1, ";"},
      {{VK_SHIFT}, false, true, VK_OEM_7, "\""},
      {{VK_SHIFT}, false, true, VK_OEM_3, "~"},
      {{VK_CONTROL}, false, true, VK_OEM_4, "\x1b"},
      {{}, false, true, VK_NUMPAD0 + 7, "7"},
      {{}, false, false, VK_NUMPAD0 + 7, ""},
      {{}, false, true, VK_ADD, "+"},
      {{}, false, true, VK_LEFT, ""},
      {{}, false, true, VK_F1, ""},
      {{}, false, true, VK_SHIFT, ""},
  };
  for (const auto& c : cases) {
    uint8_t state[256] = {};
    // A held key is bit 0x80, while the two locks below are toggles in bit 0. Mixing them up would
    // make Caps Lock look pressed rather than switched on.
    for (uint8_t k : c.held) state[k] = 0x80;
    state[VK_CAPITAL] = c.caps ? 1 : 0;
    state[VK_NUMLOCK] = c.num ? 1 : 0;
    char out[2] = {'?', '?'};
    int n = translate_key_to_ascii(c.vk, 0, state, out);
    // The returned count sets the string's length, so the question marks placed in the buffer
    // beforehand do not show when nothing is typed.
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.expected) << "vk " << c.vk;
  }
}

TEST(KeyTranslation, EveryPrintableCharacterHasTheKeyThatTypesIt) {
  using namespace platform;
  for (int c = 0x20; c < 0x7f; ++c) {
    // The low byte is the virtual key and bit 0x100 means Shift. 0xFFFF means that no key types
    // the character, so it has to be ruled out before the value is split.
    const uint16_t key = key_for_character(static_cast<char>(c));
    ASSERT_NE(key, 0xFFFF) << static_cast<char>(c);
    uint8_t state[256] = {};
    if (key & 0x100) state[VK_SHIFT] = 0x80;
    char out[2] = {0, 0};
    // Goes back the other way: the key just found, with Shift if it asked for it, has to type
    // exactly the one character it was looked up for.
    ASSERT_EQ(translate_key_to_ascii(key & 0xFF, 0, state, out), 1) << static_cast<char>(c);
    EXPECT_EQ(out[0], static_cast<char>(c));
  }
  EXPECT_EQ(key_for_character('a'), 0x41);
  // An asterisk is Shift with the 8 key, 0x100 + 0x38.
  EXPECT_EQ(key_for_character('*'), 0x138);
  EXPECT_EQ(key_for_character('+'), 0x1BB);
  EXPECT_EQ(key_for_character('\xe9'), 0xFFFF);  // no key of the layout types it
}

TEST_F(InputTest, TranslationFollowsKeyPressesWithCharacters) {
  platform::install_character_translation();
  // Shift is released before the first message is taken: the character still sees it held.
  Key(platform::VK_LSHIFT, true, 0x2a);
  Key('H', true, 0x23);
  Key(platform::VK_LSHIFT, false, 0x2a);
  Key('H', false, 0x23);
  Key('I', true, 0x17);
  std::vector<platform::Message> taken;
  platform::Message m;
  while (platform::peek_message(m, true)) {
    taken.push_back(m);
    // Translating may add a character message to the queue, which this same loop then takes, so it
    // ends only when the characters have been taken too.
    platform::translate_message(m);
  }
  // Only the presses of letters give characters, each right after its key's turn in the queue.
  std::string typed;
  for (const auto& t : taken)
    if (t.message == platform::WM_CHAR) typed += static_cast<char>(t.wparam);
  EXPECT_EQ(typed, "Hi");
  ASSERT_EQ(taken.size(), 7u);
  // Three messages were still waiting when the H was translated, so its character lands behind
  // them at index 5, not right after its press at index 1. The matching parameter, with scan code
  // 0x23, shows it belongs to the H and not to the I.
  EXPECT_EQ(taken[5].message, platform::WM_CHAR);
  EXPECT_EQ(taken[5].lparam, taken[1].lparam);

  Key(platform::VK_LMENU, true);
  Key('H', true, 0x23);
  while (platform::peek_message(m, true)) {
    platform::translate_message(m);
    if (m.message == platform::WM_SYSCHAR || m.message == platform::WM_CHAR) taken.push_back(m);
  }
  // The last entry left from the first part is an ordinary character message, so this fails if Alt
  // with H gives no character at all.
  EXPECT_EQ(taken.back().message, platform::WM_SYSCHAR);
}

}  // namespace

/*
 * Turns one window-system event into changes of the asynchronous key state, records for the system
 * mouse and messages posted to the target window. deliver_input numbers the event, then branches
 * on its kind; keys go on to deliver_key, and the right Alt may pass through deliver_altgr, which
 * wraps it in a left Control. The key state is changed before a message is built, because the
 * choice of system message and the held-button bits are read back from it. g_control_for_altgr
 * lives on between events and is cleared when the focus goes.
 */
#include "platform/input.h"

#include <atomic>

#include "platform/keyboard.h"
#include "platform/keyboard_layout.h"
#include "platform/keys.h"
#include "platform/messages.h"
#include "platform/mouse_device.h"

namespace platform {

namespace {

// Messages name Shift, Control and Alt by their shared code.
uint8_t message_key(uint8_t vk) {
  // The side is not lost: note_taken_message finds it again from the scan code and extended flag
  // in the message's lparam.
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return vk;
  }
}

// The input delivered so far: each event's messages and system-mouse records carry its number.
std::atomic<uint64_t> g_input_sequence{0};

bool is_down(uint8_t vk) { return (async_key_state(vk) & 0x8000) != 0; }

// The 0 for any other button makes deliver_input drop the event before it indexes its offset
// table.
uint8_t button_key(int button) {
  switch (button) {
    case 1: return VK_LBUTTON;
    case 2: return VK_RBUTTON;
    case 3: return VK_MBUTTON;
    default: return 0;
  }
}

// Since the state is already updated, a button's press message includes its own bit and its
// release message does not.
uintptr_t held_buttons() {
  uintptr_t w = 0;
  if (is_down(VK_LBUTTON)) w |= MK_LBUTTON;
  if (is_down(VK_RBUTTON)) w |= MK_RBUTTON;
  if (is_down(VK_MBUTTON)) w |= MK_MBUTTON;
  if (is_down(VK_SHIFT)) w |= MK_SHIFT;
  if (is_down(VK_CONTROL)) w |= MK_CONTROL;
  return w;
}

intptr_t size_lparam(int width, int height) {
  // Height goes in the high word, width in the low: 800 by 600 gives 0x02580320.
  return static_cast<intptr_t>((static_cast<uint32_t>(height & 0xffff) << 16) | static_cast<uint32_t>(width & 0xffff));
}

// Whether the left Control is down only because AltGr is: the right Alt of a layout with AltGr
// holds Control with it, as Windows has it, so that keys see Control and Alt together (their
// third and fourth characters) and are no system keys.
bool g_control_for_altgr = false;

void deliver_key(WindowHandle target, const InputEvent& e, bool press, uint64_t sequence);

void deliver_altgr(WindowHandle target, const InputEvent& e, bool press, uint64_t sequence) {
  InputEvent control = e;
  control.vk = VK_LCONTROL;
  control.scan = 0x1D;
  control.extended = false;
  // A Control the player already holds is left alone, so releasing AltGr does not release it.
  // Control goes down first so that Alt's own press finds it held and is no system key; on release
  // Alt goes first for the same reason.
  if (press && !g_control_for_altgr && !is_down(VK_LCONTROL)) {
    g_control_for_altgr = true;
    deliver_key(target, control, true, sequence);
  }
  deliver_key(target, e, press, sequence);
  if (!press && g_control_for_altgr) {
    g_control_for_altgr = false;
    deliver_key(target, control, false, sequence);
  }
}

void deliver_key(WindowHandle target, const InputEvent& e, bool press, uint64_t sequence) {
  const uint8_t key = message_key(e.vk);
  const bool was_down = is_down(e.vk);
  // Must be read before the state changes: after Alt's own release VK_MENU may read as up, yet
  // that release still counts as made with Alt.
  const bool alt_before = is_down(VK_MENU);
  set_key_down(e.vk, press);
  // With Alt held (and Control not), keys are system keys; so are Alt's own press and release and
  // F10.
  const bool alt = press ? is_down(VK_MENU) : alt_before;
  const bool system = (alt && !is_down(VK_CONTROL)) || key == VK_F10;
  uint32_t message = press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  intptr_t lparam = make_key_lparam(1, e.scan, e.extended, alt, press ? was_down : true, !press);
  post_message(target, message, key, lparam, sequence);
}

}  // namespace

void deliver_input(WindowHandle target, const InputEvent& e) {
  const uint64_t sequence = ++g_input_sequence;
  switch (e.kind) {
    case InputEvent::KeyDown:
    case InputEvent::KeyUp:
      // The flag is tested too, so that a Control held for AltGr is still released if the layout
      // changed in between.
      if (e.vk == VK_RMENU && (keyboard_layout().altgr || g_control_for_altgr))
        deliver_altgr(target, e, e.kind == InputEvent::KeyDown, sequence);
      else
        deliver_key(target, e, e.kind == InputEvent::KeyDown, sequence);
      break;
    case InputEvent::MouseMove:
      if (SystemMouse* mouse = system_mouse()) {
        if (e.dx) mouse->add(MouseRecord::AxisX, e.dx, sequence);
        if (e.dy) mouse->add(MouseRecord::AxisY, e.dy, sequence);
      }
      post_message(target, WM_MOUSEMOVE, held_buttons(), make_point_lparam(e.x, e.y), sequence);
      break;
    case InputEvent::ButtonDown:
    case InputEvent::ButtonUp: {
      const bool press = e.kind == InputEvent::ButtonDown;
      const uint8_t vk = button_key(e.button);
      if (!vk) break;
      set_key_down(vk, press);
      if (SystemMouse* mouse = system_mouse()) {
        static const MouseRecord::Offset kOffsets[] = {MouseRecord::FirstButton, MouseRecord::SecondButton, MouseRecord::MiddleButton};
        // The index is 0 to 2 here, as button_key has turned other buttons away.
        mouse->add(kOffsets[e.button - 1], press ? 0x80 : 0, sequence);
      }
      uint32_t message = 0;
      if (e.button == 1) message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      if (e.button == 2) message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      if (e.button == 3) message = press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      post_message(target, message, held_buttons(), make_point_lparam(e.x, e.y), sequence);
      break;
    }
    case InputEvent::Close:
      // Display loss outranks a hang-up, and both outrank the signal count; a third signal reads
      // as the second.
      post_message(target, WM_CLOSE,
                   e.display_lost ? kCloseByDisplayLoss
                   : e.hung_up    ? kCloseByHangUp
                   : e.signals <= 0 ? 0
                   : e.signals == 1 ? kCloseBySignal
                                    : kCloseBySecondSignal,
                   0);
      break;
    case InputEvent::Resized: post_message(target, WM_SIZE, SIZE_RESTORED, size_lparam(e.width, e.height)); break;
    case InputEvent::Minimized: post_message(target, WM_SIZE, SIZE_MINIMIZED, 0); break;
    case InputEvent::Maximized: post_message(target, WM_SIZE, SIZE_MAXIMIZED, size_lparam(e.width, e.height)); break;
    case InputEvent::FocusGained:
      if (SystemMouse* mouse = system_mouse()) mouse->set_focus(true);
      post_message(target, WM_ACTIVATEAPP, 1, 0);
      post_message(target, WM_ACTIVATE, WA_ACTIVE, 0);
      break;
    case InputEvent::FocusLost:
      // No release will come for keys held while the window loses the keyboard.
      release_all_keys();
      // Left set, the flag would keep the next AltGr press from holding Control.
      g_control_for_altgr = false;
      if (SystemMouse* mouse = system_mouse()) mouse->set_focus(false);
      post_message(target, WM_ACTIVATE, WA_INACTIVE, 0);
      post_message(target, WM_ACTIVATEAPP, 0, 0);
      break;
  }
}

}  // namespace platform

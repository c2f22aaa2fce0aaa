#pragma once
// Input from the window system, as one event kind of its own, turned into the window messages the
// client expects: key messages with virtual-key codes and their parameter bits, mouse messages with
// the point and held buttons, close, size and activation. The back ends (SDL, or tests on the
// in-memory window) hand their events to deliver_input.
#include <cstdint>

#include "platform/window.h"

namespace platform {

struct InputEvent {
  enum Kind {
    KeyDown,
    KeyUp,
    MouseMove,
    ButtonDown,
    ButtonUp,
    Close,
    Resized,    // width, height
    Minimized,
    Maximized,  // width, height
    FocusGained,
    FocusLost,
  };
  Kind kind = KeyDown;
  // Keys: the virtual key (left and right Shift, Control and Alt keep their own codes), the
  // keyboard's scan code, the extended-key flag and whether the window system repeats the key.
  uint8_t vk = 0;
  uint8_t scan = 0;
  bool extended = false;
  // Mouse: the position in window pixels and the button (1 left, 2 right, 3 middle).
  int x = 0;
  int y = 0;
  // Mouse moves: the motion in pixels since the last move (the system mouse's records).
  int dx = 0;
  int dy = 0;
  int button = 0;
  int width = 0;
  int height = 0;
  // Close: how many interrupt or termination signals from the terminal have asked for it so far
  // (0: the window's own close).
  int signals = 0;
  // Close: the window system went away (the window's display was lost).
  bool display_lost = false;
  // Close: the terminal hung up (no second signal can come).
  bool hung_up = false;
};

// The WM_CLOSE wparam of a close that the terminal asked for: by the first signal, and by any
// later one (which ends the client without waiting any more).
constexpr uintptr_t kCloseBySignal = 1;
constexpr uintptr_t kCloseBySecondSignal = 2;
// The WM_CLOSE wparam of the close of a window whose display went away: nothing can be asked of
// the player any more.
constexpr uintptr_t kCloseByDisplayLoss = 3;
// The WM_CLOSE wparam of a close asked for by the terminal's hang-up: it ends the client at once, as
// a second signal does, since nobody is left to send one.
constexpr uintptr_t kCloseByHangUp = 4;

// Updates the key state and posts the event's window messages to `target`; mouse motion and
// buttons also go to the system mouse (platform/mouse_device.h) while it is acquired, and the
// focus changes tell it whether it can be had. The key and mouse messages and the records of
// each event carry its input sequence, one more than the event before.
void deliver_input(WindowHandle target, const InputEvent& event);

}  // namespace platform

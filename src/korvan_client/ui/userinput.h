#pragma once
// The client's mouse and joystick input. While the mouse device is acquired (the game window is
// active in full screen), the idle pass polls it: its buffered motion moves the pointer for the
// widget tree and its buttons become key events (left 1, right 2, middle 4; 0x8000 on release),
// so that mouse buttons can be bound like keys. While it is not acquired, the window procedure
// drives the pointer and buttons from window messages. A joystick, when one is attached, is
// opened and polled too; nothing reads its state yet.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gui/geometry.h"
#include "platform/mouse_device.h"
#include "platform/window.h"

// Sets up the mouse device for the game window, reads the player's button-swap setting
// (HKEY_CURRENT_USER "Control Panel\Mouse" "SwapMouseButtons" "1") and searches for a joystick.
// A mouse that cannot be had is logged; the window messages then drive the pointer alone.
bool InitDirectInput(platform::WindowHandle window);
// Lets go of the mouse and joystick devices.
void ReleaseDirectInput();
void AcquireMouse();
void UnacquireMouse();
bool IsMouseAcquired();
// Reads the mouse device's buffered records (up to 128 a read, read again while a read comes back
// full) and polls the joystick. Lost input is answered by acquiring the device again.
void PollMouse();
// Reads only the records of the mouse input that came before the window-system input with that
// sequence (platform/window.h), leaving the later ones to the idle pass's poll: the window
// procedure calls it before it handles a key, so that a key typed after a click or a drag acts
// after it, even when both reach the client within one pass (a slow frame). Sequence 0 (a key
// that no window-system input posted) reads nothing.
void PollMouseBefore(uint64_t sequence);

// Puts the pointer at a point of the frame (its pixels) and routes it there, so that hover
// follows.
void PutPointerAt(POINT at);

// Where the devices come from: the platform's, unless a test gives its own.
struct INPUT_DEVICE_SOURCE {
  std::function<std::unique_ptr<platform::MouseDevice>(std::string& error)> open_mouse;
  std::function<int()> joystick_count;
  std::function<std::unique_ptr<platform::JoystickDevice>(int index)> open_joystick;
};
INPUT_DEVICE_SOURCE PlatformInputDevices();
void SetInputDeviceSource(const INPUT_DEVICE_SOURCE& source);
// The opened joystick (null when none) and its last state.
platform::JoystickDevice* GetJoystickDevice();
const platform::JoystickState& GetJoystickState();

// Turns a key or mouse-button change (the key code, 0x8000 on release; the message's lparam with
// the repeat count low and the scan code high) into GUI key input: its characters, or the key.
void KV_TranslateKey(uint32_t key_code, intptr_t lparam);
// The key the GUI gets for a press of the key-map code (key, Shift 0x100, Control 0x200, Alt
// 0x400), as KV_TranslateKey gives it: the first character the key types with those modifiers,
// else the GUI key of a key without one (Escape 27, the arrows, F1 ...), else 0.
int KV_KeyOfPress(uint16_t code);

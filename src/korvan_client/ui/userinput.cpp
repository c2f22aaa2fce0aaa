#include "korvan_client/ui/userinput.h"

#include <algorithm>
#include <cstdlib>

#include "gui/event_routing.h"
#include "gui/gui_input.h"
#include "gui/gui_state.h"
#include "gui/widget.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/registry.h"
#include "shared_kernel/kernel.h"

INPUT_DEVICE_SOURCE PlatformInputDevices() {
  INPUT_DEVICE_SOURCE s;
  s.open_mouse = [](std::string& error) -> std::unique_ptr<platform::MouseDevice> {
    return platform::open_system_mouse(error);
  };
  s.joystick_count = [] { return platform::attached_joystick_count(); };
  s.open_joystick = [](int index) { return platform::open_joystick(index); };
  return s;
}

namespace {

INPUT_DEVICE_SOURCE& Source() {
  static INPUT_DEVICE_SOURCE source = PlatformInputDevices();
  return source;
}

std::unique_ptr<platform::MouseDevice> g_mouse;
std::unique_ptr<platform::JoystickDevice> g_joystick;
platform::JoystickState g_joystick_state;
bool g_acquired = false;

constexpr size_t kReadRecords = 128;

void LogFailure(const char* text) { KERNEL_LOG("SYSTEM FAILED: " << text); }

// The first attached joystick with two axes and a button, its axes set to -1000..1000.
void FindJoystick() {
  const int count = Source().joystick_count ? Source().joystick_count() : 0;
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<platform::JoystickDevice> joystick = Source().open_joystick ? Source().open_joystick(i) : nullptr;
    if (!joystick) {
      KERNEL_LOG("Failed to create joystick device");
      continue;
    }
    if (joystick->axes() < 2 || joystick->buttons() < 1) continue;
    if (!joystick->set_axis_range(0, -1000, 1000)) {
      KERNEL_LOG("Failed to set joystick X-axis range");
      continue;
    }
    if (!joystick->set_axis_range(1, -1000, 1000)) {
      KERNEL_LOG("Failed to set joystick Y-axis range");
      continue;
    }
    joystick->acquire();
    g_joystick = std::move(joystick);
    return;
  }
}

// One axis record: the position moves by the motion, held on the display. The window reports
// motion in the frame's own pixels, whatever the frame's size and however large the window shows
// it, so the pointer moves as far as the mouse did on the screen: scaling it by the frame's
// scale once more would make it outrun the mouse in any frame larger than the interface's.
void MovePointer(bool horizontal, int32_t motion) {
  POINT p = GetPointerPosition();
  const int step = std::clamp(motion, -1000000, 1000000);
  if (horizontal) p.x += step;
  else p.y += step;
  SetMousePosition(p.x, p.y);
  GuiRoutePointerEvent(GetPointerPosition(), gui_pointer_state[0], gui_pointer_state[1]);
}

// A button record: the store takes the physical button, the key path its key code.
void ButtonChange(int which, int32_t value) {
  const bool down = (value & 0x80) != 0;
  SetPhysicalMouseButton(which, down);
  const bool swapped = MouseButtonsSwapped();
  uint32_t code = 4;  // the middle button: its key-map key, as chord text and held-key tests name it
  if (which == 0) code = swapped ? 2 : 1;
  if (which == 1) code = swapped ? 1 : 2;
  if (!down) code |= 0x8000;
  KV_TranslateKey(code, 1);
}

// The records in order, as the poll reads them.
void FeedRecords(const platform::MouseRecord* records, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const platform::MouseRecord& r = records[i];
    switch (r.offset) {
      case platform::MouseRecord::AxisX: MovePointer(true, r.value); break;
      case platform::MouseRecord::AxisY: MovePointer(false, r.value); break;
      case platform::MouseRecord::FirstButton: ButtonChange(0, r.value); break;
      case platform::MouseRecord::SecondButton: ButtonChange(1, r.value); break;
      case platform::MouseRecord::MiddleButton: ButtonChange(2, r.value); break;
      default: break;  // the wheel and a fourth button are not used
    }
  }
}

}  // namespace

void PutPointerAt(POINT at) {
  SetMousePosition(at.x, at.y);
  GuiRoutePointerEvent(GetPointerPosition(), gui_pointer_state[0], gui_pointer_state[1]);
}

bool InitDirectInput(platform::WindowHandle) {
  ReleaseDirectInput();
  std::string error;
  g_mouse = Source().open_mouse ? Source().open_mouse(error) : nullptr;
  if (!g_mouse) {
    LogFailure("Unable to Create DirectInput Mouse Device");
    return true;
  }
  std::string swap;
  bool swapped = false;
  if (platform::registry_get_string(platform::RegistryRoot::CurrentUser, "Control Panel\\Mouse", "SwapMouseButtons",
                                    swap) &&
      !swap.empty())
    swapped = std::strtol(swap.c_str(), nullptr, 10) == 1;
  SetMouseButtonsSwapped(swapped);
  // The joystick is looked for on every set-up, whatever the swap setting says.
  FindJoystick();
  return true;
}

void ReleaseDirectInput() {
  if (g_mouse && g_acquired) g_mouse->unacquire();
  g_mouse.reset();
  g_joystick.reset();
  g_joystick_state = platform::JoystickState{};
  g_acquired = false;
}

void AcquireMouse() {
  if (!g_mouse) return;
  g_mouse->acquire();
  g_acquired = true;
}

void UnacquireMouse() {
  if (g_mouse) g_mouse->unacquire();
  g_acquired = false;
}

bool IsMouseAcquired() { return g_acquired; }

void PollMouse() {
  if (!g_mouse) return;
  while (g_acquired) {
    platform::MouseRecord records[kReadRecords];
    size_t count = 0;
    const platform::DeviceResult result = g_mouse->read(records, kReadRecords, count);
    if (result == platform::DeviceResult::InputLost) {
      g_mouse->acquire();
      break;
    }
    if (result != platform::DeviceResult::Ok) break;
    count = std::min(count, kReadRecords);
    FeedRecords(records, count);
    if (count < kReadRecords) break;
  }
  if (g_joystick && g_joystick->poll(g_joystick_state) == platform::DeviceResult::InputLost) g_joystick->acquire();
}

void PollMouseBefore(uint64_t sequence) {
  if (!g_mouse || sequence == 0) return;
  while (g_acquired) {
    platform::MouseRecord records[kReadRecords];
    size_t count = 0;
    // Lost input is left to the idle pass's poll, which acquires the mouse again.
    if (g_mouse->peek(records, kReadRecords, count) != platform::DeviceResult::Ok) return;
    count = std::min(count, kReadRecords);
    size_t before = 0;
    while (before < count && records[before].sequence < sequence) ++before;
    if (before == 0) return;
    size_t taken = 0;
    if (g_mouse->read(records, before, taken) != platform::DeviceResult::Ok) return;
    FeedRecords(records, std::min(taken, before));
    if (before < kReadRecords) return;
  }
}

void SetInputDeviceSource(const INPUT_DEVICE_SOURCE& source) { Source() = source; }
platform::JoystickDevice* GetJoystickDevice() { return g_joystick.get(); }
const platform::JoystickState& GetJoystickState() { return g_joystick_state; }

namespace {

// The characters a press of the key typed (`n` of them in `buffer`, as the layout's translation
// answered, with or without its dead keys), and a digit for a digit key that types none
// (Control-1 is unit group 1). A dead key answers -1.
int PressedCharacters(int n, unsigned vk, char buffer[2]) {
  if (n == 0 && vk >= '0' && vk <= '9') {
    buffer[0] = static_cast<char>(vk);
    n = 1;
  }
  return n;
}

}  // namespace

int KV_KeyOfPress(uint16_t code) {
  const unsigned vk = code & 0xFF;
  if (vk == 1 || vk == 2 || vk == 4) return static_cast<int>(vk);
  uint8_t state[256] = {};
  if (code & 0x100) state[platform::VK_SHIFT] = 0x80;
  if (code & 0x200) state[platform::VK_CONTROL] = 0x80;
  if (code & 0x400) state[platform::VK_MENU] = 0x80;
  char buffer[2] = {0, 0};
  if (PressedCharacters(platform::translate_key_to_ascii(vk, 0, state, buffer), vk, buffer) > 0)
    return static_cast<unsigned char>(buffer[0]);
  return VirtualKeyToGuiKey(static_cast<int>(vk));
}

void KV_TranslateKey(uint32_t key_code, intptr_t lparam) {
  uint8_t state[256];
  platform::get_keyboard_state(state);
  const bool up = (key_code & 0x8000) != 0;
  const unsigned vk = key_code & 0x7fff;
  char buffer[2] = {0, 0};
  // A press of a key that was down already is the keyboard's auto-repeat. The message's own
  // transition bit decides, not the code: a system key (F10) comes as a press on its release.
  const auto bits = static_cast<uint32_t>(lparam);
  const bool auto_repeat = !up && (bits & (1u << 30)) != 0 && (bits & (1u << 31)) == 0;
  // A press types with the layout's dead keys (which wait for the next key); a release types
  // nothing and leaves a waiting accent alone.
  int n = up ? 0
             : PressedCharacters(platform::type_key(vk, platform::high_word(lparam), state, buffer, auto_repeat), vk,
                                 buffer);
  const uint32_t low = key_code & 0xffff;
  if (low == platform::VK_SHIFT || low == platform::VK_CONTROL || low == platform::VK_MENU) return;

  int modifiers = 0;
  uint16_t flags = static_cast<uint16_t>(low);
  if (state[platform::VK_SHIFT] & 0x80) {
    modifiers |= kGuiShift;
    flags |= 0x100;
  }
  if (state[platform::VK_CONTROL] & 0x80) {
    modifiers |= kGuiControl;
    flags |= 0x200;
  }
  if (state[platform::VK_MENU] & 0x80) {
    modifiers |= kGuiAlt;
    flags |= 0x400;
  }
  if (up) flags |= 0x8000;

  // A release carries no character: the key's character went with its press, and a text field
  // must get one letter for one keystroke. The release still reaches the key router (character 0
  // with the release bit), where key maps find their release bindings.
  if (up) {
    buffer[0] = 0;
    n = 1;
  }
  const int repeat = platform::low_word(lparam);
  if (vk == 1 || vk == 2 || vk == 4 || vk == 0x10) {
    GuiKeyInput(static_cast<int>(vk), modifiers, repeat, flags, auto_repeat);
    return;
  }
  if (n > 0) {
    for (int i = 0; i < n; ++i) GuiKeyInput(static_cast<uint8_t>(buffer[i]), modifiers, repeat, i == 0 ? flags : 0, auto_repeat);
    return;
  }
  if (!up) GuiKeyInput(VirtualKeyToGuiKey(static_cast<int>(vk)), modifiers, repeat, flags, auto_repeat);
}

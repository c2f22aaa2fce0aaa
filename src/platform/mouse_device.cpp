/*
 * Buffers mouse records between the code that feeds them and the code that polls them, and wraps
 * SDL joysticks behind the same result codes. Records are appended only while the mouse is
 * acquired; a read copies the oldest through peek() and then erases them. Changes of hold,
 * including loss of focus and destruction, go to one registered grab function. The open mouse,
 * that function and the pointer flag are variables shared by the whole file.
 */
#include "platform/mouse_device.h"

#include <SDL.h>

#include <algorithm>

#include "platform/display_loss.h"

namespace platform {

namespace {
// Does not own the mouse: the caller of open_system_mouse() does, and the destructor resets this
// to null.
SystemMouse* g_mouse = nullptr;
PointerGrab g_grab = nullptr;
bool g_pointer_shown = true;

void grab(bool on) {
  if (g_grab) g_grab(on);
}
}  // namespace

SystemMouse::SystemMouse() { records_.reserve(kBufferSize); }

SystemMouse::~SystemMouse() {
  if (acquired_) grab(false);
  // A SystemMouse built directly is not the registered one, so it must leave another's
  // registration alone.
  if (g_mouse == this) g_mouse = nullptr;
}

bool SystemMouse::acquire() {
  // The mouse is the game window's only while the window has the focus.
  if (!focused_) return false;
  // The grab is called only on the change from free to held; acquiring again keeps the records
  // already buffered.
  if (!acquired_) grab(true);
  acquired_ = true;
  lost_ = false;
  return true;
}

void SystemMouse::unacquire() {
  if (acquired_) grab(false);
  acquired_ = false;
  records_.clear();
}

DeviceResult SystemMouse::read(MouseRecord* out, size_t room, size_t& count) {
  const DeviceResult result = peek(out, room, count);
  // When peek() fails it has set count to 0, so nothing is erased.
  records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(count));
  return result;
}

DeviceResult SystemMouse::peek(MouseRecord* out, size_t room, size_t& count) {
  count = 0;
  // Tested before acquired_, which losing the focus also clears; the other order would answer
  // NotAcquired. It stays set until acquire() succeeds.
  if (lost_) return DeviceResult::InputLost;
  if (!acquired_) return DeviceResult::NotAcquired;
  count = std::min(room, records_.size());
  std::copy_n(records_.begin(), count, out);
  return DeviceResult::Ok;
}

void SystemMouse::add(MouseRecord::Offset offset, int32_t value, uint64_t sequence) {
  if (!acquired_ || records_.size() >= kBufferSize) return;
  records_.push_back(MouseRecord{offset, value, sequence});
}

void SystemMouse::set_focus(bool focused) {
  focused_ = focused;
  if (!focused && acquired_) {
    // The window system took the mouse away: what was buffered is gone, and the owner learns it
    // from the next read.
    grab(false);
    acquired_ = false;
    lost_ = true;
    records_.clear();
  }
}

std::unique_ptr<SystemMouse> open_system_mouse(std::string& error) {
  if (g_mouse) {
    error = "the system mouse is open already";
    return nullptr;
  }
  auto mouse = std::make_unique<SystemMouse>();
  g_mouse = mouse.get();
  return mouse;
}

SystemMouse* system_mouse() { return g_mouse; }

void set_pointer_grab(PointerGrab grab_function) { g_grab = grab_function; }

void show_system_pointer() {
  g_pointer_shown = true;
  // The wish is recorded above even when SDL's video is not up or the display is lost; only the
  // SDL call is skipped.
  if (SDL_WasInit(SDL_INIT_VIDEO) && !display_lost()) SDL_ShowCursor(SDL_ENABLE);
}

void hide_system_pointer() {
  g_pointer_shown = false;
  if (SDL_WasInit(SDL_INIT_VIDEO) && !display_lost()) SDL_ShowCursor(SDL_DISABLE);
}

bool system_pointer_shown() { return g_pointer_shown; }

namespace {

class SdlJoystick : public JoystickDevice {
 public:
  explicit SdlJoystick(SDL_Joystick* joystick) : joystick_(joystick) {}
  ~SdlJoystick() override { SDL_JoystickClose(joystick_); }
  int axes() const override { return SDL_JoystickNumAxes(joystick_); }
  int buttons() const override { return SDL_JoystickNumButtons(joystick_); }
  bool set_axis_range(int axis, int32_t minimum, int32_t maximum) override {
    if (axis < 0 || axis > 1 || minimum >= maximum) return false;
    range_[axis][0] = minimum;
    range_[axis][1] = maximum;
    return true;
  }
  bool acquire() override { return SDL_JoystickGetAttached(joystick_) == SDL_TRUE; }
  DeviceResult poll(JoystickState& state) override {
    // Refreshes SDL's joystick state first, so that polling does not depend on an event loop
    // having run.
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(joystick_)) return DeviceResult::InputLost;
    state.x = Scale(0, SDL_JoystickGetAxis(joystick_, 0));
    state.y = Scale(1, SDL_JoystickGetAxis(joystick_, 1));
    state.buttons = 0;
    // The mask has 32 bits, and shifting 1u by 32 or more would be undefined.
    const int n = std::min(buttons(), 32);
    for (int i = 0; i < n; ++i)
      if (SDL_JoystickGetButton(joystick_, i)) state.buttons |= 1u << i;
    return DeviceResult::Ok;
  }

 private:
  // SDL's -32768..32767 onto the axis's range.
  int32_t Scale(int axis, int16_t raw) const {
    const int64_t lo = range_[axis][0];
    const int64_t hi = range_[axis][1];
    // Raw -32768 gives lo and 32767 gives hi. With -1000..1000, raw 0 gives -1000 + 32768 * 2000 /
    // 65535 = 0. The product can exceed 32 bits, hence int64_t.
    return static_cast<int32_t>(lo + (static_cast<int64_t>(raw) + 32768) * (hi - lo) / 65535);
  }
  SDL_Joystick* joystick_;
  int32_t range_[2][2] = {{-32768, 32767}, {-32768, 32767}};
};

bool joystick_subsystem() {
  return SDL_WasInit(SDL_INIT_JOYSTICK) || SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
}

}  // namespace

int attached_joystick_count() {
  if (!joystick_subsystem()) return 0;
  // SDL answers a negative number on failure, which counts as none.
  return std::max(0, SDL_NumJoysticks());
}

std::unique_ptr<JoystickDevice> open_joystick(int index) {
  if (!joystick_subsystem()) return nullptr;
  SDL_Joystick* joystick = SDL_JoystickOpen(index);
  if (!joystick) return nullptr;
  return std::make_unique<SdlJoystick>(joystick);
}

}  // namespace platform

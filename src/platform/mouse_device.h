#pragma once
// The mouse and joystick devices that the client polls, apart from the window messages.
//
// The system mouse keeps a buffer of up to 256 records of relative motion and button changes,
// taken while it is acquired. Acquiring it is only possible while the game window has the
// keyboard focus; it then holds the pointer (relative motion, the window system's pointer hidden).
// When the window loses the focus while the mouse is acquired, the buffered records are dropped
// and the next read reports lost input until the mouse is acquired again.
// The window system back ends feed it through deliver_input (platform/input.h).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One buffered mouse record: what changed and by how much (motion in pixels; for a button,
// bit 7 set while it is down), and the place of the input it came from among all window-system
// input, keys included (the input sequence of platform/window.h's Message): a key message and the
// mouse records around it can be put back in the order they happened.
struct MouseRecord {
  enum Offset { AxisX, AxisY, Wheel, FirstButton, SecondButton, MiddleButton, FourthButton };
  Offset offset = AxisX;
  int32_t value = 0;
  uint64_t sequence = 0;
};

enum class DeviceResult { Ok, InputLost, NotAcquired, Failed };

class MouseDevice {
 public:
  virtual ~MouseDevice() = default;
  // Starts taking records; false when the device cannot be had now.
  virtual bool acquire() = 0;
  virtual void unacquire() = 0;
  // Moves up to `room` of the oldest records into `out`; `count` tells how many.
  virtual DeviceResult read(MouseRecord* out, size_t room, size_t& count) = 0;
  // The same without taking them: the next read still has them.
  virtual DeviceResult peek(MouseRecord* out, size_t room, size_t& count) = 0;
};

// The system mouse: the buffered device the window back ends feed.
class SystemMouse : public MouseDevice {
 public:
  static constexpr size_t kBufferSize = 256;

  SystemMouse();
  ~SystemMouse() override;
  bool acquire() override;
  void unacquire() override;
  DeviceResult read(MouseRecord* out, size_t room, size_t& count) override;
  DeviceResult peek(MouseRecord* out, size_t room, size_t& count) override;

  bool acquired() const { return acquired_; }
  // From the back ends: a record of the input with that sequence (kept only while acquired; a
  // full buffer drops the new one), and the focus of the game window.
  void add(MouseRecord::Offset offset, int32_t value, uint64_t sequence);
  void set_focus(bool focused);

 private:
  std::vector<MouseRecord> records_;
  bool acquired_ = false;
  bool lost_ = false;
  bool focused_ = true;
};

// The system mouse while one is open (null otherwise). Only one is open at a time: opening
// another answers null.
std::unique_ptr<SystemMouse> open_system_mouse(std::string& error);
SystemMouse* system_mouse();

// A back end's hold on the pointer: called with true when the system mouse is acquired (relative
// motion, pointer hidden and kept in the window) and false when it is let go.
using PointerGrab = void (*)(bool grab);
void set_pointer_grab(PointerGrab grab);

// The window system's own pointer over the game window: the client hides it while it draws its
// own cursor, and shows it again where its cursor is not drawn.
void show_system_pointer();
void hide_system_pointer();
bool system_pointer_shown();

// A joystick: its axes report -range..range once the ranges are set.
struct JoystickState {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t buttons = 0;  // bit n: button n held
};

class JoystickDevice {
 public:
  virtual ~JoystickDevice() = default;
  virtual int axes() const = 0;
  virtual int buttons() const = 0;
  // Sets the range of axis 0 (x) or 1 (y); false when the device refuses it.
  virtual bool set_axis_range(int axis, int32_t minimum, int32_t maximum) = 0;
  virtual bool acquire() = 0;
  // Reads the device's state now.
  virtual DeviceResult poll(JoystickState& state) = 0;
};

// The joysticks attached now, in the window system's order (none on most machines), and
// opening one of them (null when it cannot be opened).
int attached_joystick_count();
std::unique_ptr<JoystickDevice> open_joystick(int index);

}  // namespace platform

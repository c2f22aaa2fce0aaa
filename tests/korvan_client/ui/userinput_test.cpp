// Mouse and joystick input: the poll over scripted devices (clamping, the re-read of a full
// buffer, lost input, swapped buttons), the real system mouse fed by window-system input (its
// records taken in order with the keys given in the same pass), and the joystick search.
#include <deque>
#include <filesystem>

#include "support/log_capture.h"
#include "platform/input.h"
#include "platform/mouse_device.h"
#include "platform/registry.h"
#include "korvan_client/shell_fixture.h"
#include "support/temp_folder.h"

namespace {

using platform::DeviceResult;
using platform::MouseRecord;
using shell_test::SentKey;
using shell_test::ShellTest;

// A mouse whose reads are scripted; an empty script reads nothing.
class FakeMouse : public platform::MouseDevice {
 public:
  struct Read {
    DeviceResult result = DeviceResult::Ok;
    std::vector<MouseRecord> records;
  };
  bool acquire() override {
    ++acquires;
    return true;
  }
  void unacquire() override { ++unacquires; }
  // A read takes up to `room` records of the script's next read, and that read once it has none
  // left; a peek takes nothing.
  DeviceResult read(MouseRecord* out, size_t room, size_t& count) override {
    ++reads;
    const DeviceResult result = peek(out, room, count);
    if (script.empty()) return result;
    std::vector<MouseRecord>& left = script.front().records;
    left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(count));
    if (left.empty()) script.pop_front();
    return result;
  }
  DeviceResult peek(MouseRecord* out, size_t room, size_t& count) override {
    count = 0;
    if (script.empty()) return DeviceResult::Ok;
    const Read& r = script.front();
    count = std::min(room, r.records.size());
    std::copy_n(r.records.begin(), count, out);
    return r.result;
  }
  std::deque<Read> script;
  int acquires = 0;
  int unacquires = 0;
  int reads = 0;
};

class FakeJoystick : public platform::JoystickDevice {
 public:
  FakeJoystick(int axes, int buttons, bool ranges_ok) : axes_(axes), buttons_(buttons), ranges_ok_(ranges_ok) {}
  int axes() const override { return axes_; }
  int buttons() const override { return buttons_; }
  bool set_axis_range(int axis, int32_t minimum, int32_t maximum) override {
    ranges.push_back({axis, minimum, maximum});
    return ranges_ok_ || axis == 1;
  }
  bool acquire() override {
    ++acquires;
    return true;
  }
  DeviceResult poll(platform::JoystickState& state) override {
    ++polls;
    state.x = 250;
    return lose_next ? (lose_next = false, DeviceResult::InputLost) : DeviceResult::Ok;
  }
  struct Range {
    int axis;
    int32_t minimum, maximum;
    bool operator==(const Range& o) const { return axis == o.axis && minimum == o.minimum && maximum == o.maximum; }
  };
  std::vector<Range> ranges;
  int acquires = 0;
  int polls = 0;
  bool lose_next = false;

 private:
  int axes_, buttons_;
  bool ranges_ok_;
};

MouseRecord Rec(MouseRecord::Offset offset, int32_t value) { return MouseRecord{offset, value}; }

class MouseInputTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    home_ = std::filesystem::temp_directory_path() / ("korvan_mouse_" + std::to_string(::getpid()));
    std::filesystem::create_directories(home_);
    setenv("KORVAN_HOME", home_.c_str(), 1);
    SetMousePosition(0, 0);  // the pointer at the origin, wherever an earlier test left it
    UseFakes();
  }
  void TearDown() override {
    ReleaseDirectInput();
    SetInputDeviceSource(PlatformInputDevices());
    GuiSetScreenScale(1.0, 1.0);
    SetMousePosition(0, 0);
    SetMouseButtonsSwapped(false);
    for (int b : {kMouseLeft, kMouseRight, kMouseMiddle}) SetMouseButtonState(b, 0);
    unsetenv("KORVAN_HOME");
    std::filesystem::remove_all(home_);
    ShellTest::TearDown();
  }
  void UseFakes() {
    SetInputDeviceSource(INPUT_DEVICE_SOURCE{
        [this](std::string&) -> std::unique_ptr<platform::MouseDevice> {
          if (!mouse_available_) return nullptr;
          auto m = std::make_unique<FakeMouse>();
          mouse_ = m.get();
          return m;
        },
        [this] { return static_cast<int>(joysticks_.size()); },
        [this](int i) { return std::move(joysticks_[static_cast<size_t>(i)]); }});
  }
  void Start() {
    ASSERT_TRUE(InitDirectInput(nullptr));
    AcquireMouse();
  }

  std::filesystem::path home_;
  FakeMouse* mouse_ = nullptr;
  bool mouse_available_ = true;
  std::vector<std::unique_ptr<platform::JoystickDevice>> joysticks_;
};

TEST_F(MouseInputTest, MotionMovesThePointerAsFarAtAnyDisplaySizeHeldOnTheDisplay) {
  Start();
  SetMousePosition(100, 100);
  struct Step {
    const char* what;
    double scale;
    std::vector<MouseRecord> records;
    POINT pointer;
  };
  const Step steps[] = {
      {"plain motion", 1.0, {Rec(MouseRecord::AxisX, 15), Rec(MouseRecord::AxisY, -7)}, {115, 93}},
      {"far left keeps x at 0", 1.0, {Rec(MouseRecord::AxisX, -5000)}, {0, 93}},
      {"far right keeps x at width-1", 1.0, {Rec(MouseRecord::AxisX, 5000)}, {639, 93}},
      {"far down keeps y at height-1", 1.0, {Rec(MouseRecord::AxisY, 100000)}, {639, 479}},
      // At twice the size the display is 1280 by 960: the motion, in the display's pixels, moves
      // the pointer as far, and the display's larger bounds hold it.
      {"larger display", 2.0, {Rec(MouseRecord::AxisX, 300), Rec(MouseRecord::AxisY, 200)}, {939, 679}},
      {"held on the larger display", 2.0, {Rec(MouseRecord::AxisX, 900), Rec(MouseRecord::AxisY, 900)}, {1279, 959}},
      {"back by as far", 2.5, {Rec(MouseRecord::AxisX, -47), Rec(MouseRecord::AxisY, -9)}, {1232, 950}},
      {"wheel and fourth button ignored", 2.5, {Rec(MouseRecord::Wheel, 120), Rec(MouseRecord::FourthButton, 0x80)},
       {1232, 950}},
  };
  for (const Step& s : steps) {
    GuiSetScreenScale(s.scale, s.scale);
    mouse_->script.push_back({DeviceResult::Ok, s.records});
    PollMouse();
    EXPECT_EQ(GetPointerPosition().x, s.pointer.x) << s.what;
    EXPECT_EQ(GetPointerPosition().y, s.pointer.y) << s.what;
  }
  // The widget tree got the position: its GUI position is the pixel one at the inverse scale.
  EXPECT_EQ(GetMousePosition().x, 492);
  EXPECT_EQ(GetMousePosition().y, 380);
  EXPECT_TRUE(keys_.sent.empty());
}

TEST_F(MouseInputTest, AFullReadIsFollowedByAnotherInTheSamePass) {
  Start();
  mouse_->script.push_back({DeviceResult::Ok, std::vector<MouseRecord>(128, Rec(MouseRecord::AxisX, 1))});
  mouse_->script.push_back({DeviceResult::Ok, std::vector<MouseRecord>(127, Rec(MouseRecord::AxisY, 1))});
  mouse_->script.push_back({DeviceResult::Ok, {Rec(MouseRecord::AxisX, 1)}});
  PollMouse();
  EXPECT_EQ(mouse_->reads, 2);  // 128 then 127: the second ends the pass
  EXPECT_EQ(GetPointerPosition().x, 128);
  EXPECT_EQ(GetPointerPosition().y, 127);
  PollMouse();
  EXPECT_EQ(GetPointerPosition().x, 129);
}

TEST_F(MouseInputTest, LostInputIsAcquiredAgainAndReadingResumesOnTheNextPass) {
  Start();
  EXPECT_EQ(mouse_->acquires, 1);
  mouse_->script.push_back({DeviceResult::InputLost, {}});
  mouse_->script.push_back({DeviceResult::Ok, {Rec(MouseRecord::AxisX, 9)}});
  PollMouse();
  EXPECT_EQ(mouse_->acquires, 2);
  EXPECT_EQ(mouse_->reads, 1);  // the pass ends at the lost read
  EXPECT_EQ(GetPointerPosition().x, 0);
  PollMouse();
  EXPECT_EQ(GetPointerPosition().x, 9);
  // Any other failure ends the pass silently; not acquired, nothing is read.
  mouse_->script.push_back({DeviceResult::Failed, {}});
  PollMouse();
  UnacquireMouse();
  const int reads = mouse_->reads;
  PollMouse();
  EXPECT_EQ(mouse_->reads, reads);
  EXPECT_FALSE(IsMouseAcquired());
}

TEST_F(MouseInputTest, ButtonsBecomeKeysAndStoreStatesSwappedForTheLeftHanded) {
  struct Case {
    const char* swap;  // the registry value, or null for none
    MouseRecord::Offset button;
    uint16_t down_code;
    int held;      // the button number that reads held
    int not_held;
  };
  const Case cases[] = {
      {nullptr, MouseRecord::FirstButton, 1, kMouseLeft, kMouseRight},
      {nullptr, MouseRecord::SecondButton, 2, kMouseRight, kMouseLeft},
      {"1", MouseRecord::FirstButton, 2, kMouseRight, kMouseLeft},
      {"1", MouseRecord::SecondButton, 1, kMouseLeft, kMouseRight},
      {"0", MouseRecord::FirstButton, 1, kMouseLeft, kMouseRight},
      {nullptr, MouseRecord::MiddleButton, 4, kMouseMiddle, kMouseLeft},
  };
  for (const Case& c : cases) {
    if (c.swap)
      platform::registry_set_string(platform::RegistryRoot::CurrentUser, "Control Panel\\Mouse", "SwapMouseButtons", c.swap);
    else
      platform::registry_delete_value(platform::RegistryRoot::CurrentUser, "Control Panel\\Mouse", "SwapMouseButtons");
    Start();
    keys_.sent.clear();
    mouse_->script.push_back({DeviceResult::Ok, {Rec(c.button, 0x80)}});
    PollMouse();
    EXPECT_EQ(keys_.sent, (std::vector<SentKey>{{c.down_code, 0, 1, c.down_code}})) << c.swap << " " << c.button;
    EXPECT_TRUE(MouseButtonHeld(c.held)) << c.button;
    EXPECT_FALSE(MouseButtonHeld(c.not_held)) << c.button;
    keys_.sent.clear();
    mouse_->script.push_back({DeviceResult::Ok, {Rec(c.button, 0)}});
    PollMouse();
    const uint16_t up = static_cast<uint16_t>(c.down_code | 0x8000);
    EXPECT_EQ(keys_.sent, (std::vector<SentKey>{{c.down_code, 0, 1, up}})) << c.swap << " " << c.button;
    EXPECT_FALSE(MouseButtonHeld(c.held));
    ReleaseDirectInput();
  }
}

TEST_F(MouseInputTest, WithoutAMouseDeviceTheSetUpLogsAndThePollDoesNothing) {
  test_support::LogCapture log;
  mouse_available_ = false;
  auto joystick = std::make_unique<FakeJoystick>(2, 1, true);
  FakeJoystick* stick = joystick.get();
  joysticks_.push_back(std::move(joystick));
  Start();
  EXPECT_TRUE(log.Contains("SYSTEM FAILED: Unable to Create DirectInput Mouse Device"));
  EXPECT_FALSE(IsMouseAcquired());
  EXPECT_EQ(GetJoystickDevice(), nullptr);  // the set-up ended with the mouse
  PollMouse();
  EXPECT_EQ(stick->polls, 0);
}

TEST_F(MouseInputTest, TheFirstUsableJoystickIsTakenAndPolledEveryPass) {
  test_support::LogCapture log;
  auto good = std::make_unique<FakeJoystick>(3, 4, true);
  FakeJoystick* taken = good.get();
  joysticks_.push_back(nullptr);                                    // cannot be opened
  joysticks_.push_back(std::make_unique<FakeJoystick>(1, 4, true));  // one axis: skipped silently
  joysticks_.push_back(std::make_unique<FakeJoystick>(2, 0, true));  // no button: skipped silently
  joysticks_.push_back(std::make_unique<FakeJoystick>(2, 2, false)); // refuses the X range
  joysticks_.push_back(std::move(good));
  joysticks_.push_back(std::make_unique<FakeJoystick>(2, 2, true));  // not looked at
  Start();
  EXPECT_EQ(GetJoystickDevice(), taken);
  std::vector<std::string> lines;
  for (const std::string& line : log.Lines())
    if (line.find("joystick") != std::string::npos) lines.push_back(line.substr(line.find(" : ") + 3));
  EXPECT_EQ(lines, (std::vector<std::string>{"Failed to create joystick device\n", "Failed to set joystick X-axis range\n"}));
  EXPECT_EQ(taken->ranges, (std::vector<FakeJoystick::Range>{{0, -1000, 1000}, {1, -1000, 1000}}));
  EXPECT_EQ(taken->acquires, 1);
  PollMouse();
  EXPECT_EQ(taken->polls, 1);
  EXPECT_EQ(GetJoystickState().x, 250);
  taken->lose_next = true;
  PollMouse();
  EXPECT_EQ(taken->acquires, 2);  // lost input: acquired again
}

// The real system mouse, fed as the window system feeds it.
class SystemMouseTest : public MouseInputTest {
 protected:
  void SetUp() override {
    MouseInputTest::SetUp();
    INPUT_DEVICE_SOURCE source = PlatformInputDevices();
    source.joystick_count = [] { return 0; };
    SetInputDeviceSource(source);
  }
  // Input given as the window system gives it; Deliver also takes its messages.
  static void Give(platform::InputEvent::Kind kind, int dx = 0, int dy = 0, int button = 0, uint8_t vk = 0) {
    platform::InputEvent e;
    e.kind = kind;
    e.dx = dx;
    e.dy = dy;
    e.button = button;
    e.vk = vk;
    platform::deliver_input(nullptr, e);
  }
  void Deliver(platform::InputEvent::Kind kind, int dx = 0, int dy = 0, int button = 0) {
    Give(kind, dx, dy, button);
    Drain();
  }
};

TEST_F(SystemMouseTest, RelativeMotionAndButtonsReachThePollWhileAcquired) {
  Deliver(platform::InputEvent::FocusGained);
  Start();
  ASSERT_NE(platform::system_mouse(), nullptr);
  EXPECT_TRUE(platform::system_mouse()->acquired());
  SetMousePosition(320, 240);
  Deliver(platform::InputEvent::MouseMove, 30, -40);
  Deliver(platform::InputEvent::ButtonDown, 0, 0, 1);
  PollMouse();
  EXPECT_EQ(GetPointerPosition().x, 350);
  EXPECT_EQ(GetPointerPosition().y, 200);
  EXPECT_EQ(keys_.sent, (std::vector<SentKey>{{1, 0, 1, 1}}));
  EXPECT_TRUE(MouseButtonHeld(kMouseLeft));
  Deliver(platform::InputEvent::ButtonUp, 0, 0, 1);

  // The buffer holds 256 records; more are dropped, and a pass reads them all in two reads.
  for (int i = 0; i < 300; ++i) Deliver(platform::InputEvent::MouseMove, -1, 0);
  PollMouse();
  EXPECT_EQ(GetPointerPosition().x, 350 - 255);  // one of the 256 was the button's release
  EXPECT_FALSE(MouseButtonHeld(kMouseLeft));
}

// Keys and mouse given within one pass: the window procedure takes the keys from the messages,
// the poll the mouse from its buffer; a key acts after the mouse input given before it, and
// before what was given after it.
TEST_F(SystemMouseTest, AKeyActsAfterTheMouseInputGivenBeforeItInTheSamePass) {
  Deliver(platform::InputEvent::FocusGained);
  Start();
  Give(platform::InputEvent::ButtonDown, 0, 0, 1);
  Give(platform::InputEvent::KeyDown, 0, 0, 0, 'X');
  Give(platform::InputEvent::ButtonUp, 0, 0, 1);
  Give(platform::InputEvent::KeyUp, 0, 0, 0, 'X');
  Give(platform::InputEvent::ButtonDown, 0, 0, 2);
  // The messages as the dispatcher hands them to the window procedure, then the idle pass.
  auto pass = [&] {
    keys_.sent.clear();
    for (platform::Message m; platform::peek_message(m, true);) Send(m.message, m.wparam, m.lparam);
    PollMouse();
    std::vector<int> codes;
    for (const SentKey& k : keys_.sent) codes.push_back(k.code);
    return codes;
  };
  EXPECT_EQ(pass(), (std::vector<int>{1, 'X', 0x8001, 0x8000 | 'X', 2}));
  // A key message that no window-system input posted takes no mouse input with it.
  Give(platform::InputEvent::ButtonUp, 0, 0, 2);
  platform::post_message(nullptr, platform::WM_KEYDOWN, 'Y', 1);
  EXPECT_EQ(pass(), (std::vector<int>{'Y', 0x8002}));
  // A long drag before the key: more records than one read holds are all taken before it.
  SetMousePosition(320, 240);
  for (int i = 0; i < 200; ++i) Give(platform::InputEvent::MouseMove, -1);
  Give(platform::InputEvent::KeyDown, 0, 0, 0, 'Z');
  Give(platform::InputEvent::MouseMove, 50);
  for (platform::Message m; platform::peek_message(m, true);) Send(m.message, m.wparam, m.lparam);
  EXPECT_EQ(GetPointerPosition().x, 120);
  PollMouse();
  EXPECT_EQ(GetPointerPosition().x, 170);
}

TEST_F(SystemMouseTest, LosingTheFocusLosesTheInputUntilTheMouseIsAcquiredAgain) {
  Deliver(platform::InputEvent::FocusGained);
  Start();
  SetMousePosition(100, 100);
  Deliver(platform::InputEvent::MouseMove, 5, 0);
  Deliver(platform::InputEvent::FocusLost);
  Deliver(platform::InputEvent::MouseMove, 7, 0);  // while lost: not kept
  PollMouse();  // reads lost input; acquiring again fails without the focus
  EXPECT_EQ(GetPointerPosition().x, 100);
  EXPECT_FALSE(platform::system_mouse()->acquired());
  EXPECT_TRUE(IsMouseAcquired());  // the client still means to hold it
  Deliver(platform::InputEvent::FocusGained);
  PollMouse();  // lost again: now acquired
  EXPECT_TRUE(platform::system_mouse()->acquired());
  Deliver(platform::InputEvent::MouseMove, 9, 0);
  PollMouse();  // reads again without any call from outside
  EXPECT_EQ(GetPointerPosition().x, 109);
}

}  // namespace

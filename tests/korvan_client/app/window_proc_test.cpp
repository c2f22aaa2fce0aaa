#include <cstdlib>
#include <memory>

#include "gui/pixel_map.h"
#include "korvan_scene/display.h"
#include "platform/mouse_device.h"
#include "shared_kernel/named_object_registry.h"
#include "korvan_client/shell_fixture.h"
#include "platform/keyboard_layout.h"
#include "support/required_tool.h"
#include "support/xvfb.h"

namespace {

using shell_test::SentKey;
using shell_test::ShellTest;

constexpr int64_t kSecond = 1000000;

bool TextEntryHook(uint16_t) { return false; }

// The player's own camp: resolved, tag 0, a camp number.
KV_REGION* EnterCamp(uint32_t number = 1234, uint8_t tag = 0) {
  KV_REGION* region = sim_test::EnterRegion(KV_OBJECT_ID(OBJECT_TYPE_REGION, number, tag));
  region->camp_locked = 0;
  return region;
}

TEST_F(ShellTest, CloseInTheCampFollowsTheExitDelayTimeline) {
  KV_REGION* camp = EnterCamp();
  struct Step {
    int64_t at_us;
    bool quits;
    const char* message;  // the printed markup, when the close is held back
  };
  const Step timeline[] = {
      {0, false, "<font color =#ffff00> <b>External camp exit delay: try again in 10 seconds</b>\n"},
      {3500000, false, "<font color =#ffff00> <b>External camp exit delay: try again in 7 seconds</b>\n"},
      {12 * kSecond, true, nullptr},
  };
  const int64_t start = 50 * kSecond;
  for (const Step& step : timeline) {
    now_ = start + step.at_us;
    messages_->Clear();
    intptr_t result = Send(platform::WM_CLOSE, 0, 0);
    EXPECT_EQ(result, 0);
    if (step.quits) {
      EXPECT_TRUE(messages_->Shown().empty());
      EXPECT_EQ(camp->camp_locked, 1);
      EXPECT_TRUE(Pass()) << "the quit handler ends the run on the next pass";
      EXPECT_NE(ended_text_.find("Dispatcher Exiting."), std::string::npos);
    } else {
      EXPECT_EQ(messages_->Shown(), messages_->Markup(step.message)) << step.at_us;
      EXPECT_FALSE(Pass());
      EXPECT_EQ(camp->camp_locked, 0);
    }
  }
}

TEST_F(ShellTest, ACloseAfterThirtySecondsOpensANewWindow) {
  EnterCamp();
  now_ = 100 * kSecond;
  Send(platform::WM_CLOSE, 0, 0);
  now_ += 31 * kSecond;
  messages_->Clear();
  Send(platform::WM_CLOSE, 0, 0);
  EXPECT_EQ(messages_->Shown(),
            messages_->Markup("<font color =#ffff00> <b>External camp exit delay: try again in 10 seconds</b>\n"));
  EXPECT_EQ(exit_delay_start, now_);
  EXPECT_FALSE(Pass());
  now_ += 10 * kSecond;  // ten seconds into the new window
  Send(platform::WM_CLOSE, 0, 0);
  EXPECT_TRUE(Pass());
}

// A close asked from the terminal follows the exit delay and says so on the terminal, where the
// window's own close does not; a second signal ends the client at once, and the camp keeps the
// lock its data gave.
TEST_F(ShellTest, ACloseFromTheTerminalTellsTheDelayAndASecondSignalEndsTheClient) {
  KV_REGION* camp = EnterCamp();
  now_ = 50 * kSecond;
  struct Step {
    uintptr_t wparam;
    const char* terminal;
  };
  const Step held[] = {
      {0, ""},
      {platform::kCloseBySignal,
       "korvan: External camp exit delay: try again in 8 seconds; interrupt again to quit now\n"},
  };
  for (const Step& step : held) {
    messages_->Clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Send(platform::WM_CLOSE, step.wparam, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), step.terminal) << step.wparam;
    EXPECT_FALSE(messages_->Shown().empty()) << "the game's message window says it too";
    EXPECT_FALSE(Pass()) << step.wparam;
    now_ += 2 * kSecond;
  }
  testing::internal::CaptureStderr();
  Send(platform::WM_CLOSE, platform::kCloseBySecondSignal, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(Pass()) << "the second signal ends the run on the next pass";
  EXPECT_EQ(camp->camp_locked, 0);
}

// The terminal's hang-up in a camp ends the client at once, as a second signal does (no terminal
// is left to send one), says so in the log, and tells nothing on the terminal that is gone.
TEST_F(ShellTest, AHangUpEndsTheClientAtOnceInACamp) {
  KV_REGION* camp = EnterCamp();
  now_ = 50 * kSecond;
  test_support::LogCapture log;
  testing::internal::CaptureStderr();
  Send(platform::WM_CLOSE, platform::kCloseByHangUp, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(log.Contains("MAIN: the terminal hung up; shutting down"));
  EXPECT_TRUE(Pass()) << "the run ends on the next pass";
  EXPECT_EQ(camp->camp_locked, 0);
}

TEST_F(ShellTest, AltF4IsAClose) {
  platform::register_window_class("Korvan: Alt+F4 test", &KV_WindowProc);
  platform::WindowHandle window = platform::create_window("Korvan: Alt+F4 test", "Korvan: Alt+F4 test");
  test_support::LogCapture log;
  platform::send_message(window, platform::WM_SYSKEYDOWN, platform::VK_F4,
                         platform::make_key_lparam(1, 0x3e, false, true, false, false));
  EXPECT_TRUE(log.Contains("MAIN: Processing Alt-F4"));
  EXPECT_TRUE(Pass());
  platform::destroy_window(window);
  platform::unregister_window_class("Korvan: Alt+F4 test");
}

TEST_F(ShellTest, CloseQuitsAtOnceOutsideAnOwnCamp) {
  struct Case {
    bool resolved;
    uint8_t tag;
    uint32_t number;
  };
  const Case cases[] = {{false, 0, 1234}, {true, 0, 1000001}, {true, 0, 1500000}, {true, 3, 1234}};
  for (const Case& c : cases) {
    sim_test::EnterRegion(KV_OBJECT_ID(OBJECT_TYPE_REGION, c.number, c.tag), c.resolved);
    exit_delay_start = 0;
    test_support::LogCapture log;
    Send(platform::WM_CLOSE, 0, 0);
    EXPECT_TRUE(log.Contains("MAIN: Processing Alt-F4"));
    EXPECT_TRUE(Pass()) << c.number << " tag " << int{c.tag};
    EXPECT_TRUE(messages_->Shown().empty());
  }
}

// The delay holds a close back in a camp numbered below 999,999; from 999,999 on the close quits at
// once, as in a common area.
TEST_F(ShellTest, OnlyACampNumberedBelow999999HoldsTheCloseBack) {
  const struct {
    uint32_t number;
    bool held;
  } cases[] = {{1, true}, {999998, true}, {999999, false}, {1000000, false}};
  for (const auto& c : cases) {
    EnterCamp(c.number);
    exit_delay_start = 0;
    messages_->Clear();
    Send(platform::WM_CLOSE, 0, 0);
    EXPECT_EQ(Pass(), !c.held) << c.number;
    EXPECT_EQ(messages_->Shown().empty(), !c.held) << c.number;
  }
}

TEST_F(ShellTest, EscapeQuitsUnlessTheGamePlayScreenIsCurrent) {
  // The loading splash (or no screen at all) is current: Escape ends the client.
  Send(platform::WM_KEYDOWN, platform::VK_ESCAPE, platform::make_key_lparam(1, 1, false, false, false, false));
  EXPECT_TRUE(Pass());
  ASSERT_EQ(keys_.sent.size(), 1u);
  EXPECT_EQ(keys_.sent[0], (SentKey{27, 0, 1, 27}));  // the key still reaches the GUI

  REF_HANDLE<STATE> game(GamePlay());
  STATE::Manager()->SetNext(game);
  EXPECT_FALSE(Pass());  // the switch runs on this pass
  ASSERT_TRUE(STATE::Manager()->IsCurrent(game));
  // On the game-play screen the shell does not quit: the key is the screen's. Its release does
  // nothing; its press steps back through the view modes and, with no options window to open
  // (none in this fixture), asks the client to end.
  Send(platform::WM_KEYUP, platform::VK_ESCAPE, 1);
  EXPECT_FALSE(Pass());
  Send(platform::WM_KEYDOWN, platform::VK_ESCAPE, 1);
  EXPECT_TRUE(Pass());
}

TEST_F(ShellTest, KeysGoToTheGuiWithTheirCodeAndTheReleaseBit) {
  const intptr_t press = platform::make_key_lparam(1, 0x1e, false, false, false, false);
  const intptr_t release = platform::make_key_lparam(1, 0x1e, false, false, true, true);
  Send(platform::WM_KEYDOWN, 'A', press);
  Send(platform::WM_KEYUP, 'A', release);
  Hold(platform::VK_LSHIFT, true);
  Send(platform::WM_KEYDOWN, 'A', press);
  ASSERT_EQ(keys_.sent.size(), 3u);
  EXPECT_EQ(keys_.sent[0], (SentKey{'a', 0, 1, 'A'}));
  // One keystroke is one character: the release carries character 0.
  EXPECT_EQ(keys_.sent[1], (SentKey{0, 0, 1, 0x8000 | 'A'}));
  EXPECT_EQ(keys_.sent[2], (SentKey{'A', 1, 1, 0x100 | 'A'}));
}

struct TranslateCase {
  const char* what;
  std::vector<uint8_t> held;
  uint32_t key_code;
  std::vector<SentKey> expected;
};

TEST_F(ShellTest, TranslateKeyTable) {
  using namespace platform;
  const std::vector<TranslateCase> cases = {
      {"Shift press sends nothing", {VK_LSHIFT}, VK_SHIFT, {}},
      {"Shift release sends the key 0x10", {}, 0x8000 | VK_SHIFT, {{0x10, 0, 1, 0x8010}}},
      {"Control release sends character 0", {}, 0x8000 | VK_CONTROL, {{0, 0, 1, 0x8011}}},
      {"Alt's own key sends nothing", {VK_LMENU}, VK_MENU, {}},
      {"Alt with a key: the character with Alt", {VK_LMENU}, 'X', {{'x', 2, 1, 0x400 | 'X'}}},
      {"Control with a letter: the control character", {VK_LCONTROL}, 'C', {{3, 4, 1, 0x200 | 'C'}}},
      {"digit 5", {}, '5', {{'5', 0, 1, '5'}}},
      {"letter release carries no character", {}, 0x8000 | 'Q', {{0, 0, 1, 0x8000 | 'Q'}}},
      {"shifted digit release carries no character", {VK_LSHIFT}, 0x8000 | '4', {{0, 1, 1, 0x8100 | '4'}}},
      {"digit 5 without a character from the layout", {VK_LCONTROL}, '5', {{'5', 4, 1, 0x200 | '5'}}},
      {"arrow press: the GUI key", {}, VK_LEFT, {{0xE000, 0, 1, VK_LEFT}}},
      {"arrow release: character 0 with the release bit", {}, 0x8000 | VK_UP, {{0, 0, 1, 0x8000 | VK_UP}}},
      {"Shift and Control together", {VK_LSHIFT, VK_LCONTROL}, VK_DOWN, {{0xE003, 5, 1, 0x300 | VK_DOWN}}},
      {"left button press", {}, 1, {{1, 0, 1, 1}}},
      {"right button release", {}, 0x8002, {{2, 0, 1, 0x8002}}},
  };
  for (const TranslateCase& c : cases) {
    ReleaseKeys();
    for (uint8_t k : c.held) Hold(k, true);
    keys_.sent.clear();
    KV_TranslateKey(c.key_code, 1);
    EXPECT_EQ(keys_.sent, c.expected) << c.what;
  }
}

// On a German keyboard (the layout of a real X server, Xvfb given it by setxkbmap) keys send what
// their caps show: the key labelled Z a "z", AltGr (the right Alt, which holds Control with it)
// and Q an "@" with Control and Alt; a dead key sends its key with no character and waits, a
// letter after it comes with its accent as one character, a character it does not go on after the
// accent; a release leaves a waiting accent waiting.
TEST_F(ShellTest, KeysSendTheCharactersOfTheDisplaysLayout) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("setxkbmap"), "setxkbmap");
  test_support::Xvfb x;
  ASSERT_TRUE(x.Start());
  ASSERT_TRUE(x.SetKeyboardLayout("de"));
  ASSERT_TRUE(platform::read_display_keyboard_layout());
  using namespace platform;
  const std::vector<TranslateCase> cases = {
      {"the key labelled Z", {}, 'Z', {{'z', 0, 1, 'Z'}}},
      {"the key labelled Y", {}, 'Y', {{'y', 0, 1, 'Y'}}},
      {"o umlaut", {}, VK_OEM_1, {{0xF6, 0, 1, VK_OEM_1}}},
      {"AltGr and Q", {VK_RMENU}, 'Q', {{'@', 6, 1, 0x600 | 'Q'}}},
      {"AltGr and E (the euro sign, no Latin-1 character): the key", {VK_RMENU}, 'E', {{0, 6, 1, 0x600 | 'E'}}},
      {"the dead acute waits", {}, VK_OEM_PLUS, {{0, 0, 1, VK_OEM_PLUS}}},
      {"its release leaves it waiting", {}, 0x8000 | VK_OEM_PLUS, {{0, 0, 1, 0x8000 | VK_OEM_PLUS}}},
      {"e after it", {}, 'E', {{0xE9, 0, 1, 'E'}}},
      {"the dead circumflex waits", {}, VK_OEM_3, {{0, 0, 1, VK_OEM_3}}},
      {"x after it: the accent, then the x", {}, 'X', {{'^', 0, 1, 'X'}, {'x', 0, 1, 0}}},
      {"Control and 5, which types nothing: the digit", {VK_LCONTROL}, '5', {{'5', 4, 1, 0x200 | '5'}}},
  };
  // One after the other, as typed: the keys held for a case are let go after it.
  ReleaseKeys();
  for (const TranslateCase& c : cases) {
    for (uint8_t k : c.held) Hold(k, true);
    keys_.sent.clear();
    KV_TranslateKey(c.key_code, 1);
    EXPECT_EQ(keys_.sent, c.expected) << c.what;
    for (uint8_t k : c.held) Hold(k, false);
  }
}

TEST_F(ShellTest, AltEnterSwitchesTheDisplayModeAndOtherAltKeysAreKeys) {
  test_support::LogCapture log;
  Hold(platform::VK_LMENU, true);
  Send(platform::WM_SYSKEYDOWN, platform::VK_RETURN, 1);  // held back until the release
  EXPECT_TRUE(keys_.sent.empty());
  Send(platform::WM_SYSKEYUP, platform::VK_RETURN, 1);
  EXPECT_TRUE(log.Contains("MODE SWITCH REQUEST DETECTED"));
  EXPECT_TRUE(keys_.sent.empty());
  Send(platform::WM_SYSKEYUP, 'F', 1);
  ASSERT_EQ(keys_.sent.size(), 1u);
  EXPECT_EQ(keys_.sent[0], (SentKey{'f', 2, 1, 0x400 | 'F'}));  // a press: no release bit
  keys_.sent.clear();
  Send(platform::WM_SYSKEYUP, platform::VK_MENU, 1);  // Alt's own release
  EXPECT_TRUE(keys_.sent.empty());
}

TEST_F(ShellTest, AltEnterSwitchesBetweenFullScreenAndAWindowAndKeepsTheView) {
  setenv("KORVAN_HEADLESS", "1", 1);
  const DISPLAY_RECT view{0, 0, 640, 360};
  DISPLAY::Acquire("Korvan: mode test", "Korvan: mode test", &KV_WindowProc, view, false);
  ASSERT_NE(DISPLAY::GetCamera(), nullptr);
  // The display starts full screen; back in window mode, Alt+Enter switches again.
  ASSERT_TRUE(DISPLAY::IsFullScreen());
  ASSERT_FALSE(DISPLAY::SetToFullScreen(false, false, false) && DISPLAY::IsFullScreen());
  ASSERT_FALSE(DISPLAY::IsFullScreen());
  auto elsewhere = std::make_shared<platform::Surface>(8, 8, platform::kRgb555);
  GuiScreenPixelMap().SetDDSurface(elsewhere.get());
  Send(platform::WM_SYSKEYUP, platform::VK_RETURN, 1);
  EXPECT_TRUE(DISPLAY::IsFullScreen());
  // The interface draws into the camera surface of the new mode.
  ASSERT_NE(DISPLAY::GetCameraSurface(), nullptr);
  EXPECT_EQ(GuiScreenPixelMap().GetSurface(), DISPLAY::GetCameraSurface());
  EXPECT_EQ(GuiScreenPixelMap().GetKind(), 3);
  EXPECT_FALSE(DISPLAY::IsHardware()) << "the display's own rasterizer flag is handed back";
  const DISPLAY_RECT after = DISPLAY::GetViewport();
  EXPECT_EQ(after.left, 0);
  EXPECT_EQ(after.top, 0);
  EXPECT_EQ(after.right, 640);
  EXPECT_EQ(after.bottom, 360);
  // In full screen a size message changes nothing.
  EXPECT_EQ(Send(platform::WM_SIZE, platform::SIZE_RESTORED, platform::make_point_lparam(800, 600)), 0);
  EXPECT_EQ(DISPLAY::GetViewportEdges().width(), 640);
  // A second Alt+Enter gives the window back, and a third full screen again.
  Send(platform::WM_SYSKEYUP, platform::VK_RETURN, 1);
  EXPECT_FALSE(DISPLAY::IsFullScreen());
  EXPECT_EQ(GuiScreenPixelMap().GetSurface(), DISPLAY::GetCameraSurface());
  Send(platform::WM_SYSKEYUP, platform::VK_RETURN, 1);
  EXPECT_TRUE(DISPLAY::IsFullScreen());
  DISPLAY::Release();
  EXPECT_EQ(DISPLAY::GetGameWindow(), nullptr);
}

TEST_F(ShellTest, MouseButtonsAreKeysAndButtonStates) {
  struct Case {
    uint32_t message;
    std::vector<SentKey> keys;
    int button;
    bool down;
  };
  const Case cases[] = {
      {platform::WM_LBUTTONDOWN, {{1, 0, 1, 1}}, 1, true},
      {platform::WM_LBUTTONUP, {{1, 0, 1, 0x8001}}, 1, false},
      {platform::WM_RBUTTONDOWN, {{2, 0, 1, 2}}, 2, true},
      {platform::WM_RBUTTONUP, {{2, 0, 1, 0x8002}}, 2, false},
      // The middle button is key 4, pressed and released.
      {platform::WM_MBUTTONDOWN, {{4, 0, 1, 4}}, 0x10, true},
      {platform::WM_MBUTTONUP, {{4, 0, 1, 0x8004}}, 0x10, false},
  };
  for (const Case& c : cases) {
    keys_.sent.clear();
    Send(c.message, 0, platform::make_point_lparam(5, 6));
    EXPECT_EQ(keys_.sent, c.keys) << c.message;
    EXPECT_EQ(MouseButtonHeld(c.button), c.down);
  }
  struct Move {
    int x, y, gui_x, gui_y;
  };
  // The position stays on the 640 by 480 screen.
  for (const Move& m : {Move{320, 200, 320, 200}, Move{700, 500, 639, 479}, Move{0, 479, 0, 479}}) {
    Send(platform::WM_MOUSEMOVE, 0, platform::make_point_lparam(m.x, m.y));
    const POINT p = GetMousePosition();
    EXPECT_EQ(p.x, m.gui_x) << m.x;
    EXPECT_EQ(p.y, m.gui_y) << m.y;
  }
}

TEST_F(ShellTest, PointerMovesReachTheWidgetUnderThePointer) {
  struct Spot : WIDGET {
    using WIDGET::WIDGET;
    void OnENTR(WIDGET_EVENT* e) override { entered.push_back(POINT{e->x, e->y}); }
    std::vector<POINT> entered;
  };
  auto* spot = new Spot(window_, RECT{100, 100, 10, 10}, nullptr, 0);  // deleted with the window
  Send(platform::WM_MOUSEMOVE, 0, platform::make_point_lparam(50, 50));
  EXPECT_TRUE(spot->entered.empty());
  Send(platform::WM_MOUSEMOVE, 0, platform::make_point_lparam(105, 107));
  EXPECT_EQ(spot->entered, (std::vector<POINT>{{105, 107}}));
  EXPECT_EQ(GuiGetHoverWidget(), spot);
}

TEST_F(ShellTest, DeactivationClaimsAllKeysAndActivationRestoresTheHook) {
  SetGlobalKeyHook(&TextEntryHook);
  Send(platform::WM_ACTIVATE, platform::WA_INACTIVE, 0);
  EXPECT_EQ(GetGlobalKeyHook(), &ClaimAllKeysHook);
  Send(platform::WM_ACTIVATE, platform::WA_INACTIVE, 0);  // twice: the real hook is kept
  Send(platform::WM_ACTIVATE, platform::WA_ACTIVE, 0);
  EXPECT_EQ(GetGlobalKeyHook(), &TextEntryHook);
}

TEST_F(ShellTest, ReleasingControlEndsAPatrolOrder) {
  SIMULATION::command_mode = 3;
  SIMULATION::command_input_state = 4;
  SIMULATION::saved_command_mode = 1;
  Hold(platform::VK_LCONTROL, true);
  Send(platform::WM_MOUSEMOVE, 0, 0);
  EXPECT_EQ(SIMULATION::command_input_state, 4);
  Hold(platform::VK_LCONTROL, false);
  Send(platform::WM_MOUSEMOVE, 0, 0);
  EXPECT_EQ(SIMULATION::command_input_state, 0) << "the patrol went out with its points";
  EXPECT_EQ(SIMULATION::command_mode, 1) << "the mode before the order returns";
  SIMULATION::command_mode = 0;
  SIMULATION::saved_command_mode = 0;
}

TEST_F(ShellTest, TheSystemPointerHidesOverTheClientAreaAndShowsOutsideIt) {
  platform::show_system_pointer();
  Send(platform::WM_MOUSEMOVE, 0, platform::make_point_lparam(10, 10));
  EXPECT_FALSE(platform::system_pointer_shown());
  EXPECT_EQ(Send(platform::WM_NCMOUSEMOVE, 0, platform::make_point_lparam(10, 10)), 0);
  EXPECT_TRUE(platform::system_pointer_shown());
  // While the mouse device holds the pointer, moves still hide the system's pointer.
  Send(platform::WM_MOUSEMOVE, 0, platform::make_point_lparam(10, 10));
  EXPECT_FALSE(platform::system_pointer_shown());
  platform::show_system_pointer();
}

TEST_F(ShellTest, ConfirmingTheConnectionLostNoticeReturnsToTheSplash) {
  ReconnectListener listener;
  REF_HANDLE<STATE> game(dynamic_cast<STATE*>(NAMED_OBJECT_REGISTRY::Find("GamePlayState").Get()));
  REF_HANDLE<STATE> splash(dynamic_cast<STATE*>(NAMED_OBJECT_REGISTRY::Find("LoadingSplash").Get()));
  struct Case {
    const char* code;
    intptr_t value;
    bool returns;
  };
  const Case cases[] = {
      {"errO", 10, true}, {"errO", 0xFF, true}, {"errO", 8, false}, {"errO", 2, false},
      {"errC", 10, false}, {"errC", 0, false},  {"VAL0", 10, false},
  };
  for (const Case& c : cases) {
    STATE::Manager()->SetNext(game);
    Pass();
    ASSERT_TRUE(STATE::Manager()->IsCurrent(game));
    WIDGET_EVENT e;
    e.code = GuiFourCC(*reinterpret_cast<const char(*)[5]>(c.code));
    e.value = c.value;
    listener.HandleEvent(&e);
    EXPECT_TRUE(STATE::Manager()->IsCurrent(game)) << "never inside the caller";
    Pass();
    EXPECT_EQ(STATE::Manager()->IsCurrent(splash), c.returns) << c.code << " " << c.value;
  }
  STATE::Manager()->SetNext(REF_HANDLE<STATE>());
  Pass();
}

}  // namespace

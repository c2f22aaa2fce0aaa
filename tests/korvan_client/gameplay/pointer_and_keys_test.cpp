// The mouse and the keyboard end to end under a real X server: the game window with the client's
// own window procedure, the game-play state as the listener of the active window, the 63 key
// actions and the bindings made with the Tcl command "bind". xdotool clicks and types as a player
// does; the button must be pressed once per click and the text field must hold each typed letter
// once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "gui/buttons.h"
#include "gui/gui_style.h"
#include "gui/gui_state.h"
#include "gui/key_map.h"
#include "gui/text_field.h"
#include "gui/window.h"
#include "korvan_client/app/game_states.h"
#include "korvan_client/gameplay/key_actions.h"
#include "korvan_client/app/main_commands.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/app/window_proc.h"
#include "korvan_scene/display.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"
#include "shared_kernel/tcl_interp.h"
#include "support/child_process.h"
#include "support/required_tool.h"
#include "support/xvfb.h"

namespace {

// Counts the button's presses and hands everything on to the game-play state, the listener that
// every HUD piece reports to (the keys that reach a widget holding the capture go there too).
class Clicks : public EVENT_HANDLER {
 public:
  explicit Clicks(EVENT_HANDLER* state) : EVENT_HANDLER(state) {}
  int32_t HandleEvent(WIDGET_EVENT* event) override {
    if (event->code == kEventVAL0) ++pressed;
    return EVENT_HANDLER::HandleEvent(event);
  }
  int pressed = 0;
};

// The message pump of the dispatcher's pass, with a bounded wait: every window message of the
// game window goes through the client's window procedure.
bool PumpUntil(const std::function<bool()>& done, int64_t limit_ms = 10000) {
  const int64_t deadline = platform::monotonic_ms() + limit_ms;
  while (!done()) {
    if (platform::monotonic_ms() > deadline) return false;
    platform::wait_for_input(nullptr, 20);
    platform::Message message;
    while (platform::peek_message(message, true)) {
      platform::translate_message(message);
      platform::dispatch_message(message);
    }
  }
  return true;
}

void Xdotool(std::vector<std::string> words) {
  test_support::ChildOptions child;
  child.argv = {"xdotool"};
  child.argv.insert(child.argv.end(), words.begin(), words.end());
  child.output = "/dev/null";
  ASSERT_EQ(test_support::RunChild(child), 0) << words[0];
}

TEST(PointerAndKeys, UnderXvfbAClickPressesAButtonAndTypingFillsATextField) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  test_support::Xvfb* server = test_support::ProcessXvfb();
  ASSERT_NE(server, nullptr);
  test_support::Xvfb& x = *server;
  test_support::ScopedEnv display("DISPLAY", x.DisplayName().c_str());
  test_support::ScopedEnv windowed("KORVAN_HEADLESS", nullptr);

  KERNEL::Init();
  if (!NAMED_OBJECT_REGISTRY::Find("GamePlayState")) RegisterGameStates();
  auto* state = dynamic_cast<GamePlayState*>(NAMED_OBJECT_REGISTRY::Find("GamePlayState").Get());
  ASSERT_NE(state, nullptr);
  RegisterKeyActions();
  Tcl_Interp* tcl = tcl::CreateInterp();
  KV_RegisterMainCommands(tcl);
  // The buttons as the default bindings give them: toggle bindings, so that the release acts too.
  ASSERT_EQ(tcl::GlobalEval(tcl, "bind add custom Toggle-LeftButton PrimaryButton\n"
                                 "bind add custom Toggle-RightButton SecondaryButton"),
            TCL_OK)
      << tcl::GetResult(tcl);

  // The settings name the software renderer, so that no driver choice is asked for first.
  ASSERT_EQ(tcl::GlobalEval(tcl, "kv_add_property_set video_user_settings {{level med} {display_device 1002}}"), TCL_OK)
      << tcl::GetResult(tcl);
  const char* title = "Korvan: pointer and keys";
  DISPLAY::Acquire(title, title, &KV_WindowProc, DISPLAY_RECT{0, 0, 640, 360}, false);
  ASSERT_NE(DISPLAY::GetCamera(), nullptr);
  // In a window the pointer comes as window messages (full screen reads the grabbed mouse).
  DISPLAY::SetToFullScreen(false, false, false);
  ASSERT_FALSE(DISPLAY::IsFullScreen());
  {
    WINDOW hud(nullptr, RECT{0, 0, 640, 480}, state, 0);
    hud.SetVisible(true, false);
    GUI_STYLE style(0xFFFFFF, 0xFFFF00, 0x404040, 0x00FF00);
    Clicks clicks(state);
    new StaticWidget(&hud, &style, RECT{100, 100, 80, 30}, &clicks, 1);  // deleted with the window
    auto* field = new TEXT_FIELD(&hud, &style, RECT{300, 100, 200, 100}, nullptr, nullptr, nullptr, 2);

    Display* d = XOpenDisplay(x.DisplayName().c_str());
    ASSERT_NE(d, nullptr);
    Window w = test_support::Xvfb::FindWindow(d, title);
    ASSERT_NE(w, 0u);
    XCloseDisplay(d);

    const std::string window = std::to_string(w);
    // The window's own messages after the mode change (its size among them) are handled first.
    const int64_t settled = platform::monotonic_ms() + 300;
    PumpUntil([&] { return platform::monotonic_ms() > settled; });
    // The window is made 800 by 600, as a player may drag it: it shows the whole frame at that size,
    // so one interface unit is the screen's scale in window pixels, and a window point reaches the
    // pointer router divided by that scale once.
    Xdotool({"windowsize", window, "800", "600"});
    double scale_x = 0, scale_y = 0;
    PumpUntil([&] {
      DISPLAY::GetScreenScale(&scale_x, &scale_y);
      return scale_x == 1.25 && scale_y == 1.25;
    });
    ASSERT_DOUBLE_EQ(scale_x, 1.25) << "the screen is not scaled: the test shows nothing";
    ASSERT_DOUBLE_EQ(scale_y, 1.25);
    {
      XWindowAttributes shown;
      Display* d = XOpenDisplay(x.DisplayName().c_str());
      ASSERT_NE(d, nullptr);
      ASSERT_NE(XGetWindowAttributes(d, w, &shown), 0);
      XCloseDisplay(d);
      EXPECT_EQ(shown.width, static_cast<int>(640 * scale_x + 0.5));
      EXPECT_EQ(shown.height, static_cast<int>(480 * scale_y + 0.5));
    }
    Xdotool({"mousemove", "--window", window, "400", "300"});
    const POINT expected{static_cast<int32_t>(400 / scale_x), static_cast<int32_t>(300 / scale_y)};
    EXPECT_TRUE(PumpUntil([&] {
      const POINT p = GuiPointerPosition();
      return p.x == expected.x && p.y == expected.y;
    }, 2000)) << "window (400, 300) reached the router as (" << GuiPointerPosition().x << ", "
              << GuiPointerPosition().y << "), not (" << expected.x << ", " << expected.y << ")";
    auto MoveTo = [&](int gui_x, int gui_y) {
      Xdotool({"mousemove", "--window", window, std::to_string(static_cast<int>(gui_x * scale_x + 0.5)),
               std::to_string(static_cast<int>(gui_y * scale_y + 0.5))});
    };
    Xdotool({"windowfocus", "--sync", window});

    // Under Xvfb without a window manager the first click after the focus change does not reach
    // the window: one click on an empty spot first.
    MoveTo(20, 300);
    Xdotool({"click", "1"});
    const int64_t settle_click = platform::monotonic_ms() + 300;
    PumpUntil([&] { return platform::monotonic_ms() > settle_click; });

    MoveTo(140, 115);
    Xdotool({"click", "1"});
    EXPECT_TRUE(PumpUntil([&] { return clicks.pressed == 1; })) << "the click did not press the button";
    Xdotool({"click", "1"});
    EXPECT_TRUE(PumpUntil([&] { return clicks.pressed == 2; }));

    MoveTo(350, 150);
    Xdotool({"click", "1"});
    Xdotool({"type", "--delay", "50", "abc"});
    auto text = [field] { return std::string(field->GetText(), static_cast<size_t>(field->GetLength())); };
    EXPECT_TRUE(PumpUntil([&] { return text().size() >= 3; })) << text();
    const int64_t settle = platform::monotonic_ms() + 300;  // any late release would come now
    PumpUntil([&] { return platform::monotonic_ms() > settle; });
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(clicks.pressed, 2) << "the click into the text field pressed nothing else";
  }
  DISPLAY::Release();
  DeleteKeyMap("custom");
  tcl::DeleteInterp(tcl);
  KERNEL::Release();
}

}  // namespace

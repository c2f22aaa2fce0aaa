#include "korvan_client/app/window_proc.h"
#include "korvan_client/gameplay/gameplay_state.h"

#include <string>

#include "gui/event_routing.h"
#include "gui/gui_input.h"
#include "korvan_client/ui/userinput.h"
#include "gui/gui_state.h"
#include "gui/pixel_map.h"
#include "gui/widget.h"
#include "korvan_client/app/assembly.h"
#include "korvan_client/app/main_handlers.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/simulation/exit_delay.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_scene/display.h"
#include "korvan_shared/region.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/messages.h"
#include "platform/mouse_device.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"
#include "shared_kernel/state.h"

platform::WindowHandle main_window = nullptr;
int64_t exit_delay_start = 0;
KEY_HOOK saved_key_hook = nullptr;

namespace {

int64_t KernelMicroseconds() {
  DISPATCHER* d = KERNEL::GetDispatcher();
  return d ? d->Now() : platform::monotonic_us();
}

// With Control up, a patrol or route being collected ends with the points it has.
void EndMultiPointOrder() {
  if (SIMULATION::command_mode != 3) return;
  const int s = SIMULATION::command_input_state;
  const bool collecting = (s >= 3 && s <= 5) || (s >= 10 && s <= 14);
  if (collecting && !SIMULATION::control_key_down())
    SIMULATION::HandleCommandInput(KV_REFERENCE(), VECTOR4D(0, 0, 0, 1), 0);
}

// Escape ends the client unless the game-play screen is the current one.
void EscapeRule() {
  REF_HANDLE<STATE> game(dynamic_cast<STATE*>(NAMED_OBJECT_REGISTRY::Find("GamePlayState").Get()));
  REF_HANDLE<STATE>& manager = STATE::Manager();
  if (!manager || !manager->IsCurrent(game)) KV_RequestQuit();
}

// The window's close: in a camp the first close only warns, and a close between 10 and 30 seconds
// later quits with the camp locked. A close asked from the terminal follows the same rule and,
// when the delay holds it back, says so on the terminal too; a second signal from the terminal, or
// its hang-up, ends the client at once, through the same orderly shutdown, and like any close
// within the window it leaves the camp locked. The loss of the display closes the window as the
// second signal does: nobody could close it again.
intptr_t Close(platform::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  const bool forced = wparam == platform::kCloseBySecondSignal || wparam == platform::kCloseByDisplayLoss ||
                      wparam == platform::kCloseByHangUp;
  if (wparam == platform::kCloseByDisplayLoss)
    KERNEL_LOG("MAIN: the display went away; shutting down");
  else if (wparam == platform::kCloseByHangUp)
    KERNEL_LOG("MAIN: the terminal hung up; shutting down");
  else if (forced)
    KERNEL_LOG("MAIN: second interrupt from the terminal; shutting down");
  else
    KERNEL_LOG("MAIN: Processing Alt-F4");
  if (HoldsExitDelay(SIMULATION::current_region)) {
    const int seconds = ExitDelaySecondsLeft(exit_delay_start, KernelMicroseconds());
    if (seconds == 0) {
      // Leaving within the window keeps the camp locked.
      if (auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get())) region->camp_locked = 1;
    } else if (!forced) {
      std::string told = ExitDelayMessage(seconds);
      PrintGameMessage(told.c_str(), 1);
      if (wparam == platform::kCloseBySignal) {
        told.pop_back();
        KV_TellUser(told + "; interrupt again to quit now");
      }
      return 0;
    }
  }
  KV_RequestQuit();
  return platform::default_window_proc(window, message, 0, lparam);
}

void ModeSwitch() {
  KERNEL_LOG("MODE SWITCH REQUEST DETECTED");
  DISPLAY_RECT view = DISPLAY::GetViewport();
  DISPLAY::SetFullScreen(DISPLAY::IsFullScreen() ? 0 : 1, DISPLAY::IsHardware() ? 1 : 0);
  if (DISPLAY::IsFullScreen()) DISPLAY::SetViewport(view);
  // The interface draws into the surfaces of the new mode.
  if (platform::Surface* surface = DISPLAY::GetCameraSurface()) GuiScreenPixelMap().SetDDSurface(surface);
}

}  // namespace

intptr_t KV_WindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  main_window = window;
  EndMultiPointOrder();
  switch (message) {
    case platform::WM_SIZE:
      if (DISPLAY::OnWindowSize(wparam, platform::low_word(lparam), platform::high_word(lparam))) return 0;
      return platform::default_window_proc(window, message, wparam, lparam);
    case platform::WM_ACTIVATE:
      if ((wparam & 0xffff) == platform::WA_INACTIVE) {
        // A second deactivation must not save the claiming hook over the real one.
        if (GetGlobalKeyHook() != &ClaimAllKeysHook) saved_key_hook = GetGlobalKeyHook();
        SetGlobalKeyHook(&ClaimAllKeysHook);
      } else {
        SetGlobalKeyHook(saved_key_hook);
      }
      return 0;
    case platform::WM_CLOSE: return Close(window, message, wparam, lparam);
    case platform::WM_ACTIVATEAPP:
      if (DISPLAY::IsFullScreen()) {
        if (wparam) AcquireMouse();
        else UnacquireMouse();
      }
      break;
    case platform::WM_KEYDOWN:
    case platform::WM_KEYUP: {
      // The mouse is read by the idle pass: what it did before this key acts first.
      if (IsMouseAcquired()) PollMouseBefore(platform::taken_input_sequence());
      if (wparam == platform::VK_ESCAPE) EscapeRule();
      uint32_t code = static_cast<uint32_t>(wparam);
      if (message == platform::WM_KEYUP) code |= 0x8000;
      KV_TranslateKey(code, lparam);
      break;
    }
    case platform::WM_SYSKEYUP:
      if (IsMouseAcquired()) PollMouseBefore(platform::taken_input_sequence());
      if (wparam == platform::VK_RETURN) ModeSwitch();
      else KV_TranslateKey(static_cast<uint32_t>(wparam), lparam);
      break;
    case platform::WM_NCMOUSEMOVE:
      // Outside the client area the client's cursor is not drawn: the system's pointer shows.
      platform::show_system_pointer();
      return 0;
    case platform::WM_MOUSEMOVE:
      // Over the client area the client draws its own cursor.
      platform::hide_system_pointer();
      if (!IsMouseAcquired()) {
        // The widget tree gets the position as stored, held on the screen.
        PutPointerAt(POINT{platform::low_word(lparam), platform::high_word(lparam)});
      }
      break;
    case platform::WM_LBUTTONDOWN:
    case platform::WM_LBUTTONUP:
    case platform::WM_RBUTTONDOWN:
    case platform::WM_RBUTTONUP:
    case platform::WM_MBUTTONDOWN:
    case platform::WM_MBUTTONUP: {
      if (IsMouseAcquired()) break;
      struct Button {
        uint32_t message;
        uint32_t code;
        int button;
        int pressed;
      };
      static const Button kButtons[] = {
          {platform::WM_LBUTTONDOWN, 1, 1, 1},         {platform::WM_LBUTTONUP, 0x8001, 1, 0},
          {platform::WM_RBUTTONDOWN, 2, 2, 1},         {platform::WM_RBUTTONUP, 0x8002, 2, 0},
          // The middle button is key 4, as key maps and chord text name it (16 would be taken for a
          // press of Shift and dropped).
          {platform::WM_MBUTTONDOWN, 4, 0x10, 1},      {platform::WM_MBUTTONUP, 0x8004, 0x10, 0},
      };
      for (const Button& b : kButtons)
        if (b.message == message) {
          KV_TranslateKey(b.code, 1);
          SetMouseButtonState(b.button, b.pressed);
        }
      break;
    }
    default: break;
  }
  return platform::default_window_proc(window, message, wparam, lparam);
}

#pragma once
// A started kernel with the game states registered and a shown GUI window whose listener records
// the keys that the key translation sends; the message key state and the shell's globals are
// reset around each test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/event_routing.h"
#include "gui/gui_input.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_client/ui/userinput.h"
#include "gui/gui_state.h"
#include "gui/window.h"
#include "gui/key_map.h"
#include "korvan_client/app/game_states.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/app/main_handlers.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/app/window_proc.h"
#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/messages.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"
#include "shared_kernel/state.h"
#include "message_window_probe.h"
#include "sim_world.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace shell_test {

struct SentKey {
  int key;
  int modifiers;
  int repeat;
  uint16_t code;
  bool operator==(const SentKey& o) const {
    return key == o.key && modifiers == o.modifiers && repeat == o.repeat && code == o.code;
  }
};

inline std::ostream& operator<<(std::ostream& os, const SentKey& k) {
  return os << "{key " << k.key << ", mods " << k.modifiers << ", repeat " << k.repeat << ", code 0x" << std::hex
            << k.code << std::dec << "}";
}

// The listener of the active window: every key that no widget claims reaches it as KEYD.
class KeyRecorder : public EVENT_HANDLER {
 public:
  int32_t HandleEvent(WIDGET_EVENT* event) override {
    if (event->code == kEventKEYD)
      sent.push_back(SentKey{static_cast<int>(event->value & 0xffff), static_cast<int>(event->value >> 16),
                             (event->flags & kEventDoubleClick) ? 1 : 0, GuiLastKeyMapCode()});
    return 0;
  }
  std::vector<SentKey> sent;
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KERNEL::Init();
    dispatcher_ = KERNEL::GetDispatcher();
    dispatcher_->SetClock([this] { return now_; });
    STATE::Manager() = new STATE_MANAGER;
    if (!NAMED_OBJECT_REGISTRY::Find("GamePlayState")) RegisterGameStates();
    messages_ = std::make_unique<message_window_test::MessageWindowProbe>();
    window_ = new WINDOW(nullptr, RECT{0, 0, 640, 480}, &keys_, 0);
    window_->SetVisible(true, false);
    SIMULATION::current_region = nullptr;
    exit_delay_start = 0;
    ReleaseKeys();
  }
  void TearDown() override {
    SIMULATION::current_region = nullptr;
    ReleaseKeys();
    delete window_;
    SetGlobalKeyHook(nullptr);
    messages_.reset();
    STATE::Manager().Reset();
    dispatcher_->SetClock(nullptr);
    KERNEL::Release();
  }

  // Presses or releases keys in the key state as the window system would, and takes the
  // messages so that the message key state follows.
  void Hold(uint8_t vk, bool down) {
    platform::InputEvent e;
    e.kind = down ? platform::InputEvent::KeyDown : platform::InputEvent::KeyUp;
    e.vk = vk;
    platform::deliver_input(nullptr, e);
    Drain();
  }
  void ReleaseKeys() {
    platform::release_all_keys();
    platform::post_message(nullptr, platform::WM_ACTIVATE, platform::WA_INACTIVE, 0);
    Drain();
  }
  void Drain() {
    platform::Message m;
    while (platform::peek_message(m, true)) {
    }
  }

  intptr_t Send(uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return KV_WindowProc(nullptr, message, wparam, lparam);
  }

  // Runs one dispatcher pass without waiting; answers whether the pass ended the run.
  bool Pass() {
    dispatcher_->Wake();
    try {
      dispatcher_->RunPass();
    } catch (const KERNEL_DEBUG_STREAM& e) {
      ended_text_ = e.text;
      return true;
    }
    return false;
  }

  GamePlayState* GamePlay() {
    return dynamic_cast<GamePlayState*>(NAMED_OBJECT_REGISTRY::Find("GamePlayState").Get());
  }

  // The shell's keys reach the game's screens, which keep the buddy list and the camp marks beside
  // the working folder ("../shoutlist.tcl") when they go: the test works in a folder of its own.
  test_support::TempWorkingFolder shell_folder_;
  DISPATCHER* dispatcher_ = nullptr;
  int64_t now_ = 1000;
  KeyRecorder keys_;
  WINDOW* window_ = nullptr;
  std::string ended_text_;
  std::unique_ptr<message_window_test::MessageWindowProbe> messages_;
};

}  // namespace shell_test

#pragma once
// The interface's screen for tests of the client's screens: a started kernel on a test clock, a
// 32-bit 640 by 480 screen at scale 1 (pictures keep their exact colours) with the screen draw
// port and sprite layer over it, the screen manager with the screens registered, and a working
// folder whose files the disk archives (archives off) serve.
#include <gtest/gtest.h>

#include <memory>

#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "gui/widget.h"
#include "korvan_client/app/game_states.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/ui/user_interface.h"
#include "platform/surface.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"
#include "shared_kernel/state.h"
#include "shared_kernel/varnel.h"
#include "support/temp_folder.h"

namespace screen_test {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KERNEL::Init();
    KERNEL::GetDispatcher()->SetClock([this] { return now_; });
    GuiSetScreenScale(1.0, 1.0);
    screen_ = std::make_shared<platform::Surface>(640, 480, platform::kXrgb8888);
    GuiScreenPixelMap().SetDDSurface(screen_.get());
    LoadCursors();  // the screen draw port over the screen pixel map
    STATE::Manager() = new STATE_MANAGER;
    if (!NAMED_OBJECT_REGISTRY::Find("GamePlayState")) RegisterGameStates();
    varnel_art_flag = 0;
    previous_varnel_ = varnel;
  }
  void TearDown() override {
    STATE::Manager().Reset();
    ResetSimulationHooks();
    varnel_art_flag = 0;
    varnel = previous_varnel_;
    USER_INTERFACE::Release();
    KERNEL::GetDispatcher()->SetClock(nullptr);
    KERNEL::Release();
  }
  static CRendererDrawPort* Port() { return USER_INTERFACE::GetScreenDrawPort(); }

  int64_t now_ = 1'000'000;
  std::shared_ptr<platform::Surface> screen_;
  Varnel* previous_varnel_ = nullptr;
  test_support::TempWorkingFolder folder_;
  Varnel disk_{false};  // archives off: files come from the disk
};

}  // namespace screen_test

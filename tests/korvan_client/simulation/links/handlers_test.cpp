#include "korvan_client/shell_fixture.h"

namespace {

using shell_test::ShellTest;

// Counts its per-frame updates.
class CountingScreen : public GAME_STATE {
 public:
  void Update() override { ++updates; }
  int updates = 0;
};

TEST_F(ShellTest, TheIdleHandlerRunsTheCurrentScreenEveryPass) {
  REF_HANDLE<CountingScreen> screen(new CountingScreen);
  STATE::Manager()->SetNext(REF_HANDLE<STATE>(screen.Get()));
  Pass();  // the switch
  REF_HANDLE<STATE_IDLE_HANDLER> idle(new STATE_IDLE_HANDLER);
  dispatcher_->Register(idle.Get());
  for (int i = 0; i < 5; ++i) Pass();
  EXPECT_EQ(screen->updates, 5);
  EXPECT_TRUE(dispatcher_->IsPerPassRegistered(idle.Get()));
  EXPECT_EQ(dispatcher_->NextWaitMs(), 0);  // with the idle handler pending the loop never waits
  dispatcher_->Unregister(idle.Get());
  STATE::Manager()->SetNext(REF_HANDLE<STATE>());
}

TEST_F(ShellTest, TheInterfaceTimerTicksEvery100Milliseconds) {
  interface_tick = 0;
  // The timers of others (the message window's comm panel refreshes itself) stay as they are.
  const size_t others = dispatcher_->TimerCount();
  KV_StartInterfaceTimerHandler();
  std::vector<uint32_t> ticks;
  for (int step = 0; step < 35; ++step) {  // 350 ms in 10 ms steps
    now_ += 10000;
    uint32_t before = interface_tick;
    Pass();
    if (interface_tick != before) ticks.push_back(GuiCurrentTick());
  }
  EXPECT_EQ(ticks, (std::vector<uint32_t>{0, 1, 2}));  // the first tick passes 0
  EXPECT_EQ(interface_tick, 3u);
  EXPECT_EQ(interface_timer_handler->GetCount(), 2);  // its handle and one registration, however many ticks
  REF_HANDLE<INTERFACE_TIMER_HANDLER> first = interface_timer_handler;
  KV_StartInterfaceTimerHandler();  // a second start replaces the first timer
  EXPECT_EQ(dispatcher_->TimerCount(), others + 1);
  EXPECT_EQ(first->GetCount(), 1);  // only this test's handle is left: the dispatcher let it go
  first.Reset();
  KV_CancelInterfaceTimerHandler();
  EXPECT_EQ(dispatcher_->TimerCount(), others);
  EXPECT_FALSE(interface_timer_handler);
}

TEST_F(ShellTest, AQuitHandlerEndsTheRunOnTheNextPass) {
  KV_RequestQuit();
  EXPECT_TRUE(Pass());
  EXPECT_NE(ended_text_.find("EXCEPTION: Dispatcher Exiting."), std::string::npos);
}

}  // namespace

#include "shared_kernel/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/clock.h"
#include "shared_kernel/kernel.h"
#include "support/log_capture.h"

namespace {

class SlowInit : public THREAD {
 public:
  void Init() override {
    platform::sleep_us(50'000);
    init_done = true;
  }
  void Run() override { ran = true; }
  std::atomic<bool> init_done{false};
  std::atomic<bool> ran{false};
};

TEST(Thread, StartReturnsAfterInitHasRun) {
  REF_HANDLE<SlowInit> t(new SlowInit);
  ASSERT_TRUE(t->Start());
  EXPECT_TRUE(t->init_done);
  EXPECT_NE(t->GetId(), 0u);
  EXPECT_NE(t->GetId(), platform::current_thread_id());
  for (int i = 0; i < 20000 && !t->ran; ++i) platform::sleep_us(1000);
  EXPECT_TRUE(t->ran);
}

class Thrower : public THREAD {
 public:
  explicit Thrower(std::atomic<bool>* done) : done_(done) {}
  ~Thrower() override { *done_ = true; }
  void Run() override { throw KERNEL_DEBUG_STREAM("x"); }
  std::atomic<bool>* done_;
};

TEST(Thread, StreamThrownByRunIsLoggedAndThreadEnds) {
  test_support::LogCapture log;
  std::atomic<bool> deleted{false};
  (new Thrower(&deleted))->Start();  // the thread's own count deletes it when it ends
  for (int i = 0; i < 20000 && !deleted; ++i) platform::sleep_us(1000);  // bound for a failing run only
  ASSERT_TRUE(deleted);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"x\n"});
}

TEST(Thread, SetPriorityAsksOneStepBelow) {
  struct Case {
    int asked, applied;
  } cases[] = {
      {platform::kThreadPriorityNormal, platform::kThreadPriorityBelowNormal},
      {platform::kThreadPriorityAboveNormal, platform::kThreadPriorityNormal},
      {platform::kThreadPriorityHighest, platform::kThreadPriorityAboveNormal},
      {platform::kThreadPriorityLowest, platform::kThreadPriorityLowest},
      {platform::kThreadPriorityBelowNormal, platform::kThreadPriorityBelowNormal},
      {platform::kThreadPriorityTimeCritical, platform::kThreadPriorityTimeCritical},
  };
  THREAD main;
  main.AttachToCurrent();
  for (const auto& c : cases) {
    main.SetPriority(c.asked);
    EXPECT_EQ(platform::thread_priority(main.GetHandle()), c.applied) << c.asked;
  }
}

}  // namespace

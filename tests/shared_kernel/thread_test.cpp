#include "shared_kernel/thread.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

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

// A thread that waits in Run until let go, so that its priority can be read while it lives.
class Parked : public THREAD {
 public:
  void Run() override { go.wait(); }
  platform::Semaphore go{0, 1};
};

// Whether this process may lower a thread's nice value (give it a higher priority): tried on a
// thread of its own, which ends with the change.
bool MayRaisePriority() {
  bool may = false;
  std::thread([&may] {
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, 0);
    may = errno == 0 && setpriority(PRIO_PROCESS, 0, now - 1) == 0;
  }).join();
  return may;
}

// Each level, asked of a thread of its own, gives the thread the nice value of the level one
// below it (other levels as asked): five a level from the process's own nice, idle the highest
// and time critical the lowest; a level above the process's own is given only where the system
// allows the process to raise a thread, and the thread runs on unchanged elsewhere.
TEST(Thread, SetPriorityGivesTheNiceOfTheLevelBelowAsFarAsTheSystemAllows) {
  errno = 0;
  const int own = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  ASSERT_EQ(errno, 0);
  const bool may_raise = MayRaisePriority();
  struct Case {
    int asked, nice;
  } cases[] = {
      {platform::kThreadPriorityNormal, own + 5},        // below normal
      {platform::kThreadPriorityAboveNormal, own},       // normal
      {platform::kThreadPriorityHighest, own - 5},       // above normal
      {platform::kThreadPriorityBelowNormal, own + 5},   // below normal, not lowest
      {platform::kThreadPriorityLowest, own + 10},       // lowest
      {platform::kThreadPriorityIdle, 19},               // the highest nice there is
      {platform::kThreadPriorityTimeCritical, -20},      // the lowest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    REF_HANDLE<Parked> thread(new Parked);
    ASSERT_TRUE(thread->Start());
    errno = 0;
    const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(thread->GetId()));
    ASSERT_EQ(errno, 0);
    EXPECT_EQ(before, own) << "a new thread starts at the process's own";
    thread->SetPriority(c.asked);
    const int expected = std::clamp(c.nice, -20, 19);
    const int now = getpriority(PRIO_PROCESS, static_cast<id_t>(thread->GetId()));
    EXPECT_EQ(now, expected >= before || may_raise ? expected : before);
    thread->go.release(1);
  }
}

}  // namespace

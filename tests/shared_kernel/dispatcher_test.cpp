#include "shared_kernel/dispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "platform/messages.h"

namespace {

// Handlers are made with new and held by handles, as the dispatcher's ownership rule asks.
template <typename T, typename... ARGS>
REF_HANDLE<T> New(ARGS&&... args) {
  return REF_HANDLE<T>(new T(std::forward<ARGS>(args)...));
}

struct Recorder {
  std::vector<std::string> calls;
};

class NamedIdle : public IDLE_HANDLER {
 public:
  NamedIdle(Recorder* r, std::string name, bool answer = false) : r_(r), name_(std::move(name)), answer_(answer) {}
  bool operator()(DISPATCHER* d) override {
    r_->calls.push_back(name_);
    if (also_register) d->Register(also_register);
    return answer_;
  }
  DISPATCHER_HANDLER* also_register = nullptr;

 private:
  Recorder* r_;
  std::string name_;
  bool answer_;
};

class NamedTimer : public TIMER_HANDLER {
 public:
  NamedTimer(Recorder* r, std::string name, int64_t period, bool answer = false)
      : TIMER_HANDLER(period), r_(r), name_(std::move(name)), answer_(answer) {}
  bool operator()(DISPATCHER*) override {
    r_->calls.push_back(name_);
    return answer_;
  }

 private:
  Recorder* r_;
  std::string name_;
  bool answer_;
};

class RecordingSocket : public SOCKET_HANDLER {
 public:
  explicit RecordingSocket(int socket) { SetSocket(socket); SetInterest(kRead | kWrite | kOutOfBand); }
  bool operator()(DISPATCHER*, int mask) override {
    masks.push_back(mask);
    return false;
  }
  std::vector<int> masks;
};

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    dispatcher.SetClock([this] { return now; });
  }
  // One pass; a pass that would wait without limit is woken at once instead.
  void Pass() {
    if (dispatcher.NextWaitMs() < 0) dispatcher.Wake();
    dispatcher.RunPass();
  }

  int64_t now = 1'000'000;
  DISPATCHER dispatcher;
  Recorder rec;
};

TEST_F(DispatcherTest, PerPassRegisteredTwiceRunsOnceAndCountIsGivenBack) {
  auto a = New<NamedIdle>(&rec, "a");
  dispatcher.Register(a.Get());
  dispatcher.Register(a.Get());
  EXPECT_EQ(a->GetCount(), 2);  // the handle and one registration
  Pass();
  EXPECT_EQ(rec.calls, std::vector<std::string>{"a"});
  EXPECT_EQ(a->GetCount(), 1);
  Pass();  // nothing registered: no further run
  EXPECT_EQ(rec.calls.size(), 1u);
}

TEST_F(DispatcherTest, NestedPerPassRunsOnNextPassAndNextWaitIsZero) {
  auto inner = New<NamedIdle>(&rec, "inner");
  auto outer = New<NamedIdle>(&rec, "outer");
  outer->also_register = inner.Get();
  dispatcher.Register(outer.Get());
  Pass();
  EXPECT_EQ(rec.calls, std::vector<std::string>{"outer"});
  EXPECT_EQ(dispatcher.NextWaitMs(), 0);
  Pass();
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"outer", "inner"}));
  EXPECT_EQ(dispatcher.NextWaitMs(), -1);  // nothing registered: the wait has no limit
}

TEST_F(DispatcherTest, PerPassHandlersRunInRegistrationOrderAndUpdateMovesToEnd) {
  auto a = New<NamedIdle>(&rec, "a"), b = New<NamedIdle>(&rec, "b"), c = New<NamedIdle>(&rec, "c");
  dispatcher.Register(a.Get());
  dispatcher.Register(b.Get());
  dispatcher.Register(c.Get());
  dispatcher.Update(a.Get());
  Pass();
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"b", "c", "a"}));
}

TEST_F(DispatcherTest, TimerFiresUpTo1000UsEarlyAndWakesUp2000UsBefore) {
  auto t = New<NamedTimer>(&rec, "t", 5000);
  dispatcher.Register(t.Get());
  EXPECT_EQ(t->GetDueTime(), now + 5000);
  now += 4000;  // exactly 4000 µs later: not yet (due must be below now + 1000)
  Pass();
  EXPECT_TRUE(rec.calls.empty());
  // due − now − 2000 = −1000 µs: the wait is 0 ms.
  EXPECT_EQ(dispatcher.NextWaitMs(), 0);
  now += 1;
  Pass();
  EXPECT_EQ(rec.calls, std::vector<std::string>{"t"});
  EXPECT_EQ(t->GetDueTime(), 1'000'000 + 5000);  // a fired timer keeps its last due time
}

TEST_F(DispatcherTest, WaitBeforeEarliestTimerIsDueMinus2000) {
  auto t = New<NamedTimer>(&rec, "t", 100'000);
  dispatcher.Register(t.Get());
  Pass();
  EXPECT_EQ(dispatcher.NextWaitMs(), (100'000 - 2000) / 1000);
  dispatcher.Unregister(t.Get());
  EXPECT_EQ(t->GetDueTime(), 0);
}

// A timer queued after the timer stage has set the next wait shortens that wait: it is not left
// behind a timer due much later, nor behind a wait for input alone.
TEST_F(DispatcherTest, ATimerQueuedAfterTheTimerStageShortensTheNextWait) {
  // By a per-pass handler, with no other timer queued: the wait had no limit.
  auto starter = New<NamedIdle>(&rec, "starter");
  auto soon = New<NamedTimer>(&rec, "soon", 20'000);
  starter->also_register = soon.Get();
  dispatcher.Register(starter.Get());
  Pass();
  EXPECT_EQ(rec.calls, std::vector<std::string>{"starter"});
  EXPECT_EQ(dispatcher.NextWaitMs(), 20);
  now += 20'000;
  Pass();
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"starter", "soon"}));

  // Between passes, behind a watchdog due in thirty seconds.
  auto watchdog = New<NamedTimer>(&rec, "watchdog", 30'000'000);
  dispatcher.Register(watchdog.Get());
  dispatcher.Wake();
  Pass();
  ASSERT_EQ(dispatcher.NextWaitMs(), (30'000'000 - 2000) / 1000);
  dispatcher.Register(soon.Get());
  EXPECT_EQ(dispatcher.NextWaitMs(), 20);
  now += 20'000;
  Pass();
  EXPECT_EQ(rec.calls.back(), "soon");
  EXPECT_EQ(dispatcher.NextWaitMs(), (30'000'000 - 20'000 - 2000) / 1000) << "the watchdog's wait again";
  dispatcher.Unregister(watchdog.Get());
}

TEST_F(DispatcherTest, PeriodZeroFiresInNextTimerStage) {
  auto t = New<NamedTimer>(&rec, "t", 0);
  dispatcher.Register(t.Get());
  Pass();
  EXPECT_EQ(rec.calls, std::vector<std::string>{"t"});
}

TEST_F(DispatcherTest, EqualDueTimesKeepRegistrationOrder) {
  auto a = New<NamedTimer>(&rec, "a", 3000), b = New<NamedTimer>(&rec, "b", 3000), c = New<NamedTimer>(&rec, "c", 3000);
  dispatcher.Register(b.Get());
  dispatcher.Register(a.Get());
  dispatcher.Register(c.Get());
  now += 3000;
  Pass();
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(DispatcherTest, ReRegisteringScheduledTimerReschedulesAndFiresOnce) {
  auto t = New<NamedTimer>(&rec, "t", 10'000);
  dispatcher.Register(t.Get());
  now += 8000;
  dispatcher.Register(t.Get());
  EXPECT_EQ(t->GetDueTime(), now + 10'000);
  EXPECT_EQ(dispatcher.TimerCount(), 1u);
  now += 3000;  // past the first due time, before the second
  Pass();
  EXPECT_TRUE(rec.calls.empty());
  now += 8000;
  Pass();
  Pass();
  EXPECT_EQ(rec.calls, std::vector<std::string>{"t"});
}

TEST_F(DispatcherTest, TrueAnswerEndsRunAndDropsRestOfStage) {
  auto a = New<NamedIdle>(&rec, "a"), quit = New<NamedIdle>(&rec, "quit", true), b = New<NamedIdle>(&rec, "b");
  auto later = New<NamedTimer>(&rec, "later", 1'000'000);
  dispatcher.Register(later.Get());
  dispatcher.Register(a.Get());
  dispatcher.Register(quit.Get());
  dispatcher.Register(b.Get());
  try {
    dispatcher.Run();
    FAIL() << "Run returned";
  } catch (const KERNEL_DEBUG_STREAM& e) {
    EXPECT_NE(e.text.find(") : EXCEPTION: Dispatcher Exiting."), std::string::npos) << e.text;
    EXPECT_EQ(e.text.back(), '.');
    EXPECT_EQ(e.enabled, 1);
    EXPECT_EQ(e.level, 7);
  }
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"a", "quit"}));
  EXPECT_FALSE(dispatcher.IsPerPassRegistered(b.Get()));  // dropped, not run
  EXPECT_TRUE(dispatcher.IsTimerQueued(later.Get()));     // timers stay queued
}

TEST_F(DispatcherTest, TimerAnsweringTrueEndsRun) {
  auto quit = New<NamedTimer>(&rec, "quit", 0, true);
  dispatcher.Register(quit.Get());
  EXPECT_THROW(Pass(), KERNEL_DEBUG_STREAM);
}

TEST_F(DispatcherTest, PlainHandlerIsRefusedAndDeletedAtZero) {
  struct Plain : DISPATCHER_HANDLER {
    explicit Plain(bool* d) : deleted(d) {}
    ~Plain() override { *deleted = true; }
    bool* deleted;
  };
  bool deleted = false;
  EXPECT_EQ(dispatcher.Register(new Plain(&deleted)), nullptr);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(dispatcher.Register(nullptr), nullptr);
}

struct SocketNoticeCase {
  const char* name;
  uint32_t notice;
  int mask;
};
void PrintTo(const SocketNoticeCase& c, std::ostream* out) { *out << c.name; }

class DispatcherSocketNotices : public DispatcherTest, public ::testing::WithParamInterface<SocketNoticeCase> {};

TEST_P(DispatcherSocketNotices, NoticeBecomesEventMask) {
  auto s = New<RecordingSocket>(4242);
  dispatcher.Register(s.Get());
  platform::post_message(dispatcher.GetWindow(), platform::WM_USER, 4242,
                         platform::make_socket_notice(GetParam().notice, 0));
  Pass();
  ASSERT_EQ(s->masks.size(), 1u);
  EXPECT_EQ(s->masks[0], GetParam().mask);
  dispatcher.Unregister(s.Get());
}

INSTANTIATE_TEST_SUITE_P(All, DispatcherSocketNotices,
                         ::testing::Values(SocketNoticeCase{"Read", platform::FD_READ, 1},
                                           SocketNoticeCase{"Accept", platform::FD_ACCEPT, 1},
                                           SocketNoticeCase{"Close", platform::FD_CLOSE, 1},
                                           SocketNoticeCase{"Write", platform::FD_WRITE, 2},
                                           SocketNoticeCase{"Connect", platform::FD_CONNECT, 2},
                                           SocketNoticeCase{"OutOfBand", platform::FD_OOB, 4},
                                           SocketNoticeCase{"ReadAndConnect", platform::FD_READ | platform::FD_CONNECT, 3},
                                           SocketNoticeCase{"OtherBit", 0x40, 0}),
                         [](const ::testing::TestParamInfo<SocketNoticeCase>& info) { return std::string(info.param.name); });

TEST_F(DispatcherTest, InterestMaskAsksForEventSets) {
  EXPECT_EQ(DISPATCHER::NoticeEventsForInterest(1), 0x29u);
  EXPECT_EQ(DISPATCHER::NoticeEventsForInterest(2), 0x12u);
  EXPECT_EQ(DISPATCHER::NoticeEventsForInterest(4), 0x04u);
  EXPECT_EQ(DISPATCHER::NoticeEventsForInterest(7), 0x3fu);
}

TEST_F(DispatcherTest, NoticeForUnknownSocketIsIgnored) {
  auto s = New<RecordingSocket>(77);
  dispatcher.Register(s.Get());
  platform::post_message(dispatcher.GetWindow(), platform::WM_USER, 78, platform::FD_READ);
  Pass();
  EXPECT_TRUE(s->masks.empty());
  dispatcher.Unregister(s.Get());
  platform::post_message(dispatcher.GetWindow(), platform::WM_USER, 77, platform::FD_READ);
  Pass();
  EXPECT_TRUE(s->masks.empty());  // unregistered: no more notices
}

TEST_F(DispatcherTest, SecondHandlerForSocketReplacesAndReleasesFirst) {
  struct Owned : RecordingSocket {
    Owned(int s, bool* d) : RecordingSocket(s), deleted(d) {}
    ~Owned() override { *deleted = true; }
    bool* deleted;
  };
  bool first_deleted = false, second_deleted = false;
  dispatcher.Register(new Owned(5, &first_deleted));
  auto* second = new Owned(5, &second_deleted);
  dispatcher.Register(second);
  EXPECT_TRUE(first_deleted);  // the registration was its only owner
  EXPECT_EQ(dispatcher.SocketHandler(5), second);
  EXPECT_EQ(dispatcher.Unregister(second), nullptr);  // its last count: deleted
  EXPECT_TRUE(second_deleted);
}

struct Counter {
  static intptr_t Proc(platform::WindowHandle, uint32_t m, uintptr_t, intptr_t) {
    if (m == platform::WM_USER + 7) ++hits;
    return 0;
  }
  static inline int hits = 0;
};

TEST_F(DispatcherTest, WaitWithoutLimitEndsWhenMessageArrives) {
  Pass();  // the first pass does not wait; afterwards nothing is registered
  ASSERT_EQ(dispatcher.NextWaitMs(), -1);
  platform::register_window_class("test.counter", &Counter::Proc);
  platform::WindowHandle w = platform::create_window("test.counter", nullptr);
  const int before = Counter::hits;  // another test's messages may have counted already
  std::thread poster([w] { platform::post_message(w, platform::WM_USER + 7, 0, 0); });
  dispatcher.RunPass();  // blocks until the message from the other thread arrives
  poster.join();
  EXPECT_EQ(Counter::hits, before + 1);
  platform::destroy_window(w);
  platform::unregister_window_class("test.counter");
}

// Runs every pass, each time with nothing to do until input: it says so and registers again.
class WaitingForInput : public IDLE_HANDLER {
 public:
  explicit WaitingForInput(int64_t limit_us) : limit_us_(limit_us) {}
  bool operator()(DISPATCHER* d) override {
    ++runs;
    d->IdleUntilInput(limit_us_);
    d->Register(this);
    return false;
  }
  int runs = 0;

 private:
  int64_t limit_us_;
};

// A per-pass handler with nothing to do lets the loop's next wait last until the first timer or
// its own limit, whichever comes first; a handler waiting for the next pass that did not say so
// (one that registers itself again, or a new one) keeps that wait at zero.
TEST_F(DispatcherTest, HandlersWithNothingToDoLetTheNextPassWaitForInputOrTheFirstTimer) {
  auto idle = New<WaitingForInput>(5'000'000);
  dispatcher.Register(idle.Get());
  Pass();
  EXPECT_EQ(dispatcher.NextWaitMs(), 5000) << "no timer: the handler's limit";
  auto tick = New<NamedTimer>(&rec, "tick", 100'000);
  dispatcher.Register(tick.Get());
  dispatcher.Wake();
  Pass();
  EXPECT_EQ(dispatcher.NextWaitMs(), (100'000 - 2000) / 1000) << "the timer comes first";

  auto busy = New<NamedIdle>(&rec, "busy");
  busy->also_register = busy.Get();
  dispatcher.Register(busy.Get());
  dispatcher.Wake();
  Pass();
  EXPECT_EQ(dispatcher.NextWaitMs(), 0) << "a handler that runs again at once";
  dispatcher.Unregister(busy.Get());

  auto later = New<NamedIdle>(&rec, "later");
  auto opener = New<WaitingForInput>(5'000'000);
  dispatcher.Register(opener.Get());
  dispatcher.Wake();
  Pass();
  EXPECT_GT(dispatcher.NextWaitMs(), 0);
  dispatcher.Register(later.Get());  // as a socket or timer handler would between passes
  dispatcher.Wake();
  Pass();
  EXPECT_EQ(rec.calls.back(), "later");
  EXPECT_GT(dispatcher.NextWaitMs(), 0) << "the new handler ran; both that remain have nothing to do";
  dispatcher.Unregister(opener.Get());

  // Said outside a per-pass handler's run, it changes nothing.
  dispatcher.IdleUntilInput(0);
  EXPECT_GT(dispatcher.NextWaitMs(), 0);
  EXPECT_EQ(idle->runs, 5);
  dispatcher.Unregister(idle.Get());
  dispatcher.Unregister(tick.Get());
}

// The long wait of a loop whose handlers have nothing to do ends when a message arrives.
TEST_F(DispatcherTest, AMessageEndsTheWaitOfHandlersWithNothingToDo) {
  auto idle = New<WaitingForInput>(600'000'000);
  dispatcher.Register(idle.Get());
  Pass();
  ASSERT_EQ(dispatcher.NextWaitMs(), 600'000);
  platform::register_window_class("test.counter", &Counter::Proc);
  platform::WindowHandle w = platform::create_window("test.counter", nullptr);
  const int before = Counter::hits;
  std::thread poster([w] { platform::post_message(w, platform::WM_USER + 7, 0, 0); });
  dispatcher.RunPass();  // waits until the message from the other thread arrives
  poster.join();
  EXPECT_EQ(Counter::hits, before + 1);
  EXPECT_EQ(idle->runs, 2);
  dispatcher.Unregister(idle.Get());
  platform::destroy_window(w);
  platform::unregister_window_class("test.counter");
}

TEST_F(DispatcherTest, PostedJobsReachTheJobHandlerInOrder) {
  struct Item : REF_COUNTED {
    explicit Item(int v) : value(v) {}
    int value;
  };
  struct Jobs : JOB_HANDLER {
    bool operator()(DISPATCHER*, REF_COUNTED* item) override {
      seen.push_back(dynamic_cast<Item*>(item)->value);
      return false;
    }
    std::vector<int> seen;
  };
  Jobs* jobs = new Jobs;
  dispatcher.Register(jobs);  // the slot holds it and releases it with the dispatcher
  dispatcher.Post(new Item(1));
  dispatcher.Post(new Item(2));
  Pass();
  EXPECT_EQ(jobs->seen, (std::vector<int>{1, 2}));
}

TEST_F(DispatcherTest, PostedJobsRunThemselvesOnTheLoopsThreadBesideTheJobHandlersItems) {
  struct Item : REF_COUNTED {};
  struct Jobs : JOB_HANDLER {
    bool operator()(DISPATCHER*, REF_COUNTED*) override {
      order.push_back("handler");
      return false;
    }
    std::vector<std::string> order;
  };
  struct Job : POSTED_JOB {
    Job(std::vector<std::string>* order, std::thread::id* ran_on) : order(order), ran_on(ran_on) {}
    bool Run(DISPATCHER*) override {
      order->push_back("job");
      *ran_on = std::this_thread::get_id();
      return false;
    }
    std::vector<std::string>* order;
    std::thread::id* ran_on;
  };
  REF_HANDLE<Jobs> jobs(new Jobs);
  dispatcher.Register(jobs.Get());
  std::thread::id ran_on;
  std::thread poster([&] {
    dispatcher.Post(new Job(&jobs->order, &ran_on));
    dispatcher.Post(new Item);
  });
  poster.join();
  EXPECT_TRUE(jobs->order.empty()) << "nothing runs before the loop's pass";
  Pass();
  EXPECT_EQ(jobs->order, (std::vector<std::string>{"job", "handler"}));
  EXPECT_EQ(ran_on, std::this_thread::get_id());

  // Without a job handler, a posted job still runs; a job that answers true ends the run.
  dispatcher.Unregister(jobs.Get());
  struct Ending : POSTED_JOB {
    bool Run(DISPATCHER*) override { return true; }
  };
  dispatcher.Post(new Job(&jobs->order, &ran_on));
  dispatcher.Post(new Ending);
  EXPECT_THROW(Pass(), KERNEL_DEBUG_STREAM);
  EXPECT_EQ(jobs->order.back(), "job");
}

}  // namespace

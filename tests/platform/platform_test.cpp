/*
 * Exercises the platform layer through its public functions, from random numbers and clamped
 * truncation to windows, messages, waits, threads and signals. The window tests read what the
 * latest procedure call left in the static fields of Recorded. The message queue outlives a single
 * test, so tests that post to it take their messages out or destroy the target window before they
 * end. PipeSource feeds that same queue from a file descriptor, which ties waiting to messages.
 * Signal dispositions belong to the whole process as well, so the last test puts back the one it
 * changes.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <limits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/messages.h"
#include "platform/sync.h"
#include "platform/terminal_signals.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace {

TEST(Crt, RandIsTheClassic15BitGenerator) {
  platform::crt_srand(1);
  // These values fit the well-known recurrence state * 214013 + 2531011, with bits 16 to 30 as the
  // result: seed 1 gives 2745024, and 2745024 >> 16 is 41.
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int e : expected) EXPECT_EQ(platform::crt_rand(), e);
  platform::crt_srand(12345);
  for (int i = 0; i < 10000; ++i) {
    int v = platform::crt_rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, platform::kRandMax);
  }
}

TEST(Crt, TruncationIsHeldToItsRangeForEveryValue) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  // The rows below are filled by position, so a new field needs a value in every row.
  struct Case {
    double value;
    int32_t int32;    // the whole range
    uint8_t byte;     // 0..255
    int16_t small;    // -100..100
    int64_t int64;    // the whole range
    uint32_t above;   // 10..20: 0 lies outside
  };
  // The fraction is dropped toward zero first and the result is then held to the range: -2.9
  // becomes -2, which a byte holds at 0 and the range 10..20 holds at 10. NaN counts as 0 and is
  // held in the same way, hence 10 in its last column.
  const Case cases[] = {
      {2.9, 2, 2, 2, 2, 10},
      {-2.9, -2, 0, -2, -2, 10},
      {255.99, 255, 255, 100, 255, 20},
      {256.0, 256, 255, 100, 256, 20},
      {15.5, 15, 15, 15, 15, 15},
      {nan, 0, 0, 0, 0, 10},
      {1e30, INT32_MAX, 255, 100, INT64_MAX, 20},
      {-1e30, INT32_MIN, 0, -100, INT64_MIN, 10},
      {inf, INT32_MAX, 255, 100, INT64_MAX, 20},
      {-inf, INT32_MIN, 0, -100, INT64_MIN, 10},
      {2147483647.9, INT32_MAX, 255, 100, 2147483647, 20},
      {-2147483648.9, INT32_MIN, 0, -100, -2147483648LL, 10},
      {9223372036854775807.0, INT32_MAX, 255, 100, INT64_MAX, 20},  // 2^63, one beyond the range
      {9223372036854774784.0, INT32_MAX, 255, 100, 9223372036854774784LL, 20},  // the last double below
  };
  for (const Case& c : cases) {
    // All rows share the same five checks, so a failure needs the input value beside it to tell
    // which row it came from.
    SCOPED_TRACE(c.value);
    EXPECT_EQ(platform::truncate_held<int32_t>(c.value), c.int32);
    EXPECT_EQ(platform::truncate_held<uint8_t>(c.value), c.byte);
    EXPECT_EQ(platform::truncate_held<int16_t>(c.value, -100, 100), c.small);
    EXPECT_EQ(platform::truncate_held<int64_t>(c.value), c.int64);
    EXPECT_EQ(platform::truncate_held<uint32_t>(c.value, 10u, 20u), c.above);
  }
}

TEST(Clock, MonotonicMicroseconds) {
  int64_t a = platform::monotonic_us();
  platform::sleep_us(2000);
  int64_t b = platform::monotonic_us();
  // Only the lower bound is checked, because a sleeping thread may be woken late on a busy
  // machine.
  EXPECT_GE(b - a, 2000);
  EXPECT_NE(platform::ctime_text(0).find("1970"), std::string::npos);
}

TEST(Semaphore, CountsUpToItsMaximum) {
  platform::Semaphore s(0, 1);
  EXPECT_FALSE(s.try_take());
  EXPECT_TRUE(s.release());
  // A refused release leaves the count at 1, so exactly one of the two waits below can succeed.
  EXPECT_FALSE(s.release());  // above the maximum
  EXPECT_EQ(s.count(), 1);
  EXPECT_TRUE(s.wait(0));
  EXPECT_FALSE(s.wait(10));
}

TEST(Semaphore, WaitEndsWhenAnotherThreadReleases) {
  platform::Semaphore s(0, 5);
  std::thread t([&] { s.release(2); });
  EXPECT_TRUE(s.wait());
  // The thread holds s by reference, so it must end before s does. The join also makes the count
  // final: two released, one taken, one left.
  t.join();
  EXPECT_EQ(s.count(), 1);
}

// A window procedure that notes its arguments. It has no object to write to, so they go into
// static fields, which keep their values from one test to the next.
struct Recorded {
  static intptr_t Proc(platform::WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
    last_window = w;
    last_message = m;
    last_wparam = wp;
    last_lparam = lp;
    // An arbitrary result that callers can recognise as having come back from this procedure.
    return 99;
  }
  static inline platform::WindowHandle last_window = nullptr;
  static inline uint32_t last_message = 0;
  static inline uintptr_t last_wparam = 0;
  static inline intptr_t last_lparam = 0;
};

TEST(Windows, ClassesProceduresAndUserData) {
  EXPECT_EQ(platform::create_window("test.nothing", nullptr), nullptr);
  ASSERT_TRUE(platform::register_window_class("test.recorded", &Recorded::Proc));
  // A name can be registered only once while its class stands.
  EXPECT_FALSE(platform::register_window_class("test.recorded", &Recorded::Proc));
  platform::WindowHandle w = platform::create_window("test.recorded", "title");
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(platform::window_class_name(w), "test.recorded");
  platform::set_window_user_data(w, 1234);
  EXPECT_EQ(platform::window_user_data(w), 1234);
  // Sending runs the procedure before it returns, so the recorded fields can be read straight
  // away.
  EXPECT_EQ(platform::send_message(w, platform::WM_USER + 1, 5, -6), 99);
  EXPECT_EQ(Recorded::last_message, platform::WM_USER + 1);
  EXPECT_EQ(Recorded::last_lparam, -6);
  platform::destroy_window(w);
  EXPECT_FALSE(platform::is_window(w));
  EXPECT_FALSE(platform::post_message(w, platform::WM_USER, 0, 0));
  platform::unregister_window_class("test.recorded");
}

TEST(Messages, PostPeekDispatchInOrder) {
  platform::register_window_class("test.queue", &Recorded::Proc);
  platform::WindowHandle w = platform::create_window("test.queue", nullptr);
  platform::post_message(w, platform::WM_USER + 1, 1, 0);
  platform::post_message(w, platform::WM_USER + 2, 2, 0);
  platform::Message m;
  // Passing false leaves the message in the queue, so both are still counted; the next peek, with
  // the default, takes the first one out.
  ASSERT_TRUE(platform::peek_message(m, false));
  EXPECT_EQ(platform::queued_message_count(), 2u);
  ASSERT_TRUE(platform::peek_message(m));
  EXPECT_EQ(m.message, platform::WM_USER + 1);
  EXPECT_EQ(platform::dispatch_message(m), 99);
  // A wparam of 1 marks the message posted first, which proves the order.
  EXPECT_EQ(Recorded::last_wparam, 1u);
  platform::destroy_window(w);  // drops what is still queued for it
  EXPECT_FALSE(platform::peek_message(m));
  platform::unregister_window_class("test.queue");
}

TEST(Wait, TimeoutSemaphoreAndInput) {
  platform::Semaphore s(0, 1);
  // The count is 0 and nothing is queued, so only the timeout can end this wait.
  EXPECT_EQ(platform::wait_for_input(&s, 5), platform::WaitResult::Timeout);
  s.release();
  EXPECT_EQ(platform::wait_for_input(&s, -1), platform::WaitResult::Signalled);
  EXPECT_EQ(s.count(), 0);  // the wait took it
  // The semaphore is back at 0, so only this post from the other thread can end the unlimited wait
  // below.
  std::thread t([] { platform::post_message(nullptr, platform::WM_USER, 0, 0); });
  EXPECT_EQ(platform::wait_for_input(&s, -1), platform::WaitResult::Input);
  t.join();
  platform::Message m;
  // Empties the queue, or the leftover message would end the first wait of a later test.
  while (platform::peek_message(m)) {
  }
}

// A source whose descriptor becomes readable; on readiness it posts a message.
class PipeSource : public platform::WaitSource {
 public:
  PipeSource() { EXPECT_EQ(pipe(fds_), 0); }
  ~PipeSource() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  // Appends to the list and leaves entries already in it alone, since other sources may share it.
  void collect(std::vector<pollfd>& fds) override { fds.push_back(pollfd{fds_[0], POLLIN, 0}); }
  void ready(const pollfd* fds, size_t count) override {
    // One descriptor was collected, so one entry is expected back.
    ASSERT_EQ(count, 1u);
    if (fds[0].revents & POLLIN) {
      char c;
      // The byte must be taken out even when nothing is posted: poll reports a descriptor as ready
      // for as long as data is left in it.
      EXPECT_EQ(read(fds_[0], &c, 1), 1);
      if (post) platform::post_message(nullptr, platform::WM_USER + 9, static_cast<uintptr_t>(c), 0);
    }
  }
  void Poke() { EXPECT_EQ(write(fds_[1], "k", 1), 1); }
  bool post = true;

 private:
  int fds_[2];
};

TEST(Wait, SourcesArePolledWithTheQueue) {
  PipeSource source;
  platform::add_wait_source(&source);
  // The byte is in the pipe before the wait starts. It should come back as the wparam of the
  // message that ready() posts.
  source.Poke();
  EXPECT_EQ(platform::wait_for_input(nullptr, -1), platform::WaitResult::Input);
  platform::Message m;
  ASSERT_TRUE(platform::peek_message(m));
  EXPECT_EQ(m.message, platform::WM_USER + 9);
  EXPECT_EQ(m.wparam, static_cast<uintptr_t>('k'));
  // A ready source that posts nothing does not end a wait early, nor keep a bounded one alive.
  source.post = false;
  source.Poke();
  EXPECT_EQ(platform::wait_for_input(nullptr, 20), platform::WaitResult::Timeout);
  // The source was registered by address, so it is taken off the list before it goes out of scope.
  platform::remove_wait_source(&source);
}

}  // namespace

namespace {

// The starter returns as soon as the new thread has told its id; the new thread must not touch
// anything of the starter's after that (the sanitizers watch threads started back to back).
TEST(Threads, StartedBackToBackEachTellTheirOwnId) {
  constexpr int kThreads = 300;
  // Held by every thread, so that the last one's count-down never outlives it.
  auto all_ran = std::make_shared<std::latch>(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    uint32_t id = 0;
    platform::ThreadHandle handle = platform::start_thread([all_ran] { all_ran->count_down(); }, &id);
    ASSERT_NE(handle, 0u);
    // The returned handle and the id written through the pointer are the same number.
    EXPECT_EQ(handle, id);
    EXPECT_NE(id, platform::current_thread_id());
  }
  all_ran->wait();
}

// The terminal's signals reach the pipe while the object lives; a hang-up is told apart from an
// interrupt or a termination. A process started to ignore hang-ups (nohup) goes on ignoring them.
TEST(TerminalSignals, AHangUpIsCaughtAndToldApartUnlessIgnoredAtStart) {
  struct sigaction before {};
  // With no new action given, this only reads the current one, to be restored at the end.
  sigaction(SIGHUP, nullptr, &before);
  {
    platform::TerminalSignals signals;
    ASSERT_GE(signals.fd(), 0);
    // Starts as the opposite of what is expected, so the check passes only if Take writes the
    // flag.
    bool hung_up = true;
    raise(SIGTERM);
    EXPECT_EQ(signals.Take(&hung_up), 1);
    EXPECT_FALSE(hung_up);
    raise(SIGHUP);
    raise(SIGINT);
    // Take returns how many signals came since the last call. The flag is set if a hang-up was
    // among them, even though an interrupt followed it; the next call starts again from 0 and
    // false.
    EXPECT_EQ(signals.Take(&hung_up), 2);
    EXPECT_TRUE(hung_up);
    EXPECT_EQ(signals.Take(&hung_up), 0);
    EXPECT_FALSE(hung_up);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Must be in place before the object below is made, since that is when an ignored hang-up is
  // noticed.
  sigaction(SIGHUP, &ignore, nullptr);
  {
    platform::TerminalSignals signals;
    bool hung_up = true;
    raise(SIGHUP);
    EXPECT_EQ(signals.Take(&hung_up), 0);
    EXPECT_FALSE(hung_up);
  }
  struct sigaction after {};
  sigaction(SIGHUP, nullptr, &after);
  // The object's whole life, destruction included, must leave the ignored state as it found it.
  EXPECT_EQ(after.sa_handler, SIG_IGN);
  sigaction(SIGHUP, &before, nullptr);
}

}  // namespace

#include "platform/thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

namespace {

constexpr int kNiceLeast = 19, kNiceMost = -20, kNicePerLevel = 5;

// The nice value of the process's main thread before any thread's was changed: where normal
// stands (a client started with `nice` keeps its threads that much lower).
int StartingNice() {
  static const int nice = [] {
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    return errno != 0 ? 0 : value;
  }();
  return nice;
}

int NiceOfLevel(int level) {
  if (level <= kThreadPriorityIdle) return kNiceLeast;
  if (level >= kThreadPriorityTimeCritical) return kNiceMost;
  const int steps = std::clamp(level, kThreadPriorityLowest, kThreadPriorityHighest);
  return std::clamp(StartingNice() - kNicePerLevel * steps, kNiceMost, kNiceLeast);
}

}  // namespace

uint32_t current_thread_id() {
  thread_local uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
  return id;
}

ThreadHandle current_thread() { return current_thread_id(); }

ThreadHandle start_thread(std::function<void()> body, uint32_t* id) {
  // The new thread reports its id before running the body, so the caller has it on return. The
  // meeting point is shared: the caller may return (and its frame go) while the new thread is
  // still inside the notification.
  struct Meeting {
    std::mutex m;
    std::condition_variable cv;
    uint32_t started_id = 0;
    bool have_id = false;
  };
  auto meeting = std::make_shared<Meeting>();
  try {
    std::thread t([meeting, body = std::move(body)]() mutable {
      {
        std::lock_guard<std::mutex> lock(meeting->m);
        meeting->started_id = current_thread_id();
        meeting->have_id = true;
      }
      meeting->cv.notify_all();
      meeting.reset();
      body();
    });
    t.detach();
  } catch (const std::system_error&) {
    return 0;
  }
  std::unique_lock<std::mutex> lock(meeting->m);
  meeting->cv.wait(lock, [&] { return meeting->have_id; });
  if (id) *id = meeting->started_id;
  return meeting->started_id;
}

void set_thread_priority(ThreadHandle thread, int level) {
  // On Linux a thread's id names that thread alone to setpriority; 0 would name the caller.
  if (thread == 0) return;
  const int nice = NiceOfLevel(level);
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice);
}

}  // namespace platform

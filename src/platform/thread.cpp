#include "platform/thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

namespace {
std::mutex& priority_mutex() {
  static std::mutex m;
  return m;
}
std::map<ThreadHandle, int>& priorities() {
  static std::map<ThreadHandle, int> table;
  return table;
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
  std::lock_guard<std::mutex> lock(priority_mutex());
  priorities()[thread] = level;
}

int thread_priority(ThreadHandle thread) {
  std::lock_guard<std::mutex> lock(priority_mutex());
  auto it = priorities().find(thread);
  return it == priorities().end() ? kThreadPriorityNormal : it->second;
}

}  // namespace platform

#include "platform/thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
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
  // The new thread reports its id before running the body, so the caller has it on return.
  std::mutex m;
  std::condition_variable_any cv;
  uint32_t started_id = 0;
  bool have_id = false;
  try {
    std::thread t([&, body = std::move(body)]() mutable {
      {
        std::lock_guard<std::mutex> lock(m);
        started_id = current_thread_id();
        have_id = true;
      }
      cv.notify_all();
      body();
    });
    t.detach();
  } catch (const std::system_error&) {
    return 0;
  }
  std::unique_lock<std::mutex> lock(m);
  cv.wait(lock, [&] { return have_id; });
  if (id) *id = started_id;
  return started_id;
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

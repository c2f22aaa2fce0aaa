#include "platform/thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <future>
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
  // The new thread reports its id before running the body, so the caller has it on return. The
  // report goes through a shared state that both sides own: the caller may return (and its frame
  // go) the moment the id is there, while the new thread is still finishing the report.
  std::promise<uint32_t> reported;
  std::future<uint32_t> started = reported.get_future();
  try {
    std::thread t([reported = std::move(reported), body = std::move(body)]() mutable {
      reported.set_value(current_thread_id());
      body();
    });
    t.detach();
  } catch (const std::system_error&) {
    return 0;
  }
  const uint32_t started_id = started.get();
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

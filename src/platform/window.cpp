/*
 * Keeps the registered classes, the live windows and one process-wide message queue, and blocks
 * the main thread until there is something to do. A post appends to the queue and then bumps an
 * eventfd, which ends a poll in wait_for_input; the caller then takes messages with peek_message
 * and passes them to dispatch_message, which calls the window's procedure. Handles are looked up
 * in the live set before they are dereferenced. The window lock and the queue lock are taken one
 * after the other, not nested.
 */
#include "platform/window.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/messages.h"

namespace platform {

// The procedure is copied from the class at creation, so unregistering the class leaves its
// existing windows working.
struct Window {
  std::string class_name;
  std::string title;
  WindowProc proc = nullptr;
  intptr_t user_data = 0;
};

namespace {

// The mutex guards the deque alone; wake_fd is an eventfd whose non-zero counter makes poll report
// it readable.
struct Queue {
  std::mutex mutex;
  std::deque<Message> messages;
  int wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
};

Queue& queue() {
  static Queue* q = new Queue;  // lives to process exit; other threads may still post
  return *q;
}

// Windows and classes belong to the main thread; the set of live windows is also read by
// post_message from other threads, so it is guarded.
std::mutex& window_mutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, WindowProc>& classes() {
  static std::map<std::string, WindowProc> c;
  return c;
}
std::set<WindowHandle>& windows() {
  static std::set<WindowHandle> w;
  return w;
}
// Plain pointers that are not owned here: a source has to be removed before it dies. There is no
// lock, so adding and removing belong on the thread that waits.
std::vector<WaitSource*>& sources() {
  // Never destroyed: sources may remove themselves from destructors that run at process exit.
  static auto* s = new std::vector<WaitSource*>;
  return *s;
}
MessageTranslator g_translator = nullptr;
uint64_t g_taken_input_sequence = 0;  // main thread only

// One read resets the counter to zero however many posts raised it, and being non-blocking it
// returns at once when there were none.
void drain_wake_fd() {
  uint64_t value = 0;
  (void)!read(queue().wake_fd, &value, sizeof value);
}

}  // namespace

bool register_window_class(const char* name, WindowProc proc) {
  if (!name || !proc) return false;
  std::lock_guard<std::mutex> lock(window_mutex());
  // A name already registered keeps its first procedure, and the call answers false.
  return classes().emplace(name, proc).second;
}

bool window_class_exists(const char* name) {
  if (!name) return false;
  std::lock_guard<std::mutex> lock(window_mutex());
  return classes().count(name) != 0;
}

bool unregister_window_class(const char* name) {
  if (!name) return false;
  std::lock_guard<std::mutex> lock(window_mutex());
  return classes().erase(name) != 0;
}

WindowHandle create_window(const char* class_name, const char* title) {
  if (!class_name) return nullptr;
  std::lock_guard<std::mutex> lock(window_mutex());
  auto it = classes().find(class_name);
  if (it == classes().end()) return nullptr;
  auto* w = new Window{class_name, title ? title : "", it->second, 0};
  windows().insert(w);
  return w;
}

// The handle leaves the live set first, so posts that begin afterwards are refused before the
// queue is purged. Null or an already destroyed handle is not in the set and does nothing.
void destroy_window(WindowHandle window) {
  {
    std::lock_guard<std::mutex> lock(window_mutex());
    if (windows().erase(window) == 0) return;
  }
  {
    // Messages still queued for the window are dropped with it.
    std::lock_guard<std::mutex> lock(queue().mutex);
    auto& m = queue().messages;
    m.erase(std::remove_if(m.begin(), m.end(), [window](const Message& msg) { return msg.window == window; }),
            m.end());
  }
  delete window;
}

bool is_window(WindowHandle window) {
  std::lock_guard<std::mutex> lock(window_mutex());
  return window && windows().count(window) != 0;
}

// The returned text belongs to the window and dies with it.
const char* window_class_name(WindowHandle window) { return is_window(window) ? window->class_name.c_str() : nullptr; }

intptr_t window_user_data(WindowHandle window) { return is_window(window) ? window->user_data : 0; }

void set_window_user_data(WindowHandle window, intptr_t data) {
  if (is_window(window)) window->user_data = data;
}

WindowProc window_proc(WindowHandle window) { return is_window(window) ? window->proc : nullptr; }

// Bit 29 of a key message's lparam tells that Alt is down. The close is sent, not posted, so the
// window may already be gone when this returns.
intptr_t default_window_proc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  // Alt+F4 asks the window to close, as its close box does.
  if (message == WM_SYSKEYDOWN && wparam == VK_F4 && (static_cast<uint32_t>(lparam) & (1u << 29)) && window)
    send_message(window, WM_CLOSE, 0, 0);
  return 0;
}

// window_proc has released the window lock by the time the procedure runs; the mutex is not
// recursive, so a procedure that creates or destroys windows would otherwise deadlock.
intptr_t send_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  WindowProc proc = window_proc(window);
  return proc ? proc(window, message, wparam, lparam) : 0;
}

bool post_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                  uint64_t input_sequence) {
  if (window && !is_window(window)) return false;
  Queue& q = queue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.messages.push_back(Message{window, message, wparam, lparam, input_sequence});
  }
  // Written after the message is queued, so a waiter woken by it finds the message there.
  uint64_t one = 1;
  (void)!write(q.wake_fd, &one, sizeof one);
  return true;
}

bool peek_message(Message& out, bool remove) {
  Queue& q = queue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.messages.empty()) return false;
    out = q.messages.front();
    // Looking without removing leaves the key state and the taken sequence as they were.
    if (!remove) return true;
    q.messages.pop_front();
  }
  // The key state that window procedures read follows the messages as they are taken.
  note_taken_message(out);
  g_taken_input_sequence = out.input_sequence;
  return true;
}

uint64_t taken_input_sequence() { return g_taken_input_sequence; }

size_t queued_message_count() {
  Queue& q = queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  return q.messages.size();
}

void set_message_translator(MessageTranslator translator) { g_translator = translator; }

void translate_message(const Message& message) {
  if (g_translator) g_translator(message);
}

intptr_t dispatch_message(const Message& message) {
  if (!message.window) return 0;
  return send_message(message.window, message.message, message.wparam, message.lparam);
}

void add_wait_source(WaitSource* source) {
  // A source listed twice would be polled and told of readiness twice in each round.
  if (source && std::find(sources().begin(), sources().end(), source) == sources().end())
    sources().push_back(source);
}

void remove_wait_source(WaitSource* source) {
  sources().erase(std::remove(sources().begin(), sources().end(), source), sources().end());
}

// Each round tests the semaphore and queue, polls, lets the sources post, then tests again. A
// time-out of 0 still polls once, so sources get their turn.
WaitResult wait_for_input(Semaphore* semaphore, int64_t timeout_ms) {
  const int64_t start = monotonic_ms();
  std::vector<pollfd> fds;
  struct Slice {
    WaitSource* source;
    size_t first;
    size_t count;
  };
  std::vector<Slice> slices;
  for (;;) {
    if (semaphore && semaphore->try_take()) return WaitResult::Signalled;
    if (queued_message_count() != 0) return WaitResult::Input;

    int64_t remaining = -1;
    if (timeout_ms >= 0) {
      // Counted from the start, so wake-ups that bring nothing do not extend the wait: 100 ms with
      // 30 gone leaves 70.
      remaining = timeout_ms - (monotonic_ms() - start);
      if (remaining < 0) remaining = 0;
    }

    fds.clear();
    slices.clear();
    fds.push_back(pollfd{queue().wake_fd, POLLIN, 0});
    if (semaphore) fds.push_back(pollfd{semaphore->readiness_fd(), POLLIN, 0});
    // A source may remove itself (or another) while being told of readiness: work on a copy.
    std::vector<WaitSource*> current = sources();
    for (WaitSource* s : current) {
      size_t first = fds.size();
      s->collect(fds);
      // Offsets are kept because later sources may make the vector reallocate. With a semaphore
      // the first source starts at 2; if it adds three entries its slice is {2, 3}.
      slices.push_back(Slice{s, first, fds.size() - first});
    }
    int timeout = remaining < 0 ? -1 : static_cast<int>(std::min<int64_t>(remaining, 1 << 30));
    int n = poll(fds.data(), fds.size(), timeout);
    if (n > 0) {
      // Drained before the queue is tested: a message posted in between is either seen by that
      // test or leaves the counter raised for the next poll. Draining afterwards could swallow its
      // wake-up.
      drain_wake_fd();
      for (const Slice& s : slices) {
        // An earlier source's ready() may have removed this one, and perhaps destroyed it, so the
        // pointer is looked up before use.
        if (std::find(sources().begin(), sources().end(), s.source) == sources().end()) continue;
        s.source->ready(fds.data() + s.first, s.count);
      }
      if (semaphore && semaphore->try_take()) return WaitResult::Signalled;
      if (queued_message_count() != 0) return WaitResult::Input;
      // A descriptor that stays ready without posting anything must not keep a bounded wait alive.
      if (remaining == 0) return WaitResult::Timeout;
      continue;
    }
    if (n == 0) {
      // A last look, since the semaphore or a message may have arrived just as the poll timed out.
      if (semaphore && semaphore->try_take()) return WaitResult::Signalled;
      if (queued_message_count() != 0) return WaitResult::Input;
      return WaitResult::Timeout;
    }
    // EINTR: try again with what time is left.
  }
}

}  // namespace platform

#pragma once
// The single-threaded event loop the whole client runs on: it waits for window input or the next
// timer, pumps the window messages (socket notices arrive as messages to its hidden window), runs
// posted jobs, fires due timers and runs the per-pass handlers. A handler ends the run by
// answering true; Run then throws a KERNEL_DEBUG_STREAM "Dispatcher Exiting.".
//
// OWNERSHIP: one rule for everything the dispatcher holds, of every kind (per-pass handlers,
// timers, socket handlers and the links built on them: TCP, sealed and HTTP connections and
// whatever else takes socket notices; the job and pre-filter slots).
//  1. What is registered is made with new and owned through its counts: its owners hold
//     REF_HANDLEs to it. It is never a member, a local or a static, and never deleted directly;
//     its last count deletes it.
//  2. A registration holds one count of the handler. Registering a handler that is already
//     registered (a per-pass handler again, a queued timer, a socket's own handler, a slot's own
//     handler) takes no second count.
//  3. The registration gives that count back, deleting the handler when it was the last, however
//     it ends: Unregister; a per-pass handler or a timer having run (after its call returns);
//     a socket or slot handler displaced by another; the per-pass handlers that a true answer
//     drops from the pass; the dispatcher's destruction. A link that is closed, by its owner,
//     by its peer, by a failed seal or from its own handler, is unregistered and so gives its
//     count back.
//  4. The dispatcher holds a handler through its own call, so a handler may unregister or close
//     itself, or drop its owners' handles, from inside its call.
// So a handler nobody else holds (a one-shot: Register(new QUIT_HANDLER)) lives exactly as long as
// its registration, and an owner that wants to keep a handler beyond its registration keeps a
// handle to it. A handler may outlive the dispatcher: its destruction ends every registration as in
// 3, and a link then closes without reaching it (SOCKET_HANDLER::IsRegistered is false).
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <unordered_set>
#include <vector>

#include "platform/sync.h"
#include "platform/window.h"
#include "shared_kernel/kernel_debug_stream.h"
#include "shared_kernel/ref_counted.h"

class DISPATCHER;

// The kind of a handler: one of six distinct tags, compared by address.
struct DISPATCHER_HANDLER_KIND {
  const char* name;
};

class DISPATCHER_HANDLER : public virtual REF_COUNTED {
 public:
  static const DISPATCHER_HANDLER_KIND kPlain;
  static const DISPATCHER_HANDLER_KIND kPerPass;
  static const DISPATCHER_HANDLER_KIND kTimer;
  static const DISPATCHER_HANDLER_KIND kJob;
  static const DISPATCHER_HANDLER_KIND kPreFilter;
  static const DISPATCHER_HANDLER_KIND kSocket;

  virtual const DISPATCHER_HANDLER_KIND* GetType() const { return &kPlain; }
};

// Runs once in the first per-pass stage after its registration.
class IDLE_HANDLER : public DISPATCHER_HANDLER {
 public:
  const DISPATCHER_HANDLER_KIND* GetType() const override { return &kPerPass; }
  virtual bool operator()(DISPATCHER*) { return false; }
};

// Runs once when its due time (registration time + period) comes.
class TIMER_HANDLER : public DISPATCHER_HANDLER {
 public:
  explicit TIMER_HANDLER(int64_t period_us) : period_(period_us) {}
  const DISPATCHER_HANDLER_KIND* GetType() const override { return &kTimer; }
  virtual bool operator()(DISPATCHER*) { return false; }

  int64_t GetPeriod() const { return period_; }
  void SetPeriod(int64_t period_us) { period_ = period_us; }
  int64_t GetDueTime() const { return due_; }

 private:
  friend class DISPATCHER;
  int64_t period_;
  int64_t due_ = 0;
};

// Serves items posted to the dispatcher from any thread.
class JOB_HANDLER : public DISPATCHER_HANDLER {
 public:
  const DISPATCHER_HANDLER_KIND* GetType() const override { return &kJob; }
  virtual bool operator()(DISPATCHER*, REF_COUNTED* item) = 0;
};

// Work handed to the main thread from any thread: Post it, and the dispatcher runs it in its next
// pass itself, without the job handler. Every poster uses it, so no one needs the job handler's
// single slot. Answering true ends the run, as a handler's true does.
class POSTED_JOB : public virtual REF_COUNTED {
 public:
  virtual bool Run(DISPATCHER* dispatcher) = 0;
};

// Sees every message before it is dispatched; true lets it be translated.
class MESSAGE_FILTER : public DISPATCHER_HANDLER {
 public:
  const DISPATCHER_HANDLER_KIND* GetType() const override { return &kPreFilter; }
  virtual bool operator()(DISPATCHER*, platform::Message* message) = 0;
};

// Receives the notices of one socket as an event mask: 1 read, 2 write, 4 out-of-band.
class SOCKET_HANDLER : public DISPATCHER_HANDLER {
 public:
  static constexpr int kInvalidSocket = -1;
  static constexpr uint32_t kRead = 1;
  static constexpr uint32_t kWrite = 2;
  static constexpr uint32_t kOutOfBand = 4;

  const DISPATCHER_HANDLER_KIND* GetType() const override { return &kSocket; }
  virtual bool operator()(DISPATCHER*, int /*event_mask*/) { return false; }

  int GetSocket() const { return socket_; }
  void SetSocket(int socket) { socket_ = socket; }
  uint32_t GetInterest() const { return interest_; }
  void SetInterest(uint32_t mask) { interest_ = mask; }
  // Whether a dispatcher's socket table holds this handler (its registration holds a count).
  bool IsRegistered() const { return registered_; }

 private:
  friend class DISPATCHER;
  int socket_ = kInvalidSocket;
  uint32_t interest_ = 0;
  bool registered_ = false;
};

// What Run throws when a handler ends the run: the run's orderly end, which its catcher can tell
// apart from a failure thrown as a plain KERNEL_DEBUG_STREAM.
struct DISPATCHER_EXIT : KERNEL_DEBUG_STREAM {};

class DISPATCHER {
 public:
  static constexpr int64_t kNever = INT64_MAX;
  static constexpr const char* kWindowClass = "ENGINE::KERNEL::DISPATCHER";

  DISPATCHER();
  ~DISPATCHER();
  DISPATCHER(const DISPATCHER&) = delete;
  DISPATCHER& operator=(const DISPATCHER&) = delete;

  // Registers by kind (see OWNERSHIP above); answers the handler, or null for null or a handler
  // refused (a plain one, deleted when nothing else holds it).
  DISPATCHER_HANDLER* Register(DISPATCHER_HANDLER* handler);
  // Ends the registration and gives its count back; answers the handler, or null when that count
  // was its last (it is deleted) or it was null.
  DISPATCHER_HANDLER* Unregister(DISPATCHER_HANDLER* handler);
  // Re-arms: a socket handler asks for the events of its interest again; any other kind is
  // registered anew (a timer rescheduled, a per-pass handler moved to the end).
  DISPATCHER_HANDLER* Update(DISPATCHER_HANDLER* handler);

  // Loops until a handler answers true; leaves only by throwing the ending KERNEL_DEBUG_STREAM.
  [[noreturn]] void Run();
  // One pass of the loop: wait, pump messages, run the stages.
  void RunPass();

  // Queues an item for the next pass, callable from any thread: a POSTED_JOB runs itself, any
  // other item goes to the job handler.
  void Post(REF_COUNTED* item);
  // Ends a wait early; callable from any thread.
  void Wake();

  // Said by the per-pass handler that is running: it has nothing to do until a window message, a
  // socket notice, a wake or a timer comes, so the next pass may wait up to `limit_us` for one
  // instead of running it again at once. The wait stays zero while any handler registered for
  // the next pass has not said so; outside a per-pass handler's run it changes nothing.
  void IdleUntilInput(int64_t limit_us);

  // The dispatcher's clock in microseconds; replaceable so that timing can be tested.
  int64_t Now() const { return clock_(); }
  void SetClock(std::function<int64_t()> clock);

  // The wait, in milliseconds, that the next pass will use; -1 means without limit.
  int64_t NextWaitMs() const;

  platform::WindowHandle GetWindow() const { return window_; }

  // Socket notices: the event set asked of the socket layer for an interest mask, and the event
  // mask a notice gives the handler.
  static uint32_t NoticeEventsForInterest(uint32_t interest);
  static int EventMaskForNotice(uint32_t notice_events);

  // Registration state, for owners and tests.
  bool IsPerPassRegistered(const DISPATCHER_HANDLER* handler) const;
  bool IsTimerQueued(const TIMER_HANDLER* handler) const;
  SOCKET_HANDLER* SocketHandler(int socket) const;
  size_t PerPassCount() const { return per_pass_.size(); }
  size_t TimerCount() const { return timers_.size(); }

 private:
  static intptr_t WindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
  void RunJobs();
  void RunTimers();
  void RunPerPass();
  [[noreturn]] void Exit(const char* file, int line);
  // Takes a queued timer out of the queue; answers whether it was queued (its count is the
  // caller's to give back).
  bool DequeueTimer(TIMER_HANDLER* timer);

  CRITICAL_SECTION lock_;
  REF_HANDLE<JOB_HANDLER> job_handler_;
  REF_HANDLE<MESSAGE_FILTER> pre_filter_;
  platform::WindowHandle window_ = nullptr;
  platform::Semaphore wake_{0, 1};
  std::list<REF_COUNTED*> inbox_;
  std::list<REF_COUNTED*> jobs_;
  std::list<IDLE_HANDLER*> per_pass_;
  std::unordered_set<const DISPATCHER_HANDLER*> per_pass_members_;  // what per_pass_ holds, for O(1) tests
  std::multimap<int64_t, TIMER_HANDLER*> timers_;
  std::map<int, SOCKET_HANDLER*> sockets_;
  std::function<int64_t()> clock_;
  int64_t next_ = 0;
  // The per-pass handler running now, and those of this pass that may wait, with the longest wait
  // they allow (IdleUntilInput).
  const DISPATCHER_HANDLER* running_per_pass_ = nullptr;
  std::vector<const DISPATCHER_HANDLER*> idle_handlers_;
  int64_t idle_limit_us_ = kNever;
};

#include "shared_kernel/dispatcher.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/socket_notice.h"
#include "shared_kernel/kernel.h"

const DISPATCHER_HANDLER_KIND DISPATCHER_HANDLER::kPlain{"plain"};
const DISPATCHER_HANDLER_KIND DISPATCHER_HANDLER::kPerPass{"per-pass"};
const DISPATCHER_HANDLER_KIND DISPATCHER_HANDLER::kTimer{"timer"};
const DISPATCHER_HANDLER_KIND DISPATCHER_HANDLER::kJob{"job"};
const DISPATCHER_HANDLER_KIND DISPATCHER_HANDLER::kPreFilter{"pre-filter"};
const DISPATCHER_HANDLER_KIND DISPATCHER_HANDLER::kSocket{"socket"};

namespace {
// Holds a count the caller already took (a registration's) and gives it back when the scope is
// left, also by the ending exception or a handler's own.
class AdoptedCount {
 public:
  explicit AdoptedCount(REF_COUNTED* object) : object_(object) {}
  ~AdoptedCount() { REF_COUNTED::ReleaseAndDelete(object_); }
  AdoptedCount(const AdoptedCount&) = delete;
  AdoptedCount& operator=(const AdoptedCount&) = delete;

 private:
  REF_COUNTED* object_;
};

constexpr uint32_t kReadEvents = platform::FD_READ | platform::FD_ACCEPT | platform::FD_CLOSE;  // 0x29
constexpr uint32_t kWriteEvents = platform::FD_WRITE | platform::FD_CONNECT;                    // 0x12
}  // namespace

uint32_t DISPATCHER::NoticeEventsForInterest(uint32_t interest) {
  uint32_t events = 0;
  if (interest & SOCKET_HANDLER::kRead) events |= kReadEvents;
  if (interest & SOCKET_HANDLER::kWrite) events |= kWriteEvents;
  if (interest & SOCKET_HANDLER::kOutOfBand) events |= platform::FD_OOB;
  return events;
}

int DISPATCHER::EventMaskForNotice(uint32_t notice_events) {
  int mask = 0;
  if (notice_events & kReadEvents) mask |= SOCKET_HANDLER::kRead;
  if (notice_events & kWriteEvents) mask |= SOCKET_HANDLER::kWrite;
  if (notice_events & platform::FD_OOB) mask |= SOCKET_HANDLER::kOutOfBand;
  return mask;
}

DISPATCHER::DISPATCHER() : clock_(platform::monotonic_us) {
  if (!platform::window_class_exists(kWindowClass)) platform::register_window_class(kWindowClass, &DISPATCHER::WindowProc);
  window_ = platform::create_window(kWindowClass, nullptr);
  if (window_) platform::set_window_user_data(window_, reinterpret_cast<intptr_t>(this));
}

DISPATCHER::~DISPATCHER() {
  for (auto& [socket, handler] : sockets_) platform::async_select(socket, window_, 0, 0);
  if (window_) platform::destroy_window(window_);
  platform::unregister_window_class(kWindowClass);
  for (REF_COUNTED* item : inbox_) REF_COUNTED::ReleaseAndDelete(item);
  for (REF_COUNTED* item : jobs_) REF_COUNTED::ReleaseAndDelete(item);
  inbox_.clear();
  jobs_.clear();
  // Every registration ends here and gives its count back. The queues are emptied first, so that
  // a handler deleted meanwhile finds nothing of itself left in them.
  std::list<IDLE_HANDLER*> per_pass;
  per_pass.swap(per_pass_);
  per_pass_members_.clear();
  std::multimap<int64_t, TIMER_HANDLER*> timers;
  timers.swap(timers_);
  std::map<int, SOCKET_HANDLER*> sockets;
  sockets.swap(sockets_);
  for (IDLE_HANDLER* handler : per_pass) REF_COUNTED::ReleaseAndDelete(handler);
  for (auto& [due, timer] : timers) {
    timer->due_ = 0;
    REF_COUNTED::ReleaseAndDelete(timer);
  }
  for (auto& [socket, handler] : sockets) {
    handler->registered_ = false;
    REF_COUNTED::ReleaseAndDelete(handler);
  }
  job_handler_.Reset();
  pre_filter_.Reset();
}

void DISPATCHER::SetClock(std::function<int64_t()> clock) {
  clock_ = clock ? std::move(clock) : std::function<int64_t()>(platform::monotonic_us);
}

intptr_t DISPATCHER::WindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  auto* self = reinterpret_cast<DISPATCHER*>(platform::window_user_data(window));
  if (!self || message != platform::WM_USER) return platform::default_window_proc(window, message, wparam, lparam);
  auto it = self->sockets_.find(static_cast<int>(wparam));
  if (it != self->sockets_.end()) {
    // Held through the call: the handler may close itself and drop its owners' handles.
    REF_HANDLE<SOCKET_HANDLER> hold(it->second);
    (*hold)(self, EventMaskForNotice(platform::socket_notice_events(lparam)));
  }
  return 0;
}

DISPATCHER_HANDLER* DISPATCHER::Register(DISPATCHER_HANDLER* h) {
  if (!h) return nullptr;
  h->AddRef();
  const DISPATCHER_HANDLER_KIND* kind = h->GetType();
  if (kind == &DISPATCHER_HANDLER::kPerPass) {
    auto* idle = static_cast<IDLE_HANDLER*>(h);
    if (per_pass_members_.insert(h).second) per_pass_.push_back(idle);
    else h->Release();  // already waiting: its registration holds one count
  } else if (kind == &DISPATCHER_HANDLER::kTimer) {
    auto* timer = static_cast<TIMER_HANDLER*>(h);
    if (timer->due_ != 0 && DequeueTimer(timer)) timer->Release();  // the earlier registration's count
    timer->due_ = Now() + timer->period_;
    timers_.emplace(timer->due_, timer);  // after equal due times: registration order is kept
    // The next wait was set from the timers queued when the timer stage ran: a timer queued
    // since (by a per-pass handler, or between passes) that is due sooner shortens it, or it
    // would fire only when a later timer's wait, or none, ends.
    next_ = std::min(next_, std::max<int64_t>(timer->period_, 0));
  } else if (kind == &DISPATCHER_HANDLER::kSocket) {
    auto* socket = static_cast<SOCKET_HANDLER*>(h);
    auto it = sockets_.find(socket->GetSocket());
    if (it != sockets_.end()) {
      SOCKET_HANDLER* old = it->second;
      it->second = socket;
      if (old != socket) {
        old->registered_ = false;
        REF_COUNTED::ReleaseAndDelete(old);
      } else {
        old->Release();  // the same handler again keeps one count
      }
    } else {
      sockets_.emplace(socket->GetSocket(), socket);
    }
    socket->registered_ = true;
    platform::async_select(socket->GetSocket(), window_, platform::WM_USER,
                           NoticeEventsForInterest(socket->GetInterest()));
  } else if (kind == &DISPATCHER_HANDLER::kJob || kind == &DISPATCHER_HANDLER::kPreFilter) {
    // The slot's handle counts for itself (its own handler again: no change); give back the count
    // taken above.
    if (kind == &DISPATCHER_HANDLER::kJob) job_handler_.Assign(static_cast<JOB_HANDLER*>(h));
    else pre_filter_.Assign(static_cast<MESSAGE_FILTER*>(h));
    h->Release();
  } else {
    if (h->Release()) delete h;
    return nullptr;
  }
  return h;
}

bool DISPATCHER::DequeueTimer(TIMER_HANDLER* timer) {
  auto range = timers_.equal_range(timer->due_);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == timer) {
      timers_.erase(it);
      return true;
    }
  }
  return false;
}

DISPATCHER_HANDLER* DISPATCHER::Unregister(DISPATCHER_HANDLER* h) {
  if (!h) return nullptr;
  const DISPATCHER_HANDLER_KIND* kind = h->GetType();
  bool registered = false;
  if (kind == &DISPATCHER_HANDLER::kPerPass) {
    if (per_pass_members_.erase(h) != 0) {
      per_pass_.erase(std::find(per_pass_.begin(), per_pass_.end(), static_cast<IDLE_HANDLER*>(h)));
      registered = true;
    }
  } else if (kind == &DISPATCHER_HANDLER::kTimer) {
    auto* timer = static_cast<TIMER_HANDLER*>(h);
    if (timer->due_ != 0) registered = DequeueTimer(timer);
    timer->due_ = 0;
  } else if (kind == &DISPATCHER_HANDLER::kSocket) {
    auto* socket = static_cast<SOCKET_HANDLER*>(h);
    auto it = sockets_.find(socket->GetSocket());
    if (it != sockets_.end() && it->second == socket) {
      sockets_.erase(it);
      socket->registered_ = false;
      platform::async_select(socket->GetSocket(), window_, 0, 0);
      registered = true;
    }
  } else if (kind == &DISPATCHER_HANDLER::kJob && job_handler_.Get() == h) {
    // The slot's handle holds the count; take it over so that the answer below sees the last one.
    h->AddRef();
    job_handler_.Reset();
    registered = true;
  } else if (kind == &DISPATCHER_HANDLER::kPreFilter && pre_filter_.Get() == h) {
    h->AddRef();
    pre_filter_.Reset();
    registered = true;
  }
  if (registered && h->Release()) {
    delete h;
    return nullptr;
  }
  return h;
}

DISPATCHER_HANDLER* DISPATCHER::Update(DISPATCHER_HANDLER* h) {
  if (!h) return nullptr;
  if (h->GetType() == &DISPATCHER_HANDLER::kSocket) {
    auto* socket = static_cast<SOCKET_HANDLER*>(h);
    platform::async_select(socket->GetSocket(), window_, platform::WM_USER,
                           NoticeEventsForInterest(socket->GetInterest()));
    return h;
  }
  h->AddRef();
  Unregister(h);
  DISPATCHER_HANDLER* result = Register(h);
  if (h->Release()) {
    delete h;
    return nullptr;
  }
  return result;
}

void DISPATCHER::Post(REF_COUNTED* item) {
  if (!item) return;
  item->AddRef();
  {
    LOCK_GUARD guard(&lock_);
    inbox_.push_back(item);
  }
}

void DISPATCHER::Wake() { wake_.release(1); }

int64_t DISPATCHER::NextWaitMs() const {
  if (next_ == kNever) return -1;
  int64_t ms = next_ / 1000;
  return ms < 0 ? 0 : ms;
}

void DISPATCHER::Run() {
  for (;;) RunPass();
}

void DISPATCHER::RunPass() {
  if (platform::wait_for_input(&wake_, NextWaitMs()) == platform::WaitResult::Input) {
    platform::Message message;
    while (platform::peek_message(message, true)) {
      bool translate = true;
      if (pre_filter_) translate = (*pre_filter_)(this, &message);
      if (translate) platform::translate_message(message);
      platform::dispatch_message(message);
    }
  }
  next_ = kNever;
  RunJobs();
  RunTimers();
  RunPerPass();
}

void DISPATCHER::Exit(const char* file, int line) {
  DISPATCHER_EXIT stream;
  stream << file << "(" << line << ") : " << "EXCEPTION: " << "Dispatcher Exiting.";
  throw stream;
}

void DISPATCHER::RunJobs() {
  {
    LOCK_GUARD guard(&lock_);
    jobs_.splice(jobs_.begin(), inbox_);
  }
  while (!jobs_.empty()) {
    REF_COUNTED* item = jobs_.front();
    jobs_.pop_front();
    bool done = false;
    auto* job = dynamic_cast<POSTED_JOB*>(item);
    if (job || job_handler_) {
      try {
        done = job ? job->Run(this) : (*job_handler_)(this, item);
      } catch (...) {
        REF_COUNTED::ReleaseAndDelete(item);
        throw;
      }
    }
    REF_COUNTED::ReleaseAndDelete(item);
    if (done) Exit(__FILE__, __LINE__);
  }
}

void DISPATCHER::RunTimers() {
  while (!timers_.empty()) {
    int64_t t = Now() + 1000;
    auto first = timers_.begin();
    if (first->first >= t) {
      next_ = first->first - t - 1000;
      return;
    }
    TIMER_HANDLER* timer = first->second;
    timers_.erase(first);
    AdoptedCount registration(timer);  // given back once the call has returned
    if ((*timer)(this)) Exit(__FILE__, __LINE__);
  }
}

void DISPATCHER::RunPerPass() {
  // The pass's own list: what an ending run leaves in it is dropped, and its counts given back.
  struct Pass {
    std::list<IDLE_HANDLER*> handlers;
    ~Pass() {
      for (IDLE_HANDLER* handler : handlers) REF_COUNTED::ReleaseAndDelete(handler);
    }
  } pass;
  pass.handlers.swap(per_pass_);
  per_pass_members_.clear();
  idle_handlers_.clear();
  idle_limit_us_ = kNever;
  while (!pass.handlers.empty()) {
    IDLE_HANDLER* handler = pass.handlers.front();
    pass.handlers.pop_front();
    AdoptedCount registration(handler);  // given back once the call has returned
    running_per_pass_ = handler;
    struct Ran {
      const DISPATCHER_HANDLER** running;
      ~Ran() { *running = nullptr; }
    } ran{&running_per_pass_};
    if ((*handler)(this)) Exit(__FILE__, __LINE__);
  }
  if (per_pass_.empty()) return;
  // The next pass runs at once unless every handler waiting for it has nothing to do until
  // something comes; then the loop sleeps in its wait until input, a wake or the first timer.
  for (const IDLE_HANDLER* handler : per_pass_)
    if (std::find(idle_handlers_.begin(), idle_handlers_.end(), handler) == idle_handlers_.end()) {
      next_ = 0;
      return;
    }
  next_ = std::min(next_, idle_limit_us_);
}

void DISPATCHER::IdleUntilInput(int64_t limit_us) {
  if (!running_per_pass_) return;
  idle_handlers_.push_back(running_per_pass_);
  idle_limit_us_ = std::min(idle_limit_us_, std::max<int64_t>(limit_us, 0));
}

bool DISPATCHER::IsPerPassRegistered(const DISPATCHER_HANDLER* h) const {
  return per_pass_members_.count(h) != 0;
}

bool DISPATCHER::IsTimerQueued(const TIMER_HANDLER* h) const {
  for (auto& [due, timer] : timers_)
    if (timer == h) return true;
  return false;
}

SOCKET_HANDLER* DISPATCHER::SocketHandler(int socket) const {
  auto it = sockets_.find(socket);
  return it == sockets_.end() ? nullptr : it->second;
}

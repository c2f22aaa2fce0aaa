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
  // Handlers still queued belong to their owners; posted items are the dispatcher's own.
  for (REF_COUNTED* item : inbox_) REF_COUNTED::ReleaseAndDelete(item);
  for (REF_COUNTED* item : jobs_) REF_COUNTED::ReleaseAndDelete(item);
  per_pass_.clear();
  per_pass_members_.clear();
  timers_.clear();
  sockets_.clear();
}

void DISPATCHER::SetClock(std::function<int64_t()> clock) {
  clock_ = clock ? std::move(clock) : std::function<int64_t()>(platform::monotonic_us);
}

intptr_t DISPATCHER::WindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  auto* self = reinterpret_cast<DISPATCHER*>(platform::window_user_data(window));
  if (!self || message != platform::WM_USER) return platform::default_window_proc(window, message, wparam, lparam);
  auto it = self->sockets_.find(static_cast<int>(wparam));
  if (it != self->sockets_.end()) {
    (*it->second)(self, EventMaskForNotice(platform::socket_notice_events(lparam)));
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
  } else if (kind == &DISPATCHER_HANDLER::kTimer) {
    auto* timer = static_cast<TIMER_HANDLER*>(h);
    if (timer->due_ != 0) UnregisterTimer(timer);
    timer->due_ = Now() + timer->period_;
    timers_.emplace(timer->due_, timer);  // after equal due times: registration order is kept
  } else if (kind == &DISPATCHER_HANDLER::kSocket) {
    auto* socket = static_cast<SOCKET_HANDLER*>(h);
    auto it = sockets_.find(socket->GetSocket());
    if (it != sockets_.end()) {
      SOCKET_HANDLER* old = it->second;
      it->second = socket;
      if (old != socket) REF_COUNTED::ReleaseAndDelete(old);
      else old->Release();  // the same handler again keeps one count
    } else {
      sockets_.emplace(socket->GetSocket(), socket);
    }
    platform::async_select(socket->GetSocket(), window_, platform::WM_USER,
                           NoticeEventsForInterest(socket->GetInterest()));
  } else if (kind == &DISPATCHER_HANDLER::kJob || kind == &DISPATCHER_HANDLER::kPreFilter) {
    bool is_job = kind == &DISPATCHER_HANDLER::kJob;
    DISPATCHER_HANDLER* current = is_job ? static_cast<DISPATCHER_HANDLER*>(job_handler_.Get())
                                         : static_cast<DISPATCHER_HANDLER*>(pre_filter_.Get());
    if (current == h) {
      h->Release();
    } else {
      // The slot's handle counts for itself; give back the count taken above.
      if (is_job) job_handler_.Assign(static_cast<JOB_HANDLER*>(h));
      else pre_filter_.Assign(static_cast<MESSAGE_FILTER*>(h));
      h->Release();
    }
  } else {
    if (h->Release()) delete h;
    return nullptr;
  }
  return h;
}

void DISPATCHER::UnregisterTimer(TIMER_HANDLER* timer) {
  auto range = timers_.equal_range(timer->due_);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == timer) {
      timers_.erase(it);
      break;
    }
  }
  timer->due_ = 0;
}

DISPATCHER_HANDLER* DISPATCHER::Unregister(DISPATCHER_HANDLER* h) {
  if (!h) return nullptr;
  const DISPATCHER_HANDLER_KIND* kind = h->GetType();
  if (kind == &DISPATCHER_HANDLER::kPerPass) {
    if (per_pass_members_.erase(h) != 0) {
      per_pass_.erase(std::find(per_pass_.begin(), per_pass_.end(), static_cast<IDLE_HANDLER*>(h)));
      h->Release();
    }
  } else if (kind == &DISPATCHER_HANDLER::kTimer) {
    UnregisterTimer(static_cast<TIMER_HANDLER*>(h));
  } else if (kind == &DISPATCHER_HANDLER::kSocket) {
    auto* socket = static_cast<SOCKET_HANDLER*>(h);
    auto it = sockets_.find(socket->GetSocket());
    if (it != sockets_.end() && it->second == socket) {
      sockets_.erase(it);
      platform::async_select(socket->GetSocket(), window_, 0, 0);
    }
  } else if (kind == &DISPATCHER_HANDLER::kJob) {
    if (job_handler_.Get() == h) job_handler_.Reset();
  } else if (kind == &DISPATCHER_HANDLER::kPreFilter) {
    if (pre_filter_.Get() == h) pre_filter_.Reset();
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
  KERNEL_DEBUG_STREAM stream;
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
    if ((*timer)(this)) Exit(__FILE__, __LINE__);
  }
}

void DISPATCHER::RunPerPass() {
  std::list<IDLE_HANDLER*> pass;
  pass.swap(per_pass_);
  per_pass_members_.clear();
  while (!pass.empty()) {
    IDLE_HANDLER* handler = pass.front();
    pass.pop_front();
    if ((*handler)(this)) Exit(__FILE__, __LINE__);
    handler->Release();
  }
  if (!per_pass_.empty()) next_ = 0;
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

#include "korvan_datatype/observable.h"

#include <atomic>

#include "korvan_datatype/object_base.h"
#include "korvan_datatype/object_dictionary.h"
#include "shared_kernel/kernel.h"

namespace {
std::atomic<uint64_t> g_notify_serial{0};
}  // namespace

void OBSERVABLE::ReleaseCount(OBSERVABLE* observable) {
  if (!observable) return;
  auto* object = dynamic_cast<KV_OBJECT_BASE*>(observable);
  if (object && object->GetDictionary()) {
    object->GetDictionary()->Release(object);
  } else {
    REF_COUNTED::ReleaseAndDelete(observable);
  }
}

OBSERVABLE::~OBSERVABLE() {
  for (NOTIFY_PASS* pass = passes_; pass; pass = pass->outer) pass->ended = true;
  // Attached observers count their subject, so normally none are left; any that are lose their
  // subject silently.
  while (HasObservers()) {
    auto* observer = static_cast<OBSERVER*>(head_.next);
    Unlink(observer);
    observer->subject_ = nullptr;
  }
}

int OBSERVABLE::ObserverCount() const {
  int n = 0;
  for (const OBSERVER_LINK* link = head_.next; link != &head_; link = link->next) ++n;
  return n;
}

void OBSERVABLE::Unlink(OBSERVER* observer) {
  OBSERVER_LINK* link = observer;
  if (!link->IsLinked()) return;
  // A running pass that was about to visit this observer goes on with the one after it.
  for (NOTIFY_PASS* pass = passes_; pass; pass = pass->outer)
    if (pass->next == link) pass->next = link->next;
  link->Unlink();
}

void OBSERVABLE::Append(OBSERVER* observer) {
  head_.InsertBefore(observer);
}

void OBSERVABLE::Notify() {
  NOTIFY_PASS pass{head_.next, passes_, ++g_notify_serial, false};
  passes_ = &pass;
  struct Leave {
    OBSERVABLE* self;
    NOTIFY_PASS* pass;
    ~Leave() {
      if (!pass->ended) self->passes_ = pass->outer;
    }
  } leave{this, &pass};
  while (pass.next != &head_) {
    auto* observer = static_cast<OBSERVER*>(pass.next);
    pass.next = pass.next->next;
    // An observer moved to the tail during this pass is not called twice.
    if (observer->notified_ == pass.serial) continue;
    observer->notified_ = pass.serial;
    observer->OnNotify();
    if (pass.ended) return;  // the last count went during the call: this observable is gone
  }
}

void OBSERVABLE::Attach(OBSERVER* observer) {
  if (!observer) return;
  if (observer->subject_) observer->subject_->Unlink(observer);
  if (observer->subject_ != this) {
    AddRef();
    OBSERVABLE* old = observer->subject_;
    observer->subject_ = this;
    ReleaseCount(old);
  }
  Append(observer);
  observer->OnAttach();
}

void OBSERVABLE::Detach(OBSERVER* observer) {
  if (!observer || observer->subject_ != this) return;
  observer->Drop();  // may delete this observable
  observer->OnDetach();
}

void OBSERVABLE::DetachAll() {
  if (!HasObservers()) return;
  // Hold a count of our own so that the last observer's count going does not end us mid-loop.
  AddRef();
  while (HasObservers()) Detach(static_cast<OBSERVER*>(head_.next));
  ReleaseCount(this);
}

OBSERVER::~OBSERVER() { Drop(); }

bool OBSERVER::Drop() {
  OBSERVABLE* subject = subject_;
  if (!subject) return false;
  subject->Unlink(this);
  subject_ = nullptr;
  OBSERVABLE::ReleaseCount(subject);
  return true;
}

void OBSERVER::SetSubject(REF_HANDLE<OBSERVABLE> subject) {
  if (subject.Get() == subject_) return;
  if (subject) {
    subject->Attach(this);
  } else {
    Drop();
  }
}

void CommandBinding::ReportMismatch() {
  KERNEL_LOG("ASSERT FAILED: CommandBinding invoked unbound or with another signature than its operation's");
}

CallbackList::CallbackList()
    : first_(new CommandBinding(this, &CallbackList::OnFirstChange)),
      second_(new CommandBinding(this, &CallbackList::OnSecondChange)) {}

CallbackList::~CallbackList() {
  delete first_;
  delete second_;
  for (auto& entry : observers_) {
    entry.second->SetSubject(nullptr);
    delete entry.second;
  }
  observers_.clear();
}

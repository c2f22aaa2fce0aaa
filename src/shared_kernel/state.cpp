#include "shared_kernel/state.h"

#include "shared_kernel/kernel.h"

STATE::~STATE() {
  if (current_) {
    current_->Leave();
    current_->Unload();
  }
  pending_.Reset();
  current_.Reset();
}

REF_HANDLE<STATE> STATE::GetCurrent() { return current_; }

bool STATE::IsCurrent(REF_HANDLE<STATE> state) { return state.Get() == current_.Get(); }

REF_HANDLE<STATE> STATE::SetNext(REF_HANDLE<STATE> state) {
  pending_.Assign(state.Get());
  return GetCurrent();
}

void STATE::Switch() {
  // Both are held for the whole switch: a hook may drop the last other reference to either.
  REF_HANDLE<STATE> current = current_;
  REF_HANDLE<STATE> pending = pending_;
  if (current.Get() == pending.Get()) {
    pending_.Reset();
    return;
  }
  if (pending) {
    if (current) {
      current->Leave();
      pending->Load();
      current->Unload();
      pending->Enter();
    } else {
      pending->Load();
      pending->Enter();
    }
    current_.Assign(pending.Get());
  } else {
    current->Leave();
    current->Unload();
    current_.Reset();
  }
  // A request that a hook made meanwhile stays pending for the next pass.
  if (pending_.Get() == pending.Get()) pending_.Reset();
}

REF_HANDLE<STATE>& STATE::Manager() {
  static REF_HANDLE<STATE> manager;
  return manager;
}

bool STATE_SWITCH_JOB::operator()(DISPATCHER*) {
  if (manager_) manager_->Switch();
  return false;
}

STATE_MANAGER::STATE_MANAGER(DISPATCHER* dispatcher)
    : dispatcher_(dispatcher), job_(new STATE_SWITCH_JOB(this)) {}

DISPATCHER* STATE_MANAGER::Dispatcher() const { return dispatcher_ ? dispatcher_ : KERNEL::GetDispatcher(); }

STATE_MANAGER::~STATE_MANAGER() {
  // A job still waiting would switch a manager that is gone: it is taken out of the dispatcher
  // (when that still exists) and told that its manager has gone in any case.
  job_->Detach();
  DISPATCHER* dispatcher = Dispatcher();
  if (dispatcher && dispatcher == KERNEL::GetDispatcher() && dispatcher->IsPerPassRegistered(job_.Get()))
    dispatcher->Unregister(job_.Get());
}

REF_HANDLE<STATE> STATE_MANAGER::SetNext(REF_HANDLE<STATE> state) {
  REF_HANDLE<STATE> current = STATE::SetNext(state);
  DISPATCHER* dispatcher = Dispatcher();
  if (dispatcher && !dispatcher->IsPerPassRegistered(job_.Get())) dispatcher->Register(job_.Get());
  return current;
}

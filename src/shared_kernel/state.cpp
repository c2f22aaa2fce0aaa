#include "shared_kernel/state.h"

#include "shared_kernel/kernel.h"

// Runs the node's switch once, on the pass after the request, and holds the node meanwhile.
class STATE::SWITCH_HANDLER : public IDLE_HANDLER {
 public:
  explicit SWITCH_HANDLER(STATE* state) : state_(state) {}
  bool operator()(DISPATCHER*) override {
    REF_HANDLE<STATE> state = state_;
    state_.Reset();
    if (state) state->Switch();
    return false;
  }

 private:
  REF_HANDLE<STATE> state_;
};

STATE::~STATE() {
  pending_.Reset();
  current_.Reset();
}

REF_HANDLE<STATE> STATE::GetCurrent() { return current_; }

bool STATE::IsCurrent(REF_HANDLE<STATE> state) { return state.Get() == current_.Get(); }

void STATE::SetNext(REF_HANDLE<STATE> state) {
  pending_.Assign(state.Get());
  DISPATCHER* dispatcher = KERNEL::GetDispatcher();
  if (!dispatcher) return;
  // The registration is the handler's only owner: it is deleted once it has run.
  REF_HANDLE<SWITCH_HANDLER> handler(new SWITCH_HANDLER(this));
  dispatcher->Register(handler.Get());
}

void STATE::Switch() {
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
    pending_.Reset();
  } else {
    current->Leave();
    current->Unload();
    current_.Reset();
  }
}

REF_HANDLE<STATE>& STATE::Manager() {
  static REF_HANDLE<STATE> manager;
  return manager;
}

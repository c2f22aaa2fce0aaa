#include "shared_kernel/state.h"

#include <vector>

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

namespace {
// Switch handlers that have been registered. The dispatcher gives its count back after the run
// and never deletes, so spent handlers (count 0) are deleted at the next request. The list is
// never destroyed: handlers still waiting at exit stay reachable.
std::vector<IDLE_HANDLER*>& switch_handlers() {
  static auto* list = new std::vector<IDLE_HANDLER*>;
  return *list;
}
void delete_spent_switch_handlers() {
  auto& list = switch_handlers();
  for (auto it = list.begin(); it != list.end();) {
    if ((*it)->GetCount() == 0) {
      delete *it;
      it = list.erase(it);
    } else {
      ++it;
    }
  }
}
}  // namespace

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
  delete_spent_switch_handlers();
  auto* handler = new SWITCH_HANDLER(this);
  switch_handlers().push_back(handler);
  dispatcher->Register(handler);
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

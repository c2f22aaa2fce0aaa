#pragma once
// The screen-state machine's node: a state holds its current and its pending child. A switch
// never runs inside the caller: SetNext records the pending child and registers a one-shot
// per-pass handler that runs Switch on a later dispatcher pass.
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/ref_counted.h"

class STATE : public virtual REF_COUNTED {
 public:
  STATE() = default;
  ~STATE() override;

  virtual REF_HANDLE<STATE> GetCurrent();
  virtual bool IsCurrent(REF_HANDLE<STATE> state);
  virtual void SetNext(REF_HANDLE<STATE> state);
  // Moves from the current to the pending child: hooks leave, load, unload, enter in that order.
  virtual void Switch();
  virtual void Load() {}
  virtual void Enter() {}
  virtual void Leave() {}
  virtual void Unload() {}
  virtual void Update() {}
  virtual void Draw() {}

  REF_HANDLE<STATE> GetPending() const { return pending_; }

  // The screen-state manager.
  static REF_HANDLE<STATE>& Manager();

 protected:
  REF_HANDLE<STATE> current_;
  REF_HANDLE<STATE> pending_;

 private:
  class SWITCH_HANDLER;
};

// The state node that STATE::Manager holds.
class STATE_MANAGER : public STATE {};

#pragma once
// The screen-state machine. A STATE is a node that holds its current and its pending child; the
// screens and views of the client are states, and managers are states that switch their child
// on the dispatcher's next pass. A switch never runs inside the code that asks for it: SetNext on
// a STATE_MANAGER records the pending child and registers the manager's switch job, and the job
// runs Switch when the dispatcher next runs its per-pass handlers. Any number of requests before
// then cause one switch, to the last one asked for.
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/ref_counted.h"

class STATE : public virtual REF_COUNTED {
 public:
  STATE() = default;
  // A current child leaves and unloads; a pending child gets no hook.
  ~STATE() override;
  STATE(const STATE&) = delete;
  STATE& operator=(const STATE&) = delete;

  // A new handle to the current child; empty when there is none.
  virtual REF_HANDLE<STATE> GetCurrent();
  // True when the current child is the very object the handle holds (empty matches empty).
  virtual bool IsCurrent(REF_HANDLE<STATE> state);
  // Records the pending child (empty asks for no child) and answers the child still current.
  virtual REF_HANDLE<STATE> SetNext(REF_HANDLE<STATE> state);
  // Performs the pending switch: current leaves, pending loads, current unloads, pending enters.
  // A request made by a hook during the switch is kept for the following pass.
  virtual void Switch();
  virtual void Load() {}
  virtual void Enter() {}
  virtual void Leave() {}
  virtual void Unload() {}

  REF_HANDLE<STATE> GetPending() const { return pending_; }

  // The top-level manager: its current child is the current screen.
  static REF_HANDLE<STATE>& Manager();

 protected:
  REF_HANDLE<STATE> current_;
  REF_HANDLE<STATE> pending_;
};

class STATE_MANAGER;

// The manager's one-shot per-pass job: switches the manager and never ends the main loop. Made
// with new and held through its counts, as everything registered with the dispatcher; a manager
// that goes away detaches it.
class STATE_SWITCH_JOB : public IDLE_HANDLER {
 public:
  explicit STATE_SWITCH_JOB(STATE_MANAGER* manager) : manager_(manager) {}
  bool operator()(DISPATCHER*) override;
  void Detach() { manager_ = nullptr; }

 private:
  STATE_MANAGER* manager_;
};

class STATE_MANAGER : public STATE {
 public:
  // Without a dispatcher the kernel's is used: the one the kernel has when a switch is asked for,
  // so that a manager made once (a screen's view manager) outlives a restarted kernel.
  explicit STATE_MANAGER(DISPATCHER* dispatcher = nullptr);
  ~STATE_MANAGER() override;
  REF_HANDLE<STATE> SetNext(REF_HANDLE<STATE> state) override;
  STATE_SWITCH_JOB* GetSwitchJob() { return job_.Get(); }
  DISPATCHER* Dispatcher() const;

 private:
  DISPATCHER* dispatcher_;
  REF_HANDLE<STATE_SWITCH_JOB> job_;
};

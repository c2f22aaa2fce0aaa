#pragma once
// The main loop's handlers of the shell: the idle pass that runs the current screen, the 100 ms
// interface tick and the 120 s keep-alive to both servers; the quit handler, whose registration
// ends the run, is the interface's (ui/quit_request.h).
#include <cstdint>

#include "korvan_client/ui/quit_request.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/ref_counted.h"

class PACKET;

// Runs the current screen once per pass and registers itself again, so the loop never waits.
class STATE_IDLE_HANDLER : public IDLE_HANDLER {
 public:
  bool operator()(DISPATCHER* dispatcher) override;
};

class INTERFACE_TIMER_HANDLER : public TIMER_HANDLER {
 public:
  static constexpr int64_t kPeriod = 100000;
  INTERFACE_TIMER_HANDLER() : TIMER_HANDLER(kPeriod) {}
  bool operator()(DISPATCHER* dispatcher) override;
};

class KEEPALIVE_HANDLER : public TIMER_HANDLER {
 public:
  static constexpr int64_t kPeriod = 120000000;
  static constexpr uint8_t kMessageType = 112;  // KORVAN_MESSAGE_TYPE_KEEPALIVE
  explicit KEEPALIVE_HANDLER(int64_t period_us = kPeriod) : TIMER_HANDLER(period_us) {}
  bool operator()(DISPATCHER* dispatcher) override;
};

// The handles of the shell's handlers.
extern REF_HANDLE<STATE_IDLE_HANDLER> idle_handler;
extern REF_HANDLE<INTERFACE_TIMER_HANDLER> interface_timer_handler;
extern REF_HANDLE<KEEPALIVE_HANDLER> keepalive_handler;
// Interface ticks so far; the first tick passes 0.
extern uint32_t interface_tick;

// Creates the interface timer, keeps it in interface_timer_handler (the earlier one cancelled
// and released) and registers it.
void KV_StartInterfaceTimerHandler();
// Takes the interface timer out of the dispatcher and empties interface_timer_handler.
void KV_CancelInterfaceTimerHandler();
// The current screen's per-frame update, when there is a current screen.
void KV_UpdateCurrentState();

#pragma once
// EVENT_TIMER: a one-shot dispatcher timer that reports to a listener with 'etex'; the timer's
// value tells the timers of one listener apart. It runs once per registration: whoever wants it
// again registers it again. Like everything the dispatcher holds, it is made with new and held
// through REF_HANDLEs.
#include <cstdint>

#include "gui/widget.h"
#include "shared_kernel/dispatcher.h"

constexpr uint32_t kEventETEX = GuiFourCC("etex");

class EVENT_TIMER : public TIMER_HANDLER {
 public:
  EVENT_TIMER(int64_t period_us, EVENT_HANDLER* listener, int32_t value)
      : TIMER_HANDLER(period_us), listener_(listener), value_(value) {}

  // Sends 'etex' to the listener. The event's value is the timer's value (a timer is no widget,
  // so it cannot stand in the event's source).
  bool operator()(DISPATCHER* dispatcher) override;

  EVENT_HANDLER* GetListener() const { return listener_; }
  int32_t GetValue() const { return value_; }

 private:
  EVENT_HANDLER* listener_;
  int32_t value_;
};

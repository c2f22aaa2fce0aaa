#pragma once
// Runs passes of a real DISPATCHER with a bounded wait, so that socket notices are delivered and a
// test never waits without limit.
#include <functional>

#include "platform/clock.h"
#include "shared_kernel/dispatcher.h"
#include "support/wait_limit.h"

namespace test_support {

class DispatcherPump {
 public:
  explicit DispatcherPump(DISPATCHER& dispatcher) : dispatcher_(dispatcher) {}
  ~DispatcherPump() { dispatcher_.Unregister(tick_.Get()); }
  DispatcherPump(const DispatcherPump&) = delete;
  DispatcherPump& operator=(const DispatcherPump&) = delete;

  // One pass whose wait lasts at most about 20 ms.
  void Pass() {
    dispatcher_.Register(tick_.Get());  // keeps a deadline in the wait
    if (dispatcher_.NextWaitMs() < 0) dispatcher_.Wake();
    dispatcher_.RunPass();
  }
  // Passes until `done` holds; false when it still does not after `limit_ms`.
  bool Until(const std::function<bool()>& done, int64_t limit_ms = kLoadedMachineLimitMs) {
    const int64_t deadline = platform::monotonic_ms() + limit_ms;
    while (!done()) {
      if (platform::monotonic_ms() > deadline) return false;
      Pass();
    }
    return true;
  }
  void Passes(int n) {
    for (int i = 0; i < n; ++i) Pass();
  }

 private:
  class Tick : public TIMER_HANDLER {
   public:
    Tick() : TIMER_HANDLER(20'000) {}
  };
  DISPATCHER& dispatcher_;
  REF_HANDLE<Tick> tick_{new Tick};
};

}  // namespace test_support

// One dispatcher pass with many queued timers and per-pass handlers.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "shared_kernel/dispatcher.h"

namespace {

class RepeatingIdle : public IDLE_HANDLER {
 public:
  bool operator()(DISPATCHER* d) override {
    d->Register(this);
    return false;
  }
};

class FarTimer : public TIMER_HANDLER {
 public:
  FarTimer() : TIMER_HANDLER(3600LL * 1000000) {}
};

// N per-pass handlers that run every pass, and N timers far in the future that stay queued.
void BM_DispatcherPass(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  DISPATCHER dispatcher;
  std::vector<std::unique_ptr<RepeatingIdle>> idles;
  std::vector<std::unique_ptr<FarTimer>> timers;
  for (int i = 0; i < n; ++i) {
    idles.push_back(std::make_unique<RepeatingIdle>());
    dispatcher.Register(idles.back().get());
    timers.push_back(std::make_unique<FarTimer>());
    dispatcher.Register(timers.back().get());
  }
  for (auto _ : state) dispatcher.RunPass();
  state.SetItemsProcessed(state.iterations() * n);
  for (auto& t : timers) dispatcher.Unregister(t.get());
  for (auto& i : idles) dispatcher.Unregister(i.get());
}
BENCHMARK(BM_DispatcherPass)->Arg(1)->Arg(100)->Arg(10000);

// A pass in which N timers come due and fire.
class DueTimer : public TIMER_HANDLER {
 public:
  DueTimer() : TIMER_HANDLER(0) {}
};

void BM_DispatcherFireTimers(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  DISPATCHER dispatcher;
  std::vector<std::unique_ptr<DueTimer>> timers;
  for (int i = 0; i < n; ++i) timers.push_back(std::make_unique<DueTimer>());
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& t : timers) dispatcher.Register(t.get());
    dispatcher.Wake();  // the pass after the last firing would otherwise wait without limit
    state.ResumeTiming();
    dispatcher.RunPass();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DispatcherFireTimers)->Arg(1)->Arg(100)->Arg(10000);

}  // namespace

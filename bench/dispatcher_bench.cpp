// One dispatcher pass with many queued timers and per-pass handlers.
#include <benchmark/benchmark.h>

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
  std::vector<REF_HANDLE<RepeatingIdle>> idles;
  std::vector<REF_HANDLE<FarTimer>> timers;
  for (int i = 0; i < n; ++i) {
    idles.emplace_back(new RepeatingIdle);
    dispatcher.Register(idles.back().Get());
    timers.emplace_back(new FarTimer);
    dispatcher.Register(timers.back().Get());
  }
  for (auto _ : state) dispatcher.RunPass();
  state.SetItemsProcessed(state.iterations() * n);
  for (auto& t : timers) dispatcher.Unregister(t.Get());
  for (auto& i : idles) dispatcher.Unregister(i.Get());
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
  std::vector<REF_HANDLE<DueTimer>> timers;
  for (int i = 0; i < n; ++i) timers.emplace_back(new DueTimer);
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& t : timers) dispatcher.Register(t.Get());
    dispatcher.Wake();  // the pass after the last firing would otherwise wait without limit
    state.ResumeTiming();
    dispatcher.RunPass();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DispatcherFireTimers)->Arg(1)->Arg(100)->Arg(10000);

}  // namespace

#pragma once
// The side-by-side figure of a benchmark: one run of ours, then one run of the reference doing the
// same work, in turn on each iteration and timed apart, so that the two see the same load of a
// shared machine. Counters: the wall time of each per iteration in milliseconds (named by the
// caller) and "ratio", the reference's time over ours (above 1 ours is faster); and "cpu_ratio",
// the same ratio of the processor time each used, which a busy machine disturbs far less (both
// sides run on this one thread: llvmpipe is held to it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace side_by_side {

template <class Ours, class Reference>
void Time(benchmark::State& state, Ours ours, Reference reference, const char* ours_name, const char* reference_name) {
  // One untimed run of each first: what either does once only (llvmpipe compiles its shaders on
  // the first draw of each state, a parser fills its tables) is not counted against it.
  ours();
  reference();
  using Clock = std::chrono::steady_clock;
  Clock::duration ours_time{}, reference_time{};
  std::clock_t ours_cpu = 0, reference_cpu = 0;
  for (auto _ : state) {
    const std::clock_t c0 = std::clock();
    const Clock::time_point t0 = Clock::now();
    ours();
    const Clock::time_point t1 = Clock::now();
    const std::clock_t c1 = std::clock();
    reference();
    reference_time += Clock::now() - t1;
    reference_cpu += std::clock() - c1;
    ours_time += t1 - t0;
    ours_cpu += c1 - c0;
  }
  const double n = static_cast<double>(state.iterations());
  const auto ms = [n](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count() / n; };
  state.counters[ours_name] = ms(ours_time);
  state.counters[reference_name] = ms(reference_time);
  state.counters["ratio"] = ours_time.count() > 0 ? ms(reference_time) / ms(ours_time) : 0.0;
  state.counters["cpu_ratio"] =
      ours_cpu > 0 ? static_cast<double>(reference_cpu) / static_cast<double>(ours_cpu) : 0.0;
}

}  // namespace side_by_side

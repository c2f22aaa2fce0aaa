// Looking up 100,000 property values by key, in sets of a few to many keys, as the display,
// effects and sound code read their settings every frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "korvan_shared/property_set.h"

namespace {

void BM_Get100000Values(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  std::string name = "bench_set_" + std::to_string(keys);
  PROPERTY_SET* set = FindOrCreatePropertySet(name.c_str());
  std::vector<std::string> names;
  for (int i = 0; i < keys; ++i) {
    names.push_back("property_key_" + std::to_string(i));
    set->Set(names.back().c_str(), std::to_string(i * 7).c_str());
  }
  for (auto _ : state) {
    size_t total = 0;
    for (int i = 0; i < 100000; ++i) {
      const char* value = set->Get(names[static_cast<size_t>(i % keys)].c_str());
      total += value ? static_cast<size_t>(value[0]) : 0;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Get100000Values)->Arg(8)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond);

// Keys that no set has: answered without a list walk.
void BM_Get100000Absent(benchmark::State& state) {
  PROPERTY_SET* set = FindOrCreatePropertySet("bench_absent");
  for (int i = 0; i < 40; ++i) set->Set(("k" + std::to_string(i)).c_str(), "v");
  for (auto _ : state) {
    size_t found = 0;
    for (int i = 0; i < 100000; ++i) found += set->Get("never_defined_anywhere") != nullptr;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Get100000Absent)->Unit(benchmark::kMillisecond);

}  // namespace

// Terrain generation for one region, and height queries at random points of the map.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "korvan_shared/heightmap.h"

static void BM_GenerateRegionHeightMap(benchmark::State& state) {
  uint32_t region = 2601;
  for (auto _ : state) {
    // Built inside the loop, so each iteration also times the map's construction and destruction.
    HEIGHTMAP map;
    benchmark::DoNotOptimize(map.Generate(region * 106u, 0, 0));
    // Generate's first argument grows by 106 each time (275706, then 275812), so successive
    // iterations do not repeat one input.
    ++region;
  }
}
BENCHMARK(BM_GenerateRegionHeightMap);

static void BM_MillionGetHeight(benchmark::State& state) {
  HEIGHTMAP map;
  map.Generate(2601u * 106u, 0, 0);
  std::mt19937 generator(42);
  std::uniform_real_distribution<double> coordinate(-75000.0, 75000.0);
  // Read in pairs, these give 1,000,000 queries per iteration, the figure SetItemsProcessed
  // multiplies by; change both together.
  std::vector<double> points(2000000);
  for (double& p : points) p = coordinate(generator);
  for (auto _ : state) {
    double sum = 0.0;
    for (size_t i = 0; i < points.size(); i += 2) sum += map.GetHeight(points[i], points[i + 1]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_MillionGetHeight)->Unit(benchmark::kMillisecond);

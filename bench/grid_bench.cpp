// Rebuilding the building grid from one region's terrain, as on every arrival in a region.
#include <benchmark/benchmark.h>

#include "korvan_shared/grid.h"
#include "korvan_shared/heightmap.h"

static void BM_BuildFromTerrain(benchmark::State& state) {
  HEIGHTMAP map;
  map.Generate(2601u * 106u, 1, 1);
  GRID grid;
  for (auto _ : state) {
    grid.Clear();
    grid.BuildFromTerrain(&map, KV_REFERENCE());
    benchmark::DoNotOptimize(grid.data[0]);
  }
}
BENCHMARK(BM_BuildFromTerrain);

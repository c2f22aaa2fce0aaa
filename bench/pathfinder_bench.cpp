// Finding rovers' paths across one camp: the grid of a generated terrain with 60 buildings on it,
// 1,000 requests between random open points, all queued and finished by one update. Reports the
// time per path (argument 1: every request searches, without the straight-line shortcut).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "korvan_shared/grid.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/pathfinder.h"
#include "korvan_shared/region.h"

namespace {

constexpr int kPaths = 1000;

struct Camp {
  HEIGHTMAP map;
  GRID grid;
  KV_REFERENCE region{new KV_REGION};
  std::vector<VECTOR4D> starts, goals;

  Camp() {
    map.Generate(2601u * 106u, 1, 1);
    grid.BuildFromTerrain(&map, KV_REFERENCE());
    region->SetState(KV_OBJECT_BASE::kResolved);
    std::mt19937 random(15);
    std::uniform_real_distribution<double> coordinate(-50000.0, 50000.0);
    // Buildings: a 7 by 7 closed core in the 11 by 11 footprint, on open ground.
    BUILDING_MASK footprint;
    for (int i = 2; i < 9; ++i)
      for (int j = 2; j < 9; ++j)
        for (int q = 0; q < 4; ++q) footprint.cells[(i * 11 + j) * 4 + q] = 0x63;
    for (int placed = 0, tries = 0; placed < 60 && tries < 10000; ++tries) {
      BUILDING_MASK mask = footprint;
      if (grid.FillGrid(mask, 0, VECTOR4D(coordinate(random), coordinate(random), 0, 1), false)) ++placed;
    }
    while (starts.size() < kPaths) {
      const VECTOR4D from(coordinate(random), coordinate(random), 0, 1);
      const VECTOR4D to(coordinate(random), coordinate(random), 0, 1);
      if (!grid.IsOpenAt(from) || !grid.IsOpenAt(to)) continue;
      starts.push_back(from);
      goals.push_back(to);
    }
  }
};

void BM_FindPaths(benchmark::State& state) {
  static Camp camp;
  const int force = static_cast<int>(state.range(0));
  auto finder = std::make_unique<PATHFINDER>();
  std::vector<PATH_REQUEST> requests(kPaths);
  for (PATH_REQUEST& request : requests) request.pathFinder = finder.get();
  int64_t waypoints = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPaths; ++i) requests[i].Request(camp.starts[i], camp.goals[i], &camp.grid, camp.region, force);
    finder->Update();
    for (const PATH_REQUEST& request : requests) waypoints += request.waypointCount;
  }
  for (PATH_REQUEST& request : requests) request.Clear();
  state.counters["per_path"] =
      benchmark::Counter(kPaths, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["waypoints_per_path"] =
      benchmark::Counter(static_cast<double>(waypoints) / kPaths, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FindPaths)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

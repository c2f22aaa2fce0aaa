// Collision queries in a context holding 2,000 boxes of 2,000 bodies spread over the playfield.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "korvan_shared/collision_context.h"

namespace {

// Each benchmark builds its own World ahead of its timing loop. Members are destroyed in reverse
// order, so the context outlives the bodies placed in it.
struct World {
  COLLISION_CONTEXT context;
  std::vector<std::unique_ptr<COLLISION_BODY>> bodies;
  std::vector<VECTOR4D> targets;

  World() {
    context.Init(-80000, 80000, -80000, 80000, 64, 64);
    // The fixed seed repeats the same draws, so the three benchmarks query the same layout.
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> coordinate(-60000.0, 60000.0);
    std::uniform_real_distribution<double> size(20.0, 400.0);
    for (int i = 0; i < 2000; ++i) {
      auto body = std::make_unique<COLLISION_BODY>();
      auto* box = new COLLISION_BOX;
      const double w = size(generator), d = size(generator);
      // w and d are half sides: a draw of 20 makes a box 40 wide. Heights start at 20, so the
      // targets' z of 10 lies within every box's height.
      box->Init(VECTOR4D(-w, -d, 0, 1), VECTOR4D(w, d, size(generator), 1), true, 0);
      body->AddBox(box);
      // Places reach 60000 and a box at most 400 further, which stays inside the context's bounds
      // of 80000.
      context.Place(*body, VECTOR4D(coordinate(generator), coordinate(generator), 0, 1));
      bodies.push_back(std::move(body));
    }
    for (int i = 0; i < 10000; ++i) targets.emplace_back(coordinate(generator), coordinate(generator), 10, 1);
  }
};

}  // namespace

static void BM_TenThousandIsFreeAt(benchmark::State& state) {
  World world;
  COLLISION_BODY& mover = *world.bodies.front();
  for (auto _ : state) {
    int free = 0;
    for (const VECTOR4D& target : world.targets) free += mover.IsFreeAt(target, nullptr);
    benchmark::DoNotOptimize(free);
  }
}
BENCHMARK(BM_TenThousandIsFreeAt);

static void BM_TenThousandCollide(benchmark::State& state) {
  World world;
  COLLISION_BODY& mover = *world.bodies.front();
  for (auto _ : state) {
    double sum = 0;
    CONTACT contact;
    // Dividing by 120 limits each move to 60000 / 120 = 500 units along x and along y.
    for (const VECTOR4D& target : world.targets) {
      // Short moves of up to 1000 units from the body's place, as the physics step makes them.
      const VECTOR4D to(mover.position.x + (target.x / 120.0), mover.position.y + (target.y / 120.0), 10, 1);
      mover.Collide(to, &contact, nullptr);
      sum += contact.fraction;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_TenThousandCollide);

static void BM_TenThousandBeams(benchmark::State& state) {
  World world;
  for (auto _ : state) {
    int hits = 0;
    // Each beam takes its direction from the following target, so 10,000 targets give 9,999 beams,
    // each at most 60000 / 10 = 6000 units long per axis.
    for (size_t i = 0; i + 1 < world.targets.size(); ++i) {
      const VECTOR4D& a = world.targets[i];
      const VECTOR4D b(a.x + (world.targets[i + 1].x / 10.0), a.y + (world.targets[i + 1].y / 10.0), 10, 1);
      hits += world.context.BeamCollision(a, b, 5, nullptr, nullptr, nullptr, nullptr);
    }
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_TenThousandBeams);

// The scene's actors going one by one, as a camp's objects go when the player leaves it or a
// message's objects are let go: 1,000, 8,000 and 65,535 actors, each with a tracking record as an
// avatar's trail has, made and then deleted last first; side by side with the same actors made
// and let go by clearing the scene at once, in the same run. The "ratio" counter is the cleared
// time over the one-by-one time: it stays the same at every size when an actor leaves the scene
// at once, wherever it stands and however many actors and records the scene keeps.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "side_by_side.h"
#include "korvan_scene/object.h"
#include "korvan_scene/scene.h"

namespace {

std::vector<ACTOR_BASE*> Make(SCENE& scene, int64_t count) {
  std::vector<ACTOR_BASE*> actors;
  actors.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    ACTOR_BASE* actor = scene.NewActor(nullptr, nullptr, VECTOR4D(static_cast<double>(i), 0.0, 0.0, 1.0),
                                       VECTOR4D(0.0, 0.0, 0.0, 1.0));
    scene.AddTrackingRecord("trail_fx", actor, "hoverboard", -120.0);
    actors.push_back(actor);
  }
  return actors;
}

void OneByOne(SCENE& scene, int64_t count) {
  const std::vector<ACTOR_BASE*> actors = Make(scene, count);
  for (auto actor = actors.rbegin(); actor != actors.rend(); ++actor) delete *actor;
}

void Cleared(SCENE& scene, int64_t count) {
  const std::vector<ACTOR_BASE*> actors = Make(scene, count);
  scene.Clear();
  for (auto actor = actors.rbegin(); actor != actors.rend(); ++actor) delete *actor;
}

void ActorsGoing(benchmark::State& state) {
  SCENE scene;
  const int64_t count = state.range(0);
  side_by_side::Time(
      state, [&] { OneByOne(scene, count); }, [&] { Cleared(scene, count); }, "one_by_one_ms", "cleared_ms");
}

}  // namespace

BENCHMARK(ActorsGoing)->Arg(1000)->Arg(8000)->Arg(65535)->Unit(benchmark::kMillisecond)->MinTime(0.5);

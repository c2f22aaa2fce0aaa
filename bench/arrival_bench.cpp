// The client's frame in the arrival scene of the scripted world (tests/peer/scripted_world.h): the
// terrain of its first region (made from the seed and map place the client derives from region
// 250 at location 2601), bob and seven more avatars and the warehouse (the game's own built
// data) standing on the ground ahead, and effects (particle bursts and looping sprites over the
// avatars), seen from the camera the client places behind an arriving player. Each iteration
// steps the clock 33 ms and draws one frame with SCENE::Render, as the game-play view does, on
// the display acquired headless as the client configures it, at 640 x 480 and 1024 x 768:
// - BM_ArrivalScene: the software renderer;
// - BM_ArrivalDirect3d: the Direct3D back end on the platform's 3D device;
// - BM_ArrivalSideBySide: a frame of the software renderer, then the triangles the Direct3D back
//   end sent the device for the same frame drawn again through OSMesa's software GL (llvmpipe on
//   one thread); "ratio" is OSMesa's time over the software renderer's (above 1 ours is faster);
// - BM_ArrivalDirect3dBesideSoftware: both back ends' frames of the scene in one run, and the
//   Direct3D back end's time over the software renderer's, with the 3D device rasterising large
//   draw calls on as many threads as the process may use (threads:0) or on the drawing thread
//   alone (threads:1); the software renderer draws on one thread either way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/ae_animation.h"
#include "korvan_scene/display.h"
#include "korvan_scene/object.h"
#include "korvan_scene/scene.h"
#include "korvan_scene/terrain.h"
#include "korvan_shared/region_number.h"
#include "peer/scripted_world.h"
#include "platform/crt.h"
#include "platform/device3d.h"
#include "platform/video_device.h"
#include "scene_bench.h"

namespace {

constexpr int kWarmUpFrames = 30;
using scene_bench::kFrameMs;
using scene_bench::now_ms;
// The first region of the scripted world, as the client turns it into a terrain.
constexpr uint32_t kRegion = 250;
constexpr uint32_t kCampSeedFactor = 106;
constexpr int32_t kLocation = 2601;
// The arriving player's eye above the ground, the camera's distance behind it and its pitch.
constexpr double kEyeHeight = 170.0;
constexpr double kCameraBack = 400.0;
constexpr double kCameraPitch = 0.0875;

// The stage with the scripted world's archive, property sets and prototypes, and the effects
// shown over the avatars, for the life of the benchmark program. The display draws the terrain
// actor and the scene's sky and effects through the hooks the client installs.
std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

scene_bench::Stage& TheStage() {
  static scene_bench::Stage stage("korvan_arrival", ReadFile(KORVAN_GAME_DIR "/varnel1.vrn"));
  static const bool defined = [] {
    stage.Eval("source {" KORVAN_SOURCE_DIR "/data/ecl/world.tcl}");
    stage.Define("fx_burst", "{type particle_explosion} {num_particles 60} {delta_pos 40} {extent_md {10 0}} "
                             "{lifetime_md {100000 0}} {mean_color {1 1 0.5}} {lifetime 100000}");
    stage.Define("fx_glow", "{type animated_sprite} {pics {fx_hit_t_.bmp fx_ring_t_.bmp}} {dimensions {40 40}} {loop 1} "
                            "{lifetime 100000}");
    TERRAIN::InstallDisplayHooks();
    SCENE::InstallDisplayHooks();
    return true;
  }();
  (void)defined;
  return stage;
}

// The display acquired at the size on the software renderer (device 1002) or the Direct3D back
// end (1000), and the client's scene of the arrival stepped through the warm-up.
class ArrivalScene {
 public:
  ArrivalScene(int32_t width, int32_t height, int device) {
    TheStage().Video(width, height, device);
    DISPLAY::Acquire("Korvan: arrival bench", "Korvan: arrival bench", nullptr, {0, 0, 640, 480}, false);
    ready_ = DISPLAY::GetCamera() != nullptr && DISPLAY::IsHardware() == (device == 1000);
    if (!ready_) return;
    platform::crt_srand(1);
    now_ms = 1000;
    aeSetClock(static_cast<float>(now_ms) * 0.001f);
    SCENE& scene = SCENE::Global();
    // The terrain as the client loads it on arrival in the region.
    const REGION_PAIR sector = RegionSectorPosition(kLocation), block = RegionBlockPosition(kLocation),
                      cell = RegionCellPosition(kLocation);
    auto* terrain = new TERRAIN;
    ready_ = terrain->Load(kRegion * kCampSeedFactor, kRegion, 50 * sector.column + 10 * block.column + cell.column,
                           50 * sector.row + 10 * block.row + cell.row);
    scene.SetTerrain(terrain);
    if (!ready_) return;
    auto ground = [terrain](double x, double y) { return terrain->heightMap.GetHeight(x, y); };
    // Bob ahead of the player and seven more avatars in a fan beyond him; the hall further on.
    const double heading = 0.0;
    for (int i = 0; i < 8; ++i) {
      const double x = test_support::ScriptedWorld::kOtherAhead + 300.0 * (i / 3),
                   y = i == 0 ? 0.0 : 350.0 * ((i % 3) - 1) + 120.0 * (i / 3);
      Add("avatar.msh", x, y, ground(x, y), heading + 0.4 * i);
    }
    const double hx = test_support::ScriptedWorld::kHallAhead, hy = -600.0;
    Add("b_store.msh", hx, hy, ground(hx, hy), 0.0);
    if (!ready_) return;
    // A burst and a looping sprite over four of the avatars.
    for (int i = 0; i < 4; ++i) {
      const double x = test_support::ScriptedWorld::kOtherAhead + 300.0 * (i / 2), y = 350.0 * (i % 2) - 175.0;
      ready_ = ready_ && scene.CreateFx("fx_burst", x, y, ground(x, y) + 200.0, nullptr) &&
               scene.CreateFx("fx_glow", x, y, ground(x, y) + 300.0, nullptr);
    }
    // The camera the client places behind the arriving player at the region's centre.
    CAMERA& camera = scene.Camera();
    const double eye_z = ground(0.0, 0.0) + kEyeHeight;
    const double position[4] = {-kCameraBack * std::cos(heading), -kCameraBack * std::sin(heading), eye_z, 1.0};
    const double angles[4] = {kCameraPitch, heading, 0.0, 1.0};
    std::copy(position, position + 4, camera.position);
    std::copy(angles, angles + 4, camera.angles);
    for (int frame = 0; frame < kWarmUpFrames && ready_; ++frame) ready_ = Frame() == 0;
  }
  ~ArrivalScene() {
    for (ACTOR* actor : actors_) delete actor;
    SCENE::Global().Effects().Purge();
    SCENE::Global().Clear();
    // The sky goes before the display, which ends the engine its object and textures belong to.
    SCENE::Global().ReleaseSky();
    while (DISPLAY::UseCount() > 0) DISPLAY::Release();
    platform::reset_video_devices();
  }
  ArrivalScene(const ArrivalScene&) = delete;
  ArrivalScene& operator=(const ArrivalScene&) = delete;

  bool Ready() const { return ready_; }
  void Count(benchmark::State& state) {
    int n = 0;
    for (CFx* fx = SCENE::Global().Effects().First(); fx; fx = fx->mNext) ++n;
    state.counters["effects"] = n;
    state.counters["actors"] = static_cast<double>(SCENE::Global().ActorCount());
  }

  // The next 33 ms drawn as the game-play view draws a frame.
  int32_t Frame() {
    now_ms += kFrameMs;
    return SCENE::Global().Render();
  }

 private:
  void Add(const char* model, double x, double y, double z, double heading) {
    auto* actor = dynamic_cast<ACTOR*>(
        SCENE::Global().NewActor(model, nullptr, VECTOR4D(x, y, z, 1.0), VECTOR4D(0.0, heading, 0.0, 1.0)));
    if (actor) actors_.push_back(actor);
    else ready_ = false;
  }

  std::vector<ACTOR*> actors_;
  bool ready_ = false;
};

void BM_ArrivalScene(benchmark::State& state) {
  TheStage();
  scene_bench::RunFrames<ArrivalScene>(state, 1002, "the display, the terrain, an actor or an effect was not made");
}
void BM_ArrivalDirect3d(benchmark::State& state) {
  TheStage();
  scene_bench::RunFrames<ArrivalScene>(state, 1000, "the display, the terrain, an actor or an effect was not made");
}
void BM_ArrivalSideBySide(benchmark::State& state) {
  TheStage();
  scene_bench::SideBySide<ArrivalScene>(state);
}

// Both back ends on the scene in one run: the display holds one renderer at a time, so each
// iteration draws kBesideFrames frames of the software renderer's scene, then as many of the
// Direct3D back end's, each timed apart (the making of a scene and its warm-up are not timed).
// "software" and "direct3d" are their milliseconds a frame; "ratio" is the Direct3D back end's
// time over the software renderer's (1 is as fast, above 1 the device is slower), and "cpu_ratio"
// the same ratio of the processor time each used, which a busy machine disturbs far less.
void BM_ArrivalDirect3dBesideSoftware(benchmark::State& state) {
  TheStage();
  platform::device3d_system().raster_threads = static_cast<int>(state.range(2));
  constexpr int kBesideFrames = 10;
  using Clock = std::chrono::steady_clock;
  Clock::duration times[2]{};
  std::clock_t cpu[2]{};
  for (auto _ : state) {
    for (int side = 0; side < 2; ++side) {
      state.PauseTiming();
      {
        ArrivalScene scene(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                           side == 0 ? 1002 : 1000);
        if (!scene.Ready()) {
          state.SkipWithError("the display, the terrain, an actor or an effect was not made");
          state.ResumeTiming();
          return;
        }
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        const std::clock_t cpu_start = std::clock();
        for (int frame = 0; frame < kBesideFrames; ++frame)
          if (scene.Frame() != 0) {
            state.SkipWithError("a frame failed");
            return;
          }
        times[side] += Clock::now() - start;
        cpu[side] += std::clock() - cpu_start;
        state.PauseTiming();
      }
      state.ResumeTiming();
    }
  }
  const double frames = static_cast<double>(state.iterations()) * kBesideFrames;
  const auto ms = [frames](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count() / frames; };
  state.counters["software"] = ms(times[0]);
  state.counters["direct3d"] = ms(times[1]);
  state.counters["ratio"] = times[0].count() > 0 ? ms(times[1]) / ms(times[0]) : 0.0;
  state.counters["cpu_ratio"] = cpu[0] > 0 ? static_cast<double>(cpu[1]) / static_cast<double>(cpu[0]) : 0.0;
  platform::device3d_system().raster_threads = 0;
}

BENCHMARK(BM_ArrivalScene)->Apply(scene_bench::Sizes);
BENCHMARK(BM_ArrivalDirect3d)->Apply(scene_bench::Sizes);
BENCHMARK(BM_ArrivalSideBySide)->Apply(scene_bench::Sizes);
BENCHMARK(BM_ArrivalDirect3dBesideSoftware)
    ->Apply([](benchmark::internal::Benchmark* b) {
      // The sizes of the other benchmarks, each with the device's threads automatic and one.
      b->Args({640, 480, 0})->Args({640, 480, 1})->Args({1024, 768, 0})->Args({1024, 768, 1});
      b->ArgNames({"w", "h", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    });

}  // namespace

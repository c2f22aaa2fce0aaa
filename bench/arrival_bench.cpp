// The client's frame in the arrival scene of the scripted world (tests/peer/scripted_world.h): the
// terrain of its first region (made from the seed and map place the client derives from region
// 250 at location 2601), bob and seven more avatars (the magenta box) and the hall (the green box)
// standing on the ground ahead, and effects (particle bursts and looping sprites over the
// avatars), seen from the camera the client places behind an
// arriving player. Each iteration steps the clock 33 ms and draws one frame with SCENE::Render,
// as the game-play view does, on the display acquired headless as the client configures it, at
// 640 x 480 and 1024 x 768:
// - BM_ArrivalScene: the software renderer;
// - BM_ArrivalDirect3d: the Direct3D back end on the platform's 3D device;
// - BM_ArrivalSideBySide: a frame of the software renderer, then the triangles the Direct3D back
//   end sent the device for the same frame drawn again through OSMesa's software GL (llvmpipe on
//   one thread); "ratio" is OSMesa's time over the software renderer's (above 1 ours is faster).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "draw_capture.h"
#include "engine/ae_animation.h"
#include "korvan_scene/display.h"
#include "korvan_scene/object.h"
#include "korvan_scene/scene.h"
#include "korvan_scene/terrain.h"
#include "korvan_scene/tick.h"
#include "korvan_shared/property_set.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region_number.h"
#include "osmesa_batches.h"
#include "peer/scripted_world.h"
#include "platform/crt.h"
#include "platform/device3d.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/video_device.h"
#include "shared_kernel/tcl_interp.h"
#include "shared_kernel/varnel.h"
#include "support/varnel_archive.h"

namespace {

constexpr int kWarmUpFrames = 30;
constexpr uint32_t kFrameMs = 33;
// The first region of the scripted world, as the client turns it into a terrain.
constexpr uint32_t kRegion = 250;
constexpr uint32_t kCampSeedFactor = 106;
constexpr int32_t kLocation = 2601;
// The arriving player's eye above the ground, the camera's distance behind it and its pitch.
constexpr double kEyeHeight = 170.0;
constexpr double kCameraBack = 400.0;
constexpr double kCameraPitch = 0.0875;

uint32_t now_ms = 1000;
uint64_t NoCounter() { return 0; }
void IgnoreBox(const platform::MessageBoxRequest&) {}

// The working folder with the scripted world's archive, the interpreter with its property sets
// and the display's settings, for the life of the benchmark program.
class Stage {
 public:
  Stage() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvan_arrival_XXXXXX").string();
    if (mkdtemp(pattern.data())) root_ = pattern;
    previous_folder_ = platform::working_directory();
    platform::set_working_directory(root_.c_str());
    std::ofstream(std::filesystem::path(root_) / "varnel0.vrn", std::ios::binary)
        << test_support::ScriptedWorld::Archive(KORVAN_FIXTURES_DIR);
    archives_.LoadArchives();
    varnel = &archives_;
    interp_ = tcl::CreateInterp();
    RegisterPrototypeCommands(interp_);
    platform::set_message_box_note(&IgnoreBox);
    DISPLAY::SetPerformanceCounter(&NoCounter, 1000000);
    SCENE::SetTickSource([] { return now_ms; });
    // The display draws the terrain actor and the scene's sky and effects, as in the client.
    TERRAIN::InstallDisplayHooks();
    SCENE::InstallDisplayHooks();
    tcl::Eval(interp_, test_support::ScriptedWorld::WorldLines().c_str());
    Define("display_defaults", "{day_cycle 3.3333333} {allow_2d_mode 0}");
    Define("video_med_set", "{shadows true} {dynamic_lights false} {model_detail false} {brightness 50} "
                            "{viewable_distance 0}");
    Define("fx_burst", "{type particle_explosion} {num_particles 60} {delta_pos 40} {extent_md {10 0}} "
                       "{lifetime_md {100000 0}} {mean_color {1 1 0.5}} {lifetime 100000}");
    Define("fx_glow", "{type animated_sprite} {pics {hit_red.bmp green.bmp}} {dimensions {40 40}} {loop 1} "
                      "{lifetime 100000}");
  }
  ~Stage() {
    SCENE::SetTickSource(nullptr);
    DISPLAY::SetPerformanceCounter(nullptr, 0);
    platform::set_message_box_note(nullptr);
    tcl::DeleteInterp(interp_);
    varnel = nullptr;
    platform::set_working_directory(previous_folder_.c_str());
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  void Define(const std::string& name, const std::string& pairs) {
    tcl::Eval(interp_, ("kv_add_property_set " + name + " {" + pairs + "}").c_str());
  }

 private:
  std::string root_, previous_folder_;
  Varnel archives_{true};
  Tcl_Interp* interp_ = nullptr;
};

Stage& TheStage() {
  static Stage stage;
  return stage;
}

// The display acquired at the size on the software renderer (device 1002) or the Direct3D back
// end (1000), and the client's scene of the arrival stepped through the warm-up.
class ArrivalScene {
 public:
  ArrivalScene(int32_t width, int32_t height, int device) {
    TheStage().Define("video_user_settings",
                      "{level med} {hardware_on false} {start_in_main_device true} {full_screen_width " +
                          std::to_string(width) + "} {full_screen_height " + std::to_string(height) +
                          "} {display_device " + std::to_string(device) + "}");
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
      Add("box.msh", x, y, ground(x, y), heading + 0.4 * i);
    }
    const double hx = test_support::ScriptedWorld::kHallAhead, hy = -600.0;
    Add("hall.msh", hx, hy, ground(hx, hy), 0.0);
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
    while (DISPLAY::UseCount() > 0) DISPLAY::Release();
    platform::reset_video_devices();
  }
  ArrivalScene(const ArrivalScene&) = delete;
  ArrivalScene& operator=(const ArrivalScene&) = delete;

  bool Ready() const { return ready_; }
  int Actors() const { return static_cast<int>(SCENE::Global().ActorCount()); }
  int Effects() {
    int n = 0;
    for (CFx* fx = SCENE::Global().Effects().First(); fx; fx = fx->mNext) ++n;
    return n;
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

void RunScene(benchmark::State& state, int device) {
  TheStage();
  ArrivalScene scene(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), device);
  if (!scene.Ready()) {
    state.SkipWithError("the display, the terrain, an actor or an effect was not made");
    return;
  }
  for (auto _ : state) {
    if (scene.Frame() != 0) {
      state.SkipWithError("a frame failed");
      break;
    }
  }
  state.counters["actors"] = scene.Actors();
  state.counters["effects"] = scene.Effects();
}

void BM_ArrivalScene(benchmark::State& state) { RunScene(state, 1002); }
void BM_ArrivalDirect3d(benchmark::State& state) { RunScene(state, 1000); }

void BM_ArrivalSideBySide(benchmark::State& state) {
  TheStage();
  const auto width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
  draw_capture::Capture capture;
  {
    ArrivalScene direct3d(width, height, 1000);
    if (!direct3d.Ready()) {
      state.SkipWithError("the Direct3D back end's scene was not made");
      return;
    }
    capture.calls.clear();
    capture.textures.clear();
    capture.left_out = 0;
    direct3d.Frame();
  }
  platform::device3d_system().draw_observer = nullptr;
  ArrivalScene software(width, height, 1002);
  if (!software.Ready()) {
    state.SkipWithError("the software renderer's scene was not made");
    return;
  }
  software.Frame();
  draw_capture::GlReplay gl(capture, width, height);
  if (!gl.Ready()) {
    state.SkipWithError("no OSMesa context");
    return;
  }
  osmesa_batches::TimeSideBySide(state, [&software] { software.Frame(); }, [&gl] { gl.Render(); });
  state.counters["triangles"] = static_cast<double>(gl.Triangles());
  state.counters["left_out"] = capture.left_out;
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({640, 480})->Args({1024, 768})->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_ArrivalScene)->Apply(Sizes);
BENCHMARK(BM_ArrivalDirect3d)->Apply(Sizes);
BENCHMARK(BM_ArrivalSideBySide)->Apply(Sizes);

}  // namespace

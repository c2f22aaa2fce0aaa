// The effects renderer: a scene of twenty effects (expanding meshes, looping sprites, particle
// bursts, strips following moving points, emitters and lights) made from property-set templates
// by the effects manager, stepped 33 ms and drawn once per iteration on the display acquired
// headless, at 640 x 480 and 1024 x 768:
// - BM_EffectsScene: the software renderer;
// - BM_EffectsDirect3d: the Direct3D back end on the platform's 3D device;
// - BM_EffectsSideBySide: a frame of the software renderer, then the triangles the Direct3D back
//   end sent the device for the same frame of the same scene (same templates, seed and ticks)
//   drawn again through OSMesa's software GL (llvmpipe held to one thread) into a 565 buffer;
//   "ratio" is OSMesa's time over the software renderer's (above 1 the software renderer is
//   faster). OSMesa replays one captured frame; the software renderer keeps stepping the effects,
//   whose load is steady once the warm-up has filled the strips and the emitters. The display
//   runs as the client does, without 2D mode: the Direct3D back end hands the device untransformed
//   lit vertices with its transforms, which the replay applies as the device does. The software
//   back end draws one winding only, so it leaves out the strips' ribbons seen from behind, which
//   the replay draws: OSMesa's side has those few triangles more.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "draw_capture.h"
#include "engine/ae_animation.h"
#include "korvan_scene/display.h"
#include "korvan_scene/fx.h"
#include "korvan_scene/fx_types.h"
#include "korvan_scene/tick.h"
#include "korvan_shared/property_set.h"
#include "korvan_shared/prototype.h"
#include "osmesa_batches.h"
#include "platform/crt.h"
#include "platform/device3d.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/video_device.h"
#include "shared_kernel/tcl_interp.h"
#include "shared_kernel/varnel.h"
#include "support/varnel_archive.h"
#include "tools/model_file_writer.h"

namespace {

using namespace model_file;

constexpr int kWarmUpFrames = 60;
constexpr uint32_t kFrameMs = 33;

uint32_t now_ms = 1000;
uint32_t SceneTick() { return now_ms; }
uint64_t NoCounter() { return 0; }
void IgnoreBox(const platform::MessageBoxRequest&) {}

std::string Bytes(const model_file::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A square of side 10 in the x-y plane, and a 16 x 16 picture with a soft round spot.
std::string Square10() {
  Polygon square;
  square.corners = {0, 1, 2, 3};
  return Bytes(SingleMeshModel({{0, 0, 0, 0, 0}, {10, 0, 0, 1, 0}, {10, 10, 0, 1, 1}, {0, 10, 0, 0, 1}}, {square},
                               ""));
}
std::string Spot(uint32_t colour) {
  return Bytes(Bitmap(16, 16, [colour](int x, int y) {
    const double d = std::hypot(x - 7.5, y - 7.5) / 8.0;
    const auto k = static_cast<uint32_t>(255.0 * std::max(0.0, 1.0 - d));
    auto scale = [k](uint32_t c) { return c * k / 255u; };
    return scale(colour >> 16 & 0xff) << 16 | scale(colour >> 8 & 0xff) << 8 | scale(colour & 0xff);
  }));
}

// The working folder with the effects' archive, the interpreter with their templates and the
// display's settings, for the life of the benchmark program.
class Stage {
 public:
  Stage() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvan_fx_XXXXXX").string();
    if (mkdtemp(pattern.data())) root_ = pattern;
    previous_folder_ = platform::working_directory();
    platform::set_working_directory(root_.c_str());
    std::ofstream(std::filesystem::path(root_) / "varnel0.vrn", std::ios::binary)
        << test_support::Archive({{"mesh\\square10.msh", Square10()},
                                  {"bmp\\spot_red.bmp", Spot(0xFF4020)},
                                  {"bmp\\spot_green.bmp", Spot(0x40FF40)},
                                  {"bmp\\spot_blue.bmp", Spot(0x4080FF)}});
    archives_.LoadArchives();
    varnel = &archives_;
    interp_ = tcl::CreateInterp();
    RegisterPrototypeCommands(interp_);
    platform::set_message_box_note(&IgnoreBox);
    DISPLAY::SetPerformanceCounter(&NoCounter, 1000000);
    SetSceneTickSource(&SceneTick);
    Define("display_defaults", "{day_cycle 3.3333333} {allow_2d_mode 0}");
    Define("video_med_set", "{shadows true} {dynamic_lights false} {model_detail false} {brightness 50} "
                            "{viewable_distance 0}");
    Define("fx_mesh", "{type expanding_mesh} {mesh mesh/square10.msh} {lifetime 100000}");
    Define("fx_light", "{type light} {mean_color {1 0.6 0.2}} {range 20} {lifetime 100000}");
    Define("fx_sprite", "{type animated_sprite} {pics {spot_red.bmp spot_green.bmp spot_blue.bmp}} "
                        "{dimensions {6 6}} {loop 1} {lifetime 100000}");
    Define("fx_burst", "{type particle_explosion} {num_particles 60} {delta_pos 4} {extent_md {1 0}} "
                       "{lifetime_md {100000 0}} {mean_color {1 1 0.5}} {lifetime 100000}");
    Define("fx_strip", "{type strip} {max_segments 30} {width 2} {mean_color {0.2 0.6 1}} {taper_fb {1 0}} "
                       "{lifetime 100000}");
    Define("fx_dot", "{type animated_sprite} {pics spot_green.bmp} {dimensions {2 2}} {lifetime 3}");
    Define("fx_emitter", "{type new_emitter} {emit_fx fx_dot} {num_emissions 4} {emission_frequency 2} "
                         "{max_emitters_to_emit 4} {dimensions {20 0}} {normal {0 0 1}} {lifetime 100000}");
  }
  ~Stage() {
    SetSceneTickSource(nullptr);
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
// end (1000), with the twenty effects made and stepped through the warm-up.
class EffectsScene {
 public:
  EffectsScene(int32_t width, int32_t height, int device) {
    TheStage().Define("video_user_settings",
                      "{level med} {hardware_on false} {start_in_main_device true} {full_screen_width " +
                          std::to_string(width) + "} {full_screen_height " + std::to_string(height) +
                          "} {display_device " + std::to_string(device) + "}");
    DISPLAY::Acquire("Korvan: effects bench", "Korvan: effects bench", nullptr, {0, 0, 640, 480}, false);
    ready_ = DISPLAY::GetCamera() != nullptr && DISPLAY::IsHardware() == (device == 1000);
    if (!ready_) return;
    platform::crt_srand(1);
    now_ms = 1000;
    aeSetClock(static_cast<float>(now_ms) * 0.001f);
    for (int i = 0; i < 4; ++i) {
      const auto f = static_cast<float>(i);
      Create("fx_mesh", -40.0f + 25.0f * f, 10.0f, -5.0f);
      Create("fx_sprite", -30.0f + 20.0f * f, 0.0f, 10.0f);
      Create("fx_burst", -30.0f + 20.0f * f, 5.0f, 0.0f);
      strips_.push_back(Create("fx_strip", -30.0f + 20.0f * f, -10.0f, 0.0f));
    }
    for (int i = 0; i < 2; ++i) {
      Create("fx_emitter", -20.0f + 40.0f * static_cast<float>(i), 10.0f, 20.0f);
      Create("fx_light", -20.0f + 40.0f * static_cast<float>(i), -5.0f, 5.0f);
    }
    for (int frame = 0; frame < kWarmUpFrames; ++frame) Frame();
  }
  ~EffectsScene() {
    fx_.Purge();
    while (DISPLAY::UseCount() > 0) DISPLAY::Release();
    platform::reset_video_devices();
  }
  EffectsScene(const EffectsScene&) = delete;
  EffectsScene& operator=(const EffectsScene&) = delete;

  bool Ready() const { return ready_; }
  int Effects() const {
    int n = 0;
    for (CFx* fx = fx_.First(); fx; fx = fx->mNext) ++n;
    return n;
  }

  // The next 33 ms: the strips' heads circle, the effects step and the frame is drawn.
  int32_t Frame() {
    now_ms += kFrameMs;
    aeSetClock(static_cast<float>(now_ms) * 0.001f);
    const float t = static_cast<float>(now_ms) * 0.002f;
    for (size_t i = 0; i < strips_.size(); ++i)
      if (strips_[i])
        strips_[i]->SetPosition(-30.0f + 20.0f * static_cast<float>(i) + 6.0f * std::cos(t), -10.0f,
                                8.0f + 6.0f * std::sin(t));
    if (const int32_t r = DISPLAY::BeginFrame(); r != 0) return r;
    const double eye[4] = {0, -70, 15, 1}, angles[4] = {0.2, M_PI / 2, 0, 1};
    DISPLAY::SetCameraOrientation(eye, angles);
    DISPLAY::ClearFrame();
    fx_.UpdateAndRender(DISPLAY::GetCamera());
    return DISPLAY::EndFrame();
  }

 private:
  CFx* Create(const char* name, float x, float y, float z) {
    const float at[3] = {x, y, z};
    CFx* effect = fx_.CreateFx(name, at, nullptr, nullptr);
    if (!effect) ready_ = false;
    return effect;
  }

  FX_MANAGER fx_;
  std::vector<CFx*> strips_;
  bool ready_ = false;
};

void RunScene(benchmark::State& state, int device) {
  TheStage();
  EffectsScene scene(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), device);
  if (!scene.Ready()) {
    state.SkipWithError("the display or an effect was not made");
    return;
  }
  for (auto _ : state) {
    if (scene.Frame() != 0) {
      state.SkipWithError("a frame failed");
      break;
    }
  }
  state.counters["effects"] = scene.Effects();
}

void BM_EffectsScene(benchmark::State& state) { RunScene(state, 1002); }
void BM_EffectsDirect3d(benchmark::State& state) { RunScene(state, 1000); }

void BM_EffectsSideBySide(benchmark::State& state) {
  TheStage();
  const auto width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
  draw_capture::Capture capture;
  {
    EffectsScene direct3d(width, height, 1000);
    if (!direct3d.Ready()) {
      state.SkipWithError("the Direct3D back end was not made");
      return;
    }
    capture.calls.clear();
    capture.textures.clear();
    capture.left_out = 0;
    direct3d.Frame();
  }
  platform::device3d_system().draw_observer = nullptr;
  EffectsScene software(width, height, 1002);
  if (!software.Ready()) {
    state.SkipWithError("the software renderer was not made");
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
BENCHMARK(BM_EffectsScene)->Apply(Sizes);
BENCHMARK(BM_EffectsDirect3d)->Apply(Sizes);
BENCHMARK(BM_EffectsSideBySide)->Apply(Sizes);

}  // namespace

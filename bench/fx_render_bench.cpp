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

#include <cmath>
#include <string>
#include <vector>

#include "engine/ae_animation.h"
#include "korvan_scene/display.h"
#include "korvan_scene/fx.h"
#include "korvan_scene/fx_types.h"
#include "platform/crt.h"
#include "platform/video_device.h"
#include "scene_bench.h"
#include "support/varnel_archive.h"
#include "tools/model_file_writer.h"

namespace {

using namespace model_file;

constexpr int kWarmUpFrames = 60;
using scene_bench::kFrameMs;
using scene_bench::now_ms;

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

// The stage with the effects' archive and their templates, for the life of the benchmark program.
scene_bench::Stage& TheStage() {
  static scene_bench::Stage stage("korvan_fx", test_support::Archive({{"mesh\\square10.msh", Square10()},
                                                                      {"bmp\\spot_red.bmp", Spot(0xFF4020)},
                                                                      {"bmp\\spot_green.bmp", Spot(0x40FF40)},
                                                                      {"bmp\\spot_blue.bmp", Spot(0x4080FF)}}));
  static const bool defined = [] {
    stage.Define("fx_mesh", "{type expanding_mesh} {mesh mesh/square10.msh} {lifetime 100000}");
    stage.Define("fx_light", "{type light} {mean_color {1 0.6 0.2}} {range 20} {lifetime 100000}");
    stage.Define("fx_sprite", "{type animated_sprite} {pics {spot_red.bmp spot_green.bmp spot_blue.bmp}} "
                              "{dimensions {6 6}} {loop 1} {lifetime 100000}");
    stage.Define("fx_burst", "{type particle_explosion} {num_particles 60} {delta_pos 4} {extent_md {1 0}} "
                             "{lifetime_md {100000 0}} {mean_color {1 1 0.5}} {lifetime 100000}");
    stage.Define("fx_strip", "{type strip} {max_segments 30} {width 2} {mean_color {0.2 0.6 1}} {taper_fb {1 0}} "
                             "{lifetime 100000}");
    stage.Define("fx_dot", "{type animated_sprite} {pics spot_green.bmp} {dimensions {2 2}} {lifetime 3}");
    stage.Define("fx_emitter", "{type new_emitter} {emit_fx fx_dot} {num_emissions 4} {emission_frequency 2} "
                               "{max_emitters_to_emit 4} {dimensions {20 0}} {normal {0 0 1}} {lifetime 100000}");
    return true;
  }();
  (void)defined;
  return stage;
}

// The display acquired at the size on the software renderer (device 1002) or the Direct3D back
// end (1000), with the twenty effects made and stepped through the warm-up.
class EffectsScene {
 public:
  EffectsScene(int32_t width, int32_t height, int device) {
    TheStage().Video(width, height, device);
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
  void Count(benchmark::State& state) {
    int n = 0;
    for (CFx* fx = fx_.First(); fx; fx = fx->mNext) ++n;
    state.counters["effects"] = n;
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

void BM_EffectsScene(benchmark::State& state) {
  TheStage();
  scene_bench::RunFrames<EffectsScene>(state, 1002, "the display or an effect was not made");
}
void BM_EffectsDirect3d(benchmark::State& state) {
  TheStage();
  scene_bench::RunFrames<EffectsScene>(state, 1000, "the display or an effect was not made");
}
void BM_EffectsSideBySide(benchmark::State& state) {
  TheStage();
  scene_bench::SideBySide<EffectsScene>(state);
}

BENCHMARK(BM_EffectsScene)->Apply(scene_bench::Sizes);
BENCHMARK(BM_EffectsDirect3d)->Apply(scene_bench::Sizes);
BENCHMARK(BM_EffectsSideBySide)->Apply(scene_bench::Sizes);

}  // namespace

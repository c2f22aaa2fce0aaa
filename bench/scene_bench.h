#pragma once
// What the frame benchmarks of whole scenes share (the effects scene, the arrival scene): the stage
// they stand on for the life of the benchmark program (a working folder with the game archive, the
// interpreter for the property sets, the display's settings and the scene's clock), and the two
// ways a scene is timed: frames of one back end, and the software renderer's frames side by side
// with OSMesa replaying the frame the Direct3D back end sent the platform's 3D device.
//
// A scene is made from (width, height, device: 1002 the software renderer, 1000 the Direct3D back
// end), and has Ready(), Frame() (the next 33 ms drawn; 0 when drawn) and Count(state) (its own
// counters).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "draw_capture.h"
#include "korvan_scene/display.h"
#include "korvan_scene/tick.h"
#include "korvan_shared/prototype.h"
#include "osmesa_batches.h"
#include "platform/device3d.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "shared_kernel/tcl_interp.h"
#include "shared_kernel/varnel.h"

namespace scene_bench {

constexpr uint32_t kFrameMs = 33;
// The scene's clock in milliseconds: the scenes step it, the scene code reads it.
inline uint32_t now_ms = 1000;

inline void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({640, 480})->Args({1024, 768})->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The working folder (named from `prefix`) holding `archive` as varnel0.vrn, the loaded archives,
// the interpreter with the prototype commands, message boxes ignored, no performance counter, the
// scene's clock, and the display's defaults without 2D mode.
class Stage {
 public:
  Stage(const char* prefix, const std::string& archive) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
    if (mkdtemp(pattern.data())) root_ = pattern;
    previous_folder_ = platform::working_directory();
    platform::set_working_directory(root_.c_str());
    std::ofstream(std::filesystem::path(root_) / "varnel0.vrn", std::ios::binary) << archive;
    archives_.LoadArchives();
    varnel = &archives_;
    interp_ = tcl::CreateInterp();
    RegisterPrototypeCommands(interp_);
    platform::set_message_box_note([](const platform::MessageBoxRequest&) {});
    DISPLAY::SetPerformanceCounter([]() -> uint64_t { return 0; }, 1000000);
    SetSceneTickSource([] { return now_ms; });
    Define("display_defaults", "{day_cycle 3.3333333} {allow_2d_mode 0}");
    Define("video_med_set", "{shadows true} {dynamic_lights false} {model_detail false} {brightness 50} "
                            "{viewable_distance 0}");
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
    Eval("kv_add_property_set " + name + " {" + pairs + "}");
  }
  void Eval(const std::string& script) { tcl::Eval(interp_, script.c_str()); }
  // The display's user settings for the size and device, read as the display is acquired.
  void Video(int32_t width, int32_t height, int device) {
    Define("video_user_settings", "{level med} {hardware_on false} {start_in_main_device true} {full_screen_width " +
                                      std::to_string(width) + "} {full_screen_height " + std::to_string(height) +
                                      "} {display_device " + std::to_string(device) + "}");
  }

 private:
  std::string root_, previous_folder_;
  Varnel archives_{true};
  Tcl_Interp* interp_ = nullptr;
};

// Frames of the scene on the device, one an iteration; `unmade` says what failed when the scene
// was not made.
template <class Scene>
void RunFrames(benchmark::State& state, int device, const char* unmade) {
  Scene scene(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), device);
  if (!scene.Ready()) {
    state.SkipWithError(unmade);
    return;
  }
  for (auto _ : state) {
    if (scene.Frame() != 0) {
      state.SkipWithError("a frame failed");
      break;
    }
  }
  scene.Count(state);
}

// A frame of the software renderer, then the triangles the Direct3D back end sent the device for
// the same frame of the same scene drawn again by OSMesa, in turn and timed apart. The two sides
// do not do the same work: ours steps the clock, animates, culls, lights, transforms and draws
// the whole scene, while OSMesa only draws the device's already transformed, lit triangles, in
// the device's batching. The ratio is a bound (ours can only be faster than it says); the
// renderer's own comparison on equal work is bench_software_render_bench's BM_SideBySide.
template <class Scene>
void SideBySide(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
  draw_capture::Capture capture;
  {
    Scene direct3d(width, height, 1000);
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
  Scene software(width, height, 1002);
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

}  // namespace scene_bench

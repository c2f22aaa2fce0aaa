// Frame timing with the adaptive detail factor, and the frame's begin, clear and present.
#include <cmath>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "korvan_scene/display.h"
#include "korvan_scene/display_state.h"
#include "platform/clock.h"

namespace {


// Without an installed counter the platform clock supplies microseconds, so the value is
// meaningful only beside the frequency that SetPerformanceCounter stores with it.
uint64_t ReadCounter(const DisplayState& s) {
  return s.counter ? s.counter() : static_cast<uint64_t>(platform::monotonic_us());
}

// The camera viewport as a rectangle, its area noted.
geDisplayRect ViewportRect(DisplayState& s) {
  int32_t x = 0, y = 0, w = 0, h = 0;
  geGetCameraViewport(s.camera, &x, &y, &w, &h);
  // BeginFrame and ClearFrame refresh this area as a side effect, and GetViewportArea returns what
  // was last noted. A viewport of 640 by 360 gives 230400.
  s.viewport_area = w * h;
  return geDisplayRect{x, y, x + w, y + h};
}

}  // namespace

// Besides timing the frame, this puts it on the screen through geShowCamera, so it belongs after
// EndFrame.
void DISPLAY::UpdateFrameRate() {
  DisplayState& s = DisplayStateOf();
  const uint64_t counter = ReadCounter(s);
  const float f = static_cast<float>(static_cast<uint32_t>(s.frequency));
  // Only the low 32 bits of the interval count. At 1000000 counts a second, 40000 counts give 25
  // frames per second.
  const float d = static_cast<float>(static_cast<uint32_t>(counter - s.last_counter));
  s.frames_per_second = f / d;
  s.last_counter = counter;
  const float fps = s.frames_per_second;
  // The rate is floored first, so anything from 8 up to just under 9 leaves the detail factor
  // alone.
  const double g = std::floor(static_cast<double>(fps)) - 8.0;
  if (g < 0) {
    if (s.detail_factor > 1.0f) {
      s.detail_factor += (fps - 8.0f) * 0.2f;
      // The factor stops at 1: at 5 frames per second a factor of 1.4 would drop by 0.6 to 0.8,
      // and becomes 1.
      if (!(s.detail_factor > 1.0f)) s.detail_factor = 1.0f;
    }
  } else if (g > 0) {
    if (s.detail_factor < 5.0f) {
      s.detail_factor += (fps - 8.0f) * 0.2f;
      if (!(s.detail_factor < 5.0f)) s.detail_factor = 5.0f;
    }
  }
  // A mode or size change is thus visible through DisplayChanged only until the next call here.
  s.display_changed = false;
  s.presented_area = (s.presentation.right - s.presentation.left) * (s.presentation.bottom - s.presentation.top);
  if (s.camera) geShowCamera(s.camera, &s.presentation, 0, nullptr);
}

int32_t DISPLAY::BeginFrame() {
  DisplayState& s = DisplayStateOf();
  if (!s.camera) return 1;
  geResetCameraStatistics(s.camera);
  int32_t r;
  // The viewport rectangle is passed only for software rendering with one of the video memory
  // flags set. ClearFrame splits its cases the same way.
  if (s.hardware_in_use || (!s.scene_in_video_memory && !s.settings.render_to_video_memory)) {
    r = geBeginCameraRendering(s.camera, nullptr, 0, 0);
  } else {
    const geDisplayRect rect = ViewportRect(s);
    r = geBeginCameraRendering(s.camera, &rect, 1, 0);
  }
  if (r == kGeNoError) return 0;
  LogEngineFailure(r);
  return 1;
}

int32_t DISPLAY::ClearFrame() {
  DisplayState& s = DisplayStateOf();
  if (!s.camera) return 1;
  const geDisplayRect rect = ViewportRect(s);
  int32_t r;
  if (s.hardware_in_use)
    r = geClearCamera(s.camera, &rect, 1, 1);
  else
    r = geClearCamera(s.camera, &rect, !s.settings.render_to_video_memory && !s.scene_in_video_memory ? 1 : 0, 1);
  if (r == kGeNoError) return 0;
  LogEngineFailure(r);
  return 1;
}

int32_t DISPLAY::EndFrame() {
  DisplayState& s = DisplayStateOf();
  if (!s.camera) return 1;
  int32_t r = geEndCameraRendering(s.camera);
  if (r == kGeNoError) return 0;
  LogEngineFailure(r);
  return 1;
}

void DISPLAY::SetPerformanceCounter(uint64_t (*counter)(), uint64_t frequency) {
  DisplayState& s = DisplayStateOf();
  s.counter = counter;
  // The fallback clock counts microseconds, so a null counter overrides the frequency given.
  s.frequency = counter ? frequency : 1000000;
  // Read after the counter is replaced, so that the next interval is not measured between two
  // different clocks.
  s.last_counter = ReadCounter(s);
}

float DISPLAY::GetDetailFactor() { return DisplayStateOf().detail_factor; }
// Stored as given; the limits of 1 and 5 are applied only where UpdateFrameRate steps the factor.
void DISPLAY::SetDetailFactor(float factor) { DisplayStateOf().detail_factor = factor; }
float DISPLAY::GetFramesPerSecond() { return DisplayStateOf().frames_per_second; }
int32_t DISPLAY::GetPresentedArea() { return DisplayStateOf().presented_area; }
int32_t DISPLAY::GetViewportArea() { return DisplayStateOf().viewport_area; }
bool DISPLAY::DisplayChanged() { return DisplayStateOf().display_changed; }

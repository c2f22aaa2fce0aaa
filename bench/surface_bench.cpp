// A full-screen 640 x 480 RGB565 frame: clear, blit and present through the null presenter, beside
// a plain memset and memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/presenter.h"
#include "platform/surface.h"
#include "platform/video_device.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Two bytes a pixel in 565: 640 x 480 x 2 = 614,400. The braces make the first factor a size_t, so
// the product is not worked out in int.
constexpr size_t kBytes = size_t{kWidth} * kHeight * 2;

// The device is given the address of the presenter beside it, so a Screen is used where it is made
// and not moved. Members go in reverse order: the two surface references, then the device, then
// the presenter, which so outlives the device that was handed it.
struct Screen {
  Screen() {
    platform::VideoDevice::open(-1, device);
    device->set_presenter(&presenter);
    device->pacer().set_rate(0);  // as fast as the frames come
    platform::SurfaceRequest request;
    request.role = platform::SurfaceRole::Primary;
    device->create_surface(request, primary);
    platform::SurfaceRequest offscreen;
    offscreen.width = kWidth;
    offscreen.height = kHeight;
    device->create_surface(offscreen, render);
  }
  platform::NullPresenter presenter;
  std::unique_ptr<platform::VideoDevice> device;
  std::shared_ptr<platform::Surface> primary;
  std::shared_ptr<platform::Surface> render;
};

void BM_SurfaceClear(benchmark::State& state) {
  Screen s;
  for (auto _ : state) {
    // The two bytes of 0x1234 differ, so this fill cannot be done as a memset of one repeated
    // byte; the plain memset below writes as many bytes, but not the same pattern.
    s.render->fill(nullptr, 0x1234);
    benchmark::DoNotOptimize(s.render->bits());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_SurfaceClear);

void BM_PlainMemset(benchmark::State& state) {
  // The vector is zeroed as it is made, so its memory has been written once before the timing
  // starts.
  std::vector<uint8_t> frame(kBytes);
  for (auto _ : state) {
    std::memset(frame.data(), 0x34, frame.size());
    // Nothing else reads the frame, so without this the compiler could drop the memset.
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_PlainMemset);

// The blit to the primary presents it: this is the whole show of one frame.
void BM_SurfaceBlitAndPresent(benchmark::State& state) {
  Screen s;
  for (auto _ : state) {
    s.primary->blit(nullptr, *s.render, nullptr);
    benchmark::DoNotOptimize(s.primary->bits());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
  // A total for the whole run, not divided by the iterations; it starts afresh because each call
  // makes its own Screen and presenter.
  state.counters["frames"] = static_cast<double>(s.presenter.frames());
}
BENCHMARK(BM_SurfaceBlitAndPresent);

void BM_PlainMemcpy(benchmark::State& state) {
  std::vector<uint8_t> from(kBytes, 1), to(kBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_PlainMemcpy);

// Clear, blit and present: one frame of the display's own work.
void BM_SurfaceFrame(benchmark::State& state) {
  Screen s;
  for (auto _ : state) {
    s.render->fill(nullptr, 0);
    s.primary->blit(nullptr, *s.render, nullptr);
    benchmark::DoNotOptimize(s.primary->bits());
  }
  // Each byte of the frame counts twice, once cleared and once copied: 1,228,800 bytes an
  // iteration, as in the plain pair below.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes * 2));
}
BENCHMARK(BM_SurfaceFrame);

void BM_PlainMemsetAndMemcpy(benchmark::State& state) {
  std::vector<uint8_t> render(kBytes), primary(kBytes);
  for (auto _ : state) {
    std::memset(render.data(), 0, render.size());
    std::memcpy(primary.data(), render.data(), primary.size());
    benchmark::DoNotOptimize(primary.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes * 2));
}
BENCHMARK(BM_PlainMemsetAndMemcpy);

}  // namespace

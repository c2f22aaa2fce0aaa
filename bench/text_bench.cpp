// Text through the draw port: 10,000 short runs (labels of a list, values of a panel) drawn with
// the 12-point sans font onto a 640 by 480 screen pixel map, deferred in batches as the widgets
// draw them and one at a time; reports glyphs per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "gui/font.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "platform/surface.h"

namespace {

constexpr int kRuns = 10000;
const char* const kTexts[] = {"Transium", "1,250 VD", "Nerve Center", "Silo 3", "Rover", "Ziridor", "MDN", "42%"};

void DrawRuns(benchmark::State& state, bool deferred) {
  auto screen = std::make_shared<platform::Surface>(640, 480, platform::kRgb565);
  CRendererPixelMap map;
  map.SetDDSurface(screen.get());
  CRendererDrawPort port(&map, RECT{0, 0, 640, 480});
  FONT font("Arial", 12, kFontKindGdi);
  port.SetFont(&font);
  port.SetForeColor(0xFFFFFF);
  port.SetTransferMode(kTransferKeyed);
  int64_t glyphs = 0;
  for (auto _ : state) {
    if (deferred) port.BeginDeferred();
    for (int i = 0; i < kRuns; ++i) {
      const char* text = kTexts[i % 8];
      port.MoveTo((i * 37) % 560, 12 + (i * 13) % 460);
      port.DrawString(text, static_cast<int32_t>(std::strlen(text)));
      glyphs += static_cast<int64_t>(std::strlen(text));
    }
    if (deferred) port.EndDeferred();
  }
  state.counters["glyphs"] = benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kIsRate);
}

void BM_TextRunsDeferred(benchmark::State& state) { DrawRuns(state, true); }
void BM_TextRunsAtOnce(benchmark::State& state) { DrawRuns(state, false); }

}  // namespace

BENCHMARK(BM_TextRunsDeferred)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextRunsAtOnce)->Unit(benchmark::kMillisecond);

// The pointer router over a widget tree of 1,000 widgets: 100,000 pointer events sweep the
// screen, with a click every 50 events, so hit tests, hover changes and button routing all run.
#include <benchmark/benchmark.h>

#include <vector>

#include "gui/container_widget.h"
#include "gui/event_routing.h"
#include "gui/window.h"

namespace {

// A window with 9 clip columns of 10 rows of 10 leaves: 1 + 9 + 90 + 900 = 1,000 widgets.
WINDOW* BuildTree() {
  auto* window = new WINDOW(nullptr, RECT{0, 0, 640, 480}, nullptr, 0);
  for (int c = 0; c < 9; ++c) {
    auto* column = new CLIP_CONTAINER(window, RECT{c * 71, 0, 71, 480}, nullptr, 0);
    for (int r = 0; r < 10; ++r) {
      auto* row = new CONTAINER_WIDGET(column, RECT{0, r * 48, 71, 48}, nullptr, 0);
      for (int l = 0; l < 10; ++l) new WIDGET(row, RECT{l * 7, 4, 6, 40}, nullptr, 0);
    }
  }
  window->SetVisible(true, false);
  return window;
}

void BM_RoutePointerEvents(benchmark::State& state) {
  WINDOW* window = BuildTree();
  const int events = static_cast<int>(state.range(0));
  std::vector<POINT> path;
  path.reserve(events);
  for (int i = 0; i < events; ++i) path.push_back(POINT{(i * 7) % 640, (i * 13 / 640 * 5 + i) % 480});
  for (auto _ : state) {
    for (int i = 0; i < events; ++i) {
      const int phase = i % 50;
      GuiRoutePointerEvent(path[i], phase == 0 ? 1 : 0, 0);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * events);
  delete window;
}
BENCHMARK(BM_RoutePointerEvents)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

// Parsing speed of the HTML engine over real pages that Debian ships (freetype2-doc and
// exim4-doc-html, installed by scripts/setup): the bytes per second of whole parses, tree built,
// resources and controls registered, tree freed by the next parse. Beside each, libxml2's HTML
// parser builds its tree from the same bytes (htmlReadMemory, document freed each time).
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "htmlengine/fixed_host.h"
#include "htmlengine/html_view.h"
#include "shared_imagereader/stream.h"
#include "side_by_side.h"
#include "support/html_corpus.h"

namespace {

const std::vector<std::string>& Corpus() {
  static const std::vector<std::string> pages = [] {
    std::vector<std::string> texts;
    for (const auto& path : html_corpus::Pages()) texts.push_back(html_corpus::Read(path));
    return texts;
  }();
  return pages;
}

// Every page of the corpus through `parse` on each iteration.
template <class Parse>
void ParseCorpusWith(benchmark::State& state, Parse parse) {
  const std::vector<std::string>& pages = Corpus();
  if (pages.empty()) {
    state.SkipWithError("no HTML corpus: run scripts/setup");
    return;
  }
  int64_t bytes = 0;
  for (const std::string& page : pages) bytes += static_cast<int64_t>(page.size());
  for (auto _ : state)
    for (const std::string& page : pages) parse(page);
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["pages"] = static_cast<double>(pages.size());
}

constexpr int kLibxml2Options = HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;

// libxml2's tree of one page, freed at once.
void Libxml2Parse(const std::string& page) {
  htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, nullptr, kLibxml2Options);
  benchmark::DoNotOptimize(doc);
  xmlFreeDoc(doc);
}

void BM_ParseCorpus(benchmark::State& state) {
  HTML_VIEW view;
  ParseCorpusWith(state, [&view](const std::string& page) {
    CStreamMemory stream(page.data(), static_cast<int32_t>(page.size()));
    benchmark::DoNotOptimize(view.Parse(&stream));
  });
}
BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond);

void BM_ParseCorpusLibxml2(benchmark::State& state) { ParseCorpusWith(state, Libxml2Parse); }
BENCHMARK(BM_ParseCorpusLibxml2)->Unit(benchmark::kMillisecond);

// The whole corpus parsed by the engine, then the whole corpus by libxml2, timed apart: "ratio" is
// libxml2's time over the engine's (above 1 the engine is faster). The comparison is fair: each side parses the same pages, in the same
// order, as a whole run of its own (so each keeps its own caches and allocator state warm, as it
// does when it parses alone: interleaving page by page made libxml2 about 1.7x slower than its
// own separate time), builds its whole tree and frees it, on one thread, both optimised.
void BM_ParseCorpusSideBySide(benchmark::State& state) {
  const std::vector<std::string>& pages = Corpus();
  if (pages.empty()) {
    state.SkipWithError("no HTML corpus: run scripts/setup");
    return;
  }
  HTML_VIEW view;
  side_by_side::Time(
      state,
      [&] {
        for (const std::string& page : pages) {
          CStreamMemory stream(page.data(), static_cast<int32_t>(page.size()));
          benchmark::DoNotOptimize(view.Parse(&stream));
        }
      },
      [&] {
        for (const std::string& page : pages) Libxml2Parse(page);
      },
      "engine_ms", "libxml2_ms");
}
BENCHMARK(BM_ParseCorpusSideBySide)->Unit(benchmark::kMillisecond)->UseRealTime();

// One preformatted block of many short lines: the block's text grows by small appends, so a
// text that grew by a fixed step each time would be copied over and over.
std::string LongBlock(int lines) {
  std::string page = "<html><body><pre>";
  for (int i = 0; i < lines; ++i) page += "line " + std::to_string(i) + " of the block\n";
  page += "</pre></body></html>";
  return page;
}

// Layout at 800 pixels and a whole render of every corpus page, parsed once beforehand, with the
// fixed-width metrics of the tests and a host that draws nothing: the engine's own work only.
// BM_ParseCorpus and BM_ParseCorpusLibxml2 of the same run give the scale.
void BM_LayoutRenderCorpus(benchmark::State& state) {
  const std::vector<std::string>& pages = Corpus();
  if (pages.empty()) {
    state.SkipWithError("no HTML corpus: run scripts/setup");
    return;
  }
  std::vector<std::unique_ptr<html_test::FixedHost>> hosts;
  for (const std::string& page : pages) {
    auto host = std::make_unique<html_test::FixedHost>();
    CStreamMemory stream(page.data(), static_cast<int32_t>(page.size()));
    host->Parse(&stream);
    hosts.push_back(std::move(host));
  }
  int64_t rendered = 0;
  for (auto _ : state) {
    for (auto& host : hosts) {
      host->fonts.clear();
      if (!host->Lay(800, 8, 8, 8, 8)) continue;
      rendered += host->Render(0, 0, HTML_RECT{0, 0, 800, host->page_height}, HTML_VIEW::kRenderAll);
    }
  }
  state.counters["pages"] = static_cast<double>(pages.size());
  state.counters["rendered"] = static_cast<double>(rendered) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_LayoutRenderCorpus)->Unit(benchmark::kMillisecond);

void BM_ParseLongBlock(benchmark::State& state) {
  const std::string page = LongBlock(static_cast<int>(state.range(0)));
  HTML_VIEW view;
  for (auto _ : state) {
    CStreamMemory stream(page.data(), static_cast<int32_t>(page.size()));
    benchmark::DoNotOptimize(view.Parse(&stream));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseLongBlock)->RangeMultiplier(4)->Range(1024, 65536)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ParseLongBlockLibxml2(benchmark::State& state) {
  const std::string page = LongBlock(static_cast<int>(state.range(0)));
  for (auto _ : state) Libxml2Parse(page);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseLongBlockLibxml2)->RangeMultiplier(4)->Range(1024, 65536)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

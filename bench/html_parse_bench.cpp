// Parsing speed of the HTML engine over real pages that Debian ships (freetype2-doc and
// exim4-doc-html, installed by scripts/setup): the bytes per second of whole parses, tree built,
// resources and controls registered, tree freed by the next parse.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "htmlengine/html_view.h"
#include "shared_imagereader/stream.h"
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

void BM_ParseCorpus(benchmark::State& state) {
  const std::vector<std::string>& pages = Corpus();
  if (pages.empty()) {
    state.SkipWithError("no HTML corpus: run scripts/setup");
    return;
  }
  int64_t bytes = 0;
  for (const std::string& page : pages) bytes += static_cast<int64_t>(page.size());
  HTML_VIEW view;
  for (auto _ : state) {
    for (const std::string& page : pages) {
      CStreamMemory stream(page.data(), static_cast<int32_t>(page.size()));
      benchmark::DoNotOptimize(view.Parse(&stream));
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["pages"] = static_cast<double>(pages.size());
}
BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond);

}  // namespace

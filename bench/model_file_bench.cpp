// Reading a model of about 1 MB (ten meshes of a thousand textured quads with corner
// coordinates) from a real file through the engine's default file callbacks.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ge_object.h"
#include "engine/ge_object_file.h"
#include "tools/model_file_writer.h"

namespace {

void BM_ReadModelFile(benchmark::State& state) {
  geInitialize(nullptr);
  const model_file::Bytes model = model_file::StripModel(10, 1000);
  const std::string path = "/tmp/korvan_bench_model_" + std::to_string(::getpid()) + ".msh";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(model.data(), 1, model.size(), file) != model.size()) {
    state.SkipWithError("cannot write the model file");
    if (file) std::fclose(file);
    geTerminate();
    return;
  }
  std::fclose(file);
  for (auto _ : state) {
    geObject* object = nullptr;
    if (geReadAssetFile(&object, path.c_str()) != kGeNoError) {
      state.SkipWithError("the model did not read");
      break;
    }
    benchmark::DoNotOptimize(object->meshCount);
    geDestroyObject(object);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(model.size()));
  state.counters["model_bytes"] = static_cast<double>(model.size());
  std::remove(path.c_str());
  geTerminate();
}
BENCHMARK(BM_ReadModelFile)->Unit(benchmark::kMillisecond);

}  // namespace

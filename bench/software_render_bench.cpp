// The software renderer, and the Direct3D back end on the platform's 3D device, drawing the fixture
// scene (textured cube, terrain patch, two sprites) and a heavy scene (the same with stacked
// terrain and a field of cubes: thousands of textured, lit triangles overlapping in depth) in
// 16-bit 565 on one core, at 640 x 480, 1024 x 768 and 1920 x 1080: wall time per frame, triangles and pixels drawn. For a side-by-side figure the same triangles (those
// the visibility pass kept, with the same textures, lit colours and camera) are drawn through
// OSMesa's software GL (llvmpipe held to one thread, LP_NUM_THREADS=0) into a 565 buffer, and
// BM_SideBySide draws a frame of each in turn and reports the ratio (OSMesa's time over the
// software renderer's: above 1 the software renderer is faster); BM_Direct3dSideBySide does the
// same for the Direct3D back end.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "engine/ge_engine.h"
#include "engine/ge_mesh.h"
#include "engine/ge_software_parts.h"
#include "engine/ge_visibility.h"
#include "osmesa_batches.h"
#include "software_scene.h"

namespace {

void Counters(benchmark::State& state, const geRenderStats& stats, int64_t frames) {
  if (frames == 0) return;
  state.counters["triangles"] = static_cast<double>(stats.word[12].i) / static_cast<double>(frames);
  state.counters["pixels"] = static_cast<double>(stats.word[14].i) / static_cast<double>(frames);
}

// Builds the scene (width, height, heavy from the arguments) for the back end and draws it once
// per iteration.
void RunScene(benchmark::State& state, int32_t type, int32_t mode2d) {
  const auto width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
  geInitialize(nullptr);
  {
    auto scene = std::make_unique<software_scene::Scene>();
    if (scene->Build(width, height, type, mode2d, state.range(2) != 0) != kGeNoError) {
      state.SkipWithError(("the scene did not build: " + scene->error).c_str());
    } else {
      scene->Render();
      scene->ResetStatistics();
      int64_t frames = 0;
      for (auto _ : state) {
        if (scene->Render() != kGeNoError) {
          state.SkipWithError("a frame failed");
          break;
        }
        ++frames;
        benchmark::DoNotOptimize(scene->pixels.data());
      }
      Counters(state, scene->Statistics(), frames);
    }
  }
  geTerminate();
}

void BM_SoftwareScene(benchmark::State& state) { RunScene(state, kGeSoftwareRenderer, 1); }

// The same scene through the Direct3D back end on the platform's 3D device, in 2D mode (the
// engine transforms and clips) and in 3D mode (the device does).
void BM_Direct3dScene2d(benchmark::State& state) { RunScene(state, kGeDirect3dRenderer, 1); }
void BM_Direct3dScene3d(benchmark::State& state) { RunScene(state, kGeDirect3dRenderer, 0); }

// The triangles the software renderer drew in the scene's last frame, in world space, drawn
// through an OSMesa context into a 565 frame of the scene's size. The comparison is fair: the
// same triangles with the same texels, colours, camera and depth test, in a 565 frame of the same
// size, on one thread (llvmpipe held to one), both optimised; and in the same batching as the
// software renderer draws: one texture uploaded once per texture of ours, and one draw call per
// texture holding that texture's triangles in the order they were drawn (a call per polygon,
// each with a texture of its own, measured GL's per-call cost instead of its drawing).
class GlScene {
 public:
  GlScene(software_scene::Scene& scene, int32_t width, int32_t height) : gl_(width, height) {
    if (!gl_.Ready()) return;
    const uint32_t stamp = geGetFrameStamp();
    for (geObject* object : scene.Objects()) {
      std::vector<geMesh*> meshes(static_cast<size_t>(object->meshCount));
      geGetObjectMeshList(object, meshes.data());
      for (geMesh* mesh : meshes) {
        float m[16];
        geGetMeshRenderMatrix(mesh, object, scene.Camera(), m);
        auto* part = static_cast<geSoftwareMesh*>(mesh->rendererParts[1]);
        for (int32_t p = 0; p < mesh->polygonCount; ++p) {
          gePolygon* polygon = mesh->polygons[p];
          if (polygon->frameStamp != stamp) continue;
          geSoftwareTexture* texture = nullptr;
          if (part && polygon->material >= 0 && static_cast<size_t>(polygon->material) < part->materials.size() &&
              part->materials[static_cast<size_t>(polygon->material)])
            texture = part->materials[static_cast<size_t>(polygon->material)]->texture;
          if (texture && !texture->texels) texture = nullptr;
          auto [found, added] = batch_of_.try_emplace(texture, gl_.batches.size());
          if (added) {
            gl_.batches.emplace_back();
            if (texture) {
              gl_.batches.back().texture = osmesa_batches::UploadTexels(texture->texels, texture->width, texture->height);
              gl_.textures.push_back(gl_.batches.back().texture);
            }
          }
          osmesa_batches::GlBatch& batch = gl_.batches[found->second];
          for (int32_t k = 1; k + 1 < polygon->cornerCount; ++k) {
            for (int32_t corner : {0, k, k + 1}) {
              const geVertex& v = mesh->vertices[polygon->indices[corner]];
              batch.xyz.insert(batch.xyz.end(), {v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12],
                                                 v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13],
                                                 v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14]});
              const geUV* uv = polygon->cornerUVs ? polygon->cornerUVs[corner] : nullptr;
              batch.uv.insert(batch.uv.end(), {uv ? uv->u : v.u, uv ? uv->v : v.v});
              batch.rgba.insert(batch.rgba.end(), {static_cast<uint8_t>(v.colour >> 16),
                                                   static_cast<uint8_t>(v.colour >> 8),
                                                   static_cast<uint8_t>(v.colour), 255});
            }
            ++triangles_;
          }
        }
      }
    }
    osmesa_batches::SetUpView(scene.Camera(), width, height);
  }

  bool Ready() const { return gl_.Ready(); }
  int64_t Triangles() const { return triangles_; }
  void Render() { gl_.Render(); }

 private:
  osmesa_batches::GlFrame gl_;
  std::map<const geSoftwareTexture*, size_t> batch_of_;
  int64_t triangles_ = 0;
};

// Builds the benchmark's scene (width, height, heavy from its arguments), draws it once and hands
// it to `run` with OSMesa set up on the triangles of that frame.
template <class Run>
void WithBothScenes(benchmark::State& state, Run run) {
  const auto width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
  geInitialize(nullptr);
  {
    auto scene = std::make_unique<software_scene::Scene>();
    if (scene->Build(width, height, kGeSoftwareRenderer, 1, state.range(2) != 0) != kGeNoError ||
        scene->Render() != kGeNoError) {
      state.SkipWithError("the scene did not build");
    } else {
      GlScene gl(*scene, width, height);
      if (!gl.Ready()) {
        state.SkipWithError("no OSMesa context");
      } else {
        run(*scene, gl);
        state.counters["triangles"] = static_cast<double>(gl.Triangles());
      }
    }
  }
  geTerminate();
}

void BM_OsMesaScene(benchmark::State& state) {
  WithBothScenes(state, [&state](software_scene::Scene&, GlScene& gl) {
    for (auto _ : state) gl.Render();
  });
}

// A frame of each in turn, timed apart: the two see the same load of a shared machine.
void BM_SideBySide(benchmark::State& state) {
  WithBothScenes(state, [&state](software_scene::Scene& scene, GlScene& gl) {
    osmesa_batches::TimeSideBySide(
        state,
        [&scene] {
          scene.Render();
          benchmark::DoNotOptimize(scene.pixels.data());
        },
        [&gl] { gl.Render(); });
  });
}

// The same comparison for the Direct3D back end on the platform's 3D device (in 2D mode): OSMesa
// draws the triangles of the software renderer's frame, then the Direct3D scene is built in a
// fresh engine and drawn beside it; "ratio" above 1 means the Direct3D back end is faster.
void BM_Direct3dSideBySide(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
  std::unique_ptr<GlScene> gl;
  geInitialize(nullptr);
  {
    auto scene = std::make_unique<software_scene::Scene>();
    if (scene->Build(width, height, kGeSoftwareRenderer, 1, state.range(2) != 0) == kGeNoError &&
        scene->Render() == kGeNoError)
      gl = std::make_unique<GlScene>(*scene, width, height);
  }
  geTerminate();
  if (!gl || !gl->Ready()) {
    state.SkipWithError("the software scene or the OSMesa context was not made");
    return;
  }
  geInitialize(nullptr);
  {
    auto scene = std::make_unique<software_scene::Scene>();
    if (scene->Build(width, height, kGeDirect3dRenderer, 1, state.range(2) != 0) != kGeNoError ||
        scene->Render() != kGeNoError) {
      state.SkipWithError("the Direct3D scene did not build");
    } else {
      osmesa_batches::TimeSideBySide(
          state,
          [&scene] {
            scene->Render();
            benchmark::DoNotOptimize(scene->pixels.data());
          },
          [&gl] { gl->Render(); }, "direct3d_ms");
      state.counters["triangles"] = static_cast<double>(gl->Triangles());
    }
  }
  geTerminate();
}

// Width, height, heavy scene.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t heavy : {0, 1}) b->Args({640, 480, heavy})->Args({1024, 768, heavy})->Args({1920, 1080, heavy});
  b->ArgNames({"w", "h", "heavy"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_SoftwareScene)->Apply(Sizes);
BENCHMARK(BM_Direct3dScene2d)->Apply(Sizes);
BENCHMARK(BM_Direct3dScene3d)->Apply(Sizes);
BENCHMARK(BM_OsMesaScene)->Apply(Sizes);
BENCHMARK(BM_SideBySide)->Apply(Sizes);
BENCHMARK(BM_Direct3dSideBySide)->Apply(Sizes);

}  // namespace

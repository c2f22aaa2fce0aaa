// The software renderer drawing the fixture scene (textured cube, terrain patch, two sprites) in
// 16-bit 565 on one core, at 640 x 480 and 1024 x 768: time per frame, triangles and pixels drawn.
// For a side-by-side figure the same triangles (those the visibility pass kept, with the same
// textures, lit colours and camera) are drawn through OSMesa's software GL into a 565 buffer, and
// the whole scene through the Direct3D back end on the platform's 3D device (2D and 3D mode).
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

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

// Builds the scene for the back end and draws it once per iteration.
void RunScene(benchmark::State& state, int32_t type, int32_t mode2d) {
  const auto width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
  geInitialize(nullptr);
  {
    auto scene = std::make_unique<software_scene::Scene>();
    if (scene->Build(width, height, type, mode2d) != kGeNoError) {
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
BENCHMARK(BM_SoftwareScene)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMillisecond);

// The same scene through the Direct3D back end; the third argument is the 2D mode.
void BM_Direct3dScene(benchmark::State& state) {
  RunScene(state, kGeDirect3dRenderer, static_cast<int32_t>(state.range(2)));
}
BENCHMARK(BM_Direct3dScene)
    ->Args({640, 480, 1})
    ->Args({1024, 768, 1})
    ->Args({640, 480, 0})
    ->Args({1024, 768, 0})
    ->Unit(benchmark::kMillisecond);

void BM_OsMesaScene(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
  geInitialize(nullptr);
  {
    auto scene = std::make_unique<software_scene::Scene>();
    OSMesaContext gl = nullptr;
    std::vector<uint16_t> frame(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (scene->Build(width, height) != kGeNoError || scene->Render() != kGeNoError) {
      state.SkipWithError("the scene did not build");
    } else if (!(gl = OSMesaCreateContextExt(OSMESA_RGB_565, 24, 0, 0, nullptr)) ||
               !OSMesaMakeCurrent(gl, frame.data(), GL_UNSIGNED_SHORT_5_6_5, width, height)) {
      state.SkipWithError("no OSMesa context");
    } else {
      // The triangles the software renderer drew in its last frame, in world space.
      std::vector<osmesa_batches::GlBatch> batches;
      int64_t triangles = 0;
      const uint32_t stamp = geGetFrameStamp();
      for (geObject* object : scene->Objects()) {
        std::vector<geMesh*> meshes(static_cast<size_t>(object->meshCount));
        geGetObjectMeshList(object, meshes.data());
        for (geMesh* mesh : meshes) {
          float m[16];
          geGetMeshRenderMatrix(mesh, object, scene->Camera(), m);
          auto* part = static_cast<geSoftwareMesh*>(mesh->rendererParts[1]);
          for (int32_t p = 0; p < mesh->polygonCount; ++p) {
            gePolygon* polygon = mesh->polygons[p];
            if (polygon->frameStamp != stamp) continue;
            geSoftwareTexture* texture = nullptr;
            if (part && polygon->material >= 0 && static_cast<size_t>(polygon->material) < part->materials.size() &&
                part->materials[static_cast<size_t>(polygon->material)])
              texture = part->materials[static_cast<size_t>(polygon->material)]->texture;
            batches.emplace_back();
            osmesa_batches::GlBatch& batch = batches.back();
            if (texture && texture->texels)
              batch.texture = osmesa_batches::UploadTexels(texture->texels, texture->width, texture->height);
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
              ++triangles;
            }
          }
        }
      }
      osmesa_batches::SetUpView(scene->Camera(), width, height);
      for (auto _ : state) {
        osmesa_batches::DrawFrame(batches);
        benchmark::DoNotOptimize(frame.data());
      }
      state.counters["triangles"] = static_cast<double>(triangles);
      for (osmesa_batches::GlBatch& batch : batches)
        if (batch.texture) glDeleteTextures(1, &batch.texture);
    }
    if (gl) OSMesaDestroyContext(gl);
  }
  geTerminate();
}
BENCHMARK(BM_OsMesaScene)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMillisecond);

}  // namespace

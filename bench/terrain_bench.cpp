// The terrain fixture (8 by 8 cells, two textures, one sun) at 640 x 480: tessellation of every
// cell in view at its distance levels, and whole frames drawn by the software renderer in 16-bit
// 565 on one core. For a side-by-side figure the same triangles (the same tessellation, texture
// coordinates and lit colours, the same camera) are drawn through OSMesa's software GL.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/ge_engine.h"
#include "engine/ge_software_parts.h"
#include "engine/ge_texture_table.h"
#include "terrain_scene.h"

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

// Calls `draw` with each cell in the camera's view and its four edge levels, as the terrain does.
template <typename Draw>
void ForCellsInView(geCamera* camera, const geTerrain* terrain, Draw draw) {
  float planes[24];
  geVector eye{};
  geGetCameraFrustumPlanes(camera, planes);
  geGetCameraPosition(camera, &eye);
  const float size = terrain->cellSize;
  const float originX = -static_cast<float>(terrain->columns) * size / 2.0f;
  const float originY = -static_cast<float>(terrain->rows) * size / 2.0f;
  for (int32_t r = 0; r < terrain->rows; ++r)
    for (int32_t c = 0; c < terrain->columns; ++c) {
      const geTerrainPatch& patch = terrain->patches[r * terrain->columns + c];
      const float x0 = originX + static_cast<float>(c) * size, x1 = x0 + size;
      const float y0 = originY + static_cast<float>(r) * size, y1 = y0 + size;
      bool culled = false;
      for (int p = 0; p < 6 && !culled; ++p) {
        bool outside = true;
        for (int k = 0; k < 8 && outside; ++k)
          outside = planes[4 * p] * (k & 1 ? x1 : x0) + planes[4 * p + 1] * (k & 2 ? y1 : y0) +
                        planes[4 * p + 2] * (k & 4 ? patch.high : patch.low) >=
                    planes[4 * p + 3];
        culled = outside;
      }
      if (culled) continue;
      const float mx = (x0 + x1) / 2.0f, my = (y0 + y1) / 2.0f;
      const float mid[4][2] = {{mx, y1}, {x1, my}, {mx, y0}, {x0, my}};
      int32_t levels[4];
      for (int e = 0; e < 4; ++e)
        levels[e] = geTerrainEdgeLevel(terrain, std::hypot(mid[e][0] - eye.x, mid[e][1] - eye.y));
      draw(r, c, levels);
    }
}

void BM_TerrainTessellation(benchmark::State& state) {
  geInitialize(nullptr);
  {
    auto scene = std::make_unique<terrain_scene::Scene>();
    if (scene->Build(kWidth, kHeight) != kGeNoError) {
      state.SkipWithError(("the terrain did not build: " + scene->error).c_str());
    } else {
      auto mesh = std::make_unique<geTerrainMesh>();
      const geLight* lights[1] = {scene->Sun()};
      int64_t vertices = 0, frames = 0;
      for (auto _ : state) {
        ForCellsInView(scene->Camera(), scene->terrain, [&](int32_t r, int32_t c, const int32_t* levels) {
          geTessellateTerrainPatch(scene->terrain, r, c, levels, lights, 1, mesh.get());
          vertices += mesh->rows * mesh->columns;
          benchmark::DoNotOptimize(mesh->vertex);
        });
        ++frames;
      }
      if (frames) state.counters["vertices"] = static_cast<double>(vertices) / static_cast<double>(frames);
    }
  }
  geTerminate();
}
BENCHMARK(BM_TerrainTessellation)->Unit(benchmark::kMicrosecond);

void BM_TerrainFrame(benchmark::State& state) {
  geInitialize(nullptr);
  {
    auto scene = std::make_unique<terrain_scene::Scene>();
    if (scene->Build(kWidth, kHeight) != kGeNoError) {
      state.SkipWithError(("the terrain did not build: " + scene->error).c_str());
    } else {
      for (auto _ : state) {
        if (scene->Render() != kGeNoError) {
          state.SkipWithError("a frame failed");
          break;
        }
        benchmark::DoNotOptimize(scene->pixels.data());
      }
      geRenderStats stats{};
      geGetCameraStatistics(scene->Camera(), &stats);
      state.counters["cells"] = stats.word[5].i;
    }
  }
  geTerminate();
}
BENCHMARK(BM_TerrainFrame)->Unit(benchmark::kMillisecond);

struct GlBatch {
  std::vector<float> xyz, uv;
  std::vector<uint8_t> rgba;
  GLuint texture = 0;
};

GLuint UploadTexture(geTexture* texture) {
  auto* part = texture ? static_cast<geSoftwareTexture*>(texture->rendererParts[1]) : nullptr;
  if (!part || !part->texels) return 0;
  std::vector<uint8_t> rgb;
  for (int32_t i = 0; i < part->width * part->height; ++i) {
    const uint16_t t = part->texels[i];
    rgb.insert(rgb.end(), {static_cast<uint8_t>((t >> 11) << 3), static_cast<uint8_t>(((t >> 5) & 63) << 2),
                           static_cast<uint8_t>((t & 31) << 3)});
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, part->width, part->height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return name;
}

void BM_OsMesaTerrain(benchmark::State& state) {
  geInitialize(nullptr);
  {
    auto scene = std::make_unique<terrain_scene::Scene>();
    OSMesaContext gl = nullptr;
    std::vector<uint16_t> frame(static_cast<size_t>(kWidth) * static_cast<size_t>(kHeight));
    if (scene->Build(kWidth, kHeight) != kGeNoError || scene->Render() != kGeNoError) {
      state.SkipWithError("the terrain did not build");
    } else if (!(gl = OSMesaCreateContextExt(OSMESA_RGB_565, 24, 0, 0, nullptr)) ||
               !OSMesaMakeCurrent(gl, frame.data(), GL_UNSIGNED_SHORT_5_6_5, kWidth, kHeight)) {
      state.SkipWithError("no OSMesa context");
    } else {
      // One batch per cell, made from the terrain's own tessellation.
      std::vector<GlBatch> batches;
      int64_t triangles = 0;
      auto mesh = std::make_unique<geTerrainMesh>();
      const geLight* lights[1] = {scene->Sun()};
      std::vector<std::pair<geTexture*, GLuint>> textures;
      ForCellsInView(scene->Camera(), scene->terrain, [&](int32_t r, int32_t c, const int32_t* levels) {
        geTessellateTerrainPatch(scene->terrain, r, c, levels, lights, 1, mesh.get());
        const geTerrainTile& tile = scene->terrain->tiles[scene->terrain->patches[r * scene->terrain->columns + c].tile];
        geTexture* texture = tile.material ? tile.material->texture : nullptr;
        batches.emplace_back();
        GlBatch& batch = batches.back();
        for (const auto& [known, name] : textures)
          if (known == texture) batch.texture = name;
        if (!batch.texture) {
          batch.texture = UploadTexture(texture);
          textures.emplace_back(texture, batch.texture);
        }
        for (int32_t i = 0; i + 1 < mesh->rows; ++i)
          for (int32_t j = 0; j + 1 < mesh->columns; ++j) {
            const int32_t a = i * mesh->columns + j, b = a + mesh->columns;
            for (int32_t k : {a, a + 1, b + 1, a, b + 1, b}) {
              const geTerrainVertex& v = mesh->vertex[k];
              batch.xyz.insert(batch.xyz.end(), {v.x, v.y, v.z});
              batch.uv.insert(batch.uv.end(), {v.u, v.v});
              batch.rgba.insert(batch.rgba.end(), {static_cast<uint8_t>(v.colour >> 16),
                                                   static_cast<uint8_t>(v.colour >> 8), static_cast<uint8_t>(v.colour),
                                                   255});
            }
            triangles += 2;
          }
      });
      // The camera's view and projection, with depth mapped from 0..w to GL's -w..w.
      const geMatrix* viewProjection = nullptr;
      geGetCameraViewProjectionMatrix(scene->Camera(), &viewProjection);
      const geMatrix depth{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1}};
      geMatrix projection;
      geMultiplyMatrices(viewProjection, &depth, &projection);
      glViewport(0, 0, kWidth, kHeight);
      glMatrixMode(GL_PROJECTION);
      glLoadMatrixf(projection.m);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      glEnable(GL_DEPTH_TEST);
      glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glClearColor(0.25f, 0.4f, 0.6f, 1);
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glEnableClientState(GL_COLOR_ARRAY);
      for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const GlBatch& batch : batches) {
          if (batch.texture) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, batch.texture);
          } else {
            glDisable(GL_TEXTURE_2D);
          }
          glVertexPointer(3, GL_FLOAT, 0, batch.xyz.data());
          glTexCoordPointer(2, GL_FLOAT, 0, batch.uv.data());
          glColorPointer(4, GL_UNSIGNED_BYTE, 0, batch.rgba.data());
          glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.xyz.size() / 3));
        }
        glFinish();
        benchmark::DoNotOptimize(frame.data());
      }
      state.counters["triangles"] = static_cast<double>(triangles);
      for (const auto& [texture, name] : textures)
        if (name) glDeleteTextures(1, &name);
    }
    if (gl) OSMesaDestroyContext(gl);
  }
  geTerminate();
}
BENCHMARK(BM_OsMesaTerrain)->Unit(benchmark::kMillisecond);

}  // namespace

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
#include "osmesa_batches.h"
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
  // The terrain is centred on the world's origin: with 8 columns the first cell starts at -4 cell
  // sizes and the last ends at +4.
  const float originX = -static_cast<float>(terrain->columns) * size / 2.0f;
  const float originY = -static_cast<float>(terrain->rows) * size / 2.0f;
  for (int32_t r = 0; r < terrain->rows; ++r)
    for (int32_t c = 0; c < terrain->columns; ++c) {
      // Patches are stored row by row: with 8 columns, row 2, column 3 is patch 2 * 8 + 3 = 19.
      const geTerrainPatch& patch = terrain->patches[r * terrain->columns + c];
      const float x0 = originX + static_cast<float>(c) * size, x1 = x0 + size;
      const float y0 = originY + static_cast<float>(r) * size, y1 = y0 + size;
      bool culled = false;
      // A cell is dropped when all eight corners of its box lie on or beyond one and the same
      // plane; a point is inside while its dot product with the plane's normal is below the fourth
      // value. The bits of k pick the corner: k = 5 is x1, y0, high. One corner inside ends the
      // test of that plane. A box outside the view but not wholly beyond a single plane is still
      // drawn.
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
      // Edge order is high y, high x, low y, low x, and the levels passed to the tessellation keep
      // it. Neighbours measure their shared edge at the same midpoint (edge 1 of a cell is edge 3
      // of the next column's), so both come to the same level there. The distance is taken in x
      // and y only, without the eye's height.
      const float mid[4][2] = {{mx, y1}, {x1, my}, {mx, y0}, {x0, my}};
      int32_t levels[4];
      for (int e = 0; e < 4; ++e)
        levels[e] = geTerrainEdgeLevel(terrain, std::hypot(mid[e][0] - eye.x, mid[e][1] - eye.y));
      // The levels live on this pass's stack, so `draw` must use them before it returns.
      draw(r, c, levels);
    }
}

void BM_TerrainTessellation(benchmark::State& state) {
  geInitialize(nullptr);
  {
    // The scene and the mesh belong to the inner block, so they are destroyed before geTerminate
    // shuts the engine down.
    auto scene = std::make_unique<terrain_scene::Scene>();
    if (scene->Build(kWidth, kHeight) != kGeNoError) {
      state.SkipWithError(("the terrain did not build: " + scene->error).c_str());
    } else {
      // One mesh serves every cell: each tessellation replaces the last, so the vertices are
      // counted straight after the call.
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
      // The average for one pass over the view; the test avoids a division by zero when no pass
      // ran.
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
          // SkipWithError does not leave the loop by itself, so the break is needed.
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

// Gives 0, GL's name for no texture of one's own, when the cell has no texture, or the texture has
// no software renderer part or no texels.
GLuint UploadTexture(geTexture* texture) {
  auto* part = texture ? static_cast<geSoftwareTexture*>(texture->rendererParts[1]) : nullptr;
  if (!part || !part->texels) return 0;
  return osmesa_batches::UploadTexels(part->texels, part->width, part->height);
}

void BM_OsMesaTerrain(benchmark::State& state) {
  geInitialize(nullptr);
  {
    auto scene = std::make_unique<terrain_scene::Scene>();
    // Stays null unless the scene was built and drawn, so the cleanup at the end also covers a
    // context that was made but could not be made current.
    OSMesaContext gl = nullptr;
    // OSMesa draws straight into this memory, so it is declared outside the branches and outlives
    // the context.
    std::vector<uint16_t> frame(static_cast<size_t>(kWidth) * static_cast<size_t>(kHeight));
    if (scene->Build(kWidth, kHeight) != kGeNoError || scene->Render() != kGeNoError) {
      state.SkipWithError("the terrain did not build");
    } else if (!(gl = OSMesaCreateContextExt(OSMESA_RGB_565, 24, 0, 0, nullptr)) ||
               !OSMesaMakeCurrent(gl, frame.data(), GL_UNSIGNED_SHORT_5_6_5, kWidth, kHeight)) {
      state.SkipWithError("no OSMesa context");
    } else {
      // One batch per cell, made from the terrain's own tessellation.
      std::vector<osmesa_batches::GlBatch> batches;
      int64_t triangles = 0;
      auto mesh = std::make_unique<geTerrainMesh>();
      const geLight* lights[1] = {scene->Sun()};
      // Each texture with its GL name, so that cells sharing a texture share one upload.
      std::vector<std::pair<geTexture*, GLuint>> textures;
      ForCellsInView(scene->Camera(), scene->terrain, [&](int32_t r, int32_t c, const int32_t* levels) {
        geTessellateTerrainPatch(scene->terrain, r, c, levels, lights, 1, mesh.get());
        const geTerrainTile& tile = scene->terrain->tiles[scene->terrain->patches[r * scene->terrain->columns + c].tile];
        geTexture* texture = tile.material ? tile.material->texture : nullptr;
        batches.emplace_back();
        osmesa_batches::GlBatch& batch = batches.back();
        for (const auto& [known, name] : textures)
          if (known == texture) batch.texture = name;
        if (!batch.texture) {
          batch.texture = UploadTexture(texture);
          textures.emplace_back(texture, batch.texture);
        }
        for (int32_t i = 0; i + 1 < mesh->rows; ++i)
          for (int32_t j = 0; j + 1 < mesh->columns; ++j) {
            // The vertex at row i, column j and the one a row on make a square with their
            // right-hand neighbours, split along the diagonal from a to b + 1. With 5 columns, i =
            // 1 and j = 2 give a = 7 and b = 12: triangles 7, 8, 13 and 7, 13, 12. Stopping one
            // short of the last row and column keeps b + 1 inside the mesh.
            const int32_t a = i * mesh->columns + j, b = a + mesh->columns;
            for (int32_t k : {a, a + 1, b + 1, a, b + 1, b}) {
              const geTerrainVertex& v = mesh->vertex[k];
              batch.xyz.insert(batch.xyz.end(), {v.x, v.y, v.z});
              batch.uv.insert(batch.uv.end(), {v.u, v.v});
              // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the casts keep the
              // low byte, so 0xFF8040 becomes 255, 128, 64. Alpha is always opaque.
              batch.rgba.insert(batch.rgba.end(), {static_cast<uint8_t>(v.colour >> 16),
                                                   static_cast<uint8_t>(v.colour >> 8), static_cast<uint8_t>(v.colour),
                                                   255});
            }
            triangles += 2;
          }
      });
      osmesa_batches::SetUpView(scene->Camera(), kWidth, kHeight);
      // Culling, tessellation and uploads are finished by now, so only the drawing of the fixed
      // batches is timed.
      for (auto _ : state) {
        osmesa_batches::DrawFrame(batches);
        benchmark::DoNotOptimize(frame.data());
      }
      state.counters["triangles"] = static_cast<double>(triangles);
      // The names belong to the context, so they are deleted while it is still current; 0 marks a
      // cell without texels and is passed over.
      for (const auto& [texture, name] : textures)
        if (name) glDeleteTextures(1, &name);
    }
    if (gl) OSMesaDestroyContext(gl);
  }
  geTerminate();
}
BENCHMARK(BM_OsMesaTerrain)->Unit(benchmark::kMillisecond);

}  // namespace

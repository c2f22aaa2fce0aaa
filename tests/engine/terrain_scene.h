#pragma once
// The terrain fixture: 8 by 8 cells of the client's cell size (4687.5) with three tiles textured
// with tests/fixtures/engine/stone.bmp and checker.bmp, lit by the ambient colour and one sun,
// seen from above one side by a software renderer (or a Direct3D renderer through a headless
// display, 2D or 3D mode) into a 16-bit 565 buffer of the caller's size.
// Used by the terrain test and the terrain benchmark. The engine must be initialised.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_light.h"
#include "engine/ge_material.h"
#include "engine/ge_renderer.h"
#include "engine/ge_software.h"
#include "engine/ge_terrain.h"
#include "engine/ge_texture_table.h"
#include "platform/files.h"
#include "software_view.h"

namespace terrain_scene {

constexpr int32_t kCells = 8;
constexpr float kCellSize = 4687.5f;

// Heights on a hashed pattern of 250-unit steps; slopes per cell from the neighbours' differences
// (exact in floats), so that the surface is smooth across cells.
inline std::vector<geTerrainSample> Samples() {
  constexpr int32_t n = kCells + 1;
  auto height = [](int32_t r, int32_t c) {
    r = r < 0 ? 0 : (r > kCells ? kCells : r);
    c = c < 0 ? 0 : (c > kCells ? kCells : c);
    return static_cast<float>((r * 7 + c * 13) % 11) * 250.0f;
  };
  std::vector<geTerrainSample> samples(static_cast<size_t>(n * n));
  for (int32_t r = 0; r < n; ++r)
    for (int32_t c = 0; c < n; ++c)
      samples[static_cast<size_t>(r * n + c)] = {height(r, c), (height(r, c + 1) - height(r, c - 1)) / 2.0f,
                                                 (height(r + 1, c) - height(r - 1, c)) / 2.0f, 0.0f};
  return samples;
}

class Scene {
 public:
  // Returns a non-zero engine code (and leaves `error` naming the step) when a step fails.
  int32_t Build(int32_t width, int32_t height, int32_t type = kGeSoftwareRenderer, int32_t mode2d = 1) {
    type_ = type;
    mode2d_ = mode2d;
    width_ = width;
    height_ = height;
    return software_view::InFixtureFolder([this] { return BuildInFolder(); });
  }

  // Draws one frame into the scene's pixels and returns the engine code.
  int32_t Render() {
    return view_.Frame(pixels.data(), width_, [this] { return geRenderTerrain(camera_, terrain); });
  }

  geCamera* Camera() const { return camera_; }
  geRenderer* Renderer() const { return renderer_; }
  geLight* Sun() const { return light_; }

  ~Scene() {
    if (terrain) geDestroyTerrain(terrain);
    for (geMaterial* material : materials_) {
      if (material->texture) geRemoveTextureFromRenderer(material->texture, renderer_);
      geDestroyMaterial(material);
    }
    if (light_) geDestroyLight(light_);
  }

  geTerrain* terrain = nullptr;
  std::vector<uint16_t> pixels;
  std::string error;

 private:
  int32_t Fail(const char* step, int32_t code) {
    error = step;
    return code;
  }

  int32_t BuildInFolder() {
    int32_t r;
    if ((r = view_.Build(width_, height_, geVector{0.0f, -26000.0f, 9000.0f}, geVector{0.0f, 28000.0f, -9000.0f},
                         50.0f, 100.0f, 80000.0f, &error, type_, mode2d_)) != kGeNoError)
      return r;
    camera_ = view_.camera;
    renderer_ = view_.renderer;
    context_ = view_.context;

    static const char* const kTextures[2] = {"stone.bmp", "checker.bmp"};
    for (const char* name : kTextures) {
      geMaterialDescriptor m{};
      m.color[0] = m.color[1] = m.color[2] = 1.0f;
      m.ambient = m.diffuse = m.third = 1.0f;
      m.alpha = 1.0f;
      std::strncpy(m.textureName, name, sizeof m.textureName - 1);
      geMaterial* material = nullptr;
      if ((r = geCreateMaterial(&m, nullptr, &material)) != kGeNoError) return Fail(name, r);
      materials_.push_back(material);
      geAddTextureRef(material->texture);  // the creator's reference, released with the material
      if ((r = geAddTextureToRenderer(material->texture, renderer_)) != kGeNoError) return Fail("add texture", r);
    }
    // Stone on the low ground with edges that meet themselves, checker on the high ground.
    const geTerrainTile tiles[3] = {
        {materials_[0], {0, 0, 0, 0}, {2, 2, 2, 2, -2, -2, -2, -2}, 0},
        {materials_[1], {2500, 2500, 2500, 2500}, {2, 2, 2, 2, -2, -2, -2, -2}, 1},
        {materials_[0], {0, 2500, 2500, 0}, {2, 4, 2, 4, -2, -4, -2, -4}, 2},
    };
    const std::vector<geTerrainSample> samples = Samples();
    const geTerrainDesc desc{kCells, kCells, kCellSize, samples.data(), 3, tiles, 77, 64, 3, 8};
    if ((r = geCreateTerrain(&desc, &terrain)) != kGeNoError) return Fail("terrain", r);
    const float ambient[3] = {0.35f, 0.35f, 0.35f};
    geSetTerrainAmbientColor(ambient, terrain);
    const geLightDescription light = software_view::Sunlight({0.6f, 0.55f, 0.45f}, {0.5f, 0.3f, -0.8f});
    if ((r = geCreateLight(&light, &light_)) != kGeNoError) return Fail("light", r);
    if ((r = geAddLightToTerrain(light_, terrain)) != kGeNoError) return Fail("add light", r);
    pixels.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
    return kGeNoError;
  }

  int32_t width_ = 0, height_ = 0;
  int32_t type_ = kGeSoftwareRenderer, mode2d_ = 1;
  software_view::View view_;  // destroyed after the scene's own records
  geCamera* camera_ = nullptr;
  geRenderer* renderer_ = nullptr;
  geSoftwareContext* context_ = nullptr;
  geLight* light_ = nullptr;
  std::vector<geMaterial*> materials_;
};

}  // namespace terrain_scene

#pragma once
// The terrain fixture: 8 by 8 cells of the client's cell size (4687.5) with three tiles textured
// with tests/fixtures/engine/stone.bmp and checker.bmp, lit by the ambient colour and one sun,
// seen from above one side by a software renderer into a 16-bit 565 buffer of the caller's size.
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
  int32_t Build(int32_t width, int32_t height, bool sun = true) {
    width_ = width;
    height_ = height;
    const std::string previous = platform::working_directory();
    platform::set_working_directory(KORVAN_FIXTURES_DIR "/engine");
    const int32_t result = BuildInFolder(sun);
    platform::set_working_directory(previous.c_str());
    return result;
  }

  // Draws one frame into the scene's pixels and returns the engine code.
  int32_t Render() {
    int32_t result = context_->Begin(reinterpret_cast<uint8_t*>(pixels.data()), width_ * 2);
    if (result != kGeNoError) return result;
    context_->Clear(nullptr, 1, 1);
    if ((result = geRenderTerrain(camera_, terrain)) != kGeNoError) return result;
    return context_->EndFrame();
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
    if (renderer_) geDestroyRenderer(renderer_);
    if (camera_) geDestroyCamera(camera_);
  }

  geTerrain* terrain = nullptr;
  std::vector<uint16_t> pixels;
  std::string error;

 private:
  int32_t Fail(const char* step, int32_t code) {
    error = step;
    return code;
  }

  int32_t BuildInFolder(bool sun) {
    int32_t r;
    if ((r = geCreateCamera(width_, height_, nullptr, 0, 0, &camera_)) != kGeNoError) return Fail("camera", r);
    const geVector eye{0.0f, -26000.0f, 9000.0f}, up{0, 0, 1};
    geVector d{0.0f, 28000.0f, -9000.0f};
    geNormalize(&d, &d);
    if ((r = geSetCameraOrientation(camera_, &eye, &d, &up)) != kGeNoError) return Fail("orientation", r);
    geSetCameraFrustum(camera_, 50.0f, 100.0f, 80000.0f);
    geSetCameraAspect(camera_, static_cast<float>(width_) / static_cast<float>(height_), 1.0f);
    if ((r = geCreateRenderer(kGeSoftwareRenderer, 0, &renderer_)) != kGeNoError) return Fail("renderer", r);
    if ((r = geAttachRendererToCamera(renderer_, camera_)) != kGeNoError) return Fail("attach", r);
    if ((r = geSelectCameraRenderer(camera_, renderer_)) != kGeNoError) return Fail("select", r);
    context_ = static_cast<geSoftwareContext*>(renderer_->backEnd);
    context_->camera = camera_;
    // Headless: no display window, so the scene binds and activates the context itself.
    if ((r = context_->Bind(geDisplayRect{0, 0, width_, height_}, 3, 0)) != kGeNoError) return Fail("bind", r);
    if ((r = context_->SetCurrent(true)) != kGeNoError) return Fail("activate", r);
    context_->SetBackgroundColor(0.25f, 0.4f, 0.6f, (8u << 11) | (25u << 5) | 19u);
    geRenderingContext rc{};
    geGetRenderingContext(camera_, &rc);
    rc.word[0].i = 0;   // perspective-correct
    rc.word[1].i = 8;   // every 8 pixels
    rc.word[2].f = 0;   // at every distance
    rc.word[17].i = 3;  // depth test and write
    if ((r = geSetRenderingContext(camera_, 0x1 | 0x2000, &rc)) != kGeNoError) return Fail("context", r);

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
    if (sun) {
      geLightDescription light{};
      light.kind = 2;
      light.enable = 1;
      light.color[0] = 0.6f;
      light.color[1] = 0.55f;
      light.color[2] = 0.45f;
      light.direction[0] = 0.5f;
      light.direction[1] = 0.3f;
      light.direction[2] = -0.8f;
      light.attenuation[0] = 1;
      if ((r = geCreateLight(&light, &light_)) != kGeNoError) return Fail("light", r);
      if ((r = geAddLightToTerrain(light_, terrain)) != kGeNoError) return Fail("add light", r);
    }
    pixels.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
    return kGeNoError;
  }

  int32_t width_ = 0, height_ = 0;
  geCamera* camera_ = nullptr;
  geRenderer* renderer_ = nullptr;
  geSoftwareContext* context_ = nullptr;
  geLight* light_ = nullptr;
  std::vector<geMaterial*> materials_;
};

}  // namespace terrain_scene

#pragma once
// The renderers' fixture scene: a textured cube over a terrain patch with two sprites, read from
// tests/fixtures/engine (written by tools/korvan_make_models), drawn into a 16-bit 565 buffer of
// the caller's size by a software renderer, or by a Direct3D renderer (2D or 3D mode) through a
// headless display. Used by the scene tests and the renderer benchmark. The engine must be
// initialised.
// The heavy variant adds, deterministically, stacked copies of the terrain and a field of cubes at
// several heights in front of and behind each other: thousands of textured, lit triangles that
// overlap in depth.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_light.h"
#include "engine/ge_object.h"
#include "engine/ge_object_file.h"
#include "engine/ge_renderer.h"
#include "engine/ge_software.h"
#include "engine/ge_sprite.h"
#include "platform/files.h"
#include "software_view.h"

namespace software_scene {

class Scene {
 public:
  // Returns a non-zero engine code (and leaves `error` naming the step) when a step fails.
  int32_t Build(int32_t width, int32_t height, int32_t type = kGeSoftwareRenderer, int32_t mode2d = 1,
                bool heavy = false) {
    type_ = type;
    mode2d_ = mode2d;
    width_ = width;
    height_ = height;
    heavy_ = heavy;
    return software_view::InFixtureFolder([this] { return BuildInFolder(); });
  }

  // Draws one frame into the scene's pixels and returns the engine code.
  int32_t Render() {
    return view_.Frame(pixels.data(), width_, [this] {
      for (geObject* object : objects_) {
        const int32_t result = geRenderObject(camera_, object);
        if (result != kGeNoError) return result;
      }
      return int32_t{kGeNoError};
    });
  }

  geRenderStats Statistics() const {
    geRenderStats stats{};
    view_.backEnd->GetStatistics(&stats);
    return stats;
  }
  void ResetStatistics() { view_.backEnd->ResetStatistics(); }
  geSoftwareContext* Context() const { return context_; }
  geCamera* Camera() const { return camera_; }
  const std::vector<geObject*>& Objects() const { return objects_; }

  ~Scene() {
    for (geObject* object : objects_) geRemoveObjectFromRenderer(object, renderer_);
    for (geSprite* sprite : sprites_) geDestroySprite(sprite);
    for (geObject* object : models_) geDestroyObject(object);
    if (light_) {
      geRemoveLightFromRenderer(light_, renderer_);
      geDestroyLight(light_);
    }
  }

  std::vector<uint16_t> pixels;
  std::string error;

 private:
  int32_t Fail(const char* step, int32_t code) {
    error = step;
    return code;
  }

  int32_t BuildInFolder() {
    int32_t r;
    if ((r = view_.Build(width_, height_, geVector{0, -7, 4.5f}, geVector{0, 0.8f, -0.52f}, 0.05f, 0.1f, 100.0f,
                         &error, type_, mode2d_)) != kGeNoError)
      return r;
    camera_ = view_.camera;
    renderer_ = view_.renderer;
    context_ = view_.context;
    float ambient[3] = {0.45f, 0.45f, 0.45f};
    geSetCameraAmbientColor(camera_, ambient);
    const geLightDescription sun = software_view::Sunlight({0.7f, 0.65f, 0.5f}, {0.4f, 0.5f, -0.75f});
    if ((r = geCreateLight(&sun, &light_)) != kGeNoError) return Fail("light", r);
    if ((r = geAddLightToRenderer(light_, renderer_)) != kGeNoError) return Fail("add light", r);

    geObject* terrain = nullptr;
    if ((r = geReadAssetFile(&terrain, "terrain.msh")) != kGeNoError) return Fail("terrain.msh", r);
    models_.push_back(terrain);
    geObject* cube = nullptr;
    if ((r = geReadAssetFile(&cube, "cube.msh")) != kGeNoError) return Fail("cube.msh", r);
    models_.push_back(cube);
    const float lift[3] = {0, 0, 1.2f};
    geTranslateObject(cube, lift, 0);
    geSetObjectShadingModel(terrain, 2);
    geSetObjectShadingModel(cube, 2);
    objects_ = {terrain, cube};
    if (heavy_ && (r = AddHeavyObjects()) != kGeNoError) return r;

    static const float quad[4][5] = {{-0.6f, -0.6f, 0, 0, 1}, {0.6f, -0.6f, 0, 1, 1}, {0.6f, 0.6f, 0, 1, 0},
                                     {-0.6f, 0.6f, 0, 0, 0}};
    static const char* const pictures[2] = {"spark.bmp", "flame.bmp"};
    const float places[2][3] = {{-2.6f, 0.5f, 1.4f}, {2.6f, -0.5f, 1.0f}};
    for (int i = 0; i < 2; ++i) {
      geSprite* sprite = nullptr;
      if ((r = geCreateSprite(quad, 2, pictures, &sprite)) != kGeNoError) return Fail("sprite", r);
      sprites_.push_back(sprite);
      geSetSpriteFrame(sprite, static_cast<float>(i));
      geObject* object = nullptr;
      geGetSpriteObject(sprite, &object);
      geTranslateObject(object, places[i], 0);
      objects_.push_back(object);
    }
    for (geObject* object : objects_)
      if ((r = geAddObjectToRenderer(object, 0, renderer_)) != kGeNoError) return Fail("add object", r);
    pixels.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
    return kGeNoError;
  }

  // Six more terrain patches, each a little lower and shifted, and 16 x 16 cubes on three heights.
  int32_t AddHeavyObjects() {
    int32_t r;
    for (int layer = 1; layer <= 6; ++layer) {
      geObject* terrain = nullptr;
      if ((r = geReadAssetFile(&terrain, "terrain.msh")) != kGeNoError) return Fail("terrain.msh", r);
      models_.push_back(terrain);
      const float place[3] = {0.3f * static_cast<float>(layer % 3) - 0.3f, 0.25f * static_cast<float>(layer),
                              -0.15f * static_cast<float>(layer)};
      geTranslateObject(terrain, place, 0);
      geSetObjectShadingModel(terrain, 2);
      objects_.push_back(terrain);
    }
    for (int row = 0; row < 16; ++row)
      for (int column = 0; column < 16; ++column) {
        geObject* cube = nullptr;
        if ((r = geReadAssetFile(&cube, "cube.msh")) != kGeNoError) return Fail("cube.msh", r);
        models_.push_back(cube);
        const float place[3] = {-4.5f + 0.6f * static_cast<float>(column), -3.0f + 0.7f * static_cast<float>(row),
                                0.4f + 0.5f * static_cast<float>((row + column) % 3)};
        geScaleObject(cube, 0.5f);
        geTranslateObject(cube, place, 0);
        geSetObjectShadingModel(cube, 2);
        objects_.push_back(cube);
      }
    return kGeNoError;
  }

  bool heavy_ = false;
  int32_t width_ = 0, height_ = 0;
  int32_t type_ = kGeSoftwareRenderer, mode2d_ = 1;
  software_view::View view_;  // destroyed after the scene's own records
  geCamera* camera_ = nullptr;
  geRenderer* renderer_ = nullptr;
  geSoftwareContext* context_ = nullptr;
  geLight* light_ = nullptr;
  std::vector<geObject*> models_;
  std::vector<geSprite*> sprites_;
  std::vector<geObject*> objects_;
};

}  // namespace software_scene

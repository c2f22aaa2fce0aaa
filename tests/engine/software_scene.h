#pragma once
// The software renderer's fixture scene: a textured cube over a terrain patch with two sprites,
// read from tests/fixtures/engine (written by tools/korvan_make_models), drawn by a software
// renderer into a 16-bit 565 buffer of the caller's size. Used by the scene test and the
// renderer benchmark. The engine must be initialised. The heavy variant adds, deterministically,
// stacked copies of the terrain and a field of cubes at several heights in front of and behind
// each other: thousands of textured, lit triangles that overlap in depth.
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

namespace software_scene {

class Scene {
 public:
  // Returns a non-zero engine code (and leaves `error` naming the step) when a step fails.
  int32_t Build(int32_t width, int32_t height, bool heavy = false) {
    width_ = width;
    height_ = height;
    heavy_ = heavy;
    previous_ = platform::working_directory();
    platform::set_working_directory(KORVAN_FIXTURES_DIR "/engine");
    int32_t result = BuildInFolder();
    platform::set_working_directory(previous_.c_str());
    return result;
  }

  // Draws one frame into the scene's pixels and returns the engine code.
  int32_t Render() {
    int32_t result = context_->Begin(reinterpret_cast<uint8_t*>(pixels.data()), width_ * 2);
    if (result != kGeNoError) return result;
    context_->Clear(nullptr, 1, 1);
    for (geObject* object : objects_)
      if ((result = geRenderObject(camera_, object)) != kGeNoError) return result;
    return context_->EndFrame();
  }

  geRenderStats Statistics() const {
    geRenderStats stats{};
    context_->GetStatistics(&stats);
    return stats;
  }
  void ResetStatistics() { context_->ResetStatistics(); }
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
    if (renderer_) geDestroyRenderer(renderer_);
    if (camera_) geDestroyCamera(camera_);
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
    if ((r = geCreateCamera(width_, height_, nullptr, 0, 0, &camera_)) != kGeNoError) return Fail("camera", r);
    const geVector eye{0, -7, 4.5f}, direction{0, 0.8f, -0.52f}, up{0, 0, 1};
    geVector d = direction;
    geNormalize(&d, &d);
    if ((r = geSetCameraOrientation(camera_, &eye, &d, &up)) != kGeNoError) return Fail("orientation", r);
    geSetCameraFrustum(camera_, 0.05f, 0.1f, 100.0f);
    geSetCameraAspect(camera_, static_cast<float>(width_) / static_cast<float>(height_), 1.0f);
    if ((r = geCreateRenderer(kGeSoftwareRenderer, 0, &renderer_)) != kGeNoError) return Fail("renderer", r);
    if ((r = geAttachRendererToCamera(renderer_, camera_)) != kGeNoError) return Fail("attach", r);
    if ((r = geSelectCameraRenderer(camera_, renderer_)) != kGeNoError) return Fail("select", r);
    context_ = static_cast<geSoftwareContext*>(renderer_->backEnd);
    context_->camera = camera_;
    // Headless: no display window, so the scene binds and activates the context itself.
    if ((r = context_->Bind(geDisplayRect{0, 0, width_, height_}, 3, 0)) != kGeNoError) return Fail("bind", r);
    if ((r = context_->SetCurrent(true)) != kGeNoError) return Fail("activate", r);
    float ambient[3] = {0.45f, 0.45f, 0.45f};
    geSetCameraAmbientColor(camera_, ambient);
    context_->SetBackgroundColor(0.25f, 0.4f, 0.6f, (8u << 11) | (25u << 5) | 19u);
    geRenderingContext rc{};
    geGetRenderingContext(camera_, &rc);
    rc.word[0].i = 0;   // perspective-correct
    rc.word[1].i = 8;   // every 8 pixels
    rc.word[2].f = 0;   // at every distance
    rc.word[17].i = 3;  // depth test and write
    if ((r = geSetRenderingContext(camera_, 0x1 | 0x2000, &rc)) != kGeNoError) return Fail("context", r);
    geLightDescription sun{};
    sun.kind = 2;
    sun.enable = 1;
    sun.color[0] = 0.7f;
    sun.color[1] = 0.65f;
    sun.color[2] = 0.5f;
    sun.direction[0] = 0.4f;
    sun.direction[1] = 0.5f;
    sun.direction[2] = -0.75f;
    sun.attenuation[0] = 1;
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
  std::string previous_;
  geCamera* camera_ = nullptr;
  geRenderer* renderer_ = nullptr;
  geSoftwareContext* context_ = nullptr;
  geLight* light_ = nullptr;
  std::vector<geObject*> models_;
  std::vector<geSprite*> sprites_;
  std::vector<geObject*> objects_;
};

}  // namespace software_scene

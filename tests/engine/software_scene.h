#pragma once
// The renderers' fixture scene: a textured cube over a terrain patch with two sprites, read from
// tests/fixtures/engine (written by tools/korvan_make_models), drawn into a 16-bit 565 buffer of
// the caller's size by a software renderer, or by a Direct3D renderer on the platform's 3D device
// through a headless display (2D or 3D mode). Used by the scene tests and the renderer
// benchmark. The engine must be initialised.
#include <cstdint>
#include <string>
#include <vector>

#include <cstring>

#include "engine/ge_camera.h"
#include "engine/ge_direct3d.h"
#include "engine/ge_display.h"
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
  int32_t Build(int32_t width, int32_t height, int32_t type = kGeSoftwareRenderer, int32_t mode2d = 1) {
    type_ = type;
    mode2d_ = mode2d;
    width_ = width;
    height_ = height;
    previous_ = platform::working_directory();
    platform::set_working_directory(KORVAN_FIXTURES_DIR "/engine");
    int32_t result = BuildInFolder();
    platform::set_working_directory(previous_.c_str());
    return result;
  }

  // Draws one frame into the scene's pixels and returns the engine code.
  int32_t Render() {
    if (type_ == kGeDirect3dRenderer) return RenderDirect3d();
    int32_t result = context_->Begin(reinterpret_cast<uint8_t*>(pixels.data()), width_ * 2);
    if (result != kGeNoError) return result;
    context_->Clear(nullptr, 1, 1);
    for (geObject* object : objects_)
      if ((result = geRenderObject(camera_, object)) != kGeNoError) return result;
    return context_->EndFrame();
  }

  geRenderStats Statistics() const {
    geRenderStats stats{};
    backEnd_->GetStatistics(&stats);
    return stats;
  }
  void ResetStatistics() { backEnd_->ResetStatistics(); }
  geDirect3dContext* Direct3d() const { return static_cast<geDirect3dContext*>(backEnd_); }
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

  // The Direct3D frame goes through the camera's display; its render surface is then copied out.
  int32_t RenderDirect3d() {
    int32_t result = geBeginCameraRendering(camera_, nullptr, 0, 1);
    if (result != kGeNoError) return result;
    for (geObject* object : objects_)
      if ((result = geRenderObject(camera_, object)) != kGeNoError) return result;
    if ((result = geEndCameraRendering(camera_)) != kGeNoError) return result;
    platform::Surface* surface = camera_->display->render.get();
    if (surface->format().bits_per_pixel != 16) return kGeUnimplemented;
    for (int y = 0; y < height_; ++y)
      std::memcpy(&pixels[static_cast<size_t>(y) * static_cast<size_t>(width_)],
                  surface->bits() + static_cast<ptrdiff_t>(y) * surface->pitch(), static_cast<size_t>(width_) * 2);
    return kGeNoError;
  }

  int32_t BuildInFolder() {
    int32_t r;
    const bool direct3d = type_ == kGeDirect3dRenderer;
    if ((r = geCreateCamera(width_, height_, nullptr, direct3d ? 1 : 0, 0, &camera_)) != kGeNoError)
      return Fail("camera", r);
    const geVector eye{0, -7, 4.5f}, direction{0, 0.8f, -0.52f}, up{0, 0, 1};
    geVector d = direction;
    geNormalize(&d, &d);
    if ((r = geSetCameraOrientation(camera_, &eye, &d, &up)) != kGeNoError) return Fail("orientation", r);
    geSetCameraFrustum(camera_, 0.05f, 0.1f, 100.0f);
    geSetCameraAspect(camera_, static_cast<float>(width_) / static_cast<float>(height_), 1.0f);
    if ((r = geCreateRenderer(type_, 0, &renderer_)) != kGeNoError) return Fail("renderer", r);
    if (direct3d) geSetRendererLighting(renderer_, 0);  // the engine lights objects, as in the client
    if ((r = geAttachRendererToCamera(renderer_, camera_)) != kGeNoError) return Fail("attach", r);
    if ((r = geSelectCameraRenderer(camera_, renderer_)) != kGeNoError) return Fail("select", r);
    backEnd_ = renderer_->backEnd;
    float ambient[3] = {0.45f, 0.45f, 0.45f};
    if (direct3d) {
      const geDisplayRect whole{0, 0, width_, height_};
      if ((r = geResizeCamera(camera_, &whole, width_, height_)) != kGeNoError) return Fail("resize", r);
      geSetCameraAmbientColor(camera_, ambient);
      const float background[3] = {0.25f, 0.4f, 0.6f};
      geSetCameraBackgroundColor(camera_, background);
      geSetRenderer2dMode(camera_, mode2d_);
    } else {
      context_ = static_cast<geSoftwareContext*>(renderer_->backEnd);
      context_->camera = camera_;
      // Headless: no display window, so the scene binds and activates the context itself.
      if ((r = context_->Bind(geDisplayRect{0, 0, width_, height_}, 3, 0)) != kGeNoError) return Fail("bind", r);
      if ((r = context_->SetCurrent(true)) != kGeNoError) return Fail("activate", r);
      geSetCameraAmbientColor(camera_, ambient);
      context_->SetBackgroundColor(0.25f, 0.4f, 0.6f, (8u << 11) | (25u << 5) | 19u);
    }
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

  int32_t width_ = 0, height_ = 0;
  int32_t type_ = kGeSoftwareRenderer;
  int32_t mode2d_ = 1;
  geRendererBackEnd* backEnd_ = nullptr;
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

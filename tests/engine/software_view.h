#pragma once
// A camera with a current software renderer, headless: no display window, so the view binds and
// activates the renderer's context itself for a 16-bit 565 buffer of the given size. Or a camera
// with a headless display and a current Direct3D renderer on the platform's 3D device (2D or 3D
// mode), whose frames are copied out of the display's render surface into the same buffer. The
// fixture scenes draw through it with the sky-blue background, perspective-correct textures and
// the depth test. The engine must be initialised.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/ge_camera.h"
#include "engine/ge_display.h"
#include "engine/ge_errors.h"
#include "engine/ge_light.h"
#include "engine/ge_particles.h"
#include "engine/ge_renderer.h"
#include "engine/ge_software.h"
#include "platform/files.h"

namespace software_view {

// A particle system of `count` particles of size 1 living 1 s, sorted far to near.
inline geParticleSystemDesc SortedParticles(int32_t count) {
  geParticleSystemDesc desc{};
  desc.word[9].f = 1;       // size
  desc.word[24].i = count;  // count
  desc.word[27].f = 1;      // lifetime
  desc.word[40].i = 1;      // sorted
  return desc;
}

// A directional light of the colour, shining along the direction.
inline geLightDescription Sunlight(const geVector& colour, const geVector& direction) {
  geLightDescription sun{};
  sun.kind = 2;
  sun.enable = 1;
  sun.color[0] = colour.x;
  sun.color[1] = colour.y;
  sun.color[2] = colour.z;
  sun.direction[0] = direction.x;
  sun.direction[1] = direction.y;
  sun.direction[2] = direction.z;
  sun.attenuation[0] = 1;
  return sun;
}

// Runs `build` with the engine fixtures' folder as the working directory, where their files are
// found by name.
template <typename Build>
int32_t InFixtureFolder(Build build) {
  const std::string previous = platform::working_directory();
  platform::set_working_directory((std::string(KORVAN_FIXTURES_DIR) + "/engine").c_str());
  const int32_t result = build();
  platform::set_working_directory(previous.c_str());
  return result;
}

struct View {
  // Returns a non-zero engine code (and sets `error` to the step) when a step fails.
  int32_t Build(int32_t width, int32_t height, const geVector& eye, geVector direction, float halfSize,
                float nearDistance, float farDistance, std::string* error, int32_t type = kGeSoftwareRenderer,
                int32_t mode2d = 1) {
    int32_t r;
    auto fail = [error](const char* step, int32_t code) {
      *error = step;
      return code;
    };
    const bool direct3d = type == kGeDirect3dRenderer;
    if ((r = geCreateCamera(width, height, nullptr, direct3d ? 1 : 0, 0, &camera)) != kGeNoError)
      return fail("camera", r);
    const geVector up{0, 0, 1};
    geNormalize(&direction, &direction);
    if ((r = geSetCameraOrientation(camera, &eye, &direction, &up)) != kGeNoError) return fail("orientation", r);
    geSetCameraFrustum(camera, halfSize, nearDistance, farDistance);
    geSetCameraAspect(camera, static_cast<float>(width) / static_cast<float>(height), 1.0f);
    if ((r = geCreateRenderer(type, 0, &renderer)) != kGeNoError) return fail("renderer", r);
    if (direct3d) geSetRendererLighting(renderer, 0);  // the engine lights objects, as in the client
    if ((r = geAttachRendererToCamera(renderer, camera)) != kGeNoError) return fail("attach", r);
    if ((r = geSelectCameraRenderer(camera, renderer)) != kGeNoError) return fail("select", r);
    backEnd = renderer->backEnd;
    if (direct3d) {
      const geDisplayRect whole{0, 0, width, height};
      if ((r = geResizeCamera(camera, &whole, width, height)) != kGeNoError) return fail("resize", r);
      const float background[3] = {0.25f, 0.4f, 0.6f};
      geSetCameraBackgroundColor(camera, background);
      geSetRenderer2dMode(camera, mode2d);
    } else {
      context = static_cast<geSoftwareContext*>(renderer->backEnd);
      context->camera = camera;
      if ((r = context->Bind(geDisplayRect{0, 0, width, height}, 3, 0)) != kGeNoError) return fail("bind", r);
      if ((r = context->SetCurrent(true)) != kGeNoError) return fail("activate", r);
      context->SetBackgroundColor(0.25f, 0.4f, 0.6f, (8u << 11) | (25u << 5) | 19u);
    }
    geRenderingContext rc{};
    geGetRenderingContext(camera, &rc);
    rc.word[0].i = 0;   // perspective-correct
    rc.word[1].i = 8;   // every 8 pixels
    rc.word[2].f = 0;   // at every distance
    rc.word[17].i = 3;  // depth test and write
    if ((r = geSetRenderingContext(camera, 0x1 | 0x2000, &rc)) != kGeNoError) return fail("context", r);
    return kGeNoError;
  }

  // One frame into the 565 buffer (its width in pixels): begun, cleared, drawn by `draw`, ended.
  template <typename Draw>
  int32_t Frame(uint16_t* pixels, int32_t width, Draw draw) {
    if (!context) return Direct3dFrame(pixels, width, draw);
    int32_t result = context->Begin(reinterpret_cast<uint8_t*>(pixels), width * 2);
    if (result != kGeNoError) return result;
    context->Clear(nullptr, 1, 1);
    if ((result = draw()) != kGeNoError) return result;
    return context->EndFrame();
  }

  // The Direct3D frame goes through the camera's display; its render surface is then copied out.
  template <typename Draw>
  int32_t Direct3dFrame(uint16_t* pixels, int32_t width, Draw draw) {
    int32_t result = geBeginCameraRendering(camera, nullptr, 0, 1);
    if (result != kGeNoError) return result;
    if ((result = draw()) != kGeNoError) return result;
    if ((result = geEndCameraRendering(camera)) != kGeNoError) return result;
    platform::Surface* surface = camera->display->render.get();
    if (surface->format().bits_per_pixel != 16) return kGeUnimplemented;
    for (int y = 0; y < surface->height(); ++y)
      std::memcpy(pixels + static_cast<ptrdiff_t>(y) * width, surface->bits() + static_cast<ptrdiff_t>(y) * surface->pitch(),
                  static_cast<size_t>(std::min(width, surface->width())) * 2);
    return kGeNoError;
  }

  ~View() {
    if (renderer) geDestroyRenderer(renderer);
    if (camera) geDestroyCamera(camera);
  }

  geCamera* camera = nullptr;
  geRenderer* renderer = nullptr;
  geSoftwareContext* context = nullptr;  // the software back end's, none for Direct3D
  geRendererBackEnd* backEnd = nullptr;
};

}  // namespace software_view

/*
 * Runs the engine's Direct3D renderer. It keeps a record, or part, for each added light, material,
 * texture, object and particle system, and makes or releases the device objects behind those parts
 * as the device comes and goes. geDirect3dRecreateSurfaces chooses a device for a render target,
 * geDirect3dActivate builds it, and the parts outlive it so that the next activation can rebuild
 * from the lists. A frame runs from geDirect3dBeginRendering to geDirect3dEndRendering. Settings
 * given outside a scene wait in `pending`, while `context` holds what the device has accepted, or
 * what it will be sent when it is made.
 */
#include "engine/ge_direct3d.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/ge_camera.h"
#include "engine/ge_directx_errors.h"
#include "engine/ge_math.h"
#include "engine/ge_errors.h"
#include "engine/ge_light.h"
#include "engine/ge_material.h"
#include "engine/ge_object.h"
#include "engine/ge_particles.h"
#include "engine/ge_texture_image.h"
#include "engine/ge_visibility.h"
#include "engine/ut_alloc.h"

using platform::SurfaceResult;

namespace {

// The settings of a new context: perspective-correct, solid, point filtering, no fog with colour
// 1, 1, 1 from 300 to 1000 (density 1), Gouraud, no sub-pixel correction, counter-clockwise
// culling, depth test and write, no ambient, dithering, no w-buffer.
geRenderingContext DefaultContext() {
  // Value initialisation zeroes every word, and the defaults not set below rely on it: word 0 at
  // zero means perspective correction, word 3 solid fill, word 7 no fog and word 28 no w-buffer.
  geRenderingContext c{};
  c.word[8].f = c.word[9].f = c.word[10].f = 1.0f;
  c.word[11].f = 300.0f;
  c.word[12].f = 1000.0f;
  c.word[13].f = 1.0f;
  c.word[14].i = 2;
  c.word[16].i = 2;
  // Depth state 3 is test and write. SetZBufferState takes 0 as off and 2 as test without write,
  // and refuses 1.
  c.word[17].i = 3;
  c.word[24].i = 1;
  return c;
}

// Turns the layer's result into a DirectX code and reports it under the call's name; the
// reporter's return value becomes the caller's error.
int32_t Fail(const char* call, SurfaceResult r) { return geReportDirectXError(call, geDirectXResult(r)); }

// Device states are 32-bit integers, so a float setting travels as its bit pattern, not as a
// converted number: a fog start of 300.0f is sent as 0x43960000, not as 300.
uint32_t Bits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, sizeof v);
  return v;
}

// Drops the low bits that a 16-bit display cannot store. White, 0xffffff, becomes 0xf8f8f8 on a
// 555 display (format 2) and 0xf8fcf8 on a 565 one (format 3), where green has six bits. The clear
// colour and the fog colour both pass through here, so equal colours stay equal.
uint32_t MaskForDisplay(uint32_t packed, int32_t format) {
  if (format == 2) return packed & 0xf8f8f8u;
  if (format == 3) return packed & 0xf8fcf8u;
  return packed;
}

// The cast relies on slot 0 holding nothing but this renderer's kind of part; null means the light
// is not added.
geDirect3dLightPart* LightPart(geLight* light) { return static_cast<geDirect3dLightPart*>(light->rendererParts[0]); }

// When this is false, a light change is only remembered: geDirect3dRecreateLight reads the light's
// current values when it makes the device light.
bool LightingLive(const geDirect3dContext* c) { return c->deviceActive && c->lighting && c->device; }

// Stops at the first error and returns it. The next node is read before `f` runs, so `f` may
// remove the item it is given, but not the one after it. A null list counts as empty.
template <typename T, typename F>
int32_t ForEachPart(utList* list, F f) {
  for (utListNode* node = list ? list->first : nullptr; node;) {
    utListNode* next = node->next;
    int32_t result = f(static_cast<T*>(node->item));
    if (result != kGeNoError) return result;
    node = next;
  }
  return kGeNoError;
}

// The current viewport of the camera's display.
geDisplayRect DisplayViewport(const geDisplay* d) { return d->fullScreen ? d->fullViewport : d->windowViewport; }

// Declared here because the destructor, geDirect3dActivate and geDirect3dReleaseSurfaces call them
// ahead of their bodies in the later unnamed namespaces.
int32_t RecreateDevice(geDirect3dContext* c);
void ReleaseDevice(geDirect3dContext* c);
int32_t RecreateRendererObjects(geDirect3dContext* c);
void ReleaseRendererObjects(geDirect3dContext* c);
void DetachEverything(geDirect3dContext* c);

}  // namespace

// Packs three floats as 0xRRGGBB. Each is multiplied by 256, cut to a whole number and clamped to
// 0..255: 0.5 gives 128, and 1.0 gives 256, which the clamp makes 255. So {1, 0.5, 0} becomes
// 0xff8000. Negative values and NaN fail both comparisons and give 0.
uint32_t geDirect3dPackColour(const float* rgb) {
  uint32_t packed = 0;
  for (int i = 0; i < 3; ++i) {
    const float scaled = rgb[i] * 256.0f;
    const int32_t c = scaled >= 255.0f ? 255 : scaled > 0.0f ? static_cast<int32_t>(scaled) : 0;
    packed = packed << 8 | static_cast<uint32_t>(c);
  }
  return packed;
}

int32_t geDirect3dCreateWhiteMaterial(geTexture* texture, geMaterial** out) {
  geMaterialDescriptor d{};
  d.color[0] = d.color[1] = d.color[2] = 1.0f;
  d.ambient = d.diffuse = d.third = 1.0f;
  d.alpha = 1.0f;
  d.texture = texture;
  int32_t result = geCreateMaterial(&d, nullptr, out);
  // Returns here in three cases: creation failed, there is no texture to reference, or the
  // reference was taken. Only a refused reference goes on to the cleanup.
  if (result != kGeNoError || !texture || (result = geAddTextureRef(texture)) == kGeNoError) return result;
  // Without its reference the material must not release one when it goes.
  (*out)->texture = nullptr;
  geDestroyMaterial(*out);
  *out = nullptr;
  return result;
}

// Gives a pixel layout its code, 1 to 8, and its size class, which is the number of bytes per
// pixel. A layout whose masks match none of the known ones gives 0. For example, 16 bits with
// masks 0xf800, 0x7e0 and 0x1f is code 3, class 2.
int32_t geDirect3dClassifyFormat(const platform::PixelFormat& f, int32_t* sizeClass) {
  int32_t code = 0, cls = 0;
  switch (f.bits_per_pixel) {
    case 8:
      code = 1;
      cls = 1;
      break;
    case 16:
      cls = 2;
      // The 1555 test has to come before the 555 one: the latter ignores the alpha mask, so it
      // would also match a 1555 layout and lose its alpha.
      if (f.alpha_mask == 0x8000 && f.red_mask == 0x7c00 && f.green_mask == 0x3e0 && f.blue_mask == 0x1f) code = 5;
      else if (f.red_mask == 0x7c00 && f.green_mask == 0x3e0 && f.blue_mask == 0x1f) code = 2;
      else if (f.red_mask == 0xf800 && f.green_mask == 0x7e0 && f.blue_mask == 0x1f) code = 3;
      else if (f.alpha_mask == 0xf000 && f.red_mask == 0xf00 && f.green_mask == 0xf0 && f.blue_mask == 0xf) code = 4;
      break;
    case 24:
      cls = 3;
      if (f.red_mask == 0xff0000 && f.green_mask == 0xff00 && f.blue_mask == 0xff) code = 6;
      break;
    case 32:
      cls = 4;
      // With a full alpha mask, only code 8 is possible; other colour masks leave the code at 0
      // instead of trying code 7.
      if (f.alpha_mask == 0xff000000u) {
        if (f.red_mask == 0xff0000 && f.green_mask == 0xff00 && f.blue_mask == 0xff) code = 8;
      } else if (f.red_mask == 0xff0000 && f.green_mask == 0xff00 && f.blue_mask == 0xff) {
        code = 7;
      }
      break;
    default:
      break;
  }
  // `cls` was set from the bit count before the masks were looked at, so it is cleared for a
  // layout that stayed unknown.
  if (sizeClass) *sizeClass = code ? cls : 0;
  return code;
}

geDirect3dContext::geDirect3dContext() : geRendererBackEnd(kGeDirect3dRenderer) { context = DefaultContext(); }

// The parts are detached while the device member still exists, since members are destroyed only
// after this body, and releasing device objects goes through the device. The null test covers a
// context that geDirect3dCreateContext deletes after making only some of its lists.
geDirect3dContext::~geDirect3dContext() {
  DetachEverything(this);
  for (utList* list : {lights, engineLights, objects, materials, particleSystems})
    if (list) utDestroyList(list);
}

int32_t geDirect3dCreateContext(geRendererBackEnd** out) {
  if (!out) return kGeNullPtrParam;
  auto* c = new (std::nothrow) geDirect3dContext;
  if (!c) return kGeOutOfMemory;
  for (utList** list : {&c->lights, &c->engineLights, &c->objects, &c->materials, &c->particleSystems})
    if (utCreateList(list) != kGeNoError) {
      // The destructor frees the lists already made, and `*out` is left untouched on failure.
      delete c;
      return kGeOutOfMemory;
    }
  c->listBuffer.assign(65536, 0);
  c->collected.reserve(4096);
  *out = c;
  return kGeNoError;
}

int32_t geDirect3dDestroyContext(geDirect3dContext* context) {
  if (!context) return kGeNullPtrParam;
  delete context;
  return kGeNoError;
}

// Display side: attaching takes the camera and builds the surfaces (still inactive); becoming
// current activates the device, leaving it releases every device object.
int32_t geDirect3dContext::Attach(geDisplay* d) {
  // A null display ends the work after the base call; neither the camera nor the surfaces are
  // touched by this method then.
  geRendererBackEnd::Attach(d);
  if (!d) return kGeNoError;
  int32_t result = geDirect3dSetCamera(this, d->camera);
  if (result != kGeNoError) return result;
  return RecreateSurfaces(DisplayViewport(d));
}

int32_t geDirect3dContext::ReleaseSurfaces() { return geDirect3dReleaseSurfaces(this); }

int32_t geDirect3dContext::RecreateSurfaces(const geDisplayRect& v) {
  // Kept even without a display, when the call goes on to return an error.
  viewport = v;
  if (!display) return kGeNotInitialized;
  return geDirect3dRecreateSurfaces(this, display->current, display->render, v, display->deviceKind);
}

int32_t geDirect3dContext::SetViewport(const geDisplayRect& v) {
  viewport = v;
  return geDirect3dSetViewport(this, v);
}

int32_t geDirect3dContext::SetCurrent(bool on) {
  current = on ? 1 : 0;
  return geDirect3dActivate(this, on ? 1 : 0);
}

int32_t geDirect3dContext::BeginFrame(const geDisplayFrame*) { return geDirect3dBeginRendering(this); }
int32_t geDirect3dContext::EndFrame() { return geDirect3dEndRendering(this); }
int32_t geDirect3dContext::Clear(const geDisplayRect* rect, int32_t colour, int32_t depth) {
  return geDirect3dClearCamera(this, rect, colour, depth);
}

// Keeps the bare pointer, and geDirect3dBeginRendering reads the camera's matrices through it each
// frame, so the camera must stay alive until another one or null is set. The handedness is copied
// now; a null camera leaves the previous value.
int32_t geDirect3dSetCamera(geDirect3dContext* context, geCamera* camera) {
  if (!context) return kGeNullPtrParam;
  context->camera = camera;
  if (camera) geGetCameraHandedness(camera, &context->handedness);
  return kGeNoError;
}

// Takes a new render target, lists the devices and picks one, but makes the device only if the
// context was already active. Otherwise that waits for geDirect3dActivate. A missing target or an
// unknown display format releases everything held.
int32_t geDirect3dRecreateSurfaces(geDirect3dContext* c, platform::VideoDevice* directDraw,
                                   std::shared_ptr<platform::Surface> target, const geDisplayRect& viewport,
                                   int32_t kind) {
  if (!c) return kGeNullPtrParam;
  c->viewportRect = viewport;
  if (!target) {
    geDirect3dReleaseSurfaces(c);
    return kGeNullPtrParam;
  }
  c->renderTarget = std::move(target);
  c->directDraw = directDraw;
  c->direct3d = 1;
  // The devices the layer offers.
  c->hardwareCount = c->softwareCount = 0;
  c->rampPresent = c->rgbPresent = c->mmxPresent = 0;
  // The counts take in every device listed, while each slot of `devices` keeps the last one of its
  // kind. A software device with another name is counted but gets no slot.
  for (const platform::Device3dInfo& info : platform::device3d_system().devices) {
    if (info.hardware) {
      ++c->hardwareCount;
      c->devices[3] = {1, info};
      continue;
    }
    ++c->softwareCount;
    if (info.name == "Ramp Emulation") {
      c->rampPresent = 1;
      c->devices[0] = {1, info};
    } else if (info.name == "RGB Emulation") {
      c->rgbPresent = 1;
      c->devices[1] = {1, info};
    } else if (info.name == "MMX Emulation") {
      c->mmxPresent = 1;
      c->devices[2] = {1, info};
    }
  }
  // The device of the requested kind; a kind outside 0..3 keeps the previous choice.
  c->hardwareChosen = c->rampChosen = 0;
  // Only a missing ramp device falls back to another kind. The other kinds record an error when
  // they are absent.
  if (kind == kGeDeviceRamp && !c->rampPresent) kind = kGeDeviceRgb;
  switch (kind) {
    case kGeDeviceRamp:
      c->rampChosen = 1;
      c->chosen = c->devices[0].info;
      c->chosenValid = 1;
      break;
    case kGeDeviceHardware:
      c->hardwareChosen = 1;
      c->chosen = c->devices[3].info;
      // `chosenValid` is 1 for a usable choice, 0 for none yet, and a negated error code when the
      // requested kind is absent. The error is not returned here: RecreateDevice gives it back
      // when the device is actually wanted, so an inactive context can still take its surfaces.
      c->chosenValid = c->hardwareCount > 0 ? 1 : -kGeNoHwAcceleration;
      break;
    case kGeDeviceRgb:
      c->chosen = c->devices[1].info;
      c->chosenValid = c->rgbPresent ? 1 : -kGeEmulationDeviceNotFound;
      break;
    case kGeDeviceMmx:
      c->chosen = c->devices[2].info;
      c->chosenValid = c->mmxPresent ? 1 : -kGeEmulationDeviceNotFound;
      break;
    default:
      break;
  }
  // The display format must be known before activation, because texture format choice and colour
  // masking both depend on it.
  c->displayFormat = geDirect3dClassifyFormat(c->renderTarget->format(), nullptr);
  if (!c->displayFormat) {
    geDirect3dReleaseSurfaces(c);
    return kGeUnimplemented;
  }
  if (c->deviceActive) {
    int32_t result = geDirect3dActivate(c, 1);
    if (result != kGeNoError) {
      geDirect3dReleaseSurfaces(c);
      c->deviceActive = 1;  // the display's choice survives: the next surfaces try again
      return result;
    }
  }
  return kGeNoError;
}

// The order matters: renderer objects are released through the device, so they go before it, and
// the target goes last. `deviceActive` and the chosen device are left alone, which lets a later
// geDirect3dRecreateSurfaces bring the device back by itself.
int32_t geDirect3dReleaseSurfaces(geDirect3dContext* c) {
  if (!c) return kGeNullPtrParam;
  ReleaseRendererObjects(c);
  ReleaseDevice(c);
  c->renderTarget.reset();
  c->directDraw = nullptr;
  c->direct3d = 0;
  c->hardwareCount = c->softwareCount = 0;
  c->rampPresent = c->rgbPresent = c->mmxPresent = 0;
  for (geDirect3dDeviceRecord& r : c->devices) r = geDirect3dDeviceRecord{};
  return kGeNoError;
}

int32_t geDirect3dActivate(geDirect3dContext* c, int32_t on) {
  if (!c) return kGeNullPtrParam;
  if (!on) {
    c->deviceActive = 0;
    ReleaseRendererObjects(c);
    ReleaseDevice(c);
    return kGeNoError;
  }
  // Set before the check for surfaces, so an activation that comes too early is remembered: it
  // returns an error now, and geDirect3dRecreateSurfaces makes the device once a target arrives.
  c->deviceActive = 1;
  if (!c->directDraw || !c->renderTarget) return kGeNotInitialized;
  ReleaseRendererObjects(c);
  ReleaseDevice(c);
  int32_t result = RecreateDevice(c);
  if (result != kGeNoError) return result;
  // Must be set before the renderer objects are rebuilt, as each texture is prepared from a copy
  // of `request`.
  c->request.levelCount = platform::device3d_system().mipmaps ? c->maxMipmaps : 0;
  if ((result = RecreateRendererObjects(c)) != kGeNoError) return result;
  // A new device knows none of the engine's settings, so every flag is passed. The same record is
  // both source and destination, which works because the update copies the given record before
  // changing anything.
  return geDirect3dUpdateRenderingContext(c, 0xffffffffu, &c->context);
}

namespace {

// The texture formats offered: the first alpha format, replaced only by 4444; the first opaque
// format, replaced by the display's own format, else by an 8-bit or 16-bit one over a larger one.
void ChooseTextureFormats(geDirect3dContext* c) {
  // Suppose the display is 565 (code 3) and the device lists 8-bit, 555, 565 and 24-bit formats.
  // The 8-bit one is taken as the first, 555 replaces it as a 16-bit format over another size, and
  // 565 replaces that as the display's own. The 24-bit one is then passed over.
  c->opaqueFound = c->alphaFound = 0;
  for (const platform::PixelFormat& f : platform::device3d_system().texture_formats) {
    int32_t cls = 0;
    const int32_t code = geDirect3dClassifyFormat(f, &cls);
    if (!code) continue;
    // These three codes are the layouts with an alpha mask; they compete only among themselves.
    if (code == 4 || code == 5 || code == 8) {
      if (!c->alphaFound || code == 4) {
        c->alphaFound = 1;
        c->alphaFormat = f;
        c->alphaCode = code;
      }
      continue;
    }
    if (!c->opaqueFound) {
      c->opaqueFound = 1;
    } else if (code == c->displayFormat) {
    } else if (c->opaqueCode == c->displayFormat) {
      // The display's own format is already held, so no different one may replace it.
      continue;
    } else if (code == 1 && c->opaqueClass != 2) {
      cls = 1;
    } else if (cls == 2 && c->opaqueClass != 2) {
    } else {
      // Once a 16-bit format is held, only the display's own format can still replace it, and
      // formats above 16 bits never displace an earlier choice unless they match the display.
      continue;
    }
    c->opaqueFormat = f;
    c->opaqueCode = code;
    c->opaqueClass = cls;
  }
}

int32_t RecreateDevice(geDirect3dContext* c) {
  if (!c->direct3d || !c->renderTarget) return kGeNotInitialized;
  // Gives back the error that geDirect3dRecreateSurfaces stored negated when the requested kind
  // was absent.
  if (c->chosenValid < 0) return -c->chosenValid;
  if (!c->chosenValid) return kGeEmulationDeviceNotFound;
  SurfaceResult r = platform::Device3d::create(c->chosen, c->renderTarget, c->device);
  if (r != SurfaceResult::Ok) return Fail("LPDIRECT3D::CreateDevice: ", r);
  // A device without a depth buffer is not kept. `zBuffer` is set only after success, and it tells
  // ReleaseDevice whether there is a buffer to detach.
  if ((r = c->device->attach_depth_buffer()) != SurfaceResult::Ok) {
    c->device.reset();
    return Fail("LPDIRECTDRAW::CreateSurface: ", r);
  }
  c->zBuffer = 1;
  ChooseTextureFormats(c);
  // An opaque format is required, while an alpha format is optional: without one, alpha textures
  // are requested in the opaque format below.
  if (!c->opaqueFound) {
    ReleaseDevice(c);
    return kGeNoCompatibleTextureFormat;
  }
  c->wBufferCapable = (c->chosen.raster_caps & platform::kRasterCapsWBuffer) ? 1 : 0;
  c->tableFog = (c->chosen.raster_caps & platform::kRasterCapsFogTable) ? 1 : 0;
  c->squareOnly = (c->chosen.texture_caps & platform::kTextureCapsSquareOnly) ? 1 : 0;
  // Mode 2 for hardware, 1 for software. geDirect3dMakeTextureFromBitmap raises 2 to 3 for a
  // texture that is to have a video memory copy.
  c->request.memoryMode = c->hardwareChosen ? 2 : 1;
  c->request.placement = 0;
  c->request.convert = 1;
  c->request.opaqueFormat = c->opaqueCode;
  c->request.alphaFormat = c->alphaFound ? c->alphaCode : c->opaqueCode;
  c->request.squareOnly = c->squareOnly;
  c->request.detailDivisor = c->textureDetail;
  // Must precede the next call, since geDirect3dSetViewport only stores its numbers while this is
  // zero.
  c->viewportObject = 1;
  int32_t result = geDirect3dSetViewport(c, c->viewportRect);
  if (result != kGeNoError) ReleaseDevice(c);
  return result;
}

// Can be called with no device. The cached texture, material and blend state describe the device
// that goes, so they are cleared with it; otherwise drawing on the next device could skip a state
// it has never been sent.
void ReleaseDevice(geDirect3dContext* c) {
  if (c->device && c->zBuffer) c->device->detach_depth_buffer();
  c->zBuffer = 0;
  c->viewportObject = 0;
  c->device.reset();
  c->sceneOpen = 0;
  c->currentTexture = nullptr;
  c->currentMaterial = 0;
  c->blendState = 0;
}

int32_t MakeBuiltInMaterial(geDirect3dContext* c, const float* colour, const float* factors, geTexture* texture,
                            geMaterial** out) {
  geMaterialDescriptor d{};
  for (int i = 0; i < 3; ++i) d.color[i] = colour[i];
  d.ambient = factors[0];
  d.diffuse = factors[1];
  d.third = factors[2];
  d.alpha = 1.0f;
  d.texture = texture;
  int32_t result = geCreateMaterial(&d, nullptr, out);
  if (result != kGeNoError) return result;
  // The texture reference is taken by hand on the material's behalf, as in
  // geDirect3dCreateWhiteMaterial.
  if (texture) geAddTextureRef(texture);
  // `*out` stays set when this fails, so that DestroyBuiltIn can still destroy the material later.
  return geDirect3dAddMaterial(c, 1, *out);
}

// Rebuilds the device side of everything on the lists and stops at the first error. Materials come
// first because mesh parts point to material parts. The built-in materials are made anew each
// time, from the colours kept in the context. Lights come last and, with lighting off, succeed
// without a device light.
int32_t RecreateRendererObjects(geDirect3dContext* c) {
  int32_t result = ForEachPart<geDirect3dMaterialPart>(c->materials, geDirect3dRecreateMaterial);
  if (result != kGeNoError) return result;
  const float ones[3] = {1, 1, 1}, particleFactors[3] = {1, 0, 0};
  if ((result = MakeBuiltInMaterial(c, c->backgroundColour, ones, nullptr, &c->backgroundMaterial)) != kGeNoError)
    return result;
  if ((result = MakeBuiltInMaterial(c, c->auxColour, ones, nullptr, &c->auxMaterial)) != kGeNoError) return result;
  geTextureImage* image = nullptr;
  geTexture* particleTexture = nullptr;
  geGetParticleTexture(&image, &particleTexture);
  // Factors 1, 0, 0 give a full ambient colour and a diffuse colour of zero, so particles take no
  // directional shading.
  if ((result = MakeBuiltInMaterial(c, ones, particleFactors, particleTexture, &c->particleMaterial)) != kGeNoError)
    return result;
  result = ForEachPart<geDirect3dObjectPart>(c->objects, [](geDirect3dObjectPart* part) {
    for (int32_t i = 0; i < part->meshCount; ++i) {
      int32_t r = geDirect3dRecreateMeshPart(part->meshParts[i]);
      if (r != kGeNoError) return r;
    }
    return static_cast<int32_t>(kGeNoError);
  });
  if (result != kGeNoError) return result;
  if ((result = ForEachPart<geDirect3dParticlePart>(c->particleSystems, geDirect3dRecreateParticlePart)) !=
      kGeNoError)
    return result;
  return ForEachPart<geDirect3dLightPart>(c->lights, geDirect3dRecreateLight);
}

// A null pointer means that the material was never made or has already gone, so a second release
// does nothing.
void DestroyBuiltIn(geMaterial** material) {
  if (!*material) return;
  geDestroyMaterial(*material);
  *material = nullptr;
}

// The reverse of RecreateRendererObjects: mesh and particle parts let go before the materials they
// use are released. The engine's own materials and lights lose only their device objects and keep
// their parts on the lists for the next rebuild, while the built-in materials are destroyed
// outright.
void ReleaseRendererObjects(geDirect3dContext* c) {
  ForEachPart<geDirect3dObjectPart>(c->objects, [](geDirect3dObjectPart* part) {
    for (int32_t i = 0; i < part->meshCount; ++i) geDirect3dReleaseMeshPartMaterials(part->meshParts[i]);
    return static_cast<int32_t>(kGeNoError);
  });
  ForEachPart<geDirect3dParticlePart>(c->particleSystems, [](geDirect3dParticlePart* part) {
    geDirect3dReleaseParticlePart(part);
    return static_cast<int32_t>(kGeNoError);
  });
  ForEachPart<geDirect3dLightPart>(c->lights, geDirect3dReleaseLight);
  DestroyBuiltIn(&c->particleMaterial);
  DestroyBuiltIn(&c->backgroundMaterial);
  DestroyBuiltIn(&c->auxMaterial);
  ForEachPart<geDirect3dMaterialPart>(c->materials, geDirect3dReleaseMaterialObjects);
}

// What is still added when the context goes loses its part here, as if removed one by one:
// objects (with their meshes' materials), particle systems, lights, the built-in materials, then
// the remaining materials and the white materials that stand for added textures. The records
// themselves stay with their owners, free of any pointer into the context.
void DetachEverything(geDirect3dContext* c) {
  utDrainList<geDirect3dObjectPart>(c->objects, [](geDirect3dObjectPart* part) { geDirect3dRemoveObject(part->object); });
  utDrainList<geDirect3dParticlePart>(c->particleSystems,
                                [c](geDirect3dParticlePart* part) { c->RemoveParticleSystem(part->system); });
  utDrainList<geDirect3dLightPart>(c->lights, [](geDirect3dLightPart* part) { geDirect3dRemoveLight(part->light); });
  DestroyBuiltIn(&c->particleMaterial);
  DestroyBuiltIn(&c->backgroundMaterial);
  DestroyBuiltIn(&c->auxMaterial);
  // The white material of an added texture is known by its texture part naming this same part as
  // its wrapper. Another material using that texture does not match and is removed as an ordinary
  // one.
  utDrainList<geDirect3dMaterialPart>(c->materials, [](geDirect3dMaterialPart* part) {
    geDirect3dTexturePart* texture = part->texturePart;
    if (texture && texture->wrapper == part) {
      // The texture's last remove, whatever its count of adds: it destroys the white material.
      texture->wrapperAdds = 1;
      geDirect3dRemoveTexture(texture->texture);
    } else {
      geDirect3dRemoveMaterial(part->material);
    }
  });
}

}  // namespace

// Always stores the rectangle and its float forms; RecreateDevice sends the stored rectangle again
// to a new device. The device takes a size, not the far corner: left 10, top 20, right 650, bottom
// 500 is sent as 10, 20, 640, 480.
int32_t geDirect3dSetViewport(geDirect3dContext* c, const geDisplayRect& v) {
  if (!c) return kGeNullPtrParam;
  c->viewportRect = v;
  c->viewWidth = static_cast<float>(v.right - v.left);
  c->viewHeight = static_cast<float>(v.bottom - v.top);
  c->viewLeft = static_cast<float>(v.left);
  c->viewTop = static_cast<float>(v.top);
  if (!c->viewportObject || !c->device) return kGeNoError;
  SurfaceResult r = c->device->set_viewport(v.left, v.top, v.right - v.left, v.bottom - v.top);
  return r == SurfaceResult::Ok ? kGeNoError : Fail("LPVIEWPORT::SetViewport2: ", r);
}


int32_t geDirect3dContext::GetNumGraphicsDevices(int32_t* count) {
  *count = softwareCount + hardwareCount;
  return kGeNoError;
}

// The kinds present, Ramp, RGB, MMX, then hardware; `kinds` holds GetNumGraphicsDevices entries.
int32_t geDirect3dContext::GetGraphicsDevices(int32_t* kinds) {
  int32_t n = 0;
  const int32_t room = softwareCount + hardwareCount;
  auto put = [&](int32_t kind) {
    // Bounds the writes by the count that the caller sized the array with.
    if (n < room) kinds[n++] = kind;
  };
  if (rampPresent) put(kGeDeviceRamp);
  if (rgbPresent) put(kGeDeviceRgb);
  if (mmxPresent) put(kGeDeviceMmx);
  if (hardwareCount > 0) put(kGeDeviceHardware);
  return kGeNoError;
}

// The frame.

namespace {

// Brings the device and the cached values back to a known match: no blending, no texture and, on
// the ramp device, no material. It runs at both ends of a frame, so drawing code can compare with
// the caches to decide what to send, and no texture stays bound between frames.
int32_t ResetCachedState(geDirect3dContext* c) {
  SurfaceResult r = c->device->set_render_state(27, 0);
  if (r != SurfaceResult::Ok) return Fail("LPDIRECT3DDEVICE::SetRenderState: ", r);
  c->blendState = 0;
  if (c->rampChosen) {
    if ((r = c->device->set_light_state(1, 0)) != SurfaceResult::Ok) return Fail("LPDIRECT3DDEVICE::SetLightState: ", r);
    c->currentMaterial = 0;
  }
  if ((r = c->device->set_texture(0, nullptr)) != SurfaceResult::Ok) return Fail("LPDIRECT3DDEVICE::SetTexture: ", r);
  c->currentTexture = nullptr;
  return kGeNoError;
}

}  // namespace

// Opens the scene, applies the settings gathered since the last frame, resets the caches and loads
// the camera's matrices. A context without a camera still gets a scene, with the transforms left
// as they were.
int32_t geDirect3dBeginRendering(geDirect3dContext* c) {
  if (!c) return kGeNullPtrParam;
  if (!c->device) return kGeNullPtrParam;
  geNextFrameStamp();
  const geMatrix* view = nullptr;
  const geMatrix* projection = nullptr;
  if (c->camera) {
    geGetCameraViewMatrix(c->camera, &view);
    geGetCameraProjectionMatrix(c->camera, &projection);
  }
  // A second begin without an end keeps the open scene but still refreshes the states and
  // matrices.
  if (!c->sceneOpen) {
    SurfaceResult r = c->device->begin_scene();
    if (r != SurfaceResult::Ok) return Fail("LPDIRECT3DDEVICE::BeginScene: ", r);
    c->sceneOpen = 1;
  }
  int32_t result = geDirect3dUpdateRenderingContext(c, c->pendingFlags, &c->pending);
  // Cleared before the result is looked at, so settings that failed are not tried again every
  // frame.
  c->pendingFlags = 0;
  if (result != kGeNoError) return result;
  if ((result = ResetCachedState(c)) != kGeNoError) return result;
  if (view && c->device->set_transform(2, view->m) != SurfaceResult::Ok) return kGeDirectXError;
  if (projection && c->device->set_transform(3, projection->m) != SurfaceResult::Ok) return kGeDirectXError;
  return kGeNoError;
}

int32_t geDirect3dEndRendering(geDirect3dContext* c) {
  if (!c) return kGeNullPtrParam;
  if (!c->device) return kGeNullPtrParam;
  int32_t result = ResetCachedState(c);
  if (result != kGeNoError) return result;
  if (c->sceneOpen) {
    // Cleared before the call, so that even after a failed end the next frame opens a scene of its
    // own.
    c->sceneOpen = 0;
    SurfaceResult r = c->device->end_scene();
    if (r != SurfaceResult::Ok) return Fail("LPDIRECT3DDEVICE::EndScene: ", r);
  }
  return kGeNoError;
}

int32_t geDirect3dClearCamera(geDirect3dContext* c, const geDisplayRect* rect, int32_t colour, int32_t depth) {
  if (!c) return kGeNullPtrParam;
  if (!c->viewportObject || !c->device) return kGeNullPtrParam;
  // Bit 0 asks for the colour and bit 1 for the depth, so both together give 3. With neither there
  // is nothing to do, which counts as success.
  const uint32_t flags = (colour ? 1u : 0u) | (depth ? 2u : 0u);
  if (!flags) return kGeNoError;
  // A null rectangle means the whole viewport. The depth is cleared to 1.0, the far end of its
  // range.
  const geDisplayRect area = rect ? *rect : c->viewportRect;
  const uint32_t packed = MaskForDisplay(geDirect3dPackColour(c->backgroundColour), c->displayFormat);
  SurfaceResult r = c->device->clear(platform::Rect{area.left, area.top, area.right, area.bottom}, flags, packed, 1.0f);
  return r == SurfaceResult::Ok ? kGeNoError : Fail("LPVIEWPORT::Clear2 ", r);
}

// The stored colour is what geDirect3dClearCamera uses, so the change shows at the next clear even
// without a background material. While there is no device, RecreateRendererObjects later makes the
// material from the same stored colour.
int32_t geDirect3dContext::SetBackgroundColor(float r, float g, float b, uint32_t packed) {
  geRendererBackEnd::SetBackgroundColor(r, g, b, packed);
  backgroundColour[0] = r;
  backgroundColour[1] = g;
  backgroundColour[2] = b;
  if (!backgroundMaterial || !backgroundMaterial->rendererParts[0]) return kGeNoError;
  int32_t result = geSetMaterialColor(backgroundMaterial, backgroundColour);
  if (result != kGeNoError) return result;
  auto* part = static_cast<geDirect3dMaterialPart*>(backgroundMaterial->rendererParts[0]);
  if (!device || !part->deviceMaterial) return kGeNoError;
  // The device's values are read first, so the fields not assigned below, such as the specular and
  // emissive colours, go back unchanged.
  platform::Material3d m{};
  SurfaceResult s = device->get_material(part->handle, &m);
  if (s != SurfaceResult::Ok) return Fail("LPDIRECT3DMATERIAL::GetMaterial: ", s);
  m.diffuse[0] = r;
  m.diffuse[1] = g;
  m.diffuse[2] = b;
  m.diffuse[3] = 1.0f;
  m.ambient[0] = m.ambient[1] = m.ambient[2] = 0.0f;
  m.ambient[3] = 1.0f;
  m.specular[3] = 1.0f;
  m.emissive[3] = 1.0f;
  m.ramp_size = 1;
  s = device->set_material(part->handle, m);
  return s == SurfaceResult::Ok ? kGeNoError : Fail("LPDIRECT3DMATERIAL::SetMaterial: ", s);
}

int32_t geDirect3dContext::SetAuxColor(const float* rgb) {
  geRendererBackEnd::SetAuxColor(rgb);
  for (int i = 0; i < 3; ++i) auxColour[i] = rgb[i];
  if (!auxMaterial || !auxMaterial->rendererParts[0] || !device) return kGeNoError;
  auto* part = static_cast<geDirect3dMaterialPart*>(auxMaterial->rendererParts[0]);
  if (!part->deviceMaterial) return kGeNoError;
  platform::Material3d m{};
  SurfaceResult s = device->get_material(part->handle, &m);
  if (s != SurfaceResult::Ok) return Fail("LPDIRECT3DMATERIAL::GetMaterial: ", s);
  // Unlike the background material, this one gets the colour as ambient too. The alpha values stay
  // as the device had them.
  for (int i = 0; i < 3; ++i) m.diffuse[i] = m.ambient[i] = rgb[i];
  s = device->set_material(part->handle, m);
  return s == SurfaceResult::Ok ? kGeNoError : Fail("LPDIRECT3DMATERIAL::SetMaterial: ", s);
}

// Rendering context and states.

int32_t geDirect3dContext::SetRenderingContext(uint32_t flags, geRenderingContext* given) {
  // Inside a scene, settings go to the device at once. Outside one they are merged into `pending`:
  // flags add up over several calls, and a later value for the same word wins. An error in a
  // postponed setting therefore comes out of geDirect3dBeginRendering, not from here.
  if (sceneOpen) return geDirect3dUpdateRenderingContext(this, flags, given);
  geCopyRenderingContextWords(flags, given, &pending);
  pendingFlags |= flags;
  return kGeNoError;
}

int32_t geDirect3dContext::SetAmbientColor(const float* rgb) {
  if (!device) {
    // Without a device, the colour goes straight into the context words, which geDirect3dActivate
    // sends in full to a new device.
    for (int i = 0; i < 3; ++i) context.word[21 + i].f = rgb[i];
    return geRendererBackEnd::SetAmbientColor(rgb);
  }
  geRenderingContext given{};
  for (int i = 0; i < 3; ++i) given.word[21 + i].f = rgb[i];
  geRendererBackEnd::SetAmbientColor(rgb);
  // Flag 0x20000 selects words 21 to 23 alone, so the zeros in the rest of `given` are not
  // applied.
  return SetRenderingContext(0x20000, &given);
}

// State 0 turns depth off, 3 tests and writes, and 2 differs from 3 only in sending 0 instead of 1
// to render state 14. State 1 is refused. Word 17 is updated only after the device has taken all
// three states.
int32_t geDirect3dContext::SetZBufferState(int32_t state) {
  if (!device) {
    if (state == 1) return kGeUnimplemented;
    context.word[17].i = state;
    return kGeNoError;
  }
  SurfaceResult r;
  if (state == 1) return kGeUnimplemented;
  if (state == 0) {
    if ((r = device->set_render_state(23, 8)) != SurfaceResult::Ok ||
        (r = device->set_render_state(14, 0)) != SurfaceResult::Ok ||
        (r = device->set_render_state(7, 0)) != SurfaceResult::Ok)
      return Fail("LPDIRECT3DDEVICE::SetRenderState: ", r);
  } else {
    // The w-buffer needs both the request in word 28 and a capable device; otherwise the ordinary
    // depth buffer is used without an error.
    const uint32_t enable = (context.word[28].i == 1 && wBufferCapable) ? 2 : 1;
    if ((r = device->set_render_state(23, 4)) != SurfaceResult::Ok ||
        (r = device->set_render_state(14, state == 2 ? 0 : 1)) != SurfaceResult::Ok ||
        (r = device->set_render_state(7, enable)) != SurfaceResult::Ok)
      return Fail("LPDIRECT3DDEVICE::SetRenderState: ", r);
  }
  context.word[17].i = state;
  return kGeNoError;
}

// A mode outside 0..3 sends nothing and still succeeds. The steps go out in order, and the first
// refusal stops them.
int32_t geDirect3dUpdateTextureFiltering(geDirect3dContext* c, int32_t mode) {
  if (!c) return kGeNullPtrParam;
  if (!c->device) return kGeNoError;
  struct Step {
    int state;
    uint32_t value;
  };
  std::vector<Step> steps;
  switch (mode) {
    case 0: steps = {{17, 1}, {16, 1}, {18, 1}}; break;
    case 1: steps = {{17, 2}, {16, 2}, {18, 1}}; break;
    case 2: steps = {{16, 2}, {18, 2}}; break;
    case 3: steps = {{16, 2}, {18, 3}}; break;
    default: return kGeNoError;
  }
  for (const Step& s : steps) {
    SurfaceResult r = c->device->set_texture_stage_state(0, s.state, s.value);
    if (r != SurfaceResult::Ok) return Fail("LPDIRECT3DDEVICE::SetTextureStageState: ", r);
  }
  return kGeNoError;
}

// Sends the groups chosen by `flags` and records each group's words after the device has accepted
// them. A failure stops at that group, with the earlier ones already applied. Without a device the
// words are only copied, to be sent on activation.
int32_t geDirect3dUpdateRenderingContext(geDirect3dContext* c, uint32_t flags, geRenderingContext* given) {
  if (!c || !given) return kGeNullPtrParam;
  geRenderingContext& cur = c->context;
  platform::Device3d* d = c->device.get();
  if (!d) {
    geCopyRenderingContextWords(flags, given, &cur);
    return kGeNoError;
  }
  // A private copy, so missing words can be filled in without altering the caller's record, and so
  // `given` may be the context's own record.
  geRenderingContext g = *given;
  SurfaceResult r = SurfaceResult::Ok;
  auto render = [&](int state, uint32_t value) {
    r = d->set_render_state(state, value);
    if (r != SurfaceResult::Ok) Fail("LPDIRECT3DDEVICE::SetRenderState: ", r);
    return r == SurfaceResult::Ok;
  };
  auto light = [&](int state, uint32_t value) {
    r = d->set_light_state(state, value);
    if (r != SurfaceResult::Ok) Fail("LPDIRECT3DDEVICE::SetLightState: ", r);
    return r == SurfaceResult::Ok;
  };
  auto stage = [&](int state, uint32_t value) {
    r = d->set_texture_stage_state(0, state, value);
    if (r != SurfaceResult::Ok) Fail("LPDIRECT3DDEVICE::SetTextureStageState: ", r);
    return r == SurfaceResult::Ok;
  };
  if (flags & 0x20000) {
    const float rgb[3] = {g.word[21].f, g.word[22].f, g.word[23].f};
    const uint32_t packed = geDirect3dPackColour(rgb);
    if (!light(2, packed | 0xff000000u)) return kGeDirectXError;
    for (int i = 21; i <= 23; ++i) cur.word[i] = g.word[i];
    c->ambientPacked = packed;
  }
  if (flags & 0x800000) {
    if (!(flags & 0x2000)) {
      // The w-buffer choice takes effect only through the depth states, so a change sends them
      // again. If no depth state was given, the current one is reused.
      g.word[17] = cur.word[17];
      flags |= 0x2000;
    }
    // Stored ahead of the depth block because SetZBufferState reads word 28 from the context, not
    // from `g`.
    cur.word[28] = g.word[28];
  }
  if (flags & 0x2000) {
    int32_t result = c->SetZBufferState(g.word[17].i);
    if (result != kGeNoError) return result;
  }
  if (flags & 0x40000) {
    if (!render(26, static_cast<uint32_t>(g.word[24].i))) return kGeDirectXError;
    cur.word[24] = g.word[24];
  }
  if (flags & 0x20) {
    // The fog mode decides which device states carry the start and end, so a new mode must send
    // colour, start and end again. Those the caller did not flag are taken from the current
    // settings.
    for (uint32_t f : {0x40u, 0x80u, 0x100u})
      if (!(flags & f)) geCopyRenderingContextWords(f, &cur, &g);
    flags |= 0x40 | 0x80 | 0x100 | 0x200;
    int32_t mode = g.word[7].i;
    // Table fog on a device without it becomes vertex fog. A request for mode 2 then sends the
    // states of mode 1, and word 7 records 1, so the start and end below also follow the vertex
    // route.
    if (mode == 2 && !c->tableFog) mode = 1;
    bool ok = true;
    switch (mode) {
      case 0: ok = render(28, 0) && light(4, 0) && render(35, 0); break;
      case 1: ok = render(28, 1) && light(4, 3) && render(35, 0); break;
      case 2: ok = render(28, 1) && light(4, 0) && render(35, 3); break;
      default: break;
    }
    if (!ok) return kGeDirectXError;
    cur.word[7].i = mode;
  }
  if (flags & 0x40) {
    const float rgb[3] = {g.word[8].f, g.word[9].f, g.word[10].f};
    if (!render(34, MaskForDisplay(geDirect3dPackColour(rgb), c->displayFormat))) return kGeDirectXError;
    for (int i = 8; i <= 10; ++i) cur.word[i] = g.word[i];
  }
  auto fogScale = [c, &cur]() {
    // One over the fog range: 300 to 1000 gives 1/700, about 0.00143, and an empty range gives 0
    // instead of a division by zero. If start and end both change, the first call still sees the
    // old end and the second leaves the right value.
    const float range = cur.word[12].f - cur.word[11].f;
    c->fogScale = range != 0.0f ? 1.0f / range : 0.0f;
  };
  if (flags & 0x80) {
    // Vertex fog takes its start as a light state, table fog as a render state. With fog off
    // neither is sent, but the word is kept for when fog is switched on. This depends on the mode
    // block above having already updated word 7.
    if (cur.word[7].i == 1 && !light(5, Bits(g.word[11].f))) return kGeDirectXError;
    if (cur.word[7].i == 2 && !render(36, Bits(g.word[11].f))) return kGeDirectXError;
    cur.word[11] = g.word[11];
    fogScale();
  }
  if (flags & 0x100) {
    if (cur.word[7].i == 1 && !light(6, Bits(g.word[12].f))) return kGeDirectXError;
    if (cur.word[7].i == 2 && !render(37, Bits(g.word[12].f))) return kGeDirectXError;
    cur.word[12] = g.word[12];
    fogScale();
  }
  if (flags & 0x2) {
    const int32_t fill = g.word[3].i;
    if (fill >= 0 && fill <= 2) {
      // The engine's fill numbers run opposite to the device's: 0, 1 and 2 are sent as 3, 2 and 1.
      // Other values are ignored and leave the old setting.
      if (!render(8, fill == 0 ? 3 : fill == 1 ? 2 : 1)) return kGeDirectXError;
      cur.word[3] = g.word[3];
    }
  }
  if (flags & 0x400) {
    if (!render(9, g.word[14].i == 1 ? 1 : 2)) return kGeDirectXError;
    cur.word[14] = g.word[14];
  }
  // These fixed settings of texture stage 0 go out with any change at all. With no flags, as in a
  // frame with nothing pending, nothing is sent.
  if (flags) {
    if (!stage(2, 2) || !stage(3, 0) || !stage(1, 4) || !stage(5, 2) || !stage(6, 0) || !stage(4, 4))
      return kGeDirectXError;
  }
  if (flags & 0x1) {
    // The sense is inverted: word 0 is zero when perspective correction is wanted, and the device
    // is sent 1.
    if (!render(4, g.word[0].i == 0 ? 1 : 0)) return kGeDirectXError;
    cur.word[0] = g.word[0];
  }
  if (flags & 0x8) {
    int32_t result = geDirect3dUpdateTextureFiltering(c, g.word[5].i);
    if (result != kGeNoError) return result;
    cur.word[5] = g.word[5];
    c->currentFilter = g.word[5].i;
  }
  if (flags & 0x800) {
    if (!render(31, static_cast<uint32_t>(g.word[15].i))) return kGeDirectXError;
    cur.word[15] = g.word[15];
  }
  if (flags & 0x1000) {
    const int32_t cull = g.word[16].i;
    if (cull >= 0 && cull <= 2) {
      // The engine counts culling modes from 0 and the device from 1, so the default 2 is sent as
      // 3. A value outside 0..2 is ignored.
      if (!render(22, static_cast<uint32_t>(cull + 1))) return kGeDirectXError;
      cur.word[16] = g.word[16];
    }
  }
  return kGeNoError;
}

int32_t geDirect3dContext::Set2dMode(int32_t on) {
  // Cleared before the mode changes, so polygons gathered in one mode are not carried over into
  // the other.
  geDirect3dClearBatch();
  mode2d = on;
  return kGeNoError;
}

int32_t geDirect3dContext::SetLighting(int32_t on) { return geDirect3dSetRendererLighting(this, on); }

int32_t geDirect3dContext::SetMaxNumMipmaps(int32_t count) {
  maxMipmaps = count;
  // Affects textures prepared from now on, as each takes a copy of `request` at that time. While
  // there is no device, only the limit is kept, and geDirect3dActivate applies it.
  if (deviceActive && device) request.levelCount = platform::device3d_system().mipmaps ? count : 0;
  return kGeNoError;
}

int32_t geDirect3dContext::SetTextureDetail(int32_t detail) {
  textureDetail = detail;
  if (deviceActive) request.detailDivisor = detail;
  return kGeNoError;
}

// The managed textures leave video memory; each comes back when it is next drawn with.
int32_t geDirect3dContext::ResetTextureManagement() {
  if (direct3d && directDraw) directDraw->evict_managed_textures();
  return kGeNoError;
}

int32_t geDirect3dContext::ResetWorldTransform() {
  if (!device) return kGeNoError;
  geMatrix identity;
  geSetIdentity(&identity);
  SurfaceResult r = device->set_transform(1, identity.m);
  return r == SurfaceResult::Ok ? kGeNoError : Fail("LPDIRECT3DDEVICE::SetTransform: ", r);
}

int32_t geDirect3dContext::UpdateCameraTransforms(int32_t viewChanged, int32_t projectionChanged) {
  // Outside a scene nothing needs sending, because geDirect3dBeginRendering loads both matrices
  // anyway.
  if (!sceneOpen || !device || !camera) return kGeNoError;
  const geMatrix* m = nullptr;
  if (viewChanged && (geGetCameraViewMatrix(camera, &m) != kGeNoError || device->set_transform(2, m->m) != SurfaceResult::Ok))
    return kGeDirectXError;
  if (projectionChanged &&
      (geGetCameraProjectionMatrix(camera, &m) != kGeNoError || device->set_transform(3, m->m) != SurfaceResult::Ok))
    return kGeDirectXError;
  return kGeNoError;
}

// Lights.

int32_t geDirect3dContext::AddLight(geLight* light) { return geDirect3dAddLight(this, light); }
int32_t geDirect3dContext::RemoveLight(geLight* light) {
  // Another renderer's light: as one without a part.
  if (light && geDirect3dHeldElsewhere(LightPart(light), this)) return kGeNotInitialized;
  return geDirect3dRemoveLight(light);
}

// Makes the light's part and puts the part on `lights` and the light itself on `engineLights`. The
// light points to its part only after both lists have accepted their entries, so a failed append
// leaves it as if never added. Without a live device, the device light is made later by
// RecreateRendererObjects.
int32_t geDirect3dAddLight(geDirect3dContext* context, geLight* light) {
  if (!context || !light) return kGeNullPtrParam;
  // Added again: the one part stands (a second would stay on the list after the light's removal).
  if (geDirect3dLightPart* held = LightPart(light))
    return held->context == context ? kGeNoError : kGeAlreadyInitialized;
  geDirect3dLightPart* part = nullptr;
  int32_t result = geDirect3dAllocPart(&part);
  if (result != kGeNoError) return result;
  part->light = light;
  part->context = context;
  part->enable = 1;
  if ((result = utAppendToList(context->lights, part, &part->node)) != kGeNoError) {
    geDirect3dFreePart(part);
    return result;
  }
  // Without its place among the lights the engine lights objects with, the light is refused.
  if ((result = utAppendToList(context->engineLights, light, nullptr)) != kGeNoError) {
    utRemoveNode(context->lights, part->node);
    geDirect3dFreePart(part);
    return result;
  }
  light->rendererParts[0] = part;
  return context->deviceActive && context->device ? geDirect3dRecreateLight(part) : kGeNoError;
}

int32_t geDirect3dRemoveLight(geLight* light) {
  if (!light) return kGeNullPtrParam;
  geDirect3dLightPart* part = LightPart(light);
  if (!part) return kGeNotInitialized;
  // The result is kept and returned at the end, so an error in releasing the device light does not
  // stop the removal.
  int32_t result = geDirect3dReleaseLight(part);
  utRemoveNode(part->context->lights, part->node);
  // No node was kept for this list, so it is searched by light. The loop must leave right after
  // the removal, as the node it stands on is gone.
  for (utListNode* n = part->context->engineLights->first; n; n = n->next)
    if (n->item == light) {
      utRemoveNode(part->context->engineLights, n);
      break;
    }
  light->rendererParts[0] = nullptr;
  geDirect3dFreePart(part);
  return result;
}

namespace {

// An engine light as a device light: kind 2 directional, every other kind a point light; the
// part's enable flag decides whether it is active.
int32_t GiveLightValues(geDirect3dLightPart* part) {
  if (!part->deviceLight) return kGeNotInitialized;
  geLightDescription d{};
  int32_t result = geGetLightInfo(part->light, &d);
  if (result != kGeNoError) return result;
  platform::Light3d l;
  l.type = d.kind == 2 ? 3 : 1;
  for (int i = 0; i < 3; ++i) {
    l.colour[i] = d.color[i];
    l.position[i] = d.position[i];
    l.direction[i] = d.direction[i];
    l.attenuation[i] = d.attenuation[i];
  }
  l.range = d.range;
  l.active = part->enable != 0;
  SurfaceResult r = part->context->device->set_light(part->deviceLight, l);
  return r == SurfaceResult::Ok ? kGeNoError : Fail("LPDIRECT3DLIGHT::SetLight: ", r);
}

}  // namespace

int32_t geDirect3dUpdateLight(geLight* light) {
  if (!light) return kGeNullPtrParam;
  geDirect3dLightPart* part = LightPart(light);
  if (!part) return kGeNotInitialized;
  // Counts as success: the new values are read from the light itself when its device light is next
  // made.
  if (!LightingLive(part->context)) return kGeNoError;
  return GiveLightValues(part);
}

int32_t geDirect3dEnableD3dLight(geLight* light, int32_t on) {
  if (!light) return kGeNullPtrParam;
  geDirect3dLightPart* part = LightPart(light);
  if (!part) return kGeNotInitialized;
  // Remembered in the part even with no device light; GiveLightValues applies it when one is made.
  part->enable = on;
  if (!LightingLive(part->context)) return kGeNoError;
  if (!part->deviceLight) return kGeNotInitialized;
  platform::Light3d l;
  // Read back first, so that only the active flag changes.
  SurfaceResult r = part->context->device->get_light(part->deviceLight, &l);
  if (r != SurfaceResult::Ok) return Fail("LPDIRECT3DLIGHT::GetLight: ", r);
  l.active = on != 0;
  r = part->context->device->set_light(part->deviceLight, l);
  return r == SurfaceResult::Ok ? kGeNoError : Fail("LPDIRECT3DLIGHT::SetLight: ", r);
}

// Safe to repeat: with lighting off, or with a device light already there, it succeeds without
// doing anything. A light that is added but has no device object is therefore a normal state.
int32_t geDirect3dRecreateLight(geDirect3dLightPart* part) {
  if (!part) return kGeNullPtrParam;
  geDirect3dContext* c = part->context;
  if (!c->lighting) return kGeNoError;
  if (!part->light || !c->direct3d || !c->viewportObject || !c->device) return kGeInternalError;
  if (part->deviceLight) return kGeNoError;
  SurfaceResult r = c->device->create_light(&part->deviceLight);
  if (r != SurfaceResult::Ok) return Fail("LPD3D3::CreateLight: ", r);
  int32_t result = GiveLightValues(part);
  if (result != kGeNoError) {
    // A device light that could not take its values is given back and its handle cleared; a handle
    // left behind would make the next attempt return early as if the light were ready.
    c->device->release_light(part->deviceLight);
    part->deviceLight = 0;
  }
  return result;
}

int32_t geDirect3dReleaseLight(geDirect3dLightPart* part) {
  if (!part) return kGeNullPtrParam;
  if (!part->light) return kGeInternalError;
  if (!part->deviceLight) return kGeNoError;
  // If the device has already gone, the handle has nothing left to release and is only cleared.
  if (part->context->device) part->context->device->release_light(part->deviceLight);
  part->deviceLight = 0;
  return kGeNoError;
}

int32_t geDirect3dSetRendererLighting(geDirect3dContext* context, int32_t on) {
  if (!context) return kGeNullPtrParam;
  // Stored before the lights are visited, because geDirect3dRecreateLight reads it and would make
  // nothing while it is still off.
  context->lighting = on;
  if (!context->deviceActive || !context->device) return kGeNoError;
  return ForEachPart<geDirect3dLightPart>(context->lights, [on](geDirect3dLightPart* part) {
    return on ? geDirect3dRecreateLight(part) : geDirect3dReleaseLight(part);
  });
}

// Materials and textures.

int32_t geDirect3dContext::AddMaterial(geMaterial* material, int32_t flag) {
  const int32_t result = geDirect3dAddMaterial(this, flag, material);
  auto* part = material ? static_cast<geDirect3dMaterialPart*>(material->rendererParts[0]) : nullptr;
  // The part decides here, not the result. A part made by a failed add has already been removed,
  // leaving null, while an older part that failed to rebuild is still there and counts as added.
  // The mark keeps the part alive when no mesh uses it.
  if (part && part->context == this) part->added = 1;
  return result;
}

// A mesh still using the material keeps its part.
int32_t geDirect3dContext::RemoveMaterial(geMaterial* material) {
  if (!material) return kGeNullPtrParam;
  auto* part = static_cast<geDirect3dMaterialPart*>(material->rendererParts[0]);
  if (!part || part->context != this) return kGeNoError;
  part->added = 0;
  return geDirect3dReleaseUnheldMaterial(part);
}
int32_t geDirect3dContext::AddTexture(geTexture* texture) { return geDirect3dAddTexture(this, texture); }
int32_t geDirect3dContext::RemoveTexture(geTexture* texture) {
  auto* part = texture ? static_cast<geDirect3dTexturePart*>(texture->rendererParts[0]) : nullptr;
  if (part && geDirect3dHeldElsewhere(part->wrapper, this)) return kGeNoError;
  return geDirect3dRemoveTexture(texture);
}

namespace {

// Finds or makes the texture's part. A new part carries no reference yet, so the caller must add
// one or free the part itself.
int32_t TexturePartOf(geTexture* texture, geDirect3dTexturePart** out) {
  auto* part = static_cast<geDirect3dTexturePart*>(texture->rendererParts[0]);
  if (!part) {
    int32_t result = geDirect3dAllocPart(&part);
    if (result != kGeNoError) return result;
    part->texture = texture;
    texture->rendererParts[0] = part;
  }
  *out = part;
  return kGeNoError;
}

// Drops one reference; the last one frees the part.
void DropTextureReference(geDirect3dTexturePart* part) {
  if (!part) return;
  if (--part->refCount > 0) return;
  part->texture->rendererParts[0] = nullptr;
  geDirect3dFreePart(part);
}

// `deviceUse` counts the materials with live device objects, while `refCount` keeps the part
// itself. With two such materials on one texture, releasing the first leaves the interfaces in
// place; releasing the second deletes them and frees the images.
int32_t DropDeviceUse(geDirect3dTexturePart* part) {
  if (part->deviceUse <= 0) return kGeInternalError;
  if (--part->deviceUse > 0) return part->textureInterface ? kGeNoError : kGeInternalError;
  delete part->videoInterface;
  delete part->textureInterface;
  // `deviceTexture` only points to one of the other two, so it is cleared and not deleted.
  part->videoInterface = part->textureInterface = part->deviceTexture = nullptr;
  geFreeTextureImages(part->texture);
  return kGeNoError;
}

// Scales the colour by the material's factors: colour 0.5 with diffuse 0.8 gives 0.4. A negative
// `specularAlpha` stands for the material's own alpha, with an emissive alpha of 0; otherwise the
// value given is used for both.
platform::Material3d DeviceValues(const geMaterialDescriptor& d, float specularAlpha) {
  platform::Material3d m{};
  for (int i = 0; i < 3; ++i) {
    m.diffuse[i] = d.color[i] * d.diffuse;
    m.ambient[i] = d.color[i] * d.ambient;
  }
  m.diffuse[3] = m.ambient[3] = d.alpha;
  m.specular[3] = specularAlpha < 0 ? d.alpha : specularAlpha;
  m.emissive[3] = specularAlpha < 0 ? 0.0f : specularAlpha;
  m.ramp_size = 16;
  return m;
}

// Puts the alpha byte in bits 24 to 31, the ones left free by a colour packed as 0xRRGGBB.
uint32_t AlphaBits(float alpha) { return geColorByte(alpha) << 24; }

}  // namespace

int32_t geDirect3dAddMaterial(geDirect3dContext* context, int32_t videoMemory, geMaterial* material) {
  if (!context || !material) return kGeNullPtrParam;
  auto* part = static_cast<geDirect3dMaterialPart*>(material->rendererParts[0]);
  if (geDirect3dHeldElsewhere(part, context)) return kGeAlreadyInitialized;
  // A part made for this add goes again when it cannot be made whole.
  bool made = false;
  if (!part) {
    int32_t result = geDirect3dAllocPart(&part);
    if (result != kGeNoError) return result;
    part->material = material;
    part->context = context;
    if ((result = utAppendToList(context->materials, part, &part->node)) != kGeNoError) {
      geDirect3dFreePart(part);
      return result;
    }
    material->rendererParts[0] = part;
    made = true;
    if (material->texture) {
      if ((result = TexturePartOf(material->texture, &part->texturePart)) != kGeNoError) {
        // The texture part is still null at this point, so the removal drops no reference that was
        // never taken.
        geDirect3dRemoveMaterial(material);
        return result;
      }
      ++part->texturePart->refCount;
    }
  }
  part->videoMemory = videoMemory;
  part->alphaBits = AlphaBits(material->alpha);
  if (!context->deviceActive || !context->device) return kGeNoError;
  const int32_t result = geDirect3dRecreateMaterial(part);
  // Only a part made by this call is taken back; an older one may still be held by an earlier add
  // or by meshes.
  if (result != kGeNoError && made) geDirect3dRemoveMaterial(material);
  return result;
}

int32_t geDirect3dRecreateMaterial(geDirect3dMaterialPart* part) {
  if (!part) return kGeNullPtrParam;
  if (part->deviceMaterial) return kGeNoError;
  geDirect3dContext* c = part->context;
  if (!c->device) return kGeNotInitialized;
  geMaterialDescriptor d{};
  int32_t result = geGetMaterialDescriptor(part->material, &d);
  if (result != kGeNoError) return result;
  SurfaceResult r = c->device->create_material(&part->handle);
  if (r != SurfaceResult::Ok) return Fail("LPDIRECT3D::CreateMaterial: ", r);
  // Set as soon as the handle exists, ahead of the texture and the values, so that if a later step
  // fails geDirect3dReleaseMaterialObjects still frees the handle and gives back the texture use.
  part->deviceMaterial = 1;
  if (part->texturePart &&
      (result = geDirect3dMakeTextureFromBitmap(c, part->texturePart, part->videoMemory)) != kGeNoError)
    return result;
  if ((r = c->device->set_material(part->handle, DeviceValues(d, -1.0f))) != SurfaceResult::Ok)
    return Fail("LPDIRECT3DMATERIAL::SetMaterial: ", r);
  part->alphaBits = AlphaBits(d.alpha);
  return kGeNoError;
}

// Releases the device side only. The part, its list entry and its texture reference remain, so
// geDirect3dRecreateMaterial can build it again.
int32_t geDirect3dReleaseMaterialObjects(geDirect3dMaterialPart* part) {
  if (!part) return kGeNullPtrParam;
  if (!part->deviceMaterial) return kGeNoError;
  if (part->context->device) part->context->device->release_material(part->handle);
  part->deviceMaterial = 0;
  part->handle = 0;
  return part->texturePart ? DropDeviceUse(part->texturePart) : kGeNoError;
}

int32_t geDirect3dRemoveMaterial(geMaterial* material) {
  if (!material) return kGeNullPtrParam;
  auto* part = static_cast<geDirect3dMaterialPart*>(material->rendererParts[0]);
  if (!part) return kGeNoError;
  // A material destroyed while a mesh part still holds it (its mesh let go of it first): the mesh
  // part draws that material's polygons without one from now on.
  if (part->meshUses > 0)
    ForEachPart<geDirect3dObjectPart>(part->context->objects, [part](geDirect3dObjectPart* op) {
      for (int32_t m = 0; m < op->meshCount; ++m)
        for (int32_t i = 0; i < op->meshParts[m]->materialCount; ++i)
          if (op->meshParts[m]->materialParts[i] == part) op->meshParts[m]->materialParts[i] = nullptr;
      return static_cast<int32_t>(kGeNoError);
    });
  // Comes before the reference is dropped, as it gives back the device use through the texture
  // part, which the drop may free. The material itself stays with the caller.
  geDirect3dReleaseMaterialObjects(part);
  DropTextureReference(part->texturePart);
  utRemoveNode(part->context->materials, part->node);
  material->rendererParts[0] = nullptr;
  geDirect3dFreePart(part);
  return kGeNoError;
}

int32_t geDirect3dReleaseUnheldMaterial(geDirect3dMaterialPart* part) {
  if (!part) return kGeNullPtrParam;
  // A part has two kinds of hold, the add mark and the count of mesh uses, and it goes only when
  // neither is left.
  return part->added || part->meshUses > 0 ? kGeNoError : geDirect3dRemoveMaterial(part->material);
}

int32_t geDirect3dUpdateMaterial(geMaterial* material) {
  if (!material) return kGeNullPtrParam;
  auto* part = static_cast<geDirect3dMaterialPart*>(material->rendererParts[0]);
  if (!part) return kGeNotInitialized;
  geDirect3dContext* c = part->context;
  geMaterialDescriptor d{};
  int32_t result = geGetMaterialDescriptor(material, &d);
  if (result != kGeNoError) return result;
  if (c->deviceActive && c->device) {
    if (part->deviceMaterial) {
      SurfaceResult r = c->device->set_material(part->handle, DeviceValues(d, 1.0f));
      if (r != SurfaceResult::Ok) return Fail("LPDIRECT3DMATERIAL::SetMaterial: ", r);
    } else if ((result = geDirect3dRecreateMaterial(part)) != kGeNoError) {
      return result;
    }
  }
  part->alphaBits = AlphaBits(material->alpha);
  // Follow a texture change.
  geDirect3dTexturePart* old = part->texturePart;
  geDirect3dTexturePart* now = nullptr;
  if (material->texture) {
    if ((result = TexturePartOf(material->texture, &now)) != kGeNoError) return result;
    // The new reference is taken before the old one is dropped. For an unchanged texture with one
    // reference the count goes 1, 2, 1; the other way round it would reach 0 and free the part
    // still in use.
    ++now->refCount;
  }
  if (now != old && c->deviceActive && c->device && part->deviceMaterial) {
    // The device use moves only when the texture really changed and this material has a device
    // object, since only then does it hold a use.
    if (old) DropDeviceUse(old);
    if (now && (result = geDirect3dMakeTextureFromBitmap(c, now, 1)) != kGeNoError) {
      // The part switches to the new texture even on failure, because its reference and device use
      // are already counted there and a later release must take them back from it.
      part->texturePart = now;
      DropTextureReference(old);
      return result;
    }
  }
  part->texturePart = now;
  DropTextureReference(old);
  return kGeNoError;
}

// Adds one device use of the texture. The first use prepares the image, and later ones share it.
// For example, on hardware a first material without video memory gets a prepared image in mode 2;
// a second one with it asks for mode 3, finds no video interface, and has only the video copy
// made.
int32_t geDirect3dMakeTextureFromBitmap(geDirect3dContext* c, geDirect3dTexturePart* part, int32_t videoMemory) {
  if (!c || !part) return kGeNullPtrParam;
  if (part->deviceUse < 0) return kGeInternalError;
  // A copy, so that the mode chosen for this texture does not alter the context's request.
  geTextureSurfaceRequest request = c->request;
  if (request.memoryMode >= 2) request.memoryMode = videoMemory ? 3 : 2;
  geTexture* texture = part->texture;
  // The use is counted before the work, so a failure further down is balanced when the caller's
  // material is released through DropDeviceUse.
  if (part->deviceUse++ > 0) {
    if (!part->textureInterface) return kGeInternalError;
    if (request.memoryMode != 3 || part->videoInterface) return kGeNoError;
    // A material that wants the texture in video memory after one that did without (as the
    // materials come back in their list's order when the device is made again): the prepared
    // image stays as it is and only its video twin is made, where refusing would keep the device
    // from coming back.
    geTextureImage* prepared = texture->currentImage ? texture->currentImage : texture->callerImage;
    if (!prepared) return kGeInternalError;
    if (!texture->videoImage) {
      const int32_t made = geCreateVideoTextureImage(prepared, &texture->videoImage);
      if (made != kGeNoError) return made;
    }
  } else {
    const int32_t result = gePrepareTexture(texture, &request);
    if (result != kGeNoError) return result;
  }
  geTextureImage* image = texture->currentImage ? texture->currentImage : texture->callerImage;
  if (!image || !image->surface) return Fail("LPDIRECTDRAWSURFACE::QueryInterface ", SurfaceResult::NotFound);
  if (request.memoryMode >= 1 && !part->textureInterface) {
    part->textureInterface = new platform::Texture3d{image->surface};
    part->deviceTexture = part->textureInterface;
  }
  if (request.memoryMode == 3 && !part->videoInterface) {
    geTextureImage* twin = texture->videoImage;
    if (!twin || !twin->surface) return Fail("LPDIRECTDRAWSURFACE::QueryInterface ", SurfaceResult::NotFound);
    part->videoInterface = new platform::Texture3d{twin->surface};
    if (videoMemory) {
      // A new video image has no content until the prepared one is copied into it.
      SurfaceResult r = twin->surface->blit(nullptr, *image->surface, nullptr);
      if (r != SurfaceResult::Ok) return Fail("LPDIRECT3DTEXTURE::Load: ", r);
    }
    // Once there is a video copy, drawing uses it, also for materials that did not ask for one.
    part->deviceTexture = part->videoInterface;
  }
  // The same three codes that ChooseTextureFormats treats as alpha formats. The image's real
  // format decides, not the requested one.
  part->hasAlpha = image->pixelFormat == 4 || image->pixelFormat == 5 || image->pixelFormat == 8;
  return kGeNoError;
}

// A texture is added by wrapping it in a white material, which gives it device objects by the
// ordinary material route. Further adds in the same context only raise `wrapperAdds`; a texture
// wrapped by another context is refused.
int32_t geDirect3dAddTexture(geDirect3dContext* c, geTexture* texture) {
  if (!c || !texture) return kGeNullPtrParam;
  geDirect3dTexturePart* part = nullptr;
  int32_t result = TexturePartOf(texture, &part);
  if (result != kGeNoError) return result;
  // The wrapper's adds are counted apart from the materials' references to the texture, so that a
  // texture also used by other materials still loses its wrapper with its last remove.
  if (part->wrapper) {
    if (part->wrapper->context != c) return kGeAlreadyInitialized;
    ++part->wrapperAdds;
    return kGeNoError;
  }
  geMaterial* material = nullptr;
  if ((result = geDirect3dCreateWhiteMaterial(texture, &material)) == kGeNoError &&
      (result = geDirect3dAddMaterial(c, 1, material)) != kGeNoError)
    geDestroyMaterial(material);
  if (result != kGeNoError) {
    // A part made for this add alone goes with it (the material's part, if made, dropped it).
    auto* left = static_cast<geDirect3dTexturePart*>(texture->rendererParts[0]);
    if (left && left->refCount <= 0 && !left->wrapper) {
      texture->rendererParts[0] = nullptr;
      geDirect3dFreePart(left);
    }
    return result;
  }
  part->wrapper = static_cast<geDirect3dMaterialPart*>(material->rendererParts[0]);
  part->wrapperAdds = 1;
  return kGeNoError;
}

int32_t geDirect3dRemoveTexture(geTexture* texture) {
  if (!texture) return kGeNullPtrParam;
  auto* part = static_cast<geDirect3dTexturePart*>(texture->rendererParts[0]);
  if (!part) return kGeNoError;
  // Two adds need two removes: the first brings the count from 2 to 1 and stops here, the second
  // reaches 0 and goes on. A texture with no wrapper, used only through materials, is left as it
  // is.
  if (!part->wrapper || --part->wrapperAdds > 0) return kGeNoError;
  geDirect3dMaterialPart* wrapper = part->wrapper;
  // Cleared before the material is removed, because that removal may drop the last reference and
  // free `part`.
  part->wrapper = nullptr;
  // Read out now, since the next call frees the wrapper's part.
  geMaterial* material = wrapper->material;
  geDirect3dRemoveMaterial(material);
  return geDestroyMaterial(material);
}

#include "engine/ge_direct3d.h"

#include <new>

#include "engine/ge_errors.h"
#include "engine/ge_object.h"
#include "engine/ge_light.h"
#include "engine/ge_material.h"
#include "engine/ut_alloc.h"

namespace {

// The settings of a new context: perspective-correct, solid, point filtering, no fog with colour
// 1, 1, 1 from 300 to 1000 (density 1), Gouraud, no sub-pixel correction, counter-clockwise
// culling, depth test and write, no ambient, dithering, no w-buffer.
geRenderingContext DefaultContext() {
  geRenderingContext c{};
  c.word[8].f = c.word[9].f = c.word[10].f = 1.0f;
  c.word[11].f = 300.0f;
  c.word[12].f = 1000.0f;
  c.word[13].f = 1.0f;
  c.word[14].i = 2;
  c.word[16].i = 2;
  c.word[17].i = 3;
  c.word[24].i = 1;
  return c;
}

geDirect3dLightPart* LightPart(geLight* light) { return static_cast<geDirect3dLightPart*>(light->rendererParts[0]); }

bool LightingLive(const geDirect3dContext* c) { return c->deviceActive && c->lighting; }

}  // namespace

geDirect3dContext::geDirect3dContext() : geRendererBackEnd(kGeDirect3dRenderer) { context = DefaultContext(); }

geDirect3dContext::~geDirect3dContext() {
  if (lights) utDestroyList(lights);
  if (materials) utDestroyList(materials);
}

int32_t geDirect3dCreateContext(geRendererBackEnd** out) {
  if (!out) return kGeNullPtrParam;
  auto* context = new (std::nothrow) geDirect3dContext;
  if (!context) return kGeOutOfMemory;
  if (utCreateList(&context->lights) != kGeNoError || utCreateList(&context->materials) != kGeNoError) {
    delete context;
    return kGeOutOfMemory;
  }
  *out = context;
  return kGeNoError;
}

// Settings given outside a frame wait for the next begin.
int32_t geDirect3dContext::BeginFrame(const geDisplayFrame*) {
  sceneOpen = 1;
  geCopyRenderingContextWords(pendingFlags, &pending, &context);
  pendingFlags = 0;
  return kGeNoError;
}

int32_t geDirect3dContext::EndFrame() {
  sceneOpen = 0;
  return kGeNoError;
}

int32_t geDirect3dContext::SetRenderingContext(uint32_t flags, geRenderingContext* given) {
  if (sceneOpen) {
    geCopyRenderingContextWords(flags, given, &context);
  } else {
    geCopyRenderingContextWords(flags, given, &pending);
    pendingFlags |= flags;
  }
  return kGeNoError;
}

int32_t geDirect3dContext::SetLighting(int32_t on) { return geDirect3dSetRendererLighting(this, on); }
int32_t geDirect3dContext::AddLight(geLight* light) { return geDirect3dAddLight(this, light); }
int32_t geDirect3dContext::RemoveLight(geLight* light) { return geDirect3dRemoveLight(light); }
int32_t geDirect3dContext::AddMaterial(geMaterial* material, int32_t flag) {
  return geDirect3dAddMaterial(this, flag, material);
}
int32_t geDirect3dContext::RemoveMaterial(geMaterial* material) { return geDirect3dRemoveMaterial(material); }

// No Direct3D device is found on this platform yet.
int32_t geDirect3dContext::GetNumGraphicsDevices(int32_t* count) {
  *count = 0;
  return kGeNoError;
}

int32_t geDirect3dContext::GetGraphicsDevices(int32_t*) { return kGeNoError; }

int32_t geDirect3dAddLight(geDirect3dContext* context, geLight* light) {
  if (!context || !light) return kGeNullPtrParam;
  void* block = nullptr;
  int32_t result = utAlloc(sizeof(geDirect3dLightPart), &block);
  if (result != kGeNoError) return result;
  auto* part = static_cast<geDirect3dLightPart*>(block);
  part->light = light;
  part->context = context;
  part->enable = 1;
  if ((result = utAppendToList(context->lights, part, &part->node)) != kGeNoError) {
    utFree(part);
    return result;
  }
  light->rendererParts[0] = part;
  return context->deviceActive ? geDirect3dRecreateLight(part) : kGeNoError;
}

int32_t geDirect3dRemoveLight(geLight* light) {
  if (!light) return kGeNullPtrParam;
  geDirect3dLightPart* part = LightPart(light);
  if (!part) return kGeNotInitialized;
  int32_t result = geDirect3dReleaseLight(part);
  utRemoveNode(part->context->lights, part->node);
  light->rendererParts[0] = nullptr;
  utFree(part);
  return result;
}

int32_t geDirect3dUpdateLight(geLight* light) {
  if (!light) return kGeNullPtrParam;
  geDirect3dLightPart* part = LightPart(light);
  if (!part) return kGeNotInitialized;
  if (!LightingLive(part->context)) return kGeNoError;
  // Giving the values needs the device's light.
  return part->deviceLight ? kGeUnimplemented : kGeNotInitialized;
}

int32_t geDirect3dEnableD3dLight(geLight* light, int32_t on) {
  if (!light) return kGeNullPtrParam;
  geDirect3dLightPart* part = LightPart(light);
  if (!part) return kGeNotInitialized;
  part->enable = on;
  if (!LightingLive(part->context)) return kGeNoError;
  return part->deviceLight ? kGeUnimplemented : kGeNotInitialized;
}

int32_t geDirect3dRecreateLight(geDirect3dLightPart* part) {
  if (!part) return kGeNullPtrParam;
  if (!part->context->lighting) return kGeNoError;
  if (!part->light || !part->context->direct3d || !part->context->deviceViewport) return kGeInternalError;
  return kGeUnimplemented;
}

int32_t geDirect3dReleaseLight(geDirect3dLightPart* part) {
  if (!part) return kGeNullPtrParam;
  if (!part->light) return kGeInternalError;
  if (!part->deviceLight) return kGeNoError;
  part->deviceLight = nullptr;
  return kGeNoError;
}

int32_t geDirect3dSetRendererLighting(geDirect3dContext* context, int32_t on) {
  if (!context) return kGeNullPtrParam;
  context->lighting = on;
  if (!context->deviceActive) return kGeNoError;
  for (utListNode* node = context->lights->first; node; node = node->next) {
    auto* part = static_cast<geDirect3dLightPart*>(node->item);
    int32_t result = on ? geDirect3dRecreateLight(part) : geDirect3dReleaseLight(part);
    if (result != kGeNoError) return result;
  }
  return kGeNoError;
}

int32_t geDirect3dAddMaterial(geDirect3dContext* context, int32_t videoMemory, geMaterial* material) {
  if (!context || !material) return kGeNullPtrParam;
  auto* part = static_cast<geDirect3dMaterialPart*>(material->rendererParts[0]);
  if (!part) {
    void* block = nullptr;
    int32_t result = utAlloc(sizeof(geDirect3dMaterialPart), &block);
    if (result != kGeNoError) return result;
    part = static_cast<geDirect3dMaterialPart*>(block);
    part->material = material;
    part->context = context;
    if ((result = utAppendToList(context->materials, part, &part->node)) != kGeNoError) {
      utFree(part);
      return result;
    }
    material->rendererParts[0] = part;
  }
  part->videoMemory = videoMemory;
  // The device material is made when a device is active.
  return kGeNoError;
}

int32_t geDirect3dRemoveMaterial(geMaterial* material) {
  if (!material) return kGeNullPtrParam;
  auto* part = static_cast<geDirect3dMaterialPart*>(material->rendererParts[0]);
  if (!part) return kGeNoError;
  utRemoveNode(part->context->materials, part->node);
  material->rendererParts[0] = nullptr;
  return utFree(part);
}

int32_t geDirect3dUpdateMaterial(geMaterial* material) {
  if (!material) return kGeNullPtrParam;
  auto* part = static_cast<geDirect3dMaterialPart*>(material->rendererParts[0]);
  if (!part) return kGeNotInitialized;
  part->alphaBits = static_cast<uint32_t>(static_cast<int32_t>(material->alpha * 255.0f)) << 24;
  // Nothing reaches a device while none is active.
  return kGeNoError;
}

// Object parts come with the back end's object drawing; until then a part in an object's slot 0
// is not one of this back end's.
int32_t geDirect3dRemoveObject(geObject* object) {
  if (!object) return kGeNullPtrParam;
  return object->rendererParts[0] ? kGeUnimplemented : kGeNoError;
}

int32_t geDirect3dMoveMeshPart(geMesh* mesh, geObject* object) {
  if (!mesh || !object) return kGeNullPtrParam;
  return mesh->rendererParts[0] ? kGeUnimplemented : kGeNoError;
}

// Vertices are read at draw time: a mesh with a part needs nothing more.
int32_t geDirect3dUpdateMesh(geMesh* mesh) {
  if (!mesh) return kGeNullPtrParam;
  return mesh->rendererParts[0] ? kGeNoError : kGeNotInitialized;
}

/*
 * Creates material records from descriptors, edits and compares them, and keeps the renderer back
 * ends in step. A setter writes the record first and then calls UpdateParts, which hands it to
 * whichever back ends have attached a part. Creation writes no renderer parts, so the skipping of
 * absent ones relies on utAlloc returning zeroed memory.
 */
#include "engine/ge_material.h"

#include <cstring>

#include "engine/ge_direct3d.h"
#include "engine/ge_errors.h"
#include "engine/ge_renderer_parts.h"
#include "engine/ge_software.h"
#include "engine/ge_texture_table.h"
#include "engine/ut_alloc.h"

namespace {

// An empty slot counts as success. A Direct3D failure ends the update there, so the software part
// keeps its earlier state.
int32_t UpdateParts(geMaterial* material) {
  int32_t result = kGeNoError;
  if (material->rendererParts[0]) result = geDirect3dUpdateMaterial(material);
  if (result == kGeNoError && material->rendererParts[1]) result = geSoftwareUpdateMaterial(material);
  return result;
}

}  // namespace

// The caller's pointer is written only on success. With a null request, a texture given by pointer
// is used as it is, without gePrepareTexture.
int32_t geCreateMaterial(geMaterialDescriptor* descriptor, const geTextureSurfaceRequest* request, geMaterial** out) {
  if (!descriptor || !out) return kGeNullPtrParam;
  geTexture* texture = descriptor->texture;
  int32_t result = kGeNoError;
  if (texture) {
    if (request) result = gePrepareTexture(texture, request);
  } else if (descriptor->textureName[0]) {
    // The name comes from data: it ends at its field, terminated or not.
    char name[kGeMaterialTextureName + 1];
    const size_t length = strnlen(descriptor->textureName, kGeMaterialTextureName);
    std::memcpy(name, descriptor->textureName, length);
    name[length] = '\0';
    result = geLoadTexture(name, request, &texture);
    if (texture) descriptor->texture = texture;
  }
  if (result != kGeNoError) return result;
  void* block = nullptr;
  if ((result = utAlloc(sizeof(geMaterial), &block)) != kGeNoError) return result;
  auto* material = static_cast<geMaterial*>(block);
  std::memcpy(material->color, descriptor->color, sizeof material->color);
  material->ambient = descriptor->ambient;
  material->diffuse = descriptor->diffuse;
  material->third = descriptor->third;
  material->alpha = descriptor->alpha;
  material->texture = texture;
  *out = material;
  return kGeNoError;
}

// The back ends drop their parts while the record and its texture still exist, since they are
// handed the material itself. A failure returns before utFree, leaving the record allocated.
int32_t geDestroyMaterial(geMaterial* material) {
  if (!material) return kGeNullPtrParam;
  int32_t result;
  if (material->rendererParts[0] && (result = geDirect3dRemoveMaterial(material)) != kGeNoError) return result;
  if (material->rendererParts[1] && (result = geSoftwareRemoveMaterial(material)) != kGeNoError) return result;
  if (material->texture && (result = geReleaseTexture(material->texture)) != kGeNoError) return result;
  return utFree(material);
}

// Values are compared exactly and textures by pointer, so a material holding NaN does not equal
// even itself. Renderer parts play no role.
int32_t geCompareMaterials(const geMaterial* a, const geMaterial* b, int32_t* equal) {
  if (!a || !b || !equal) return kGeNullPtrParam;
  *equal = a->color[0] == b->color[0] && a->color[1] == b->color[1] && a->color[2] == b->color[2] &&
                   a->ambient == b->ambient && a->diffuse == b->diffuse && a->third == b->third &&
                   a->alpha == b->alpha && a->texture == b->texture
               ? 1
               : 0;
  return kGeNoError;
}

int32_t geGetMaterialDescriptor(geMaterial* material, geMaterialDescriptor* out) {
  if (!material || !out) return kGeNullPtrParam;
  std::memcpy(out->color, material->color, sizeof out->color);
  out->ambient = material->ambient;
  out->diffuse = material->diffuse;
  out->third = material->third;
  out->alpha = material->alpha;
  out->texture = material->texture;
  // Clearing first gives an untextured material an empty name.
  std::memset(out->textureName, 0, sizeof out->textureName);
  if (material->texture) return geGetTextureName(material->texture, out->textureName);
  return kGeNoError;
}

int32_t geSetMaterialColor(geMaterial* material, const float* rgb) {
  if (!material || !rgb) return kGeNullPtrParam;
  std::memcpy(material->color, rgb, sizeof material->color);
  return UpdateParts(material);
}

int32_t geSetMaterialTexture(geMaterial* material, geTexture* texture) {
  if (!material || !texture) return kGeNullPtrParam;
  // The new reference comes first: setting the texture already in place moves its count from, say,
  // 1 to 2 and back to 1, where releasing first would reach 0.
  int32_t result = geAddTextureRef(texture);
  if (result != kGeNoError) return result;
  geTexture* previous = material->texture;
  material->texture = texture;
  if ((result = UpdateParts(material)) != kGeNoError) return result;
  // The old texture goes only after the back ends have taken up the new one.
  return previous ? geReleaseTexture(previous) : kGeNoError;
}

int32_t geUpdateMaterialRenderers(geMaterial* material) {
  if (!material) return kGeNullPtrParam;
  return UpdateParts(material);
}

int32_t geSetMaterialRendererPart(geMaterial* material, int32_t slot, void* part) {
  if (!material) return kGeNullPtrParam;
  return geSetRendererPartSlot(material->rendererParts, slot, part);
}

int32_t geGetMaterialRendererPart(geMaterial* material, int32_t slot, void** part) {
  if (!material) return kGeNullPtrParam;
  return geGetRendererPartSlot(material->rendererParts, slot, part);
}

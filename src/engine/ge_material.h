#pragma once
// Materials: a colour with three factors (ambient, diffuse and a third the Direct3D back end
// does not use), an opacity and an optional texture. Each renderer back end keeps a part of its
// own for every material it draws with (slot 0 Direct3D, slot 1 software).
//
// Reference rule: creating a material never raises its texture's count; whoever creates a
// textured material raises it once (geAddTextureRef). Destroying the material and replacing its
// texture release the reference they drop.
#include <cstdint>

struct geTexture;
struct geTextureSurfaceRequest;

struct geMaterial {
  float color[3];
  float ambient;
  float diffuse;
  float third;
  float alpha;  // 1 opaque
  geTexture* texture;
  void* rendererParts[2];
};

constexpr int32_t kGeMaterialTextureName = 36;

struct geMaterialDescriptor {
  float color[3];
  float ambient;
  float diffuse;
  float third;
  float alpha;
  char textureName[kGeMaterialTextureName];  // NUL-terminated; empty for none
  geTexture* texture;
};

// A texture pointer in the descriptor becomes the texture (prepared for the request when one is
// given); otherwise a non-empty name is loaded and written back into the descriptor.
int32_t geCreateMaterial(geMaterialDescriptor* descriptor, const geTextureSurfaceRequest* request, geMaterial** out);
int32_t geDestroyMaterial(geMaterial* material);
int32_t geCompareMaterials(const geMaterial* a, const geMaterial* b, int32_t* equal);
int32_t geGetMaterialDescriptor(geMaterial* material, geMaterialDescriptor* out);
int32_t geSetMaterialColor(geMaterial* material, const float* rgb);
int32_t geSetMaterialTexture(geMaterial* material, geTexture* texture);
int32_t geUpdateMaterialRenderers(geMaterial* material);
int32_t geSetMaterialRendererPart(geMaterial* material, int32_t slot, void* part);
int32_t geGetMaterialRendererPart(geMaterial* material, int32_t slot, void** part);

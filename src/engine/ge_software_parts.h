#pragma once
// The parts the software back end keeps in slot 1 of the objects, meshes, materials, textures,
// lights and particle systems added to it, and the preparation of their texture images.
#include <cstdint>
#include <vector>

#include "engine/ge_math.h"
#include "engine/ge_raster.h"

struct geSoftwareContext;
struct geMaterial;
struct geMesh;
struct geObject;
struct geLight;
struct geParticleSystem;

struct geSoftwareMaterial {
  geMaterial* material;
  geSoftwareContext* context;
  geSoftwareTexture* texture;  // none without a texture
  int32_t prepared;
  uint32_t alphaWord;  // trunc(alpha x 255) << 24
};

struct geSoftwareObject;

struct geSoftwareMesh {
  geMesh* mesh;
  int32_t polygonCount;
  std::vector<geSoftwareMaterial*> materials;
  geMatrix world;
  geSoftwareObject* owner;
};

struct geSoftwareObject {
  geObject* object;
  geSoftwareContext* context;
  int32_t visible;
  int32_t needsClipping;
  std::vector<geSoftwareMesh*> meshes;
  int32_t shading;
};

struct geSoftwareLight {
  geLight* light;
  geSoftwareContext* context;
  int32_t enabled;
};

struct geSoftwareParticles {
  geParticleSystem* system;
  geSoftwareContext* context;
  int32_t capacity;
  geMaterial* wrapper;
  geSoftwareMaterial* material;
  std::vector<geRasterVertex> quads;  // four projected corners per particle, when sorting
  std::vector<int32_t> order;
  std::vector<uint16_t> colours;
  geVector up, right;
};

// A record has one software part (its slot 1), so one software renderer holds it at a time: another
// refuses to add it (kGeAlreadyInitialized), an object using a material it holds and a material on
// a texture it holds included, and neither removes nor draws through it.
template <typename T>
bool geSoftwareHeldElsewhere(const T* part, const geSoftwareContext* context) {
  return part && part->context != context;
}

// Detaches everything still added to the context (its destruction): every object, material,
// texture, light and particle system loses its part.
void geSoftwareDetachEverything(geSoftwareContext* context);
// Prepares every part of the context (activation): materials, objects, lights, particle systems.
int32_t gePrepareSoftwareParts(geSoftwareContext* context);
// Releases the prepared texture images of all parts (deactivation, detaching, resizing).
int32_t geReleaseSoftwareTextureImages(geSoftwareContext* context);
// Gets or creates the material's part, prepared when the renderer is current.
int32_t geGetSoftwareMaterial(geSoftwareContext* context, geMaterial* material, geSoftwareMaterial** out);
int32_t gePrepareSoftwareMaterial(geSoftwareMaterial* part);
int32_t geReleaseSoftwareMaterial(geSoftwareMaterial* part);
// Polygons of one mesh part handed to the set-up, sorted by depth when the context asks.
int32_t geSoftwareDrawMesh(geSoftwareContext* context, geSoftwareMesh* part, geObject* object, int32_t shading,
                           int32_t needsClipping);
// Sort order of depth keys: ascending when `nearestFirst`, else descending (stable for equal keys).
void geSortDepthKeys(std::vector<std::pair<float, int32_t>>* keys, int32_t nearestFirst);
// Clips a clip-space line (x, y, z, w each) plane by plane, near, far, left, right, top, bottom;
// false when nothing of it is in view.
bool geClipLine(float* p0, uint32_t* c0, float* p1, uint32_t* c1);

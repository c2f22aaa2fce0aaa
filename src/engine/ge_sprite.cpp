/*
 * Builds a quad that turns to the camera and steps it through pictures by changing the material
 * number of its one polygon. Creation edits the mesh twice, first for the geometry with a white
 * material, then for the pictures' materials. Starting, updating and setting a frame all end in
 * ShowPicture, which makes the switch. The position is kept as a float, so a fraction left after
 * one update carries into the next.
 */
#include "engine/ge_sprite.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "engine/ae_animation.h"
#include "engine/ge_errors.h"
#include "engine/ge_mesh.h"
#include "engine/ge_object.h"

namespace {

float GeSpriteClock() {
  float t = 0;
  aeGetClock(&t);
  return t;
}

// The number stays 64 bits wide until its range is checked, so a large one cannot wrap into a
// valid picture. Picture 2 selects material 3.
int32_t ShowPicture(geSprite* sprite, int64_t picture) {
  if (picture < 0 || picture >= sprite->frameCount) return kGeIndexOutOfRange;
  if (!sprite->mesh || sprite->mesh->polygonCount < 1) return kGeNotInitialized;
  sprite->mesh->polygons[0]->material = static_cast<int32_t>(picture) + 1;
  return kGeNoError;
}

geMaterialDescriptor White() {
  geMaterialDescriptor d{};
  d.color[0] = d.color[1] = d.color[2] = 1;
  d.ambient = d.diffuse = d.third = 1;
  d.alpha = 1;
  return d;
}

}  // namespace

int32_t geCreateSprite(const float (*vertices)[5], int32_t count, const char* const* names, geSprite** out) {
  if (!vertices || !out || (count > 0 && !names)) return kGeNullPtrParam;
  if (count < 1) return kGeSizeOutOfRange;  // a sprite shows one of its pictures: it needs one
  auto* sprite = new (std::nothrow) geSprite{};
  if (!sprite) return kGeOutOfMemory;
  sprite->frames = new (std::nothrow) geMaterial*[static_cast<size_t>(count)]{};
  if (!sprite->frames) {
    delete sprite;
    return kGeOutOfMemory;
  }
  sprite->frameCount = count;
  int32_t result = geCreateObject(&sprite->object);
  geMesh* mesh = nullptr;
  if (result == kGeNoError) result = geCreateMesh(&mesh);
  if (result == kGeNoError) result = geBeginMeshEdit(mesh);
  int32_t index = 0;
  for (int i = 0; i < 4 && result == kGeNoError; ++i) result = geAddMeshVertex(mesh, vertices[i], &index);
  geMaterialDescriptor white = White();
  if (result == kGeNoError) result = geAddMeshMaterial(mesh, &white, &index);
  if (result == kGeNoError) {
    gePolygonDescriptor polygon{};
    polygon.cornerCount = 4;
    for (int i = 0; i < 4; ++i) polygon.indices[i] = i;
    polygon.material = 0;
    polygon.noCornerUVs = 1;
    gePolygon* added = nullptr;
    result = geAddMeshPolygon(mesh, &polygon, &added);
  }
  if (result == kGeNoError) result = geEndMeshEdit(mesh);
  const int32_t axes[4] = {0, 0, 1, 5};
  if (result == kGeNoError) result = geSetMeshBillboard(mesh, 1, axes);
  if (result == kGeNoError) result = geAddMeshToObject(sprite->object, mesh);
  if (result != kGeNoError) {
    // What was built is freed: the caller gets no sprite.
    if (mesh && !mesh->object) geDestroyMesh(mesh);
    if (sprite->object) geDestroyObject(sprite->object);
    delete[] sprite->frames;
    delete sprite;
    return result;
  }
  sprite->object->alwaysVisible = 1;
  sprite->mesh = sprite->object->root;
  // The polygon still names material 0, so the quad is white until ShowPicture first runs.
  result = geBeginMeshEdit(sprite->mesh);
  for (int32_t i = 0; i < count && result == kGeNoError; ++i) {
    geMaterialDescriptor d = White();
    // A name too long for the field is cut but still terminated, and a null entry never reaches
    // %s.
    std::snprintf(d.textureName, sizeof d.textureName, "%s", names[i] ? names[i] : "");
    result = geAddMeshMaterial(sprite->mesh, &d, &index);
  }
  if (result == kGeNoError) result = geEndMeshEdit(sprite->mesh);
  if (result != kGeNoError) {
    geDestroySprite(sprite);
    return result;
  }
  for (int32_t i = 0; i < count && i < sprite->mesh->materialCount; ++i) sprite->frames[i] = sprite->mesh->materials[i];
  *out = sprite;
  return kGeNoError;
}

int32_t geStartSpriteAnimation(geSprite* sprite, float rate) {
  if (!sprite) return kGeNullPtrParam;
  if (!sprite->mesh) return kGeNotInitialized;
  sprite->startTime = sprite->lastUpdate = GeSpriteClock();
  sprite->rate = rate;
  sprite->playing = 1;
  return ShowPicture(sprite, 0);
}

int32_t geUpdateSpriteAnimation(geSprite* sprite) {
  if (!sprite) return kGeNullPtrParam;
  const float now = GeSpriteClock();
  // With four pictures, position 3.2, 0.5 elapsed and rate 2, c is 4.2: d is 4, the picture wraps
  // to 0 and the stored position becomes 0.2.
  const float c = (now - sprite->lastUpdate) * sprite->rate + sprite->frame;
  // Converting a float the integer cannot hold is undefined, so such values stop here. Nothing has
  // been stored yet, and the next update measures from the same moment.
  if (!std::isfinite(c) || std::fabs(c) > 1e9f) return kGeIndexOutOfRange;
  const auto d = static_cast<int64_t>(c + 0.5f);
  const int64_t picture = d % sprite->frameCount;
  if (picture < 0) return kGeIndexOutOfRange;  // a negative rate or frame names no picture
  sprite->frame = (c - static_cast<float>(d)) + static_cast<float>(picture);
  sprite->lastUpdate = now;
  return ShowPicture(sprite, picture);
}

// Does not wrap: with three pictures 2.4 shows picture 2, while 2.5 rounds to 3 and is refused.
// lastUpdate is left alone, so the next update still adds the time since the previous one.
int32_t geSetSpriteFrame(geSprite* sprite, float frame) {
  if (!sprite) return kGeNullPtrParam;
  if (!std::isfinite(frame) || std::fabs(frame) > 1e9f) return kGeIndexOutOfRange;
  const auto picture = static_cast<int64_t>(frame + 0.5f);
  if (picture < 0 || picture >= sprite->frameCount) return kGeIndexOutOfRange;
  sprite->frame = frame;
  return ShowPicture(sprite, picture);
}

// Measures up to the last update, not the present, so it is 0 right after a start.
int32_t geGetSpriteAnimationTime(geSprite* sprite, float* time) {
  if (!sprite || !time) return kGeNullPtrParam;
  *time = sprite->lastUpdate - sprite->startTime;
  return kGeNoError;
}

int32_t geGetSpriteObject(geSprite* sprite, geObject** out) {
  if (!sprite || !out) return kGeNullPtrParam;
  *out = sprite->object;
  return kGeNoError;
}

// When the object cannot be destroyed the sprite is kept, so the call can be repeated.
int32_t geDestroySprite(geSprite* sprite) {
  if (!sprite) return kGeNullPtrParam;
  int32_t result = sprite->object ? geDestroyObject(sprite->object) : kGeNoError;
  if (result != kGeNoError) return result;
  delete[] sprite->frames;
  delete sprite;
  return kGeNoError;
}

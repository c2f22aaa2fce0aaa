/*
 * Finds what is in view, colours it and projects its vertices. One counter, g_stamp, ties the
 * steps together: marking writes it into polygons and vertices, and lighting works only on those
 * that carry the current value, so advancing the counter unmarks them without a clearing pass.
 * Each frame calls geNextFrameStamp first; each object then goes through geTestObjectVisibility
 * with `mark` set, geLightObject and geTransformMeshVertices, which reads the needsClipping flag
 * stored by the visibility test. An instance uses its master's mesh tree but its own placement.
 */
#include "engine/ge_visibility.h"

#include <algorithm>
#include <cmath>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_light.h"
#include "engine/ge_math.h"
#include "engine/ge_mesh.h"
#include "engine/ge_object.h"
#include "engine/ut_list.h"

namespace {

uint32_t g_stamp = 0;

// Finds the object whose mesh tree is to be walked: the object itself, or its master for an
// instance. Masters go one level deep; a master that is itself an instance gives null and
// kGeObjectIsInstance.
geObject* TreeOwner(geObject* object, int32_t* result) {
  *result = kGeNoError;
  if (!object->master) return object;
  if (object->master->master) {
    *result = kGeObjectIsInstance;
    return nullptr;
  }
  return object->master;
}

// Points are row vectors, so the translation sits in elements 12 to 14. Rotate leaves it out, as
// directions must not move.
geVector Transform(const float* m, const geVector& p) {
  return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
          p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

geVector Rotate(const float* m, const geVector& v) {
  return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
          v.x * m[2] + v.y * m[6] + v.z * m[10]};
}

float GeVisibilityDot(const geVector& a, const geVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void MarkPolygon(gePolygon* polygon, geMesh* mesh) {
  polygon->frameStamp = g_stamp;
  for (int32_t i = 0; i < polygon->cornerCount; ++i) {
    const int32_t index = polygon->indices[i];
    // Corner indices outside the mesh's vertex array are skipped rather than written through.
    if (index >= 0 && index < mesh->vertexCount) mesh->vertices[index].frameStamp = g_stamp;
  }
}

uint32_t AddToColour(uint32_t colour, float value, const float* lightColour) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    // Channel 0 is bits 16 to 23, channel 2 the lowest byte; the top byte comes out 0. An old
    // channel of 100 with value 127.5 and light colour 0.5 gives 163.75, stored as 163.
    const int shift = 16 - 8 * c;
    const float old = static_cast<float>((colour >> shift) & 0xff);
    float v = std::trunc(old + value * lightColour[c]);
    v = std::clamp(v, 0.0f, 255.0f);
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

int32_t AddLight(geMesh* mesh, geObject* object, const geLightDescription& light, int32_t model) {
  if (!light.enable) return kGeNoError;
  int32_t result = geUpdateMeshWorldMatrix(mesh, object);
  if (result != kGeNoError) return result;
  const float* world = mesh->world->m;
  const float* inverse = mesh->inverseWorld->m;
  // The light is brought into the mesh's own space once, so that vertices and normals can be used
  // as they are stored.
  geVector position{}, direction{};
  if (light.kind == 1) {
    position = Transform(inverse, geVector{light.position[0], light.position[1], light.position[2]});
  } else {
    direction = Rotate(inverse, geVector{light.direction[0], light.direction[1], light.direction[2]});
    // The inverse matrix may carry scale, so the direction is brought back to unit length.
    geNormalize(&direction, &direction);
  }
  auto lit = [&](const geVector& p, const geVector& normal, uint32_t* colour) {
    float value;
    if (light.kind == 1) {
      geVector d{position.x - p.x, position.y - p.y, position.z - p.z};
      float n, q;
      // With one scale for the whole mesh, local results only need multiplying: n by the scale,
      // the squared distance q by its square. Otherwise both vectors are rotated into world space
      // first.
      if (mesh->uniformScale) {
        n = GeVisibilityDot(d, normal) * mesh->scale;
        q = GeVisibilityDot(d, d) * mesh->scale * mesh->scale;
      } else {
        const geVector dw = Rotate(world, d), nw = Rotate(world, normal);
        n = GeVisibilityDot(dw, nw);
        q = GeVisibilityDot(dw, dw);
      }
      if (n <= 0) return;
      // Compares squares, so the root is taken only for points within range.
      if (light.hasRange && q >= light.range * light.range) return;
      const float l = geFastSqrt(q);
      if (!(l > 0)) return;
      float factor = light.attenuation[0];
      // Fades linearly with distance: with range 10, distance 4 and attenuation 0 and 1 the factor
      // is 0.6, so a point facing the light squarely gets about 153.
      if (light.hasRange && light.range != 0)
        factor = light.attenuation[0] + light.attenuation[1] * (light.range - l) / light.range;
      value = (n / l) * factor * 255.0f;
    } else {
      // The direction runs away from the light, so a surface facing it has a negative dot product;
      // the sign is turned here.
      const float n = -GeVisibilityDot(normal, direction);
      if (n <= 0) return;
      value = n * 255.0f;
    }
    *colour = AddToColour(*colour, value, light.color);
  };
  // Model 1 has one colour per polygon, taken at its centre; other models are lit per vertex.
  // Either way only items marked this frame are touched.
  if (model == 1) {
    for (int32_t i = 0; i < mesh->polygonCount; ++i) {
      gePolygon* polygon = mesh->polygons[i];
      if (polygon->frameStamp == g_stamp) lit(polygon->centre, polygon->normal, &polygon->colour);
    }
  } else {
    for (int32_t i = 0; i < mesh->vertexCount; ++i) {
      geVertex& v = mesh->vertices[i];
      if (v.frameStamp == g_stamp) lit(geVector{v.x, v.y, v.z}, geVector{v.nx, v.ny, v.nz}, &v.colour);
    }
  }
  return kGeNoError;
}

}  // namespace

uint32_t geGetFrameStamp() { return g_stamp; }
void geSetFrameStamp(uint32_t stamp) { g_stamp = stamp; }

int32_t geNextFrameStamp() {
  // 0 becomes 1, and 0xfffffffe goes back to 1, so this never yields 0 or 0xffffffff.
  g_stamp = (g_stamp > 0 && g_stamp < 0xfffffffeu) ? g_stamp + 1 : 1;
  return kGeNoError;
}

int32_t geTestObjectVisibility(geObject* object, geCamera* camera, int32_t, int32_t mark, int32_t* visible,
                               int32_t* needsClipping) {
  if (!object || !camera || !visible || !needsClipping) return kGeNullPtrParam;
  geVector eye{};
  geGetCameraPosition(camera, &eye);
  if (object->alwaysVisible) {
    object->visible = 1;
    // No box is tested here, so clipping has to be assumed.
    object->needsClipping = 1;
  } else {
    float box[6];
    int32_t result = geGetObjectBoundingBox(object, box);
    if (result != kGeNoError) return result;
    int32_t outside = 0, inside = 0;
    if ((result = geTestBoxInView(camera, box, &outside, &inside)) != kGeNoError) return result;
    if (outside) {
      object->visible = 0;
      *visible = 0;
      *needsClipping = object->needsClipping;
      return kGeNoError;
    }
    object->visible = 1;
    object->needsClipping = inside ? 0 : 1;
  }
  // No operation gives an object a cell-tree link, so the facing walk always decides.
  if (mark) {
    int32_t result;
    geObject* owner = TreeOwner(object, &result);
    if (!owner) return result;
    if (owner->root) {
      result = geWalkSubtree(owner->root, [&](geMesh* mesh) {
        // Uses `object`, not the owner, so an instance is tested where it stands itself.
        int32_t r = geUpdateMeshWorldMatrix(mesh, object);
        if (r != kGeNoError) return r;
        const geVector local = Transform(mesh->inverseWorld->m, eye);
        for (int32_t i = 0; i < mesh->polygonCount; ++i) {
          gePolygon* polygon = mesh->polygons[i];
          const geVector d{local.x - polygon->centre.x, local.y - polygon->centre.y, local.z - polygon->centre.z};
          // A product of 0, a polygon seen edge on, counts as facing. Meshes with a billboard
          // matrix are marked without the test.
          if (mesh->billboardMatrix || GeVisibilityDot(d, polygon->normal) >= 0) MarkPolygon(polygon, mesh);
        }
        return int32_t{kGeNoError};
      });
      if (result != kGeNoError) return result;
    }
  }
  *visible = object->visible;
  *needsClipping = object->needsClipping;
  return kGeNoError;
}

int32_t geMarkPolygonVisible(gePolygon* polygon, const geVector* point) {
  if (!polygon || !point) return kGeNullPtrParam;
  if (!polygon->mesh) return kGeInvalidPolygonPtr;
  gePolygon* r = polygon->planeProxy ? polygon->planeProxy : polygon;
  if (r->frameStamp == g_stamp) return kGeNoError;
  // `point` is compared with the centre directly, so it must already be in the mesh's space.
  const geVector d{point->x - r->centre.x, point->y - r->centre.y, point->z - r->centre.z};
  if (GeVisibilityDot(d, polygon->normal) < 0) return kGeNoError;
  MarkPolygon(r, r->mesh ? r->mesh : polygon->mesh);
  return kGeNoError;
}

int32_t geLightObject(geObject* object, utList* lights, uint32_t baseColour) {
  if (!object) return kGeNullPtrParam;
  int32_t result;
  geObject* owner = TreeOwner(object, &result);
  if (!owner || !owner->root) return kGeNoError;
  // AddLight adds to the stored colours, so they are reset when lights have touched them since the
  // last reset or the base colour is new.
  if (baseColour != object->lastBaseColour || object->coloursChanged) {
    geWalkSubtree(owner->root, [&](geMesh* mesh) {
      const int32_t model = mesh->object ? mesh->object->shadingModel : object->shadingModel;
      if (model == 1) {
        for (int32_t i = 0; i < mesh->polygonCount; ++i) mesh->polygons[i]->colour = baseColour;
      } else {
        const uint32_t c = model == 3 ? 0xffffffu : baseColour;
        for (int32_t i = 0; i < mesh->vertexCount; ++i) mesh->vertices[i].colour = c;
      }
      return int32_t{kGeNoError};
    });
    object->coloursChanged = 0;
  }
  object->lastBaseColour = baseColour;
  const int32_t model = object->shadingModel;
  if (model == 0 || model == 3 || !lights) return kGeNoError;
  utListNode* node = nullptr;
  void* item = nullptr;
  utGetFirstInList(lights, &node, &item);
  for (; node; utGetNextInList(&node, &item)) {
    geLightDescription light{};
    if (geGetLightInfo(static_cast<geLight*>(item), &light) != kGeNoError) break;
    if (light.kind == 1) {
      if (light.hasRange) {
        float d[3] = {0, 0, 0};
        if (geGetBoxDistance(object, light.position, d) != kGeNoError) break;
        // Skips the light if the object's box is at or beyond its range: distances 3, 4 and 0 with
        // range 5 give 25 <= 25.
        if (light.range * light.range <= d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) continue;
      }
    } else if (light.kind != 2) {
      continue;
    }
    result = geWalkSubtree(owner->root, [&](geMesh* mesh) { return AddLight(mesh, object, light, model); });
    // Set before the result is checked, since a walk that failed part way may already have changed
    // colours.
    object->coloursChanged = 1;
    if (result != kGeNoError) break;
  }
  return kGeNoError;
}

int32_t geTransformMeshVertices(geCamera* camera, int32_t markedOnly, geMesh* mesh, geObject* object) {
  if (!camera || !mesh) return kGeNullPtrParam;
  geMatrix render;
  int32_t result = geGetMeshRenderMatrix(mesh, object, camera, render.m);
  if (result != kGeNoError) return result;
  const geMatrix* transform = nullptr;
  if ((result = geGetCameraTransformMatrix(camera, &transform)) != kGeNoError) return result;
  geMatrix t;
  geMultiplyMatrices(&render, transform, &t);
  const float* m = t.m;
  // Without an object there is no stored visibility result, so the codes are worked out.
  const bool clip = object ? object->needsClipping != 0 : true;
  for (int32_t i = 0; i < mesh->vertexCount; ++i) {
    geVertex& v = mesh->vertices[i];
    if (markedOnly && v.frameStamp != g_stamp) continue;
    v.sx = v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12];
    v.sy = v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13];
    v.sz = v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14];
    v.sw = v.x * m[3] + v.y * m[7] + v.z * m[11] + m[15];
    if (clip) {
      // The position is not yet divided by sw, so inside means from 0 up to sw. With sx -5, sy
      // 700, sz 100 and sw 640 the code is 1 | 4 = 5; a vertex inside gets 0.
      uint32_t code = 0;
      if (v.sx < 0) code |= 1;
      if (v.sx >= v.sw) code |= 2;
      if (v.sy < 0) code |= 8;
      if (v.sy >= v.sw) code |= 4;
      if (v.sz < 0) code |= 16;
      if (v.sz >= v.sw * 0.9999847412109375f) code |= 32;
      v.clipFlags = code;
    }
  }
  return kGeNoError;
}

// The Direct3D back end's drawing: objects in 3D mode (the device transforms) and 2D mode (the
// engine transforms and clips), the vertex batch with its state cache, the sorted pass of
// translucent polygons, line and triangle lists and particle systems.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/ge_camera.h"
#include "engine/ge_direct3d.h"
#include "engine/ge_directx_errors.h"
#include "engine/ge_math.h"
#include "engine/ge_errors.h"
#include "engine/ge_lists.h"
#include "engine/ge_material.h"
#include "engine/ge_mesh.h"
#include "engine/ge_object.h"
#include "engine/ge_particles.h"
#include "engine/ge_raster.h"
#include "engine/ge_visibility.h"
#include "engine/ut_alloc.h"

using platform::Primitive;
using platform::SurfaceResult;

namespace {

// One vertex as the device reads it (32 bytes): lit (x, y, z, reserved, diffuse, specular, u, v),
// screen (x, y, z, 1/w, diffuse, specular, u, v) or unlit (x, y, z, nx, ny, nz, u, v).
struct DeviceVertex {
  float x, y, z;
  union {
    uint32_t reserved;
    float rhw;
    float nx;
  };
  union {
    uint32_t diffuse;
    float ny;
  };
  union {
    uint32_t specular;
    float nz;
  };
  float u, v;
};
// The strides rest on this size: kVertexBytes places list indices behind 32-byte vertices, and a
// sorted particle quad occupies 4 * 32 = 128 bytes.
static_assert(sizeof(DeviceVertex) == 32);

// The vertex batch shared by every context: 80 vertices may be queued before a polygon is added,
// and a clipped polygon adds at most 24 (a fan of 10 corners).
struct Batch {
  std::array<DeviceVertex, kGeDirect3dBatchVertices> vertices{};
  // Zero means nothing is waiting, and FlushBatch then makes no draw call. Vertices are queued as
  // whole triangles, so the count stays a multiple of three.
  int32_t count = 0;
  uint32_t layout = platform::kVertexScreen;
  // Layout and flags apply to the whole batch, since one draw call sends them for every queued
  // vertex. SetBatchKind is the place to change them.
  uint32_t flags = 12;
};
Batch g_batch;

// Draws the queued vertices with whatever texture, material, blending and transform the device
// holds at this moment, so it must run before any of those change.
int32_t FlushBatch(geDirect3dContext* c) {
  if (g_batch.count == 0) return kGeNoError;
  const int32_t n = g_batch.count;
  // The count is cleared before the draw, so a failed draw drops its vertices and the next flush
  // does not send them again.
  g_batch.count = 0;
  SurfaceResult r =
      c->device->draw(Primitive::TriangleList, g_batch.layout, g_batch.vertices.data(), n, nullptr, 0, g_batch.flags);
  return r == SurfaceResult::Ok ? kGeNoError : kGeDirectXError;
}

// Room for `needed` more vertices; a run that would overflow is drawn first.
int32_t MakeRoom(geDirect3dContext* c, int32_t needed) {
  // A caller must not ask for more than the whole batch holds, because a flush can do no more than
  // empty it.
  if (g_batch.count + needed > kGeDirect3dBatchVertices) return FlushBatch(c);
  return kGeNoError;
}

// Switches layout and flags for the vertices that follow. Queued vertices of another kind are
// drawn under the old values first, because the same 32 bytes mean different things in each
// layout.
void SetBatchKind(geDirect3dContext* c, uint32_t layout, uint32_t flags) {
  if (g_batch.count && (g_batch.layout != layout || g_batch.flags != flags)) FlushBatch(c);
  g_batch.layout = layout;
  g_batch.flags = flags;
}

// Sends three render states and records the result in blendState, which PolygonState compares
// against to avoid sending them again.
int32_t BlendOn(geDirect3dContext* c) {
  platform::Device3d* d = c->device.get();
  if (d->set_render_state(27, 1) != SurfaceResult::Ok || d->set_render_state(19, 5) != SurfaceResult::Ok ||
      d->set_render_state(20, 6) != SurfaceResult::Ok)
    return kGeDirectXError;
  // Set after all three calls succeed, so the cache does not claim blending that was never fully
  // set up. The drawing code here only tells zero from nonzero.
  c->blendState = 2;
  c->statistics.word[34].i += 3;
  return kGeNoError;
}

// Resets just the one state that BlendOn switches first. The other two keep their values, and
// BlendOn sends them again each time. Queued translucent vertices must be flushed before the call.
int32_t BlendOff(geDirect3dContext* c) {
  if (c->device->set_render_state(27, 0) != SurfaceResult::Ok) return kGeDirectXError;
  c->blendState = 0;
  c->statistics.word[34].i += 1;
  return kGeNoError;
}

// Binds the texture and remembers it as current after the device accepts it. Null is an ordinary
// value here: it is what DeviceTexture gives for untextured polygons.
int32_t SetTexture(geDirect3dContext* c, platform::Texture3d* texture) {
  if (c->device->set_texture(0, texture) != SurfaceResult::Ok) return kGeDirectXError;
  c->currentTexture = texture;
  c->statistics.word[33].i += 1;
  return kGeNoError;
}

// Makes the handle current on the device and in the cache. Handle 0 arrives here for a polygon
// without a material.
int32_t SelectMaterial(geDirect3dContext* c, uint32_t handle) {
  if (c->device->set_light_state(1, handle) != SurfaceResult::Ok) return kGeDirectXError;
  c->currentMaterial = handle;
  c->statistics.word[32].i += 1;
  return kGeNoError;
}

// Gives null when the material, its texture part or the device texture is absent, so callers can
// compare the result with currentTexture without testing each step.
platform::Texture3d* DeviceTexture(const geDirect3dMaterialPart* m) {
  return m && m->texturePart ? m->texturePart->deviceTexture : nullptr;
}

// A polygon is opaque when its alpha bits are exactly 0xff000000 and its texture has no alpha.
// Bits of 0x80000000 need blending, and so does an opaque material whose texture has alpha. A null
// material counts as opaque.
bool NeedsBlending(const geDirect3dMaterialPart* m) {
  return m && ((m->alphaBits != 0xff000000u) || (m->texturePart && m->texturePart->hasAlpha));
}

// The state a polygon needs: material handle, texture and blending, sent only when they differ;
// a change draws the batch first, and so does a batch of more than 80 vertices.
int32_t PolygonState(geDirect3dContext* c, const geDirect3dMaterialPart* m, bool switchHandles) {
  platform::Texture3d* texture = DeviceTexture(m);
  const bool blend = NeedsBlending(m);
  // One bit for each change: 1 material, 2 texture, 4 blending on, 8 blending off. An opaque
  // polygon with a new texture after a translucent one gives 2 + 8 = 10.
  uint32_t bits = 0;
  const uint32_t handle = m ? m->handle : 0;
  // With switchHandles false the material handle is neither compared nor sent, so polygons that
  // differ only in handle can share a batch.
  if (switchHandles && handle != c->currentMaterial) bits |= 1;
  if (texture != c->currentTexture) bits |= 2;
  if (blend && c->blendState == 0) bits |= 4;
  if (!blend && c->blendState != 0) bits |= 8;
  // The device applies its state at draw time, so the waiting vertices must go out before the
  // first new state is set. The limit of 80 leaves room for a clipped fan: 78 queued vertices plus
  // 24 make 102, while 81 are drawn first.
  if ((bits && g_batch.count) || g_batch.count > 80) {
    int32_t result = FlushBatch(c);
    if (result != kGeNoError) return result;
  }
  int32_t result = kGeNoError;
  if ((bits & 1) && (result = SelectMaterial(c, handle)) != kGeNoError) return result;
  if ((bits & 2) && (result = SetTexture(c, texture)) != kGeNoError) return result;
  if ((bits & 4) && (result = BlendOn(c)) != kGeNoError) return result;
  if ((bits & 8) && (result = BlendOff(c)) != kGeNoError) return result;
  return kGeNoError;
}

// A polygon may give a corner its own coordinates, so that one vertex can carry different ones in
// neighbouring polygons. A missing array or a null entry falls back to the vertex's values.
geUV CornerUV(const gePolygon* p, int32_t k, const geVertex& v) {
  if (p->cornerUVs && p->cornerUVs[k]) return *p->cornerUVs[k];
  return geUV{v.u, v.v};
}

// Emits one polygon of transformed vertices in screen space: reversed into the working slots
// (kept in order with handedness 1), clipped when the object needs it, fogged, projected and
// added to the batch as a fan.
int32_t EmitPolygon(geDirect3dContext* c, const gePolygon* p, const geVertex* vertices, uint32_t alphaBits,
                    int32_t shading, int32_t needsClipping) {
  geRasterVertex slots[kGeRasterSlots];
  uint16_t indices[kGeRasterSlots];
  const int32_t n = p->cornerCount;
  // A polygon outside these limits is skipped and reported as success, so one bad polygon does not
  // stop the mesh.
  if (n < 3 || n > kGeMaxPolygonCorners) return kGeNoError;
  uint32_t orCode = 0, andCode = 0xffffffffu;
  for (int32_t i = 0; i < n; ++i) {
    // Corner 0 stays first and the rest run backwards: four corners are read as 0, 3, 2, 1. This
    // turns the winding round without moving the fan's centre.
    const int32_t k = c->handedness == 1 ? i : (i == 0 ? 0 : n - i);
    const geVertex& v = vertices[p->indices[k]];
    // Looked up by source corner k, not slot i, so the coordinates follow their corner through the
    // reversal.
    const geUV uv = CornerUV(p, k, v);
    slots[i] = geRasterVertex{v.sx, v.sy, v.sz, v.sw, v.colour, 0.0f, uv.u, uv.v};
    indices[i] = static_cast<uint16_t>(i);
    // orCode collects the flags set on at least one corner, andCode those set on every corner.
    orCode |= v.clipFlags;
    andCode &= v.clipFlags;
  }
  uint16_t* list = indices;
  int32_t count = n;
  if (needsClipping) {
    // A flag shared by all corners puts the whole polygon beyond the same boundary, so nothing of
    // it can show.
    if (andCode) return kGeNoError;
    // With no flag set on any corner the polygon lies inside, and the clipper is not called.
    if (orCode) {
      // The clipper may change the count and point list at another index array, which is why the
      // code below reads slots through list and not directly.
      int32_t result = geClipPolygon(&orCode, andCode, shading, &count, slots, &list);
      if (result != kGeNoError) return result;
      if (count < 3) return kGeNoError;
    }
  }
  // A fan of n corners has n - 2 triangles: a triangle clipped to five corners needs 3 * 3 = 9
  // vertices.
  int32_t result = MakeRoom(c, 3 * (count - 2));
  if (result != kGeNoError) return result;
  DeviceVertex out[kGeRasterWalkSlots + 4];
  count = std::min<int32_t>(count, kGeRasterWalkSlots + 4);
  for (int32_t i = 0; i < count; ++i) {
    const geRasterVertex& s = slots[list[i]];
    // The perspective divide. With x 5, w 10, a view 640 wide and left edge 0, the screen x is 5 *
    // 0.1 * 640 = 320. The reciprocal is kept as rhw for the device.
    const float r = 1.0f / s.w;
    DeviceVertex& d = out[i];
    d.specular = geDirect3dFogSpecular(c, s.w);
    // The alpha is OR-ed in, so the result carries exactly alphaBits while the top byte of the
    // vertex colour is zero.
    d.diffuse = s.colour | alphaBits;
    d.x = s.x * r * c->viewWidth + c->viewLeft;
    d.y = s.y * r * c->viewHeight + c->viewTop;
    d.z = s.z * r;
    d.rhw = r;
    d.u = s.u;
    d.v = s.v;
  }
  // Four corners give the triangles 0, 1, 2 and 0, 2, 3, written out in full because the batch is
  // a plain triangle list drawn without indices.
  for (int32_t k = 2; k < count; ++k) {
    g_batch.vertices[static_cast<size_t>(g_batch.count++)] = out[0];
    g_batch.vertices[static_cast<size_t>(g_batch.count++)] = out[k - 1];
    g_batch.vertices[static_cast<size_t>(g_batch.count++)] = out[k];
  }
  // Counts triangles after clipping, so this figure can be higher or lower than the mesh's own
  // triangle count.
  c->statistics.word[12].i += count - 2;
  return kGeNoError;
}

// Slot 0 of rendererParts belongs to this back end. Null means the object has not been added to a
// Direct3D context.
geDirect3dObjectPart* ObjectPart(geObject* object) {
  return static_cast<geDirect3dObjectPart*>(object->rendererParts[0]);
}

// Queues the visible polygons of one mesh in untransformed coordinates and leaves the matrix work
// to the device. The matrix must already have been filled in by geDirect3dPrepareObject.
int32_t Draw3d(geDirect3dContext* c, geDirect3dMeshPart* mp, int32_t needsClipping) {
  // The device places the batch's vertices by the world transform current when the batch is
  // drawn: what the previous part left in it goes out under that part's matrix first.
  if (int32_t result = FlushBatch(c); result != kGeNoError) return result;
  if (c->device->set_transform(1, mp->renderMatrix) != SurfaceResult::Ok) return kGeDirectXError;
  // The batch is empty after the flush above, so changing its kind here draws nothing.
  SetBatchKind(c, platform::kVertexLit, needsClipping ? 8 : 12);
  geMesh* mesh = mp->mesh;
  // Material handles are switched only for the ramp device or when the context's lighting is on.
  // Otherwise the colour comes from the vertices and the switches would only break up batches.
  const bool handles = c->rampChosen || c->lighting;
  const uint32_t stamp = geGetFrameStamp();
  for (int32_t i = 0; i < mesh->polygonCount; ++i) {
    const gePolygon* p = mesh->polygons[i];
    // Only polygons marked with the current frame stamp are drawn; the rest are passed over
    // without any state change.
    if (p->frameStamp != stamp) continue;
    // The order tables below cover one or two triangles, so other corner counts are left out in
    // this mode.
    if (p->cornerCount != 3 && p->cornerCount != 4) continue;
    // An index outside the part's materials, a negative one included, gives null: the polygon is
    // then drawn opaque and untextured with handle 0.
    geDirect3dMaterialPart* m =
        p->material >= 0 && p->material < mp->materialCount ? mp->materialParts[p->material] : nullptr;
    int32_t result = PolygonState(c, m, handles);
    if (result != kGeNoError) return result;
    // Six vertices are the two triangles of a quad, the largest polygon this loop accepts.
    if ((result = MakeRoom(c, 6)) != kGeNoError) return result;
    const uint32_t alpha = m ? m->alphaBits : 0xff000000u;
    // Corner orders for one or two triangles. A quad becomes 0, 2, 1 and 0, 3, 2 here, the mirror
    // of kLeft's 0, 1, 2 and 0, 2, 3, matching the reversal EmitPolygon does for the same
    // handedness.
    static const int kRight[2][3] = {{0, 2, 1}, {0, 3, 2}};
    static const int kLeft[2][3] = {{0, 1, 2}, {0, 2, 3}};
    const auto& order = c->handedness == 1 ? kLeft : kRight;
    for (int t = 0; t < p->cornerCount - 2; ++t)
      for (int k : order[t]) {
        const geVertex& v = mesh->vertices[p->indices[k]];
        const geUV uv = CornerUV(p, k, v);
        DeviceVertex& d = g_batch.vertices[static_cast<size_t>(g_batch.count++)];
        d.x = v.x;
        d.y = v.y;
        d.z = v.z;
        d.reserved = 0;
        d.diffuse = v.colour | alpha;
        d.specular = 0;
        d.u = uv.u;
        d.v = uv.v;
      }
    c->statistics.word[12].i += p->cornerCount - 2;
  }
  return kGeNoError;
}

// Transforms the mesh's vertices in the engine, then either emits each visible polygon through
// EmitPolygon or, during a sorted pass, puts translucent ones aside for EndSortedPass.
int32_t Draw2d(geDirect3dContext* c, geDirect3dMeshPart* mp, geObject* object, int32_t needsClipping) {
  geMesh* mesh = mp->mesh;
  int32_t result = geTransformMeshVertices(c->camera, 1, mesh, object);
  if (result != kGeNoError) return result;
  SetBatchKind(c, platform::kVertexScreen, 12);
  const uint32_t stamp = geGetFrameStamp();
  const int32_t shading = mp->objectPart->shadingModel;
  for (int32_t i = 0; i < mesh->polygonCount; ++i) {
    gePolygon* p = mesh->polygons[i];
    if (p->frameStamp != stamp) continue;
    geDirect3dMaterialPart* m =
        p->material >= 0 && p->material < mp->materialCount ? mp->materialParts[p->material] : nullptr;
    c->statistics.word[10].i += 1;
    // NeedsBlending is false for a null material, so m can be used freely inside this branch.
    if (c->collecting && NeedsBlending(m)) {
      // The sort key is the mean w of the corners: values of 4, 6 and 8 give a depth of 6.
      float depth = 0;
      for (int32_t k = 0; k < p->cornerCount; ++k) depth += mesh->vertices[p->indices[k]].sw;
      if (p->cornerCount > 0) depth /= static_cast<float>(p->cornerCount);
      // Grows in steps of 1024 items, so filling the list does not reallocate for each polygon.
      if (c->collected.size() == c->collected.capacity()) c->collected.reserve(c->collected.size() + 1024);
      // The item keeps pointers to the polygon, the mesh's vertices and the material, not copies.
      // They must stay alive, and the transformed vertices unchanged, until EndSortedPass has
      // drawn them.
      c->collected.push_back(geDirect3dSortedItem{p, mesh->vertices, m, mp, m->alphaBits, DeviceTexture(m), shading,
                                                  depth, needsClipping});
      continue;
    }
    // Only the ramp device needs the handle here, unlike in Draw3d, where the context's lighting
    // calls for it as well.
    if ((result = PolygonState(c, m, c->rampChosen != 0)) != kGeNoError) return result;
    if ((result = EmitPolygon(c, p, mesh->vertices, m ? m->alphaBits : 0xff000000u, shading, needsClipping)) !=
        kGeNoError)
      return result;
  }
  return kGeNoError;
}

// Ends an object's drawing with an empty batch and blending off. The flush comes first, or the
// last translucent polygons would be drawn without blending.
int32_t FinishDrawing(geDirect3dContext* c) {
  int32_t result = FlushBatch(c);
  if (result != kGeNoError) return result;
  return c->blendState ? BlendOff(c) : kGeNoError;
}

// Makes the mesh part of one mesh of an object part.
struct MeshWalk {
  geDirect3dObjectPart* part;
  // The outcome that geDirect3dAddObject reads after the walk, because it does not look at the
  // walk's own return value.
  int32_t result;
};

void FreeMeshPart(geDirect3dMeshPart* mp);

// The walk of an empty object calls it once with no mesh, which it refuses without a part.
int32_t MakeMeshPart(geMesh* mesh, intptr_t user) {
  // This leaves walk->result untouched, so an object without meshes is still added, with an empty
  // part.
  if (!mesh) return kGeNullPtrParam;
  auto* walk = reinterpret_cast<MeshWalk*>(user);
  geDirect3dObjectPart* op = walk->part;
  geDirect3dMeshPart* mp = nullptr;
  void* block = nullptr;
  int32_t result = utAlloc(sizeof(geDirect3dMeshPart), &block);
  if (result != kGeNoError) return walk->result = result;
  // Built in place in memory from utAlloc, so it must be taken down by FreeMeshPart, which runs
  // the destructor and then utFree, and not by delete.
  mp = new (block) geDirect3dMeshPart{};
  mp->context = op->context;
  mp->mesh = mesh;
  mp->vertexCount = mesh->vertexCount;
  mp->polygonCount = mesh->polygonCount;
  mp->materialCount = mesh->materialCount;
  // At least one entry, so a mesh without materials or polygons does not ask for a block of zero
  // bytes.
  const size_t materials = static_cast<size_t>(std::max(mesh->materialCount, 1));
  const size_t polygons = static_cast<size_t>(std::max(mesh->polygonCount, 1));
  // Zeroed arrays of pointers; a part whose array cannot be had goes again with what it has.
  auto array = [&](size_t count, auto** out) {
    if ((result = utAlloc(static_cast<uint32_t>(count * sizeof(void*)), &block)) != kGeNoError) return false;
    std::memset(block, 0, count * sizeof(void*));
    *out = static_cast<std::remove_pointer_t<decltype(out)>>(block);
    return true;
  };
  // Evaluation stops at the first failure. Arrays not reached are still null from the
  // initialisation above, and FreeMeshPart skips null arrays.
  if (!array(materials, &mp->materialParts) || !array(polygons, &mp->secondTextureParts) ||
      !array(polygons, &mp->secondTextureMaterials)) {
    FreeMeshPart(mp);
    return walk->result = result;
  }
  geSetIdentity(reinterpret_cast<geMatrix*>(mp->renderMatrix));
  // The mesh is linked only once every allocation has succeeded, so a failure leaves its slot as
  // it was.
  mesh->rendererParts[0] = mp;
  mp->objectPart = op;
  // There is no capacity test here: the caller must have made room. geDirect3dAddObject sizes the
  // array from the mesh count, and geDirect3dFollowMesh calls MakeRoom first.
  op->meshParts[op->meshCount++] = mp;
  return kGeNoError;
}

// Later entries move down one place; the freed last entry is cleared.
void TakeOutOfObjectPart(geDirect3dObjectPart* op, geDirect3dMeshPart* mp) {
  for (int32_t i = 0; i < op->meshCount; ++i)
    if (op->meshParts[i] == mp) {
      // Taking A out of A, B, C leaves B, C and a null. Order is kept, and only the first match is
      // removed, which geDirect3dMoveMeshPart relies on.
      for (int32_t k = i + 1; k < op->meshCount; ++k) op->meshParts[k - 1] = op->meshParts[k];
      op->meshParts[--op->meshCount] = nullptr;
      return;
    }
}

// kGeAlreadyInitialized when another Direct3D renderer holds one of the mesh's materials.
int32_t RefuseMaterialsHeldElsewhere(const geDirect3dContext* c, const geMesh* mesh) {
  for (int32_t i = 0; i < mesh->materialCount; ++i)
    if (geMaterial* material = mesh->materials[i];
        material && geDirect3dHeldElsewhere(static_cast<geDirect3dMaterialPart*>(material->rendererParts[0]), c))
      return kGeAlreadyInitialized;
  return kGeNoError;
}

// Room for one more mesh part in the object part's array.
int32_t MakeRoom(geDirect3dObjectPart* op) {
  // This overload grows the array of mesh parts, not the vertex batch.
  if (op->meshCount < op->capacity) return kGeNoError;
  void* block = nullptr;
  // The old array stays in place until the new one exists, so a failed allocation changes nothing.
  // Four more entries are added each time, and the unused ones are zeroed.
  int32_t result = utAlloc((op->capacity + 4) * static_cast<int32_t>(sizeof(void*)), &block);
  if (result != kGeNoError) return result;
  std::memset(block, 0, static_cast<size_t>(op->capacity + 4) * sizeof(void*));
  std::memcpy(block, op->meshParts, static_cast<size_t>(op->meshCount) * sizeof(void*));
  utFree(op->meshParts);
  op->meshParts = static_cast<geDirect3dMeshPart**>(block);
  op->capacity += 4;
  return kGeNoError;
}

// Frees the part and its three arrays, but not the materials they refer to:
// geDirect3dReleaseMeshPartMaterials must run first once any have been made. It also does not
// remove the part from its object part's array.
void FreeMeshPart(geDirect3dMeshPart* mp) {
  // The mesh's link is cleared only if it still points at this part, so a newer part is not cut
  // loose.
  if (mp->mesh && mp->mesh->rendererParts[0] == mp) mp->mesh->rendererParts[0] = nullptr;
  for (void* array : {static_cast<void*>(mp->materialParts), static_cast<void*>(mp->secondTextureParts),
                      static_cast<void*>(mp->secondTextureMaterials)})
    if (array) utFree(array);
  mp->~geDirect3dMeshPart();
  utFree(mp);
}

}  // namespace

// Throws the queued vertices away without drawing them; layout and flags stay as they were.
void geDirect3dClearBatch() { g_batch.count = 0; }

// Returns the fog factor in the top byte of the specular colour, falling as w grows. It is zero
// when context word 7 is not 1, and also at or beyond the distance in word 12.
uint32_t geDirect3dFogSpecular(const geDirect3dContext* c, float w) {
  if (c->context.word[7].i != 1) return 0;
  // With word 12 at 1000, a scale of 0.002 and w at 750, the factor is 250 * 0.002 = 0.5, which
  // becomes 127 and so 0x7f000000.
  const float f = (c->context.word[12].f - w) * c->fogScale;
  // Written as a negated comparison so that a NaN gives zero as well and never reaches the integer
  // conversion.
  if (!(f > 0.0f)) return 0;
  if (f >= 1.0f) return 0xff000000u;
  return static_cast<uint32_t>(static_cast<int32_t>(f * 255.0f)) << 24;
}

int32_t geDirect3dContext::AddObject(geObject* object, int32_t flag) { return geDirect3dAddObject(this, flag, object); }
int32_t geDirect3dContext::RemoveObject(geObject* object) {
  // An object held by another renderer is left alone, and the call still succeeds. Without this
  // test geDirect3dRemoveObject would remove it from that other renderer, since it works from the
  // part's own context.
  if (object && geDirect3dHeldElsewhere(ObjectPart(object), this)) return kGeNoError;
  return geDirect3dRemoveObject(object);
}

// Builds the object's part, then one mesh part per mesh, and links everything together. Adding an
// object again to the same context succeeds and does nothing.
int32_t geDirect3dAddObject(geDirect3dContext* c, int32_t videoMemory, geObject* object) {
  if (!c || !object) return kGeNullPtrParam;
  if (!c->direct3d) return kGeNotInitialized;
  if (geDirect3dObjectPart* held = ObjectPart(object))
    return held->context == c ? kGeNoError : kGeAlreadyInitialized;
  // Checked over the whole tree before anything is allocated, so a refusal here has nothing to
  // undo.
  if (object->root && geWalkSubtree(object->root, [c](geMesh* mesh) { return RefuseMaterialsHeldElsewhere(c, mesh); }))
    return kGeAlreadyInitialized;
  geDirect3dObjectPart* op = nullptr;
  int32_t result = geDirect3dAllocPart(&op);
  if (result != kGeNoError) return result;
  void* block = nullptr;
  op->object = object;
  op->context = c;
  int32_t meshes = 0;
  geGetObjectNumMeshes(object, &meshes);
  op->shadingModel = object->shadingModel;
  // Rounds up to a multiple of four and adds four more: 0 meshes give 4 entries, 4 give 8 and 5
  // give 12. The spare entries let meshes be attached later without reallocating at once.
  op->capacity = (meshes + 3) / 4 * 4 + 4;
  if ((result = utAlloc(op->capacity * static_cast<int32_t>(sizeof(void*)), &block)) != kGeNoError) {
    utFree(op);
    return result;
  }
  op->meshParts = static_cast<geDirect3dMeshPart**>(block);
  std::memset(block, 0, static_cast<size_t>(op->capacity) * sizeof(void*));
  MeshWalk walk{op, kGeNoError};
  geForEachMeshInObject(object, MakeMeshPart, reinterpret_cast<intptr_t>(&walk));
  // The part is appended to the context's list only if the walk succeeded; the first error is the
  // one returned.
  if ((result = walk.result) != kGeNoError || (result = utAppendToList(c->objects, op, &op->node)) != kGeNoError) {
    // Refused whole: the mesh parts made so far go with the part, which nothing else knows yet.
    for (int32_t i = 0; i < op->meshCount; ++i) FreeMeshPart(op->meshParts[i]);
    utFree(op->meshParts);
    geDirect3dFreePart(op);
    return result;
  }
  // From here on geDirect3dRemoveObject can find the part, which the failure path below depends
  // on.
  object->rendererParts[0] = op;
  op->videoMemory = videoMemory;
  // Materials need a live device. Without one the mesh parts stay empty until
  // geDirect3dRecreateMeshPart is called for them.
  if (c->deviceActive && c->device)
    for (int32_t i = 0; i < op->meshCount; ++i)
      if ((result = geDirect3dRecreateMeshPart(op->meshParts[i])) != kGeNoError) {
        // The materials made for it so far go with the part.
        geDirect3dRemoveObject(object);
        return result;
      }
  return kGeNoError;
}

// Fills in the material parts of a mesh part for the current device. Entries already present are
// skipped, so a repeated call only fills gaps and does not count a use twice.
int32_t geDirect3dRecreateMeshPart(geDirect3dMeshPart* mp) {
  if (!mp) return kGeNullPtrParam;
  geDirect3dContext* c = mp->context;
  geMesh* mesh = mp->mesh;
  const int32_t video = mp->objectPart->videoMemory;
  // The arrays were sized when the part was made and the mesh may have changed since, so the
  // smaller count keeps both sides in range.
  const int32_t materials = std::min(mp->materialCount, mesh->materialCount);
  for (int32_t i = 0; i < materials; ++i) {
    geMaterial* material = nullptr;
    if (mp->materialParts[i] || geGetMeshMaterial(mesh, i, &material) != kGeNoError || !material) continue;
    int32_t result = geDirect3dAddMaterial(c, video, material);
    if (result == kGeAlreadyInitialized) continue;  // another renderer's: its polygons go without
    if (result != kGeNoError) return result;
    auto* part = static_cast<geDirect3dMaterialPart*>(material->rendererParts[0]);
    // Each filled entry counts as one use, taken back in geDirect3dReleaseMeshPartMaterials. A
    // mesh that lists the same material twice therefore counts two.
    ++part->meshUses;
    mp->materialParts[i] = part;
    if (part->texturePart && part->texturePart->hasAlpha) mp->hasAlphaTextures = 1;
  }
  const int32_t polygons = std::min(mp->polygonCount, mesh->polygonCount);
  for (int32_t i = 0; i < polygons; ++i) {
    gePolygon* p = mesh->polygons[i];
    if (!p->secondTexture || mp->secondTextureParts[i]) continue;
    mp->hasSecondTextures = 1;
    geMaterial* material = nullptr;
    int32_t result = geDirect3dCreateWhiteMaterial(p->secondTexture, &material);
    if (result != kGeNoError) return result;
    // Stored before the material is added to the renderer, so if that step fails the release
    // function still finds it and destroys it.
    mp->secondTextureMaterials[i] = material;
    if ((result = geDirect3dAddMaterial(c, video, material)) != kGeNoError) return result;
    // No use is counted here: the material was created for this polygon alone and is destroyed by
    // this part, not shared through meshUses.
    mp->secondTextureParts[i] = static_cast<geDirect3dMaterialPart*>(material->rendererParts[0]);
  }
  return kGeNoError;
}

// Undoes geDirect3dRecreateMeshPart but keeps the part and its arrays, so they can be filled again
// later. All entries are cleared, which makes a second call harmless.
int32_t geDirect3dReleaseMeshPartMaterials(geDirect3dMeshPart* mp) {
  if (!mp) return kGeNullPtrParam;
  for (int32_t i = 0; i < mp->polygonCount; ++i) {
    if (geMaterial* material = mp->secondTextureMaterials[i]) geDestroyMaterial(material);
    mp->secondTextureMaterials[i] = nullptr;
    mp->secondTextureParts[i] = nullptr;
  }
  // A material another holder still uses keeps its part (and, while the device is active, its
  // device material).
  for (int32_t i = 0; i < mp->materialCount; ++i) {
    if (geDirect3dMaterialPart* part = mp->materialParts[i]) {
      // The use is given back before the call below, so that the count it finds no longer includes
      // this mesh part.
      --part->meshUses;
      geDirect3dReleaseUnheldMaterial(part);
    }
    mp->materialParts[i] = nullptr;
  }
  return kGeNoError;
}

// Takes the object out of whichever context holds it. An object without a part is a success with
// nothing to do.
int32_t geDirect3dRemoveObject(geObject* object) {
  if (!object) return kGeNullPtrParam;
  geDirect3dObjectPart* op = ObjectPart(object);
  if (!op) return kGeNoError;
  // Materials are released for all mesh parts before any part is freed, because the release reads
  // the arrays that FreeMeshPart gives back.
  for (int32_t i = 0; i < op->meshCount; ++i) geDirect3dReleaseMeshPartMaterials(op->meshParts[i]);
  for (int32_t i = 0; i < op->meshCount; ++i) FreeMeshPart(op->meshParts[i]);
  utFree(op->meshParts);
  // The list and the node are both reached through op, so this has to come before op is destroyed.
  utRemoveNode(op->context->objects, op->node);
  object->rendererParts[0] = nullptr;
  op->~geDirect3dObjectPart();
  return utFree(op);
}

// Hands a mesh's part over to another object of the same renderer, keeping its materials and their
// use counts.
int32_t geDirect3dMoveMeshPart(geMesh* mesh, geObject* object) {
  if (!mesh || !object) return kGeNullPtrParam;
  auto* mp = static_cast<geDirect3dMeshPart*>(mesh->rendererParts[0]);
  geDirect3dObjectPart* to = ObjectPart(object);
  if (!mp || !to) return kGeNoError;  // geDirect3dFollowMesh drops a part no object part takes
  geDirect3dObjectPart* from = mp->objectPart;
  // A part stays with its own renderer: geDirect3dFollowMesh replaces it.
  if (to->context != mp->context) return kGeNoError;
  // Room is made before anything is changed, so a failure leaves the part with its old holder.
  if (int32_t result = MakeRoom(to); result != kGeNoError) return result;
  // Appending before removing also works when both holders are the same: A, M, B becomes A, M, B,
  // M, and removing the first M leaves A, B, M.
  to->meshParts[to->meshCount++] = mp;
  mp->objectPart = to;
  TakeOutOfObjectPart(from, mp);
  return kGeNoError;
}

// Drops one mesh's part while its object stays. It leaves the array first, then gives up its
// materials, and is freed last.
int32_t geDirect3dRemoveMeshPart(geMesh* mesh) {
  if (!mesh) return kGeNullPtrParam;
  auto* mp = static_cast<geDirect3dMeshPart*>(mesh->rendererParts[0]);
  if (!mp) return kGeNoError;
  TakeOutOfObjectPart(mp->objectPart, mp);
  geDirect3dReleaseMeshPartMaterials(mp);
  FreeMeshPart(mp);
  return kGeNoError;
}

// Brings a mesh's part into line with the object the mesh now belongs to: the old part is dropped
// and, if the new object has been added to a renderer, a fresh one is made there.
int32_t geDirect3dFollowMesh(geMesh* mesh) {
  if (!mesh) return kGeNullPtrParam;
  auto* mp = static_cast<geDirect3dMeshPart*>(mesh->rendererParts[0]);
  // Null both when the mesh belongs to no object and when its object has no part. In either case
  // the mesh ends up without one.
  geDirect3dObjectPart* holder = mesh->object ? ObjectPart(mesh->object) : nullptr;
  if (mp && mp->objectPart == holder) return kGeNoError;
  if (mp) geDirect3dRemoveMeshPart(mesh);
  if (!holder) return kGeNoError;
  int32_t result = MakeRoom(holder);
  if (result != kGeNoError) return result;
  MeshWalk walk{holder, kGeNoError};
  if ((result = MakeMeshPart(mesh, reinterpret_cast<intptr_t>(&walk))) != kGeNoError) return result;
  geDirect3dContext* c = holder->context;
  // MakeMeshPart appends, so the new part is the last entry. Its materials are made now only if
  // the device is ready.
  return c->deviceActive && c->device ? geDirect3dRecreateMeshPart(holder->meshParts[holder->meshCount - 1])
                                      : kGeNoError;
}

// Vertices are read at draw time: a mesh with a part needs nothing more.
int32_t geDirect3dUpdateMesh(geMesh* mesh) {
  if (!mesh) return kGeNullPtrParam;
  // Reports a mesh that has no part as not initialised, so the caller can tell that it was never
  // added.
  return mesh->rendererParts[0] ? kGeNoError : kGeNotInitialized;
}

// First half of drawing an object: tests visibility, lights it and computes each mesh's matrix. It
// stores visible, needsClipping and renderMatrix in the parts, where geDirect3dDrawObject reads
// them, so it must run first.
int32_t geDirect3dPrepareObject(geDirect3dContext* c, geObject* object) {
  geDirect3dObjectPart* op = ObjectPart(object);
  if (!op || op->context != c || !c->camera) return kGeNotInitialized;
  // The even counters 0, 2 and 8 record what was submitted, before the visibility test;
  // geDirect3dDrawObject raises 1, 3 and 9 in the same way.
  for (int32_t i = 0; i < op->meshCount; ++i) c->statistics.word[8].i += op->meshParts[i]->polygonCount;
  c->statistics.word[0].i += 1;
  c->statistics.word[2].i += op->meshCount;
  int32_t result = geTestObjectVisibility(object, c->camera, c->context.word[6].i, 1, &op->visible, &op->needsClipping);
  if (result != kGeNoError) return result;
  // An invisible object skips lighting and matrices. Its matrices may then be out of date, which
  // does no harm because drawing tests visible as well.
  if (!op->visible) return kGeNoError;
  // The engine lights the object itself only when the context's lighting is off.
  if (!c->lighting) geLightObject(object, c->engineLights, c->ambientPacked);
  for (int32_t i = 0; i < op->meshCount; ++i)
    if ((result = geGetMeshRenderMatrix(op->meshParts[i]->mesh, object, c->camera, op->meshParts[i]->renderMatrix)) !=
        kGeNoError)
      return result;
  return kGeNoError;
}

// Second half: draws the mesh parts with the results that geDirect3dPrepareObject left behind, in
// 2D or 3D mode.
int32_t geDirect3dDrawObject(geDirect3dContext* c, geObject* object) {
  geDirect3dObjectPart* op = ObjectPart(object);
  if (!op || op->context != c) return kGeNotInitialized;
  if (op->visible) {
    for (int32_t i = 0; i < op->meshCount; ++i) {
      geDirect3dMeshPart* mp = op->meshParts[i];
      c->statistics.word[9].i += mp->polygonCount;
      int32_t result = c->mode2d ? Draw2d(c, mp, object, op->needsClipping) : Draw3d(c, mp, op->needsClipping);
      if (result != kGeNoError) return result;
    }
    // Every object ends with its vertices drawn, so no queued vertex outlives the matrix or state
    // it was meant for.
    int32_t result = FinishDrawing(c);
    if (result != kGeNoError) return result;
  }
  // Raised for invisible objects too, so it counts objects handled and not objects seen.
  c->statistics.word[1].i += 1;
  c->statistics.word[3].i += op->meshCount;
  return kGeNoError;
}

int32_t geDirect3dContext::RenderObject(geObject* object) {
  if (!object) return kGeNullPtrParam;
  if (!device) return kGeNullPtrParam;
  int32_t result = geDirect3dPrepareObject(this, object);
  if (result != kGeNoError) return result;
  return geDirect3dDrawObject(this, object);
}

// From here until EndSortedPass, Draw2d puts translucent polygons aside. Draw3d does not look at
// collecting and draws them at once.
int32_t geDirect3dContext::BeginSortedPass() {
  collected.clear();
  collecting = 1;
  return kGeNoError;
}

int32_t geDirect3dContext::EndSortedPass() {
  // With nothing collected no state is sent, and without a device the items are simply dropped.
  if (!collected.empty() && device) {
    // Every collected item needs blending, so it is switched on once for the whole pass and not
    // compared per polygon.
    int32_t result = blendState == 0 ? BlendOn(this) : kGeNoError;
    if (result != kGeNoError) return result;
    // Pointers are sorted, as the items are larger. They point into collected, which must not grow
    // while this list is in use.
    std::vector<geDirect3dSortedItem*> order;
    order.reserve(collected.size());
    for (geDirect3dSortedItem& item : collected) order.push_back(&item);
    // Farthest first, so nearer surfaces blend over what lies behind them. Equal depths keep the
    // order they were submitted in: 6, 9, 6 is drawn as 9, first 6, second 6.
    std::stable_sort(order.begin(), order.end(),
                     [](const geDirect3dSortedItem* a, const geDirect3dSortedItem* b) { return a->depth > b->depth; });
    SetBatchKind(this, platform::kVertexScreen, 12);
    for (const geDirect3dSortedItem* item : order) {
      // Only the texture can force a flush between items. Alpha is already part of each vertex, so
      // items with different alpha share a batch.
      if (item->texture != currentTexture) {
        if ((result = FlushBatch(this)) != kGeNoError) return result;
        if ((result = SetTexture(this, item->texture)) != kGeNoError) return result;
      }
      if (g_batch.count > 80 && (result = FlushBatch(this)) != kGeNoError) return result;
      if ((result = EmitPolygon(this, item->polygon, item->vertices, item->alphaBits, item->shadingModel,
                                item->needsClipping)) != kGeNoError)
        return result;
    }
    // The remaining vertices must be drawn while blending is still on.
    if ((result = FlushBatch(this)) != kGeNoError) return result;
    if ((result = BlendOff(this)) != kGeNoError) return result;
  }
  collecting = 0;
  collected.clear();
  return kGeNoError;
}

// Lists.

namespace {

// The aux material made the colour of what follows (the Ramp device, and lit lists).
int32_t UseAuxMaterial(geDirect3dContext* c, float r, float g, float b, float a) {
  // Without an aux material, or one with no part, this succeeds and leaves the current material as
  // it is. The same holds below when the device material is missing.
  if (!c->auxMaterial || !c->auxMaterial->rendererParts[0]) return kGeNoError;
  auto* part = static_cast<geDirect3dMaterialPart*>(c->auxMaterial->rendererParts[0]);
  if (!part->deviceMaterial) return kGeNoError;
  platform::Material3d m{};
  // The present values are read first, so that fields not set below are written back unchanged.
  if (c->device->get_material(part->handle, &m) != SurfaceResult::Ok) return kGeDirectXError;
  m.diffuse[0] = m.ambient[0] = r;
  m.diffuse[1] = m.ambient[1] = g;
  m.diffuse[2] = m.ambient[2] = b;
  m.diffuse[3] = m.ambient[3] = a;
  m.texture_handle = 0;
  m.ramp_size = 16;
  if (c->device->set_material(part->handle, m) != SurfaceResult::Ok) return kGeDirectXError;
  // Changing the material's values does not select it, so it is selected here unless it is already
  // current.
  return part->handle != c->currentMaterial ? SelectMaterial(c, part->handle) : kGeNoError;
}

// Lists open a scene of their own outside a frame.
struct ListScene {
  geDirect3dContext* c;
  // Remembers whether this list began the scene. Close must not end one that belongs to the frame.
  bool opened = false;
  int32_t Open(const char*) {
    if (c->sceneOpen) return kGeNoError;
    SurfaceResult r = c->device->begin_scene();
    if (r != SurfaceResult::Ok) return geReportDirectXError("LPDIRECT3DDEVICE::BeginScene: ", geDirectXResult(r));
    opened = true;
    return kGeNoError;
  }
  // Has to be called on each path after a successful Open, since no destructor does it. An earlier
  // error in result takes precedence over a failure to end the scene.
  int32_t Close(int32_t result) {
    if (!opened) return result;
    opened = false;
    SurfaceResult r = c->device->end_scene();
    if (r != SurfaceResult::Ok && result == kGeNoError)
      return geReportDirectXError("LPDIRECT3DDEVICE::EndScene: ", geDirectXResult(r));
    return result;
  }
};

constexpr size_t kVertexBytes = 32;

}  // namespace

// Draws coloured lines straight from listBuffer, without using the vertex batch: vertices first,
// then the 16-bit indices right behind them.
int32_t geDirect3dContext::RenderLineList(geLineList* list) {
  if (!list) return kGeNullPtrParam;
  if (const int32_t refused = geCheckLineList(*list)) return refused;
  if (!device) return kGeNullPtrParam;
  // The alpha byte is forced to 0xff, so lines are drawn opaque.
  const uint32_t colour = geDirect3dPackColour(list->colour) | 0xff000000u;
  auto* vertices = reinterpret_cast<DeviceVertex*>(listBuffer.data());
  for (int32_t i = 0; i < list->vertexCount; ++i) {
    DeviceVertex& d = vertices[i];
    d.x = list->vertices[3 * i];
    d.y = list->vertices[3 * i + 1];
    d.z = list->vertices[3 * i + 2];
    d.reserved = 0;
    d.diffuse = colour;
    // The same value geDirect3dFogSpecular returns at full factor, so lines get no fog by
    // distance.
    d.specular = 0xff000000u;
    d.u = d.v = 0;
  }
  // With 10 vertices the indices begin at byte 320.
  auto* indices = reinterpret_cast<uint16_t*>(listBuffer.data() + static_cast<size_t>(list->vertexCount) * kVertexBytes);
  for (int32_t i = 0; i < list->lineCount; ++i) {
    indices[2 * i] = static_cast<uint16_t>(list->first[i] & 0xffff);
    indices[2 * i + 1] = static_cast<uint16_t>(list->second[i] & 0xffff);
  }
  ListScene scene{this};
  int32_t result = scene.Open("geDirect3dRenderLineList");
  if (result != kGeNoError) return result;
  // The ramp device takes its colour from the material, so the line colour is split back into
  // channels: a red byte of 0x80 becomes 128 / 255, about 0.5.
  if (rampChosen)
    result = UseAuxMaterial(this, static_cast<float>(colour >> 16 & 0xff) / 255.0f,
                            static_cast<float>(colour >> 8 & 0xff) / 255.0f, static_cast<float>(colour & 0xff) / 255.0f,
                            0.0f);
  // Lines carry no texture, so one left over from earlier drawing has to be unbound.
  if (result == kGeNoError && currentTexture) result = SetTexture(this, nullptr);
  if (result == kGeNoError &&
      device->draw(Primitive::LineList, platform::kVertexLit, vertices, list->vertexCount, indices,
                   2 * list->lineCount, 8) != SurfaceResult::Ok)
    result = kGeDirectXError;
  return scene.Close(result);
}

int32_t geDirect3dContext::RenderTriangleList(geTriangleList* list) {
  if (!list) return kGeNullPtrParam;
  // Both range tests must come before the room calculation: a negative count would turn into a
  // huge size_t there.
  if (list->vertexCount > kGeMaxListVertices) return kGeIndexOutOfRange;
  if (list->vertexCount < 0 || list->indexCount < 0) return kGeIndexOutOfRange;
  if ((list->vertexCount && !list->vertices) || (list->indexCount && !list->indices)) return kGeNullPtrParam;
  // The indices must fit behind the vertices, and every index must name a vertex.
  const size_t room = (listBuffer.size() - static_cast<size_t>(list->vertexCount) * kVertexBytes) / sizeof(uint16_t);
  if (static_cast<size_t>(list->indexCount) > room) return kGeIndexOutOfRange;
  // Compared in the masked form that is later sent, so 0x10003 is tested as 3. Only the low 16
  // bits of an index count.
  for (int32_t i = 0; i < list->indexCount; ++i)
    if ((list->indices[i] & 0xffff) >= list->vertexCount) return kGeIndexOutOfRange;
  if (list->indexKind < 0 || list->indexKind > 2) return kGeUnimplemented;
  // The device is tested after the list itself, so a malformed list gives the same error with or
  // without one.
  if (!device) return kGeNullPtrParam;

  // Chooses among three vertex formats. Screen space wins if the prelit flag is set too.
  const bool screen = (list->flags & kGeTriangleListScreenSpace) != 0;
  const bool prelit = !screen && (list->flags & kGeTriangleListPrelit);
  // Lighting modes 1 and 2 let the device light the vertices, except pre-lit ones.
  const bool unlit = !screen && !prelit && (list->lightingMode == 1 || list->lightingMode == 2);
  ListScene scene{this};
  int32_t result = scene.Open("geDirect3dRenderTriangleList");
  if (result != kGeNoError) return result;
  // The list's own filter mode applies to this call only; finish puts the previous one back.
  const int32_t previousFilter = currentFilter;
  const bool ownFilter = (list->flags & kGeTriangleListFilter) && list->filterMode != currentFilter;
  // The common way out once state may have changed: it restores the filter, switches blending off
  // and closes the scene. Blending and the scene are dealt with even after an error, and the first
  // error is the one returned.
  auto finish = [&](int32_t r) {
    if (r == kGeNoError && ownFilter && (r = geDirect3dUpdateTextureFiltering(this, previousFilter)) == kGeNoError)
      currentFilter = previousFilter;
    if (blendState) {
      int32_t off = BlendOff(this);
      if (r == kGeNoError) r = off;
    }
    return scene.Close(r);
  };
  if (ownFilter) {
    if ((result = geDirect3dUpdateTextureFiltering(this, list->filterMode)) != kGeNoError) return scene.Close(result);
    currentFilter = list->filterMode;
  }
  geDirect3dTexturePart* tp =
      list->texture ? static_cast<geDirect3dTexturePart*>(list->texture->rendererParts[0]) : nullptr;
  platform::Texture3d* texture = tp ? tp->deviceTexture : nullptr;
  if (texture != currentTexture && (result = SetTexture(this, texture)) != kGeNoError) return finish(result);
  // The list's alpha matters only when its vertices are not prelit; a texture with alpha needs
  // blending in every format.
  if (((!prelit && list->alpha < 1.0f) || (tp && tp->hasAlpha)) && (result = BlendOn(this)) != kGeNoError)
    return finish(result);

  const uint32_t alphaByte = geColorByte(list->alpha) << 24;
  uint32_t colour = 0;
  // Mode 0 scales the list's colour by context words 21 to 23, channel by channel: 0.5 times 0.5
  // gives 0.25. Other modes use the colour as it is. The result is used only for vertices that
  // bring neither a colour nor a normal.
  if (list->lightingMode == 0) {
    const float product[3] = {list->colour[0] * context.word[21].f, list->colour[1] * context.word[22].f,
                              list->colour[2] * context.word[23].f};
    colour = geDirect3dPackColour(product) | alphaByte;
  } else {
    colour = geDirect3dPackColour(list->colour) | alphaByte;
  }
  auto* vertices = reinterpret_cast<DeviceVertex*>(listBuffer.data());
  for (int32_t i = 0; i < list->vertexCount; ++i) {
    DeviceVertex& d = vertices[i];
    if (screen) {
      // Seven words of 4 bytes: position, 1/w, u, v and a packed colour. The device wants the
      // colour before u and v, hence the copy word by word.
      const void* s = static_cast<const uint8_t*>(list->vertices) + static_cast<size_t>(i) * 28;
      d.x = geListFloat(s, 0);
      d.y = geListFloat(s, 1);
      d.z = geListFloat(s, 2);
      d.rhw = geListFloat(s, 3);
      d.u = geListFloat(s, 4);
      d.v = geListFloat(s, 5);
      d.diffuse = geListWord(s, 6);
      d.specular = 0;
    } else if (prelit) {
      // Six words: position, u, v and a packed colour, without the 1/w of the screen format.
      const void* s = static_cast<const uint8_t*>(list->vertices) + static_cast<size_t>(i) * 24;
      d.x = geListFloat(s, 0);
      d.y = geListFloat(s, 1);
      d.z = geListFloat(s, 2);
      d.reserved = 0;
      d.u = geListFloat(s, 3);
      d.v = geListFloat(s, 4);
      d.diffuse = geListWord(s, 5);
      d.specular = 0;
    } else {
      // Eight words: position, u, v, then the normal. This is as long as a DeviceVertex but
      // ordered differently, so it cannot be copied as a block.
      const void* s = static_cast<const uint8_t*>(list->vertices) + static_cast<size_t>(i) * 32;
      d.x = geListFloat(s, 0);
      d.y = geListFloat(s, 1);
      d.z = geListFloat(s, 2);
      d.u = geListFloat(s, 3);
      d.v = geListFloat(s, 4);
      if (unlit) {
        // The normal shares its bytes with reserved, diffuse and specular, so a vertex can carry a
        // normal or colours but not both.
        d.nx = geListFloat(s, 5);
        d.ny = geListFloat(s, 6);
        d.nz = geListFloat(s, 7);
      } else {
        d.reserved = 0;
        d.diffuse = colour;
        d.specular = 0;
      }
    }
  }
  // Unlit vertices have no colour of their own, so it must come from the material; the ramp device
  // needs it there in any case.
  if (unlit || rampChosen) {
    if ((result = UseAuxMaterial(this, list->colour[0], list->colour[1], list->colour[2], list->alpha)) != kGeNoError)
      return finish(result);
  }
  auto* indices = reinterpret_cast<uint16_t*>(listBuffer.data() + static_cast<size_t>(list->vertexCount) * kVertexBytes);
  const int32_t n = list->indexCount;
  auto idx = [list](int32_t i) { return static_cast<uint16_t>(list->indices[i] & 0xffff); };
  Primitive primitive = Primitive::TriangleList;
  int32_t written = 0, triangles = 0;
  switch (list->indexKind) {
    case 0:
      // The last two corners of each triangle are swapped, which reverses its winding. Leftover
      // indices are ignored: seven give two triangles.
      for (int32_t i = 0; i + 2 < n; i += 3) {
        indices[written++] = idx(i);
        indices[written++] = idx(i + 2);
        indices[written++] = idx(i + 1);
      }
      triangles = n / 3;
      break;
    case 1:
      primitive = Primitive::TriangleFan;
      if (n > 0) indices[written++] = idx(0);
      // The centre stays first and the rim runs backwards: 0, 1, 2, 3, 4 is sent as 0, 4, 3, 2, 1,
      // the same triangles with reversed winding.
      for (int32_t i = n - 1; i >= 1; --i) indices[written++] = idx(i);
      triangles = std::max(0, n - 2);
      break;
    default:
      primitive = Primitive::TriangleStrip;
      if (n >= 2) {
        indices[written++] = idx(1);
        indices[written++] = idx(0);
        for (int32_t i = 2; i < n; ++i) indices[written++] = idx(i);
      }
      triangles = std::max(0, n - 2);
      break;
  }
  const uint32_t layout = unlit ? platform::kVertexUnlit : screen ? platform::kVertexScreen : platform::kVertexLit;
  if (device->draw(primitive, layout, vertices, list->vertexCount, indices, written, screen ? 12 : 8) !=
      SurfaceResult::Ok)
    return finish(kGeDirectXError);
  statistics.word[12].i += triangles;
  return finish(kGeNoError);
}

// Particle systems.

int32_t geDirect3dContext::AddParticleSystem(geParticleSystem* system, int32_t) {
  if (!system) return kGeNullPtrParam;
  // Adding a system again to the same context is a success with nothing to do; one held by another
  // renderer is refused.
  if (auto* held = static_cast<geDirect3dParticlePart*>(system->rendererParts[0]))
    return held->context == this ? kGeNoError : kGeAlreadyInitialized;
  geDirect3dParticlePart* part = nullptr;
  int32_t result = geDirect3dAllocPart(&part);
  if (result != kGeNoError) return result;
  part->system = system;
  part->context = this;
  if ((result = utAppendToList(particleSystems, part, &part->node)) != kGeNoError) {
    geDirect3dFreePart(part);
    return result;
  }
  // Linked only after the list has taken the part, so a failed append leaves the system untouched.
  system->rendererParts[0] = part;
  return deviceActive && device ? geDirect3dRecreateParticlePart(part) : kGeNoError;
}

int32_t geDirect3dContext::RemoveParticleSystem(geParticleSystem* system) {
  // A system held by another renderer is left there and the call reports success, as RemoveObject
  // does for objects.
  if (system && geDirect3dHeldElsewhere(static_cast<geDirect3dParticlePart*>(system->rendererParts[0]), this))
    return kGeNoError;
  return geDirect3dRemoveParticleSystem(system);
}

int32_t geDirect3dRemoveParticleSystem(geParticleSystem* system) {
  if (!system) return kGeNullPtrParam;
  auto* part = static_cast<geDirect3dParticlePart*>(system->rendererParts[0]);
  if (!part) return kGeNoError;
  // Uses the context stored in the part, so the system leaves the list it was actually put in.
  utRemoveNode(part->context->particleSystems, part->node);
  system->rendererParts[0] = nullptr;
  geDirect3dFreePart(part);
  return kGeNoError;
}

int32_t geDirect3dRecreateParticlePart(geDirect3dParticlePart* part) {
  if (!part) return kGeNullPtrParam;
  if (!part->system) return kGeInternalError;
  // The particle count at this moment sizes the sort buffers and also limits how many particles
  // RenderParticleSystem draws.
  part->particleCount = std::max(part->system->count, 0);
  if (part->system->sort) {
    // 128 bytes hold one particle's quad of four vertices. Systems that are not sorted are drawn
    // directly and need no buffer.
    part->quads.assign(static_cast<size_t>(part->particleCount) * 128, 0);
    part->quadPointers.assign(static_cast<size_t>(part->particleCount), nullptr);
  }
  // All systems of a context borrow the same particle material. Null is allowed and means
  // untextured particles.
  part->material = part->context->particleMaterial
                       ? static_cast<geDirect3dMaterialPart*>(part->context->particleMaterial->rendererParts[0])
                       : nullptr;
  return kGeNoError;
}

// Gives back what geDirect3dRecreateParticlePart set up, but leaves the part linked to its system
// and context so that it can be set up again.
void geDirect3dReleaseParticlePart(geDirect3dParticlePart* part) {
  part->quads.clear();
  // Clearing alone would keep the capacity; this asks for the memory itself to be given back.
  part->quads.shrink_to_fit();
  part->quadPointers.clear();
  part->quadPointers.shrink_to_fit();
  part->material = nullptr;
  part->particleCount = 0;
}

// Draws each live particle as a quad spanned by the camera's up and right vectors, either at once
// or, for sorted systems, after all quads have been gathered and ordered.
int32_t geDirect3dContext::RenderParticleSystem(geParticleSystem* system) {
  if (!system) return kGeNullPtrParam;
  auto* part = static_cast<geDirect3dParticlePart*>(system->rendererParts[0]);
  if (!part || part->context != this || !device || !camera) return kGeNotInitialized;
  geVector up{}, right{};
  geGetCameraUp(camera, &up);
  geGetCameraRight(camera, &right);
  part->up[0] = up.x;
  part->up[1] = up.y;
  part->up[2] = up.z;
  part->right[0] = right.x;
  part->right[1] = right.y;
  part->right[2] = right.z;
  platform::Texture3d* texture = DeviceTexture(part->material);
  // Particles are always blended, whatever their material says.
  int32_t result = BlendOn(this);
  if (result != kGeNoError) return result;
  if (rampChosen && part->material && part->material->handle != currentMaterial &&
      (result = SelectMaterial(this, part->material->handle)) != kGeNoError)
    return result;
  if (texture != currentTexture && (result = SetTexture(this, texture)) != kGeNoError) return result;

  const bool screen = mode2d != 0;
  geMatrix m;
  if (screen) {
    // In 2D mode the system's matrix and the camera's transform are combined once, and the engine
    // applies the product to the corners. In 3D mode the device receives the system's matrix
    // instead.
    const geMatrix* transform = nullptr;
    geGetCameraTransformMatrix(camera, &transform);
    geMultiplyMatrices(system->matrix, transform, &m);
  } else if (device->set_transform(1, system->matrix->m) != SurfaceResult::Ok) {
    return kGeDirectXError;
  }
  // A system that has grown from 100 to 150 particles since its part was set up draws 100. If the
  // part's count is zero, the system's own count is used.
  const int32_t count = std::min(system->count, part->particleCount > 0 ? part->particleCount : system->count);
  // If the buffer is too small, for instance because sorting was turned on after the part was set
  // up, the quads are drawn unsorted and nothing is written past its end.
  const bool sorted = system->sort && part->quads.size() >= static_cast<size_t>(count) * 128;
  int32_t quads = 0;
  // Each quad is its own draw call outside the batch: a fan in screen space, a strip otherwise.
  // The corner orders below follow from that.
  auto drawQuad = [&](const DeviceVertex* q) {
    const SurfaceResult r = screen ? device->draw(Primitive::TriangleFan, platform::kVertexScreen, q, 4, nullptr, 0, 12)
                                   : device->draw(Primitive::TriangleStrip, platform::kVertexLit, q, 4, nullptr, 0, 1);
    statistics.word[12].i += 2;
    return r == SurfaceResult::Ok ? kGeNoError : kGeDirectXError;
  };
  for (int32_t i = 0; i < count; ++i) {
    const geParticle& p = system->particles[i];
    // Only particles in state 1 are drawn; the others keep their place in the array.
    if (p.state != 1) continue;
    const float half = p.size / 2;
    const float U[3] = {half * up.x, half * up.y, half * up.z}, R[3] = {half * right.x, half * right.y, half * right.z};
    const float P[3] = {p.position.x, p.position.y, p.position.z};
    const uint32_t colour =
        0xff000000u | geColorByte(p.colour[0]) << 16 | geColorByte(p.colour[1]) << 8 | geColorByte(p.colour[2]);
    const float a = p.insets[0], b = p.insets[1], cc = p.insets[2], d = p.insets[3];
    DeviceVertex q[4];
    if (!screen) {
      // Signs for up and right, in strip order: the two upper corners, then the two lower ones,
      // each pair from left to right.
      const float signs[4][2] = {{1, -1}, {1, 1}, {-1, -1}, {-1, 1}};
      // The insets pull each corner's texture coordinates inwards from the edge. With all four at
      // zero the corners get 0, 0 then 1, 0 then 0, 1 then 1, 1.
      const float uv[4][2] = {{a, a}, {1 - b, b}, {cc, 1 - cc}, {1 - d, 1 - d}};
      for (int k = 0; k < 4; ++k) {
        q[k].x = P[0] + signs[k][0] * U[0] + signs[k][1] * R[0];
        q[k].y = P[1] + signs[k][0] * U[1] + signs[k][1] * R[1];
        q[k].z = P[2] + signs[k][0] * U[2] + signs[k][1] * R[2];
        q[k].reserved = 0;
        q[k].diffuse = colour;
        q[k].specular = 0;
        q[k].u = uv[k][0];
        q[k].v = uv[k][1];
      }
      if (rampChosen && part->material) {
        part->rampMaterial = platform::Material3d{};
        part->rampMaterial.ambient[0] = p.colour[0];
        part->rampMaterial.ambient[1] = p.colour[1];
        part->rampMaterial.ambient[2] = p.colour[2];
        part->rampMaterial.ambient[3] = 1.0f;
        device->set_material(part->material->handle, part->rampMaterial);
        statistics.word[32].i += 1;
      }
    } else {
      // Fan order, running round the quad: upper left, upper right, lower right, lower left.
      const float signs[4][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
      const float uv[4][2] = {{a, a}, {1 - b, b}, {1 - cc, 1 - cc}, {d, 1 - d}};
      float in[4][3], out[4][4];
      for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 3; ++j) in[k][j] = P[j] + signs[k][0] * U[j] + signs[k][1] * R[j];
      geTransformPoints4(&m, 4, sizeof in[0], sizeof out[0], in, out);
      bool inside = true;
      for (int k = 0; k < 4 && inside; ++k) {
        const float x = out[k][0], y = out[k][1], z = out[k][2], w = out[k][3];
        // Particles are not clipped. A quad with a corner on or beyond a boundary is dropped
        // whole: with w 4, an x of 0 or of 4 is already outside. It also guarantees a positive w
        // for the division below.
        if (x <= 0 || w <= x || y <= 0 || w <= y || z <= 0 || w <= z) inside = false;
      }
      if (!inside) continue;
      // The first corner's w serves for the whole quad, so all four corners share one rhw and one
      // fog value.
      const float r = 1.0f / out[0][3];
      const uint32_t fog = geDirect3dFogSpecular(this, out[0][3]);
      for (int k = 0; k < 4; ++k) {
        // Particles are shifted by half a pixel, which EmitPolygon does not do: x 2, w 4, a width
        // of 640 and left edge 0 give 320 - 0.5 = 319.5.
        q[k].x = out[k][0] * r * viewWidth + (viewLeft - 0.5f);
        q[k].y = out[k][1] * r * viewHeight + (viewTop - 0.5f);
        q[k].z = out[k][2] * r;
        q[k].rhw = r;
        q[k].diffuse = colour;
        q[k].specular = fog;
        q[k].u = uv[k][0];
        q[k].v = uv[k][1];
      }
    }
    if (sorted) {
      uint8_t* slot = part->quads.data() + static_cast<size_t>(quads) * 128;
      // q lives only for this turn of the loop, so the quad is copied into the part's buffer,
      // which lasts until it is drawn.
      std::memcpy(slot, q, sizeof q);
      part->quadPointers[static_cast<size_t>(quads)] = slot;
      // Counts only the quads that were kept, so skipped particles leave no gaps in the buffer.
      ++quads;
    } else if ((result = drawQuad(q)) != kGeNoError) {
      return result;
    }
  }
  if (sorted) {
    // Orders by the z of each quad's first corner, largest first, with ties left in particle
    // order. The range stops at quads because later pointers may be null or left from an earlier
    // frame.
    std::stable_sort(part->quadPointers.begin(), part->quadPointers.begin() + quads, [](const uint8_t* x, const uint8_t* y) {
      return reinterpret_cast<const DeviceVertex*>(x)->z > reinterpret_cast<const DeviceVertex*>(y)->z;
    });
    for (int32_t i = 0; i < quads; ++i)
      if ((result = drawQuad(reinterpret_cast<const DeviceVertex*>(part->quadPointers[static_cast<size_t>(i)]))) !=
          kGeNoError)
        return result;
  }
  // Leaves blending off again, so that blendState is zero for whatever is drawn next.
  return BlendOff(this);
}

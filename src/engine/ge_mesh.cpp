/*
 * Builds, copies, edits and destroys meshes. A mesh comes about in two ways: by editing a live
 * geMesh between geBeginMeshEdit and geEndMeshEdit, or by collecting its contents in a
 * geMeshBuilder that geBuildMesh turns into a mesh. Both ways derive the polygon planes first and
 * from them the vertex normals. A mesh owns its vertices, polygons, materials, matrices and name,
 * and each polygon finds its vertices through a pointer back to the mesh. Mesh and polygon
 * teardown runs through all its steps and reports the first failure.
 */
#include "engine/ge_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/ge_camera.h"
#include "engine/ge_direct3d.h"
#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ge_object.h"
#include "engine/ge_software.h"
#include "engine/ge_texture_table.h"
#include "engine/ut_alloc.h"
#include "engine/ut_text.h"

namespace {

// Keeps the first failure of a sequence of steps that must all run.
void Keep(int32_t* first, int32_t result) {
  if (*first == kGeNoError) *first = result;
}

void InvalidateOwnerBounds(geMesh* mesh) {
  if (mesh->object) mesh->object->boundsValid = 0;
}

// A texture name field of a descriptor ends at its first zero byte or at the field's end.
void FieldName(const char* field, char* name) {
  // name must hold kGeMaterialTextureName + 1 bytes: a field filled to all 36 characters has no
  // terminator of its own, and the last line then writes one at index 36.
  size_t length = strnlen(field, kGeMaterialTextureName);
  std::memcpy(name, field, length);
  name[length] = '\0';
}

// White, factors (1, 1, 0), opaque: what a textured builder material becomes.
void ForceTexturedValues(geMaterialDescriptor* d) {
  d->color[0] = d->color[1] = d->color[2] = 1.0f;
  d->ambient = 1.0f;
  d->diffuse = 1.0f;
  d->third = 0.0f;
  d->alpha = 1.0f;
}

// Sets the corner count alone. The tests for null tables in SetCornerTable and geDestroyPolygon
// rely on utAlloc returning zeroed memory. The polygon belongs to the caller until it joins a mesh
// or a builder list.
int32_t NewPolygon(int32_t corners, gePolygon** out) {
  void* block = nullptr;
  int32_t result = utAlloc(sizeof(gePolygon), &block);
  if (result != kGeNoError) return result;
  auto* polygon = static_cast<gePolygon*>(block);
  polygon->cornerCount = corners;
  *out = polygon;
  return kGeNoError;
}

// Gives the polygon a corner table with the pairs.
int32_t SetCornerTable(gePolygon* polygon, const geUV* pairs) {
  // The table is an array of pointers, with one pair allocated per corner, and whatever exists
  // already is reused. On a failed allocation the part built so far stays attached to the polygon,
  // where geDestroyPolygon frees it and skips the null entries. pairs must hold cornerCount
  // entries.
  if (!polygon->cornerUVs) {
    void* block = nullptr;
    int32_t result = utAlloc(static_cast<uint32_t>(polygon->cornerCount) * sizeof(geUV*), &block);
    if (result != kGeNoError) return result;
    polygon->cornerUVs = static_cast<geUV**>(block);
  }
  for (int32_t i = 0; i < polygon->cornerCount; ++i) {
    if (!polygon->cornerUVs[i]) {
      void* block = nullptr;
      int32_t result = utAlloc(sizeof(geUV), &block);
      if (result != kGeNoError) return result;
      polygon->cornerUVs[i] = static_cast<geUV*>(block);
    }
    *polygon->cornerUVs[i] = pairs[i];
  }
  return kGeNoError;
}

// Normal and centre are taken over without recomputing, and the copy points back at the new mesh.
// The index is kept as well, since geGetMeshPolygon requires it to match the polygon's place in
// the array.
int32_t CopyPolygon(const gePolygon* from, geMesh* mesh, gePolygon** out) {
  gePolygon* polygon = nullptr;
  int32_t result = NewPolygon(from->cornerCount, &polygon);
  if (result != kGeNoError) return result;
  polygon->material = from->material;
  polygon->normal = from->normal;
  polygon->centre = from->centre;
  polygon->index = from->index;
  polygon->mesh = mesh;
  std::memcpy(polygon->indices, from->indices, sizeof(polygon->indices));
  const uint32_t n = static_cast<uint32_t>(from->cornerCount);
  void* block = nullptr;
  if (from->cornerUVs) {
    if ((result = utAlloc(n * sizeof(geUV*), &block)) != kGeNoError) goto failed;
    polygon->cornerUVs = static_cast<geUV**>(block);
    for (uint32_t i = 0; i < n; ++i) {
      // A null pair stays null in the copy; geGetPolygonDescriptor answers such a corner with the
      // vertex's own pair.
      if (!from->cornerUVs[i]) continue;
      if ((result = utAlloc(sizeof(geUV), &block)) != kGeNoError) goto failed;
      polygon->cornerUVs[i] = static_cast<geUV*>(block);
      *polygon->cornerUVs[i] = *from->cornerUVs[i];
    }
  }
  if (from->cornerData) {
    if ((result = utAlloc(n * sizeof(float[3]), &block)) != kGeNoError) goto failed;
    polygon->cornerData = static_cast<float(*)[3]>(block);
    std::memcpy(polygon->cornerData, from->cornerData, n * sizeof(float[3]));
  }
  *out = polygon;
  return kGeNoError;
failed:
  geDestroyPolygon(polygon);
  return result;
}

// A new material with the values of `from` and its texture, on which a reference is taken.
int32_t CopyMaterial(const geMaterial* from, geMaterial** out) {
  geMaterialDescriptor d{};
  std::memcpy(d.color, from->color, sizeof(d.color));
  d.ambient = from->ambient;
  d.diffuse = from->diffuse;
  d.third = from->third;
  d.alpha = from->alpha;
  d.texture = from->texture;
  int32_t result = geCreateMaterial(&d, nullptr, out);
  if (result != kGeNoError) return result;
  if (from->texture && (result = geAddTextureRef(from->texture)) != kGeNoError) {
    (*out)->texture = nullptr;
    // The texture pointer is cleared first because geDestroyMaterial would otherwise release a
    // reference this copy never got.
    geDestroyMaterial(*out);
    *out = nullptr;
  }
  return result;
}

// Frees what the mesh itself owns (not its children or siblings).
int32_t FreeMeshRecord(geMesh* mesh) {
  int32_t first = kGeNoError;
  // A mesh destroyed on its own while its object is still in a renderer: the renderer lets go of it
  // (with its materials) before they go.
  if (mesh->rendererParts[0]) Keep(&first, geDirect3dRemoveMeshPart(mesh));
  if (mesh->rendererParts[1]) Keep(&first, geSoftwareRemoveMeshPart(mesh));
  if (mesh->vertices) Keep(&first, utFree(mesh->vertices));
  if (mesh->materials) {
    // Null slots occur here: geCopyMesh sets the count before it fills the array and keeps the
    // source's null materials.
    for (int32_t i = 0; i < mesh->materialCount; ++i)
      if (mesh->materials[i]) Keep(&first, geDestroyMaterial(mesh->materials[i]));
    Keep(&first, utFree(mesh->materials));
  }
  if (mesh->polygons) {
    for (int32_t i = 0; i < mesh->polygonCount; ++i)
      if (mesh->polygons[i]) Keep(&first, geDestroyPolygon(mesh->polygons[i]));
    Keep(&first, utFree(mesh->polygons));
  }
  for (geMatrix* m : {mesh->local, mesh->pose, mesh->world, mesh->inverseWorld, mesh->billboardMatrix})
    if (m) Keep(&first, geDestroyMatrix(m));
  if (mesh->name) Keep(&first, utFree(mesh->name));
  Keep(&first, utFree(mesh));
  return first;
}

bool VertexInRange(const geMesh* mesh, int32_t index) { return index >= 0 && index < mesh->vertexCount; }

}  // namespace

// A new mesh is the root of a subtree of one, opaque and at scale 1, with four identity matrices.
// billboardMatrix stays null, because its presence is what marks a mesh as a billboard.
int32_t geCreateMesh(geMesh** out) {
  if (!out) return kGeNullPtrParam;
  void* block = nullptr;
  int32_t result = utAlloc(sizeof(geMesh), &block);
  if (result != kGeNoError) return result;
  auto* mesh = static_cast<geMesh*>(block);
  mesh->subtreeCount = 1;
  mesh->root = mesh;
  mesh->uniformScale = 1;
  mesh->scale = 1.0f;
  mesh->reciprocalScale = 1.0f;
  mesh->alpha = 1.0f;
  for (geMatrix** m : {&mesh->local, &mesh->pose, &mesh->world, &mesh->inverseWorld}) {
    if ((result = geCreateMatrix(m)) != kGeNoError) {
      FreeMeshRecord(mesh);
      return result;
    }
  }
  *out = mesh;
  return kGeNoError;
}

// Destroys the mesh, its subtree and the siblings that follow it. Links to it from a parent or an
// earlier sibling are not cleared, so a mesh that is to go alone must be unlinked on both sides
// first.
int32_t geDestroyMesh(geMesh* mesh) {
  if (!mesh) return kGeNullPtrParam;
  int32_t first = kGeNoError;
  // Siblings in a loop, children by recursion: the depth is the tree's, not the chain's length.
  for (geMesh* m = mesh; m;) {
    geMesh* next = m->next;
    if (m->firstChild) Keep(&first, geDestroyMesh(m->firstChild));
    Keep(&first, FreeMeshRecord(m));
    m = next;
  }
  return first;
}

// Copies one mesh by value, without its children, siblings, owning object or renderer parts; the
// copy is the root of its own tree. Vertices are copied as a block, while polygons and materials
// are rebuilt one by one because they own further allocations or references. out is written only
// on success.
int32_t geCopyMesh(const geMesh* source, geMesh** out) {
  if (!source || !out) return kGeNullPtrParam;
  geMesh* copy = nullptr;
  int32_t result = geCreateMesh(&copy);
  if (result != kGeNoError) return result;
  void* block = nullptr;
  if (source->vertexCount > 0) {
    uint32_t bytes = static_cast<uint32_t>(source->vertexCount) * sizeof(geVertex);
    if ((result = utAlloc(bytes, &block)) != kGeNoError) goto failed;
    copy->vertices = static_cast<geVertex*>(block);
    std::memcpy(copy->vertices, source->vertices, bytes);
    copy->vertexCount = source->vertexCount;
  }
  if (source->polygonCount > 0) {
    if ((result = utAlloc(static_cast<uint32_t>(source->polygonCount) * sizeof(gePolygon*), &block)) != kGeNoError)
      goto failed;
    copy->polygons = static_cast<gePolygon**>(block);
    // Set before the loop so that a failure part way lets geDestroyMesh reach the polygons already
    // copied.
    copy->polygonCount = source->polygonCount;
    for (int32_t i = 0; i < source->polygonCount; ++i)
      if ((result = CopyPolygon(source->polygons[i], copy, &copy->polygons[i])) != kGeNoError) goto failed;
  }
  if (source->materialCount > 0) {
    if ((result = utAlloc(static_cast<uint32_t>(source->materialCount) * sizeof(geMaterial*), &block)) !=
        kGeNoError)
      goto failed;
    copy->materials = static_cast<geMaterial**>(block);
    copy->materialCount = source->materialCount;
    // A null material keeps its slot, so the material numbers stored in the polygons still point
    // at the right entries.
    for (int32_t i = 0; i < source->materialCount; ++i)
      if (source->materials[i] && (result = CopyMaterial(source->materials[i], &copy->materials[i])) != kGeNoError)
        goto failed;
  }
  *copy->local = *source->local;
  *copy->pose = *source->pose;
  *copy->world = *source->world;
  *copy->inverseWorld = *source->inverseWorld;
  std::memcpy(copy->box, source->box, sizeof(copy->box));
  copy->billboardMode = source->billboardMode;
  std::memcpy(copy->billboardAxes, source->billboardAxes, sizeof(copy->billboardAxes));
  if (source->billboardMatrix &&
      (result = geDuplicateMatrix(source->billboardMatrix, &copy->billboardMatrix)) != kGeNoError)
    goto failed;
  if (source->name && (result = utCopyText(source->name, std::strlen(source->name), &copy->name)) != kGeNoError)
    goto failed;
  *out = copy;
  return kGeNoError;
failed:
  geDestroyMesh(copy);
  return result;
}

int32_t geGetMeshNumPolygons(const geMesh* mesh, int32_t* out) {
  if (!mesh || !out) return kGeNullPtrParam;
  *out = mesh->polygonCount;
  return kGeNoError;
}

int32_t geGetMeshNumMaterials(const geMesh* mesh, int32_t* out) {
  if (!mesh || !out) return kGeNullPtrParam;
  *out = mesh->materialCount;
  return kGeNoError;
}

int32_t geGetMeshPolygon(const geMesh* mesh, int32_t n, gePolygon** out) {
  if (!mesh || !out) return kGeNullPtrParam;
  if (n < 0 || n >= mesh->polygonCount) return kGeInvalidPolygonPtr;
  gePolygon* polygon = mesh->polygons[n];
  if (polygon->index != n) return kGeInternalError;
  *out = polygon;
  return kGeNoError;
}

int32_t geGetMeshMaterial(const geMesh* mesh, int32_t n, geMaterial** out) {
  if (!mesh || !out) return kGeNullPtrParam;
  if (n < 0 || n >= mesh->materialCount) return kGeIndexOutOfRange;
  *out = mesh->materials[n];
  return kGeNoError;
}

int32_t geGetMeshVertices(const geMesh* mesh, int32_t first, int32_t n, geVertexRecord* out) {
  if (!mesh || !out) return kGeNullPtrParam;
  // The sum is taken in 64 bits: first = 2147483647 with n = 1 would overflow an int32_t and could
  // pass the test.
  if (first < 0 || n < 0 || static_cast<int64_t>(first) + n > mesh->vertexCount) return kGeIndexOutOfRange;
  for (int32_t i = 0; i < n; ++i) {
    const geVertex& v = mesh->vertices[first + i];
    out[i] = {v.x, v.y, v.z, v.u, v.v, v.nx, v.ny, v.nz};
  }
  return kGeNoError;
}

// Changes the shared vertex, so the polygons using it follow, except at corners with a pair of
// their own in cornerUVs. No renderer is told.
int32_t geSetMeshVertexUV(geMesh* mesh, int32_t n, const float* uv) {
  if (!mesh || !uv) return kGeNullPtrParam;
  if (!VertexInRange(mesh, n)) return kGeIndexOutOfRange;
  mesh->vertices[n].u = uv[0];
  mesh->vertices[n].v = uv[1];
  return kGeNoError;
}

int32_t geGetMeshName(const geMesh* mesh, char* out, int32_t size) {
  if (!mesh || !out) return kGeNullPtrParam;
  if (size < 1) return kGeSizeOutOfRange;
  const char* name = mesh->name ? mesh->name : "";
  // One byte is kept for the terminator: size 4 cuts the name wheel to whe, and size 1 gives an
  // empty string.
  size_t length = std::min(std::strlen(name), static_cast<size_t>(size - 1));
  std::memcpy(out, name, length);
  out[length] = '\0';
  return kGeNoError;
}

int32_t geSetMeshName(geMesh* mesh, const char* text) {
  if (!mesh || !text) return kGeNullPtrParam;
  char* copy = nullptr;
  // The copy is made before the old name is freed, so a failed allocation keeps the old name and
  // text may be the mesh's current name.
  int32_t result = utCopyText(text, std::strlen(text), &copy);
  if (result != kGeNoError) return result;
  if (mesh->name) utFree(mesh->name);
  mesh->name = copy;
  return kGeNoError;
}

// Overwrites the alpha of the mesh's materials, so differences between them are lost. The first
// renderer failure stops the loop, with the materials before it and the failing one already
// changed.
int32_t geSetMeshAlpha(geMesh* mesh, float alpha) {
  if (!mesh) return kGeNullPtrParam;
  mesh->alpha = alpha;
  for (int32_t i = 0; i < mesh->materialCount; ++i) {
    geMaterial* material = mesh->materials[i];
    if (!material) continue;
    material->alpha = alpha;
    int32_t result = geUpdateMaterialRenderers(material);
    if (result != kGeNoError) return result;
  }
  return kGeNoError;
}

int32_t geSetMeshRendererPart(geMesh* mesh, int32_t slot, void* part) {
  if (!mesh) return kGeNullPtrParam;
  if (slot < 0 || slot > 1) return kGeIndexOutOfRange;
  mesh->rendererParts[slot] = part;
  return kGeNoError;
}

int32_t geGetMeshRendererPart(const geMesh* mesh, int32_t slot, void** part) {
  if (!mesh || !part) return kGeNullPtrParam;
  if (slot < 0 || slot > 1) return kGeIndexOutOfRange;
  *part = mesh->rendererParts[slot];
  return kGeNoError;
}

int32_t geUpdateMeshRenderers(geMesh* mesh) {
  if (!mesh) return kGeNullPtrParam;
  // Only the Direct3D back end is told; a mesh with just a software part succeeds without a call.
  return mesh->rendererParts[0] ? geDirect3dUpdateMesh(mesh) : kGeNoError;
}

// Names are compared without regard to case, and several materials can change in one call. A
// missing material or one without a texture ends the call with an error, and the changes made
// before it stay.
int32_t geReplaceMeshTexture(geMesh* mesh, const char* oldName, const char* newName) {
  if (!mesh || !oldName || !newName) return kGeNullPtrParam;
  for (int32_t i = 0; i < mesh->materialCount; ++i) {
    geMaterial* material = mesh->materials[i];
    if (!material || !material->texture) return kGeNullPtrParam;
    char name[34] = {};
    int32_t result = geGetTextureName(material->texture, name);
    if (result != kGeNoError) return result;
    if (!utEqualIgnoringCase(name, oldName)) continue;
    geTexture* texture = nullptr;
    if ((result = geFindOrCreateTexture(newName, &texture)) != kGeNoError) return result;
    if ((result = geSetMaterialTexture(material, texture)) != kGeNoError) return result;
  }
  return kGeNoError;
}

// The normal is the cross product of the first two edges, so the order of the corners sets its
// side: (0, 0, 0), (1, 0, 0), (1, 1, 0) give edges (1, 0, 0) and (0, 1, 0) and the normal (0, 0,
// 1). The centre is the mean of the corners. Both outputs are written only once the checks have
// passed, so a refused polygon keeps its old values.
int32_t gePlaneOfCorners(const geVertex* vertices, int32_t vertexCount, const int32_t* indices, int32_t n,
                         geVector* normal, geVector* centre) {
  if (!indices || !normal || !centre) return kGeNullPtrParam;
  // Fewer than three corners enclose no area.
  if (n < 3 || n > kGeMaxPolygonCorners) return kGePolygonHasNoArea;
  for (int32_t i = 0; i < n; ++i)
    if (!vertices || indices[i] < 0 || indices[i] >= vertexCount) return kGeVertexIndexOutOfRange;
  // A corner beyond a float's range (a part placed with NaN, or where its placement overflows)
  // gives no plane a float holds, whichever corner it is.
  for (int32_t i = 0; i < n; ++i) {
    const geVertex& v = vertices[indices[i]];
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return kGePolygonHasNoArea;
  }
  // Only these three corners decide the plane. If they lie in a line the polygon is refused, even
  // if a fourth corner would give it an area.
  const geVertex& p0 = vertices[indices[0]];
  const geVertex& p1 = vertices[indices[1]];
  const geVertex& p2 = vertices[indices[2]];
  geVector a{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
  geVector b{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
  geVector c;
  geCrossProduct(&a, &b, &c);
  // The length of the cross product is twice the triangle's area, which is why it is compared with
  // the square of the minimum distance: with a minimum of 0.1 it must exceed 0.01.
  float length = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
  float min_distance = 0.0f;
  geGetMinDistance(&min_distance);
  // Corners that coincide or lie in a line give no length; corners beyond a float's range give
  // none that a float holds.
  if (!(length > min_distance * min_distance) || !std::isfinite(length)) return kGePolygonHasNoArea;
  geVector sum{0, 0, 0};
  for (int32_t i = 0; i < n; ++i) {
    const geVertex& v = vertices[indices[i]];
    sum.x += v.x;
    sum.y += v.y;
    sum.z += v.z;
  }
  const geVector mean{sum.x / static_cast<float>(n), sum.y / static_cast<float>(n), sum.z / static_cast<float>(n)};
  // Corners near a float's limit whose sum passes it.
  if (!std::isfinite(mean.x) || !std::isfinite(mean.y) || !std::isfinite(mean.z)) return kGePolygonHasNoArea;
  *normal = {c.x / length, c.y / length, c.z / length};
  *centre = mean;
  return kGeNoError;
}

int32_t geComputePolygonPlane(gePolygon* polygon) {
  if (!polygon) return kGeNullPtrParam;
  const geMesh* mesh = polygon->mesh;
  if (!mesh) return kGeInvalidPolygonPtr;
  return gePlaneOfCorners(mesh->vertices, mesh->vertexCount, polygon->indices, polygon->cornerCount, &polygon->normal,
                          &polygon->centre);
}

// Adds the normal of each polygon to the vertices it uses and scales the sums to length 1, so the
// polygon planes must be current. A vertex shared by polygons facing (1, 0, 0) and (0, 1, 0) gets
// about (0.707, 0.707, 0). Polygons count equally, whatever their size.
int32_t geComputeVertexNormals(geMesh* mesh) {
  if (!mesh) return kGeNullPtrParam;
  for (int32_t i = 0; i < mesh->vertexCount; ++i) mesh->vertices[i].nx = mesh->vertices[i].ny = mesh->vertices[i].nz = 0;
  for (int32_t p = 0; p < mesh->polygonCount; ++p) {
    const gePolygon* polygon = mesh->polygons[p];
    for (int32_t i = 0; i < polygon->cornerCount && i < kGeMaxPolygonCorners; ++i) {
      if (!VertexInRange(mesh, polygon->indices[i])) continue;
      geVertex& v = mesh->vertices[polygon->indices[i]];
      v.nx += polygon->normal.x;
      v.ny += polygon->normal.y;
      v.nz += polygon->normal.z;
    }
  }
  for (int32_t i = 0; i < mesh->vertexCount; ++i) {
    geVertex& v = mesh->vertices[i];
    geVector sum{v.nx, v.ny, v.nz}, unit;
    geNormalize(&sum, &unit);  // a vertex used by nothing keeps (0, 0, 0)
    v.nx = unit.x;
    v.ny = unit.y;
    v.nz = unit.z;
  }
  return kGeNoError;
}

int32_t geSetPolygonUVs(gePolygon* polygon, const float* uv) {
  if (!polygon) return kGeNullPtrParam;
  if (!uv) return kGeNoError;
  geUV pairs[kGeMaxPolygonCorners];
  int32_t n = std::min(polygon->cornerCount, kGeMaxPolygonCorners);
  for (int32_t i = 0; i < n; ++i) pairs[i] = {uv[2 * i], uv[2 * i + 1]};
  return SetCornerTable(polygon, pairs);
}

// Gives the polygon one reference on the named texture. The pair array is allocated for the corner
// count on first use and reused later, and a null uv leaves earlier pairs in place.
int32_t geSetPolygonSecondTexture(gePolygon* polygon, const char* name, const float* uv, int32_t load) {
  if (!polygon || !name) return kGeNullPtrParam;
  geTextureSurfaceRequest request{};
  request.memoryMode = load;
  geTexture* texture = nullptr;
  int32_t result = geLoadTexture(name, &request, &texture);
  if (result != kGeNoError) return result;
  // Taken before the old texture is released, so naming the same texture again does not let its
  // count fall to 0 in between.
  if ((result = geAddTextureRef(texture)) != kGeNoError) return result;
  if (polygon->secondTexture) geReleaseTexture(polygon->secondTexture);
  polygon->secondTexture = texture;
  if (uv) {
    const int32_t n = std::min(std::max(polygon->cornerCount, 0), kGeMaxPolygonCorners);
    if (!polygon->secondUVs) {
      void* block = nullptr;
      if ((result = utAlloc(static_cast<uint32_t>(n) * sizeof(geUV), &block)) != kGeNoError) return result;
      polygon->secondUVs = static_cast<geUV*>(block);
    }
    for (int32_t i = 0; i < n; ++i) polygon->secondUVs[i] = {uv[2 * i], uv[2 * i + 1]};
  }
  return kGeNoError;
}

// The stored corner count is passed on as it is, while at most kGeMaxPolygonCorners entries are
// filled. A corner's pair comes from the polygon's own table, else from its vertex, else it is (0,
// 0). Without a table noCornerUVs is 1 and the pair array is left as the caller had it.
int32_t geGetPolygonDescriptor(const gePolygon* polygon, gePolygonDescriptor* out) {
  if (!polygon || !out) return kGeNullPtrParam;
  const geMesh* mesh = polygon->mesh;
  if (!mesh) return kGeInvalidPolygonPtr;
  const int32_t n = std::min(std::max(polygon->cornerCount, 0), kGeMaxPolygonCorners);
  out->cornerCount = polygon->cornerCount;
  for (int32_t i = 0; i < n; ++i) out->indices[i] = polygon->indices[i];
  out->material = polygon->material;
  out->polygonIndex = polygon->index;
  if (polygon->cornerUVs) {
    out->noCornerUVs = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (polygon->cornerUVs[i]) {
        out->cornerUVs[i] = *polygon->cornerUVs[i];
      } else if (VertexInRange(mesh, polygon->indices[i])) {
        const geVertex& v = mesh->vertices[polygon->indices[i]];
        out->cornerUVs[i] = {v.u, v.v};
      } else {
        out->cornerUVs[i] = {0, 0};
      }
    }
  } else {
    out->noCornerUVs = 1;
  }
  std::memset(out->secondTexture, 0, sizeof(out->secondTexture));
  out->hasSecondUVs = 0;
  if (polygon->secondTexture) {
    int32_t result = geGetTextureName(polygon->secondTexture, out->secondTexture);
    if (result != kGeNoError) return result;
    if (polygon->secondUVs) {
      out->hasSecondUVs = 1;
      for (int32_t i = 0; i < n; ++i) out->secondUVs[i] = polygon->secondUVs[i];
    }
  }
  return kGeNoError;
}

int32_t geGetMeshPolygonDescriptors(const geMesh* mesh, int32_t first, int32_t n, gePolygonDescriptor* out) {
  if (!mesh || !out) return kGeNullPtrParam;
  if (first < 0 || n < 0 || static_cast<int64_t>(first) + n > mesh->polygonCount) return kGeIndexOutOfRange;
  for (int32_t i = 0; i < n; ++i) {
    int32_t result = geGetPolygonDescriptor(mesh->polygons[first + i], &out[i]);
    if (result != kGeNoError) return result;
  }
  return kGeNoError;
}

// Frees the polygon's tables and releases its second texture. A mesh or list that still points to
// the polygon is not updated, so the caller must see to it that nothing uses that pointer again.
int32_t geDestroyPolygon(gePolygon* polygon) {
  if (!polygon) return kGeNullPtrParam;
  int32_t first = kGeNoError;
  if (polygon->cornerUVs) {
    for (int32_t i = 0; i < polygon->cornerCount; ++i)
      if (polygon->cornerUVs[i]) Keep(&first, utFree(polygon->cornerUVs[i]));
    Keep(&first, utFree(polygon->cornerUVs));
  }
  if (polygon->secondTexture) Keep(&first, geReleaseTexture(polygon->secondTexture));
  if (polygon->secondUVs) Keep(&first, utFree(polygon->secondUVs));
  if (polygon->cornerData) Keep(&first, utFree(polygon->cornerData));
  Keep(&first, utFree(polygon));
  return first;
}

// The flag admits one edit at a time; geAddMeshPolygon and geEndMeshEdit refuse to run without it.
int32_t geBeginMeshEdit(geMesh* mesh) {
  if (!mesh) return kGeNullPtrParam;
  if (mesh->editing) return kGeEditingMesh;
  mesh->editing = 1;
  return kGeNoError;
}

// d holds x, y, z, u, v. The array is resized for each vertex and may move, so pointers into it do
// not outlast the call. The normal stays 0 until geEndMeshEdit computes it.
int32_t geAddMeshVertex(geMesh* mesh, const float* d, int32_t* index) {
  if (!mesh || !d || !index) return kGeNullPtrParam;
  void* block = mesh->vertices;
  int32_t result = utRealloc(static_cast<uint32_t>(mesh->vertexCount + 1) * sizeof(geVertex), &block);
  if (result != kGeNoError) {
    // utRealloc does not keep the old array on failure, so the mesh is left empty instead of
    // pointing at freed memory.
    mesh->vertices = nullptr;
    mesh->vertexCount = 0;
    return result;
  }
  mesh->vertices = static_cast<geVertex*>(block);
  geVertex& v = mesh->vertices[mesh->vertexCount];
  v = geVertex{};
  v.x = d[0];
  v.y = d[1];
  v.z = d[2];
  v.u = d[3];
  v.v = d[4];
  *index = mesh->vertexCount++;
  InvalidateOwnerBounds(mesh);
  return kGeNoError;
}

// Vertices and materials must be added before the polygons that name them. The checks and the
// polygon's own allocations come before the mesh's array is resized, so a failure up to that point
// leaves the mesh as it was.
int32_t geAddMeshPolygon(geMesh* mesh, gePolygonDescriptor* descriptor, gePolygon** out) {
  if (!mesh || !descriptor || !out) return kGeNullPtrParam;
  const int32_t n = descriptor->cornerCount;
  if (n < 0 || n > kGeMaxPolygonCorners) return kGeSizeOutOfRange;
  if (!mesh->editing) return kGeNotEditingMesh;
  for (int32_t i = 0; i < n; ++i)
    if (!VertexInRange(mesh, descriptor->indices[i])) return kGeVertexIndexOutOfRange;
  gePolygon* polygon = nullptr;
  int32_t result = NewPolygon(n, &polygon);
  if (result != kGeNoError) return result;
  polygon->mesh = mesh;
  polygon->material = descriptor->material;
  polygon->index = mesh->polygonCount;
  for (int32_t i = 0; i < n; ++i) polygon->indices[i] = descriptor->indices[i];
  void* block = nullptr;
  if ((result = geComputePolygonPlane(polygon)) != kGeNoError) goto failed;
  if (descriptor->material < 0 || descriptor->material >= mesh->materialCount) {
    result = kGeVertexIndexOutOfRange;
    goto failed;
  }
  if (descriptor->noCornerUVs == 0 && (result = SetCornerTable(polygon, descriptor->cornerUVs)) != kGeNoError)
    goto failed;
  if (descriptor->secondTexture[0]) {
    char name[kGeMaterialTextureName + 1];
    FieldName(descriptor->secondTexture, name);
    const float* pairs = &descriptor->secondUVs[0].u;
    if ((result = geSetPolygonSecondTexture(polygon, name, pairs, 0)) != kGeNoError) goto failed;
  }
  block = mesh->polygons;
  if ((result = utRealloc(static_cast<uint32_t>(mesh->polygonCount + 1) * sizeof(gePolygon*), &block)) !=
      kGeNoError) {
    // The old array went with the failed resize; its polygons can no longer be reached.
    mesh->polygons = nullptr;
    mesh->polygonCount = 0;
    goto failed;
  }
  mesh->polygons = static_cast<gePolygon**>(block);
  mesh->polygons[mesh->polygonCount++] = polygon;
  descriptor->polygonIndex = polygon->index;
  InvalidateOwnerBounds(mesh);
  *out = polygon;
  return kGeNoError;
failed:
  geDestroyPolygon(polygon);
  return result;
}

// A texture given by pointer wins over a name; a loaded one is written back into the descriptor.
// The index given out is the number polygons use in their material field.
int32_t geAddMeshMaterial(geMesh* mesh, geMaterialDescriptor* descriptor, int32_t* index) {
  if (!mesh || !descriptor || !index) return kGeNullPtrParam;
  if (mesh->materialCount > 0 && !mesh->materials) return kGeInternalError;
  int32_t result;
  if (!descriptor->texture && descriptor->textureName[0]) {
    char name[kGeMaterialTextureName + 1];
    FieldName(descriptor->textureName, name);
    geTextureSurfaceRequest request{};
    request.placement = 1;
    geTexture* texture = nullptr;
    if ((result = geLoadTexture(name, &request, &texture)) != kGeNoError) return result;
    descriptor->texture = texture;
  }
  // The material holds one reference on its texture, whichever way the texture came.
  if (descriptor->texture && (result = geAddTextureRef(descriptor->texture)) != kGeNoError) return result;
  geMaterial* material = nullptr;
  if ((result = geCreateMaterial(descriptor, nullptr, &material)) != kGeNoError) {
    if (descriptor->texture) geReleaseTexture(descriptor->texture);
    return result;
  }
  void* block = mesh->materials;
  if ((result = utRealloc(static_cast<uint32_t>(mesh->materialCount + 1) * sizeof(geMaterial*), &block)) !=
      kGeNoError) {
    mesh->materials = nullptr;
    mesh->materialCount = 0;
    geDestroyMaterial(material);
    return result;
  }
  mesh->materials = static_cast<geMaterial**>(block);
  mesh->materials[mesh->materialCount] = material;
  *index = mesh->materialCount++;
  return kGeNoError;
}

int32_t geEndMeshEdit(geMesh* mesh) {
  if (!mesh) return kGeNullPtrParam;
  if (!mesh->editing) return kGeNotEditingMesh;
  geComputeVertexNormals(mesh);
  geComputeMeshBoundingBox(mesh);
  mesh->editing = 0;
  InvalidateOwnerBounds(mesh);
  return kGeNoError;
}

// The matrix itself is the switch: it exists while the mesh is a billboard and is destroyed when
// that is turned off. desc[0] must be 0, and desc[1] to desc[3] are axis codes as
// geAxisOrderMatrix takes them.
int32_t geSetMeshBillboard(geMesh* mesh, int32_t on, const int32_t* desc) {
  if (!mesh) return kGeNullPtrParam;
  if (on) {
    if (!desc) return kGeNullPtrParam;
    if (desc[0] != 0) return kGeUnimplemented;
    if (!mesh->billboardMatrix) {
      int32_t result = geCreateMatrix(&mesh->billboardMatrix);
      if (result != kGeNoError) return result;
    }
    mesh->billboardMode = desc[0];
    std::memcpy(mesh->billboardAxes, desc + 1, sizeof(mesh->billboardAxes));
    // geAxisOrderMatrix leaves the translation as it finds it, so the identity sets it to 0 first.
    geSetIdentity(mesh->billboardMatrix);
    geAxisOrderMatrix(desc[1], desc[2], desc[3], mesh->billboardMatrix);
  } else if (mesh->billboardMatrix) {
    geDestroyMatrix(mesh->billboardMatrix);
    mesh->billboardMatrix = nullptr;
  }
  InvalidateOwnerBounds(mesh);
  return kGeNoError;
}

// The world matrix is brought up to date first, because the billboard path reads the mesh's
// position from it. camera is used only for a billboard, and out receives 16 floats.
int32_t geGetMeshRenderMatrix(geMesh* mesh, geObject* placement, geCamera* camera, float* out) {
  if (!mesh || !out) return kGeNullPtrParam;
  int32_t result = geUpdateMeshWorldMatrix(mesh, placement);
  if (result != kGeNoError) return result;
  if (mesh->billboardMatrix) return geGetMeshBillboardMatrix(mesh, camera, out);
  std::memcpy(out, mesh->world->m, sizeof(mesh->world->m));
  return kGeNoError;
}

// Combines the camera's rotation, the mesh's size and its world position, so the mesh turns with
// the camera and keeps its place. The rotation in the world matrix is left out.
int32_t geGetMeshBillboardMatrix(geMesh* mesh, geCamera* camera, float* out) {
  if (!mesh || !camera || !out) return kGeNullPtrParam;
  geMatrix m;
  int32_t result = geGetCameraRotationMatrix(camera, &m);
  if (result != kGeNoError) return result;
  if (mesh->billboardMatrix) geMultiplyMatrices(mesh->billboardMatrix, &m, &m);
  const float* w = mesh->world->m;
  geVector s{mesh->scale, mesh->scale, mesh->scale};
  if (!mesh->uniformScale) {
    // The length of a world row is the scale along that axis: a row (0, 3, 0) gives 3.
    auto row = [w](int r) { return std::sqrt(w[r * 4] * w[r * 4] + w[r * 4 + 1] * w[r * 4 + 1] + w[r * 4 + 2] * w[r * 4 + 2]); };
    s = {row(0), row(1), row(2)};
  }
  geScaleMatrixRows(&m, &s);
  m.m[12] = w[12];
  m.m[13] = w[13];
  m.m[14] = w[14];
  std::memcpy(out, m.m, sizeof(m.m));
  return kGeNoError;
}

// Any failure goes to geDestroyMeshBuilder, which skips the lists and matrices that are still
// null.
int32_t geCreateMeshBuilder(geMeshBuilder** out) {
  if (!out) return kGeNullPtrParam;
  void* block = nullptr;
  int32_t result = utAlloc(sizeof(geMeshBuilder), &block);
  if (result != kGeNoError) return result;
  auto* builder = static_cast<geMeshBuilder*>(block);
  if ((result = utCreateList(&builder->vertices)) != kGeNoError ||
      (result = utCreateList(&builder->polygons)) != kGeNoError ||
      (result = utCreateList(&builder->materials)) != kGeNoError ||
      (result = utCreateList(&builder->children)) != kGeNoError ||
      (result = geCreateMatrix(&builder->local)) != kGeNoError ||
      (result = geCreateMatrix(&builder->pose)) != kGeNoError) {
    geDestroyMeshBuilder(builder);
    return result;
  }
  *out = builder;
  return kGeNoError;
}

// Frees what the builder still owns. Polygons and materials go through their own destroy functions
// because they hold further memory and texture references, while the children list is dropped
// without destroying the meshes in it.
int32_t geDestroyMeshBuilder(geMeshBuilder* builder) {
  if (!builder) return kGeNullPtrParam;
  if (builder->vertices) utDestroyListAndItems(builder->vertices);
  if (builder->polygons) {
    for (utListNode* node = builder->polygons->first; node; node = node->next)
      geDestroyPolygon(static_cast<gePolygon*>(node->item));
    utDestroyList(builder->polygons);
  }
  if (builder->materials) {
    for (utListNode* node = builder->materials->first; node; node = node->next)
      geDestroyMaterial(static_cast<geMaterial*>(node->item));
    utDestroyList(builder->materials);
  }
  if (builder->children) utDestroyList(builder->children);
  if (builder->local) geDestroyMatrix(builder->local);
  if (builder->pose) geDestroyMatrix(builder->pose);
  return utFree(builder);
}

int32_t geAddMeshBuilderVertex(geMeshBuilder* builder, const float* pos, const float* uv, int32_t* index) {
  if (!builder || !pos || !index) return kGeNullPtrParam;
  void* block = nullptr;
  int32_t result = utAlloc(sizeof(geVertex), &block);
  if (result != kGeNoError) return result;
  auto* v = static_cast<geVertex*>(block);
  v->x = pos[0];
  v->y = pos[1];
  v->z = pos[2];
  if (uv) {
    v->u = uv[0];
    v->v = uv[1];
  }
  // The count before the append is the new vertex's index, the number polygons use for it.
  int32_t count = builder->vertices->count;
  if ((result = utAppendToList(builder->vertices, v)) != kGeNoError) {
    utFree(v);
    return result;
  }
  *index = count;
  return kGeNoError;
}

// Here a name wins over a texture pointer, unlike in geCreateMaterial. A loaded texture is written
// back, so the later geCreateMaterial call finds a pointer and does no second load. A textured
// material loses its own colour and factors to the forced values, which the descriptor shows
// afterwards. The unnamed argument is ignored.
int32_t geAddMeshBuilderMaterial(geMeshBuilder* builder, geMaterialDescriptor* descriptor, int32_t,
                                 int32_t* index) {
  if (!builder || !descriptor || !index) return kGeNullPtrParam;
  const geTextureSurfaceRequest no_load{};
  int32_t result;
  if (descriptor->textureName[0]) {
    char name[kGeMaterialTextureName + 1];
    FieldName(descriptor->textureName, name);
    geTexture* texture = nullptr;
    if ((result = geLoadTexture(name, &no_load, &texture)) != kGeNoError) return result;
    descriptor->texture = texture;
  } else if (descriptor->texture) {
    if ((result = gePrepareTexture(descriptor->texture, &no_load)) != kGeNoError) return result;
  }
  if (descriptor->texture) {
    // The material's reference is taken before the material exists: if creation fails it is
    // released by hand, and after that geDestroyMaterial releases it.
    if ((result = geAddTextureRef(descriptor->texture)) != kGeNoError) return result;
    ForceTexturedValues(descriptor);
  }
  geMaterial* material = nullptr;
  if ((result = geCreateMaterial(descriptor, nullptr, &material)) != kGeNoError) {
    if (descriptor->texture) geReleaseTexture(descriptor->texture);
    return result;
  }
  int32_t count = builder->materials->count;
  if ((result = utAppendToList(builder->materials, material)) != kGeNoError) {
    geDestroyMaterial(material);
    return result;
  }
  *index = count;
  return kGeNoError;
}

// Corner indices and the material number are stored unchecked, so vertices may still be added
// later. geBuildMesh refuses bad corner indices when it computes the planes.
int32_t geAddMeshBuilderPolygon(geMeshBuilder* builder, int32_t material, int32_t n, const int32_t* indices,
                                int32_t* index) {
  if (!builder || !indices || !index) return kGeNullPtrParam;
  if (n != 3 && n != 4) return kGeSizeOutOfRange;
  gePolygon* polygon = nullptr;
  int32_t result = NewPolygon(n, &polygon);
  if (result != kGeNoError) return result;
  polygon->material = material;
  for (int32_t i = 0; i < n; ++i) polygon->indices[i] = indices[i];
  int32_t count = builder->polygons->count;
  polygon->index = count;
  if ((result = utAppendToList(builder->polygons, polygon)) != kGeNoError) {
    geDestroyPolygon(polygon);
    return result;
  }
  *index = count;
  return kGeNoError;
}

// Adds descriptors in order and stops at the first failure, leaving the polygons before it in the
// builder. Each added descriptor receives the index its polygon got. Corner indices are not
// checked until geBuildMesh.
int32_t geAddMeshBuilderPolygons(geMeshBuilder* builder, int32_t n, gePolygonDescriptor* descs) {
  if (!builder || (n > 0 && !descs)) return kGeNullPtrParam;
  for (int32_t k = 0; k < n; ++k) {
    gePolygonDescriptor& d = descs[k];
    if (d.cornerCount > kGeMaxPolygonCorners) return kGePolygonHasTooManySides;
    if (d.cornerCount < 0) return kGeSizeOutOfRange;
    gePolygon* polygon = nullptr;
    int32_t result = NewPolygon(d.cornerCount, &polygon);
    if (result != kGeNoError) return result;
    polygon->material = d.material;
    for (int32_t i = 0; i < d.cornerCount; ++i) polygon->indices[i] = d.indices[i];
    polygon->index = builder->polygons->count;
    d.polygonIndex = polygon->index;
    if (d.noCornerUVs == 0) result = SetCornerTable(polygon, d.cornerUVs);
    if (result == kGeNoError && d.secondTexture[0]) {
      char name[kGeMaterialTextureName + 1];
      FieldName(d.secondTexture, name);
      result = geSetPolygonSecondTexture(polygon, name, &d.secondUVs[0].u, 0);
    }
    if (result == kGeNoError) result = utAppendToList(builder->polygons, polygon);
    if (result != kGeNoError) {
      geDestroyPolygon(polygon);
      return result;
    }
  }
  return kGeNoError;
}

// An empty mesh gets a box of zeros. box holds the three minimums, then the three maximums.
int32_t geComputeMeshBoundingBox(geMesh* mesh) {
  if (!mesh) return kGeNullPtrParam;
  if (mesh->vertexCount <= 0) {
    std::memset(mesh->box, 0, sizeof(mesh->box));
    return kGeNoError;
  }
  float limit = 0.0f;
  geGetBoundsLimit(&limit);
  float* b = mesh->box;
  // The box starts inside out, so the first vertex within the limit sets both ends. Vertices with
  // x of 2 and 5 then give b[0] = 2 and b[3] = 5.
  b[0] = b[1] = b[2] = limit;
  b[3] = b[4] = b[5] = -limit;
  for (int32_t i = 0; i < mesh->vertexCount; ++i) {
    const geVertex& v = mesh->vertices[i];
    const float p[3] = {v.x, v.y, v.z};
    for (int k = 0; k < 3; ++k) {
      if (p[k] < b[k]) b[k] = p[k];
      if (p[k] > b[3 + k]) b[3 + k] = p[k];
    }
  }
  return kGeNoError;
}

// Consumes the builder: past the null check it is destroyed on success and on failure, so the
// caller must not use or destroy it again. The order matters: the mesh takes the arrays, the
// polygons get their mesh pointer, then come the planes, the vertex normals and the box. A single
// polygon without area makes the whole build fail.
int32_t geBuildMesh(geMeshBuilder* builder, geMesh** out) {
  if (!builder || !out) return kGeNullPtrParam;
  geMesh* mesh = nullptr;
  int32_t result = geCreateMesh(&mesh);
  if (result != kGeNoError) {
    geDestroyMeshBuilder(builder);
    return result;
  }
  void* block = nullptr;
  void** items = nullptr;
  if (builder->vertices->count > 0) {
    // Vertices are copied into one block, so the builder still owns and frees its own.
    if ((result = utCopyListItems(builder->vertices, sizeof(geVertex), &block)) != kGeNoError) goto failed;
    mesh->vertices = static_cast<geVertex*>(block);
    mesh->vertexCount = builder->vertices->count;
  }
  if (builder->polygons->count > 0) {
    // Only the pointers move. Emptying the list after the array is attached gives each polygon one
    // owner, so geDestroyMeshBuilder and geDestroyMesh do not both free it.
    if ((result = utGetListItemArray(builder->polygons, &items)) != kGeNoError) goto failed;
    mesh->polygons = reinterpret_cast<gePolygon**>(items);
    mesh->polygonCount = builder->polygons->count;
    utEmptyList(builder->polygons);  // the mesh owns them now
  }
  if (builder->materials->count > 0) {
    if ((result = utGetListItemArray(builder->materials, &items)) != kGeNoError) goto failed;
    mesh->materials = reinterpret_cast<geMaterial**>(items);
    mesh->materialCount = builder->materials->count;
    utEmptyList(builder->materials);
  }
  for (int32_t i = 0; i < mesh->polygonCount; ++i) mesh->polygons[i]->mesh = mesh;
  for (int32_t i = 0; i < mesh->polygonCount; ++i)
    if ((result = geComputePolygonPlane(mesh->polygons[i])) != kGeNoError) goto failed;
  geComputeVertexNormals(mesh);
  geComputeMeshBoundingBox(mesh);
  *mesh->local = *builder->local;
  *mesh->pose = *builder->pose;
  mesh->worldReference = nullptr;
  for (utListNode* node = builder->children->first; node; node = node->next)
    if ((result = geAddMeshChild(mesh, static_cast<geMesh*>(node->item))) != kGeNoError) goto failed;
  geDestroyMeshBuilder(builder);
  *out = mesh;
  return kGeNoError;
failed:
  geDestroyMeshBuilder(builder);
  geDestroyMesh(mesh);
  return result;
}

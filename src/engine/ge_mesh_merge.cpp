#include "engine/ge_mesh_merge.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ut_alloc.h"

namespace {

bool OutOfRange(float c) { return c < -kGeMaxTextureCoordinate || c > kGeMaxTextureCoordinate; }

bool Textured(const geMesh* mesh, const gePolygon* polygon) {
  return polygon->material >= 0 && polygon->material < mesh->materialCount && mesh->materials[polygon->material] &&
         mesh->materials[polygon->material]->texture;
}

int32_t Corners(const gePolygon* polygon) {
  return polygon->cornerCount < 0 ? 0 : polygon->cornerCount > kGeMaxPolygonCorners ? kGeMaxPolygonCorners
                                                                                     : polygon->cornerCount;
}

bool GeMeshMergeVertexInRange(const geMesh* mesh, int32_t index) { return index >= 0 && index < mesh->vertexCount; }

void FreeCornerTable(gePolygon* polygon) {
  for (int32_t i = 0; i < polygon->cornerCount; ++i)
    if (polygon->cornerUVs[i]) utFree(polygon->cornerUVs[i]);
  utFree(polygon->cornerUVs);
  polygon->cornerUVs = nullptr;
}

// Step 1: polygons whose textured corners lie far outside the texture go; so do such vertex
// coordinates.
void DropOutOfRange(geMesh* mesh) {
  int32_t kept = 0;
  for (int32_t p = 0; p < mesh->polygonCount; ++p) {
    gePolygon* polygon = mesh->polygons[p];
    bool broken = false;
    if (polygon->cornerUVs && Textured(mesh, polygon))
      for (int32_t i = 0; i < Corners(polygon); ++i)
        if (polygon->cornerUVs[i] && (OutOfRange(polygon->cornerUVs[i]->u) || OutOfRange(polygon->cornerUVs[i]->v)))
          broken = true;
    if (broken) {
      geDestroyPolygon(polygon);
      continue;
    }
    polygon->index = kept;  // the index word follows the polygon's place
    mesh->polygons[kept++] = polygon;
  }
  mesh->polygonCount = kept;
  for (int32_t i = 0; i < mesh->vertexCount; ++i) {
    geVertex& v = mesh->vertices[i];
    if (OutOfRange(v.u)) v.u = 0.0f;
    if (OutOfRange(v.v)) v.v = 0.0f;
  }
}

// Step 2: corner coordinates move into their vertex where the vertex's own are free or equal.
void FoldCornerCoordinates(geMesh* mesh) {
  std::vector<int32_t> uses(static_cast<size_t>(mesh->vertexCount), 0);
  for (int32_t p = 0; p < mesh->polygonCount; ++p) {
    const gePolygon* polygon = mesh->polygons[p];
    if (!Textured(mesh, polygon)) continue;
    for (int32_t i = 0; i < Corners(polygon); ++i)
      if ((!polygon->cornerUVs || !polygon->cornerUVs[i]) && GeMeshMergeVertexInRange(mesh, polygon->indices[i]))
        ++uses[static_cast<size_t>(polygon->indices[i])];
  }
  for (int32_t p = 0; p < mesh->polygonCount; ++p) {
    gePolygon* polygon = mesh->polygons[p];
    if (!polygon->cornerUVs) continue;
    if (!Textured(mesh, polygon)) {
      FreeCornerTable(polygon);
      continue;
    }
    bool stayed = false;
    for (int32_t i = 0; i < Corners(polygon); ++i) {
      geUV* entry = polygon->cornerUVs[i];
      if (!entry) continue;
      if (!GeMeshMergeVertexInRange(mesh, polygon->indices[i])) {
        stayed = true;
        continue;
      }
      geVertex& v = mesh->vertices[polygon->indices[i]];
      int32_t& used = uses[static_cast<size_t>(polygon->indices[i])];
      if (used != 0) {
        if (std::fabs(entry->u - v.u) > 0.001f || std::fabs(entry->v - v.v) > 0.001f) {
          stayed = true;
          continue;
        }
      } else {
        v.u = entry->u;
        v.v = entry->v;
        ++used;
      }
      utFree(entry);
      polygon->cornerUVs[i] = nullptr;
    }
    if (!stayed) FreeCornerTable(polygon);
  }
}

// Step 3: vertices no corner uses go; the rest keep their order.
int32_t DropUnusedVertices(geMesh* mesh) {
  std::vector<int32_t> renumber(static_cast<size_t>(mesh->vertexCount), 0);
  for (int32_t p = 0; p < mesh->polygonCount; ++p) {
    const gePolygon* polygon = mesh->polygons[p];
    for (int32_t i = 0; i < Corners(polygon); ++i)
      if (GeMeshMergeVertexInRange(mesh, polygon->indices[i])) renumber[static_cast<size_t>(polygon->indices[i])] = 1;
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < mesh->vertexCount; ++i) {
    if (!renumber[static_cast<size_t>(i)]) continue;
    mesh->vertices[kept] = mesh->vertices[i];
    renumber[static_cast<size_t>(i)] = kept++;
  }
  mesh->vertexCount = kept;
  for (int32_t p = 0; p < mesh->polygonCount; ++p) {
    gePolygon* polygon = mesh->polygons[p];
    for (int32_t i = 0; i < Corners(polygon); ++i)
      if (polygon->indices[i] >= 0 && static_cast<size_t>(polygon->indices[i]) < renumber.size())
        polygon->indices[i] = renumber[static_cast<size_t>(polygon->indices[i])];
  }
  return kGeNoError;
}

// Step 4: a stable counting sort of the polygons by material; an index outside the materials
// sorts last.
void SortByMaterial(geMesh* mesh) {
  if (mesh->materialCount <= 1) return;
  const size_t buckets = static_cast<size_t>(mesh->materialCount) + 1;
  std::vector<int32_t> start(buckets + 1, 0);
  auto bucket = [mesh](const gePolygon* p) {
    return p->material >= 0 && p->material < mesh->materialCount ? static_cast<size_t>(p->material)
                                                                    : static_cast<size_t>(mesh->materialCount);
  };
  for (int32_t p = 0; p < mesh->polygonCount; ++p) ++start[bucket(mesh->polygons[p]) + 1];
  for (size_t b = 1; b <= buckets; ++b) start[b] += start[b - 1];
  std::vector<gePolygon*> sorted(static_cast<size_t>(mesh->polygonCount));
  for (int32_t p = 0; p < mesh->polygonCount; ++p) {
    gePolygon* polygon = mesh->polygons[p];
    sorted[static_cast<size_t>(start[bucket(polygon)]++)] = polygon;
  }
  for (int32_t p = 0; p < mesh->polygonCount; ++p) {
    mesh->polygons[p] = sorted[static_cast<size_t>(p)];
    mesh->polygons[p]->index = p;
  }
}

}  // namespace

int32_t geCompareVertices(const geVertex* a, const geVertex* b, int32_t* equal) {
  if (!a || !b || !equal) return kGeNullPtrParam;
  float d = 0.0f;
  geGetMinDistance(&d);
  const float dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
  *equal = dx * dx + dy * dy + dz * dz <= d * d && std::fabs(a->u - b->u) <= 0.01f && std::fabs(a->v - b->v) <= 0.01f
               ? 1
               : 0;
  return kGeNoError;
}

int32_t geUpdateMeshObjectMatrix(geMesh* mesh) {
  if (!mesh) return kGeNullPtrParam;
  geMultiplyMatrices(mesh->pose, mesh->local, mesh->world);
  if (mesh->parent) {
    int32_t result = geUpdateMeshObjectMatrix(mesh->parent);
    if (result != kGeNoError) return result;
    geMultiplyMatrices(mesh->world, mesh->parent->world, mesh->world);
  }
  geInvertAffineMatrix(mesh->world, mesh->inverseWorld);
  mesh->worldReference = mesh->object;
  return kGeNoError;
}

int32_t geOptimizeMesh(geMesh* mesh) {
  if (!mesh) return kGeNullPtrParam;
  DropOutOfRange(mesh);
  FoldCornerCoordinates(mesh);
  DropUnusedVertices(mesh);
  SortByMaterial(mesh);
  return kGeNoError;
}

int32_t geFixMeshWinding(geMesh* mesh) {
  if (!mesh) return kGeNullPtrParam;
  int32_t result = geUpdateMeshWorldMatrix(mesh, nullptr);
  if (result != kGeNoError) return result;
  const float* m = mesh->world->m;
  const float det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                    m[2] * (m[4] * m[9] - m[5] * m[8]);
  if (!(det < 0.0f)) return kGeNoError;
  for (int32_t p = 0; p < mesh->polygonCount; ++p) {
    gePolygon* polygon = mesh->polygons[p];
    const int32_t n = Corners(polygon);
    for (int32_t i = 0, j = n - 1; i < j; ++i, --j) {
      std::swap(polygon->indices[i], polygon->indices[j]);
      if (polygon->cornerUVs) std::swap(polygon->cornerUVs[i], polygon->cornerUVs[j]);
    }
  }
  return kGeNoError;
}

int32_t geOptimizeObject(geObject* object) {
  if (!object) return kGeNullPtrParam;
  if (object->master) return kGeObjectIsInstance;
  // The walk calls the operation once on an empty tree, which refuses the null mesh.
  if (!object->root) return kGeNullPtrParam;
  int32_t result = geWalkSubtree(object->root, [](geMesh* m) { return geOptimizeMesh(m); });
  if (result != kGeNoError) return result;
  geMarkMeshesOutOfDate(object->root);
  return geWalkSubtree(object->root, [](geMesh* m) { return geFixMeshWinding(m); });
}

namespace {

// One mesh of the tree being merged: where its vertices and materials begin among the gathered.
struct MERGED_PART {
  geMesh* mesh;
  int32_t vertex_base;
  int32_t material_base;
};

// A merge that cannot finish leaves the tree as it was: only the world matrices, computed in the
// object's own frame while gathering, are marked out of date again.
int32_t AbandonMerge(geMesh* old_root, geMesh* merged, int32_t result) {
  geMarkMeshesOutOfDate(old_root);
  geDestroyMesh(merged);
  return result;
}

}  // namespace

int32_t geMergeObjectMeshes(geObject* object) {
  if (!object) return kGeNullPtrParam;
  if (object->master) return kGeObjectIsInstance;
  geMesh* old_root = object->root;
  if (!old_root) return kGeNullPtrParam;
  int64_t vertex_total = 0, polygon_total = 0, material_total = 0;
  geWalkSubtree(old_root, [&](geMesh* m) {
    vertex_total += m->vertexCount;
    polygon_total += m->polygonCount;
    material_total += m->materialCount;
    return kGeNoError;
  });
  if (vertex_total > INT32_MAX / static_cast<int64_t>(sizeof(geVertex)) || polygon_total > INT32_MAX / 8 ||
      material_total > INT32_MAX / 8)
    return kGeOutOfMemory;
  geMesh* merged = nullptr;
  int32_t result = geCreateMesh(&merged);
  if (result != kGeNoError) return result;
  void* block = nullptr;
  if ((result = utAlloc(static_cast<uint32_t>(polygon_total * sizeof(gePolygon*)), &block)) != kGeNoError) {
    geDestroyMesh(merged);
    return result;
  }
  merged->polygons = static_cast<gePolygon**>(block);
  // Gather, leaving the meshes whole: vertices in the object's frame, and which materials and
  // polygons each mesh holds. Nothing moves until every step that can fail has succeeded.
  std::vector<MERGED_PART> parts;
  std::vector<geVertex> vertices;
  std::vector<geMaterial*> materials;
  vertices.reserve(static_cast<size_t>(vertex_total));
  materials.reserve(static_cast<size_t>(material_total));
  geMarkMeshesOutOfDate(old_root);
  geWalkSubtree(old_root, [&](geMesh* m) {
    geUpdateMeshObjectMatrix(m);
    parts.push_back({m, static_cast<int32_t>(vertices.size()), static_cast<int32_t>(materials.size())});
    for (int32_t i = 0; i < m->vertexCount; ++i) {
      geVertex v{};
      geVector p{m->vertices[i].x, m->vertices[i].y, m->vertices[i].z}, w;
      geTransformPoint(m->world, &p, &w);
      v.x = w.x;
      v.y = w.y;
      v.z = w.z;
      v.u = m->vertices[i].u;
      v.v = m->vertices[i].v;
      vertices.push_back(v);
    }
    for (int32_t i = 0; i < m->materialCount; ++i) materials.push_back(m->materials[i]);
    return kGeNoError;
  });
  // A vertex that its part's placement takes beyond a float's range (NaN, or overflowing sizes) has
  // no place in the merged mesh, whether a polygon uses it or not: the merge fails as for a polygon
  // without area, and the parts stay as they are.
  for (const geVertex& v : vertices)
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
      return AbandonMerge(old_root, merged, kGePolygonHasNoArea);
  // Equal materials share one: every later equal one takes the earlier's index (and is destroyed
  // once the merge is sure).
  std::vector<int32_t> material_index(materials.size(), -1);
  std::vector<bool> material_shared(materials.size(), false);
  int32_t kept_materials = 0;
  for (size_t i = 0; i < materials.size(); ++i) {
    if (material_index[i] >= 0 || !materials[i]) continue;
    material_index[i] = kept_materials;
    for (size_t j = i + 1; j < materials.size(); ++j) {
      if (material_index[j] >= 0 || !materials[j]) continue;
      int32_t equal = 0;
      geCompareMaterials(materials[i], materials[j], &equal);
      if (!equal) continue;
      material_shared[j] = true;
      material_index[j] = kept_materials;
    }
    ++kept_materials;
  }
  // Equal vertices likewise, marked removed through their frame stamp.
  std::vector<int32_t> vertex_index(vertices.size(), -1);
  std::vector<geVertex> kept;
  for (size_t i = 0; i < vertices.size(); ++i) {
    if (vertices[i].frameStamp == 0xffffffffu) continue;
    vertex_index[i] = static_cast<int32_t>(kept.size());
    for (size_t j = i + 1; j < vertices.size(); ++j) {
      if (vertices[j].frameStamp == 0xffffffffu) continue;
      int32_t equal = 0;
      geCompareVertices(&vertices[i], &vertices[j], &equal);
      if (!equal) continue;
      vertices[j].frameStamp = 0xffffffffu;
      vertex_index[j] = static_cast<int32_t>(kept.size());
    }
    kept.push_back(vertices[i]);
    kept.back().frameStamp = 0;
  }
  // Each polygon's corners among the kept vertices, and its plane there: a part without area (its
  // corners together, in a line, or beyond a float's range, as a part scaled to nothing or to
  // overflowing sizes has) fails the merge before anything has moved.
  struct PLANE {
    int32_t indices[kGeMaxPolygonCorners];
    geVector normal, centre;
  };
  std::vector<PLANE> planes;
  planes.reserve(static_cast<size_t>(polygon_total));
  for (const MERGED_PART& part : parts) {
    for (int32_t i = 0; i < part.mesh->polygonCount; ++i) {
      const gePolygon* polygon = part.mesh->polygons[i];
      PLANE plane{};
      for (int32_t k = 0; k < Corners(polygon); ++k) {
        const int32_t v = polygon->indices[k];
        plane.indices[k] =
            GeMeshMergeVertexInRange(part.mesh, v) ? vertex_index[static_cast<size_t>(part.vertex_base + v)] : -1;
      }
      result = gePlaneOfCorners(kept.data(), static_cast<int32_t>(kept.size()), plane.indices, polygon->cornerCount,
                                &plane.normal, &plane.centre);
      if (result != kGeNoError) return AbandonMerge(old_root, merged, result);
      planes.push_back(plane);
    }
  }
  void* vertex_block = nullptr;
  if ((result = utAlloc(static_cast<uint32_t>(kept.size() * sizeof(geVertex)), &vertex_block)) != kGeNoError)
    return AbandonMerge(old_root, merged, result);
  if ((result = utAlloc(static_cast<uint32_t>(kept_materials) * sizeof(geMaterial*), &block)) != kGeNoError) {
    utFree(vertex_block);
    return AbandonMerge(old_root, merged, result);
  }
  // Sure now: the polygons and materials move out of their meshes into the merged one.
  merged->vertices = static_cast<geVertex*>(vertex_block);
  for (const geVertex& v : kept) merged->vertices[merged->vertexCount++] = v;
  merged->materials = static_cast<geMaterial**>(block);
  for (size_t i = 0; i < materials.size(); ++i) {
    if (!materials[i]) continue;
    if (material_shared[i])
      geDestroyMaterial(materials[i]);
    else
      merged->materials[merged->materialCount++] = materials[i];
  }
  size_t next_plane = 0;
  for (const MERGED_PART& part : parts) {
    geMesh* m = part.mesh;
    for (int32_t i = 0; i < m->materialCount; ++i) m->materials[i] = nullptr;
    for (int32_t i = 0; i < m->polygonCount; ++i) {
      gePolygon* polygon = m->polygons[i];
      m->polygons[i] = nullptr;
      const PLANE& plane = planes[next_plane++];
      for (int32_t k = 0; k < Corners(polygon); ++k) polygon->indices[k] = plane.indices[k];
      const int32_t material = polygon->material < 0 || polygon->material >= m->materialCount
                                   ? -1
                                   : material_index[static_cast<size_t>(part.material_base + polygon->material)];
      polygon->material = material;
      polygon->normal = plane.normal;
      polygon->centre = plane.centre;
      polygon->mesh = merged;
      polygon->index = merged->polygonCount;
      merged->polygons[merged->polygonCount++] = polygon;
    }
  }
  geComputeVertexNormals(merged);
  geComputeMeshBoundingBox(merged);
  geDetachMesh(old_root);
  geDestroyMesh(old_root);
  return geAddMeshToObject(object, merged);
}

/*
 * Keeps the process-wide table of engine calls and reads a part's box through it.
 */
#include "korvan_shared/engine_mesh.h"

#include <cmath>

ENGINE_MESH_CALLS& EngineMeshCalls() {
  static ENGINE_MESH_CALLS calls;
  return calls;
}

bool ReadPartBox(geMesh* mesh, float corners[6]) {
  const ENGINE_MESH_CALLS& engine = EngineMeshCalls();
  int32_t polygons = 0;
  if (!engine.geGetMeshWorldBoxCorners || !engine.geGetMeshNumPolygons ||
      engine.geGetMeshWorldBoxCorners(mesh, nullptr, corners) != 0 || engine.geGetMeshNumPolygons(mesh, &polygons) != 0 ||
      polygons <= 0)
    return false;
  // The corners are already overwritten here, so they mean nothing to the caller after false.
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(corners[i])) return false;
  return true;
}

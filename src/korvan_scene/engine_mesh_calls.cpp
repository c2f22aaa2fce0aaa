/*
 * Fills and clears the function table that EngineMeshCalls() hands out; reading an asset file is
 * the one entry that checks its argument before passing the call on.
 */
#include "korvan_scene/engine_mesh_calls.h"

#include "engine/ge_errors.h"
#include "engine/ge_mesh.h"
#include "engine/ge_object.h"
#include "engine/ge_object_file.h"
#include "korvan_scene/object.h"
#include "korvan_shared/engine_mesh.h"

void InstallEngineMeshCalls() {
  ENGINE_MESH_CALLS& calls = EngineMeshCalls();
  calls.geGetMeshWorldBoxCorners = &geGetMeshWorldBoxCorners;
  calls.geGetMeshNumPolygons = [](geMesh* mesh, int32_t* count) { return geGetMeshNumPolygons(mesh, count); };
  calls.geGetMeshFirstChild = &geGetMeshFirstChild;
  calls.geGetMeshNextSibling = &geGetMeshNextSibling;
  calls.geGetMeshName = [](geMesh* mesh, char* name, int32_t size) { return geGetMeshName(mesh, name, size); };
  // A name that KV_ConfinedAssetNameOrLogged refuses does not reach geReadAssetFile; the caller
  // gets kGeNullPtrParam and `out` stays untouched.
  calls.geReadAssetFile = [](geObject** out, const char* name) -> int32_t {
    return KV_ConfinedAssetNameOrLogged(name) ? geReadAssetFile(out, name) : kGeNullPtrParam;
  };
  calls.geGetObjectRootMesh = &geGetObjectRootMesh;
  calls.geDestroyObject = &geDestroyObject;
}

void RemoveEngineMeshCalls() { EngineMeshCalls() = ENGINE_MESH_CALLS{}; }

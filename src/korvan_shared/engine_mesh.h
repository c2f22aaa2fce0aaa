#pragma once
// The engine's calls that the game model uses to build collision boxes from a model: reading the
// model and the queries of its parts. The host installs the engine's functions once the engine
// runs; until then no model is read and every query fails. Each answers an engine result code, 0
// on success.
#include <cstdint>

struct geMesh;
struct geObject;

struct ENGINE_MESH_CALLS {
  // The axis-aligned box (min x, y, z, max x, y, z) around the mesh's bounding box in the frame of
  // the ancestor (the hierarchy's root when null).
  int32_t (*geGetMeshWorldBoxCorners)(geMesh* mesh, geMesh* ancestor, float corners[6]) = nullptr;
  int32_t (*geGetMeshNumPolygons)(geMesh* mesh, int32_t* count) = nullptr;
  // Null through the out-parameter when there is none.
  int32_t (*geGetMeshFirstChild)(geMesh* mesh, geMesh** child) = nullptr;
  int32_t (*geGetMeshNextSibling)(geMesh* mesh, geMesh** sibling) = nullptr;
  // The mesh's name, copied into the buffer of that size (always terminated).
  int32_t (*geGetMeshName)(geMesh* mesh, char* name, int32_t size) = nullptr;
  // Reads the model file of that name (below "mesh/") into a new engine object, which the caller
  // destroys; a failure after the object was made leaves it in `out` too.
  int32_t (*geReadAssetFile)(geObject** out, const char* name) = nullptr;
  int32_t (*geGetObjectRootMesh)(geObject* object, geMesh** root) = nullptr;
  int32_t (*geDestroyObject)(geObject* object) = nullptr;
};

// The installed calls; all null at program start.
ENGINE_MESH_CALLS& EngineMeshCalls();

// A part's box in its model's frame (the root's) when the part has polygons: false when a query
// fails or is not installed, when the part has none, or when a corner of its box lies beyond a
// float's range (a part placed with NaN, or where its placement overflows), which no collision
// box, paddock or size may take.
bool ReadPartBox(geMesh* mesh, float corners[6]);

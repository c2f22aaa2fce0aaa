#pragma once
// Objects: a placement in the world over a tree of meshes. Every mesh of a tree names the same
// root and owner, the sibling chain of a parent runs from its first to its last child, the
// indices of a tree are 0..n-1 in depth-first pre-order and every subtree count is exact.
//
// A point p of a mesh reaches the world as p x pose x local x (parent chain) x shape x placement.
// World matrices are cached per mesh, keyed by the object whose placement was used; every
// operation that moves geometry marks the affected subtree out of date and the object's bounds
// invalid.
//
// Instances (an object sharing a master's tree) are never made by the engine: the master link and
// the instance count exist only so that the operations can refuse them (44, and 45 on destroying a
// master that still has instances).
#include <cstdint>

#include "engine/ge_mesh.h"

struct aeAnimationInstance;

struct geObject {
  int32_t meshCount;
  geMesh* root;
  aeAnimationInstance* animation;  // owned
  geMatrix* placement;             // where the object stands in the world
  geMatrix* shape;                 // applied before the placement: scaling, fitting, file axes
  int32_t orientationSet;
  int32_t axes[3];  // the file's axis codes: 0 +x, 1 +y, 2 +z, 3 -x, 4 -y, 5 -z
  int32_t boundsValid;
  float box[6];  // world coordinates, placement included
  int32_t visibilityMode;
  char* name;
  uint32_t lastBaseColour;
  int32_t shadingModel;  // 0 unlit, 2 lit per vertex, 3 unlit white (1 is stored as 2)
  int32_t coloursChanged;
  int32_t alwaysVisible;
  int32_t cellLink;
  int32_t visible;
  int32_t needsClipping;
  int32_t cellResult;
  int32_t instanceCount;
  geObject* master;
  void* rendererParts[2];  // 0 Direct3D, 1 software
};

// Calls f on every mesh of the subtree in depth-first pre-order; the first non-zero result stops
// the walk and is returned.
template <typename F>
int32_t geWalkSubtree(geMesh* mesh, F&& f) {
  int32_t result = f(mesh);
  if (result != 0) return result;
  for (geMesh* child = mesh->firstChild; child; child = child->next)
    if ((result = geWalkSubtree(child, f)) != 0) return result;
  return 0;
}

// A walk callback over meshes; a non-zero result stops the walk.
using geMeshCallback = int32_t (*)(geMesh* mesh, intptr_t user);

// Creation and destruction.
int32_t geCreateObject(geObject** out);
int32_t geDestroyObject(geObject* object);
int32_t geDestroyObjectInstance(geObject* object);
int32_t geCopyObject(geObject* source, geObject** out);

// Tree building.
int32_t geAddMeshToObject(geObject* object, geMesh* tree);
int32_t geAddMeshChild(geMesh* parent, geMesh* child);
int32_t geAppendMeshChild(geMesh* parent, geMesh* child);
int32_t geInsertMeshAfter(geMesh* parent, geMesh* sibling, geMesh* child);
int32_t geDetachMesh(geMesh* mesh);
int32_t geSwapMeshes(geMesh* a, geMesh* b);

// Queries and walks.
int32_t geGetObjectNumMeshes(geObject* object, int32_t* out);
int32_t geGetObjectRootMesh(geObject* object, geMesh** out);
int32_t geGetMeshFirstChild(geMesh* mesh, geMesh** out);
int32_t geGetMeshNextSibling(geMesh* mesh, geMesh** out);
// Depth-first pre-order; the first non-zero result stops the walk and is returned. The callback
// runs even for a null start.
int32_t geWalkMeshes(geMesh* start, geMeshCallback callback, intptr_t user);
// kGeCancelCallback ends the walk with success.
int32_t geForEachMeshInObject(geObject* object, geMeshCallback callback, intptr_t user);
// `out` holds the object's mesh count of entries.
int32_t geGetObjectMeshList(geObject* object, geMesh** out);
int32_t geFindMeshByName(geObject* object, const char* name, geMesh** out, int32_t exact);

// Matrices and placement.
int32_t geGetObjectMatrix(geObject* object, geMatrix** out);
int32_t geTranslateObject(geObject* object, const float* v, int32_t mode);
int32_t geGetObjectPosition(geObject* object, float* out);
int32_t geScaleObject(geObject* object, float s);
int32_t geGetObjectSize(geObject* object, float* out);
int32_t geScaleObjectToSize(geObject* object, float size);
int32_t geFitObjectToSize(geObject* object, const float* point, float size);
int32_t geGetObjectCenterAndSize(geObject* object, float* centre, float* size);
int32_t geGetObjectBoundingBox(geObject* object, float* box);
int32_t geGetBoxDistance(geObject* object, const float* p, float* out);
int32_t geSetMeshMatrix(geMesh* mesh, const float* m);
int32_t geGetMeshMatrix(geMesh* mesh, geMatrix** out);
int32_t geSetMeshPoseMatrix(geMesh* mesh, const float* m);
int32_t geGetMeshPoseMatrix(geMesh* mesh, geMatrix** out);
// Brings the world matrix up to date for `placement` (null: the mesh's own object).
int32_t geUpdateMeshWorldMatrix(geMesh* mesh, geObject* placement);
int32_t geGetMeshWorldMatrix(geMesh* mesh, geObject* placement, geMatrix** out);
int32_t geCopyMeshWorldMatrix(geMesh* mesh, geObject* placement, float* out);
int32_t geGetMeshInverseWorldMatrix(geMesh* mesh, geObject* placement, geMatrix** out);
int32_t geGetMeshWorldBoundingBox(geMesh* mesh, geObject* placement, float* box);
// The axis-aligned box (minimum x, y, z, maximum x, y, z) around the eight corners of the mesh's
// own box carried into the frame of the ancestor (of the hierarchy's root when null) by the poses
// and local matrices between them; kGeMeshNotFound when the ancestor is not above the mesh.
int32_t geGetMeshWorldBoxCorners(geMesh* mesh, geMesh* ancestor, float* corners);
int32_t geExtractRootTranslation(geObject* object, float* out);
int32_t geRotateVector(const float* m, const float* v, float* out);
int32_t geReorientObject(geObject* object, int32_t x, int32_t y, int32_t z);
// Sets the world reference of the mesh and of every mesh below it to null.
int32_t geMarkMeshesOutOfDate(geMesh* mesh);

// Object-wide setters.
int32_t geSetObjectShadingModel(geObject* object, int32_t model);
int32_t geGetObjectShadingModel(geObject* object, int32_t* out);
int32_t geSetObjectAlpha(geObject* object, float alpha);
int32_t geReplaceObjectTexture(geObject* object, const char* oldName, const char* newName);
int32_t geSetObjectAnimationInstance(geObject* object, aeAnimationInstance* instance);
int32_t geGetObjectAnimationInstance(geObject* object, aeAnimationInstance** out);
int32_t geSetObjectRendererPart(geObject* object, int32_t slot, void* part);
int32_t geGetObjectRendererPart(geObject* object, int32_t slot, void** out);
int32_t geGetObjectVisibilityMode(geObject* object, int32_t* out);

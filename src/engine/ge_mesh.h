#pragma once
// Meshes: one piece of geometry (vertices, polygons of three or four corners, the materials the
// polygons name by index) and, in the same record, a node of an object's hierarchy (the
// hierarchy and matrix fields are kept by engine/ge_object.h). Meshes are made through the mesh
// builder, copied, edited between geBeginMeshEdit and geEndMeshEdit, and destroyed with their
// subtree.
//
// Plane convention: with the first three corners P0, P1, P2 the normal is the normalised
// (P1 - P0) x (P2 - P1); a polygon faces the point X when (X - centre) · normal >= 0.
#include <cstdint>

#include "engine/ge_material.h"
#include "engine/ge_math.h"
#include "engine/ut_list.h"

struct geObject;
struct geCamera;
struct geTexture;

constexpr int32_t kGeMaxPolygonCorners = 4;

struct geVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
  uint32_t frameStamp;  // the frame the vertex was last found visible; a removal mark while merging
  uint32_t colour;      // 0x00RRGGBB, lit per vertex
  float sx, sy, sz, sw;  // after the render transform
  uint32_t clipFlags;
};

struct geUV {
  float u, v;
};

struct gePolygon {
  int32_t cornerCount;
  int32_t material;  // index into the mesh's material array
  geVector normal;   // unit length
  geVector centre;   // mean of the corners
  int32_t index;     // position in the mesh's polygon array
  struct geMesh* mesh;
  geUV** cornerUVs;  // null, or cornerCount entries each null (the vertex's u, v) or an owned pair
  geUV* secondUVs;   // null, or cornerCount owned pairs
  geTexture* secondTexture;  // one reference held
  uint32_t frameStamp;
  gePolygon* planeProxy;  // a polygon of the same plane whose facing decides this one's
  float (*cornerData)[3];  // null, or cornerCount owned records; carried, copied and freed only
  uint32_t colour;         // 0x00RRGGBB, lit for flat shading
  int32_t indices[kGeMaxPolygonCorners];  // the first cornerCount are used
};

struct geMesh {
  int32_t vertexCount;
  int32_t polygonCount;
  int32_t materialCount;
  geVertex* vertices;
  gePolygon** polygons;
  geMaterial** materials;
  geMatrix* local;  // relative to the parent (the root: to the object's shape frame)
  geMatrix* pose;   // applied in the mesh's own frame before local; animation writes it
  geObject* object;  // owner, null while the tree is not attached
  geMesh* root;
  geMesh* parent;
  geMesh* firstChild;
  geMesh* lastChild;
  geMesh* next;
  geMesh* previous;
  int32_t childCount;
  int32_t subtreeCount;  // 1 for a mesh alone, kept exact for every ancestor
  int32_t index;         // depth-first pre-order position in its tree
  geObject* worldReference;  // the object the world matrix was computed for; null: out of date
  geMatrix* world;
  geMatrix* inverseWorld;
  int32_t uniformScale;
  float scale;
  float reciprocalScale;
  int32_t billboardMode;
  int32_t billboardAxes[3];
  geMatrix* billboardMatrix;  // null for an ordinary mesh
  float alpha;
  int32_t editing;
  float box[6];  // minimum x, y, z, maximum x, y, z in the mesh's own frame
  char* name;
  void* rendererParts[2];  // 0 Direct3D, 1 software
};

struct gePolygonDescriptor {
  int32_t cornerCount;
  int32_t indices[kGeMaxPolygonCorners];
  int32_t material;
  int32_t unused;
  int32_t polygonIndex;
  int32_t noCornerUVs;    // 1: the polygon uses the vertices' u, v; 0: the corner pairs apply
  int32_t hasSecondUVs;   // written by geGetPolygonDescriptor only
  geUV cornerUVs[kGeMaxPolygonCorners];
  geUV secondUVs[kGeMaxPolygonCorners];
  char secondTexture[kGeMaterialTextureName];  // NUL-terminated; empty for none
};

// What geGetMeshVertices delivers.
struct geVertexRecord {
  float x, y, z, u, v, nx, ny, nz;
};

struct geMeshBuilder {
  utList* vertices;   // owned geVertex records
  utList* polygons;   // gePolygon pointers
  utList* materials;  // geMaterial pointers
  utList* children;   // geMesh pointers, linked under the mesh when it is built
  geMatrix* local;
  geMatrix* pose;
};

// Mesh records.
int32_t geCreateMesh(geMesh** out);
// Destroys the mesh, every later sibling and the whole subtree; call it on a root or a detached
// mesh.
int32_t geDestroyMesh(geMesh* mesh);
int32_t geCopyMesh(const geMesh* source, geMesh** out);
int32_t geGetMeshNumPolygons(const geMesh* mesh, int32_t* out);
int32_t geGetMeshNumMaterials(const geMesh* mesh, int32_t* out);
int32_t geGetMeshPolygon(const geMesh* mesh, int32_t n, gePolygon** out);
int32_t geGetMeshMaterial(const geMesh* mesh, int32_t n, geMaterial** out);
int32_t geGetMeshVertices(const geMesh* mesh, int32_t first, int32_t n, geVertexRecord* out);
int32_t geSetMeshVertexUV(geMesh* mesh, int32_t n, const float* uv);
// The name (or "") into `out`, cut to `size` - 1 characters.
int32_t geGetMeshName(const geMesh* mesh, char* out, int32_t size);
int32_t geSetMeshName(geMesh* mesh, const char* text);
int32_t geSetMeshAlpha(geMesh* mesh, float alpha);
int32_t geSetMeshRendererPart(geMesh* mesh, int32_t slot, void* part);
int32_t geGetMeshRendererPart(const geMesh* mesh, int32_t slot, void** part);
int32_t geUpdateMeshRenderers(geMesh* mesh);
int32_t geReplaceMeshTexture(geMesh* mesh, const char* oldName, const char* newName);

// Polygons.
int32_t geComputePolygonPlane(gePolygon* polygon);
// The plane of the polygon whose n corners are `indices` into `vertices` (of `vertexCount`): its
// normal and the mean of its corners, after the plane convention above. 74 (no area) for fewer
// than three corners, corners that enclose no area, or any corner, or their mean, beyond a float's
// range; 65 (index out of range) for a corner outside the vertices. Nothing is written on failure.
int32_t gePlaneOfCorners(const geVertex* vertices, int32_t vertexCount, const int32_t* indices, int32_t n,
                         geVector* normal, geVector* centre);
int32_t geComputeVertexNormals(geMesh* mesh);
// uv holds cornerCount pairs; null does nothing.
int32_t geSetPolygonUVs(gePolygon* polygon, const float* uv);
int32_t geSetPolygonSecondTexture(gePolygon* polygon, const char* name, const float* uv, int32_t load);
int32_t geGetPolygonDescriptor(const gePolygon* polygon, gePolygonDescriptor* out);
int32_t geGetMeshPolygonDescriptors(const geMesh* mesh, int32_t first, int32_t n, gePolygonDescriptor* out);
int32_t geDestroyPolygon(gePolygon* polygon);

// Editing a finished mesh.
int32_t geBeginMeshEdit(geMesh* mesh);
int32_t geAddMeshVertex(geMesh* mesh, const float* d, int32_t* index);  // x, y, z, u, v
int32_t geAddMeshPolygon(geMesh* mesh, gePolygonDescriptor* descriptor, gePolygon** out);
int32_t geAddMeshMaterial(geMesh* mesh, geMaterialDescriptor* descriptor, int32_t* index);
int32_t geEndMeshEdit(geMesh* mesh);

// Billboards: desc is {mode (0), three axis codes}.
int32_t geSetMeshBillboard(geMesh* mesh, int32_t on, const int32_t* desc);
int32_t geGetMeshRenderMatrix(geMesh* mesh, geObject* placement, geCamera* camera, float* out);
int32_t geGetMeshBillboardMatrix(geMesh* mesh, geCamera* camera, float* out);

// Mesh builder.
int32_t geCreateMeshBuilder(geMeshBuilder** out);
// Frees a builder that will not be built, with everything added to it.
int32_t geDestroyMeshBuilder(geMeshBuilder* builder);
int32_t geAddMeshBuilderVertex(geMeshBuilder* builder, const float* pos, const float* uv, int32_t* index);
int32_t geAddMeshBuilderMaterial(geMeshBuilder* builder, geMaterialDescriptor* descriptor, int32_t ignored,
                                 int32_t* index);
int32_t geAddMeshBuilderPolygon(geMeshBuilder* builder, int32_t material, int32_t n, const int32_t* indices,
                                int32_t* index);
int32_t geAddMeshBuilderPolygons(geMeshBuilder* builder, int32_t n, gePolygonDescriptor* descs);
// Consumes the builder whether it succeeds or not; on failure nothing of it is left.
int32_t geBuildMesh(geMeshBuilder* builder, geMesh** out);

// Shared with the hierarchy and the merge: the box of the vertex positions (six zeros without
// vertices, otherwise starting from the engine's bounds limit).
int32_t geComputeMeshBoundingBox(geMesh* mesh);

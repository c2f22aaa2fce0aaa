#pragma once
// Preparing loaded models for drawing: tidying every mesh of an object in place (texture
// coordinates out of range, per-corner coordinates folded into the vertices, unused vertices,
// polygons ordered by material, mirrored meshes' corner order), and collapsing an object's whole
// tree into one mesh that shares equal materials and equal vertices.
#include <cstdint>

#include "engine/ge_object.h"

// Texture coordinates beyond this magnitude mark a broken polygon.
constexpr float kGeMaxTextureCoordinate = 128.0f;

int32_t geOptimizeObject(geObject* object);
int32_t geOptimizeMesh(geMesh* mesh);
// Reverses every polygon's corner order when the mesh's world matrix mirrors; twice restores it.
int32_t geFixMeshWinding(geMesh* mesh);
int32_t geMergeObjectMeshes(geObject* object);
// Equal: positions within the minimum distance, u and v each within 0.01.
int32_t geCompareVertices(const geVertex* a, const geVertex* b, int32_t* equal);
// The world matrix without the object's shape and placement: pose x local x (parent chain).
int32_t geUpdateMeshObjectMatrix(geMesh* mesh);

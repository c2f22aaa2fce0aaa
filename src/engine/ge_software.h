#pragma once
// The software back end's context as far as the engine has it: it keeps the rendering context,
// statistics and settings it is given; drawing and the parts of lights and materials come with
// the rasteriser.
#include <cstdint>

#include "engine/ge_renderer.h"

int32_t geSoftwareCreateContext(geRendererBackEnd** out);

// The back end's part of a material or light (slot 1): updated after a change of the record.
int32_t geSoftwareUpdateMaterial(geMaterial* material);
int32_t geSoftwareRemoveMaterial(geMaterial* material);
int32_t geSoftwareUpdateLight(geLight* light);
int32_t geSoftwareEnableLight(geLight* light, int32_t on);

struct geMesh;

// The back end's part of an object (slot 1) and of its meshes: dropped with the object, and
// following a mesh that geSwapMeshes moves to another object.
int32_t geSoftwareRemoveObject(geObject* object);
int32_t geSoftwareMoveMeshPart(geMesh* mesh, geObject* object);

#pragma once
// What a back end asks before it draws an object: is it in view and does it need clipping (the
// polygons facing the camera get this frame's stamp), what colour do its vertices or polygons
// take from the base colour and the lights, and where do its vertices land on the screen.
#include <cstdint>

struct geObject;
struct geCamera;
struct geMesh;
struct gePolygon;
struct utList;
struct geVector;

// The current frame stamp: a polygon or vertex is marked this frame when its stamp equals it.
uint32_t geGetFrameStamp();
// Sets the stamp (tests start from a known value).
void geSetFrameStamp(uint32_t stamp);
// stamp + 1 while 0 < stamp < 0xfffffffe, else 1.
int32_t geNextFrameStamp();

int32_t geTestObjectVisibility(geObject* object, geCamera* camera, int32_t useCells, int32_t mark, int32_t* visible,
                               int32_t* needsClipping);
int32_t geMarkPolygonVisible(gePolygon* polygon, const geVector* point);
// `lights` holds geLight pointers.
int32_t geLightObject(geObject* object, utList* lights, uint32_t baseColour);
int32_t geTransformMeshVertices(geCamera* camera, int32_t markedOnly, geMesh* mesh, geObject* object);

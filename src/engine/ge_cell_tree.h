#pragma once
// Cell trees: a binary space partition of a mesh into cells, each cell with the list of cells
// visible from it. The object visibility test consults an object's tree when it has one: it finds
// the camera's cell, marks the cells visible from there, stamps the front-facing polygons of
// those cells and tests boxes against the visible cells. Nothing in the engine builds a tree.
#include <cstdint>

#include "engine/ge_math.h"
#include "engine/ut_list.h"
#include "engine/ut_tree.h"

struct geCamera;

// Node kinds: 0, 1 and 2 are inner nodes (their data a geCellSplit), 3 and 4 cells (geCellData).
constexpr int32_t kGeCellKind = 3;
constexpr int32_t kGeLeafCellKind = 4;

struct geCellSplit {
  gePlane plane;  // behind it: the first child; in front or on it: the second
};

// A polygon as the cell tree sees it: its owner (the polygon itself when null), its mesh's vertex
// stamps, a point on it and its normal, its frame stamp and the vertices it lists.
struct geCellMesh {
  int32_t vertexCount;
  uint32_t* vertexStamps;
};
struct geCellPolygon {
  geCellPolygon* owner;
  geCellMesh* mesh;
  geVector point;
  geVector normal;
  uint32_t frameStamp;
  int32_t cornerCount;
  const int32_t* corners;
};

struct geCellData {
  utList* polygons;  // geCellPolygon
  utList* visible;   // utTreeNode cells visible from this one
  int32_t visibleFlag;
};

struct geCellTreeData {
  const geMatrix* placement;  // places the tree in the world (its mesh's world matrix); null: identity
  geVector point;             // the last query point in tree space
  uint32_t frameStamp;        // the visibility test's current frame
  utTreeNode* currentCell;    // the cell holding the camera, or null
};

struct geCellTree {
  utTree tree;
  geCellTreeData* data;
};

int32_t geFindCell(geCellTree* tree, const geVector* point, utTreeNode** cell);
// Moves the visible flags to the cells seen from the camera's cell and hands that cell back.
int32_t geUpdateVisibleCells(geCellTree* tree, geCamera* camera, utTreeNode** cell);
// Stamps the polygons of every cell visible from `cell` that face the last query point;
// kGeInvalidPolygonPtr for a polygon without a mesh, kGeVertexIndexOutOfRange for a corner past it.
int32_t geMarkCellPolygons(geCellTree* tree, utTreeNode* cell);
// The box is minimum x, y, z then maximum x, y, z; kGeNoCurrentCell without a current cell.
int32_t geIsBoxInVisibleCell(geCellTree* tree, const float* box, int32_t* visible);

#pragma once
// The terrain heightfield: a grid of square cells, each a bicubic patch built from height samples
// with slopes and covered by a texture tile chosen so that neighbouring tiles fit along their
// edges. Each frame the cells are culled against the view, tessellated more finely the nearer
// their edges are to the camera, optionally lit per vertex by the terrain's lights, and drawn as
// textured triangle lists through the camera's current renderer.
//
// Cell (r, c) spans x from -columns × size / 2 + c × size and y from -rows × size / 2 + r × size.
// Inside a cell s runs 0..1 along x and t 0..1 along y. Corners: 0 at (s 0, t 1), 1 at (1, 1),
// 2 at (1, 0), 3 at (0, 0); edge k runs from corner k to corner k + 1 (mod 4), so edge 0 is t = 1,
// 1 is s = 1, 2 is t = 0 and 3 is s = 0.
#include <cstdint>

#include "engine/ut_list.h"

struct geCamera;
struct geLight;
struct geMaterial;
struct geRenderStats;

// A texture tile: the material covering the cell, the heights of its corners 0-3, the codes of its
// edges 0-3 (slots 0-3) and the codes the same edges present when the tile is mirrored (slots 4-7),
// and the tile's number (not read by the engine). The engine copies the records as they are.
struct geTerrainTile {
  geMaterial* material;
  float cornerHeight[4];
  int32_t edgeCode[8];
  int32_t number;
};

// One height sample of the grid: the height, its slopes along x and y and the twist.
struct geTerrainSample {
  float h;
  float hx;
  float hy;
  float hxy;
};

struct geTerrainDesc {
  int32_t rows;     // cells along y
  int32_t columns;  // cells along x
  float cellSize;
  const geTerrainSample* samples;  // (rows + 1) × (columns + 1), row-major
  int32_t tileCount;
  const geTerrainTile* tiles;
  uint32_t seed;  // of the tile choice
  int32_t textureSize;  // texels per tile side
  int32_t minLevel;
  int32_t maxLevel;
};

struct geTerrainPatch {
  float low;   // lowest of the 16 control heights
  float high;  // highest
  float k[16];  // power-basis coefficients: h(s, t) = (s³, s², s, 1) · K · (t³, t², t, 1)ᵀ, row-major
  int32_t tile;         // index into the terrain's tiles
  int32_t orientation;  // 0-3 rotate the tile, 4-7 mirror it
  float normal[16][3];  // at s, t in {0, 1/3, 2/3, 1}, t outer, s inner
  float height[16];
  float control[16];  // the Bézier control heights P[i][j], i along t, j along s
};

struct geTerrain {
  int32_t rows;
  int32_t columns;
  float cellSize;
  int32_t fixedLevel;  // 0: levels come from the distance
  int32_t unused;
  int32_t tileCount;
  geTerrainTile* tiles;
  geTerrainPatch* patches;  // row-major, one per cell
  utList* lights;  // made with the first light added
  float ambient[3];
  uint32_t ambientPacked;  // 0x00RRGGBB
  int32_t lighting;
  int32_t minLevel;
  int32_t maxLevel;
  uint32_t seed;
  float textureCorner[5][2];  // the inset (u, v) of the tile's corners 0-3, the first repeated
};

// How a cell shows its tile in each orientation: the tile's edge slot at the cell's edges 0-3, and
// the tile corner at the cell's corners 0-3.
extern const int32_t kGeTerrainEdgeSlot[8][4];
extern const int32_t kGeTerrainTileCorner[8][4];

// Builds the terrain: patches, their normals and heights at the 4 × 4 points, and the tile layout.
int32_t geCreateTerrain(const geTerrainDesc* descriptor, geTerrain** out);
// Frees the tiles, the patches, the light list (not the lights) and the record.
int32_t geDestroyTerrain(geTerrain* terrain);
int32_t geGetTerrainNumTiles(geTerrain* terrain, int32_t* count);
// Copies the tile records in order into `tiles`, which holds room for all of them.
int32_t geGetTerrainTiles(geTerrain* terrain, geTerrainTile* tiles);
// Draws the cells in view through the camera's current renderer.
int32_t geRenderTerrain(geCamera* camera, geTerrain* terrain);

// Picks a tile and orientation for a cell with corner heights `corner` (cell corners 0-3) and
// the placed neighbours facing its edges 2 and 3 (null where none); `x` in 0..1 selects among the
// fitting candidates.
int32_t geChooseTerrainTile(const geTerrain* terrain, const float* corner, const geTerrainPatch* below,
                            const geTerrainPatch* left, float x, int32_t* tile, int32_t* orientation);
// The tessellation level of an edge whose midpoint lies `distance` away in the ground plane.
int32_t geTerrainEdgeLevel(const geTerrain* terrain, float distance);
// The height of a patch at (s, t).
float geTerrainPatchHeight(const geTerrainPatch* patch, float s, float t);

// A drawn vertex in the renderers' pre-lit layout.
struct geTerrainVertex {
  float x, y, z, u, v;
  uint32_t colour;  // 0xAARRGGBB
};

// The vertices of one drawn patch, row by row.
struct geTerrainMesh {
  int32_t columns;  // vertices per row
  int32_t rows;
  geTerrainVertex vertex[13 * 13];
};
// Tessellates cell (row, column) with the edge levels L0..L3 into `mesh` (colours included).
int32_t geTessellateTerrainPatch(const geTerrain* terrain, int32_t row, int32_t column, const int32_t* levels,
                                 const geLight* const* lights, int32_t lightCount, geTerrainMesh* mesh);

// Frees the terrain's light list (not the lights).
int32_t geFreeTerrainLights(geTerrain* terrain);

// Words 4, 5 and 6 of the block receive the terrain's cell counters: cells considered, cells in
// view and patches drawn in the last geRenderTerrain.
int32_t geGetTerrainStatistics(geRenderStats* statistics);

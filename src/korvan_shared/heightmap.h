#pragma once
// HEIGHTMAP: the terrain of a region, generated on the client from one seed. A fractal of 33 by 33
// samples over the map square ±75000 becomes 32 by 32 bicubic patches, each reduced at generation
// to 16 power-basis coefficients so that a height query is one cell lookup and two dot products.
// Every client must build bit-identical terrain from the same seed: the draws of the generator,
// their order and the constants below are fixed.
#include <cstdint>
#include <memory>

#include "shared_kernel/random16.h"
#include "shared_kernel/vector4d.h"

// One vertex record of the surface: height, the slopes per cell along x and y, the cross derivative.
struct HEIGHT_SAMPLE {
  float height;
  float slopeX;
  float slopeY;
  float twist;
};

struct HEIGHT_VERTEX {
  float x;
  float y;
  float z;
};

class HEIGHTMAP {
 public:
  static constexpr int kCells = 32;
  static constexpr int kVertices = kCells + 1;  // per row and per column
  // GetHeight's answer outside the map.
  static constexpr float kOutside = -666.6f;

  HEIGHTMAP() { Init(); }
  ~HEIGHTMAP() { Free(); }
  HEIGHTMAP(const HEIGHTMAP&) = delete;
  HEIGHTMAP& operator=(const HEIGHTMAP&) = delete;

  // Sets the constants, a fresh generator and no arrays.
  void Init();
  // Releases the arrays.
  void Free();
  // Builds the terrain of `seed`; x and y (the region's map position) only appear in the log line.
  // Seed 0 gives flat terrain at 1500. False when the arrays cannot be allocated.
  bool Generate(uint32_t seed, int32_t x, int32_t y);

  // Height of the surface at a world point; kOutside outside the map or before generation.
  double GetHeight(double x, double y) const;
  // Height at the centre of a grid square (row numbered from the north); −1 beyond the terrain.
  double HeightAtSquare(int16_t row, int16_t column) const;
  // Normal of the flat triangle of the vertex mesh under the point, w = 1; (0, 0, 1, 1) outside.
  VECTOR4D GetNormal(double x, double y) const;
  // Whether the segment from `start` to `end` goes below the ground; `t` is where, as the fraction
  // of the segment measured along its longer horizontal axis.
  bool IntersectSegment(const float start[3], const float end[3], float* t) const;

  const HEIGHT_SAMPLE& Sample(int row, int column) const { return samples[row * kVertices + column]; }
  const HEIGHT_VERTEX& Vertex(int row, int column) const { return vertices[row * kVertices + column]; }
  const float* Patch(int row, int column) const { return patches[row * kCells + column]; }

  int32_t cellsX = kCells;
  int32_t cellsY = kCells;
  float cellSize = 0.0f;
  float invCellSize = 0.0f;
  float originX = 0.0f;
  float originY = 0.0f;
  float baseHeight = 0.0f;
  std::unique_ptr<HEIGHT_VERTEX[]> vertices;  // row r, column c at r × 33 + c
  std::unique_ptr<HEIGHT_SAMPLE[]> samples;   // r × 33 + c
  std::unique_ptr<float[]> cellMax;           // highest corner of each cell, r × 32 + c
  float halfSize = 0.0f;
  float terrainHalfSize = 0.0f;
  float innerHalfSize = 0.0f;
  float borderWidth = 0.0f;
  float patches[kCells * kCells][16] = {};  // per cell, C[a][b] (a along x, b along y) in row order
  RANDOM16 random;
  uint8_t generated = 0;

 private:
  void GenerateHeights(uint32_t seed);
  void Fill2DFractArray(int size, uint32_t seed, float heightScale, float h);
  float AverageDiamond(int i, int j, int s, int size) const;
  float& Z(int i, int j) { return vertices[i * kVertices + j].z; }
  float Z(int i, int j) const { return vertices[i * kVertices + j].z; }
  void BuildCell(int r, int c);
  // The cell holding a point inside the map, and the point's offsets in it (in world units).
  void Locate(double x, double y, int* column, int* row, double* fx, double* fy) const;
  bool Inside(double x, double y) const;
  double Evaluate(int row, int column, double u, double v) const;
};

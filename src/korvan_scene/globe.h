#pragma once
// GLOBE: the rotating globe of the world map's globe view: a sphere of 20 rows by 40 columns of
// 9-degree cells textured with the world map, a star backdrop around it, the cell under a point of
// the view, and the outline of one cell. The globe view owns the objects, registers and draws them
// and turns the camera around the globe.
//
// Grid point (row r 0..20, column c 0..40) lies at latitude (r - 10) × 9° and longitude c × 9°;
// row 0 is the south pole. The callers' cell (row r, column a) covers grid rows r..r+1 and grid
// columns 40 - a..41 - a: their columns count the other way round the globe.
#include <cstdint>

#include "shared_kernel/vector4d.h"

struct geObject;

class GLOBE {
 public:
  static constexpr float kRadius = 1000.0f;
  static constexpr int32_t kRows = 20;
  static constexpr int32_t kColumns = 40;

  // Builds the globe and the backdrop; on failure both are destroyed and false is answered.
  static bool Build(geObject** globe, geObject** backdrop);
  // The cell under a point of the view (interface units); false, outputs unchanged, when the ray
  // from the camera misses the globe.
  static bool Pick(double x, double y, int32_t* row, int32_t* column);
  // The cell where the ray from `origin` through `far` first meets the globe.
  static bool PickRay(const VECTOR4D& origin, const float far[3], int32_t* row, int32_t* column);
  // Outlines the cell in 0x00RRGGBB when it faces the camera.
  static void DrawCell(int32_t column, int32_t row, uint32_t colour);
  // Whether a cell whose corners 0, 1, 2 project to these interface points faces the camera.
  static bool FacesCamera(const int32_t p0[2], const int32_t p1[2], const int32_t p2[2]);
  // Grid point (row, column) at the given radius.
  static void CellPoint(int32_t row, int32_t column, float out[3], float radius = kRadius);
};

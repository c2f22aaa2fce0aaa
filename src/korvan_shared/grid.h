#pragma once
// The world's coarse occupancy map: 300 by 300 squares of 500 by 500 units over the playfield,
// one flag byte per square. Buildings take and free their footprints on it, terrain closes the
// squares under water or on steep slopes, and the path finder reads which edges are closed.
//
// Each square owns its top edge (shared with the square of the row above) and its right edge
// (shared with the square of the next column). Row 0 is the northern edge, column 0 the western.
#include <cstddef>
#include <cstdint>

#include "korvan_datatype/kv_reference.h"
#include "shared_kernel/kernel_debug_stream.h"
#include "shared_kernel/vector4d.h"

class HEIGHTMAP;

enum : uint8_t {
  SQUARE_TOP_BLOCKED = 0x01,
  SQUARE_RIGHT_BLOCKED = 0x02,
  SQUARE_TOP_DOUBLE = 0x04,
  SQUARE_RIGHT_DOUBLE = 0x08,
  SQUARE_RESERVED = 0x10,
  SQUARE_TOP_IMPASSABLE = 0x20,
  SQUARE_RIGHT_IMPASSABLE = 0x40,
};

struct GRID_SQUARE {
  int32_t row = 0;
  int32_t column = 0;
  friend bool operator==(const GRID_SQUARE&, const GRID_SQUARE&) = default;
  // The centre of the square; square (149, 149) is centred on the origin.
  VECTOR4D ToWorld() const;
};

// A building's footprint: 11 by 11 cells, each with one flag byte per quarter-turn orientation.
class BUILDING_MASK {
 public:
  static constexpr int kSize = 11;
  static constexpr size_t kCellBytes = kSize * kSize * 4;
  // The footprint block of a building's collision file: length word, offset x, offset y, cells.
  static constexpr size_t kHeaderBytes = 12 + kCellBytes;

  BUILDING_MASK() = default;
  virtual ~BUILDING_MASK() = default;
  virtual void Print(KERNEL_DEBUG_STREAM& stream) const;

  // Copies the cells from a footprint block and answers the footprint offset (x, y, 0, 1).
  VECTOR4D Read(const uint8_t* header, size_t length);
  uint8_t Cell(int i, int j) const { return cells[(i * kSize + j) * 4 + orientation]; }

  uint8_t cells[kCellBytes] = {};
  int8_t orientation = 0;
  int32_t row = 0;     // the square under the centre cell (row 5, column 5)
  int32_t column = 0;
};

class GRID {
 public:
  static constexpr int kSquares = 300;
  static constexpr int kCount = kSquares * kSquares;

  GRID();
  ~GRID();
  GRID(const GRID&) = delete;
  GRID& operator=(const GRID&) = delete;

  // The square under a point; a point off the terrain is logged and gives square (255, 255).
  static GRID_SQUARE PointToSquare(const VECTOR4D& point);

  uint8_t GetSquare(int32_t row, int32_t column) const;
  bool IsOpenAt(const VECTOR4D& point) const;
  bool CanPlaceMask(const BUILDING_MASK& mask, bool allowReserved) const;

  bool FillGrid(BUILDING_MASK& mask, int orientation, const VECTOR4D& point, bool allowReserved);
  bool ClearMask(const BUILDING_MASK& mask);
  void Clear();
  void SetReserved(int32_t row, int32_t column);
  void BlockSquareAt(const VECTOR4D& point);
  // Closes the squares that the terrain makes unusable: under water (beyond the usable terrain
  // too) or too steep; only adds bits. Then the region places its border rocks on the terrain; the
  // reference to it is given back at the end.
  void BuildFromTerrain(const HEIGHTMAP* heightMap, KV_REFERENCE region);

  uint8_t* data = nullptr;

 private:
  // The square under a point when it is one of the grid's squares; false (logged) otherwise.
  static bool SquareUnder(const VECTOR4D& point, GRID_SQUARE* square);
  // Marks a square closed on all four edges and to rovers.
  void CloseSquare(int row, int column);
};

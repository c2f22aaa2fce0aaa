#include "korvan_shared/grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "korvan_shared/heightmap.h"
#include "korvan_shared/region.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/byte_order.h"

namespace {

constexpr int kCentre = 5;

bool Inside(int64_t row, int64_t column) {
  return row >= 0 && row < GRID::kSquares && column >= 0 && column < GRID::kSquares;
}

float ReadBigFloat(const uint8_t* p) {
  const uint32_t v = LoadBig32(p);
  float f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}

// One use of an edge: the single bit first, the double bit second.
void TakeEdge(uint8_t& square, uint8_t had, uint8_t single, uint8_t twice, const char* alreadyDouble) {
  if (had & single) {
    if ((had & twice) && alreadyDouble) KERNEL_LOG(alreadyDouble);
    square |= twice;
  } else {
    square |= single;
  }
}

// One taker leaves an edge: the double bit first, the single bit second. False when the edge was
// not taken at all.
bool FreeEdge(uint8_t& square, uint8_t had, uint8_t single, uint8_t twice, const char* doubleNotSingle) {
  if (had & twice) {
    if (!(had & single)) KERNEL_LOG(doubleNotSingle);
    square &= uint8_t(~twice);
  } else if (had & single) {
    square &= uint8_t(~single);
  } else {
    return false;
  }
  return true;
}

}  // namespace

VECTOR4D GRID_SQUARE::ToWorld() const {
  return VECTOR4D(column * 500.0 - 74500.0, 74500.0 - row * 500.0, 0.0, 1.0);
}

// ---------------------------------------------------------------------------------------------
// BUILDING_MASK

VECTOR4D BUILDING_MASK::Read(const uint8_t* header, size_t length) {
  if (!header || length < kHeaderBytes) {
    KERNEL_LOG("SYSTEM FAILED: " << "ERROR reading building mask data from file");
    return VECTOR4D(0, 0, 0, 1);
  }
  std::memcpy(cells, header + 12, kCellBytes);
  return VECTOR4D(ReadBigFloat(header + 4), ReadBigFloat(header + 8), 0, 1);
}

void BUILDING_MASK::Print(KERNEL_DEBUG_STREAM& stream) const {
  stream << "BUILDING MASK: ";
  char value[8];
  for (int q = 0; q < 4; ++q) {
    for (int i = 0; i < kSize; ++i) {
      for (int j = 0; j < kSize; ++j) {
        std::snprintf(value, sizeof value, "%u ", unsigned{cells[(i * kSize + j) * 4 + q]});
        stream << value;
      }
      stream << "\n";
    }
    stream << "\n";
  }
}

// ---------------------------------------------------------------------------------------------
// GRID

GRID::GRID() : data(new uint8_t[kCount]()) {}

GRID::~GRID() { delete[] data; }

GRID_SQUARE GRID::PointToSquare(const VECTOR4D& point) {
  const double x = point.x, y = point.y;
  if (!(x > -75000.0 && x < 75000.0 && y > -75000.0 && y < 75000.0)) {
    KERNEL_LOG("point is not on terrain");
    return {255, 255};
  }
  GRID_SQUARE square{149, 149};
  if (x >= 250.0) {
    square.column = 149 + (static_cast<int32_t>(std::floor(x)) + 250) / 500;
  } else if (x < -250.0) {
    square.column = 149 - (static_cast<int32_t>(std::floor(-x)) + 250) / 500;
  }
  if (y > 250.0) {
    square.row = 149 - (static_cast<int32_t>(std::floor(y)) + 250) / 500;
  } else if (y <= -250.0) {
    square.row = 149 + (static_cast<int32_t>(std::floor(-y)) + 250) / 500;
  }
  return square;
}

bool GRID::SquareUnder(const VECTOR4D& point, GRID_SQUARE* square) {
  // Square (255, 255) stands for a point off the terrain, and points within 250 units of the
  // western or northern edge compute to column or row −1: neither may act on a real square.
  const bool onTerrain = point.x > -75000.0 && point.x < 75000.0 && point.y > -75000.0 && point.y < 75000.0;
  *square = PointToSquare(point);
  if (!onTerrain) return false;
  if (!Inside(square->row, square->column)) {
    KERNEL_LOG("point is not on terrain");
    return false;
  }
  return true;
}

uint8_t GRID::GetSquare(int32_t row, int32_t column) const {
  const int64_t index = int64_t{row} * kSquares + column;
  if (index < 0 || index >= kCount) {
    KERNEL_LOG("GRID::error, grid index out of range!!!!!");
    return data[kCount - 1];
  }
  return data[index];
}

bool GRID::IsOpenAt(const VECTOR4D& point) const {
  GRID_SQUARE square;
  if (!SquareUnder(point, &square)) return false;
  return (data[square.row * kSquares + square.column] & (SQUARE_TOP_BLOCKED | SQUARE_RIGHT_BLOCKED)) == 0;
}

bool GRID::CanPlaceMask(const BUILDING_MASK& mask, bool allowReserved) const {
  if (mask.orientation < 0 || mask.orientation > 3) return false;
  const int kSize = BUILDING_MASK::kSize;
  // A footprint that leaves the grid anywhere does not fit. Tested first: the enclosure test of a
  // cell looks at the square below it, which for the mask's last row but one may lie beyond the
  // grid before the last row itself is reached.
  if (!Inside(int64_t{mask.row} - kCentre, int64_t{mask.column} - kCentre) ||
      !Inside(int64_t{mask.row} + kCentre, int64_t{mask.column} + kCentre))
    return false;
  for (int i = 0; i < kSize; ++i) {
    for (int j = 0; j < kSize; ++j) {
      const int64_t r = int64_t{mask.row} + i - kCentre, c = int64_t{mask.column} + j - kCentre;
      const int64_t index = r * kSquares + c;
      const uint8_t m = mask.Cell(i, j), g = data[index];
      if (!allowReserved && (g & SQUARE_RESERVED) && (m & 3) == 3) return false;
      // Refused only where both the grid and the mask enclose the square on all four edges.
      if ((m & g & 3) == 3 && j > 0 && (mask.Cell(i, j - 1) & 2) && (data[index - 1] & 2) && i < kSize - 1 &&
          (mask.Cell(i + 1, j) & 1) && (data[index + kSquares] & 1))
        return false;
    }
  }
  return true;
}

bool GRID::FillGrid(BUILDING_MASK& mask, int orientation, const VECTOR4D& point, bool allowReserved) {
  GRID_SQUARE square;
  const bool onGrid = SquareUnder(point, &square);
  // A point on no square records a centre so far off the grid that no cell of the footprint lies
  // on it: a later ClearMask of this never-placed mask then finds nothing of it and touches no
  // square, where (255, 255) or a border row would be real squares of other footprints.
  if (!onGrid) square = GRID_SQUARE{-kSquares, -kSquares};
  mask.row = square.row;
  mask.column = square.column;
  mask.orientation = static_cast<int8_t>(orientation);
  if (!onGrid || orientation < 0 || orientation > 3 || !CanPlaceMask(mask, allowReserved)) {
    KERNEL_LOG("FillGrid failed!! the grid was not clear");
    return false;
  }
  const int kSize = BUILDING_MASK::kSize;
  for (int i = 0; i < kSize; ++i) {
    for (int j = 0; j < kSize; ++j) {
      const uint8_t m = mask.Cell(i, j);
      if (m == 0) continue;
      uint8_t& square_flags = data[(mask.row + i - kCentre) * kSquares + mask.column + j - kCentre];
      const uint8_t g = square_flags;
      if (m & 2) {
        TakeEdge(square_flags, g, SQUARE_RIGHT_BLOCKED, SQUARE_RIGHT_DOUBLE,
                 "ack! the right grid square is already double blocked!");
      }
      if (m & 1) {
        TakeEdge(square_flags, g, SQUARE_TOP_BLOCKED, SQUARE_TOP_DOUBLE,
                 "ack! the top grid square is already double blocked!");
      }
      square_flags |= m & (SQUARE_TOP_IMPASSABLE | SQUARE_RIGHT_IMPASSABLE);
    }
  }
  return true;
}

bool GRID::ClearMask(const BUILDING_MASK& mask) {
  if (mask.orientation < 0 || mask.orientation > 3) return false;
  bool good = true;
  const int kSize = BUILDING_MASK::kSize;
  for (int i = 0; i < kSize; ++i) {
    for (int j = 0; j < kSize; ++j) {
      const uint8_t m = mask.Cell(i, j);
      const int64_t r = int64_t{mask.row} + i - kCentre, c = int64_t{mask.column} + j - kCentre;
      const int64_t index = r * kSquares + c;
      // A cell beyond the grid was never placed: its edges are reported missing, nothing is touched.
      const bool inside = Inside(r, c);
      uint8_t scratch = 0;
      uint8_t& square = inside ? data[index] : scratch;
      const uint8_t g = square;
      auto missing = [&] {
        KERNEL_LOG("ack! grid does not contain mask data " << unsigned{m} << ".  row:" << i << " col:" << j
                                                           << " data:" << unsigned{g}
                                                           << " index: " << static_cast<uint32_t>(index));
        good = false;
      };
      if ((m & 2) && !FreeEdge(square, g, SQUARE_RIGHT_BLOCKED, SQUARE_RIGHT_DOUBLE,
                               "ack! right is double blocked but not single blocked!"))
        missing();
      if ((m & 1) && !FreeEdge(square, g, SQUARE_TOP_BLOCKED, SQUARE_TOP_DOUBLE,
                               "ack! top is double blocked but not single blocked!"))
        missing();
      square &= uint8_t(~(m & (SQUARE_TOP_IMPASSABLE | SQUARE_RIGHT_IMPASSABLE)));
    }
  }
  return good;
}

void GRID::Clear() { std::memset(data, 0, kCount); }

void GRID::SetReserved(int32_t row, int32_t column) {
  if (!Inside(row, column)) {
    KERNEL_LOG("GRID::error, grid index out of range!!!!!");
    return;
  }
  data[row * kSquares + column] |= SQUARE_RESERVED;
}

void GRID::BlockSquareAt(const VECTOR4D& point) {
  GRID_SQUARE square;
  if (!SquareUnder(point, &square)) return;
  const int k = square.row * kSquares + square.column;
  data[k] |= SQUARE_TOP_BLOCKED | SQUARE_RIGHT_BLOCKED;
  if (square.column > 0) TakeEdge(data[k - 1], data[k - 1], SQUARE_RIGHT_BLOCKED, SQUARE_RIGHT_DOUBLE, nullptr);
  if (square.row < kSquares - 1) {
    TakeEdge(data[k + kSquares], data[k + kSquares], SQUARE_TOP_BLOCKED, SQUARE_TOP_DOUBLE, nullptr);
  }
}

void GRID::CloseSquare(int row, int column) {
  const int k = row * kSquares + column;
  data[k] |= SQUARE_TOP_BLOCKED | SQUARE_RIGHT_BLOCKED | SQUARE_TOP_IMPASSABLE | SQUARE_RIGHT_IMPASSABLE;
  if (row < kSquares - 1) data[k + kSquares] |= SQUARE_TOP_BLOCKED | SQUARE_TOP_IMPASSABLE;
  if (column > 0) data[k - 1] |= SQUARE_RIGHT_BLOCKED | SQUARE_RIGHT_IMPASSABLE;
}

void GRID::BuildFromTerrain(const HEIGHTMAP* heightMap, KV_REFERENCE region) {
  if (!heightMap) return;
  // The squares' centre heights with a one-square ring around the grid, so that edge squares
  // have all eight neighbours.
  constexpr int kRing = kSquares + 2;
  std::vector<float> heights(size_t{kRing} * kRing);
  auto h = [&](int row, int column) -> float& { return heights[size_t(row + 1) * kRing + size_t(column + 1)]; };
  for (int row = -1; row <= kSquares; ++row) {
    for (int column = -1; column <= kSquares; ++column) {
      h(row, column) = static_cast<float>(
          heightMap->HeightAtSquare(static_cast<int16_t>(row), static_cast<int16_t>(column)));
    }
  }
  // Limits on the squared height difference to a diagonal and to an edge neighbour.
  constexpr double kDiagonalLimit = 4934802.623978758;
  constexpr double kEdgeLimit = 2467401.10027234;
  for (int row = 0; row < kSquares; ++row) {
    for (int column = 0; column < kSquares; ++column) {
      const double c = h(row, column);
      bool closed = c < 0.0;
      if (!closed) {
        auto sq = [&](int r, int k) {
          const double d = c - double(h(r, k));
          return d * d;
        };
        const double diagonal = std::max({sq(row - 1, column - 1), sq(row - 1, column + 1), sq(row + 1, column - 1),
                                          sq(row + 1, column + 1)});
        const double edge =
            std::max({sq(row - 1, column), sq(row + 1, column), sq(row, column - 1), sq(row, column + 1)});
        closed = diagonal > kDiagonalLimit || edge > kEdgeLimit;
      }
      if (closed) CloseSquare(row, column);
    }
  }
  // The region's border rocks stand on the terrain just built. The by-value reference gives its
  // count back when it goes, without closing the region.
  if (auto* current = dynamic_cast<KV_REGION*>(region.Get())) current->AddPerimeterObjects(heightMap);
}

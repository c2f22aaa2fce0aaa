/*
 * Builds a region's terrain from a seed and answers height, normal and segment queries on it.
 * Generate lays out a flat grid, GenerateHeights roughens it with a midpoint-displacement fractal
 * and shapes it into plateaus, and BuildCell turns corner samples into bicubic patches. Two
 * surfaces result: the vertex mesh, read for normals and for segments crossing a cell corner, and
 * the patches, read for heights elsewhere. Fractal and shaping draw from one generator, so the
 * order of the draws is part of the result.
 */
#include "korvan_shared/heightmap.h"

#include <cmath>
#include <new>

#include "shared_kernel/kernel.h"

namespace {

constexpr int kSampleCount = HEIGHTMAP::kVertices * HEIGHTMAP::kVertices;
constexpr int kCellCount = HEIGHTMAP::kCells * HEIGHTMAP::kCells;
constexpr float kBaseHeight = 1500.0f;
// 1/32767: scales a 15-bit draw (0 to 32767) to the range 0 to 1.
constexpr float kInv32767 = 3.0518509447574615e-05f;
constexpr float kThird = 0.33333334f;
constexpr float kNinth = 0.11111111f;
// Used in two units: as a length in world units for a segment's extent, and as a fraction of the
// segment when two crossings are compared.
constexpr double kCrossingEpsilon = 0.0001;

// The cubic Bezier basis; it is symmetric, so C = B · P · B serves both axes.
constexpr float kBezier[4][4] = {{-1, 3, -3, 1}, {3, -6, 3, 0}, {-3, 3, 0, 0}, {1, 0, 0, 0}};

int Clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

}  // namespace

// The map spans 32 cells of 75000 / 16 = 4687.5 units, from -75000 to +75000 on both axes. The
// patches are not cleared; resetting the vertices is what makes queries answer as outside.
void HEIGHTMAP::Init() {
  cellsX = kCells;
  cellsY = kCells;
  halfSize = 75000.0f;
  terrainHalfSize = 60000.0f;
  borderWidth = 4000.0f;
  innerHalfSize = terrainHalfSize - borderWidth;
  cellSize = halfSize / 16.0f;
  invCellSize = 1.0f / cellSize;
  originX = -16.0f * cellSize;
  originY = -16.0f * cellSize;
  baseHeight = 0.0f;
  random = RANDOM16();
  generated = 0;
  vertices.reset();
  samples.reset();
  cellMax.reset();
}

void HEIGHTMAP::Free() {
  vertices.reset();
  samples.reset();
  cellMax.reset();
}

bool HEIGHTMAP::Generate(uint32_t seed, int32_t x, int32_t y) {
  KERNEL_LOG("Generating Height Map from seed " << seed << " at (" << x << "," << y << ")");
  baseHeight = kBaseHeight;
  // The nothrow form gives null instead of throwing, which the check below relies on; the trailing
  // parentheses zero the elements.
  samples.reset(new (std::nothrow) HEIGHT_SAMPLE[kSampleCount]());
  vertices.reset(new (std::nothrow) HEIGHT_VERTEX[kSampleCount]());
  cellMax.reset(new (std::nothrow) float[kCellCount]());
  if (!samples || !vertices || !cellMax) {
    KERNEL_LOG("Error generating height map");
    // A map without its vertex array answers every query as if no terrain existed.
    vertices.reset();
    return false;
  }
  // Column 0 lies at -75000 and column 32 at -75000 + 32 × 4687.5 = +75000. Slopes and twist stay
  // 0 from here on, since GenerateHeights changes heights only.
  for (int r = 0; r < kVertices; ++r) {
    for (int c = 0; c < kVertices; ++c) {
      HEIGHT_VERTEX& vertex = vertices[r * kVertices + c];
      vertex.x = originX + static_cast<float>(c) * cellSize;
      vertex.y = originY + static_cast<float>(r) * cellSize;
      vertex.z = kBaseHeight;
      samples[r * kVertices + c] = HEIGHT_SAMPLE{kBaseHeight, 0.0f, 0.0f, 0.0f};
    }
  }
  generated = 1;
  GenerateHeights(seed);
  // Must come after every height is final: a patch reads the samples of all four corners,
  // including those of the next row and column.
  for (int r = 0; r < kCells; ++r)
    for (int c = 0; c < kCells; ++c) BuildCell(r, c);
  return true;
}

void HEIGHTMAP::GenerateHeights(uint32_t seed) {
  if (seed == 0) return;  // flat terrain
  Fill2DFractArray(kCells, seed + 97u, 9.9f, 0.32f);
  // Shaping runs over the first 32 × 32 entries of the 33-wide array: rows 0 to 30 and the first
  // vertex of row 31. The rest keep their raw values and their samples stay at the base height;
  // every client leaves them so.
  for (int k = 0; k < kCells * kCells; ++k) {
    // A reference into the mesh, so the assignments below overwrite the raw fractal value; d keeps
    // that value for the comparisons.
    float& z = vertices[k].z;
    const float d = z;
    if (0.4f < d && d < 1.9f) {
      // About one plateau vertex in 64 becomes a peak. The draw is made only for vertices in this
      // band, continuing the fractal's sequence, so changing a band limit shifts all later draws.
      // Index k - 1 is valid because vertex 0 is a fractal corner fixed at 0 and so misses this
      // band.
      if ((random.Next() & 0x3f) == 1) {
        z = 8500.0f;
        vertices[k - 1].z = 8500.0f;  // its sample keeps the height it already had
      } else {
        z = 7500.0f;
      }
    } else if (2.2f < d && d < 2.5f) {
      z = 8250.0009765625f;
    } else if (1.9f < d && d < 2.2f) {
      // Ramp above the plateau: d = 2.0 gives 1.6 × 5000 = 8000.
      z = (d + 1.1f - 1.5f) * 5000.0f;
    } else if (d > 2.5f) {
      z = (d + 1.1f - 1.65f) * 5000.0f;
    } else if (d < -1.1f) {
      z = 0.0f;
    } else {
      // Low ground rises from 0 at d = -1.1 through 5500 at d = 0 towards the 7500 plateau near d
      // = 0.4.
      z = (d + 1.1f) * 5000.0f;
    }
    samples[k].height = z;
  }
}

// Diamond-square fill of the vertex heights, corners included, so (size + 1) squared entries are
// written. Each pass halves the step s and shrinks the random offset by 2^-h; a larger h gives
// smoother ground.
void HEIGHTMAP::Fill2DFractArray(int size, uint32_t seed, float heightScale, float h) {
  // Repeated halving must reach 1 without a remainder, and the array holds at most 33 vertices a
  // side. A refused size leaves both heights and generator untouched.
  if (size < 2 || (size & (size - 1)) != 0 || size > kCells) {
    KERNEL_LOG("Error: fill2DFractArray: size %d is not a power of 2.\n");
    return;
  }
  random.Seed(seed);
  // For h = 0.32 the ratio is about 0.80, so a height scale of 9.9 starts the first pass at about
  // 7.93.
  const float ratio = std::pow(2.0f, -h);
  float scale = heightScale * ratio;
  Z(0, 0) = 0.0f;
  Z(0, size) = 0.0f;
  Z(size, 0) = 0.0f;
  Z(size, size) = 0.0f;

  for (int s = size / 2; s > 0; s /= 2) {
    // The steps 8, 4, 2 and 1 use half the scale. It is doubled back after the pass so that the
    // halving does not accumulate.
    if (s < 9) scale *= 0.5f;
    // Centres of the squares.
    for (int i = s; i < size; i += 2 * s) {
      for (int j = s; j < size; j += 2 * s) {
        const int32_t r = random.Next() & 0x7fff;
        float v = 0.5f - static_cast<float>(r) * kInv32767;
        // At size 32 this is the single centre point of the first pass. Its four corners are 0, so
        // folding the offset to positive keeps the middle of the raw map from sinking below them.
        if (s == 16 && v < 0.0f) v = -v;
        Z(i, j) = (Z(i - s, j - s) + Z(i + s, j - s) + Z(i - s, j + s) + Z(i + s, j + s)) * 0.25f + v * scale;
      }
    }
    // Edge midpoints (diamonds), the edges wrapping to the far side.
    bool line = true;
    // Alternate lines start at column s and at column 0, which picks exactly the points midway
    // between corners and centres already set.
    for (int i = 0; i < size; i += s, line = !line) {
      for (int j = line ? s : 0; j < size; j += 2 * s) {
        const int32_t r = random.Next() & 0x7fff;
        const float f = static_cast<float>(r) * kInv32767;
        Z(i, j) = AverageDiamond(i, j, s, size) + (0.5f - f) * scale;
        // The far edges are copies of the near ones. Smaller steps read them as neighbours, so
        // they must be filled before the next pass.
        if (i == 0) Z(size, j) = Z(0, j);
        if (j == 0) Z(i, size) = Z(i, 0);
      }
    }
    if (s < 9) scale *= 2.0f;
    scale *= ratio;
  }
}

// Averages the four neighbours at distance s, taking one that would fall before the first row or
// column from the opposite side. For (0, 16) with s = 16 and size 32, both row neighbours are the
// centre (16, 16). Point (0, 0) is a corner, not a midpoint, so the two edge cases do not meet.
float HEIGHTMAP::AverageDiamond(int i, int j, int s, int size) const {
  float sum;
  if (i == 0) {
    sum = Z(size - s, j) + Z(s, j) + Z(0, j - s) + Z(0, j + s);
  } else if (j == 0) {
    sum = Z(i, size - s) + Z(i - s, 0) + Z(i + s, 0) + Z(i, s);
  } else {
    sum = Z(i - s, j) + Z(i + s, j) + Z(i, j - s) + Z(i, j + s);
  }
  return sum * 0.25f;
}

void HEIGHTMAP::BuildCell(int r, int c) {
  const int k = r * kVertices + c;
  const int right = c == kCells - 1 ? k : k + 1;
  const int up = r == kCells - 1 ? k : k + 32;
  const int diagonal = (r == kCells - 1 || c == kCells - 1) ? k : k + 33;
  float highest = samples[k].height;
  for (int n : {right, up, diagonal})
    if (samples[n].height > highest) highest = samples[n].height;
  cellMax[r * kCells + c] = highest;

  // The furthest index, for the last cell, is 1054 + 34 = 1088, the last sample of the array.
  const HEIGHT_SAMPLE& s00 = samples[k];
  const HEIGHT_SAMPLE& s10 = samples[k + 1];
  const HEIGHT_SAMPLE& s01 = samples[k + kVertices];
  const HEIGHT_SAMPLE& s11 = samples[k + kVertices + 1];
  // Hermite data become Bezier control points: each inner point is its corner's height moved by a
  // third of the slope per cell, so height 1500 with slopeX 300 puts p[1][0] at 1600. Slopes are
  // subtracted where the point lies back from its corner, and the twist takes the product of the
  // two signs.
  float p[4][4];  // control net, a along x, b along y
  p[0][0] = s00.height;
  p[1][0] = s00.height + s00.slopeX * kThird;
  p[0][1] = s00.height + s00.slopeY * kThird;
  p[1][1] = s00.height + (s00.slopeX + s00.slopeY) * kThird + s00.twist * kNinth;
  p[3][0] = s10.height;
  p[2][0] = s10.height - s10.slopeX * kThird;
  p[3][1] = s10.height + s10.slopeY * kThird;
  p[2][1] = s10.height + (s10.slopeY - s10.slopeX) * kThird - s10.twist * kNinth;
  p[0][3] = s01.height;
  p[1][3] = s01.height + s01.slopeX * kThird;
  p[0][2] = s01.height - s01.slopeY * kThird;
  p[1][2] = s01.height + (s01.slopeX - s01.slopeY) * kThird - s01.twist * kNinth;
  p[3][3] = s11.height;
  p[2][3] = s11.height - s11.slopeX * kThird;
  p[3][2] = s11.height - s11.slopeY * kThird;
  p[2][2] = s11.height - (s11.slopeX + s11.slopeY) * kThird + s11.twist * kNinth;

  // B · P is finished into a separate array first, because the second product needs whole rows of
  // it.
  float bp[4][4];
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) {
      float sum = 0.0f;
      for (int n = 0; n < 4; ++n) sum += kBezier[a][n] * p[n][b];
      bp[a][b] = sum;
    }
  // Index a × 4 + b runs from the highest powers down: entry 0 multiplies u³v³ and entry 15 is the
  // constant. A flat cell at 1500 has 1500 in entry 15 and zeros elsewhere.
  float* coefficients = patches[r * kCells + c];
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) {
      float sum = 0.0f;
      for (int n = 0; n < 4; ++n) sum += bp[a][n] * kBezier[n][b];
      coefficients[a * 4 + b] = sum;
    }
}

bool HEIGHTMAP::Inside(double x, double y) const {
  // NaN coordinates fail every comparison and so count as outside.
  const float fy = static_cast<float>(y);
  // The vertex array stands for the existence of terrain and is tested first. Only y is narrowed
  // to float, so a y of 75000.001 rounds to the edge and counts as inside while the same x does
  // not; Locate's clamp absorbs the excess.
  return vertices && x >= -halfSize && x <= halfSize && fy >= -halfSize && fy <= halfSize;
}

// Callers test Inside first, since a NaN cannot be converted to an index. For x = 0 the column is
// 16 with offset 0.
void HEIGHTMAP::Locate(double x, double y, int* column, int* row, double* fx, double* fy) const {
  // A point on the far edge (x or y = +halfSize) computes to index 32, one past the last cell; it is
  // answered by the last cell at its far edge.
  *column = Clamp(static_cast<int>(std::floor((x - originX) * invCellSize)), 0, kCells - 1);
  *row = Clamp(static_cast<int>(std::floor((y - originY) * invCellSize)), 0, kCells - 1);
  *fx = x - (static_cast<double>(*column) * cellSize + originX);
  *fy = y - (static_cast<double>(*row) * cellSize + originY);
}

// Takes u and v as fractions of the cell, 0 to 1, and sums the powers in the order BuildCell
// stored them. Row and column must be 0 to 31.
double HEIGHTMAP::Evaluate(int row, int column, double u, double v) const {
  const float* c = patches[row * kCells + column];
  const double U[4] = {u * u * u, u * u, u, 1.0};
  const double V[4] = {v * v * v, v * v, v, 1.0};
  double height = 0.0;
  for (int a = 0; a < 4; ++a) {
    double inner = 0.0;
    for (int b = 0; b < 4; ++b) inner += c[a * 4 + b] * V[b];
    height += U[a] * inner;
  }
  return height;
}

double HEIGHTMAP::GetHeight(double x, double y) const {
  if (!Inside(x, y)) return kOutside;
  int column, row;
  double fx, fy;
  Locate(x, y, &column, &row, &fx, &fy);
  return Evaluate(row, column, fx * invCellSize, fy * invCellSize);
}

// Rows count southwards while y grows northwards, hence the opposite signs. Rows and columns 29 to
// 269 fall within ±60000, the limits included; row 28 gives y = 60500 and so -1.
double HEIGHTMAP::HeightAtSquare(int16_t row, int16_t column) const {
  const float x = static_cast<float>((column - 149) * 500);
  const float y = static_cast<float>((149 - row) * 500);
  if (x < -terrainHalfSize || x > terrainHalfSize || y < -terrainHalfSize || y > terrainHalfSize) return -1.0;
  return GetHeight(x, y);
}

VECTOR4D HEIGHTMAP::GetNormal(double x, double y) const {
  if (!Inside(x, y)) return VECTOR4D{0.0, 0.0, 1.0, 1.0};
  int column, row;
  double fx, fy;
  Locate(x, y, &column, &row, &fx, &fy);
  // Taken from the vertex mesh rather than the patches, so the result need not follow the curved
  // surface that GetHeight describes.
  const double z00 = Z(row, column);
  const double z10 = Z(row, column + 1);
  const double z01 = Z(row + 1, column);
  const double z11 = Z(row + 1, column + 1);
  const double d11 = z11 - z00;
  const double size = cellSize;
  const double diagonal = cellSize * 1.4142135f;
  VECTOR4D n;
  // The diagonal from the cell's own vertex to the opposite one splits it in two; a point exactly
  // on it takes the second branch.
  if (fy > fx) {
    const double d01 = z01 - z00;
    n = VECTOR4D{size * d11 - diagonal * d01, -diagonal * d01, size * diagonal, 1.0};
  } else {
    const double d10 = z10 - z00;
    n = VECTOR4D{-diagonal * d10, size * d11 - diagonal * d10, size * diagonal, 1.0};
  }
  // The z part is a positive product of lengths, so the root cannot be zero. The reciprocal is
  // rounded to float before it scales the parts.
  const double inverse = static_cast<float>(1.0 / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z));
  return VECTOR4D{n.x * inverse, n.y * inverse, n.z * inverse, 1.0};
}

// Walks the cells from start to end and compares segment and ground at each crossed cell boundary
// and at the end point. The first point below ground is interpolated with the point before it. A
// start outside the map gives no hit, and t is written only on a hit.
bool HEIGHTMAP::IntersectSegment(const float start[3], const float end[3], float* t) const {
  const double limit = 75000.0;
  const double sx = start[0], sy = start[1], sz = start[2];
  // Written as a negated test so that NaN coordinates are rejected too.
  if (!(sx >= -limit && sx <= limit && sy >= -limit && sy <= limit)) return false;
  if (!vertices || std::isnan(end[0]) || std::isnan(end[1]) || std::isnan(end[2])) return false;

  // Clip the end to the map square, first on x, then on y.
  double ex = end[0], ey = end[1], ez = end[2];
  // The start is inside, so an end beyond the bound cannot make the divisor zero. From x = 0 to x
  // = 150000, f is 0.5, and the other axis and z are cut to half their extent as well.
  auto clip = [&](double& main, double startMain, double& other, double startOther) {
    if (main <= limit && main >= -limit) return;
    const double bound = main > limit ? limit : -limit;
    const double f = (bound - startMain) / (main - startMain);
    other = startOther + f * (other - startOther);
    ez = sz + f * (ez - sz);
    main = bound;
  };
  // The second clip works on the values the first one shortened, and can only move x further
  // towards the start.
  clip(ex, sx, ey, sy);
  clip(ey, sy, ex, sx);

  auto cell_of = [&](double value, float origin) {
    return Clamp(static_cast<int>(std::floor((value - origin) * invCellSize)), 0, kCells - 1);
  };
  int column = cell_of(sx, originX), row = cell_of(sy, originY);
  const int endColumn = cell_of(ex, originX), endRow = cell_of(ey, originY);
  const int stepX = endColumn > column ? 1 : (endColumn < column ? -1 : 0);
  const int stepY = endRow > row ? 1 : (endRow < row ? -1 : 0);
  int crossX = std::abs(endColumn - column), crossY = std::abs(endRow - row);
  const double dx = ex - sx, dy = ey - sy, dz = ez - sz;
  // A negligible extent gets the inverse 0 instead of a huge or infinite one.
  const double invDx = std::fabs(dx) <= kCrossingEpsilon ? 0.0 : 1.0 / dx;
  const double invDy = std::fabs(dy) <= kCrossingEpsilon ? 0.0 : 1.0 / dy;

  bool havePrevious = false;
  double previousDiff = 0.0, previousX = sx, previousY = sy;
  // Each pass before the end uses up at least one crossing, so the loop ends after at most crossX
  // + crossY + 1 passes.
  for (;;) {
    double param, ground;
    const bool atEnd = crossX == 0 && crossY == 0;
    if (!atEnd) {
      const int boundaryX = stepX > 0 ? column + 1 : column;
      const int boundaryY = stepY > 0 ? row + 1 : row;
      const double tx = crossX > 0 ? (originX + boundaryX * static_cast<double>(cellSize) - sx) * invDx : 0.0;
      const double ty = crossY > 0 ? (originY + boundaryY * static_cast<double>(cellSize) - sy) * invDy : 0.0;
      bool takeX, takeY;
      if (crossX > 0 && crossY > 0) {
        // Crossings this close count as one through the corner, and both indices step together.
        if (std::fabs(tx - ty) < kCrossingEpsilon) {
          takeX = takeY = true;
        } else {
          takeX = tx < ty;
          takeY = !takeX;
        }
      } else {
        takeX = crossX > 0;
        takeY = !takeX;
      }
      param = takeX ? tx : ty;
      const double px = sx + param * dx, py = sy + param * dy;
      if (takeX && takeY) {
        ground = Z(boundaryY, boundaryX);  // through the cell corner
      } else if (takeX) {
        // Along the edge u = 0 of the cell east of the boundary.
        const double v = (py - (row * static_cast<double>(cellSize) + originY)) * invCellSize;
        // The boundary index is at most the larger of the start and end columns, so it names an
        // existing patch.
        ground = Evaluate(row, boundaryX, 0.0, v);
      } else {
        // Along the edge v = 0 of the cell north of the boundary.
        const double u = (px - (column * static_cast<double>(cellSize) + originX)) * invCellSize;
        ground = Evaluate(boundaryY, column, u, 0.0);
      }
      if (takeX) {
        column += stepX;
        --crossX;
      }
      if (takeY) {
        row += stepY;
        --crossY;
      }
    } else {
      param = 1.0;
      ground = GetHeight(ex, ey);
    }
    const double px = sx + param * dx, py = sy + param * dy;
    const double diff = (sz + param * dz) - ground;
    // Touching the ground exactly is not a hit.
    if (diff < 0.0) {
      // The height above ground at the point before; the first pass has none and measures the
      // start. With 30 above there and 10 below here, w is 30 / 40 = 0.75.
      const double p = havePrevious ? previousDiff : sz - GetHeight(sx, sy);
      // A start already below the ground is the hit itself (the ratio would be meaningless there,
      // or a division by zero).
      const double w = p > 0.0 ? p / (p - diff) : 0.0;
      double fraction;
      // The fraction refers to the end as given, not as clipped: a hit at x = 60000 on the way
      // from 0 to 150000 is 0.4.
      const double endX = end[0], endY = end[1];
      if (endX == sx && endY == sy) {
        // No horizontal extent: the fraction is measured along z.
        fraction = end[2] == start[2] ? 0.0 : w * dz / (end[2] - sz);
      } else if (dy * dy >= dx * dx) {
        // The longer horizontal axis is used, y on a tie, to keep the division away from a tiny
        // extent.
        const double hit = previousY + w * (py - previousY);
        fraction = endY == sy ? 0.0 : (hit - sy) / (endY - sy);
      } else {
        const double hit = previousX + w * (px - previousX);
        fraction = endX == sx ? 0.0 : (hit - sx) / (endX - sx);
      }
      if (t) *t = static_cast<float>(fraction);
      return true;
    }
    havePrevious = true;
    previousDiff = diff;
    previousX = px;
    previousY = py;
    // The end itself has been compared by now, so nothing remains to test.
    if (atEnd) return false;
  }
}

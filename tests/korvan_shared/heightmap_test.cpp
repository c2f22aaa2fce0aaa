#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "korvan_shared/heightmap.h"
#include "support/log_capture.h"

namespace {

constexpr double kCell = 4687.5;

// World position of vertex (row, column).
double VertexX(int column) { return -75000.0 + column * kCell; }
double VertexY(int row) { return -75000.0 + row * kCell; }

TEST(HeightMap, QueriesBeforeGenerationAnswerTheOutsideValues) {
  HEIGHTMAP map;
  EXPECT_FALSE(map.generated);
  EXPECT_FLOAT_EQ(map.GetHeight(0, 0), -666.6f);
  VECTOR4D n = map.GetNormal(0, 0);
  EXPECT_EQ(n.z, 1.0);
  float start[3] = {0, 0, 100}, end[3] = {10, 10, -100};
  float t = -1;
  EXPECT_FALSE(map.IntersectSegment(start, end, &t));
}

TEST(HeightMap, SeedZeroIsFlatAtBaseHeight) {
  test_support::LogCapture log;
  HEIGHTMAP map;
  ASSERT_TRUE(map.Generate(0, 12, -3));
  EXPECT_TRUE(log.Contains("Generating Height Map from seed 0 at (12,-3)"));
  EXPECT_EQ(map.baseHeight, 1500.0f);
  for (int r = 0; r <= 32; ++r)
    for (int c = 0; c <= 32; ++c) {
      EXPECT_EQ(map.Vertex(r, c).z, 1500.0f);
      EXPECT_EQ(map.Sample(r, c).height, 1500.0f);
    }
  for (double x : {-75000.0, -1234.5, 0.0, 33333.3, 75000.0})
    for (double y : {-75000.0, 17.0, 74999.9, 75000.0}) EXPECT_NEAR(map.GetHeight(x, y), 1500.0, 1e-6);
}

TEST(HeightMap, LayoutConstants) {
  HEIGHTMAP map;
  EXPECT_EQ(map.cellSize, 4687.5f);
  EXPECT_EQ(map.originX, -75000.0f);
  EXPECT_EQ(map.originY, -75000.0f);
  EXPECT_EQ(map.innerHalfSize, 56000.0f);
  ASSERT_TRUE(map.Generate(0, 0, 0));
  EXPECT_EQ(map.Vertex(0, 0).x, -75000.0f);
  EXPECT_EQ(map.Vertex(2, 5).x, static_cast<float>(VertexX(5)));
  EXPECT_EQ(map.Vertex(2, 5).y, static_cast<float>(VertexY(2)));
}

// An independent computation of the first fractal points from the generator's definition: the
// centre of the map is the first draw (made non-negative), the south and west edge midpoints the
// next two, the centre of the south-west quarter the fourth.
struct FirstPoints {
  float centre, south, west, southWestQuarter;
};

FirstPoints ReferenceFirstPoints(uint32_t terrainSeed) {
  uint32_t state = (terrainSeed + 97u) & 0xffffu;
  auto draw = [&state]() {
    state = (10621u * state + 1u) & 0xffffu;
    return static_cast<float>(state & 0x7fffu) * (1.0f / 32767.0f);
  };
  const float ratio = 0.8010698f;  // 2^-0.32
  const float scale16 = 9.9f * ratio;
  FirstPoints p{};
  p.centre = std::fabs(0.5f - draw()) * scale16;
  p.south = 0.5f * p.centre + (0.5f - draw()) * scale16;  // row 0, column 16
  p.west = 0.5f * p.centre + (0.5f - draw()) * scale16;   // row 16, column 0
  const float scale8 = scale16 * ratio * 0.5f;
  p.southWestQuarter = (p.west + p.south + p.centre) * 0.25f + (0.5f - draw()) * scale8;
  return p;
}

// The terrain height that a raw fractal value outside the random band (0.4, 1.9) becomes.
double ReferenceShape(float d) {
  if (d > 2.2f && d < 2.5f) return 8250.001;
  if (d > 1.9f && d < 2.2f) return (d + 1.1 - 1.5) * 5000;
  if (d > 2.5f) return (d + 1.1 - 1.65) * 5000;
  if (d < -1.1f) return 0.0;
  return (d + 1.1) * 5000;
}

void ExpectShaped(const HEIGHTMAP& map, int row, int column, float raw) {
  SCOPED_TRACE(testing::Message() << "vertex (" << row << ", " << column << ") raw " << raw);
  EXPECT_NEAR(map.GetHeight(VertexX(column), VertexY(row)), map.Sample(row, column).height, 0.01);
  const double height = map.Sample(row, column).height;
  EXPECT_EQ(map.Vertex(row, column).z, map.Sample(row, column).height);
  if (raw > 0.4f && raw < 1.9f) {
    EXPECT_TRUE(height == 7500.0 || height == 8500.0) << height;
  } else {
    EXPECT_NEAR(height, ReferenceShape(raw), 0.05);
  }
}

TEST(HeightMap, GeneratedPointsMatchAReferenceComputation) {
  for (uint32_t seed : {106u, 2601u * 106u, 424242u, 1000000u * 106u}) {
    SCOPED_TRACE(seed);
    HEIGHTMAP map;
    ASSERT_TRUE(map.Generate(seed, 0, 0));
    const FirstPoints p = ReferenceFirstPoints(seed);
    EXPECT_GE(p.centre, 0.0f);
    ExpectShaped(map, 16, 16, p.centre);
    ExpectShaped(map, 0, 16, p.south);
    ExpectShaped(map, 16, 0, p.west);
    ExpectShaped(map, 8, 8, p.southWestQuarter);
    // The edges wrapped during the fractal; the northern row is left unshaped, its samples at the
    // base height and its vertices at their raw values.
    EXPECT_NEAR(map.Vertex(32, 16).z, p.south, 1e-5);
    EXPECT_EQ(map.Sample(32, 16).height, 1500.0f);
    EXPECT_EQ(map.Vertex(32, 0).z, 0.0f);
    EXPECT_EQ(map.Vertex(16, 32).z, map.Vertex(16, 0).z);
  }
}

TEST(HeightMap, SameSeedGivesIdenticalTerrain) {
  HEIGHTMAP a, b;
  ASSERT_TRUE(a.Generate(53000, 1, 2));
  ASSERT_TRUE(b.Generate(53000, 3, 4));
  EXPECT_EQ(std::memcmp(a.vertices.get(), b.vertices.get(), sizeof(HEIGHT_VERTEX) * 33 * 33), 0);
  EXPECT_EQ(std::memcmp(a.samples.get(), b.samples.get(), sizeof(HEIGHT_SAMPLE) * 33 * 33), 0);
  EXPECT_EQ(std::memcmp(a.patches, b.patches, sizeof a.patches), 0);
  HEIGHTMAP c;
  ASSERT_TRUE(c.Generate(53106, 0, 0));
  EXPECT_NE(std::memcmp(a.samples.get(), c.samples.get(), sizeof(HEIGHT_SAMPLE) * 33 * 33), 0);
}

TEST(HeightMap, SurfacePassesThroughSamplesAndBlendsAlongEdges) {
  HEIGHTMAP map;
  ASSERT_TRUE(map.Generate(8480, 0, 0));
  int differingEdges = 0;
  for (int r = 0; r <= 32; ++r)
    for (int c = 0; c <= 32; ++c) {
      EXPECT_NEAR(map.GetHeight(VertexX(c), VertexY(r)), map.Sample(r, c).height, 0.02) << r << "," << c;
      if (c < 32) {
        const double h0 = map.Sample(r, c).height, h1 = map.Sample(r, c + 1).height;
        if (h0 != h1) ++differingEdges;
        // Halfway along an edge the 3t² − 2t³ blend gives the mean of its ends.
        EXPECT_NEAR(map.GetHeight(VertexX(c) + kCell / 2, VertexY(r)), (h0 + h1) / 2, 0.02);
        // A quarter of the way: weight 3/16 − 2/64 = 0.15625.
        EXPECT_NEAR(map.GetHeight(VertexX(c) + kCell / 4, VertexY(r)), h0 + (h1 - h0) * 0.15625, 0.02);
      }
    }
  EXPECT_GT(differingEdges, 100);
}

TEST(HeightMap, CellMaximumIsTheHighestCorner) {
  HEIGHTMAP map;
  ASSERT_TRUE(map.Generate(31337, 0, 0));
  for (int r = 0; r < 31; ++r)
    for (int c = 0; c < 31; ++c) {
      // The corners taken are k, k + 1, k + 32 and k + 33 of the 33-wide array.
      const int k = r * 33 + c;
      const float expected = std::max({map.samples[k].height, map.samples[k + 1].height, map.samples[k + 32].height,
                           map.samples[k + 33].height});
      EXPECT_EQ(map.cellMax[r * 32 + c], expected);
    }
  // The last column and row only look at their own corner.
  EXPECT_EQ(map.cellMax[31 * 32 + 31], map.Sample(31, 31).height);
}

TEST(HeightMap, OutsideTheMapAndTheFarEdge) {
  HEIGHTMAP map;
  ASSERT_TRUE(map.Generate(77777, 0, 0));
  EXPECT_FLOAT_EQ(map.GetHeight(75000.5, 0), -666.6f);
  EXPECT_FLOAT_EQ(map.GetHeight(0, -75001), -666.6f);
  EXPECT_FLOAT_EQ(map.GetHeight(NAN, 0), -666.6f);
  EXPECT_FLOAT_EQ(map.GetHeight(0, NAN), -666.6f);
  // The far edges are answered by the last cell at its far side: the edge samples themselves.
  for (int r = 0; r <= 32; ++r) {
    EXPECT_NEAR(map.GetHeight(75000.0, VertexY(r)), map.Sample(r, 32).height, 0.02);
    EXPECT_NEAR(map.GetHeight(VertexX(r), 75000.0), map.Sample(32, r).height, 0.02);
  }
  EXPECT_NEAR(map.GetHeight(75000.0, 75000.0), map.Sample(32, 32).height, 0.02);
  EXPECT_EQ(map.GetNormal(75000.0, 75000.0).w, 1.0);
  EXPECT_EQ(map.GetNormal(75000.5, 0).z, 1.0);
}

TEST(HeightMap, HeightAtSquare) {
  HEIGHTMAP map;
  ASSERT_TRUE(map.Generate(9000, 0, 0));
  EXPECT_EQ(map.HeightAtSquare(149, 28), -1.0);   // x = −60500
  EXPECT_EQ(map.HeightAtSquare(28, 149), -1.0);   // y = 60500
  EXPECT_DOUBLE_EQ(map.HeightAtSquare(149, 149), map.GetHeight(0, 0));
  EXPECT_DOUBLE_EQ(map.HeightAtSquare(29, 29), map.GetHeight(-60000, 60000));  // inclusive bound
  EXPECT_DOUBLE_EQ(map.HeightAtSquare(100, 200), map.GetHeight(25500, 24500));
}

TEST(HeightMap, NormalOfFlatAndSlopedCells) {
  HEIGHTMAP flat;
  ASSERT_TRUE(flat.Generate(0, 0, 0));
  VECTOR4D n = flat.GetNormal(1234, -5678);
  EXPECT_NEAR(n.x, 0.0, 1e-12);
  EXPECT_NEAR(n.y, 0.0, 1e-12);
  EXPECT_NEAR(n.z, 1.0, 1e-6);
  EXPECT_EQ(n.w, 1.0);

  HEIGHTMAP map;
  ASSERT_TRUE(map.Generate(424242, 0, 0));
  for (int r = 2; r < 30; r += 5)
    for (int c = 3; c < 30; c += 7) {
      const double z00 = map.Vertex(r, c).z, z10 = map.Vertex(r, c + 1).z;
      const double z01 = map.Vertex(r + 1, c).z, z11 = map.Vertex(r + 1, c + 1).z;
      const double L = kCell * 1.4142135;
      // Below the diagonal (fy <= fx) the normal uses the x edge; above it the y edge.
      VECTOR4D low = map.GetNormal(VertexX(c) + 3000, VertexY(r) + 1000);
      double ex = -L * (z10 - z00), ey = kCell * (z11 - z00) - L * (z10 - z00), ez = kCell * L;
      double len = std::sqrt(ex * ex + ey * ey + ez * ez);
      EXPECT_NEAR(low.x, ex / len, 1e-6);
      EXPECT_NEAR(low.y, ey / len, 1e-6);
      EXPECT_NEAR(low.z, ez / len, 1e-6);
      VECTOR4D high = map.GetNormal(VertexX(c) + 1000, VertexY(r) + 3000);
      ex = kCell * (z11 - z00) - L * (z01 - z00), ey = -L * (z01 - z00);
      len = std::sqrt(ex * ex + ey * ey + ez * ez);
      EXPECT_NEAR(high.x, ex / len, 1e-6);
      EXPECT_NEAR(high.y, ey / len, 1e-6);
      EXPECT_NEAR(high.z, ez / len, 1e-6);
    }
}

TEST(HeightMap, SegmentCrossingOneCellBoundaryOverFlatTerrain) {
  HEIGHTMAP map;
  ASSERT_TRUE(map.Generate(0, 0, 0));
  float start[3] = {-1000, 0, 5000}, end[3] = {1000, 0, -5000};
  float t = -1;
  ASSERT_TRUE(map.IntersectSegment(start, end, &t));
  EXPECT_NEAR(t, 0.35f, 1e-6);
}

TEST(HeightMap, SegmentCases) {
  HEIGHTMAP map;
  ASSERT_TRUE(map.Generate(0, 0, 0));
  float t = -1;
  {  // Entirely above the ground.
    float start[3] = {-20000, -30000, 3000}, end[3] = {20000, 40000, 1600};
    EXPECT_FALSE(map.IntersectSegment(start, end, &t));
  }
  {  // Within one cell: the only sample is the end; measured along the longer axis, y.
    float start[3] = {100, 100, 2500}, end[3] = {200, 500, 500};
    ASSERT_TRUE(map.IntersectSegment(start, end, &t));
    EXPECT_NEAR(t, 0.5f, 1e-6);
  }
  {  // Vertical: measured along z.
    float start[3] = {10, 10, 1600}, end[3] = {10, 10, 1400};
    ASSERT_TRUE(map.IntersectSegment(start, end, &t));
    EXPECT_NEAR(t, 0.5f, 1e-6);
  }
  {  // Through a cell corner (x = y = 0 at the same parameter).
    float start[3] = {-1000, -1000, 3500}, end[3] = {1000, 1000, -500};
    ASSERT_TRUE(map.IntersectSegment(start, end, &t));
    // At the corner (t = 0.5) the segment is at 1500, not below; the end is the first sample below.
    // p = 0 at the corner, so the hit is the corner itself.
    EXPECT_NEAR(t, 0.5f, 1e-6);
  }
  {  // Starting below the ground: the start is the hit.
    float start[3] = {-1000, 0, 1400}, end[3] = {1000, 0, 1400};
    ASSERT_TRUE(map.IntersectSegment(start, end, &t));
    EXPECT_EQ(t, 0.0f);
  }
  {  // The start outside the map.
    float start[3] = {-75001, 0, 3000}, end[3] = {0, 0, -100};
    EXPECT_FALSE(map.IntersectSegment(start, end, &t));
  }
  {  // The end beyond the map is clipped; t is still measured on the segment as passed.
    float start[3] = {70000, 0, 2500}, end[3] = {80000, 0, 300};
    ASSERT_TRUE(map.IntersectSegment(start, end, &t));
    // Clipped at x = 75000 (z = 1400); the segment meets 1500 at x = 70000 + 1000 / 0.22.
    EXPECT_NEAR(t, 0.4545454f, 1e-5);
  }
  {  // Many crossings, hit far along the segment.
    float start[3] = {-50000, -40000, 11500}, end[3] = {50000, 10000, -8500};
    ASSERT_TRUE(map.IntersectSegment(start, end, &t));
    EXPECT_NEAR(t, 0.5f, 1e-5);
  }
}

TEST(HeightMap, SegmentAgainstGeneratedTerrainHitsWhereTheGroundIs) {
  HEIGHTMAP map;
  ASSERT_TRUE(map.Generate(5300, 0, 0));
  // A steep segment ending below the ground: the hit lies on the segment near the surface.
  for (double x0 : {-40000.0, -12000.0, 3000.0, 25000.0}) {
    const double y0 = x0 / 2;
    float start[3] = {static_cast<float>(x0), static_cast<float>(y0), 30000};
    float end[3] = {static_cast<float>(x0 + 9000), static_cast<float>(y0 + 3000), -5000};
    float t = -1;
    ASSERT_TRUE(map.IntersectSegment(start, end, &t));
    ASSERT_GE(t, 0.0f);
    ASSERT_LE(t, 1.0f);
    const double x = start[0] + t * (end[0] - start[0]);
    const double y = start[1] + t * (end[1] - start[1]);
    const double z = start[2] + t * (end[2] - start[2]);
    // Linear interpolation between samples: within a few hundred units of the surface.
    EXPECT_NEAR(z, map.GetHeight(x, y), 600.0) << x0;
  }
}

TEST(HeightMap, FreeReleasesTheArrays) {
  HEIGHTMAP map;
  ASSERT_TRUE(map.Generate(106, 0, 0));
  map.Free();
  EXPECT_EQ(map.vertices, nullptr);
  EXPECT_FLOAT_EQ(map.GetHeight(0, 0), -666.6f);
  map.Free();
}

}  // namespace

namespace {

TEST(HeightMap, RareShapingAlsoRaisesThePreviousVertexButNotItsSample) {
  int raised = 0;
  for (uint32_t seed : {106u, 212u, 318u, 424u, 530u, 636u}) {
    HEIGHTMAP map;
    ASSERT_TRUE(map.Generate(seed, 0, 0));
    for (int k = 1; k < 1024; ++k) {
      if (map.vertices[k].z == map.samples[k].height) continue;
      // Only the vertex before an 8500 peak differs from its sample.
      EXPECT_EQ(map.vertices[k].z, 8500.0f) << seed << " " << k;
      EXPECT_EQ(map.vertices[k + 1].z, 8500.0f) << seed << " " << k;
      ++raised;
    }
  }
  EXPECT_GT(raised, 0);
}

}  // namespace

#include "korvan_shared/grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "korvan_shared/heightmap.h"
#include "support/log_capture.h"

namespace {

VECTOR4D P(double x, double y) { return VECTOR4D(x, y, 0, 1); }

// A footprint whose every cell holds `byte` in every orientation.
BUILDING_MASK Filled(uint8_t byte) {
  BUILDING_MASK mask;
  for (auto& cell : mask.cells) cell = byte;
  return mask;
}

int Index(int row, int column) { return row * 300 + column; }

TEST(Grid, PointToSquare) {
  struct Case {
    double x, y;
    GRID_SQUARE square;
  } cases[] = {
      {0, 0, {149, 149}},        {249.9, 0, {149, 149}}, {250, 0, {149, 150}},     {-250, 0, {149, 149}},
      {-250.5, 0, {149, 148}},   {0, 250, {149, 149}},   {0, 250.5, {148, 149}},   {0, -250, {150, 149}},
      {74999, -74999, {299, 299}}, {-74500, 74500, {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GRID::PointToSquare(P(c.x, c.y)), c.square) << c.x << "," << c.y;
  }
  EXPECT_EQ(GRID_SQUARE({149, 149}).ToWorld().x, 0);
  EXPECT_EQ(GRID_SQUARE({0, 299}).ToWorld().x, 75000);  // the last column straddles the edge
  EXPECT_EQ(GRID_SQUARE({0, 299}).ToWorld().y, 74500);

  test_support::LogCapture log;
  EXPECT_EQ(GRID::PointToSquare(P(75000, 0)), (GRID_SQUARE{255, 255}));
  EXPECT_TRUE(log.Contains("point is not on terrain"));
}

TEST(Grid, PointsOffTheGridActOnNoSquare) {
  GRID grid;
  test_support::LogCapture log;
  // Off the terrain, and within 250 units of the western or northern edge (row or column −1).
  for (const VECTOR4D& point : {P(75000, 0), P(0, -80000), P(-74900, 0), P(0, 74900)}) {
    grid.BlockSquareAt(point);
    EXPECT_FALSE(grid.IsOpenAt(point));
    BUILDING_MASK mask = Filled(0);
    EXPECT_FALSE(grid.FillGrid(mask, 0, point, true));
  }
  for (int k = 0; k < GRID::kCount; ++k) ASSERT_EQ(grid.data[k], 0) << k;
  EXPECT_TRUE(log.Contains("point is not on terrain"));
  EXPECT_TRUE(log.Contains("FillGrid failed!! the grid was not clear"));
}

TEST(Grid, AMaskRefusedOffTheGridLaterClearsNoSquare) {
  // A building stands on square (255, 255) and another near the northern edge; a footprint whose
  // placement was refused for a point off the grid must not take their marks away when it is
  // removed later.
  GRID grid;
  BUILDING_MASK standing = Filled(0x63), edge = Filled(0x63);
  ASSERT_TRUE(grid.FillGrid(standing, 0, GRID_SQUARE{255, 255}.ToWorld(), false));
  ASSERT_TRUE(grid.FillGrid(edge, 0, GRID_SQUARE{5, 150}.ToWorld(), false));
  const std::vector<uint8_t> before(grid.data, grid.data + GRID::kCount);
  for (const VECTOR4D& point : {P(75000, 0), P(0, 80000), P(0, 74900)}) {
    BUILDING_MASK refused = Filled(0x63);
    test_support::LogCapture log;
    EXPECT_FALSE(grid.FillGrid(refused, 0, point, false));
    EXPECT_FALSE(grid.ClearMask(refused));
    EXPECT_TRUE(log.Contains("ack! grid does not contain mask data"));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), grid.data)) << point.x << "," << point.y;
  }
}

TEST(Grid, GetSquareOutOfRangeAnswersTheLastSquare) {
  GRID grid;
  grid.data[GRID::kCount - 1] = 0x42;
  grid.data[Index(1, 0)] = 0x07;
  test_support::LogCapture log;
  EXPECT_EQ(grid.GetSquare(300, 0), 0x42);
  EXPECT_EQ(grid.GetSquare(-1, 5), 0x42);
  EXPECT_TRUE(log.Contains("GRID::error, grid index out of range!!!!!"));
  EXPECT_EQ(grid.GetSquare(0, 300), 0x07);  // the index is what counts
}

TEST(Grid, BlockSquareAtTakesAllFourEdges) {
  GRID grid;
  const VECTOR4D point = GRID_SQUARE{10, 20}.ToWorld();
  grid.BlockSquareAt(point);
  EXPECT_EQ(grid.data[Index(10, 20)], 0x03);
  EXPECT_EQ(grid.data[Index(10, 19)], SQUARE_RIGHT_BLOCKED);
  EXPECT_EQ(grid.data[Index(11, 20)], SQUARE_TOP_BLOCKED);
  EXPECT_FALSE(grid.IsOpenAt(point));
  EXPECT_FALSE(grid.IsOpenAt(GRID_SQUARE{10, 19}.ToWorld()));
  EXPECT_TRUE(grid.IsOpenAt(GRID_SQUARE{10, 21}.ToWorld()));
  // The neighbour's shared edges count a second taker.
  grid.BlockSquareAt(GRID_SQUARE{10, 21}.ToWorld());
  EXPECT_EQ(grid.data[Index(10, 20)], 0x03 | SQUARE_RIGHT_DOUBLE);
  // Edge squares have no neighbour to the left or below.
  grid.BlockSquareAt(P(-74500, -74900));
  EXPECT_EQ(grid.data[Index(299, 0)], 0x03);
}

TEST(Grid, FootprintsShareEdgesAndClearIndependently) {
  GRID grid;
  BUILDING_MASK first = Filled(0x63), second = Filled(0x03);
  ASSERT_TRUE(grid.FillGrid(first, 0, GRID_SQUARE{100, 100}.ToWorld(), false));
  EXPECT_EQ(first.row, 100);
  EXPECT_EQ(first.column, 100);
  EXPECT_EQ(grid.data[Index(100, 100)], 0x63);
  // Ten squares to the east: the two overlap in column 105.
  ASSERT_TRUE(grid.CanPlaceMask([&] {
    BUILDING_MASK m = second;
    m.row = 100;
    m.column = 110;
    return m;
  }(), false));
  ASSERT_TRUE(grid.FillGrid(second, 0, GRID_SQUARE{100, 110}.ToWorld(), false));
  EXPECT_EQ(grid.data[Index(100, 105)], 0x63 | SQUARE_TOP_DOUBLE | SQUARE_RIGHT_DOUBLE);
  EXPECT_EQ(grid.data[Index(100, 106)], 0x03);

  // Removing the first leaves the second's single bits; the first's impassable bits go.
  EXPECT_TRUE(grid.ClearMask(first));
  EXPECT_EQ(grid.data[Index(100, 105)], 0x03);
  EXPECT_EQ(grid.data[Index(100, 100)], 0x00);
  EXPECT_TRUE(grid.ClearMask(second));
  for (int k = 0; k < GRID::kCount; ++k) ASSERT_EQ(grid.data[k], 0) << k;

  // The other order of removal leaves the first.
  ASSERT_TRUE(grid.FillGrid(first, 0, GRID_SQUARE{100, 100}.ToWorld(), false));
  ASSERT_TRUE(grid.FillGrid(second, 0, GRID_SQUARE{100, 110}.ToWorld(), false));
  EXPECT_TRUE(grid.ClearMask(second));
  EXPECT_EQ(grid.data[Index(100, 105)], 0x63);
}

// The built buildings' footprint: the centre square closed on its four edges (its own top and
// right, the right edge of the square west of it, the top of the square south of it). A hall
// standing at (1500, -700) holds square (150, 152); a proxy put at (1000, -500) stands on square
// (150, 151), beside it: the two share an edge, not a square, and the proxy fits. On the hall's
// own square (its centre (1500, -500)) it does not.
TEST(Grid, AFootprintBesideAStandingOneFitsAndOnItDoesNot) {
  auto one_square = [] {
    BUILDING_MASK mask;
    for (int q = 0; q < 4; ++q) {
      mask.cells[(5 * 11 + 5) * 4 + q] = 3;
      mask.cells[(5 * 11 + 4) * 4 + q] = 2;
      mask.cells[(6 * 11 + 5) * 4 + q] = 1;
    }
    return mask;
  };
  GRID grid;
  BUILDING_MASK hall = one_square();
  ASSERT_TRUE(grid.FillGrid(hall, 0, P(1500, -700), false));
  EXPECT_EQ(hall.row, 150);
  EXPECT_EQ(hall.column, 152);
  struct Case {
    double x, y;
    int row, column;
    bool fits;
  } cases[] = {{1000, -500, 150, 151, true}, {1500, -500, 150, 152, false}, {1500, -800, 151, 152, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    BUILDING_MASK proxy = one_square();
    const GRID_SQUARE square = GRID::PointToSquare(P(c.x, c.y));
    EXPECT_EQ(square.row, c.row);
    EXPECT_EQ(square.column, c.column);
    proxy.row = square.row;
    proxy.column = square.column;
    EXPECT_EQ(grid.CanPlaceMask(proxy, false), c.fits);
  }
}

TEST(Grid, TheSameFootprintTwiceIsRefused) {
  GRID grid;
  BUILDING_MASK a = Filled(0x03), b = Filled(0x03);
  ASSERT_TRUE(grid.FillGrid(a, 0, GRID_SQUARE{50, 50}.ToWorld(), false));
  test_support::LogCapture log;
  EXPECT_FALSE(grid.FillGrid(b, 0, GRID_SQUARE{50, 50}.ToWorld(), false));
  EXPECT_TRUE(log.Contains("FillGrid failed!! the grid was not clear"));
  EXPECT_EQ(grid.data[Index(50, 50)], 0x03);  // nothing marked a second time
  // A footprint reaching row −1 or column 300 does not fit, even with zero outer cells.
  BUILDING_MASK empty = Filled(0);
  EXPECT_FALSE(grid.FillGrid(empty, 0, GRID_SQUARE{4, 150}.ToWorld(), false));
  EXPECT_FALSE(grid.FillGrid(empty, 0, GRID_SQUARE{150, 295}.ToWorld(), false));
  EXPECT_TRUE(grid.FillGrid(empty, 0, GRID_SQUARE{5, 294}.ToWorld(), false));
}

TEST(Grid, FootprintPastTheLastRowIsRefusedWithoutReadingBeyondTheGrid) {
  // The last row taken on every edge: the check of an enclosed square in the mask's row 9 would
  // look at the square below it, a row beyond the grid, before row 10 is found to be outside.
  GRID grid;
  for (int c = 0; c < 300; ++c) grid.data[Index(299, c)] = 0x03;
  BUILDING_MASK mask = Filled(0x03);
  mask.row = 295;
  mask.column = 150;
  EXPECT_FALSE(grid.CanPlaceMask(mask, false));
  EXPECT_FALSE(grid.FillGrid(mask, 0, GRID_SQUARE{295, 150}.ToWorld(), true));
  EXPECT_EQ(grid.data[Index(298, 150)], 0);
}

TEST(Grid, ReservedSquares) {
  GRID grid;
  grid.SetReserved(60, 60);
  BUILDING_MASK mask;
  mask.cells[(5 * 11 + 5) * 4 + 2] = 0x03;  // the centre cell, orientation 2 only
  EXPECT_FALSE(grid.FillGrid(mask, 2, GRID_SQUARE{60, 60}.ToWorld(), false));
  EXPECT_TRUE(grid.FillGrid(mask, 0, GRID_SQUARE{60, 60}.ToWorld(), false));  // orientation 0 is empty
  EXPECT_TRUE(grid.FillGrid(mask, 2, GRID_SQUARE{60, 60}.ToWorld(), true));
  EXPECT_EQ(grid.data[Index(60, 60)], SQUARE_RESERVED | 0x03);
  grid.Clear();
  grid.SetReserved(60, 60);
  mask.cells[(5 * 11 + 5) * 4 + 2] = 0x01;
  EXPECT_TRUE(grid.FillGrid(mask, 2, GRID_SQUARE{60, 60}.ToWorld(), false));
  EXPECT_EQ(grid.data[Index(60, 60)], SQUARE_RESERVED | SQUARE_TOP_BLOCKED);
  // Out-of-range squares are refused.
  test_support::LogCapture log;
  grid.SetReserved(300, 0);
  grid.SetReserved(-1, 299);
  EXPECT_TRUE(log.Contains("GRID::error, grid index out of range!!!!!"));
}

TEST(Grid, ClearingAMaskThatWasNotPlacedReportsEachEdge) {
  GRID grid;
  BUILDING_MASK mask;
  mask.cells[(0 * 11 + 0) * 4] = 0x03;
  mask.cells[(0 * 11 + 1) * 4] = 0x01;
  mask.row = 20;
  mask.column = 30;
  test_support::LogCapture log;
  EXPECT_FALSE(grid.ClearMask(mask));
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("ack! grid does not contain mask data 3.  row:0 col:0 data:0 index: 4525"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[2].find("ack! grid does not contain mask data 1.  row:0 col:1 data:0 index: 4526"),
            std::string::npos)
      << lines[2];
  // A mask never placed at all lies partly off the grid: reported, nothing written.
  BUILDING_MASK fresh = Filled(0x03);
  EXPECT_FALSE(grid.ClearMask(fresh));
}

TEST(Grid, MaskReadAndPrint) {
  std::vector<uint8_t> header = {0, 0, 1, 0xec};  // 492
  for (float f : {12.5f, -250.0f}) {
    const uint32_t v = std::bit_cast<uint32_t>(f);
    for (int s = 24; s >= 0; s -= 8) header.push_back(uint8_t(v >> s));
  }
  for (int k = 0; k < 484; ++k) header.push_back(uint8_t(k % 7));
  BUILDING_MASK mask;
  const VECTOR4D offset = mask.Read(header.data(), header.size());
  EXPECT_EQ(offset.x, 12.5);
  EXPECT_EQ(offset.y, -250.0);
  EXPECT_EQ(offset.w, 1);
  EXPECT_EQ(mask.cells[483], 483 % 7);

  KERNEL_DEBUG_STREAM text;
  mask.Print(text);
  EXPECT_EQ(text.text.rfind("BUILDING MASK: 0 4 1 5 ", 0), 0u) << text.text.substr(0, 40);
  EXPECT_EQ(text.text.size(), std::string("BUILDING MASK: ").size() + 4 * (11 * (11 * 2 + 1) + 1));

  test_support::LogCapture log;
  BUILDING_MASK short_mask;
  short_mask.Read(header.data(), header.size() - 1);
  EXPECT_TRUE(log.Contains("SYSTEM FAILED: ERROR reading building mask data from file"));
  EXPECT_EQ(short_mask.cells[0], 0);
}

}  // namespace

namespace {

// The squares expected from a predicate saying which squares close themselves: a closed square
// takes its own edges and closes them to rovers, and so the top edge of the square below and the
// right edge of the square to its left.
template <typename Closed>
std::vector<uint8_t> Expected(Closed closed) {
  std::vector<uint8_t> out(GRID::kCount, 0);
  for (int r = 0; r < 300; ++r) {
    for (int c = 0; c < 300; ++c) {
      uint8_t v = closed(r, c) ? 0x63 : 0;
      if (r > 0 && closed(r - 1, c)) v |= 0x21;
      if (c < 299 && closed(r, c + 1)) v |= 0x42;
      out[Index(r, c)] = v;
    }
  }
  return out;
}

int Differences(const GRID& grid, const std::vector<uint8_t>& expected) {
  int n = 0;
  for (int k = 0; k < GRID::kCount; ++k) n += grid.data[k] != expected[k];
  return n;
}

TEST(GridTerrain, FlatTerrainClosesTheBandBeyondTheUsableTerrain) {
  HEIGHTMAP map;
  ASSERT_TRUE(map.Generate(0, 0, 0));
  GRID grid;
  grid.BuildFromTerrain(&map, KV_REFERENCE());
  // Square centres lie at (column − 149) × 500 and (149 − row) × 500.
  const auto beyond = [](int r, int c) { return std::abs(c - 149) * 500 > 60000 || std::abs(149 - r) * 500 > 60000; };
  EXPECT_EQ(Differences(grid, Expected(beyond)), 0);
  EXPECT_EQ(grid.data[Index(149, 149)], 0);
  EXPECT_EQ(grid.data[Index(0, 0)], 0x63);
  EXPECT_EQ(grid.data[Index(149, 28)], 0x63);
  EXPECT_EQ(grid.data[Index(149, 29)], 0x00);
  EXPECT_EQ(grid.data[Index(149, 269)], 0x42);  // its right neighbour is in the band

  // Building again only adds bits: the grid stays the same.
  grid.BuildFromTerrain(&map, KV_REFERENCE());
  EXPECT_EQ(Differences(grid, Expected(beyond)), 0);
}

TEST(GridTerrain, HighFlatTerrainAlsoClosesTheSquaresNextToTheBand) {
  HEIGHTMAP map;
  ASSERT_TRUE(map.Generate(0, 0, 0));
  // Raise the flat terrain to 1600: each flat patch is its constant coefficient.
  for (auto& patch : map.patches) patch[15] += 100.0f;
  ASSERT_NEAR(map.GetHeight(1234, -5678), 1600.0, 1e-3);
  GRID grid;
  grid.BuildFromTerrain(&map, KV_REFERENCE());
  // 1601 above the band's −1 exceeds the edge limit (about 1570.8) but not the diagonal one.
  const auto closed = [](int r, int c) { return std::abs(c - 149) >= 120 || std::abs(r - 149) >= 120; };
  EXPECT_EQ(Differences(grid, Expected(closed)), 0);
}

TEST(GridTerrain, GeneratedTerrainClosesSteepSquares) {
  HEIGHTMAP map;
  ASSERT_TRUE(map.Generate(2601 * 106, 1, 1));
  GRID grid;
  grid.BuildFromTerrain(&map, KV_REFERENCE());
  const double edgeLimit = 500 * 3.14159265358979;  // height step allowed to an edge neighbour
  const double diagonalLimit = edgeLimit * std::sqrt(2.0);
  const auto height = [&](int r, int c) { return float(map.HeightAtSquare(int16_t(r), int16_t(c))); };
  int steep = 0;
  const auto closed = [&](int r, int c) {
    const double h = height(r, c);
    if (h < 0) return true;
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dc = -1; dc <= 1; ++dc) {
        if (dr == 0 && dc == 0) continue;
        const double limit = (dr != 0 && dc != 0) ? diagonalLimit : edgeLimit;
        if (std::fabs(h - height(r + dr, c + dc)) > limit + 1e-3) return true;
      }
    }
    return false;
  };
  const auto expected = Expected(closed);
  EXPECT_EQ(Differences(grid, expected), 0);
  for (int r = 30; r < 270; ++r)
    for (int c = 30; c < 270; ++c) steep += (grid.data[Index(r, c)] & 0x03) == 0x03 && (grid.data[Index(r, c)] & 0x60) == 0x60;
  EXPECT_GT(steep, 0);  // the terrain is steep somewhere inside the band
}

}  // namespace

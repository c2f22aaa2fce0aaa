/*
 * Checks the arithmetic that packs a map position into one region number and takes it apart again.
 * The map has 40 by 10 sectors, each of 5 by 5 blocks, each of 10 by 10 cells; pairs are column
 * first, and everything counts from 1. A number is 2600 + (sector - 1) × 2500 + (block - 1) × 100
 * + cell. The last test prices teleports between such numbers.
 */
#include "korvan_shared/region_number.h"

#include <gtest/gtest.h>

#include "korvan_shared/region.h"

namespace {

struct LocationCase {
  int32_t location;
  int32_t sector;
  REGION_PAIR sectorPair, blockPair, cellPair;
};

TEST(RegionNumber, PositionsOfListedLocations) {
  // Traced for 109987: sector (3, 2) is 40 + 3 = 43, block (4, 5) is 20 + 4 = 24, cell (7, 9) is
  // 80 + 7 = 87, and 2600 + 105000 + 2300 + 87 gives the number.
  const LocationCase cases[] = {
      {2601, 1, {1, 1}, {1, 1}, {1, 1}},
      {1002600, 400, {40, 10}, {5, 5}, {10, 10}},
      {5100, 1, {1, 1}, {5, 5}, {10, 10}},
      {5101, 2, {2, 1}, {1, 1}, {1, 1}},
      {109987, 43, {3, 2}, {4, 5}, {7, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(RegionSector(c.location), c.sector);
    EXPECT_EQ(RegionSectorPosition(c.location), c.sectorPair);
    EXPECT_EQ(RegionBlockPosition(c.location), c.blockPair);
    EXPECT_EQ(RegionCellPosition(c.location), c.cellPair);
    EXPECT_EQ(RegionBlock(c.location), BlockIndex(c.blockPair));
    EXPECT_EQ(MakeRegionNumber(c.sectorPair, c.blockPair, c.cellPair), c.location);
  }
}

TEST(RegionNumber, SectorIndexAtTheEdgesOfTheMap) {
  EXPECT_EQ(RegionSector(2600), 1);  // quotient 0
  EXPECT_EQ(RegionSector(50), 400);  // below 101 wraps around
  EXPECT_EQ(RegionSector(5100), 1);
  EXPECT_EQ(RegionBlock(5100), 25);
}

TEST(RegionNumber, MakeFromPairsAndIndicesAgree) {
  EXPECT_EQ(MakeRegionNumber({3, 2}, {4, 5}, {7, 9}), 109987);
  EXPECT_EQ(SectorIndex({40, 10}), 400);
  EXPECT_EQ(BlockIndex({5, 5}), 25);
  // Every valid triple round-trips through the position functions.
  for (int sr = 1; sr <= 10; sr += 3) {
    // The strides sample each range and land on both its ends, such as columns 1, 14, 27 and 40.
    for (int sc = 1; sc <= 40; sc += 13) {
      for (int b = 1; b <= 25; b += 6) {
        for (int c = 1; c <= 100; c += 11) {
          const REGION_PAIR sector{sc, sr};
          const REGION_PAIR block{(b - 1) % 5 + 1, (b - 1) / 5 + 1};
          const REGION_PAIR cell{(c - 1) % 10 + 1, (c - 1) / 10 + 1};
          const int32_t n = MakeRegionNumber(sector, block, cell);
          ASSERT_EQ(n, MakeRegionNumberFromIndices(SectorIndex(sector), BlockIndex(block), c));
          ASSERT_EQ(RegionSectorPosition(n), sector) << n;
          ASSERT_EQ(RegionBlockPosition(n), block) << n;
          ASSERT_EQ(RegionCellPosition(n), cell) << n;
        }
      }
    }
  }
}

TEST(RegionNumber, DistanceTo) {
  // Teleport cost from the region's own location.
  struct Case {
    uint32_t from;
    int32_t to, cost, expected;
  } cases[] = {
      {2601, 2601, 7, 0},          {109987, 109987, 7, 0},
      {2601, 5101, 7, 5 * 7},      // next sector east: Y = 50
      {2601, 1002600, 7, 6 * 7},   // capped at six steps
      {2601, 2611, 3, 0},          // the next row of cells: X = 1, below one step
      {2601, 2701, 3, 3},          // the next block: Y = 10, one step
  };
  for (const Case& c : cases) {
    KV_REGION region;
    region.location = c.from;
    // The cost is charged per full step of ten, six at most. The second argument stays 12345 while
    // the results follow region.location.
    EXPECT_EQ(region.DistanceTo(c.to, 12345, c.cost), c.expected) << c.from << " -> " << c.to;
  }
}

}  // namespace

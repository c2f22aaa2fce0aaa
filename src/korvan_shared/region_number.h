#pragma once
// Location numbers of the world map: 400 sectors (40 columns by 10 rows), each of 25 blocks
// (5 by 5), each of 100 regions (10 by 10). Locations run from 2601 to 1,002,600. Columns and rows
// count from 1.
#include <cstdint>

struct REGION_PAIR {
  int32_t column;
  int32_t row;
  friend bool operator==(const REGION_PAIR&, const REGION_PAIR&) = default;
};

// The first and last location of the map.
constexpr uint32_t kFirstLocation = 2601, kLastLocation = 1002600;

int32_t SectorIndex(REGION_PAIR sector);
int32_t BlockIndex(REGION_PAIR block);
int32_t MakeRegionNumber(REGION_PAIR sector, REGION_PAIR block, REGION_PAIR cell);
int32_t MakeRegionNumberFromIndices(int32_t sector, int32_t block, int32_t cell);

// Sector index 1..400 of a location; numbers below the map wrap around to 400.
int32_t RegionSector(int32_t location);
// Block index 1..25 of a location within its sector.
int32_t RegionBlock(int32_t location);
REGION_PAIR RegionSectorPosition(int32_t location);
REGION_PAIR RegionBlockPosition(int32_t location);
REGION_PAIR RegionCellPosition(int32_t location);

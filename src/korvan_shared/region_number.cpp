/*
 * Converts between map positions and location numbers by stateless arithmetic, where the way back
 * finds the sector first, then the block from what the sector leaves and the cell from what both
 * leave, and Fold splits each index into column and row.
 */
#include "korvan_shared/region_number.h"

namespace {

// The folding rules of the three position functions: an index that is a whole multiple of the
// row width lies in the last column of the row before.
REGION_PAIR Fold(uint32_t index, uint32_t width) {
  // With width 40, index 40 gives {40, 1} and 41 gives {1, 2}; without this branch 40 would become
  // column 0 of row 2.
  if (index % width == 0) {
    return {static_cast<int32_t>(width), static_cast<int32_t>(index / width)};
  }
  return {static_cast<int32_t>(index % width), static_cast<int32_t>(index / width + 1)};
}

}  // namespace

int32_t SectorIndex(REGION_PAIR sector) { return sector.column + 40 * sector.row - 40; }

int32_t BlockIndex(REGION_PAIR block) { return block.column + 5 * block.row - 5; }

int32_t MakeRegionNumber(REGION_PAIR sector, REGION_PAIR block, REGION_PAIR cell) {
  // The constant gathers the offsets 10, 500 and 100000 that come from counting from 1, so all
  // ones give 2601.
  return cell.column + 10 * cell.row + 100 * block.column + 500 * block.row + 2500 * sector.column +
         100000 * sector.row - 100510;
}

int32_t MakeRegionNumberFromIndices(int32_t sector, int32_t block, int32_t cell) {
  return cell + 100 * block + 2500 * sector;
}

int32_t RegionSector(int32_t location) {
  // Location 5100 gives 4999 / 2500 = 1 and 5101 gives 2. Below 101 the unsigned difference wraps
  // to a huge value, hence 400; 101 to 2600 give 0, raised to 1.
  const uint32_t q = (static_cast<uint32_t>(location) - 101u) / 2500u;
  if (q > 400u) return 400;
  if (q == 0u) return 1;
  return static_cast<int32_t>(q);
}

int32_t RegionBlock(int32_t location) {
  const uint32_t s = static_cast<uint32_t>(RegionSector(location));
  return static_cast<int32_t>((static_cast<uint32_t>(location) - 2500u * s - 1u) / 100u);
}

REGION_PAIR RegionSectorPosition(int32_t location) {
  return Fold(static_cast<uint32_t>(RegionSector(location)), 40);
}

REGION_PAIR RegionBlockPosition(int32_t location) {
  return Fold(static_cast<uint32_t>(RegionBlock(location)), 5);
}

REGION_PAIR RegionCellPosition(int32_t location) {
  const uint32_t s = static_cast<uint32_t>(RegionSector(location));
  const uint32_t k = static_cast<uint32_t>(RegionBlock(location));
  // Location 2701 has sector 1 and block 2, so its cell index is 2701 - 100 * 27 = 1.
  const uint32_t c = static_cast<uint32_t>(location) - 100u * (k + 25u * s);
  return Fold(c, 10);
}

// The terrain actor reads its tile textures and tile records from property sets that the game's
// scripts define: any values load a terrain or are refused. The input's first byte is the region
// number; its lines are, in order, the values of "terrain_textures" (num_tile_sets,
// terrain_number, num_tiles, texture_dir_base_name, texture_base_name) and then five values for
// each of "terrain_tile1" to "terrain_tile3" (top_left, top_right, bottom_right, bottom_left,
// tile_edges). The ground is the flat one of seed 0; textures are named, never read.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ge_engine.h"
#include "input_lines.h"
#include "korvan_scene/terrain.h"
#include "korvan_shared/property_set.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  geInitialize(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::vector<std::string> lines = InputLines(data + 1, size - 1);
  static const char* const kTextureKeys[5] = {"num_tile_sets", "terrain_number", "num_tiles", "texture_dir_base_name",
                                              "texture_base_name"};
  static const char* const kTileKeys[5] = {"top_left", "top_right", "bottom_right", "bottom_left", "tile_edges"};
  static const char* const kTileSets[3] = {"terrain_tile1", "terrain_tile2", "terrain_tile3"};
  size_t next = 0;
  auto value = [&]() { return next < lines.size() ? lines[next++] : std::string(); };
  PROPERTY_SET* textures = FindOrCreatePropertySet("terrain_textures");
  for (const char* key : kTextureKeys) textures->Set(key, value().c_str());
  for (const char* name : kTileSets) {
    PROPERTY_SET* tile = FindOrCreatePropertySet(name);
    for (const char* key : kTileKeys) tile->Set(key, value().c_str());
  }
  TERRAIN terrain;
  terrain.Load(0, data[0], 0, 0);
  return 0;
}

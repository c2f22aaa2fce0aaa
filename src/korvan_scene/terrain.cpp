#include "korvan_scene/terrain.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_material.h"
#include "engine/ge_math.h"
#include "engine/ge_mesh.h"
#include "engine/ge_object.h"
#include "engine/ge_renderer.h"
#include "engine/ge_terrain.h"
#include "engine/ge_texture_table.h"
#include "engine/ut_alloc.h"
#include "korvan_scene/display.h"
#include "korvan_scene/property_set.h"
#include "korvan_scene/scene.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr int32_t kMinLevel = 3;
constexpr int32_t kMaxLevel = 8;
constexpr int32_t kFullTextureSize = 128;
constexpr uint32_t kTerrainPulsePeriod = 2000;  // milliseconds

// A white, opaque material record with the given factors.
geMaterialDescriptor WhiteMaterial(float ambient, float diffuse, float third) {
  geMaterialDescriptor d{};
  d.color[0] = d.color[1] = d.color[2] = 1.0f;
  d.ambient = ambient;
  d.diffuse = diffuse;
  d.third = third;
  d.alpha = 1.0f;
  return d;
}

// The tile materials the engine terrain holds, destroyed with it.
void DestroyTileMaterials(geTerrain* terrain) {
  int32_t count = 0;
  if (geGetTerrainNumTiles(terrain, &count) != kGeNoError || count <= 0) return;
  std::vector<geTerrainTile> tiles(static_cast<size_t>(count));
  if (geGetTerrainTiles(terrain, tiles.data()) != kGeNoError) return;
  for (const geTerrainTile& tile : tiles) {
    if (!tile.material) continue;
    if (tile.material->texture) DISPLAY::RemoveTextureFromRenderers(tile.material->texture);
    geDestroyMaterial(tile.material);
  }
}

// Where a region's tile textures come from, read from the "terrain_textures" set.
struct TILE_SOURCE {
  int32_t set;         // the texture set's number
  int32_t count;       // tiles in the set
  const char* folder;  // the texture folder's stem
  const char* stem;    // the texture file's stem
};

TILE_SOURCE ReadTileSource(PROPERTY_SET* textures, uint32_t region_number) {
  PROPERTY_ACCESS access(textures);
  const int32_t sets = access.GetInt("num_tile_sets");
  int32_t set = access.GetInt("terrain_number");
  // Without a set count (the key absent) the region's choice falls on the first set.
  if (set == 0) set = sets > 0 ? static_cast<int32_t>(region_number % static_cast<uint32_t>(sets)) + 1 : 1;
  const char* folder = textures->Get("texture_dir_base_name");
  const char* stem = textures->Get("texture_base_name");
  return TILE_SOURCE{set, access.GetInt("num_tiles"), folder ? folder : "", stem ? stem : ""};
}

// Tile materials made so far belong to the records until the engine terrain holds them: releases
// the first `made` of them and the records, and answers false for the failed load.
bool ReleaseTiles(geTerrainTile* tiles, int32_t made) {
  for (int32_t i = 0; i < made; ++i) {
    if (tiles[i].material->texture) DISPLAY::RemoveTextureFromRenderers(tiles[i].material->texture);
    geDestroyMaterial(tiles[i].material);
  }
  utFree(tiles);
  return false;
}

// One white material per tile with the tile's texture "<folder><set>\<stem><tile>.bmp", known to
// the renderers; on failure the records are released.
bool CreateTileMaterials(geTerrainTile* tiles, const TILE_SOURCE& source) {
  for (int32_t i = 0; i < source.count; ++i) {
    geMaterialDescriptor d = WhiteMaterial(1.0f, 1.0f, 1.0f);
    const int length =
        std::snprintf(d.textureName, sizeof d.textureName, "%s%d\\%s%d.bmp", source.folder, source.set, source.stem, i);
    if (length < 0 || static_cast<size_t>(length) >= sizeof d.textureName) {
      KERNEL_LOG("TERRAIN: Tile texture name of set " << source.set << " tile " << i << " is longer than "
                                                      << sizeof d.textureName - 1 << " characters.");
      return ReleaseTiles(tiles, i);
    }
    geMaterial* material = nullptr;
    if (geCreateMaterial(&d, nullptr, &material) != kGeNoError) {
      if (d.texture) {  // loaded and then refused: the caller's to release
        geAddTextureRef(d.texture);
        geReleaseTexture(d.texture);
      }
      return ReleaseTiles(tiles, i);
    }
    if (material->texture) geAddTextureRef(material->texture);  // the creator's reference
    tiles[i].material = material;
    // The software renderer draws a triangle list's texture only once the texture itself is
    // registered with it.
    if (!DISPLAY::AddMaterialToRenderers(material, 1) ||
        (material->texture && !DISPLAY::AddTextureToRenderers(material->texture))) {
      if (material->texture) DISPLAY::RemoveTextureFromRenderers(material->texture);
      geDestroyMaterial(material);
      return ReleaseTiles(tiles, i);
    }
  }
  return true;
}

// The mean height of the first rows × columns samples in storage order.
float AverageHeight(const HEIGHTMAP& map) {
  const int32_t samples = map.cellsY * map.cellsX;
  double sum = 0.0;
  for (int32_t n = 0; n < samples; ++n) sum += map.samples[n].height;
  return static_cast<float>(sum / static_cast<double>(samples));
}

// Each tile's shape from its "terrain_tile<n>" set: corner heights as factors of the average
// height and edge codes with their negations; on failure the records are released.
bool ReadTileShapes(geTerrainTile* tiles, int32_t count, float average) {
  static const char* const kCorners[4] = {"top_left", "top_right", "bottom_right", "bottom_left"};
  for (int32_t i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "terrain_tile%d", i + 1);
    PROPERTY_SET* tileSet = FindPropertySet(name);
    if (!tileSet) {
      KERNEL_LOG("TERRAIN: No \"" << name << "\" property set.");
      return ReleaseTiles(tiles, count);
    }
    PROPERTY_ACCESS tile(tileSet);
    for (int k = 0; k < 4; ++k) {
      float pair[2];
      tile.GetFloatList(kCorners[k], pair, 2);
      tiles[i].cornerHeight[k] = average * pair[0];
    }
    int32_t codes[4];
    tile.GetIntList("tile_edges", codes, 4);
    for (int k = 0; k < 4; ++k) {
      // Heights must be numbers and codes small enough to negate.
      if (!std::isfinite(tiles[i].cornerHeight[k]) || codes[k] > TERRAIN::kMaxEdgeCode ||
          codes[k] < -TERRAIN::kMaxEdgeCode) {
        KERNEL_LOG("TERRAIN: \"" << name << "\" has a corner height or edge code out of range.");
        return ReleaseTiles(tiles, count);
      }
      tiles[i].edgeCode[k] = codes[k];
      tiles[i].edgeCode[4 + k] = -codes[k];
    }
    tiles[i].number = i;
  }
  return true;
}

// The engine terrain from the height samples and the tiles, seeded by the region's grid place;
// the records are freed either way (the terrain keeps its own copy, materials included).
bool CreateEngineTerrain(const HEIGHTMAP& map, geTerrainTile* tiles, int32_t count, uint32_t seed,
                         geTerrain** terrain) {
  const int32_t rows = map.cellsY, columns = map.cellsX;
  std::vector<geTerrainSample> samples(static_cast<size_t>((rows + 1) * (columns + 1)));
  for (size_t n = 0; n < samples.size(); ++n) {
    const HEIGHT_SAMPLE& s = map.samples[n];
    samples[n] = {s.height, s.slopeX, s.slopeY, s.twist};
  }
  const int32_t detail = DISPLAY::GetSettings().texture_detail == 2 ? 2 : 1;
  const geTerrainDesc desc{rows,
                           columns,
                           map.cellSize,
                           samples.data(),
                           count,
                           tiles,
                           seed,
                           kFullTextureSize / detail,
                           kMinLevel,
                           kMaxLevel};
  if (geCreateTerrain(&desc, terrain) != kGeNoError) {
    if (*terrain) geDestroyTerrain(*terrain);
    *terrain = nullptr;
    return ReleaseTiles(tiles, count);
  }
  utFree(tiles);
  return true;
}

}  // namespace

TERRAIN* TERRAIN::displayed_ = nullptr;

TERRAIN::TERRAIN() {
  position = VECTOR4D(0.0, 0.0, 0.0, 1.0);
  angles = VECTOR4D(0.0, 0.0, 0.0, 1.0);
  heightMap.Init();
}

void TERRAIN::InstallDisplayHooks() {
  DISPLAY_TERRAIN_HOOKS hooks;
  hooks.heightfield = [](TERRAIN* t) { return t->terrain; };
  hooks.visible = [](TERRAIN* t) { return t->visible != 0; };
  hooks.draw = [](TERRAIN* t, geCamera* camera) {
    t->Draw(camera);
    return int32_t{0};
  };
  DISPLAY::SetTerrainHooks(hooks);
}

TERRAIN::~TERRAIN() {
  if (terrain) {
    DestroyTileMaterials(terrain);
    geDestroyTerrain(terrain);
    terrain = nullptr;
  }
  if (displayed_ == this) {
    DISPLAY::SetTerrain(nullptr);
    displayed_ = nullptr;
  }
  // The force field is this actor's own and goes with it.
  if (forceField) DISPLAY::DestroyMesh(forceField);
  forceField = nullptr;
  heightMap.Free();
}

bool TERRAIN::Load(uint32_t seed, uint32_t region_number, int32_t column, int32_t row) {
  PROPERTY_SET* textures = FindPropertySet("terrain_textures");
  if (!heightMap.Generate(seed, column, row)) return false;
  if (!textures) {
    KERNEL_LOG("TERRAIN: No \"terrain_textures\" property set.");
    return false;
  }
  const TILE_SOURCE source = ReadTileSource(textures, region_number);
  if (source.count <= 0 || source.count > kMaxTiles) {
    KERNEL_LOG("TERRAIN: Tile count " << source.count << " is not between 1 and " << kMaxTiles << ".");
    return false;
  }
  void* block = nullptr;
  if (utAlloc(static_cast<uint32_t>(sizeof(geTerrainTile)) * static_cast<uint32_t>(source.count), &block) !=
      kGeNoError)
    return false;
  auto* tiles = static_cast<geTerrainTile*>(block);
  if (!CreateTileMaterials(tiles, source)) return false;
  if (!ReadTileShapes(tiles, source.count, AverageHeight(heightMap))) return false;
  if (!CreateEngineTerrain(heightMap, tiles, source.count, static_cast<uint32_t>(column + 25 * row), &terrain))
    return false;
  if (!BuildForceField()) return false;
  DISPLAY::SetTerrain(this);
  displayed_ = this;
  return true;
}

bool TERRAIN::BuildForceField() {
  geMeshBuilder* builder = nullptr;
  if (geCreateMeshBuilder(&builder) != kGeNoError) return false;
  geMaterialDescriptor d = WhiteMaterial(1.0f, 0.0f, 0.0f);
  std::snprintf(d.textureName, sizeof d.textureName, "%s", "forcefield.tga");
  int32_t material = 0;
  if (geAddMeshBuilderMaterial(builder, &d, 0, &material) != kGeNoError) {
    geDestroyMeshBuilder(builder);
    return false;
  }
  // Four sides, each from a corner of the square of half-width H in steps of 0.4 H: bottom
  // vertices 6000 below the ground, top ones 14000 above those.
  const double H = heightMap.terrainHalfSize, step = 0.4 * H;
  const double corner[4][2] = {{-H, -H}, {H, -H}, {H, H}, {-H, H}};
  const double direction[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  for (int side = 0; side < 4; ++side)
    for (int k = 0; k < 4; ++k) {
      const double x = corner[side][0] + k * step * direction[side][0];
      const double y = corner[side][1] + k * step * direction[side][1];
      const double ground = heightMap.GetHeight(x, y) - 6000.0;
      const float bottom[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(ground)};
      const float top[3] = {bottom[0], bottom[1], static_cast<float>(ground + 14000.0)};
      const float bottomUV[2] = {5.0f * static_cast<float>(k), 0.0f}, topUV[2] = {5.0f * static_cast<float>(k), 10.0f};
      int32_t index = 0;
      if (geAddMeshBuilderVertex(builder, bottom, bottomUV, &index) != kGeNoError ||
          geAddMeshBuilderVertex(builder, top, topUV, &index) != kGeNoError) {
        geDestroyMeshBuilder(builder);
        return false;
      }
    }
  for (int side = 0; side < 4; ++side)
    for (int k = 0; k < 4; ++k) {
      const int32_t base = 8 * side + 2 * k;
      const int32_t quad[4] = {base, base + 1, (base + 3) % 32, (base + 2) % 32};
      int32_t index = 0;
      if (geAddMeshBuilderPolygon(builder, material, 4, quad, &index) != kGeNoError) {
        geDestroyMeshBuilder(builder);
        return false;
      }
    }
  geMesh* mesh = nullptr;
  if (geBuildMesh(builder, &mesh) != kGeNoError) return false;
  if (geCreateObject(&forceField) != kGeNoError) {
    geDestroyMesh(mesh);
    return false;
  }
  if (geAddMeshToObject(forceField, mesh) != kGeNoError) {
    geDestroyMesh(mesh);
    return false;
  }
  if (DISPLAY::AttachMesh(forceField, 3) != kGeNoError) return false;
  return geSetObjectShadingModel(forceField, 3) == kGeNoError;
}

void TERRAIN::Draw(geCamera* camera) {
  if (terrain && camera) geRenderTerrain(camera, terrain);
}

float TERRAIN::ForceFieldOpacity(uint32_t elapsed) {
  const uint32_t t = elapsed % kTerrainPulsePeriod;
  return 1.0f - 0.7f * geSinDeg(static_cast<float>(t) * 0.0005f * 180.0f);
}

int32_t TERRAIN::DrawForceField(geCamera* camera) {
  if (!DISPLAY::GetSettings().use_alpha || !forceField || !camera) return 0;
  const bool hardware = DISPLAY::IsHardware();
  if (hardware) geSetZBufferState(camera, 2);
  SCENE& scene = SCENE::Global();
  geSetObjectAlpha(forceField, ForceFieldOpacity(static_cast<uint32_t>(scene.PulseOffset()) + scene.TickCount()));
  geRenderObject(camera, forceField);
  if (hardware) geSetZBufferState(camera, 3);
  return 0;
}

// The terrain actor: its tile textures and records from the property sets, its force-field ring,
// the pulse, the faults it refuses, and drawing through the display's camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/ge_camera.h"
#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ge_material.h"
#include "engine/ge_mesh.h"
#include "engine/ge_object.h"
#include "engine/ge_renderer.h"
#include "engine/ge_software.h"
#include "engine/ge_terrain.h"
#include "engine/ge_texture_table.h"
#include "korvan_scene/display.h"
#include "korvan_scene/scene.h"
#include "korvan_scene/terrain.h"
#include "platform/files.h"
#include "script_sets.h"

namespace {

// One texture set of tiles A<set>\B<i>.bmp, two tiles, and the tiles' own sets.
const char* const kTextures =
    "{num_tile_sets 4} {terrain_number 0} {num_tiles 2} {texture_dir_base_name A} {texture_base_name B}";

class TerrainActorTest : public ScriptSetsTest {
 protected:
  void SetUp() override {
    ScriptSetsTest::SetUp();
    ASSERT_EQ(geInitialize(nullptr), kGeNoError);
    Define("terrain_textures", kTextures);
    Define("terrain_tile1",
           "{top_left {0.5 9}} {top_right {1 0}} {bottom_right {1.5 0}} {bottom_left {2 0}} {tile_edges {1 2 -3 4}}");
    Define("terrain_tile2", "{top_right {1 0}} {bottom_right {1 0}} {bottom_left {1 0}} {tile_edges {2 2 2 2}}");
  }
  void TearDown() override {
    terrain.reset();
    EXPECT_EQ(geTerminate(), kGeNoError);
    ScriptSetsTest::TearDown();
  }
  // Loads a terrain of flat ground (seed 0, every sample 1500) for the region.
  bool Load(uint32_t region) {
    terrain = std::make_unique<TERRAIN>();
    return terrain->Load(0, region, 0, 0);
  }
  geTerrainTile Tile(int i) {
    int32_t count = 0;
    geGetTerrainNumTiles(terrain->terrain, &count);
    std::vector<geTerrainTile> tiles(static_cast<size_t>(count));
    geGetTerrainTiles(terrain->terrain, tiles.data());
    return tiles.at(static_cast<size_t>(i));
  }
  std::string TextureName(int i) {
    char name[300] = {};
    geGetTextureName(Tile(i).material->texture, name);
    return name;
  }
  std::unique_ptr<TERRAIN> terrain;
};

TEST_F(TerrainActorTest, TheTextureSetFollowsTheRegionWhenNoneIsNamed) {
  struct Case {
    const char* sets;
    uint32_t region;
    const char* first;
  };
  const Case cases[] = {
      {"{num_tile_sets 4} {terrain_number 0}", 10, "A3\\B0.bmp"},  // 10 mod 4 + 1
      {"{num_tile_sets 4} {terrain_number 0}", 12, "A1\\B0.bmp"},
      {"{num_tile_sets 4} {terrain_number 2}", 12, "A2\\B0.bmp"},
      {"{num_tile_sets 0} {terrain_number 0}", 12, "A1\\B0.bmp"},  // no count: the first set, no division
  };
  for (const Case& c : cases) {
    Define("terrain_textures", c.sets);
    ASSERT_TRUE(Load(c.region)) << c.sets;
    EXPECT_EQ(TextureName(0), c.first) << c.sets << " region " << c.region;
    EXPECT_EQ(TextureName(1), std::string(c.first).replace(4, 1, "1")) << c.sets;
  }
}

// Corner heights are the average sample height (1500 on flat ground) times the first number of each
// corner key; a missing key gives 0. The mirrored slots carry the negated codes.
TEST_F(TerrainActorTest, TileRecordsComeFromTheTileSets) {
  ASSERT_TRUE(Load(10));
  const geTerrainTile first = Tile(0), second = Tile(1);
  const float corners[4] = {750, 1500, 2250, 3000};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(first.cornerHeight[k], corners[k]) << k;
  const int32_t codes[8] = {1, 2, -3, 4, -1, -2, 3, -4};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(first.edgeCode[k], codes[k]) << k;
  EXPECT_EQ(first.number, 0);
  EXPECT_EQ(second.cornerHeight[0], 0.0f) << "no top_left";
  EXPECT_EQ(second.cornerHeight[3], 1500.0f);
  EXPECT_EQ(second.number, 1);
  // The engine terrain has the height map's grid: 32 by 32 cells of 4687.5.
  EXPECT_EQ(terrain->terrain->rows, 32);
  EXPECT_EQ(terrain->terrain->columns, 32);
  EXPECT_EQ(terrain->terrain->cellSize, 4687.5f);
  EXPECT_EQ(terrain->terrain->minLevel, 3);
  EXPECT_EQ(terrain->terrain->maxLevel, 8);
  // 128-texel tiles at full texture detail: inset by 1/256.
  EXPECT_EQ(terrain->terrain->textureCorner[3][0], 1.0f / 256.0f);
}

TEST_F(TerrainActorTest, BadSetsAreRefused) {
  struct Case {
    const char* name;
    const char* set;
    const char* pairs;
  };
  const std::string longFolder = "{texture_dir_base_name " + std::string(30, 'f') + "}";
  const Case cases[] = {
      {"no tiles", "terrain_textures", "{num_tiles 0}"},
      {"too many tiles", "terrain_textures", "{num_tiles 100000}"},
      {"negative tiles", "terrain_textures", "{num_tiles -2}"},
      {"a name beyond its field", "terrain_textures", longFolder.c_str()},
      {"a missing tile set", "terrain_textures", "{num_tiles 3}"},
      {"an edge code out of range", "terrain_tile2", "{tile_edges {2 2 2 1e12}}"},
      {"a height that is not a number", "terrain_tile2", "{top_left {nan 0}}"},
  };
  for (const Case& c : cases) {
    Define("terrain_textures", kTextures);
    Define("terrain_tile2", "{top_left {1 0}} {tile_edges {2 2 2 2}}");
    Define(c.set, c.pairs);
    EXPECT_FALSE(Load(10)) << c.name;
    EXPECT_EQ(terrain->terrain, nullptr) << c.name;
  }
  Define("terrain_textures", kTextures);
  Define("terrain_tile2", "{top_left {1 0}} {tile_edges {2 2 2 2}}");
  EXPECT_TRUE(Load(10));
}

// 32 vertices in four sides of four steps of 0.4 × 60000, bottoms 6000 under the ground (flat at
// 1500), tops 14000 above them; 16 quads, the last one of each side reaching the next corner.
TEST_F(TerrainActorTest, TheForceFieldIsARingAroundThePlayableSquare) {
  ASSERT_TRUE(Load(10));
  geMesh* mesh = nullptr;
  ASSERT_EQ(geGetObjectRootMesh(terrain->forceField, &mesh), kGeNoError);
  ASSERT_EQ(mesh->vertexCount, 32);
  ASSERT_EQ(mesh->polygonCount, 16);
  std::vector<geVertexRecord> v(32);
  ASSERT_EQ(geGetMeshVertices(mesh, 0, 32, v.data()), kGeNoError);
  const float corner[4][2] = {{-60000, -60000}, {60000, -60000}, {60000, 60000}, {-60000, 60000}};
  const float step[4][2] = {{24000, 0}, {0, 24000}, {-24000, 0}, {0, -24000}};
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < 4; ++k) {
      const geVertexRecord& bottom = v[static_cast<size_t>(8 * s + 2 * k)];
      const geVertexRecord& top = v[static_cast<size_t>(8 * s + 2 * k + 1)];
      EXPECT_EQ(bottom.x, corner[s][0] + static_cast<float>(k) * step[s][0]) << s << "," << k;
      EXPECT_EQ(bottom.y, corner[s][1] + static_cast<float>(k) * step[s][1]) << s << "," << k;
      EXPECT_EQ(bottom.z, -4500.0f);
      EXPECT_EQ(top.z, 9500.0f);
      EXPECT_EQ(bottom.u, 5.0f * static_cast<float>(k));
      EXPECT_EQ(bottom.v, 0.0f);
      EXPECT_EQ(top.v, 10.0f);
    }
  const int32_t last[4] = {30, 31, 1, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mesh->polygons[15]->indices[i], last[i]);
  const int32_t sideEnd[4] = {6, 7, 9, 8};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mesh->polygons[3]->indices[i], sideEnd[i]);
}

// The wall is opaque when the pulse restarts, 0.3 a second later and opaque again after two.
TEST_F(TerrainActorTest, TheForceFieldPulses) {
  SCENE scene;
  uint32_t now = 1234567;
  scene.SetTickSource([&] { return now; });
  const int32_t offset = scene.RestartPulse();
  EXPECT_EQ(offset, 2000 - 1234567 % 2000);
  const struct {
    uint32_t later;
    float opacity;
  } cases[] = {{0, 1.0f}, {500, 1.0f - 0.7f * std::sin(3.14159265f / 4)}, {1000, 0.3f}, {2000, 1.0f}};
  for (const auto& c : cases)
    EXPECT_NEAR(TERRAIN::ForceFieldOpacity(static_cast<uint32_t>(offset) + now + c.later), c.opacity, 1e-4)
        << c.later;
}

// Drawn with a camera and its software renderer: every cell of the 32 by 32 grid is considered,
// those in view drawn; hidden, the display does not ask it to draw.
TEST_F(TerrainActorTest, TheTerrainDrawsWithTheCameraItIsGiven) {
  geCamera* camera = nullptr;
  geRenderer* renderer = nullptr;
  ASSERT_EQ(geCreateCamera(64, 48, nullptr, 0, 0, &camera), kGeNoError);
  ASSERT_EQ(geCreateRenderer(kGeSoftwareRenderer, 0, &renderer), kGeNoError);
  ASSERT_EQ(geAttachRendererToCamera(renderer, camera), kGeNoError);
  ASSERT_EQ(geSelectCameraRenderer(camera, renderer), kGeNoError);
  auto* context = static_cast<geSoftwareContext*>(renderer->backEnd);
  context->camera = camera;
  ASSERT_EQ(context->Bind(geDisplayRect{0, 0, 64, 48}, 3, 0), kGeNoError);
  ASSERT_EQ(context->SetCurrent(true), kGeNoError);
  const geVector eye{0, -70000, 20000}, up{0, 0, 1};
  geVector direction{0, 1, -0.3f};
  geNormalize(&direction, &direction);
  geSetCameraOrientation(camera, &eye, &direction, &up);
  geSetCameraFrustum(camera, 50.0f, 100.0f, 200000.0f);
  geSetCameraAspect(camera, 64.0f / 48.0f, 1.0f);
  // The textures are those of the terrain fixture.
  Define("terrain_textures", "{texture_dir_base_name T} {texture_base_name tile}");
  const std::string previous = platform::working_directory();
  platform::set_working_directory((std::string(KORVAN_FIXTURES_DIR) + "/terrain").c_str());
  const bool loaded = Load(10);
  for (int i = 0; i < 2; ++i) geAddTextureToRenderer(Tile(i).material->texture, renderer);
  platform::set_working_directory(previous.c_str());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(TextureName(1), "T3\\tile1.bmp");
  std::vector<uint16_t> pixels(64 * 48, 0x1234);
  ASSERT_EQ(context->Begin(reinterpret_cast<uint8_t*>(pixels.data()), 128), kGeNoError);
  terrain->Draw(camera);
  context->EndFrame();
  geRenderStats stats{};
  ASSERT_EQ(geGetCameraStatistics(camera, &stats), kGeNoError);
  EXPECT_EQ(stats.word[4].i, 1024);
  EXPECT_GT(stats.word[6].i, 0);
  EXPECT_LT(std::count(pixels.begin(), pixels.end(), uint16_t{0x1234}), 64 * 48) << "the ground was drawn";
  // Hidden, the display leaves it out (it has no camera here either way, so nothing can draw).
  TERRAIN::InstallDisplayHooks();
  terrain->visible = 0;
  EXPECT_EQ(DISPLAY::RenderTerrain(terrain.get()), 0);
  for (int i = 0; i < 2; ++i) geRemoveTextureFromRenderer(Tile(i).material->texture, renderer);
  terrain.reset();
  geDestroyRenderer(renderer);
  geDestroyCamera(camera);
}

}  // namespace

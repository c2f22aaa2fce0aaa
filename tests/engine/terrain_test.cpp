// The terrain heightfield: patches from samples, the tile layout, tessellation and drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/ge_terrain.h"
#include "engine_fixture.h"
#include "golden_frame.h"
#include "terrain_scene.h"

namespace {

using engine_test::EngineTest;

// A terrain of one cell from four samples, without tiles.
struct OneCell {
  explicit OneCell(const geTerrainSample (&corner)[4], float size = 3.0f) {
    // Samples (0,0), (0,1), (1,0), (1,1) in row-major order.
    std::copy(std::begin(corner), std::end(corner), samples);
    const geTerrainDesc desc{1, 1, size, samples, 0, nullptr, 1, 128, 3, 8};
    result = geCreateTerrain(&desc, &terrain);
  }
  ~OneCell() {
    if (terrain) geDestroyTerrain(terrain);
  }
  geTerrainSample samples[4];
  geTerrain* terrain = nullptr;
  int32_t result = -1;
};

class TerrainTest : public EngineTest {};

// The control heights and the power-basis coefficients, worked by hand: a ramp h = 3s made of
// slopes alone, and a single twist at sample (0, 0), whose only control height is P[1][1] = 1, so
// that K is the outer product of the basis matrix's second column (3, -6, 3, 0) with itself.
TEST_F(TerrainTest, ControlHeightsAndCoefficientsFollowTheSamples) {
  struct Case {
    const char* name;
    geTerrainSample corner[4];
    float control[16];
    float k[16];
    float low, high;
  };
  const Case cases[] = {
      {"ramp along x",
       {{0, 3, 0, 0}, {3, 3, 0, 0}, {0, 3, 0, 0}, {3, 3, 0, 0}},
       {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0},
       0,
       3},
      {"twist at the first sample",
       {{0, 0, 0, 9}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
       {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {9, -18, 9, 0, -18, 36, -18, 0, 9, -18, 9, 0, 0, 0, 0, 0},
       0,
       1},
      {"heights and slopes at every corner",
       {{10, 3, 6, 0}, {20, -3, 0, 0}, {40, 0, -6, 0}, {30, 6, 3, 0}},
       // Rows i along t: P[0] from (0,0) and (0,1), P[1] likewise plus hy/3, P[2] and P[3] from the
       // samples of row 1.
       {10, 11, 21, 20, 12, 13, 21, 20, 42, 42, 27, 29, 40, 40, 28, 30},
       {},
       10,
       42},
  };
  for (const Case& c : cases) {
    OneCell cell(c.corner);
    ASSERT_EQ(cell.result, kGeNoError) << c.name;
    const geTerrainPatch& patch = cell.terrain->patches[0];
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(patch.control[i], c.control[i], 1e-5) << c.name << " P " << i;
    if (std::strcmp(c.name, "heights and slopes at every corner") != 0) {
      for (int i = 0; i < 16; ++i) EXPECT_NEAR(patch.k[i], c.k[i], 1e-4) << c.name << " K " << i;
    }
    EXPECT_NEAR(patch.low, c.low, 1e-5) << c.name;
    EXPECT_NEAR(patch.high, c.high, 1e-5) << c.name;
  }
}

// The patch is the Bézier patch of its control heights: heights at the 4 × 4 points and between
// them, and the normals (-dh/ds, -dh/dt, size) normalised.
TEST_F(TerrainTest, HeightsAndNormalsAtTheGridPoints) {
  OneCell twist({{0, 0, 0, 9}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
  ASSERT_EQ(twist.result, kGeNoError);
  const geTerrainPatch& patch = twist.terrain->patches[0];
  // h = B1(s) B1(t) with B1(u) = 3u(1-u)²: 4/9 at 1/3 and 2/9 at 2/3.
  const float b1[4] = {0.0f, 4.0f / 9.0f, 2.0f / 9.0f, 0.0f};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(patch.height[i * 4 + j], b1[i] * b1[j], 1e-5) << i << "," << j;
  EXPECT_NEAR(geTerrainPatchHeight(&patch, 0.5f, 0.5f), 0.375f * 0.375f, 1e-6);

  // The ramp h = 3s over a cell of size 3: slope 1 in world units, normal (-3, 0, 3)/|.| everywhere.
  OneCell ramp({{0, 3, 0, 0}, {3, 3, 0, 0}, {0, 3, 0, 0}, {3, 3, 0, 0}});
  ASSERT_EQ(ramp.result, kGeNoError);
  for (int p = 0; p < 16; ++p) {
    EXPECT_NEAR(ramp.terrain->patches[0].normal[p][0], -std::sqrt(0.5f), 1e-5);
    EXPECT_NEAR(ramp.terrain->patches[0].normal[p][1], 0.0f, 1e-6);
    EXPECT_NEAR(ramp.terrain->patches[0].normal[p][2], std::sqrt(0.5f), 1e-5);
    EXPECT_NEAR(ramp.terrain->patches[0].height[p], 3.0f * static_cast<float>(p % 4) / 3.0f, 1e-5);
  }
}

// A terrain record to try tiles against, with the given tiles and no patches.
geTerrain TilesOnly(std::vector<geTerrainTile>& tiles) {
  geTerrain terrain{};
  terrain.tileCount = static_cast<int32_t>(tiles.size());
  terrain.tiles = tiles.data();
  return terrain;
}

geTerrainTile Tile(int32_t code, float height) {
  geTerrainTile tile{};
  for (float& h : tile.cornerHeight) h = height;
  for (int i = 0; i < 4; ++i) {
    tile.edgeCode[i] = code;
    tile.edgeCode[4 + i] = code;
  }
  return tile;
}

// A neighbour carrying tile 0 (codes c) meets a candidate tile 1 (codes -c) that matches the cell's
// corner heights exactly, while tile 0 is 100 off at each corner. Odd codes never fit their
// negation, so only tile 0 is ever chosen; even ones do, and tile 1's eight orientations then
// carry almost all the probability: each 1/8 × 3216 / (3216 + 8.02) ≈ 0.12475, tile 0's 0.00031.
TEST_F(TerrainTest, NegatedEdgeCodesFitOnlyWhenEven) {
  const float corner[4] = {0, 0, 0, 0};
  struct Case {
    int32_t code;
    float x;
    int32_t tile, orientation;
  };
  const Case cases[] = {
      {3, 0.05f, 0, 0}, {3, 0.5f, 0, 3}, {-3, 0.5f, 0, 3},  // tile 0 alone: 8 × 0.125
      {2, 0.05f, 1, 0}, {2, 0.14f, 1, 1}, {2, 0.5f, 1, 3}, {-2, 0.9f, 1, 7},
      {0, 0.9f, 1, 7},  // zero is its own negation
  };
  for (const Case& c : cases) {
    std::vector<geTerrainTile> tiles = {Tile(c.code, 100.0f), Tile(-c.code, 0.0f)};
    geTerrain terrain = TilesOnly(tiles);
    geTerrainPatch neighbour{};
    neighbour.tile = 0;
    for (const bool below : {true, false}) {
      int32_t tile = -1, orientation = -1;
      ASSERT_EQ(geChooseTerrainTile(&terrain, corner, below ? &neighbour : nullptr, below ? nullptr : &neighbour, c.x,
                                    &tile, &orientation),
                kGeNoError);
      EXPECT_EQ(tile, c.tile) << "code " << c.code << " x " << c.x << (below ? " below" : " left");
      EXPECT_EQ(orientation, c.orientation) << "code " << c.code << " x " << c.x;
    }
  }
}

// The orientation tables decide which edge slot faces which neighbour: a tile whose edge 1 alone
// carries the code 5 must turn so that edge 1 faces the left neighbour's edge 1 code 5.
TEST_F(TerrainTest, OrientationTurnsTheFittingEdgeTowardTheNeighbour) {
  std::vector<geTerrainTile> tiles = {Tile(7, 0.0f)};
  tiles[0].edgeCode[1] = 5;
  geTerrain terrain = TilesOnly(tiles);
  geTerrainPatch left{};
  left.tile = 0;
  left.orientation = 0;  // its edge 1 (facing our edge 3) shows slot 1: code 5
  const float corner[4] = {0, 0, 0, 0};
  // Orientations whose edge 3 shows slot 1: 4 (slots 4,3,6,1) only; slot 1 with code 5, all other
  // slots 7. Every other orientation shows 7 against 5 and does not fit.
  int32_t tile = -1, orientation = -1;
  ASSERT_EQ(geChooseTerrainTile(&terrain, corner, nullptr, &left, 0.5f, &tile, &orientation), kGeNoError);
  EXPECT_EQ(tile, 0);
  EXPECT_EQ(orientation, 4);
}

// With neighbours below and to the left that no orientation of any tile meets, the first tile is
// taken unturned. Tile 1 shows its code 5 only in slot 0; the neighbour below shows slot 0, which
// only orientation 6 turns to face it, and that orientation shows slot 7 (code 9) to the left.
TEST_F(TerrainTest, NoFittingTileGivesTheFirstTileUnturned) {
  std::vector<geTerrainTile> tiles = {Tile(3, 0.0f), Tile(9, 0.0f)};
  tiles[1].edgeCode[0] = 5;
  geTerrain terrain = TilesOnly(tiles);
  geTerrainPatch below{}, left{};
  below.tile = left.tile = 1;
  below.orientation = 0;  // its edge 0 shows slot 0: 5
  const float corner[4] = {0, 0, 0, 0};
  struct Case {
    int32_t leftOrientation;
    int32_t tile, orientation;
  };
  // Left orientation 7 shows slot 0 (5) on its edge 1: nothing fits. Orientation 0 shows slot 1 (9).
  for (const Case& c : {Case{7, 0, 0}, Case{0, 1, 6}}) {
    left.orientation = c.leftOrientation;
    int32_t tile = -1, orientation = -1;
    ASSERT_EQ(geChooseTerrainTile(&terrain, corner, &below, &left, 0.9f, &tile, &orientation), kGeNoError);
    EXPECT_EQ(tile, c.tile) << c.leftOrientation;
    EXPECT_EQ(orientation, c.orientation) << c.leftOrientation;
  }
}

std::vector<std::pair<int32_t, int32_t>> Layout(uint32_t seed) {
  std::vector<geTerrainTile> tiles = {Tile(2, 0.0f), Tile(2, 1500.0f), Tile(4, 2500.0f)};
  tiles[2].edgeCode[0] = 2;
  tiles[2].edgeCode[4] = -2;
  const std::vector<geTerrainSample> samples = terrain_scene::Samples();
  const geTerrainDesc desc{terrain_scene::kCells, terrain_scene::kCells, 4687.5f, samples.data(), 3, tiles.data(),
                           seed, 128, 3, 8};
  geTerrain* terrain = nullptr;
  std::vector<std::pair<int32_t, int32_t>> layout;
  if (geCreateTerrain(&desc, &terrain) != kGeNoError) return layout;
  for (int32_t n = 0; n < terrain->rows * terrain->columns; ++n)
    layout.emplace_back(terrain->patches[n].tile, terrain->patches[n].orientation);
  geDestroyTerrain(terrain);
  return layout;
}

TEST_F(TerrainTest, TheSameSeedGivesTheSameLayout) {
  const auto first = Layout(31672);
  ASSERT_EQ(first.size(), 64u);
  EXPECT_EQ(Layout(31672), first);
  EXPECT_NE(Layout(4), first);
  // The layout uses more than one tile and more than one orientation.
  std::set<int32_t> tiles, orientations;
  for (const auto& [tile, orientation] : first) {
    tiles.insert(tile);
    orientations.insert(orientation);
  }
  EXPECT_GT(tiles.size(), 1u);
  EXPECT_GT(orientations.size(), 1u);
}

// level = trunc((30000 - d) × (max - min) / (30000 - size) + min + 0.5), at least min, at most 12.
TEST_F(TerrainTest, EdgeLevelsFallWithDistance) {
  geTerrain terrain{};
  terrain.cellSize = 5000.0f;
  terrain.minLevel = 3;
  terrain.maxLevel = 8;
  const std::tuple<float, int32_t> cases[] = {
      {0.0f, 9},       // 6 + 3.5: beyond the maximum, below 12
      {5000.0f, 8},    // 5 + 3.5
      {15000.0f, 6},   // 3 + 3.5
      {29999.0f, 3},   // 3.5002
      {30000.0f, 3},   // 3.5
      {45000.0f, 3},   // 0.5: below the minimum
      {1.0e9f, 3},     // far below
  };
  for (const auto& [distance, level] : cases) EXPECT_EQ(geTerrainEdgeLevel(&terrain, distance), level) << distance;
  terrain.maxLevel = 20;
  EXPECT_EQ(geTerrainEdgeLevel(&terrain, 0.0f), 12) << "clamped at 12";
  terrain.cellSize = 30000.0f;  // the formula's divisor is 0
  EXPECT_EQ(geTerrainEdgeLevel(&terrain, 0.0f), 12);
  EXPECT_EQ(geTerrainEdgeLevel(&terrain, 30000.0f), 3);
  terrain.fixedLevel = 5;
  EXPECT_EQ(geTerrainEdgeLevel(&terrain, 0.0f), 5);
}

// One flat cell of size 4 at the origin corner (-2, -2): t = (y + 2) / 4 and s = (x + 2) / 4 exactly.
struct FlatCell : OneCell {
  FlatCell() : OneCell({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 4.0f) {}
};

TEST_F(TerrainTest, RowsStepLikeEachSideEdge) {
  FlatCell cell;
  ASSERT_EQ(cell.result, kGeNoError);
  auto mesh = std::make_unique<geTerrainMesh>();
  const int32_t levels[4] = {3, 2, 3, 4};  // left (edge 3) 4, right (edge 1) 2
  ASSERT_EQ(geTessellateTerrainPatch(cell.terrain, 0, 0, levels, nullptr, 0, mesh.get()), kGeNoError);
  ASSERT_EQ(mesh->rows, 5);
  ASSERT_EQ(mesh->columns, 4);
  const float left[5] = {0, 0.25f, 0.5f, 0.75f, 1};
  const float right[5] = {0, 0.5f, 0.5f, 1, 1};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ((mesh->vertex[i * 4].y + 2.0f) / 4.0f, left[i]) << "row " << i;
    EXPECT_EQ(mesh->vertex[i * 4].x, -2.0f);
    EXPECT_EQ((mesh->vertex[i * 4 + 3].y + 2.0f) / 4.0f, right[i]) << "row " << i;
    EXPECT_EQ(mesh->vertex[i * 4 + 3].x, 2.0f);
  }
  // The first row steps by 1/L2, the last by 1/L0: both 1/3 here.
  for (int j = 0; j < 4; ++j) {
    EXPECT_NEAR(mesh->vertex[j].x, -2.0f + 4.0f * static_cast<float>(j) / 3.0f, 1e-6);
    EXPECT_NEAR(mesh->vertex[16 + j].x, -2.0f + 4.0f * static_cast<float>(j) / 3.0f, 1e-6);
  }
  // Extra columns of a short edge fall on s = 1.
  const int32_t uneven[4] = {2, 2, 4, 2};
  ASSERT_EQ(geTessellateTerrainPatch(cell.terrain, 0, 0, uneven, nullptr, 0, mesh.get()), kGeNoError);
  ASSERT_EQ(mesh->columns, 5);
  const float lastRow[5] = {-2, 0, 2, 2, 2};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(mesh->vertex[2 * 5 + j].x, lastRow[j]) << j;
  // Texture corners are inset by half a texel of the 128-texel tiles: 1/256.
  EXPECT_FLOAT_EQ(mesh->vertex[0].u, 1.0f / 256.0f);
  EXPECT_FLOAT_EQ(mesh->vertex[0].v, 1.0f / 256.0f);
  EXPECT_FLOAT_EQ(mesh->vertex[14].u, 255.0f / 256.0f);
  EXPECT_FLOAT_EQ(mesh->vertex[14].v, 255.0f / 256.0f);
}

// Two neighbouring patches drawn at different levels, sharing the level of their common edge:
// every vertex of that edge is the same point to the last bit in both, so no crack can open.
TEST_F(TerrainTest, SharedEdgeVerticesOfNeighboursAreBitEqual) {
  const std::vector<geTerrainSample> samples = terrain_scene::Samples();
  const geTerrainDesc desc{terrain_scene::kCells, terrain_scene::kCells, 4687.5f, samples.data(), 0, nullptr, 1,
                           128, 3, 8};
  geTerrain* terrain = nullptr;
  ASSERT_EQ(geCreateTerrain(&desc, &terrain), kGeNoError);
  auto a = std::make_unique<geTerrainMesh>(), b = std::make_unique<geTerrainMesh>();
  using Point = std::tuple<uint32_t, uint32_t, uint32_t>;
  auto bits = [](const geTerrainVertex& v) {
    uint32_t x, y, z;
    std::memcpy(&x, &v.x, 4);
    std::memcpy(&y, &v.y, 4);
    std::memcpy(&z, &v.z, 4);
    return Point{x, y, z};
  };
  auto edge = [&](const geTerrainMesh& mesh, bool column, int32_t index) {
    std::set<Point> points;
    const int32_t count = column ? mesh.rows : mesh.columns;
    for (int32_t k = 0; k < count; ++k)
      points.insert(bits(mesh.vertex[column ? k * mesh.columns + index : index * mesh.columns + k]));
    return points;
  };
  // Cell (2, 3) against its right neighbour (2, 4): shared level 7 on edge 1 / edge 3.
  const int32_t levelsA[4] = {5, 7, 3, 4}, levelsB[4] = {6, 9, 2, 7};
  ASSERT_EQ(geTessellateTerrainPatch(terrain, 2, 3, levelsA, nullptr, 0, a.get()), kGeNoError);
  ASSERT_EQ(geTessellateTerrainPatch(terrain, 2, 4, levelsB, nullptr, 0, b.get()), kGeNoError);
  const std::set<Point> right = edge(*a, true, a->columns - 1), left = edge(*b, true, 0);
  EXPECT_EQ(right.size(), 8u) << "7 steps";
  EXPECT_EQ(right, left);
  // Cell (2, 3) against the one above it, (3, 3): shared level 5 on edge 0 / edge 2.
  const int32_t levelsC[4] = {11, 3, 5, 12};
  ASSERT_EQ(geTessellateTerrainPatch(terrain, 3, 3, levelsC, nullptr, 0, b.get()), kGeNoError);
  const std::set<Point> top = edge(*a, false, a->rows - 1), bottom = edge(*b, false, 0);
  EXPECT_EQ(top.size(), 6u) << "5 steps";
  EXPECT_EQ(top, bottom);
  geDestroyTerrain(terrain);
}

// Colours: the packed ambient with alpha 0xff without lights; a directional light adds its colour
// times the cosine of its angle with the normal (flat ground: -direction.z), truncated to 0..255.
TEST_F(TerrainTest, VertexColoursComeFromAmbientAndLights) {
  FlatCell cell;
  ASSERT_EQ(cell.result, kGeNoError);
  const float ambient[3] = {0.1f, 0.1f, 0.1f};
  geSetTerrainAmbientColor(ambient, cell.terrain);  // 25.5 → 0x19
  auto mesh = std::make_unique<geTerrainMesh>();
  const int32_t levels[4] = {4, 4, 4, 4};
  ASSERT_EQ(geTessellateTerrainPatch(cell.terrain, 0, 0, levels, nullptr, 0, mesh.get()), kGeNoError);
  for (int n = 0; n < 25; ++n) EXPECT_EQ(mesh->vertex[n].colour, 0xff191919u) << n;

  struct Case {
    float direction[3];
    uint32_t colour;
  };
  // Straight down: 0.1 + (0.52, 0.31, 0) = 0.62, 0.41, 0.1 → 158.1, 104.55, 25.5.
  // Tilted (0, 0.6, -0.8): 0.1 + 0.8 × light = 0.516, 0.348, 0.1 → 131.58, 88.74, 25.5.
  // From below: nothing added.
  const Case cases[] = {{{0, 0, -1}, 0xff9e6819u}, {{0, 0.6f, -0.8f}, 0xff835819u}, {{0, 0, 1}, 0xff191919u}};
  for (const Case& c : cases) {
    geLight light{};
    light.kind = 2;
    light.color[0] = 0.52f;
    light.color[1] = 0.31f;
    std::memcpy(light.direction, c.direction, sizeof light.direction);
    const geLight* lights[1] = {&light};
    ASSERT_EQ(geTessellateTerrainPatch(cell.terrain, 0, 0, levels, lights, 1, mesh.get()), kGeNoError);
    for (int n = 0; n < 25; ++n) EXPECT_EQ(mesh->vertex[n].colour, c.colour) << std::hex << c.colour << " " << n;
  }
}

// A point light with a range: (attenuation 0 + (range - |v|) × attenuation 1 / range) × cos.
TEST_F(TerrainTest, PointLightsFadeWithinTheirRange) {
  FlatCell cell;
  ASSERT_EQ(cell.result, kGeNoError);
  auto mesh = std::make_unique<geTerrainMesh>();
  const int32_t levels[4] = {3, 3, 3, 3};
  geLight light{};
  light.kind = 1;
  light.hasRange = 1;
  light.range = 1000.0f;
  light.attenuation[0] = 0.0f;
  light.attenuation[1] = 1.0f;
  light.color[0] = light.color[1] = light.color[2] = 1.0f;
  light.position[2] = 500.0f;  // 500 above a cell 4 wide: |v| ≈ 500, cos ≈ 1 → about 0.5
  const geLight* lights[1] = {&light};
  ASSERT_EQ(geTessellateTerrainPatch(cell.terrain, 0, 0, levels, lights, 1, mesh.get()), kGeNoError);
  for (int n = 0; n < 16; ++n) EXPECT_NEAR(static_cast<int>(mesh->vertex[n].colour & 0xff), 127, 1) << n;
  light.position[2] = 1000.0f;  // out of range
  ASSERT_EQ(geTessellateTerrainPatch(cell.terrain, 0, 0, levels, lights, 1, mesh.get()), kGeNoError);
  for (int n = 0; n < 16; ++n) EXPECT_EQ(mesh->vertex[n].colour, 0xff000000u) << n;
}


// The fixture terrain drawn by the software renderer.
class TerrainSceneTest : public EngineTest {
 protected:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;
  void TearDown() override {
    scene.reset();
    EngineTest::TearDown();
  }
  std::unique_ptr<terrain_scene::Scene> scene = std::make_unique<terrain_scene::Scene>();
};

TEST_F(TerrainSceneTest, MatchesTheGoldenPictureByteForByte) {
  ASSERT_EQ(scene->Build(kWidth, kHeight), kGeNoError) << scene->error;
  ASSERT_EQ(scene->Render(), kGeNoError);
  golden_frame::ExpectGolden("terrain_320x240.png", kWidth, kHeight, scene->pixels);
}

// Where the ground shows, worked by hand for the centre column (x = 0) of the 320 by 240 view: the
// camera at (0, -26000, 9000) looks along (0, 28000, -9000), 0.5 of the distance up and down. The
// map's centre (grid point (4, 4), height 750) lies 27278 ahead and 102 up: row 119. The far
// edge's highest point (0, 18750, 2500) lies 44593 ahead and 7506 up: row 79.6, so nothing of the
// ground shows above it. The near edge (0, -18750, 2000) lies 9044 ahead and 4446 down: row 238.
TEST_F(TerrainSceneTest, TheGroundStandsWhereTheCameraPutsIt) {
  ASSERT_EQ(scene->Build(kWidth, kHeight), kGeNoError) << scene->error;
  ASSERT_EQ(scene->Render(), kGeNoError);
  const uint16_t sky = (8u << 11) | (25u << 5) | 19u;
  auto at = [&](int x, int y) { return scene->pixels[static_cast<size_t>(y * kWidth + x)]; };
  EXPECT_NE(at(160, 119), sky) << "the map's centre";
  EXPECT_NE(at(160, 230), sky) << "just inside the near edge";
  for (int y = 0; y < 78; ++y) EXPECT_EQ(at(160, y), sky) << "above the far edge, row " << y;
}

// The terrain's triangles share their edges, within a cell and from cell to cell: the sky shows
// through no seam of the ground, in the software renderer and in the Direct3D back end's 2D mode
// (the engine transforms and clips) and 3D mode (the device does).
TEST_F(TerrainSceneTest, TheSkyShowsThroughNoSeamOfTheGround) {
  const uint16_t sky = (8u << 11) | (25u << 5) | 19u;
  struct Case {
    const char* name;
    int32_t type, mode2d;
  } cases[] = {{"software", kGeSoftwareRenderer, 1}, {"Direct3D 2D", kGeDirect3dRenderer, 1},
               {"Direct3D 3D", kGeDirect3dRenderer, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene = std::make_unique<terrain_scene::Scene>();
    ASSERT_EQ(scene->Build(kWidth, kHeight, c.type, c.mode2d), kGeNoError) << scene->error;
    ASSERT_EQ(scene->Render(), kGeNoError);
    EXPECT_EQ(golden_frame::BackgroundThroughSeams(scene->pixels, kWidth, kHeight, sky), 0);
  }
}

// The same terrain through the Direct3D back end on the headless 3D device, in 2D mode (the
// engine transforms and clips) and 3D mode (the device does): the ground stands on the rows worked
// by hand above, covers what the software picture covers within one pixel at its edges, and the
// frame matches its reviewed golden picture.
TEST_F(TerrainSceneTest, TheDirect3dBackEndDrawsTheSameGroundAndMatchesItsGolden) {
  ASSERT_EQ(scene->Build(kWidth, kHeight), kGeNoError) << scene->error;
  ASSERT_EQ(scene->Render(), kGeNoError);
  const std::vector<uint16_t> software = scene->pixels;
  const uint16_t sky = (8u << 11) | (25u << 5) | 19u;
  for (int mode2d : {1, 0}) {
    scene.reset();
    scene = std::make_unique<terrain_scene::Scene>();
    ASSERT_EQ(scene->Build(kWidth, kHeight, kGeDirect3dRenderer, mode2d), kGeNoError) << scene->error;
    ASSERT_EQ(scene->Render(), kGeNoError);
    auto at = [&](int x, int y) { return scene->pixels[static_cast<size_t>(y * kWidth + x)]; };
    EXPECT_NE(at(160, 119), sky) << "the map's centre, mode " << mode2d;
    EXPECT_NE(at(160, 230), sky) << "just inside the near edge";
    for (int y = 0; y < 78; ++y) ASSERT_EQ(at(160, y), sky) << "above the far edge, row " << y;
    EXPECT_EQ(golden_frame::CoverageBeyondOnePixel(scene->pixels, software, kWidth, kHeight, sky), 0)
        << "drawn where software draws nothing";
    EXPECT_EQ(golden_frame::CoverageBeyondOnePixel(software, scene->pixels, kWidth, kHeight, sky), 0)
        << "left empty where software draws";

    golden_frame::ExpectGolden(mode2d ? "terrain_direct3d_2d_320x240.png" : "terrain_direct3d_3d_320x240.png",
                               kWidth, kHeight, scene->pixels);
  }
}

// Every cell is considered; those behind the camera's side planes are culled before any patch is
// evaluated; the rest are drawn. The counters reach the camera's statistics words 4 to 6.
TEST_F(TerrainSceneTest, CellsOutOfViewAreCulledAndCounted) {
  ASSERT_EQ(scene->Build(kWidth, kHeight), kGeNoError) << scene->error;
  ASSERT_EQ(scene->Render(), kGeNoError);
  geRenderStats stats{};
  ASSERT_EQ(geGetCameraStatistics(scene->Camera(), &stats), kGeNoError);
  EXPECT_EQ(stats.word[4].i, 64);
  EXPECT_EQ(stats.word[5].i, stats.word[6].i);
  EXPECT_GT(stats.word[5].i, 16);
  EXPECT_LT(stats.word[5].i, 64) << "the near corners lie outside the view";
  // Turned away, nothing is in view.
  const geVector eye{0.0f, -26000.0f, 9000.0f}, away{0.0f, -1.0f, 0.0f}, up{0, 0, 1};
  ASSERT_EQ(geSetCameraOrientation(scene->Camera(), &eye, &away, &up), kGeNoError);
  ASSERT_EQ(scene->Render(), kGeNoError);
  ASSERT_EQ(geGetCameraStatistics(scene->Camera(), &stats), kGeNoError);
  EXPECT_EQ(stats.word[4].i, 64);
  EXPECT_EQ(stats.word[5].i, 0);
  // The cull mode the terrain switched on is off again.
  geRenderingContext context{};
  ASSERT_EQ(geGetRenderingContext(scene->Camera(), &context), kGeNoError);
  EXPECT_EQ(context.word[16].i, 0);
}

// Lighting off, or on without lights, draws the same picture: every vertex has the ambient colour.
TEST_F(TerrainSceneTest, WithoutLightsTheAmbientColourShows) {
  ASSERT_EQ(scene->Build(kWidth, kHeight), kGeNoError) << scene->error;
  ASSERT_EQ(scene->Render(), kGeNoError);
  const std::vector<uint16_t> sunlit = scene->pixels;
  ASSERT_EQ(geEnableTerrainLighting(0, scene->terrain), kGeNoError);
  ASSERT_EQ(scene->Render(), kGeNoError);
  const std::vector<uint16_t> off = scene->pixels;
  EXPECT_FALSE(off == sunlit);
  ASSERT_EQ(geEnableTerrainLighting(1, scene->terrain), kGeNoError);
  ASSERT_EQ(geRemoveLightFromTerrain(scene->Sun(), scene->terrain), kGeNoError);
  ASSERT_EQ(scene->Render(), kGeNoError);
  EXPECT_TRUE(scene->pixels == off);
}

TEST_F(TerrainSceneTest, NullArgumentsAndBadGrids) {
  geTerrain* terrain = nullptr;
  EXPECT_EQ(geCreateTerrain(nullptr, &terrain), kGeNullPtrParam);
  const geTerrainSample samples[4] = {};
  const geTerrainDesc empty{0, 1, 1.0f, samples, 0, nullptr, 1, 128, 3, 8};
  EXPECT_EQ(geCreateTerrain(&empty, nullptr), kGeNullPtrParam);
  EXPECT_EQ(geCreateTerrain(&empty, &terrain), kGeIndexOutOfRange);
  EXPECT_EQ(terrain, nullptr);
  EXPECT_EQ(geRenderTerrain(nullptr, nullptr), kGeNullPtrParam);
  EXPECT_EQ(geDestroyTerrain(nullptr), kGeNullPtrParam);
}

TEST_F(TerrainSceneTest, TilesAreCopiedInAndOut) {
  ASSERT_EQ(scene->Build(kWidth, kHeight), kGeNoError) << scene->error;
  int32_t count = 0;
  ASSERT_EQ(geGetTerrainNumTiles(scene->terrain, &count), kGeNoError);
  ASSERT_EQ(count, 3);
  geTerrainTile tiles[3];
  ASSERT_EQ(geGetTerrainTiles(scene->terrain, tiles), kGeNoError);
  EXPECT_EQ(tiles[2].number, 2);
  EXPECT_EQ(tiles[2].edgeCode[1], 4);
  EXPECT_EQ(tiles[2].edgeCode[5], -4);
  EXPECT_EQ(tiles[1].cornerHeight[0], 2500.0f);
}

}  // namespace

// The software rasteriser on a real context drawing into a 16-bit buffer: edges and trapezoids,
// the polygon set-up, the lanes of the span routines, depth tags, clears and statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "engine/ge_errors.h"
#include "engine/ge_lists.h"
#include "engine/ge_particles.h"
#include "engine/ge_texture_table.h"
#include "engine/ge_raster.h"
#include "engine/ge_software.h"
#include "engine/ge_software_parts.h"
#include "engine/ge_span_buffer.h"
#include "engine_fixture.h"
#include "support/closed_mesh.h"

namespace {

constexpr int kSoftwareRasterWidth = 64;
constexpr int kSoftwareRasterHeight = 48;

class SoftwareRasterTest : public engine_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    geRendererBackEnd* backEnd = nullptr;
    ASSERT_EQ(geSoftwareCreateContext(&backEnd), kGeNoError);
    context.reset(static_cast<geSoftwareContext*>(backEnd));
    ASSERT_EQ(context->Bind(geDisplayRect{0, 0, kSoftwareRasterWidth, kSoftwareRasterHeight}, 3, 0), kGeNoError);
    ASSERT_EQ(context->SetCurrent(true), kGeNoError);
    pixels.assign(kSoftwareRasterWidth * kSoftwareRasterHeight, 0);
    ASSERT_EQ(context->Begin(reinterpret_cast<uint8_t*>(pixels.data()), kSoftwareRasterWidth * 2), kGeNoError);
    context->depthA = 0;
    context->depthB = 1;
    context->ResetStatistics();
  }
  void TearDown() override {
    context.reset();
    EngineTest::TearDown();
  }

  uint16_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * kSoftwareRasterWidth + x]; }
  int Covered() const {
    int n = 0;
    for (uint16_t p : pixels) n += p != 0;
    return n;
  }
  // A screen-space polygon (rhw 1) in the order given.
  int32_t Draw(std::vector<std::pair<float, float>> points, geSoftwareTexture* texture = nullptr,
               uint32_t colour = 0xffffff, uint32_t alphaWord = 0xff000000u) {
    std::vector<geRasterCorner> corners;
    for (auto [x, y] : points) corners.push_back({x, y, 0.5f, 1.0f, 0, 0, colour, 0});
    return geSoftwareDrawCorners(context.get(), texture, 2, 0, alphaWord, corners.data(),
                                 static_cast<int32_t>(corners.size()), 1);
  }
  geTrapezoid Band(float top, float bottom, float left, float right) {
    geTrapezoid t{};
    t.top = top;
    t.bottom = bottom;
    t.left.x = left;
    t.right.x = right;
    t.leftLine = geMakeTrapezoidLine(left, top, left, bottom);
    t.rightLine = geMakeTrapezoidLine(right, top, right, bottom);
    t.frame = reinterpret_cast<uint8_t*>(pixels.data());
    t.pitch = kSoftwareRasterWidth * 2;
    t.clipRight = kSoftwareRasterWidth;
    t.clipBottom = kSoftwareRasterHeight;
    t.affine = 1;
    t.routine = geSpanFlat;
    return t;
  }

  std::unique_ptr<geSoftwareContext> context;
  std::vector<uint16_t> pixels;
};

TEST_F(SoftwareRasterTest, TrapezoidRowsAndColumnsRoundUpFromTheExactEdges) {
  struct Case {
    float top, bottom, left, right;
    int firstRow, rows, firstColumn, columns;
  } cases[] = {
      {10.2f, 10.8f, 10.0f, 13.0f, 0, 0, 0, 0},   // no row centre inside
      {10.0f, 11.0f, 10.0f, 13.0f, 10, 1, 10, 3},  // row 10 only; columns 10..12
      {10.0f, 11.0f, 10.1f, 13.0f, 10, 1, 11, 2},  // columns 11, 12
      {3.5f, 6.0f, 0.0f, 1.0f, 4, 2, 0, 1},
  };
  for (const Case& c : cases) {
    pixels.assign(pixels.size(), 0);
    geSpan.flat = 0x1234;
    geTrapezoid t = Band(c.top, c.bottom, c.left, c.right);
    geSoftwareFillTrapezoid(&t);
    EXPECT_EQ(Covered(), c.rows * c.columns) << c.top << ".." << c.bottom << " x " << c.left << ".." << c.right;
    for (int y = c.firstRow; y < c.firstRow + c.rows; ++y)
      for (int x = c.firstColumn; x < c.firstColumn + c.columns; ++x) EXPECT_EQ(At(x, y), 0x1234) << x << "," << y;
  }
}

TEST_F(SoftwareRasterTest, FlatTopsFlatBottomsAndGeneralTrianglesCoverTheirArea) {
  struct Case {
    std::vector<std::pair<float, float>> points;
    int pixels;
  } cases[] = {
      // Screen order counter-clockwise (the set-up reverses it for the walker). By hand: row y is
      // covered when y is at or below the top edge, and spans the columns at or right of the left
      // edge's x at y, up to the right edge's x at y, exclusive.
      {{{10, 10}, {10, 20}, {20, 10}}, 55},  // flat top: rows 10..19, row y spans 10..30-y: 20 - y
      {{{10, 10}, {0, 20}, {20, 20}}, 90},   // flat bottom: rows 10..19, row y spans 20-y..y: 2y - 20
      // a diamond: rows 0..9 give 2y pixels (90), rows 10..19 give 40 - 2y (110)
      {{{10, 0}, {0, 10}, {10, 20}, {20, 10}}, 200},
      {{{5, 5}, {5, 5}, {5, 5}}, 0},                  // no height
      {{{0, 10}, {30, 10}, {15, 10}}, 0},             // all on one row
  };
  for (const Case& c : cases) {
    pixels.assign(pixels.size(), 0);
    ASSERT_EQ(Draw(c.points), kGeNoError);
    EXPECT_EQ(Covered(), c.pixels) << c.points[1].first << "," << c.points[1].second;
  }
}

// Triangles that share an edge take each pixel along it once: a closed mesh cut finely, its corners
// off the pixel grid, on pixel centres or between them, covers every pixel inside its outline
// exactly once and nothing outside it. Each triangle is filled with its own colour (its number,
// as a 565 pixel), once in the mesh's order and once in the reverse order: a pixel no triangle
// takes stays clear, and one that two take shows a different triangle in the two pictures.
TEST_F(SoftwareRasterTest, TrianglesSharingEdgesCoverEachPixelOfAClosedMeshOnce) {
  constexpr int kWidth = 640, kHeight = 480;
  ASSERT_EQ(context->Bind(geDisplayRect{0, 0, kWidth, kHeight}, 3, 0), kGeNoError);
  for (const test_support::ClosedMesh& mesh : test_support::ClosedMeshes(0.0f)) {
    SCOPED_TRACE(mesh.name);
    const int count = static_cast<int>(mesh.triangles.size());
    ASSERT_LT(count, 0xffff);
    auto picture = [&](bool reversed) {
      pixels.assign(kWidth * kHeight, 0);
      EXPECT_EQ(context->Begin(reinterpret_cast<uint8_t*>(pixels.data()), kWidth * 2), kGeNoError);
      for (int i = 0; i < count; ++i) {
        const int n = reversed ? count - 1 - i : i;
        const auto& t = mesh.triangles[static_cast<size_t>(n)];
        const auto& p = mesh.points;
        // Triangle n + 1 as 565 (each 8-bit channel in the middle of its 565 step).
        const uint32_t k = static_cast<uint32_t>(n + 1);
        const uint32_t colour = (((k >> 11) << 3) | 4) << 16 | ((((k >> 5) & 63) << 2) | 2) << 8 | (((k & 31) << 3) | 4);
        // The walker draws the screen's counter-clockwise order.
        EXPECT_EQ(Draw({{p[t[0]][0], p[t[0]][1]}, {p[t[2]][0], p[t[2]][1]}, {p[t[1]][0], p[t[1]][1]}}, nullptr, colour),
                  kGeNoError);
      }
      return pixels;
    };
    const std::vector<uint16_t> forward = picture(false), backward = picture(true);
    int gaps = 0, twice = 0, outside = 0;
    std::string first;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint16_t a = forward[static_cast<size_t>(y * kWidth + x)], b = backward[static_cast<size_t>(y * kWidth + x)];
        const bool inside = mesh.Inside(x, y, 0.0f);
        if (inside ? a != 0 && a == b : a == 0 && b == 0) continue;
        (!inside ? outside : a == 0 ? gaps : twice) += 1;
        if (first.empty()) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    EXPECT_EQ(gaps, 0) << "pixels inside drawn by no triangle; first " << first;
    EXPECT_EQ(twice, 0) << "pixels drawn by two triangles; first " << first;
    EXPECT_EQ(outside, 0) << "pixels outside drawn; first " << first;
  }
}

TEST_F(SoftwareRasterTest, TheOppositeWindingDrawsNothing) {
  ASSERT_EQ(Draw({{10, 10}, {10, 20}, {20, 10}}), kGeNoError);
  const int covered = Covered();
  EXPECT_GT(covered, 0);
  pixels.assign(pixels.size(), 0);
  ASSERT_EQ(Draw({{10, 10}, {20, 10}, {10, 20}}), kGeNoError);
  EXPECT_EQ(Covered(), 0);
}

TEST_F(SoftwareRasterTest, AnUntexturedPolygonIsFilledInTheDisplayFormatWithoutDepth) {
  std::fill(context->depthBuffer.begin(), context->depthBuffer.end(), 0xabcdef01u);
  ASSERT_EQ(Draw({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, nullptr, 0x00ff8000u), kGeNoError);
  EXPECT_EQ(context->spanRoutine, geSpanFlat);
  EXPECT_EQ(At(5, 5), (0x1f << 11) | (0x20 << 5) | 0) << "565, not the 0x00RRGGBB word";
  for (uint32_t d : context->depthBuffer) ASSERT_EQ(d, 0xabcdef01u);
}

TEST_F(SoftwareRasterTest, ScreenSpaceCornersLandOnTheirPixels) {
  ASSERT_EQ(Draw({{2, 3}, {2, 5}, {6, 5}, {6, 3}}), kGeNoError);
  EXPECT_EQ(Covered(), 8);
  EXPECT_NE(At(2, 3), 0);
  EXPECT_NE(At(5, 4), 0);
  EXPECT_EQ(At(6, 4), 0);
  EXPECT_EQ(At(2, 5), 0);
}

TEST_F(SoftwareRasterTest, PolygonsBeyondTheViewportAreCutToIt) {
  ASSERT_EQ(Draw({{-100, -100}, {-100, 1000}, {1000, 1000}, {1000, -100}}), kGeNoError);
  EXPECT_EQ(Covered(), kSoftwareRasterWidth * kSoftwareRasterHeight);
}

TEST_F(SoftwareRasterTest, AreaAndCountStatistics) {
  ASSERT_EQ(Draw({{0, 0}, {0, 10}, {10, 10}}), kGeNoError);
  ASSERT_EQ(Draw({{0, 0}, {0, 4}, {5, 4}, {5, 0}}), kGeNoError);
  geRenderStats stats{};
  context->GetStatistics(&stats);
  EXPECT_EQ(stats.word[11].i, 2);
  EXPECT_EQ(stats.word[12].i, 3);
  EXPECT_EQ(stats.word[14].i, 50 + 20);
  EXPECT_EQ(stats.word[13].i, 1);
  EXPECT_GT(stats.word[15].i, 0);
  EXPECT_EQ(stats.word[15].i, stats.word[18].i);
}

// The set-up on clip-space corners: w picks the mapping, fog and the texture scaling.
class SetUpTest : public SoftwareRasterTest {
 protected:
  int32_t DrawAtW(std::vector<float> ws, geSoftwareTexture* texture, std::vector<std::pair<float, float>> uv = {}) {
    std::vector<geRasterCorner> corners;
    const float xy[4][2] = {{0.1f, 0.1f}, {0.1f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.1f}};
    for (size_t i = 0; i < ws.size(); ++i) {
      const float w = ws[i];
      const auto [u, v] = i < uv.size() ? uv[i] : std::pair<float, float>{0, 0};
      corners.push_back({xy[i][0] * w, xy[i][1] * w, 0.5f * w, w, u, v, 0xffffff, 0});
    }
    return geSoftwareDrawCorners(context.get(), texture, 2, 0, 0xff000000u, corners.data(),
                                 static_cast<int32_t>(corners.size()), 0);
  }
  void SetContext(uint32_t mask, std::initializer_list<std::pair<int, float>> floats,
                  std::initializer_list<std::pair<int, int32_t>> ints) {
    geRenderingContext rc{};
    context->GetRenderingContext(&rc);
    for (auto [i, f] : floats) rc.word[i].f = f;
    for (auto [i, v] : ints) rc.word[i].i = v;
    ASSERT_EQ(context->SetRenderingContext(mask, &rc), kGeNoError);
  }
};

TEST_F(SetUpTest, TheNearestVertexDecidesTheMapping) {
  geSoftwareTexture texture{};
  ASSERT_EQ(geSetSoftwareTextureSize(&texture, 8, 8), 0);
  SetContext(0x1, {{2, 10.0f}}, {{0, 0}, {1, 8}});
  ASSERT_EQ(DrawAtW({20, 20, 20}, &texture), kGeNoError);
  EXPECT_EQ(geSpan.affine, 1) << "every vertex beyond the distance";
  ASSERT_EQ(DrawAtW({20, 5, 20}, &texture), kGeNoError);
  EXPECT_EQ(geSpan.affine, 0) << "one vertex nearer";
  SetContext(0x1, {{2, 0.0f}}, {{0, 0}, {1, 8}});
  ASSERT_EQ(DrawAtW({1000, 1000, 1000}, &texture), kGeNoError);
  EXPECT_EQ(geSpan.affine, 0) << "distance 0: everything perspective-correct";
  SetContext(0x1, {{2, 0.0f}}, {{0, 1}, {1, 8}});
  ASSERT_EQ(DrawAtW({1, 1, 1}, &texture), kGeNoError);
  EXPECT_EQ(geSpan.affine, 1) << "perspective correction off";
}

// A row whose depth words are all nearer than the polygon's is left as it was, pixels and depth
// alike; a row hidden in part draws its other pixels exactly as with nothing in front.
TEST_F(SetUpTest, RowsTheDepthTestHidesAreLeftAsTheyWere) {
  std::vector<uint16_t> texels(64);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint16_t>(0x1000 + i * 1031);
  geSoftwareTexture texture{};
  texture.texels = texels.data();
  texture.format = 3;
  ASSERT_EQ(geSetSoftwareTextureSize(&texture, 8, 8), 0);
  SetContext(0x1, {{2, 0.0f}}, {{0, 0}, {1, 8}});  // perspective-correct, runs of 8
  context->depthMode = 3;
  constexpr uint16_t kUntouched = 0x0001;
  constexpr uint32_t kNear = 0xffffffffu;
  // Rows 8 and 12 hidden whole, row 15 left of column 16.
  auto draw = [&](bool inFront) {
    pixels.assign(pixels.size(), kUntouched);
    std::fill(context->depthBuffer.begin(), context->depthBuffer.end(), 0u);
    if (inFront) {
      for (int x = 0; x < kSoftwareRasterWidth; ++x)
        context->depthBuffer[8 * kSoftwareRasterWidth + x] = context->depthBuffer[12 * kSoftwareRasterWidth + x] = kNear;
      for (int x = 0; x < 16; ++x) context->depthBuffer[15 * kSoftwareRasterWidth + x] = kNear;
    }
    EXPECT_EQ(DrawAtW({1.0f, 1.6f, 2.2f, 1.3f}, &texture, {{0, 0}, {0, 3}, {3, 3}, {3, 0}}), kGeNoError);
    return std::pair{pixels, context->depthBuffer};
  };
  const auto [open, openDepth] = draw(false);
  const auto [hidden, hiddenDepth] = draw(true);
  const auto& openPixels = open;  // a named local: clang 14 cannot capture a structured binding
  auto drawn = [&](int y) {
    int n = 0;
    for (int x = 0; x < kSoftwareRasterWidth; ++x) n += openPixels[static_cast<size_t>(y * kSoftwareRasterWidth + x)] != kUntouched;
    return n;
  };
  ASSERT_GT(drawn(8), 16) << "the polygon covers the hidden rows";
  ASSERT_GT(drawn(12), 16);
  ASSERT_GT(drawn(15), 16);
  for (int y = 0; y < kSoftwareRasterHeight; ++y)
    for (int x = 0; x < kSoftwareRasterWidth; ++x) {
      const auto i = static_cast<size_t>(y * kSoftwareRasterWidth + x);
      if (y == 8 || y == 12 || (y == 15 && x < 16)) {
        EXPECT_EQ(hidden[i], kUntouched) << x << "," << y;
        EXPECT_EQ(hiddenDepth[i], kNear) << x << "," << y;
      } else {
        EXPECT_EQ(hidden[i], open[i]) << x << "," << y;
        EXPECT_EQ(hiddenDepth[i], openDepth[i]) << x << "," << y;
      }
    }
  context->depthMode = 0;
}

TEST_F(SetUpTest, WrappedCoordinatesMoveDownByWholeTextures) {
  geSoftwareTexture texture{};
  ASSERT_EQ(geSetSoftwareTextureSize(&texture, 1, 1), 0);
  SetContext(0x1 | 0x400000, {{2, 0.0f}}, {{0, 0}, {1, 8}, {31, 1}});
  struct Case {
    float u0, u1;
    float expected0, expected1;
  } cases[] = {{3.25f, 4.75f, 0.25f, 1.75f}, {300.5f, 301.0f, 44.5f, 45.0f}};
  for (const Case& c : cases) {
    ASSERT_EQ(DrawAtW({1, 1, 1}, &texture, {{c.u0, 0}, {c.u1, 0}, {c.u0, 0}}), kGeNoError);
    const geRasterVertex* v = geRasterVertices();
    // Slot 0 is the first corner; the larger u of each edge loses 1 (twice for the middle one).
    EXPECT_FLOAT_EQ(v[0].u, c.expected0 * 65536.0f);
    EXPECT_FLOAT_EQ(v[2].u, c.expected1 * 65536.0f - 2.0f);
  }
}

TEST_F(SetUpTest, FogRisesWithWAndEqualEndsMakeAStep) {
  SetContext(0x20 | 0x80 | 0x100, {{11, 0.0f}, {12, 1.0f}}, {{7, 1}});
  struct Case {
    float w, fog;
  } cases[] = {{0.99609375f, 32639.00390625f}, {0.996f, 32508.45f}, {0.0f + 0.5f, 16319.5f}};
  for (const Case& c : cases) {
    ASSERT_EQ(DrawAtW({c.w, c.w, c.w}, nullptr), kGeNoError);
    EXPECT_NEAR(geRasterVertices()[0].fog, c.fog, 0.1f) << c.w;
  }
  SetContext(0x80 | 0x100, {{11, 5.0f}, {12, 5.0f}}, {});
  ASSERT_EQ(DrawAtW({6, 6, 6}, nullptr), kGeNoError);
  EXPECT_FLOAT_EQ(geRasterVertices()[0].fog, 32639.00390625f);
  ASSERT_EQ(DrawAtW({4, 4, 4}, nullptr), kGeNoError);
  EXPECT_FLOAT_EQ(geRasterVertices()[0].fog, 0.0f);
}

TEST_F(SetUpTest, TableFogIsStoredAsVertexFogInTheCallersRecordToo) {
  geRenderingContext rc{};
  context->GetRenderingContext(&rc);
  rc.word[7].i = 2;
  ASSERT_EQ(context->SetRenderingContext(0x20, &rc), kGeNoError);
  EXPECT_EQ(rc.word[7].i, 1);
  geRenderingContext stored{};
  context->GetRenderingContext(&stored);
  EXPECT_EQ(stored.word[7].i, 1);
}

TEST_F(SetUpTest, TheAlphaWordAndTheTextureChooseTheSpanRoutine) {
  std::vector<uint16_t> texels(64, 0x7fff);
  geSoftwareTexture texture{};
  ASSERT_EQ(geSetSoftwareTextureSize(&texture, 8, 8), 0);
  texture.texels = texels.data();
  texture.format = 3;
  context->SetAlpha(1);
  auto routineFor = [&](uint32_t alphaWord, int32_t depthMode) {
    context->depthMode = depthMode;
    std::vector<geRasterCorner> corners = {{1, 1, 0.5f, 1, 0, 0, 0xffffff, 0}, {1, 5, 0.5f, 1, 0, 0, 0xffffff, 0},
                                           {5, 5, 0.5f, 1, 0, 0, 0xffffff, 0}};
    geSoftwareDrawCorners(context.get(), &texture, 2, 0, alphaWord, corners.data(), 3, 1);
    return context->spanRoutine;
  };
  EXPECT_EQ(routineFor(0xff000000u, 0), geSpanShaded);
  EXPECT_EQ(routineFor(0x80000000u, 0), geSpanBlended);
  EXPECT_EQ(routineFor(0xff000000u, 3), geSpanShadedZ);
  EXPECT_EQ(routineFor(0x80000000u, 3), geSpanBlendedZ);
  texture.alphaChannel = 1;
  EXPECT_EQ(routineFor(0xff000000u, 0), geSpanTextureAlpha);
  texture.alphaChannel = 0;
  texture.oneBitAlpha = 1;
  EXPECT_EQ(routineFor(0xff000000u, 3), geSpanMasked);
  texture.oneBitAlpha = 0;
  context->SetAlpha(0);
  EXPECT_EQ(routineFor(0x80000000u, 0), geSpanShaded) << "alpha switch off";
}

TEST_F(SetUpTest, ThePerspectiveDistanceAndTheMeshSortDirectionAreDerived) {
  SetContext(0x1, {{2, 4.0f}}, {});
  EXPECT_FLOAT_EQ(context->inversePerspectiveDistance, 0.25f);
  SetContext(0x1, {{2, -3.0f}}, {});
  EXPECT_FLOAT_EQ(context->inversePerspectiveDistance, 0.0f);
  SetContext(0x2000 | 0x8000 | 0x100000, {}, {{17, 0}, {19, 0}, {26, 1}});
  EXPECT_EQ(context->meshSortDirection, 0);
  SetContext(0x2000, {}, {{17, 3}});
  EXPECT_EQ(context->meshSortDirection, 1);
}

// A screen-parallel quad: 1/w is the same, and the trapezoid's largest, at every pixel, so the
// wrapped routines read the last entry of their reciprocal table. 16 by 16 pixels over a 4 by 4
// texture of 16 colours: each texel covers one 4 by 4 block, as the unwrapped routine draws it
// (before, every pixel showed texel 0).
TEST_F(SetUpTest, AWrappedPerspectiveQuadShowsEveryTexel) {
  std::vector<uint16_t> texels(16);
  for (int i = 0; i < 16; ++i) texels[static_cast<size_t>(i)] = static_cast<uint16_t>((i + 8) << 11 | (3 * i) << 5 | (31 - i));
  geSoftwareTexture texture{};
  ASSERT_EQ(geSetSoftwareTextureSize(&texture, 4, 4), 0);
  texture.texels = texels.data();
  texture.format = 3;
  std::vector<geRasterCorner> corners = {{16, 16, 0.5f, 1, 0, 0, 0xffffff, 0},
                                         {16, 32, 0.5f, 1, 0, 1, 0xffffff, 0},
                                         {32, 32, 0.5f, 1, 1, 1, 0xffffff, 0},
                                         {32, 16, 0.5f, 1, 1, 0, 0xffffff, 0}};
  auto draw = [&](int32_t wrap) {
    pixels.assign(pixels.size(), 0);
    SetContext(0x1 | 0x400000, {{2, 0.0f}}, {{0, 0}, {1, 8}, {31, wrap}});
    EXPECT_EQ(geSoftwareDrawCorners(context.get(), &texture, 2, 0, 0xff000000u, corners.data(), 4, 1), kGeNoError);
    return pixels;
  };
  const std::vector<uint16_t> plain = draw(0);
  const std::vector<uint16_t> wrapped = draw(1);
  EXPECT_EQ(context->spanRoutine, geSpanWrappedShaded);
  // Each texel's block, read at its centre (the block edges fall on exact texel boundaries, where
  // the wrapped set-up's rounding may take the texel before): texel i has red i + 8, and full
  // light takes one step off, so the pixel's red is i + 7.
  std::set<uint16_t> colours;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const size_t at = static_cast<size_t>(16 + 4 * r + 2) * kSoftwareRasterWidth + static_cast<size_t>(16 + 4 * c + 2);
      colours.insert(wrapped[at]);
      EXPECT_EQ(wrapped[at] >> 11, r * 4 + c + 7) << "block " << c << "," << r;
      EXPECT_EQ(wrapped[at], plain[at]) << "block " << c << "," << r;
    }
  EXPECT_EQ(colours.size(), 16u);
}

// Lanes of the span routines: one pixel of a known texel.
class LaneTest : public SoftwareRasterTest {
 protected:
  uint16_t ShadeOne(uint16_t texel, int32_t textureFormat, int32_t light, int32_t fog, void (*routine)() = geSpanShaded,
                    uint16_t destination = 0, int32_t alpha = 32640) {
    texels[0] = texel;
    geSpan.texels = texels.data();
    geSpan.uMask = 0xffff;
    geSpan.vMask = 0;
    geSpan.u = geSpan.v = geSpan.du = geSpan.dv = 0;
    geSpan.texture = geGetPixelFormatShading(textureFormat);
    geSpan.red = geSpan.green = geSpan.blue = light;
    geSpan.dred = geSpan.dgreen = geSpan.dblue = 0;
    geSpan.fog = fog;
    geSpan.dfog = 0;
    geSpan.alpha = alpha;
    geSpan.pretouch = 0;
    pixels[0] = destination;
    geSpan.row = reinterpret_cast<uint8_t*>(pixels.data());
    geSpan.depthRow = reinterpret_cast<uint8_t*>(context->depthBuffer.data());
    geSpan.depthLeft = 0;
    geSpan.x = 0;
    geSpan.count = 1;
    routine();
    return pixels[0];
  }
  static uint16_t P555(int r, int g, int b) { return static_cast<uint16_t>(r << 10 | g << 5 | b); }
  std::vector<uint16_t> texels = std::vector<uint16_t>(1, 0);
};

TEST_F(LaneTest, FullLightLosesOneStepAndHalfLightHalves) {
  geSpan.display = geGetPixelFormatShading(2);
  geSetSpanFogColour(0, 2);
  EXPECT_EQ(ShadeOne(P555(31, 16, 1), 2, 32640, 0), P555(30, 15, 0));
  EXPECT_EQ(ShadeOne(P555(31, 31, 31), 2, 128 * 128, 0), P555(15, 15, 15));
  // 565: green keeps five bits, so its lowest bit is 0.
  EXPECT_EQ(ShadeOne(static_cast<uint16_t>(31 << 11 | 63 << 5 | 31), 3, 32640, 0) & 0x20, 0);
}

TEST_F(LaneTest, FullFogGivesTheFogColour) {
  geSetSpanFogColour(P555(31, 31, 31), 2);
  EXPECT_EQ(ShadeOne(P555(0, 16, 31), 2, 32640, 32639), P555(30, 30, 30));
}

TEST_F(LaneTest, TexelAlphaWeighsTexelAgainstDestination) {
  geSpan.display = geGetPixelFormatShading(3);
  geSetSpanFogColour(0, 3);
  const uint16_t white565 = 0xffff;
  // Alpha 0: the destination stays, give or take one step per channel.
  const uint16_t kept = ShadeOne(0x0fff, 4, 32640, 0, geSpanTextureAlpha, white565);
  EXPECT_GE(kept >> 11, 30);
  EXPECT_GE(kept & 0x1f, 30);
  // Alpha 15 of 15 covers about 93%: a black texel leaves about 7% of a white destination.
  const uint16_t covered = ShadeOne(0xf000, 4, 32640, 0, geSpanTextureAlpha, white565);
  EXPECT_NEAR((covered >> 11) / 31.0, 0.07, 0.04);
  EXPECT_NEAR((covered & 0x1f) / 31.0, 0.07, 0.04);
}

TEST_F(LaneTest, AMaskedTexelLeavesPixelAndDepth) {
  geSpan.display = geGetPixelFormatShading(3);
  geSetSpanFogColour(0, 3);
  geSpan.depthTest = 1;
  context->depthBuffer[0] = 5;
  geSpan.depth = 0x01000010;
  geSpan.ddepth = 0;
  EXPECT_EQ(ShadeOne(0x7fff, 5, 32640, 0, geSpanMasked, 0x1234), 0x1234);
  EXPECT_EQ(context->depthBuffer[0], 5u);
  geSpan.depth = 0x01000010;
  EXPECT_NE(ShadeOne(0xffff, 5, 32640, 0, geSpanMasked, 0x1234), 0x1234);
  EXPECT_EQ(context->depthBuffer[0], 0x01000010u);
  // An equal depth passes; a lower one does not.
  geSpan.depth = 0x01000010;
  EXPECT_NE(ShadeOne(0xffff, 5, 32640, 0, geSpanMasked, 0x1234), 0x1234);
  geSpan.depth = 0x0100000f;
  EXPECT_EQ(ShadeOne(0xffff, 5, 32640, 0, geSpanMasked, 0x1234), 0x1234);
  geSpan.depthTest = 0;
}

TEST(SpanRuns, PerspectiveSpansRunInPiecesOfTheRunLength) {
  struct Case {
    int32_t count, n;
    std::vector<int32_t> runs;
  } cases[] = {{17, 8, {8, 8, 1}}, {16, 8, {8, 8}}, {5, 8, {5}}, {0, 8, {}}, {3, 1, {1, 1, 1}}};
  for (const Case& c : cases) {
    int32_t runs[64];
    const int32_t total = geSpanPerspectiveRuns(c.count, c.n, runs, 64);
    EXPECT_EQ(std::vector<int32_t>(runs, runs + total), c.runs) << c.count;
  }
}

// A span is hidden only when the test fails for every one of its pixels: d below each word,
// compared unsigned, equal words passing.
TEST(SpanHidden, EveryPixelMustFail) {
  struct Case {
    const char* name;
    int32_t count;
    uint32_t d;
    int32_t dd;
    int32_t passing;  // the one pixel whose word is the span's own, or -1
    bool hidden;
  } cases[] = {
      {"one pixel", 1, 100, 0, -1, true},
      {"one pixel passing", 1, 100, 0, 0, false},
      {"three", 3, 100, 5, -1, true},
      {"three, last passing", 3, 100, 5, 2, false},
      {"a run of eight", 8, 100, -3, -1, true},
      {"eight, first passing", 8, 100, -3, 0, false},
      {"eight, fifth passing", 8, 100, -3, 4, false},
      {"eight, last passing", 8, 100, -3, 7, false},
      {"thirteen", 13, 0x7ffffff0u, 4, -1, true},
      {"thirteen, across the sign bit", 13, 0x7ffffff0u, 4, 9, false},
      {"thirteen, last passing", 13, 0x7ffffff0u, 4, 12, false},
      {"a row", 300, 0x01000000u, 1000, -1, true},
      {"a row, its last pixel passing", 300, 0x01000000u, 1000, 299, false},
      {"a row, one in the middle", 300, 0xfff00000u, -77, 150, false},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> words(static_cast<size_t>(c.count));
    for (int32_t i = 0; i < c.count; ++i) {
      const uint32_t own = c.d + static_cast<uint32_t>(i) * static_cast<uint32_t>(c.dd);
      words[static_cast<size_t>(i)] = i == c.passing ? own : own + 1;  // one above the span's own fails
    }
    EXPECT_EQ(geSpanHidden(reinterpret_cast<const uint8_t*>(words.data()), c.d, static_cast<uint32_t>(c.dd), c.count),
              c.hidden)
        << c.name;
  }
}

TEST(SpanTables, ReciprocalsAndLeadingZeros) {
  geBuildSpanTables();
  EXPECT_EQ(geSpanReciprocal(1), 1u << 28);
  EXPECT_EQ(geSpanReciprocal(0), 1u << 28);
  EXPECT_EQ(geSpanReciprocal(4096), 65536u);
  EXPECT_EQ(geSpanLeadingZeros(0), 7);
  EXPECT_EQ(geSpanLeadingZeros(1), 6);
  EXPECT_EQ(geSpanLeadingZeros(64), 0);
  EXPECT_EQ(geSpanLeadingZeros(127), 0);
}

TEST(SoftwareTextureSize, PowersOfTwoUpTo256) {
  geSoftwareTexture t{};
  ASSERT_EQ(geSetSoftwareTextureSize(&t, 128, 64), 0);
  EXPECT_EQ(t.log2Width, 7);
  EXPECT_EQ(t.log2Height, 6);
  EXPECT_EQ(t.uMask, 0x7fffffu);
  EXPECT_EQ(t.vMask, 0x3fu << 23);
  EXPECT_EQ(geSetSoftwareTextureSize(&t, 100, 64), 19);
  EXPECT_EQ(geSetSoftwareTextureSize(&t, 64, 512), 20);
}

TEST_F(SoftwareRasterTest, TexturesWrapAtTheirWidth) {
  std::vector<uint16_t> texels = {0x0801, 0x0802, 0x0803, 0x0804};  // one row of 4 in 565
  geSoftwareTexture texture{};
  ASSERT_EQ(geSetSoftwareTextureSize(&texture, 4, 1), 0);
  geSpan.texels = texels.data();
  geSpan.uMask = texture.uMask;
  geSpan.vMask = texture.vMask;
  geSpan.texture = geGetPixelFormatShading(3);
  geSetSpanFogColour(0, 3);
  geSpan.u = 4 << 16;
  geSpan.du = 1 << 16;
  geSpan.v = geSpan.dv = 0;
  geSpan.red = geSpan.green = geSpan.blue = 32640;
  geSpan.dred = geSpan.dgreen = geSpan.dblue = geSpan.fog = geSpan.dfog = 0;
  geSpan.row = reinterpret_cast<uint8_t*>(pixels.data());
  geSpan.x = 0;
  geSpan.count = 5;
  geSpan.pretouch = 0;
  geSpanShaded();
  EXPECT_EQ(pixels[0], pixels[4]) << "column 4 continues at column 0";
  EXPECT_NE(pixels[0], pixels[1]);
}

// The white material made around a texture added on its own, or around a particle system's
// texture, holds a texture reference; removing it gives that reference back and no more.
TEST_F(SoftwareRasterTest, WrapperMaterialsHoldTheirOwnTextureReference) {
  geTexture* texture = nullptr;
  ASSERT_EQ(geGetParticleTexture(nullptr, &texture), kGeNoError);
  const int32_t before = texture->refCount;
  ASSERT_EQ(context->AddTexture(texture), kGeNoError);
  EXPECT_EQ(texture->refCount, before + 1);
  ASSERT_EQ(context->AddTexture(texture), kGeNoError);
  EXPECT_EQ(texture->refCount, before + 1) << "a second add only counts on the wrapper";
  ASSERT_EQ(context->RemoveTexture(texture), kGeNoError);
  ASSERT_EQ(context->RemoveTexture(texture), kGeNoError);
  EXPECT_EQ(texture->refCount, before);

  geParticleSystemDesc desc{};
  desc.word[9].f = 1;   // size
  desc.word[24].i = 2;  // count
  desc.word[27].f = 1;  // lifetime
  geParticleSystem* system = nullptr;
  ASSERT_EQ(geCreateParticleSystem(&desc, &system), kGeNoError);
  const int32_t held = texture->refCount;
  ASSERT_EQ(context->AddParticleSystem(system, 0), kGeNoError);
  EXPECT_EQ(texture->refCount, held + 1);
  ASSERT_EQ(context->RemoveParticleSystem(system), kGeNoError);
  EXPECT_EQ(texture->refCount, held);
  EXPECT_EQ(geDestroyParticleSystem(system), kGeNoError);
  // The engine's termination then releases the particle texture exactly once more.
}

TEST_F(SoftwareRasterTest, TheDepthTagZeroesTheBufferEvery256thClear) {
  ASSERT_FALSE(context->depthBuffer.empty());
  EXPECT_EQ(context->depthTag, 1) << "activation applies the clear rule once";
  context->depthBuffer[7] = 0xdeadbeef;
  for (int i = 0; i < 254; ++i) context->Clear(nullptr, 0, 1);
  EXPECT_EQ(context->depthTag, 255);
  EXPECT_EQ(context->depthBuffer[7], 0xdeadbeefu);
  context->Clear(nullptr, 0, 1);
  EXPECT_EQ(context->depthTag, 0);
  EXPECT_EQ(context->depthBuffer[7], 0u);
  context->Clear(nullptr, 0, 1);
  EXPECT_EQ(context->depthTag, 1);
}

TEST_F(SoftwareRasterTest, ClearsFillByDisplayFormat) {
  struct Case {
    int32_t format;
    int bytes;  // 0: not cleared
  } cases[] = {{2, 2}, {3, 2}, {4, 2}, {7, 4}, {8, 4}, {6, 0}, {1, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> frame(16 * 4 * 4, 0xee);
    ASSERT_EQ(context->Bind(geDisplayRect{0, 0, 4, 4}, c.format, 0), kGeNoError);
    context->Begin(frame.data(), 16);
    context->backgroundPacked = 0x11223344u;
    const geDisplayRect rect{1, 1, 3, 2};
    context->Clear(&rect, 1, 0);
    if (c.bytes == 0) {
      for (uint8_t b : frame) ASSERT_EQ(b, 0xee) << c.format;
      continue;
    }
    const uint8_t* p = frame.data() + 16 + c.bytes;
    if (c.bytes == 2) {
      EXPECT_EQ(p[0], 0x44) << c.format;
      EXPECT_EQ(p[1], 0x33);
      EXPECT_EQ(p[2], 0x44);
      EXPECT_EQ(p[4], 0xee) << "column 3 is outside";
    } else {
      uint32_t v;
      std::memcpy(&v, p + 4, 4);
      EXPECT_EQ(v, 0x11223344u) << c.format;
      EXPECT_EQ(p[8], 0xee);
    }
    EXPECT_EQ(frame[16 * 2 + c.bytes], 0xee) << "row 2 is outside";
  }
}

TEST_F(SoftwareRasterTest, PresentCopiesRowsAndClearsTheSecondRectangle) {
  std::vector<uint16_t> render(8 * 4, 0x5555), primary(8 * 4, 0);
  context->backgroundPacked = 0x0101;
  const geDisplayRect all{0, 0, 8, 4}, second{2, 1, 4, 3};
  context->CopyPixels(reinterpret_cast<uint8_t*>(render.data()), 16, all, reinterpret_cast<uint8_t*>(primary.data()),
                      16, all, &second);
  for (uint16_t p : primary) ASSERT_EQ(p, 0x5555);
  EXPECT_EQ(render[8 + 2], 0x0101);
  EXPECT_EQ(render[16 + 3], 0x0101);
  EXPECT_EQ(render[8 + 4], 0x5555);
  EXPECT_EQ(render[0], 0x5555);
}

TEST_F(SoftwareRasterTest, AStripOfSixIndicesGivesFourTrianglesOfOneWinding) {
  // Two columns of points down the screen: a strip over the rectangle 0..30 x 0..20.
  const float v[6][7] = {{0, 0, 0.5f, 1, 0, 0, 0}, {0, 20, 0.5f, 1, 0, 0, 0}, {10, 0, 0.5f, 1, 0, 0, 0},
                         {10, 20, 0.5f, 1, 0, 0, 0}, {30, 0, 0.5f, 1, 0, 0, 0}, {30, 20, 0.5f, 1, 0, 0, 0}};
  std::vector<uint32_t> words(6 * 7);
  for (int i = 0; i < 6; ++i) {
    std::memcpy(&words[i * 7], v[i], 6 * 4);
    words[i * 7 + 6] = 0xffffff;
  }
  const int32_t indices[6] = {0, 1, 2, 3, 4, 5};
  geTriangleList list{};
  list.flags = kGeTriangleListScreenSpace;
  list.alpha = 1;
  list.vertexCount = 6;
  list.vertices = words.data();
  list.indexKind = 2;
  list.indexCount = 6;
  list.indices = indices;
  ASSERT_EQ(context->RenderTriangleList(&list), kGeNoError);
  geRenderStats stats{};
  context->GetStatistics(&stats);
  EXPECT_EQ(stats.word[12].i, 4);
  EXPECT_EQ(Covered(), 30 * 20) << "every triangle of the strip drawn";
}

TEST_F(SoftwareRasterTest, ListIndicesPastTheVerticesAreRefused) {
  std::vector<uint32_t> words(3 * 7, 0);
  const int32_t bad[3] = {0, 1, 3};
  geTriangleList list{};
  list.flags = kGeTriangleListScreenSpace;
  list.vertexCount = 3;
  list.vertices = words.data();
  list.indexCount = 3;
  list.indices = bad;
  EXPECT_EQ(context->RenderTriangleList(&list), kGeIndexOutOfRange);
  list.vertexCount = 1025;
  EXPECT_EQ(context->RenderTriangleList(&list), kGeIndexOutOfRange);
  const float points[6] = {0, 0, 0, 1, 1, 1};
  const int32_t first[1] = {0}, second[1] = {2};
  geLineList lines{{1, 1, 1}, 2, 1, points, first, second};
  EXPECT_EQ(context->RenderLineList(&lines), kGeIndexOutOfRange);
}

TEST(LineClip, PlanesCutAtTheirCrossings) {
  {
    float a[4] = {0.5f, 0.5f, -1, 2}, b[4] = {0.5f, 0.5f, 1, 2};
    uint32_t ca = 16, cb = 0;
    ASSERT_TRUE(geClipLine(a, &ca, b, &cb));
    EXPECT_FLOAT_EQ(a[2], 0.0f) << "cut at z = 0, halfway";
    EXPECT_FLOAT_EQ(a[3], 2.0f);
  }
  {
    float a[4] = {-1, 0.5f, 0.5f, 1}, b[4] = {-2, 0.5f, 0.5f, 1};
    uint32_t ca = 1, cb = 1;
    EXPECT_FALSE(geClipLine(a, &ca, b, &cb)) << "both left of the view";
  }
  {
    float a[4] = {-1, 0.5f, 0.5f, 1}, b[4] = {1, 0.5f, 0.5f, 1};
    uint32_t ca = 1, cb = 0;
    ASSERT_TRUE(geClipLine(a, &ca, b, &cb));
    EXPECT_FLOAT_EQ(a[0], 0.0f);
    EXPECT_EQ(ca, 0u);
  }
}

TEST_F(SoftwareRasterTest, LinesDrawOnePixelPerStepWithoutTheLastPoint) {
  context->viewWidth = 1;
  context->viewHeight = 1;
  context->viewLeft = 0.5f;
  context->viewTop = 0.5f;
  const float a[4] = {2, 3, 0, 1}, b[4] = {7, 3, 0, 1};
  ASSERT_EQ(geSoftwareDrawLine(context.get(), a, b, 0x7777), kGeNoError);
  EXPECT_EQ(Covered(), 5);
  EXPECT_EQ(At(2, 3), 0x7777);
  EXPECT_EQ(At(7, 3), 0);
  pixels.assign(pixels.size(), 0);
  ASSERT_EQ(geSoftwareDrawLine(context.get(), a, a, 0x7777), kGeNoError);
  EXPECT_EQ(Covered(), 0);
}

TEST(MeshSort, DepthKeysSortByTheDirectionSwitch) {
  std::vector<std::pair<float, int32_t>> keys = {{5, 0}, {1, 1}, {3, 2}};
  geSortDepthKeys(&keys, 0);
  EXPECT_EQ(keys[0].first, 5);
  EXPECT_EQ(keys[1].first, 3);
  EXPECT_EQ(keys[2].first, 1);
  geSortDepthKeys(&keys, 1);
  EXPECT_EQ(keys[0].first, 1);
  EXPECT_EQ(keys[2].first, 5);
}

// A triangle leaving the left plane (x >= 0) at B: A and C inside, B outside. The walk gives
// A, the vertex entering the plane on A-B, the vertex leaving it on B-C, then C; every new vertex
// sits at t = 1/2. Colours by hand: mode 2 interpolates the three colour bytes (alpha 0); the
// other modes give the first new vertex the inside vertex's colour (A) and the second the
// outside vertex's (B).
TEST(Clipper, NewVerticesTakeTheirColoursByTheColourMode) {
  struct Case {
    int32_t mode;
    uint32_t first, second;
  } cases[] = {{2, 0x505050, 0x687078}, {0, 0xff102030, 0x00908070}, {1, 0xff102030, 0x00908070},
               {3, 0xff102030, 0x00908070}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    geRasterVertex* v = geRasterVertices();
    v[0] = {0.5f, 0.2f, 0.5f, 1, 0xff102030, 0, 0, 0};
    v[1] = {-0.5f, 0.4f, 0.5f, 1, 0x00908070, 0, 1, 0};
    v[2] = {0.5f, 0.9f, 0.5f, 1, 0x00406080, 0, 0, 1};
    uint16_t indices[60] = {0, 1, 2};
    uint16_t* list = indices;
    int32_t count = 3;
    uint32_t orCode = 0x01;
    ASSERT_EQ(geClipPolygon(&orCode, 0, c.mode, &count, v, &list), kGeNoError);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[3], 2);
    const geRasterVertex& enter = v[list[1]];
    const geRasterVertex& leave = v[list[2]];
    EXPECT_EQ(enter.x, 0.0f);
    EXPECT_FLOAT_EQ(enter.y, 0.3f);
    EXPECT_FLOAT_EQ(enter.u, 0.5f);
    EXPECT_EQ(leave.x, 0.0f);
    EXPECT_FLOAT_EQ(leave.y, 0.65f);
    EXPECT_FLOAT_EQ(leave.v, 0.5f);
    EXPECT_EQ(enter.colour, c.first);
    EXPECT_EQ(leave.colour, c.second);
  }
}

// Two triangles share the edge B-C, running along it the other way from each other: (A, B, C) and
// (D, C, B). Cut by a plane the edge crosses, both get the very same new vertex on it, bit for bit,
// whatever the plane, so the two cut polygons still meet without a seam.
TEST(Clipper, TwoPolygonsSharingACutEdgeGetTheSameNewVertex) {
  struct Plane {
    const char* name;
    uint32_t bit;
    geRasterVertex inside, outside;  // B and C
  } planes[] = {
      {"near", 0x10, {0.31f, 0.47f, 0.29f, 1.3f, 0x102030, 0, 0.1f, 0.7f}, {0.62f, 0.13f, -0.71f, 0.9f, 0x405060, 0, 0.9f, 0.3f}},
      {"far", 0x20, {0.31f, 0.47f, 0.29f, 1.3f, 0x102030, 0, 0.1f, 0.7f}, {0.62f, 0.13f, 1.71f, 0.9f, 0x405060, 0, 0.9f, 0.3f}},
      {"left", 0x01, {0.31f, 0.47f, 0.29f, 1.3f, 0x102030, 0, 0.1f, 0.7f}, {-0.37f, 0.13f, 0.41f, 0.9f, 0x405060, 0, 0.9f, 0.3f}},
      {"right", 0x02, {0.31f, 0.47f, 0.29f, 1.3f, 0x102030, 0, 0.1f, 0.7f}, {1.37f, 0.13f, 0.41f, 0.9f, 0x405060, 0, 0.9f, 0.3f}},
      {"top", 0x08, {0.31f, 0.47f, 0.29f, 1.3f, 0x102030, 0, 0.1f, 0.7f}, {0.62f, -0.33f, 0.41f, 0.9f, 0x405060, 0, 0.9f, 0.3f}},
      {"bottom", 0x04, {0.31f, 0.47f, 0.29f, 1.3f, 0x102030, 0, 0.1f, 0.7f}, {0.62f, 1.53f, 0.41f, 0.9f, 0x405060, 0, 0.9f, 0.3f}},
  };
  for (const Plane& plane : planes) {
    SCOPED_TRACE(plane.name);
    const geRasterVertex a{0.5f, 0.6f, 0.5f, 1.1f, 0x708090, 0, 0.5f, 0.5f};
    const geRasterVertex d{0.7f, 0.3f, 0.6f, 1.2f, 0x8090a0, 0, 0.2f, 0.2f};
    // The clipped polygon's vertex on B-C: the one new vertex not from the other edge's cut
    // (the cut of the edge to or from the third vertex lands on another line).
    auto cutOfSharedEdge = [&](const geRasterVertex& third, bool insideFirst) {
      geRasterVertex* v = geRasterVertices();
      v[0] = third;
      v[1] = insideFirst ? plane.inside : plane.outside;
      v[2] = insideFirst ? plane.outside : plane.inside;
      uint16_t indices[60] = {0, 1, 2};
      uint16_t* list = indices;
      int32_t count = 3;
      uint32_t orCode = plane.bit;
      EXPECT_EQ(geClipPolygon(&orCode, 0, 2, &count, v, &list), kGeNoError);
      EXPECT_EQ(count, 4);
      // Walking third, first, second: the shared edge (first, second) is cut second in the walk
      // when first is inside, and the cut of (second, third) comes after it.
      geRasterVertex cut{};
      for (int32_t i = 0; i < count; ++i)
        if (list[i] >= 3) {
          const geRasterVertex& p = v[list[i]];
          // On B-C: collinear with B and C in x, y (the other cut lies on the line to the third).
          const geRasterVertex &b = plane.inside, &c = plane.outside;
          const float cross = (c.x - b.x) * (p.y - b.y) - (c.y - b.y) * (p.x - b.x);
          if (std::fabs(cross) < 1e-5f) cut = p;
        }
      return cut;
    };
    const geRasterVertex one = cutOfSharedEdge(a, true);    // (A, B, C) runs B to C
    const geRasterVertex other = cutOfSharedEdge(d, false);  // (D, C, B) runs C to B
    EXPECT_EQ(one.x, other.x);
    EXPECT_EQ(one.y, other.y);
    EXPECT_EQ(one.z, other.z);
    EXPECT_EQ(one.w, other.w);
    EXPECT_EQ(one.u, other.u);
    EXPECT_EQ(one.v, other.v);
    EXPECT_EQ(one.colour, other.colour);
    EXPECT_NE(one.w, 0.0f) << "found";
  }
}

TEST(Clipper, APolygonCrossingEveryPlaneStaysWithinTheWalkSlots) {
  geRasterVertex* v = geRasterVertices();
  // A quad far larger than the view on every side, half behind the near plane.
  const float corners[4][4] = {{-5, -5, -1, 1}, {-5, 6, 3, 1}, {6, 6, 3, 1}, {6, -5, -1, 1}};
  for (int i = 0; i < 4; ++i) v[i] = {corners[i][0], corners[i][1], corners[i][2], corners[i][3], 0xffffff, 0, 0, 0};
  uint16_t indices[60] = {0, 1, 2, 3};
  uint16_t* list = indices;
  int32_t count = 4;
  uint32_t orCode = 0x3f;
  ASSERT_EQ(geClipPolygon(&orCode, 0, 2, &count, v, &list), kGeNoError);
  EXPECT_EQ(orCode, 0u);
  EXPECT_GE(count, 3);
  EXPECT_LE(count, kGeRasterWalkSlots);
  for (int32_t i = 0; i < count; ++i) {
    const geRasterVertex& p = v[list[i]];
    EXPECT_GE(p.z, 0.0f);
    EXPECT_GE(p.x, 0.0f);
    EXPECT_LE(p.x, p.w);
    EXPECT_GE(p.y, 0.0f);
    EXPECT_LE(p.y, p.w);
  }
}

}  // namespace

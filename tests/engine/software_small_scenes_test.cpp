// Small scenes through the software renderer whose pixels are worked out by hand: camera-facing
// particles, indexed pre-lit triangle lists, vertex fog and translucent polygons.
//
// The view: a 64 x 48 buffer, the eye at the origin looking along +y with z up, half size 1 at
// near distance 1, aspect 64/48. A point at depth d and offset s from the axis lands s / d * 24
// pixels from the centre (31.5, 23.5) in both directions (the horizontal scale divides the
// aspect back out of the width), so a square of side 2 at depth 4 spans centre +- 6 pixels:
// columns 26..37 and rows 18..29 (a pixel is covered when its top-left point lies inside).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/ge_errors.h"
#include "engine/ge_lists.h"
#include "engine/ge_particles.h"
#include "engine/ge_raster.h"
#include "engine/ge_renderer.h"
#include "engine/ge_software.h"
#include "engine/ge_software_parts.h"
#include "engine_fixture.h"
#include "software_view.h"

namespace {

constexpr int kSoftwareSmallScenesWidth = 64;
constexpr int kSoftwareSmallScenesHeight = 48;
constexpr uint16_t kBackground = (8u << 11) | (25u << 5) | 19u;  // the view's sky colour
constexpr uint16_t kRed = 0xf800, kGreen = 0x07e0, kBlue = 0x001f;

struct Channels {
  int r, g, b;  // 5, 6 and 5 bits
};
Channels Split(uint16_t p) { return {p >> 11, (p >> 5) & 63, p & 31}; }

class SmallSceneTest : public engine_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::string error;
    ASSERT_EQ(view.Build(kSoftwareSmallScenesWidth, kSoftwareSmallScenesHeight, geVector{0, 0, 0}, geVector{0, 1, 0}, 1.0f, 1.0f, 100.0f, &error), kGeNoError)
        << error;
    pixels.assign(kSoftwareSmallScenesWidth * kSoftwareSmallScenesHeight, 0);
  }
  // The view goes before the engine does.
  void TearDown() override {
    holder.reset();
    EngineTest::TearDown();
  }
  uint16_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * kSoftwareSmallScenesWidth + x]; }
  // The pixels of the rectangle [x0, x1) x [y0, y1) that hold `value`, and those outside it that do.
  void ExpectBox(int x0, int x1, int y0, int y1, uint16_t value, uint16_t elsewhere) const {
    for (int y = 0; y < kSoftwareSmallScenesHeight; ++y)
      for (int x = 0; x < kSoftwareSmallScenesWidth; ++x) {
        const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
        ASSERT_EQ(At(x, y), inside ? value : elsewhere) << x << "," << y;
      }
  }
  // Starts a frame on the buffer with the background cleared, without drawing anything.
  void BeginFrame() {
    ASSERT_EQ(view.context->Begin(reinterpret_cast<uint8_t*>(pixels.data()), kSoftwareSmallScenesWidth * 2), kGeNoError);
    view.context->Clear(nullptr, 1, 1);
  }

  std::unique_ptr<software_view::View> holder = std::make_unique<software_view::View>();
  software_view::View& view = *holder;
  std::vector<uint16_t> pixels;
};

// Particles: two untextured squares on the axis, sorted far to near. The near one (side 2 at
// depth 4) covers 26..37 x 18..29; the far one (side 6 at depth 8) spans 31.5 +- 9, 23.5 +- 9:
// 23..40 x 15..32. Drawn back to front, the near red square sits inside a green frame.
TEST_F(SmallSceneTest, SortedParticlesDrawFarToNearAsFlatSquaresOfTheirColour) {
  const geParticleSystemDesc desc = software_view::SortedParticles(2);
  geParticleSystem* system = nullptr;
  ASSERT_EQ(geCreateParticleSystem(&desc, &system), kGeNoError);
  system->texture = nullptr;  // flat squares of the particles' colours
  struct Place {
    float depth, size, r, g, b;
  } places[2] = {{4, 2, 1, 0, 0}, {8, 6, 0, 1, 0}};  // the near one first: the sort must reorder
  for (int i = 0; i < 2; ++i) {
    geParticle& p = system->particles[i];
    p = geParticle{};
    p.position = {0, places[i].depth, 0};
    p.size = places[i].size;
    p.colour[0] = places[i].r;
    p.colour[1] = places[i].g;
    p.colour[2] = places[i].b;
    p.life = 1;
    p.state = 1;
  }
  ASSERT_EQ(geAddParticleSystemToRenderer(system, 0, view.renderer), kGeNoError);
  ASSERT_EQ(view.Frame(pixels.data(), kSoftwareSmallScenesWidth, [&] { return view.context->RenderParticleSystem(system); }), kGeNoError);
  for (int y = 0; y < kSoftwareSmallScenesHeight; ++y)
    for (int x = 0; x < kSoftwareSmallScenesWidth; ++x) {
      const bool nearSquare = x >= 26 && x < 38 && y >= 18 && y < 30;
      const bool farSquare = x >= 23 && x < 41 && y >= 15 && y < 33;
      ASSERT_EQ(At(x, y), nearSquare ? kRed : farSquare ? kGreen : kBackground) << x << "," << y;
    }
  EXPECT_EQ(geDestroyParticleSystem(system), kGeNoError);
}

// An indexed pre-lit list in world space: two triangles of one square (side 2 at depth 4, so
// 26..37 x 18..29), each of its own colour, from six vertices named out of order.
TEST_F(SmallSceneTest, AnIndexedPrelitListDrawsEachTriangleInItsVertexColour) {
  auto vertex = [](float x, float z, uint32_t colour) {
    std::vector<uint32_t> w(6);
    const float f[5] = {x, 4, z, 0, 0};
    std::memcpy(w.data(), f, sizeof f);
    w[5] = colour;
    return w;
  };
  std::vector<uint32_t> words;
  // Red: top-left, top-right, bottom-left; blue: top-right, bottom-right, bottom-left.
  for (const auto& v : {vertex(1, -1, 0x0000ff), vertex(-1, 1, 0xff0000), vertex(1, 1, 0xff0000),
                        vertex(-1, -1, 0xff0000), vertex(1, 1, 0x0000ff), vertex(-1, -1, 0x0000ff)})
    words.insert(words.end(), v.begin(), v.end());
  const int32_t indices[6] = {1, 3, 2, 4, 5, 0};  // counter-clockwise on the screen
  geTriangleList list{};
  list.flags = kGeTriangleListPrelit;
  list.alpha = 1;
  list.vertexCount = 6;
  list.vertices = words.data();
  list.indexKind = 0;
  list.indexCount = 6;
  list.indices = indices;
  ASSERT_EQ(view.Frame(pixels.data(), kSoftwareSmallScenesWidth, [&] { return view.context->RenderTriangleList(&list); }), kGeNoError);
  int red = 0, blue = 0;
  for (int y = 0; y < kSoftwareSmallScenesHeight; ++y)
    for (int x = 0; x < kSoftwareSmallScenesWidth; ++x) {
      const bool inside = x >= 26 && x < 38 && y >= 18 && y < 30;
      const uint16_t p = At(x, y);
      if (!inside) {
        ASSERT_EQ(p, kBackground) << x << "," << y;
        continue;
      }
      ASSERT_TRUE(p == kRed || p == kBlue) << x << "," << y << ": " << p;
      (p == kRed ? red : blue)++;
    }
  // The diagonal splits the 144 pixels; each side holds the 66 pixels strictly off it and
  // shares the 12 on it.
  EXPECT_EQ(red + blue, 144);
  EXPECT_GE(red, 66);
  EXPECT_GE(blue, 66);
  EXPECT_EQ(At(27, 19), kRed) << "top-left corner, screen y runs down";
  EXPECT_EQ(At(36, 28), kBlue) << "bottom-right corner";
}

// Vertex fog: a white-lit quad of one texel colour in clip space at a single w, fog from w 10
// to 50 towards a fog colour. The fraction is t = (w - 10) / 40, clamped to [0, 1]; each channel
// is c (1 - t) + f t, where c is the texel's channel less the one step full light takes off.
// The fixed-point lanes may round each channel by one step either way.
TEST_F(SmallSceneTest, VertexFogMixesTheTexelTowardsTheFogColourByDistance) {
  std::vector<uint16_t> texels(64, static_cast<uint16_t>(24u << 11 | 40u << 5 | 4u));
  geSoftwareTexture texture{};
  ASSERT_EQ(geSetSoftwareTextureSize(&texture, 8, 8), 0);
  texture.texels = texels.data();
  texture.format = 3;
  geRenderingContext rc{};
  view.context->GetRenderingContext(&rc);
  rc.word[7].i = 1;  // vertex fog
  rc.word[8].f = 0;  // fog colour: blue
  rc.word[9].f = 0;
  rc.word[10].f = 1;
  rc.word[11].f = 10;
  rc.word[12].f = 50;
  rc.word[17].i = 0;  // no depth test: each w draws over the last
  ASSERT_EQ(view.context->SetRenderingContext(0x20 | 0x40 | 0x80 | 0x100 | 0x2000, &rc), kGeNoError);
  struct Case {
    float w, t;
  } cases[] = {{10, 0}, {20, 0.25f}, {30, 0.5f}, {40, 0.75f}, {50, 1}, {90, 1}};
  BeginFrame();
  for (const Case& c : cases) {
    const float xy[4][2] = {{0.25f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.25f}};
    std::vector<geRasterCorner> corners;
    for (const auto& p : xy) corners.push_back({p[0] * c.w, p[1] * c.w, 0.5f * c.w, c.w, 0, 0, 0xffffff, 0});
    ASSERT_EQ(geSoftwareDrawCorners(view.context, &texture, 2, 0, 0xff000000u, corners.data(), 4, 0), kGeNoError);
    const Channels p = Split(At(32, 24));
    const double r = 23 * (1 - c.t), g = 39 * (1 - c.t), b = 3 * (1 - c.t) + 31 * c.t;
    EXPECT_LE(std::abs(p.r - r), 1.0) << "w " << c.w << " red " << p.r;
    EXPECT_LE(std::abs(p.g - g), 2.0) << "w " << c.w << " green " << p.g;  // six bits: two steps
    EXPECT_LE(std::abs(p.b - b), 1.0) << "w " << c.w << " blue " << p.b;
    EXPECT_EQ(At(8, 8), kBackground) << "outside the quad";
  }
}

// Translucency: a white texel quad with the alpha word's byte A over a destination of known
// colour. The constant-alpha blend's lanes: alpha = 128 A; the source is the shaded copy (white
// less one step) times alpha / 65536 (mulhi, then << 2 after the light's own two halvings), the
// destination times (0x7fff - alpha) / 32768 (mulhi, << 1). Within a step per channel (two for
// green's six bits). The rest of the frame keeps its picture; with the alpha switch off the same
// quad is opaque.
TEST_F(SmallSceneTest, ATranslucentQuadWeighsItsTexelAgainstWhatIsBehind) {
  std::vector<uint16_t> texels(64, 0xffff);
  geSoftwareTexture texture{};
  ASSERT_EQ(geSetSoftwareTextureSize(&texture, 8, 8), 0);
  texture.texels = texels.data();
  texture.format = 3;
  const Channels behind{4, 20, 28};
  auto draw = [&](uint32_t alphaWord) {
    BeginFrame();
    // The destination: an opaque flat quad over 8..55 x 8..39.
    for (int y = 8; y < 40; ++y)
      for (int x = 8; x < 56; ++x)
        pixels[static_cast<size_t>(y) * kSoftwareSmallScenesWidth + x] = static_cast<uint16_t>(behind.r << 11 | behind.g << 5 | behind.b);
    std::vector<geRasterCorner> corners = {{16, 16, 0.5f, 1, 0, 0, 0xffffff, 0},
                                           {16, 32, 0.5f, 1, 0, 1, 0xffffff, 0},
                                           {48, 32, 0.5f, 1, 1, 1, 0xffffff, 0},
                                           {48, 16, 0.5f, 1, 1, 0, 0xffffff, 0}};
    return geSoftwareDrawCorners(view.context, &texture, 2, 0, alphaWord, corners.data(), 4, 1);
  };
  geRenderingContext rc{};
  view.context->GetRenderingContext(&rc);
  rc.word[17].i = 0;  // no depth: the destination has none
  ASSERT_EQ(view.context->SetRenderingContext(0x2000, &rc), kGeNoError);
  view.context->SetAlpha(1);
  for (uint32_t a : {0x40u, 0x80u, 0xc0u}) {
    ASSERT_EQ(draw(a << 24), kGeNoError);
    const double source = 128.0 * a / 65536, rest = (32767 - 128.0 * a) / 32768;
    const Channels p = Split(At(32, 24));
    EXPECT_LE(std::abs(p.r - (30 * source + behind.r * rest)), 1.0) << a << " red " << p.r;
    EXPECT_LE(std::abs(p.g - (62 * source + behind.g * rest)), 2.0) << a << " green " << p.g;
    EXPECT_LE(std::abs(p.b - (30 * source + behind.b * rest)), 1.0) << a << " blue " << p.b;
    EXPECT_EQ(At(10, 10), static_cast<uint16_t>(behind.r << 11 | behind.g << 5 | behind.b)) << "behind only";
    EXPECT_EQ(At(2, 2), kBackground);
  }
  view.context->SetAlpha(0);
  ASSERT_EQ(draw(0x40u << 24), kGeNoError);
  const Channels opaque = Split(At(32, 24));
  EXPECT_EQ(opaque.r, 30);
  EXPECT_EQ(opaque.b, 30);
}

}  // namespace

// The 3D device's picture of a small textured, depth-tested scene, pixel by pixel against values
// worked out by hand: which primitive wins each pixel, which texel it samples (wrapping), how the
// texture modulates the diffuse colour, and what a 16-bit target stores.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sched.h>

#include "platform/device3d.h"
#include "platform/device3d_span.h"
#include "platform/surface.h"
#include "support/closed_mesh.h"

namespace {

using platform::SurfaceResult;

struct Device3dPictureVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(Device3dPictureVertex) == 32);

constexpr int kSize = 8;

// The accelerated device over `target` with a depth buffer, depth test (less or equal) on, no
// culling, and Gouraud or flat shading.
void Open(const std::shared_ptr<platform::Surface>& target, std::unique_ptr<platform::Device3d>& device, bool flat) {
  platform::reset_device3d_system();
  ASSERT_EQ(platform::Device3d::create(platform::device3d_system().devices[1], target, device), SurfaceResult::Ok);
  ASSERT_EQ(device->attach_depth_buffer(), SurfaceResult::Ok);
  ASSERT_EQ(device->set_render_state(7, 1), SurfaceResult::Ok);   // depth test
  ASSERT_EQ(device->set_render_state(22, 1), SurfaceResult::Ok);  // no culling
  ASSERT_EQ(device->set_render_state(9, flat ? 1 : 2), SurfaceResult::Ok);
}

class Device3dPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Open(target_, device_, false));
    // A 2 x 2 texture: white, red on the top row; green, blue below.
    texture_->set_pixel(0, 0, 0xffffff);
    texture_->set_pixel(1, 0, 0xff0000);
    texture_->set_pixel(0, 1, 0x00ff00);
    texture_->set_pixel(1, 1, 0x0000ff);
    const platform::Rect all{0, 0, kSize, kSize};
    ASSERT_EQ(device_->clear(all, 3, 0x000000, 1.0f), SurfaceResult::Ok);
  }
  void TearDown() override { platform::reset_device3d_system(); }

  // A rectangle of two triangles in screen space at depth `z`, u running 0..u_end left to right
  // and v 0..1 top to bottom.
  void Rectangle(float left, float top, float right, float bottom, float z, uint32_t diffuse, float u_end,
                 platform::Texture3d* texture) {
    const Device3dPictureVertex v[4] = {{left, top, z, 1, diffuse, 0, 0, 0},
                         {right, top, z, 1, diffuse, 0, u_end, 0},
                         {right, bottom, z, 1, diffuse, 0, u_end, 1},
                         {left, bottom, z, 1, diffuse, 0, 0, 1}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(device_->set_texture(0, texture), SurfaceResult::Ok);
    ASSERT_EQ(device_->begin_scene(), SurfaceResult::Ok);
    ASSERT_EQ(device_->draw(platform::Primitive::TriangleList, platform::kVertexScreen, v, 4, indices, 6, 0),
              SurfaceResult::Ok);
    ASSERT_EQ(device_->end_scene(), SurfaceResult::Ok);
  }

  // Sets render states (number, value) on the device.
  void States(std::initializer_list<std::pair<int, uint32_t>> states) {
    for (auto [state, value] : states) ASSERT_EQ(device_->set_render_state(state, value), SurfaceResult::Ok);
  }

  std::string Picture() const {
    std::string rows;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        char cell[8];
        std::snprintf(cell, sizeof cell, "%04x ", target_->pixel16(x, y));
        rows += cell;
      }
      rows += '\n';
    }
    return rows;
  }

  std::shared_ptr<platform::Surface> target_ = std::make_shared<platform::Surface>(kSize, kSize);
  std::shared_ptr<platform::Surface> texture_ = std::make_shared<platform::Surface>(2, 2, platform::kXrgb8888);
  platform::Texture3d texture3d_{texture_.get()};
  std::unique_ptr<platform::Device3d> device_;
};

// By hand, for the textured rectangle over the whole target with u running 0..2: pixel centres
// x + 0.5 give u = (x + 0.5) / 4, so the fraction of u times the texture's width 2 is 0.25, 0.75,
// 1.25, 1.75 on columns 0..3 and again on 4..7 (the texture wraps): texel columns 0 0 1 1 0 0 1 1.
// v = (y + 0.5) / 8 gives texel row 0 on rows 0..3 and 1 on rows 4..7. The diffuse grey 134
// modulates each channel c to 134 c / 255: white 134 134 134, red 134 0 0, green 0 134 0, blue
// 0 0 134, stored in 565 as 134 >> 3 = 16 for red and blue and 134 >> 2 = 33 for green: white
// 0x8430, red 0x8000, green 0x0420, blue 0x0010. The red rectangle (untextured, 255 0 0: 0xf800)
// covers columns 0..3 nearer (depth 0.25) than the textured one (0.5).
const char kExpected[] =
    "f800 f800 f800 f800 8430 8430 8000 8000 \n"
    "f800 f800 f800 f800 8430 8430 8000 8000 \n"
    "f800 f800 f800 f800 8430 8430 8000 8000 \n"
    "f800 f800 f800 f800 8430 8430 8000 8000 \n"
    "f800 f800 f800 f800 0420 0420 0010 0010 \n"
    "f800 f800 f800 f800 0420 0420 0010 0010 \n"
    "f800 f800 f800 f800 0420 0420 0010 0010 \n"
    "f800 f800 f800 f800 0420 0420 0010 0010 \n";

TEST_F(Device3dPicture, TheNearerRectangleWinsWhicheverIsDrawnFirst) {
  struct Case {
    const char* name;
    bool near_first;
  };
  for (const Case c : {Case{"near first", true}, Case{"far first", false}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.near_first) {
      ASSERT_NO_FATAL_FAILURE(Rectangle(0, 0, 4, 8, 0.25f, 0xffff0000u, 1, nullptr));
      ASSERT_NO_FATAL_FAILURE(Rectangle(0, 0, 8, 8, 0.5f, 0xff868686u, 2, &texture3d_));
    } else {
      ASSERT_NO_FATAL_FAILURE(Rectangle(0, 0, 8, 8, 0.5f, 0xff868686u, 2, &texture3d_));
      ASSERT_NO_FATAL_FAILURE(Rectangle(0, 0, 4, 8, 0.25f, 0xffff0000u, 1, nullptr));
    }
    // A blue rectangle further back than both is hidden everywhere.
    ASSERT_NO_FATAL_FAILURE(Rectangle(0, 0, 8, 8, 0.75f, 0xff0000ffu, 1, nullptr));
    EXPECT_EQ(Picture(), kExpected);
  }
}

// The texture is sampled as it is when drawn: a texel rewritten between two frames shows in the
// second, whether it was written through a lock or straight into the surface's memory.
TEST_F(Device3dPicture, ATextureRewrittenBetweenDrawsIsSampledAnew) {
  ASSERT_NO_FATAL_FAILURE(Rectangle(0, 0, 8, 8, 0.5f, 0xff868686u, 2, &texture3d_));
  EXPECT_EQ(target_->pixel16(0, 0), 0x8430) << "white";
  platform::LockedPixels locked;
  ASSERT_EQ(texture_->lock(nullptr, locked), SurfaceResult::Ok);
  reinterpret_cast<uint32_t*>(locked.bits)[0] = 0x0000ff;  // texel (0, 0) blue
  ASSERT_EQ(texture_->unlock(), SurfaceResult::Ok);
  ASSERT_EQ(device_->clear(platform::Rect{0, 0, kSize, kSize}, 3, 0, 1.0f), SurfaceResult::Ok);
  ASSERT_NO_FATAL_FAILURE(Rectangle(0, 0, 8, 8, 0.5f, 0xff868686u, 2, &texture3d_));
  EXPECT_EQ(target_->pixel16(0, 0), 0x0010) << "blue";
  EXPECT_EQ(target_->pixel16(6, 0), 0x8000) << "still red";

  // A texture over caller memory, changed behind the surface's back.
  uint16_t memory[2 * 2] = {0xf800, 0x07e0, 0x001f, 0xffff};
  auto over = platform::Surface::over_memory(2, 2, platform::kRgb565, 4, memory);
  platform::Texture3d over3d{over.get()};
  ASSERT_EQ(device_->clear(platform::Rect{0, 0, kSize, kSize}, 3, 0, 1.0f), SurfaceResult::Ok);
  ASSERT_NO_FATAL_FAILURE(Rectangle(0, 0, 8, 8, 0.5f, 0xffffffffu, 2, &over3d));
  EXPECT_EQ(target_->pixel16(0, 0), 0xf800);
  memory[0] = 0x001f;
  ASSERT_EQ(device_->clear(platform::Rect{0, 0, kSize, kSize}, 3, 0, 1.0f), SurfaceResult::Ok);
  ASSERT_NO_FATAL_FAILURE(Rectangle(0, 0, 8, 8, 0.5f, 0xffffffffu, 2, &over3d));
  EXPECT_EQ(target_->pixel16(0, 0), 0x001f);
}

// The fill rule: a pixel whose centre lies exactly on a left or top edge is drawn, on a right or
// bottom edge it is not. The rectangle from (1.5, 0.5) to (5.5, 4.5) has column centres 1.5 and
// 5.5 and row centres 0.5 and 4.5 on its edges: it covers columns 1..4 of rows 0..3, each pixel
// once (the two triangles meet on the diagonal; blending half-transparent white over black shows
// any pixel drawn twice: 255 x 128 / 255 = 128 once, 191 twice: 0x8410 once).
TEST_F(Device3dPicture, PixelCentresOnTheLeftAndTopEdgesAreDrawnOnTheRightAndBottomOnesNot) {
  ASSERT_NO_FATAL_FAILURE(States({{27, 1}, {19, 5}, {20, 6}}));
  ASSERT_NO_FATAL_FAILURE(Rectangle(1.5f, 0.5f, 5.5f, 4.5f, 0.5f, 0x80ffffffu, 1, nullptr));
  EXPECT_EQ(Picture(),
            "0000 8410 8410 8410 8410 0000 0000 0000 \n"
            "0000 8410 8410 8410 8410 0000 0000 0000 \n"
            "0000 8410 8410 8410 8410 0000 0000 0000 \n"
            "0000 8410 8410 8410 8410 0000 0000 0000 \n"
            "0000 0000 0000 0000 0000 0000 0000 0000 \n"
            "0000 0000 0000 0000 0000 0000 0000 0000 \n"
            "0000 0000 0000 0000 0000 0000 0000 0000 \n"
            "0000 0000 0000 0000 0000 0000 0000 0000 \n");
}

// Triangles that share an edge take each pixel along it once: a closed mesh cut finely, its corners
// off the pixel grid, on pixel centres or between them, drawn half-transparent white over black,
// leaves every pixel inside its outline drawn exactly once (0x8410, as above; 191 a channel shows
// a pixel drawn twice, black one drawn by none) and nothing outside it. The triangles come in both
// windings, as the mesh lists them and reversed.
TEST(Device3dClosedMesh, TrianglesSharingEdgesCoverEachPixelOnce) {
  constexpr int kWidth = 640, kHeight = 480;
  auto target = std::make_shared<platform::Surface>(kWidth, kHeight);
  std::unique_ptr<platform::Device3d> device;
  ASSERT_NO_FATAL_FAILURE(Open(target, device, false));
  for (auto [state, value] : {std::pair{27, 1}, {19, 5}, {20, 6}})
    ASSERT_EQ(device->set_render_state(state, static_cast<uint32_t>(value)), SurfaceResult::Ok);
  for (const test_support::ClosedMesh& mesh : test_support::ClosedMeshes(0.5f))
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(mesh.name + (reversed ? ", reversed" : ""));
      ASSERT_EQ(device->clear(platform::Rect{0, 0, kWidth, kHeight}, 3, 0x000000, 1.0f), SurfaceResult::Ok);
      std::vector<Device3dPictureVertex> vertices;
      for (const auto& p : mesh.points) vertices.push_back({p[0], p[1], 0.5f, 1, 0x80ffffffu, 0, 0, 0});
      std::vector<uint16_t> indices;
      for (const auto& t : mesh.triangles)
        for (int k : {0, 1, 2}) indices.push_back(static_cast<uint16_t>(t[reversed ? 2 - k : k]));
      ASSERT_EQ(device->begin_scene(), SurfaceResult::Ok);
      ASSERT_EQ(device->draw(platform::Primitive::TriangleList, platform::kVertexScreen, vertices.data(),
                             static_cast<int>(vertices.size()), indices.data(), static_cast<int>(indices.size()), 0),
                SurfaceResult::Ok);
      ASSERT_EQ(device->end_scene(), SurfaceResult::Ok);
      int gaps = 0, twice = 0, outside = 0;
      std::string first;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const uint16_t pixel = target->pixel16(x, y);
          const bool inside = mesh.Inside(x, y, 0.5f);
          if (pixel == (inside ? 0x8410 : 0x0000)) continue;
          (!inside ? outside : pixel == 0 ? gaps : twice) += 1;
          if (first.empty()) {
            char at[48];
            std::snprintf(at, sizeof at, "(%d, %d) %04x", x, y, pixel);
            first = at;
          }
        }
      EXPECT_EQ(gaps, 0) << "pixels inside drawn by no triangle; first " << first;
      EXPECT_EQ(twice, 0) << "pixels drawn twice; first " << first;
      EXPECT_EQ(outside, 0) << "pixels outside drawn; first " << first;
    }
}

// Depth test and write over runs whose lengths are not multiples of four: green far (0.5) over
// columns 0..6, red near (0.25) over 1..5 drawn after it, then blue between them (0.4) over the
// whole row: blue shows where only green was (columns 0 and 6) and where nothing was (7).
TEST_F(Device3dPicture, DepthDecidesEachPixelOfRunsOfAnyLength) {
  ASSERT_NO_FATAL_FAILURE(Rectangle(0, 0, 7, 8, 0.5f, 0xff00ff00u, 1, nullptr));
  ASSERT_NO_FATAL_FAILURE(Rectangle(1, 0, 6, 8, 0.25f, 0xffff0000u, 1, nullptr));
  ASSERT_NO_FATAL_FAILURE(Rectangle(0, 0, 8, 8, 0.4f, 0xff0000ffu, 1, nullptr));
  std::string expected;
  for (int y = 0; y < kSize; ++y) expected += "001f f800 f800 f800 f800 f800 001f 001f \n";
  EXPECT_EQ(Picture(), expected);
}

// Blending over a 16-bit target reads its pixels back: grey 0x808080 clears to 565 16, 32, 16,
// read back as 16 x 255 / 31 = 131, 32 x 255 / 63 = 129 and 131. Half-transparent red (a 128)
// over it: red (255 x 128 + 131 x 127) / 255 = 193, green 129 x 127 / 255 = 64, blue 131 x
// 127 / 255 = 65, stored as 193 >> 3 = 24, 64 >> 2 = 16, 65 >> 3 = 8: 0xc208, over columns 1..6
// (a run of six) and the grey 0x8410 left around it.
TEST_F(Device3dPicture, BlendingOverA16BitTargetReadsItsPixelsBack) {
  ASSERT_EQ(device_->clear(platform::Rect{0, 0, kSize, kSize}, 3, 0x808080, 1.0f), SurfaceResult::Ok);
  ASSERT_NO_FATAL_FAILURE(States({{27, 1}, {19, 5}, {20, 6}}));
  ASSERT_NO_FATAL_FAILURE(Rectangle(1, 0, 7, 8, 0.5f, 0x80ff0000u, 1, nullptr));
  std::string expected;
  for (int y = 0; y < kSize; ++y) expected += "8410 c208 c208 c208 c208 c208 c208 8410 \n";
  EXPECT_EQ(Picture(), expected);
}

// Linear filtering across and down, wrapping both ways, on the 2 x 2 texture (white, red; green,
// blue) over the whole target, u and v 0..1: pixel (x, y) samples at (x + 0.5) / 4 - 0.5 texels
// across and (y + 0.5) / 4 - 0.5 down. Pixel (0, 0) is at -0.375, -0.375: 0.625 of the way from
// texel -1 (column 1, wrapped) to 0 both ways, so blue (texel 1, 1) weighs 0.375 x 0.375, green
// (0, 1) 0.625 x 0.375, red (1, 0) 0.375 x 0.625 and white 0.625 x 0.625: red 255 x 0.625 =
// 159.4, green the same, blue 255 x 0.53125 = 135.5; pixel (2, 5) is at 0.125, 0.875: red 255 x
// 0.125 = 31.9, green 255 x 0.875 = 223.1, blue 255 x 0.21875 = 55.8. Each rounded (the
// fractions are whole 256ths here, each step rounds half up) and stored in 565: 159 159 135 is
// 19 39 16 = 0x9cf0, 32 223 56 is 4 55 7 = 0x26e7.
TEST_F(Device3dPicture, LinearFilteringMixesFourTexelsAcrossAndDown) {
  ASSERT_EQ(device_->set_texture_stage_state(0, 16, 2), SurfaceResult::Ok);
  ASSERT_NO_FATAL_FAILURE(Rectangle(0, 0, 8, 8, 0.5f, 0xffffffffu, 1, &texture3d_));
  EXPECT_EQ(target_->pixel16(0, 0), 0x9cf0);
  EXPECT_EQ(target_->pixel16(2, 5), 0x26e7);
}

// A row of 8 pixels on a 32-bit target, where each channel's value shows whole, drawn with flat
// shading so that the corners' colours reach the pixels unrounded.
class Device3dRow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Open(target_, device_, true));
    ASSERT_EQ(device_->clear(platform::Rect{0, 0, kSize, 1}, 3, 0x000000, 1.0f), SurfaceResult::Ok);
  }
  void TearDown() override { platform::reset_device3d_system(); }

  void Span(float left, float right, float z, uint32_t diffuse, uint32_t fog, platform::Texture3d* texture) {
    const Device3dPictureVertex v[4] = {{left, 0, z, 1, diffuse, fog, 0, 0},
                         {right, 0, z, 1, diffuse, fog, (right - left) / kSize, 0},
                         {right, 1, z, 1, diffuse, fog, (right - left) / kSize, 1},
                         {left, 1, z, 1, diffuse, fog, 0, 1}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(device_->set_texture(0, texture), SurfaceResult::Ok);
    ASSERT_EQ(device_->draw(platform::Primitive::TriangleList, platform::kVertexScreen, v, 4, indices, 6, 0),
              SurfaceResult::Ok);
  }
  std::string Row() const {
    std::string row;
    for (int x = 0; x < kSize; ++x) {
      char cell[10];
      std::snprintf(cell, sizeof cell, "%06x ", target_->pixel(x, 0) & 0xffffff);
      row += cell;
    }
    return row;
  }

  std::shared_ptr<platform::Surface> target_ = std::make_shared<platform::Surface>(kSize, 1, platform::kXrgb8888);
  std::unique_ptr<platform::Device3d> device_;
};

// Source alpha over the target: (c a + target (255 - a)) / 255 a channel. Half-transparent red
// (a 128) over blue gives red 255 x 128 / 255 = 128 and blue 255 x 127 / 255 = 127; a fully
// transparent pixel is not drawn and leaves the depth as it was, so green drawn afterwards
// behind the half-transparent red but before the blue shows only where the transparent one was.
TEST_F(Device3dRow, BlendingLaysSourceAlphaOverTheTargetAndATransparentPixelWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(Span(0, 8, 0.5f, 0xff0000ffu, 0xff000000u, nullptr));
  for (auto [state, value] : {std::pair{27, 1}, {19, 5}, {20, 6}})
    ASSERT_EQ(device_->set_render_state(state, static_cast<uint32_t>(value)), SurfaceResult::Ok);
  ASSERT_NO_FATAL_FAILURE(Span(0, 4, 0.25f, 0x80ff0000u, 0xff000000u, nullptr));
  ASSERT_NO_FATAL_FAILURE(Span(4, 8, 0.25f, 0x00ff0000u, 0xff000000u, nullptr));
  EXPECT_EQ(Row(), "80007f 80007f 80007f 80007f 0000ff 0000ff 0000ff 0000ff ");
  ASSERT_EQ(device_->set_render_state(27, 0), SurfaceResult::Ok);
  ASSERT_NO_FATAL_FAILURE(Span(0, 8, 0.4f, 0xff00ff00u, 0xff000000u, nullptr));
  EXPECT_EQ(Row(), "80007f 80007f 80007f 80007f 00ff00 00ff00 00ff00 00ff00 ");
}

// Linear filtering mixes the two nearest texels across, wrapping at the texture's edges. The
// texture is one red texel (255) and one black; u runs 0..1 over the row, so pixel x samples at
// 2 (x + 0.5) / 8 - 0.5 texels: -0.375 is 0.625 of the way from texel -1 (black, wrapped) to
// texel 0 (red): 255 x 0.625 + 0.5 = 159.875, truncated 159. Along the row: 0.625, 0.875 of red,
// then 0.875, 0.625, 0.375, 0.125 as it moves on to black, and 0.125, 0.375 as texel 2 wraps to
// red again: 159 223 223 159 96 32 32 96.
TEST_F(Device3dRow, LinearFilteringMixesTheNearestTexelsAndWraps) {
  auto texture = std::make_shared<platform::Surface>(2, 1, platform::kXrgb8888);
  texture->set_pixel(0, 0, 0xff0000);
  texture->set_pixel(1, 0, 0x000000);
  platform::Texture3d texture3d{texture.get()};
  ASSERT_EQ(device_->set_texture_stage_state(0, 16, 2), SurfaceResult::Ok);  // linear magnification
  ASSERT_NO_FATAL_FAILURE(Span(0, 8, 0.5f, 0xffffffffu, 0xff000000u, &texture3d));
  EXPECT_EQ(Row(), "9f0000 df0000 df0000 9f0000 600000 200000 200000 600000 ");
}

// Fog mixes the fog colour in by c f + fog (1 - f), truncated, f the clear share: from the
// vertices' fog (0 here: all fog colour), or from the depth between the table's start and end
// (depth 1 between 0 and 2: f = 0.5). Red 254 under fog 0x21 0x41 0x61 by the table:
// 127 + 16.5 = 143.5, 32.5 and 48.5, truncated 143 32 48.
TEST_F(Device3dRow, FogMixesInTheFogColourFromTheVerticesOrTheDepth) {
  const float start = 0.0f, end = 2.0f;
  uint32_t start_bits, end_bits;
  std::memcpy(&start_bits, &start, 4);
  std::memcpy(&end_bits, &end, 4);
  for (auto [state, value] : {std::pair{28u, 1u}, {34u, 0x214161u}, {36u, start_bits}, {37u, end_bits}})
    ASSERT_EQ(device_->set_render_state(static_cast<int>(state), value), SurfaceResult::Ok);
  ASSERT_EQ(device_->set_light_state(4, 3), SurfaceResult::Ok);  // fog from the vertices
  ASSERT_NO_FATAL_FAILURE(Span(0, 4, 0.5f, 0xfffe0000u, 0x00000000u, nullptr));
  ASSERT_EQ(device_->set_render_state(35, 3), SurfaceResult::Ok);  // fog from the depth, linear
  ASSERT_NO_FATAL_FAILURE(Span(4, 8, 0.5f, 0xfffe0000u, 0xff000000u, nullptr));
  EXPECT_EQ(Row(), "214161 214161 214161 214161 8f2030 8f2030 8f2030 8f2030 ");
}


// Vertex fog clear at every corner leaves each channel as it is, whatever its value and the fog
// colour's: (c 255 + fog 0) / 255 is c.
TEST_F(Device3dRow, VertexFogClearAtEveryCornerLeavesTheColour) {
  ASSERT_EQ(device_->set_render_state(28, 1), SurfaceResult::Ok);
  ASSERT_EQ(device_->set_render_state(34, 0xffffff), SurfaceResult::Ok);
  ASSERT_EQ(device_->set_light_state(4, 3), SurfaceResult::Ok);
  for (uint32_t colour : {0xff000000u, 0xff01807fu, 0xfffefdfcu, 0xffffffffu}) {
    SCOPED_TRACE(colour);
    ASSERT_NO_FATAL_FAILURE(Span(0, 8, 0.5f, colour, 0xff000000u, nullptr));
    char expected[10];
    std::snprintf(expected, sizeof expected, "%06x ", colour & 0xffffff);
    std::string row;
    for (int i = 0; i < kSize; ++i) row += expected;
    EXPECT_EQ(Row(), row);
  }
}

// Textures of any size wrap: a 3 x 1 texture (red, green, blue) point-sampled with u running -1..1
// over the row: pixel x samples at u = (x + 0.5) / 4 - 1, whose place in the texture
// (u - floor(u)) x 3 is 0.375, 1.125, 1.875, 2.625 on columns 0..3 and again on 4..7.
TEST_F(Device3dRow, ATextureOfAnySizeWrapsBelowZeroAndAboveOne) {
  auto texture = std::make_shared<platform::Surface>(3, 1, platform::kXrgb8888);
  texture->set_pixel(0, 0, 0xff0000);
  texture->set_pixel(1, 0, 0x00ff00);
  texture->set_pixel(2, 0, 0x0000ff);
  platform::Texture3d texture3d{texture.get()};
  const Device3dPictureVertex v[4] = {{0, 0, 0.5f, 1, 0xffffffffu, 0, -1, 0},
                       {8, 0, 0.5f, 1, 0xffffffffu, 0, 1, 0},
                       {8, 1, 0.5f, 1, 0xffffffffu, 0, 1, 1},
                       {0, 1, 0.5f, 1, 0xffffffffu, 0, -1, 1}};
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  ASSERT_EQ(device_->set_texture(0, &texture3d), SurfaceResult::Ok);
  ASSERT_EQ(device_->draw(platform::Primitive::TriangleList, platform::kVertexScreen, v, 4, indices, 6, 0),
            SurfaceResult::Ok);
  EXPECT_EQ(Row(), "ff0000 00ff00 00ff00 0000ff ff0000 00ff00 00ff00 0000ff ");
}

// Texture coordinates follow perspective: reciprocal depth 1 on the left (u 0) and 0.25 on the
// right (u 1) of an 8 x 1 texture whose texel i has red 0x20 i + 0x10. At the screen fraction
// t = (x + 0.5) / 8, u = 0.25 t / (1 - 0.75 t): 0.016, 0.055, 0.102, 0.163, 0.243, 0.355, 0.52,
// 0.789, texels 0 0 0 1 1 2 4 6 (straight across the screen they would be 0..7).
TEST_F(Device3dRow, TextureCoordinatesFollowPerspective) {
  auto texture = std::make_shared<platform::Surface>(8, 1, platform::kXrgb8888);
  for (int i = 0; i < 8; ++i) texture->set_pixel(i, 0, static_cast<uint32_t>(0x20 * i + 0x10) << 16);
  platform::Texture3d texture3d{texture.get()};
  const Device3dPictureVertex v[4] = {{0, 0, 0.5f, 1, 0xffffffffu, 0, 0, 0},
                       {8, 0, 0.5f, 0.25f, 0xffffffffu, 0, 1, 0},
                       {8, 1, 0.5f, 0.25f, 0xffffffffu, 0, 1, 1},
                       {0, 1, 0.5f, 1, 0xffffffffu, 0, 0, 1}};
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  ASSERT_EQ(device_->set_texture(0, &texture3d), SurfaceResult::Ok);
  ASSERT_EQ(device_->draw(platform::Primitive::TriangleList, platform::kVertexScreen, v, 4, indices, 6, 0),
            SurfaceResult::Ok);
  EXPECT_EQ(Row(), "100000 100000 100000 300000 300000 500000 900000 d00000 ");
}

// The threads of this process, as the system lists them.
int ProcessThreads() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// Waits until the process has `count` threads again: a joined thread leaves the system's list a
// moment after its join returns. The limit is generous for a loaded machine.
bool BackToThreads(int count) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ProcessThreads() != count) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A picture drawn by ThreadedScene, the threads the device had started by its end, and whether
// they were all gone once the device was.
struct Drawn {
  std::vector<uint8_t> bytes;
  int started = 0;
  bool stopped = false;
};

// A large draw call is rasterised on several threads, each taking bands of rows; the picture
// must be the one a single thread draws, byte for byte. The scene exercises what could differ if
// a band were lost, drawn twice or raced with another: depth written by one call and tested by
// the next, half-transparent blending (a row drawn twice comes out brighter), linear filtering,
// vertex fog, triangles cut at the near plane, and rows that are not a whole number of bands.
// `thread_starting` stands in for the system's start of each thread.
// `states` changes the scene's states before anything is drawn; `widest` are the widest
// instructions the device may shade pixels with.
using PixelInstructions = platform::Device3dSystem::PixelInstructions;
Drawn ThreadedScene(int threads, std::function<void()> thread_starting = {},
                    const std::function<void(platform::Device3d&)>& states = {},
                    PixelInstructions widest = PixelInstructions::Avx512) {
  platform::reset_device3d_system();
  platform::device3d_system().raster_threads = threads;
  platform::device3d_system().widest_pixel_instructions = widest;
  platform::device3d_system().thread_starting = std::move(thread_starting);
  const int before = ProcessThreads();
  constexpr int kWidth = 203, kHeight = 157;  // over 16,384 pixels: shared out
  auto target = std::make_shared<platform::Surface>(kWidth, kHeight);
  std::unique_ptr<platform::Device3d> device;
  EXPECT_EQ(platform::Device3d::create(platform::device3d_system().devices[1], target, device), SurfaceResult::Ok);
  if (!device) return {};
  auto texture = std::make_shared<platform::Surface>(4, 4, platform::kXrgb8888);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) texture->set_pixel(x, y, static_cast<uint32_t>(0x3f * x) << 16 | (0x55u * y) << 8 | 0x80);
  platform::Texture3d texture3d{texture.get()};
  EXPECT_EQ(device->attach_depth_buffer(), SurfaceResult::Ok);
  for (auto [state, value] : {std::pair{7, 1u}, {22, 1u}, {28, 1u}, {34, 0x304050u}})
    EXPECT_EQ(device->set_render_state(state, value), SurfaceResult::Ok);
  EXPECT_EQ(device->set_light_state(4, 3), SurfaceResult::Ok);        // fog from the vertices
  EXPECT_EQ(device->set_texture_stage_state(0, 16, 2), SurfaceResult::Ok);  // linear filtering
  EXPECT_EQ(device->set_texture(0, &texture3d), SurfaceResult::Ok);
  if (states) states(*device);
  EXPECT_EQ(device->clear(platform::Rect{0, 0, kWidth, kHeight}, 3, 0x102030, 1.0f), SurfaceResult::Ok);
  EXPECT_EQ(device->begin_scene(), SurfaceResult::Ok);
  // Opaque triangles at many depths and slants, each writing depth: a fan around the middle.
  std::vector<Device3dPictureVertex> fan;
  uint32_t seed = 12345;
  auto next = [&seed](float range) {
    seed = seed * 1103515245u + 12345u;
    return float(seed >> 8 & 0xffff) / 65536.0f * range;
  };
  fan.push_back({kWidth / 2.0f, kHeight / 2.0f, 0.5f, 1.0f, 0xffc0c0c0u, 0x80000000u, 0.5f, 0.5f});
  for (int i = 0; i <= 24; ++i) {
    const float angle = float(i) * 0.2618f;
    const float reach = 150.0f + next(60.0f);
    fan.push_back({kWidth / 2.0f + reach * std::cos(angle), kHeight / 2.0f + reach * std::sin(angle), next(1.0f),
                   0.3f + next(0.7f), 0xff000000u | static_cast<uint32_t>(next(16777215.0f)),
                   static_cast<uint32_t>(next(255.0f)) << 24, next(3.0f), next(3.0f)});
  }
  EXPECT_EQ(device->draw(platform::Primitive::TriangleFan, platform::kVertexScreen, fan.data(),
                         static_cast<int>(fan.size()), nullptr, 0, 0),
            SurfaceResult::Ok);
  // Half-transparent triangles over the whole target, tested against those depths, not writing.
  for (auto [state, value] : {std::pair{14, 0u}, {27, 1u}, {19, 5u}, {20, 6u}})
    EXPECT_EQ(device->set_render_state(state, value), SurfaceResult::Ok);
  const Device3dPictureVertex cover[4] = {{-10, -10, 0.6f, 1, 0x80ff8000u, 0xff000000u, 0, 0},
                           {kWidth + 10.0f, -10, 0.2f, 0.5f, 0x8000ff80u, 0xff000000u, 2, 0},
                           {kWidth + 10.0f, kHeight + 10.0f, 0.4f, 0.5f, 0x808000ffu, 0x40000000u, 2, 2},
                           {-10, kHeight + 10.0f, 0.9f, 1, 0x80ffffffu, 0xff000000u, 0, 2}};
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  EXPECT_EQ(device->draw(platform::Primitive::TriangleList, platform::kVertexScreen, cover, 4, indices, 6, 0),
            SurfaceResult::Ok);
  // Transformed triangles crossing the near plane: a floor seen from just above it, cut and
  // projected before it is rasterised.
  const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, -0.1f, 0};
  EXPECT_EQ(device->set_transform(3, projection), SurfaceResult::Ok);
  const Device3dPictureVertex floor[4] = {{-4, -1, -1, 0, 0xffffffffu, 0, 0, 0},
                           {4, -1, -1, 0, 0xffffffffu, 0, 4, 0},
                           {4, -1, 20, 0, 0xffffffffu, 0, 4, 8},
                           {-4, -1, 20, 0, 0xffffffffu, 0, 0, 8}};
  EXPECT_EQ(device->set_render_state(27, 0), SurfaceResult::Ok);
  EXPECT_EQ(device->set_render_state(14, 1), SurfaceResult::Ok);
  EXPECT_EQ(device->draw(platform::Primitive::TriangleList, platform::kVertexLit, floor, 4, indices, 6, 0),
            SurfaceResult::Ok);
  EXPECT_EQ(device->end_scene(), SurfaceResult::Ok);
  Drawn drawn;
  for (int y = 0; y < kHeight; ++y)
    drawn.bytes.insert(drawn.bytes.end(), target->bits() + static_cast<ptrdiff_t>(y) * target->pitch(),
                       target->bits() + static_cast<ptrdiff_t>(y) * target->pitch() + kWidth * 2);
  drawn.started = ProcessThreads() - before;
  device.reset();
  drawn.stopped = BackToThreads(before);
  platform::reset_device3d_system();
  return drawn;
}

// Bytes of two pictures that differ.
size_t Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t differ = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) differ += a[i] != b[i];
  return differ;
}

TEST(Device3dThreads, AnyCountOfThreadsDrawsTheSamePictureAsOne) {
  const Drawn one = ThreadedScene(1);
  ASSERT_EQ(one.bytes.size(), size_t{203 * 157 * 2});
  EXPECT_EQ(one.started, 0);
  // The scene is not trivially uniform: the cover's blend, the fan and the floor all show.
  std::set<uint16_t> colours;
  for (size_t i = 0; i + 1 < one.bytes.size(); i += 2)
    colours.insert(static_cast<uint16_t>(one.bytes[i] | one.bytes[i + 1] << 8));
  EXPECT_GT(colours.size(), 500u);
  for (int threads : {2, 3, 5, 8}) {
    SCOPED_TRACE(threads);
    const Drawn many = ThreadedScene(threads);
    EXPECT_EQ(Differing(one.bytes, many.bytes), 0u);
    // The calling thread draws too; the others are gone with the device.
    EXPECT_EQ(many.started, threads - 1);
    EXPECT_TRUE(many.stopped);
  }
}

// Where the processor can, the device shades sixteen pixels at a time (AVX2 or AVX-512); every way
// of shading must give the picture shading four at a time (SSE2) gives, byte for byte: each lane
// does the same sums.
TEST(Device3dWidePixels, SixteenPixelsAtATimeDrawTheSamePictureAsFour) {
  std::vector<std::pair<const char*, PixelInstructions>> wide;
  if (platform::WideSpanShader()) wide.emplace_back("AVX2", PixelInstructions::Avx2);
  if (platform::WidestSpanShader()) wide.emplace_back("AVX-512", PixelInstructions::Avx512);
  if (wide.empty()) GTEST_SKIP() << "the processor shades four pixels at a time only";
  auto odd = std::make_shared<platform::Surface>(3, 5, platform::kXrgb8888);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 3; ++x) odd->set_pixel(x, y, 0x40000000u * static_cast<uint32_t>(x + y) | 0x123456u * static_cast<uint32_t>(y + 1));
  platform::Texture3d odd3d{odd.get()};
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  using States = std::function<void(platform::Device3d&)>;
  const std::pair<const char*, States> variants[] = {
      {"linear filtering, vertex fog", {}},
      {"point sampling", [](platform::Device3d& d) { d.set_texture_stage_state(0, 16, 1); }},
      {"table fog", [&bits](platform::Device3d& d) {
         d.set_render_state(35, 3);
         d.set_render_state(36, bits(0.8f));
         d.set_render_state(37, bits(3.0f));
       }},
      {"flat shading", [](platform::Device3d& d) { d.set_render_state(9, 1); }},
      {"depth test greater", [](platform::Device3d& d) { d.set_render_state(23, 5); }},
      {"depth test never", [](platform::Device3d& d) { d.set_render_state(23, 1); }},
      {"a texture of 3 x 5 with alpha", [&odd3d](platform::Device3d& d) { d.set_texture(0, &odd3d); }},
      {"no texture, no fog", [](platform::Device3d& d) {
         d.set_texture(0, nullptr);
         d.set_render_state(28, 0);
       }},
  };
  const Drawn plain = ThreadedScene(1, {}, {}, PixelInstructions::Sse2);
  for (const auto& [name, states] : variants) {
    SCOPED_TRACE(name);
    const Drawn four = ThreadedScene(1, {}, states, PixelInstructions::Sse2);
    ASSERT_EQ(four.bytes.size(), size_t{203 * 157 * 2});
    // The variant did change the picture (the first is the plain scene itself).
    if (states) EXPECT_GT(Differing(plain.bytes, four.bytes), 0u);
    for (const auto& [instructions, widest] : wide) {
      SCOPED_TRACE(instructions);
      EXPECT_EQ(Differing(four.bytes, ThreadedScene(1, {}, states, widest).bytes), 0u);
    }
  }
  // And on threads: bands of rows shaded sixteen at a time.
  for (const auto& [instructions, widest] : wide) {
    SCOPED_TRACE(instructions);
    EXPECT_EQ(Differing(plain.bytes, ThreadedScene(3, {}, {}, widest).bytes), 0u);
  }
}

// The threads a device starts: as many as asked for less the drawing thread, at most 8 in all,
// and when the count is left to the device one for each processor the drawing thread may run
// on, so none on one processor.
TEST(Device3dThreads, TheThreadsStartedAreBoundedAndFollowTheProcessorsAllowed) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> processors;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &allowed)) processors.push_back(i);
  ASSERT_FALSE(processors.empty());
  struct Case {
    int threads;     // asked for (0: left to the device)
    int processors;  // allowed to the drawing thread (0: as the test runs)
    int started;
  };
  for (const Case& c : {Case{1, 0, 0}, Case{3, 0, 2}, Case{64, 0, 7}, Case{0, 1, 0}, Case{0, 2, 1}, Case{3, 1, 2}}) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads asked for on " << c.processors << " processors");
    if (c.processors > static_cast<int>(processors.size())) continue;  // the machine has fewer
    if (c.processors > 0) {
      cpu_set_t some;
      CPU_ZERO(&some);
      for (int i = 0; i < c.processors; ++i) CPU_SET(processors[static_cast<size_t>(i)], &some);
      ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    }
    const Drawn drawn = ThreadedScene(c.threads);
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(drawn.started, c.started);
    EXPECT_TRUE(drawn.stopped);
  }
}

// A thread the system cannot start leaves the pool smaller: the draw calls still succeed and
// draw the same picture, on the threads that did start or on the drawing thread alone.
TEST(Device3dThreads, ThreadsThatCannotStartLeaveTheDrawingToTheOthers) {
  const Drawn one = ThreadedScene(1);
  for (int starts : {0, 2}) {
    SCOPED_TRACE(testing::Message() << starts << " threads start");
    int asked = 0;
    const Drawn drawn = ThreadedScene(6, [&asked, starts] {
      if (asked++ >= starts) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    EXPECT_EQ(Differing(one.bytes, drawn.bytes), 0u);
    EXPECT_EQ(drawn.started, starts);
    EXPECT_TRUE(drawn.stopped);
    // The pool is made once: later draw calls do not try again for every call.
    EXPECT_EQ(asked, starts + 1);
  }
}

// A device whose target is lost refuses the draw call with its threads idle, draws again once
// the target is restored, and takes its threads with it when it goes.
TEST(Device3dThreads, ALostTargetLeavesTheThreadsIdleAndTheDeviceStillStopsThem) {
  platform::reset_device3d_system();
  platform::device3d_system().raster_threads = 4;
  const int before = ProcessThreads();
  auto target = std::make_shared<platform::Surface>(200, 200);
  std::unique_ptr<platform::Device3d> device;
  ASSERT_EQ(platform::Device3d::create(platform::device3d_system().devices[1], target, device), SurfaceResult::Ok);
  const Device3dPictureVertex quad[4] = {{0, 0, 0.5f, 1, 0xff204060u, 0, 0, 0},
                          {200, 0, 0.5f, 1, 0xff204060u, 0, 0, 0},
                          {200, 200, 0.5f, 1, 0xff204060u, 0, 0, 0},
                          {0, 200, 0.5f, 1, 0xff204060u, 0, 0, 0}};
  auto draw = [&] { return device->draw(platform::Primitive::TriangleFan, platform::kVertexScreen, quad, 4, nullptr, 0, 0); };
  ASSERT_EQ(draw(), SurfaceResult::Ok);
  EXPECT_EQ(ProcessThreads() - before, 3);
  target->mark_lost();
  EXPECT_EQ(draw(), SurfaceResult::Lost);
  ASSERT_EQ(target->restore(), SurfaceResult::Ok);
  ASSERT_EQ(draw(), SurfaceResult::Ok);
  EXPECT_EQ(ProcessThreads() - before, 3);
  EXPECT_EQ(target->pixel(0, 0), target->pixel(199, 199));
  EXPECT_NE(target->pixel(100, 150), 0u);
  device.reset();
  EXPECT_TRUE(BackToThreads(before));
  platform::reset_device3d_system();
}

}  // namespace

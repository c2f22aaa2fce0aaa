// The 3D device's picture of a small textured, depth-tested scene, pixel by pixel against values
// worked out by hand: which primitive wins each pixel, which texel it samples (wrapping), how the
// texture modulates the diffuse colour, and what a 16-bit target stores.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/device3d.h"
#include "platform/surface.h"

namespace {

using platform::SurfaceResult;

struct Vertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(Vertex) == 32);

constexpr int kSize = 8;

class Device3dPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::reset_device3d_system();
    ASSERT_EQ(platform::Device3d::create(platform::device3d_system().devices[1], target_, device_), SurfaceResult::Ok);
    ASSERT_EQ(device_->attach_depth_buffer(), SurfaceResult::Ok);
    ASSERT_EQ(device_->set_render_state(7, 1), SurfaceResult::Ok);   // depth test, less or equal
    ASSERT_EQ(device_->set_render_state(22, 1), SurfaceResult::Ok);  // no culling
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
    const Vertex v[4] = {{left, top, z, 1, diffuse, 0, 0, 0},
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

}  // namespace

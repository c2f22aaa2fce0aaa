// The 3D device's draw observer: a benchmark replays the device's work through another rasteriser
// from what the observer sees, so it must see each accepted call with the state it is drawn with,
// and nothing of a refused one.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/device3d.h"
#include "platform/surface.h"

namespace {

struct Vertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(Vertex) == 32);

TEST(Device3dObserver, SeesAcceptedCallsWithTheirStateAndNotRefusedOnes) {
  platform::reset_device3d_system();
  auto target = std::make_shared<platform::Surface>(16, 16);
  std::unique_ptr<platform::Device3d> device;
  ASSERT_EQ(platform::Device3d::create(platform::device3d_system().devices[0], target, device),
            platform::SurfaceResult::Ok);
  ASSERT_EQ(device->attach_depth_buffer(), platform::SurfaceResult::Ok);
  std::vector<platform::DrawCall> seen;
  platform::device3d_system().draw_observer = [&seen](const platform::DrawCall& c) { seen.push_back(c); };

  const Vertex corners[3] = {{1, 1, 0.5f, 1, 0xff00ff00u, 0, 0, 0},
                             {9, 1, 0.5f, 1, 0xff00ff00u, 0, 1, 0},
                             {1, 9, 0.5f, 1, 0xff00ff00u, 0, 0, 1}};
  const uint16_t indices[3] = {0, 1, 2}, beyond[3] = {0, 1, 3};
  ASSERT_EQ(device->set_render_state(27, 1), platform::SurfaceResult::Ok);  // alpha blending on
  ASSERT_EQ(device->set_render_state(19, 5), platform::SurfaceResult::Ok);  // source alpha
  ASSERT_EQ(device->set_render_state(20, 6), platform::SurfaceResult::Ok);  // inverse source alpha
  ASSERT_EQ(device->set_render_state(7, 1), platform::SurfaceResult::Ok);   // depth test
  ASSERT_EQ(device->set_render_state(14, 0), platform::SurfaceResult::Ok);  // no depth writes
  ASSERT_EQ(device->draw(platform::Primitive::TriangleList, platform::kVertexScreen, corners, 3, indices, 3, 0),
            platform::SurfaceResult::Ok);
  EXPECT_EQ(device->draw(platform::Primitive::TriangleList, platform::kVertexScreen, corners, 3, beyond, 3, 0),
            platform::SurfaceResult::InvalidParams);
  EXPECT_EQ(device->draw(platform::Primitive::TriangleList, 0x40, corners, 3, nullptr, 0, 0),
            platform::SurfaceResult::InvalidParams);
  platform::device3d_system().draw_observer = nullptr;

  ASSERT_EQ(seen.size(), 1u) << "only the accepted call";
  const platform::DrawCall& c = seen[0];
  EXPECT_EQ(c.primitive, platform::Primitive::TriangleList);
  EXPECT_EQ(c.layout, platform::kVertexScreen);
  EXPECT_EQ(c.vertices, static_cast<const void*>(corners));
  EXPECT_EQ(c.count, 3);
  EXPECT_EQ(c.indices, indices);
  EXPECT_EQ(c.index_count, 3);
  EXPECT_EQ(c.texture, nullptr);
  EXPECT_TRUE(c.blend);
  EXPECT_TRUE(c.depth_test);
  EXPECT_FALSE(c.depth_write);
  EXPECT_EQ(target->pixel16(2, 2) & 0x07e0, 0x07e0) << "the call was still drawn";
  platform::reset_device3d_system();
}

}  // namespace

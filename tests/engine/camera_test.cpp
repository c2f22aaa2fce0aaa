/*
 * Checks camera state together with a display and a software renderer. Orientation and frustum
 * settings are tested by sending points through the resulting matrices, by box tests and by the
 * frustum planes; colours, gamma and sizes are followed into the display and back end. Points in
 * front of a new camera have negative z, and a half size equal to the near distance gives sides at
 * 45 degrees, which several of the numbers rely on. The final test makes its own camera, to check
 * what remains after a failed display.
 */
#include "engine/ge_camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ge_renderer.h"
#include "engine/ut_alloc.h"
#include "engine_fixture.h"
#include "platform/video_device.h"

namespace {

using engine_test::EngineTest;

// A 640 x 480 camera with a software renderer attached and current, as the client sets it up.
class CameraTest : public EngineTest {
 protected:
  // The engine comes up first, then camera and renderer; the renderer is attached before it is
  // selected as the current one.
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(geCreateCamera(640, 480, nullptr, 1, 1, &camera), kGeNoError);
    ASSERT_EQ(geCreateRenderer(kGeSoftwareRenderer, 0, &renderer), kGeNoError);
    ASSERT_EQ(geAttachRendererToCamera(renderer, camera), kGeNoError);
    ASSERT_EQ(geSelectCameraRenderer(camera, renderer), kGeNoError);
  }
  // Undoes SetUp in reverse: the renderer goes before the camera it is attached to, and both go
  // before the engine.
  void TearDown() override {
    EXPECT_EQ(geDestroyRenderer(renderer), kGeNoError);
    EXPECT_EQ(geDestroyCamera(camera), kGeNoError);
    EngineTest::TearDown();
  }

  // Both are made in SetUp and destroyed in TearDown, so a test must not destroy them itself.
  geCamera* camera = nullptr;
  geRenderer* renderer = nullptr;
};

// The tolerance is absolute: 1e-6 is about two float steps at 4, the largest component compared,
// so much larger values would need a wider one.
void ExpectVector(const geVector& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-6f);
  EXPECT_NEAR(v.y, y, 1e-6f);
  EXPECT_NEAR(v.z, z, 1e-6f);
}

// The matrix is fetched on each call, so it reflects the latest settings. The result is not yet
// divided by w; callers do that themselves.
geVector4 Clip(geCamera* camera, geVector p) {
  const geMatrix* m = nullptr;
  geGetCameraViewProjectionMatrix(camera, &m);
  geVector4 out;
  geTransformPointToClip(m, &p, &out);
  return out;
}

TEST_F(CameraTest, ANewCameraLooksDownMinusZWithItsDefaults) {
  geVector v;
  geGetCameraDirection(camera, &v);
  ExpectVector(v, 0, 0, -1);
  geGetCameraUp(camera, &v);
  ExpectVector(v, 0, 1, 0);
  // Right is direction x up: (0, 0, -1) x (0, 1, 0) = (1, 0, 0).
  geGetCameraRight(camera, &v);
  ExpectVector(v, 1, 0, 0);
  float half, near, far;
  geGetCameraFrustum(camera, &half, &near, &far);
  EXPECT_EQ(half, 10.0f);
  EXPECT_FLOAT_EQ(near, 0.1f);
  EXPECT_EQ(far, 1000.0f);
  float ambient[3];
  geGetCameraAmbientColor(camera, ambient);
  EXPECT_FLOAT_EQ(ambient[0], 0.7f);
  EXPECT_EQ(camera->gamma[2], 1.0f);
  platform::Surface* surface = nullptr;
  ASSERT_EQ(geGetCameraSurface(camera, &surface), kGeNoError);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->width(), 640);
  int32_t format = 0;
  geGetPixelFormatFromCamera(camera, &format);
  EXPECT_EQ(format, 3) << "the display's 565 render surface";
}

TEST_F(CameraTest, OrientationBuildsAnOrthonormalFrameAndRefusesDegenerateVectors) {
  // Neither vector is of unit length or square to the other: the direction shrinks to (0, 0, 1),
  // and up loses its z part, leaving (0, 3, 0), which becomes (0, 1, 0).
  const geVector position{1, 2, 3}, direction{0, 0, 5}, up{0, 3, 1};
  ASSERT_EQ(geSetCameraOrientation(camera, &position, &direction, &up), kGeNoError);
  geVector d, u, r;
  geGetCameraDirection(camera, &d);
  geGetCameraUp(camera, &u);
  geGetCameraRight(camera, &r);
  ExpectVector(d, 0, 0, 1);
  ExpectVector(u, 0, 1, 0);  // up loses its part along the direction
  ExpectVector(r, -1, 0, 0);  // direction x up
  // The view matrix takes the camera's position to the origin and the direction to +z.
  const geMatrix* view = nullptr;
  geGetCameraViewMatrix(camera, &view);
  // Less the position (1, 2, 3) this is (0, 0, 4), wholly along the direction, so it must land at
  // z = 4.
  const geVector ahead{1, 2, 7};
  geVector seen;
  geTransformPoint(view, &ahead, &seen);
  ExpectVector(seen, 0, 0, 4);

  // The second vector points against the direction; with its part along the direction removed,
  // nothing is left to normalise.
  const geVector zero{0, 0, 0}, parallel{0, 0, -2};
  EXPECT_EQ(geSetCameraOrientation(camera, &position, &zero, &up), kGeZeroVector);
  // Passes a new position on purpose: a refused call must not store it, so the getter below still
  // gives (1, 2, 3).
  EXPECT_EQ(geSetCameraOrientation(camera, &zero, &direction, &parallel), kGeZeroVector);
  geGetCameraPosition(camera, &seen);
  ExpectVector(seen, 1, 2, 3);
  geGetCameraDirection(camera, &d);
  ExpectVector(d, 0, 0, 1);
}

TEST_F(CameraTest, ViewportMustFitTheSurface) {
  EXPECT_EQ(geSetCameraViewport(camera, 0, 0, 640, 480), kGeNoError);
  // The last two arguments are a width and a height: 1 + 640 = 641 passes the right edge, and in
  // the next call 10 + 480 = 490 passes the bottom.
  EXPECT_EQ(geSetCameraViewport(camera, 1, 0, 640, 480), kGeSizeOutOfRange);
  EXPECT_EQ(geSetCameraViewport(camera, 0, 10, 640, 480), kGeSizeOutOfRange);
  int32_t x, y, w, h;
  geGetCameraViewport(camera, &x, &y, &w, &h);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(camera->display->windowViewport.right, 640);

  // A display rectangle holds edges, not sizes: its right edge 800 does not fit a width of 700,
  // and once accepted it gives a viewport width of 800 - 10 = 790.
  const geDisplayRect bigger{10, 10, 800, 600};
  EXPECT_EQ(geResizeCamera(camera, &bigger, 700, 600), kGeSizeOutOfRange);
  ASSERT_EQ(geResizeCamera(camera, &bigger, 800, 600), kGeNoError);
  geGetCameraViewport(camera, &x, &y, &w, &h);
  EXPECT_EQ(w, 790);
  platform::Surface* surface = nullptr;
  geGetCameraSurface(camera, &surface);
  EXPECT_EQ(surface->width(), 800) << "the display took the new size";
}

TEST_F(CameraTest, AmbientColourIsClampedInTheCallersTripleAndReachesTheBackEnd) {
  float colour[3] = {1.5f, -0.2f, 0.5f};
  ASSERT_EQ(geSetCameraAmbientColor(camera, colour), kGeNoError);
  EXPECT_EQ(colour[0], 1.0f);
  EXPECT_EQ(colour[1], 0.0f);
  EXPECT_EQ(colour[2], 0.5f);
  float stored[3];
  geGetCameraAmbientColor(camera, stored);
  EXPECT_EQ(stored[0], 1.0f);
  EXPECT_EQ(stored[1], 0.0f);
  EXPECT_EQ(renderer->backEnd->ambient[2], 0.5f);
  // NaN compares false with every number, so a clamp made only of "below 0" and "above 1" tests
  // would let it through. It has to come out as 0.
  float nan_colour[3] = {std::nanf(""), 0.25f, 2.0f};
  geSetCameraAmbientColor(camera, nan_colour);
  EXPECT_EQ(nan_colour[0], 0.0f);
}

TEST_F(CameraTest, GammaOutsideItsRangeIsRefusedAndUnitGammaWritesALinearRamp) {
  EXPECT_EQ(geSetCameraGamma(camera, 1, 1, 0.05f), kGeGammaOutOfRange);
  EXPECT_EQ(geSetCameraGamma(camera, 11, 1, 1), kGeGammaOutOfRange);
  EXPECT_EQ(camera->gamma[2], 1.0f);
  ASSERT_EQ(geSetCameraGamma(camera, 2, 2, 2), kGeNoError);
  // A linear ramp holds 64 * 256 = 16384 at this entry; only a higher value is required, not an
  // exact curve.
  EXPECT_GT(camera->display->gammaRed[64], 64 * 256) << "gamma 2 brightens the darker levels";
  ASSERT_EQ(geSetCameraGamma(camera, 1, 1, 1), kGeNoError);
  for (int i = 0; i < 256; ++i) {
    // Entry i is i/255; the display stores trunc(level x 255) x 256.
    const float level = static_cast<float>(i) * (1.0f / 255.0f);
    // Repeats the same float steps instead of using i * 256, because rounding can leave the
    // product just under i and truncation then gives i - 1.
    const auto expected = static_cast<uint16_t>(static_cast<int>(std::trunc(level * 255.0f)) * 256);
    ASSERT_EQ(camera->display->gammaRed[static_cast<size_t>(i)], expected) << i;
    ASSERT_EQ(camera->display->gammaBlue[static_cast<size_t>(i)], expected) << i;
    // Allows the one level, 256, that such a truncation can lose.
    ASSERT_NEAR(expected, i * 256, 256);
  }
  const float gamma[3] = {1, -1, 1};
  float ramp[3];
  EXPECT_EQ(geBuildGammaRamp(gamma, 0, 1, ramp), kGeSizeOutOfRange);
}

TEST_F(CameraTest, ProjectionMapsNearToZeroAndFarToOne) {
  ASSERT_EQ(geSetCameraAspect(camera, 1, 0.75f), kGeNoError);
  // The arguments are half size, near and far distance.
  ASSERT_EQ(geSetCameraFrustum(camera, 0.1f, 0.1f, 100), kGeNoError);
  geVector4 at_near = Clip(camera, {0, 0, -0.1f});
  EXPECT_NEAR(at_near.z / at_near.w, 0, 1e-5f);
  geVector4 at_far = Clip(camera, {0, 0, -100});
  EXPECT_NEAR(at_far.z / at_far.w, 1, 1e-5f);
  // At the near distance the view window's half-width is halfSize x aspect.
  geVector4 edge = Clip(camera, {0.1f, 0.075f, -0.1f});
  // The half-window is 0.1 * 1 by 0.1 * 0.75 = 0.075, so the point is its top right corner and
  // both quotients reach 1.
  EXPECT_NEAR(edge.x / edge.w, 1, 1e-4f);
  EXPECT_NEAR(edge.y / edge.w, 1, 1e-4f);
}

TEST_F(CameraTest, BoxesAroundOrBehindTheCameraAreNotFullyInside) {
  geSetCameraAspect(camera, 1, 1);
  // With half size equal to near, the view reaches as far sideways as it is deep: 10 units at z =
  // -10.
  geSetCameraFrustum(camera, 0.1f, 0.1f, 1000);
  struct Case {
    const char* what;
    float box[6];
    int32_t outside, inside;
  };
  // Boxes are given as minimum x, y, z, then maximum x, y, z. Both flags 0 means the box is partly
  // in view or encloses the camera; the box from x = 50 is outside because at depth 10 the view
  // ends at 10.
  const Case cases[] = {
      {"around the camera", {-1, -1, -1, 1, 1, 1}, 0, 0},
      {"behind the camera", {-1, -1, 1, 1, 1, 2}, 1, 0},
      {"ahead and small", {-0.5f, -0.5f, -10, 0.5f, 0.5f, -9}, 0, 1},
      {"ahead but past the far plane", {-1, -1, -2000, 1, 1, -1500}, 1, 0},
      {"far to the right", {50, -1, -10, 60, 1, -9}, 1, 0},
      {"across the left side", {-20, -1, -10, 0, 1, -9}, 0, 0},
  };
  for (const Case& c : cases) {
    // Starting at -1, which no case expects, shows up a flag that the call leaves unwritten.
    int32_t outside = -1, inside = -1;
    ASSERT_EQ(geTestBoxInView(camera, c.box, &outside, &inside), kGeNoError);
    EXPECT_EQ(outside, c.outside) << c.what;
    EXPECT_EQ(inside, c.inside) << c.what;
  }
}

TEST_F(CameraTest, ProductsAreMultipliedAgainAfterAFrustumChange) {
  geSetCameraAspect(camera, 1, 1);
  const geMatrix* transform = nullptr;
  geGetCameraTransformMatrix(camera, &transform);
  // Copied by value, since the pointer may lead to the matrix that the next fetch updates.
  const geMatrix before = *transform;
  ASSERT_EQ(geSetCameraFrustum(camera, 0.5f, 1, 50), kGeNoError);
  geGetCameraTransformMatrix(camera, &transform);
  geMatrix expected, step;
  const geMatrix *view = nullptr, *projection = nullptr;
  geGetCameraViewMatrix(camera, &view);
  geGetCameraProjectionMatrix(camera, &projection);
  // The order matters: view first, then projection, then the screen matrix.
  geMultiplyMatrices(view, projection, &step);
  geMultiplyMatrices(&step, &geCameraScreenMatrix, &expected);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(transform->m[i], expected.m[i]) << i;
  // Proves that the frustum change had an effect; the x scale follows near / half size, which goes
  // from 0.1 / 10 to 1 / 0.5.
  EXPECT_NE(transform->m[0], before.m[0]);
  // The screen matrix puts the view's centre at (0.5, 0.5) after the divide.
  const geVector ahead{0, 0, -10};
  geVector4 screen;
  geTransformPointToClip(transform, &ahead, &screen);
  EXPECT_NEAR(screen.x / screen.w, 0.5f, 1e-6f);
  EXPECT_NEAR(screen.y / screen.w, 0.5f, 1e-6f);
}

TEST_F(CameraTest, FrustumPlanesHoldInsidePointsBehindEveryPlane) {
  geSetCameraAspect(camera, 1, 1);
  geSetCameraFrustum(camera, 0.1f, 0.1f, 100);
  float planes[24];
  ASSERT_EQ(geGetCameraFrustumPlanes(camera, planes), kGeNoError);
  // Each plane is four floats, a unit normal and a distance. The normals point outwards, so a
  // negative result means inside.
  auto side = [&planes](int plane, geVector p) {
    const float* n = planes + 4 * plane;
    return n[0] * p.x + n[1] * p.y + n[2] * p.z - n[3];
  };
  // The point (0, 0, -10) lies between near 0.1 and far 100 and on the axis, so it must be behind
  // all six planes.
  for (int plane = 0; plane < 6; ++plane) {
    const float* n = planes + 4 * plane;
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1, 1e-5f) << plane;
    EXPECT_LT(side(plane, {0, 0, -10}), 0) << plane;
  }
  EXPECT_GT(side(0, {0, 0, -0.05f}), 0) << "in front of the near plane";
  EXPECT_GT(side(1, {0, 0, -200}), 0) << "past the far plane";
  // At depth 10 the half-height is 10, so y = 20 is outside; the same holds for x = 20 below.
  EXPECT_GT(side(2, {0, 20, -10}), 0) << "above the top";
  EXPECT_GT(side(5, {20, 0, -10}), 0) << "right of the right side";
}

TEST_F(CameraTest, BackgroundColourIsPackedForTheDisplayAndFillsTheFrame) {
  const float blue[3] = {0, 0, 1};
  ASSERT_EQ(geSetCameraBackgroundColor(camera, blue), kGeNoError);
  EXPECT_EQ(camera->background[2], 1.0f);
  // Full blue sets the low five bits, 31 = 0x1f, and red and green add nothing.
  EXPECT_EQ(renderer->backEnd->backgroundPacked, 0x001fu) << "565 blue";
  const geDisplayRect all{0, 0, 640, 480};
  // Nothing is drawn between begin and end, so the pixel read below can only come from the
  // background fill.
  ASSERT_EQ(geBeginCameraRendering(camera, &all, 1, 0), kGeNoError);
  ASSERT_EQ(geEndCameraRendering(camera), kGeNoError);
  platform::Surface* surface = nullptr;
  geGetCameraSurface(camera, &surface);
  EXPECT_EQ(surface->pixel(100, 100), 0x001fu);
}

TEST_F(CameraTest, FramesAndModeSwitchesGoThroughTheDisplay) {
  const geDisplayRect all{0, 0, 640, 480};
  ASSERT_EQ(geBeginCameraRendering(camera, &all, 1, 1), kGeNoError);
  // Showing is allowed only after the matching end call, which releases the surface.
  EXPECT_EQ(geShowCamera(camera, &all, 0, nullptr), kGeNotInitialized) << "the render surface is still locked";
  ASSERT_EQ(geEndCameraRendering(camera), kGeNoError);
  EXPECT_EQ(geShowCamera(camera, &all, 0, nullptr), kGeNoError);

  const geFullScreenMode mode{640, 480, 16, 0, 0};
  EXPECT_EQ(geSetCameraFullScreen(camera, 3, 0, &mode), kGeUnimplemented);
  ASSERT_EQ(geSetCameraWindowed(camera, 2, 0), kGeNoError);
  EXPECT_EQ(renderer->option, 2) << "the renderer takes the device kind";
  uint32_t video = 0, texture = 0, local = 0;
  ASSERT_EQ(geGetCameraVideoMemory(camera, &video, &texture, &local), kGeNoError);
  EXPECT_GT(video, 0u);
}

using CameraCreationTest = EngineTest;

// Runs on the bare engine fixture, so no other camera or renderer exists while the bytes are
// counted.
TEST_F(CameraCreationTest, ADisplayThatCannotBeMadeFailsTheCameraAndLeavesNothing) {
  // The message text is engine memory too: it is emptied before each count.
  int32_t before = 0, after = 0;
  geSetErrorText("");
  utGetAllocatedBytes(&before);
  // Failing the second surface rather than the first leaves a half-built display, whose first
  // surface must be given back.
  platform::SurfaceFaults::fail_nth(platform::SurfaceOp::CreateSurface, 2, platform::SurfaceResult::OutOfMemory);
  geCamera* camera = nullptr;
  EXPECT_EQ(geCreateCamera(640, 480, nullptr, 1, 1, &camera), kGeDirectXError);
  // The injected fault is cleared before the later creations, so that they are judged without it.
  platform::SurfaceFaults::clear();
  EXPECT_EQ(camera, nullptr);
  geSetErrorText("");
  utGetAllocatedBytes(&after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(geCreateCamera(640, 480, nullptr, 2, 1, &camera), kGeUnimplemented);
  ASSERT_EQ(geCreateCamera(640, 480, nullptr, 1, 1, &camera), kGeNoError) << "the device is usable again";
  geDestroyCamera(camera);
}

}  // namespace

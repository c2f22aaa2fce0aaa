// The globe of the world map: its meshes, picking a cell through the display camera, and the
// outline of the cells that face the camera.
#include "korvan_scene/globe.h"

#include <numbers>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/ge_camera.h"
#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ge_mesh.h"
#include "engine/ge_object.h"
#include "engine/ge_renderer.h"
#include "engine/ge_software.h"
#include "korvan_scene/display.h"

namespace {


class GlobeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(geInitialize(nullptr), kGeNoError);
    ASSERT_EQ(geCreateCamera(640, 480, nullptr, 0, 0, &camera), kGeNoError);
    ASSERT_EQ(geCreateRenderer(kGeSoftwareRenderer, 0, &renderer), kGeNoError);
    ASSERT_EQ(geAttachRendererToCamera(renderer, camera), kGeNoError);
    ASSERT_EQ(geSelectCameraRenderer(camera, renderer), kGeNoError);
    context = static_cast<geSoftwareContext*>(renderer->backEnd);
    context->camera = camera;
    ASSERT_EQ(context->Bind(geDisplayRect{0, 0, 640, 480}, 3, 0), kGeNoError);
    ASSERT_EQ(context->SetCurrent(true), kGeNoError);
    geSetCameraViewport(camera, 0, 0, 640, 480);
    geSetCameraFrustum(camera, 50.0f, 100.0f, 20000.0f);
    geSetCameraAspect(camera, 1.0f, 480.0f / 640.0f);
  }
  void TearDown() override {
    geDestroyRenderer(renderer);
    geDestroyCamera(camera);
    EXPECT_EQ(geTerminate(), kGeNoError);
  }
  // The camera 3000 from the centre along (latitude, longitude), looking at the centre.
  void LookFrom(double latitude, double longitude) {
    const geVector out{static_cast<float>(std::cos(latitude) * std::sin(longitude)),
                       static_cast<float>(std::cos(latitude) * std::cos(longitude)),
                       static_cast<float>(std::sin(latitude))};
    const geVector eye{out.x * 3000.0f, out.y * 3000.0f, out.z * 3000.0f};
    const geVector direction{-out.x, -out.y, -out.z};
    // An up vector square to the direction: toward the north pole, or along y at the poles.
    geVector up{static_cast<float>(-std::sin(latitude) * std::sin(longitude)),
                static_cast<float>(-std::sin(latitude) * std::cos(longitude)), static_cast<float>(std::cos(latitude))};
    ASSERT_EQ(geSetCameraOrientation(camera, &eye, &direction, &up), kGeNoError);
  }
  // The centre of the callers' cell (column a, row r) on the globe, as latitude and longitude.
  static void CellCentre(int32_t a, int32_t r, double* latitude, double* longitude) {
    *latitude = (r + 0.5 - 10.0) * 9.0 * std::numbers::pi / 180.0;
    *longitude = (40 - a + 0.5) * 9.0 * std::numbers::pi / 180.0;
  }
  geCamera* camera = nullptr;
  geRenderer* renderer = nullptr;
  geSoftwareContext* context = nullptr;
};

TEST_F(GlobeTest, TheGlobeAndTheBackdropAreBuilt) {
  geObject* globe = nullptr;
  geObject* backdrop = nullptr;
  ASSERT_TRUE(GLOBE::Build(&globe, &backdrop));
  geMesh* mesh = nullptr;
  ASSERT_EQ(geGetObjectRootMesh(globe, &mesh), kGeNoError);
  EXPECT_EQ(mesh->vertexCount, 840);
  ASSERT_EQ(mesh->polygonCount, 800);
  int triangles = 0;
  for (int32_t p = 0; p < mesh->polygonCount; ++p) triangles += mesh->polygons[p]->cornerCount == 3;
  EXPECT_EQ(triangles, 80) << "one at each pole in each of the 40 strips";
  // The last strip closes the globe on column 0's vertices, with u = 1 at its far side.
  gePolygonDescriptor d{};
  ASSERT_EQ(geGetPolygonDescriptor(mesh->polygons[799], &d), kGeNoError);
  EXPECT_EQ(d.cornerCount, 3);
  EXPECT_EQ(d.indices[0], 39 * 21 + 19);
  EXPECT_EQ(d.indices[2], 0 * 21 + 19);
  EXPECT_FLOAT_EQ(d.cornerUVs[2].u, 1.0f);
  EXPECT_FLOAT_EQ(d.cornerUVs[2].v, 0.95f);
  ASSERT_EQ(geGetObjectRootMesh(backdrop, &mesh), kGeNoError);
  EXPECT_EQ(mesh->vertexCount, 162);
  EXPECT_EQ(mesh->polygonCount, 80);
  std::vector<geVertexRecord> v(162);
  ASSERT_EQ(geGetMeshVertices(mesh, 0, 162, v.data()), kGeNoError);
  // Step k = 10 at 45 degrees: top (10000 sin 45°, 10000 cos 45°, 6000) at u = 45 × 5 / 360.
  EXPECT_NEAR(v[20].x, 7071.068f, 1e-2);
  EXPECT_NEAR(v[20].y, 7071.068f, 1e-2);
  EXPECT_EQ(v[20].z, 6000.0f);
  EXPECT_FLOAT_EQ(v[20].u, 0.625f);
  EXPECT_EQ(v[21].z, -6000.0f);
  EXPECT_FLOAT_EQ(v[21].v, 0.8f);
  geDestroyObject(globe);
  geDestroyObject(backdrop);
}

// Grid point (r, c): latitude (r - 10) × 9°, longitude c × 9°, radius 1000.
TEST_F(GlobeTest, GridPoints) {
  float p[3];
  GLOBE::CellPoint(10, 0, p);
  EXPECT_NEAR(p[0], 0.0f, 1e-3);
  EXPECT_NEAR(p[1], 1000.0f, 1e-3);
  EXPECT_NEAR(p[2], 0.0f, 1e-3);
  GLOBE::CellPoint(20, 7, p);
  EXPECT_NEAR(p[2], 1000.0f, 1e-3) << "row 20 is the north pole";
  GLOBE::CellPoint(10, 10, p);
  EXPECT_NEAR(p[0], 1000.0f, 1e-3) << "90 degrees east lies along x";
}

// For every cell, a ray from 3000 out (a little toward the equator) through the cell's centre picks
// that very cell.
TEST_F(GlobeTest, PickingACellsCentreAnswersThatCell) {
  int checked = 0;
  for (int32_t r = 0; r < 20; ++r)
    for (int32_t a = 0; a < 40; ++a) {
      double latitude, longitude;
      CellCentre(a, r, &latitude, &longitude);
      const double eye = latitude * 0.8;
      const VECTOR4D origin(3000.0 * std::cos(eye) * std::sin(longitude), 3000.0 * std::cos(eye) * std::cos(longitude),
                            3000.0 * std::sin(eye), 1.0);
      const double centre[3] = {1000.0 * std::cos(latitude) * std::sin(longitude),
                                1000.0 * std::cos(latitude) * std::cos(longitude), 1000.0 * std::sin(latitude)};
      // The far point 20000 along the ray.
      double d[3] = {centre[0] - origin.x, centre[1] - origin.y, centre[2] - origin.z};
      const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      const float far[3] = {static_cast<float>(origin.x + d[0] / length * 20000.0),
                            static_cast<float>(origin.y + d[1] / length * 20000.0),
                            static_cast<float>(origin.z + d[2] / length * 20000.0)};
      int32_t row = -1, column = -1;
      ASSERT_TRUE(GLOBE::PickRay(origin, far, &row, &column)) << a << "," << r;
      EXPECT_EQ(row, r) << "cell " << a << "," << r;
      EXPECT_EQ(column, a) << "cell " << a << "," << r;
      ++checked;
    }
  EXPECT_EQ(checked, 800);
}

TEST_F(GlobeTest, ColumnsCountTheOtherWayRound) {
  // Rays straight at the equator at longitudes 4.5° (grid column 0) and 13.5° (grid column 1).
  struct Case {
    double degrees;
    int32_t column;
  };
  for (const Case& c : {Case{4.5, 0}, Case{13.5, 39}, Case{355.5, 1}}) {
    const double l = c.degrees * std::numbers::pi / 180.0;
    const VECTOR4D origin(3000.0 * std::sin(l), 3000.0 * std::cos(l), 100.0, 1.0);
    const float far[3] = {static_cast<float>(-origin.x), static_cast<float>(-origin.y), 100.0f};
    int32_t row = -1, column = -1;
    ASSERT_TRUE(GLOBE::PickRay(origin, far, &row, &column));
    EXPECT_EQ(column, c.column) << c.degrees;
    EXPECT_EQ(row, 10) << c.degrees;
  }
}

TEST_F(GlobeTest, AMissLeavesTheOutputsAlone) {
  int32_t row = 77, column = 88;
  const VECTOR4D origin(3000, 3000, 0, 1);
  const float far[3] = {3000, -3000, 0};
  EXPECT_FALSE(GLOBE::PickRay(origin, far, &row, &column));
  EXPECT_EQ(row, 77);
  EXPECT_EQ(column, 88);
}

// The corners of the cell in front, projected by the camera that faces it, turn one way; those of
// the cell on the far side (180 degrees round, the mirrored row) the other, and it is skipped.
TEST_F(GlobeTest, OnlyCellsFacingTheCameraAreOutlined) {
  double latitude, longitude;
  CellCentre(5, 10, &latitude, &longitude);
  LookFrom(latitude, longitude);
  const geMatrix* view = nullptr;
  ASSERT_EQ(geGetCameraViewMatrix(camera, &view), kGeNoError);
  // Screen x to the right, y downward: x = qx / qz, y = -qy / qz (scaled by 1000, whole units).
  auto corners = [&](int32_t a, int32_t r, int32_t out[4][2]) {
    const int32_t grid[4][2] = {{r, 40 - a}, {r + 1, 40 - a}, {r + 1, 41 - a}, {r, 41 - a}};
    for (int i = 0; i < 4; ++i) {
      float p[3];
      GLOBE::CellPoint(grid[i][0], grid[i][1], p);
      const geVector point{p[0], p[1], p[2]};
      geVector q{};
      geTransformPoint(view, &point, &q);
      out[i][0] = static_cast<int32_t>(1000.0f * q.x / q.z);
      out[i][1] = static_cast<int32_t>(-1000.0f * q.y / q.z);
    }
  };
  int32_t front[4][2], back[4][2];
  corners(5, 10, front);
  corners(25, 9, back);
  EXPECT_TRUE(GLOBE::FacesCamera(front[0], front[1], front[2]));
  EXPECT_FALSE(GLOBE::FacesCamera(back[0], back[1], back[2]));
  int32_t p0[2] = {0, 0}, p1[2] = {0, 10}, p2[2] = {10, 10};
  // (10 - 0)(0 - 0) - (10 - 0)(10 - 0) = -100 < 0: facing; the other turn is not.
  EXPECT_TRUE(GLOBE::FacesCamera(p0, p1, p2));
  EXPECT_FALSE(GLOBE::FacesCamera(p0, p2, p1));
  // Points far off the view give large coordinates; the turn is still decided.
  int32_t q0[2] = {-2000000000, 2000000000}, q1[2] = {2000000000, 2000000000}, q2[2] = {2000000000, -2000000000};
  EXPECT_TRUE(GLOBE::FacesCamera(q0, q1, q2));
  EXPECT_FALSE(GLOBE::FacesCamera(q0, q2, q1));
  // Without a display camera the outline is not drawn and nothing fails.
  GLOBE::DrawCell(5, 10, 0xff0000);
}

}  // namespace

/*
 * Builds a one-plane, two-leaf cell tree by hand and checks three things on it: finding the cell
 * of a point, flagging visible cells from a camera position, and stamping the polygons seen from a
 * cell. The fixture links nodes, visibility lists and camera; a test then moves the camera and
 * calls the engine on the shared tree data. geUpdateVisibleCells has to come before the box query,
 * which reports an error until a current cell is recorded, and it supplies the cell handed to the
 * marking step.
 */
#include "engine/ge_cell_tree.h"

#include <gtest/gtest.h>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine_fixture.h"

namespace {

using engine_test::EngineTest;

// Two cells split by the plane x = 0: "left" (x < 0) sees only itself, "right" sees both.
class CellTreeTest : public EngineTest {
 protected:
  // The nodes and cell data are members linked by address, so just the three lists and the camera
  // need releasing later. The right cell gets no polygon list, which is why the marking test keeps
  // the camera on the left.
  void SetUp() override {
    EngineTest::SetUp();
    utCreateList(&left_data.visible);
    utCreateList(&right_data.visible);
    utCreateList(&left_data.polygons);
    utAppendToList(left_data.visible, &left);
    utAppendToList(right_data.visible, &left);
    utAppendToList(right_data.visible, &right);
    root.first = &left;
    root.second = &right;
    tree.tree.root = &root;
    tree.data = &data;
    ASSERT_EQ(geCreateCamera(64, 64, nullptr, 1, 0, &camera), kGeNoError);
  }
  void TearDown() override {
    for (utList* list : {left_data.visible, right_data.visible, left_data.polygons}) utDestroyList(list);
    geDestroyCamera(camera);
    EngineTest::TearDown();
  }
  void MoveCamera(float x) {
    // The view runs along negative z, parallel to the splitting plane, so x alone decides which
    // cell holds the camera.
    const geVector position{x, 0, 0}, direction{0, 0, -1}, up{0, 1, 0};
    geSetCameraOrientation(camera, &position, &direction, &up);
  }
  utTreeNode* Find(geVector p) {
    utTreeNode* cell = nullptr;
    EXPECT_EQ(geFindCell(&tree, &p, &cell), kGeNoError);
    return cell;
  }

  geCellSplit split{{{1, 0, 0}, 0}};
  geCellData left_data{}, right_data{};
  utTreeNode left{kGeCellKind, 0, 0, &left_data, nullptr, nullptr};
  utTreeNode right{kGeLeafCellKind, 0, 0, &right_data, nullptr, nullptr};
  utTreeNode root{0, 0, 0, &split, nullptr, nullptr};
  geCellTreeData data{};
  geCellTree tree{};
  geCamera* camera = nullptr;
};

TEST_F(CellTreeTest, PointsFindTheCellOnTheirSideOfEachPlaneInTreeSpace) {
  EXPECT_EQ(Find({-1, 5, 5}), &left);
  EXPECT_EQ(Find({1, 0, 0}), &right);
  EXPECT_EQ(Find({0, 3, 0}), &right) << "a point on the plane goes in front";
  geMatrix placement;
  geSetIdentity(&placement);
  // Element 12 is the x translation that carries a query into tree space: -1 + 5 = 4, which lies
  // on the right-hand side.
  placement.m[12] = 5;  // the tree sits 5 to the left of its mesh's origin
  data.placement = &placement;
  EXPECT_EQ(Find({-1, 0, 0}), &right);
  EXPECT_EQ(data.point.x, 4.0f) << "the query point is kept in tree space";
}

TEST_F(CellTreeTest, VisibleFlagsFollowTheCameraFromCellToCell) {
  int32_t visible = -1;
  const float box[6] = {1, -1, -1, 2, 1, 1};
  EXPECT_EQ(geIsBoxInVisibleCell(&tree, box, &visible), kGeNoCurrentCell);

  MoveCamera(1);
  utTreeNode* cell = nullptr;
  ASSERT_EQ(geUpdateVisibleCells(&tree, camera, &cell), kGeNoError);
  EXPECT_EQ(cell, &right);
  EXPECT_EQ(left_data.visibleFlag, 1);
  EXPECT_EQ(right_data.visibleFlag, 1);

  MoveCamera(-1);
  ASSERT_EQ(geUpdateVisibleCells(&tree, camera, &cell), kGeNoError);
  EXPECT_EQ(cell, &left);
  EXPECT_EQ(data.currentCell, &left);
  EXPECT_EQ(left_data.visibleFlag, 1);
  EXPECT_EQ(right_data.visibleFlag, 0);

  ASSERT_EQ(geIsBoxInVisibleCell(&tree, box, &visible), kGeNoError);
  EXPECT_EQ(visible, 0) << "wholly in the right cell, which the left one does not see";
  // Spanning x from -1 to 1, this box also reaches into the left cell, which sees itself, so one
  // visible cell is enough.
  const float across[6] = {-1, -1, -1, 1, 1, 1};
  ASSERT_EQ(geIsBoxInVisibleCell(&tree, across, &visible), kGeNoError);
  EXPECT_EQ(visible, 1);
}

TEST_F(CellTreeTest, MarkingStampsFacingOwnersAndTheirVerticesOnce) {
  uint32_t stamps[4] = {};
  geCellMesh mesh{4, stamps};
  // Vertex 1 is left out on purpose: its stamp staying 0 shows that marking follows the corner
  // indices instead of stamping the whole mesh.
  const int32_t corners[3] = {0, 2, 3};
  // Both polygons pass through x = -2 and the camera stands at x = -1, one unit along the first
  // normal and one unit behind the second, so just the first faces it.
  geCellPolygon facing{nullptr, &mesh, {-2, 0, 0}, {1, 0, 0}, 0, 3, corners};
  geCellPolygon away{nullptr, &mesh, {-2, 0, 0}, {-1, 0, 0}, 0, 1, corners};
  geCellPolygon owned{&facing, nullptr, {}, {}, 0, 0, nullptr};
  utAppendToList(left_data.polygons, &facing);
  utAppendToList(left_data.polygons, &away);
  utAppendToList(left_data.polygons, &owned);
  data.frameStamp = 7;
  MoveCamera(-1);
  utTreeNode* cell = nullptr;
  ASSERT_EQ(geUpdateVisibleCells(&tree, camera, &cell), kGeNoError);
  ASSERT_EQ(geMarkCellPolygons(&tree, cell), kGeNoError);
  EXPECT_EQ(facing.frameStamp, 7u);
  EXPECT_EQ(away.frameStamp, 0u);
  EXPECT_EQ(owned.frameStamp, 0u) << "the owner carries the stamp";
  EXPECT_EQ(stamps[0], 7u);
  EXPECT_EQ(stamps[1], 0u);
  EXPECT_EQ(stamps[3], 7u);

  geCellPolygon meshless{nullptr, nullptr, {-2, 0, 0}, {1, 0, 0}, 0, 0, nullptr};
  utAppendToList(left_data.polygons, &meshless);
  EXPECT_EQ(geMarkCellPolygons(&tree, cell), kGeInvalidPolygonPtr);
  // Four pops empty the list of its four entries; a leftover meshless polygon could raise its own
  // error before the index check is reached.
  utPopFromList(left_data.polygons);
  utPopFromList(left_data.polygons);
  utPopFromList(left_data.polygons);
  utPopFromList(left_data.polygons);
  // The mesh has 4 vertices, so 3 is the last valid index and 4 the first invalid one.
  const int32_t past[1] = {4};
  geCellPolygon bad{nullptr, &mesh, {-2, 0, 0}, {1, 0, 0}, 0, 1, past};
  utAppendToList(left_data.polygons, &bad);
  EXPECT_EQ(geMarkCellPolygons(&tree, cell), kGeVertexIndexOutOfRange);
}

}  // namespace

// Preparing models: the per-mesh tidy-up (texture coordinate range, folding corner coordinates
// into vertices, unused vertices, material order), mirrored winding and merging a tree.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ge_mesh_merge.h"
#include "engine/ge_object.h"
#include "engine/ge_texture_table.h"
#include "engine/ut_alloc.h"
#include "engine_fixture.h"
#include "mesh_fixtures.h"

namespace engine_test {
namespace {

class MeshMergeTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(geSetMinDistance(0.001f), kGeNoError);
  }
  void TearDown() override {
    for (geObject* o : objects_) EXPECT_EQ(geDestroyObject(o), kGeNoError);
    EngineTest::TearDown();
  }
  geObject* Hold(geMesh* root) {
    geObject* o = nullptr;
    EXPECT_EQ(geCreateObject(&o), kGeNoError);
    EXPECT_EQ(geAddMeshToObject(o, root), kGeNoError);
    objects_.push_back(o);
    return o;
  }
  std::vector<geObject*> objects_;
};

const TestMaterial kTextured{{1, 1, 1, 1, 1, 0, 1}, "grass.bmp"};

void SetCorner(gePolygon* p, int corner, float u, float v) {
  std::vector<float> pairs;
  for (int i = 0; i < p->cornerCount; ++i) {
    const geVertex& vertex = p->mesh->vertices[p->indices[i]];
    pairs.push_back(i == corner ? u : vertex.u);
    pairs.push_back(i == corner ? v : vertex.v);
  }
  geSetPolygonUVs(p, pairs.data());
}

TEST_F(MeshMergeTest, TexturedCornersFarOutsideTheTextureDropTheirPolygon) {
  geMesh* mesh = BuildMesh({{0, 0, 0, 0, -200}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {1, 1, 0, 0, 0}},
                           {{{1, 2, 3}, 0}, {{2, 1, 3}, 0}, {{0, 1, 3}, 1}}, {kTextured, TestMaterial{}});
  SetCorner(mesh->polygons[0], 0, 128.0f, 0);
  SetCorner(mesh->polygons[1], 0, 128.5f, 0);
  SetCorner(mesh->polygons[2], 0, 500.0f, 0);  // untextured: kept, and its table goes
  gePolygon* kept = mesh->polygons[0];
  gePolygon* plain = mesh->polygons[2];
  ASSERT_EQ(geOptimizeMesh(mesh), kGeNoError);
  ASSERT_EQ(mesh->polygonCount, 2);
  EXPECT_EQ(mesh->polygons[0], kept);
  EXPECT_EQ(mesh->polygons[1], plain);
  EXPECT_EQ(mesh->polygons[1]->index, 1);
  EXPECT_EQ(plain->cornerUVs, nullptr);
  EXPECT_EQ(mesh->vertices[0].v, 0.0f);  // was -200
  EXPECT_EQ(mesh->vertices[1].u, 128.0f);  // folded in from the kept corner
  geDestroyMesh(mesh);
}

TEST_F(MeshMergeTest, CornerCoordinatesFoldIntoTheirVertex) {
  struct Case {
    float second_u;
    bool kept;
  } cases[] = {{0.2005f, false}, {0.5f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second_u);
    geMesh* mesh = BuildMesh({{0, 0, 0, 9, 9}, {1, 0, 0, 9, 9}, {0, 1, 0, 9, 9}, {1, 1, 0, 9, 9}},
                             {{{0, 1, 2}}, {{0, 3, 1}}}, {kTextured});
    const float a[6] = {0.2f, 0.3f, 1, 0, 0, 1};
    const float b[6] = {c.second_u, 0.3f, 1, 1, 1, 0};
    geSetPolygonUVs(mesh->polygons[0], a);
    geSetPolygonUVs(mesh->polygons[1], b);
    ASSERT_EQ(geOptimizeMesh(mesh), kGeNoError);
    EXPECT_FLOAT_EQ(mesh->vertices[0].u, 0.2f);  // the first corner moved into the vertex
    EXPECT_FLOAT_EQ(mesh->vertices[0].v, 0.3f);
    EXPECT_EQ(mesh->polygons[0]->cornerUVs, nullptr);
    gePolygon* second = mesh->polygons[1];
    if (c.kept) {
      ASSERT_NE(second->cornerUVs, nullptr);
      ASSERT_NE(second->cornerUVs[0], nullptr);
      EXPECT_FLOAT_EQ(second->cornerUVs[0]->u, 0.5f);
      EXPECT_EQ(second->cornerUVs[1], nullptr);  // vertex 3 was free and took its pair
    } else {
      EXPECT_EQ(second->cornerUVs, nullptr);
    }
    EXPECT_FLOAT_EQ(mesh->vertices[3].u, 1.0f);
    geDestroyMesh(mesh);
  }
}

TEST_F(MeshMergeTest, UnusedVerticesGoAndPolygonsFollowTheirMaterials) {
  // Polygons A, B, C, D of materials 1, 0, 1, 0 over vertices 1..4; vertex 0 is used by none.
  geMesh* mesh = BuildMesh({{9, 9, 9, 0, 0}, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {1, 1, 0, 0, 0}},
                           {{{1, 2, 3}, 1}, {{2, 4, 3}, 0}, {{1, 2, 4}, 1}, {{1, 4, 3}, 0}},
                           {TestMaterial{}, TestMaterial{{0.5f, 0, 0, 1, 1, 0, 1}, ""}});
  gePolygon* a = mesh->polygons[0];
  gePolygon* b = mesh->polygons[1];
  gePolygon* c = mesh->polygons[2];
  gePolygon* d = mesh->polygons[3];
  ASSERT_EQ(geOptimizeMesh(mesh), kGeNoError);
  EXPECT_EQ(mesh->vertexCount, 4);
  EXPECT_EQ(mesh->vertices[0].x, 0.0f);
  EXPECT_EQ(a->indices[0], 0);
  EXPECT_EQ(b->indices[1], 3);
  const gePolygon* order[4] = {b, d, a, c};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(mesh->polygons[i], order[i]) << i;
    EXPECT_EQ(mesh->polygons[i]->index, i);
  }
  geDestroyMesh(mesh);
}

TEST_F(MeshMergeTest, MirroredMeshesReverseTheirCornerOrder) {
  geMesh* mesh = BuildMesh({{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 1, 0, 0, 0}}, {{{0, 1, 2, 3}}},
                           {kTextured});
  const float pairs[8] = {0, 0, 1, 0, 1, 1, 0.5f, 1};
  geSetPolygonUVs(mesh->polygons[0], pairs);
  geObject* o = Hold(mesh);
  const float mirror[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_EQ(geSetMeshMatrix(mesh, mirror), kGeNoError);
  ASSERT_EQ(geFixMeshWinding(mesh), kGeNoError);
  const gePolygon* p = mesh->polygons[0];
  EXPECT_EQ(std::vector<int32_t>(p->indices, p->indices + 4), (std::vector<int32_t>{3, 2, 1, 0}));
  EXPECT_FLOAT_EQ(p->cornerUVs[0]->u, 0.5f);
  ASSERT_EQ(geFixMeshWinding(mesh), kGeNoError);
  EXPECT_EQ(std::vector<int32_t>(p->indices, p->indices + 4), (std::vector<int32_t>{0, 1, 2, 3}));
  // Through the whole object: the folded pairs and the mirror both apply.
  ASSERT_EQ(geOptimizeObject(o), kGeNoError);
  EXPECT_EQ(mesh->polygons[0]->indices[0], 3);
}

TEST_F(MeshMergeTest, MergingBakesTransformsAndSharesEqualParts) {
  // The root and its child share a texture with equal values; the child is raised by 2, and two
  // of the root's vertices lie 0.0005 apart with equal coordinates.
  geMesh* root = BuildMesh({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {0.0005f, 0, 0, 0, 0}},
                           {{{0, 1, 2}}, {{3, 1, 2}}}, {kTextured});
  geMesh* child = BuildMesh({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 0, 1, 0, 1}}, {{{0, 1, 2}}},
                            {kTextured, TestMaterial{{0.5f, 0.5f, 0.5f, 1, 1, 0, 1}, ""}});
  geSetMeshName(root, "root");
  geObject* o = Hold(root);
  ASSERT_EQ(geAppendMeshChild(root, child), kGeNoError);
  const float up2[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1};
  geSetMeshMatrix(child, up2);
  const float shift[3] = {100, 0, 0};
  geTranslateObject(o, shift, 0);  // placement stays outside the merged vertices
  ASSERT_EQ(geMergeObjectMeshes(o), kGeNoError);
  geMesh* merged = o->root;
  EXPECT_EQ(o->meshCount, 1);
  EXPECT_EQ(merged->firstChild, nullptr);
  EXPECT_EQ(merged->name, nullptr);
  EXPECT_EQ(merged->materialCount, 2);  // the textured pair became one
  EXPECT_EQ(merged->materials[0]->texture->refCount, 1);
  EXPECT_EQ(merged->vertexCount, 6);  // 4 + 3, less the near twin
  EXPECT_EQ(merged->polygons[1]->indices[0], 0);
  ASSERT_EQ(merged->polygonCount, 3);
  const gePolygon* raised = merged->polygons[2];
  EXPECT_EQ(raised->mesh, merged);
  EXPECT_EQ(raised->index, 2);
  EXPECT_EQ(raised->material, 0);
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(merged->vertices[raised->indices[k]].y, 2.0f);
  EXPECT_FLOAT_EQ(merged->box[4], 2.0f);
  float box[6];
  ASSERT_EQ(geGetObjectBoundingBox(o, box), kGeNoError);
  EXPECT_FLOAT_EQ(box[0], 100.0f);
  geObject* empty = nullptr;
  ASSERT_EQ(geCreateObject(&empty), kGeNoError);
  EXPECT_EQ(geMergeObjectMeshes(empty), kGeNullPtrParam);
  empty->master = o;
  EXPECT_EQ(geMergeObjectMeshes(empty), kGeObjectIsInstance);
  empty->master = nullptr;
  geDestroyObject(empty);
}

// A part without area in the merged frame (scaled to nothing, to NaN, or by scales whose product
// overflows a float), or one whose placement takes any of its vertices beyond a float's range (a
// quad's fourth corner, past the three its plane is taken from; a vertex no polygon uses; a part
// moved by NaN) fails the merge, and the tree stays as it was: every mesh keeps its own polygons
// and materials, and the tidy-up and a second merge of it run as on any tree. The slab is the
// quad (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, `far`, 1) with a fifth vertex (`spare`, 0, 1) that no
// polygon uses, scaled by `part_scale` and moved along x by `part_move`.
TEST_F(MeshMergeTest, AMergeThatFailsLeavesTheTreeAsItWas) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float root_scale, part_scale, part_move, far, spare;
  } cases[] = {{"scaled to nothing", 1, 0, 0, 1, 0},
               {"scaled to NaN", 1, nan, 0, 1, 0},
               {"scales overflowing", 1e30f, 1e30f, 0, 1, 0},
               {"a fourth corner overflowing", 1, 2, 0, 3e38f, 0},
               {"a spare vertex overflowing", 1, 2, 0, 1, 3e38f},
               {"moved by NaN", 1, 1, nan, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    geMesh* root = Named(BuildMesh({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}}, {{{0, 1, 2}}}), "hall");
    geMesh* part = Named(BuildMesh({{0, 0, 1, 0, 0}, {1, 0, 1, 1, 0}, {1, 1, 1, 1, 1}, {0, c.far, 1, 0, 1}, {c.spare, 0, 1, 0, 0}},
                                   {{{0, 1, 2, 3}}}, {kTextured, TestMaterial{}}),
                         "slab");
    geObject* o = Hold(root);
    ASSERT_EQ(geAppendMeshChild(root, part), kGeNoError);
    const float r = c.root_scale, s = c.part_scale;
    const float root_matrix[16] = {r, 0, 0, 0, 0, r, 0, 0, 0, 0, r, 0, 0, 0, 0, 1};
    const float part_matrix[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, c.part_move, 0, 0, 1};
    ASSERT_EQ(geSetMeshMatrix(root, root_matrix), kGeNoError);
    ASSERT_EQ(geSetMeshMatrix(part, part_matrix), kGeNoError);
    gePolygon* root_polygon = root->polygons[0];
    gePolygon* part_polygon = part->polygons[0];
    geMaterial* part_material = part->materials[0];
    EXPECT_EQ(geMergeObjectMeshes(o), kGePolygonHasNoArea);
    ASSERT_EQ(o->root, root);
    EXPECT_EQ(Names(o), (std::vector<std::string>{"hall", "slab"}));
    ASSERT_EQ(part->polygonCount, 1);
    EXPECT_EQ(part->polygons[0], part_polygon);
    EXPECT_EQ(part_polygon->mesh, part);
    EXPECT_EQ(std::vector<int32_t>(part_polygon->indices, part_polygon->indices + 4),
              (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(part->vertexCount, 5);
    ASSERT_EQ(part->materialCount, 2);
    EXPECT_EQ(part->materials[0], part_material);
    EXPECT_NE(part->materials[1], nullptr);
    ASSERT_EQ(root->polygonCount, 1);
    EXPECT_EQ(root->polygons[0], root_polygon);
    EXPECT_NE(root->materials[0], nullptr);
    EXPECT_EQ(geOptimizeObject(o), kGeNoError);
    // The tidy-up drops the vertex no polygon uses, and the slab then merges.
    EXPECT_EQ(geMergeObjectMeshes(o), c.spare != 0 ? kGeNoError : kGePolygonHasNoArea);
    float box[6];
    EXPECT_EQ(geGetObjectBoundingBox(o, box), kGeNoError);
  }
  // The same slab within range merges: one mesh of 3 + 5 vertices whose box reaches the far
  // corner (0, 2e38, 2) that the placement makes of (0, 1e38, 1).
  geMesh* root = Named(BuildMesh({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}}, {{{0, 1, 2}}}), "hall");
  geMesh* part = Named(BuildMesh({{0, 0, 1, 0, 0}, {1, 0, 1, 1, 0}, {1, 1, 1, 1, 1}, {0, 1e38f, 1, 0, 1}, {3, 0, 1, 0, 0}},
                                 {{{0, 1, 2, 3}}}, {kTextured, TestMaterial{}}),
                       "slab");
  geObject* o = Hold(root);
  ASSERT_EQ(geAppendMeshChild(root, part), kGeNoError);
  const float part_matrix[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  ASSERT_EQ(geSetMeshMatrix(part, part_matrix), kGeNoError);
  ASSERT_EQ(geMergeObjectMeshes(o), kGeNoError);
  ASSERT_EQ(o->meshCount, 1);
  EXPECT_EQ(o->root->vertexCount, 8);
  EXPECT_FLOAT_EQ(o->root->box[4], 2e38f);
  EXPECT_FLOAT_EQ(o->root->box[5], 2.0f);
}

TEST_F(MeshMergeTest, VerticesCompareByDistanceAndCoordinates) {
  geVertex a{}, b{};
  b.x = 0.0009f;
  int32_t equal = 0;
  ASSERT_EQ(geCompareVertices(&a, &b, &equal), kGeNoError);
  EXPECT_EQ(equal, 1);
  b.u = 0.02f;
  geCompareVertices(&a, &b, &equal);
  EXPECT_EQ(equal, 0);
  b.u = 0.0f;
  b.x = 0.0011f;
  geCompareVertices(&a, &b, &equal);
  EXPECT_EQ(equal, 0);
}

}  // namespace
}  // namespace engine_test

// Meshes and the mesh builder: planes and normals, the builder's refusals and materials, editing a
// finished mesh, polygon descriptors, copies and billboards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/ge_camera.h"
#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ge_object.h"
#include "engine/ge_texture_table.h"
#include "engine/ut_alloc.h"
#include "engine_fixture.h"
#include "mesh_fixtures.h"

namespace engine_test {
namespace {

// Checks meshes by calling the engine's functions and then reading the fields of its structs
// directly. A test gets its mesh from the BuildMesh or Triangle helper, or drives a builder by
// hand: create it, add vertices, polygons or materials, then call geBuildMesh. After geBuildMesh
// no test touches the builder again, and only the test that never builds destroys its builder
// itself. Texture reference counts and the registry count show whether a mesh takes and gives back
// its share of a texture.
class MeshTest : public EngineTest {
 protected:
  // Reads the count from the engine's own table at the time of the call, so a test can compare it
  // before and after a mesh is destroyed.
  int32_t RegistryCount() {
    geTextureTable* table = nullptr;
    geGetTextureTable(&table);
    return table->count;
  }
};

TEST_F(MeshTest, TriangleGetsItsPlaneCentreAndVertexNormals) {
  // A fourth vertex that no polygon uses keeps a zero normal.
  geMesh* mesh = BuildMesh({{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {5, 5, 5, 0, 0}}, {{{0, 1, 2}}});
  ASSERT_NE(mesh, nullptr);
  const gePolygon* p = mesh->polygons[0];
  ExpectNear3(&p->normal.x, {0, 0, 1});
  // The centre is the mean of the polygon's own corners, (0 + 1 + 0) / 3 on x and on y; the unused
  // vertex at (5, 5, 5) has no part in it.
  ExpectNear3(&p->centre.x, {1.0f / 3, 1.0f / 3, 0});
  // The point (0, 0, 5) lies on the side the polygon faces.
  geVector to_point{0 - p->centre.x, 0 - p->centre.y, 5 - p->centre.z};
  float facing = 0;
  // With the normal (0, 0, 1) the product is 5, the z of to_point; a normal turned the other way
  // would give -5.
  geDotProduct(&to_point, &p->normal, &facing);
  EXPECT_GE(facing, 0.0f);
  for (int i = 0; i < 3; ++i) ExpectNear3(&mesh->vertices[i].nx, {0, 0, 1});
  ExpectNear3(&mesh->vertices[3].nx, {0, 0, 0});
  // The box covers the vertex positions in the mesh's own frame.
  EXPECT_FLOAT_EQ(mesh->box[0], 0);
  // Entry 0 is the lowest x and entry 3 the highest. The 5 comes from the vertex no polygon uses,
  // so the box is taken from the vertex list and not from the polygons.
  EXPECT_FLOAT_EQ(mesh->box[3], 5);
  EXPECT_EQ(geDestroyMesh(mesh), kGeNoError);
}

TEST_F(MeshTest, PolygonWithoutAreaFailsTheBuildAndLeavesNothing) {
  // The byte count is taken before the builder exists, so the builder, its vertices and anything
  // the failed build made must all be freed for the two counts to match.
  int32_t before = 0;
  utGetAllocatedBytes(&before);
  geMeshBuilder* builder = nullptr;
  ASSERT_EQ(geCreateMeshBuilder(&builder), kGeNoError);
  int32_t index;
  const float p[3] = {1, 2, 3}, q[3] = {4, 5, 6};
  geAddMeshBuilderVertex(builder, p, nullptr, &index);
  geAddMeshBuilderVertex(builder, q, nullptr, &index);
  // All three corners name vertex 0, so both edges are zero and there is no normal to take. The
  // add call still accepts the polygon; the missing area shows only in geBuildMesh.
  const int32_t same[3] = {0, 0, 0};
  ASSERT_EQ(geAddMeshBuilderPolygon(builder, 0, 3, same, &index), kGeNoError);
  geMesh* mesh = nullptr;
  EXPECT_EQ(geBuildMesh(builder, &mesh), kGePolygonHasNoArea);
  EXPECT_EQ(mesh, nullptr);
  int32_t after = 0;
  utGetAllocatedBytes(&after);
  EXPECT_EQ(after, before);  // the builder went with the failed build
}

// A plane is taken from the first three corners, and its centre from all of them: a corner beyond
// a float's range, whichever it is, or corners whose mean passes it, give no plane (74), and
// nothing is written. The same quad in range gets its plane: the normal (0, 0, 1) and the centre
// (0.5, 0.75, 0) of (0, 0), (1, 0), (1, 1), (0, 2).
TEST_F(MeshTest, APlaneNeedsEveryCornerWithinAFloatsRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Makes the corners (0, 0, 0), (1, 0, 0), (1, 1, 0) and the given fourth one; fields not set
  // here stay zero because the vector value-initialises its elements.
  const auto quad = [](geVector fourth) {
    std::vector<geVertex> v(4);
    v[1].x = 1;
    v[2].x = v[2].y = 1;
    v[3].x = fourth.x;
    v[3].y = fourth.y;
    v[3].z = fourth.z;
    return v;
  };
  const int32_t corners[4] = {0, 1, 2, 3};
  struct Case {
    const char* name;
    std::vector<geVertex> vertices;
  } cases[] = {{"a fourth corner at infinity", quad({0, inf, 0})},
               {"a fourth corner at minus infinity", quad({-inf, 2, 0})},
               {"a fourth corner at NaN", quad({0, 2, nan})},
               {"a first corner at NaN", quad({0, 2, 0})},
               {"corners whose mean overflows", quad({0, 2, 0})}};
  // The helper varies only the fourth corner, so the case with a bad first corner starts as the
  // good quad and gets its NaN here.
  cases[3].vertices[0].x = nan;
  for (geVertex& v : cases[4].vertices) v.x += 3e38f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Seven is a value no plane here would give, so a refused call that wrote anything to x, even
    // a zero, would be noticed.
    geVector normal{7, 7, 7}, centre{7, 7, 7};
    EXPECT_EQ(gePlaneOfCorners(c.vertices.data(), 4, corners, 4, &normal, &centre), kGePolygonHasNoArea);
    EXPECT_EQ(normal.x, 7.0f);
    EXPECT_EQ(centre.x, 7.0f);
  }
  const std::vector<geVertex> in_range = quad({0, 2, 0});
  geVector normal{}, centre{};
  ASSERT_EQ(gePlaneOfCorners(in_range.data(), 4, corners, 4, &normal, &centre), kGeNoError);
  ExpectNear3(&normal.x, {0, 0, 1});
  // The means are (0 + 1 + 1 + 0) / 4 = 0.5 and (0 + 0 + 1 + 2) / 4 = 0.75; the centre of the
  // first three corners alone would have x = 2/3.
  ExpectNear3(&centre.x, {0.5f, 0.75f, 0});
  // A model's quad whose fourth corner is NaN is no mesh.
  geMeshBuilder* builder = nullptr;
  ASSERT_EQ(geCreateMeshBuilder(&builder), kGeNoError);
  int32_t index = 0;
  for (const geVertex& v : cases[2].vertices) {
    const float p[3] = {v.x, v.y, v.z};
    geAddMeshBuilderVertex(builder, p, nullptr, &index);
  }
  // The add succeeds although corner 2 of the list's last vertex, its z, is NaN: planes are worked
  // out in the build, which is where the refusal comes.
  ASSERT_EQ(geAddMeshBuilderPolygon(builder, 0, 4, corners, &index), kGeNoError);
  geMesh* mesh = nullptr;
  EXPECT_EQ(geBuildMesh(builder, &mesh), kGePolygonHasNoArea);
  EXPECT_EQ(mesh, nullptr);
}

// The builder holds no vertices at all, yet polygons naming vertices 0 to 3 are accepted, so
// neither add call checks vertex indices against the builder.
TEST_F(MeshTest, BuilderRefusesCornerCountsByItsOwnRules) {
  geMeshBuilder* builder = nullptr;
  ASSERT_EQ(geCreateMeshBuilder(&builder), kGeNoError);
  const int32_t indices[5] = {0, 1, 2, 3, 4};
  int32_t index = 0;
  struct Case {
    // For one corner count, single is the result expected from geAddMeshBuilderPolygon and many
    // the one from geAddMeshBuilderPolygons. The two differ: two corners pass only in the second,
    // and five get a different code from each.
    int32_t corners, single, many;
  } cases[] = {{2, kGeSizeOutOfRange, kGeNoError}, {3, kGeNoError, kGeNoError}, {4, kGeNoError, kGeNoError},
               {5, kGeSizeOutOfRange, kGePolygonHasTooManySides}};
  for (const Case& c : cases) {
    EXPECT_EQ(geAddMeshBuilderPolygon(builder, 0, c.corners, indices, &index), c.single) << c.corners;
    gePolygonDescriptor d{};
    d.cornerCount = c.corners;
    d.noCornerUVs = 1;
    EXPECT_EQ(geAddMeshBuilderPolygons(builder, 1, &d), c.many) << c.corners;
  }
  // No build has consumed this builder, so it must be destroyed here.
  EXPECT_EQ(geDestroyMeshBuilder(builder), kGeNoError);
}

TEST_F(MeshTest, TexturedBuilderMaterialTurnsWhiteAndHoldsOneReference) {
  geMeshBuilder* builder = nullptr;
  ASSERT_EQ(geCreateMeshBuilder(&builder), kGeNoError);
  geMaterialDescriptor d{};
  d.color[0] = 0.2f;
  d.third = 0.7f;
  d.alpha = 0.5f;
  std::strcpy(d.textureName, "brick.bmp");
  int32_t index = -1;
  ASSERT_EQ(geAddMeshBuilderMaterial(builder, &d, 0, &index), kGeNoError);
  EXPECT_EQ(index, 0);
  // The call writes back into the caller's descriptor: the texture found or made for the name, and
  // also the whitened values checked further down.
  ASSERT_NE(d.texture, nullptr);
  EXPECT_EQ(d.texture->refCount, 1);
  EXPECT_EQ(d.texture->currentImage, nullptr);  // loading is deferred
  geMesh* mesh = nullptr;
  ASSERT_EQ(geBuildMesh(builder, &mesh), kGeNoError);
  const geMaterial* m = mesh->materials[0];
  for (const geMaterial* values : {m}) {
    EXPECT_EQ(values->color[0], 1.0f);
    EXPECT_EQ(values->ambient, 1.0f);
    EXPECT_EQ(values->diffuse, 1.0f);
    // White means 1 for the colour, ambient, diffuse and alpha values, but third goes from 0.7 to
    // 0.
    EXPECT_EQ(values->third, 0.0f);
    EXPECT_EQ(values->alpha, 1.0f);
  }
  EXPECT_EQ(d.color[0], 1.0f);
  EXPECT_EQ(d.third, 0.0f);
  EXPECT_EQ(d.alpha, 1.0f);
  EXPECT_EQ(m->texture, d.texture);
  EXPECT_EQ(RegistryCount(), 1);
  EXPECT_EQ(geDestroyMesh(mesh), kGeNoError);
  EXPECT_EQ(RegistryCount(), 0);  // the material's reference was the last
}

TEST_F(MeshTest, EmptyBuilderGivesAnEmptyMeshWithAZeroBox) {
  geMeshBuilder* builder = nullptr;
  ASSERT_EQ(geCreateMeshBuilder(&builder), kGeNoError);
  geMesh* mesh = nullptr;
  ASSERT_EQ(geBuildMesh(builder, &mesh), kGeNoError);
  EXPECT_EQ(mesh->vertexCount + mesh->polygonCount + mesh->materialCount, 0);
  // Without vertices there is no lowest or highest position, so the box must be plain zeros and
  // not the starting values of a search for them.
  for (float f : mesh->box) EXPECT_EQ(f, 0.0f);
  // The count includes the mesh itself, and a mesh without a parent is its own root.
  EXPECT_EQ(mesh->subtreeCount, 1);
  EXPECT_EQ(mesh->root, mesh);
  EXPECT_EQ(geDestroyMesh(mesh), kGeNoError);
}

TEST_F(MeshTest, IndexedGettersRefuseOutOfRange) {
  geMesh* mesh = Triangle();
  gePolygon* p = nullptr;
  geMaterial* m = nullptr;
  const float uv[2] = {0.5f, 0.5f};
  // The mesh has one polygon, so 1 is the first index past the end. Polygons have their own error
  // code here, where materials and vertices give kGeIndexOutOfRange.
  EXPECT_EQ(geGetMeshPolygon(mesh, 1, &p), kGeInvalidPolygonPtr);
  EXPECT_EQ(geGetMeshPolygon(mesh, -1, &p), kGeInvalidPolygonPtr);
  EXPECT_EQ(geGetMeshPolygon(mesh, 0, &p), kGeNoError);
  // The getter compares the polygon's stored index with the slot it was asked for; a mismatch is
  // an internal error. The index is put back so that the mesh is whole again for the calls below.
  mesh->polygons[0]->index = 5;
  EXPECT_EQ(geGetMeshPolygon(mesh, 0, &p), kGeInternalError);
  mesh->polygons[0]->index = 0;
  EXPECT_EQ(geGetMeshMaterial(mesh, 1, &m), kGeIndexOutOfRange);
  EXPECT_EQ(geSetMeshVertexUV(mesh, 3, uv), kGeIndexOutOfRange);
  EXPECT_EQ(geSetMeshVertexUV(mesh, 2, uv), kGeNoError);
  geVertexRecord records[3];
  // The range is a first vertex and a count: 1 + 3 passes the three vertices, while 1 + 2 just
  // reaches the end.
  EXPECT_EQ(geGetMeshVertices(mesh, 1, 3, records), kGeIndexOutOfRange);
  ASSERT_EQ(geGetMeshVertices(mesh, 1, 2, records), kGeNoError);
  // Records are filled from 0 whatever the first vertex was, so records[1] is vertex 2, whose UV
  // was set above, and records[0] is vertex 1.
  EXPECT_EQ(records[1].u, 0.5f);
  EXPECT_EQ(records[0].x, 1.0f);
  gePolygonDescriptor d[2];
  EXPECT_EQ(geGetMeshPolygonDescriptors(mesh, 0, 2, d), kGeIndexOutOfRange);
  EXPECT_EQ(geGetMeshPolygonDescriptors(mesh, -1, 1, d), kGeIndexOutOfRange);
  char name[4];
  EXPECT_EQ(geSetMeshName(mesh, "a long name"), kGeNoError);
  // Four bytes hold three characters and the terminator; a longer name is cut to fit and is not an
  // error.
  ASSERT_EQ(geGetMeshName(mesh, name, sizeof(name)), kGeNoError);
  EXPECT_STREQ(name, "a l");
  geDestroyMesh(mesh);
}

TEST_F(MeshTest, DescriptorReportsCornerPairsAndFallsBackToTheVertex) {
  geMesh* mesh = Triangle();
  gePolygon* p = mesh->polygons[0];
  const float pairs[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
  ASSERT_EQ(geSetPolygonUVs(p, pairs), kGeNoError);
  // Each corner's pair is its own allocation, so one can be taken away alone. The slot must be
  // cleared as well, or later calls would follow a pointer to freed memory.
  utFree(p->cornerUVs[1]);
  p->cornerUVs[1] = nullptr;
  const float second[6] = {2, 2, 3, 3, 4, 4};
  ASSERT_EQ(geSetPolygonSecondTexture(p, "detail.bmp", second, 0), kGeNoError);
  gePolygonDescriptor d{};
  ASSERT_EQ(geGetPolygonDescriptor(p, &d), kGeNoError);
  EXPECT_EQ(d.cornerCount, 3);
  // One missing pair does not set the flag: the polygon still has its array of pairs, and just the
  // empty slot falls back.
  EXPECT_EQ(d.noCornerUVs, 0);
  EXPECT_FLOAT_EQ(d.cornerUVs[0].u, 0.1f);
  EXPECT_FLOAT_EQ(d.cornerUVs[1].u, 1.0f);  // vertex 1's own u
  EXPECT_FLOAT_EQ(d.cornerUVs[2].v, 0.6f);
  EXPECT_STREQ(d.secondTexture, "detail.bmp");
  EXPECT_EQ(d.hasSecondUVs, 1);
  EXPECT_FLOAT_EQ(d.secondUVs[2].u, 4.0f);
  // A polygon without an owning mesh is refused; the pointer is restored before the mesh is
  // destroyed.
  p->mesh = nullptr;
  EXPECT_EQ(geGetPolygonDescriptor(p, &d), kGeInvalidPolygonPtr);
  p->mesh = mesh;
  geDestroyMesh(mesh);
}

TEST_F(MeshTest, EditingAddsOnlyWhatPassesEveryCheck) {
  geMesh* mesh = Triangle();
  gePolygonDescriptor d{};
  d.cornerCount = 3;
  d.indices[0] = 0;
  d.indices[1] = 1;
  d.indices[2] = 3;
  d.noCornerUVs = 1;
  gePolygon* added = nullptr;
  // The descriptor also names a vertex that does not exist, so this result shows that the editing
  // state is checked before the indices.
  EXPECT_EQ(geAddMeshPolygon(mesh, &d, &added), kGeNotEditingMesh);
  ASSERT_EQ(geBeginMeshEdit(mesh), kGeNoError);
  // Edits do not nest: a second begin is refused, and one end closes the edit.
  EXPECT_EQ(geBeginMeshEdit(mesh), kGeEditingMesh);
  EXPECT_EQ(geAddMeshPolygon(mesh, &d, &added), kGeVertexIndexOutOfRange);  // no vertex 3 yet
  const float v[5] = {1, 1, 2, 0.5f, 0.5f};
  int32_t vertex = 0;
  ASSERT_EQ(geAddMeshVertex(mesh, v, &vertex), kGeNoError);
  EXPECT_EQ(vertex, 3);
  d.material = 1;
  EXPECT_EQ(geAddMeshPolygon(mesh, &d, &added), kGeVertexIndexOutOfRange);  // material index
  // The material index is still wrong here, so the size error shows that the corner count is
  // checked before it.
  d.cornerCount = 5;
  EXPECT_EQ(geAddMeshPolygon(mesh, &d, &added), kGeSizeOutOfRange);
  // None of the refused adds left a polygon behind.
  EXPECT_EQ(mesh->polygonCount, 1);
  d.cornerCount = 3;
  d.material = 0;
  d.noCornerUVs = 0;
  d.cornerUVs[2] = {0.25f, 0.75f};
  ASSERT_EQ(geAddMeshPolygon(mesh, &d, &added), kGeNoError);
  EXPECT_EQ(added->index, 1);
  // The add also writes the new polygon's index back into the caller's descriptor.
  EXPECT_EQ(d.polygonIndex, 1);
  ASSERT_NE(added->cornerUVs, nullptr);
  EXPECT_FLOAT_EQ(added->cornerUVs[2]->v, 0.75f);
  ASSERT_EQ(geEndMeshEdit(mesh), kGeNoError);
  EXPECT_EQ(geEndMeshEdit(mesh), kGeNotEditingMesh);
  EXPECT_FLOAT_EQ(mesh->box[5], 2.0f);  // the new vertex is in the box
  // The absolute components of a unit vector add up to at least 1 whichever way it points, so this
  // tells a computed normal from a zero one without fixing its direction.
  EXPECT_GT(std::fabs(mesh->vertices[3].nx) + std::fabs(mesh->vertices[3].ny) + std::fabs(mesh->vertices[3].nz), 0.9f);
  geDestroyMesh(mesh);
}

TEST_F(MeshTest, EditedMaterialHoldsItsOwnReferenceOnACallersTexture) {
  geMesh* mesh = Triangle();
  geTexture* texture = nullptr;
  ASSERT_EQ(geFindOrCreateTexture("given.bmp", &texture), kGeNoError);
  // Finding or creating a texture adds no reference: this call brings the count to 1 and the
  // material below makes it 2.
  ASSERT_EQ(geAddTextureRef(texture), kGeNoError);  // the caller's own reference
  geMaterialDescriptor d{};
  d.texture = texture;
  int32_t index = -1;
  // Adding a material works without geBeginMeshEdit, unlike adding a polygon.
  ASSERT_EQ(geAddMeshMaterial(mesh, &d, &index), kGeNoError);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(texture->refCount, 2);
  geDestroyMesh(mesh);
  EXPECT_EQ(texture->refCount, 1);  // the caller's reference survives the mesh
  EXPECT_EQ(geReleaseTexture(texture), kGeNoError);
}

TEST_F(MeshTest, CopyIsDeepAndTakesTextureReferences) {
  geMesh* mesh = BuildMesh({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}}, {{{0, 1, 2}}}, {{{}, "stone.bmp"}});
  const float pairs[6] = {1, 2, 3, 4, 5, 6};
  geSetPolygonUVs(mesh->polygons[0], pairs);
  geSetMeshName(mesh, "rock");
  const int32_t desc[4] = {0, 0, 1, 2};
  geSetMeshBillboard(mesh, 1, desc);
  geMesh* copy = nullptr;
  ASSERT_EQ(geCopyMesh(mesh, &copy), kGeNoError);
  // One reference belongs to each mesh's material; the copy shares the texture but not the
  // material's hold on it.
  EXPECT_EQ(mesh->materials[0]->texture->refCount, 2);
  EXPECT_NE(copy->polygons[0], mesh->polygons[0]);
  EXPECT_EQ(copy->polygons[0]->mesh, copy);
  EXPECT_FLOAT_EQ(copy->polygons[0]->cornerUVs[2]->v, 6.0f);
  EXPECT_NE(copy->polygons[0]->cornerUVs[2], mesh->polygons[0]->cornerUVs[2]);
  EXPECT_STREQ(copy->name, "rock");
  ASSERT_NE(copy->billboardMatrix, nullptr);
  EXPECT_NE(copy->billboardMatrix, mesh->billboardMatrix);
  EXPECT_EQ(copy->parent, nullptr);
  EXPECT_EQ(copy->root, copy);
  // The original goes first, so the copy must stand on its own afterwards, with the texture kept
  // alive by the copy's reference alone.
  geDestroyMesh(mesh);
  EXPECT_EQ(copy->materials[0]->texture->refCount, 1);
  geDestroyMesh(copy);
}

TEST_F(MeshTest, ReplacingATextureMatchesNamesIgnoringCase) {
  geMesh* mesh = BuildMesh({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}}, {{{0, 1, 2}}},
                           {{{}, "Old.bmp"}, {{}, "keep.bmp"}});
  // Kept just for comparing addresses; the replacement drops the material's reference, so the
  // pointer must not be followed afterwards.
  geTexture* old_texture = mesh->materials[0]->texture;
  EXPECT_EQ(geReplaceMeshTexture(mesh, "OLD.BMP", "new.bmp"), kGeNoError);
  ASSERT_NE(mesh->materials[0]->texture, old_texture);
  char name[34] = {};
  geGetTextureName(mesh->materials[0]->texture, name);
  EXPECT_STREQ(name, "new.bmp");
  EXPECT_EQ(mesh->materials[0]->texture->refCount, 1);
  geGetTextureName(mesh->materials[1]->texture, name);
  EXPECT_STREQ(name, "keep.bmp");
  geDestroyMesh(mesh);
  // A material without a texture ends the walk.
  geMesh* plain = Triangle();
  EXPECT_EQ(geReplaceMeshTexture(plain, "a.bmp", "b.bmp"), kGeNullPtrParam);
  geDestroyMesh(plain);
}

TEST_F(MeshTest, BillboardFacesTheCameraAtItsWorldPlaceAndSize) {
  geCamera* camera = nullptr;
  ASSERT_EQ(geCreateCamera(64, 64, nullptr, 1, 1, &camera), kGeNoError);
  const geVector eye{0, 0, 20}, direction{0, 0, -1}, up{0, 1, 0};
  ASSERT_EQ(geSetCameraOrientation(camera, &eye, &direction, &up), kGeNoError);
  geObject* object = nullptr;
  ASSERT_EQ(geCreateObject(&object), kGeNoError);
  geMesh* mesh = Triangle();
  ASSERT_EQ(geAddMeshToObject(object, mesh), kGeNoError);
  const int32_t desc[4] = {0, 0, 1, 2};
  ASSERT_EQ(geSetMeshBillboard(mesh, 1, desc), kGeNoError);
  // A turned, doubled placement at (10, 0, 0): the billboard keeps the place and the size only.
  geMatrix* placement = nullptr;
  // This gives a pointer to the object's own matrix, so the writes below move the object directly.
  geGetObjectMatrix(object, &placement);
  const geVector axis{1, 1, 0};
  geRotationMatrixAxisAngle(0.7, &axis, placement);
  // Entries 3, 7 and 11 are the fourth column and stay as they are; the scaled ones are the three
  // axis rows. Entries 12 to 14 hold the position, so it is set after the scaling.
  for (int i = 0; i < 12; ++i)
    if (i % 4 != 3) placement->m[i] *= 2.0f;
  placement->m[12] = 10.0f;
  float m[16];
  ASSERT_EQ(geGetMeshRenderMatrix(mesh, nullptr, camera, m), kGeNoError);
  ExpectNear3(m + 12, {10, 0, 0});
  geMatrix rotation;
  geGetCameraRotationMatrix(camera, &rotation);
  // The upper 3 by 3 part must be the camera's rotation times 2: the doubling survives, while the
  // 0.7 turn about (1, 1, 0) is gone.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[r * 4 + c], 2.0f * rotation.m[r * 4 + c], 1e-4f) << r << "," << c;
  // Only the first entry differs from the accepted descriptor above.
  const int32_t bad[4] = {1, 0, 1, 2};
  EXPECT_EQ(geSetMeshBillboard(mesh, 1, bad), kGeUnimplemented);
  // Switching the billboard off needs no descriptor and also drops its matrix, after which no
  // camera is needed to get the render matrix.
  EXPECT_EQ(geSetMeshBillboard(mesh, 0, nullptr), kGeNoError);
  EXPECT_EQ(mesh->billboardMatrix, nullptr);
  ASSERT_EQ(geGetMeshRenderMatrix(mesh, nullptr, nullptr, m), kGeNoError);
  EXPECT_FLOAT_EQ(m[0], placement->m[0]);  // an ordinary mesh renders with its world matrix
  // The mesh was added to the object, so it is not destroyed separately.
  geDestroyObject(object);
  geDestroyCamera(camera);
}

}  // namespace
}  // namespace engine_test

#pragma once
// Small meshes and objects built through the mesh builder, for the hierarchy, mesh and merge
// tests.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ge_errors.h"
#include "engine/ge_object.h"

namespace engine_test {

struct TestPolygon {
  std::vector<int32_t> corners;
  int32_t material = 0;
};

struct TestMaterial {
  std::array<float, 7> values = {1, 1, 1, 1, 1, 0, 1};
  std::string texture;  // empty: none
};

// A mesh of the given vertices (x, y, z, u, v), polygons and materials; fails the test on error.
inline geMesh* BuildMesh(const std::vector<std::array<float, 5>>& vertices, const std::vector<TestPolygon>& polygons,
                         const std::vector<TestMaterial>& materials = {TestMaterial{}}) {
  geMeshBuilder* builder = nullptr;
  EXPECT_EQ(geCreateMeshBuilder(&builder), kGeNoError);
  int32_t index = 0;
  for (const auto& v : vertices) EXPECT_EQ(geAddMeshBuilderVertex(builder, v.data(), v.data() + 3, &index), kGeNoError);
  for (const TestMaterial& m : materials) {
    geMaterialDescriptor d{};
    std::memcpy(d.color, m.values.data(), 3 * sizeof(float));
    d.ambient = m.values[3];
    d.diffuse = m.values[4];
    d.third = m.values[5];
    d.alpha = m.values[6];
    std::strncpy(d.textureName, m.texture.c_str(), sizeof(d.textureName) - 1);
    EXPECT_EQ(geAddMeshBuilderMaterial(builder, &d, 0, &index), kGeNoError);
  }
  for (const TestPolygon& p : polygons)
    EXPECT_EQ(geAddMeshBuilderPolygon(builder, p.material, static_cast<int32_t>(p.corners.size()), p.corners.data(),
                                      &index),
              kGeNoError);
  geMesh* mesh = nullptr;
  EXPECT_EQ(geBuildMesh(builder, &mesh), kGeNoError);
  return mesh;
}

// A unit triangle in the x-y plane at height z.
inline geMesh* Triangle(float z = 0.0f) { return BuildMesh({{0, 0, z, 0, 0}, {1, 0, z, 1, 0}, {0, 1, z, 0, 1}}, {{{0, 1, 2}}}); }

inline geMesh* Named(geMesh* mesh, const char* name) {
  EXPECT_EQ(geSetMeshName(mesh, name), kGeNoError);
  return mesh;
}

inline std::vector<geMesh*> MeshList(geObject* object) {
  std::vector<geMesh*> list(static_cast<size_t>(object->meshCount));
  if (!list.empty()) {
    EXPECT_EQ(geGetObjectMeshList(object, list.data()), kGeNoError);
  }
  return list;
}

inline std::vector<std::string> Names(geObject* object) {
  std::vector<std::string> names;
  for (geMesh* m : MeshList(object)) names.push_back(m->name ? m->name : "");
  return names;
}

inline void ExpectNear3(const float* got, std::array<float, 3> want, float tolerance = 1e-5f) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[static_cast<size_t>(k)], tolerance) << "component " << k;
}

}  // namespace engine_test

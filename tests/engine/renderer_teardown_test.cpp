// Destroying a renderer while things are still added to it (a renderer switch, a display shut down
// before the scene): each record loses its part with the context, keeps working, can be taken by
// another renderer and is released afterwards without reaching the freed context (ASan reports any
// such use), and the renderer gives back the texture references it took.
#include <gtest/gtest.h>

#include <string>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_light.h"
#include "engine/ge_material.h"
#include "engine/ge_mesh.h"
#include "engine/ge_object.h"
#include "engine/ge_object_file.h"
#include "engine/ge_particles.h"
#include "engine/ge_renderer.h"
#include "engine/ge_texture_table.h"
#include "engine_fixture.h"
#include "platform/device3d.h"
#include "platform/files.h"
#include "software_view.h"

namespace {

class RendererTeardownTest : public engine_test::EngineTest, public ::testing::WithParamInterface<int32_t> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    platform::reset_device3d_system();
    // The cube's picture is read when a current renderer prepares it.
    previous = platform::working_directory();
    platform::set_working_directory((std::string(KORVAN_FIXTURES_DIR) + "/engine").c_str());
    ASSERT_EQ(geCreateCamera(640, 480, nullptr, 1, 0, &camera), kGeNoError);
  }
  void TearDown() override {
    if (camera) geDestroyCamera(camera);
    platform::set_working_directory(previous.c_str());
    platform::reset_device3d_system();
    EngineTest::TearDown();
  }
  // A renderer of the test's type, attached to the camera and current (device objects made,
  // textures prepared).
  geRenderer* MakeCurrent() {
    geRenderer* renderer = nullptr;
    EXPECT_EQ(geCreateRenderer(GetParam(), 0, &renderer), kGeNoError);
    EXPECT_EQ(geAttachRendererToCamera(renderer, camera), kGeNoError);
    EXPECT_EQ(geSelectCameraRenderer(camera, renderer), kGeNoError);
    return renderer;
  }

  geCamera* camera = nullptr;
  std::string previous;
};

TEST_P(RendererTeardownTest, DestroyingTheRendererDetachesWhatWasAddedToIt) {
  const int32_t slot = GetParam();
  geObject* cube = nullptr;
  ASSERT_EQ(geReadAssetFile(&cube, "cube.msh"), kGeNoError);
  geMesh* root = nullptr;
  ASSERT_EQ(geGetObjectRootMesh(cube, &root), kGeNoError);
  geMaterial* cubeMaterial = nullptr;
  ASSERT_EQ(geGetMeshMaterial(root, 0, &cubeMaterial), kGeNoError);
  geTexture* texture = cubeMaterial->texture;
  ASSERT_NE(texture, nullptr) << "the cube is textured";

  // A material of its own on the cube's texture, the texture itself (added twice), a light and a
  // sorted particle system.
  geMaterialDescriptor d{};
  d.color[0] = 1;
  d.color[1] = 0.5f;
  d.color[2] = 0.25f;
  d.ambient = d.diffuse = 1;
  d.alpha = 1;
  d.texture = texture;
  ASSERT_EQ(geAddTextureRef(texture), kGeNoError);  // the material's reference
  geMaterial* material = nullptr;
  ASSERT_EQ(geCreateMaterial(&d, nullptr, &material), kGeNoError);
  const int32_t references = texture->refCount;
  const geLightDescription sun = software_view::Sunlight({0.7f, 0.65f, 0.5f}, {0.4f, 0.5f, -0.75f});
  geLight* light = nullptr;
  ASSERT_EQ(geCreateLight(&sun, &light), kGeNoError);
  const geParticleSystemDesc pd = software_view::SortedParticles(2);
  geParticleSystem* system = nullptr;
  ASSERT_EQ(geCreateParticleSystem(&pd, &system), kGeNoError);

  auto addEverything = [&](geRenderer* renderer) {
    EXPECT_EQ(geAddObjectToRenderer(cube, 0, renderer), kGeNoError);
    EXPECT_EQ(geAddMaterialToRenderer(material, 0, renderer), kGeNoError);
    EXPECT_EQ(geAddTextureToRenderer(texture, renderer), kGeNoError);
    EXPECT_EQ(geAddTextureToRenderer(texture, renderer), kGeNoError);
    EXPECT_EQ(geAddLightToRenderer(light, renderer), kGeNoError);
    EXPECT_EQ(geAddParticleSystemToRenderer(system, 0, renderer), kGeNoError);
  };
  auto expectDetached = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(cube->rendererParts[slot], nullptr) << "object";
    EXPECT_EQ(root->rendererParts[slot], nullptr) << "mesh";
    EXPECT_EQ(cubeMaterial->rendererParts[slot], nullptr) << "the mesh's material";
    EXPECT_EQ(material->rendererParts[slot], nullptr) << "material";
    EXPECT_EQ(texture->rendererParts[slot], nullptr) << "texture";
    EXPECT_EQ(light->rendererParts[slot], nullptr) << "light";
    EXPECT_EQ(system->rendererParts[slot], nullptr) << "particle system";
    EXPECT_EQ(texture->refCount, references) << "the texture's white material gave its reference back";
  };

  geRenderer* renderer = MakeCurrent();
  addEverything(renderer);
  ASSERT_NE(cube->rendererParts[slot], nullptr);
  ASSERT_NE(texture->rendererParts[slot], nullptr);
  ASSERT_NE(system->rendererParts[slot], nullptr);
  ASSERT_EQ(geDestroyRenderer(renderer), kGeNoError);
  expectDetached("destroyed before drawing");

  // The records work on without a renderer.
  const float red[3] = {1, 0, 0};
  EXPECT_EQ(geSetMaterialColor(material, red), kGeNoError);
  EXPECT_EQ(geSetLightColor(light, red), kGeNoError);
  EXPECT_EQ(geEnableLight(light, 1), kGeNoError);

  // A new renderer takes them all again and draws them; destroying it after a frame detaches them
  // as well.
  renderer = MakeCurrent();
  addEverything(renderer);
  ASSERT_EQ(geBeginCameraRendering(camera, nullptr, 1, 1), kGeNoError);
  EXPECT_EQ(geRenderObject(camera, cube), kGeNoError);
  EXPECT_EQ(geRenderParticleSystem(camera, system), kGeNoError);
  ASSERT_EQ(geEndCameraRendering(camera), kGeNoError);
  ASSERT_EQ(geDestroyRenderer(renderer), kGeNoError);
  expectDetached("destroyed after a frame");

  EXPECT_EQ(geDestroyParticleSystem(system), kGeNoError);
  EXPECT_EQ(geDestroyLight(light), kGeNoError);
  EXPECT_EQ(geDestroyMaterial(material), kGeNoError);
  EXPECT_EQ(geDestroyObject(cube), kGeNoError);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, RendererTeardownTest,
                         ::testing::Values(kGeDirect3dRenderer, kGeSoftwareRenderer),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return info.param == kGeDirect3dRenderer ? "Direct3d" : "Software";
                         });

}  // namespace

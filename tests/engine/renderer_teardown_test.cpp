// Destroying a renderer while things are still added to it (a renderer switch, a display shut down
// before the scene): each record loses its part with the context, keeps working, can be taken by
// another renderer and is released afterwards without reaching the freed context (ASan reports any
// such use), and the renderer gives back the texture references it took.
//
// The other way round: a light, particle system or mesh destroyed while still added leaves no part
// in any renderer, and a material one record lets go of stays while an object still uses it; the
// renderer then draws, switches its lighting and is destroyed without reaching the freed record.
#include <gtest/gtest.h>

#include <string>

#include "engine/ge_camera.h"
#include "engine/ge_direct3d.h"
#include "engine/ge_errors.h"
#include "engine/ge_light.h"
#include "engine/ge_material.h"
#include "engine/ge_mesh.h"
#include "engine/ge_mesh_merge.h"
#include "engine/ge_object.h"
#include "engine/ge_object_file.h"
#include "engine/ge_particles.h"
#include "engine/ge_renderer.h"
#include "engine/ge_software.h"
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

  // The cube, read from its file, with its one (textured) material.
  void ReadCube(geObject** cube, geMaterial** material) {
    ASSERT_EQ(geReadAssetFile(cube, "cube.msh"), kGeNoError);
    geMesh* root = nullptr;
    ASSERT_EQ(geGetObjectRootMesh(*cube, &root), kGeNoError);
    ASSERT_EQ(geGetMeshMaterial(root, 0, material), kGeNoError);
    ASSERT_NE((*material)->texture, nullptr) << "the cube is textured";
  }
  // One frame that lights and draws the cube and the particle system (either may be null).
  void DrawFrame(geObject* cube, geParticleSystem* system) {
    ASSERT_EQ(geBeginCameraRendering(camera, nullptr, 1, 1), kGeNoError);
    if (cube) {
      EXPECT_EQ(geRenderObject(camera, cube), kGeNoError);
    }
    if (system) {
      EXPECT_EQ(geRenderParticleSystem(camera, system), kGeNoError);
    }
    ASSERT_EQ(geEndCameraRendering(camera), kGeNoError);
  }
  // The lists of parts the renderer's context walks when it draws, lights and goes.
  struct Held {
    int32_t lights, engineLights, particleSystems;
  };
  static Held HeldBy(geRenderer* renderer) {
    if (renderer->type == kGeDirect3dRenderer) {
      auto* c = static_cast<geDirect3dContext*>(renderer->backEnd);
      return {c->lights->count, c->engineLights->count, c->particleSystems->count};
    }
    auto* c = static_cast<geSoftwareContext*>(renderer->backEnd);
    return {c->lights->count, c->lights->count, c->particleSystems->count};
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

TEST_P(RendererTeardownTest, ADestroyedLightOrParticleSystemLeavesNoPartBehind) {
  geObject* cube = nullptr;
  geMaterial* cubeMaterial = nullptr;
  ReadCube(&cube, &cubeMaterial);
  const geLightDescription sun = software_view::Sunlight({0.7f, 0.65f, 0.5f}, {0.4f, 0.5f, -0.75f});
  geLight* light = nullptr;
  geLight* kept = nullptr;
  ASSERT_EQ(geCreateLight(&sun, &light), kGeNoError);
  ASSERT_EQ(geCreateLight(&sun, &kept), kGeNoError);
  const geParticleSystemDesc pd = software_view::SortedParticles(2);
  geParticleSystem* system = nullptr;
  ASSERT_EQ(geCreateParticleSystem(&pd, &system), kGeNoError);

  geRenderer* renderer = MakeCurrent();
  ASSERT_EQ(geSetRendererLighting(renderer, 0), kGeNoError);  // the engine lights the cube
  ASSERT_EQ(geAddObjectToRenderer(cube, 0, renderer), kGeNoError);
  ASSERT_EQ(geAddLightToRenderer(light, renderer), kGeNoError);
  ASSERT_EQ(geAddLightToRenderer(light, renderer), kGeNoError) << "added again: still one part";
  ASSERT_EQ(geAddLightToRenderer(kept, renderer), kGeNoError);
  ASSERT_EQ(geAddParticleSystemToRenderer(system, 0, renderer), kGeNoError);
  DrawFrame(cube, system);

  // Destroyed while still added: the renderer forgets them and keeps what is still alive.
  EXPECT_EQ(geDestroyLight(light), kGeNoError);
  EXPECT_EQ(geDestroyParticleSystem(system), kGeNoError);
  const Held held = HeldBy(renderer);
  EXPECT_EQ(held.lights, 1);
  EXPECT_EQ(held.engineLights, 1);
  EXPECT_EQ(held.particleSystems, 0);
  EXPECT_NE(kept->rendererParts[GetParam()], nullptr);

  // Lighting, the device's lights made again and released, and the renderer's end walk what it
  // holds.
  DrawFrame(cube, nullptr);
  EXPECT_EQ(geSetRendererLighting(renderer, 1), kGeNoError);
  EXPECT_EQ(geSetRendererLighting(renderer, 0), kGeNoError);
  DrawFrame(cube, nullptr);
  EXPECT_EQ(geDestroyRenderer(renderer), kGeNoError);
  EXPECT_EQ(kept->rendererParts[GetParam()], nullptr);
  EXPECT_EQ(geDestroyLight(kept), kGeNoError);
  EXPECT_EQ(geDestroyObject(cube), kGeNoError);
}

// The display adds the materials it keeps (terrain tiles, fonts) to its renderers itself; an
// object's mesh may use the same material. Either letting go leaves the part to the other. Only
// the Direct3D renderer takes materials on their own: the software renderer's are its meshes'.
using MaterialHoldersTest = RendererTeardownTest;

TEST_P(MaterialHoldersTest, AMaterialStaysWhileAnotherUserHoldsIt) {
  const int32_t slot = GetParam();
  struct Case {
    const char* name;
    bool objectGoesFirst;
  };
  for (const Case& c : {Case{"the material goes first", false}, Case{"the object goes first", true}}) {
    SCOPED_TRACE(c.name);
    geObject* cube = nullptr;
    geMaterial* material = nullptr;
    ReadCube(&cube, &material);
    geTexture* texture = material->texture;
    geRenderer* renderer = MakeCurrent();
    ASSERT_EQ(geAddMaterialToRenderer(material, 1, renderer), kGeNoError);
    ASSERT_EQ(geAddObjectToRenderer(cube, 0, renderer), kGeNoError);
    ASSERT_EQ(geAddMaterialToRenderer(material, 1, renderer), kGeNoError) << "added again: still one holder";
    DrawFrame(cube, nullptr);

    if (c.objectGoesFirst) {
      ASSERT_EQ(geRemoveObjectFromRenderer(cube, renderer), kGeNoError);
    } else {
      ASSERT_EQ(geRemoveMaterialFromRenderer(material, renderer), kGeNoError);
      DrawFrame(cube, nullptr);  // the cube's mesh reads the part it holds
    }
    ASSERT_NE(material->rendererParts[slot], nullptr) << "the other holder still uses the material";
    EXPECT_NE(texture->rendererParts[slot], nullptr) << "and its texture";

    if (c.objectGoesFirst) {
      ASSERT_EQ(geRemoveMaterialFromRenderer(material, renderer), kGeNoError);
    } else {
      ASSERT_EQ(geRemoveObjectFromRenderer(cube, renderer), kGeNoError);
    }
    EXPECT_EQ(material->rendererParts[slot], nullptr) << "the last holder let go";
    EXPECT_EQ(texture->rendererParts[slot], nullptr);
    EXPECT_EQ(geDestroyRenderer(renderer), kGeNoError);
    EXPECT_EQ(geDestroyObject(cube), kGeNoError);
  }
}

// A mesh of an object a renderer holds, destroyed on its own: taken out and destroyed by the
// caller, or replaced when the object's meshes are merged into one (which also destroys the
// materials equal to others). The renderer draws the rest of the object and lets go of it without
// reaching the freed mesh or material.
TEST_P(RendererTeardownTest, AMeshDestroyedOnItsOwnLeavesNoPartBehind) {
  const int32_t slot = GetParam();
  struct Case {
    const char* name;
    bool merge;
  };
  for (const Case& c : {Case{"taken out and destroyed", false}, Case{"merged into one mesh", true}}) {
    SCOPED_TRACE(c.name);
    // Two cubes in one object: the second cube's mesh becomes a child of the first's.
    geObject* tree = nullptr;
    geObject* donor = nullptr;
    geMaterial* rootMaterial = nullptr;
    geMaterial* childMaterial = nullptr;
    ReadCube(&tree, &rootMaterial);
    ReadCube(&donor, &childMaterial);
    geMesh* root = nullptr;
    geMesh* child = nullptr;
    ASSERT_EQ(geGetObjectRootMesh(tree, &root), kGeNoError);
    ASSERT_EQ(geGetObjectRootMesh(donor, &child), kGeNoError);
    ASSERT_EQ(geDetachMesh(child), kGeNoError);
    ASSERT_EQ(geAddMeshChild(root, child), kGeNoError);
    ASSERT_EQ(geDestroyObject(donor), kGeNoError);

    geRenderer* renderer = MakeCurrent();
    ASSERT_EQ(geAddObjectToRenderer(tree, 0, renderer), kGeNoError);
    DrawFrame(tree, nullptr);
    ASSERT_NE(child->rendererParts[slot], nullptr);
    ASSERT_NE(childMaterial->rendererParts[slot], nullptr);

    if (c.merge) {
      ASSERT_EQ(geMergeObjectMeshes(tree), kGeNoError);
    } else {
      ASSERT_EQ(geDetachMesh(child), kGeNoError);
      ASSERT_EQ(geDestroyMesh(child), kGeNoError);
      EXPECT_NE(root->rendererParts[slot], nullptr) << "the rest of the object is still held";
      EXPECT_NE(rootMaterial->rendererParts[slot], nullptr);
    }
    DrawFrame(tree, nullptr);
    EXPECT_EQ(geRemoveObjectFromRenderer(tree, renderer), kGeNoError);
    ASSERT_EQ(geGetObjectRootMesh(tree, &root), kGeNoError);
    EXPECT_EQ(root->rendererParts[slot], nullptr);
    EXPECT_EQ(geDestroyRenderer(renderer), kGeNoError);
    EXPECT_EQ(geDestroyObject(tree), kGeNoError);
  }
}

std::string BackEndName(const ::testing::TestParamInfo<int32_t>& info) {
  return info.param == kGeDirect3dRenderer ? "Direct3d" : "Software";
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, RendererTeardownTest,
                         ::testing::Values(kGeDirect3dRenderer, kGeSoftwareRenderer), BackEndName);
INSTANTIATE_TEST_SUITE_P(Direct3dOnly, MaterialHoldersTest, ::testing::Values(kGeDirect3dRenderer), BackEndName);

}  // namespace

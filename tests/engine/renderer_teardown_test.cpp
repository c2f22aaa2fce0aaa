// Destroying a renderer while things are still added to it (a renderer switch, a display shut down
// before the scene): each record loses its part with the context, keeps working, can be taken by
// another renderer and is released afterwards without reaching the freed context (ASan reports any
// such use), and the renderer gives back the texture references it took.
//
// The other way round: a light, particle system or mesh destroyed while still added leaves no part
// in any renderer, and a material one record lets go of stays while an object still uses it; the
// renderer then draws, switches its lighting and is destroyed without reaching the freed record.
//
// Besides: meshes moving into and out of a held object, a texture add that fails half-way, two
// renderers of one kind offered the same records, a mesh part whose making fails half-way, adds
// refused for want of memory at each of their allocations, and terrains still listing a destroyed
// light.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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
#include "engine/ut_alloc.h"
#include "engine_fixture.h"
#include "platform/device3d.h"
#include "platform/files.h"
#include "software_view.h"
#include "terrain_scene.h"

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
  // A cube's mesh taken out of its object, and that cube's material.
  void ReadLooseCubeMesh(geMesh** mesh, geMaterial** material) {
    geObject* cube = nullptr;
    ASSERT_NO_FATAL_FAILURE(ReadCube(&cube, material));
    *mesh = cube->root;
    ASSERT_EQ(geDetachMesh(*mesh), kGeNoError);
    ASSERT_EQ(geDestroyObject(cube), kGeNoError);
  }
  // Two cubes in one object: the second cube's mesh a child of the first's.
  void ReadTwoCubes(geObject** tree, geMaterial** rootMaterial, geMesh** child, geMaterial** childMaterial) {
    ASSERT_NO_FATAL_FAILURE(ReadCube(tree, rootMaterial));
    ASSERT_NO_FATAL_FAILURE(ReadLooseCubeMesh(child, childMaterial));
    ASSERT_EQ(geAddMeshChild((*tree)->root, *child), kGeNoError);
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
  // `meshes` is the mesh parts the context counts: the Direct3D object parts' arrays, the
  // software context's total.
  struct Held {
    int32_t lights, engineLights, particleSystems, meshes;
  };
  static Held HeldBy(geRenderer* renderer) {
    if (renderer->type == kGeDirect3dRenderer) {
      auto* c = static_cast<geDirect3dContext*>(renderer->backEnd);
      int32_t meshes = 0;
      for (utListNode* node = c->objects->first; node; node = node->next)
        meshes += static_cast<geDirect3dObjectPart*>(node->item)->meshCount;
      return {c->lights->count, c->engineLights->count, c->particleSystems->count, meshes};
    }
    auto* c = static_cast<geSoftwareContext*>(renderer->backEnd);
    return {c->lights->count, c->lights->count, c->particleSystems->count, c->meshTotal};
  }
  // Every mesh of the object has a part of the renderer's back end.
  static void ExpectEveryMeshHeld(geObject* object, int32_t slot) {
    ASSERT_NE(object->root, nullptr);
    geWalkSubtree(object->root, [slot](geMesh* mesh) {
      EXPECT_NE(mesh->rendererParts[slot], nullptr) << "mesh " << mesh->index;
      return int32_t{kGeNoError};
    });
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
    geObject* tree = nullptr;
    geMaterial* rootMaterial = nullptr;
    geMesh* child = nullptr;
    geMaterial* childMaterial = nullptr;
    ASSERT_NO_FATAL_FAILURE(ReadTwoCubes(&tree, &rootMaterial, &child, &childMaterial));
    geMesh* root = tree->root;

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

// Meshes put into or taken out of an object a renderer holds: afterwards the renderer holds
// exactly the object's meshes, draws the new ones, counts them right and lets go of them all with
// the object. A mesh taken out lives on without a part.
TEST_P(RendererTeardownTest, MeshPartsFollowMeshesPutIntoAndTakenOutOfAHeldObject) {
  const int32_t slot = GetParam();
  enum class Change { kMerge, kTakeOutChild, kPutInChild, kPutInRoot };
  struct Case {
    const char* name;
    Change change;
    int32_t meshes;  // the object's afterwards
  };
  for (const Case& c : {Case{"merged into one mesh", Change::kMerge, 1},
                        Case{"a child taken out and kept", Change::kTakeOutChild, 1},
                        Case{"a mesh put in as a child", Change::kPutInChild, 3},
                        Case{"a mesh put in as the new root", Change::kPutInRoot, 3}}) {
    SCOPED_TRACE(c.name);
    // Two cubes in one object, and a third cube's mesh outside any object.
    geObject* tree = nullptr;
    geMesh* child = nullptr;
    geMesh* loose = nullptr;
    geMaterial* material = nullptr;
    ASSERT_NO_FATAL_FAILURE(ReadTwoCubes(&tree, &material, &child, &material));
    ASSERT_NO_FATAL_FAILURE(ReadLooseCubeMesh(&loose, &material));

    geRenderer* renderer = MakeCurrent();
    ASSERT_EQ(geAddObjectToRenderer(tree, 0, renderer), kGeNoError);
    DrawFrame(tree, nullptr);
    ASSERT_EQ(HeldBy(renderer).meshes, 2);

    std::vector<geMesh*> outside;  // meshes in no object afterwards
    switch (c.change) {
      case Change::kMerge:
        ASSERT_EQ(geMergeObjectMeshes(tree), kGeNoError);
        outside = {loose};
        break;
      case Change::kTakeOutChild:
        ASSERT_EQ(geDetachMesh(child), kGeNoError);
        outside = {child, loose};
        break;
      case Change::kPutInChild:
        ASSERT_EQ(geAddMeshChild(tree->root, loose), kGeNoError);
        break;
      case Change::kPutInRoot:
        ASSERT_EQ(geAddMeshToObject(tree, loose), kGeNoError);
        break;
    }
    ASSERT_EQ(tree->meshCount, c.meshes);
    EXPECT_EQ(HeldBy(renderer).meshes, c.meshes);
    ExpectEveryMeshHeld(tree, slot);
    for (geMesh* mesh : outside) EXPECT_EQ(mesh->rendererParts[slot], nullptr) << "a mesh outside keeps no part";

    // The frame goes through every mesh of the object.
    ASSERT_EQ(geResetCameraStatistics(camera), kGeNoError);
    DrawFrame(tree, nullptr);
    geRenderStats stats{};
    ASSERT_EQ(geGetCameraStatistics(camera, &stats), kGeNoError);
    EXPECT_EQ(stats.word[2].i, c.meshes) << "meshes the renderer drew";

    EXPECT_EQ(geRemoveObjectFromRenderer(tree, renderer), kGeNoError);
    EXPECT_EQ(HeldBy(renderer).meshes, 0);
    for (geMesh* mesh : outside) EXPECT_EQ(geDestroyMesh(mesh), kGeNoError);
    EXPECT_EQ(geDestroyRenderer(renderer), kGeNoError);
    EXPECT_EQ(geDestroyObject(tree), kGeNoError);
  }
}

// A texture whose white material cannot be made (a texture refusing another reference stands for
// any failure on the way) is not added, and no part of it stays behind: neither a new one nor a
// count on the part a mesh's material already holds. The texture can then go before the renderer.
TEST_P(RendererTeardownTest, ATextureWhoseWhiteMaterialCannotBeMadeLeavesNoPartBehind) {
  const int32_t slot = GetParam();
  for (bool used : {false, true}) {
    SCOPED_TRACE(used ? "the cube's material uses the texture" : "nothing else uses the texture");
    geObject* cube = nullptr;
    geMaterial* material = nullptr;
    ReadCube(&cube, &material);
    geTexture* texture = material->texture;
    geRenderer* renderer = MakeCurrent();
    if (used) {
      ASSERT_EQ(geAddObjectToRenderer(cube, 0, renderer), kGeNoError);
      DrawFrame(cube, nullptr);
    }
    void* const part = texture->rendererParts[slot];
    const int32_t references = texture->refCount;
    texture->refCount = -1;  // geAddTextureRef refuses a broken count
    EXPECT_EQ(geAddTextureToRenderer(texture, renderer), kGeInternalError);
    texture->refCount = references;
    EXPECT_EQ(texture->rendererParts[slot], part);
    if (used) {
      DrawFrame(cube, nullptr);
      EXPECT_EQ(geRemoveObjectFromRenderer(cube, renderer), kGeNoError);
      EXPECT_EQ(texture->rendererParts[slot], nullptr) << "the cube's material held the last count";
    }
    EXPECT_EQ(geDestroyObject(cube), kGeNoError);
    EXPECT_EQ(geDestroyRenderer(renderer), kGeNoError);
  }
}

// Two renderers of one kind, each current on a camera of its own. A record has one part of each
// kind (its slot of that kind): the second renderer refuses what the first holds, directly or
// through an object's material, and leaves the first's part alone when told to remove it. Once the
// first renderer is gone the second takes the records, and neither reached a part of the other.
// A texture both renderers' materials use (the texture table shares it): the Direct3D back end's
// texture part names no renderer and outlives the first; the software back end's belongs to the
// renderer that prepared its texels, so the second refuses an object whose material is on it.
// (Materials reach the software back end only through objects.)
using TwoRenderersOfOneKindTest = RendererTeardownTest;

TEST_P(TwoRenderersOfOneKindTest, ASecondRendererRefusesWhatTheFirstHolds) {
  const int32_t slot = GetParam();
  const bool sharedTextureParts = GetParam() == kGeDirect3dRenderer;
  geObject* cube = nullptr;
  geObject* twin = nullptr;   // another cube whose material the first renderer holds on its own
  geObject* third = nullptr;  // and one the first renderer does not hold (its material on its own
                              // too), on the same texture
  geMaterial* cubeMaterial = nullptr;
  geMaterial* twinMaterial = nullptr;
  geMaterial* thirdMaterial = nullptr;
  ReadCube(&cube, &cubeMaterial);
  ReadCube(&twin, &twinMaterial);
  ReadCube(&third, &thirdMaterial);
  ASSERT_EQ(thirdMaterial->texture, cubeMaterial->texture);
  geTexture* texture = cubeMaterial->texture;
  const geLightDescription sun = software_view::Sunlight({0.7f, 0.65f, 0.5f}, {0.4f, 0.5f, -0.75f});
  geLight* light = nullptr;
  ASSERT_EQ(geCreateLight(&sun, &light), kGeNoError);
  const geParticleSystemDesc pd = software_view::SortedParticles(2);
  geParticleSystem* system = nullptr;
  ASSERT_EQ(geCreateParticleSystem(&pd, &system), kGeNoError);

  geRenderer* first = MakeCurrent();
  ASSERT_EQ(geAddObjectToRenderer(cube, 0, first), kGeNoError);
  ASSERT_EQ(geAddLightToRenderer(light, first), kGeNoError);
  ASSERT_EQ(geAddParticleSystemToRenderer(system, 0, first), kGeNoError);
  ASSERT_EQ(geAddTextureToRenderer(texture, first), kGeNoError);
  ASSERT_EQ(geAddMaterialToRenderer(twinMaterial, 0, first), kGeNoError);
  DrawFrame(cube, system);

  geCamera* otherCamera = nullptr;
  ASSERT_EQ(geCreateCamera(640, 480, nullptr, 1, 0, &otherCamera), kGeNoError);
  geRenderer* second = nullptr;
  ASSERT_EQ(geCreateRenderer(GetParam(), 0, &second), kGeNoError);
  ASSERT_EQ(geAttachRendererToCamera(second, otherCamera), kGeNoError);
  ASSERT_EQ(geSelectCameraRenderer(otherCamera, second), kGeNoError);
  if (sharedTextureParts) {
    ASSERT_EQ(geAddObjectToRenderer(third, 0, second), kGeNoError);
    ASSERT_EQ(geAddMaterialToRenderer(thirdMaterial, 0, second), kGeNoError);
  }

  struct Record {
    const char* name;
    void* const* slots;
    std::function<int32_t(geRenderer*)> add, remove;
  };
  std::vector<Record> records = {
      {"object", cube->rendererParts, [&](geRenderer* r) { return geAddObjectToRenderer(cube, 0, r); },
       [&](geRenderer* r) { return geRemoveObjectFromRenderer(cube, r); }},
      {"light", light->rendererParts, [&](geRenderer* r) { return geAddLightToRenderer(light, r); },
       [&](geRenderer* r) { return geRemoveLightFromRenderer(light, r); }},
      {"particle system", system->rendererParts,
       [&](geRenderer* r) { return geAddParticleSystemToRenderer(system, 0, r); },
       [&](geRenderer* r) { return geRemoveParticleSystemFromRenderer(system, r); }},
      {"texture", texture->rendererParts, [&](geRenderer* r) { return geAddTextureToRenderer(texture, r); },
       [&](geRenderer* r) { return geRemoveTextureFromRenderer(texture, r); }},
  };
  if (sharedTextureParts)
    records.push_back({"material", twinMaterial->rendererParts,
                       [&](geRenderer* r) { return geAddMaterialToRenderer(twinMaterial, 0, r); },
                       [&](geRenderer* r) { return geRemoveMaterialFromRenderer(twinMaterial, r); }});
  records.push_back({sharedTextureParts ? "an object with that material" : "an object whose material is on that texture",
                     twin->rendererParts, [&](geRenderer* r) { return geAddObjectToRenderer(twin, 0, r); },
                     [&](geRenderer* r) { return geRemoveObjectFromRenderer(twin, r); }});
  for (const Record& record : records) {
    SCOPED_TRACE(record.name);
    void* const part = record.slots[slot];
    EXPECT_EQ(record.add(second), kGeAlreadyInitialized);
    EXPECT_EQ(record.slots[slot], part) << "the first renderer's part stands";
    record.remove(second);
    EXPECT_EQ(record.slots[slot], part) << "removing through the second renderer leaves it";
  }
  const Held held = HeldBy(second);
  EXPECT_EQ(held.meshes, sharedTextureParts ? 1 : 0) << "the third cube only";
  EXPECT_EQ(held.lights, 0);
  EXPECT_EQ(held.particleSystems, 0);
  if (sharedTextureParts) {
    EXPECT_EQ(static_cast<geDirect3dContext*>(second->backEnd)->materials->count, 4)
        << "its built-in materials and the third cube's";
  } else {
    EXPECT_EQ(static_cast<geSoftwareContext*>(second->backEnd)->materials->count, 0);
  }
  // The second renderer draws nothing through the first's parts.
  ASSERT_EQ(geBeginCameraRendering(otherCamera, nullptr, 1, 1), kGeNoError);
  EXPECT_EQ(geRenderObject(otherCamera, cube), kGeNotInitialized);
  ASSERT_EQ(geEndCameraRendering(otherCamera), kGeNoError);

  // The first renderer goes, and the second's display is made again (a display change); then
  // the second takes everything and draws it.
  ASSERT_EQ(geDestroyRenderer(first), kGeNoError);
  if (sharedTextureParts) {
    EXPECT_NE(texture->rendererParts[slot], nullptr) << "the third cube's material still uses the texture";
  }
  const geDisplayRect whole{0, 0, 320, 240};
  ASSERT_EQ(geResizeCamera(otherCamera, &whole, 320, 240), kGeNoError);
  for (const Record& record : records) {
    SCOPED_TRACE(record.name);
    EXPECT_EQ(record.add(second), kGeNoError);
    EXPECT_NE(record.slots[slot], nullptr);
  }
  if (!sharedTextureParts) ASSERT_EQ(geAddObjectToRenderer(third, 0, second), kGeNoError);
  ASSERT_EQ(geBeginCameraRendering(otherCamera, nullptr, 1, 1), kGeNoError);
  EXPECT_EQ(geRenderObject(otherCamera, cube), kGeNoError);
  EXPECT_EQ(geRenderObject(otherCamera, twin), kGeNoError);
  EXPECT_EQ(geRenderObject(otherCamera, third), kGeNoError);
  EXPECT_EQ(geRenderParticleSystem(otherCamera, system), kGeNoError);
  ASSERT_EQ(geEndCameraRendering(otherCamera), kGeNoError);
  EXPECT_EQ(geDestroyRenderer(second), kGeNoError);
  for (const Record& record : records) EXPECT_EQ(record.slots[slot], nullptr) << record.name;
  EXPECT_EQ(third->rendererParts[slot], nullptr);
  EXPECT_EQ(geDestroyCamera(otherCamera), kGeNoError);
  EXPECT_EQ(geDestroyParticleSystem(system), kGeNoError);
  EXPECT_EQ(geDestroyLight(light), kGeNoError);
  EXPECT_EQ(geDestroyObject(third), kGeNoError);
  EXPECT_EQ(geDestroyObject(twin), kGeNoError);
  EXPECT_EQ(geDestroyObject(cube), kGeNoError);
}

// An object whose mesh parts cannot all be made whole: each of the four allocations of each of
// the two cubes' mesh parts fails in turn (the object part and its array are the add's first two).
// The add is refused with kGeOutOfMemory and nothing of it stays: neither the half-made mesh part
// nor those made before it, nor the object part, so the engine's allocation total is back where it
// stood and a remove afterwards has nothing to do.
using MeshPartAllocationTest = RendererTeardownTest;

TEST_P(MeshPartAllocationTest, AMeshPartThatCannotBeMadeWholeIsFreed) {
  const int32_t slot = GetParam();
  geObject* tree = nullptr;
  geMaterial* rootMaterial = nullptr;
  geMesh* child = nullptr;
  geMaterial* childMaterial = nullptr;
  ASSERT_NO_FATAL_FAILURE(ReadTwoCubes(&tree, &rootMaterial, &child, &childMaterial));
  geRenderer* renderer = MakeCurrent();
  for (int32_t n = 3; n <= 10; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    int32_t before = 0;
    ASSERT_EQ(utGetAllocatedBytes(&before), kGeNoError);
    utFailNthAllocation(n);
    const int32_t added = geAddObjectToRenderer(tree, 0, renderer);
    utFailNthAllocation(0);
    ASSERT_EQ(added, kGeOutOfMemory);
    EXPECT_EQ(tree->rendererParts[slot], nullptr) << "no object part";
    EXPECT_EQ(tree->root->rendererParts[slot], nullptr) << "the first cube's part, whole or not, went too";
    EXPECT_EQ(child->rendererParts[slot], nullptr);
    int32_t after = 0;
    ASSERT_EQ(utGetAllocatedBytes(&after), kGeNoError);
    EXPECT_EQ(after, before) << "the engine's allocations after the refused add";
    EXPECT_EQ(geRemoveObjectFromRenderer(tree, renderer), kGeNoError);
  }
  ASSERT_EQ(geAddObjectToRenderer(tree, 0, renderer), kGeNoError);
  DrawFrame(tree, nullptr);
  EXPECT_EQ(geDestroyRenderer(renderer), kGeNoError);
  EXPECT_EQ(geDestroyObject(tree), kGeNoError);
}

// Each allocation of an add failing in turn (the 1st, the 2nd, ... until the add succeeds), for
// every kind of record a renderer takes. A refused add answers kGeOutOfMemory and leaves nothing
// behind: no part in any slot of the record or of what it uses, nothing more on the context's
// lists, and the engine's allocations where they stood. The renderer then goes before the records
// (the order that reaches a part left behind on a freed context), and the allocations return to
// where they stood before the records were made.
using AllocationFailureTest = RendererTeardownTest;

// The records one add is made from; each case makes only those it needs.
struct AddRecords {
  geObject* object = nullptr;
  geMaterial* material = nullptr;
  geTexture* texture = nullptr;
  geLight* light = nullptr;
  geParticleSystem* system = nullptr;

  // The renderer-part slot of every record here and of what they use (meshes, their materials,
  // their textures), those filled.
  std::vector<std::string> FilledSlots(int32_t slot) const {
    std::vector<std::string> filled;
    auto check = [&](void* const* parts, const std::string& name) {
      if (parts[slot]) filled.push_back(name);
    };
    if (object) {
      check(object->rendererParts, "object");
      geWalkSubtree(object->root, [&](geMesh* mesh) {
        const std::string name = "mesh " + std::to_string(mesh->index);
        check(mesh->rendererParts, name);
        for (int32_t i = 0; i < mesh->materialCount; ++i) {
          if (!mesh->materials[i]) continue;
          check(mesh->materials[i]->rendererParts, name + " material " + std::to_string(i));
          if (mesh->materials[i]->texture)
            check(mesh->materials[i]->texture->rendererParts, name + " material " + std::to_string(i) + " texture");
        }
        return int32_t{kGeNoError};
      });
    }
    if (material) check(material->rendererParts, "material");
    if (texture) check(texture->rendererParts, "texture");
    if (light) check(light->rendererParts, "light");
    if (system) check(system->rendererParts, "particle system");
    return filled;
  }
  void Destroy() {
    if (system) EXPECT_EQ(geDestroyParticleSystem(system), kGeNoError);
    if (light) EXPECT_EQ(geDestroyLight(light), kGeNoError);
    if (material) EXPECT_EQ(geDestroyMaterial(material), kGeNoError);
    if (object) EXPECT_EQ(geDestroyObject(object), kGeNoError);
    *this = AddRecords{};
  }
};

TEST_P(AllocationFailureTest, AnAddThatRunsOutOfMemoryLeavesNothingBehind) {
  const int32_t slot = GetParam();
  // The engine's message text, which a failing texture read sets, is the engine's own buffer and
  // stays: it is emptied before each count.
  auto total = [] {
    EXPECT_EQ(geSetErrorText(""), kGeNoError);
    int32_t bytes = 0;
    EXPECT_EQ(utGetAllocatedBytes(&bytes), kGeNoError);
    return bytes;
  };
  // Everything a context keeps a count of, which a refused add must leave as it found it.
  auto counts = [](geRenderer* renderer) {
    const Held held = HeldBy(renderer);
    std::vector<int32_t> all{held.lights, held.engineLights, held.particleSystems, held.meshes};
    if (renderer->type == kGeDirect3dRenderer) {
      auto* c = static_cast<geDirect3dContext*>(renderer->backEnd);
      all.insert(all.end(), {c->objects->count, c->materials->count});
    } else {
      auto* c = static_cast<geSoftwareContext*>(renderer->backEnd);
      all.insert(all.end(), {c->objects->count, c->materials->count, c->textureCount});
    }
    return all;
  };
  struct AddCase {
    const char* name;
    std::function<void(AddRecords*)> make;
    std::function<int32_t(geRenderer*, AddRecords*)> add;
  };
  // The object is two textured cubes, one mesh the other's child, so that a failure can fall
  // between the meshes; the texture and the material come from a cube that is not added.
  const std::vector<AddCase> cases{
      {"object",
       [this](AddRecords* r) {
         geMaterial* material = nullptr;
         geMesh* child = nullptr;
         geMaterial* childMaterial = nullptr;
         ReadTwoCubes(&r->object, &material, &child, &childMaterial);
       },
       [](geRenderer* renderer, AddRecords* r) { return geAddObjectToRenderer(r->object, 0, renderer); }},
      {"light",
       [](AddRecords* r) {
         const geLightDescription sun = software_view::Sunlight({0.7f, 0.65f, 0.5f}, {0.4f, 0.5f, -0.75f});
         ASSERT_EQ(geCreateLight(&sun, &r->light), kGeNoError);
       },
       [](geRenderer* renderer, AddRecords* r) { return geAddLightToRenderer(r->light, renderer); }},
      {"particle system",
       [](AddRecords* r) {
         const geParticleSystemDesc pd = software_view::SortedParticles(2);
         ASSERT_EQ(geCreateParticleSystem(&pd, &r->system), kGeNoError);
       },
       [](geRenderer* renderer, AddRecords* r) { return geAddParticleSystemToRenderer(r->system, 0, renderer); }},
      {"texture",
       [this](AddRecords* r) {
         geMaterial* material = nullptr;
         ReadCube(&r->object, &material);
         r->texture = material->texture;
       },
       [](geRenderer* renderer, AddRecords* r) { return geAddTextureToRenderer(r->texture, renderer); }},
      {"material",
       [this](AddRecords* r) {
         geMaterial* cubeMaterial = nullptr;
         ReadCube(&r->object, &cubeMaterial);
         geMaterialDescriptor d{};
         d.color[0] = d.color[1] = d.color[2] = 1;
         d.ambient = d.diffuse = 1;
         d.alpha = 0.5f;
         d.texture = cubeMaterial->texture;
         ASSERT_EQ(geAddTextureRef(d.texture), kGeNoError);  // the material's reference
         ASSERT_EQ(geCreateMaterial(&d, nullptr, &r->material), kGeNoError);
       },
       [](geRenderer* renderer, AddRecords* r) { return geAddMaterialToRenderer(r->material, 1, renderer); }},
  };
  // What one add left in the context and the records, set against the add that fails nothing.
  struct Outcome {
    int32_t result = kGeNoError;
    std::vector<int32_t> counts;
    std::vector<std::string> filled;
    int32_t bytes = 0;  // the engine's allocations the add kept
  };
  // One add whose n-th allocation fails (0: none). A refused add must have left nothing; the
  // renderer goes before the records.
  auto attempt = [&](const AddCase& kind, int32_t n, Outcome* out) {
    const int32_t start = total();
    AddRecords records;
    ASSERT_NO_FATAL_FAILURE(kind.make(&records));
    geRenderer* renderer = MakeCurrent();
    const std::vector<int32_t> held = counts(renderer);
    const int32_t before = total();
    utFailNthAllocation(n);
    out->result = kind.add(renderer, &records);
    utFailNthAllocation(0);
    out->counts = counts(renderer);
    out->filled = records.FilledSlots(slot);
    out->bytes = total() - before;
    if (out->result == kGeNoError) {
      DrawFrame(std::string(kind.name) == "object" ? records.object : nullptr, records.system);
    } else {
      EXPECT_EQ(out->result, kGeOutOfMemory);
      EXPECT_EQ(out->filled, std::vector<std::string>{}) << "parts left behind";
      EXPECT_EQ(out->counts, held) << "the context's lists and counts";
      EXPECT_EQ(out->bytes, 0) << "the engine's allocations after the refused add";
    }
    EXPECT_EQ(geDestroyRenderer(renderer), kGeNoError);
    records.Destroy();
    EXPECT_EQ(total(), start) << "the engine's allocations once renderer and records are gone";
  };
  constexpr int32_t kEnough = 1000;  // far more allocations than any of these adds makes
  for (const AddCase& kind : cases) {
    SCOPED_TRACE(kind.name);
    Outcome whole;
    ASSERT_NO_FATAL_FAILURE(attempt(kind, 0, &whole));
    ASSERT_EQ(whole.result, kGeNoError);
    bool added = false;
    for (int32_t n = 1; !added && n <= kEnough; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      Outcome outcome;
      ASSERT_NO_FATAL_FAILURE(attempt(kind, n, &outcome));
      added = outcome.result == kGeNoError;
      if (added) {
        // The failure fell past the add's last allocation, or was swallowed: the add must then
        // be as whole as one that fails nothing.
        EXPECT_EQ(outcome.counts, whole.counts) << "an add that answers success is whole";
        EXPECT_EQ(outcome.filled, whole.filled);
        EXPECT_EQ(outcome.bytes, whole.bytes);
      }
    }
    EXPECT_TRUE(added) << "the add succeeds once no allocation fails";
  }
}

// A light destroyed while terrains still list it (once or more) leaves every list; the terrain
// then lights with the lights left, reading no freed light.
class TerrainLightsTest : public engine_test::EngineTest {};

TEST_F(TerrainLightsTest, ADestroyedLightLeavesEveryTerrainsList) {
  terrain_scene::Scene scene;
  ASSERT_EQ(scene.Build(64, 48), kGeNoError) << scene.error;
  // A terrain record of the test's own; its light list goes with it, whatever the test's outcome.
  struct OwnTerrain {
    geTerrain record{};
    ~OwnTerrain() { geFreeTerrainLights(&record); }
  } own;
  geTerrain* other = &own.record;
  geLightDescription d{};
  d.kind = 1;
  d.enable = 1;
  d.color[0] = d.color[1] = d.color[2] = 1;
  d.position[2] = 5000;
  geLight* lamp = nullptr;
  ASSERT_EQ(geCreateLight(&d, &lamp), kGeNoError);
  ASSERT_EQ(geAddLightToTerrain(lamp, scene.terrain), kGeNoError);
  ASSERT_EQ(geAddLightToTerrain(lamp, scene.terrain), kGeNoError);
  ASSERT_EQ(geAddLightToTerrain(lamp, other), kGeNoError);
  ASSERT_EQ(geAddLightToTerrain(scene.Sun(), other), kGeNoError);
  ASSERT_EQ(scene.Render(), kGeNoError);

  EXPECT_EQ(geDestroyLight(lamp), kGeNoError);
  for (geTerrain* terrain : {scene.terrain, other}) {
    ASSERT_EQ(terrain->lights->count, 1);
    EXPECT_EQ(terrain->lights->first->item, scene.Sun()) << "the other light stays";
  }
  EXPECT_EQ(scene.Render(), kGeNoError);
}

std::string BackEndName(const ::testing::TestParamInfo<int32_t>& info) {
  return info.param == kGeDirect3dRenderer ? "Direct3d" : "Software";
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, RendererTeardownTest,
                         ::testing::Values(kGeDirect3dRenderer, kGeSoftwareRenderer), BackEndName);
INSTANTIATE_TEST_SUITE_P(Direct3dOnly, MaterialHoldersTest, ::testing::Values(kGeDirect3dRenderer), BackEndName);
INSTANTIATE_TEST_SUITE_P(BothBackEnds, TwoRenderersOfOneKindTest,
                         ::testing::Values(kGeDirect3dRenderer, kGeSoftwareRenderer), BackEndName);
INSTANTIATE_TEST_SUITE_P(BothBackEnds, AllocationFailureTest,
                         ::testing::Values(kGeDirect3dRenderer, kGeSoftwareRenderer), BackEndName);
INSTANTIATE_TEST_SUITE_P(Direct3dOnly, MeshPartAllocationTest, ::testing::Values(kGeDirect3dRenderer), BackEndName);

}  // namespace

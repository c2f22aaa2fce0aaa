/*
 * Checks how materials and lights are created, compared, changed and destroyed, and what they
 * leave behind in the objects that refer to them: the texture table, a renderer's lists of parts,
 * and a terrain's list of lights. Reference counts run through the material tests, since a texture
 * found or created starts uncounted and leaves the table when its last reference is released. The
 * renderer tests use a Direct3D renderer that has no device, so they can inspect the parts kept
 * for it while calls that would send state still have to succeed. The light tests cover the
 * conversion of descriptions, partial updates and terrain lighting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/ge_camera.h"
#include "engine/ge_direct3d.h"
#include "engine/ge_errors.h"
#include "engine/ge_light.h"
#include "engine/ge_material.h"
#include "engine/ge_renderer.h"
#include "engine/ge_terrain.h"
#include "engine/ge_texture_table.h"
#include "engine/ut_alloc.h"
#include "engine_fixture.h"
#include "support/temp_folder.h"
#include "texture_fixtures.h"

namespace {

using engine_test::EngineTest;

// The fields left out stay zero through the value initialisation. The colour channels and the
// three factors after them all differ, so a mix-up of two of them would show.
geMaterialDescriptor Descriptor(const char* texture_name = "") {
  geMaterialDescriptor d{};
  d.color[0] = 0.25f;
  d.color[1] = 0.5f;
  d.color[2] = 0.75f;
  d.ambient = 0.3f;
  d.diffuse = 0.9f;
  d.third = 0.1f;
  d.alpha = 1.0f;
  // Pads the rest of the field with zeros, but writes no terminator when the name fills the field;
  // one test below relies on names of that length being valid.
  std::strncpy(d.textureName, texture_name, sizeof d.textureName);
  return d;
}

using MaterialTest = EngineTest;

TEST_F(MaterialTest, MaterialsCompareEqualOnlyWithEveryValueAndTheTextureAlike) {
  geMaterialDescriptor d = Descriptor();
  geMaterial* a = nullptr;
  geMaterial* b = nullptr;
  ASSERT_EQ(geCreateMaterial(&d, nullptr, &a), kGeNoError);
  ASSERT_EQ(geCreateMaterial(&d, nullptr, &b), kGeNoError);
  int32_t equal = 0;
  ASSERT_EQ(geCompareMaterials(a, b, &equal), kGeNoError);
  EXPECT_EQ(equal, 1);
  // Pointers into b itself, so that one loop can disturb one value at a time and put it back
  // before the next.
  float* fields[] = {&b->color[0], &b->color[1], &b->color[2], &b->ambient, &b->diffuse, &b->third, &b->alpha};
  for (float* field : fields) {
    // Moving by a single float step towards 2 is the smallest change possible, so a comparison
    // with any tolerance would fail here. The target lies above all the values, including an alpha
    // of 1.
    const float kept = *field;
    *field = std::nextafter(kept, 2.0f);
    geCompareMaterials(a, b, &equal);
    EXPECT_EQ(equal, 0) << field - &b->color[0];
    *field = kept;
  }
  geTexture* texture = nullptr;
  ASSERT_EQ(geFindOrCreateTexture("stone.bmp", &texture), kGeNoError);
  // Setting the texture counts a reference, which the destruction of b gives back.
  ASSERT_EQ(geSetMaterialTexture(b, texture), kGeNoError);
  geCompareMaterials(a, b, &equal);
  EXPECT_EQ(equal, 0) << "a different texture";
  EXPECT_EQ(geDestroyMaterial(a), kGeNoError);
  EXPECT_EQ(geDestroyMaterial(b), kGeNoError);
}

// Traces one texture through its life: found with count 0, still 0 after the material is created,
// 1 after the explicit reference, then released by the replacement and gone from the table. The
// second texture gets its count from geSetMaterialTexture and loses it when the material is
// destroyed.
TEST_F(MaterialTest, ANamedTextureIsSharedThroughTheRegistryAndCountedByItsHolders) {
  geTexture* held = nullptr;
  ASSERT_EQ(geFindOrCreateTexture("stone.bmp", &held), kGeNoError);
  geMaterialDescriptor d = Descriptor("stone.bmp");
  geMaterial* material = nullptr;
  ASSERT_EQ(geCreateMaterial(&d, nullptr, &material), kGeNoError);
  EXPECT_EQ(material->texture, held);
  EXPECT_EQ(d.texture, held) << "written back into the descriptor";
  EXPECT_EQ(held->refCount, 0) << "creation does not count";
  ASSERT_EQ(geAddTextureRef(held), kGeNoError);  // the creator's reference

  geMaterialDescriptor described{};
  // Fills the name with x so that the call has to write the terminator itself.
  std::memset(described.textureName, 'x', sizeof described.textureName);
  ASSERT_EQ(geGetMaterialDescriptor(material, &described), kGeNoError);
  EXPECT_STREQ(described.textureName, "stone.bmp");
  EXPECT_EQ(described.texture, held);
  EXPECT_EQ(described.diffuse, 0.9f);

  // Replacing the texture counts the new one and releases the old one, which then goes.
  geTexture* other = nullptr;
  ASSERT_EQ(geFindOrCreateTexture("moss.bmp", &other), kGeNoError);
  // A null texture is refused before the old one is let go, so the material keeps what it had.
  EXPECT_EQ(geSetMaterialTexture(material, nullptr), kGeNullPtrParam);
  EXPECT_EQ(material->texture, held);
  ASSERT_EQ(geSetMaterialTexture(material, other), kGeNoError);
  EXPECT_EQ(other->refCount, 1);
  geTextureTable* table = nullptr;
  geGetTextureTable(&table);
  EXPECT_EQ(table->count, 1) << "stone.bmp was released for the last time";
  ASSERT_EQ(geDestroyMaterial(material), kGeNoError);
  EXPECT_EQ(table->count, 0);
}

TEST_F(MaterialTest, UntexturedMaterialsTakeATextureAndDescriptorNamesEndAtTheirField) {
  geMaterialDescriptor d = Descriptor();
  geMaterial* material = nullptr;
  ASSERT_EQ(geCreateMaterial(&d, nullptr, &material), kGeNoError);
  EXPECT_EQ(material->texture, nullptr);
  geTexture* texture = nullptr;
  geFindOrCreateTexture("sand.bmp", &texture);
  // The test's own reference. The material adds a second below, and destroying the material must
  // take back just that one, leaving the texture alive for the release that follows.
  geAddTextureRef(texture);
  ASSERT_EQ(geSetMaterialTexture(material, texture), kGeNoError);
  EXPECT_EQ(texture->refCount, 2);
  ASSERT_EQ(geDestroyMaterial(material), kGeNoError);
  EXPECT_EQ(texture->refCount, 1);
  geReleaseTexture(texture);

  // A name from data that fills its field without a terminator names exactly those 36 bytes.
  std::memset(d.textureName, 'q', sizeof d.textureName);
  d.texture = nullptr;
  ASSERT_EQ(geCreateMaterial(&d, nullptr, &material), kGeNoError);
  ASSERT_NE(material->texture, nullptr);
  // The registry's copy has to be terminated after 36 characters, although the field it came from
  // has no terminator.
  EXPECT_EQ(std::string(material->texture->name), std::string(36, 'q'));
  // Creation did not count the texture, so the reference is added before the material is destroyed
  // and releases it.
  geAddTextureRef(material->texture);
  geDestroyMaterial(material);
}

TEST_F(MaterialTest, AMissingTextureFileFailsTheMaterialWithTheRegistrysCode) {
  test_support::TempWorkingFolder folder;
  geMaterialDescriptor d = Descriptor("absent.tga");
  // The other material tests pass no request and name textures without writing such files. With a
  // request, creation also has to load the image, which is what fails here.
  const geTextureSurfaceRequest request{1, kGeInMemory, 1, 3, 4, 0, 0, 1};
  geMaterial* material = nullptr;
  EXPECT_EQ(geCreateMaterial(&d, &request, &material), kGeCantFindFile);
  EXPECT_EQ(material, nullptr);
  ASSERT_NE(d.texture, nullptr) << "the texture entered stays the caller's to release";
  // The texture was entered with count 0. Taking a reference and releasing it brings the count
  // back to zero, which removes the entry.
  geAddTextureRef(d.texture);
  geReleaseTexture(d.texture);

  // Copies a fixture image into the temporary folder, where the engine finds it by its bare name.
  std::vector<uint8_t> bytes = engine_test::ReadBytes(engine_test::TextureFixture("gradient.tga"));
  folder.Write("present.tga", std::string(bytes.begin(), bytes.end()));
  // Built afresh because the failed attempt wrote its texture pointer back into the descriptor,
  // and that texture has since been released.
  d = Descriptor("present.tga");
  ASSERT_EQ(geCreateMaterial(&d, &request, &material), kGeNoError);
  ASSERT_NE(material->texture->currentImage, nullptr);
  EXPECT_EQ(material->texture->currentImage->pixelFormat, 3) << "prepared for the request";
  geAddTextureRef(material->texture);
  geDestroyMaterial(material);
}

class RendererPartsTest : public EngineTest {
 protected:
  // The base class comes first since the objects made here need a running engine. Each step
  // depends on the one before: the renderer needs the camera to attach to, and the back end is
  // read from the created renderer.
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(geCreateCamera(640, 480, nullptr, 1, 1, &camera), kGeNoError);
    ASSERT_EQ(geCreateRenderer(kGeDirect3dRenderer, 0, &direct3d), kGeNoError);
    ASSERT_EQ(geAttachRendererToCamera(direct3d, camera), kGeNoError);
    context = static_cast<geDirect3dContext*>(direct3d->backEnd);
  }
  // Runs in the reverse order: the renderer goes while its camera still exists, and the engine
  // goes last.
  void TearDown() override {
    geDestroyRenderer(direct3d);
    geDestroyCamera(camera);
    EngineTest::TearDown();
  }
  // Null until SetUp reaches them. GoogleTest still runs TearDown after a failed SetUp, so the
  // pointers need a defined value.
  geCamera* camera = nullptr;
  geRenderer* direct3d = nullptr;
  geDirect3dContext* context = nullptr;
};

TEST_F(RendererPartsTest, AMaterialAddedToARendererHasOnePartUntilItIsDestroyed) {
  geMaterialDescriptor d = Descriptor();
  geMaterial* material = nullptr;
  ASSERT_EQ(geCreateMaterial(&d, nullptr, &material), kGeNoError);
  ASSERT_EQ(geAddMaterialToRenderer(material, 0, direct3d), kGeNoError);
  // Adding the same material again updates the existing part, whose videoMemory flag becomes 1,
  // and makes no second one.
  ASSERT_EQ(geAddMaterialToRenderer(material, 1, direct3d), kGeNoError);
  EXPECT_EQ(context->materials->count, 1);
  auto* part = static_cast<geDirect3dMaterialPart*>(material->rendererParts[0]);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->videoMemory, 1);
  // Writing the field directly does not reach the part; the update call carries it over. The alpha
  // goes into the top byte cut to a whole number: 0.5 x 255 = 127.5 becomes 127.
  material->alpha = 0.5f;
  ASSERT_EQ(geUpdateMaterialRenderers(material), kGeNoError);
  EXPECT_EQ(part->alphaBits, 127u << 24);
  const float red[3] = {1, 0, 0};
  EXPECT_EQ(geSetMaterialColor(material, red), kGeNoError) << "no device: nothing to send";
  EXPECT_EQ(material->color[0], 1.0f);

  int32_t before = 0, after = 0;
  // Measured just before the destruction, so that the drop can come from nothing but the material
  // and what goes with it.
  utGetAllocatedBytes(&before);
  ASSERT_EQ(geDestroyMaterial(material), kGeNoError);
  utGetAllocatedBytes(&after);
  EXPECT_EQ(context->materials->count, 0) << "the part left the renderer's list";
  EXPECT_LT(after, before);
}

TEST_F(RendererPartsTest, LightPartsKeepTheirEnableFlagWhileLightingCannotReachADevice) {
  geLightDescription d{};
  d.kind = 1;
  d.enable = 1;
  geLight* light = nullptr;
  ASSERT_EQ(geCreateLight(&d, &light), kGeNoError);
  ASSERT_EQ(geAddLightToRenderer(light, direct3d), kGeNoError);
  auto* part = static_cast<geDirect3dLightPart*>(light->rendererParts[0]);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->enable, 1);
  EXPECT_EQ(context->lights->count, 1);

  // The flag is held twice, in the light and in its part for the renderer, and both have to change
  // together.
  ASSERT_EQ(geEnableLight(light, 0), kGeNoError);
  EXPECT_EQ(light->enable, 0);
  EXPECT_EQ(part->enable, 0);
  const float colour[3] = {0.5f, 0.5f, 0.5f};
  // With no device to send to, colour and lighting changes still count as successes.
  EXPECT_EQ(geSetLightColor(light, colour), kGeNoError);
  EXPECT_EQ(geSetRendererLighting(direct3d, 0), kGeNoError);
  EXPECT_EQ(geSetRendererLighting(direct3d, 1), kGeNoError);

  ASSERT_EQ(geRemoveLightFromRenderer(light, direct3d), kGeNoError);
  EXPECT_EQ(light->rendererParts[0], nullptr);
  EXPECT_EQ(context->lights->count, 0);
  // The slot was cleared by the first removal, so a second one reports that there is no part. The
  // light itself survives both and is destroyed by the test.
  EXPECT_EQ(geRemoveLightFromRenderer(light, direct3d), kGeNotInitialized);
  EXPECT_EQ(geDestroyLight(light), kGeNoError);
}

using LightTest = EngineTest;

TEST_F(LightTest, DescriptionsBecomeLightsByTheirKind) {
  struct Case {
    const char* what;
    int32_t kind, hasRange;
    float direction[3];
    float range;
    int32_t result;
    float expectDirection[3];
    int32_t expectRange;
    float reciprocal;
  };
  // A directional light gets its direction at unit length, {0, 0, 2} becoming {0, 0, 1}, while
  // kind 1 keeps {0, 3, 0} as given. A range of 4 is stored with its reciprocal 0.25, and is
  // ignored for kind 3 even when hasRange is set.
  const Case cases[] = {
      {"directional", 2, 0, {0, 0, 2}, 0, kGeNoError, {0, 0, 1}, 0, 0},
      {"point with range", 1, 1, {0, 3, 0}, 4, kGeNoError, {0, 3, 0}, 1, 0.25f},
      {"range only for kind 1", 3, 1, {1, 0, 0}, 4, kGeNoError, {1, 0, 0}, 0, 0},
      {"kind 0", 0, 0, {0, 0, 1}, 0, kGeUnimplemented, {}, 0, 0},
      {"directional without a direction", 2, 0, {0, 0, 0}, 0, kGeZeroVector, {}, 0, 0},
  };
  for (const Case& c : cases) {
    geLightDescription d{};
    d.kind = c.kind;
    d.hasRange = c.hasRange;
    d.enable = 1;
    d.color[0] = 0.5f;
    std::memcpy(d.direction, c.direction, sizeof d.direction);
    d.range = c.range;
    d.attenuation[0] = 0.5f;
    d.attenuation[1] = 0.25f;
    geLight* light = nullptr;
    ASSERT_EQ(geCreateLight(&d, &light), c.result) << c.what;
    // A refused description must leave the pointer null, and there is nothing to inspect or
    // destroy.
    if (c.result != kGeNoError) {
      EXPECT_EQ(light, nullptr) << c.what;
      continue;
    }
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(light->direction[i], c.expectDirection[i]) << c.what;
    EXPECT_EQ(light->hasRange, c.expectRange) << c.what;
    EXPECT_FLOAT_EQ(light->reciprocalRange, c.reciprocal) << c.what;
    geLightDescription info{};
    ASSERT_EQ(geGetLightInfo(light, &info), kGeNoError);
    EXPECT_EQ(info.hasRange, c.expectRange);
    // A light without a range reports 0 even where the description gave 4, and its attenuation
    // reads 1 and 0 in place of the 0.5 and 0.25 that were passed in.
    EXPECT_EQ(info.range, c.expectRange ? c.range : 0.0f) << c.what;
    EXPECT_EQ(info.attenuation[0], c.expectRange ? 0.5f : 1.0f) << c.what;
    EXPECT_EQ(info.attenuation[1], c.expectRange ? 0.25f : 0.0f) << c.what;
    EXPECT_EQ(info.color[0], 0.5f);
    geDestroyLight(light);
  }
}

TEST_F(LightTest, PositionIsKeptWhenTheNewDirectionIsRefused) {
  geLightDescription d{};
  d.kind = 1;
  geLight* light = nullptr;
  ASSERT_EQ(geCreateLight(&d, &light), kGeNoError);
  const float position[3] = {1, 2, 3}, zero[3] = {0, 0, 0}, direction[3] = {0, 4, 0};
  // The position is stored before the direction is examined, so the call reports an error and has
  // still moved the light.
  EXPECT_EQ(geSetLightPositionAndDirection(light, position, zero), kGeZeroVector);
  EXPECT_EQ(light->position[2], 3.0f);
  // A null position leaves the old one in place. The direction is brought to unit length here even
  // for kind 1, unlike at creation: {0, 4, 0} becomes {0, 1, 0}.
  ASSERT_EQ(geSetLightPositionAndDirection(light, nullptr, direction), kGeNoError);
  EXPECT_EQ(light->direction[1], 1.0f);
  EXPECT_EQ(light->position[0], 1.0f);
  geDestroyLight(light);
}

TEST_F(LightTest, TerrainLightsAmbientAndSwitch) {
  geTerrain terrain{};
  geLightDescription d{};
  d.kind = 1;
  geLight *a = nullptr, *b = nullptr;
  geCreateLight(&d, &a);
  geCreateLight(&d, &b);
  // The terrain is zeroed and has no list of lights yet; removing from it must report "not found"
  // and not fail on the null list.
  EXPECT_EQ(geRemoveLightFromTerrain(a, &terrain), kGeNotFound);
  ASSERT_EQ(geAddLightToTerrain(a, &terrain), kGeNoError);
  ASSERT_EQ(geAddLightToTerrain(b, &terrain), kGeNoError);
  // Duplicates are allowed: the list is now a, b, a. Removing a once takes the first entry and
  // leaves b, a.
  ASSERT_EQ(geAddLightToTerrain(a, &terrain), kGeNoError);
  ASSERT_EQ(geRemoveLightFromTerrain(a, &terrain), kGeNoError);
  ASSERT_EQ(terrain.lights->count, 2);
  EXPECT_EQ(terrain.lights->first->item, b) << "the first entry holding the light went";
  geLight* stranger = nullptr;
  geCreateLight(&d, &stranger);
  EXPECT_EQ(geRemoveLightFromTerrain(stranger, &terrain), kGeNotFound);
  EXPECT_EQ(terrain.lights->count, 2);

  const float ambient[3] = {1, 0.5f, 0};
  ASSERT_EQ(geSetTerrainAmbientColor(ambient, &terrain), kGeNoError);
  // Channels are scaled by 255 and cut: 0.5 gives 127, or 7f, below a full red of ff.
  EXPECT_EQ(terrain.ambientPacked, 0x00ff7f00u);
  EXPECT_EQ(terrain.ambient[1], 0.5f);
  ASSERT_EQ(geEnableTerrainLighting(1, &terrain), kGeNoError);
  EXPECT_EQ(terrain.lighting, 1);

  // Frees the list but not the lights in it, which belong to the test and are destroyed next.
  geFreeTerrainLights(&terrain);
  for (geLight* light : {a, b, stranger}) geDestroyLight(light);
}

}  // namespace

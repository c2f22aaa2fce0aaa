/*
 * Tests the renderer layer between a camera and its two back ends, Direct3D and software. A
 * renderer is created, attached to a camera, which puts its back end into the display's slot for
 * that type, and then selected, which makes it the one that camera calls are passed to. The
 * fixture stops after creation, so a test can look at the steps before attaching and before
 * selecting. Many calls return no error even when they have no effect, so the tests also read the
 * fields of the camera, its display and the back ends.
 */
#include "engine/ge_renderer.h"

#include <gtest/gtest.h>

#include "engine/ge_camera.h"
#include "engine/ge_direct3d.h"
#include "engine/ge_errors.h"
#include "engine_fixture.h"

namespace {

using engine_test::EngineTest;

class RendererTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A failed assertion here ends SetUp and skips the test body, but TearDown still runs, so the
    // renderer pointers may still be null there.
    ASSERT_EQ(geCreateCamera(640, 480, nullptr, 1, 1, &camera), kGeNoError);
    ASSERT_EQ(geCreateRenderer(kGeDirect3dRenderer, 0, &direct3d), kGeNoError);
    ASSERT_EQ(geCreateRenderer(kGeSoftwareRenderer, 0, &software), kGeNoError);
  }
  void TearDown() override {
    // Renderers go before the camera they may be attached to. A null entry was never created, or
    // was destroyed and cleared by the test itself.
    for (geRenderer* r : {direct3d, software}) {
      if (r) {
        EXPECT_EQ(geDestroyRenderer(r), kGeNoError);
      }
    }
    EXPECT_EQ(geDestroyCamera(camera), kGeNoError);
    EngineTest::TearDown();
  }
  // Fills both slots of the display but selects nothing; a test that needs a current renderer must
  // call geSelectCameraRenderer afterwards.
  void AttachBoth() {
    ASSERT_EQ(geAttachRendererToCamera(direct3d, camera), kGeNoError);
    ASSERT_EQ(geAttachRendererToCamera(software, camera), kGeNoError);
  }

  geCamera* camera = nullptr;
  geRenderer* direct3d = nullptr;
  geRenderer* software = nullptr;
};

// Objects are opaque to the front end; any address stands for one.
geObject* SomeObject() {
  // Static storage gives a non-null address that stays valid between calls. The tests pass it only
  // while no renderer is current.
  static int object;
  return reinterpret_cast<geObject*>(&object);
}

TEST_F(RendererTest, CreationChecksTypeAndOption) {
  geRenderer* renderer = nullptr;
  // Option 1 is refused for the software type but accepted for Direct3D below, and an unsupported
  // Direct3D option gives a different error. The failed calls leave the output pointer null.
  EXPECT_EQ(geCreateRenderer(kGeSoftwareRenderer, 1, &renderer), kGeRendererOptionUnsupported);
  EXPECT_EQ(geCreateRenderer(kGeDirect3dRenderer, 2, &renderer), kGeUnimplemented);
  EXPECT_EQ(geCreateRenderer(kGeDirect3dRenderer, 0, nullptr), kGeNullPtrParam);
  EXPECT_EQ(renderer, nullptr);
  ASSERT_EQ(geCreateRenderer(kGeDirect3dRenderer, 1, &renderer), kGeNoError);
  EXPECT_EQ(renderer->option, 1);
  EXPECT_EQ(renderer->camera, nullptr);
  geDestroyRenderer(renderer);
  // Creation succeeds even for type 5, so kGeNoError alone does not mean that backEnd can be
  // dereferenced.
  ASSERT_EQ(geCreateRenderer(5, 0, &renderer), kGeNoError);
  EXPECT_EQ(renderer->backEnd, nullptr) << "an unknown type gets no context";
  geDestroyRenderer(renderer);
}

TEST_F(RendererTest, CameraOperationsWithoutACurrentRendererGive32OrDoNothing) {
  EXPECT_EQ(geRenderObject(camera, SomeObject()), kGeNoCurrentRenderer);
  // The null camera is reported ahead of the missing current renderer.
  EXPECT_EQ(geRenderObject(nullptr, SomeObject()), kGeNullPtrParam);
  EXPECT_EQ(geSetZBufferState(camera, 2), kGeNoCurrentRenderer);
  EXPECT_EQ(geSetCameraPassFlag(camera), kGeNoCurrentRenderer);
  geRenderStats stats{};
  EXPECT_EQ(geGetCameraStatistics(camera, &stats), kGeNoCurrentRenderer);

  AttachBoth();  // attached, not current
  geRenderingContext context{};
  context.word[16].i = 0;
  EXPECT_EQ(geSetRenderingContext(camera, 0x1000, &context), kGeNoError) << "ignored without a current renderer";
  geRenderingContext seen{};
  ASSERT_EQ(geSelectCameraRenderer(camera, software), kGeNoError);
  ASSERT_EQ(geGetRenderingContext(camera, &seen), kGeNoError);
  // Zero is also the value passed in above, so it is the Direct3D word, still 2, that shows the
  // call was dropped and not kept for a later selection.
  EXPECT_EQ(software->backEnd->context.word[16].i, 0);
  EXPECT_EQ(direct3d->backEnd->context.word[16].i, 2) << "the Direct3D default is untouched";
}

TEST_F(RendererTest, AttachingAndSelectingFollowTheDisplaysSlots) {
  AttachBoth();
  geRenderer* second = nullptr;
  ASSERT_EQ(geCreateRenderer(kGeSoftwareRenderer, 0, &second), kGeNoError);
  EXPECT_EQ(geAttachRendererToCamera(second, camera), kGeAlreadyInitialized) << "one renderer per type";
  EXPECT_EQ(second->camera, nullptr);

  geCamera* other = nullptr;
  ASSERT_EQ(geCreateCamera(320, 240, nullptr, 1, 1, &other), kGeNoError);
  // The refused attach left the renderer free, so another camera can still take it.
  ASSERT_EQ(geAttachRendererToCamera(second, other), kGeNoError);
  ASSERT_EQ(geSelectCameraRenderer(camera, direct3d), kGeNoError);
  EXPECT_EQ(geSelectCameraRenderer(camera, second), kGeNotInitialized) << "attached to another camera";
  // A failed selection keeps the previous current renderer.
  EXPECT_EQ(camera->current, direct3d);
  geRenderer* loose = nullptr;
  ASSERT_EQ(geCreateRenderer(kGeDirect3dRenderer, 0, &loose), kGeNoError);
  EXPECT_EQ(geSelectCameraRenderer(camera, loose), kGeNotInitialized) << "attached to none";
  // The renderer is unattached as well, so this fixes the order of the checks: the null output
  // pointer is reported first.
  EXPECT_EQ(geGetRendererNumGraphicsDevices(loose, nullptr), kGeNullPtrParam);
  int32_t count = -1;
  EXPECT_EQ(geGetRendererNumGraphicsDevices(loose, &count), kGeNotInitialized);
  geDestroyRenderer(loose);
  geDestroyRenderer(second);
  geDestroyCamera(other);

  ASSERT_EQ(geGetRendererNumGraphicsDevices(software, &count), kGeNoError);
  EXPECT_EQ(count, 1);
  int32_t kinds[1] = {-1};
  ASSERT_EQ(geGetRendererGraphicsDevices(software, kinds), kGeNoError);
  EXPECT_EQ(kinds[0], 0);

  // The camera's colours reach a renderer when it is attached.
  float ambient[3];
  geGetCameraAmbientColor(camera, ambient);
  // Direct3D is current here, so the software back end got the colour from being attached, not
  // from being selected.
  EXPECT_EQ(software->backEnd->ambient[0], ambient[0]);
  EXPECT_EQ(software->backEnd->display, camera->display);
  EXPECT_EQ(camera->display->backEnds[kGeSoftwareRenderer], software->backEnd);
  // The last successful selection decides this; the failed ones and the queries on the software
  // renderer did not change it.
  EXPECT_EQ(camera->display->selectedType, kGeDirect3dRenderer);
}

TEST_F(RendererTest, BackEndSpecificOperationsReachOnlyTheirBackEnd) {
  AttachBoth();
  for (geRenderer* current : {direct3d, software}) {
    ASSERT_EQ(geSelectCameraRenderer(camera, current), kGeNoError);
    const bool is_software = current == software;
    EXPECT_EQ(geSetRendererAlpha(camera, 1), kGeNoError);
    EXPECT_EQ(current->backEnd->alpha, is_software ? 1 : 0);
    // Passing 0 leaves 1 in the software back end's field, while the Direct3D field stays 0.
    EXPECT_EQ(geSetRenderer2dMode(camera, 0), kGeNoError);
    EXPECT_EQ(current->backEnd->mode2d, is_software ? 1 : 0);
    EXPECT_EQ(geSetMaxNumMipmaps(camera, 4), kGeNoError);
    EXPECT_EQ(current->backEnd->maxMipmaps, is_software ? 0 : 4);
    EXPECT_EQ(geSetTextureDetail(camera, 2), kGeNoError);
    EXPECT_EQ(current->backEnd->textureDetail, 2) << "both back ends";
    EXPECT_EQ(geSetCameraPassFlag(camera), kGeNoError);
    // The flag has two copies, one in the camera and one in the back end. Setting it raises both;
    // beginning the sorted pass lowers the camera's, and the back end's is checked again only
    // after the explicit clear.
    EXPECT_EQ(camera->passFlag, 1);
    EXPECT_EQ(current->backEnd->passFlag, 1);
    EXPECT_EQ(geBeginCameraSortedPass(camera), kGeNoError);
    EXPECT_EQ(camera->passFlag, 0);
    EXPECT_EQ(geClearCameraPassFlag(camera), kGeNoError);
    EXPECT_EQ(current->backEnd->passFlag, 0);
  }
  // These calls take the renderer itself, so the current selection plays no part.
  EXPECT_EQ(geSetSoftwareRendererFlag(direct3d, 7), kGeNoError);
  EXPECT_EQ(geSetSoftwareRendererFlag(software, 7), kGeNoError);
  EXPECT_EQ(direct3d->backEnd->softwareFlag, 0);
  EXPECT_EQ(software->backEnd->softwareFlag, 7);
  EXPECT_EQ(geSetRendererLighting(software, 0), kGeNoError);
  EXPECT_EQ(geSetRendererLighting(direct3d, 0), kGeNoError);
  EXPECT_EQ(software->backEnd->lighting, 1);
  EXPECT_EQ(direct3d->backEnd->lighting, 0);
}

TEST_F(RendererTest, TheDirect3dBackEndKeepsContextsGivenOutsideAFrameForTheNextBegin) {
  AttachBoth();
  ASSERT_EQ(geSelectCameraRenderer(camera, direct3d), kGeNoError);
  geRenderingContext context{};
  context.word[7].i = 1;   // fog mode
  context.word[11].f = 5;  // fog start, not flagged
  // Mask 0x20 flags word 7 alone. The 5 in word 11 goes along unflagged and must not replace the
  // 300 read back after the begin.
  ASSERT_EQ(geSetRenderingContext(camera, 0x20, &context), kGeNoError);
  geRenderingContext seen{};
  geGetRenderingContext(camera, &seen);
  EXPECT_EQ(seen.word[7].i, 0) << "not yet applied";
  const geDisplayRect all{0, 0, 640, 480};
  ASSERT_EQ(geBeginCameraRendering(camera, &all, 0, 0), kGeNoError);
  geGetRenderingContext(camera, &seen);
  EXPECT_EQ(seen.word[7].i, 1);
  EXPECT_EQ(seen.word[11].f, 300.0f) << "only the flagged words";
  ASSERT_EQ(geEndCameraRendering(camera), kGeNoError);

  ASSERT_EQ(geSelectCameraRenderer(camera, software), kGeNoError);
  ASSERT_EQ(geSetRenderingContext(camera, 0x1 | 0x40, &context), kGeNoError);
  context.word[8].f = 0.5f;
  // The first call stored word 8 as 0; this one replaces it with 0.5, and the value is read back
  // with no begin in between.
  ASSERT_EQ(geSetRenderingContext(camera, 0x40, &context), kGeNoError);
  geGetRenderingContext(camera, &seen);
  EXPECT_EQ(seen.word[8].f, 0.5f) << "the software back end keeps them at once";
  EXPECT_EQ(seen.word[9].f, 0.0f);
}

TEST_F(RendererTest, StatisticsCarryTheDisplaysTimesAndThePresentTimeRestarts) {
  AttachBoth();
  ASSERT_EQ(geSelectCameraRenderer(camera, software), kGeNoError);
  const geDisplayRect all{0, 0, 640, 480};
  ASSERT_EQ(geBeginCameraRendering(camera, &all, 1, 0), kGeNoError);
  ASSERT_EQ(geEndCameraRendering(camera), kGeNoError);
  ASSERT_EQ(geShowCamera(camera, &all, 0, nullptr), kGeNoError);
  geRenderStats first{}, second{};
  ASSERT_EQ(geGetCameraStatistics(camera, &first), kGeNoError);
  EXPECT_GT(first.word[23].f, 0.0f);
  EXPECT_GT(first.word[24].f, 0.0f);
  // Reading the statistics restarts the present time in word 23, so a second read without a new
  // frame gives 0, while word 24 keeps its value until geResetCameraStatistics.
  ASSERT_EQ(geGetCameraStatistics(camera, &second), kGeNoError);
  EXPECT_EQ(second.word[23].f, 0.0f) << "no frame was shown in between";
  EXPECT_EQ(second.word[24].f, first.word[24].f) << "the begin-and-clear time runs until a reset";
  ASSERT_EQ(geResetCameraStatistics(camera), kGeNoError);
  ASSERT_EQ(geGetCameraStatistics(camera, &second), kGeNoError);
  EXPECT_EQ(second.word[24].f, 0.0f);
}

TEST_F(RendererTest, ADestroyedRendererLeavesTheCameraWithoutACurrentOne) {
  AttachBoth();
  ASSERT_EQ(geSelectCameraRenderer(camera, software), kGeNoError);
  ASSERT_EQ(geDestroyRenderer(software), kGeNoError);
  // Without this, TearDown would destroy the same renderer a second time.
  software = nullptr;
  EXPECT_EQ(camera->current, nullptr);
  EXPECT_EQ(camera->display->backEnds[kGeSoftwareRenderer], nullptr) << "detached from the display";
  // The Direct3D renderer is still attached, but it does not take over as current by itself.
  EXPECT_EQ(geRenderObject(camera, SomeObject()), kGeNoCurrentRenderer);
}

}  // namespace

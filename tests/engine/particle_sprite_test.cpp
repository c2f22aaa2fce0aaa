// Particle systems and sprites on the animation clock, and the visibility pass's stamps and
// lighting.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/ae_animation.h"
#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_light.h"
#include "engine/ge_mesh.h"
#include "engine/ge_object.h"
#include "engine/ge_particles.h"
#include "engine/ge_software.h"
#include "engine/ge_software_parts.h"
#include "engine/ge_sprite.h"
#include "engine/ge_visibility.h"
#include "engine/ut_list.h"
#include "engine_fixture.h"
#include "mesh_fixtures.h"

namespace {

// Puts the clock at 0 before a system is created and fills one description for all tests; a test
// changes single words before it creates its system.
class ParticleTest : public engine_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(aeSetClock(0), kGeNoError);
    desc.word[9].f = 2;      // size
    desc.word[11].f = 1;     // velocity x
    desc.word[24].i = 3;     // count
    desc.word[27].f = 2;     // lifetime
    desc.word[29].f = 1;     // red
  }
  // Zeroed, so words not set in SetUp are 0. A word is written through f or i according to its
  // kind: the count is an integer, the others set here are floats.
  geParticleSystemDesc desc{};
};

TEST_F(ParticleTest, WithoutDelayEveryParticleIsLiveAtOnce) {
  geParticleSystem* s = nullptr;
  ASSERT_EQ(geCreateParticleSystem(&desc, &s), kGeNoError);
  // No update has run yet: without a delay the particles start during creation.
  EXPECT_EQ(s->waiting, 0);
  EXPECT_EQ(s->live, 3);
  // Spread 0 and no ranges: the velocity is twice the centre.
  EXPECT_FLOAT_EQ(s->particles[0].velocity.x, 2.0f);
  // A quarter of the lifetime of 2 has passed: 1.5 is left, the size is 2 * 0.75 = 1.5 and the
  // position 2 * 0.5 = 1.
  ASSERT_EQ(aeSetClock(0.5f), kGeNoError);
  int32_t waiting = -1, live = -1;
  ASSERT_EQ(geUpdateParticleSystem(s, &waiting, &live), kGeNoError);
  EXPECT_FLOAT_EQ(s->particles[0].size, 1.5f) << "3/4 of the size";
  EXPECT_FLOAT_EQ(s->particles[0].life, 1.5f);
  EXPECT_FLOAT_EQ(s->particles[0].position.x, 1.0f);
  // Past the lifetime. A particle that ends in this update is not moved any more, so x stays at 1
  // instead of reaching 5.
  ASSERT_EQ(aeSetClock(2.5f), kGeNoError);
  ASSERT_EQ(geUpdateParticleSystem(s, &waiting, &live), kGeNoError);
  EXPECT_EQ(live, 0);
  EXPECT_EQ(s->particles[0].state, 2);
  EXPECT_FLOAT_EQ(s->particles[0].position.x, 1.0f) << "done without moving";
  EXPECT_EQ(geDestroyParticleSystem(s), kGeNoError);
}

TEST_F(ParticleTest, ADelayedSystemWaitsForTheClock) {
  // A delay of 1 on the clock. All three particles wait until then.
  desc.word[25].f = 1;
  geParticleSystem* s = nullptr;
  ASSERT_EQ(geCreateParticleSystem(&desc, &s), kGeNoError);
  EXPECT_EQ(s->waiting, 3);
  int32_t waiting = 0, live = 0;
  ASSERT_EQ(aeSetClock(0.5f), kGeNoError);
  geUpdateParticleSystem(s, &waiting, &live);
  EXPECT_EQ(live, 0);
  // Exactly at the delay the particles start; the limit counts as reached.
  ASSERT_EQ(aeSetClock(1.0f), kGeNoError);
  geUpdateParticleSystem(s, &waiting, &live);
  EXPECT_EQ(live, 3);
  EXPECT_EQ(waiting, 0);
  geDestroyParticleSystem(s);
}

TEST(ParticleTexture, RadialAlphaFallsToZeroAtHalfTheSize) {
  std::vector<uint8_t> pixels(32 * 32 * 4);
  geMakeRadialTexture(pixels.data(), 32);
  // Pixels are stored row by row with four bytes each, and alpha is the first byte.
  auto alpha = [&](int row, int column) { return pixels[static_cast<size_t>(4 * (row * 32 + column))]; };
  EXPECT_EQ(alpha(16, 16), 255);
  EXPECT_EQ(alpha(0, 16), 0);
  // 8 pixels from the centre is half of the radius 16. The fall is quadratic: 255 * (1 - 0.25) is
  // 191, where a linear one would give about 127.
  EXPECT_EQ(alpha(16, 24), 191);
  EXPECT_EQ(pixels[4 * (16 * 32 + 16) + 1], 255);
}

class SpriteTest : public engine_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(aeSetClock(0), kGeNoError);
  }
  // Pictures without texture names: the material is still one per picture.
  int32_t Make(int32_t count, geSprite** out) {
    // Each corner is a position followed by its texture coordinates.
    static const float quad[4][5] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {1, -1, 0, 1, 1}, {-1, -1, 0, 0, 1}};
    // Four names, so count must not exceed 4.
    static const char* const names[4] = {"", "", "", ""};
    return geCreateSprite(quad, count, names, out);
  }
  // The material of the first polygon tells which picture is shown: 0 is none, and picture k has
  // material k + 1.
  int32_t Shown(geSprite* s) { return s->mesh->polygons[0]->material; }
};

TEST_F(SpriteTest, UpdatesRoundTheFrameAndWrapTheWholePart) {
  geSprite* s = nullptr;
  ASSERT_EQ(Make(4, &s), kGeNoError);
  EXPECT_EQ(Shown(s), 0) << "white until started";
  EXPECT_EQ(s->object->alwaysVisible, 1);
  // Ten pictures per unit of the clock, beginning with picture 0, which is material 1.
  ASSERT_EQ(geStartSpriteAnimation(s, 10), kGeNoError);
  EXPECT_EQ(Shown(s), 1);
  float time = -1;
  geGetSpriteAnimationTime(s, &time);
  EXPECT_FLOAT_EQ(time, 0);
  ASSERT_EQ(aeSetClock(0.26f), kGeNoError);
  ASSERT_EQ(geUpdateSpriteAnimation(s), kGeNoError);
  EXPECT_NEAR(s->frame, 2.6f, 1e-4f);
  // 2.6 rounds to picture 3, which is material 4. At 3.1 it is still picture 3.
  EXPECT_EQ(Shown(s), 4);
  ASSERT_EQ(aeSetClock(0.31f), kGeNoError);
  ASSERT_EQ(geUpdateSpriteAnimation(s), kGeNoError);
  EXPECT_NEAR(s->frame, 3.1f, 1e-4f);
  EXPECT_EQ(Shown(s), 4);
  // Put back so that the next step wraps to a negative remainder. The clock advances by 0.5, which
  // adds 5 and gives 7.6; that rounds to 8, which wraps to 0, and the offset of -0.4 is kept.
  s->frame = 2.6f;
  ASSERT_EQ(aeSetClock(0.81f), kGeNoError);
  ASSERT_EQ(geUpdateSpriteAnimation(s), kGeNoError);
  EXPECT_NEAR(s->frame, -0.4f, 1e-3f);
  EXPECT_EQ(Shown(s), 1);
  geGetSpriteAnimationTime(s, &time);
  // The time counts from the start of the animation and does not wrap with the frame.
  EXPECT_NEAR(time, 0.81f, 1e-5f);
  EXPECT_EQ(geDestroySprite(s), kGeNoError);
}

TEST_F(SpriteTest, FramesOutsideThePicturesAndEmptySpritesAreRefused) {
  geSprite* s = nullptr;
  EXPECT_EQ(Make(0, &s), kGeSizeOutOfRange);
  EXPECT_EQ(s, nullptr);
  ASSERT_EQ(Make(4, &s), kGeNoError);
  ASSERT_EQ(geSetSpriteFrame(s, 1.5f), kGeNoError);
  // 1.5 rounds up to picture 2, material 3.
  EXPECT_EQ(Shown(s), 3);
  // Rounding comes before the range test: 3.5 becomes 4 and -1.6 becomes -2, both outside 0 to 3.
  EXPECT_EQ(geSetSpriteFrame(s, 3.5f), kGeIndexOutOfRange);
  EXPECT_EQ(geSetSpriteFrame(s, -1.6f), kGeIndexOutOfRange);
  EXPECT_EQ(Shown(s), 3) << "a refused frame changes nothing";
  // Running backwards gives frame -5 at 0.5. Wrapping does not bring a negative frame back among
  // the pictures, so the update is refused.
  ASSERT_EQ(geStartSpriteAnimation(s, -10), kGeNoError);
  ASSERT_EQ(aeSetClock(0.5f), kGeNoError);
  EXPECT_EQ(geUpdateSpriteAnimation(s), kGeIndexOutOfRange);
  EXPECT_EQ(geDestroySprite(s), kGeNoError);
}

TEST(FrameStamp, RunsFromOneAndSkipsTheTopTwoValues) {
  struct Case {
    // 0xfffffffe is still given out; from there, and from 0xffffffff, the count goes back to 1 and
    // passes over 0.
    uint32_t from, to;
  } cases[] = {{0, 1}, {1, 2}, {0xfffffffdu, 0xfffffffeu}, {0xfffffffeu, 1}, {0xffffffffu, 1}};
  for (const Case& c : cases) {
    geSetFrameStamp(c.from);
    geNextFrameStamp();
    EXPECT_EQ(geGetFrameStamp(), c.to) << c.from;
  }
}

// Lights a single triangle without running the visibility pass, so the fixture itself supplies the
// frame stamps that the pass would leave.
class LightingTest : public engine_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(geCreateObject(&object), kGeNoError);
    // A triangle facing +z.
    ASSERT_EQ(geAddMeshToObject(object, engine_test::Triangle()), kGeNoError);
    ASSERT_EQ(utCreateList(&lights), kGeNoError);
    geSetFrameStamp(5);
    // The vertices must carry the same number as the current frame stamp set just above.
    for (int i = 0; i < object->root->vertexCount; ++i) object->root->vertices[i].frameStamp = 5;
    ASSERT_EQ(geSetObjectShadingModel(object, 2), kGeNoError);
  }
  void TearDown() override {
    for (geLight* l : made) geDestroyLight(l);
    utDestroyList(lights);
    geDestroyObject(object);
    EngineTest::TearDown();
  }
  geLight* Directional(float red) {
    geLightDescription d{};
    d.kind = 2;
    d.enable = 1;
    d.color[0] = red;
    // Shines along -z, straight onto the triangle facing +z, so the full colour arrives and the
    // expected values need no cosine.
    d.direction[2] = -1;
    d.attenuation[0] = 1;
    geLight* l = nullptr;
    EXPECT_EQ(geCreateLight(&d, &l), kGeNoError);
    made.push_back(l);
    utAppendToList(lights, l);
    return l;
  }
  // Red is in bits 16 to 23, green in 8 to 15, blue in the lowest eight.
  uint32_t Colour() const { return object->root->vertices[0].colour; }

  geObject* object = nullptr;
  utList* lights = nullptr;
  // The list refers to the same lights, but they are destroyed through this vector, so a test that
  // creates a light itself has to enter it here too.
  std::vector<geLight*> made;
};

TEST_F(LightingTest, LightsAddAndSaturate) {
  Directional(200.0f / 255.0f);
  ASSERT_EQ(geLightObject(object, lights, 0x000000), kGeNoError);
  EXPECT_EQ(Colour() >> 16, 200u);
  Directional(200.0f / 255.0f);
  ASSERT_EQ(geLightObject(object, lights, 0x000000), kGeNoError);
  // 200 + 200 is held at 255 and does not run over into the neighbouring bits; green and blue stay
  // 0.
  EXPECT_EQ(Colour(), 0xff0000u) << "two lights of 200 saturate, and the pass starts again from the base";
}

TEST_F(LightingTest, UnlitWhiteIgnoresBaseAndLights) {
  Directional(1.0f);
  ASSERT_EQ(geSetObjectShadingModel(object, 3), kGeNoError);
  // Neither the base colour nor the red light may show in the result.
  ASSERT_EQ(geLightObject(object, lights, 0x123456), kGeNoError);
  EXPECT_EQ(Colour(), 0xffffffu);
}

TEST_F(LightingTest, APointLightAtExactlyItsRangeDoesNotLight) {
  geLightDescription d{};
  d.kind = 1;
  d.enable = 1;
  d.hasRange = 1;
  d.range = 10;
  d.color[1] = 1;
  d.position[0] = 0.5f;
  d.position[1] = 0.5f;
  d.attenuation[0] = 1;
  geLight* l = nullptr;
  ASSERT_EQ(geCreateLight(&d, &l), kGeNoError);
  made.push_back(l);
  utAppendToList(lights, l);
  // The light stands straight above the middle of the triangle's box, at a distance equal to its
  // range. The range is exclusive, so the triangle stays black.
  d.position[2] = 10;
  ASSERT_EQ(geSetLightPositionAndDirection(l, d.position, nullptr), kGeNoError);
  ASSERT_EQ(geLightObject(object, lights, 0x000000), kGeNoError);
  EXPECT_EQ(Colour(), 0u);
  d.position[2] = 5;
  ASSERT_EQ(geSetLightPositionAndDirection(l, d.position, nullptr), kGeNoError);
  ASSERT_EQ(geLightObject(object, lights, 0x000000), kGeNoError);
  // At half the range green arrives. How much is left open, just that it is above 0.
  EXPECT_GT((Colour() >> 8) & 0xff, 0u);
}

class VisibilityTest : public engine_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(geCreateCamera(64, 48, nullptr, 0, 0, &camera), kGeNoError);
    ASSERT_EQ(geCreateObject(&object), kGeNoError);
    ASSERT_EQ(geAddMeshToObject(object, engine_test::Triangle()), kGeNoError);
    // Moved on after the object is built, so a polygon with the current stamp must have received
    // it since.
    geNextFrameStamp();
  }
  void TearDown() override {
    geDestroyObject(object);
    geDestroyCamera(camera);
    EngineTest::TearDown();
  }
  void Place(float x, float y, float z) {
    const float v[3] = {x, y, z};
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(geTranslateObject(object, v, 0), kGeNoError);
  }
  geCamera* camera = nullptr;
  geObject* object = nullptr;
};

TEST_F(VisibilityTest, BehindTheCameraIsInvisibleAndKeepsItsClippingFlag) {
  geVector eye{}, dir{};
  geGetCameraPosition(camera, &eye);
  ASSERT_EQ(geGetCameraDirection(camera, &dir), kGeNoError);
  // 50 units from the eye against the viewing direction.
  Place(eye.x - dir.x * 50, eye.y - dir.y * 50, eye.z - dir.z * 50);
  // A mark that is neither 0 nor 1. It survives only if the test leaves the flag alone for an
  // invisible object.
  object->needsClipping = 7;
  int32_t visible = -1, clip = -1;
  ASSERT_EQ(geTestObjectVisibility(object, camera, 0, 1, &visible, &clip), kGeNoError);
  EXPECT_EQ(visible, 0);
  EXPECT_EQ(object->needsClipping, 7);
  // Polygons of an object out of view do not get this frame's stamp.
  EXPECT_NE(object->root->polygons[0]->frameStamp, geGetFrameStamp());
}

}  // namespace

// Key-frame animation: frame choice from the clock, blending, the step modes, the two slots, key
// conversion and the checks made when an animation is bound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/ae_animation.h"
#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ge_object.h"
#include "engine/ge_object_file.h"
#include "engine/ut_alloc.h"
#include "engine_fixture.h"
#include "mesh_fixtures.h"

namespace engine_test {
namespace {

struct TestKey {
  int32_t mesh;
  int32_t type;
  std::vector<float> data;
};

// An animation made the way the reader makes one: every record from the engine allocator.
aeAnimation* MakeAnimation(const std::vector<std::vector<TestKey>>& frames) {
  void* block = nullptr;
  utAlloc(sizeof(aeAnimation), &block);
  auto* a = static_cast<aeAnimation*>(block);
  utAlloc(static_cast<uint32_t>(frames.size() * sizeof(aeFrame)), &block);
  a->frames = static_cast<aeFrame*>(block);
  a->frameCount = static_cast<int32_t>(frames.size());
  for (size_t f = 0; f < frames.size(); ++f) {
    aeFrame& frame = a->frames[f];
    frame.index = static_cast<int32_t>(f);
    frame.mask = 0xffffffffu;
    frame.keyCount = static_cast<int32_t>(frames[f].size());
    utAlloc(static_cast<uint32_t>(frames[f].size() * sizeof(aeKey)), &block);
    frame.keys = static_cast<aeKey*>(block);
    for (size_t k = 0; k < frames[f].size(); ++k) {
      const TestKey& key = frames[f][k];
      frame.keys[k].mesh = key.mesh;
      frame.keys[k].type = key.type;
      utAlloc(static_cast<uint32_t>(aeKeyDataSize(key.type)), &block);
      std::memcpy(block, key.data.data(), key.data.size() * sizeof(float));
      frame.keys[k].data = block;
      ++a->keyCount;
    }
  }
  return a;
}

// A key that moves `mesh` along x by `x` without turning it.
TestKey Shift(int32_t mesh, float x) { return {mesh, kAeKeyQuaternionTranslation, {0, 0, 0, 1, x, 0, 0}}; }

// `count` frames, frame i shifting mesh 0 by i.
aeAnimation* Counting(int count) {
  std::vector<std::vector<TestKey>> frames;
  for (int i = 0; i < count; ++i) frames.push_back({Shift(0, static_cast<float>(i))});
  return MakeAnimation(frames);
}

class AnimationTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(geSetMinDistance(0.001f), kGeNoError);
    ASSERT_EQ(aeSetFrameRate(15.0f), kGeNoError);
  }
  void TearDown() override {
    for (geObject* o : objects_) EXPECT_EQ(geDestroyObject(o), kGeNoError);
    for (aeAnimation* a : animations_) EXPECT_EQ(aeDestroyAnimation(a), kGeNoError);
    EngineTest::TearDown();
  }
  // An object of `meshes` meshes: a root with the others as its children.
  geObject* Object(int meshes) {
    geObject* o = nullptr;
    EXPECT_EQ(geCreateObject(&o), kGeNoError);
    geMesh* root = Triangle();
    geAddMeshToObject(o, root);
    for (int i = 1; i < meshes; ++i) geAppendMeshChild(root, Triangle());
    objects_.push_back(o);
    return o;
  }
  aeAnimation* Keep(aeAnimation* a) {
    animations_.push_back(a);
    return a;
  }
  // The x the pose of mesh `index` moves by after an update at `clock`.
  float ShiftAt(geObject* o, float clock, int32_t index = 0) {
    EXPECT_EQ(aeSetClock(clock), kGeNoError);
    EXPECT_EQ(aeUpdateAnimation(o), kGeNoError);
    return MeshList(o)[static_cast<size_t>(index)]->pose->m[12];
  }
  std::vector<geObject*> objects_;
  std::vector<aeAnimation*> animations_;
};

TEST_F(AnimationTest, ClockDrivenPrimaryHasAPeriodOfOneFrameLess) {
  geObject* o = Object(1);
  aeAnimation* a = Keep(Counting(11));
  ASSERT_EQ(aeSetClock(100.0f), kGeNoError);
  const aeAnimationDescriptor play{4, 1, 1, 0, 11};
  ASSERT_EQ(aeSetObjectAnimation(a, o, &play, 0), kGeNoError);
  EXPECT_FLOAT_EQ(ShiftAt(o, 100.0f), 0.0f);
  EXPECT_FLOAT_EQ(ShiftAt(o, 100.5f), 7.5f);  // w = 7.5: frame 7 blended half-way into 8
  EXPECT_FLOAT_EQ(ShiftAt(o, 101.0f), 5.0f);  // w = 15: 15 rem 10
  EXPECT_NEAR(ShiftAt(o, 100.0f + 9.9f / 15.0f), 9.9f, 1e-3f);  // blends into the last frame
  // Without blending the nearest frame: w = 9.6 gives 10 rem 10.
  const aeAnimationDescriptor nearest{4, 0, 1, 0, 11};
  ASSERT_EQ(aeSetClock(100.0f), kGeNoError);
  ASSERT_EQ(aeSetObjectAnimation(a, o, &nearest, 0), kGeNoError);
  EXPECT_FLOAT_EQ(ShiftAt(o, 100.64f), 0.0f);
}

TEST_F(AnimationTest, SecondarySlotHasThePeriodOfItsFrames) {
  geObject* o = Object(1);
  aeAnimation* a = Keep(Counting(11));
  ASSERT_EQ(aeSetClock(100.0f), kGeNoError);
  const aeAnimationDescriptor play{4, 1, 1, 0, 11};
  ASSERT_EQ(aeSetObjectAnimation(a, o, &play, 1), kGeNoError);
  EXPECT_FLOAT_EQ(ShiftAt(o, 101.0f), 4.0f);  // 15 rem 11
  // Frame 10 blends into frame 0: half of 10 and half of 0.
  EXPECT_NEAR(ShiftAt(o, 100.0f + 10.5f / 15.0f), 5.0f, 1e-3f);
}

TEST_F(AnimationTest, StepModesWalkTheirFrames) {
  struct Case {
    const char* what;
    int frames;
    aeAnimationDescriptor play;
    std::vector<float> shown;
  } cases[] = {
      {"mode 1 plays once and holds", 6, {1, 0, 0, 2, 3}, {2, 3, 4, 4, 4}},
      {"mode 5 loops from frame 1", 4, {5, 0, 0, 0, 4}, {0, 1, 2, 3, 1, 2, 3, 1}},
      {"mode 4 loops from frame 0", 3, {4, 0, 0, 0, 3}, {0, 1, 2, 0, 1}},
      {"mode 3 holds the first frame", 5, {3, 0, 0, 3, 1}, {3, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    geObject* o = Object(1);
    aeAnimation* a = Keep(Counting(c.frames));
    ASSERT_EQ(aeSetObjectAnimation(a, o, &c.play, 0), kGeNoError);
    std::vector<float> shown;
    for (size_t i = 0; i < c.shown.size(); ++i) shown.push_back(ShiftAt(o, 0.0f));
    EXPECT_EQ(shown, c.shown);
  }
  // Mode 6 steps back and wraps to the last frame; a frame stepped outside the animation is
  // refused rather than read.
  geObject* o = Object(1);
  aeAnimation* a = Keep(Counting(3));
  const aeAnimationDescriptor back{6, 0, 0, 0, 3};
  ASSERT_EQ(aeSetObjectAnimation(a, o, &back, 0), kGeNoError);
  EXPECT_FLOAT_EQ(ShiftAt(o, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(ShiftAt(o, 0.0f), 2.0f);
  const aeAnimationDescriptor beyond{1, 0, 0, 2, 3};
  ASSERT_EQ(aeSetObjectAnimation(a, o, &beyond, 0), kGeNoError);
  EXPECT_EQ(aeUpdateAnimation(o), kGeNoError);
  EXPECT_EQ(aeUpdateAnimation(o), kGeIndexOutOfRange);
}

TEST_F(AnimationTest, SecondaryWinsForTheMeshesItMoves) {
  geObject* o = Object(2);
  aeAnimation* walk = Keep(MakeAnimation({{Shift(0, 1), Shift(1, 1)}}));
  // An identity key: the wave leaves mesh 0 to the walk.
  aeAnimation* wave = Keep(MakeAnimation({{{0, kAeKeyQuaternion, {0, 0, 0, 1}}, Shift(1, 7)}}));
  const aeAnimationDescriptor hold{0, 0, 0, 0, 1};
  ASSERT_EQ(aeSetObjectAnimation(walk, o, &hold, 0), kGeNoError);
  ASSERT_EQ(aeSetObjectAnimation(wave, o, &hold, 1), kGeNoError);
  EXPECT_EQ(wave->nodeMask, 0x2u);
  EXPECT_FLOAT_EQ(ShiftAt(o, 0.0f, 0), 1.0f);
  EXPECT_FLOAT_EQ(ShiftAt(o, 0.0f, 1), 7.0f);
  ASSERT_EQ(aeClearSecondaryAnimation(o), kGeNoError);
  EXPECT_FLOAT_EQ(ShiftAt(o, 0.0f, 1), 1.0f);
  // Keys of different meshes at one position, or different key counts, are refused.
  aeAnimation* crossed = Keep(MakeAnimation({{Shift(1, 0), Shift(0, 0)}}));
  ASSERT_EQ(aeSetObjectAnimation(crossed, o, &hold, 1), kGeNoError);
  EXPECT_EQ(aeUpdateAnimation(o), kGeUnimplemented);
  aeAnimation* shorter = Keep(MakeAnimation({{Shift(0, 0)}}));
  ASSERT_EQ(aeSetObjectAnimation(shorter, o, &hold, 1), kGeNoError);
  EXPECT_EQ(aeUpdateAnimation(o), kGeUnimplemented);
}

TEST_F(AnimationTest, NodeMaskFoldsMeshIndicesIntoThirtyTwoBits) {
  geObject* o = Object(34);
  aeAnimation* a = Keep(MakeAnimation({{Shift(33, 1)}, {Shift(33, 2)}}));
  const aeAnimationDescriptor hold{0, 0, 0, 0, 2};
  ASSERT_EQ(aeSetObjectAnimation(a, o, &hold, 0), kGeNoError);
  EXPECT_EQ(a->nodeMask, 0x2u);
  EXPECT_EQ(a->frames[1].mask, 0x2u);
  EXPECT_EQ(a->boundCount, 34);
  EXPECT_EQ(a->meshes[33], MeshList(o)[33]);
  // Identity keys move nothing.
  aeAnimation* still = Keep(MakeAnimation({{{0, kAeKeyQuaternion, {0, 0, 0.0005f, 1}}}}));
  ASSERT_EQ(aeSetObjectAnimation(still, o, &hold, 0), kGeNoError);
  EXPECT_EQ(still->nodeMask, 0u);
}

TEST_F(AnimationTest, MatrixKeysBecomeQuaternionKeys) {
  aeAnimation* a = Keep(MakeAnimation({{
      {0, kAeKeyMatrix, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0.0005f, 0}},
      {1, kAeKeyMatrix, {0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0.002f, 0}},
  }}));
  ASSERT_EQ(aeConvertAnimationToQuaternions(a), kGeNoError);
  const aeKey& still = a->frames[0].keys[0];
  const aeKey& moving = a->frames[0].keys[1];
  EXPECT_EQ(still.type, kAeKeyQuaternion);
  EXPECT_EQ(aeKeyDataSize(still.type), 16);
  EXPECT_EQ(moving.type, kAeKeyQuaternionTranslation);
  EXPECT_EQ(aeKeyDataSize(moving.type), 28);
  // The converted key turns x into y and keeps the translation.
  geMatrix m;
  ASSERT_EQ(aeKeyToMatrix(&moving, &m), kGeNoError);
  EXPECT_NEAR(m.m[1], 1.0f, 1e-5f);
  EXPECT_NEAR(m.m[4], -1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(m.m[13], 0.002f);
  ASSERT_EQ(aeKeyToMatrix(nullptr, &m), kGeNoError);
  EXPECT_EQ(m.m[0], 1.0f);
  aeAnimation* odd = Keep(MakeAnimation({{{0, 4, {0, 0, 0}}}}));
  EXPECT_EQ(aeConvertAnimationToQuaternions(odd), kGeUnimplemented);
  EXPECT_EQ(aeKeyToMatrix(&odd->frames[0].keys[0], &m), kGeUnimplemented);
}

TEST_F(AnimationTest, ClockRefusesNegativeTime) {
  ASSERT_EQ(aeSetClock(3.0f), kGeNoError);
  EXPECT_EQ(aeSetClock(-1.0f), kGeIndexOutOfRange);
  EXPECT_EQ(aeSetClock(std::nanf("")), kGeIndexOutOfRange);
  float t = 0;
  aeGetClock(&t);
  EXPECT_EQ(t, 3.0f);
}

TEST_F(AnimationTest, BindingChecksKeysAndPeriods) {
  geObject* o = Object(2);
  aeAnimation* far = Keep(MakeAnimation({{Shift(2, 1)}}));
  const aeAnimationDescriptor hold{0, 0, 0, 0, 1};
  EXPECT_EQ(aeSetObjectAnimation(far, o, &hold, 0), kGeIndexOutOfRange);
  EXPECT_EQ(o->animation, nullptr);  // nothing was changed
  EXPECT_EQ(aeBindAnimationToObject(far, o), kGeIndexOutOfRange);
  aeAnimation* negative = Keep(MakeAnimation({{Shift(-1, 1)}}));
  EXPECT_EQ(aeBindAnimationToObject(negative, o), kGeIndexOutOfRange);
  // A clock-driven slot needs a period: two frames in the primary, one in the secondary.
  struct Case {
    int frames;
    int32_t secondary, clock, result;
  } cases[] = {{1, 0, 1, kGeSizeOutOfRange}, {2, 0, 1, kGeNoError}, {0, 1, 1, kGeSizeOutOfRange},
               {1, 1, 1, kGeNoError},        {1, 0, 0, kGeNoError}};
  for (const Case& c : cases) {
    aeAnimation* a = Keep(Counting(c.frames));
    const aeAnimationDescriptor play{4, 1, c.clock, 0, c.frames};
    EXPECT_EQ(aeSetObjectAnimation(a, o, &play, c.secondary), c.result)
        << c.frames << " frames, secondary " << c.secondary << ", clock " << c.clock;
  }
  geObject* empty = Object(1);
  EXPECT_EQ(aeUpdateAnimation(empty), kGeInternalError);
}

TEST_F(AnimationTest, InstanceMovesToAnObjectOfTheSameSize) {
  geObject* from = Object(2);
  geObject* same = Object(2);
  geObject* bigger = Object(3);
  EXPECT_EQ(aeMoveAnimationToObject(from, same), kGeObjectHasNoAnimation);
  aeAnimation* a = Keep(MakeAnimation({{Shift(1, 4)}}));
  const aeAnimationDescriptor hold{0, 0, 0, 0, 1};
  ASSERT_EQ(aeSetObjectAnimation(a, from, &hold, 0), kGeNoError);
  EXPECT_EQ(aeMoveAnimationToObject(from, bigger), kGeMeshCountMismatch);
  ASSERT_EQ(aeMoveAnimationToObject(from, same), kGeNoError);
  EXPECT_EQ(from->animation, nullptr);
  EXPECT_EQ(a->meshes[1], MeshList(same)[1]);
  EXPECT_FLOAT_EQ(ShiftAt(same, 0.0f, 1), 4.0f);
}

TEST_F(AnimationTest, WalkFixtureDrivesTheTreeFixture) {
  const std::string fixtures = std::string(KORVAN_FIXTURES_DIR) + "/engine/";
  geObject* tree = nullptr;
  ASSERT_EQ(geReadAssetFile(&tree, (fixtures + "tree.msh").c_str()), kGeNoError);
  objects_.push_back(tree);
  aeAnimation* walk = nullptr;
  ASSERT_EQ(aeReadAnimationFile((fixtures + "walk.anm").c_str(), &walk), kGeNoError);
  Keep(walk);
  ASSERT_EQ(aeConvertAnimationToQuaternions(walk), kGeNoError);
  ASSERT_EQ(aeSetClock(10.0f), kGeNoError);
  const aeAnimationDescriptor play{4, 1, 1, 0, walk->frameCount};
  ASSERT_EQ(aeSetObjectAnimation(walk, tree, &play, 0), kGeNoError);
  // Frame 0 moves nothing but key 0 is a matrix at the origin; at w = 1.5 mesh 0 is half-way
  // between frames 1 and 2 (y 1.5) and mesh 1 (A) turns about z by 45 degrees.
  ASSERT_EQ(aeSetClock(10.1f), kGeNoError);
  ASSERT_EQ(aeUpdateAnimation(tree), kGeNoError);
  std::vector<geMesh*> meshes = MeshList(tree);
  EXPECT_NEAR(meshes[0]->pose->m[13], 1.5f, 1e-3f);
  EXPECT_NEAR(meshes[1]->pose->m[0], std::cos(3.14159265f / 4), 2e-2f);
}

}  // namespace
}  // namespace engine_test

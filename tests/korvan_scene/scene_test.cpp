// The scene, its actors and their animations, on the display acquired headless over an archive of
// models written here.
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/ae_animation.h"
#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_material.h"
#include "engine/ge_mesh.h"
#include "engine/ge_object.h"
#include "engine/ge_renderer.h"
#include "korvan_scene/animation.h"
#include "korvan_scene/display.h"
#include "korvan_scene/engine_mesh_calls.h"
#include "korvan_scene/object.h"
#include "korvan_scene/scene.h"
#include "korvan_scene/terrain.h"
#include "korvan_scene/tick.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/building_world.h"
#include "korvan_shared/jitter.h"
#include "platform/files.h"
#include "platform/presenter.h"
#include "platform/message_box.h"
#include "platform/video_device.h"
#include "golden_picture.h"
#include "script_sets.h"
#include "shared_kernel/varnel.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/varnel_archive.h"
#include "tools/model_file_writer.h"

namespace {

using namespace model_file;

uint32_t scene_now_ms = 1000;
uint32_t SceneTestTick() { return scene_now_ms; }
uint64_t StillCounter() { return 0; }
void SceneIgnoreBox(const platform::MessageBoxRequest&) {}

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string ReadSceneFixture(const std::string& name) {
  std::ifstream in(std::string(KORVAN_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Twelve frames turning mesh 0 about z by 30 degrees a frame (quaternion keys).
Bytes Turn() {
  Writer w;
  std::vector<uint32_t> list;
  for (int f = 0; f < 12; ++f) {
    const float half = static_cast<float>(f) * 3.14159265f / 12.0f;
    list.push_back(w.AddFrame({w.AddKey(0, 2, {0, 0, std::sin(half), std::cos(half)})}));
  }
  w.AddFrameTable(list);
  return w.Build();
}

// A model whose root (named `root_name`) holds the meshes "weapon", "muzzle" and "head", each a
// unit quad; the muzzle sits 10 along x, the head 3 up.
Bytes Body(const std::string& root_name) {
  Writer w;
  uint32_t root = w.Reserve(kNode), weapon = w.Reserve(kNode), muzzle = w.Reserve(kNode), head = w.Reserve(kNode);
  AddQuadMesh(w, root, "", {weapon, muzzle, head}, kIdentity, w.AddName(root_name));
  AddQuadMesh(w, weapon, "", {}, Translation(1, 0, 0), w.AddName("weapon"));
  AddQuadMesh(w, muzzle, "", {}, Translation(10, 0, 0), w.AddName("muzzle"));
  AddQuadMesh(w, head, "", {}, Translation(0, 0, 3), w.AddName("head"));
  w.AddObject(root);
  return w.Build();
}

// One named quad.
Bytes Quad(const std::string& name) {
  Writer w;
  uint32_t root = w.Reserve(kNode);
  AddQuadMesh(w, root, "", {}, kIdentity, w.AddName(name));
  w.AddObject(root);
  return w.Build();
}

// A building's model: its root quad "hall" (scaled by `hall_scale`) holds the quad "paddock",
// raised by 2 and moved along x by `paddock_move`, and the quad "slab", which its own matrix
// scales by `slab_scale`. The slab's fourth corner lies at (0, `slab_far`, 0), the paddock's
// third at (`paddock_width`, 1, 0).
Bytes Hall(float slab_scale, float hall_scale = 1.0f, float slab_far = 1.0f, float paddock_move = 0.0f,
           float paddock_width = 1.0f) {
  Writer w;
  uint32_t root = w.Reserve(kNode), paddock = w.Reserve(kNode), slab = w.Reserve(kNode);
  const auto scale = [](float f) { return Matrix{f, 0, 0, 0, 0, f, 0, 0, 0, 0, f, 0, 0, 0, 0, 1}; };
  const auto quad = [&w](uint32_t node, const std::vector<Vertex>& corners, const Matrix& placement, const char* name) {
    const uint32_t v = w.AddVertices(corners);
    const uint32_t material = w.AddMaterials({Material{}});
    Polygon p;
    p.corners = {0, 1, 2, 3};
    w.SetNode(node, v, w.AddPolygons(kPolygons, {p}), material, {}, placement, kIdentity, w.AddName(name));
  };
  AddQuadMesh(w, root, "", {paddock, slab}, scale(hall_scale), w.AddName("hall"));
  quad(paddock, {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {paddock_width, 1, 0, 1, 1}, {0, 1, 0, 0, 1}},
       Translation(paddock_move, 0, 2), "paddock");
  quad(slab, {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, slab_far, 0, 0, 1}}, scale(slab_scale), "slab");
  w.AddObject(root);
  return w.Build();
}

// A weapon model: its root is the "weapon" mesh, with a child named `tag`.
Bytes Weapon(const std::string& tag) {
  Writer w;
  uint32_t root = w.Reserve(kNode), child = w.Reserve(kNode);
  AddQuadMesh(w, root, "", {child}, kIdentity, w.AddName("weapon"));
  AddQuadMesh(w, child, "", {}, kIdentity, w.AddName(tag));
  w.AddObject(root);
  return w.Build();
}

// The sky: one mesh of a 3 x 3 grid of cells, two triangles each, cell n = polygons 2n and 2n + 1.
Bytes SkyGrid() {
  std::vector<Vertex> vertices;
  for (int j = 0; j <= 3; ++j)
    for (int i = 0; i <= 3; ++i) vertices.push_back({float(i), float(j), 0, 0, 0});
  std::vector<Polygon> polygons;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = static_cast<uint32_t>(i * 4 + k);
      Polygon p, q;
      p.corners = {a, a + 4, a + 5};
      q.corners = {a + 5, a + 1, a};
      polygons.push_back(p);
      polygons.push_back(q);
    }
  return SingleMeshModel(vertices, polygons, "");
}

// An animation of `frames` frames moving mesh 0 along y by one unit a frame.
Bytes Frames(int frames) {
  Writer w;
  std::vector<uint32_t> list;
  for (int f = 0; f < frames; ++f)
    list.push_back(w.AddFrame({w.AddKey(0, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, float(f), 0})}));
  w.AddFrameTable(list);
  return w.Build();
}

// The name of an object's root mesh.
std::string RootName(geObject* object) {
  geMesh* root = nullptr;
  if (!object || geGetObjectRootMesh(object, &root) != kGeNoError || !root || !root->name) return "";
  return root->name;
}

// The tag of the weapon model in the "weapon" mesh of a level ("weapon" for the model's own).
std::string WeaponName(ACTOR& actor, int level) {
  geMesh* weapon = nullptr;
  geMesh* child = nullptr;
  if (geFindMeshByName(actor.levels[level], "weapon", &weapon, 1) != kGeNoError || !weapon) return "";
  geGetMeshFirstChild(weapon, &child);
  return child && child->name ? child->name : "weapon";
}

float MaterialAlpha(geObject* object) {
  geMesh* root = nullptr;
  geMaterial* material = nullptr;
  geGetObjectRootMesh(object, &root);
  geGetMeshMaterial(root, 0, &material);
  return material ? material->alpha : -1.0f;
}

class SceneTest : public ScriptSetsTest {
 protected:
  void SetUp() override {
    ScriptSetsTest::SetUp();
    std::ofstream(folder_.Path("varnel0.vrn"), std::ios::binary) << test_support::Archive({
        {"mesh\\body.msh", AsText(Body("body"))},
        {"mesh\\far.msh", AsText(Quad("far"))},
        {"mesh\\jitter.msh", AsText(Quad("jitter"))},
        {"mesh\\shadow_j.msh", AsText(Quad("shadow"))},
        {"mesh\\wr_laser", AsText(Weapon("laser"))},
        {"mesh\\laser.msh", AsText(Weapon("plain_laser"))},
        {"mesh\\placeholder.msh", AsText(Weapon("placeholder"))},
        {"mesh\\sky.msh", AsText(SkyGrid())},
        {"mesh\\stars.msh", AsText(Quad("stars"))},
        {"mesh\\eleven.anm", AsText(Frames(11))},
        {"mesh\\three.anm", AsText(Frames(3))},
        {"mesh\\turn.anm", AsText(Turn())},
        {"mesh\\cube.msh", ReadSceneFixture("engine/cube.msh")},
        {"mesh\\hall.msh", AsText(Hall(1.0f))},
        {"mesh\\hall_flat.msh", AsText(Hall(0.0f))},
        {"mesh\\hall_nan.msh", AsText(Hall(std::numeric_limits<float>::quiet_NaN()))},
        {"mesh\\hall_huge.msh", AsText(Hall(1e30f, 1e30f))},
        {"mesh\\hall_far.msh", AsText(Hall(2.0f, 1.0f, 3e38f))},
        {"mesh\\hall_paddock_nan.msh", AsText(Hall(1.0f, 1.0f, 1.0f, std::numeric_limits<float>::quiet_NaN()))},
        {"mesh\\hall_paddock_wide.msh", AsText(Hall(1.0f, 1.0f, 1.0f, 3e38f, 3e38f))},
        {"bmp\\checker.bmp", ReadSceneFixture("engine/checker.bmp")},
        {"T3\\tile0.bmp", ReadSceneFixture("terrain/T3/tile0.bmp")},
        {"T3\\tile1.bmp", ReadSceneFixture("terrain/T3/tile1.bmp")},
        {"forcefield.tga", ReadSceneFixture("terrain/forcefield.tga")},
    });
    archives_.LoadArchives();
    ASSERT_TRUE(archives_.IsOn());
    previous_ = varnel;
    varnel = &archives_;
    platform::set_message_box_note(&SceneIgnoreBox);
    DISPLAY::SetPerformanceCounter(&StillCounter, 1000000);
    Define("display_defaults", "{day_cycle 3.3333333}");
    Define("video_med_set", "{shadows true} {dynamic_lights true} {model_detail false} {brightness 50} "
                            "{viewable_distance 0}");
    Define("video_user_settings", "{level med} {hardware_on false} {start_in_main_device true} "
                                  "{full_screen_width 640} {full_screen_height 480} {display_device 1002}");
    scene_now_ms = 1000;
    SetSceneTickSource(&SceneTestTick);
    DISPLAY::Acquire("Korvan: scene test", "Korvan: scene test", nullptr, {0, 0, 640, 360}, false);
    ASSERT_NE(DISPLAY::GetCamera(), nullptr);
  }
  void TearDown() override {
    // The test stands for the game objects that own the actors.
    while (!scene_.Actors().empty()) delete scene_.Actors().front();
    scene_.Clear();
    scene_.ReleaseSky();
    while (DISPLAY::UseCount() > 0) DISPLAY::Release();
    SetSceneTickSource(nullptr);
    DISPLAY::SetPerformanceCounter(nullptr, 0);
    platform::set_message_box_note(nullptr);
    platform::reset_video_devices();
    varnel = previous_;
    ScriptSetsTest::TearDown();
  }
  ACTOR* NewActor(const char* model) {
    const VECTOR4D origin(0, 0, 0, 1);
    return static_cast<ACTOR*>(scene_.NewActor(model, nullptr, origin, origin));
  }

  test_support::TempWorkingFolder folder_;
  Varnel archives_{true};
  Varnel* previous_ = nullptr;
  SCENE scene_;
};

TEST_F(SceneTest, AnimsListFillsRoleSlotsLaterPairsWinAndBadPairsAreSkipped) {
  ACTOR* actor = NewActor("body.msh");
  ASSERT_NE(actor, nullptr);
  ANIMATION set(actor, 1);
  test_support::LogCapture log;
  const std::string long_name(122, 'x');
  EXPECT_TRUE(set.LoadAnims(("{move three.anm} {turnleft eleven.anm} {walk three.anm} {jump} {death three.anm} "
                             "{default " + long_name + "} {shoot missing.anm}").c_str()));
  ASSERT_EQ(set.SlotCount(), 7u);
  ASSERT_NE(set.Slot(1), nullptr);
  int32_t frames = 0;
  aeGetAnimationNumFrames(set.Slot(1), &frames);
  EXPECT_EQ(frames, 11) << "turnleft came later and shares slot 1 with move";
  EXPECT_NE(set.Slot(6), nullptr);
  for (int slot : {0, 2, 3, 4, 5}) EXPECT_EQ(set.Slot(slot), nullptr) << slot;
  EXPECT_TRUE(log.Contains("Anim name too long"));
  EXPECT_TRUE(log.Contains("Error constructing animation: mesh/missing.anm"));
  EXPECT_FALSE(set.LoadAnims("{move"));
  EXPECT_FALSE(set.LoadAnims(nullptr));
  EXPECT_EQ(ANIMATION::RoleSlot("STOP"), 2);
  EXPECT_EQ(ANIMATION::RoleSlot("walk"), -1);
}

// The model comes with the server's data and need not have every role: a death asked of a model
// whose roles end before it (or of one with no roles at all, the generic model's empty set) is
// skipped, said once per set in a plain line, and what plays goes on; no assertion is logged.
TEST_F(SceneTest, ARoleTheModelLacksIsSkippedAndSaidOnce) {
  ACTOR* actor = NewActor("body.msh");
  ASSERT_NE(actor, nullptr);
  struct Case {
    const char* name;
    const char* anims;
  };
  for (const Case& c : {Case{"no death", "{turnleft eleven.anm}"}, Case{"no roles", ""}}) {
    SCOPED_TRACE(c.name);
    ANIMATION set(actor, 1);
    EXPECT_TRUE(set.LoadAnims(c.anims));
    const bool playing = set.SlotCount() > 1 && set.Play(ANIMATION::kTurnLeft, 4, -1);
    test_support::LogCapture log;
    for (int frame = 0; frame < 3; ++frame) {
      EXPECT_FALSE(set.Play(ANIMATION::kDeath, 1, -1));
      EXPECT_FALSE(set.Queue(ANIMATION::kDeath, 1));
    }
    EXPECT_EQ(set.IsRunning(), playing);
    if (playing) {
      EXPECT_EQ(set.Index(), ANIMATION::kTurnLeft);
      EXPECT_EQ(set.Mode(), 4);
    }
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("ANIMATION: the model has no animation for slot 6; it is skipped"), std::string::npos)
        << log.Lines()[0];
    EXPECT_FALSE(log.Contains("ASSERT FAILED"));
  }
  delete actor;
}

TEST_F(SceneTest, PlayOnceEndsAt566msAndPhaseRetargetsTheEnd) {
  ACTOR* actor = NewActor("body.msh");
  ASSERT_NE(actor, nullptr);
  ANIMATION set(actor, 1);
  ASSERT_TRUE(set.LoadAnims("{turnleft eleven.anm}"));
  // 11 frames at 15 a second: (10 / 15) x 1000 - 100 = 566.67 ms.
  struct Case {
    uint32_t after;
    bool answer;
  };
  ASSERT_TRUE(set.Play(1, 1, -1));
  EXPECT_EQ(set.Request().frameCount, 11);
  for (const Case& c : {Case{0, true}, Case{566, true}, Case{567, false}, Case{600, true}, Case{2000, true}}) {
    scene_now_ms = 1000 + c.after;
    EXPECT_EQ(set.Update(-1), c.answer) << c.after << " ms";
  }
  EXPECT_FALSE(set.IsRunning());

  // Phase 0.5: ends once the tick reaches floor(283.33 + start).
  scene_now_ms = 5000;
  ASSERT_TRUE(set.Play(1, 1, -1));
  EXPECT_FALSE(set.SetPhase(1.5f));
  EXPECT_FALSE(set.SetPhase(-0.1f));
  EXPECT_FALSE(set.SetPhase(std::nanf("")));
  EXPECT_EQ(set.Mode(), 1);
  EXPECT_TRUE(set.SetPhase(0.5f));
  EXPECT_EQ(set.Mode(), 3);
  scene_now_ms = 5282;
  EXPECT_TRUE(set.Update(-1));
  scene_now_ms = 5283;
  EXPECT_FALSE(set.Update(-1));

  // Mode 0 never steps.
  ASSERT_TRUE(set.Play(1, 0, -1));
  EXPECT_FALSE(set.Update(-1));
  EXPECT_FALSE(set.Update(-1));
}

// Past 2^31 milliseconds and across the wrap of the tick count, a play-once animation still ends
// after its 566 ms and an actor still expires after its time.
TEST_F(SceneTest, AnimationsAndExpiriesHoldAcrossTheTicksSignAndWrap) {
  scene_.SetTerrain(new TERRAIN);
  for (uint32_t start : {0x7FFFFF00u, 0xFFFFFE00u, 0xFFFFFFFFu}) {
    ACTOR* actor = NewActor("body.msh");
    ASSERT_NE(actor, nullptr);
    {
      ANIMATION set(actor, 1);
      ASSERT_TRUE(set.LoadAnims("{turnleft eleven.anm}"));
      scene_now_ms = start;
      ASSERT_TRUE(set.Play(1, 1, -1));
      scene_now_ms = start + 566;
      EXPECT_TRUE(set.Update(-1)) << start;
      scene_now_ms = start + 567;
      EXPECT_FALSE(set.Update(-1)) << start;
    }

    scene_now_ms = start;
    actor->SetExpiry(2.5f);
    scene_now_ms = start + 2500;
    EXPECT_EQ(scene_.Render(), 0);
    EXPECT_EQ(scene_.ActorCount(), 1u) << start;
    scene_now_ms = start + 2501;
    EXPECT_EQ(scene_.Render(), 0);
    EXPECT_EQ(scene_.ActorCount(), 0u) << start;
  }
}

// A stopped actor's animation holds its pose while the clock runs on, through its update and its
// drawing alike; started again, the pose moves on.
TEST_F(SceneTest, AStoppedActorHoldsItsPoseUntilItIsStartedAgain) {
  ASSERT_EQ(tcl::Eval(interp_, "kv_add_prototype 902 {{static_model body.msh} {anims {{default turn.anm}}}}"), TCL_OK)
      << tcl::GetResult(interp_);
  KV_JITTER object;
  object._Model = 902;
  object.BindPrototype();
  const VECTOR4D origin(0, 0, 0, 1);
  auto* actor = static_cast<ACTOR*>(scene_.NewActor("body.msh", &object, origin, origin));
  ASSERT_NE(actor, nullptr);
  ASSERT_NE(actor->Animation(), nullptr);
  auto pose = [actor] {
    geMesh* root = nullptr;
    geMatrix* matrix = nullptr;
    geGetObjectRootMesh(actor->LevelObject(0), &root);
    geGetMeshPoseMatrix(root, &matrix);
    return matrix ? std::vector<float>(matrix->m, matrix->m + 16) : std::vector<float>{};
  };
  // One frame at the tick: the update steps the animation, and so does the drawing.
  auto frame = [actor](uint32_t ms) {
    scene_now_ms = ms;
    aeSetClock(static_cast<float>(ms) * 0.001f);
    actor->Update();
    DISPLAY::RenderActor(actor);
  };
  aeSetClock(1.0f);
  ASSERT_TRUE(actor->PlayAnimation(ANIMATION::kDefault, 4));
  frame(1100);
  const std::vector<float> early = pose();
  ASSERT_EQ(early.size(), 16u);
  frame(1300);
  const std::vector<float> running = pose();
  EXPECT_NE(running, early) << "the animation turns the model";

  actor->SetAnimationRunning(false);
  for (uint32_t ms : {1400u, 1600u, 2300u}) {
    frame(ms);
    EXPECT_EQ(pose(), running) << "stopped, still at " << ms << " ms";
  }
  actor->SetAnimationRunning(true);
  frame(2500);
  EXPECT_NE(pose(), running) << "started again, the model turns on";
  delete actor;
}

// The game asks an actor whose model has no animations to play one every frame: a plain line
// says so once per actor, not once per frame.
TEST_F(SceneTest, AnActorWithoutAnimationsSaysSoOnce) {
  ACTOR* first = NewActor("body.msh");
  ACTOR* second = NewActor("body.msh");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  test_support::LogCapture log;
  for (int frame = 0; frame < 30; ++frame) {
    for (ACTOR* actor : {first, second}) {
      EXPECT_FALSE(actor->PlayAnimation(ANIMATION::kDefault, 4));
      EXPECT_FALSE(actor->QueueAnimation(ANIMATION::kDefault, 4));
      EXPECT_FALSE(actor->SetAnimationPhase(0.5f));
    }
  }
  size_t told = 0;
  for (const std::string& line : log.Lines())
    if (line.find("ANIMATION: the model has no animations; they are skipped") != std::string::npos) ++told;
  EXPECT_EQ(told, 2u) << "once for each actor";
  EXPECT_FALSE(log.Contains("ASSERT FAILED"));
}

TEST_F(SceneTest, LevelOfDetailFollowsTheSquaredDistanceAndMedLodMin) {
  // Thresholds 1000, 3000 and none: the same levels whether med_lod_min (a process-wide setting
  // once defined) starts the search at level 0 or 1.
  ACTOR* actor = NewActor("{body.msh 10} {far.msh 30} body.msh");
  ASSERT_NE(actor, nullptr);
  EXPECT_DOUBLE_EQ(actor->thresholds[1], 3000.0);
  EXPECT_DOUBLE_EQ(actor->thresholds[2], ACTOR::kNoLimit);
  struct Case {
    float d2;
    int32_t level;
  };
  for (const Case& c : {Case{2999.0f * 2999.0f, 1}, Case{3000.0f * 3000.0f, 1}, Case{3001.0f * 3001.0f, 2}}) {
    actor->SelectLod(c.d2);
    EXPECT_EQ(actor->requested_level, c.level) << c.d2;
  }
  // The switch happens in the update: the coarser model is drawn from then on.
  actor->SelectLod(2000.0f * 2000.0f);
  actor->Update();
  EXPECT_EQ(actor->applied_level, 1);
  EXPECT_EQ(RootName(actor->GetRootMesh()), "far");

  // med_lod_min: the finest level only in input modes 1 and 5; a single level is always level 0.
  Define("display_defaults", "{day_cycle 3.3333333} {med_lod_min true}");
  DISPLAY::ReadDisplaySettings();
  ASSERT_TRUE(DISPLAY::GetSettings().med_lod_min);
  ACTOR* two = NewActor("{body.msh 30} far.msh");
  two->SelectLod(0.0f);
  EXPECT_EQ(two->requested_level, 1);
  static int32_t mode = 5;
  ACTOR::SetInputModeSource([] { return mode; });
  two->SelectLod(1.0e12f);
  EXPECT_EQ(two->requested_level, 0);
  ACTOR::SetInputModeSource(nullptr);
  ACTOR* single = NewActor("body.msh");
  single->SelectLod(1.0e12f);
  EXPECT_EQ(single->requested_level, 0);
}

TEST_F(SceneTest, ModelListStopsAtFourLevelsOrABadElement) {
  ACTOR* five = NewActor("body.msh far.msh body.msh far.msh body.msh");
  ASSERT_NE(five, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_NE(five->levels[i], nullptr) << i;
  EXPECT_EQ(five->levels[4], nullptr);
  ACTOR* cut = NewActor("body.msh {far.msh 3 extra} body.msh");
  ASSERT_NE(cut, nullptr);
  EXPECT_NE(cut->levels[0], nullptr);
  EXPECT_EQ(cut->levels[1], nullptr);
  EXPECT_EQ(NewActor("missing.msh"), nullptr);
  EXPECT_EQ(NewActor("{body.msh"), nullptr);
  // Names that leave the asset folders are refused.
  test_support::LogCapture log;
  EXPECT_EQ(NewActor("../body.msh"), nullptr);
  EXPECT_EQ(NewActor("/etc/body.msh"), nullptr);
  EXPECT_EQ(NewActor("C:body.msh"), nullptr);
  EXPECT_TRUE(log.Contains("Refused asset name"));
  EXPECT_TRUE(KV_ConfinedAssetName("sub/body..msh"));
  EXPECT_FALSE(KV_ConfinedAssetName("sub\\..\\..\\x.msh"));
  EXPECT_EQ(scene_.ActorCount(), 2u);
  delete five;
  delete cut;
  EXPECT_EQ(scene_.ActorCount(), 0u);
}

// A building's model loses its paddock and its parts merge into one mesh. With a part of no area
// (scaled to nothing, to NaN, or by scales whose product overflows a float), or one whose fourth
// corner its placement takes beyond a float's range, the merge fails: the building is drawn from its
// parts as they are, each holding its own polygons, and the failure is logged. A paddock beyond
// that range goes before the merge, which then succeeds.
TEST_F(SceneTest, ABuildingWhosePartsCannotMergeIsDrawnFromThemAsTheyAre) {
  OBJECT_FACTORY factory;
  factory.Register(OBJECT_TYPE_BUILDING, [] { return static_cast<KV_OBJECT_BASE*>(new KV_JITTER); });
  KV_REFERENCE building(factory.Create(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 1), nullptr));
  auto* object = static_cast<KV_JITTER*>(building.Get());
  const VECTOR4D origin(0, 0, 0, 1);
  struct Case {
    const char* model;
    std::vector<std::string> parts;
  } cases[] = {{"hall.msh", {""}},
               {"hall_flat.msh", {"hall", "slab"}},
               {"hall_nan.msh", {"hall", "slab"}},
               {"hall_huge.msh", {"hall", "slab"}},
               {"hall_far.msh", {"hall", "slab"}},
               {"hall_paddock_nan.msh", {""}},
               {"hall_paddock_wide.msh", {""}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    test_support::LogCapture log;
    auto* actor = static_cast<ACTOR*>(scene_.NewActor(c.model, object, origin, origin));
    ASSERT_NE(actor, nullptr);
    geObject* level = actor->LevelObject(0);
    ASSERT_NE(level, nullptr);
    std::vector<geMesh*> meshes(static_cast<size_t>(level->meshCount));
    ASSERT_EQ(geGetObjectMeshList(level, meshes.data()), kGeNoError);
    std::vector<std::string> names;
    for (geMesh* mesh : meshes) {
      names.push_back(mesh->name ? mesh->name : "");
      for (int32_t p = 0; p < mesh->polygonCount; ++p) {
        ASSERT_NE(mesh->polygons[p], nullptr) << names.back() << " polygon " << p;
        EXPECT_EQ(mesh->polygons[p]->mesh, mesh);
      }
    }
    EXPECT_EQ(names, c.parts);
    EXPECT_EQ(log.Contains("could not be merged"), c.parts.size() > 1);
    for (uint32_t ms : {1100u, 1200u}) {
      scene_now_ms = ms;
      actor->Update();
      DISPLAY::RenderActor(actor);
    }
    delete actor;
  }
}

// A built building whose collision file holds its footprint alone takes its boxes from its model's
// parts, as the shipped buildings do, each part's box in the frame of the model's root: the hall
// (0, 0, 0) to (1, 1, 0), the paddock (kind 1) and the slab (0, 0, 0) to (1, 1, 0), or to 1e30
// along x and y when scaled so, in that order. A part that its placement takes beyond a float's
// range (the slab scaled to NaN, or its fourth corner from 3e38 by 2; the paddock moved by NaN, or
// its corner at 3e38 moved by 3e38) gives no box: every box, the paddock's centres and the
// building's height and radius stay finite, and without its paddock the building has none.
TEST_F(SceneTest, APartOfABuildingsModelBeyondAFloatsRangeGivesNoCollisionBox) {
  constexpr uint16_t kHallModel = 24611;
  PROTOTYPE* hall = building_test::BuildingPrototype(kHallModel, "wall", 2, 100);
  building_test::SetGeometry(hall, building_test::BuildingGeometry(-10, 0, {}));
  InstallEngineMeshCalls();
  struct Case {
    const char* model;
    std::vector<int32_t> kinds;
    float slab_size;  // 0: no slab
  } cases[] = {{"hall.msh", {0, 1, 0}, 1},          {"hall_nan.msh", {0, 1}, 0},
               {"hall_huge.msh", {0, 1, 0}, 1e30f}, {"hall_far.msh", {0, 1}, 0},
               {"hall_paddock_nan.msh", {0, 0}, 1}, {"hall_paddock_wide.msh", {0, 0}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    hall->Set("static_model", c.model);
    building_test::BuildingWorld world;
    KV_REFERENCE holder;
    KV_BUILDING* building = world.Place(1, kHallModel, 0.0, 0.0, 0, 0.0f, &holder);
    ASSERT_NE(building, nullptr);
    std::vector<const COLLISION_BOX*> boxes;
    for (const COLLISION_BOX* box = building->body.boxes; box; box = box->nextInBody) boxes.insert(boxes.begin(), box);
    std::vector<int32_t> kinds;
    for (const COLLISION_BOX* box : boxes) {
      kinds.push_back(box->kind);
      for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(box->min[i]) && std::isfinite(box->max[i])) << "box " << kinds.size() - 1;
    }
    ASSERT_EQ(kinds, c.kinds);
    EXPECT_EQ(std::vector<float>(boxes[0]->max, boxes[0]->max + 3), (std::vector<float>{1, 1, 0})) << "the hall";
    if (c.slab_size != 0)
      EXPECT_EQ(std::vector<float>(boxes.back()->max, boxes.back()->max + 3),
                (std::vector<float>{c.slab_size, c.slab_size, 0}))
          << "the slab";
    EXPECT_EQ(building->_paddock_kind, c.kinds[1] == 1 ? 1u : 0u);
    for (const VECTOR4D& centre : building->_paddock_centres)
      EXPECT_TRUE(std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(centre.z));
    EXPECT_TRUE(std::isfinite(building->GetHeight()));
    EXPECT_TRUE(std::isfinite(building->GetRadius()));
  }
  RemoveEngineMeshCalls();
}

TEST_F(SceneTest, JitterShadowOpacityFollowsTheHeightAboveGround) {
  ACTOR* actor = NewActor("jitter.msh");
  ASSERT_NE(actor, nullptr);
  ASSERT_NE(actor->shadow, nullptr);
  EXPECT_EQ(actor->shadow_only, 1);
  ASSERT_NE(actor->Animation(), nullptr) << "the jitter model gets an empty animation set";
  EXPECT_EQ(actor->Animation()->SlotCount(), 0u);
  struct Case {
    double height;
    float alpha;
  };
  for (const Case& c : {Case{225.0, 0.55f}, Case{40.0, 1.0f}, Case{500.0, 0.1f}}) {
    actor->position = VECTOR4D(0, 0, c.height, 1);
    actor->Update();
    EXPECT_NEAR(MaterialAlpha(actor->shadow), c.alpha, 1e-5f) << c.height;
    geMatrix* m = nullptr;
    geGetObjectMatrix(actor->shadow, &m);
    EXPECT_FLOAT_EQ(m->m[14], 5.0f) << "5 above the ground";
  }
  // A building keeps its shadow's opacity.
  actor->objectType = 2;
  actor->position = VECTOR4D(0, 0, 40.0, 1);
  actor->Update();
  EXPECT_NEAR(MaterialAlpha(actor->shadow), 0.1f, 1e-5f);
}

TEST_F(SceneTest, WeaponModelsSwapIntoEveryLevel) {
  ACTOR* actor = NewActor("body.msh body.msh body.msh body.msh");
  ASSERT_NE(actor, nullptr);
  EXPECT_EQ(WeaponName(*actor, 0), "weapon");
  EXPECT_TRUE(actor->SetWeaponModel("*laser"));
  EXPECT_EQ(WeaponName(*actor, 0), "laser");
  for (int level = 1; level < 4; ++level) EXPECT_EQ(WeaponName(*actor, level), "placeholder") << level;
  EXPECT_TRUE(actor->SetWeaponModel("{laser.msh} laser.msh"));
  EXPECT_EQ(WeaponName(*actor, 0), "plain_laser");
  EXPECT_EQ(WeaponName(*actor, 1), "plain_laser");
  EXPECT_EQ(WeaponName(*actor, 2), "placeholder");
  // Refused: the empty text and a text of 255 characters or more; nothing changes.
  test_support::LogCapture log;
  EXPECT_FALSE(actor->SetWeaponModel(""));
  EXPECT_FALSE(actor->SetWeaponModel(std::string(255, 'a').c_str()));
  EXPECT_TRUE(log.Contains("String too long"));
  EXPECT_EQ(WeaponName(*actor, 0), "plain_laser");
  // Muzzle and head from the finest level.
  VECTOR4D muzzle;
  ASSERT_TRUE(actor->GetMuzzlePosition(muzzle));
  EXPECT_DOUBLE_EQ(muzzle.x, 10.0);
  EXPECT_DOUBLE_EQ(muzzle.w, 0.0);
  ASSERT_NE(actor->GetHeadMatrix(), nullptr);
  EXPECT_FLOAT_EQ(actor->GetHeadMatrix()->m[14], 3.0f);
}

TEST_F(SceneTest, AFailedReloadLeavesNoMatrixIntoADestroyedModel) {
  ACTOR* actor = NewActor("body.msh");
  ASSERT_NE(actor, nullptr);
  EXPECT_NE(actor->CurrentMatrix(), nullptr);
  EXPECT_FALSE(actor->Load("missing.msh", nullptr));
  EXPECT_EQ(actor->CurrentMatrix(), nullptr);
  actor->position = VECTOR4D(5, 5, 5, 1);
  actor->Update();  // must not write through the old matrix (AddressSanitizer watches)
  EXPECT_TRUE(actor->Load("body.msh", nullptr));
  geMatrix* m = nullptr;
  geGetObjectMatrix(actor->levels[0], &m);
  EXPECT_FLOAT_EQ(m->m[12], 5.0f);
}

TEST_F(SceneTest, PositionOnlyChangesKeepTheRotation) {
  ACTOR* actor = NewActor("body.msh");
  ASSERT_NE(actor, nullptr);
  actor->angles = VECTOR4D(0, 0, M_PI / 2, 1);  // angle 2
  actor->Update();
  geMatrix* m = nullptr;
  geGetObjectMatrix(actor->levels[0], &m);
  // angle 2 = pi/2: c2 = 0, s2 = -1: m6 = 1, m5 = 0.
  EXPECT_NEAR(m->m[6], 1.0f, 1e-6f);
  EXPECT_NEAR(m->m[5], 0.0f, 1e-6f);
  const geMatrix before = *m;
  actor->position = VECTOR4D(7, 8, 9, 1);
  actor->Update();
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(m->m[i], before.m[i]) << i;
  EXPECT_FLOAT_EQ(m->m[12], 7.0f);
  EXPECT_FLOAT_EQ(m->m[14], 9.0f) << "minus the box's minimum z, 0";
}

TEST_F(SceneTest, ExpiredActorsAreDeletedInTheFirstFrameAfter2500ms) {
  scene_.SetTerrain(new TERRAIN);  // not loaded: the scene draws its (empty) ground
  ACTOR* actor = NewActor("body.msh");
  ASSERT_NE(actor, nullptr);
  actor->SetExpiry(2.5f);
  scene_now_ms = 3500;
  EXPECT_EQ(scene_.Render(), 0);
  EXPECT_EQ(scene_.ActorCount(), 1u);
  scene_now_ms = 3501;
  EXPECT_EQ(scene_.Render(), 0);
  EXPECT_EQ(scene_.ActorCount(), 0u);
}

// The expiry comes from the prototype's text (fx_boom_hang_around): a time beyond 2^30 ms either
// way is held to it (a time in the past expires in the next frame), and one that is not a number
// is no time.
TEST_F(SceneTest, ExpiriesBeyondTwelveDaysAreHeldAndNoNumberIsNoTime) {
  scene_.SetTerrain(new TERRAIN);
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float seconds;
    int64_t last;  // the last tick after the start at which the actor is still there; -1 none
  };
  const Case cases[] = {{1e30f, 1 << 30}, {inf, 1 << 30}, {-1e30f, -1}, {-inf, -1}, {std::nanf(""), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    scene_now_ms = 1000;
    ACTOR* actor = NewActor("body.msh");
    ASSERT_NE(actor, nullptr);
    actor->SetExpiry(c.seconds);
    if (c.last >= 0) {
      scene_now_ms = 1000 + static_cast<uint32_t>(c.last);
      EXPECT_EQ(scene_.Render(), 0);
      EXPECT_EQ(scene_.ActorCount(), 1u);
    }
    scene_now_ms = 1000 + static_cast<uint32_t>(c.last + 1);
    EXPECT_EQ(scene_.Render(), 0);
    EXPECT_EQ(scene_.ActorCount(), 0u);
  }
}

TEST_F(SceneTest, WithoutTerrainRenderDrawsNothing) {
  NewActor("body.msh")->SetExpiry(0.001f);
  scene_now_ms = 5000;
  EXPECT_EQ(scene_.Render(), 0);
  EXPECT_EQ(scene_.ActorCount(), 1u) << "nothing was updated";
}

// An effect of a test type that remembers its template.
class NamedFx : public CFx {
 public:
  explicit NamedFx(const char* template_name) : name(template_name) {}
  std::string name;
};

CFx* MakeNamedFx(FX_MANAGER* manager, const char* name, PROPERTY_SET*, const float*, CFx*) {
  auto* effect = new NamedFx(name);
  manager->AddFx(name, effect);
  return effect;
}

std::string FxName(CFx* effect) { return effect ? static_cast<NamedFx*>(effect)->name : "none"; }

TEST_F(SceneTest, CreateFxPrefersTheSVariantWhileAlphaIsOff) {
  const auto sprites = FX_TYPE_TABLE[3].create;
  FX_TYPE_TABLE[3].create = &MakeNamedFx;
  Define("scene_fx_x", "{type animated_sprite}");
  Define("s_scene_fx_x", "{type Animated_Sprite}");
  Define("scene_fx_y", "{type animated_sprite}");
  Define("scene_fx_far", "{type animated_sprite} {detail_level 101}");
  Define("scene_fx_odd", "{type walking}");
  ASSERT_FALSE(DISPLAY::GetSettings().use_alpha);
  EXPECT_EQ(FxName(scene_.CreateFx("scene_fx_x", 1, 2, 3, nullptr)), "s_scene_fx_x");
  EXPECT_EQ(FxName(scene_.CreateFx("scene_fx_y", 1, 2, 3, nullptr)), "scene_fx_y");
  EXPECT_EQ(scene_.CreateFx("scene_fx_far", 1, 2, 3, nullptr), nullptr);
  EXPECT_EQ(scene_.CreateFx("scene_fx_odd", 1, 2, 3, nullptr), nullptr);
  EXPECT_EQ(scene_.CreateFx("scene_fx_none", 1, 2, 3, nullptr), nullptr);
  // Direct3D switches alpha on: the plain template.
  DISPLAY::SetHardwareRasterizer(true);
  ASSERT_TRUE(DISPLAY::GetSettings().use_alpha);
  CFx* plain = scene_.CreateFx("scene_fx_x", 1, 2, 3, nullptr);
  EXPECT_EQ(FxName(plain), "scene_fx_x");
  float at[3];
  plain->GetPosition(at);
  EXPECT_FLOAT_EQ(at[2], 3.0f);
  DISPLAY::SetHardwareRasterizer(false);
  // A name that leaves no room for the prefix is asked for as it is.
  test_support::LogCapture log;
  EXPECT_EQ(scene_.CreateFx(std::string(125, 'x').c_str(), 0, 0, 0, nullptr), nullptr);
  EXPECT_TRUE(log.Contains("Fx type name is too long for buffer"));
  // The hit effect and the owner's effects.
  Define("hit_effect_fx", "{type animated_sprite}");
  CFx* hit = scene_.HitEffect();
  EXPECT_EQ(FxName(hit), "hit_effect_fx");
  CFx* second = scene_.HitEffect();
  EXPECT_EQ(second, scene_.CurrentHitEffect());
  EXPECT_TRUE(hit->IsKilled()) << "the previous hit effect is killed";
  ACTOR* owner = NewActor("body.msh");
  CFx* owned = scene_.CreateFx("scene_fx_y", 0, 0, 0, owner);
  scene_.KillFxOfOwner(owner);
  EXPECT_TRUE(owned->IsKilled());
  EXPECT_EQ(scene_.Effects().CreatedCount(), 6);
  scene_.Effects().Purge();
  EXPECT_EQ(scene_.CurrentHitEffect(), nullptr) << "the scene hears of every effect that goes";
  FX_TYPE_TABLE[3].create = sprites;
}

// An actor that goes takes every effect it owns with it, not only the one attached to it: an
// effect left with its owner gone would reach the freed actor when it is next killed or purged.
TEST_F(SceneTest, AnActorThatGoesKillsEveryEffectItOwns) {
  const auto sprites = FX_TYPE_TABLE[3].create;
  FX_TYPE_TABLE[3].create = &MakeNamedFx;
  Define("scene_fx_owned", "{type animated_sprite}");
  ACTOR* owner = NewActor("body.msh");
  ASSERT_NE(owner, nullptr);
  CFx* owned = scene_.CreateFx("scene_fx_owned", 0, 0, 0, owner);
  ASSERT_NE(owned, nullptr);
  ASSERT_EQ(owner->attachedEffect, nullptr) << "the effect is owned, not attached";
  delete owner;
  EXPECT_TRUE(owned->IsKilled());
  owned->Kill();
  scene_.Effects().Purge();
  // The same when the scene was cleared first (leaving a region): the actor, deleted later
  // without its scene, leaves no effect with a dangling owner.
  ACTOR* left = NewActor("body.msh");
  CFx* trail = scene_.CreateFx("scene_fx_owned", 0, 0, 0, left);
  ASSERT_NE(trail, nullptr);
  scene_.Clear();
  EXPECT_TRUE(trail->IsKilled());
  delete left;
  scene_.Effects().Purge();
  // An emitter (a building's sparks) killed with its actor lets its emitted effects live out
  // their time, but forgets the actor: purged later, it does not reach the freed actor.
  Define("scene_fx_sparks", "{type new_emitter} {emit_fx scene_fx_owned} {num_emissions 1} {emission_frequency 1}");
  ACTOR* building = NewActor("body.msh");
  CFx* sparks = scene_.CreateFx("scene_fx_sparks", 0, 0, 0, building);
  ASSERT_NE(sparks, nullptr);
  delete building;
  EXPECT_TRUE(sparks->IsKilled());
  scene_.Effects().Purge();
  FX_TYPE_TABLE[3].create = sprites;
}

TEST_F(SceneTest, TrackingRecordsFollowTheirMeshesAndForgetTheirOwners) {
  ACTOR* actor = NewActor("body.msh");
  ASSERT_NE(actor, nullptr);
  test_support::LogCapture log;
  scene_.AddTrackingRecord(std::string(64, 'n').c_str(), actor, "muzzle", 0.0f);
  EXPECT_TRUE(log.Contains("Muzzle flash fx name ("));
  scene_.AddTrackingRecord("flash", actor, "a_mesh_name_too_long", 0.0f);
  EXPECT_TRUE(log.Contains("Tracking mesh name (flash) too long"));
  EXPECT_TRUE(scene_.TrackingRecords().empty()) << "over-long names make no record";
  scene_.AddTrackingRecord("flash", actor, "muzzle", 2.0f);
  scene_.AddTrackingRecord("flash", actor, "nothing", 0.0f);
  ASSERT_EQ(scene_.TrackingRecords().size(), 2u);
  // Without effects the records find no effect and go in the first frame.
  scene_.UpdateTracking();
  EXPECT_TRUE(scene_.TrackingRecords().empty());
  scene_.AddTrackingRecord("flash", actor, "muzzle", 0.0f);
  scene_.ForgetActor(actor);
  EXPECT_EQ(scene_.TrackingRecords().front().owner, nullptr);
  scene_.UpdateTracking();
  EXPECT_TRUE(scene_.TrackingRecords().empty());
}

// Records of two actors, each record with its own effect: an actor that goes leaves the other
// actor's records with their owner, effects that go take their records, and the effect of a record
// already gone reaches nothing when it goes later.
TEST_F(SceneTest, ATrackingRecordGoesWithItsEffectAndAnActorForgetsOnlyItsOwnRecords) {
  const auto sprites = FX_TYPE_TABLE[3].create;
  FX_TYPE_TABLE[3].create = &MakeNamedFx;
  Define("scene_fx_flash", "{type animated_sprite}");
  ACTOR* first = NewActor("body.msh");
  ACTOR* second = NewActor("body.msh");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  auto owners = [&] {
    std::vector<ACTOR*> found;
    for (const TRACKING_RECORD& record : scene_.TrackingRecords()) found.push_back(record.owner);
    return found;
  };
  scene_.AddTrackingRecord("scene_fx_flash", first, "muzzle", 0.0f);
  scene_.AddTrackingRecord("scene_fx_flash", second, "muzzle", 0.0f);
  scene_.AddTrackingRecord("scene_fx_flash", second, "muzzle", 0.0f);
  scene_.UpdateTracking();
  ASSERT_EQ(scene_.TrackingRecords().size(), 3u);
  for (const TRACKING_RECORD& record : scene_.TrackingRecords()) ASSERT_NE(record.effect, nullptr);
  delete first;
  EXPECT_EQ(owners(), (std::vector<ACTOR*>{nullptr, second, second})) << "the first actor's record alone";
  // Every effect goes: every record goes with its own.
  scene_.Effects().Purge();
  EXPECT_TRUE(scene_.TrackingRecords().empty());
  // A record that goes with its actor in a frame, its effect destroyed later.
  scene_.AddTrackingRecord("scene_fx_flash", second, "muzzle", 0.0f);
  scene_.UpdateTracking();
  ASSERT_EQ(scene_.TrackingRecords().size(), 1u);
  ASSERT_NE(scene_.TrackingRecords().front().effect, nullptr);
  delete second;
  EXPECT_EQ(owners(), (std::vector<ACTOR*>{nullptr}));
  scene_.UpdateTracking();
  EXPECT_TRUE(scene_.TrackingRecords().empty());
  scene_.Effects().Purge();
  EXPECT_TRUE(scene_.TrackingRecords().empty());
  FX_TYPE_TABLE[3].create = sprites;
}

TEST_F(SceneTest, SkyScrollsOneTileEvery75Seconds) {
  ASSERT_TRUE(scene_.LoadSky());
  geMatrix* m = nullptr;
  geGetObjectMatrix(scene_.Sky(), &m);
  EXPECT_FLOAT_EQ(m->m[14], 20000.0f);
  geGetObjectMatrix(scene_.Stars(), &m);
  EXPECT_FLOAT_EQ(m->m[14], 20750.0f);
  scene_now_ms = 75000 * 3 + 18750;  // a quarter into the period
  scene_.ScrollSky();
  EXPECT_FLOAT_EQ(scene_.SkyScroll(), 0.25f);
  geMesh* root = nullptr;
  geGetObjectRootMesh(scene_.Sky(), &root);
  // Cell n = 3i + k = 5 (i 1, k 2): polygons 10 and 11.
  gePolygon* p = nullptr;
  ASSERT_EQ(geGetMeshPolygon(root, 10, &p), kGeNoError);
  const float first[3][2] = {{2, 1.25f}, {2, 2.25f}, {3, 2.25f}};
  for (int c = 0; c < 3; ++c) {
    ASSERT_NE(p->cornerUVs[c], nullptr);
    EXPECT_FLOAT_EQ(p->cornerUVs[c]->u, first[c][0]) << c;
    EXPECT_FLOAT_EQ(p->cornerUVs[c]->v, first[c][1]) << c;
  }
  ASSERT_EQ(geGetMeshPolygon(root, 11, &p), kGeNoError);
  const float second[3][2] = {{3, 2.25f}, {3, 1.25f}, {2, 1.25f}};
  for (int c = 0; c < 3; ++c) {
    EXPECT_FLOAT_EQ(p->cornerUVs[c]->u, second[c][0]) << c;
    EXPECT_FLOAT_EQ(p->cornerUVs[c]->v, second[c][1]) << c;
  }
  scene_.SetSkyLevel(0.25f);
  geMesh* stars = nullptr;
  geGetObjectRootMesh(scene_.Stars(), &stars);
  geMaterial* material = nullptr;
  geGetMeshMaterial(stars, 0, &material);
  EXPECT_FLOAT_EQ(material->alpha, 0.75f);
}

// A software back end that draws nothing and notes the calls the scene's frame makes.
class TraceBackEnd : public geRendererBackEnd {
 public:
  TraceBackEnd() : geRendererBackEnd(kGeSoftwareRenderer) {}
  int32_t BeginFrame(const geDisplayFrame* frame) override {
    calls.push_back("begin");
    return geRendererBackEnd::BeginFrame(frame);
  }
  int32_t Clear(const geDisplayRect* rect, int32_t first, int32_t second) override {
    calls.push_back("clear");
    return geRendererBackEnd::Clear(rect, first, second);
  }
  int32_t EndFrame() override {
    calls.push_back("end");
    return 0;
  }
  int32_t SetRenderingContext(uint32_t flags, geRenderingContext* context) override {
    char text[32];
    std::snprintf(text, sizeof(text), "context %#x", flags);
    calls.push_back(text);
    return geRendererBackEnd::SetRenderingContext(flags, context);
  }
  int32_t RenderObject(geObject* object) override {
    calls.push_back("object " + RootName(object));
    return 0;
  }
  int32_t AddObject(geObject*, int32_t) override { return 0; }
  int32_t RemoveObject(geObject*) override { return 0; }
  int32_t AddMaterial(geMaterial*, int32_t) override { return 0; }
  int32_t RemoveMaterial(geMaterial*) override { return 0; }
  int32_t AddTexture(geTexture*) override { return 0; }
  int32_t AddLight(geLight*) override { return 0; }
  int32_t RemoveLight(geLight*) override { return 0; }
  int32_t RemoveTexture(geTexture*) override { return 0; }
  int32_t GetNumGraphicsDevices(int32_t* count) override {
    *count = 0;
    return 0;
  }
  int32_t GetGraphicsDevices(int32_t*) override { return 0; }
  std::vector<std::string> calls;
};

TEST_F(SceneTest, RenderCallsTheEngineInItsOrder) {
  geCamera* camera = DISPLAY::GetCamera();
  geRenderer* software = DISPLAY::GetRenderer(1);
  ASSERT_NE(software, nullptr);
  ASSERT_EQ(geDetachDisplayRenderer(software->backEnd, camera->display), kGeNoError);
  delete software->backEnd;
  auto* trace = new TraceBackEnd;  // the renderer owns it from here on
  software->backEnd = trace;
  ASSERT_EQ(geAttachDisplayRenderer(trace, camera->display), kGeNoError);
  ASSERT_EQ(geSelectCameraRenderer(camera, software), kGeNoError);

  scene_.SetTerrain(new TERRAIN);
  static int overlays = 0;
  scene_.SetOverlayHook([] { ++overlays; });
  ASSERT_NE(NewActor("body.msh"), nullptr);
  ASSERT_NE(NewActor("far.msh"), nullptr);
  scene_.Camera().position[2] = 30000.0;
  trace->calls.clear();
  EXPECT_EQ(scene_.Render(), 0);
  // The day cycle sets its fog colour first when day keys are defined (by other tests here).
  if (!trace->calls.empty() && trace->calls.front() == "context 0x40") trace->calls.erase(trace->calls.begin());
  EXPECT_EQ(trace->calls, (std::vector<std::string>{"context 0x79a001", "context 0x180", "begin", "clear",
                                                     "object body", "object far", "end"}))
      << "the software context, the fog of the view distance, the frame, the actors in list order";
  EXPECT_TRUE(true);
  EXPECT_EQ(overlays, 1);
  // The software renderer's view distance follows the camera's height.
  EXPECT_FLOAT_EQ(DISPLAY::GetStoredFar(), 35000.0f);
  scene_.Camera().position[2] = 10000.0;
  scene_.Render();
  EXPECT_FLOAT_EQ(DISPLAY::GetStoredFar(), 20000.0f);
}

// A scripted scene: the region's ground and three cubes whose prototype loops a turning
// animation, started 100 ms apart, drawn by the software renderer. Byte-exact against the golden
// picture, reviewed by eye: the lit ground up to the horizon (its big cells show a texel or two
// each), the three checkered cubes standing on it turned by 135, 90 and 45 degrees, and the
// background below where the ground is nearer than the near plane (40).
// KORVAN_WRITE_GOLDEN=1 writes the picture as the new golden file.
class ScriptedSceneTest : public SceneTest {
 protected:
  // The display released and acquired again on fresh video devices with the Direct3D renderer.
  void AcquireDirect3dDisplay() {
    while (DISPLAY::UseCount() > 0) DISPLAY::Release();
    platform::reset_video_devices();
    Define("video_user_settings", "{level med} {hardware_on false} {start_in_main_device true} "
                                    "{full_screen_width 640} {full_screen_height 480} {display_device 1000}");
    DISPLAY::Acquire("Korvan: scene test", "Korvan: scene test", nullptr, {0, 0, 640, 360}, false);
    ASSERT_TRUE(DISPLAY::IsHardware());
  }

  // Builds and draws the scripted scene on the display as acquired; the actors stay for the
  // caller to look at and are deleted by the fixture.
  void DrawScriptedScene() {
  Define("terrain_textures", "{num_tile_sets 4} {terrain_number 0} {num_tiles 2} {texture_dir_base_name T} "
                             "{texture_base_name tile}");
  ASSERT_EQ(tcl::Eval(interp_, "kv_add_prototype 901 {{static_model cube.msh} {anims {{default turn.anm}}}}"), TCL_OK)
      << tcl::GetResult(interp_);
  TERRAIN::InstallDisplayHooks();
  Define("terrain_tile1", "{tile_edges {1 1 1 1}}");
  Define("terrain_tile2", "{tile_edges {1 1 1 1}}");
  auto* terrain = new TERRAIN;
  ASSERT_TRUE(terrain->Load(0, 10, 0, 0));
  scene_.SetTerrain(terrain);
  const double ground = terrain->heightMap.GetHeight(0.0, 0.0);
  // The day cycle lights the ground: every day key of the process (other tests define some) gets
  // the same colours, and the game hour stands still at 40.
  for (int i = 0; i < 16; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "day_set_%02d", i);
    if (i < 2 || FindPropertySet(name))
      Define(name, "{sunlight_color {0.9 0.9 0.8}} {ambient_color {0.4 0.4 0.4}} {fog_color_e {0.523 0.504 0.406}} "
                   "{fog_color_n {0.523 0.504 0.406}} {fog_color_w {0.523 0.504 0.406}} "
                   "{fog_color_s {0.523 0.504 0.406}} {key_index " + std::to_string(i / 16.0) + "}");
  }
  DISPLAY::SetGameHourHook([]() -> int32_t { return 40; });
  DISPLAY::LoadDayCycle();

  owners_.emplace_back(std::make_unique<KV_JITTER[]>(3));
  KV_JITTER* objects = owners_.back().get();
  ACTOR* actors[3];
  for (int i = 0; i < 3; ++i) {
    objects[i]._Model = 901;
    objects[i].BindPrototype();
    ASSERT_NE(objects[i].GetPrototype(), nullptr);
    const VECTOR4D at(-5.0 + 5.0 * i, 0.0, ground, 1.0), turn(0, 0, 0, 1);
    actors[i] = static_cast<ACTOR*>(scene_.NewActor(objects[i].GetPrototype()->Get("static_model"), &objects[i], at,
                                                    turn));
    ASSERT_NE(actors[i], nullptr);
    ASSERT_NE(actors[i]->Animation(), nullptr);
    scene_now_ms = 1000 + 100 * static_cast<uint32_t>(i);
    aeSetClock(static_cast<float>(scene_now_ms) * 0.001f);
    ASSERT_TRUE(actors[i]->PlayAnimation(ANIMATION::kDefault, 4));
  }
  scene_now_ms = 1300;
  scene_.Camera().position[0] = 0.0;
  scene_.Camera().position[1] = -45.0;
  scene_.Camera().position[2] = ground + 20.0;
  scene_.Camera().angles[0] = 0.4;       // down
  scene_.Camera().angles[1] = M_PI / 2;  // along +y
  ASSERT_EQ(scene_.Render(), 0);
  }
  void TearDown() override {
    DISPLAY::SetGameHourHook(nullptr);
    SceneTest::TearDown();
  }
  // The pixels of the checkered cubes: blue within 6 steps (of 64) of red or above it, in the rows
  // where the cubes stand (rows 150 to 209; the ground is olive, red above blue, in both renderers).
  static std::vector<bool> CubePixels() {
    platform::Surface* surface = DISPLAY::GetCameraSurface();
    std::vector<bool> cube(static_cast<size_t>(surface->width() * surface->height()));
    for (int y = 150; y < 210; ++y)
      for (int x = 0; x < surface->width(); ++x) {
        const uint16_t p = surface->pixel16(x, y);
        const int r = (p >> 11) * 2, b = (p & 31) * 2;
        cube[static_cast<size_t>(y * surface->width() + x)] = b + 6 >= r;
      }
    return cube;
  }
  // The mean column of the cube pixels in [x0, x1).
  static double MeanColumn(const std::vector<bool>& cube, int width, int x0, int x1) {
    double sum = 0;
    int n = 0;
    for (size_t i = 0; i < cube.size(); ++i) {
      const int x = static_cast<int>(i % static_cast<size_t>(width));
      if (cube[i] && x >= x0 && x < x1) {
        sum += x;
        ++n;
      }
    }
    return n ? sum / n : -1;
  }

  // The game objects the actors stand for, alive until the fixture has deleted the actors.
  std::vector<std::unique_ptr<KV_JITTER[]>> owners_;
};

TEST_F(ScriptedSceneTest, ScriptedSceneMatchesTheGoldenPicture) {
  ASSERT_NO_FATAL_FAILURE(DrawScriptedScene());
  ExpectGoldenPicture("scene_actors.png");
}

// The same scene on the Direct3D renderer over the platform's headless 3D device (the driver
// answer for the first device). The ground is shaded differently (the hardware path fogs and
// filters it); the actors must stand where the software renderer draws them. By hand: the camera
// stands on x = 0 looking along +y, so the middle cube (at x = 0) is centred on column 320 of the
// 640-wide view and the outer cubes (x = -5 and 5, turned 135 and 45 degrees, mirror images of
// each other about the x = 0 plane) centre, together, on column 320 too. Every cube pixel of one
// renderer has a cube pixel within one pixel in the other's frame, and the frame matches its
// reviewed golden picture.
TEST_F(ScriptedSceneTest, TheDirect3dRendererDrawsTheActorsWhereTheSoftwareRendererDoes) {
  ASSERT_NO_FATAL_FAILURE(DrawScriptedScene());
  ASSERT_FALSE(DISPLAY::IsHardware());
  const std::vector<bool> software = CubePixels();
  platform::Surface* surface = DISPLAY::GetCameraSurface();
  const int width = surface->width(), height = surface->height();
  while (!scene_.Actors().empty()) delete scene_.Actors().front();
  scene_.Clear();
  scene_.ReleaseSky();
  ASSERT_NO_FATAL_FAILURE(AcquireDirect3dDisplay());
  ASSERT_NO_FATAL_FAILURE(DrawScriptedScene());
  const std::vector<bool> hardware = CubePixels();
  ASSERT_EQ(DISPLAY::GetCameraSurface()->width(), width);
  ASSERT_EQ(DISPLAY::GetCameraSurface()->height(), height);
  ASSERT_EQ(width, 640);
  for (const std::vector<bool>* frame : {&software, &hardware}) {
    EXPECT_NEAR(MeanColumn(*frame, width, 290, 350), 320, 3) << "the middle cube";
    const double left = MeanColumn(*frame, width, 0, 290), right = MeanColumn(*frame, width, 350, width);
    EXPECT_GT(left, 0);
    EXPECT_NEAR((left + right) / 2, 320, 3) << "the outer cubes";
  }
  auto beyond = [&](const std::vector<bool>& a, const std::vector<bool>& b) {
    int far = 0;
    for (int y = 1; y + 1 < height; ++y)
      for (int x = 1; x + 1 < width; ++x) {
        if (!a[static_cast<size_t>(y * width + x)]) continue;
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) near = near || b[static_cast<size_t>((y + dy) * width + x + dx)];
        far += !near;
      }
    return far;
  };
  EXPECT_EQ(beyond(hardware, software), 0) << "a cube drawn where software draws none";
  EXPECT_EQ(beyond(software, hardware), 0) << "a cube left out where software draws one";
  ExpectGoldenPicture("scene_actors_direct3d.png");
}

// Twenty region changes with the Direct3D renderer, in the window the display-mode key gives
// (there the renderer draws on the layer's accelerated device, whose textures Direct3D manages):
// each region's scene is drawn (its ground and three cubes), then goes (the actors deleted, the
// scene cleared), and the renderer's managed textures leave video memory, as the region change
// does. While a region is drawn its textures take video memory; after each change the free
// texture memory is back where it was before the first region was drawn, also for the textures
// the display still holds after the scene is cleared (2 KB of them here), which stayed in video
// memory before the change reset the texture management.
TEST_F(ScriptedSceneTest, TwentyRegionChangesWithTheDirect3dRendererLeaveTheTextureMemoryFlat) {
  ASSERT_NO_FATAL_FAILURE(AcquireDirect3dDisplay());
  ASSERT_TRUE(DISPLAY::SetToFullScreen(false, true, false));
  auto free_texture_memory = [] {
    uint32_t video = 0, texture = 0, local = 0;
    DISPLAY::GetVideoMemory(&video, &texture, &local);
    return texture;
  };
  DISPLAY::ResetTextureManagement();
  const uint32_t before = free_texture_memory();
  ASSERT_GT(before, 0u);
  for (int region = 0; region < 20; ++region) {
    ASSERT_NO_FATAL_FAILURE(DrawScriptedScene());
    EXPECT_LT(free_texture_memory(), before) << "region " << region << ": its textures in video memory";
    while (!scene_.Actors().empty()) delete scene_.Actors().front();
    owners_.clear();
    scene_.Clear();
    DISPLAY::ResetTextureManagement();
    EXPECT_EQ(free_texture_memory(), before) << "after the change from region " << region;
  }
}

}  // namespace

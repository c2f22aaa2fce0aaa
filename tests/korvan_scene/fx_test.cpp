// The effects: timing, fades and physics of the effect base, the manager's templates, hold lists
// and spawn lists, and each effect type, on the display acquired headless with an injected tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <fstream>
#include <string>
#include <vector>

#include "engine/ae_animation.h"
#include "engine/ge_camera.h"
#include "engine/ge_light.h"
#include "engine/ge_material.h"
#include "engine/ge_mesh.h"
#include "engine/ge_object.h"
#include "korvan_scene/display.h"
#include "korvan_scene/fx_types.h"
#include "korvan_scene/object.h"
#include "korvan_scene/scene.h"
#include "korvan_scene/tick.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/message_box.h"
#include "platform/presenter.h"
#include "platform/surface.h"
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

uint32_t now_ms = 1000;
uint32_t TestTick() { return now_ms; }
uint64_t FxTestCounter() { return 0; }
void IgnoreBox(const platform::MessageBoxRequest&) {}

// A square of side 10 in the x-y plane.
std::string Square10() {
  Polygon square;
  square.corners = {0, 1, 2, 3};
  const Bytes bytes = SingleMeshModel({{0, 0, 0, 0, 0}, {10, 0, 0, 1, 0}, {10, 10, 0, 1, 1}, {0, 10, 0, 0, 1}},
                                      {square}, "");
  return std::string(bytes.begin(), bytes.end());
}

// A 4 x 4 picture of one colour.
std::string Picture(uint32_t colour) {
  const Bytes bytes = Bitmap(4, 4, [colour](int, int) { return colour; });
  return std::string(bytes.begin(), bytes.end());
}

// An effect of the test's own that records what the base class does to it.
class ProbeFx : public CFx {
 public:
  void SetFade(float fade) override { fades.push_back(fade); }
  void Render(geCamera*) override { ++renders; }
  std::vector<float> fades;
  int renders = 0;
  static ProbeFx* Make() { return new ProbeFx(); }
  static void Drop(CFx* effect) { FX_MANAGER::Destroy(effect); }
};

CFx* MakeProbe(FX_MANAGER* manager, const char* name, PROPERTY_SET*, const float*, CFx* spawner) {
  CFx* held = manager->FindHeldFx(name);
  CFx* effect = held ? held : ProbeFx::Make();
  effect->mDrawable = 1;
  manager->AddFx(name, effect);
  effect->mSpawner = spawner;
  return effect;
}

ProbeFx* Probe(CFx* effect) { return static_cast<ProbeFx*>(effect); }

class FxTest : public ScriptSetsTest {
 protected:
  void SetUp() override {
    ScriptSetsTest::SetUp();
    std::ofstream(folder_.Path("varnel0.vrn"), std::ios::binary)
        << test_support::Archive({{"mesh\\square10.msh", Square10()},
                                  {"bmp\\one.bmp", Picture(0xFF0000)},
                                  {"bmp\\two.bmp", Picture(0x00FF00)},
                                  {"bmp\\three.bmp", Picture(0x0000FF)}});
    archives_.LoadArchives();
    previous_ = varnel;
    varnel = &archives_;
    platform::set_message_box_note(&IgnoreBox);
    DISPLAY::SetPerformanceCounter(&FxTestCounter, 1000000);
    Define("display_defaults", "{day_cycle 3.3333333} {allow_2d_mode 0}");
    Define("video_med_set", "{shadows true} {dynamic_lights false} {model_detail false} {brightness 50} "
                            "{viewable_distance 0}");
    Define("video_user_settings", "{level med} {hardware_on false} {start_in_main_device true} "
                                  "{full_screen_width 640} {full_screen_height 480} {display_device 1002}");
    now_ms = 1000;
    SetSceneTickSource(&TestTick);
    DISPLAY::Acquire("Korvan: fx test", "Korvan: fx test", nullptr, {0, 0, 640, 360}, false);
    ASSERT_NE(DISPLAY::GetCamera(), nullptr);
    // The probe stands in for the strip type, which no test here needs.
    strips_ = FX_TYPE_TABLE[5].create;
    FX_TYPE_TABLE[5].create = &MakeProbe;
  }
  void TearDown() override {
    FX_TYPE_TABLE[5].create = strips_;
    fx_.Purge();
    while (DISPLAY::UseCount() > 0) DISPLAY::Release();
    SetSceneTickSource(nullptr);
    DISPLAY::SetPerformanceCounter(nullptr, 0);
    platform::set_message_box_note(nullptr);
    platform::reset_video_devices();
    varnel = previous_;
    ScriptSetsTest::TearDown();
  }
  CFx* Create(const char* name, float x = 0, float y = 0, float z = 0, ACTOR* owner = nullptr) {
    const float at[3] = {x, y, z};
    aeSetClock(static_cast<float>(now_ms) * 0.001f);
    return fx_.CreateFx(name, at, nullptr, owner);
  }
  void Frame(uint32_t tick) {
    now_ms = tick;
    aeSetClock(static_cast<float>(tick) * 0.001f);  // as the scene sets it each frame
    fx_.UpdateAndRender(DISPLAY::GetCamera());
  }
  bool OnList(CFx* effect) const {
    for (CFx* fx = fx_.First(); fx; fx = fx->mNext)
      if (fx == effect) return true;
    return false;
  }
  size_t ListSize() const {
    size_t n = 0;
    for (CFx* fx = fx_.First(); fx; fx = fx->mNext) ++n;
    return n;
  }

  test_support::TempWorkingFolder folder_;
  Varnel archives_{true};
  Varnel* previous_ = nullptr;
  FX_MANAGER fx_;
  decltype(FX_TYPE_TABLE[5].create) strips_ = nullptr;
};

// ---- The effect base.

TEST_F(FxTest, LifetimeEndsAfterItsLastMillisecondAndDelayedEffectsWait) {
  Define("t_life", "{type strip} {lifetime 2.5}");
  CFx* fx = Create("t_life");
  ASSERT_NE(fx, nullptr);
  EXPECT_TRUE(fx->mFlags & CFx::kStarted);
  EXPECT_EQ(fx->mEndTick, 3500u);
  now_ms = 3500;
  EXPECT_TRUE(fx->Update());
  now_ms = 3501;
  EXPECT_FALSE(fx->Update());

  Define("t_forever", "{type strip}");
  CFx* forever = Create("t_forever");
  now_ms = 100000;
  EXPECT_TRUE(forever->Update());
  forever->mFlags |= CFx::kFinished;
  EXPECT_FALSE(forever->Update()) << "the finished bit ends an effect without lifetime";

  Define("t_delay", "{type strip} {start_delay 1}");
  now_ms = 5000;
  CFx* delayed = Create("t_delay");
  EXPECT_FALSE(delayed->mFlags & CFx::kStarted);
  EXPECT_EQ(delayed->mStartTick, 6000u);
  now_ms = 5999;
  EXPECT_TRUE(delayed->Update());
  EXPECT_FALSE(delayed->mFlags & CFx::kStarted);
  now_ms = 6000;
  EXPECT_TRUE(delayed->Update());
  EXPECT_TRUE(delayed->mFlags & CFx::kStarted);
}

// The tick count is 32 bits of milliseconds: past 2^31 (24.9 days) and across its wrap (49.7
// days) an effect lives its lifetime, a delayed one waits its delay and physics steps by the
// time passed.
TEST_F(FxTest, LifetimesDelaysAndStepsHoldAcrossTheTicksSignAndWrap) {
  Define("t_life", "{type strip} {lifetime 2.5}");
  Define("t_delay", "{type strip} {start_delay 1}");
  Define("t_thrown", "{type strip} {phy_vel_dt_ds {10 0 0}}");
  for (uint32_t start : {1000u, 0x7FFFFF00u, 0x80000010u, 0xFFFFF000u, 0xFFFFFFFFu}) {
    now_ms = start;
    CFx* fx = Create("t_life");
    ASSERT_NE(fx, nullptr);
    EXPECT_TRUE(fx->Update()) << start;
    now_ms = start + 2500;
    EXPECT_TRUE(fx->Update()) << start << ": alive through its last millisecond";
    now_ms = start + 2501;
    EXPECT_FALSE(fx->Update()) << start << ": ended after it";

    now_ms = start;
    CFx* delayed = Create("t_delay");
    now_ms = start + 999;
    EXPECT_TRUE(delayed->Update());
    EXPECT_FALSE(delayed->mFlags & CFx::kStarted) << start << ": still waiting";
    now_ms = start + 1000;
    EXPECT_TRUE(delayed->Update());
    EXPECT_TRUE(delayed->mFlags & CFx::kStarted) << start;

    now_ms = start;
    CFx* thrown = Create("t_thrown", 100, 0, 0);
    now_ms = start + 500;
    thrown->Update();
    EXPECT_FLOAT_EQ(thrown->mPosition[0], 105.0f) << start;
    fx_.Purge();
  }
}

// The scene's own count starts with the client, not with the machine.
const int64_t g_test_start_ms = platform::monotonic_ms();

TEST(SceneTick, CountsFromTheStartOfTheProcess) {
  SetSceneTickSource(nullptr);
  const uint32_t first = SceneTickCount();
  EXPECT_GE(first, 1u);
  EXPECT_LE(int64_t{first}, platform::monotonic_ms() - g_test_start_ms + 1);
}

TEST_F(FxTest, TimesBeyondTwelveDaysAreHeldToTwelveDays) {
  // A lifetime or start delay far beyond any session ends 2^30 ms on, not at a wrapped tick.
  struct Case {
    const char* keys;
    bool alive;  // after one second
    uint32_t end;
  };
  const Case cases[] = {{"{lifetime 1e7}", true, 1000u + (1u << 30)},
                        {"{lifetime 1e30}", true, 1000u + (1u << 30)},
                        {"{lifetime -1e7}", false, 1000u - (1u << 30)},
                        {"{lifetime nan}", false, 1000u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    now_ms = 1000;
    Define("t_long", std::string("{type strip} ") + c.keys);
    CFx* fx = Create("t_long");
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(fx->mEndTick), c.end);
    Frame(2000);
    EXPECT_EQ(OnList(fx), c.alive);
    fx_.Purge();
  }
  now_ms = 1000;
  Define("t_late", "{type strip} {start_delay 1e9}");
  CFx* late = Create("t_late");
  EXPECT_EQ(late->mStartTick, 1000u + (1u << 30));
}

TEST_F(FxTest, FadeWindowsFromTheTemplate) {
  struct Case {
    const char* keys;
    uint32_t after;        // ms after the start
    float fade;            // the last fade given by then (-1 none)
  };
  const Case cases[] = {
      {"{fade_in 0.5}", 0, 0.0f},
      {"{fade_in 0.5}", 250, 0.5f},
      {"{fade_in 0.5}", 700, -1.0f},  // outside the window nothing is set
      {"{lifetime 3} {fade_out {2 3}}", 2000, 1.0f},
      {"{lifetime 3} {fade_out {2 3}}", 2500, 0.5f},
      {"{lifetime 3} {fade_out 2}", 2750, 0.25f},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "t_fade" + std::to_string(n++);
    Define(name, std::string("{type strip} ") + c.keys);
    now_ms = 1000;
    CFx* fx = Create(name.c_str());
    now_ms = 1000 + c.after;
    fx->Update();
    const std::vector<float>& fades = Probe(fx)->fades;
    if (c.fade < 0)
      EXPECT_TRUE(fades.empty()) << c.keys << " at " << c.after;
    else
      EXPECT_TRUE(!fades.empty() && std::fabs(fades.back() - c.fade) < 1e-4f) << c.keys << " at " << c.after;
  }
  // One fade_out value without lifetime: both assertions, and the window [2, -1] never matches.
  test_support::LogCapture log;
  Define("t_fade_bad", "{type strip} {fade_out 2}");
  CFx* bad = Create("t_fade_bad");
  EXPECT_TRUE(log.Contains("ASSERT FAILED: mLifetime != -1.f - Second parameter needed for fade_out tag"));
  EXPECT_TRUE(log.Contains("ASSERT FAILED: mFadeOutTimeStart <= mFadeOutTimeStop - Fade out start is not before stop"));
  EXPECT_FLOAT_EQ(bad->mFadeOutTimeStart, 2.0f);
  EXPECT_FLOAT_EQ(bad->mFadeOutTimeStop, -1.0f);
  now_ms = 3500;
  bad->Update();
  EXPECT_TRUE(Probe(bad)->fades.empty());
}

TEST_F(FxTest, PhysicsStepsByTheRealTimeAndTheCapLimitsSpeed) {
  CFxPhysics p;
  p.mVelocity[0] = 10;
  p.mAcceleration[2] = -2;
  p.mMaxSpeed = 100000;
  now_ms = 1000;
  p.Start();
  now_ms = 1500;
  p.Update();
  EXPECT_FLOAT_EQ(p.mPosition[0], 5.0f);
  EXPECT_FLOAT_EQ(p.mPosition[1], 0.0f);
  EXPECT_FLOAT_EQ(p.mPosition[2], -0.25f);
  EXPECT_FLOAT_EQ(p.mVelocity[0], 10.0f);
  EXPECT_FLOAT_EQ(p.mVelocity[2], -1.0f);

  CFxPhysics stopped;
  stopped.mVelocity[0] = 10;
  now_ms = 1000;
  stopped.Start();
  now_ms = 2000;
  stopped.Update();
  EXPECT_FLOAT_EQ(stopped.mPosition[0], 10.0f) << "the first step moves";
  now_ms = 3000;
  stopped.Update();
  EXPECT_FLOAT_EQ(stopped.mPosition[0], 10.0f) << "a cap of 0 stops the motion";

  test_support::LogCapture log;
  CFxPhysics unstarted;
  unstarted.Update();
  EXPECT_TRUE(log.Contains("ASSERT FAILED: mLastTime > 0.f - CFxPhysics object not yet Start()ed"));
}

TEST_F(FxTest, TemplatePhysicsMovesTheEffect) {
  Define("t_thrown", "{type strip} {phy_vel_dt_ds {10 0 0}} {phy_accel_dt_ds {0 0 -2}}");
  now_ms = 1000;
  CFx* fx = Create("t_thrown", 100, 0, 0);
  ASSERT_NE(fx->mPhysics, nullptr);
  EXPECT_FLOAT_EQ(fx->mPhysics->mMaxSpeed, 100000.0f);
  now_ms = 1500;
  fx->Update();
  EXPECT_FLOAT_EQ(fx->mPosition[0], 105.0f);
  EXPECT_FLOAT_EQ(fx->mPosition[2], -0.25f);
}

TEST_F(FxTest, KilledParentsWaitForTheirChildrenWhichGoFirst) {
  Define("t_child", "{type strip}");
  Define("t_parent", "{type strip} {spawn_attach {t_child t_child}}");
  CFx* parent = Create("t_parent", 1, 2, 3);
  ASSERT_EQ(parent->ChildCount(), 2u);
  CFx* child = parent->mSpawnList;
  parent->SetPosition(4, 5, 6);
  EXPECT_FLOAT_EQ(child->mPosition[0], 4.0f) << "children follow";
  parent->mFollowParent = 0;
  parent->SetPosition(7, 8, 9);
  EXPECT_FLOAT_EQ(child->mPosition[0], 4.0f) << "not with mFollowParent off";
  EXPECT_EQ(ListSize(), 3u);
  parent->Kill();
  EXPECT_TRUE(child->IsKilled());
  EXPECT_TRUE(child->mSpawnNext->IsKilled());
  Frame(1100);
  EXPECT_EQ(ListSize(), 0u) << "the newer children are removed before the parent in the same update";
  EXPECT_EQ(fx_.HeldCount("t_child"), 1u) << "hold_buffer 1";

  // A child that lives on keeps its killed parent on the list.
  CFx* kept = Create("t_parent");
  kept->Kill();
  CFx* survivor = kept->mSpawnList;
  survivor->mEndState = CFx::kNoEnd;
  survivor->mSpawnNext->mEndState = CFx::kNoEnd;
  Frame(1200);
  EXPECT_TRUE(OnList(kept));
}

TEST_F(FxTest, MovingEffectsFadeAndShrinkOnTheWayAndEndPastTheDestination) {
  class Traveller : public CFxMoving {
   public:
    void SetFade(float f) override { fade = f; }
    void SetScaleFactor(float f) override { scale = f; }
    float fade = -1, scale = -1;
    static void Drop(CFx* fx) { FX_MANAGER::Destroy(fx); }
  };
  auto* t = new Traveller();
  t->mPhysics = new CFxPhysics();
  t->mPhysics->mVelocity[0] = 100;
  t->mPhysics->mMaxSpeed = 100000;
  const float start[3] = {0, 0, 0}, end[3] = {100, 0, 0};
  t->SetDestination(end, start);
  now_ms = 1000;
  t->Start();
  now_ms = 1250;
  EXPECT_TRUE(t->Update());  // at 0: full distance
  EXPECT_FLOAT_EQ(t->fade, 1.0f);
  now_ms = 1500;
  EXPECT_TRUE(t->Update());  // measured at 25
  EXPECT_NEAR(t->scale, 0.75f, 0.01f);
  now_ms = 2100;
  EXPECT_TRUE(t->Update());  // at 50 before the step, 110 after
  now_ms = 2200;
  EXPECT_FALSE(t->Update()) << "passed the destination";
  Traveller::Drop(t);
}

// ---- The manager.

TEST_F(FxTest, DetailLevelTypeNamesAndHowMany) {
  Define("t_detail", "{type strip} {detail_level 60}");
  for (auto [level, made] : {std::pair{59, false}, {60, true}, {100, true}}) {
    fx_.SetDetailLevel(level);
    EXPECT_EQ(Create("t_detail") != nullptr, made) << level;
  }
  fx_.SetDetailLevel(100);
  Define("t_notype", "{lifetime 1}");
  Define("t_badtype", "{type walking}");
  Define("t_case", "{type Light} {mean_color {1 1 1}}");
  EXPECT_EQ(Create("t_notype"), nullptr);
  EXPECT_EQ(Create("t_badtype"), nullptr);
  EXPECT_EQ(Create("t_missing"), nullptr);
  CFx* light = Create("t_case");
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->mType, 1);

  Define("t_spawned", "{type strip}");
  Define("t_three", "{type strip} {how_many 3} {gen_offset {10 10 0}} {spawn t_spawned}");
  const int32_t before = fx_.CreatedCount();
  CFx* last = Create("t_three", 100, 100, 0);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(fx_.CreatedCount() - before, 4) << "three instances and one spawned effect";
  CFx* spawned = fx_.First();
  EXPECT_EQ(spawned->mNext, last);
  EXPECT_EQ(spawned->mPosition[0], last->mPosition[0]) << "spawned at the last instance's position";
  EXPECT_EQ(spawned->mPosition[1], last->mPosition[1]);
  EXPECT_LE(std::fabs(last->mPosition[0] - 100), 10.0f);

  Define("t_none", "{type strip} {how_many 0} {spawn t_spawned}");
  EXPECT_EQ(Create("t_none"), nullptr);
}

TEST_F(FxTest, SpawnLoopsStopAtADepthBoundAndHowManyIsBounded) {
  Define("t_loop_a", "{type strip} {spawn t_loop_b}");
  Define("t_loop_b", "{type strip} {spawn_attach t_loop_a}");
  test_support::LogCapture log;
  EXPECT_NE(Create("t_loop_a"), nullptr);
  EXPECT_TRUE(log.Contains("Effect spawn chain deeper than 16 at"));
  EXPECT_EQ(ListSize(), 17u);

  Define("t_many", "{type strip} {how_many 1e9}");
  EXPECT_NE(Create("t_many"), nullptr);
  EXPECT_TRUE(log.Contains("Effect t_many asks for 1000000000 instances; 256 are made"));
}

// A template whose spawn list names itself more than once multiplies with every level of the
// chain (two names: 2^17 - 1 effects in one request, three: 3^17): the effects that exist at once
// are held to the limit, logged once when it is reached, and made again once they are gone.
TEST_F(FxTest, SelfNamingSpawnListsStopAtTheEffectLimit) {
  struct Case {
    const char* keys;
  };
  const Case cases[] = {{"{spawn_attach {f0 f0}}"}, {"{spawn_attach {f0 f0 f0}}"}, {"{spawn {f0 f0}}"},
                        {"{spawn {f0 f0 f0}}"}, {"{how_many 3} {spawn_attach {f0 f0 f0}} {spawn {f0 f0 f0}}"}};
  const int32_t before = CFx::Existing();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Define("f0", std::string("{type strip} ") + c.keys);
    test_support::LogCapture log;
    EXPECT_NE(Create("f0"), nullptr);
    EXPECT_EQ(CFx::Existing(), FX_MANAGER::kMaxEffects);
    EXPECT_EQ(ListSize(), static_cast<size_t>(FX_MANAGER::kMaxEffects - before));
    EXPECT_EQ(Create("f0"), nullptr) << "nothing more while the limit holds";
    Frame(now_ms + 100);
    const std::vector<std::string> lines = log.Lines();
    const auto count = [&lines](const char* text) {
      return std::count_if(lines.begin(), lines.end(), [text](const std::string& l) { return l.find(text) != l.npos; });
    };
    EXPECT_EQ(count("Effect limit of 2048 reached at f0; no more are made"), 1);
    EXPECT_LE(count("Effect spawn chain deeper than 16"), 1);
    fx_.Purge();
    EXPECT_EQ(CFx::Existing(), before);
  }
  // Below the limit again, effects are made again.
  Define("t_plain", "{type strip}");
  EXPECT_NE(Create("t_plain"), nullptr);
}

// A chain of distinct emitters, each emitting the next at a rate far beyond a frame, makes up to
// 256 effects per update at every level: the effects that exist stay within the limit, frame
// after frame, and the limit is logged once while it holds.
TEST_F(FxTest, ChainsOfEmittersStopAtTheEffectLimit) {
  const int kLevels = 16;
  for (int i = 0; i < kLevels; ++i) {
    const std::string next = i + 1 < kLevels ? "e" + std::to_string(i + 1) : "t_spark";
    Define(("e" + std::to_string(i)).c_str(), "{type new_emitter} {emit_fx " + next +
                                                  "} {num_emissions 1e9} {emission_frequency 1} {lifetime 100}");
  }
  Define("t_spark", "{type strip} {lifetime 100}");
  test_support::LogCapture log;
  now_ms = 1000;
  ASSERT_NE(Create("e0"), nullptr);
  for (uint32_t t = 1100; t <= 3000; t += 100) {
    Frame(t);
    ASSERT_LE(CFx::Existing(), FX_MANAGER::kMaxEffects);
  }
  EXPECT_EQ(CFx::Existing(), FX_MANAGER::kMaxEffects);
  const std::vector<std::string> lines = log.Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("Effect limit of 2048 reached") != l.npos; }),
            1);
}

TEST_F(FxTest, HoldBufferKeepsTwoAndTheNewestIsReused) {
  Define("t_held", "{type strip} {hold_buffer 2}");
  CFx* a = Create("t_held");
  CFx* b = Create("t_held");
  CFx* c = Create("t_held");
  a->Kill();
  b->Kill();
  c->Kill();
  Frame(1100);
  EXPECT_EQ(fx_.HeldCount("t_held"), 2u) << "the third is destroyed";
  // Newest first on the list: c then b are held, a is destroyed; b was held last.
  CFx* again = Create("t_held");
  EXPECT_EQ(again, b);
  EXPECT_EQ(fx_.HeldCount("t_held"), 1u);
}

TEST_F(FxTest, OwnersAndRenderDistance) {
  Define("t_near", "{type strip} {render_distance 5}");
  fx_.KillFxOfOwner(nullptr);
  CFx* fx = Create("t_near");
  geVector eye{0, 0, 0};
  geGetCameraPosition(DISPLAY::GetCamera(), &eye);
  fx->SetPosition(eye.x + 500, eye.y, eye.z);
  Frame(1100);
  EXPECT_EQ(Probe(fx)->renders, 1) << "500 units away: drawn";
  fx->SetPosition(eye.x + 501, eye.y, eye.z);
  Frame(1200);
  EXPECT_EQ(Probe(fx)->renders, 1) << "501 units away: not drawn";
  EXPECT_EQ(fx_.Statistics().active, 1);
  EXPECT_EQ(fx_.Statistics().started[5], 1);
}

// ---- The effect types.

TEST_F(FxTest, EmitterAccumulatesFivePerSecondAndKeepsItsLimits) {
  Define("t_spark", "{type strip} {lifetime 100}");
  Define("t_stream", "{type new_emitter} {emit_fx t_spark} {num_emissions 10} {emission_frequency 2}");
  now_ms = 1000;
  auto* emitter = static_cast<CFxEmitter*>(Create("t_stream"));
  ASSERT_NE(emitter, nullptr);
  std::vector<int32_t> counts;
  for (uint32_t t = 1300; t <= 3400; t += 300) {
    Frame(t);
    counts.push_back(emitter->mEmittedCount);
  }
  // 1.5, 3, 4.5, 6, 7.5, 9, 10.5, 12 due: the whole ones are emitted, the fraction carries.
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 3, 4, 6, 7, 9, 10, 12}));

  Define("t_four", "{type new_emitter} {emit_fx t_spark} {num_emissions 10} {emission_frequency 1} "
                   "{max_emitters 4}");
  auto* four = static_cast<CFxEmitter*>(Create("t_four"));
  for (uint32_t t = 3500; t <= 5500; t += 500) Frame(t);
  EXPECT_EQ(four->ChildCount(), 4u);

  Define("t_short", "{type strip} {lifetime 0.2}");
  Define("t_three", "{type new_emitter} {emit_fx t_short} {num_emissions 10} {emission_frequency 1} "
                    "{max_emitters_to_emit 3}");
  now_ms = 6000;
  auto* three = static_cast<CFxEmitter*>(Create("t_three"));
  Frame(7000);
  EXPECT_EQ(three->mEmittedCount, 3);
  Frame(8000);  // the three end and come back to the emitter
  Frame(9000);
  EXPECT_EQ(three->mEmittedCount, 3);
  EXPECT_FALSE(OnList(three)) << "ended once its three were gone";

  Define("t_never", "{type new_emitter} {emit_fx t_spark} {num_emissions 10}");
  auto* never = static_cast<CFxEmitter*>(Create("t_never"));
  Frame(20000);
  EXPECT_EQ(never->mEmittedCount, 0);
  Define("t_nothing", "{type new_emitter} {emit_fx t_missing}");
  EXPECT_EQ(Create("t_nothing"), nullptr);
}

TEST_F(FxTest, EmittersThatEmitThemselvesAreRefusedAndOneUpdateEmitsABoundedNumber) {
  // Each template set would multiply without end if emitted effects could make their own makers
  // again: the emitter that would do so is refused (logged) and ends.
  struct Loop {
    const char* root;
    std::vector<std::pair<const char*, const char*>> templates;
    const char* refusal;
  };
  const std::vector<Loop> loops = {
      {"l_self", {{"l_self", "{type new_emitter} {emit_fx l_self} {num_emissions 10} {emission_frequency 2}"}},
       "Effect l_self emits l_self, which made it; not made"},
      {"l_ring_a",
       {{"l_ring_a", "{type new_emitter} {emit_fx l_ring_b} {num_emissions 10} {emission_frequency 2}"},
        {"l_ring_b", "{type new_emitter} {emit_fx l_ring_a} {num_emissions 10} {emission_frequency 2}"}},
       "Effect l_ring_b emits l_ring_a, which made it; not made"},
      {"l_spawning",
       {{"l_spawning", "{type new_emitter} {emit_fx l_spark} {num_emissions 10} {emission_frequency 2}"},
        {"l_spark", "{type strip} {lifetime 100} {spawn l_spawning}"}},
       "Effect l_spawning emits l_spark, which made it; not made"},
  };
  for (const Loop& loop : loops) {
    SCOPED_TRACE(loop.root);
    for (const auto& [name, text] : loop.templates) Define(name, text);
    test_support::LogCapture log;
    now_ms = 1000;
    ASSERT_NE(Create(loop.root), nullptr);
    size_t most = 0;
    for (uint32_t t = 1100; t <= 5000 && most <= 1000; t += 100) {
      Frame(t);
      most = std::max(most, ListSize());
    }
    // Without the refusal the first of these passes a thousand live effects within 2.1 s.
    EXPECT_LE(most, 30u);
    EXPECT_TRUE(log.Contains(loop.refusal));
    fx_.Purge();
  }

  // An emitter that emits another emitter is no loop: the chain works.
  Define("t_spark", "{type strip} {lifetime 100}");
  Define("t_inner", "{type new_emitter} {emit_fx t_spark} {num_emissions 10} {emission_frequency 1}");
  Define("t_outer", "{type new_emitter} {emit_fx t_inner} {num_emissions 1} {emission_frequency 1} "
                    "{max_emitters_to_emit 1}");
  now_ms = 1000;
  auto* outer = static_cast<CFxEmitter*>(Create("t_outer"));
  Frame(2000);
  Frame(3000);
  ASSERT_EQ(outer->ChildCount(), 1u);
  EXPECT_EQ(static_cast<CFxEmitter*>(outer->mSpawnList)->mEmittedCount, 10);
  fx_.Purge();

  // A rate far beyond what a frame can make: one update makes at most 256 and drops the rest,
  // logged once.
  Define("t_flood", "{type new_emitter} {emit_fx t_spark} {num_emissions 1e12} {emission_frequency 1}");
  test_support::LogCapture log;
  now_ms = 1000;
  auto* flood = static_cast<CFxEmitter*>(Create("t_flood"));
  Frame(1100);
  EXPECT_EQ(flood->mEmittedCount, 256);
  Frame(1200);
  EXPECT_EQ(flood->mEmittedCount, 512);
  const std::vector<std::string> lines = log.Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find("more than 256 emissions due at once; 256 are made") != line.npos; }),
            1);
}

TEST_F(FxTest, LightFlickersWithinItsSpreadAndIsSwitchedOffWhenHeld) {
  Define("t_light", "{type light} {mean_color {1 0.5 0}} {delta_color {0.2 0 0}} {range 5} {lifetime 1}");
  auto* light = static_cast<CFxLight*>(Create("t_light", 1, 2, 3));
  ASSERT_NE(light, nullptr);
  geLightDescription d{};
  geGetLightInfo(light->mLight, &d);
  EXPECT_EQ(d.hasRange, 1);
  EXPECT_FLOAT_EQ(d.range, 500.0f);
  for (uint32_t t = 1010; t < 1500; t += 10) {
    Frame(t);
    geGetLightInfo(light->mLight, &d);
    EXPECT_GE(d.color[0], 0.8f);
    EXPECT_LE(d.color[0], 1.2f);
    EXPECT_FLOAT_EQ(d.color[1], 0.5f);
    EXPECT_FLOAT_EQ(d.color[2], 0.0f);
  }
  Frame(2100);
  Frame(2200);
  ASSERT_EQ(fx_.HeldCount("t_light"), 1u);
  geGetLightInfo(light->mLight, &d);
  EXPECT_EQ(d.enable, 0) << "a held light is dark";
  EXPECT_EQ(Create("t_light"), light);
  geGetLightInfo(light->mLight, &d);
  EXPECT_EQ(d.enable, 1);
}

TEST_F(FxTest, ParticleBurstsFinishAndSpreadsComeFromTheTemplate) {
  Define("t_empty", "{type particle_explosion} {num_particles 0}");
  auto* empty = static_cast<CFxParticle*>(Create("t_empty"));
  ASSERT_NE(empty, nullptr);
  Frame(1100);
  EXPECT_FALSE(OnList(empty)) << "no particle: finished at the first update";

  Define("t_spread", "{type particle_explosion} {delta_pos 5} {delta_pos_v {1 2 3}} {delta_vel_v {3 4 0}} "
                     "{num_particles 2} {lifetime_md {1 0}}");
  auto* spread = static_cast<CFxParticle*>(Create("t_spread"));
  const geParticleSystemWord* w = spread->mDescription.word;
  EXPECT_FLOAT_EQ(w[6].f, 5.0f);
  EXPECT_FLOAT_EQ(w[8].f, 5.0f);
  EXPECT_FLOAT_EQ(w[17].f, 10.0f);
  EXPECT_EQ(w[24].i, 2);
  Define("t_spread_v", "{type particle_explosion} {delta_pos_v {1 2 3}}");
  auto* perAxis = static_cast<CFxParticle*>(Create("t_spread_v"));
  EXPECT_FLOAT_EQ(perAxis->mDescription.word[7].f, 2.0f);

  test_support::LogCapture log;
  Define("t_negative", "{type particle_explosion} {num_particles -5}");
  auto* negative = static_cast<CFxParticle*>(Create("t_negative"));
  EXPECT_EQ(negative->mDescription.word[24].i, 0);
  EXPECT_TRUE(log.Contains("num_particles -5 refused"));

  // Counts beyond what a particle system holds are refused as negative ones are; a count beyond the
  // 32-bit range reads as the largest.
  for (const auto& [count, logged] : {std::pair{"1e6", "num_particles 1000000 refused"},
                                      std::pair{"16385", "num_particles 16385 refused"},
                                      std::pair{"1e12", "num_particles 2147483647 refused"}}) {
    Define("t_huge", std::string("{type particle_explosion} {num_particles ") + count + "}");
    auto* huge = static_cast<CFxParticle*>(Create("t_huge"));
    EXPECT_EQ(huge->mDescription.word[24].i, 0) << count;
    EXPECT_TRUE(log.Contains(logged)) << count;
  }
  Define("t_most", "{type particle_explosion} {num_particles 16384}");
  EXPECT_EQ(static_cast<CFxParticle*>(Create("t_most"))->mDescription.word[24].i, 16384);

  // Particles of no life end at once rather than living for ever.
  Define("t_lifeless", "{type particle_explosion} {num_particles 3} {lifetime_md {-1 0}}");
  auto* lifeless = static_cast<CFxParticle*>(Create("t_lifeless"));
  Frame(1200);
  Frame(1300);
  EXPECT_FALSE(OnList(lifeless));
}

TEST_F(FxTest, MeshExpandsPulsesAsAHotSpotAndComesBackAtItsSize) {
  Define("t_wave", "{type expanding_mesh} {mesh mesh/square10.msh} {start_expansion_vel 100} {max_vel 200} "
                   "{lifetime 1.5}");
  now_ms = 1000;
  auto* wave = static_cast<CFxMesh*>(Create("t_wave"));
  ASSERT_NE(wave, nullptr);
  const float initial = wave->mInitialLength;
  ASSERT_GT(initial, 0.0f);
  Frame(1500);
  EXPECT_NEAR(wave->GetSize(), initial + 50.0f, 0.01f);
  Frame(2000);
  EXPECT_NEAR(wave->GetSize(), initial + 100.0f, 0.01f);
  Frame(2600);
  Frame(2700);
  ASSERT_EQ(fx_.HeldCount("t_wave"), 1u);
  EXPECT_EQ(Create("t_wave"), wave);
  EXPECT_NEAR(wave->GetSize(), initial, 0.01f) << "a held mesh comes back at its size";

  Define("t_once", "{type expanding_mesh} {mesh mesh/square10.msh} {start_expansion_vel 100}");
  now_ms = 3000;
  auto* once = static_cast<CFxMesh*>(Create("t_once"));
  Frame(3500);
  const float after = once->GetSize();
  EXPECT_GT(after, initial);
  Frame(4000);
  EXPECT_FLOAT_EQ(once->GetSize(), after) << "a cap of 0 grows for one update only";

  Define("t_spot", "{type expanding_mesh} {mesh mesh/square10.msh} {transium_hotspot 1}");
  Define("fx_hotspot_death", "{type strip}");
  now_ms = 0;
  auto* spot = static_cast<CFxMesh*>(Create("t_spot"));
  float low = 2, high = -1;
  for (uint32_t t = 0; t < 4000; t += 50) {
    Frame(t);
    geMesh* root = nullptr;
    geMaterial* material = nullptr;
    geGetObjectRootMesh(spot->mHier, &root);
    geGetMeshMaterial(root, 0, &material);
    low = std::fmin(low, material->alpha);
    high = std::fmax(high, material->alpha);
  }
  EXPECT_FLOAT_EQ(low, 0.7f);
  EXPECT_FLOAT_EQ(high, 0.98f);

  // Removed, a hot spot leaves its death effect where it was (the scene makes it).
  SCENE scene;
  const float where[3] = {5, 6, 7};
  CFx* inScene = scene.Effects().CreateFx("t_spot", where, nullptr, nullptr);
  ASSERT_NE(inScene, nullptr);
  inScene->Kill();
  scene.Effects().UpdateAndRender(DISPLAY::GetCamera());
  CFx* death = scene.Effects().First();
  ASSERT_NE(death, nullptr);
  EXPECT_EQ(death->mType, 5);
  EXPECT_FLOAT_EQ(death->mPosition[1], 6.0f);
  scene.Effects().Purge();

  Define("t_nomesh", "{type expanding_mesh}");
  Define("t_badmesh", "{type expanding_mesh} {mesh missing.msh}");
  EXPECT_EQ(Create("t_nomesh"), nullptr);
  EXPECT_EQ(Create("t_badmesh"), nullptr);
}

TEST_F(FxTest, StripRingKeepsTheNewestSegmentsRecedesAndTwists) {
  auto strip = [this](const char* name, const std::string& keys) {
    PROPERTY_SET* set = Define(name, "{type strip} " + keys);
    const float at[3] = {0, 0, 0};
    auto* made = static_cast<CFxStrip*>(strips_(&fx_, name, set, at, nullptr));
    if (made) made->Start();
    return made;
  };
  CFxStrip* ring = strip("t_ring", "{max_segments 10} {width 2}");
  ASSERT_NE(ring, nullptr);
  for (int i = 0; i < 30; ++i) {
    ring->SetPosition(static_cast<float>(i), 0, 0);
    Frame(1000 + static_cast<uint32_t>(i));
  }
  EXPECT_EQ(ring->mSegments.Size(), 11);
  EXPECT_EQ(ring->mVertices.Size(), 22);
  EXPECT_FLOAT_EQ(ring->mSegments.At(0)->position[0], 19.0f) << "the newest 11 of 30";
  EXPECT_FLOAT_EQ(ring->mSegments.At(10)->position[0], 29.0f);

  CFxStrip* short_strip = strip("t_recede", "{max_segments 10} {max_vertices 8}");
  std::vector<int32_t> sizes;
  for (int i = 0; i < 12; ++i) {
    Frame(2000 + static_cast<uint32_t>(i));
    if (!OnList(short_strip)) break;  // receded to nothing, ended and gone
    sizes.push_back(short_strip->mSegments.Size());
  }
  EXPECT_EQ(sizes, (std::vector<int32_t>{1, 2, 3, 4, 5, 5, 4, 3, 2, 1}));

  CFxStrip* twist = strip("t_twist", "{max_segments 10} {width 2} {twist_sv {0 90}}");
  for (int i = 0; i < 5; ++i) Frame(3000 + static_cast<uint32_t>(i));
  const CFxStrip::OFFSET* first = twist->mVertices.At(0);
  const CFxStrip::OFFSET* second = twist->mVertices.At(2);
  const CFxStrip::OFFSET* fifth = twist->mVertices.At(8);
  // Width 2: the first cross-section is (0, -1, 0), the next turned by 90 degrees (0, 0, 1).
  EXPECT_NEAR(first->v[1], -1.0f, 1e-5f);
  EXPECT_NEAR(second->v[2], 1.0f, 1e-5f);
  EXPECT_NEAR(second->v[1], 0.0f, 1e-5f);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(fifth->v[k], first->v[k], 1e-5f);

  // Killed without lifetime: it stops growing and recedes; revived, it grows again.
  twist->Kill();
  EXPECT_FALSE(twist->IsKilled());
  Frame(3100);
  EXPECT_EQ(twist->mSegments.Size(), 4);
  twist->Revive();
  Frame(3200);
  EXPECT_EQ(twist->mSegments.Size(), 5);

  test_support::LogCapture log;
  EXPECT_EQ(strip("t_negative", "{max_segments -1}"), nullptr);
  EXPECT_TRUE(log.Contains("max_segments -1 refused"));

  // The renderers draw no list of more than 1024 vertices: a ribbon keeps at most 512 segments
  // (1024 vertices), so that it stays drawn, and a template asking for more fills no memory.
  for (const char* asked : {"511", "512", "100000000"}) {
    SCOPED_TRACE(asked);
    CFxStrip* longest = strip("t_long", std::string("{max_segments ") + asked + "}");
    ASSERT_NE(longest, nullptr);
    EXPECT_EQ(longest->mMaxSegments, 511);
    for (int i = 0; i < 600; ++i) Frame(4000 + static_cast<uint32_t>(i));
    EXPECT_EQ(longest->mSegments.Size(), 512);
    EXPECT_EQ(longest->mVertices.Size(), 1024);
  }
  EXPECT_TRUE(log.Contains("t_long: max_segments 100000000 held to 511"));
}

// A ribbon killed with its owner forgets the owner at once: its tail runs on for some frames after
// the owner's actor is freed, and ending the tail must not reach back into that actor.
TEST_F(FxTest, AStripKilledWithItsOwnerForgetsItBeforeItsTailRunsOut) {
  FX_TYPE_TABLE[5].create = strips_;
  Define("t_trail", "{type strip} {max_segments 10} {width 2}");
  auto* owner = new ACTOR();
  auto* trail = static_cast<CFxStrip*>(Create("t_trail", 0, 0, 0, owner));
  ASSERT_NE(trail, nullptr);
  owner->attachedEffect = trail;
  for (int i = 0; i < 6; ++i) {
    trail->SetPosition(static_cast<float>(i), 0, 0);
    Frame(1000 + static_cast<uint32_t>(i));
  }
  ASSERT_GT(trail->mSegments.Size(), 2);

  fx_.KillFxOfOwner(owner);
  EXPECT_EQ(trail->mOwner, nullptr);
  EXPECT_EQ(owner->attachedEffect, nullptr);
  delete owner;
  // The tail recedes a segment a frame and the strip ends; the sanitizers watch the freed actor.
  for (int i = 0; i < 20 && OnList(trail); ++i) Frame(2000 + static_cast<uint32_t>(i));
  EXPECT_FALSE(OnList(trail)) << "the tail ran out and the strip ended";
}

// The ribbon's colour and opacity come from the template as numbers of 0 to 1 made bytes: a value
// beyond that range, or one that is not a number, gives the nearer end of the byte (no number: 0)
// instead of running into the neighbouring byte.
TEST_F(FxTest, StripColoursBeyondTheirRangeAreHeldToAByte) {
  FX_TYPE_TABLE[5].create = strips_;
  struct Case {
    const char* mean_color;
    const char* alpha_fb;
    uint8_t rgb[3];  // as the 16-bit frame keeps them
  };
  const Case cases[] = {
      {"{1.2 0.5 0}", "1", {248, 124, 0}},  // 1.2 held to 255, not 306 - 256 = 50
      {"{nan 1e30 -1e30}", "1e30", {0, 252, 0}},
      {"{inf -inf 0.25}", "inf", {248, 0, 56}},
      {"{-1e30 2 1e30}", "{1 1e30}", {0, 252, 248}},
  };
  const double eye[4] = {0, -60, 0, 1}, angles[4] = {0, M_PI / 2, 0, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mean_color);
    Define("t_colour", std::string("{type strip} {max_segments 4} {width 20} {twist_sv {90 0}} {mean_color ") + c.mean_color +
                           "} {alpha_fb " + c.alpha_fb + "}");
    CFx* strip = Create("t_colour", -20, 0, 0);
    ASSERT_NE(strip, nullptr);
    std::map<uint16_t, int> seen;
    for (int frame = 1; frame <= 3; ++frame) {
      strip->SetPosition(-20.0f + 20.0f * static_cast<float>(frame), 0, 0);
      ASSERT_EQ(DISPLAY::BeginFrame(), 0);
      DISPLAY::SetCameraOrientation(eye, angles);
      DISPLAY::ClearFrame();
      Frame(1000 + 100 * static_cast<uint32_t>(frame));
      DISPLAY::EndFrame();
    }
    platform::Surface* surface = DISPLAY::GetCameraSurface();
    ASSERT_NE(surface, nullptr);
    const uint16_t background = surface->pixel16(0, 0);
    for (int y = 0; y < 360; ++y)  // the view
      for (int x = 0; x < surface->width(); ++x)
        if (surface->pixel16(x, y) != background) ++seen[surface->pixel16(x, y)];
    ASSERT_FALSE(seen.empty()) << "the ribbon is drawn";
    const uint16_t p = std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    EXPECT_EQ((p >> 11) << 3, c.rgb[0]);
    EXPECT_EQ(((p >> 5) & 63) << 2, c.rgb[1]);
    EXPECT_EQ((p & 31) << 3, c.rgb[2]);
    fx_.Purge();
  }
}

TEST_F(FxTest, StripQueueOverwritesItsOldestAndChecksItsIndex) {
  using Offset = CFxStrip::OFFSET;
  auto element = [](int i) { return Offset{{static_cast<float>(i), 0, 0}}; };
  CFxQueue<Offset> queue;
  test_support::LogCapture log;
  queue.Push(element(1));
  EXPECT_TRUE(log.Contains("ASSERT FAILED: mQueue != 0 - Queue not initialized"));
  ASSERT_TRUE(queue.Init(3));
  EXPECT_FALSE(queue.Init(3));
  EXPECT_TRUE(log.Contains("ASSERT FAILED: mQueue == 0 - Queue already initialized"));
  for (int i = 1; i <= 5; ++i) queue.Push(element(i));
  EXPECT_EQ(queue.Size(), 3);
  EXPECT_FLOAT_EQ(queue.At(0)->v[0], 3.0f);
  EXPECT_FLOAT_EQ(queue.At(2)->v[0], 5.0f);
  EXPECT_EQ(queue.At(3), nullptr);
  EXPECT_TRUE(log.Contains("ASSERT FAILED: (index >= 0) && (index < mSize) - index out of range"));
  queue.PopFront();
  EXPECT_FLOAT_EQ(queue.At(0)->v[0], 4.0f);
}

TEST_F(FxTest, SpritePlaysOnceAndMirrorsItsTexture) {
  Define("t_flash", "{type animated_sprite} {pics {one.bmp two.bmp three.bmp}} {dimensions {4 2}} {flip_uv {1 0}}");
  now_ms = 1000;
  auto* flash = static_cast<CFxSprite*>(Create("t_flash"));
  ASSERT_NE(flash, nullptr);
  EXPECT_FLOAT_EQ(flash->mPlayTime, 0.25f);
  geVertexRecord corners[4];
  ASSERT_EQ(geGetMeshVertices(flash->mQuad, 0, 4, corners), 0);
  EXPECT_FLOAT_EQ(corners[0].u, 1.0f) << "mirrored left to right";
  EXPECT_FLOAT_EQ(corners[1].u, 0.0f);
  EXPECT_FLOAT_EQ(corners[0].x, -2.0f);
  Frame(1200);
  EXPECT_TRUE(OnList(flash));
  Frame(1300);
  EXPECT_FALSE(OnList(flash)) << "played once and finished";

  Define("t_loop", "{type animated_sprite} {pics {one.bmp two.bmp three.bmp}} {dimensions {1 1}} {loop 1} {lifetime 1}");
  auto* loop = static_cast<CFxSprite*>(Create("t_loop"));
  ASSERT_NE(loop, nullptr);
  Frame(1600);
  Frame(1900);
  EXPECT_TRUE(OnList(loop)) << "a looping sprite lives out its lifetime";
  Frame(2400);
  EXPECT_FALSE(OnList(loop));

  Define("t_nopics", "{type animated_sprite}");
  EXPECT_EQ(Create("t_nopics"), nullptr);
}

// One effect of each kind drawn by the software renderer (the Direct3D back end is not there
// yet), byte-exact against the golden picture, reviewed by eye: the white square mesh lying on
// the left; the red 8 x 8 sprite centred on the view's middle column (x 0); the strip's blue
// ribbon rising to the right in front of it, full width at its newest (upper) end and narrowing
// to nothing at its oldest; the yellow particle burst on the right; the emitter's four green
// sprites along its 20-wide line at the top. The light effect lights nothing here: the video set
// has dynamic lights off. KORVAN_WRITE_GOLDEN=1 writes the picture as the new golden file.
TEST_F(FxTest, OneEffectOfEachKindMatchesTheGoldenPicture) {
  FX_TYPE_TABLE[5].create = strips_;
  platform::crt_srand(1);  // the spreads of the burst and the emitter come from rand()
  Define("g_mesh", "{type expanding_mesh} {mesh mesh/square10.msh}");
  Define("g_light", "{type light} {mean_color {1 0.2 0.2}} {range 1}");
  Define("g_sprite", "{type animated_sprite} {pics one.bmp} {dimensions {8 8}} {loop 1}");
  Define("g_burst", "{type particle_explosion} {num_particles 40} {delta_pos 3} {extent_md {1 0}} "
                    "{lifetime_md {100 0}} {mean_color {1 1 0.5}} {lifetime 100}");
  Define("g_strip", "{type strip} {max_segments 20} {width 3} {mean_color {0.2 0.6 1}} {taper_fb {1 0}} {twist_sv {90 0}}");
  Define("g_dot", "{type animated_sprite} {pics two.bmp} {dimensions {2 2}} {lifetime 100}");
  Define("g_emitter", "{type new_emitter} {emit_fx g_dot} {num_emissions 4} {emission_frequency 1} "
                      "{max_emitters_to_emit 4} {dimensions {20 0}} {normal {0 0 1}}");
  now_ms = 1000;
  ASSERT_NE(Create("g_mesh", -25, 0, 0), nullptr);
  ASSERT_NE(Create("g_light", -20, -5, 5), nullptr);
  ASSERT_NE(Create("g_sprite", 0, 0, 8), nullptr);
  ASSERT_NE(Create("g_burst", 20, 0, 8), nullptr);
  CFx* strip = Create("g_strip", -10, -10, 0);
  ASSERT_NE(strip, nullptr);
  ASSERT_NE(Create("g_emitter", 0, 10, 20), nullptr);
  const double eye[4] = {0, -60, 20, 1}, angles[4] = {0.3, M_PI / 2, 0, 1};
  for (int frame = 1; frame <= 10; ++frame) {
    strip->SetPosition(-10.0f + 2.0f * static_cast<float>(frame), -10.0f, 2.0f * static_cast<float>(frame));
    now_ms = 1000 + 100 * static_cast<uint32_t>(frame);
    aeSetClock(static_cast<float>(now_ms) * 0.001f);
    ASSERT_EQ(DISPLAY::BeginFrame(), 0);
    DISPLAY::SetCameraOrientation(eye, angles);
    DISPLAY::ClearFrame();
    fx_.UpdateAndRender(DISPLAY::GetCamera());
    DISPLAY::EndFrame();
  }
  ExpectGoldenPicture("effects.png");
}

}  // namespace

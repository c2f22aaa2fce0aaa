// The per-frame step of playfield objects: terrain following, hovering and spinning items, the
// paddock spin, building and dismantling, and the actor's pose.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "jitter_world.h"
#include "korvan_shared/heightmap.h"
#include "support/log_capture.h"

namespace {

using jitter_test::Box;
using jitter_test::CountingObserver;
using jitter_test::RecordingActor;
using jitter_test::RecordingSounds;
using jitter_test::SetGeometry;
using jitter_test::World;

constexpr double kGround = 1500.0;  // the flat terrain of seed 0
const KV_OBJECT_ID kJitterUpdateRegion(OBJECT_TYPE_REGION, 7);

// A current region over flat terrain, with a collision context.
struct UpdateWorld : World {
  HEIGHTMAP terrain;
  COLLISION_CONTEXT collision;
  KV_REFERENCE region;

  UpdateWorld() {
    EXPECT_TRUE(terrain.Generate(0, 0, 0));
    context.height_map = &terrain;
    collision.Init(-80000, 80000, -80000, 80000, 64, 64);
    context.collision_context = &collision;
    region = dictionary.FindOrCreate(kJitterUpdateRegion);
    context.current_region = region;
    // A plain playfield object: the base's own build and dismantle steps (buildings have theirs).
    factory.Register(OBJECT_TYPE_LOCAL, &jitter_test::Create<KV_JITTER>);
  }

  // A resolved object lying in the current region at (100, 200, z).
  KV_JITTER* InRegion(uint16_t type, uint32_t number, PROTOTYPE* prototype, KV_REFERENCE* holder, double z = kGround) {
    KV_JITTER* object = Make(type, number, holder);
    object->SetState(KV_OBJECT_BASE::kResolved);
    object->_Container = kJitterUpdateRegion;
    object->prototype = prototype;
    object->position = VECTOR4D(100.0, 200.0, z, 1.0);
    return object;
  }
};

PROTOTYPE* Prototype(uint16_t id, uint8_t buildTime, float heightOffset = 0.0f) {
  PROTOTYPE* p = FindOrCreatePrototype(id);
  p->build_time = buildTime;
  p->height_offset = heightOffset;
  return p;
}

// Gives the body one solid box and files it where the object stands.
void AddBox(KV_JITTER* object, COLLISION_CONTEXT& context, const VECTOR4D& lo, const VECTOR4D& hi) {
  auto* box = new COLLISION_BOX;
  box->Init(lo, hi, true, 0);
  object->body.AddBox(box);
  context.Place(object->body, object->position);
}

double Heading(const KV_JITTER* object) { return object->orientation.y; }

// ---------------------------------------------------------------------------------------------
// Update

TEST(JitterUpdate, ALooseItemRisesTwentyUnitsASecondToAHundredAndThenSpins) {
  UpdateWorld world;
  KV_REFERENCE r;
  KV_JITTER* item = world.InRegion(OBJECT_TYPE_WEAPON, 1, Prototype(14101, 40), &r);
  item->built_in = 1;
  for (int step = 1; step <= 19; ++step) {
    item->Update(0.25);
    ASSERT_EQ(item->position.z, kGround + 5.0 * step) << step;
    ASSERT_EQ(Heading(item), 0.0) << step;
  }
  // At 100 units it starts to turn: 20π / build time radians a second.
  item->Update(0.25);
  EXPECT_EQ(item->position.z, kGround + 100.0);
  EXPECT_NEAR(Heading(item), std::numbers::pi / 8, 1e-9);
  // The step that finds it exactly at 100 still lifts it once more; then it only turns.
  item->Update(0.25);
  EXPECT_EQ(item->position.z, kGround + 105.0);
  item->Update(0.25);
  item->Update(0.25);
  EXPECT_EQ(item->position.z, kGround + 105.0);
  EXPECT_NEAR(Heading(item), 4 * std::numbers::pi / 8, 1e-9);

  // Off the ground it forgets its hover height.
  item->onGround = 0;
  item->Update(0.25);
  EXPECT_EQ(item->hoverOffset, 0.0f);
}

TEST(JitterUpdate, OnlyBuiltItemsHoverAndOtherObjectsFollowTheTerrain) {
  const struct {
    uint16_t type;
    uint8_t built;
    double z;  // after one step of 0.5 s from 1700
  } cases[] = {
      {OBJECT_TYPE_WEAPON, 1, kGround + 10.0},   {OBJECT_TYPE_MODIFIER, 1, kGround + 10.0},
      {OBJECT_TYPE_ARMOR, 1, kGround + 10.0},    {OBJECT_TYPE_GEAR, 1, kGround + 10.0},
      {OBJECT_TYPE_WEAPON, 0, kGround},          {OBJECT_TYPE_ROVER, 1, kGround},
      {OBJECT_TYPE_TRANSIUM, 1, kGround},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " built " << int{c.built});
    UpdateWorld world;
    KV_REFERENCE r;
    KV_JITTER* object = world.InRegion(c.type, 1, Prototype(14102, 10), &r, kGround);
    object->built_in = c.built;
    object->Update(0.5);
    EXPECT_EQ(object->position.z, c.z);
    // Lifted into the air, a hovering item comes down only by its physics; a plain object is put
    // back on the terrain at once.
    object->position.z = 1700.0;
    object->Update(0.5);
    if (c.z == kGround) {
      EXPECT_EQ(object->position.z, kGround);
    }
  }
}

TEST(JitterUpdate, OnlyObjectsLyingInTheCurrentRegionAreUpdated) {
  UpdateWorld world;
  for (const KV_OBJECT_ID& container : {KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 3), KV_OBJECT_ID(OBJECT_TYPE_REGION, 8)}) {
    SCOPED_TRACE(ToString(container));
    KV_REFERENCE r;
    KV_JITTER* object = world.InRegion(OBJECT_TYPE_WEAPON, 2, Prototype(14103, 10), &r, 1700.0);
    object->built_in = 1;
    object->_Container = container;
    object->buildTimer = 5.0f;
    object->Update(1.0);
    EXPECT_EQ(object->position.z, 1700.0);
    EXPECT_EQ(object->buildTimer, 5.0f);
    EXPECT_EQ(object->changed, 0);
  }
}

TEST(JitterUpdate, AnObjectInAPaddockSpinsInPlaceInsteadOfMoving) {
  UpdateWorld world;
  KV_REFERENCE b, r;
  KV_JITTER* pen = world.InRegion(OBJECT_TYPE_BUILDING, 1, Prototype(14104, 10), &b);
  // A plain object: rovers have steps of their own.
  KV_JITTER* rover = world.InRegion(OBJECT_TYPE_LOCAL, 2, Prototype(14104, 10), &r);
  rover->built_in = 1;
  rover->velocity = VECTOR4D(300.0, 0.0, 0.0, 1.0);
  rover->paddock = pen;
  rover->Update(0.25);
  EXPECT_NEAR(Heading(rover), std::numbers::pi / 2, 1e-9);
  EXPECT_EQ(rover->position.x, 100.0);
  // Out of the paddock the same rover moves.
  rover->paddock = KV_REFERENCE();
  rover->Update(0.25);
  EXPECT_NE(rover->position.y, 200.0);
}

// ---------------------------------------------------------------------------------------------
// Building

TEST(JitterBuild, ABuildingRisesAndTurnsOnceASecondUntilItsBuildTimeIsOver) {
  PROTOTYPE* p = Prototype(14110, 10, 20.0f);
  p->Set("fx_build", "build_sparks");
  p->continuous_sound = 33;
  UpdateWorld world;
  RecordingSounds sounds;
  KV_REFERENCE r;
  KV_JITTER* building = world.InRegion(OBJECT_TYPE_LOCAL, 5, p, &r);
  building->built_in = 1;
  building->hitPointsMax = 300;
  building->_HitPoints = 1;
  auto* actor = static_cast<RecordingActor*>(building->InitGraphics("hall.msh"));
  ASSERT_NE(actor, nullptr);
  building->buildTimer = 10.0f;
  CountingObserver watcher;
  watcher.SetSubject(REF_HANDLE<OBSERVABLE>(building));

  // Build height 100 (no collision height) + offset 20 over 10 s: 12 units a second.
  building->Update(0.25);
  EXPECT_EQ(building->position.z, kGround + 3.0);
  EXPECT_NEAR(Heading(building), std::numbers::pi / 2, 1e-9);
  EXPECT_EQ(building->velocity.z, 12.0);
  EXPECT_EQ(building->worldVelocity.z, 12.0);
  EXPECT_EQ(building->buildTimer, 9.75f);
  EXPECT_EQ(building->changed, 1);
  // The first step shows the build effect on the ground under the object, for its actor.
  ASSERT_EQ(world.scene.effects.size(), 1u);
  jitter_test::RecordingFx* fx = world.scene.effects[0].get();
  EXPECT_EQ(fx->name, "build_sparks");
  EXPECT_EQ(fx->owner, actor);
  EXPECT_EQ(actor->buildEffect, fx);
  ASSERT_EQ(fx->placed.size(), 1u);
  EXPECT_EQ(fx->placed[0].z, kGround);
  EXPECT_EQ(fx->place_flags[0], 0);

  building->Update(0.25);
  ASSERT_EQ(fx->moved.size(), 1u);
  EXPECT_EQ(fx->moved[0].z, kGround + 3.0);  // where the step began
  EXPECT_EQ(world.scene.effects.size(), 1u);
  EXPECT_EQ(watcher.notified, 0);

  for (int step = 3; step <= 40; ++step) building->Update(0.25);
  EXPECT_EQ(building->buildTimer, 0.0f);
  EXPECT_EQ(building->position.z, kGround + 120.0);
  EXPECT_NEAR(Heading(building), 20 * std::numbers::pi, 1e-9);  // ten turns
  EXPECT_EQ(building->GetHitPoints(), 300);
  EXPECT_EQ(watcher.notified, 1);
  ASSERT_EQ(world.scene.killed.size(), 1u);
  EXPECT_EQ(world.scene.killed[0], actor);
  EXPECT_EQ(actor->buildEffect, nullptr);
  EXPECT_EQ(building->soundIds[1], 33);
  ASSERT_EQ(sounds.started.size(), 1u);
  EXPECT_EQ(sounds.started[0].kind, 2);
  watcher.SetSubject(REF_HANDLE<OBSERVABLE>());

  // Done: the next step is an ordinary one.
  building->Update(0.25);
  EXPECT_EQ(building->buildTimer, 0.0f);
  EXPECT_EQ(building->position.z, kGround);
}

TEST(JitterBuild, FinishedGearDoesNotStartItsContinuousSound) {
  UpdateWorld world;
  RecordingSounds sounds;
  for (uint16_t type : {OBJECT_TYPE_GEAR, OBJECT_TYPE_ROVER}) {
    KV_REFERENCE r;
    KV_JITTER* object = world.InRegion(type, 9, Prototype(14111, 2), &r);
    object->buildTimer = 2.0f;
    object->Build(2.0);
    EXPECT_EQ(object->buildTimer, 0.0f);
  }
  ASSERT_EQ(sounds.started.size(), 1u);
  EXPECT_EQ(sounds.started[0].id, KV_OBJECT_ID(OBJECT_TYPE_ROVER, 9));
}

TEST(JitterBuild, ARoverInTheWayHoldsTheBuildUntilItMoves) {
  UpdateWorld world;
  KV_REFERENCE b, r;
  KV_JITTER* building = world.InRegion(OBJECT_TYPE_LOCAL, 5, Prototype(14112, 10, 20.0f), &b);
  building->built_in = 1;
  AddBox(building, world.collision, VECTOR4D(-50, -50, 0, 1), VECTOR4D(50, 50, 50, 1));
  KV_JITTER* rover = world.InRegion(OBJECT_TYPE_ROVER, 6, nullptr, &r, kGround + 60.0);
  rover->built_in = 1;
  AddBox(rover, world.collision, VECTOR4D(-50, -50, 0, 1), VECTOR4D(50, 50, 40, 1));
  building->buildTimer = 10.0f;

  test_support::LogCapture log;
  for (int step = 0; step < 3; ++step) {
    building->Update(1.0);
    EXPECT_EQ(building->buildTimer, 10.0f) << step;
    EXPECT_LE(building->position.z, kGround + 10.0 + 1e-6) << step;
  }
  EXPECT_GT(building->position.z, kGround);
  EXPECT_FALSE(log.Contains("Dislodging"));
  EXPECT_EQ(rover->velocity.x, 0.0);

  world.collision.Place(rover->body, VECTOR4D(5000, 5000, kGround, 1));
  building->Update(1.0);
  EXPECT_EQ(building->buildTimer, 9.0f);
}

TEST(JitterBuild, OtherObjectsInTheWayAreThrownClear) {
  UpdateWorld world;
  KV_REFERENCE b, w;
  KV_JITTER* building = world.InRegion(OBJECT_TYPE_LOCAL, 5, Prototype(14113, 10), &b);
  building->built_in = 1;
  AddBox(building, world.collision, VECTOR4D(-50, -50, 0, 1), VECTOR4D(50, 50, 50, 1));
  KV_JITTER* weapon = world.InRegion(OBJECT_TYPE_WEAPON, 6, nullptr, &w, kGround + 55.0);
  weapon->built_in = 1;
  AddBox(weapon, world.collision, VECTOR4D(-10, -10, 0, 1), VECTOR4D(10, 10, 10, 1));
  building->buildTimer = 10.0f;

  test_support::LogCapture log;
  building->Update(1.0);
  EXPECT_EQ(building->buildTimer, 10.0f);
  EXPECT_TRUE(log.Contains("BUILDING: ID(local:5) Dislodging blocking object: ID(weapon:6)\n"));
  EXPECT_EQ(weapon->velocity.x, 500.0);
  EXPECT_EQ(weapon->velocity.y, 500.0);
  EXPECT_EQ(weapon->velocity.z, 500.0);
  EXPECT_EQ(weapon->onGround, 0);
  for (double angle : {weapon->displayOrientation.x, weapon->displayOrientation.y, weapon->displayOrientation.z}) {
    EXPECT_GE(angle, 0.0);
    EXPECT_LE(angle, 32767.0);
  }
  EXPECT_EQ(weapon->displayOrientation.w, 1.0);
  // Moving, it no longer blocks.
  building->Update(1.0);
  EXPECT_EQ(building->buildTimer, 9.0f);
}

TEST(JitterBuild, WithoutABuildTimeTheBuildEndsAtOnce) {
  UpdateWorld world;
  for (PROTOTYPE* p : {Prototype(14114, 0), static_cast<PROTOTYPE*>(nullptr)}) {
    SCOPED_TRACE(p ? "build time 0" : "no prototype");
    KV_REFERENCE r;
    KV_JITTER* object = world.InRegion(OBJECT_TYPE_LOCAL, 1, p, &r);
    object->hitPointsMax = 80;
    object->buildTimer = 3.0f;
    object->Update(0.5);
    EXPECT_EQ(object->buildTimer, 0.0f);
    EXPECT_EQ(object->GetHitPoints(), 80);
    EXPECT_EQ(object->position.z, kGround);
    EXPECT_EQ(Heading(object), 0.0);
  }
}

// ---------------------------------------------------------------------------------------------
// Dismantling

TEST(JitterDismantle, TheObjectSinksByItsHeightOverAQuarterOfItsBuildTime) {
  PROTOTYPE* p = Prototype(14120, 10, 20.0f);  // a quarter: 2 s
  SetGeometry(p, {Box{{-50, -50, 0}, {50, 50, 60}}});
  UpdateWorld world;
  RecordingSounds sounds;
  KV_REFERENCE r;
  KV_JITTER* building = world.InRegion(OBJECT_TYPE_LOCAL, 7, p, &r, kGround + 80.0);
  building->built_in = 1;
  building->LoadCollision();
  auto* actor = building->InitGraphics("hall.msh");
  actor->visible = 0;
  building->buildTimer = -2.0f;

  test_support::LogCapture log;
  building->Dismantle(0.5);
  EXPECT_EQ(actor->visible, 1);
  EXPECT_TRUE(log.Contains(") : ID(local:7)beginning dismantle...\n"));
  // From the terrain + offset down by height + offset (80 units) at 40 units a second.
  EXPECT_EQ(building->position.z, kGround + 20.0 - 20.0);
  EXPECT_EQ(building->velocity.z, -40.0);
  EXPECT_EQ(building->buildTimer, -1.5f);
  EXPECT_FALSE(log.Contains("dismantle complete!"));
  for (int step = 0; step < 3; ++step) building->Dismantle(0.5);
  EXPECT_EQ(building->position.z, kGround - 60.0);
  EXPECT_EQ(building->buildTimer, 0.0f);
  EXPECT_TRUE(log.Contains(") : dismantle complete!\n"));
  ASSERT_EQ(sounds.stopped.size(), 1u);
  EXPECT_EQ(sounds.stopped[0].kind, 4);
  EXPECT_EQ(building->built_in, 1);  // unbuilt only by FinishDismantle
}

TEST(JitterDismantle, ABuildTimeBelowFourSinksTheObjectAtOnce) {
  PROTOTYPE* p = Prototype(14121, 3, 20.0f);
  SetGeometry(p, {Box{{-50, -50, 0}, {50, 50, 60}}});
  UpdateWorld world;
  KV_REFERENCE r;
  KV_JITTER* building = world.InRegion(OBJECT_TYPE_LOCAL, 8, p, &r, kGround + 80.0);
  building->built_in = 1;
  building->LoadCollision();
  building->buildTimer = 0.0f;
  test_support::LogCapture log;
  building->Dismantle(0.1);
  EXPECT_TRUE(log.Contains("beginning dismantle..."));
  EXPECT_TRUE(log.Contains("dismantle complete!"));
  EXPECT_TRUE(std::isfinite(building->position.z));
  EXPECT_EQ(building->position.z, kGround - 60.0);
  EXPECT_EQ(building->buildTimer, 0.0f);
}

TEST(JitterDismantle, FinishingLeavesTheObjectUnbuiltOnTheTerrainAndOutOfItsPaddock) {
  UpdateWorld world;
  KV_REFERENCE b, r;
  auto* pen = dynamic_cast<KV_BUILDING*>(world.InRegion(OBJECT_TYPE_BUILDING, 1, nullptr, &b));
  // A plain object: rovers have steps of their own.
  KV_JITTER* rover = world.InRegion(OBJECT_TYPE_LOCAL, 3, Prototype(14122, 8), &r, 1400.0);
  rover->built_in = 1;
  rover->buildTimer = 0.5f;
  rover->paddock = b;
  pen->_paddock_objects.Insert(r);
  CountingObserver watcher;
  watcher.SetSubject(REF_HANDLE<OBSERVABLE>(rover));

  test_support::LogCapture log;
  rover->Destroy();
  EXPECT_EQ(rover->built_in, 0);
  EXPECT_EQ(watcher.notified, 1);
  EXPECT_EQ(rover->changed, 1);
  EXPECT_EQ(rover->buildTimer, 0.0f);
  EXPECT_EQ(rover->position.z, kGround);
  EXPECT_FALSE(pen->_paddock_objects.Contains(rover->GetId()));
  EXPECT_EQ(rover->paddock.Get(), pen);
  EXPECT_TRUE(log.Contains(") : Removed ID(local:3) from paddock on dismantling it.\n"));
  watcher.SetSubject(REF_HANDLE<OBSERVABLE>());

  // A paddock that is not resolved keeps its set.
  pen->_paddock_objects.Insert(r);
  pen->SetState(KV_OBJECT_BASE::kUnresolved);
  test_support::LogCapture quiet;
  rover->FinishDismantle(0);
  EXPECT_TRUE(pen->_paddock_objects.Contains(rover->GetId()));
  EXPECT_FALSE(quiet.Contains("Removed"));
  pen->_paddock_objects.Empty();
}

TEST(JitterDismantle, AnObjectHeldOnlyByItsPaddockOutlivesItsRemoval) {
  UpdateWorld world;
  KV_REFERENCE b;
  auto* pen = dynamic_cast<KV_BUILDING*>(world.InRegion(OBJECT_TYPE_BUILDING, 1, nullptr, &b));
  {
    KV_REFERENCE r;
    KV_JITTER* rover = world.InRegion(OBJECT_TYPE_ROVER, 4, nullptr, &r);
    rover->paddock = b;
    pen->_paddock_objects.Insert(r);
  }
  KV_JITTER* rover = dynamic_cast<KV_JITTER*>(pen->_paddock_objects.begin()->Get());
  rover->FinishDismantle(0);  // the last count goes with the paddock entry, after the step
  EXPECT_TRUE(pen->_paddock_objects.IsEmpty());
  EXPECT_FALSE(world.dictionary.Find(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 4)));
}

// ---------------------------------------------------------------------------------------------
// Graphics

TEST(JitterPose, TheActorTakesThePoseOfTheObjectsState) {
  const VECTOR4D turned(0.0, 1.0, 0.0, 1.0), tumbling(0.5, 2.0, 0.25, 1.0);
  const struct {
    float buildTimer;
    uint8_t onGround;
    VECTOR4D angles;
  } cases[] = {{2.0f, 0, turned}, {-1.0f, 0, turned}, {0.0f, 1, turned}, {0.0f, 0, tumbling}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.buildTimer << " " << int{c.onGround});
    UpdateWorld world;
    KV_REFERENCE r;
    KV_JITTER* object = world.InRegion(OBJECT_TYPE_WEAPON, 1, nullptr, &r, 1600.0);
    auto* actor = static_cast<RecordingActor*>(object->InitGraphics("gun.msh"));
    object->orientation = turned;
    object->displayOrientation = tumbling;
    object->buildTimer = c.buildTimer;
    object->onGround = c.onGround;
    object->UpdateGraphics();
    EXPECT_EQ(actor->updates, 1);
    EXPECT_EQ(actor->position.z, 1600.0);
    EXPECT_EQ(actor->angles.x, c.angles.x);
    EXPECT_EQ(actor->angles.y, c.angles.y);
  }
}

TEST(JitterPose, TheActorChoosesItsDetailByTheSquaredDistanceToTheLocalPlayer) {
  UpdateWorld world;
  KV_REFERENCE r, p;
  KV_JITTER* object = world.InRegion(OBJECT_TYPE_WEAPON, 1, nullptr, &r, 1600.0);
  auto* actor = static_cast<RecordingActor*>(object->InitGraphics("gun.msh"));
  object->UpdateGraphics();  // no local player: no distance
  EXPECT_TRUE(actor->lods.empty());

  KV_JITTER* player = world.Make(OBJECT_TYPE_PLAYER, 2, &p);
  player->position = VECTOR4D(103.0, 204.0, 1612.0, 1.0);
  local_player = p;
  object->UpdateGraphics();
  ASSERT_EQ(actor->lods.size(), 1u);
  EXPECT_EQ(actor->lods[0], 169.0f);

  // An object inside a holder is not posed here.
  object->_Container = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 2);
  const int posed = actor->updates;
  object->UpdateGraphics();
  EXPECT_EQ(actor->updates, posed);
  EXPECT_EQ(actor->lods.size(), 1u);
}

TEST(JitterPose, RefreshModelShowsTheModelAndSoundOfTheBuildState) {
  PROTOTYPE* p = FindOrCreatePrototype(14130);
  p->Set("static_model", "tower.msh");
  p->continuous_sound = 21;
  p->activate_sound = 22;
  const struct {
    uint8_t built;
    float buildTimer;
    const char* model;
    uint8_t continuous;
  } cases[] = {{1, 0.0f, "tower.msh", 21}, {1, 4.0f, "tower.msh", 50}, {0, 0.0f, "jitter.msh", 41}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.continuous);
    UpdateWorld world;
    RecordingSounds sounds;
    KV_REFERENCE r;
    KV_JITTER* object = world.InRegion(OBJECT_TYPE_BUILDING, 1, p, &r);
    object->buildTimer = c.buildTimer;
    object->RefreshModel(c.built);
    ASSERT_EQ(world.scene.requests.size(), 1u);
    EXPECT_EQ(world.scene.requests[0], c.model);
    EXPECT_EQ(object->soundIds[1], c.continuous);
    EXPECT_EQ(object->soundIds[0], c.built ? 22 : KV_JITTER::kNoSound);
    EXPECT_EQ(sounds.cleared.size(), 1u);
    ASSERT_EQ(sounds.started.size(), 1u);
    EXPECT_EQ(sounds.started[0].kind, 2);
    // Outside the current region it stays silent.
    object->_Container = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 4);
    object->RefreshModel(c.built);
    EXPECT_EQ(sounds.started.size(), 1u);
  }
}

}  // namespace

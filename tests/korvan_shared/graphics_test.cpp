// The scene actor of a playfield object.
#include <gtest/gtest.h>

#include "jitter_world.h"
#include "support/log_capture.h"

namespace {

using jitter_test::RecordingActor;
using jitter_test::World;

// Checks how a KV_JITTER creates, poses, replaces and gives up the scene actor that stands for it.
// The world's recording scene notes the models requested and the actors deleted, and hands out
// RecordingActors that keep what they were told. An object owns at most one actor: a new
// InitGraphics deletes the old one first, and destroying the object deletes the last. Position and
// orientation belong to the object and reach the actor only when a call passes them on.
TEST(JitterGraphics, InitGraphicsTwiceLeavesTheSecondActor) {
  World world;
  KV_REFERENCE r;
  KV_JITTER* object = world.Make(OBJECT_TYPE_ROCK, 1, &r);
  ACTOR_BASE* first = object->InitGraphics("rock.msh");
  ASSERT_NE(first, nullptr);
  ACTOR_BASE* second = object->InitGraphics("crystal.msh");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(object->GetActor(), second);
  EXPECT_EQ(world.scene.deleted, 1);
  EXPECT_EQ(static_cast<RecordingActor*>(second)->model, "crystal.msh");
  EXPECT_EQ(world.scene.requests, (std::vector<std::string>{"rock.msh", "crystal.msh"}));
  EXPECT_EQ(world.scene.owners, (std::vector<KV_JITTER*>{object, object}));

  // The object deletes its actor when it goes.
  r = KV_REFERENCE();
  EXPECT_EQ(world.scene.deleted, 2);
}

TEST(JitterGraphics, AModelTheSceneCannotLoadLeavesNoActor) {
  World world;
  world.scene.refused = "broken.msh";
  KV_REFERENCE r;
  KV_JITTER* object = world.Make(OBJECT_TYPE_ROCK, 1, &r);
  // A first model has to load, so that the failed request below has an actor to lose.
  ASSERT_NE(object->InitGraphics("rock.msh"), nullptr);
  // Capturing starts after the successful load, so the single line expected belongs to the
  // failure.
  test_support::LogCapture log;
  EXPECT_EQ(object->InitGraphics("broken.msh"), nullptr);
  EXPECT_EQ(object->GetActor(), nullptr);
  // The old actor is gone although nothing replaced it; a failed load does not fall back to the
  // previous model.
  EXPECT_EQ(world.scene.deleted, 1);
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  // The message is matched in two pieces so that the source line number between them may change.
  EXPECT_NE(lines[0].find("korvan_shared/graphics.cpp("), std::string::npos);
  EXPECT_NE(lines[0].find(") : ASSERT FAILED: _scene_object - KV_JITTER::InitGraphics: scene.NewActor failed to "
                          "allocate model: broken.msh\n"),
            std::string::npos);

  // Without a scene nothing can be made; an absent name logs as empty.
  world.context.scene = nullptr;
  test_support::LogCapture again;
  EXPECT_EQ(object->InitGraphics(nullptr), nullptr);
  EXPECT_TRUE(again.Contains("failed to allocate model: \n"));
}

// A new object has no actor until a model is loaded. Each call must cope with that, and the empty
// request list shows that none of them loads a model on demand.
TEST(JitterGraphics, WithoutAnActorEveryCallDoesNothing) {
  World world;
  KV_REFERENCE r;
  KV_JITTER* object = world.Make(OBJECT_TYPE_ROCK, 1, &r);
  EXPECT_EQ(object->ReleaseSceneObject(), 0);
  EXPECT_FALSE(object->SyncSceneObject());
  EXPECT_FALSE(object->SetScenePose(VECTOR4D(1, 2, 3, 1), VECTOR4D(0, 1, 0, 1)));
  object->SetActorVisible(0);
  EXPECT_EQ(object->SetActorTranslucent(1), nullptr);
  object->KillEffects();
  EXPECT_TRUE(world.scene.killed.empty());
  EXPECT_TRUE(world.scene.requests.empty());
}

TEST(JitterGraphics, TheObjectPosesShowsAndReleasesItsActor) {
  World world;
  KV_REFERENCE r;
  KV_JITTER* object = world.Make(OBJECT_TYPE_ROCK, 1, &r);
  // The cast holds because this scene makes RecordingActors.
  auto* actor = static_cast<RecordingActor*>(object->LoadGenericModel());
  ASSERT_NE(actor, nullptr);
  EXPECT_EQ(actor->model, "jitter.msh");

  object->position = VECTOR4D(10, 20, 30, 1);
  object->orientation = VECTOR4D(0.1, 0.2, 0.3, 1);
  // Copies the object's own position and orientation to the actor and updates it once.
  EXPECT_TRUE(object->SyncSceneObject());
  EXPECT_EQ(actor->position.y, 20.0);
  EXPECT_EQ(actor->angles.z, 0.3);
  EXPECT_EQ(actor->updates, 1);
  // Poses the actor alone: its x becomes -1 while the object's stays 10, so the two may differ
  // until the next sync.
  EXPECT_TRUE(object->SetScenePose(VECTOR4D(-1, -2, -3, 1), VECTOR4D(1, 1, 1, 1)));
  EXPECT_EQ(actor->position.x, -1.0);
  EXPECT_EQ(object->position.x, 10.0);
  EXPECT_EQ(actor->updates, 2);

  object->SetActorVisible(0);
  EXPECT_EQ(actor->visible, 0);
  EXPECT_EQ(object->SetActorTranslucent(1), actor);
  EXPECT_EQ(actor->translucent, 1);
  object->KillEffects();
  EXPECT_EQ(world.scene.killed, std::vector<ACTOR_BASE*>{actor});

  // Answers 1 when there was an actor to release, against 0 for an object without one.
  EXPECT_EQ(object->ReleaseSceneObject(), 1);
  EXPECT_EQ(object->GetActor(), nullptr);
  EXPECT_EQ(world.scene.deleted, 1);
}

TEST(JitterGraphics, TheStaticModelComesFromThePrototype) {
  PROTOTYPE* p = FindOrCreatePrototype(4401);
  p->Set("static_model", "{far.msh 900} {near.msh 100}");
  World world;
  KV_REFERENCE r;
  KV_JITTER* object = world.Make(OBJECT_TYPE_ROCK, 1, &r);
  // Without a prototype the name is empty, yet LoadStaticModel still asks the scene, under the
  // name "(none)".
  EXPECT_EQ(object->GetStaticModelName(), "");
  object->LoadStaticModel();  // no prototype: no model name
  object->prototype = p;
  object->LoadStaticModel();
  // The scene is handed the whole list of models with their numbers, while GetStaticModelName
  // picks a single name from it, here the entry with 100, which is also the last.
  EXPECT_EQ(world.scene.requests, (std::vector<std::string>{"(none)", "{far.msh 900} {near.msh 100}"}));
  EXPECT_EQ(object->GetStaticModelName(), "near.msh");
}

}  // namespace

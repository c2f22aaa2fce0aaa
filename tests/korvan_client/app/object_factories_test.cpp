// The client's object-type factories, its object dictionary and its context.
#include <gtest/gtest.h>

#include "korvan_client/app/client_context.h"
#include "korvan_client/app/object_factories.h"
#include "korvan_client/simulation/world.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_scene/scene.h"
#include "korvan_shared/armor.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/collision_context.h"
#include "korvan_shared/gear.h"
#include "korvan_shared/grid.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/hoverboard.h"
#include "korvan_shared/modifier.h"
#include "korvan_shared/projectile.h"
#include "korvan_shared/region.h"
#include "korvan_shared/rock.h"
#include "korvan_shared/rover.h"
#include "korvan_shared/transium.h"
#include "korvan_shared/weapon.h"
#include "support/log_capture.h"

namespace {

// Exercises the global factory and dictionary that KV_RegisterObjectFactories sets up, and the
// context the dictionary hands to its objects. Tests ask FindOrCreate for ids and inspect what
// comes back, or go through the context to the process-wide grid, scene, region and height map.
// Every test starts from a new registration. TearDown releases the world's references before it
// frees the factories, so that those references are gone when the dictionary goes.
class ObjectFactories : public ::testing::Test {
 protected:
  void SetUp() override { KV_RegisterObjectFactories(); }
  void TearDown() override {
    ReleaseWorldReferences();
    KV_FreeObjectFactories();
  }
};

// Every instance has the same signature, so the table below can hold one function pointer per
// class. The cast accepts derived classes too, which lets a ghost pass as a KV_AVATAR.
template <typename T>
bool Is(const KV_REFERENCE& reference) {
  return dynamic_cast<T*>(reference.Get()) != nullptr;
}

TEST_F(ObjectFactories, EveryTypeTheClientHoldsIsMadeAsItsClass) {
  struct Case {
    uint16_t type;
    bool (*is)(const KV_REFERENCE&);
  } cases[] = {
      {OBJECT_TYPE_REGION, &Is<KV_REGION>},         {OBJECT_TYPE_ARMOR, &Is<KV_ARMOR>},
      {OBJECT_TYPE_PLAYER, &Is<KV_PLAYER>},         {OBJECT_TYPE_PROJECTILE, &Is<KV_PROJECTILE>},
      {OBJECT_TYPE_BUILDING, &Is<KV_BUILDING>},     {OBJECT_TYPE_ROVER, &Is<KV_ROVER>},
      {OBJECT_TYPE_WEAPON, &Is<KV_WEAPON>},         {OBJECT_TYPE_GHOST, &Is<KV_GHOST>},
      {OBJECT_TYPE_GEAR, &Is<KV_GEAR>},             {OBJECT_TYPE_HOVERBOARD, &Is<KV_HOVERBOARD>},
      {OBJECT_TYPE_TRANSIUM, &Is<KV_TRANSIUM>},     {OBJECT_TYPE_MODIFIER, &Is<KV_MODIFIER>},
      {OBJECT_TYPE_ROCK, &Is<KV_ROCK>},
  };
  ASSERT_NE(object_dictionary, nullptr);
  ASSERT_NE(object_dictionary->GetContext(), nullptr);
  // Holding the references keeps the objects alive until they are counted and looked up after the
  // loop.
  std::vector<KV_REFERENCE> made;
  for (const Case& c : cases) {
    SCOPED_TRACE(ObjectTypeName(c.type));
    // The number is 500 plus the type, so the lookups below can rebuild an id: 512 is the ghost,
    // type 12, and 508 the region, type 8.
    const KV_OBJECT_ID id(c.type, 500 + c.type, 1);
    KV_REFERENCE object = object_dictionary->FindOrCreate(id);
    ASSERT_TRUE(object);
    EXPECT_TRUE(c.is(object));
    EXPECT_EQ(object->GetId(), id);
    EXPECT_EQ(object->GetDictionary(), object_dictionary);
    EXPECT_EQ(object->GetState(), KV_OBJECT_BASE::kUnresolved);
    EXPECT_EQ(object->GetContext(), object_dictionary->GetContext());
    made.push_back(object);
  }
  // Thirteen rows must give thirteen entries, so no type was left out or entered twice.
  EXPECT_EQ(object_dictionary->Count(), std::size(cases));
  // Ghosts and players are avatars; regions are not playfield objects.
  EXPECT_TRUE(Is<KV_AVATAR>(object_dictionary->Find(KV_OBJECT_ID(OBJECT_TYPE_GHOST, 512, 1))));
  EXPECT_FALSE(Is<KV_JITTER>(object_dictionary->Find(KV_OBJECT_ID(OBJECT_TYPE_REGION, 508, 1))));
}

TEST_F(ObjectFactories, TypesWithoutACreatorMakeNothing) {
  for (uint16_t type : {uint16_t(OBJECT_TYPE_VISITOR), uint16_t(OBJECT_TYPE_VIEW), uint16_t(OBJECT_TYPE_BEHAVIOR),
                        uint16_t(OBJECT_TYPE_LOCAL), uint16_t(OBJECT_TYPE_INVALID), uint16_t(0x123)}) {
    SCOPED_TRACE(type);
    EXPECT_FALSE(object_dictionary->FindOrCreate(KV_OBJECT_ID(type, 9)));
  }
  // A refused creation must not leave an empty entry behind under the id that was asked for.
  EXPECT_EQ(object_dictionary->Count(), 0u);
}

TEST_F(ObjectFactories, FreeingEmptiesTheGlobalsAndMayRepeat) {
  KV_FreeObjectFactories();
  EXPECT_EQ(object_factory, nullptr);
  EXPECT_EQ(object_dictionary, nullptr);
  // The globals are already null here, and TearDown frees yet again after this, so a repeated call
  // has to cope with that.
  KV_FreeObjectFactories();
}

TEST_F(ObjectFactories, TheContextAnswersTheProcessWideServices) {
  KV_CONTEXT* context = object_dictionary->GetContext();
  EXPECT_EQ(context->Query(), 32);
  EXPECT_EQ(context->Grid(), &WorldGrid());
  EXPECT_EQ(context->RemovalSet(), &removal_set);
  EXPECT_EQ(context->Scene(), &SCENE::Global());
  COLLISION_CONTEXT* collision = context->CollisionContext();
  ASSERT_EQ(collision, &WorldCollisionContext());
  // A width of 160000 from -80000 reaches 80000, so the range is centred on zero; divided by 64 it
  // gives steps of 2500.
  EXPECT_EQ(collision->xmin, -80000.0f);
  EXPECT_EQ(collision->ymin, -80000.0f);
  EXPECT_EQ(collision->width, 160000.0f);
  EXPECT_EQ(collision->nx, 64u);
  EXPECT_EQ(collision->ny, 64u);

  // One reference object, whose target follows the region the player is in.
  KV_REFERENCE& region = context->CurrentRegion();
  EXPECT_FALSE(region);
  // Only the global is assigned here. The reference taken above sees the new id without asking the
  // context again, because it names the context's one object and not a copy.
  current_region_reference = object_dictionary->FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_REGION, 3));
  EXPECT_EQ(&context->CurrentRegion(), &region);
  EXPECT_EQ(region.GetId(), KV_OBJECT_ID(OBJECT_TYPE_REGION, 3));

  EXPECT_EQ(context->HeightMap(), nullptr);
  HEIGHTMAP terrain;
  terrain_height_map = &terrain;
  EXPECT_EQ(context->HeightMap(), &terrain);
  // The height map is a local variable, so the global pointer has to be cleared before the test
  // returns.
  terrain_height_map = nullptr;
}

TEST_F(ObjectFactories, TheRegionServerAndThePathFinderAreNotGiven) {
  KV_CONTEXT* context = object_dictionary->GetContext();
  test_support::LogCapture log;
  EXPECT_EQ(context->RegionServer(), nullptr);
  EXPECT_EQ(context->Pathfinder(), nullptr);
  const auto lines = log.Lines();
  // Each refused service logs one line, in the order of the calls.
  ASSERT_EQ(lines.size(), 2u);
  // The text is matched in pieces around the parentheses, so the value logged between them is free
  // to change.
  EXPECT_NE(lines[0].find("korvan_shared/context.cpp("), std::string::npos);
  EXPECT_NE(lines[0].find(") : SYSTEM FAILED: KV_CONTEXT: RegionServer not available.\n"), std::string::npos);
  EXPECT_NE(lines[1].find(") : SYSTEM FAILED: KV_CONTEXT::Pathfinder not available.\n"), std::string::npos);
}

}  // namespace

/*
 * Checks how game objects reach their host: an object asks its dictionary, which hands out the
 * context it was given. The context returns its own fields, so what the host sets later is visible
 * at once, and services it does not offer come back null with a logged failure.
 */
#include <gtest/gtest.h>

#include "korvan_datatype/object_dictionary.h"
#include "support/log_capture.h"
#include "test_context.h"

namespace {

class Thing : public KV_OBJECT_BASE {};
KV_OBJECT_BASE* CreateThing() { return new Thing; }

TEST(Context, RegionServerAndPathfinderAreNotAvailable) {
  test_support::TestContext context;
  test_support::LogCapture log;
  EXPECT_EQ(context.RegionServer(), nullptr);
  EXPECT_EQ(context.Pathfinder(), nullptr);
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("context.cpp("), std::string::npos);
  EXPECT_NE(lines[0].find(") : SYSTEM FAILED: KV_CONTEXT: RegionServer not available.\n"), std::string::npos);
  // The two messages are worded differently, with one colon and with two, and are matched exactly.
  EXPECT_NE(lines[1].find(") : SYSTEM FAILED: KV_CONTEXT::Pathfinder not available.\n"), std::string::npos);
}

// Game code reaches the host through its object: object → dictionary → context.
TEST(Context, ObjectsReachTheHostThroughTheirDictionary) {
  OBJECT_FACTORY factory;
  factory.Register(OBJECT_TYPE_ROCK, CreateThing);
  OBJECT_DICTIONARY dictionary(&factory);
  test_support::TestContext context;
  dictionary.SetContext(&context);
  HEIGHTMAP terrain;
  ASSERT_TRUE(terrain.Generate(0, 0, 0));

  KV_REFERENCE rock = dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_ROCK, 3));
  KV_CONTEXT* host = rock->GetContext();
  ASSERT_EQ(host, &context);
  EXPECT_EQ(host->HeightMap(), nullptr);  // no terrain loaded yet
  context.height_map = &terrain;
  EXPECT_DOUBLE_EQ(host->HeightMap()->GetHeight(100, -100), 1500.0);
  EXPECT_FALSE(host->CurrentRegion());
  // The region is returned by reference to the context's own field, so a caller holding it sees
  // later changes.
  EXPECT_EQ(&host->CurrentRegion(), &context.current_region);
  host->RemovalSet()->Insert(rock);
  EXPECT_TRUE(context.removal_set.Contains(rock.GetId()));
  context.removal_set.Empty();
}

}  // namespace

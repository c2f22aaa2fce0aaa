// The range tests measure between the top-level carriers of the two objects, horizontally.
#include "korvan_client/simulation/proximity.h"

#include <gtest/gtest.h>

#include "korvan_client/object_screen_fixture.h"
#include "support/log_capture.h"

namespace {

class ProximityTest : public object_screen_test::ObjectScreenTest {
 protected:
  // Ann stands at (1000, 1000) and bob at (1000, 3000), so the whole distance lies along y and
  // equals 2000. The cases below depend on these exact positions.
  void SetUp() override {
    ObjectScreenTest::SetUp();
    Region(250);
    ann_ = Player(1, "ann", 1000, 1000, true);
    bob_ = Player(2, "bob", 1000, 3000);
    // The extra 0.001 puts the tower just past 20 * 100 = 2000 from ann, so one range of 20
    // accepts bob and refuses the tower.
    tower_ = Building(3, 900, 1000, 3000.001);
    // Two items in ann's backpack, a jitter stored in the tower.
    weapon_ = Item(OBJECT_TYPE_WEAPON, 10, 901, ann_->GetId());
    armor_ = Item(OBJECT_TYPE_ARMOR, 11, 902, ann_->GetId());
    stored_ = Item(OBJECT_TYPE_GEAR, 12, 903, tower_->GetId());
  }
  KV_PLAYER* ann_ = nullptr;
  KV_PLAYER* bob_ = nullptr;
  KV_BUILDING* tower_ = nullptr;
  KV_JITTER* weapon_ = nullptr;
  KV_JITTER* armor_ = nullptr;
  KV_JITTER* stored_ = nullptr;
};

// A range of 20 reaches 2000 position units and the limit itself counts as inside. With 19.99 the
// reach is 1999, which falls short of bob.
TEST_F(ProximityTest, ADistanceOfExactlyRangeTimes100IsWithinRange) {
  struct CASE {
    KV_JITTER* first;
    KV_JITTER* second;
    double range;
    bool within;
  } cases[] = {
      {ann_, bob_, 20, true},        // 2000 apart
      {ann_, bob_, 19.99, false},
      {weapon_, bob_, 20, true},     // measured from ann, who carries it
      {ann_, tower_, 20, false},     // 2000.001 apart
      {weapon_, stored_, 20, false}, // ann to the tower
      {weapon_, armor_, 0, true},    // one backpack: distance 0
      {stored_, tower_, 0, true},
  };
  for (const CASE& c : cases)
    EXPECT_EQ(IsWithinRange(c.first, c.second, c.range), c.within)
        << ToString(c.first->GetId()) << " " << ToString(c.second->GetId()) << " " << c.range;
}

TEST_F(ProximityTest, HeightDoesNotCountAndTheOwnerTestMeasuresToAPoint) {
  bob_->position = ann_->position;
  // Both stand on the same spot and differ in z alone, so a range of 0 would fail if height were
  // part of the distance.
  bob_->position.z = 1e6;
  EXPECT_TRUE(IsWithinRange(ann_, bob_, 0));
  // Armor_ is measured from ann at y 1000, so this point is 1999 away and its height of 5e5 is
  // ignored. The next point is 2000.001 away and fails.
  EXPECT_TRUE(IsWithinOwnerRange(armor_, VECTOR4D(1000, 2999, 5e5, 1), 20));
  EXPECT_FALSE(IsWithinOwnerRange(armor_, VECTOR4D(1000, 3000.001, 0, 1), 20));
  EXPECT_FALSE(IsWithinOwnerRange(nullptr, VECTOR4D(1000, 1000, 0, 1), 20));
}

TEST_F(ProximityTest, InNerveCenterWorkAChainThroughAPlayerIsNeverInRange) {
  SIMULATION::command_mode = 1;
  // Ann's distance to herself is 0, so only the player rule can refuse this call.
  EXPECT_FALSE(IsWithinRange(ann_, ann_, 100));
  EXPECT_FALSE(IsWithinRange(weapon_, armor_, 100));
  EXPECT_FALSE(IsWithinRange(stored_, weapon_, 100)) << "the second chain passes through ann";
  EXPECT_TRUE(IsWithinRange(stored_, tower_, 0)) << "no player on either chain";
  EXPECT_TRUE(IsWithinOwnerRange(weapon_, VECTOR4D(1000, 1000, 0, 1), 0)) << "the owner test has no player rule";
}

TEST_F(ProximityTest, ABrokenChainIsLoggedAndOutOfRange) {
  test_support::LogCapture log;
  // A container that no dictionary holds, and a chain that turns back on itself.
  Place(weapon_, KV_OBJECT_ID(OBJECT_TYPE_ROVER, 999), 0, 0);
  EXPECT_FALSE(IsWithinRange(weapon_, bob_, 1000));
  EXPECT_TRUE(log.Contains("PROXIMITY: Invalid container: KV_REFERENCE: ")) << log.Lines().size();
  // The same pair in swapped order puts the broken chain second, which has its own log text.
  EXPECT_FALSE(IsWithinRange(bob_, weapon_, 1000));
  EXPECT_TRUE(log.Contains("PROXIMITY: Invalid container2: "));
  EXPECT_FALSE(IsWithinOwnerRange(weapon_, VECTOR4D(0, 0, 0, 1), 1000));
  // Armor_ now lies in stored_ and stored_ in armor_, so following containers never reaches a
  // top-level carrier and the walk needs its own end.
  Place(armor_, stored_->GetId(), 0, 0);
  Place(stored_, armor_->GetId(), 0, 0);
  EXPECT_FALSE(IsWithinRange(armor_, bob_, 1000)) << "a cycle of containers ends";
  // The count is taken after the failures above, so the comparison covers just the two calls with
  // a null object.
  const size_t lines = log.Count();
  EXPECT_FALSE(IsWithinRange(nullptr, bob_, 1000));
  EXPECT_FALSE(IsWithinRange(bob_, nullptr, 1000));
  EXPECT_EQ(log.Count(), lines) << "no object: no log line";
}

}  // namespace

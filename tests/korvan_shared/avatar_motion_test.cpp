// The avatar's motion (thrust, friction, slope pull, turning, knockback, hovering, landing), its
// terrain tilt and jump, the door zone, and its weapon cycling and firing, on flat and sloped
// terrain. Expected values are worked out by hand from the motion's formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "firing_world.h"
#include "korvan_shared/player_tuning.h"
#include "korvan_shared/prototype.h"
#include "platform/clock.h"
#include "support/log_capture.h"

using firing_test::Carrier;
using firing_test::FiringWorld;
using firing_test::kGround;

namespace {

// Height at which the avatar rests over the flat test terrain: 50 above the ground. The landing
// tests compare with it exactly, because a landing sets the height to the floor instead of merely
// coming close to it.
constexpr double kHover = kGround + 50.0;

// Counts matching lines where the capture's Contains only tells whether there is one, so a test
// can prove that a message came exactly once. A line that holds the text twice still adds 1.
int LinesWith(test_support::LogCapture& log, const std::string& text) {
  int n = 0;
  for (const std::string& line : log.Lines()) n += line.find(text) != std::string::npos;
  return n;
}

// One avatar at rest on flat ground. It is made by a member initialiser, so its reference is the
// first entry of keep, and BeLocalPlayer relies on that: an object put into keep ahead of it would
// become the local player instead.
struct AvatarWorld : FiringWorld {
  Carrier* avatar = Object<Carrier>(OBJECT_TYPE_PLAYER, 1);

  AvatarWorld() {
    // Mass stays at its starting value of 10 and movement is 10, so the expected numbers below
    // stay round. Without _active an Update would do nothing.
    avatar->position = VECTOR4D(100.0, 200.0, kHover, 1.0);
    avatar->movement = 10;
    avatar->_active = 1;
    avatar->_HitPoints = 100;
  }
  void BeLocalPlayer() { local_player = keep.front(); }
  // Tilts the terrain into the plane z = ground + slope · x (a rise of `slope` per unit of x).
  void Slope(double slope) {
    // The terrain holds its surface twice, as 16 coefficients per patch and as a grid of vertices.
    // Both are rewritten, since a height read from one and a normal taken from the other would
    // otherwise describe different ground.
    HEIGHTMAP& t = terrain;
    for (int row = 0; row < HEIGHTMAP::kCells; ++row)
      for (int column = 0; column < HEIGHTMAP::kCells; ++column) {
        float* c = t.patches[row * HEIGHTMAP::kCells + column];
        // Clearing all 16 first leaves just the constant and the u term set below. With u running
        // from 0 to 1 across the cell, the height is kGround + slope · (x0 + u · cellSize), so at
        // slope 0.2 the middle of a cell lies 0.1 · cellSize above its western edge.
        for (int i = 0; i < 16; ++i) c[i] = 0.0f;
        const double x0 = column * double(t.cellSize) + t.originX;
        c[2 * 4 + 3] = static_cast<float>(slope * t.cellSize);  // the u term
        c[3 * 4 + 3] = static_cast<float>(kGround + slope * x0);
      }
    for (int i = 0; i < HEIGHTMAP::kVertices * HEIGHTMAP::kVertices; ++i)
      t.vertices[i].z = static_cast<float>(kGround + slope * t.vertices[i].x);
  }
};

TEST(AvatarMotion, AtRestStaysAtRestOnFlatAndSlopedGround) {
  for (double slope : {0.0, 0.2}) {
    AvatarWorld w;
    w.Slope(slope);
    // On the slope the floor depends on the place, so it is read from the terrain instead of taken
    // from kHover.
    const double floor = w.terrain.GetHeight(100.0, 200.0) + 50.0;
    w.avatar->position.z = floor;
    // Twenty steps make one second. The checks on x and y are exact, so even a tiny slide per step
    // would show; only the height has a tolerance.
    for (int i = 0; i < 20; ++i) w.avatar->Integrate(0.05);
    EXPECT_EQ(w.avatar->position.x, 100.0) << slope;
    EXPECT_EQ(w.avatar->position.y, 200.0) << slope;
    EXPECT_NEAR(w.avatar->position.z, floor, 1e-6) << slope;
    EXPECT_EQ(w.avatar->velocity.x, 0.0) << slope;
    EXPECT_EQ(w.avatar->onGround, 1) << slope;
  }
}

TEST(AvatarMotion, ThrustFrictionAndStrafeOnFlatGround) {
  AvatarWorld w;
  KV_AVATAR& a = *w.avatar;
  a._move_forward = 1;
  // Thrust 1000 · 10 along +x; the slope pull 0.66 (g − 0.875 g) = −80.85 on z; mass 10.
  LIMITED_POSITION r = a.Predict(0.1);
  // The acceleration is 1000 · 10 / 10 = 1000, which gives 100 after 0.1 seconds. Friction takes
  // no part yet because the step starts at rest.
  EXPECT_DOUBLE_EQ(a.velocity.x, 100.0);
  // The figure −80.85 is 0.66 · 0.125 · g with g = −980, and it acts as an acceleration: 0.1 ·
  // −80.85 = −8.085.
  EXPECT_NEAR(a.velocity.z, -8.085, 1e-6);  // the normal's length is rounded to a float
  EXPECT_DOUBLE_EQ(r.position.x, 105.0);    // 0.1 · (0 + 0.5 · 1000 · 0.1)
  // Predict returns a height 0.404 below the hover height, so it does not hold the avatar at the
  // floor by itself. Integrate does, as the test at rest shows.
  EXPECT_NEAR(r.position.z, kHover - 0.5 * 80.85 * 0.01, 1e-6);
  // Friction −10 along the thrust: (10000 − 10 · 100) / 10 = 900.
  a.Predict(0.1);
  // The friction is worked out from the speed at the start of the step, 100, so the second step
  // adds 0.1 · 900 = 90 to it.
  EXPECT_NEAR(a.velocity.x, 190.0, 1e-9);
  EXPECT_EQ(a.worldVelocity.x, a.velocity.x);

  // A second world, because the first avatar already has speed and friction would mix into the
  // strafe's numbers. From rest the strafe gives 750 · 0.1 = 75.
  AvatarWorld s;
  s.avatar->_strafe_right = 1;
  s.avatar->Predict(0.1);
  // 1000 · 0.75 · 10 toward the right of heading 0, which is −y; across it friction −20.
  EXPECT_NEAR(s.avatar->velocity.y, -75.0, 1e-9);
  EXPECT_NEAR(s.avatar->velocity.x, 0.0, 1e-9);
}

TEST(AvatarMotion, OnASlopeAHeldKeyDriftsDownhill) {
  AvatarWorld w;
  w.Slope(0.2);  // uphill toward +x
  // With the heading across the slope the thrust has no part along x, so whatever speed appears
  // there comes from the slope's pull alone.
  w.avatar->orientation.y = std::numbers::pi / 2;  // facing +y, across the slope
  w.avatar->_move_forward = 1;
  // In a cell's triangle below its diagonal (fy < fx), whose normal leans back toward −x.
  w.avatar->position = VECTOR4D(300.0, 200.0, w.terrain.GetHeight(300.0, 200.0) + 50.0, 1.0);
  w.avatar->Predict(0.1);
  // Thrust alone would give 100 along y, as on flat ground. The bounds are loose because the
  // slope's normal also enters the result; the test settles the direction, not the amount.
  EXPECT_GT(w.avatar->velocity.y, 90.0);
  EXPECT_LT(w.avatar->velocity.x, -1.0) << "the slope's pull goes toward −x";
}

TEST(AvatarMotion, TurningDoublesItsTorqueOnTheGroundBelowSpeed1000) {
  struct Case {
    const char* name;
    uint8_t grounded;
    double speed;
    double torque;
  };
  // The doubled torque needs both conditions, ground contact and low speed, so one case breaks
  // each of them in turn.
  const Case cases[] = {
      {"standing", 1, 0.0, 16 * std::numbers::pi},
      // 2000 slows by friction −20 to 1600 in the step: still fast.
      {"fast on the ground", 1, 2000.0, 8 * std::numbers::pi},
      {"in the air", 0, 0.0, 8 * std::numbers::pi},
  };
  for (const Case& c : cases) {
    AvatarWorld w;
    KV_AVATAR& a = *w.avatar;
    a.onGround = c.grounded;
    // Far above the terrain on purpose: Predict goes by the onGround flag and not by the height,
    // so the flag alone tells the grounded cases from the one in the air.
    a.position.z = kGround + 5000.0;
    a.velocity.x = c.speed;
    a._turn_left = 1;
    a.Predict(0.1);
    // The torque is divided by the mass of 10 and then integrated from rest. For 16π this gives an
    // acceleration of 5.027, a turn rate of 0.503 after 0.1 seconds and an angle of 0.5 · 0.01 ·
    // 5.027 = 0.025.
    EXPECT_NEAR(a.angularAcceleration.y, c.torque / 10.0, 1e-9) << c.name;
    EXPECT_NEAR(a.angularVelocity.y, 0.1 * c.torque / 10.0, 1e-9) << c.name;
    EXPECT_NEAR(a.orientation.y, 0.5 * 0.01 * c.torque / 10.0, 1e-9) << c.name;
  }
}

TEST(AvatarMotion, TheEdgePushesOnlyTheLocalPlayerBack) {
  for (bool local : {true, false}) {
    AvatarWorld w;
    if (local) w.BeLocalPlayer();
    KV_AVATAR& a = *w.avatar;
    // Ten units short of the edge at 60000 and moving at 1000, the avatar would cross it within
    // the step, so its position is cut back to the edge and the limit code names the side.
    a.position.x = 59990.0;
    a.velocity.x = 1000.0;
    a.Integrate(0.1);
    ASSERT_EQ(w.services.force_field.size(), 1u) << local;
    EXPECT_EQ(w.services.force_field[0].limitCode, LIMITED_POSITION::kEast);
    EXPECT_EQ(w.services.force_field[0].position.x, 60000.0);
    // The force field is reported for both avatars, but only the local player's records the side
    // in _knockback for its next step.
    EXPECT_EQ(a._knockback, local ? uint8_t{LIMITED_POSITION::kEast} : uint8_t{0}) << local;
    if (!local) continue;
    // The speed is cleared so that the change seen after the next Predict is the push alone: 0.1 ·
    // −150000 / 10 = −1500.
    a.velocity.x = 0.0;
    const double before = a.velocity.x;
    a.Predict(0.1);
    // 150000 toward −x and nothing else: no thrust, friction or slope pull in that frame.
    EXPECT_NEAR(a.velocity.x - before, 0.1 * -150000.0 / 10.0, 1e-9);
    // The push lasts one step. Predict uses the stored side up and clears it; if it stayed set,
    // the avatar would be thrown back in every later frame too.
    EXPECT_EQ(a._knockback, 0);
  }
}

TEST(AvatarMotion, AMassOfZeroIsLoggedAndBecomes20) {
  AvatarWorld w;
  w.avatar->mass = 0.0;
  test_support::LogCapture log;
  w.avatar->_move_forward = 1;
  w.avatar->Predict(0.1);
  // The second step finds the mass already replaced by 20 and logs nothing, hence the single line.
  // Without the replacement the forces would be divided by zero and the speed would not be finite.
  w.avatar->Predict(0.1);
  EXPECT_EQ(LinesWith(log, "ERROR mass is set to 0!"), 1);
  EXPECT_EQ(w.avatar->mass, 20.0);
  EXPECT_TRUE(std::isfinite(w.avatar->velocity.x));
}

TEST(AvatarMotion, FallingLandingAndTakingOff) {
  AvatarWorld w;
  KV_AVATAR& a = *w.avatar;
  // Within 60 above the floor of a flight: caught at the floor, landed.
  a.onGround = 0;
  // The height is measured from the hover height, not from the ground: 55 lies within the 60 of a
  // landing, the 500 used further down does not.
  a.position.z = kHover + 55.0;
  a.Integrate(0.01);
  EXPECT_EQ(a.onGround, 1);
  EXPECT_EQ(a.position.z, kHover);

  // More than 60 above the floor: leaves the ground, keeps its take-off orientation, falls.
  a.position.z = kHover + 500.0;
  a.orientation = VECTOR4D(0.1, 0.2, 0.3, 1.0);
  a.Integrate(0.01);
  EXPECT_EQ(a.onGround, 0);
  // Taking off copies the orientation into displayOrientation.
  EXPECT_EQ(a.displayOrientation.y, 0.2);
  // The frame limit ends the loop after 10 simulated seconds if the avatar never lands. The lower
  // bound of 5 frames shows that it falls over several steps and is not set down at once.
  int frames = 0;
  while (!a.onGround && frames < 200) {
    a.Integrate(0.05);
    ++frames;
  }
  EXPECT_EQ(a.onGround, 1);
  EXPECT_EQ(a.position.z, kHover);
  EXPECT_GT(frames, 5);
}

TEST(AvatarJump, SpeedByLoadAndTheFallThatFollows) {
  struct Case {
    int32_t bulk;
    double speed;
  };
  for (const Case& c : {Case{0, 1000.0}, Case{100, 600.0}, Case{250, 0.0}}) {
    AvatarWorld w;
    KV_AVATAR& a = *w.avatar;
    a._bulk = c.bulk;
    a.orientation = VECTOR4D(0.0, 1.0, 0.0, 1.0);
    a.Jump();
    EXPECT_EQ(a.velocity.z, c.speed) << c.bulk;
    EXPECT_EQ(a.onGround, 0) << c.bulk;
    EXPECT_EQ(a._jumping, 1) << c.bulk;
    EXPECT_EQ(a.displayOrientation.y, 1.0) << c.bulk;
  }
  AvatarWorld w;
  KV_AVATAR& a = *w.avatar;
  a.Jump();
  double highest = a.position.z;
  bool fell = false;
  // The loop ends only once the jump is over and the avatar stands again. The first step rises by
  // about 50 at most, still within the 60 in which a flight is caught at the floor, so a rising
  // jump must be exempt from that catch; a peak above 300 proves it is.
  for (int i = 0; i < 100 && !(fell && a.onGround); ++i) {
    a.Integrate(0.05);
    highest = std::max(highest, a.position.z);
    if (!a._jumping) fell = true;
  }
  EXPECT_TRUE(fell);
  EXPECT_EQ(a.onGround, 1);
  EXPECT_EQ(a.position.z, kHover);
  EXPECT_GT(highest, kHover + 300.0);

  // In the air: a rise is left alone, a fall turns into a rise.
  AvatarWorld air;
  KV_AVATAR& b = *air.avatar;
  // A jump in mid-air acts on the vertical speed alone. It turns −300 into 300 but does not set
  // _jumping, which belongs to a take-off from the ground.
  b.onGround = 0;
  b.velocity.z = 200.0;
  b.Jump();
  EXPECT_EQ(b.velocity.z, 200.0);
  b.velocity.z = -300.0;
  b.Jump();
  EXPECT_EQ(b.velocity.z, 300.0);
  EXPECT_EQ(b._jumping, 0);
  EXPECT_EQ(b.onGround, 0);
}

TEST(AvatarAlign, PitchAndRollFollowTheGroundAtTheirLimits) {
  AvatarWorld w;
  KV_AVATAR& a = *w.avatar;
  a.orientation = VECTOR4D(std::numbers::pi / 2, 0.0, -std::numbers::pi / 2, 1.0);
  // Pitch and roll each turn by at most π/4 per second, so starting from π/2 two calls of one
  // second are needed to become level.
  a.AlignToTerrain(1.0);
  EXPECT_NEAR(a.orientation.x, std::numbers::pi / 4, 1e-12);
  EXPECT_NEAR(a.orientation.z, -std::numbers::pi / 4, 1e-12);
  a.AlignToTerrain(1.0);
  EXPECT_NEAR(a.orientation.x, 0.0, 1e-12);
  EXPECT_NEAR(a.orientation.z, 0.0, 1e-12);

  // A slower pitch limit leaves the roll's.
  PLAYER_SetCameraMax(0.5, 0.0, 0.0);
  a.orientation = VECTOR4D(1.0, 0.0, 1.0, 1.0);
  a.AlignToTerrain(1.0);
  EXPECT_NEAR(a.orientation.x, 0.5, 1e-12);
  EXPECT_NEAR(a.orientation.z, 1.0 - std::numbers::pi / 4, 1e-12);
  // The limit is not held by the avatar and would carry over to whatever runs next, so the value
  // of π/4 is put back. The pitch check in the air at the end of this test depends on it.
  PLAYER_SetCameraMax(std::numbers::pi / 4, 0.0, 0.0);

  // The lean into a turn: −rate · |v| / (movement · 800); none without a movement value.
  a.orientation = VECTOR4D(0.0, 0.0, 0.0, 1.0);
  // Turning at 1 with speed 800 and movement 10 gives −1 · 800 / (10 · 800) = −0.1. As movement is
  // in the divisor, 0 has to be handled apart and gives no lean.
  a.angularVelocity.y = 1.0;
  a.velocity = VECTOR4D(800.0, 0.0, 0.0, 1.0);
  a.AlignToTerrain(1.0);
  EXPECT_NEAR(a._lean, -0.1, 1e-12);
  EXPECT_NEAR(a.orientation.z, -0.1, 1e-12);
  a.movement = 0;
  a.AlignToTerrain(1.0);
  EXPECT_EQ(a._lean, 0.0);

  // Uphill ahead: the body pitches back by atan2(rise over 250, 250).
  AvatarWorld s;
  s.Slope(0.2);
  s.avatar->AlignToTerrain(1.0);
  // The slope of 0.2 rises 50 over 250, a pitch of about −0.197. That is less than the π/4 allowed
  // in one second, so a single call reaches it.
  EXPECT_NEAR(s.avatar->orientation.x, -std::atan2(50.0, 250.0), 1e-4);

  // In the air nothing is sampled: both angles go back toward level.
  a.onGround = 0;
  a.orientation = VECTOR4D(0.3, 0.0, 0.3, 1.0);
  a.AlignToTerrain(0.1);
  EXPECT_NEAR(a.orientation.x, 0.3 - std::numbers::pi / 40, 1e-12);
  EXPECT_NEAR(a.orientation.z, 0.3 - std::numbers::pi / 40, 1e-12);
}

TEST(AvatarAlign, TheSlopeDirectionOnLevelGroundIsTheHeading) {
  AvatarWorld w;
  w.avatar->orientation.y = 0.7;
  // Level ground has no uphill direction to normalise, so the heading stands in for it, as a unit
  // vector in the plane.
  const VECTOR4D d = w.avatar->GetSlopeDirection();
  EXPECT_NEAR(d.x, std::cos(0.7), 1e-12);
  EXPECT_NEAR(d.y, std::sin(0.7), 1e-12);
  EXPECT_EQ(d.z, 0.0);
  EXPECT_EQ(d.w, 1.0);
}

// A building with a door zone (box kind 2) at the avatar's place.
KV_BUILDING* DoorAt(AvatarWorld& w, uint32_t number, uint16_t model) {
  auto* building = w.Object<KV_BUILDING>(OBJECT_TYPE_BUILDING, number);
  building->_Model = model;
  building->prototype = FindOrCreatePrototype(model);
  building->built_in = 1;
  auto* box = new COLLISION_BOX;
  // The zone reaches 300 to each side and is placed at the avatar's own position, so the two
  // overlap from the first frame without any movement.
  box->Init(VECTOR4D(-300, -300, 0, 1), VECTOR4D(300, 300, 400, 1), false, 2);
  building->body.AddBox(box);
  w.collision.Place(building->body, w.avatar->position);
  return building;
}

TEST(AvatarDoorZone, WhoMayAskToEnterAndAtMostOnceASecond) {
  // Prototypes are looked up by model number outside any world, so these two settings hold for all
  // the cases and DoorAt gets the same objects.
  FindOrCreatePrototype(16441)->corporation_id = 2;
  FindOrCreatePrototype(16442)->corporation_id = 3;
  struct Case {
    const char* name;
    bool common, local, operates, built;
    uint16_t model;
    uint8_t building_corporation;
    float build_timer;
    bool sends;
  };
  // The avatar's corporation is 2. The first case matches through the prototype alone, as the
  // building's own value is 0; a building value of 5 counts as neutral. Operating the region opens
  // another corporation's door, but not one that is unbuilt or still has build time left.
  const Case cases[] = {
      {"own corporation in a common area", true, true, false, true, 16441, 0, 0.0f, true},
      {"a neutral building", true, true, false, true, 16442, 5, 0.0f, true},
      {"another corporation's", true, true, false, true, 16442, 3, 0.0f, false},
      {"another corporation's, operated", true, true, true, true, 16442, 3, 0.0f, true},
      {"not the local player", true, false, false, true, 16441, 0, 0.0f, false},
      {"a camp, not operated", false, true, false, true, 16441, 0, 0.0f, false},
      {"not built", true, true, true, false, 16441, 0, 0.0f, false},
      {"under construction", true, true, true, true, 16441, 0, 2.0f, false},
  };
  // The two frames ask once between them while they fall in one calendar second; a case whose
  // frames straddle the turn of a second (a loaded machine) is run again.
  for (const Case& c : cases) {
    std::vector<std::vector<uint8_t>> sent;
    // Starting with unequal values makes the body run at least once. Each repeat builds a new
    // world, so an attempt cut by the turn of a second leaves no messages behind.
    for (std::time_t started = 0, ended = 1; started != ended;) {
      AvatarWorld w;
      KV_AVATAR& a = *w.avatar;
      a._Corporation = 2;
      a._in_region = KV_OBJECT_ID(OBJECT_TYPE_REGION, 7, c.common ? 1 : 0);
      auto* box = new COLLISION_BOX;
      box->Init(VECTOR4D(-125, -125, 0, 1), VECTOR4D(125, 125, 250, 1), true, 0);
      a.body.AddBox(box);
      a.height = 250.0f;
      w.collision.Place(a.body, a.position);
      if (c.local) w.BeLocalPlayer();
      if (c.operates) w.Region()->owner_id = a.GetId();
      for (uint32_t number : {30u, 31u}) {  // two doors in the same frame
        KV_BUILDING* door = DoorAt(w, number, c.model);
        door->built_in = c.built;
        door->_Corporation = c.building_corporation;
        door->buildTimer = c.build_timer;
      }
      started = platform::calendar_now();
      a.Update(0.1);
      a.Update(0.1);
      ended = platform::calendar_now();
      // Copied out because the world and its services end with this pass of the loop.
      sent = w.services.sent;
    }
    const size_t expected = c.sends ? 1u : 0u;
    ASSERT_EQ(sent.size(), expected) << c.name;
    if (c.sends) {
      // Which of the two doors is met first is left open. The message is the byte 43 followed by
      // the door's id, two bytes of type and four of number, so the last byte tells which one
      // asked.
      const uint8_t first = sent[0].back();
      EXPECT_TRUE(first == 30 || first == 31) << c.name;
      EXPECT_EQ(sent[0], (std::vector<uint8_t>{43, 0x00, 0x20, 0x00, 0x00, 0x00, first})) << c.name;
    }
  }
}

TEST(AvatarDoorZone, AnInactiveAvatarDoesNothing) {
  AvatarWorld w;
  w.BeLocalPlayer();
  w.avatar->_active = 0;
  w.avatar->_in_region = KV_OBJECT_ID(OBJECT_TYPE_REGION, 7, 1);
  w.collision.Place(w.avatar->body, w.avatar->position);
  DoorAt(w, 30, 16441);
  w.avatar->triggerHeld = 1;
  w.avatar->Update(0.1);
  EXPECT_TRUE(w.services.sent.empty());
}

// Weapons A (id 10) and B (id 11) in the backpack, resolved and built.
struct ArmedWorld : AvatarWorld {
  // These initialisers run after AvatarWorld's constructor, so the avatar is there when Weapon
  // puts each item into its backpack.
  KV_WEAPON* a = Weapon(10);
  KV_WEAPON* b = Weapon(11);

  KV_WEAPON* Weapon(uint32_t number) {
    auto* weapon = Object<KV_WEAPON>(OBJECT_TYPE_WEAPON, number);
    weapon->built_in = 1;
    avatar->_backpack.Insert(KV_REFERENCE(weapon));
    return weapon;
  }
};

TEST(AvatarWeapons, NextWeaponAsksForABThenNoneThenAAndAAgain) {
  ArmedWorld w;
  test_support::LogCapture log;
  for (int i = 0; i < 4; ++i) w.avatar->NextWeapon();
  std::vector<uint32_t> asked;
  for (const auto& c : w.services.commands) {
    EXPECT_EQ(c.kind, 6);
    EXPECT_EQ(c.container, w.avatar->GetId());
    asked.push_back(c.object.number);
  }
  // The third call finds none at index 2, starts over and asks for A at once.
  EXPECT_EQ(asked, (std::vector<uint32_t>{10, 11, 10, 10}));
  // Traced by index: the first call asks at 0 and moves to 1, the second asks at 1 and moves to 2.
  // The third starts over and asks at 0 without moving on, so the fourth asks at 0 again and
  // leaves 1.
  EXPECT_EQ(w.avatar->_weapon_index, 1u);
  EXPECT_TRUE(log.Contains("switching weapons from "));

  AvatarWorld unarmed;
  test_support::LogCapture none;
  unarmed.avatar->NextWeapon();
  unarmed.avatar->NextWeapon();
  EXPECT_EQ(LinesWith(none, "No next weapon to equip."), 2);
  EXPECT_EQ(unarmed.avatar->_weapon_index, 0u) << "an empty search from 0 steps to 1, then back to 0";
  EXPECT_TRUE(unarmed.services.commands.empty());
}

// Each step first brings the player's part of the control panel up to date, found gear or not.
TEST(AvatarWeapons, NextGearReadiesTheBackpacksGearInTurn) {
  {
    AvatarWorld empty;
    test_support::LogCapture log;
    empty.avatar->NextGear();
    EXPECT_EQ(empty.services.player_panel_refreshes, 1) << "without gear too";
  }
  AvatarWorld w;
  auto* gear = w.Object<KV_GEAR>(OBJECT_TYPE_GEAR, 20);
  gear->built_in = 1;
  w.avatar->_backpack.Insert(KV_REFERENCE(gear));
  w.avatar->NextGear();
  EXPECT_EQ(w.avatar->_ready_gear.GetId(), gear->GetId());
  EXPECT_EQ(w.avatar->_gear_index, 1u);
  EXPECT_EQ(w.services.player_panel_refreshes, 1);
  test_support::LogCapture log;
  w.avatar->NextGear();  // none at 1: back to the first
  // Starting over readies the first gear but leaves the index at 0, so the next call would choose
  // the same gear once more.
  EXPECT_EQ(w.avatar->_gear_index, 0u);
  EXPECT_EQ(w.avatar->_ready_gear.GetId(), gear->GetId());
  EXPECT_EQ(w.services.player_panel_refreshes, 2);
}

// The "ready:" panel: NextGear loads the gear's icon; each draw writes the word at (4, 276) in
// 0x30C596 and the picture at (4, 280); the first draw after the panel's time lets it go.
TEST(AvatarWeapons, TheReadyPanelShowsTheChosenGearUntilItsTimeRunsOut) {
  // Records each draw call as one line of text, in order. The cast in DrawPicture holds only
  // because the test services hand out a std::string with the icon's name as the picture.
  struct Canvas : KV_AVATAR::READY_PANEL_CANVAS {
    void WriteText(int32_t x, int32_t y, uint32_t colour, const char* text) override {
      calls.push_back("text " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(colour) + " " + text);
    }
    void DrawPicture(void* picture, int32_t x, int32_t y) override {
      calls.push_back("picture " + std::to_string(x) + "," + std::to_string(y) + " " +
                      *static_cast<std::string*>(picture));
    }
    std::vector<std::string> calls;
  };
  AvatarWorld w;
  auto* gear = w.Object<KV_GEAR>(OBJECT_TYPE_GEAR, 20);
  gear->built_in = 1;
  PROTOTYPE* prototype = FindOrCreatePrototype(4321);
  prototype->PROPERTY_SET::Set("ui_icon", "medkit.bmp");
  gear->prototype = prototype;
  w.avatar->_backpack.Insert(KV_REFERENCE(gear));
  Canvas empty;
  w.avatar->DrawReadyItem(empty);
  EXPECT_TRUE(empty.calls.empty()) << "no picture, no panel";

  w.avatar->NextGear();
  EXPECT_EQ(w.services.icons_asked, (std::vector<std::string>{"medkit.bmp"}));
  const std::vector<std::string> panel{"text 4,276 " + std::to_string(0x30C596) + " ready:",
                                       "picture 4,280 medkit.bmp"};
  Canvas shown;
  w.avatar->DrawReadyItem(shown);
  EXPECT_EQ(shown.calls, panel);
  EXPECT_NE(w.avatar->_ready_panel_image, nullptr) << "three seconds are not over";
  // One second past its end: drawn once more, then gone.
  w.avatar->_ready_panel_until = static_cast<uint32_t>(platform::calendar_now()) - 1;
  Canvas last;
  w.avatar->DrawReadyItem(last);
  EXPECT_EQ(last.calls, panel);
  EXPECT_EQ(w.avatar->_ready_panel_image, nullptr);
}

TEST(AvatarGear, UsingTheReadyGearByItsType) {
  struct Case {
    uint8_t type;
    const char* text;
    bool asks, offers;
  };
  // Types 3 and 8 ask the server with a command, types 2, 9 and 4 offer the gear instead, and type
  // 10 stands for one that does neither.
  const Case cases[] = {
      {2, "Activating siphon gear.\n", false, true},   {3, "Using healing gear.\n", true, false},
      {8, "Using healing gear.\n", true, false},       {9, "Activating explosive gear.\n", false, true},
      {4, "Activating explosive gear.\n", false, true}, {10, nullptr, false, false},
  };
  for (const Case& c : cases) {
    AvatarWorld w;
    item_test::Messages messages;
    auto* gear = w.Object<KV_GEAR>(OBJECT_TYPE_GEAR, 20);
    gear->gearType = c.type;
    w.avatar->_ready_gear = KV_REFERENCE(gear);
    // Any non-null picture will do: it makes visible that using gear closes the panel, even for a
    // type that does nothing else.
    w.avatar->_ready_panel_image = std::make_shared<int>(1);
    w.avatar->ActivateGearMessage();
    EXPECT_EQ(w.avatar->_ready_panel_image, nullptr) << int{c.type};
    ASSERT_EQ(item_test::Messages::Printed().size(), c.text ? 1u : 0u) << int{c.type};
    if (c.text) {
      EXPECT_EQ(item_test::Messages::Printed()[0].text, c.text);
    }
    ASSERT_EQ(w.services.commands.size(), c.asks ? 1u : 0u) << int{c.type};
    if (c.asks) {
      // The roles are the reverse of a weapon change: here the gear is the container and the
      // avatar the object.
      EXPECT_EQ(w.services.commands[0].kind, 12);
      EXPECT_EQ(w.services.commands[0].container, gear->GetId());
      EXPECT_EQ(w.services.commands[0].object, w.avatar->GetId());
    }
    EXPECT_EQ(w.services.offered.size(), c.offers ? 1u : 0u) << int{c.type};
    EXPECT_EQ(w.avatar->_ready_gear.GetId(), gear->GetId()) << "the gear stays ready";
  }
  AvatarWorld none;
  none.avatar->ActivateGearMessage();
  EXPECT_TRUE(none.services.commands.empty());
}

// A local player holding a ready projectile weapon in camp 7.
struct FiringAvatar : AvatarWorld {
  KV_WEAPON* weapon = Object<KV_WEAPON>(OBJECT_TYPE_WEAPON, 5);
  FiringAvatar() {
    BeLocalPlayer();
    avatar->_in_region = kRegion_;
    weapon->built_in = 1;
    avatar->equipped.Insert(KV_REFERENCE(weapon));
    // The clock is static and shared by all weapons, so it is saved here and put back by the
    // destructor. Pinning it makes the fire times exact.
    saved_clock_ = KV_WEAPON::clock;
    KV_WEAPON::clock = [] { return int64_t{1000000000}; };
    avatar->triggerHeld = 1;
    avatar->firing = 1;
  }
  ~FiringAvatar() { KV_WEAPON::clock = saved_clock_; }
  std::function<int64_t()> saved_clock_;
  // The messages 7 sent.
  std::vector<std::vector<uint8_t>> Shots() const {
    // Other messages share the same list, such as the 22 of a release, so shots are picked out by
    // their first byte.
    std::vector<std::vector<uint8_t>> shots;
    for (const auto& m : services.sent)
      if (!m.empty() && m[0] == 7) shots.push_back(m);
    return shots;
  }
  // Declared last, yet ready in time: all members are initialised before the constructor's body
  // reads it.
  KV_OBJECT_ID kRegion_{OBJECT_TYPE_REGION, 7};
};

TEST(AvatarFiring, ProjectileShotsByBulletCountAndTheirTarget) {
  struct Case {
    uint8_t bullets;
    uint32_t pointed;
    size_t shots;
    uint8_t target_number;
  };
  // A bullet count of 0 still fires one shot, and 3 sends three messages. With nothing pointed at,
  // the target is the avatar's own id.
  for (const Case& c : {Case{0, 0, 1, 1}, Case{3, 0, 3, 1}, Case{1, 9, 1, 9}}) {
    FiringAvatar w;
    w.weapon->bulletCount = c.bullets;
    if (c.pointed) w.services.pointed = KV_OBJECT_ID(OBJECT_TYPE_ROVER, c.pointed);
    w.avatar->FireWeapon();
    const auto shots = w.Shots();
    ASSERT_EQ(shots.size(), c.shots) << int{c.bullets};
    for (const auto& m : shots) {
      ASSERT_EQ(m.size(), 25u);
      // Bytes 1 to 6 are the shooter's id, type 0x0010 and number 1. The target's id follows in
      // bytes 7 to 12, so byte 8 is the low byte of its type and byte 12 that of its number.
      EXPECT_EQ(std::vector<uint8_t>(m.begin() + 1, m.begin() + 7), (std::vector<uint8_t>{0x00, 0x10, 0, 0, 0, 1}));
      EXPECT_EQ(m[8], c.pointed ? 0x30 : 0x10) << "the target's type";
      EXPECT_EQ(m[12], c.target_number);
    }
    EXPECT_EQ(w.weapon->lastFireTime, 1000000000);
    EXPECT_EQ(w.avatar->triggerHeld, 1) << "a shot keeps the trigger held";
  }
}

TEST(AvatarFiring, HitScanSendsNoShotMessage) {
  FiringAvatar w;
  // The flag is the only change from a set-up that sends a shot, so the missing message is due to
  // it alone.
  w.weapon->hitscan = 1;
  w.avatar->FireWeapon();
  EXPECT_TRUE(w.Shots().empty());
}

TEST(AvatarFiring, RefusalsReleaseTheTrigger) {
  struct Case {
    const char* name;
    const char* line;
    int setup;
  };
  const Case cases[] = {
      {"common area", "you can not fire your weapon in the common area", 0},
      {"no weapon", "player has no ready weapon", 1},
      {"enemy in the perimeter", "Your are enemy player in teleport perimiter firing not allowed", 2},
      {"weapon change", nullptr, 3},
      {"too little transium", nullptr, 4},
  };
  for (const Case& c : cases) {
    FiringAvatar w;
    switch (c.setup) {
      case 0: {
        // The 1 at the end of the id marks a common area. The check looks at the context's current
        // region, not at the avatar's _in_region, which still names the camp.
        KV_REFERENCE common = w.dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_REGION, 7, 1));
        w.keep.push_back(common);
        w.context.current_region = common;
        break;
      }
      case 1:
        w.avatar->equipped.Empty();
        break;
      case 2:
        w.avatar->_Corporation = 2;
        w.Region()->corporation = 3;
        w.services.in_perimeter = true;
        break;
      case 3:
        w.services.weapon_change_delay = 0.5f;
        break;
      case 4:
        // The avatar has been given no transium, so a cost of 5 cannot be paid.
        w.weapon->transiumBurnRate = 5;
        break;
    }
    test_support::LogCapture log;
    w.avatar->FireWeapon();
    if (c.line) {
      EXPECT_TRUE(log.Contains(c.line)) << c.name;
    }
    EXPECT_EQ(w.avatar->triggerHeld, 0) << c.name;
    // Without a weapon the release cannot end the firing: it ends with the next shot's release.
    if (c.setup != 1) {
      EXPECT_EQ(w.avatar->firing, 0) << c.name;
    }
    EXPECT_TRUE(w.Shots().empty()) << c.name;
  }
}

TEST(AvatarFiring, AnUnreadyWeaponWaitsForTheNextFrame) {
  FiringAvatar w;
  w.weapon->fireInterval = 1.0f;
  // Only 10 clock units have passed since the last shot, less than the interval. That is a wait
  // and not a refusal, so the trigger and the firing state stay set and a later frame can fire.
  w.weapon->lastFireTime = 1000000000 - 10;
  w.avatar->FireWeapon();
  EXPECT_TRUE(w.Shots().empty());
  EXPECT_EQ(w.avatar->triggerHeld, 1);
  EXPECT_EQ(w.avatar->firing, 1);
}

TEST(AvatarFiring, TheStepFiresWhileTheTriggerIsHeldAndLetsGoOtherwise) {
  FiringAvatar w;
  w.avatar->Update(0.1);
  EXPECT_EQ(w.Shots().size(), 1u);
  // Clearing the trigger does not end the firing by itself; the next Update notices it, clears the
  // state and sends message 22.
  w.avatar->triggerHeld = 0;
  w.avatar->Update(0.1);
  EXPECT_EQ(w.avatar->firing, 0);
  ASSERT_FALSE(w.services.sent.empty());
  EXPECT_EQ(w.services.sent.back()[0], 22) << "the local player's release tells the server";
}

}  // namespace

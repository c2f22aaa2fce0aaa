// The rover between server updates: motion corrections, goals, waypoint lists, steering, the path
// lines; its orders, home point and turret; its per-frame step and physics.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "jitter_world.h"
#include "korvan_shared/building.h"
#include "korvan_shared/collision_context.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/pathfinder.h"
#include "support/log_capture.h"

namespace {

using jitter_test::PacketOf;
using jitter_test::World;

// Serves both as the world's current region and as the container of the rovers that Add makes. The
// two must match, since a rover counts as lying in the region through its container id.
const KV_OBJECT_ID kRoverMotionRegion{OBJECT_TYPE_REGION, 7};

// A world with a current region and one built rover lying in it.
struct RoverWorld {
  // Declared first and so destroyed last: the references in region_ref and held are released while
  // the dictionary still exists.
  World world;
  KV_REFERENCE region_ref;
  // One reference per rover made by Add. The destructor walks this list, so a rover made by other
  // means would miss the clean-up there.
  std::vector<KV_REFERENCE> held;
  KV_REGION* region = nullptr;
  KV_ROVER* rover = nullptr;

  RoverWorld() {
    // The motion flag and the line list are globals that outlive a test. A flag left at 1 would
    // stop the rovers of the next test from following their waypoints in Update.
    serverMotionSeen = 0;
    ROVER_LINES.count = 0;
    region_ref = world.dictionary.FindOrCreate(kRoverMotionRegion);
    region = dynamic_cast<KV_REGION*>(region_ref.Get());
    // The state is set by hand because no region data arrives in these tests.
    region->SetState(KV_OBJECT_BASE::kResolved);
    world.context.current_region = region_ref;
    rover = Add(1);
  }
  ~RoverWorld() {
    serverMotionSeen = 0;
    // Rovers can refer to one another through target, so each one drops its references before the
    // list and the world are torn down.
    for (KV_REFERENCE& ref : held)
      if (auto* r = dynamic_cast<KV_ROVER*>(ref.Get())) r->DropReferences();
  }

  // Makes a built, resolved rover in the test region without sending any data. The number becomes
  // part of its object id, and 1 is already taken by the constructor's rover.
  KV_ROVER* Add(uint32_t number) {
    KV_REFERENCE ref;
    auto* r = dynamic_cast<KV_ROVER*>(world.Make(OBJECT_TYPE_ROVER, number, &ref));
    held.push_back(ref);
    // Update dismantles a built rover whose container is not a region, so the frame-step tests
    // depend on this line.
    r->_Container = kRoverMotionRegion;
    r->built_in = 1;
    r->movement = 20;
    r->SetState(KV_OBJECT_BASE::kResolved);
    return r;
  }
};

// Column and row bytes of waypoint cells, big-endian.
std::string Cells(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    // Cell 63, for example, is column 163 and row 150, which gives the bytes 00 a3 00 96.
    const uint16_t column = static_cast<uint16_t>(100 + i), row = 150;
    bytes += static_cast<char>(column >> 8);
    bytes += static_cast<char>(column & 0xff);
    bytes += static_cast<char>(row >> 8);
    bytes += static_cast<char>(row & 0xff);
  }
  return bytes;
}

// The second update is 301 or 300 units from where the rover stands. Exactly 300 still counts as
// close enough, so the comparison is strict.
TEST(RoverPaths, ServerMotionSnapsBackOnlyBeyond300) {
  struct Case {
    double x;
    bool snapped;
  };
  for (const Case& c : {Case{301, true}, Case{300, false}}) {
    RoverWorld w;
    w.rover->position = VECTOR4D(0, 0, 0, 1);
    w.rover->SetDestination(10, 20, 0.5f, 1, 2);  // first update: halts, remembers (0, 0)
    EXPECT_EQ(serverMotionSeen, 1);
    EXPECT_EQ(w.rover->awaitingFirstMotion, 0);
    // Puts the rover on the point of the first update, so that the gap to the second one is
    // exactly c.x, along x alone.
    w.rover->position = VECTOR4D(10, 20, 0, 1);
    w.rover->orientation.y = 0.1;
    w.rover->SetDestination(static_cast<float>(10 + c.x), 20, 1.0f, 4, 8);
    // A snap goes back to the previous server point, not to the new one. The rover already stands
    // there, so x is 10 in both cases and the heading has to show whether a snap took place.
    EXPECT_EQ(w.rover->position.x, 10.0) << c.x;
    // 0.5 is the heading sent with the first update and 0.1 the one set by hand above. The new
    // heading, 1.0, becomes the goal and is not applied at once.
    EXPECT_EQ(w.rover->orientation.y, c.snapped ? 0.5 : 0.1) << c.x;
    EXPECT_EQ(w.rover->velocity.x, 6.0);
    EXPECT_EQ(w.rover->velocity.y, 12.0);
    // The new server point is remembered with or without a snap. It is held as a float, hence the
    // same cast on the expected value.
    EXPECT_EQ(w.rover->serverX, static_cast<float>(10 + c.x));
    EXPECT_EQ(w.rover->goalOrientation, 1.0);
  }
}

// A goal 1001 away moves the rover there at once, while one at exactly 1000 leaves it in place. In
// all three cases the steer point becomes the goal itself.
TEST(RoverPaths, RequestPathWarpsAbove1000AndApproachesNearGoalsDirectly) {
  struct Case {
    double distance;
    bool warped;
  };
  for (const Case& c : {Case{1001, true}, Case{1000, false}, Case{150, false}}) {
    RoverWorld w;
    w.rover->position = VECTOR4D(0, 0, 5, 1);
    // A leftover count from an earlier path; the request must drop it, or the rover would go on
    // along the old list.
    w.rover->pathRequest.waypointCount = 3;
    w.rover->RequestPath(VECTOR4D(c.distance, 0, 0, 1));
    EXPECT_EQ(w.rover->position.x, c.warped ? c.distance : 0.0) << c.distance;
    // The warp takes over x and y only. The goal's z is 0, yet the rover keeps its own height of
    // 5.
    EXPECT_EQ(w.rover->position.z, 5.0);
    EXPECT_EQ(w.rover->steerPoint.x, c.warped ? c.distance : c.distance);
    // The flag stands for a waypoint being followed. A direct approach fills in steerPoint but
    // leaves the flag at 0.
    EXPECT_EQ(w.rover->hasSteerPoint, 0);
    EXPECT_EQ(w.rover->pathRequest.waypointCount, 0);
  }
}

// SetPath reads cells from the packet into the fixed waypoint list and starts on the first one.
// With no cells it falls back to the direct approach towards the goal passed along.
TEST(RoverPaths, SetPathKeepsAtMost64CellsAndShowsWhatRemains) {
  RoverWorld w;
  w.rover->SetOrder(KV_ROVER::kOrderAttack);
  REF_HANDLE<PACKET> packet = PacketOf(Cells(70));
  w.rover->SetPath(packet, VECTOR4D(50, 50, 0, 1));
  EXPECT_EQ(w.rover->pathRequest.waypointCount, 64);
  // Waypoint 0 has already been copied to steerPoint, so the index names the one to take after it.
  EXPECT_EQ(w.rover->pathRequest.currentWaypoint, 1);
  EXPECT_EQ(w.rover->pathRequest.state, PATH_REQUEST::kReady);
  EXPECT_EQ(w.rover->hasSteerPoint, 1);
  double x = 0, y = 0;
  PATHFINDER::CellToWorld(100, 150, &x, &y);
  // Waypoints hold floats while CellToWorld yields doubles, so the expected value is rounded the
  // same way before the exact comparison.
  EXPECT_EQ(w.rover->steerPoint.x, static_cast<float>(x));
  EXPECT_EQ(w.rover->steerPoint.y, static_cast<float>(y));
  // Column 163 is the last cell kept: 100 + 63.
  PATHFINDER::CellToWorld(163, 150, &x, &y);
  EXPECT_EQ(w.rover->pathRequest.waypoints[63].x, static_cast<float>(x));
  EXPECT_EQ(packet->Remaining(), 6 * 4);  // the cells beyond 64 stay unread
  std::string text;
  w.rover->GetStatusText(text);
  // The number is what is left after the current index: 64 - 1 = 63. No target is set, so the text
  // ends there.
  EXPECT_EQ(text, "Attk:Any:63");

  // The rover still has 64 waypoints and a steer point from the first call, so the zeros below
  // show that an empty list clears both.
  REF_HANDLE<PACKET> empty = PacketOf("");
  w.rover->SetPath(empty, VECTOR4D(50, 50, 0, 1));
  EXPECT_EQ(w.rover->pathRequest.waypointCount, 0);
  EXPECT_EQ(w.rover->hasSteerPoint, 0);
  EXPECT_EQ(w.rover->steerPoint.x, 50.0);  // RequestPath's direct approach still applies
}

TEST(RoverPaths, StatusTextNamesTheTargetAndShowsUnknownCodesNeutrally) {
  RoverWorld w;
  KV_ROVER* enemy = w.Add(2);
  enemy->_Corporation = 5;
  w.rover->target = KV_REFERENCE(enemy);
  w.rover->order = 2;
  // A count of 5 with index 2 leaves 3, the number expected in both texts.
  w.rover->pathRequest.waypointCount = 5;
  w.rover->pathRequest.currentWaypoint = 2;
  std::string name;
  enemy->GetName(name);
  std::string text;
  w.rover->GetStatusText(text);
  EXPECT_EQ(text, "Attk:Any:3 [" + name + "]");
  // Both codes lie outside their name tables, where the lookup yields null. The text must then
  // show a question mark instead of using that null as a string.
  w.rover->order = 200;
  w.rover->condition = 9;
  w.rover->target = nullptr;
  w.rover->GetStatusText(text);
  EXPECT_EQ(text, "?:?:3");
}

// The goal lies on the positive x axis, so its heading is 0 and the rover's own heading is the
// whole turning error. Steer returns whether the rover may drive on in this frame.
TEST(RoverPaths, SteeringSnapsWithinPiOver16AndReversesOnlyForNearPointsBehind) {
  const double deg = std::numbers::pi / 180;
  struct Case {
    double heading, distance;
    bool drives;
    uint8_t reversing;
    double final_heading;
  };
  // pi/16 is 11.25 degrees, so 11 degrees falls just inside the snap. The other two rows differ in
  // distance alone, which decides between reversing and turning on the spot.
  const Case cases[] = {
      {11 * deg, 500, true, 0, 0.0},                 // below pi/16: snaps to the goal heading
      {179 * deg, 900, false, 1, 179 * deg},         // far behind, near: reverse
      {179 * deg, 1100, false, 0, 179 * deg},        // far behind, far: turn in place
  };
  for (const Case& c : cases) {
    RoverWorld w;
    w.rover->orientation.y = c.heading;
    // A speed other than zero, so that the stop made by Steer when it returns false can be seen.
    w.rover->velocity.x = 10;
    EXPECT_EQ(w.rover->Steer(VECTOR4D(c.distance, 0, 0, 1)), c.drives) << c.distance;
    EXPECT_EQ(w.rover->reversing, c.reversing) << c.distance;
    EXPECT_NEAR(w.rover->orientation.y, c.final_heading, 1e-12);
    EXPECT_EQ(w.rover->velocity.x, c.drives ? 10.0 : 0.0);
  }
  RoverWorld w;  // turning while moving within pi/2 keeps driving
  w.rover->moving = 1;
  w.rover->orientation.y = 60 * deg;
  EXPECT_TRUE(w.rover->Steer(VECTOR4D(100, 0, 0, 1)));
  // Outside the snap range Steer leaves the heading as it is; turning towards the goal heading is
  // done by Integrate.
  EXPECT_EQ(w.rover->orientation.y, 60 * deg);
}

// With 60 segments per rover, eight rovers fill 480 places and the ninth gets 32 more. The rest
// must be dropped without writing past the arrays.
TEST(RoverPaths, TheLineListKeepsExactly512Segments) {
  RoverWorld w;
  for (uint32_t n = 0; n < 10; ++n) {  // 10 rovers of 60 waypoints each: 600 segments offered
    KV_ROVER* r = w.Add(10 + n);
    r->moving = 1;
    r->pathRequest.waypointCount = 60;
    for (int i = 0; i < 60; ++i) r->pathRequest.waypoints[i] = PATH_WAYPOINT{float(i * 10), float(n)};
    r->AddWaypointLines();
  }
  EXPECT_EQ(ROVER_LINES.count, 512);
  // Every segment has two vertices of its own, so segment 511 uses vertices 1022 and 1023.
  EXPECT_EQ(ROVER_LINES.first[511], 1022);
  EXPECT_EQ(ROVER_LINES.second[511], 1023);
  EXPECT_EQ(ROVER_LINES.vertices[1][2], 50.0f);  // terrain 0 + 50
  EXPECT_EQ(ROVER_LINES.vertices[3][0], 10.0f);   // segment 1 starts at waypoint 0 ... ends at waypoint 1
  ROVER_LINES.count = 0;
}

TEST(RoverPaths, AResolvedRoverFollowsItsWaypointsInTheFrameStepUntilTheServerMovesIt) {
  RoverWorld w;
  w.rover->position = VECTOR4D(0, 0, 0, 1);
  w.rover->pathRequest.waypointCount = 2;
  w.rover->pathRequest.waypoints[0] = PATH_WAYPOINT{400, 0};
  w.rover->pathRequest.waypoints[1] = PATH_WAYPOINT{400, 400};
  // The same state that SetPath leaves behind: waypoint 0 is the steer point and index 1 comes
  // next.
  w.rover->pathRequest.currentWaypoint = 1;
  w.rover->steerPoint = VECTOR4D(400, 0, 0, 1);
  w.rover->hasSteerPoint = 1;
  // The flag drops at the last waypoint and ends the loop. The cap of 400 frames, 20 seconds of
  // game time, keeps a rover that never arrives from hanging the test.
  for (int frame = 0; frame < 400 && w.rover->hasSteerPoint; ++frame) w.rover->Update(0.05);
  EXPECT_EQ(w.rover->hasSteerPoint, 0);
  EXPECT_NEAR(w.rover->position.x, 400, 1e-3);
  EXPECT_NEAR(w.rover->position.y, 400, 1e-3);
  EXPECT_EQ(w.rover->moving, 0);

  // Once the server has sent a motion update no rover drives on its own.
  w.rover->steerPoint = VECTOR4D(0, 0, 0, 1);
  w.rover->hasSteerPoint = 1;
  // The flag is global and holds for all rovers, including this one, which has had no update
  // itself. The steer point 400 units away must then have no effect.
  serverMotionSeen = 1;
  for (int frame = 0; frame < 20; ++frame) w.rover->Update(0.05);
  EXPECT_NEAR(w.rover->position.x, 400, 1e-3);
}

// The edges lie at 60000 on both axes. The axis with the larger absolute coordinate wins and the
// other coordinate is kept: (1000, -3000) leaves at (1000, -60000). A tie goes to x, and x = 0 to
// the positive side.
TEST(RoverOrders, ResetOrdersSendsForeignRoversToTheNearestEdgeAndOperatorsHome) {
  struct Case {
    double x, y, hx, hy;
  };
  const Case cases[] = {{1000, -3000, 1000, -60000}, {5000, 5000, 60000, 5000}, {0, 0, 60000, 0},
                        {-7, 3, -60000, 3}};
  for (const Case& c : cases) {
    RoverWorld w;
    // The region's owner is left as it was made, so a rover owned by number 99 counts as foreign
    // here.
    w.rover->_Owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 99);
    w.rover->position = VECTOR4D(c.x, c.y, 0, 1);
    w.rover->ResetOrders();
    EXPECT_EQ(w.rover->order, KV_ROVER::kOrderRetreat);
    EXPECT_EQ(w.rover->standingOrder, KV_ROVER::kOrderRetreat);
    EXPECT_EQ(w.rover->condition, 4);
    EXPECT_EQ(w.rover->returnPoints[0].x, c.hx) << c.x << "," << c.y;
    EXPECT_EQ(w.rover->returnPoints[0].y, c.hy) << c.x << "," << c.y;
    EXPECT_EQ(w.rover->goal.x, c.hx);
    EXPECT_EQ(w.rover->pathRequested, 1);
  }
  RoverWorld w;  // the operator's rover without a nerve center goes to the origin
  w.region->owner_id = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 99);
  // The ids differ in type and agree in the number 99, and that is enough for the rover to count
  // as the operator's.
  w.rover->_Owner = KV_OBJECT_ID(OBJECT_TYPE_GHOST, 99);
  // A foreign rover at this place would be sent to (60000, 5000), so the origin below can only
  // come from the operator's branch.
  w.rover->position = VECTOR4D(5000, 5000, 0, 1);
  w.rover->ResetOrders();
  EXPECT_EQ(w.rover->returnPoints[0].x, 0.0);
  EXPECT_EQ(w.rover->returnPoints[0].y, 0.0);

  RoverWorld lost;  // without a current region: the order, and no crash
  lost.world.context.current_region = KV_REFERENCE();
  lost.rover->ResetOrders();
  EXPECT_EQ(lost.rover->order, KV_ROVER::kOrderRetreat);
}

TEST(RoverOrders, TargetsAreTakenOnlyWhenHostileAndVulnerable) {
  RoverWorld w;
  w.rover->_Corporation = 1;
  KV_ROVER* friendly = w.Add(2);
  friendly->_Corporation = 1;
  KV_ROVER* enemy = w.Add(3);
  enemy->_Corporation = 2;
  enemy->_Owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 8);
  KV_ROVER* invincible = w.Add(4);
  invincible->_Corporation = 2;
  // The corporation is hostile as well, so this flag alone is the reason for the refusal.
  invincible->invincible = 1;
  invincible->_Owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 8);

  w.rover->SetTarget(KV_REFERENCE(friendly));
  EXPECT_FALSE(w.rover->target);
  w.rover->SetTarget(KV_REFERENCE(invincible));
  EXPECT_FALSE(w.rover->target);
  w.rover->SetTarget(KV_REFERENCE(enemy));  // unarmed, not a leech: the target, not the order
  EXPECT_EQ(w.rover->target.Get(), enemy);
  EXPECT_EQ(w.rover->order, KV_ROVER::kOrderSentry);

  w.rover->capabilities |= KV_ROVER::kLeech;
  // Cleared so that the next call starts from the same state as the last one, with the leech
  // capability as the one difference.
  w.rover->target = nullptr;
  w.rover->SetTarget(KV_REFERENCE(enemy));
  EXPECT_EQ(w.rover->order, KV_ROVER::kOrderAttack);
  // Flank is already a fighting order, so taking a target must not replace it with Attack.
  w.rover->order = KV_ROVER::kOrderFlank;
  w.rover->AcquireTarget(KV_REFERENCE(enemy));
  EXPECT_EQ(w.rover->order, KV_ROVER::kOrderFlank);

  w.rover->CeaseFire(0.25f);
  w.rover->SetTarget(w.world.dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 50)));  // unresolved
  EXPECT_FALSE(w.rover->target);
  EXPECT_EQ(w.rover->order, KV_ROVER::kOrderCeaseFire);
  // The rover's CeaseFire turns into an order; the 0.25 passed in is not stored.
  EXPECT_EQ(w.rover->_cease_fire, 0.0f);
}

// Without a target the turret sweeps by pi/40 in 0.1 seconds, about 0.0785, which is below the
// limit of pi/20. Three calls add up to 3 * pi/40.
TEST(RoverOrders, TheTurretTurnsAtMostPiOver20PerFrameAndSweepsUnwrappedWhileIdle) {
  RoverWorld w;
  w.rover->turretAngle = 0;
  for (int i = 0; i < 3; ++i) w.rover->UpdateTurret(0.1);
  EXPECT_NEAR(w.rover->turretAngle, 3 * std::numbers::pi / 40, 1e-12);
  w.rover->turretAngle = 100.0;
  w.rover->UpdateTurret(0.1);
  EXPECT_NEAR(w.rover->turretAngle, 100.0 + std::numbers::pi / 40, 1e-12);  // not wrapped
}

TEST(RoverOrders, TheTurretsPartTurnsOnScreenWhenItsAngleChanges) {
  RoverWorld w;
  int deleted = 0;
  jitter_test::RecordingActor actor("tank", &deleted);
  w.rover->actor = &actor;
  w.rover->turretAngle = 0;
  w.rover->UpdateTurret(0.1);
  // Zero time leaves the angle unchanged, so the actor must record one turn in total and not two.
  w.rover->UpdateTurret(0.0);  // no change: no turn
  ASSERT_EQ(actor.turns, (std::vector<std::string>{"cupola 0.000000,0.000000,1.000000"}));
  EXPECT_NEAR(actor.turn_angles[0], std::numbers::pi / 40, 1e-12);
  // The actor is a local declared after w and is destroyed first, so the rover must let go of it
  // before w is torn down.
  w.rover->actor = nullptr;
}

TEST(RoverUpdate, BuiltOutsideARegionIsDismantledAndANaNHeadingIsReset) {
  RoverWorld w;
  w.rover->_Container = KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 3);
  // Captures from here on, so it has to exist before Update writes the line.
  test_support::LogCapture log;
  w.rover->Update(0.05);
  EXPECT_EQ(w.rover->built_in, 0);
  EXPECT_TRUE(log.Contains("Built rover found with an owner other than a region. Dismantling it."));

  RoverWorld n;
  // NaN compares false with everything and spreads through sums, so no later turn could bring the
  // heading back. The goal heading is reset together with it.
  n.rover->orientation.y = std::nan("");
  n.rover->Update(0.05);
  EXPECT_EQ(n.rover->orientation.y, 0.0);
  EXPECT_EQ(n.rover->goalOrientation, 0.0);
}

TEST(RoverUpdate, TurningIsLimitedTo10RadiansPerSecond) {
  struct Case {
    double delta, turned;
  };
  for (const Case& c : {Case{1.0, 0.5}, Case{0.3, 0.3}, Case{-1.0, -0.5}}) {
    RoverWorld w;
    w.rover->goalOrientation = c.delta;
    w.rover->Integrate(0.05);
    EXPECT_NEAR(w.rover->orientation.y, c.turned, 1e-12) << c.delta;
  }
}

// From 100 the speed gains 40 in 0.1 seconds. At 2000 it is at the limit and must neither grow nor
// fall.
TEST(RoverUpdate, SpeedGrowsToTheLimitOfTheSpeedValue) {
  struct Case {
    double start, expected;
  };
  for (const Case& c : {Case{2000, 2000}, Case{100, 140}}) {
    RoverWorld w;
    w.rover->moving = 1;
    w.rover->velocity.x = c.start;
    w.rover->Predict(0.1);
    EXPECT_NEAR(w.rover->velocity.x, c.expected, 1e-9) << c.start;
  }
}

// At 200 below, Predict sets the climb speed but leaves z at 600 in its result. At 10 below, z is
// put on the cruise height and the climb speed becomes 0.
TEST(RoverUpdate, FlyingRoversClimbAt150AndSnapToTheirCruiseHeight) {
  struct Case {
    double below;
    double vz, z;
  };
  for (const Case& c : {Case{200, 150, 600}, Case{10, 0, 800}}) {
    RoverWorld w;
    w.rover->capabilities |= KV_ROVER::kFlying;
    w.rover->cruiseAltitude = 800;
    w.rover->position.z = 800 - c.below;
    const LIMITED_POSITION p = w.rover->Predict(0.1);
    EXPECT_EQ(w.rover->velocity.z, c.vz);
    EXPECT_EQ(p.position.z, c.z);
  }
}

// A rover at rest that the server placed below the ground (flat at 1500 here) follows the ground
// in its frame step, and its collision body with it: a beam aimed at the rover where it stands
// hits it, and none passes over it to the ground. The body keeps its place when nothing moves.
TEST(RoverUpdate, TheBodyOfARoverAtRestStandsWhereTheRoverDoes) {
  RoverWorld w;
  HEIGHTMAP terrain;
  ASSERT_TRUE(terrain.Generate(0, 0, 0));
  COLLISION_CONTEXT collision;
  collision.Init(-80000, 80000, -80000, 80000, 64, 64);
  w.world.context.height_map = &terrain;
  w.world.context.collision_context = &collision;
  KV_ROVER* rover = w.rover;
  // 110 units below the ground. The box reaches 90 above the rover, so it would end at 1480 if the
  // body stayed behind.
  rover->position = VECTOR4D(300, 400, 1390, 1);
  auto* box = new COLLISION_BOX;
  box->Init(VECTOR4D(-75, -75, 0, 1), VECTOR4D(75, 75, 90, 1), true, 0);
  rover->body.AddBox(box);
  collision.Place(rover->body, rover->position);

  rover->Update(0.05);
  ASSERT_EQ(rover->position.z, 1500.0);
  EXPECT_EQ(box->WorldMin(2), 1500.0);
  EXPECT_EQ(box->WorldMax(2), 1590.0);
  KV_JITTER* hit = nullptr;
  float fraction = 1.0f;
  // The beam runs at height 1560, inside the lifted box from 1500 to 1590 and well above 1480. It
  // therefore hits only if the body moved up with the rover.
  EXPECT_TRUE(collision.BeamCollision(VECTOR4D(0, 400, 1560, 1), VECTOR4D(600, 400, 1560, 1), 0.0, &hit, &fraction,
                                      nullptr, nullptr));
  EXPECT_EQ(hit, rover);

  rover->Update(0.05);
  EXPECT_EQ(box->WorldMin(2), 1500.0);
  // The terrain and the collision context are destroyed before w, so the world must not keep
  // pointers to them.
  w.world.context.height_map = nullptr;
  w.world.context.collision_context = nullptr;
}

TEST(RoverUpdate, TicksRunEveryThreeSecondsAndDropTheExcess) {
  RoverWorld w;
  w.rover->capabilities |= KV_ROVER::kLeech;
  // 2.99 + 0.02 passes 3 seconds. The timer restarts at 0 and the 0.01 left over is not carried
  // into the next tick.
  w.rover->tickTimer = 2.99f;
  w.rover->leeching = 1;  // no target in range: the tick stops the leech
  w.rover->Update(0.02);
  EXPECT_EQ(w.rover->tickTimer, 0.0f);
  EXPECT_EQ(w.rover->leeching, 0);
}

// The building cases differ in corporation alone: a rover passes its own side's tripmine and is
// stopped by another's. Other objects block once built, and for a carrier even when they are not.
TEST(RoverUpdate, BlockersByTypeAndCorporation) {
  RoverWorld w;
  w.rover->_Corporation = 1;
  KV_REFERENCE mine_ref, enemy_mine_ref, rock_ref;
  auto* mine = dynamic_cast<KV_BUILDING*>(w.world.Make(OBJECT_TYPE_BUILDING, 5, &mine_ref));
  mine->_building_type = BUILDING_TRIPMINE;
  mine->_Corporation = 1;
  auto* enemy_mine = dynamic_cast<KV_BUILDING*>(w.world.Make(OBJECT_TYPE_BUILDING, 6, &enemy_mine_ref));
  enemy_mine->_building_type = BUILDING_TRIPMINE;
  enemy_mine->_Corporation = 2;
  KV_JITTER* rock = w.world.Make(OBJECT_TYPE_ROCK, 7, &rock_ref);
  // The casts give the list one element type; with mixed pointer types the loop would not compile.
  for (KV_JITTER* o : {static_cast<KV_JITTER*>(mine), static_cast<KV_JITTER*>(enemy_mine), rock}) {
    o->built_in = 1;
    o->SetState(KV_OBJECT_BASE::kResolved);
  }
  EXPECT_FALSE(KV_ROVER::AcceptBlocker(w.rover, mine));
  EXPECT_TRUE(KV_ROVER::AcceptBlocker(w.rover, enemy_mine));
  EXPECT_TRUE(KV_ROVER::AcceptBlocker(w.rover, rock));
  rock->built_in = 0;
  EXPECT_FALSE(KV_ROVER::AcceptBlocker(w.rover, rock));
  // Set after the unbuilt rock was let through, so that the capability alone changes the answer.
  w.rover->capabilities |= KV_ROVER::kCarrier;
  EXPECT_TRUE(KV_ROVER::AcceptBlocker(w.rover, rock));
  EXPECT_FALSE(KV_ROVER::AcceptBlocker(w.rover, nullptr));
}

}  // namespace

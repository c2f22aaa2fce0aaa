/*
 * Checks position clamping and the motion step of a physics state against hand-computed numbers.
 * The clamp is tested alone first, then through Predict, which passes back a clamped position with
 * its limit code. The motion tests set fields directly on a fresh PHYSICS and then call
 * UpdateDerived, Integrate or Predict, so expected values rest on the constructed defaults for
 * whatever a test leaves unset, such as onGround being 1. Angles are in radians, and velocity is
 * given in the body's frame, turned into world axes by the heading in orientation.y.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "korvan_shared/physics.h"
#include "support/log_capture.h"

namespace {


TEST(LimitPosition, ClampsToThePlayfield) {
  struct Case {
    VECTOR4D in;
    double margin;
    VECTOR4D out;
    uint8_t code;
  };
  // The margin pulls the 60000 bound inwards: with 4000, a y of 59000 is past 56000 and is cut
  // back to it. Codes 1 and 2 mark the upper and lower y bound, 3 and 4 the upper and lower x
  // bound, and 0 means nothing was cut.
  const Case cases[] = {
      {{70000, -70000, 5, 1}, 0, {60000, -60000, 5, 1}, 3},  // the x clamp's code wins
      {{0, 59000, 0, 1}, 4000, {0, 56000, 0, 1}, 1},
      {{0, -61000, 7, 1}, 0, {0, -60000, 7, 1}, 2},
      {{-60001, 10, 0, 0.5}, 0, {-60000, 10, 0, 0.5}, 4},
      {{60000, -60000, 1e9, 1}, 0, {60000, -60000, 1e9, 1}, 0},  // the bounds themselves and any z
      {{100, 200, 300, 1}, 4000, {100, 200, 300, 1}, 0},
  };
  for (const Case& c : cases) {
    LIMITED_POSITION result = LimitPosition(c.in, c.margin);
    EXPECT_EQ(result.position.x, c.out.x);
    EXPECT_EQ(result.position.y, c.out.y);
    EXPECT_EQ(result.position.z, c.out.z);
    EXPECT_EQ(result.position.w, c.out.w);
    EXPECT_EQ(result.limitCode, c.code);
  }
}

TEST(LimitPosition, NanIsLoggedAndAnsweredAsTheOrigin) {
  test_support::LogCapture log;
  // The third input also has x past the bound, yet code 0 is expected: a nan in one coordinate
  // discards the whole position before any clamp counts.
  for (VECTOR4D p : {VECTOR4D{1, 2, NAN, 1}, VECTOR4D{NAN, 2, 3, 1}, VECTOR4D{70000, NAN, 3, 1}}) {
    LIMITED_POSITION result = LimitPosition(p, 0);
    EXPECT_EQ(result.position.x, 0);
    EXPECT_EQ(result.position.y, 0);
    EXPECT_EQ(result.position.z, 0);
    EXPECT_EQ(result.position.w, 1);
    EXPECT_EQ(result.limitCode, 0);
  }
  EXPECT_EQ(log.Count(), 3u);
  EXPECT_TRUE(log.Contains(") : ERROR: LimitPosition was called with nan positions\n"));
}

TEST(Physics, ConstructedState) {
  PHYSICS physics;
  EXPECT_EQ(physics.gravityFactor, 0.0);
  EXPECT_EQ(physics.onGround, 1);
  EXPECT_EQ(physics.position.w, 1.0);
  EXPECT_EQ(physics.velocity.w, 1.0);
  EXPECT_EQ(physics.worldVelocity.w, 1.0);
  VECTOR4D p = physics.GetPosition();
  EXPECT_EQ(p.x, 0.0);
  EXPECT_EQ(p.w, 1.0);
}

TEST(Physics, BodyFrameVelocityTurnsIntoWorldAxes) {
  PHYSICS physics;
  physics.velocity = {100, 0, 7, 1};
  physics.orientation.y = std::numbers::pi / 2;
  physics.UpdateDerived();
  EXPECT_NEAR(physics.worldVelocity.x, 0.0, 1e-9);
  EXPECT_NEAR(physics.worldVelocity.y, 100.0, 1e-9);
  EXPECT_EQ(physics.worldVelocity.z, 7.0);
  EXPECT_EQ(physics.worldVelocity.w, 0.0);
  // At heading 0 the body's +y axis points along world -y, so the sideways component changes sign.
  physics.velocity = {0, 100, 0, 1};
  physics.orientation.y = 0;
  physics.UpdateDerived();
  EXPECT_NEAR(physics.worldVelocity.x, 0.0, 1e-9);
  EXPECT_NEAR(physics.worldVelocity.y, -100.0, 1e-9);
  EXPECT_EQ(physics.cosHeading, 1.0);
  EXPECT_EQ(physics.sinHeading, 0.0);
}

TEST(Physics, InvalidHeadingIsLoggedAndWrappedByIntegrate) {
  test_support::LogCapture log;
  PHYSICS physics;
  physics.orientation.y = 150;
  physics.UpdateDerived();
  ASSERT_EQ(log.Count(), 1u);
  EXPECT_NE(log.Lines()[0].find("has invalid orientation 150\n"), std::string::npos);
  EXPECT_NE(log.Lines()[0].find(") : Building "), std::string::npos);
  // A zero time step adds no rotation, which leaves the wrap alone to change the heading: 24 full
  // turns come off 150.
  physics.Integrate(0.0);
  EXPECT_EQ(log.Count(), 2u);
  EXPECT_NEAR(physics.orientation.y, 150 - 48 * std::numbers::pi, 1e-9);
  EXPECT_NEAR(physics.orientation.y, -0.796, 1e-3);
  physics.UpdateDerived();
  EXPECT_EQ(log.Count(), 2u);
}

TEST(Physics, HeadingWrapsIntoHalfOpenRange) {
  struct Case {
    double in, out;
  };
  // The range includes -pi and excludes +pi, so pi itself comes out as -pi.
  for (Case c : {Case{std::numbers::pi, -std::numbers::pi}, Case{-std::numbers::pi, -std::numbers::pi}, Case{3 * std::numbers::pi / 2, -std::numbers::pi / 2}, Case{-3 * std::numbers::pi / 2, std::numbers::pi / 2},
                 Case{1.0, 1.0}}) {
    PHYSICS physics;
    physics.orientation.y = c.in;
    physics.Integrate(0.0);
    EXPECT_NEAR(physics.orientation.y, c.out, 1e-12) << c.in;
  }
  PHYSICS physics;  // pitch and roll are not wrapped
  physics.orientation = {10, 0, -10, 1};
  physics.Integrate(0.0);
  EXPECT_EQ(physics.orientation.x, 10);
  EXPECT_EQ(physics.orientation.z, -10);
}

TEST(Physics, IntegrateAtRestChangesNothing) {
  PHYSICS physics;
  physics.position = {5, 6, 7, 1};
  // Even with a full gravity factor, a body with no velocity must not start to fall.
  physics.gravityFactor = 1.0;
  physics.Integrate(0.1);
  EXPECT_EQ(physics.acceleration.z, 0.0);
  EXPECT_EQ(physics.velocity.z, 0.0);
  EXPECT_EQ(physics.position.x, 5);
  EXPECT_EQ(physics.position.z, 7);
}

TEST(Physics, IntegrateMovingStateAppliesGravityFromTheNextStep) {
  PHYSICS physics;
  physics.velocity = {10, 0, 0, 1};
  physics.gravityFactor = 0.0;
  const double dt = 0.5;
  EXPECT_EQ(physics.Integrate(dt), 0);
  // The step leaves gravity times dt in the acceleration, -980 * 0.5 = -490, for the following
  // step to use.
  EXPECT_FLOAT_EQ(physics.acceleration.z, -980.0 * dt);
  EXPECT_EQ(physics.velocity.z, 0.0);  // gravity factor 0
  EXPECT_DOUBLE_EQ(physics.position.x, 5.0);
  physics.Integrate(dt);
  // The stored acceleration (−490) now enters the velocity: 0.5 × −490 × 0.5.
  EXPECT_DOUBLE_EQ(physics.velocity.z, 0.5 * (-980.0 * dt) * dt);

  PHYSICS falling;
  falling.velocity = {0, 0, 1, 1};
  falling.gravityFactor = 1.0;
  falling.Integrate(0.1);
  // With factor 1 gravity acts within the same step: 1 - 4.9 = -3.9. The position then moves by
  // this new velocity, to -0.39, not by the old one.
  EXPECT_NEAR(falling.velocity.z, 1 + 0.5 * (-98.0) * 0.1, 1e-9);
  EXPECT_NEAR(falling.position.z, falling.velocity.z * 0.1, 1e-12);
}

TEST(Physics, IntegrateTurnsByTheAngularRates) {
  PHYSICS physics;
  physics.velocity = {0, 0, 0, 1};
  physics.angularAcceleration = {0, 2, 0, 1};
  // The rate is updated first, 2 * 0.5 = 1, and the heading then turns by the new rate, 1 * 0.5.
  physics.Integrate(0.5);
  EXPECT_DOUBLE_EQ(physics.angularVelocity.y, 1.0);
  EXPECT_DOUBLE_EQ(physics.orientation.y, 0.5);
}

TEST(Physics, PredictMovesACopyAndLimitsIt) {
  PHYSICS physics;
  physics.position = {100, 200, 300, 1};
  physics.velocity = {50, 0, 0, 1};
  physics.orientation.y = std::numbers::pi / 2;
  LIMITED_POSITION p = physics.Predict(2.0);
  EXPECT_NEAR(p.position.x, 100, 1e-9);
  EXPECT_NEAR(p.position.y, 300, 1e-9);
  EXPECT_EQ(p.position.z, 300);
  EXPECT_EQ(p.limitCode, 0);
  EXPECT_EQ(physics.position.y, 200);  // the state's own position is unchanged
  EXPECT_EQ(physics.acceleration.z, 0.0);
  EXPECT_EQ(physics.acceleration.w, 1.0);

  // Off the ground, the prediction includes the fall. Unlike the position, the new fall speed is
  // written back to the state's own velocity. x would reach 59990 + 50 = 60040, so it is clamped.
  physics.onGround = 0;
  physics.position = {59990, 0, 1000, 1};
  physics.orientation.y = 0;
  p = physics.Predict(1.0);
  EXPECT_EQ(p.limitCode, 3);
  EXPECT_EQ(p.position.x, 60000);
  EXPECT_DOUBLE_EQ(physics.velocity.z, -490.0);  // half of gravity over one second
  EXPECT_DOUBLE_EQ(p.position.z, 1000 - 490.0);
  EXPECT_EQ(physics.acceleration.z, 0.0);  // cleared after use
}

TEST(Physics, SetTakesALaunch) {
  PHYSICS physics;
  physics.velocity = {1, 2, 3, 1};
  // Set takes position, orientation and gravity factor; velocity is assigned separately and must
  // survive the call.
  physics.Set({1, 2, 3, 1}, {0.1, 0.2, 0.3, 1}, 1.0);
  EXPECT_EQ(physics.position.z, 3);
  EXPECT_EQ(physics.orientation.y, 0.2);
  EXPECT_EQ(physics.gravityFactor, 1.0);
  EXPECT_EQ(physics.velocity.y, 2);
}

}  // namespace

// The page views' turntable: how its angle steps and wraps, and how much a page-view frame turns
// it for the time since the last one.
#include <gtest/gtest.h>

#include "korvan_client/gameplay/screens.h"

namespace {

TEST(PageTurntableTest, TheAngleStepsAndWrapsOnceItExceedsAWholeTurn) {
  struct CASE {
    double angle, step, after;
  } kCases[] = {
      {0.0, 0.025, 0.025},
      {1.0, 0.5, 1.5},
      {6.27, 0.025, 6.295 - 6.28318},
      {6.28318, 0.0, 6.28318},  // exactly a whole turn is kept
      {6.2, 0.5, 6.7 - 6.28318},
  };
  for (const CASE& c : kCases)
    EXPECT_NEAR(TurntableAdvance(c.angle, c.step), c.after, 1e-9) << c.angle << " + " << c.step;
}

TEST(PageTurntableTest, APageViewFrameTurnsHalfARadianASecondAndAtMostOneSecond) {
  struct CASE {
    int64_t elapsed_us;
    double step;
  } kCases[] = {{0, 0.0}, {20000, 0.01}, {500000, 0.25}, {1000000, 0.5}, {1000001, 0.5}, {30000000, 0.5}, {-7, 0.0}};
  for (const CASE& c : kCases) EXPECT_DOUBLE_EQ(PageTurntableStep(c.elapsed_us), c.step) << c.elapsed_us << " us";
}

}  // namespace

// Every test of the shared game code starts with no prototype defined and with the local player's
// control state as the process starts it: a test that defines a model, or moves, turns or jumps the
// player for its case, cannot hand either on to the next test, whatever the order the tests run in.
#include <gtest/gtest.h>

#include "korvan_shared/player_control.h"
#include "korvan_shared/prototype.h"

namespace {

class SharedStateReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    ForgetPrototypes();
    PlayerControl() = PLAYER_CONTROL{};
  }
};

[[maybe_unused]] const bool shared_state_reset_registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new SharedStateReset);
  return true;
}();

}  // namespace

// Held fire in the real client under Xvfb on the shipped data: ann, in mouse look (L) in her own
// camp with each shipped weapon ready, holds the left button down. The client tells the region
// server that she pulls the trigger (129), sends a shot (7) each time her weapon is ready again and
// the release (22) when she lets go. A weapon is ready again once its fire interval has passed
// since its last shot, the interval being its prototype's rate of fire in tenths of a second: the
// shots come no faster than one an interval, and not much slower (each waits for the first frame
// after its interval).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/wait_limit.h"

namespace {

using test_support::WIRE;

// The weapons the game ships (data/ecl/world.tcl), each with its fire interval worked out from its
// rate of fire.
struct SHIPPED_WEAPON {
  const char* name;
  uint16_t model;
  double interval;  // seconds between shots
};
// The blaster: rate of fire 3, a shot every 0.3 s.
const SHIPPED_WEAPON kShippedWeapons[] = {{"Blaster", 7001, 0.3}};
void PrintTo(const SHIPPED_WEAPON& weapon, std::ostream* out) { *out << weapon.name; }

// The shots awaited while the button is held.
constexpr int kShots = 10;

class HeldFire : public app_test::ScriptedClientGame, public ::testing::WithParamInterface<SHIPPED_WEAPON> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("held_fire_test_")); }
};

TEST_P(HeldFire, UnderXvfbHeldFireInMouseLookShootsOncePerFireInterval) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  const SHIPPED_WEAPON& weapon = GetParam();
  world_.weapon_model = weapon.model;
  ASSERT_NO_FATAL_FAILURE(StartAndArrive());
  ASSERT_TRUE(ShootUntil(PlayViewUp).size() > 0);
  auto& peer = world_.peer;

  // Mouse look, and the button held: the trigger pulled.
  Xdotool({"key", "l"});
  Xdotool({"mousedown", "1"});
  const std::string pulled = peer.NextOfType("region", 129);
  ASSERT_EQ(pulled, std::string(WIRE(129).Id(world_.player))) << "no trigger pulled\n" << Log();

  // The shots, as they come.
  using Clock = std::chrono::steady_clock;
  std::vector<Clock::time_point> at;
  const auto end = Clock::now() + std::chrono::milliseconds(test_support::kLoadedMachineLimitMs);
  while (static_cast<int>(at.size()) < kShots && Clock::now() < end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    const std::string shot = peer.NextOfType("region", 7, left);
    if (shot.empty()) break;
    at.push_back(Clock::now());
    EXPECT_EQ(shot.substr(0, 7), std::string(WIRE(7).Id(world_.player))) << "a shot by ann";
  }
  Xdotool({"mouseup", "1"});
  ASSERT_EQ(static_cast<int>(at.size()), kShots) << "the held button stopped firing\n" << Log();
  EXPECT_EQ(peer.NextOfType("region", 22), std::string(WIRE(22).Id(world_.player))) << "no release\n" << Log();

  // From the first shot to the last, kShots - 1 intervals at least; the first shot may have been
  // read late by as much as one interval more.
  const double span = std::chrono::duration<double>(at.back() - at.front()).count();
  const int gaps = kShots - 1;
  EXPECT_GE(span, (gaps - 1) * weapon.interval)
      << weapon.name << ": " << kShots << " shots in " << span << " s, more than one every " << weapon.interval << " s";
  // And not much slower: each shot waits at most a frame past its interval, and a frame of a
  // sanitizer build on a loaded machine takes well under half a second.
  EXPECT_LE(span, gaps * (weapon.interval + 0.5))
      << weapon.name << ": " << kShots << " shots in " << span << " s, fewer than one every " << weapon.interval << " s";
}

INSTANTIATE_TEST_SUITE_P(ShippedWeapons, HeldFire, ::testing::ValuesIn(kShippedWeapons),
                         [](const ::testing::TestParamInfo<SHIPPED_WEAPON>& info) { return std::string(info.param.name); });

}  // namespace

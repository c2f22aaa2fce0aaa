// The local player's death in the real client under Xvfb, in the scripted world: ann arrives at a
// place, then the region server reports her destroyed; the camera circles her body while it fades, and after the
// ten seconds of the death view the client asks for the emergency teleport home, still running.
// Played at several places and in both views. The screenshots are kept in the build tree
// (death_view_<case>.ppm).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/window_pictures.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using app_test::Picture;
using test_support::WIRE;

bool WholeShot(const Picture& p) { return p.size() == static_cast<size_t>(app_test::kWidth * app_test::kHeight); }

// The avatars' violet pixels in the 3D view (above the control panel).
int VioletPixels(const Picture& p) {
  if (!WholeShot(p)) return -1;
  int n = 0;
  for (int y = 0; y < 340; ++y)
    for (int x = 0; x < app_test::kWidth; ++x) n += app_test::Violet(p[static_cast<size_t>(y * app_test::kWidth + x)]);
  return n;
}

// How many pixels of the 3D view are not black: the dead player's view keeps showing the world.
int LitPixels(const Picture& p) {
  if (!WholeShot(p)) return -1;
  int n = 0;
  for (int y = 0; y < 340; ++y)
    for (int x = 0; x < app_test::kWidth; ++x) n += (p[static_cast<size_t>(y * app_test::kWidth + x)] & 0xF0F0F0) != 0;
  return n;
}

struct Place {
  const char* name;
  float x, y;
  bool third_person;
};

class DeathView : public app_test::ScriptedClientGame, public ::testing::WithParamInterface<Place> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("death_view_test_")); }
  static fs::path Keep(const std::string& step, const Picture& p) { return KeepShot("death_view_" + step, p); }
};

TEST_P(DeathView, UnderXvfbTheKilledPlayerFadesAndIsSentHomeWithoutACrash) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  const Place& place = GetParam();
  // The region's data tree puts ann at the place, facing +x.
  world_.ann_at[0] = place.x;
  world_.ann_at[1] = place.y;
  ASSERT_NO_FATAL_FAILURE(StartAndArrive());
  ASSERT_TRUE(PlayViewUp(ShootUntil(PlayViewUp))) << "no play view\n" << Log();
  auto& peer = world_.peer;
  if (place.third_person) {
    // Third person: ann's own figure joins bob's in front of the camera.
    const int first = VioletPixels(Shoot());
    Picture shot;
    for (int presses = 0; presses < 3 && VioletPixels(shot) <= first * 3 / 2 + 200; ++presses) {
      Xdotool({"key", "v"});
      shot = ShootUntil([first](const Picture& p) { return VioletPixels(p) > first * 3 / 2 + 200; },
                        std::chrono::seconds(30));
    }
    Keep(std::string(place.name) + "_alive", shot);
    ASSERT_GT(VioletPixels(shot), first * 3 / 2 + 200) << "no third-person view\n" << Log();
  }

  // Message 6 with her own id: she is killed. The death view runs ten seconds on the client's
  // clock, then the client asks for the emergency teleport home: [30][home region][1].
  ASSERT_TRUE(peer.SendMessage("region", WIRE(6).U8(0).Id(world_.player)));
  const Picture dying = ShootUntil([](const Picture& p) { return LitPixels(p) > 0; });
  const fs::path kept = Keep(std::string(place.name) + "_dying", dying);
  const std::string home = peer.NextOfType("region", 30, 90000);
  EXPECT_EQ(home, std::string(WIRE(30).Id(world_.region).U8(1))) << peer.last << "\n" << Log();
  EXPECT_NE(Log().find("EMERGENCY TELEPORT ACTIVATED!"), std::string::npos);
  // The client is still there: it did not end, and its window still draws the world.
  EXPECT_EQ(Ended(200), -1) << Log();
  EXPECT_GT(pid_, 0) << "the client ended\n" << Read(root_ / "output.txt");
  EXPECT_GT(LitPixels(dying), app_test::kWidth * 340 / 2) << "a black view while dying (picture in " << kept << ")";
  const Picture after = Shoot();
  Keep(std::string(place.name) + "_sent_home", after);
  EXPECT_GT(LitPixels(after), app_test::kWidth * 340 / 2) << "a black view after the death";
}

// The places where the fade of the fallen player's figure once brought the client down, and the
// origin, where it did not.
INSTANTIATE_TEST_SUITE_P(Places, DeathView,
                         ::testing::Values(Place{"at_200_0", 200, 0, false}, Place{"at_1000_500", 1000, 500, false},
                                           Place{"at_minus_300_0_third_person", -300, 0, true},
                                           Place{"at_origin_third_person", 0, 0, true}),
                         [](const ::testing::TestParamInfo<Place>& info) { return std::string(info.param.name); });

}  // namespace

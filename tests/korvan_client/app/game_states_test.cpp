#include "korvan_client/app/game_states.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_scene/display.h"
#include "korvan_shared/property_set.h"
#include "platform/message_box.h"
#include "shared_kernel/named_object_registry.h"

namespace {

TEST(GameStates, ElevenScreensRegisteredByNameAndTheSplashLeadsToGamePlay) {
  if (!NAMED_OBJECT_REGISTRY::Find("GamePlayState")) RegisterGameStates();
  // Each name holds an object of its own screen class.
  const std::pair<const char*, std::type_index> screens[] = {
      {"GamePlayState", typeid(GamePlayState)},       {"FirstPersonView", typeid(FirstPersonView)},
      {"FP_HelpView", typeid(FP_HelpView)},           {"NC_CampView", typeid(NC_CampView)},
      {"NC_QuadrantView", typeid(NC_QuadrantView)},   {"NC_SectorView", typeid(NC_SectorView)},
      {"NC_LocalView", typeid(NC_LocalView)},         {"NC_InventoryView", typeid(NC_InventoryView)},
      {"NC_MarketView", typeid(NC_MarketView)},       {"NC_HelpView", typeid(NC_HelpView)},
      {"LoadingSplash", typeid(LoadingSplash)},
  };
  for (const auto& [name, type] : screens) {
    REF_COUNTED* screen = NAMED_OBJECT_REGISTRY::Find(name).Get();
    ASSERT_NE(screen, nullptr) << name;
    EXPECT_EQ(std::type_index(typeid(*screen)), type) << name;
  }
  for (const char* name : {"CampView", "HelpView", "gameplaystate"}) EXPECT_FALSE(NAMED_OBJECT_REGISTRY::Find(name)) << name;

  auto* splash = dynamic_cast<LoadingSplash*>(NAMED_OBJECT_REGISTRY::Find("LoadingSplash").Get());
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->GetNextState().Get(), NAMED_OBJECT_REGISTRY::Find("GamePlayState").Get());
  EXPECT_EQ(splash->Picture(), "art\\loading.bmp");
  EXPECT_NE(dynamic_cast<FP_HelpView*>(NAMED_OBJECT_REGISTRY::Find("FP_HelpView").Get()), nullptr);
  // The registry holds the only lasting reference.
  EXPECT_EQ(NAMED_OBJECT_REGISTRY::Find("NC_MarketView")->GetCount(), 2);  // the entry and this handle
}

}  // namespace

namespace {

// The loading splash shows a frame on every idle pass, and each frame waits for the display's
// vertical blank: the pass runs at the display's 60 frames a second instead of spinning. The
// software renderer is chosen: its frame lives in system memory and survives a lost screen.
TEST(GameStates, EachSplashPassIsPacedToTheVerticalBlankAndAStillFrameIsShownOnce) {
  setenv("KORVAN_HEADLESS", "1", 1);
  const DISPLAY_RECT view{0, 0, 640, 360};
  // The software renderer whatever an earlier test of the process left in the player's video
  // settings (an options test names Direct3D there): named in them when they exist, chosen in the
  // driver dialog when they name no device.
  if (PROPERTY_SET* user = FindPropertySet("video_user_settings")) user->Set("display_device", "1002");
  platform::ChoicePresenter previous =
      platform::set_choice_presenter([](const platform::ChoiceRequest&) { return 2; });  // software
  DISPLAY::Acquire("Korvan: splash test", "Korvan: splash test", nullptr, view, false);
  platform::set_choice_presenter(previous);
  ASSERT_NE(DISPLAY::GetCamera(), nullptr);
  platform::VideoDevice* device = DISPLAY::GetVideoDevice();
  ASSERT_NE(device, nullptr);
  int64_t now = 0;
  std::vector<int64_t> sleeps;
  device->pacer() = platform::FramePacer(
      60, [&now] { return now; },
      [&](int64_t us) {
        sleeps.push_back(us);
        now += us;
      });
  // The camera surface's picture is what the window shows.
  DISPLAY::GetCameraSurface()->fill(nullptr, platform::rgb565(255, 0, 0));
  REF_HANDLE<LoadingSplash> splash(new LoadingSplash("art\\loading.bmp", REF_HANDLE<STATE>()));
  const long before = DISPLAY::GetGameWindow()->PresentCount();
  for (int pass = 0; pass < 3; ++pass) splash->Update();
  EXPECT_EQ(DISPLAY::GetGameWindow()->PresentCount(), before + 1) << "the still splash goes on the screen once";
  EXPECT_EQ(sleeps, (std::vector<int64_t>{16666, 16666})) << "the first frame goes at once, the others wait";
  EXPECT_EQ(DISPLAY::GetPrimarySurface()->pixel16(320, 240), platform::rgb565(255, 0, 0));
  // A screen lost to another program is restored by the next frame and shown again by the one
  // after.
  DISPLAY::GetPrimarySurface()->mark_lost();
  splash->Update();
  EXPECT_FALSE(DISPLAY::GetPrimarySurface()->is_lost());
  splash->Update();
  EXPECT_EQ(DISPLAY::GetPrimarySurface()->pixel16(0, 0), platform::rgb565(255, 0, 0));
  DISPLAY::Release();
}

}  // namespace

#include "korvan_client/game_states.h"

#include <gtest/gtest.h>

#include "korvan_client/screens.h"
#include "shared_kernel/named_object_registry.h"

namespace {

TEST(GameStates, ElevenScreensRegisteredByNameAndTheSplashLeadsToGamePlay) {
  if (!NAMED_OBJECT_REGISTRY::Find("GamePlayState")) RegisterGameStates();
  const char* names[] = {"GamePlayState", "FirstPersonView", "FP_HelpView",      "NC_CampView",
                         "NC_QuadrantView", "NC_SectorView", "NC_LocalView",     "NC_InventoryView",
                         "NC_MarketView",  "NC_HelpView",    "LoadingSplash"};
  for (const char* name : names) EXPECT_TRUE(NAMED_OBJECT_REGISTRY::Find(name)) << name;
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

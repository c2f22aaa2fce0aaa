/*
 * Checks that the game's screens can be found by name in the named object registry and that each
 * name leads to an object of exactly its own class. It then follows the loading splash to its next
 * state, which must be the very object registered as the game-play state, and checks the reference
 * count of a registered screen.
 */
#include "korvan_client/game_states.h"

#include <gtest/gtest.h>

#include <typeindex>
#include <typeinfo>
#include <utility>

#include "korvan_client/screens.h"
#include "shared_kernel/named_object_registry.h"

namespace {

TEST(GameStates, ElevenScreensRegisteredByNameAndTheSplashLeadsToGamePlay) {
  // Registers only when the game-play state is not there yet, since the registry is shared by the
  // whole process.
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
    // Compares the dynamic type exactly, so an object of a derived class would fail too.
    EXPECT_EQ(std::type_index(typeid(*screen)), type) << name;
  }
  // Names must match in full and in case.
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

// The simulation's selection as the game-play screen's panels follow it through the hooks: the
// button panel shows a selected rover and goes when the selection is cleared, so that no command
// button acts on nothing; refreshed with a selection, it stays.
#include <gtest/gtest.h>

#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/gameplay_fixture.h"
#include "korvan_client/sim_world.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_shared/rover.h"

namespace {

using namespace gameplay_test;

TEST_F(GamePlayTest, TheClearedSelectionHidesTheButtonPanelWhichARefreshWithASelectionKeeps) {
  KV_PLAYER* me = Player("me", 0);
  Enter();
  Pass();
  ButtonPanel* panel = Game()->button_panel;
  ASSERT_NE(panel, nullptr);
  // A rover of the game model's own kind, for this test alone.
  sim_test::TheWorld().factory.Register(OBJECT_TYPE_ROVER, []() -> KV_OBJECT_BASE* { return new KV_ROVER; });
  const KV_REFERENCE rover = sim_test::Make(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 70));
  sim_test::TheWorld().factory.Register(OBJECT_TYPE_ROVER, &sim_test::OBJECT::Create);
  ASSERT_NE(AsJitter(rover), nullptr);
  AsJitter(rover)->SetOwnerId(me->GetId());

  SIMULATION::SelectObject(rover, true);
  ASSERT_TRUE(panel->IsVisible()) << "the selected rover shows in the panel";
  SimulationHooks().gameplay->RefreshSelection();
  EXPECT_TRUE(panel->IsVisible()) << "a refresh with the rover still selected keeps it";
  EXPECT_TRUE(panel->IsEnabled());

  SIMULATION::ClearSelection();
  EXPECT_FALSE(panel->IsVisible());
  EXPECT_FALSE(panel->IsEnabled());
  // Selected again, the rover shows again: the panel forgot it.
  SIMULATION::SelectObject(rover, true);
  EXPECT_TRUE(panel->IsVisible());
  SIMULATION::DeselectObject(rover);
  EXPECT_FALSE(panel->IsVisible()) << "the last object deselected empties the selection too";
}

}  // namespace

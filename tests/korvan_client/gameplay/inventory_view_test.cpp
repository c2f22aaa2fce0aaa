// The inventory view in the game-play screen: whether its mode panel shows follows the input mode
// it was entered from.
#include <gtest/gtest.h>

#include "korvan_client/gameplay_fixture.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/simulation/simulation.h"

namespace {

using gameplay_test::GamePlayTest;

TEST_F(GamePlayTest, TheInventoryViewShowsTheModePanelOnlyOutsidePlayAndItsTargetChoice) {
  Player("abc", 0);
  Enter();
  GamePlayState* game = Game();
  struct CASE {
    int32_t command_mode;
    bool panel;
  } kCases[] = {{0, false}, {6, false}, {1, true}, {7, true}, {3, true}};
  for (const CASE& c : kCases) {
    game->SetMode(200);
    Pass();
    game->mode_panel->SetVisible(!c.panel, false);
    SIMULATION::command_mode = c.command_mode;
    game->SetMode(203);
    Pass();
    EXPECT_EQ(game->mode_panel->IsVisible(), c.panel) << "command mode " << c.command_mode;
  }
  // The screen goes back to the playfield: later tests start from there.
  SIMULATION::command_mode = 0;
  game->SetMode(200);
  Pass();
}

}  // namespace

// Every test of the client starts from the state the process starts in for the scalars that the
// screens, the orders and the map share across the process: a test that sets them for its case
// cannot hand them on to the next test, whatever the order the tests run in. A test that leaves
// effects in the scene fails.
#include <gtest/gtest.h>

#include "gui/gui_input.h"
#include "gui/gui_state.h"
#include "gui/widget.h"
#include "korvan_client/app/game_states.h"
#include "korvan_client/simulation/links/world_data.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/ui/view_mode.h"
#include "korvan_scene/display_configuration_reset.h"
#include "korvan_scene/fx.h"
#include "korvan_scene/scene.h"
#include "korvan_shared/player_tuning.h"

namespace {

class ClientStateReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    SIMULATION::command_mode = 0;
    SIMULATION::saved_command_mode = 0;
    SIMULATION::command_input_state = 0;
    SIMULATION::selection_flags = 0;
    current_view_mode = -1;
    WORLD_DATA::Reset();
    varnel_art_flag = 0;  // the shipped configuration turns the archives on
    player_tuning = PLAYER_TUNING{};  // the key actions turn the mouse over and step the scroll speed
    // The screens as at start-up, none registered: a test that needs them registers them anew, and
    // no view mode, open session or panel of an earlier test's game-play screen reaches it.
    UnregisterGameStates();
    // The interface at scale 1: a test that showed the display at 800 by 600 left the pointer's
    // scale at 1.25 when it released the display.
    GuiSetScreenScale(1.0, 1.0);
    // The pointer where the process starts: a widget made under a pointer an earlier test routed
    // is entered at once, and shows its hover look.
    GuiState().pointer = POINT{};
    SetMousePosition(0, 0);
    // The display's settings as at start-up: a test that acquired it with the Direct3D renderer
    // left the settings rendering to video memory, and the next full screen would get a flip
    // chain, showing its two buffers by turns.
    test_support::ResetDisplayConfiguration();
  }
  // The scene lives as long as the process: a test whose actors made effects takes them away
  // before it ends. An effect left behind keeps its light among the display's lights, and a later
  // test releasing the display frees that light under it: the effect then reaches the freed light
  // when it goes, in whichever test purges the effects or at the process's exit.
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (CFx::Existing() == 0) return;
    ADD_FAILURE() << "the test left " << CFx::Existing()
                  << " effects behind: it purges the scene's (SCENE::Global().Effects().Purge()) before it ends";
    SCENE::Global().Effects().Purge();
  }
};

[[maybe_unused]] const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ClientStateReset);
  return true;
}();

}  // namespace

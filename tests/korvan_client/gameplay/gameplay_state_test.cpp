// The game-play state on a real 640 by 480 screen: entering builds the HUD and leaving takes it
// down, the frame, the compass, the view modes with the land-deed rule and the Escape cascade, the
// message window's texts and the teleport lock. The region link records what is sent.
#include "korvan_client/gameplay/gameplay_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gui/buttons.h"
#include "gui/framed_dialog.h"
#include "gui/gui_state.h"
#include "gui/key_map.h"
#include "gui/list_widget.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/comm/chat_recipient_list.h"
#include "korvan_client/app/game_states.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/gameplay/key_actions.h"
#include "korvan_client/worldmap/world_view.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/ui/korvangui.h"
#include "korvan_client/app/main_handlers.h"
#include "korvan_client/objects/object_manager.h"
#include "korvan_client/options/options_window.h"
#include "korvan_client/objects/ready_item.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/sound_fixture.h"
#include "korvan_client/gameplay/hud/teleport_window.h"
#include "korvan_client/tutorial/tutorial.h"
#include "platform/files.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_client/bitmap_fixture.h"
#include "korvan_client/gameplay_fixture.h"
#include "korvan_shared/player_tuning.h"
#include "korvan_client/message_sound_fixture.h"
#include "korvan_client/screen_fixture.h"
#include "platform/clock.h"
#include "platform/surface.h"
#include "korvan_client/recording_link.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"
#include "shared_kernel/tcl_interp.h"
#include "shared_kernel/varnel.h"
#include "korvan_client/sim_world.h"
#include "support/folder_watch.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

using namespace gameplay_test;

const Bytes kTradeQuit{0, 0, 0, 5, 72, 0, 0, 0, 0};

TEST_F(GamePlayTest, EnterBuildsTheHudInOrderAndWelcomesWithoutAcknowledgingTheArrival) {
  Player("abc", 0);
  Enter();
  GamePlayState* game = Game();
  ASSERT_NE(game->hud_window, nullptr);
  EXPECT_TRUE(game->hud_window->IsVisible());
  EXPECT_EQ(game->hud_window->GetFrame(), (RECT{0, 0, 640, 480}));

  // Back to front: the background sent to the back, then each piece in the order it was made (the
  // control panel makes its two list windows, each moved just in front of it, and the ready-item
  // slot). The comm panel's group menu lies in the window, above the panel; the list windows'
  // command menus, made with them, lie in front of both.
  const std::vector<WIDGET*> expected{game->background_widget,  game->comm_panel,  game->comm_panel->GetGroupMenu(),
                                      game->playfield,
                                      game->control_panel, game->control_panel->GetBuildingManager(),
                                      game->control_panel->GetJitterManager(),
                                      game->control_panel->GetJitterManager()->Menu(),
                                      game->control_panel->GetBuildingManager()->Menu(), GetReadyItemSlot(),
                                      game->button_panel, game->newbie_help,
                                      game->mode_panel,    game->world_view,   game->trade_popup};
  std::vector<WIDGET*> children;
  for (WIDGET* child = game->hud_window->BackChild(); child; child = CHILD_OWNER::InFrontOf(child))
    children.push_back(child);
  EXPECT_EQ(children, expected);
  EXPECT_EQ(game->background_widget->GetFrame(), (RECT{447, 0, 193, 360}));
  EXPECT_EQ(game->comm_panel->GetFrame(), (RECT{0, 360, 640, 120}));
  EXPECT_EQ(game->playfield->GetFrame(), (RECT{0, 0, 640, 360}));
  EXPECT_EQ(game->control_panel->GetFrame(), (RECT{460, 332, 180, 28}));
  EXPECT_EQ(game->button_panel->GetFrame(), (RECT{450, 6, 188, 72}));
  EXPECT_EQ(game->newbie_help->GetFrame(), (RECT{0, 0, 74, 84}));
  EXPECT_EQ(game->mode_panel->GetFrame(), (RECT{0, 0, 463, 33}));
  EXPECT_EQ(game->world_view->GetFrame(), (RECT{447, 0, 193, 360}));
  EXPECT_EQ(game->trade_popup->GetFrame().x, 562);
  EXPECT_EQ(game->trade_popup->GetFrame().y, 104);
  EXPECT_EQ(game->trade_popup->GetValue(), 3333);
  EXPECT_EQ(game->trade_popup->GetCount(), 1);
  EXPECT_FALSE(game->trade_popup->IsOpen());
  EXPECT_FALSE(game->background_widget->IsVisible());
  EXPECT_FALSE(game->mode_panel->IsVisible());
  EXPECT_FALSE(game->world_view->IsVisible());
  EXPECT_FALSE(game->button_panel->IsEnabled());
  EXPECT_FALSE(game->newbie_help->IsEnabled()) << "shown on entry, hidden by the first frame while help is not wanted";
  EXPECT_NE(game->radar, nullptr);
  EXPECT_NE(game->notifier.Get(), nullptr);

  EXPECT_EQ(current_view_mode, 200);
  EXPECT_EQ(game->control_panel->GetViewMode(), 200);
  EXPECT_TRUE(game->input_3d);
  EXPECT_EQ(PendingView(), State("FirstPersonView").Get()) << "the view changes on the next pass";
  EXPECT_TRUE(link_->sent.empty()) << "the simulation acknowledges the arrival, not the screen";
  EXPECT_EQ(Shown(), Markup("<font color =#80b780>\n\n                 W E L C O M E,  A B C  !\n"));

  Pass();
  EXPECT_EQ(CurrentView(), State("FirstPersonView").Get());
}

// Entering asks the scripts' console for the avatar's groups, the name one word whatever it holds;
// without a "cc" command in the scripts the request fails and the screen is built all the same.
TEST_F(GamePlayTest, EnterAsksTheConsoleForTheAvatarsGroups) {
  Tcl_Interp* const saved = interp;
  interp = tcl::CreateInterp();
  Player("ann", 0);
  Enter();
  EXPECT_NE(Game()->hud_window, nullptr) << "no cc: the request fails quietly";
  Leave();

  ASSERT_EQ(tcl::Eval(interp, "proc cc {args} { lappend ::asked $args }"), TCL_OK);
  Player("a [exit] b", 0);
  Enter();
  ASSERT_EQ(tcl::Eval(interp, "set ::asked"), TCL_OK);
  EXPECT_EQ(std::string(tcl::GetResult(interp)), "{gui avatar info {a [exit] b} groups}");
  Leave();
  tcl::DeleteInterp(interp);
  interp = saved;
}

TEST_F(GamePlayTest, TheWelcomeTextFollowsTheNewbieFlagTheRegionNumberAndTheDefenses) {
  const std::string protection =
      "your camp is being protected by the corporate defense network,\n"
      "corporate defenses will be disabled upon your first teleport\n"
      "to an enemy camp or when you conquer another camp.\n";
  const std::string expired = "Your corporate defenses have expired.\nYou are now open to regular teleport traffic.\n";
  const std::string hello = "<font color =#80b780>\n\n                 W E L C O M E,  A B C  !\n";
  struct Case {
    bool player;
    uint8_t newbie;
    KV_OBJECT_ID region;
    bool defenses_expired;
    std::string shown;
  } cases[] = {
      {true, 1, Region(1000000), false, hello + protection},
      {true, 1, Region(1000001), false, hello},
      {true, 1, Region(5, 1), false, hello},
      {true, 0, Region(1000000), false, hello},
      {true, 1, Region(1000000), true, hello + expired},
      {false, 0, Region(5), false, "<font color =#80b780>Welcome to Korvan!\n"},
  };
  for (const Case& c : cases) {
    SIMULATION::local_player = nullptr;
    KV_PLAYER* player = c.player ? Player("abc", c.newbie, c.region) : nullptr;
    Game()->defenses_expired = c.defenses_expired;
    Enter();
    EXPECT_EQ(Shown(), Markup(c.shown)) << c.region.number << " newbie " << int{c.newbie};
    if (player && c.defenses_expired) {
      EXPECT_EQ(player->_newbie, 0) << "expired defenses end the newbie time";
    }
    Leave();
  }
}

TEST_F(GamePlayTest, AConqueredHomeCampIsReportedOnlyForOrdinaryCamps) {
  for (uint32_t number : {1000000u, 1000001u}) {
    KV_PLAYER* player = Player("abc", 0, Region(number));
    player->_home_region = Region(number);
    KV_REGION* region = sim_test::EnterRegion(Region(number));
    region->owner_id = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 77);
    Enter();
    const std::vector<std::string> shown = Shown();
    std::vector<std::string> expected = Markup(
        "<font color =#80b780>\n\n                 W E L C O M E,  A B C  !\n"
        "<font color =#ef8f4f> <b>               Your home camp( 1000000 ) has been conquered!\n You will need to set "
        "another camp as your home region.</b>\n");
    if (number == 1000000) {
      EXPECT_EQ(shown, expected);
    } else {
      EXPECT_EQ(shown, Markup("<font color =#80b780>\n\n                 W E L C O M E,  A B C  !\n"));
    }
    Leave();
    SIMULATION::current_region = nullptr;
  }
}

TEST_F(GamePlayTest, LeaveQuitsAnOpenTradeBeforeClosingItsDialogAndTakesTheHudDown) {
  Player("abc", 0);
  Enter();
  GamePlayState* game = Game();
  Tcl_Interp* first_interp = game->GetInterfaceInterp();
  ASSERT_NE(first_interp, nullptr);
  int sent_when_closed = -1;
  game->dialog_slots.Set(0, new NOTING_DIALOG(link_.Get(), &sent_when_closed));
  trade_session_open = true;
  game->trade_partner = KV_OBJECT_ID(OBJECT_TYPE_GHOST, 9);

  Leave();
  EXPECT_EQ(link_->sent, (std::vector<Bytes>{kTradeQuit}));
  EXPECT_EQ(sent_when_closed, 1) << "the quit message goes out before the dialog closes";
  EXPECT_FALSE(game->dialog_slots.IsOpen(0));
  EXPECT_FALSE(trade_session_open);
  EXPECT_TRUE(game->trade_partner.IsEmpty());
  EXPECT_EQ(game->hud_window, nullptr);
  EXPECT_EQ(game->comm_panel, nullptr);
  EXPECT_EQ(game->GetMessageWindow(), nullptr);
  EXPECT_EQ(game->radar, nullptr);
  EXPECT_EQ(game->GetInterfaceInterp(), nullptr) << "each entry's interpreter goes with it";
  EXPECT_EQ(CurrentView(), nullptr) << "the view left before the panels went";

  Enter();  // a reconnection builds everything again
  EXPECT_NE(game->GetInterfaceInterp(), nullptr);
  EXPECT_NE(game->comm_panel, nullptr);
  EXPECT_EQ(link_->sent, (std::vector<Bytes>{kTradeQuit})) << "the new arrival's one [41] is the simulation's";
}

// A teleport's lock and the player's death each end an open trade on the screen and at the
// server as its cancel does: the quit message goes out before the window closes.
TEST_F(GamePlayTest, TheTeleportLockAndTheDeathEndAnOpenTradeAtTheServer) {
  Player("abc", 0);
  Enter();
  GamePlayState* game = Game();
  for (const bool death : {false, true}) {
    SCOPED_TRACE(death ? "death" : "teleport lock");
    link_->sent.clear();
    int sent_when_closed = -1;
    game->dialog_slots.Set(0, new NOTING_DIALOG(link_.Get(), &sent_when_closed));
    trade_session_open = true;
    game->trade_partner = KV_OBJECT_ID(OBJECT_TYPE_GHOST, 9);
    if (death) SimulationHooks().gameplay->OnLocalPlayerKilled();
    else SimulationHooks().gameplay->OnTeleportLock(false);
    EXPECT_EQ(sent_when_closed, 1) << "the quit message goes out before the trade's window closes";
    EXPECT_FALSE(trade_session_open);
    EXPECT_TRUE(game->trade_partner.IsEmpty());
    EXPECT_EQ(link_->sent, (std::vector<Bytes>{kTradeQuit}));
  }
}

TEST_F(GamePlayTest, TheInterfaceCommandsCheckTheirArgumentsAndZoomMapCycles) {
  Enter();
  Tcl_Interp* interp = Game()->GetInterfaceInterp();
  std::vector<int> zooms;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(tcl::Eval(interp, "zoom_map any words"), TCL_OK);
    zooms.push_back(zoom_setting);
  }
  EXPECT_EQ(zooms, (std::vector<int>{2800, 3300, 3800, 4300, 300, 800}));
  for (const char* command : {"add_shoutlist_member", "add_support_member"}) {
    for (const char* args : {" a 1 2", " a 1 2 3 4"}) {
      EXPECT_EQ(tcl::Eval(interp, (std::string(command) + args).c_str()), TCL_ERROR) << command << args;
      EXPECT_STREQ(tcl::GetResult(interp), "") << command << args;
    }
    EXPECT_EQ(tcl::Eval(interp, (std::string(command) + " bob 1 77 0").c_str()), TCL_OK) << command;
  }
  for (const char* list : {"Buddy List", "UN Support"}) {
    ASSERT_NE(Game()->comm_panel->FindList(list), nullptr) << list;
    const auto entries = Game()->comm_panel->FindList(list)->Entries();
    ASSERT_EQ(entries.size(), 1u) << list;
    EXPECT_EQ(entries[0]->GetName(), "bob");
    EXPECT_EQ(entries[0]->GetId(), KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 77));
    EXPECT_EQ(entries[0]->GetSameCorporation(), 1) << list;
    EXPECT_EQ(entries[0]->IsPresent(), 1) << list;
    EXPECT_EQ(entries[0]->GetStatus(), 0) << list;
  }
  // Numbers of 2^31 and above keep tag 0; words that are no 32-bit number are refused.
  EXPECT_EQ(tcl::Eval(interp, "add_shoutlist_member big 0 3000000000 1"), TCL_OK);
  for (const char* bad : {"-1", "4294967296", "12x", "{}"})
    EXPECT_EQ(tcl::Eval(interp, (std::string("add_shoutlist_member odd 0 ") + bad + " 1").c_str()), TCL_ERROR) << bad;
  const auto buddies = Game()->comm_panel->FindList("Buddy List")->Entries();
  ASSERT_EQ(buddies.size(), 2u);
  EXPECT_EQ(buddies[1]->GetId(), KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 3000000000u, 0));
}

TEST_F(GamePlayTest, TheFrameTimeIsCutAtOneSecond) {
  int64_t clock = 50'000'000;
  GamePlayState::frame_clock = [&clock] { return clock; };
  Enter();
  Game()->Update();
  clock += 3'000'000;
  Game()->Update();
  EXPECT_EQ(Game()->GetFrameSeconds(), 1.0);
  clock += 16'000;
  Game()->Update();
  EXPECT_DOUBLE_EQ(Game()->GetFrameSeconds(), 0.016);
}

// The registry file is read once and kept in memory: three hundred frames of play open it at most
// once, for a newbie (the help button asks for the help setting every frame) as for a player past
// the help, whose setting is written off once and then left alone.
TEST_F(GamePlayTest, ThreeHundredFramesOpenTheRegistryFileAtMostOnce) {
  for (const uint8_t newbie : {1, 0}) {
    const std::string home = folder_.Path(newbie ? "newbie_home" : "home").string();
    std::filesystem::create_directories(home);
    setenv("KORVAN_HOME", home.c_str(), 1);
    std::ofstream(home + "/registry") << "[HKEY_LOCAL_MACHINE\\Software\\Halvorn\\Korvan]\n\"NewbieHelpOn\"=\"1\"\n";
    test_support::FolderWatch watch(home);
    Player("abc", newbie);
    Enter();
    for (int frame = 0; frame < 300; ++frame) Game()->Update();
    EXPECT_LE(watch.Opens("registry"), 1) << "newbie " << int{newbie};
    EXPECT_EQ(watch.Writes("registry"), newbie ? 0 : 1) << "newbie " << int{newbie};
    Leave();
    unsetenv("KORVAN_HOME");
  }
}

TEST_F(GamePlayTest, TheFrameTurnsByMouseLookOutsideTheHelpPagesAndNeverMovesAWindowsPointer) {
  KV_PLAYER* player = Player("abc", 0);
  Enter();
  Game()->Update();
  current_view_mode = kViewFirstPerson;
  free_pointer = false;
  GuiState().pointer = POINT{300, 200};
  UpdateMouseLook(true);
  player->orientation.y = 0.0;
  // 50 to the right: the help pages do not turn.
  GuiState().pointer = POINT{350, 200};
  for (const int mode : {kViewHelp, kViewFirstPersonHelp}) {
    current_view_mode = mode;
    Game()->Update();
    EXPECT_EQ(player->orientation.y, 0.0) << "view mode " << mode;
  }
  current_view_mode = kViewFirstPerson;
  Game()->Update();
  EXPECT_NEAR(player->orientation.y, -GetMouseSensitivity() * 50 * 0.00015, 1e-6);
  EXPECT_EQ(GuiState().pointer.x, 350) << "in a window the pointer stays where it is";
  // With the free pointer back nothing turns.
  free_pointer = true;
  player->orientation.y = 0.0;
  GuiState().pointer = POINT{400, 200};
  Game()->Update();
  EXPECT_EQ(player->orientation.y, 0.0);
  GuiState().pointer = POINT{0, 0};
}

TEST_F(GamePlayTest, TheTooltipStandsBesideThePointerOnTheScreenAboveTheCommPanel) {
  Enter();
  TOOLTIP_BOX* box = USER_INTERFACE::GetTooltipBox();
  ASSERT_NE(box, nullptr);
  GuiState().pointer = POINT{100, 100};
  ShowTooltip("Transium Silo");
  ASSERT_TRUE(IsTooltipShown());
  const int32_t hx = box->GetWidth() / 2, hy = box->GetHeight() / 2;
  ASSERT_GT(hx, 0);
  EXPECT_EQ(box->GetPosition().x, 100 + hx + 5) << "right of the pointer on the left half";
  EXPECT_EQ(box->GetPosition().y, 100 + hy + 4);
  EXPECT_EQ(box->GetHideCount(), 0);
  // Where it would not fit right of the pointer it goes left; low down it stays above y 437.
  GuiState().pointer = POINT{2 * (315 - hx), 470};
  ShowTooltip("Transium Silo");
  EXPECT_EQ(box->GetPosition().x, std::min(2 * (315 - hx) + hx + 5, 630 - hx));
  GuiState().pointer = POINT{2 * (315 - hx) + 1, 470};
  ShowTooltip("Transium Silo");
  EXPECT_EQ(box->GetPosition().x, 2 * (315 - hx) + 1 - hx - 2);
  EXPECT_EQ(box->GetPosition().y, 437 - hy);
  EXPECT_EQ(box->GetHideCount(), 0);
  // At the screen's right edge it is kept 10 inside.
  GuiState().pointer = POINT{639, 5};
  ShowTooltip("Transium Silo");
  EXPECT_EQ(box->GetPosition().x, 630 - hx);
  EXPECT_EQ(box->GetPosition().y, hy + 10);
  // The pointer moving on after the hint takes it away, once.
  Game()->hud_window->ClearHintShown();
  EXPECT_FALSE(IsTooltipShown());
  EXPECT_EQ(box->GetHideCount(), 1);
  HideTooltip();
  EXPECT_EQ(box->GetHideCount(), 1);
  // A hint of the toolkit shows in it again.
  GuiShowHint(Game()->playfield, "Wall");
  EXPECT_TRUE(IsTooltipShown());
  EXPECT_EQ(box->GetHideCount(), 0);
  HideTooltip();
  GuiState().pointer = POINT{0, 0};
}

TEST_F(GamePlayTest, TheFramePaintsTheStatusWindowUnderThePdaStripAndTheCommPanelBelow) {
  Player("abc", 0);
  Enter();
  Game()->Update();
  EXPECT_EQ(Pixel(100, 340), kPdaTopColour);
  EXPECT_EQ(Pixel(5, 470), 0x000000u) << "the comm panel's strip";
  int welcome_pixels = 0;
  for (int y = 381; y < 451; ++y)
    for (int x = 134; x < 444; ++x) welcome_pixels += Pixel(x, y) == 0x80b780u;
  EXPECT_GT(welcome_pixels, 0) << "the welcome line in the message window";

  Game()->OnTeleportLock(0);
  Game()->Update();
  EXPECT_EQ(Pixel(300, 100), kCoverColour) << "the status window covers the 3D view";
  EXPECT_EQ(Pixel(100, 340), kPdaTopColour) << "the PDA strip is drawn after the status window";
  ASSERT_NE(USER_INTERFACE::GetCursorSprite(), nullptr);
  EXPECT_EQ(USER_INTERFACE::GetCursorSprite()->GetHideCount(), 0) << "the pointer stays shown frame after frame";
}

TEST_F(GamePlayTest, TheCompassIsCentredOnEastAtHeadingZero) {
  struct Case {
    double heading;
    const char* centre;
  } cases[] = {{0.0, "E"},
               {M_PI / 2, "N"},
               {M_PI / 2 + 2 * M_PI / 16, "NNW"},
               {M_PI / 2 + 2 * M_PI / 8, "NW"},
               // Headings from the server that are not an angle: east, whatever the value.
               {std::numeric_limits<double>::quiet_NaN(), "E"},
               {std::numeric_limits<double>::infinity(), "E"},
               {-std::numeric_limits<double>::infinity(), "E"}};
  for (const Case& c : cases) {
    const std::vector<COMPASS_TICK> tape = CompassTape(c.heading, 640);
    const COMPASS_TICK* centre = nullptr;
    for (const COMPASS_TICK& tick : tape) {
      EXPECT_GE(tick.x, 211);
      EXPECT_LE(tick.x, 381);
      if (tick.x == 296) centre = &tick;
    }
    ASSERT_NE(centre, nullptr) << c.heading;
    ASSERT_NE(centre->label, nullptr) << c.heading;
    EXPECT_STREQ(centre->label, c.centre) << c.heading;
    EXPECT_EQ(centre->colour, 0x00FF00u) << "full green at the centre";
  }
  // A heading of many turns is some angle within one: the tape is drawn as usual.
  for (double far : {1e30, -1e30, 1e300}) {
    const size_t ticks = CompassTape(far, 640).size();
    EXPECT_GE(ticks, 4u) << far;
    EXPECT_LE(ticks, 5u) << far;
  }
  // 8 pixels a unit on a full-width view: ticks every 40 pixels, labels every 160.
  const std::vector<COMPASS_TICK> tape = CompassTape(0.0, 640);
  ASSERT_EQ(tape.size(), 5u);
  EXPECT_EQ(tape.front().x, 216);
  EXPECT_EQ(tape.back().x, 376);
  EXPECT_EQ(tape.front().colour, static_cast<uint32_t>((1.0 - 80.0 / 85) * 255 + 80.0 / 85 * 69) << 8);
}

TEST_F(GamePlayTest, ALandDeedAllowsOnlyTheMapInventoryAndHelpOutsideOrdinaryCamps) {
  Player("abc", 0);
  Enter();
  auto* player = dynamic_cast<KV_PLAYER*>(SIMULATION::local_player.Get());
  struct Case {
    uint8_t deed;
    KV_OBJECT_ID region;
    std::vector<int> allowed;
  } cases[] = {
      {1, Region(999999), {200, 201, 202, 203, 204, 205, 206}},
      {1, Region(1000000), {202, 203, 205}},
      {1, Region(12, 1), {202, 203, 205}},
      {0, Region(1000001), {200, 201, 202, 203, 204, 205, 206}},
  };
  for (const Case& c : cases) {
    player->_land_deed = c.deed;
    sim_test::EnterRegion(c.region);
    std::vector<int> allowed;
    for (int mode = 200; mode <= 206; ++mode) {
      current_view_mode = 999;
      Game()->SetMode(mode);
      if (current_view_mode == mode) allowed.push_back(mode);
    }
    EXPECT_EQ(allowed, c.allowed) << c.region.number << " tag " << int{c.region.GetTag()} << " deed " << int{c.deed};
  }
}

TEST_F(GamePlayTest, SetModeRequestsTheViewAndKeepsThePanelsInStep) {
  Enter();
  GamePlayState* game = Game();
  struct Case {
    int mode;
    const char* view;
    bool input_3d;
    bool html;
  } cases[] = {{201, "NC_CampView", true, false},   {202, "NC_QuadrantView", false, false},
               {203, "NC_InventoryView", false, true}, {204, "NC_MarketView", false, false},
               {205, "NC_HelpView", false, true},   {206, "FP_HelpView", true, true},
               {200, "FirstPersonView", true, false}};
  for (const Case& c : cases) {
    game->SetMode(c.mode);
    EXPECT_EQ(PendingView(), State(c.view).Get()) << c.mode;
    EXPECT_EQ(game->input_3d, c.input_3d) << c.mode;
    EXPECT_EQ(game->html_view, c.html) << c.mode;
    EXPECT_EQ(game->button_panel->IsActive(), c.input_3d) << c.mode;
    EXPECT_EQ(game->control_panel->GetViewMode(), c.mode) << c.mode;
  }
  Pass();
  game->SetMode(150);  // outside the table: stored, no view asked for
  EXPECT_EQ(current_view_mode, 150);
  EXPECT_EQ(PendingView(), nullptr);
  EXPECT_EQ(CurrentView(), State("FirstPersonView").Get());

  // The inventory clears the selection; any mode ends a market session.
  SIMULATION::selection.Insert(sim_test::Make(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 5)));
  market_session_open = true;
  int unused = -1;
  game->dialog_slots.Set(4, new NOTING_DIALOG(link_.Get(), &unused));
  game->SetMode(203);
  EXPECT_EQ(SIMULATION::selection.Size(), 0u);
  EXPECT_FALSE(market_session_open);
  EXPECT_FALSE(game->dialog_slots.IsOpen(4));
  EXPECT_EQ(game->control_panel->GetOpenList(), -1);
}

TEST_F(GamePlayTest, EscapeClosesDialogsThenLeavesPagesSessionsAndFinallyOpensTheOptions) {
  options_window = new OPTIONS_WINDOW(0);
  Player("abc", 0);
  Enter();
  GamePlayState* game = Game();
  int unused = -1;

  // A followed rover in the nerve center: dialogs close, the view re-centres, nothing more.
  SIMULATION::command_mode = 1;
  SIMULATION::followed_rover = sim_test::Make(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 3));
  game->mode_panel->SetVisible(true, false);
  game->SetMode(201);
  game->dialog_slots.Set(2, new NOTING_DIALOG(link_.Get(), &unused));
  test_support::LogCapture log;
  game->OnEscapeKey();
  EXPECT_TRUE(log.Contains("ESCAPE KEY PRESSED"));
  EXPECT_FALSE(game->dialog_slots.IsOpen(2));
  EXPECT_EQ(current_view_mode, 201);
  SIMULATION::followed_rover = nullptr;

  // Help entered from the nerve center: leaving it restores the input mode only.
  SIMULATION::command_mode = 7;
  game->SetMode(203);
  game->OnEscapeKey();
  EXPECT_EQ(SIMULATION::command_mode, 1);
  EXPECT_EQ(current_view_mode, 200) << "an inventory page goes back to the playfield";

  // The playfield with a trade open: the quit message, then the dialog closes.
  trade_session_open = true;
  game->dialog_slots.Set(0, new NOTING_DIALOG(link_.Get(), &unused));
  game->OnEscapeKey();
  EXPECT_EQ(link_->sent.back(), kTradeQuit);
  EXPECT_FALSE(trade_session_open);
  EXPECT_FALSE(game->dialog_slots.IsOpen(0));

  // A market session.
  market_session_open = true;
  game->dialog_slots.Set(4, new NOTING_DIALOG(link_.Get(), &unused));
  game->OnEscapeKey();
  EXPECT_FALSE(market_session_open);
  EXPECT_FALSE(game->dialog_slots.IsOpen(4));
  EXPECT_FALSE(options_window->IsOpen());

  // Nothing open: the options window.
  game->OnEscapeKey();
  EXPECT_TRUE(options_window->IsOpen());

  // A land deed on a map page opens the options instead of leaving the page.
  delete options_window;
  options_window = new OPTIONS_WINDOW(0);
  dynamic_cast<KV_PLAYER*>(SIMULATION::local_player.Get())->_land_deed = 1;
  game->SetMode(202);
  game->OnEscapeKey();
  EXPECT_TRUE(options_window->IsOpen());
  EXPECT_EQ(current_view_mode, 202);

  // Without an options window the last resort ends the program on the next pass.
  delete options_window;
  options_window = nullptr;
  game->mode_panel->SetVisible(false, false);
  game->OnEscapeKey();
  EXPECT_THROW(Pass(), KERNEL_DEBUG_STREAM);
}

// Escape closes every dialog in every branch of its cascade; an open trade ends at the server as
// its cancel ends it (the quit message before the window closes) and a sale ends with its dialog,
// whichever branch Escape then takes: a followed rover re-centred, a land deed's options window,
// a nerve-center view left for the playfield, or the playfield itself.
TEST_F(GamePlayTest, EscapeEndsTheTradeAndTheSaleInEveryBranch) {
  options_window = new OPTIONS_WINDOW(0);
  Player("abc", 0);
  Enter();
  GamePlayState* game = Game();
  struct BRANCH {
    const char* name;
    int mode;
    bool followed_rover;
    bool land_deed;
    int mode_after;
  };
  const BRANCH branches[] = {
      {"followed rover", 201, true, false, 201},
      {"land deed", 202, false, true, 202},
      {"nerve-center view", 201, false, false, 200},
      {"playfield", 200, false, false, 200},
  };
  auto* player = dynamic_cast<KV_PLAYER*>(SIMULATION::local_player.Get());
  ASSERT_NE(player, nullptr);
  for (const BRANCH& branch : branches) {
    for (const bool sale : {false, true}) {
      SCOPED_TRACE(std::string(branch.name) + (sale ? ", sale" : ", trade"));
      link_->sent.clear();
      SIMULATION::command_mode = branch.followed_rover ? 1 : 0;
      SIMULATION::followed_rover =
          branch.followed_rover ? sim_test::Make(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 3)) : KV_REFERENCE();
      player->_land_deed = branch.land_deed ? 1 : 0;
      game->mode_panel->SetVisible(branch.mode != 200, false);
      game->SetMode(branch.mode);
      int sent_when_closed = -1;
      game->dialog_slots.Set(sale ? 4 : 0, new NOTING_DIALOG(link_.Get(), &sent_when_closed));
      (sale ? market_session_open : trade_session_open) = true;
      game->OnEscapeKey();
      EXPECT_FALSE(trade_session_open);
      EXPECT_FALSE(market_session_open);
      EXPECT_FALSE(game->dialog_slots.IsOpen(0));
      EXPECT_FALSE(game->dialog_slots.IsOpen(4));
      if (sale) {
        EXPECT_TRUE(link_->sent.empty());
      } else {
        EXPECT_EQ(link_->sent, (std::vector<Bytes>{kTradeQuit}));
        EXPECT_EQ(sent_when_closed, 1) << "the quit message goes out before the window closes";
      }
      EXPECT_EQ(current_view_mode, branch.mode_after);
      EXPECT_EQ(options_window->IsOpen(), branch.land_deed) << "only the land deed's branch opens the options";
      if (options_window->IsOpen()) options_window->Exit();
    }
  }
  SIMULATION::followed_rover = nullptr;
  SIMULATION::command_mode = 0;
  player->_land_deed = 0;
  delete options_window;
  options_window = nullptr;
}

TEST_F(GamePlayTest, TeleportLockCoversTheViewUntilTheArrival) {
  Player("abc", 0);
  Enter();
  GamePlayState* game = Game();
  game->tutorial = std::make_unique<Tutorial>();
  game->SetMode(201);
  Pass();
  SIMULATION::selection.Insert(sim_test::Make(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 5)));
  SIMULATION::camera_pitch = 0.4;

  game->OnTeleportLock(0);
  const std::string welcome = "<font color =#80b780>\n\n                 W E L C O M E,  A B C  !\n";
  const std::string lock = "<font color =#ffff00> <b>Teleport lock established.</b>\n";
  EXPECT_EQ(Shown(), Markup(welcome + lock));
  EXPECT_EQ(current_view_mode, 200);
  EXPECT_EQ(CurrentView(), State("NC_CampView").Get()) << "the view stays until the arrival";
  EXPECT_EQ(PendingView(), nullptr);
  ASSERT_NE(game->status_window, nullptr);
  EXPECT_EQ(game->status_window->GetFrame(), (RECT{0, 0, 640, 360}));
  EXPECT_EQ(game->status_window->GetOwnerWidget(), game->hud_window);
  EXPECT_EQ(SIMULATION::selection.Size(), 0u);
  EXPECT_EQ(SIMULATION::camera_pitch, 0.0);
  EXPECT_EQ(game->tutorial, nullptr) << "a player past the newbie time finishes the tutorial";

  game->OnTeleportLock(1);  // only the newest window is kept
  ASSERT_NE(game->status_window, nullptr);
  EXPECT_EQ(Shown(), Markup(welcome + lock + "<font color =#ffff00> <b>Emergency recovery systems activated.</b>\n"));

  game->ReturnToPlayfield();
  EXPECT_EQ(game->status_window, nullptr);
  EXPECT_EQ(PendingView(), State("FirstPersonView").Get());
  EXPECT_EQ(SIMULATION::selection_flags & 1, 1u);

  dynamic_cast<KV_PLAYER*>(SIMULATION::local_player.Get())->_newbie = 1;
  game->tutorial = std::make_unique<Tutorial>();
  game->OnTeleportLock(0);
  EXPECT_NE(game->tutorial, nullptr) << "a newbie keeps the tutorial";
}

TEST_F(GamePlayTest, TheSimulationsHooksReachTheScreenWhileItIsCurrent) {
  GAMEPLAY_HOOKS* hooks = SimulationHooks().gameplay;
  EXPECT_TRUE(hooks->GamePlayStateExists()) << "registered at start-up";
  EXPECT_FALSE(hooks->IsGamePlayStateCurrent());
  hooks->PrintChatLine(3, "bob", "before", false);  // no message window yet: nothing, no failure
  hooks->SwitchToGamePlay();
  Pass();
  EXPECT_TRUE(hooks->GamePlayStateExists());
  EXPECT_TRUE(hooks->IsGamePlayStateCurrent());
  hooks->PrintChatLine(3, "bob", "hello", false);
  hooks->PrintPresenceNotice("ann", " is here.");
  hooks->PrintGameMessage("Connection to manager lost.\n", 0);
  const std::vector<std::string> shown = Shown();
  std::vector<std::string> expected = Markup(
      "<font color =#80b780>Welcome to Korvan!\n<font color =#2e9c00><b>bob:</b> hello\n<font color=#ffffff> <b> -> "
      "ann is here.</b> \n<font color =#80b780> <b>Connection to manager lost.</b>\n");
  EXPECT_EQ(shown, expected);
  hooks->SetMode(201);
  EXPECT_EQ(current_view_mode, 201);
  hooks->ReturnToPlayfield();
  EXPECT_EQ(current_view_mode, 200);
}

// The message window's texts, with the sound manager running so that the click can be heard.
class MessageTextTest : public message_window_test::MessageSoundTest {
 protected:
  void SetUp() override {
    MessageSoundTest::SetUp();
    Start();
  }
  // Whether printing clicked: the message click's effect voice was started.
  template <typename PRINT>
  bool Clicks(PRINT print) {
    const int click = GlobalSoundManager->EffectHandle(0);
    mixer_->end_voice(click);
    print();
    return Status(click) == platform::kSoundPlaying;
  }
  static GamePlayState* Game() { return message_window_test::MessageWindowProbe::Game(); }
};

// A message without its own line feed ends its line too (a warning, then the next message): one
// message a line, and a line feed of its own adds no blank line.
TEST_F(MessageTextTest, GameMessagesAreBoldAfterASpaceAndEachEndsItsLine) {
  GamePlayState* game = Game();
  const int32_t first_line = messages_->PenLine();
  EXPECT_TRUE(Clicks([&] { game->PrintMessage("You cannot remove this item.", 2); }));
  const int32_t second_line = messages_->PenLine();
  EXPECT_GT(second_line, first_line) << "a message without a line feed left the line open";
  EXPECT_TRUE(Clicks([&] { game->PrintMessage("closed\n", 0); }));
  EXPECT_GT(messages_->PenLine(), second_line);
  EXPECT_EQ(messages_->Shown(), messages_->Markup("<font color =#ef8f4f> <b>You cannot remove this item.</b>\n"
                                                  "<font color =#80b780> <b>closed</b>\n"));
  const int32_t third_line = messages_->PenLine();
  EXPECT_TRUE(Clicks([&] { game->PrintMessage("Teleport channel already requested.", 2); }));
  EXPECT_EQ(messages_->PenLine() - third_line, second_line - first_line) << "one line a message, no blank one";
  messages_->Clear();
  EXPECT_FALSE(Clicks([&] { game->PrintMessage("", 0); }));
  EXPECT_TRUE(messages_->Shown().empty());
}

// The browser's notices: the formatted text alone on its line in bold white, with the message
// click; a text with the format's own marks is printed as it stands.
TEST_F(MessageTextTest, BoldNoticesAreTheTextAloneInBoldWhiteOnALineOfTheirOwn) {
  const int32_t first_line = messages_->PenLine();
  EXPECT_TRUE(Clicks([&] { PrintBoldMessage("%s", "HTTP Error: Page not found."); }));
  EXPECT_GT(messages_->PenLine(), first_line) << "the line was left open";
  EXPECT_TRUE(Clicks([&] { PrintBoldMessage("%s", "100%s done %d"); }));
  EXPECT_TRUE(Clicks([&] { PrintBoldMessage("Camp( %i ) %s", 12, "NULL Stream...why?"); }));
  EXPECT_EQ(messages_->Shown(), messages_->Markup("<font color=#ffffff><b>HTTP Error: Page not found.</b>\n"
                                                  "<font color=#ffffff><b>100%s done %d</b>\n"
                                                  "<font color=#ffffff><b>Camp( 12 ) NULL Stream...why?</b>\n"));
}

TEST_F(MessageTextTest, ChatLinesKeepTheSendersColourAndShowNamesAsText) {
  GamePlayState* game = Game();
  EXPECT_TRUE(Clicks([&] { game->PrintChatLine(1, "bob", "<font color=#00ff00>green? <b>bold</b>", 0); }));
  EXPECT_FALSE(Clicks([&] { game->PrintChatLine(8 + 256, "info", "answer", 0); })) << "code 8 is silent";
  EXPECT_TRUE(Clicks([&] { game->PrintChatLine(3, "ann", "", 1); }));
  EXPECT_TRUE(Clicks([&] { game->PrintChatLine(200, "", "plain", 0); }));
  EXPECT_FALSE(Clicks([&] { game->PrintPresenceNotice("<i>eve", " is here."); }));
  EXPECT_TRUE(Clicks([&] { game->PrintChatLine(2, "<b>mal&", "x", 0); }));
  EXPECT_EQ(messages_->Shown(), messages_->Markup("<font color =#9d0f0f><b>bob:</b> green? <b>bold</b>\n"
                                                  "<font color =#ffffff><b>info:</b> answer\n"
                                                  "<font color =#2e9c00><b>*ann*:</b> \n"
                                                  "<font color =#80b780>plain\n"
                                                  "<font color=#ffffff> <b> -> &lt;i&gt;eve is here.</b> \n"
                                                  "<font color =#e6b711><b>&lt;b&gt;mal&amp;:</b> x\n"));
}

}  // namespace

namespace {

// Coming back to the playfield from another input mode sends the bare message 44, which the link
// keeps until it is sent (a message made on the stack would be freed by the link).
TEST_F(GamePlayTest, ThePlayfieldEnteredFromAnotherInputModeSendsFortyFour) {
  Enter();
  Pass();
  link_->sent.clear();
  SIMULATION::command_mode = 2;
  Game()->SetMode(201);
  Pass();
  Game()->SetMode(200);
  Pass();
  SIMULATION::command_mode = 0;
  ASSERT_FALSE(link_->sent.empty());
  EXPECT_EQ(link_->sent.back(), (Bytes{0, 0, 0, 1, 44}));
}

}  // namespace

namespace {

using namespace gameplay_test;

// The view-mode keys: the panel's modes only while the mode panel is enabled; without it the help
// key alternates the first-person help page and the playfield in input mode 0; the nerve-center key
// only in the player's home camp.
TEST_F(GamePlayTest, TheViewModeKeysGoThroughTheModePanelAndTheirOwnConditions) {
  KV_PLAYER* player = Player("abc", 0);
  KV_REFERENCE region = sim_test::Make(Region(77));
  SIMULATION::current_region = region;
  Enter();
  GamePlayState* game = Game();
  RegisterKeyActions();
  KEY_MAP keys;
  for (const auto& [key, action] : std::vector<std::pair<uint16_t, const char*>>{
           {'C', "CampView"}, {'M', "MarketView"}, {'H', "HelpView"}, {'P', "PlayfieldMode"}, {'N', "NerveCenterMode"}})
    keys.Bind(key, action, nullptr);
  game->mode_panel->SetEnabled(true, false);
  const std::vector<std::pair<uint16_t, int>> steps{{'C', 201}, {'M', 204}, {'H', 205}, {'P', 200}};
  for (const auto& [key, mode] : steps) {
    ASSERT_TRUE(keys.Dispatch(key, game));
    EXPECT_EQ(current_view_mode, mode) << char(key);
  }

  game->mode_panel->SetEnabled(false, false);
  keys.Dispatch('C', game);
  keys.Dispatch('M', game);
  EXPECT_EQ(current_view_mode, 200) << "the panel's modes need the panel";
  keys.Dispatch('H', game);
  EXPECT_EQ(current_view_mode, 206);
  keys.Dispatch('H', game);
  EXPECT_EQ(current_view_mode, 200);
  SIMULATION::command_mode = 2;
  keys.Dispatch('H', game);
  EXPECT_EQ(current_view_mode, 200) << "another input mode";
  SIMULATION::command_mode = 0;

  // The nerve center: only where the player's home camp is.
  player->_home_region = Region(77);
  player->_in_region = Region(78);
  keys.Dispatch('N', game);
  EXPECT_EQ(current_view_mode, 200);
  player->_in_region = Region(77);
  keys.Dispatch('N', game);
  EXPECT_EQ(current_view_mode, 201);

  // Out of the world (a teleport between its lock and the arrival: no region) no view key
  // switches: the panel's modes, the help page, the playfield and the nerve center alike.
  keys.Dispatch('P', game);
  ASSERT_EQ(current_view_mode, 200);
  SIMULATION::current_region = KV_REFERENCE();
  game->mode_panel->SetEnabled(true, false);
  for (uint16_t key : {'C', 'M', 'H', 'N'}) {
    keys.Dispatch(key, game);
    EXPECT_EQ(current_view_mode, 200) << char(key);
  }
  game->SetMode(201);
  keys.Dispatch('P', game);
  EXPECT_EQ(current_view_mode, 201) << "P";
  SIMULATION::current_region = region;
  keys.Dispatch('P', game);
  EXPECT_EQ(current_view_mode, 200) << "back in the world";
}

// The list keys open a list by number (its own key closes it), switch from one list to another and
// close whatever is open; out-of-range list numbers change nothing.
TEST_F(GamePlayTest, TheListKeysOpenSwitchAndCloseTheControlPanelsLists) {
  Player("abc", 0);
  Enter();
  GamePlayState* game = Game();
  RegisterKeyActions();
  KEY_MAP keys;
  for (const auto& [key, action] : std::vector<std::pair<uint16_t, const char*>>{
           {'A', "DisplayArmor"}, {'W', "DisplayWeapons"}, {'J', "DisplayJitters"}, {'X', "HideAllMenus"}, {'N', "NextMenu"}})
    keys.Bind(key, action, nullptr);
  ControlPanel* panel = game->control_panel;
  // Every list holds rows.
  for (int n = 0; n < ControlPanel::kLists; ++n) panel->ShowToggle(n, false);
  const std::vector<std::pair<uint16_t, int>> steps{{'A', 3}, {'A', -1}, {'W', 2}, {'J', 6}, {'N', 0}, {'N', 1}};
  for (const auto& [key, open] : steps) {
    keys.Dispatch(key, game);
    EXPECT_EQ(panel->GetOpenList(), open) << char(key);
  }
  // The close key slides the open list's window shut; it closes the list when it arrives.
  keys.Dispatch('X', game);
  ASSERT_TRUE(panel->GetBuildingManager()->IsSliding());
  for (int tick = 0; tick < 10 && panel->GetOpenList() == 1; ++tick) panel->GetBuildingManager()->OnTICK(nullptr);
  EXPECT_EQ(panel->GetOpenList(), -1);
  for (int n : {-1, 7, 99, -97}) {
    panel->ToggleList(n, true);
    EXPECT_EQ(panel->GetOpenList(), -1) << n;
  }
  panel->ToggleList(5, false);
  panel->ToggleList(5, false);
  EXPECT_EQ(panel->GetOpenList(), 5) << "without closeIfOpen the open list stays";
  panel->CloseList(7);
  EXPECT_EQ(panel->GetOpenList(), 5);
}

}  // namespace

namespace {

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The saved buddy list and camp marks at the screen's start: before the player's first session
// has ended neither file exists, which is no failure; a damaged file is one, named with its error.
TEST_F(GamePlayTest, AListNotSavedYetIsNoFailureAndADamagedOneIsNamed) {
  const std::string previous = platform::working_directory();
  std::filesystem::create_directories(folder_.Path("game"));
  ASSERT_TRUE(platform::set_working_directory(folder_.Path("game").c_str()));
  const std::string user = SIMULATION::user_name;
  SIMULATION::user_name = "abc";
  Player("abc", 0);
  const struct {
    const char* contents;  // of both files; null: neither exists
    std::vector<std::string> logged;
  } cases[] = {
      {nullptr, {"CAMP MARKS: no ../abcmarks.tcl yet", "SHOUTLIST: no ..\\shoutlist.tcl yet"}},
      {"error {a damaged line}\n", {"CAMP MARKS FAILED: a damaged line", "SHOUTLIST SCRIPT FAILED: a damaged line"}},
  };
  for (const auto& c : cases) {
    for (const char* name : {"abcmarks.tcl", "shoutlist.tcl"}) {
      std::filesystem::remove(folder_.Path(name));
      if (c.contents) std::ofstream(folder_.Path(name)) << c.contents;
    }
    test_support::LogCapture log;
    Enter();
    for (const std::string& line : c.logged) EXPECT_TRUE(log.Contains(line)) << line;
    if (!c.contents)
      for (const char* failure : {"CAMP MARKS FAILED", "SHOUTLIST SCRIPT FAILED"}) EXPECT_FALSE(log.Contains(failure)) << failure;
    Leave();
    // Leaving wrote the buddy list: the next case starts from its own files.
  }
  SIMULATION::user_name = user;
  platform::set_working_directory(previous.c_str());
}

// The buddy list lives across entries: the comm panel writes it to "../shoutlist.tcl" when the
// screen goes, and the next entry reads it back by its native name. The screen works in a game
// folder of its own here, so that the file lands in the test's folder.
TEST_F(GamePlayTest, TheBuddyListComesBackAtTheNextEntry) {
  const std::string previous = platform::working_directory();
  std::filesystem::create_directories(folder_.Path("game"));
  ASSERT_TRUE(platform::set_working_directory(folder_.Path("game").c_str()));
  Player("abc", 0);
  Enter();
  ASSERT_EQ(tcl::Eval(Game()->GetInterfaceInterp(), "add_shoutlist_member {bob the second} 1 43 2"), TCL_OK);
  // A name of bytes from the server: Tcl's end-of-file character and a byte above 0x7F in it.
  const std::string odd = "cut\x1a\xE9";
  ASSERT_EQ(tcl::Eval(Game()->GetInterfaceInterp(), "add_shoutlist_member cut\\u001a\\u00e9 0 44 3"), TCL_OK);
  Leave();
  EXPECT_NE(ReadText(folder_.Path("shoutlist.tcl")).find("add_shoutlist_member bob\\ the\\ second 1 43 2 "),
            std::string::npos);

  Enter();
  std::vector<std::string> names;
  if (ChatRecipientList* buddies = Game()->comm_panel ? Game()->comm_panel->FindList("Buddy List") : nullptr)
    for (const ChatRecipientEntry* entry : buddies->Entries()) names.push_back(entry->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"bob the second", odd})) << ReadText(folder_.Path("shoutlist.tcl"));
  Leave();
  platform::set_working_directory(previous.c_str());
}

}  // namespace

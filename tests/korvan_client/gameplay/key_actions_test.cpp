#include <cmath>
#include <set>

#include "gui/key_chord.h"
#include "gui/gui_state.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/app/client_game_services.h"
#include "korvan_client/ui/korvangui.h"
#include "korvan_client/gameplay/key_actions.h"
#include "korvan_client/app/main.h"
#include "korvan_client/app/object_factories.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_shared/building.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/player_tuning.h"
#include "shared_kernel/tcl_interp.h"
#include "korvan_client/recording_hooks.h"
#include "korvan_client/recording_link.h"
#include "korvan_client/shell_fixture.h"
#include "korvan_client/sim_world.h"
#include "korvan_client/switch_recording_actor.h"

namespace {

using shell_test::ShellTest;

// Records every invocation of the action registered under its name.
class RecordingAction : public KEY_ACTION {
 public:
  void Invoke(uint16_t code, const char*, const char* text, void* context) override {
    codes.push_back(code);
    texts.push_back(text ? text : "(none)");
    contexts.push_back(context);
  }
  std::vector<uint16_t> codes;
  std::vector<std::string> texts;
  std::vector<void*> contexts;
};

// A spot that records the pointer's button events; like a button, it holds the capture while a
// button is down (releases go only to the capture).
struct Spot : WIDGET {
  using WIDGET::WIDGET;
  void OnLBTD(WIDGET_EVENT*) override { Down("LBTD"); }
  void OnLBTU(WIDGET_EVENT*) override { Up("LBTU"); }
  void OnRBTD(WIDGET_EVENT*) override { Down("RBTD"); }
  void OnRBTU(WIDGET_EVENT*) override { Up("RBTU"); }
  void Down(const char* what) {
    events.push_back(what);
    SetCapture(0);
  }
  void Up(const char* what) {
    events.push_back(what);
    ReleaseCapture();
  }
  std::vector<std::string> events;
};

// The game-play state as the listener of the active window, the 63 actions registered and a
// "custom" map; a recording action under the name "Recorder".
class KeyActionTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    RegisterKeyActions();
    recorder_ = new RecordingAction;
    RegisterKeyAction("Recorder", recorder_, kEventKeyAction);
    DeleteKeyMap("custom");
    custom_ = CreateKeyMap("custom");
    hud_ = new WINDOW(nullptr, RECT{0, 0, 640, 480}, GamePlay(), 0);
    hud_->SetVisible(true, false);
    state_ = GamePlay();
    state_->show_ally_units = state_->show_enemy_units = true;
    state_->input_3d = false;
    state_->background_widget = nullptr;
  }
  void TearDown() override {
    delete hud_;
    DeleteKeyMap("custom");
    RegisterKeyAction("Recorder", nullptr, kEventKeyAction);
    ShellTest::TearDown();
  }
  void Bind(const char* chord, const char* action, const char* text = nullptr) {
    custom_->Bind(ParseKeyChord(chord), action, text);
  }
  // A key press or release through the real window procedure.
  void Key(uint8_t vk, bool down) {
    if (down) Hold(vk, true);
    Send(down ? platform::WM_KEYDOWN : platform::WM_KEYUP, vk, 1);
    if (!down) Hold(vk, false);
  }

  RecordingAction* recorder_ = nullptr;
  KEY_MAP* custom_ = nullptr;
  WINDOW* hud_ = nullptr;
  GamePlayState* state_ = nullptr;
};

// Every row of the table is an event action of its own name; the game's 63 come first, in their
// order (an action the client adds goes after them).
TEST_F(KeyActionTest, TheActionsAreEventActionsAndTheGamesSixtyThreeKeepTheirOrder) {
  std::set<std::string> names;
  for (int i = 0; i < kKeyActionCount; ++i) {
    ASSERT_NE(KeyActionName(i), nullptr) << i;
    names.insert(KeyActionName(i));
    EXPECT_EQ(GetKeyActionKind(KeyActionName(i)), kEventKeyAction) << KeyActionName(i);
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(kKeyActionCount)) << "a name stands twice";
  EXPECT_GE(kKeyActionCount, 63);
  EXPECT_EQ(KeyActionName(kKeyActionCount), nullptr);
  EXPECT_EQ(KeyActionName(-1), nullptr);
  const std::pair<int, const char*> spots[] = {{0, "ToggleSelectionState"}, {15, "ToggleNames"},
                                               {35, "PrimaryButton"},        {36, "SecondaryButton"},
                                               {54, "SendBoundMessage"},     {62, "ToggleChatGroup"}};
  for (const auto& [index, name] : spots) EXPECT_STREQ(KeyActionName(index), name);
}

TEST_F(KeyActionTest, AToggleBindingActsOncePerPressOfTheKey) {
  Bind("Toggle-Z", "ToggleHud");
  Key('Z', true);
  Key('Z', false);
  EXPECT_FALSE(state_->show_ally_units) << "the press acted";
  EXPECT_FALSE(state_->show_enemy_units);
  Key('Z', true);
  Key('Z', false);
  EXPECT_TRUE(state_->show_ally_units) << "one step for the second press, none for the releases";
  EXPECT_FALSE(state_->show_enemy_units);
}

// A held key: the keyboard repeats its press (the message says the key was down already) until
// the release. An action acts on the first press only, and again on the next fresh press; the
// list steppers (rows and pages) act on every repeat as well, so that a held key walks the list.
// The recorder stands in for the action under each name.
TEST_F(KeyActionTest, AHeldKeyActsOncePerPressNotPerAutoRepeatButTheListSteppersWalkOn) {
  const struct {
    const char* action;
    size_t per_press;  // a press and its five repeats
  } cases[] = {{"Recorder", 1},     {"NextWeapon", 1}, {"NextGear", 1},     {"ToggleHud", 1},
               {"RotateProxyLeft", 1}, {"NextMenuItem", 6}, {"PreviousMenuItem", 6}, {"PageDown", 6},
               {"PageUp", 6}};
  const intptr_t repeat = platform::make_key_lparam(1, 0, false, false, true, false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    RegisterKeyAction(c.action, recorder_, kEventKeyAction);
    recorder_->codes.clear();
    Bind("Q", c.action);
    for (size_t press = 1; press <= 2; ++press) {
      Key('Q', true);
      for (int i = 0; i < 5; ++i) Send(platform::WM_KEYDOWN, 'Q', repeat);
      Key('Q', false);
      EXPECT_EQ(recorder_->codes, std::vector<uint16_t>(press * c.per_press, 'Q')) << "press " << press;
    }
  }
  RegisterKeyActions();
  // F10 is a system key: its action comes with the key's release message, which is no repeat.
  recorder_->codes.clear();
  Bind("F10", "Recorder");
  Send(platform::WM_SYSKEYDOWN, platform::VK_F10, platform::make_key_lparam(1, 0, false, false, false, false));
  Send(platform::WM_SYSKEYUP, platform::VK_F10, platform::make_key_lparam(1, 0, false, false, true, true));
  EXPECT_EQ(recorder_->codes.size(), 1u);
}

// Whether a repeat acts is the binding's that acts: with Shift held, Down's repeats are dispatched
// to a toggle binding of the key even where a lookup finds an any binding of it first. A held
// Shift+Down acts once for an action that acts once per press, and walks on for a list stepper,
// whichever the other binding is.
TEST_F(KeyActionTest, TheBindingThatActsDecidesWhetherARepeatActs) {
  const intptr_t repeat = platform::make_key_lparam(1, 0, false, false, true, false);
  auto* stepper = new RecordingAction;
  RegisterKeyAction("NextMenuItem", stepper, kEventKeyAction);
  const struct {
    const char* any;     // bound first, to "Any-Down"
    const char* toggle;  // bound next, to "Toggle-Down": the one Shift+Down acts on
    RecordingAction* acting;
    size_t per_press;  // a press and its five repeats
  } cases[] = {{"NextMenuItem", "Recorder", recorder_, 1}, {"Recorder", "NextMenuItem", stepper, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toggle);
    DeleteKeyMap("custom");
    custom_ = CreateKeyMap("custom");
    Bind("Any-Down", c.any);
    Bind("Toggle-Down", c.toggle);
    ASSERT_STREQ(custom_->LookupAction(ParseKeyChord("Shift-Down")), c.any);
    recorder_->codes.clear();
    stepper->codes.clear();
    Hold(platform::VK_SHIFT, true);
    Key(platform::VK_DOWN, true);
    for (int i = 0; i < 5; ++i) Send(platform::WM_KEYDOWN, platform::VK_DOWN, repeat);
    Send(platform::WM_KEYUP, platform::VK_DOWN, 1);
    Hold(platform::VK_DOWN, false);
    Hold(platform::VK_SHIFT, false);
    // The toggle binding acts on the release too (once, not a repeat).
    EXPECT_EQ(c.acting->codes.size(), c.per_press + 1);
    EXPECT_TRUE((c.acting == recorder_ ? stepper : recorder_)->codes.empty()) << "the looked-up binding acted";
  }
  RegisterKeyActions();
}

// The comm panel's "Display Ally/Enemy Units in HUD" buttons show each step.
TEST_F(KeyActionTest, ToggleHudCyclesTheTwoUnitSwitchesLikeACounter) {
  Bind("H", "ToggleHud");
  ChatPanel* panel = state_->comm_panel;
  ASSERT_NE(panel, nullptr);
  const std::pair<bool, bool> cycle[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto& [ally, enemy] : cycle) {
    Key('H', true);
    Key('H', false);
    EXPECT_EQ(state_->show_ally_units, ally);
    EXPECT_EQ(state_->show_enemy_units, enemy);
    EXPECT_EQ(panel->AllyUnitsShown(), ally);
    EXPECT_EQ(panel->EnemyUnitsShown(), enemy);
  }
}

TEST_F(KeyActionTest, TheMouseButtonsReachTheWidgetUnderThePointerThroughTheirActions) {
  auto* spot = new Spot(hud_, RECT{100, 100, 50, 50}, nullptr, 0);  // deleted with the window
  Bind("Toggle-LeftButton", "PrimaryButton");
  Bind("Toggle-RightButton", "SecondaryButton");
  Send(platform::WM_MOUSEMOVE, 0, platform::make_point_lparam(120, 120));
  Send(platform::WM_LBUTTONDOWN, 0, platform::make_point_lparam(120, 120));
  Send(platform::WM_LBUTTONUP, 0, platform::make_point_lparam(120, 120));
  Send(platform::WM_RBUTTONDOWN, 0, platform::make_point_lparam(120, 120));
  Send(platform::WM_RBUTTONUP, 0, platform::make_point_lparam(120, 120));
  EXPECT_EQ(spot->events, (std::vector<std::string>{"LBTD", "LBTU", "RBTD", "RBTU"}));
}

TEST_F(KeyActionTest, WithoutTheirBindingsTheButtonsPressNothing) {
  auto* spot = new Spot(hud_, RECT{100, 100, 50, 50}, nullptr, 0);
  Send(platform::WM_MOUSEMOVE, 0, platform::make_point_lparam(120, 120));
  Send(platform::WM_LBUTTONDOWN, 0, platform::make_point_lparam(120, 120));
  Send(platform::WM_LBUTTONUP, 0, platform::make_point_lparam(120, 120));
  EXPECT_TRUE(spot->events.empty());
}

TEST_F(KeyActionTest, PrimaryButtonBoundToAKeyPressesAtThePointerAndPassesTheRightButtonThrough) {
  auto* spot = new Spot(hud_, RECT{100, 100, 50, 50}, nullptr, 0);
  Bind("Toggle-F", "PrimaryButton");
  Send(platform::WM_MOUSEMOVE, 0, platform::make_point_lparam(110, 140));
  Key('F', true);
  EXPECT_EQ(spot->events, (std::vector<std::string>{"LBTD"}));
  EXPECT_EQ(gui_pointer_state[0], 1);
  EXPECT_EQ(gui_pointer_state[1], 0);
  Key('F', false);
  EXPECT_EQ(spot->events, (std::vector<std::string>{"LBTD", "LBTU"}));
  EXPECT_EQ(gui_pointer_state[0], 0);
}

TEST_F(KeyActionTest, Toggle3DViewRectStepsThroughTheSevenViewSizes) {
  Bind("V", "Toggle3DViewRect");
  auto* background = new Spot(hud_, RECT{447, 0, 193, 360}, nullptr, 0);
  background->SetVisible(false, false);
  state_->background_widget = background;
  while (GetViewSizeIndex() != 0) NextViewSize();
  Key('V', true);
  EXPECT_EQ(GetViewSizeIndex(), 0) << "nothing while the view takes no 3D input";
  state_->input_3d = true;
  for (int press = 1; press <= 7; ++press) {
    Key('V', true);
    Key('V', false);
    EXPECT_EQ(GetViewSizeIndex(), press % 7);
    EXPECT_EQ(background->IsVisible(), GetViewSizeRect().width < 640) << press;
  }
  EXPECT_EQ(GetViewSizeRect().width, 640);
  EXPECT_EQ(GetViewSizeRect().height, 360);
  state_->background_widget = nullptr;
}

TEST_F(KeyActionTest, SendBoundMessageGivesTheTextToChatAsOneWord) {
  interp = tcl::CreateInterp();
  ASSERT_EQ(tcl::GlobalEval(interp, "set ::ran 0; proc chat {text} { set ::said $text }"), TCL_OK);
  // The texts are the client's bytes: "Grüße" in ISO 8859-1 reaches chat as those letters.
  const std::string texts[] = {"hello there", "a{b}c", "x} ; set ::ran 1 ; {", "[set ::ran 1]", "back\\slash \\}",
                               "$::ran", "Gr\xFC\xDF" "e"};
  for (const std::string& text : texts) {
    Bind("F5", "SendBoundMessage", text.c_str());
    Key(platform::VK_F4 + 1, true);
    Key(platform::VK_F4 + 1, false);
    ASSERT_EQ(tcl::GlobalEval(interp, "set ::said"), TCL_OK);
    EXPECT_EQ(tcl::WordBytes(tcl::GetResult(interp)), text);
    ASSERT_EQ(tcl::GlobalEval(interp, "set ::ran"), TCL_OK);
    EXPECT_STREQ(tcl::GetResult(interp), "0") << text;
  }
  // No bound text: nothing is said.
  tcl::GlobalEval(interp, "set ::said unchanged");
  Bind("F6", "SendBoundMessage");
  Key(platform::VK_F4 + 2, true);
  tcl::GlobalEval(interp, "set ::said");
  EXPECT_STREQ(tcl::GetResult(interp), "unchanged");
  tcl::DeleteInterp(interp);
  interp = nullptr;
}

TEST_F(KeyActionTest, TheMouseSettingsActions) {
  Bind("I", "InverseMouse");
  Bind("S", "ToggleScrollSpeed");
  const int32_t sign = player_tuning.mouse_y_sign;
  Key('I', true);
  EXPECT_EQ(player_tuning.mouse_y_sign, -sign);
  const float speed = player_tuning.camp_scroll_speed;
  Key('S', true);
  EXPECT_NE(player_tuning.camp_scroll_speed, speed);
}

TEST_F(KeyActionTest, FourQuarterTurnsOfTheProxyAreTheIdentity) {
  auto* building = new KV_BUILDING;
  SIMULATION::build_proxy = building;  // the last reference deletes it
  building->SetState(KV_OBJECT_BASE::kResolved);
  KV_BUILDING& p = *building;
  p.position = VECTOR4D{1000, 2000, 30, 1};
  p._mask_offset = VECTOR4D{250, -100, 5, 1};
  p.orientation.y = 0;
  p._building_mask.orientation = 0;
  Bind("Q", "RotateProxyLeft");
  Bind("E", "RotateProxyRight");

  Key('E', true);  // a right turn from heading 0 and index 0
  EXPECT_NEAR(p.orientation.y, 3 * 1.5707963267948966, 1e-12);
  EXPECT_EQ(p._building_mask.orientation, 3);
  EXPECT_EQ(p._direction, 3);
  EXPECT_DOUBLE_EQ(p._mask_offset.x, -100);
  EXPECT_DOUBLE_EQ(p._mask_offset.y, -250);
  EXPECT_DOUBLE_EQ(p._model_position.x, 900);
  EXPECT_DOUBLE_EQ(p._model_position.y, 1750);
  EXPECT_DOUBLE_EQ(p._model_position.z, 35);
  Key('Q', true);  // back

  for (int turn = 1; turn <= 4; ++turn) {
    Key('Q', true);
    Key('Q', false);
    EXPECT_LE(p.orientation.y, 6.283185307179586);
    EXPECT_EQ(p._building_mask.orientation, turn % 4);
  }
  EXPECT_EQ(p._mask_offset.x, 250);
  EXPECT_EQ(p._mask_offset.y, -100);
  EXPECT_NEAR(std::fmod(p.orientation.y, 6.283185307179586), 0, 1e-9);
  for (int turn = 1; turn <= 4; ++turn) {
    Key('E', true);
    EXPECT_GE(p.orientation.y, 0);
  }
  SIMULATION::build_proxy = nullptr;
}

TEST_F(KeyActionTest, TheStateKeepsItsReservedKeysFromTheKeyMap) {
  for (const char* chord : {"Escape", "Tab", "Shift-Tab", "Return", "Control-3", "Up-Escape", "Up-3", "Up-Tab"})
    Bind(chord, "Recorder");
  Bind("Shift-3", "Recorder");
  Bind("Alt-3", "Recorder");
  Bind("Up-K", "Recorder");
  Key(platform::VK_ESCAPE, true);
  Key(platform::VK_ESCAPE, false);
  Key(platform::VK_TAB, true);
  Key(platform::VK_TAB, false);
  Hold(platform::VK_LSHIFT, true);
  Key(platform::VK_TAB, true);
  Hold(platform::VK_LSHIFT, false);
  Key(platform::VK_RETURN, true);
  // Return opened the chat line, which now takes the keys; Escape gives them back.
  ASSERT_NE(state_->comm_panel, nullptr);
  EXPECT_EQ(GuiGetCaptureWidget(), state_->comm_panel->GetInputLine());
  Key(platform::VK_ESCAPE, true);
  EXPECT_EQ(GuiGetCaptureWidget(), nullptr);
  Hold(platform::VK_LCONTROL, true);
  Key('3', true);
  Key('3', false);
  Hold(platform::VK_LCONTROL, false);
  EXPECT_TRUE(recorder_->codes.empty()) << "reserved keys never reach the key map";

  Hold(platform::VK_LSHIFT, true);
  Key('3', true);
  Hold(platform::VK_LSHIFT, false);
  Key('K', true);
  Key('K', false);  // a release of another key reaches its release binding
  EXPECT_EQ(recorder_->codes, (std::vector<uint16_t>{0x133, 0x804B}));
  ASSERT_FALSE(recorder_->contexts.empty());
  EXPECT_EQ(recorder_->contexts[0], static_cast<void*>(state_));
}

// Tab steps the control panel's rows: with no list open, the rover list's (its window shut).
TEST_F(KeyActionTest, TabStepsTheControlPanelsRows) {
  state_->control_panel = new ControlPanel(hud_, RECT{460, 332, 180, 28}, nullptr, 0);
  Key(platform::VK_TAB, true);
  Key(platform::VK_TAB, false);
  EXPECT_EQ(state_->control_panel->GetOpenList(), 1);
  EXPECT_EQ(state_->control_panel->GetOpenListPanel(), nullptr);
  delete state_->control_panel;
  state_->control_panel = nullptr;
}

TEST_F(KeyActionTest, SKEYIsHandledAsKEYD) {
  Bind("J", "Recorder");
  Key('J', true);
  ASSERT_EQ(recorder_->codes.size(), 1u);
  WIDGET_EVENT e;
  e.code = GuiFourCC("SKEY");
  e.value = 'j';
  state_->HandleEvent(&e);  // the router's last key code is still that of J
  EXPECT_EQ(recorder_->codes.size(), 2u);
  EXPECT_EQ(e.code, kEventKEYD);
}

TEST_F(KeyActionTest, TheTradePopupAnswerAsksForATradeWithItsTarget) {
  OBJECT_DICTIONARY* previous_dictionary = object_dictionary;
  object_dictionary = &sim_test::TheWorld().dictionary;
  SIMULATION::local_player = sim_test::Make(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 1));
  REF_HANDLE<sim_test::RECORDING_LINK> link(new sim_test::RECORDING_LINK);
  SIMULATION::regionserver = link;
  WIDGET popup(hud_, RECT{562, 104, 77, 129}, nullptr, 3333);
  const KV_OBJECT_ID target(OBJECT_TYPE_PLAYER, 77, 0);
  KV_REFERENCE target_object = sim_test::Make(target);
  // Both stand in the region, where the trade's range is measured.
  for (const KV_REFERENCE& avatar : {SIMULATION::local_player, target_object})
    dynamic_cast<KV_JITTER*>(avatar.Get())->SetContainerId(KV_OBJECT_ID(OBJECT_TYPE_REGION, 18));
  for (intptr_t value : {intptr_t{1}, intptr_t{0}}) {
    state_->popup_target = target;
    WIDGET_EVENT e;
    e.code = kEventVAL0;
    e.source = &popup;
    e.value = value;
    state_->HandleEvent(&e);
    EXPECT_EQ(state_->popup_target, KV_OBJECT_ID());
  }
  // Only the answer 0 ("Trade") asks: message 75 with the target's id.
  EXPECT_EQ(link->sent, (std::vector<std::vector<uint8_t>>{{0, 0, 0, 7, 75, 0x00, 0x10, 0, 0, 0, 77}}));
  SIMULATION::regionserver.Reset();
  SIMULATION::local_player = nullptr;
  object_dictionary = previous_dictionary;
}

}  // namespace

namespace {

TEST_F(KeyActionTest, InventoryViewCancelsAWaitingOrderOrEntersTheHelpPick) {
  Bind("I", "InventoryView");
  struct Case {
    int32_t mode, saved, state;
    int32_t mode_after, saved_after, state_after;
  };
  const Case cases[] = {
      {3, 1, 6, 1, 1, 0},  // an order waits for its target: back to the saved mode
      {0, 2, 0, 6, 0, 0},  // the help pick from the plain mode
      {2, 0, 0, 7, 2, 0},  // from another mode
      {6, 0, 0, 6, 0, 0},  // help is on already
      {7, 2, 0, 7, 2, 0},
  };
  for (const Case& c : cases) {
    SIMULATION::command_mode = c.mode;
    SIMULATION::saved_command_mode = c.saved;
    SIMULATION::command_input_state = c.state;
    Key('I', true);
    Key('I', false);
    EXPECT_EQ(SIMULATION::command_mode, c.mode_after) << c.mode;
    EXPECT_EQ(SIMULATION::saved_command_mode, c.saved_after) << c.mode;
    EXPECT_EQ(SIMULATION::command_input_state, c.state_after) << c.mode;
  }
  SIMULATION::command_mode = SIMULATION::saved_command_mode = SIMULATION::command_input_state = 0;
}

TEST_F(KeyActionTest, HelpViewWithoutTheModePanelAlternatesTheFirstPersonHelpPageWhileNoOrderIsEntered) {
  Bind("H", "HelpView");
  ASSERT_EQ(state_->mode_panel, nullptr);
  state_->html_view = false;
  sim_test::EnterRegion(KV_OBJECT_ID(OBJECT_TYPE_REGION, 1234, 0));
  SIMULATION::local_player = sim_test::Make(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 55, 0));
  struct Step {
    int32_t mode;
    bool html_view_after;  // on in the first-person help page (206), off in the playfield (200)
  } steps[] = {{0, true}, {0, false}, {3, false}, {0, true}, {1, true}};
  for (const Step& s : steps) {
    SIMULATION::command_mode = s.mode;
    Key('H', true);
    Key('H', false);
    EXPECT_EQ(state_->html_view, s.html_view_after) << s.mode;
  }
  SIMULATION::command_mode = 0;
  state_->html_view = false;
  SIMULATION::local_player = nullptr;
}

// The flag flipped is the one the local player's camera follows (first or third person).
TEST_F(KeyActionTest, ToggleViewFlipsTheExternalViewOnlyInTheWorldWithNoOrderInput) {
  Bind("V", "ToggleView");
  uint8_t& viewToggled = PlayerControl().view_toggle;
  viewToggled = 0;
  Key('V', true);
  EXPECT_EQ(viewToggled, 0) << "not in the world";
  sim_test::EnterRegion(KV_OBJECT_ID(OBJECT_TYPE_REGION, 1234, 0));
  SIMULATION::local_player = sim_test::Make(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 55, 0));
  ASSERT_TRUE(SIMULATION::IsInWorld());
  Key('V', true);
  EXPECT_EQ(viewToggled, 1);
  SIMULATION::command_mode = 3;
  Key('V', true);
  EXPECT_EQ(viewToggled, 1) << "an order is being entered";
  SIMULATION::command_mode = 0;
  Key('V', true);
  EXPECT_EQ(viewToggled, 0);
  SIMULATION::local_player = nullptr;
}

// Seen from outside, the local player's figure stands still; back in first person it moves again.
TEST_F(KeyActionTest, ToggleViewStopsThePlayersAnimationOutsideAndStartsItAgain) {
  Bind("V", "ToggleView");
  uint8_t& viewToggled = PlayerControl().view_toggle;
  viewToggled = 0;
  sim_test::EnterRegion(KV_OBJECT_ID(OBJECT_TYPE_REGION, 1234, 0));
  SIMULATION::local_player = sim_test::Make(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 55, 0));
  auto* player = dynamic_cast<KV_JITTER*>(SIMULATION::local_player.Get());
  ASSERT_NE(player, nullptr);
  std::vector<bool> switches;
  delete player->actor;
  player->actor = new SWITCH_RECORDING_ACTOR(&switches);
  ASSERT_TRUE(SIMULATION::IsInWorld());
  Key('V', true);
  Key('V', true);
  Key('V', true);
  EXPECT_EQ(switches, (std::vector<bool>{false, true, false}));
  delete player->actor;
  player->actor = nullptr;
  SIMULATION::local_player = nullptr;
  viewToggled = 0;
}

}  // namespace

namespace {

TEST_F(KeyActionTest, NextWeaponStartsOneCountdownAtATime) {
  Bind("N", "NextWeapon");
  weapon_change_time = 0.5f;
  weapon_change_countdown = 0;
  test_support::LogCapture log;
  Key('N', true);
  EXPECT_EQ(weapon_change_countdown, 0) << "no local player";
  EXPECT_TRUE(log.Contains("Select Next Weapon"));
  SIMULATION::local_player = sim_test::Make(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 56, 0));
  Key('N', true);
  EXPECT_EQ(weapon_change_countdown, 0.5f);
  weapon_change_countdown = 0.2f;  // part-way through
  Key('N', true);
  EXPECT_EQ(weapon_change_countdown, 0.2f) << "a pending change is not started again";
  SIMULATION::local_player = nullptr;
  weapon_change_time = 0;
  weapon_change_countdown = 0;
}

}  // namespace

namespace {

TEST(BuildPlacement, ThePointerRayMeetsTheGroundOrThePlacementGoesAheadOfThePlayer) {
  HEIGHTMAP ground;
  ASSERT_TRUE(ground.Generate(0, 0, 0));  // flat at 1500
  KV_JITTER player;
  player.position = VECTOR4D{2000, -500, 1520, 1};
  player.orientation.y = 1.5707963267948966;  // facing +y
  const float down_start[3] = {-1000, 0, 5000}, down_end[3] = {1000, 0, -5000};
  const float sky_start[3] = {-20000, -30000, 3000}, sky_end[3] = {20000, 40000, 1600};
  // A ray that ends 100 units above the ground meets none: it is taken as over the sky.
  const float short_start[3] = {-1000, 0, 5000}, short_end[3] = {0, 0, 1600};
  const VECTOR4D on_ground{-300, 0, 1500, 1};  // t = 0.35 along the downward ray
  const VECTOR4D ahead{2000, 500, 1520, 1};    // 1000 units along the heading, at the player's height
  const struct {
    const char* name;
    const HEIGHTMAP* ground;
    const float* start;
    const float* end;
    const KV_JITTER* player;
    bool placed;
    VECTOR4D point;
  } cases[] = {
      {"the ray meets the ground", &ground, down_start, down_end, &player, true, on_ground},
      {"the ground is met without a player", &ground, down_start, down_end, nullptr, true, on_ground},
      {"over the sky", &ground, sky_start, sky_end, &player, true, ahead},
      {"no ground loaded", nullptr, down_start, down_end, &player, true, ahead},
      {"a ray that ends above the ground", &ground, short_start, short_end, &player, true, ahead},
      {"over the sky without a player", &ground, sky_start, sky_end, nullptr, false, {}},
      {"neither ground nor player", nullptr, down_start, down_end, nullptr, false, {}},
  };
  for (const auto& c : cases) {
    VECTOR4D point{7, 7, 7, 7};
    EXPECT_EQ(GamePlayState::FindPlacementPoint(c.ground, c.start, c.end, c.player, &point), c.placed) << c.name;
    if (!c.placed) continue;
    EXPECT_NEAR(point.x, c.point.x, 1e-3) << c.name;
    EXPECT_NEAR(point.y, c.point.y, 1e-3) << c.name;
    EXPECT_NEAR(point.z, c.point.z, 1e-3) << c.name;
    EXPECT_EQ(point.w, 1) << c.name;
  }
}

}  // namespace

namespace {

// The camp's transium siphon keys, with the local player in a camp that has a nerve center.
TEST_F(KeyActionTest, TheSiphonKeysSendTheirCommandOnlyToTheOperatorOfTheCamp) {
  sim_test::RECORDING_HOOKS hooks;
  REF_HANDLE<sim_test::RECORDING_LINK> link(new sim_test::RECORDING_LINK);
  SIMULATION::regionserver = link;
  KV_REGION* region = sim_test::EnterRegion(KV_OBJECT_ID(OBJECT_TYPE_REGION, 4321, 0));
  KV_REFERENCE player_ref = sim_test::Make(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 57, 0));
  auto* player = dynamic_cast<KV_PLAYER*>(player_ref.Get());
  ASSERT_NE(player, nullptr);
  player->_active = 1;  // arrived and alive
  SIMULATION::local_player = player_ref;
  Bind("S", "SuckTransium");
  Bind("U", "UnSuckTransium");
  const auto press = [this](uint8_t vk) {
    Key(vk, true);
    Key(vk, false);
  };
  using SENT = std::vector<std::vector<uint8_t>>;

  SIMULATION::command_mode = 1;
  press('S');
  EXPECT_TRUE(link->sent.empty()) << "a camp without a nerve center is not operated";
  region->nerve_center = sim_test::Make(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 140, 0));
  SIMULATION::command_mode = 0;
  press('S');
  EXPECT_TRUE(link->sent.empty()) << "on foot outside the nerve center";

  SIMULATION::command_mode = 1;  // the nerve center's camp view
  press('S');
  EXPECT_EQ(link->sent, (SENT{{0, 0, 0, 2, 23, 0}}));
  link->sent.clear();
  player->_transium = 0;
  press('U');
  EXPECT_TRUE(link->sent.empty()) << "nothing to give back";
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"PlayErrorCode 8 127"}));
  player->_transium = 40;
  press('U');
  EXPECT_EQ(link->sent, (SENT{{0, 0, 0, 2, 23, 1}}));

  SIMULATION::command_mode = 0;
  region->nerve_center = KV_REFERENCE();
  SIMULATION::regionserver.Reset();
  SIMULATION::local_player = nullptr;
  SIMULATION::current_region = nullptr;
}

TEST_F(KeyActionTest, AutoLevelAsksThePlayerOnFootOnly) {
  Bind("L", "AutoLevel");
  KV_PLAYER::auto_level_request = 0;
  Key('L', true);
  EXPECT_EQ(KV_PLAYER::auto_level_request, 0) << "no local player";
  SIMULATION::local_player = sim_test::Make(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 58, 0));
  SIMULATION::command_mode = 1;
  Key('L', true);
  EXPECT_EQ(KV_PLAYER::auto_level_request, 0) << "in the camp view";
  SIMULATION::command_mode = 0;
  Key('L', true);
  EXPECT_EQ(KV_PLAYER::auto_level_request, 1);
  KV_PLAYER::auto_level_request = 0;
  SIMULATION::local_player = nullptr;
}

TEST_F(KeyActionTest, TheChatGroupKeyStepsThroughTheGroupsAndWraps) {
  ChatPanel* panel = state_->comm_panel;
  ASSERT_NE(panel, nullptr);
  Bind("G", "ToggleChatGroup");
  std::vector<int32_t> groups;
  for (int press = 0; press < 6; ++press) {
    Key('G', true);
    Key('G', false);
    groups.push_back(panel->GetCurrentGroup());
  }
  EXPECT_EQ(groups, (std::vector<int32_t>{201, 202, 203, 204, 200, 201}));
  // The emergency teleport key does nothing while the Teleport Back button is disabled.
  Bind("T", "EmergencyTeleport");
  SIMULATION::last_teleport_request = SIMULATION::TELEPORT_REQUEST{};
  Key('T', true);
  EXPECT_EQ(SIMULATION::last_teleport_request.region, 0u);
}

}  // namespace

TEST_F(KeyActionTest, EscapeStepsBackOnItsPressOnly) {
  test_support::LogCapture log;
  Key(platform::VK_ESCAPE, true);
  Key(platform::VK_ESCAPE, false);
  int pressed = 0;
  for (const std::string& line : log.Lines())
    if (line.find("ESCAPE KEY PRESSED") != std::string::npos) ++pressed;
  EXPECT_EQ(pressed, 1);
}

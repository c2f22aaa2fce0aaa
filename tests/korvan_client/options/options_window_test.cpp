// The options window on real pixel maps: the property-set readers, the message box's size, keys
// and answers, the page framework's accept and cancel, the external-camp delay on an injected
// clock, the log-out texts, and the audio and video settings files read back by a real tclsh.
#include "korvan_client/options/options_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/key_map.h"
#include "gui/standard_widget_fixture.h"
#include "korvan_client/app/assembly.h"
#include "korvan_client/options/audio_options.h"
#include "korvan_client/options/controls_options.h"
#include "korvan_client/options/key_binding_sets.h"
#include "korvan_client/ui/key_bindings.h"
#include "korvan_client/ui/player_files.h"
#include "korvan_shared/player_tuning.h"
#include "korvan_client/options/option_controls.h"
#include "korvan_client/recording_hooks.h"
#include "korvan_client/sim_world.h"
#include "korvan_client/options/settings_page.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/ui/ui_scroll_list.h"
#include "korvan_client/options/video_options.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/property_set.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

using namespace gui_test;

PROPERTY_SET* Set(const char* name, std::initializer_list<std::pair<const char*, const char*>> values) {
  PROPERTY_SET* set = FindOrCreatePropertySet(name);
  for (const auto& [key, value] : values) set->Set(key, value);
  return set;
}

TEST(PropertySetReaders, IntBoolAndLevelReadAsTheSettingsPagesNeed) {
  PROPERTY_SET* set = Set("options_test_readers", {{"blank_digits", "  12ab"},
                                                  {"letters", "abc"},
                                                  {"huge", "99999999999999"},
                                                  {"upper", "TRUE"},
                                                  {"mixed", "tRuE"},
                                                  {"yes", "yes"},
                                                  {"one", "1"}});
  EXPECT_EQ(PROPERTY_SET::GetInt(set, "blank_digits"), 12);
  EXPECT_EQ(PROPERTY_SET::GetInt(set, "letters"), 0);
  EXPECT_EQ(PROPERTY_SET::GetInt(set, "absent"), 0);
  EXPECT_EQ(PROPERTY_SET::GetInt(set, "huge"), INT_MAX) << "kept within int";
  EXPECT_EQ(PROPERTY_SET::GetInt(nullptr, "x"), 0);
  EXPECT_TRUE(PROPERTY_SET::GetBool(set, "upper"));
  EXPECT_TRUE(PROPERTY_SET::GetBool(set, "mixed"));
  EXPECT_FALSE(PROPERTY_SET::GetBool(set, "yes"));
  EXPECT_FALSE(PROPERTY_SET::GetBool(set, "one"));
  EXPECT_FALSE(PROPERTY_SET::GetBool(set, "absent"));
  EXPECT_FALSE(PROPERTY_SET::GetBool(nullptr, "upper"));
  const struct {
    const char* level;
    int code;
  } levels[] = {{"low", 400}, {"Med", 401}, {"HIGH", 402}, {"medium", 403}, {"custom", 403}};
  for (const auto& c : levels) {
    Set("options_test_level", {{"level", c.level}});
    EXPECT_EQ(PROPERTY_SET::GetLevel(FindPropertySet("options_test_level")), c.code) << c.level;
  }
  EXPECT_EQ(PROPERTY_SET::GetLevel(set), 403) << "no level";
  EXPECT_EQ(PROPERTY_SET::GetLevel(nullptr), 403);
}

TEST(VideoSettingsFile, EffectsDetailIsWrittenAsTheNearestStepBelowTiesGoingDown) {
  const int cases[][2] = {{-5, -1}, {0, -1}, {10, -1}, {11, 19}, {20, 19}, {30, 19},
                          {31, 39}, {50, 39}, {51, 59}, {79, 79}, {80, 99}, {100, 99}};
  for (const auto& c : cases) EXPECT_EQ(VIDEO_OPTIONS::EffectsStep(c[0]), c[1]) << c[0];
}

// The options window over a 640 by 480 screen, in a game folder ("game" under a temporary folder,
// the working directory, so that ..\ files land beside it), with a recording game-play hook.
class OptionsTest : public StandardWidgetTest {
 protected:
  void SetUp() override {
    StandardWidgetTest::SetUp();
    // No settings set an earlier test of the process defined: a user set left with a value the
    // test does not name would show through.
    PROPERTY_SET::EmptyAll();
    std::filesystem::create_directories(folder_.Path("game"));
    ASSERT_TRUE(platform::set_working_directory(folder_.Path("game").c_str()));
    window_ = new OPTIONS_WINDOW(nullptr);
    options_window = window_;
    hooks_ = std::make_unique<sim_test::RECORDING_HOOKS>();
  }
  void TearDown() override {
    delete window_;
    options_window = nullptr;
    hooks_.reset();
    local_player = KV_REFERENCE();
    SIMULATION::current_region = KV_REFERENCE();
    OPTIONS_WINDOW::SetClock(nullptr);
    OPTIONS_WINDOW::ExitStamp() = 0;
    StandardWidgetTest::TearDown();
  }
  static void Tick() {
    static uint32_t tick = 100;
    GuiTimerTick(++tick);
  }
  std::string ReadFile(const char* relative) {
    std::stringstream text;
    text << std::ifstream(folder_.Path(relative)).rdbuf();
    return text.str();
  }
  // The file sourced by a real tclsh whose kv_add_property_set prints "set key=value" lines.
  std::string ReadBack(const char* relative) {
    const std::string script = folder_.Path("readback.tcl").string();
    std::ofstream(script) << "proc kv_add_property_set {name list} {\n"
                             "  foreach element $list { puts \"$name [lindex $element 0]=[lrange $element 1 end]\" }\n"
                             "}\n"
                             "source [lindex $argv 0]\n";
    test_support::ChildOptions child;
    child.argv = {"tclsh", script, folder_.Path(relative).string()};
    return test_support::CaptureChild(child);
  }
  SETTINGS_PAGE* Page(int id) { return dynamic_cast<SETTINGS_PAGE*>(window_->GetPage(id)); }
  // A VAL0 from the control as its page's sink receives it.
  static void Press(OPTIONS_PAGE* page, WIDGET* control, intptr_t value = 1) {
    WIDGET_EVENT e;
    GuiInitEvent(&e, kEventVAL0, control);
    e.source = control;
    e.value = value;
    page->Sink()->HandleEvent(&e);
    GuiDeletePending();
  }

  // A click of the pointer on the box of a check button of the page, as the player gives it:
  // pressed and released over it, through the toolkit's routing.
  void ClickBox(OPTIONS_PAGE* page, OPTION_CHECK_BUTTON* button) {
    ASSERT_NE(button, nullptr);
    const RECT box = button->GetBox();
    ClickAt(page->GetFrame().x + box.x + box.width / 2, page->GetFrame().y + box.y + box.height / 2);
    GuiDeletePending();
  }
  // The page's own button of the command (7 accept, 8 cancel, 9 restore defaults).
  static WIDGET* PageButton(OPTIONS_PAGE* page, intptr_t command) {
    for (WIDGET* w = page->FrontChild(); w; w = CHILD_OWNER::Behind(w))
      if (w->GetValue() == command && !dynamic_cast<UI_ScrollList*>(w) && !dynamic_cast<OPTION_BUTTON*>(w)) return w;
    return nullptr;
  }

  test_support::TempWorkingFolder folder_;
  OPTIONS_WINDOW* window_ = nullptr;
  std::unique_ptr<sim_test::RECORDING_HOOKS> hooks_;
};

TEST_F(OptionsTest, TheMessageBoxFitsItsTextCentredAndAnswersItsListenerThenTakesTheFrameItOpened) {
  RecListener caller(&trace, "C");
  window_->ShowMessage(&caller, "a\nbc", true, 10);
  ASSERT_TRUE(window_->IsOpen()) << "a box over no page opens the frame";
  OPTIONS_MESSAGE_BOX* box = window_->GetMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetFrame(), (RECT{320 - 36, 240 - 47, 72, 95}));
  // The buttons inside the black (15 to 80 of the 95 units), 8 units above the border and below the
  // text's two 12-unit lines from 22: 95 - 15 - 8 - 17.
  EXPECT_EQ(box->GetOk()->GetFrame(), (RECT{36 - 4 - 62, 55, 62, 17}));
  EXPECT_EQ(box->GetCancel()->GetFrame(), (RECT{40, 55, 62, 17}));
  EXPECT_EQ(GuiGetFocusWidget(), box->GetOk());

  window_->ShowMessage(&caller, "", false, 0);
  box = window_->GetMessageBox();
  EXPECT_EQ(box->GetFrame().width, 60);
  EXPECT_EQ(box->GetFrame().height, 83);
  EXPECT_EQ(box->GetCancel(), nullptr);
  EXPECT_EQ(box->GetOk()->GetFrame().x, 30 - 31);
  GuiDeletePending();

  window_->ShowMessage(&caller, "Connection To Manager Failed.", true, 10);
  box = window_->GetMessageBox();
  trace.Take();
  // Tab walks to CANCEL, Shift-Tab back to OK.
  Key(9);
  EXPECT_EQ(GuiGetFocusWidget(), box->GetCancel());
  Key(9);
  EXPECT_EQ(GuiGetFocusWidget(), box->GetOk()) << "the walk wraps";
  Key(9, kGuiShift);
  EXPECT_EQ(GuiGetFocusWidget(), box->GetCancel());
  // Return presses CANCEL; it fires on the second tick.
  Key(13);
  EXPECT_TRUE(box->GetCancel()->IsSelected());
  Tick();
  EXPECT_NE(window_->GetMessageBox(), nullptr) << "still pressed after one tick";
  Tick();
  GuiDeletePending();
  EXPECT_EQ(window_->GetMessageBox(), nullptr);
  ASSERT_FALSE(trace.events.empty());
  EXPECT_EQ(trace.events.back().code, kEventErrC);
  EXPECT_EQ(trace.events.back().value, 10);
  EXPECT_FALSE(window_->IsOpen()) << "the box opened the frame; answering it closes it again";
  EXPECT_EQ(GetGlobalKeyHook(), nullptr);
}

TEST_F(OptionsTest, TheSimulationsMessagesReachTheBoxThroughItsHook) {
  KV_InstallOptionsMessageHooks();
  SimulationHooks().options->ShowMessage(false, "Connection To Manager Failed.", 0, 0);
  ASSERT_NE(window_->GetMessageBox(), nullptr);
  EXPECT_EQ(window_->GetMessageBox()->GetText(), "Connection To Manager Failed.");
  EXPECT_EQ(window_->GetMessageBox()->GetCancel(), nullptr);
  EXPECT_EQ(window_->GetMessageBox()->GetAnswerValue(), 0);
}

TEST_F(OptionsTest, PagesAreCachedTheLogOutPageIsNewEachTimeAndUnknownIdsAreOnlyLogged) {
  window_->Enter(true);
  EXPECT_EQ(window_->GetOptionId(), kOptionMain);
  OPTIONS_PAGE* main_page = window_->GetCurrentPage();
  window_->SwitchPage(kOptionLogout);
  OPTIONS_PAGE* first_logout = window_->GetCurrentPage();
  EXPECT_EQ(GuiGetFocusWidget(), dynamic_cast<OPTIONS_LOGOUT_PAGE*>(first_logout)->GetLogoutButton());
  window_->SwitchPage(kOptionMain);
  EXPECT_EQ(window_->GetCurrentPage(), main_page);
  EXPECT_FALSE(first_logout->IsVisible()) << "kept hidden under the frame";
  window_->SwitchPage(kOptionLogout);
  EXPECT_NE(window_->GetCurrentPage(), first_logout);
  test_support::LogCapture log;
  window_->SwitchPage(7);
  EXPECT_TRUE(log.Contains("Unknown OptionId 7!!"));
  EXPECT_EQ(window_->GetOptionId(), kOptionLogout);
  // Escape on the log-out page goes back to the main page; on the main page it closes the window.
  Key(kGuiKeyEscape);
  EXPECT_EQ(window_->GetCurrentPage(), main_page);
  Key(kGuiKeyEscape);
  GuiDeletePending();
  EXPECT_FALSE(window_->IsOpen());
}

TEST_F(OptionsTest, TheLogOutPageTellsWhatLoggingOutMeansByLandDeed) {
  auto* player = new KV_PLAYER;
  local_player = player;
  player->_in_region.number = 4242;
  player->_home_region.number = 0xfffffffe;
  player->_land_deed = 1;
  EXPECT_EQ(OPTIONS_LOGOUT_PAGE::Lines().size(), 2u);
  EXPECT_EQ(OPTIONS_LOGOUT_PAGE::Lines()[0].text, "This will log you out of Korvan.");
  player->_land_deed = 0;
  auto lines = OPTIONS_LOGOUT_PAGE::Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "You are in region #4242.");
  EXPECT_EQ(lines[1].text, "Your home region #-2 will be locked.") << "the 32-bit number, signed";
  EXPECT_EQ(lines[2].text, "Your newbie defenses are inactive.");
  EXPECT_EQ(lines[2].offset, 10);
  player->_newbie = 1;
  EXPECT_EQ(OPTIONS_LOGOUT_PAGE::Lines()[2].text, "Your newbie defenses are active.");
}

TEST_F(OptionsTest, TheAudioFileMatchesItsTextByteForByteAndATclshReadsEveryValueBack) {
  const std::string text = AUDIO_OPTIONS::SettingsText(35, 0, 100, 1, 16);
  EXPECT_EQ(text,
            "#### These are the User's Audio Settings ####\n"
            "kv_add_property_set audio_user_settings { \n"
            "\t{ sound_volume\t35 }\n\t{ music_volume\t0 }\n\t{ voice_volume\t100 }\n"
            "\t{ jukebox_on\t1 }\n\t{ max_channels\t16 }\n}\n");
  ASSERT_TRUE(platform::replace_file("..\\audiouser.tcl", text, 0644));
  EXPECT_EQ(ReadBack("audiouser.tcl"),
            "audio_user_settings sound_volume=35\naudio_user_settings music_volume=0\n"
            "audio_user_settings voice_volume=100\naudio_user_settings jukebox_on=1\n"
            "audio_user_settings max_channels=16\n");
  EXPECT_EQ(std::filesystem::status(folder_.Path("audiouser.tcl")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0644));
}

TEST_F(OptionsTest, TheVideoFileWritesWidth720As640By480AndATclshReadsItBack) {
  VIDEO_DETAIL_SETTINGS custom{true, false, true, false, true, 31, 50, 75};
  VIDEO_USER_SETTINGS user{401, true, false, true, false, false, 1000, 720, 2};
  VIDEO_OPTIONS::SaveUserSettings(custom, user);
  EXPECT_EQ(ReadFile("videouser.tcl"),
            "#### These are the User's Video Settings ####\n"
            "kv_add_property_set video_custom_set { \n"
            "\t{ shadows\t\ttrue }\n\t{ dynamic_lights\tfalse }\n\t{ model_detail\t\ttrue }\n"
            "\t{ effects_detail\t39 }\n\t{ brightness\t\t50 }\n\t{ viewable_distance\t75 }\n"
            "\t{ use_table_fog\tfalse }\n\t{ use_alpha\ttrue } \n}\n\n"
            "kv_add_property_set video_user_settings { \n"
            "\t{ level\t\tmed }\n\t{ hardware_on\ttrue }\n\t{ start_in_main_device\t\tfalse }\n"
            "\t{ use_vertex_fog\t\ttrue }\n\t{ use_triple_buffering\t\tfalse }\n"
            "\t{ render_to_video_memory\t\tfalse }\n\t{ display_device\t1000 }\n"
            "\t{ full_screen_width\t 640 }\n\t{ full_screen_height\t 480 }\n"
            "\t{ start_in_windowed_mode \t false }\n\t{ mipmap_levels 8 }\n\t{ texture_detail\t2 }\n}\n");
  const std::string back = ReadBack("videouser.tcl");
  for (const char* line : {"video_custom_set effects_detail=39", "video_user_settings level=med",
                           "video_user_settings full_screen_width=640", "video_user_settings full_screen_height=480",
                           "video_user_settings mipmap_levels=8", "video_custom_set use_alpha=true"})
    EXPECT_NE(back.find(line), std::string::npos) << line << "\n" << back;
}

TEST_F(OptionsTest, OnLowUntickingShadowsCarriesTheLowPresetIntoCustomAndLeavesLowAlone) {
  Set("video_user_settings", {{"level", "low"}, {"full_screen_width", "800"}, {"texture_detail", "60"}});
  Set("video_low_set", {{"shadows", "true"}, {"dynamic_lights", "true"}, {"brightness", "40"}});
  window_->Enter(true);
  window_->SwitchPage(kOptionVideo);
  auto* video = dynamic_cast<VIDEO_OPTIONS*>(window_->GetCurrentPage());
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->GetLevel(), 400);
  EXPECT_EQ(video->GetResolution(), 30);
  EXPECT_TRUE(video->GetButton(400)->IsSelected());
  EXPECT_TRUE(video->GetButton(20)->IsSelected());
  Press(video, video->GetButton(20));
  EXPECT_EQ(video->GetLevel(), 403);
  EXPECT_TRUE(video->GetButton(403)->IsSelected());
  EXPECT_FALSE(video->GetButton(400)->IsSelected());
  EXPECT_FALSE(video->GetCurrent()->shadows);
  EXPECT_TRUE(video->GetCurrent()->dynamic_lights) << "the rest of low came along";
  EXPECT_EQ(video->GetCurrent()->brightness, 40);
  EXPECT_TRUE(video->GetPreset(400).shadows) << "low itself stays";
  EXPECT_EQ(video->GetSlider(19)->GetPosition(), 60);
}

// Every check box of the pages ticks on one click of the pointer and unticks on the next: the
// press itself clears the button's selected flag before the page hears of it, so the page goes by
// its own settings. Fogging and Translucency take part while the software renderer is chosen.
TEST_F(OptionsTest, EveryCheckBoxTicksAndUnticksUnderThePointer) {
  Set("video_user_settings", {{"level", "med"}, {"display_device", "1002"}, {"hardware_on", "false"}});
  // Every box the test counts on is named: the settings are process-wide, and another test may have
  // left the medium set with fog or translucency on.
  Set("video_med_set",
      {{"shadows", "true"}, {"dynamic_lights", "false"}, {"use_table_fog", "false"}, {"use_alpha", "false"}});
  CreateKeyMap("default");
  player_tuning.mouse_y_sign = 1;
  window_->Enter(true);
  window_->SwitchPage(kOptionVideo);
  auto* video = dynamic_cast<VIDEO_OPTIONS*>(window_->GetCurrentPage());
  ASSERT_NE(video, nullptr);
  const struct {
    int command;
    const char* name;
  } boxes[] = {{20, "Shadows"}, {21, "Dynamic Lights"}, {23, "Fogging"}, {24, "Translucency"}, {26, "Direct3D"}};
  for (const auto& b : boxes) {
    OPTION_CHECK_BUTTON* box = video->GetButton(b.command);
    ASSERT_NE(box, nullptr) << b.name;
    ASSERT_TRUE(box->IsEnabled()) << b.name;
    const bool shown = box->IsSelected();
    for (int click = 1; click <= 4; ++click) {
      ASSERT_NO_FATAL_FAILURE(ClickBox(video, box));
      EXPECT_EQ(box->IsSelected(), click % 2 == 1 ? !shown : shown) << b.name << ", click " << click;
    }
  }
  EXPECT_TRUE(video->GetCurrent()->shadows);
  EXPECT_FALSE(video->GetCurrent()->table_fog);
  EXPECT_EQ(video->GetUser().display_device, 1002);

  window_->SwitchPage(kOptionControls);
  auto* controls = dynamic_cast<CONTROLS_OPTIONS*>(window_->GetCurrentPage());
  ASSERT_NE(controls, nullptr);
  for (int click = 1; click <= 4; ++click) {
    ASSERT_NO_FATAL_FAILURE(ClickBox(controls, controls->GetInverseMouse()));
    EXPECT_EQ(controls->GetInverseMouse()->IsSelected(), click % 2 == 1) << "Inverse Mouse, click " << click;
    EXPECT_EQ(player_tuning.mouse_y_sign, click % 2 == 1 ? -1 : 1) << click;
  }
  window_->Exit();
  GuiDeletePending();
  player_tuning.mouse_y_sign = -1;
  DeleteKeyMap("default");
  DeleteKeyMap("custom");
}

// The Direct3D box (command 26) chooses the renderer of the next start: ticked, the Direct3D back
// end on the main device (display_device 1000, hardware on), which decides fog and translucency
// itself; unticked, the software renderer (1002), whose Fogging and Translucency come back.
TEST_F(OptionsTest, TheDirect3DBoxChoosesTheRendererOfTheNextStart) {
  Set("video_user_settings", {{"level", "med"}, {"display_device", "1002"}, {"hardware_on", "false"}});
  window_->Enter(true);
  window_->SwitchPage(kOptionVideo);
  auto* video = dynamic_cast<VIDEO_OPTIONS*>(window_->GetCurrentPage());
  ASSERT_NE(video, nullptr);
  OPTION_CHECK_BUTTON* box = video->GetButton(26);
  ASSERT_NE(box, nullptr);
  const struct {
    bool direct3d;
    const char* lines[3];
  } cases[] = {
      {true, {"\t{ hardware_on\ttrue }\n", "\t{ start_in_main_device\t\ttrue }\n", "\t{ display_device\t1000 }\n"}},
      {false, {"\t{ hardware_on\tfalse }\n", "\t{ start_in_main_device\t\tfalse }\n", "\t{ display_device\t1002 }\n"}},
  };
  EXPECT_FALSE(box->IsSelected());
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(ClickBox(video, box));
    EXPECT_EQ(box->IsSelected(), c.direct3d);
    EXPECT_EQ(video->GetButton(23)->IsEnabled(), !c.direct3d) << "Fogging";
    EXPECT_EQ(video->GetButton(24)->IsEnabled(), !c.direct3d) << "Translucency";
    video->SaveSettings();
    const std::string file = ReadFile("videouser.tcl");
    for (const char* line : c.lines) EXPECT_NE(file.find(line), std::string::npos) << line << file;
  }
}

// The box shows the renderer that draws, which the start notes in hardware_on: the second device
// (1001, the driver dialog's second entry) is the software renderer without a second video device
// (hardware off: unticked, Fogging and Translucency take part) and Direct3D with one (ticked).
TEST_F(OptionsTest, TheDirect3DBoxShowsTheRendererThatDraws) {
  for (const bool direct3d : {false, true}) {
    SCOPED_TRACE(direct3d ? "a second video device" : "one video device");
    Set("video_user_settings",
        {{"level", "med"}, {"display_device", "1001"}, {"hardware_on", direct3d ? "true" : "false"}});
    window_->Enter(true);
    window_->SwitchPage(kOptionVideo);
    auto* video = dynamic_cast<VIDEO_OPTIONS*>(window_->GetCurrentPage());
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->GetButton(26)->IsSelected(), direct3d);
    EXPECT_EQ(video->GetButton(23)->IsEnabled(), !direct3d) << "Fogging";
    video->SaveSettings();
    EXPECT_NE(ReadFile("videouser.tcl").find("\t{ display_device\t1001 }\n"), std::string::npos)
        << "the device is kept as it was";
    window_->Exit();
  }
}

// Started on Direct3D (Fogging and Translucency disabled, as Direct3D decides them), restore
// defaults chooses the game's software renderer: the two boxes come back and tick again, and the
// preset's fog shows. Cancel goes back to the user's Direct3D, which takes them away again. The
// page writes nothing before accept.
TEST_F(OptionsTest, RestoreDefaultsOffDirect3DGivesFoggingAndTranslucencyBackAndCancelTakesThemAway) {
  Set("video_Korvan_settings", {{"level", "med"}, {"display_device", "1002"}, {"hardware_on", "false"}});
  Set("video_user_settings", {{"level", "med"}, {"display_device", "1000"}, {"hardware_on", "true"}});
  Set("video_med_set", {{"use_table_fog", "true"}, {"use_alpha", "false"}});
  window_->Enter(true);
  window_->SwitchPage(kOptionVideo);
  auto* video = dynamic_cast<VIDEO_OPTIONS*>(window_->GetCurrentPage());
  ASSERT_NE(video, nullptr);
  OPTION_CHECK_BUTTON* fog = video->GetButton(23);
  OPTION_CHECK_BUTTON* alpha = video->GetButton(24);
  EXPECT_TRUE(video->GetButton(26)->IsSelected());
  EXPECT_FALSE(fog->IsEnabled());
  EXPECT_FALSE(alpha->IsEnabled());

  Press(video, PageButton(video, 9));
  EXPECT_FALSE(video->GetButton(26)->IsSelected()) << "the game's software renderer";
  ASSERT_TRUE(fog->IsEnabled());
  ASSERT_TRUE(alpha->IsEnabled());
  EXPECT_TRUE(fog->IsSelected()) << "the medium preset's fog";
  ASSERT_NO_FATAL_FAILURE(ClickBox(video, alpha));
  EXPECT_TRUE(alpha->IsSelected());
  EXPECT_TRUE(video->GetCurrent()->alpha);
  EXPECT_FALSE(std::filesystem::exists(folder_.Path("videouser.tcl"))) << "nothing written before accept";

  Press(video, PageButton(video, 8));
  EXPECT_EQ(window_->GetOptionId(), kOptionMain);
  EXPECT_TRUE(video->GetButton(26)->IsSelected()) << "the user's Direct3D";
  EXPECT_FALSE(fog->IsEnabled());
  EXPECT_FALSE(alpha->IsEnabled());
  EXPECT_FALSE(std::filesystem::exists(folder_.Path("videouser.tcl")));
}

TEST_F(OptionsTest, AcceptSavesEveryVisitedPageAndCancelRestoresOnlyTheCurrentOne) {
  Set("audio_user_settings", {{"sound_volume", "70"}});
  Set("video_user_settings", {{"level", "high"}, {"full_screen_width", "640"}});
  window_->Enter(true);
  window_->SwitchPage(kOptionAudio);
  auto* audio = dynamic_cast<AUDIO_OPTIONS*>(window_->GetCurrentPage());
  ASSERT_NE(audio, nullptr);
  Press(audio, audio->GetSlider(12), 35);
  Press(audio, audio->GetSlider(13), 250);
  EXPECT_EQ(audio->GetSoundVolume(), 35);
  EXPECT_EQ(audio->GetMusicVolume(), 100) << "clamped to 0..100";
  window_->SwitchPage(kOptionVideo);
  auto* video = dynamic_cast<VIDEO_OPTIONS*>(window_->GetCurrentPage());
  Press(video, video->GetButton(401));
  EXPECT_EQ(video->GetLevel(), 401);
  // Cancel on the video page restores video only; the audio change stays live.
  ASSERT_NE(PageButton(video, 8), nullptr);
  Press(video, PageButton(video, 8));
  EXPECT_EQ(video->GetLevel(), 402);
  EXPECT_EQ(window_->GetOptionId(), kOptionMain);
  EXPECT_EQ(audio->GetSoundVolume(), 35);
  EXPECT_FALSE(std::filesystem::exists(folder_.Path("audiouser.tcl")));
  // A partly given user set never zeroes what it does not name.
  audio->LoadUserSettings();
  EXPECT_EQ(audio->GetSoundVolume(), 70);
  EXPECT_EQ(audio->GetMusicVolume(), 100);
  // Accept on the audio page writes the audio and the video files.
  window_->SwitchPage(kOptionAudio);
  ASSERT_NE(PageButton(audio, 7), nullptr);
  Press(audio, PageButton(audio, 7));
  EXPECT_NE(ReadFile("audiouser.tcl").find("\t{ sound_volume\t70 }\n\t{ music_volume\t100 }"), std::string::npos);
  EXPECT_NE(ReadFile("videouser.tcl").find("\t{ level\t\thigh }"), std::string::npos);
}

// The audio and the video settings files with a folder each in its place (which stops root from
// reading as well): the pages built tell the player of each once, and OK on them leaves both as
// they are. Gone (a first run), the pages built again write them at OK.
std::vector<std::string> notices;
TEST_F(OptionsTest, SettingsFilesThatCannotBeReadAreToldOnceAndLeftAsTheyAreAtAccept) {
  notices.clear();
  const PLAYER_NOTICE_HOOK previous = SetPlayerNoticeHook([](const std::string& text) { notices.push_back(text); });
  for (const char* file : {"audiouser.tcl", "videouser.tcl"}) {
    std::filesystem::create_directory(folder_.Path(file));
    std::ofstream(folder_.Path(file) / "kept") << "the player's";
  }
  window_->Enter(true);
  window_->SwitchPage(kOptionAudio);
  window_->SwitchPage(kOptionVideo);
  EXPECT_EQ(notices, (std::vector<std::string>{
                         "../audiouser.tcl cannot be read (Is a directory):\nit is left as it is, and what changes in "
                         "it in this run is not kept.",
                         "../videouser.tcl cannot be read (Is a directory):\nit is left as it is, and what changes in "
                         "it in this run is not kept."}));
  ASSERT_NE(PageButton(Page(kOptionVideo), 7), nullptr);
  Press(Page(kOptionVideo), PageButton(Page(kOptionVideo), 7));
  EXPECT_EQ(window_->GetOptionId(), kOptionMain);
  for (const char* file : {"audiouser.tcl", "videouser.tcl"}) {
    EXPECT_TRUE(std::filesystem::is_directory(folder_.Path(file))) << file;
    EXPECT_EQ(ReadFile((std::string(file) + "/kept").c_str()), "the player's") << file;
    std::filesystem::remove_all(folder_.Path(file));
  }
  EXPECT_EQ(notices.size(), 2u) << "the saves left out are not told again";

  window_->Exit();
  window_->Enter(true);
  window_->SwitchPage(kOptionVideo);
  window_->SwitchPage(kOptionAudio);
  Press(Page(kOptionAudio), PageButton(Page(kOptionAudio), 7));
  EXPECT_NE(ReadFile("audiouser.tcl").find("audio_user_settings"), std::string::npos);
  EXPECT_NE(ReadFile("videouser.tcl").find("video_user_settings"), std::string::npos);
  EXPECT_EQ(notices.size(), 2u);
  SetPlayerNoticeHook(previous);
}

// Without a sound output the sound manager keeps what the settings say: the audio page opens on
// the player's values (the jukebox setting among them), OK writes them back unchanged, and the
// channels RESET gave are the ones a page built anew shows.
TEST_F(OptionsTest, WithoutASoundOutputTheAudioPageShowsAndKeepsTheSavedSettings) {
  Set("audio_user_settings",
      {{"sound_volume", "55"}, {"music_volume", "40"}, {"voice_volume", "65"}, {"jukebox_on", "1"}, {"max_channels", "24"}});
  Set("audio_Korvan_settings",
      {{"sound_volume", "70"}, {"music_volume", "80"}, {"voice_volume", "100"}, {"jukebox_on", "0"}, {"max_channels", "16"}});
  setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  const bool started = CreateGlobalSoundManager();
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_FALSE(started);
  ASSERT_NE(GlobalSoundManager, nullptr);

  window_->Enter(true);
  window_->SwitchPage(kOptionAudio);
  auto* audio = dynamic_cast<AUDIO_OPTIONS*>(window_->GetCurrentPage());
  ASSERT_NE(audio, nullptr);
  const struct {
    int command, value;
  } shown[] = {{12, 55}, {13, 40}, {14, 65}, {15, 24}};
  for (const auto& s : shown) EXPECT_EQ(audio->GetSlider(s.command)->GetPosition(), s.value) << s.command;
  Press(audio, PageButton(audio, 7));
  EXPECT_EQ(ReadFile("audiouser.tcl"), AUDIO_OPTIONS::SettingsText(55, 40, 65, 1, 24));

  // RESET keeps the game's values, the jukebox setting as the page was built with it.
  window_->SwitchPage(kOptionAudio);
  ASSERT_EQ(window_->GetCurrentPage(), audio);
  Press(audio, PageButton(audio, 9));
  EXPECT_EQ(ReadFile("audiouser.tcl"), AUDIO_OPTIONS::SettingsText(70, 80, 100, 1, 16));
  window_->Exit();
  window_->Enter(true);
  window_->SwitchPage(kOptionAudio);
  audio = dynamic_cast<AUDIO_OPTIONS*>(window_->GetCurrentPage());
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->GetChannelLimit(), 16);
  EXPECT_EQ(audio->GetSlider(15)->GetPosition(), 16);
  EXPECT_EQ(audio->GetSlider(13)->GetPosition(), 80);
  window_->Exit();
  CSoundManager::ShutdownSoundSystem();
}

TEST_F(OptionsTest, TheControlsPageEditsACopyOfCustomAndItsSensitivitySliderDoesNotDrift) {
  CreateKeyMap("default")->Bind(0x41, "Jump", nullptr);
  DeleteKeyMap("custom");
  player_tuning.mouse_sensitivity = 30.0f;
  player_tuning.mouse_y_sign = -1;
  window_->Enter(true);
  window_->SwitchPage(kOptionControls);
  auto* controls = dynamic_cast<CONTROLS_OPTIONS*>(window_->GetCurrentPage());
  ASSERT_NE(controls, nullptr);
  ASSERT_NE(FindKeyMap("custom"), nullptr) << "made from default";
  EXPECT_EQ(FindKeyMap("custom")->FindCodeForAction("Jump"), 0x41);
  ASSERT_NE(FindKeyMap("temporary"), nullptr);
  EXPECT_EQ(controls->GetRowCount(), static_cast<int>(KEY_BINDINGS::CommandOrder().size()));
  EXPECT_EQ(controls->GetListBar()->GetMaximum(), 15 * controls->GetRowCount() + 15);
  EXPECT_EQ(controls->GetListBar()->GetPage(), std::min(181, 15 * controls->GetRowCount() + 15))
      << "the toolkit keeps the page within the range: an empty list has the one position 0";
  EXPECT_EQ(controls->GetListBar()->GetPosition(), 0);
  EXPECT_EQ(controls->GetSensitivitySlider()->GetPosition(), 30) << "the level itself, so accepting keeps it";
  Press(controls, controls->GetSensitivitySlider(), 22);
  EXPECT_EQ(player_tuning.mouse_sensitivity, 22.0f);
  EXPECT_TRUE(controls->GetInverseMouse()->IsSelected()) << "sign -1";
  Press(controls, controls->GetInverseMouse());
  EXPECT_EQ(player_tuning.mouse_y_sign, 1);
  EXPECT_FALSE(controls->GetInverseMouse()->IsSelected());
  window_->Exit();
  GuiDeletePending();
  EXPECT_EQ(FindKeyMap("temporary"), nullptr) << "the copy goes with the page";
  player_tuning.mouse_sensitivity = 14.0f;
  player_tuning.mouse_y_sign = -1;
  DeleteKeyMap("default");
  DeleteKeyMap("custom");
}

int64_t fake_now = 0;
int64_t FakeClock() { return fake_now; }

TEST_F(OptionsTest, InAnotherPlayersCampTheQuitWaitsTenSecondsAndTheWaitRestartsAfterThirty) {
  OPTIONS_WINDOW::SetClock(&FakeClock);
  KV_REGION* camp = sim_test::EnterRegion(KV_OBJECT_ID(OBJECT_TYPE_REGION, 5000));
  ASSERT_NE(camp, nullptr);
  local_player = sim_test::Make(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 77));
  camp->owner_id = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 78);
  const std::string prefix = "PrintGameMessage 1 External camp exit delay: try again in ";
  // The attempts: when, and the message printed (none: the quit proceeds).
  const struct {
    int64_t at_us;
    const char* seconds;
  } attempts[] = {
      {1000000000, "10"},  // the first attempt sets the stamp
      {1000000000 + 2500000, "8"},
      {1000000000 + 9999999, "1"},
      {1000000000 + 10000000, nullptr},  // between 10 and 30 seconds: quits
      {1000000000 + 30000000, nullptr},
      {1000000000 + 30000001, "10"},  // past 30 seconds the wait starts again
      {1000000000 + 35000001, "5"},
  };
  for (const auto& a : attempts) {
    fake_now = a.at_us;
    hooks_->calls.clear();
    window_->QuitGame();
    if (a.seconds)
      EXPECT_EQ(hooks_->calls, (std::vector<std::string>{prefix + a.seconds + " seconds\n"})) << a.at_us;
    else
      EXPECT_TRUE(hooks_->calls.empty()) << a.at_us;
  }
  // In the player's own camp, in a region numbered 999,999 or above, in a tagged region or an
  // unresolved one, the quit is immediate.
  OPTIONS_WINDOW::ExitStamp() = 0;
  const auto quits_at_once = [&] {
    hooks_->calls.clear();
    window_->QuitGame();
    return hooks_->calls.empty();
  };
  camp->owner_id = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 77);
  EXPECT_TRUE(quits_at_once()) << "own camp";
  // The numbers of the window's close: below 999,999 the quit waits, from there on it does not.
  for (const uint32_t number : {999998u, 999999u, 1000000u}) {
    OPTIONS_WINDOW::ExitStamp() = 0;
    sim_test::EnterRegion(KV_OBJECT_ID(OBJECT_TYPE_REGION, number))->owner_id = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 78);
    EXPECT_EQ(quits_at_once(), number >= 999999) << number;
  }
  OPTIONS_WINDOW::ExitStamp() = 0;
  sim_test::EnterRegion(KV_OBJECT_ID(OBJECT_TYPE_REGION, 6000, 1))->owner_id = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 78);
  EXPECT_TRUE(quits_at_once()) << "tagged";
  sim_test::EnterRegion(KV_OBJECT_ID(OBJECT_TYPE_REGION, 6001), false)->owner_id =
      KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 78);
  EXPECT_TRUE(quits_at_once()) << "unresolved";
  sim_test::EnterRegion(KV_OBJECT_ID(OBJECT_TYPE_REGION, 6002))->owner_id = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 78);
  EXPECT_FALSE(quits_at_once()) << "another player's camp again";
}

}  // namespace

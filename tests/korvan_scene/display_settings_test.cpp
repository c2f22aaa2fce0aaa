#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "korvan_scene/display.h"
#include "support/log_capture.h"
#include "script_sets.h"

namespace {

// The display property sets have fixed names and sets are never deleted, so the reading is
// followed in one test from no sets at all to redefined values.
using DisplaySettingsTest = ScriptSetsTest;

TEST_F(DisplaySettingsTest, SettingsComeFromTheDisplayPropertySets) {
  // Nothing defined: the defaults, with the short day of a missing display_defaults.
  {
    test_support::LogCapture log;
    DISPLAY::ReadDisplaySettings();
    const DISPLAY_SETTINGS& s = DISPLAY::GetSettings();
    EXPECT_FLOAT_EQ(s.day_cycle_hours, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(s.ambient_color[2], 0.40625f);
    EXPECT_EQ(s.full_screen_width, 640);
    EXPECT_EQ(s.asset_logfile, "assetlog.txt");
    EXPECT_EQ(log.Count(), 0u);
  }

  Define("display_defaults",
         "{ambient_color {0.1 0.2 0.3}} {sunlight_vector {0 3 4}} {med_lod_min false} {fx_detail_level 55.9} "
         "{far_clipping 9000} {allow_2d_mode 1}");
  Define("video_Korvan_settings", "{level HIGH} {hardware_on True} {full_screen_width 1280} "
                                  "{full_screen_height 1024} {texture_detail 49} {use_vertex_fog yes} {mipmap_levels 2}");
  Define("video_high_set", "{shadows true} {dynamic_lights TRUE} {model_detail no} {effects_detail 70} "
                           "{brightness 100} {viewable_distance 100}");
  Define("asset_logging", "{asset_logfile used.txt} {log_meshes true}");
  DISPLAY::ReadDisplaySettings();
  const DISPLAY_SETTINGS& s = DISPLAY::GetSettings();
  EXPECT_FLOAT_EQ(s.ambient_color[0], 0.1f);
  EXPECT_FLOAT_EQ(s.ambient_color[2], 0.3f);
  EXPECT_FLOAT_EQ(s.sunlight_color[0], 0.98828125f);  // absent: kept
  EXPECT_FLOAT_EQ(s.sunlight_vector[1], 0.6f);        // normalised
  EXPECT_FLOAT_EQ(s.sunlight_vector[2], 0.8f);
  EXPECT_TRUE(s.med_lod_min);  // presence alone decides
  EXPECT_TRUE(s.allow_2d_mode);
  EXPECT_EQ(s.fx_detail_level, 55);
  EXPECT_FLOAT_EQ(s.day_cycle_hours, 3.3333333f);
  EXPECT_TRUE(s.hardware);
  EXPECT_EQ(s.full_screen_width, 640);
  EXPECT_EQ(s.full_screen_height, 480);
  EXPECT_EQ(s.texture_detail, 2);
  EXPECT_EQ(s.FogMode(), 2);  // any text but "true" selects table fog
  EXPECT_EQ(s.mipmap_levels, 2);
  EXPECT_TRUE(s.force_texture_management);  // absent means on
  EXPECT_TRUE(s.start_in_main_device);
  EXPECT_EQ(s.asset_logfile, "used.txt");
  EXPECT_TRUE(s.log_meshes);
  EXPECT_FALSE(s.log_textures);
  // The high set is in force: the video set overrides the far clipping of display_defaults.
  const DISPLAY_VIDEO_SET& v = DISPLAY::GetVideoSet();
  EXPECT_TRUE(v.shadows);
  EXPECT_TRUE(v.dynamic_lights);
  EXPECT_FALSE(v.model_detail);
  EXPECT_EQ(v.effects_detail, 70);
  EXPECT_EQ(DISPLAY::GetEffectsDetailLevel(), 70);
  EXPECT_FLOAT_EQ(DISPLAY::GetGamma(), 4.0f);
  EXPECT_FLOAT_EQ(DISPLAY::GetFarDistance(), 42050.0f);
  EXPECT_FLOAT_EQ(s.far_clipping, 42050.0f);
  EXPECT_TRUE(DISPLAY::LightsEnabled());

  // Screen sizes, texture detail and fog, one redefinition at a time.
  struct Case {
    const char* pairs;
    int32_t width, height, texture_detail, fog_mode, bpp;
  } cases[] = {
      {"{full_screen_width 800} {full_screen_height 480} {texture_detail 50} {use_vertex_fog TRUE} "
       "{full_screen_bpp 15}", 640, 480, 1, 1, 16},
      {"{full_screen_width 1024} {full_screen_height 768} {texture_detail 0} {use_vertex_fog True} "
       "{full_screen_bpp 32}", 1024, 768, 2, 1, 32},
      {"{full_screen_width 320} {full_screen_height 240} {texture_detail 100} {use_vertex_fog 1} "
       "{full_screen_bpp 8}", 320, 240, 1, 2, 8},
  };
  for (const Case& c : cases) {
    Define("video_Korvan_settings", c.pairs);
    DISPLAY::ReadDisplaySettings();
    EXPECT_EQ(s.full_screen_width, c.width) << c.pairs;
    EXPECT_EQ(s.full_screen_height, c.height) << c.pairs;
    EXPECT_EQ(s.texture_detail, c.texture_detail) << c.pairs;
    EXPECT_EQ(s.FogMode(), c.fog_mode) << c.pairs;
    EXPECT_EQ(s.full_screen_bpp, c.bpp) << c.pairs;
  }

  // The user's own settings come before the game's; an unknown level keeps the set in force.
  Define("video_user_settings", "{level ultra}");
  {
    test_support::LogCapture log;
    DISPLAY::ReadDisplaySettings();
    EXPECT_TRUE(log.Contains("Unrecognized video setting"));
    EXPECT_EQ(DISPLAY::GetVideoSet().effects_detail, 70);
  }
  // A level whose set is missing is logged and keeps the set in force too.
  Define("video_user_settings", "{level low}");
  {
    test_support::LogCapture log;
    DISPLAY::ReadDisplaySettings();
    EXPECT_TRUE(log.Contains("Couldn't find video_low_set property set"));
    EXPECT_EQ(DISPLAY::GetVideoSet().effects_detail, 70);
  }
  Define("video_low_set", "{effects_detail 10} {brightness 0}");
  DISPLAY::ReadDisplaySettings();
  EXPECT_EQ(DISPLAY::GetVideoSet().effects_detail, 10);
  EXPECT_FALSE(DISPLAY::GetVideoSet().shadows);
  EXPECT_FLOAT_EQ(DISPLAY::GetGamma(), 0.25f);
  EXPECT_FLOAT_EQ(DISPLAY::GetFarDistance(), 15000.0f);
}

// The player's set that names no level (a display_device written alone, or a level that is none
// of the four) draws at the game's level, and takes the game's value of every setting it lacks:
// the record as it stood before (all zero at the display's first start: brightness 0, a session all
// but black) is not kept. Only when neither set names a level is the record kept, and logged.
TEST_F(DisplaySettingsTest, APlayersSetWithoutALevelDrawsAtTheGamesLevel) {
  Define("video_low_set", "{effects_detail 10} {brightness 20} {viewable_distance 0}");
  Define("video_med_set", "{shadows true} {effects_detail 50} {brightness 50} {viewable_distance 50}");
  Define("video_Korvan_settings", "{display_device 1002} {full_screen_width 800} {full_screen_height 600}");
  Define("video_user_settings", "{display_device 1001}");
  struct Case {
    const char* game;  // pairs added to the game's set first, if any
    const char* user;  // pairs added to the player's set
    bool logged;
    int32_t brightness;
    float gamma;
  };
  const Case cases[] = {
      // Neither names a level: the record as it stood, logged.
      {nullptr, nullptr, true, 0, 0.25f},
      // The game's level, without a word.
      {"{level med}", nullptr, false, 50, 1.0f},
      // A level that is none of the four is logged, and the game's is drawn.
      {nullptr, "{level ultra}", true, 50, 1.0f},
      // The player's own level.
      {nullptr, "{level LOW}", false, 20, std::pow(4.0f, -0.6f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.game ? c.game : "") + (c.user ? c.user : ""));
    if (c.game) Define("video_Korvan_settings", c.game);
    if (c.user) Define("video_user_settings", c.user);
    DISPLAY::ApplyVideoSet(DISPLAY_VIDEO_SET{}, true);  // the record of a display not yet started
    test_support::LogCapture log;
    DISPLAY::ReadDisplaySettings();
    EXPECT_EQ(log.Contains("Unrecognized video setting"), c.logged);
    EXPECT_EQ(DISPLAY::GetVideoSet().brightness, c.brightness);
    EXPECT_FLOAT_EQ(DISPLAY::GetGamma(), c.gamma);
    // The settings the player's set lacks are the game's.
    EXPECT_EQ(DISPLAY::GetSettings().full_screen_width, 800);
    EXPECT_EQ(DISPLAY::GetSettings().full_screen_height, 600);
  }
}

TEST(DisplayVideoSet, OnlyWhatChangedIsApplied) {
  DISPLAY_VIDEO_SET base;
  base.brightness = 50;
  base.viewable_distance = 0;
  base.effects_detail = 40;
  DISPLAY::ApplyVideoSet(base, true);
  ASSERT_FLOAT_EQ(DISPLAY::GetGamma(), 1.0f);
  ASSERT_FLOAT_EQ(DISPLAY::GetFarDistance(), 15000.0f);
  ASSERT_FALSE(DISPLAY::LightsEnabled());

  DISPLAY_VIDEO_SET brighter = base;
  brighter.brightness = 75;
  DISPLAY::ApplySettings(brighter, false);
  EXPECT_FLOAT_EQ(DISPLAY::GetGamma(), 2.0f);
  EXPECT_FLOAT_EQ(DISPLAY::GetFarDistance(), 15000.0f);
  EXPECT_EQ(DISPLAY::GetEffectsDetailLevel(), 40);

  DISPLAY_VIDEO_SET farther = brighter;
  farther.viewable_distance = 50;
  farther.dynamic_lights = true;
  DISPLAY::ApplySettings(farther, false);
  EXPECT_FLOAT_EQ(DISPLAY::GetGamma(), 2.0f);
  EXPECT_FLOAT_EQ(DISPLAY::GetFarDistance(), 28525.0f);
  EXPECT_TRUE(DISPLAY::LightsEnabled());
  EXPECT_EQ(DISPLAY::GetVideoSet().viewable_distance, 50);
}

// A view holding its own far clipping (the camp views) keeps it through the settings applied in
// full, as the video page's CANCEL applies them: the new distance waits for the frustum's next
// application, which the view gives when the player leaves it.
TEST(DisplayVideoSet, AFarClippingAViewHoldsOutlastsTheSettingsAppliedInFull) {
  DISPLAY_VIDEO_SET med;
  med.viewable_distance = 50;
  DISPLAY::ApplyVideoSet(med, true);
  DISPLAY::SetFarClipping(160000.0f);
  DISPLAY::ApplySettings(med, true);
  EXPECT_TRUE(DISPLAY::GetFarOverride());
  EXPECT_FLOAT_EQ(DISPLAY::GetStoredFar(), 160000.0f);
  DISPLAY_VIDEO_SET high = med;
  high.viewable_distance = 100;
  DISPLAY::ApplySettings(high, false);
  EXPECT_TRUE(DISPLAY::GetFarOverride());
  EXPECT_FLOAT_EQ(DISPLAY::GetStoredFar(), 160000.0f);
  EXPECT_FLOAT_EQ(DISPLAY::GetFarDistance(), 42050.0f);
  EXPECT_FLOAT_EQ(DISPLAY::GetSettings().far_clipping, 42050.0f);
  // Leaving the view: the frustum takes the player's distance.
  DISPLAY::ApplyFrustum();
  EXPECT_FALSE(DISPLAY::GetFarOverride());
  EXPECT_FLOAT_EQ(DISPLAY::GetStoredFar(), 42050.0f);
}

}  // namespace

#pragma once
// The video page: the graphics quality level (low, medium, high or custom), the detail settings of
// that level, which act on the display at once, and the full-screen resolution, which takes effect
// at the next log-in. Accept writes "..\videouser.tcl" with the custom set and the user's settings;
// the display's driver choice writes the same file through SaveUserSettings.
#include <string>

#include "korvan_client/options/settings_page.h"

class OPTION_CHECK_BUTTON;
class PROPERTY_SET;
class UI_ScrollList;

struct VIDEO_DETAIL_SETTINGS {
  bool shadows = false;
  bool dynamic_lights = false;
  bool model_detail = false;
  bool table_fog = false;
  bool alpha = false;
  int effects_detail = 0;
  int brightness = 0;
  int viewable_distance = 0;
  bool operator==(const VIDEO_DETAIL_SETTINGS&) const = default;
};

struct VIDEO_USER_SETTINGS {
  int level = 403;  // 400 low, 401 medium, 402 high, 403 custom
  bool hardware_on = false;
  bool start_in_main_device = false;
  bool vertex_fog = false;
  bool triple_buffering = false;
  bool render_to_video_memory = false;
  int display_device = -99;
  int full_screen_width = 640;
  int texture_detail = 100;
};

class VIDEO_OPTIONS : public SETTINGS_PAGE {
 public:
  VIDEO_OPTIONS(OPTIONS_WINDOW* owner, CHILD_OWNER* parent, DRAW_PORT* canvas, const RECT& layout,
                EVENT_HANDLER* listener, int id);
  ~VIDEO_OPTIONS() override;

  // Writes "..\videouser.tcl" (replacing it whole, or not at all).
  static void SaveUserSettings(const VIDEO_DETAIL_SETTINGS& custom, const VIDEO_USER_SETTINGS& user);
  static std::string SettingsText(const VIDEO_DETAIL_SETTINGS& custom, const VIDEO_USER_SETTINGS& user);
  // The effects detail as the file keeps it: -1, 19, 39, 59, 79 or 99.
  static int EffectsStep(int value);
  // A preset set into the record; defaults when the set is missing.
  static void ReadPreset(const char* set_name, VIDEO_DETAIL_SETTINGS* record);

  void OnEvent(WIDGET_EVENT* event) override;
  void Draw(DRAW_PORT* port, RECT rect) override;
  void LoadUserSettings() override;
  void LoadDefaults() override;
  void SaveSettings() override;
  void SelectLevel(int level);
  void SelectResolution(int command);
  void UpdateControls();

  int GetLevel() const { return user_.level; }
  const VIDEO_USER_SETTINGS& GetUser() const { return user_; }
  const VIDEO_DETAIL_SETTINGS& GetPreset(int level) const;
  const VIDEO_DETAIL_SETTINGS& GetStoredCustom() const { return presets_[3]; }
  const VIDEO_DETAIL_SETTINGS* GetCurrent() const { return current_; }
  int GetResolution() const { return resolution_; }
  OPTION_CHECK_BUTTON* GetButton(int command) const;
  UI_ScrollList* GetSlider(int command) const;

 private:
  // Reads the user settings of the set (the width too when asked); false when it is missing.
  bool ReadUser(PROPERTY_SET* set, bool with_width);
  // Whether the chosen display device draws with Direct3D (the box is ticked).
  bool UsesDirect3D() const;
  void EnsureCustom();
  void ApplyCurrent(bool force);

  // low, medium, high, stored custom, custom working copy
  VIDEO_DETAIL_SETTINGS presets_[5];
  VIDEO_DETAIL_SETTINGS* current_ = &presets_[4];
  VIDEO_USER_SETTINGS user_;
  int resolution_ = 29;
  OPTION_CHECK_BUTTON* levels_[4] = {};
  OPTION_CHECK_BUTTON* details_[4] = {};
  OPTION_CHECK_BUTTON* resolutions_[4] = {};
  OPTION_CHECK_BUTTON* renderer_ = nullptr;
  UI_ScrollList* sliders_[4] = {};
};

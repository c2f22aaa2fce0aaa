#pragma once
// The audio page: sliders for the volumes of sound effects, music and voice-overs and for the
// number of sound channels, each acting at once on the sound manager. Accept writes the user's
// audio settings file "..\audiouser.tcl"; cancel and restore defaults read the property sets
// "audio_user_settings" and "audio_Korvan_settings" back.
#include <string>

#include "korvan_client/options/settings_page.h"

class UI_ScrollList;

class AUDIO_OPTIONS : public SETTINGS_PAGE {
 public:
  AUDIO_OPTIONS(OPTIONS_WINDOW* owner, CHILD_OWNER* parent, DRAW_PORT* canvas, const RECT& layout,
                EVENT_HANDLER* listener, int id);
  ~AUDIO_OPTIONS() override;

  void OnEvent(WIDGET_EVENT* event) override;
  void Draw(DRAW_PORT* port, RECT rect) override;
  void LoadUserSettings() override;
  void LoadDefaults() override;
  void SaveSettings() override;

  // The file's text for the values.
  static std::string SettingsText(int sound, int music, int voice, int jukebox_on, int channels);

  int GetSoundVolume() const { return sound_volume_; }
  int GetMusicVolume() const { return music_volume_; }
  int GetVoiceVolume() const { return voice_volume_; }
  int GetChannelLimit() const { return channel_limit_; }
  UI_ScrollList* GetSlider(int command) const;

 private:
  // Reads the set's values over the page's, the sound manager's and the sliders'.
  void LoadFrom(const char* set_name);
  void Apply(int command, int value, bool move_slider);

  int sound_volume_ = 0;
  int music_volume_ = 0;
  int voice_volume_ = 0;
  int jukebox_on_ = 0;
  int channel_limit_ = 0;
  UI_ScrollList* sliders_[4] = {};
};

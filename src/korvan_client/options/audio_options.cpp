/*
 * Shows three volumes and a channel limit as sliders and hands each change straight to the sound
 * manager, so the player hears it before anything is saved. Slider events and loaded property sets
 * both pass through Apply, which keeps the page's own copy, the sound manager and, when asked, the
 * slider in step. SaveSettings writes the page's copies, together with the jukebox flag, as a
 * property set script; the load methods read such a set back by name.
 */
#include "korvan_client/options/audio_options.h"

#include <algorithm>
#include <cstdio>

#include "gui/canvas_state.h"
#include "gui/draw_port.h"
#include "gui/font.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/player_files.h"
#include "korvan_client/options/option_controls.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_client/ui/ui_scroll_list.h"
#include "korvan_shared/property_set.h"
#include "shared_kernel/kernel.h"

namespace {

// Slider i has command 12 + i. Apply switches on the literal numbers 12 to 15, so this constant,
// the order of kSliders and kKeys, and those cases must change together.
constexpr int kFirstCommand = 12;
// bar_y is where Draw puts the section title, 15 above the slider's own rect in each row (91 - 76
// for the first).
struct SLIDER_SPEC {
  RECT rect;
  const char* title;
  int bar_y;
};
constexpr SLIDER_SPEC kSliders[4] = {
    {{105, 91, 200, 9}, "Sound Effects", 76},
    {{105, 142, 200, 9}, "Music", 127},
    {{105, 194, 200, 9}, "Voice Over", 179},
    {{105, 245, 200, 9}, "Max # of Channels", 230},
};
// LoadFrom looks values up by these names, so they must match the ones SettingsText writes.
const char* const kKeys[4] = {"sound_volume", "music_volume", "voice_volume", "max_channels"};

// The range stays 0 to 100 while there is no sound manager, so the page can still be built and
// drawn.
void VolumeRange(int& minimum, int& maximum) {
  minimum = 0;
  maximum = 100;
  if (GlobalSoundManager) GlobalSoundManager->GetVolumeRange(minimum, maximum);
}

}  // namespace

AUDIO_OPTIONS::AUDIO_OPTIONS(OPTIONS_WINDOW* owner, CHILD_OWNER* parent, DRAW_PORT* canvas, const RECT& layout,
                             EVENT_HANDLER* listener, int id)
    : SETTINGS_PAGE(owner, parent, canvas, layout, listener, id) {
  if (CSoundManager* sound = GlobalSoundManager) {
    sound_volume_ = sound->GetSoundVolume();
    music_volume_ = sound->GetMusicVolume();
    voice_volume_ = sound->GetVoiceVolume();
    // Without an output the jukebox never started: the page keeps the setting it was read with.
    jukebox_on_ = (sound->IsStarted() ? sound->IsJukeboxOn() : sound->GetJukeboxSetting()) ? 1 : 0;
    channel_limit_ = sound->GetChannelLimit();
  }
  AcquirePdaArt();
  int minimum = 0;
  int maximum = 100;
  VolumeRange(minimum, maximum);
  // Same order as the commands: values[i] belongs to command 12 + i.
  const int values[4] = {sound_volume_, music_volume_, voice_volume_, channel_limit_};
  for (int i = 0; i < 4; ++i) {
    const bool channels = i == 3;
    sliders_[i] = NewOptionSlider(this, kSliders[i].rect, channels ? 4 : minimum, channels ? 64 : maximum, 15, true,
                                  Sink(), kFirstCommand + i);
    sliders_[i]->SetScrollPos(values[i], false, false);
  }
}

AUDIO_OPTIONS::~AUDIO_OPTIONS() { ReleasePdaArt(); }

// Null for a command outside 12 to 15, which OnEvent relies on to tell slider events from the
// rest; command 14 gives sliders_[2].
UI_ScrollList* AUDIO_OPTIONS::GetSlider(int command) const {
  return command >= kFirstCommand && command < kFirstCommand + 4 ? sliders_[command - kFirstCommand] : nullptr;
}

// The value is stored even without a sound manager, so a later save still writes it. An unknown
// command returns from the switch, so the slider looked up at the end exists.
void AUDIO_OPTIONS::Apply(int command, int value, bool move_slider) {
  CSoundManager* sound = GlobalSoundManager;
  // Volumes outside the sound manager's 0 to 100 are clamped before anything computes with them.
  if (command != 15) value = std::clamp(value, 0, 100);
  switch (command) {
    case 12:
      sound_volume_ = value;
      if (sound) sound->SetSoundVolume(value);
      break;
    case 13:
      music_volume_ = value;
      if (sound) sound->SetMusicVolume(value);
      break;
    case 14:
      voice_volume_ = value;
      if (sound) sound->SetVoiceVolume(value);
      break;
    case 15:
      channel_limit_ = value;
      if (sound) sound->SetChannelLimit(value);
      break;
    default: return;
  }
  if (move_slider) GetSlider(command)->SetScrollPos(value, true, false);
}

void AUDIO_OPTIONS::OnEvent(WIDGET_EVENT* event) {
  const int command = event->source ? static_cast<int>(event->source->GetValue()) : 0;
  // The source itself is compared as well as its number, since another control could carry the
  // same value. An event without a source counts as command 0 and goes to the base page.
  if (event->code == kEventVAL0 && GetSlider(command) && event->source == GetSlider(command)) {
    const int value = static_cast<int>(event->value);
    KERNEL_LOG("Got ScrollValue: " << value);
    // The slider already stands at this value, so it is not moved again.
    Apply(command, value, false);
    return;
  }
  SETTINGS_PAGE::OnEvent(event);
}

// An unknown set name changes nothing.
void AUDIO_OPTIONS::LoadFrom(const char* set_name) {
  PROPERTY_SET* set = FindPropertySet(set_name);
  if (!set) return;
  // A set that names only some of the values leaves the others as they are.
  for (int i = 0; i < 4; ++i)
    if (set->Get(kKeys[i])) Apply(kFirstCommand + i, PROPERTY_SET::GetInt(set, kKeys[i]), true);
}

void AUDIO_OPTIONS::LoadUserSettings() {
  // Before the player's first OK there is no set of his own: the page opened on the game's
  // settings, which the sound manager started with, and cancel puts those back.
  LoadFrom(FindPropertySet("audio_user_settings") ? "audio_user_settings" : "audio_Korvan_settings");
}

// The player's file is rewritten at once with the resulting values; if the default set is missing,
// those are the current ones.
void AUDIO_OPTIONS::LoadDefaults() {
  LoadFrom("audio_Korvan_settings");
  SaveSettings();
}

// The set name must stay the one LoadUserSettings looks for. The fixed text and five numbers of at
// most 11 characters each fit the buffer with room to spare.
std::string AUDIO_OPTIONS::SettingsText(int sound, int music, int voice, int jukebox_on, int channels) {
  char text[512];
  std::snprintf(text, sizeof text,
                "#### These are the User's Audio Settings ####\n"
                "kv_add_property_set audio_user_settings { \n"
                "\t{ sound_volume\t%d }\n"
                "\t{ music_volume\t%d }\n"
                "\t{ voice_volume\t%d }\n"
                "\t{ jukebox_on\t%d }\n"
                "\t{ max_channels\t%d }\n"
                "}\n",
                sound, music, voice, jukebox_on, channels);
  return text;
}

void AUDIO_OPTIONS::SaveSettings() {
  const std::string text = SettingsText(sound_volume_, music_volume_, voice_volume_, jukebox_on_, channel_limit_);
  // The file is written before the script is sourced, so anything the script reads from it is
  // already new.
  KV_SavePlayerFile(kAudioSettingsFile, text);
  SourceOptionsScript("options.tcl");
}

// On a port other than the page's own canvas only the base page is drawn.
void AUDIO_OPTIONS::Draw(DRAW_PORT* port, RECT rect) {
  SETTINGS_PAGE::Draw(port, rect);
  if (!port || port != GetCanvas()) return;
  int minimum = 0;
  int maximum = 100;
  VolumeRange(minimum, maximum);
  for (int i = 0; i < 4; ++i) {
    const SLIDER_SPEC& s = kSliders[i];
    DrawSection(port, s.bar_y, kSolidBlack, 0x375d92, s.title, nullptr);
    CANVAS_STATE saved(port);
    port->SetForeColor(0x2bb88);
    port->SetTransferMode(kTransferKeyed);
    const bool channels = i == 3;
    char number[16];
    // The number band starts right under the slider: for the first one at 91 + 9 = 100.
    const RECT band{s.rect.x, s.rect.Bottom(), s.rect.width, 12};
    port->SetFont(OptionsNumberFont());
    if (port->GetFont()) {
      // The limits 4 and 64 repeat the slider range set in the constructor and must change with
      // it.
      std::snprintf(number, sizeof number, "%d", channels ? 4 : minimum);
      port->DrawStringInRect(band, kAlignLeft, 11, 0, number, -1);
      std::snprintf(number, sizeof number, "%d", channels ? 64 : maximum);
      port->DrawStringInRect(band, kAlignRight, 11, 0, number, -1);
    }
    port->SetFont(OptionsSliderLabelFont());
    if (FONT* font = port->GetFont()) {
      const std::string label = channels ? std::string(s.title) : std::string(s.title) + " Volume";
      const RECT label_band{s.rect.x, band.y + 6, s.rect.width, font->GetAscent() + font->GetDescent() + font->GetAscent()};
      port->DrawStringInRect(label_band, 0, 0, 0, label.c_str(), -1);
    }
  }
}

#pragma once
// SETTINGS_PAGE: the base of the audio, video and controls pages. It adds the three tabs between
// them, accept (saves every settings page visited since the window opened), cancel (restores this
// page's user settings) and restore defaults, the section bars the pages draw, and the re-run of
// the settings script "options.tcl" after a settings file was written.
#include "korvan_client/options/options_window.h"

// The player's settings files the audio and the video page write, which "options.tcl" reads.
constexpr const char* kAudioSettingsFile = "..\\audiouser.tcl";
constexpr const char* kVideoSettingsFile = "..\\videouser.tcl";

// Looks at the player's settings files before "options.tcl" reads them: one that is there but
// cannot be read is told, and no OK writes over it while it stays so.
void KV_LookAtSettingsFiles();

class SETTINGS_PAGE : public OPTIONS_PAGE {
 public:
  // Builds the page and its six buttons, then runs "options.tcl".
  SETTINGS_PAGE(OPTIONS_WINDOW* owner, CHILD_OWNER* parent, DRAW_PORT* canvas, const RECT& layout,
                EVENT_HANDLER* listener, int id);

  void OnEvent(WIDGET_EVENT* event) override;
  void Close() override;
  virtual void LoadUserSettings() {}
  virtual void LoadDefaults() {}
  virtual void SaveSettings() {}

  // Sources the script in an interpreter of its own with the property-set commands, the player's
  // settings files looked at first; the sets it defines are global. A failure is logged.
  static void SourceOptionsScript(const char* name);
  // A section bar across the page at y with the title (and the second title) 4 units in.
  void DrawSection(DRAW_PORT* port, int32_t y, uint32_t text_colour, uint32_t bar_colour, const char* title,
                   const char* second_title);

  int GetOptionId() const { return option_id_; }

 protected:
  int option_id_;
};

#pragma once
// The view-mode buttons across the top left of the game-play HUD, the process-wide current view
// mode, and the flashing help button for new players with its stored on/off setting.
#include <array>
#include <cstdint>
#include <memory>

#include "gui/framed_dialog.h"
#include "korvan_client/ui/view_mode.h"

class BitmapButton;
class DRAW_PORT;
class PIXEL_MAP;

// Whether the help system is on: the registry value "NewbieHelpOn" (a string) under
// "Software\Halvorn\Korvan". A missing key or value counts as on; otherwise on exactly when the
// text reads as the base-10 number 1.
bool KV_ReadNewbieHelpOn();
// Switches the help system off for good: writes "0".
void KV_WriteNewbieHelpOn();
// The level the world map window shows (0 quadrant, 1 sector, 2 camp) while the view mode is the
// world map's and the game-play screen exists; otherwise -1.
int GetWorldMapLevel();

// The number a registry text reads as (base 10, leading digits; 0 when there are none).
long ParseNewbieHelpValue(const char* text);

// Six buttons, one per view mode 200..205; a click sends VAL0 from the button (its value is the
// mode) to the panel's listener, the game-play state, which switches the view.
class ModePanel : public FramedDialog {
 public:
  static constexpr int kFirstMode = 200;
  static constexpr int kModeCount = 6;

  ModePanel(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  ~ModePanel() override;

  // Stores the current view mode, selects its button, picks the strip and, on opening help,
  // switches the help system off.
  void SetMode(int mode);
  // Copies the current strip under the buttons, then draws them (into the panel's own image).
  void Draw(DRAW_PORT* port, RECT rect) override;
  // Every frame: the panel's image onto the screen when visible, and the buttons kept in step
  // with the help setting and the player's land deed.
  void DrawOverlay(DRAW_PORT* port);

  // The button of a view mode, or null outside 200..205.
  BitmapButton* Button(int mode) const;
  // Whether the panel's background now comes from the nerve-center strip.
  bool UsesCampStrip() const { return camp_; }

 private:
  void ApplyPlayerLimits();

  std::array<BitmapButton*, kModeCount> buttons_{};
  std::unique_ptr<PIXEL_MAP> strip_;
  std::unique_ptr<PIXEL_MAP> camp_strip_;
  PIXEL_MAP* current_ = nullptr;
  bool camp_ = false;
};

// The large flashing help button of new players, top left of the playfield.
class NEWBIE_HELP : public FramedDialog {
 public:
  NEWBIE_HELP(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  ~NEWBIE_HELP() override;

  // Asked every frame before drawing: whether the button should show now. For a player who is no
  // longer a newbie, the first call switches the help system off.
  bool IsWanted();
  // The button's click: the help view, then the help system off.
  int32_t HandleEvent(WIDGET_EVENT* event) override;
  // Every height becomes 84.
  void SetFrame(const RECT& rect) override;

  bool IsActivated() const { return activated_; }
  BitmapButton* Button() const { return button_; }

 private:
  std::unique_ptr<PIXEL_MAP> picture_;
  BitmapButton* button_ = nullptr;
  bool activated_ = false;
};

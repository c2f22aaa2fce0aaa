#pragma once
// NewbieWarningDialog: the warning a player with newbie status gets before an action that ends
// it (a teleport into another corporation's camp, or building). Its picture carries the text; its
// yes and no buttons give the answer to the game-play state, which goes ahead or leaves things as
// they are and then closes the dialog. The dialog never closes itself.
#include <cstdint>
#include <memory>

#include "gui/framed_dialog.h"

class BitmapButton;

class NewbieWarningDialog : public FramedDialog {
 public:
  // The buttons' values.
  static constexpr intptr_t kNo = 0;
  static constexpr intptr_t kYes = 1;
  static constexpr RECT kNoFrame{150, 173, 42, 22};
  static constexpr RECT kYesFrame{63, 173, 42, 22};

  // The dialog's construction arguments; then the two buttons, shown, and the frame invalidated.
  NewbieWarningDialog(CHILD_OWNER* owner, DRAW_PORT* draw_port, const RECT& frame, EVENT_HANDLER* listener,
                      intptr_t value, const char* background_name);
  ~NewbieWarningDialog() override;

  // The teleport the warning stands before; a building warning keeps 0, 0, 0.
  void SetTeleportTarget(uint32_t camp, uint8_t kind, uint8_t emergency) {
    camp_ = camp;
    kind_ = kind;
    emergency_ = emergency;
  }

  // The buttons' VAL0: no and yes set the answer and hand it to the registered game-play state
  // (after sound effect 69); every other event goes to the widget base.
  int32_t HandleEvent(WIDGET_EVENT* event) override;

  bool answer = false;
  uint32_t Camp() const { return camp_; }
  uint8_t Kind() const { return kind_; }
  uint8_t Emergency() const { return emergency_; }
  BitmapButton* NoButton() const { return no_button_; }
  BitmapButton* YesButton() const { return yes_button_; }

 private:
  std::unique_ptr<PIXEL_MAP> buttons_art_;
  BitmapButton* no_button_ = nullptr;
  BitmapButton* yes_button_ = nullptr;
  uint32_t camp_ = 0;
  uint8_t kind_ = 0;
  uint8_t emergency_ = 0;
};

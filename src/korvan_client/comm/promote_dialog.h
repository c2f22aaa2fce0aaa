#pragma once
// PromoteDialog: the confirmation of an MDN promotion in the game-play state's dialog slot 6. It
// shows the member's name and the cost in Visitor dollars in two read-only fields; accept and
// decline hand the answer to the game-play state, which has the MDN window send the request (on
// accept, while the window is open) and closes the dialog.
#include <cstdint>
#include <memory>

#include "gui/framed_dialog.h"
#include "gui/gui_style.h"
#include "korvan_client/comm/mdn_window.h"

class BitmapButton;
class CRendererPixelMap;
class KorvanGuiButton;

class PromoteDialog : public FramedDialog {
 public:
  enum : intptr_t { kDecline = 0, kAccept = 1, kNameField = 2, kCostField = 3 };
  // The fields' buffers: 64 characters.
  static constexpr int32_t kFieldCharacters = 63;

  PromoteDialog(CHILD_OWNER* owner, DRAW_PORT* draw_port, const RECT& frame, EVENT_HANDLER* listener, intptr_t value,
                const char* background_name);
  ~PromoteDialog() override;

  // Keeps the record, shows its name and cost (cut to the fields' size), makes both fields
  // read-only and both buttons enabled.
  void SetInfo(const MdnPromotion& promotion);
  const MdnPromotion& GetRecord() const { return promotion_; }
  // The buttons' VAL0: the answer (after the click) to the registered game-play state; nothing
  // without one.
  int32_t HandleEvent(WIDGET_EVENT* event) override;
  // The base draws, then both buttons are enabled again.
  void Draw(DRAW_PORT* port, RECT rect) override;

  // 1 when the player accepted.
  uint8_t answer = 0;
  const char* NameText() const { return name_text_; }
  const char* CostText() const { return cost_text_; }
  KorvanGuiButton* NameField() const { return name_field_; }
  KorvanGuiButton* CostField() const { return cost_field_; }
  BitmapButton* AcceptButton() const { return accept_button_; }
  BitmapButton* DeclineButton() const { return decline_button_; }

 private:
  std::unique_ptr<CRendererPixelMap> buttons_art_;
  BitmapButton* decline_button_ = nullptr;
  BitmapButton* accept_button_ = nullptr;
  KorvanGuiButton* name_field_ = nullptr;
  KorvanGuiButton* cost_field_ = nullptr;
  char name_text_[comm_dialog::FieldBuffer(kFieldCharacters)] = {};
  char cost_text_[comm_dialog::FieldBuffer(kFieldCharacters)] = {};
  MdnPromotion promotion_;
};

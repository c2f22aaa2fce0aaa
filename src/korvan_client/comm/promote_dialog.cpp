/*
 * Shows a pending promotion and passes the player's choice on. SetInfo stores the record and fills
 * the fields; a button's VAL0 then reaches HandleEvent, which sets answer and calls
 * OnPromoteAnswer. The game-play state reads answer and the record back from the dialog and closes
 * its slot, so SetInfo must run before the player can answer.
 */
#include "korvan_client/comm/promote_dialog.h"

#include <string>

#include "gui/buttons.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/ui/korvangui.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/ui/user_interface.h"

namespace {
using namespace comm_dialog;
constexpr RECT kDeclineRect{150, 173, 42, 22};
constexpr RECT kAcceptRect{63, 173, 42, 22};
constexpr RECT kPromoteDialogNameRect{73, 45, 99, 22};
constexpr RECT kCostRect{65, 96, 74, 23};
}  // namespace

PromoteDialog::PromoteDialog(CHILD_OWNER* owner, DRAW_PORT* draw_port, const RECT& frame, EVENT_HANDLER* listener,
                             intptr_t value, const char* background_name)
    : FramedDialog(owner, draw_port, frame, listener, value, background_name) {
  buttons_art_.reset(LoadAssetBitmap(USER_INTERFACE::GetScreenDrawPort(), "art\\tradeUI\\trade_buttons.bmp",
                                     varnel_art_flag != 0, true, 0));
  PIXEL_MAP* art = buttons_art_.get();
  decline_button_ = Button(this, kDeclineRect, art, POINT{0, 22}, POINT{0, 66}, POINT{0, 110}, POINT{0, 22}, nullptr,
                           this, kDecline);
  accept_button_ = Button(this, kAcceptRect, art, POINT{44, 0}, POINT{44, 44}, POINT{44, 88}, POINT{44, 0}, nullptr,
                          this, kAccept);
  // Fields without art: filled with the style's background colour.
  name_field_ = TextField(this, kPromoteDialogNameRect, name_text_, kFieldCharacters, nullptr, this, kNameField);
  cost_field_ = TextField(this, kCostRect, cost_text_, kFieldCharacters, nullptr, this, kCostField);
}

// The buttons go before the art they draw from.
PromoteDialog::~PromoteDialog() {
  while (WIDGET* child = FrontChild()) delete child;
}

void PromoteDialog::SetInfo(const MdnPromotion& promotion) {
  // The request is later made from this full copy, so cutting the displayed text does not change
  // it. The 10 leading blanks count towards the 63 characters, leaving 53 for the name.
  promotion_ = promotion;
  // A long name is cut to what the field holds.
  const std::string name = ("          " + promotion.target_name).substr(0, kFieldCharacters);
  // With 20 blanks in front, a cost of 5000 takes 24 of the 63 characters.
  const std::string cost = ("                    " + std::to_string(static_cast<int32_t>(promotion.cost)))
                               .substr(0, kFieldCharacters);
  name_field_->SetText(name.c_str(), -1);
  cost_field_->SetText(cost.c_str(), -1);
  name_field_->SetReadOnly(true);
  cost_field_->SetReadOnly(true);
  accept_button_->SetEnabled(true, false);
  decline_button_->SetEnabled(true, false);
  InvalidateSelf();
}

int32_t PromoteDialog::HandleEvent(WIDGET_EVENT* event) {
  if (!event || event->code != kEventVAL0 || !event->source) return FramedDialog::HandleEvent(event);
  const intptr_t command = event->source->GetValue();
  // Notifications from the two text fields (values 2 and 3) end here.
  if (command != kAccept && command != kDecline) return 0;
  Click();
  GAME_SCREEN* game = GameScreen();
  if (!game) return 0;
  // Must be set before the call below, which reads it to decide whether the request is sent.
  answer = command == kAccept ? 1 : 0;
  // This closes the dialog's own slot from inside its button's notification, which works because
  // the slots defer the deletion.
  game->OnPromoteAnswer();
  return 0;
}

void PromoteDialog::Draw(DRAW_PORT* port, RECT rect) {
  FramedDialog::Draw(port, rect);
  accept_button_->SetEnabled(true, false);
  decline_button_->SetEnabled(true, false);
}

/*
 * Builds a two-button question dialog and turns a click into an answer for the game-play state.
 * Both buttons report to the dialog itself, whose HandleEvent stores the choice and then calls the
 * game screen; without a game screen a click only plays its sound.
 */
#include "korvan_client/gameplay/hud/newbie_warning_dialog.h"

#include "gui/buttons.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_client/ui/user_interface.h"
#include "shared_kernel/named_object_registry.h"

NewbieWarningDialog::NewbieWarningDialog(CHILD_OWNER* owner, DRAW_PORT* draw_port, const RECT& frame,
                                         EVENT_HANDLER* listener, intptr_t value, const char* background_name)
    : FramedDialog(owner, draw_port, frame, listener, value, background_name) {
  buttons_art_.reset(LoadAssetBitmap(USER_INTERFACE::GetScreenDrawPort(), "art\\tradeUI\\trade_buttons.bmp",
                                     varnel_art_flag != 0, true, 0));
  PIXEL_MAP* art = buttons_art_.get();
  // The looks of a button lie 44 rows apart in its column of the sheet: no at x 0 starts at y 22
  // (22, 66, 110), yes at x 44 starts at y 0 (0, 44, 88).
  no_button_ = new BitmapButton(this, kNoFrame, art, POINT{0, 22}, POINT{0, 66}, POINT{0, 110}, POINT{0, 110},
                                POINT{0, 22}, nullptr, this, kNo);
  yes_button_ = new BitmapButton(this, kYesFrame, art, POINT{44, 0}, POINT{44, 44}, POINT{44, 88}, POINT{44, 88},
                                 POINT{44, 0}, nullptr, this, kYes);
  no_button_->SetVisible(true, false);
  yes_button_->SetVisible(true, false);
  InvalidateSelf();
}

// The buttons are children and go first (the container deletes them); the art they draw from goes
// after them.
NewbieWarningDialog::~NewbieWarningDialog() {
  delete no_button_;
  delete yes_button_;
}

int32_t NewbieWarningDialog::HandleEvent(WIDGET_EVENT* event) {
  if (!event || event->code != kEventVAL0 || !event->source) return FramedDialog::HandleEvent(event);
  const intptr_t choice = event->source->GetValue();
  if (choice != kNo && choice != kYes) return 0;
  if (GlobalSoundManager) GlobalSoundManager->PlayEffect(69);
  GAME_SCREEN* game = GameScreen();
  if (!game) return 0;
  // The call below passes no argument, so the answer must be stored first. The state may close the
  // dialog during that call, so nothing after it should use a member.
  answer = choice == kYes;
  game->OnNewbieWarningAnswer();
  return 0;
}

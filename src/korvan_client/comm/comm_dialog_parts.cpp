/*
 * Builds the buttons, text fields and status lines that the communication dialogs share, and looks
 * up the font and comm panel they need. ColumnButton and Arrow both end in Button, each turning
 * one starting point into four art positions. TextField and StatusLine take their font from
 * GuiFont, which may be null, and hand back raw pointers to widgets already given their owner.
 */
#include "korvan_client/comm/comm_dialog_parts.h"

#include "gui/buttons.h"
#include "gui/font.h"
#include "gui/list_widget.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/ui/korvangui.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_client/ui/user_interface.h"
#include "shared_kernel/named_object_registry.h"

namespace comm_dialog {

FONT* GuiFont() {
  CRendererDrawPort* port = USER_INTERFACE::GetScreenDrawPort();
  return port ? port->GetFont() : nullptr;
}

ChatPanel* CommPanel() {
  GAME_SCREEN* game = GameScreen();
  return game ? game->CommPanel() : nullptr;
}

void GamePlayWatch::Announce() { ObserveGamePlayState(this); }

void Click() {
  if (GlobalSoundManager) GlobalSoundManager->PlayEffect(kButtonClick);
}

BitmapButton* Button(CHILD_OWNER* owner, const RECT& frame, PIXEL_MAP* art, POINT normal, POINT hover, POINT pressed,
                     POINT disabled, const char* hint, EVENT_HANDLER* listener, intptr_t value) {
  auto* button = new BitmapButton(owner, frame, art, normal, hover, pressed, pressed, disabled, hint, listener, value);
  button->SetVisible(true, false);
  return button;
}

BitmapButton* ColumnButton(CHILD_OWNER* owner, const RECT& frame, PIXEL_MAP* art, POINT base, EVENT_HANDLER* listener,
                           intptr_t value) {
  // A base of {38, 88} puts disabled at y 88, normal at 110, hover at 132 and pressed at 154.
  return Button(owner, frame, art, POINT{base.x, base.y + 22}, POINT{base.x, base.y + 44}, POINT{base.x, base.y + 66},
                base, nullptr, listener, value);
}

BitmapButton* Arrow(CHILD_OWNER* owner, const RECT& frame, PIXEL_MAP* art, int32_t column_y, const char* hint,
                    EVENT_HANDLER* listener, intptr_t value) {
  // The looks are 13 apart, so two arrows can share one strip: column 0 uses y 0, 13, 26 and 39,
  // column 7 uses 7, 20, 33 and 46.
  BitmapButton* arrow = Button(owner, frame, art, POINT{2, column_y}, POINT{2, column_y + 13}, POINT{2, column_y + 26},
                               POINT{2, column_y + 39}, hint, listener, value);
  arrow->SetHitInsets(21, 1, 21, 1);
  arrow->SetEnabled(false, false);
  return arrow;
}

KorvanGuiButton* TextField(CHILD_OWNER* owner, const RECT& frame, char* buffer, int32_t characters, PIXEL_MAP* art,
                           EVENT_HANDLER* listener, intptr_t value) {
  // Green letters, see-through around them, inside the field art's frame.
  static MARGIN_STYLE style(kFieldText, kFieldText, 0, 0, kEntryArtFrame, kEntryArtFrame);
  // The one static style serves every field, and its address stays valid however long a field
  // lives.
  auto* field = new KorvanGuiButton(owner, &style, frame, POINT{0, 0}, POINT{0, 14}, GuiFont(), buffer,
                                    FieldBuffer(characters), art, listener, value);
  field->SetTransparent(true);
  field->SetEscapePassesOn(true);
  return field;
}

LIST_WIDGET* StatusLine(CHILD_OWNER* owner, GUI_STYLE* style, const RECT& frame) {
  auto* line = new LIST_WIDGET(owner, style, frame, nullptr, GuiFont(), nullptr, 0);
  line->SetTransparent(true);
  line->SetStatusView(true);
  // The font tag is left open so that texts appended later stay green.
  line->AppendMarkup("<font color=#00ff00>", -1, true);
  return line;
}

int32_t StatusLinesHeight(int32_t lines) {
  FONT* font = GuiFont();
  return lines * (font ? font->GetAscent() + font->GetDescent() : 14);
}

void AppendStatus(LIST_WIDGET* line, const std::string& text) {
  if (line) line->AppendMarkup(text.c_str(), -1, true);
}

}  // namespace comm_dialog

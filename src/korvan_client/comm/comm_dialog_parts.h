#pragma once
// The parts the communication dialogs (the MDN window, the buddy list editor, the camp profile
// editor and the promotion dialog) build alike: their bitmap buttons, their text fields over
// field art, their green status lines, and the comm panel they report to.
#include <cstdint>
#include <string>

#include "gui/geometry.h"
#include "gui/gui_style.h"
#include "korvan_datatype/observable.h"

class BitmapButton;
class ChatPanel;
class CHILD_OWNER;
class EVENT_HANDLER;
class FONT;
class KorvanGuiButton;
class LIST_WIDGET;
class PIXEL_MAP;

namespace comm_dialog {

// The dialogs' text style: green text.
constexpr uint32_t kFieldText = 0x00ff00;
// The click of every dialog button.
constexpr int kButtonClick = 69;

// The interface font of the screen's draw port (none without a screen).
FONT* GuiFont();
// The game-play screen's comm panel; none without it.
ChatPanel* CommPanel();
void Click();

// A button that shows its pressed look also while it holds the capture.
BitmapButton* Button(CHILD_OWNER* owner, const RECT& frame, PIXEL_MAP* art, POINT normal, POINT hover, POINT pressed,
                     POINT disabled, const char* hint, EVENT_HANDLER* listener, intptr_t value);
// A button whose four looks stand in a column from the base: disabled, normal, hover, pressed.
BitmapButton* ColumnButton(CHILD_OWNER* owner, const RECT& frame, PIXEL_MAP* art, POINT base, EVENT_HANDLER* listener,
                           intptr_t value);
// A paging arrow: takes the pointer 21 units to each side and 1 above and below; starts disabled.
BitmapButton* Arrow(CHILD_OWNER* owner, const RECT& frame, PIXEL_MAP* art, int32_t column_y, const char* hint,
                    EVENT_HANDLER* listener, intptr_t value);
// A text field over field art (normal look at 0,0, focused at 0,14), its green text drawn
// transparent inside the art's frame. `characters` is the most it holds; the buffer has room for
// them and the toolkit's margin.
KorvanGuiButton* TextField(CHILD_OWNER* owner, const RECT& frame, char* buffer, int32_t characters, PIXEL_MAP* art,
                           EVENT_HANDLER* listener, intptr_t value);
// The buffer size a field of that many characters needs.
constexpr int32_t FieldBuffer(int32_t characters) { return characters + 2; }
// A transparent markup line whose texts are green. It shows its newest text alone, from its start,
// wrapped onto as many lines as the frame holds; a longer text is cut at the frame's end.
LIST_WIDGET* StatusLine(CHILD_OWNER* owner, GUI_STYLE* style, const RECT& frame);
// The height of that many lines of the interface font (14 units a line without a screen).
int32_t StatusLinesHeight(int32_t lines);
// Appends a status text (markup) to the line.
void AppendStatus(LIST_WIDGET* line, const std::string& text);

// A dialog's watch on the game-play state: the camp profile editor, the MDN window and the buddy
// list editor announce themselves to the state when they are built (attached to its notifier, when
// the state is there) and let go when they go. What the state announces changes nothing in them.
class GamePlayWatch : public OBSERVER {
 public:
  void Announce();
};

}  // namespace comm_dialog

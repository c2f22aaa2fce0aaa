/*
 * Turns button presses on a settings page into page switches, saves, reloads and defaults, and
 * gives the derived pages a script runner and a section bar. OnEvent is the entry: a VAL0 event is
 * sorted by the value of the button it came from, and other events go to the keyboard handling.
 * Accept reaches the settings pages through the window, while cancel and defaults act on this page
 * through its virtual methods.
 */
#include "korvan_client/options/settings_page.h"

#include "gui/canvas_state.h"
#include "gui/draw_port.h"
#include "korvan_client/options/option_controls.h"
#include "korvan_client/ui/player_files.h"
#include "korvan_shared/prototype.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/tcl_interp.h"

SETTINGS_PAGE::SETTINGS_PAGE(OPTIONS_WINDOW* owner, CHILD_OWNER* parent, DRAW_PORT* canvas, const RECT& layout,
                             EVENT_HANDLER* listener, int id)
    : OPTIONS_PAGE(owner, parent, canvas, layout, listener, id, "art\\optionsframe.bmp"), option_id_(id) {
  // The tab values 2, 1 and 3 are the page ids themselves, so OnEvent can hand one straight to
  // SwitchPage; 7, 9 and 8 are accept, restore defaults and cancel.
  AddBitmapButton(2, RECT{72, 20, 75, 21}, {1, 2}, {1, 24}, {1, 47}, {1, 47}, {1, 2});
  AddBitmapButton(1, RECT{167, 20, 75, 21}, {76, 3}, {76, 24}, {76, 46}, {76, 46}, {76, 3});
  AddBitmapButton(3, RECT{261, 20, 75, 21}, {151, 2}, {151, 24}, {151, 46}, {151, 46}, {151, 2});
  AddBitmapButton(7, RECT{52, 287, 40, 22}, {240, 46}, {240, 69}, {240, 92}, {240, 92}, {240, 46});
  AddBitmapButton(9, RECT{181, 287, 40, 21}, {159, 69}, {159, 92}, {159, 115}, {159, 115}, {159, 69});
  AddBitmapButton(8, RECT{320, 287, 36, 21}, {200, 69}, {200, 92}, {200, 115}, {200, 115}, {200, 69});
  // Runs in the base constructor, so the script has been through before a derived constructor
  // reads the property sets.
  SourceOptionsScript("options.tcl");
}

void SETTINGS_PAGE::Close() { Owner()->SwitchPage(kOptionMain); }

void SETTINGS_PAGE::OnEvent(WIDGET_EVENT* event) {
  if (event->code != kEventVAL0) {
    OnKey(event);
    return;
  }
  // A missing source gives 0, which matches no case and ends in the log line, so the cases may use
  // the source untested.
  const intptr_t command = event->source ? event->source->GetValue() : 0;
  switch (command) {
    case kOptionAudio:
    case kOptionVideo:
    case kOptionControls:
      if (command == option_id_) {
        event->source->SetEnabled(false, true);
        return;
      }
      ButtonSound();
      Owner()->SwitchPage(static_cast<int>(command));
      return;
    case 7:
      ButtonSound();
      // A page that comes back null fails the cast and is passed over.
      for (int id : {kOptionAudio, kOptionVideo, kOptionControls})
        if (auto* page = dynamic_cast<SETTINGS_PAGE*>(Owner()->GetPage(id))) page->SaveSettings();
      Close();
      return;
    case 8:
      ButtonSound();
      LoadUserSettings();
      Close();
      return;
    case 9:
      ButtonSound();
      LoadDefaults();
      return;
    default: KERNEL_LOG("Unknown source of Event_NewValue!");
  }
}

void KV_LookAtSettingsFiles() {
  for (const char* file : {kAudioSettingsFile, kVideoSettingsFile}) KV_LookAtPlayerFile(file, "OPTIONS: ");
}

void SETTINGS_PAGE::SourceOptionsScript(const char* name) {
  KV_LookAtSettingsFiles();
  // The interpreter goes once the script has run: what it defined lives in the global sets.
  Tcl_Interp* script = tcl::CreateInterp();
  if (!script) return;
  RegisterPrototypeCommands(script);
  if (tcl::EvalFile(script, name) != TCL_OK)
    KERNEL_LOG("SCRIPT " << name << " FAILED: " << tcl::GetResult(script));
  // The error text above is read from the interpreter, so the deletion has to come last.
  tcl::DeleteInterp(script);
}

void SETTINGS_PAGE::DrawSection(DRAW_PORT* port, int32_t y, uint32_t text_colour, uint32_t bar_colour,
                                const char* title, const char* second_title) {
  if (!port) return;
  CANVAS_STATE saved(port);
  const RECT bar{30, y, frame_.width - 60, 11};
  port->SetForeColor(bar_colour);
  port->FillRect(bar.x, bar.y, bar.width, bar.height);
  port->SetFont(OptionsFont());
  port->SetForeColor(text_colour);
  port->SetTransferMode(kTransferKeyed);
  // Without a font the bar is still painted, but bare of titles.
  if (!port->GetFont()) return;
  if (title) port->DrawStringInRect(bar, kAlignLeft, 4, 0, title, -1);
  if (second_title) port->DrawStringInRect(bar, kAlignLeft, 4, 0, second_title, -1);
}

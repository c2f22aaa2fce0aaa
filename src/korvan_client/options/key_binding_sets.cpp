#include "korvan_client/options/key_binding_sets.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gui/canvas_state.h"
#include "gui/draw_port.h"
#include "gui/font.h"
#include "gui/interface_fonts.h"
#include "gui/gui_state.h"
#include "gui/key_chord.h"
#include "gui/key_map.h"
#include "gui/scroll_bar.h"
#include "korvan_client/ui/key_bindings.h"
#include "korvan_client/ui/player_files.h"
#include "korvan_client/options/option_controls.h"
#include "korvan_client/options/options_window.h"
#include "korvan_shared/player_tuning.h"
#include "shared_kernel/tcl_interp.h"
#include "shared_kernel/kernel.h"

const char* const kReservedKeys[kReservedKeyCount] = {
    "Escape",    "Tab",       "Shift-Tab", "Return",    "1",         "2",         "3",         "4",
    "5",         "6",         "7",         "8",         "9",         "Control-1", "Control-2", "Control-3",
    "Control-4", "Control-5", "Control-6", "Control-7", "Control-8", "Control-9",
};

namespace {

constexpr const char* kUserKeyFile = "..\\keysuser.tcl";
constexpr const char* kScriptBindFile = "..\\scriptbind.tcl";

constexpr uint32_t kHeaderBackground = 0x00FF00;
constexpr uint32_t kHeaderText = kSolidBlack;
constexpr uint32_t kWaitingFrame = 0x00FF00;
constexpr uint32_t kFocusBackground = 0x002628;
constexpr uint32_t kText = 0x02BB88;
constexpr uint32_t kBlinkOn = 0x00FF00;
constexpr uint32_t kBlinkOff = kSolidBlack;

// Shared by all rows: the ticks since the waiting key text last changed colour.
int g_blink_counter = 0;


// The rows' text: the display's 9-point Arial interface font.
FONT* RowFont() { return InterfaceFonts().arial9; }

KEY_MAP* Temporary() { return FindKeyMap("temporary"); }

// A new key in the toggle form of a toggle binding: the key with the toggle bit, modifier and
// release bits dropped.
uint16_t ToggleForm(uint16_t code) { return static_cast<uint16_t>((code & 0x60FF) | kKeyToggle); }

std::string Chord(uint16_t code) { return FormatKeyChord(code, false); }

template <typename... ARGS>
std::string Format(const char* format, ARGS... args) {
  const int length = std::snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

bool SameName(const std::string& a, const char* b) { return b && strcasecmp(a.c_str(), b) == 0; }

// Whether two bindings of one key answer a key press or release in common: a toggle binding
// answers its key pressed and released under every modifier, an any binding its key under every
// modifier; others their own modifiers, pressed or released as they say.
bool AnswerTheSameKey(uint16_t a, uint16_t b) {
  if ((a & 0xFF) != (b & 0xFF)) return false;
  if ((a | b) & kKeyToggle) return true;
  if ((a & kKeyRelease) != (b & kKeyRelease)) return false;
  return ((a | b) & kKeyAny) || (a & kKeyModifiers) == (b & kKeyModifiers);
}

// A key no action can take: the reserved chords, and every key whose presses the game-play
// screen keeps for itself, so that a binding of it would not act there. The answer is the chord
// the screen keeps (for a toggle key, the one of its chords it keeps: Control-I of Toggle-I), 0
// for a key an action can take.
uint16_t ReservedChord(uint16_t code) {
  for (const char* chord : kReservedKeys)
    if (ParseKeyChord(chord) == code) return code;
  return GameScreenKeptChord(code);
}

// Whether the action is a mouse button's: bound in its toggle form by the game's own keys, or by
// the key the row starts with.
bool IsToggleAction(const char* action, uint16_t key) {
  const KEY_MAP* defaults = FindKeyMap("default");
  return (key & kKeyToggle) || (defaults && (defaults->FindCodeForAction(action) & kKeyToggle));
}

// Text-mode lines: each ends with CR LF and is flushed at once.
}  // namespace

KEY_BINDING_ROW::KEY_BINDING_ROW(KEY_BINDING_EDITOR* editor, const RECT& frame, const char* action,
                                 const char* description, uint16_t key, EVENT_HANDLER* listener, intptr_t value)
    : WIDGET(editor, frame, listener, value),
      editor_(editor),
      shown_key_(key),
      saved_key_(key),
      action_(action ? action : ""),
      description_(description ? description : ""),
      header_(action_.find("Section") != std::string::npos),
      reserved_(action_.find("Reserved") != std::string::npos),
      toggle_(IsToggleAction(action_.c_str(), key)) {
  if (header_) {
    SetFocusable(false);
    return;
  }
  frame_ = RECT{kIndent, frame.y, frame.Right() - kIndent, frame.height};
  if (reserved_) {
    SetFocusable(false);
    reserved_label_ = KEY_BINDINGS::GetCommandExtra(action_.c_str());
  }
}

void KEY_BINDING_ROW::OnLBTD(WIDGET_EVENT*) {
  if (header_ || reserved_) return;
  SetCapture(0);
}

void KEY_BINDING_ROW::OnLBTU(WIDGET_EVENT*) {
  if (header_ || reserved_) return;
  ReleaseCapture();
  Focus();
  Activate();
}

void KEY_BINDING_ROW::OnTICK(WIDGET_EVENT*) {
  if (!IsSelected()) return;
  const int count = g_blink_counter++;
  if ((blink_ && count == 9) || (!blink_ && count == 4)) {
    blink_ = !blink_;
    g_blink_counter = 0;
    InvalidateSelf();
  }
}

void KEY_BINDING_ROW::OnENTR(WIDGET_EVENT*) {
  if (header_ || reserved_) return;
  editor_->TakeToolkitFocus();
  Focus();
}

void KEY_BINDING_ROW::OnLEAV(WIDGET_EVENT*) {
  if (header_ || reserved_ || editor_->GetFocusedRow() != this) return;
  editor_->TakeToolkitFocus();
  PostEvent(kEventTLEA, this, 0, 0);
  editor_->SetFocusedRow(nullptr);
}

void KEY_BINDING_ROW::OnTENT(WIDGET_EVENT*) {
  if (header_ || reserved_) return;
  ShowFocus(true);
}

void KEY_BINDING_ROW::OnTLEA(WIDGET_EVENT*) {
  if (header_ || reserved_) return;
  if (state_ == STATE::kIdle) {
    // A key typed but not committed is dropped.
    if (KEY_MAP* temporary = Temporary()) shown_key_ = temporary->FindCodeForAction(action_.c_str());
    ShowFocus(false);
    SetSelected(false, true);
  }
  ReleaseCapture();
}

void KEY_BINDING_ROW::OnCaptureLost() { blink_ = true; }

void KEY_BINDING_ROW::Activate() {
  SetSelected(true, true);
  SetCapture(0);
}

bool KEY_BINDING_ROW::ShowFocus(bool on) {
  highlight_ = on;
  InvalidateSelf();
  return on;
}

void KEY_BINDING_ROW::Focus() {
  if (editor_->GetFocusedRow() == this) return;
  editor_->TakeToolkitFocus();
  if (KEY_BINDING_ROW* old = editor_->GetFocusedRow()) PostEvent(kEventTLEA, old, 0, 0);
  editor_->SetFocusedRow(this);
  PostEvent(kEventTENT, this, 0, 0);
  editor_->EnsureVisible(this);
}

void KEY_BINDING_ROW::Draw(DRAW_PORT* port, RECT rect) {
  if (IntersectRect(rect, frame_).IsEmpty()) return;
  // The text stands on whatever the row shows behind it: the header's band, the focus fill or the
  // page.
  CANVAS_STATE saved(port);
  port->SetTransferMode(kTransferKeyed);
  port->SetFont(RowFont());
  const RECT text_rect{frame_.x + 3, frame_.y, frame_.width - 3, frame_.height};
  if (header_) {
    port->SetForeColor(kHeaderBackground);
    port->FillRect(frame_.x, frame_.y, frame_.width, frame_.height);
    port->SetForeColor(kHeaderText);
    port->DrawStringInRect(text_rect, kAlignLeft, 0, 0, description_.c_str(), -1);
    return;
  }
  if (IsSelected()) {
    port->SetForeColor(kWaitingFrame);
    port->FrameRect(frame_.x, frame_.y, frame_.width, frame_.height, 1, 1);
  } else if (highlight_) {
    port->SetForeColor(kFocusBackground);
    port->FillRect(frame_.x, frame_.y, frame_.width, frame_.height);
  }
  port->SetForeColor(kText);
  port->DrawStringInRect(text_rect, kAlignLeft, 0, 0, description_.c_str(), -1);
  std::string key_text;
  if (reserved_) key_text = reserved_label_;
  else key_text = shown_key_ == 0 ? " --- " : Chord(shown_key_);
  if (!reserved_ && IsSelected()) port->SetForeColor(blink_ ? kBlinkOn : kBlinkOff);
  // A key wider than its column (the mouse buttons' "Toggle-RightButton") is drawn whole: it ends
  // two units short of the row's right edge and reaches left into the free end of the
  // description's column, never over the description itself.
  RECT key_rect{kKeyColumn + 1, frame_.y, frame_.Right() - kKeyColumn - 1, frame_.height};
  if (FONT* font = port->GetFont()) {
    const int32_t width = font->GetTextWidth(key_text.c_str(), -1, 0);
    const int32_t description_end = text_rect.x + font->GetTextWidth(description_.c_str(), -1, 0) + 6;
    const int32_t left = std::max(description_end, frame_.Right() - 2 - width);
    if (left < key_rect.x) key_rect = RECT{left, frame_.y, frame_.Right() - left, frame_.height};
  }
  port->DrawStringInRect(key_rect, kAlignLeft, 0, 0, key_text.c_str(), -1);
}

void KEY_BINDING_ROW::DispatchEvent(WIDGET_EVENT* event) {
  if (event->code == kEventKEYD) {
    const uint16_t code = EventToKeyCode(*event);
    if (code & kKeyRelease) {
      WIDGET::DispatchEvent(event);
      return;
    }
    OnKey(code, event);
    return;
  }
  if (event->code == kEventErrO || event->code == kEventErrC) {
    Answer(event->code == kEventErrO);
    return;
  }
  WIDGET::DispatchEvent(event);
}

void KEY_BINDING_ROW::OnKey(uint16_t code, WIDGET_EVENT*) {
  if (code == 0) return;
  if (code == 27) {
    shown_key_ = saved_key_;
    Deselect();
    return;
  }
  if (code == 13) {
    BeginRebinding();
    Commit();
    return;
  }
  // A mouse button's row keeps the toggle form whatever its key shows (" --- " after another row
  // took its key).
  shown_key_ = toggle_ ? ToggleForm(code) : code;
  InvalidateSelf();
}

void KEY_BINDING_ROW::BeginRebinding() {
  taken_rows_.clear();
  before_.reset();
  if (KEY_MAP* temporary = Temporary()) {
    before_ = std::make_unique<KEY_MAP>();
    before_->CopyFrom(*temporary);
  }
}

void KEY_BINDING_ROW::GiveBackTakenKeys() {
  KEY_MAP* temporary = Temporary();
  if (before_ && temporary) temporary->CopyFrom(*before_);
  for (auto taken = taken_rows_.rbegin(); taken != taken_rows_.rend(); ++taken) {
    taken->row->shown_key_ = taken->shown_key;
    taken->row->saved_key_ = taken->saved_key;
    taken->row->InvalidateSelf();
  }
  taken_rows_.clear();
  before_.reset();
}

void KEY_BINDING_ROW::Deselect() {
  InvalidateSelf();
  SetSelected(false, true);
  ReleaseCapture();
}

void KEY_BINDING_ROW::Commit() {
  KEY_MAP* temporary = Temporary();
  if (!temporary || shown_key_ == 0) {
    SetSelected(false, true);
    ReleaseCapture();
    return;
  }
  // The message box answers to the row's input face, so that its OK or CANCEL reaches the row as
  // "errO" or "errC" (to the row itself it would climb to the page, unanswered).
  OPTIONS_WINDOW* host = editor_->GetMessageHost();
  // A mouse button's row binds the toggle form of the key: that is the key checked below.
  const uint16_t old = temporary->FindCodeForAction(action_.c_str());
  if (toggle_) shown_key_ = ToggleForm(shown_key_);
  if (const uint16_t reserved = ReservedChord(shown_key_)) {
    // The notice names the key the screen keeps, the one of the toggle key's chords it keeps.
    state_ = STATE::kReservedNotice;
    message_ = Format("%s is a reserved key and cannot be rebound.", Chord(reserved).c_str());
    if (host) host->ShowMessage(InputFace(), message_.c_str(), false);
    shown_key_ = saved_key_;
    InvalidateSelf();
    return;
  }
  // The binding the new key would take key presses from: the newest of its key that answers a
  // press or release the new one answers too. The row's own bindings give way without a question,
  // except the primary click's, which no other key may take.
  const char* previous = nullptr;
  for (const auto& [code, action] : temporary->BindingsOfKey(shown_key_)) {
    if (!AnswerTheSameKey(code, shown_key_)) continue;
    if (strcasecmp(action.c_str(), "PrimaryButton") != 0 && SameName(action_, action.c_str())) continue;
    taken_key_ = code;
    taken_from_ = action;
    previous = taken_from_.c_str();
    break;
  }
  if (previous && strcasecmp(previous, "PrimaryButton") == 0) {
    // The key is refused: what earlier answers of this rebinding took goes back.
    GiveBackTakenKeys();
    state_ = STATE::kPrimaryNotice;
    std::string name = KEY_BINDINGS::GetCommandDescription(action_.c_str());
    if (name.empty()) name = description_.empty() ? action_ : description_;
    message_ = Format(
        "\"%s\" is already bound to Primary Mouse Click.\nYou need to re-bind Primary Mouse Click to another key "
        "before binding \"%s.\"",
        Chord(taken_key_).c_str(), name.c_str());
    if (host) host->ShowMessage(InputFace(), message_.c_str(), false);
    return;
  }
  if (previous) {
    // The question names the key as the other action's row shows it.
    state_ = STATE::kOverrideQuestion;
    message_ = Format("\"%s\" is already bound to %s\nChoose OK to override this binding.",
                      KEY_BINDINGS::GetCommandDescription(previous).c_str(), Chord(taken_key_).c_str());
    if (host) host->ShowMessage(InputFace(), message_.c_str(), true);
    return;
  }
  if (old) temporary->Unbind(old);
  temporary->Bind(shown_key_, action_.c_str(), nullptr);
  saved_key_ = shown_key_;
  taken_rows_.clear();
  before_.reset();
  SetSelected(false, true);
  ReleaseCapture();
}

void KEY_BINDING_ROW::Answer(bool ok) {
  if (state_ == STATE::kIdle) return;
  if (state_ == STATE::kOverrideQuestion && ok) {
    KEY_MAP* temporary = Temporary();
    if (!temporary) return;
    // The other action loses the key, and its row shows the key it has left, if any, and keeps
    // it: Escape there brings back that key, not the one taken.
    temporary->Unbind(taken_key_);
    for (KEY_BINDING_ROW* row = editor_->FirstRow(); row; row = KEY_BINDING_EDITOR::NextRow(row)) {
      if (row->shown_key_ == taken_key_ && SameName(row->action_, taken_from_.c_str())) {
        taken_rows_.push_back(TAKEN_ROW{row, row->shown_key_, row->saved_key_});
        row->shown_key_ = row->saved_key_ = temporary->FindCodeForAction(taken_from_.c_str());
        row->InvalidateSelf();
        break;
      }
    }
    // The key may answer a press that a further action has too (a toggle key takes every chord
    // of its key): that one is asked next, and the key is bound once none is left.
    state_ = STATE::kIdle;
    Commit();
    if (state_ != STATE::kIdle) return;
    InvalidateSelf();
    Focus();
    return;
  }
  if (!ok && state_ != STATE::kOverrideQuestion) return;
  // Cancel of the question, or OK of a notice: the bindings as they were before the key was
  // committed (the keys earlier answers took go back), the saved key again, waiting for another.
  if (state_ == STATE::kOverrideQuestion) GiveBackTakenKeys();
  state_ = STATE::kIdle;
  shown_key_ = saved_key_;
  InvalidateSelf();
  Focus();
  Activate();
}

KEY_BINDING_EDITOR::KEY_BINDING_EDITOR(OPTIONS_WINDOW* message_host, CHILD_OWNER* owner, const RECT& frame,
                                       SCROLL_BAR* scroll_bar, EVENT_HANDLER* listener, intptr_t value)
    : CLIP_CONTAINER(owner, frame, listener, value), scroll_bar_(scroll_bar), message_host_(message_host) {}

KEY_BINDING_EDITOR::~KEY_BINDING_EDITOR() = default;

void KEY_BINDING_EDITOR::TakeToolkitFocus() {
  if (GuiGetFocusWidget() != this) GuiSetFocusWidget(this);
}

void KEY_BINDING_EDITOR::OnTENT(WIDGET_EVENT*) { focused_ = nullptr; }

void KEY_BINDING_EDITOR::OnTLEA(WIDGET_EVENT*) {
  TakeToolkitFocus();
  if (focused_) PostEvent(kEventTLEA, focused_, 0, 0);
  focused_ = nullptr;
}

void KEY_BINDING_EDITOR::Activate() {
  if (focused_) focused_->Activate();
}

// The children list holds the newest child at the front: the first row made is at the back.
KEY_BINDING_ROW* KEY_BINDING_EDITOR::FirstRow() const { return dynamic_cast<KEY_BINDING_ROW*>(BackChild()); }
KEY_BINDING_ROW* KEY_BINDING_EDITOR::LastRow() const { return dynamic_cast<KEY_BINDING_ROW*>(FrontChild()); }
KEY_BINDING_ROW* KEY_BINDING_EDITOR::NextRow(KEY_BINDING_ROW* row) {
  return dynamic_cast<KEY_BINDING_ROW*>(InFrontOf(row));
}
KEY_BINDING_ROW* KEY_BINDING_EDITOR::PreviousRow(KEY_BINDING_ROW* row) {
  return dynamic_cast<KEY_BINDING_ROW*>(Behind(row));
}

bool KEY_BINDING_EDITOR::StepFocus(bool forward) {
  KEY_BINDING_ROW* row = nullptr;
  if (forward) row = focused_ ? PreviousRow(focused_) : LastRow();
  else row = focused_ ? NextRow(focused_) : FirstRow();
  while (row && !row->IsFocusable()) row = forward ? PreviousRow(row) : NextRow(row);
  if (!row) return false;
  TakeToolkitFocus();
  if (row != focused_) {
    if (focused_) PostEvent(kEventTLEA, focused_, 0, 0);
    focused_ = row;
    PostEvent(kEventTENT, row, 0, 0);
    EnsureVisible(row);
  }
  return true;
}

int32_t KEY_BINDING_EDITOR::LayoutRows(int32_t top) {
  for (KEY_BINDING_ROW* row = FirstRow(); row; row = NextRow(row)) {
    const RECT& f = row->GetFrame();
    row->SetFrame(RECT{f.x, top, f.width, f.height});
    top += f.height;
  }
  return top;
}

void KEY_BINDING_EDITOR::EnsureVisible(KEY_BINDING_ROW* row) {
  KEY_BINDING_ROW* first = FirstRow();
  if (!row || !first) return;
  const int32_t step = row->GetFrame().height;
  if (step <= 0) return;
  int32_t top = first->GetFrame().y;
  while (row->GetFrame().y < 0) {
    top += step;
    LayoutRows(top);
  }
  while (row->GetFrame().y + step > GetFrame().height && row->GetFrame().y > 0) {
    top -= step;
    LayoutRows(top);
  }
  if (scroll_bar_) scroll_bar_->SetScrollPos(-top, true, true);
}

void KEY_BINDING_EDITOR::RefreshFromTemporary() {
  KEY_MAP* temporary = Temporary();
  if (!temporary) {
    KERNEL_LOG("Missing temporary bindings set!!");
    return;
  }
  for (KEY_BINDING_ROW* row = FirstRow(); row; row = NextRow(row)) {
    if (row->IsHeader() || row->IsReserved()) continue;
    const uint16_t key = temporary->FindCodeForAction(row->GetAction().c_str());
    if (key == row->GetShownKey()) continue;
    row->SetShownKey(key);
    row->InvalidateSelf();
  }
}

namespace {
// A bound chat text (the client's bytes) as one word of the message-binding file, in printable
// ASCII alone, so that the file holds the same bytes after any number of runs and is read back the
// same in any locale: a text of printable ASCII as a Tcl list element ("{hello there}"), any other
// as QuoteBytes writes it ("Gr\u00FC\u00DFe").
std::string TextWord(const std::string& text) {
  const bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  return printable ? tcl::QuoteWord(text.c_str()) : tcl::QuoteBytes(text);
}
}  // namespace

void KV_SaveUserKeyBindings(const KEY_BINDING_EDITOR* editor) {
  // The whole file is made first and replaces the old one in one step, so a crash never leaves
  // the player with half a key file.
  std::string text;
  auto line = [&text](const std::string& words) { text += words + "\r\n"; };
  line("#### These are the User's Key Bindings ####");
  // The keys in force, not the ones the rows show: a row may show a key typed but not committed.
  // Every key of an action is written, in the order the set keeps them, which reading the file
  // back gives them again.
  const KEY_MAP* custom = FindKeyMap("custom");
  if (editor && custom) {
    for (KEY_BINDING_ROW* row = editor->FirstRow(); row; row = KEY_BINDING_EDITOR::NextRow(row)) {
      if (row->IsHeader()) continue;
      const KEY_MAP::SLOTS* slots = custom->FindBindingForAction(row->GetAction().c_str());
      if (!slots) continue;
      for (uint16_t code : *slots)
        if (code != 0) line("bind add custom " + std::string(FormatKeyChord(code, true)) + " " + row->GetAction());
    }
  }
  line("inverse_mouse\t" + std::to_string(player_tuning.mouse_y_sign));
  line(Format("mouse_sensitivity\t%g", static_cast<double>(player_tuning.mouse_sensitivity)));
  KV_SavePlayerFile(kUserKeyFile, text);
}

void KV_ReadUserKeyBindings(Tcl_Interp* interp) {
  // The file holds every action of the controls page with the key the player gave it, and no
  // line for an action the player left without a key.
  std::vector<std::string> listed;
  for (const auto& [index, action] : KEY_BINDINGS::CommandOrder())
    if (action != "SendBoundMessage") listed.push_back(action);
  KV_SourceIntoCustom(interp, kUserKeyFile, listed);
}

void WriteScriptBindings() {
  // Made whole, then put in place in one step: a crash never leaves half a file.
  std::string text;
  auto line = [&text](const std::string& words) { text += words + "\r\n"; };
  line("#### These are the User's Message Bindings ####");
  const KEY_MAP* custom = FindKeyMap("custom");
  const KEY_MAP::SLOTS* slots = custom ? custom->FindBindingForAction("SendBoundMessage") : nullptr;
  if (slots) {
    for (uint16_t code : *slots) {
      const char* text_bound = code ? custom->LookupBoundText(code) : nullptr;
      if (!text_bound) continue;
      line("bind add custom " + std::string(FormatKeyChord(code, true)) + " SendBoundMessage " + TextWord(text_bound));
    }
  }
  KV_SavePlayerFile(kScriptBindFile, text);
}

void ReadScriptBindings(Tcl_Interp* interp) {
  // The file holds every key that sends a chat text: the ones the client started with give way.
  KV_SourceIntoCustom(interp, kScriptBindFile, {"SendBoundMessage"});
}

#pragma once
// The key-binding editor of the controls page: one row per bindable action, with the action's
// description and its key. A row takes a new key when the player clicks it and presses the key;
// Return commits it into the working set "temporary", Escape brings back the saved key. The 22
// keys the game-play state keeps for itself can not be bound, the key of "PrimaryButton" can not
// be taken, and taking another action's key asks first. The page writes the user key file
// "..\keysuser.tcl" from the rows when the player accepts.
#include <tcl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/container_widget.h"
#include "gui/key_map.h"
#include "gui/widget.h"

class KEY_BINDING_EDITOR;
class OPTIONS_WINDOW;
class SCROLL_BAR;

// The 22 reserved chord texts, in order.
constexpr int kReservedKeyCount = 22;
extern const char* const kReservedKeys[kReservedKeyCount];

class KEY_BINDING_ROW : public WIDGET {
 public:
  enum class STATE { kIdle, kOverrideQuestion, kReservedNotice, kPrimaryNotice };
  static constexpr int32_t kKeyColumn = 274;
  static constexpr int32_t kIndent = 24;

  // An action name holding "Section" makes a header row, one holding "Reserved" a reserved row;
  // neither takes the focus. Other rows are indented to x = 24.
  KEY_BINDING_ROW(KEY_BINDING_EDITOR* editor, const RECT& frame, const char* action, const char* description,
                  uint16_t key, EVENT_HANDLER* listener, intptr_t value);

  void OnLBTD(WIDGET_EVENT* event) override;
  void OnLBTU(WIDGET_EVENT* event) override;
  void OnTICK(WIDGET_EVENT* event) override;
  void OnENTR(WIDGET_EVENT* event) override;
  void OnLEAV(WIDGET_EVENT* event) override;
  void OnTENT(WIDGET_EVENT* event) override;
  void OnTLEA(WIDGET_EVENT* event) override;
  void OnCaptureLost() override;
  void Draw(DRAW_PORT* port, RECT rect) override;
  void Activate() override;
  bool ShowFocus(bool on) override;
  // Keys, and the message box's answers "errO" and "errC".
  void DispatchEvent(WIDGET_EVENT* event) override;

  uint16_t GetShownKey() const { return shown_key_; }
  uint16_t GetSavedKey() const { return saved_key_; }
  void SetShownKey(uint16_t key) { shown_key_ = key; }
  const std::string& GetAction() const { return action_; }
  const std::string& GetMessageText() const { return message_; }
  STATE GetRowState() const { return state_; }
  bool IsHeader() const { return header_; }
  bool IsReserved() const { return reserved_; }
  bool IsHighlighted() const { return highlight_; }
  bool IsBlinkOn() const { return blink_; }

  // Gives the row the editor's focus (the old focused row loses it) and scrolls it into view.
  void Focus();

 private:
  // A row's keys as they were before a rebinding took them.
  struct TAKEN_ROW {
    KEY_BINDING_ROW* row;
    uint16_t shown_key;
    uint16_t saved_key;
  };

  KEY_BINDING_EDITOR* Editor() const { return editor_; }
  void OnKey(uint16_t code, WIDGET_EVENT* event);
  void Commit();
  void Deselect();
  void Answer(bool ok);
  // A rebinding that asks before it takes other actions' keys: what "temporary" and the other rows
  // held when it began, given back when it ends without binding (a question's CANCEL, or a notice
  // after the OK of an earlier question).
  void BeginRebinding();
  void GiveBackTakenKeys();

  KEY_BINDING_EDITOR* editor_;
  uint16_t shown_key_;
  uint16_t saved_key_;
  std::string action_;
  std::string description_;
  std::string reserved_label_;
  bool highlight_ = false;
  bool header_;
  bool reserved_;
  bool toggle_;
  bool blink_ = false;
  std::string message_;
  STATE state_ = STATE::kIdle;
  // The binding the override question asks about: its code and its action.
  uint16_t taken_key_ = 0;
  std::string taken_from_;
  // The running rebinding's "temporary" as it began, and the rows whose keys its OKs took.
  std::unique_ptr<KEY_MAP> before_;
  std::vector<TAKEN_ROW> taken_rows_;
};

class KEY_BINDING_EDITOR : public CLIP_CONTAINER {
 public:
  KEY_BINDING_EDITOR(OPTIONS_WINDOW* message_host, CHILD_OWNER* owner, const RECT& frame, SCROLL_BAR* scroll_bar,
                     EVENT_HANDLER* listener, intptr_t value);
  ~KEY_BINDING_EDITOR() override;

  void OnTENT(WIDGET_EVENT* event) override;
  void OnTLEA(WIDGET_EVENT* event) override;
  void Activate() override;
  bool StepFocus(bool forward) override;

  // Places the rows one below the other from `top`; answers the y below the last.
  int32_t LayoutRows(int32_t top);
  void EnsureVisible(KEY_BINDING_ROW* row);
  // Every editable row shows the key "temporary" holds for its action.
  void RefreshFromTemporary();

  // The rows, top to bottom (the order they were made in).
  KEY_BINDING_ROW* FirstRow() const;
  static KEY_BINDING_ROW* NextRow(KEY_BINDING_ROW* row);
  static KEY_BINDING_ROW* PreviousRow(KEY_BINDING_ROW* row);
  KEY_BINDING_ROW* LastRow() const;

  KEY_BINDING_ROW* GetFocusedRow() const { return focused_; }
  void SetFocusedRow(KEY_BINDING_ROW* row) { focused_ = row; }
  OPTIONS_WINDOW* GetMessageHost() const { return message_host_; }
  // Makes the editor the toolkit's focus widget when it is not.
  void TakeToolkitFocus();

 private:
  KEY_BINDING_ROW* focused_ = nullptr;
  SCROLL_BAR* scroll_bar_;
  OPTIONS_WINDOW* message_host_;
};

// Writes "..\keysuser.tcl" with the bindings in force, "custom", for the editor's rows (only the
// mouse settings when there is no editor): the header, "bind add custom CHORD ACTION" for every
// key of each row's action, top to bottom, then the mouse's vertical sign and sensitivity.
void KV_SaveUserKeyBindings(const KEY_BINDING_EDITOR* editor);
// Writes "..\scriptbind.tcl" from the "custom" map: the header line and one "bind" line for each
// of the (at most eight) keys bound to "SendBoundMessage" with a text. The chord and the text are
// written as Tcl list elements, so that sourcing the file binds exactly the same text again.
void WriteScriptBindings();
// Reads "..\scriptbind.tcl", when it exists, into "custom" at start-up: its keys replace the
// message bindings "custom" had; a file that fails leaves "custom" as it was (logged).
void ReadScriptBindings(Tcl_Interp* interp);
// Reads "..\keysuser.tcl", when it exists, into "custom" at start-up: the actions the controls
// page lists keep exactly the keys the file gives them (none when it names none), the others
// their default keys; a file that fails leaves "custom" as it was, and the failure is logged.
// The interpreter needs the commands the file uses (bind, inverse_mouse, mouse_sensitivity).
void KV_ReadUserKeyBindings(Tcl_Interp* interp);

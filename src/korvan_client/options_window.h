#pragma once
// The options window: created at start-up, destroyed at shutdown; it owns the global message box.
class EVENT_HANDLER;

class OPTIONS_WINDOW {
 public:
  explicit OPTIONS_WINDOW(int flags);
  ~OPTIONS_WINDOW();
  bool IsOpen() const { return open_; }
  // Shows a question or notice in the global message box; its OK and Cancel answer the listener
  // with "errO" and "errC". The message box is not built yet: nothing is shown.
  void ShowMessage(EVENT_HANDLER* listener, const char* text, bool with_cancel);

 private:
  bool open_ = false;
};

extern OPTIONS_WINDOW* options_window;

#pragma once
// The options window: created at start-up, destroyed at shutdown; it owns the global message box.
class OPTIONS_WINDOW {
 public:
  explicit OPTIONS_WINDOW(int flags);
  ~OPTIONS_WINDOW();
  bool IsOpen() const { return open_; }

 private:
  bool open_ = false;
};

extern OPTIONS_WINDOW* options_window;

#pragma once
// The options window: created at start-up, destroyed at shutdown; it owns the global message box.
// Its pages are not built yet: opening it only marks it open.
class DRAW_PORT;
class EVENT_HANDLER;
class WINDOW;

class OPTIONS_WINDOW {
 public:
  explicit OPTIONS_WINDOW(int flags);
  ~OPTIONS_WINDOW();
  bool IsOpen() const { return open_; }
  // Opens the window over the owner window.
  void Enter(int flag);
  // The window the options window opens over (the game-play HUD); none when there is none.
  void SetOwnerWindow(WINDOW* owner) { owner_ = owner; }
  WINDOW* GetOwnerWindow() const { return owner_; }
  // Repaints the dirty areas of the frame, the current page and the message box; paints the page
  // and the message box onto the draw port.
  void RepaintWindows() {}
  void BroadcastTick(DRAW_PORT*) {}
  // Shows a question or notice in the global message box; its OK and Cancel answer the listener
  // with "errO" and "errC". The message box is not built yet: nothing is shown.
  void ShowMessage(EVENT_HANDLER* listener, const char* text, bool with_cancel);

 private:
  bool open_ = false;
  WINDOW* owner_ = nullptr;
};

extern OPTIONS_WINDOW* options_window;

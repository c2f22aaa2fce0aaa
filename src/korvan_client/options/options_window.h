#pragma once
// The options window: one object of the process, created at start-up and destroyed at shutdown.
// It shows one page at a time in a 640 by 480 frame over the game screen (the main page, the audio,
// video and controls pages and the log-out confirmation), and it is the client's global message
// box: any part of the client shows a short text with OK, or OK and CANCEL, over whatever screen is
// current and receives the answer as an event ('errO' or 'errC' with the caller's value).
//
// OPTIONS_PAGE is the base of every page and of the message box: background art, an off-screen
// image, the buttons picture "art\options_buttons.bmp" and the keyboard walk between controls.
// Pages and the box are children of the frame; they are closed by the toolkit's deletion rule, so a
// page may close the window from its own button's notification.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/framed_dialog.h"
#include "gui/widget.h"

class CRendererPixelMap;
class OPTIONS_MESSAGE_BOX;
class OPTIONS_PAGE;
class SCREEN_WINDOW;
class WINDOW;

// Answers of the message box.
constexpr uint32_t kEventErrO = GuiFourCC("errO");
constexpr uint32_t kEventErrC = GuiFourCC("errC");

// The ids of the pages.
enum OPTION_ID : int {
  kOptionNone = -1,
  kOptionMain = 0,
  kOptionAudio = 1,
  kOptionVideo = 2,
  kOptionControls = 3,
  kOptionLogout = 4,
};

class OPTIONS_WINDOW : public EVENT_HANDLER {
 public:
  // backdrop: the window invalidated under a page that is disabled or a box that goes away.
  explicit OPTIONS_WINDOW(WINDOW* backdrop);
  ~OPTIONS_WINDOW() override;

  // Opens the frame with the movement keys held back; with show_main_page, on the main page.
  // Callers open it only while it is closed (the frame is none).
  void Enter(bool show_main_page);
  // Closes the frame and every page.
  void Exit();
  // Shows the page of the id, built on first use (the log-out page anew each time).
  void SwitchPage(int id);
  // The global message box: a box already open is replaced without an answer. The answer reaches
  // the listener, or without one climbs the box's owners, as 'errO' or 'errC' with the value.
  void ShowMessage(EVENT_HANDLER* listener, const char* text, bool two_buttons, int value = 0);
  void CloseMessage();
  // Events of the frame and the pages: to the box when one is open, else to the current page.
  void Notify(WIDGET_EVENT* event);
  int32_t HandleEvent(WIDGET_EVENT* event) override;
  // Per frame: the dirty areas of the frame, the page and the box into their images, then the
  // page and the box onto the screen.
  void Repaint();
  void PaintTo(DRAW_PORT* canvas);
  // Ends the program, held back for a while in another player's camp.
  void QuitGame();

  void SetBackdrop(WINDOW* backdrop) { backdrop_ = backdrop; }
  WINDOW* GetBackdrop() const { return backdrop_; }
  SCREEN_WINDOW* GetFrame() const { return frame_; }
  OPTIONS_PAGE* GetCurrentPage() const { return current_page_; }
  OPTIONS_PAGE* GetPage(int id) const;
  OPTIONS_MESSAGE_BOX* GetMessageBox() const { return message_box_; }
  int GetOptionId() const { return option_id_; }
  bool IsOpen() const { return frame_ != nullptr; }

  // The microsecond clock of the external-camp delay; tests set their own.
  static void SetClock(int64_t (*now_us)());
  // The process-wide stamp of the first held-back quit (0: none).
  static int64_t& ExitStamp();

 private:
  void InvalidateBackdrop(const RECT& rect);
  // Closes a widget now, or by the deletion rule while events are being handled.
  static void Dispose(WIDGET* widget);

  OPTIONS_PAGE* current_page_ = nullptr;
  OPTIONS_PAGE* audio_page_ = nullptr;
  OPTIONS_PAGE* video_page_ = nullptr;
  OPTIONS_PAGE* controls_page_ = nullptr;
  OPTIONS_PAGE* main_page_ = nullptr;
  int option_id_ = kOptionNone;
  OPTIONS_MESSAGE_BOX* message_box_ = nullptr;
  SCREEN_WINDOW* frame_ = nullptr;
  WINDOW* backdrop_ = nullptr;
};

extern OPTIONS_WINDOW* options_window;

class OPTIONS_PAGE : public FramedDialog {
 public:
  OPTIONS_PAGE(OPTIONS_WINDOW* owner, CHILD_OWNER* parent, DRAW_PORT* canvas, const RECT& layout,
               EVENT_HANDLER* listener, intptr_t value, const char* background);
  ~OPTIONS_PAGE() override;

  // What its controls report and what the window passes on; the base handles keys.
  virtual void OnEvent(WIDGET_EVENT* event) { OnKey(event); }
  // Escape.
  virtual void Close() {}
  // Tab, the arrows, Return and Escape; other keys go to the game-play state.
  void OnKey(WIDGET_EVENT* event);
  void FocusNext() { StepFocus(true); }
  void FocusPrevious() { StepFocus(false); }
  // Copies the image to the canvas while the page is shown.
  void PaintTo(DRAW_PORT* canvas) override;
  void OnKEYD(WIDGET_EVENT* event) override { OnEvent(event); }

  // The listener of the page's own controls.
  EVENT_HANDLER* Sink() { return &sink_; }
  OPTIONS_WINDOW* Owner() const { return owner_; }
  CRendererPixelMap* ButtonsImage() const { return buttons_.get(); }

 protected:
  // A bitmap button on the buttons picture, reporting to the sink; pictures: normal, hover,
  // selected, pressed, disabled.
  WIDGET* AddBitmapButton(intptr_t command, const RECT& rect, POINT normal, POINT hover, POINT selected,
                          POINT pressed, POINT disabled);
  // Plays the options pages' button sound.
  static void ButtonSound();

 private:
  class SINK : public EVENT_HANDLER {
   public:
    explicit SINK(OPTIONS_PAGE* page) : page_(page) {}
    int32_t HandleEvent(WIDGET_EVENT* event) override;

   private:
    OPTIONS_PAGE* page_;
  };
  bool StepFocus(bool forward) override;

  OPTIONS_WINDOW* owner_;
  SINK sink_{this};
  std::unique_ptr<CRendererPixelMap> buttons_;
};

class OPTIONS_MESSAGE_BOX : public OPTIONS_PAGE {
 public:
  static constexpr intptr_t kOk = 7;
  static constexpr intptr_t kCancel = 8;

  OPTIONS_MESSAGE_BOX(OPTIONS_WINDOW* owner, CHILD_OWNER* parent, DRAW_PORT* canvas, const RECT& layout,
                      EVENT_HANDLER* listener, const char* text, bool two_buttons, int value);

  void OnEvent(WIDGET_EVENT* event) override;
  void Draw(DRAW_PORT* port, RECT rect) override;
  // Places the buttons along the bottom.
  void SetFrame(const RECT& rect) override;
  // Sizes the box to its text and centres it in its parent.
  void FitText();

  const std::string& GetText() const { return text_; }
  int GetAnswerValue() const { return value_; }
  WIDGET* GetOk() const { return ok_; }
  WIDGET* GetCancel() const { return cancel_; }

 private:
  std::string text_;
  int value_;
  WIDGET* ok_ = nullptr;
  WIDGET* cancel_ = nullptr;
};

class OPTIONS_MAIN_PAGE : public OPTIONS_PAGE {
 public:
  OPTIONS_MAIN_PAGE(OPTIONS_WINDOW* owner, CHILD_OWNER* parent, DRAW_PORT* canvas, const RECT& layout,
                    EVENT_HANDLER* listener, intptr_t value, const char* background);
  void OnEvent(WIDGET_EVENT* event) override;
  void Close() override;
  WIDGET* GetLogoutButton() const { return logout_; }

 private:
  WIDGET* logout_ = nullptr;
};

class OPTIONS_LOGOUT_PAGE : public OPTIONS_PAGE {
 public:
  OPTIONS_LOGOUT_PAGE(OPTIONS_WINDOW* owner, CHILD_OWNER* parent, DRAW_PORT* canvas, const RECT& layout,
                      EVENT_HANDLER* listener, intptr_t value, const char* background);
  void SetVisible(bool show, bool invalidate) override;
  void OnEvent(WIDGET_EVENT* event) override;
  void Draw(DRAW_PORT* port, RECT rect) override;
  void Close() override;
  // The lines the page shows for the local player, each with its offset.
  struct LINE {
    std::string text;
    int offset;
  };
  static std::vector<LINE> Lines();
  WIDGET* GetLogoutButton() const { return logout_; }

 private:
  WIDGET* logout_ = nullptr;
};

// The options window's service to the rest of the client: the display's writer of the user's
// video settings. (The simulation's messages reach the window's box through the shell's adapter.)
void KV_InstallOptionsServices();

#pragma once
// Message boxes. Without a display a box is handed to the note sink (the kernel's log) and answered
// at once with its default button; the display installs a presenter that shows a real box.
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {

enum class MessageBoxButtons { Ok, OkCancel, YesNo, AbortRetryIgnore };
enum class MessageBoxAnswer { Ok, Cancel, Yes, No, Abort, Retry, Ignore };

struct MessageBoxRequest {
  WindowHandle owner = nullptr;
  std::string text;
  std::string title;
  MessageBoxButtons buttons = MessageBoxButtons::Ok;
};

// Shows a real box and answers the button pressed.
using MessageBoxPresenter = MessageBoxAnswer (*)(const MessageBoxRequest& request);
// Installs the presenter (null: headless again); answers the previous one.
MessageBoxPresenter set_message_box_presenter(MessageBoxPresenter presenter);

// Where a box's title and text are noted: every box, shown or not, is noted first.
using MessageBoxNote = void (*)(const MessageBoxRequest& request);
MessageBoxNote set_message_box_note(MessageBoxNote note);

// Shows the box, or headless answers at once: Ok or Yes, and Ignore for Abort, Retry and Ignore (a
// box nobody sees never ends the program). Main thread only.
MessageBoxAnswer show_message_box(WindowHandle owner, const char* text, const char* title,
                                  MessageBoxButtons buttons = MessageBoxButtons::Ok);


// A modal choice of one entry of a list, with OK and Cancel: the index chosen, or -1 for Cancel.
struct ChoiceRequest {
  std::string title;
  std::vector<std::string> entries;
  int selected = 0;  // the entry selected at first
};
using ChoicePresenter = int (*)(const ChoiceRequest& request);
ChoicePresenter set_choice_presenter(ChoicePresenter presenter);
// Notes the choice like a message box and shows it: through the presenter when one is installed,
// else in a dialog window of its own on the window system. Answers the entry chosen, -1 for
// Cancel, kChoiceNotShown (choice_dialog.h) when there is no window system to show it on, or
// kChoiceInterrupted when Ctrl+C or SIGTERM came while it waited.
// Main thread only.
int show_choice(const ChoiceRequest& request);

}  // namespace platform

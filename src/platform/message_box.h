#pragma once
// Message boxes. Without a display a box is handed to the note sink (the kernel's log) and answered
// at once with its default button; the display installs a presenter that shows a real box.
#include <string>

#include "platform/window.h"

namespace platform {

enum class MessageBoxButtons { Ok, OkCancel, YesNo };
enum class MessageBoxAnswer { Ok, Cancel, Yes, No };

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

// Shows the box, or headless answers the first button (Ok or Yes) at once. Main thread only.
MessageBoxAnswer show_message_box(WindowHandle owner, const char* text, const char* title,
                                  MessageBoxButtons buttons = MessageBoxButtons::Ok);

}  // namespace platform

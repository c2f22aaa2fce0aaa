/*
 * Passes message boxes and choice lists through replaceable hooks held in unsynchronised globals.
 * A request goes to the note sink, then to its presenter; without one, a box gets a fixed answer
 * and a choice tries its own window. Each setter returns the previous hook, so a caller can
 * restore it.
 */
#include "platform/message_box.h"

#include "platform/choice_dialog.h"
#include "platform/game_window.h"

namespace platform {

namespace {
MessageBoxPresenter g_presenter = nullptr;
MessageBoxNote g_note = nullptr;
ChoicePresenter g_choice = nullptr;
}  // namespace

MessageBoxPresenter set_message_box_presenter(MessageBoxPresenter presenter) {
  MessageBoxPresenter previous = g_presenter;
  g_presenter = presenter;
  return previous;
}

MessageBoxNote set_message_box_note(MessageBoxNote note) {
  MessageBoxNote previous = g_note;
  g_note = note;
  return previous;
}

MessageBoxAnswer show_message_box(WindowHandle owner, const char* text, const char* title,
                                  MessageBoxButtons buttons) {
  MessageBoxRequest request;
  request.owner = owner;
  // Constructing a std::string from a null pointer is undefined, so null becomes empty text.
  request.text = text ? text : "";
  request.title = title ? title : "";
  request.buttons = buttons;
  if (g_note) g_note(request);
  if (g_presenter) return g_presenter(request);
  switch (buttons) {
    case MessageBoxButtons::YesNo: return MessageBoxAnswer::Yes;
    case MessageBoxButtons::AbortRetryIgnore: return MessageBoxAnswer::Ignore;
    // OkCancel lands here too and answers Ok.
    default: return MessageBoxAnswer::Ok;
  }
}

ChoicePresenter set_choice_presenter(ChoicePresenter presenter) {
  ChoicePresenter previous = g_choice;
  g_choice = presenter;
  return previous;
}

int show_choice(const ChoiceRequest& request) {
  if (g_note) {
    MessageBoxRequest note;
    note.title = request.title;
    // Entries "A" and "B" are noted as "A, B"; empty leading entries add no comma.
    for (const std::string& entry : request.entries) note.text += (note.text.empty() ? "" : ", ") + entry;
    g_note(note);
  }
  if (g_choice) return g_choice(request);
  // Tested after the presenter, which therefore also serves headless runs.
  if (display_is_headless()) return kChoiceNotShown;
  return show_choice_window(request);
}

}  // namespace platform

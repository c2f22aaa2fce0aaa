#include "platform/message_box.h"

namespace platform {

namespace {
MessageBoxPresenter g_presenter = nullptr;
MessageBoxNote g_note = nullptr;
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
  request.text = text ? text : "";
  request.title = title ? title : "";
  request.buttons = buttons;
  if (g_note) g_note(request);
  if (g_presenter) return g_presenter(request);
  return buttons == MessageBoxButtons::YesNo ? MessageBoxAnswer::Yes : MessageBoxAnswer::Ok;
}

}  // namespace platform

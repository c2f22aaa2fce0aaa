/*
 * Turns printf-style calls into finished text in a stack buffer and passes it to a platform sink,
 * either the debugger output or a message box. A null format is dropped before the argument list
 * is opened.
 */
#include "engine/ut_debug.h"

#include <cstdarg>
#include <cstdio>

#include "platform/debug_output.h"
#include "platform/message_box.h"

namespace {

void ShowBox(const char* text) { platform::show_message_box(nullptr, text, "", platform::MessageBoxButtons::Ok); }

// Formats into a buffer of kUtDebugBufferSize bytes, cutting what does not fit, and hands it on.
void FormatAndSend(void (*send)(const char*), const char* format, va_list arguments) {
  char buffer[kUtDebugBufferSize];
  std::vsnprintf(buffer, sizeof(buffer), format, arguments);
  // The text lives in this call's stack frame, so a sink must not keep the pointer.
  send(buffer);
}

}  // namespace

void utDebugPrintf(const char* format, ...) {
  if (!format) return;
  va_list arguments;
  va_start(arguments, format);
  FormatAndSend(platform::debug_output, format, arguments);
  va_end(arguments);
}

void utMessageBox(const char* format, ...) {
  if (!format) return;
  va_list arguments;
  va_start(arguments, format);
  FormatAndSend(ShowBox, format, arguments);
  va_end(arguments);
}

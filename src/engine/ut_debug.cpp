#include "engine/ut_debug.h"

#include <cstdarg>
#include <cstdio>

#include "platform/debug_output.h"
#include "platform/message_box.h"

void utDebugPrintf(const char* format, ...) {
  if (!format) return;
  char buffer[kUtDebugBufferSize];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(buffer, sizeof(buffer), format, arguments);
  va_end(arguments);
  platform::debug_output(buffer);
}

void utMessageBox(const char* format, ...) {
  if (!format) return;
  char buffer[kUtDebugBufferSize];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(buffer, sizeof(buffer), format, arguments);
  va_end(arguments);
  platform::show_message_box(nullptr, buffer, "", platform::MessageBoxButtons::Ok);
}

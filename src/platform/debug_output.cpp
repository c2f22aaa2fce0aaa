/*
 * Passes diagnostic texts to the one installed sink, or to standard error while there is none; a
 * null text is dropped.
 */
#include "platform/debug_output.h"

#include <cstdio>

namespace platform {

namespace {
DebugOutputSink g_sink = nullptr;
}  // namespace

DebugOutputSink set_debug_output_sink(DebugOutputSink sink) {
  DebugOutputSink previous = g_sink;
  g_sink = sink;
  return previous;
}

void debug_output(const char* text) {
  if (!text) return;
  if (g_sink) {
    g_sink(text);
    return;
  }
  std::fputs(text, stderr);
}

}  // namespace platform

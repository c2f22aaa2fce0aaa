#pragma once
// The engine's two debug outputs. Both format into a 256-byte buffer: a longer message is cut
// at 255 characters, never written past the buffer.
#include <cstdint>

constexpr int32_t kUtDebugBufferSize = 256;

// Formats the message and writes it to the debugger output.
void utDebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats the message and shows it in an OK message box with an empty caption.
void utMessageBox(const char* format, ...) __attribute__((format(printf, 1, 2)));

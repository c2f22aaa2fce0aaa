/*
 * Builds a log line as text and appends lines to a file. The operators return the stream, so they
 * chain; categories and merged streams also settle the enabled flag, which KERNEL::DebugWrite
 * tests before passing the line to its handler.
 */
#include "shared_kernel/kernel_debug_stream.h"

#include <cinttypes>
#include <cstdio>

#include "shared_kernel/kernel.h"

namespace {
template <typename T>
void append_format(std::string& text, const char* format, T value) {
  // Holds any 64-bit decimal uncut: at most 20 characters with the sign, plus the closing zero.
  char buffer[32];
  int n = std::snprintf(buffer, sizeof buffer, format, value);
  if (n > 0) text.append(buffer, static_cast<size_t>(n));
}
}  // namespace

KERNEL_DEBUG_STREAM& KERNEL_DEBUG_STREAM::operator<<(const char* s) {
  if (s) text += s;
  return *this;
}
KERNEL_DEBUG_STREAM& KERNEL_DEBUG_STREAM::operator<<(const std::string& s) {
  text += s;
  return *this;
}
KERNEL_DEBUG_STREAM& KERNEL_DEBUG_STREAM::operator<<(std::string_view s) {
  text += s;
  return *this;
}
KERNEL_DEBUG_STREAM& KERNEL_DEBUG_STREAM::operator<<(char c) {
  text += c;
  return *this;
}
KERNEL_DEBUG_STREAM& KERNEL_DEBUG_STREAM::operator<<(int value) {
  append_format(text, "%d", value);
  return *this;
}
KERNEL_DEBUG_STREAM& KERNEL_DEBUG_STREAM::operator<<(unsigned int value) {
  append_format(text, "%u", value);
  return *this;
}
KERNEL_DEBUG_STREAM& KERNEL_DEBUG_STREAM::operator<<(long value) {
  append_format(text, "%ld", value);
  return *this;
}
KERNEL_DEBUG_STREAM& KERNEL_DEBUG_STREAM::operator<<(unsigned long value) {
  append_format(text, "%lu", value);
  return *this;
}
KERNEL_DEBUG_STREAM& KERNEL_DEBUG_STREAM::operator<<(long long value) {
  append_format(text, "%lld", value);
  return *this;
}
KERNEL_DEBUG_STREAM& KERNEL_DEBUG_STREAM::operator<<(unsigned long long value) {
  append_format(text, "%llu", value);
  return *this;
}

KERNEL_DEBUG_STREAM& KERNEL_DEBUG_STREAM::operator<<(const KERNEL_DEBUG_STREAM& other) {
  text += other.text;
  // One enabled stream is enough to enable the merged line, while the level is that of the stream
  // merged last.
  enabled |= other.enabled;
  level = other.level;
  return *this;
}

KERNEL_DEBUG_STREAM& KERNEL_DEBUG_STREAM::operator<<(const KERNEL_DEBUG_CATEGORY& c) {
  // The first category clears enabled, and any included category sets it again: with one included
  // and one not, the line ends up enabled in either order.
  if (!category) {
    category = 1;
    enabled = 0;
  }
  enabled |= KERNEL::IsDebugCategoryIncluded(c.name) ? 1 : 0;
  return *this;
}

DEBUG_FILE_HANDLER::DEBUG_FILE_HANDLER(const char* file_name, const char* mode)
    : file_name_(file_name ? file_name : ""), mode_(mode ? mode : "a+") {
  // Opening here applies the mode once, so "w" empties an old file now; later writes append
  // whatever the mode was.
  file_ = std::fopen(file_name_.c_str(), mode_.c_str());
  if (file_) std::fclose(file_);
}

void DEBUG_FILE_HANDLER::Append(std::string_view text) {
  file_ = std::fopen(file_name_.c_str(), "a+");
  if (!file_) return;
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fflush(file_);
  std::fclose(file_);
}

void DEBUG_FILE_HANDLER::Write(const KERNEL_DEBUG_STREAM& line) { Append(line.text); }

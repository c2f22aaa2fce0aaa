/*
 * Puts the time before each log record in a copy, which the base handler then writes; the caller's
 * record stays unchanged.
 */
#include "korvan_client/app/timed_debug_file_handler.h"

#include "platform/clock.h"

void TIMED_DEBUG_FILE_HANDLER::Write(const KERNEL_DEBUG_STREAM& line) {
  std::string date = platform::ctime_text(platform::calendar_now());
  if (!date.empty() && date.back() == '\n') date.back() = ':';
  KERNEL_DEBUG_STREAM timed;
  timed.text = date + " " + line.text;
  timed.enabled = static_cast<uint8_t>(timed.enabled | line.enabled);
  timed.level = line.level;
  DEBUG_FILE_HANDLER::Write(timed);
}

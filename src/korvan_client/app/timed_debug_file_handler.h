#pragma once
// The client's log sink: every line of the file starts with the local date and time as ctime
// gives it, with ":" in place of its line end, and a blank.
#include "shared_kernel/kernel_debug_stream.h"

class TIMED_DEBUG_FILE_HANDLER : public DEBUG_FILE_HANDLER {
 public:
  using DEBUG_FILE_HANDLER::DEBUG_FILE_HANDLER;
  void Write(const KERNEL_DEBUG_STREAM& line) override;
};

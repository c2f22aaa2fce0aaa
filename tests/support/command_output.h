#pragma once
// Runs a shell command (ImageMagick, say) and answers its standard output. The child is started
// the tests' one way (child_process.h); prefer CaptureChild with an argument vector where the
// command's words are known, so that no name passes through a shell.
#include <string>

#include "support/child_process.h"

namespace test_support {

inline std::string Capture(const std::string& command) {
  ChildOptions child;
  child.argv = {"/bin/sh", "-c", command};
  return CaptureChild(child);
}

}  // namespace test_support

#pragma once
// Tests that need an outside tool (Xvfb, ImageMagick): on a developer's machine without the tool
// they are skipped; under CI (the environment variable CI is "true") a missing tool fails them, so
// that a CI machine set up without it cannot pass by skipping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace test_support {

inline bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci && std::strcmp(ci, "true") == 0;
}

}  // namespace test_support

// Skips, or fails under CI, the current test when `present` is false.
#define KORVAN_REQUIRE_TOOL(present, name)                                             \
  do {                                                                                 \
    if (!(present)) {                                                                  \
      if (::test_support::UnderCi()) FAIL() << name << " is not installed (CI=true)"; \
      GTEST_SKIP() << name << " is not installed";                                     \
    }                                                                                  \
  } while (0)

#pragma once
// How long a test waits for something that normally comes at once (a socket notice, a thread, a
// peer's answer) before it gives up: generous, so that a loaded machine running sanitizer builds
// does not trip it; only a failing test ever waits that long.
#include <cstdint>

namespace test_support {

constexpr int64_t kLoadedMachineLimitMs = 30000;

}  // namespace test_support

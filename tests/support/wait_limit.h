#pragma once
// How long a test waits for something that normally comes at once (a socket notice, a thread, a
// peer's answer, a window or a picture on the X server) before it gives up: generous, so that a
// loaded machine running sanitizer builds does not trip it; only a failing test ever waits that
// long.
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace test_support {

constexpr int64_t kLoadedMachineLimitMs = 30000;

// How long a test waits for the client's report of the place where its player came to rest. The
// report goes once the client's model of the player's reported motion settles on her, which on a
// loaded machine's long frames (each moving the game on by up to a second) takes many of them.
constexpr int64_t kComeToRestLimitMs = 180000;

// Asks `done` every `step_ms` until it holds; false when it still does not once `limit_ms` have
// passed on the clock. The limit is time, not a count of tries: on a loaded machine each try
// itself takes longer, but a count of tries would still end early when the thing waited for is
// slow to come.
inline bool WaitUntil(const std::function<bool()>& done, int64_t limit_ms = kLoadedMachineLimitMs,
                      int64_t step_ms = 50) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
  }
  return true;
}

}  // namespace test_support

#include "platform/crt.h"

#include <atomic>
#include <cstdint>

namespace platform {

namespace {
// One generator state for the process, starting at 1 as the C runtime's does.
std::atomic<uint32_t> g_rand_state{1};
}  // namespace

int crt_rand() {
  uint32_t state = g_rand_state.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    next = state * 214013u + 2531011u;
  } while (!g_rand_state.compare_exchange_weak(state, next, std::memory_order_relaxed));
  return static_cast<int>((next >> 16) & 0x7fff);
}

void crt_srand(unsigned int seed) { g_rand_state.store(seed, std::memory_order_relaxed); }

}  // namespace platform

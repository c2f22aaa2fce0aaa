#include "platform/clock.h"

#include <time.h>

namespace platform {

int64_t monotonic_us() {
  // CLOCK_MONOTONIC gives seconds and nanoseconds separately, so the product never overflows
  // (2^63 µs is about 292,000 years).
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t monotonic_ms() { return monotonic_us() / 1000; }

std::string ctime_text(std::time_t when) {
  char buffer[64];
  if (ctime_r(&when, buffer) == nullptr) return "\n";
  return buffer;
}

std::time_t calendar_now() { return std::time(nullptr); }

void sleep_us(int64_t us) {
  if (us <= 0) return;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(us / 1000000);
  ts.tv_nsec = static_cast<long>((us % 1000000) * 1000);
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace platform

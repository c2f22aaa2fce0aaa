#pragma once
// Time for the whole client: a monotonic microsecond clock, calendar time and sleeping.
#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

// Microseconds since an arbitrary start, monotonic, never overflowing for the life of the process.
int64_t monotonic_us();

// Milliseconds, as the C library's millisecond clock gives them.
int64_t monotonic_ms();

// The C library's ctime text of a calendar time ("Mon Dec 14 04:47:49 2026\n").
std::string ctime_text(std::time_t when);

// The current calendar time.
std::time_t calendar_now();

void sleep_us(int64_t us);

}  // namespace platform

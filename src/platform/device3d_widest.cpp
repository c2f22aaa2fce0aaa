// The 3D device's pixel pipeline sixteen pixels at a time in AVX-512 registers: this source alone is
// compiled for AVX-512 (see CMakeLists.txt), and its code runs only where the processor reports the
// AVX-512 foundation, byte and word, and doubleword and quadword instructions.
#include "platform/device3d_pixels.h"

namespace platform {

SpanShader WidestSpanShader() {
#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512DQ__)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq"))
    return &Pixels<SixteenLanes>::spans;
#endif
  return nullptr;
}

}  // namespace platform

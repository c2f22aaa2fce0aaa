// The 3D device's pixel pipeline sixteen pixels at a time in two AVX2 registers: this source alone is compiled for AVX2
// (see CMakeLists.txt), and its code runs only where the processor reports AVX2.
#include "platform/device3d_pixels.h"

namespace platform {

SpanShader WideSpanShader() {
#if defined(__AVX2__)
  if (__builtin_cpu_supports("avx2")) return &Pixels<TwiceLanes<EightLanes>>::spans;
#endif
  return nullptr;
}

}  // namespace platform

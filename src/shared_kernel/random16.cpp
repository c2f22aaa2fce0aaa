/*
 * Maps a C runtime draw onto a half-open range: 3 and 7 give 3 to 6.
 */
#include "shared_kernel/random16.h"

#include "platform/crt.h"

int RandomInRange(int a, int b) {
  if (b <= a) return a;
  return a + platform::crt_rand() % (b - a);
}

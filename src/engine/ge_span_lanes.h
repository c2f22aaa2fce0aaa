#pragma once
// The two ways the span routines work on their four 16-bit lanes: lane by lane in plain C++
// (every processor), and with SSE2's 16-bit lane instructions, which do the same operations on
// all four lanes at once (the lanes sit in the low half of a 128-bit register). Both compute
// the same bits: the saturating add, the high and low halves of the signed product and the
// logical shifts are defined identically lane for lane.
#include <cstdint>

#include "engine/ge_raster.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define GE_SPAN_LANES_SSE2 1
#endif

// Lane by lane, through geLanes.
struct geScalarLanes {
  using V = geLanes;
  static V From(geLanes a) { return a; }
  static V Pair(V a, V) { return a; }
  // n saturating steps, one after another.
  static V Forward(V a, V step, int32_t n) {
    for (int32_t i = 0; i < n; ++i) a = AddSat(a, step);
    return a;
  }
  static geLanes To(V a) { return a; }
  static V Splat(int32_t v) { return geLanesSplat(v); }
  static V MulHi(V a, V b) { return geLanesMulHi(a, b); }
  static V MulLo(V a, V b) { return geLanesMulLo(a, b); }
  static V Shr(V a, int n) { return geLanesShr(a, n); }
  static V Shl(V a, int n) { return geLanesShl(a, n); }
  static V AddSat(V a, V b) { return geLanesAddSat(a, b); }
  static V Add(V a, V b) { return geLanesAdd(a, b); }
  static V And(V a, V b) { return geLanesAnd(a, b); }
  static V Sub(V a, V b) {
    V r;
    for (int i = 0; i < 4; ++i) r.l[i] = static_cast<int16_t>(static_cast<uint16_t>(a.l[i] - b.l[i]));
    return r;
  }
  static int16_t Lane3(V a) { return a.l[3]; }
  // Lanes 0 to 2 ORed into one 16-bit pixel.
  static uint16_t Pack3(V a) {
    return static_cast<uint16_t>(static_cast<uint16_t>(a.l[0]) | static_cast<uint16_t>(a.l[1]) |
                                 static_cast<uint16_t>(a.l[2]));
  }
};

#if defined(GE_SPAN_LANES_SSE2)
// All four lanes at once, in the low 64 bits of an SSE2 register; the high 64 bits carry the same
// lanes of the next pixel where the span routines shade two or more pixels at once, and are
// ignored otherwise.
struct geSse2Lanes {
  using V = __m128i;
  // The four lanes in both halves, so that a register can carry two successive pixels.
  static V From(geLanes a) {
    int64_t q;
    __builtin_memcpy(&q, a.l, 8);
    return _mm_set1_epi64x(q);
  }
  // A lane state and the next pixel's (one saturating step on): pixel i in the low half, pixel
  // i + 1 in the high half. Stepping the pair steps both.
  static V Pair(V a, V step) { return _mm_unpacklo_epi64(a, _mm_adds_epi16(a, step)); }
  // n saturating steps at once: steps of one sign move a lane monotonically, so once it reaches
  // the end of the range it stays there, and n of them give a + n * step clamped to the range,
  // worked out in 32 bits (the product from its low and high halves; n below 32768) and packed
  // back with signed saturation.
  static V Forward(V a, V step, int32_t n) {
    for (; n > 0; n -= 32767) {
      const __m128i k = _mm_set1_epi16(static_cast<int16_t>(n < 32767 ? n : 32767));
      const __m128i low = _mm_mullo_epi16(step, k), high = _mm_mulhi_epi16(step, k);
      const __m128i a0 = _mm_srai_epi32(_mm_unpacklo_epi16(a, a), 16);
      const __m128i a1 = _mm_srai_epi32(_mm_unpackhi_epi16(a, a), 16);
      a = _mm_packs_epi32(_mm_add_epi32(a0, _mm_unpacklo_epi16(low, high)),
                          _mm_add_epi32(a1, _mm_unpackhi_epi16(low, high)));
    }
    return a;
  }
  static geLanes To(V a) {
    geLanes r;
    const int64_t q = _mm_cvtsi128_si64(a);
    __builtin_memcpy(r.l, &q, 8);
    return r;
  }
  static V Splat(int32_t v) { return _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(v))); }
  static V MulHi(V a, V b) { return _mm_mulhi_epi16(a, b); }
  static V MulLo(V a, V b) { return _mm_mullo_epi16(a, b); }
  static V Shr(V a, int n) { return _mm_srl_epi16(a, _mm_cvtsi32_si128(n)); }
  static V Shl(V a, int n) { return _mm_sll_epi16(a, _mm_cvtsi32_si128(n)); }
  static V AddSat(V a, V b) { return _mm_adds_epi16(a, b); }
  static V Add(V a, V b) { return _mm_add_epi16(a, b); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V Sub(V a, V b) { return _mm_sub_epi16(a, b); }
  static int16_t Lane3(V a) { return static_cast<int16_t>(_mm_extract_epi16(a, 3)); }
  static uint16_t Pack3(V a) {
    const auto q = static_cast<uint64_t>(_mm_cvtsi128_si64(a));
    return static_cast<uint16_t>(q | (q >> 16) | (q >> 32));
  }
};
#endif

// Whether the span routines use the processor's lane instructions (when built with them; the
// default then) or the plain lane-by-lane path. Both draw the same pixels; the switch lets a test
// draw one span both ways.
bool geSpanSimdAvailable();
void geSetSpanSimd(bool on);
bool geSpanSimd();

// The 3D device's pixel pipeline: the covered runs of the rows of a triangle, shaded several pixels
// at a time in the lanes of vector registers - four with SSE2 (every x86-64 processor has it),
// sixteen with AVX2 (two registers side by side; device3d_wide.cpp, compiled for AVX2 alone) or
// with AVX-512 (device3d_widest.cpp), each chosen at run time where the processor has it. Every lane does the same arithmetic on the same values whatever the width, so that
// the picture is the same to the bit.
//
// Everything here is in an unnamed namespace, so that each source including it has its own copy,
// compiled for its own instruction set: the AVX2 source's code can never stand in for the SSE2
// source's on a processor without AVX2.
#ifndef KORVAN_PLATFORM_DEVICE3D_PIXELS_H
#define KORVAN_PLATFORM_DEVICE3D_PIXELS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if !defined(__SSE2__)
#error "the 3D device shades several pixels at a time with SSE2"
#endif
#include <emmintrin.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "platform/device3d_span.h"

namespace platform {
namespace {

// A pixel of 1-4 bytes, least significant byte first.
struct PixelBytes {
  static uint32_t read(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
  }
  static void write(uint8_t* p, int bytes, uint32_t v) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

// Four lanes: SSE2.
struct FourLanes {
  static constexpr int kLanes = 4;
  using F = __m128;
  using I = __m128i;

  static F set1(float v) { return _mm_set1_ps(v); }
  static F lane_numbers() { return _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f); }
  static F add(F a, F b) { return _mm_add_ps(a, b); }
  static F sub(F a, F b) { return _mm_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm_mul_ps(a, b); }
  static F div(F a, F b) { return _mm_div_ps(a, b); }
  static F min(F a, F b) { return _mm_min_ps(a, b); }
  static F max(F a, F b) { return _mm_max_ps(a, b); }
  static F bit_and(F a, F b) { return _mm_and_ps(a, b); }
  static F bit_or(F a, F b) { return _mm_or_ps(a, b); }
  static F and_not(F a, F b) { return _mm_andnot_ps(a, b); }
  static F not_equal(F a, F b) { return _mm_cmpneq_ps(a, b); }
  static unsigned signs(F a) { return static_cast<unsigned>(_mm_movemask_ps(a)); }
  // The depth test's comparisons (2 less, 3 equal, 4 less or equal, 5 greater, 6 not equal,
  // 7 greater or equal), each as the SSE2 comparison of that name compares (NaN fails all but 6).
  static F compare(uint32_t how, F a, F b) {
    switch (how) {
      case 2: return _mm_cmplt_ps(a, b);
      case 3: return _mm_cmpeq_ps(a, b);
      case 4: return _mm_cmple_ps(a, b);
      case 5: return _mm_cmpgt_ps(a, b);
      case 6: return _mm_cmpneq_ps(a, b);
      default: return _mm_cmpge_ps(a, b);
    }
  }
  static F load(const float* p) { return _mm_loadu_ps(p); }
  static void store(float* p, F a) { _mm_storeu_ps(p, a); }
  static I truncate(F a) { return _mm_cvttps_epi32(a); }
  static F to_float(I a) { return _mm_cvtepi32_ps(a); }
  static F as_float(I a) { return _mm_castsi128_ps(a); }

  static I set1i(int v) { return _mm_set1_epi32(v); }
  static I zero() { return _mm_setzero_si128(); }
  static I add32(I a, I b) { return _mm_add_epi32(a, b); }
  static I sub32(I a, I b) { return _mm_sub_epi32(a, b); }
  static I bit_and(I a, I b) { return _mm_and_si128(a, b); }
  static I bit_or(I a, I b) { return _mm_or_si128(a, b); }
  static I and_not(I a, I b) { return _mm_andnot_si128(a, b); }
  template <int k> static I left32(I a) { return _mm_slli_epi32(a, k); }
  template <int k> static I right32(I a) { return _mm_srli_epi32(a, k); }
  template <int k> static I right32_signed(I a) { return _mm_srai_epi32(a, k); }
  static I left32_by(I a, int bits) { return _mm_sll_epi32(a, _mm_cvtsi32_si128(bits)); }
  static I equal32(I a, I b) { return _mm_cmpeq_epi32(a, b); }
  static I greater32(I a, I b) { return _mm_cmpgt_epi32(a, b); }
  // Each lane's bit (1, 2, 4, ...) of a lane mask.
  static I lane_bits() { return _mm_set_epi32(8, 4, 2, 1); }

  static I set1_16(int v) { return _mm_set1_epi16(static_cast<int16_t>(v)); }
  static I add16(I a, I b) { return _mm_add_epi16(a, b); }
  static I sub16(I a, I b) { return _mm_sub_epi16(a, b); }
  static I mul16(I a, I b) { return _mm_mullo_epi16(a, b); }
  template <int k> static I right16(I a) { return _mm_srli_epi16(a, k); }
  static I widen_low8(I a) { return _mm_unpacklo_epi8(a, _mm_setzero_si128()); }
  static I widen_high8(I a) { return _mm_unpackhi_epi8(a, _mm_setzero_si128()); }
  static I pack_saturated(I low, I high) { return _mm_packus_epi16(low, high); }
  static I narrow_signed(I a) { return _mm_packs_epi32(a, a); }
  static I interleave_low16(I a, I b) { return _mm_unpacklo_epi16(a, b); }
  static I interleave_low32(I a, I b) { return _mm_unpacklo_epi32(a, b); }
  static I interleave_high32(I a, I b) { return _mm_unpackhi_epi32(a, b); }
  static I each_alpha(I a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xff), 0xff); }
  static I alpha_lanes16() { return _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0); }

  static I load_ints(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store_ints(int32_t* p, I a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a); }
  // The 16-bit pixels at p, each widened to 32 bits.
  static I load16(const uint8_t* p) {
    return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  }
  // The low 16 bits of each lane's value (below 2^16) stored as the 16-bit pixels at p.
  static void store16(uint8_t* p, I a) {
    // Sign-extended so that the signed narrowing keeps each value as it is.
    const __m128i signed16 = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(signed16, signed16));
  }
  // The texels at the offsets.
  static I gather(const uint32_t* texels, I offsets) {
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), offsets);
    return _mm_set_epi32(static_cast<int>(texels[at[3]]), static_cast<int>(texels[at[2]]),
                         static_cast<int>(texels[at[1]]), static_cast<int>(texels[at[0]]));
  }
  // The texels at the offsets, and their neighbours to the right (next in memory).
  static void pairs(const uint32_t* texels, I offsets, I& left, I& right) {
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), offsets);
    auto pair = [texels](int32_t i) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + i)); };
    const __m128i first = _mm_unpacklo_epi32(pair(at[0]), pair(at[1]));   // left 0, left 1, right 0, right 1
    const __m128i second = _mm_unpacklo_epi32(pair(at[2]), pair(at[3]));  // the same of 2 and 3
    left = _mm_unpacklo_epi64(first, second);
    right = _mm_unpackhi_epi64(first, second);
  }
};

#if defined(__AVX2__)
// Eight lanes: AVX2. Its 16-bit shuffles and packs work within each half of the register, so the
// channels of pixels 0-3 stay in the low half and those of 4-7 in the high half, laid out in each
// as the four-lane code lays them out.
struct EightLanes {
  static constexpr int kLanes = 8;
  using F = __m256;
  using I = __m256i;

  static F set1(float v) { return _mm256_set1_ps(v); }
  static F lane_numbers() { return _mm256_set_ps(7.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f, 0.0f); }
  static F add(F a, F b) { return _mm256_add_ps(a, b); }
  static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
  static F div(F a, F b) { return _mm256_div_ps(a, b); }
  static F min(F a, F b) { return _mm256_min_ps(a, b); }
  static F max(F a, F b) { return _mm256_max_ps(a, b); }
  static F bit_and(F a, F b) { return _mm256_and_ps(a, b); }
  static F bit_or(F a, F b) { return _mm256_or_ps(a, b); }
  static F and_not(F a, F b) { return _mm256_andnot_ps(a, b); }
  static F not_equal(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
  static unsigned signs(F a) { return static_cast<unsigned>(_mm256_movemask_ps(a)); }
  // The predicates of the SSE2 comparisons of FourLanes::compare, with the same answers for NaN.
  static F compare(uint32_t how, F a, F b) {
    switch (how) {
      case 2: return _mm256_cmp_ps(a, b, _CMP_LT_OS);
      case 3: return _mm256_cmp_ps(a, b, _CMP_EQ_OQ);
      case 4: return _mm256_cmp_ps(a, b, _CMP_LE_OS);
      case 5: return _mm256_cmp_ps(a, b, _CMP_GT_OS);
      case 6: return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ);
      default: return _mm256_cmp_ps(a, b, _CMP_GE_OS);
    }
  }
  static F load(const float* p) { return _mm256_loadu_ps(p); }
  static void store(float* p, F a) { _mm256_storeu_ps(p, a); }
  static I truncate(F a) { return _mm256_cvttps_epi32(a); }
  static F to_float(I a) { return _mm256_cvtepi32_ps(a); }
  static F as_float(I a) { return _mm256_castsi256_ps(a); }

  static I set1i(int v) { return _mm256_set1_epi32(v); }
  static I zero() { return _mm256_setzero_si256(); }
  static I add32(I a, I b) { return _mm256_add_epi32(a, b); }
  static I sub32(I a, I b) { return _mm256_sub_epi32(a, b); }
  static I bit_and(I a, I b) { return _mm256_and_si256(a, b); }
  static I bit_or(I a, I b) { return _mm256_or_si256(a, b); }
  static I and_not(I a, I b) { return _mm256_andnot_si256(a, b); }
  template <int k> static I left32(I a) { return _mm256_slli_epi32(a, k); }
  template <int k> static I right32(I a) { return _mm256_srli_epi32(a, k); }
  template <int k> static I right32_signed(I a) { return _mm256_srai_epi32(a, k); }
  static I left32_by(I a, int bits) { return _mm256_sll_epi32(a, _mm_cvtsi32_si128(bits)); }
  static I equal32(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
  static I greater32(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
  static I lane_bits() { return _mm256_set_epi32(128, 64, 32, 16, 8, 4, 2, 1); }

  static I set1_16(int v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }
  static I add16(I a, I b) { return _mm256_add_epi16(a, b); }
  static I sub16(I a, I b) { return _mm256_sub_epi16(a, b); }
  static I mul16(I a, I b) { return _mm256_mullo_epi16(a, b); }
  template <int k> static I right16(I a) { return _mm256_srli_epi16(a, k); }
  static I widen_low8(I a) { return _mm256_unpacklo_epi8(a, _mm256_setzero_si256()); }
  static I widen_high8(I a) { return _mm256_unpackhi_epi8(a, _mm256_setzero_si256()); }
  static I pack_saturated(I low, I high) { return _mm256_packus_epi16(low, high); }
  static I narrow_signed(I a) { return _mm256_packs_epi32(a, a); }
  static I interleave_low16(I a, I b) { return _mm256_unpacklo_epi16(a, b); }
  static I interleave_low32(I a, I b) { return _mm256_unpacklo_epi32(a, b); }
  static I interleave_high32(I a, I b) { return _mm256_unpackhi_epi32(a, b); }
  static I each_alpha(I a) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0xff), 0xff); }
  static I alpha_lanes16() {
    return _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
  }

  static I load_ints(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store_ints(int32_t* p, I a) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a); }
  static I load16(const uint8_t* p) { return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
  static void store16(uint8_t* p, I a) {
    const __m256i signed16 = _mm256_srai_epi32(_mm256_slli_epi32(a, 16), 16);
    // The narrowing works within each half: the pixels of both halves then brought together.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(signed16, signed16), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
  }
  static I gather(const uint32_t* texels, I offsets) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(texels), offsets, 4);
  }
  static void pairs(const uint32_t* texels, I offsets, I& left, I& right) {
    left = gather(texels, offsets);
    right = gather(texels, _mm256_add_epi32(offsets, _mm256_set1_epi32(1)));
  }
};
#endif

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512DQ__)
// Sixteen lanes: AVX-512. Its 16-bit shuffles and packs work within each quarter of the register,
// each laid out as the four-lane code lays its register out. Comparisons give masks, turned into
// lanes of all ones or zeros as the narrower kinds' comparisons give them.
struct SixteenLanes {
  static constexpr int kLanes = 16;
  using F = __m512;
  using I = __m512i;

  static F mask_to_float(__mmask16 m) { return _mm512_castsi512_ps(_mm512_movm_epi32(m)); }
  static F set1(float v) { return _mm512_set1_ps(v); }
  static F lane_numbers() {
    return _mm512_set_ps(15.0f, 14.0f, 13.0f, 12.0f, 11.0f, 10.0f, 9.0f, 8.0f, 7.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f,
                         0.0f);
  }
  static F add(F a, F b) { return _mm512_add_ps(a, b); }
  static F sub(F a, F b) { return _mm512_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm512_mul_ps(a, b); }
  static F div(F a, F b) { return _mm512_div_ps(a, b); }
  static F min(F a, F b) { return _mm512_min_ps(a, b); }
  static F max(F a, F b) { return _mm512_max_ps(a, b); }
  static F bit_and(F a, F b) { return _mm512_and_ps(a, b); }
  static F bit_or(F a, F b) { return _mm512_or_ps(a, b); }
  static F and_not(F a, F b) { return _mm512_andnot_ps(a, b); }
  static F not_equal(F a, F b) { return mask_to_float(_mm512_cmp_ps_mask(a, b, _CMP_NEQ_UQ)); }
  static unsigned signs(F a) { return static_cast<unsigned>(_mm512_movepi32_mask(_mm512_castps_si512(a))); }
  // The predicates of the SSE2 comparisons of FourLanes::compare, with the same answers for NaN.
  static F compare(uint32_t how, F a, F b) {
    switch (how) {
      case 2: return mask_to_float(_mm512_cmp_ps_mask(a, b, _CMP_LT_OS));
      case 3: return mask_to_float(_mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ));
      case 4: return mask_to_float(_mm512_cmp_ps_mask(a, b, _CMP_LE_OS));
      case 5: return mask_to_float(_mm512_cmp_ps_mask(a, b, _CMP_GT_OS));
      case 6: return mask_to_float(_mm512_cmp_ps_mask(a, b, _CMP_NEQ_UQ));
      default: return mask_to_float(_mm512_cmp_ps_mask(a, b, _CMP_GE_OS));
    }
  }
  static F load(const float* p) { return _mm512_loadu_ps(p); }
  static void store(float* p, F a) { _mm512_storeu_ps(p, a); }
  static I truncate(F a) { return _mm512_cvttps_epi32(a); }
  static F to_float(I a) { return _mm512_cvtepi32_ps(a); }
  static F as_float(I a) { return _mm512_castsi512_ps(a); }

  static I set1i(int v) { return _mm512_set1_epi32(v); }
  static I zero() { return _mm512_setzero_si512(); }
  static I add32(I a, I b) { return _mm512_add_epi32(a, b); }
  static I sub32(I a, I b) { return _mm512_sub_epi32(a, b); }
  static I bit_and(I a, I b) { return _mm512_and_si512(a, b); }
  static I bit_or(I a, I b) { return _mm512_or_si512(a, b); }
  static I and_not(I a, I b) { return _mm512_andnot_si512(a, b); }
  template <int k> static I left32(I a) { return _mm512_slli_epi32(a, k); }
  template <int k> static I right32(I a) { return _mm512_srli_epi32(a, k); }
  template <int k> static I right32_signed(I a) { return _mm512_srai_epi32(a, k); }
  static I left32_by(I a, int bits) { return _mm512_sll_epi32(a, _mm_cvtsi32_si128(bits)); }
  static I equal32(I a, I b) { return _mm512_movm_epi32(_mm512_cmpeq_epi32_mask(a, b)); }
  static I greater32(I a, I b) { return _mm512_movm_epi32(_mm512_cmpgt_epi32_mask(a, b)); }
  static I lane_bits() {
    return _mm512_set_epi32(32768, 16384, 8192, 4096, 2048, 1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1);
  }

  static I set1_16(int v) { return _mm512_set1_epi16(static_cast<int16_t>(v)); }
  static I add16(I a, I b) { return _mm512_add_epi16(a, b); }
  static I sub16(I a, I b) { return _mm512_sub_epi16(a, b); }
  static I mul16(I a, I b) { return _mm512_mullo_epi16(a, b); }
  template <int k> static I right16(I a) { return _mm512_srli_epi16(a, k); }
  static I widen_low8(I a) { return _mm512_unpacklo_epi8(a, _mm512_setzero_si512()); }
  static I widen_high8(I a) { return _mm512_unpackhi_epi8(a, _mm512_setzero_si512()); }
  static I pack_saturated(I low, I high) { return _mm512_packus_epi16(low, high); }
  static I narrow_signed(I a) { return _mm512_packs_epi32(a, a); }
  static I interleave_low16(I a, I b) { return _mm512_unpacklo_epi16(a, b); }
  static I interleave_low32(I a, I b) { return _mm512_unpacklo_epi32(a, b); }
  static I interleave_high32(I a, I b) { return _mm512_unpackhi_epi32(a, b); }
  static I each_alpha(I a) { return _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(a, 0xff), 0xff); }
  // The alpha lane of each pixel (the top 16 bits of each 64).
  static I alpha_lanes16() { return _mm512_set1_epi64(static_cast<long long>(0xffff000000000000ull)); }

  static I load_ints(const int32_t* p) { return _mm512_loadu_si512(p); }
  static void store_ints(int32_t* p, I a) { _mm512_storeu_si512(p, a); }
  static I load16(const uint8_t* p) {
    return _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  }
  // Each lane's value is below 2^16: the narrowing keeps it whole.
  static void store16(uint8_t* p, I a) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_cvtepi32_epi16(a)); }
  static I gather(const uint32_t* texels, I offsets) { return _mm512_i32gather_epi32(offsets, texels, 4); }
  static void pairs(const uint32_t* texels, I offsets, I& left, I& right) {
    left = gather(texels, offsets);
    right = gather(texels, _mm512_add_epi32(offsets, _mm512_set1_epi32(1)));
  }
};
#endif

// Two registers of another kind's lanes side by side, worked on as one: each step is made on both
// halves, two independent chains the processor overlaps.
template <class W>
struct TwiceLanes {
  static constexpr int kHalf = W::kLanes;
  static constexpr int kLanes = 2 * kHalf;
  struct F {
    typename W::F a, b;
  };
  struct I {
    typename W::I a, b;
  };
#define KORVAN_TWICE_F(name) \
  static F name(F x, F y) { return {W::name(x.a, y.a), W::name(x.b, y.b)}; }
#define KORVAN_TWICE_I(name) \
  static I name(I x, I y) { return {W::name(x.a, y.a), W::name(x.b, y.b)}; }
  KORVAN_TWICE_F(add)
  KORVAN_TWICE_F(sub)
  KORVAN_TWICE_F(mul)
  KORVAN_TWICE_F(div)
  KORVAN_TWICE_F(min)
  KORVAN_TWICE_F(max)
  KORVAN_TWICE_F(bit_and)
  KORVAN_TWICE_F(bit_or)
  KORVAN_TWICE_F(and_not)
  KORVAN_TWICE_F(not_equal)
  KORVAN_TWICE_I(add32)
  KORVAN_TWICE_I(sub32)
  KORVAN_TWICE_I(bit_and)
  KORVAN_TWICE_I(bit_or)
  KORVAN_TWICE_I(and_not)
  KORVAN_TWICE_I(equal32)
  KORVAN_TWICE_I(greater32)
  KORVAN_TWICE_I(add16)
  KORVAN_TWICE_I(sub16)
  KORVAN_TWICE_I(mul16)
  KORVAN_TWICE_I(pack_saturated)
  KORVAN_TWICE_I(interleave_low16)
  KORVAN_TWICE_I(interleave_low32)
  KORVAN_TWICE_I(interleave_high32)
#undef KORVAN_TWICE_F
#undef KORVAN_TWICE_I
  static F set1(float v) { return {W::set1(v), W::set1(v)}; }
  static F lane_numbers() { return {W::lane_numbers(), W::add(W::lane_numbers(), W::set1(float(kHalf)))}; }
  static unsigned signs(F x) { return W::signs(x.a) | W::signs(x.b) << kHalf; }
  static F compare(uint32_t how, F x, F y) { return {W::compare(how, x.a, y.a), W::compare(how, x.b, y.b)}; }
  static F load(const float* p) { return {W::load(p), W::load(p + kHalf)}; }
  static void store(float* p, F x) {
    W::store(p, x.a);
    W::store(p + kHalf, x.b);
  }
  static I truncate(F x) { return {W::truncate(x.a), W::truncate(x.b)}; }
  static F to_float(I x) { return {W::to_float(x.a), W::to_float(x.b)}; }
  static F as_float(I x) { return {W::as_float(x.a), W::as_float(x.b)}; }
  static I set1i(int v) { return {W::set1i(v), W::set1i(v)}; }
  static I zero() { return {W::zero(), W::zero()}; }
  template <int k> static I left32(I x) { return {W::template left32<k>(x.a), W::template left32<k>(x.b)}; }
  template <int k> static I right32(I x) { return {W::template right32<k>(x.a), W::template right32<k>(x.b)}; }
  template <int k> static I right32_signed(I x) {
    return {W::template right32_signed<k>(x.a), W::template right32_signed<k>(x.b)};
  }
  static I left32_by(I x, int bits) { return {W::left32_by(x.a, bits), W::left32_by(x.b, bits)}; }
  static I lane_bits() { return {W::lane_bits(), W::left32_by(W::lane_bits(), kHalf)}; }
  static I set1_16(int v) { return {W::set1_16(v), W::set1_16(v)}; }
  template <int k> static I right16(I x) { return {W::template right16<k>(x.a), W::template right16<k>(x.b)}; }
  static I widen_low8(I x) { return {W::widen_low8(x.a), W::widen_low8(x.b)}; }
  static I widen_high8(I x) { return {W::widen_high8(x.a), W::widen_high8(x.b)}; }
  static I narrow_signed(I x) { return {W::narrow_signed(x.a), W::narrow_signed(x.b)}; }
  static I each_alpha(I x) { return {W::each_alpha(x.a), W::each_alpha(x.b)}; }
  static I alpha_lanes16() { return {W::alpha_lanes16(), W::alpha_lanes16()}; }
  static I load_ints(const int32_t* p) { return {W::load_ints(p), W::load_ints(p + kHalf)}; }
  static void store_ints(int32_t* p, I x) {
    W::store_ints(p, x.a);
    W::store_ints(p + kHalf, x.b);
  }
  static I load16(const uint8_t* p) { return {W::load16(p), W::load16(p + 2 * kHalf)}; }
  static void store16(uint8_t* p, I x) {
    W::store16(p, x.a);
    W::store16(p + 2 * kHalf, x.b);
  }
  static I gather(const uint32_t* texels, I offsets) { return {W::gather(texels, offsets.a), W::gather(texels, offsets.b)}; }
  static void pairs(const uint32_t* texels, I offsets, I& left, I& right) {
    W::pairs(texels, offsets.a, left.a, right.a);
    W::pairs(texels, offsets.b, left.b, right.b);
  }
};

// The pixel pipeline on lanes of kind V.
template <class V>
struct Pixels {
  static constexpr int N = V::kLanes;
  using F = typename V::F;
  using I = typename V::I;

  // The channels of the lanes' pixels in 16-bit lanes, blue, green, red and alpha of each side by
  // side: the first two pixels of each four in `low`, the other two in `high`. Sums and products
  // wrap at 2^16; every one made here stays below it.
  struct Lanes {
    I low, high;

    static Lanes of(I argb) { return {V::widen_low8(argb), V::widen_high8(argb)}; }
    static Lanes all(int value) {
      const I each = V::set1_16(value);
      return {each, each};
    }
    // The ARGB8888 values again, each channel saturated to 0..255.
    I packed() const { return V::pack_saturated(low, high); }
    Lanes operator+(const Lanes& o) const { return {V::add16(low, o.low), V::add16(high, o.high)}; }
    Lanes operator-(const Lanes& o) const { return {V::sub16(low, o.low), V::sub16(high, o.high)}; }
    Lanes operator*(const Lanes& o) const { return {V::mul16(low, o.low), V::mul16(high, o.high)}; }
    template <int k>
    Lanes right() const {
      return {V::template right16<k>(low), V::template right16<k>(high)};
    }
    // x / 255 truncated, for every x up to 255^2: (x + 1 + (x >> 8)) >> 8.
    Lanes by_255() const { return (*this + Lanes::all(1) + right<8>()).template right<8>(); }
    // Each pixel's alpha in all four of its lanes.
    Lanes alpha() const { return {V::each_alpha(low), V::each_alpha(high)}; }
    // The alpha of these lanes with the blue, green and red of `colour`.
    Lanes with_colour(const Lanes& colour) const {
      const I alpha = V::alpha_lanes16();
      return {V::bit_or(V::bit_and(alpha, low), V::and_not(alpha, colour.low)),
              V::bit_or(V::bit_and(alpha, high), V::and_not(alpha, colour.high))};
    }
  };

  // Per-lane values, 0..256, each in all four channel lanes of its pixel.
  static Lanes spread(I values) {
    const I narrow = V::narrow_signed(values);
    const I doubled = V::interleave_low16(narrow, narrow);
    return {V::interleave_low32(doubled, doubled), V::interleave_high32(doubled, doubled)};
  }
  // (p wp + q wq + 128) >> 8 a lane, for weights wp + wq = 256.
  static Lanes mix(const Lanes& p, const Lanes& wp, const Lanes& q, const Lanes& wq) {
    return (p * wp + q * wq + Lanes::all(128)).template right<8>();
  }

  // The values neighbouring pixels of a primitive interpolate.
  struct Quad {
    F u, v;      // texture coordinates
    F rhw;       // reciprocal depth
    I diffuse;   // the diffuse colour, ARGB8888
    I fog;       // vertex fog, 0..255 (255 clear)
    // Whether fog is mixed in at all: not for a triangle clear of vertex fog at every corner,
    // whose colour it leaves as it is (c 255 / 255 is c exactly for every channel value).
    bool fogged = true;
  };

  // Where the texels at columns xs and rows ys, wrapped into the texture, are in the texels (each
  // row width + 1 long).
  static I offsets(const SpanSetup& s, I xs, I ys) {
    if (s.wrap_by_mask) {
      const I row = V::bit_and(ys, V::set1i(s.texture_height - 1));
      return V::add32(V::add32(V::left32_by(row, s.width_shift), row), V::bit_and(xs, V::set1i(s.texture_width - 1)));
    }
    alignas(32) int32_t x[N], y[N], at[N];
    V::store_ints(x, xs);
    V::store_ints(y, ys);
    for (int l = 0; l < N; ++l) {
      int32_t cx = x[l] % s.texture_width, cy = y[l] % s.texture_height;
      if (cx < 0) cx += s.texture_width;
      if (cy < 0) cy += s.texture_height;
      at[l] = cy * (s.texture_width + 1) + cx;
    }
    return V::load_ints(at);
  }

  // The texels at the lanes' (u, v), wrapped, as ARGB8888 values. Point sampling takes the texel
  // the point falls in. Linear filtering mixes the four texels around the point half a texel up
  // and to the left, by its fractions across (ax) and down (ay) in 256ths of a texel, rounded:
  // top = (t00 (256 - ax) + t10 ax + 128) >> 8 a channel, bottom the same of t01 and t11, and
  // (top (256 - ay) + bottom ay + 128) >> 8.
  static I sample(const SpanSetup& s, F u, F v) {
    // The coordinates' fractions (their whole parts taken off, -1..1: the texture repeats) in
    // texels, a whole texture on so that they are positive and truncation is the floor. A
    // coordinate too large for a 32-bit whole part lands on some texel of the texture.
    auto texels_in = [](F c, int size) { return V::mul(V::sub(c, V::to_float(V::truncate(c))), V::set1(float(size))); };
    const F fu = texels_in(u, s.texture_width), fv = texels_in(v, s.texture_height);
    const F width = V::set1(float(s.texture_width)), height = V::set1(float(s.texture_height));
    if (!s.bilinear)
      return V::gather(s.texels, offsets(s, V::truncate(V::add(fu, width)), V::truncate(V::add(fv, height))));
    // The point half a texel back, in 256ths of a texel rounded, taken one texel on (and back
    // again below) so that it stays positive.
    const F scale = V::set1(256.0f), half = V::set1(128.5f);
    const I sx = V::truncate(V::add(V::mul(V::add(fu, width), scale), half));
    const I sy = V::truncate(V::add(V::mul(V::add(fv, height), scale), half));
    const I one = V::set1i(1), fraction = V::set1i(0xff);
    const I x0 = V::sub32(V::template right32_signed<8>(sx), one), y0 = V::sub32(V::template right32_signed<8>(sy), one);
    const I y1 = V::add32(y0, one);
    const Lanes ax = spread(V::bit_and(sx, fraction)), ay = spread(V::bit_and(sy, fraction));
    const Lanes rest_x = Lanes::all(256) - ax, rest_y = Lanes::all(256) - ay;
    I t00, t10, t01, t11;
    V::pairs(s.texels, offsets(s, x0, y0), t00, t10);
    V::pairs(s.texels, offsets(s, x0, y1), t01, t11);
    const Lanes top = mix(Lanes::of(t00), rest_x, Lanes::of(t10), ax);
    const Lanes bottom = mix(Lanes::of(t01), rest_x, Lanes::of(t11), ax);
    return mix(top, rest_y, bottom, ay).packed();
  }

  // The target's pixels at p under the lanes of `lanes`, decoded to ARGB8888.
  static I read(const SpanSetup& s, const uint8_t* p, unsigned lanes) {
    if (s.rgb565) {
      // Each channel scaled as the general decoding does, v 255 / max truncated: for 5 bits
      // (v 1053) >> 7, for 6 bits (v 259 + 3) >> 6, both exact for every v.
      I pixels;
      if (lanes == (1u << N) - 1) {
        pixels = V::load16(p);
      } else {
        alignas(32) int32_t each[N] = {};
        for (int l = 0; l < N; ++l)
          if (lanes >> l & 1) each[l] = p[2 * l] | p[2 * l + 1] << 8;
        pixels = V::load_ints(each);
      }
      const I blue = V::template right32<7>(V::mul16(V::bit_and(pixels, V::set1i(0x1f)), V::set1i(1053)));
      const I green = V::template right32<6>(
          V::add32(V::mul16(V::bit_and(V::template right32<5>(pixels), V::set1i(0x3f)), V::set1i(259)), V::set1i(3)));
      const I red = V::template right32<7>(V::mul16(V::bit_and(V::template right32<11>(pixels), V::set1i(0x1f)), V::set1i(1053)));
      return V::bit_or(V::bit_or(V::template left32<16>(red), V::template left32<8>(green)), blue);
    }
    alignas(32) int32_t argb[N] = {};
    for (int l = 0; l < N; ++l)
      if (lanes >> l & 1)
        argb[l] = static_cast<int32_t>(s.decode(s.codec, PixelBytes::read(p + static_cast<size_t>(l * s.bytes), s.bytes)));
    return V::load_ints(argb);
  }

  // Writes the lanes of `lanes` of the ARGB8888 colours to the target at p.
  static void write(const SpanSetup& s, uint8_t* p, unsigned lanes, I argb) {
    if (s.rgb565) {
      const I pixels = V::bit_or(V::bit_or(V::bit_and(V::template right32<8>(argb), V::set1i(0xf800)),
                                           V::bit_and(V::template right32<5>(argb), V::set1i(0x07e0))),
                                 V::bit_and(V::template right32<3>(argb), V::set1i(0x001f)));
      if (lanes == (1u << N) - 1) {
        V::store16(p, pixels);
        return;
      }
      alignas(32) int32_t each[N];
      V::store_ints(each, pixels);
      for (int l = 0; l < N; ++l)
        if (lanes >> l & 1) {
          p[2 * l] = static_cast<uint8_t>(each[l]);
          p[2 * l + 1] = static_cast<uint8_t>(each[l] >> 8);
        }
      return;
    }
    alignas(32) int32_t each[N];
    V::store_ints(each, argb);
    for (int l = 0; l < N; ++l)
      if (lanes >> l & 1) {
        PixelBytes::write(p + static_cast<size_t>(l * s.bytes), s.bytes,
                          s.encode(s.codec, 0xff000000u | (static_cast<uint32_t>(each[l]) & 0xffffff)));
      }
  }

  // The lanes of `drawn` of the neighbouring pixels at p, shaded from their values q: the texture
  // modulates the diffuse colour (c t / 255 a channel), fog mixes in the fog colour by the clear
  // share f, 0..255 ((c f + fog (255 - f)) / 255, alpha kept; from the table, f is the depth's
  // place between the table's end and start, rounded to 255ths), and blending lays the result
  // over the target ((c a + target (255 - a)) / 255), where it skips a fully transparent pixel.
  // All divisions truncate. The answer says which lanes were written.
  static unsigned shade(const SpanSetup& s, const Quad& q, unsigned drawn, uint8_t* p) {
    Lanes c = Lanes::of(q.diffuse);
    if (s.texels) c = (c * Lanes::of(sample(s, q.u, q.v))).by_255();
    if (s.fog != SpanSetup::kNoFog && q.fogged) {
      I f = q.fog;
      if (s.fog == SpanSetup::kTableFog) {
        const F zero = V::set1(0.0f), one = V::set1(1.0f);
        F clear = one;
        if (s.fog_end > s.fog_start) {
          const F depth = V::bit_and(V::not_equal(q.rhw, zero), V::div(one, q.rhw));
          clear = V::min(V::max(V::div(V::sub(V::set1(s.fog_end), depth), V::set1(s.fog_end - s.fog_start)), zero), one);
        }
        f = V::truncate(V::add(V::mul(clear, V::set1(255.0f)), V::set1(0.5f)));
      }
      const Lanes clear = spread(f);
      const Lanes fog_lanes = Lanes::of(V::set1i(static_cast<int>(s.fog_colour & 0xffffff)));
      const Lanes fogged = (c * clear + fog_lanes * (Lanes::all(255) - clear)).by_255();
      c = c.with_colour(fogged);
    }
    unsigned written = drawn;
    I argb = c.packed();
    if (s.blend) {
      written &= ~V::signs(V::as_float(V::equal32(V::template right32<24>(argb), V::zero())));
      if (!written) return 0;
      const Lanes a = c.alpha();
      argb = (c * a + Lanes::of(read(s, p, written)) * (Lanes::all(255) - a)).by_255().packed();
    }
    write(s, p, written, argb);
    return written;
  }

  // Covered runs of rows of one triangle, each N pixels at a time: depth first, so that hidden
  // ones cost no more.
  static void spans(const SpanSetup& setup, const SpanTriangle& triangle, const SpanRun* runs, int count) {
    // Copies the compiler keeps in registers: the pixel stores (bytes) could otherwise change
    // anything reached through a pointer, which it would read again after each.
    const SpanSetup s = setup;
    const SpanTriangle t = triangle;
    const F zero = V::set1(0.0f), full = V::set1(255.0f), one = V::set1(1.0f);
    auto channel = [zero, full](F value) { return V::truncate(V::min(V::max(value, zero), full)); };
    F step[kSpanValues];
    for (int i = 0; i < kSpanValues; ++i) step[i] = V::set1(t.step[i]);
    const bool vertex_fog = s.fog == SpanSetup::kVertexFog && t.fogged;
    const I flat = V::set1i(static_cast<int>(t.flat_colour));
    const I clear_fog = V::set1i(255);
    for (int k = 0; k < count; ++k) {
      const SpanRun& r = runs[k];
      F start[kSpanValues];
      for (int i = 0; i < kSpanValues; ++i) start[i] = V::set1(r.start[i]);
      for (int x = 0; x < r.count; x += N) {
        const int lanes = std::min(N, r.count - x);
        const F offset = V::add(V::set1(float(x)), V::lane_numbers());
        auto value = [&](int i) { return V::add(start[i], V::mul(step[i], offset)); };
        const F z = value(kSpanDepth);
        unsigned drawn = (1u << lanes) - 1;
        // The depths held under the pixels (a run's last few read apart, within the row).
        F old = zero;
        if (r.depths) {
          if (lanes == N) {
            old = V::load(r.depths + x);
          } else {
            alignas(32) float held[N] = {};
            std::memcpy(held, r.depths + x, static_cast<size_t>(lanes) * sizeof(float));
            old = V::load(held);
          }
          if (s.compare == 1) continue;  // never passes
          if (s.compare >= 2 && s.compare <= 7) drawn &= V::signs(V::compare(s.compare, z, old));
          if (!drawn) continue;
        }
        Quad q;
        q.rhw = value(kSpanRhw);
        q.u = value(kSpanU);
        q.v = value(kSpanV);
        if (t.perspective) {
          const F depth = V::div(one, q.rhw);
          q.u = V::mul(q.u, depth);
          q.v = V::mul(q.v, depth);
        }
        q.diffuse = s.flat ? flat
                           : V::bit_or(V::bit_or(channel(value(kSpanBlue)), V::template left32<8>(channel(value(kSpanGreen)))),
                                       V::bit_or(V::template left32<16>(channel(value(kSpanRed))),
                                                 V::template left32<24>(channel(value(kSpanAlpha)))));
        q.fogged = t.fogged;
        q.fog = vertex_fog ? V::truncate(V::mul(V::min(V::max(value(kSpanFog), zero), one), full)) : clear_fog;
        uint8_t* p = r.pixels + static_cast<size_t>(x) * static_cast<size_t>(s.bytes);
        const unsigned written = shade(s, q, drawn, p);
        if (s.depth_write && r.depths && written) {
          const F kept = V::as_float(V::greater32(V::bit_and(V::set1i(static_cast<int>(written)), V::lane_bits()), V::zero()));
          const F depths = V::bit_or(V::bit_and(kept, z), V::and_not(kept, old));
          if (lanes == N) {
            V::store(r.depths + x, depths);
          } else {
            alignas(32) float held[N];
            V::store(held, depths);
            std::memcpy(r.depths + x, held, static_cast<size_t>(lanes) * sizeof(float));
          }
        }
      }
    }
  }
};

}  // namespace
}  // namespace platform

#endif

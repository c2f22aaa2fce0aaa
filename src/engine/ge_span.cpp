// The span routines: one horizontal run of 16-bit pixels, shaded in four 16-bit lanes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/ge_math.h"
#include "engine/ge_raster.h"
#include "engine/ge_span_lanes.h"

geSpanState geSpan;

// The per-pixel and per-run steps are inlined into the span loops, whose lanes stay in registers.
#define GE_SPAN_INLINE inline __attribute__((always_inline))

namespace {

gePixelFormatShading MakeShading(geLanes masks, geLanes in, int32_t inShift, int32_t outShift, geLanes out) {
  return {masks, in, inShift, outShift, out};
}

const gePixelFormatShading* ShadingTable() {
  static gePixelFormatShading table[9];
  static bool built = false;
  if (!built) {
    const geLanes m555{{0x001f, 0x03e0, 0x7c00, 0}};
    const geLanes i555{{0x0400, 0x0020, 0x0001, 0}};
    const geLanes o555{{0x0001, 0x0020, 0x0400, 0}};
    table[2] = MakeShading(m555, i555, 0, 10, o555);
    table[3] = MakeShading(geLanes{{0x001f, 0x07e0, static_cast<int16_t>(0xf800), 0}}, geLanes{{0x0800, 0x0020, 0x0001, 0}},
                           1, 10, geLanes{{0x0001, 0x0040, 0x0800, 0}});
    table[4] = MakeShading(geLanes{{0x000f, 0x00f0, 0x0f00, static_cast<int16_t>(0xf000)}},
                           geLanes{{0x1000, 0x0100, 0x0010, 0x0001}}, 1, 11, geLanes{{0x0001, 0x0010, 0x0100, 0x1000}});
    table[5] = table[2];
    built = true;
  }
  return table;
}

uint32_t g_reciprocals[4097];
int8_t g_leading_zeros[128];

inline geLanes Decode(uint16_t pixel, const gePixelFormatShading& s) {
  geLanes t = geLanesAnd(geLanesSplat(pixel), s.masks);
  t = geLanesMulLo(t, s.inputMultipliers);
  return geLanesShr(t, s.inputShift);
}

// The texel walk of affine spans: u wraps through its mask, v through the row mask.
struct TexelWalk {
  uint32_t uc, v;
  uint32_t du, dv, uMask, vMask;
  const uint16_t* texels;
  explicit TexelWalk(const geSpanState& s)
      : uc(static_cast<uint32_t>(s.u) & s.uMask),
        v(static_cast<uint32_t>(s.v)),
        du(static_cast<uint32_t>(s.du)),
        dv(static_cast<uint32_t>(s.dv)),
        uMask(s.uMask),
        vMask(s.vMask),
        texels(s.texels) {}
  uint16_t Fetch() const { return texels[((v & vMask) + uc) >> 16]; }
  void Advance() {
    uc = (uc + du) & uMask;
    v += dv;
  }
};

inline uint16_t Load(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Store(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline uint32_t LoadDepth(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void StoreDepth(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

bool g_simd = geSpanSimdAvailable();

// The span state's lanes and format constants held in locals (registers) for one run of pixels,
// with the per-pixel steps of the shaded copy, the blend, the texel-alpha blend and the 1-bit-alpha
// copy. The pixel writes go through byte pointers, which may alias the span state, so nothing in
// the loop reads the state itself; Save writes the stepped lanes back.
template <class Ops>
struct Shader {
  using V = typename Ops::V;
  V texMasks, texIn, texOut, dispMasks, dispIn, dispOut;
  int texInShift, texOutShift, dispInShift, dispOutShift;
  V fogComplement, fogTerm, colour, fogComplementStep, fogTermStep, colourStep, alpha, alphaComplement;

  Shader()
      : texMasks(Ops::From(geSpan.texture.masks)),
        texIn(Ops::From(geSpan.texture.inputMultipliers)),
        texOut(Ops::From(geSpan.texture.outputMultipliers)),
        dispMasks(Ops::From(geSpan.display.masks)),
        dispIn(Ops::From(geSpan.display.inputMultipliers)),
        dispOut(Ops::From(geSpan.display.outputMultipliers)),
        texInShift(geSpan.texture.inputShift),
        texOutShift(geSpan.texture.outputShift),
        dispInShift(geSpan.display.inputShift),
        dispOutShift(geSpan.display.outputShift),
        fogComplement(Ops::From(geSpan.fogComplement)),
        fogTerm(Ops::From(geSpan.fogTerm)),
        colour(Ops::From(geSpan.colour)),
        fogComplementStep(Ops::From(geSpan.fogComplementStep)),
        fogTermStep(Ops::From(geSpan.fogTermStep)),
        colourStep(Ops::From(geSpan.colourStep)),
        alpha(Ops::From(geSpan.alphaLanes)),
        alphaComplement(Ops::From(geSpan.alphaComplement)) {
    fogComplement = Ops::Pair(fogComplement, fogComplementStep);
    fogTerm = Ops::Pair(fogTerm, fogTermStep);
    colour = Ops::Pair(colour, colourStep);
  }

  void Save() const {
    geSpan.fogComplement = Ops::To(fogComplement);
    geSpan.fogTerm = Ops::To(fogTerm);
    geSpan.colour = Ops::To(colour);
  }

  V DecodeTexture(uint16_t pixel) const {
    return Ops::Shr(Ops::MulLo(Ops::And(Ops::Splat(pixel), texMasks), texIn), texInShift);
  }
  V DecodeDisplay(uint16_t pixel) const {
    return Ops::Shr(Ops::MulLo(Ops::And(Ops::Splat(pixel), dispMasks), dispIn), dispInShift);
  }
  uint16_t EncodeTexture(V t) const { return Ops::Pack3(Ops::MulLo(Ops::Shr(t, texOutShift), texOut)); }
  uint16_t EncodeDisplay(V t) const { return Ops::Pack3(Ops::MulLo(Ops::Shr(t, dispOutShift), dispOut)); }

  // Steps 1 to 3 of the shaded copy: decoded, fogged and lit, before the final doubling.
  V Light(uint16_t texel) const { return Ops::MulHi(Ops::MulHi(DecodeTexture(texel), fogComplement), colour); }

  void Advance() {
    fogComplement = Ops::AddSat(fogComplement, fogComplementStep);
    fogTerm = Ops::AddSat(fogTerm, fogTermStep);
    colour = Ops::AddSat(colour, colourStep);
  }
  // n pixels on.
  void Forward(int32_t n) {
    fogComplement = Ops::Forward(fogComplement, fogComplementStep, n);
    fogTerm = Ops::Forward(fogTerm, fogTermStep, n);
    colour = Ops::Forward(colour, colourStep, n);
  }

  uint16_t ShadeCopy(uint16_t texel) const {
    return EncodeTexture(Ops::AddSat(Ops::Shl(Light(texel), 2), fogTerm));
  }

  uint16_t Blend(uint16_t texel, uint16_t destination) const {
    V s = Ops::MulHi(Light(texel), alpha);
    s = Ops::AddSat(Ops::Shl(s, 2), fogTerm);
    V d = Ops::Shl(Ops::MulHi(DecodeTexture(destination), alphaComplement), 1);
    return EncodeTexture(Ops::AddSat(s, d));
  }

  uint16_t TexelAlpha(uint16_t texel, uint16_t destination) const {
    V t = DecodeTexture(texel);
    const V a = Ops::Splat(static_cast<uint16_t>(Ops::Lane3(t)));
    V d = DecodeDisplay(destination);
    t = Ops::Shl(Ops::MulHi(t, colour), 1);
    const V weight = Ops::MulHi(a, alpha);
    t = Ops::Shl(Ops::MulHi(t, weight), 2);
    const V rest = Ops::Sub(Ops::Splat(0x3fff), weight);
    d = Ops::Shl(Ops::MulHi(d, rest), 2);
    return EncodeDisplay(Ops::Add(t, d));
  }

  // The 1-bit-alpha copy: the texel's bits are not shifted down before lighting.
  uint16_t Masked(uint16_t texel) const {
    V t = Ops::MulLo(Ops::And(Ops::Splat(texel), texMasks), texIn);
    t = Ops::MulHi(Ops::MulHi(t, fogComplement), colour);
    return EncodeDisplay(Ops::AddSat(Ops::Shl(t, 2), fogTerm));
  }
};

enum class Combine { kShaded, kBlended, kTextureAlpha, kMasked };

#if defined(GE_SPAN_LANES_SSE2)
// Eight pixels at a time: the shaded copy and the 1-bit-alpha copy of eight texels in four
// registers of two pixels each (the shader's lanes are kept in pairs: pixel i low, i + 1 high),
// lane for lane the same operations as one pixel at a time; the depth test of eight words in two
// compares without a branch per pixel; and a group whose eight depth words are all nearer is not
// shaded at all, its walk, lanes and depth word only stepped on.

// One pixel pair (lanes 0-3 and 4-7) shaded through the shaded copy, or the 1-bit-alpha copy,
// with the shader's lanes as they stand; then the lanes are stepped on by two pixels.
template <Combine kind>
GE_SPAN_INLINE __m128i ShadePair(Shader<geSse2Lanes>& s, __m128i t) {
  using Ops = geSse2Lanes;
  if constexpr (kind == Combine::kMasked) {
    t = Ops::MulLo(Ops::And(t, s.texMasks), s.texIn);
    t = Ops::MulHi(Ops::MulHi(t, s.fogComplement), s.colour);
    t = Ops::MulLo(Ops::Shr(Ops::AddSat(Ops::Shl(t, 2), s.fogTerm), s.dispOutShift), s.dispOut);
  } else {
    t = Ops::Shr(Ops::MulLo(Ops::And(t, s.texMasks), s.texIn), s.texInShift);
    t = Ops::MulHi(Ops::MulHi(t, s.fogComplement), s.colour);
    t = Ops::MulLo(Ops::Shr(Ops::AddSat(Ops::Shl(t, 2), s.fogTerm), s.texOutShift), s.texOut);
  }
  s.Advance();
  s.Advance();
  // Lanes 0 to 2 of each pixel ORed together (as Pack3 does), in 32-bit words 0 and 1.
  t = _mm_or_si128(t, _mm_or_si128(_mm_srli_epi64(t, 16), _mm_srli_epi64(t, 32)));
  return _mm_shuffle_epi32(t, _MM_SHUFFLE(3, 1, 2, 0));
}

// Two shaded pairs' pixels in 16-bit lanes 0-3; sign-extended to 32 bits first, so that the
// saturating pack keeps every 16-bit pattern.
GE_SPAN_INLINE __m128i Widen(__m128i a, __m128i b) {
  const __m128i x = _mm_unpacklo_epi64(a, b);
  return _mm_srai_epi32(_mm_slli_epi32(x, 16), 16);
}

// Eight texels (one per 16-bit lane) shaded into eight pixels; the lanes step on by eight.
template <Combine kind>
GE_SPAN_INLINE __m128i ShadeEight(Shader<geSse2Lanes>& s, __m128i texels) {
  // Texel 2k in the low four lanes of pair k, texel 2k + 1 in the high four.
  const __m128i lo = _mm_unpacklo_epi16(texels, texels), hi = _mm_unpackhi_epi16(texels, texels);
  const __m128i p0 = ShadePair<kind>(s, _mm_unpacklo_epi32(lo, lo));
  const __m128i p1 = ShadePair<kind>(s, _mm_unpackhi_epi32(lo, lo));
  const __m128i p2 = ShadePair<kind>(s, _mm_unpacklo_epi32(hi, hi));
  const __m128i p3 = ShadePair<kind>(s, _mm_unpackhi_epi32(hi, hi));
  return _mm_packs_epi32(Widen(p0, p1), Widen(p2, p3));
}

// The next eight texels of the walk, one per 16-bit lane, gathered in two 64-bit words.
GE_SPAN_INLINE __m128i FetchEight(TexelWalk& walk) {
  auto four = [&walk] {
    uint64_t q = 0;
    for (int i = 0; i < 4; ++i) {
      q |= static_cast<uint64_t>(walk.Fetch()) << (16 * i);
      walk.Advance();
    }
    return static_cast<int64_t>(q);
  };
  const int64_t low = four();
  return _mm_unpacklo_epi64(_mm_cvtsi64_si128(low), _mm_cvtsi64_si128(four()));
}

// The whole groups of eight of a run of `count` pixels; returns the pixels done (a multiple of
// eight), with the walk, the lanes and the depth word stepped past them.
template <Combine kind, bool z>
GE_SPAN_INLINE int32_t RunGroups(Shader<geSse2Lanes>& shader, TexelWalk& walk, uint8_t* pixel, int32_t count,
                                 uint8_t* depth, uint32_t& d, uint32_t dd) {
  const __m128i sign = _mm_set1_epi32(INT32_MIN);
  const __m128i ramp = _mm_setr_epi32(0, static_cast<int32_t>(dd), static_cast<int32_t>(2 * dd),
                                      static_cast<int32_t>(3 * dd));
  const __m128i four = _mm_set1_epi32(static_cast<int32_t>(4 * dd));
  int32_t done = 0;
  for (; count - done >= 8; done += 8, pixel += 16) {
    __m128i write = _mm_set1_epi32(-1);  // 16-bit lane masks of the pixels written
    __m128i d0{}, d1{}, old0{}, old1{};
    uint8_t* const words = z ? depth + 4 * done : nullptr;
    if constexpr (z) {
      d0 = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(d)), ramp);
      d1 = _mm_add_epi32(d0, four);
      d += 8 * dd;
      old0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
      old1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 16));
      // Unsigned d >= old, as !(old > d) with the sign bits flipped.
      const __m128i fail0 = _mm_cmpgt_epi32(_mm_xor_si128(old0, sign), _mm_xor_si128(d0, sign));
      const __m128i fail1 = _mm_cmpgt_epi32(_mm_xor_si128(old1, sign), _mm_xor_si128(d1, sign));
      const __m128i fail = _mm_packs_epi32(fail0, fail1);
      if (_mm_movemask_epi8(fail) == 0xffff) {
        for (int i = 0; i < 8; ++i) walk.Advance();
        shader.Forward(8);
        continue;
      }
      write = _mm_andnot_si128(fail, write);
    }
    const __m128i texels = FetchEight(walk);
    if constexpr (kind == Combine::kMasked) write = _mm_and_si128(write, _mm_srai_epi16(texels, 15));
    const __m128i shaded = ShadeEight<kind>(shader, texels);
    auto* const out = reinterpret_cast<__m128i*>(pixel);
    if (kind == Combine::kShaded && !z) {
      _mm_storeu_si128(out, shaded);
    } else {
      const __m128i before = _mm_loadu_si128(out);
      _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(write, shaded), _mm_andnot_si128(write, before)));
    }
    if constexpr (z) {
      const __m128i w0 = _mm_unpacklo_epi16(write, write), w1 = _mm_unpackhi_epi16(write, write);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(words),
                       _mm_or_si128(_mm_and_si128(w0, d0), _mm_andnot_si128(w0, old0)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(words + 16),
                       _mm_or_si128(_mm_and_si128(w1, d1), _mm_andnot_si128(w1, old1)));
    }
  }
  return done;
}
#endif

// One inner loop over `count` pixels from `pixel`, depth at `depth` (and the depth word `d`)
// when `z` is set.
template <class Ops, Combine kind, bool z>
GE_SPAN_INLINE void RunPixels(Shader<Ops>& shader, TexelWalk& walk, uint8_t* pixel, int32_t count, uint8_t* depth,
                              uint32_t& d, uint32_t dd) {
#if defined(GE_SPAN_LANES_SSE2)
  if constexpr (std::is_same_v<Ops, geSse2Lanes> && (kind == Combine::kShaded || kind == Combine::kMasked)) {
    if (!z || depth) {
      const int32_t done = RunGroups<kind, z>(shader, walk, pixel, count, depth, d, dd);
      pixel += 2 * done;
      if constexpr (z) depth += 4 * done;
      count -= done;
    }
  }
#endif
  for (int32_t i = 0; i < count; ++i, pixel += 2, depth += z ? 4 : 0) {
    bool pass = true;
    if constexpr (z) pass = d >= LoadDepth(depth);
    if (pass) {
      const uint16_t texel = walk.Fetch();
      if constexpr (kind == Combine::kMasked) {
        if (texel & 0x8000) {
          if constexpr (z) StoreDepth(depth, d);
          Store(pixel, shader.Masked(texel));
        }
      } else {
        if constexpr (z) StoreDepth(depth, d);
        if constexpr (kind == Combine::kShaded) Store(pixel, shader.ShadeCopy(texel));
        if constexpr (kind == Combine::kBlended) Store(pixel, shader.Blend(texel, Load(pixel)));
        if constexpr (kind == Combine::kTextureAlpha) Store(pixel, shader.TexelAlpha(texel, Load(pixel)));
      }
    }
    if constexpr (z) d += dd;
    shader.Advance();
    walk.Advance();
  }
}

template <class Ops, Combine kind, bool z>
void LoopWith(uint8_t* pixel, int32_t count, uint8_t* depth) {
  if (!geSpan.texels) return;
  TexelWalk walk(geSpan);
  Shader<Ops> shader;
  uint32_t d = geSpan.depth;
  RunPixels<Ops, kind, z>(shader, walk, pixel, count, depth, d, static_cast<uint32_t>(geSpan.ddepth));
  shader.Save();
  if constexpr (z) geSpan.depth = d;
}

template <Combine kind, bool z>
void Loop(uint8_t* pixel, int32_t count, uint8_t* depth) {
#if defined(GE_SPAN_LANES_SSE2)
  if (g_simd) return LoopWith<geSse2Lanes, kind, z>(pixel, count, depth);
#endif
  LoopWith<geScalarLanes, kind, z>(pixel, count, depth);
}

void Pretouch(const uint8_t* start, int32_t count) {
  volatile uint8_t sink = start[0];
  const auto first = reinterpret_cast<uintptr_t>(start);
  const uintptr_t end = first + 2u * static_cast<uint32_t>(count);
  for (uintptr_t line = (first | 31u) + 1; line < end; line += 32) sink = start[line - first];
  (void)sink;
}

uint8_t* PixelPointer() { return geSpan.row + 2 * static_cast<intptr_t>(geSpan.x); }
uint8_t* DepthPointer() {
  return geSpan.depthRow ? geSpan.depthRow + 4 * static_cast<intptr_t>(geSpan.x - geSpan.depthLeft) : nullptr;
}

template <Combine kind, bool z>
void AffineSpan() {
  if (geSpan.count < 1) return;
  if (geSpan.pretouch) Pretouch(PixelPointer(), geSpan.count);
  geSpanPrepareFog();
  geSpanPrepareColour();
  if (kind == Combine::kBlended || kind == Combine::kTextureAlpha) geSpanPrepareAlpha();
  Loop<kind, z>(PixelPointer(), geSpan.count, DepthPointer());
}

// Rounds to nearest (even on ties, as the FPU does) and keeps the low 32 bits.
int32_t RoundLow32(double v) { return geRoundLow32(v); }

}  // namespace

const gePixelFormatShading& geGetPixelFormatShading(int32_t format) {
  static const gePixelFormatShading none{};
  if (format < 0 || format > 8) return none;
  return ShadingTable()[format];
}

void geBuildSpanTables() {
  for (int32_t k = 1; k <= 4096; ++k) g_reciprocals[k] = static_cast<uint32_t>((1u << 28) / static_cast<uint32_t>(k));
  g_reciprocals[0] = g_reciprocals[1];
  for (int32_t c = 0; c < 128; ++c) {
    int32_t n = 7;
    for (int32_t v = c; v; v >>= 1) --n;
    g_leading_zeros[c] = static_cast<int8_t>(n);
  }
  ShadingTable();
}

uint32_t geSpanReciprocal(int32_t k) { return k >= 0 && k <= 4096 ? g_reciprocals[k] : 0; }
int32_t geSpanLeadingZeros(int32_t c) { return c >= 0 && c < 128 ? g_leading_zeros[c] : 0; }

int32_t geSetSoftwareTextureSize(geSoftwareTexture* texture, int32_t width, int32_t height) {
  auto log2 = [](int32_t v) {
    for (int32_t n = 0; n <= 8; ++n)
      if (v == (1 << n)) return n;
    return -1;
  };
  int32_t lw = log2(width), lh = log2(height);
  if (lw < 0) return 19;
  if (lh < 0) return 20;
  texture->width = width;
  texture->height = height;
  texture->log2Width = lw;
  texture->log2Height = lh;
  texture->uMask = (static_cast<uint32_t>(width) << 16) - 1;
  texture->vMask = static_cast<uint32_t>(height - 1) << (16 + lw);
  return 0;
}

void geLoadSpanTexture(const geSoftwareTexture* texture) {
  if (!texture) {
    geSpan.texels = nullptr;
    return;
  }
  geSpan.texels = texture->texels;
  geSpan.uMask = texture->uMask;
  geSpan.vMask = texture->vMask;
  geSpan.width = texture->width;
  geSpan.height = texture->height;
  geSpan.log2Width = texture->log2Width;
  geSpan.log2Height = texture->log2Height;
}

void geSetSpanFogColour(uint32_t packed, int32_t displayFormat) {
  const gePixelFormatShading& s = geGetPixelFormatShading(displayFormat);
  geSpan.fogColour = Decode(static_cast<uint16_t>(packed), s);
  geSpan.fogColour.l[3] = 0;
}

void geSpanPrepareFog() {
  int16_t f = static_cast<int16_t>(static_cast<uint16_t>(geSpan.fog));
  geLanes lanes = geLanesSplat(f);
  geSpan.fogComplement = geLanesSplat(0x7fff - f);
  geSpan.fogTerm = geLanesShl(geLanesMulHi(geSpan.fogColour, lanes), 1);
  int16_t s = static_cast<int16_t>(static_cast<uint16_t>(geSpan.dfog));
  geSpan.fogComplementStep = geLanesSplat(-int32_t{s});
  if (s >= 0) {
    geSpan.fogTermStep = geLanesMulHi(geSpan.fogTerm, geLanesSplat(s));
  } else {
    geLanes m = geLanesMulHi(geSpan.fogTerm, geLanesSplat(-int32_t{s}));
    for (int i = 0; i < 4; ++i) m.l[i] = static_cast<int16_t>(-m.l[i]);
    geSpan.fogTermStep = m;
  }
}

void geSpanPrepareColour() {
  auto low = [](int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); };
  geSpan.colour = geLanes{{low(geSpan.blue), low(geSpan.green), low(geSpan.red), 0}};
  geSpan.colourStep = geLanes{{low(geSpan.dblue), low(geSpan.dgreen), low(geSpan.dred), 0}};
}

void geSpanPrepareAlpha() {
  int16_t a = static_cast<int16_t>(static_cast<uint16_t>(geSpan.alpha));
  geSpan.alphaLanes = geLanesSplat(a);
  geSpan.alphaComplement = geLanesSplat(0x7fff - a);
}

uint16_t geShadeTexel(uint16_t texel) { return Shader<geScalarLanes>().ShadeCopy(texel); }

bool geSpanSimdAvailable() {
#if defined(GE_SPAN_LANES_SSE2)
  return true;
#else
  return false;
#endif
}
void geSetSpanSimd(bool on) { g_simd = on && geSpanSimdAvailable(); }
bool geSpanSimd() { return g_simd; }

void geSpanFlat() {
  uint8_t* p = PixelPointer();
  for (int32_t i = 0; i < geSpan.count; ++i) Store(p + 2 * i, geSpan.flat);
}

void geSpanShaded() { AffineSpan<Combine::kShaded, false>(); }
void geSpanShadedZ() { AffineSpan<Combine::kShaded, true>(); }
void geSpanBlended() { AffineSpan<Combine::kBlended, false>(); }
void geSpanBlendedZ() { AffineSpan<Combine::kBlended, true>(); }
void geSpanTextureAlpha() { AffineSpan<Combine::kTextureAlpha, false>(); }
void geSpanTextureAlphaZ() { AffineSpan<Combine::kTextureAlpha, true>(); }

// 1-bit-alpha textures test depth whenever the polygon has depth values (modes 3 and 1); without
// them the span neither tests nor writes depth.
void geSpanMasked() {
  if (geSpan.count < 1) return;
  if (geSpan.pretouch) Pretouch(PixelPointer(), geSpan.count);
  geSpanPrepareFog();
  geSpanPrepareColour();
  if (geSpan.depthTest || geSpan.depthWrite)
    Loop<Combine::kMasked, true>(PixelPointer(), geSpan.count, DepthPointer());
  else
    Loop<Combine::kMasked, false>(PixelPointer(), geSpan.count, nullptr);
}

void geSpanWriteDepth() {
  uint8_t* depth = DepthPointer();
  if (!depth) return;
  for (int32_t i = 0; i < geSpan.count; ++i) {
    uint32_t d = geSpan.depth + static_cast<uint32_t>(i) * static_cast<uint32_t>(geSpan.ddepth);
    StoreDepth(depth + 4 * i, (d & ~0xffu) | geSpan.tag);
  }
}

int32_t geSpanPerspectiveRuns(int32_t count, int32_t runLength, int32_t* runs, int32_t room) {
  int32_t n = static_cast<int8_t>(static_cast<uint8_t>(runLength));
  if (n < 1 || count < 1) return 0;
  int32_t q = count / n, r = count % n;
  int32_t total = r ? q + 1 : q;
  if (total > room) return 0;
  for (int32_t i = 0; i < total; ++i) runs[i] = n;
  runs[total - 1] = r ? r : n;
  return total;
}

namespace {

// Whether every one of the n depth words from `depth` is nearer than the span's words from d on
// (d + i * dd for word i): then the depth test fails for the whole run and it draws nothing.
GE_SPAN_INLINE bool RunHidden(const uint8_t* depth, uint32_t d, uint32_t dd, int32_t n) {
#if defined(GE_SPAN_LANES_SSE2)
  if (n >= 4) {
    // Four words at a time, the sign bits flipped for an unsigned compare.
    const __m128i sign = _mm_set1_epi32(INT32_MIN);
    const __m128i step = _mm_set1_epi32(static_cast<int32_t>(4 * dd));
    const __m128i ramp = _mm_setr_epi32(0, static_cast<int32_t>(dd), static_cast<int32_t>(2 * dd),
                                        static_cast<int32_t>(3 * dd));
    __m128i words = _mm_xor_si128(_mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(d)), ramp), sign);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4, words = _mm_add_epi32(words, step)) {
      const __m128i old = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(depth + 4 * i)), sign);
      if (_mm_movemask_epi8(_mm_cmpgt_epi32(old, words)) != 0xffff) return false;
    }
    depth += 4 * i;
    d += static_cast<uint32_t>(i) * dd;
    n -= i;
  }
#endif
  for (int32_t i = 0; i < n; ++i, d += dd)
    if (d >= LoadDepth(depth + 4 * i)) return false;
  return true;
}

// 1/w at each of n run boundaries, as doubles: two divisions at a time where the processor has
// them, none of them waiting on a run's drawing.
void BoundaryReciprocals(const float* rw, double* out, int32_t n) {
  int32_t j = 0;
#if defined(GE_SPAN_LANES_SSE2)
  const __m128d one = _mm_set1_pd(1.0);
  for (; j + 2 <= n; j += 2)
    _mm_storeu_pd(out + j, _mm_div_pd(one, _mm_cvtps_pd(_mm_castsi128_ps(
                                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rw + j))))));
#endif
  for (; j < n; ++j) out[j] = 1.0 / rw[j];
}

// The runs of a perspective span: exact u and v at each run's ends, stepped linearly between
// them. The lanes and the depth word go on from run to run in registers. A run the depth test
// hides whole is not drawn: its lanes and depth word are stepped past it.
template <class Ops, Combine kind, bool z>
void PerspectiveRuns(const int32_t* runs, int32_t total) {
  const float* table = geReciprocalTable();
  auto reciprocal = [table](int32_t n) -> float {
    if (table && n > 0 && n < 1024) return table[n];
    return n > 0 ? 1.0f / static_cast<float>(n) : 0.0f;
  };
  geSpanPrepareFog();
  geSpanPrepareColour();
  if (geSpan.alphaOn) geSpanPrepareAlpha();
  if (!geSpan.texels) return;  // nothing drawn; the lanes and the depth word stay as prepared
  // The texture coordinates times 1/w, and 1/w, at each run boundary, stepped from the span's start.
  constexpr int32_t kBoundaries = 257;
  if (total < 1 || total >= kBoundaries) return;
  double uw[kBoundaries], vw[kBoundaries], rz[kBoundaries];
  float rw[kBoundaries];
  {
    const double duw = geSpan.duw, dvw = geSpan.dvw;
    const float drw = geSpan.drw;
    uw[0] = geSpan.uw;
    vw[0] = geSpan.vw;
    rw[0] = geSpan.rw;
    for (int32_t k = 0; k < total; ++k) {
      uw[k + 1] = uw[k] + duw * runs[k];
      vw[k + 1] = vw[k] + dvw * runs[k];
      rw[k + 1] = rw[k] + drw * static_cast<float>(runs[k]);
    }
  }
  BoundaryReciprocals(rw, rz, total + 1);
  Shader<Ops> shader;
  uint8_t* pixel = PixelPointer();
  uint8_t* depth = DepthPointer();
  uint32_t d = geSpan.depth;
  const auto dd = static_cast<uint32_t>(geSpan.ddepth);
  int32_t hidden = 0;  // pixels of hidden runs the lanes are not yet stepped past
  for (int32_t k = 0; k < total; ++k) {
    const int32_t n = runs[k];
    if (z && depth && RunHidden(depth, d, dd, n)) {
      hidden += n;
      d += static_cast<uint32_t>(n) * dd;
    } else {
      if (hidden) shader.Forward(hidden);
      hidden = 0;
      const double ua = uw[k] * rz[k], va = vw[k] * rz[k];
      const double ub = uw[k + 1] * rz[k + 1], vb = vw[k + 1] * rz[k + 1];
      const double r = reciprocal(n);
      geSpan.u = RoundLow32(ua);
      geSpan.v = RoundLow32(va);
      geSpan.du = RoundLow32((ub - ua) * r);
      geSpan.dv = RoundLow32((vb - va) * r);
      TexelWalk walk(geSpan);
      RunPixels<Ops, kind, z>(shader, walk, pixel, n, depth, d, dd);
    }
    pixel += 2 * n;
    if (z && depth) depth += 4 * n;
  }
  if (hidden) shader.Forward(hidden);
  shader.Save();
  if constexpr (z) geSpan.depth = d;
}

template <Combine kind, bool z>
void Perspective(const int32_t* runs, int32_t total) {
#if defined(GE_SPAN_LANES_SSE2)
  if (g_simd) return PerspectiveRuns<geSse2Lanes, kind, z>(runs, total);
#endif
  PerspectiveRuns<geScalarLanes, kind, z>(runs, total);
}

}  // namespace

bool geSpanHidden(const uint8_t* depth, uint32_t d, uint32_t dd, int32_t n) { return RunHidden(depth, d, dd, n); }

void geSpanPerspective() {
  if (geSpan.count < 1) return;
  int32_t runs[256];
  int32_t total = geSpanPerspectiveRuns(geSpan.count, geSpan.runLength, runs, 256);
  if (total == 0) return;
  if (geSpan.pretouch) Pretouch(PixelPointer(), geSpan.count);
  const bool z = geSpan.depthTest != 0;
  const uint32_t depthStart = geSpan.depth;
  if (geSpan.oneBitAlpha)
    (z || geSpan.depthWrite) ? Perspective<Combine::kMasked, true>(runs, total)
                             : Perspective<Combine::kMasked, false>(runs, total);
  else if (geSpan.alphaOn && geSpan.alphaChannel)
    z ? Perspective<Combine::kTextureAlpha, true>(runs, total) : Perspective<Combine::kTextureAlpha, false>(runs, total);
  else if (geSpan.alphaOn)
    z ? Perspective<Combine::kBlended, true>(runs, total) : Perspective<Combine::kBlended, false>(runs, total);
  else
    z ? Perspective<Combine::kShaded, true>(runs, total) : Perspective<Combine::kShaded, false>(runs, total);
  if (geSpan.depthWrite && !geSpan.depthTest) {
    geSpan.depth = depthStart;
    geSpanWriteDepth();
  }
}

namespace {

template <class Ops, bool z>
void WrappedSpanWith() {
  Shader<Ops> shader;
  uint8_t* pixel = PixelPointer();
  uint8_t* depth = DepthPointer();
  const int32_t count = geSpan.count;
  const uint16_t* const texels = geSpan.texels;
  const uint32_t indexMask = static_cast<uint32_t>(geSpan.width) * static_cast<uint32_t>(geSpan.height) - 1;
  const int32_t reciprocalShift = geSpan.reciprocalShift, uShift = geSpan.uShift, vShift = geSpan.vShift;
  const uint64_t wrapMask = geSpan.wrapMask;
  const auto wdu = static_cast<uint32_t>(geSpan.wdu), wdv = static_cast<uint32_t>(geSpan.wdv),
             wdr = static_cast<uint32_t>(geSpan.wdr), dd = static_cast<uint32_t>(geSpan.ddepth);
  uint32_t uw = static_cast<uint32_t>(geSpan.wu), vw = static_cast<uint32_t>(geSpan.wv),
           rw = static_cast<uint32_t>(geSpan.wr);
  uint32_t d = geSpan.depth;
  for (int32_t i = 0; i < count; ++i, pixel += 2) {
    bool pass = true;
    if constexpr (z) pass = depth && d >= LoadDepth(depth + 4 * i);
    if (pass) {
      // The table has 4097 entries: where 1/w is the trapezoid's largest the index is 4096.
      uint32_t r = g_reciprocals[std::min<uint32_t>(rw >> 18, 4096)];
      r = reciprocalShift >= 0 && reciprocalShift < 32 ? r << reciprocalShift : 0;
      int32_t n = 0;
      if constexpr (z) {
        const uint32_t top = r >> 24;
        n = g_leading_zeros[top > 127 ? 127 : top];
        r <<= n;
      }
      const uint32_t uu = uw & 0x7fffffffu, vv = vw & 0x7fffffffu;
      const geLanes a{{static_cast<int16_t>(uu & 0xffff), static_cast<int16_t>(uu >> 16),
                       static_cast<int16_t>(vv & 0xffff), static_cast<int16_t>(vv >> 16)}};
      const geLanes b{{static_cast<int16_t>(r & 0xffff), static_cast<int16_t>(r >> 16), static_cast<int16_t>(r & 0xffff),
                       static_cast<int16_t>(r >> 16)}};
      const geLanes p = geLanesMulHi(a, b);
      uint32_t lo = static_cast<uint16_t>(p.l[0]) | static_cast<uint32_t>(static_cast<uint16_t>(p.l[1])) << 16;
      uint32_t hi = static_cast<uint16_t>(p.l[2]) | static_cast<uint32_t>(static_cast<uint16_t>(p.l[3])) << 16;
      if constexpr (z) {
        lo >>= n;
        hi >>= n;
      }
      const uint64_t pair = (static_cast<uint64_t>(hi) << 32 | lo) & wrapMask;
      auto shift32 = [](uint32_t v, int32_t s) { return s >= 0 && s < 32 ? v >> s : 0u; };
      auto shift64 = [](uint64_t v, int32_t s) { return s >= 0 && s < 64 ? v >> s : uint64_t{0}; };
      const uint32_t index = shift32(static_cast<uint32_t>(pair), uShift) + static_cast<uint32_t>(shift64(pair, vShift));
      if constexpr (z) StoreDepth(depth + 4 * i, d);
      Store(pixel, shader.ShadeCopy(texels[index & indexMask]));
    }
    if constexpr (z) d += dd;
    uw += wdu;
    vw += wdv;
    rw += wdr;
    shader.Advance();
  }
  shader.Save();
  if constexpr (z) geSpan.depth = d;
}

template <bool z>
void WrappedSpan() {
  if (geSpan.count < 1 || !geSpan.texels) return;
  geSpanPrepareFog();
  geSpanPrepareColour();
#if defined(GE_SPAN_LANES_SSE2)
  if (g_simd) return WrappedSpanWith<geSse2Lanes, z>();
#endif
  WrappedSpanWith<geScalarLanes, z>();
}

}  // namespace

void geSpanWrappedShaded() { WrappedSpan<false>(); }
void geSpanWrappedShadedZ() { WrappedSpan<true>(); }

#include "platform/device3d.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unordered_map>

namespace platform {
namespace {

// Render states the rasteriser reads.
enum : int {
  kPerspective = 4,
  kZEnable = 7,
  kFillMode = 8,
  kShadeMode = 9,
  kZWrite = 14,
  kSourceBlend = 19,
  kDestBlend = 20,
  kCull = 22,
  kZCompare = 23,
  kAlphaBlend = 27,
  kFogEnable = 28,
  kFogColour = 34,
  kFogTableMode = 35,
  kFogTableStart = 36,
  kFogTableEnd = 37,
};
// Light states.
enum : int { kLightMaterial = 1, kLightAmbient = 2, kLightFogMode = 4, kLightFogStart = 5, kLightFogEnd = 6 };
// Texture-stage states.
enum : int { kStageMag = 16 };

Device3dSystem DefaultSystem() {
  Device3dSystem s;
  // An emulation device and the layer's accelerated device: both rasterise the same way.
  s.devices.push_back(Device3dInfo{"RGB Emulation", false, kRasterCapsFogTable, 0});
  s.devices.push_back(Device3dInfo{"Korvan 3D Device", true, kRasterCapsFogTable | kRasterCapsWBuffer, 0});
  s.texture_formats = {kRgb565, kRgb555, kArgb1555, kArgb4444, kXrgb8888, kArgb8888};
  s.mipmaps = false;
  return s;
}

float Bits(uint32_t value) {
  float f;
  std::memcpy(&f, &value, sizeof f);
  return f;
}

// One channel of a packed pixel scaled to 0..255.
uint32_t Channel(uint32_t pixel, uint32_t mask) {
  if (!mask) return 255;
  const int shift = std::countr_zero(mask);
  const uint32_t max = mask >> shift;
  return ((pixel & mask) >> shift) * 255u / max;
}

uint32_t Pack(uint32_t value, uint32_t mask) {
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::countr_one(mask >> shift);
  return (bits >= 8 ? value << (bits - 8) : value >> (8 - bits)) << shift & mask;
}

uint32_t ToArgb(const Surface& s, uint32_t pixel) {
  const PixelFormat& f = s.format();
  if (f.palette_indexed) {
    if (!s.palette() || pixel >= static_cast<uint32_t>(s.palette()->size())) return 0xff000000u;
    const PaletteEntry& e = s.palette()->at(static_cast<int>(pixel));
    return 0xff000000u | uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
  }
  return Channel(pixel, f.alpha_mask) << 24 | Channel(pixel, f.red_mask) << 16 | Channel(pixel, f.green_mask) << 8 |
         Channel(pixel, f.blue_mask);
}

uint32_t FromArgb(const PixelFormat& f, uint32_t argb) {
  return Pack(argb >> 24 & 0xff, f.alpha_mask) | Pack(argb >> 16 & 0xff, f.red_mask) |
         Pack(argb >> 8 & 0xff, f.green_mask) | Pack(argb & 0xff, f.blue_mask);
}

uint32_t ReadPixel(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

void WritePixel(uint8_t* p, int bytes, uint32_t v) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void Multiply(const float* a, const float* b, float* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
      out[r * 4 + c] = sum;
    }
}

float Edge(float ax, float ay, float bx, float by, float px, float py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

bool TopLeft(float ax, float ay, float bx, float by) { return by < ay || (by == ay && bx > ax); }

std::string Hex(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08x", v);
  return buffer;
}

}  // namespace

Device3dSystem& device3d_system() {
  static Device3dSystem system = DefaultSystem();
  return system;
}

void reset_device3d_system() { device3d_system() = DefaultSystem(); }

// A vertex on its way to the screen: clip space (or screen space once projected) and what is
// interpolated across the primitive.
struct Device3d::Corner {
  float x, y, z, w;  // clip space; after projection x, y pixels, z 0..1, w the reciprocal of depth
  float r, g, b, a;  // 0..255
  float fog;         // 1 clear, 0 fog colour
  float u, v;
  float depth;       // view depth for table fog
};

namespace {

// Pixels of one format decoded to ARGB8888 (each channel scaled to 0..255 as Channel scales it)
// and encoded back, through tables and shifts made once for the format instead of a division per
// channel and pixel.
class PixelCodec {
 public:
  PixelCodec() = default;
  explicit PixelCodec(const PixelFormat& format) : format_(format), valid_(true) {
    const uint32_t masks[4] = {format.alpha_mask, format.red_mask, format.green_mask, format.blue_mask};
    for (size_t i = 0; i < 4; ++i) {
      Lane& lane = lanes_[i];
      lane.mask = masks[i];
      if (!lane.mask) continue;
      lane.shift = std::countr_zero(lane.mask);
      const uint32_t max = lane.mask >> lane.shift;
      lane.bits = std::countr_one(max);
      if (max < 4096) {
        lane.table.resize(max + 1);
        for (uint32_t v = 0; v <= max; ++v) lane.table[v] = static_cast<uint8_t>(Channel(v << lane.shift, lane.mask));
      }
    }
  }
  bool is_for(const PixelFormat& format) const { return valid_ && format_ == format; }
  bool is_rgb565() const { return valid_ && format_ == kRgb565; }

  // The same as decode and encode for RGB565, without the general lanes' tests.
  uint32_t decode565(uint32_t pixel) const {
    return 0xff000000u | uint32_t(lanes_[1].table[pixel >> 11 & 0x1f]) << 16 |
           uint32_t(lanes_[2].table[pixel >> 5 & 0x3f]) << 8 | lanes_[3].table[pixel & 0x1f];
  }
  static uint32_t encode565(uint32_t argb) {
    return (argb >> 19 & 0x1f) << 11 | (argb >> 10 & 0x3f) << 5 | (argb >> 3 & 0x1f);
  }

  uint32_t decode(uint32_t pixel) const {
    return Decode(lanes_[0], pixel) << 24 | Decode(lanes_[1], pixel) << 16 | Decode(lanes_[2], pixel) << 8 |
           Decode(lanes_[3], pixel);
  }
  uint32_t encode(uint32_t argb) const {
    return Encode(lanes_[0], argb >> 24 & 0xff) | Encode(lanes_[1], argb >> 16 & 0xff) |
           Encode(lanes_[2], argb >> 8 & 0xff) | Encode(lanes_[3], argb & 0xff);
  }

 private:
  struct Lane {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    std::vector<uint8_t> table;  // by the channel's value; empty for channels wider than 12 bits
  };
  static uint32_t Decode(const Lane& lane, uint32_t pixel) {
    if (!lane.mask) return 255;
    if (lane.table.empty()) return Channel(pixel, lane.mask);
    return lane.table[(pixel & lane.mask) >> lane.shift];
  }
  static uint32_t Encode(const Lane& lane, uint32_t value) {
    if (!lane.mask) return 0;
    return (lane.bits >= 8 ? value << (lane.bits - 8) : value >> (8 - lane.bits)) << lane.shift & lane.mask;
  }

  PixelFormat format_{};
  bool valid_ = false;
  std::array<Lane, 4> lanes_{};
};

}  // namespace

// Textures converted to ARGB8888 once and kept while their surface's bytes stay the same. Each
// entry keeps a copy of the bytes (and palette) it was converted from, and a draw call compares
// them with the surface before it samples: a plain memory comparison, much cheaper than decoding
// every texel sampled, which still sees a texture rewritten in place (through a lock, or in the
// caller's memory a surface lies over) and converts it again.
struct Device3d::TexelCache {
  struct Entry {
    PixelFormat format{};
    int width = 0;
    int height = 0;
    bool lost = false;
    std::vector<uint8_t> bytes;  // the rows, packed
    std::vector<PaletteEntry> palette;
    std::vector<uint32_t> argb;  // width x height texels
    uint64_t used = 0;           // the scene it was last drawn in
  };
  // Scenes an unused entry is kept for.
  static constexpr uint64_t kKeptScenes = 64;

  std::unordered_map<const Surface*, Entry> entries;
  uint64_t scene = 0;

  // The texels of the surface, converted again when its bytes changed since they were converted.
  const uint32_t* texels(const Surface& s) {
    Entry& e = entries[&s];
    e.used = scene;
    if (!Current(e, s)) Convert(e, s);
    return e.argb.data();
  }
  // Drops the entries of textures no scene drew for a while (their surfaces may be gone).
  void end_scene() {
    ++scene;
    std::erase_if(entries, [this](const auto& item) { return scene - item.second.used > kKeptScenes; });
  }

 private:
  static size_t RowBytes(const Surface& s) {
    return static_cast<size_t>(s.width()) * static_cast<size_t>(s.format().bytes_per_pixel());
  }
  static bool SamePalette(const Entry& e, const Surface& s) {
    const Palette* p = s.format().palette_indexed ? s.palette().get() : nullptr;
    if (!p) return e.palette.empty();
    if (e.palette.size() != static_cast<size_t>(p->size())) return false;
    for (int i = 0; i < p->size(); ++i) {
      const PaletteEntry& a = e.palette[static_cast<size_t>(i)];
      const PaletteEntry& b = p->at(i);
      if (a.red != b.red || a.green != b.green || a.blue != b.blue) return false;
    }
    return true;
  }
  static bool Current(const Entry& e, const Surface& s) {
    if (e.argb.empty() || !(e.format == s.format()) || e.width != s.width() || e.height != s.height()) return false;
    const bool lost = s.is_lost() || !s.bits();
    if (lost != e.lost) return false;
    if (!lost) {
      const size_t row = RowBytes(s);
      for (int y = 0; y < s.height(); ++y)
        if (std::memcmp(e.bytes.data() + static_cast<size_t>(y) * row,
                        s.bits() + static_cast<size_t>(y) * static_cast<size_t>(s.pitch()), row) != 0)
          return false;
    }
    return SamePalette(e, s);
  }
  void Convert(Entry& e, const Surface& s) {
    e.format = s.format();
    e.width = s.width();
    e.height = s.height();
    e.lost = s.is_lost() || !s.bits();
    const size_t row = RowBytes(s);
    e.bytes.resize(e.lost ? 0 : row * static_cast<size_t>(s.height()));
    e.palette.clear();
    if (s.format().palette_indexed && s.palette())
      for (int i = 0; i < s.palette()->size(); ++i) e.palette.push_back(s.palette()->at(i));
    e.argb.resize(static_cast<size_t>(s.width()) * static_cast<size_t>(s.height()));
    const int bytes = s.format().bytes_per_pixel();
    PixelCodec codec;
    if (!s.format().palette_indexed) codec = PixelCodec(s.format());
    for (int y = 0; y < s.height(); ++y) {
      uint32_t* out = e.argb.data() + static_cast<size_t>(y) * static_cast<size_t>(s.width());
      if (e.lost) {
        // A lost surface reads as pixel value 0.
        std::fill_n(out, s.width(), ToArgb(s, 0));
        continue;
      }
      const uint8_t* in = s.bits() + static_cast<size_t>(y) * static_cast<size_t>(s.pitch());
      std::memcpy(e.bytes.data() + static_cast<size_t>(y) * row, in, row);
      for (int x = 0; x < s.width(); ++x) {
        const uint32_t pixel = ReadPixel(in + static_cast<size_t>(x) * static_cast<size_t>(bytes), bytes);
        out[x] = s.format().palette_indexed ? ToArgb(s, pixel) : codec.decode(pixel);
      }
    }
  }
};

// The four channels of four texels mixed by the fractions across (ax) and down (ay), each
// channel as top = t00 (1 - ax) + t10 ax, bottom = t01 (1 - ax) + t11 ax and then
// top (1 - ay) + bottom ay + 0.5 truncated: the four channels side by side in one register, each
// computed with the same single-precision steps as one at a time.
namespace {

// std::floor, to the sign of a zero, without the library call it takes where the processor has
// no rounding instruction: a float of magnitude 2^23 or more (or not a number) is whole already.
inline float Floor(float x) {
  if (!(std::fabs(x) < 8388608.0f)) return x;
  const float whole = float(int(x));
  return whole > x ? whole - 1.0f : whole == x ? x : whole;
}

#if defined(__SSE2__)
// Floor for four floats at once, lane for lane the same as Floor.
inline __m128 Floor4(__m128 x) {
  const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
  const __m128 big = _mm_cmpnlt_ps(magnitude, _mm_set1_ps(8388608.0f));
  const __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
  const __m128 stepped = _mm_sub_ps(whole, _mm_and_ps(_mm_cmpgt_ps(whole, x), _mm_set1_ps(1.0f)));
  const __m128 kept = _mm_or_ps(_mm_cmpeq_ps(whole, x), big);
  return _mm_or_ps(_mm_and_ps(kept, x), _mm_andnot_ps(kept, stepped));
}
#endif

uint32_t Bilinear(uint32_t t00, uint32_t t10, uint32_t t01, uint32_t t11, float ax, float ay) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  auto channels = [zero](uint32_t texel) {
    const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(texel));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
  };
  const __m128 across = _mm_set1_ps(ax), rest_across = _mm_set1_ps(1 - ax);
  const __m128 down = _mm_set1_ps(ay), rest_down = _mm_set1_ps(1 - ay);
  const __m128 top = _mm_add_ps(_mm_mul_ps(channels(t00), rest_across), _mm_mul_ps(channels(t10), across));
  const __m128 bottom = _mm_add_ps(_mm_mul_ps(channels(t01), rest_across), _mm_mul_ps(channels(t11), across));
  const __m128 mixed =
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(top, rest_down), _mm_mul_ps(bottom, down)), _mm_set1_ps(0.5f));
  const __m128i whole = _mm_cvttps_epi32(mixed);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(whole, zero), zero)));
#else
  uint32_t tex = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float top = float(t00 >> shift & 0xff) * (1 - ax) + float(t10 >> shift & 0xff) * ax;
    const float bottom = float(t01 >> shift & 0xff) * (1 - ax) + float(t11 >> shift & 0xff) * ax;
    tex |= uint32_t(top * (1 - ay) + bottom * ay + 0.5f) << shift;
  }
  return tex;
#endif
}

}  // namespace

// How a draw call's pixels are shaded, decided from the states once for the call.
struct Device3d::Shading {
  PixelCodec target;       // the render target's format
  int bytes = 2;           // of a target pixel
  bool rgb565 = false;     // the target is RGB565 (the display's format)
  const uint32_t* texels = nullptr;  // stage 0's texture in ARGB8888, or null
  int texture_width = 0;
  int texture_height = 0;
  bool bilinear = false;
  // Fog: none, from the depth between the table's start and end, or from the vertices' fog.
  enum class Fog { None, Table, Vertex } fog = Fog::None;
  float fog_start = 0;
  float fog_end = 0;
  uint32_t fog_colour = 0;
  float fog_lanes[4] = {0, 0, 0, 0};  // the fog colour's blue, green, red (and no alpha) as floats
  bool blend = false;  // source alpha over the target
  // What a row's covered run interpolates, a value a pixel (and up to three more past its end).
  struct Run {
    std::vector<float> z, rhw, u, v;
    std::vector<uint32_t> diffuse, fog;
    void reserve(size_t pixels) {
      for (auto* values : {&z, &rhw, &u, &v}) values->resize(pixels + 4);
      diffuse.resize(pixels + 4);
      fog.resize(pixels + 4);
    }
  } run;

  uint32_t texel(int x, int y) const {
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(texture_width)) {
      x %= texture_width;
      if (x < 0) x += texture_width;
    }
    if (static_cast<unsigned>(y) >= static_cast<unsigned>(texture_height)) {
      y %= texture_height;
      if (y < 0) y += texture_height;
    }
    return texels[static_cast<size_t>(y) * static_cast<size_t>(texture_width) + static_cast<size_t>(x)];
  }

#if defined(__SSE2__)
  // Four neighbouring pixels of a row's run at once, from their values at `i` in `run`, `p`
  // pointing at the first one's target pixel: the lanes of `drawn` are shaded as shade() shades
  // one pixel, lane for lane with the same steps; the answer says which lanes were written
  // (blending skips a fully transparent one).
  unsigned shade4(size_t i, unsigned drawn, uint8_t* p) const {
    const __m128i bytes_mask = _mm_set1_epi32(0xff);
    auto channel = [bytes_mask](__m128i packed, int k) {
      return _mm_and_si128(_mm_srl_epi32(packed, _mm_cvtsi32_si128(8 * k)), bytes_mask);
    };
    auto by_255 = [](__m128i x) {
      return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, _mm_set1_epi32(1)), _mm_srli_epi32(x, 8)), 8);
    };
    __m128i c[4];  // blue, green, red, alpha
    const __m128i diffuse = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&run.diffuse[i]));
    for (int k = 0; k < 4; ++k) c[k] = channel(diffuse, k);
    if (texels) {
      __m128i t[4];
      sample4(_mm_loadu_ps(&run.u[i]), _mm_loadu_ps(&run.v[i]), t);
      for (int k = 0; k < 4; ++k) c[k] = by_255(_mm_mullo_epi16(c[k], t[k]));
    }
    if (fog != Fog::None) {
      const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
      __m128 f = one;
      if (fog == Fog::Table) {
        const __m128 rhw = _mm_loadu_ps(&run.rhw[i]);
        const __m128 depth = _mm_and_ps(_mm_cmpneq_ps(rhw, zero), _mm_div_ps(one, rhw));
        if (fog_end > fog_start)
          f = _mm_min_ps(_mm_max_ps(_mm_div_ps(_mm_sub_ps(_mm_set1_ps(fog_end), depth), _mm_set1_ps(fog_end - fog_start)),
                                    zero),
                         one);
      } else {
        f = _mm_div_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&run.fog[i]))),
                       _mm_set1_ps(255.0f));
      }
      const __m128 rest = _mm_sub_ps(one, f);
      for (int k = 0; k < 3; ++k)
        c[k] = _mm_cvttps_epi32(
            _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(c[k]), f), _mm_mul_ps(_mm_set1_ps(fog_lanes[k]), rest)));
    }
    unsigned written = drawn;
    if (blend) {
      const __m128i a = c[3];
      written &= ~static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, _mm_setzero_si128()))));
      if (!written) return 0;
      uint32_t dest[4] = {0, 0, 0, 0};
      for (int l = 0; l < 4; ++l) {
        if (!(written >> l & 1)) continue;
        const uint8_t* q = p + static_cast<size_t>(l * bytes);
        dest[l] = rgb565 ? target.decode565(uint32_t(q[0]) | uint32_t(q[1]) << 8) : target.decode(ReadPixel(q, bytes));
      }
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest));
      const __m128i rest = _mm_sub_epi32(bytes_mask, a);
      for (int k = 0; k < 3; ++k)
        c[k] = by_255(_mm_add_epi32(_mm_mullo_epi16(c[k], a), _mm_mullo_epi16(channel(d, k), rest)));
    }
    uint32_t argb[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(argb),
                     _mm_or_si128(_mm_or_si128(_mm_slli_epi32(c[2], 16), _mm_slli_epi32(c[1], 8)), c[0]));
    for (int l = 0; l < 4; ++l) {
      if (!(written >> l & 1)) continue;
      uint8_t* q = p + static_cast<size_t>(l * bytes);
      if (rgb565) {
        const uint32_t pixel = PixelCodec::encode565(argb[l]);
        q[0] = static_cast<uint8_t>(pixel);
        q[1] = static_cast<uint8_t>(pixel >> 8);
      } else {
        WritePixel(q, bytes, target.encode(0xff000000u | argb[l]));
      }
    }
    return written;
  }

  // sample() for four pixels: each channel of their texels in `t` (blue first).
  void sample4(__m128 u, __m128 v, __m128i t[4]) const {
    const __m128i bytes_mask = _mm_set1_epi32(0xff);
    auto channel = [bytes_mask](__m128i packed, int k) {
      return _mm_and_si128(_mm_srl_epi32(packed, _mm_cvtsi32_si128(8 * k)), bytes_mask);
    };
    const __m128 fu = _mm_mul_ps(_mm_sub_ps(u, Floor4(u)), _mm_set1_ps(float(texture_width)));
    const __m128 fv = _mm_mul_ps(_mm_sub_ps(v, Floor4(v)), _mm_set1_ps(float(texture_height)));
    int xs[4], ys[4];
    if (!bilinear) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(xs), _mm_cvttps_epi32(fu));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(ys), _mm_cvttps_epi32(fv));
      uint32_t found[4];
      for (int l = 0; l < 4; ++l) found[l] = texel(xs[l], ys[l]);
      const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(found));
      for (int k = 0; k < 4; ++k) t[k] = channel(packed, k);
      return;
    }
    const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f);
    const __m128 su = _mm_sub_ps(fu, half), sv = _mm_sub_ps(fv, half);
    const __m128i x0 = _mm_cvttps_epi32(Floor4(su)), y0 = _mm_cvttps_epi32(Floor4(sv));
    const __m128 ax = _mm_sub_ps(su, _mm_cvtepi32_ps(x0)), ay = _mm_sub_ps(sv, _mm_cvtepi32_ps(y0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(xs), x0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ys), y0);
    uint32_t q00[4], q10[4], q01[4], q11[4];
    for (int l = 0; l < 4; ++l) {
      q00[l] = texel(xs[l], ys[l]);
      q10[l] = texel(xs[l] + 1, ys[l]);
      q01[l] = texel(xs[l], ys[l] + 1);
      q11[l] = texel(xs[l] + 1, ys[l] + 1);
    }
    auto load = [](const uint32_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    const __m128i t00 = load(q00), t10 = load(q10), t01 = load(q01), t11 = load(q11);
    const __m128 rest_x = _mm_sub_ps(one, ax), rest_y = _mm_sub_ps(one, ay);
    for (int k = 0; k < 4; ++k) {
      const __m128 top = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(channel(t00, k)), rest_x),
                                    _mm_mul_ps(_mm_cvtepi32_ps(channel(t10, k)), ax));
      const __m128 bottom = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(channel(t01, k)), rest_x),
                                       _mm_mul_ps(_mm_cvtepi32_ps(channel(t11, k)), ax));
      t[k] = _mm_cvttps_epi32(_mm_add_ps(_mm_add_ps(_mm_mul_ps(top, rest_y), _mm_mul_ps(bottom, ay)), half));
    }
  }
#endif

  // The texel at (u, v), wrapped, point-sampled or mixed from its four nearest.
  uint32_t sample(float u, float v) const {
    const float fu = (u - Floor(u)) * float(texture_width), fv = (v - Floor(v)) * float(texture_height);
    if (!bilinear) return texel(int(fu), int(fv));
    const float su = fu - 0.5f, sv = fv - 0.5f;
    const int x0 = int(Floor(su)), y0 = int(Floor(sv));
    const float ax = su - float(x0), ay = sv - float(y0);
    return Bilinear(texel(x0, y0), texel(x0 + 1, y0), texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), ax, ay);
  }
  // The fog's share of the pixel: 0 clear, 1 all fog colour.
  float fog_factor(uint32_t vertex_fog, float rhw) const {
    if (fog == Fog::Table) {
      const float depth = rhw != 0 ? 1.0f / rhw : 0.0f;
      return fog_end > fog_start ? std::clamp((fog_end - depth) / (fog_end - fog_start), 0.0f, 1.0f) : 1.0f;
    }
    return float(vertex_fog) / 255.0f;
  }

  // The pixel at `p`, shaded from its interpolated texture coordinates, diffuse colour, vertex fog
  // (0..255, 255 clear) and reciprocal depth: the texture modulates the diffuse colour (c t / 255
  // a channel), fog mixes in the fog colour (c f + fog (1 - f), truncated) and blending lays the
  // result over the target ((c a + target (255 - a)) / 255). False (and `p` untouched) where
  // blending leaves the target as it was.
  bool shade(float u, float v, uint32_t diffuse, uint32_t vertex_fog, float rhw, uint8_t* p) const {
#if defined(__SSE2__)
    // The four channels side by side, blue in the first lane and alpha in the last; integer
    // products stay below 2^16 and x / 255 is (x + 1 + (x >> 8)) >> 8 for every x up to 255^2.
    const __m128i zero = _mm_setzero_si128();
    auto lanes = [zero](uint32_t argb) {
      return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(argb)), zero), zero);
    };
    auto by_255 = [](__m128i x) {
      return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, _mm_set1_epi32(1)), _mm_srli_epi32(x, 8)), 8);
    };
    __m128i colour = lanes(diffuse);
    if (texels) colour = by_255(_mm_mullo_epi16(colour, lanes(sample(u, v))));
    if (fog != Fog::None) {
      const float f = fog_factor(vertex_fog, rhw);
      const __m128 mixed = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(colour), _mm_set1_ps(f)),
                                      _mm_mul_ps(_mm_loadu_ps(fog_lanes), _mm_set1_ps(1 - f)));
      const __m128i alpha = _mm_set_epi32(-1, 0, 0, 0);
      colour = _mm_or_si128(_mm_and_si128(alpha, colour), _mm_andnot_si128(alpha, _mm_cvttps_epi32(mixed)));
    }
    if (blend) {
      const int a = _mm_cvtsi128_si32(_mm_shuffle_epi32(colour, 0xff));
      if (a == 0) return false;
      const __m128i dest = lanes(rgb565 ? target.decode565(uint32_t(p[0]) | uint32_t(p[1]) << 8)
                                        : target.decode(ReadPixel(p, bytes)));
      colour = by_255(_mm_add_epi32(_mm_mullo_epi16(colour, _mm_set1_epi32(a)),
                                    _mm_mullo_epi16(dest, _mm_set1_epi32(255 - a))));
    }
    const uint32_t rgb = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(colour, zero), zero)));
    if (rgb565) {
      const uint32_t pixel = PixelCodec::encode565(rgb);
      p[0] = static_cast<uint8_t>(pixel);
      p[1] = static_cast<uint8_t>(pixel >> 8);
    } else {
      WritePixel(p, bytes, target.encode(0xff000000u | (rgb & 0xffffff)));
    }
    return true;
#else
    uint32_t a = diffuse >> 24 & 0xff, r = diffuse >> 16 & 0xff, g = diffuse >> 8 & 0xff, b = diffuse & 0xff;
    if (texels) {
      const uint32_t tex = sample(u, v);
      a = a * (tex >> 24 & 0xff) / 255;
      r = r * (tex >> 16 & 0xff) / 255;
      g = g * (tex >> 8 & 0xff) / 255;
      b = b * (tex & 0xff) / 255;
    }
    if (fog != Fog::None) {
      const float f = fog_factor(vertex_fog, rhw);
      r = uint32_t(float(r) * f + float(fog_colour >> 16 & 0xff) * (1 - f));
      g = uint32_t(float(g) * f + float(fog_colour >> 8 & 0xff) * (1 - f));
      b = uint32_t(float(b) * f + float(fog_colour & 0xff) * (1 - f));
    }
    if (blend) {
      if (a == 0) return false;
      const uint32_t dest = target.decode(ReadPixel(p, bytes));
      r = (r * a + (dest >> 16 & 0xff) * (255 - a)) / 255;
      g = (g * a + (dest >> 8 & 0xff) * (255 - a)) / 255;
      b = (b * a + (dest & 0xff) * (255 - a)) / 255;
    }
    WritePixel(p, bytes, target.encode(0xff000000u | r << 16 | g << 8 | b));
    return true;
#endif
  }
};

void Device3d::prepare_shading() {
  if (!shading_) shading_ = std::make_unique<Shading>();
  if (!texels_) texels_ = std::make_unique<TexelCache>();
  Shading& s = *shading_;
  const PixelFormat& format = target_->format();
  if (!s.target.is_for(format)) s.target = PixelCodec(format);
  s.bytes = format.bytes_per_pixel();
  s.rgb565 = s.target.is_rgb565();
  s.run.reserve(static_cast<size_t>(target_->width()));
  s.texels = nullptr;
  if (texture_ && texture_->surface && texture_->surface->width() > 0 && texture_->surface->height() > 0) {
    s.texels = texels_->texels(*texture_->surface);
    s.texture_width = texture_->surface->width();
    s.texture_height = texture_->surface->height();
  }
  s.bilinear = stage_[kStageMag] == 2;
  s.fog = Shading::Fog::None;
  if (render_[kFogEnable]) {
    if (render_[kFogTableMode] == 3) s.fog = Shading::Fog::Table;
    else if (light_[kLightFogMode] == 3) s.fog = Shading::Fog::Vertex;
  }
  s.fog_start = Bits(render_[kFogTableStart]);
  s.fog_end = Bits(render_[kFogTableEnd]);
  s.fog_colour = render_[kFogColour];
  for (int i = 0; i < 3; ++i) s.fog_lanes[i] = float(s.fog_colour >> (8 * i) & 0xff);
  s.blend = render_[kAlphaBlend] && render_[kSourceBlend] == 5 && render_[kDestBlend] == 6;
}

namespace {

// One edge of a triangle along a row of pixel centres: w = k - d (px - x), the edge function at
// px, positive inside. Evaluated exactly as the edge function is, so that a pixel is inside
// exactly when the plain per-pixel test says so; since each step of that evaluation rounds
// monotonically, the pixels inside form one run of the row, whose ends are found by a guess from
// the edge's crossing and a short walk.
struct EdgeRow {
  float k, d, x;
  bool top_left;

  float at(int column) const { return k - d * ((float(column) + 0.5f) - x); }
  bool inside(int column) const {
    const float w = at(column);
    return !(w < 0) && !(w == 0 && !top_left);
  }
  // Narrows [lo, hi] to the columns inside this edge; lo > hi when none is.
  void narrow(int& lo, int& hi) const {
    if (!(d > 0) && !(d < 0)) {
      // The same answer along the whole row.
      if (!inside(lo)) hi = lo - 1;
      return;
    }
    const double crossing = double(x) + double(k) / double(d) - 0.5;
    if (d > 0) {
      // Inside up to a last column.
      int last = std::isfinite(crossing) ? int(std::clamp(std::floor(crossing), double(lo - 1), double(hi))) : lo - 1;
      if (last >= lo && !inside(last)) {
        while (last >= lo && !inside(last)) --last;
      } else {
        while (last < hi && inside(last + 1)) ++last;
      }
      hi = last;
    } else {
      // Inside from a first column on.
      int first = std::isfinite(crossing) ? int(std::clamp(std::ceil(crossing), double(lo), double(hi + 1))) : hi + 1;
      if (first > hi || inside(first)) {
        while (first > lo && inside(first - 1)) --first;
      } else {
        while (first <= hi && !inside(first)) ++first;
      }
      lo = first;
    }
  }
};

// The values a row's covered run [lo, hi] interpolates between the corners a, b and c, from each
// pixel's weights w / area at its centre: depth, reciprocal depth, texture coordinates (divided by
// the interpolated reciprocal depth where perspective is on and it is not 0), the diffuse colour
// (each channel clamped to 0..255 and truncated; the first corner's with flat shading) and the
// vertex fog (0..255). Four pixels at a time where the processor has SSE2, each lane computed
// with the same single-precision steps, in the same order, as one pixel at a time.
template <class Corner, class Run>
void Interpolate(const EdgeRow& e0, const EdgeRow& e1, const EdgeRow& e2, float area, const Corner& a,
                 const Corner& b, const Corner& c, int lo, int hi, bool flat, bool perspective, bool vertex_fog,
                 Run& run) {
  const uint32_t flat_colour = flat ? uint32_t(std::clamp(a.a, 0.0f, 255.0f)) << 24 |
                                          uint32_t(std::clamp(a.r, 0.0f, 255.0f)) << 16 |
                                          uint32_t(std::clamp(a.g, 0.0f, 255.0f)) << 8 |
                                          uint32_t(std::clamp(a.b, 0.0f, 255.0f))
                                    : 0;
#if defined(__SSE2__)
  const __m128 half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(), full = _mm_set1_ps(255.0f), one = _mm_set1_ps(1.0f);
  const __m128 areas = _mm_set1_ps(area);
  auto weight = [&](const EdgeRow& e, __m128 px) {
    return _mm_div_ps(_mm_sub_ps(_mm_set1_ps(e.k), _mm_mul_ps(_mm_set1_ps(e.d), _mm_sub_ps(px, _mm_set1_ps(e.x)))),
                      areas);
  };
  auto mix = [](__m128 l0, __m128 l1, __m128 l2, float p, float q, float r) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(l0, _mm_set1_ps(p)), _mm_mul_ps(l1, _mm_set1_ps(q))),
                      _mm_mul_ps(l2, _mm_set1_ps(r)));
  };
  auto mix_scaled = [](__m128 l0, __m128 l1, __m128 l2, float p, float pw, float q, float qw, float r, float rw) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(l0, _mm_set1_ps(p)), _mm_set1_ps(pw)),
                                 _mm_mul_ps(_mm_mul_ps(l1, _mm_set1_ps(q)), _mm_set1_ps(qw))),
                      _mm_mul_ps(_mm_mul_ps(l2, _mm_set1_ps(r)), _mm_set1_ps(rw)));
  };
  auto channel = [&](__m128 value) { return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(value, zero), full)); };
  for (int x = lo; x <= hi; x += 4) {
    const size_t i = static_cast<size_t>(x - lo);
    const __m128 px = _mm_add_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x), _mm_set_epi32(3, 2, 1, 0))), half);
    const __m128 l0 = weight(e0, px), l1 = weight(e1, px), l2 = weight(e2, px);
    _mm_storeu_ps(&run.z[i], mix(l0, l1, l2, a.z, b.z, c.z));
    const __m128 rhw = mix(l0, l1, l2, a.w, b.w, c.w);
    _mm_storeu_ps(&run.rhw[i], rhw);
    __m128 u = mix(l0, l1, l2, a.u, b.u, c.u), v = mix(l0, l1, l2, a.v, b.v, c.v);
    if (perspective) {
      const __m128 divided = _mm_cmpneq_ps(rhw, zero);
      const __m128 pu = _mm_div_ps(mix_scaled(l0, l1, l2, a.u, a.w, b.u, b.w, c.u, c.w), rhw);
      const __m128 pv = _mm_div_ps(mix_scaled(l0, l1, l2, a.v, a.w, b.v, b.w, c.v, c.w), rhw);
      u = _mm_or_ps(_mm_and_ps(divided, pu), _mm_andnot_ps(divided, u));
      v = _mm_or_ps(_mm_and_ps(divided, pv), _mm_andnot_ps(divided, v));
    }
    _mm_storeu_ps(&run.u[i], u);
    _mm_storeu_ps(&run.v[i], v);
    __m128i diffuse = _mm_set1_epi32(static_cast<int>(flat_colour));
    if (!flat)
      diffuse = _mm_or_si128(
          _mm_or_si128(_mm_slli_epi32(channel(mix(l0, l1, l2, a.a, b.a, c.a)), 24),
                       _mm_slli_epi32(channel(mix(l0, l1, l2, a.r, b.r, c.r)), 16)),
          _mm_or_si128(_mm_slli_epi32(channel(mix(l0, l1, l2, a.g, b.g, c.g)), 8), channel(mix(l0, l1, l2, a.b, b.b, c.b))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&run.diffuse[i]), diffuse);
    if (vertex_fog) {
      const __m128 fog = _mm_mul_ps(_mm_min_ps(_mm_max_ps(mix(l0, l1, l2, a.fog, b.fog, c.fog), zero), one), full);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&run.fog[i]), _mm_cvttps_epi32(fog));
    }
  }
#else
  auto channel = [](float value) { return uint32_t(std::clamp(value, 0.0f, 255.0f)); };
  for (int x = lo; x <= hi; ++x) {
    const size_t i = static_cast<size_t>(x - lo);
    const float l0 = e0.at(x) / area, l1 = e1.at(x) / area, l2 = e2.at(x) / area;
    run.z[i] = l0 * a.z + l1 * b.z + l2 * c.z;
    const float rhw = run.rhw[i] = l0 * a.w + l1 * b.w + l2 * c.w;
    if (perspective && rhw != 0) {
      run.u[i] = (l0 * a.u * a.w + l1 * b.u * b.w + l2 * c.u * c.w) / rhw;
      run.v[i] = (l0 * a.v * a.w + l1 * b.v * b.w + l2 * c.v * c.w) / rhw;
    } else {
      run.u[i] = l0 * a.u + l1 * b.u + l2 * c.u;
      run.v[i] = l0 * a.v + l1 * b.v + l2 * c.v;
    }
    run.diffuse[i] = flat ? flat_colour
                          : channel(l0 * a.a + l1 * b.a + l2 * c.a) << 24 | channel(l0 * a.r + l1 * b.r + l2 * c.r) << 16 |
                                channel(l0 * a.g + l1 * b.g + l2 * c.g) << 8 | channel(l0 * a.b + l1 * b.b + l2 * c.b);
    if (vertex_fog) run.fog[i] = uint32_t(std::clamp(l0 * a.fog + l1 * b.fog + l2 * c.fog, 0.0f, 1.0f) * 255.0f);
  }
#endif
}

}  // namespace

namespace {

bool DepthPasses(uint32_t compare, float z, float old) {
  switch (compare) {
    case 1: return false;
    case 2: return z < old;
    case 3: return z == old;
    case 4: return z <= old;
    case 5: return z > old;
    case 6: return z != old;
    case 7: return z >= old;
    default: return true;
  }
}

}  // namespace

void Device3d::triangle(const Corner& a0, const Corner& b0, const Corner& c0) {
  float area = Edge(a0.x, a0.y, b0.x, b0.y, c0.x, c0.y);
  if (!(std::fabs(area) > 0.0f) || !std::isfinite(area)) return;
  // 2 culls clockwise (positive area, y down), 3 counter-clockwise.
  if ((render_[kCull] == 2 && area > 0) || (render_[kCull] == 3 && area < 0)) return;
  if (render_[kFillMode] == 2) {
    line(a0, b0);
    line(b0, c0);
    line(c0, a0);
    return;
  }
  if (render_[kFillMode] == 1) {
    line(a0, a0);
    line(b0, b0);
    line(c0, c0);
    return;
  }
  const Corner& a = a0;
  const Corner& b = area > 0 ? b0 : c0;
  const Corner& c = area > 0 ? c0 : b0;
  area = std::fabs(area);
  const Rect clip{std::max(viewport_.left, 0), std::max(viewport_.top, 0), std::min(viewport_.right, target_->width()),
                  std::min(viewport_.bottom, target_->height())};
  const float minx = std::min({a.x, b.x, c.x}), maxx = std::max({a.x, b.x, c.x});
  const float miny = std::min({a.y, b.y, c.y}), maxy = std::max({a.y, b.y, c.y});
  const int x0 = std::max(clip.left, int(std::floor(minx))), x1 = std::min(clip.right - 1, int(std::ceil(maxx)));
  const int y0 = std::max(clip.top, int(std::floor(miny))), y1 = std::min(clip.bottom - 1, int(std::ceil(maxy)));
  if (x0 > x1 || y0 > y1) return;
  const bool tl0 = TopLeft(b.x, b.y, c.x, c.y), tl1 = TopLeft(c.x, c.y, a.x, a.y), tl2 = TopLeft(a.x, a.y, b.x, b.y);
  const bool flat = render_[kShadeMode] == 1;
  const bool perspective = render_[kPerspective] != 0;
  const bool depth_on = render_[kZEnable] != 0 && !depth_.empty();
  const bool depth_write = depth_on && render_[kZWrite] != 0;
  const uint32_t compare = render_[kZCompare];
  const Shading& s = *shading_;
  const bool vertex_fog = s.fog == Shading::Fog::Vertex;
  const size_t bytes = static_cast<size_t>(s.bytes);
  const size_t width = static_cast<size_t>(target_->width());
  Shading::Run& run = shading_->run;
  for (int y = y0; y <= y1; ++y) {
    // The covered run of the row, then its pixels: depth first, so that hidden ones cost no more.
    const float py = float(y) + 0.5f;
    const EdgeRow e0{(c.x - b.x) * (py - b.y), c.y - b.y, b.x, tl0}, e1{(a.x - c.x) * (py - c.y), a.y - c.y, c.x, tl1},
        e2{(b.x - a.x) * (py - a.y), b.y - a.y, a.x, tl2};
    int lo = x0, hi = x1;
    e0.narrow(lo, hi);
    if (lo > hi) continue;
    e1.narrow(lo, hi);
    if (lo > hi) continue;
    e2.narrow(lo, hi);
    uint8_t* row = lock_.bits + static_cast<ptrdiff_t>(y) * lock_.pitch;
    float* depth_row = depth_on ? &depth_[static_cast<size_t>(y) * width] : nullptr;
    Interpolate(e0, e1, e2, area, a, b, c, lo, hi, flat, perspective, vertex_fog, run);
#if defined(__SSE2__)
    for (int x = lo; x <= hi; x += 4) {
      const size_t i = static_cast<size_t>(x - lo);
      const int lanes = std::min(4, hi - x + 1);
      unsigned drawn = 0;
      for (int l = 0; l < lanes; ++l)
        if (!depth_row || DepthPasses(compare, run.z[i + size_t(l)], depth_row[x + l])) drawn |= 1u << l;
      if (!drawn) continue;
      const unsigned written = s.shade4(i, drawn, row + static_cast<size_t>(x) * bytes);
      if (depth_row && depth_write)
        for (int l = 0; l < lanes; ++l)
          if (written >> l & 1) depth_row[x + l] = run.z[i + size_t(l)];
    }
#else
    for (int x = lo; x <= hi; ++x) {
      const size_t i = static_cast<size_t>(x - lo);
      const float z = run.z[i];
      float* zp = depth_row ? depth_row + x : nullptr;
      if (zp && !DepthPasses(compare, z, *zp)) continue;
      if (!s.shade(run.u[i], run.v[i], run.diffuse[i], run.fog[i], run.rhw[i], row + static_cast<size_t>(x) * bytes))
        continue;
      if (zp && depth_write) *zp = z;
    }
#endif
  }
}

void Device3d::line(const Corner& a, const Corner& b) {
  const Rect clip{std::max(viewport_.left, 0), std::max(viewport_.top, 0), std::min(viewport_.right, target_->width()),
                  std::min(viewport_.bottom, target_->height())};
  const float dx = b.x - a.x, dy = b.y - a.y;
  const int steps = std::min(8192, int(std::ceil(std::max(std::fabs(dx), std::fabs(dy)))));
  const int bytes = target_->format().bytes_per_pixel();
  const bool depth_on = render_[kZEnable] != 0 && !depth_.empty();
  const uint32_t diffuse = uint32_t(std::clamp(a.a, 0.0f, 255.0f)) << 24 | uint32_t(std::clamp(a.r, 0.0f, 255.0f))
                                                                               << 16 |
                           uint32_t(std::clamp(a.g, 0.0f, 255.0f)) << 8 | uint32_t(std::clamp(a.b, 0.0f, 255.0f));
  for (int i = 0; i <= steps; ++i) {
    const float t = steps ? float(i) / float(steps) : 0.0f;
    const int x = int(std::floor(a.x + dx * t)), y = int(std::floor(a.y + dy * t));
    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) continue;
    const float z = a.z + (b.z - a.z) * t;
    float* zp = depth_on ? &depth_[static_cast<size_t>(y) * static_cast<size_t>(target_->width()) + size_t(x)] : nullptr;
    if (zp && render_[kZCompare] != 8 && z > *zp) continue;
    uint8_t* p = lock_.bits + static_cast<ptrdiff_t>(y) * lock_.pitch + static_cast<ptrdiff_t>(x) * bytes;
    if (!shading_->shade(a.u, a.v, diffuse, uint32_t(a.fog * 255.0f), a.w, p)) continue;
    if (zp && render_[kZWrite]) *zp = z;
  }
}


SurfaceResult Device3d::create(const Device3dInfo& info, std::shared_ptr<Surface> target,
                               std::unique_ptr<Device3d>& out) {
  if (!target) return SurfaceResult::InvalidParams;
  std::unique_ptr<Device3d> d(new Device3d);
  if (!d->call("CreateDevice", [&] { return std::string(info.name); })) return SurfaceResult::Generic;
  const int bits = target->format().bits_per_pixel;
  if (target->format().palette_indexed || (bits != 16 && bits != 32 && bits != 24)) return SurfaceResult::Unsupported;
  d->info_ = info;
  d->target_ = std::move(target);
  d->viewport_ = d->target_->bounds();
  // The device's initial states.
  d->render_[kPerspective] = 1;
  d->render_[kFillMode] = 3;
  d->render_[kShadeMode] = 2;
  d->render_[kZWrite] = 1;
  d->render_[kSourceBlend] = 2;
  d->render_[kDestBlend] = 1;
  d->render_[kCull] = 3;
  d->render_[kZCompare] = 4;
  d->stage_[1] = 4;
  d->stage_[2] = 2;
  d->stage_[kStageMag] = 1;
  for (auto& m : d->transforms_) {
    m.fill(0);
    m[0] = m[5] = m[10] = m[15] = 1;
  }
  out = std::move(d);
  return SurfaceResult::Ok;
}

Device3d::~Device3d() {
  if (lock_.bits) target_->unlock();
}

bool Device3d::call(const char* name) {
  return call(name, [] { return std::string(); });
}

void Device3d::record_call(const char* name, const std::string& args) {
  device3d_system().trace.push_back(args.empty() ? std::string(name) : std::string(name) + " " + args);
}

SurfaceResult Device3d::attach_depth_buffer() {
  if (!call("CreateZBuffer")) return SurfaceResult::Generic;
  depth_.assign(static_cast<size_t>(target_->width()) * static_cast<size_t>(target_->height()), 1.0f);
  return SurfaceResult::Ok;
}

void Device3d::detach_depth_buffer() {
  call("ReleaseZBuffer");
  depth_.clear();
}

SurfaceResult Device3d::set_viewport(int x, int y, int width, int height) {
  if (!call("SetViewport", [&] {
        return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " + std::to_string(height);
      }))
    return SurfaceResult::Generic;
  viewport_ = Rect{x, y, x + width, y + height};
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::set_render_state(int state, uint32_t value) {
  if (!call("SetRenderState", [&] { return std::to_string(state) + " " + std::to_string(value); }))
    return SurfaceResult::Generic;
  if (state < 0 || state >= static_cast<int>(render_.size())) return SurfaceResult::InvalidParams;
  render_[static_cast<size_t>(state)] = value;
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::set_light_state(int state, uint32_t value) {
  if (!call("SetLightState", [&] { return std::to_string(state) + " " + std::to_string(value); }))
    return SurfaceResult::Generic;
  if (state < 0 || state >= static_cast<int>(light_.size())) return SurfaceResult::InvalidParams;
  light_[static_cast<size_t>(state)] = value;
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::set_texture_stage_state(int stage, int state, uint32_t value) {
  if (!call("SetTextureStageState",
            [&] { return std::to_string(stage) + " " + std::to_string(state) + " " + std::to_string(value); }))
    return SurfaceResult::Generic;
  if (stage != 0 || state < 0 || state >= static_cast<int>(stage_.size())) return SurfaceResult::InvalidParams;
  stage_[static_cast<size_t>(state)] = value;
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::set_transform(int kind, const float* matrix) {
  if (!call("SetTransform", [&] { return std::to_string(kind); })) return SurfaceResult::Generic;
  if (!matrix || kind < 1 || kind > 3) return SurfaceResult::InvalidParams;
  std::copy(matrix, matrix + 16, transforms_[static_cast<size_t>(kind)].begin());
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::set_texture(int stage, Texture3d* texture) {
  if (!call("SetTexture", [&] { return std::to_string(stage) + (texture ? " texture" : " none"); }))
    return SurfaceResult::Generic;
  if (stage != 0) return SurfaceResult::InvalidParams;
  texture_ = texture;
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::begin_scene() {
  if (!call("BeginScene")) return SurfaceResult::Generic;
  if (in_scene_) return SurfaceResult::Busy;
  in_scene_ = true;
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::end_scene() {
  if (!call("EndScene")) return SurfaceResult::Generic;
  if (!in_scene_) return SurfaceResult::NotLocked;
  in_scene_ = false;
  if (texels_) texels_->end_scene();
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::clear(const Rect& area, uint32_t flags, uint32_t colour, float depth) {
  if (!call("Clear", [&] {
        return std::to_string(area.left) + " " + std::to_string(area.top) + " " + std::to_string(area.right) + " " +
               std::to_string(area.bottom) + " " + std::to_string(flags) + " " + Hex(colour);
      }))
    return SurfaceResult::Generic;
  Rect r{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, target_->width()),
         std::min(area.bottom, target_->height())};
  if (r.empty()) return SurfaceResult::Ok;
  if (flags & 1) {
    SurfaceResult result = target_->fill(&r, FromArgb(target_->format(), colour | 0xff000000u));
    if (result != SurfaceResult::Ok) return result;
  }
  if ((flags & 2) && !depth_.empty())
    for (int y = r.top; y < r.bottom; ++y)
      std::fill_n(depth_.begin() + static_cast<ptrdiff_t>(y) * target_->width() + r.left, r.width(), depth);
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::create_material(uint32_t* handle) {
  if (!call("CreateMaterial")) return SurfaceResult::Generic;
  *handle = next_handle_++;
  materials_[*handle] = Material3d{};
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::set_material(uint32_t handle, const Material3d& values) {
  if (!call("SetMaterial", [&] { return std::to_string(handle); })) return SurfaceResult::Generic;
  auto it = materials_.find(handle);
  if (it == materials_.end()) return SurfaceResult::InvalidParams;
  it->second = values;
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::get_material(uint32_t handle, Material3d* values) {
  if (!call("GetMaterial", [&] { return std::to_string(handle); })) return SurfaceResult::Generic;
  auto it = materials_.find(handle);
  if (it == materials_.end()) return SurfaceResult::InvalidParams;
  *values = it->second;
  return SurfaceResult::Ok;
}

void Device3d::release_material(uint32_t handle) {
  call("ReleaseMaterial");
  materials_.erase(handle);
}

SurfaceResult Device3d::create_light(uint32_t* handle) {
  if (!call("CreateLight")) return SurfaceResult::Generic;
  *handle = next_handle_++;
  lights_[*handle] = Light3d{};
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::set_light(uint32_t handle, const Light3d& values) {
  if (!call("SetLight", [&] { return std::to_string(values.active ? 1 : 0); })) return SurfaceResult::Generic;
  auto it = lights_.find(handle);
  if (it == lights_.end()) return SurfaceResult::InvalidParams;
  it->second = values;
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::get_light(uint32_t handle, Light3d* values) {
  if (!call("GetLight")) return SurfaceResult::Generic;
  auto it = lights_.find(handle);
  if (it == lights_.end()) return SurfaceResult::InvalidParams;
  *values = it->second;
  return SurfaceResult::Ok;
}

void Device3d::release_light(uint32_t handle) {
  call("ReleaseLight");
  lights_.erase(handle);
}

uint32_t Device3d::render_state(int state) const { return render_[static_cast<size_t>(state)]; }
uint32_t Device3d::light_state(int state) const { return light_[static_cast<size_t>(state)]; }
uint32_t Device3d::stage_state(int state) const { return stage_[static_cast<size_t>(state)]; }

bool Device3d::to_corner(uint32_t layout, const uint8_t* vertex, const float* wvp, Corner& c) const {
  float f[8];
  uint32_t w[8];
  std::memcpy(f, vertex, sizeof f);
  std::memcpy(w, vertex, sizeof w);
  auto colour = [&c](uint32_t argb) {
    c.a = float(argb >> 24 & 0xff);
    c.r = float(argb >> 16 & 0xff);
    c.g = float(argb >> 8 & 0xff);
    c.b = float(argb & 0xff);
  };
  if (layout == kVertexScreen) {
    c.x = f[0];
    c.y = f[1];
    c.z = f[2];
    c.w = f[3];
    colour(w[4]);
    c.fog = float(w[5] >> 24) / 255.0f;
    c.u = f[6];
    c.v = f[7];
    c.depth = f[3] != 0 ? 1.0f / f[3] : 0.0f;
    return true;
  }
  // World, view and projection.
  const float p[4] = {f[0], f[1], f[2], 1.0f};
  float out[4];
  for (int i = 0; i < 4; ++i) out[i] = p[0] * wvp[i] + p[1] * wvp[4 + i] + p[2] * wvp[8 + i] + p[3] * wvp[12 + i];
  c.x = out[0];
  c.y = out[1];
  c.z = out[2];
  c.w = out[3];
  c.depth = out[3];
  c.fog = 1.0f;
  if (layout == kVertexLit) {
    colour(w[4]);
    c.u = f[6];
    c.v = f[7];
  } else if (layout == kVertexUnlit) {
    // Ambient light times the selected material's ambient, plus its diffuse lit by the active
    // lights (directional ones facing the normal, point ones fully), plus its emissive colour.
    Material3d m{};
    if (auto it = materials_.find(light_[kLightMaterial]); it != materials_.end()) m = it->second;
    const uint32_t ambient = light_[kLightAmbient];
    float rgb[3] = {float(ambient >> 16 & 0xff) / 255.0f * m.ambient[0] + m.emissive[0],
                    float(ambient >> 8 & 0xff) / 255.0f * m.ambient[1] + m.emissive[1],
                    float(ambient & 0xff) / 255.0f * m.ambient[2] + m.emissive[2]};
    float n[3];
    for (int i = 0; i < 3; ++i)
      n[i] = f[3] * transforms_[1][static_cast<size_t>(i)] + f[4] * transforms_[1][static_cast<size_t>(4 + i)] +
             f[5] * transforms_[1][static_cast<size_t>(8 + i)];
    for (const auto& [handle, light] : lights_) {
      if (!light.active) continue;
      float facing = 1.0f;
      if (light.type == 3)
        facing = std::max(0.0f, -(n[0] * light.direction[0] + n[1] * light.direction[1] + n[2] * light.direction[2]));
      for (int i = 0; i < 3; ++i) rgb[i] += m.diffuse[i] * light.colour[i] * facing;
    }
    c.r = std::clamp(rgb[0], 0.0f, 1.0f) * 255.0f;
    c.g = std::clamp(rgb[1], 0.0f, 1.0f) * 255.0f;
    c.b = std::clamp(rgb[2], 0.0f, 1.0f) * 255.0f;
    c.a = std::clamp(m.diffuse[3], 0.0f, 1.0f) * 255.0f;
    c.u = f[6];
    c.v = f[7];
  } else {
    return false;
  }
  // Vertex fog of transformed vertices, from the view depth.
  if (render_[kFogEnable] && light_[kLightFogMode] == 3) {
    const float start = Bits(light_[kLightFogStart]), end = Bits(light_[kLightFogEnd]);
    c.fog = end > start ? std::clamp((end - c.depth) / (end - start), 0.0f, 1.0f) : 1.0f;
  }
  return true;
}

SurfaceResult Device3d::draw(Primitive primitive, uint32_t layout, const void* vertices, int count,
                             const uint16_t* indices, int index_count, uint32_t flags) {
  if (!call(indices ? "DrawIndexedPrimitive" : "DrawPrimitive", [&] {
        return std::to_string(static_cast<int>(primitive)) + " " + Hex(layout) + " " + std::to_string(count) + " " +
               std::to_string(indices ? index_count : 0) + " " + std::to_string(flags);
      }))
    return SurfaceResult::Generic;
  if (!vertices || count < 0 || (indices && index_count < 0)) return SurfaceResult::InvalidParams;
  if (layout != kVertexLit && layout != kVertexScreen && layout != kVertexUnlit) return SurfaceResult::InvalidParams;
  const int n = indices ? index_count : count;
  if (indices)
    for (int i = 0; i < index_count; ++i)
      if (indices[i] >= count) return SurfaceResult::InvalidParams;
  float wv[16], wvp[16];
  Multiply(transforms_[1].data(), transforms_[2].data(), wv);
  Multiply(wv, transforms_[3].data(), wvp);
  if (const Device3dSystem& s = device3d_system(); s.draw_observer) {
    const bool depth = !depth_.empty() && render_[kZEnable] != 0;
    s.draw_observer(DrawCall{primitive, layout, vertices, count, indices, index_count,
                             texture_ ? texture_->surface : nullptr, wvp, viewport_,
                             render_[kAlphaBlend] && render_[kSourceBlend] == 5 && render_[kDestBlend] == 6, depth,
                             depth && render_[kZWrite] != 0});
  }
  std::vector<Corner> corners(static_cast<size_t>(count));
  const auto* bytes = static_cast<const uint8_t*>(vertices);
  for (int i = 0; i < count; ++i)
    if (!to_corner(layout, bytes + static_cast<size_t>(i) * 32, wvp, corners[static_cast<size_t>(i)]))
      return SurfaceResult::InvalidParams;
  auto at = [&](int i) -> const Corner& { return corners[indices ? indices[i] : static_cast<size_t>(i)]; };

  SurfaceResult r = target_->lock(nullptr, lock_, true);
  if (r != SurfaceResult::Ok) {
    lock_ = LockedPixels{};
    return r;
  }
  prepare_shading();
  const bool projected = layout == kVertexScreen;
  const float vx = float(viewport_.left), vy = float(viewport_.top), vw = float(viewport_.width()),
              vh = float(viewport_.height());
  auto project = [&](Corner c) {
    const float rhw = 1.0f / c.w;
    c.x = vx + (1.0f + c.x * rhw) * vw * 0.5f;
    c.y = vy + (1.0f - c.y * rhw) * vh * 0.5f;
    c.z = c.z * rhw;
    c.w = rhw;
    return c;
  };
  auto lerp = [](const Corner& p, const Corner& q, float t) {
    Corner c;
    c.x = p.x + (q.x - p.x) * t;
    c.y = p.y + (q.y - p.y) * t;
    c.z = p.z + (q.z - p.z) * t;
    c.w = p.w + (q.w - p.w) * t;
    c.r = p.r + (q.r - p.r) * t;
    c.g = p.g + (q.g - p.g) * t;
    c.b = p.b + (q.b - p.b) * t;
    c.a = p.a + (q.a - p.a) * t;
    c.fog = p.fog + (q.fog - p.fog) * t;
    c.u = p.u + (q.u - p.u) * t;
    c.v = p.v + (q.v - p.v) * t;
    c.depth = p.depth + (q.depth - p.depth) * t;
    return c;
  };
  // Transformed primitives are cut at the near plane (z = 0) before they are projected.
  auto emit_triangle = [&](const Corner& p, const Corner& q, const Corner& s) {
    if (projected) {
      triangle(p, q, s);
      return;
    }
    const Corner in[3] = {p, q, s};
    Corner out[4];
    int m = 0;
    for (int i = 0; i < 3; ++i) {
      const Corner& c = in[i];
      const Corner& d = in[(i + 1) % 3];
      const bool ci = c.z >= 0 && c.w > 0, di = d.z >= 0 && d.w > 0;
      if (ci) out[m++] = c;
      if (ci != di) {
        const float t = c.z / (c.z - d.z);
        out[m++] = lerp(c, d, t);
      }
    }
    for (int i = 0; i < m; ++i) {
      if (!(out[i].w > 0)) return;
      out[i] = project(out[i]);
    }
    for (int i = 2; i < m; ++i) triangle(out[0], out[i - 1], out[i]);
  };
  auto emit_line = [&](const Corner& p, const Corner& q) {
    if (projected) {
      line(p, q);
      return;
    }
    Corner c = p, d = q;
    const bool ci = c.z >= 0 && c.w > 0, di = d.z >= 0 && d.w > 0;
    if (!ci && !di) return;
    if (!ci) c = lerp(c, d, c.z / (c.z - d.z));
    if (!di) d = lerp(c, d, c.z / (c.z - d.z));
    if (!(c.w > 0) || !(d.w > 0)) return;
    line(project(c), project(d));
  };
  switch (primitive) {
    case Primitive::TriangleList:
      for (int i = 0; i + 2 < n; i += 3) emit_triangle(at(i), at(i + 1), at(i + 2));
      break;
    case Primitive::TriangleFan:
      for (int i = 2; i < n; ++i) emit_triangle(at(0), at(i - 1), at(i));
      break;
    case Primitive::TriangleStrip:
      for (int i = 2; i < n; ++i) {
        if (i % 2) emit_triangle(at(i - 1), at(i - 2), at(i));
        else emit_triangle(at(i - 2), at(i - 1), at(i));
      }
      break;
    case Primitive::LineList:
      for (int i = 0; i + 1 < n; i += 2) emit_line(at(i), at(i + 1));
      break;
    case Primitive::LineStrip:
      for (int i = 1; i < n; ++i) emit_line(at(i - 1), at(i));
      break;
    case Primitive::Points:
      for (int i = 0; i < n; ++i) emit_line(at(i), at(i));
      break;
  }
  target_->unlock();
  lock_ = LockedPixels{};
  return SurfaceResult::Ok;
}

}  // namespace platform

#include "platform/device3d.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <sched.h>

#include "platform/device3d_pixels.h"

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

// A device's rasterising threads: run() hands out the parts of a job, one at a time, to the
// calling thread and to threads kept waiting between draw calls, and returns when every part is
// done, so that draw calls still follow one another. Parts are taken as threads come free, so a
// thread the system keeps waiting on a busy machine holds up no more than the part it took.
// Everything a part reads is built before run() and handed over under the pool's lock; the
// threads are stopped and joined when the pool goes (with its device).
class Device3d::Workers {
 public:
  // Asks for `count` threads in all, the calling thread one of them. A thread the system cannot
  // start leaves the pool smaller, down to the calling thread alone.
  explicit Workers(int count) : requested_(count) {
    threads_.reserve(static_cast<size_t>(std::max(count - 1, 0)));
    for (int i = 1; i < count; ++i) {
      try {
        if (const auto& starting = device3d_system().thread_starting) starting();
        threads_.emplace_back([this] { serve(); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  ~Workers() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // The threads asked for, and those running (the calling thread included).
  int requested() const { return requested_; }
  int count() const { return static_cast<int>(threads_.size()) + 1; }
  // Runs job(part) for every part 0..parts - 1.
  void run(int parts, const std::function<void(int)>& job) {
    std::unique_lock<std::mutex> hold(mutex_);
    job_ = &job;
    parts_ = parts;
    next_ = 0;
    finished_ = 0;
    ++generation_;
    wake_.notify_all();
    work(hold);
    done_.wait(hold, [this] { return finished_ == parts_; });
    job_ = nullptr;
  }

 private:
  // Takes parts of the current job and runs them (unlocked) until none is left.
  void work(std::unique_lock<std::mutex>& hold) {
    while (job_ && next_ < parts_) {
      const int part = next_++;
      const std::function<void(int)>* job = job_;
      hold.unlock();
      (*job)(part);
      hold.lock();
      if (++finished_ == parts_) done_.notify_one();
    }
  }
  void serve() {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      wake_.wait(hold, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      work(hold);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* job_ = nullptr;
  int parts_ = 0;
  int next_ = 0;
  int finished_ = 0;
  uint64_t generation_ = 0;
  bool stop_ = false;
  const int requested_;
  std::vector<std::thread> threads_;
};

namespace {

// The processors this process may run on.
int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

// Rows in one band of a draw call shared out between threads, the parts (each a set of bands)
// a call is cut into for each thread, and the pixels (summed over the triangles' bounds) from
// which a draw call is shared out at all: below that waking the threads costs more than they
// save.
constexpr int kBandRows = 4;
constexpr int kPartsPerThread = 3;
constexpr double kThreadedPixels = 16384;
constexpr int kMostThreads = 8;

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
    // The texels, each row followed by its first texel again (so that a texel's neighbour to the
    // right is always the next one in memory, wrapping included): height rows of width + 1.
    std::vector<uint32_t> argb;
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
    const size_t stride = static_cast<size_t>(s.width()) + 1;
    e.argb.resize(stride * static_cast<size_t>(s.height()));
    const int bytes = s.format().bytes_per_pixel();
    PixelCodec codec;
    if (!s.format().palette_indexed) codec = PixelCodec(s.format());
    for (int y = 0; y < s.height(); ++y) {
      uint32_t* out = e.argb.data() + static_cast<size_t>(y) * stride;
      if (e.lost) {
        // A lost surface reads as pixel value 0.
        std::fill_n(out, stride, ToArgb(s, 0));
        continue;
      }
      const uint8_t* in = s.bits() + static_cast<size_t>(y) * static_cast<size_t>(s.pitch());
      std::memcpy(e.bytes.data() + static_cast<size_t>(y) * row, in, row);
      for (int x = 0; x < s.width(); ++x) {
        const uint32_t pixel = PixelBytes::read(in + static_cast<size_t>(x) * static_cast<size_t>(bytes), bytes);
        out[x] = s.format().palette_indexed ? ToArgb(s, pixel) : codec.decode(pixel);
      }
      out[s.width()] = out[0];
    }
  }
};

// How a draw call's pixels are shaded, decided from the states once for the call, and the pixel
// pipeline that shades them.
struct Device3d::Shading {
  PixelCodec target;  // the render target's format
  SpanSetup setup;
  SpanShader span = &Pixels<FourLanes>::spans;
};

void Device3d::prepare_shading() {
  if (!shading_) shading_ = std::make_unique<Shading>();
  if (!texels_) texels_ = std::make_unique<TexelCache>();
  Shading& shading = *shading_;
  SpanSetup& s = shading.setup;
  const PixelFormat& format = target_->format();
  if (!shading.target.is_for(format)) shading.target = PixelCodec(format);
  s.bytes = format.bytes_per_pixel();
  s.rgb565 = shading.target.is_rgb565();
  s.codec = &shading.target;
  s.decode = [](const void* codec, uint32_t pixel) { return static_cast<const PixelCodec*>(codec)->decode(pixel); };
  s.encode = [](const void* codec, uint32_t argb) { return static_cast<const PixelCodec*>(codec)->encode(argb); };
  s.texels = nullptr;
  // A texture is sampled where its texels (with the repeated column) are counted in 31 bits, as
  // the sampling's offsets are.
  const Surface* texture = texture_ ? texture_->surface : nullptr;
  if (texture && texture->width() > 0 && texture->height() > 0 &&
      (uint64_t(texture->width()) + 1) * uint64_t(texture->height()) <= uint64_t(INT32_MAX)) {
    s.texels = texels_->texels(*texture_->surface);
    s.texture_width = texture_->surface->width();
    s.texture_height = texture_->surface->height();
    s.wrap_by_mask = std::has_single_bit(static_cast<unsigned>(s.texture_width)) &&
                     std::has_single_bit(static_cast<unsigned>(s.texture_height));
    s.width_shift = std::countr_zero(static_cast<unsigned>(s.texture_width));
  }
  s.bilinear = stage_[kStageMag] == 2;
  s.fog = SpanSetup::kNoFog;
  if (render_[kFogEnable]) {
    if (render_[kFogTableMode] == 3) s.fog = SpanSetup::kTableFog;
    else if (light_[kLightFogMode] == 3) s.fog = SpanSetup::kVertexFog;
  }
  s.fog_start = Bits(render_[kFogTableStart]);
  s.fog_end = Bits(render_[kFogTableEnd]);
  s.fog_colour = render_[kFogColour];
  s.blend = render_[kAlphaBlend] && render_[kSourceBlend] == 5 && render_[kDestBlend] == 6;
  s.flat = render_[kShadeMode] == 1;
  const bool depth_on = render_[kZEnable] != 0 && !depth_.empty();
  s.compare = render_[kZCompare];
  s.depth_write = depth_on && render_[kZWrite] != 0;
  // Sixteen pixels at a time where the processor can and the target is the display's format; four
  // otherwise.
  shading.span = &Pixels<FourLanes>::spans;
  // The processor's instructions are asked about once.
  using Instructions = Device3dSystem::PixelInstructions;
  static const SpanShader avx512 = WidestSpanShader(), avx2 = WideSpanShader();
  const Instructions widest = device3d_system().widest_pixel_instructions;
  if (s.rgb565) {
    if (avx512 && widest >= Instructions::Avx512) shading.span = avx512;
    else if (avx2 && widest >= Instructions::Avx2) shading.span = avx2;
  }
}

namespace {

// One edge of a triangle along a row of pixel centres: w = s (k - d (px - x)), the edge function at
// px, positive inside. The function is worked out from the edge's upper end (its left end when
// level) whichever way the triangle runs along it, and s (1 or -1) turns it to face the triangle's
// inside: the triangle on the edge's other side gets the same values with the other sign, so that
// each pixel centre off the edge is inside exactly one of the two, and one on it goes by the
// top-left rule to exactly one. Each step of that evaluation rounds monotonically, so the pixels
// inside form one run of the row, whose ends are found by a guess from the edge's crossing
// (`crossing`, the column whose centre it passes, worked out from the edge's slope) and a short
// walk.
struct EdgeRow {
  // The edge from `from` to `to` of a triangle, held from its upper end, for every row.
  struct Line {
    float x, y, dx, d, s;
    bool top_left;
    Line(float from_x, float from_y, float to_x, float to_y, bool top_left_edge) : top_left(top_left_edge) {
      const bool turned = to_y < from_y || (to_y == from_y && to_x < from_x);
      x = turned ? to_x : from_x;
      y = turned ? to_y : from_y;
      dx = (turned ? from_x : to_x) - x;
      d = (turned ? from_y : to_y) - y;
      s = turned ? -1.0f : 1.0f;
    }
  };

  float k, d, x, s;
  bool top_left;
  double crossing;

  // The edge on the row of centres py.
  EdgeRow(const Line& line, float py, double crossing_column)
      : k(line.dx * (py - line.y)), d(line.d), x(line.x), s(line.s), top_left(line.top_left),
        crossing(crossing_column) {}

  float at(int column) const { return s * (k - d * ((float(column) + 0.5f) - x)); }
  bool inside(int column) const {
    const float w = at(column);
    return !(w < 0) && !(w == 0 && !top_left);
  }
  // Narrows [lo, hi] to the columns inside this edge; lo > hi when none is.
  void narrow(int& lo, int& hi) const {
    const float down = s * d;  // w falls along the row when the edge runs down the screen
    if (!(down > 0) && !(down < 0)) {
      // The same answer along the whole row.
      if (!inside(lo)) hi = lo - 1;
      return;
    }
    if (down > 0) {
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

}  // namespace

void Device3d::rasterise_triangles() {
  if (triangles_.empty()) return;
  // Filled triangles of a call covering many pixels are shared out by bands of rows: each part
  // (one thread's at a time) draws every triangle in order but only on its own rows, so each
  // pixel sees the same triangles in the same order as on one thread, and the picture is the
  // same.
  const int asked = device3d_system().raster_threads;
  if (asked != 1 && render_[kFillMode] == 3) {
    const float left = float(std::max(viewport_.left, 0)), top = float(std::max(viewport_.top, 0)),
                right = float(std::min(viewport_.right, target_->width())),
                bottom = float(std::min(viewport_.bottom, target_->height()));
    double pixels = 0;
    for (const auto& t : triangles_) {
      const float w = std::min(std::max({t[0].x, t[1].x, t[2].x}), right) - std::max(std::min({t[0].x, t[1].x, t[2].x}), left);
      const float h = std::min(std::max({t[0].y, t[1].y, t[2].y}), bottom) - std::max(std::min({t[0].y, t[1].y, t[2].y}), top);
      if (w > 0 && h > 0) pixels += double(w) * double(h);
    }
    // The processors are asked for only here, for the calls worth sharing out.
    const int threads = pixels >= kThreadedPixels ? std::min(asked > 0 ? asked : UsableProcessors(), kMostThreads) : 1;
    if (threads > 1) {
      // The pool is made once for the count asked for (the old one stopped first); where no
      // thread could be started the call is drawn on this thread.
      if (!workers_ || workers_->requested() != threads) {
        workers_.reset();
        workers_ = std::make_unique<Workers>(threads);
      }
      if (workers_->count() > 1) {
        const int parts = workers_->count() * kPartsPerThread;
        workers_->run(parts, [this, parts](int part) {
          for (const auto& t : triangles_) triangle(t[0], t[1], t[2], part, parts);
        });
        return;
      }
    }
  }
  for (const auto& t : triangles_) triangle(t[0], t[1], t[2]);
}

void Device3d::triangle(const Corner& a0, const Corner& b0, const Corner& c0, int part, int parts) {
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
  // The triangle's first row in the part's bands, if it has any.
  int first_row = y0;
  if (parts > 1) {
    const int first_band = y0 / kBandRows, lag = (part - first_band % parts + parts) % parts;
    first_row = lag == 0 ? y0 : (first_band + lag) * kBandRows;
    if (first_row > y1) return;
  }
  const EdgeRow::Line line0(b.x, b.y, c.x, c.y, TopLeft(b.x, b.y, c.x, c.y)),
      line1(c.x, c.y, a.x, a.y, TopLeft(c.x, c.y, a.x, a.y)), line2(a.x, a.y, b.x, b.y, TopLeft(a.x, a.y, b.x, b.y));
  // The edges' steps across per row down (not finite for a level edge, which never narrows by it).
  const double slope0 = (double(c.x) - b.x) / (double(c.y) - b.y), slope1 = (double(a.x) - c.x) / (double(a.y) - c.y),
               slope2 = (double(b.x) - a.x) / (double(b.y) - a.y);
  const bool depth_on = render_[kZEnable] != 0 && !depth_.empty();
  const Shading& shading = *shading_;
  const SpanSetup& s = shading.setup;
  // With perspective the texture coordinates are interpolated divided by depth (times the
  // reciprocal depth) and multiplied back at each pixel; a corner without a reciprocal depth
  // leaves them straight.
  const bool perspective = render_[kPerspective] != 0 && a.w != 0 && b.w != 0 && c.w != 0;
  const size_t bytes = static_cast<size_t>(s.bytes);
  const size_t width = static_cast<size_t>(target_->width());

  // The planes of the values, set up once: a value q is q_a + dx (px - a.x) + dy (py - a.y) at the
  // pixel centre (px, py).
  auto values = [perspective](const Corner& k, double out[kSpanValues]) {
    out[kSpanDepth] = k.z;
    out[kSpanRhw] = k.w;
    out[kSpanU] = perspective ? double(k.u) * double(k.w) : k.u;
    out[kSpanV] = perspective ? double(k.v) * double(k.w) : k.v;
    out[kSpanBlue] = k.b;
    out[kSpanGreen] = k.g;
    out[kSpanRed] = k.r;
    out[kSpanAlpha] = k.a;
    out[kSpanFog] = k.fog;
  };
  double at_a[kSpanValues], at_b[kSpanValues], at_c[kSpanValues], dx[kSpanValues], dy[kSpanValues];
  values(a, at_a);
  values(b, at_b);
  values(c, at_c);
  const double e1x = double(b.x) - a.x, e1y = double(b.y) - a.y, e2x = double(c.x) - a.x, e2y = double(c.y) - a.y;
  const double reciprocal = 1.0 / (e1x * e2y - e1y * e2x);
  if (!std::isfinite(reciprocal)) return;
  SpanTriangle triangle;
  for (int i = 0; i < kSpanValues; ++i) {
    const double d1 = at_b[i] - at_a[i], d2 = at_c[i] - at_a[i];
    dx[i] = (d1 * e2y - d2 * e1y) * reciprocal;
    dy[i] = (d2 * e1x - d1 * e2x) * reciprocal;
    triangle.step[i] = float(dx[i]);
  }
  // Flat shading takes the first corner's colour, each channel clamped to 0..255 and truncated.
  triangle.flat_colour = 0;
  for (int k = 0; k < 4; ++k)
    triangle.flat_colour |= uint32_t(std::clamp(float(at_a[kSpanBlue + k]), 0.0f, 255.0f)) << (8 * k);
  triangle.fogged = !(s.fog == SpanSetup::kVertexFog && a0.fog == 1.0f && b0.fog == 1.0f && c0.fog == 1.0f);
  triangle.perspective = perspective;
  // The runs are handed to the pixel pipeline a batch at a time.
  const SpanShader span = shading.span;
  constexpr int kBatch = 32;
  SpanRun runs[kBatch];
  int batched = 0;
  for (int y = first_row; y <= y1; ++y) {
    if (parts > 1 && (y / kBandRows) % parts != part) {
      // On past the rest of this band, another part's (rows are never negative here).
      y = (y / kBandRows + 1) * kBandRows - 1;
      continue;
    }
    // The covered run of the row.
    const float py = float(y) + 0.5f;
    auto crossing = [py](const Corner& p, double slope) { return p.x + slope * (double(py) - p.y) - 0.5; };
    const EdgeRow e0(line0, py, crossing(b, slope0)), e1(line1, py, crossing(c, slope1)),
        e2(line2, py, crossing(a, slope2));
    int lo = x0, hi = x1;
    e0.narrow(lo, hi);
    if (lo > hi) continue;
    e1.narrow(lo, hi);
    if (lo > hi) continue;
    e2.narrow(lo, hi);
    if (lo > hi) continue;
    // The values at the run's first pixel centre.
    const double across = double(lo) + 0.5 - a.x, down = double(py) - a.y;
    SpanRun& run = runs[batched];
    for (int i = 0; i < kSpanValues; ++i) run.start[i] = float(at_a[i] + dx[i] * across + dy[i] * down);
    run.pixels = lock_.bits + static_cast<ptrdiff_t>(y) * lock_.pitch + static_cast<ptrdiff_t>(lo) * static_cast<ptrdiff_t>(bytes);
    run.depths = depth_on ? &depth_[static_cast<size_t>(y) * width + static_cast<size_t>(lo)] : nullptr;
    run.count = hi - lo + 1;
    if (++batched == kBatch) {
      span(s, triangle, runs, batched);
      batched = 0;
    }
  }
  if (batched) span(s, triangle, runs, batched);
}

void Device3d::line(const Corner& a, const Corner& b) {
  const Rect clip{std::max(viewport_.left, 0), std::max(viewport_.top, 0), std::min(viewport_.right, target_->width()),
                  std::min(viewport_.bottom, target_->height())};
  const float dx = b.x - a.x, dy = b.y - a.y;
  const int steps = std::min(8192, int(std::ceil(std::max(std::fabs(dx), std::fabs(dy)))));
  const int bytes = target_->format().bytes_per_pixel();
  const bool depth_on = render_[kZEnable] != 0 && !depth_.empty();
  // The first corner's values along the whole line, shaded one pixel at a time.
  using Line = Pixels<FourLanes>;
  Line::Quad q;
  q.u = _mm_set1_ps(a.u);
  q.v = _mm_set1_ps(a.v);
  q.rhw = _mm_set1_ps(a.w);
  const float colour[4] = {a.b, a.g, a.r, a.a};
  uint32_t diffuse = 0;
  for (int k = 0; k < 4; ++k) diffuse |= uint32_t(std::clamp(colour[k], 0.0f, 255.0f)) << (8 * k);
  q.diffuse = _mm_set1_epi32(static_cast<int>(diffuse));
  q.fog = _mm_set1_epi32(int(std::clamp(a.fog, 0.0f, 1.0f) * 255.0f));
  for (int i = 0; i <= steps; ++i) {
    const float t = steps ? float(i) / float(steps) : 0.0f;
    const int x = int(std::floor(a.x + dx * t)), y = int(std::floor(a.y + dy * t));
    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) continue;
    const float z = a.z + (b.z - a.z) * t;
    float* zp = depth_on ? &depth_[static_cast<size_t>(y) * static_cast<size_t>(target_->width()) + size_t(x)] : nullptr;
    if (zp && render_[kZCompare] != 8 && z > *zp) continue;
    uint8_t* p = lock_.bits + static_cast<ptrdiff_t>(y) * lock_.pitch + static_cast<ptrdiff_t>(x) * bytes;
    if (!Line::shade(shading_->setup, q, 1, p)) continue;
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
  // The rasterising threads are stopped and joined before anything they read goes.
  workers_.reset();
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
  // A managed texture drawn with comes back into video memory, as room allows.
  if (texture && texture->surface) texture->surface->make_resident();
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
  // Triangles are gathered and rasterised together once the call's primitives are all cut and
  // projected.
  triangles_.clear();
  auto emit_triangle = [&](const Corner& p, const Corner& q, const Corner& s) {
    if (projected) {
      triangles_.push_back({p, q, s});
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
    for (int i = 2; i < m; ++i) triangles_.push_back({out[0], out[i - 1], out[i]});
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
  rasterise_triangles();
  target_->unlock();
  lock_ = LockedPixels{};
  return SurfaceResult::Ok;
}

}  // namespace platform

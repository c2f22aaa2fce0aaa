// Polygon set-up, clipping, edge walking and trapezoid scanning of the software rasteriser.
#include "engine/ge_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/ge_errors.h"
#include "engine/ge_math.h"
#include "engine/ge_mesh.h"
#include "engine/ge_software.h"
#include "engine/ge_span_buffer.h"
#include "engine/ut_debug.h"

namespace {

// Working storage of the polygon being drawn. geSoftwareDrawCorners puts the corners in the first
// slots, geClipPolygon appends the vertices it makes after them, and each clipping plane writes
// its new index list behind the one it read. The walker then gets pointers into g_vertices. The
// next polygon overwrites both arrays, so two polygons cannot be set up at the same time.
geRasterVertex g_vertices[kGeRasterSlots];
uint16_t g_indices[kGeRasterSlots];

// Fog of 1.0 in vertex units. It sits just under 255 × 128 = 32640, the top of the colour channels
// in their own scale.
constexpr float kFullFog = 32639.00390625f;
// 1 - 2^-16. The far plane lies at z = w × this value, so a vertex cut there projects to a z just
// below 1.
constexpr float kFarPlane = 0.9999847412109375f;

// Float to int32 by truncation without undefined behaviour: out-of-range values wrap through 64
// bits, non-finite ones give 0.
int32_t Trunc(double v) {
  // The range test comes first because casting an out-of-range double to int64 is undefined. Going
  // through uint32 then keeps the low 32 bits: 4294967298.0 gives 2, and -1.5 gives -1.
  if (!std::isfinite(v) || v > 9.2e18 || v < -9.2e18) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v)));
}

int32_t Round(double v) { return geRoundLow32(v); }

// Truncates like Trunc but keeps all 64 bits, so that a caller can clamp a large value instead of
// seeing it wrapped.
int64_t Trunc64(double v) {
  if (!std::isfinite(v) || v > 9.2e18 || v < -9.2e18) return 0;
  return static_cast<int64_t>(v);
}

// The values an edge carries, in the order of geTrapezoidEdge (without x).
constexpr int kValues = 8;  // u, v, 1/w, fog, r, g, b, a

// Holds either a position (x and the values at one point) or a slope (their change per row),
// depending on the variable.
struct EdgeValues {
  float x;
  float value[kValues];
};

// Writes the edge as a flat run of floats, each value followed by its slope. The field order of
// geTrapezoidEdge, kValues and the kU..kA enumeration therefore have to change together.
void ToEdge(const EdgeValues& at, const EdgeValues& slope, geTrapezoidEdge* edge) {
  float* out = &edge->x;
  out[0] = at.x;
  out[1] = slope.x;
  for (int i = 0; i < kValues; ++i) {
    out[2 + 2 * i] = at.value[i];
    out[3 + 2 * i] = slope.value[i];
  }
}

// Row values of one side of a trapezoid.
struct Side {
  // The values on the current row. There is no x here: columns come from the geTrapezoidLine of
  // the side.
  double value[kValues];
  double step[kValues];
};

// Moves the edge values from the trapezoid's top down to its first scanned row, dy0 rows lower.
// With the top at 10.25 and the first row 11, dy0 is 0.75.
void LoadSide(const geTrapezoidEdge& edge, double dy0, Side* side) {
  const float* in = &edge.x;
  for (int i = 0; i < kValues; ++i) {
    side->step[i] = in[3 + 2 * i];
    side->value[i] = in[2 + 2 * i] + side->step[i] * dy0;
  }
}

// Indices into value and step arrays, in the order in which geTrapezoidEdge stores its pairs.
enum { kU, kV, kW, kFog, kR, kG, kB, kA };

// The depth buffer starts at the viewport's top row, not the screen's, hence the subtraction.
// Gives null when there is no depth buffer.
uint8_t* DepthRow(const geTrapezoid* t, int32_t y) {
  if (!t->depth) return nullptr;
  return t->depth + static_cast<intptr_t>(y - t->depthTop) * t->depthPitch;
}

// Places the span of row y from column xs to xe and runs the trapezoid's span routine.
void RunSpan(const geTrapezoid* t, uint8_t* row, int32_t y, int32_t xs, int32_t xe) {
  // Span routines take no arguments and read everything from geSpan, so the colour, depth and
  // texture fields for this row must be filled in before this call.
  geSpan.row = row;
  geSpan.depthRow = DepthRow(t, y);
  geSpan.depthLeft = t->depthLeft;
  geSpan.x = xs;
  geSpan.count = xe - xs;
  t->routine();
}

}  // namespace

geRasterVertex* geRasterVertices() { return g_vertices; }

geTrapezoidLine geMakeTrapezoidLine(float x0, float y0, float x1, float y1) {
  // From the upper end (the left one when level), whichever polygon asks.
  if (y1 < y0 || (y1 == y0 && x1 < x0)) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  // Floats widened to double and scaled by 256 keep the ends exact, and a level edge gets slope 0
  // instead of a division by zero. From (10, 2) to (20, 6) the line starts at 2560 with slope 640,
  // so row 3 gives 3200, which is column 12.5.
  const double dy = static_cast<double>(y1) - y0;
  const double a = 256.0 * x0, b = 256.0 * x1;
  return {a, y0, dy > 0 ? (b - a) / dy : 0.0, std::min(a, b), std::max(a, b)};
}

void geTrapezoidRows(float top, float bottom, int32_t* first, int32_t* end) {
  auto row = [](float y) {
    // Rounds up to a whole row on a 1/256 grid: 10.0 gives 2815 / 256 = 10, and 10.25 gives 2879 /
    // 256 = 11. Since the bottom of one band and the top of the next round the same way, stacked
    // bands neither share a row nor leave one out. Heights above the screen become row 0.
    int64_t v = Trunc64(256.0 * y) + 255;
    return v < 0 ? int32_t{0} : static_cast<int32_t>(std::min<int64_t>(v / 256, INT32_MAX));
  };
  *first = row(top);
  *end = row(bottom);
}

// Scans the rows of one trapezoid in floating point. Each row takes its columns from the two lines
// and its values from the left side plus the left-to-right difference spread over the width. The
// depth flags in geSpan must already be set for the polygon.
void geSoftwareFillTrapezoid(const geTrapezoid* t) {
  int32_t ystart, yend;
  geTrapezoidRows(t->top, t->bottom, &ystart, &yend);
  if (yend <= ystart) return;
  ystart = std::max(ystart, t->clipTop);
  yend = std::min(yend, t->clipBottom);
  if (yend <= ystart) return;
  // Distance from the top to the first row drawn, with the top truncated to the same 1/256 grid as
  // in geTrapezoidRows. It is taken after clipping, so rows above the viewport are skipped by one
  // multiplication in LoadSide.
  const double dy0 = (256.0 * ystart - static_cast<double>(Trunc64(256.0 * t->top))) / 256.0;
  Side left, right;
  LoadSide(t->left, dy0, &left);
  LoadSide(t->right, dy0, &right);
  double diff[kValues], diffStep[kValues];
  for (int i = 0; i < kValues; ++i) {
    // The difference between the sides is linear down the trapezoid as well, so it is stepped row
    // by row in place of the right side.
    diff[i] = right.value[i] - left.value[i];
    diffStep[i] = right.step[i] - left.step[i];
  }
  uint8_t* row = t->frame + static_cast<intptr_t>(ystart) * t->pitch;
  geSpan.rowsScanned += yend - ystart;
  const bool depth = (geSpan.depthTest || geSpan.depthWrite) && t->depth;
  for (int32_t y = ystart; y < yend; ++y) {
    const int32_t L = geTrapezoidLineAt(t->leftLine, y), R = geTrapezoidLineAt(t->rightLine, y);
    // Both columns round up, and xe is exclusive: L = 2570 (column 10.04) gives 11 and R = 5120
    // gives 20, so columns 11 to 19 are drawn. A span ending at 20 and its neighbour starting
    // there do not overlap.
    int32_t xs = static_cast<int32_t>((static_cast<uint32_t>(L) + 255) >> 8);
    int32_t xe = static_cast<int32_t>((static_cast<uint32_t>(R) + 255) >> 8);
    // The unsigned shift would turn a negative column into a huge positive one, so columns left of
    // the screen are set to 0 before the viewport clamp.
    if (L + 255 < 0) xs = 0;
    if (R + 255 < 0) xe = 0;
    xs = std::max(xs, t->clipLeft);
    xe = std::min(xe, t->clipRight);
    if (xe > xs && R > L) {
      // One over the width in pixels, as L and R are in 1/256 of a pixel. R > L above keeps the
      // divisor positive.
      const double inv = 256.0 / (static_cast<double>(R) - L);
      // Distance from the true edge to the first drawn column: for L = 2570 and xs = 11 it is 246
      // / 256 = 0.96. It also carries the values across any columns cut off by the viewport's left
      // side.
      const double dx0 = (256.0 * xs - L) / 256.0;
      const double dw = diff[kW] * inv, w0 = left.value[kW] + dw * dx0;
      bool hidden = false;
      if (depth) {
        geSpan.ddepth = Round(dw * t->depthMultiply);
        // Depth is a linear function of 1/w and can therefore be stepped per pixel. The frame tag
        // takes the top byte of the word.
        geSpan.depth = static_cast<uint32_t>(Round(w0 * t->depthMultiply + t->depthAdd)) | t->frameTag;
        // Every routine that tests depth draws nothing on a row the test hides whole: the rest
        // of its set-up is skipped.
        hidden = geSpan.depthTest &&
                 geSpanHidden(DepthRow(t, y) + 4 * static_cast<intptr_t>(xs - t->depthLeft), geSpan.depth,
                              static_cast<uint32_t>(geSpan.ddepth), xe - xs);
      }
      if (!hidden) {
        auto colour = [&](int i, int32_t* start, int32_t* step) {
          double s = diff[i] * inv;
          *step = Round(s);
          *start = Round(left.value[i] + s * dx0);
        };
        colour(kFog, &geSpan.fog, &geSpan.dfog);
        colour(kR, &geSpan.red, &geSpan.dred);
        colour(kG, &geSpan.green, &geSpan.dgreen);
        colour(kB, &geSpan.blue, &geSpan.dblue);
        colour(kA, &geSpan.alpha, &geSpan.dalpha);
        // For perspective polygons u and v were already multiplied by 1/w in
        // geSoftwareDrawCorners, which makes them linear on screen; they stay in double here for
        // the routine to divide later. Affine ones are rounded to fixed point.
        const double du = diff[kU] * inv, dv = diff[kV] * inv;
        const double u0 = left.value[kU] + du * dx0, v0 = left.value[kV] + dv * dx0;
        geSpan.rw = static_cast<float>(w0);
        geSpan.drw = static_cast<float>(dw);
        if (t->affine) {
          geSpan.u = Round(u0);
          geSpan.v = Round(v0);
          geSpan.du = Round(du);
          geSpan.dv = Round(dv);
        } else {
          geSpan.uw = u0;
          geSpan.vw = v0;
          geSpan.duw = du;
          geSpan.dvw = dv;
        }
        RunSpan(t, row, y, xs, xe);
      }
    }
    // Runs for hidden and empty rows too. Skipping it there would leave the values of later rows
    // behind their y.
    for (int i = 0; i < kValues; ++i) {
      left.value[i] += left.step[i];
      diff[i] += diffStep[i];
    }
    row += t->pitch;
  }
  geSpan.rowsScannedByTrapezoids += yend - ystart;
}

// The integer counterpart of geSoftwareFillTrapezoid for wrapped textures. The values are scaled
// once per trapezoid to fit 32 bits, then stepped with integer additions, with a single division
// per row. It draws nothing without a texture.
void geSoftwareFillWrappedTrapezoid(const geTrapezoid* t) {
  int32_t ystart, yend;
  geTrapezoidRows(t->top, t->bottom, &ystart, &yend);
  if (yend <= ystart) return;
  ystart = std::max(ystart, t->clipTop);
  yend = std::min(yend, t->clipBottom);
  if (yend <= ystart) return;
  const geSoftwareTexture* texture = t->texture;
  if (!texture) return;
  const double dy0 = std::max(static_cast<double>(ystart) - t->top, 0.0);
  Side left, right;
  LoadSide(t->left, dy0, &left);
  LoadSide(t->right, dy0, &right);
  // Scale from the four corner values of 1/w.
  const double height = t->bottom - t->top;
  // 1/w is linear over the trapezoid, so its extremes lie at the four corners. If one of them is
  // not positive there is no usable scale and the trapezoid is dropped.
  double corners[4] = {t->left.w, t->right.w, t->left.w + t->left.dw * height, t->right.w + t->right.dw * height};
  std::sort(corners, corners + 4);
  const double m = corners[3], smallest = corners[0];
  if (!(m > 0) || !(smallest > 0)) return;
  const double q = 1.0 / m;
  // k is the bit length of the whole part of largest / smallest, plus one: a ratio of 3.5 gives 3
  // + 1 = 4, three bits, so k = 3. The cap of 1e15 keeps the conversion to an integer in range.
  int32_t k = 0;
  for (uint64_t ratio = static_cast<uint64_t>(std::min(m / smallest, 1e15)) + 1; ratio; ratio >>= 1) ++k;
  // Puts the largest 1/w at 2^12 × 2^18 = 2^30, which still fits a signed 32-bit value.
  const double s = q * 4096.0 * 262144.0;
  // Takes out the width and height factors that the set-up multiplied in. A u of one texture width
  // at the corner with the largest 1/w comes to about 65536 × 256 = 2^24.
  const double su = (256.0 / texture->width) * q, sv = (256.0 / texture->height) * q;
  geSpan.reciprocalShift = 15 - k;
  // For example, k = 2 and a width of 64 (log2 6) give 30 - 2 - 6 - 4 = 18.
  geSpan.uShift = 30 - k - texture->log2Width - 4;
  geSpan.vShift = 62 - k - texture->log2Height - texture->log2Width - 4;
  // Drops the 16 fraction bits of the mask, then moves it to where uShift expects the whole
  // texels; a uShift of 18 moves it left by 2. Shifting a 32-bit value by 32 or more is undefined,
  // so those cases give 0 explicitly. The v mask below is handled the same way around 48.
  uint32_t uMask = texture->uMask & ~0xffffu;
  uMask = geSpan.uShift > 16 ? (geSpan.uShift - 16 < 32 ? uMask << (geSpan.uShift - 16) : 0)
                             : (16 - geSpan.uShift < 32 ? uMask >> (16 - geSpan.uShift) : 0);
  uint32_t vMask = texture->vMask;
  vMask = geSpan.vShift > 48 ? (geSpan.vShift - 48 < 32 ? vMask << (geSpan.vShift - 48) : 0)
                             : (48 - geSpan.vShift < 32 ? vMask >> (48 - geSpan.vShift) : 0);
  // One 64-bit mask covers both coordinates, v in the upper half and u in the lower.
  geSpan.wrapMask = static_cast<uint64_t>(vMask) << 32 | uMask;
  // Integer row values: u, v, 1/w scaled, depth and the colours unscaled.
  const double scale[kValues] = {su, sv, s, 1, 1, 1, 1, 1};
  int32_t lv[kValues], ls[kValues], dv[kValues], ds[kValues];
  for (int i = 0; i < kValues; ++i) {
    lv[i] = Trunc(left.value[i] * scale[i]);
    ls[i] = Trunc(left.step[i] * scale[i]);
    dv[i] = Trunc((right.value[i] - left.value[i]) * scale[i]);
    ds[i] = Trunc((right.step[i] - left.step[i]) * scale[i]);
  }
  // Depth rides in the alpha slot, which this path does not interpolate.
  lv[kA] = Trunc(left.value[kW] * t->depthMultiply + t->depthAdd);
  // The additive depth term belongs only to the starting value; slopes and differences take the
  // multiplier alone.
  ls[kA] = Trunc(left.step[kW] * t->depthMultiply);
  dv[kA] = Trunc((right.value[kW] - left.value[kW]) * t->depthMultiply);
  ds[kA] = Trunc((right.step[kW] - left.step[kW]) * t->depthMultiply);
  uint8_t* row = t->frame + static_cast<intptr_t>(ystart) * t->pitch;
  geSpan.rowsScanned += yend - ystart;
  for (int32_t y = ystart; y < yend; ++y) {
    const int32_t L = geTrapezoidLineAt(t->leftLine, y), R = geTrapezoidLineAt(t->rightLine, y);
    int32_t xs = L + 255 < 0 ? 0 : static_cast<int32_t>((static_cast<uint32_t>(L) + 255) >> 8);
    int32_t xe = R + 255 < 0 ? 0 : static_cast<int32_t>((static_cast<uint32_t>(R) + 255) >> 8);
    xs = std::max(xs, t->clipLeft);
    xe = std::min(xe, t->clipRight);
    if (xe > xs && R > L) {
      // Distance from the edge to the first column in 1/256 of a pixel, hence the shift by 8 where
      // start is computed.
      const int64_t frac = 256 * int64_t{xs} - L;
      // 2^31 over the width in 1/256 pixels; the shift by 23 in the next loop leaves difference /
      // pixels. For 10 pixels this is 0x80000000 / 2560 = 838860, and a difference of 1000 steps
      // by 99, as both operations round down. The products need 64 bits.
      const uint32_t inv = static_cast<uint32_t>(0x80000000u / static_cast<uint32_t>(R - L));
      int32_t step[kValues], start[kValues];
      for (int i = 0; i < kValues; ++i) {
        step[i] = static_cast<int32_t>((int64_t{inv} * dv[i]) >> 23);
        start[i] = static_cast<int32_t>(lv[i] + ((frac * step[i]) >> 8));
      }
      // Shifted as unsigned so that a negative coordinate wraps instead of being a signed shift.
      geSpan.wu = static_cast<int32_t>(static_cast<uint32_t>(start[kU]) << 3);
      geSpan.wv = static_cast<int32_t>(static_cast<uint32_t>(start[kV]) << 3);
      geSpan.wdu = static_cast<int32_t>(static_cast<uint32_t>(step[kU]) << 3);
      geSpan.wdv = static_cast<int32_t>(static_cast<uint32_t>(step[kV]) << 3);
      geSpan.wr = start[kW];
      geSpan.wdr = step[kW];
      // The start value is cut to 24 bits so that it cannot spill into the tag in the top byte.
      geSpan.depth = (static_cast<uint32_t>(start[kA]) & 0xffffffu) | t->frameTag;
      geSpan.ddepth = step[kA];
      geSpan.fog = start[kFog];
      geSpan.dfog = step[kFog];
      geSpan.red = start[kR];
      geSpan.dred = step[kR];
      geSpan.green = start[kG];
      geSpan.dgreen = step[kG];
      geSpan.blue = start[kB];
      geSpan.dblue = step[kB];
      RunSpan(t, row, y, xs, xe);
    }
    for (int i = 0; i < kValues; ++i) {
      lv[i] += ls[i];
      dv[i] += ds[i];
    }
    row += t->pitch;
  }
  geSpan.rowsScannedByTrapezoids += yend - ystart;
}

// Cuts a convex polygon into trapezoids, from its highest vertex to its lowest. The left chain
// runs through the vertices by falling index and the right chain by rising index, so the list must
// come in the winding that geSoftwareDrawCorners produces. Each trapezoid ends where the nearer of
// the two edges ends.
int32_t geSoftwareWalkPolygonEdges(geSoftwareContext* context, geSoftwareTexture* texture, int32_t n,
                                   geRasterVertex** list) {
  // The local arrays have kGeRasterWalkSlots entries, so longer lists are refused without an
  // error.
  if (!context || !list || n < 1 || n > kGeRasterWalkSlots) return kGeNoError;
  geLoadSpanTexture(texture && texture->texels ? texture : nullptr);
  geSpan.flat = context->flatColour;
  int32_t lowest = 0, highest = 0;
  float low = -1.0f, high = 65536.0f;
  for (int32_t i = 0; i < n; ++i) {
    if (list[i]->y > low) low = list[i]->y, lowest = i;
    if (list[i]->y < high) high = list[i]->y, highest = i;
  }
  EdgeValues values[kGeRasterWalkSlots];
  float ys[kGeRasterWalkSlots];
  const bool colour = context->lightingSwitch[0] || context->lightingSwitch[1];
  for (int32_t i = 0; i < n; ++i) {
    // Renumbers the vertices so that the lowest one is 0. The left chain ends on reaching 0, and
    // the right chain wraps to 0 after n - 1.
    const geRasterVertex* v = list[(i + lowest) % n];
    ys[i] = v->y;
    EdgeValues& e = values[i];
    e.x = v->x;
    e.value[kU] = v->u;
    e.value[kV] = v->v;
    e.value[kW] = v->w;
    e.value[kFog] = v->fog;
    if (colour) {
      // Colours are carried in 1/128 of a level, so 255 becomes 32640.
      e.value[kR] = static_cast<float>(((v->colour >> 16) & 0xff) * 128);
      e.value[kG] = static_cast<float>(((v->colour >> 8) & 0xff) * 128);
      e.value[kB] = static_cast<float>((v->colour & 0xff) * 128);
      e.value[kA] = static_cast<float>(((v->colour >> 24) & 0xff) * 128);
    } else {
      e.value[kR] = e.value[kG] = e.value[kB] = e.value[kA] = 0;
    }
  }
  // Index of the highest vertex after the renumbering: with n = 4, lowest = 2 and highest = 0 it
  // is (0 - 2 + 4) % 4 = 2.
  const int32_t top = (highest - lowest + n) % n;
  int32_t l = top, r = top;
  float y = ys[top];
  EdgeValues curL = values[top], curR = values[top];
  geTrapezoid trapezoid{};
  trapezoid.frame = context->pixels;
  trapezoid.pitch = context->pitch;
  trapezoid.depth = context->depthBuffer.empty() ? nullptr : reinterpret_cast<uint8_t*>(context->depthBuffer.data());
  trapezoid.depthPitch = context->depthPitch;
  trapezoid.depthLeft = context->viewport.left;
  trapezoid.depthTop = context->viewport.top;
  trapezoid.clipLeft = context->viewport.left;
  trapezoid.clipTop = context->viewport.top;
  trapezoid.clipRight = context->viewport.right;
  trapezoid.clipBottom = context->viewport.bottom;
  // 16777216 is 2^24: depth uses the lower 24 bits of a word, and the tag set below uses the upper
  // 8.
  trapezoid.depthAdd = context->depthA * 16777216.0f;
  trapezoid.depthMultiply = context->depthB * 16777216.0f;
  trapezoid.frameTag = static_cast<uint32_t>(context->depthTag) << 24;
  trapezoid.affine = geSpan.affine;
  trapezoid.routine = context->spanRoutine;
  trapezoid.texture = texture;
  if (!trapezoid.routine || !trapezoid.frame) return kGeNoError;
  // The same state word made geSoftwareDrawCorners leave the texture width out of v, as the
  // wrapped filler's scaling expects.
  const bool wrapped = !geSpan.affine && context->context.word[31].i != 0;
  // Change per row between two vertices. A level edge gets slope 0, which avoids dividing by zero.
  auto slopeOf = [&](int32_t from, int32_t to, EdgeValues* out) {
    const float dy = ys[to] - ys[from];
    const float k = dy != 0.0f ? 1.0f / dy : 0.0f;
    out->x = (values[to].x - values[from].x) * k;
    for (int i = 0; i < kValues; ++i) out->value[i] = (values[to].value[i] - values[from].value[i]) * k;
  };
  for (int32_t step = 0; step < n - 1 && l != 0; ++step) {
    const int32_t nl = l - 1, nr = r == n - 1 ? 0 : r + 1;
    // Exact heights: a chain that moved on at a vertex a little lower than the other's would
    // take rows its next edge owns, where a polygon sharing that edge takes them by the edge.
    const float d = ys[nl] - ys[nr];
    const bool advanceLeft = d <= 0, advanceRight = d >= 0;
    EdgeValues slopeL, slopeR;
    slopeOf(l, nl, &slopeL);
    slopeOf(r, nr, &slopeR);
    trapezoid.top = y;
    ToEdge(curL, slopeL, &trapezoid.left);
    ToEdge(curR, slopeR, &trapezoid.right);
    // Built from the whole edge between its vertices, not from the point the chain has reached, so
    // a trapezoid starting halfway down still finds the edge's own columns.
    trapezoid.leftLine = geMakeTrapezoidLine(values[l].x, ys[l], values[nl].x, ys[nl]);
    trapezoid.rightLine = geMakeTrapezoidLine(values[r].x, ys[r], values[nr].x, ys[nr]);
    if (advanceLeft) {
      // A chain that finishes its edge restarts from the vertex's own values, so rounding from the
      // previous edge is not carried on.
      l = nl;
      curL = values[nl];
      y = ys[nl];
    }
    if (advanceRight) {
      r = nr;
      curR = values[nr];
      y = ys[nr];
    }
    const float h = y - trapezoid.top;
    // The side whose edge continues past this band is moved down by the band's height. If the left
    // edge ends at y 20 and the right at 30, from a top of 10, the right values move 10 rows. When
    // both edges end here, neither needs it.
    EdgeValues& moved = advanceLeft ? curR : curL;
    const EdgeValues& slope = advanceLeft ? slopeR : slopeL;
    if (!(advanceLeft && advanceRight)) {
      moved.x += slope.x * h;
      for (int i = 0; i < kValues; ++i) moved.value[i] += slope.value[i] * h;
    }
    // A level edge gives a band of no height, which only advances the chain.
    if (y > trapezoid.top) {
      trapezoid.bottom = y;
      if (context->spanBufferActive && context->spanBuffer)
        geSpanBufferAddTrapezoid(context->spanBuffer, &trapezoid);
      else if (wrapped)
        geSoftwareFillWrappedTrapezoid(&trapezoid);
      else
        geSoftwareFillTrapezoid(&trapezoid);
    }
  }
  return kGeNoError;
}

// Clips against one plane after another, each reading the previous plane's output. Kept vertices
// are reused by index and only cut points take new slots. The bit of each plane handled is cleared
// in *orCode. On return *list points further along the same array, and a count of 0 means that
// nothing is to be drawn.
int32_t geClipPolygon(uint32_t* orCode, uint32_t, int32_t colourMode, int32_t* count, geRasterVertex* vertices,
                      uint16_t** list) {
  if (!orCode || !count || !vertices || !list || !*list) return kGeNullPtrParam;
  struct Plane {
    uint32_t bit;
    int axis;  // 0 x, 1 y, 2 z
    bool farSide;
    // A far-side plane lies at axis = k × w and the others at axis = 0, so x and y are kept
    // between 0 and w, not between -w and w.
    float k;
  };
  static const Plane planes[6] = {{0x10, 2, false, 0}, {0x20, 2, true, kFarPlane}, {0x01, 0, false, 0},
                                  {0x02, 0, true, 1.0f}, {0x08, 1, false, 0},      {0x04, 1, true, 1.0f}};
  uint16_t* in = *list;
  uint16_t* const base = in;  // the index list has kGeRasterSlots entries from here
  int32_t n = *count;
  int32_t nextSlot = n;
  for (const Plane& plane : planes) {
    if (!(*orCode & plane.bit)) continue;
    *orCode &= ~plane.bit;
    // The sign depends on the side: inside is positive for the planes at 0 and negative for the
    // far ones. x = 1.5 with w = 1 gives 0.5 at the far x plane, which is outside.
    auto distance = [&](const geRasterVertex& v) {
      const float c = plane.axis == 0 ? v.x : (plane.axis == 1 ? v.y : v.z);
      return plane.farSide ? c - v.w * plane.k : c;
    };
    auto insideSearching = [&](float d) { return plane.farSide ? d < 0 : d >= 0; };
    // Unlike the search above, the walk counts a vertex exactly on the far z plane as inside. A
    // polygon that merely touches that plane from beyond therefore finds no starting vertex and is
    // dropped.
    auto insideWalking = [&](float d) {
      if (plane.farSide) return plane.axis == 2 ? d <= 0 : d < 0;
      return d >= 0;
    };
    int32_t first = -1;
    for (int32_t i = 0; i < n; ++i)
      if (insideSearching(distance(vertices[in[i]]))) {
        // Starting from an inside vertex makes the output begin with a kept vertex.
        first = i;
        break;
      }
    if (first < 0) {
      *count = 0;
      return kGeNoError;
    }
    // Output goes directly behind the input, which stays intact while it is being read.
    uint16_t* out = in + n;
    int32_t m = 0;
    // Checks the index list, the walker's vertex limit and the working vertices. When one is
    // exhausted, the whole polygon is dropped with count 0 and no error.
    auto room = [&](int32_t extra) {
      return (out - base) + m + extra <= kGeRasterSlots && m + extra <= kGeRasterWalkSlots &&
             nextSlot + 1 <= kGeRasterSlots;
    };
    // The new vertex is worked out from the edge's inside end towards its outside end, whichever
    // way the polygon runs along it: the polygon on the edge's other side, running the other
    // way, gets the very same vertex, and no pixel along their cut edge is lost or drawn twice.
    auto cut = [&](const geRasterVertex& from, const geRasterVertex& to, const geRasterVertex& colourOf) -> bool {
      if (!room(1)) return false;
      const bool fromInside = insideWalking(distance(from));
      const geRasterVertex& a = fromInside ? from : to;
      const geRasterVertex& b = fromInside ? to : from;
      const float da = distance(a), db = distance(b);
      // Fraction of the way from the inside end to the crossing: distances 3 and -1 give 3 / 4 =
      // 0.75. The ends lie on different sides, so the divisor is not zero.
      const float tt = da / (da - db);
      geRasterVertex& v = vertices[nextSlot];
      v.x = a.x + (b.x - a.x) * tt;
      v.y = a.y + (b.y - a.y) * tt;
      v.z = a.z + (b.z - a.z) * tt;
      v.w = a.w + (b.w - a.w) * tt;
      v.u = a.u + (b.u - a.u) * tt;
      v.v = a.v + (b.v - a.v) * tt;
      // Fog is worked out only after clipping, from each vertex's depth, so nothing is
      // interpolated here.
      v.fog = 0;
      // Puts the coordinate exactly on the plane, where the interpolation could leave it slightly
      // off through rounding.
      if (!plane.farSide) (plane.axis == 0 ? v.x : (plane.axis == 1 ? v.y : v.z)) = 0.0f;
      if (colourMode == 2) {
        uint32_t c = 0;
        // Covers the three colour bytes only. Alpha stays 0 until geSoftwareDrawCorners ORs in the
        // polygon's alpha word.
        for (int shift = 0; shift < 24; shift += 8) {
          const float ca = static_cast<float>((a.colour >> shift) & 0xff);
          const float cb = static_cast<float>((b.colour >> shift) & 0xff);
          c |= (static_cast<uint32_t>(Trunc(ca + (cb - ca) * tt)) & 0xff) << shift;
        }
        v.colour = c;
      } else {
        v.colour = colourOf.colour;
      }
      out[m++] = static_cast<uint16_t>(nextSlot++);
      return true;
    };
    for (int32_t i = 0; i < n; ++i) {
      const geRasterVertex& a = vertices[in[(first + i) % n]];
      const geRasterVertex& b = vertices[in[(first + i + 1) % n]];
      const bool ia = insideWalking(distance(a)), ib = insideWalking(distance(b));
      if (ia) {
        if (!room(1)) {
          *count = 0;
          return kGeNoError;
        }
        out[m++] = in[(first + i) % n];
      }
      // Both new vertices take the colour of the edge's first vertex: the inside one where the
      // polygon leaves the plane, the outside one where it comes back.
      if (ia != ib && !cut(a, b, a)) {
        *count = 0;
        return kGeNoError;
      }
    }
    in = out;
    n = m;
    if (n == 0) break;
  }
  *list = in;
  *count = n;
  return kGeNoError;
}

namespace {

uint16_t PackFlat(uint32_t colour, int32_t format) {
  uint32_t packed = 0;
  const float k = 1.0f / 255.0f;
  gePackColorForPixelFormat(static_cast<float>((colour >> 16) & 0xff) * k, static_cast<float>((colour >> 8) & 0xff) * k,
                            static_cast<float>(colour & 0xff) * k, format, &packed);
  return static_cast<uint16_t>(packed);
}

// The order of the tests is the priority: no texture, one-bit alpha, perspective, then depth and
// blending. As a side effect it sets geSpan.pretouch, which is non-zero only for the routines that
// are given the context's value.
geSpanRoutine ChooseRoutine(const geSoftwareTexture* texture, bool affine, bool wrap, bool z, bool alpha,
                            int32_t contextPretouch) {
  geSpan.pretouch = 0;
  if (!texture) return geSpanFlat;
  if (texture->oneBitAlpha) {
    geSpan.pretouch = contextPretouch;
    return affine ? geSpanMasked : geSpanPerspective;
  }
  if (!affine) {
    if (wrap) return z ? geSpanWrappedShadedZ : geSpanWrappedShaded;
    geSpan.pretouch = contextPretouch;
    return geSpanPerspective;
  }
  if (!z) {
    if (alpha) return texture->alphaChannel ? geSpanTextureAlpha : geSpanBlended;
    return geSpanShaded;
  }
  geSpan.pretouch = contextPretouch;
  if (alpha) return texture->alphaChannel ? geSpanTextureAlphaZ : geSpanBlendedZ;
  return geSpanShadedZ;
}

}  // namespace

// Takes one polygon through the stages in a fixed order: reject, clip in clip space, project,
// scale the texture coordinates, choose the span routine, walk the edges, count. Later stages rely
// on earlier ones rewriting the working vertices in place, above all on w having become 1/w.
int32_t geSoftwareDrawCorners(geSoftwareContext* context, geSoftwareTexture* texture, int32_t shading,
                              int32_t needsClipping, uint32_t alphaWord, const geRasterCorner* corners, int32_t n,
                              int32_t screenSpace) {
  if (!context || !corners) return kGeNullPtrParam;
  if (n < 3 || n > 4) return kGeNoError;
  geSpan.spanCycles = geSpan.trapezoidCycles = geSpan.rowsScanned = geSpan.rowsScannedByTrapezoids = 0;
  geSpan.spanBufferRows = geSpan.spanBufferCycles = 0;
  geRenderStats& stats = context->statistics;
  auto addCounters = [&] {
    stats.word[15].i += geSpan.rowsScanned;
    stats.word[16].i += geSpan.spanBufferRows;
    stats.word[18].i += geSpan.rowsScannedByTrapezoids;
  };
  if (texture) geSpan.texture = geGetPixelFormatShading(texture->format);
  uint32_t orCode = 0, andCode = 0xffffffffu;
  for (int32_t i = 0; i < n; ++i) {
    // Keeps corner 0 and reverses the others (0, 3, 2, 1 for four corners), which gives the walker
    // its winding.
    const geRasterCorner& c = corners[i == 0 ? 0 : n - i];
    geRasterVertex& v = g_vertices[i];
    v.x = c.x;
    v.y = c.y;
    v.z = c.z;
    v.w = c.w;
    v.colour = c.colour;
    v.u = c.u;
    v.v = c.v;
    v.fog = 0;
    orCode |= c.clipFlags;
    andCode &= c.clipFlags;
  }
  // A bit set in every corner's flags means that the whole polygon lies beyond one plane. If no
  // corner has a bit set, clipping is skipped.
  if (needsClipping && andCode) {
    addCounters();
    return kGeNoError;
  }
  uint16_t* list = g_indices;
  for (int32_t i = 0; i < n; ++i) g_indices[i] = static_cast<uint16_t>(i);
  int32_t count = n;
  if (needsClipping && orCode) {
    int32_t result = geClipPolygon(&orCode, andCode, shading, &count, g_vertices, &list);
    if (result != kGeNoError) return result;
    // Bits still set mean that the clipper stopped early or met a flag for which it has no plane;
    // the polygon is dropped.
    if (orCode) count = 0;
    if (count >= kGeRasterSlots) utDebugPrintf("numVertices = %d\n", count);
  }
  if (count <= 0) {
    addCounters();
    return kGeNoError;
  }
  const geRenderingContext& rc = context->context;
  const bool fogOn = rc.word[7].i == 1;
  const float fogStart = rc.word[11].f, fogEnd = rc.word[12].f;
  float largest = 0;
  for (int32_t i = 0; i < count; ++i) {
    geRasterVertex& v = g_vertices[list[i]];
    float r, clipW;
    if (screenSpace) {
      // Screen-space corners already carry 1/w in w. The clip-space w is recovered only for the
      // fog.
      r = v.w;
      clipW = r != 0.0f ? 1.0f / r : 0.0f;
    } else {
      r = 1.0f / v.w;
      clipW = v.w;
      v.z *= r;
      // The half-pixel offset puts pixel centres on whole numbers, so rounding columns and rows up
      // selects the pixels whose centres are covered.
      v.x = v.x * r * context->viewWidth + (context->viewLeft - 0.5f);
      v.y = v.y * r * context->viewHeight + (context->viewTop - 0.5f);
    }
    largest = std::max(largest, r);
    if (fogOn) {
      // Equal start and end make a step at the start instead of a division by zero.
      float f = fogEnd != fogStart ? (clipW - fogStart) * context->fogScale : (clipW >= fogStart ? 1.0f : 0.0f);
      // Clamps fog to its range and jumps to full from 255/256 upward. A factor of 0.5 gives about
      // 16319.5.
      v.fog = f <= 0 ? 0.0f : (f >= 0.99609375f ? kFullFog : f * kFullFog);
    }
    v.w = r;
  }
  // When even the nearest corner's 1/w is below the context's limit, the polygon is far enough
  // away to go without perspective correction.
  const bool affine = rc.word[0].i != 0 || largest < context->inversePerspectiveDistance;
  const bool wrap = rc.word[31].i != 0;
  if (texture) {
    const float W = static_cast<float>(texture->width), H = static_cast<float>(texture->height);
    if (affine) {
      for (int32_t i = 0; i < count; ++i) {
        geRasterVertex& v = g_vertices[list[i]];
        v.u = v.u * W * 65536.0f;
        // The extra factor W makes v count whole rows in texels: halfway down a 64 × 64 texture is
        // 32 × 64 = 2048, in 16.16 fixed point.
        v.v = v.v * H * 65536.0f * W;
      }
    } else {
      if (wrap) {
        float umin = 256.0f, vmin = 256.0f;
        for (int32_t i = 0; i < count; ++i) {
          umin = std::min(umin, g_vertices[list[i]].u);
          vmin = std::min(vmin, g_vertices[list[i]].v);
        }
        // Moving all corners by the same whole number of repeats leaves the picture unchanged and
        // brings the coordinates close to 0: u from 3.25 to 4.5 becomes 0.25 to 1.5.
        const float fu = std::floor(umin), fv = std::floor(vmin);
        for (int32_t i = 0; i < count; ++i) {
          geRasterVertex& v = g_vertices[list[i]];
          v.u = std::max(v.u - fu, 0.0f);
          v.v = std::max(v.v - fv, 0.0f);
        }
      }
      for (int32_t i = 0; i < count; ++i) {
        geRasterVertex& v = g_vertices[list[i]];
        v.u = v.u * W * 65536.0f;
        v.v = v.v * H * 65536.0f * (wrap ? 1.0f : W);
      }
    }
    // One unit of v is W times larger wherever v carries the width factor.
    const float vNudge = (!affine && wrap) ? 1.0f : W;
    for (int32_t i = 0; i < count; ++i) {
      geRasterVertex& a = g_vertices[list[i]];
      geRasterVertex& b = g_vertices[list[(i + 1) % count]];
      // Pulls the larger end of each edge back by 1/65536 of a texel, so that a coordinate exactly
      // on the texture's far border falls in the last texel and not the one after it. A corner
      // larger than both its neighbours is moved twice.
      if (a.u > b.u) a.u -= 1.0f;
      else if (b.u > a.u) b.u -= 1.0f;
      if (a.v > b.v) a.v -= vNudge;
      else if (b.v > a.v) b.v -= vNudge;
    }
    // Has to follow the nudge, which works in texels. From here on u and v are divided by depth
    // and linear on screen.
    if (!affine)
      for (int32_t i = 0; i < count; ++i) {
        geRasterVertex& v = g_vertices[list[i]];
        v.u *= v.w;
        v.v *= v.w;
      }
  }
  geSpan.affine = affine ? 1 : 0;
  geSpan.depthTest = context->depthMode == 3;
  geSpan.depthWrite = context->depthMode == 1;
  // Blending is needed only if the texels carry alpha or the polygon's own alpha is below 255.
  geSpan.alphaOn = context->alpha && texture && (texture->alphaChannel || alphaWord != 0xff000000u);
  geSpan.oneBitAlpha = texture ? texture->oneBitAlpha : 0;
  geSpan.alphaChannel = texture ? texture->alphaChannel : 0;
  geSpan.runLength = rc.word[1].i & 0xff;
  // Textures that were never prepared have no texels: such polygons are filled flat.
  geSoftwareTexture* drawn = texture && texture->texels ? texture : nullptr;
  context->spanRoutine =
      ChooseRoutine(drawn, affine, wrap, geSpan.depthTest != 0, geSpan.alphaOn != 0, context->pretouch);
  if (!drawn) {
    context->flatColour = PackFlat(g_vertices[list[0]].colour, context->displayFormat);
    // Flat polygons neither test nor write depth. This also overrides the flags set above, which
    // the trapezoid filler reads.
    geSpan.depthTest = geSpan.depthWrite = 0;
  }
  geRasterVertex* pointers[kGeRasterWalkSlots];
  for (int32_t i = 0; i < count; ++i) {
    g_vertices[list[i]].colour |= alphaWord;
    pointers[i] = &g_vertices[list[i]];
  }
  if (rc.word[27].i && context->tagCountdown > 0) {
    // Successive polygons take descending numbers until the countdown reaches 0; only the low 8
    // bits are kept.
    geSpan.tag = static_cast<uint8_t>(context->tagCountdown);
    --context->tagCountdown;
  }
  context->polygonRoutine = geSoftwareWalkPolygonEdges;
  int32_t result = context->polygonRoutine(context, drawn, count, pointers);
  if (result != kGeNoError) return result;
  if (stats.word[13].i) {
    double area = 0;
    // Sums a fan of triangles around the first vertex, each rounded to the nearest whole pixel.
    // Corners (0, 0), (4, 0) and (0, 3) give a cross product of 12, so an area of 6.
    for (int32_t i = 1; i + 1 < count; ++i) {
      const geRasterVertex &a = *pointers[0], &b = *pointers[i], &c = *pointers[i + 1];
      const double cross = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                           (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
      area += static_cast<double>(Trunc(std::fabs(cross / 2) + 0.5));
    }
    stats.word[14].i += Trunc(area);
  }
  // A convex polygon of count corners makes count - 2 triangles, so a quad clipped to five corners
  // counts as 3.
  stats.word[12].i += count - 2;
  stats.word[11].i += 1;
  addCounters();
  return kGeNoError;
}

int32_t geSoftwareDrawPolygon(geSoftwareContext* context, geSoftwareTexture* texture, int32_t shading,
                              int32_t needsClipping, uint32_t alphaWord, const gePolygon* polygon) {
  if (!context || !polygon) return kGeNullPtrParam;
  const geMesh* mesh = polygon->mesh;
  if (!mesh) return kGeNullPtrParam;
  const int32_t n = polygon->cornerCount;
  if (n < 3 || n > kGeMaxPolygonCorners) return kGeNoError;
  geRasterCorner corners[kGeMaxPolygonCorners];
  for (int32_t i = 0; i < n; ++i) {
    const int32_t index = polygon->indices[i];
    // Checked before the vertex is read, so a bad index ends the call before anything is drawn.
    if (index < 0 || index >= mesh->vertexCount) return kGeIndexOutOfRange;
    const geVertex& v = mesh->vertices[index];
    // A corner's own texture coordinates take precedence over those of the shared vertex, so
    // neighbouring polygons can map the same vertex differently.
    const geUV* uv = polygon->cornerUVs ? polygon->cornerUVs[i] : nullptr;
    corners[i] = {v.sx, v.sy, v.sz, v.sw, uv ? uv->u : v.u, uv ? uv->v : v.v, v.colour, v.clipFlags};
  }
  return geSoftwareDrawCorners(context, texture, shading, needsClipping, alphaWord, corners, n, 0);
}

// Draws by equal steps along the longer axis, without depth or blending. Both ends are clip-space
// x, y, z, w, and w must not be 0.
int32_t geSoftwareDrawLine(geSoftwareContext* context, const float* first, const float* second, uint16_t pixel) {
  if (!context || !first || !second) return kGeNullPtrParam;
  auto project = [&](const float* p, float* x, float* y) {
    const float r = 1.0f / p[3];
    *x = p[0] * r * context->viewWidth + (context->viewLeft - 0.5f);
    *y = p[1] * r * context->viewHeight + (context->viewTop - 0.5f);
  };
  float x0, y0, x1, y1;
  project(first, &x0, &y0);
  project(second, &x1, &y1);
  const float dx = x1 - x0, dy = y1 - y0;
  // One point per pixel of the longer axis: dx = 10 and dy = 4 give 10 points, with y moving 0.4
  // each time. The second end is not plotted, and a line of no length draws nothing.
  const float steps = std::max(std::ceil(std::fabs(dx)), std::ceil(std::fabs(dy)));
  if (!(steps > 0) || !context->pixels) return kGeNoError;
  const int32_t n = Trunc(steps);
  const float sx = dx / steps, sy = dy / steps;
  float x = x0, y = y0;
  const geDisplayRect& vp = context->viewport;
  for (int32_t i = 0; i < n; ++i, x += sx, y += sy) {
    const int32_t px = Trunc(x), py = Trunc(y);
    // Callers clip lines to the view; a point that rounding put outside is not written.
    if (px < vp.left || px >= vp.right || py < vp.top || py >= vp.bottom) continue;
    std::memcpy(context->pixels + static_cast<intptr_t>(py) * context->pitch + 2 * px, &pixel, 2);
  }
  return kGeNoError;
}

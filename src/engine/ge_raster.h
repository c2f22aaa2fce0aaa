#pragma once
// The software rasteriser: polygon set-up, edge walking, trapezoid scanning and the span routines
// that write 16-bit pixels and 32-bit depth words. One rasteriser per process: the working
// vertices, the index list and the span state are process-wide and each polygon overwrites them.
//
// Shading works on four signed 16-bit lanes per pixel (blue, green, red, alpha), emulated in
// plain C++ so that every platform computes the same pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct geSpanNode;
struct geSpanBuffer;
struct gePolygon;
struct geSoftwareMaterial;

// Four 16-bit lanes: 0 blue, 1 green, 2 red, 3 alpha.
struct geLanes {
  int16_t l[4];
};

inline geLanes geLanesSplat(int32_t v) {
  auto x = static_cast<int16_t>(static_cast<uint16_t>(v));
  return {{x, x, x, x}};
}
inline geLanes geLanesMulHi(geLanes a, geLanes b) {
  geLanes r;
  for (int i = 0; i < 4; ++i) r.l[i] = static_cast<int16_t>((int32_t{a.l[i]} * int32_t{b.l[i]}) >> 16);
  return r;
}
inline geLanes geLanesMulLo(geLanes a, geLanes b) {
  geLanes r;
  for (int i = 0; i < 4; ++i)
    r.l[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(int32_t{a.l[i]} * int32_t{b.l[i]})));
  return r;
}
inline geLanes geLanesShr(geLanes a, int n) {
  geLanes r;
  for (int i = 0; i < 4; ++i)
    r.l[i] = n > 15 ? 0 : static_cast<int16_t>(static_cast<uint16_t>(a.l[i]) >> n);
  return r;
}
inline geLanes geLanesShl(geLanes a, int n) {
  geLanes r;
  for (int i = 0; i < 4; ++i)
    r.l[i] = n > 15 ? 0 : static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(a.l[i]) << n));
  return r;
}
inline int16_t geSaturate16(int32_t v) {
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}
inline geLanes geLanesAddSat(geLanes a, geLanes b) {
  geLanes r;
  for (int i = 0; i < 4; ++i) r.l[i] = geSaturate16(int32_t{a.l[i]} + int32_t{b.l[i]});
  return r;
}
inline geLanes geLanesAdd(geLanes a, geLanes b) {
  geLanes r;
  for (int i = 0; i < 4; ++i) r.l[i] = static_cast<int16_t>(static_cast<uint16_t>(a.l[i] + b.l[i]));
  return r;
}
inline geLanes geLanesAnd(geLanes a, geLanes b) {
  geLanes r;
  for (int i = 0; i < 4; ++i) r.l[i] = static_cast<int16_t>(a.l[i] & b.l[i]);
  return r;
}

// Rounds to nearest, even on ties (the processor's default rounding), and keeps the low 32 bits;
// values beyond +-9.2e18 and non-finite ones give 0.
inline int32_t geRoundLow32(double v) {
  if (!(v <= 9.2e18 && v >= -9.2e18)) return 0;
#if defined(__SSE2__)
  // cvtsd2si rounds in the current mode, as nearbyint does.
  return static_cast<int32_t>(static_cast<uint32_t>(_mm_cvtsd_si64(_mm_set_sd(v))));
#else
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(std::nearbyint(v))));
#endif
}

// The shading constants of one 16-bit pixel format, lane by lane.
struct gePixelFormatShading {
  geLanes masks;
  geLanes inputMultipliers;
  int32_t inputShift;
  int32_t outputShift;
  geLanes outputMultipliers;
};

// The entry of an engine format code 0-8; codes without 16-bit shading give zero constants.
const gePixelFormatShading& geGetPixelFormatShading(int32_t format);

// Rebuilds the wrapped routines' reciprocal table and the leading-zero table.
void geBuildSpanTables();
// Entry k of the 4097-entry table: trunc(2^28 / k), entry 0 equal to entry 1.
uint32_t geSpanReciprocal(int32_t k);
// Leading zero bits of a 7-bit value.
int32_t geSpanLeadingZeros(int32_t c);

// The rasteriser's view of a texture.
struct geSoftwareTexture {
  const uint16_t* texels = nullptr;
  int32_t pitch = 0;
  uint32_t uMask = 0;
  uint32_t vMask = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t log2Width = 0;
  int32_t log2Height = 0;
  int32_t oneBitAlpha = 0;    // 1-5-5-5 texels; bit 15 marks an opaque texel
  int32_t alphaChannel = 0;   // texels carry alpha (4-4-4-4)
  int32_t loaded = 0;
  int32_t format = 0;
  geSpanNode* spans = nullptr;  // nodes buffered with this texture
  // Kept by the back end's parts.
  struct geTexture* texture = nullptr;
  struct geSoftwareContext* context = nullptr;  // the context whose chain holds it
  geSoftwareTexture* next = nullptr;
  int32_t useCount = 0;
  int32_t preparedCount = 0;
  geSoftwareMaterial* wrapper = nullptr;
  int32_t wrapperCount = 0;
};

// Fills masks and log2 sizes from width and height; 19 (width) or 20 (height) unless they are
// powers of two from 1 to 256.
int32_t geSetSoftwareTextureSize(geSoftwareTexture* texture, int32_t width, int32_t height);

using geSpanRoutine = void (*)();

struct geSpanState {
  uint8_t* row = nullptr;       // frame-buffer row
  uint8_t* depthRow = nullptr;  // the viewport's depth row
  int32_t depthLeft = 0;        // the screen column of the depth row's first word
  int32_t x = 0;
  int32_t count = 0;
  // Texture.
  const uint16_t* texels = nullptr;
  uint32_t uMask = 0, vMask = 0;
  int32_t width = 0, height = 0, log2Width = 0, log2Height = 0;
  // Affine coordinates, 16.16.
  int32_t u = 0, v = 0, du = 0, dv = 0;
  // Perspective coordinates.
  double uw = 0, vw = 0, duw = 0, dvw = 0;
  float rw = 0, drw = 0;
  int32_t runLength = 8;
  // Wrapped coordinates.
  int32_t wu = 0, wv = 0, wr = 0, wdu = 0, wdv = 0, wdr = 0;
  int32_t reciprocalShift = 0, uShift = 0, vShift = 0;
  uint64_t wrapMask = 0;
  // Colour in 1/128 of a level.
  int32_t fog = 0, dfog = 0, red = 0, dred = 0, green = 0, dgreen = 0, blue = 0, dblue = 0, alpha = 0, dalpha = 0;
  uint32_t depth = 0;
  int32_t ddepth = 0;
  uint8_t tag = 0;
  int32_t affine = 1, depthTest = 0, depthWrite = 0, alphaOn = 0, oneBitAlpha = 0, alphaChannel = 0, pretouch = 0;
  uint16_t flat = 0;
  gePixelFormatShading texture{};
  gePixelFormatShading display{};
  geLanes fogColour{};
  // Prepared lanes.
  geLanes fogComplement{}, fogTerm{}, fogComplementStep{}, fogTermStep{};
  geLanes colour{}, colourStep{};
  geLanes alphaLanes{}, alphaComplement{};
  // Per-call counters.
  int32_t spanCycles = 0, trapezoidCycles = 0, rowsScanned = 0, rowsScannedByTrapezoids = 0, spanBufferRows = 0,
          spanBufferCycles = 0;
};

extern geSpanState geSpan;

// Loads the texture part of the span state (none clears the texel pointer).
void geLoadSpanTexture(const geSoftwareTexture* texture);

// Sets the fog-colour lanes from a pixel packed in the display format.
void geSetSpanFogColour(uint32_t packed, int32_t displayFormat);

// The span family.
void geSpanFlat();
void geSpanShaded();
void geSpanShadedZ();
void geSpanBlended();
void geSpanBlendedZ();
void geSpanTextureAlpha();
void geSpanTextureAlphaZ();
void geSpanMasked();
void geSpanPerspective();
void geSpanWrappedShaded();
void geSpanWrappedShadedZ();
void geSpanWriteDepth();
void geSpanPrepareFog();
void geSpanPrepareColour();
void geSpanPrepareAlpha();
// The run lengths a perspective span of `count` pixels is cut into (at most `room`); the number of
// runs.
int32_t geSpanPerspectiveRuns(int32_t count, int32_t runLength, int32_t* runs, int32_t room);

// Whether the depth test fails for every pixel of a span of n whose depth words start at `depth`,
// the span's words going from d by dd: such a span draws nothing with any routine that tests.
bool geSpanHidden(const uint8_t* depth, uint32_t d, uint32_t dd, int32_t n);

// One pixel through the shaded copy: texel in the texture's format to a display pixel.
uint16_t geShadeTexel(uint16_t texel);

// Working vertex.
struct geRasterVertex {
  float x, y, z, w;
  uint32_t colour;
  float fog;
  float u, v;
};

constexpr int32_t kGeRasterSlots = 60;
constexpr int32_t kGeRasterWalkSlots = 10;  // four corners and one per clipping plane

struct geTrapezoidEdge {
  float x, dx, u, du, v, dv, w, dw, fog, dfog, r, dr, g, dg, b, db, a, da;
};

// The polygon edge one side of a trapezoid runs along, held from its upper end. A side's column on
// each row is worked out from the edge alone, never from where the trapezoid began, so that the
// two polygons sharing an edge find the same column on every row: the pixels along it go to
// exactly one of them (the one on their right, as columns round up).
// Columns are held in 1/256 of a pixel (exact scalings of the ends' values).
struct geTrapezoidLine {
  double x, y;       // the upper end (x in 1/256 of a pixel)
  double slope;      // 1/256 columns per row
  double low, high;  // the columns between the two ends, in 1/256 of a pixel
};

// The line through the two ends, given in either order.
geTrapezoidLine geMakeTrapezoidLine(float x0, float y0, float x1, float y1);

// The line's column on a row, in 24.8 fixed point (truncated), kept between its two ends. A value
// beyond 32 bits (a polygon no clipping kept in bounds) wraps; a non-finite one gives 0.
inline int32_t geTrapezoidLineAt(const geTrapezoidLine& line, int32_t row) {
  const double v = std::min(std::max(line.x + (static_cast<double>(row) - line.y) * line.slope, line.low), line.high);
  if (!(v > -9.2e18 && v < 9.2e18)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v)));
}

struct geTrapezoid {
  float top, bottom;
  geTrapezoidEdge left, right;
  geTrapezoidLine leftLine, rightLine;  // the edges the sides run along
  uint8_t* frame;
  int32_t pitch;
  uint8_t* depth;  // the viewport's first depth word, or none
  int32_t depthPitch;
  int32_t depthLeft, depthTop;  // the screen column and row of that word
  // The viewport: rows and columns outside it are never written.
  int32_t clipLeft, clipTop, clipRight, clipBottom;
  float depthAdd, depthMultiply;
  uint32_t frameTag;
  int32_t affine;
  geSpanRoutine routine;
  geSoftwareTexture* texture;
};

struct geSoftwareContext;

// The first and last-plus-one rows a band from top y to bottom y covers (24.8 rounding up).
void geTrapezoidRows(float top, float bottom, int32_t* first, int32_t* end);

void geSoftwareFillTrapezoid(const geTrapezoid* trapezoid);
void geSoftwareFillWrappedTrapezoid(const geTrapezoid* trapezoid);
int32_t geSoftwareWalkPolygonEdges(geSoftwareContext* context, geSoftwareTexture* texture, int32_t n,
                                   geRasterVertex** vertices);

// The polygon-routine slot's type.
using gePolygonRoutine = int32_t (*)(geSoftwareContext*, geSoftwareTexture*, int32_t, geRasterVertex**);

// What the set-up reads of one polygon: the corners' screen values and texture coordinates.
struct geRasterCorner {
  float x, y, z, w;  // clip space, or screen x, y, z and 1/w when screenSpace is set
  float u, v;
  uint32_t colour;
  uint32_t clipFlags;
};

// The set-up of one polygon of 3 or 4 corners (mesh polygons and list triangles alike).
int32_t geSoftwareDrawCorners(geSoftwareContext* context, geSoftwareTexture* texture, int32_t shading,
                              int32_t needsClipping, uint32_t alphaWord, const geRasterCorner* corners, int32_t n,
                              int32_t screenSpace);
// The set-up of a mesh polygon: corners from the owning mesh's vertices and the corner table.
int32_t geSoftwareDrawPolygon(geSoftwareContext* context, geSoftwareTexture* texture, int32_t shading,
                              int32_t needsClipping, uint32_t alphaWord, const gePolygon* polygon);
int32_t geSoftwareDrawLine(geSoftwareContext* context, const float* first, const float* second, uint16_t pixel);

// Clips the listed working vertices against the planes whose bits are set in *orCode; new
// vertices take slots from *count upward. At most kGeRasterWalkSlots vertices come out.
int32_t geClipPolygon(uint32_t* orCode, uint32_t andCode, int32_t colourMode, int32_t* count,
                      geRasterVertex* vertices, uint16_t** list);

// The process-wide working vertices and index list (tests read them).
geRasterVertex* geRasterVertices();

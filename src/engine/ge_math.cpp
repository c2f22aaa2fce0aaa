/*
 * Supplies the engine's vector, matrix and quaternion arithmetic, its colour packing and its
 * lookup tables. geBuildMathTables fills g_tables and geCreateScratchMatrixPool fills g_scratch;
 * both must run before the sine, cosine, arc cosine and square root lookups or geGetScratchMatrix
 * are of use. Matrix products and point transforms pass through Transform4, which multiplies a row
 * vector by a matrix. The public functions that take pointers refuse null ones with
 * kGeNullPtrParam before they write anything.
 */
#include "engine/ge_math.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ut_alloc.h"
#include "platform/crt.h"

namespace {

// Indices 0 to 360 inclusive, which is why DegreeIndex reduces modulo 361 and not 360.
constexpr int kDegreeEntries = 361;
constexpr int kAcosEntries = 201;  // j = -100..100
constexpr int kSqrtEntries = 256;
constexpr int kReciprocalEntries = 1024;

struct MathTables {
  bool built = false;
  float sine[kDegreeEntries];
  float cosine[kDegreeEntries];
  float acos[kAcosEntries];
  uint8_t sqrtMantissa[kSqrtEntries];
  float reciprocal[kReciprocalEntries];
};
MathTables g_tables;

struct ScratchPool {
  int32_t count = 0;
  geMatrix* matrices = nullptr;
};
ScratchPool g_scratch;

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}

float BitsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

// The table index of a whole-degree angle: truncated toward zero, modulo 361.
int DegreeIndex(float degrees) {
  // The bounds keep the cast to int defined, and NaN fails the comparisons. For example 370.9 is
  // cut to 370 and gives 9, while -1.5 is cut to -1 and gives 360.
  if (degrees > -1e9f && degrees < 1e9f) {
    int k = static_cast<int>(degrees) % 361;
    return k < 0 ? k + 361 : k;
  }
  // Angles beyond an int, infinities and NaN.
  double r = std::fmod(std::trunc(static_cast<double>(degrees)), 361.0);
  if (std::isnan(r)) return 0;
  if (r < 0) r += 361.0;
  return static_cast<int>(r);
}

// trunc(c × 256) clamped to 0..255.
uint32_t Component(float c) {
  float v = c * 256.0f;
  // Written as a negated test so that NaN also gives 0. A component of 0.5 gives 128, and 1.0
  // gives 256, which the next test holds to 255.
  if (!(v >= 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint32_t>(v);
}

// The sums are written one at a time while m is still being read, so out must not overlap m; the
// callers pass a local.
void Transform4(const float* m, float x, float y, float z, float w, float* out) {
  out[0] = x * m[0] + y * m[4] + z * m[8] + w * m[12];
  out[1] = x * m[1] + y * m[5] + z * m[9] + w * m[13];
  out[2] = x * m[2] + y * m[6] + z * m[10] + w * m[14];
  out[3] = x * m[3] + y * m[7] + z * m[11] + w * m[15];
}

}  // namespace

int32_t geBuildMathTables() {
  // Both constants are single-precision values, so the cosine of 90 degrees is about 1.3e-6.
  const float pi = 3.14159f;
  const float per_degree = 1.0f / 360.0f;
  for (int k = 0; k < kDegreeEntries; ++k) {
    // Doubling k and dividing by 360 is k × pi / 180: entry 90 is computed at 180 × 3.14159 / 360
    // = 1.570795.
    float angle = static_cast<float>(2 * k) * pi * per_degree;
    g_tables.sine[k] = static_cast<float>(std::sin(static_cast<double>(angle)));
    g_tables.cosine[k] = static_cast<float>(std::cos(static_cast<double>(angle)));
  }
  for (int j = -100; j <= 100; ++j) g_tables.acos[j + 100] = static_cast<float>(std::acos(j * 0.01));
  // The roots of numbers in 1..2 and in 2..4 both lie in 1..2, so their exponent is known and only
  // seven mantissa bits are stored. The first half serves even exponents and the second odd ones,
  // where one factor of 2 is moved into the mantissa.
  for (int i = 0; i < 128; ++i) {
    float m = 1.0f + static_cast<float>(i) / 128.0f;
    g_tables.sqrtMantissa[i] = static_cast<uint8_t>((FloatBits(std::sqrt(m)) >> 16) & 0x7f);
    g_tables.sqrtMantissa[128 + i] = static_cast<uint8_t>((FloatBits(std::sqrt(2.0f * m)) >> 16) & 0x7f);
  }
  g_tables.reciprocal[0] = std::numeric_limits<float>::infinity();
  for (int i = 1; i < kReciprocalEntries; ++i) g_tables.reciprocal[i] = 1.0f / static_cast<float>(i);
  g_tables.built = true;
  return kGeNoError;
}

int32_t geFreeMathTables() {
  g_tables.built = false;
  return kGeNoError;
}

float geSinDeg(float degrees) { return g_tables.sine[DegreeIndex(degrees)]; }

float geCosDeg(float degrees) { return g_tables.cosine[DegreeIndex(degrees)]; }

float geAcos(float x) {
  // The negated test refuses NaN too and keeps index + 100 within 1 to 200. For x = 0.5 the sum is
  // 50.5, cut to 50, and entry 150 holds the arc cosine of 0.5.
  if (!(x >= -1.0f && x <= 1.0f)) return kGeAcosOutOfRange;
  int index = static_cast<int>(100.0f * x + 0.5f);  // truncated toward zero, from the middle entry
  return g_tables.acos[index + 100];
}

// Halves the exponent and looks up the mantissa's root. For x = 9, which is 1.125 × 2^3, e is 3
// and the mantissa bits are 16, so index 144 gives the bits of 1.5; the exponent becomes 1 and the
// result is 1.5 × 2 = 3.
float geFastSqrt(float x) {
  if (!(x > 0.0f)) return 0.0f;
  uint32_t bits = FloatBits(x);
  int32_t e = static_cast<int32_t>((bits >> 23) & 0xff) - 127;
  uint32_t index = ((bits >> 16) & 0x7f) + ((e & 1) ? 128u : 0u);
  int32_t exponent = (e >> 1) + 127;  // arithmetic shift: rounds toward minus infinity
  return BitsFloat((static_cast<uint32_t>(exponent) << 23) | (static_cast<uint32_t>(g_tables.sqrtMantissa[index]) << 16));
}

const float* geReciprocalTable() { return g_tables.built ? g_tables.reciprocal : nullptr; }

int32_t geCreateMatrix(geMatrix** out) {
  if (!out) return kGeNullPtrParam;
  void* block = nullptr;
  int32_t result = utAlloc(sizeof(geMatrix), &block);
  *out = static_cast<geMatrix*>(block);
  if (result != kGeNoError) return result;
  return geSetIdentity(*out);
}

int32_t geDestroyMatrix(geMatrix* m) {
  if (!m) return kGeNullPtrParam;
  return utFree(m);
}

int32_t geDuplicateMatrix(const geMatrix* src, geMatrix** out) {
  if (!src || !out) return kGeNullPtrParam;
  int32_t result = geCreateMatrix(out);
  if (result != kGeNoError) return result;
  return geCopyMatrix(src, *out);
}

int32_t geSetIdentity(geMatrix* m) {
  if (!m) return kGeNullPtrParam;
  std::memcpy(m->m, kIdentity, sizeof(kIdentity));
  return kGeNoError;
}

int32_t geCopyMatrix(const geMatrix* src, geMatrix* dst) {
  if (!src || !dst) return kGeNullPtrParam;
  std::memmove(dst->m, src->m, sizeof(dst->m));
  return kGeNoError;
}

int32_t geGetMatrix(const geMatrix* src, geMatrix* dst) { return geCopyMatrix(src, dst); }

// Takes the destination first, the reverse of geCopyMatrix and geGetMatrix.
int32_t geSetMatrix(geMatrix* dst, const geMatrix* src) { return geCopyMatrix(src, dst); }

int32_t geTransposeMatrix(const geMatrix* src, geMatrix* dst) {
  if (!src || !dst) return kGeNullPtrParam;
  geMatrix t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t.m[c * 4 + r] = src->m[r * 4 + c];
  *dst = t;
  return kGeNoError;
}

int32_t geMultiplyMatrices(const geMatrix* a, const geMatrix* b, geMatrix* out) {
  if (!a || !b || !out) return kGeNullPtrParam;
  // Each row of the product is a row of a sent through b. The local keeps a and b whole until the
  // last row is done, which is what lets out be either of them.
  geMatrix t;
  for (int r = 0; r < 4; ++r) {
    const float* row = a->m + r * 4;
    Transform4(b->m, row[0], row[1], row[2], row[3], t.m + r * 4);
  }
  *out = t;
  return kGeNoError;
}

int32_t geTranslateMatrix(geMatrix* m, const geVector* v, int32_t mode) {
  if (!m || !v) return kGeNullPtrParam;
  float* e = m->m;
  switch (mode) {
    case 0:
      e[12] = v->x;
      e[13] = v->y;
      e[14] = v->z;
      break;
    case 1:
      // Each element gains the dot product of v with one rotation row. The sums read only elements
      // 0 to 10, so changing 12 and 13 first does not disturb them.
      e[12] += e[0] * v->x + e[1] * v->y + e[2] * v->z;
      e[13] += e[4] * v->x + e[5] * v->y + e[6] * v->z;
      e[14] += e[8] * v->x + e[9] * v->y + e[10] * v->z;
      break;
    case 2:
      e[12] += v->x;
      e[13] += v->y;
      e[14] += v->z;
      break;
    default:
      break;
  }
  return kGeNoError;
}

int32_t geGetMatrixTranslation(const geMatrix* m, geVector* out) {
  if (!m || !out) return kGeNullPtrParam;
  *out = {m->m[12], m->m[13], m->m[14]};
  return kGeNoError;
}

// Scales the rows in place, which amounts to a scaling applied before the matrix; row 3, the
// translation, and the fourth column stay as they are.
int32_t geScaleMatrixRows(geMatrix* m, const geVector* s) {
  if (!m || !s) return kGeNullPtrParam;
  const float factor[3] = {s->x, s->y, s->z};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m->m[r * 4 + c] *= factor[r];
  return kGeNoError;
}

int32_t geGetMatrixUniformScale(const geMatrix* m, float* scale) {
  if (!m || !scale) return kGeNullPtrParam;
  const float* e = m->m;
  auto dot = [e](int a, int b) {
    return static_cast<float>(e[a * 4] * e[b * 4] + e[a * 4 + 1] * e[b * 4 + 1] + e[a * 4 + 2] * e[b * 4 + 2]);
  };
  float l0 = dot(0, 0), l1 = dot(1, 1), l2 = dot(2, 2);
  if (std::fabs(l0 - l1) > 0.001f || std::fabs(l0 - l2) > 0.001f || std::fabs(l1 - l2) > 0.001f)
    return kGeNotUniformScale;
  if (std::fabs(dot(0, 1)) > 0.001f || std::fabs(dot(0, 2)) > 0.001f || std::fabs(dot(1, 2)) > 0.001f)
    return kGeNotUniformScale;
  *scale = std::sqrt(l0);
  return kGeNoError;
}

int32_t geInvertAffineMatrix(const geMatrix* m, geMatrix* out) {
  if (!m || !out) return kGeNullPtrParam;
  const float* e = m->m;
  // Cofactor (r, c) of the 3x3 part.
  float cof[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // Taking the next two rows and columns cyclically puts the cofactor's sign into the order of
      // the factors, so no separate sign is needed.
      int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
      cof[r][c] = e[r1 * 4 + c1] * e[r2 * 4 + c2] - e[r1 * 4 + c2] * e[r2 * 4 + c1];
    }
  float det = e[0] * cof[0][0] + e[1] * cof[0][1] + e[2] * cof[0][2];
  if (det == 0.0f || !std::isfinite(det)) {
    // A collapsed object (scale 0) has no inverse; the identity keeps NaN out of every product.
    return geSetIdentity(out);
  }
  float* o = out->m;
  for (int r = 0; r < 3; ++r) {
    // The inverse is the transposed cofactor matrix over the determinant, hence cof[c][r].
    for (int c = 0; c < 3; ++c) o[r * 4 + c] = cof[c][r] / det;
    o[r * 4 + 3] = 0.0f;
  }
  const float t[3] = {e[12], e[13], e[14]};
  // The inverse translation is the old one negated and sent through the inverted rows: with a
  // scale of 2 and a translation of 6 along x, it is -(6 × 0.5) = -3.
  for (int k = 0; k < 3; ++k) o[12 + k] = -(t[0] * o[k] + t[1] * o[4 + k] + t[2] * o[8 + k]);
  o[15] = 1.0f;
  return kGeNoError;
}

int32_t geAxisOrderMatrix(int32_t a, int32_t b, int32_t c, geMatrix* m) {
  if (!m) return kGeNullPtrParam;
  const int32_t codes[3] = {a, b, c};
  for (int r = 0; r < 3; ++r) {
    float* row = m->m + r * 4;
    row[0] = row[1] = row[2] = row[3] = 0.0f;
    int32_t code = codes[r];
    // Code 4 gives column 1 and -1, so the row becomes (0, -1, 0, 0).
    if (code >= 0 && code <= 5) row[code % 3] = code < 3 ? 1.0f : -1.0f;
  }
  m->m[15] = 1.0f;
  return kGeNoError;
}

int32_t geRotationMatrixAxisAngle(double angle, const geVector* axis, geMatrix* out) {
  if (!axis || !out) return kGeNullPtrParam;
  geVector n;
  int32_t result = geNormalize(axis, &n);
  if (result != kGeNoError) return result;
  // A = [u w n] in columns, u perpendicular to n from n's smallest component, w = n x u.
  float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  geVector u;
  // Crossing with the axis of n's smallest component keeps u well away from zero length: in a unit
  // vector the squares of the other two components add up to at least 2/3.
  if (ax <= ay && ax <= az)
    u = {0.0f, n.z, -n.y};
  else if (ay <= az)
    u = {n.z, 0.0f, -n.x};
  else
    u = {n.y, -n.x, 0.0f};
  float length = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
  u = {u.x / length, u.y / length, u.z / length};
  geVector w;
  geCrossProduct(&n, &u, &w);
  geMatrix a = {{u.x, w.x, n.x, 0, u.y, w.y, n.y, 0, u.z, w.z, n.z, 0, 0, 0, 0, 1}};
  geMatrix r;
  geSetIdentity(&r);
  float cosine = static_cast<float>(std::cos(angle)), sine = static_cast<float>(std::sin(angle));
  r.m[0] = cosine;
  r.m[1] = -sine;
  r.m[4] = sine;
  r.m[5] = cosine;
  geMatrix at;
  geTransposeMatrix(&a, &at);
  // With row vectors, a turns a point into u, w, n coordinates, r turns it there and the transpose
  // brings it back. A quarter turn about +z sends (1, 0, 0) to about (0, -1, 0).
  geMultiplyMatrices(&a, &r, out);
  return geMultiplyMatrices(out, &at, out);
}

int32_t geCreateScratchMatrixPool(int32_t count) {
  // The old pool goes even when the new count is refused, so matrices handed out before must no
  // longer be used.
  geFreeScratchMatrixPool();
  if (count < 0) return kGeSizeOutOfRange;
  void* block = nullptr;
  int32_t result = utAlloc(static_cast<uint32_t>(count) * sizeof(geMatrix), &block);
  if (result != kGeNoError) return result;
  g_scratch.matrices = static_cast<geMatrix*>(block);
  g_scratch.count = count;
  return kGeNoError;
}

int32_t geFreeScratchMatrixPool() {
  if (g_scratch.matrices) utFree(g_scratch.matrices);
  g_scratch = ScratchPool();
  return kGeNoError;
}

int32_t geGetScratchMatrix(int32_t index, geMatrix** out) {
  if (!out) return kGeNullPtrParam;
  if (index < 0 || index >= g_scratch.count) return kGeIndexOutOfRange;
  *out = &g_scratch.matrices[index];
  return geSetIdentity(*out);
}

int32_t geTransformPoint(const geMatrix* m, const geVector* p, geVector* out) {
  if (!m || !p || !out) return kGeNullPtrParam;
  float r[4];
  Transform4(m->m, p->x, p->y, p->z, 1.0f, r);
  *out = {r[0], r[1], r[2]};
  return kGeNoError;
}

int32_t geTransformPoints4(const geMatrix* m, int32_t n, int32_t in_stride, int32_t out_stride, const void* in,
                           void* out) {
  if (!m || !in || !out) return kGeNullPtrParam;
  auto* from = static_cast<const uint8_t*>(in);
  auto* to = static_cast<uint8_t*>(out);
  // The strides are in bytes and may step over larger vertex records; memcpy copes with any
  // alignment. An out_stride below 16 would let each point overwrite the end of the one before.
  for (int32_t i = 0; i < n; ++i, from += in_stride, to += out_stride) {
    float p[3], r[4];
    std::memcpy(p, from, sizeof(p));
    Transform4(m->m, p[0], p[1], p[2], 1.0f, r);
    std::memcpy(to, r, sizeof(r));
  }
  return kGeNoError;
}

int32_t geTransformVector4(const geMatrix* m, const geVector4* v, geVector4* out) {
  if (!m || !v || !out) return kGeNullPtrParam;
  float r[4];
  Transform4(m->m, v->x, v->y, v->z, v->w, r);
  *out = {r[0], r[1], r[2], r[3]};
  return kGeNoError;
}

int32_t geTransformPointToClip(const geMatrix* m, const geVector* p, geVector4* out) {
  if (!m || !p || !out) return kGeNullPtrParam;
  float r[4];
  Transform4(m->m, p->x, p->y, p->z, 1.0f, r);
  *out = {r[0], r[1], r[2], r[3]};
  return kGeNoError;
}

int32_t geDotProduct(const geVector* a, const geVector* b, float* out) {
  if (!a || !b || !out) return kGeNullPtrParam;
  *out = a->x * b->x + a->y * b->y + a->z * b->z;
  return kGeNoError;
}

int32_t geCrossProduct(const geVector* a, const geVector* b, geVector* out) {
  if (!a || !b || !out) return kGeNullPtrParam;
  *out = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
  return kGeNoError;
}

int32_t geVectorLength(const geVector* v, float* out) {
  if (!v || !out) return kGeNullPtrParam;
  *out = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  return kGeNoError;
}

int32_t geNormalize(const geVector* v, geVector* out) {
  if (!v || !out) return kGeNullPtrParam;
  float min_distance = 0.0f;
  geGetMinDistance(&min_distance);
  float squared = v->x * v->x + v->y * v->y + v->z * v->z;
  // A zero vector is refused even while the minimum distance is 0, where the division would
  // spread NaN into every later result.
  if (squared < min_distance * min_distance || !(squared > 0.0f) || !std::isfinite(squared)) {
    *out = {0.0f, 0.0f, 0.0f};
    return kGeZeroVector;
  }
  float length = std::sqrt(squared);
  *out = {v->x / length, v->y / length, v->z / length};
  return kGeNoError;
}

int32_t geClassifyPointToPlane(const geVector* point, const gePlane* plane, int32_t* side) {
  if (!point || !plane || !side) return kGeNullPtrParam;
  float d = 0.0f;
  geGetMinDistance(&d);
  // s is a distance only if the normal has unit length. With normal (0, 1, 0) and distance 5, a
  // point at y = 7 gives s = 2; values within d of 0 count as on the plane.
  float s = plane->normal.x * point->x + plane->normal.y * point->y + plane->normal.z * point->z - plane->distance;
  *side = s > d ? kGeInFront : s < -d ? kGeBehind : kGeOnPlane;
  return kGeNoError;
}

uint32_t geColorByte(float c) { return platform::truncate_held<uint32_t>(c * 255.0f, 0u, 255u); }

int32_t gePackColor(float r, float g, float b, uint32_t* out) {
  if (!out) return kGeNullPtrParam;
  *out = Component(r) << 16 | Component(g) << 8 | Component(b);
  return kGeNoError;
}

int32_t gePackColorForPixelFormat(float r, float g, float b, int32_t format, uint32_t* out) {
  if (!out) return kGeNullPtrParam;
  uint32_t cr = Component(r), cg = Component(g), cb = Component(b);
  switch (format) {
    case 0:
      return kGeNotInitialized;
    case 2:
    case 5:  // 1555 with the alpha bit clear
      *out = (cr >> 3) << 10 | (cg >> 3) << 5 | cb >> 3;
      return kGeNoError;
    case 3:
      *out = (cr >> 3) << 11 | (cg >> 2) << 5 | cb >> 3;
      return kGeNoError;
    case 4:
      *out = 0xFF000000u | (cr >> 4) << 8 | (cg >> 4) << 4 | cb >> 4;
      return kGeNoError;
    case 7:
      *out = cr << 16 | cg << 8 | cb;
      return kGeNoError;
    case 8:
      *out = 0xFF000000u | cr << 16 | cg << 8 | cb;
      return kGeNoError;
    default:
      return kGeUnimplemented;
  }
}

int32_t geMatrixToQuaternion(const geMatrix* m, geQuaternion* out) {
  if (!m || !out) return kGeNullPtrParam;
  const float* e = m->m;
  float trace = e[0] + e[5] + e[10];
  if (trace > 0.0f) {
    float s = std::sqrt(trace + 1.0f);
    out->w = s / 2.0f;
    out->x = (e[6] - e[9]) * 0.5f / s;
    out->y = (e[8] - e[2]) * 0.5f / s;
    out->z = (e[1] - e[4]) * 0.5f / s;
    return kGeNoError;
  }
  // Otherwise the largest diagonal element picks the component to solve first, which keeps s away
  // from 0. For a half turn about x the diagonal is (1, -1, -1): s is 2, x is 1 and w is 0.
  int i = e[5] > e[0] ? 1 : 0;
  if (e[10] > e[i * 5]) i = 2;
  int j = (i + 1) % 3, k = (j + 1) % 3;
  auto at = [e](int r, int c) { return e[r * 4 + c]; };
  float q[3];
  float s = std::sqrt(at(i, i) - (at(j, j) + at(k, k)) + 1.0f);
  q[i] = s / 2.0f;
  out->w = (at(j, k) - at(k, j)) * 0.5f / s;
  q[j] = (at(j, i) + at(i, j)) * 0.5f / s;
  q[k] = (at(k, i) + at(i, k)) * 0.5f / s;
  out->x = q[0];
  out->y = q[1];
  out->z = q[2];
  return kGeNoError;
}

int32_t geQuaternionToMatrix(const geQuaternion* q, geMatrix* out) {
  if (!q || !out) return kGeNullPtrParam;
  float x = q->x, y = q->y, z = q->z, w = q->w;
  float norm = x * x + y * y + z * z + w * w;
  if (!(norm > 0.0f) || !std::isfinite(norm)) return geSetIdentity(out);  // no rotation to take
  // Dividing by the norm lets an unnormalised quaternion, such as one from geSlerpQuaternion,
  // still give a pure rotation. For (0, 0, 1, 1) the norm is 2 and s is 1, so row 0 is (0, 1, 0),
  // a quarter turn.
  float s = 2.0f / norm;
  float* o = out->m;
  o[0] = 1.0f - s * (y * y + z * z);
  o[1] = s * (x * y + w * z);
  o[2] = s * (x * z - w * y);
  o[3] = 0.0f;
  o[4] = s * (x * y - w * z);
  o[5] = 1.0f - s * (x * x + z * z);
  o[6] = s * (y * z + w * x);
  o[7] = 0.0f;
  o[8] = s * (x * z + w * y);
  o[9] = s * (y * z - w * x);
  o[10] = 1.0f - s * (x * x + y * y);
  o[11] = 0.0f;
  o[12] = o[13] = o[14] = 0.0f;
  o[15] = 1.0f;
  return kGeNoError;
}

int32_t geSlerpQuaternion(const geQuaternion* q1, const geQuaternion* q2, float t, geQuaternion* out) {
  if (!q1 || !q2 || !out) return kGeNullPtrParam;
  if (!(t >= -0.01f && t <= 1.01f)) return kGeUnimplemented;
  float d = q1->x * q2->x + q1->y * q2->y + q1->z * q2->z + q1->w * q2->w;
  float e = 1.0f - d * d;
  bool negate = false;
  // A quaternion and its negative are the same rotation; flipping the sign takes the shorter way
  // round. e uses d squared, so the flip does not change it.
  if (d < 0.0f) {
    d = -d;
    negate = true;
  }
  float a, b;
  // Nearly equal rotations would divide by almost 0, so they are blended linearly.
  if (e < 0.0001f) {
    a = 1.0f - t;
    b = t;
  } else {
    // The curve meets both ends: t = 0 gives c = 1, b = 0 and a = 1, while t = 1 gives c = d, b =
    // 1 and a = 0.
    float c = 1.0f - (1.0f - d) * t * t;  // approximates cos(t·θ)
    b = std::sqrt((1.0f - c * c) / e);
    a = c - d * b;
  }
  if (negate) b = -b;
  *out = {a * q1->x + b * q2->x, a * q1->y + b * q2->y, a * q1->z + b * q2->z, a * q1->w + b * q2->w};
  return kGeNoError;
}

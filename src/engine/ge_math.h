#pragma once
// The engine's math: vectors, 4x4 matrices, quaternions, colour packing and the lookup tables
// that keep library calls out of per-frame code.
//
// Matrices are 16 floats in row-major order used with row vectors: a point p becomes [p 1] x M,
// rows 0 to 2 are the transformed axes and elements 12 to 14 the translation; in a product A x B,
// A applies first. The tables and the scratch matrix pool exist between geInitialize and
// geTerminate; the value lookups must not be called outside that span.
#include <cstdint>

struct geVector {
  float x, y, z;
};

struct geVector4 {
  float x, y, z, w;
};

struct geQuaternion {
  float x, y, z, w;
};

struct geMatrix {
  float m[16];
};

// A plane: the points p with normal·p = distance.
struct gePlane {
  geVector normal;
  float distance;
};

// Sides answered by geClassifyPointToPlane.
constexpr int32_t kGeInFront = 0;
constexpr int32_t kGeBehind = 1;
constexpr int32_t kGeOnPlane = 2;

constexpr int32_t kGeScratchMatrixCount = 16;
constexpr float kGeAcosOutOfRange = -999.0f;

// Builds the sine, cosine, arc-cosine, square-root and reciprocal tables, and frees them.
int32_t geBuildMathTables();
int32_t geFreeMathTables();

// Whole-degree sine and cosine: the angle is truncated toward zero and reduced modulo 361.
float geSinDeg(float degrees);
float geCosDeg(float degrees);
// Arc cosine in steps of 0.01 (radians); kGeAcosOutOfRange outside -1..1.
float geAcos(float x);
// A square root with 7 mantissa bits; 0 for 0 and for negative numbers.
float geFastSqrt(float x);
// 1024 reciprocals: entry i is 1/i, entry 0 positive infinity; null while the tables are not built.
const float* geReciprocalTable();

// Matrices.
int32_t geCreateMatrix(geMatrix** out);  // identity, from the engine allocator
int32_t geDestroyMatrix(geMatrix* m);
int32_t geDuplicateMatrix(const geMatrix* src, geMatrix** out);
int32_t geSetIdentity(geMatrix* m);
int32_t geCopyMatrix(const geMatrix* src, geMatrix* dst);
int32_t geGetMatrix(const geMatrix* src, geMatrix* dst);
int32_t geSetMatrix(geMatrix* dst, const geMatrix* src);
int32_t geTransposeMatrix(const geMatrix* src, geMatrix* dst);  // src may be dst
int32_t geMultiplyMatrices(const geMatrix* a, const geMatrix* b, geMatrix* out);  // out may be a or b
// Mode 0 sets the translation to v; mode 1 adds v turned by the rotation rows; mode 2 adds v;
// any other mode changes nothing.
int32_t geTranslateMatrix(geMatrix* m, const geVector* v, int32_t mode);
int32_t geGetMatrixTranslation(const geMatrix* m, geVector* out);
int32_t geScaleMatrixRows(geMatrix* m, const geVector* s);
// The scale of a matrix whose rotation rows are orthogonal and of equal length; kGeNotUniformScale
// otherwise.
int32_t geGetMatrixUniformScale(const geMatrix* m, float* scale);
// The inverse of an affine matrix (out must not be m); a singular matrix gives the identity.
int32_t geInvertAffineMatrix(const geMatrix* m, geMatrix* out);
// Rows 0 to 2 become the axes named by the codes (0 +x, 1 +y, 2 +z, 3 -x, 4 -y, 5 -z; another code a
// zero row); the translation is kept.
int32_t geAxisOrderMatrix(int32_t a, int32_t b, int32_t c, geMatrix* m);
// The rotation by `angle` radians about `axis`; kGeZeroVector for an axis shorter than the minimum
// distance.
int32_t geRotationMatrixAxisAngle(double angle, const geVector* axis, geMatrix* out);
int32_t geCreateScratchMatrixPool(int32_t count);
int32_t geFreeScratchMatrixPool();
// Scratch matrix `index`, set to the identity. Each caller keeps to its own indices and uses the
// matrix only until its next use.
int32_t geGetScratchMatrix(int32_t index, geMatrix** out);

// Points and vectors.
int32_t geTransformPoint(const geMatrix* m, const geVector* p, geVector* out);
// n points of three floats, `in_stride` bytes apart, to four floats each, `out_stride` bytes apart.
int32_t geTransformPoints4(const geMatrix* m, int32_t n, int32_t in_stride, int32_t out_stride, const void* in,
                           void* out);
int32_t geTransformVector4(const geMatrix* m, const geVector4* v, geVector4* out);
int32_t geTransformPointToClip(const geMatrix* m, const geVector* p, geVector4* out);
int32_t geDotProduct(const geVector* a, const geVector* b, float* out);
int32_t geCrossProduct(const geVector* a, const geVector* b, geVector* out);
int32_t geVectorLength(const geVector* v, float* out);
// out may be v. A vector shorter than the minimum distance (or of length 0) gives kGeZeroVector
// and a zero out.
int32_t geNormalize(const geVector* v, geVector* out);
int32_t geClassifyPointToPlane(const geVector* point, const gePlane* plane, int32_t* side);

// A colour component or opacity of 0 to 1 as a byte: trunc(c × 255), held to 0..255 (a value that
// is not a number gives 0). Colours come from templates and model files.
uint32_t geColorByte(float c);
// Colour packing: each component trunc(c × 256) clamped to 0..255.
int32_t gePackColor(float r, float g, float b, uint32_t* out);  // 0x00RRGGBB
// Packs for an engine pixel format: 2 (555), 3 (565), 4 (4444), 5 (1555), 7 (x888), 8 (8888);
// format 0 gives kGeNotInitialized, the others kGeUnimplemented.
int32_t gePackColorForPixelFormat(float r, float g, float b, int32_t format, uint32_t* out);

// Quaternions.
int32_t geMatrixToQuaternion(const geMatrix* m, geQuaternion* out);
// A zero quaternion gives the identity.
int32_t geQuaternionToMatrix(const geQuaternion* q, geMatrix* out);
// Interpolates along the shorter arc with a cheap approximation of cos(t·θ), not renormalised;
// t outside -0.01..1.01 gives kGeUnimplemented.
int32_t geSlerpQuaternion(const geQuaternion* q1, const geQuaternion* q2, float t, geQuaternion* out);

/*
 * Checks the engine's math layer against values worked out independently, mostly in double
 * precision. The look-up tables for sine, cosine, arc cosine and fast square root are compared bit
 * for bit, because their coarse steps and rounding are part of the results. Matrix, vector and
 * quaternion functions are checked against reference versions defined between the tests, with
 * small tolerances. Points are row vectors multiplied from the left, so a matrix's first three
 * rows are the images of the axes and its fourth holds the translation. Tests that need the
 * engine's tables, scratch matrices or minimum distance use the engine fixture; the others call
 * the functions directly.
 */
#include "engine/ge_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine_fixture.h"

namespace {

using engine_test::EngineTest;
using MathTest = EngineTest;

// Comparing bit patterns is stricter than comparing floats, which treats 0 and -0 as equal. The
// copy by memcpy avoids reading a float through an integer pointer.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// Sine and cosine entries as the tables define them: the angle from two single-precision
// constants, 3.14159 and 1/360.
float SineEntry(int k) {
  // The order of the multiplications matters, as each step rounds to single precision. For k = 90
  // this is 180 x 3.14159 / 360, about 1.570795.
  float angle = static_cast<float>(2 * k) * 3.14159f * (1.0f / 360.0f);
  // The function is evaluated in double and rounded once at the end; a single-precision sine could
  // differ in the last bit.
  return static_cast<float>(std::sin(static_cast<double>(angle)));
}
float CosineEntry(int k) {
  float angle = static_cast<float>(2 * k) * 3.14159f * (1.0f / 360.0f);
  return static_cast<float>(std::cos(static_cast<double>(angle)));
}

TEST_F(MathTest, SineAndCosineTablesBitForBit) {
  // Both ends are included, so the tables have 361 entries and 360 has one of its own, separate
  // from 0.
  for (int k = 0; k <= 360; ++k) {
    EXPECT_EQ(Bits(geSinDeg(static_cast<float>(k))), Bits(SineEntry(k))) << k;
    EXPECT_EQ(Bits(geCosDeg(static_cast<float>(k))), Bits(CosineEntry(k))) << k;
  }
  // The single-precision pi shows: cos 90 is not 0 and sin 180 is not 0.
  EXPECT_EQ(geSinDeg(90), 1.0f);
  // 1.570795 falls short of half pi by about 1.3e-6, and near a right angle the cosine equals that
  // gap.
  EXPECT_GT(geCosDeg(90), 1.2e-6f);
  EXPECT_LT(geCosDeg(90), 1.4e-6f);
  EXPECT_NEAR(geSinDeg(180), M_PI - static_cast<double>(3.14159f), 1e-9);
  EXPECT_EQ(geCosDeg(0), 1.0f);
}

// The angle is first cut to a whole number toward zero and then wrapped at 361, not 360. So -30
// becomes 331, 722.5 becomes 722 = 2 x 361 and thus entry 0, and -362 becomes -1 and thus entry
// 360. Angles too large for an integer, such as 1e20, must still wrap by their exact remainder.
TEST_F(MathTest, DegreeLookupTruncatesAndWrapsAt361) {
  struct Case {
    float angle;
    int entry;
  };
  const Case cases[] = {{90.9f, 90}, {-30.0f, 331}, {361.0f, 0}, {360.0f, 360}, {-0.9f, 0},
                        {722.5f, 0}, {-361.0f, 0},  {-362.0f, 360},
                        {1e20f, static_cast<int>(std::fmod(static_cast<double>(1e20f), 361.0))}};
  for (const Case& c : cases) EXPECT_EQ(Bits(geSinDeg(c.angle)), Bits(SineEntry(c.entry))) << c.angle;
  EXPECT_EQ(Bits(geCosDeg(-30.0f)), Bits(CosineEntry(331)));
  // Values no angle can index stay inside the table.
  EXPECT_EQ(geSinDeg(std::numeric_limits<float>::quiet_NaN()), SineEntry(0));
  EXPECT_EQ(geSinDeg(std::numeric_limits<float>::infinity()), SineEntry(0));
}

TEST_F(MathTest, ArcCosineTableBitForBit) {
  // Starts at -99 because no valid argument reaches -100: even x = -1 gives -100 + 0.5 = -99.5,
  // which is cut to -99. For a negative j the argument aims between two indices: j = -5 gives x =
  // -0.0575, then -5.75 + 0.5 = -5.25, cut to -5.
  for (int j = -99; j <= 100; ++j) {
    // An argument whose index, trunc(100x + 0.5) toward zero, is j.
    float x = j >= 0 ? static_cast<float>(j) / 100.0f : (static_cast<float>(j) - 0.75f) / 100.0f;
    EXPECT_EQ(Bits(geAcos(x)), Bits(static_cast<float>(std::acos(j * 0.01)))) << j;
  }
  EXPECT_EQ(geAcos(1.0f), 0.0f);
  EXPECT_EQ(Bits(geAcos(-1.0f)), Bits(static_cast<float>(std::acos(-0.99))));  // truncated toward zero
  // Arguments outside -1 to 1, and NaN, give the marker -999, which no real arc cosine can equal.
  EXPECT_EQ(geAcos(1.0001f), -999.0f);
  EXPECT_EQ(geAcos(-1.0001f), -999.0f);
  EXPECT_EQ(geAcos(std::numeric_limits<float>::quiet_NaN()), -999.0f);
}

// The square root cut to its top 7 mantissa bits.
float SevenBitSqrt(float x) { return [](uint32_t b) { float f; b &= 0xffff0000u; std::memcpy(&f, &b, 4); return f; }(Bits(std::sqrt(x))); }

TEST_F(MathTest, FastSquareRootTableBitForBit) {
  // Halving an exponent leaves a remainder for odd ones, so the mantissas have to be checked over
  // two ranges, 1 to 2 and 2 to 4. Other magnitudes differ from these by a power of 4, which just
  // shifts the root's exponent.
  for (int i = 0; i < 128; ++i) {
    float m = 1.0f + static_cast<float>(i) / 128.0f;
    EXPECT_EQ(Bits(geFastSqrt(m)), Bits(SevenBitSqrt(m))) << i;
    EXPECT_EQ(Bits(geFastSqrt(2.0f * m)), Bits(SevenBitSqrt(2.0f * m))) << i;
  }
  struct Case {
    float x, root;
  };
  // The root of 2, 1.41421..., is cut down to 181/128 = 1.4140625, and the root of 0.5 to half of
  // that. A negative argument gives 0 and not NaN.
  const Case cases[] = {{4.0f, 2.0f}, {2.0f, 1.4140625f}, {0.0f, 0.0f}, {1.0f, 1.0f},
                        {0.25f, 0.5f}, {0.5f, 0.70703125f}, {1024.0f, 32.0f}, {-4.0f, 0.0f}};
  for (const Case& c : cases) EXPECT_EQ(geFastSqrt(c.x), c.root) << c.x;
  // Across exponents the error stays below one step of 7 mantissa bits.
  for (float x = 1e-6f; x < 1e7f; x *= 1.37f) {
    float root = std::sqrt(x);
    // Cutting bits can only make the root smaller, so it may equal the true one but not exceed it.
    EXPECT_LE(geFastSqrt(x), root) << x;
    // The bound leaves room for two cuts: one of the argument to 7 bits, costing the root up to
    // about 1/256 of its value, and one of the root, costing less than 1/128. Together they stay
    // under 1/64.
    EXPECT_GT(geFastSqrt(x), root * (1.0f - 1.0f / 64.0f)) << x;
  }
}

TEST_F(MathTest, ReciprocalTable) {
  const float* table = geReciprocalTable();
  ASSERT_NE(table, nullptr);
  // Entry 0 holds positive infinity, so an index of 0 has a defined result.
  EXPECT_TRUE(std::isinf(table[0]));
  EXPECT_GT(table[0], 0.0f);
  // ASSERT stops at the first wrong entry, which spares the log a thousand repeated failures.
  for (int i = 1; i < 1024; ++i) ASSERT_EQ(table[i], 1.0f / static_cast<float>(i));
}

TEST(MathPacking, ColourPackingPerFormat) {
  struct Case {
    float r, g, b;
    int32_t format, result;
    uint32_t value;
  };
  // Channels scale by a power of two and are capped at the field's maximum, so 0.5 gives 32 of 63
  // in format 3's green and 0x80 in format 7. A quarter in format 2 gives 8 for each channel:
  // 0x2000 + 0x100 + 8 = 0x2108.
  const Case cases[] = {
      {1, 0.5f, 0, 2, kGeNoError, 0x7E00},        {1, 0.5f, 0, 3, kGeNoError, 0xFC00},
      {1, 0.5f, 0, 7, kGeNoError, 0x00FF8000},    {1, 0.5f, 0, 8, kGeNoError, 0xFFFF8000},
      {1, 0.5f, 0, 4, kGeNoError, 0xFF000F80},    {1, 0.5f, 0, 5, kGeNoError, 0x7E00},
      {0, 1, 1, 3, kGeNoError, 0x07FF},           {0.25f, 0.25f, 0.25f, 2, kGeNoError, 0x2108},
      {1, 0.5f, 0, 0, kGeNotInitialized, 0},      {1, 0.5f, 0, 1, kGeUnimplemented, 0},
      {1, 0.5f, 0, 6, kGeUnimplemented, 0},       {1, 0.5f, 0, 9, kGeUnimplemented, 0},
  };
  for (const Case& c : cases) {
    uint32_t value = 0;
    EXPECT_EQ(gePackColorForPixelFormat(c.r, c.g, c.b, c.format, &value), c.result) << c.format;
    if (c.result == kGeNoError) {
      EXPECT_EQ(value, c.value) << "format " << c.format;
    }
  }
  uint32_t value = 0;
  EXPECT_EQ(gePackColor(1, 1, 1, &value), kGeNoError);
  EXPECT_EQ(value, 0x00FFFFFFu);
  // Values outside 0 to 1 are clamped: -0.5 gives 0 and 2.0 gives 255. 0.999 x 256 = 255.7 is cut
  // to 255.
  gePackColor(-0.5f, 0.999f, 2.0f, &value);
  EXPECT_EQ(value, 0x0000FFFFu);
  // The smallest step is 1/256, which gives 1. 0.0039 x 256 = 0.998 is cut to 0, and NaN also
  // packs as 0.
  gePackColor(1.0f / 256.0f, 0.0039f, std::numeric_limits<float>::quiet_NaN(), &value);
  EXPECT_EQ(value, 0x00010000u);
  EXPECT_EQ(gePackColor(0, 0, 0, nullptr), kGeNullPtrParam);
}

// Takes the elements row by row, four to a row, so that a matrix reads in the tests as it lies in
// memory.
geMatrix Matrix(std::array<float, 16> e) {
  geMatrix m;
  std::memcpy(m.m, e.data(), sizeof(m.m));
  return m;
}

// Equal within `tolerance`, relative to the expected element once it exceeds 1.
void ExpectNear(const geMatrix& a, const geMatrix& b, float tolerance, const char* what) {
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(a.m[i], b.m[i], tolerance * std::max(1.0f, std::fabs(b.m[i]))) << what << " element " << i;
}

// The two do not commute, so a product taken in the wrong order would be noticed. Small whole
// numbers keep sums exact, and kA has a determinant of -3, so it can be inverted.
const geMatrix kA = Matrix({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 10, 0, 1, -2, 3, 1});
const geMatrix kB = Matrix({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1});

TEST(MathMatrices, ProductAppliesTheLeftMatrixFirstAndMayOverwriteEitherInput) {
  geMatrix product;
  ASSERT_EQ(geMultiplyMatrices(&kA, &kB, &product), kGeNoError);
  // A point through A then B equals the point through A x B.
  geVector p = {0.5f, -1.5f, 2.0f}, through_a, through_both, direct;
  geTransformPoint(&kA, &p, &through_a);
  geTransformPoint(&kB, &through_a, &through_both);
  geTransformPoint(&product, &p, &direct);
  EXPECT_NEAR(direct.x, through_both.x, 1e-4f);
  EXPECT_NEAR(direct.y, through_both.y, 1e-4f);
  EXPECT_NEAR(direct.z, through_both.z, 1e-4f);

  // The output may be the left input, the right input or both. The product therefore cannot be
  // written element by element over its source, and the results must match the separate output to
  // the byte.
  geMatrix into_a = kA, into_b = kB;
  geMultiplyMatrices(&into_a, &kB, &into_a);
  geMultiplyMatrices(&kA, &into_b, &into_b);
  EXPECT_EQ(std::memcmp(&into_a, &product, sizeof(product)), 0);
  EXPECT_EQ(std::memcmp(&into_b, &product, sizeof(product)), 0);
  geMatrix square = kA, expected;
  geMultiplyMatrices(&kA, &kA, &expected);
  geMultiplyMatrices(&square, &square, &square);
  EXPECT_EQ(std::memcmp(&square, &expected, sizeof(square)), 0);

  // In place as well: each pair across the diagonal has to be swapped, not copied over one
  // another.
  geMatrix t = kA;
  geTransposeMatrix(&t, &t);
  EXPECT_EQ(t.m[1], kA.m[4]);
  EXPECT_EQ(t.m[12], kA.m[3]);
  EXPECT_EQ(t.m[3], kA.m[12]);
}

// Mode 0 replaces the translation, mode 1 adds v after combining it with the rows, mode 2 adds v
// as it is, and unknown modes change nothing yet report success. For mode 1 the sums are 1 + 4 + 9
// = 14, 4 + 10 + 18 = 32 and 7 + 16 + 30 = 53.
TEST(MathMatrices, TranslateModes) {
  geVector v = {1, 2, 3};
  struct Case {
    int32_t mode;
    float x, y, z;
  };
  // kA's translation is (1, -2, 3); mode 1 adds (m0·x + m1·y + m2·z, m4·x + ..., m8·x + ...).
  const Case cases[] = {{0, 1, 2, 3}, {1, 1 + 14, -2 + 32, 3 + 53}, {2, 2, 0, 6}, {5, 1, -2, 3}, {-1, 1, -2, 3}};
  for (const Case& c : cases) {
    geMatrix m = kA;
    EXPECT_EQ(geTranslateMatrix(&m, &v, c.mode), kGeNoError);
    geVector t;
    geGetMatrixTranslation(&m, &t);
    EXPECT_EQ(t.x, c.x) << c.mode;
    EXPECT_EQ(t.y, c.y) << c.mode;
    EXPECT_EQ(t.z, c.z) << c.mode;
    // The first 12 floats are the three rows above the translation.
    EXPECT_EQ(std::memcmp(m.m, kA.m, 12 * sizeof(float)), 0) << "rotation rows untouched, mode " << c.mode;
  }
}

TEST(MathMatrices, UniformScale) {
  geMatrix m;
  geSetIdentity(&m);
  geVector s = {3, 3, 3};
  geScaleMatrixRows(&m, &s);
  float scale = 0;
  EXPECT_EQ(geGetMatrixUniformScale(&m, &scale), kGeNoError);
  EXPECT_FLOAT_EQ(scale, 3.0f);
  // Applied on top of the scale of 3, this makes the row lengths 3, 3 and 3.3.
  geVector uneven = {1, 1, 1.1f};
  geScaleMatrixRows(&m, &uneven);
  EXPECT_EQ(geGetMatrixUniformScale(&m, &scale), kGeNotUniformScale);
  // Equal lengths but sheared rows.
  geMatrix sheared = Matrix({1, 0, 0, 0, 0.6f, 0.8f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  // The second row (0.6, 0.8, 0) has length 1 like the others, but its dot product with the first
  // is 0.6 and not 0. Comparing lengths alone would accept this matrix.
  EXPECT_EQ(geGetMatrixUniformScale(&sheared, &scale), kGeNotUniformScale);
}

// An independent inverse in double by Gauss-Jordan elimination of the whole 4x4 matrix.
geMatrix GaussJordanInverse(const geMatrix& m) {
  // The left half holds the matrix and the right half the identity. Row operations that turn the
  // left half into the identity turn the right half into the inverse.
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? m.m[r * 4 + c] : (c - 4 == r ? 1.0 : 0.0);
  for (int col = 0; col < 4; ++col) {
    // Takes the largest remaining element of the column as the divisor, which avoids dividing by
    // zero in an invertible matrix and keeps rounding errors small.
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    for (int c = 0; c < 8; ++c) std::swap(a[col][c], a[pivot][c]);
    // Kept in a variable because the loop overwrites the pivot itself, setting it to 1, before the
    // rest of the row is divided. The factor f below is saved for the same reason.
    double p = a[col][col];
    for (int c = 0; c < 8; ++c) a[col][c] /= p;
    for (int r = 0; r < 4; ++r)
      if (r != col) {
        double f = a[r][col];
        for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
      }
  }
  geMatrix out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m[r * 4 + c] = static_cast<float>(a[r][c + 4]);
  return out;
}

TEST(MathMatrices, AffineInverseAgreesWithGaussJordan) {
  // A fixed seed makes the sequence of matrices the same on each run, so that a failure can be
  // repeated.
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(-2.0f, 2.0f);
  for (int trial = 0; trial < 50; ++trial) {
    geMatrix m;
    geSetIdentity(&m);
    // Adding 3 to the diagonal puts it between 1 and 5, against -2 to 2 elsewhere, which steers
    // the samples away from singular matrices. The last column stays 0, 0, 0, 1 from the identity,
    // as the affine inverse requires.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m.m[r * 4 + c] = value(random) + (r == c ? 3.0f : 0.0f);
    for (int c = 0; c < 3; ++c) m.m[12 + c] = value(random) * 10.0f;
    geMatrix inverse;
    ASSERT_EQ(geInvertAffineMatrix(&m, &inverse), kGeNoError);
    ExpectNear(inverse, GaussJordanInverse(m), 1e-5f, "inverse");
  }
  geMatrix inverse;
  ASSERT_EQ(geInvertAffineMatrix(&kA, &inverse), kGeNoError);
  geMatrix product, identity;
  geSetIdentity(&identity);
  // A second check that does not depend on the elimination above: a matrix times its inverse must
  // be the identity.
  geMultiplyMatrices(&kA, &inverse, &product);
  ExpectNear(product, identity, 1e-5f, "A x inverse");
}

TEST(MathMatrices, SingularMatricesInvertToTheIdentity) {
  geMatrix identity;
  geSetIdentity(&identity);
  const geMatrix singular[] = {
      Matrix({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 6, 7, 1}),  // a collapsed object
      Matrix({1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 1, 1, 1, 1}),  // two dependent rows
  };
  // Singular input counts as a success, so a caller cannot tell it from the result code. The whole
  // result is the identity, without a trace of the translation 5, 6, 7.
  for (const geMatrix& m : singular) {
    geMatrix inverse;
    // A stale value that must be gone afterwards, which shows that the output was really written.
    inverse.m[0] = 42;
    EXPECT_EQ(geInvertAffineMatrix(&m, &inverse), kGeNoError);
    EXPECT_EQ(std::memcmp(&inverse, &identity, sizeof(identity)), 0);
  }
}

TEST(MathMatrices, AxisOrderRows) {
  geMatrix m = kA;
  // Each code picks the unit axis for one row: 0 to 2 are x, y and z, 3 to 5 the same negated. So
  // 0, 5, 1 gives the rows x, -z, y, and the translation row of kA stays as it was.
  ASSERT_EQ(geAxisOrderMatrix(0, 5, 1, &m), kGeNoError);
  const geMatrix expected = Matrix({1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 1, -2, 3, 1});
  EXPECT_EQ(std::memcmp(&m, &expected, sizeof(m)), 0);
  // A code outside the range, here 9, gives a row of zeros and no error. The rows left by the
  // previous call must be overwritten.
  ASSERT_EQ(geAxisOrderMatrix(3, 4, 9, &m), kGeNoError);
  const geMatrix with_zero_row = Matrix({-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1, -2, 3, 1});
  EXPECT_EQ(std::memcmp(&m, &with_zero_row, sizeof(m)), 0);
}

// The rotation the engine builds, v → (v·n)n + cos·(v − (v·n)n) − sin·(n × v), in double.
geMatrix ExpectedAxisAngle(double angle, double nx, double ny, double nz) {
  double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  nx /= length;
  ny /= length;
  nz /= length;
  geMatrix m;
  std::memset(&m, 0, sizeof(m));
  // Each row is the rotated image of one unit axis, which follows from points being row vectors.
  for (int row = 0; row < 3; ++row) {
    double v[3] = {row == 0 ? 1.0 : 0.0, row == 1 ? 1.0 : 0.0, row == 2 ? 1.0 : 0.0};
    double d = v[0] * nx + v[1] * ny + v[2] * nz;
    double cross[3] = {ny * v[2] - nz * v[1], nz * v[0] - nx * v[2], nx * v[1] - ny * v[0]};
    double n[3] = {nx, ny, nz};
    for (int c = 0; c < 3; ++c)
      m.m[row * 4 + c] = static_cast<float>(d * n[c] + std::cos(angle) * (v[c] - d * n[c]) - std::sin(angle) * cross[c]);
  }
  m.m[15] = 1;
  return m;
}

TEST_F(MathTest, AxisAngleRotation) {
  geVector z = {0, 0, 1};
  geMatrix m;
  ASSERT_EQ(geRotationMatrixAxisAngle(M_PI / 2, &z, &m), kGeNoError);
  // A quarter turn about z takes the y axis to +x, so the second row is (1, 0, 0). This fixes the
  // direction of rotation, which is the reverse of the usual right-handed one.
  EXPECT_NEAR(m.m[4], 1.0f, 1e-6f);
  EXPECT_NEAR(m.m[5], 0.0f, 1e-6f);
  EXPECT_NEAR(m.m[6], 0.0f, 1e-6f);
  const geVector axes[] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {1, 2, 3}, {-3, 0.5f, 0.1f}, {0.2f, -4, 1}, {1, 1, 1}};
  for (const geVector& axis : axes)
    for (double angle : {0.3, -1.2, 2.9, M_PI}) {
      ASSERT_EQ(geRotationMatrixAxisAngle(angle, &axis, &m), kGeNoError);
      ExpectNear(m, ExpectedAxisAngle(angle, axis.x, axis.y, axis.z), 1e-5f, "axis-angle");
    }
  geVector zero = {0, 0, 0};
  EXPECT_EQ(geRotationMatrixAxisAngle(1.0, &zero, &m), kGeZeroVector);
  // With the minimum distance raised, an axis of length 0.005 is refused although it has a clear
  // direction. The limit is an engine setting and applies to later calls too.
  geSetMinDistance(0.01f);
  geVector tiny = {0.005f, 0, 0};
  EXPECT_EQ(geRotationMatrixAxisAngle(1.0, &tiny, &m), kGeZeroVector);
}

TEST_F(MathTest, ScratchMatricesAreIdentityAndBounded) {
  geMatrix* m = nullptr;
  ASSERT_EQ(geGetScratchMatrix(15, &m), kGeNoError);
  // Dirties the matrix to show that asking for the same index returns the same storage reset to
  // the identity. Content left in a scratch matrix is lost when its index is asked for again.
  m->m[3] = 9;
  geMatrix* again = nullptr;
  ASSERT_EQ(geGetScratchMatrix(15, &again), kGeNoError);
  EXPECT_EQ(again, m);
  EXPECT_EQ(again->m[3], 0.0f);
  EXPECT_EQ(again->m[15], 1.0f);
  EXPECT_EQ(geGetScratchMatrix(16, &m), kGeIndexOutOfRange);
  EXPECT_EQ(geGetScratchMatrix(-1, &m), kGeIndexOutOfRange);
}

TEST(MathMatrices, HeapMatricesCopiesAndNullArguments) {
  geMatrix* m = nullptr;
  ASSERT_EQ(geCreateMatrix(&m), kGeNoError);
  geMatrix identity;
  geSetIdentity(&identity);
  EXPECT_EQ(std::memcmp(m, &identity, sizeof(identity)), 0);
  geSetMatrix(m, &kA);
  // The duplicate is a separate allocation and has to be destroyed on its own.
  geMatrix* copy = nullptr;
  ASSERT_EQ(geDuplicateMatrix(m, &copy), kGeNoError);
  geMatrix got;
  geGetMatrix(copy, &got);
  EXPECT_EQ(std::memcmp(&got, &kA, sizeof(got)), 0);
  geDestroyMatrix(copy);
  geDestroyMatrix(m);
  EXPECT_EQ(geMultiplyMatrices(&kA, nullptr, &got), kGeNullPtrParam);
  EXPECT_EQ(geCopyMatrix(nullptr, &got), kGeNullPtrParam);
  EXPECT_EQ(geInvertAffineMatrix(&kA, nullptr), kGeNullPtrParam);
}

TEST(MathVectors, PointsVectorsAndStrides) {
  geVector p = {1, 2, 3}, out;
  geTransformPoint(&kA, &p, &out);
  // The numbers are small integers, so exact comparison is justified: x = 1 + 8 + 21 + 1 = 31.
  EXPECT_EQ(out.x, 1 * 1 + 2 * 4 + 3 * 7 + 1.0f);
  EXPECT_EQ(out.y, 1 * 2 + 2 * 5 + 3 * 8 - 2.0f);
  EXPECT_EQ(out.z, 1 * 3 + 2 * 6 + 3 * 10 + 3.0f);

  // Elements 3 and 11 feed the fourth column, so w now depends on the point: 1 x 1 + 3 x 2 + 1 =
  // 8.
  geMatrix projective = kA;
  projective.m[3] = 1;
  projective.m[11] = 2;
  geVector4 clip;
  geTransformPointToClip(&projective, &p, &clip);
  EXPECT_EQ(clip.w, 1 + 3 * 2 + 1.0f);
  geVector4 v4 = {1, 2, 3, 0}, v4_out;
  geTransformVector4(&projective, &v4, &v4_out);
  EXPECT_EQ(v4_out.x, 1 * 1 + 2 * 4 + 3 * 7.0f) << "w = 0 drops the translation";
  EXPECT_EQ(v4_out.w, 1 + 3 * 2.0f);

  // Points inside 20-byte vertices, out to 16-byte clip records.
  struct Vertex {
    float x, y, z, u, v;
  };
  Vertex vertices[3] = {{1, 2, 3, 9, 9}, {0, 0, 0, 9, 9}, {-1, 4, 2, 9, 9}};
  geVector4 results[3];
  // Source and target have strides of their own: 20 bytes between the vertices, whose u and v are
  // skipped, and 16 between the results. Each result must equal that of the single-point function
  // to the byte.
  ASSERT_EQ(geTransformPoints4(&projective, 3, sizeof(Vertex), sizeof(geVector4), vertices, results), kGeNoError);
  for (int i = 0; i < 3; ++i) {
    geVector point = {vertices[i].x, vertices[i].y, vertices[i].z};
    geVector4 expected;
    geTransformPointToClip(&projective, &point, &expected);
    EXPECT_EQ(std::memcmp(&results[i], &expected, sizeof(expected)), 0) << i;
  }

  geVector a = {1, 0, 0}, b = {0, 1, 0}, c;
  // Starts at a value that the dot product below cannot give, so an unwritten result would be
  // seen.
  float dot = -1;
  geCrossProduct(&a, &b, &c);
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.y, 0);
  EXPECT_EQ(c.z, 1);
  geDotProduct(&p, &p, &dot);
  EXPECT_EQ(dot, 14.0f);
  float length = 0;
  geVector three_four = {3, 4, 0};
  geVectorLength(&three_four, &length);
  EXPECT_EQ(length, 5.0f);
}

TEST_F(MathTest, NormalizeRefusesShortAndZeroVectors) {
  geVector v = {3, 0, 4};
  // Input and output are the same vector, so the length has to be worked out before any component
  // is replaced.
  ASSERT_EQ(geNormalize(&v, &v), kGeNoError);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);
  // The minimum distance starts at 0: a zero vector still gives 47 and a zero result, not NaN.
  geVector zero = {0, 0, 0}, out = {7, 7, 7};
  EXPECT_EQ(geNormalize(&zero, &out), kGeZeroVector);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_EQ(out.z, 0.0f);
  geVector tiny = {1e-30f, 0, 0};  // its square underflows to 0
  EXPECT_EQ(geNormalize(&tiny, &out), kGeZeroVector);
  geSetMinDistance(0.001f);
  // Its length is about 0.00071, below the limit of 0.001, while the next vector, at 0.002, is
  // long enough.
  geVector short_vector = {0.0005f, 0.0005f, 0};
  EXPECT_EQ(geNormalize(&short_vector, &out), kGeZeroVector);
  geVector long_enough = {0.002f, 0, 0};
  EXPECT_EQ(geNormalize(&long_enough, &out), kGeNoError);
  EXPECT_FLOAT_EQ(out.x, 1.0f);
}

TEST_F(MathTest, PlaneSides) {
  geSetMinDistance(0.01f);
  // The plane z = 5 facing +z. Its normal has no x or y part, so the 100 and -3 in the points must
  // not matter.
  gePlane plane = {{0, 0, 1}, 5};
  struct Case {
    float z;
    int32_t side;
  };
  // A point within the minimum distance of 0.01 counts as on the plane: 5.005 and 4.995 lie 0.005
  // away, 5.02 lies 0.02 away and is in front.
  const Case cases[] = {{6, kGeInFront}, {4, kGeBehind}, {5.005f, kGeOnPlane}, {4.995f, kGeOnPlane}, {5.02f, kGeInFront}};
  for (const Case& c : cases) {
    geVector p = {100, -3, c.z};
    int32_t side = -1;
    EXPECT_EQ(geClassifyPointToPlane(&p, &plane, &side), kGeNoError);
    EXPECT_EQ(side, c.side) << c.z;
  }
}

// The rotation of a unit quaternion, v → q v q*, as rows of images of the axes (double).
geMatrix ExpectedQuaternionMatrix(const geQuaternion& q) {
  // Dividing by the length first lets the helper take quaternions that are not of unit length.
  double n = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
  double x = q.x / n, y = q.y / n, z = q.z / n, w = q.w / n;
  double angle = 2 * std::atan2(std::sqrt(x * x + y * y + z * z), w);
  geMatrix m;
  // Without a vector part there is no axis, and the axis-angle helper would divide by a length of
  // zero.
  if (std::sqrt(x * x + y * y + z * z) < 1e-12) {
    geSetIdentity(&m);
    return m;
  }
  // q rotates by +angle about its axis: the engine's axis-angle matrix of −angle.
  return ExpectedAxisAngle(-angle, x, y, z);
}

geQuaternion AxisAngleQuaternion(double angle, double x, double y, double z) {
  // The vector part carries the sine of half the angle along the unit axis. The axis must not be
  // zero, since its length is a divisor.
  double l = std::sqrt(x * x + y * y + z * z), s = std::sin(angle / 2);
  return {static_cast<float>(x / l * s), static_cast<float>(y / l * s), static_cast<float>(z / l * s),
          static_cast<float>(std::cos(angle / 2))};
}

TEST(MathQuaternions, IdentityRoundTrip) {
  geMatrix identity, m;
  geSetIdentity(&identity);
  geQuaternion q;
  // Exact values are expected here, as the identity needs no rounding in either direction.
  ASSERT_EQ(geMatrixToQuaternion(&identity, &q), kGeNoError);
  EXPECT_EQ(q.x, 0.0f);
  EXPECT_EQ(q.y, 0.0f);
  EXPECT_EQ(q.z, 0.0f);
  EXPECT_EQ(q.w, 1.0f);
  ASSERT_EQ(geQuaternionToMatrix(&q, &m), kGeNoError);
  EXPECT_EQ(std::memcmp(&m, &identity, sizeof(m)), 0);
}

TEST(MathQuaternions, MatrixAndQuaternionAgreeWithAnIndependentRotation) {
  struct Case {
    double angle, x, y, z;
  };
  // Small and large angles reach every branch: the positive trace and each largest diagonal.
  const Case cases[] = {{0.4, 1, 2, 3}, {2.0, -1, 0.5, 0.2}, {M_PI, 1, 0, 0}, {M_PI, 0, 1, 0},
                        {M_PI, 0, 0, 1}, {3.0, 0.1, 1, 0.2}, {3.0, 0.2, 0.1, 1}, {3.1, 1, 0.3, -0.2}};
  for (const Case& c : cases) {
    geQuaternion q = AxisAngleQuaternion(c.angle, c.x, c.y, c.z);
    geMatrix m;
    ASSERT_EQ(geQuaternionToMatrix(&q, &m), kGeNoError);
    ExpectNear(m, ExpectedQuaternionMatrix(q), 1e-5f, "quaternion to matrix");
    geQuaternion back;
    ASSERT_EQ(geMatrixToQuaternion(&m, &back), kGeNoError);
    // q and -q describe the same rotation, and the conversion back may return either. The sign of
    // their dot product tells which one came, so the components can be compared directly.
    float sign = (back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * back.x, q.x, 1e-5f) << c.angle;
    EXPECT_NEAR(sign * back.y, q.y, 1e-5f) << c.angle;
    EXPECT_NEAR(sign * back.z, q.z, 1e-5f) << c.angle;
    EXPECT_NEAR(sign * back.w, q.w, 1e-5f) << c.angle;
  }
  // A quaternion of any length gives the same rotation.
  geQuaternion q = AxisAngleQuaternion(1.0, 1, 1, 0), doubled = {q.x * 2, q.y * 2, q.z * 2, q.w * 2};
  geMatrix a, b;
  geQuaternionToMatrix(&q, &a);
  geQuaternionToMatrix(&doubled, &b);
  ExpectNear(a, b, 1e-6f, "scaled quaternion");
}

TEST(MathQuaternions, ZeroQuaternionGivesTheIdentity) {
  geQuaternion zero = {0, 0, 0, 0};
  geMatrix m, identity;
  geSetIdentity(&identity);
  // Bytes of 0xff make each element NaN, so an element left unwritten cannot match the identity.
  std::memset(&m, 0xff, sizeof(m));
  EXPECT_EQ(geQuaternionToMatrix(&zero, &m), kGeNoError);
  EXPECT_EQ(std::memcmp(&m, &identity, sizeof(m)), 0);
}

// The interpolation the engine defines, in double: c = 1 − (1 − d)t² stands for cos(tθ).
geQuaternion ExpectedSlerp(const geQuaternion& a, const geQuaternion& b, double t) {
  // For unit quaternions d is the cosine of the angle between them, and e below is the square of
  // its sine.
  double d = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
  double e = 1 - d * d;
  double sign = 1;
  // A negative cosine means that the other sign of b is nearer. The sign is kept aside and put on
  // b's weight at the end, so the path takes the shorter way round.
  if (d < 0) {
    d = -d;
    sign = -1;
  }
  double wa, wb;
  // Nearly equal quaternions would make e, a divisor below, almost zero, so the weights become
  // linear.
  if (e < 0.0001) {
    wa = 1 - t;
    wb = t;
  } else {
    // At t = 0, c is 1, which gives the weights 1 and 0. At t = 1, c equals d, so wb is the root
    // of (1 - d²)/e = 1 and wa is d - d = 0. Both ends are met exactly although the curve between
    // them is an approximation.
    double c = 1 - (1 - d) * t * t;
    wb = std::sqrt((1 - c * c) / e);
    wa = c - d * wb;
  }
  wb *= sign;
  return {static_cast<float>(wa * a.x + wb * b.x), static_cast<float>(wa * a.y + wb * b.y),
          static_cast<float>(wa * a.z + wb * b.z), static_cast<float>(wa * a.w + wb * b.w)};
}

// Signs are not aligned here, so a result of -q in place of q fails.
void ExpectNear(const geQuaternion& a, const geQuaternion& b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
  EXPECT_NEAR(a.w, b.w, tolerance);
}

TEST(MathQuaternions, SlerpAgreesWithAnIndependentCalculation) {
  const geQuaternion q1 = AxisAngleQuaternion(0.3, 1, 0, 0);
  const geQuaternion q2 = AxisAngleQuaternion(1.7, 0, 1, 1);
  const geQuaternion opposite = {-q2.x, -q2.y, -q2.z, -q2.w};
  // The opposite target is the same rotation with its sign turned, which exercises the branch for
  // a negative dot product. Values of t slightly outside 0 to 1, by 0.01, are accepted and
  // extrapolated.
  for (const geQuaternion* target : {&q2, &opposite})
    for (float t : {-0.01f, 0.0f, 0.25f, 0.5f, 0.9f, 1.0f, 1.01f}) {
      geQuaternion out;
      ASSERT_EQ(geSlerpQuaternion(&q1, target, t, &out), kGeNoError);
      ExpectNear(out, ExpectedSlerp(q1, *target, t), 1e-5f);
    }
  // The ends: q1 at 0, q2 at 1 (q2 turned round when the two point apart).
  geQuaternion out;
  geSlerpQuaternion(&q1, &q2, 0.0f, &out);
  ExpectNear(out, q1, 1e-6f);
  geSlerpQuaternion(&q1, &q2, 1.0f, &out);
  ExpectNear(out, q2, 1e-5f);
  geSlerpQuaternion(&q1, &opposite, 1.0f, &out);
  ExpectNear(out, q2, 1e-5f);
  // Equal quaternions take the straight line: (1 − t)q + tq.
  geSlerpQuaternion(&q1, &q1, 0.3f, &out);
  ExpectNear(out, q1, 1e-6f);
  // Beyond that margin, at 0.02 outside either end, the call is refused.
  EXPECT_EQ(geSlerpQuaternion(&q1, &q2, 1.02f, &out), kGeUnimplemented);
  EXPECT_EQ(geSlerpQuaternion(&q1, &q2, -0.02f, &out), kGeUnimplemented);
}

}  // namespace

// The span routines' two lane paths, SSE2 and plain C++, compute the same bits: every lane
// operation on random lanes, and every span routine drawing the same random span both ways
// (pixels, depth words and the lanes left for the next run).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "engine/ge_raster.h"
#include "engine/ge_span_lanes.h"

namespace {

std::string Show(const geLanes& a) {
  return std::to_string(a.l[0]) + "," + std::to_string(a.l[1]) + "," + std::to_string(a.l[2]) + "," +
         std::to_string(a.l[3]);
}

// Compares all four lanes bit for bit, so a difference in one low bit counts as a mismatch.
bool Same(const geLanes& a, const geLanes& b) { return std::memcmp(a.l, b.l, sizeof a.l) == 0; }

#if defined(GE_SPAN_LANES_SSE2)
TEST(SpanLanes, EveryOperationGivesTheSameBitsBothWays) {
  using S = geScalarLanes;
  using X = geSse2Lanes;
  // The fixed seed repeats the same lanes on every run, so a failing round can be reproduced.
  std::mt19937 random(20261214);
  // Half the lanes from the whole 16-bit range, half near the saturation and sign edges.
  auto lane = [&] {
    static const int16_t edges[] = {0, 1, -1, 32767, -32768, 0x3fff, 0x4000, 0x7f80, -0x7f80};
    // The low bit of one draw picks the source. A second draw then gives either its low 16 bits or
    // an index into the edge table.
    return random() & 1 ? static_cast<int16_t>(random())
                        : edges[random() % (sizeof edges / sizeof edges[0])];
  };
  for (int round = 0; round < 20000; ++round) {
    const geLanes a{{lane(), lane(), lane(), lane()}}, b{{lane(), lane(), lane(), lane()}};
    // Shift counts run from 0 to 16. The top value is the full lane width, where a plain 16-bit
    // shift and the SSE2 one could most easily part ways.
    const int n = static_cast<int>(random() % 17);
    const X::V xa = X::From(a), xb = X::From(b);
    // A failed ASSERT inside the lambda leaves only the lambda, so the round's other operations
    // still run. The shift count is printed for every operation, though only the shifts use it.
    const auto check = [&](const char* what, const geLanes& scalar, const X::V& simd) {
      ASSERT_TRUE(Same(scalar, X::To(simd))) << what << " of " << Show(a) << " and " << Show(b) << " (" << n
                                             << "): " << Show(scalar) << " against " << Show(X::To(simd));
    };
    check("mulhi", S::MulHi(a, b), X::MulHi(xa, xb));
    check("mullo", S::MulLo(a, b), X::MulLo(xa, xb));
    check("shr", S::Shr(a, n), X::Shr(xa, n));
    check("shl", S::Shl(a, n), X::Shl(xa, n));
    check("addsat", S::AddSat(a, b), X::AddSat(xa, xb));
    check("add", S::Add(a, b), X::Add(xa, xb));
    check("and", S::And(a, b), X::And(xa, xb));
    check("sub", S::Sub(a, b), X::Sub(xa, xb));
    check("splat", S::Splat(a.l[1]), X::Splat(a.l[1]));
    // n steps at once as n steps one after another, in both halves of the register.
    const int32_t steps = random() % 64 ? static_cast<int32_t>(random() % 40) : static_cast<int32_t>(random() % 70000);
    // About one round in 64 takes up to 69999 steps, beyond 65535, so a step count cut to 16 bits
    // would show. The others take 0 to 39.
    check("forward", S::Forward(a, b, steps), X::Forward(xa, xb, steps));
    // The unpack brings the upper 64 bits of the result down to the lower half, where the same
    // comparison can read them. The xa operand only fills the other half.
    check("forward, high half", S::Forward(a, b, steps), _mm_unpackhi_epi64(X::Forward(xa, xb, steps), xa));
    ASSERT_EQ(S::Lane3(a), X::Lane3(xa));
    ASSERT_EQ(S::Pack3(a), X::Pack3(xa)) << Show(a);
  }
}
#endif

// One random span drawn by a routine with the lane instructions and again without.
class SpanBothWays : public ::testing::Test {
 protected:
  static constexpr int kCount = 300;

  void SetUp() override {
    geBuildSpanTables();
    // Draw changes this global switch, so its value is kept here and TearDown puts it back for the
    // tests that follow.
    simd_ = geSpanSimd();
  }
  void TearDown() override { geSetSpanSimd(simd_); }

  // A span state with random texels, colours, fog, alpha, steps and depth; `format` is the
  // texture's shading format, the display is 565.
  void Randomise(std::mt19937& random, int32_t format) {
    // Starts from a default state so that no field left by the previous round reaches this one.
    geSpan = geSpanState{};
    texels_.resize(64 * 64);
    for (uint16_t& t : texels_) t = static_cast<uint16_t>(random());
    geSoftwareTexture texture;
    texture.texels = texels_.data();
    ASSERT_EQ(geSetSoftwareTextureSize(&texture, 64, 64), 0);
    geLoadSpanTexture(&texture);
    geSpan.texture = geGetPixelFormatShading(format);
    geSpan.display = geGetPixelFormatShading(3);
    geSetSpanFogColour(static_cast<uint16_t>(random()), 3);
    auto level = [&] { return static_cast<int32_t>(random() % 32641); };
    auto step = [&] { return static_cast<int32_t>(random() % 513) - 256; };
    geSpan.fog = static_cast<int32_t>(random() % 32640);
    geSpan.dfog = step();
    geSpan.red = level(), geSpan.dred = step();
    geSpan.green = level(), geSpan.dgreen = step();
    geSpan.blue = level(), geSpan.dblue = step();
    geSpan.alpha = level();
    geSpan.u = static_cast<int32_t>(random()), geSpan.du = static_cast<int32_t>(random() % 0x40000) - 0x20000;
    geSpan.v = static_cast<int32_t>(random()), geSpan.dv = static_cast<int32_t>(random() % 0x400000) - 0x200000;
    // Perspective u and v in 16.16 texels (v times the row length), times 1/w near 1.
    geSpan.uw = static_cast<double>(random() % (64u << 16));
    // 64 rows times the row length of 64 times 65536 is 1 << 28, so v starts anywhere within the
    // texture.
    geSpan.vw = static_cast<double>(random() % (1u << 28));
    // Steps reach two texels either way: 0x20000 is 2 × 65536 in u, and 0x800000 is 2 × 64 × 65536
    // in v.
    geSpan.duw = static_cast<double>(random() % 0x40000) - 0x20000;
    geSpan.dvw = static_cast<double>(random() % 0x1000000) - 0x800000;
    geSpan.rw = 1.0f + static_cast<float>(random() % 100) / 100.0f;
    // The step is never negative and 1/w starts at 1 or more, so it cannot reach zero along the
    // span. Even 300 of the largest steps add only about 0.3.
    geSpan.drw = static_cast<float>(random() % 100) / 100000.0f;
    geSpan.runLength = 2 + static_cast<int32_t>(random() % 15);
    geSpan.wu = static_cast<int32_t>(random()), geSpan.wdu = static_cast<int32_t>(random() % 0x100000);
    geSpan.wv = static_cast<int32_t>(random()), geSpan.wdv = static_cast<int32_t>(random() % 0x100000);
    // 300 of the largest steps add less than 0x2000000 to a start below 0x40000000, so the value
    // stays positive in 32 bits.
    geSpan.wr = static_cast<int32_t>(random() % 0x40000000), geSpan.wdr = static_cast<int32_t>(random() % 0x10000);
    geSpan.reciprocalShift = static_cast<int32_t>(random() % 16);
    geSpan.uShift = static_cast<int32_t>(random() % 24);
    geSpan.vShift = 32 + static_cast<int32_t>(random() % 24);
    // The generator gives 32 bits a call, so two draws fill the 64-bit mask.
    geSpan.wrapMask = (uint64_t{random()} << 32) | random();
    geSpan.depth = static_cast<uint32_t>(random());
    geSpan.ddepth = static_cast<int32_t>(random() % 0x20000) - 0x10000;
    geSpan.depthTest = 1;
    // Format 4 always has alpha on. The other formats switch it on in about half the rounds, so
    // both settings are drawn.
    geSpan.alphaOn = format == 4 || random() % 2;
    geSpan.alphaChannel = format == 4;
    geSpan.oneBitAlpha = format == 2;
    // The eight spare elements leave room for a span of 300 that starts at x = 3, and they are
    // compared along with the rest.
    pixels_.resize(kCount + 8);
    for (uint16_t& p : pixels_) p = static_cast<uint16_t>(random());
    depth_.resize(kCount + 8);
    // Words lie within 0x1000000 of the span's starting depth on either side, so the depth test
    // gets mixed results within a run. The sum is unsigned and may wrap.
    for (uint32_t& d : depth_) d = geSpan.depth + static_cast<uint32_t>(random() % 0x2000000) - 0x1000000;
    // A stretch in front of the whole span and one behind it: whole runs hidden and whole runs
    // drawn.
    auto stretch = [&](uint32_t word) {
      // The end is cut at the buffer: from 300 with a length of 50 gives 308, not 350. A length of
      // 0 fills nothing.
      const size_t from = random() % depth_.size(), to = std::min(depth_.size(), from + random() % 120);
      std::fill(depth_.begin() + static_cast<ptrdiff_t>(from), depth_.begin() + static_cast<ptrdiff_t>(to), word);
    };
    stretch(0xffffffffu);
    // Written second, so it replaces the other stretch where the two overlap.
    stretch(0);
    geSpan.row = reinterpret_cast<uint8_t*>(pixels_.data());
    geSpan.depthRow = reinterpret_cast<uint8_t*>(depth_.data());
    geSpan.depthLeft = 0;
    geSpan.x = 3;
    geSpan.count = kCount;
  }

  struct Drawn {
    std::vector<uint16_t> pixels;
    std::vector<uint32_t> depth;
    geLanes fogComplement, fogTerm, colour;
    uint32_t depthWord;
  };

  // Runs the routine on the chosen path, copies out what it left, then restores the state and both
  // buffers. Two calls in a row therefore start from identical input.
  Drawn Draw(void (*routine)(), bool simd) {
    const geSpanState start = geSpan;
    const std::vector<uint16_t> pixels = pixels_;
    const std::vector<uint32_t> depth = depth_;
    geSetSpanSimd(simd);
    routine();
    Drawn drawn{pixels_, depth_, geSpan.fogComplement, geSpan.fogTerm, geSpan.colour, geSpan.depth};
    geSpan = start;
    pixels_ = pixels;
    depth_ = depth;
    // The row pointers must point into the vectors' current storage, so they are set again after
    // the assignments.
    geSpan.row = reinterpret_cast<uint8_t*>(pixels_.data());
    geSpan.depthRow = reinterpret_cast<uint8_t*>(depth_.data());
    return drawn;
  }

  std::vector<uint16_t> texels_, pixels_;
  std::vector<uint32_t> depth_;
  bool simd_ = false;
};

TEST_F(SpanBothWays, EveryRoutineDrawsTheSamePixelsAndDepth) {
  // Without the lane instructions there is no second path to compare with.
  if (!geSpanSimdAvailable()) GTEST_SKIP() << "built without the lane instructions";
  struct Case {
    const char* name;
    void (*routine)();
    int32_t format;  // 2 1-5-5-5 (masked), 3 5-6-5, 4 4-4-4-4
    int32_t depthTest = 1;
  } cases[] = {
      {"shaded", geSpanShaded, 3},
      {"shaded z", geSpanShadedZ, 3},
      {"blended", geSpanBlended, 3},
      {"blended z", geSpanBlendedZ, 3},
      {"texel alpha", geSpanTextureAlpha, 4},
      {"texel alpha z", geSpanTextureAlphaZ, 4},
      {"masked", geSpanMasked, 2},
      {"perspective", geSpanPerspective, 3},
      {"perspective without depth", geSpanPerspective, 3, 0},
      {"perspective masked", geSpanPerspective, 2},
      {"perspective masked without depth", geSpanPerspective, 2, 0},
      {"perspective texel alpha", geSpanPerspective, 4},
      {"wrapped", geSpanWrappedShaded, 3},
      {"wrapped z", geSpanWrappedShadedZ, 3},
  };
  // One generator serves all the cases in turn, so adding or reordering a case changes the spans
  // of those after it.
  std::mt19937 random(7);
  for (const Case& c : cases)
    for (int round = 0; round < 40; ++round) {
      Randomise(random, c.format);
      // Must follow Randomise, which sets the depth test to 1.
      geSpan.depthTest = c.depthTest;
      const Drawn simd = Draw(c.routine, true), scalar = Draw(c.routine, false);
      int changed = 0;
      // Draw has put the original pixels back, so pixels_ is the picture before drawing.
      for (size_t i = 0; i < pixels_.size(); ++i) changed += simd.pixels[i] != pixels_[i];
      // Two paths that both drew nothing would compare equal, so each span must change at least
      // one pixel.
      EXPECT_GT(changed, 0) << c.name << " round " << round << ": the span drew nothing";
      ASSERT_EQ(simd.pixels, scalar.pixels) << c.name << " round " << round;
      ASSERT_EQ(simd.depth, scalar.depth) << c.name << " round " << round;
      ASSERT_TRUE(Same(simd.fogComplement, scalar.fogComplement)) << c.name;
      ASSERT_TRUE(Same(simd.fogTerm, scalar.fogTerm)) << c.name;
      ASSERT_TRUE(Same(simd.colour, scalar.colour)) << c.name;
      ASSERT_EQ(simd.depthWord, scalar.depthWord) << c.name;
    }
}

}  // namespace

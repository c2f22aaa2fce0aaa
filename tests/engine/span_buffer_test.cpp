// The span buffer's row lists: which span keeps an overlap, splits, drops, pool ends and flushes.
#include "engine/ge_span_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/ge_errors.h"
#include "engine/ge_software.h"
#include "engine_fixture.h"

namespace {

using Span = std::tuple<uint32_t, uint32_t>;

class SpanBufferTest : public engine_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    geRendererBackEnd* backEnd = nullptr;
    ASSERT_EQ(geSoftwareCreateContext(&backEnd), kGeNoError);
    context.reset(static_cast<geSoftwareContext*>(backEnd));
    ASSERT_EQ(context->Bind(geDisplayRect{0, 0, 64, 8}, 3, 0), kGeNoError);
    ASSERT_EQ(geCreateSpanBuffer(context.get(), 16, &buffer), kGeNoError);
  }
  void TearDown() override {
    geDestroySpanBuffer(buffer);
    context.reset();
    EngineTest::TearDown();
  }
  // A node of constant 1/w (or sloped by dw) from the pool.
  geSpanNode* Node(uint32_t start, uint32_t end, float w, float dw = 0) {
    geSpanNode* n = &buffer->nodes[static_cast<size_t>(buffer->nextNode++)];
    *n = geSpanNode{start, end, w, w + dw * static_cast<float>(end - start), dw, nullptr, nullptr, &segment};
    return n;
  }
  std::vector<Span> Row(int32_t row = 0) const {
    std::vector<Span> spans;
    for (const geSpanNode* n = buffer->rows[static_cast<size_t>(row)].sentinel.next; n; n = n->next)
      spans.emplace_back(n->start, n->end);
    return spans;
  }

  std::unique_ptr<geSoftwareContext> context;
  geSpanBuffer* buffer = nullptr;
  geSpanSegment segment{};
};

TEST_F(SpanBufferTest, InsertionCases) {
  struct Case {
    const char* what;
    std::vector<std::tuple<uint32_t, uint32_t, float, float>> inserts;  // start, end, 1/w, step
    std::vector<Span> row;
  } cases[] = {
      {"disjoint spans keep their order", {{20, 30, 1, 0}, {0, 10, 1, 0}}, {{0, 10}, {20, 30}}},
      {"a covered farther span is dropped", {{0, 20, 2, 0}, {5, 10, 1, 0}}, {{0, 20}}},
      {"a nearer span splits a farther one", {{0, 20, 1, 0}, {5, 10, 2, 0}}, {{0, 5}, {5, 10}, {10, 20}}},
      {"crossing depths: nearer at the middle takes the overlap", {{0, 20, 1, 0.1f}, {10, 30, 3, -0.05f}},
       {{0, 10}, {10, 30}}},
      {"equal depths: the later end keeps the overlap", {{5, 15, 1, 0}, {0, 10, 1, 0}}, {{0, 5}, {5, 15}}},
      {"equal depths and ends: the new span keeps it", {{5, 10, 1, 0}, {0, 10, 1, 0}}, {{0, 10}}},
      {"a nearer new span removes covered old ones", {{2, 4, 1, 0}, {6, 8, 1, 0}, {0, 10, 2, 0}}, {{0, 10}}},
  };
  for (const Case& c : cases) {
    geResetSpanBuffer(buffer);
    for (auto [s, e, w, dw] : c.inserts) geSpanBufferInsert(buffer, 0, Node(s, e, w, dw));
    EXPECT_EQ(Row(), c.row) << c.what;
    EXPECT_EQ(buffer->rows[0].count, static_cast<int32_t>(c.row.size())) << c.what;
    EXPECT_EQ(buffer->spanTotal, static_cast<int32_t>(c.row.size())) << c.what;
  }
}

TEST_F(SpanBufferTest, RowsThatRoundToNoPixelTakeNothingAndThePoolsStopAtTheirEnd) {
  geTrapezoid t{};
  t.top = 0;
  t.bottom = 8;
  t.leftLine = geMakeTrapezoidLine(10.2f, 0, 10.2f, 8);
  t.rightLine = geMakeTrapezoidLine(10.8f, 0, 10.8f, 8);  // xs = xe = 11 on every row
  t.frame = reinterpret_cast<uint8_t*>(this);
  t.clipRight = 64;
  t.clipBottom = 8;
  t.affine = 1;
  geSpanBufferAddTrapezoid(buffer, &t);
  EXPECT_EQ(buffer->nextSegment, 0);
  EXPECT_EQ(buffer->nextNode, 0);
  // Wide rows: 8 rows per trapezoid, 16 in the pools; the third trapezoid finds them empty.
  t.rightLine = geMakeTrapezoidLine(60, 0, 60, 8);
  for (int i = 0; i < 3; ++i) geSpanBufferAddTrapezoid(buffer, &t);
  EXPECT_EQ(buffer->nextSegment, 16);
  EXPECT_LE(buffer->nextNode, 16);
}

// Two segments that paint their own colours: a farther span over 0..10, a nearer one over 2..6.
// The flush draws the farther colour on 0..2 and 6..10 and the nearer one between, each pixel
// once; a nearer span over the whole width leaves only its own colour.
TEST_F(SpanBufferTest, AFlushDrawsOnlyTheSurvivors) {
  std::vector<uint16_t> frame(64 * 8, 0);
  context->pixels = reinterpret_cast<uint8_t*>(frame.data());
  context->pitch = 128;
  static int painted;
  auto paint = [](uint16_t colour) {
    for (int32_t i = 0; i < geSpan.count; ++i) {
      uint16_t& pixel = reinterpret_cast<uint16_t*>(geSpan.row)[geSpan.x + i];
      painted += pixel != 0;  // a pixel painted twice
      pixel = colour;
    }
  };
  static decltype(paint)* painter;
  painter = &paint;
  segment.routine = [] { (*painter)(7); };
  segment.frameRow = context->pixels;
  geSpanSegment nearer = segment;
  nearer.routine = [] { (*painter)(9); };

  painted = 0;
  geSpanBufferInsert(buffer, 0, Node(0, 10, 1));
  geSpanNode* middle = Node(2, 6, 2);
  middle->segment = &nearer;
  geSpanBufferInsert(buffer, 0, middle);
  ASSERT_EQ(geFlushSpanBuffer(buffer), kGeNoError);
  const std::vector<uint16_t> split = {7, 7, 9, 9, 9, 9, 7, 7, 7, 7, 0};
  EXPECT_EQ(std::vector<uint16_t>(frame.begin(), frame.begin() + 11), split);
  EXPECT_EQ(painted, 0);

  std::fill(frame.begin(), frame.end(), 0);
  geResetSpanBuffer(buffer);
  geSpanBufferInsert(buffer, 0, Node(0, 10, 1));
  geSpanNode* cover = Node(0, 10, 2);
  cover->segment = &nearer;
  geSpanBufferInsert(buffer, 0, cover);
  ASSERT_EQ(geFlushSpanBuffer(buffer), kGeNoError);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(frame[static_cast<size_t>(x)], 9) << x;
  EXPECT_EQ(buffer->rows[0].count, 1);
  EXPECT_EQ(painted, 0);
}

}  // namespace

/*
 * Turns trapezoids into per-row spans, settles at insertion which span is visible, and draws the
 * surviving pieces at flush. Each row is a linked list sorted by x without overlaps, and its nodes
 * come from a fixed pool shared by the rows. A node holds its pixel range and w; the gradients sit
 * in a segment that split nodes share. Textures also chain their nodes, so a flush can go by
 * texture instead of by row. Resetting rewinds the pools but leaves the texture chains, which must
 * be emptied before nodes are reused.
 */
#include "engine/ge_span_buffer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/ge_errors.h"
#include "engine/ge_software.h"

namespace {

// Non-finite or huge input becomes 0. Other values go through 64 bits and keep the low 32, so
// 4294967301.0 wraps to 5 where a direct cast would be undefined.
int32_t GeSpanBufferTrunc(double v) {
  if (!std::isfinite(v) || v > 9.2e18 || v < -9.2e18) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v)));
}

float WAt(const geSpanNode* node, double x) {
  return static_cast<float>(node->wStart + node->dw * (x - node->start));
}

// Does the counting and texture chaining only; the caller links the node into its row. Chaining at
// the head means a texture's newest node is drawn first.
void Push(geSpanBuffer* buffer, int32_t row, geSpanNode* node) {
  buffer->rows[row].count += 1;
  buffer->spanTotal += 1;
  geSoftwareTexture* texture = node->segment ? node->segment->texture : nullptr;
  if (texture) {
    node->nextOfTexture = texture->spans;
    texture->spans = node;
  }
}

void Unlink(geSpanBuffer* buffer, int32_t row, geSpanNode* previous, geSpanNode* node) {
  previous->next = node->next;
  // The node stays in its texture's singly linked chain, so a zero wStart marks it dead for the
  // texture-ordered flush.
  node->wStart = 0;
  buffer->rows[row].count -= 1;
  buffer->spanTotal -= 1;
}

}  // namespace

// On success the caller owns the buffer and releases it with geDestroySpanBuffer; on failure *out
// is left untouched. The context is kept by pointer and read at flush, so it must still exist
// then.
int32_t geCreateSpanBuffer(geSoftwareContext* context, int32_t capacity, geSpanBuffer** out) {
  if (!context || !out) return kGeNullPtrParam;
  auto* buffer = new (std::nothrow) geSpanBuffer;
  if (!buffer) return kGeOutOfMemory;
  buffer->context = context;
  try {
    // Both pools get their full size here. Rows, nodes and texture chains hold raw pointers into
    // them, so growing them later would leave those pointers dangling.
    buffer->segments.resize(static_cast<size_t>(std::max(capacity, 0)));
    buffer->nodes.resize(static_cast<size_t>(std::max(capacity, 0)));
  } catch (const std::bad_alloc&) {
    delete buffer;
    return kGeOutOfMemory;
  }
  buffer->segmentCapacity = buffer->nodeCapacity = std::max(capacity, 0);
  int32_t result = geResizeSpanBuffer(context->viewport, buffer);
  if (result != kGeNoError) {
    delete buffer;
    return result;
  }
  *out = buffer;
  return kGeNoError;
}

// Nodes are not wiped, only made available again. Texture chains may still reach them, so these
// need geClearSpanBufferTextures or a texture-ordered flush as well.
int32_t geResetSpanBuffer(geSpanBuffer* buffer) {
  if (!buffer) return kGeNullPtrParam;
  for (geSpanRow& row : buffer->rows) {
    row.count = 0;
    row.sentinel.next = nullptr;
  }
  buffer->spanTotal = 0;
  buffer->nextNode = buffer->nextSegment = 0;
  return kGeNoError;
}

int32_t geResizeSpanBuffer(const geDisplayRect& viewport, geSpanBuffer* buffer) {
  if (!buffer) return kGeNullPtrParam;
  const int32_t rows = std::max(viewport.bottom - viewport.top, 0);
  try {
    // Only added rows start empty; surviving rows keep their lists until a reset. An inverted
    // viewport yields zero rows.
    buffer->rows.resize(static_cast<size_t>(rows), geSpanRow{});
  } catch (const std::bad_alloc&) {
    return kGeOutOfMemory;
  }
  buffer->rowCount = rows;
  buffer->viewport = viewport;
  return kGeNoError;
}

// Walks the row from its sentinel, which gives even the first node a predecessor. At each overlap
// the losing span is trimmed, split or removed, until the new node finds a gap or is hidden
// entirely.
void geSpanBufferInsert(geSpanBuffer* buffer, int32_t row, geSpanNode* n) {
  geSpanNode* p = &buffer->rows[row].sentinel;
  geSpanNode* c = p->next;
  while (true) {
    if (!c) {
      n->next = nullptr;
      p->next = n;
      Push(buffer, row, n);
      return;
    }
    if (n->end > c->start && n->start < c->end) {
      // a is whichever span ends first, and equal ends make the existing span a. The overlap
      // therefore runs from overlapLeft to a->end.
      geSpanNode* a = n->end < c->end ? n : c;
      geSpanNode* b = a == n ? c : n;
      const double overlapLeft = std::max(a->start, b->start);
      const float gainB = WAt(b, a->end) - WAt(a, a->end);
      const float gainA = WAt(a, overlapLeft) - WAt(b, overlapLeft);
      // Larger w wins. With a at 0.5 over 0..10 and b at 0.3 over 5..20, gainA is 0.2 and gainB is
      // -0.2, so b shrinks to 10..20. If the two cross inside the overlap, the bigger lead takes
      // all of it, with no cut at the crossing. Ties go to b.
      if (gainA > gainB) {
        if (b->start < a->start) {
          // B's part left of A stays visible as a node of its own.
          if (buffer->nextNode >= buffer->nodeCapacity) return;
          geSpanNode* keep = &buffer->nodes[static_cast<size_t>(buffer->nextNode++)];
          *keep = *b;
          keep->end = a->start;
          keep->wEnd = WAt(b, a->start);
          keep->next = c;
          p->next = keep;
          Push(buffer, row, keep);
          // Whatever is linked or unlinked next must follow the kept piece, or the row would lose
          // it.
          p = keep;
        }
        if (b->end > a->end) {
          b->wStart = WAt(b, a->end);
          b->start = a->end;
        } else {
          if (b == n) return;
          Unlink(buffer, row, p, c);
          c = p->next;
          continue;
        }
      } else {
        if (a->start < b->start) {
          a->wEnd = WAt(a, b->start);
          a->end = b->start;
        } else {
          if (a == n) return;
          Unlink(buffer, row, p, c);
          c = p->next;
          continue;
        }
      }
    }
    // Checked after trimming, because a cut may just have moved the new node's end back to c's
    // start.
    if (n->end <= c->start) {
      n->next = c;
      p->next = n;
      Push(buffer, row, n);
      return;
    }
    p = c;
    c = c->next;
  }
}

void geSpanBufferAddTrapezoid(geSpanBuffer* buffer, const geTrapezoid* t) {
  if (!buffer || !t) return;
  int32_t ystart, yend;
  geTrapezoidRows(t->top, t->bottom, &ystart, &yend);
  ystart = std::max(ystart, std::max(t->clipTop, buffer->viewport.top));
  yend = std::min(yend, std::min(t->clipBottom, buffer->viewport.top + buffer->rowCount));
  if (yend <= ystart) return;
  // Distance in rows from the top, truncated to 1/256, to the first row drawn, including rows
  // removed by clipping. A top of 10.3 with ystart 11 gives (2816 - 2636) / 256, about 0.703.
  const double dy0 = (256.0 * ystart - std::trunc(256.0 * t->top)) / 256.0;
  // Each edge is read as nine consecutive value and per-row step pairs starting at x, so the field
  // order in the edge type must match the indices used below.
  const float* le = &t->left.x;
  const float* re = &t->right.x;
  double left[9], step[9], diff[9], diffStep[9];
  for (int i = 0; i < 9; ++i) {
    step[i] = le[2 * i + 1];
    left[i] = le[2 * i] + step[i] * dy0;
    diff[i] = re[2 * i] + re[2 * i + 1] * dy0 - left[i];
    diffStep[i] = re[2 * i + 1] - step[i];
  }
  geSpan.rowsScanned += yend - ystart;
  geSpan.spanBufferRows += yend - ystart;
  for (int32_t y = ystart; y < yend; ++y) {
    const int32_t L = geTrapezoidLineAt(t->leftLine, y), R = geTrapezoidLineAt(t->rightLine, y);
    // Rounds 24.8 fixed point up to a whole pixel: 2560 gives 10, 2561 gives 11. Both ends round
    // alike, so xe is exclusive and spans meeting at an edge share no pixel.
    int32_t xs = L + 255 < 0 ? 0 : static_cast<int32_t>((static_cast<uint32_t>(L) + 255) >> 8);
    int32_t xe = R + 255 < 0 ? 0 : static_cast<int32_t>((static_cast<uint32_t>(R) + 255) >> 8);
    xs = std::max(xs, t->clipLeft);
    xe = std::min(xe, t->clipRight);
    // The pools stop at their end: rows beyond them are dropped for this frame.
    if (xs < xe && R > L && buffer->nextSegment < buffer->segmentCapacity && buffer->nextNode < buffer->nodeCapacity) {
      // Reciprocal of the unclipped width in pixels: edges 512 units apart give 0.5. The R > L
      // test keeps the divisor above zero.
      const double inv = 256.0 / (static_cast<double>(R) - L);
      geSpanSegment& s = buffer->segments[static_cast<size_t>(buffer->nextSegment++)];
      // Segment values belong to the exact left edge, not to the first pixel. Trimming a node thus
      // never has to touch them, as DrawNode steps in from leftX.
      s.leftX = L;
      s.u = static_cast<float>(left[1]);
      s.v = static_cast<float>(left[2]);
      s.du = static_cast<float>(diff[1] * inv);
      s.dv = static_cast<float>(diff[2] * inv);
      s.texture = t->texture;
      s.routine = t->routine;
      s.affine = t->affine;
      s.depthRow = t->depth ? t->depth + static_cast<intptr_t>(y - t->depthTop) * t->depthPitch : nullptr;
      s.depthLeft = t->depthLeft;
      s.frameRow = t->frame + static_cast<intptr_t>(y) * t->pitch;
      s.fog = static_cast<float>(left[4]);
      s.red = static_cast<float>(left[5]);
      s.green = static_cast<float>(left[6]);
      s.blue = static_cast<float>(left[7]);
      s.alpha = static_cast<float>(left[8]);
      s.dfog = static_cast<float>(diff[4] * inv);
      s.dred = static_cast<float>(diff[5] * inv);
      s.dgreen = static_cast<float>(diff[6] * inv);
      s.dblue = static_cast<float>(diff[7] * inv);
      s.dalpha = static_cast<float>(diff[8] * inv);
      s.colourFlag = 1;
      geSpanNode& node = buffer->nodes[static_cast<size_t>(buffer->nextNode++)];
      node.start = static_cast<uint32_t>(xs);
      node.end = static_cast<uint32_t>(xe);
      node.dw = static_cast<float>(diff[3] * inv);
      // w is advanced from the edge to pixel xs, since insertion compares it at whole pixel
      // positions.
      node.wStart = static_cast<float>(left[3] + ((256.0 * xs - L) / 256.0) * node.dw);
      node.wEnd = node.wStart + node.dw * static_cast<float>(xe - xs);
      node.next = node.nextOfTexture = nullptr;
      node.segment = &s;
      geSpanBufferInsert(buffer, y - buffer->viewport.top, &node);
    }
    // Runs for skipped rows too, otherwise the values would fall behind y.
    for (int i = 0; i < 9; ++i) {
      left[i] += step[i];
      diff[i] += diffStep[i];
    }
  }
}

namespace {

void DrawNode(geSoftwareContext* context, const geSpanNode* node, float depthAdd, float depthMultiply,
              uint32_t frameTag) {
  const geSpanSegment* s = node->segment;
  if (!s || !s->routine || node->end <= node->start) return;
  // Pixels between the segment's left edge and the node's current start; leftX 2561 and start 20
  // give about 9.996.
  const double frac = (256.0 * node->start - s->leftX) / 256.0;
  geSpan.x = static_cast<int32_t>(node->start);
  geSpan.count = static_cast<int32_t>(node->end - node->start);
  geSpan.row = s->frameRow;
  geSpan.depthRow = s->depthRow;
  geSpan.depthLeft = s->depthLeft;
  if (s->affine) {
    geSpan.u = GeSpanBufferTrunc(frac * s->du + s->u);
    geSpan.v = GeSpanBufferTrunc(frac * s->dv + s->v);
    geSpan.du = GeSpanBufferTrunc(s->du);
    geSpan.dv = GeSpanBufferTrunc(s->dv);
  } else {
    geSpan.uw = frac * s->du + s->u;
    geSpan.vw = frac * s->dv + s->v;
    geSpan.duw = s->du;
    geSpan.dvw = s->dv;
  }
  if (s->colourFlag) {
    geSpan.dfog = GeSpanBufferTrunc(s->dfog);
    // The start is built from the already truncated step, so it agrees with what the routine will
    // add per pixel: a dfog of 2.7 counts as 2.
    geSpan.fog = GeSpanBufferTrunc(geSpan.dfog * frac + s->fog);
    geSpan.dred = GeSpanBufferTrunc(s->dred);
    geSpan.red = GeSpanBufferTrunc(geSpan.dred * frac + s->red);
    geSpan.dgreen = GeSpanBufferTrunc(s->dgreen);
    geSpan.green = GeSpanBufferTrunc(geSpan.dgreen * frac + s->green);
    geSpan.dblue = GeSpanBufferTrunc(s->dblue);
    geSpan.blue = GeSpanBufferTrunc(geSpan.dblue * frac + s->blue);
  }
  const geSoftwareTexture* texture = s->texture;
  geLoadSpanTexture(texture);
  if (texture)
    geSpan.texture = geGetPixelFormatShading(texture->format);
  else
    geSpan.flat = context->flatColour;
  geSpan.affine = s->affine;
  geSpan.rw = node->wStart;
  geSpan.drw = node->dw;
  geSpan.ddepth = GeSpanBufferTrunc(static_cast<double>(node->dw) * depthMultiply);
  // The tag fills the top byte, so it stays intact only while the scaled depth fits in 24 bits.
  // Tag 3 with depth 0x800000 gives 0x03800000.
  geSpan.depth = static_cast<uint32_t>(GeSpanBufferTrunc(static_cast<double>(node->wStart) * depthMultiply + depthAdd)) | frameTag;
  s->routine();
}

}  // namespace

// Draws what insertion left visible. Row lists survive the flush, so geResetSpanBuffer has to run
// before the next set of spans.
int32_t geFlushSpanBuffer(geSpanBuffer* buffer) {
  if (!buffer) return kGeNullPtrParam;
  geSoftwareContext* context = buffer->context;
  geSpan.spanCycles = 0;
  geSpan.rowsScannedByTrapezoids = 0;
  const float depthAdd = context->depthA * 16777216.0f, depthMultiply = context->depthB * 16777216.0f;
  const uint32_t frameTag = static_cast<uint32_t>(context->depthTag) << 24;
  const bool z = context->context.word[17].i == 3;
  // Spans either test depth or write it, never both.
  geSpan.depthTest = z;
  geSpan.depthWrite = !z;
  if (context->context.word[20].i) {
    // Spans within a row do not overlap, so drawing them grouped by texture needs no depth order.
    for (geSoftwareTexture* texture = context->textures; texture; texture = texture->next) {
      for (geSpanNode* node = texture->spans; node; node = node->nextOfTexture)
        if (node->wStart != 0) DrawNode(context, node, depthAdd, depthMultiply, frameTag);
      texture->spans = nullptr;
    }
  } else {
    for (geSpanRow& row : buffer->rows)
      for (geSpanNode* node = row.sentinel.next; node; node = node->next)
        DrawNode(context, node, depthAdd, depthMultiply, frameTag);
  }
  context->statistics.word[19].i += geSpan.spanCycles;
  context->statistics.word[18].i += geSpan.rowsScannedByTrapezoids;
  return kGeNoError;
}

// Empties the chains of the context's textures without touching the nodes, so none leads into a
// pool that is reused or freed.
int32_t geClearSpanBufferTextures(geSoftwareContext* context) {
  if (!context) return kGeNullPtrParam;
  for (geSoftwareTexture* texture = context->textures; texture; texture = texture->next) texture->spans = nullptr;
  return kGeNoError;
}

// Null is accepted. Texture chains are not emptied here and may still point into the freed nodes.
int32_t geDestroySpanBuffer(geSpanBuffer* buffer) {
  delete buffer;
  return kGeNoError;
}

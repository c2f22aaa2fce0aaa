#pragma once
// The span buffer: per-row lists of non-overlapping spans. A new span cuts away what it covers of
// older ones or is itself cut to where it is in front; at the end of the pass every surviving span
// is drawn once through its span routine, in row order or texture by texture.
#include <cstdint>
#include <vector>

#include "engine/ge_display.h"
#include "engine/ge_raster.h"

struct geSpanSegment {
  int32_t leftX;  // 24.8
  float u, v, du, dv;
  geSoftwareTexture* texture;
  geSpanRoutine routine;
  int32_t affine;
  uint8_t* depthRow;
  int32_t depthLeft;
  uint8_t* frameRow;
  float fog, red, green, blue, alpha;
  float dfog, dred, dgreen, dblue, dalpha;
  int32_t colourFlag;
};

struct geSpanNode {
  uint32_t start, end;
  float wStart, wEnd, dw;
  geSpanNode* next;
  geSpanNode* nextOfTexture;
  geSpanSegment* segment;
};

struct geSpanRow {
  int32_t count;
  geSpanNode sentinel;
};

struct geSpanBuffer {
  int32_t nextNode = 0;
  int32_t nextSegment = 0;
  geSoftwareContext* context = nullptr;
  int32_t rowCount = 0;
  std::vector<geSpanRow> rows;
  geDisplayRect viewport{};
  int32_t segmentCapacity = 0;
  std::vector<geSpanSegment> segments;
  int32_t nodeCapacity = 0;
  std::vector<geSpanNode> nodes;
  int32_t spanTotal = 0;
};

int32_t geCreateSpanBuffer(geSoftwareContext* context, int32_t capacity, geSpanBuffer** out);
int32_t geResetSpanBuffer(geSpanBuffer* buffer);
int32_t geResizeSpanBuffer(const geDisplayRect& viewport, geSpanBuffer* buffer);
void geSpanBufferAddTrapezoid(geSpanBuffer* buffer, const geTrapezoid* trapezoid);
int32_t geFlushSpanBuffer(geSpanBuffer* buffer);
int32_t geClearSpanBufferTextures(geSoftwareContext* context);
int32_t geDestroySpanBuffer(geSpanBuffer* buffer);
// Inserts one node into row `row` (the insertion step of a trapezoid row).
void geSpanBufferInsert(geSpanBuffer* buffer, int32_t row, geSpanNode* node);

#pragma once
// Immediate geometry the renderers draw besides objects: line lists and triangle lists.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/ge_errors.h"

struct geTexture;

// The most vertices a line or triangle list may have: the back ends refuse longer lists.
constexpr int32_t kGeMaxListVertices = 1024;

// Word `index` of a list's vertex data, as an integer or a float.
inline uint32_t geListWord(const void* base, size_t index) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(base) + 4 * index, 4);
  return v;
}
inline float geListFloat(const void* base, size_t index) {
  float v;
  std::memcpy(&v, static_cast<const uint8_t*>(base) + 4 * index, 4);
  return v;
}

struct geLineList {
  float colour[3];
  int32_t vertexCount;
  int32_t lineCount;
  const float* vertices;  // x, y, z per point
  const int32_t* first;   // first-end indices, one per line (low 16 bits used)
  const int32_t* second;  // second-end indices
};

// Checks a line list before any back end draws it: at most 1024 vertices and lines, arrays
// present for what the counts name, every end index within the vertices.
inline int32_t geCheckLineList(const geLineList& list) {
  if (list.vertexCount > kGeMaxListVertices || list.lineCount > kGeMaxListVertices) return kGeIndexOutOfRange;
  if (list.vertexCount < 0 || list.lineCount < 0) return kGeIndexOutOfRange;
  if ((list.vertexCount && !list.vertices) || (list.lineCount && (!list.first || !list.second)))
    return kGeNullPtrParam;
  for (int32_t i = 0; i < list.lineCount; ++i)
    if ((list.first[i] & 0xffff) >= list.vertexCount || (list.second[i] & 0xffff) >= list.vertexCount)
      return kGeIndexOutOfRange;
  return kGeNoError;
}

constexpr int32_t kGeTriangleListPrelit = 0x1;
constexpr int32_t kGeTriangleListScreenSpace = 0x2;
constexpr int32_t kGeTriangleListFilter = 0x4;

// Vertex layouts, 32-bit words: screen space x, y, z, 1/w, u, v, colour; pre-lit x, y, z, u, v,
// colour; otherwise x, y, z, u, v, normal x, y, z. Colours are 0xAARRGGBB words.
struct geTriangleList {
  int32_t flags;
  float colour[3];
  int32_t lightingMode;
  float alpha;
  geTexture* texture;
  int32_t filterMode;
  int32_t vertexCount;
  const void* vertices;
  int32_t indexKind;  // 0 list, 1 fan, 2 strip
  int32_t indexCount;
  const int32_t* indices;  // low 16 bits used
};

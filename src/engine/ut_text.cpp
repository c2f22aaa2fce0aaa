/*
 * Compares text byte by byte, folding only A to Z, and makes counted copies whose terminator is
 * the last byte of utAlloc's zero-filled block.
 */
#include "engine/ut_text.h"

#include <cstring>

#include "engine/ge_errors.h"
#include "engine/ut_alloc.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

bool utEqualIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (Lower(*a) != Lower(*b)) return false;
  // True only when both texts ended together, so "ab" and "abc" differ.
  return *a == *b;
}

int32_t utCopyText(const char* text, size_t length, char** out) {
  if (!text || !out) return kGeNullPtrParam;
  void* block = nullptr;
  int32_t result = utAlloc(static_cast<uint32_t>(length + 1), &block);
  if (result != kGeNoError) return result;
  std::memcpy(block, text, length);
  *out = static_cast<char*>(block);
  return kGeNoError;
}

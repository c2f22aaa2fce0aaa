/*
 * Wraps the C allocator so that new memory arrives zeroed and a running byte total is kept. The
 * total counts usable sizes, not requested ones, because utFree can read those back from the block
 * itself. Blocks passed to utFree or utRealloc must therefore come from here.
 */
#include "engine/ut_alloc.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "engine/ge_errors.h"

namespace {

int32_t g_allocated = 0;
int32_t g_fail_countdown = 0;  // utFailNthAllocation

int32_t BlockSize(void* block) { return static_cast<int32_t>(malloc_usable_size(block)); }

}  // namespace

int32_t utAlloc(uint32_t size, void** out) {
  if (!out) return kGeNullPtrParam;
  // Works once: after utFailNthAllocation(3) two calls go ahead, the third fails and the countdown
  // rests at 0.
  if (g_fail_countdown > 0 && --g_fail_countdown == 0) {
    *out = nullptr;
    return kGeOutOfMemory;
  }
  void* block = std::malloc(size ? size : 1);
  *out = block;
  if (!block) return kGeOutOfMemory;
  int32_t usable = BlockSize(block);
  std::memset(block, 0, static_cast<size_t>(usable));
  g_allocated += usable;
  return kGeNoError;
}

int32_t utRealloc(uint32_t size, void** block) {
  if (!block) return kGeNullPtrParam;
  if (!*block) return utAlloc(size, block);
  int32_t old_size = BlockSize(*block);
  void* resized = std::realloc(*block, size ? size : 1);
  if (!resized) {
    // The caller loses its pointer either way; freeing keeps the block from leaking.
    utFree(*block);
    *block = nullptr;
    return kGeOutOfMemory;
  }
  int32_t new_size = BlockSize(resized);
  // Only the new tail needs clearing, as utAlloc zeroed the block up to its old usable size.
  if (new_size > old_size)
    std::memset(static_cast<char*>(resized) + old_size, 0, static_cast<size_t>(new_size - old_size));
  g_allocated += new_size - old_size;
  *block = resized;
  return kGeNoError;
}

int32_t utFree(void* block) {
  if (!block) return kGeNullPtrParam;
  g_allocated -= BlockSize(block);
  std::free(block);
  return kGeNoError;
}

int32_t utGetAllocatedBytes(int32_t* total) {
  if (!total) return kGeNullPtrParam;
  *total = g_allocated;
  return kGeNoError;
}

void utFailNthAllocation(int32_t n) { g_fail_countdown = n > 0 ? n : 0; }

int32_t utInitAllocCounters() {
  g_allocated = 0;
  return kGeNoError;
}

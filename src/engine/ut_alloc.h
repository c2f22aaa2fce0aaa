#pragma once
// The engine allocator: every engine record is allocated here, and a running total of the bytes
// currently allocated is kept for the client's statistics overlay. The total counts each block
// at the size the C runtime reports for it, on allocation and on release alike, so it returns to
// its start when every block is freed.
#include <cstdint>

// A zero-filled block of at least `size` bytes (a size of 0 still gives a block); 2 on failure,
// with *out null.
int32_t utAlloc(uint32_t size, void** out);
// Resizes *block to `size` bytes; bytes past the old size are zero. On failure the old block is
// freed, *block becomes null and the result is 2.
int32_t utRealloc(uint32_t size, void** block);
// Frees a block of utAlloc or utRealloc; the block must not be null.
int32_t utFree(void* block);
int32_t utGetAllocatedBytes(int32_t* total);
// For tests of the failure paths: the n-th utAlloc from now (1: the next one) fails as when the
// C runtime has no memory left; 0 lets every one succeed. Main thread only, like the engine.
void utFailNthAllocation(int32_t n);
int32_t utInitAllocCounters();

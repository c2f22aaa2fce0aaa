/*
 * Carves blocks out of one engine allocation, with the bookkeeping stored in that memory, so the
 * following block is found by adding a block's size to its address. Allocation searches the free
 * list from the front and splits a block when the remainder can stand alone. Freeing absorbs the
 * free blocks that follow and puts the result at one end of the list, which is therefore not in
 * address order. A pointer must go back to the heap it came from, because its size is read from
 * the word in front of it.
 */
#include "engine/ut_heap.h"

#include <cstring>

#include "engine/ge_errors.h"
#include "engine/ut_alloc.h"

namespace {

// Used blocks keep this minimum too, so that each has room for both links once it is freed.
constexpr uint32_t kMinBlock = 12;
// Sizes are multiples of 4, which leaves bit 0 spare for the flag.
constexpr uint32_t kFreeBit = 1;
constexpr uint32_t kNoBlock = 0xffffffffu;  // a free-list link to nothing

uint32_t Word(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, sizeof(value));
  return value;
}
void SetWord(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof(value)); }

uint32_t SizeOf(const uint8_t* block) { return Word(block) & ~kFreeBit; }
bool IsFree(const uint8_t* block) { return (Word(block) & kFreeBit) != 0; }

// Offset 0 is the heap's first block, so a missing link needs a value of its own.
uint8_t* At(utHeap* heap, uint32_t offset) { return offset == kNoBlock ? nullptr : heap->block + offset; }
uint32_t OffsetOf(utHeap* heap, const uint8_t* block) {
  return block ? static_cast<uint32_t>(block - heap->block) : kNoBlock;
}

uint8_t* PreviousFree(utHeap* heap, const uint8_t* block) { return At(heap, Word(block + 4)); }
uint8_t* NextFree(utHeap* heap, const uint8_t* block) { return At(heap, Word(block + 8)); }
void SetPreviousFree(utHeap* heap, uint8_t* block, const uint8_t* previous) {
  SetWord(block + 4, OffsetOf(heap, previous));
}
void SetNextFree(utHeap* heap, uint8_t* block, const uint8_t* next) { SetWord(block + 8, OffsetOf(heap, next)); }

void Unlink(utHeap* heap, uint8_t* block) {
  uint8_t* previous = PreviousFree(heap, block);
  uint8_t* next = NextFree(heap, block);
  if (previous)
    SetNextFree(heap, previous, next);
  else
    heap->firstFree = next;
  if (next)
    SetPreviousFree(heap, next, previous);
  else
    heap->lastFree = previous;
}

void PushFront(utHeap* heap, uint8_t* block) {
  SetPreviousFree(heap, block, nullptr);
  SetNextFree(heap, block, heap->firstFree);
  if (heap->firstFree)
    SetPreviousFree(heap, heap->firstFree, block);
  else
    heap->lastFree = block;
  heap->firstFree = block;
}

void PushBack(utHeap* heap, uint8_t* block) {
  SetNextFree(heap, block, nullptr);
  SetPreviousFree(heap, block, heap->lastFree);
  if (heap->lastFree)
    SetNextFree(heap, heap->lastFree, block);
  else
    heap->firstFree = block;
  heap->lastFree = block;
}

}  // namespace

int32_t utCreateHeap(uint32_t size, utHeap** out) {
  if (!out) return kGeNullPtrParam;
  *out = nullptr;
  // Widened to 64 bits so that adding 3 cannot wrap: 10 becomes 12, and a size near the 32-bit
  // maximum reaches the limit test intact.
  uint64_t rounded = (static_cast<uint64_t>(size) + 3) & ~uint64_t{3};
  if (rounded > 0x7ffffffcu) return kGeOutOfMemory;
  void* header = nullptr;
  int32_t result = utAlloc(sizeof(utHeap), &header);
  if (result != kGeNoError) return result;
  void* block = nullptr;
  result = utAlloc(static_cast<uint32_t>(rounded), &block);
  if (result != kGeNoError) {
    utFree(header);
    return result;
  }
  *out = static_cast<utHeap*>(header);
  (*out)->size = static_cast<uint32_t>(rounded);
  (*out)->block = static_cast<uint8_t*>(block);
  return utResetHeap(*out);
}

int32_t utAllocFromHeap(uint32_t size, utHeap* heap, void** out) {
  if (!heap || !out) return kGeNullPtrParam;
  *out = nullptr;
  // A request of 5 rounds to 8 and takes 12 with its size word; a request of 0 comes to 4 and is
  // raised to 12.
  uint64_t needed = ((static_cast<uint64_t>(size) + 3) & ~uint64_t{3}) + 4;
  if (needed < kMinBlock) needed = kMinBlock;
  uint8_t* block = heap->firstFree;
  while (block && SizeOf(block) < needed) block = NextFree(heap, block);
  if (!block) return kGeOutOfMemory;
  uint32_t have = SizeOf(block);
  // A remainder below 12 bytes could not hold its links, so the whole block is handed out: 12
  // needed from 20 gives all 20, while 12 from 24 leaves a free block of 12.
  if (have - needed < kMinBlock) {
    Unlink(heap, block);
    SetWord(block, have);
  } else {
    // The remainder takes the block's place in the free list.
    uint8_t* rest = block + needed;
    uint8_t* previous = PreviousFree(heap, block);
    uint8_t* next = NextFree(heap, block);
    SetWord(rest, (have - static_cast<uint32_t>(needed)) | kFreeBit);
    SetPreviousFree(heap, rest, previous);
    SetNextFree(heap, rest, next);
    if (previous)
      SetNextFree(heap, previous, rest);
    else
      heap->firstFree = rest;
    if (next)
      SetPreviousFree(heap, next, rest);
    else
      heap->lastFree = rest;
    SetWord(block, static_cast<uint32_t>(needed));
  }
  *out = block + 4;
  return kGeNoError;
}

int32_t utFreeToHeap(utHeap* heap, void* pointer) {
  if (!heap || !pointer) return kGeNullPtrParam;
  uint8_t* block = static_cast<uint8_t*>(pointer) - 4;
  uint8_t* end = heap->block + heap->size;
  uint32_t size = SizeOf(block);
  // Forward merging only: a free block in front of this one stays apart.
  while (block + size < end && IsFree(block + size)) {
    uint8_t* next = block + size;
    // The absorbed block must leave the free list first, or the list would point into the middle
    // of the merged block.
    Unlink(heap, next);
    size += SizeOf(next);
  }
  SetWord(block, size | kFreeBit);
  // A block that reaches the heap's end goes to the front, where the next allocation tries it
  // first; others wait at the back.
  if (block + size == end)
    PushFront(heap, block);
  else
    PushBack(heap, block);
  return kGeNoError;
}

int32_t utResetHeap(utHeap* heap) {
  if (!heap) return kGeNullPtrParam;
  heap->firstFree = nullptr;
  heap->lastFree = nullptr;
  if (heap->size < kMinBlock) return kGeNoError;  // no room for even one block
  SetWord(heap->block, heap->size | kFreeBit);
  PushFront(heap, heap->block);
  return kGeNoError;
}

int32_t utDestroyHeap(utHeap* heap) {
  if (!heap) return kGeNullPtrParam;
  if (heap->block) utFree(heap->block);
  return utFree(heap);
}

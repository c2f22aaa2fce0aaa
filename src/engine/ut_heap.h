#pragma once
// A first-fit block heap inside one engine allocation, for many small short-lived blocks.
// Every block starts with a 32-bit size word: the block's whole size in bytes, a multiple of 4 and
// at least 12, with bit 0 set while the block is free. A free block keeps its previous-free and
// next-free links right after the size word as 32-bit offsets from the heap's start, so the
// smallest block stays 12 bytes on every build. Handed-out pointers follow the size word and are
// 4-byte aligned.
#include <cstdint>

struct utHeap {
  uint32_t size;       // bytes, a multiple of 4
  uint8_t* block;      // the heap's memory
  uint8_t* firstFree;  // head of the free list, or null
  uint8_t* lastFree;   // tail of the free list, or null
};

// The request rounded up to a multiple of 4, as one free block (a heap below 12 bytes has none).
int32_t utCreateHeap(uint32_t size, utHeap** out);
// A block with room for `size` bytes, first fit; 2 with *out null when nothing fits.
int32_t utAllocFromHeap(uint32_t size, utHeap* heap, void** out);
// Returns a block, merging it with the free blocks that follow it.
int32_t utFreeToHeap(utHeap* heap, void* pointer);
// Makes the whole heap one free block again; every handed-out pointer becomes invalid.
int32_t utResetHeap(utHeap* heap);
int32_t utDestroyHeap(utHeap* heap);

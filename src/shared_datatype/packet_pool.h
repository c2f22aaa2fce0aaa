#pragma once
// The process-wide recycler of message buffers: freed blocks of 1 to 5 KB are kept in five free
// lists (one per size class) and handed out again, so that the steady stream of messages does not
// allocate. Used from the main thread and from the UDP receive thread.
#include <cstddef>
#include <cstdint>

class PACKET_POOL {
 public:
  static constexpr int kClasses = 5;
  static constexpr int kClassBytes = 1024;

  // A block with room for n bytes; null for n <= 0. A pooled block of the request's class is
  // reused when one is cached.
  static uint8_t* Allocate(int n);
  // Gives a block back: cached while its class has room (25, 20, 15, 10, 5 blocks for 1 to 5 KB),
  // deleted otherwise. Null does nothing.
  static void Free(uint8_t* block);

  // The class a request of n bytes belongs to (n / 1024 - 1), whether or not it is pooled.
  static int ClassOf(int n) { return n / kClassBytes - 1; }
  // How many blocks class c may cache, and how many it holds now.
  static int ClassLimit(int c) { return 25 - 5 * c; }
  static int CachedCount(int c);
  // Off: no cached block is handed out and every freed block is deleted, so that a use after free
  // reaches AddressSanitizer instead of a recycled block (fuzzing and tests). On by default.
  static void SetRecycling(bool on);
};

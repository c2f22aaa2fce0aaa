#include "shared_datatype/packet_pool.h"

#include <atomic>
#include <cstring>
#include <new>

#include "shared_kernel/ref_counted.h"

namespace {

// Every block carries a 16-byte header in front of the caller's address (which keeps the caller's
// bytes aligned); its last byte is the tag: the size class 0 to 4, or kUnpooled for a block that
// is deleted when freed.
constexpr int kHeader = 16;
constexpr uint8_t kUnpooled = 5;

struct Pool {
  CRITICAL_SECTION lock;
  uint8_t* free_list[PACKET_POOL::kClasses] = {};
  int count[PACKET_POOL::kClasses] = {};
};

Pool& pool() {
  static Pool* p = new Pool;  // cached blocks live for the whole process
  return *p;
}

std::atomic<bool> g_recycling{true};

uint8_t& TagOf(uint8_t* block) { return block[-1]; }

// A cached block links to the next one through a pointer stored in its first bytes.
uint8_t* NextOf(uint8_t* block) {
  uint8_t* next;
  std::memcpy(&next, block, sizeof next);
  return next;
}
void SetNext(uint8_t* block, uint8_t* next) { std::memcpy(block, &next, sizeof next); }

}  // namespace

uint8_t* PACKET_POOL::Allocate(int n) {
  if (n <= 0) return nullptr;
  const int c = ClassOf(n);
  // Only requests of a whole class size are pooled: a cached block must fit every request that
  // takes it from its list.
  const bool pooled = c >= 0 && c < kClasses && n % kClassBytes == 0;
  if (pooled && g_recycling) {
    Pool& p = pool();
    LOCK_GUARD guard(&p.lock);
    if (uint8_t* block = p.free_list[c]) {
      p.free_list[c] = NextOf(block);
      --p.count[c];
      return block;
    }
  }
  auto* raw = new uint8_t[static_cast<size_t>(n) + kHeader];
  uint8_t* block = raw + kHeader;
  TagOf(block) = pooled ? static_cast<uint8_t>(c) : kUnpooled;
  return block;
}

void PACKET_POOL::Free(uint8_t* block) {
  if (!block) return;
  const uint8_t c = TagOf(block);
  if (c < kClasses && g_recycling) {
    Pool& p = pool();
    LOCK_GUARD guard(&p.lock);
    if (p.count[c] < ClassLimit(c)) {
      SetNext(block, p.free_list[c]);
      p.free_list[c] = block;
      ++p.count[c];
      return;
    }
  }
  delete[] (block - kHeader);
}

void PACKET_POOL::SetRecycling(bool on) { g_recycling = on; }

int PACKET_POOL::CachedCount(int c) {
  if (c < 0 || c >= kClasses) return 0;
  Pool& p = pool();
  LOCK_GUARD guard(&p.lock);
  return p.count[c];
}

#pragma once
// The chained hash of intrusive nodes: each node begins with its chain link and a 32-bit key; the
// rest belongs to the user. The user keeps the count (raised before each insertion) and walks a
// bucket's chain for look-up and removal; the table sizes its bucket array from the count.
#include <cstdint>

struct HASH_NODE {
  HASH_NODE* next = nullptr;
  uint32_t key = 0;
};

class HASH_TABLE {
 public:
  HASH_TABLE() = default;
  // Frees the bucket array; the nodes belong to the user.
  ~HASH_TABLE();
  HASH_TABLE(const HASH_TABLE&) = delete;
  HASH_TABLE& operator=(const HASH_TABLE&) = delete;

  // Resizes first when there is no bucket array, or the count is above 4 × the bucket count or
  // below half of it; then links the node at the head of its bucket. Answers false (node not
  // linked) only when there is still no bucket array because it could not be allocated.
  bool Insert(HASH_NODE* node);
  // Chooses the bucket count from the count (1, 7, 31, 127, 511 or 2047) and moves every node to
  // its new bucket. Answers false, leaving the table unchanged, when the array cannot be allocated.
  bool Resize();

  // The head of the chain that holds `key`, or null before the first insertion.
  HASH_NODE** Bucket(uint32_t key) const;
  uint32_t GetBucketCount() const { return bucket_count_; }

  static uint32_t BucketCountFor(int32_t count);

  int32_t count = 0;  // the number of nodes, kept by the user

 private:
  HASH_NODE** buckets_ = nullptr;
  uint32_t bucket_count_ = 0;
};

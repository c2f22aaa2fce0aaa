/*
 * Keeps chains short by rehashing as the user's count moves; nodes are relinked in place, so a
 * resize allocates only the bucket array.
 */
#include "shared_kernel/hash_table.h"

#include <new>

HASH_TABLE::~HASH_TABLE() { delete[] buckets_; }

uint32_t HASH_TABLE::BucketCountFor(int32_t count) {
  if (count < 4) return 1;
  if (count < 16) return 7;
  if (count < 64) return 31;
  if (count < 256) return 127;
  if (count < 1024) return 511;
  return 2047;
}

bool HASH_TABLE::Resize() {
  uint32_t wanted = BucketCountFor(count);
  if (wanted == bucket_count_) return true;
  HASH_NODE** fresh = new (std::nothrow) HASH_NODE*[wanted]();
  if (!fresh) return false;
  for (uint32_t i = 0; i < bucket_count_; ++i) {
    HASH_NODE* node = buckets_[i];
    while (node) {
      // Saved first, since relinking overwrites node->next.
      HASH_NODE* following = node->next;
      HASH_NODE*& head = fresh[node->key % wanted];
      node->next = head;
      head = node;
      node = following;
    }
  }
  delete[] buckets_;
  buckets_ = fresh;
  bucket_count_ = wanted;
  return true;
}

bool HASH_TABLE::Insert(HASH_NODE* node) {
  if (!node) return false;
  int64_t buckets = bucket_count_;
  // With 7 buckets, a count of 29 exceeds 28 and leads to 31 buckets, while a count of 2 is below
  // 3 and leads to 1. If resizing fails, an existing array stays in use with longer chains.
  if (!buckets_ || count > 4 * buckets || count < buckets / 2) Resize();
  if (!buckets_) return false;
  HASH_NODE*& head = buckets_[node->key % bucket_count_];
  node->next = head;
  head = node;
  return true;
}

HASH_NODE** HASH_TABLE::Bucket(uint32_t key) const {
  if (!buckets_) return nullptr;
  return &buckets_[key % bucket_count_];
}

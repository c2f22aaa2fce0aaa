/*
 * Maps byte-string keys to values by chaining entries in one list per bucket. Insert, find and
 * remove share the same bucket function and lookup, so they agree on where a key lives. An insert
 * allocates the entry, then its key copy, then a list node, and undoes the earlier steps when a
 * later one fails. Values are stored as bare pointers and are not freed here.
 */
#include "engine/ut_hash.h"

#include <cstring>

#include "engine/ge_errors.h"
#include "engine/ut_alloc.h"

namespace {

constexpr int32_t kBuckets = 256;

// The order of the bytes does not matter: keys of the bytes 200, 100 and 100, 200 both sum to 300
// and share bucket 44. An empty key lands in bucket 0.
int32_t Bucket(const uint8_t* key, int32_t length) {
  uint32_t sum = 0;
  for (int32_t i = 0; i < length && i < 8; ++i) sum += key[i];
  return static_cast<int32_t>(sum % kBuckets);
}

// The node of the entry with an equal key in its bucket, or null.
utListNode* FindNode(utHashTable* table, const uint8_t* key, int32_t length) {
  for (utListNode* node = table->buckets[Bucket(key, length)]->first; node; node = node->next) {
    auto* entry = static_cast<utHashEntry*>(node->item);
    // Lengths are compared first so that memcmp stays within the stored copy; an empty key skips
    // it because its pointer may be null.
    if (entry->keyLength == length && (length == 0 || std::memcmp(entry->key, key, length) == 0)) return node;
  }
  return nullptr;
}

// A null key is accepted only with length 0.
bool BadKey(const void* key, int32_t length) { return length < 0 || (!key && length > 0); }

}  // namespace

int32_t utCreateHashTable(int32_t size, utHashTable** out) {
  if (!out) return kGeNullPtrParam;
  if (size != kBuckets) return kGeUnimplemented;
  void* block = nullptr;
  int32_t result = utAlloc(sizeof(utHashTable), &block);
  if (result != kGeNoError) return result;
  auto* table = static_cast<utHashTable*>(block);
  result = utAlloc(kBuckets * sizeof(utList*), &block);
  if (result != kGeNoError) {
    utFree(table);
    return result;
  }
  table->bucketCount = kBuckets;
  table->buckets = static_cast<utList**>(block);
  for (int32_t i = 0; i < kBuckets; ++i) {
    result = utCreateList(&table->buckets[i]);
    if (result != kGeNoError) {
      // The bucket array came zero-filled, so the slots not yet reached are null and the destroy
      // call skips them.
      utDestroyHashTable(table);
      return result;
    }
  }
  *out = table;
  return kGeNoError;
}

int32_t utInsertHash(utHashTable* table, const void* key, int32_t keyLength, void* value, int32_t* found) {
  if (!table || !found || BadKey(key, keyLength)) return kGeNullPtrParam;
  auto* bytes = static_cast<const uint8_t*>(key);
  if (FindNode(table, bytes, keyLength)) {
    // One node per key: a second node for the same entry would dangle once the key is removed.
    *found = 1;
    return kGeNoError;
  }
  *found = 0;
  void* block = nullptr;
  int32_t result = utAlloc(sizeof(utHashEntry), &block);
  if (result != kGeNoError) return result;
  auto* entry = static_cast<utHashEntry*>(block);
  // An empty key still gets a block, so the key pointer is never null when it is passed to utFree.
  result = utAlloc(static_cast<uint32_t>(keyLength), &block);
  if (result != kGeNoError) {
    utFree(entry);
    return result;
  }
  entry->keyLength = keyLength;
  entry->key = static_cast<uint8_t*>(block);
  if (keyLength > 0) std::memcpy(entry->key, bytes, keyLength);
  entry->value = value;
  result = utAppendToList(table->buckets[Bucket(bytes, keyLength)], entry);
  if (result != kGeNoError) {
    utFree(entry->key);
    utFree(entry);
  }
  return result;
}

int32_t utFindHash(utHashTable* table, const void* key, int32_t keyLength, void** value) {
  if (!table || !value || BadKey(key, keyLength)) return kGeNullPtrParam;
  utListNode* node = FindNode(table, static_cast<const uint8_t*>(key), keyLength);
  *value = node ? static_cast<utHashEntry*>(node->item)->value : nullptr;
  return kGeNoError;
}

int32_t utRemoveHash(utHashTable* table, const void* key, int32_t keyLength) {
  if (!table || BadKey(key, keyLength)) return kGeNullPtrParam;
  auto* bytes = static_cast<const uint8_t*>(key);
  utListNode* node = FindNode(table, bytes, keyLength);
  if (!node) return kGeNotFound;
  // utRemoveNode frees only the node, so the entry is fetched beforehand and freed here after its
  // key.
  auto* entry = static_cast<utHashEntry*>(node->item);
  int32_t result = utRemoveNode(table->buckets[Bucket(bytes, keyLength)], node);
  utFree(entry->key);
  utFree(entry);
  return result;
}

int32_t utDestroyHashTable(utHashTable* table) {
  if (!table) return kGeNullPtrParam;
  if (table->buckets) {
    for (int32_t i = 0; i < kBuckets; ++i)
      if (table->buckets[i]) utDestroyList(table->buckets[i]);
    utFree(table->buckets);
  }
  return utFree(table);
}

#pragma once
// The engine's hash table of byte-string keys: 256 buckets, each an engine list of entries. The
// bucket of a key is the sum of its first eight bytes modulo 256; keys are equal when their
// lengths and bytes are (case matters). The texture registry keys its textures by name with it.
#include <cstdint>

#include "engine/ut_list.h"

struct utHashEntry {
  int32_t keyLength;
  uint8_t* key;  // a private copy, not terminated
  void* value;
};

struct utHashTable {
  int32_t bucketCount;  // always 256
  utList** buckets;
};

// `size` must be 256 (anything else is kGeUnimplemented).
int32_t utCreateHashTable(int32_t size, utHashTable** out);
// Enters the key with `value` unless an equal key is present: then *found is 1 and that entry
// (and its value) stays as it was; otherwise *found is 0.
int32_t utInsertHash(utHashTable* table, const void* key, int32_t keyLength, void* value, int32_t* found);
// The value of the entry with an equal key, else null.
int32_t utFindHash(utHashTable* table, const void* key, int32_t keyLength, void** value);
// Removes the entry and frees it with its key copy; kGeNotFound when absent.
int32_t utRemoveHash(utHashTable* table, const void* key, int32_t keyLength);
// Frees the buckets and the table; entries still present are not freed (remove them first).
int32_t utDestroyHashTable(utHashTable* table);

#include "engine/ge_texture_table.h"

#include "engine/ge_errors.h"
#include "engine/ut_alloc.h"

namespace {
geTextureTable* g_current = nullptr;
}  // namespace

int32_t geCreateTextureTable(geTextureTable** out) {
  if (!out) return kGeNullPtrParam;
  void* block = nullptr;
  int32_t result = utAlloc(sizeof(geTextureTable), &block);
  if (result != kGeNoError) return result;
  auto* table = static_cast<geTextureTable*>(block);
  result = utCreateHashTable(256, &table->names);
  if (result != kGeNoError) {
    utFree(table);
    return result;
  }
  *out = table;
  return kGeNoError;
}

int32_t geDestroyTextureTable(geTextureTable* table) {
  if (!table) return kGeNullPtrParam;
  if (table == g_current) g_current = nullptr;
  if (table->names) utDestroyHashTable(table->names);
  return utFree(table);
}

int32_t geSetTextureTable(geTextureTable* table) {
  g_current = table;
  return kGeNoError;
}

int32_t geGetTextureTable(geTextureTable** table) {
  if (!table) return kGeNullPtrParam;
  *table = g_current;
  return kGeNoError;
}

#pragma once
// The texture registry: named textures by name, so that everything naming one file shares one
// texture. One registry is current at a time; geInitialize makes one and geTerminate destroys it.
#include <cstdint>

#include "engine/ut_hash.h"

struct geTextureTable {
  int32_t count;  // named textures entered; the first word, read with utGetCount
  utHashTable* names;
};

int32_t geCreateTextureTable(geTextureTable** out);
// Frees the name table and the record; the textures themselves are not touched.
int32_t geDestroyTextureTable(geTextureTable* table);
int32_t geSetTextureTable(geTextureTable* table);
int32_t geGetTextureTable(geTextureTable** table);

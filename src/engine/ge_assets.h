#pragma once
// Asset categories record which asset names the game used; the asset list file keeps them between
// runs, one "category: name" line per recorded name.
#include <cstdint>

#include "engine/ut_list.h"

// The longest names a line of the asset list file may carry; a longer line is refused.
constexpr int32_t kGeMaxAssetCategoryName = 123;
constexpr int32_t kGeMaxAssetName = 259;

struct geAssetCategory {
  char* name;
  int32_t recording;  // names are recorded only while this is non-zero
  utList* names;      // recorded asset names
};

struct geAssetCategoryTable {
  int32_t count;
  geAssetCategory** categories;
};

// The table geInitialize makes ("Texture" 0, "Mesh" 1, "Animation" 2) and geTerminate frees.
int32_t geCreateAssetCategories();
int32_t geFreeAssetCategories();
int32_t geGetAssetCategories(geAssetCategoryTable** table);

// Appends a category (not recording, no names) at index = the count before the call.
// kGeNotInitialized without a table.
int32_t geAddAssetCategory(const char* name);
int32_t geSetAssetCategoryLogging(int32_t index, int32_t on);
// Records a copy of the name when the category is recording and no recorded name equals it
// ignoring case.
int32_t geLogAsset(int32_t index, const char* name);
int32_t geReadAssetListFile(const char* file_name);
int32_t geWriteAssetListFile(const char* file_name);

/*
 * Keeps one process-wide table of asset categories, each with its own list of recorded names.
 * geCreateAssetCategories must run first; until then, and after geFreeAssetCategories, the calls
 * that use the table answer kGeNotInitialized. geLogAsset adds names while a category is
 * recording, geWriteAssetListFile writes them sorted, and geReadAssetListFile adds the names of
 * such a file to the table, making categories it does not know. The table owns the categories,
 * their names and the recorded copies.
 */
#include "engine/ge_assets.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/ge_errors.h"
#include "engine/ut_alloc.h"
#include "engine/ut_text.h"
#include "platform/files.h"
#include "shared_kernel/kernel.h"

namespace {

geAssetCategoryTable* g_table = nullptr;

int32_t FreeName(void* item, intptr_t) { return utFree(item); }

// The null tests let AddCategory hand over a category that was only partly built.
void FreeCategory(geAssetCategory* category) {
  if (category->names) {
    utForEachInList(category->names, FreeName, 0);
    utDestroyList(category->names);
  }
  if (category->name) utFree(category->name);
  utFree(category);
}

// Takes a length, so the name need not end in a zero. The category is complete before the array
// grows, and the count rises only when its entry is in place.
int32_t AddCategory(const char* name, size_t length) {
  void* block = nullptr;
  int32_t result = utAlloc(sizeof(geAssetCategory), &block);
  if (result != kGeNoError) return result;
  auto* category = static_cast<geAssetCategory*>(block);
  if ((result = utCopyText(name, length, &category->name)) != kGeNoError ||
      (result = utCreateList(&category->names)) != kGeNoError) {
    FreeCategory(category);
    return result;
  }
  block = g_table->categories;
  result = utRealloc(static_cast<uint32_t>(g_table->count + 1) * sizeof(geAssetCategory*), &block);
  if (result != kGeNoError) {
    // The array is gone with the failed resize; its categories cannot be reached any more.
    g_table->categories = nullptr;
    g_table->count = 0;
    FreeCategory(category);
    return result;
  }
  g_table->categories = static_cast<geAssetCategory**>(block);
  g_table->categories[g_table->count++] = category;
  return kGeNoError;
}

// The list owns the copy once it is appended; until then a failure must free it here. Duplicates
// are not looked for: geLogAsset does that before calling.
int32_t AppendName(geAssetCategory* category, const char* name, size_t length) {
  char* copy = nullptr;
  int32_t result = utCopyText(name, length, &copy);
  if (result != kGeNoError) return result;
  result = utAppendToList(category->names, copy);
  if (result != kGeNoError) utFree(copy);
  return result;
}

// The next whitespace-separated token of the file, of any length; false at the end of the file.
bool NextToken(std::FILE* file, std::string* token, int* line) {
  token->clear();
  int c;
  while ((c = std::fgetc(file)) != EOF && std::isspace(c))
    if (c == '\n') ++*line;
  if (c == EOF) return false;
  do token->push_back(static_cast<char>(c));
  while ((c = std::fgetc(file)) != EOF && !std::isspace(c));
  // The newline is put back so that the next call counts it. The line number thus stays that of
  // the token just read.
  if (c == '\n') std::ungetc(c, file);
  return true;
}

}  // namespace

int32_t geCreateAssetCategories() {
  if (!g_table) {
    void* block = nullptr;
    int32_t result = utAlloc(sizeof(geAssetCategoryTable), &block);
    if (result != kGeNoError) return result;
    g_table = static_cast<geAssetCategoryTable*>(block);
  }
  for (const char* name : {"Texture", "Mesh", "Animation"}) {
    int32_t result = geAddAssetCategory(name);
    if (result != kGeNoError) return result;
  }
  return kGeNoError;
}

int32_t geFreeAssetCategories() {
  if (!g_table) return kGeNoError;
  for (int32_t i = 0; i < g_table->count; ++i) FreeCategory(g_table->categories[i]);
  if (g_table->categories) utFree(g_table->categories);
  utFree(g_table);
  // With the pointer null, a second call succeeds and does nothing.
  g_table = nullptr;
  return kGeNoError;
}

int32_t geGetAssetCategories(geAssetCategoryTable** table) {
  if (!table) return kGeNullPtrParam;
  *table = g_table;
  return kGeNoError;
}

int32_t geAddAssetCategory(const char* name) {
  if (!name) return kGeNullPtrParam;
  if (!g_table) return kGeNotInitialized;
  return AddCategory(name, std::strlen(name));
}

int32_t geSetAssetCategoryLogging(int32_t index, int32_t on) {
  if (!g_table) return kGeNotInitialized;
  if (index < 0 || index >= g_table->count) return kGeIndexOutOfRange;
  g_table->categories[index]->recording = on;
  return kGeNoError;
}

int32_t geLogAsset(int32_t index, const char* name) {
  if (!name) return kGeNullPtrParam;
  if (!g_table) return kGeNotInitialized;
  if (index < 0 || index >= g_table->count) return kGeIndexOutOfRange;
  geAssetCategory* category = g_table->categories[index];
  // Tested before the search, so a category that is not recording costs no walk through its names.
  if (!category->recording) return kGeNoError;
  for (utListNode* node = category->names->first; node; node = node->next)
    if (utEqualIgnoringCase(static_cast<const char*>(node->item), name)) return kGeNoError;
  return AppendName(category, name, std::strlen(name));
}

int32_t geWriteAssetListFile(const char* file_name) {
  if (!file_name) return kGeNullPtrParam;
  if (!g_table) return kGeNotInitialized;
  std::FILE* file = platform::open_file(file_name, "w");
  if (!file) return kGeCantOpenFile;
  for (int32_t i = 0; i < g_table->count; ++i) {
    geAssetCategory* category = g_table->categories[i];
    void** names = nullptr;
    // Gives a separate array of the name pointers, so sorting it leaves the list in recorded
    // order. Only the array is freed below, not the names.
    int32_t result = utGetListItemArray(category->names, &names);
    if (result != kGeNoError) {
      std::fclose(file);
      return result;
    }
    int32_t count = category->names->count;
    // The order is by byte value, so "Zoo" comes before "art".
    std::sort(names, names + count,
              [](void* a, void* b) { return std::strcmp(static_cast<char*>(a), static_cast<char*>(b)) < 0; });
    for (int32_t n = 0; n < count; ++n) std::fprintf(file, "%s: %s\n", category->name, static_cast<char*>(names[n]));
    utFree(names);
  }
  std::fclose(file);
  return kGeNoError;
}

int32_t geReadAssetListFile(const char* file_name) {
  if (!file_name) return kGeNullPtrParam;
  if (!g_table) return kGeNotInitialized;
  std::FILE* file = platform::open_file(file_name, "r");
  if (!file) return kGeCantOpenFile;
  int32_t result = kGeNoError;
  std::string category_token, name;
  int line = 1;
  while (result == kGeNoError && NextToken(file, &category_token, &line)) {
    // Kept because the name may stand on a later line than its category.
    int pair_line = line;
    // A category without a name at the end of the file is ignored.
    if (!NextToken(file, &name, &line)) break;
    // The writer's ":" ends the category token and is dropped.
    size_t category_length = category_token.size() - 1;
    // A token has at least one character, so the length above cannot wrap below 0. Both tokens are
    // already consumed, so skipping the pair keeps the reading in step.
    if (category_length > static_cast<size_t>(kGeMaxAssetCategoryName) || name.size() > static_cast<size_t>(kGeMaxAssetName)) {
      KERNEL_LOG("ASSET LIST: line " << pair_line << " of " << file_name << " is too long, skipped.");
      continue;
    }
    category_token.resize(category_length);
    geAssetCategory* category = nullptr;
    for (int32_t i = 0; i < g_table->count && !category; ++i)
      if (utEqualIgnoringCase(g_table->categories[i]->name, category_token.c_str())) category = g_table->categories[i];
    if (!category) {
      result = AddCategory(category_token.data(), category_length);
      if (result != kGeNoError) break;
      // AddCategory appends at the end, so the new category is the last one.
      category = g_table->categories[g_table->count - 1];
    }
    // Names from the file are added whether or not the category is recording. A failure ends the
    // loop through its condition, and the file is still closed.
    result = AppendName(category, name.data(), name.size());
  }
  std::fclose(file);
  return result;
}

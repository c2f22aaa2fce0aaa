/*
 * Keeps a count and both end pointers in step with a doubly linked chain as nodes come and go. An
 * add links its node only after the allocation succeeded, so a failed add leaves the list as it
 * was. Bulk operations walk from the first node, and emptying and destroying share one node
 * release. Items are bare pointers, and utDestroyListAndItems is the one call here that frees
 * them.
 */
#include "engine/ut_list.h"

#include <cstring>

#include "engine/ge_errors.h"
#include "engine/ut_alloc.h"

namespace {

// The block arrives zero-filled, so both links start null and the callers set only the one that
// joins the chain.
int32_t NewNode(void* item, utListNode** out) {
  void* block = nullptr;
  int32_t result = utAlloc(sizeof(utListNode), &block);
  if (result != kGeNoError) return result;
  *out = static_cast<utListNode*>(block);
  (*out)->item = item;
  return kGeNoError;
}

void FreeNodes(utList* list) {
  utListNode* node = list->first;
  while (node) {
    utListNode* next = node->next;
    utFree(node);
    node = next;
  }
  // Clearing the header lets the list be filled again after utEmptyList.
  list->count = 0;
  list->first = nullptr;
  list->last = nullptr;
}

}  // namespace

int32_t utCreateList(utList** out) {
  if (!out) return kGeNullPtrParam;
  void* block = nullptr;
  // On failure the block stays null, and so does *out.
  int32_t result = utAlloc(sizeof(utList), &block);
  *out = static_cast<utList*>(block);
  return result;
}

int32_t utAppendToList(utList* list, void* item, utListNode** node) {
  if (!list) return kGeNullPtrParam;
  utListNode* added = nullptr;
  int32_t result = NewNode(item, &added);
  if (result != kGeNoError) return result;
  added->previous = list->last;
  if (list->last)
    list->last->next = added;
  else
    list->first = added;
  list->last = added;
  ++list->count;
  if (node) *node = added;
  return kGeNoError;
}

int32_t utPrependToList(utList* list, void* item, utListNode** node) {
  if (!list) return kGeNullPtrParam;
  utListNode* added = nullptr;
  int32_t result = NewNode(item, &added);
  if (result != kGeNoError) return result;
  added->next = list->first;
  if (list->first)
    list->first->previous = added;
  else
    list->last = added;
  list->first = added;
  ++list->count;
  if (node) *node = added;
  return kGeNoError;
}

int32_t utGetFirstInList(utList* list, utListNode** node, void** item) {
  if (!list || !item) return kGeNullPtrParam;
  // An empty list also returns kGeNoError, so a caller recognises it by the null node or by an
  // *item it preset.
  if (node) *node = list->first;
  if (list->first) *item = list->first->item;
  return kGeNoError;
}

int32_t utGetNextInList(utListNode** node, void** item) {
  if (!node || !*node || !item) return kGeNullPtrParam;
  *node = (*node)->next;
  if (*node) *item = (*node)->item;
  return kGeNoError;
}

int32_t utPopFromList(utList* list, void** item) {
  if (!list) return kGeNullPtrParam;
  utListNode* first = list->first;
  if (!first) return kGeEmptyList;
  if (item) *item = first->item;
  return utRemoveNode(list, first);
}

// A missing neighbour means the node was at that end, so the list's own pointer moves instead;
// removing a lone node makes both ends null. The node must belong to this list, whose count is
// lowered without a search.
int32_t utRemoveNode(utList* list, utListNode* node) {
  if (!list || !node) return kGeNullPtrParam;
  if (node->previous)
    node->previous->next = node->next;
  else
    list->first = node->next;
  if (node->next)
    node->next->previous = node->previous;
  else
    list->last = node->previous;
  --list->count;
  return utFree(node);
}

int32_t utForEachInList(utList* list, utListCallback callback, intptr_t user) {
  if (!list || !callback) return kGeNullPtrParam;
  for (utListNode* node = list->first; node;) {
    // The callback must not remove the following node, whose address is already held here.
    utListNode* next = node->next;  // the callback may remove its own node
    int32_t result = callback(node->item, user);
    // Tested first, because the next line would return it to the caller as an error.
    if (result == kGeCancelCallback) return kGeNoError;
    if (result != kGeNoError) return result;
    node = next;
  }
  return kGeNoError;
}

int32_t utEmptyList(utList* list) {
  if (!list) return kGeNullPtrParam;
  FreeNodes(list);
  return kGeNoError;
}

int32_t utDestroyList(utList* list) {
  if (!list) return kGeNullPtrParam;
  FreeNodes(list);
  return utFree(list);
}

int32_t utDestroyListAndItems(utList* list) {
  if (!list) return kGeNullPtrParam;
  // Items go while the nodes are still there to reach them. Each must be an engine allocation and
  // appear once, or it would be freed twice; null items are skipped because utFree does not take
  // null.
  for (utListNode* node = list->first; node; node = node->next)
    if (node->item) utFree(node->item);
  return utDestroyList(list);
}

int32_t utCopyListItems(utList* list, uint32_t element_size, void** out) {
  if (!list || !out) return kGeNullPtrParam;
  // Multiplied in 64 bits to catch overflow: 70000 items of 70000 bytes need 4900000000, which
  // exceeds the 32-bit limit.
  uint64_t bytes = static_cast<uint64_t>(list->count) * element_size;
  if (bytes > UINT32_MAX) return kGeOutOfMemory;
  int32_t result = utAlloc(static_cast<uint32_t>(bytes), out);
  if (result != kGeNoError) return result;
  char* to = static_cast<char*>(*out);
  // Each item must be non-null and have at least element_size readable bytes.
  for (utListNode* node = list->first; node; node = node->next, to += element_size)
    std::memcpy(to, node->item, element_size);
  return kGeNoError;
}

int32_t utGetListItemArray(utList* list, void*** out) {
  if (!list || !out) return kGeNullPtrParam;
  void* block = nullptr;
  // An empty list still yields a block, which the caller has to free.
  int32_t result = utAlloc(static_cast<uint32_t>(list->count) * sizeof(void*), &block);
  *out = static_cast<void**>(block);
  if (result != kGeNoError) return result;
  int32_t i = 0;
  for (utListNode* node = list->first; node; node = node->next) (*out)[i++] = node->item;
  return kGeNoError;
}

int32_t utGetCount(const void* record, int32_t* count) {
  if (!record || !count) return kGeNullPtrParam;
  std::memcpy(count, record, sizeof(int32_t));
  return kGeNoError;
}

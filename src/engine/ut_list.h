#pragma once
// Engine lists: doubly linked lists of untyped items that the list does not own, walked node by
// node or through a callback. Headers and nodes come from the engine allocator.
#include <cstdint>

struct utListNode {
  utListNode* previous;
  utListNode* next;
  void* item;
};

// The count is the first word, so utGetCount reads it.
struct utList {
  int32_t count;
  utListNode* first;
  utListNode* last;
};

// A walk callback: a non-zero result ends the walk; kGeCancelCallback ends it with success.
using utListCallback = int32_t (*)(void* item, intptr_t user);

int32_t utCreateList(utList** out);
int32_t utAppendToList(utList* list, void* item, utListNode** node = nullptr);
int32_t utPrependToList(utList* list, void* item, utListNode** node = nullptr);
// An empty list gives a null node and leaves *item untouched.
int32_t utGetFirstInList(utList* list, utListNode** node, void** item);
// Advances *node; past the end *node becomes null and *item is untouched.
int32_t utGetNextInList(utListNode** node, void** item);
// Removes and frees the first node, handing back its item; kGeEmptyList when there is none.
int32_t utPopFromList(utList* list, void** item = nullptr);
int32_t utRemoveNode(utList* list, utListNode* node);
int32_t utForEachInList(utList* list, utListCallback callback, intptr_t user);
// Frees every node and leaves an empty header; the items are untouched.
int32_t utEmptyList(utList* list);
// Frees every node and the header; the items are untouched.
int32_t utDestroyList(utList* list);
// Frees every item with utFree, every node and the header.
int32_t utDestroyListAndItems(utList* list);
// A new array of count × element_size bytes: the first element_size bytes of each item, in order.
int32_t utCopyListItems(utList* list, uint32_t element_size, void** out);
// A new array of the item pointers in list order.
int32_t utGetListItemArray(utList* list, void*** out);
// The signed 32-bit count at the head of an engine record that begins with one (lists, the
// texture registry).
int32_t utGetCount(const void* record, int32_t* count);

// Hands the first item of the list to `remove` until the list is empty. `remove` takes the item off
// the list; should it leave the item in place the drain stops rather than loop for ever.
template <typename T, typename F>
void utDrainList(utList* list, F remove) {
  while (list && list->first) {
    utListNode* first = list->first;
    remove(static_cast<T*>(first->item));
    if (list->first == first) return;
  }
}

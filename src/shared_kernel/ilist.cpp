/*
 * Joins two sentinels at construction, so pushing needs no empty-list case; popping tests for
 * empty to keep the end sentinel linked.
 */
#include "shared_kernel/ilist.h"

ILIST::ILIST() {
  head_.next = &tail_;
  head_.prev = nullptr;
  tail_.next = nullptr;
  tail_.prev = &head_;
}

void ILIST::PushFront(ILIST_NODE* node) {
  if (node) head_.InsertAfter(node);
}

void ILIST::PushBack(ILIST_NODE* node) {
  if (node) tail_.InsertBefore(node);
}

ILIST_NODE* ILIST::PopFront() {
  if (IsEmpty()) return nullptr;
  return head_.next->Unlink();
}

#include "shared_kernel/ilist.h"

ILIST_NODE* ILIST_NODE::Unlink() {
  next->prev = prev;
  prev->next = next;
  next = this;
  prev = this;
  return this;
}

void ILIST_NODE::InsertBefore(ILIST_NODE* other) {
  other->prev = prev;
  other->next = this;
  prev->next = other;
  prev = other;
}

void ILIST_NODE::InsertAfter(ILIST_NODE* other) {
  other->next = next;
  other->prev = this;
  next->prev = other;
  next = other;
}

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

#pragma once
// The intrusive doubly linked list: nodes live inside the objects they list. ILIST_NODE is the one
// link of every such list in the client (observers, collision cells, ILIST). A node that is in no
// list points to itself both ways; a circular list may use a bare node as its head. ILIST's head
// holds two sentinels: the one before the first node (whose previous is null) and the one after the
// last (whose next is null), so a walk ends at the node whose next is null:
//   for (ILIST_NODE* n = list.First(); !ILIST::IsEnd(n); n = n->next) ...
#include <cstddef>

struct ILIST_NODE {
  ILIST_NODE* next;
  ILIST_NODE* prev;

  ILIST_NODE() : next(this), prev(this) {}
  // A copy is a new object: it starts in no list.
  ILIST_NODE(const ILIST_NODE&) : ILIST_NODE() {}
  ILIST_NODE& operator=(const ILIST_NODE&) { return *this; }

  // Joins its neighbours, leaves the node self-linked and answers it.
  ILIST_NODE* Unlink() {
    next->prev = prev;
    prev->next = next;
    next = this;
    prev = this;
    return this;
  }
  // Links `other` just before / just after this node.
  void InsertBefore(ILIST_NODE* other) {
    other->prev = prev;
    other->next = this;
    prev->next = other;
    prev = other;
  }
  void InsertAfter(ILIST_NODE* other) {
    other->next = next;
    other->prev = this;
    next->prev = other;
    next = other;
  }
  bool IsLinked() const { return next != this; }
  // The same asked the other way, as the collision code asks it of its boxes.
  bool IsAlone() const { return next == this; }
};

class ILIST {
 public:
  ILIST();
  ILIST(const ILIST&) = delete;
  ILIST& operator=(const ILIST&) = delete;

  // Null is ignored.
  void PushFront(ILIST_NODE* node);
  void PushBack(ILIST_NODE* node);
  // Unlinks the first node and answers it self-linked; null when the list is empty.
  ILIST_NODE* PopFront();

  // The first node, or the end sentinel when the list is empty.
  ILIST_NODE* First() const { return head_.next; }
  // The last node, or the sentinel before the first when the list is empty.
  ILIST_NODE* Last() const { return tail_.prev; }
  bool IsEmpty() const { return head_.next == &tail_; }
  static bool IsEnd(const ILIST_NODE* node) { return node->next == nullptr; }

 private:
  ILIST_NODE head_;  // next: the first node; prev: null
  ILIST_NODE tail_;  // next: null; prev: the last node
};

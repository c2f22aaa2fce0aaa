#pragma once
// The base of the trees of the GUI toolkit and the HTML engine: a node knows its first child and
// its next sibling; deleting a tree deletes the children's trees first, in sibling order.
class TREE_NODE {
 public:
  virtual ~TREE_NODE() = default;

  // Deletes the node's children's trees (when it has children), then the node; null does nothing.
  static void DeleteTree(TREE_NODE* node);

  TREE_NODE* first_child = nullptr;
  TREE_NODE* next_sibling = nullptr;
  bool has_children = false;
};

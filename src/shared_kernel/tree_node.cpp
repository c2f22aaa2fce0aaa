/*
 * Deletes a tree depth first, recursing into children and looping over siblings.
 */
#include "shared_kernel/tree_node.h"

void TREE_NODE::DeleteTree(TREE_NODE* node) {
  if (!node) return;
  if (node->has_children) {
    TREE_NODE* child = node->first_child;
    while (child) {
      // Read first, because the link is deleted with the child.
      TREE_NODE* following = child->next_sibling;
      DeleteTree(child);
      child = following;
    }
  }
  delete node;
}

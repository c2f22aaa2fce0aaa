/*
 * Walks a tree recursively, visiting each inner node between the two child subtrees that the
 * choose callback picked for it. Callbacks receive a copy of the node's fields, and the first
 * non-zero result passes up through the recursion to the caller.
 */
#include "engine/ut_tree.h"

#include "engine/ge_errors.h"

namespace {

bool IsInner(const utTreeNode* node) { return node->kind >= 0 && node->kind <= 2; }

utTreeNode* Child(utTreeNode* node, int32_t choice) {
  if (choice == 1) return node->first;
  if (choice == 2) return node->second;
  return nullptr;
}

int32_t Walk(utTreeNode* node, utVisitCallback visit, utChooseCallback choose, intptr_t user_value,
             void* user_pointer) {
  utNodeInfo info;
  utGetNodeInfo(node, &info);
  int32_t second = 0;
  if (IsInner(node)) {
    int32_t first = 0;
    // Without a choose callback both choices stay 0, so no child is walked and the root alone is
    // visited.
    if (choose) {
      int32_t result = choose(&info, &first, &second, user_pointer);
      if (result != kGeNoError) return result;
    }
    if (utTreeNode* child = Child(node, first)) {
      int32_t result = Walk(child, visit, choose, user_value, user_pointer);
      if (result != kGeNoError) return result;
    }
  }
  if (visit) {
    int32_t result = visit(&info, user_value);
    if (result != kGeNoError) return result;
  }
  // The second choice dates from before the first subtree was walked, but the node is read again
  // here, so the visit must not free it.
  if (IsInner(node)) {
    if (utTreeNode* child = Child(node, second)) return Walk(child, visit, choose, user_value, user_pointer);
  }
  return kGeNoError;
}

}  // namespace

int32_t utWalkTree(utTree* tree, utVisitCallback visit, utChooseCallback choose, intptr_t user_value,
                   void* user_pointer) {
  if (!tree) return kGeNullPtrParam;
  if (!tree->root) return kGeNoError;
  return Walk(tree->root, visit, choose, user_value, user_pointer);
}

int32_t utGetNodeInfo(utTreeNode* node, utNodeInfo* info) {
  if (!node || !info) return kGeNullPtrParam;
  info->node = node;
  info->kind = node->kind;
  info->word2 = node->word2;
  info->data = node->data;
  return kGeNoError;
}

#pragma once
// A binary-tree walk in an order the caller chooses at every inner node (the cell tree walks
// front to back with it).
#include <cstdint>

// Kinds 0, 1 and 2 are inner nodes with two children; any other kind is a leaf.
struct utTreeNode {
  int32_t kind;
  intptr_t word1;  // words 1 to 3 belong to the tree's user
  intptr_t word2;
  void* data;      // word 3: the node's data
  utTreeNode* first;
  utTreeNode* second;
};

struct utTree {
  utTreeNode* root;
};

struct utNodeInfo {
  utTreeNode* node;
  int32_t kind;
  intptr_t word2;
  void* data;
};

// Called at an inner node before its visit: *first names the child walked before the visit and
// *second the one walked after it (1 first child, 2 second child, anything else none). A non-zero
// result ends the walk with that result.
using utChooseCallback = int32_t (*)(const utNodeInfo* info, int32_t* first, int32_t* second, void* user);
// Called for every node reached; a non-zero result ends the walk with that result.
using utVisitCallback = int32_t (*)(const utNodeInfo* info, intptr_t user);

int32_t utWalkTree(utTree* tree, utVisitCallback visit, utChooseCallback choose, intptr_t user_value,
                   void* user_pointer);
int32_t utGetNodeInfo(utTreeNode* node, utNodeInfo* info);

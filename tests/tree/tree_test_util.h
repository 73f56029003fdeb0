// Helpers for the tree tests: building small trees by hand and writing them.
#ifndef TAVRIN_TREE_TEST_UTIL_H
#define TAVRIN_TREE_TEST_UTIL_H

#include <string>
#include <vector>

#include "general/quartets.h"
#include "records.h"
#include "test_util.h"
#include "tree/nodes.h"
#include "tree/printers.h"

inline treeNode *leaf(int val, int id) {
  treeNode *node = newNode(nullptr, id);
  node->val = val;
  return node;
}

// An element list holding `ids` in the given order.
inline eleNode *elementList(const std::vector<int> &ids) {
  eleNode *list = nullptr;
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) addElement2list(&list, *it);
  return list;
}

inline std::string newick(treeNode *root) {
  char *text = nullptr;
  size_t size = 0;
  FILE *memory = open_memstream(&text, &size);
  print_tree2file(root, memory);
  fclose(memory);
  std::string out(text, size);
  free(text);
  return out;
}

// The ids of a node's sons, front first.
inline std::vector<int> sonIds(const treeNode *node) {
  std::vector<int> ids;
  for (const treeNode *s = node->son; s != nullptr; s = s->brother) ids.push_back(s->id);
  return ids;
}

#endif

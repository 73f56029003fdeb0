// Helpers for the tree tests: building small trees by hand and writing them.
#ifndef TAVRIN_TREE_TEST_UTIL_H
#define TAVRIN_TREE_TEST_UTIL_H

#include <string>
#include <vector>

#include "io/quartets.h"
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

// Builds the tree written in `text` (integer leaves, parentheses, commas, no
// blanks), so that it is written back as the same text.  Ids follow the text's
// pre-order, drawn from *counter.
inline treeNode *buildTree(const char *&text, int *counter) {
  treeNode *node = newNode(nullptr, (*counter)++);
  if (*text != '(') {
    node->val = (int)strtol(text, const_cast<char **>(&text), 10);
    return node;
  }
  std::vector<treeNode *> sons;
  do {
    text++;
    sons.push_back(buildTree(text, counter));
  } while (*text == ',');
  text++;  // ')'
  for (auto it = sons.rbegin(); it != sons.rend(); ++it) addSon(node, *it);
  return node;
}

inline treeNode *buildTree(const std::string &text, int *counter) {
  const char *at = text.c_str();
  return buildTree(at, counter);
}

// The tree written with every node's id after it, as "val#id" and "(...)#id".
inline std::string withIds(const treeNode *node) {
  std::string out;
  if (node->son == nullptr) {
    out = std::to_string(node->val);
  } else {
    out = "(";
    for (const treeNode *s = node->son; s != nullptr; s = s->brother)
      out += withIds(s) + (s->brother != nullptr ? "," : "");
    out += ")";
  }
  return out + "#" + std::to_string(node->id);
}

// True when every son's father link points back to its father and the root
// has none.
inline bool linksHold(const treeNode *root) {
  if (root->father != nullptr) return false;
  std::vector<const treeNode *> stack = {root};
  while (!stack.empty()) {
    const treeNode *node = stack.back();
    stack.pop_back();
    for (const treeNode *s = node->son; s != nullptr; s = s->brother) {
      if (s->father != node) return false;
      stack.push_back(s);
    }
  }
  return true;
}

#endif

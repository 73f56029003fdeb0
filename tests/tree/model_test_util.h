// Helpers for the tests of model trees, distances and sampling: the nodes of a
// tree, a seed that makes nextRandom() give chosen draws, and distances found by an
// independent method (father chains and depths, no marks).
#ifndef TAVRIN_MODEL_TEST_UTIL_H
#define TAVRIN_MODEL_TEST_UTIL_H

#include <cstdlib>
#include <vector>

#include "base/random_draws.h"
#include "records.h"

// Every node of the tree under `root`, in pre-order.
inline std::vector<treeNode *> allNodes(treeNode *root) {
  std::vector<treeNode *> nodes, stack = {root};
  while (!stack.empty()) {
    treeNode *node = stack.back();
    stack.pop_back();
    nodes.push_back(node);
    std::vector<treeNode *> sons;
    for (treeNode *s = node->son; s != nullptr; s = s->brother) sons.push_back(s);
    for (auto it = sons.rbegin(); it != sons.rend(); ++it) stack.push_back(*it);
  }
  return nodes;
}

// True when every internal node of the tree holds no ancestor mark.
inline bool noAncestorMarks(treeNode *root) {
  for (treeNode *node : allNodes(root))
    if (node->son != nullptr && node->val != -1) return false;
  return true;
}

// The first seed from which nextRandom() % bound gives `draws`, in order.
inline unsigned seedDrawing(const std::vector<int> &draws, int bound) {
  for (unsigned seed = 1;; seed++) {
    seedRandom(seed);
    bool match = true;
    for (int want : draws)
      if (nextRandom() % bound != want) {
        match = false;
        break;
      }
    if (match) return seed;
  }
}

inline int depthOf(const treeNode *node) {
  int depth = 0;
  for (; node->father != nullptr; node = node->father) depth++;
  return depth;
}

// The lowest node above or at both `a` and `b`, by climbing the deeper first.
inline const treeNode *meeting(const treeNode *a, const treeNode *b) {
  int da = depthOf(a), db = depthOf(b);
  for (; da > db; da--) a = a->father;
  for (; db > da; db--) b = b->father;
  while (a != b) a = a->father, b = b->father;
  return a;
}

// The number of edges between two nodes of one tree.
inline int edgesBetween(const treeNode *a, const treeNode *b) {
  return depthOf(a) + depthOf(b) - 2 * depthOf(meeting(a, b));
}

// The sum of the lengths of the edges between two nodes of one tree, each
// float widened, added from the lower ends up.
inline double lengthBetween(const treeNode *a, const treeNode *b) {
  const treeNode *top = meeting(a, b);
  double sum = 0;
  for (; a != top; a = a->father) sum += a->len;
  for (; b != top; b = b->father) sum += b->len;
  return sum;
}

#endif

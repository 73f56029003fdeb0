#include "genetrees/weak_branches.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

bool readSupportValue(const std::string &text, double *value) {
  size_t i = 0, n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) i++;
  size_t digits = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') i++, digits++;
  if (i < n && text[i] == '.') {
    i++;
    while (i < n && text[i] >= '0' && text[i] <= '9') i++, digits++;
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    i++;
    if (i < n && (text[i] == '+' || text[i] == '-')) i++;
    size_t exponent = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') i++, exponent++;
    if (exponent == 0) return false;
  }
  if (i != n) return false;
  errno = 0;
  double v = strtod(text.c_str(), nullptr);
  if (errno == ERANGE && std::isinf(v)) return false;
  *value = v;
  return true;
}

long long contractWeakBranches(nameTree *tree, double below, std::string *badLabel) {
  std::vector<nameNode> &nodes = tree->nodes;
  int count = (int)nodes.size();
  if (count == 0) return 0;

  // The node at the foot of each node's chain of one-son nodes (itself when
  // it has no single son); a node's only son is the next node in pre-order.
  std::vector<int> foot((size_t)count);
  for (int v = count - 1; v >= 0; v--)
    foot[(size_t)v] = nodes[(size_t)v].sons == 1 ? foot[(size_t)v + 1] : v;
  // Nodes 0..top are the root's own chain: no branch stands above them.
  int top = foot[0];
  // A root of two sons joins its sons' chains into one branch, keyed `pair`.
  const int pair = count;
  int second = -1;
  if (nodes[(size_t)top].sons == 2)
    for (int v = top + 2; v < count && second < 0; v++)
      if (nodes[(size_t)v].father == top) second = v;
  auto branchOf = [&](int v) {
    if (second >= 0 && (v <= foot[(size_t)top + 1] || (v >= second && v <= foot[(size_t)second])))
      return pair;
    return foot[(size_t)v];
  };
  auto internal = [&](int key) {
    if (key == pair)
      return nodes[(size_t)foot[(size_t)top + 1]].sons > 0 &&
             nodes[(size_t)foot[(size_t)second]].sons > 0;
    return nodes[(size_t)key].sons > 0;
  };

  std::vector<char> weak((size_t)count + 1, 0);
  for (int v = 1; v < count; v++) {
    const nameNode &node = nodes[(size_t)v];
    if (node.sons == 0 || node.label.empty()) continue;
    double value;
    if (!readSupportValue(node.label, &value)) {
      *badLabel = node.label;
      return -1;
    }
    if (v > top && value < below) weak[(size_t)branchOf(v)] = 1;
  }
  long long contracted = 0;
  for (int key = 0; key <= count; key++)
    if (weak[(size_t)key] && (key < count || second >= 0) && internal(key)) contracted++;
  if (contracted == 0) return 0;

  // Pre-order survives dropping nodes: each dropped node's sons stand where
  // it stood.  standsFor[v] is the kept node that v's sons hang from.
  std::vector<int> standsFor((size_t)count), index((size_t)count, -1);
  std::vector<nameNode> kept;
  for (int v = 0; v < count; v++) {
    nameNode node = nodes[(size_t)v];
    int key = v > top && node.sons > 0 ? branchOf(v) : -1;
    int father = v > 0 ? standsFor[(size_t)node.father] : -1;
    if (key >= 0 && weak[(size_t)key] && internal(key)) {
      standsFor[(size_t)v] = father;
      continue;
    }
    index[(size_t)v] = (int)kept.size();
    standsFor[(size_t)v] = index[(size_t)v];
    node.father = father;
    node.sons = 0;
    if (father >= 0) kept[(size_t)father].sons++;
    kept.push_back(node);
  }
  nodes.swap(kept);
  return contracted;
}

#include "reconstruction/find_cut.h"

#include <cstdlib>

#include "tree/nodes.h"

// TEMPORARY FORM, until the cut engine and the recursion are built: the level
// is not cut at all.  The quartets are released and the elements become one
// star tree, written in the order of their first occurrence in the input.
treeNode *find_cut(eleNode *elements, int n, qrtNode *quartets, int qrtCount, int maxEle,
                   int *nodeCounter) {
  (void)n;
  (void)qrtCount;
  (void)maxEle;
  while (quartets != nullptr) {
    qrtNode *next = quartets->next;
    free(quartets);
    quartets = next;
  }
  return make_star_tree(elements, nodeCounter);
}

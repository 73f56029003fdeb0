#include "tree/model_trees.h"

#include <climits>
#include <cstdio>

#include "base/exit_codes.h"
#include "base/fatal.h"
#include "base/rand_int.h"
#include "tree/nodes.h"

treeNode *make_tree(int first, int last, int mode, int *nodeCounter, treeNode **leaves) {
  if (first < 0 && last >= first)
    fatal(EXIT_BAD_INPUT, "ERROR ERROR: a model tree needs species ids of 0 or more, not %d\n",
          first);
  treeNode *node = newNode(NULL, (*nodeCounter)++);
  if (first == last) {
    node->val = first;
    leaves[first] = node;
    return node;
  }
  if (last < first) return node;
  // first >= 0 here, so last - first cannot overflow.
  int split = mode == 0 ? first + (last - first) / 2 : first + randInt(last - first);
  treeNode *low = make_tree(first, split, mode, nodeCounter, leaves);
  treeNode *high = make_tree(split + 1, last, mode, nodeCounter, leaves);
  node->son = low;
  low->brother = high;
  low->father = node;
  high->father = node;
  return node;
}

// The walks up the tree are loops: a path as long as the tree is deep costs no
// stack.

int mark_parent(treeNode *node, int mark, int depth) {
  if (node == NULL) {
    printf("invalid tree\n");
    return -1;
  }
  for (;; node = node->father, depth++) {
    if (mark != -1 && node->val != -1) return depth;
    node->val = mark;
    if (node->father == NULL) return depth;
  }
}

int steps_to_meeting(treeNode *x, int xMark, treeNode *y, int yMark) {
  mark_parent(x, xMark, 0);
  int steps = mark_parent(y, yMark, 0);
  mark_parent(x, -1, 0);
  mark_parent(y, -1, 0);
  return steps;
}

treeNode *table_leaf(treeNode **leaves, long id) {
  if (id < 0 || id > INT_MAX || leaves[id] == NULL)
    fatal(EXIT_BAD_INPUT, "ERROR ERROR: species %ld has no leaf in the tree\n", id);
  if (leaves[id]->father == NULL)
    fatal(EXIT_BAD_INPUT,
          "ERROR ERROR: the leaf of species %ld has no father, so it has no ancestor\n", id);
  return leaves[id];
}

treeNode *lca(int i, int j, treeNode **leaves) {
  treeNode *leafI = table_leaf(leaves, i);
  treeNode *leafJ = table_leaf(leaves, j);
  int steps = steps_to_meeting(leafI->father, i, leafJ->father, j);
  treeNode *ancestor = leafJ->father;
  for (int k = 0; k < steps; k++) ancestor = ancestor->father;
  printf("\nfather of leaf %d with id %d, and of leaf %d with id %d is node with id %d\n", i,
         leafI->id, j, leafJ->id, ancestor->id);
  return ancestor;
}

void reset_dist(treeNode *node) {
  for (; node != NULL && node->dist != -1; node = node->father) node->dist = -1;
}

// depth + mark as an int; a sum outside an int is clamped and one that is not
// a number reads as 0, so a stale mark never makes the conversion undefined.
static int edgeCount(int depth, double mark) {
  double sum = depth + mark;
  if (sum != sum) return 0;
  if (sum >= (double)INT_MAX) return INT_MAX;
  if (sum <= (double)INT_MIN) return INT_MIN;
  return (int)sum;
}

int topological_dist(treeNode *node, int depth) {
  for (;; node = node->father, depth++) {
    if (node->dist != -1) return edgeCount(depth, node->dist);
    node->dist = depth;
    if (node->father == NULL) return 0;
  }
}

// The walk prints as a recursion would: a line on the way up at each node, and
// on the way back a "returned" line for each node that went on to its father.
double real_dist(treeNode *node, double sum) {
  int pending = 0;
  double result;
  for (;;) {
    printf("at node %d, dist =%f\n", node->id, sum);
    if (node->dist != -1) {
      result = node->dist + sum;
      printf("found the lca with dist %f. Returning %f\n", node->dist, result);
      break;
    }
    node->dist = sum;
    if (node->father == NULL) {
      result = 0;
      break;
    }
    sum = sum + (double)node->len;
    node = node->father;
    pending++;
  }
  for (; pending > 0; pending--) printf("returned %f\n", result);
  return result;
}

int topological_pairwise_dist(treeNode **leaves, int i, int j) {
  if (i == j) return -1;
  treeNode *leafI = table_leaf(leaves, i);
  treeNode *leafJ = table_leaf(leaves, j);
  reset_dist(leafI->father);
  reset_dist(leafJ->father);
  topological_dist(leafI->father, 1);
  return topological_dist(leafJ->father, 1);
}

double real_pairwise_dist(treeNode **leaves, int i, int j) {
  if (i == j) return 0;
  treeNode *leafI = table_leaf(leaves, i);
  treeNode *leafJ = table_leaf(leaves, j);
  reset_dist(leafI->father);
  reset_dist(leafJ->father);
  printf("\nsetting dist from leaf %d\n", i);
  real_dist(leafI->father, (double)leafI->len);
  printf("\nsetting dist from leaf %d\n", j);
  double sum = real_dist(leafJ->father, (double)leafJ->len);
  printf("dist returned %12.5f\n", sum);
  return sum;
}

/*
 * Builds and edits trees whose nodes link to a father, a first son and the next brother, so a son
 * list is a singly linked list that grows at its front. A val of -1 marks an internal node, which
 * addSon and detachSon insist on for the father. A leaf is an ordinary new node whose val is then
 * set to its label. The caller's counter supplies the ids of star trees and added leaves.
 */
#include "tree/nodes.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/alloc.h"
#include "base/exit_codes.h"
#include "base/fatal.h"

treeNode *newNode(treeNode *father, int id) {
  treeNode *node = (treeNode *)my_calloc(1, sizeof(treeNode));
  node->father = father;
  node->val = -1;
  node->len = 0;
  node->id = id;
  node->brother = nullptr;
  node->son = nullptr;
  return node;
}

void addSon(treeNode *father, treeNode *son) {
  if (father->val != -1) fatal(EXIT_LEAF_SON, "ERROR ERROR. Trying to insert a son to a leaf\n");
  son->brother = father->son;
  son->father = father;
  father->son = son;
}

int detachSon(treeNode *father, treeNode *son) {
  if (father == NULL) return -1;
  assert(father->val == -1);
  // link is the address of the pointer that leads to the current son, father->son or a brother
  // field, so the first son needs no case of its own.
  for (treeNode **link = &father->son; *link != NULL; link = &(*link)->brother) {
    if (*link == son) {
      *link = son->brother;
      son->father = NULL;
      son->brother = NULL;
      return 0;
    }
  }
  return 0;
}

int contract(treeNode *node) {
  assert(__null != node->son);
  if (node->son->brother != NULL) return 1;
  treeNode *son = node->son;
  treeNode *father = node->father;
  assert(father != NULL);
  // Detaching reads node's brother, so it comes before the free. Sons X, node, Y, where node has
  // the one son S, become S, X, Y.
  detachSon(father, node);
  free(node);
  addSon(father, son);
  return 0;
}

// Brothers are walked by iteration and sons by recursion, so a long son list
// costs no stack depth; the order of visits is that of the pre-order walk.
treeNode *find_leaf(treeNode *t, int label) {
  for (; t != NULL; t = t->brother) {
    if (t->val < 0) {
      assert(t->son != __null);
      treeNode *found = find_leaf(t->son, label);
      if (found != NULL) return found;
    } else if (t->val == label) {
      return t;
    }
  }
  return NULL;
}

void check_tree(treeNode *node, treeNode *father) {
  for (; node != NULL; node = node->brother)
    if (node->val < 0 && node->son != NULL) check_tree(node->son, node);
  (void)father;
}

treeNode *make_star_tree(eleNode *elements, int *nodeCounter) {
  treeNode *root = newNode(NULL, (*nodeCounter)++);
  addUncovered(root, elements, nodeCounter);
  return root;
}

void addUncovered(treeNode *node, eleNode *uncovered, int *nodeCounter) {
  while (uncovered != NULL) {
    // The next record is read first, because this one is freed before the loop moves on.
    eleNode *next = uncovered->next;
    treeNode *leaf = newNode(NULL, (*nodeCounter)++);
    leaf->val = uncovered->ele;
    addSon(node, leaf);
    free(uncovered);
    uncovered = next;
  }
}

void freeTree(treeNode *root) {
  std::vector<treeNode *> left;
  if (root != nullptr) left.push_back(root);
  while (!left.empty()) {
    treeNode *node = left.back();
    left.pop_back();
    // The sons are stacked before their father is freed, since the list starts in it.
    for (treeNode *son = node->son; son != nullptr; son = son->brother) left.push_back(son);
    free(node);
  }
}

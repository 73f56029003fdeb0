// Rerooting and joining, and the leaf-table operations.
#include "tree/reroot.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "tree/nodes.h"

treeNode *reroot_tree(treeNode *outg_node, treeNode *oldRoot, int *nodeCounter) {
  (void)oldRoot;
  treeNode *root = newNode(nullptr, *nodeCounter);
  (*nodeCounter)++;
  assert(__null != outg_node);
  // Must be read before detachSon, which clears the leaf's father.
  treeNode *father = outg_node->father;
  detachSon(father, outg_node);
  addSon(root, outg_node);
  if (father == nullptr) return root;

  // Turn the path from the leaf's father up to the old root upside down: each
  // node goes under the one that was below it.
  treeNode *lower = root;
  treeNode *upper = father;
  // With leaf x under a, a under b and b under the old root r, the loop leaves root over a, a over
  // b and b over r. above is saved first because detaching clears upper's father.
  while (upper != nullptr) {
    treeNode *above = upper->father;
    detachSon(above, upper);
    addSon(lower, upper);
    lower = upper;
    upper = above;
  }
  // lower is now the old root, which has lost its son on the path; one that had two sons keeps one
  // and is contracted away.
  treeNode *last_f = lower;
  assert(__null != last_f->son);
  if (last_f->son->brother == nullptr) {
    int id = last_f->id;
    contract(last_f);
    root->id = id;
    (*nodeCounter)--;
  }
  return root;
}

treeNode *join_trees(treeNode *t0, int outg0, treeNode *t1, int outg1, int maxEle,
                     int *nodeCounter) {
  (void)maxEle;
  // Both leaves are found first, since rerooting may free the old root that t0 or t1 points to.
  treeNode *outg_node0 = find_leaf(t0, outg0);
  treeNode *outg_node1 = find_leaf(t1, outg1);
  treeNode *f0 = reroot_tree(outg_node0, t0, nodeCounter);
  assert(f0 == (outg_node0)->father);
  treeNode *f1 = reroot_tree(outg_node1, t1, nodeCounter);
  assert(f1 == (outg_node1)->father);
  assert(!(f0->father));
  assert(!(f1->father));

  detachSon(f0, outg_node0);
  int id = outg_node0->id;
  free(outg_node0);
  detachSon(f1, outg_node1);
  free(outg_node1);

  treeNode *root = newNode(nullptr, id);
  addSon(root, f0);
  addSon(root, f1);
  // Each rerooted root has one son left once its outgroup leaf is gone, and contract needs a
  // father, hence the linking first. Root's sons go from f1, f0 to s0, f1 and then s1, s0, where
  // s0 and s1 are the remainders.
  contract(f0);
  contract(f1);
  check_tree(root, nullptr);
  return root;
}

int merge_leaves(treeNode **leaves1, treeNode **leaves2, int n) {
  printf("\nIn merge leaves\n");
  // The bound is inclusive, so both tables need n + 1 entries.
  for (int i = 0; i <= n; i++) {
    assert(!(leaves1[i] && leaves2[i]));
    if (leaves2[i] != nullptr) leaves1[i] = leaves2[i];
  }
  return 0;
}

int check_leaves(treeNode **leaves, treeNode *root, int n) {
  int failed = 0;
  for (int i = 0; i < n; i++) {
    treeNode *leaf = leaves[i];
    if (leaf == nullptr) continue;
    treeNode *top = leaf;
    while (top->father != nullptr) top = top->father;
    if (leaf->val != i || leaf->son != nullptr || top != root) failed++;
  }
  return failed;
}

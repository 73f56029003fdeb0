// Subtree moves: links, insertion on an edge, removal, and the enumeration of
// every edge below a node.
#include "tree/subtree_moves.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "base/exit_codes.h"
#include "base/fatal.h"
#include "tree/nodes.h"
#include "tree/printers.h"

namespace {

// A node without a father stands in no son list, so it has no link.
[[noreturn]] void noFather(const treeNode *node) {
  fatal(EXIT_MISSING_SON,
        "\n\nERROR ERROR. the requested node %d has no father, so it is in no brothers list\n",
        node->id);
}

}  // namespace

treeNode **find_preceedance(treeNode *node) {
  assert(node != nullptr);
  treeNode *father = node->father;
  if (father == nullptr) noFather(node);
  if (father->son == node) return &father->son;
  treeNode *before = father->son;
  while (before != nullptr && before->brother != nullptr && before->brother != node)
    before = before->brother;
  if (before == nullptr || before->brother == nullptr)
    fatal(EXIT_MISSING_SON,
          "\n\nERROR ERROR. the requested node %d was not found in its brothers list\n", node->id);
  return &before->brother;
}

void split_edge(treeNode *e, treeNode *s, int *nodeCounter) {
  assert(s != nullptr);
  treeNode **link = find_preceedance(e);
  for (const treeNode *above = e; above != nullptr; above = above->father)
    if (above == s)
      fatal(EXIT_BAD_INPUT,
            "ERROR ERROR. the subtree %d lies above node %d, so it cannot be inserted on its "
            "edge\n",
            s->id, e->id);

  treeNode *m = newNode(e->father, *nodeCounter);
  (*nodeCounter)++;
  *link = m;
  m->brother = e->brother;
  m->son = e;
  e->father = m;
  e->brother = s;
  s->father = m;
  s->brother = nullptr;
}

treeNode *removeSubtree(treeNode *s, int *nodeCounter) {
  treeNode *f = s->father;
  if (f == nullptr) noFather(s);
  if (f->son != nullptr && f->son->brother == nullptr)
    fatal(EXIT_LONE_SON, "ERROR ERROR, father of subtree %d, with id %d has only one son %d\n",
          s->id, f->id, f->son->id);
  treeNode **link = find_preceedance(s);
  *link = s->brother;

  // f had two or more sons, so it keeps at least one.  With exactly one and a
  // father, check_one_son releases f and its son takes f's place.
  treeNode *stays = f;
  if (f->son->brother == nullptr && f->father != nullptr) stays = f->son;
  check_one_son(f, nodeCounter);
  return stays;
}

void check_one_son(treeNode *n, int *nodeCounter) {
  if (n->son == nullptr || n->son->brother != nullptr) return;
  if (n->father == nullptr) {
    if (n->id == 0) return;  // a root numbered 0 may keep a single son
    fatal(EXIT_LONE_SON, "ERROR ERROR. A node different than 0 has null father!!!");
  }
  treeNode **link = find_preceedance(n);
  if (*link != n)
    fatal(EXIT_BROKEN_LINK, "ERROR ERROR!! *prt %p != node %p\n", (void *)*link, (void *)n);

  treeNode *son = n->son;
  *link = son;
  son->brother = n->brother;
  son->father = n->father;
  if (n->id == *nodeCounter - 1) (*nodeCounter)--;
  free(n);
}

void insert_subtree_allover(treeNode *t, treeNode *v, treeNode *s, int *nodeCounter) {
  printf("\nIn insert all over. node is %d, subtree is %d\n", v->id, s->id);
  if (v->son == nullptr) {
    printf("arrived at a leaf %d\n", v->val);
    return;
  }
  // Each removal dissolves the node its insertion made, so c is back in its
  // place with its former brother when the walk goes on.
  for (treeNode *c = v->son; c != nullptr; c = c->brother) {
    printf("splitting edge abone %d\n", c->id);
    split_edge(c, s, nodeCounter);
    printf("\ntree after insertion:\n");
    print_tree(t, 0);
    check_tree(t, nullptr);
    printf("\nnow removing the subtree:\n");
    removeSubtree(s, nodeCounter);
    print_tree(t, 0);
    insert_subtree_allover(t, c, s, nodeCounter);
  }
  printf("at allover, finished all brothers\n");
}

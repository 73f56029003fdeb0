#include "tree/printers.h"

// Each printer walks brothers by iteration and sons by recursion: the output is
// that of the recursive walk into the first son and then the next brother, but
// a long son list costs no stack depth.

void print_tree2file(treeNode *node, FILE *file) {
  for (; node != NULL; node = node->brother) {
    if (node->val >= 0) {
      fprintf(file, "%d", node->val);
    } else if (node->son != NULL) {
      fputc('(', file);
      print_tree2file(node->son, file);
      fputc(')', file);
    }
    if (node->brother != NULL) fputc(',', file);
  }
}

void print_tree(treeNode *node, int ids) {
  for (; node != NULL; node = node->brother) {
    if (node->val >= 0) {
      printf("%d:%2.4f", node->val, node->len);
    } else if (node->son != NULL) {
      printf("(");
      print_tree(node->son, ids);
      printf("):%2.4f", node->len);
    }
    if (ids) printf("[%d]", node->id);
    if (node->brother != NULL) printf(",");
  }
}

void print_tree_no_length(treeNode *node, int ids) {
  for (; node != NULL; node = node->brother) {
    if (node->val >= 0) {
      printf("%d", node->val);
    } else if (node->son != NULL) {
      printf("(");
      print_tree_no_length(node->son, ids);
      printf(")");
    }
    if (ids) printf(":[%d]", node->id);
    if (node->brother != NULL) printf(",");
  }
}

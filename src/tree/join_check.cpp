/*
 * Tests the caller's tree only for a binary root; the two fixed trees alone go on to be parsed and
 * joined. Validation must come first, since it yields the label bound that both parses and the
 * join take.
 */
#include "tree/join_check.h"

#include <cstdio>
#include <cstdlib>

#include "base/exit_codes.h"
#include "base/fatal.h"
#include "tree/newick_checks.h"
#include "tree/newick_parser.h"
#include "tree/printers.h"
#include "tree/reroot.h"

void main1(int argc, char **argv) {
  if (argc != 2) {
    printf("ERROR ERROR: must supply one parameter - a Newick tree\n");
    // The code below reads argv[1] unchecked, so it relies on this call not returning.
    fatal(EXIT_MISSING_SON, "Usage: %s <TREE>\n", argv[0]);
  }
  if (binary_root(argv[1]) == 1)
    printf("Tree %s has binary root\n\n", argv[1]);
  else
    printf("Tree %s has NO binary root\n\n", argv[1]);

  // Writable, since valid_tree may shorten a text in place; neither ends in ";".
  char first[] = "((1,2),(3,(4,5),(6,7)))";
  char second[] = "(((10,11),(12,13),14),(15,16,17))";
  int max_taxa = -1, nodeCounter = 0, leafCount = 0;
  double max_edgeLen = -1.0;
  valid_tree(first, &leafCount, &max_taxa, &max_edgeLen);
  printf("tree %s is valid and max taxa is %d\n\n", first, max_taxa);
  int firstMax = max_taxa;
  valid_tree(second, &leafCount, &max_taxa, &max_edgeLen);
  printf("tree %s is valid and max taxa is %d\n\n", second, max_taxa);
  // The second check reuses max_taxa, hence the saved firstMax; with maxima 7 and 17 the bound is
  // 17.
  int bound = firstMax > max_taxa ? firstMax : max_taxa;

  treeNode **firstLeaves = nullptr, **secondLeaves = nullptr;
  // nodeCounter is not reset between the two parses and the join.
  treeNode *firstRoot = parseTree(first, bound, &firstLeaves, &nodeCounter);
  print_tree(firstRoot, 0);
  treeNode *secondRoot = parseTree(second, bound, &secondLeaves, &nodeCounter);
  print_tree(secondRoot, 0);
  treeNode *joined = join_trees(firstRoot, 5, secondRoot, 16, bound, &nodeCounter);
  print_tree(joined, 0);
  printf("\n\n");
  fflush(stdout);
  exit(EXIT_BAD_INPUT);
}

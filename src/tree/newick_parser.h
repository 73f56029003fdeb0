// The Newick reader: Newick text with integer leaf labels and optional edge
// lengths to a tree of treeNode records and a leaf table indexed by species
// id.  Every routine prints its progress lines on standard output; malformed
// text ends the process (exit code 4 for an invalid character, 8 otherwise).
#ifndef TAVRIN_TREE_NEWICK_PARSER_H
#define TAVRIN_TREE_NEWICK_PARSER_H

#include "records.h"

// The limits that keep every buffer and position of the reader in bounds.  A
// text over them is refused with a message and exit code 8.
constexpr int kMaxLabel = 98;                           // characters of a leaf label
constexpr int kMaxLengthText = 99;                      // characters of an edge length
constexpr int kMaxNewickDepth = 10000;                  // nested subtrees below the root
constexpr long long kMaxNewickText = 2147483647LL - 8;  // characters of a whole text

// ---- entry points ----------------------------------------------------------

// Reads the tree file at `path`: joins its lines (line ends removed, nothing
// put between them), checks the text with valid_tree (which updates the three
// figures and may remove a final ";"), parses it with parseTree and counts its
// tokens.  `unused` is neither read nor written.  The leaf table is stored in
// *leafTable and the root returned; both pass to the caller.  A file that
// cannot be opened prints "open for <path> failed" and ends the process with
// exit code 0.
treeNode *readTree(const char *path, char **unused, treeNode ***leafTable, int *pn_taxa,
                   int *max_taxa, double *max_edgeLen, int *nodeCounter);

// Parses `text`, which must start with "(", reading edge lengths after leaves
// and subtrees; whatever follows the root's closing ")" is ignored.  Allocates
// a leaf table of max(max_taxa + 4, length of the text) null entries, stores it
// in *leafTable (the caller owns it) and puts every leaf at the entry of its
// species id, a later leaf with the same id replacing an earlier one.  Node ids
// are drawn from *nodeCounter in order of appearance in the text; every son
// list is in reverse text order.  Returns the root.
treeNode *parseTree(const char *text, int max_taxa, treeNode ***leafTable, int *nodeCounter);

// parseTree with the older grammar, which has no edge lengths: a ":" after a
// leaf belongs to its label, a ":" after a subtree is an invalid character, and
// every `len` stays 0.
treeNode *parseTreeOld(const char *text, int max_taxa, treeNode ***leafTable, int *nodeCounter);

// ---- the readers -----------------------------------------------------------
// Each reads at text[*position] and leaves *position after what it read.  The
// leaf table has `tableSize` entries; a label at or beyond it is refused.

// Reads a subtree body, with *position just after its "(", and returns the
// subtree's node with *position just after the matching ")".  Lengths after
// nested subtrees and leaves are read.
treeNode *insertWeightedSubtree(const char *text, int *position, int *nodeCounter,
                                treeNode **leaves, long long tableSize);

// insertWeightedSubtree in the older grammar.
treeNode *insertSubtree(const char *text, int *position, int *nodeCounter, treeNode **leaves,
                        long long tableSize);

// Reads a leaf label at its first digit, up to the next "(", ")", "," or ":"
// or the end, and a length after a ":"; returns the new leaf, entered in the
// table, with *position on the delimiter after it.
treeNode *getWeightedLeaf(const char *text, int *position, int *nodeCounter, treeNode **leaves,
                          long long tableSize);

// getWeightedLeaf in the older grammar: the label runs up to "(", ")", "," or
// the end, a ":" and what follows it included.
treeNode *getLeaf(const char *text, int *position, int *nodeCounter, treeNode **leaves,
                  long long tableSize);

// Reads an edge length with *position on its ":" ("-", digits, then "." and
// digits, each part optional) and returns it, with *position on the first
// character after it.  A length text without a number reads as 0.
double getLen(const char *text, int *position);

#endif

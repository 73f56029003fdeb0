// The written forms of branch support: the tree with each internal branch's
// local posterior as its label and its coalescent length as its length, and a
// table with a row per internal branch.  Both are built as text; the callers
// write them whole or not at all.
#ifndef TAVRIN_GENETREES_SUPPORT_OUTPUT_H
#define TAVRIN_GENETREES_SUPPORT_OUTPUT_H

#include <string>
#include <vector>

#include "genetrees/branch_posterior.h"
#include "genetrees/gene_set.h"
#include "genetrees/tree_branches.h"
#include "io/name_tree.h"

// The support of every branch of `branches` (found on `tree`) from its counts,
// in branch order.
void supportOfBranches(const std::vector<branchCounts> &counts, double lambda,
                       std::vector<branchSupport> *support);

// Appends `tree` to *out as Newick with its leaf names, a line end after the
// ';'.  Every internal branch's node gets the posterior of the branch's own
// split as its label and the branch's coalescent length as its length; a
// branch through a two-son root puts the label on both sons and half the length
// on each.  A branch with no quartet around it gets no label and length 0.
// Terminal branches, the root and one-son nodes get neither label nor length;
// the input's internal labels and lengths are dropped.
void appendSupportTree(const nameTree &tree, const treeBranches &branches,
                       const std::vector<branchSupport> &support, std::string *out);

// Appends `tree` the same way with each internal branch's node labelled by
// its bootstrap percentage percent[b] (in branch order), on both sons for
// the branch through a two-son root, and no length.
void appendBootstrapTree(const nameTree &tree, const treeBranches &branches,
                         const std::vector<int> &percent, std::string *out);

// Appends the table: a header line, then a row per branch in branch order,
// tab-separated: the listed side's taxa (names in rank order, each as Newick
// writes it, joined by ','), x1 x2 x3, f1 f2 f3, n, the posteriors of the
// three splits, the length.  An unsupported branch has "NA" for its
// posteriors.  When `rooted` (the tree was rooted at an outgroup), the taxa
// are the clade below each branch instead of its listed side, and for the
// branch through the root those of the root's first son, the outgroup.
void appendSupportTable(const nameTree &tree, const treeBranches &branches,
                        const std::vector<branchCounts> &counts,
                        const std::vector<branchSupport> &support, bool rooted, std::string *out);

// ---- both at once ------------------------------------------------------

// The support tree and table of `tree` from its branches' counts: the texts of
// appendSupportTree and appendSupportTable (with `rooted`) into *treeText and
// *tableText (each left alone when null).
void supportTexts(const nameTree &tree, const treeBranches &branches,
                  const std::vector<branchCounts> &counts, double lambda, bool rooted,
                  std::string *treeText, std::string *tableText);

// The same from gene trees: finds the branches of `tree`, whose leaves carry
// the species treeSpecies[i] (-1 on internal nodes), and counts every gene tree
// around each (geneBranchCounts, on `threads` threads).  With `bootstrap`
// (each branch's bootstrap percentage, in the order findTreeBranches gives
// the branches of `tree`) the table ends each row with it, in a column
// headed "bootstrap".  Borrows everything.
void geneSupportTexts(const nameTree &tree, const int *treeSpecies, const geneTreeView *genes,
                      size_t geneCount, int threads, double lambda, bool rooted,
                      std::string *treeText, std::string *tableText,
                      const std::vector<int> *bootstrap = nullptr);

#endif

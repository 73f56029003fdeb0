// Gene trees with taxon names, read once for every tool that turns them into
// quartets: each tree as a pre-order father array (node 0 the root,
// father[i] < i) with the species id of each leaf in rank (pre-order) order,
// the map of ids to names, and the exact counts of the 4-sets the trees
// resolve.  A tree may hold several individuals of one species: its leaves
// then repeat that species' id, and only 4-sets of leaves of four different
// species count as quartets.  Also the witness quartets that open each tree's
// quartet lines, and the order in which species ids first occur in those
// lines.
#ifndef TAVRIN_GENETREES_GENE_SET_H
#define TAVRIN_GENETREES_GENE_SET_H

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "genetrees/wide_count.h"
#include "io/individual_map.h"
#include "io/name_map.h"

// ---- counting -----------------------------------------------------------

// Counts, without enumerating them, the 4-sets of leaves of the tree whose
// node i has father father[i] (nodes 0..count-1 in pre-order) that the tree
// resolves and that a polytomy leaves unresolved; the two add up to C(L, 4).
void countTreeQuartets(const int *father, int count, wideCount *resolved, wideCount *unresolved);

// ---- reading ------------------------------------------------------------

struct geneTree {
  std::vector<int> father;    // pre-order; father[0] is -1
  std::vector<int> idOfRank;  // the species id of each leaf, leaves in pre-order
  long line;                  // the line on which the tree's text starts, from 1
  bool repeats;               // some species has two leaves or more in the tree
};

struct geneSet {
  std::vector<geneTree> trees;  // in file order
  nameMap map;            // the given map, or the species in order of first appearance, ids 0..
  long long taxa;         // distinct species over all trees
  long long individuals;  // individuals over all trees (see readGeneSet)
  wideCount resolved;     // 4-sets of four species resolved, over all trees, saturating
  wideCount unresolved;   // 4-sets of four species left unresolved, over all trees, saturating
  long long contracted;   // branches contracted as geneReadOptions asked; 0 without
};

// What readGeneSet reads the leaves with; every field may be null.
struct geneReadOptions {
  const nameMap *given;  // the ids of the species, read from givenFile
  const char *givenFile;
  const individualMap *individuals;  // the species of every leaf name, read from individualsFile
  const char *individualsFile;
  bool contract = false;       // contract the branches whose support is below contractBelow
  double contractBelow = 0.0;  // in the labels' own scale
  // When given, one more for every tree read (relaxed), for a progress line.
  std::atomic<long long> *treesRead = nullptr;
};

// Reads every tree of `text`, the gene tree file `file`, into *set (which it
// fills afresh).  Without options.individuals a leaf names its species, and a
// name repeated within one tree stands for several individuals of it; with
// it, a leaf names an individual, which may stand once in a tree, and takes
// the species the map gives it.  With options.given every species takes its
// id there and set->map is a copy of it; without, species are numbered 0.. in
// order of first appearance.  set->individuals is the number of distinct leaf
// names with an individual map, and without one the sum over the species of
// the most leaves it has in one tree; it passes set->taxa exactly when some
// species has several individuals.  Returns false at the first fault, with
// *error set to the message naming it, e.g. "<file>: tree N: line L, column
// C: ...", "<file>: tree N (line L) names individual 'a1' twice", "<file>:
// tree N (line L): taxon 'Z' is not in <givenFile>", "<file>: tree N (line
// L): individual 'z' is not in <individualsFile>", or "<file> holds no tree".
// With options.contract, every internal branch whose support label is below
// options.contractBelow is contracted first (contractWeakBranches), and a label
// that is not a number is a fault: "<file>: tree N (line L): support label 'x'
// is not a number"; set->contracted counts the branches contracted.  Prints
// nothing.
bool readGeneSet(const char *file, const std::string &text, const geneReadOptions &options,
                 geneSet *set, std::string *error);

// The same with only a map of ids (which may be null).
bool readGeneSet(const char *file, const std::string &text, const nameMap *given,
                 const char *givenFile, geneSet *set, std::string *error);

// The 4-sets of leaves of four different species that the tree resolves and
// that a polytomy leaves unresolved (the tree as for countTreeQuartets;
// idOfRank holds one species id per leaf, repeated for several individuals).
// Without a repeated id these are countTreeQuartets' counts.
void countTreeSpeciesQuartets(const int *father, int count, const int *idOfRank,
                              wideCount *resolved, wideCount *unresolved);

// ---- trees as the counting routines read them ----------------------------

// A gene tree as the counting routines read it: nodes in pre-order, node 0 the
// root, father[0] == -1 and father[i] < i; species[i] is the species id of a
// leaf (a node no other node names as father), -1 on an internal node.
// leafWeight[i], where given, is how many leaves leaf i stands for (a tree
// already reduced to a level); null: one each.  Borrowed.
struct geneTreeView {
  const int *father;
  const int *species;
  int count;
  const int64_t *leafWeight = nullptr;
};

// The sons of every node of the pre-order father array `father` (father[0] ==
// -1, father[i] < i) as one array: the sons of v are sons[sonStart[v]] ..
// sons[sonStart[v + 1] - 1], in pre-order.  Fills both afresh.
void sonArrays(const int *father, int count, std::vector<int> *sonStart, std::vector<int> *sons);

// Fills *species with each tree's species per node (as geneTreeView holds
// them) and *views with a view of every tree of `set`, in file order; the
// views borrow set.trees and *species.  Returns the largest species id, or -1
// when no tree has a leaf.
int makeGeneTreeViews(const geneSet &set, std::vector<std::vector<int>> *species,
                      std::vector<geneTreeView> *views);

// ---- the order of the quartet lines -------------------------------------

// The witness quartets of a tree (as for countTreeQuartets; idOfRank holds one
// id per leaf), which open its quartet lines and hold every one of its leaves.
// With u the first node in pre-order, other than the root, with at least two
// leaves below it and two outside, A the ranks below u and B the others,
// a1 < a2 the two lowest ranks of A and b1 < b2 the two lowest of B: a1 a2|b1 b2
// first, then for every other rank v in increasing order v a1|b1 b2 when v is
// in A and a1 a2|v b1 when v is in B.  Sets *lines to these quartets in ids, in
// their written form (a < b, c < d, a < c); empty when the tree resolves no
// quartet (no such u).
void witnessQuartets(const int *father, int count, const int *idOfRank,
                     std::vector<std::array<int, 4>> *lines);

// The ranks that make up a tree's witness quartets: A is the ranks
// aLow..aHigh-1 below u.  a1 is -1 when the tree resolves no quartet.
struct witnessRanks {
  int a1, a2, b1, b2;
  int aLow, aHigh;
};

// Finds the witness ranks of the tree (as for countTreeQuartets).
void findWitnessRanks(const int *father, int count, witnessRanks *w);

// A tree with repeated species opens with the witness quartets of its
// representatives: one leaf per species, the one of lowest rank, unless those
// leaves resolve no quartet; then the first node u in pre-order (not the root)
// whose leaves below hold two species and whose leaves outside hold two
// others gives one quartet of four species a b|c d (a, b among the first four
// species below u in rank order, c, d among the first four outside, the
// first such choice in increasing ranks), whose four leaves stand for their
// species, the lowest ranks for the others.  The tree restricted to the
// representatives has one leaf per species, and its witnesses are the
// tree's.  Sets *rep to the representatives' ranks in increasing order, or
// empty when no 4-set of four species is resolved.  Without repeats every
// leaf is a representative.
void representativeRanks(const int *father, int count, const int *idOfRank, std::vector<int> *rep);

// The tree restricted to the leaves of ranks `rep` (increasing): the nodes
// with such a leaf below, in pre-order, as a father array, with *idOfRep the
// ids of its leaves.
void restrictedTree(const int *father, int count, const int *idOfRank, const std::vector<int> &rep,
                    std::vector<int> *restrictedFather, std::vector<int> *idOfRep);

// witnessQuartets for a tree that may repeat species: those of its
// representatives, each a resolved quartet of four species of the tree.
void speciesWitnessQuartets(const int *father, int count, const int *idOfRank,
                            std::vector<std::array<int, 4>> *lines);

// Sets *ids to the species ids in the order in which they first occur in the
// quartet lines written for the tree `gene` alone (empty for a tree of fewer
// than four leaves): its witness quartets' ids, each once.
void treeQuartetIds(const geneTree &gene, std::vector<int> *ids);

// Sets *ids to the species ids in the order in which they first occur in the
// quartet file written for every resolved quartet of four species of the
// set's trees (trees in file order, each opening with its witness quartets,
// speciesWitnessQuartets for a tree with repeats).  Ids no tree puts into a
// quartet are left out.
void quartetFileOrder(const geneSet &set, std::vector<int> *ids);

#endif

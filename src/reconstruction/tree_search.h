// A search for a tree of higher quartet score than the one it is given, on
// any input that can count its quartets around a few parts of the taxa: a
// climb by subtree moves scored exactly (climbTree), and a dynamic program
// over a set of clusters that finds the best binary tree made of them
// (bestTreeOfClusters).  Trees are unrooted, held rooted beside taxon 0.
#ifndef TAVRIN_RECONSTRUCTION_TREE_SEARCH_H
#define TAVRIN_RECONSTRUCTION_TREE_SEARCH_H

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "genetrees/quadrant_counts.h"  // quartetTally

// ---- search= -----------------------------------------------------------------

// How far a run searches past the design's tree.
enum searchStage { kSearchNone = 0, kSearchDesign, kSearchLocal, kSearchDeep };

// The search= value of the arguments (the last one wins): kSearchNone without
// the key.  Returns false, with *text set to the value, when it is not one of
// design, local and deep.
bool readSearchKey(int argc, char **argv, searchStage *level, const char **text);

// ---- the input --------------------------------------------------------------

// What a search asks of its input, for taxa 0..taxa-1.  Both calls must be
// safe to make from several threads at once and may not depend on the order
// of the calls.
struct quartetSource {
  const void *data;
  // As countQuadrants (genetrees/quadrant_counts.h): the input's quartets with
  // one taxon in each of parts[0..2] and the rest, by which part pairs with
  // part 0.
  void (*quadrants)(const void *data, const int *const parts[3], const int sizes[3],
                    quartetTally x[3]);
  // As tripartitionWeight: the weight of a node whose directions hold first,
  // second and the other taxa.
  quartetTally (*tripartition)(const void *data, const int *first, int firstSize, const int *second,
                               int secondSize);
  // Optional (null: tripartition for each): as splitWeights, the weights of
  // several splits of one cluster, the other taxa the third direction.
  void (*splitWeights)(const void *data, const int *cluster, int clusterSize,
                       const unsigned char *firstPart, int splits, quartetTally *weights);
};

// ---- trees --------------------------------------------------------------------

// An unrooted binary tree on taxa 0..taxa-1 (taxa >= 3), held rooted: nodes
// 0..taxa-1 are the leaves (node t is taxon t), taxa..2 taxa-2 the others;
// the root is node 2 taxa - 2 and its sons are taxon 0 and one node above all
// other taxa.
struct searchTree {
  int taxa;
  std::vector<int> father;               // -1 at the root
  std::vector<std::array<int, 2>> sons;  // {-1, -1} at a leaf
  int root;
};

// Builds *tree from the tree whose node i has father father[i] (pre-order,
// father[0] == -1) and carries taxon taxonOfNode[i] at a leaf (each of
// 0..taxa-1 once, -1 on the other nodes).  A node of more than two sons
// becomes a comb, its sons joined in their order, which can only raise the
// score; nodes of one son are skipped.
void makeSearchTree(const int *father, const int *taxonOfNode, int count, int taxa,
                    searchTree *tree);

// The tree as a pre-order father array (root first, sons in order) with each
// node's taxon, -1 on internal nodes: the form the scorers read.
void searchTreeFathers(const searchTree &tree, std::vector<int> *father,
                       std::vector<int> *taxonOfNode);

// Appends the tree in Newick with names[t] as taxon t's label (already quoted
// as Newick needs), the root's two sons in order: taxon 0, then the rest.
// No ';'.
void appendSearchTree(const searchTree &tree, const std::vector<std::string> &names,
                      std::string *out);

// The clusters of the tree: the taxa below every node other than the root,
// taxon 0 and the node above all other taxa, each as a sorted list.
void treeClusters(const searchTree &tree, std::vector<std::vector<int>> *clusters);

// The tree's summed node weights: tripartition over every node but the root,
// on `threads` threads (twice its satisfied quartets when the input repeats
// no species).
quartetTally treeWeight(const quartetSource &source, const searchTree &tree, int threads);

// ---- climbing -------------------------------------------------------------------

// How a climb went.
struct climbResult {
  long long moves;    // moves taken
  long long rounds;   // rounds of trying every subtree
  quartetTally gain;  // satisfied quartets gained, the sum of the moves' gains
};

// Climbs from *tree: in each round every subtree other than taxon 0 and the
// one above all the others tries every place within `radius` crossings of
// its own (radius 1: the nearest-neighbour interchanges), each scored by the
// quartets with one taxon in it and one in each direction of the nodes it
// crosses, the only ones a move changes; then the rounds' best moves are
// taken in order of gain (then subtree, then place), each scored again on the
// tree as it is by then and taken only if it still gains.  Rounds at radius
// 1 run until none gains, then one at `radius`, and again, until a round at
// `radius` takes nothing or `maxRounds` rounds have run.  Subtrees are tried
// on `threads` threads; the result does not depend on their number.
// `afterRound`, when given, is called after every round with the result so
// far (for a progress line).
void climbTree(const quartetSource &source, int radius, long long maxRounds, int threads,
               searchTree *tree, climbResult *result,
               const std::function<void(const climbResult &)> &afterRound = nullptr);

// The gain of moving the subtree of `node` to the branch above `target` (a
// node of the tree without that subtree, not the root or taxon 0), summed
// over the nodes crossed: the straightforward form the climb's choices are
// checked against.  Exposed for the tests.
quartetTally moveGain(const quartetSource &source, const searchTree &tree, int node, int target);

// Moves the subtree of `node` to the branch above `target` (as moveGain).
void moveSubtree(searchTree *tree, int node, int target);

// ---- the cluster program ----------------------------------------------------------

// How a program went.
struct clusterResult {
  long long clusters;   // distinct clusters, taxa and the top one included
  long long splits;     // ways of splitting a cluster into two that the program weighed
  quartetTally weight;  // the best tree's summed node weights (twice its score without
                        // repeated species)
};

// Finds, among the binary trees whose every cluster (the side of a branch
// without taxon 0) is in `clusters` or a single taxon, one of highest summed
// tripartition weight, and sets *tree to it.  Clusters hold taxa 1..taxa-1,
// sorted, each of at least 2 and at most taxa - 2 taxa (others are ignored;
// the top cluster, every taxon but 0, is always in).  A cluster may be listed
// more than once; the list is in order of priority.  The clusters among the
// first `kept` listed are always used; when the taxa summed over the splits
// the others add would pass `budget` (0: no bound), the program keeps the
// longest run of them, in priority order, that stays within it.  Unless the
// clusters resolve no tree (then *tree is left alone and false comes back),
// true.  Splits are weighed on `threads` threads; ties go to the split found
// first (clusters in order of size, then of priority), so the result does not
// depend on the thread count.
bool bestTreeOfClusters(const quartetSource &source, int taxa,
                        const std::vector<std::vector<int>> &clusters, size_t kept, double budget,
                        int threads, searchTree *tree, clusterResult *result);

#endif

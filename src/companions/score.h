// tavrin-score: how well one tree shows the quartets of a quartet file or of a
// set of gene trees, and what they say about each of its branches.  The tree's
// leaves are tied to species ids (directly, or by name through a map file),
// the tree is judged once, and then every quartet costs a few table lookups
// and is counted in exactly one class; gene trees are counted without
// listing their quartets.  Also the pieces that the run over a file of trees
// (companions/score_trees.h) shares with the run over one.
#ifndef TAVRIN_COMPANIONS_SCORE_H
#define TAVRIN_COMPANIONS_SCORE_H

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "companions/quartet_judge.h"
#include "genetrees/gene_set.h"
#include "io/name_map.h"
#include "io/name_tree.h"

// ---- arguments ----------------------------------------------------------

// Every file name is borrowed from argv; null when not given.
struct scoreParms {
  const char *treeFile;     // the tree to score; null with trees=
  const char *treesFile;    // or a file of trees, each scored in a row of its own; null with tree=
  const char *qrtFile;      // the quartets to score it against
  const char *genesFile;    // or the gene trees to score it against
  const char *mapFile;      // with qrtt=: ids for the tree's leaf names; with genes=: ids for the
                            // gene trees' taxon names, the tree's leaves being ids
  const char *supportFile;  // the tree to write with each branch's posterior and length
  const char *tableFile;    // the table to write with a row per internal branch
  const char *reportFile;   // the report page to write (tree= only)
  const char *individualsFile;  // with genes=: the species of the gene trees' individuals
  double lambda;                // the prior's rate is 2 lambda; 0.5 when not given
  int threads;           // threads that count the gene trees; the usable cores when not given
  const char *contract;  // contract= as given: gene-tree branches below it are contracted; or null
  double contractBelow;  // its value
  const char *root;      // root= as given: the support tree and table follow it; or null
  std::vector<std::string> outgroup;  // its taxa, the tree's leaf labels
  int argc;                           // the command line, for the report
  char **argv;
};

// Reads one of tree= and trees= and one of qrtt= and genes= (required), and
// map=, support=, table=, report=, lambda=, threads=, with genes= individuals=
// and contract=, and root= (optional).  A missing or empty file name, both or
// neither of tree= and trees=, support=, table=, report= or root= with trees=, both or
// neither of qrtt= and genes=, an output file that is also an input or the
// other output, a lambda that is not a positive number, a thread count that
// is not a whole number from 1 to 1024, a contract= value that is not a
// number or comes without genes=, a root= value readOutgroupNames refuses, an
// unknown key or an argument without '=' is a usage error (exit code 2).
void parseScoreParms(int argc, char **argv, scoreParms *parms);

// ---- leaves and species ids ---------------------------------------------

// The species id of every leaf of `tree`, by leaf rank (leaves in pre-order),
// into *idOfRank.  Without a map, a leaf label must be decimal digits of value
// at most kMaxSpeciesId; with one, it must be a name of the map.  Internal
// labels are not looked at.  Returns false on the first leaf that breaks this
// or that repeats an earlier leaf's species, with *error set to the whole
// message, which names `treeFile` (and `mapFile` for a name not in the map).
bool treeSpeciesIds(const nameTree &tree, const nameMap *map, const char *treeFile,
                    const char *mapFile, std::vector<int> *idOfRank, std::string *error);

// Species id -> leaf rank.  Ids up to a few times the leaf count are looked up
// in a plain table; sparser ids in a hash map.  An id above `largestId` is no
// leaf and needs no lookup.
struct speciesRanks {
  int largestId;                        // the largest leaf id; -1 when there is no leaf
  std::vector<int> table;               // rank of each id 0..largestId, -1 for none; or empty
  std::unordered_map<int, int> sparse;  // id -> rank, used when `table` is empty
};

// Whether ids 0..largestId of a tree with `leaves` leaves go in the plain
// table: at most 4 entries per leaf plus 2^20.
bool speciesTableFits(long long largestId, long long leaves);

// Builds the lookup for the ids of `idOfRank` (distinct, 0..kMaxSpeciesId).
void buildSpeciesRanks(const std::vector<int> &idOfRank, speciesRanks *ranks);

// The rank of the leaf of species `id` (which is at least 0); -1 when no leaf
// has that species.
inline int rankOfSpecies(const speciesRanks *ranks, int id) {
  if (id > ranks->largestId) return -1;
  if (!ranks->table.empty()) return ranks->table[(size_t)id];
  auto found = ranks->sparse.find(id);
  return found == ranks->sparse.end() ? -1 : found->second;
}

// ---- scoring ------------------------------------------------------------

struct scoreCounts {
  long long quartets;      // every quartet read
  long long satisfied;     // a,b|c,d where the tree pairs a with b
  long long contradicted;  // where the tree pairs a with c or with d
  long long unresolved;    // where the four leaves meet in one node
  long long missing;       // where some id is no leaf of the tree
  long long repeated;      // where all are leaves but an id comes twice
};

// Counts the quartet sp[0],sp[1]|sp[2],sp[3] (ids of at least 0) in *counts:
// in `quartets` and in the first class that holds of missing, repeated,
// satisfied, contradicted, unresolved.  `judge` and `ranks` describe one tree.
// Returns the tree's pairing of the quartet's leaves as quartetPairing does
// (0 satisfied, 1 or 2 contradicted, -1 unresolved), with their ranks in r,
// or -2 for a quartet with a missing or repeated species.
int scoreQuartet(const quartetJudge *judge, const speciesRanks *ranks, const int sp[4],
                 scoreCounts *counts, int r[4]);

// Reads the tree (and the map, when given) and scores every quartet of the
// quartet file, or every quartet the gene trees resolve, against it; then
// writes the support tree, the table and the report page when asked (all
// whole, or none) and prints the counts on standard output.  The report holds
// the support tree and the table as support= and table= would write them
// (from the quartet file's quartets with qrtt=, from the gene trees with
// genes=) and the counts as printed.  With gene trees, a tree none of
// whose leaves is one of their taxa (with a map: the id of one) is bad input,
// and one of whose leaves fewer than half are gets a warning on standard
// error with the counts and is scored.  Bad input ends the process with
// exit code 8, an output file that cannot be written with exit code 9, each
// with a message on standard error, before anything is printed.  Returns 0.
int runScore(const scoreParms *parms);

// ---- what the runs over one tree and over many share --------------------

// Reads the map file of parms into *map when one is given; a map that cannot
// be read or is malformed ends the process with exit code 8.
void readScoreMap(const scoreParms *parms, nameMap *map);

// Opens the quartet file `path` for nextScoreQuartet; one that cannot be
// opened ends the process with exit code 8.
FILE *openScoreQuartets(const char *path);

// Reads the next quartet token of `file` (opened by openScoreQuartets from
// `path`) into sp and returns true; at the end of the file closes it and
// returns false.  A token tavrin refuses, a negative id, an id above
// kMaxSpeciesId or a file that cannot be read ends the process with exit code
// 8 and a message naming `path`.
bool nextScoreQuartet(FILE *file, const char *path, int sp[4]);

// Reads the gene trees of parms->genesFile into *set, with the individuals
// file and contract= of parms, their taxa taking their ids from `map` when
// parms has a map file (`map` is borrowed).  An input that cannot be read or
// is malformed, and gene trees that resolve no quartet, end the process with
// exit code 8.
void readScoreGenes(const scoreParms *parms, const nameMap *map, geneSet *set);

// The species id of every node of `tree`, to be scored against `set`, into
// *treeSpecies (node order; -1 at a node with sons): with a map file, each
// leaf's label read as an id; without, the id of its name in the gene trees,
// a name no gene tree holds getting an id of its own.  A leaf that is no id
// (with a map file), a species on two leaves, and a tree none of whose leaves
// is a taxon of the gene trees end the process with exit code 8; a tree of
// whose leaves fewer than half are gets a warning on standard error.
// `treeName` names the tree in these messages.
void geneTreeSpecies(const scoreParms *parms, const char *treeName, const nameTree &tree,
                     const geneSet &set, std::vector<int> *treeSpecies);

#endif

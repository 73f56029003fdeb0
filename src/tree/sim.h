// tavrin-sim: simulated input for the reconstruction.  Writes a model tree over
// species 0..n-1 to a Newick file and m quartets drawn from it to a quartet
// file, a chosen share of them given a wrong topology.
#ifndef TAVRIN_TREE_SIM_H
#define TAVRIN_TREE_SIM_H

#include "tree/model_trees.h"

struct simParms {
  int species;           // n, 4 to kMaxSimSpecies
  long long quartets;    // m, 1 to kMaxSimQuartets
  double wrong;          // share of wrong quartets, 0 to 1
  int mode;              // the model tree's mode: 0 balanced, 1 random
  const char *qrtFile;   // borrowed from argv: the quartet file to write
  const char *treeFile;  // borrowed from argv: the model tree file to write
  bool seeded;           // whether seed= was given
  unsigned seed;         // given to srand before the first draw
};

constexpr int kMaxSimSpecies = 1000000000;
constexpr long long kMaxSimQuartets = 1000000000000LL;
// Runs of at least this many quartets print a progress line on standard error
// after each such block.
constexpr long long kSimProgressStep = 1000000;

// Reads `key=value` arguments: species=, quartets=, qrtt=, otre= (required),
// wrong= (default 0), mode=balanced|random (default random) and seed= (default:
// none, the generator's unseeded stream).  A later argument with the same key
// wins.  A missing, unknown or malformed argument, or one quartet file and tree
// file of the same name, prints what is wrong and the usage text on standard
// output and ends the process with exit code 2.
void parseSimParms(int argc, char **argv, simParms *parms);

// The number of wrong quartets: m times the share, to the nearest whole
// number, halves up.
long long simWrongCount(long long quartets, double wrong);

// Builds the model tree (seeding the generator first when asked), then writes
// the tree file and the quartet file, each replacing an earlier file only when
// both are written whole.  The quartets are drawn one after the other: the
// draws of genRandomQuartet until one succeeds, one draw that decides whether
// it is wrong (so that exactly simWrongCount of them are, spread at random),
// and for a wrong one a draw between the two other pairings of its species.
// Ends with one summary line on standard output.  Returns 0.
int runSim(const simParms *parms);

#endif

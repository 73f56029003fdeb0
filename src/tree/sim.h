// tavrin-sim: simulated input for the reconstruction.  Writes a model tree over
// species 0..n-1 to a Newick file, and m quartets drawn from it to a quartet
// file (a chosen share of them given a wrong topology), or gene trees drawn
// from it under the multispecies coalescent, or both.
#ifndef TAVRIN_TREE_SIM_H
#define TAVRIN_TREE_SIM_H

#include "tree/model_trees.h"

struct simParms {
  int species;             // n, 4 to kMaxSimSpecies (kMaxSimGeneSpecies with gene trees)
  long long quartets;      // m, 1 to kMaxSimQuartets; 0 for none (only with gene trees)
  double wrong;            // share of wrong quartets, 0 to 1
  int mode;                // the model tree's mode: 0 balanced, 1 random
  const char *qrtFile;     // borrowed from argv: the quartet file to write; null when none
  const char *treeFile;    // borrowed from argv: the model tree file to write
  bool seeded;             // whether seed= was given
  unsigned seed;           // seeds the process's random stream before the first draw
  long long genes;         // gene trees to draw, 1 to kMaxSimGenes; 0 for none
  const char *geneFile;    // borrowed from argv: the gene tree file; null when none
  const char *lengthFile;  // borrowed from argv: the model tree with lengths; null when none
  double length;           // every internal branch's length in coalescent units; -1: drawn
  int missing;             // taxa removed from each gene tree, 0 to n - 4
  double collapse;         // internal gene-tree branches shorter than this are contracted
  int individualsLow;      // individuals per species, drawn from low to high; 0: none
  int individualsHigh;     //   (one lineage per species, leaves named by species id)
  const char *mapFile;     // borrowed from argv: the individuals' map file; null when none
  double error;            // chance of a nearest-neighbour interchange per internal branch
  bool labels;             // whether internal gene-tree branches carry a support label
};

constexpr int kMaxSimSpecies = 1000000000;
constexpr long long kMaxSimQuartets = 1000000000000LL;
// Runs of at least this many quartets print a progress line on standard error
// after each such block.
constexpr long long kSimProgressStep = 1000000;
constexpr long long kMaxSimGenes = 1000000000;
constexpr int kMaxSimGeneSpecies = 1000000;
// Runs of at least this many gene trees print a progress line on standard
// error after each such block.
constexpr long long kSimGeneProgressStep = 100000;
// length=random draws each internal branch uniformly from this range.
constexpr double kSimRandomLengthLow = 0.1, kSimRandomLengthHigh = 2.0;
// individuals= takes from 1 to this many individuals per species.
constexpr int kMaxSimIndividuals = 1000;
// labels=yes draws a whole support label from these ranges: higher on a branch
// of the true gene tree than on one an interchange of error= made.
constexpr int kSimTrueLabelLow = 30, kSimTrueLabelHigh = 100;
constexpr int kSimErrorLabelLow = 0, kSimErrorLabelHigh = 70;

// Reads `key=value` arguments: species=, quartets=, qrtt=, otre= (required),
// wrong= (default 0), mode=balanced|random (default random) and seed= (default:
// none, the generator's unseeded stream).  With genes= and gtre= the quartet
// keys become optional (given together or not at all) and the gene-tree keys
// length= (a number of 0 or more, or random; default 1), missing= (a share from
// 0 to 1 that leaves at least 4 taxa; default 0), collapse= (0 or more;
// default 0), olen=, individuals= (a count from 1 to kMaxSimIndividuals, or a
// range low-high; default: none), imap= (needs individuals=), error= (a share
// from 0 to 1; default 0) and labels=yes|no (default no) become valid; without
// genes= they are refused.  A later argument with the same key wins.  A
// missing, unknown or malformed argument, or two output files of the same
// name, prints what is wrong and the usage text on standard output and ends
// the process with exit code 2.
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
// With gene trees, after the quartets: the draws of length=random (one per
// internal branch below the root, in pre-order), with an individuals= range
// one draw per species in id order for its count of individuals, then the
// gene trees one after the other (see sim.cpp for the order of their draws).
// With individuals= the gene-tree leaves are individuals named s<species>_i<k>
// (k from 1), and imap= gets one line "<species>:<ind>,<ind>,..." per species,
// in id order, the species named as in the model tree.  Every file replaces
// its earlier file only when all are written whole.  Ends with one summary
// line on standard output.  Returns 0.
int runSim(const simParms *parms);

#endif

// Quartets taken from gene trees: every resolved quartet in time proportional
// to their number, opening with the tree's witness quartets (genetrees/gene_set.h
// holds the counts), and random 4-sets drawn from a tree.  Trees come as pre-order father
// arrays (node 0 the root, father[i] < i); leaves are ranked 0..L-1 in
// pre-order, and idOfRank[r] is the species id written for the leaf of rank r.
// Quartets are written as "a,b|c,d\n" lines with a < b, c < d and a < c.
#ifndef TAVRIN_COMPANIONS_GENE_QUARTETS_H
#define TAVRIN_COMPANIONS_GENE_QUARTETS_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "companions/quartet_judge.h"
#include "genetrees/gene_set.h"

// The most quartets written without sample=, over all trees.
constexpr long long kMaxAllQuartets = 100000000;
// The most 4-sets sample= may ask of one tree.
constexpr long long kMaxSampleCount = 1000000000;

// ---- writing ------------------------------------------------------------

// Where quartet lines go.  Lines collect in `text`; when `file` is set they are
// written to it in blocks (flushQuartetSink writes the rest), and when it is
// null every line stays in `text`.  Write errors show in ferror(file).
struct quartetSink {
  FILE *file;        // borrowed; may be null
  std::string text;  // lines not yet written to `file`
  long long lines;   // lines added, the written ones included
};

// Points *sink at `file` (or at nothing), with no line yet.
void startQuartetSink(FILE *file, quartetSink *sink);

// Adds the line of the quartet that pairs ids a, b against ids c, d, in its
// written order: the smaller id first within each pair, the pair holding the
// smallest id first.
void addQuartet(quartetSink *sink, int a, int b, int c, int d);

// Writes the lines still held in `text` to `file`, when there is one.
void flushQuartetSink(quartetSink *sink);

// ---- every resolved quartet ---------------------------------------------

// Adds one line for every quartet the tree resolves (the tree as for
// countTreeQuartets; idOfRank holds one id per leaf), each 4-set once: first
// the witness quartets of witnessQuartets, then the others node by node in
// reverse pre-order.  The work is proportional to the nodes and the lines.
// When ids repeat (several individuals of a species), only 4-sets of leaves
// of four different species are written, one line per choice of individuals,
// opening with speciesWitnessQuartets.
void writeResolvedQuartets(const int *father, int count, const int *idOfRank, quartetSink *sink);

// ---- random 4-sets ------------------------------------------------------

// splitmix64: the same stream on every platform.
struct splitMix {
  uint64_t state;
};

// The stream of `seed`.
void seedSplitMix(uint64_t seed, splitMix *rng);

// The next 64 bits of the stream.
uint64_t nextSplitMix(splitMix *rng);

// A uniform value from 0 to bound - 1 (bound >= 1): draws that would favour
// small values are rejected and drawn again.
uint64_t randomBelow(splitMix *rng, uint64_t bound);

// Looks at `wanted` distinct 4-sets of the judge's leaves (L >= 4) drawn
// uniformly with `rng`, or at all C = C(L, 4) of them when wanted >= C, in
// lexicographic order of ranks.  While 2 wanted <= C the 4-sets are drawn one
// by one, a 4-set drawn before drawn again, and looked at in the order drawn;
// above that every 4-set is kept or passed over in lexicographic order so that
// exactly `wanted` are kept.  Adds a line for every 4-set looked at that the
// tree resolves, and adds the others to *skipped; a 4-set with two leaves of
// one species is passed over, written nowhere and counted nowhere.
void sampleTreeQuartets(const quartetJudge *judge, const int *idOfRank, long long wanted,
                        splitMix *rng, quartetSink *sink, long long *skipped);

#endif

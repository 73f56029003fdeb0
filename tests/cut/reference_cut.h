// Straightforward forms the engine is checked and timed against: the cut of
// one matrix in its plainest form (a table of separately allocated vectors,
// dense sweeps, a fresh full score after every refinement move), and the
// random matrices the tests and benchmarks feed to both.
// Every random draw and every rounding is the engine's, so on the same
// generator state both must give identical cuts and leave identical states.
#ifndef TAVRIN_TESTS_REFERENCE_CUT_H
#define TAVRIN_TESTS_REFERENCE_CUT_H

#include <cstdint>
#include <random>

#include "cut/weights.h"

// ---- the cut ----

// maxCutHack in its straightforward form: embed, relax, cut with planes,
// refine, count.  Allocates the returned array of n sides (released with free)
// and writes the size of its smaller side through `smallerSide`.  Borrows
// `adjMat`.  Draws 3n numbers, then 3 per plane tried.  Like every step below
// it is defined for int64_t and wideWeight weights.
template <class W>
int *referenceMaxCutHack(int n, const W *adjMat, int *smallerSide);

// ---- its steps, in order ----

// Allocates vectors[i] (three floats, released with free) for i = 0..n-1 and
// gives each its random start: x, y, z of element 0 first, each normalised.
void referenceEmbed(int n, float **vectors);

// The kSweeps relaxation sweeps over the whole of every row of `adjMat`
// (borrowed), updating vectors[i] in place, so that a vector already moved in
// this sweep acts on the later ones.
template <class W>
void referenceRelax(int n, float **vectors, const W *adjMat);

// Batches of five random planes while fewer than 10 batches ran and the best
// cut leaves at most one element on a side.  Borrows the vectors and the
// matrix; allocates the returned best plane cut (n sides, released with free),
// all on side 0 when no plane scored 0 or more.
template <class W>
int *referencePlanes(int n, float *const *vectors, const W *adjMat);

// Fiduccia-Mattheyses passes on `part` (n sides, read and written) with the
// gain bookkeeping checked against a fresh scorePart after every move: a
// difference prints "found different scores" and ends the process with exit
// code 7.
template <class W>
void referenceFiducciaMattheyses(int *part, const W *adjMat, int n);

// ---- matrices to cut ----

// Adds `quartets` random quartets over species 0..n-1 (n at least 4, four
// different species each, drawn from `gen`) to the n x n count matrices, as
// a level's quartets add to them.
void randomQuartetCounts(int n, int quartets, std::mt19937 *gen, int *goodEdges, int *badEdges);

// The weighted graph of `quartets` random quartets over species 0..n-1 (n at
// least 4) at `ratio`: four different species per quartet, drawn from a
// generator of its own seeded with `seed`, so the run's stream is left untouched.
// Allocates the returned n x n matrix (released with free).
int64_t *quartetMatrix(int n, int quartets, int ratio, unsigned seed);

// A symmetric n x n matrix with zero diagonal: each pair i < j gets, with
// probability `density`, a weight drawn evenly from lo..hi (hi - lo below
// 2^62), and 0 otherwise.  Draws from a generator of its own seeded with
// `seed`.  Allocates the returned matrix (released with free).
int64_t *randomSymmetricMatrix(int n, double density, int64_t lo, int64_t hi, unsigned seed);

#endif

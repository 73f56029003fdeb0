// Fiduccia-Mattheyses refinement of a cut: in each pass every element changes
// side once, always the unlocked one whose move gains most (ties to the lowest
// index, negative gains included), and the best cut met becomes the result.
// Passes repeat while the last one found a strictly better cut.
#ifndef TAVRIN_CUT_REFINE_H
#define TAVRIN_CUT_REFINE_H

#include <cstdint>

#include "cut/count_rows.h"
#include "cut/sparse_rows.h"

// Every routine is defined for int64_t and wideWeight weights; gains and
// scores are of the weight type.

// Improves `part` (n sides, read and written) on the matrix `adjMat`
// (borrowed, symmetric, zero diagonal).
template <class W>
void FiducciaMattheyses(int *part, const W *adjMat, int n);

// The same over the non-zero rows of the matrix (borrowed).
template <class W>
void refineCut(int *part, const sparseRowsOf<W> *rows);

// One pass from `part`: leaves the pass's best cut in `part` and the cut after
// all n moves in `work`, and the running score there in *endScore.  Returns
// whether `part` was raised.  `work`, `lock` and `gain` are n-entry scratch.
// The running score is checked against a fresh score at the end of the pass
// (after every move in a checked build): "found different scores", exit 7.
template <class W>
bool refinePass(int *part, const sparseRowsOf<W> *rows, int *work, int *lock, W *gain, W *endScore);

// refineCut and refinePass over any rows, their weights read through
// `weights` (listWeights or countWeights); gains are of its weight type.
template <class Weights>
void refineShape(int *part, const rowShape &shape, Weights weights);
template <class Weights, class W = typename Weights::type>
bool refineShapePass(int *part, const rowShape &shape, Weights weights, int *work, int *lock,
                     W *gain, W *endScore);

// Ends the process with "ERROR ERROR ERROR: found different scores R and F"
// (the two in decimal) and exit code 7 unless the running score R equals the
// fresh score F.
template <class W>
void checkRunningScore(W running, W fresh);

// 2 * (scoreNode(k) after k changes side - scoreNode(k) before); the cut is
// switched and switched back, so it is unchanged on return.
template <class W>
W computeDelta(int n, const W *adjMat, int *part, int k);

#endif

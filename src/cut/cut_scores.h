// The scores of a cut, on the doubled scale: every pair of elements on
// different sides counts once from each end, so a score is twice the weight
// the cut separates.  The plane stage and the refinement both score with
// these; each is defined for int64_t and wideWeight weights.
#ifndef TAVRIN_CUT_CUT_SCORES_H
#define TAVRIN_CUT_CUT_SCORES_H

#include <cstddef>
#include <cstdint>

#include "cut/count_rows.h"
#include "cut/sparse_rows.h"

// Sum of adjMat(k, i) over the i on the other side from k.
template <class W>
W scoreNode(int n, const W *adjMat, const int *part, int k);

// Sum of scoreNode over every k.
template <class W>
W scorePart(int n, const W *adjMat, const int *part);

// scorePart of `part` over the non-zero entries only: for a symmetric matrix
// twice the sum above the diagonal, which is the same integer.
template <class W>
W sparseScore(const sparseRowsOf<W> *rows, const int *part);

// sparseScore over any rows, their weights read through `weights`
// (listWeights or countWeights; countWeights are symmetric).
template <class Weights>
typename Weights::type scoreOfShape(const rowShape &shape, Weights weights, const int *part);

// sparseScore on the threads of the calling oneTBB arena: the same integer,
// for the fast mode's large levels.
template <class W>
W sparseScoreInParallel(const sparseRowsOf<W> *rows, const int *part);

#endif

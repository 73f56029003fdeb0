// A level's two count matrices as every cut of its search reads them: the
// pairs that either matrix names, row by row in column order, each with its
// good and its bad count.  A cut at ratio r weighs a pair good - r * bad,
// formed where the cut reads it, so one copy of the counts serves every
// ratio and every cut in flight, and a cut holds only what grows with n.
#ifndef TAVRIN_CUT_COUNT_ROWS_H
#define TAVRIN_CUT_COUNT_ROWS_H

#include <cstddef>
#include <cstdint>

#include "cut/sparse_rows.h"
#include "cut/weights.h"

// Row i's pairs are col[p], good[p] and bad[p] for p in start[i]..start[i+1]-1,
// the columns rising; above[i] is the first p of row i whose column lies
// above the diagonal.  A pair is listed when either of its counts is not 0,
// so its weight may be 0 at some ratio (where good = r * bad).  Counts are
// stored as int32_t where every count of the level fits one, as uint32_t
// where every count lies in 0..2^32-1 (a large gene-tree level's), else as
// int64_t (S): the narrower, the less each sweep reads.  The matrices were checked symmetric before
// they were read, so (i, j) and (j, i) always hold the same counts.
template <class S>
struct countRowsOf {
  int n;
  size_t *start;  // n + 1 offsets
  size_t *above;  // n offsets
  int *col;
  S *good;
  S *bad;
  // The largest magnitude of a good count and of a bad count, 0 for none:
  // what tells whether a ratio's weights fit in 64 bits.
  wideWeight largestGood, largestBad;
};

// Whether every count of the two n x n matrices fits an S (int32_t or
// uint32_t).
template <class S>
bool countsFit(int n, const int64_t *goodEdges, const int64_t *badEdges);

// Fills `rows` from the two n x n count matrices (borrowed), whose counts
// must fit S; release with freeCountRows.  Defined for int counts into
// int32_t rows and int64_t counts into int32_t or int64_t rows.
template <class C, class S>
void buildCountRows(int n, const C *goodEdges, const C *badEdges, countRowsOf<S> *rows);
template <class S>
void freeCountRows(countRowsOf<S> *rows);

// Bytes the rows take.
template <class S>
size_t countRowsBytes(const countRowsOf<S> *rows);

// The rows' pattern, always symmetric.
template <class S>
inline rowShape shapeOf(const countRowsOf<S> *rows) {
  return {rows->n, rows->start, rows->above, rows->col, true};
}

// The weights of the rows at one ratio, as listWeights gives a list's.
template <class S, class W>
struct countWeights {
  typedef W type;
  const S *good;
  const S *bad;
  W ratio;
  W operator()(size_t p) const { return (W)good[p] - (W)bad[p] * ratio; }
};

template <class S, class W>
inline countWeights<S, W> weightsAt(const countRowsOf<S> *rows, W ratio) {
  return {rows->good, rows->bad, ratio};
}

// Whether every weight of the rows at `ratio`, and both its terms, fit in
// an int64_t, so that they can be formed there exactly.
template <class S, class W>
bool weightsFitInt64(const countRowsOf<S> *rows, W ratio);

#endif

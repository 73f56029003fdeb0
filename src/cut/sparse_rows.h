// The non-zero entries of a square matrix, row by row in column order.  The
// engine walks these instead of whole rows; the order of the entries is the
// order a dense scan meets them, so every sum and rounding stays the same.
// Weights are int64_t (sparseRows) or wideWeight (sparseRowsOf<wideWeight>).
#ifndef TAVRIN_CUT_SPARSE_ROWS_H
#define TAVRIN_CUT_SPARSE_ROWS_H

#include <cstddef>
#include <cstdint>

#include "cut/weights.h"

// Row i's entries are col[p] and weight[p] for p in start[i]..start[i+1]-1.
// above[i] is the first p of row i whose column lies above the diagonal.
template <class W>
struct sparseRowsOf {
  int n;
  size_t *start;   // n + 1 offsets
  size_t *above;   // n offsets
  int *col;        // column of each non-zero entry, rising within a row
  W *weight;       // its weight, never 0
  bool symmetric;  // every (i, j) equals (j, i)
};
typedef sparseRowsOf<int64_t> sparseRows;

// Fills `rows` from the n x n matrix (borrowed); release with freeSparseRows.
// Defined for W = int64_t and wideWeight, as is every template of the engine.
template <class W>
void buildSparseRows(int n, const W *adjMat, sparseRowsOf<W> *rows);
template <class W>
void freeSparseRows(sparseRowsOf<W> *rows);

// ---- rows as the cut walks them ----

// The pattern of a matrix's rows, whatever holds their weights: the fields of
// sparseRowsOf, borrowed.
struct rowShape {
  int n;
  const size_t *start;
  const size_t *above;
  const int *col;
  bool symmetric;
};

template <class W>
inline rowShape shapeOf(const sparseRowsOf<W> *rows) {
  return {rows->n, rows->start, rows->above, rows->col, rows->symmetric};
}

// The weight of entry p as the rows hold it; the routines that walk a
// rowShape read weights through such a functor.
template <class W>
struct listWeights {
  typedef W type;
  const W *weight;
  W operator()(size_t p) const { return weight[p]; }
};

template <class W>
inline listWeights<W> weightsOf(const sparseRowsOf<W> *rows) {
  return {rows->weight};
}

#endif

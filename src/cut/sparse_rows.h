// The non-zero entries of a square matrix, row by row in column order.  The
// engine walks these instead of whole rows; the order of the entries is the
// order a dense scan meets them, so every sum and rounding stays the same.
#ifndef TAVRIN_SPARSE_ROWS_H
#define TAVRIN_SPARSE_ROWS_H

#include <cstddef>
#include <cstdint>

// Row i's entries are col[p] and weight[p] for p in start[i]..start[i+1]-1.
// above[i] is the first p of row i whose column lies above the diagonal.
struct sparseRows {
  int n;
  size_t *start;    // n + 1 offsets
  size_t *above;    // n offsets
  int *col;         // column of each non-zero entry, rising within a row
  int64_t *weight;  // its weight, never 0
  bool symmetric;   // every (i, j) equals (j, i)
};

// Fills `rows` from the n x n matrix (borrowed); release with freeSparseRows.
void buildSparseRows(int n, const int64_t *adjMat, sparseRows *rows);
void freeSparseRows(sparseRows *rows);

// scorePart of `part` over the non-zero entries only: for a symmetric matrix
// twice the sum above the diagonal, which is the same integer.
int64_t sparseScore(const sparseRows *rows, const int *part);

#endif

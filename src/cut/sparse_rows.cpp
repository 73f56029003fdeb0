// Non-zero rows of a square matrix, built in one scan.
#include "cut/sparse_rows.h"

#include <cstdlib>
#include <vector>

#include "base/alloc.h"

template <class W>
static bool mirrored(const sparseRowsOf<W> *rows);

template <class W>
void buildSparseRows(int n, const W *adjMat, sparseRowsOf<W> *rows) {
  size_t size = n > 0 ? (size_t)n : 0;
  size_t count = 0;
  for (size_t p = 0; p < size * size; p++) count += adjMat[p] != 0;
  rows->n = (int)size;
  rows->start = (size_t *)my_malloc((size + 1) * sizeof(size_t));
  rows->above = (size_t *)my_malloc((size > 0 ? size : 1) * sizeof(size_t));
  rows->col = (int *)my_malloc(count * sizeof(int));
  rows->weight = (W *)my_malloc(count * sizeof(W));
  size_t at = 0;
  for (size_t i = 0; i < size; i++) {
    rows->start[i] = at;
    rows->above[i] = at;
    const W *row = adjMat + i * size;
    for (size_t j = 0; j < size; j++) {
      if (row[j] == 0) continue;
      if (j <= i) rows->above[i] = at + 1;
      rows->col[at] = (int)j;
      rows->weight[at] = row[j];
      at++;
    }
  }
  rows->start[size] = at;
  rows->symmetric = mirrored(rows);
}

// Walks the entries below the diagonal row by row: entry (i, j) must be the
// next unmatched entry above the diagonal in row j, with the same weight.
template <class W>
static bool mirrored(const sparseRowsOf<W> *rows) {
  size_t n = (size_t)rows->n;
  std::vector<size_t> next(rows->above, rows->above + n);
  for (size_t i = 0; i < n; i++) {
    for (size_t p = rows->start[i]; p < rows->start[i + 1] && (size_t)rows->col[p] < i; p++) {
      size_t j = (size_t)rows->col[p];
      size_t at = next[j]++;
      if (at == rows->start[j + 1] || rows->col[at] != (int)i ||
          rows->weight[at] != rows->weight[p])
        return false;
    }
  }
  for (size_t j = 0; j < n; j++)
    if (next[j] != rows->start[j + 1]) return false;
  return true;
}

template <class W>
void freeSparseRows(sparseRowsOf<W> *rows) {
  free(rows->start);
  free(rows->above);
  free(rows->col);
  free(rows->weight);
  rows->start = nullptr;
  rows->above = nullptr;
  rows->col = nullptr;
  rows->weight = nullptr;
}

// Sides are 0 or 1, so a mask of all ones marks a cut pair; random cuts would
// mispredict a branch on every other entry.
template void buildSparseRows(int, const int64_t *, sparseRows *);
template void buildSparseRows(int, const wideWeight *, sparseRowsOf<wideWeight> *);
template void freeSparseRows(sparseRows *);
template void freeSparseRows(sparseRowsOf<wideWeight> *);

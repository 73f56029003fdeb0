// Non-zero rows of a square matrix, built in one scan.
#include "cut/sparse_rows.h"

#include <cstdlib>

#include "general/alloc.h"

void buildSparseRows(int n, const int64_t *adjMat, sparseRows *rows) {
  size_t size = n > 0 ? (size_t)n : 0;
  size_t count = 0;
  for (size_t p = 0; p < size * size; p++) count += adjMat[p] != 0;
  rows->n = (int)size;
  rows->start = (size_t *)my_malloc((size + 1) * sizeof(size_t));
  rows->col = (int *)my_malloc(count * sizeof(int));
  rows->weight = (int64_t *)my_malloc(count * sizeof(int64_t));
  size_t at = 0;
  for (size_t i = 0; i < size; i++) {
    rows->start[i] = at;
    const int64_t *row = adjMat + i * size;
    for (size_t j = 0; j < size; j++) {
      if (row[j] == 0) continue;
      rows->col[at] = (int)j;
      rows->weight[at] = row[j];
      at++;
    }
  }
  rows->start[size] = at;
}

void freeSparseRows(sparseRows *rows) {
  free(rows->start);
  free(rows->col);
  free(rows->weight);
  rows->start = nullptr;
  rows->col = nullptr;
  rows->weight = nullptr;
}

int64_t sparseScore(const sparseRows *rows, const int *part) {
  int64_t score = 0;
  for (int i = 0; i < rows->n; i++) {
    int side = part[i];
    // Sides are 0 or 1, so a mask of all ones marks a cut pair; random cuts
    // would mispredict a branch on every other entry.
    for (size_t p = rows->start[i]; p < rows->start[i + 1]; p++)
      score += rows->weight[p] & -(int64_t)(part[rows->col[p]] != side);
  }
  return score;
}

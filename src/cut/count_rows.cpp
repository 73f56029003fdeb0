// The count rows of a level, built in two scans of the matrices: one to size
// each row, one to fill it.
#include "cut/count_rows.h"

#include <cstdlib>

#include "base/alloc.h"

// A count fits when casting it to S and back changes nothing. As uint32_t, -1 comes back as
// 4294967295 and is refused, while 3000000000 passes there but fails as int32_t.
template <class S>
bool countsFit(int n, const int64_t *goodEdges, const int64_t *badEdges) {
  size_t cells = n > 0 ? (size_t)n * (size_t)n : 0;
  for (size_t p = 0; p < cells; p++)
    if (goodEdges[p] != (int64_t)(S)goodEdges[p] || badEdges[p] != (int64_t)(S)badEdges[p])
      return false;
  return true;
}

template bool countsFit<int32_t>(int, const int64_t *, const int64_t *);
template bool countsFit<uint32_t>(int, const int64_t *, const int64_t *);

template <class C>
static wideWeight magnitude(C count) {
  // Widened before the sign is turned, because the lowest value of C has no positive counterpart
  // in C: for int, -2147483648 becomes 2147483648.
  return count < 0 ? -(wideWeight)count : (wideWeight)count;
}

template <class C, class S>
void buildCountRows(int n, const C *goodEdges, const C *badEdges, countRowsOf<S> *rows) {
  size_t size = n > 0 ? (size_t)n : 0;
  size_t count = 0;
  // This must be the same test as the skip in the filling loop, or that loop would write past the
  // arrays sized from this count.
  for (size_t p = 0; p < size * size; p++) count += goodEdges[p] != 0 || badEdges[p] != 0;
  rows->n = (int)size;
  rows->start = (size_t *)my_malloc((size + 1) * sizeof(size_t));
  rows->above = (size_t *)my_malloc((size > 0 ? size : 1) * sizeof(size_t));
  rows->col = (int *)my_malloc((count > 0 ? count : 1) * sizeof(int));
  rows->good = (S *)my_malloc((count > 0 ? count : 1) * sizeof(S));
  rows->bad = (S *)my_malloc((count > 0 ? count : 1) * sizeof(S));
  rows->largestGood = 0;
  rows->largestBad = 0;
  size_t at = 0;
  for (size_t i = 0; i < size; i++) {
    rows->start[i] = at;
    rows->above[i] = at;
    const C *good = goodEdges + i * size, *bad = badEdges + i * size;
    for (size_t j = 0; j < size; j++) {
      if (good[j] == 0 && bad[j] == 0) continue;
      // Columns rise, so the last one at or below the diagonal decides. If row 1 starts at 5 with
      // columns 0, 2 and 3, above[1] ends as 6; with no column above the diagonal it equals the
      // start of the next row.
      if (j <= i) rows->above[i] = at + 1;
      rows->col[at] = (int)j;
      rows->good[at] = (S)good[j];
      rows->bad[at] = (S)bad[j];
      if (magnitude(good[j]) > rows->largestGood) rows->largestGood = magnitude(good[j]);
      if (magnitude(bad[j]) > rows->largestBad) rows->largestBad = magnitude(bad[j]);
      at++;
    }
  }
  // Closes the last row and holds the number of pairs, which countRowsBytes reads; for n = 0 it is
  // start[0] = 0.
  rows->start[size] = at;
}

// The pointers are cleared, so a second call only frees nulls, which does nothing. countRowsBytes
// reads start and must come before this.
template <class S>
void freeCountRows(countRowsOf<S> *rows) {
  free(rows->start);
  free(rows->above);
  free(rows->col);
  free(rows->good);
  free(rows->bad);
  rows->start = rows->above = nullptr;
  rows->col = nullptr;
  rows->good = rows->bad = nullptr;
}

template <class S>
size_t countRowsBytes(const countRowsOf<S> *rows) {
  size_t n = (size_t)rows->n;
  return (2 * n + 1) * sizeof(size_t) + rows->start[n] * (sizeof(int) + 2 * sizeof(S));
}

template <class S, class W>
bool weightsFitInt64(const countRowsOf<S> *rows, W ratio) {
  const wideWeight limit = INT64_MAX;
  wideWeight r = ratio < 0 ? -(wideWeight)ratio : (wideWeight)ratio;
  if (rows->largestGood > limit) return false;
  // With no bad count the ratio plays no part in a weight, and the division below would be by
  // zero.
  if (rows->largestBad == 0) return true;
  // largestGood + largestBad * r <= limit, without forming the product.
  return r <= (limit - rows->largestGood) / rows->largestBad;
}

// The template bodies are visible only here, so a new pairing of types needs its own line or it
// will not link.
template void buildCountRows(int, const int *, const int *, countRowsOf<int32_t> *);
template void buildCountRows(int, const int64_t *, const int64_t *, countRowsOf<int32_t> *);
template void buildCountRows(int, const int64_t *, const int64_t *, countRowsOf<int64_t> *);
template void buildCountRows(int, const int64_t *, const int64_t *, countRowsOf<uint32_t> *);
template void freeCountRows(countRowsOf<int32_t> *);
template void freeCountRows(countRowsOf<int64_t> *);
template void freeCountRows(countRowsOf<uint32_t> *);
template size_t countRowsBytes(const countRowsOf<int32_t> *);
template size_t countRowsBytes(const countRowsOf<int64_t> *);
template size_t countRowsBytes(const countRowsOf<uint32_t> *);
template bool weightsFitInt64(const countRowsOf<int32_t> *, int64_t);
template bool weightsFitInt64(const countRowsOf<int32_t> *, wideWeight);
template bool weightsFitInt64(const countRowsOf<int64_t> *, wideWeight);
template bool weightsFitInt64(const countRowsOf<uint32_t> *, wideWeight);

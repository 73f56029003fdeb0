// The quartet graph: pair counts from the quartets, and the weighted matrix.
#include "reconstruction/quartet_graph.h"

#include <cassert>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "base/alloc.h"
#include "base/exit_codes.h"
#include "base/fatal.h"

// The body of both forms of handleQuartet: count matrices of type C.
template <class C>
static void addQuartetCounts(const qrtNode *quartet, const int *localIndex, int n, C *goodEdges,
                             C *badEdges) {
  int a = localIndex[quartet->sp[0]];
  int b = localIndex[quartet->sp[1]];
  int c = localIndex[quartet->sp[2]];
  int d = localIndex[quartet->sp[3]];
  if (a == b || a == c || a == d || b == c || b == d || c == d)
    fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: two species are the same\n");
  // Callers pass only quartets over the level's elements; an index outside
  // the level would write outside the matrices.
  assert(a >= 0 && a < n && b >= 0 && b < n && c >= 0 && c < n && d >= 0 && d < n);
  size_t size = (size_t)n;
  C copies = (C)quartet->count;
  badEdges[a * size + b] += copies;
  badEdges[b * size + a] += copies;
  badEdges[c * size + d] += copies;
  badEdges[d * size + c] += copies;
  goodEdges[a * size + d] += copies;
  goodEdges[d * size + a] += copies;
  goodEdges[a * size + c] += copies;
  goodEdges[c * size + a] += copies;
  goodEdges[b * size + d] += copies;
  goodEdges[d * size + b] += copies;
  goodEdges[b * size + c] += copies;
  goodEdges[c * size + b] += copies;
}

void handleQuartet(const qrtNode *quartet, const int *localIndex, int n, int *goodEdges,
                   int *badEdges) {
  addQuartetCounts(quartet, localIndex, n, goodEdges, badEdges);
}

void handleQuartet(const qrtNode *quartet, const int *localIndex, int n, int64_t *goodEdges,
                   int64_t *badEdges) {
  addQuartetCounts(quartet, localIndex, n, goodEdges, badEdges);
}

// Both count matrices are reported with the same text.
[[noreturn]] static void reportAsymmetry(const int *matrix, size_t n, size_t i, size_t j) {
  fatal(EXIT_LEVEL_CHECK,
        "ERROR ERROR ERROR goodEdges %d, %d = %d while  goodEdges %d, %d = %d\n\n", (int)i, (int)j,
        matrix[i * n + j], (int)j, (int)i, matrix[j * n + i]);
}

[[noreturn]] static void reportAsymmetry(const int64_t *matrix, size_t n, size_t i, size_t j) {
  fatal(EXIT_LEVEL_CHECK,
        "ERROR ERROR ERROR goodEdges %d, %d = %" PRId64 " while  goodEdges %d, %d = %" PRId64
        "\n\n",
        (int)i, (int)j, matrix[i * n + j], (int)j, (int)i, matrix[j * n + i]);
}

// The faults of the counts in their plain order: entry by entry, row by row,
// a pair whose four counts are all 0 skipped.  Ends the process at the first
// fault it meets, with that fault's report; returns when there is none.
template <class C>
static void reportFirstAsymmetry(size_t n, const C *goodEdges, const C *badEdges) {
  for (size_t i = 0; i < n; i++) {
    for (size_t j = 0; j < n; j++) {
      size_t ij = i * n + j, ji = j * n + i;
      if (goodEdges[ij] == 0 && goodEdges[ji] == 0 && badEdges[ij] == 0 && badEdges[ji] == 0)
        continue;
      if (badEdges[ij] != badEdges[ji]) reportAsymmetry(badEdges, n, i, j);
      if (goodEdges[ij] != goodEdges[ji]) reportAsymmetry(goodEdges, n, i, j);
    }
  }
}

// The fill in its plain order: entry by entry, row by row, each checked as it
// is filled, then the symmetry of the result.  It ends the process at the
// first fault it meets, with that fault's report.
template <class C, class W>
static void computeMatInOrder(size_t n, const C *goodEdges, const C *badEdges, W *adjMat, W ratio) {
  reportFirstAsymmetry(n, goodEdges, badEdges);
  for (size_t i = 0; i < n; i++) {
    for (size_t j = 0; j < n; j++) {
      size_t ij = i * n + j, ji = j * n + i;
      if (goodEdges[ij] == 0 && goodEdges[ji] == 0 && badEdges[ij] == 0 && badEdges[ji] == 0)
        adjMat[ij] = 0;
      else
        adjMat[ij] = (W)goodEdges[ij] - (W)badEdges[ij] * ratio;
    }
  }
  for (size_t i = 0; i < n; i++)
    for (size_t j = 0; j < n; j++)
      if (adjMat[i * n + j] != adjMat[j * n + i])
        fatal(EXIT_LEVEL_CHECK, "ERROR ERROR: adjMat is not symmetric at %d and %d\n\n", (int)i,
              (int)j);
}

// Square tiles of the matrices: a tile and its mirror image across the
// diagonal are read together while both are in cache.
static const size_t kTile = 64;

// Calls visit(ij, ji) for every entry on or above the diagonal of an n x n
// matrix, ij its place and ji its mirror's, tile by tile.
template <class Visit>
static void walkUpperTiles(size_t size, Visit visit) {
  for (size_t ti = 0; ti < size; ti += kTile) {
    size_t iEnd = ti + kTile < size ? ti + kTile : size;
    for (size_t tj = ti; tj < size; tj += kTile) {
      size_t jEnd = tj + kTile < size ? tj + kTile : size;
      for (size_t i = ti; i < iEnd; i++)
        for (size_t j = tj > i ? tj : i; j < jEnd; j++) visit(i * size + j, j * size + i);
    }
  }
}

template <class C, class W>
static void fillMat(int n, const C *goodEdges, const C *badEdges, W *adjMat, W ratio) {
  size_t size = n > 0 ? (size_t)n : 0;
  bool faulty = false;
  walkUpperTiles(size, [&](size_t ij, size_t ji) {
    C good = goodEdges[ij], bad = badEdges[ij];
    faulty |= good != goodEdges[ji] || bad != badEdges[ji];
    // With int counts the ratio search keeps ratio * count within 64 bits,
    // where 32 bits would wrap; with int64_t counts it forms the weights in
    // wideWeight.
    W weight = good == 0 && bad == 0 ? 0 : (W)good - (W)bad * ratio;
    adjMat[ij] = weight;
    adjMat[ji] = weight;
  });
  // Symmetric counts give a symmetric matrix.  A count that is not mirrored
  // is found again in the plain order, which reports it as that order meets
  // it.
  if (faulty) computeMatInOrder(size, goodEdges, badEdges, adjMat, ratio);
}

// Both halves of the counts, tile by tile as fillMat reads them.
template <class C>
static void checkMirrored(int n, const C *goodEdges, const C *badEdges) {
  size_t size = n > 0 ? (size_t)n : 0;
  bool faulty = false;
  walkUpperTiles(size, [&](size_t ij, size_t ji) {
    faulty |= goodEdges[ij] != goodEdges[ji] || badEdges[ij] != badEdges[ji];
  });
  if (faulty) reportFirstAsymmetry(size, goodEdges, badEdges);
}

void checkCounts(int n, const int *goodEdges, const int *badEdges) {
  checkMirrored(n, goodEdges, badEdges);
}

void checkCounts(int n, const int64_t *goodEdges, const int64_t *badEdges) {
  checkMirrored(n, goodEdges, badEdges);
}

void computeMat(int n, const int *goodEdges, const int *badEdges, int64_t *adjMat, int64_t ratio) {
  fillMat(n, goodEdges, badEdges, adjMat, ratio);
}

void computeMat(int n, const int64_t *goodEdges, const int64_t *badEdges, int64_t *adjMat,
                int64_t ratio) {
  fillMat(n, goodEdges, badEdges, adjMat, ratio);
}

void computeMat(int n, const int *goodEdges, const int *badEdges, wideWeight *adjMat,
                wideWeight ratio) {
  fillMat(n, goodEdges, badEdges, adjMat, ratio);
}

void computeMat(int n, const int64_t *goodEdges, const int64_t *badEdges, wideWeight *adjMat,
                wideWeight ratio) {
  fillMat(n, goodEdges, badEdges, adjMat, ratio);
}

void find_constant_ratio_cut(const eleNode *elements, int n, const qrtNode *quartets, int ignored,
                             int maxEle, int ratio) {
  (void)ignored;
  size_t species = (size_t)maxEle + 4;
  size_t cells = (size_t)n * (size_t)n;
  int *localIndex = (int *)my_malloc(species * sizeof(int));
  for (size_t s = 0; s < species; s++) localIndex[s] = -1;
  // Counts in 64 bits, as a level of merged records may need them.
  int64_t *goodEdges = (int64_t *)my_calloc(cells, sizeof(int64_t));
  int64_t *badEdges = (int64_t *)my_calloc(cells, sizeof(int64_t));
  int64_t *adjMat = (int64_t *)my_calloc(cells, sizeof(int64_t));

  printf("\n\nIn Maxcut. Elements are:\n\n");
  int index = 0;
  for (const eleNode *e = elements; e != nullptr; e = e->next) {
    localIndex[e->ele] = index;
    printf("ele %d, converted to %d\n", e->ele, index);
    index++;
  }
  for (size_t s = 0; s < species; s++) printf("sp %d is converted to %d\n", (int)s, localIndex[s]);
  for (const qrtNode *q = quartets; q != nullptr; q = q->next)
    handleQuartet(q, localIndex, n, goodEdges, badEdges);
  computeMat(n, goodEdges, badEdges, adjMat, ratio);
  for (int j = 0; j < n; j++)
    for (int k = 0; k < n; k++)
      if (adjMat[(size_t)j * n + k] != 0)
        printf("the edge between %d and %d has weight %" PRId64 "\n", j, k,
               adjMat[(size_t)j * n + k]);

  free(localIndex);
  free(goodEdges);
  free(badEdges);
  free(adjMat);
}

template <class T>
static void printEntries(int n, const T *matrix) {
  printf("\n\nin print Matrix:\n");
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      if (matrix[(size_t)i * n + j] != 0)
        printf("dist  between %d and %d is %" PRId64 "\n", i, j,
               (int64_t)matrix[(size_t)i * n + j]);
}

void printMat(int n, const int *matrix) { printEntries(n, matrix); }
void printMat(int n, const int64_t *matrix) { printEntries(n, matrix); }

void printMat(int n, const wideWeight *matrix) {
  printf("\n\nin print Matrix:\n");
  char text[kWeightText];
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      if (matrix[(size_t)i * n + j] != 0)
        printf("dist  between %d and %d is %s\n", i, j,
               weightText(matrix[(size_t)i * n + j], text));
}

// The straightforward cut: every step in its plain order, with dense loops
// and no shortcuts, so that any difference from the engine points at the
// engine's rewriting of that step.
#include "cut/reference_cut.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "base/alloc.h"
#include "cut/cut_scores.h"
#include "cut/refine.h"
#include "cut/sphere_cut.h"
#include "reconstruction/quartet_graph.h"
#include "records.h"

// Cuts a weighted graph in two by giving each element a random unit vector, pushing the vectors by
// the weights, splitting them with random planes and improving the best split one element at a
// time. The vector table is filled by the embedding, moved in place by the relaxation and only
// read by the planes; the refinement needs just sides and matrix. Embedding and planes draw
// through randfloat(), so their order fixes which numbers each gets. The matrix builders at the
// end draw from std::mt19937 generators instead.
template <class W>
int *referenceMaxCutHack(int n, const W *adjMat, int *smallerSide) {
  float **vectors = (float **)malloc((size_t)n * sizeof(float *));
  referenceEmbed(n, vectors);
  referenceRelax(n, vectors, adjMat);
  int *best = referencePlanes(n, vectors, adjMat);
  for (int i = 0; i < n; i++) free(vectors[i]);
  free(vectors);

  referenceFiducciaMattheyses(best, adjMat, n);

  int count[2] = {0, 0};
  for (int i = 0; i < n; i++) count[best[i]]++;
  *smallerSide = count[0] < count[1] ? count[0] : count[1];
  return best;
}

void referenceEmbed(int n, float **vectors) {
  for (int i = 0; i < n; i++) {
    vectors[i] = (float *)malloc(3 * sizeof(float));
    for (int k = 0; k < 3; k++) vectors[i][k] = (float)(randfloat() - 0.5);
    normalize(vectors[i]);
  }
}

template <class W>
void referenceRelax(int n, float **vectors, const W *adjMat) {
  for (int sweep = 0; sweep < kSweeps; sweep++) {
    for (int i = 0; i < n; i++) {
      float *v = vectors[i];
      for (int j = 0; j < n; j++) {
        W w = adjMat[(size_t)i * n + j];
        // Skipping also keeps the bits: adding a zero product can turn a component of -0.0 into
        // 0.0.
        if (w == 0) continue;
        const float *u = vectors[j];
        // A positive weight pushes v away from u and a negative one pulls it closer: with w = 5
        // and u[k] = 0.6, v[k] changes by -0.03. Each push is rounded to float before the next, so
        // the order of j affects the last bits.
        for (int k = 0; k < 3; k++)
          v[k] = (float)((double)v[k] + ((double)u[k] * -0.01) * (double)w);
      }
      normalize(v);
    }
  }
}

template <class W>
int *referencePlanes(int n, float *const *vectors, const W *adjMat) {
  int *best = (int *)calloc((size_t)n, sizeof(int));
  int *temp = (int *)malloc((size_t)n * sizeof(int));
  W bestScore = 0;
  // Describes the best cut so far, not the latest plane. Starting true lets a first plane scoring
  // exactly 0 replace the all-zero cut.
  bool degenerate = true;
  for (int batch = 0; batch < 10 && degenerate; batch++) {
    for (int plane = 0; plane < 5; plane++) {
      float normal[3];
      for (int k = 0; k < 3; k++) normal[k] = (float)(randfloat() - 0.5);
      int count[2] = {0, 0};
      for (int i = 0; i < n; i++) {
        float d = dotProduct(normal, vectors[i]);
        temp[i] = d <= 0 ? 0 : 1;
        count[temp[i]]++;
      }
      W s = scorePart(n, adjMat, temp);
      // A tie wins only while the kept cut is lopsided. The buffers trade places, so temp is
      // always the one free to overwrite.
      if (s > bestScore || (s == bestScore && degenerate)) {
        int *swap = best;
        best = temp;
        temp = swap;
        bestScore = s;
        // A better but lopsided plane sets this again and so allows another batch. With n of 3 or
        // less one side always has at most one element, so all 10 batches run.
        degenerate = count[0] <= 1 || count[1] <= 1;
      }
    }
  }
  free(temp);
  return best;
}

template <class W>
void referenceFiducciaMattheyses(int *part, const W *adjMat, int n) {
  int *work = (int *)calloc((size_t)n, sizeof(int));
  int *lock = (int *)calloc((size_t)n, sizeof(int));
  W *gain = (W *)calloc((size_t)n, sizeof(W));
  bool improved = true;
  // Each further pass needs a strictly higher score than the last, which is what ends the loop.
  while (improved) {
    improved = false;
    memcpy(work, part, (size_t)n * sizeof(int));
    memset(lock, 0, (size_t)n * sizeof(int));
    W running = scorePart(n, adjMat, work);
    W passBest = running;
    for (int j = 0; j < n; j++) gain[j] = computeDelta(n, adjMat, work, j);

    // Every element moves once per pass, even at a loss, so a pass can cross a dip to a better
    // cut; part keeps only the best state reached.
    for (int move = 0; move < n; move++) {
      int selected = -1;
      for (int j = 0; j < n; j++) {
        if (lock[j]) continue;
        // The strict comparison gives ties to the lowest index.
        if (selected < 0 || gain[j] > gain[selected]) selected = j;
      }
      // Gains change with the sides as they are before the move.
      for (int j = 0; j < n; j++) {
        // Reading only the selected row relies on a symmetric matrix. A pair's share of a gain is
        // 2w when together and -2w when apart, so a move shifts it by 4w: for w = 3, from 6 to -6.
        W w = adjMat[(size_t)selected * n + j];
        if (w == 0) continue;
        if (work[j] == work[selected])
          gain[j] -= 4 * w;
        else
          gain[j] += 4 * w;
      }
      work[selected] = 1 - work[selected];
      lock[selected] = 1;
      running += gain[selected];
      gain[selected] = -gain[selected];

      W fresh = scorePart(n, adjMat, work);
      if (fresh != running) {
        char runningText[kWeightText], freshText[kWeightText];
        printf("ERROR ERROR ERROR: found different scores %s and %s\n",
               weightText(running, runningText), weightText(fresh, freshText));
        fflush(stdout);
        exit(7);
      }
      if (running > passBest) {
        passBest = running;
        memcpy(part, work, (size_t)n * sizeof(int));
        improved = true;
      }
    }
  }
  free(work);
  free(lock);
  free(gain);
}

// The template bodies live in this source file, so another weight type needs its own lines here to
// link.
template int *referenceMaxCutHack(int, const int64_t *, int *);
template int *referenceMaxCutHack(int, const wideWeight *, int *);
template void referenceRelax(int, float **, const int64_t *);
template void referenceRelax(int, float **, const wideWeight *);
template int *referencePlanes(int, float *const *, const int64_t *);
template int *referencePlanes(int, float *const *, const wideWeight *);
template void referenceFiducciaMattheyses(int *, const int64_t *, int);
template void referenceFiducciaMattheyses(int *, const wideWeight *, int);

void randomQuartetCounts(int n, int quartets, std::mt19937 *gen, int *goodEdges, int *badEdges) {
  assert(n >= 4);
  std::vector<int> localIndex((size_t)n);
  for (int i = 0; i < n; i++) localIndex[(size_t)i] = i;
  for (int q = 0; q < quartets; q++) {
    qrtNode quartet = {{0, 0, 0, 0}, nullptr};
    for (int k = 0; k < 4; k++) {
      bool repeated;
      // Redraws until the species differs from those already chosen; with fewer than four species
      // this would never end.
      do {
        quartet.sp[k] = (int)((*gen)() % (unsigned)n);
        repeated = false;
        for (int j = 0; j < k; j++) repeated |= quartet.sp[j] == quartet.sp[k];
      } while (repeated);
    }
    handleQuartet(&quartet, localIndex.data(), n, goodEdges, badEdges);
  }
}

int64_t *quartetMatrix(int n, int quartets, int ratio, unsigned seed) {
  std::mt19937 gen(seed);
  int *goodEdges = (int *)my_calloc((size_t)n * n, sizeof(int));
  int *badEdges = (int *)my_calloc((size_t)n * n, sizeof(int));
  randomQuartetCounts(n, quartets, &gen, goodEdges, badEdges);
  int64_t *adjMat = (int64_t *)my_malloc((size_t)n * n * sizeof(int64_t));
  computeMat(n, goodEdges, badEdges, adjMat, ratio);
  free(goodEdges);
  free(badEdges);
  return adjMat;
}

int64_t *randomSymmetricMatrix(int n, double density, int64_t lo, int64_t hi, unsigned seed) {
  assert(lo <= hi);
  std::mt19937_64 gen(seed);
  uint64_t span = (uint64_t)(hi - lo) + 1;
  int64_t *adjMat = (int64_t *)my_calloc((size_t)n * n, sizeof(int64_t));
  for (int i = 0; i < n; i++) {
    for (int j = i + 1; j < n; j++) {
      // 53 random bits give an even draw in [0, 1).
      double u = (double)(gen() >> 11) / 9007199254740992.0;
      if (u >= density) continue;
      // For lo = -2 and hi = 2 the span is 5, so the remainder 0..4 maps to -2..2. A drawn weight
      // can itself be 0, and pairs skipped above use up no second draw.
      int64_t w = lo + (int64_t)(gen() % span);
      adjMat[(size_t)i * n + j] = w;
      adjMat[(size_t)j * n + i] = w;
    }
  }
  return adjMat;
}

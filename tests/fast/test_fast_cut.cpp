// The fast cut's steps against their straightforward forms: the Jacobi sweep
// against a scalar loop, bit for bit; the plane stage against scoring each
// plane on its own; and the whole cut, which must not depend on the threads.
#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "cut/cut_scores.h"
#include "cut/sparse_rows.h"
#include "cut/sphere_cut.h"
#include "cut/sweeps.h"
#include "fast/fast_cut.h"

namespace {

// A random symmetric matrix of n elements with zero diagonal, a share
// `density` of its pairs non-zero with weights in lo..hi, and its rows.
struct randomRows {
  std::vector<int64_t> dense;
  sparseRows rows;
  std::vector<float> sweepWeight;
  randomRows(int n, double density, int64_t lo, int64_t hi, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> coin(0, 1);
    std::uniform_int_distribution<int64_t> weight(lo, hi);
    dense.assign((size_t)n * n, 0);
    for (int i = 0; i < n; i++)
      for (int j = i + 1; j < n; j++)
        if (coin(gen) < density) dense[(size_t)i * n + j] = dense[(size_t)j * n + i] = weight(gen);
    buildSparseRows(n, dense.data(), &rows);
    for (size_t p = 0; p < rows.start[n]; p++) sweepWeight.push_back((float)(double)rows.weight[p]);
  }
  ~randomRows() { freeSparseRows(&rows); }
};

// Random unit vectors of four floats (x, y, z, 0), 16-byte aligned.
struct vectors4 {
  float *v;
  explicit vectors4(int n, unsigned seed) {
    v = (float *)aligned_alloc(16, 16 * ((size_t)n + 1));
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> any(-0.5f, 0.5f);
    for (int i = 0; i < n; i++) {
      for (int k = 0; k < 3; k++) v[4 * i + k] = any(gen);
      v[4 * i + 3] = 0;
      normalize(v + 4 * i);
    }
  }
  ~vectors4() { free(v); }
};

// The sweep written out: four float sums, entry k of a row into sum k mod 4.
double scalarSweep(int n, const size_t *start, const int *col, const float *w, const float *old,
                   float *next) {
  double moved = 0;
  for (int i = 0; i < n; i++) {
    float sum[4][3] = {};
    for (size_t p = start[i]; p < start[i + 1]; p++) {
      int lane = (int)((p - start[i]) % 4);
      for (int k = 0; k < 3; k++) sum[lane][k] = sum[lane][k] + old[4 * (size_t)col[p] + k] * w[p];
    }
    float v[3];
    for (int k = 0; k < 3; k++) {
      float pushed = (sum[0][k] + sum[1][k]) + (sum[2][k] + sum[3][k]);
      v[k] = (float)((double)old[4 * i + k] + kStep * (double)pushed);
    }
    normalizeComponents(v[0], v[1], v[2]);
    for (int k = 0; k < 3; k++) {
      next[4 * i + k] = v[k];
      moved = std::max(moved, std::fabs((double)v[k] - (double)old[4 * i + k]));
    }
    next[4 * i + 3] = 0;
  }
  return moved;
}

TEST(jacobiSweep, EqualsTheScalarFormBitForBitOnEveryThreadCount) {
  int compared = 0;
  for (unsigned seed = 1; seed <= 60; seed++) {
    int n = 1 + (int)(seed * 53 % 700);
    double density = seed % 3 == 0 ? 0.9 : 0.05 + 0.01 * (seed % 10);
    randomRows r(n, density, -40, 60, seed);
    vectors4 old(n, seed), ours(n, seed), theirs(n, seed);
    double want = scalarSweep(n, r.rows.start, r.rows.col, r.sweepWeight.data(), old.v, theirs.v);
    for (int threads : {1, 8}) {
      tbb::task_arena arena(threads);
      double got = arena.execute([&] {
        return jacobiSweep(n, r.rows.start, r.rows.col, r.sweepWeight.data(), old.v, ours.v);
      });
      ASSERT_EQ(memcmp(ours.v, theirs.v, 16 * (size_t)n), 0) << "seed " << seed;
      EXPECT_EQ(got, want) << "seed " << seed;
    }
    compared++;
  }
  EXPECT_EQ(compared, 60);
}

// The plane stage written out: each plane's cut scored on its own.
template <class W>
std::vector<int> planeByPlane(const sparseRowsOf<W> *rows, const float *v, levelRandom *random) {
  int n = rows->n;
  std::vector<int> best(n, 0), trial(n);
  W bestScore = 0;
  bool degenerate = true;
  for (int batch = 0; batch < 10 && degenerate; batch++)
    for (int plane = 0; plane < 5; plane++) {
      float normal[3];
      for (int k = 0; k < 3; k++) normal[k] = (float)(nextLevelUnit(random) - 0.5);
      int onSide1 = 0;
      for (int i = 0; i < n; i++) {
        trial[i] = dotProduct(normal, v + 4 * i) <= 0 ? 0 : 1;
        onSide1 += trial[i];
      }
      W score = sparseScore(rows, trial.data());
      if (score > bestScore || (score == bestScore && degenerate)) {
        best = trial;
        bestScore = score;
        degenerate = onSide1 <= 1 || n - onSide1 <= 1;
      }
    }
  return best;
}

TEST(cutByPlanes, ChoosesThePlaneScoringEachOnItsOwnWould) {
  // Positive weights make some plane usable at once; all-negative ones keep
  // every plane's cut at or below the empty cut's 0, so all ten batches run;
  // tiny graphs make degenerate cuts common.
  struct planeCase {
    int n;
    double density;
    int64_t lo, hi;
  } cases[] = {{2, 1, 1, 1},        {3, 1, -1, 1},      {5, 0.5, -2, 3},   {40, 0.3, 1, 5},
               {200, 0.1, -10, 10}, {300, 0.5, -5, -1}, {900, 0.02, -3, 8}};
  for (const planeCase &c : cases)
    for (unsigned seed = 1; seed <= 6; seed++) {
      randomRows r(c.n, c.density, c.lo, c.hi, seed);
      vectors4 v(c.n, seed + 100);
      levelRandom ours{seed}, theirs{seed};
      int planes = 0;
      int *got = cutByPlanes(&r.rows, v.v, &ours, &planes);
      std::vector<int> want = planeByPlane(&r.rows, v.v, &theirs);
      EXPECT_EQ(std::vector<int>(got, got + c.n), want) << "n " << c.n << ", seed " << seed;
      EXPECT_EQ(ours.state, theirs.state) << "n " << c.n << ", seed " << seed;
      EXPECT_EQ(planes % 5, 0);
      free(got);
    }
}

TEST(fastMaxCut, GivesTheSameCutAndDrawsOnEveryThreadCount) {
  for (unsigned seed = 1; seed <= 12; seed++) {
    int n = 50 + (int)(seed * 97 % 1500);
    randomRows r(n, 0.05, -3, 4, seed);
    fastCutSettings settings;
    std::vector<int> first;
    uint64_t firstState = 0;
    for (int threads : {1, 3, 8}) {
      tbb::task_arena arena(threads);
      levelRandom random{seed};
      int smaller = -1;
      int *part = arena.execute([&] {
        return fastMaxCut(&r.rows, r.sweepWeight.data(), &random, settings, &smaller, nullptr);
      });
      std::vector<int> cut(part, part + n);
      free(part);
      int onSide1 = 0;
      for (int s : cut) onSide1 += s;
      EXPECT_EQ(smaller, std::min(onSide1, n - onSide1));
      if (first.empty()) {
        first = cut;
        firstState = random.state;
      } else {
        EXPECT_EQ(cut, first) << "n " << n << ", threads " << threads;
        EXPECT_EQ(random.state, firstState);
      }
    }
  }
}

}  // namespace

// The refinement by priority against refineCut, its straightforward twin: the
// same cut on random matrices of both weight types, with weights that tie
// often, negative weights and weights past 2^63; what the limits keep; and
// the running-score check.
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/exit_codes.h"
#include "cut/cut_scores.h"
#include "cut/reference_cut.h"
#include "cut/refine.h"
#include "cut/sparse_rows.h"
#include "fast/priority_refine.h"
#include "test_util.h"

using testing::ExitedWithCode;

namespace {

using Cut = std::vector<int>;

// A family of random symmetric matrices: the share of non-zero pairs and the
// range of their weights; `huge` puts the weights about 2^70 from 0 (wide
// weights only).
struct family {
  const char *name;
  double density;
  int64_t lo, hi;
  bool huge;
};

const family kFamilies[] = {
    {"sparse, weights 1", 0.05, 1, 1, false},
    {"dense, weights 0..1", 1.0, 0, 1, false},
    {"dense, weights -1..1", 1.0, -1, 1, false},
    {"half, weights -2..2", 0.5, -2, 2, false},
    {"sparse, weights -20..20", 0.1, -20, 20, false},
    {"dense, weights -3..-1", 0.9, -3, -1, false},
    {"no weights", 0.0, 0, 0, false},
    {"sparse, weights near 2^70", 0.1, 0, 0, true},
    {"dense, weights near 2^70", 0.8, 0, 0, true},
};

// A symmetric matrix with zero diagonal whose weights lie about 2^70 from 0,
// both signs, with low bits of their own.
std::vector<wideWeight> hugeMatrix(int n, double density, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> coin(0.0, 1.0);
  std::vector<wideWeight> adjMat((size_t)n * n, 0);
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) {
      if (coin(gen) >= density) continue;
      wideWeight high = (wideWeight)(int64_t)(gen() % 2048) - 1024;
      wideWeight w = high * ((wideWeight)1 << 60) + (wideWeight)(gen() >> 4);
      adjMat[(size_t)i * n + j] = adjMat[(size_t)j * n + i] = w == 0 ? 1 : w;
    }
  return adjMat;
}

template <class W>
std::vector<W> familyMatrix(const family &f, int n, unsigned seed) {
  if (f.huge) {
    std::vector<wideWeight> wide = hugeMatrix(n, f.density, seed);
    return std::vector<W>(wide.begin(), wide.end());
  }
  int64_t *drawn = randomSymmetricMatrix(n, f.density, f.lo, f.hi, seed);
  std::vector<W> adjMat(drawn, drawn + (size_t)n * n);
  free(drawn);
  return adjMat;
}

Cut randomCut(int n, std::mt19937 &g) {
  Cut c(n);
  for (int &side : c) side = (int)(g() % 2);
  return c;
}

template <class W>
struct rowsOf {
  sparseRowsOf<W> rows;
  explicit rowsOf(const std::vector<W> &adjMat, int n) { buildSparseRows(n, adjMat.data(), &rows); }
  ~rowsOf() { freeSparseRows(&rows); }
};

template <class W>
Cut byPriority(const sparseRowsOf<W> *rows, Cut c, refineLimits limits = refineLimits()) {
  refineCutByPriority(c.data(), rows, limits);
  return c;
}

template <class W>
Cut byScan(const sparseRowsOf<W> *rows, Cut c) {
  refineCut(c.data(), rows);
  return c;
}

// Both forms from the same random starts: the same cut, then the limits.
template <class W>
void compareOnFamilies(unsigned seed) {
  std::mt19937 g(seed);
  for (const family &f : kFamilies) {
    if (f.huge && sizeof(W) == sizeof(int64_t)) continue;
    for (int t = 0; t < 30; t++) {
      int n = t < 2 ? t + 1 : 2 + (int)(g() % 199);
      std::vector<W> adjMat = familyMatrix<W>(f, n, g());
      rowsOf<W> built(adjMat, n);
      const sparseRowsOf<W> *rows = &built.rows;
      Cut start = randomCut(n, g);
      SCOPED_TRACE(testing::Message() << f.name << ", case " << t << ", n " << n);

      Cut expected = byScan(rows, start);
      ASSERT_EQ(byPriority(rows, start), expected);
      refineLimits atLeastN;
      atLeastN.stallMoves = n + (int)(g() % 3);
      EXPECT_EQ(byPriority(rows, start, atLeastN), expected);

      // One pass of refineCut's own is one limited pass.
      Cut once = start, work(n), lock(n);
      std::vector<W> gain(n);
      W endScore;
      refinePass(once.data(), rows, work.data(), lock.data(), gain.data(), &endScore);
      refineLimits onePass;
      onePass.maxPasses = 1;
      EXPECT_EQ(byPriority(rows, start, onePass), once);

      // A stalled pass keeps only strictly better cuts: the result is the
      // start or scores above it.
      refineLimits stalled;
      stalled.stallMoves = 1 + (int)(g() % 5);
      stalled.maxPasses = (int)(g() % 3);
      Cut limited = byPriority(rows, start, stalled);
      W before = sparseScore(rows, start.data()), after = sparseScore(rows, limited.data());
      EXPECT_TRUE(limited == start || after > before) << "stallMoves " << stalled.stallMoves;
    }
  }
}

TEST(refineCutByPriority, GivesRefineCutsCutAndKeepsToItsLimits) { compareOnFamilies<int64_t>(31); }

TEST(refineCutByPriority, GivesRefineCutsCutAndKeepsToItsLimitsWide) {
  compareOnFamilies<wideWeight>(32);
}

// Large enough for the initial gains to be split among threads: one thread
// and four give refineCut's cut.
TEST(refineCutByPriority, GivesTheSameCutOnAnyNumberOfThreads) {
  std::mt19937 g(33);
  int n = 1500;
  std::vector<int64_t> adjMat = familyMatrix<int64_t>(kFamilies[4], n, g());
  rowsOf<int64_t> built(adjMat, n);
  Cut start = randomCut(n, g);
  Cut expected = byScan(&built.rows, start);
  for (int threads : {1, 4}) {
    tbb::task_arena arena(threads);
    Cut c;
    arena.execute([&] { c = byPriority(&built.rows, start); });
    EXPECT_EQ(c, expected) << threads << " threads";
  }
}

// A matrix given by its upper triangle, row by row.
std::vector<int64_t> symmetric(int n, std::vector<int64_t> upper) {
  std::vector<int64_t> adjMat((size_t)n * n, 0);
  size_t at = 0;
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) adjMat[i * n + j] = adjMat[j * n + i] = upper[at++];
  return adjMat;
}

TEST(refineCutByPriority, EndsAPassAfterStallMovesWithoutANewBest) {
  // From 0,0,1,0 (score 8) the first move (element 3) loses 2, the second
  // (element 2) gains 4, reaching 0,0,0,1 (score 10), refineCut's cut.
  std::vector<int64_t> adjMat = symmetric(4, {-3, 1, 2, 0, 0, 3});
  rowsOf<int64_t> built(adjMat, 4);
  struct {
    int stallMoves;
    Cut expected;
  } cases[] = {
      {1, {0, 0, 1, 0}},  // stops after the losing move: the start is kept
      {2, {0, 0, 0, 1}},
      {0, {0, 0, 0, 1}},
  };
  for (const auto &test : cases) {
    refineLimits limits;
    limits.stallMoves = test.stallMoves;
    EXPECT_EQ(byPriority(&built.rows, {0, 0, 1, 0}, limits), test.expected)
        << "stallMoves " << test.stallMoves;
  }
}

TEST(refineCutByPriority, RunningScoreOffTheFreshScoreEndsWithCodeSeven) {
  // The gains no longer follow the score, with refineCut's message: where only
  // one half of the pair 0, 1 carries its weight, and where element 0's own
  // entry changes its gain as it moves.  The check runs once a pass, or after
  // every move in the checked build, and reports the running score first.
  struct {
    const char *name;
    std::vector<int64_t> adjMat;
    const char *message;
  } cases[] = {
#ifdef TAVRIN_CHECK_EVERY_MOVE
      {"one half", {0, 1, 0, 0}, "^ERROR ERROR ERROR: found different scores 2 and 1\n$"},
#else
      {"one half", {0, 1, 0, 0}, "^ERROR ERROR ERROR: found different scores -2 and 0\n$"},
#endif
      {"diagonal", {1, 0, 0, 0}, "^ERROR ERROR ERROR: found different scores -4 and 0\n$"},
  };
  // The gains are computed on oneTBB, whose workers a fork does not copy: the
  // statement runs in a fresh process.
  std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto &test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EXIT(
        {
          STDOUT_TO_STDERR();
          rowsOf<int64_t> built(test.adjMat, 2);
          byPriority(&built.rows, {0, 0});
        },
        ExitedWithCode(EXIT_LEVEL_CHECK), test.message);
  }
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace

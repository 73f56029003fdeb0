// The refinement: one pass's bookkeeping, the selection order, the strict
// improvement rule, and the running-score check.
#include <cstdint>
#include <random>
#include <vector>

#include "base/exit_codes.h"
#include "cut/cut_scores.h"
#include "cut/reference_cut.h"
#include "cut/refine.h"
#include "cut/sphere_cut.h"
#include "test_util.h"

using testing::ExitedWithCode;

namespace {

using Matrix = std::vector<int64_t>;
using Cut = std::vector<int>;

// Two pairs in three weighted, evenly from -20..20.
Matrix randomMatrix(int n, std::mt19937 &g) {
  int64_t *drawn = randomSymmetricMatrix(n, 2.0 / 3, -20, 20, g());
  Matrix a(drawn, drawn + (size_t)n * n);
  free(drawn);
  return a;
}

Cut randomCut(int n, std::mt19937 &g) {
  Cut c(n);
  for (int &side : c) side = (int)(g() % 2);
  return c;
}

Cut refined(const Matrix &a, Cut c) {
  FiducciaMattheyses(c.data(), a.data(), (int)c.size());
  return c;
}

// A matrix given by its upper triangle, row by row.
Matrix symmetric(int n, std::vector<int64_t> upper) {
  Matrix a(n * n, 0);
  size_t at = 0;
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) a[i * n + j] = a[j * n + i] = upper[at++];
  return a;
}

TEST(refinePass, EndsAtTheComplementWithTheStartingScore) {
  std::mt19937 g(11);
  for (int t = 0; t < 50; t++) {
    int n = 1 + (int)(g() % 30);
    Matrix a = randomMatrix(n, g);
    Cut start = randomCut(n, g), part = start;
    sparseRows rows;
    buildSparseRows(n, a.data(), &rows);
    std::vector<int> work(n), lock(n);
    std::vector<int64_t> gain(n);
    int64_t endScore = 0;
    bool improved =
        refinePass(part.data(), &rows, work.data(), lock.data(), gain.data(), &endScore);
    freeSparseRows(&rows);
    SCOPED_TRACE(testing::Message() << "case " << t << ", n " << n);
    for (int i = 0; i < n; i++) EXPECT_EQ(work[i], 1 - start[i]);
    EXPECT_EQ(endScore, scorePart(n, a.data(), start.data()));
    EXPECT_EQ(improved, scorePart(n, a.data(), part.data()) > endScore);
    EXPECT_EQ(improved, part != start);
  }
}

TEST(FiducciaMattheyses, KeepsOnlyStrictlyBetterCuts) {
  struct {
    const char *name;
    int n;
    std::vector<int64_t> upper;
    Cut start, expected;
  } cases[] = {
      // The start is the best cut: the pass meets it again at its end and
      // does not take the equal score.
      {"best already", 2, {1}, {0, 1}, {0, 1}},
      {"all-zero matrix", 3, {0, 0, 0}, {0, 1, 1}, {0, 1, 1}},
      {"single element", 1, {}, {1}, {1}},
      // Two disjoint edges and all gains equal: element 0 moves first, then 2;
      // the later cut 0,1,0,1 of the same score is not taken.
      {"ties to the lowest index", 4, {1, 0, 0, 0, 0, 1}, {0, 0, 0, 0}, {1, 0, 1, 0}},
      // Every pair repels being cut: everything goes to one side.
      {"all on one side", 2, {-1}, {0, 1}, {1, 1}},
      // Every single move from the start loses, yet the pass climbs on
      // through negative gains to a cut scoring 10 instead of 8.
      {"out of a local optimum", 4, {-3, 1, 2, 0, 0, 3}, {0, 0, 1, 0}, {0, 0, 0, 1}},
  };
  for (const auto &test : cases) {
    SCOPED_TRACE(test.name);
    Matrix a = symmetric(test.n, test.upper);
    EXPECT_EQ(refined(a, test.start), test.expected);
  }
}

TEST(FiducciaMattheyses, LeavesNoSingleMoveThatGains) {
  std::mt19937 g(12);
  for (int t = 0; t < 100; t++) {
    int n = 1 + (int)(g() % 40);
    Matrix a = randomMatrix(n, g);
    Cut start = randomCut(n, g);
    Cut c = refined(a, start);
    SCOPED_TRACE(testing::Message() << "case " << t << ", n " << n);
    EXPECT_GE(scorePart(n, a.data(), c.data()), scorePart(n, a.data(), start.data()));
    for (int k = 0; k < n; k++) EXPECT_LE(computeDelta(n, a.data(), c.data(), k), 0);
  }
}

TEST(computeDelta, IsTheScoreChangeOfOneMoveAndLeavesTheCut) {
  std::mt19937 g(13);
  for (int t = 0; t < 100; t++) {
    int n = 1 + (int)(g() % 20);
    Matrix a = randomMatrix(n, g);
    Cut c = randomCut(n, g), before = c;
    int k = (int)(g() % n);
    int64_t delta = computeDelta(n, a.data(), c.data(), k);
    ASSERT_EQ(c, before);
    int64_t old = scorePart(n, a.data(), c.data());
    c[k] = 1 - c[k];
    EXPECT_EQ(delta, scorePart(n, a.data(), c.data()) - old);
  }
}

TEST(FiducciaMattheyses, RunningScoreOffTheFreshScoreEndsWithCodeSeven) {
  // Only one half of the pair 0, 1 carries its weight, so the gains no longer
  // follow the score.  The check runs once a pass, or after every move in the
  // checked build, and reports the running score first.
  Matrix a = {0, 1, 0, 0};
#ifdef TAVRIN_CHECK_EVERY_MOVE
  const char *message = "^ERROR ERROR ERROR: found different scores 2 and 1\n$";
#else
  const char *message = "^ERROR ERROR ERROR: found different scores -2 and 0\n$";
#endif
  EXPECT_EXIT(
      {
        STDOUT_TO_STDERR();
        refined(a, {0, 0});
      },
      ExitedWithCode(EXIT_LEVEL_CHECK), message);
}

}  // namespace

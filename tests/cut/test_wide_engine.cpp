// The cut engine over wideWeight.  On matrices whose weights and scores fit in
// 64 bits it must give the int64_t engine's cuts and draws bit for bit; on
// weights past 2^63 its scores must equal plain wideWeight sums and its cuts
// those of the straightforward twin over wideWeight.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/random_draws.h"
#include "cut/cut_runs.h"
#include "cut/cut_scores.h"
#include "cut/reference_cut.h"
#include "cut/refine.h"
#include "cut/sparse_rows.h"
#include "cut/sphere_cut.h"

namespace {

std::vector<wideWeight> widen(int n, const int64_t *adjMat) {
  return std::vector<wideWeight>(adjMat, adjMat + (size_t)n * n);
}

std::string describe(const std::string &kind, int n, unsigned seed) {
  return kind + ", n = " + std::to_string(n) + ", seed = " + std::to_string(seed);
}

std::string text(wideWeight value) {
  char buffer[kWeightText];
  return weightText(value, buffer);
}

// The plain score: twice the weight the cut separates, over every pair.
wideWeight plainScore(int n, const wideWeight *adjMat, const int *part) {
  wideWeight score = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      if (part[i] != part[j]) score += adjMat[(size_t)i * n + j];
  return score;
}

// A symmetric matrix with zero diagonal whose weights lie about 2^70 from 0,
// both signs, with low bits of their own, where a fraction `density` of the
// pairs is non-zero.
std::vector<wideWeight> hugeMatrix(int n, double density, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> coin(0.0, 1.0);
  std::vector<wideWeight> adjMat((size_t)n * n, 0);
  for (int i = 0; i < n; i++) {
    for (int j = i + 1; j < n; j++) {
      if (coin(gen) >= density) continue;
      wideWeight high = (wideWeight)(int64_t)(gen() % 2048) - 1024;  // about 2^10
      wideWeight w = high * ((wideWeight)1 << 60) + (wideWeight)(gen() >> 4);
      if (w == 0) w = 1;
      adjMat[(size_t)i * n + j] = adjMat[(size_t)j * n + i] = w;
    }
  }
  return adjMat;
}

class WideEngine : public testing::Test {
 protected:
  void SetUp() override { seedRandom(1); }
};

using WideEngineVsNarrow = WideEngine;
using WideEngineBeyond64Bits = WideEngine;

}  // namespace

// The sweeps' lists are equal only if every int64_t weight and the same
// wideWeight convert to the same double, above 2^53 as well, where the
// conversion rounds.
TEST(WideWeights, ConvertToTheSameDoubleAsInt64) {
  std::mt19937_64 gen(7);
  std::vector<int64_t> values = {0, 1, -1, INT64_MAX, INT64_MIN, INT64_MAX - 1,
                                 (int64_t(1) << 53) + 1, -(int64_t(1) << 53) - 1,
                                 (int64_t(1) << 54) + 2, (int64_t(1) << 62) + 512 + 1};
  for (int k = 0; k < 100000; k++) values.push_back((int64_t)(gen() >> (gen() % 64)) * ((k & 1) ? -1 : 1));
  for (int64_t v : values) ASSERT_EQ((double)(wideWeight)v, (double)v) << v;
}

TEST(WideWeights, TextIsDecimal) {
  EXPECT_EQ(text(0), "0");
  EXPECT_EQ(text(-7), "-7");
  EXPECT_EQ(text(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(text((wideWeight)INT64_MAX * 4 + 3), "36893488147419103231");
  wideWeight most = ~((wideWeight)1 << 127);  // reached from 2^127 - 1 without overflow
  EXPECT_EQ(text(most), "170141183460469231731687303715884105727");
  EXPECT_EQ(text(-most - 1), "-170141183460469231731687303715884105728");
}

// Sizes 1 to 300, dense and sparse, both signs, many ties, big weights, the
// all-zero matrix and quartet graphs: two consecutive cuts each.
TEST_F(WideEngineVsNarrow, SameCutsSmallerSidesAndDraws) {
  const int64_t big = int64_t(1) << 40;
  struct kind {
    const char *name;
    double density;
    int64_t lo, hi;
    int maxN;  // beyond it the narrow scores could pass 2^63
  };
  const kind kinds[] = {
      {"dense positive", 1.0, 1, 100, 300},     {"dense negative", 1.0, -100, -1, 300},
      {"dense mixed", 1.0, -100, 100, 300},     {"sparse positive", 0.03, 1, 100, 300},
      {"sparse negative", 0.03, -100, -1, 300}, {"sparse mixed", 0.03, -100, 100, 300},
      {"small mixed, many ties", 0.5, -2, 2, 300},
      {"big mixed", 0.5, -big, big, 300},
      // Weights that double rounds: the scores stay below 2^62 up to n = 12.
      {"odd weights past 2^53", 0.7, (int64_t(1) << 53) + 1, (int64_t(1) << 54) - 1, 12},
      {"all zero", 0.0, 0, 0, 300},
  };
  const int sizes[] = {1, 2, 3, 4, 5, 6, 7, 9, 12, 17, 25, 50, 100, 200, 300};
  unsigned seed = 3000;
  for (const kind &k : kinds) {
    for (int n : sizes) {
      if (n > k.maxN) continue;
      seed++;
      SCOPED_TRACE(describe(k.name, n, seed));
      int64_t *adjMat = randomSymmetricMatrix(n, k.density, k.lo, k.hi, seed);
      std::vector<wideWeight> wide = widen(n, adjMat);
      cutRun narrowRun = runCuts<int64_t>(maxCutHack, n, adjMat, seed, 2);
      cutRun wideRun = runCuts<wideWeight>(maxCutHack, n, wide.data(), seed, 2);
      expectSameRuns(narrowRun, wideRun);
      free(adjMat);
    }
  }
  for (int n : {4, 9, 25, 100, 300}) {
    for (int ratio : {2, 100}) {
      seed++;
      SCOPED_TRACE(describe("quartet graph at ratio " + std::to_string(ratio), n, seed));
      int64_t *adjMat = quartetMatrix(n, 10 * n, ratio, seed);
      std::vector<wideWeight> wide = widen(n, adjMat);
      expectSameRuns(runCuts<int64_t>(cutGraph, n, adjMat, seed, 2),
                     runCuts<wideWeight>(cutGraph, n, wide.data(), seed, 2));
      free(adjMat);
    }
  }
}

// The sweeps alone read only doubles, so weights up to 2^61, whose scores
// would wrap, must give bitwise the same vectors.
TEST_F(WideEngineVsNarrow, RelaxationOfWeightsUpToTwoToTheSixtyOne) {
  const int64_t edge = int64_t(1) << 61;
  unsigned seed = 4000;
  for (int n : {1, 2, 5, 17, 60, 150}) {
    for (double density : {0.05, 0.6, 1.0}) {
      seed++;
      SCOPED_TRACE(describe("density " + std::to_string(density), n, seed));
      int64_t *adjMat = randomSymmetricMatrix(n, density, -edge, edge - 1, seed);
      std::vector<wideWeight> wide = widen(n, adjMat);
      sparseRows narrowRows;
      sparseRowsOf<wideWeight> wideRows;
      buildSparseRows(n, adjMat, &narrowRows);
      buildSparseRows(n, wide.data(), &wideRows);
      std::vector<float> narrowVectors(3 * (size_t)n), wideVectors(3 * (size_t)n);
      seedRandom(seed);
      embedSphere(n, narrowVectors.data());
      wideVectors = narrowVectors;
      relaxSphere(n, narrowVectors.data(), &narrowRows);
      relaxSphere(n, wideVectors.data(), &wideRows);
      EXPECT_EQ(memcmp(narrowVectors.data(), wideVectors.data(), narrowVectors.size() * 4), 0);
      EXPECT_EQ(narrowRows.symmetric, wideRows.symmetric);
      freeSparseRows(&narrowRows);
      freeSparseRows(&wideRows);
      free(adjMat);
    }
  }
}

// Weights about 2^70: sparseScore, scorePart and refinePass's running score
// equal the plain sum, which the test checks lies beyond 2^63.
TEST_F(WideEngineBeyond64Bits, ScoresEqualThePlainSum) {
  const wideWeight limit = (wideWeight)INT64_MAX;
  std::mt19937 gen(5000);
  bool passed64 = false;
  for (int n : {2, 3, 8, 31, 120}) {
    for (double density : {0.1, 1.0}) {
      unsigned seed = gen();
      SCOPED_TRACE(describe("density " + std::to_string(density), n, seed));
      std::vector<wideWeight> adjMat = hugeMatrix(n, density, seed);
      sparseRowsOf<wideWeight> rows;
      buildSparseRows(n, adjMat.data(), &rows);
      ASSERT_TRUE(rows.symmetric);
      std::vector<int> part(n), work(n), lock(n);
      std::vector<wideWeight> gain(n);
      for (int trial = 0; trial < 20; trial++) {
        for (int &side : part) side = (int)(gen() & 1);
        wideWeight plain = plainScore(n, adjMat.data(), part.data());
        passed64 |= plain > limit || plain < -limit;
        ASSERT_EQ(text(sparseScore(&rows, part.data())), text(plain));
        ASSERT_EQ(text(scorePart(n, adjMat.data(), part.data())), text(plain));
        // A pass checks its running score against a fresh one and ends the
        // process if they differ; its end score must be the plain sum too.
        wideWeight endScore = 0;
        refinePass(part.data(), &rows, work.data(), lock.data(), gain.data(), &endScore);
        ASSERT_EQ(text(endScore), text(plainScore(n, adjMat.data(), work.data())));
      }
      freeSparseRows(&rows);
    }
  }
  EXPECT_TRUE(passed64) << "no score left the int64_t range";
}

// Whole cuts of such matrices against the straightforward twin over
// wideWeight, which rescores the whole matrix after every refinement move;
// the refined cut leaves no single move that raises the score.
TEST_F(WideEngineBeyond64Bits, CutsEqualTheStraightforwardTwin) {
  unsigned seed = 6000;
  for (int n : {1, 2, 3, 5, 9, 20, 45, 90}) {
    for (double density : {0.15, 1.0}) {
      seed++;
      SCOPED_TRACE(describe("density " + std::to_string(density), n, seed));
      std::vector<wideWeight> adjMat = hugeMatrix(n, density, seed);
      cutRun engine = runCuts<wideWeight>(maxCutHack, n, adjMat.data(), seed, 2);
      cutRun reference = runCuts<wideWeight>(referenceMaxCutHack, n, adjMat.data(), seed, 2);
      expectSameRuns(engine, reference);
      std::vector<int> part = engine.cuts[0];
      wideWeight score = plainScore(n, adjMat.data(), part.data());
      for (int k = 0; k < n; k++) {
        part[k] = 1 - part[k];
        EXPECT_LE(plainScore(n, adjMat.data(), part.data()), score) << "moving " << k;
        part[k] = 1 - part[k];
      }
    }
  }
}

// The cut of a level's count rows against the straightforward form it
// replaces: the weighted matrix built at the ratio (computeMat) and cut by
// maxCutHack.  Levels of random quartets, counts scaled past the int32_t
// range, ratios whose weights pass 64 bits, and counts that put many pairs
// at weight 0 for one ratio only (good = ratio * bad), which the rows keep
// and the matrix drops.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "base/random_draws.h"
#include "cut/count_rows.h"
#include "cut/cut_runs.h"
#include "cut/reference_cut.h"
#include "cut/sphere_cut.h"
#include "cut/sweeps.h"
#include "reconstruction/quartet_graph.h"

namespace {

// A level's counts: random quartets, then, with `zeros`, every third pair
// with a bad count of 1 to 8 given good = `zeroAt` * bad, so its weight is 0 at that
// ratio alone; every count times `scale`.
struct levelCounts {
  int n;
  std::vector<int64_t> good, bad;
};

levelCounts makeCounts(int n, int quartets, bool zeros, int64_t zeroAt, int64_t scale,
                       unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<int> good((size_t)n * n), bad((size_t)n * n);
  randomQuartetCounts(n, quartets, &gen, good.data(), bad.data());
  levelCounts c = {n, std::vector<int64_t>(good.begin(), good.end()),
                   std::vector<int64_t>(bad.begin(), bad.end())};
  int pair = 0;
  for (int i = 0; i < n; i++) {
    for (int j = i + 1; j < n; j++) {
      size_t ij = (size_t)i * n + j, ji = (size_t)j * n + i;
      if (zeros && c.bad[ij] != 0 && c.bad[ij] <= 8 && pair++ % 3 == 0)
        c.good[ij] = c.good[ji] = zeroAt * c.bad[ij];
      for (size_t at : {ij, ji}) {
        c.good[at] *= scale;
        c.bad[at] *= scale;
      }
    }
  }
  return c;
}

// Rows of storage S over the counts, released on scope exit.
template <class S>
struct scopedCountRows {
  countRowsOf<S> rows;
  explicit scopedCountRows(const levelCounts &c) {
    buildCountRows(c.n, c.good.data(), c.bad.data(), &rows);
  }
  ~scopedCountRows() { freeCountRows(&rows); }
};

// The same level with int counts, for the narrow form.
struct intCounts {
  std::vector<int> good, bad;
  explicit intCounts(const levelCounts &c)
      : good(c.good.begin(), c.good.end()), bad(c.bad.begin(), c.bad.end()) {}
};

// `calls` consecutive cuts of the rows at `ratio` from seedRandom(seed).
template <class S, class W>
cutRun runCountCutsReading(const countRowsOf<S> *rows, W ratio, countWeightsRead read,
                           unsigned seed, int calls) {
  cutRun run;
  seedRandom(seed);
  for (int c = 0; c < calls; c++) {
    int smallerSide = -1;
    int *part = cutCounts(rows, ratio, read, &smallerSide);
    run.cuts.emplace_back(part, part + rows->n);
    run.smallerSides.push_back(smallerSide);
    free(part);
  }
  run.next = nextRandom();
  return run;
}

const countWeightsRead kReads[] = {kFormedWhereRead, kListedOnce};

const char *nameOf(countWeightsRead read) {
  return read == kListedOnce ? "weights listed once" : "weights formed where read";
}

// `calls` consecutive cuts of the rows at `ratio` from seedRandom(seed), in
// each way of reading the weights, which must give the same cuts; the
// first way's are returned.
template <class S, class W>
cutRun runCountCuts(const countRowsOf<S> *rows, W ratio, unsigned seed, int calls) {
  cutRun listed = runCountCutsReading(rows, ratio, kListedOnce, seed, calls);
  cutRun formed = runCountCutsReading(rows, ratio, kFormedWhereRead, seed, calls);
  {
    SCOPED_TRACE("weights formed where read against listed once");
    expectSameRuns(formed, listed);
  }
  return formed;
}

template <class C, class W>
std::vector<W> matrixAt(int n, const C *good, const C *bad, W ratio) {
  std::vector<W> adjMat((size_t)n * n);
  computeMat(n, good, bad, adjMat.data(), ratio);
  return adjMat;
}

struct countCase {
  const char *what;
  int n, quartets;
  bool zeros;
  int64_t zeroAt;
  int64_t scale;  // puts the counts past int32_t, or past 32 bits
  double ratio;   // the truncated ratio the cut is made at
  int storage;    // the narrowest rows that hold the counts: 0 int32_t, 1 uint32_t, 2 int64_t
};

const countCase kCases[] = {
    {"sparse quartets", 60, 120, false, 2, 1, 2, 0},
    {"dense quartets", 40, 4000, false, 2, 1, 16, 0},
    {"zero weights at ratio 2", 50, 600, true, 2, 1, 2, 0},
    {"zero weights at ratio 5", 50, 900, true, 5, 1, 5, 0},
    {"zero weights elsewhere", 50, 900, true, 5, 1, 4, 0},
    {"a heavy ratio", 30, 800, false, 2, 1, 1 << 20, 0},
    {"tiny", 4, 3, false, 2, 1, 2, 0},
    {"counts past int32_t", 40, 4000, false, 2, 100000000, 6, 1},
    {"counts past 32 bits", 45, 700, true, 3, (int64_t)3 << 31, 3, 2},
    {"weights past 64 bits", 45, 700, false, 2, (int64_t)3 << 31, 1e12, 2},
    {"zeros past 64 bits", 40, 4000, true, (int64_t)1 << 59, 1, 576460752303423488.0, 2},
};

class CountRows : public ::testing::Test {};

// Every form of the rows gives the cuts, smaller sides and draws that
// maxCutHack gives on the matrix computeMat builds at the same ratio.
TEST_F(CountRows, CutAsTheMatrixAtTheirRatio) {
  unsigned seed = 300;
  for (const countCase &k : kCases) {
    seed++;
    SCOPED_TRACE(testing::Message() << k.what << ", n " << k.n << ", ratio " << k.ratio);
    levelCounts c = makeCounts(k.n, k.quartets, k.zeros, k.zeroAt, k.scale, seed);
    const wideWeight wideRatio = (wideWeight)k.ratio;
    std::vector<wideWeight> wideMatrix = matrixAt(k.n, c.good.data(), c.bad.data(), wideRatio);
    cutRun expected = runCuts<wideWeight>(maxCutHack, k.n, wideMatrix.data(), seed, 3);

    int storage = countsFit<int32_t>(k.n, c.good.data(), c.bad.data())    ? 0
                  : countsFit<uint32_t>(k.n, c.good.data(), c.bad.data()) ? 1
                                                                          : 2;
    EXPECT_EQ(storage, k.storage) << "the narrowest count rows";
    scopedCountRows<int64_t> rows64(c);
    // The cases reach what they are named for.
    size_t zeroPairs = 0;
    countWeights<int64_t, wideWeight> weight = weightsAt(&rows64.rows, wideRatio);
    for (size_t p = 0; p < rows64.rows.start[k.n]; p++) zeroPairs += weight(p) == 0;
    if (k.zeros && (double)k.zeroAt == k.ratio) {
      EXPECT_GT(zeroPairs, 10u) << "pairs at weight 0";
    }
    EXPECT_EQ(weightsFitInt64(&rows64.rows, wideRatio), k.ratio < 1e11) << "64-bit weights";
    expectSameRuns(runCountCuts(&rows64.rows, wideRatio, seed, 3), expected);
    if (storage == 2) continue;
    scopedCountRows<uint32_t> rowsUnsigned(c);
    expectSameRuns(runCountCuts(&rowsUnsigned.rows, wideRatio, seed, 3), expected);
    if (storage == 1) continue;
    scopedCountRows<int32_t> rows32(c);
    expectSameRuns(runCountCuts(&rows32.rows, wideRatio, seed, 3), expected);
    if (k.ratio > 1e9) continue;
    // The narrow form: int counts, int64_t weights.
    intCounts small(c);
    std::vector<int64_t> matrix =
        matrixAt(k.n, small.good.data(), small.bad.data(), (int64_t)k.ratio);
    cutRun narrowExpected = runCuts<int64_t>(maxCutHack, k.n, matrix.data(), seed, 3);
    expectSameRuns(narrowExpected, expected);
    scopedCountRows<int32_t> rowsOfInts(c);
    expectSameRuns(runCountCuts(&rowsOfInts.rows, (int64_t)k.ratio, seed, 3), narrowExpected);
  }
}

// The sweeps over the rows leave the vectors the sweeps over the matrix's
// non-zero entries leave, in both push forms: bit for bit with the weights
// listed once; formed where read, a pair kept at weight 0 can differ only in
// the sign of a zero component, so components are compared as numbers.
TEST_F(CountRows, RelaxAsTheMatrixAtTheirRatio) {
  std::vector<bool> forms = {false};
  if (processorHasAvx()) forms.push_back(true);
  unsigned seed = 400;
  for (const countCase &k : kCases) {
    seed++;
    SCOPED_TRACE(testing::Message() << k.what << ", n " << k.n << ", ratio " << k.ratio);
    levelCounts c = makeCounts(k.n, k.quartets, k.zeros, k.zeroAt, k.scale, seed);
    const wideWeight ratio = (wideWeight)k.ratio;
    std::vector<wideWeight> matrix = matrixAt(k.n, c.good.data(), c.bad.data(), ratio);
    sparseRowsOf<wideWeight> sparse;
    buildSparseRows(k.n, matrix.data(), &sparse);
    scopedCountRows<int64_t> rows(c);
    std::vector<float> start(3 * (size_t)k.n);
    seedRandom(seed);
    embedSphere(k.n, start.data());
    for (bool wide : forms) {
      SCOPED_TRACE(wide ? "pushes with AVX" : "pushes with SSE2");
      std::vector<float> expected = start;
      relaxSphereUsing(k.n, expected.data(), &sparse, wide);
      for (countWeightsRead read : kReads) {
        SCOPED_TRACE(nameOf(read));
        std::vector<float> actual = start;
        ASSERT_TRUE(relaxCountsUsing(actual.data(), &rows.rows, ratio, read, wide, nullptr));
        for (size_t v = 0; v < expected.size(); v++)
          ASSERT_TRUE(expected[v] == actual[v]) << "component " << v;
        if (read == kListedOnce) {
          EXPECT_EQ(0, memcmp(expected.data(), actual.data(), expected.size() * sizeof(float)));
        }
      }
    }
    freeSparseRows(&sparse);
  }
}

// A cut from a cursor is the cut from the process's stream at the same
// place, and gives up with null once its stop is set.
TEST_F(CountRows, CutFromACursorAndStop) {
  levelCounts c = makeCounts(70, 2000, true, 4, 1, 7);
  scopedCountRows<int32_t> rows(c);
  cutRun expected = runCountCuts(&rows.rows, (int64_t)4, 11, 1);
  for (countWeightsRead read : kReads) {
    SCOPED_TRACE(nameOf(read));
    seedRandom(11);
    randomCursor cursor = {*processRandomState(), 0};
    int smallerSide = -1;
    int *part = cutCountsFrom(&rows.rows, (int64_t)4, read, &smallerSide, &cursor, nullptr);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(std::vector<int>(part, part + c.n), expected.cuts[0]);
    EXPECT_EQ(smallerSide, expected.smallerSides[0]);
    EXPECT_EQ(nextRandomAt(&cursor), expected.next);
    free(part);

    std::atomic<bool> stop(true);
    cursor = {*processRandomState(), 0};
    EXPECT_EQ(cutCountsFrom(&rows.rows, (int64_t)4, read, &smallerSide, &cursor, &stop), nullptr);
  }
}

}  // namespace

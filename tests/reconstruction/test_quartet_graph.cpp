// The quartet graph: pair counts from quartets, the weighted matrix and its
// symmetry checks, and the two printers.
#include <cstdint>
#include <random>
#include <vector>

#include "base/exit_codes.h"
#include "reconstruction/quartet_graph.h"
#include "reconstruction/ratio_search.h"
#include "test_util.h"

using testing::ExitedWithCode;

namespace {

// Count matrices over n species whose local index is their id.
struct counts {
  int n;
  std::vector<int> good, bad, local;
  explicit counts(int size) : n(size), good(size * size), bad(size * size), local(size) {
    for (int i = 0; i < n; i++) local[i] = i;
  }
  void add(int a, int b, int c, int d, int times = 1) {
    qrtNode q = {{a, b, c, d}, nullptr};
    for (int t = 0; t < times; t++) handleQuartet(&q, local.data(), n, good.data(), bad.data());
  }
  std::vector<int64_t> weights(int64_t ratio) const {
    std::vector<int64_t> adj(n * n, -99);  // every entry must be written
    computeMat(n, good.data(), bad.data(), adj.data(), ratio);
    return adj;
  }
};

TEST(handleQuartet, OneQuartetGivesFourCrossAndTwoSamePairs) {
  counts c(5);
  c.add(0, 1, 2, 3);
  std::vector<int64_t> adj = c.weights(2);
  for (int i = 0; i < 5; i++) {
    for (int j = 0; j < 5; j++) {
      bool same = (i < 2 && j < 2 && i != j) || (i >= 2 && i < 4 && j >= 2 && j < 4 && i != j);
      bool cross = i < 4 && j < 4 && (i < 2) != (j < 2);
      SCOPED_TRACE(testing::Message() << "entry " << i << "," << j);
      EXPECT_EQ(c.bad[i * 5 + j], same ? 1 : 0);
      EXPECT_EQ(c.good[i * 5 + j], cross ? 1 : 0);
      EXPECT_EQ(adj[i * 5 + j], cross ? 1 : same ? -2 : 0);  // species 4 is in no quartet
    }
  }
}

TEST(handleQuartet, RepeatsMultiplyAndPairOrderDoesNotMatter) {
  counts once(6), repeated(6), swapped(6);
  once.add(0, 5, 2, 3);
  once.add(4, 1, 0, 2);
  repeated.add(0, 5, 2, 3, 3);
  repeated.add(4, 1, 0, 2, 3);
  swapped.add(5, 0, 3, 2);
  swapped.add(1, 4, 2, 0);
  for (int p = 0; p < 36; p++) {
    EXPECT_EQ(repeated.good[p], 3 * once.good[p]);
    EXPECT_EQ(repeated.bad[p], 3 * once.bad[p]);
    EXPECT_EQ(swapped.good[p], once.good[p]);
    EXPECT_EQ(swapped.bad[p], once.bad[p]);
  }
}

TEST(handleQuartet, SpeciesNamedTwiceEndsWithCodeEight) {
  counts c(4);
  const int pairs[][4] = {{0, 0, 1, 2}, {0, 1, 0, 2}, {0, 1, 2, 0},
                          {1, 0, 0, 2}, {1, 0, 2, 0}, {1, 2, 0, 0}};
  for (const auto &q : pairs)
    EXPECT_EXIT(
        {
          STDOUT_TO_STDERR();
          c.add(q[0], q[1], q[2], q[3]);
        },
        ExitedWithCode(EXIT_BAD_INPUT), "^ERROR ERROR ERROR: two species are the same\n$");
}

TEST(computeMat, RatioZeroGivesTheSeparationCounts) {
  counts c(6);
  c.add(0, 1, 2, 3);
  c.add(1, 4, 5, 2);
  c.add(0, 1, 2, 3);
  std::vector<int64_t> adj = c.weights(0);
  for (int p = 0; p < 36; p++) EXPECT_EQ(adj[p], c.good[p]);
}

TEST(computeMat, LargeRatiosAndCountsAreExactInSixtyFourBits) {
  // A million copies of one quartet at ratio 2^24: 32 bits would wrap.
  counts c(4);
  c.add(0, 1, 2, 3, 1000000);
  std::vector<int64_t> adj = c.weights(int64_t(1) << 24);
  EXPECT_EQ(adj[0 * 4 + 1], -1000000 * (int64_t(1) << 24));
  EXPECT_EQ(adj[0 * 4 + 2], 1000000);
}

TEST(computeMat, AsymmetricCountsEndWithCodeSeven) {
  // The first asymmetric pair met row by row is reported, badEdges before
  // goodEdges, both under the same text.  A badEdges entry here is 2, a
  // goodEdges entry 1, so the message shows which matrix was reported.
  struct {
    int goodAt, badAt;
    const char *message;
  } cases[] = {
      {-1, 1 * 3 + 2, "^ERROR ERROR ERROR goodEdges 1, 2 = 2 while  goodEdges 2, 1 = 0\n\n$"},
      {0 * 3 + 2, -1, "^ERROR ERROR ERROR goodEdges 0, 2 = 1 while  goodEdges 2, 0 = 0\n\n$"},
      {1 * 3 + 2, 1 * 3 + 2,
       "^ERROR ERROR ERROR goodEdges 1, 2 = 2 while  goodEdges 2, 1 = 0\n\n$"},
      {2 * 3 + 0, 1 * 3 + 2,
       "^ERROR ERROR ERROR goodEdges 0, 2 = 0 while  goodEdges 2, 0 = 1\n\n$"},
  };
  for (const auto &test : cases) {
    counts c(3);
    if (test.goodAt >= 0) c.good[test.goodAt] = 1;
    if (test.badAt >= 0) c.bad[test.badAt] = 2;
    EXPECT_EXIT(
        {
          STDOUT_TO_STDERR();
          c.weights(1);
        },
        ExitedWithCode(EXIT_LEVEL_CHECK), test.message);
    // The search, which reads the counts into count rows instead, checks
    // them first with the same report.
    EXPECT_EXIT(
        {
          STDOUT_TO_STDERR();
          paraSearch(3, c.good.data(), c.bad.data(), 1);
        },
        ExitedWithCode(EXIT_LEVEL_CHECK), test.message);
  }
}

// The fill goes tile by tile; entry by entry it must give what the plain
// formula gives, on levels whose sizes fall on both sides of a tile's edge.
TEST(computeMat, TiledFillEqualsThePlainFormula) {
  std::mt19937 gen(2026);
  for (int n : {1, 2, 5, 63, 64, 65, 129, 200}) {
    for (int quartets : {n / 3, 10 * n}) {
      counts c(n);
      for (int q = 0; q < quartets && n >= 4; q++) {
        int sp[4];
        for (int k = 0; k < 4; k++) {
          bool repeated;
          do {
            sp[k] = (int)(gen() % (unsigned)n);
            repeated = false;
            for (int j = 0; j < k; j++) repeated |= sp[j] == sp[k];
          } while (repeated);
        }
        c.add(sp[0], sp[1], sp[2], sp[3]);
      }
      for (int64_t ratio : {int64_t(0), int64_t(2), int64_t(1) << 33}) {
        SCOPED_TRACE(testing::Message()
                     << "n " << n << ", " << quartets << " quartets, ratio " << ratio);
        std::vector<int64_t> adj = c.weights(ratio);
        for (int p = 0; p < n * n; p++)
          ASSERT_EQ(adj[p], (int64_t)c.good[p] - (int64_t)c.bad[p] * ratio) << "entry " << p;
      }
    }
  }
}

// Every pairing of count and weight types fills the same tiles with the plain
// formula formed in the weight type: int counts give the same entries in
// both weight types, and int64_t counts beyond the int range, at ratios
// beyond 2^32, give wideWeight entries past 2^63.
TEST(computeMat, EveryCountAndWeightTypeEqualsThePlainFormula) {
  std::mt19937_64 gen(2027);
  for (int n : {1, 3, 64, 65, 130}) {
    std::vector<int> good(n * n, 0), bad(n * n, 0);
    std::vector<int64_t> good64(n * n, 0), bad64(n * n, 0);
    for (int i = 0; i < n; i++) {
      for (int j = i + 1; j < n; j++) {
        if (gen() % 3 == 0) continue;  // a pair no quartet names
        int g = (int)(gen() % 1000), b = (int)(gen() % 1000);
        good[i * n + j] = good[j * n + i] = g;
        bad[i * n + j] = bad[j * n + i] = b;
        // Counts of a level of about 10^13 quartets.
        int64_t g64 = (int64_t)(gen() % 10000000000000ULL), b64 = (int64_t)(gen() % 1000) << 40;
        good64[i * n + j] = good64[j * n + i] = g64;
        bad64[i * n + j] = bad64[j * n + i] = b64;
      }
    }
    for (int64_t ratio : {int64_t(0), int64_t(3), int64_t(1) << 33, INT64_MAX / 1000}) {
      SCOPED_TRACE(testing::Message() << "n " << n << ", ratio " << ratio);
      std::vector<int64_t> narrow(n * n, -99);
      std::vector<wideWeight> wide(n * n, -99), wide64(n * n, -99);
      computeMat(n, good.data(), bad.data(), narrow.data(), ratio);
      computeMat(n, good.data(), bad.data(), wide.data(), (wideWeight)ratio);
      computeMat(n, good64.data(), bad64.data(), wide64.data(), (wideWeight)ratio);
      for (int p = 0; p < n * n; p++) {
        ASSERT_EQ(narrow[p], (int64_t)good[p] - (int64_t)bad[p] * ratio) << "entry " << p;
        ASSERT_TRUE(wide[p] == (wideWeight)narrow[p]) << "entry " << p;
        ASSERT_TRUE(wide64[p] == (wideWeight)good64[p] - (wideWeight)bad64[p] * ratio)
            << "entry " << p;
      }
    }
    if (n > 1) {
      // int64_t counts into int64_t weights, at a ratio where they fit.
      std::vector<int64_t> narrow64(n * n, -99);
      computeMat(n, good64.data(), bad64.data(), narrow64.data(), 1000);
      for (int p = 0; p < n * n; p++)
        ASSERT_EQ(narrow64[p], good64[p] - bad64[p] * 1000) << "entry " << p;
    }
  }
}

// int64_t counts are checked alike and reported with their 64-bit values.
TEST(computeMat, AsymmetricWideCountsEndWithCodeSeven) {
  for (bool wideWeights : {false, true}) {
    SCOPED_TRACE(wideWeights ? "wideWeight matrix" : "int64_t matrix");
    std::vector<int64_t> good(9, 0), bad(9, 0);
    bad[1 * 3 + 2] = int64_t(1) << 40;
    good[0 * 3 + 2] = good[2 * 3 + 0] = 7;
    EXPECT_EXIT(
        {
          STDOUT_TO_STDERR();
          if (wideWeights) {
            std::vector<wideWeight> adj(9);
            computeMat(3, good.data(), bad.data(), adj.data(), 1);
          } else {
            std::vector<int64_t> adj(9);
            computeMat(3, good.data(), bad.data(), adj.data(), 1);
          }
        },
        ExitedWithCode(EXIT_LEVEL_CHECK),
        "^ERROR ERROR ERROR goodEdges 1, 2 = 1099511627776 while  goodEdges 2, 1 = 0\n\n$");
  }
  std::vector<int64_t> good(9, 0), bad(9, 0);
  bad[1 * 3 + 2] = int64_t(1) << 40;
  EXPECT_EXIT(
      {
        STDOUT_TO_STDERR();
        paraSearchWide(3, good.data(), bad.data(), 1);
      },
      ExitedWithCode(EXIT_LEVEL_CHECK),
      "^ERROR ERROR ERROR goodEdges 1, 2 = 1099511627776 while  goodEdges 2, 1 = 0\n\n$");
}

// With several counts that are not mirrored, the one reported is the first
// that a row-by-row scan meets, wherever the tiles meet them.
TEST(computeMat, TheFirstAsymmetryRowByRowIsReportedAcrossTiles) {
  counts c(200);
  c.good[1 * 200 + 100] = 1;  // in the first tile row, met first tile by tile
  c.bad[0 * 200 + 150] = 2;   // first row by row
  c.good[199 * 200 + 3] = 1;  // last in both orders
  EXPECT_EXIT(
      {
        STDOUT_TO_STDERR();
        c.weights(1);
      },
      ExitedWithCode(EXIT_LEVEL_CHECK),
      "^ERROR ERROR ERROR goodEdges 0, 150 = 2 while  goodEdges 150, 0 = 0\n\n$");
  EXPECT_EXIT(
      {
        STDOUT_TO_STDERR();
        checkCounts(200, c.good.data(), c.bad.data());
      },
      ExitedWithCode(EXIT_LEVEL_CHECK),
      "^ERROR ERROR ERROR goodEdges 0, 150 = 2 while  goodEdges 150, 0 = 0\n\n$");
}

TEST(printMat, PrintsTheNonZeroEntriesRowByRow) {
  const int64_t matrix[] = {0, 5, -1, 5, 0, 0, -1, 0, 0};
  const int counts[] = {0, 0, 3, 0};
  EXPECT_EQ(captureStdout([&] { printMat(3, matrix); }),
            "\n\nin print Matrix:\n"
            "dist  between 0 and 1 is 5\n"
            "dist  between 0 and 2 is -1\n"
            "dist  between 1 and 0 is 5\n"
            "dist  between 2 and 0 is -1\n");
  EXPECT_EQ(captureStdout([&] { printMat(2, counts); }),
            "\n\nin print Matrix:\n"
            "dist  between 1 and 0 is 3\n");
  // Wide weights in full, the most negative one included.
  const wideWeight wide[] = {0, (wideWeight)1 << 70, -((wideWeight)1 << 126) * 2, 0};
  EXPECT_EQ(captureStdout([&] { printMat(2, wide); }),
            "\n\nin print Matrix:\n"
            "dist  between 0 and 1 is 1180591620717411303424\n"
            "dist  between 1 and 0 is -170141183460469231731687303715884105728\n");
}

// A record of UINT32_MAX copies weighs that many times one copy.
TEST(find_constant_ratio_cut, PrintsNumberingTableAndWeights) {
  for (uint32_t copies : {(uint32_t)1, UINT32_MAX}) {
    SCOPED_TRACE(copies);
    // Elements 3, 1, 0, 2 in list order; quartet 3,1|0,2 at ratio 5.
    eleNode e2 = {2, nullptr}, e0 = {0, &e2}, e1 = {1, &e0}, e3 = {3, &e1};
    qrtNode q = {{3, 1, 0, 2}, nullptr, copies};
    std::string printed = captureStdout([&] { find_constant_ratio_cut(&e3, 4, &q, 77, 3, 5); });
    std::string expected =
        "\n\nIn Maxcut. Elements are:\n\n"
        "ele 3, converted to 0\nele 1, converted to 1\nele 0, converted to 2\n"
        "ele 2, converted to 3\n"
        "sp 0 is converted to 2\nsp 1 is converted to 1\nsp 2 is converted to 3\n"
        "sp 3 is converted to 0\nsp 4 is converted to -1\nsp 5 is converted to -1\n"
        "sp 6 is converted to -1\n";
    const std::string good = std::to_string((int64_t)copies);
    const std::string bad = std::to_string(-5 * (int64_t)copies);
    const char *pairs[][2] = {{"0", "1"}, {"0", "2"}, {"0", "3"}, {"1", "0"},
                              {"1", "2"}, {"1", "3"}, {"2", "0"}, {"2", "1"},
                              {"2", "3"}, {"3", "0"}, {"3", "1"}, {"3", "2"}};
    for (const auto &pair : pairs) {
      // 3,1 and 0,2 are local 0,1 and 2,3: those pairs weigh -5 a copy.
      bool same = (pair[0][0] < '2') == (pair[1][0] < '2');
      expected += std::string("the edge between ") + pair[0] + " and " + pair[1] + " has weight " +
                  (same ? bad : good) + "\n";
    }
    EXPECT_EQ(printed, expected);
  }
}

}  // namespace

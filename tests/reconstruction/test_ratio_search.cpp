// The ratio search driven by a scripted cut engine: each call of the engine
// takes the next smaller-side size from a script, and records the ratio the
// matrix was built at, read back from one entry of the matrix.  Every script
// runs through paraSearchWith on int counts and paraSearchWideWith on
// int64_t counts, which must make the same calls.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/random_draws.h"
#include "cut/reference_cut.h"
#include "reconstruction/quartet_graph.h"
#include "reconstruction/ratio_search.h"

namespace {

// One scripted search.  Every cut the engine hands out carries its call
// number in every entry, so the returned cut shows which call made it.
std::vector<int> script;
std::vector<wideWeight> ratios;

// Large enough that every cut and the matrix are beyond the allocator's
// per-thread caches, whose blocks it still counts as in use after a free.
constexpr int kN = 300;

template <class W>
int *scriptedCut(int n, const W *adjMat, int *smallerSide) {
  // Entry (0, 2) holds goodEdges 0 - ratio * badEdges 1.
  ratios.push_back(-(wideWeight)adjMat[0 * n + 2]);
  size_t call = ratios.size() - 1;
  *smallerSide = call < script.size() ? script[call] : 0;
  int *part = (int *)malloc(sizeof(int) * n);
  for (int i = 0; i < n; i++) part[i] = (int)call;
  return part;
}

size_t heapInUse() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

struct searchResult {
  std::vector<wideWeight> ratios;
  int returnedCall;  // -1 when the search failed
  size_t bytesLeft;  // heap in use after the search and the returned cut went
};

enum searchForm { kNarrow, kWide };
const searchForm kForms[] = {kNarrow, kWide};
const char *formName(searchForm form) { return form == kWide ? "paraSearchWide" : "paraSearch"; }

searchResult runSearch(int n, int64_t Q, const std::vector<int> &sizes, searchForm form) {
  std::vector<int> good(n * n, 0), bad(n * n, 0);
  bad[0 * n + 2] = bad[2 * n + 0] = 1;
  good[0 * n + 1] = good[1 * n + 0] = 1;
  std::vector<int64_t> good64(good.begin(), good.end()), bad64(bad.begin(), bad.end());
  script = sizes;
  ratios.clear();
  ratios.reserve(1000);
  // Every cut but the returned one, and the matrix, must be released.
  size_t inUse = heapInUse();
  int *part = form == kWide
                  ? paraSearchWideWith(n, good64.data(), bad64.data(), Q, scriptedCut)
                  : paraSearchWith(n, good.data(), bad.data(), Q, scriptedCut);
  int returnedCall = part == nullptr ? -1 : part[0];
  free(part);
  size_t bytesLeft = heapInUse() - inUse;
  return {ratios, returnedCall, bytesLeft};
}

std::vector<int64_t> repeat(int64_t value, int times) { return std::vector<int64_t>(times, value); }

std::string text(wideWeight value) {
  char buffer[kWeightText];
  return weightText(value, buffer);
}

testing::AssertionResult sameRatios(const std::vector<wideWeight> &got,
                                    const std::vector<int64_t> &expected) {
  for (size_t k = 0; k < got.size() && k < expected.size(); k++)
    if (got[k] != expected[k])
      return testing::AssertionFailure()
             << "cut " << k << " at ratio " << text(got[k]) << ", expected " << expected[k];
  if (got.size() != expected.size())
    return testing::AssertionFailure() << got.size() << " cuts, expected " << expected.size();
  return testing::AssertionSuccess();
}

}  // namespace

TEST(paraSearch, FollowsTheRatioSequences) {
  struct searchCase {
    const char *what;
    int n, Q;
    std::vector<int> sizes;
    std::vector<int64_t> ratios;
    int returnedCall;
  };
  const std::vector<searchCase> cases = {
      {"Q = 1: 4 is kept, 16 is above 4Q and thrown away, every bisection cut collapses",
       kN,
       1,
       {2, 2, 2, 0, 0, 0, 0, 0},
       {2, 4, 16, 11, 9, 8, 8, 7},
       1},
      {"Q = 1: 16 collapses, every bisection cut is usable and the last one is returned",
       kN,
       1,
       {2, 2, 0, 2, 2, 2, 2, 2},
       {2, 4, 16, 11, 13, 14, 15, 15},
       7},
      {"lopsided cuts at ratio 2 are retried on the same matrix until one is usable",
       kN,
       1000,
       {1, 0, 1, 2, 0, 0, 0, 0},
       {2, 2, 2, 2, 4, 2, 2, 1},
       3},
      {"growth goes by factors of four, 1024 passes 4Q, and a bisection from 4^5 takes 11 steps",
       kN,
       100,
       {2, 2, 2, 2, 2, 2},
       {2, 4, 16, 64, 256, 1024, 767, 639, 575, 543, 527, 519, 515, 513, 512, 512, 511},
       4},
      {"a singleton in the growth phase fails at any size", 4, 1000, {2, 2, 1}, {2, 4, 16}, -1},
      {"a bisection singleton with at most six elements returns the kept cut",
       6,
       1000,
       {2, 0, 2, 1},
       {2, 4, 2, 3},
       2},
      {"a bisection singleton with seven elements fails", 7, 1000, {2, 0, 2, 1}, {2, 4, 2, 3}, -1},
      {"100 lopsided cuts at ratio 2 fail the search", kN, 1, std::vector<int>(100, 1),
       repeat(2, 100), -1},
  };
  for (const searchCase &c : cases) {
    for (searchForm form : kForms) {
      SCOPED_TRACE(std::string(formName(form)) + ": " + c.what);
      searchResult got = runSearch(c.n, c.Q, c.sizes, form);
      EXPECT_TRUE(sameRatios(got.ratios, c.ratios));
      EXPECT_EQ(got.returnedCall, c.returnedCall);
      if (c.n == kN) {
        EXPECT_EQ(got.bytesLeft, 0u);
      }
    }
  }
}

// From 2^24 on the float midpoint falls on a bound before the bounds are half
// a unit apart; the search must still end, with the cut it kept.
TEST(paraSearch, EndsWhenTheMidpointFallsOnABound) {
  for (searchForm form : kForms) {
    for (int usable : {0, 2}) {
      SCOPED_TRACE(std::string(formName(form)) + (usable ? ": every bisection cut usable"
                                                          : ": every bisection cut collapses"));
      // 4Q = 2^25: growth keeps 4 .. 4^12 = 2^24 and throws 4^13 = 2^26 away.
      std::vector<int> sizes(14, 2);
      sizes.resize(200, usable);
      searchResult got = runSearch(kN, 1 << 23, sizes, form);
      ASSERT_EQ(got.ratios.size(), 14u + 23u);
      EXPECT_EQ(text(got.ratios[13]), text(int64_t(1) << 26));
      EXPECT_EQ(got.returnedCall, usable ? 36 : 12);
      EXPECT_EQ(text(got.ratios.back()), usable ? "67108860" : "33554436");
    }
  }
}

// The bound 4Q is formed without wrapping and compared as today's double,
// for Q near 2^31, where int arithmetic would wrap, and near 2^61, where 4Q
// leaves the int64_t range; ratios reach the matrix exactly, beyond 2^63 in
// the wide search.  Growth cuts k = 1, 2, ... are at 4^k, all usable here.
TEST(paraSearch, GrowthBoundAroundTheIntAndInt64Ranges) {
  struct boundCase {
    const char *what;
    int64_t Q;
    int lastKept;            // the last growth cut kept: at 4^lastKept
    const char *afterFirst;  // the ratio of the first bisection cut
  };
  const boundCase cases[] = {
      {"4Q = 2^28 - 4, which as a float would round up to 2^28", (1 << 26) - 1, 13, "201326592"},
      {"Q = 2^31 - 1", INT32_MAX, 16, "12884901888"},
      {"Q = 2^31", int64_t(1) << 31, 16, "12884901888"},
      {"Q = 2^32 - 1: 4^17 is just above 4Q", (int64_t(1) << 32) - 1, 16, "12884901888"},
      {"Q = 2^32: 4^17 equals 4Q and is kept", int64_t(1) << 32, 17, "51539607552"},
      {"Q = 2^61 - 1: 4Q = 2^63 - 4 is the last bound formed in 64 bits",
       (int64_t(1) << 61) - 1, 31, "13835058055282163712"},
      {"Q = 2^61: 4Q no longer fits", int64_t(1) << 61, 31, "13835058055282163712"},
      {"Q = 2^62: 4^32 = 2^64 equals 4Q", int64_t(1) << 62, 32, "55340232221128654848"},
      {"Q = 2^63 - 1", INT64_MAX, 32, "55340232221128654848"},
  };
  for (const boundCase &c : cases) {
    // Beyond 2^63 only the wide search keeps the ratio.
    bool narrowFits = c.lastKept < 31;
    for (searchForm form : kForms) {
      if (form == kNarrow && !narrowFits) continue;
      SCOPED_TRACE(std::string(formName(form)) + ": " + c.what);
      std::vector<int> sizes((size_t)c.lastKept + 2, 2);
      searchResult got = runSearch(kN, c.Q, sizes, form);
      ASSERT_GT(got.ratios.size(), (size_t)c.lastKept + 2);
      for (int k = 1; k <= c.lastKept + 1; k++)
        ASSERT_EQ(text(got.ratios[k]), text((wideWeight)1 << (2 * k))) << "growth cut " << k;
      EXPECT_EQ(got.returnedCall, c.lastKept);
      EXPECT_EQ(text(got.ratios[c.lastKept + 2]), c.afterFirst);
    }
  }
}

// From 2^63 on a narrow ratio has no int64_t value; the narrow search builds
// those matrices at INT64_MAX rather than at a wrapped ratio.
TEST(paraSearch, NarrowRatiosFromTwoToTheSixtyThreeStopAtInt64Max) {
  searchResult got = runSearch(kN, int64_t(1) << 61, std::vector<int>(33, 2), kNarrow);
  ASSERT_GT(got.ratios.size(), 33u);
  EXPECT_EQ(text(got.ratios[31]), text(int64_t(1) << 62));
  EXPECT_EQ(text(got.ratios[32]), text(INT64_MAX));
  EXPECT_EQ(got.returnedCall, 31);
}

// The two searches with the real engine on quartet counts of random levels:
// the same cut, or the same failure, and nextRandom() left at the same place.
TEST(paraSearchWide, EqualsParaSearchOnCountsThatFit) {
  seedRandom(1);
  std::mt19937 gen(2028);
  for (int n : {4, 5, 7, 12, 30, 80, 150}) {
    for (int perElement : {1, 4, 30}) {
      int quartets = perElement * n;
      SCOPED_TRACE(testing::Message() << "n " << n << ", " << quartets << " quartets");
      std::vector<int> good(n * n, 0), bad(n * n, 0);
      randomQuartetCounts(n, quartets, &gen, good.data(), bad.data());
      std::vector<int64_t> good64(good.begin(), good.end()), bad64(bad.begin(), bad.end());
      unsigned seed = gen();
      seedRandom(seed);
      int *narrow = paraSearch(n, good.data(), bad.data(), quartets);
      int narrowNext = nextRandom();
      seedRandom(seed);
      int *wide = paraSearchWide(n, good64.data(), bad64.data(), quartets);
      int wideNext = nextRandom();
      ASSERT_EQ(narrow == nullptr, wide == nullptr);
      if (narrow != nullptr) {
        EXPECT_EQ(std::vector<int>(narrow, narrow + n), std::vector<int>(wide, wide + n));
      }
      EXPECT_EQ(narrowNext, wideNext) << "nextRandom() after the search";
      free(narrow);
      free(wide);
    }
  }
}

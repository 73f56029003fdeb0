// The ratio search driven by a scripted cut engine: each call of the engine
// takes the next smaller-side size from a script, and records the ratio the
// matrix was built at, read back from one entry of the matrix.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "reconstruction/ratio_search.h"

namespace {

// One scripted search.  Every cut the engine hands out carries its call
// number in every entry, so the returned cut shows which call made it.
std::vector<int> script;
std::vector<int64_t> ratios;

// Large enough that every cut and the matrix are beyond the allocator's
// per-thread caches, whose blocks it still counts as in use after a free.
constexpr int kN = 300;

int *scriptedCut(int n, const int64_t *adjMat, int *smallerSide) {
  // Entry (0, 2) holds goodEdges 0 - ratio * badEdges 1.
  ratios.push_back(-adjMat[0 * n + 2]);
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
  std::vector<int64_t> ratios;
  int returnedCall;  // -1 when the search failed
  size_t bytesLeft;  // heap in use after the search and the returned cut went
};

searchResult runSearch(int n, int Q, const std::vector<int> &sizes) {
  std::vector<int> good(n * n, 0), bad(n * n, 0);
  bad[0 * n + 2] = bad[2 * n + 0] = 1;
  good[0 * n + 1] = good[1 * n + 0] = 1;
  script = sizes;
  ratios.clear();
  ratios.reserve(1000);
  // Every cut but the returned one, and the matrix, must be released.
  size_t inUse = heapInUse();
  int *part = paraSearchWith(n, good.data(), bad.data(), Q, scriptedCut);
  int returnedCall = part == nullptr ? -1 : part[0];
  free(part);
  size_t bytesLeft = heapInUse() - inUse;
  return {ratios, returnedCall, bytesLeft};
}

std::vector<int64_t> repeat(int64_t value, int times) { return std::vector<int64_t>(times, value); }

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
    SCOPED_TRACE(c.what);
    searchResult got = runSearch(c.n, c.Q, c.sizes);
    EXPECT_EQ(got.ratios, c.ratios);
    EXPECT_EQ(got.returnedCall, c.returnedCall);
    if (c.n == kN) {
      EXPECT_EQ(got.bytesLeft, 0u);
    }
  }
}

// From 2^24 on the float midpoint falls on a bound before the bounds are half
// a unit apart; the search must still end, with the cut it kept.
TEST(paraSearch, EndsWhenTheMidpointFallsOnABound) {
  for (int usable : {0, 2}) {
    SCOPED_TRACE(usable ? "every bisection cut usable" : "every bisection cut collapses");
    // 4Q = 2^25: growth keeps 4 .. 4^12 = 2^24 and throws 4^13 = 2^26 away.
    std::vector<int> sizes(14, 2);
    sizes.resize(200, usable);
    searchResult got = runSearch(kN, 1 << 23, sizes);
    ASSERT_EQ(got.ratios.size(), 14u + 23u);
    EXPECT_EQ(got.ratios[13], int64_t(1) << 26);
    EXPECT_EQ(got.returnedCall, usable ? 36 : 12);
    EXPECT_EQ(got.ratios.back(), usable ? 67108860 : 33554436);
  }
}

// The bound 4Q is formed without wrapping and compared exactly, and ratios
// beyond the int range reach the matrix exactly.
TEST(paraSearch, BoundAndRatiosBeyondTheIntRange) {
  // 4Q = 2^28 - 4, which as a float would round up to 2^28.
  searchResult got = runSearch(kN, (1 << 26) - 1, std::vector<int>(15, 2));
  EXPECT_EQ(got.ratios[14], int64_t(1) << 28);
  EXPECT_EQ(got.returnedCall, 13);
  EXPECT_LT(got.ratios[15], int64_t(1) << 28);

  // Q = INT_MAX: 4Q = 2^33 - 4 keeps 4^16 = 2^32 and throws 4^17 away.
  got = runSearch(kN, 2147483647, std::vector<int>(18, 2));
  EXPECT_EQ(got.ratios[16], int64_t(1) << 32);
  EXPECT_EQ(got.ratios[17], int64_t(1) << 34);
  EXPECT_EQ(got.returnedCall, 16);
  EXPECT_EQ(got.ratios[18], ((int64_t(1) << 34) + (int64_t(1) << 33)) / 2);
}

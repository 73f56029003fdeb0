// The ratio search made ahead on several threads against the search made in
// order.  A mock engine decides each cut from its ratio and the first draw it
// takes, then takes a varying number of further draws, so the two searches can
// be compared over many levels and every way a search ends; the chain of steps
// alone is compared with the search in order the same way.  Then the
// sphere-embedding cut itself: searches of quartet levels, and its cursor form
// against the same cut on the process's stream.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/random_draws.h"
#include "cut/reference_cut.h"
#include "cut/sphere_cut.h"
#include "reconstruction/model_quartets.h"
#include "reconstruction/quartet_graph.h"
#include "reconstruction/ratio_search.h"
#include "reconstruction/search_ahead.h"
#include "reconstruction/search_steps.h"

namespace {

const int kThreadCounts[] = {1, 2, 3, 8, 16};

// ---- the mock engine ----

// How the cuts of a level turn out.  Each share is of all cuts.
struct mockProfile {
  const char *what;
  double usableUpTo;   // ratios up to this mostly give usable cuts; 0: drawn per level
  double flip;         // share of cuts above ratio 2 that go against usableUpTo
  double firstUsable;  // share of usable cuts at ratio 2
  double single;       // share of cuts with one element alone
  double none;         // share of cuts the engine gives nothing for
  double oddBatches;   // share of cuts whose plane batches are not the usual 1 or 10
};

const mockProfile kProfiles[] = {
    {"mostly usable up to a ratio drawn per level", 0, 0.05, 0.95, 0.01, 0, 0.1},
    {"mostly collapsed above ratio 2", 2, 0.1, 0.6, 0.02, 0, 0.1},
    {"many smaller sides of one", 0, 0.1, 0.7, 0.25, 0, 0.1},
    {"the engine sometimes gives no cut", 0, 0.1, 0.9, 0.02, 0.06, 0.1},
    {"many retries at ratio 2", 0, 0.05, 0.03, 0.1, 0, 0.2},
    {"no usable cut at ratio 2", 0, 0.05, 0, 0.3, 0, 0.3},
    {"every outcome anywhere", 0, 0.45, 0.5, 0.05, 0.01, 0.5},
    {"always usable", 1e300, 0, 1, 0, 0, 0},
};

const int kProfileCount = sizeof kProfiles / sizeof kProfiles[0];

// The level being searched: read by every face of the mock, on any thread.
struct {
  const mockProfile *profile;
  double usableUpTo;
  uint64_t position;  // draws the process face has taken in this search
  std::vector<std::pair<wideWeight, uint64_t>> cuts;  // the process face's (ratio, position)
} mock;

// The counts give the pair (0, 1) one bad count and nothing else, so entry
// (0, 1) of every matrix is minus the ratio it was built at.
wideWeight ratioIn(const int64_t *adjMat) { return -(wideWeight)adjMat[1]; }
wideWeight ratioIn(const wideWeight *adjMat) { return -adjMat[1]; }

struct mockOutcome {
  int smallerSide;  // -1: no cut
  int batches;      // of five planes, 1 to 10
};

// What the cut at `ratio` whose first draw is `first` does.
mockOutcome mockDecide(wideWeight ratio, int first) {
  const mockProfile &p = *mock.profile;
  double u = first / 2147483648.0;
  uint32_t hash = (uint32_t)first * 2654435761u;  // a second look at the same draw
  double v = (hash >> 8) / 16777216.0;
  double usable =
      ratio <= 2 ? p.firstUsable : ((double)ratio <= mock.usableUpTo ? 1 - p.flip : p.flip);
  mockOutcome o;
  if (u < p.none)
    o.smallerSide = -1;
  else if (u < p.none + p.single)
    o.smallerSide = 1;
  else if ((u - p.none - p.single) / (1 - p.none - p.single) < usable)
    o.smallerSide = 2 + first % 7;
  else
    o.smallerSide = 0;
  if (v < p.oddBatches)
    o.batches = 1 + (int)(hash % 10);
  else
    o.batches = o.smallerSide >= 2 ? 1 : 10;
  return o;
}

// Draws the cut takes, the first one included: one short of the real
// engine's 3n + 15 b, so the search's guesses of where cuts start are off
// until it has seen some.
int64_t mockDraws(int n, const mockOutcome &o) { return 3 * (int64_t)n - 1 + 15 * o.batches; }

// The cut of an outcome; its entries tell which draw began it.
int *mockPart(int n, int first, const mockOutcome &o, int *smallerSide) {
  if (o.smallerSide < 0) return nullptr;
  *smallerSide = o.smallerSide;
  int *part = (int *)malloc(sizeof(int) * (size_t)n);
  for (int i = 0; i < n; i++) part[i] = first ^ i;
  return part;
}

// The face drawing from the process's stream, for the search in order; it
// records the ratio and stream position of every cut.
template <class W>
int *mockCut(int n, const W *adjMat, int *smallerSide) {
  mock.cuts.push_back({ratioIn(adjMat), mock.position});
  int first = nextRandom();
  mockOutcome o = mockDecide(ratioIn(adjMat), first);
  int64_t draws = mockDraws(n, o);
  for (int64_t k = 1; k < draws; k++) nextRandom();
  mock.position += (uint64_t)draws;
  return mockPart(n, first, o, smallerSide);
}

// The face drawing from a cursor, for the search made ahead: it sleeps a
// few microseconds now and then, so cuts end in ever different orders, and
// gives up once *stop is set.
template <class W>
int *mockCutFrom(int n, const W *adjMat, int *smallerSide, randomCursor *stream,
                 const std::atomic<bool> *stop) {
  thread_local std::minstd_rand jitter(
      (unsigned)std::hash<std::thread::id>()(std::this_thread::get_id()));
  auto stopped = [&] { return stop != nullptr && stop->load(); };
  int first = nextRandomAt(stream);
  mockOutcome o = mockDecide(ratioIn(adjMat), first);
  int64_t draws = mockDraws(n, o);
  for (int64_t k = 1; k < draws; k++) {
    if (k % 32 == 0 && stopped()) return nullptr;
    nextRandomAt(stream);
  }
  if (jitter() % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(jitter() % 40));
  if (stopped()) return nullptr;
  return mockPart(n, first, o, smallerSide);
}

// ---- levels ----

struct mockLevel {
  int n;
  int64_t Q;
  const mockProfile *profile;
  double usableUpTo;
  unsigned seed;
};

std::string describe(const mockLevel &level) {
  return std::to_string(level.n) + " elements, Q " + std::to_string(level.Q) + ", " +
         level.profile->what + ", usable up to " + testing::PrintToString(level.usableUpTo) +
         ", seed " + std::to_string(level.seed);
}

// Levels of every size from 2 to 40 (a quarter of them of 6 or 7 elements,
// where a smaller side of one in the bisection ends the search with the kept
// cut or with none, and another quarter of at most 8), with a growth bound 4Q
// from 4 to beyond the int64_t range, in every profile.
std::vector<mockLevel> mockLevels(int count) {
  const int64_t Qs[] = {1, 2, 5, 30, 1000, int64_t(1) << 20, int64_t(1) << 40, INT64_MAX};
  std::mt19937 gen(20240611);
  std::vector<mockLevel> levels;
  for (int k = 0; k < count; k++) {
    mockLevel level;
    // The profile goes with k % kProfileCount, the size with the quotient.
    int shape = k / kProfileCount % 4;
    if (shape == 0)
      level.n = 6 + (int)(gen() % 2);
    else if (shape == 1)
      level.n = 2 + (int)(gen() % 7);
    else
      level.n = 2 + (int)(gen() % 39);
    level.Q = Qs[gen() % (sizeof Qs / sizeof Qs[0])];
    level.profile = &kProfiles[k % kProfileCount];
    // A collapse point anywhere from ratio 2 to beyond the growth bound.
    double top = std::log2(16.0 * (double)level.Q) + 1;
    level.usableUpTo = level.profile->usableUpTo != 0
                           ? level.profile->usableUpTo
                           : std::exp2(1 + std::uniform_real_distribution<double>(0, top)(gen));
    level.seed = (unsigned)gen();
    levels.push_back(level);
  }
  return levels;
}

// The count matrices of a mock level, in either count type.
template <class C>
std::vector<C> mockCounts(int n, bool bad) {
  std::vector<C> counts((size_t)n * n, 0);
  if (bad) counts[0 * n + 1] = counts[1 * n + 0] = 1;
  return counts;
}

void startMock(const mockLevel &level) {
  mock.profile = level.profile;
  mock.usableUpTo = level.usableUpTo;
  mock.position = 0;
  mock.cuts.clear();
}

// What a search gave: its cut (empty when it failed) and the draw that
// follows it in the stream it left.
struct searchOutcome {
  bool failed;
  std::vector<int> part;
  int next;
};

searchOutcome outcomeOf(int n, int *part, int next) {
  searchOutcome o = {part == nullptr, {}, next};
  if (part != nullptr) o.part.assign(part, part + n);
  free(part);
  return o;
}

void expectSameOutcome(const searchOutcome &got, const searchOutcome &want) {
  EXPECT_EQ(got.failed, want.failed);
  EXPECT_EQ(got.part, want.part);
  EXPECT_EQ(got.next, want.next) << "the draw after the search";
}

// The search in order, from seedRandom(seed).
template <class C, class W>
searchOutcome searchInOrder(const mockLevel &level) {
  std::vector<C> good = mockCounts<C>(level.n, false), bad = mockCounts<C>(level.n, true);
  startMock(level);
  seedRandom(level.seed);
  int *part;
  if constexpr (sizeof(W) == sizeof(int64_t))
    part = paraSearchWith(level.n, good.data(), bad.data(), level.Q, mockCut<W>);
  else
    part = paraSearchWideWith(level.n, good.data(), bad.data(), level.Q, mockCut<W>);
  return outcomeOf(level.n, part, nextRandom());
}

// The search made ahead from a state seeded with `seed`.
template <class C, class W>
searchOutcome searchMadeAhead(const mockLevel &level, int threads) {
  std::vector<C> good = mockCounts<C>(level.n, false), bad = mockCounts<C>(level.n, true);
  startMock(level);
  randomState state;
  seedRandomState(&state, level.seed);
  int *part =
      searchAhead<C, W>(level.n, good.data(), bad.data(), level.Q, threads, &state, mockCutFrom<W>);
  return outcomeOf(level.n, part, nextRandomOf(&state));
}

// ---- the chain of steps alone ----

// How a chain of steps ended.
enum chainEnd {
  kNoCutAtRatioTwo,        // 100 cuts at ratio 2, none usable
  kEngineGaveNothing,      // in any phase
  kGrowthSingle,           // a growth cut left one element alone
  kBisectionSingleKept,    // a bisection cut left one alone, n <= 6: the kept cut stands
  kBisectionSingleFailed,  // the same with n > 6
  kMidpointOnABound,       // the bisection could narrow no further
  kNarrowedToHalf,         // the bisection's bounds came within half a unit
  kChainEnds
};
const char *const kChainEndNames[] = {"no usable cut at ratio 2",
                                      "the engine gave nothing",
                                      "one alone in growth",
                                      "one alone in the bisection, n <= 6",
                                      "one alone in the bisection, n > 6",
                                      "midpoint on a bound",
                                      "bounds within half a unit"};

struct chainWalk {
  std::vector<std::pair<wideWeight, uint64_t>> cuts;  // ratio and stream position of each
  searchOutcome outcome;
  chainEnd end;
  bool passedBound;  // a usable growth cut beyond 4Q ended the growth
};

// Walks the level's chain with startSearch and advanceSearch, each cut drawn
// from a fresh cursor stepped to the point's position.
chainWalk walkChain(const mockLevel &level) {
  int n = level.n;
  std::vector<int> good = mockCounts<int>(n, false), bad = mockCounts<int>(n, true);
  std::vector<int64_t> adjMat((size_t)n * n);
  startMock(level);
  randomState start;
  seedRandomState(&start, level.seed);
  const searchLevelFacts facts = levelFacts(n, level.Q);
  std::atomic<bool> stop(false);
  chainWalk walk;
  walk.passedBound = false;
  searchPoint point = startSearch();
  int *kept = nullptr;
  searchPhase lastPhase = kFirstPhase;
  int lastSide = 0;
  while (!searchEnded(point)) {
    computeMat(n, good.data(), bad.data(), adjMat.data(),
               truncatedRatio(point.ratio, adjMat.data()));
    walk.cuts.push_back({ratioIn(adjMat.data()), point.position});
    randomCursor cursor = {start, 0};
    skipRandom(&cursor.state, point.position);
    int smallerSide = -1;
    int *part = mockCutFrom<int64_t>(n, adjMat.data(), &smallerSide, &cursor, &stop);
    lastPhase = point.phase;
    lastSide = part != nullptr ? smallerSide : -1;
    if (point.phase == kGrowthPhase && lastSide >= 2 && (double)point.ratio > facts.growthBound)
      walk.passedBound = true;
    if (advanceSearch(&point, facts, lastSide, cursor.position)) {
      free(kept);
      kept = part;
    } else {
      free(part);
    }
  }
  if (point.phase == kSearchFailed) {
    free(kept);
    kept = nullptr;
  }
  randomState after = start;
  skipRandom(&after, point.position);
  walk.outcome = outcomeOf(n, kept, nextRandomOf(&after));
  if (lastSide < 0)
    walk.end = kEngineGaveNothing;
  else if (lastPhase == kFirstPhase)
    walk.end = kNoCutAtRatioTwo;
  else if (lastSide == 1 && lastPhase == kGrowthPhase)
    walk.end = kGrowthSingle;
  else if (lastSide == 1)
    walk.end = point.phase == kSearchDone ? kBisectionSingleKept : kBisectionSingleFailed;
  else
    walk.end =
        (double)point.upper - (double)point.lower < 0.5 ? kNarrowedToHalf : kMidpointOnABound;
  return walk;
}

// ---- quartet levels for the real engine ----

// The counts of a level of n elements holding m quartets of a random model
// tree, `wrong` of them wrong.
void modelLevelCounts(int n, size_t m, double wrong, uint64_t seed, std::vector<int> *good,
                      std::vector<int> *bad) {
  modelRandom rng(seed);
  modelTree tree = randomModelTree(n, rng);
  std::vector<modelQuartet> quartets = randomQuartets(tree, m, wrong, rng);
  std::vector<int> localIndex(n);
  for (int i = 0; i < n; i++) localIndex[i] = i;
  good->assign((size_t)n * n, 0);
  bad->assign((size_t)n * n, 0);
  for (const modelQuartet &q : quartets) {
    qrtNode record = {};
    for (int k = 0; k < 4; k++) record.sp[k] = q.sp[k];
    record.count = 1;
    handleQuartet(&record, localIndex.data(), n, good->data(), bad->data());
  }
}

}  // namespace

// The search made ahead returns the cut the search in order returns, or fails
// where it fails, and leaves the stream where it leaves the process's, for
// every thread count, on levels of every profile in both weight forms.
TEST(searchAhead, EqualsTheSearchInOrderWithAMockEngine) {
  const aheadCounts before = searchAheadCounts();
  for (const mockLevel &level : mockLevels(160)) {
    SCOPED_TRACE(describe(level));
    searchOutcome narrow = searchInOrder<int, int64_t>(level);
    searchOutcome wide = searchInOrder<int64_t, wideWeight>(level);
    for (int threads : kThreadCounts) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      {
        SCOPED_TRACE("int counts, int64_t weights");
        expectSameOutcome(searchMadeAhead<int, int64_t>(level, threads), narrow);
      }
      {
        SCOPED_TRACE("int64_t counts, wideWeight weights");
        expectSameOutcome(searchMadeAhead<int64_t, wideWeight>(level, threads), wide);
      }
    }
    if (testing::Test::HasFailure()) break;
  }
  // The workers had results ready before their turn came, and gave up cuts
  // the chain turned away from, so both paths were taken.
  aheadCounts after = searchAheadCounts();
  EXPECT_GT(after.ready[0] + after.ready[1] + after.ready[2],
            before.ready[0] + before.ready[1] + before.ready[2]);
  EXPECT_GT(after.stopped, before.stopped);
}

// The chain of steps meets the cuts of the search in order, ratio for ratio
// and at the same places in the stream, and keeps the cut it returns.  The
// levels end in every way a search can end.
TEST(searchSteps, FollowTheSearchInOrder) {
  int ends[kChainEnds] = {};
  int passedBound = 0;
  for (const mockLevel &level : mockLevels(400)) {
    SCOPED_TRACE(describe(level));
    searchOutcome inOrder = searchInOrder<int, int64_t>(level);
    std::vector<std::pair<wideWeight, uint64_t>> orderCuts = mock.cuts;
    chainWalk walk = walkChain(level);
    for (size_t k = 0; k < orderCuts.size() && k < walk.cuts.size(); k++) {
      ASSERT_TRUE(walk.cuts[k] == orderCuts[k])
          << "cut " << k << ": ratio " << (double)walk.cuts[k].first << " at "
          << walk.cuts[k].second << ", in order ratio " << (double)orderCuts[k].first << " at "
          << orderCuts[k].second;
    }
    ASSERT_EQ(walk.cuts.size(), orderCuts.size());
    expectSameOutcome(walk.outcome, inOrder);
    ends[walk.end]++;
    passedBound += walk.passedBound;
  }
  for (int e = 0; e < kChainEnds; e++) EXPECT_GT(ends[e], 0) << kChainEndNames[e];
  EXPECT_GT(passedBound, 0) << "a growth that ended past 4Q";
}

// With the sphere-embedding cut on quartet levels of 16 to 150 elements:
// the same cut and stream as the search in order, in both weight forms, and
// through paraSearch and paraSearchWide (which search the level's count
// rows) in order and once the run's threads are set.
TEST(searchAhead, EqualsTheSearchInOrderWithTheSphereCut) {
  struct levelCase {
    int n;
    size_t quartets;
    double wrong;
    bool wide;  // the wide form too
  };
  const levelCase cases[] = {{16, 40, 0, true},       {16, 1500, 0.3, false}, {24, 300, 0.1, false},
                             {40, 100, 0.5, true},    {50, 2000, 0.1, false}, {80, 800, 0.2, true},
                             {110, 3000, 0.3, false}, {150, 500, 0.1, false}, {150, 4000, 0, true}};
  int64_t levelsBefore = searchAheadCounts().levels;
  int64_t madeAhead = 0;
  uint64_t seed = 1;
  for (const levelCase &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.n << " elements, " << c.quartets << " quartets, wrong " << c.wrong);
    std::vector<int> good, bad;
    modelLevelCounts(c.n, c.quartets, c.wrong, seed++, &good, &bad);
    std::vector<int64_t> good64(good.begin(), good.end()), bad64(bad.begin(), bad.end());
    int64_t Q = (int64_t)c.quartets;
    unsigned streamSeed = (unsigned)(seed * 7919);

    seedRandom(streamSeed);
    int *part = paraSearchWith(c.n, good.data(), bad.data(), Q, cutGraph);
    searchOutcome inOrder = outcomeOf(c.n, part, nextRandom());
    for (int threads : {2, 8}) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      seedRandom(streamSeed);
      part = searchAhead<int, int64_t>(c.n, good.data(), bad.data(), Q, threads,
                                       processRandomState(), maxCutFrom<int64_t>);
      expectSameOutcome(outcomeOf(c.n, part, nextRandom()), inOrder);
      madeAhead++;
    }
    {
      SCOPED_TRACE("paraSearch in order, on the level's count rows");
      seedRandom(streamSeed);
      part = paraSearch(c.n, good.data(), bad.data(), Q);
      expectSameOutcome(outcomeOf(c.n, part, nextRandom()), inOrder);
    }
    {
      SCOPED_TRACE("paraSearch with 3 threads");
      setSearchThreads(3);
      seedRandom(streamSeed);
      part = paraSearch(c.n, good.data(), bad.data(), Q);
      setSearchThreads(1);
      expectSameOutcome(outcomeOf(c.n, part, nextRandom()), inOrder);
      madeAhead++;
    }
    if (!c.wide) continue;

    SCOPED_TRACE("int64_t counts, wideWeight weights");
    seedRandom(streamSeed);
    part = paraSearchWideWith(c.n, good64.data(), bad64.data(), Q, cutGraph);
    searchOutcome wideInOrder = outcomeOf(c.n, part, nextRandom());
    expectSameOutcome(wideInOrder, inOrder);
    seedRandom(streamSeed);
    part = searchAhead<int64_t, wideWeight>(c.n, good64.data(), bad64.data(), Q, 8,
                                            processRandomState(), maxCutFrom<wideWeight>);
    expectSameOutcome(outcomeOf(c.n, part, nextRandom()), wideInOrder);
    madeAhead++;
    {
      SCOPED_TRACE("paraSearchWide in order, and from a stream of its own");
      seedRandom(streamSeed);
      part = paraSearchWide(c.n, good64.data(), bad64.data(), Q);
      expectSameOutcome(outcomeOf(c.n, part, nextRandom()), wideInOrder);
      seedRandom(streamSeed);
      randomState own = *processRandomState();
      seedRandom(streamSeed + 1);
      part = paraSearchWideFrom(c.n, good64.data(), bad64.data(), Q, &own);
      *processRandomState() = own;
      expectSameOutcome(outcomeOf(c.n, part, nextRandom()), wideInOrder);
    }
    {
      SCOPED_TRACE("paraSearchWide with 4 threads");
      setSearchThreads(4);
      seedRandom(streamSeed);
      part = paraSearchWide(c.n, good64.data(), bad64.data(), Q);
      setSearchThreads(1);
      expectSameOutcome(outcomeOf(c.n, part, nextRandom()), wideInOrder);
      madeAhead++;
    }
  }
  // Every one of those searches ran ahead, none in order behind its back.
  EXPECT_EQ(searchAheadCounts().levels - levelsBefore, madeAhead);
}

// maxCutFrom is maxCutHack drawing from a cursor: from the same place in the
// stream, consecutive cuts of one matrix give the same sides and smaller
// sides, and the cursor ends as many draws on as the process's stream.
TEST(maxCutFrom, EqualsMaxCutHackOnTheSameStream) {
  struct matrixCase {
    bool quartets;  // a level's quartet weights, or weights of either sign
    int n;
    unsigned seed;
  };
  const matrixCase cases[] = {{false, 2, 1}, {false, 3, 2},  {true, 5, 3},   {true, 17, 4},
                              {true, 60, 5}, {true, 200, 6}, {false, 40, 7}, {false, 120, 8}};
  for (const matrixCase &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.quartets ? "quartets" : "signed") << ", n " << c.n << ", seed " << c.seed);
    int64_t *adjMat = c.quartets ? quartetMatrix(c.n, 3 * c.n, 5, c.seed)
                                 : randomSymmetricMatrix(c.n, 0.5, -40, 40, c.seed);
    std::vector<wideWeight> wide(adjMat, adjMat + (size_t)c.n * c.n);
    for (int form = 0; form < 2; form++) {
      SCOPED_TRACE(form == 0 ? "int64_t" : "wideWeight");
      // From a place some way into the stream.
      const uint64_t skipped = c.seed * 101;
      seedRandom(c.seed);
      for (uint64_t k = 0; k < skipped; k++) nextRandom();
      randomCursor cursor;
      seedRandomState(&cursor.state, c.seed);
      skipRandom(&cursor.state, skipped);
      cursor.position = skipped;
      std::atomic<bool> stop(false);
      for (int call = 0; call < 3; call++) {
        SCOPED_TRACE(testing::Message() << "call " << call + 1);
        int hackSide = -1, fromSide = -1;
        int *hack = form == 0 ? maxCutHack<int64_t>(c.n, adjMat, &hackSide)
                              : maxCutHack<wideWeight>(c.n, wide.data(), &hackSide);
        int *from = form == 0 ? maxCutFrom<int64_t>(c.n, adjMat, &fromSide, &cursor, &stop)
                              : maxCutFrom<wideWeight>(c.n, wide.data(), &fromSide, &cursor, &stop);
        ASSERT_NE(from, nullptr);
        EXPECT_EQ(std::vector<int>(from, from + c.n), std::vector<int>(hack, hack + c.n));
        EXPECT_EQ(fromSide, hackSide);
        free(hack);
        free(from);
      }
      // The cursor counted every draw: a fresh stream stepped by its position
      // is where the process's stream is.
      randomState again;
      seedRandomState(&again, c.seed);
      skipRandom(&again, cursor.position);
      int next = nextRandom();
      EXPECT_EQ(nextRandomAt(&cursor), next);
      EXPECT_EQ(nextRandomOf(&again), next);
    }
    free(adjMat);
  }
}

TEST(maxCutFrom, GivesNothingOnceStopped) {
  int64_t *adjMat = quartetMatrix(30, 200, 5, 9);
  std::vector<wideWeight> wide(adjMat, adjMat + 30 * 30);
  std::atomic<bool> stop(true);
  randomCursor cursor;
  seedRandomState(&cursor.state, 1);
  cursor.position = 0;
  int smallerSide = -1;
  EXPECT_EQ(maxCutFrom<int64_t>(30, adjMat, &smallerSide, &cursor, &stop), nullptr);
  EXPECT_EQ(maxCutFrom<wideWeight>(30, wide.data(), &smallerSide, &cursor, &stop), nullptr);
  free(adjMat);
}

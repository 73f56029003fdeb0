// The sparse quartet graph of a level against the dense count matrices of
// handleQuartet and the weights of computeMat, which stay its reference.
#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include <cstdint>
#include <random>
#include <vector>

#include "fast/level_graph.h"
#include "reconstruction/quartet_graph.h"

namespace {

// A random level: quartets over 0..n-1, some of them repeats of an earlier
// 4-set with its sides or the pairs inside them swapped, or split the other
// two ways.  Counts are drawn from `counts`.
std::vector<levelQuartet> randomLevel(std::mt19937_64 &rng, int n, size_t size,
                                      const std::vector<uint32_t> &counts) {
  std::vector<levelQuartet> level;
  std::vector<int> ids(n);
  for (int i = 0; i < n; i++) ids[i] = i;
  auto count = [&] { return counts[rng() % counts.size()]; };
  while (level.size() < size) {
    if (!level.empty() && rng() % 3 == 0) {
      const int *sp = level[rng() % level.size()].sp;
      int a = sp[0], b = sp[1], c = sp[2], d = sp[3];
      const levelQuartet variants[] = {{{b, a, c, d}, 0}, {{c, d, a, b}, 0}, {{d, c, b, a}, 0},
                                       {{a, c, b, d}, 0}, {{a, d, c, b}, 0}, {{a, b, c, d}, 0}};
      levelQuartet q = variants[rng() % 6];
      q.count = count();
      level.push_back(q);
      continue;
    }
    for (int k = 0; k < 4; k++) std::swap(ids[k], ids[k + rng() % (n - k)]);
    level.push_back({{ids[0], ids[1], ids[2], ids[3]}, count()});
  }
  return level;
}

// The dense counts of the same level, from handleQuartet, and which pairs
// some quartet names together.
template <class C>
struct denseLevel {
  int n;
  std::vector<C> good, bad;
  std::vector<bool> named;
  denseLevel(int size, const std::vector<levelQuartet> &level)
      : n(size), good(size * size), bad(size * size), named(size * size) {
    std::vector<int> local(n);
    for (int i = 0; i < n; i++) local[i] = i;
    for (const levelQuartet &q : level) {
      qrtNode record = {{q.sp[0], q.sp[1], q.sp[2], q.sp[3]}, nullptr, q.count};
      handleQuartet(&record, local.data(), n, good.data(), bad.data());
      for (int x : q.sp)
        for (int y : q.sp)
          if (x != y) named[x * n + y] = true;
    }
  }
};

// The graph's rows are well formed and hold exactly the named pairs, with the
// dense counts.
template <class C>
void expectSameCounts(const levelGraph<C> &graph, const denseLevel<C> &dense) {
  int n = dense.n;
  ASSERT_EQ(graph.n, n);
  ASSERT_EQ(graph.start.size(), (size_t)n + 1);
  ASSERT_EQ(graph.above.size(), (size_t)n);
  ASSERT_EQ(graph.start[0], 0u);
  ASSERT_EQ(graph.start[n], graph.col.size());
  ASSERT_EQ(graph.good.size(), graph.col.size());
  ASSERT_EQ(graph.bad.size(), graph.col.size());
  size_t named = 0;
  for (int p = 0; p < n * n; p++) {
    named += dense.named[p];
    // A non-zero count on a pair no quartet names would be a fault of the reference.
    if (!dense.named[p]) {
      ASSERT_TRUE(dense.good[p] == 0 && dense.bad[p] == 0);
    }
  }
  EXPECT_EQ(graph.col.size(), named);
  for (int i = 0; i < n; i++) {
    ASSERT_LE(graph.start[i], graph.start[i + 1]);
    size_t p = graph.start[i];
    while (p < graph.start[i + 1] && graph.col[p] < i) p++;
    EXPECT_EQ(graph.above[i], p) << "row " << i;
    for (p = graph.start[i]; p < graph.start[i + 1]; p++) {
      int j = graph.col[p];
      ASSERT_TRUE(j >= 0 && j < n && j != i) << "row " << i << " column " << j;
      if (p > graph.start[i]) {
        EXPECT_LT(graph.col[p - 1], j) << "row " << i;
      }
      EXPECT_TRUE(dense.named[i * n + j]) << i << "," << j;
      EXPECT_EQ(graph.good[p], dense.good[i * n + j]) << i << "," << j;
      EXPECT_EQ(graph.bad[p], dense.bad[i * n + j]) << i << "," << j;
    }
  }
}

// levelWeights scattered into a dense matrix equals computeMat's matrix.
template <class C, class W>
void expectSameWeights(const levelGraph<C> &graph, const denseLevel<C> &dense, W ratio) {
  int n = dense.n;
  std::vector<W> expected(n * n);
  computeMat(n, dense.good.data(), dense.bad.data(), expected.data(), ratio);
  std::vector<W> weight(graph.col.size());
  std::vector<float> sweep(graph.col.size());
  levelWeights(&graph, ratio, weight.data(), sweep.data());
  std::vector<W> scattered(n * n, 0);
  for (int i = 0; i < n; i++) {
    for (size_t p = graph.start[i]; p < graph.start[i + 1]; p++) {
      int j = graph.col[p];
      scattered[i * n + j] = weight[p];
      EXPECT_EQ(sweep[p], (float)(double)expected[i * n + j]) << i << "," << j;
    }
  }
  for (int p = 0; p < n * n; p++) EXPECT_TRUE(scattered[p] == expected[p]) << "entry " << p;
}

// Small levels of up to 4n quartets, whose rows are dense in their span of
// columns, and wide sparse ones of at most n/2, whose rows mostly are not.
struct levelShape {
  int rounds, low, high;
  size_t perTwoElements;  // quartets drawn: up to n * perTwoElements / 2
};
const levelShape kShapes[] = {{150, 4, 80, 8}, {4, 1000, 1400, 1}};

template <class C, class W>
void compareOnRandomLevels(uint64_t seed, const std::vector<uint32_t> &counts,
                           const std::vector<W> &ratios) {
  std::mt19937_64 rng(seed);
  levelGraph<C> graph;  // reused, so a build must replace every array
  for (const levelShape &shape : kShapes) {
    for (int round = 0; round < shape.rounds; round++) {
      int n = shape.low + (int)(rng() % (size_t)(shape.high - shape.low + 1));
      size_t size = rng() % ((size_t)n * shape.perTwoElements / 2 + 1);
      std::vector<levelQuartet> level = randomLevel(rng, n, size, counts);
      SCOPED_TRACE(testing::Message()
                   << "round " << round << ": n " << n << ", " << size << " quartets");
      buildLevelGraph(n, level.data(), level.size(), &graph);
      denseLevel<C> dense(n, level);
      expectSameCounts(graph, dense);
      for (W ratio : ratios) expectSameWeights(graph, dense, ratio);
      if (testing::Test::HasFailure()) return;
    }
  }
}

TEST(buildLevelGraph, NarrowCountsEqualTheDenseFormOnRandomLevels) {
  compareOnRandomLevels<int32_t, int64_t>(1, {1, 1, 2, 7, 1000, 65536}, {0, 1, 2, 3, 17, 1000000});
}

TEST(buildLevelGraph, WideCountsEqualTheDenseFormOnRandomLevels) {
  const wideWeight big = (wideWeight)1 << 40;
  compareOnRandomLevels<int64_t, wideWeight>(2, {0, 1, 3, 1u << 31, UINT32_MAX, UINT32_MAX - 1},
                                             {0, 1, 2, 5, big, big * big});
}

TEST(buildLevelGraph, EmptyLevels) {
  for (int n : {0, 1, 5}) {
    SCOPED_TRACE(testing::Message() << "n " << n);
    levelGraph<int32_t> graph;
    levelQuartet old = {{0, 1, 2, 3}, 4};
    buildLevelGraph(4, &old, 1, &graph);
    buildLevelGraph(n, nullptr, 0, &graph);
    EXPECT_EQ(graph.n, n);
    EXPECT_EQ(graph.start, std::vector<size_t>(n + 1, 0));
    EXPECT_EQ(graph.above, std::vector<size_t>(n, 0));
    EXPECT_TRUE(graph.col.empty() && graph.good.empty() && graph.bad.empty());
    levelWeights(&graph, (int64_t)3, (int64_t *)nullptr, nullptr);
  }
}

TEST(buildLevelGraph, OneQuartetOfFour) {
  levelQuartet q = {{2, 0, 3, 1}, 5};  // 02|13
  levelGraph<int64_t> graph;
  buildLevelGraph(4, &q, 1, &graph);
  EXPECT_EQ(graph.start, (std::vector<size_t>{0, 3, 6, 9, 12}));
  EXPECT_EQ(graph.above, (std::vector<size_t>{0, 4, 8, 12}));
  EXPECT_EQ(graph.col, (std::vector<int>{1, 2, 3, 0, 2, 3, 0, 1, 3, 0, 1, 2}));
  EXPECT_EQ(graph.good, (std::vector<int64_t>{5, 0, 5, 5, 5, 0, 0, 5, 5, 5, 0, 5}));
  EXPECT_EQ(graph.bad, (std::vector<int64_t>{0, 5, 0, 0, 0, 5, 5, 0, 0, 0, 5, 0}));
  std::vector<wideWeight> weight(12);
  std::vector<float> sweep(12);
  levelWeights(&graph, (wideWeight)3, weight.data(), sweep.data());
  for (size_t p = 0; p < 12; p++) {
    EXPECT_TRUE(weight[p] == (graph.bad[p] != 0 ? -15 : 5)) << p;
    EXPECT_EQ(sweep[p], graph.bad[p] != 0 ? -15.0f : 5.0f) << p;
  }
}

// Builds and weights a level large enough to be split between threads in
// arenas of 1 and of 8 threads.
TEST(buildLevelGraph, SameGraphOnOneAndEightThreads) {
  std::mt19937_64 rng(3);
  int n = 3000;
  std::vector<levelQuartet> level = randomLevel(rng, n, 200000, {1, 2, 9, 100000});
  levelGraph<int64_t> graphs[2];
  std::vector<wideWeight> weights[2];
  std::vector<float> sweeps[2];
  int threads[2] = {1, 8};
  for (int t = 0; t < 2; t++) {
    tbb::task_arena arena(threads[t]);
    arena.execute([&] {
      buildLevelGraph(n, level.data(), level.size(), &graphs[t]);
      weights[t].resize(graphs[t].col.size());
      sweeps[t].resize(graphs[t].col.size());
      levelWeights(&graphs[t], (wideWeight)7, weights[t].data(), sweeps[t].data());
    });
  }
  EXPECT_EQ(graphs[0].start, graphs[1].start);
  EXPECT_EQ(graphs[0].above, graphs[1].above);
  EXPECT_EQ(graphs[0].col, graphs[1].col);
  EXPECT_EQ(graphs[0].good, graphs[1].good);
  EXPECT_EQ(graphs[0].bad, graphs[1].bad);
  EXPECT_TRUE(weights[0] == weights[1]);
  EXPECT_EQ(sweeps[0], sweeps[1]);
}

}  // namespace

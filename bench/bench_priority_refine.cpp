// The refinement of a cut, refineCut (a scan per move) against
// refineCutByPriority (a heap), on sparse random symmetric rows of n = 1,000,
// 5,000 and 20,000 elements with about 100 and 1,000 non-zeros a row, weights
// -3..5, from the same random cut.  BM_refineCutByPriorityStall1000 ends each
// pass after 1,000 moves without a new best cut, as a large level may; the
// counter `score` is the refined cut's score, to weigh what that gives up.
// The rows are built directly: a dense matrix of 20,000 elements would take
// 3.2 GB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <tuple>
#include <vector>

#include "base/alloc.h"
#include "cut/cut_scores.h"
#include "cut/refine.h"
#include "cut/sparse_rows.h"
#include "fast/priority_refine.h"

namespace {

// Each element draws perRow / 2 partners; a pair drawn twice adds up its
// weights and is dropped where they cancel.  Allocates the rows (released
// with freeSparseRows).
sparseRows randomRows(int n, int perRow, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::vector<std::tuple<int, int, int64_t>> entries;
  for (int i = 0; i < n; i++)
    for (int d = 0; d < perRow / 2; d++) {
      int j = (int)(gen() % (uint64_t)(n - 1));
      if (j >= i) j++;
      int64_t w = (int64_t)(gen() % 9) - 3;
      if (w == 0) w = 1;
      entries.emplace_back(i, j, w);
      entries.emplace_back(j, i, w);
    }
  std::sort(entries.begin(), entries.end());
  sparseRows rows;
  rows.n = n;
  rows.start = (size_t *)my_malloc((size_t)(n + 1) * sizeof(size_t));
  rows.above = (size_t *)my_malloc((size_t)n * sizeof(size_t));
  rows.col = (int *)my_malloc(entries.size() * sizeof(int));
  rows.weight = (int64_t *)my_malloc(entries.size() * sizeof(int64_t));
  rows.symmetric = true;
  size_t at = 0, e = 0;
  for (int i = 0; i < n; i++) {
    rows.start[i] = at;
    rows.above[i] = at;
    while (e < entries.size() && std::get<0>(entries[e]) == i) {
      int j = std::get<1>(entries[e]);
      int64_t w = 0;
      for (; e < entries.size() && std::get<0>(entries[e]) == i && std::get<1>(entries[e]) == j;
           e++)
        w += std::get<2>(entries[e]);
      if (w == 0) continue;
      if (j < i) rows.above[i] = at + 1;
      rows.col[at] = j;
      rows.weight[at] = w;
      at++;
    }
  }
  rows.start[n] = at;
  return rows;
}

template <void (*refine)(int *, const sparseRows *)>
void refineRandomRows(benchmark::State &state) {
  int n = (int)state.range(0);
  sparseRows rows = randomRows(n, (int)state.range(1), 2026);
  std::mt19937 gen(1);
  std::vector<int> start(n);
  for (int &side : start) side = (int)(gen() % 2);
  std::vector<int> part;
  for (auto _ : state) {
    part = start;
    refine(part.data(), &rows);
    benchmark::DoNotOptimize(part.data());
  }
  state.counters["nonZeros"] = (double)rows.start[n];
  state.counters["score"] = (double)sparseScore(&rows, part.data());
  freeSparseRows(&rows);
}

void byPriority(int *part, const sparseRows *rows) {
  refineCutByPriority(part, rows, refineLimits());
}

void stalled(int *part, const sparseRows *rows) {
  refineLimits limits;
  limits.stallMoves = 1000;
  refineCutByPriority(part, rows, limits);
}

void BM_refineCut(benchmark::State &state) { refineRandomRows<refineCut<int64_t>>(state); }
void BM_refineCutByPriority(benchmark::State &state) { refineRandomRows<byPriority>(state); }
void BM_refineCutByPriorityStall1000(benchmark::State &state) { refineRandomRows<stalled>(state); }

}  // namespace

// The forms alternate size by size, so each ratio is measured side by side.
int main(int argc, char **argv) {
  for (int n : {1000, 5000, 20000})
    for (int perRow : {100, 1000}) {
      benchmark::RegisterBenchmark("BM_refineCut", BM_refineCut)
          ->Args({n, perRow})
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_refineCutByPriority", BM_refineCutByPriority)
          ->Args({n, perRow})
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_refineCutByPriorityStall1000",
                                   BM_refineCutByPriorityStall1000)
          ->Args({n, perRow})
          ->Unit(benchmark::kMillisecond);
    }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

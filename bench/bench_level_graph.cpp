// The sparse quartet graph of one level: building it from 10^7 random
// quartets over 10^5 elements, and its weights at a ratio, on 1 and 8
// threads.  Counters: the graph's entries, the process's resident memory
// before the first build (the quartets) and its peak (run one benchmark per
// process, --benchmark_filter, for a peak of that benchmark alone).
#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "fast/level_graph.h"

namespace {

const int kElements = 100000;
const size_t kQuartets = 10000000;

double residentMegabytes() {
  long pages = 0, resident = 0;
  FILE *statm = fopen("/proc/self/statm", "r");
  if (statm != nullptr) {
    if (fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    fclose(statm);
  }
  return (double)resident * (double)sysconf(_SC_PAGESIZE) / 1e6;
}

double peakMegabytes() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (double)usage.ru_maxrss / 1e3;  // kilobytes
}

// Four different elements each, one token each, drawn once per process.
const std::vector<levelQuartet> &randomQuartets() {
  static std::vector<levelQuartet> quartets = [] {
    std::mt19937_64 rng(1);
    std::vector<levelQuartet> level(kQuartets);
    for (levelQuartet &q : level) {
      for (int k = 0; k < 4; k++) {
        bool again;
        do {
          q.sp[k] = (int)(rng() % kElements);
          again = false;
          for (int m = 0; m < k; m++) again |= q.sp[m] == q.sp[k];
        } while (again);
      }
      q.count = 1;
    }
    return level;
  }();
  return quartets;
}

template <class C>
void BM_buildLevelGraph(benchmark::State &state) {
  const std::vector<levelQuartet> &quartets = randomQuartets();
  double before = residentMegabytes();
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, (size_t)state.range(0));
  levelGraph<C> graph;
  for (auto _ : state) {
    buildLevelGraph(kElements, quartets.data(), quartets.size(), &graph);
    benchmark::DoNotOptimize(graph.col.data());
    benchmark::ClobberMemory();
  }
  state.counters["entries"] = (double)graph.col.size();
  state.counters["rssBeforeMB"] = before;
  state.counters["peakMB"] = peakMegabytes();
  state.counters["graphMB"] = (double)graph.col.size() * (sizeof(int) + 2 * sizeof(C)) / 1e6;
}
BENCHMARK_TEMPLATE(BM_buildLevelGraph, int32_t)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_buildLevelGraph, int64_t)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

template <class C, class W>
void BM_levelWeights(benchmark::State &state) {
  const std::vector<levelQuartet> &quartets = randomQuartets();
  levelGraph<C> graph;
  buildLevelGraph(kElements, quartets.data(), quartets.size(), &graph);
  std::vector<W> weight(graph.col.size());
  std::vector<float> sweep(graph.col.size());
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, (size_t)state.range(0));
  for (auto _ : state) {
    levelWeights(&graph, (W)3, weight.data(), sweep.data());
    benchmark::ClobberMemory();
  }
  state.counters["entries"] = (double)graph.col.size();
}
BENCHMARK_TEMPLATE(BM_levelWeights, int32_t, int64_t)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_levelWeights, int64_t, wideWeight)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

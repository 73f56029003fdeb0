// One cut of a level's quartet graph: the engine's cutGraph against the
// straightforward form it replaces (tests/cut/reference_cut.h), at 100, 200
// and 400 species with 100 quartets per species at ratio 2, where every ratio
// search starts.  Each iteration restarts the random stream at seed 1, so both
// draw the same numbers and do the same work.  BM_cutGraphWide cuts the same matrix held
// as wideWeight, the form of levels whose counts pass the int range.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/random_draws.h"
#include "cut/reference_cut.h"
#include "cut/sphere_cut.h"

namespace {

template <int *(*cut)(int, const int64_t *, int *)>
void cutQuartetGraph(benchmark::State &state) {
  int n = (int)state.range(0);
  int64_t *adjMat = quartetMatrix(n, 100 * n, 2, 2026);
  for (auto _ : state) {
    seedRandom(1);
    int smallerSide = 0;
    int *part = cut(n, adjMat, &smallerSide);
    benchmark::DoNotOptimize(part);
    benchmark::DoNotOptimize(smallerSide);
    free(part);
  }
  free(adjMat);
}

void BM_cutGraph(benchmark::State &state) { cutQuartetGraph<cutGraph>(state); }
void BM_cutGraphWide(benchmark::State &state) {
  int n = (int)state.range(0);
  int64_t *adjMat = quartetMatrix(n, 100 * n, 2, 2026);
  std::vector<wideWeight> wide(adjMat, adjMat + (size_t)n * n);
  free(adjMat);
  for (auto _ : state) {
    seedRandom(1);
    int smallerSide = 0;
    int *part = cutGraph(n, wide.data(), &smallerSide);
    benchmark::DoNotOptimize(part);
    benchmark::DoNotOptimize(smallerSide);
    free(part);
  }
}
void BM_referenceMaxCutHack(benchmark::State &state) {
  cutQuartetGraph<referenceMaxCutHack>(state);
}

BENCHMARK(BM_cutGraph)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cutGraphWide)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_referenceMaxCutHack)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

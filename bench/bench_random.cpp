// One random draw: the process's stream of our own generator, a state of it
// held by the caller, and the C library's rand() it copies; and a seeding.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "base/random_draws.h"

namespace {

void BM_processStream(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(nextRandom());
}
BENCHMARK(BM_processStream);

void BM_heldState(benchmark::State &state) {
  randomState stream;
  seedRandomState(&stream, 1);
  for (auto _ : state) benchmark::DoNotOptimize(nextRandomOf(&stream));
}
BENCHMARK(BM_heldState);

void BM_cLibraryRand(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(rand());
}
BENCHMARK(BM_cLibraryRand);

void BM_seed(benchmark::State &state) {
  randomState stream;
  unsigned seed = 1;
  for (auto _ : state) {
    seedRandomState(&stream, seed++);
    benchmark::DoNotOptimize(stream.word[0]);
  }
}
BENCHMARK(BM_seed);

}  // namespace

BENCHMARK_MAIN();

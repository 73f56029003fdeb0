// One level's counts from gene trees (addGeneLevelCounts): 424 trees of 50 to
// 97 leaves over 103 species, and 1000 trees holding every species over 200
// and over 1000 species.  Each at the top level (every species its own
// element, the most work a level can ask) and at a level-like map (half the
// species, drawn at random so they spread over every tree, in one element and
// the rest singletons), and with every species in one of eight spread
// elements, on 1 and on 4 threads, and the walk form beside them (not at 1000
// species, where it takes minutes).  Then several individuals per species:
// 100 trees over 200 species with 1, 2, 5 or 10 leaves of every species
// spread at random over the tree (no subtree of one species to fold, the
// hardest case), at the top level on one thread, in the fast form, with
// every pair of multi elements by its 2+2 4-sets, and by the walk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "genetrees/gene_counts.h"
#include "random_gene_views.h"

namespace {

// Singletons (level 0), half the species in element 0 and the rest singletons
// (level 1), or every species in one of 8 elements (level 2: every leaf in a
// multi element, the walk's work).
std::vector<int> blockMap(int taxa, int level, int *n) {
  std::vector<int> blockOf((size_t)taxa);
  std::iota(blockOf.begin(), blockOf.end(), 0);
  *n = taxa;
  if (level == 1) {
    std::mt19937 rng(7);
    std::shuffle(blockOf.begin(), blockOf.end(), rng);
    int big = taxa / 2;
    for (int &b : blockOf) b = b < big ? 0 : b - big + 1;
    *n = taxa - big + 1;
  }
  if (level == 2) {
    std::mt19937 rng(8);
    std::shuffle(blockOf.begin(), blockOf.end(), rng);
    for (int &b : blockOf) b %= 8;
    *n = 8;
  }
  return blockOf;
}

// range(1) threads, 0 for the walk form on one thread.
void levelCounts(benchmark::State &state, const randomGeneViews &genes) {
  int n = 0;
  std::vector<int> blockOf = blockMap(genes.taxa, (int)state.range(0), &n);
  int threads = (int)state.range(1);
  std::vector<int64_t> good((size_t)n * n), bad((size_t)n * n);
  int64_t quartets = 0;
  for (auto _ : state) {
    if (threads == 0)
      quartets = addGeneLevelCountsByWalks(genes.views.data(), genes.views.size(), blockOf.data(),
                                           n, good.data(), bad.data());
    else
      quartets = addGeneLevelCounts(genes.views.data(), genes.views.size(), blockOf.data(), n,
                                    good.data(), bad.data(), threads);
    benchmark::DoNotOptimize(good.data());
  }
  state.counters["quartets"] = (double)quartets;
}

void BM_genes424x103(benchmark::State &state) {
  static randomGeneViews genes = randomGenes(424, 103, 50, 97, 1);
  levelCounts(state, genes);
}
void BM_genes1000x200(benchmark::State &state) {
  static randomGeneViews genes = randomGenes(1000, 200, 200, 200, 2);
  levelCounts(state, genes);
}
void BM_genes1000x1000(benchmark::State &state) {
  static randomGeneViews genes = randomGenes(1000, 1000, 1000, 1000, 3);
  levelCounts(state, genes);
}

// 100 trees over 200 species, each holding range(0) leaves of every species
// at random places; range(1): 1 the fast form, 2 the pair terms always, 0 the
// walk.
void BM_individuals200(benchmark::State &state) {
  int each = (int)state.range(0), form = (int)state.range(1);
  static std::vector<randomGeneViews> sets(11);
  randomGeneViews &genes = sets[(size_t)each];
  if (genes.views.empty()) {
    genes = randomGenes(100, 200 * each, 200 * each, 200 * each, 4);
    for (std::vector<int> &species : genes.species)
      for (int &sp : species)
        if (sp >= 0) sp %= 200;
    genes.taxa = 200;
  }
  int n = 200;
  std::vector<int> blockOf((size_t)n);
  std::iota(blockOf.begin(), blockOf.end(), 0);
  std::vector<int64_t> good((size_t)n * n), bad((size_t)n * n);
  int64_t quartets = 0;
  for (auto _ : state) {
    std::fill(good.begin(), good.end(), 0);
    std::fill(bad.begin(), bad.end(), 0);
    const geneTreeView *v = genes.views.data();
    size_t count = genes.views.size();
    if (form == 0)
      quartets = addGeneLevelCountsByWalks(v, count, blockOf.data(), n, good.data(), bad.data());
    else if (form == 2)
      quartets =
          addGeneLevelCountsByPairTerms(v, count, blockOf.data(), n, good.data(), bad.data());
    else
      quartets = addGeneLevelCounts(v, count, blockOf.data(), n, good.data(), bad.data(), 1);
    benchmark::DoNotOptimize(good.data());
  }
  state.counters["quartets"] = (double)quartets;
}

// Args: level (0 singletons, 1 one big block, 2 eight spread blocks), threads
// (0: the walk form, beside the fast one on 1 thread).
BENCHMARK(BM_genes424x103)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_genes1000x200)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_genes1000x1000)
    ->ArgsProduct({{0, 1, 2}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// Args: leaves of each species, form (1 fast, 2 pair terms, 0 walk).
BENCHMARK(BM_individuals200)
    ->ArgsProduct({{1, 2, 5, 10}, {1, 2}})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({5, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

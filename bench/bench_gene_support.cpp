// Every branch's counts from gene trees: the pooled counts (geneBranchCounts)
// and the per-gene shares the tools report (geneBranchShares), side by side:
// 1000 gene trees holding every species over 200 (197 branches of a binary
// species tree), and 424 trees of 50 to 97 leaves over 103 species (100
// branches).  Gene trees are random with nodes of two or three sons; the
// species tree is binary, or has nodes of up to five sons (fewer branches,
// more quadrants at each), on 1 and on 4 threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "genetrees/gene_support.h"
#include "random_gene_views.h"

namespace {

// range(0): the species tree's widest node (2 binary, 5 polytomies);
// range(1): threads; range(2): 0 for the pooled counts, 1 for the shares.
void branchCountsOf(benchmark::State &state, const randomGeneViews &genes) {
  std::mt19937 rng(11);
  int widest = (int)state.range(0);
  const treeKind kind = {"species", widest, false, widest == 2};
  std::vector<int> father = randomTree(&rng, genes.taxa, kind);
  treeBranches tree;
  findTreeBranches(father.data(), (int)father.size(), &tree);
  std::vector<int> rankOfSpecies((size_t)genes.taxa);
  std::iota(rankOfSpecies.begin(), rankOfSpecies.end(), 0);
  std::shuffle(rankOfSpecies.begin(), rankOfSpecies.end(), rng);
  std::vector<branchCounts> counts;
  std::vector<branchShares> shares;
  bool perGene = state.range(2) == 1;
  for (auto _ : state) {
    if (perGene) {
      geneBranchShares(tree, rankOfSpecies.data(), genes.taxa - 1, genes.views.data(),
                       genes.views.size(), (int)state.range(1), &shares);
      benchmark::DoNotOptimize(shares.data());
    } else {
      geneBranchCounts(tree, rankOfSpecies.data(), genes.taxa - 1, genes.views.data(),
                       genes.views.size(), (int)state.range(1), &counts);
      benchmark::DoNotOptimize(counts.data());
    }
  }
  double resolved = 0;
  for (const branchCounts &c : counts) resolved += (double)(c.x[0] + c.x[1] + c.x[2]);
  for (const branchShares &c : shares) resolved += (double)(c.x[0] + c.x[1] + c.x[2]);
  state.counters["branches"] = (double)tree.branches.size();
  state.counters["x"] = resolved;
}

void BM_support424x103(benchmark::State &state) {
  static randomGeneViews genes = randomGenes(424, 103, 50, 97, 1);
  branchCountsOf(state, genes);
}
void BM_support1000x200(benchmark::State &state) {
  static randomGeneViews genes = randomGenes(1000, 200, 200, 200, 2);
  branchCountsOf(state, genes);
}

BENCHMARK(BM_support424x103)
    ->ArgsProduct({{2, 5}, {1, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_support1000x200)
    ->ArgsProduct({{2, 5}, {1, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

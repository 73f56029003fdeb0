// Every branch's counts from gene trees (geneBranchCounts): 1000 gene trees
// holding every species over 200 (197 branches of a binary species tree), and
// 424 trees of 50 to 97 leaves over 103 species (100 branches).  Gene trees
// are random with nodes of two or three sons; the species tree is binary, or
// has nodes of up to five sons (fewer branches, more quadrants at each), on 1
// and on 4 threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "companions/random_trees.h"
#include "general/gene_support.h"

namespace {

struct supportInput {
  int taxa;
  std::vector<std::vector<int>> father, species;
  std::vector<geneTreeView> views;
};

supportInput randomGenes(int treeCount, int taxa, int fewest, int most, unsigned seed) {
  std::mt19937 rng(seed);
  const treeKind kind = {"bench", 3, false, false};
  supportInput g;
  g.taxa = taxa;
  for (int i = 0; i < treeCount; i++) {
    int leaves = fewest + (int)(rng() % (unsigned)(most - fewest + 1));
    std::vector<int> father = randomTree(&rng, leaves, kind);
    std::vector<int> ids((size_t)taxa);
    std::iota(ids.begin(), ids.end(), 0);
    std::shuffle(ids.begin(), ids.end(), rng);
    chainTree c = chainsOf(father);
    std::vector<int> species(father.size(), -1);
    for (size_t r = 0; r < c.leafNode.size(); r++) species[(size_t)c.leafNode[r]] = ids[r];
    g.father.push_back(father);
    g.species.push_back(species);
  }
  for (size_t i = 0; i < g.father.size(); i++)
    g.views.push_back({g.father[i].data(), g.species[i].data(), (int)g.father[i].size()});
  return g;
}

// range(0): the species tree's widest node (2 binary, 5 polytomies);
// range(1): threads.
void branchCountsOf(benchmark::State &state, const supportInput &genes) {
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
  for (auto _ : state) {
    geneBranchCounts(tree, rankOfSpecies.data(), genes.taxa - 1, genes.views.data(),
                     genes.views.size(), (int)state.range(1), &counts);
    benchmark::DoNotOptimize(counts.data());
  }
  double resolved = 0;
  for (const branchCounts &c : counts) resolved += (double)(c.x[0] + c.x[1] + c.x[2]);
  state.counters["branches"] = (double)tree.branches.size();
  state.counters["x"] = resolved;
}

void BM_support424x103(benchmark::State &state) {
  static supportInput genes = randomGenes(424, 103, 50, 97, 1);
  branchCountsOf(state, genes);
}
void BM_support1000x200(benchmark::State &state) {
  static supportInput genes = randomGenes(1000, 200, 200, 200, 2);
  branchCountsOf(state, genes);
}

BENCHMARK(BM_support424x103)
    ->ArgsProduct({{2, 5}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_support1000x200)
    ->ArgsProduct({{2, 5}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

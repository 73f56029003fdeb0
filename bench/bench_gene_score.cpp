// The score of one tree against gene trees (scoreGeneTrees): 424 gene trees
// of 50 to 97 leaves over 103 species, 1000 gene trees holding every one of
// 200 species at one, two and five leaves each, and 1000 holding every one of
// 1000 species, against a random binary tree and against a tree
// with polytomies of up to six sons, over every species or lacking a tenth of
// them, on 1 and on 4 threads.  Also the count of the 4-sets of four
// different species those gene trees resolve (countDistinctSpeciesQuartets).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "companions/random_trees.h"
#include "genetrees/gene_score.h"
#include "genetrees/repeat_patterns.h"

namespace {

struct labelledTree {
  std::vector<int> father, species;
};

// A random tree of the kind whose leaves carry `ids` in pre-order.
labelledTree labelled(std::mt19937 *rng, const std::vector<int> &ids, const treeKind &kind) {
  labelledTree t;
  t.father = randomTree(rng, (int)ids.size(), kind);
  t.species.assign(t.father.size(), -1);
  chainTree c = chainsOf(t.father);
  for (size_t r = 0; r < c.leafNode.size(); r++) t.species[(size_t)c.leafNode[r]] = ids[r];
  return t;
}

struct scoreInput {
  std::vector<labelledTree> genes;
  std::vector<geneTreeView> views;
  labelledTree binary, polytomies, binaryLacking;
};

// Gene trees of `fewest` to `most` species, each at `individuals` leaves.
scoreInput randomInput(int treeCount, int taxa, int fewest, int most, unsigned seed,
                       int individuals = 1) {
  std::mt19937 rng(seed);
  const treeKind geneKind = {"gene trees", 3, false, false};
  scoreInput in;
  std::vector<int> ids((size_t)taxa);
  std::iota(ids.begin(), ids.end(), 0);
  for (int i = 0; i < treeCount; i++) {
    int leaves = fewest + (int)(rng() % (unsigned)(most - fewest + 1));
    std::shuffle(ids.begin(), ids.end(), rng);
    std::vector<int> leafIds;
    for (int k = 0; k < individuals; k++)
      leafIds.insert(leafIds.end(), ids.begin(), ids.begin() + leaves);
    if (individuals > 1) std::shuffle(leafIds.begin(), leafIds.end(), rng);
    in.genes.push_back(labelled(&rng, leafIds, geneKind));
  }
  for (const labelledTree &g : in.genes)
    in.views.push_back({g.father.data(), g.species.data(), (int)g.father.size()});
  std::shuffle(ids.begin(), ids.end(), rng);
  in.binary = labelled(&rng, ids, {"binary", 2, false, true});
  in.polytomies = labelled(&rng, ids, {"polytomies", 6, false, false});
  in.binaryLacking = labelled(&rng, std::vector<int>(ids.begin(), ids.begin() + taxa - taxa / 10),
                              {"binary", 2, false, true});
  return in;
}

// range(0): the tree (0 binary, 1 polytomies, 2 binary lacking a tenth of the
// species); range(1): threads.
void score(benchmark::State &state, const scoreInput &in) {
  const labelledTree &tree = state.range(0) == 0   ? in.binary
                             : state.range(0) == 1 ? in.polytomies
                                                   : in.binaryLacking;
  geneScore s;
  for (auto _ : state) {
    scoreGeneTrees(tree.father.data(), tree.species.data(), (int)tree.father.size(),
                   in.views.data(), in.views.size(), (int)state.range(1), &s);
    benchmark::DoNotOptimize(&s);
  }
  state.counters["quartets"] = (double)s.quartets;
  state.counters["satisfied"] = (double)s.satisfied / (double)s.quartets;
}

void BM_score424x103(benchmark::State &state) {
  static scoreInput in = randomInput(424, 103, 50, 97, 1);
  score(state, in);
}
void BM_score1000x200(benchmark::State &state) {
  static scoreInput in = randomInput(1000, 200, 200, 200, 2);
  score(state, in);
}

// Every species at 2 and at 5 leaves of each gene tree.
void BM_score1000x200x2(benchmark::State &state) {
  static scoreInput in = randomInput(1000, 200, 200, 200, 2, 2);
  score(state, in);
}
void BM_score1000x200x5(benchmark::State &state) {
  static scoreInput in = randomInput(1000, 200, 200, 200, 2, 5);
  score(state, in);
}

void BM_score1000x1000(benchmark::State &state) {
  static scoreInput in = randomInput(1000, 1000, 1000, 1000, 3);
  score(state, in);
}

// The resolved 4-sets of four different species of the 1000 gene trees of
// 200 species at range(0) leaves each (1, 2 or 5), and beside them
// countTreeQuartets, which counts every resolved 4-set.
const scoreInput &individualsInput(int individuals) {
  static scoreInput one = randomInput(1000, 200, 200, 200, 2, 1);
  static scoreInput two = randomInput(1000, 200, 200, 200, 2, 2);
  static scoreInput five = randomInput(1000, 200, 200, 200, 2, 5);
  return individuals == 1 ? one : individuals == 2 ? two : five;
}
void BM_distinctQuartets(benchmark::State &state) {
  const scoreInput &in = individualsInput((int)state.range(0));
  wideCount sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (const geneTreeView &g : in.views) sum += countDistinctSpeciesQuartets(g, nullptr);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["quartets"] = (double)sum;
}
void BM_allQuartets(benchmark::State &state) {
  const scoreInput &in = individualsInput((int)state.range(0));
  wideCount sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (const geneTreeView &g : in.views) {
      wideCount resolved, unresolved;
      countTreeQuartets(g.father, g.count, &resolved, &unresolved);
      sum += resolved;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["quartets"] = (double)sum;
}
BENCHMARK(BM_distinctQuartets)->Arg(1)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_allQuartets)->Arg(1)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_score424x103)
    ->ArgsProduct({{0, 1, 2}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_score1000x200)
    ->ArgsProduct({{0, 1, 2}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_score1000x200x2)
    ->ArgsProduct({{0, 1, 2}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_score1000x200x5)
    ->ArgsProduct({{0, 1, 2}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_score1000x1000)
    ->ArgsProduct({{0, 1}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

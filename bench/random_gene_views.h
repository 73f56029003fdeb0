// Random gene trees for the benchmarks, as the counting routines read them:
// `treeCount` trees of `fewest` to `most` leaves (nodes of two or three sons),
// each over a random part of the species 0..taxa-1.
#ifndef TAVRIN_BENCH_RANDOM_GENE_VIEWS_H
#define TAVRIN_BENCH_RANDOM_GENE_VIEWS_H

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "companions/random_trees.h"
#include "genetrees/gene_set.h"

struct randomGeneViews {
  int taxa;
  std::vector<std::vector<int>> father, species;
  std::vector<geneTreeView> views;
};

inline randomGeneViews randomGenes(int treeCount, int taxa, int fewest, int most, unsigned seed) {
  std::mt19937 rng(seed);
  const treeKind kind = {"bench", 3, false, false};
  randomGeneViews g;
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

#endif

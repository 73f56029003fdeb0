// The quadrant counts and node weights against every 4-set of leaves of every
// gene tree, judged by father chains, on random gene trees with polytomies,
// one-son nodes, missing taxa, leaves of species outside the taxa and
// several leaves of one species.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "companions/random_trees.h"
#include "genetrees/quadrant_counts.h"

namespace {

struct randomGenes {
  std::vector<std::vector<int>> father, species;
  std::vector<geneTreeView> views;
};

// `count` gene trees over species 0..species-1 (species >= taxa are outside
// the taxa), each holding a random subset, some with repeated species.
randomGenes makeGenes(std::mt19937 *rng, int count, int species, bool repeats) {
  static const treeKind kinds[] = {
      {"binary", 2, false, true}, {"wide", 4, true, false}, {"stars", 0, false, false}};
  randomGenes g;
  for (int i = 0; i < count; i++) {
    int leaves = 4 + (int)((*rng)() % (unsigned)(species + 2));
    const treeKind &kind = kinds[(*rng)() % 3];
    g.father.push_back(randomTree(rng, leaves, kind));
    std::vector<int> ids;
    for (int s = 0; s < species; s++) ids.push_back(s);
    std::shuffle(ids.begin(), ids.end(), *rng);
    std::vector<int> &sp = g.species.emplace_back(g.father.back().size(), -1);
    std::vector<int> sons(sp.size(), 0);
    for (size_t v = 1; v < sp.size(); v++) sons[(size_t)g.father.back()[v]]++;
    size_t k = 0;
    for (size_t v = 0; v < sp.size(); v++)
      if (sons[v] == 0) {
        bool again = repeats && k > 0 && (*rng)() % 4 == 0;
        sp[v] = again ? ids[(*rng)() % std::min(k, (size_t)species)] : ids[k % (size_t)species];
        if (!again) k++;
      }
  }
  for (size_t i = 0; i < g.father.size(); i++)
    g.views.push_back({g.father[i].data(), g.species[i].data(), (int)g.father[i].size()});
  return g;
}

// Colour of each taxon: a part 0..3, or -1 for none.
void enumerate(const randomGenes &g, const std::vector<int> &colourOfSpecies, bool weight,
               quartetTally out[3]) {
  out[0] = out[1] = out[2] = 0;
  for (size_t i = 0; i < g.father.size(); i++) {
    chainTree t = chainsOf(g.father[i]);
    std::vector<int> leaves = t.leafNode;
    int n = (int)leaves.size();
    for (int a = 0; a < n; a++)
      for (int b = a + 1; b < n; b++)
        for (int c = b + 1; c < n; c++)
          for (int d = c + 1; d < n; d++) {
            int node[4] = {leaves[(size_t)a], leaves[(size_t)b], leaves[(size_t)c],
                           leaves[(size_t)d]};
            int col[4], sp[4];
            bool skip = false;
            for (int k = 0; k < 4; k++) {
              sp[k] = g.species[i][(size_t)node[k]];
              col[k] = colourOfSpecies[(size_t)sp[k]];
              skip = skip || col[k] < 0;
            }
            if (skip) continue;
            int pairing = pairingByPaths(t, node);
            if (pairing < 0) continue;
            static const int kPairs[3][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2}};
            const int *q = kPairs[pairing];
            if (!weight) {
              // Four parts, each once: by which part pairs with part 0.
              int seen = 0;
              for (int k = 0; k < 4; k++) seen |= 1 << col[k];
              if (seen != 15) continue;
              int partnerOf0 = -1;
              for (int k = 0; k < 4; k++)
                if (col[q[k]] == 0) partnerOf0 = col[q[k ^ 1]];
              out[partnerOf0 - 1]++;
            } else {
              // One pair split across two directions, the other together in the third.
              for (int side = 0; side < 2; side++) {
                int s1 = col[q[2 * side]], s2 = col[q[2 * side + 1]];
                int t1 = col[q[2 - 2 * side]], t2 = col[q[3 - 2 * side]];
                if (s1 != s2 && t1 == t2 && t1 != s1 && t1 != s2) out[0]++;
              }
            }
          }
  }
}

TEST(countQuadrants, MatchesEveryFourSet) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 300; trial++) {
    int taxa = 4 + (int)(rng() % 7), species = taxa + (int)(rng() % 3);
    randomGenes g = makeGenes(&rng, 1 + (int)(rng() % 5), species, trial % 2 == 1);
    std::vector<int> taxonOf((size_t)species, -1), shuffled((size_t)taxa);
    for (int t = 0; t < taxa; t++) shuffled[(size_t)t] = t;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    for (int s = 0; s < taxa; s++) taxonOf[(size_t)s] = shuffled[(size_t)s];
    geneQuadrantIndex index;
    makeGeneQuadrantIndex(g.views.data(), g.views.size(), taxonOf.data(), species - 1, taxa,
                          &index);
    // Three random non-empty parts; the rest of the taxa is the fourth.
    std::vector<int> colour((size_t)taxa);
    for (int t = 0; t < taxa; t++) colour[(size_t)t] = t < 3 ? t : (int)(rng() % 4);
    std::shuffle(colour.begin(), colour.end(), rng);
    std::vector<int> parts[3];
    for (int t = 0; t < taxa; t++)
      if (colour[(size_t)t] < 3) parts[colour[(size_t)t]].push_back(t);
    const int *lists[3] = {parts[0].data(), parts[1].data(), parts[2].data()};
    int sizes[3] = {(int)parts[0].size(), (int)parts[1].size(), (int)parts[2].size()};
    quartetTally x[3], wide[3];
    countQuadrants(index, lists, sizes, x);
    index.narrowBelow = 0;
    countQuadrants(index, lists, sizes, wide);
    for (int k = 0; k < 3; k++) EXPECT_EQ((long long)x[k], (long long)wide[k]) << trial;
    std::vector<int> colourOfSpecies((size_t)species, -1);
    for (int s = 0; s < species; s++)
      if (taxonOf[(size_t)s] >= 0) colourOfSpecies[(size_t)s] = colour[(size_t)taxonOf[(size_t)s]];
    quartetTally want[3];
    enumerate(g, colourOfSpecies, false, want);
    for (int k = 0; k < 3; k++) EXPECT_EQ((long long)x[k], (long long)want[k]) << trial << " " << k;

    // The weight of the node whose directions are the first two parts and all else,
    // counted without repeated species (with them, pairs of one species'
    // leaves count as a together-pair, which the enumeration below does too).
    for (int t = 0; t < taxa; t++)
      if (colour[(size_t)t] > 1) colour[(size_t)t] = 2;
    for (int s = 0; s < species; s++)
      if (taxonOf[(size_t)s] >= 0) colourOfSpecies[(size_t)s] = colour[(size_t)taxonOf[(size_t)s]];
    quartetTally w =
        tripartitionWeight(index, parts[0].data(), sizes[0], parts[1].data(), sizes[1]);
    enumerate(g, colourOfSpecies, true, want);
    EXPECT_EQ((long long)w, (long long)want[0]) << trial;

    // The same split among others of its cluster, all weighed at once.
    std::vector<int> cluster = parts[0];
    cluster.insert(cluster.end(), parts[1].begin(), parts[1].end());
    std::shuffle(cluster.begin(), cluster.end(), rng);
    std::vector<unsigned char> first;
    std::vector<quartetTally> one;
    for (int k = 0; k < 3; k++) {
      std::vector<int> a, b;
      for (int t : cluster) {
        bool inFirst =
            k == 1 ? colour[(size_t)t] == 0 : (k == 0 ? t == cluster[0] : t != cluster[0]);
        first.push_back(inFirst);
        (inFirst ? a : b).push_back(t);
      }
      one.push_back(a.empty() || b.empty() ? 0
                                           : tripartitionWeight(index, a.data(), (int)a.size(),
                                                                b.data(), (int)b.size()));
    }
    if (cluster.size() >= 2) {
      // In 64-bit sums, and in 128-bit ones.
      for (long long narrowBelow : {1LL << 15, 0LL}) {
        index.narrowBelow = narrowBelow;
        std::vector<quartetTally> all(3);
        splitWeights(index, cluster.data(), (int)cluster.size(), first.data(), 3, all.data());
        for (int k = 0; k < 3; k++)
          EXPECT_EQ((long long)all[(size_t)k], (long long)one[(size_t)k]) << trial << " " << k;
      }
    }
  }
}

}  // namespace

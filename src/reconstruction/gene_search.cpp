/*
 * Looks for a tree that agrees with more gene-tree quartets than a given start tree, in stages
 * that each record a tree and its gain over that start. One index of the gene trees is built
 * first, and the climbs and the cluster program count through it by way of the callbacks defined
 * at the top. The local stage climbs from the start tree. The deep stage pools clusters from the
 * start tree, the local tree, the replicates, climbs from random trees and the gene trees, lets
 * the program build a tree from them, and climbs from that. The stage with the largest gain is the
 * one kept.
 */
#include "reconstruction/gene_search.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <unordered_map>

#include "base/cores.h"
#include "genetrees/gene_score.h"

namespace {

// An adapter, like the next two functions: the search code knows its data only as a void pointer,
// so what is passed here must be the geneQuadrantIndex that geneQuartetSource stored.
void geneQuadrants(const void *data, const int *const parts[3], const int sizes[3],
                   quartetTally x[3]) {
  countQuadrants(*(const geneQuadrantIndex *)data, parts, sizes, x);
}

quartetTally geneTripartition(const void *data, const int *first, int firstSize, const int *second,
                              int secondSize) {
  return tripartitionWeight(*(const geneQuadrantIndex *)data, first, firstSize, second, secondSize);
}

}  // namespace

void geneSplitWeights(const void *data, const int *cluster, int clusterSize,
                      const unsigned char *firstPart, int splits, quartetTally *weights) {
  splitWeights(*(const geneQuadrantIndex *)data, cluster, clusterSize, firstPart, splits, weights);
}

// The source holds the pointer and no copy, so the index must outlive every climb and program run
// that uses the source.
quartetSource geneQuartetSource(const geneQuadrantIndex *index) {
  return {index, geneQuadrants, geneTripartition, geneSplitWeights};
}

namespace {

// The key depends on the taxon alone, so a cluster gets the same xor in every tree. The added
// constant matters for taxon 0: without it the mixing steps would turn 0 into 0, and that taxon
// would leave no trace in a xor.
uint64_t taxonHash(int t) {
  uint64_t z = (uint64_t)t * 0x9e3779b97f4a7c15ULL + 0x2545f4914f6cdd1dULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// A cluster seen in the gene trees: how often, and where first, to be spelled
// out at the end.
struct clusterSeen {
  long long count;
  size_t first;              // order of first sight
  std::vector<int> members;  // filled when first seen
};

}  // namespace

// Appends to *clusters without clearing it, at most maxClusters of them, the most frequent first.
// Every edge of a gene tree splits the taxa in two, and the split is stored once, as the sorted
// side that lacks taxon 0.
void geneTreeClusters(const geneTreeView *genes, size_t geneCount, const int *taxonOfSpecies,
                      int largestId, int taxa, size_t maxClusters,
                      std::vector<std::vector<int>> *clusters) {
  // Clusters are told apart by the xor of their taxa's 64-bit keys (the side
  // without taxon 0); two distinct clusters sharing one would merge their
  // counts, which changes only which clusters the program may use.
  uint64_t all = 0;
  // Xoring a side's key with this gives the key of the other side, so a side can be flipped
  // without listing its taxa.
  for (int t = 0; t < taxa; t++) all ^= taxonHash(t);
  std::unordered_map<uint64_t, clusterSeen> seen;
  std::vector<uint64_t> order;
  std::vector<int> taxonOfNode, leaves, taxaIn;
  std::vector<uint64_t> hash;
  std::vector<char> hasZero, inGene((size_t)taxa);
  std::vector<int> tot((size_t)taxa, 0);
  // Counts one side of a split. With 6 taxa, the side {0,1} is flipped to the key of {2,3,4,5} and
  // size 4, so it meets the same split reported from its other end.
  auto note = [&](uint64_t h, int size, bool zero,
                  const std::function<void(std::vector<int> *)> &spell) {
    if (zero) {
      h ^= all;
      size = taxa - size;
    }
    // A side of fewer than two taxa, or one that leaves fewer than two outside, splits nothing
    // that a quartet could tell apart.
    if (size < 2 || size > taxa - 2) return;
    auto at = seen.find(h);
    if (at != seen.end()) {
      at->second.count++;
      return;
    }
    // Spelling a cluster walks a subtree and all taxa, so it is done at first sight only; later
    // sights cost one lookup.
    clusterSeen c{1, order.size(), {}};
    spell(&c.members);
    if (zero) {
      std::vector<char> in((size_t)taxa, 0);
      for (int t : c.members) in[(size_t)t] = 1;
      c.members.clear();
      for (int t = 0; t < taxa; t++)
        if (!in[(size_t)t]) c.members.push_back(t);
    }
    std::sort(c.members.begin(), c.members.end());
    seen.emplace(h, std::move(c));
    order.push_back(h);
  };
  for (size_t g = 0; g < geneCount; g++) {
    const geneTreeView &gene = genes[g];
    int n = gene.count;
    taxonOfNode.assign((size_t)n, -1);
    leaves.assign((size_t)n, 0);  // leaves of the taxa below
    taxaIn.assign((size_t)n, 0);  // distinct taxa below, when the tree repeats none
    hash.assign((size_t)n, 0);
    hasZero.assign((size_t)n, 0);
    std::fill(inGene.begin(), inGene.end(), 0);
    int distinct = 0, total = 0;
    for (int v = 0; v < n; v++) {
      int s = gene.species[v];
      int t = s >= 0 && s <= largestId ? taxonOfSpecies[s] : -1;
      taxonOfNode[(size_t)v] = t;
      if (t < 0) continue;
      total++;
      // tot holds the gene's leaves per taxon and must be all zero when a gene begins; the loop at
      // the end of the gene restores that.
      if (tot[(size_t)t]++ == 0) distinct++;
      inGene[(size_t)t] = 1;
    }
    bool repeats = distinct < total;
    // Starts from all taxa and xors out those present, which leaves the key of the taxa this gene
    // lacks.
    uint64_t missingHash = all;
    bool missingZero = !inGene[0];
    for (int t = 0; t < taxa; t++)
      if (inGene[(size_t)t]) missingHash ^= taxonHash(t);
    int missing = taxa - distinct;
    // Per node: its taxa's keys xored, whether taxon 0 is below, its leaves;
    // with repeated species, a node is a side only when every leaf of each of
    // its species is below it, which the per-species counts below tell.
    std::vector<std::vector<int>> perNode;
    if (repeats) perNode.assign((size_t)n, {});
    // Fathers come before their sons in the array, so going backwards finishes each node before it
    // is added to its father.
    for (int v = n - 1; v >= 0; v--) {
      int t = taxonOfNode[(size_t)v];
      if (t >= 0) {
        leaves[(size_t)v]++;
        hash[(size_t)v] ^= taxonHash(t);
        if (t == 0) hasZero[(size_t)v] = 1;
        if (repeats) perNode[(size_t)v].push_back(t);
      }
      if (v == 0) continue;
      int f = gene.father[v];
      leaves[(size_t)f] += leaves[(size_t)v];
      hash[(size_t)f] ^= hash[(size_t)v];
      hasZero[(size_t)f] |= hasZero[(size_t)v];
      if (repeats)
        perNode[(size_t)f].insert(perNode[(size_t)f].end(), perNode[(size_t)v].begin(),
                                  perNode[(size_t)v].end());
    }
    for (int v = 1; v < n; v++) {
      // With no mapped leaf below, or every one of them, the edge above v has an empty side and is
      // no split.
      if (leaves[(size_t)v] == 0 || leaves[(size_t)v] == total) continue;
      uint64_t h = hash[(size_t)v];
      int size = leaves[(size_t)v];
      if (repeats) {
        // Whole species only; the side's taxa, each once.
        std::vector<int> below = perNode[(size_t)v];
        std::sort(below.begin(), below.end());
        bool whole = true;
        for (size_t i = 0; i < below.size() && whole;) {
          size_t j = i;
          while (j < below.size() && below[j] == below[i]) j++;
          // A run of equal taxa must be as long as the taxon's leaf count in the gene. If a taxon
          // has 3 leaves and 2 lie below v, it sits on both sides and the node is dropped.
          whole = (int)(j - i) == tot[(size_t)below[i]];
          i = j;
        }
        if (!whole) continue;
        below.erase(std::unique(below.begin(), below.end()), below.end());
        // Two leaves of one taxon cancel in the xor gathered on the way up, so the key is rebuilt
        // from the distinct taxa.
        h = 0;
        for (int t : below) h ^= taxonHash(t);
        size = (int)below.size();
      }
      auto spellBelow = [&](std::vector<int> *out) {
        // The subtree of v is the nodes from v up to the first whose father
        // lies before v.
        std::vector<char> in((size_t)taxa, 0);
        for (int u = v; u < n && (u == v || gene.father[u] >= v); u++)
          if (taxonOfNode[(size_t)u] >= 0) in[(size_t)taxonOfNode[(size_t)u]] = 1;
        for (int t = 0; t < taxa; t++)
          if (in[(size_t)t]) out->push_back(t);
      };
      // The missing taxa with the lower side, then with the upper side.
      note(h ^ missingHash, size + missing, hasZero[(size_t)v] || missingZero,
           [&](std::vector<int> *out) {
             spellBelow(out);
             for (int t = 0; t < taxa; t++)
               if (!inGene[(size_t)t]) out->push_back(t);
           });
      // With 8 taxa and a gene lacking 6 and 7, the side {1,2} is noted as {1,2,6,7} above and as
      // {1,2} here. When nothing is missing both calls would name the same split and count it
      // twice.
      if (missing > 0) note(h, size, hasZero[(size_t)v], spellBelow);
    }
    for (int v = 0; v < n; v++)
      if (taxonOfNode[(size_t)v] >= 0) tot[(size_t)taxonOfNode[(size_t)v]] = 0;
  }
  // Ranks positions in order of first sight rather than walking the hash map, and the stable sort
  // keeps that order among equal counts, so the result does not depend on the map's layout.
  std::vector<size_t> rank(order.size());
  for (size_t i = 0; i < rank.size(); i++) rank[i] = i;
  std::stable_sort(rank.begin(), rank.end(),
                   [&](size_t a, size_t b) { return seen[order[a]].count > seen[order[b]].count; });
  for (size_t i = 0; i < rank.size() && i < maxClusters; i++)
    clusters->push_back(std::move(seen[order[rank[i]]].members));
}

namespace {

// Counts a whole tree against the gene trees from scratch. The search needs this where a
// difference of tree weights is not used, which is when a gene repeats a taxon.
void scoreSearchTree(const geneSearchInput &input, const searchTree &tree, wideCount *satisfied,
                     wideCount *quartets) {
  std::vector<int> father, taxon;
  searchTreeFathers(tree, &father, &taxon);
  // Taxa back to species ids for the scorer.
  std::vector<int> speciesOfTaxon((size_t)input.taxa, -1);
  for (int id = 0; id <= input.largestId; id++)
    if (input.taxonOfSpecies[id] >= 0) speciesOfTaxon[(size_t)input.taxonOfSpecies[id]] = id;
  for (int &t : taxon)
    if (t >= 0) t = speciesOfTaxon[(size_t)t];
  geneScore score;
  scoreGeneTrees(father.data(), taxon.data(), (int)father.size(), input.views, input.viewCount,
                 input.threads, &score);
  *satisfied = score.satisfied;
  *quartets = score.quartets;
}

}  // namespace

// Sets how hard to search from the total of gene-tree leaves. 10000 leaves give radii 4 and 6, 16
// random starts and 100 replicates; 200000 leaves give radius 1 for both, no random starts, 5
// replicates and the small split allowance.
searchEffort effortFor(long long leaves, int taxa) {
  searchEffort effort;
  effort.localRadius = leaves <= 20000 ? 4 : leaves <= 50000 ? 3 : 1;
  effort.deepRadius = leaves <= 20000 ? 6 : effort.localRadius;
  effort.starts = leaves <= 20000 ? 16 : 0;
  long long replicates = 1000000 / (leaves > 0 ? leaves : 1);
  effort.replicates = (int)std::min(300LL, std::max(4LL, replicates));
  effort.splitTaxa = leaves <= 50000 ? 1000.0 : 12.0;
  (void)taxa;
  return effort;
}

namespace {

uint64_t splitmix(uint64_t *state) {
  uint64_t z = (*state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// A random binary tree on the taxa: random pairs of subtrees joined until
// one is left, from a generator seeded by seed and `start`.
void randomTree(int taxa, uint64_t seed, int start, searchTree *tree) {
  // The start's number goes into the state, so start k yields the same tree for a given seed
  // whichever thread builds it.
  uint64_t state = seed * 0x2545f4914f6cdd1dULL + (uint64_t)start * 0x9e3779b97f4a7c15ULL + 1;
  std::vector<std::vector<int>> sons;  // nodes taxa.. as pairs of the nodes they join
  std::vector<int> pool;
  for (int t = 0; t < taxa; t++) pool.push_back(t);
  while (pool.size() > 1) {
    size_t a = (size_t)(splitmix(&state) % pool.size());
    int x = pool[a];
    // x leaves the pool before the second draw, so a subtree is never joined with itself.
    pool[a] = pool.back();
    pool.pop_back();
    size_t b = (size_t)(splitmix(&state) % pool.size());
    int y = pool[b];
    sons.push_back({x, y});
    // The joined node takes y's place, so each round shrinks the pool by one. With 4 taxa the
    // joins become nodes 4, 5 and 6, and 6 is the root.
    pool[b] = taxa + (int)sons.size() - 1;
  }
  // Pre-order father array from the last join down.
  std::vector<int> father, taxon;
  std::vector<std::pair<int, int>> stack = {{pool[0], -1}};
  while (!stack.empty()) {
    auto [v, up] = stack.back();
    stack.pop_back();
    int at = (int)father.size();
    father.push_back(up);
    taxon.push_back(v < taxa ? v : -1);
    if (v >= taxa) {
      // The second son is pushed first so that the first is popped next and its whole subtree is
      // written before the second, which keeps the array in pre-order.
      stack.push_back({sons[(size_t)(v - taxa)][1], at});
      stack.push_back({sons[(size_t)(v - taxa)][0], at});
    }
  }
  makeSearchTree(father.data(), taxon.data(), (int)father.size(), taxa, tree);
}

}  // namespace

// Levels build on each other through the >= tests below. Stage 0 is the start tree with gain 0,
// and every later gain is measured against it, so gains can be compared directly.
void searchGeneTrees(const geneSearchInput &input, searchStage level,
                     std::vector<geneSearchStage> *stages, size_t *kept) {
  stages->clear();
  geneQuadrantIndex index;
  makeGeneQuadrantIndex(input.views, input.viewCount, input.taxonOfSpecies, input.largestId,
                        input.taxa, &index);
  quartetSource source = geneQuartetSource(&index);
  long long leaves = 0;
  bool repeats = false;
  {
    // Remembers the last gene in which each taxon was seen. Meeting the same gene again means a
    // repeat, and nothing has to be cleared between genes.
    std::vector<size_t> lastGene((size_t)input.taxa, SIZE_MAX);
    for (size_t g = 0; g < input.viewCount; g++) {
      leaves += index.geneLeaves[g];
      for (size_t j = index.firstNode[g]; j < index.firstNode[g + 1]; j++) {
        int t = index.taxonAtNode[j];
        if (t < 0) continue;
        repeats = repeats || lastGene[(size_t)t] == g;
        lastGene[(size_t)t] = g;
      }
    }
  }
  searchEffort effort = effortFor(leaves, input.taxa);
  // The progress line: redrawn in place at most four times a second.
  auto started = std::chrono::steady_clock::now();
  // Being below zero, it lets the first call through the quarter-second test even without force.
  double lastShown = -1;
  bool showing = false;
  auto show = [&](const char *stage, const climbResult *climb, bool force) {
    if (!input.progress) return;
    double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!force && now - lastShown < 0.25) return;
    lastShown = now;
    showing = true;
    if (climb != nullptr)
      fprintf(stderr, "\rtavrin genes=: search %s: round %lld, %lld moves, %.0f s   ", stage,
              climb->rounds, climb->moves, now);
    else
      fprintf(stderr, "\rtavrin genes=: search %s, %.0f s                     ", stage, now);
  };
  int radius = level == kSearchDeep ? effort.deepRadius : effort.localRadius;
  searchTree start;
  makeSearchTree(input.startFather.data(), input.startTaxon.data(), (int)input.startFather.size(),
                 input.taxa, &start);
  auto stageOf = [&](const char *name, const searchTree &tree, quartetTally gain) {
    geneSearchStage stage{name, gain, 0, 0, 0, 0, std::string()};
    appendSearchTree(tree, input.labels, &stage.newick);
    stage.newick += ";\n";
    return stage;
  };
  stages->push_back(stageOf("design", start, 0));
  // A copy, because the start tree is needed unchanged later for its clusters and as the baseline
  // of the deep gain.
  searchTree local = start;
  if (level >= kSearchLocal) {
    climbResult climb;
    show("local", nullptr, true);
    climbTree(source, radius, kGeneSearchRounds, input.threads, &local, &climb,
              [&](const climbResult &r) { show("local", &r, false); });
    geneSearchStage stage = stageOf("local", local, climb.gain);
    stage.moves = climb.moves;
    stage.rounds = climb.rounds;
    stages->push_back(stage);
  }
  if (level >= kSearchDeep) {
    std::vector<std::vector<int>> clusters, more;
    treeClusters(start, &clusters);
    treeClusters(local, &more);
    clusters.insert(clusters.end(), more.begin(), more.end());
    // The replicates' clusters, with the taxa a replicate lacks on either
    // side as for gene trees.
    geneTreeClusters(input.replicates, input.replicateCount, input.taxonOfSpecies, input.largestId,
                     input.taxa, SIZE_MAX, &clusters);
    // Climbs from random trees, side by side, one thread each.
    std::vector<searchTree> climbed((size_t)effort.starts);
    // Threads take the next start number from this counter and write into that start's own slot,
    // so the clusters are later gathered in the same order however the threads were timed.
    std::atomic<int> nextStart(0);
    if (effort.starts > 0) show("deep: climbs from random trees", nullptr, true);
    runOnThreads(std::max(1, std::min(input.threads, effort.starts)), [&](int) {
      for (int k; (k = nextStart++) < effort.starts;) {
        randomTree(input.taxa, input.seed, k, &climbed[(size_t)k]);
        climbResult ignored;
        climbTree(source, effort.localRadius, kGeneSearchRounds, 1, &climbed[(size_t)k], &ignored);
      }
    });
    for (const searchTree &t : climbed) {
      treeClusters(t, &more);
      clusters.insert(clusters.end(), more.begin(), more.end());
    }
    // Marks the border between clusters taken from search trees and replicates and those of the
    // gene trees appended next. The program receives it as a position, so the order of these
    // appends matters.
    size_t treeClusterCount = clusters.size();
    geneTreeClusters(input.views, input.viewCount, input.taxonOfSpecies, input.largestId,
                     input.taxa, SIZE_MAX, &clusters);
    show("deep: the program over clusters", nullptr, true);
    searchTree deep;
    clusterResult program;
    // Grows with the square of the taxa: 100 taxa at 1000 per unit allow 10000000. Multiplying as
    // doubles avoids integer overflow.
    double budget = effort.splitTaxa * (double)input.taxa * (double)input.taxa;
    bool found = bestTreeOfClusters(source, input.taxa, clusters, treeClusterCount, budget,
                                    input.threads, &deep, &program);
    assert(found);
    (void)found;
    // The program's tree against the start tree.
    quartetTally gain;
    // The halving brings the difference of two tree weights to the scale of quartets, which the
    // other branch takes directly from the scorer.
    if (!repeats) {
      gain = (program.weight - treeWeight(source, start, input.threads)) / 2;
    } else {
      wideCount a, b, quartets;
      scoreSearchTree(input, deep, &a, &quartets);
      scoreSearchTree(input, start, &b, &quartets);
      gain = (quartetTally)a - (quartetTally)b;
    }
    climbResult climb;
    climbTree(source, radius, kGeneSearchRounds, input.threads, &deep, &climb,
              [&](const climbResult &r) { show("deep", &r, false); });
    // The climb began at the program's tree, so its gain is added to that tree's own: 120 over the
    // start and 15 more from climbing make 135.
    geneSearchStage stage = stageOf("deep", deep, gain + climb.gain);
    stage.moves = climb.moves;
    stage.rounds = climb.rounds;
    stage.clusters = program.clusters;
    stage.splits = program.splits;
    stages->push_back(stage);
  }
  // The progress line is redrawn without a line break, so one is owed if it was ever shown.
  if (showing) fputc('\n', stderr);
  releaseQuadrantScratch();
  *kept = 0;
  // Only a strictly larger gain replaces the kept stage, so a tie goes to the earlier one: gains
  // 0, 40, 40 keep stage 1, and the start tree stays when nothing improves on it.
  for (size_t i = 1; i < stages->size(); i++)
    if ((*stages)[i].gain > (*stages)[*kept].gain) *kept = i;
}

// Both counts read a quartet where its pattern shows: at a node of a gene tree
// whose directions (its sons, and the side above it) are the node's parts, the
// quartet ab|cd is the one with a and b in two different parts and c, d
// together in a third, and a resolved quartet shows that pattern, with its
// own pairs, at exactly one node (the end of the a-b path nearest c and d).
// With the parts' leaf counts by colour, the quartets of a pattern at a node
// are sums of products over its parts: for c, d together in part k and a, b
// apart in two other parts, c_k d_k ((A - a_k)(B - b_k) - (S_ab - a_k b_k)),
// with A, B the colours' totals in the tree and S_ab the sum of a_i b_i over
// the parts.
//
// Only nodes with a leaf of a listed part below them can show a pattern
// whose split pair is listed: at any other node both split leaves would lie
// above it, in one part.  So a count walks up from the listed leaves, marks
// the nodes it meets, and visits those alone, sons before fathers; a son that
// holds no listed leaf is a part of the rest only, which its leaf count gives.
#include "genetrees/quadrant_counts.h"

#include <algorithm>
#include <array>
#include <cassert>

// Below this many leaves a gene tree's sums fit in 64 bits: every product
// of four leaf counts is below 2^60, and a node's sums below 2^63.
constexpr long long kNarrowLeaves = 1 << 15;

void makeGeneQuadrantIndex(const geneTreeView *genes, size_t geneCount, const int *taxonOfSpecies,
                           int largestId, int taxa, geneQuadrantIndex *index) {
  index->genes = genes;
  index->geneCount = geneCount;
  index->taxa = taxa;
  index->firstNode.assign(geneCount + 1, 0);
  index->largestGene = 0;
  index->narrowBelow = kNarrowLeaves;
  for (size_t g = 0; g < geneCount; g++) {
    index->firstNode[g + 1] = index->firstNode[g] + (size_t)genes[g].count;
    index->largestGene = std::max(index->largestGene, genes[g].count);
  }
  size_t nodes = index->firstNode[geneCount];
  index->leavesBelow.assign(nodes, 0);
  index->taxonAtNode.assign(nodes, -1);
  index->sonPairs.assign(nodes, 0);
  index->geneLeaves.assign(geneCount, 0);
  std::vector<size_t> perTaxon((size_t)taxa + 1, 0);
  auto taxonOf = [&](int species) {
    return species >= 0 && species <= largestId ? taxonOfSpecies[species] : -1;
  };
  for (size_t g = 0; g < geneCount; g++) {
    const geneTreeView &gene = genes[g];
    size_t first = index->firstNode[g];
    for (int v = gene.count - 1; v >= 0; v--) {
      int t = taxonOf(gene.species[v]);
      if (t >= 0) {
        index->taxonAtNode[first + (size_t)v] = t;
        index->leavesBelow[first + (size_t)v]++;
        perTaxon[(size_t)t + 1]++;
      }
      if (v > 0) {
        long long below = index->leavesBelow[first + (size_t)v];
        index->leavesBelow[first + (size_t)gene.father[v]] += (int)below;
        index->sonPairs[first + (size_t)gene.father[v]] += below * (below - 1) / 2;
      }
    }
    index->geneLeaves[g] = gene.count > 0 ? index->leavesBelow[first] : 0;
  }
  for (int t = 0; t < taxa; t++) perTaxon[(size_t)t + 1] += perTaxon[(size_t)t];
  index->taxonStart = perTaxon;
  index->leafOfTaxon.assign(perTaxon[(size_t)taxa], 0);
  index->geneOfLeaf.assign(perTaxon[(size_t)taxa], 0);
  for (size_t g = 0; g < geneCount; g++)
    for (int v = 0; v < genes[g].count; v++) {
      int t = taxonOf(genes[g].species[v]);
      if (t >= 0) {
        index->geneOfLeaf[perTaxon[(size_t)t]] = (int)g;
        index->leafOfTaxon[perTaxon[(size_t)t]++] = index->firstNode[g] + (size_t)v;
      }
    }
}

namespace {

// Per thread: the listed leaves grouped by gene tree, and one gene tree's
// marked nodes with their colour counts and sums over parts.
struct countScratch {
  std::vector<int> geneOfLeaf;                  // gene of each listed leaf, in listing order
  std::vector<size_t> geneFill;                 // per gene: listed leaves, then the next free slot
  std::vector<std::pair<size_t, int>> grouped;  // (global node, colour), by gene
  std::vector<int> touchedGenes;
  std::vector<unsigned> stamp;  // per node of the current gene: marked in epoch
  unsigned epoch = 0;
  std::vector<int> marked;
  std::vector<std::array<long long, 3>> colour;   // per node: listed leaves below, by colour
  std::vector<std::array<quartetTally, 9>> sums;  // per node: sums over the parts seen so far
  std::vector<std::array<quartetTally, 10>> weightSums;      // the same for tripartitionWeight
  std::vector<unsigned char> firstOfTaxon;                   // splitWeights: per taxon, in part 0
  std::vector<std::array<long long, 10>> narrowSums;         // its sums for a tree of few leaves
  std::vector<std::array<long long, 9>> narrowQuadrantSums;  // countQuadrants' likewise
};

thread_local countScratch scratchOfThread;

}  // namespace

void releaseQuadrantScratch() { scratchOfThread = countScratch(); }

namespace {

// Groups the leaves of `colours` lists by gene tree into s.grouped, with
// s.touchedGenes the genes in increasing order, and per gene its slice
// s.grouped[geneFill[g] - n .. geneFill[g] - 1].
void groupLeaves(const geneQuadrantIndex &index, const int *const *lists, const int *sizes,
                 int colours, countScratch &s, std::vector<std::array<long long, 3>> *totals) {
  if (s.geneFill.size() < index.geneCount + 1) s.geneFill.assign(index.geneCount + 1, 0);
  s.touchedGenes.clear();
  size_t leaves = 0;
  for (int k = 0; k < colours; k++)
    for (int i = 0; i < sizes[k]; i++) {
      int t = lists[k][i];
      leaves += index.taxonStart[(size_t)t + 1] - index.taxonStart[(size_t)t];
    }
  s.geneOfLeaf.resize(leaves);
  s.grouped.resize(leaves);
  size_t at = 0;
  for (int k = 0; k < colours; k++)
    for (int i = 0; i < sizes[k]; i++) {
      int t = lists[k][i];
      for (size_t j = index.taxonStart[(size_t)t]; j < index.taxonStart[(size_t)t + 1]; j++) {
        int g = index.geneOfLeaf[j];
        s.geneOfLeaf[at++] = g;
        if (s.geneFill[(size_t)g]++ == 0) s.touchedGenes.push_back(g);
      }
    }
  std::sort(s.touchedGenes.begin(), s.touchedGenes.end());
  totals->assign(s.touchedGenes.size(), {0, 0, 0});
  size_t start = 0;
  for (int g : s.touchedGenes) {
    size_t n = s.geneFill[(size_t)g];
    s.geneFill[(size_t)g] = start;
    start += n;
  }
  at = 0;
  for (int k = 0; k < colours; k++)
    for (int i = 0; i < sizes[k]; i++) {
      int t = lists[k][i];
      for (size_t j = index.taxonStart[(size_t)t]; j < index.taxonStart[(size_t)t + 1]; j++)
        s.grouped[s.geneFill[(size_t)s.geneOfLeaf[at++]]++] = {index.leafOfTaxon[j], k};
    }
  for (size_t i = 0; i < s.touchedGenes.size(); i++) {
    int g = s.touchedGenes[i];
    size_t end = s.geneFill[(size_t)g];
    size_t begin = i == 0 ? 0 : s.geneFill[(size_t)s.touchedGenes[i - 1]];
    for (size_t j = begin; j < end; j++) (*totals)[i][(size_t)s.grouped[j].second]++;
  }
}

// Marks the nodes on the paths from gene g's listed leaves
// s.grouped[begin..end-1] to its root, with their colour counts zeroed but
// for the leaves' own; s.marked ends sons before fathers.
void markPaths(const geneQuadrantIndex &index, int g, size_t begin, size_t end, countScratch &s) {
  const geneTreeView &gene = index.genes[g];
  size_t first = index.firstNode[(size_t)g];
  if (s.stamp.size() < (size_t)index.largestGene) {
    s.stamp.assign((size_t)index.largestGene, 0);
    s.colour.resize((size_t)index.largestGene);
    s.epoch = 0;
  }
  if (++s.epoch == 0) {
    std::fill(s.stamp.begin(), s.stamp.end(), 0);
    s.epoch = 1;
  }
  s.marked.clear();
  auto mark = [&](int v) {
    s.stamp[(size_t)v] = s.epoch;
    s.colour[(size_t)v] = {0, 0, 0};
    s.marked.push_back(v);
  };
  for (size_t j = begin; j < end; j++) {
    int v = (int)(s.grouped[j].first - first);
    if (s.stamp[(size_t)v] != s.epoch) mark(v);
    s.colour[(size_t)v][(size_t)s.grouped[j].second]++;
    for (int u = gene.father[v]; u >= 0 && s.stamp[(size_t)u] != s.epoch; u = gene.father[u])
      mark(u);
  }
  // Sons before fathers: decreasing pre-order.  When much of the tree is
  // marked, a scan of its stamps is cheaper than a sort.
  if (s.marked.size() * 16 > (size_t)gene.count) {
    s.marked.clear();
    for (int v = gene.count - 1; v >= 0; v--)
      if (s.stamp[(size_t)v] == s.epoch) s.marked.push_back(v);
  } else {
    std::sort(s.marked.begin(), s.marked.end(), [](int a, int b) { return a > b; });
  }
}

}  // namespace

namespace {

// Gene g's part of the quadrant counts (its paths marked, colour counts at
// the leaves), with sums of type T.
template <typename T>
void countGene(const geneQuadrantIndex &index, int g, const std::array<long long, 3> &total,
               countScratch &s, std::vector<std::array<T, 9>> &sums, quartetTally x[3]) {
  const geneTreeView &gene = index.genes[g];
  size_t first = index.firstNode[(size_t)g];
  if (sums.size() < (size_t)index.largestGene) sums.resize((size_t)index.largestGene);
  for (int v : s.marked) sums[(size_t)v].fill(0);
  long long A = total[0], B = total[1], C = total[2];
  long long D = index.geneLeaves[(size_t)g] - A - B - C;
  // One part's terms: [0..2] pair 0-1, [3..5] pair 0-2, [6..8] pair 0-3 (the
  // together-pair's product, its products with the split pair's others, and
  // the split pair's product).
  auto addPart = [&](std::array<T, 9> &sum, long long a, long long b, long long c, long long d) {
    T cd = (T)c * d, bd = (T)b * d, bc = (T)b * c;
    sum[0] += cd;
    sum[1] += cd * ((T)(A - a) * (B - b) + (T)a * b);
    sum[2] += (T)a * b;
    sum[3] += bd;
    sum[4] += bd * ((T)(A - a) * (C - c) + (T)a * c);
    sum[5] += (T)a * c;
    sum[6] += bc;
    sum[7] += bc * ((T)(A - a) * (D - d) + (T)a * d);
    sum[8] += (T)a * d;
  };
  T y[3] = {0, 0, 0};
  for (int v : s.marked) {
    const std::array<long long, 3> &own = s.colour[(size_t)v];
    long long n = index.leavesBelow[first + (size_t)v];
    bool leaf = v + 1 >= gene.count || gene.father[v + 1] != v;
    if (!leaf) {
      std::array<T, 9> &sum = sums[(size_t)v];
      if (v > 0)
        addPart(sum, A - own[0], B - own[1], C - own[2], D - (n - own[0] - own[1] - own[2]));
      y[0] += sum[1] - sum[2] * sum[0];
      y[1] += sum[4] - sum[5] * sum[3];
      y[2] += sum[7] - sum[8] * sum[6];
    }
    if (v > 0) {
      int u = gene.father[v];
      for (int k = 0; k < 3; k++) s.colour[(size_t)u][(size_t)k] += own[(size_t)k];
      addPart(sums[(size_t)u], own[0], own[1], own[2], n - own[0] - own[1] - own[2]);
    }
  }
  for (int k = 0; k < 3; k++) x[k] += (quartetTally)y[k];
}

}  // namespace

void countQuadrants(const geneQuadrantIndex &index, const int *const parts[3], const int sizes[3],
                    quartetTally x[3]) {
  countScratch &s = scratchOfThread;
  std::vector<std::array<long long, 3>> totals;
  groupLeaves(index, parts, sizes, 3, s, &totals);
  x[0] = x[1] = x[2] = 0;
  size_t begin = 0;
  for (size_t i = 0; i < s.touchedGenes.size(); i++) {
    int g = s.touchedGenes[i];
    size_t end = s.geneFill[(size_t)g];
    markPaths(index, g, begin, end, s);
    begin = end;
    if (index.geneLeaves[(size_t)g] < index.narrowBelow)
      countGene<long long>(index, g, totals[i], s, s.narrowQuadrantSums, x);
    else
      countGene<quartetTally>(index, g, totals[i], s, s.sums, x);
  }
  for (int g : s.touchedGenes) s.geneFill[(size_t)g] = 0;
}

quartetTally tripartitionWeight(const geneQuadrantIndex &index, const int *first, int firstSize,
                                const int *second, int secondSize) {
  std::vector<int> cluster(first, first + firstSize);
  cluster.insert(cluster.end(), second, second + secondSize);
  std::vector<unsigned char> inFirst(cluster.size(), 0);
  std::fill(inFirst.begin(), inFirst.begin() + firstSize, 1);
  quartetTally w;
  splitWeights(index, cluster.data(), (int)cluster.size(), inFirst.data(), 1, &w);
  return w;
}

namespace {

// Gene g's part of every split's weight (its cluster leaves
// s.grouped[begin..end-1], their paths marked), with sums of type T.
template <typename T>
void weighSplits(const geneQuadrantIndex &index, int g, size_t begin, size_t end,
                 const int *cluster, int clusterSize, const unsigned char *firstPart, int splits,
                 quartetTally *weights, countScratch &s, std::vector<std::array<T, 10>> &sums) {
  const geneTreeView &gene = index.genes[g];
  size_t base = index.firstNode[(size_t)g];
  long long leaves = index.geneLeaves[(size_t)g];
  if (sums.size() < (size_t)index.largestGene) sums.resize((size_t)index.largestGene);
  for (int k = 0; k < splits; k++) {
    const unsigned char *first = firstPart + (size_t)k * (size_t)clusterSize;
    for (int j = 0; j < clusterSize; j++) s.firstOfTaxon[(size_t)cluster[j]] = first[j];
    // The split's colours at the leaves: 0 for the first part, 1 for the
    // second; the rest is every other leaf.
    long long X = 0, Y = 0;
    for (int v : s.marked) {
      s.colour[(size_t)v] = {0, 0, 0};
      sums[(size_t)v].fill(0);
    }
    for (size_t j = begin; j < end; j++) {
      int v = (int)(s.grouped[j].first - base);
      int taxon = index.taxonAtNode[s.grouped[j].first];
      bool inFirst = s.firstOfTaxon[(size_t)taxon] != 0;
      s.colour[(size_t)v][inFirst ? 0 : 1]++;
      (inFirst ? X : Y)++;
    }
    long long Z = leaves - X - Y;
    T w = 0;
    auto addPart = [&](std::array<T, 10> &sum, long long x, long long y, long long z) {
      T zp = (T)z * (z - 1) / 2, xp = (T)x * (x - 1) / 2, yp = (T)y * (y - 1) / 2;
      sum[0] += zp;
      sum[1] += zp * ((T)(X - x) * (Y - y) + (T)x * y);
      sum[2] += (T)x * y;
      sum[3] += xp;
      sum[4] += xp * ((T)(Y - y) * (Z - z) + (T)y * z);
      sum[5] += (T)y * z;
      sum[6] += yp;
      sum[7] += yp * ((T)(X - x) * (Z - z) + (T)x * z);
      sum[8] += (T)x * z;
    };
    for (int v : s.marked) {
      const std::array<long long, 3> &own = s.colour[(size_t)v];
      long long n = index.leavesBelow[base + (size_t)v];
      bool leaf = v + 1 >= gene.count || gene.father[v + 1] != v;
      std::array<T, 10> &sum = sums[(size_t)v];
      if (!leaf) {
        T unmarked = (T)index.sonPairs[base + (size_t)v] - sum[9];
        sum[0] += unmarked;
        sum[1] += unmarked * ((T)X * Y);
        if (v > 0) {
          long long aboveLeaves = leaves - n;
          addPart(sum, X - own[0], Y - own[1], aboveLeaves - (X - own[0]) - (Y - own[1]));
        }
        w += (sum[1] - sum[2] * sum[0]) + (sum[4] - sum[5] * sum[3]) + (sum[7] - sum[8] * sum[6]);
      }
      if (v > 0) {
        int u = gene.father[v];
        for (int c = 0; c < 2; c++) s.colour[(size_t)u][(size_t)c] += own[(size_t)c];
        std::array<T, 10> &up = sums[(size_t)u];
        addPart(up, own[0], own[1], n - own[0] - own[1]);
        up[9] += (T)n * (n - 1) / 2;
      }
    }
    weights[k] += (quartetTally)w;
  }
}

}  // namespace

void splitWeights(const geneQuadrantIndex &index, const int *cluster, int clusterSize,
                  const unsigned char *firstPart, int splits, quartetTally *weights) {
  countScratch &s = scratchOfThread;
  for (int i = 0; i < splits; i++) weights[i] = 0;
  if (splits == 0) return;
  // The cluster's leaves, grouped by gene, all as colour 0 for now.
  const int *lists[1] = {cluster};
  int sizes[1] = {clusterSize};
  std::vector<std::array<long long, 3>> totals;
  groupLeaves(index, lists, sizes, 1, s, &totals);
  if (s.firstOfTaxon.size() < (size_t)index.taxa) s.firstOfTaxon.assign((size_t)index.taxa, 0);
  std::vector<int> taxonOfLeaf;
  size_t begin = 0;
  for (size_t i = 0; i < s.touchedGenes.size(); i++) {
    int g = s.touchedGenes[i];
    size_t end = s.geneFill[(size_t)g];
    markPaths(index, g, begin, end, s);
    long long leaves = index.geneLeaves[(size_t)g];
    if (leaves < index.narrowBelow)
      weighSplits<long long>(index, g, begin, end, cluster, clusterSize, firstPart, splits, weights,
                             s, s.narrowSums);
    else
      weighSplits<quartetTally>(index, g, begin, end, cluster, clusterSize, firstPart, splits,
                                weights, s, s.weightSums);
    begin = end;
  }
  for (int g : s.touchedGenes) s.geneFill[(size_t)g] = 0;
}

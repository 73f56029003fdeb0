// A replicate is a list of pool indices and a stream: its order of elements
// from the trees' own first ids, its counts from the trees' views, its search
// from the stream, and its tree written with names, as the run writes its own.
#include "reconstruction/gene_replicates.h"

#include <cstdlib>
#include <utility>

#include "base/level_random.h"
#include "io/name_tree.h"
#include "reconstruction/find_cut.h"
#include "reconstruction/gene_levels.h"
#include "tree/nodes.h"

// ---- draws -------------------------------------------------------------------

// The generator of replicate r: splitmix64 from a mix of the seed and r, in
// two rounds so that neighbouring seeds and replicates share nothing.
static uint64_t replicateBits(uint64_t seed, long long replicate, uint64_t purpose) {
  return mixLevelBits(mixLevelBits(seed ^ purpose) + 0x9e3779b97f4a7c15ULL * (uint64_t)replicate);
}

unsigned replicateStreamSeed(uint64_t seed, long long replicate) {
  return (unsigned)(replicateBits(seed, replicate, 0x243f6a8885a308d3ULL) >> 32);
}

void drawWithReplacement(uint64_t seed, long long replicate, size_t count,
                         std::vector<int> *picks) {
  levelRandom random = {replicateBits(seed, replicate, 0x13198a2e03707344ULL)};
  picks->resize(count);
  // The high half of a 64 x 64-bit product: each index within 2^-64 * count
  // of 1 / count.
  for (size_t k = 0; k < count; k++)
    (*picks)[k] =
        (int)(((unsigned __int128)nextLevelBits(&random) * (unsigned __int128)count) >> 64);
}

// ---- the pool ------------------------------------------------------------------

void makeGenePool(std::vector<geneTree> trees, genePool *pool) {
  geneSet holder;
  holder.trees = std::move(trees);
  pool->maxEle = makeGeneTreeViews(holder, &pool->species, &pool->views);
  // Moving the vector keeps every tree where it is, so the views stay good.
  pool->trees = std::move(holder.trees);
  size_t count = pool->trees.size();
  pool->firstIds.assign(count, std::vector<int>());
  pool->resolved.assign(count, 0);
  for (size_t t = 0; t < count; t++) {
    const geneTree &gene = pool->trees[t];
    treeQuartetIds(gene, &pool->firstIds[t]);
    if (gene.idOfRank.size() < 4) continue;
    wideCount unresolved;
    countTreeSpeciesQuartets(gene.father.data(), (int)gene.father.size(), gene.idOfRank.data(),
                             &pool->resolved[t], &unresolved);
  }
}

void replicateOrder(const genePool &pool, const std::vector<int> &picks, std::vector<int> *ids) {
  ids->clear();
  std::vector<char> seen((size_t)(pool.maxEle + 1), 0);
  for (int pick : picks)
    for (int id : pool.firstIds[(size_t)pick])
      if (!seen[(size_t)id]) {
        seen[(size_t)id] = 1;
        ids->push_back(id);
      }
}

// ---- one replicate ---------------------------------------------------------------

void reconstructReplicate(const genePool &pool, const std::vector<int> &picks, const nameMap &names,
                          int maxEle, randomState *stream, int threads, replicateTree *out) {
  out->newick.clear();
  out->failedN = 0;
  out->failedQ = 0;
  out->resolved = 0;
  for (int pick : picks) out->resolved = addSaturating(out->resolved, pool.resolved[(size_t)pick]);
  if (out->resolved == 0 || out->resolved > (wideCount)kWideLevelQuartets) return;

  std::vector<int> order;
  replicateOrder(pool, picks, &order);
  // Each tree drawn is counted once, times the draws that took it.
  std::vector<int> weightOf(pool.trees.size(), 0);
  std::vector<geneTreeView> views;
  std::vector<int> weights;
  for (int pick : picks)
    if (weightOf[(size_t)pick]++ == 0) views.push_back(pool.views[(size_t)pick]);
  for (int pick : picks)
    if (weightOf[(size_t)pick] > 0) {
      weights.push_back(weightOf[(size_t)pick]);
      weightOf[(size_t)pick] = 0;
    }
  geneForest forest = {views.data(), views.size(), maxEle, threads, stream, weights.data()};
  int nodeCounter = 0;
  int64_t Q = 0;
  treeNode *root;
  try {
    root = reconstructFromGenes(order.data(), (int)order.size(), &forest, &Q, &nodeCounter);
  } catch (const noUsableCut &cut) {
    out->failedN = cut.n;
    out->failedQ = cut.Q;
    return;
  }
  appendNamedTree(root, names, &out->newick);
  out->newick += ";\n";
  freeTree(root);
}

void appendNamedTree(const treeNode *node, const nameMap &ids, std::string *out) {
  for (; node != nullptr; node = node->brother) {
    if (node->val >= 0) {
      *out += newickLabel(ids.names[(size_t)ids.entryOfId.at(node->val)]);
    } else if (node->son != nullptr) {
      *out += '(';
      appendNamedTree(node->son, ids, out);
      *out += ')';
    }
    if (node->brother != nullptr) *out += ',';
  }
}

// Branch counts from gene trees, one pass over each gene tree per branch.
//
// At a branch, colour every gene leaf by the quadrant of its species.  At a
// gene node v the tree falls into its *directions*: the subtree of each son,
// and everything outside v's subtree.  A 4-set that the gene tree resolves as
// pq|rs has exactly one node where p and q lie in two different directions and
// r, s together in a third: the node where the path between r and s joins the
// path between p and q.  A 4-set the tree leaves unresolved meets at a node
// with its four leaves in four directions and shows that pattern nowhere, and
// a node of two directions (a one-son node, a root with two sons) shows it for
// no 4-set.  So each count is a sum over gene nodes of products of colour
// counts per direction.
//
// With a, b in listed quadrants i < j and c, d in other quadrants k < l, write
// n_r for the colour counts in direction r, t for those of the whole tree
// (every node's directions together hold every leaf), e2L(n) for the pairs of
// n's leaves in two different listed quadrants and e2O(n) likewise on the
// other side.  At one node:
//   ab|cd: c, d together in r, a and b apart outside r:
//          sum_r e2O(n_r) (e2L(t - n_r) - sum_{s != r} e2L(n_s))
//          = sum_r e2O(n_r) e2L(t - n_r) - (sum_r e2O(n_r)) (sum_r e2L(n_r))
//            + sum_r e2O(n_r) e2L(n_r).
//   ac|bd: b, d together in r; a below b's quadrant and c below d's, outside r
//          and in two different directions.  With F_r the pairs (a, b), b in r,
//          a outside r, a's quadrant below b's, and G_r the same for (c, d):
//          F_r = sum_j n_r[j] T_j - e2L(n_r), T_j the leaves of t in listed
//          quadrants below j, and G_r alike; the pairs where a and c share a
//          direction s != r come off: with M[i][k] = sum_s n_s[i] n_s[k],
//          sum_r sum_{s != r} ... = sum_{i<j, k<l} M[i][k] M[j][l]
//                                   - sum_s e2L(n_s) e2O(n_s).
//   ad|bc: the same with b, c together and d above c's quadrant: H_r in place
//          of G_r (quadrants above k), and M[i][l] M[j][k].
// A son that is a leaf holds no pair and adds nothing; nor does a direction
// with leaves on one side only to M.  Each term counts tuples of leaves, at
// most about L^4 for L leaves, so 64 bits hold a tree of up to 2^15 leaves and
// larger trees are summed in 128.  A branch between two nodes of three
// branches, the common case, has its four quadrants fixed at compile time.
//
// Every term is a product of colour counts of leaves in different quadrants,
// so it is linear in each leaf: a leaf of weight w in place of 1 multiplies
// each of its 4-sets by w, and the same formulas give the weighted counts.  A
// species with k leaves in a tree gets weight scale / k on each, whole
// numbers, so the sums stay exact and equal scale^4 times the 4-sets of
// species each counted at the share of its individuals' choices; the tree's m
// is then scale^4 times its species 4-sets, and x / m is the share itself.
// The total weight of a tree bounds its sums as its leaf count does.
#include "genetrees/gene_support.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <numeric>

#include "base/cores.h"
#include "genetrees/branch_posterior.h"

namespace {

// The largest gene tree (in leaves kept) whose sums are formed in 64 bits.  The
// tests build a second copy with 0 here, every sum in 128 bits, and check both.
#ifndef TAVRIN_SUPPORT_NARROW_LEAVES
#define TAVRIN_SUPPORT_NARROW_LEAVES (1 << 15)
#endif
constexpr int kNarrowLeaves = TAVRIN_SUPPORT_NARROW_LEAVES;

// The most total leaf weight a gene tree with repeated species may carry: its
// counts per node and quadrant stay in an int and its sums in 128 bits.  Where
// the exact weights (a common multiple of the species' individual counts,
// divided by each) would pass it, they are rounded down from this scale.  The
// tests build a copy with a smaller limit.
#ifndef TAVRIN_SUPPORT_WEIGHT_LIMIT
#define TAVRIN_SUPPORT_WEIGHT_LIMIT (1 << 30)
#endif
constexpr long long kWeightLimit = TAVRIN_SUPPORT_WEIGHT_LIMIT;

// A gene tree with only the leaves of species tree species, nodes of one kept
// son suppressed: nodes in pre-order, node 0 the root.
struct supportTree {
  int count = 0;
  int leaves = 0;
  std::vector<int> father;    // -1 at the root
  std::vector<int> rank;      // the species-tree rank of a leaf; -1 on an internal node
  std::vector<int> weight;    // a leaf's weight: 1, or scale / its species' leaves
  long long weightTotal = 0;  // the leaves' weights together
  bool repeats = false;       // whether some species has several leaves (then weighted)
  long long scale = 1;        // the weight of each species, near enough when rounded
  std::vector<int> sonStart;  // sons of v: sons[sonStart[v] .. sonStart[v + 1])
  std::vector<int> sons;
};

// Scratch of one thread, kept between trees.
struct supportWork {
  supportTree tree;
  std::vector<int> liveSons, up;
  std::vector<char> hasSon, live;
  std::vector<int> perRank;     // per species-tree rank: the tree's leaves; 0 between trees
  std::vector<int> colour;      // per node: a leaf's quadrant
  std::vector<int> counts;      // per node and quadrant: leaves below
  std::vector<int> above;       // one node's outside, per quadrant
  std::vector<int64_t> total;   // per quadrant: the tree's leaves
  std::vector<int64_t> below;   // per quadrant: the tree's leaves in lower quadrants of its side
  std::vector<int64_t> beyond;  // per other quadrant: the tree's leaves in higher ones
  std::vector<int64_t> cross;   // listed x other: M of the formulas
  std::vector<int64_t> colPrefix;
  std::vector<std::array<wideCount, 3>> x;  // per branch
};

// Sets the leaf weights of work->tree: 1 each when no species repeats (or when
// `weigh` is false); otherwise each species weighs `scale` in all, shared
// evenly among its leaves, scale the least common multiple of the species'
// leaf counts or, where scale times the species would pass kWeightLimit, that
// limit over the species, each leaf's share rounded down.
void weighLeaves(int speciesLeaves, bool weigh, supportWork *work) {
  supportTree &t = work->tree;
  t.weight.assign((size_t)t.count, 1);
  t.weightTotal = t.leaves;
  t.repeats = false;
  t.scale = 1;
  if (!weigh) return;
  work->perRank.resize((size_t)speciesLeaves, 0);
  int *perRank = work->perRank.data();
  long long species = 0;
  for (int v = 0; v < t.count; v++)
    if (t.rank[(size_t)v] >= 0 && perRank[t.rank[(size_t)v]]++ == 0) species++;
  if (species < t.leaves) {
    t.repeats = true;
    long long scale = 1;
    bool exact = true;
    for (int v = 0; v < t.count && exact; v++) {
      if (t.rank[(size_t)v] < 0) continue;
      long long k = perRank[t.rank[(size_t)v]];
      scale = scale / std::gcd(scale, k) * k;
      exact = scale * species <= kWeightLimit;
    }
    if (!exact) scale = kWeightLimit / species;
    t.scale = scale;
    t.weightTotal = 0;
    for (int v = 0; v < t.count; v++) {
      if (t.rank[(size_t)v] < 0) continue;
      long long w = std::max(1LL, scale / perRank[t.rank[(size_t)v]]);
      t.weight[(size_t)v] = (int)w;
      t.weightTotal += w;
    }
  }
  for (int v = 0; v < t.count; v++)
    if (t.rank[(size_t)v] >= 0) perRank[t.rank[(size_t)v]] = 0;
}

// Reduces `gene` into work->tree, for a species tree of `speciesLeaves` leaves,
// and weighs its leaves (weighLeaves).  Returns the leaves kept.
int reduceTree(const geneTreeView &gene, const int *rankOfSpecies, int largestId, int speciesLeaves,
               bool weigh, supportWork *work) {
  int count = gene.count;
  supportTree &t = work->tree;
  t.count = 0;
  t.leaves = 0;
  t.father.clear();
  t.rank.clear();
  t.weight.clear();
  t.weightTotal = 0;
  t.repeats = false;
  t.scale = 1;
  if (count <= 0) return 0;
  work->hasSon.assign((size_t)count, 0);
  work->live.assign((size_t)count, 0);
  work->liveSons.assign((size_t)count, 0);
  work->up.assign((size_t)count, -1);
  for (int i = 1; i < count; i++) {
    assert(gene.father[i] >= 0 && gene.father[i] < i);
    work->hasSon[(size_t)gene.father[i]] = 1;
  }
  auto rankOf = [&](int i) {
    int id = gene.species[i];
    if (id < 0 || id > largestId) return -1;
    assert(rankOfSpecies[id] < speciesLeaves);
    return rankOfSpecies[id];
  };
  for (int i = count - 1; i >= 0; i--) {
    if (!work->hasSon[(size_t)i])
      work->live[(size_t)i] = rankOf(i) >= 0;
    else
      work->live[(size_t)i] = work->liveSons[(size_t)i] > 0;
    if (i > 0 && work->live[(size_t)i]) work->liveSons[(size_t)gene.father[i]]++;
  }
  for (int i = 0; i < count; i++) {
    if (!work->live[(size_t)i]) continue;
    int fa = i > 0 ? gene.father[i] : -1;
    int newFather = fa >= 0 ? work->up[(size_t)fa] : -1;
    if (!work->hasSon[(size_t)i]) {
      t.father.push_back(newFather);
      t.rank.push_back(rankOf(i));
      t.leaves++;
    } else if (work->liveSons[(size_t)i] >= 2) {
      work->up[(size_t)i] = (int)t.father.size();
      t.father.push_back(newFather);
      t.rank.push_back(-1);
    } else {
      work->up[(size_t)i] = newFather;
    }
  }
  t.count = (int)t.father.size();
  sonArrays(t.father.data(), t.count, &t.sonStart, &t.sons);
  weighLeaves(speciesLeaves, weigh, work);
  return t.leaves;
}

// The sums over one node's directions.
template <typename T>
struct nodeSums {
  T apart;                          // sum_r e2O(n_r) e2L(t - n_r)
  int64_t pairsOther, pairsListed;  // sum_r e2O(n_r), sum_r e2L(n_r)
  T both;                           // sum_r e2L(n_r) e2O(n_r)
  T fg, fh;                         // sum_r F_r G_r, sum_r F_r H_r
  bool crossed;                     // whether `cross` holds anything at this node
};

// Adds direction n (colour counts per quadrant) to *s.  kListed and kOther,
// when not 0, are the branch's quadrants on either side, fixed at compile time.
template <typename T, int kListed, int kOther>
inline void addDirection(const int *n, int listedAny, int quadrantsAny, int64_t pairsListedTotal,
                         int64_t listedTotal, supportWork *work, nodeSums<T> *s) {
  const int listed = kListed ? kListed : listedAny;
  const int quadrants = kListed ? kListed + kOther : quadrantsAny;
  const int64_t *total = work->total.data(), *below = work->below.data(),
                *beyond = work->beyond.data();
  int64_t sl = 0, sqL = 0, dotTotal = 0, dotBelowL = 0;
  for (int q = 0; q < listed; q++) {
    int64_t c = n[q];
    sl += c;
    sqL += c * c;
    dotTotal += c * total[q];
    dotBelowL += c * below[q];
  }
  int64_t so = 0, sqO = 0, dotBelowO = 0, dotBeyond = 0;
  for (int q = listed; q < quadrants; q++) {
    int64_t c = n[q];
    so += c;
    sqO += c * c;
    dotBelowO += c * below[q];
    dotBeyond += c * beyond[q];
  }
  int64_t pl = (sl * sl - sqL) / 2, po = (so * so - sqO) / 2;
  int64_t listedApart = pairsListedTotal + pl - (listedTotal * sl - dotTotal);  // e2L(t - n)
  int64_t f = dotBelowL - pl, g = dotBelowO - po, h = dotBeyond - po;
  s->apart += (T)po * (T)listedApart;
  s->pairsOther += po;
  s->pairsListed += pl;
  s->both += (T)pl * (T)po;
  s->fg += (T)f * (T)g;
  s->fh += (T)f * (T)h;
  if (sl > 0 && so > 0) {
    int other = quadrants - listed;
    int64_t *cross = work->cross.data();
    if (!s->crossed) {
      std::fill(work->cross.begin(), work->cross.end(), 0);
      s->crossed = true;
    }
    for (int i = 0; i < listed; i++) {
      if (n[i] == 0) continue;
      int64_t *row = cross + (size_t)i * (size_t)other;
      for (int k = 0; k < other; k++) row[k] += (int64_t)n[i] * n[listed + k];
    }
  }
}

// Sets x to the counts of work->tree at `branch`, each 4-set weighted by the
// product of its leaves' weights, and *m to the 4-sets of the tree's leaves
// around the branch, weighted alike (kListed, kOther as for addDirection).
template <typename T, int kListed, int kOther>
void branchOfTree(const treeBranch &branch, supportWork *work, wideCount x[3], wideCount *m) {
  x[0] = x[1] = x[2] = 0;
  *m = 0;
  const supportTree &t = work->tree;
  assert(kListed == 0 || (branch.listed == kListed && branch.other == kOther));
  const int listed = kListed ? kListed : branch.listed;
  const int other = kListed ? kOther : branch.other;
  const int quadrants = listed + other;
  size_t nq = (size_t)quadrants;
  work->colour.resize((size_t)t.count);
  work->total.assign(nq, 0);
  for (int v = 0; v < t.count; v++)
    if (t.rank[(size_t)v] >= 0) {
      int q = quadrantOfRank(branch, t.rank[(size_t)v]);
      work->colour[(size_t)v] = q;
      work->total[(size_t)q] += t.weight[(size_t)v];
    }
  const int64_t *total = work->total.data();
  work->below.assign(nq, 0);
  work->beyond.assign(nq, 0);
  int64_t listedTotal = 0, listedSquares = 0, otherTotal = 0, otherSquares = 0;
  for (int q = 0; q < listed; q++) {
    work->below[(size_t)q] = listedTotal;
    listedTotal += total[q];
    listedSquares += total[q] * total[q];
  }
  for (int q = listed; q < quadrants; q++) {
    work->below[(size_t)q] = otherTotal;
    otherTotal += total[q];
    otherSquares += total[q] * total[q];
  }
  for (int q = quadrants - 1, after = 0; q >= listed; q--) {
    work->beyond[(size_t)q] = after;
    after += (int)total[q];
  }
  int64_t pairsListedTotal = (listedTotal * listedTotal - listedSquares) / 2;
  int64_t pairsOtherTotal = (otherTotal * otherTotal - otherSquares) / 2;
  if (pairsListedTotal == 0 || pairsOtherTotal == 0) return;  // no 4-set around the branch
  *m = (wideCount)pairsListedTotal * (wideCount)pairsOtherTotal;

  work->counts.resize((size_t)t.count * nq);
  work->above.resize(nq);
  work->cross.resize((size_t)listed * (size_t)other);
  work->colPrefix.resize((size_t)other);
  T sum[3] = {0, 0, 0};
  for (int v = t.count - 1; v >= 0; v--) {
    if (t.rank[(size_t)v] >= 0) continue;
    int *mine = work->counts.data() + (size_t)v * nq;
    std::fill(mine, mine + nq, 0);
    nodeSums<T> s = {0, 0, 0, 0, 0, 0, false};
    for (int e = t.sonStart[(size_t)v]; e < t.sonStart[(size_t)v + 1]; e++) {
      int son = t.sons[(size_t)e];
      if (t.rank[(size_t)son] >= 0) {
        mine[work->colour[(size_t)son]] += t.weight[(size_t)son];
        continue;
      }
      const int *n = work->counts.data() + (size_t)son * nq;
      for (size_t q = 0; q < nq; q++) mine[q] += n[q];
      addDirection<T, kListed, kOther>(n, listed, quadrants, pairsListedTotal, listedTotal, work,
                                       &s);
    }
    if (v > 0) {
      int *n = work->above.data();
      for (size_t q = 0; q < nq; q++) n[q] = (int)total[q] - mine[q];
      addDirection<T, kListed, kOther>(n, listed, quadrants, pairsListedTotal, listedTotal, work,
                                       &s);
    }
    T meetPrefix = 0, meetSuffix = 0;  // sum_{i<j,k<l} M[i][k] M[j][l], and M[i][l] M[j][k]
    if (s.crossed) {
      const int64_t *cross = work->cross.data();
      int64_t *colPrefix = work->colPrefix.data();
      std::fill(colPrefix, colPrefix + other, 0);
      for (int j = 0; j < listed; j++) {
        const int64_t *row = cross + (size_t)j * (size_t)other;
        int64_t run = 0;
        for (int l = 0; l < other; l++) {
          meetPrefix += (T)row[l] * (T)run;
          run += colPrefix[l];
        }
        run = 0;
        for (int k = other - 1; k >= 0; k--) {
          meetSuffix += (T)row[k] * (T)run;
          run += colPrefix[k];
        }
        for (int l = 0; l < other; l++) colPrefix[l] += row[l];
      }
    }
    T ab = s.apart - (T)s.pairsOther * (T)s.pairsListed + s.both;
    T ac = s.fg - meetPrefix + s.both;
    T ad = s.fh - meetSuffix + s.both;
    assert(ab >= 0 && ac >= 0 && ad >= 0);
    sum[0] += ab;
    sum[1] += ac;
    sum[2] += ad;
  }
  for (int p = 0; p < 3; p++) x[p] = (wideCount)sum[p];
}

// Reduces `gene` (weighing its leaves when `weigh`) and calls
// use(b, x, m, tree) with its counts at every branch b (branchOfTree).
template <typename Use>
void forEachBranch(const treeBranches &tree, const int *rankOfSpecies, int largestId,
                   const geneTreeView &gene, bool weigh, supportWork *work, Use use) {
  int leaves = reduceTree(gene, rankOfSpecies, largestId, tree.leaves, weigh, work);
  if (leaves < 4) return;
  // A weighted tree's tuples are bounded by its total weight as a plain one's
  // by its leaves.
  bool narrow = work->tree.weightTotal <= kNarrowLeaves;
  wideCount x[3], m;
  for (size_t b = 0; b < tree.branches.size(); b++) {
    const treeBranch &br = tree.branches[b];
    bool three = br.listed == 2 && br.other == 2;  // both ends nodes of three branches
    if (narrow) {
      if (three)
        branchOfTree<int64_t, 2, 2>(br, work, x, &m);
      else
        branchOfTree<int64_t, 0, 0>(br, work, x, &m);
    } else {
      if (three)
        branchOfTree<__int128, 2, 2>(br, work, x, &m);
      else
        branchOfTree<__int128, 0, 0>(br, work, x, &m);
    }
    use(b, x, m, work->tree);
  }
}

// e2 of the sizes of quadrants from..to-1.
wideCount pairsApart(const std::vector<int> &size, int from, int to) {
  wideCount all = 0, squares = 0;
  for (int q = from; q < to; q++) {
    all += (wideCount)size[(size_t)q];
    squares += (wideCount)size[(size_t)q] * (wideCount)size[(size_t)q];
  }
  return (all * all - squares) / 2;
}

}  // namespace

void geneBranchCounts(const treeBranches &tree, const int *rankOfSpecies, int largestId,
                      const geneTreeView *genes, size_t geneCount, int threads,
                      std::vector<branchCounts> *counts) {
  size_t branches = tree.branches.size();
  counts->assign(branches, branchCounts{{0, 0, 0}, 0});
  for (size_t b = 0; b < branches; b++) {
    const treeBranch &br = tree.branches[b];
    (*counts)[b].m = pairsApart(br.quadrantSize, 0, br.listed) *
                     pairsApart(br.quadrantSize, br.listed, br.listed + br.other);
  }
  if (branches == 0 || geneCount == 0) return;
  if (threads < 1) threads = 1;
  if ((size_t)threads > geneCount) threads = (int)geneCount;
  std::vector<supportWork> works((size_t)threads);
  std::atomic<size_t> nextGene(0);
  auto run = [&](supportWork *work) {
    work->x.assign(branches, {0, 0, 0});
    auto use = [&](size_t b, const wideCount x[3], wideCount, const supportTree &) {
      for (int p = 0; p < 3; p++) work->x[b][(size_t)p] += x[p];
    };
    for (size_t i = nextGene++; i < geneCount; i = nextGene++)
      forEachBranch(tree, rankOfSpecies, largestId, genes[i], false, work, use);
  };
  runOnThreads(threads, [&](int k) { run(&works[(size_t)k]); });
  for (const supportWork &work : works)
    for (size_t b = 0; b < branches; b++)
      for (int p = 0; p < 3; p++) (*counts)[b].x[p] += work.x[b][(size_t)p];
}

namespace {

// A sum of quotients num / den, each rounded down to a multiple of 2^-64: the
// whole parts and the parts in units of 2^-64 (each below 2^64, so fewer than
// 2^64 quotients never overflow), summed as integers in any order.
struct shareSum {
  wideCount whole;
  wideCount part;
};

// Adds num / den to *sum; 0 < den < 2^127.
void addShare(shareSum *sum, wideCount num, wideCount den) {
  assert(den > 0 && den >> 127 == 0);
  sum->whole += num / den;
  wideCount rest = num % den, part;
  if (den >> 64 == 0) {
    part = (rest << 64) / den;
  } else {
    part = 0;
    for (int k = 0; k < 64; k++) {  // rest < den < 2^127: the shift never overflows
      rest <<= 1;
      part <<= 1;
      if (rest >= den) {
        rest -= den;
        part |= 1;
      }
    }
  }
  sum->part += part;
}

// The sum as a double.
double shareValue(const shareSum &sum) {
  return (double)(sum.whole + (sum.part >> 64)) + (double)(uint64_t)sum.part * 0x1p-64;
}

// What one thread gathers at one branch over its gene trees.
struct shareWork {
  wideCount x[3];     // plain trees' x_g, summed
  wideCount f[3];     // x_g / m_g (at most 1) of every tree, in units of 2^-64
  wideCount commonM;  // the m_g of the first plain tree with m_g > 0
  long long genes;    // trees with m_g > 0
  bool mixed;         // whether some tree's m_g differs from it, or some tree is weighted
  bool repeats;       // whether some weighted tree has m_g > 0
};

// x / m for x <= m, in units of 2^-64, rounded down: at most 2^64.
wideCount fraction64(wideCount x, wideCount m) {
  shareSum one = {0, 0};
  addShare(&one, x, m);
  return (one.whole << 64) + one.part;
}

}  // namespace

void geneBranchShares(const treeBranches &tree, const int *rankOfSpecies, int largestId,
                      const geneTreeView *genes, size_t geneCount, int threads,
                      std::vector<branchShares> *shares) {
  size_t branches = tree.branches.size();
  shares->assign(branches, branchShares());
  if (branches == 0 || geneCount == 0) return;
  if (threads < 1) threads = 1;
  if ((size_t)threads > geneCount) threads = (int)geneCount;
  std::vector<supportWork> works((size_t)threads);
  std::vector<std::vector<shareWork>> sums((size_t)threads);
  // The weighted trees' x_g, summed: made when a thread meets its first one.
  std::vector<std::vector<std::array<shareSum, 3>>> repeated((size_t)threads);
  std::atomic<size_t> nextGene(0);
  auto run = [&](int k) {
    std::vector<shareWork> &mine = sums[(size_t)k];
    mine.assign(branches, shareWork());
    auto use = [&](size_t b, const wideCount x[3], wideCount m, const supportTree &t) {
      if (m == 0) return;
      shareWork &s = mine[b];
      for (int p = 0; p < 3; p++) s.f[p] += fraction64(x[p], m);
      if (t.repeats) {
        std::vector<std::array<shareSum, 3>> &weighted = repeated[(size_t)k];
        if (weighted.empty()) weighted.assign(branches, std::array<shareSum, 3>());
        wideCount scale4 = (wideCount)t.scale * (wideCount)t.scale;
        scale4 *= scale4;
        for (int p = 0; p < 3; p++) addShare(&weighted[b][(size_t)p], x[p], scale4);
        s.repeats = s.mixed = true;
      } else {
        for (int p = 0; p < 3; p++) s.x[p] += x[p];
        if (s.genes == 0)
          s.commonM = m;
        else if (m != s.commonM)
          s.mixed = true;
      }
      s.genes++;
    };
    for (size_t i = nextGene++; i < geneCount; i = nextGene++)
      forEachBranch(tree, rankOfSpecies, largestId, genes[i], true, &works[(size_t)k], use);
  };
  runOnThreads(threads, run);
  const wideCount low64 = ~(wideCount)0 >> 64;
  for (size_t b = 0; b < branches; b++) {
    shareWork all = shareWork();
    shareSum weighted[3] = {{0, 0}, {0, 0}, {0, 0}};
    for (size_t k = 0; k < sums.size(); k++) {
      const shareWork &s = sums[k][b];
      if (s.genes == 0) continue;
      for (int p = 0; p < 3; p++) {
        all.x[p] += s.x[p];
        all.f[p] += s.f[p];
      }
      all.mixed = all.mixed || s.mixed || (all.genes > 0 && s.commonM != all.commonM);
      if (all.genes == 0) all.commonM = s.commonM;
      all.genes += s.genes;
      all.repeats = all.repeats || s.repeats;
      if (!s.repeats) continue;
      for (int p = 0; p < 3; p++) {
        weighted[p].whole += repeated[k][b][(size_t)p].whole;
        weighted[p].part += repeated[k][b][(size_t)p].part;
      }
    }
    branchShares &out = (*shares)[b];
    for (int p = 0; p < 3; p++) {
      out.x[p] = all.x[p];
      out.repeatedX[p] = all.repeats ? shareValue(weighted[p]) : 0.0;
      // Trees that all hold the same 4-sets around the branch give x / m,
      // formed as the pooled counts have always been.
      if (all.genes == 0)
        out.f[p] = 0;
      else if (!all.mixed)
        out.f[p] = shareOfCounts(all.x[p], all.commonM);
      else
        out.f[p] = shareValue(shareSum{all.f[p] >> 64, all.f[p] & low64});
    }
    out.repeats = all.repeats;
    out.genes = all.genes;
  }
}

// A level's pair counts from gene trees.
//
// Each tree is first reduced to what the level can see: leaves outside the
// level are dropped, every rooted subtree whose level leaves all lie in one
// element becomes one leaf of that element weighing its number of leaves
// (a 4-set with two leaves of one element never counts, and all leaves of such
// a subtree see the rest of the tree alike), and nodes left with one son are
// suppressed.
//
// For two leaves x (element e) and y (element f), take the path between them.
// Removing its nodes leaves components, one per branch off the path at each
// inner path node.  Two more leaves k, l of distinct elements other than e, f
// lying in one component give xy|kl (a same-side pair: badEdges(e, f)); lying
// in components at two different path nodes, they split x from y (goodEdges);
// lying in two components at one path node, all four meet there and the 4-set
// counts nowhere.  With N the weight of a component and s_c its weight in
// element c, the pairs it holds of distinct elements other than e, f are
//     h = (N^2 - sum_c s_c^2) / 2 - s_e (N - s_e) - s_f (N - s_f) + s_e s_f,
// so badEdges(e, f) gains w_x w_y times the sum of h over the components and
// goodEdges(e, f) gains w_x w_y times the pairs of the whole tree minus the sum
// of h over the union of the components at each path node.
//
// An element with one leaf in the reduced tree has s = 0 in every component
// off a path that ends at that leaf, so only elements with two leaves or more
// ("multi" elements, few in practice) carry terms of their own.
#include "genetrees/gene_counts.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <vector>

#include "base/cores.h"

namespace {

// ---- the reduced tree ----

// A reduced tree with its subtree sums, rooted at node 0, nodes in pre-order.
struct levelTree {
  int count = 0;
  std::vector<int> father;      // -1 at the root
  std::vector<int> colour;      // the element of a leaf, -1 on an internal node
  std::vector<int64_t> weight;  // level leaves a leaf stands for, 0 on an internal node
  std::vector<int> sonStart;    // sons of v: sons[sonStart[v] .. sonStart[v + 1])
  std::vector<int> sons;
  int multi = 0;                 // number of multi elements
  std::vector<int> multiOf;      // per element: its multi rank, -1 (n entries, kept at -1)
  std::vector<int> leavesOf;     // per element: its leaves in the tree (n entries, kept at 0)
  std::vector<int> multiColour;  // element of each multi rank
  // Subtree sums of node v: weight, sum of squared weights of the leaves of
  // one-leaf elements, and the weight of each multi element (multi per node).
  std::vector<int64_t> down, downSquares, downMulti;
  int64_t total = 0, totalSquares = 0;  // of the whole tree, over all elements
  std::vector<int64_t> colourTotal;     // per element (n entries, kept at 0)
};

// A part of the tree as the formulas read it: weight, squares of one-leaf
// elements, and the multi weights (`multi` entries).
struct side {
  int64_t weight, squares;
  const int64_t *multi;
};

// Scratch of one thread, kept between trees.
struct countWork {
  levelTree tree;
  std::vector<int> state, coloured, up;
  std::vector<int64_t> wt;
  std::vector<char> hasSon;
  // the walk from one source
  std::vector<int64_t> accSame, accUnion, accSameMulti, accUnionMulti;
  std::vector<int> stackNode, stackFrom;
  std::vector<side> sides;
  std::vector<int64_t> sideMulti, restMulti, unionMulti, branchPairs, sumCorrection, correction;
  std::vector<int> next;
  // the pairs by meeting node
  std::vector<int64_t> sonPairs, prefixSame, prefixUnion, czSame, czUnion;
  std::vector<int64_t> sonCross, crossSame, crossUnion, czCrossSame, czCrossUnion;
  std::vector<int64_t> leafOwnSame, leafOwnUnion, leafToSame, leafToUnion, czPairSame, czPairGood;
  std::vector<int64_t> rankToSame, rankToUnion;  // leafToSame and leafToUnion by rank, then leaf
  std::vector<int> leafMulti;
  std::vector<int> end, singleBefore, multiBefore, multiNode, singleNode;
  std::vector<int> singleColour;
  std::vector<int64_t> singleWeight, singleSame, singleUnion;
  std::vector<int64_t> halfGood, halfBad;  // n x n, each unordered pair on one side
};

// Reduces `gene` to its level tree in work->tree; false when it holds fewer
// than 4 leaves, so no quartet.
bool reduceTree(const geneTreeView &gene, const int *blockOf, int n, countWork *work) {
  int count = gene.count;
  std::vector<int> &state = work->state;  // -2 no level leaf, -1 several elements, else the one
  work->state.assign((size_t)count, -2);
  work->coloured.assign((size_t)count, 0);  // sons holding level leaves
  work->wt.assign((size_t)count, 0);
  work->hasSon.assign((size_t)count, 0);
  work->up.assign((size_t)count, -1);
  for (int i = 1; i < count; i++) {
    assert(gene.father[i] >= 0 && gene.father[i] < i);
    work->hasSon[(size_t)gene.father[i]] = 1;
  }
  for (int i = count - 1; i >= 0; i--) {
    if (!work->hasSon[(size_t)i]) {
      int sp = gene.species[i];
      assert(sp >= 0);
      int c = blockOf[sp];
      assert(c < n);
      if (c >= 0) {
        state[(size_t)i] = c;
        work->wt[(size_t)i] = gene.leafWeight != nullptr ? gene.leafWeight[i] : 1;
      }
    }
    if (i > 0 && state[(size_t)i] != -2) {
      size_t f = (size_t)gene.father[i];
      work->coloured[f]++;
      work->wt[f] += work->wt[(size_t)i];
      if (state[f] == -2)
        state[f] = state[(size_t)i];
      else if (state[f] != state[(size_t)i])
        state[f] = -1;
    }
  }
  levelTree &t = work->tree;
  t.count = 0;
  t.father.clear();
  t.colour.clear();
  t.weight.clear();
  if (state[0] != -1) return false;
  for (int i = 0; i < count; i++) {
    int fa = i > 0 ? gene.father[i] : -1;
    if (fa >= 0 && state[(size_t)fa] != -1) continue;  // inside a one-element subtree
    if (state[(size_t)i] == -2) continue;
    int newFather = fa >= 0 ? work->up[(size_t)fa] : -1;
    if (state[(size_t)i] >= 0) {
      t.father.push_back(newFather);
      t.colour.push_back(state[(size_t)i]);
      t.weight.push_back(work->wt[(size_t)i]);
    } else if (work->coloured[(size_t)i] >= 2) {
      work->up[(size_t)i] = (int)t.father.size();
      t.father.push_back(newFather);
      t.colour.push_back(-1);
      t.weight.push_back(0);
    } else {
      work->up[(size_t)i] = newFather;
    }
  }
  t.count = (int)t.father.size();
  int leaves = 0;
  for (int v = 0; v < t.count; v++) leaves += t.colour[(size_t)v] >= 0;
  return leaves >= 4;
}

// Fills the sons, the multi elements and the subtree sums of work->tree.
void sumTree(int n, levelTree *t) {
  int count = t->count;
  sonArrays(t->father.data(), count, &t->sonStart, &t->sons);
  if ((int)t->multiOf.size() != n) {
    t->multiOf.assign((size_t)n, -1);
    t->leavesOf.assign((size_t)n, 0);
    t->colourTotal.assign((size_t)n, 0);
  }
  t->multi = 0;
  t->multiColour.clear();
  for (int v = 0; v < count; v++) {
    int c = t->colour[(size_t)v];
    if (c < 0) continue;
    t->colourTotal[(size_t)c] += t->weight[(size_t)v];
    if (++t->leavesOf[(size_t)c] == 2) {
      t->multiOf[(size_t)c] = t->multi++;
      t->multiColour.push_back(c);
    }
  }
  size_t k = (size_t)t->multi;
  t->down.assign((size_t)count, 0);
  t->downSquares.assign((size_t)count, 0);
  t->downMulti.assign((size_t)count * k, 0);
  for (int v = count - 1; v >= 0; v--) {
    size_t sv = (size_t)v;
    int c = t->colour[sv];
    if (c >= 0) {
      t->down[sv] = t->weight[sv];
      int m = t->multiOf[(size_t)c];
      if (m < 0)
        t->downSquares[sv] = t->weight[sv] * t->weight[sv];
      else
        t->downMulti[sv * k + (size_t)m] = t->weight[sv];
    }
    if (v > 0) {
      size_t f = (size_t)t->father[sv];
      t->down[f] += t->down[sv];
      t->downSquares[f] += t->downSquares[sv];
      for (size_t m = 0; m < k; m++) t->downMulti[f * k + m] += t->downMulti[sv * k + m];
    }
  }
  t->total = t->down[0];
  t->totalSquares = t->downSquares[0];
  for (size_t m = 0; m < k; m++) t->totalSquares += t->downMulti[m] * t->downMulti[m];
}

// Puts the per-element tables of `t` back to their resting values.
void clearTree(levelTree *t) {
  for (int v = 0; v < t->count; v++) {
    int c = t->colour[(size_t)v];
    if (c < 0) continue;
    t->leavesOf[(size_t)c] = 0;
    t->multiOf[(size_t)c] = -1;
    t->colourTotal[(size_t)c] = 0;
  }
}

// ---- one source ----

// Pairs of distinct elements in `s`, none of them the source's element e (its
// multi rank `me`, -1 for a one-leaf element, whose weight off the path is 0).
int64_t pairsBesideSource(const side &s, int k, int me) {
  int64_t squares = s.squares;
  for (int m = 0; m < k; m++) squares += s.multi[m] * s.multi[m];
  int64_t pairs = (s.weight * s.weight - squares) / 2;
  if (me >= 0) pairs -= s.multi[me] * (s.weight - s.multi[me]);
  return pairs;
}

// The correction of pairsBesideSource for the target's multi element of rank mf.
int64_t targetCorrection(const side &s, int me, int mf) {
  int64_t sf = s.multi[mf];
  int64_t g = -sf * (s.weight - sf);
  if (me >= 0) g += s.multi[me] * sf;
  return g;
}

// The pairs of distinct elements other than e and f in the whole tree.
int64_t pairsBesideBoth(const levelTree &t, int e, int f) {
  int64_t se = t.colourTotal[(size_t)e], sf = t.colourTotal[(size_t)f];
  int64_t rest = t.total - se - sf;
  return (rest * rest - (t.totalSquares - se * se - sf * sf)) / 2;
}

// Walks the tree from leaf x and adds the pair (x, y) for every leaf y with a
// different element that `wanted(y)` accepts, at (e, f) of the half matrices.
template <class Wanted>
void walkFrom(const levelTree &t, int x, int n, countWork *work, Wanted wanted) {
  int k = t.multi;
  size_t sk = (size_t)k;
  int e = t.colour[(size_t)x];
  int me = t.multiOf[(size_t)e];
  int64_t wx = t.weight[(size_t)x];
  work->accSame.resize((size_t)t.count);
  work->accUnion.resize((size_t)t.count);
  work->accSameMulti.resize((size_t)t.count * sk);
  work->accUnionMulti.resize((size_t)t.count * sk);
  work->restMulti.resize(sk);
  work->unionMulti.resize(sk);
  int64_t *good = work->halfGood.data() + (size_t)e * (size_t)n;
  int64_t *bad = work->halfBad.data() + (size_t)e * (size_t)n;

  int start = t.father[(size_t)x];
  work->accSame[(size_t)start] = 0;
  work->accUnion[(size_t)start] = 0;
  for (size_t m = 0; m < sk; m++) {
    work->accSameMulti[(size_t)start * sk + m] = 0;
    work->accUnionMulti[(size_t)start * sk + m] = 0;
  }
  work->stackNode.assign(1, start);
  work->stackFrom.assign(1, x);
  while (!work->stackNode.empty()) {
    int v = work->stackNode.back();
    int from = work->stackFrom.back();
    work->stackNode.pop_back();
    work->stackFrom.pop_back();
    size_t sv = (size_t)v;
    if (t.colour[sv] >= 0) {
      int f = t.colour[sv];
      if (f == e || !wanted(v)) continue;
      int mf = t.multiOf[(size_t)f];
      int64_t same = work->accSame[sv], unionPairs = work->accUnion[sv];
      if (mf >= 0) {
        same += work->accSameMulti[sv * sk + (size_t)mf];
        unionPairs += work->accUnionMulti[sv * sk + (size_t)mf];
      }
      int64_t w = wx * t.weight[sv];
      bad[f] += w * same;
      good[f] += w * (pairsBesideBoth(t, e, f) - unionPairs);
      continue;
    }
    // The branches of v other than `from`: its sons, and its father's side.
    int fa = t.father[sv];
    bool fromSon = from != fa;
    int first = t.sonStart[sv], last = t.sonStart[sv + 1];
    work->sideMulti.resize(sk);
    std::vector<side> &sides = work->sides;
    std::vector<int> &next = work->next;
    sides.clear();
    next.clear();
    for (int i = first; i < last; i++) {
      int u = t.sons[(size_t)i];
      if (u == from) continue;
      size_t su = (size_t)u;
      sides.push_back({t.down[su], t.downSquares[su], t.downMulti.data() + su * sk});
      next.push_back(u);
    }
    // The whole tree but `from`'s side, and the father's side when it is a branch.
    int64_t *fatherMulti = work->sideMulti.data();
    side rest;
    if (fromSon) {
      size_t su = (size_t)from;
      // the root's sums are the whole tree's
      for (size_t m = 0; m < sk; m++)
        work->restMulti[m] = t.downMulti[m] - t.downMulti[su * sk + m];
      rest = {t.total - t.down[su], t.downSquares[0] - t.downSquares[su], work->restMulti.data()};
      if (fa >= 0) {
        for (size_t m = 0; m < sk; m++) fatherMulti[m] = t.downMulti[m] - t.downMulti[sv * sk + m];
        sides.push_back({t.total - t.down[sv], t.downSquares[0] - t.downSquares[sv], fatherMulti});
        next.push_back(fa);
      }
    } else {
      rest = {t.down[sv], t.downSquares[sv], t.downMulti.data() + sv * sk};
    }
    int64_t sumPairs = 0;
    std::vector<int64_t> &pairs = work->branchPairs;
    pairs.resize(sides.size());
    for (size_t b = 0; b < sides.size(); b++) {
      pairs[b] = pairsBesideSource(sides[b], k, me);
      sumPairs += pairs[b];
    }
    std::vector<int64_t> &sumCorrection = work->sumCorrection, &correction = work->correction;
    sumCorrection.assign(sk, 0);
    correction.resize(sides.size() * sk);
    for (size_t b = 0; b < sides.size(); b++)
      for (int m = 0; m < k; m++) {
        correction[b * sk + (size_t)m] = targetCorrection(sides[b], me, m);
        sumCorrection[(size_t)m] += correction[b * sk + (size_t)m];
      }
    for (size_t b = 0; b < sides.size(); b++) {
      size_t u = (size_t)next[b];
      for (size_t m = 0; m < sk; m++) work->unionMulti[m] = rest.multi[m] - sides[b].multi[m];
      side joined = {rest.weight - sides[b].weight, rest.squares - sides[b].squares,
                     work->unionMulti.data()};
      work->accSame[u] = work->accSame[sv] + sumPairs - pairs[b];
      work->accUnion[u] = work->accUnion[sv] + pairsBesideSource(joined, k, me);
      for (int m = 0; m < k; m++) {
        size_t sm = (size_t)m;
        work->accSameMulti[u * sk + sm] =
            work->accSameMulti[sv * sk + sm] + sumCorrection[sm] - correction[b * sk + sm];
        work->accUnionMulti[u * sk + sm] =
            work->accUnionMulti[sv * sk + sm] + targetCorrection(joined, me, m);
      }
      work->stackNode.push_back(next[b]);
      work->stackFrom.push_back(v);
    }
  }
}

// ---- pairs by the node where their paths meet ----
//
// When neither x nor y belongs to a multi element, every component off the
// path, and every union of components at a path node, is judged by its pairs
// of distinct elements alone, whatever e and f are.  What a path node adds then
// depends only on the two branches the path takes there, so rooted at node 0
// the sums along the path x .. z .. y (z where the paths from x and y to the
// root meet, entered through sons a and b) are prefix sums down the root path:
//     same(x, y) = S(x) - S(a) + S(y) - S(b) + (what z adds for a and b),
// where S(u) sums, over u and its ancestors below the root, what father(u)
// adds for a path through u and father(u) (the same in both directions).  With
// one leaf in a multi element m the components are judged with m's own pairs
// taken off; each multi element has its own prefix sums for that.  Pairs of two
// leaves in multi elements take both classes' sums and the s_e s_f terms.

// Pairs of distinct elements in a part of weight `weight`, `squares` summing its
// squared element weights, and weight `sm` in the class's multi element (0 for
// class 0, the pairs of one-leaf elements alone).
inline int64_t classPairs(int64_t weight, int64_t squares, int64_t sm) {
  return (weight * weight - squares) / 2 - sm * (weight - sm);
}

// Pairs of two multi elements e and f judge a part by
//     h_ef = h_e + h_f - h + s_e s_f
// (h the pairs of distinct elements, h_e with e's pairs taken off), so they
// take the prefix sums of both classes, less the plain ones, plus those of
// s_e s_f, one table per pair of multi elements.  With `cross` false, those
// tables would be too big: the pairs are added without the s_e s_f terms, and
// addMultiPairTerms adds those.
void addPairsByMeetingNode(const levelTree &t, int n, bool cross, countWork *work) {
  int count = t.count;
  int k = t.multi;
  size_t sk = (size_t)k, sc = (size_t)count, classes = sk + 1;
  const int64_t *dm = t.downMulti.data();
  auto squaresDown = [&](size_t u) {
    int64_t q = t.downSquares[u];
    for (size_t m = 0; m < sk; m++) q += dm[u * sk + m] * dm[u * sk + m];
    return q;
  };
  // Pairs of class c in the part down(u), the father's side of u, down(father) minus down(u).
  work->sonPairs.assign(classes * sc, 0);
  work->prefixSame.assign(classes * sc, 0);
  work->prefixUnion.assign(classes * sc, 0);
  std::vector<int64_t> &sonPairs = work->sonPairs, &prefixSame = work->prefixSame,
                       &prefixUnion = work->prefixUnion;
  std::vector<int64_t> squaresOfDown(sc), squaresOfUp(sc);
  for (size_t u = 0; u < sc; u++) {
    squaresOfDown[u] = squaresDown(u);
    int64_t q = t.downSquares[0] - t.downSquares[u];
    for (size_t m = 0; m < sk; m++) q += (dm[m] - dm[u * sk + m]) * (dm[m] - dm[u * sk + m]);
    squaresOfUp[u] = q;
  }
  auto pairsDown = [&](size_t c, size_t u) {
    return classPairs(t.down[u], squaresOfDown[u], c == 0 ? 0 : dm[u * sk + c - 1]);
  };
  auto pairsUp = [&](size_t c, size_t u) {
    return classPairs(t.total - t.down[u], squaresOfUp[u],
                      c == 0 ? 0 : dm[c - 1] - dm[u * sk + c - 1]);
  };
  for (size_t u = 1; u < sc; u++) {
    size_t f = (size_t)t.father[u];
    for (size_t c = 0; c < classes; c++) sonPairs[c * sc + f] += pairsDown(c, u);
  }
  for (size_t u = 1; u < sc; u++) {
    size_t f = (size_t)t.father[u];
    int64_t q = t.downSquares[f] - t.downSquares[u];
    for (size_t m = 0; m < sk; m++)
      q += (dm[f * sk + m] - dm[u * sk + m]) * (dm[f * sk + m] - dm[u * sk + m]);
    int64_t joinWeight = t.down[f] - t.down[u];
    for (size_t c = 0; c < classes; c++) {
      int64_t sm = c == 0 ? 0 : dm[f * sk + c - 1] - dm[u * sk + c - 1];
      prefixSame[c * sc + u] = prefixSame[c * sc + f] + sonPairs[c * sc + f] - pairsDown(c, u);
      prefixUnion[c * sc + u] = prefixUnion[c * sc + f] + classPairs(joinWeight, q, sm);
    }
  }
  // Tables of s_e s_f, pair (m1 < m2) of multi ranks at m2 * (m2 - 1) / 2 + m1.
  size_t crossPairs = cross ? sk * (sk - 1) / 2 : 0;
  std::vector<int64_t> &sonCross = work->sonCross, &crossSame = work->crossSame,
                       &crossUnion = work->crossUnion;
  if (cross) {
    sonCross.assign(crossPairs * sc, 0);
    crossSame.assign(crossPairs * sc, 0);
    crossUnion.assign(crossPairs * sc, 0);
    work->czCrossSame.resize(crossPairs);
    work->czCrossUnion.resize(crossPairs);
    for (size_t u = 1; u < sc; u++) {
      size_t f = (size_t)t.father[u];
      const int64_t *su = dm + u * sk;
      for (size_t m2 = 1, p = 0; m2 < sk; m2++)
        for (size_t m1 = 0; m1 < m2; m1++, p++) sonCross[p * sc + f] += su[m1] * su[m2];
    }
    for (size_t u = 1; u < sc; u++) {
      size_t f = (size_t)t.father[u];
      const int64_t *su = dm + u * sk, *sf = dm + f * sk;
      for (size_t m2 = 1, p = 0; m2 < sk; m2++)
        for (size_t m1 = 0; m1 < m2; m1++, p++) {
          crossSame[p * sc + u] = crossSame[p * sc + f] + sonCross[p * sc + f] - su[m1] * su[m2];
          crossUnion[p * sc + u] = crossUnion[p * sc + f] + (sf[m1] - su[m1]) * (sf[m2] - su[m2]);
        }
    }
  }

  // Leaves in pre-order, one-leaf elements and multi elements apart; the
  // leaves below v are [before[v], before[end[v]]) of each list.
  work->end.resize(sc);
  for (int v = 0; v < count; v++) work->end[(size_t)v] = v + 1;
  for (int v = count - 1; v > 0; v--) {
    size_t f = (size_t)t.father[(size_t)v];
    work->end[f] = std::max(work->end[f], work->end[(size_t)v]);
  }
  work->singleBefore.assign(sc + 1, 0);
  work->multiBefore.assign(sc + 1, 0);
  work->singleColour.clear();
  work->singleWeight.clear();
  work->singleSame.clear();
  work->singleUnion.clear();
  work->multiNode.clear();
  work->singleNode.clear();
  for (int v = 0; v < count; v++) {
    size_t sv = (size_t)v;
    int c = t.colour[sv];
    work->singleBefore[sv + 1] = work->singleBefore[sv];
    work->multiBefore[sv + 1] = work->multiBefore[sv];
    if (c < 0) continue;
    if (t.multiOf[(size_t)c] >= 0) {
      work->multiNode.push_back(v);
      work->multiBefore[sv + 1]++;
    } else {
      work->singleNode.push_back(v);
      work->singleColour.push_back(c);
      work->singleWeight.push_back(t.weight[sv]);
      work->singleSame.push_back(prefixSame[sv]);
      work->singleUnion.push_back(prefixUnion[sv]);
      work->singleBefore[sv + 1]++;
    }
  }
  const int *sColour = work->singleColour.data();
  const int64_t *sWeight = work->singleWeight.data(), *sSame = work->singleSame.data(),
                *sUnion = work->singleUnion.data();
  size_t sn = (size_t)n;
  int64_t *halfGood = work->halfGood.data(), *halfBad = work->halfBad.data();
  work->czSame.resize(classes);
  work->czUnion.resize(classes);
  std::vector<int64_t> restMulti(sk);

  // Adds the pairs of multi leaves below `multiSide` with one-leaf leaves
  // below `singleSide`, the two sons of the meeting node.
  auto multiWithSingles = [&](size_t multiSide, size_t singleSide) {
    int lo = work->singleBefore[singleSide], hi = work->singleBefore[(size_t)work->end[singleSide]];
    int mLo = work->multiBefore[multiSide], mHi = work->multiBefore[(size_t)work->end[multiSide]];
    for (int i = mLo; i < mHi && lo < hi; i++) {
      size_t x = (size_t)work->multiNode[(size_t)i];
      int e = t.colour[x];
      size_t c = (size_t)t.multiOf[(size_t)e] + 1;
      int64_t wx = t.weight[x];
      int64_t sx = prefixSame[c * sc + x] + work->czSame[c];
      int64_t ux = prefixUnion[c * sc + x] + work->czUnion[c];
      const int64_t *ySame = prefixSame.data() + c * sc, *yUnion = prefixUnion.data() + c * sc;
      for (int j = lo; j < hi; j++) {
        int f = sColour[j];
        size_t y = (size_t)work->singleNode[(size_t)j];
        int64_t w = wx * sWeight[j];
        halfBad[(size_t)e * sn + (size_t)f] += w * (sx + ySame[y]);
        halfGood[(size_t)e * sn + (size_t)f] += w * (pairsBesideBoth(t, e, f) - ux - yUnion[y]);
      }
    }
  };

  // Per multi leaf (in multiNode order) and multi rank m: its own class's
  // prefix sums less the plain ones, and m's prefix sums with the s_e s_m ones.
  std::vector<int64_t> multiTotal;
  if (sk >= 2) {
    size_t leaves = work->multiNode.size();
    work->leafMulti.resize(leaves);
    work->leafOwnSame.resize(leaves);
    work->leafOwnUnion.resize(leaves);
    work->leafToSame.resize(leaves * sk);
    work->leafToUnion.resize(leaves * sk);
    if (!cross) {
      work->rankToSame.resize(leaves * sk);
      work->rankToUnion.resize(leaves * sk);
    }
    work->czPairSame.assign(sk * sk, 0);
    work->czPairGood.assign(sk * sk, 0);
    for (size_t i = 0; i < leaves; i++) {
      size_t x = (size_t)work->multiNode[i];
      size_t me = (size_t)t.multiOf[(size_t)t.colour[x]];
      work->leafMulti[i] = (int)me;
      work->leafOwnSame[i] = prefixSame[(me + 1) * sc + x] - prefixSame[x];
      work->leafOwnUnion[i] = prefixUnion[(me + 1) * sc + x] - prefixUnion[x];
      for (size_t m = 0; m < sk; m++) {
        int64_t same = prefixSame[(m + 1) * sc + x], unionPairs = prefixUnion[(m + 1) * sc + x];
        if (cross && m != me) {
          size_t p = me > m ? me * (me - 1) / 2 + m : m * (m - 1) / 2 + me;
          same += crossSame[p * sc + x];
          unionPairs += crossUnion[p * sc + x];
        }
        work->leafToSame[i * sk + m] = same;
        work->leafToUnion[i * sk + m] = unionPairs;
        if (!cross) {
          work->rankToSame[m * leaves + i] = same;
          work->rankToUnion[m * leaves + i] = unionPairs;
        }
      }
    }
    if (cross) multiTotal.resize(sk * sk);
    for (size_t m1 = 0; m1 < sk && cross; m1++)
      for (size_t m2 = 0; m2 < sk; m2++)
        multiTotal[m1 * sk + m2] =
            m1 == m2 ? 0 : pairsBesideBoth(t, t.multiColour[m1], t.multiColour[m2]);
  }

  // Adds the pairs of multi leaves below a with multi leaves below b, of
  // distinct elements, the two sons of meeting node z.
  auto multiWithMulti = [&](size_t z, size_t a, size_t b) {
    int aLo = work->multiBefore[a], aHi = work->multiBefore[(size_t)work->end[a]];
    int bLo = work->multiBefore[b], bHi = work->multiBefore[(size_t)work->end[b]];
    if (aLo == aHi || bLo == bHi) return;
    const int64_t *sa = dm + a * sk, *sb = dm + b * sk, *sz = dm + z * sk;
    for (size_t m2 = 1, p = 0; m2 < sk; m2++)
      for (size_t m1 = 0; m1 < m2; m1++, p++) {
        int64_t same = sonCross[p * sc + z] - sa[m1] * sa[m2] - sb[m1] * sb[m2];
        if (z > 0) same += (dm[m1] - sz[m1]) * (dm[m2] - sz[m2]);
        work->czCrossSame[p] = same - crossSame[p * sc + a] - crossSame[p * sc + b];
        work->czCrossUnion[p] =
            restMulti[m1] * restMulti[m2] - crossUnion[p * sc + a] - crossUnion[p * sc + b];
      }
    // What z adds to the pair of ranks (me, mf), and the pairs beside both
    // less the union part, over both orders.
    int64_t *czPairSame = work->czPairSame.data(), *czPairGood = work->czPairGood.data();
    for (size_t m2 = 1, p = 0; m2 < sk; m2++)
      for (size_t m1 = 0; m1 < m2; m1++, p++) {
        int64_t same =
            work->czSame[m1 + 1] + work->czSame[m2 + 1] - work->czSame[0] + work->czCrossSame[p];
        int64_t good = multiTotal[m1 * sk + m2] - (work->czUnion[m1 + 1] + work->czUnion[m2 + 1] -
                                                   work->czUnion[0] + work->czCrossUnion[p]);
        czPairSame[m1 * sk + m2] = czPairSame[m2 * sk + m1] = same;
        czPairGood[m1 * sk + m2] = czPairGood[m2 * sk + m1] = good;
      }
    for (int i = aLo; i < aHi; i++) {
      size_t si = (size_t)i;
      size_t x = (size_t)work->multiNode[si];
      int e = t.colour[x];
      size_t me = (size_t)t.multiOf[(size_t)e];
      const int64_t *toSame = work->leafToSame.data() + si * sk;
      const int64_t *toUnion = work->leafToUnion.data() + si * sk;
      const int64_t *pairSame = czPairSame + me * sk, *pairGood = czPairGood + me * sk;
      int64_t ownSame = work->leafOwnSame[si], ownUnion = work->leafOwnUnion[si];
      int64_t wx = t.weight[x];
      int64_t *goodRow = halfGood + (size_t)e * sn, *badRow = halfBad + (size_t)e * sn;
      for (int j = bLo; j < bHi; j++) {
        size_t sj = (size_t)j;
        size_t mf = (size_t)work->leafMulti[sj];
        if (me == mf) continue;
        size_t y = (size_t)work->multiNode[sj];
        int64_t same = ownSame + work->leafOwnSame[sj] + toSame[mf] +
                       work->leafToSame[sj * sk + me] + pairSame[mf];
        int64_t unionPairs =
            ownUnion + work->leafOwnUnion[sj] + toUnion[mf] + work->leafToUnion[sj * sk + me];
        int64_t w = wx * t.weight[y];
        int f = t.colour[y];
        badRow[f] += w * same;
        goodRow[f] += w * (pairGood[mf] - unionPairs);
      }
    }
  };

  // The same without the s_e s_f terms, which addMultiPairTerms adds for
  // every pair of multi elements at once: each pair of leaves in O(1).
  size_t multiLeaves = work->multiNode.size();
  auto multiWithMultiPlain = [&](size_t a, size_t b) {
    int aLo = work->multiBefore[a], aHi = work->multiBefore[(size_t)work->end[a]];
    int bLo = work->multiBefore[b], bHi = work->multiBefore[(size_t)work->end[b]];
    if (aLo == aHi || bLo == bHi) return;
    const int64_t *czSame = work->czSame.data(), *czUnion = work->czUnion.data();
    for (int i = aLo; i < aHi; i++) {
      size_t si = (size_t)i;
      size_t x = (size_t)work->multiNode[si];
      int e = t.colour[x];
      size_t me = (size_t)t.multiOf[(size_t)e];
      const int64_t *toSame = work->leafToSame.data() + si * sk;
      const int64_t *toUnion = work->leafToUnion.data() + si * sk;
      int64_t ownSame = work->leafOwnSame[si] + czSame[me + 1] - czSame[0];
      int64_t ownUnion = work->leafOwnUnion[si] + czUnion[me + 1] - czUnion[0];
      int64_t wx = t.weight[x];
      int64_t *goodRow = halfGood + (size_t)e * sn, *badRow = halfBad + (size_t)e * sn;
      // y's sums for x's rank, leaf after leaf
      const int64_t *ySame = work->rankToSame.data() + me * multiLeaves;
      const int64_t *yUnion = work->rankToUnion.data() + me * multiLeaves;
      for (int j = bLo; j < bHi; j++) {
        size_t sj = (size_t)j;
        size_t mf = (size_t)work->leafMulti[sj];
        if (me == mf) continue;
        size_t y = (size_t)work->multiNode[sj];
        int f = t.colour[y];
        int64_t same = ownSame + work->leafOwnSame[sj] + toSame[mf] + ySame[sj] + czSame[mf + 1];
        int64_t unionPairs =
            ownUnion + work->leafOwnUnion[sj] + toUnion[mf] + yUnion[sj] + czUnion[mf + 1];
        int64_t w = wx * t.weight[y];
        badRow[f] += w * same;
        goodRow[f] += w * (pairsBesideBoth(t, e, f) - unionPairs);
      }
    }
  };

  int64_t squaresAll = t.totalSquares, total = t.total;
  bool unitWeights = true;
  for (int64_t w : work->singleWeight) unitWeights = unitWeights && w == 1;
  for (int z = 0; z < count; z++) {
    size_t sz = (size_t)z;
    if (t.colour[sz] >= 0) continue;
    int first = t.sonStart[sz], last = t.sonStart[sz + 1];
    for (int i = first; i < last; i++)
      for (int j = i + 1; j < last; j++) {
        size_t a = (size_t)t.sons[(size_t)i], b = (size_t)t.sons[(size_t)j];
        // What z adds for a path entering through a and leaving through b, by class.
        int64_t restWeight = total - t.down[a] - t.down[b];
        int64_t restSquares = t.downSquares[0] - t.downSquares[a] - t.downSquares[b];
        for (size_t m = 0; m < sk; m++) {
          restMulti[m] = dm[m] - dm[a * sk + m] - dm[b * sk + m];
          restSquares += restMulti[m] * restMulti[m];
        }
        size_t used = k > 0 ? classes : 1;
        for (size_t c = 0; c < used; c++) {
          int64_t same = sonPairs[c * sc + sz] - pairsDown(c, a) - pairsDown(c, b);
          if (z > 0) same += pairsUp(c, sz);
          work->czSame[c] = same - prefixSame[c * sc + a] - prefixSame[c * sc + b];
          work->czUnion[c] = classPairs(restWeight, restSquares, c == 0 ? 0 : restMulti[c - 1]) -
                             prefixUnion[c * sc + a] - prefixUnion[c * sc + b];
        }
        int aLo = work->singleBefore[a], aHi = work->singleBefore[(size_t)work->end[a]];
        int bLo = work->singleBefore[b], bHi = work->singleBefore[(size_t)work->end[b]];
        int64_t czSame = work->czSame[0], czUnion = work->czUnion[0];
        if (unitWeights) {
          // w_x = w_y = 1 and the pairs beside both are the same for every pair
          int64_t rest = total - 2;
          int64_t pairs = (rest * rest - (squaresAll - 2)) / 2;
          for (int x = aLo; x < aHi; x++) {
            int64_t sx = sSame[x] + czSame, ux = pairs - sUnion[x] - czUnion;
            int64_t *goodRow = halfGood + (size_t)sColour[x] * sn;
            int64_t *badRow = halfBad + (size_t)sColour[x] * sn;
            for (int y = bLo; y < bHi; y++) {
              badRow[sColour[y]] += sx + sSame[y];
              goodRow[sColour[y]] += ux - sUnion[y];
            }
          }
        } else {
          for (int x = aLo; x < aHi; x++) {
            int64_t wx = sWeight[x];
            int64_t sx = sSame[x] + czSame, ux = sUnion[x] + czUnion;
            int64_t restx = total - wx, squaresx = squaresAll - wx * wx;
            int64_t *goodRow = halfGood + (size_t)sColour[x] * sn;
            int64_t *badRow = halfBad + (size_t)sColour[x] * sn;
            for (int y = bLo; y < bHi; y++) {
              int64_t wy = sWeight[y];
              int64_t w = wx * wy, rest = restx - wy;
              int64_t pairs = (rest * rest - (squaresx - wy * wy)) / 2;
              badRow[sColour[y]] += w * (sx + sSame[y]);
              goodRow[sColour[y]] += w * (pairs - ux - sUnion[y]);
            }
          }
        }
        if (k > 0) {
          multiWithSingles(a, b);
          multiWithSingles(b, a);
        }
        if (cross)
          multiWithMulti(z, a, b);
        else if (k >= 2)
          multiWithMultiPlain(a, b);
      }
  }
}

// ---- pairs of two multi elements by their 2+2 4-sets ----
//
// Summed over the pairs of leaves x of element e and y of element f, the
// s_e s_f terms left out above count the leaves k of e and l of f with
//   (same side)  k, l in one component off the path x .. y: the 4-set
//                {x, k, y, l} shows ef|ef, each e with an f;
//   (union)      k, l hanging at one node of that path: ef|ef again, or all
//                four meeting at one node.
// A 4-set of two leaves of e and two of f showing ef|ef is met from two of
// its four pairs (x, y), one meeting in one node from all four; one showing
// ee|ff from none.  So badEdges(e, f) gains 2 W_mixed and goodEdges(e, f)
// loses 2 W_mixed + 4 W_star, both weighted by the leaves' weights.  These
// only look at the leaves of e and f: the tree restricted to them (those
// leaves and the nodes where two of them meet, found from their lowest common
// ancestors) gives them in O((L_e + L_f) log L) for the pair.  In the rooted
// restriction a 4-set shows ab|cd exactly when {a, b} or {c, d} is all that
// lies below the node where its two leaves meet, and meets in one node when
// no two of its leaves do so.

// Lowest common ancestors in the reduced tree by jumps of 2^j fathers.
struct ancestorJumps {
  int levels = 0;
  std::vector<int> depth, jump;  // jump[j * count + v]: the 2^j-th ancestor, or the root
};

void buildAncestorJumps(const levelTree &t, ancestorJumps *a) {
  size_t sc = (size_t)t.count;
  a->depth.assign(sc, 0);
  for (size_t v = 1; v < sc; v++) a->depth[v] = a->depth[(size_t)t.father[v]] + 1;
  a->levels = 1;
  while ((1 << a->levels) < t.count) a->levels++;
  a->jump.assign((size_t)a->levels * sc, 0);
  for (size_t v = 1; v < sc; v++) a->jump[v] = t.father[v];
  for (int j = 1; j < a->levels; j++)
    for (size_t v = 0; v < sc; v++)
      a->jump[(size_t)j * sc + v] =
          a->jump[(size_t)(j - 1) * sc + (size_t)a->jump[(size_t)(j - 1) * sc + v]];
}

int lowestCommonAncestor(const ancestorJumps &a, size_t count, int u, int v) {
  if (a.depth[(size_t)u] < a.depth[(size_t)v]) std::swap(u, v);
  int climb = a.depth[(size_t)u] - a.depth[(size_t)v];
  for (int j = 0; climb > 0; j++, climb >>= 1)
    if (climb & 1) u = a.jump[(size_t)j * count + (size_t)u];
  if (u == v) return u;
  for (int j = a.levels - 1; j >= 0; j--) {
    int pu = a.jump[(size_t)j * count + (size_t)u], pv = a.jump[(size_t)j * count + (size_t)v];
    if (pu != pv) {
      u = pu;
      v = pv;
    }
  }
  return a.jump[(size_t)u];
}

// The values of one node of a pair's restricted tree: weights of e and f
// below it, their squares, and the sums over its sons that the counts need.
struct pairNode {
  int father;
  int sons;
  int64_t e, f, squaresE, squaresF;
  int64_t sonSquaresE, sonSquaresF, sonEF, sonEFSquares, sonG;
  int64_t pairsF, pairsFBelow, pairsFAbove;
};

void addMultiPairTerms(const levelTree &t, int n, countWork *work) {
  size_t sk = (size_t)t.multi, sc = (size_t)t.count;
  ancestorJumps jumps;
  buildAncestorJumps(t, &jumps);
  // The leaves of each multi element in pre-order.
  std::vector<int> start(sk + 1, 0), leaves;
  for (size_t v = 0; v < sc; v++) {
    int c = t.colour[v];
    if (c >= 0 && t.multiOf[(size_t)c] >= 0) start[(size_t)t.multiOf[(size_t)c] + 1]++;
  }
  for (size_t m = 0; m < sk; m++) start[m + 1] += start[m];
  leaves.resize((size_t)start[sk]);
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (size_t v = 0; v < sc; v++) {
    int c = t.colour[v];
    if (c >= 0 && t.multiOf[(size_t)c] >= 0)
      leaves[(size_t)fill[(size_t)t.multiOf[(size_t)c]]++] = (int)v;
  }
  // The multi leaves in pre-order (rank g of node v at orderOf[v]), and the
  // meeting node of ranks g and g + 1: the meeting node of ranks i < j is the
  // shallowest of those for i .. j - 1, found in a table of minima over runs
  // of 2^p of them.
  std::vector<int> orderOf(sc, -1), ordered;
  for (size_t v = 0; v < sc; v++) {
    int c = t.colour[v];
    if (c >= 0 && t.multiOf[(size_t)c] >= 0) {
      orderOf[v] = (int)ordered.size();
      ordered.push_back((int)v);
    }
  }
  size_t gaps = ordered.size() - 1;
  int powers = 1;
  while (((size_t)1 << powers) <= gaps) powers++;
  std::vector<int> shallowest((size_t)powers * gaps);
  for (size_t g = 0; g < gaps; g++)
    shallowest[g] = lowestCommonAncestor(jumps, sc, ordered[g], ordered[g + 1]);
  auto higher = [&](int u, int v) {
    return jumps.depth[(size_t)u] <= jumps.depth[(size_t)v] ? u : v;
  };
  for (int p = 1; p < powers; p++)
    for (size_t g = 0; g + ((size_t)1 << p) <= gaps; g++)
      shallowest[(size_t)p * gaps + g] =
          higher(shallowest[(size_t)(p - 1) * gaps + g],
                 shallowest[(size_t)(p - 1) * gaps + g + ((size_t)1 << (p - 1))]);
  auto meetingOfLeaves = [&](int u, int v) {
    size_t i = (size_t)orderOf[(size_t)u], j = (size_t)orderOf[(size_t)v];  // i < j
    int p = 0;
    while (((size_t)2 << p) <= j - i) p++;
    return higher(shallowest[(size_t)p * gaps + i],
                  shallowest[(size_t)p * gaps + j - ((size_t)1 << p)]);
  };
  std::vector<pairNode> node(sc);
  std::vector<int> merged, stack, members;
  int64_t *halfGood = work->halfGood.data(), *halfBad = work->halfBad.data();
  for (size_t me = 0; me < sk; me++)
    for (size_t mf = me + 1; mf < sk; mf++) {
      // The leaves of both in pre-order, and the restricted tree over them.
      merged.resize((size_t)(start[me + 1] - start[me] + start[mf + 1] - start[mf]));
      std::merge(leaves.begin() + start[me], leaves.begin() + start[me + 1],
                 leaves.begin() + start[mf], leaves.begin() + start[mf + 1], merged.begin());
      members.clear();
      auto enter = [&](int v) {
        node[(size_t)v] = pairNode{-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        members.push_back(v);
      };
      stack.clear();
      int previous = -1;
      for (int v : merged) {
        if (previous >= 0) {
          // the stack ends with the previous leaf
          int l = meetingOfLeaves(previous, v);
          while (jumps.depth[(size_t)stack.back()] > jumps.depth[(size_t)l]) {
            int top = stack.back();
            stack.pop_back();
            bool deeper =
                !stack.empty() && jumps.depth[(size_t)stack.back()] > jumps.depth[(size_t)l];
            if (!deeper && (stack.empty() || stack.back() != l)) {
              enter(l);
              stack.push_back(l);
            }
            node[(size_t)top].father = stack.back();
          }
        }
        enter(v);
        stack.push_back(v);
        previous = v;
      }
      for (size_t i = stack.size(); i-- > 1;) node[(size_t)stack[i]].father = stack[i - 1];
      std::sort(members.begin(), members.end());
      int ce = t.multiColour[me], cf = t.multiColour[mf];
      // Sums below every node, sons after their fathers in pre-order.
      for (size_t i = members.size(); i-- > 0;) {
        pairNode &u = node[(size_t)members[i]];
        int c = t.colour[(size_t)members[i]];
        if (c >= 0) {
          int64_t w = t.weight[(size_t)members[i]];
          (c == ce ? u.e : u.f) = w;
          (c == ce ? u.squaresE : u.squaresF) = w * w;
        }
        if (u.father >= 0) {
          pairNode &up = node[(size_t)u.father];
          up.sons++;
          up.e += u.e;
          up.f += u.f;
          up.squaresE += u.squaresE;
          up.squaresF += u.squaresF;
          up.sonSquaresE += u.e * u.e;
          up.sonSquaresF += u.f * u.f;
          up.sonEF += u.e * u.f;
          up.sonEFSquares += (u.e * u.f) * (u.e * u.f);
        }
      }
      const pairNode &root = node[(size_t)members[0]];
      int64_t allE = root.e, allF = root.f;
      for (int v : members) {
        pairNode &u = node[(size_t)v];
        if (u.father >= 0) node[(size_t)u.father].sonG += u.e * (allE - u.e) * u.f * (allF - u.f);
      }
      int64_t pairsE = (allE * allE - root.squaresE) / 2,
              pairsF = (allF * allF - root.squaresF) / 2;
      // Pairs of f meeting at each node, summed below and above it.
      for (size_t i = members.size(); i-- > 0;) {
        pairNode &u = node[(size_t)members[i]];
        u.pairsF = u.sons > 0 ? (u.f * u.f - u.sonSquaresF) / 2 : 0;
        u.pairsFBelow += u.pairsF;
        if (u.father >= 0) node[(size_t)u.father].pairsFBelow += u.pairsFBelow;
      }
      int64_t eeff = 0, star = 0;
      for (int v : members) {
        pairNode &u = node[(size_t)v];
        if (u.father >= 0) {
          const pairNode &up = node[(size_t)u.father];
          u.pairsFAbove = up.pairsFAbove + up.pairsF;
        }
        if (u.sons == 0) continue;
        int64_t pe = (u.e * u.e - u.sonSquaresE) / 2;
        int64_t outE = allE - u.e, outF = allF - u.f;
        int64_t peOut = (outE * outE - (root.squaresE - u.squaresE)) / 2;
        int64_t pfOut = (outF * outF - (root.squaresF - u.squaresF)) / 2;
        // e's pair alone below u, f's alone, both (below two nodes apart).
        eeff += pe * pfOut + u.pairsF * peOut - pe * (pairsF - u.pairsFBelow - u.pairsFAbove);
        if (u.sons + (u.father >= 0) >= 4) {
          // two of e and two of f in four different branches at u
          int64_t squaresE = u.sonSquaresE + outE * outE, squaresF = u.sonSquaresF + outF * outF;
          int64_t ef = u.sonEF + outE * outF,
                  efSquares = u.sonEFSquares + (outE * outF) * (outE * outF);
          int64_t g = u.sonG + outE * (allE - outE) * outF * (allF - outF);
          star += (allE * allE - squaresE) / 2 * ((allF * allF - squaresF) / 2) - g +
                  (ef * ef - efSquares) / 2;
        }
      }
      int64_t mixed = pairsE * pairsF - eeff - star;
      halfBad[(size_t)ce * (size_t)n + (size_t)cf] += 2 * mixed;
      halfGood[(size_t)ce * (size_t)n + (size_t)cf] -= 2 * mixed + 4 * star;
    }
}

// ---- one tree ----

// The most entries the tables of s_e s_f may take for one tree, 512 KB; past
// that the pairs of two multi elements go by their 2+2 4-sets.
const size_t kCrossEntries = (size_t)1 << 16;

// Where the reduced trees go when a level keeps them: each thread's own
// list, tree by tree, with the index of the tree it came from.
struct keptForest {
  const int *speciesOf;  // species id of each element
  int times;             // how often the trees count
  std::vector<levelTrees> parts;
  std::vector<std::vector<size_t>> origins;
};

// Appends the reduced tree of work->tree to `trees`.
void keepTree(const levelTree &t, const int *speciesOf, int times, levelTrees *trees) {
  if (trees->start.empty()) trees->start.push_back(0);
  for (int v = 0; v < t.count; v++) {
    int c = t.colour[(size_t)v];
    trees->father.push_back(t.father[(size_t)v]);
    trees->species.push_back(c >= 0 ? speciesOf[c] : -1);
    trees->weight.push_back(t.weight[(size_t)v]);
  }
  trees->start.push_back((int)trees->father.size());
  trees->times.push_back(times);
}

// byWalks: the walk from every leaf; pairTerms: the pairs of two multi
// elements always by their 2+2 4-sets.  With `kept`, the reduced tree goes
// there too.
void addTree(const geneTreeView &gene, const int *blockOf, int n, bool byWalks, bool pairTerms,
             countWork *work, keptForest *kept = nullptr, int thread = 0, size_t origin = 0) {
  if (!reduceTree(gene, blockOf, n, work)) return;
  levelTree &t = work->tree;
  if (kept != nullptr) {
    keepTree(t, kept->speciesOf, kept->times, &kept->parts[(size_t)thread]);
    kept->origins[(size_t)thread].push_back(origin);
  }
  sumTree(n, &t);
  size_t sk = (size_t)t.multi;
  if (byWalks) {
    for (int x = 0; x < t.count; x++)
      if (t.colour[(size_t)x] >= 0) walkFrom(t, x, n, work, [x](int y) { return y > x; });
  } else {
    bool cross = !pairTerms && sk >= 2 && sk * (sk - 1) / 2 * (size_t)t.count <= kCrossEntries;
    addPairsByMeetingNode(t, n, cross, work);
    if (sk >= 2 && !cross) addMultiPairTerms(t, n, work);
  }
  clearTree(&t);
}

int64_t addCounts(const geneTreeView *trees, size_t treeCount, const int *blockOf, int n,
                  int64_t *goodEdges, int64_t *badEdges, int threads, bool byWalks, bool pairTerms,
                  keptForest *kept = nullptr) {
  if (threads < 1) threads = 1;
  if ((size_t)threads > treeCount) threads = treeCount > 0 ? (int)treeCount : 1;
  size_t cells = (size_t)n * (size_t)n;
  std::vector<countWork> works((size_t)threads);
  if (kept != nullptr) {
    kept->parts.assign((size_t)threads, levelTrees());
    kept->origins.assign((size_t)threads, std::vector<size_t>());
  }
  std::atomic<size_t> nextTree(0);
  auto run = [&](countWork *work, int thread) {
    work->halfGood.assign(cells, 0);
    work->halfBad.assign(cells, 0);
    for (size_t i = nextTree++; i < treeCount; i = nextTree++)
      addTree(trees[i], blockOf, n, byWalks, pairTerms, work, kept, thread, i);
  };
  runOnThreads(threads, [&](int k) { run(&works[(size_t)k], k); });
  // Each unordered pair sits on one side of the half matrices; each quartet
  // there has two same-side pairs.  The halves are summed into the first
  // thread's, then entry (i, j) of the counts takes both sides of its pair:
  // each step by rows on the same threads, every entry written by one.
  size_t sn = (size_t)n;
  std::vector<int64_t> &good = works[0].halfGood, &bad = works[0].halfBad;
  std::vector<int64_t> rowSame(sn, 0);
  runOnThreads(threads, [&](int k) {
    for (size_t i = (size_t)k; i < sn; i += (size_t)threads) {
      for (size_t w = 1; w < works.size(); w++)
        for (size_t j = 0; j < sn; j++) {
          good[i * sn + j] += works[w].halfGood[i * sn + j];
          bad[i * sn + j] += works[w].halfBad[i * sn + j];
        }
    }
  });
  runOnThreads(threads, [&](int k) {
    for (size_t i = (size_t)k; i < sn; i += (size_t)threads) {
      int64_t same = 0;
      for (size_t j = 0; j < sn; j++) {
        int64_t b = bad[i * sn + j];
        goodEdges[i * sn + j] += good[i * sn + j] + good[j * sn + i];
        badEdges[i * sn + j] += b + bad[j * sn + i];
        same += b;
      }
      assert(good[i * sn + i] == 0 && bad[i * sn + i] == 0);
      rowSame[i] = same;
    }
  });
  int64_t sameSides = 0;
  for (int64_t same : rowSame) sameSides += same;
  assert(sameSides % 2 == 0);
  return sameSides / 2;
}

// Appends the trees the threads kept to *trees in the order of the trees
// they came from; *trees already holds its first start.
void gatherKept(const keptForest &kept, levelTrees *trees) {
  std::vector<std::pair<size_t, std::pair<size_t, size_t>>> order;  // origin, (part, tree)
  for (size_t k = 0; k < kept.parts.size(); k++)
    for (size_t t = 0; t < kept.origins[k].size(); t++)
      order.push_back({kept.origins[k][t], {k, t}});
  std::sort(order.begin(), order.end());
  for (const auto &at : order) {
    const levelTrees &part = kept.parts[at.second.first];
    size_t t = at.second.second;
    size_t from = (size_t)part.start[t], to = (size_t)part.start[t + 1];
    trees->father.insert(trees->father.end(), part.father.begin() + from, part.father.begin() + to);
    trees->species.insert(trees->species.end(), part.species.begin() + from,
                          part.species.begin() + to);
    trees->weight.insert(trees->weight.end(), part.weight.begin() + from, part.weight.begin() + to);
    trees->start.push_back((int)trees->father.size());
    trees->times.push_back(part.times[t]);
  }
}

// The counts of trees that count weights[t] times each (null: once each),
// keeping their reduced trees in *kept where it is given, their elements
// named by speciesOf.  The trees of one weight are counted together, into
// the matrices straight away for weight 1 and into scratch for the others,
// which then goes in that many times over.
int64_t countByWeights(const geneTreeView *trees, const int *weights, size_t treeCount,
                       const int *blockOf, int n, int64_t *goodEdges, int64_t *badEdges,
                       int threads, const int *speciesOf, levelTrees *kept) {
  std::vector<int> order(treeCount);
  for (size_t t = 0; t < treeCount; t++) order[t] = (int)t;
  if (weights != nullptr)
    std::stable_sort(order.begin(), order.end(),
                     [weights](int a, int b) { return weights[a] < weights[b]; });
  size_t cells = (size_t)n * (size_t)n;
  std::vector<int64_t> good, bad;
  std::vector<geneTreeView> group;
  int64_t Q = 0;
  for (size_t first = 0; first < treeCount;) {
    int weight = weights != nullptr ? weights[order[first]] : 1;
    size_t last = first;
    group.clear();
    while (last < treeCount && (weights == nullptr || weights[order[last]] == weight))
      group.push_back(trees[order[last++]]);
    first = last;
    if (weight == 0) continue;
    keptForest sink = {speciesOf, weight, {}, {}};
    keptForest *keep = kept != nullptr ? &sink : nullptr;
    if (weight == 1) {
      Q += addCounts(group.data(), group.size(), blockOf, n, goodEdges, badEdges, threads, false,
                     false, keep);
    } else {
      good.assign(cells, 0);
      bad.assign(cells, 0);
      Q += (int64_t)weight * addCounts(group.data(), group.size(), blockOf, n, good.data(),
                                       bad.data(), threads, false, false, keep);
      for (size_t c = 0; c < cells; c++) {
        goodEdges[c] += (int64_t)weight * good[c];
        badEdges[c] += (int64_t)weight * bad[c];
      }
    }
    if (kept != nullptr) gatherKept(sink, kept);
  }
  return Q;
}

}  // namespace

void viewLevelTrees(const levelTrees &trees, std::vector<geneTreeView> *views) {
  views->clear();
  for (size_t t = 0; t + 1 < trees.start.size(); t++) {
    size_t from = (size_t)trees.start[t];
    views->push_back({trees.father.data() + from, trees.species.data() + from,
                      trees.start[t + 1] - trees.start[t], trees.weight.data() + from});
  }
}

int64_t addGeneLevelCountsKeeping(const geneTreeView *trees, const int *weights, size_t treeCount,
                                  const int *blockOf, int n, int64_t *goodEdges, int64_t *badEdges,
                                  int threads, const int *speciesOf, levelTrees *kept) {
  *kept = levelTrees();
  kept->start.push_back(0);
  return countByWeights(trees, weights, treeCount, blockOf, n, goodEdges, badEdges, threads,
                        speciesOf, kept);
}

int64_t addGeneLevelCounts(const geneTreeView *trees, size_t treeCount, const int *blockOf, int n,
                           int64_t *goodEdges, int64_t *badEdges, int threads) {
  return addCounts(trees, treeCount, blockOf, n, goodEdges, badEdges, threads, false, false);
}

int64_t addGeneLevelCountsByWalks(const geneTreeView *trees, size_t treeCount, const int *blockOf,
                                  int n, int64_t *goodEdges, int64_t *badEdges) {
  return addCounts(trees, treeCount, blockOf, n, goodEdges, badEdges, 1, true, false);
}

int64_t addGeneLevelCountsByPairTerms(const geneTreeView *trees, size_t treeCount,
                                      const int *blockOf, int n, int64_t *goodEdges,
                                      int64_t *badEdges) {
  return addCounts(trees, treeCount, blockOf, n, goodEdges, badEdges, 1, false, true);
}

int64_t addGeneLevelCounts(const geneTreeView *trees, size_t treeCount, const int *blockOf, int n,
                           int64_t *goodEdges, int64_t *badEdges) {
  return addGeneLevelCounts(trees, treeCount, blockOf, n, goodEdges, badEdges, 1);
}

int64_t addGeneLevelCountsWeighted(const geneTreeView *trees, const int *weights, size_t treeCount,
                                   const int *blockOf, int n, int64_t *goodEdges, int64_t *badEdges,
                                   int threads) {
  return countByWeights(trees, weights, treeCount, blockOf, n, goodEdges, badEdges, threads,
                        nullptr, nullptr);
}

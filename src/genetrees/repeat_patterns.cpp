// The resolved 4-sets of a tree by species pattern, from the pairs of leaves
// of one species.
//
// All resolved 4-sets of the counted leaves (L of them) are C(L, 4) less, at
// every node, the 4-sets with their four leaves in four directions of the
// node.  Those with a repeated species are found from the same-species pairs.
// Take leaves x, y of species e and the path between them: every other leaf
// hangs off one inner node w of the path, in one component (a direction of w
// off the path).  A 4-set {x, y, k, l} is x y|k l when k, l share a
// component, x k|y l or x l|y k when they hang off different path nodes, and
// unresolved when they lie in two components of one path node.  By the
// species of k and l, relative to e, the 4-set is
//   (a) {2,1,1}: k, l of two species other than e,
//   (b) {2,2}:   k, l of one species other than e,
//   (c) {3,1}:   one of k, l of species e,
//   (d) {4}:     both of species e.
// A {2,1,1} 4-set holds one same-species pair, a {2,2} two, a {3,1} three and
// a {4} six, so summed over the pairs, the resolved (a) are the {2,1,1} 4-sets,
// the resolved (b) twice the {2,2} ones, (c) three times the {3,1} ones and (d)
// six times the {4} ones; x y|k l for (a) and (b) are the "together" ones.
// What is left of all resolved 4-sets has four different species.
//
// For a component C with N counted leaves, E of species e and Q same-species
// pairs (of any species), the pairs {k, l} inside it of each class are
//   (d) C(E, 2), (c) E (N - E), (b) Q - C(E, 2), (a) C(N - E, 2) - (b),
// and the pairs across two components of one path node follow from the sums
// over its components of N, E, E^2, E N and N^2, and X, the same-species
// pairs across two of them.  Unresolved per class are those across pairs; the
// totals of each class over all L - 2 other leaves do not depend on the path.
//
// Rooted at node 0, a path climbs from x and from y to z, their meeting node.
// At a node w below z reached from its son p, the components are w's other
// sons, and X = Q(w) - sum of Q over w's sons - cross(p), for cross(p) the
// same-species pairs with one leaf below p and the other below w but not p.
// At z, reached from px and py, they are z's other sons and the side above z,
// whose Q is Qall - W(z) + Q(z) + N(z) for W(v) the sum over the counted
// leaves below v of the number of leaves of their species; and
// X = Qall - out(px) - out(py) + between(px, py) - sum of Q over z's sons
// - Q(above z), with out(p) = W(p) - 2 Q(p) - N(p) the same-species pairs with
// one leaf below p and one elsewhere, and between(px, py) those with one leaf
// below each.  Q, cross and between come from a first walk over the pairs (at
// a node of two sons, between is every pair meeting there, at one of three
// sons a, b, c it is (cross(a) + cross(b) - cross(c)) / 2); E below every
// node, for one species at a time, from a walk up from each of its leaves.
#include "genetrees/repeat_patterns.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace {

__extension__ typedef __int128 wideSigned;

long long pairsOf(long long n) { return n * (n - 1) / 2; }

// Per-pair sums of the four classes, over every same-species pair.
struct classSums {
  wideSigned togetherA = 0, togetherB = 0;  // pairs {k, l} in one component
  wideSigned resolvedA = 0, resolvedB = 0, resolvedC = 0, resolvedD = 0;
};

// The components of one inner path node, summed.
struct componentSums {
  long long n, n2, q, e, e2, en, cross;  // cross: X, the same-species pairs across two of them
};

// Adds the pairs inside the components of one path node to *together and
// those across two of them to the unresolved per class, unresolved[0..3] for
// (a)..(d).
void addComponents(const componentSums &s, long long *togetherA, long long *togetherB,
                   long long unresolved[4]) {
  long long sameE = (s.e2 - s.e) / 2;  // pairs of species e inside a component
  long long rest = s.n - s.e, rest2 = s.n2 - 2 * s.en + s.e2, restE = s.en - s.e2;
  long long insideB = s.q - sameE;
  *togetherB += insideB;
  *togetherA += (rest2 - rest) / 2 - insideB;
  long long acrossD = (s.e * s.e - s.e2) / 2;
  long long acrossC = s.e * rest - restE;
  long long acrossB = s.cross - acrossD;
  long long acrossA = (rest * rest - rest2) / 2 - acrossB;
  unresolved[0] += acrossA;
  unresolved[1] += acrossB;
  unresolved[2] += acrossC;
  unresolved[3] += acrossD;
}

}  // namespace

// ---- every pattern ------------------------------------------------------

void countSpeciesPatterns(const int *father, int count, const int *colour, int colours,
                          speciesPatterns *out) {
  *out = speciesPatterns{0, 0, 0, 0, 0, 0, 0};
  if (count <= 0) return;
  assert(father[0] == -1);
  std::vector<int> sonStart, sons;
  sonArrays(father, count, &sonStart, &sons);
  auto isLeaf = [&](int v) { return sonStart[(size_t)v] == sonStart[(size_t)v + 1]; };
  size_t n = (size_t)count;

  // Leaves of each species, and the counted leaves below every node.
  std::vector<long long> perSpecies((size_t)std::max(colours, 0), 0);
  std::vector<long long> below(n, 0), weight(n, 0);
  std::vector<int> depth(n, 0);
  for (int v = 1; v < count; v++) {
    assert(father[v] >= 0 && father[v] < v);
    depth[(size_t)v] = depth[(size_t)father[v]] + 1;
  }
  for (int v = 0; v < count; v++)
    if (isLeaf(v) && colour[v] >= 0) {
      assert(colour[v] < colours);
      perSpecies[(size_t)colour[v]]++;
    }
  long long all = 0, allPairs = 0;
  bool repeated = false;
  for (long long s : perSpecies) {
    all += s;
    allPairs += pairsOf(s);
    repeated = repeated || s >= 2;
  }
  for (int v = count - 1; v >= 0; v--) {
    if (isLeaf(v) && colour[v] >= 0) {
      below[(size_t)v] = 1;
      weight[(size_t)v] = perSpecies[(size_t)colour[v]];
    }
    if (v > 0) {
      below[(size_t)father[v]] += below[(size_t)v];
      weight[(size_t)father[v]] += weight[(size_t)v];
    }
  }

  // Every resolved 4-set of the counted leaves.
  wideCount unresolvedAll = 0;
  for (int v = 0; v < count; v++) {
    wideCount e1 = 0, e2 = 0, e3 = 0, e4 = 0;
    auto direction = [&](long long size) {
      wideCount s = (wideCount)size;
      e4 += e3 * s;
      e3 += e2 * s;
      e2 += e1 * s;
      e1 += s;
    };
    for (int k = sonStart[(size_t)v]; k < sonStart[(size_t)v + 1]; k++)
      direction(below[(size_t)sons[(size_t)k]]);
    if (v > 0) direction(all - below[(size_t)v]);
    unresolvedAll += e4;
  }
  wideCount resolvedAll = choose4(all) - unresolvedAll;
  if (!repeated) {
    out->distinct = resolvedAll;
    return;
  }

  // The leaves of each species, in node order.
  std::vector<int> leafStart((size_t)colours + 1, 0), leavesOf((size_t)all);
  for (int c = 0; c < colours; c++)
    leafStart[(size_t)c + 1] = leafStart[(size_t)c] + (int)perSpecies[(size_t)c];
  {
    std::vector<int> fill(leafStart.begin(), leafStart.end() - 1);
    for (int v = 0; v < count; v++)
      if (isLeaf(v) && colour[v] >= 0) leavesOf[(size_t)fill[(size_t)colour[v]]++] = v;
  }
  // Calls visit(w, p) for every inner path node w below the meeting node,
  // reached from its son p, and returns the meeting node's two sons.
  auto climb = [&](int x, int y, auto visit) {
    int a = x, b = y;
    while (depth[(size_t)a] > depth[(size_t)b]) {
      visit(father[a], a);
      a = father[a];
    }
    while (depth[(size_t)b] > depth[(size_t)a]) {
      visit(father[b], b);
      b = father[b];
    }
    while (father[a] != father[b]) {
      visit(father[a], a);
      visit(father[b], b);
      a = father[a];
      b = father[b];
    }
    return std::make_pair(a, b);
  };
  auto noVisit = [](int, int) {};

  // Q below every node, cross(p) and between(px, py) at polytomies.
  std::vector<long long> same(n, 0), cross(n, 0);
  std::unordered_map<uint64_t, long long> between;
  auto key = [](int a, int b) {
    if (a > b) std::swap(a, b);
    return (uint64_t)(uint32_t)a << 32 | (uint32_t)b;
  };
  for (int c = 0; c < colours; c++)
    for (int i = leafStart[(size_t)c]; i < leafStart[(size_t)c + 1]; i++)
      for (int j = i + 1; j < leafStart[(size_t)c + 1]; j++) {
        std::pair<int, int> meet = climb(leavesOf[(size_t)i], leavesOf[(size_t)j], noVisit);
        int z = father[meet.first];
        same[(size_t)z]++;
        cross[(size_t)meet.first]++;
        cross[(size_t)meet.second]++;
        if (sonStart[(size_t)z + 1] - sonStart[(size_t)z] > 3)
          between[key(meet.first, meet.second)]++;
      }
  for (int v = count - 1; v > 0; v--) same[(size_t)father[v]] += same[(size_t)v];
  std::vector<long long> sonsN(n, 0), sonsN2(n, 0), sonsQ(n, 0);
  for (int v = 1; v < count; v++) {
    size_t f = (size_t)father[v];
    sonsN[f] += below[(size_t)v];
    sonsN2[f] += below[(size_t)v] * below[(size_t)v];
    sonsQ[f] += same[(size_t)v];
  }
  // At a node of two sons every pair meeting there is between them; at one of
  // three, cross of each son is what it shares with the other two.
  auto pairsBetween = [&](int a, int b) {
    size_t z = (size_t)father[a];
    int sonCount = sonStart[z + 1] - sonStart[z];
    if (sonCount == 2) return same[z] - sonsQ[z];
    if (sonCount > 3) return between[key(a, b)];
    int c = -1;
    for (int k = sonStart[z]; k < sonStart[z + 1]; k++)
      if (sons[(size_t)k] != a && sons[(size_t)k] != b) c = sons[(size_t)k];
    return (cross[(size_t)a] + cross[(size_t)b] - cross[(size_t)c]) / 2;
  };
  auto outPairs = [&](int p) { return weight[(size_t)p] - 2 * same[(size_t)p] - below[(size_t)p]; };

  // One species at a time: its leaves below every node, then its pairs.
  std::vector<long long> ofE(n, 0), sonsE(n, 0), sonsE2(n, 0), sonsEN(n, 0);
  std::vector<int> touched;
  classSums sums;
  for (int c = 0; c < colours; c++) {
    long long se = perSpecies[(size_t)c];
    if (se < 2) continue;
    touched.clear();
    for (int i = leafStart[(size_t)c]; i < leafStart[(size_t)c + 1]; i++)
      for (int v = leavesOf[(size_t)i]; v >= 0; v = father[v]) {
        if (ofE[(size_t)v]++ == 0) touched.push_back(v);
      }
    for (int v : touched)
      if (v > 0) {
        size_t f = (size_t)father[v];
        long long e = ofE[(size_t)v];
        sonsE[f] += e;
        sonsE2[f] += e * e;
        sonsEN[f] += e * below[(size_t)v];
      }
    // The classes over all L - 2 other leaves.
    long long otherSame = allPairs - pairsOf(se);
    long long totalA = pairsOf(all - se) - otherSame, totalB = otherSame;
    long long totalC = (se - 2) * (all - se), totalD = pairsOf(se - 2);
    for (int i = leafStart[(size_t)c]; i < leafStart[(size_t)c + 1]; i++)
      for (int j = i + 1; j < leafStart[(size_t)c + 1]; j++) {
        long long togetherA = 0, togetherB = 0, unresolved[4] = {0, 0, 0, 0};
        auto below_z = [&](int w, int p) {
          long long np = below[(size_t)p], ep = ofE[(size_t)p];
          componentSums s = {sonsN[(size_t)w] - np,
                             sonsN2[(size_t)w] - np * np,
                             sonsQ[(size_t)w] - same[(size_t)p],
                             sonsE[(size_t)w] - ep,
                             sonsE2[(size_t)w] - ep * ep,
                             sonsEN[(size_t)w] - ep * np,
                             same[(size_t)w] - sonsQ[(size_t)w] - cross[(size_t)p]};
          addComponents(s, &togetherA, &togetherB, unresolved);
        };
        std::pair<int, int> meet = climb(leavesOf[(size_t)i], leavesOf[(size_t)j], below_z);
        int px = meet.first, py = meet.second, z = father[px];
        size_t zz = (size_t)z;
        long long nx = below[(size_t)px], ny = below[(size_t)py];
        long long ex = ofE[(size_t)px], ey = ofE[(size_t)py];
        long long nUp = all - below[zz], eUp = se - ofE[zz];
        long long qUp = allPairs - weight[zz] + same[zz] + below[zz];
        long long acrossXY = pairsBetween(px, py);
        componentSums s = {sonsN[zz] - nx - ny + nUp,
                           sonsN2[zz] - nx * nx - ny * ny + nUp * nUp,
                           sonsQ[zz] - same[(size_t)px] - same[(size_t)py] + qUp,
                           sonsE[zz] - ex - ey + eUp,
                           sonsE2[zz] - ex * ex - ey * ey + eUp * eUp,
                           sonsEN[zz] - ex * nx - ey * ny + eUp * nUp,
                           allPairs - outPairs(px) - outPairs(py) + acrossXY - sonsQ[zz] - qUp};
        addComponents(s, &togetherA, &togetherB, unresolved);
        sums.togetherA += togetherA;
        sums.togetherB += togetherB;
        sums.resolvedA += totalA - unresolved[0];
        sums.resolvedB += totalB - unresolved[1];
        sums.resolvedC += totalC - unresolved[2];
        sums.resolvedD += totalD - unresolved[3];
      }
    for (int v : touched)
      ofE[(size_t)v] = sonsE[(size_t)v] = sonsE2[(size_t)v] = sonsEN[(size_t)v] = 0;
  }
  assert(sums.resolvedB % 2 == 0 && sums.togetherB % 2 == 0 && sums.resolvedC % 3 == 0 &&
         sums.resolvedD % 6 == 0);
  out->pairTogether = (wideCount)sums.togetherA;
  out->pairApart = (wideCount)(sums.resolvedA - sums.togetherA);
  out->twoPairsTogether = (wideCount)(sums.togetherB / 2);
  out->twoPairsApart = (wideCount)((sums.resolvedB - sums.togetherB) / 2);
  out->threeOfOne = (wideCount)(sums.resolvedC / 3);
  out->fourOfOne = (wideCount)(sums.resolvedD / 6);
  out->distinct = resolvedAll - out->pairTogether - out->pairApart - out->twoPairsTogether -
                  out->twoPairsApart - out->threeOfOne - out->fourOfOne;
}

// ---- four different species ---------------------------------------------

wideCount countDistinctSpeciesQuartets(const geneTreeView &tree, const std::vector<char> *marked) {
  if (tree.count <= 0) return 0;
  std::vector<char> inner((size_t)tree.count, 0);
  for (int v = 1; v < tree.count; v++) inner[(size_t)tree.father[v]] = 1;
  auto counted = [&](int v) {
    if (inner[(size_t)v]) return false;
    int s = tree.species[v];
    assert(s >= 0);
    return marked == nullptr || ((size_t)s < marked->size() && (*marked)[(size_t)s] != 0);
  };
  // The counted species numbered densely: through a table by id when it is
  // not much longer than the tree has leaves, else by their rank among the
  // sorted ids.
  std::vector<int> colour((size_t)tree.count, -1);
  int largest = -1, leaves = 0, colours = 0;
  for (int v = 0; v < tree.count; v++)
    if (counted(v)) {
      largest = std::max(largest, tree.species[v]);
      leaves++;
    }
  if (largest >= 0 && (long long)largest < 8 * (long long)leaves + 64) {
    std::vector<int> number((size_t)largest + 1, -1);
    for (int v = 0; v < tree.count; v++)
      if (counted(v)) {
        int &at = number[(size_t)tree.species[v]];
        if (at < 0) at = colours++;
        colour[(size_t)v] = at;
      }
  } else {
    std::vector<int> ids;
    for (int v = 0; v < tree.count; v++)
      if (counted(v)) ids.push_back(tree.species[v]);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (int v = 0; v < tree.count; v++)
      if (counted(v))
        colour[(size_t)v] =
            (int)(std::lower_bound(ids.begin(), ids.end(), tree.species[v]) - ids.begin());
    colours = (int)ids.size();
  }
  speciesPatterns p;
  countSpeciesPatterns(tree.father, tree.count, colour.data(), colours, &p);
  return p.distinct;
}

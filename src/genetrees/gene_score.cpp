// The score of a tree T against gene trees, without forming a quartet.
//
// Only the species that are leaves of both T and a gene tree G count (X; the
// rest of G's resolved 4-sets are missing), so both trees are first cut down
// to X: subtrees without an X leaf dropped, nodes left with one son
// suppressed.  At a node the directions are its sons and, below the root, the
// side above it.  A 4-set that a tree resolves as ab|cd shows the pattern
// (2,1,1) -- two leaves together in one direction, the other two in two more
// -- at exactly two nodes: where a and b part with c, d together (the
// together-pair is cd, the split pair ab), and where c and d part.  Every
// other node sees (4), (3,1) or (2,2); a 4-set left in a polytomy shows
// (1,1,1,1) at its node and no (2,1,1) anywhere.  So over all pairs (u, v) of
// a node of T and a node of G, a 4-set resolved alike in both shows the
// pattern at both nodes of a pair 4 times: twice with the same together-pair
// (samePair) and twice with the together-pair of one the split pair of the
// other (swapped); one resolved differently 4 times with together-pairs that
// share one leaf (oneShared), and never in the other two ways.  Hence
//     satisfied = sum samePair / 2 = sum swapped / 2,
//     contradicted = sum oneShared / 4,
// and of the 4-sets of X that G resolves, the rest are unresolved in T.
//
// At (u, v) the leaves that count are those of the table m[i][p], the X
// leaves in direction i at u and direction p at v.  R_i, C_p and S are its
// row sums, column sums and total, and e2 of a set of cells the pairs of its
// leaves in different cells.
//   samePair: the together-pair x, y in one cell (i, p), the other two in
//     different rows and columns of the table without row i and column p;
//     with primes for that table, 2 D = S'^2 - sum R'^2 - sum C'^2 + sum m'^2
//     (ordered pairs, less those sharing a row or a column), and the row and
//     column sums of the primed table follow from R, C and the dot products
//     sum_j R_j m_jp and sum_q C_q m_iq.  samePair = sum_ip C(m_ip, 2) D_ip.
//   oneShared: the shared leaf x in (i, p), its partner at u in (i, q != p),
//     its partner at v in (j != i, p), and the fourth leaf in neither row i,
//     j nor column p, q: S - R_i - R_j - C_p - C_q + m_ip + m_iq + m_jp + m_jq
//     of them.  Summed over q and j this is products of R, C, the dot
//     products, the squared line sums and (m m^T m)_ip.
//   swapped: the together-pair at u in row i in two columns other than p,
//     the one at v in column p in two rows other than i:
//     swapped = sum_ip e2(row i without p) e2(column p without i).
// A table costs rows x cols x min(rows, cols) steps for m m^T m and a few
// products a cell.
//
// A pair whose subtrees share no X leaf sees its four leaves two below u and
// two below v, which is only ever `swapped`, and then exactly P(u) P(v) for P
// the pairs split among a node's sons.  So the walk visits only the pairs
// whose subtrees share a leaf; the check that sum swapped == sum samePair (an
// assert) adds sum P(u) sum P(v) over the nodes below the roots and takes off
// P(u) P(v) at every pair it visits.
//
// The common leaves of u's subtree and of every subtree of G form u's row,
// the sum of its sons' rows; T is walked sons first, the son with the most
// leaves first, so that a binary tree keeps O(log |T|) rows alive at once.
// A table's sums are made of eight kinds of term of at most |X|^4 each, so
// they are formed in 64 bits up to 2^14 common leaves and in 128 bits beyond.
//
// A gene tree may hold several leaves (individuals) of one species.  Then the
// leaf of each such species in the cut T becomes a star of its individuals in
// G, and the walk above runs on that tree T* and G, every individual a leaf
// of its own.  A 4-set of four different species is judged by T* as by T.  Of
// those with a species twice, T* leaves {3,1} and {4} unresolved and so
// counts them nowhere, and resolves {s1, s2, x, y} as s1 s2|x y and
// {s1, s2, t1, t2} as s1 s2|t1 t2: it adds to the satisfied the {2,1,1} and
// {2,2} 4-sets that G pairs that way, and to the contradicted those that G
// pairs another way.  Both depend on G alone (countSpeciesPatterns), and are
// taken off; its count of 4-sets of four different species replaces C(L, 4)
// less the unresolved ones as the resolved 4-sets.
#include "genetrees/gene_score.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/cores.h"
#include "genetrees/repeat_patterns.h"

namespace {

__extension__ typedef __int128 wideSigned;

// The most common leaves for which the sums of one gene tree fit in 64 bits.
constexpr int kNarrowLeaves = 1 << 14;

// ---- the sums at one pair of nodes ----

// Line sums of one table, kept between tables.
template <class Num>
struct tableWork {
  std::vector<Num> rowSum, colSum, rowSq, colSq, rowDot, colDot, gram, cube;
};

// The three pattern sums of the table m (rows x cols) into *same, *shared and
// *swapped.
template <class Num>
void tableSums(const Num *m, int rows, int cols, tableWork<Num> *w, Num *same, Num *shared,
               Num *swapped) {
  size_t sr = (size_t)rows, sc = (size_t)cols;
  w->rowSum.assign(sr, 0);
  w->colSum.assign(sc, 0);
  w->rowSq.assign(sr, 0);
  w->colSq.assign(sc, 0);
  Num total = 0, squares = 0;
  for (int i = 0; i < rows; i++)
    for (int p = 0; p < cols; p++) {
      Num x = m[i * cols + p];
      w->rowSum[(size_t)i] += x;
      w->colSum[(size_t)p] += x;
      w->rowSq[(size_t)i] += x * x;
      w->colSq[(size_t)p] += x * x;
    }
  Num rowSquares = 0, colSquares = 0;
  for (int i = 0; i < rows; i++) {
    total += w->rowSum[(size_t)i];
    squares += w->rowSq[(size_t)i];
    rowSquares += w->rowSum[(size_t)i] * w->rowSum[(size_t)i];
  }
  for (int p = 0; p < cols; p++) colSquares += w->colSum[(size_t)p] * w->colSum[(size_t)p];
  // rowDot[p] = sum_j R_j m_jp, colDot[i] = sum_q C_q m_iq.
  w->rowDot.assign(sc, 0);
  w->colDot.assign(sr, 0);
  for (int i = 0; i < rows; i++)
    for (int p = 0; p < cols; p++) {
      Num x = m[i * cols + p];
      w->rowDot[(size_t)p] += w->rowSum[(size_t)i] * x;
      w->colDot[(size_t)i] += w->colSum[(size_t)p] * x;
    }
  // cube = m m^T m, through the smaller of m m^T and m^T m.
  w->cube.assign(sr * sc, 0);
  if (rows <= cols) {
    w->gram.assign(sr * sr, 0);
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < rows; j++) {
        Num g = 0;
        for (int q = 0; q < cols; q++) g += m[i * cols + q] * m[j * cols + q];
        w->gram[(size_t)(i * rows + j)] = g;
      }
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < rows; j++) {
        Num g = w->gram[(size_t)(i * rows + j)];
        if (g == 0) continue;
        for (int p = 0; p < cols; p++) w->cube[(size_t)(i * cols + p)] += g * m[j * cols + p];
      }
  } else {
    w->gram.assign(sc * sc, 0);
    for (int q = 0; q < cols; q++)
      for (int p = 0; p < cols; p++) {
        Num g = 0;
        for (int j = 0; j < rows; j++) g += m[j * cols + q] * m[j * cols + p];
        w->gram[(size_t)(q * cols + p)] = g;
      }
    for (int i = 0; i < rows; i++)
      for (int q = 0; q < cols; q++) {
        Num x = m[i * cols + q];
        if (x == 0) continue;
        for (int p = 0; p < cols; p++)
          w->cube[(size_t)(i * cols + p)] += x * w->gram[(size_t)(q * cols + p)];
      }
  }
  Num sameSum = 0, sharedSum = 0, swappedSum = 0;
  for (int i = 0; i < rows; i++) {
    Num ri = w->rowSum[(size_t)i], rowSq = w->rowSq[(size_t)i], colDot = w->colDot[(size_t)i];
    for (int p = 0; p < cols; p++) {
      Num x = m[i * cols + p];
      Num cp = w->colSum[(size_t)p], colSq = w->colSq[(size_t)p], rowDot = w->rowDot[(size_t)p];
      Num rowRest = ri - x, colRest = cp - x;  // row i without p, column p without i
      Num rest = total - ri - cp + x;          // the table without row i and column p
      // Pairs in different cells of row i without p, of column p without i.
      Num rowPairs = (rowRest * rowRest - (rowSq - x * x)) / 2;
      Num colPairs = (colRest * colRest - (colSq - x * x)) / 2;
      swappedSum += rowPairs * colPairs;
      if (x == 0) continue;
      if (x >= 2) {
        // sum_{j != i} (R_j - m_jp)^2 and sum_{q != p} (C_q - m_iq)^2.
        Num rowLines = rowSquares - 2 * rowDot + colSq - rowRest * rowRest;
        Num colLines = colSquares - 2 * colDot + rowSq - colRest * colRest;
        Num cells = squares - colSq - rowSq + x * x;
        Num twoD = rest * rest - rowLines - colLines + cells;
        sameSum += x * (x - 1) / 2 * (twoD / 2);
      }
      // sum over y = (i, q != p), z = (j != i, p) of the leaves w in rows
      // other than i, j and columns other than p, q.
      Num spread = rest * rowRest * colRest - rowRest * (rowDot - x * ri) -
                   colRest * (colDot - x * cp) + colRest * (rowSq - x * x) +
                   rowRest * (colSq - x * x) + w->cube[(size_t)(i * cols + p)] - x * rowSq -
                   x * (colSq - x * x);
      sharedSum += x * spread;
    }
  }
  *same = sameSum;
  *shared = sharedSum;
  *swapped = swappedSum;
}

// ---- trees cut down to the common leaves ----

// A tree cut down to some of its leaves, nodes in pre-order, node 0 the root;
// every inner node has two sons or more.
struct cutTree {
  int count = 0;
  std::vector<int> father;    // -1 at the root
  std::vector<int> oldNode;   // the node of the whole tree each node stands for
  std::vector<int> leaves;    // kept leaves below each node
  std::vector<int> sonStart;  // sons of v: sons[sonStart[v] .. sonStart[v + 1])
  std::vector<int> sons;
  std::vector<int> directions;  // sons, and 1 for the side above below the root
};

// Scratch of cutDown.
struct cutWork {
  std::vector<int> below, kept, up;
  std::vector<char> inner;
};

// Cuts the tree (father, count) down to the leaves for which keep(node)
// holds: nodes without a kept leaf below are dropped and nodes with one such
// son suppressed (the root too), so the kept leaves hang from the nearest
// node left.  Fills *out afresh.
template <class Keep>
void cutDown(const int *father, int count, Keep keep, cutWork *work, cutTree *out) {
  std::vector<int> &below = work->below, &kept = work->kept, &up = work->up;
  std::vector<char> &inner = work->inner;
  below.assign((size_t)count, 0);
  kept.assign((size_t)count, 0);  // sons with a kept leaf below; -1 for a leaf
  up.assign((size_t)count, -1);   // the new node standing for the node, or above it
  inner.assign((size_t)count, 0);
  for (int i = 1; i < count; i++) {
    assert(father[i] >= 0 && father[i] < i);
    inner[(size_t)father[i]] = 1;
  }
  for (int v = count - 1; v >= 0; v--) {
    if (!inner[(size_t)v]) {
      kept[(size_t)v] = -1;
      if (keep(v)) below[(size_t)v] = 1;
    }
    if (v > 0 && below[(size_t)v] > 0) {
      below[(size_t)father[v]] += below[(size_t)v];
      kept[(size_t)father[v]]++;
    }
  }
  out->father.clear();
  out->oldNode.clear();
  out->leaves.clear();
  for (int v = 0; v < count; v++) {
    if (below[(size_t)v] == 0) continue;
    int above = v > 0 ? up[(size_t)father[v]] : -1;
    if (kept[(size_t)v] == 1) {
      up[(size_t)v] = above;
      continue;
    }
    up[(size_t)v] = (int)out->father.size();
    out->father.push_back(above);
    out->oldNode.push_back(v);
    out->leaves.push_back(below[(size_t)v]);
  }
  int n = (int)out->father.size();
  out->count = n;
  sonArrays(out->father.data(), n, &out->sonStart, &out->sons);
  out->directions.assign((size_t)n, 0);
  for (int v = 0; v < n; v++)
    out->directions[(size_t)v] = out->sonStart[(size_t)v + 1] - out->sonStart[(size_t)v] + (v > 0);
}

// Pairs of leaves in different sons of v, 0 at the root.
long long splitPairs(const cutTree &t, int v) {
  if (v == 0) return 0;
  long long sum = 0, squares = 0;
  for (int k = t.sonStart[(size_t)v]; k < t.sonStart[(size_t)v + 1]; k++) {
    long long s = t.leaves[(size_t)t.sons[(size_t)k]];
    sum += s;
    squares += s * s;
  }
  return (sum * sum - squares) / 2;
}

// ---- the tree's leaves by species ----

// The leaf index (0.. in node order) of each species of the tree: a plain
// table when the ids are dense enough, else sorted pairs.
struct leafLookup {
  std::vector<int> table;                   // by species id, -1 for none; or empty
  std::vector<std::pair<int, int>> sorted;  // (species, leaf index) when the table is empty
};

int leafOfSpecies(const leafLookup &look, int species) {
  if (!look.table.empty() || look.sorted.empty())
    return (size_t)species < look.table.size() ? look.table[(size_t)species] : -1;
  auto at = std::lower_bound(look.sorted.begin(), look.sorted.end(), std::make_pair(species, -1));
  return at != look.sorted.end() && at->first == species ? at->second : -1;
}

// ---- one gene tree ----

// Scratch of one thread, kept between gene trees.
struct scoreWork {
  std::vector<size_t> stamp;        // per tree leaf: the last gene tree (from 1) naming its species
  std::vector<int> leafOfGeneNode;  // per gene-tree node: the tree leaf of its species, -1
  std::vector<int> leafOfTreeNode;  // per tree node: its leaf index when common, -1
  cutWork cut;
  cutTree tree, gene;               // both cut down to the common leaves
  std::vector<int> geneNodeOf;      // per tree leaf: its first node in the cut gene tree
  std::vector<int> individuals;     // per tree leaf: its species' leaves in the gene tree
  std::vector<int> nextIndividual;  // per cut gene node: the next leaf of its species, -1
  std::vector<int> treeGeneLeaf;    // per node of the cut tree: its leaf's cut gene node, -1
  std::vector<int> missingIds;      // species of the gene tree's leaves the tree lacks
  std::vector<int> colour;          // per gene node: its species, numbered densely
  std::vector<int> starFather, starGene, starNode;  // the cut tree with its stars
  std::vector<char> inner;
  std::vector<int> order, stack, slotOf, freeSlots, rows;
  std::vector<long long> geneSplit;
  std::vector<std::pair<int, int>> byLeaves;
  std::vector<const int *> sonRows;
  std::vector<int64_t> narrow;
  std::vector<wideSigned> wide;
  tableWork<int64_t> narrowWork;
  tableWork<wideSigned> wideWork;
  geneScore score;
};

// A free row of work->rows, as a slot number.
int takeRow(scoreWork *work, int length) {
  if (work->freeSlots.empty()) {
    int slots = (int)(work->rows.size() / (size_t)std::max(length, 1));
    work->rows.resize((size_t)(slots + 1) * (size_t)length);
    return slots;
  }
  int slot = work->freeSlots.back();
  work->freeSlots.pop_back();
  return slot;
}

// The pattern sums of every pair of a node of work->tree and a node of
// work->gene whose subtrees hold a common leaf, into same, shared and
// swapped; swapped less P(u) P(v) at each pair.
template <class Num>
void scorePairs(scoreWork *work, std::vector<Num> *table, tableWork<Num> *tw, long long common,
                Num *same, Num *shared, Num *swapped) {
  const cutTree &t = work->tree, &g = work->gene;
  int length = g.count;
  // Sons first, the son with the most leaves first: a pre-order that takes
  // the heaviest son last, reversed.
  std::vector<int> &order = work->order, &stack = work->stack;
  order.clear();
  stack.assign(1, 0);
  while (!stack.empty()) {
    int v = stack.back();
    stack.pop_back();
    order.push_back(v);
    std::vector<std::pair<int, int>> &sons = work->byLeaves;
    sons.clear();
    for (int k = t.sonStart[(size_t)v]; k < t.sonStart[(size_t)v + 1]; k++) {
      int s = t.sons[(size_t)k];
      sons.push_back({t.leaves[(size_t)s], s});
    }
    std::sort(sons.begin(), sons.end());
    for (size_t k = sons.size(); k-- > 0;) stack.push_back(sons[k].second);
  }
  std::reverse(order.begin(), order.end());

  // Rows are slots of this gene tree's length; the earlier tree's are gone.
  work->slotOf.assign((size_t)t.count, -1);
  work->freeSlots.clear();
  work->rows.clear();
  std::vector<long long> &geneSplit = work->geneSplit;
  geneSplit.resize((size_t)length);
  for (int v = 0; v < length; v++) geneSplit[(size_t)v] = splitPairs(g, v);
  Num sameSum = 0, sharedSum = 0, swappedSum = 0;
  for (int u : order) {
    int slot = takeRow(work, length);
    work->slotOf[(size_t)u] = slot;
    int *row = work->rows.data() + (size_t)slot * (size_t)length;
    int first = t.sonStart[(size_t)u], last = t.sonStart[(size_t)u + 1];
    std::vector<const int *> &sonRows = work->sonRows;
    sonRows.clear();
    for (int k = first; k < last; k++)
      sonRows.push_back(work->rows.data() +
                        (size_t)work->slotOf[(size_t)t.sons[(size_t)k]] * (size_t)length);
    if (first == last) {
      std::fill(row, row + length, 0);
      for (int v = work->treeGeneLeaf[(size_t)u]; v >= 0; v = g.father[(size_t)v]) row[v] = 1;
    } else {
      std::copy(sonRows[0], sonRows[0] + length, row);
      for (size_t k = 1; k < sonRows.size(); k++)
        for (int v = 0; v < length; v++) row[v] += sonRows[k][v];
    }
    if (t.directions[(size_t)u] >= 3) {
      int du = last - first, rows = t.directions[(size_t)u];
      long long uSplit = splitPairs(t, u);
      for (int v = 0; v < length; v++) {
        if (g.directions[(size_t)v] < 3 || row[v] == 0) continue;
        int gFirst = g.sonStart[(size_t)v], dv = g.sonStart[(size_t)v + 1] - gFirst;
        int cols = g.directions[(size_t)v];
        table->resize((size_t)(rows * cols));
        Num *m = table->data();
        for (int a = 0; a < du; a++) {
          const int *sr = sonRows[(size_t)a];
          for (int b = 0; b < dv; b++) m[a * cols + b] = sr[g.sons[(size_t)(gFirst + b)]];
          if (v > 0) m[a * cols + dv] = t.leaves[(size_t)t.sons[(size_t)(first + a)]] - sr[v];
        }
        if (u > 0) {
          for (int b = 0; b < dv; b++) {
            int p = g.sons[(size_t)(gFirst + b)];
            m[du * cols + b] = g.leaves[(size_t)p] - row[p];
          }
          if (v > 0)
            m[du * cols + dv] = common - t.leaves[(size_t)u] - g.leaves[(size_t)v] + row[v];
        }
        Num a, b, c;
        tableSums(m, rows, cols, tw, &a, &b, &c);
        sameSum += a;
        sharedSum += b;
        swappedSum += c - (Num)uSplit * (Num)geneSplit[(size_t)v];
      }
    }
    for (int k = first; k < last; k++)
      work->freeSlots.push_back(work->slotOf[(size_t)t.sons[(size_t)k]]);
  }
  *same = sameSum;
  *shared = sharedSum;
  *swapped = swappedSum;
}

// Adds the counts of one gene tree, the stamp-th, to work->score.
void scoreTree(const geneTreeView &gene, size_t stamp, const int *treeFather, int treeCount,
               const leafLookup &look, const std::vector<int> &treeLeafNode, scoreWork *work) {
  if (gene.count <= 0) return;

  // The common leaves, each species' leaves, and the species the tree lacks.
  std::vector<int> &leafOfGeneNode = work->leafOfGeneNode;
  leafOfGeneNode.assign((size_t)gene.count, -1);
  work->inner.assign((size_t)gene.count, 0);
  for (int i = 1; i < gene.count; i++) work->inner[(size_t)gene.father[i]] = 1;
  std::vector<int> &missingIds = work->missingIds;
  missingIds.clear();
  long long common = 0;
  bool repeatedCommon = false;
  for (int i = 0; i < gene.count; i++) {
    if (work->inner[(size_t)i]) continue;
    assert(gene.species[i] >= 0);
    int leaf = leafOfSpecies(look, gene.species[i]);
    if (leaf < 0) {
      missingIds.push_back(gene.species[i]);
      continue;
    }
    if (work->stamp[(size_t)leaf] == stamp) {
      work->individuals[(size_t)leaf]++;
      repeatedCommon = true;
    } else {
      work->stamp[(size_t)leaf] = stamp;
      work->individuals[(size_t)leaf] = 1;
    }
    leafOfGeneNode[(size_t)i] = leaf;
    common++;
  }
  std::sort(missingIds.begin(), missingIds.end());
  bool repeatedMissing =
      std::adjacent_find(missingIds.begin(), missingIds.end()) != missingIds.end();

  // The quartets: resolved 4-sets with four different species.  With a
  // species twice and every species in the tree, the patterns of the whole
  // gene tree are those of its common leaves too.
  wideCount resolved, unresolved;
  speciesPatterns patterns = {0, 0, 0, 0, 0, 0, 0};
  bool patternsKnown = false;
  if (!repeatedCommon && !repeatedMissing) {
    countTreeQuartets(gene.father, gene.count, &resolved, &unresolved);
  } else {
    // Tree leaves keep their index as a colour, the others follow in id order.
    std::vector<int> &colour = work->colour;
    colour.assign((size_t)gene.count, -1);
    int leaves = (int)treeLeafNode.size();
    for (int i = 0; i < gene.count; i++) {
      if (work->inner[(size_t)i]) continue;
      colour[(size_t)i] = leafOfGeneNode[(size_t)i];
      if (colour[(size_t)i] < 0)
        colour[(size_t)i] =
            leaves + (int)(std::lower_bound(missingIds.begin(), missingIds.end(), gene.species[i]) -
                           missingIds.begin());
    }
    speciesPatterns all;
    countSpeciesPatterns(gene.father, gene.count, colour.data(), leaves + (int)missingIds.size(),
                         &all);
    resolved = all.distinct;
    if (missingIds.empty()) {
      patterns = all;
      patternsKnown = true;
    }
  }
  work->score.quartets += resolved;
  if (resolved == 0) return;

  // The gene tree cut down to the common leaves, and its 4-sets there; with a
  // species twice, those of four different species and the {2,1,1} and {2,2}
  // ones, which the tree with stars below counts too.
  wideCount resolvedCommon = 0;
  if (common >= 4) {
    auto isCommon = [&](int v) { return leafOfGeneNode[(size_t)v] >= 0; };
    cutDown(gene.father, gene.count, isCommon, &work->cut, &work->gene);
    if (!repeatedCommon) {
      countTreeQuartets(work->gene.father.data(), work->gene.count, &resolvedCommon, &unresolved);
    } else if (patternsKnown) {
      resolvedCommon = patterns.distinct;
    } else {
      const cutTree &g = work->gene;
      std::vector<int> &colour = work->colour;
      colour.assign((size_t)g.count, -1);
      for (int v = 0; v < g.count; v++)
        if (g.sonStart[(size_t)v] == g.sonStart[(size_t)v + 1])
          colour[(size_t)v] = leafOfGeneNode[(size_t)g.oldNode[(size_t)v]];
      countSpeciesPatterns(g.father.data(), g.count, colour.data(), (int)treeLeafNode.size(),
                           &patterns);
      resolvedCommon = patterns.distinct;
    }
  }
  assert(resolvedCommon <= resolved);
  work->score.missing += resolved - resolvedCommon;
  if (resolvedCommon == 0) return;

  // The tree cut down to the same species.
  const cutTree &g = work->gene;
  work->geneNodeOf.assign(treeLeafNode.size(), -1);
  work->nextIndividual.assign((size_t)g.count, -1);
  for (int v = g.count - 1; v >= 0; v--)
    if (g.sonStart[(size_t)v] == g.sonStart[(size_t)v + 1]) {
      int leaf = leafOfGeneNode[(size_t)g.oldNode[(size_t)v]];
      work->nextIndividual[(size_t)v] = work->geneNodeOf[(size_t)leaf];
      work->geneNodeOf[(size_t)leaf] = v;
    }
  std::vector<int> &leafOfTreeNode = work->leafOfTreeNode;
  leafOfTreeNode.assign((size_t)treeCount, -1);
  for (size_t leaf = 0; leaf < treeLeafNode.size(); leaf++)
    if (work->stamp[leaf] == stamp) leafOfTreeNode[(size_t)treeLeafNode[leaf]] = (int)leaf;
  auto isCommon = [&](int v) { return leafOfTreeNode[(size_t)v] >= 0; };
  cutDown(treeFather, treeCount, isCommon, &work->cut, &work->tree);
  std::vector<int> &treeGeneLeaf = work->treeGeneLeaf;
  if (!repeatedCommon) {
    const cutTree &t = work->tree;
    treeGeneLeaf.assign((size_t)t.count, -1);
    for (int u = 0; u < t.count; u++)
      if (t.sonStart[(size_t)u] == t.sonStart[(size_t)u + 1])
        treeGeneLeaf[(size_t)u] =
            work->geneNodeOf[(size_t)leafOfTreeNode[(size_t)t.oldNode[(size_t)u]]];
  } else {
    // Each species with several leaves in the gene tree becomes a star of
    // them, its sons placed right after it so that the order stays pre-order.
    const cutTree &t = work->tree;
    std::vector<int> &father = work->starFather, &geneLeaf = work->starGene, &node = work->starNode;
    father.clear();
    geneLeaf.clear();
    node.assign((size_t)t.count, -1);
    for (int u = 0; u < t.count; u++) {
      node[(size_t)u] = (int)father.size();
      father.push_back(u > 0 ? node[(size_t)t.father[(size_t)u]] : -1);
      geneLeaf.push_back(-1);
      if (t.sonStart[(size_t)u] != t.sonStart[(size_t)u + 1]) continue;
      int leaf = leafOfTreeNode[(size_t)t.oldNode[(size_t)u]];
      int first = work->geneNodeOf[(size_t)leaf];
      if (work->individuals[(size_t)leaf] == 1) {
        geneLeaf.back() = first;
        continue;
      }
      for (int v = first; v >= 0; v = work->nextIndividual[(size_t)v]) {
        father.push_back(node[(size_t)u]);
        geneLeaf.push_back(v);
      }
    }
    auto isLeaf = [&](int v) { return geneLeaf[(size_t)v] >= 0; };
    cutDown(father.data(), (int)father.size(), isLeaf, &work->cut, &work->tree);
    const cutTree &s = work->tree;
    treeGeneLeaf.assign((size_t)s.count, -1);
    for (int u = 0; u < s.count; u++)
      treeGeneLeaf[(size_t)u] = geneLeaf[(size_t)s.oldNode[(size_t)u]];
  }
  assert(work->tree.leaves[0] == common);

  long long treeSplit = 0, geneSplit = 0;
  for (int v = 0; v < work->tree.count; v++) treeSplit += splitPairs(work->tree, v);
  for (int v = 0; v < g.count; v++) geneSplit += splitPairs(g, v);
  wideCount satisfied, contradicted;
  if (common <= kNarrowLeaves) {
    int64_t same, shared, swapped;
    scorePairs(work, &work->narrow, &work->narrowWork, common, &same, &shared, &swapped);
    swapped += (int64_t)treeSplit * (int64_t)geneSplit;
    assert(same >= 0 && same % 2 == 0 && shared >= 0 && shared % 4 == 0 && swapped == same);
    satisfied = (wideCount)(same / 2);
    contradicted = (wideCount)(shared / 4);
  } else {
    wideSigned same, shared, swapped;
    scorePairs(work, &work->wide, &work->wideWork, common, &same, &shared, &swapped);
    swapped += (wideSigned)treeSplit * (wideSigned)geneSplit;
    assert(same >= 0 && same % 2 == 0 && shared >= 0 && shared % 4 == 0 && swapped == same);
    satisfied = (wideCount)(same / 2);
    contradicted = (wideCount)(shared / 4);
  }
  // The stars pair two leaves of one species together: the {2,1,1} and {2,2}
  // 4-sets are satisfied where the gene tree pairs them so, else contradicted.
  assert(satisfied >= patterns.pairTogether + patterns.twoPairsTogether);
  assert(contradicted >= patterns.pairApart + patterns.twoPairsApart);
  satisfied -= patterns.pairTogether + patterns.twoPairsTogether;
  contradicted -= patterns.pairApart + patterns.twoPairsApart;
  assert(satisfied + contradicted <= resolvedCommon);
  work->score.satisfied += satisfied;
  work->score.contradicted += contradicted;
  work->score.unresolved += resolvedCommon - satisfied - contradicted;
}

}  // namespace

// ---- one pair of nodes --------------------------------------------------

void countPairPatterns(const long long *table, int rows, int cols, pairPatterns *sums) {
  std::vector<wideSigned> m(table, table + (size_t)rows * (size_t)cols);
  tableWork<wideSigned> w;
  wideSigned same, shared, swapped;
  tableSums(m.data(), rows, cols, &w, &same, &shared, &swapped);
  sums->samePair = (wideCount)same;
  sums->oneShared = (wideCount)shared;
  sums->swapped = (wideCount)swapped;
}

// ---- scoring ------------------------------------------------------------

void scoreGeneTrees(const int *treeFather, const int *treeSpecies, int treeCount,
                    const geneTreeView *trees, size_t geneCount, int threads, geneScore *score) {
  // The tree's leaves, by index and by species.
  std::vector<int> treeLeafNode;
  std::vector<char> inner((size_t)std::max(treeCount, 0), 0);
  for (int i = 1; i < treeCount; i++) {
    assert(treeFather[i] >= 0 && treeFather[i] < i);
    inner[(size_t)treeFather[i]] = 1;
  }
  int largest = -1;
  for (int i = 0; i < treeCount; i++) {
    if (inner[(size_t)i]) continue;
    assert(treeSpecies[i] >= 0);
    treeLeafNode.push_back(i);
    largest = std::max(largest, treeSpecies[i]);
  }
  leafLookup look;
  long long leaves = (long long)treeLeafNode.size();
  if (largest >= 0 && (long long)largest <= 4 * leaves + (1 << 20)) {
    look.table.assign((size_t)largest + 1, -1);
    for (size_t k = 0; k < treeLeafNode.size(); k++) {
      int &at = look.table[(size_t)treeSpecies[treeLeafNode[k]]];
      assert(at < 0);  // distinct species
      at = (int)k;
    }
  } else {
    for (size_t k = 0; k < treeLeafNode.size(); k++)
      look.sorted.push_back({treeSpecies[treeLeafNode[k]], (int)k});
    std::sort(look.sorted.begin(), look.sorted.end());
    for (size_t k = 1; k < look.sorted.size(); k++)
      assert(look.sorted[k - 1].first != look.sorted[k].first);
  }

  if (threads < 1) threads = 1;
  if ((size_t)threads > geneCount) threads = geneCount > 0 ? (int)geneCount : 1;
  std::vector<scoreWork> works((size_t)threads);
  std::atomic<size_t> next(0);
  auto run = [&](scoreWork *work) {
    work->score = geneScore{0, 0, 0, 0, 0};
    work->stamp.assign(treeLeafNode.size(), 0);
    work->individuals.assign(treeLeafNode.size(), 0);
    for (size_t i = next++; i < geneCount; i = next++)
      scoreTree(trees[i], i + 1, treeFather, treeCount, look, treeLeafNode, work);
  };
  runOnThreads(threads, [&](int k) { run(&works[(size_t)k]); });
  *score = geneScore{0, 0, 0, 0, 0};
  for (const scoreWork &work : works) {
    score->quartets += work.score.quartets;
    score->satisfied += work.score.satisfied;
    score->contradicted += work.score.contradicted;
    score->unresolved += work.score.unresolved;
    score->missing += work.score.missing;
  }
}

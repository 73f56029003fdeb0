// The tree search against brute force on small random gene-tree sets: a
// move's gain against the scores before and after it, a climb's end against
// every move left, the cluster program with every cluster against every
// tree, and the clusters gene trees offer against sets built directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "companions/random_trees.h"
#include "reconstruction/gene_search.h"
#include "reconstruction/tree_search.h"

namespace {

// Gene trees over species 0..taxa-1 (which are the taxa), each on a random
// subset, with polytomies; some repeat a species when `repeats`.
struct geneFixture {
  // Indexed by gene tree, then by node: father holds -1 at the root, which is node 0, and species
  // holds -1 at inner nodes.
  std::vector<std::vector<int>> father, species;
  // The views point into the vectors above and source is built from the address of index, so a
  // fixture is filled in place and passed by pointer or reference; the views in a copy would still
  // point at the first one's arrays.
  std::vector<geneTreeView> views;
  std::vector<int> taxonOf;
  geneQuadrantIndex index;
  quartetSource source;
};

// The shuffled ids are handed to the leaves in node order, so a tree with fewer leaves than taxa
// misses the species at the end of the shuffle.
void makeFixture(std::mt19937 *rng, int taxa, int genes, bool repeats, geneFixture *f) {
  static const treeKind kinds[] = {{"binary", 2, false, true}, {"wide", 3, true, false}};
  for (int i = 0; i < genes; i++) {
    // At least four leaves, so that each tree can hold a quartet: with 5 taxa a draw of 2 would
    // leave 3, and is raised to 4. Without repeats the count stays at or below taxa (at least 4 in
    // these tests), so no species comes twice.
    int leaves = std::max(4, taxa - (int)((*rng)() % 3)) + (repeats ? (int)((*rng)() % 3) : 0);
    f->father.push_back(randomTree(rng, leaves, kinds[(*rng)() % 2]));
    std::vector<int> ids;
    for (int s = 0; s < taxa; s++) ids.push_back(s);
    std::shuffle(ids.begin(), ids.end(), *rng);
    std::vector<int> &sp = f->species.emplace_back(f->father.back().size(), -1);
    std::vector<int> sons(sp.size(), 0);
    for (size_t v = 1; v < sp.size(); v++) sons[(size_t)f->father.back()[v]]++;
    // The index wraps at taxa: with 6 taxa and 8 leaves, the last two leaves take the first two
    // ids again. Repeats come only when the extra leaves go past the number of taxa.
    size_t k = 0;
    for (size_t v = 0; v < sp.size(); v++)
      if (sons[v] == 0) sp[v] = ids[k++ % (size_t)taxa];
  }
  // A second loop, run when all trees are in place, so that no later push touches the arrays the
  // views point to.
  for (size_t i = 0; i < f->father.size(); i++)
    f->views.push_back({f->father[i].data(), f->species[i].data(), (int)f->father[i].size()});
  f->taxonOf.resize((size_t)taxa);
  // The identity map makes a species id and a taxon id the same number, which lets the brute-force
  // functions look species up directly as taxa.
  for (int t = 0; t < taxa; t++) f->taxonOf[(size_t)t] = t;
  makeGeneQuadrantIndex(f->views.data(), f->views.size(), f->taxonOf.data(), taxa - 1, taxa,
                        &f->index);
  f->source = geneQuartetSource(&f->index);
}

// The satisfied quartets by brute force: every 4-set of leaves of four
// species of every gene tree, against the tree's pairing of those species.
long long bruteScore(const geneFixture &f, const searchTree &tree) {
  // The search tree is turned back into a plain father array, so that both trees are read by the
  // same path code and nothing of the search's own counting enters the expected score.
  std::vector<int> father, taxonOfNode;
  searchTreeFathers(tree, &father, &taxonOfNode);
  chainTree t = chainsOf(father);
  std::vector<int> nodeOfTaxon((size_t)tree.taxa);
  for (size_t v = 0; v < father.size(); v++)
    if (taxonOfNode[v] >= 0) nodeOfTaxon[(size_t)taxonOfNode[v]] = (int)v;
  long long score = 0;
  for (size_t i = 0; i < f.father.size(); i++) {
    chainTree g = chainsOf(f.father[i]);
    const std::vector<int> &leaves = g.leafNode;
    int n = (int)leaves.size();
    for (int a = 0; a < n; a++)
      for (int b = a + 1; b < n; b++)
        for (int c = b + 1; c < n; c++)
          for (int d = c + 1; d < n; d++) {
            int node[4] = {leaves[(size_t)a], leaves[(size_t)b], leaves[(size_t)c],
                           leaves[(size_t)d]};
            int sp[4], tn[4];
            // Two leaves of one species make no quartet of species, so such a choice is skipped.
            // When a species repeats, each choice of one of its leaves counts on its own.
            for (int k = 0; k < 4; k++) sp[k] = f.species[i][(size_t)node[k]];
            bool distinct = true;
            for (int x = 0; x < 4; x++)
              for (int y = x + 1; y < 4; y++) distinct = distinct && sp[x] != sp[y];
            if (!distinct) continue;
            // A negative pairing marks four leaves that a polytomy leaves unresolved; they can't
            // be satisfied by any tree and add nothing.
            int pg = pairingByPaths(g, node);
            if (pg < 0) continue;
            // The pairing is a number relative to the order of the four nodes, so the tree's nodes
            // must stand in the same species order as the gene tree's leaves for the two numbers
            // to be comparable.
            for (int k = 0; k < 4; k++) tn[k] = nodeOfTaxon[(size_t)sp[k]];
            score += pairingByPaths(t, tn) == pg;
          }
  }
  return score;
}

// A random binary tree on the taxa, as the search holds it.
searchTree randomSearchTree(std::mt19937 *rng, int taxa) {
  // The shape and the labels are drawn apart: the leaves, met in node order, take a shuffled list
  // of all taxa, so each taxon is on exactly one leaf.
  std::vector<int> father = randomTree(rng, taxa, {"binary", 2, false, true});
  std::vector<int> taxonOfNode(father.size(), -1), ids((size_t)taxa);
  for (int t = 0; t < taxa; t++) ids[(size_t)t] = t;
  std::shuffle(ids.begin(), ids.end(), *rng);
  std::vector<int> sons(father.size(), 0);
  for (size_t v = 1; v < father.size(); v++) sons[(size_t)father[v]]++;
  int k = 0;
  for (size_t v = 0; v < father.size(); v++)
    if (sons[v] == 0) taxonOfNode[v] = ids[(size_t)k++];
  searchTree tree;
  makeSearchTree(father.data(), taxonOfNode.data(), (int)father.size(), taxa, &tree);
  return tree;
}

// Every place the subtree of v may move to: nodes outside it other than the
// root, taxon 0, its father and its sibling.
std::vector<int> placesOf(const searchTree &tree, int v) {
  std::vector<int> places;
  int p = tree.father[(size_t)v];
  int s = tree.sons[(size_t)p][0] == v ? tree.sons[(size_t)p][1] : tree.sons[(size_t)p][0];
  for (int t = 1; t < (int)tree.father.size(); t++) {
    // Cutting v out joins the branches of its father and its sibling into one, so putting it back
    // on either would give the same tree again.
    if (t == tree.root || t == p || t == s) continue;
    bool below = false;
    // The climb starts at t itself, so v is ruled out along with everything below it.
    for (int u = t; u >= 0; u = tree.father[(size_t)u]) below = below || u == v;
    if (!below) places.push_back(t);
  }
  return places;
}

// The nodes whose subtree may be cut. Taxon 0 and the root stay put, and the root's other son is
// left out because only the root and taxon 0 lie outside it, which leaves it nowhere to go.
std::vector<int> movable(const searchTree &tree) {
  std::vector<int> cuts;
  for (int v = 1; v < (int)tree.father.size(); v++)
    if (v != tree.root && tree.father[(size_t)v] != tree.root) cuts.push_back(v);
  return cuts;
}

TEST(moveGain, IsTheScoreChange) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 300; trial++) {
    int taxa = 5 + (int)(rng() % 5);
    geneFixture f;
    makeFixture(&rng, taxa, 1 + (int)(rng() % 4), trial % 3 == 0, &f);
    searchTree tree = randomSearchTree(&rng, taxa);
    long long before = bruteScore(f, tree);
    std::vector<int> cuts = movable(tree);
    int v = cuts[rng() % cuts.size()];
    std::vector<int> places = placesOf(tree, v);
    // A cut can have no place to go: when v's father hangs right under the root and v's sibling is
    // a leaf, everything outside v is the root, taxon 0, the father or the sibling.
    if (places.empty()) continue;
    int t = places[rng() % places.size()];
    // The gain is asked for before the move, since moveSubtree changes the tree in place and v and
    // t describe the move on the old one.
    quartetTally gain = moveGain(f.source, tree, v, t);
    moveSubtree(&tree, v, t);
    EXPECT_EQ((long long)gain, bruteScore(f, tree) - before) << "trial " << trial;
  }
}

TEST(climbTree, EndsWhereNoMoveGainsAndGainsWhatItSays) {
  std::mt19937 rng(12);
  for (int trial = 0; trial < 40; trial++) {
    int taxa = 6 + (int)(rng() % 4);
    geneFixture f;
    makeFixture(&rng, taxa, 2 + (int)(rng() % 4), trial % 4 == 0, &f);
    searchTree start = randomSearchTree(&rng, taxa);
    long long before = bruteScore(f, start);
    // Both climbs start from copies of one tree and differ only in the argument that is 1 or 4,
    // which must not change the tree they end in, down to the order of sons.
    searchTree one = start, many = start;
    climbResult r1, r4;
    climbTree(f.source, 2 * taxa, 1000, 1, &one, &r1);
    climbTree(f.source, 2 * taxa, 1000, 4, &many, &r4);
    EXPECT_EQ(one.father, many.father) << trial;
    EXPECT_EQ(one.sons, many.sons) << trial;
    long long after = bruteScore(f, one);
    EXPECT_EQ(after - before, (long long)r1.gain) << trial;
    // Every cut with every place is tried on a fresh copy, so the end is checked against its whole
    // neighbourhood. A move that only equals the score is allowed.
    for (int v : movable(one))
      for (int t : placesOf(one, v)) {
        searchTree moved = one;
        moveSubtree(&moved, v, t);
        EXPECT_LE(bruteScore(f, moved), after) << trial << ": " << v << " to " << t;
      }
  }
}

// Every unrooted binary tree on the taxa, by adding taxa one at a time on
// every branch.
void everyTree(int taxa, std::vector<searchTree> *out) {
  // Node 0 is the root of the star and every other node stands for the branch above it. A tree on
  // t taxa has 2t - 3 branches, so the count grows by factors 3, 5, 7 and so on.
  std::vector<std::vector<int>> fathers = {{-1, 0, 0, 0}};  // a star of taxa 0, 1, 2
  std::vector<std::vector<int>> taxonOf = {{-1, 0, 1, 2}};
  for (int t = 3; t < taxa; t++) {
    std::vector<std::vector<int>> nextF, nextT;
    for (size_t i = 0; i < fathers.size(); i++)
      for (size_t e = 1; e < fathers[i].size(); e++) {
        // Put t on the branch above node e: a new node in e's place.
        std::vector<int> f = fathers[i], tx = taxonOf[i];
        // The new node takes e's father, then e and the new leaf become its sons. Taxon 3 on the
        // branch of node 1 turns {-1,0,0,0} into {-1,4,0,0,0,4}, where node 1 now comes before its
        // father 4.
        int mid = (int)f.size();
        f.push_back(f[e]);
        tx.push_back(-1);
        f.push_back(mid);
        tx.push_back(t);
        f[e] = mid;
        nextF.push_back(f);
        nextT.push_back(tx);
      }
    fathers = nextF;
    taxonOf = nextT;
  }
  for (size_t i = 0; i < fathers.size(); i++) {
    // To pre-order: fathers here may come after sons; order by a walk.
    const std::vector<int> &f = fathers[i];
    std::vector<std::vector<int>> sons(f.size());
    for (size_t v = 1; v < f.size(); v++) sons[(size_t)f[v]].push_back((int)v);
    std::vector<int> order, pre(f.size());
    std::vector<int> stack = {0};
    // Sons are pushed last to first so that they are popped in order. The example above is walked
    // as 0, 2, 3, 4, 1, 5, which gives the fathers -1, 0, 0, 0, 3, 3.
    while (!stack.empty()) {
      int v = stack.back();
      stack.pop_back();
      pre[(size_t)v] = (int)order.size();
      order.push_back(v);
      for (auto it = sons[(size_t)v].rbegin(); it != sons[(size_t)v].rend(); ++it)
        stack.push_back(*it);
    }
    std::vector<int> father(f.size()), tx(f.size());
    for (size_t k = 0; k < order.size(); k++) {
      int v = order[k];
      father[k] = v == 0 ? -1 : pre[(size_t)f[(size_t)v]];
      tx[k] = taxonOf[i][(size_t)v];
    }
    searchTree tree;
    makeSearchTree(father.data(), tx.data(), (int)father.size(), taxa, &tree);
    out->push_back(tree);
  }
}

// The gene trees' quartets by 4-set of taxa (q0 < q1 < q2 < q3, in
// lexicographic order) and pairing, by brute force; a tree's score from them.
std::vector<std::array<long long, 3>> quartetTable(const geneFixture &f, int taxa) {
  // The table is made once per set of gene trees, so that scoring a tree takes one lookup per
  // 4-set instead of a new walk through every gene tree; with 9 taxa there are 135135 trees to
  // score.
  std::vector<std::array<long long, 3>> table;
  for (int q0 = 0; q0 < taxa; q0++)
    for (int q1 = q0 + 1; q1 < taxa; q1++)
      for (int q2 = q1 + 1; q2 < taxa; q2++)
        for (int q3 = q2 + 1; q3 < taxa; q3++) {
          // Every choice of one leaf per taxon in every gene tree, by pairing.
          std::array<long long, 3> counts = {0, 0, 0};
          int q[4] = {q0, q1, q2, q3};
          for (size_t i = 0; i < f.father.size(); i++) {
            chainTree g = chainsOf(f.father[i]);
            // The leaves carrying each of the four taxa. A taxon missing from the gene tree leaves
            // its list empty, so the loops below add nothing; a taxon on two leaves doubles the
            // choices.
            std::vector<int> at[4];
            for (int leaf : g.leafNode)
              for (int k = 0; k < 4; k++)
                if (f.species[i][(size_t)leaf] == q[k]) at[k].push_back(leaf);
            for (int a : at[0])
              for (int b : at[1])
                for (int c : at[2])
                  for (int d : at[3]) {
                    int node[4] = {a, b, c, d};
                    int pairing = pairingByPaths(g, node);
                    if (pairing >= 0) counts[(size_t)pairing]++;
                  }
          }
          table.push_back(counts);
        }
  return table;
}

// A tree's pairing of every 4-set of taxa, in the table's order: in a binary
// tree the pairing whose two paths are shortest together.
std::vector<int> treePairings(const searchTree &tree) {
  std::vector<int> father, taxonOfNode;
  searchTreeFathers(tree, &father, &taxonOfNode);
  chainTree t = chainsOf(father);
  int taxa = tree.taxa;
  std::vector<int> nodeOf((size_t)taxa);
  for (size_t v = 0; v < father.size(); v++)
    if (taxonOfNode[v] >= 0) nodeOf[(size_t)taxonOfNode[v]] = (int)v;
  // All distances between taxa are found once, so that each 4-set below needs only six lookups.
  std::vector<int> dist((size_t)(taxa * taxa));
  for (int x = 0; x < taxa; x++)
    for (int y = 0; y < taxa; y++)
      dist[(size_t)(x * taxa + y)] =
          (int)pathBetween(t, nodeOf[(size_t)x], nodeOf[(size_t)y]).size();
  auto d = [&](int x, int y) { return dist[(size_t)(x * taxa + y)]; };
  std::vector<int> pairings;
  for (int q0 = 0; q0 < taxa; q0++)
    for (int q1 = q0 + 1; q1 < taxa; q1++)
      for (int q2 = q1 + 1; q2 < taxa; q2++)
        for (int q3 = q2 + 1; q3 < taxa; q3++) {
          // The order of the sums must match the pairing numbers of pairingByPaths. For 01|23 with
          // five branches of one edge each, the sums are 2+2=4, 3+3=6 and 3+3=6, so pairing 0
          // wins. A polytomy would tie, which is why this holds for binary trees only.
          int sums[3] = {d(q0, q1) + d(q2, q3), d(q0, q2) + d(q1, q3), d(q0, q3) + d(q1, q2)};
          pairings.push_back((int)(std::min_element(sums, sums + 3) - sums));
        }
  return pairings;
}

long long tableScore(const std::vector<std::array<long long, 3>> &table,
                     const std::vector<int> &pairings) {
  // Entries are matched by position alone, so both vectors must come from the same nesting of
  // loops over q0 to q3.
  long long score = 0;
  for (size_t i = 0; i < table.size(); i++) score += table[i][(size_t)pairings[i]];
  return score;
}

TEST(bestTreeOfClusters, WithEveryClusterFindsTheBestTree) {
  std::mt19937 rng(13);
  // Indexed directly by the number of taxa, 4 to 9. The trees and their pairings don't depend on
  // the gene trees, so all trials share them.
  std::vector<std::vector<searchTree>> trees(10);
  std::vector<std::vector<std::vector<int>>> pairings(10);
  for (int taxa = 4; taxa <= 9; taxa++) {
    everyTree(taxa, &trees[(size_t)taxa]);
    for (const searchTree &t : trees[(size_t)taxa])
      pairings[(size_t)taxa].push_back(treePairings(t));
  }
  // 3 * 5 * 7 * 9 = 945 trees on 7 taxa: a guard on the enumeration itself, since a missing tree
  // could make the optimum below too low.
  ASSERT_EQ(trees[7].size(), 945u);
  for (int trial = 0; trial < 300; trial++) {
    int taxa = 4 + trial % 6;
    geneFixture f;
    makeFixture(&rng, taxa, 1 + (int)(rng() % 6), false, &f);
    std::vector<std::vector<int>> clusters;
    // A split is written as its side without taxon 0, so bit t - 1 stands for taxon t. With 4
    // taxa, mask 5 gives {1, 3}, and the masks run through all 7 non-empty sets.
    for (int mask = 1; mask < 1 << (taxa - 1); mask++) {
      std::vector<int> c;
      for (int t = 1; t < taxa; t++)
        if (mask >> (t - 1) & 1) c.push_back(t);
      clusters.push_back(c);
    }
    searchTree best;
    clusterResult result;
    ASSERT_TRUE(bestTreeOfClusters(f.source, taxa, clusters, 0, 0, 1 + trial % 3, &best, &result));
    std::vector<std::array<long long, 3>> table = quartetTable(f, taxa);
    long long optimum = 0;
    for (const std::vector<int> &p : pairings[(size_t)taxa])
      optimum = std::max(optimum, tableScore(table, p));
    long long found = bruteScore(f, best);
    // The two ways of scoring have to agree on the tree found before the optimum from the table
    // means anything for it.
    EXPECT_EQ(tableScore(table, treePairings(best)), found) << trial;
    EXPECT_EQ(found, optimum) << trial;
    // The weight is summed over inner nodes, and a quartet ab|cd is seen at two of them, where a
    // and b part and where c and d part, so it comes to twice the score.
    EXPECT_EQ((long long)result.weight, 2 * found) << trial;
  }
}

TEST(bestTreeOfClusters, NeverBelowATreeWhoseClustersItHolds) {
  std::mt19937 rng(14);
  for (int trial = 0; trial < 40; trial++) {
    int taxa = 6 + (int)(rng() % 10);
    geneFixture f;
    makeFixture(&rng, taxa, 2 + (int)(rng() % 5), trial % 2 == 0, &f);
    searchTree one = randomSearchTree(&rng, taxa), two = randomSearchTree(&rng, taxa);
    std::vector<std::vector<int>> clusters, more;
    treeClusters(one, &clusters);
    treeClusters(two, &more);
    // Clusters that both trees share stay in the list twice, so the program also has to cope with
    // duplicates.
    clusters.insert(clusters.end(), more.begin(), more.end());
    searchTree best;
    clusterResult result;
    ASSERT_TRUE(bestTreeOfClusters(f.source, taxa, clusters, 0, 0, 2, &best, &result));
    // The program's own weight, summed again: the program found no less than
    // either tree's.
    auto weightOf = [&](const searchTree &t) {
      quartetTally w = 0;
      std::vector<std::vector<int>> below(t.father.size());
      std::vector<int> father, taxon;
      // In a search tree the nodes 0 to taxa - 1 are the leaves and carry the taxon of the same
      // number.
      for (int v = 0; v < taxa; v++) below[(size_t)v] = {v};
      std::function<void(int)> fill = [&](int v) {
        if (v < taxa) return;
        for (int s : t.sons[(size_t)v]) {
          fill(s);
          below[(size_t)v].insert(below[(size_t)v].end(), below[(size_t)s].begin(),
                                  below[(size_t)s].end());
        }
        // The two sons' sets are two parts of the tripartition at v and the taxa outside v are the
        // third. At the root nothing is outside, so it has no tripartition to add.
        if (v != t.root) {
          const std::vector<int> &x = below[(size_t)t.sons[(size_t)v][0]];
          const std::vector<int> &y = below[(size_t)t.sons[(size_t)v][1]];
          w += f.source.tripartition(f.source.data, x.data(), (int)x.size(), y.data(),
                                     (int)y.size());
        }
      };
      fill(t.root);
      return w;
    };
    EXPECT_EQ(weightOf(best), result.weight) << trial;
    EXPECT_GE(result.weight, weightOf(one)) << trial;
    EXPECT_GE(result.weight, weightOf(two)) << trial;

    // Random clusters past the trees', under a budget that admits some of
    // them: never below the trees, never above the program with all of them.
    size_t kept = clusters.size();
    for (int k = 0; k < 30; k++) {
      std::vector<int> c;
      // Taxon 0 is never drawn, in keeping with the clusters being sides without it. A set may
      // come out empty, with one taxon, or equal to one already listed.
      for (int t = 1; t < taxa; t++)
        if (rng() % 2) c.push_back(t);
      clusters.push_back(c);
    }
    searchTree bounded, unbounded;
    clusterResult withBudget, without;
    ASSERT_TRUE(
        bestTreeOfClusters(f.source, taxa, clusters, kept, taxa * 3.0, 3, &bounded, &withBudget));
    ASSERT_TRUE(bestTreeOfClusters(f.source, taxa, clusters, 0, 0, 1, &unbounded, &without));
    EXPECT_EQ(weightOf(bounded), withBudget.weight) << trial;
    // The three runs are ordered by what they may use: the trees' clusters alone, those with some
    // random ones, then all of them. More choice can't lower the best weight, and the budget can't
    // raise the number of splits.
    EXPECT_GE(withBudget.weight, result.weight) << trial;
    EXPECT_LE(withBudget.weight, without.weight) << trial;
    EXPECT_LE(withBudget.splits, without.splits) << trial;
  }
}

TEST(makeSearchTree, KeepsEveryPairingOfTheGivenTree) {
  std::mt19937 rng(15);
  for (int trial = 0; trial < 60; trial++) {
    int taxa = 4 + (int)(rng() % 8);
    std::vector<int> father = randomTree(&rng, taxa, {"wide", 4, true, trial % 2 == 0});
    std::vector<int> taxonOfNode(father.size(), -1);
    std::vector<int> sons(father.size(), 0);
    for (size_t v = 1; v < father.size(); v++) sons[(size_t)father[v]]++;
    int k = 0;
    // The steps of 5 scatter the taxa over the leaves: with 6 taxa and trial 1 they are 1, 0, 5,
    // 4, 3, 2. With 5 or 10 taxa the steps repeat taxa, and the count below skips those trials.
    for (size_t v = 0; v < father.size(); v++)
      if (sons[v] == 0) taxonOfNode[v] = (k++ * 5 + trial) % taxa;
    std::vector<int> seen((size_t)taxa, 0);
    for (int t : taxonOfNode)
      if (t >= 0) seen[(size_t)t]++;
    if (std::count(seen.begin(), seen.end(), 1) != taxa) continue;
    searchTree tree;
    makeSearchTree(father.data(), taxonOfNode.data(), (int)father.size(), taxa, &tree);
    // Taxon 0 hangs as the first son of the root, wherever it sat in the given tree.
    ASSERT_EQ(tree.sons[(size_t)tree.root][0], 0);
    std::vector<int> f2, t2;
    searchTreeFathers(tree, &f2, &t2);
    chainTree a = chainsOf(father), b = chainsOf(f2);
    std::vector<int> nodeA((size_t)taxa), nodeB((size_t)taxa);
    for (size_t v = 0; v < father.size(); v++)
      if (taxonOfNode[v] >= 0) nodeA[(size_t)taxonOfNode[v]] = (int)v;
    for (size_t v = 0; v < f2.size(); v++)
      if (t2[v] >= 0) nodeB[(size_t)t2[v]] = (int)v;
    for (int q0 = 0; q0 < taxa; q0++)
      for (int q1 = q0 + 1; q1 < taxa; q1++)
        for (int q2 = q1 + 1; q2 < taxa; q2++)
          for (int q3 = q2 + 1; q3 < taxa; q3++) {
            int na[4] = {nodeA[(size_t)q0], nodeA[(size_t)q1], nodeA[(size_t)q2],
                         nodeA[(size_t)q3]};
            int nb[4] = {nodeB[(size_t)q0], nodeB[(size_t)q1], nodeB[(size_t)q2],
                         nodeB[(size_t)q3]};
            // A quartet the given tree resolves must keep its pairing. One that a polytomy leaves
            // open may get any of the three, but must get one, since the search tree is binary.
            int pa = pairingByPaths(a, na);
            if (pa >= 0)
              EXPECT_EQ(pairingByPaths(b, nb), pa) << trial;
            else
              EXPECT_GE(pairingByPaths(b, nb), 0) << trial;
          }
  }
}

TEST(geneTreeClusters, AreTheSplitsWithTheMissingTaxaOnEitherSide) {
  std::mt19937 rng(16);
  for (int trial = 0; trial < 60; trial++) {
    int taxa = 6 + (int)(rng() % 6);
    geneFixture f;
    makeFixture(&rng, taxa, 1 + (int)(rng() % 5), trial % 3 == 0, &f);
    std::vector<std::vector<int>> got;
    geneTreeClusters(f.views.data(), f.views.size(), f.taxonOf.data(), taxa - 1, taxa, 1000, &got);
    // Directly: sets of taxa, counted, in order of count then first sight.
    std::map<std::set<int>, std::pair<long long, int>> tally;
    int sight = 0;
    auto note = [&](std::set<int> side) {
      // A split has two sides, and the one without taxon 0 names it, so both sides fall on one
      // entry. With 6 taxa, {0,1,2,3} becomes {4,5}.
      if (side.count(0)) {
        std::set<int> other;
        for (int t = 0; t < taxa; t++)
          if (!side.count(t)) other.insert(t);
        side = other;
      }
      // Fewer than two taxa on either side is a split that every tree has, so it's no use as a
      // cluster.
      if ((int)side.size() < 2 || (int)side.size() > taxa - 2) return;
      auto at = tally.find(side);
      if (at == tally.end())
        tally[side] = {1, sight++};
      else
        at->second.first++;
    };
    for (size_t g = 0; g < f.father.size(); g++) {
      const std::vector<int> &fa = f.father[g];
      const std::vector<int> &sp = f.species[g];
      int n = (int)fa.size();
      std::set<int> inGene;
      for (int s : sp)
        if (s >= 0) inGene.insert(s);
      // Each node but the root stands for the edge above it. When the root has two sons, their
      // edges make the same split, which is therefore counted twice.
      for (int v = 1; v < n; v++) {
        std::multiset<int> below, above;
        for (int u = 0; u < n; u++) {
          if (sp[(size_t)u] < 0) continue;
          bool under = false;
          for (int w = u; w >= 0; w = fa[(size_t)w]) under = under || w == v;
          (under ? below : above).insert(sp[(size_t)u]);
        }
        if (below.empty() || above.empty()) continue;
        // A species with leaves on both sides of the edge means the edge doesn't divide the
        // species, so it offers no cluster.
        bool shared = false;
        for (int s : below) shared = shared || above.count(s) > 0;
        if (shared) continue;
        // Taxa absent from the gene tree could lie on either side. With 6 taxa, a gene tree on 1
        // to 4 and the side {1,2}, adding 0 and 5 gives {0,1,2,5}, noted as {3,4}, and then {1,2}
        // is noted as it is.
        std::set<int> side(below.begin(), below.end()), withMissing = side;
        for (int t = 0; t < taxa; t++)
          if (!inGene.count(t)) withMissing.insert(t);
        // The side with the missing taxa goes first, because the order of first sight breaks ties
        // in the result. When no taxon is missing the two are equal and the edge counts once.
        note(withMissing);
        if (withMissing != side) note(side);
      }
    }
    std::vector<std::pair<std::pair<long long, int>, std::vector<int>>> want;
    // The count is negated so that a plain ascending sort puts the most frequent first. Sight
    // numbers are unique, so they settle every tie and the sets themselves are never compared.
    for (auto &[side, seen] : tally)
      want.push_back({{-seen.first, seen.second}, std::vector<int>(side.begin(), side.end())});
    std::sort(want.begin(), want.end());
    // The sizes must match before the loop below indexes both lists with one counter.
    ASSERT_EQ(got.size(), want.size()) << trial;
    for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], want[i].second) << trial << " " << i;
  }
}

}  // namespace

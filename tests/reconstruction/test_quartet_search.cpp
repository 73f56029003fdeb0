// The quartet file as the tree search's input, against a count over every
// record: the quadrant counts and node weights on random parts, the node
// weights of a binary tree summed against twice its score, the score of any
// tree against paths walked in it, and the stages of search= on small
// random inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "companions/random_trees.h"
#include "reconstruction/quartet_search.h"

namespace {

// Random quartet records over species ids, with the taxon of each id: some
// ids have no taxon, some records repeat a species or an earlier record, and
// counts run from 1 to 3.
struct quartetFixture {
  int taxa;
  // The records form a linked list whose next pointers point into this vector's own storage.
  // Growing or copying the vector after linking would leave links that lead to the old elements.
  std::vector<qrtNode> records;
  std::vector<int> taxonOfSpecies;
  quartetSearchIndex index;
};

// Species ids run from 0 to taxa + 3, so exactly four have no taxon. After the shuffle, the first
// `taxa` entries of ids hold the species with taxa 0, 1, 2 and so on, and the last four hold the
// others. At least one record is needed, since the address of the first is handed to the index.
void makeFixture(std::mt19937 *rng, int taxa, int records, quartetFixture *f) {
  f->taxa = taxa;
  int largest = taxa + 3;
  std::vector<int> ids((size_t)largest + 1);
  for (int i = 0; i <= largest; i++) ids[(size_t)i] = i;
  std::shuffle(ids.begin(), ids.end(), *rng);
  f->taxonOfSpecies.assign((size_t)largest + 1, -1);
  for (int t = 0; t < taxa; t++) f->taxonOfSpecies[(size_t)ids[(size_t)t]] = t;
  // The full size is set before the loop because the loop stores addresses of elements; appending
  // one by one could move them.
  f->records.resize((size_t)records);
  for (int r = 0; r < records; r++) {
    qrtNode &q = f->records[(size_t)r];
    if (r > 0 && (*rng)() % 5 == 0) {
      // This copies count and next too. Both are overwritten below; a copied next left on the last
      // record would lead back into the list instead of ending it.
      q = f->records[(*rng)() % (unsigned)r];
    } else {
      for (int k = 0; k < 4; k++) {
        // Mostly ids of taxa, four apart; now and then a repeat or an id without one.
        int pick;
        bool fresh;
        // A repeated id is drawn again 29 times in 30 and let through otherwise, so a few records
        // hold the same species twice and have to be left out by the index as recordTaxa leaves
        // them out.
        do {
          pick = (*rng)() % 40 == 0 ? ids[(size_t)(taxa + (*rng)() % 4)]
                                    : ids[(size_t)((*rng)() % (unsigned)taxa)];
          fresh = true;
          for (int j = 0; j < k; j++) fresh = fresh && q.sp[j] != pick;
        } while (!fresh && (*rng)() % 30 != 0);
        q.sp[k] = pick;
      }
    }
    q.count = 1 + (*rng)() % 3;
    q.next = nullptr;
    if (r > 0) f->records[(size_t)r - 1].next = &q;
  }
  makeQuartetSearchIndex(&f->records[0], f->taxonOfSpecies.data(), largest, taxa, &f->index);
}

// The taxa of a record, or false when it is left out.
bool recordTaxa(const quartetFixture &f, const qrtNode &q, int t[4]) {
  // On false, t is filled only as far as the position that failed, so callers must skip the record
  // without reading t. Two ids never share a taxon in these fixtures, so an equal taxon here means
  // a repeated species.
  for (int k = 0; k < 4; k++) {
    t[k] = f.taxonOfSpecies[(size_t)q.sp[k]];
    if (t[k] < 0) return false;
    for (int j = 0; j < k; j++)
      if (t[j] == t[k]) return false;
  }
  return true;
}

// Random parts: each taxon in one of `count` parts or in none (-1), every
// part non-empty.
std::vector<int> randomParts(std::mt19937 *rng, int taxa, int count) {
  std::vector<int> part((size_t)taxa, -1);
  std::vector<int> order((size_t)taxa);
  for (int t = 0; t < taxa; t++) order[(size_t)t] = t;
  std::shuffle(order.begin(), order.end(), *rng);
  // The first `count` taxa of the shuffled order go one to each part, which is what keeps the
  // parts non-empty; it needs count <= taxa. Of the remaining taxa, about half stay at -1.
  for (int k = 0; k < count; k++) part[(size_t)order[(size_t)k]] = k;
  for (int i = count; i < taxa; i++)
    if ((*rng)() % 2 == 0) part[(size_t)order[(size_t)i]] = (int)((*rng)() % (unsigned)count);
  return part;
}

TEST(quartetFileSource, CountsWhatEveryRecordSays) {
  std::mt19937 rng(5);
  for (int round = 0; round < 400; round++) {
    quartetFixture f;
    makeFixture(&rng, 4 + (int)(rng() % 14), 1 + (int)(rng() % 60), &f);
    quartetSource source = quartetFileSource(&f.index);
    // Three parts and the rest.
    std::vector<int> part = randomParts(&rng, f.taxa, 3);
    std::vector<int> lists[3];
    for (int t = 0; t < f.taxa; t++)
      if (part[(size_t)t] >= 0) lists[part[(size_t)t]].push_back(t);
    // Only the first list is put out of ascending order, so a count that relied on sorted input
    // would show up as a difference.
    std::shuffle(lists[0].begin(), lists[0].end(), rng);
    const int *parts[3] = {lists[0].data(), lists[1].data(), lists[2].data()};
    int sizes[3] = {(int)lists[0].size(), (int)lists[1].size(), (int)lists[2].size()};
    quartetTally x[3], expected[3] = {0, 0, 0};
    source.quadrants(source.data, parts, sizes, x);
    // Two directions and the rest.
    std::vector<int> two = randomParts(&rng, f.taxa, 2);
    std::vector<int> first, second;
    for (int t = 0; t < f.taxa; t++) {
      if (two[(size_t)t] == 0) first.push_back(t);
      if (two[(size_t)t] == 1) second.push_back(t);
    }
    quartetTally weight = source.tripartition(source.data, first.data(), (int)first.size(),
                                              second.data(), (int)second.size()),
                 expectedWeight = 0;
    for (const qrtNode &q : f.records) {
      int t[4];
      if (!recordTaxa(f, q, t)) continue;
      // Side numbers are shifted by one so that 0 means the rest: p tells the four quadrants
      // apart, d the three directions at a node. Bit i of seen is set when some taxon lies in
      // quadrant i.
      int p[4], d[4], seen = 0;
      for (int k = 0; k < 4; k++) {
        p[k] = part[(size_t)t[k]] + 1;  // 0 for the rest
        d[k] = two[(size_t)t[k]] + 1;
        seen |= 1 << p[k];
      }
      // Four taxa can set all four bits only with one taxon in each quadrant, so other records add
      // nothing to the three counts.
      if (seen == 15) {
        int a = 0;
        while (p[a] != 1) a++;
        // The pairs of a record are positions 0, 1 and 2, 3, so a ^ 1 is the other position of the
        // same pair. With p = {2, 0, 3, 1}, the first part is at a = 3 and its partner at 2 is the
        // third part, so the count goes to expected[1]. Index 0 stands for a partner in the second
        // part, index 2 for one in the rest.
        int partner = p[a ^ 1];
        expected[partner == 0 ? 2 : partner - 2] += q.count;
      }
      // A record counts at a node when one pair is split over two directions and the other pair
      // lies together in the third. For example, d = {1, 0, 2, 2} counts through split01, while
      // {1, 1, 2, 2} does not count. The two tests exclude each other, as one needs d[2] == d[3]
      // and the other the opposite.
      bool split01 = d[0] != d[1] && d[2] == d[3] && d[2] != d[0] && d[2] != d[1];
      bool split23 = d[2] != d[3] && d[0] == d[1] && d[0] != d[2] && d[0] != d[3];
      if (split01 || split23) expectedWeight += q.count;
    }
    for (int k = 0; k < 3; k++) EXPECT_EQ((long long)x[k], (long long)expected[k]) << round;
    EXPECT_EQ((long long)weight, (long long)expectedWeight) << round;
  }
}

// A random tree on the fixture's taxa: polytomies and nodes of one son when
// `wide`, binary otherwise.
taxonTree randomTaxonTree(std::mt19937 *rng, int taxa, bool wide) {
  static const treeKind kinds[] = {{"binary", 2, false, true}, {"wide", 4, true, false}};
  taxonTree tree;
  tree.father = randomTree(rng, taxa, kinds[wide ? 1 : 0]);
  std::vector<int> ids((size_t)taxa);
  for (int t = 0; t < taxa; t++) ids[(size_t)t] = t;
  std::shuffle(ids.begin(), ids.end(), *rng);
  std::vector<int> sons(tree.father.size(), 0);
  // The loop starts at 1 because node 0 is the root and has no father to index with.
  for (size_t v = 1; v < tree.father.size(); v++) sons[(size_t)tree.father[v]]++;
  tree.taxonOfNode.assign(tree.father.size(), -1);
  int k = 0;
  // Nodes without sons are the leaves and take the taxa in shuffled order; inner nodes keep -1.
  // The tree must have no more than `taxa` leaves, or ids would be read past its end.
  for (size_t v = 0; v < tree.father.size(); v++)
    if (sons[v] == 0) tree.taxonOfNode[v] = ids[(size_t)k++];
  return tree;
}

// The satisfied tokens by the paths in the tree.
long long walkedScore(const quartetFixture &f, const taxonTree &tree) {
  chainTree chains = chainsOf(tree.father);
  std::vector<int> nodeOfTaxon((size_t)f.taxa);
  for (size_t v = 0; v < tree.father.size(); v++)
    if (tree.taxonOfNode[v] >= 0) nodeOfTaxon[(size_t)tree.taxonOfNode[v]] = (int)v;
  long long score = 0;
  for (const qrtNode &q : f.records) {
    int t[4], node[4];
    if (!recordTaxa(f, q, t)) continue;
    for (int k = 0; k < 4; k++) node[k] = nodeOfTaxon[(size_t)t[k]];
    // Pairing 0 joins the first two taxa against the last two, which is what the record claims.
    // Any other result, as from a node that leaves the four unresolved, scores nothing.
    if (pairingByPaths(chains, node) == 0) score += q.count;
  }
  return score;
}

TEST(quartetsSatisfied, CountsWhatThePathsSay) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; round++) {
    quartetFixture f;
    makeFixture(&rng, 4 + (int)(rng() % 20), 1 + (int)(rng() % 80), &f);
    taxonTree tree = randomTaxonTree(&rng, f.taxa, round % 2 == 1);
    // Thread counts cycle through 1, 2 and 3 while the tree shape alternates, so both shapes meet
    // all three counts, and the score must not depend on the count.
    int threads = 1 + round % 3;
    EXPECT_EQ(quartetsSatisfied(f.index, tree.father.data(), tree.taxonOfNode.data(),
                                (int)tree.father.size(), threads),
              walkedScore(f, tree))
        << round;
  }
}

// A satisfied record ab|cd is counted at two nodes of a binary tree: where the paths from a and b
// to the other pair meet, and where those from c and d meet. At nodes between them both pairs are
// whole, and a record the tree contradicts has no node that splits one pair and keeps the other
// together.
TEST(quartetFileSource, NodeWeightsOfABinaryTreeAreTwiceItsScore) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; round++) {
    quartetFixture f;
    makeFixture(&rng, 4 + (int)(rng() % 20), 1 + (int)(rng() % 80), &f);
    quartetSource source = quartetFileSource(&f.index);
    taxonTree given = randomTaxonTree(&rng, f.taxa, false);
    searchTree tree;
    makeSearchTree(given.father.data(), given.taxonOfNode.data(), (int)given.father.size(), f.taxa,
                   &tree);
    quartetTally sum = 0;
    // Nodes below f.taxa are the leaves, numbered by their taxon, so inner nodes start at f.taxa.
    // Two sons are read at each one visited, and the taxa outside them form the third direction,
    // which tripartition is not given explicitly.
    for (int v = f.taxa; v < (int)tree.father.size(); v++) {
      if (v == tree.root) continue;
      std::vector<int> sides[2];
      for (int k = 0; k < 2; k++) {
        // An explicit stack gathers the taxa below son k. They come out in no particular order,
        // which the weight must not depend on.
        std::vector<int> stack{tree.sons[(size_t)v][(size_t)k]};
        while (!stack.empty()) {
          int u = stack.back();
          stack.pop_back();
          if (u < f.taxa)
            sides[k].push_back(u);
          else
            stack.insert(stack.end(), tree.sons[(size_t)u].begin(), tree.sons[(size_t)u].end());
        }
      }
      sum += source.tripartition(source.data, sides[0].data(), (int)sides[0].size(),
                                 sides[1].data(), (int)sides[1].size());
    }
    EXPECT_EQ((long long)sum, 2 * walkedScore(f, given)) << round;
  }
}

TEST(readSearchKey, TakesTheThreeStagesAndTheLastKey) {
  struct keyCase {
    std::vector<std::string> args;
    bool ok;
    searchStage stage;
  } cases[] = {
      {{"qrtt=x"}, true, kSearchNone},
      {{"search=design"}, true, kSearchDesign},
      {{"search=local"}, true, kSearchLocal},
      {{"search=deep"}, true, kSearchDeep},
      {{"search=deep", "search=local"}, true, kSearchLocal},
      {{"search=local", "search=Deep"}, false, kSearchNone},
      {{"search="}, false, kSearchNone},
      {{"search=deeper"}, false, kSearchNone},
  };
  for (const keyCase &c : cases) {
    std::vector<char *> argv{(char *)"tavrin"};
    for (const std::string &a : c.args) argv.push_back((char *)a.c_str());
    // Starting from kSearchDeep shows that arguments without a search key must set the stage to
    // kSearchNone rather than leave it as it was.
    searchStage stage = kSearchDeep;
    const char *text = nullptr;
    EXPECT_EQ(readSearchKey((int)argv.size(), argv.data(), &stage, &text), c.ok) << c.args.back();
    // After a failure the stage is not compared, so the kSearchNone in the failing cases is only a
    // filler. One of them shows that a bad last key fails even after a good one.
    if (c.ok) {
      EXPECT_EQ(stage, c.stage) << c.args.back();
    }
  }
}

// The k of a stage's line, or -1 when the stage has no line.
long long stageSatisfied(const std::string &lines, const std::string &stage) {
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    std::string head = "search " + stage + ": quartets satisfied ";
    // The prefix must stand at the start of the line. stoll then stops at the first non-digit, so
    // "6 of 6 (1.000000)" gives 6.
    if (line.rfind(head, 0) == 0) return std::stoll(line.substr(head.size()));
  }
  return -1;
}

TEST(searchPastDesign, KeepsTheBestStageAndScoresItExactly) {
  // Quartets of a model tree, some wrong, with a random design: every stage
  // scored as the paths say, never below the design, the kept tree the
  // earliest best; from the model tree itself with no wrong quartet, nothing
  // beats the design and it is kept.
  std::mt19937 rng(13);
  for (int round = 0; round < 60; round++) {
    int taxa = 6 + (int)(rng() % 20);
    taxonTree model = randomTaxonTree(&rng, taxa, false);
    chainTree chains = chainsOf(model.father);
    std::vector<int> nodeOfTaxon((size_t)taxa);
    for (size_t v = 0; v < model.father.size(); v++)
      if (model.taxonOfNode[v] >= 0) nodeOfTaxon[(size_t)model.taxonOfNode[v]] = (int)v;
    // In clean rounds all records agree with the model and the design is the model, so the design
    // already reaches Q and later stages can at best tie.
    bool clean = round % 4 == 0;
    quartetFixture f;
    f.taxa = taxa;
    f.taxonOfSpecies.resize((size_t)taxa);
    for (int t = 0; t < taxa; t++) f.taxonOfSpecies[(size_t)t] = t;
    int records = 20 + (int)(rng() % 200);
    f.records.resize((size_t)records);
    int64_t Q = 0;
    for (int r = 0; r < records; r++) {
      int t[4];
      for (int k = 0; k < 4; k++) {
        bool fresh;
        do {
          t[k] = (int)(rng() % (unsigned)taxa);
          fresh = true;
          for (int j = 0; j < k; j++) fresh = fresh && t[j] != t[k];
        } while (!fresh);
      }
      int node[4] = {nodeOfTaxon[(size_t)t[0]], nodeOfTaxon[(size_t)t[1]],
                     nodeOfTaxon[(size_t)t[2]], nodeOfTaxon[(size_t)t[3]]};
      int p = pairingByPaths(chains, node);
      // Adding 1 or 2 modulo 3 always lands on one of the two wrong pairings: p = 2 becomes 0 or
      // 1. About a quarter of the records are changed this way in rounds that are not clean.
      if (!clean && rng() % 4 == 0) p = (p + 1 + (int)(rng() % 2)) % 3;
      // Row p puts the taxa that pairing p joins into the first two places. For p = 1, t[0] and
      // t[2] become sp[0] and sp[1], so the record states t0 t2 | t1 t3.
      static const int kOrder[3][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2}};
      qrtNode &q = f.records[(size_t)r];
      for (int k = 0; k < 4; k++) q.sp[k] = t[kOrder[p][k]];
      q.count = 1 + (uint32_t)(rng() % 2);
      q.next = r + 1 < records ? &f.records[(size_t)r + 1] : nullptr;
      Q += q.count;
    }
    makeQuartetSearchIndex(&f.records[0], f.taxonOfSpecies.data(), taxa - 1, taxa, &f.index);
    taxonTree design = clean ? model : randomTaxonTree(&rng, taxa, round % 2 == 1);
    std::vector<taxonTree> others;
    if (round % 3 == 0) others.push_back(randomTaxonTree(&rng, taxa, true));
    searchStage stage = round % 5 == 1 ? kSearchLocal : kSearchDeep;
    quartetSearchOutcome outcome;
    searchPastDesign(f.index, Q, design, others, stage, 1 + round % 3, &outcome);

    long long k0 = stageSatisfied(outcome.lines, "design");
    long long k1 = stageSatisfied(outcome.lines, "local");
    long long k2 = stageSatisfied(outcome.lines, "deep");
    EXPECT_EQ(k0, walkedScore(f, design)) << round;
    EXPECT_GE(k1, k0) << round;
    // The deep stage is held to the design's score only, not to the local stage's. When it was not
    // asked for, its line must be absent, which reads as -1 and cannot win the maximum below.
    if (stage == kSearchDeep)
      EXPECT_GE(k2, k0) << round;
    else
      EXPECT_EQ(k2, -1) << round;
    long long best = std::max(k0, std::max(k1, k2));
    // Testing the stages in order gives a tie to the earlier one: scores 5, 8, 8 keep the local
    // tree.
    searchStage kept = k0 == best ? kSearchDesign : k1 == best ? kSearchLocal : kSearchDeep;
    EXPECT_EQ(outcome.kept, kept) << round << "\n" << outcome.lines;
    // Indexed by searchStage, so the order must follow the enum's values, with the empty name at
    // kSearchNone.
    static const char *const names[] = {"", "design", "local", "deep"};
    EXPECT_TRUE(outcome.lines.find(std::string("search kept: ") + names[kept] + "\n") !=
                std::string::npos)
        << outcome.lines;
    if (kept != kSearchDesign) {
      taxonTree written;
      searchTreeFathers(outcome.tree, &written.father, &written.taxonOfNode);
      // The returned tree is turned back into father form and scored by walking paths, so the
      // reported number is checked against the tree itself and not just against the printed lines.
      EXPECT_EQ(walkedScore(f, written), best) << round;
    }
    if (clean) {
      EXPECT_EQ(kept, kSearchDesign) << round;
      EXPECT_EQ(k0, Q) << round;
    }
  }
}

TEST(searchPastDesign, WritesTheLinesInTheirForms) {
  // Five taxa, the design a star: the climb resolves it.
  std::vector<qrtNode> records(2);
  int sp[2][4] = {{10, 11, 12, 13}, {10, 11, 12, 14}};
  for (int r = 0; r < 2; r++) {
    for (int k = 0; k < 4; k++) records[(size_t)r].sp[k] = sp[r][k];
    records[(size_t)r].count = 3;
    records[(size_t)r].next = r == 0 ? &records[1] : nullptr;
  }
  // Ids 0 to 9 have no taxon; 10 to 14 are taxa 0 to 4.
  std::vector<int> taxonOfSpecies(15, -1);
  for (int t = 0; t < 5; t++) taxonOfSpecies[(size_t)(10 + t)] = t;
  quartetSearchIndex index;
  makeQuartetSearchIndex(&records[0], taxonOfSpecies.data(), 14, 5, &index);
  // Node 0 is the root and the five leaves are its sons, so no pair is separated from another and
  // the design scores 0.
  taxonTree star{{-1, 0, 0, 0, 0, 0}, {-1, 0, 1, 2, 3, 4}};
  quartetSearchOutcome outcome;
  searchPastDesign(index, 6, star, {}, kSearchDeep, 2, &outcome);
  // Both records, of count 3 each, fit one tree that sets 10 and 11 apart from the rest, hence 6
  // of 6. Deep only ties with local, so local is kept. The move, round, cluster and split counts
  // are fixed here too, so a change in how the search proceeds fails this test even if the scores
  // stay the same.
  EXPECT_EQ(outcome.lines,
            "search design: quartets satisfied 0 of 6 (0.000000)\n"
            "search local: quartets satisfied 6 of 6 (1.000000), moves 0, rounds 2\n"
            "search deep: quartets satisfied 6 of 6 (1.000000), clusters 7, splits 3, moves 0\n"
            "search kept: local\n");
  EXPECT_EQ(searchTreeText(outcome.tree, {10, 11, 12, 13, 14}).back(), '\n');
}

}  // namespace

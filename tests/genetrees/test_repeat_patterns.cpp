// The resolved 4-sets of a gene tree by species pattern, against every 4-set
// of leaves judged by father chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "companions/random_trees.h"
#include "genetrees/repeat_patterns.h"

namespace {

// Holds two counters, countSpeciesPatterns and countDistinctSpeciesQuartets, to a slow count that
// looks at each 4-set of leaves in turn. A random tree comes as a father array, randomColours
// gives its leaves species, and the same tree goes to the counter and to enumeratedPatterns.
// Colours are indexed by node, with -1 on internal nodes and on leaves left out. Small trees with
// counts worked out by hand check the slow count as well. Larger trees without repeated species
// are compared with countTreeQuartets instead.
std::string patternsText(const speciesPatterns &p) {
  return wideDecimal(p.distinct) + " distinct, {2,1,1} " + wideDecimal(p.pairTogether) + "/" +
         wideDecimal(p.pairApart) + ", {2,2} " + wideDecimal(p.twoPairsTogether) + "/" +
         wideDecimal(p.twoPairsApart) + ", {3,1} " + wideDecimal(p.threeOfOne) + ", {4} " +
         wideDecimal(p.fourOfOne);
}

// Compares the seven counts one by one rather than by their sum, so a 4-set filed under the wrong
// pattern shows even when the total is right.
bool samePatterns(const speciesPatterns &a, const speciesPatterns &b) {
  return a.distinct == b.distinct && a.pairTogether == b.pairTogether &&
         a.pairApart == b.pairApart && a.twoPairsTogether == b.twoPairsTogether &&
         a.twoPairsApart == b.twoPairsApart && a.threeOfOne == b.threeOfOne &&
         a.fourOfOne == b.fourOfOne;
}

// Every 4-set of counted leaves (colour >= 0) that the tree resolves, by the
// species of its four leaves.
speciesPatterns enumeratedPatterns(const std::vector<int> &father, const std::vector<int> &colour) {
  chainTree t = chainsOf(father);
  // Ranks, since pairingOfRanks takes them; leafNode leads from a rank back to the node that
  // colour is indexed by. Uncounted leaves drop out here, so with fewer than four left the loops
  // find nothing and every count stays zero.
  std::vector<int> ranks;
  for (size_t r = 0; r < t.leafNode.size(); r++)
    if (colour[(size_t)t.leafNode[r]] >= 0) ranks.push_back((int)r);
  speciesPatterns p = {0, 0, 0, 0, 0, 0, 0};
  int n = (int)ranks.size();
  int q[4];
  for (q[0] = 0; q[0] < n; q[0]++)
    for (q[1] = q[0] + 1; q[1] < n; q[1]++)
      for (q[2] = q[1] + 1; q[2] < n; q[2]++)
        for (q[3] = q[2] + 1; q[3] < n; q[3]++) {
          int r[4], c[4];
          for (int k = 0; k < 4; k++) {
            r[k] = ranks[(size_t)q[k]];
            c[k] = colour[(size_t)t.leafNode[(size_t)r[k]]];
          }
          int pairing = pairingOfRanks(t, r);
          // A 4-set the tree does not resolve, such as any in a star, belongs to no pattern.
          if (pairing < 0) continue;
          // The leaves each pairing puts together with leaf 0, and the other two.
          static const int kPairs[3][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2}};
          const int *pq = kPairs[pairing];
          // The number of equal pairs among the six names the pattern: {2,1,1} has 1, {2,2} has 2,
          // {3,1} has 3 and {4} has 6. Species 0,0,1,1 give 2. No 4-set gives 4 or 5, so the last
          // case below can only be four of one species.
          int equal = 0;
          for (int a = 0; a < 4; a++)
            for (int b = a + 1; b < 4; b++) equal += c[a] == c[b];
          // Together: each same-species pair is one of the pairing's two sides.
          bool together = c[pq[0]] == c[pq[1]] || c[pq[2]] == c[pq[3]];
          // One matching side is enough for `together`: with two species twice, a matching side
          // leaves the other two leaves as the other pair. With three or four leaves of one
          // species it is not used.
          if (equal == 0)
            p.distinct++;
          else if (equal == 1)
            (together ? p.pairTogether : p.pairApart)++;
          else if (equal == 2)
            (together ? p.twoPairsTogether : p.twoPairsApart)++;
          else if (equal == 3)
            p.threeOfOne++;
          else
            p.fourOfOne++;
        }
  return p;
}

const treeKind kKinds[] = {
    {"binary", 2, false, false},
    {"binary, two-son root", 2, false, true},
    {"up to three sons", 3, false, false},
    {"polytomies of any width", 0, false, false},
    {"one-son nodes, polytomies, two-son root", 6, true, true},
};
const int kKindCount = (int)(sizeof kKinds / sizeof kKinds[0]);

// Leaves coloured with `species` species, 1 to `most` leaves each (the list
// repeated on a tree with more leaves than it holds), and
// now and then an uncounted leaf (-1).
std::vector<int> randomColours(std::mt19937 *rng, const std::vector<int> &father, int species,
                               int most, bool uncounted) {
  chainTree t = chainsOf(father);
  std::vector<int> pool;
  // Both `species` and `most` must be at least 1, or a modulus here or in the loop below would be
  // zero. When the pool is longer than the list of leaves its end goes unused, so some species may
  // get no leaf at all.
  for (int s = 0; s < species; s++)
    for (int k = 1 + (int)((*rng)() % (unsigned)most); k > 0; k--) pool.push_back(s);
  std::shuffle(pool.begin(), pool.end(), *rng);
  std::vector<int> colour(father.size(), -1);
  for (size_t r = 0; r < t.leafNode.size(); r++) {
    int c = pool[r % pool.size()];
    if (uncounted && (*rng)() % 5 == 0) c = -1;
    colour[(size_t)t.leafNode[r]] = c;
  }
  return colour;
}

TEST(CountSpeciesPatterns, AgreesWithEveryFourSetOnRandomTrees) {
  std::mt19937 rng(31);
  for (int round = 0; round < 600; round++) {
    // Kinds turn every 5 rounds and uncounted leaves every 3, so each kind gets 120 rounds, 40 of
    // them with uncounted leaves.
    const treeKind &kind = kKinds[round % kKindCount];
    int leaves = 1 + (int)(rng() % 22);
    int most = 1 + (int)(rng() % 4);
    int species = 1 + (int)(rng() % (unsigned)leaves);
    std::vector<int> father = randomTree(&rng, leaves, kind);
    std::vector<int> colour = randomColours(&rng, father, species, most, round % 3 == 0);
    // `got` is passed unset, so the counter has to write all seven fields, also for trees of fewer
    // than four leaves.
    speciesPatterns got, want = enumeratedPatterns(father, colour);
    countSpeciesPatterns(father.data(), (int)father.size(), colour.data(), species, &got);
    EXPECT_TRUE(samePatterns(got, want))
        << "round " << round << ", " << kind.name << ", " << leaves << " leaves, " << species
        << " species: got " << patternsText(got) << ", want " << patternsText(want);
    if (HasFailure()) return;
  }
}

TEST(CountSpeciesPatterns, SmallTreesByHand) {
  // ((a1,a2),(b,c)) with node 4 on top: 0 root, 1 = (a1,a2), 2, 3, 4 = (b,c), 5, 6.
  const std::vector<int> four = {-1, 0, 1, 1, 0, 4, 4};
  struct fixture {
    const char *name;
    std::vector<int> father, colour;
    // Traced for "one species twice, apart": leaves 2, 3, 5, 6 have species 0, 1, 0, 2 and the
    // tree pairs 2 with 3 and 5 with 6. One pair is equal but neither side matches, so only
    // pairApart is 1.
    speciesPatterns want;
  } fixtures[] = {
      {"four species", four, {-1, -1, 0, 1, -1, 2, 3}, {1, 0, 0, 0, 0, 0, 0}},
      {"one species twice, together", four, {-1, -1, 0, 0, -1, 1, 2}, {0, 1, 0, 0, 0, 0, 0}},
      {"one species twice, apart", four, {-1, -1, 0, 1, -1, 0, 2}, {0, 0, 1, 0, 0, 0, 0}},
      {"two species twice, together", four, {-1, -1, 0, 0, -1, 1, 1}, {0, 0, 0, 1, 0, 0, 0}},
      {"two species twice, apart", four, {-1, -1, 0, 1, -1, 0, 1}, {0, 0, 0, 0, 1, 0, 0}},
      {"one species three times", four, {-1, -1, 0, 0, -1, 0, 1}, {0, 0, 0, 0, 0, 1, 0}},
      {"one species four times", four, {-1, -1, 0, 0, -1, 0, 0}, {0, 0, 0, 0, 0, 0, 1}},
      {"an uncounted leaf", four, {-1, -1, 0, 0, -1, 1, -1}, {0, 0, 0, 0, 0, 0, 0}},
      {"a star", {-1, 0, 0, 0, 0}, {-1, 0, 0, 1, 2}, {0, 0, 0, 0, 0, 0, 0}},
      {"one leaf", {-1}, {0}, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const fixture &f : fixtures) {
    speciesPatterns got;
    // The 4 is one more than the largest colour in any fixture, so most fixtures pass more species
    // than they hold.
    countSpeciesPatterns(f.father.data(), (int)f.father.size(), f.colour.data(), 4, &got);
    EXPECT_TRUE(samePatterns(got, f.want)) << f.name << ": " << patternsText(got);
    EXPECT_TRUE(samePatterns(enumeratedPatterns(f.father, f.colour), f.want)) << f.name;
  }
}

// Species ids as a gene tree holds them, marks by id, and repeated ids.
TEST(CountDistinctSpeciesQuartets, CountsMarkedSpeciesByTheirIds) {
  std::mt19937 rng(8);
  for (int round = 0; round < 200; round++) {
    int leaves = 1 + (int)(rng() % 16), species = 1 + (int)(rng() % (unsigned)leaves);
    std::vector<int> father = randomTree(&rng, leaves, kKinds[round % kKindCount]);
    std::vector<int> colour = randomColours(&rng, father, species, 3, false);
    // Ids spread out, or near the largest id (numbered through a sort, and
    // past every mark); some species marked.
    bool huge = round % 4 == 0;
    // With 4 species the spread ids are 5, 8, 11, 14; the huge ones run down from INT_MAX in steps
    // of 3.
    std::vector<int> ids(father.size(), -1);
    for (size_t v = 0; v < father.size(); v++)
      if (colour[v] >= 0) ids[v] = huge ? INT_MAX - 3 * colour[v] : 5 + 3 * colour[v];
    // Sized either to cover the last species' id or to end just before it. With 4 species the size
    // is 17 or 14, and at 14 the id 14 lies past the end.
    std::vector<char> marks((size_t)(5 + 3 * species - 3 * (int)(rng() % 2)), 0);
    for (int s = 0; s < species; s++)
      if ((size_t)(5 + 3 * s) < marks.size() && rng() % 2 == 0) marks[(size_t)(5 + 3 * s)] = 1;
    // An id past the end of the marks counts as unmarked, so in the huge rounds no leaf stays
    // counted and the marked count must be 0.
    std::vector<int> markedColour(colour);
    for (size_t v = 0; v < father.size(); v++)
      if (colour[v] >= 0 && !((size_t)ids[v] < marks.size() && marks[(size_t)ids[v]]))
        markedColour[v] = -1;
    geneTreeView view = {father.data(), ids.data(), (int)father.size()};
    EXPECT_EQ(wideDecimal(countDistinctSpeciesQuartets(view, nullptr)),
              wideDecimal(enumeratedPatterns(father, colour).distinct))
        << "round " << round;
    EXPECT_EQ(wideDecimal(countDistinctSpeciesQuartets(view, &marks)),
              wideDecimal(enumeratedPatterns(father, markedColour).distinct))
        << "round " << round << ", marked";
    if (HasFailure()) return;
  }
}

// Without a repeated species the count is every resolved 4-set.
TEST(CountDistinctSpeciesQuartets, EveryResolvedFourSetWithoutRepeats) {
  // Up to 300 leaves hold 330,791,175 4-sets, so the expected value comes from countTreeQuartets
  // and not from enumeration. Ids 0, 7, 14 and so on are all different, which makes every resolved
  // 4-set one of four distinct species.
  std::mt19937 rng(9);
  for (int round = 0; round < 50; round++) {
    int leaves = 1 + (int)(rng() % 300);
    std::vector<int> father = randomTree(&rng, leaves, kKinds[round % kKindCount]);
    std::vector<int> ids(father.size(), -1);
    chainTree t = chainsOf(father);
    for (size_t r = 0; r < t.leafNode.size(); r++) ids[(size_t)t.leafNode[r]] = (int)(7 * r);
    wideCount resolved, unresolved;
    countTreeQuartets(father.data(), (int)father.size(), &resolved, &unresolved);
    geneTreeView view = {father.data(), ids.data(), (int)father.size()};
    EXPECT_EQ(wideDecimal(countDistinctSpeciesQuartets(view, nullptr)), wideDecimal(resolved));
  }
}

}  // namespace

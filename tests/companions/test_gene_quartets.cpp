// Quartets from gene trees: the count and the enumeration against every 4-set
// judged by father chains, the random 4-sets, and tavrin-quartets as a process.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "companions/gene_quartets.h"
#include "companions/quartet_judge.h"
#include "companions/random_trees.h"
#include "companions/tool_run.h"
#include "test_util.h"

namespace {

// ---- random trees as pre-order father arrays ------------------------------

const treeKind kKinds[] = {
    {"binary", 2, false, true},
    {"polytomies", 5, false, false},
    {"stars and polytomies", 0, false, false},
    {"unary nodes", 4, true, false},
    {"two-son root", 4, false, true},
};

std::string fatherText(const std::vector<int> &father) {
  std::string s;
  for (int f : father) s += std::to_string(f) + " ";
  return s;
}

// ---- every 4-set judged by walking the father chains ----------------------

// The written line of ids a, b against c, d.
std::string lineOf(int a, int b, int c, int d) {
  std::pair<int, int> x = std::minmax(a, b), y = std::minmax(c, d);
  if (y < x) std::swap(x, y);
  return std::to_string(x.first) + "," + std::to_string(x.second) + "|" + std::to_string(y.first) +
         "," + std::to_string(y.second);
}

// Every 4-set of ranks in lexicographic order, with the line the tree gives it
// under `idOfRank` ("" when unresolved).
std::map<std::array<int, 4>, std::string> judgeEveryFourSet(const std::vector<int> &father,
                                                            const std::vector<int> &idOfRank) {
  chainTree t = chainsOf(father);
  int leaves = (int)t.leafNode.size();
  std::map<std::array<int, 4>, std::string> lines;
  for (int a = 0; a < leaves; a++)
    for (int b = a + 1; b < leaves; b++)
      for (int c = b + 1; c < leaves; c++)
        for (int d = c + 1; d < leaves; d++) {
          int r[4] = {a, b, c, d};
          int p = pairingOfRanks(t, r);
          static const int kOther[3][2] = {{2, 3}, {1, 3}, {1, 2}};
          auto id = [&](int k) { return idOfRank[(size_t)r[k]]; };
          lines[{a, b, c, d}] =
              p < 0 ? "" : lineOf(id(0), id(1 + p), id(kOther[p][0]), id(kOther[p][1]));
        }
  return lines;
}

std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The four ids of a written line, in increasing order.
std::array<int, 4> idsOfLine(const std::string &line) {
  std::array<int, 4> ids;
  char c1, bar, c2;
  std::istringstream fields(line);
  fields >> ids[0] >> c1 >> ids[1] >> bar >> ids[2] >> c2 >> ids[3];
  EXPECT_TRUE(fields && c1 == ',' && bar == '|' && c2 == ',' && fields.peek() == EOF) << line;
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Runs `body` on a few random trees of every kind and 4 to 14 leaves.
template <class F>
void forRandomTrees(unsigned seed, int perSize, F body) {
  std::mt19937 rng(seed);
  for (const treeKind &kind : kKinds)
    for (int leaves = 4; leaves <= 14; leaves++)
      for (int k = 0; k < perSize; k++) {
        std::vector<int> father = randomTree(&rng, leaves, kind);
        SCOPED_TRACE(std::string(kind.name) + ": " + fatherText(father));
        body(father, leaves, &rng);
      }
}

}  // namespace

// ---- counting -------------------------------------------------------------

TEST(countTreeQuartets, MatchesEveryFourSetJudgedByFatherChains) {
  forRandomTrees(11, 12, [](const std::vector<int> &father, int leaves, std::mt19937 *) {
    std::vector<int> identity((size_t)leaves);
    std::iota(identity.begin(), identity.end(), 0);
    long long resolved = 0, unresolved = 0;
    for (const auto &entry : judgeEveryFourSet(father, identity))
      (entry.second.empty() ? unresolved : resolved)++;
    wideCount gotResolved, gotUnresolved;
    countTreeQuartets(father.data(), (int)father.size(), &gotResolved, &gotUnresolved);
    EXPECT_EQ(wideDecimal(gotResolved), std::to_string(resolved));
    EXPECT_EQ(wideDecimal(gotUnresolved), std::to_string(unresolved));
  });
}

// Counts past 64 bits stay exact: a star of a million leaves leaves all
// C(10^6, 4) 4-sets unresolved; a caterpillar resolves all of its own.
TEST(countTreeQuartets, StaysExactPastSixtyFourBits) {
  std::vector<int> star(1000001, 0);
  star[0] = -1;
  wideCount resolved, unresolved;
  countTreeQuartets(star.data(), (int)star.size(), &resolved, &unresolved);
  EXPECT_EQ(wideDecimal(resolved), "0");
  EXPECT_EQ(wideDecimal(unresolved), "41666416667124999750000");

  // Root, then at each step an internal node and a leaf under the last
  // internal node: 5000 leaves.
  std::vector<int> caterpillar = {-1};
  int last = 0;
  for (int k = 0; k < 4998; k++) {
    caterpillar.push_back(last);  // a leaf
    caterpillar.push_back(last);  // the next internal node
    last = (int)caterpillar.size() - 1;
  }
  caterpillar.push_back(last);
  caterpillar.push_back(last);
  countTreeQuartets(caterpillar.data(), (int)caterpillar.size(), &resolved, &unresolved);
  EXPECT_EQ(wideDecimal(resolved), "26010428123750");
  EXPECT_EQ(wideDecimal(unresolved), "0");
  EXPECT_EQ(wideDecimal(choose4(1ll << 31)), "886151994714063838812133581630996480");
  EXPECT_EQ(wideDecimal(addSaturating(~(wideCount)0 - 1, 5)), wideDecimal(~(wideCount)0));
}

// ---- every resolved quartet -----------------------------------------------

// Shapes the random trees reach only by chance: caterpillars rooted at an end
// and at an inner edge, stars, a star with one cherry, every 4-leaf shape.
// Appends a caterpillar of `leaves` leaves under `father`, its deep end first
// in pre-order when `deepFirst`.
void growCaterpillar(int leaves, int father, bool deepFirst, std::vector<int> *out) {
  int me = (int)out->size();
  out->push_back(father);
  if (leaves == 1) return;
  if (!deepFirst) out->push_back(me);
  growCaterpillar(leaves - 1, me, deepFirst, out);
  if (deepFirst) out->push_back(me);
}

std::vector<std::vector<int>> fixedShapes() {
  std::vector<std::vector<int>> shapes;
  for (int leaves : {4, 5, 9}) {
    for (bool deepFirst : {false, true}) {
      std::vector<int> caterpillar;
      growCaterpillar(leaves, -1, deepFirst, &caterpillar);
      shapes.push_back(caterpillar);
      // Rooted at an inner edge: two caterpillars under a two-son root.
      std::vector<int> twoSided = {-1};
      growCaterpillar(leaves / 2, 0, deepFirst, &twoSided);
      growCaterpillar(leaves - leaves / 2, 0, !deepFirst, &twoSided);
      shapes.push_back(twoSided);
    }
    std::vector<int> star((size_t)leaves + 1, 0);
    star[0] = -1;
    shapes.push_back(star);
    std::vector<int> cherry = {-1, 0, 1, 1};  // node 1 holds two leaves
    cherry.resize((size_t)leaves + 2, 0);
    shapes.push_back(cherry);
  }
  shapes.push_back({-1, 0, 1, 1, 0, 4, 4});     // ((a,b),(c,d))
  shapes.push_back({-1, 0, 1, 1, 0, 0});        // ((a,b),c,d)
  shapes.push_back({-1, 0, 0, 2, 2, 2});        // (a,(b,c,d)): resolves none
  shapes.push_back({-1, 0, 0, 0, 3, 4, 4});     // (a,b,(c,(d,e)))
  shapes.push_back({-1, 0, 1, 2, 2, 1, 0, 0});  // (((a,b),c),d,e)
  return shapes;
}

// The witness quartets as the rule states them, with every node's leaves
// found by walking the father chains.
std::vector<std::array<int, 4>> witnessesByChains(const std::vector<int> &father,
                                                  const std::vector<int> &idOfRank) {
  chainTree t = chainsOf(father);
  int leaves = (int)t.leafNode.size();
  std::vector<std::array<int, 4>> lines;
  for (size_t u = 1; u < father.size(); u++) {
    std::vector<bool> below((size_t)leaves, false);
    int inside = 0;
    for (int r = 0; r < leaves; r++)
      for (int v = t.leafNode[(size_t)r]; v >= 0; v = father[(size_t)v])
        if (v == (int)u) {
          below[(size_t)r] = true;
          inside++;
        }
    if (inside < 2 || leaves - inside < 2) continue;
    std::vector<int> a, b;
    for (int r = 0; r < leaves; r++) (below[(size_t)r] ? a : b).push_back(r);
    auto add = [&](int w, int x, int y, int z) {
      std::pair<int, int> p = std::minmax(idOfRank[(size_t)w], idOfRank[(size_t)x]);
      std::pair<int, int> q = std::minmax(idOfRank[(size_t)y], idOfRank[(size_t)z]);
      if (q < p) std::swap(p, q);
      lines.push_back({p.first, p.second, q.first, q.second});
    };
    add(a[0], a[1], b[0], b[1]);
    for (int v = 0; v < leaves; v++) {
      if (v == a[0] || v == a[1] || v == b[0] || v == b[1]) continue;
      if (below[(size_t)v])
        add(v, a[0], b[0], b[1]);
      else
        add(a[0], a[1], v, b[0]);
    }
    break;
  }
  return lines;
}

std::string textOfLines(const std::vector<std::array<int, 4>> &lines) {
  std::string text;
  for (const std::array<int, 4> &l : lines) text += lineOf(l[0], l[1], l[2], l[3]) + "\n";
  return text;
}

// The enumeration against the straightforward form: every 4-set judged by
// father chains.  Same lines, none twice, ids taken through idOfRank; the
// lines open with the witnesses of the rule, which hold every leaf when the
// tree resolves any quartet.
TEST(writeResolvedQuartets, MatchesEveryFourSetJudgedByFatherChains) {
  auto check = [](const std::vector<int> &father, int leaves, std::mt19937 *rng) {
    std::vector<int> idOfRank((size_t)leaves);
    std::iota(idOfRank.begin(), idOfRank.end(), 0);
    std::shuffle(idOfRank.begin(), idOfRank.end(), *rng);
    for (int &id : idOfRank) id = id * 37 + 5;
    std::multiset<std::string> expected;
    for (const auto &entry : judgeEveryFourSet(father, idOfRank))
      if (!entry.second.empty()) expected.insert(entry.second);

    quartetSink sink;
    startQuartetSink(nullptr, &sink);
    writeResolvedQuartets(father.data(), (int)father.size(), idOfRank.data(), &sink);
    std::vector<std::string> lines = splitLines(sink.text);
    EXPECT_EQ(sink.lines, (long long)lines.size());
    EXPECT_EQ(std::multiset<std::string>(lines.begin(), lines.end()), expected);

    std::vector<std::array<int, 4>> witnesses;
    witnessQuartets(father.data(), (int)father.size(), idOfRank.data(), &witnesses);
    std::string prefix = textOfLines(witnesses);
    EXPECT_EQ(prefix, textOfLines(witnessesByChains(father, idOfRank)));
    EXPECT_EQ(sink.text.substr(0, prefix.size()), prefix);
    std::set<int> held;
    for (const std::array<int, 4> &l : witnesses) held.insert(l.begin(), l.end());
    EXPECT_EQ(held.size(), expected.empty() ? 0u : (size_t)leaves);
  };
  forRandomTrees(12, 12, check);
  std::mt19937 rng(15);
  for (const std::vector<int> &father : fixedShapes()) {
    SCOPED_TRACE(fatherText(father));
    check(father, (int)chainsOf(father).leafNode.size(), &rng);
  }
}

// ---- several individuals of a species -------------------------------------

// Species ids for the leaves of a tree, some repeated: 1 to `leaves` species,
// spread out as ids, each leaf drawing one.
std::vector<int> repeatedIds(int leaves, std::mt19937 *rng) {
  int species = 1 + (int)((*rng)() % (unsigned)leaves);
  std::vector<int> idOfRank((size_t)leaves);
  for (int &id : idOfRank) id = 7 * (int)((*rng)() % (unsigned)species) + 3;
  return idOfRank;
}

// Whether the four ids of a brute-force line's 4-set differ.
bool fourSpecies(const std::array<int, 4> &ranks, const std::vector<int> &idOfRank) {
  std::set<int> ids;
  for (int r : ranks) ids.insert(idOfRank[(size_t)r]);
  return ids.size() == 4;
}

// Only 4-sets of four species count, and without repeats the counts are
// countTreeQuartets' own.
TEST(countTreeSpeciesQuartets, MatchesEveryFourSetOfFourSpecies) {
  forRandomTrees(31, 10, [](const std::vector<int> &father, int leaves, std::mt19937 *rng) {
    for (int pass = 0; pass < 2; pass++) {
      std::vector<int> idOfRank = repeatedIds(leaves, rng);
      if (pass == 1) std::iota(idOfRank.begin(), idOfRank.end(), 0);
      long long resolved = 0, unresolved = 0;
      for (const auto &entry : judgeEveryFourSet(father, idOfRank))
        if (fourSpecies(entry.first, idOfRank)) (entry.second.empty() ? unresolved : resolved)++;
      wideCount gotResolved, gotUnresolved;
      countTreeSpeciesQuartets(father.data(), (int)father.size(), idOfRank.data(), &gotResolved,
                               &gotUnresolved);
      EXPECT_EQ(wideDecimal(gotResolved), std::to_string(resolved));
      EXPECT_EQ(wideDecimal(gotUnresolved), std::to_string(unresolved));
    }
  });
}

// With repeated species every written line is a resolved 4-set of four
// species, each once; the lines open with speciesWitnessQuartets, which hold
// every species of the tree whenever it resolves such a 4-set.
TEST(writeResolvedQuartets, WritesEveryChoiceOfIndividualsOnce) {
  auto check = [](const std::vector<int> &father, int leaves, std::mt19937 *rng) {
    std::vector<int> idOfRank = repeatedIds(leaves, rng);
    std::multiset<std::string> expected;
    for (const auto &entry : judgeEveryFourSet(father, idOfRank))
      if (!entry.second.empty() && fourSpecies(entry.first, idOfRank))
        expected.insert(entry.second);
    quartetSink sink;
    startQuartetSink(nullptr, &sink);
    writeResolvedQuartets(father.data(), (int)father.size(), idOfRank.data(), &sink);
    std::vector<std::string> lines = splitLines(sink.text);
    EXPECT_EQ(std::multiset<std::string>(lines.begin(), lines.end()), expected);

    std::vector<std::array<int, 4>> witnesses;
    speciesWitnessQuartets(father.data(), (int)father.size(), idOfRank.data(), &witnesses);
    std::string prefix = textOfLines(witnesses);
    EXPECT_EQ(sink.text.substr(0, prefix.size()), prefix);
    std::set<int> held, all(idOfRank.begin(), idOfRank.end());
    for (const std::array<int, 4> &l : witnesses) held.insert(l.begin(), l.end());
    EXPECT_EQ(held.size(), expected.empty() ? 0u : all.size());
  };
  forRandomTrees(41, 12, check);
  std::mt19937 rng(43);
  for (const std::vector<int> &father : fixedShapes()) {
    SCOPED_TRACE(fatherText(father));
    for (int k = 0; k < 5; k++) check(father, (int)chainsOf(father).leafNode.size(), &rng);
  }
}

// The representatives: the first leaf of each species; when those resolve
// nothing, the first quartet of four species at the first node that has one.
TEST(speciesWitnessQuartets, TakeTheRepresentativesOfTheRule) {
  struct fixture {
    const char *name;
    std::vector<int> father, idOfRank;
    std::vector<int> representatives;
    const char *witnesses;
  } fixtures[] = {
      // ((A,B),(A,C),D): A B C D at ranks 0 1 3 4
      {"first leaves", {-1, 0, 1, 1, 0, 4, 4, 0}, {0, 1, 0, 2, 3}, {0, 1, 3, 4}, "0,1|2,3\n"},
      // (A,B,C,D,((A,B),(C,D))): the first leaves form a star; the inner
      // node's first quartet A B|C D takes A and B from below it
      {"star of first leaves",
       {-1, 0, 0, 0, 0, 0, 5, 6, 6, 5, 9, 9},
       {0, 1, 2, 3, 0, 1, 2, 3},
       {2, 3, 4, 5},
       "0,1|2,3\n"},
      // (A,(A,B),C,D): the first leaves form a star; below node 2, A and B
      {"the second A", {-1, 0, 0, 2, 2, 0, 0}, {0, 0, 1, 2, 3}, {1, 2, 3, 4}, "0,1|2,3\n"},
      // (A,B,C,D,(A,A)): no 4-set of four species is resolved
      {"nothing resolved", {-1, 0, 0, 0, 0, 0, 5, 5}, {0, 1, 2, 3, 0, 0}, {}, ""},
      // (((A,B),A),C,D,B): A and B below the first inner node, C D outside
      {"first leaves resolve",
       {-1, 0, 1, 2, 2, 1, 0, 0, 0},
       {0, 1, 0, 2, 3, 1},
       {0, 1, 3, 4},
       "0,1|2,3\n"},
  };
  for (const fixture &f : fixtures) {
    SCOPED_TRACE(f.name);
    std::vector<int> rep;
    representativeRanks(f.father.data(), (int)f.father.size(), f.idOfRank.data(), &rep);
    EXPECT_EQ(rep, f.representatives);
    std::vector<std::array<int, 4>> witnesses;
    speciesWitnessQuartets(f.father.data(), (int)f.father.size(), f.idOfRank.data(), &witnesses);
    EXPECT_EQ(textOfLines(witnesses), f.witnesses);
  }
}

// ---- random 4-sets --------------------------------------------------------

TEST(randomBelow, ReplaysSplitmixAndFavoursNoValue) {
  splitMix rng;
  seedSplitMix(0, &rng);
  EXPECT_EQ(nextSplitMix(&rng), 0xE220A8397B1DCDAFull);
  EXPECT_EQ(nextSplitMix(&rng), 0x6E789E6AA1B965F4ull);
  EXPECT_EQ(nextSplitMix(&rng), 0x06C45D188009454Full);

  const uint64_t bounds[] = {1, 2, 3, 7, 1ull << 32, (1ull << 63) + 1, ~0ull};
  for (uint64_t bound : bounds) {
    SCOPED_TRACE(bound);
    seedSplitMix(bound, &rng);
    for (int k = 0; k < 1000; k++) ASSERT_LT(randomBelow(&rng, bound), bound);
  }
  // Near two thirds of 2^64, a plain remainder would give the lower half of
  // the range two thirds of the time.
  const uint64_t bound = 0xAAAAAAAAAAAAAAABull;
  seedSplitMix(5, &rng);
  int low = 0;
  for (int k = 0; k < 4000; k++) low += randomBelow(&rng, bound) < bound / 2;
  EXPECT_GT(low, 1800);
  EXPECT_LT(low, 2200);
}

// Drawn 4-sets are distinct, each written one has the pairing the tree shows,
// and every 4-set looked at is written or skipped; a seed replays its lines.
// The counts cover drawing one by one (wanted <= C/2), keeping in
// lexicographic order (wanted > C/2), and every 4-set (wanted >= C).
TEST(sampleTreeQuartets, WritesDistinctFourSetsWithTheTreesPairing) {
  struct sampleCase {
    int kind, leaves;
    long long wanted;
  };
  const sampleCase cases[] = {
      {1, 9, 1},     {1, 9, 10},   {1, 9, 63}, {1, 9, 64},   {1, 9, 125},
      {1, 9, 126},   {1, 9, 1000}, {2, 14, 3}, {2, 14, 500}, {2, 14, 501},
      {2, 14, 1001}, {3, 4, 1},    {4, 5, 2},  {4, 5, 3},    {0, 12, 200},
  };
  std::mt19937 rng(13);
  for (const sampleCase &c : cases) {
    for (int k = 0; k < 6; k++) {
      std::vector<int> father = randomTree(&rng, c.leaves, kKinds[c.kind]);
      SCOPED_TRACE(std::to_string(c.wanted) + " of " + fatherText(father));
      std::vector<int> identity((size_t)c.leaves);
      std::iota(identity.begin(), identity.end(), 0);
      std::map<std::array<int, 4>, std::string> judged = judgeEveryFourSet(father, identity);
      long long all = (long long)judged.size(), resolved = 0;
      for (const auto &entry : judged) resolved += !entry.second.empty();

      quartetJudge judge;
      ASSERT_TRUE(buildQuartetJudge(father.data(), (int)father.size(), &judge));
      auto sample = [&](uint64_t seed, long long *skipped) {
        splitMix draws;
        seedSplitMix(seed, &draws);
        quartetSink sink;
        startQuartetSink(nullptr, &sink);
        *skipped = 0;
        sampleTreeQuartets(&judge, identity.data(), c.wanted, &draws, &sink, skipped);
        EXPECT_EQ(sink.lines, (long long)splitLines(sink.text).size());
        return sink.text;
      };
      long long skipped;
      std::string text = sample(7 + (uint64_t)k, &skipped);
      std::vector<std::string> lines = splitLines(text);
      std::set<std::array<int, 4>> seen;
      for (const std::string &line : lines) {
        std::array<int, 4> ids = idsOfLine(line);
        EXPECT_TRUE(seen.insert(ids).second) << "drawn twice: " << line;
        EXPECT_EQ(judged[ids], line);
      }
      EXPECT_EQ((long long)lines.size() + skipped, std::min(c.wanted, all));
      if (c.wanted >= all) {
        EXPECT_EQ((long long)lines.size(), resolved);
      }

      long long again;
      EXPECT_EQ(sample(7 + (uint64_t)k, &again), text);
      EXPECT_EQ(again, skipped);
    }
  }
}

// Over a few seeds, half of the 70 4-sets of eight leaves, drawn either way,
// reach every 4-set: neither way favours the first or the last ranks.
TEST(sampleTreeQuartets, ReachesEveryFourSetOverSeeds) {
  std::mt19937 rng(14);
  std::vector<int> father = randomTree(&rng, 8, kKinds[0]);
  std::vector<int> identity(8);
  std::iota(identity.begin(), identity.end(), 0);
  quartetJudge judge;
  ASSERT_TRUE(buildQuartetJudge(father.data(), (int)father.size(), &judge));
  for (long long wanted : {35, 36}) {
    SCOPED_TRACE(wanted);
    std::set<std::array<int, 4>> reached;
    std::set<std::string> texts;
    for (uint64_t seed = 1; seed <= 20; seed++) {
      splitMix draws;
      seedSplitMix(seed, &draws);
      quartetSink sink;
      startQuartetSink(nullptr, &sink);
      long long skipped = 0;
      sampleTreeQuartets(&judge, identity.data(), wanted, &draws, &sink, &skipped);
      EXPECT_EQ(skipped, 0);
      for (const std::string &line : splitLines(sink.text)) reached.insert(idsOfLine(line));
      texts.insert(sink.text);
    }
    EXPECT_EQ(reached.size(), 70u);
    EXPECT_EQ(texts.size(), 20u) << "every seed draws its own 4-sets";
  }
}

// ---- tavrin-quartets as a process ------------------------------------------

namespace {

toolResult runQuartets(const scratchDir &dir, const std::vector<std::string> &args) {
  return runTool(TAVRIN_QUARTETS_BIN, "tavrin-quartets", dir.path, args);
}

// Four trees: a quartet, three sons at the root with a label, a length and a
// comment, two taxa only, and a polytomy that leaves two 4-sets unresolved.
const char kGenes[] =
    "((A,B),(C,D));\n"
    "[a comment] ((A:1,C:2)90:1,('Homo sapiens',B),D);\n"
    "(A,B);\n"
    "((A,B),C,D,'Homo sapiens');\n";

// A binary caterpillar over `taxa` taxa t0, t1, ...
std::string caterpillar(int taxa) {
  std::string text = "(t0,t1)";
  for (int k = 2; k < taxa; k++) text = "(" + text + ",t" + std::to_string(k) + ")";
  return text + ";\n";
}

}  // namespace

TEST(tavrinQuartets, WritesEveryResolvedQuartetAndTheMap) {
  scratchDir dir;
  writeFile(dir.file("g.tre"), kGenes);
  toolResult r = runQuartets(dir, {"genes=g.tre", "qrtt=q.qrt", "map=m.map"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "trees: 4\ntaxa: 5\nquartets written: 9\nskipped, unresolved: 2\n");
  EXPECT_EQ(readFile(dir.file("q.qrt")),
            "0,1|2,3\n"
            "0,2|1,4\n0,2|3,4\n0,2|1,3\n0,3|1,4\n1,4|2,3\n"
            "0,1|2,3\n0,1|2,4\n0,1|3,4\n");
  EXPECT_EQ(readFile(dir.file("m.map")), "0\tA\n1\tB\n2\tC\n3\tD\n4\tHomo sapiens\n");
  EXPECT_EQ(filesIn(dir.path), std::vector<std::string>({"g.tre", "m.map", "q.qrt"}));
}

// With usemap= the ids come from that map, and map= writes its entries back in
// their order; without map= only the quartet file is written.
TEST(tavrinQuartets, TakesTheIdsFromAGivenMap) {
  scratchDir dir;
  writeFile(dir.file("g.tre"), kGenes);
  writeFile(dir.file("u.map"), "7\tD\r\n3\tA\n10\tB\n2\tC\n5\tX\n0\tHomo sapiens");
  toolResult r = runQuartets(dir, {"genes=g.tre", "qrtt=q.qrt", "usemap=u.map", "map=m.map"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "trees: 4\ntaxa: 5\nquartets written: 9\nskipped, unresolved: 2\n");
  // A=3 B=10 C=2 D=7, Homo sapiens=0: the lines of the run above in these ids.
  const std::string quartets =
      "2,7|3,10\n"
      "0,10|2,3\n0,7|2,3\n2,3|7,10\n0,10|3,7\n0,10|2,7\n"
      "2,7|3,10\n0,2|3,10\n0,7|3,10\n";
  EXPECT_EQ(readFile(dir.file("q.qrt")), quartets);
  EXPECT_EQ(readFile(dir.file("m.map")), "7\tD\n3\tA\n10\tB\n2\tC\n5\tX\n0\tHomo sapiens\n");

  scratchDir bare;
  writeFile(bare.file("g.tre"), kGenes);
  writeFile(bare.file("u.map"), "7\tD\n3\tA\n10\tB\n2\tC\n0\tHomo sapiens\n");
  r = runQuartets(bare, {"genes=g.tre", "qrtt=q.qrt", "usemap=u.map"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(bare.file("q.qrt")), quartets);
  EXPECT_EQ(filesIn(bare.path), std::vector<std::string>({"g.tre", "q.qrt", "u.map"}));
}

// sample= looks at that many 4-sets per tree, all of them when a tree has
// fewer; a seed replays its files, and no seed is seed 1.
TEST(tavrinQuartets, SampleReplaysItsSeed) {
  auto run = [](const std::vector<std::string> &extra, std::string *out) {
    scratchDir dir;
    writeFile(dir.file("g.tre"), std::string(kGenes) + caterpillar(30));
    std::vector<std::string> args = {"genes=g.tre", "qrtt=q.qrt", "map=m.map", "sample=40"};
    args.insert(args.end(), extra.begin(), extra.end());
    toolResult r = runQuartets(dir, args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    *out = r.out;
    return readFile(dir.file("q.qrt"));
  };
  std::string out, again;
  std::string unseeded = run({}, &out);
  // Trees of 4, 5, 2, 5 and 30 taxa: 1 + 5 + 0 + 5 + 40 4-sets looked at.
  EXPECT_EQ(out, "trees: 5\ntaxa: 35\nquartets written: 49\nskipped, unresolved: 2\n");
  EXPECT_EQ(run({"seed=1"}, &again), unseeded);
  std::string seeded = run({"seed=18446744073709551615"}, &again);
  EXPECT_EQ(again, out);
  EXPECT_NE(seeded, unseeded);
  EXPECT_EQ(run({"seed=18446744073709551615"}, &again), seeded);
}

// A refused run writes nothing: earlier files of both output names stay as
// they were and no temporary file is left.
TEST(tavrinQuartets, RefusalsLeaveEarlierFilesUntouched) {
  struct refusal {
    std::vector<std::string> args;
    std::string genes;  // the gene tree file's text; kGenes when empty
    int exitCode;
    std::string firstLine;
  };
  const std::string tool = "tavrin-quartets: ";
  const std::string kUsage =
      "Usage: tavrin-quartets genes=<gene tree file> qrtt=<quartet file> map=<map file>\n"
      "                       [usemap=<map file>] [sample=<count> [seed=<unsigned integer> (def "
      "1)]]\n"
      "                       [individuals=<file>] [contract=<support>]\n"
      "  genes   Newick gene trees with taxon names, each ending in ';'\n"
      "  qrtt    the quartet file to write, one a,b|c,d per line\n"
      "  map     the map file to write, one id<TAB>name line per taxon\n"
      "  usemap  take the ids from this map file instead of numbering taxa 0.. in order of "
      "first appearance\n"
      "  sample  write this many random 4-sets per tree instead of every quartet a tree "
      "resolves\n"
      "  individuals  the species of each individual named in the gene trees: 'individual "
      "species'\n"
      "               or 'species:ind1,ind2,...' lines; the quartets are then over species, one "
      "line\n"
      "               for every choice of four individuals of four species\n"
      "  contract contract every gene-tree branch whose support label is below this value (in "
      "the labels' own scale) first\n";
  const refusal cases[] = {
      {{"qrtt=q.qrt", "map=m.map"}, "", 2, "genes= needs the name of the gene tree file"},
      {{"genes=g.tre", "qrtt=", "map=m.map"},
       "",
       2,
       "qrtt= needs the name of the quartet file to write"},
      {{"genes=g.tre", "qrtt=q.qrt"},
       "",
       2,
       "map= needs the name of the map file to write, unless usemap= is given"},
      {{"genes=g.tre", "qrtt=q.qrt", "usemap="},
       "",
       2,
       "usemap= needs the name of the map file to take the ids from"},
      {{"genes=g.tre", "qrtt=q.qrt", "map=m.map", "sample=0"},
       "",
       2,
       "sample=0 is not a whole number from 1 to 1000000000"},
      {{"genes=g.tre", "qrtt=q.qrt", "map=m.map", "sample=1000000001"},
       "",
       2,
       "sample=1000000001 is not a whole number from 1 to 1000000000"},
      {{"genes=g.tre", "qrtt=q.qrt", "map=m.map", "sample=+5"},
       "",
       2,
       "sample=+5 is not a whole number from 1 to 1000000000"},
      {{"genes=g.tre", "qrtt=q.qrt", "map=m.map", "seed=3"}, "", 2, "seed= is only for sample="},
      {{"genes=g.tre", "qrtt=q.qrt", "map=m.map", "sample=5", "seed=18446744073709551616"},
       "",
       2,
       "seed=18446744073709551616 is not a whole number from 0 to 18446744073709551615"},
      {{"genes=g.tre", "qrtt=q.qrt", "map=m.map", "sample=5", "seed=-1"},
       "",
       2,
       "seed=-1 is not a whole number from 0 to 18446744073709551615"},
      {{"genes=g.tre", "qrtt=q.qrt", "map=m.map", "gens=g.tre"},
       "",
       2,
       "unknown argument: gens=g.tre"},
      {{"genes=g.tre", "qrtt=q.qrt", "map=m.map", "verbose"},
       "",
       2,
       "an argument is not key=value: verbose"},
      {{"genes=g.tre", "qrtt=g.tre", "map=m.map"}, "", 2, "qrtt= and genes= name one file: g.tre"},
      {{"genes=g.tre", "qrtt=q.qrt", "map=./g.tre"},
       "",
       2,
       "map= and genes= name one file: ./g.tre"},
      {{"genes=g.tre", "qrtt=q.qrt", "map=./q.qrt"}, "", 2, "qrtt= and map= name one file: q.qrt"},
      {{"genes=g.tre", "qrtt=u.map", "usemap=u.map"},
       "",
       2,
       "qrtt= and usemap= name one file: u.map"},
      {{"genes=g.tre", "qrtt=q.qrt", "usemap=u.map", "map=u.map"},
       "",
       2,
       "map= and usemap= name one file: u.map"},
      {{"genes=none.tre", "qrtt=q.qrt", "map=m.map"},
       "",
       8,
       "cannot open the gene tree file none.tre: No such file or directory"},
      {{"genes=.", "qrtt=q.qrt", "map=m.map"},
       "",
       8,
       "cannot read the gene tree file .: Is a directory"},
      {{"genes=g.tre", "qrtt=q.qrt", "usemap=none.map"},
       "",
       8,
       "cannot open the map file none.map: No such file or directory"},
      {{"genes=g.tre", "qrtt=q.qrt", "usemap=g.tre"},
       "",
       8,
       "g.tre: line 1: expected <id><TAB><name>, found '((A,B),(C,D));'"},
      {{"genes=g.tre", "qrtt=q.qrt", "usemap=u.map"},
       "(A,B,C,D);\n(A,B,(C,Z));",
       8,
       "g.tre: tree 2 (line 2): taxon 'Z' is not in u.map"},
      {{"genes=g.tre", "qrtt=q.qrt", "map=m.map"},
       "(A,B,C,D);\n\n((A,B),(C,D)",
       8,
       "g.tre: tree 2: line 3, column 13: expected ',' or ')', found the end of the text"},
      {{"genes=g.tre", "qrtt=q.qrt", "map=m.map"}, " [only a comment]\n", 8, "g.tre holds no tree"},
      {{"genes=g.tre", "qrtt=q.qrt", "map=m.map"},
       "(A,B,C,D);\n((A,B),'C\tD',E);",
       8,
       "g.tre: tree 2 (line 2): taxon 'C\\tD' holds a tab, a line end or a NUL, which a map "
       "file cannot hold"},
      {{"genes=g.tre", "qrtt=q.qrt", "map=m.map"},
       "(A,B,C);\n(A,B,C,D,E);\n((A));",
       8,
       "g.tre: the gene trees give no quartet (each has fewer than 4 taxa or resolves none)"},
      // Resolving some, but the one 4-set drawn is left unresolved.
      {{"genes=g.tre", "qrtt=q.qrt", "map=m.map", "sample=1", "seed=3"},
       "((A,B),C,D,E,F,G,H,I,J);",
       8,
       "g.tre: every 4-set drawn from the gene trees is unresolved"},
      {{"genes=g.tre", "qrtt=q.qrt", "map=m.map"},
       caterpillar(230),
       8,
       "g.tre: the gene trees resolve 113582855 quartets, more than 100000000; sample=<count> "
       "writes that many random 4-sets per tree instead"},
      {{"genes=g.tre", "qrtt=none/q.qrt", "map=m.map"},
       "",
       9,
       "ERROR ERROR ERROR: cannot open the quartet file none/q.qrt: No such file "
       "or directory"},
      // The quartet file is open by then; its temporary file goes.
      {{"genes=g.tre", "qrtt=q.qrt", "map=none/m.map"},
       "",
       9,
       "ERROR ERROR ERROR: cannot open the map file none/m.map: No such file or "
       "directory"},
  };
  const std::string oldQuartets = "old quartets\n", oldMap = "0\told map\n";
  for (const refusal &c : cases) {
    std::string shown;
    for (const std::string &a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    scratchDir dir;
    writeFile(dir.file("g.tre"), c.genes.empty() ? kGenes : c.genes);
    writeFile(dir.file("u.map"), "0\tA\n1\tB\n2\tC\n3\tD\n4\tHomo sapiens\n");
    writeFile(dir.file("q.qrt"), oldQuartets);
    writeFile(dir.file("m.map"), oldMap);
    toolResult r = runQuartets(dir, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), tool + c.firstLine);
    if (c.exitCode == 2) {
      EXPECT_TRUE(endsWith(r.err, "\n\n" + kUsage)) << r.err;
    }
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(dir.file("q.qrt")), oldQuartets);
    EXPECT_EQ(readFile(dir.file("m.map")), oldMap);
    EXPECT_EQ(filesIn(dir.path), std::vector<std::string>({"g.tre", "m.map", "q.qrt", "u.map"}));
  }
}

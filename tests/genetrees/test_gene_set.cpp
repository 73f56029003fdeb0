// The gene-set reader: trees, ids and counts from named Newick text, its
// refusals, and the order in which ids first occur in the written quartets
// against that order read off the written text.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "companions/gene_quartets.h"
#include "companions/random_gene_sets.h"
#include "companions/random_trees.h"
#include "genetrees/gene_set.h"
#include "io/individual_map.h"
#include "io/name_map.h"

namespace {

// The Newick text of a pre-order father array with leaf names in rank order.
std::string newickOf(const std::vector<int> &father, const std::vector<std::string> &names) {
  std::vector<std::vector<int>> sons(father.size());
  for (size_t i = 1; i < father.size(); i++) sons[(size_t)father[i]].push_back((int)i);
  size_t rank = 0;
  std::string text;
  auto write = [&](auto &&self, int v) -> void {
    if (sons[(size_t)v].empty()) {
      text += names[rank++];
      return;
    }
    text += "(";
    for (size_t k = 0; k < sons[(size_t)v].size(); k++) {
      if (k > 0) text += ",";
      self(self, sons[(size_t)v][k]);
    }
    text += ")";
  };
  write(write, 0);
  return text + ";";
}

// The ids in the order they first occur in quartet lines, token by token.
std::vector<int> firstOccurrences(const std::string &text) {
  std::vector<int> order;
  std::vector<bool> seen;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    int ids[4];
    char c1, bar, c2;
    std::istringstream fields(line);
    fields >> ids[0] >> c1 >> ids[1] >> bar >> ids[2] >> c2 >> ids[3];
    EXPECT_TRUE(fields && c1 == ',' && bar == '|' && c2 == ',') << line;
    for (int id : ids) {
      if ((size_t)id >= seen.size()) seen.resize((size_t)id + 1, false);
      if (!seen[(size_t)id]) {
        seen[(size_t)id] = true;
        order.push_back(id);
      }
    }
  }
  return order;
}

}  // namespace

// Four trees: a quartet, three sons at the root with a label, a length and a
// comment, two taxa only, and a polytomy that leaves two 4-sets unresolved.
TEST(readGeneSet, ReadsTreesIdsAndCounts) {
  const std::string genes =
      "((A,B),(C,D));\n"
      "[a comment] ((A:1,C:2)90:1,('Homo sapiens',B),D);\n"
      "(A,B);\n\n"
      "((A,B),C,D,'Homo sapiens');\n";
  geneSet set;
  std::string error;
  ASSERT_TRUE(readGeneSet("g.tre", genes, nullptr, nullptr, &set, &error)) << error;
  ASSERT_EQ(set.trees.size(), 4u);
  EXPECT_EQ(set.taxa, 5);
  EXPECT_EQ(wideDecimal(set.resolved), "9");
  EXPECT_EQ(wideDecimal(set.unresolved), "2");
  EXPECT_EQ(set.map.names, std::vector<std::string>({"A", "B", "C", "D", "Homo sapiens"}));
  EXPECT_EQ(set.trees[1].father, std::vector<int>({-1, 0, 1, 1, 0, 4, 4, 0}));
  EXPECT_EQ(set.trees[1].idOfRank, std::vector<int>({0, 2, 4, 1, 3}));
  EXPECT_EQ(set.trees[3].line, 5);
  EXPECT_EQ(set.trees[2].idOfRank, std::vector<int>({0, 1}));

  // A given map lends its ids and stays whole, an unused entry too.
  nameMap given;
  const char kMap[] = "7\tD\n3\tA\n10\tB\n2\tC\n5\tX\n0\tHomo sapiens\n";
  ASSERT_TRUE(readNameMap(kMap, sizeof kMap - 1, &given, &error));
  ASSERT_TRUE(readGeneSet("g.tre", genes, &given, "u.map", &set, &error)) << error;
  EXPECT_EQ(set.taxa, 5);
  EXPECT_EQ(set.trees[1].idOfRank, std::vector<int>({3, 2, 0, 10, 7}));
  EXPECT_EQ(set.map.ids, given.ids);
  EXPECT_EQ(set.map.names, given.names);
}

// Several individuals of a species: repeated names, or names an individual
// map ties to species.  Only 4-sets of four species count.
TEST(readGeneSet, ReadsIndividualsOfOneSpecies) {
  struct row {
    const char *genes;
    bool useIndividuals;
    long long taxa, individuals;
    const char *resolved, *unresolved;
    std::vector<bool> repeats;
  } rows[] = {
      // A twice: A1 B|C D and B D|A2 C
      {"((A,B),(A,C),D);", false, 4, 5, "2", "0", {true}},
      // the root's four branches split A2 B C D
      {"((A,B),A,C,D);", false, 4, 5, "1", "1", {true}},
      // A three times in one tree and twice in the next: individuals 3 + 1 + 1 + 1
      {"(((A,A),B),(A,C),D);\n((A,B),(A,C),D);\n(A,B,C,D);",
       false,
       4,
       6,
       "5",
       "1",
       {true, true, false}},
      // three species only, however many individuals
      {"((A,B),(A,C),(B,C));", false, 3, 6, "0", "0", {true}},
      {"((a1,b1),(a2,c1),d1);\n((a1,b1),(c1,d1));", true, 4, 5, "3", "0", {true, false}},
  };
  individualMap individuals;
  std::string error;
  const char kIndividuals[] = "A:a1,a2\nb1 B\nc1\tC\nD: d1, d2\n";
  ASSERT_TRUE(readIndividualMap(kIndividuals, sizeof kIndividuals - 1, &individuals, &error));
  for (const row &r : rows) {
    SCOPED_TRACE(r.genes);
    geneSet set;
    geneReadOptions options = {nullptr, nullptr, r.useIndividuals ? &individuals : nullptr,
                               "i.txt"};
    ASSERT_TRUE(readGeneSet("g.tre", r.genes, options, &set, &error)) << error;
    EXPECT_EQ(set.taxa, r.taxa);
    EXPECT_EQ(set.individuals, r.individuals);
    EXPECT_EQ(wideDecimal(set.resolved), r.resolved);
    EXPECT_EQ(wideDecimal(set.unresolved), r.unresolved);
    ASSERT_EQ(set.trees.size(), r.repeats.size());
    for (size_t t = 0; t < set.trees.size(); t++) EXPECT_EQ(set.trees[t].repeats, r.repeats[t]);
  }
  // The species take their ids from a given map.
  nameMap given;
  const char kMap[] = "4\tD\n0\tC\n1\tB\n2\tA\n";
  ASSERT_TRUE(readNameMap(kMap, sizeof kMap - 1, &given, &error));
  geneSet set;
  ASSERT_TRUE(readGeneSet("g.tre", "((a1,b1),(a2,c1),d2);",
                          geneReadOptions{&given, "u.map", &individuals, "i.txt"}, &set, &error))
      << error;
  EXPECT_EQ(set.trees[0].idOfRank, std::vector<int>({2, 1, 2, 0, 4}));
}

TEST(readGeneSet, RefusesWithTheMessageOfTheFault) {
  struct refusal {
    std::string genes;
    bool useMap;
    std::string error;
  };
  const refusal cases[] = {
      {"(A,B,C,D);\n\n((A,B),(C,D)", false,
       "g.tre: tree 2: line 3, column 13: expected ',' or ')', found the end of the text"},
      {"(A,B,C,D);\n((A,B),'C\tD',E);", false,
       "g.tre: tree 2 (line 2): taxon 'C\\tD' holds a tab, a line end or a NUL, which a map file "
       "cannot hold"},
      {"(A,B,C,D);\n(A,B,(C,Z));", true, "g.tre: tree 2 (line 2): taxon 'Z' is not in u.map"},
      {" [only a comment]\n", false, "g.tre holds no tree"},
      {"", true, "g.tre holds no tree"},
  };
  nameMap given;
  std::string error;
  const char kMap[] = "0\tA\n1\tB\n2\tC\n3\tD\n";
  ASSERT_TRUE(readNameMap(kMap, sizeof kMap - 1, &given, &error));
  for (const refusal &c : cases) {
    SCOPED_TRACE(c.genes);
    geneSet set;
    error.clear();
    EXPECT_FALSE(readGeneSet("g.tre", c.genes, c.useMap ? &given : nullptr, "u.map", &set, &error));
    EXPECT_EQ(error, c.error);
  }

  individualMap individuals;
  const char kIndividuals[] = "A:a1,a2\nB:b1\nC:c1\nZ:z1\n";
  ASSERT_TRUE(readIndividualMap(kIndividuals, sizeof kIndividuals - 1, &individuals, &error));
  const refusal withIndividuals[] = {
      {"(a1,b1,c1);\n((a1,b1),(c1,a1));", false,
       "g.tre: tree 2 (line 2) names individual 'a1' twice"},
      {"((a1,b1),(c1,A));", false, "g.tre: tree 1 (line 1): individual 'A' is not in i.txt"},
      {"((a1,b1),(c1,z1));", true, "g.tre: tree 1 (line 1): species 'Z' is not in u.map"},
  };
  for (const refusal &c : withIndividuals) {
    SCOPED_TRACE(c.genes);
    geneSet set;
    error.clear();
    geneReadOptions options = {c.useMap ? &given : nullptr, "u.map", &individuals, "i.txt"};
    EXPECT_FALSE(readGeneSet("g.tre", c.genes, options, &set, &error));
    EXPECT_EQ(error, c.error);
  }
}

// On random gene sets (trees of 1 to 12 of 20 taxa, polytomies, stars, unary
// nodes, taxa missing from some trees or from all, ids given out of
// appearance order or numbered by the reader) the order equals the first
// occurrences read off the written quartets.
TEST(quartetFileOrder, MatchesTheWrittenQuartets) {
  const treeKind kinds[] = {
      {"binary", 2, false, true},
      {"polytomies", 4, false, false},
      {"stars and polytomies", 0, false, false},
      {"unary nodes", 3, true, false},
  };
  std::mt19937 rng(21);
  std::vector<std::string> pool;
  for (int k = 0; k < 20; k++) pool.push_back("t" + std::to_string(k));
  for (int round = 0; round < 300; round++) {
    int trees = 1 + (int)(rng() % 5);
    std::string genes;
    std::vector<std::vector<int>> fathers;
    std::vector<std::vector<std::string>> names;
    for (int t = 0; t < trees; t++) {
      int leaves = 1 + (int)(rng() % 12);
      std::vector<std::string> taxa = pool;
      std::shuffle(taxa.begin(), taxa.end(), rng);
      taxa.resize((size_t)leaves);
      fathers.push_back(randomTree(&rng, leaves, kinds[rng() % 4]));
      names.push_back(taxa);
      genes += newickOf(fathers.back(), taxa) + "\n";
    }
    SCOPED_TRACE(genes);

    nameMap given;
    bool useMap = round % 2 == 1;
    if (useMap) {
      std::vector<int> ids(pool.size());
      for (size_t k = 0; k < ids.size(); k++) ids[k] = (int)k * 3 + (int)(rng() % 3);
      std::shuffle(ids.begin(), ids.end(), rng);
      std::string unused;
      for (size_t k = 0; k < pool.size(); k++)
        ASSERT_TRUE(addMapEntry(&given, ids[k], pool[k], &unused));
    }
    geneSet set;
    std::string error;
    ASSERT_TRUE(readGeneSet("g.tre", genes, useMap ? &given : nullptr, "u.map", &set, &error))
        << error;
    ASSERT_EQ(set.trees.size(), (size_t)trees);
    quartetSink sink;
    startQuartetSink(nullptr, &sink);
    for (int t = 0; t < trees; t++) {
      const geneTree &gene = set.trees[(size_t)t];
      EXPECT_EQ(gene.father, fathers[(size_t)t]);
      for (size_t r = 0; r < gene.idOfRank.size(); r++)
        EXPECT_EQ(set.map.names[(size_t)set.map.entryOfId.at(gene.idOfRank[r])],
                  names[(size_t)t][r]);
      if (gene.idOfRank.size() >= 4)
        writeResolvedQuartets(gene.father.data(), (int)gene.father.size(), gene.idOfRank.data(),
                              &sink);
    }
    std::vector<int> order;
    quartetFileOrder(set, &order);
    EXPECT_EQ(order, firstOccurrences(sink.text));
  }
}

// The same with several individuals per species, named by repeated names or
// through an individual map, with and without a map of ids: the order is the
// first occurrences in the written quartets, which are over species.
TEST(quartetFileOrder, MatchesTheWrittenQuartetsWithIndividuals) {
  std::mt19937 rng(23);
  int repeating = 0;
  for (int round = 0; round < 300; round++) {
    int taxa = 2 + (int)(rng() % 10);
    bool named = round % 2 == 0;
    std::string individualsText;
    std::string genes = randomIndividualGeneSet(
        &rng, taxa, 1 + (int)(rng() % 5), 1 + (int)(rng() % 3), named ? &individualsText : nullptr);
    SCOPED_TRACE(genes + individualsText);
    individualMap individuals;
    std::string error;
    if (named) {
      ASSERT_TRUE(
          readIndividualMap(individualsText.data(), individualsText.size(), &individuals, &error))
          << error;
    }
    geneSet set;
    ASSERT_TRUE(readGeneSet("g.tre", genes,
                            geneReadOptions{nullptr, nullptr, named ? &individuals : nullptr, "i"},
                            &set, &error))
        << error;
    quartetSink sink;
    startQuartetSink(nullptr, &sink);
    for (const geneTree &gene : set.trees) {
      repeating += gene.repeats;
      if (gene.idOfRank.size() >= 4)
        writeResolvedQuartets(gene.father.data(), (int)gene.father.size(), gene.idOfRank.data(),
                              &sink);
    }
    std::vector<int> order;
    quartetFileOrder(set, &order);
    EXPECT_EQ(order, firstOccurrences(sink.text));
    EXPECT_EQ(wideDecimal(set.resolved), std::to_string(sink.lines));
  }
  EXPECT_GT(repeating, 300);
}

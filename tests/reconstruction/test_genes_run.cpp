// tavrin genes= against the path it replaces: tavrin-quartets writes every
// resolved quartet, tavrin reconstructs from the file, tavrin-names puts the
// names in.  Both must give the same named tree, the same map and the same
// "Returning a tree of size" lines on every gene-tree set.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "companions/random_gene_sets.h"
#include "companions/tool_run.h"
#include "reconstruction/run_util.h"
#include "test_util.h"

namespace {

// Only the lines a level prints.
std::string levelLines(const std::string &out) {
  std::istringstream lines(out);
  std::string line, kept;
  while (std::getline(lines, line))
    if (line.rfind("Returning a tree of size ", 0) == 0) kept += line + "\n";
  return kept;
}

struct pathResult {
  int exitCode;
  std::string tree, map, levels;
};

// With `ids`, both paths take the ids from the map file ids.map.
// With `individuals`, both read the individuals file i.txt.
pathResult enumeratedPath(const scratchDir &dir, bool ids = false, bool individuals = false) {
  pathResult r = {0, "", "", ""};
  std::vector<std::string> args = {"genes=g.tre", "qrtt=q.qrt", "map=m.map"};
  if (ids) args.push_back("usemap=ids.map");
  if (individuals) args.push_back("individuals=i.txt");
  toolResult q = runTool(TAVRIN_QUARTETS_BIN, "tavrin-quartets", dir.path, args);
  if (q.exitCode != 0) {
    r.exitCode = q.exitCode;
    return r;
  }
  runResult t = runTavrin(dir.path, {"qrtt=q.qrt", "otre=ids.tre"});
  r.exitCode = t.exitCode;
  if (t.exitCode != 0) return r;
  r.levels = levelLines(t.out);
  toolResult n = runTool(TAVRIN_NAMES_BIN, "tavrin-names", dir.path,
                         {"tree=ids.tre", "map=m.map", "to=names", "out=named.tre"});
  EXPECT_EQ(n.exitCode, 0) << n.err;
  r.tree = readFile(dir.file("named.tre"));
  r.map = readFile(dir.file("m.map"));
  return r;
}

pathResult genesPath(const scratchDir &dir, bool ids = false, bool individuals = false) {
  pathResult r = {0, "", "", ""};
  std::vector<std::string> args = {"genes=g.tre", "otre=direct.tre", "map=direct.map",
                                   "search=design"};
  if (ids) args.push_back("usemap=ids.map");
  if (individuals) args.push_back("individuals=i.txt");
  runResult t = runTavrin(dir.path, args);
  r.exitCode = t.exitCode;
  if (t.exitCode != 0) return r;
  r.levels = levelLines(t.out);
  r.tree = readFile(dir.file("direct.tre"));
  r.map = readFile(dir.file("direct.map"));
  return r;
}

// Returns the level lines of a run that both paths complete, or "failed".
std::string expectSamePaths(const std::string &genes, const std::string &label,
                            const std::string &ids = "", const std::string &individuals = "") {
  scratchDir dir;
  writeFile(dir.file("g.tre"), genes);
  if (!ids.empty()) writeFile(dir.file("ids.map"), ids);
  if (!individuals.empty()) writeFile(dir.file("i.txt"), individuals);
  pathResult a = enumeratedPath(dir, !ids.empty(), !individuals.empty());
  pathResult b = genesPath(dir, !ids.empty(), !individuals.empty());
  EXPECT_EQ(a.exitCode == 0, b.exitCode == 0) << label << "\n" << genes;
  if (a.exitCode != 0 || b.exitCode != 0) {
    EXPECT_EQ(b.exitCode, 8) << label;
    return "failed";
  }
  EXPECT_EQ(a.tree, b.tree) << label << "\n" << genes;
  EXPECT_EQ(a.map, b.map) << label;
  EXPECT_EQ(a.levels, b.levels) << label;
  return a.levels;
}

TEST(genesRun, SameTreeAsTheEnumeratedPathOnRandomGeneSets) {
  std::mt19937 rng(20261222);
  int completed = 0;
  for (int c = 0; c < 200; c++) {
    int taxa = 4 + (int)(rng() % 57);
    int trees = 1 + (int)(rng() % (taxa > 30 ? 4 : 12));
    std::string genes = randomGeneSet(&rng, taxa, trees);
    std::string label = "case " + std::to_string(c) + ", " + std::to_string(taxa) + " taxa";
    completed += expectSamePaths(genes, label) != "failed";
    if (HasFailure()) return;
  }
  // Failed searches and sets without a quartet are rare; most sets must give
  // a tree to compare.
  EXPECT_GE(completed, 180);
}

// Several individuals per species, by repeated names or through an
// individuals file: the quartets are over species, one per choice of
// individuals, and the gene run's first level follows their order.
TEST(genesRun, SameTreeAsTheEnumeratedPathWithIndividuals) {
  std::mt19937 rng(20270102);
  int completed = 0;
  for (int c = 0; c < 150; c++) {
    int taxa = 4 + (int)(rng() % 27);
    int trees = 1 + (int)(rng() % (taxa > 15 ? 3 : 8));
    bool named = c % 2 == 1;
    std::string individuals;
    std::string genes = randomIndividualGeneSet(&rng, taxa, trees, 1 + (int)(rng() % 3),
                                                named ? &individuals : nullptr);
    std::string label = "case " + std::to_string(c) + ", " + std::to_string(taxa) + " species";
    completed += expectSamePaths(genes, label, "", individuals) != "failed";
    if (HasFailure()) return;
  }
  EXPECT_GE(completed, 130);
}

// Ids from a map file, spread out and in another order than the taxa first
// appear: the first level's order follows the ids the quartets carry.
TEST(genesRun, SameTreeWithIdsFromAMapFile) {
  std::mt19937 rng(11);
  int completed = 0;
  for (int c = 0; c < 30; c++) {
    int taxa = 4 + (int)(rng() % 37);
    std::vector<int> ids((size_t)taxa);
    for (int k = 0; k < taxa; k++) ids[(size_t)k] = 3 * k + (int)(rng() % 3);
    std::shuffle(ids.begin(), ids.end(), rng);
    std::string map;
    for (int k = 0; k < taxa; k++) {
      std::string name = taxonName(k);
      if (name[0] == '\'') name = name.substr(1, name.size() - 2);
      map += std::to_string(ids[(size_t)k]) + "\t" + name + "\n";
    }
    std::string genes = randomGeneSet(&rng, taxa, 1 + (int)(rng() % 6));
    completed += expectSamePaths(genes, "usemap case " + std::to_string(c), map) != "failed";
    if (HasFailure()) return;
  }
  EXPECT_GE(completed, 25);
}

// Gene trees drawn under the coalescent by tavrin-sim, with missing taxa and
// short branches contracted into polytomies.
TEST(genesRun, SameTreeAsTheEnumeratedPathOnSimulatedGeneTrees) {
  std::mt19937 rng(17);
  int completed = 0;
  for (int c = 0; c < 100; c++) {
    int species = 4 + (int)(rng() % 57);
    int removable = species - 4;
    double missing = removable == 0 ? 0 : (double)(rng() % 40) / 100 * removable / species;
    static const char *const lengths[] = {"0.05", "0.3", "1", "random"};
    std::vector<std::string> args = {"species=" + std::to_string(species),
                                     "genes=" + std::to_string(1 + rng() % (species > 30 ? 4 : 10)),
                                     "gtre=g.tre",
                                     "otre=model.tre",
                                     std::string("length=") + lengths[rng() % 4],
                                     "missing=" + std::to_string(missing),
                                     "collapse=" + std::to_string((double)(rng() % 4) / 10),
                                     "seed=" + std::to_string(c + 1),
                                     rng() % 2 ? "mode=balanced" : "mode=random"};
    scratchDir sim;
    toolResult made = runTool(TAVRIN_SIM_BIN, "tavrin-sim", sim.path, args);
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    std::string label = "case " + std::to_string(c);
    for (const std::string &a : args) label += " " + a;
    completed += expectSamePaths(readFile(sim.file("g.tre")), label) != "failed";
    if (HasFailure()) return;
  }
  EXPECT_GE(completed, 90);
}

// A level of 100 elements or more prints its line; many small trees over 110
// taxa keep the written-out file small.
TEST(genesRun, SameLevelLinesOnALargeSet) {
  std::mt19937 rng(7);
  std::string genes;
  for (int t = 0; t < 40; t++) {
    std::vector<int> pool(110);
    for (int k = 0; k < 110; k++) pool[(size_t)k] = k;
    std::shuffle(pool.begin(), pool.end(), rng);
    pool.resize(24 + rng() % 8);
    std::vector<std::string> names;
    for (int k : pool) names.push_back(taxonName(k));
    genes += newickOf(randomTree(&rng, (int)pool.size(), {"binary", 2, false, false}), names, &rng);
  }
  EXPECT_EQ(expectSamePaths(genes, "110 taxa"), "Returning a tree of size 110\n");
}

// Refused runs: the message, the exit code, and nothing written over the
// earlier tree file.
// One tree of two bushes of 45,000 taxa each resolves C(45000, 2)^2 quartets,
// more than the 128-bit weights of the search could weigh.
std::string twoBushes() {
  std::string text = "(";
  for (int side = 0; side < 2; side++) {
    text += side == 0 ? "(" : ",(";
    for (int i = 0; i < 45000; i++) text += (i > 0 ? ",t" : "t") + std::to_string(2 * i + side);
    text += ")";
  }
  return text + ");\n";
}

TEST(genesRun, RefusedInputsWriteNothing) {
  const std::string tooMany = twoBushes();
  struct refusal {
    const char *name;
    const char *genes;              // the gene tree file's text; null: no file
    std::vector<std::string> args;  // after the defaults genes=g.tre otre=out.tre
    int exitCode;
    const char *message;  // a piece of standard output
  };
  const refusal cases[] = {
      {"malformed Newick",
       "((a,b),(c,d);\n",
       {},
       8,
       "ERROR ERROR ERROR: g.tre: tree 1: line 1, column 13: expected ',' or ')'"},
      {"no resolved quartet", "(a,b,c,d,e);\n(a,b,c);\n", {}, 8, "the gene trees give no quartet"},
      {"no tree", "  [a comment]\n", {}, 8, "holds no tree"},
      {"more quartets than a run can weigh",
       tooMany.c_str(),
       {},
       8,
       "ERROR ERROR ERROR: g.tre: the gene trees resolve 1025110688006250000 quartets, more "
       "than the 815238614083298887 one run can weigh\n"},
      {"no such file", nullptr, {}, 8, "ERROR ERROR ERROR: cannot open the gene tree file g.tre"},
      {"taxon not in usemap", "((a,b),(c,d));\n", {"usemap=ids.map"}, 8, "is not in ids.map"},
      {"empty genes value", "((a,b),(c,d));\n", {"genes="}, 2, "Usage: tavrin genes="},
      {"no threads",
       "((a,b),(c,d));\n",
       {"threads=0"},
       2,
       "threads=0 is not a whole number from 1 to 1024"},
      {"threads not a number", "((a,b),(c,d));\n", {"threads=2x"}, 2, "threads=2x is not"},
      {"output over the input",
       "((a,b),(c,d));\n",
       {"otre=g.tre"},
       2,
       "an output file is also an input file: g.tre"},
      {"map over the tree file",
       "((a,b),(c,d));\n",
       {"map=out.tre"},
       2,
       "otre= and map= name one file"},
      {"output directory missing",
       "((a,b),(c,d));\n",
       {"otre=no/such/dir.tre"},
       9,
       "ERROR ERROR ERROR: cannot open the output tree file"},
      {"support over the input",
       "((a,b),(c,d));\n",
       {"support=./g.tre"},
       2,
       "an output file is also an input file: ./g.tre"},
      {"table over the support",
       "((a,b),(c,d));\n",
       {"support=s.tre", "table=s.tre"},
       2,
       "support= and table= name one file: s.tre"},
      {"lambda not positive",
       "((a,b),(c,d));\n",
       {"lambda=-1"},
       2,
       "lambda=-1 is not a positive number"},
      {"support directory missing",
       "((a,b),(c,d));\n",
       {"support=no/such/s.tre"},
       9,
       "ERROR ERROR ERROR: cannot open the support tree file"},
  };
  for (const refusal &c : cases) {
    scratchDir dir;
    if (c.genes != nullptr) writeFile(dir.file("g.tre"), c.genes);
    writeFile(dir.file("ids.map"), "0\ta\n1\tb\n2\tc\n");
    writeFile(dir.file("out.tre"), "earlier\n");
    std::vector<std::string> args = {"genes=g.tre", "otre=out.tre"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    runResult r = runTavrin(dir.path, args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << "\n" << r.out;
    EXPECT_EQ(readFile(dir.file("out.tre")), "earlier\n") << c.name;
    EXPECT_FALSE(fileExists(dir.file("ZELT.log"))) << c.name;
  }
}

// The counting threads change nothing but the time: the standard output
// (time stamps aside), the tree and the map are the same for every count.
TEST(genesRun, EveryThreadCountGivesTheSameRun) {
  std::mt19937 rng(3);
  for (int c = 0; c < 3; c++) {
    scratchDir dir;
    writeFile(dir.file("g.tre"), randomGeneSet(&rng, 40 + 30 * c, 24));
    std::string first;
    for (const char *threads : {"threads=1", "threads=2", "threads=7"}) {
      runResult r = runTavrin(dir.path, {"genes=g.tre", "otre=t.tre", "map=m.map", threads});
      ASSERT_EQ(r.exitCode, 0) << threads << "\n" << r.out;
      std::string all =
          maskTimes(r.out) + readFile(dir.file("t.tre")) + readFile(dir.file("m.map"));
      if (first.empty()) first = all;
      EXPECT_EQ(all, first) << threads;
    }
  }
}

// With support= and table=, the run writes what tavrin-score writes for its
// tree, and its closing lines give the counts tavrin-score gives.
TEST(genesRun, WritesTheSupportThatTavrinScoreWrites) {
  std::mt19937 rng(5);
  for (int c = 0; c < 25; c++) {
    scratchDir dir;
    writeFile(dir.file("g.tre"), randomGeneSet(&rng, 5 + (int)(rng() % 30), 1 + (int)(rng() % 9)));
    std::string lambda = c % 3 == 0 ? "lambda=2" : "lambda=0.5";
    runResult r = runTavrin(dir.path, {"genes=g.tre", "otre=t.tre", "support=s.tre", "table=t.tsv",
                                       lambda, "threads=2"});
    if (r.exitCode != 0) {
      EXPECT_FALSE(fileExists(dir.file("s.tre")));
      continue;
    }
    toolResult s = runTool(TAVRIN_SCORE_BIN, "tavrin-score", dir.path,
                           {"tree=t.tre", "genes=g.tre", "support=s2.tre", "table=t2.tsv", lambda});
    ASSERT_EQ(s.exitCode, 0) << s.err;
    EXPECT_EQ(readFile(dir.file("s.tre")), readFile(dir.file("s2.tre"))) << c;
    EXPECT_EQ(readFile(dir.file("t.tsv")), readFile(dir.file("t2.tsv"))) << c;
    auto value = [](const std::string &out, const std::string &key) {
      size_t at = out.find(key);
      return at == std::string::npos
                 ? std::string("?")
                 : out.substr(at + key.size(),
                              out.find_first_of(" \n", at + key.size()) - at - key.size());
    };
    std::string closing = r.out.substr(r.out.find("quartets satisfied: "));
    EXPECT_EQ(closing, "quartets satisfied: " + value(s.out, "satisfied: ") + " of " +
                           value(s.out, "quartets: ") + "\nnormalized quartet score: " +
                           value(s.out, "normalized score: ") + "\n");
  }
}

// A quartet file argument makes the run the quartet run, whatever else is
// given.
TEST(genesRun, AQuartetFileWins) {
  scratchDir dir;
  writeFile(dir.file("q.qrt"), "1,2|3,4\n");
  runResult r = runTavrin(dir.path, {"genes=missing.tre", "qrtt=q.qrt", "otre=t.tre"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("quartet file is q.qrt"), std::string::npos);
  EXPECT_EQ(readFile(dir.file("t.tre")), "((1,2),(3,4));\n");
}

// A level whose search fails reports its elements in the run log.
TEST(genesRun, AFailedLevelReportsItsElements) {
  scratchDir dir;
  writeFile(dir.file("g.tre"), "((a,b),(c,d));\n((a,c),(b,d));\n");
  writeFile(dir.file("out.tre"), "earlier\n");
  runResult r = runTavrin(dir.path, {"genes=g.tre", "otre=out.tre"}, {-1, 0}, TAVRIN_FAILING_BIN);
  EXPECT_EQ(r.exitCode, 8) << r.out;
  EXPECT_EQ(readFile(dir.file("out.tre")), "earlier\n");
  std::string log = readFile(dir.file("ZELT.log"));
  std::string tail = log.substr(log.find("-----------------------\n"));
  EXPECT_EQ(tail,
            "-----------------------\n"
            "ERROR ERROR ERROR: An invalid part was returned for graphSize 4 and #qrt 2\n"
            "element 0: 3\nelement 1: 2\nelement 2: 1\nelement 3: 0\n");
}

}  // namespace

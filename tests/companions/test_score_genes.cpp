// tavrin-score genes= against the route it replaces: tavrin-quartets writes
// every resolved quartet of the gene trees, tavrin-score qrtt= counts them.
// Both must print the same counts and find the same quartets around every
// branch; then the written forms on a small case, and the refusals.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "companions/random_gene_sets.h"
#include "companions/tool_run.h"
#include "test_util.h"

namespace {

toolResult score(const scratchDir &dir, const std::vector<std::string> &args) {
  return runTool(TAVRIN_SCORE_BIN, "tavrin-score", dir.path, args);
}

// The names of a map file (id<TAB>name lines), in file order, and their ids.
void readMap(const std::string &text, std::vector<std::string> *names, std::vector<int> *ids) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t tab = line.find('\t');
    ids->push_back(std::stoi(line.substr(0, tab)));
    names->push_back(line.substr(tab + 1));
  }
}

// A name as a Newick label.
std::string newickName(const std::string &name) {
  for (char c : name)
    if (!isalnum((unsigned char)c) && c != '_' && c != '.') {
      std::string q = "'";
      for (char d : name) q += d == '\'' ? std::string("''") : std::string(1, d);
      return q + "'";
    }
  return name;
}

// The columns of a support table but the ones named by `drop` (0-based).
std::string tableColumns(const std::string &table, std::vector<int> keep) {
  std::istringstream lines(table);
  std::string line, out;
  while (std::getline(lines, line)) {
    std::vector<std::string> cells;
    std::istringstream row(line);
    std::string cell;
    while (std::getline(row, cell, '\t')) cells.push_back(cell);
    for (int k : keep) out += (k < (int)cells.size() ? cells[(size_t)k] : "?") + "\t";
    out += "\n";
  }
  return out;
}

// One gene-tree set, scored both ways against a random tree over a random part
// of its taxa, with names and with ids; `complete` sets (every tree binary and
// over every taxon) hold every 4-set, so their whole tables must agree.
void expectSameScores(const std::string &genes, std::mt19937 *rng, const std::string &label,
                      bool complete) {
  scratchDir dir;
  writeFile(dir.file("g.tre"), genes);
  toolResult q = runTool(TAVRIN_QUARTETS_BIN, "tavrin-quartets", dir.path,
                         {"genes=g.tre", "qrtt=q.qrt", "map=m.map"});
  if (q.exitCode != 0) {
    // No quartet to write: the gene route refuses the set as well.
    writeFile(dir.file("s.tre"), "(a,b,c,d);");
    EXPECT_EQ(score(dir, {"tree=s.tre", "genes=g.tre"}).exitCode, 8) << label;
    return;
  }
  std::vector<std::string> names;
  std::vector<int> ids;
  readMap(readFile(dir.file("m.map")), &names, &ids);
  std::vector<size_t> chosen(names.size());
  for (size_t k = 0; k < chosen.size(); k++) chosen[k] = k;
  std::shuffle(chosen.begin(), chosen.end(), *rng);
  if (!complete && chosen.size() > 4 && (*rng)() % 2 == 0)
    chosen.resize(4 + (*rng)() % (chosen.size() - 3));
  static const treeKind kinds[] = {{"binary", 2, false, true},
                                   {"binary, three-son root", 3, false, false},
                                   {"polytomies", 4, true, false}};
  const treeKind &kind = kinds[complete ? (*rng)() % 2 : (*rng)() % 3];
  std::vector<int> father = randomTree(rng, (int)chosen.size(), kind);
  std::vector<std::string> byName, byId;
  for (size_t k : chosen) {
    byName.push_back(newickName(names[k]));
    byId.push_back(std::to_string(ids[k]));
  }
  writeFile(dir.file("named.tre"), newickOf(father, byName, rng));
  writeFile(dir.file("ids.tre"), newickOf(father, byId, rng));

  toolResult a =
      score(dir, {"tree=named.tre", "qrtt=q.qrt", "map=m.map", "table=a.tsv", "support=a.tre"});
  toolResult b =
      score(dir, {"tree=named.tre", "genes=g.tre", "table=b.tsv", "support=b.tre", "threads=3"});
  toolResult c = score(dir, {"tree=ids.tre", "genes=g.tre", "map=m.map", "table=c.tsv"});
  ASSERT_EQ(a.exitCode, 0) << label << a.err;
  ASSERT_EQ(b.exitCode, 0) << label << b.err;
  ASSERT_EQ(c.exitCode, 0) << label << c.err;
  EXPECT_EQ(a.out, b.out) << label << "\n" << genes;
  EXPECT_EQ(a.out, c.out) << label;
  std::string tableA = readFile(dir.file("a.tsv")), tableB = readFile(dir.file("b.tsv"));
  // The taxa and x1..x3 always agree; m, and so the rest, only where every
  // 4-set around a branch is in the quartet file.
  EXPECT_EQ(tableColumns(tableA, {0, 1, 2, 3}), tableColumns(tableB, {0, 1, 2, 3})) << label;
  EXPECT_EQ(tableColumns(readFile(dir.file("c.tsv")), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
            tableColumns(tableB, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}))
      << label;
  if (complete) {
    EXPECT_EQ(tableA, tableB) << label;
    EXPECT_EQ(readFile(dir.file("a.tre")), readFile(dir.file("b.tre"))) << label;
  }
}

TEST(tavrinScoreGenes, SameCountsAsTheQuartetFileOnRandomGeneSets) {
  std::mt19937 rng(2212);
  for (int c = 0; c < 150; c++) {
    int taxa = 4 + (int)(rng() % 30);
    std::string genes = randomGeneSet(&rng, taxa, 1 + (int)(rng() % 8));
    expectSameScores(genes, &rng, "case " + std::to_string(c), false);
    if (HasFailure()) return;
  }
}

// Binary gene trees over every taxon: every 4-set is in the quartet file, so
// the tables and the support trees agree whole.
TEST(tavrinScoreGenes, SameSupportAsTheQuartetFileOnCompleteGeneSets) {
  std::mt19937 rng(19);
  for (int c = 0; c < 60; c++) {
    int taxa = 4 + (int)(rng() % 25);
    std::vector<std::string> names;
    for (int k = 0; k < taxa; k++) names.push_back(taxonName(k));
    std::string genes;
    int trees = 1 + (int)(rng() % 8);
    for (int t = 0; t < trees; t++) {
      std::shuffle(names.begin(), names.end(), rng);
      genes += newickOf(randomTree(&rng, taxa, {"binary", 2, false, rng() % 2 == 0}), names, &rng);
    }
    expectSameScores(genes, &rng, "complete case " + std::to_string(c), true);
    if (HasFailure()) return;
  }
}

// Gene trees drawn under the coalescent by tavrin-sim, with missing taxa and
// polytomies.
TEST(tavrinScoreGenes, SameCountsAsTheQuartetFileOnSimulatedGeneTrees) {
  std::mt19937 rng(23);
  for (int c = 0; c < 60; c++) {
    int species = 4 + (int)(rng() % 40);
    std::vector<std::string> args = {
        "species=" + std::to_string(species),
        "genes=" + std::to_string(1 + rng() % 12),
        "gtre=g.tre",
        "otre=model.tre",
        rng() % 2 ? "length=random" : "length=0.4",
        "missing=" + std::to_string(species < 10 ? 0.0 : (double)(rng() % 3) / 10),
        "collapse=" + std::to_string((double)(rng() % 3) / 10),
        "seed=" + std::to_string(c + 1)};
    scratchDir sim;
    toolResult made = runTool(TAVRIN_SIM_BIN, "tavrin-sim", sim.path, args);
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    expectSameScores(readFile(sim.file("g.tre")), &rng, "simulated case " + std::to_string(c),
                     false);
    if (HasFailure()) return;
  }
}

// Four taxa, so the one internal branch and its numbers can be checked by
// hand: two gene trees show the branch's split, one AC|BD, one is a star.
TEST(tavrinScoreGenes, WritesTheSupportOfASmallTree) {
  scratchDir dir;
  writeFile(dir.file("s.tre"), "((a:1,b:2)90:3,(c,d)x:4);");
  writeFile(dir.file("g.tre"), "((a,b),(c,d));\n((b,a),d,c);\n((a,c),(b,d));\n(a,b,c,d);\n");
  toolResult r = score(dir, {"tree=s.tre", "genes=g.tre", "support=out.tre", "table=out.tsv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "quartets: 3\nsatisfied: 2\ncontradicted: 1\nunresolved: 0\nmissing species: 0\n"
            "repeated species: 0\nsatisfied fraction: 0.666667\nnormalized score: 0.666667\n");
  // x = (2, 1, 0), m = 1, n = 3, lambda = 0.5.
  std::string table = readFile(dir.file("out.tsv"));
  EXPECT_EQ(tableColumns(table, {0, 1, 2, 3, 4, 5, 6, 7}),
            "taxa\tx1\tx2\tx3\tf1\tf2\tf3\tn\t\n"
            "c,d\t2\t1\t0\t2\t1\t0\t3\t\n");
  // The posteriors of n = 3 quartets 2:1:0 under lambda = 0.5 are 6/9, 2/9
  // and 1/9 (the integral over the branch length done by hand), the length
  // is -ln(1.5 (1 - 2/4)).
  EXPECT_EQ(tableColumns(table, {8, 9, 10, 11}),
            "pp1\tpp2\tpp3\tlength\t\n0.666667\t0.222222\t0.111111\t0.287682\t\n");
  // The branch through the two-son root: the label on both sons, half the
  // length on each; leaves bare, earlier labels and lengths gone.
  EXPECT_EQ(readFile(dir.file("out.tre")), "((a,b)0.666667:0.143841,(c,d)0.666667:0.143841);\n");

  // A leaf no gene tree holds: every quartet around both branches needs it, so
  // neither has support (no label, length 0, NA posteriors), while the score
  // counts the quartets on the other four.
  writeFile(dir.file("z.tre"), "((a,b),((c,d),z));");
  writeFile(dir.file("gz.tre"), "((a,b),(c,d));\n((a,c),(b,d));\n");
  r = score(dir, {"tree=z.tre", "genes=gz.tre", "support=z.out", "table=z.tsv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find("unresolved")),
            "quartets: 2\nsatisfied: 1\ncontradicted: 1\n");
  EXPECT_EQ(readFile(dir.file("z.tsv")),
            "taxa\tx1\tx2\tx3\tf1\tf2\tf3\tn\tpp1\tpp2\tpp3\tlength\n"
            "a,b\t0\t0\t0\t0\t0\t0\t0\tNA\tNA\tNA\t0\n"
            "c,d\t0\t0\t0\t0\t0\t0\t0\tNA\tNA\tNA\t0\n");
  EXPECT_EQ(readFile(dir.file("z.out")), "((a,b):0,((c,d):0,z):0);\n");
}

// Each gene tree is one observation: beside a complete tree, one that lacks e
// holds one of the three 4-sets around the branch and resolves it, so it adds
// 1 to f1 as the complete one does (pooled over the tree's 4-sets, x1 / m
// would be 4/3).
TEST(tavrinScoreGenes, EachGeneTreeIsOneObservation) {
  scratchDir dir;
  writeFile(dir.file("s.tre"), "(a,b,(c,d,e));");
  writeFile(dir.file("g.tre"), "((a,b),(c,d),e);\n((a,b),(c,d));\n");
  toolResult r = score(dir, {"tree=s.tre", "genes=g.tre", "table=out.tsv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(tableColumns(readFile(dir.file("out.tsv")), {0, 1, 2, 3, 4, 5, 6, 7}),
            "taxa\tx1\tx2\tx3\tf1\tf2\tf3\tn\t\n"
            "a,b\t4\t0\t0\t2\t0\t0\t2\t\n");
}

TEST(tavrinScoreGenes, RefusesBadArgumentsAndKeepsEarlierFiles) {
  struct refusal {
    const char *what;
    std::vector<std::string> args;
    std::string genes;
    int exitCode;
    std::string message;  // the first line, after "tavrin-score: "
  };
  const std::string genes = "((a,b),(c,d));\n";
  const refusal cases[] = {
      {"both inputs",
       {"tree=s.tre", "qrtt=q.qrt", "genes=g.tre"},
       genes,
       2,
       "give qrtt= or genes=, not both"},
      {"empty genes",
       {"tree=s.tre", "genes="},
       genes,
       2,
       "genes= needs the name of the gene tree file"},
      {"lambda zero",
       {"tree=s.tre", "genes=g.tre", "lambda=0"},
       genes,
       2,
       "lambda=0 is not a positive number"},
      {"lambda text",
       {"tree=s.tre", "genes=g.tre", "lambda=half"},
       genes,
       2,
       "lambda=half is not a positive number"},
      {"lambda infinite",
       {"tree=s.tre", "genes=g.tre", "lambda=inf"},
       genes,
       2,
       "lambda=inf is not a positive number"},
      {"threads",
       {"tree=s.tre", "genes=g.tre", "threads=0"},
       genes,
       2,
       "threads=0 is not a whole number from 1 to 1024"},
      {"support over the tree",
       {"tree=s.tre", "genes=g.tre", "support=s.tre"},
       genes,
       2,
       "an output file is also an input file: s.tre"},
      {"table over the genes",
       {"tree=s.tre", "genes=g.tre", "table=./g.tre"},
       genes,
       2,
       "an output file is also an input file: ./g.tre"},
      {"one file for both",
       {"tree=s.tre", "genes=g.tre", "support=o", "table=./o"},
       genes,
       2,
       "support= and table= name one file: ./o"},
      {"bad gene tree",
       {"tree=s.tre", "genes=g.tre", "support=o", "table=t"},
       "((a,b),(c,d);\n",
       8,
       "g.tre: tree 1: line 1, column 13: expected ',' or ')', found ';'"},
      {"no quartet",
       {"tree=s.tre", "genes=g.tre", "support=o", "table=t"},
       "(a,b,c);\n",
       8,
       "g.tre: the gene trees give no quartet (each has fewer than 4 taxa or resolves none)"},
      {"a name not in the map",
       {"tree=s.tre", "genes=g.tre", "map=m.map", "support=o"},
       "((a,b),(c,z));\n",
       8,
       "g.tre: tree 1 (line 1): taxon 'z' is not in m.map"},
  };
  for (const refusal &c : cases) {
    SCOPED_TRACE(c.what);
    scratchDir dir;
    writeFile(dir.file("s.tre"), "((a,b),(c,d));");
    writeFile(dir.file("g.tre"), c.genes);
    writeFile(dir.file("q.qrt"), "0,1|2,3\n");
    writeFile(dir.file("m.map"), "0\ta\n1\tb\n2\tc\n3\td\n");
    writeFile(dir.file("o"), "earlier\n");
    writeFile(dir.file("t"), "earlier\n");
    toolResult r = score(dir, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "tavrin-score: " + c.message);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(dir.file("o")), "earlier\n");
    EXPECT_EQ(readFile(dir.file("t")), "earlier\n");
  }
}

}  // namespace

// tavrin-score trees=: each row against tavrin-score tree= run on that tree
// alone, on random quartet files (with ids and with names), random gene-tree
// sets (with repeated species, individuals and contracted branches), at one
// and at three threads; then the refusals, which name the tree.
#include <gtest/gtest.h>

#include <random>
#include <set>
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

const char kHeader[] =
    "tree\tquartets\tsatisfied\tcontradicted\tunresolved\tmissing\trepeated\tsatisfied_fraction\t"
    "normalized_score";

// The row that a tree= run's standard output makes: the number, then what
// follows ": " on each of its lines.
std::string rowOfOneTree(size_t number, const std::string &out) {
  std::istringstream lines(out);
  std::string line, row = std::to_string(number);
  while (std::getline(lines, line)) row += "\t" + line.substr(line.rfind(": ") + 2);
  return row + "\n";
}

// The trees of `trees` scored with `input` one by one (tree=) and all at once
// (trees=, the file led by a comment, the trees on lines of their own with a
// blank line here and there), at one thread and at three: each row is the
// one tree's counts, whatever the thread count.
void expectRowsOfOneTreeRuns(const scratchDir &dir, const std::vector<std::string> &input,
                             const std::vector<std::string> &trees) {
  std::string file = "[trees to compare]\n", rows;
  for (size_t k = 0; k < trees.size(); k++) {
    file += trees[k] + (k % 2 == 1 ? "\n\n" : "\n");
    writeFile(dir.file("one.tre"), trees[k]);
    std::vector<std::string> args = input;
    args.push_back("tree=one.tre");
    toolResult one = score(dir, args);
    ASSERT_EQ(one.exitCode, 0) << trees[k] << "\n" << one.err;
    rows += rowOfOneTree(k + 1, one.out);
  }
  writeFile(dir.file("all.tre"), file);
  bool contract = false;
  for (const std::string &a : input) contract = contract || a.rfind("contract=", 0) == 0;
  std::string expected = std::string(kHeader) + (contract ? "\tcontracted\n" : "\n") + rows;
  for (const char *threads : {"threads=1", "threads=3"}) {
    std::vector<std::string> args = input;
    args.push_back("trees=all.tre");
    args.push_back(threads);
    toolResult all = score(dir, args);
    EXPECT_EQ(all.exitCode, 0) << threads << "\n" << all.err;
    EXPECT_EQ(all.out, expected) << threads;
  }
}

// Newick text of a random tree of `kind` over `labels`, in random order.
std::string randomTreeOver(std::mt19937 *rng, std::vector<std::string> labels,
                           const treeKind &kind) {
  std::shuffle(labels.begin(), labels.end(), *rng);
  std::string text = newickOf(randomTree(rng, (int)labels.size(), kind), labels, rng);
  return text.substr(0, text.size() - 1);  // without its line end
}

const treeKind kBinary = {"binary", 2, false, false};
const treeKind kPolytomies = {"polytomies and unary nodes", 5, true, false};

// A few trees over `labels`: binary over all of them (twice, the first again
// at the end), with polytomies over most, over four of them, a star, and one
// with a label of no species in the input when `stranger` is not empty.
std::vector<std::string> someTrees(std::mt19937 *rng, const std::vector<std::string> &labels,
                                   const std::string &stranger) {
  std::vector<std::string> most(labels.begin(), labels.begin() + (long)labels.size() * 3 / 4);
  std::vector<std::string> four(labels.begin(), labels.begin() + 4);
  std::string star = "(";
  for (size_t k = 0; k < labels.size(); k++) star += (k > 0 ? "," : "") + labels[k];
  std::vector<std::string> trees = {randomTreeOver(rng, labels, kBinary),
                                    randomTreeOver(rng, most, kPolytomies),
                                    randomTreeOver(rng, four, kBinary), star + ");"};
  if (!stranger.empty()) {
    std::vector<std::string> more = labels;
    more.push_back(stranger);
    trees.push_back(randomTreeOver(rng, more, kBinary));
  }
  trees.push_back(trees[0]);
  return trees;
}

}  // namespace

// Quartet files of 1,000 and 200,000 quartets (enough for three threads to
// share them), with ids of no leaf, repeated ids, and leaves that are ids or
// names through a map.
TEST(tavrinScoreTrees, RowsAreTheCountsOfEachTreeAlone_Quartets) {
  std::mt19937 rng(407);
  for (int run = 0; run < 4; run++) {
    bool names = run % 2 == 1;
    size_t quartets = run < 2 ? 1000 : 200000;
    SCOPED_TRACE("run " + std::to_string(run));
    scratchDir dir;
    int species = 20 + (int)(rng() % 20);
    std::string text;
    for (size_t q = 0; q < quartets; q++) {
      for (int k = 0; k < 4; k++) {
        // Ids up to species + 2 are no leaf of any tree; now and then an id
        // repeats within the quartet.
        int id = rng() % 50 == 0 && k > 0 ? 0 : (int)(rng() % (unsigned)(species + 3));
        text += std::to_string(id) + (k == 0 ? "," : k == 1 ? "|" : k == 2 ? "," : "\n");
      }
    }
    writeFile(dir.file("q.qrt"), text);
    std::vector<std::string> labels, input = {"qrtt=q.qrt"};
    std::string map;
    for (int id = 0; id < species; id++) {
      std::string name = "'sp " + std::to_string(id) + "'";
      labels.push_back(names ? name : std::to_string(id));
      map += std::to_string(id) + "\tsp " + std::to_string(id) + "\n";
    }
    if (names) {
      writeFile(dir.file("m.map"), map);
      input.push_back("map=m.map");
    }
    expectRowsOfOneTreeRuns(dir, input, someTrees(&rng, labels, ""));
  }
}

// Random gene-tree sets (taxa missing from some trees, polytomies, repeated
// names), a set of individuals with individuals=, and hand-written trees with
// support labels under contract=.
TEST(tavrinScoreTrees, RowsAreTheCountsOfEachTreeAlone_GeneTrees) {
  std::mt19937 rng(1907);
  for (int run = 0; run < 3; run++) {
    SCOPED_TRACE("run " + std::to_string(run));
    scratchDir dir;
    std::vector<std::string> input = {"genes=g.tre"}, labels;
    int taxa = 8 + (int)(rng() % 8);
    if (run == 2) {
      std::string individuals;
      writeFile(dir.file("g.tre"), randomIndividualGeneSet(&rng, taxa, 30, 3, &individuals));
      writeFile(dir.file("i.txt"), individuals);
      input.push_back("individuals=i.txt");
      for (int s = 0; s < taxa; s++) labels.push_back("S" + std::to_string(s));
    } else {
      writeFile(dir.file("g.tre"), run == 0 ? randomGeneSet(&rng, taxa, 30)
                                            : randomIndividualGeneSet(&rng, taxa, 30, 2, nullptr));
      for (int k = 0; k < taxa; k++) labels.push_back(taxonName(k));
    }
    expectRowsOfOneTreeRuns(dir, input, someTrees(&rng, labels, "Nowhere"));
  }
  scratchDir dir;
  writeFile(dir.file("g.tre"),
            "(((a,b)90,c)40,(d,e)70,f);\n((a,b)30,(c,d)95,(e,f)20);\n(((a,c)60,b)80,d,(e,f)99);\n");
  expectRowsOfOneTreeRuns(dir, {"genes=g.tre", "contract=50"},
                          {"((a,b),(c,d),(e,f));", "((a,c),(b,d),(e,f));", "(a,b,c,(d,e,f));"});
}

TEST(tavrinScoreTrees, RefusesNamingTheTree) {
  struct refusal {
    const char *what;
    std::vector<std::string> args;
    std::string trees;  // the text of t.tre
    int exitCode;
    std::string err;  // the first line of standard error, after "tavrin-score: "
  };
  const std::string two = "((0,1),(2,3));\n((0,2),(1,3));\n";
  const std::vector<std::string> ids = {"trees=t.tre", "qrtt=q.qrt"};
  const std::vector<std::string> genes = {"trees=t.tre", "genes=g.tre"};
  const refusal cases[] = {
      // Arguments.
      {"tree= and trees=",
       {"tree=t.tre", "trees=t.tre", "qrtt=q.qrt"},
       two,
       2,
       "give tree= or trees=, not both"},
      {"empty trees=",
       {"trees=", "qrtt=q.qrt"},
       two,
       2,
       "trees= needs the name of the file of trees"},
      {"support=",
       {"trees=t.tre", "qrtt=q.qrt", "support=s.tre"},
       two,
       2,
       "support= is for one tree: give tree=, not trees="},
      {"table=",
       {"trees=t.tre", "genes=g.tre", "table=s.tsv"},
       two,
       2,
       "table= is for one tree: give tree=, not trees="},
      {"root=",
       {"trees=t.tre", "qrtt=q.qrt", "root=0"},
       two,
       2,
       "root= is for one tree: give tree=, not trees="},
      {"no input",
       {"trees=t.tre"},
       two,
       2,
       "qrtt= needs the name of the quartet file (or genes= that of a gene tree file)"},
      // The file of trees.
      {"no file",
       {"trees=none.tre", "qrtt=q.qrt"},
       two,
       8,
       "cannot open the file of trees none.tre: No such file or directory"},
      {"no tree", ids, "[none]\n\n", 8, "t.tre holds no tree"},
      {"a tree that does not parse", ids, two + "\n((0,1),\n(2,3);\n", 8,
       "tree 3 of t.tre: line 5, column 6: expected ',' or ')', found ';'"},
      {"a leaf twice", ids, two + "((0,1),(2,0));\n", 8,
       "tree 3 of t.tre (line 3): species 0 labels two leaves"},
      {"a name without a map", ids, "((0,1),\n(2,x));\n" + two, 8,
       "tree 1 of t.tre (line 1): leaf 'x' is not a species id (give map= for names)"},
      {"a name not in the map",
       {"trees=t.tre", "qrtt=q.qrt", "map=m.map"},
       "((A,B),(C,D));\n((A,B),(C,E));\n",
       8,
       "tree 2 of t.tre (line 2): leaf 'E' is not in the map file m.map"},
      {"a taxon twice", genes, "((a,b),(c,d));\n((a,b),(c,a));\n", 8,
       "tree 2 of t.tre (line 2): taxon 'a' labels two leaves"},
      {"no taxon of the gene trees", genes, "((a,b),(c,d));\n((w,x),(y,z));\n", 8,
       "no leaf of tree 2 of t.tre (line 2) is a taxon of g.tre: the tree's leaves are 'w', "
       "'x', 'y', ... (4 in all), the gene trees' taxa 'a', 'b', 'c', ... (5 in all)"},
      {"a name where map= wants ids",
       {"trees=t.tre", "genes=g.tre", "map=gm.map"},
       "((0,1),(2,3));\n((0,1),(2,c));\n",
       8,
       "tree 2 of t.tre (line 2): leaf 'c' is not a species id: with genes=, map= gives the ids "
       "of the gene trees' taxa, and the tree's leaves must be those ids (without map=, the "
       "leaves are matched to the gene trees' names)"},
      // The input, read after the trees.
      {"a bad quartet",
       {"trees=t.tre", "qrtt=bad.qrt"},
       two,
       8,
       "bad.qrt: invalid quartet: 1,2;3,4"},
      // Fewer than half the leaves in the gene trees: a warning, and the rows.
      {"few taxa of the gene trees", genes, "((a,b),(c,d));\n((a,x),(y,z),b);\n", 0,
       "warning: only 2 of the 5 leaves of tree 2 of t.tre (line 2) match a taxon of g.tre; the "
       "others are left out of the score"},
  };
  for (const refusal &c : cases) {
    SCOPED_TRACE(c.what);
    scratchDir dir;
    writeFile(dir.file("t.tre"), c.trees);
    writeFile(dir.file("q.qrt"), "0,1|2,3\n0,2|1,3\n");
    writeFile(dir.file("bad.qrt"), "0,1|2,3\n1,2;3,4\n");
    writeFile(dir.file("g.tre"), "((a,b),(c,d));\n((a,c),(b,e));\n((a,b),(c,(d,e)));\n");
    writeFile(dir.file("m.map"), "0\tA\n1\tB\n2\tC\n3\tD\n");
    writeFile(dir.file("gm.map"), "0\ta\n1\tb\n2\tc\n3\td\n4\te\n");
    toolResult r = score(dir, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "tavrin-score: " + c.err);
    if (c.exitCode == 0) {
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
      EXPECT_EQ(r.out, std::string(kHeader) +
                           "\n1\t7\t2\t0\t0\t5\t0\t0.285714\t1.000000\n"
                           "2\t7\t0\t0\t0\t7\t0\t0.000000\tNA\n");
    } else {
      EXPECT_EQ(r.out, "");
    }
  }
}

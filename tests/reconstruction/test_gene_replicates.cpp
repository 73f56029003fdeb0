// Replicates of the gene-tree run against the run itself: a replicate is the
// run's reconstruction on the trees it picks, with a stream of its own, so
// the run on a set holding exactly those trees, from that stream, must give
// its tree; and a replicate never moves the process's stream.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "companions/random_gene_sets.h"
#include "genetrees/bootstrap_support.h"
#include "genetrees/support_output.h"
#include "io/name_tree_text.h"
#include "reconstruction/find_cut.h"
#include "reconstruction/gene_levels.h"
#include "reconstruction/gene_replicates.h"
#include "reconstruction/ratio_search.h"
#include "reconstruction/run_util.h"
#include "test_util.h"
#include "tree/nodes.h"

namespace {

geneSet readSet(const std::string &text, const nameMap *given = nullptr) {
  geneSet set;
  std::string error;
  EXPECT_TRUE(
      readGeneSet("g.tre", text, geneReadOptions{given, "g.tre", nullptr, nullptr}, &set, &error))
      << error;
  return set;
}

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  return lines;
}

// The run's own path on `set`, from the process's stream at `seed`: the
// order of first ids, the level counts of every tree and the search.
std::string runTree(const geneSet &set, int maxEle, unsigned seed) {
  std::vector<int> order;
  quartetFileOrder(set, &order);
  std::vector<std::vector<int>> species;
  std::vector<geneTreeView> views;
  makeGeneTreeViews(set, &species, &views);
  seedRandom(seed);
  geneForest forest = {views.data(), views.size(), maxEle, 1};
  int nodeCounter = 0;
  int64_t Q = 0;
  runTreeProgress.placed = 0;
  treeNode *root = reconstructFromGenes(order.data(), (int)order.size(), &forest, &Q, &nodeCounter);
  // The progress count ends at every species of the tree, once each.
  EXPECT_EQ(runTreeProgress.placed.load(), (long long)order.size());
  std::string tree;
  appendNamedTree(root, set.map, &tree);
  freeTree(root);
  return tree + ";\n";
}

bool sameState(const randomState &a, const randomState &b) {
  if (a.front != b.front) return false;
  for (int k = 0; k < 31; k++)
    if (a.word[k] != b.word[k]) return false;
  return true;
}

TEST(geneReplicates, EveryTreeOnceFromTheRunsStreamIsTheRunsTree) {
  std::mt19937 rng(32);
  for (int c = 0; c < 60; c++) {
    int taxa = 5 + (int)(rng() % 50);
    geneSet set = readSet(randomGeneSet(&rng, taxa, 2 + (int)(rng() % 15)));
    if (set.resolved == 0) continue;
    geneSet copy = set;
    genePool pool;
    makeGenePool(copy.trees, &pool);
    std::vector<int> picks;
    for (size_t t = 0; t < set.trees.size(); t++) picks.push_back((int)t);
    std::vector<int> order, poolOrder;
    quartetFileOrder(set, &order);
    replicateOrder(pool, picks, &poolOrder);
    ASSERT_EQ(poolOrder, order) << "case " << c;

    std::string expected = runTree(set, pool.maxEle, 1);
    randomState stream;
    seedRandomState(&stream, 1);
    randomState processBefore = *processRandomState();
    replicateTree got;
    // Counted on 1 to 3 threads, every third case with its cuts run ahead.
    reconstructReplicate(pool, picks, set.map, pool.maxEle, &stream, 1 + c % 3, c % 3 == 2 ? 4 : 1,
                         &got);
    EXPECT_EQ(got.newick, expected) << "case " << c;
    EXPECT_TRUE(sameState(*processRandomState(), processBefore)) << "case " << c;
    // Nor does it count for the run's progress line.
    EXPECT_EQ(runTreeProgress.placed.load(), (long long)order.size()) << "case " << c;
  }
}

// A drawn replicate is the run on the file of the trees it drew, in their
// order, from the stream its seed gives.
TEST(geneReplicates, ADrawnReplicateIsTheRunOnTheTreesItDrew) {
  std::mt19937 rng(3232);
  int compared = 0;
  for (int c = 0; c < 60; c++) {
    geneSet set = readSet(randomGeneSet(&rng, 6 + (int)(rng() % 40), 3 + (int)(rng() % 20)));
    genePool pool;
    makeGenePool(set.trees, &pool);
    uint64_t seed = rng();
    long long replicate = (long long)(rng() % 1000);
    std::vector<int> picks;
    drawWithReplacement(seed, replicate, set.trees.size(), &picks);
    geneSet drawn = set;
    drawn.trees.clear();
    for (int pick : picks) drawn.trees.push_back(set.trees[(size_t)pick]);

    randomState stream;
    seedRandomState(&stream, replicateStreamSeed(seed, replicate));
    replicateTree got;
    reconstructReplicate(pool, picks, set.map, pool.maxEle, &stream, 2, c % 2 == 0 ? 3 : 1, &got);
    if (got.resolved == 0) {
      EXPECT_EQ(got.newick, "") << "case " << c;
      continue;
    }
    EXPECT_EQ(got.newick, runTree(drawn, pool.maxEle, replicateStreamSeed(seed, replicate)))
        << "case " << c;
    compared++;
  }
  EXPECT_GE(compared, 50);
}

// The draws are a function of the seed and the replicate alone, every index
// in range, and different replicates and seeds draw differently.
TEST(geneReplicates, DrawsDependOnTheSeedAndTheReplicateOnly) {
  std::vector<int> a, b, c, d;
  drawWithReplacement(7, 3, 500, &a);
  drawWithReplacement(7, 3, 500, &b);
  drawWithReplacement(7, 4, 500, &c);
  drawWithReplacement(8, 3, 500, &d);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(a, d);
  std::vector<int> seen(500, 0);
  for (int pick : a) {
    ASSERT_GE(pick, 0);
    ASSERT_LT(pick, 500);
    seen[(size_t)pick]++;
  }
  // About 1 - 1/e of the trees are drawn at least once.
  int drawn = 0;
  for (int s : seen) drawn += s > 0;
  EXPECT_GT(drawn, 280);
  EXPECT_LT(drawn, 350);
  EXPECT_NE(replicateStreamSeed(7, 3), replicateStreamSeed(7, 4));
  EXPECT_NE(replicateStreamSeed(7, 3), replicateStreamSeed(8, 3));
}

// ---- the run with replicates -------------------------------------------------

const char kReplicateFiles[] = "otre=t.tre table=t.tsv bootstrap=b.tre bstrees=r.tre";

struct replicateRun {
  int exitCode;
  std::string out, tree, table, bootstrap, replicates;
};

replicateRun runReplicates(const scratchDir &dir, const std::string &args) {
  runResult r =
      runTavrin(dir.path, splitArgs(std::string("genes=g.tre ") + kReplicateFiles + " " + args));
  replicateRun run = {r.exitCode, maskTimes(r.out), "", "", "", ""};
  if (r.exitCode != 0) return run;
  run.tree = readFile(dir.file("t.tre"));
  run.table = readFile(dir.file("t.tsv"));
  run.bootstrap = readFile(dir.file("b.tre"));
  run.replicates = readFile(dir.file("r.tre"));
  return run;
}

// Every output is the same for every thread count; the run's own tree and
// table are those of the run without replicates (the table with one more
// column); the labels are the shares of the written replicate trees that
// hold each branch, and those trees are the replicates, one a line.
TEST(geneReplicates, TheRunsOutputsAreTheSameOnEveryThreadCount) {
  std::mt19937 rng(1);
  int completed = 0;
  for (int c = 0; c < 16; c++) {
    scratchDir dir;
    int taxa = 6 + (int)(rng() % 50);
    writeFile(dir.file("g.tre"), randomGeneSet(&rng, taxa, 4 + (int)(rng() % 20)));
    std::string seed = "seed=" + std::to_string(rng() % 100);
    replicateRun first = runReplicates(dir, "replicates=13 threads=1 " + seed);
    if (first.exitCode != 0) continue;
    completed++;
    for (const char *threads : {"threads=3", "threads=8"}) {
      replicateRun other = runReplicates(dir, std::string("replicates=13 ") + threads + " " + seed);
      ASSERT_EQ(other.exitCode, 0) << c;
      EXPECT_EQ(other.out, first.out) << c << threads;
      EXPECT_EQ(other.bootstrap, first.bootstrap) << c << threads;
      EXPECT_EQ(other.replicates, first.replicates) << c << threads;
      EXPECT_EQ(other.table, first.table) << c << threads;
    }
    // One replicate runs alone, its cuts ahead on every thread.
    if (c % 4 == 0) {
      replicateRun alone = runReplicates(dir, "replicates=1 threads=1 " + seed);
      replicateRun ahead = runReplicates(dir, "replicates=1 threads=6 " + seed);
      ASSERT_EQ(alone.exitCode, 0);
      ASSERT_EQ(ahead.exitCode, 0);
      EXPECT_EQ(ahead.replicates, alone.replicates) << c;
      EXPECT_EQ(ahead.bootstrap, alone.bootstrap) << c;
    }
    runResult plain = runTavrin(dir.path, {"genes=g.tre", "otre=p.tre", "table=p.tsv"});
    ASSERT_EQ(plain.exitCode, 0);
    EXPECT_EQ(first.tree, readFile(dir.file("p.tre"))) << c;

    std::vector<nameTree> replicates = readTrees(first.replicates);
    ASSERT_EQ(replicates.size(), 13u) << c;
    EXPECT_EQ(linesOf(first.replicates).size(), 13u) << c;
    nameTree tree = readTrees(first.tree)[0];
    std::vector<int> father = nameTreeFathers(tree);
    treeBranches branches;
    findTreeBranches(father.data(), (int)father.size(), &branches);
    std::vector<int> returns, percent;
    countBranchReturnsBySets(tree, branches, replicates, &returns);
    for (int r : returns) percent.push_back(bootstrapPercent(r, 13));
    std::string labelled;
    appendBootstrapTree(tree, branches, percent, &labelled);
    EXPECT_EQ(first.bootstrap, labelled) << c;
    // The table: the plain run's rows, each with its branch's percentage.
    std::vector<std::string> rows = linesOf(first.table),
                             plainRows = linesOf(readFile(dir.file("p.tsv")));
    ASSERT_EQ(rows.size(), percent.size() + 1) << c;
    ASSERT_EQ(rows.size(), plainRows.size()) << c;
    for (size_t k = 0; k < rows.size(); k++) {
      std::string extra = k == 0 ? "\tbootstrap\n" : "\t" + std::to_string(percent[k - 1]) + "\n";
      EXPECT_EQ(rows[k], plainRows[k].substr(0, plainRows[k].size() - 1) + extra) << c;
    }
  }
  EXPECT_GE(completed, 12);
}

// bsgenes=: replicate i is the run on the i-th tree of every gene (of genes
// drawn with replacement, with resample=genes), from replicate i's stream.
TEST(geneReplicates, GeneBootstrapFilesGiveTheirIthTrees) {
  std::mt19937 rng(77);
  for (int c = 0; c < 6; c++) {
    scratchDir dir;
    int genes = 3 + (int)(rng() % 6), taxa = 6 + (int)(rng() % 20);
    const int replicates = 4;
    std::vector<std::vector<std::string>> bootstrapTrees((size_t)genes);
    std::string list, all;
    for (int g = 0; g < genes; g++) {
      // A fifth bootstrap tree more than the replicates take.
      std::string text = randomGeneSet(&rng, taxa, replicates + 1);
      bootstrapTrees[(size_t)g] = linesOf(text);
      std::string name = "gene" + std::to_string(g) + ".tre";
      writeFile(dir.file(name), text);
      list += (g % 2 ? " " : "") + name + (g % 3 ? "\r\n" : "\n");
      all += text;
    }
    writeFile(dir.file("g.tre"), all);
    writeFile(dir.file("list.txt"), list + "\n");
    geneSet main = readSet(all);
    for (bool resample : {false, true}) {
      std::string args = "replicates=4 seed=9 bsgenes=list.txt";
      if (resample) args += " resample=genes";
      replicateRun run = runReplicates(dir, args);
      if (run.exitCode == 8) continue;  // a replicate without a usable cut
      ASSERT_EQ(run.exitCode, 0) << run.out;
      std::vector<std::string> lines = linesOf(run.replicates);
      ASSERT_EQ(lines.size(), (size_t)replicates);
      for (int i = 0; i < replicates; i++) {
        std::vector<int> picks((size_t)genes);
        for (int g = 0; g < genes; g++) picks[(size_t)g] = g;
        if (resample) drawWithReplacement(9, i, (size_t)genes, &picks);
        std::string text;
        for (int g : picks) text += bootstrapTrees[(size_t)g][(size_t)i];
        geneSet drawn = readSet(text, &main.map);
        std::vector<std::vector<int>> species;
        std::vector<geneTreeView> views;
        int maxEle = makeGeneTreeViews(main, &species, &views);
        if (drawn.resolved == 0) continue;
        EXPECT_EQ(lines[(size_t)i], runTree(drawn, maxEle, replicateStreamSeed(9, i)))
            << "case " << c << " replicate " << i << (resample ? " resampled" : "");
      }
    }
  }
}

// What the replicates' keys refuse, and the gene bootstrap files that are
// bad input: a message, the exit code, and no file written.
TEST(geneReplicates, RefusedReplicateArgumentsWriteNothing) {
  struct row {
    const char *args;
    int exitCode;
    const char *message;  // a part of the message
  };
  const row rows[] = {
      {"replicates=0 bootstrap=b.tre", 2, "replicates=0 is not a whole number from 1 to 100000"},
      {"replicates=100001 bootstrap=b.tre", 2, "is not a whole number from 1 to 100000"},
      {"replicates=1x bootstrap=b.tre", 2, "replicates=1x is not"},
      {"replicates=5", 2, "replicates= needs bootstrap=, bstrees= or table="},
      {"bootstrap=b.tre", 2, "bootstrap= needs replicates="},
      {"seed=4 table=t.tsv", 2, "seed= needs replicates="},
      {"replicates=3 bootstrap=b.tre seed=-1", 2, "seed=-1 is not a whole number"},
      {"replicates=3 bootstrap=b.tre resample=genes", 2, "resample=genes goes with bsgenes="},
      {"replicates=3 bootstrap=b.tre bsgenes=list.txt resample=trees", 2,
       "resample=trees is not genes"},
      {"replicates=3 bootstrap=b.tre bstrees=b.tre", 2, "bootstrap= and bstrees= name one file"},
      {"replicates=3 bootstrap=g.tre", 2, "an output file is also an input file: g.tre"},
      {"replicates=3 bootstrap=b.tre bsgenes=list.txt otre=gene0.tre", 2,
       "an output file is also an input file: gene0.tre"},
      {"replicates=3 bootstrap=b.tre bsgenes=nolist.txt", 8,
       "cannot open the gene bootstrap list nolist.txt"},
      {"replicates=3 bootstrap=b.tre bsgenes=missing.txt", 8,
       "cannot open the gene bootstrap file nowhere.tre (line 2 of missing.txt)"},
      {"replicates=4 bootstrap=b.tre bsgenes=list.txt", 8,
       "the gene bootstrap file gene1.tre (line 2 of list.txt) holds 3 trees, fewer than the 4 "
       "replicates"},
      {"replicates=3 bootstrap=b.tre bsgenes=stranger.txt usemap=ids.map", 8,
       "stranger.tre: tree 2 (line 2): taxon 'z' is in none of the gene trees of g.tre"},
      {"replicates=3 bootstrap=b.tre bsgenes=unknown.txt", 8,
       "unknown.tre: tree 1 (line 1): taxon 'y' is not in g.tre"},
      {"replicates=3 bootstrap=b.tre bsgenes=broken.txt", 8, "broken.tre: tree 1: line 1"},
      {"replicates=3 bootstrap=b.tre bsgenes=empty.txt", 8,
       "the gene bootstrap list empty.txt names no file"},
  };
  for (const row &c : rows) {
    SCOPED_TRACE(c.args);
    scratchDir dir;
    const std::string gene = "((a,b),(c,d));\n((a,c),(b,d));\n((a,b),(c,e));\n";
    writeFile(dir.file("g.tre"), gene + "(x,(a,b),c);\n");
    writeFile(dir.file("gene0.tre"), gene + gene);
    writeFile(dir.file("gene1.tre"), gene);
    writeFile(dir.file("list.txt"), "gene0.tre\ngene1.tre\n");
    writeFile(dir.file("missing.txt"), "gene0.tre\nnowhere.tre\n");
    writeFile(dir.file("stranger.tre"), "((a,b),(c,d));\n((a,b),(c,z));\n((a,b),(c,e));\n");
    writeFile(dir.file("stranger.txt"), "gene0.tre\nstranger.tre\n");
    writeFile(dir.file("unknown.tre"), "((a,b),(c,y));\n((a,b),(c,d));\n((a,b),(c,e));\n");
    writeFile(dir.file("unknown.txt"), "unknown.tre\n");
    writeFile(dir.file("broken.tre"), "((a,b),(c,d);\n");
    writeFile(dir.file("broken.txt"), "broken.tre\n");
    writeFile(dir.file("empty.txt"), "\n  \n");
    // z is a taxon of the map, in none of the gene trees.
    writeFile(dir.file("ids.map"), "0\ta\n1\tb\n2\tc\n3\td\n4\te\n5\tx\n6\tz\n");
    writeFile(dir.file("out.tre"), "earlier\n");
    std::vector<std::string> before = filesIn(dir.path);
    runResult r = runTavrin(dir.path, splitArgs("genes=g.tre otre=out.tre " + std::string(c.args)));
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_EQ(readFile(dir.file("out.tre")), "earlier\n");
    EXPECT_EQ(filesIn(dir.path), before);
  }
}

}  // namespace

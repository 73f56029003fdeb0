// tavrin-sim as a process: its refusals, the quartets it writes checked against
// the model tree it writes (by path lengths), the count of wrong ones, the
// seeds, and earlier files kept when a run fails; the gene trees it writes,
// read back and checked against the coalescent's shares of topologies, the
// taxa removed and the branches contracted.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>

#include "io/name_tree.h"
#include "io/name_tree_text.h"
#include "reconstruction/run_util.h"
#include "tree/model_test_util.h"
#include "tree/tree_test_util.h"

namespace {

runResult runSim(const scratchDir &dir, const std::vector<std::string> &args,
                 runLimit limit = {-1, 0}) {
  return runTavrin(dir.path, args, limit, TAVRIN_SIM_BIN);
}

struct quartetLine {
  int sp[4];
};

std::vector<quartetLine> readQuartetLines(const std::string &text) {
  std::vector<quartetLine> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    quartetLine q;
    char c1, bar, c2;
    std::istringstream fields(line);
    fields >> q.sp[0] >> c1 >> q.sp[1] >> bar >> q.sp[2] >> c2 >> q.sp[3];
    EXPECT_TRUE(fields && c1 == ',' && bar == '|' && c2 == ',' && fields.peek() == EOF) << line;
    lines.push_back(q);
  }
  return lines;
}

// Each node's species as a bit mask (species below 64).
std::vector<uint64_t> leafMasks(const nameTree &tree) {
  std::vector<uint64_t> masks(tree.nodes.size(), 0);
  for (size_t i = tree.nodes.size(); i-- > 0;) {
    const nameNode &node = tree.nodes[i];
    if (node.sons == 0) masks[i] = uint64_t(1) << std::stoi(node.label);
    if (node.father >= 0) masks[(size_t)node.father] |= masks[i];
  }
  return masks;
}

// The tree's non-trivial splits, unrooted: each as the side without the
// lowest species present.
std::set<uint64_t> splitsOf(const nameTree &tree) {
  std::vector<uint64_t> masks = leafMasks(tree);
  uint64_t all = masks[0], lowest = all & (~all + 1);
  int count = __builtin_popcountll(all);
  std::set<uint64_t> splits;
  for (uint64_t m : masks) {
    int size = __builtin_popcountll(m);
    if (size < 2 || size > count - 2) continue;
    splits.insert((m & lowest) ? all & ~m : m);
  }
  return splits;
}

// Each leaf's distance from the root, by the written lengths.
std::vector<double> rootDistances(const nameTree &tree) {
  std::vector<double> from(tree.nodes.size(), 0), leaves;
  for (size_t i = 1; i < tree.nodes.size(); i++) {
    from[i] = from[(size_t)tree.nodes[i].father] + std::stod(tree.nodes[i].length);
    if (tree.nodes[i].sons == 0) leaves.push_back(from[i]);
  }
  return leaves;
}

std::vector<std::string> geneArgs(const std::vector<std::string> &extra) {
  std::vector<std::string> args = {"gtre=g.tre", "otre=t.tre"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

}  // namespace

TEST(tavrinSim, RefusesMissingAndMalformedArguments) {
  const std::vector<std::string> good = {"species=10", "quartets=50", "qrtt=q.qrt", "otre=t.tre"};
  struct refusal {
    std::string change;  // replaces the argument with its key, or is added
    std::string firstLine;
    bool quartetFileExists = false;  // an earlier q.qrt, which must stay
  };
  const refusal cases[] = {
      {"species=", "species= is not a whole number from 4 to 1000000000"},
      {"species=3", "species=3 is not a whole number from 4 to 1000000000"},
      {"species=1000000001", "species=1000000001 is not a whole number from 4 to 1000000000"},
      {"species=12x", "species=12x is not a whole number from 4 to 1000000000"},
      {"species=+12", "species=+12 is not a whole number from 4 to 1000000000"},
      {"quartets=0", "quartets=0 is not a whole number from 1 to 1000000000000"},
      {"quartets=-4", "quartets=-4 is not a whole number from 1 to 1000000000000"},
      {"quartets=99999999999999999999",
       "quartets=99999999999999999999 is not a whole number from 1 to 1000000000000"},
      {"wrong=1.5", "wrong=1.5 is not a number from 0 to 1"},
      {"wrong=nan", "wrong=nan is not a number from 0 to 1"},
      {"wrong=", "wrong= is not a number from 0 to 1"},
      {"wrong=0.1x", "wrong=0.1x is not a number from 0 to 1"},
      {"mode=star", "mode=star is neither balanced nor random"},
      {"seed=-1", "seed=-1 is not a whole number from 0 to 4294967295"},
      {"seed=4294967296", "seed=4294967296 is not a whole number from 0 to 4294967295"},
      {"speceis=10", "unknown argument: speceis=10"},
      {"verbose", "an argument is not key=value: verbose"},
      {"qrtt=", "qrtt= needs the name of the quartet file to write"},
      {"otre=q.qrt", "qrtt= and otre= name one file: q.qrt"},
      // The same file under two names.
      {"otre=./q.qrt", "qrtt= and otre= name one file: q.qrt", true},
  };
  for (const refusal &c : cases) {
    SCOPED_TRACE(c.change);
    scratchDir dir;
    std::vector<std::string> args = good;
    size_t equals = c.change.find('=');
    bool replaced = false;
    for (std::string &a : args)
      if (equals != std::string::npos && a.compare(0, equals + 1, c.change, 0, equals + 1) == 0)
        a = c.change, replaced = true;
    if (!replaced) args.push_back(c.change);
    if (c.quartetFileExists) writeFile(dir.file("q.qrt"), "0,1|2,3\n");
    runResult r = runSim(dir, args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "tavrin-sim: " + c.firstLine);
    EXPECT_NE(r.out.find("\nUsage: tavrin-sim species=<count> quartets=<count>"),
              std::string::npos);
    if (c.quartetFileExists) {
      EXPECT_EQ(readFile(dir.file("q.qrt")), "0,1|2,3\n");
    } else {
      EXPECT_TRUE(filesIn(dir.path).empty());
    }
  }
  for (size_t drop = 0; drop < good.size(); drop++) {
    SCOPED_TRACE(good[drop]);
    scratchDir dir;
    std::vector<std::string> args = good;
    args.erase(args.begin() + (long)drop);
    runResult r = runSim(dir, args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find(drop < 2 ? "is missing" : "needs the name"), std::string::npos);
  }
}

// Every written quartet names four distinct species of the model tree, and it
// is the split the tree induces except for exactly the requested share, which
// pair the same four species in one of the two other ways.
TEST(tavrinSim, QuartetsAreTheModelTreesSplitsWithTheRequestedShareWrong) {
  struct simCase {
    std::string mode;
    int species;
    int quartets;
    std::string wrong;
    int expectedWrong;
  };
  const simCase cases[] = {
      {"random", 12, 3000, "0.1", 300}, {"balanced", 9, 2000, "0.25", 500},
      {"random", 40, 1001, "0", 0},     {"random", 4, 500, "1", 500},
      {"random", 30, 5, "0.5", 3},  // 2.5 rounds up
  };
  for (const simCase &c : cases) {
    SCOPED_TRACE(c.mode + " " + std::to_string(c.species));
    scratchDir dir;
    runResult r = runSim(
        dir, {"species=" + std::to_string(c.species), "quartets=" + std::to_string(c.quartets),
              "wrong=" + c.wrong, "mode=" + c.mode, "qrtt=q.qrt", "otre=t.tre", "seed=11"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "tavrin-sim: a " + c.mode + " model tree over " + std::to_string(c.species) +
                         " species in t.tre, " + std::to_string(c.quartets) + " quartets (" +
                         std::to_string(c.expectedWrong) + " wrong) in q.qrt\n");
    EXPECT_EQ(filesIn(dir.path), std::vector<std::string>({"q.qrt", "t.tre"}));

    std::string tree = readFile(dir.file("t.tre"));
    ASSERT_TRUE(endsWith(tree, ";\n"));
    int counter = 0;
    treeNode *root = buildTree(tree, &counter);
    std::vector<treeNode *> leaves(c.species, nullptr);
    for (treeNode *node : allNodes(root)) {
      if (node->son != nullptr) continue;
      ASSERT_TRUE(node->val >= 0 && node->val < c.species);
      ASSERT_EQ(leaves[node->val], nullptr);
      leaves[node->val] = node;
    }
    EXPECT_EQ((int)allNodes(root).size(), 2 * c.species - 1) << "binary";

    std::vector<quartetLine> quartets = readQuartetLines(readFile(dir.file("q.qrt")));
    ASSERT_EQ((int)quartets.size(), c.quartets);
    int wrong = 0;
    for (const quartetLine &q : quartets) {
      std::set<int> distinct(q.sp, q.sp + 4);
      ASSERT_EQ(distinct.size(), 4u);
      for (int s : q.sp) ASSERT_TRUE(s >= 0 && s < c.species);
      auto e = [&](int x, int y) { return edgesBetween(leaves[q.sp[x]], leaves[q.sp[y]]); };
      int written = e(0, 1) + e(2, 3);
      if (written >= e(0, 2) + e(1, 3) || written >= e(0, 3) + e(1, 2)) wrong++;
    }
    EXPECT_EQ(wrong, c.expectedWrong);
  }
  scratchDir dir;
  ASSERT_EQ(runSim(dir, {"species=5", "quartets=1", "mode=balanced", "qrtt=q", "otre=t"}).exitCode,
            0);
  EXPECT_EQ(readFile(dir.file("t")), "(((0,1),2),(3,4));\n");
}

// A seed gives the same files every time; no seed is the generator's unseeded
// stream, which is that of seed 1.
TEST(tavrinSim, SeedsReplayAndTheDefaultStreamIsSeedOne) {
  auto files = [](const std::vector<std::string> &extra) {
    scratchDir dir;
    std::vector<std::string> args = {"species=30", "quartets=400", "wrong=0.2", "qrtt=q", "otre=t"};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(runSim(dir, args).exitCode, 0);
    return readFile(dir.file("t")) + readFile(dir.file("q"));
  };
  std::string unseeded = files({});
  EXPECT_EQ(files({}), unseeded);
  EXPECT_EQ(files({"seed=1"}), unseeded);
  std::string seven = files({"seed=7"});
  EXPECT_NE(seven, unseeded);
  EXPECT_EQ(files({"seed=7"}), seven);
  EXPECT_EQ(files({"seed=3", "seed=7"}), seven) << "the later argument wins";
}

// A run that fails leaves earlier files of both names as they were and no
// temporary file behind.
TEST(tavrinSim, AFailedRunKeepsEarlierFiles) {
  const std::string oldQuartets = "old quartets\n", oldTree = "old tree\n";
  struct failure {
    const char *what;
    std::vector<std::pair<std::string, std::string>> earlier;  // files there before, by name
    std::vector<std::string> args;
    runLimit limit;
    std::string out;  // the whole output, or its start when `outStart` is set
    bool outStart;
  };
  const failure cases[] = {
      {"the tree file cannot be opened",
       {{"q.qrt", oldQuartets}},
       {"species=10", "quartets=10", "qrtt=q.qrt", "otre=no/t.tre"},
       {-1, 0},
       "ERROR ERROR ERROR: cannot open the model tree file no/t.tre: No such file or directory\n",
       false},
      // The tree file is already open under its temporary name then.
      {"the quartet file cannot be opened",
       {{"t.tre", oldTree}},
       {"species=10", "quartets=10", "qrtt=no/q.qrt", "otre=t.tre"},
       {-1, 0},
       "ERROR ERROR ERROR: cannot open the quartet file no/q.qrt: No such file or directory\n",
       false},
      // After the tree file is written out: neither earlier file is replaced.
      {"the quartets overflow a file size limit",
       {{"q.qrt", oldQuartets}, {"t.tre", oldTree}},
       {"species=10", "quartets=20000", "qrtt=q.qrt", "otre=t.tre"},
       {RLIMIT_FSIZE, 65536},
       "ERROR ERROR ERROR: writing the quartet file q.qrt failed: ",
       true},
      {"the gene tree file cannot be opened",
       {{"t.tre", oldTree}},
       {"species=10", "genes=10", "gtre=no/g.tre", "otre=t.tre"},
       {-1, 0},
       "ERROR ERROR ERROR: cannot open the gene tree file no/g.tre: No such file or directory\n",
       false},
      {"the map file cannot be opened",
       {{"g.tre", "old gene trees\n"}, {"t.tre", oldTree}},
       {"species=10", "genes=10", "gtre=g.tre", "otre=t.tre", "individuals=2", "imap=no/i.map"},
       {-1, 0},
       "ERROR ERROR ERROR: cannot open the map file no/i.map: No such file or directory\n",
       false},
      {"the gene trees overflow a file size limit",
       {{"q.qrt", oldQuartets}, {"t.tre", oldTree}},
       {"species=50", "genes=2000", "gtre=g.tre", "otre=t.tre", "quartets=10", "qrtt=q.qrt"},
       {RLIMIT_FSIZE, 65536},
       "ERROR ERROR ERROR: writing the gene tree file g.tre failed: ",
       true},
      // The map is complete before the gene trees fail.
      {"individuals' gene trees overflow a file size limit",
       {{"i.map", "old map\n"}, {"t.tre", oldTree}},
       {"species=50", "genes=2000", "gtre=g.tre", "otre=t.tre", "individuals=3", "imap=i.map"},
       {RLIMIT_FSIZE, 65536},
       "ERROR ERROR ERROR: writing the gene tree file g.tre failed: ",
       true},
  };
  for (const failure &c : cases) {
    SCOPED_TRACE(c.what);
    scratchDir dir;
    std::vector<std::string> names;
    for (const auto &[name, content] : c.earlier) {
      writeFile(dir.file(name), content);
      names.push_back(name);
    }
    runResult r = runSim(dir, c.args, c.limit);
    EXPECT_EQ(r.exitCode, 9);
    if (c.outStart) {
      EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    } else {
      EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(filesIn(dir.path), names);
    for (const auto &[name, content] : c.earlier) EXPECT_EQ(readFile(dir.file(name)), content);
  }
}

// The bundled example is what the tool writes with the arguments the examples'
// README gives.
TEST(tavrinSim, WritesTheBundledExample) {
  scratchDir dir;
  ASSERT_EQ(runSim(dir, {"species=40", "quartets=4000", "wrong=0.1", "seed=1", "qrtt=sim40.qrt",
                         "otre=sim40-model.tre"})
                .exitCode,
            0);
  EXPECT_EQ(readFile(dir.file("sim40.qrt")), readFile(TAVRIN_EXAMPLES "/sim40.qrt"));
  EXPECT_EQ(readFile(dir.file("sim40-model.tre")), readFile(TAVRIN_EXAMPLES "/sim40-model.tre"));
}

// The bundled gene trees are what the tool writes with the arguments the
// examples' README gives, and the gene-tree reader of tavrin-quartets takes
// them.
TEST(tavrinSim, WritesTheBundledGeneTreeExample) {
  scratchDir dir;
  ASSERT_EQ(runSim(dir, {"species=12", "genes=20", "length=random", "missing=0.1", "collapse=0.05",
                         "seed=1", "gtre=sim-genes.tre", "otre=sim-genes-model.tre",
                         "olen=sim-genes-lengths.tre"})
                .exitCode,
            0);
  for (const char *name : {"sim-genes.tre", "sim-genes-model.tre", "sim-genes-lengths.tre"})
    EXPECT_EQ(readFile(dir.file(name)), readFile(std::string(TAVRIN_EXAMPLES "/") + name)) << name;
  runResult r = runTavrin(dir.path, {"genes=sim-genes.tre", "qrtt=g.qrt", "map=g.map"}, {-1, 0},
                          TAVRIN_QUARTETS_BIN);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.rfind("trees: 20\ntaxa: 12\n", 0), 0u) << r.out;
}

// The bundled gene bootstrap example: six best gene trees and six genes'
// bootstrap trees, all from the balanced model tree over 8 species.
TEST(tavrinSim, WritesTheBundledGeneBootstrapExample) {
  scratchDir dir;
  const std::string common = "species=8 mode=balanced length=0.6 otre=model.tre";
  std::vector<std::string> runs = {common + " genes=6 error=0.05 seed=6 gtre=best.tre"};
  for (int g = 1; g <= 6; g++)
    runs.push_back(common + " genes=20 error=0.15 seed=" + std::to_string(100 + g) + " gtre=gene" +
                   std::to_string(g) + ".tre");
  for (const std::string &args : runs) {
    ASSERT_EQ(runSim(dir, splitArgs(args)).exitCode, 0) << args;
    std::string name = args.substr(args.find("gtre=") + 5);
    EXPECT_EQ(readFile(dir.file(name)),
              readFile(std::string(TAVRIN_EXAMPLES "/gene-bootstraps/") + name))
        << name;
  }
}

// A long run keeps standard output to its summary and reports its progress on
// standard error after each million quartets.
TEST(tavrinSim, ALongRunPrintsProgressOnStandardErrorOnly) {
  scratchDir dir;
  std::string errors = dir.file("stderr.txt");
  childResult r = runChild([&] {
    if (chdir(dir.path.c_str()) != 0 || freopen(errors.c_str(), "w", stderr) == nullptr) _exit(127);
    execl(TAVRIN_SIM_BIN, "tavrin-sim", "species=50", "quartets=2000001", "mode=balanced", "qrtt=q",
          "otre=t", (char *)nullptr);
    _exit(127);
  });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "tavrin-sim: a balanced model tree over 50 species in t, 2000001 quartets (0 wrong) "
            "in q\n");
  EXPECT_EQ(readFile(errors),
            "tavrin-sim: 1000000 of 2000001 quartets\ntavrin-sim: 2000000 of 2000001 quartets\n");
}

// Gene-tree arguments: each refusal names what is wrong, prints the usage, ends
// with exit code 2 and writes nothing.
TEST(tavrinSim, RefusesBadGeneTreeArguments) {
  struct refusal {
    std::vector<std::string> args;
    std::string firstLine;
  };
  const std::vector<std::string> genes = {"species=10", "genes=5", "gtre=g", "otre=t"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = genes;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  const refusal cases[] = {
      {{"species=10", "genes=0", "gtre=g", "otre=t"},
       "genes=0 is not a whole number from 1 to 1000000000"},
      {{"species=10", "genes=5x", "gtre=g", "otre=t"},
       "genes=5x is not a whole number from 1 to 1000000000"},
      {{"species=10", "genes=5", "otre=t"}, "gtre= needs the name of the gene tree file to write"},
      {{"species=10", "genes=5", "gtre=g"}, "otre= needs the name of the tree file to write"},
      {{"species=1000001", "genes=5", "gtre=g", "otre=t"},
       "species=1000001 is more than gene trees take (1000000)"},
      {with({"length=-1"}), "length=-1 is neither random nor a number of 0 or more"},
      {with({"length=inf"}), "length=inf is neither random nor a number of 0 or more"},
      {with({"length="}), "length= is neither random nor a number of 0 or more"},
      {with({"length=Random"}), "length=Random is neither random nor a number of 0 or more"},
      {with({"missing=1.5"}), "missing=1.5 is not a number from 0 to 1"},
      {with({"missing=0.1x"}), "missing=0.1x is not a number from 0 to 1"},
      // 10 species: 0.65 removes 7 (halves up), leaving 3.
      {with({"missing=0.65"}), "missing=0.65 leaves fewer than 4 taxa in a gene tree"},
      {with({"collapse=-0.1"}), "collapse=-0.1 is not a number of 0 or more"},
      {with({"collapse=nan"}), "collapse=nan is not a number of 0 or more"},
      {with({"quartets=10"}), "qrtt= needs the name of the quartet file to write"},
      {with({"qrtt=q"}), "qrtt= needs quartets="},
      {with({"wrong=0.1"}), "wrong= needs quartets="},
      {with({"olen="}), "olen= needs the name of the file to write"},
      {with({"gtre=t"}), "otre= and gtre= name one file: t"},
      {with({"olen=./g"}), "gtre= and olen= name one file: g"},
      {with({"quartets=9", "qrtt=g"}), "qrtt= and gtre= name one file: g"},
      // The gene-tree keys mean nothing without genes=.
      {{"species=10", "quartets=5", "qrtt=q", "otre=t", "length=1"}, "length=1 needs genes="},
      {{"species=10", "quartets=5", "qrtt=q", "otre=t", "gtre=g"}, "gtre=g needs genes="},
      {{"species=10", "quartets=5", "qrtt=q", "otre=t", "missing=0"}, "missing=0 needs genes="},
      {{"species=10", "quartets=5", "qrtt=q", "otre=t", "individuals=2"},
       "individuals=2 needs genes="},
      {{"species=10", "quartets=5", "qrtt=q", "otre=t", "error=0.1"}, "error=0.1 needs genes="},
      {{"species=10", "quartets=5", "qrtt=q", "otre=t", "labels=yes"}, "labels=yes needs genes="},
      {with({"individuals=0"}),
       "individuals=0 is neither a count nor a range low-high from 1 to 1000"},
      {with({"individuals=1001"}),
       "individuals=1001 is neither a count nor a range low-high from 1 to 1000"},
      {with({"individuals=3-2"}),
       "individuals=3-2 is neither a count nor a range low-high from 1 to 1000"},
      {with({"individuals=2-"}),
       "individuals=2- is neither a count nor a range low-high from 1 to 1000"},
      {with({"individuals=-2"}),
       "individuals=-2 is neither a count nor a range low-high from 1 to 1000"},
      {with({"individuals=1-2-3"}),
       "individuals=1-2-3 is neither a count nor a range low-high from 1 to 1000"},
      {with({"individuals=2", "imap="}), "imap= needs the name of the map file to write"},
      {with({"imap=m"}), "imap= needs individuals="},
      {with({"individuals=2", "imap=./t"}), "otre= and imap= name one file: t"},
      {with({"error=1.01"}), "error=1.01 is not a number from 0 to 1"},
      {with({"error=nan"}), "error=nan is not a number from 0 to 1"},
      {with({"labels=1"}), "labels=1 is neither yes nor no"},
  };
  for (const refusal &c : cases) {
    std::string shown;
    for (const std::string &a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    scratchDir dir;
    runResult r = runSim(dir, c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "tavrin-sim: " + c.firstLine);
    EXPECT_NE(r.out.find("\n       tavrin-sim species=<count> genes=<count> gtre="),
              std::string::npos);
    EXPECT_TRUE(filesIn(dir.path).empty());
  }
}

// With very long internal branches every lineage pair meets in the first
// branch it shares, so every gene tree shows the model tree; the lengths file
// carries that tree with its lengths, and each gene tree is ultrametric.
TEST(tavrinSim, LongBranchesGiveTheModelTreeInEveryGeneTree) {
  for (const char *mode : {"random", "balanced"}) {
    SCOPED_TRACE(mode);
    scratchDir dir;
    runResult r = runSim(dir, geneArgs({"species=13", "genes=200", "length=50", "olen=l.tre",
                                        "seed=5", std::string("mode=") + mode}));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, std::string("tavrin-sim: a ") + mode +
                         " model tree over 13 species in t.tre, 200 gene trees in g.tre\n");
    EXPECT_EQ(filesIn(dir.path), std::vector<std::string>({"g.tre", "l.tre", "t.tre"}));
    std::vector<nameTree> model = readTrees(readFile(dir.file("t.tre")));
    ASSERT_EQ(model.size(), 1u);
    std::set<uint64_t> splits = splitsOf(model[0]);
    ASSERT_EQ(splits.size(), 10u);

    std::vector<nameTree> withLengths = readTrees(readFile(dir.file("l.tre")));
    ASSERT_EQ(withLengths.size(), 1u);
    EXPECT_EQ(splitsOf(withLengths[0]), splits);
    for (size_t i = 1; i < withLengths[0].nodes.size(); i++)
      EXPECT_EQ(withLengths[0].nodes[i].length, withLengths[0].nodes[i].sons ? "50" : "");

    std::string genes = readFile(dir.file("g.tre"));
    EXPECT_EQ(std::count(genes.begin(), genes.end(), '\n'), 200);
    std::vector<nameTree> trees = readTrees(genes);
    ASSERT_EQ(trees.size(), 200u);
    for (const nameTree &tree : trees) {
      ASSERT_EQ(tree.leaves, 13);
      ASSERT_EQ(tree.nodes.size(), 25u) << "binary";
      EXPECT_EQ(tree.nodes[0].sons, 2);
      EXPECT_EQ(splitsOf(tree), splits);
      std::vector<double> d = rootDistances(tree);
      for (double x : d) EXPECT_NEAR(x, d[0], 1e-4 * d[0]);
    }
  }
}

// Four species, balanced: ((0,1),(2,3)) with both branches below the root of
// length t/2, so t is the unrooted internal branch.  The gene tree shows
// 01|23 unless neither pair meets within its branch, which has chance e^-t,
// and then each of the three topologies is equally likely: 1 - 2/3 e^-t for
// the model's, 1/3 e^-t for each other.  With t = 0 the four lineages meet
// above the root, the time to their last meeting averaging 1/6 + 1/3 + 1 = 1.5.
TEST(tavrinSim, FourTaxaTopologiesComeUpInTheCoalescentsShares) {
  const uint64_t pairs[3] = {0b0011, 0b0101, 0b1001};  // 01|23, 02|13, 03|12 by the side with 0
  const int draws = 5000;
  for (double t : {0.0, 1.0, 2.0}) {
    SCOPED_TRACE(t);
    scratchDir dir;
    std::ostringstream half;
    half << t / 2;
    ASSERT_EQ(runSim(dir, geneArgs({"species=4", "genes=" + std::to_string(draws), "mode=balanced",
                                    "length=" + half.str(), "seed=2"}))
                  .exitCode,
              0);
    ASSERT_EQ(readFile(dir.file("t.tre")), "((0,1),(2,3));\n");
    std::vector<nameTree> trees = readTrees(readFile(dir.file("g.tre")));
    ASSERT_EQ((int)trees.size(), draws);
    int seen[3] = {0, 0, 0};
    double heights = 0;
    for (const nameTree &tree : trees) {
      std::set<uint64_t> splits = splitsOf(tree);
      ASSERT_EQ(splits.size(), 1u);
      uint64_t side = *splits.begin() ^ 0b1111;  // the side with species 0
      int k = 0;
      while (k < 3 && pairs[k] != side) k++;
      ASSERT_LT(k, 3);
      seen[k]++;
      heights += rootDistances(tree)[0];
    }
    double other = exp(-t) / 3;
    const double expected[3] = {1 - 2 * other, other, other};
    for (int k = 0; k < 3; k++) EXPECT_NEAR((double)seen[k] / draws, expected[k], 0.025) << k;
    // Below the root nothing meets when t = 0; the standard error is 0.015.
    if (t == 0) {
      EXPECT_NEAR(heights / draws, 1.5, 0.06);
    }
  }
}

// missing= leaves exactly n - round(share * n) distinct taxa in each tree, a
// different subset from tree to tree, with no node left with one son;
// collapse= turns the short internal branches into polytomies and leaves none
// shorter than its length.  Lengths still add up to one height from every
// leaf after both edits.
TEST(tavrinSim, MissingTaxaAndCollapsedBranches) {
  struct geneCase {
    std::vector<std::string> args;
    int leaves;       // in every gene tree
    double collapse;  // the shortest internal branch allowed
  };
  const geneCase cases[] = {
      {{"species=20", "missing=0.25"}, 15, 0},
      {{"species=10", "missing=0.6"}, 4, 0},  // the fewest allowed
      {{"species=9", "missing=0.5"}, 4, 0},   // 4.5 rounds up
      {{"species=30", "collapse=0.5"}, 30, 0.5},
      {{"species=30", "missing=0.3", "collapse=0.25", "mode=balanced"}, 21, 0.25},
  };
  for (const geneCase &c : cases) {
    std::string shown;
    for (const std::string &a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    scratchDir dir;
    std::vector<std::string> args = geneArgs({"genes=300", "length=random", "seed=9"});
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(runSim(dir, args).exitCode, 0);
    std::vector<nameTree> trees = readTrees(readFile(dir.file("g.tre")));
    ASSERT_EQ(trees.size(), 300u);
    std::set<uint64_t> taxa;
    int polytomies = 0;
    for (const nameTree &tree : trees) {
      ASSERT_EQ(tree.leaves, c.leaves);
      uint64_t present = leafMasks(tree)[0];
      EXPECT_EQ(__builtin_popcountll(present), c.leaves) << "distinct taxa";
      taxa.insert(present);
      for (size_t i = 0; i < tree.nodes.size(); i++) {
        const nameNode &node = tree.nodes[i];
        if (node.sons == 0) continue;
        EXPECT_GE(node.sons, 2);
        if (node.sons > 2) polytomies++;
        if (i > 0) {
          EXPECT_GE(std::stod(node.length), c.collapse) << i;
        }
      }
      std::vector<double> d = rootDistances(tree);
      for (double x : d) EXPECT_NEAR(x, d[0], 1e-4 * d[0]);
    }
    int species = std::stoi(c.args[0].substr(8));
    EXPECT_EQ(taxa.size() > 1, c.leaves < species) << taxa.size() << " subsets";
    if (c.collapse > 0) {
      EXPECT_GT(polytomies, 0);
    } else {
      EXPECT_EQ(polytomies, 0);
    }
  }
}

// length=random draws each internal branch from 0.1 to 2, and the same
// arguments give the same files; the quartets come out as they do without
// gene trees, whose draws come after theirs.
TEST(tavrinSim, GeneTreeRunsReplayAndLeaveTheQuartetsAsTheyAre) {
  auto files = [](const std::vector<std::string> &extra) {
    scratchDir dir;
    std::vector<std::string> args = {"species=25", "otre=t"};
    args.insert(args.end(), extra.begin(), extra.end());
    runResult r = runSim(dir, args);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::string all;
    for (const std::string &name : filesIn(dir.path))
      all += name + ":\n" + readFile(dir.file(name));
    return all;
  };
  const std::vector<std::string> genes = {"genes=50",    "gtre=g",       "length=random", "olen=l",
                                          "missing=0.2", "collapse=0.1", "seed=4"};
  std::string first = files(genes);
  EXPECT_EQ(files(genes), first);
  std::vector<std::string> other = genes;
  other.back() = "seed=5";
  EXPECT_NE(files(other), first);

  std::vector<std::string> both = genes;
  both.insert(both.end(), {"quartets=300", "qrtt=q", "wrong=0.2"});
  std::string withGenes = files(both);
  std::string alone = files({"quartets=300", "qrtt=q", "wrong=0.2", "seed=4"});
  auto fileText = [](const std::string &all, const std::string &name) {
    size_t from = all.find(name + ":\n");
    EXPECT_NE(from, std::string::npos) << name;
    from += name.size() + 2;
    size_t to = all.find(":\n", from);
    to = to == std::string::npos ? all.size() : all.rfind('\n', to) + 1;
    return all.substr(from, to - from);
  };
  EXPECT_EQ(fileText(withGenes, "q"), fileText(alone, "q"));
  EXPECT_EQ(fileText(withGenes, "t"), fileText(alone, "t"));

  std::vector<nameTree> lengths = readTrees(fileText(first, "l"));
  ASSERT_EQ(lengths.size(), 1u);
  std::set<std::string> drawn;
  for (size_t i = 1; i < lengths[0].nodes.size(); i++) {
    if (lengths[0].nodes[i].sons == 0) continue;
    double x = std::stod(lengths[0].nodes[i].length);
    EXPECT_TRUE(x >= 0.1 && x <= 2) << x;
    drawn.insert(lengths[0].nodes[i].length);
  }
  EXPECT_GT(drawn.size(), 15u) << "drawn one by one";
}

// A run of many gene trees reports its progress on standard error after each
// hundred thousand.
TEST(tavrinSim, ManyGeneTreesPrintProgressOnStandardErrorOnly) {
  scratchDir dir;
  std::string errors = dir.file("stderr.txt");
  childResult r = runChild([&] {
    if (chdir(dir.path.c_str()) != 0 || freopen(errors.c_str(), "w", stderr) == nullptr) _exit(127);
    execl(TAVRIN_SIM_BIN, "tavrin-sim", "species=4", "genes=200001", "gtre=g", "otre=t",
          (char *)nullptr);
    _exit(127);
  });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "tavrin-sim: a random model tree over 4 species in t, 200001 gene trees in g\n");
  EXPECT_EQ(readFile(errors),
            "tavrin-sim: 100000 of 200001 gene trees\ntavrin-sim: 200000 of 200001 gene trees\n");
}

namespace {

// The species of an individual's leaf s<species>_i<k>, and k.
bool individualOf(const std::string &name, int *species, int *k) {
  size_t mark = name.find("_i");
  if (name.size() < 4 || name[0] != 's' || mark == std::string::npos) return false;
  *species = std::stoi(name.substr(1, mark - 1));
  *k = std::stoi(name.substr(mark + 2));
  return "s" + std::to_string(*species) + "_i" + std::to_string(*k) == name;
}

// The map file's individuals of each species, by species id.
std::vector<std::vector<std::string>> readIndividualMap(const std::string &text) {
  std::vector<std::vector<std::string>> map;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t colon = line.find(':');
    EXPECT_EQ(line.substr(0, colon), std::to_string(map.size())) << "species in id order";
    map.emplace_back();
    std::istringstream names(line.substr(colon + 1));
    std::string name;
    while (std::getline(names, name, ',')) map.back().push_back(name);
  }
  return map;
}

}  // namespace

// individuals= gives each species its own count of individuals, fixed or drawn
// from the range once for all gene trees; the map names each species as the
// model tree does and lists exactly the leaves of every gene tree (whole
// species removed by missing=); the model tree is the one of the same run
// without individuals.
TEST(tavrinSim, IndividualsMatchTheirMapAndTheirRange) {
  struct individualsCase {
    std::string individuals;
    int low, high;
    std::string missing;
    int speciesLeft;  // in every gene tree
  };
  const individualsCase cases[] = {
      {"3", 3, 3, "0", 12},
      {"1-4", 1, 4, "0", 12},
      {"2-5", 2, 5, "0.25", 9},
      {"1", 1, 1, "0.5", 6},
  };
  for (const individualsCase &c : cases) {
    SCOPED_TRACE(c.individuals + " missing=" + c.missing);
    scratchDir dir;
    runResult r = runSim(
        dir, geneArgs({"species=12", "genes=200", "length=random", "seed=6",
                       "individuals=" + c.individuals, "imap=i.map", "missing=" + c.missing}));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::vector<std::vector<std::string>> map = readIndividualMap(readFile(dir.file("i.map")));
    ASSERT_EQ(map.size(), 12u);
    std::set<size_t> counts;
    size_t total = 0;
    for (size_t s = 0; s < map.size(); s++) {
      EXPECT_TRUE((int)map[s].size() >= c.low && (int)map[s].size() <= c.high) << s;
      counts.insert(map[s].size());
      total += map[s].size();
      for (size_t k = 0; k < map[s].size(); k++)
        EXPECT_EQ(map[s][k], "s" + std::to_string(s) + "_i" + std::to_string(k + 1));
    }
    if (c.high - c.low >= 3) {
      EXPECT_GT(counts.size(), 1u) << "drawn for each species";
    }
    EXPECT_EQ(r.out,
              "tavrin-sim: a random model tree over 12 species in t.tre, 200 gene trees in "
              "g.tre, " +
                  std::to_string(total) + " individuals (map in i.map)\n");

    std::vector<nameTree> model = readTrees(readFile(dir.file("t.tre")));
    ASSERT_EQ(model.size(), 1u);
    std::set<std::string> modelLeaves;
    for (const nameNode &node : model[0].nodes)
      if (node.sons == 0) modelLeaves.insert(node.label);
    for (size_t s = 0; s < map.size(); s++) EXPECT_EQ(modelLeaves.count(std::to_string(s)), 1u);
    scratchDir plain;
    ASSERT_EQ(
        runSim(plain, geneArgs({"species=12", "genes=200", "length=random", "seed=6"})).exitCode,
        0);
    EXPECT_EQ(readFile(dir.file("t.tre")), readFile(plain.file("t.tre")));

    for (const nameTree &tree : readTrees(readFile(dir.file("g.tre")))) {
      std::vector<std::set<std::string>> seen(map.size());
      for (const nameNode &node : tree.nodes) {
        if (node.sons == 0) {
          int species = -1, k = 0;
          ASSERT_TRUE(individualOf(node.label, &species, &k)) << node.label;
          ASSERT_TRUE(species >= 0 && species < 12);
          EXPECT_TRUE(seen[(size_t)species].insert(node.label).second) << "once: " << node.label;
        } else {
          EXPECT_GE(node.sons, 2);
        }
      }
      int present = 0;
      for (size_t s = 0; s < map.size(); s++) {
        if (seen[s].empty()) continue;
        present++;
        EXPECT_EQ(seen[s], std::set<std::string>(map[s].begin(), map[s].end())) << "species " << s;
      }
      EXPECT_EQ(present, c.speciesLeft);
    }
  }
}

// Two individuals of a species in mode=balanced over four species: every
// pendant branch is length= long (the leaves sit that far below the two
// speciations), and the two coalesce within it with chance 1 - e^-t, which is
// when they form a cherry lower than t.  With long branches each species'
// individuals form a clade, and the clades show the model tree.
TEST(tavrinSim, IndividualsCoalesceWithinTheirSpeciesBranchAtTheUsualRate) {
  const int draws = 4000;
  for (double t : {0.5, 1.5}) {
    SCOPED_TRACE(t);
    scratchDir dir;
    std::ostringstream length;
    length << t;
    ASSERT_EQ(runSim(dir, geneArgs({"species=4", "genes=" + std::to_string(draws), "mode=balanced",
                                    "individuals=2", "length=" + length.str(), "seed=3"}))
                  .exitCode,
              0);
    int within = 0;
    for (const nameTree &tree : readTrees(readFile(dir.file("g.tre")))) {
      for (size_t i = 0; i < tree.nodes.size(); i++) {
        const nameNode &node = tree.nodes[i];
        if (node.sons != 2 || i + 2 >= tree.nodes.size()) continue;
        const nameNode &a = tree.nodes[i + 1], &b = tree.nodes[i + 2];
        if (a.sons == 0 && b.sons == 0 &&
            std::set<std::string>{a.label, b.label} == std::set<std::string>{"s0_i1", "s0_i2"} &&
            std::stod(a.length) < t)
          within++;
      }
    }
    // The standard error is below 0.008.
    EXPECT_NEAR((double)within / draws, 1 - exp(-t), 0.03);
  }
  scratchDir dir;
  ASSERT_EQ(
      runSim(dir, geneArgs({"species=10", "genes=50", "individuals=1-4", "length=40", "seed=8"}))
          .exitCode,
      0);
  std::set<uint64_t> modelSplits = splitsOf(readTrees(readFile(dir.file("t.tre")))[0]);
  for (nameTree tree : readTrees(readFile(dir.file("g.tre")))) {
    // Each individual's leaf relabelled by its species: a clade of one
    // species then has one mask bit, and the splits of two or more are the
    // model's.
    std::vector<uint64_t> masks(tree.nodes.size(), 0);
    std::vector<int> leaves(tree.nodes.size(), 0), perSpecies(10, 0);
    for (size_t i = tree.nodes.size(); i-- > 0;) {
      int species = 0, k = 0;
      if (tree.nodes[i].sons == 0) {
        ASSERT_TRUE(individualOf(tree.nodes[i].label, &species, &k));
        masks[i] = uint64_t(1) << species;
        leaves[i] = 1;
        perSpecies[(size_t)species]++;
      }
      if (tree.nodes[i].father >= 0) {
        masks[(size_t)tree.nodes[i].father] |= masks[i];
        leaves[(size_t)tree.nodes[i].father] += leaves[i];
      }
    }
    std::set<uint64_t> splits;
    for (size_t i = 1; i < tree.nodes.size(); i++) {
      uint64_t m = masks[i];
      int size = __builtin_popcountll(m);
      if (size == 1) continue;
      // A clade of two species or more holds all their individuals.
      int whole = 0;
      for (int s = 0; s < 10; s++)
        if (m >> s & 1) whole += perSpecies[(size_t)s];
      EXPECT_EQ(leaves[i], whole);
      if (size <= 8) splits.insert((m & 1) ? masks[0] & ~m : m);
    }
    EXPECT_EQ(splits, modelSplits);
  }
}

// error= with very long branches, where the true gene tree is the model tree:
// a branch whose split is the model's is labelled 30 to 100, any other 0 to
// 70; every internal branch below the root has a label, the two son branches
// of the root one label; the count of interchanges is about the share of the
// n - 3 branches of each tree, and each changes at most one split.
TEST(tavrinSim, ErrorsAndLabelsMarkTheBranchesTheInterchangesMade) {
  struct errorCase {
    std::string error;
    double share;
  };
  for (const errorCase &c : {errorCase{"0", 0}, errorCase{"0.2", 0.2}, errorCase{"1", 1}}) {
    SCOPED_TRACE(c.error);
    scratchDir dir;
    runResult r = runSim(dir, geneArgs({"species=13", "genes=300", "length=50", "seed=12",
                                        "error=" + c.error, "labels=yes"}));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    long long interchanges = 0;
    size_t at = r.out.find(" interchanges");
    if (c.share > 0) {
      ASSERT_NE(at, std::string::npos) << r.out;
      interchanges = std::stoll(r.out.substr(r.out.rfind(", ", at) + 2));
      EXPECT_NEAR((double)interchanges / (300 * 10), c.share, 0.03);
    } else {
      EXPECT_EQ(at, std::string::npos) << r.out;
    }
    std::set<uint64_t> model = splitsOf(readTrees(readFile(dir.file("t.tre")))[0]);
    long long madeSplits = 0;  // splits not the model's, each counted once a tree
    int low = 100, high = 0;
    for (const nameTree &tree : readTrees(readFile(dir.file("g.tre")))) {
      ASSERT_EQ(tree.leaves, 13);
      ASSERT_EQ(tree.nodes.size(), 25u) << "binary";
      std::vector<uint64_t> masks = leafMasks(tree);
      uint64_t all = masks[0], lowest = all & (~all + 1);
      std::vector<size_t> rootSons;
      std::set<uint64_t> made;
      for (size_t i = 1; i < tree.nodes.size(); i++) {
        const nameNode &node = tree.nodes[i];
        if (node.sons == 0) {
          EXPECT_EQ(node.label.find_first_not_of("0123456789"), std::string::npos);
          continue;
        }
        if (node.father == 0) rootSons.push_back(i);
        ASSERT_FALSE(node.label.empty()) << "labelled";
        int label = std::stoi(node.label);
        low = std::min(low, label), high = std::max(high, label);
        uint64_t m = masks[i];
        bool trivial = __builtin_popcountll(m) > 11;
        if (trivial || model.count((m & lowest) ? all & ~m : m)) {
          EXPECT_TRUE(label >= 30 && label <= 100) << label;
        } else {
          EXPECT_TRUE(label >= 0 && label <= 70) << label;
          made.insert((m & lowest) ? all & ~m : m);
        }
      }
      if (rootSons.size() == 2) {
        EXPECT_EQ(tree.nodes[rootSons[0]].label, tree.nodes[rootSons[1]].label);
      }
      EXPECT_TRUE(tree.nodes[0].label.empty());
      madeSplits += (long long)made.size();
    }
    EXPECT_LE(madeSplits, interchanges);
    if (c.share > 0) {
      EXPECT_GT(madeSplits, interchanges / 2);
      EXPECT_LT(low, 30);
    } else {
      EXPECT_GE(low, 30);
    }
    if (c.share < 1) {
      EXPECT_GT(high, 70);
    }
  }
}

// The labelled writer writes the tree the plain writer writes, labels aside:
// the first gene tree of each run (later ones follow other draws), over
// missing taxa and collapsed polytomies, with and without individuals.
TEST(tavrinSim, LabelsAloneLeaveTheTreeAsItIs) {
  auto firstTree = [](const std::vector<std::string> &extra) {
    scratchDir dir;
    std::vector<std::string> args =
        geneArgs({"species=30", "genes=1", "length=random", "missing=0.2", "collapse=0.3"});
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(runSim(dir, args).exitCode, 0);
    return readFile(dir.file("g.tre"));
  };
  auto unlabelled = [](std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
      out += text[i];
      if (text[i] == ')')
        while (i + 1 < text.size() && isdigit((unsigned char)text[i + 1])) i++;
    }
    return out;
  };
  for (int seed = 1; seed <= 40; seed++) {
    SCOPED_TRACE(seed);
    std::vector<std::string> args = {"seed=" + std::to_string(seed)};
    if (seed % 2 == 0) args.push_back("individuals=1-3");
    std::string plain = firstTree(args);
    args.push_back("labels=yes");
    std::string labelled = firstTree(args);
    EXPECT_NE(labelled, plain);
    EXPECT_EQ(unlabelled(labelled), plain);
  }
}

// The gene-tree run reads the individuals through the map as written and, on
// long branches, builds the model tree over the species.
TEST(tavrinSim, TheGeneTreeRunTakesTheIndividualsMap) {
  scratchDir dir;
  ASSERT_EQ(runSim(dir, geneArgs({"species=12", "genes=60", "individuals=1-3", "imap=i.map",
                                  "length=5", "missing=0.2", "seed=10"}))
                .exitCode,
            0);
  runResult r = runTavrin(dir.path, {"genes=g.tre", "individuals=i.map", "otre=o.tre"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  std::vector<nameTree> model = readTrees(readFile(dir.file("t.tre")));
  std::vector<nameTree> built = readTrees(readFile(dir.file("o.tre")));
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(built[0].leaves, 12);
  EXPECT_EQ(splitsOf(built[0]), splitsOf(model[0]));
}

// tavrin-sim as a process: its refusals, the quartets it writes checked against
// the model tree it writes (by path lengths), the count of wrong ones, the
// seeds, and earlier files kept when a run fails.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <set>
#include <sstream>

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

// The tavrin program on several threads against the same program on one: the
// ratio searches made ahead must leave every run exactly as the searches in
// order leave it, on simulated quartet sets of every shape and on gene-tree
// sets; and the threads= argument's errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "companions/tool_run.h"
#include "reconstruction/driver.h"
#include "reconstruction/run_util.h"
#include "test_util.h"

namespace {

// What a run did: its exit code, its standard output with the time stamps
// masked, and every file it left in its working directory.
struct runRecord {
  int exitCode;
  std::string out;
  std::vector<std::pair<std::string, std::string>> files;
};

bool operator==(const runRecord &a, const runRecord &b) {
  return a.exitCode == b.exitCode && a.out == b.out && a.files == b.files;
}

std::ostream &operator<<(std::ostream &os, const runRecord &r) {
  os << "exit " << r.exitCode << ", " << r.files.size() << " files\n" << r.out;
  return os;
}

// Runs tavrin with `args` in a fresh directory.
runRecord runFresh(const std::vector<std::string> &args) {
  scratchDir dir;
  runResult r = runTavrin(dir.path, args);
  runRecord record = {r.exitCode, maskTimes(r.out), {}};
  for (const std::string &name : filesIn(dir.path)) {
    std::string text = readFile(dir.file(name));
    record.files.emplace_back(name, name == "ZELT.log" ? maskedLog(text) : text);
  }
  return record;
}

// Runs `args` with threads=1, then with 2, 4 and 8 threads and with the
// default, and expects each run to be the first.  Returns the first run's
// exit code.
int expectSameOnEveryThreadCount(const std::vector<std::string> &args) {
  std::vector<std::string> one = args;
  one.push_back("threads=1");
  runRecord reference = runFresh(one);
  for (const char *threads : {"threads=2", "threads=4", "threads=8", ""}) {
    std::vector<std::string> more = args;
    if (*threads != '\0') more.push_back(threads);
    EXPECT_EQ(runFresh(more), reference) << (*threads != '\0' ? threads : "the default threads");
  }
  return reference.exitCode;
}

// A set of quartets from tavrin-sim.
struct quartetSet {
  int species;
  int perSpecies;  // quartets per species
  const char *mode;
  double wrong;
  unsigned seed;
};

std::string describe(const quartetSet &s) {
  std::ostringstream text;
  text << s.species << " species, " << s.perSpecies << " quartets each, " << s.mode << ", wrong "
       << s.wrong << ", seed " << s.seed;
  return text.str();
}

// `count` sets of 8 to 300 species (as many under 40 as above), 5 to 100
// quartets per species, up to 30% wrong.
std::vector<quartetSet> quartetSets(int count, const char *mode, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<quartetSet> sets;
  for (int k = 0; k < count; k++) {
    quartetSet s;
    s.species = (int)std::lround(8 * std::pow(300 / 8.0, unit(gen)));
    s.perSpecies = (int)std::lround(5 * std::pow(100 / 5.0, unit(gen)));
    s.mode = mode;
    s.wrong = std::round(unit(gen) * 30) / 100;
    s.seed = (unsigned)gen();
    sets.push_back(s);
  }
  return sets;
}

// Writes the set to q.qrt in `dir`.
void simulate(const scratchDir &dir, const quartetSet &s) {
  runResult sim = runTavrin(dir.path,
                            {"species=" + std::to_string(s.species),
                             "quartets=" + std::to_string((long long)s.species * s.perSpecies),
                             std::string("mode=") + s.mode, "wrong=" + std::to_string(s.wrong),
                             "seed=" + std::to_string(s.seed), "qrtt=q.qrt", "otre=model.tre"},
                            {-1, 0}, TAVRIN_SIM_BIN);
  ASSERT_EQ(sim.exitCode, 0) << sim.out;
}

void expectSameRunsOn(const std::vector<quartetSet> &sets) {
  int failed = 0;
  for (const quartetSet &s : sets) {
    SCOPED_TRACE(describe(s));
    scratchDir input;
    simulate(input, s);
    failed += expectSameOnEveryThreadCount({"qrtt=" + input.file("q.qrt"), "otre=out.tre"}) != 0;
  }
  // Most sets give a tree; the failures are compared all the same.
  EXPECT_LT(failed, (int)sets.size() / 2);
}

TEST(threads, RandomModelTreesGiveTheSameRuns) { expectSameRunsOn(quartetSets(40, "random", 11)); }

TEST(threads, BalancedModelTreesGiveTheSameRuns) {
  expectSameRunsOn(quartetSets(40, "balanced", 12));
}

TEST(threads, LargeSetsGiveTheSameRuns) {
  expectSameRunsOn(
      {{1000, 5, "random", 0.1, 21}, {600, 12, "balanced", 0.2, 22}, {500, 30, "random", 0.3, 23}});
}

// The gene-tree run with its support tree and table: every file and the
// standard output are those of one thread.
TEST(threads, GeneTreeRunsGiveTheSameRuns) {
  struct geneSet {
    int species, genes;
    const char *extra;  // another tavrin-sim argument
  };
  const geneSet sets[] = {
      {20, 200, "length=random"}, {45, 60, "missing=0.1"}, {80, 30, "collapse=0.3"}};
  unsigned seed = 31;
  for (const geneSet &g : sets) {
    SCOPED_TRACE(testing::Message()
                 << g.species << " species, " << g.genes << " genes, " << g.extra);
    scratchDir input;
    runResult sim =
        runTavrin(input.path,
                  {"species=" + std::to_string(g.species), "genes=" + std::to_string(g.genes),
                   g.extra, "seed=" + std::to_string(seed++), "gtre=g.tre", "otre=model.tre"},
                  {-1, 0}, TAVRIN_SIM_BIN);
    ASSERT_EQ(sim.exitCode, 0) << sim.out;
    std::vector<std::string> args = {"genes=" + input.file("g.tre"), "otre=out.tre",
                                     "support=s.tre", "table=s.tsv"};
    std::vector<std::string> one = args, eight = args;
    one.push_back("threads=1");
    eight.push_back("threads=8");
    runRecord reference = runFresh(one);
    EXPECT_EQ(reference.exitCode, 0) << reference.out;
    EXPECT_EQ(reference.files.size(), 3u);
    EXPECT_EQ(runFresh(eight), reference);
  }
}

const char kFive[] = "1,2|3,4\n1,2|3,5\n1,2|4,5\n1,3|4,5\n2,3|4,5\n";

// A bad threads= value ends the run with the usage and exit code 2 before it
// reads the quartets; an earlier tree file stays, and nothing else appears.
// Arguments that are not the key, and a good value given last, run.
TEST(threads, ArgumentErrors) {
  const std::string usage =
      "\nUsage: tavrin  qrtt=<quartets-file> [otre=<output tree name> (def ZELTtree.dat)] "
      "[threads=<count> (def: the cores the process may use)]\n";
  const std::string missingFile =
      std::string(kBanner) +
      "ERROR !!!!!  Invalid input\nUsage: tavrin  qrtt=<quartets-file> [otre=<output tree name> "
      "(def ZELTtree.dat)]\n";
  struct argCase {
    std::vector<std::string> args;
    const char *badValue;  // the value the message names; null for a run that goes ahead
    bool missingFile;      // the usage of a run without a quartet file
  };
  const argCase cases[] = {
      {{"qrtt=q.qrt", "threads=0"}, "0", false},
      {{"qrtt=q.qrt", "threads=-1"}, "-1", false},
      {{"qrtt=q.qrt", "threads=abc"}, "abc", false},
      {{"qrtt=q.qrt", "threads="}, "", false},
      {{"qrtt=q.qrt", "threads=1025"}, "1025", false},
      {{"qrtt=q.qrt", "threads=99999999999999999999"}, "99999999999999999999", false},
      {{"qrtt=q.qrt", "threads=8x"}, "8x", false},
      {{"qrtt=q.qrt", "threads=+4"}, "+4", false},
      {{"qrtt=q.qrt", "threads= 4"}, " 4", false},
      {{"qrtt=q.qrt", "threads=4 "}, "4 ", false},
      {{"qrtt=q.qrt", "threads=0x8"}, "0x8", false},
      {{"qrtt=q.qrt", "threads=2.0"}, "2.0", false},
      {{"otre=out.tre", "qrtt=q.qrt", "threads=1e3"}, "1e3", false},
      {{"threads=2", "qrtt=q.qrt", "threads=abc"}, "abc", false},
      {{"threads=abc", "qrtt=q.qrt", "threads=2"}, nullptr, false},
      {{"qrtt=q.qrt", "threads=1024"}, nullptr, false},
      {{"qrtt=q.qrt", "threads=1", "otre=out.tre"}, nullptr, false},
      {{"qrtt=q.qrt", " threads=abc"}, nullptr, false},
      {{"qrtt=q.qrt", "Threads=abc"}, nullptr, false},
      {{"qrtt=q.qrt", "threads"}, nullptr, false},
      {{"threads=abc"}, nullptr, true},
      {{"otre=out.tre", "threads=0", "qrtt"}, nullptr, true},
  };
  for (const argCase &c : cases) {
    std::string shown;
    for (const std::string &a : c.args) shown += "[" + a + "] ";
    SCOPED_TRACE(shown);
    scratchDir dir;
    writeFile(dir.file("q.qrt"), kFive);
    writeFile(dir.file("out.tre"), "earlier\n");
    writeFile(dir.file("ZELTtree.dat"), "earlier too\n");
    runResult r = runTavrin(dir.path, c.args);
    bool named = std::find(c.args.begin(), c.args.end(), "otre=out.tre") != c.args.end();
    if (c.badValue == nullptr && !c.missingFile) {
      EXPECT_EQ(r.exitCode, 0) << r.out;
      EXPECT_EQ(readFile(dir.file(named ? "out.tre" : "ZELTtree.dat")), "((1,2),((4,5),3));\n");
      EXPECT_EQ(readFile(dir.file(named ? "ZELTtree.dat" : "out.tre")),
                named ? "earlier too\n" : "earlier\n");
      continue;
    }
    EXPECT_EQ(r.exitCode, 2);
    if (c.missingFile)
      EXPECT_EQ(r.out, missingFile);
    else
      EXPECT_EQ(r.out, std::string(kBanner) + "ERROR !!!!!  Invalid input: threads=" + c.badValue +
                           " is not a whole number from 1 to 1024" + usage);
    EXPECT_EQ(readFile(dir.file("out.tre")), "earlier\n");
    EXPECT_EQ(readFile(dir.file("ZELTtree.dat")), "earlier too\n");
    EXPECT_EQ(filesIn(dir.path), (std::vector<std::string>{"ZELTtree.dat", "out.tre", "q.qrt"}));
  }
}

}  // namespace

// The fast mode: the same tree on every thread count, every species once,
// model trees recovered from their own quartets, the keys it takes and
// refuses, and its progress line.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fast/fast_run.h"
#include "fast/reader_lists.h"
#include "gtest/gtest.h"
#include "io/quartets.h"
#include "reconstruction/find_cut.h"
#include "reconstruction/model_quartets.h"
#include "reconstruction/run_util.h"
#include "test_util.h"
#include "tree/printers.h"

namespace {

// The Newick text of the fast tree, or "failed".
std::string fastTree(const readerLists &lists, int threads, uint64_t seed = 1) {
  fastRunSettings settings;
  settings.threads = threads;
  settings.seed = seed;
  treeNode *root =
      solveFast(lists.quartets, lists.elements, lists.count, lists.maxEle, settings, nullptr);
  return root == nullptr ? "failed" : newickOf(root);
}

// ---- the tree does not depend on the threads ----

TEST(fastRun, GivesTheSameTreeOnEveryThreadCount) {
  // 240 inputs from 5 to 600 species, sparse ones (sides without quartets,
  // uncovered species) to dense ones, noise-free to 30% wrong.
  int compared = 0;
  for (uint64_t seed = 1; seed <= 240; seed++) {
    int n = 5 + (int)((seed * 37) % 120);
    if (seed % 20 == 0) n = 300 + (int)seed;
    size_t m = (size_t)n * (1 + seed % 7) * (seed % 3 == 0 ? 2 : 10);
    double sets = (double)n * (n - 1) * (n - 2) * (n - 3) / 24;
    if ((double)m > sets) m = (size_t)sets;
    modelCase c{n, m, 0.05 * (double)(seed % 7), seed};
    readerLists lists(quartetsOf(c));
    std::string one = fastTree(lists, 1);
    ASSERT_NE(one, "failed") << describe(c);
    EXPECT_EQ(fastTree(lists, 8), one) << describe(c);
    if (seed % 10 == 0) {
      EXPECT_EQ(fastTree(lists, 3), one) << describe(c);
    }
    compared++;
  }
  EXPECT_EQ(compared, 240);
}

TEST(fastRun, WritesEachSpeciesOnceUnderItsOwnId) {
  // Sparse inputs leave species uncovered and sides without quartets; species
  // i is written as 3i + 7, so a local number written in place of an id shows.
  const modelCase cases[] = {
      {5, 3, 0.0, 11},     {10, 12, 0.3, 12},    {25, 40, 0.2, 13},    {40, 400, 0.1, 14},
      {60, 3000, 0.1, 15}, {120, 3000, 0.1, 16}, {400, 2000, 0.1, 17},
  };
  for (const modelCase &c : cases) {
    std::vector<modelQuartet> quartets = quartetsOf(c);
    std::vector<int> label((size_t)c.n);
    for (int i = 0; i < c.n; i++) label[(size_t)i] = 3 * i + 7;
    std::set<int> named;
    for (const modelQuartet &q : quartets)
      for (int s : q.sp) named.insert(label[(size_t)s]);
    newickShape shape = readNewickShape(fastTree(readerLists(quartets, label), 4));
    ASSERT_TRUE(shape.ok) << describe(c) << ": " << shape.error;
    EXPECT_EQ(shape.leaves, std::vector<int>(named.begin(), named.end())) << describe(c);
  }
}

TEST(fastRun, RecoversAModelTreeFromItsOwnQuartets) {
  // The sizes at which the default run recovers its model trees: every 4-set
  // at 8 and 12 species, 3000 distinct 4-sets at 20 species, 10000 at 30 (and
  // those with 10% wrong), three model trees each, two seeds of the run.
  const modelCase sizes[] = {
      {8, 0, 0.0, 1}, {12, 0, 0.0, 2}, {20, 3000, 0.0, 3}, {30, 10000, 0.0, 4}, {30, 10000, 0.1, 5},
  };
  for (int round = 0; round < 15; round++) {
    modelCase c = sizes[round / 3];
    c.seed = 100 * c.seed + (uint64_t)(round % 3);
    modelTree model;
    readerLists lists(quartetsOf(c, &model));
    newickShape expected = readNewickShape(modelNewick(model));
    for (uint64_t seed : {1, 99}) {
      newickShape got = readNewickShape(fastTree(lists, 4, seed));
      ASSERT_TRUE(got.ok) << describe(c) << ": " << got.error;
      EXPECT_EQ(got.splits, expected.splits) << describe(c) << ", run seed " << seed;
    }
  }
}

TEST(fastRun, SearchesLevelsPastTheNarrowWeightsWide) {
  // Records of some 2^32 tokens each: the first levels hold more than
  // kNarrowLevelQuartets tokens, so their counts are 64-bit and their weights
  // 128-bit.  Every 4-set of a model tree, noise-free, must still give the
  // tree back, on any thread count.
  for (uint64_t seed : {7, 8}) {
    modelTree model;
    readerLists lists(quartetsOf({12, 0, 0.0, seed}, &model), {}, UINT32_MAX);
    ASSERT_GT(lists.count, kNarrowLevelQuartets);
    std::string tree = fastTree(lists, 1);
    EXPECT_EQ(fastTree(lists, 8), tree);
    newickShape got = readNewickShape(tree);
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.splits, readNewickShape(modelNewick(model)).splits) << "seed " << seed;
  }
}

// ---- the command ----

struct keyCase {
  const char *args;
  int code;
  const char *text;  // in standard output; the tree file is written only at 0
};

TEST(fastMode, TakesItsKeysAndRefusesOthersWithTheUsage) {
  const keyCase cases[] = {
      {"qrtt=q.qrt mode=fast otre=out.tre", 0, "mode fast, "},
      {"qrtt=q.qrt mode=fast threads=3 seed=18446744073709551615 otre=out.tre", 0,
       "mode fast, 3 threads, seed 18446744073709551615\n"},
      {"qrtt=q.qrt mode=slow otre=out.tre", 2, "mode=slow is not a mode"},
      {"qrtt=q.qrt mode= otre=out.tre", 2, "mode= is not a mode"},
      {"qrtt=q.qrt mode=fast seed=18446744073709551616 otre=out.tre", 2,
       "seed=18446744073709551616"},
      {"qrtt=q.qrt mode=fast seed=-1 otre=out.tre", 2, "is not a whole number"},
      {"qrtt=q.qrt mode=fast threads=0 otre=out.tre", 2, "threads=0 is not a whole number"},
      {"genes=q.qrt mode=fast otre=out.tre", 2, "mode= takes a quartet file"},
      {"qrtt=q.qrt mode=fast otre=no/such/dir/out.tre", 9, ""},
  };
  modelRandom rng(5);
  modelTree t = randomModelTree(30, rng);
  std::string quartets = quartetText(randomQuartets(t, 600, 0.1, rng));
  for (const keyCase &c : cases) {
    scratchDir work;
    writeFile(work.file("q.qrt"), quartets);
    writeFile(work.file("out.tre"), "earlier\n");
    runResult r = runTavrin(work.path, splitArgs(c.args));
    EXPECT_EQ(r.exitCode, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.text), std::string::npos) << c.args << "\n" << r.out;
    if (c.code != 0) {
      EXPECT_EQ(readFile(work.file("out.tre")), "earlier\n") << c.args;
    } else {
      newickShape shape = readNewickShape(readFile(work.file("out.tre")));
      EXPECT_TRUE(shape.ok) << c.args << ": " << shape.error;
    }
  }
}

TEST(fastMode, WritesTheTreeSolveFastGivesAndLeavesTheDefaultRunAlone) {
  modelRandom rng(9);
  modelTree t = randomModelTree(80, rng);
  std::vector<modelQuartet> model = randomQuartets(t, 4000, 0.1, rng);
  scratchDir work;
  writeFile(work.file("q.qrt"), quartetText(model));
  ASSERT_EQ(runTavrin(work.path, splitArgs("qrtt=q.qrt mode=fast seed=7 otre=fast.tre")).exitCode,
            0);
  // The file's records: each token its own, as written.
  qrtNode *quartets = nullptr;
  eleNode *elements = nullptr;
  int maxEle = -1;
  fflush(stdout);
  int saved = dup(1);
  int quiet = open("/dev/null", O_WRONLY);
  dup2(quiet, 1);
  int64_t count = readQuartets(work.file("q.qrt").c_str(), &quartets, &elements, &maxEle);
  fflush(stdout);
  dup2(saved, 1);
  close(quiet);
  close(saved);
  fastRunSettings settings;
  settings.seed = 7;
  treeNode *root = solveFast(quartets, elements, count, maxEle, settings, nullptr);
  EXPECT_EQ(readFile(work.file("fast.tre")), newickOf(root));

  // seed= without mode= is ignored, as any unknown key is.
  ASSERT_EQ(runTavrin(work.path, splitArgs("qrtt=q.qrt otre=a.tre")).exitCode, 0);
  ASSERT_EQ(runTavrin(work.path, splitArgs("qrtt=q.qrt seed=7 otre=b.tre")).exitCode, 0);
  EXPECT_EQ(readFile(work.file("a.tre")), readFile(work.file("b.tre")));
}

// ---- progress ----

TEST(fastMode, ShowsProgressOnlyWhenAskedAndNeverOnAFileOrPipe) {
  modelRandom rng(3);
  modelTree t = randomModelTree(200, rng);
  std::vector<modelQuartet> model = randomQuartets(t, 20000, 0.1, rng);
  readerLists lists(model);

  // Asked, with no delay: one line, ended by a newline.
  char name[] = "/tmp/tavrin-progress-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  fflush(stderr);
  int saved = dup(2);
  dup2(fd, 2);
  fastRunSettings settings;
  settings.threads = 2;
  settings.progress = true;
  settings.progressDelay = 0;
  treeNode *root =
      solveFast(lists.quartets, lists.elements, lists.count, lists.maxEle, settings, nullptr);
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(fd);
  std::string shown = readFile(name);
  unlink(name);
  ASSERT_NE(root, nullptr);
  EXPECT_NE(shown.find("levels done, 200 of 200 species placed"), std::string::npos) << shown;
  EXPECT_EQ(shown.back(), '\n') << shown;

  // The command asks only when standard error is a terminal.
  scratchDir work;
  writeFile(work.file("q.qrt"), quartetText(model));
  std::string command = "cd '" + work.path + "' && '" + TAVRIN_BIN +
                        "' qrtt=q.qrt mode=fast otre=out.tre >/dev/null 2>err.txt";
  ASSERT_EQ(system(command.c_str()), 0);
  EXPECT_EQ(readFile(work.file("err.txt")), "");
}

}  // namespace

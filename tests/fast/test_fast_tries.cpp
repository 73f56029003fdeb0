// The fast mode's tries: the satisfied count against paths walked in the tree,
// and whole runs with tries= against runs of each seed alone, scored by
// tavrin-score.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "companions/tool_run.h"
#include "fast/fast_run.h"
#include "fast/fast_tries.h"
#include "fast/reader_lists.h"
#include "gtest/gtest.h"
#include "reconstruction/model_quartets.h"
#include "reconstruction/run_util.h"
#include "test_util.h"
#include "tree/nodes.h"

namespace {

// The tokens of `lists` that the tree under `root` satisfies, the long way: a
// quartet a,b|c,d holds when the path from a to b and the path from c to d
// share no node.
int64_t walkedSatisfied(treeNode *root, const readerLists &lists) {
  // Only nodes without sons are entered, so what val holds in an inner node does not matter. The
  // walk keeps its own stack, so a deep tree costs no recursion.
  std::map<int, treeNode *> leafOf;
  std::vector<treeNode *> stack{root};
  while (!stack.empty()) {
    treeNode *node = stack.back();
    stack.pop_back();
    if (node->son == nullptr) leafOf[node->val] = node;
    for (treeNode *s = node->son; s != nullptr; s = s->brother) stack.push_back(s);
  }
  // The nodes on the path between leaves a and b, both ends included. In ((0,1),(2,3)) the paths
  // 0-1 and 2-3 each turn at their own inner node and share none, so 0,1|2,3 holds; the paths 0-2
  // and 1-3 both cross the root, so 0,2|1,3 does not. A species that the tree lacks makes at()
  // throw instead of going uncounted.
  auto path = [&](int a, int b) {
    std::set<treeNode *> up, nodes;
    for (treeNode *n = leafOf.at(a); n != nullptr; n = n->father) up.insert(n);
    treeNode *meet = leafOf.at(b);
    // Climbing from b stops at the first node that is also a or above it. The two leaves hang
    // under one root, so the climb ends there at the latest.
    for (; up.count(meet) == 0; meet = meet->father) nodes.insert(meet);
    for (treeNode *n = leafOf.at(a); n != meet; n = n->father) nodes.insert(n);
    // The turning node counts as part of the path. Without it, four leaves under one polytomy
    // would give two disjoint paths, and an unresolved quartet would pass as satisfied.
    nodes.insert(meet);
    return nodes;
  };
  int64_t satisfied = 0;
  for (const qrtNode *q = lists.quartets; q != nullptr; q = q->next) {
    std::set<treeNode *> ab = path(q->sp[0], q->sp[1]), cd = path(q->sp[2], q->sp[3]);
    bool apart = true;
    for (treeNode *n : cd) apart = apart && ab.count(n) == 0;
    // A record stands for count tokens, so it adds its count rather than 1.
    if (apart) satisfied += (int64_t)q->count;
  }
  return satisfied;
}

// Each tree comes from a real fast run. The slow walk scores it once, and fastTreeSatisfied must
// give that number on one thread and on four.
TEST(fastTreeSatisfied, CountsWhatThePathsInTheTreeSay) {
  // 60 random inputs of 5 to 200 species, from a few quartets (star sides,
  // polytomies) to dense ones, noise-free to 40% wrong, records of 1 and 2
  // tokens; and one of 150,000 records, which spans several blocks of the
  // parallel count.
  struct scoreCase {
    int n;
    size_t m;
    double wrong;
  };
  std::vector<scoreCase> cases;
  for (int k = 0; k < 60; k++) {
    int n = 5 + (k * 37) % 196;
    // The number of 4-sets of n species, which caps the draw below: at n = 5 it is 5*4*3*2/24 = 5.
    size_t most = (size_t)n * (size_t)(n - 1) * (size_t)(n - 2) * (size_t)(n - 3) / 24;
    // Every third case draws at most 40 quartets in all, the others 1 to 40 per species. For k =
    // 1, n is 42 and m is 14 * 42 = 588, well under the cap of 111,930.
    size_t m = std::min(most, (size_t)(1 + (k * 53) % 40) * (size_t)(k % 3 == 0 ? 1 : n));
    cases.push_back({n, m, 0.1 * (k % 5)});
  }
  cases.push_back({60, 150000, 0.3});
  uint64_t seed = 1;
  for (const scoreCase &c : cases) {
    modelRandom rng(seed++);
    modelTree t = randomModelTree(c.n, rng);
    readerLists lists(randomQuartets(t, c.m, c.wrong, rng));
    fastRunSettings settings;
    settings.threads = 2;
    treeNode *root =
        solveFast(lists.quartets, lists.elements, lists.count, lists.maxEle, settings, nullptr);
    ASSERT_NE(root, nullptr) << c.n;
    int64_t expected = walkedSatisfied(root, lists);
    for (int threads : {1, 4})
      EXPECT_EQ(fastTreeSatisfied(root, lists.quartets, threads), expected)
          << c.n << " species, " << c.m << " quartets, " << threads << " threads";
    freeTree(root);
  }
}

// ---- whole runs ----

// The count tavrin-score gives `tree` against `qrtt`, run in `dir`.
int64_t scoredSatisfied(const std::string &dir, const std::string &tree, const std::string &qrtt) {
  toolResult s = runTool(TAVRIN_SCORE_BIN, "tavrin-score", dir, {"tree=" + tree, "qrtt=" + qrtt});
  EXPECT_EQ(s.exitCode, 0) << s.err;
  // Stays -1 when the output has no such line, a value that no real count can equal.
  long long satisfied = -1;
  // The newline in the pattern ties the match to the start of a line, so the same word inside
  // another line is not taken.
  size_t at = s.out.find("\nsatisfied: ");
  if (at != std::string::npos) sscanf(s.out.c_str() + at, "\nsatisfied: %lld", &satisfied);
  return satisfied;
}

// The lines of `out` from the first "try " line on, up to the end stamp.
std::string tryLines(const std::string &out) {
  size_t from = out.find("\ntry ");
  size_t to = out.find("Ended working at");
  // The whole output comes back behind "missing: ", so the caller's comparison fails and shows
  // what was printed.
  if (from == std::string::npos || to == std::string::npos) return "missing: " + out;
  return out.substr(from + 1, to - from - 1);
}

// The count and its share as a try line prints them: 15 of 15 gives "satisfied 15 of 15
// (1.000000)".
std::string satisfiedText(int64_t satisfied, int64_t quartets) {
  char text[128];
  snprintf(text, sizeof text, "satisfied %" PRId64 " of %" PRId64 " (%.6f)", satisfied, quartets,
           (double)satisfied / (double)quartets);
  return text;
}

// The expected report is put together from separate runs, one per seed, and from the counts of
// another program. The run with tries= must then print that text exactly and write the best run's
// file byte for byte.
TEST(fastTries, KeepsTheBestSeedsTreeAsTheRunOfThatSeedAloneWritesIt) {
  // Seeds from just below 2^64, so the tries wrap to 0, 1, ...; with root=
  // as well, which roots the winner.
  struct triesCase {
    int n;
    size_t m;
    double wrong;
    // Kept as text, because it goes into the command and the expected mode line just as written.
    const char *seed;
    int tries;
    // A whole key added to the runs of each seed alone and to the run with tries=, or nothing.
    const char *root;
  };
  const triesCase cases[] = {
      {120, 3000, 0.25, "18446744073709551613", 6, ""},
      {60, 900, 0.3, "40", 5, "root=7"},
  };
  uint64_t model = 31;
  for (const triesCase &c : cases) {
    modelRandom rng(model++);
    modelTree t = randomModelTree(c.n, rng);
    scratchDir work;
    writeFile(work.file("q.qrt"), quartetText(randomQuartets(t, c.m, c.wrong, rng)));
    std::string root = c.root;

    // Each seed alone, scored by tavrin-score.
    std::string expected;
    // Below any real count, so the first seed is taken even if its tree satisfies nothing.
    int64_t bestCount = -1;
    uint64_t bestSeed = 0;
    std::string bestTree;
    std::set<int64_t> counts;
    for (int k = 0; k < c.tries; k++) {
      // Unsigned addition wraps as the tries must: from 18446744073709551613 the six seeds end in
      // ...613, ...614, ...615, then 0, 1 and 2.
      uint64_t seed = strtoull(c.seed, nullptr, 10) + (uint64_t)k;
      std::string name = "s" + std::to_string(k) + ".tre";
      runResult alone = runTavrin(
          work.path, splitArgs("qrtt=q.qrt mode=fast threads=2 seed=" + std::to_string(seed) +
                               " otre=" + name + " " + root));
      ASSERT_EQ(alone.exitCode, 0) << alone.out;
      int64_t count = scoredSatisfied(work.path, name, "q.qrt");
      counts.insert(count);
      expected += "try " + std::to_string(k + 1) + ": seed " + std::to_string(seed) + ", " +
                  satisfiedText(count, (int64_t)c.m) + "\n";
      // Strictly greater, so among equal counts the earliest seed stays the winner.
      if (count > bestCount) {
        bestCount = count;
        bestSeed = seed;
        bestTree = readFile(work.file(name));
      }
    }
    // If all the counts were equal, the first seed would win and the choice of the best would go
    // untested.
    ASSERT_GT(counts.size(), 1u) << "the seeds' trees should differ in their counts";
    expected += "best of " + std::to_string(c.tries) + " tries: seed " + std::to_string(bestSeed) +
                ", " + satisfiedText(bestCount, (int64_t)c.m) + "\n";

    // The tries on 1 and 4 threads: the same lines and the winner's tree.
    std::string first;
    for (int threads : {1, 4}) {
      // Overwrites the tree of the previous thread count, which would otherwise satisfy the
      // comparison even if this run wrote nothing.
      writeFile(work.file("out.tre"), "earlier\n");
      std::string args = "qrtt=q.qrt mode=fast otre=out.tre seed=" + std::string(c.seed) +
                         " tries=" + std::to_string(c.tries) +
                         " threads=" + std::to_string(threads) + " " + root;
      runResult r = runTavrin(work.path, splitArgs(args));
      ASSERT_EQ(r.exitCode, 0) << args << "\n" << r.out;
      // The mode line names the seed and the tries but not the threads, although threads= is
      // given; the comparison of whole outputs below relies on that.
      EXPECT_NE(r.out.find("\nmode fast, seed " + std::string(c.seed) + ", " +
                           std::to_string(c.tries) + " tries\n"),
                std::string::npos)
          << r.out;
      EXPECT_EQ(tryLines(r.out), expected) << args;
      EXPECT_EQ(readFile(work.file("out.tre")), bestTree) << args;
      // With the times masked, the entire output must match between thread counts, not just the
      // try lines.
      std::string masked = maskTimes(r.out);
      if (first.empty()) first = masked;
      EXPECT_EQ(masked, first) << args;
    }
  }
}

TEST(fastTries, OneTryWritesThePlainRunsTreeAndEqualsGoToTheEarliest) {
  modelRandom rng(77);
  modelTree t = randomModelTree(50, rng);
  scratchDir work;
  writeFile(work.file("q.qrt"), quartetText(randomQuartets(t, 1500, 0.2, rng)));
  ASSERT_EQ(runTavrin(work.path, splitArgs("qrtt=q.qrt mode=fast seed=9 otre=plain.tre")).exitCode,
            0);
  runResult one =
      runTavrin(work.path, splitArgs("qrtt=q.qrt mode=fast seed=9 tries=1 otre=one.tre"));
  ASSERT_EQ(one.exitCode, 0) << one.out;
  EXPECT_EQ(readFile(work.file("one.tre")), readFile(work.file("plain.tre")));
  std::string count = satisfiedText(scoredSatisfied(work.path, "plain.tre", "q.qrt"), 1500);
  // With a single try the last line says "1 try", not "1 tries".
  EXPECT_EQ(tryLines(one.out),
            "try 1: seed 9, " + count + "\nbest of 1 try: seed 9, " + count + "\n");

  // Every 4-set of a six-species tree, noise-free: every seed finds that
  // tree, every try ties, and the first seed wins.
  modelTree six = randomModelTree(6, rng);
  // Six species have 6*5*4*3/24 = 15 4-sets, so 15 quartets cover them all.
  std::vector<modelQuartet> every = randomQuartets(six, 15, 0.0, rng);
  writeFile(work.file("six.qrt"), quartetText(every));
  runResult ties =
      runTavrin(work.path, splitArgs("qrtt=six.qrt mode=fast seed=4 tries=3 otre=t.tre"));
  ASSERT_EQ(ties.exitCode, 0) << ties.out;
  std::string all = satisfiedText(15, 15);
  EXPECT_EQ(tryLines(ties.out), "try 1: seed 4, " + all + "\ntry 2: seed 5, " + all +
                                    "\ntry 3: seed 6, " + all + "\nbest of 3 tries: seed 4, " +
                                    all + "\n");
  // The winner of the tie is seed 4, so the file must equal the one that seed writes alone.
  ASSERT_EQ(runTavrin(work.path, splitArgs("qrtt=six.qrt mode=fast seed=4 otre=s4.tre")).exitCode,
            0);
  EXPECT_EQ(readFile(work.file("t.tre")), readFile(work.file("s4.tre")));
}

TEST(fastTries, RefusesCountsOutOfRangeWithTheUsage) {
  struct keyCase {
    const char *args;
    const char *text;
  };
  // 0 and 10001 lie just outside the range, and the twenty nines do not fit in 64 bits. In the
  // last case the value is fine, but the gene-tree run does not take the key.
  const keyCase cases[] = {
      {"qrtt=q.qrt mode=fast tries=0", "tries=0 is not a whole number from 1 to 10000"},
      {"qrtt=q.qrt mode=fast tries=10001", "tries=10001 is not a whole number from 1 to 10000"},
      {"qrtt=q.qrt mode=fast tries=", "tries= is not a whole number"},
      {"qrtt=q.qrt mode=fast tries=-2", "tries=-2 is not a whole number"},
      {"qrtt=q.qrt mode=fast tries=2.5", "tries=2.5 is not a whole number"},
      {"qrtt=q.qrt mode=fast tries=99999999999999999999", "is not a whole number from 1 to 10000"},
      {"genes=g.tre tries=2", "tries=2 is not a key of the gene-tree run"},
  };
  // Both inputs exist, so a refusal cannot come from a missing file.
  scratchDir work;
  writeFile(work.file("q.qrt"), "0,1|2,3\n0,2|1,3\n");
  writeFile(work.file("g.tre"), "((0,1),(2,3));\n");
  for (const keyCase &c : cases) {
    // A refused run must leave an earlier tree file as it was; this text shows whether it did.
    writeFile(work.file("out.tre"), "earlier\n");
    runResult r = runTavrin(work.path, splitArgs(std::string(c.args) + " otre=out.tre"));
    EXPECT_EQ(r.exitCode, 2) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.text), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find("Usage: "), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_EQ(readFile(work.file("out.tre")), "earlier\n") << c.args;
  }

  // The bounds and leading zeros are taken.
  for (const char *value : {"1", "10000", "007"}) {
    std::string key = std::string("tries=") + value;
    std::vector<std::string> args = {"tavrin", "qrtt=q.qrt", "mode=fast", key};
    std::vector<char *> argv;
    // The pointers lead into the strings of args, so args must outlive the call and not change
    // before it.
    for (std::string &a : args) argv.push_back(&a[0]);
    fastRunSettings settings;
    // Calls the key reader directly, as a whole run with tries=10000 would build that many trees.
    readFastKeys((int)argv.size(), argv.data(), &settings);
    // atoi reads decimal, so "007" must come out as 7.
    EXPECT_EQ(settings.tries, atoi(value)) << key;
  }
}

}  // namespace

// search= on quartet files, end to end: the default run and the fast mode
// on tavrin-sim sets, every stage's tree scored by tavrin-score, the runs'
// other lines and the design's tree as without the key, the same output on
// one thread and four, and the usage for values it does not take.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "companions/tool_run.h"
#include "reconstruction/run_util.h"
#include "test_util.h"

namespace {

// The satisfied count tavrin-score gives the tree file for the quartet file.
long long scored(const std::string &dir, const std::string &tree, const std::string &qrtt) {
  toolResult s = runTool(TAVRIN_SCORE_BIN, "tavrin-score", dir, {"tree=" + tree, "qrtt=" + qrtt});
  long long satisfied = -1;
  size_t at = s.out.find("\nsatisfied: ");
  if (at != std::string::npos) sscanf(s.out.c_str() + at, "\nsatisfied: %lld", &satisfied);
  return satisfied;
}

// The output without its search lines, time stamps masked.
std::string withoutSearchLines(const std::string &out) {
  std::istringstream in(maskTimes(out));
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("search ", 0) != 0) kept += line + "\n";
  return kept;
}

// The k of a stage's line, -1 without one; and the kept stage.
long long stageSatisfied(const std::string &out, const std::string &stage) {
  std::string head = "\nsearch " + stage + ": quartets satisfied ";
  size_t at = out.find(head);
  return at == std::string::npos ? -1 : std::stoll(out.substr(at + head.size()));
}

std::string keptStage(const std::string &out) {
  size_t at = out.find("\nsearch kept: ");
  if (at == std::string::npos) return "";
  size_t from = at + 14;
  return out.substr(from, out.find('\n', from) - from);
}

void simulate(const std::string &dir, int species, int quartets, const char *wrong, int seed) {
  toolResult sim = runTool(TAVRIN_SIM_BIN, "tavrin-sim", dir,
                           {"species=" + std::to_string(species),
                            "quartets=" + std::to_string(quartets), std::string("wrong=") + wrong,
                            "seed=" + std::to_string(seed), "qrtt=q.qrt", "otre=model.tre"});
  ASSERT_EQ(sim.exitCode, 0) << sim.err;
}

struct runKind {
  const char *name;
  const char *args;  // besides qrtt= and otre=
};
const runKind kRuns[] = {{"default", ""}, {"fast", "mode=fast seed=3"}};

TEST(quartetSearchRuns, StagesNeverFallBelowTheDesignAndScoreWhatTheyWrite) {
  // Sparse and denser sets, with few and many wrong quartets; in the fast
  // mode once with root=, whose written tree must still score as kept.
  struct simCase {
    int species, quartets;
    const char *wrong;
    int seed;
  } cases[] = {{40, 200, "0.1", 1},  {40, 600, "0.3", 2},   {60, 300, "0.2", 3},
               {25, 400, "0", 4},    {80, 500, "0.15", 5},  {50, 150, "0.4", 6},
               {120, 600, "0.1", 7}, {30, 900, "0.25", 8},  {90, 250, "0.05", 9},
               {15, 120, "0.3", 10}, {70, 1400, "0.2", 11}, {200, 800, "0.1", 12}};
  for (const simCase &c : cases)
    for (const runKind &run : kRuns) {
      scratchDir work;
      simulate(work.path, c.species, c.quartets, c.wrong, c.seed);
      std::string common = std::string("qrtt=q.qrt ") + run.args;
      runResult plain = runTavrin(work.path, splitArgs(common + " otre=plain.tre"));
      ASSERT_EQ(plain.exitCode, 0) << run.name << " " << c.seed;
      long long designScore = scored(work.path, "plain.tre", "q.qrt");
      for (const char *stage : {"design", "local", "deep"}) {
        std::string tree = std::string(stage) + ".tre";
        std::string extra = run.name == std::string("fast") && c.seed == 3 ? " root=0" : "";
        runResult r =
            runTavrin(work.path, splitArgs(common + " search=" + stage + " otre=" + tree + extra));
        std::string where = std::string(run.name) + " search=" + stage + " seed " +
                            std::to_string(c.seed) + "\n" + r.out;
        ASSERT_EQ(r.exitCode, 0) << where;
        long long written = scored(work.path, tree, "q.qrt");
        EXPECT_EQ(stageSatisfied(r.out, "design"), designScore) << where;
        EXPECT_GE(written, designScore) << where;
        EXPECT_EQ(stageSatisfied(r.out, keptStage(r.out)), written) << where;
        for (const char *later : {"local", "deep"}) {
          long long k = stageSatisfied(r.out, later);
          if (k >= 0) {
            EXPECT_GE(k, designScore) << where;
          }
        }
        // The design is built and drawn as without the key.
        if (extra.empty()) {
          EXPECT_EQ(withoutSearchLines(r.out), maskTimes(plain.out)) << where;
        }
        if (keptStage(r.out) == "design" && extra.empty()) {
          EXPECT_EQ(readFile(work.file(tree)), readFile(work.file("plain.tre"))) << where;
        }
      }
    }
}

TEST(quartetSearchRuns, DesignWritesTodaysTreeWithItsTwoLines) {
  for (const runKind &run : kRuns) {
    scratchDir work;
    simulate(work.path, 30, 250, "0.2", 9);
    std::string common = std::string("qrtt=q.qrt ") + run.args;
    runResult plain = runTavrin(work.path, splitArgs(common + " otre=plain.tre"));
    runResult design = runTavrin(work.path, splitArgs(common + " search=design otre=d.tre"));
    ASSERT_EQ(design.exitCode, 0);
    EXPECT_EQ(readFile(work.file("d.tre")), readFile(work.file("plain.tre"))) << run.name;
    long long k = scored(work.path, "plain.tre", "q.qrt");
    char line[128];
    snprintf(line, sizeof line, "search design: quartets satisfied %lld of 250 (%.6f)\n", k,
             (double)k / 250.0);
    std::string lines = std::string(line) + "search kept: design\n";
    // The two lines come right before the end line, and nothing else changes.
    std::string expected = maskTimes(plain.out);
    size_t end = expected.find("Ended working at");
    ASSERT_NE(end, std::string::npos);
    expected.insert(end, lines);
    EXPECT_EQ(maskTimes(design.out), expected) << run.name;
  }
}

TEST(quartetSearchRuns, OneThreadAndFourWriteTheSame) {
  // The fast mode's own line names its thread count; every other line and
  // the tree must agree.
  auto masked = [](const std::string &out) {
    std::istringstream in(maskTimes(out));
    std::string kept;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("mode fast, ", 0) != 0) kept += line + "\n";
    return kept;
  };
  for (const runKind &run : kRuns)
    for (const char *stage : {"local", "deep"}) {
      scratchDir work;
      simulate(work.path, 70, 500, "0.25", 12);
      std::string common = std::string("qrtt=q.qrt ") + run.args + " search=" + stage;
      runResult one = runTavrin(work.path, splitArgs(common + " threads=1 otre=one.tre"));
      runResult four = runTavrin(work.path, splitArgs(common + " threads=4 otre=four.tre"));
      ASSERT_EQ(one.exitCode, 0);
      ASSERT_EQ(four.exitCode, 0);
      EXPECT_EQ(masked(one.out), masked(four.out)) << run.name << " " << stage;
      EXPECT_EQ(readFile(work.file("one.tre")), readFile(work.file("four.tre")))
          << run.name << " " << stage;
    }
}

TEST(quartetSearchRuns, DeepAboveTheProgramsLimitRunsTheClimbAndSaysSo) {
  // 10,500 species, nearly all of them in some quartet: more taxa than the
  // cluster program takes.
  scratchDir work;
  simulate(work.path, 10500, 30000, "0.1", 2);
  toolResult r = runTool(TAVRIN_BIN, "tavrin", work.path,
                         splitArgs("qrtt=q.qrt mode=fast search=deep otre=t.tre"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\nsearch local: "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\nsearch deep: "), std::string::npos) << r.out;
  EXPECT_NE(
      r.err.find("tavrin: search=deep: the cluster program takes at most 10000 species, not "),
      std::string::npos)
      << r.err;
  EXPECT_EQ(stageSatisfied(r.out, keptStage(r.out)), scored(work.path, "t.tre", "q.qrt"));
}

TEST(quartetSearchRuns, RefusesOtherValuesWithTheUsage) {
  for (const runKind &run : kRuns)
    for (const char *value : {"", "Deep", "fast", "local,deep", "design "}) {
      scratchDir work;
      writeFile(work.file("q.qrt"), "0,1|2,3\n");
      std::vector<std::string> args = splitArgs(std::string("qrtt=q.qrt ") + run.args);
      args.push_back(std::string("search=") + value);
      args.push_back("otre=out.tre");
      runResult r = runTavrin(work.path, args);
      std::string where = std::string(run.name) + " search=" + value;
      EXPECT_EQ(r.exitCode, 2) << where;
      EXPECT_NE(r.out.find(std::string("ERROR !!!!!  Invalid input: search=") + value +
                           " is not one of design, local and deep\nUsage: tavrin  qrtt="),
                std::string::npos)
          << where << "\n"
          << r.out;
      EXPECT_NE(r.out.find("[search=design|local|deep]"), std::string::npos) << where;
      EXPECT_FALSE(fileExists(work.file("out.tre"))) << where;
    }
}

}  // namespace

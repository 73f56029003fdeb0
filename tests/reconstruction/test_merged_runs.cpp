// Whole runs of tavrin, whose reader merges repeated tokens into counted
// records, against tavrin-unmerged, the same program with the tests' reader
// of one record per token: the same tree file, standard output and exit code
// on random files with and without repeats, and the same failure reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/exit_codes.h"
#include "reconstruction/run_util.h"
#include "test_util.h"

namespace {

typedef std::vector<int> token;

std::string textOf(const token &t) {
  return std::to_string(t[0]) + "," + std::to_string(t[1]) + "|" + std::to_string(t[2]) + "," +
         std::to_string(t[3]);
}

// A random quartet file over `species` species: 4-sets split as a caterpillar
// over a shuffled order splits them, a share with another pairing, written in
// a random order within each pair and of the pairs.  With `repeats`, many
// tokens repeat the first token or an earlier one, exactly or with a pair or
// the pairs swapped (a different quartet record).
std::string randomFile(std::mt19937 &gen, int species, int tokens, bool repeats) {
  std::vector<int> order(species);
  for (int i = 0; i < species; i++) order[i] = i;
  std::shuffle(order.begin(), order.end(), gen);
  std::vector<token> written;
  std::string text;
  for (int t = 0; t < tokens; t++) {
    token q;
    unsigned roll = gen() % 10;
    if (repeats && t > 0 && roll < 4) {
      q = roll == 0 ? written[0] : written[gen() % written.size()];
      if (roll == 3) std::swap(q[0], q[1]);
      if (roll == 2) q = {q[2], q[3], q[0], q[1]};
    } else {
      std::vector<int> positions;
      while (positions.size() < 4) {
        int p = (int)(gen() % species);
        if (std::find(positions.begin(), positions.end(), p) == positions.end())
          positions.push_back(p);
      }
      std::sort(positions.begin(), positions.end());
      for (int p : positions) q.push_back(order[p]);
      if (gen() % 8 == 0) std::swap(q[1], q[2 + gen() % 2]);
      if (gen() % 2) std::swap(q[0], q[1]);
      if (gen() % 2) std::swap(q[2], q[3]);
      if (gen() % 2) q = {q[2], q[3], q[0], q[1]};
    }
    written.push_back(q);
    text += textOf(q) + (gen() % 4 ? "\n" : " ");
  }
  return text;
}

struct runOutcome {
  runResult run;
  std::string tree;  // the tree file, or "<none>"
  std::string log;   // the run log, or "<none>"
};

runOutcome runOn(const std::string &content, const char *binary) {
  scratchDir work;
  writeFile(work.file("q.qrt"), content);
  runOutcome o;
  o.run = runTavrin(work.path, {"qrtt=q.qrt", "otre=out.tre"}, {-1, 0}, binary);
  o.run.out = maskTimes(o.run.out);
  o.tree = fileExists(work.file("out.tre")) ? readFile(work.file("out.tre")) : "<none>";
  o.log = fileExists(work.file("ZELT.log")) ? readFile(work.file("ZELT.log")) : "<none>";
  return o;
}

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The unmerged run's report as the merged run writes it: the time stamp
// dropped, each quartet's lines moved to its first line's place, renumbered.
std::string groupedReport(const std::string &log) {
  std::vector<std::string> lines = linesOf(log);
  std::vector<std::string> order;
  std::vector<int> copies;
  std::string out;
  for (size_t i = 1; i < lines.size(); i++) {
    if (lines[i].rfind("quartet ", 0) != 0) {
      out += lines[i] + "\n";
      continue;
    }
    std::string rest = lines[i].substr(lines[i].find(':'));
    size_t k = 0;
    while (k < order.size() && order[k] != rest) k++;
    if (k == order.size()) {
      order.push_back(rest);
      copies.push_back(0);
    }
    copies[k]++;
  }
  int number = 0;
  for (size_t k = 0; k < order.size(); k++)
    for (int c = 0; c < copies[k]; c++) out += "quartet " + std::to_string(number++) + order[k] + "\n";
  return out;
}

std::string withoutStamp(const std::string &log) { return log.substr(log.find('\n') + 1); }

}  // namespace

TEST(mergedRuns, MatchTheUnmergedProgramOnRandomFiles) {
  std::mt19937 gen(2027);
  int withRepeats = 0;
  for (int trial = 0; trial < 300; trial++) {
    bool repeats = trial % 3 != 0;
    int species = 4 + (int)(gen() % (trial % 10 == 0 ? 60 : 12));
    int tokens = 1 + (int)(gen() % (trial % 10 == 0 ? 2000 : 60));
    std::string content = randomFile(gen, species, tokens, repeats);
    SCOPED_TRACE("trial " + std::to_string(trial) + ":\n" + content.substr(0, 300));
    runOutcome merged = runOn(content, TAVRIN_BIN);
    runOutcome unmerged = runOn(content, TAVRIN_UNMERGED_BIN);
    ASSERT_EQ(merged.run.exitCode, unmerged.run.exitCode);
    ASSERT_EQ(merged.run.out, unmerged.run.out);
    ASSERT_EQ(merged.tree, unmerged.tree);
    // The engine cuts every level of these files; the failure reports are
    // compared below.
    ASSERT_EQ(merged.log, "<none>");
    ASSERT_EQ(unmerged.log, "<none>");
    withRepeats += repeats;
  }
  EXPECT_EQ(withRepeats, 200);
}

// Failed levels with repeats on both programs with the search that fails on
// small levels: the same exit and standard output, and a report with the same
// lines.  A first level's records are the file's quartets, so there its report
// is the unmerged one with each quartet's copies together at its first copy's
// place; deeper down a substitution can make two records print alike, and the
// reports hold the same lines, numbers aside.
TEST(mergedRuns, FailureReportsHoldTheSameLines) {
  std::mt19937 gen(99);
  int firstLevel = 0, deeper = 0;
  for (int trial = 0; trial < 60; trial++) {
    int species = 4 + (int)(gen() % 9);
    std::string content = randomFile(gen, species, 5 + (int)(gen() % 80), true);
    SCOPED_TRACE("trial " + std::to_string(trial) + ":\n" + content.substr(0, 300));
    runOutcome merged = runOn(content, TAVRIN_FAILING_BIN);
    runOutcome unmerged = runOn(content, TAVRIN_UNMERGED_FAILING_BIN);
    ASSERT_EQ(merged.run.exitCode, unmerged.run.exitCode);
    ASSERT_EQ(merged.run.out, unmerged.run.out);
    ASSERT_EQ(merged.tree, unmerged.tree);
    if (unmerged.log == "<none>") {
      ASSERT_EQ(merged.log, "<none>");
      continue;
    }
    ASSERT_EQ(merged.run.exitCode, EXIT_BAD_INPUT);
    if (species == 4) {
      firstLevel++;
      ASSERT_EQ(withoutStamp(merged.log), groupedReport(unmerged.log));
    } else {
      deeper++;
    }
    std::vector<std::string> lines[2] = {linesOf(withoutStamp(merged.log)),
                                         linesOf(withoutStamp(unmerged.log))};
    for (std::vector<std::string> &side : lines) {
      for (std::string &line : side)
        if (line.rfind("quartet ", 0) == 0) line = line.substr(line.find(':'));
      std::sort(side.begin(), side.end());
    }
    ASSERT_EQ(lines[0], lines[1]);
  }
  EXPECT_GT(firstLevel, 3);
  EXPECT_GT(deeper, 30);
}

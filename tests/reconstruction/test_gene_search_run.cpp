// tavrin genes= search=: the stages' lines and the tree written against
// tavrin-score, the same run on every thread count, search=design as the
// run without the search, and the start tree's faults.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "companions/random_gene_sets.h"
#include "companions/tool_run.h"
#include "reconstruction/run_util.h"
#include "test_util.h"

namespace {

// The score of each "search <stage>:" line, the kept stage, and the run's
// closing score.
struct stageLines {
  std::vector<std::string> names;
  std::vector<double> scores;
  std::string kept;
  double final = -1;
};

stageLines readStages(const std::string &out) {
  stageLines s;
  std::istringstream lines(out);
  std::string line;
  std::regex stage("^search (design|start|local|deep): normalized quartet score ([0-9.]+).*");
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, m, stage)) {
      s.names.push_back(m[1]);
      s.scores.push_back(std::stod(m[2]));
    } else if (line.rfind("search kept: ", 0) == 0) {
      s.kept = line.substr(13);
    } else if (line.rfind("normalized quartet score: ", 0) == 0) {
      s.final = std::stod(line.substr(26));
    }
  }
  return s;
}

TEST(geneSearchRun, StagesRiseAndTheKeptTreeIsTheOneWritten) {
  std::mt19937 rng(33);
  int improved = 0;
  for (int c = 0; c < 40; c++) {
    scratchDir dir;
    int taxa = 8 + (int)(rng() % 30);
    std::string genes = c % 4 == 3
                            ? randomIndividualGeneSet(&rng, taxa, 3 + (int)(rng() % 8), 3, nullptr)
                            : randomGeneSet(&rng, taxa, 2 + (int)(rng() % 10));
    writeFile(dir.file("g.tre"), genes);
    // The deep search runs hundreds of replicates on small sets: a few cases.
    const char *level = c % 13 == 0 ? "search=deep" : "search=local";
    std::string first;
    for (const char *threads : {"threads=1", "threads=4"}) {
      runResult r = runTavrin(dir.path, {"genes=g.tre", "otre=t.tre", level, threads});
      if (r.exitCode != 0) {
        EXPECT_EQ(r.exitCode, 8) << c << "\n" << r.out;
        break;
      }
      std::string all = maskTimes(r.out) + readFile(dir.file("t.tre"));
      if (first.empty()) first = all;
      EXPECT_EQ(all, first) << c << " " << threads;
      stageLines s = readStages(r.out);
      if (s.names.empty()) continue;  // too few taxa to search
      ASSERT_GE(s.names.size(), 2u) << r.out;
      EXPECT_EQ(s.names[0], "design");
      EXPECT_EQ(s.names[1], "local");
      // A climb never loses; the kept stage is the best, and the tree written.
      EXPECT_GE(s.scores[1], s.scores[0]) << r.out;
      double best = s.scores[0];
      for (double x : s.scores) best = std::max(best, x);
      size_t k = std::find(s.names.begin(), s.names.end(), s.kept) - s.names.begin();
      ASSERT_LT(k, s.names.size()) << r.out;
      EXPECT_EQ(s.scores[k], best) << r.out;
      EXPECT_EQ(s.final, best) << r.out;
      improved += best > s.scores[0];
      toolResult score =
          runTool(TAVRIN_SCORE_BIN, "tavrin-score", dir.path, {"tree=t.tre", "genes=g.tre"});
      ASSERT_EQ(score.exitCode, 0) << score.err;
      EXPECT_NE(score.out.find(std::to_string(s.final).substr(0, 8)), std::string::npos)
          << score.out << "\n"
          << r.out;
    }
  }
  // Random sets leave the design's tree room to improve now and then.
  EXPECT_GE(improved, 5);
}

// search=design prints no stage; a climb that keeps the design's tree writes
// the design's very text.
TEST(geneSearchRun, DesignIsTheRunWithoutASearch) {
  std::mt19937 rng(34);
  int same = 0;
  for (int c = 0; c < 12; c++) {
    scratchDir dir;
    writeFile(dir.file("g.tre"), randomGeneSet(&rng, 6 + (int)(rng() % 40), 3 + (int)(rng() % 9)));
    runResult a = runTavrin(dir.path, {"genes=g.tre", "otre=a.tre", "search=design"});
    runResult b = runTavrin(dir.path, {"genes=g.tre", "otre=b.tre", "search=local"});
    ASSERT_EQ(a.exitCode, b.exitCode) << c;
    if (a.exitCode != 0) continue;
    EXPECT_EQ(a.out.find("search "), std::string::npos) << a.out;
    if (readStages(b.out).kept != "design") continue;
    EXPECT_EQ(readFile(dir.file("a.tre")), readFile(dir.file("b.tre"))) << c;
    same++;
  }
  EXPECT_GE(same, 1);
}

TEST(geneSearchRun, StartTreeFaults) {
  scratchDir dir;
  writeFile(dir.file("g.tre"), "((a,b),(c,d),e);\n((a,c),(b,e),d);\n((a,b),(c,e),d);\n");
  struct faultCase {
    const char *start;
    std::vector<std::string> args;
    int code;
    const char *text;
  } cases[] = {
      {"((a,b),(c,d),e);", {"search=local"}, 0, ""},
      {"((a,b),(c,d));", {"search=local"}, 8, "start=s.tre: the tree lacks taxon 'e'"},
      {"((a,b),(c,d),(e,z));",
       {"search=deep"},
       8,
       "start=s.tre: taxon 'z' is not in the run's tree"},
      {"((a,b),(c,a),(e,d));", {"search=local"}, 8, "start=s.tre: taxon 'a' is named twice"},
      {"((a,b),(c,d),e);", {}, 0, ""},
      {"((a,b),(c,d),e);", {"search=design"}, 2, "start= needs search=local or search=deep"},
      {"((a,b),(c,d),e);", {"search=wide"}, 2, "search=wide is not design, local or deep"},
  };
  for (const faultCase &f : cases) {
    writeFile(dir.file("s.tre"), std::string(f.start) + "\n");
    std::vector<std::string> args = {"genes=g.tre", "otre=t.tre", "start=s.tre"};
    args.insert(args.end(), f.args.begin(), f.args.end());
    runResult r = runTavrin(dir.path, args);
    EXPECT_EQ(r.exitCode, f.code) << f.start << "\n" << r.out;
    EXPECT_NE(r.out.find(f.text), std::string::npos) << f.start << "\n" << r.out;
    if (f.code == 0) {
      stageLines s = readStages(r.out);
      ASSERT_FALSE(s.names.empty()) << r.out;
      EXPECT_EQ(s.names[0], "start");
    }
  }
}

}  // namespace

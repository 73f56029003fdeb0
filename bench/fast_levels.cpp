// fast_levels: runs the fast mode on a quartet file with its settings chosen
// on the command line, writes the tree, and prints what the levels did: the
// settings, the wall time, a table of the levels by depth, and how many
// ranks of a machine set would be kept busy if each rank took whole levels
// (a greedy schedule of the measured level tree).  The figures the bench
// README's tables and its plan for several machines come from.
//
//   fast_levels qrtt=<file> otre=<tree> [threads=8] [seed=1] [min=10]
//               [max=280] [tol=0.03] [share=0.4] [stall=50] [passes=0]
//
// The schedule is given for k = 0 to 3: the levels above depth k taken as
// split by rows over all ranks (their time divided by the rank count), the
// others as whole levels, each on one rank.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <queue>
#include <string>
#include <vector>

#include "fast/fast_run.h"
#include "fast_bench_util.h"
#include "io/atomic_output_files.h"
#include "io/quartets.h"
#include "tree/printers.h"

// The makespan of the level tree on `ranks` ranks.  The levels above depth
// `split` run first, one at a time, each split by rows over every rank (its
// time divided by the rank count); then every level below starts once its
// parent has ended, on the first rank free, the longest ready level first.
static double schedule(const std::vector<fastLevelRecord> &levels, int ranks, int split) {
  std::map<long long, size_t> at;
  for (size_t i = 0; i < levels.size(); i++) at[levels[i].id] = i;
  std::vector<std::vector<size_t>> sons(levels.size());
  std::priority_queue<std::pair<double, size_t>> ready;
  double now = 0;
  for (size_t i = 0; i < levels.size(); i++) {
    if (levels[i].depth < split)
      now += levels[i].seconds / ranks;
    else if (levels[i].parent < 0 || levels[i].depth == split)
      ready.push({levels[i].seconds, i});
    else
      sons[at[levels[i].parent]].push_back(i);
  }
  typedef std::pair<double, size_t> event;  // (end time, level)
  std::priority_queue<event, std::vector<event>, std::greater<event>> running;
  double end = now;
  while (!ready.empty() || !running.empty()) {
    while ((int)running.size() < ranks && !ready.empty()) {
      size_t i = ready.top().second;
      ready.pop();
      running.push({now + levels[i].seconds, i});
    }
    event e = running.top();
    running.pop();
    now = e.first;
    end = std::max(end, now);
    for (size_t s : sons[e.second]) ready.push({levels[s].seconds, s});
  }
  return end;
}

int main(int argc, char **argv) {
  const char *qrtFile = keyValue(argc, argv, "qrtt=");
  const char *treeFile = keyValue(argc, argv, "otre=");
  if (qrtFile == nullptr || treeFile == nullptr) {
    fprintf(stderr,
            "usage: fast_levels qrtt=<file> otre=<tree> [threads=] [seed=] [min=] [max=] "
            "[tol=] [share=] [stall=] [passes=]\n");
    return 2;
  }
  auto number = [&](const char *key, double fallback) {
    const char *text = keyValue(argc, argv, key);
    return text != nullptr ? atof(text) : fallback;
  };
  fastRunSettings settings;
  settings.threads = (int)number("threads=", 8);
  settings.seed = (uint64_t)number("seed=", 1);
  settings.search.cut.minSweeps = (int)number("min=", settings.search.cut.minSweeps);
  settings.search.cut.maxSweeps = (int)number("max=", settings.search.cut.maxSweeps);
  settings.search.cut.tolerance = number("tol=", settings.search.cut.tolerance);
  settings.search.bisectShare = number("share=", settings.search.bisectShare);
  settings.search.cut.refine.stallMoves =
      (int)number("stall=", settings.search.cut.refine.stallMoves);
  settings.search.cut.refine.maxPasses =
      (int)number("passes=", settings.search.cut.refine.maxPasses);

  qrtNode *quartets = nullptr;
  eleNode *elements = nullptr;
  int maxEle = -1;
  FILE *quiet = freopen("/dev/null", "w", stdout);
  (void)quiet;
  int64_t qrtCount = readQuartets(qrtFile, &quartets, &elements, &maxEle);
  auto started = std::chrono::steady_clock::now();
  fastRunReport report;
  treeNode *root = solveFast(quartets, elements, qrtCount, maxEle, settings, &report);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (root == nullptr) {
    fprintf(stderr, "no usable cut at a level of %d species and %lld quartets\n", report.failedN,
            (long long)report.failedQ);
    return 8;
  }
  writeFastTree(treeFile, root);

  FILE *o = stderr;
  fprintf(o, "settings: threads %d seed %llu min %d max %d tol %g share %g stall %d passes %d\n",
          settings.threads, (unsigned long long)settings.seed, settings.search.cut.minSweeps,
          settings.search.cut.maxSweeps, settings.search.cut.tolerance, settings.search.bisectShare,
          settings.search.cut.refine.stallMoves, settings.search.cut.refine.maxPasses);
  long long cuts = 0, sweeps = 0;
  double levelSeconds = 0;
  for (const fastLevelRecord &l : report.levels) {
    cuts += l.cuts;
    sweeps += l.sweeps;
    levelSeconds += l.seconds;
  }
  fprintf(o, "solve: %.3f s wall, %zu levels, %lld cuts, %.1f sweeps a cut, %.3f s in levels\n",
          wall, report.levels.size(), cuts, cuts > 0 ? (double)sweeps / (double)cuts : 0.0,
          levelSeconds);
  for (const fastLevelRecord &l : report.levels)
    if (l.depth == 0)
      fprintf(o, "first level: %.3f s: graph %.3f, sweeps %.3f, planes %.3f, refinement %.3f\n",
              l.seconds, l.graphSeconds, l.stages.sweepSeconds, l.stages.planeSeconds,
              l.stages.refineSeconds);
  std::map<int, std::vector<const fastLevelRecord *>> byDepth;
  for (const fastLevelRecord &l : report.levels) byDepth[l.depth].push_back(&l);
  fprintf(o,
          "| depth | levels | largest n | species in all | quartets in all | seconds in all | "
          "longest level s |\n|---:|---:|---:|---:|---:|---:|---:|\n");
  for (auto &d : byDepth) {
    long long species = 0, q = 0;
    int largest = 0;
    double seconds = 0, longest = 0;
    for (const fastLevelRecord *l : d.second) {
      species += l->n;
      q += l->Q;
      largest = std::max(largest, l->n);
      seconds += l->seconds;
      longest = std::max(longest, l->seconds);
    }
    bool show = d.first < 12 || d.first % 10 == 0 || d.first == byDepth.rbegin()->first;
    if (show)
      fprintf(o, "| %d | %zu | %d | %lld | %lld | %.3f | %.3f |\n", d.first, d.second.size(),
              largest, species, q, seconds, longest);
  }
  fprintf(o,
          "schedule of the level tree on R ranks (level times as measured): makespan in s "
          "(busy share) with the levels above depth k split by rows over all ranks\n");
  fprintf(o, "| ranks | k = 0 | k = 1 | k = 2 | k = 3 |\n|---:|---:|---:|---:|---:|\n");
  for (int ranks : {1, 2, 4, 8, 16, 32, 64, 128}) {
    fprintf(o, "| %d |", ranks);
    for (int k = 0; k <= 3; k++) {
      double span = schedule(report.levels, ranks, k);
      fprintf(o, " %.2f (%.2f) |", span, span > 0 ? levelSeconds / (span * ranks) : 0.0);
    }
    fprintf(o, "\n");
  }
  return 0;
}

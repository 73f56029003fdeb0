// fast_ranks: the fast mode over MPI ranks with what it did, for the bench
// README's tables and its model of a cluster.  Under mpirun (or alone, as one
// rank):
//
//   mpirun -n R fast_ranks qrtt=<file> otre=<tree> [threads=3] [seed=1] [split=<depth>]
//
// Rank 0 reads the file, every rank takes its part, rank 0 writes the tree
// and prints: the times of the reading and of the run, the levels the ranks
// shared (their size, cuts, sweeps, stages and time), how many levels went
// whole, what rank 0's exchanges moved (calls and bytes of each kind: every
// rank makes the same calls), and each rank's peak resident memory.
#include "fast/fast_ranks.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/ranks.h"
#include "fast/fast_run.h"
#include "fast_bench_util.h"
#include "io/quartets.h"

static double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int main(int argc, char **argv) {
  startRanks(&argc, &argv);
  const char *qrtFile = keyValue(argc, argv, "qrtt=");
  const char *treeFile = keyValue(argc, argv, "otre=");
  if (qrtFile == nullptr || treeFile == nullptr) {
    fprintf(stderr,
            "usage: [mpirun -n R] fast_ranks qrtt=<file> otre=<tree> [threads=3] "
            "[seed=1] [split=<depth>]\n");
    return 2;
  }
  fastRunSettings settings;
  const char *threads = keyValue(argc, argv, "threads="), *seed = keyValue(argc, argv, "seed=");
  settings.threads = threads != nullptr ? atoi(threads) : 3;
  settings.seed = seed != nullptr ? strtoull(seed, nullptr, 10) : 1;
  if (const char *split = keyValue(argc, argv, "split=")) {
    settings.split = atoi(split);
    settings.splitGiven = true;
  }
  bool root = rankIndex() == 0;
  if (!root && freopen("/dev/null", "w", stdout) == nullptr) return 9;

  auto started = std::chrono::steady_clock::now();
  qrtNode *quartets = nullptr;
  eleNode *elements = nullptr;
  int maxEle = -1;
  int64_t qrtCount = 0;
  if (root) qrtCount = readQuartets(qrtFile, &quartets, &elements, &maxEle);
  double readSeconds = since(started);
  ranksBarrier();
  started = std::chrono::steady_clock::now();
  fastRunReport report;
  rankRunReport ranks;
  treeNode *tree =
      solveFastOnRanks(quartets, elements, qrtCount, maxEle, true, settings, &report, &ranks);
  double runSeconds = since(started);
  rankTraffic traffic = ranksTraffic();
  endRanks();
  if (!root) return 0;
  if (tree == nullptr) {
    printf("no usable cut for a level of %d species and %lld quartets\n", report.failedN,
           (long long)report.failedQ);
    return 8;
  }
  writeFastTree(treeFile, tree);

  printf("ranks %d, threads %d a rank, split depth %d%s\n", (int)ranks.peakKiB.size(),
         settings.threads,
         settings.split >= 0 ? settings.split : defaultSplitDepth((int)ranks.peakKiB.size()),
         settings.splitGiven ? " (given)" : "");
  printf(
      "read %.2f s, run %.2f s: first level sent %.2f s, shared levels %.2f s, whole levels "
      "%.2f s, trees joined %.2f s (rank 0)\n",
      readSeconds, runSeconds, ranks.sendSeconds, ranks.sharedSeconds, ranks.wholeSeconds,
      ranks.joinSeconds);
  printf("shared levels %d, whole levels %d; each rank's whole levels (s):", ranks.splitLevels,
         ranks.wholeLevels);
  for (double seconds : ranks.wholeSecondsOfRank) printf(" %.2f", seconds);
  printf("\n");
  printf("%6s %5s %8s %10s %8s %5s %7s %8s %8s %8s\n", "id", "depth", "n", "Q", "seconds", "cuts",
         "sweeps", "sweep s", "plane s", "refine s");
  // The shared levels are the report's first, in the order solved.
  for (size_t k = 0; k < (size_t)ranks.splitLevels; k++) {
    const fastLevelRecord &l = report.levels[k];
    printf("%6lld %5d %8d %10lld %8.3f %5d %7d %8.3f %8.3f %8.3f\n", l.id, l.depth, l.n,
           (long long)l.Q, l.seconds, l.cuts, l.sweeps, l.stages.sweepSeconds,
           l.stages.planeSeconds, l.stages.refineSeconds);
  }
  const char *kinds[kRanksKinds] = {"combine (moves)",     "sum and max", "gather (sweeps)",
                                    "exchange (quartets)", "broadcast",   "point to point"};
  printf("rank 0's exchanges:\n");
  for (int k = 0; k < kRanksKinds; k++)
    printf("  %-20s %10lld calls %14lld bytes\n", kinds[k], traffic.calls[k], traffic.bytes[k]);
  printf("peak memory of each rank (MiB):");
  for (int64_t kib : ranks.peakKiB) printf(" %lld", (long long)((kib + 512) / 1024));
  printf("\n");
  return 0;
}

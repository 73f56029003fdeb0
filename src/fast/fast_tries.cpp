// The tries of the fast mode and the score that picks among them.  A tree is
// scored without its text: a walk from the root gives the pre-order father
// array and the species of each leaf rank that tavrin-score builds from the
// written tree, and any pre-order of a tree pairs every quartet as any other
// does, so the count is the one tavrin-score prints for the written tree.
#include "fast/fast_tries.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "companions/quartet_judge.h"
#include "companions/score.h"
#include "tree/nodes.h"

namespace {

// Records judged by one task.
constexpr size_t kScoreBlock = (size_t)1 << 16;

// The pre-order father array of the tree under `root` and the species id of
// each leaf by rank.
void treeFathers(const treeNode *root, std::vector<int> *father, std::vector<int> *idOfRank) {
  std::vector<std::pair<const treeNode *, int>> stack{{root, -1}};
  while (!stack.empty()) {
    const treeNode *node = stack.back().first;
    int up = stack.back().second;
    stack.pop_back();
    int index = (int)father->size();
    father->push_back(up);
    if (node->son == nullptr) idOfRank->push_back(node->val);
    for (const treeNode *s = node->son; s != nullptr; s = s->brother) stack.push_back({s, index});
  }
}

}  // namespace

int64_t fastTreeSatisfied(const treeNode *root, const qrtNode *quartets, int threads) {
  std::vector<int> father, idOfRank;
  treeFathers(root, &father, &idOfRank);
  quartetJudge judge;
  bool built = buildQuartetJudge(father.data(), (int)father.size(), &judge);
  assert(built);
  (void)built;
  speciesRanks ranks;
  buildSpeciesRanks(idOfRank, &ranks);

  // The list in blocks, each judged on its own and the blocks' sums added.
  std::vector<const qrtNode *> starts;
  size_t at = 0;
  for (const qrtNode *q = quartets; q != nullptr; q = q->next, at++)
    if (at % kScoreBlock == 0) starts.push_back(q);
  std::vector<int64_t> sums(starts.size(), 0);
  auto judgeBlock = [&](size_t b) {
    scoreCounts counts = {0, 0, 0, 0, 0, 0};
    int64_t satisfied = 0;
    int r[4];
    const qrtNode *q = starts[b];
    for (size_t k = 0; k < kScoreBlock && q != nullptr; k++, q = q->next)
      if (scoreQuartet(&judge, &ranks, q->sp, &counts, r) == 0) satisfied += (int64_t)q->count;
    assert(counts.missing == 0 && counts.repeated == 0);
    sums[b] = satisfied;
  };
  if (threads <= 1 || starts.size() <= 1) {
    for (size_t b = 0; b < starts.size(); b++) judgeBlock(b);
  } else {
    tbb::global_control most(tbb::global_control::max_allowed_parallelism, (size_t)threads);
    tbb::task_arena arena(threads);
    arena.execute(
        [&] { tbb::parallel_for((size_t)0, starts.size(), [&](size_t b) { judgeBlock(b); }); });
  }
  int64_t satisfied = 0;
  for (int64_t s : sums) satisfied += s;
  return satisfied;
}

namespace {

// "satisfied S of Q (S/Q)", as the try and best lines end.
std::string satisfiedText(int64_t satisfied, int64_t qrtCount) {
  char text[128];
  snprintf(text, sizeof text, "satisfied %lld of %lld (%.6f)", (long long)satisfied,
           (long long)qrtCount, (double)satisfied / (double)qrtCount);
  return text;
}

}  // namespace

std::string fastTryLine(int number, const fastTry &attempt, int64_t qrtCount,
                        const fastRunReport &failure) {
  std::string line = "try " + std::to_string(number) + ": seed " + std::to_string(attempt.seed);
  if (attempt.failed)
    return line + ", no usable cut for a level of " + std::to_string(failure.failedN) +
           " species and " + std::to_string(failure.failedQ) + " quartets\n";
  return line + ", " + satisfiedText(attempt.satisfied, qrtCount) + "\n";
}

std::string fastBestLine(int tries, const fastTry &best, int64_t qrtCount) {
  return "best of " + std::to_string(tries) + (tries == 1 ? " try" : " tries") + ": seed " +
         std::to_string(best.seed) + ", " + satisfiedText(best.satisfied, qrtCount) + "\n";
}

treeNode *solveFastTries(const qrtNode *quartets, const eleNode *elements, int64_t qrtCount,
                         int maxEle, const fastRunSettings &settings, int tries, fastTry *best,
                         fastRunReport *failure) {
  treeNode *kept = nullptr;
  bool anyFailed = false;
  for (int t = 0; t < tries; t++) {
    fastRunSettings one = settings;
    one.seed = settings.seed + (uint64_t)t;  // wraps past 2^64 - 1
    fastRunReport report;
    treeNode *root = solveFast(quartets, elements, qrtCount, maxEle, one, &report);
    fastTry attempt = {one.seed, root == nullptr, 0};
    if (root != nullptr) attempt.satisfied = fastTreeSatisfied(root, quartets, settings.threads);
    fputs(fastTryLine(t + 1, attempt, qrtCount, report).c_str(), stdout);
    fflush(stdout);
    if (root == nullptr) {
      if (!anyFailed) *failure = report;
      anyFailed = true;
      continue;
    }
    if (kept == nullptr || attempt.satisfied > best->satisfied) {
      freeTree(kept);
      kept = root;
      *best = attempt;
    } else {
      freeTree(root);
    }
  }
  return kept;
}

// The cut-and-recurse step: one level's cut, its split into two sides, and the
// join of the sides' trees.
#include "reconstruction/find_cut.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <type_traits>

#include "base/alloc.h"
#include "base/exit_codes.h"
#include "base/fatal.h"
#include "base/progress_line.h"
#include "io/quartets.h"
#include "reconstruction/quartet_graph.h"
#include "reconstruction/ratio_search.h"
#include "reconstruction/routing.h"
#include "tree/nodes.h"
#include "tree/reroot.h"

treeProgress runTreeProgress;

void startTreeProgress(const char *prefix, int species) {
  runTreeProgress.placed.store(0, std::memory_order_relaxed);
  runTreeProgress.cutting.store(0, std::memory_order_relaxed);
  std::string name = prefix;
  // The count dips by two at every join, whose side trees each held the
  // other side's outgroup leaf; the line shows the most it has reached, which
  // passes the species placed by at most two for every join still to come on
  // the path from the first level down to the level in hand, and is exact at
  // the end.
  startProgressLine([name, species, most = 0LL](double seconds) mutable {
    long long placed = runTreeProgress.placed.load(std::memory_order_relaxed);
    most = std::min(std::max(most, placed), (long long)species);
    int cutting = runTreeProgress.cutting.load(std::memory_order_relaxed);
    std::string text =
        name + ": " + std::to_string(most) + " of " + std::to_string(species) + " species placed";
    if (cutting > 0) text += ", cutting a level of " + std::to_string(cutting);
    char time[32];
    snprintf(time, sizeof time, ", %.0f s", seconds);
    return text + time;
  });
}

void stopTreeProgress() {
  runTreeProgress.cutting.store(0, std::memory_order_relaxed);
  stopProgressLine();
}

// The records of a list.
static long long listLength(const eleNode *list) {
  long long length = 0;
  for (; list != nullptr; list = list->next) length++;
  return length;
}

void writeFailureReport(FILE *log, int n, const qrtNode *quartets, int64_t qrtCount,
                        const int *localIndex) {
  time_t now = time(nullptr);
  fprintf(log, "%s-----------------------\n", asctime(localtime(&now)));
  fprintf(log, "ERROR ERROR ERROR: ");
  fprintf(log, "An invalid part was returned for graphSize %d and #qrt %lld\n", n,
          (long long)qrtCount);
  long long count = 0;
  for (const qrtNode *q = quartets; q != nullptr; q = q->next)
    for (uint32_t copy = 0; copy < q->count; copy++, count++)
      fprintf(log, "quartet %lld: %d,%d|%d,%d converted to %d,%d|%d,%d\n", count, q->sp[0],
              q->sp[1], q->sp[2], q->sp[3], localIndex[q->sp[0]], localIndex[q->sp[1]],
              localIndex[q->sp[2]], localIndex[q->sp[3]]);
}

// Appends the report to the run log and ends the run.  A log that cannot be
// opened is named on standard output, and the report goes there instead.
[[noreturn]] static void reportFailedCut(int n, const qrtNode *quartets, int64_t qrtCount,
                                         const int *localIndex) {
  breakProgressLine();
  fflush(stdout);
  FILE *log = fopen(kRunLog, "a");
  if (log == nullptr) {
    printf("ERROR ERROR ERROR: cannot open the run log %s (%s); its report follows\n", kRunLog,
           strerror(errno));
    writeFailureReport(stdout, n, quartets, qrtCount, localIndex);
  } else {
    writeFailureReport(log, n, quartets, qrtCount, localIndex);
    if (fclose(log) != 0)
      printf("ERROR ERROR ERROR: writing the run log %s failed (%s)\n", kRunLog, strerror(errno));
  }
  fflush(stdout);
  exit(EXIT_BAD_INPUT);
}

// Fills the level's count matrices of type C from its quartets, checks the
// count, and searches: int counts with 64-bit weights, or, on a level whose
// weights could pass 64 bits, 64-bit counts with 128-bit weights, which gives
// the same cut wherever the narrow form does not overflow.
template <class C>
static int *countAndSearch(int n, const qrtNode *quartets, int64_t qrtCount,
                           const int *localIndex) {
  // The narrow form's weights and scores fit in 64 bits only up to here.
  assert((!std::is_same<C, int>::value || qrtCount <= kNarrowLevelQuartets));
  size_t size = (size_t)n;
  C *goodEdges = (C *)my_calloc(size * size, sizeof(C));
  C *badEdges = (C *)my_calloc(size * size, sizeof(C));
  int64_t counted = 0;
  for (const qrtNode *q = quartets; q != nullptr; q = q->next) {
    handleQuartet(q, localIndex, n, goodEdges, badEdges);
    counted += q->count;
  }
  if (counted != qrtCount)
    fatal(EXIT_LEVEL_CHECK,
          "ERROR ERROR ERROR: number of quartets %lld is not what I saw %lld in findCut\n\n",
          (long long)qrtCount, (long long)counted);
  int *part;
  if constexpr (std::is_same<C, int>::value)
    part = paraSearch(n, goodEdges, badEdges, qrtCount);
  else
    part = paraSearchWide(n, goodEdges, badEdges, qrtCount);
  free(goodEdges);
  free(badEdges);
  return part;
}

int *searchLevel(int n, const qrtNode *quartets, int64_t qrtCount, const int *localIndex,
                 bool wide) {
  return wide ? countAndSearch<int64_t>(n, quartets, qrtCount, localIndex)
              : countAndSearch<int>(n, quartets, qrtCount, localIndex);
}

treeNode *find_cut(eleNode *elements, int n, qrtNode *quartets, int64_t qrtCount, int maxEle,
                   int *nodeCounter) {
  int *localIndex = (int *)my_calloc((size_t)maxEle + 4, sizeof(int));
  for (size_t i = 0; i < (size_t)maxEle + 4; i++) localIndex[i] = -1;
  int index = 0;
  for (eleNode *e = elements; e != nullptr; e = e->next) localIndex[e->ele] = index++;
  runTreeProgress.cutting.store(n, std::memory_order_relaxed);

  // A pair's count is at most the level's quartet count, and the weights grow
  // with its square.
  int *part = searchLevel(n, quartets, qrtCount, localIndex, qrtCount > kNarrowLevelQuartets);
  if (part == nullptr) reportFailedCut(n, quartets, qrtCount, localIndex);

  treeNode *root = splitElements(elements, quartets, part, localIndex, maxEle, nodeCounter);
  if (n >= 100) {
    progressQuiet quiet;
    printf("Returning a tree of size %d\n", n);
  }
  free(localIndex);
  return root;
}

// Solves one side: a star when it received no quartets, otherwise the deeper
// level over its covered elements with the uncovered ones hung under its root.
static treeNode *solveSide(eleNode *elements, qrtNode *quartets, int64_t qrtCount, const int *part,
                           int side, int outgroup, const int *localIndex, int maxEle,
                           int *nodeCounter) {
  if (qrtCount == 0) {
    // Nothing routed here: the list's own records are the star's leaves.
    runTreeProgress.placed.fetch_add(listLength(elements), std::memory_order_relaxed);
    return make_star_tree(elements, nodeCounter);
  }
  int coveredCount = 0;
  eleNode *uncovered = nullptr;
  add_outgroup(quartets, &elements, &coveredCount, &uncovered, part, side, outgroup, localIndex,
               maxEle);
  treeNode *root = find_cut(elements, coveredCount, quartets, qrtCount, maxEle, nodeCounter);
  if (uncovered != nullptr) {
    runTreeProgress.placed.fetch_add(listLength(uncovered), std::memory_order_relaxed);
    addUncovered(root, uncovered, nodeCounter);
  }
  return root;
}

void divideElements(eleNode *elements, const int *part, const int *localIndex, eleNode *sides[2],
                    int lastPlaced[2]) {
  eleNode **tails[2] = {&sides[0], &sides[1]};
  sides[0] = sides[1] = nullptr;
  lastPlaced[0] = lastPlaced[1] = -1;
  while (elements != nullptr) {
    eleNode *next = elements->next;
    int side = part[localIndex[elements->ele]] == 0 ? 0 : 1;
    *tails[side] = elements;
    tails[side] = &elements->next;
    lastPlaced[side] = elements->ele;
    elements = next;
  }
  *tails[0] = nullptr;
  *tails[1] = nullptr;
  // Each side gives the other its last placed element as representative.
  assert(lastPlaced[0] != -1 && lastPlaced[1] != -1);
  addElement2list(&sides[0], lastPlaced[1]);
  addElement2list(&sides[1], lastPlaced[0]);
}

treeNode *splitElements(eleNode *elements, qrtNode *quartets, int *part, const int *localIndex,
                        int maxEle, int *nodeCounter) {
  eleNode *sides[2];
  int lastPlaced[2];
  divideElements(elements, part, localIndex, sides, lastPlaced);

  qrtNode *quartets0 = nullptr, *quartets1 = nullptr;
  int64_t count0 = 0, count1 = 0;
  splitQuartets(quartets, part, localIndex, &quartets0, &count0, &quartets1, &count1);

  treeNode *tree0 = solveSide(sides[0], quartets0, count0, part, 0, lastPlaced[1], localIndex,
                              maxEle, nodeCounter);
  treeNode *tree1 = solveSide(sides[1], quartets1, count1, part, 1, lastPlaced[0], localIndex,
                              maxEle, nodeCounter);
  free(part);
  runTreeProgress.placed.fetch_sub(2, std::memory_order_relaxed);  // the two outgroup leaves
  return join_trees(tree0, lastPlaced[1], tree1, lastPlaced[0], maxEle, nodeCounter);
}

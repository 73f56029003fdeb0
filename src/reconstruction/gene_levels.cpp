// The cut-and-recurse step on gene trees: the same cut, split, routing, stars
// and joins as find_cut and splitElements, with each side's counts taken from
// the gene trees through the side's block map instead of from routed records.
#include "reconstruction/gene_levels.h"

#include <cassert>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

#include "base/alloc.h"
#include "base/exit_codes.h"
#include "base/progress_line.h"
#include "cut/sphere_cut.h"
#include "io/quartets.h"
#include "io/run_log.h"
#include "reconstruction/count_search.h"
#include "reconstruction/find_cut.h"
#include "reconstruction/ratio_search.h"
#include "reconstruction/search_ahead.h"
#include "tree/nodes.h"
#include "tree/reroot.h"

void writeGeneFailureReport(FILE *log, int n, int64_t Q, const eleNode *elements) {
  time_t now = time(nullptr);
  fprintf(log, "%s-----------------------\n", asctime(localtime(&now)));
  fprintf(log, "ERROR ERROR ERROR: ");
  fprintf(log, "An invalid part was returned for graphSize %d and #qrt %" PRId64 "\n", n, Q);
  int index = 0;
  for (const eleNode *e = elements; e != nullptr; e = e->next, index++)
    fprintf(log, "element %d: %d\n", index, e->ele);
}

// Appends the report to the run log, names the failure on standard error and
// ends the run; a log that cannot be opened is named on standard output, and
// the report goes there instead.
[[noreturn]] static void reportFailedGeneCut(int n, int64_t Q, const eleNode *elements) {
  breakProgressLine();
  fflush(stdout);
  FILE *log = fopen(kRunLog, "a");
  const char *reportIn = log != nullptr ? kRunLog : "standard output";
  if (log == nullptr) {
    printf("ERROR ERROR ERROR: cannot open the run log %s (%s); its report follows\n", kRunLog,
           strerror(errno));
    writeGeneFailureReport(stdout, n, Q, elements);
  } else {
    writeGeneFailureReport(log, n, Q, elements);
    if (fclose(log) != 0)
      printf("ERROR ERROR ERROR: writing the run log %s failed (%s)\n", kRunLog, strerror(errno));
  }
  fflush(stdout);
  // Standard output says nothing of the failure; standard error names it.
  fprintf(stderr,
          "ERROR ERROR ERROR: no usable cut for a level of %d elements and %" PRId64
          " quartets; its report is in %s\n",
          n, Q, reportIn);
  exit(EXIT_BAD_INPUT);
}

// Allocates a block map of maxEle + 4 entries, every one -1.
static int *emptyBlockMap(int maxEle) {
  size_t size = (size_t)maxEle + 4;
  int *map = (int *)my_malloc(size * sizeof(int));
  for (size_t s = 0; s < size; s++) map[s] = -1;
  return map;
}

// Every counting thread holds two n x n scratch matrices of its own; a
// replicate's, which count beside other replicates, stay within this many
// bytes together.  The run's own tree counts one level at a time, while no
// cut is in flight, and its counting threads may take what the cuts in flight
// may (aheadMemoryBudget()).
static const size_t kThreadScratchBytes = (size_t)1 << 28;
static const size_t kCountNodesPerThread = 100000;

// The records of a list.
static long long listLength(const eleNode *list) {
  long long length = 0;
  for (; list != nullptr; list = list->next) length++;
  return length;
}

// The counts of n elements under `blockOf`, in two new n x n matrices, from
// the whole trees of the forest (`trees` null) or from the trees the level
// above kept; *kept receives this level's own reduced trees, its elements
// named by speciesOf (n species ids).  With `shown`, the progress line names
// the level from here on.  The run's own levels count on as many threads as
// the cuts' memory budget, less the counts themselves, holds scratch for; a
// replicate's, or a side counted `ahead` of its turn beside the run's own
// work, within kThreadScratchBytes.
static int64_t countLevel(const geneForest *forest, const levelTrees *trees, const int *blockOf,
                          int n, const int *speciesOf, int64_t **goodEdges, int64_t **badEdges,
                          levelTrees *kept, bool shown, bool ahead) {
  if (shown) runTreeProgress.cutting.store(n, std::memory_order_relaxed);
  size_t size = (size_t)n;
  *goodEdges = (int64_t *)my_calloc(size * size, sizeof(int64_t));
  *badEdges = (int64_t *)my_calloc(size * size, sizeof(int64_t));
  size_t perThread = 2 * size * size * sizeof(int64_t);
  size_t budget = aheadMemoryBudget();
  size_t scratch = forest->stream != nullptr || ahead ? kThreadScratchBytes
                   : budget > perThread               ? budget - perThread
                                                      : 0;
  size_t affordable = perThread > 0 ? scratch / perThread : 1;
  int threads = forest->threads;
  if ((size_t)threads > affordable) threads = affordable > 0 ? (int)affordable : 1;
  // A thread is worth starting for every kCountNodesPerThread nodes to
  // reduce and every row of the counts to add up.
  size_t nodes = 0;
  if (trees != nullptr)
    nodes = trees->father.size();
  else
    for (size_t t = 0; t < forest->count; t++) nodes += (size_t)forest->trees[t].count;
  size_t worth = 1 + (nodes + size * size) / kCountNodesPerThread;
  if ((size_t)threads > worth) threads = (int)worth;
  if (trees == nullptr)
    return addGeneLevelCountsKeeping(forest->trees, forest->weights, forest->count, blockOf, n,
                                     *goodEdges, *badEdges, threads, speciesOf, kept);
  std::vector<geneTreeView> views;
  viewLevelTrees(*trees, &views);
  return addGeneLevelCountsKeeping(views.data(), trees->times.data(), views.size(), blockOf, n,
                                   *goodEdges, *badEdges, threads, speciesOf, kept);
}

// What a side of a level needs before its search: its counts and reduced
// trees, its covered elements (those some counted quartet names) in list
// order with their counts and block map, and the elements no quartet names.
// None of it draws a random number, so a side may be made ready on another
// thread while the run works elsewhere.
struct readySide {
  eleNode *list;       // the side's list, while it is a star
  int64_t Q;           // 0: the side is a star
  eleNode *covered;    // representative in front
  eleNode *uncovered;  // null when every element is covered
  int c;               // covered elements
  int64_t *goodEdges, *badEdges;
  int *sideBlock;
  levelTrees *trees;
};

// Makes one side of a level ready.  `list` is the side's element list with
// its representative in front; `part`, `blockOf` and `trees` are the
// level's.  The side's block map sends the side's own elements' species to
// their places in the list and every species of the other side to the
// representative.  Relinks `list` into the covered and uncovered lists;
// borrows the rest.  `ahead`: made ready beside the run's own work.
static readySide readyGeneSide(eleNode *list, int side, const int *part, const int *blockOf, int n,
                               const geneForest *forest, const levelTrees *trees, bool ahead) {
  std::vector<int> placeOf((size_t)n, 0);  // level index -> index in the side list
  std::vector<int> speciesOf;              // index in the side list -> species id
  int m = 0;
  for (eleNode *e = list; e != nullptr; e = e->next, m++) {
    if (m > 0) placeOf[(size_t)blockOf[e->ele]] = m;
    speciesOf.push_back(e->ele);
  }
  for (int i = 0; i < n; i++)
    if ((part[i] != 0) != (side != 0)) placeOf[(size_t)i] = 0;
  size_t mapSize = (size_t)forest->maxEle + 4;
  readySide ready = {};
  ready.list = list;
  ready.sideBlock = (int *)my_malloc(mapSize * sizeof(int));
  int *sideBlock = ready.sideBlock;
  for (size_t s = 0; s < mapSize; s++)
    sideBlock[s] = blockOf[s] < 0 ? -1 : placeOf[(size_t)blockOf[s]];

  ready.trees = new levelTrees;
  ready.Q = countLevel(forest, trees, sideBlock, m, speciesOf.data(), &ready.goodEdges,
                       &ready.badEdges, ready.trees, false, ahead);
  if (ready.Q == 0) return ready;
  int64_t *goodEdges = ready.goodEdges, *badEdges = ready.badEdges;

  // Covered elements: those some counted quartet names, that is those whose
  // row of goodEdges is not all zero.
  size_t size = (size_t)m;
  std::vector<int> newIndex(size, -1);
  eleNode *covered = nullptr, *uncovered = nullptr;
  eleNode **coveredTail = &covered, **uncoveredTail = &uncovered;
  int c = 0, index = 0;
  for (eleNode *e = list, *next; e != nullptr; e = next, index++) {
    next = e->next;
    const int64_t *row = goodEdges + (size_t)index * size;
    bool named = false;
    for (size_t j = 0; j < size && !named; j++) named = row[j] != 0;
    if (named) {
      newIndex[(size_t)index] = c++;
      *coveredTail = e;
      coveredTail = &e->next;
    } else {
      *uncoveredTail = e;
      uncoveredTail = &e->next;
    }
  }
  *coveredTail = nullptr;
  *uncoveredTail = nullptr;
  ready.covered = covered;
  ready.uncovered = uncovered;
  ready.c = c;

  if (c < m) {
    // Drop the uncovered rows and columns in place; kept entries only move
    // towards the front, so nothing is overwritten before it is read.
    size_t kept = (size_t)c;
    for (size_t i = 0; i < size; i++) {
      if (newIndex[i] < 0) continue;
      for (size_t j = 0; j < size; j++) {
        if (newIndex[j] < 0) continue;
        size_t to = (size_t)newIndex[i] * kept + (size_t)newIndex[j];
        goodEdges[to] = goodEdges[i * size + j];
        badEdges[to] = badEdges[i * size + j];
      }
    }
    for (size_t s = 0; s < mapSize; s++)
      if (sideBlock[s] >= 0) sideBlock[s] = newIndex[(size_t)sideBlock[s]];
  }
  return ready;
}

// Solves a side made ready: a side without quartets is a star; otherwise
// the elements that no quartet names are left out of the deeper level and
// hung under its root, as the run on records does.  Consumes everything
// `ready` holds.
static treeNode *solveReadySide(const readySide &ready, const geneForest *forest,
                                int *nodeCounter) {
  if (ready.Q == 0) {
    delete ready.trees;
    free(ready.goodEdges);
    free(ready.badEdges);
    free(ready.sideBlock);
    if (forest->stream == nullptr)
      runTreeProgress.placed.fetch_add(listLength(ready.list), std::memory_order_relaxed);
    return make_star_tree(ready.list, nodeCounter);
  }
  if (forest->stream == nullptr) runTreeProgress.cutting.store(ready.c, std::memory_order_relaxed);
  treeNode *root = find_gene_cut(ready.covered, ready.c, ready.goodEdges, ready.badEdges, ready.Q,
                                 ready.sideBlock, forest, ready.trees, nodeCounter);
  if (ready.uncovered != nullptr) {
    if (forest->stream == nullptr)
      runTreeProgress.placed.fetch_add(listLength(ready.uncovered), std::memory_order_relaxed);
    addUncovered(root, ready.uncovered, nodeCounter);
  }
  return root;
}

// Splits the level's elements by `part` exactly as splitElements does, solves
// side 0 wholly and then side 1, and joins them.  Side 1 is made ready on a
// thread of its own while side 0 is solved, where the run's own tree is
// built on more than one thread: its counts do not depend on side 0.
// Consumes the list and releases `part`.
static treeNode *splitGeneElements(eleNode *elements, int n, int *part, const int *blockOf,
                                   const geneForest *forest, const levelTrees *trees,
                                   int *nodeCounter) {
  // An element's own species id maps to its local index, so the block map
  // serves as the level's local index table.
  eleNode *sides[2];
  int lastPlaced[2];
  divideElements(elements, part, blockOf, sides, lastPlaced);

  // Where the system starts no thread, side 1 is made ready in its turn.
  // The thread is detached and hands its side over through a promise: a run
  // that ends early (a failed level exits) leaves no thread to join.
  std::future<readySide> ahead;
  if (forest->stream == nullptr && forest->threads > 1) {
    std::promise<readySide> promise;
    std::future<readySide> result = promise.get_future();
    eleNode *list1 = sides[1];
    try {
      std::thread([promise = std::move(promise), list1, part, blockOf, n, forest, trees]() mutable {
        try {
          promise.set_value(readyGeneSide(list1, 1, part, blockOf, n, forest, trees, true));
        } catch (...) {
          promise.set_exception(std::current_exception());
        }
      }).detach();
      ahead = std::move(result);
    } catch (const std::system_error &) {
    }
  }
  treeNode *tree0 = solveReadySide(
      readyGeneSide(sides[0], 0, part, blockOf, n, forest, trees, false), forest, nodeCounter);
  readySide ready1 = ahead.valid()
                         ? ahead.get()
                         : readyGeneSide(sides[1], 1, part, blockOf, n, forest, trees, false);
  treeNode *tree1 = solveReadySide(ready1, forest, nodeCounter);
  free(part);
  if (forest->stream == nullptr)
    runTreeProgress.placed.fetch_sub(2, std::memory_order_relaxed);  // the two outgroup leaves
  return join_trees(tree0, lastPlaced[1], tree1, lastPlaced[0], forest->maxEle, nodeCounter);
}

treeNode *find_gene_cut(eleNode *elements, int n, int64_t *goodEdges, int64_t *badEdges, int64_t Q,
                        int *blockOf, const geneForest *forest, levelTrees *trees,
                        int *nodeCounter) {
  int *part;
  if (forest->stream == nullptr)
    part = paraSearchWide(n, goodEdges, badEdges, Q);
  else
    part = searchCounts(n, goodEdges, badEdges, Q, forest->aheadThreads, forest->stream);
  if (part == nullptr) {
    if (forest->stream != nullptr) {
      free(goodEdges);
      free(badEdges);
      delete trees;
      throw noUsableCut{n, Q};
    }
    reportFailedGeneCut(n, Q, elements);
  }
  free(goodEdges);
  free(badEdges);
  treeNode *root = splitGeneElements(elements, n, part, blockOf, forest, trees, nodeCounter);
  delete trees;
  if (n >= 100 && forest->stream == nullptr) {
    progressQuiet quiet;
    printf("Returning a tree of size %d\n", n);
  }
  free(blockOf);
  return root;
}

treeNode *reconstructFromGenes(const int *order, int n, const geneForest *forest, int64_t *Q,
                               int *nodeCounter) {
  eleNode *elements = nullptr;
  int *blockOf = emptyBlockMap(forest->maxEle);
  for (int k = 0; k < n; k++) {
    addElement2list(&elements, order[k]);
    blockOf[order[k]] = n - 1 - k;
  }
  std::vector<int> speciesOf((size_t)n);
  for (int k = 0; k < n; k++) speciesOf[(size_t)(n - 1 - k)] = order[k];
  int64_t *goodEdges, *badEdges;
  levelTrees *trees = new levelTrees;
  *Q = countLevel(forest, nullptr, blockOf, n, speciesOf.data(), &goodEdges, &badEdges, trees,
                  forest->stream == nullptr, false);
  assert(*Q > 0);
  return find_gene_cut(elements, n, goodEdges, badEdges, *Q, blockOf, forest, trees, nodeCounter);
}

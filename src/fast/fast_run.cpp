// The fast mode's recursion.  A level is a task: it builds its graph, searches
// its cut, routes its quartets to the two sides in the sides' own numbering
// and hands each side with quartets to a new task.  Nothing waits for its
// sides: the level leaves a join record, and the task that finishes the
// record's second side joins the two trees and carries the join up, so no
// thread's stack grows with the depth of the recursion.
#include "fast/fast_run.h"

#include <malloc.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>

#include "base/alloc.h"
#include "base/cores.h"
#include "base/exit_codes.h"
#include "base/fatal.h"
#include "base/progress_line.h"
#include "base/ranks.h"
#include "fast/fast_levels.h"
#include "fast/fast_ranks.h"
#include "fast/fast_tries.h"
#include "io/atomic_output_files.h"
#include "io/name_map.h"
#include "io/name_tree.h"
#include "io/quartets.h"
#include "io/run_log.h"
#include "reconstruction/driver.h"
#include "reconstruction/find_cut.h"
#include "reconstruction/quartet_search.h"
#include "tree/nodes.h"
#include "tree/outgroup.h"
#include "tree/printers.h"
#include "tree/reroot.h"

namespace {

// What every task of one run shares.
struct fastRun {
  const fastRunSettings *settings;
  fastRunReport *report;  // the caller's, or the run's own: never null
  tbb::task_group group;
  std::atomic<bool> failed{false};
  std::mutex reportLock;  // guards report
  std::atomic<long long> levelsDone{0};
  std::atomic<long long> leavesPlaced{0};  // leaves hung less the outgroup leaves joins removed
  std::atomic<long long> levelIds{1};      // the next serial number; the first level has 0
  treeNode *root = nullptr;
};

void finishSide(fastRun *run, pendingJoin *join, int side, treeNode *tree) {
  finishJoinSide(join, side, tree, &run->root, &run->leavesPlaced);
}

// A side with no quartets: a star over its list, representative first.
void finishStar(fastRun *run, pendingJoin *join, int side, const std::vector<int> &species) {
  int counter = 0;
  run->leavesPlaced += (long long)species.size();
  finishSide(run, join, side, make_star_tree(elementList(species), &counter));
}

void solveLevel(fastRun *run, levelInput *input);

void spawnLevel(fastRun *run, levelInput *input) {
  run->group.run([run, input] { solveLevel(run, input); });
}

// The level's cut, on the narrow or the wide weights by its token count.
int *searchCut(fastRun *run, const levelInput *input, levelRandom *random, fastSearchStats *stats,
               double *graphSeconds) {
  int n = (int)input->species.size();
  const fastSearchSettings &search = run->settings->search;
  auto started = std::chrono::steady_clock::now();
  auto built = [&] {
    *graphSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  };
  if (input->Q <= kNarrowLevelQuartets) {
    levelGraph<int32_t> graph;
    buildLevelGraph(n, input->quartets.data(), input->quartets.size(), &graph);
    built();
    return fastSearchLevel<int32_t, int64_t>(&graph, input->Q, random, search, stats);
  }
  levelGraph<int64_t> graph;
  buildLevelGraph(n, input->quartets.data(), input->quartets.size(), &graph);
  built();
  return fastSearchLevel<int64_t, wideWeight>(&graph, input->Q, random, search, stats);
}

// Makes the level of a side that received quartets: its covered elements in
// order, renumbered, and the uncovered ones as a list for the join.  Consumes
// the draft.
levelInput *coveredLevel(sideDraft *draft, eleNode **uncovered) {
  size_t m = draft->species.size();
  std::vector<int> index(m, -1);
  for (const levelQuartet &q : draft->quartets)
    for (int k = 0; k < 4; k++) index[(size_t)q.sp[k]] = 0;
  levelInput *level = new levelInput;
  std::vector<int> left;
  for (size_t i = 0; i < m; i++) {
    if (index[i] == 0) {
      index[i] = (int)level->species.size();
      level->species.push_back(draft->species[i]);
    } else {
      left.push_back(draft->species[i]);
    }
  }
  for (levelQuartet &q : draft->quartets)
    for (int k = 0; k < 4; k++) q.sp[k] = index[(size_t)q.sp[k]];
  level->quartets.swap(draft->quartets);
  level->Q = draft->Q;
  *uncovered = elementList(left);
  return level;
}

void solveLevel(fastRun *run, levelInput *input) {
  if (run->failed.load(std::memory_order_relaxed)) {
    delete input;
    return;
  }
  auto started = std::chrono::steady_clock::now();
  size_t n = input->species.size();
  levelRandom random{input->seed};
  fastSearchStats stats;
  double graphSeconds = 0;
  int *part = searchCut(run, input, &random, &stats, &graphSeconds);
  if (part == nullptr) {
    if (!run->failed.exchange(true)) {
      std::lock_guard<std::mutex> hold(run->reportLock);
      run->report->failed = true;
      run->report->failedN = (int)n;
      run->report->failedQ = input->Q;
    }
    run->group.cancel();
    delete input;
    return;
  }

  pendingJoin *join = new pendingJoin;
  join->parent = input->parent;
  join->side = input->side;
  sideDraft sides[2];
  routeToSides(input->species, part, input->quartets.data(), input->quartets.size(), sides,
               join->lastPlaced);
  free(part);
  int depth = input->depth;
  uint64_t seed = input->seed;
  int64_t Q = input->Q;
  long long id = input->id, parentId = input->parentId;
  delete input;

  {
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::lock_guard<std::mutex> hold(run->reportLock);
    run->report->levels.push_back({id, parentId, depth, (int)n, Q, seconds, stats.cuts,
                                   stats.cut.sweeps, graphSeconds, stats.cut});
  }
  run->levelsDone++;

  levelInput *next[2] = {nullptr, nullptr};
  for (int s = 0; s < 2; s++) {
    if (sides[s].Q == 0) continue;
    next[s] = coveredLevel(&sides[s], &join->uncovered[s]);
    next[s]->seed = sideLevelSeed(seed, s);
    next[s]->depth = depth + 1;
    next[s]->parent = join;
    next[s]->side = s;
    next[s]->id = run->levelIds++;
    next[s]->parentId = id;
  }
  for (int s = 0; s < 2; s++)
    if (next[s] != nullptr) spawnLevel(run, next[s]);
  // Star sides finish last: the join may complete here, once both are known.
  for (int s = 0; s < 2; s++)
    if (next[s] == nullptr) finishStar(run, join, s, sides[s].species);
}

// The progress line: levels done, species placed, time since the start,
// rewritten in place on standard error about once a second once the run has
// taken its delay, and ended with a newline when the run is over.
void startFastProgress(fastRun *run, int species, double delay) {
  progressSettings settings;
  settings.delay = delay;
  settings.interval = 1.0;
  settings.terminalOnly = false;  // the caller asked: runFastMode looked at the terminal
  startProgressLine(
      [run, species](double seconds) {
        long long placed = run->leavesPlaced.load();
        char line[128];
        snprintf(line, sizeof line,
                 "tavrin mode=fast: %lld levels done, %lld of %d species placed, %.0f s",
                 run->levelsDone.load(), placed < species ? placed : (long long)species, species,
                 seconds);
        return std::string(line);
      },
      settings);
}

// Runs `job` on a thread with a stack of `bytes`, and waits for it: the
// joins and the printer walk trees as deep as the recursion.
void onLargeStack(size_t bytes, void (*job)(void *), void *argument) {
  struct call {
    void (*job)(void *);
    void *argument;
  } work{job, argument};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, bytes);
  pthread_t thread;
  int error = pthread_create(
      &thread, &attributes,
      [](void *p) -> void * {
        call *c = (call *)p;
        c->job(c->argument);
        return nullptr;
      },
      &work);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    job(argument);  // no such thread: the caller's own stack has to do
    return;
  }
  pthread_join(thread, nullptr);
}

// The stack every thread of a fast run gets.
constexpr size_t kFastStack = (size_t)512 << 20;

}  // namespace

// A list of element records over `species`, in that order.
eleNode *elementList(const std::vector<int> &species) {
  eleNode *head = nullptr;
  eleNode **tail = &head;
  for (int ele : species) {
    eleNode *e = (eleNode *)my_malloc(sizeof(eleNode));
    e->ele = ele;
    *tail = e;
    tail = &e->next;
  }
  *tail = nullptr;
  return head;
}

levelQuartet firstLevelQuartet(const qrtNode *q, const int *localIndex) {
  levelQuartet local;
  for (int k = 0; k < 4; k++) local.sp[k] = localIndex[(size_t)q->sp[k]];
  for (int k = 0; k < 4; k++)
    for (int l = k + 1; l < 4; l++)
      if (local.sp[k] == local.sp[l]) {
        fflush(stdout);
        fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: two species are the same\n");
      }
  local.count = q->count;
  return local;
}

void routeToSides(const std::vector<int> &species, const int *part, const levelQuartet *quartets,
                  size_t count, sideDraft sides[2], int lastPlaced[2]) {
  // The sides in the level's order, each giving the other its last element
  // as the outgroup representative.
  size_t n = species.size();
  std::vector<int> childIndex(n);
  for (int s = 0; s < 2; s++) sides[s].species.assign(1, -1);
  for (size_t i = 0; i < n; i++) {
    int s = part[i];
    childIndex[i] = (int)sides[s].species.size();
    sides[s].species.push_back(species[i]);
    lastPlaced[s] = species[i];
  }
  sides[0].species[0] = lastPlaced[1];
  sides[1].species[0] = lastPlaced[0];

  // Quartets with three or four species on one side go to that side, the
  // species of the other side (if any) becoming its representative, number 0.
  for (size_t r = 0; r < count; r++) {
    const levelQuartet &q = quartets[r];
    int onSide1 = part[q.sp[0]] + part[q.sp[1]] + part[q.sp[2]] + part[q.sp[3]];
    int s = onSide1 <= 1 ? 0 : onSide1 >= 3 ? 1 : -1;
    if (s < 0) continue;
    levelQuartet routed;
    for (int k = 0; k < 4; k++) routed.sp[k] = part[q.sp[k]] == s ? childIndex[q.sp[k]] : 0;
    routed.count = q.count;
    sides[s].quartets.push_back(routed);
    sides[s].Q += q.count;
  }
}

void finishJoinSide(pendingJoin *join, int side, treeNode *tree, treeNode **root,
                    std::atomic<long long> *leavesPlaced) {
  int counter = 0;  // node ids are not read by the fast mode
  for (;;) {
    if (join == nullptr) {
      *root = tree;
      return;
    }
    long long hung = 0;
    for (eleNode *e = join->uncovered[side]; e != nullptr; e = e->next) hung++;
    if (hung > 0) addUncovered(tree, join->uncovered[side], &counter);
    join->uncovered[side] = nullptr;
    *leavesPlaced += hung;
    join->tree[side] = tree;
    if (join->pending.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    tree = join_trees(join->tree[0], join->lastPlaced[1], join->tree[1], join->lastPlaced[0], 0,
                      &counter);
    *leavesPlaced -= 2;
    pendingJoin *parent = join->parent;
    side = join->side;
    delete join;
    join = parent;
  }
}

treeNode *solveFast(const qrtNode *quartets, const eleNode *elements, int64_t qrtCount, int maxEle,
                    const fastRunSettings &settings, fastRunReport *report) {
  fastRunReport ownReport;
  fastRun run;
  run.settings = &settings;
  run.report = report != nullptr ? report : &ownReport;

  // The first level in the reader's order, numbered by its element list.
  levelInput *first = new levelInput;
  std::vector<int> localIndex((size_t)maxEle + 4, -1);
  for (const eleNode *e = elements; e != nullptr; e = e->next) {
    localIndex[(size_t)e->ele] = (int)first->species.size();
    first->species.push_back(e->ele);
  }
  for (const qrtNode *q = quartets; q != nullptr; q = q->next)
    first->quartets.push_back(firstLevelQuartet(q, localIndex.data()));
  first->Q = qrtCount;
  first->seed = firstLevelSeed(settings.seed);
  int species = (int)first->species.size();

  if (settings.progress) startFastProgress(&run, species, settings.progressDelay);
  onFastArena(settings.threads, [&] {
    if (first->Q == 0) {
      // Nothing to cut: a star over every element.
      finishStar(&run, nullptr, 0, first->species);
      delete first;
      return;
    }
    spawnLevel(&run, first);
    run.group.wait();
  });
  if (settings.progress) stopProgressLine();
  return run.failed ? nullptr : run.root;
}

std::vector<treeNode *> solveFastLevels(std::vector<levelInput *> levels,
                                        const fastRunSettings &settings, fastRunReport *report) {
  // A run a level, each with its own report, all on one arena: their tasks
  // share the threads.
  size_t count = levels.size();
  std::vector<std::unique_ptr<fastRun>> runs;
  std::vector<fastRunReport> reports(count);
  for (size_t k = 0; k < count; k++) {
    runs.emplace_back(new fastRun);
    runs[k]->settings = &settings;
    runs[k]->report = &reports[k];
    levels[k]->parent = nullptr;
  }
  onFastArena(settings.threads, [&] {
    for (size_t k = 0; k < count; k++) spawnLevel(runs[k].get(), levels[k]);
    for (size_t k = 0; k < count; k++) runs[k]->group.wait();
  });
  std::vector<treeNode *> trees(count, nullptr);
  bool failed = false;
  for (size_t k = 0; k < count; k++) {
    report->levels.insert(report->levels.end(), reports[k].levels.begin(), reports[k].levels.end());
    if (runs[k]->failed && !failed) {
      failed = true;
      report->failed = true;
      report->failedN = reports[k].failedN;
      report->failedQ = reports[k].failedQ;
    }
    trees[k] = runs[k]->failed ? nullptr : runs[k]->root;
  }
  if (failed)
    for (treeNode *&tree : trees) {
      if (tree != nullptr) freeTree(tree);
      tree = nullptr;
    }
  return trees;
}

void onFastStack(void (*job)(void *), void *argument) { onLargeStack(kFastStack, job, argument); }

void onFastArena(int threads, const std::function<void()> &body) {
  struct call {
    int threads;
    const std::function<void()> *body;
  } work{threads, &body};
  onLargeStack(
      kFastStack,
      [](void *p) {
        call *w = (call *)p;
        tbb::global_control stack(tbb::global_control::thread_stack_size, kFastStack);
        tbb::global_control most(tbb::global_control::max_allowed_parallelism, (size_t)w->threads);
        tbb::task_arena arena(w->threads);
        arena.execute([w] { (*w->body)(); });
      },
      &work);
}

bool wantsFastRun(int argc, char **argv) {
  for (int i = 1; i < argc; i++)
    if (strncmp(argv[i], "mode=", 5) == 0) return true;
  return false;
}

// Every key of the fast mode, in the order its usage shows them.  A key added
// to the mode is one more entry here (and its reading in readFastKeys); any
// argument that is no entry's key is refused with the usage.
const runKey kFastRunKeys[] = {
    {"qrtt=", "<quartets-file>", "", true, "the quartet file to read (required)"},
    {"mode=", "fast", "", true, "the fast mode (required; the one mode there is)"},
    {"otre=", "<output tree name>", "(def ZELTtree.dat)", false,
     "the tree file to write (default ZELTtree.dat)"},
    {"threads=", "<count>", "(def: the cores the process may use)", false,
     "threads of the run, 1 to 1024 (default: the cores it may use)"},
    {"seed=", "<unsigned>", "(def 1)", false,
     "the seed of the run's draws, 0 to 18446744073709551615 (default 1)"},
    {"root=", "<species id>[,<species id>...]", "", false,
     "root the tree at this outgroup of species ids"},
    {"tries=", "<count>", "", false,
     "run from seeds seed to seed+count-1, 1 to 10000, and keep the tree that satisfies the most "
     "quartets"},
    {"search=", "design|local|deep", "", false,
     "search past the design's tree: design scores it, local climbs from it by subtree moves, "
     "deep also runs the cluster program over its clusters and those of four more seeds' trees "
     "(up to 10000 species); keeps the best"},
    {"split=", "<depth>", "", false,
     "under mpirun: the levels above this depth (0 to 30), of any size, are shared by all ranks "
     "(default: a depth from the rank count, and only levels of 2000 species or more)"},
    {nullptr, nullptr, nullptr, false, nullptr},
};

void fastUsage(int argc, char **argv, const std::string &what) {
  fatal(EXIT_USAGE, "ERROR !!!!!  Invalid input: %s\nUsage: %s  %s\n", what.c_str(),
        programName(argc, argv), keysUsage(kFastRunKeys).c_str());
}

void readFastKeys(int argc, char **argv, fastRunSettings *settings) {
  if (const char *unknown = unknownArgument(argc, argv, kFastRunKeys))
    fastUsage(argc, argv, std::string(unknown) + " is not a key of the fast mode");
  const char *mode = nullptr;
  const char *seed = nullptr;
  const char *tries = nullptr;
  const char *split = nullptr;
  for (int i = 1; i < argc; i++) {
    if (strncmp(argv[i], "split=", 6) == 0) split = argv[i] + 6;
    if (strncmp(argv[i], "mode=", 5) == 0) mode = argv[i] + 5;
    if (strncmp(argv[i], "seed=", 5) == 0) seed = argv[i] + 5;
    if (strncmp(argv[i], "tries=", 6) == 0) tries = argv[i] + 6;
  }
  if (mode == nullptr || strcmp(mode, "fast") != 0)
    fastUsage(argc, argv,
              std::string("mode=") + (mode != nullptr ? mode : "") +
                  " is not a mode (the one mode is fast)");
  if (seed != nullptr && !readSeed(seed, &settings->seed))
    fastUsage(argc, argv,
              std::string("seed=") + seed + " is not a whole number from 0 to " +
                  std::to_string(UINT64_MAX));
  uint64_t count = 0;
  if (tries != nullptr && (!readSeed(tries, &count) || count < 1 || count > kMostFastTries))
    fastUsage(argc, argv,
              std::string("tries=") + tries + " is not a whole number from 1 to " +
                  std::to_string(kMostFastTries));
  settings->tries = (int)count;
  uint64_t depth = 0;
  if (split != nullptr && (!readSeed(split, &depth) || depth > kMostSplitDepth))
    fastUsage(argc, argv,
              std::string("split=") + split + " is not a whole number from 0 to " +
                  std::to_string(kMostSplitDepth));
  settings->split = split != nullptr ? (int)depth : -1;
  settings->splitGiven = split != nullptr;
  const char *level = nullptr;
  if (!readSearchKey(argc, argv, &settings->level, &level))
    fastUsage(argc, argv, std::string("search=") + level + " is not one of design, local and deep");
  settings->threads = readRunThreads(argc, argv);
  // Ranks on one machine share its cores: without threads= each takes its share.
  bool threadsGiven = false;
  for (int i = 1; i < argc; i++)
    threadsGiven = threadsGiven || strncmp(argv[i], "threads=", 8) == 0;
  if (!threadsGiven && rankCount() > 1)
    settings->threads = std::max(1, settings->threads / ranksOnThisMachine());
}

// A level without a usable cut: a short report in the run log (the default
// run's lists every token, which at this mode's sizes would be gigabytes).
[[noreturn]] static void reportFastFailure(const fastRunReport &report) {
  fflush(stdout);
  FILE *log = fopen(kRunLog, "a");
  time_t now = time(nullptr);
  if (log != nullptr) {
    fprintf(log, "%s-----------------------\n", asctime(localtime(&now)));
    fprintf(log,
            "ERROR ERROR ERROR: mode=fast found no usable cut for graphSize %d and #qrt %lld\n",
            report.failedN, (long long)report.failedQ);
    fclose(log);
  }
  fatal(EXIT_BAD_INPUT,
        "ERROR ERROR ERROR: no usable cut for a level of %d species and %lld quartets\n",
        report.failedN, (long long)report.failedQ);
}

// root=: the outgroup's species ids, written as the tree writes them.  A
// value readOutgroupNames refuses, or a name that is not a species id, is a
// usage error.  Returns null without root=.
static const char *readFastRoot(int argc, char **argv, std::vector<std::string> *outgroup) {
  const char *root = nullptr;
  for (int i = 1; i < argc; i++)
    if (strncmp(argv[i], "root=", 5) == 0) root = argv[i] + 5;
  if (root == nullptr) return nullptr;
  std::string error;
  if (!readOutgroupNames(root, outgroup, &error)) fastUsage(argc, argv, error);
  std::vector<std::string> ids;
  for (const std::string &name : *outgroup) {
    int id;
    if (!readSpeciesId(name, &id))
      fastUsage(argc, argv, std::string("root=") + root + ": '" + name + "' is not a species id");
    ids.push_back(std::to_string(id));
  }
  for (size_t k = 0; k < ids.size(); k++)
    for (size_t j = 0; j < k; j++)
      if (ids[j] == ids[k]) fastUsage(argc, argv, "root= names species " + ids[k] + " twice");
  *outgroup = ids;
  return root;
}

// The tree under `root` as its file holds it.
static std::string fastTreeText(treeNode *root) {
  struct printing {
    treeNode *root;
    char *text;
    size_t size;
  } print{root, nullptr, 0};
  onLargeStack(
      kFastStack,
      [](void *p) {
        printing *w = (printing *)p;
        FILE *file = open_memstream(&w->text, &w->size);
        if (file == nullptr) fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: out of memory\n");
        print_tree2file(w->root, file);
        fputs(";\n", file);
        fclose(file);
      },
      &print);
  std::string written(print.text, print.size);
  free(print.text);
  return written;
}

// The tree `written` (one Newick tree) rooted at `outgroup`; a tree that
// cannot be rooted there ends the process with exit code 8.
static std::string rootedFastTree(const std::string &written, const char *rootKey,
                                  const std::vector<std::string> &outgroup) {
  std::string error;
  newickText in;
  startNewickText(written.data(), written.size(), &in);
  nameTree tree, rooted;
  int status = readNameTree(&in, &tree, &error);
  if (status != 1) fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: %s\n", error.c_str());
  if (!rootAtOutgroup(tree, outgroup, &rooted, &error))
    fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: root=%s: %s\n", rootKey, error.c_str());
  std::string text;
  writeNameTree(rooted, &text);
  return text + "\n";
}

// The stages of search= from the run's tree (borrowed).  With deep (at most
// kDeepMostTaxa species) the trees of kDeepSeeds more seeds, the ones after
// the run's tries, lend their clusters to the program.  Runs on the large
// stack: the writers and the program recurse as deep as the tree.
static void searchFastTree(treeNode *root, const qrtNode *quartets, const eleNode *elements,
                           int64_t qrtCount, int maxEle, const fastRunSettings &settings,
                           std::vector<int> *speciesOfTaxon, quartetSearchOutcome *outcome) {
  std::vector<int> taxonOfSpecies((size_t)maxEle + 1, -1);
  for (const eleNode *e = elements; e != nullptr; e = e->next) {
    taxonOfSpecies[(size_t)e->ele] = (int)speciesOfTaxon->size();
    speciesOfTaxon->push_back(e->ele);
  }
  int taxa = (int)speciesOfTaxon->size();
  quartetSearchIndex index;
  makeQuartetSearchIndex(quartets, taxonOfSpecies.data(), maxEle, taxa, &index);
  taxonTree design;
  nodeTreeFathers(root, taxonOfSpecies.data(), &design.father, &design.taxonOfNode);
  std::vector<taxonTree> others;
  if (settings.level == kSearchDeep && taxa <= kDeepMostTaxa)
    fastSeedTrees(quartets, elements, qrtCount, maxEle, taxonOfSpecies.data(),
                  settings.seed + (uint64_t)std::max(settings.tries, 1), settings.threads, &others);
  struct searching {
    const quartetSearchIndex *index;
    int64_t qrtCount;
    const taxonTree *design;
    const std::vector<taxonTree> *others;
    const fastRunSettings *settings;
    quartetSearchOutcome *outcome;
  } call{&index, qrtCount, &design, &others, &settings, outcome};
  onLargeStack(
      kFastStack,
      [](void *p) {
        searching *w = (searching *)p;
        searchPastDesign(*w->index, w->qrtCount, *w->design, *w->others, w->settings->level,
                         w->settings->threads, w->outcome);
      },
      &call);
}

void fastSeedTrees(const qrtNode *quartets, const eleNode *elements, int64_t qrtCount, int maxEle,
                   const int *taxonOfSpecies, uint64_t firstSeed, int threads,
                   std::vector<taxonTree> *trees) {
  fastRunSettings more;
  more.threads = threads;
  for (int k = 0; k < kDeepSeeds; k++) {
    more.seed = firstSeed + (uint64_t)k;  // wraps past 2^64 - 1
    treeNode *tree = solveFast(quartets, elements, qrtCount, maxEle, more, nullptr);
    if (tree == nullptr) continue;
    trees->emplace_back();
    nodeTreeFathers(tree, taxonOfSpecies, &trees->back().father, &trees->back().taxonOfNode);
    freeTree(tree);
  }
}

void defaultRunSeedTrees(const qrtNode *quartets, const eleNode *elements, int64_t qrtCount,
                         int maxEle, const int *taxonOfSpecies, int threads,
                         std::vector<taxonTree> *trees) {
  fastSeedTrees(quartets, elements, qrtCount, maxEle, taxonOfSpecies, kDefaultFastSeed, threads,
                trees);
}

// A rank other than 0 of a run over several: it waits until rank 0 has read
// the keys and the file (so that an error in either is told once, by rank
// 0), then takes its part.
static int runFastRank(int argc, char **argv) {
  ranksBarrier();
  fastRunSettings settings;
  readFastKeys(argc, argv, &settings);
  fastRunReport report;
  rankRunReport ranks;
  solveFastOnRanks(nullptr, nullptr, 0, -1, false, settings, &report, &ranks);
  endRanks();
  return 0;
}

int runFastMode(int argc, char **argv, const char *qrtFile, const char *treeFile) {
  int ranks = rankCount();
  if (ranks > 1 && rankIndex() > 0) return runFastRank(argc, argv);
  fastRunSettings settings;
  readFastKeys(argc, argv, &settings);
  if (ranks > 1 && settings.tries > 0)
    fastUsage(argc, argv, "tries= takes one process, not several MPI ranks");
  if (ranks > 1 && settings.level != kSearchNone)
    fastUsage(argc, argv, "search= takes one process, not several MPI ranks");
  std::vector<std::string> outgroup;
  const char *rootKey = readFastRoot(argc, argv, &outgroup);
  // Over ranks, no progress line: mpirun hands a rank's standard error on
  // through a pipe, never a terminal, and rank 0 sees only its own levels.
  settings.progress = ranks == 1 && isatty(STDERR_FILENO) != 0;
  printf("quartet file is %s, \n", qrtFile);

  qrtNode *quartets = nullptr;
  eleNode *elements = nullptr;
  int maxEle = -1;
  int64_t qrtCount = readQuartets(qrtFile, &quartets, &elements, &maxEle);
  printf("\n\nNumber of quartets read: %lld, max ele %d\n\n\n", (long long)qrtCount, maxEle);
  // An outgroup species the tree cannot hold is told before the levels run.
  if (rootKey != nullptr)
    for (const std::string &name : outgroup) {
      bool found = false;
      for (const eleNode *e = elements; e != nullptr && !found; e = e->next)
        found = std::to_string(e->ele) == name;
      if (!found)
        fatal(EXIT_BAD_INPUT, "ERROR ERROR ERROR: root=%s: taxon '%s' is not in the tree\n",
              rootKey, name.c_str());
    }
  // With tries= every line but the time stamps is the same for every thread
  // count, this one too.
  if (ranks > 1)
    printf("mode fast, %d ranks of %d threads, seed %llu\n", ranks, settings.threads,
           (unsigned long long)settings.seed);
  else if (settings.tries == 0)
    printf("mode fast, %d threads, seed %llu\n", settings.threads,
           (unsigned long long)settings.seed);
  else
    printf("mode fast, seed %llu, %d %s\n", (unsigned long long)settings.seed, settings.tries,
           settings.tries == 1 ? "try" : "tries");

  time_t now = time(nullptr);
  printf("Started working at  %s\n", asctime(localtime(&now)));
  fflush(stdout);
  fastRunReport report;
  treeNode *root;
  if (ranks > 1) {
    ranksBarrier();  // the other ranks start
    rankRunReport shared;
    root = solveFastOnRanks(quartets, elements, qrtCount, maxEle, true, settings, &report, &shared);
    quartets = nullptr;  // released
    printf("%d levels shared by the ranks, %d handed out whole; peak memory of each rank (MiB):",
           shared.splitLevels, shared.wholeLevels);
    for (int64_t kib : shared.peakKiB) printf(" %lld", (long long)((kib + 512) / 1024));
    printf("\n");
  } else if (settings.tries == 0) {
    root = solveFast(quartets, elements, qrtCount, maxEle, settings, &report);
  } else {
    // Blocks of 1 MiB or more (the levels' graphs) go straight to the system
    // and back: a try's graphs are freed on whichever threads built them, and
    // without this each thread's heap would keep its share for the next try,
    // which builds on other threads (+36% peak at 4 tries of 10^4 species).
    if (settings.tries > 1) mallopt(M_MMAP_THRESHOLD, 1 << 20);
    fastTry best;
    root = solveFastTries(quartets, elements, qrtCount, maxEle, settings, settings.tries, &best,
                          &report);
    if (root != nullptr) fputs(fastBestLine(settings.tries, best, qrtCount).c_str(), stdout);
  }
  // Only rank 0 goes on, and writes alone: the ranks end here, before any
  // file is written.
  endRanks();
  if (root == nullptr) reportFastFailure(report);
  quartetSearchOutcome outcome;
  std::vector<int> speciesOfTaxon;
  if (settings.level != kSearchNone) {
    searchFastTree(root, quartets, elements, qrtCount, maxEle, settings, &speciesOfTaxon, &outcome);
    fputs(outcome.lines.c_str(), stdout);
  }
  std::string searched;
  if (outcome.kept != kSearchDesign) {
    struct writing {
      const quartetSearchOutcome *outcome;
      const std::vector<int> *species;
      std::string *text;
    } write{&outcome, &speciesOfTaxon, &searched};
    onLargeStack(
        kFastStack,
        [](void *p) {
          writing *w = (writing *)p;
          *w->text = searchTreeText(w->outcome->tree, *w->species);
        },
        &write);
  }
  std::string rooted;
  if (rootKey != nullptr)
    rooted = rootedFastTree(searched.empty() ? fastTreeText(root) : searched, rootKey, outgroup);

  treeOutput out;
  openTreeOutput(treeFile, &out);
  now = time(nullptr);
  printf("Ended working at  %s\n", asctime(localtime(&now)));
  if (rootKey != nullptr || !searched.empty()) {
    fputs(rootKey != nullptr ? rooted.c_str() : searched.c_str(), out.file);
    closeTreeOutput(&out);
    return 0;
  }
  struct printing {
    treeNode *root;
    FILE *file;
  } print{root, out.file};
  onLargeStack(
      kFastStack,
      [](void *p) {
        printing *w = (printing *)p;
        print_tree2file(w->root, w->file);
      },
      &print);
  fputs(";\n", out.file);
  closeTreeOutput(&out);
  return 0;
}

// The search made ahead.  One thread (the caller's) walks the real chain of
// the search; a pool of workers runs cuts.  After every cut that ends, the
// caller plans again: from the point the real chain has reached it expands
// the tree of outcomes best first (a finished cut has one known outcome, any
// other the two a cut nearly always has: usable after few draws or collapsed
// after many, weighed by what this run's earlier cuts did), and the likeliest
// cuts not yet finished, as many as may run at once, become the wanted ones.
// Workers take the wanted cut of highest likelihood; a running cut that drops
// out of the plan is stopped at its next sweep.
//
// A cut is known by its ratio and its position in the level's stream; the
// worker builds the matrix at that ratio and starts the engine from the
// level's stream stepped to that position.  The real chain takes only cuts
// whose ratio and position are its own, so no guess, right or wrong, can
// change what the search returns.
#include "reconstruction/search_ahead.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "base/alloc.h"
#include "reconstruction/quartet_graph.h"
#include "reconstruction/search_steps.h"

namespace {

enum jobStatus {
  kIdle,     // not wanted now, no result
  kQueued,   // wanted, waiting for a worker
  kRunning,  // on a worker
  kDone      // finished, result held
};

// One cut, run or to run.
struct cutJob {
  float ratio;
  uint64_t position;  // draws into the level's stream where it starts
  double likelihood;  // of the real chain reaching it, by the latest plan
  jobStatus status;
  bool wanted;  // in the latest plan
  std::atomic<bool> stop;
  int stopRequests;  // times the caller asked it to stop
  bool used;         // the real chain took its result
  double seconds;    // worker time spent on it, over every start
  int *part;         // the result once done, null after the chain took it
  int smallerSide;   // -1 when the engine gave no cut
  uint64_t draws;
};

// One level's search as the workers see it.
struct levelSearch {
  std::vector<std::unique_ptr<cutJob>> jobs;
  int limit;    // cuts that may run at once
  int running;  // cuts running now
  // Runs a job's cut; null when the engine gave none or gave up.
  std::function<int *(const cutJob &, int *smallerSide, uint64_t *draws)> run;
};

// What this run's cuts did, by context (phase, and the step within it up to
// 3): how often a cut was usable, and how many draws beyond 3n each kind took.
constexpr int kContexts = 12;
struct outcomeModel {
  double usable[kContexts], unusable[kContexts];
  std::vector<std::pair<int64_t, double>> extra[2];  // [0] unusable, [1] usable
};

outcomeModel startingModel() {
  outcomeModel model;
  // A start worth four cuts a context, which the run's own cuts soon
  // outweigh: the first cut is nearly always usable, growth nearly always
  // passes ratio 4 and mostly stops at 16, and the bisection's cuts mostly
  // collapse.  A cut is usable after one batch of planes (15 draws) or
  // collapses after all ten (150).
  const double usableShare[3][4] = {
      {0.98, 0.5, 0.5, 0.5}, {0.9, 0.3, 0.3, 0.3}, {0.15, 0.15, 0.15, 0.15}};
  for (int phase = 0; phase < 3; phase++) {
    for (int step = 0; step < 4; step++) {
      model.usable[4 * phase + step] = 4 * usableShare[phase][step];
      model.unusable[4 * phase + step] = 4 * (1 - usableShare[phase][step]);
    }
  }
  model.extra[0].push_back({150, 1.0});
  model.extra[1].push_back({15, 1.0});
  return model;
}

int contextOf(const searchPoint &point) { return 4 * (int)point.phase + std::min(point.step, 3); }

void observe(outcomeModel *model, int context, bool usable, int64_t extra) {
  (usable ? model->usable : model->unusable)[context] += 1;
  std::vector<std::pair<int64_t, double>> &seen = model->extra[usable ? 1 : 0];
  for (std::pair<int64_t, double> &e : seen) {
    if (e.first == extra) {
      e.second += 1;
      return;
    }
  }
  seen.push_back({extra, 1.0});
}

// The workers, and what the searches have counted.  Made once, never freed:
// the workers wait for work until the process ends.
struct aheadPool {
  std::mutex lock;
  std::condition_variable workReady;  // a job queued or a slot freed
  std::condition_variable jobEnded;   // a job finished or gave up
  levelSearch *level = nullptr;       // the search running now, if any
  int workers = 0;
  bool starved = false;  // a worker ran out of memory: no more searching ahead
  outcomeModel model = startingModel();
  aheadCounts counts = {};
};

aheadPool *thePool() {
  static aheadPool *pool = new aheadPool;
  return pool;
}

// The wanted queued job of highest likelihood, when a slot is free.
cutJob *takeJob(aheadPool *pool) {
  levelSearch *level = pool->level;
  if (level == nullptr || level->running >= level->limit) return nullptr;
  cutJob *best = nullptr;
  for (std::unique_ptr<cutJob> &job : level->jobs)
    if (job->status == kQueued && (best == nullptr || job->likelihood > best->likelihood))
      best = job.get();
  return best;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void workerLoop(aheadPool *pool) {
  throwOnFailedAllocation();
  std::unique_lock<std::mutex> hold(pool->lock);
  for (;;) {
    cutJob *job = nullptr;
    pool->workReady.wait(hold, [&] { return (job = takeJob(pool)) != nullptr; });
    levelSearch *level = pool->level;
    job->status = kRunning;
    level->running++;
    pool->counts.started++;
    int requests = job->stopRequests;
    hold.unlock();
    int smallerSide = -1;
    uint64_t draws = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    int *part = nullptr;
    bool starved = false;
    try {
      part = level->run(*job, &smallerSide, &draws);
    } catch (const std::bad_alloc &) {
      starved = true;
    }
    double seconds = secondsSince(start);
    hold.lock();
    job->seconds += seconds;
    level->running--;
    if (starved) {
      // Out of memory: the run stops searching ahead, and the caller makes
      // this level's remaining cuts itself.  What the cut had allocated
      // before the failure may stay allocated.
      pool->starved = true;
      job->status = kIdle;
    } else if (part == nullptr && job->stopRequests != requests) {
      // Given up: run again from the start if a later plan wants it back.
      pool->counts.stopped++;
      job->stop.store(false);
      job->status = job->wanted ? kQueued : kIdle;
    } else {
      job->status = kDone;
      job->part = part;
      job->smallerSide = part != nullptr ? smallerSide : -1;
      job->draws = draws;
    }
    pool->jobEnded.notify_all();
    pool->workReady.notify_all();
  }
}

// Each worker's stack: the cuts keep their tables on the heap, so a small one
// leaves the address space to them.
constexpr size_t kWorkerStack = (size_t)2 << 20;

// The address-space limit of the process, or 0 where there is none.
size_t addressSpaceLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return (size_t)limit.rlim_cur;
}

void *startWorker(void *pool) {
  workerLoop((aheadPool *)pool);
  return nullptr;
}

// Starts workers until there are `count`; returns how many there are, fewer
// where the system gives no more threads (an address-space limit, say).
int ensureWorkers(aheadPool *pool, int count) {
  // Under an address-space limit the workers share the process's heap: a
  // heap of a thread's own reserves 64 MB of address space at once.
  if (pool->workers == 0 && addressSpaceLimit() != 0) mallopt(M_ARENA_MAX, 1);
  while (pool->workers < count) {
    pthread_attr_t attributes;
    pthread_t thread;
    if (pthread_attr_init(&attributes) != 0) break;
    bool started = pthread_attr_setstacksize(&attributes, kWorkerStack) == 0 &&
                   pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                   pthread_create(&thread, &attributes, startWorker, pool) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) break;
    pool->workers++;
  }
  return std::min(pool->workers, count);
}

cutJob *findJob(levelSearch *level, float ratio, uint64_t position) {
  for (std::unique_ptr<cutJob> &job : level->jobs)
    if (job->ratio == ratio && job->position == position) return job.get();
  return nullptr;
}

cutJob *addJob(levelSearch *level, float ratio, uint64_t position) {
  level->jobs.emplace_back(new cutJob);
  cutJob *job = level->jobs.back().get();
  job->ratio = ratio;
  job->position = position;
  job->likelihood = 0;
  job->status = kIdle;
  job->wanted = false;
  job->stop.store(false);
  job->stopRequests = 0;
  job->used = false;
  job->seconds = 0;
  job->part = nullptr;
  job->smallerSide = -1;
  job->draws = 0;
  return job;
}

void requestStop(cutJob *job) {
  job->stopRequests++;
  job->stop.store(true);
}

// How often a cut agrees with the finished cuts of its level at other ratios
// or stream positions, as the planning takes it.
constexpr double kSeenShare = 0.97;

// Marks the cuts the chain from `point` is likeliest to need, at most
// level->limit of them not yet finished, and brings every job's status in
// line: wanted ones queued (a stopped one let go on), the others dropped or
// stopped.
void plan(aheadPool *pool, levelSearch *level, const searchPoint &point,
          const searchLevelFacts &facts) {
  for (std::unique_ptr<cutJob> &job : level->jobs) job->wanted = false;
  struct node {
    double likelihood;
    searchPoint point;
    bool operator<(const node &other) const { return likelihood < other.likelihood; }
  };
  std::vector<node> heap = {{1.0, point}};
  const outcomeModel &model = pool->model;
  double extraTotal[2] = {0, 0};
  for (int kind = 0; kind < 2; kind++)
    for (const std::pair<int64_t, double> &e : model.extra[kind]) extraTotal[kind] += e.second;
  // Within a level whether a cut is usable hardly depends on where in the
  // stream it starts, and a heavier ratio seldom stays usable where a lighter
  // one collapsed.  So every finished cut of the level, wherever it started,
  // tells about every ratio: usable at or below the heaviest ratio seen
  // usable, collapsed at or above the lightest seen collapsed.
  float usableUpTo = 0, collapsedFrom = INFINITY;
  for (std::unique_ptr<cutJob> &job : level->jobs) {
    if (job->status != kDone) continue;
    if (job->smallerSide >= 2) usableUpTo = std::max(usableUpTo, job->ratio);
    if (job->smallerSide == 0) collapsedFrom = std::min(collapsedFrom, job->ratio);
  }
  int found = 0;
  for (int pops = 0; !heap.empty() && found < level->limit && pops < 64 * level->limit; pops++) {
    std::pop_heap(heap.begin(), heap.end());
    node at = heap.back();
    heap.pop_back();
    if (searchEnded(at.point)) continue;
    cutJob *job = findJob(level, at.point.ratio, at.point.position);
    if (job != nullptr && job->status == kDone) {
      node next = at;
      advanceSearch(&next.point, facts, job->smallerSide, job->draws);
      heap.push_back(next);
      std::push_heap(heap.begin(), heap.end());
      continue;
    }
    if (job == nullptr) job = addJob(level, at.point.ratio, at.point.position);
    if (!job->wanted) {
      job->wanted = true;
      job->likelihood = at.likelihood;
      found++;
    }
    int context = contextOf(at.point);
    double usable = model.usable[context] / (model.usable[context] + model.unusable[context]);
    bool below = at.point.ratio <= usableUpTo, above = at.point.ratio >= collapsedFrom;
    if (below != above) usable = below ? kSeenShare : 1 - kSeenShare;
    for (int kind = 0; kind < 2; kind++) {
      double share = kind == 1 ? usable : 1 - usable;
      for (const std::pair<int64_t, double> &e : model.extra[kind]) {
        node next = {at.likelihood * share * e.second / extraTotal[kind], at.point};
        if (next.likelihood < 1e-9) continue;
        int64_t draws = 3 * (int64_t)facts.n + e.first;
        advanceSearch(&next.point, facts, kind == 1 ? 2 : 0, draws > 0 ? (uint64_t)draws : 0);
        heap.push_back(next);
        std::push_heap(heap.begin(), heap.end());
      }
    }
  }
  for (std::unique_ptr<cutJob> &job : level->jobs) {
    if (job->wanted) {
      if (job->status == kIdle) job->status = kQueued;
      if (job->status == kRunning && job->stop.load()) job->stop.store(false);
    } else {
      if (job->status == kQueued) job->status = kIdle;
      if (job->status == kRunning && !job->stop.load()) requestStop(job.get());
    }
  }
}

// Counts the cut the chain now needs at `point` (not ended) by phase, and
// whether a guess had it started or finished already.
void countTurn(aheadPool *pool, levelSearch *level, const searchPoint &point) {
  int phase = (int)point.phase;
  pool->counts.cuts[phase]++;
  cutJob *job = findJob(level, point.ratio, point.position);
  if (job == nullptr || job->status == kIdle) return;
  pool->counts.guessed[phase]++;
  if (job->status == kDone) pool->counts.ready[phase]++;
}

}  // namespace

// The address space the process holds now, from /proc; 0 where unknown.
static size_t addressSpaceInUse() {
  FILE *statm = fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long pages = 0;
  if (fscanf(statm, "%lu", &pages) != 1) pages = 0;
  fclose(statm);
  return (size_t)pages * (size_t)sysconf(_SC_PAGE_SIZE);
}

size_t machineMemoryBudget() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGE_SIZE);
  return pages > 0 && pageSize > 0 ? (size_t)pages / 4 * (size_t)pageSize : (size_t)1 << 30;
}

size_t aheadMemoryBudget() {
  size_t budget = machineMemoryBudget();
  size_t limit = addressSpaceLimit();
  if (limit != 0) {
    size_t inUse = addressSpaceInUse();
    budget = std::min(budget, (limit > inUse ? limit - inUse : 0) / 4);
  }
  return budget;
}

int cutsInFlight(size_t cutBytes, int threads) {
  double perCut = (double)cutBytes;
  // Under an address-space limit a worker's stack counts too.
  if (addressSpaceLimit() != 0) perCut += (double)kWorkerStack;
  double fits = (double)aheadMemoryBudget() / (perCut > 1 ? perCut : 1);
  if (fits < 1) return 1;
  return fits < threads ? (int)fits : threads;
}

template <class W>
int *searchAheadWith(int n, int64_t Q, int threads, size_t cutBytes, randomState *stream,
                     const ratioCut<W> &cut) {
  const searchLevelFacts facts = levelFacts(n, Q);
  const randomState levelStart = *stream;

  levelSearch level;
  level.running = 0;
  level.limit = cutsInFlight(cutBytes, threads);
  // The job's cut at its ratio, from the level's stream stepped to its
  // position.
  auto cutFrom = [&](const cutJob &job, const std::atomic<bool> *stop, int *smallerSide,
                     uint64_t *draws) {
    randomCursor cursor = {levelStart, 0};
    skipRandom(&cursor.state, job.position);
    int *part = cut(truncatedRatio(job.ratio, (W *)nullptr), smallerSide, &cursor, stop);
    *draws = cursor.position;
    return part;
  };
  level.run = [&](const cutJob &job, int *smallerSide, uint64_t *draws) -> int * {
    return cutFrom(job, &job.stop, smallerSide, draws);
  };

  searchPoint point = startSearch();
  int *kept = nullptr;
  aheadPool *pool = thePool();
  // Moves the chain past a finished cut, keeping its result where the search
  // keeps it.
  auto take = [&](cutJob *job) {
    int context = contextOf(point);
    bool keep = advanceSearch(&point, facts, job->smallerSide, job->draws);
    job->used = true;
    if (job->smallerSide >= 0)
      observe(&pool->model, context, job->smallerSide >= 2, (int64_t)job->draws - 3 * (int64_t)n);
    if (keep) {
      free(kept);
      kept = job->part;
      job->part = nullptr;
    }
  };

  std::unique_lock<std::mutex> hold(pool->lock);
  if (level.limit >= 2 && !pool->starved) level.limit = ensureWorkers(pool, level.limit);
  if (level.limit >= 2 && !pool->starved) {
    assert(pool->level == nullptr);
    pool->level = &level;
    pool->counts.levels++;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    countTurn(pool, &level, point);
    while (!searchEnded(point) && !pool->starved) {
      // Walk the chain as far as finished cuts take it.
      for (;;) {
        cutJob *job = findJob(&level, point.ratio, point.position);
        if (job == nullptr || job->status != kDone) break;
        take(job);
        if (searchEnded(point)) break;
        countTurn(pool, &level, point);
      }
      if (searchEnded(point)) break;
      // The plan's own tables may fail too: that stops searching ahead, as a
      // worker's failure does, instead of ending the run.
      bool throwing = setFailedAllocationThrows(true);
      try {
        plan(pool, &level, point, facts);
      } catch (const std::bad_alloc &) {
        setFailedAllocationThrows(throwing);
        pool->starved = true;
        break;
      }
      setFailedAllocationThrows(throwing);
      pool->workReady.notify_all();
      pool->jobEnded.wait(hold);
    }
    // Nothing more is wanted: stop what runs and wait for it, since every
    // job reads this frame's matrices.
    for (std::unique_ptr<cutJob> &job : level.jobs) {
      job->wanted = false;
      if (job->status == kQueued) job->status = kIdle;
      if (job->status == kRunning) requestStop(job.get());
    }
    pool->jobEnded.wait(hold, [&] { return level.running == 0; });
    pool->level = nullptr;
    pool->counts.slotSeconds += secondsSince(start) * level.limit;
    for (std::unique_ptr<cutJob> &job : level.jobs) {
      pool->counts.busySeconds += job->seconds;
      if (job->used) pool->counts.usedSeconds += job->seconds;
    }
  }
  hold.unlock();

  // The rest of the chain in order on this thread, from the finished cuts
  // where they are the chain's own: all of it when one cut at a time may
  // run, what is left when a worker ran out of memory.  A failed allocation
  // here ends the run as it would in order.
  while (!searchEnded(point)) {
    cutJob *job = findJob(&level, point.ratio, point.position);
    if (job == nullptr) job = addJob(&level, point.ratio, point.position);
    if (job->status != kDone) {
      int smallerSide = -1;
      job->part = cutFrom(*job, nullptr, &smallerSide, &job->draws);
      job->smallerSide = job->part != nullptr ? smallerSide : -1;
      job->status = kDone;
    }
    take(job);
  }
  for (std::unique_ptr<cutJob> &job : level.jobs) free(job->part);

  *stream = levelStart;
  skipRandom(stream, point.position);
  if (point.phase == kSearchFailed) {
    free(kept);
    return nullptr;
  }
  return kept;
}

template <class C, class W>
int *searchAhead(int n, const C *goodEdges, const C *badEdges, int64_t Q, int threads,
                 randomState *stream, cursorCutEngine<W> engine) {
  size_t cells = (size_t)n * (size_t)n;
  // The first phase's matrix, built before any cut as the search in order
  // builds it (which is also where an asymmetric count is reported), and
  // shared by every cut at its ratio; a cut at another ratio builds its own.
  W *firstMatrix = (W *)my_calloc(cells, sizeof(W));
  const W firstRatio = truncatedRatio(2.0f, firstMatrix);
  computeMat(n, goodEdges, badEdges, firstMatrix, firstRatio);
  ratioCut<W> cut = [&](W ratio, int *smallerSide, randomCursor *cursor,
                        const std::atomic<bool> *stop) -> int * {
    if (ratio == firstRatio) return engine(n, firstMatrix, smallerSide, cursor, stop);
    W *adjMat = (W *)my_malloc(cells * sizeof(W));
    computeMat(n, goodEdges, badEdges, adjMat, ratio);
    int *part = engine(n, adjMat, smallerSide, cursor, stop);
    free(adjMat);
    return part;
  };
  // Each cut's matrix, non-zero entries and sweep lists.
  int *part = searchAheadWith(n, Q, threads, cells * (2 * sizeof(W) + 10), stream, cut);
  free(firstMatrix);
  return part;
}

aheadCounts searchAheadCounts() {
  aheadPool *pool = thePool();
  std::lock_guard<std::mutex> hold(pool->lock);
  return pool->counts;
}

template int *searchAheadWith(int, int64_t, int, size_t, randomState *, const ratioCut<int64_t> &);
template int *searchAheadWith(int, int64_t, int, size_t, randomState *,
                              const ratioCut<wideWeight> &);
template int *searchAhead(int, const int *, const int *, int64_t, int, randomState *,
                          cursorCutEngine<int64_t>);
template int *searchAhead(int, const int64_t *, const int64_t *, int64_t, int, randomState *,
                          cursorCutEngine<wideWeight>);

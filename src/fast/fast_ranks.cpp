// The fast mode over ranks.  Every rank walks the same list of shared levels
// in the same order and makes the same exchanges; only rank 0 keeps the join
// records and trees.  Whatever decides the tree (a level's species, its
// quartets as a multiset, its seed, the cut) is the same on every rank and
// the same as on one process: a level's graph does not depend on the order
// of its quartets, and its cut is fastMaxCut's over ranks.
#include "fast/fast_ranks.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "base/ranks.h"
#include "fast/fast_levels.h"
#include "fast/fast_search.h"
#include "fast/priority_refine.h"
#include "io/quartets.h"
#include "reconstruction/find_cut.h"
#include "tree/nodes.h"

int defaultSplitDepth(int ranks) {
  if (ranks <= 1) return 0;
  int depth = 0;
  while ((1 << depth) < ranks) depth++;
  return depth + 1;
}

std::vector<size_t> balancedBlocks(const int64_t *weight, size_t n, int parts) {
  std::vector<size_t> first((size_t)parts + 1, n);
  first[0] = 0;
  int64_t total = 0;
  for (size_t i = 0; i < n; i++) total += weight[i];
  int64_t sum = 0;
  size_t i = 0;
  for (int r = 1; r < parts; r++) {
    // The first i whose prefix (elements 0..i-1) reaches r / parts of the total.
    __int128 target = (__int128)total * r;
    while (i < n && (__int128)sum * parts < target) sum += weight[i++];
    first[(size_t)r] = i;
  }
  return first;
}

// ---- trees as bytes ----

namespace {

struct nodeBytes {
  int val;
  float len;
  int sons;
};

}  // namespace

void appendTreeBytes(const treeNode *root, std::vector<char> *bytes) {
  // Pre-order, sons in list order, without recursion: trees are as deep as
  // the levels below them.
  std::vector<const treeNode *> stack{root};
  std::vector<nodeBytes> nodes;
  while (!stack.empty()) {
    const treeNode *node = stack.back();
    stack.pop_back();
    int sons = 0;
    for (const treeNode *s = node->son; s != nullptr; s = s->brother) sons++;
    nodes.push_back({node->val, node->len, sons});
    size_t mark = stack.size();
    for (const treeNode *s = node->son; s != nullptr; s = s->brother) stack.push_back(s);
    std::reverse(stack.begin() + (long)mark, stack.end());
  }
  uint64_t count = nodes.size();
  const char *head = (const char *)&count;
  bytes->insert(bytes->end(), head, head + sizeof count);
  const char *body = (const char *)nodes.data();
  bytes->insert(bytes->end(), body, body + nodes.size() * sizeof(nodeBytes));
}

treeNode *treeFromBytes(const char **at) {
  uint64_t count;
  memcpy(&count, *at, sizeof count);
  *at += sizeof count;
  std::vector<nodeBytes> nodes((size_t)count);
  memcpy(nodes.data(), *at, (size_t)count * sizeof(nodeBytes));
  *at += (size_t)count * sizeof(nodeBytes);
  // Each node waits on the stack for its sons, which follow it in order.
  struct open {
    treeNode *node;
    int sonsLeft;
    treeNode **nextSon;
  };
  std::vector<open> stack;
  treeNode *root = nullptr;
  int counter = 0;
  for (const nodeBytes &b : nodes) {
    treeNode *node = (treeNode *)calloc(1, sizeof(treeNode));
    node->val = b.val;
    node->len = b.len;
    node->id = counter++;
    if (stack.empty()) {
      root = node;
    } else {
      open &parent = stack.back();
      node->father = parent.node;
      *parent.nextSon = node;
      parent.nextSon = &node->brother;
      parent.sonsLeft--;
    }
    while (!stack.empty() && stack.back().sonsLeft == 0) stack.pop_back();
    if (b.sons > 0) stack.push_back({node, b.sons, &node->son});
  }
  return root;
}

namespace {

// A level solved by all ranks together.
struct sharedLevel {
  std::vector<int> species;            // every rank: all n
  std::vector<size_t> blocks;          // rankCount() + 1
  std::vector<levelQuartet> quartets;  // this rank's: those naming one of its rows
  int64_t Q = 0;
  uint64_t seed = 0;
  int depth = 0;
  long long id = 0, parentId = -1;
  pendingJoin *parent = nullptr;  // rank 0's
  int side = 0;
};

// A level handed out whole.
struct wholeLevel {
  levelInput *input;  // species, this rank's part of its quartets, Q, seed, depth, id
  pendingJoin *parent;
  int side;
  int rank = 0;  // the rank that solves it
};

// A quartet on its way to the rank that solves its whole level.
struct taggedQuartet {
  int level;
  levelQuartet quartet;
};

// What the run over ranks shares.
struct rankRun {
  const fastRunSettings *settings;
  fastRunReport *report;
  rankRunReport *ranks;
  int splitDepth;
  bool splitAll;
  std::deque<sharedLevel *> shared;
  std::vector<wholeLevel> whole;
  long long nextId = 1;
  treeNode *root = nullptr;
  std::atomic<long long> placed{0};
  bool failed = false;
};

// Calls send(r) once for each rank r whose block of `blocks` holds one of
// the quartet's species.
template <class Send>
void eachOwner(const levelQuartet &q, const std::vector<size_t> &blocks, const Send &send) {
  int to[4];
  for (int k = 0; k < 4; k++)
    to[k] =
        (int)(std::upper_bound(blocks.begin(), blocks.end(), (size_t)q.sp[k]) - blocks.begin()) - 1;
  for (int k = 0; k < 4; k++) {
    bool first = true;
    for (int l = 0; l < k; l++) first = first && to[l] != to[k];
    if (first) send(to[k]);
  }
}

// This rank's quartets sent to the ranks whose blocks name them, each rank
// once a quartet; returns what this rank receives.
std::vector<levelQuartet> sendToBlocks(const std::vector<levelQuartet> &quartets,
                                       const std::vector<size_t> &blocks) {
  std::vector<std::vector<char>> out((size_t)rankCount());
  for (const levelQuartet &q : quartets)
    eachOwner(q, blocks, [&](int r) {
      const char *bytes = (const char *)&q;
      out[(size_t)r].insert(out[(size_t)r].end(), bytes, bytes + sizeof q);
    });
  std::vector<char> in = ranksExchange(out, sizeof(levelQuartet));
  std::vector<levelQuartet> received(in.size() / sizeof(levelQuartet));
  if (!in.empty()) memcpy(received.data(), in.data(), in.size());
  return received;
}

// Keeps of a rank's quartets the ones it routes: those whose first species
// is one of its rows lo..hi-1, so that each quartet is routed by one rank.
void keepOwnQuartets(std::vector<levelQuartet> *quartets, int lo, int hi) {
  std::vector<levelQuartet> own;
  for (const levelQuartet &q : *quartets)
    if (q.sp[0] >= lo && q.sp[0] < hi) own.push_back(q);
  quartets->swap(own);
}

// The cut of a shared level, on its narrow or wide weights.
int *searchShared(const rankRun *run, sharedLevel *level, fastSearchStats *stats) {
  int n = (int)level->species.size();
  int me = rankIndex();
  int lo = (int)level->blocks[(size_t)me], hi = (int)level->blocks[(size_t)me + 1];
  rankRows share;
  share.blocks = level->blocks;
  auto search = [&](auto *graph, auto weightType) -> int * {
    typedef decltype(weightType) W;
    buildLevelGraphRows(n, lo, hi, level->quartets.data(), level->quartets.size(), graph);
    keepOwnQuartets(&level->quartets, lo, hi);
    rowShape shape{n, graph->start.data(), graph->above.data(), graph->col.data(), true};
    indexRankRows(shape, &share);
    levelRandom random{level->seed};
    typedef typename std::remove_pointer<decltype(graph)>::type::countType C;
    return fastSearchLevel<C, W>(graph, level->Q, &random, run->settings->search, stats, &share);
  };
  if (level->Q <= kNarrowLevelQuartets) {
    levelGraph<int32_t> graph;
    return search(&graph, (int64_t)0);
  }
  levelGraph<int64_t> graph;
  return search(&graph, (wideWeight)0);
}

// The side `s` of a shared level, made a level of its own (shared or whole)
// or finished as a star.
void makeSide(rankRun *run, const sharedLevel *level, pendingJoin *join, int s, sideDraft *side,
              int64_t sideQ) {
  bool root = rankIndex() == 0;
  if (sideQ == 0) {
    if (root) {
      int counter = 0;
      run->placed += (long long)side->species.size();
      finishJoinSide(join, s, make_star_tree(elementList(side->species), &counter), &run->root,
                     &run->placed);
    }
    return;
  }
  // The elements some quartet names, over every rank's quartets.
  size_t m = side->species.size();
  std::vector<int64_t> named(m, 0);
  for (const levelQuartet &q : side->quartets)
    for (int k = 0; k < 4; k++) named[(size_t)q.sp[k]]++;
  ranksSum(named.data(), (int)m);
  std::vector<int> index(m, -1);
  std::vector<int> covered, left;
  std::vector<int64_t> weight;
  for (size_t i = 0; i < m; i++) {
    if (named[i] > 0) {
      index[i] = (int)covered.size();
      covered.push_back(side->species[i]);
      weight.push_back(named[i]);
    } else {
      left.push_back(side->species[i]);
    }
  }
  if (root) join->uncovered[s] = elementList(left);
  for (levelQuartet &q : side->quartets)
    for (int k = 0; k < 4; k++) q.sp[k] = index[(size_t)q.sp[k]];
  uint64_t seed = sideLevelSeed(level->seed, s);
  int depth = level->depth + 1;
  long long id = run->nextId++;
  bool split =
      depth < run->splitDepth && (run->splitAll || (int)covered.size() >= kLeastSplitSpecies);
  if (split) {
    sharedLevel *next = new sharedLevel;
    next->species.swap(covered);
    next->blocks = balancedBlocks(weight.data(), weight.size(), rankCount());
    next->quartets = sendToBlocks(side->quartets, next->blocks);
    std::vector<levelQuartet>().swap(side->quartets);
    next->Q = sideQ;
    next->seed = seed;
    next->depth = depth;
    next->id = id;
    next->parentId = level->id;
    next->parent = join;
    next->side = s;
    run->shared.push_back(next);
    return;
  }
  levelInput *input = new levelInput;
  input->species.swap(covered);
  input->quartets.swap(side->quartets);
  input->Q = sideQ;
  input->seed = seed;
  input->depth = depth;
  input->id = id;
  input->parentId = level->id;
  run->whole.push_back({input, join, s});
}

// Solves one shared level; false when it found no usable cut.
bool solveShared(rankRun *run, sharedLevel *level) {
  auto started = std::chrono::steady_clock::now();
  size_t n = level->species.size();
  fastSearchStats stats;
  int *part = searchShared(run, level, &stats);
  if (part == nullptr) {
    run->report->failed = true;
    run->report->failedN = (int)n;
    run->report->failedQ = level->Q;
    return false;
  }
  bool root = rankIndex() == 0;
  pendingJoin *join = nullptr;
  int lastPlaced[2];
  sideDraft sides[2];
  routeToSides(level->species, part, level->quartets.data(), level->quartets.size(), sides,
               lastPlaced);
  free(part);
  std::vector<levelQuartet>().swap(level->quartets);
  if (root) {
    join = new pendingJoin;
    join->parent = level->parent;
    join->side = level->side;
    join->lastPlaced[0] = lastPlaced[0];
    join->lastPlaced[1] = lastPlaced[1];
  }
  int64_t sideQ[2] = {sides[0].Q, sides[1].Q};
  ranksSum(sideQ, 2);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  run->report->levels.push_back({level->id, level->parentId, level->depth, (int)n, level->Q,
                                 seconds, stats.cuts, stats.cut.sweeps, 0, stats.cut});
  run->ranks->splitLevels++;
  // Sides that are levels first, then stars: a star may finish the join.
  for (int s = 0; s < 2; s++)
    if (sideQ[s] > 0) makeSide(run, level, join, s, &sides[s], sideQ[s]);
  for (int s = 0; s < 2; s++)
    if (sideQ[s] == 0) makeSide(run, level, join, s, &sides[s], 0);
  return true;
}

// The first level: rank 0 numbers it by its element list and sends each rank
// the quartets that name its rows, a piece at a time.
sharedLevel *firstShared(rankRun *run, const qrtNode *quartets, const eleNode *elements,
                         int64_t qrtCount, int maxEle, bool releaseQuartets) {
  int ranks = rankCount(), me = rankIndex();
  sharedLevel *first = new sharedLevel;
  first->seed = firstLevelSeed(run->settings->seed);
  std::vector<int> localIndex;
  uint64_t head[2] = {0, (uint64_t)qrtCount};
  if (me == 0) {
    localIndex.assign((size_t)maxEle + 4, -1);
    for (const eleNode *e = elements; e != nullptr; e = e->next) {
      localIndex[(size_t)e->ele] = (int)first->species.size();
      first->species.push_back(e->ele);
    }
    head[0] = first->species.size();
  }
  ranksBroadcast(head, sizeof head, 0);
  size_t n = (size_t)head[0];
  first->Q = (int64_t)head[1];
  first->species.resize(n);
  ranksBroadcast(first->species.data(), n * sizeof(int), 0);
  first->blocks.assign((size_t)ranks + 1, 0);
  if (me == 0) {
    std::vector<int64_t> named(n, 0);
    for (const qrtNode *q = quartets; q != nullptr; q = q->next) {
      levelQuartet local = firstLevelQuartet(q, localIndex.data());
      for (int k = 0; k < 4; k++) named[(size_t)local.sp[k]]++;
    }
    first->blocks = balancedBlocks(named.data(), n, ranks);
  }
  ranksBroadcast(first->blocks.data(), first->blocks.size() * sizeof(size_t), 0);
  if (first->Q == 0) return first;

  const size_t piece = (size_t)1 << 20;
  if (me == 0) {
    const qrtNode *q = quartets;
    std::vector<std::vector<levelQuartet>> out((size_t)ranks);
    for (;;) {
      for (auto &o : out) o.clear();
      for (size_t k = 0; k < piece && q != nullptr; k++, q = q->next) {
        levelQuartet local = firstLevelQuartet(q, localIndex.data());
        eachOwner(local, first->blocks, [&](int r) { out[(size_t)r].push_back(local); });
      }
      first->quartets.insert(first->quartets.end(), out[0].begin(), out[0].end());
      for (int r = 1; r < ranks; r++)
        if (!out[(size_t)r].empty())
          ranksSend(r, out[(size_t)r].data(), out[(size_t)r].size() * sizeof(levelQuartet));
      if (q == nullptr) break;
    }
    for (int r = 1; r < ranks; r++) ranksSend(r, nullptr, 0);
    if (releaseQuartets) releaseQuartetRecords();
  } else {
    // Pieces until an empty one.
    for (;;) {
      std::vector<char> in = ranksReceive(0);
      if (in.empty()) break;
      size_t at = first->quartets.size();
      first->quartets.resize(at + in.size() / sizeof(levelQuartet));
      memcpy(first->quartets.data() + at, in.data(), in.size());
    }
  }
  return first;
}

// Shares the whole levels out (the most estimated work first, to the rank
// with the least work so far, the lowest rank among equals), sends each its
// quartets, and solves this rank's; returns this rank's trees by whole
// level, and whether every level found its cut.
bool solveWholeLevels(rankRun *run, std::vector<treeNode *> *trees) {
  int ranks = rankCount(), me = rankIndex();
  std::vector<wholeLevel> &whole = run->whole;
  size_t count = whole.size();
  std::vector<size_t> order(count);
  for (size_t k = 0; k < count; k++) order[k] = k;
  // A level's estimated work with the levels below it: its tokens, and for
  // its species the sweeps of about log2 n levels below (at 10^5 species a
  // depth of levels costs about what 8 tokens a species do).  In integers,
  // so that every rank, on any system, makes the same schedule.
  auto cost = [&](size_t k) {
    int64_t n = (int64_t)whole[k].input->species.size();
    int64_t depths = 64 - __builtin_clzll((unsigned long long)n + 1);
    return whole[k].input->Q + 8 * n * depths;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return cost(a) > cost(b); });
  std::vector<int64_t> load((size_t)ranks, 0);
  for (size_t k : order) {
    int best = 0;
    for (int r = 1; r < ranks; r++)
      if (load[(size_t)r] < load[(size_t)best]) best = r;
    whole[k].rank = best;
    load[(size_t)best] += cost(k);
  }

  std::vector<std::vector<char>> out((size_t)ranks);
  for (size_t k = 0; k < count; k++) {
    levelInput *input = whole[k].input;
    std::vector<char> &to = out[(size_t)whole[k].rank];
    for (const levelQuartet &q : input->quartets) {
      taggedQuartet t{(int)k, q};
      const char *bytes = (const char *)&t;
      to.insert(to.end(), bytes, bytes + sizeof t);
    }
    std::vector<levelQuartet>().swap(input->quartets);
  }
  std::vector<char> in = ranksExchange(out, sizeof(taggedQuartet));
  out.clear();
  for (size_t at = 0; at < in.size(); at += sizeof(taggedQuartet)) {
    taggedQuartet t;
    memcpy(&t, in.data() + at, sizeof t);
    whole[(size_t)t.level].input->quartets.push_back(t.quartet);
  }
  std::vector<char>().swap(in);

  std::vector<levelInput *> mine;
  std::vector<size_t> mineIndex;
  for (size_t k = 0; k < count; k++) {
    if (whole[k].rank == me) {
      mine.push_back(whole[k].input);
      mineIndex.push_back(k);
    } else {
      delete whole[k].input;
    }
    whole[k].input = nullptr;
  }
  run->ranks->wholeLevels = (int)count;
  std::vector<treeNode *> solved = solveFastLevels(mine, *run->settings, run->report);
  trees->assign(count, nullptr);
  for (size_t k = 0; k < solved.size(); k++) (*trees)[mineIndex[k]] = solved[k];
  return !run->report->failed;
}

int64_t peakKiB() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (int64_t)usage.ru_maxrss;
}

}  // namespace

treeNode *solveFastOnRanks(const qrtNode *quartets, const eleNode *elements, int64_t qrtCount,
                           int maxEle, bool releaseQuartets, const fastRunSettings &settings,
                           fastRunReport *report, rankRunReport *ranks) {
  int count = rankCount(), me = rankIndex();
  rankRun run;
  run.settings = &settings;
  run.report = report;
  run.ranks = ranks;
  run.splitDepth = settings.split >= 0 ? settings.split : defaultSplitDepth(count);
  run.splitAll = settings.splitGiven;
  auto clock = std::chrono::steady_clock::now();
  auto lap = [&clock] {
    auto now = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(now - clock).count();
    clock = now;
    return seconds;
  };

  sharedLevel *first = firstShared(&run, quartets, elements, qrtCount, maxEle, releaseQuartets);
  if (first->Q == 0) {
    // Nothing to cut: a star over every element.
    if (me == 0) {
      int counter = 0;
      run.root = make_star_tree(elementList(first->species), &counter);
    }
    delete first;
  } else if (run.splitDepth <= 0 ||
             (!run.splitAll && (int)first->species.size() < kLeastSplitSpecies)) {
    // The first level whole: each rank's share of its quartets goes with the
    // whole levels to the rank that solves it.
    levelInput *input = new levelInput;
    input->species.swap(first->species);
    input->quartets.swap(first->quartets);
    keepOwnQuartets(&input->quartets, (int)first->blocks[(size_t)me],
                    (int)first->blocks[(size_t)me + 1]);
    input->Q = first->Q;
    input->seed = first->seed;
    run.whole.push_back({input, nullptr, 0});
    delete first;
  } else {
    run.shared.push_back(first);
  }

  ranks->sendSeconds = lap();
  // On the main thread's side: the exchanges are made from the thread that
  // started the ranks, the loops over rows on the arena's threads.
  {
    tbb::global_control most(tbb::global_control::max_allowed_parallelism,
                             (size_t)settings.threads);
    tbb::task_arena arena(settings.threads);
    arena.execute([&] {
      while (!run.shared.empty() && !run.failed) {
        std::unique_ptr<sharedLevel> level(run.shared.front());
        run.shared.pop_front();
        if (!solveShared(&run, level.get())) run.failed = true;
      }
    });
    for (sharedLevel *left : run.shared) delete left;
    run.shared.clear();
  }

  ranks->sharedSeconds = lap();
  std::vector<treeNode *> trees;
  bool solved = !run.failed && solveWholeLevels(&run, &trees);
  ranks->wholeSeconds = lap();
  if (run.failed) {
    for (wholeLevel &w : run.whole) delete w.input;
    run.whole.clear();
  }

  // Every rank's trees and failure to rank 0, which joins.
  std::vector<char> result;
  int64_t failure[3] = {solved ? 0 : 1, report->failedN, report->failedQ};
  result.insert(result.end(), (const char *)failure, (const char *)(failure + 3));
  for (size_t k = 0; k < trees.size(); k++) {
    if (trees[k] == nullptr) continue;
    int64_t level = (int64_t)k;
    result.insert(result.end(), (const char *)&level, (const char *)(&level + 1));
    if (me != 0) {
      appendTreeBytes(trees[k], &result);
      freeTree(trees[k]);
      trees[k] = nullptr;
    }
  }
  std::vector<int64_t> peaks((size_t)count, 0);
  if (me != 0) {
    ranksSend(0, result.data(), result.size());
  } else {
    bool anyFailed = !solved;
    for (int r = 1; r <= count - 1; r++) {
      std::vector<char> in = ranksReceive(r);
      const char *at = in.data(), *end = in.data() + in.size();
      int64_t theirs[3];
      memcpy(theirs, at, sizeof theirs);
      at += sizeof theirs;
      if (theirs[0] != 0 && !anyFailed) {
        anyFailed = true;
        report->failed = true;
        report->failedN = (int)theirs[1];
        report->failedQ = theirs[2];
      }
      while (at < end) {
        int64_t level;
        memcpy(&level, at, sizeof level);
        at += sizeof level;
        trees[(size_t)level] = treeFromBytes(&at);
      }
    }
    if (!anyFailed && !run.failed) {
      struct joining {
        rankRun *run;
        std::vector<treeNode *> *trees;
      } call{&run, &trees};
      onFastStack(
          [](void *p) {
            joining *w = (joining *)p;
            for (size_t k = 0; k < w->run->whole.size(); k++)
              finishJoinSide(w->run->whole[k].parent, w->run->whole[k].side, (*w->trees)[k],
                             &w->run->root, &w->run->placed);
          },
          &call);
    } else {
      run.root = nullptr;
    }
  }
  ranks->joinSeconds = lap();
  peaks[(size_t)me] = peakKiB();
  ranksSum(peaks.data(), count);
  ranks->peakKiB = peaks;
  ranks->wholeSecondsOfRank.assign((size_t)count, 0);
  ranks->wholeSecondsOfRank[(size_t)me] = ranks->wholeSeconds;
  ranksMax(ranks->wholeSecondsOfRank.data(), count);
  return me == 0 && !report->failed ? run.root : nullptr;
}
